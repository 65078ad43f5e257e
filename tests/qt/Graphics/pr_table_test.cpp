/*
 * Checks the renderer that plots table rows as symbols, from two named columns. Drawing stores a
 * screen position and a drawn mark per row, and nearestRow searches the marked rows, so it depends
 * on the last draw. Rows can drop out in several ways: killed, outside the view, outside the
 * colour range, or added after setTable. Thinning differs from these, as it skips a symbol but
 * keeps the row selectable.
 */
#include "qt/Graphics/pr_table.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "tests/qt/Graphics/render_testing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<Table> points(const std::vector<std::pair<double, double>>& xy, const std::string& xName = "Easting",
                              const std::string& yName = "Northing")
{
    // The default names match the renderer's default axes, so a test that passes points alone
    // needs no further set-up.
    auto t = std::make_shared<Table>("T", static_cast<int64_t>(xy.size()));
    const int32_t cx = t->column_add(xName, 6);
    const int32_t cy = t->column_add(yName, 6);
    for (size_t i = 0; i < xy.size(); ++i) {
        t->putDouble(i, cx, xy[i].first);
        t->putDouble(i, cy, xy[i].second);
    }
    return t;
}

// Width of the ink run through pixel (x, y) along that row.
int runWidth(const QImage& image, int x, int y)
{
    // A white start pixel gives 0, so a missing symbol fails the size check instead of measuring
    // the background.
    if (image.pixelColor(x, y) == QColor(Qt::white)) return 0;
    int a = x, b = x;
    while (a > 0 && image.pixelColor(a - 1, y) != QColor(Qt::white)) --a;
    while (b + 1 < image.width() && image.pixelColor(b + 1, y) != QColor(Qt::white)) ++b;
    return b - a + 1;
}

}  // namespace

TEST(PR_Table, SymbolSizeIsNormalisedAndDrawn)
{
    // Sizes end up odd and between 3 and 25, so that a symbol has a centre pixel: 4 goes up to 5,
    // 24 to 25, and 0 and 40 go to the limits.
    const struct {
        int set, size;
    } cases[] = {{0, 3}, {3, 3}, {4, 5}, {24, 25}, {40, 25}};
    auto v = pixelView(100, 100);
    for (const auto& c : cases) {
        PR_Table r(points({{50, 50}}));
        r.m_symbolSize = c.set;
        const QImage image = draw(r, v);
        // Drawing writes the corrected size back into the field, so the check has to follow the
        // draw.
        EXPECT_EQ(r.m_symbolSize, c.size) << c.set;
        EXPECT_EQ(runWidth(image, 50, 49), c.size) << c.set;
    }
}

TEST(PR_Table, ThinningDrawsEveryKthVisibleRow)
{
    std::vector<std::pair<double, double>> xy;
    // 25 columns by 10 rows, 4 pixels apart, so that a symbol does not spill onto the centre of
    // its neighbour and a skipped row really reads as white.
    for (int i = 0; i < 250; ++i) xy.emplace_back(2 + 4 * (i % 25), 98 - 4 * (i / 25));
    auto v = pixelView(100, 100);
    for (bool thin : {true, false}) {
        PR_Table r(points(xy));
        r.m_maxPoints = 100;
        r.m_thinOut = thin;
        const QImage image = draw(r, v);
        for (int i = 0; i < 250; ++i) {
            const bool inked = image.pixelColor(r.m_screenX->get(i), r.m_screenY->get(i)) != QColor(Qt::white);
            // 250 visible rows against a limit of 100 give a step of 250 / 100 = 2, rounded down.
            // 125 symbols are drawn, so the limit is a target and can be exceeded.
            EXPECT_EQ(inked, !thin || i % 2 == 0) << thin << " " << i;
            // Rows passed over keep their mark: they can still be found.
            EXPECT_TRUE(r.m_drawn->get(i));
        }
    }
}

