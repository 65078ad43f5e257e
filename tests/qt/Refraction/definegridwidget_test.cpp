/*
 * Checks the grid definition window against small shot and station tables built in memory. The
 * first test types cell sizes and angles, reloads the plot and compares the corrected texts and
 * the node counts. The second drags the mouse over the drawn plot and reads the angle field. Both
 * reach into the window's members directly, so they depend on its layer order as well as on the
 * numbers it shows.
 */
#include "qt/Refraction/definegridwidget.h"

#include "data/Shared/gridextents.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

struct Row {
    double x, y;
    int32_t killed;
};

// The table gets its full row count up front and is then filled by row index, with the column
// numbers that column_add returned.
std::shared_ptr<Table> table(const char* name, const std::vector<Row>& rows)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(rows.size()));
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    for (size_t r = 0; r < rows.size(); ++r) {
        t->putDouble(r, e, rows[r].x);
        t->putDouble(r, n, rows[r].y);
        t->putInt32(r, k, rows[r].killed);
    }
    return t;
}

}  // namespace

TEST(DefineGridWidget, CellSizeAndAngleGiveTheNodeCountsOfTheLiveRows)
{
    // A killed point far away does not widen the grid.
    DefineGridWidget w(table("Shot", {{0, 0, 0}, {1000, 0, 0}, {90000, 90000, 1}}), table("Station", {{1000, 500, 0}}));
    EXPECT_EQ(w.objectName(), "DefineGridWidget");
    EXPECT_EQ(w.m_leAngle->text(), "0");
    EXPECT_EQ(w.m_leCellSize->text(), "100");
    EXPECT_TRUE(w.m_leNodes1->isReadOnly() && w.m_leNodes2->isReadOnly());
    // The live points span 1000 by 500, so a cell of 100 gives 1000/100 + 3 = 13 and 500/100 + 3 =
    // 8 nodes.
    EXPECT_EQ(w.m_leNodes1->text(), "13");
    EXPECT_EQ(w.m_leNodes2->text(), "8");
    const auto& base = w.m_plot->m_plot->m_image->m_baseList;
    ASSERT_EQ(base.size(), 3u);
    EXPECT_EQ(base[0]->m_renderable, w.m_outline);
    EXPECT_EQ(base[1]->m_renderable, w.m_shotLayer);
    EXPECT_EQ(base[2]->m_renderable, w.m_stationLayer);
    EXPECT_EQ(w.m_outline->m_color, QColor(255, 0, 0));

    struct Case {
        const char* cell;
        const char* angle;
        const char* cellShown;
        const char* angleShown;
        const char* nodes1;
        const char* nodes2;
    };
    // Cell sizes are held to 2..2000, and unreadable texts fall back to 100 and 0. With 2000 both
    // spans are shorter than one cell, which leaves 0 + 3 = 3 nodes. At 90 degrees the two counts
    // change places. Empty counts are not compared.
    for (const Case& c : {Case{"1", "0", "2", "0", "503", "253"}, Case{"5000", "0", "2000", "0", "3", "3"},
                          Case{"x", "y", "100", "0", "13", "8"}, Case{"100", "90", "100", "90", "8", "13"},
                          Case{"100", "5000", "100", "1000", "", ""}}) {
        SCOPED_TRACE(std::string(c.cell) + " " + c.angle);
        w.m_leCellSize->setText(c.cell);
        w.m_leAngle->setText(c.angle);
        w.reloadPlot();
        EXPECT_EQ(w.m_leCellSize->text().toStdString(), c.cellShown);
        EXPECT_EQ(w.m_leAngle->text().toStdString(), c.angleShown);
        if (*c.nodes1) {
            EXPECT_EQ(w.m_leNodes1->text().toStdString(), c.nodes1);
            EXPECT_EQ(w.m_leNodes2->text().toStdString(), c.nodes2);
        }
    }
    // The plot was reloaded once per case, yet the drag handler must be registered a single time.
    EXPECT_EQ(std::count(w.m_plot->m_plot->m_uihs.begin(), w.m_plot->m_plot->m_uihs.end(), w.m_lineDragUIH), 1);

    // Only killed rows: the extents stay empty.
    DefineGridWidget dead(table("Shot", {{0, 0, 1}}), table("Station", {{5, 5, 1}}));
    EXPECT_FALSE(dead.m_outline->m_extents->valid());
    EXPECT_EQ(dead.m_leNodes1->text(), "0");
}

TEST(DefineGridWidget, DragsSetTheAngleCounterClockwiseFromEast)
{
    DefineGridWidget w(table("Shot", {{0, 0, 0}, {1000, 0, 0}}), table("Station", {{1000, 500, 0}}));
    w.resize(900, 600);
    w.show();
    QApplication::processEvents();
    w.m_plot->mooz();
    // Painting the plot comes before the drags, which need a valid viewport transform.
    w.grab();
    Painter_Widget* surface = w.m_plot->m_plot;
    ASSERT_TRUE(w.m_plot->m_viewport2D->transformValid());
    struct Case {
        int dx, dy;
        const char* angle;
    };
    // Screen y grows downward: a drag up the screen points north.
    for (const Case& c : {Case{150, 0, "0"}, Case{0, -150, "90"}, Case{-150, 0, "180"}, Case{3, 2, "180"},
                          Case{8, 2, "180"}}) {
        SCOPED_TRACE(c.angle);
        const QPoint from(300, 300), to(300 + c.dx, 300 + c.dy);
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, to);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
        // The cases build on each other: the last two move about 3.6 and 8.2 pixels and must leave
        // the 180 of the third.
        EXPECT_EQ(w.m_leAngle->text().toStdString(), c.angle) << "short drags and clicks change nothing";
    }
}
