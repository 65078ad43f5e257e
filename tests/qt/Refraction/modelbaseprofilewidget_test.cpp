/*
 * Tests a widget that plots columns of a shot table and a station table against one horizontal
 * column, in a stack of plot rows. A small in-memory model supplies both tables; the tests work
 * the check boxes, lists and line edits and read the outcome from the widget's members. What a row
 * draws is held in two lists of wrapped renderables, the points in the base list and the grid
 * lines in the overlay list. After a change the tests look these entries up again instead of
 * keeping pointers. The last test shows the widget and counts coloured pixels instead.
 */
#include "qt/Refraction/modelbaseprofilewidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

using Names = std::vector<std::string>;

// Cell values tell where they come from: 100 per row, 10 per column position, plus 1 in the table
// named "Shot". Easting in row 2 is 200 + 10 + 1 = 211 for the shots and 200 + 30 = 230 for the
// stations, so the two sets of points do not coincide.
std::shared_ptr<Table> table(const std::string& name, const Names& columns, int rows)
{
    auto t = std::make_shared<Table>(name, 0);
    for (int r = 0; r < rows; ++r) {
        const auto row = static_cast<uint64_t>(t->addRow());
        // column_add runs again for every row, so this relies on it returning the index of a
        // column that already exists under that name.
        for (size_t c = 0; c < columns.size(); ++c)
            t->putDouble(row, t->column_add(columns[c], ColumnType::Double), 100.0 * r + 10.0 * c + (name == "Shot"));
    }
    return t;
}

// Stations list the shared columns in another order than shots do, and each
// table has one column of its own.
std::shared_ptr<Model_DT> model()
{
    // Easting is at position 1 for the shots and at position 3 for the stations, so the order of a
    // combo list tells which table it was taken from.
    return std::make_shared<Model_DT>(table("Shot", {"ShotID", "Easting", "Northing", "Elevation", "Depth"}, 3),
                                      table("Station", {"StationID", "Elevation", "Northing", "Easting", "Uphole"}, 5),
                                      nullptr, nullptr);
}

// Returns the texts in display order, so comparing the result checks order and duplicates as well
// as membership.
Names items(ComboStringList* combo)
{
    Names names;
    for (int i = 0; i < combo->count(); ++i) names.push_back(combo->itemText(i).toStdString());
    return names;
}


// Gives a reference to the row's live list, so a later read sees what the widget has put there
// since. The row must exist; the index is not checked here.
std::vector<std::shared_ptr<PRWrapper>>& bases(ModelBaseProfileWidget& w, int row)
{
    return w.m_plots->m_rows[static_cast<size_t>(row)]->m_plot->m_image->m_baseList;
}

std::vector<std::shared_ptr<PRWrapper>>& overlays(ModelBaseProfileWidget& w, int row)
{
    return w.m_plots->m_rows[static_cast<size_t>(row)]->m_plot->m_image->m_overlayList;
}

// Null means either that the list is too short or that the entry draws something other than
// points. The pointer is borrowed from the wrapper, so it must not be used after the widget has
// replaced that entry.
PR_Table* pointsAt(ModelBaseProfileWidget& w, int row, size_t index)
{
    auto& list = bases(w, row);
    return index < list.size() ? dynamic_cast<PR_Table*>(list[index]->m_renderable.get()) : nullptr;
}