TEST(PR_Table, EdgesKilledRowsAndNearest)
{
    // Row 0 at X = W (drawn), row 1 at X = -1 (not drawn, position kept),
    // row 2 killed, rows 3 and 4 equally far from the probe.
    auto t = points({{100, 50}, {-1, 50}, {40, 40}, {20, 60}, {30, 50}});
    const int32_t ck = t->column_add("Killed", 3);
    t->putDouble(2, ck, 1);
    auto v = pixelView(100, 100);
    PR_Table r(t);
    draw(r, v);
    EXPECT_TRUE(r.m_drawn->get(0));
    EXPECT_FALSE(r.m_drawn->get(1));
    EXPECT_EQ(r.m_screenX->get(1), -1);
    EXPECT_FALSE(r.m_drawn->get(2));
    // The probe is exactly at the killed row 2, whose y of 40 is image row 59. Row 4 at (30, 49)
    // is the closest of the marked rows.
    EXPECT_EQ(r.nearestRow(40, 59), 4);  // row 2 would be at distance 0
    // Both rows are 5 columns and 5 rows away, and on a tie the lower row number wins.
    EXPECT_EQ(r.nearestRow(25, 44), 3);  // rows 3 and 4 both at 10

    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 0);
    // The row at -1 was not drawn but still counts in the bounds, unlike the killed one, so a view
    // fitted to them would show it.
    EXPECT_EQ(x->min, -1);
    EXPECT_EQ(x->max, 100);
    EXPECT_EQ(y->min, 50);  // the killed row's 40 is not counted

    PR_Table none;
    // -9999 means no row: either there is no table, or the last draw marked none.
    EXPECT_EQ(none.nearestRow(0, 0), -9999);
    PR_Table offPlot(points({{500, 500}}));
    draw(offPlot, v);
    EXPECT_EQ(offPlot.nearestRow(0, 0), -9999);
}

TEST(PR_Table, FakeColumnsReplaceOnlyTheDefaultAxes)
{
    auto t = points({{1, 2}}, "Easting_Fake", "Northing_Fake");
    t->column_add("Easting", 6);
    t->column_add("Northing", 6);
    PR_Table byDefault(t);
    EXPECT_EQ(byDefault.m_xColumn, "Easting_Fake");
    EXPECT_EQ(byDefault.m_yColumn, "Northing_Fake");

    PR_Table chosen;
    // Choosing one axis is enough to switch the replacement off for both: y stays "Northing"
    // although "Northing_Fake" exists. The table has no "Offset" column, so the columns are not
    // valid.
    chosen.m_xColumn = "Offset";
    chosen.setTable(t);
    EXPECT_EQ(chosen.m_xColumn, "Offset");
    EXPECT_EQ(chosen.m_yColumn, "Northing");
    EXPECT_FALSE(chosen.columnsValid());
}

TEST(PR_Table, ColourOutsideTheRangeHidesTheRow)
{
    auto t = points({{20, 50}, {60, 50}});
    const int32_t ce = t->column_add("Elevation", 6);
    t->putDouble(0, ce, 5);
    t->putDouble(1, ce, 500);
    auto colours = std::make_shared<Painter_ColorArray>(100);
    colours->m_locked = true;
    colours->setRange(0, 10);
    PR_Table r(t);
    // No colour column is named here, so the default "Elevation" is used. Its value 500 is above
    // the range of 0 to 10.
    r.m_colorByColumn = true;
    auto v = pixelView(100, 100);
    const QImage image = draw(r, v, Pass::Base, colours);
    EXPECT_TRUE(r.m_drawn->get(0));
    EXPECT_FALSE(r.m_drawn->get(1));
    EXPECT_EQ(image.pixelColor(60, 49), QColor(Qt::white));
    // The probe is right on the hidden row 1, yet row 0, 40 pixels away, is returned: a row that
    // cannot be seen cannot be picked.
    EXPECT_EQ(r.nearestRow(60, 49), 0);
}

TEST(PR_Table, MirroredXAndARowCountThatGrewAfterSetTable)
{
    auto t = points({{30, 50}});
    PR_Table r(t);
    r.m_xScale = -1;
    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 0);
    EXPECT_EQ(x->min, -30);

    // Rows added after setTable are left out until setTable is called again.
    r.m_xScale = 1;
    // The table grows from 1 to 40 rows behind the renderer's back. The next draw must keep to the
    // row count known from setTable, as the per-row marks and positions were made for that many.
    t->set_row_count(40);
    const int32_t cx = t->column_index("Easting", -1);
    const int32_t cy = t->column_index("Northing", -1);
    for (int i = 1; i < 40; ++i) {
        t->putDouble(i, cx, 1 + i);
        t->putDouble(i, cy, 10);
    }
    auto v = pixelView(100, 100);
    draw(r, v);
    EXPECT_TRUE(r.m_drawn->get(0));
    r.setTable(t);
    draw(r, v);
    // Mark 39 is read only after the second setTable, which takes in the new rows. Row 39 is at
    // (40, 10), inside the view.
    EXPECT_TRUE(r.m_drawn->get(39));
}
