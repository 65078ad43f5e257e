/*
 * Plots made by the difference and crossplot widgets are checked against a small merge with four
 * rows in each of its shot and station tables. A test writes delay-time models with known values,
 * or goes without any, sets the widget's selectors in place of a user and loads the plot. `choose`
 * drives a selector, while `tables` and `values` read back what the plot holds, so the
 * expectations are on plotted cells and not on pixels.
 */
#include "qt/Database/geometrywidget_crossplot.h"
#include "qt/Database/geometrywidget_difference.h"

#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Database/model_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The cast passes over renderables of other types, and the result keeps the order of the image's
// base list. It is a snapshot, so it has to be taken again after each load.
std::vector<std::shared_ptr<PR_Table>> tables(Painter_CompositeWidget* plot)
{
    std::vector<std::shared_ptr<PR_Table>> out;
    for (const auto& w : plot->m_plot->m_image->m_baseList)
        if (auto t = std::dynamic_pointer_cast<PR_Table>(w->m_renderable)) out.push_back(t);
    return out;
}

// An absent column gives index -1, which stops the loop before its first row: the result is empty,
// and no cell is read at a bad index.
std::vector<double> values(const std::shared_ptr<PR_Table>& r, const std::string& column)
{
    std::vector<double> v;
    const int32_t c = r->m_table->column_index(column, -1);
    for (int64_t row = 0; c >= 0 && row < r->m_table->row_count(); ++row)
        v.push_back(r->m_table->getDouble(static_cast<uint64_t>(row), c));
    return v;
}

// The order matters: the model's columns must be listed before one can be picked, and a change of
// table choice refills the column list, so the column comes last. `tables` is the combo box index:
// 0 both tables, 1 shots, 2 stations.
void choose(Model_ColumnWidget* w, const QString& model, const QString& column, int tables = 0)
{
    w->m_listModel->selectText(model);
    w->handleModelList();
    w->m_cmbTables->setCurrentIndex(tables);
    w->m_listColumn->selectText(column);
}

}  // namespace

TEST(GeometryWidget_Difference, MapsTheFirstModelsColumnMinusTheSecondsAtTheMergePositions)
{
    auto merge = squareMerge("DifferencePlot", false);
    writeDelayTimeModel(*merge, "DT1", "Datum_Final", [](int64_t) { return 10.0; });
    writeDelayTimeModel(*merge, "DT2", "Datum_Final", [](int64_t) { return 4.0; });
    GeometryWidget_Difference w(merge);
    EXPECT_EQ(w.m_leSymbolSize->text(), "5");
    EXPECT_EQ(w.m_plot->m_plot->m_histogramBox, w.m_histogram);

    struct Case {
        const char* name;
        const char* modelB;
        // Only a side chosen in both selectors is plotted: 2 (stations) with 0 (both) leaves one
        // table, 1 (shots) with 2 (stations) leaves none.
        int tablesA, tablesB;
        size_t plotted;
        double diff;
    };
    // One column name in both selectors is still two models' columns.
    for (const Case& c : {Case{"two models", "DT2", 0, 0, 2, 6.0}, Case{"same model", "DT1", 0, 0, 2, 0.0},
                          Case{"stations only", "DT2", 2, 0, 1, 6.0}, Case{"no common side", "DT2", 1, 2, 0, 0}}) {
        SCOPED_TRACE(c.name);
        choose(w.m_columnA, "DT1", "Datum_Final", c.tablesA);
        choose(w.m_columnB, c.modelB, "Datum_Final", c.tablesB);
        w.loadPlot();
        // One widget serves all the cases, so the counts also show that a load drops the tables of
        // the one before: the last case expects 0 after a plot of 1.
        const auto plotted = tables(w.m_plot);
        ASSERT_EQ(plotted.size(), c.plotted);
        for (const auto& t : plotted) {
            EXPECT_EQ(t->m_colorColumn, "diff");
            EXPECT_EQ(t->m_xColumn, "Easting");
            EXPECT_EQ(values(t, "diff"), std::vector<double>(4, c.diff));
        }
        EXPECT_EQ(w.m_plot->m_scaleMethod, 0);
    }
    // The merge's own column is never written by a plot.
    EXPECT_FALSE(merge->station_table()->column_exists("diff"));
}