TEST(ModelBaseProfile, ColumnListsFollowTheVisibleTables)
{
    auto m = model();
    ModelBaseProfileWidget w(nullptr, m);
    struct Case {
        bool shots, stations;
        Names names;
    };
    // The cases run in sequence on one widget, each starting from the check boxes as the previous
    // one left them. The last case must stay last, because the checks after the loop need both
    // boxes off.
    const std::vector<Case> cases = {
        {true, true, {"Elevation", "Northing", "Easting"}},  // the station table's order
        {false, true, {"StationID", "Elevation", "Northing", "Easting", "Uphole"}},
        {true, false, {"ShotID", "Easting", "Northing", "Elevation", "Depth"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shots) + std::to_string(c.stations));
        // click() toggles and emits like a real click, so it is used only where the state has to
        // change.
        if (w.m_chk_shots->isChecked() != c.shots) w.m_chk_shots->click();
        if (w.m_chk_stations->isChecked() != c.stations) w.m_chk_stations->click();
        EXPECT_EQ(items(w.m_combo_horizontal), c.names);
        for (ComboStringList* plot : w.m_combo_plot) EXPECT_EQ(items(plot), c.names);
    }
    // Neither table: the plots keep only their grid lines.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(bases(w, i).empty());
        ASSERT_EQ(overlays(w, i).size(), 1u);
        EXPECT_NE(dynamic_cast<PR_AxisLines*>(overlays(w, i)[0]->m_renderable.get()), nullptr);
    }

    // A chosen name stays while the new list holds it.
    w.m_chk_stations->click();
    // With the stations alone, index 4 is "Uphole", which the shots lack. Showing the shots too
    // removes it from the list, and the selection falls back to the first name, "Elevation".
    w.m_combo_plot[1]->setCurrentIndex(4);
    ASSERT_EQ(w.m_combo_plot[1]->currentText(), "Uphole");
    w.m_chk_shots->click();
    EXPECT_EQ(w.m_combo_plot[1]->currentText(), "Elevation");
    w.m_combo_plot[1]->setCurrentIndex(2);
    ASSERT_EQ(w.m_combo_plot[1]->currentText(), "Easting");
    // "Easting" moves from index 2 of the common list to index 3 of the station list, so this
    // passes only if the selection is kept by name and not by index.
    w.m_chk_shots->click();
    EXPECT_EQ(w.m_combo_plot[1]->currentText(), "Easting");

    // Columns added to the tables appear on request.
    w.m_chk_shots->click();
    m->table_station()->column_add("Added", ColumnType::Double);
    m->table_shot()->column_add("Added", ColumnType::Double);
    ASSERT_TRUE(w.m_chk_shots->isChecked() && w.m_chk_stations->isChecked());
    // Both tables already hold the new column here, yet the list is unchanged until the reload
    // button is clicked.
    EXPECT_EQ(items(w.m_combo_horizontal), (Names{"Elevation", "Northing", "Easting"}));
    w.m_pb_reloadColumns->click();
    EXPECT_EQ(items(w.m_combo_horizontal), (Names{"Elevation", "Northing", "Easting", "Added"}));
}

TEST(ModelBaseProfile, VisiblePlotsDrawStationsThenShotsWithGridLines)
{
    auto m = model();
    ModelBaseProfileWidget w(nullptr, m);
    EXPECT_EQ(w.m_combo_numVis->currentText(), "4");
    EXPECT_EQ(w.m_plots->m_visibleCount, 4);
    // Index 2 of the common list is "Easting". Plot 2 alone gets it, so a plot that used its
    // neighbour's column would be noticed.
    w.m_combo_plot[2]->setCurrentIndex(2);
    w.m_combo_horizontal->setCurrentIndex(2);
    for (int i = 0; i < ModelBaseProfileWidget::kPlotCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.m_plots->m_rows[static_cast<size_t>(i)]->m_viewport2D->m_scaleMethod, 1);
        // Rows beyond the visible four exist as well, but must hold nothing to draw.
        if (i >= 4) {
            EXPECT_TRUE(bases(w, i).empty());
            EXPECT_TRUE(overlays(w, i).empty());
            continue;
        }
        const std::string column = i == 2 ? "Easting" : "Elevation";
        EXPECT_EQ(w.m_plots->m_rows[static_cast<size_t>(i)]->m_vAxis->m_title.toStdString(), column);
        ASSERT_EQ(bases(w, i).size(), 2u);
        // The position in this list matters: index 0 of the base list is the stations in blue,
        // index 1 the shots in red.
        const std::vector<std::pair<std::shared_ptr<Table>, QColor>> expected = {
            {m->table_station(), QColor(0, 0, 255)}, {m->table_shot(), QColor(255, 0, 0)}};
        for (size_t k = 0; k < expected.size(); ++k) {
            PR_Table* p = pointsAt(w, i, k);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->m_table, expected[k].first);
            EXPECT_EQ(p->m_xColumn, "Easting");
            EXPECT_EQ(p->m_yColumn, column);
            EXPECT_FALSE(p->m_colorByColumn);
            EXPECT_EQ(p->m_color, expected[k].second);
            EXPECT_EQ(p->m_symbolSize, 3);
            EXPECT_EQ(bases(w, i)[k]->m_layer, 1000);
        }
        ASSERT_EQ(overlays(w, i).size(), 1u);
        auto* lines = dynamic_cast<PR_AxisLines*>(overlays(w, i)[0]->m_renderable.get());
        ASSERT_NE(lines, nullptr);
        EXPECT_TRUE(lines->m_horizontalLines && lines->m_verticalLines);
        EXPECT_EQ(lines->m_pen.color(), QColor(0, 0, 160));
        EXPECT_EQ(overlays(w, i)[0]->m_layer, 1000);
    }
    EXPECT_EQ(w.m_plots->m_axis->m_title, "Easting");

    // Grid lines as chosen, none when both are off.
    w.m_chk_verticalLines->click();
    auto* lines = dynamic_cast<PR_AxisLines*>(overlays(w, 0)[0]->m_renderable.get());
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->m_horizontalLines);
    EXPECT_FALSE(lines->m_verticalLines);
    w.m_chk_horizontalLines->click();
    EXPECT_TRUE(overlays(w, 0).empty());

    // A new colour redraws.
    w.m_color_shot->m_color = QColor(0, 200, 0);
    Q_EMIT w.m_color_shot->colorChanged();
    ASSERT_NE(pointsAt(w, 0, 1), nullptr);
    EXPECT_EQ(pointsAt(w, 0, 1)->m_color, QColor(0, 200, 0));

    // One visible plot draws only the first.
    w.m_combo_numVis->setCurrentIndex(0);
    EXPECT_EQ(w.m_plots->m_visibleCount, 1);
    EXPECT_EQ(bases(w, 0).size(), 2u);
    for (int i = 1; i < ModelBaseProfileWidget::kPlotCount; ++i) EXPECT_TRUE(bases(w, i).empty()) << i;
}