TEST(GeometryWidget_Difference, SelectorWithoutModelPlotsTheMergeColumnsAndMakesNoFolder)
{
    auto merge = squareMerge("DifferenceNoModel", false);
    GeometryWidget_Difference w(merge);
    ASSERT_FALSE(w.m_columnA->m_modelPath.valid());
    // Without a model the selectors list nothing; a column named all the
    // same is taken from the merge.
    w.m_columnA->m_listColumn->setStrings({"Value"});
    w.m_columnB->m_listColumn->setStrings({"Value"});
    w.loadPlot3D();
    const auto plotted = tables(w.m_plot);
    ASSERT_EQ(plotted.size(), 2u);
    // `Value` minus itself is 0 in each of the four rows; the 10 to 40 of the next check are the
    // merge's own cells.
    EXPECT_EQ(values(plotted[0], "diff"), std::vector<double>(4, 0.0));
    EXPECT_EQ(values(plotted[0], "Value"), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of("/ShotTable")));
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of("/StationTable")));
}

TEST(GeometryWidget_Crossplot, PlotsTheModelColumnOverTheAxisColumns)
{
    auto merge = squareMerge("Crossplot", false);
    writeDelayTimeModel(*merge, "DT1", "Value", [](int64_t id) { return double(id); });
    GeometryWidget_Crossplot w(merge);
    ASSERT_NE(w.m_columns->m_listX, nullptr);
    EXPECT_EQ(w.m_columns->m_listX->currentText(), "Easting");
    EXPECT_EQ(w.m_columns->m_listY->currentText(), "Northing");
    choose(w.m_columns, "DT1", "Value");
    w.m_columns->m_listX->selectText("Easting");
    w.m_columns->m_listY->selectText("Northing");
    w.loadPlot();
    auto plotted = tables(w.m_plot);
    ASSERT_EQ(plotted.size(), 2u);
    // The model's column replaces the merge's of that name.
    EXPECT_EQ(values(plotted[0], "Value"), (std::vector<double>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(values(plotted[1], "Value"), (std::vector<double>{2000, 2001, 2002, 2003}));
    EXPECT_EQ(w.m_plot->m_scaleMethod, 0);

    struct Case {
        const char* x;
        // Sizes typed outside the range are pulled in and written back to the field: 40 becomes 21
        // and 1 becomes 3. Text that is no number also ends at 3.
        const char* symbol;
        int tables;
        int scaleMethod;
        const char* shownSymbol;
        size_t plotted;
    };
    for (const Case& c : {Case{"Elevation", "40", 2, 1, "21", 1}, Case{"Easting", "abc", 1, 0, "3", 1},
                          Case{"Easting", "1", 0, 0, "3", 2}}) {
        SCOPED_TRACE(c.x);
        // The index differs from the one before in each case (0, then 2, 1, 0), so the combo box
        // signals a change each time.
        w.m_columns->m_cmbTables->setCurrentIndex(c.tables);
        // A new table choice refills the lists.
        w.m_columns->m_listX->selectText(c.x);
        w.m_columns->m_listY->selectText("Northing");
        w.m_leSymbolSize->setText(c.symbol);
        w.loadPlot();
        plotted = tables(w.m_plot);
        ASSERT_EQ(plotted.size(), c.plotted);
        EXPECT_EQ(w.m_plot->m_scaleMethod, c.scaleMethod);
        EXPECT_EQ(w.m_leSymbolSize->text(), c.shownSymbol);
        EXPECT_EQ(plotted[0]->m_symbolSize, w.m_leSymbolSize->text().toInt());
        EXPECT_EQ(plotted[0]->m_xColumn, c.x);
        // Station IDs start at 2000, so this shows that the single plotted table is the station
        // one.
        if (c.tables == 2) EXPECT_EQ(values(plotted[0], "StationID"), (std::vector<double>{2000, 2001, 2002, 2003}));
    }
}