TEST(ModelBaseProfile, SymbolSizesAreClampedAndShownAsUsed)
{
    ModelBaseProfileWidget w(nullptr, model());
    // Numbers are limited to 1..21, so 50 becomes 21 and 0 becomes 1, while text that is no
    // number, such as "x", gives 3.
    const std::vector<std::pair<QString, int>> cases = {{"50", 21}, {"x", 3}, {"0", 1}, {"7", 7}, {"", 3}};
    for (const auto& [typed, used] : cases) {
        SCOPED_TRACE(typed.toStdString());
        w.m_le_stationSize->setText(typed);
        w.m_le_shotSize->setText(typed);
        // Enter is signalled for the station edit alone, yet both sizes must follow: one Enter
        // applies both fields.
        Q_EMIT w.m_le_stationSize->returnPressed();
        ASSERT_NE(pointsAt(w, 0, 0), nullptr);
        EXPECT_EQ(pointsAt(w, 0, 0)->m_symbolSize, used);
        EXPECT_EQ(pointsAt(w, 0, 1)->m_symbolSize, used);
        EXPECT_EQ(w.m_le_stationSize->text(), QString::number(used));
        EXPECT_EQ(w.m_le_shotSize->text(), QString::number(used));
    }
}

// Counts exact matches only, so pixels blended at the edge of a symbol are left out. The blue of
// the grid lines, (0, 0, 160), is not taken for the station blue, (0, 0, 255).
int pixelsOf(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
}

TEST(ModelBaseProfile, ProfilesAsTheUserSeesThem)
{
    ModelBaseProfileWidget w(nullptr, model());
    w.resize(1000, 700);
    w.show();
    // Lets the pending show and layout events run, so that the grab sees the final geometry.
    QApplication::processEvents();
    w.m_combo_horizontal->setCurrentIndex(2);  // Easting
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) image.save(QString(dir) + "/model_profiles.png");
    // Grabs the plots alone, because coloured controls elsewhere in the widget could add matching
    // pixels.
    const QImage plots = w.m_plots->grab().toImage();
    EXPECT_GT(pixelsOf(plots, QColor(255, 0, 0)), 0);
    EXPECT_GT(pixelsOf(plots, QColor(0, 0, 255)), 0);

    w.m_chk_stations->click();
    QApplication::processEvents();
    const QImage shotsOnly = w.m_plots->grab().toImage();
    EXPECT_GT(pixelsOf(shotsOnly, QColor(255, 0, 0)), 0);
    EXPECT_EQ(pixelsOf(shotsOnly, QColor(0, 0, 255)), 0);
}

}  // namespace
