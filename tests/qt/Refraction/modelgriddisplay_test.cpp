/*
 * Tests a splitter window that shows a grid of up to five by five map cells, each colouring shots
 * and stations by a model's value or by the difference of two. The cells share one viewport and
 * one cursor position, so a zoom or mouse move in one cell has to reach the others. Models are
 * written into a merge made for the test, then chosen through the dialogs or handed straight to a
 * cell with applySingle and applyDifference. Tests that depend on geometry or input call
 * showDisplay first, since pixel positions need a laid-out view.
 */
#include "qt/Refraction/modelgriddisplay.h"

#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Database/model_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The display as a user sees it: shown, laid out, painted once; the cell
// container is 1000 x 800.
void showDisplay(ModelGridDisplay& d)
{
    // The order matters: events are processed after each step so that no layout is left pending.
    // The container is resized last and directly, because the splitter would otherwise set its
    // size from the space it has left.
    d.resize(1400, 800);
    d.show();
    QApplication::processEvents();
    d.setSizes({400, 1000});
    QApplication::processEvents();
    d.m_container->resize(1000, 800);
    QApplication::processEvents();
    d.grab();
}

// Collects the point renderables in list order and skips other kinds. The pointers are borrowed
// from the cell, so callers fetch them anew after an action that may redraw it.
std::vector<PR_Table*> tablesOf(const GridCellWidget& cell)
{
    std::vector<PR_Table*> out;
    for (const auto& w : cell.m_plot->m_image->m_baseList)
        if (auto* t = dynamic_cast<PR_Table*>(w->m_renderable.get())) out.push_back(t);
    return out;
}

// The column's cell of each row, by the row's ID.
std::map<int64_t, double> byID(const std::shared_ptr<Table>& t, const std::string& column)
{
    // Keyed by ID, the result does not depend on the order of the rows. If an ID occurred twice,
    // the later row would overwrite the earlier one.
    std::map<int64_t, double> out;
    const int32_t id = t->column_index(t->id_column_name(), -1);
    const int32_t c = t->column_index(column, -1);
    for (int64_t r = 0; r < t->row_count(); ++r)
        out[t->getInt64(static_cast<uint64_t>(r), id)] = t->getDouble(static_cast<uint64_t>(r), c);
    return out;
}

// Keeps the row order and repeated values, unlike the map by ID, so it also shows rows that were
// added, lost or moved.
std::vector<double> columnOf(const std::shared_ptr<Table>& t, const std::string& column)
{
    std::vector<double> out;
    const int32_t c = t->column_index(column, -1);
    for (int64_t r = 0; r < t->row_count(); ++r) out.push_back(t->getDouble(static_cast<uint64_t>(r), c));
    return out;
}

// The result is in whole pixels, so turning it back into world coordinates gives a slightly
// different point. That is why the input checks allow a tolerance of 5 or 10 units.
QPoint pixelOf(const Viewport2D& v, double x, double y) { return QPoint(v.worldToScreenX(x), v.worldToScreenY(y)); }

}  // namespace

TEST(ModelGridDisplay, OpensWithTwoByTwoLinkedCellsAndItsHelp)
{
    auto merge = squareMerge("GridLayout");
    ModelGridDisplay d(merge);
    EXPECT_EQ(d.objectName(), "ModelGridDisplay");
    EXPECT_EQ(d.orientation(), Qt::Horizontal);
    ASSERT_EQ(d.count(), 2);
    EXPECT_EQ(d.widget(1), d.m_container);
    showDisplay(d);

    // All 25 cells exist from the start, whatever the grid shows; changing the counts only shows
    // or hides them.
    ASSERT_EQ(d.m_container->m_cells.size(), 25u);
    // Gaps of 10 pixels surround the cells: (1000 - 3 * 10) / 2 = 485 wide and (800 - 3 * 10) / 2
    // = 385 high. The second column starts at 10 + 485 + 10 = 505, the second row at 10 + 385 + 10
    // = 405.
    const std::vector<QRect> expected = {{10, 10, 485, 385}, {505, 10, 485, 385}, {10, 405, 485, 385},
                                         {505, 405, 485, 385}};
    std::vector<QRect> shown;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            GridCellWidget* cell = d.m_container->cell(c, r);
            // The cells are stored row by row with a fixed stride of 5, so cell(1, 0) is entry 1
            // and cell(0, 1) is entry 5, even while two columns are shown.
            EXPECT_EQ(cell, d.m_container->m_cells[static_cast<size_t>(c + 5 * r)]);
            EXPECT_EQ(cell->m_column, c);
            EXPECT_EQ(cell->m_row, r);
            // This compares pointers: the cells hold the very same viewport, not equal copies,
            // which is what links their zoom.
            EXPECT_EQ(cell->m_viewport, d.m_viewport);
            EXPECT_EQ(cell->m_plot->m_uihs.size(), 4u);
            if (cell->isVisible()) shown.push_back(cell->geometry());
        }
    EXPECT_EQ(shown, std::vector<QRect>({expected[0], expected[1], expected[2], expected[3]}));
    EXPECT_EQ(d.m_container->cell(0, 0)->m_title->text(), "Please select either \"Single\" or \"Difference\"");
    const QString help = d.m_help->toPlainText();
    for (const char* p : {"Right-click and drag to zoom using a rectangle", "Right-click and release to unzoom",
                          "Use the the mouse wheel to zoom", "Click the Esc key to select nearest shot and station"})
        EXPECT_TRUE(help.contains(p)) << p;
    EXPECT_TRUE(d.m_chkAxes->isChecked());
    EXPECT_TRUE(d.m_chkDecimate->isChecked());
    EXPECT_TRUE(d.m_viewport->transformValid());
    // The shared view shows the merge's shots and stations, 1 % wider.
    EXPECT_LT(d.m_viewport->m_zoomX0, 100.0);
    EXPECT_GT(d.m_viewport->m_zoomX1, 1200.0);
    EXPECT_LT(d.m_viewport->m_zoomY0, 100.0);
    EXPECT_GT(d.m_viewport->m_zoomY1, 1400.0);

    // Row and column counts stay within 1..5; the remainder of the integer
    // division stays empty at the right and bottom.
    struct Case {
        // rows and columns are what is typed into the spin boxes, shownRows and shownColumns what
        // is left after limiting, and last the geometry of the bottom right cell shown.
        int rows, columns, width, height;
        int shownRows, shownColumns;
        QRect last;
    };
    // In the second case 9 rows are limited to 5. A cell is then (1003 - 4 * 10) / 3 = 321 wide
    // and (800 - 6 * 10) / 5 = 148 high, and the last one starts at x = 10 + 2 * 331 = 672 and y =
    // 10 + 4 * 158 = 642.
    for (const Case& c : {Case{1, 1, 1000, 800, 1, 1, {10, 10, 980, 780}},
                          Case{9, 3, 1003, 800, 5, 3, {672, 642, 321, 148}},
                          Case{0, 0, 1000, 800, 1, 1, {10, 10, 980, 780}}}) {
        SCOPED_TRACE(c.rows);
        d.m_spinRows->setValue(c.rows);
        d.m_spinColumns->setValue(c.columns);
        // The splitter lays the container out again for its new grid first.
        QApplication::processEvents();
        d.m_container->resize(c.width, c.height);
        QApplication::processEvents();
        EXPECT_EQ(d.m_spinRows->value(), c.shownRows);
        EXPECT_EQ(d.m_container->m_rowsShown, c.shownRows);
        EXPECT_EQ(d.m_container->m_columnsShown, c.shownColumns);
        int visible = 0;
        // Counting over all cells also catches one that stayed visible from the larger grid of the
        // case before.
        for (GridCellWidget* cell : d.m_container->m_cells) visible += cell->isVisible() ? 1 : 0;
        EXPECT_EQ(visible, c.shownRows * c.shownColumns);
        EXPECT_EQ(d.m_container->cell(c.shownColumns - 1, c.shownRows - 1)->geometry(), c.last);
        // The shared view is sized to the first cell's plot.
        EXPECT_EQ(d.m_viewport->m_width, d.m_container->cell(0, 0)->m_plot->width());
    }
}

// The display as it opens, two by two cells, is readable on a large and on a
// small screen.
TEST(ModelGridDisplay, ReadableOnLargeAndSmallScreens)
{
    auto merge = squareMerge("GridScreens");
    ModelGridDisplay d(merge);
    for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
        SCOPED_TRACE(screen.width());
        // Comparing with an empty list, not just its size, makes a failure print the parts that
        // could not be read.
        EXPECT_EQ(unreadableParts(d, screen), std::vector<std::string>());
    }
    screenshot(d, "multimap", kSmallScreen.width(), kSmallScreen.height());
}

TEST(ModelGridDisplay, AxesAndDecimationSwitchesReachEveryCell)
{
    auto merge = squareMerge("GridSwitches");
    writeDelayTimeModel(*merge, "DT1", "Statics", [](int64_t id) { return id * 0.5; });
    ModelGridDisplay d(merge);
    showDisplay(d);
    // The last of the four cells shown is used, so a switch that reached just the first cell would
    // fail.
    GridCellWidget* cell = d.m_container->cell(1, 1);
    cell->applySingle({0, "DT1", merge->path_delayTime("DT1"), "Statics"}, true, true);
    const QRect withAxes = cell->m_plot->geometry();
    ASSERT_TRUE(cell->m_hAxis->isVisible());

    d.m_chkAxes->click();
    EXPECT_FALSE(cell->m_hAxis->isVisible());
    EXPECT_FALSE(cell->m_vAxis->isVisible());
    // Without axes the plot takes over their room: it starts at the left edge, directly below the
    // row of buttons.
    const QRect bare = cell->m_plot->geometry();
    EXPECT_EQ(bare.left(), 0);
    EXPECT_EQ(bare.top(), cell->m_btnSingle->sizeHint().height());
    EXPECT_GT(bare.width(), withAxes.width());
    EXPECT_GT(bare.height(), withAxes.height());
    d.m_chkAxes->click();
    EXPECT_TRUE(cell->m_hAxis->isVisible());
    // Switching back must give exactly the earlier rectangle, so nothing may accumulate from one
    // layout to the next.
    EXPECT_EQ(cell->m_plot->geometry(), withAxes);

    d.m_chkDecimate->click();
    // Hidden cells get the setting too, so a cell shown later agrees with the check box.
    for (GridCellWidget* c : d.m_container->m_cells) EXPECT_FALSE(c->m_decimate);
    // The size is asserted first because the loop below would pass without checking anything if
    // the cell drew no points.
    ASSERT_EQ(tablesOf(*cell).size(), 2u);
    for (PR_Table* t : tablesOf(*cell)) EXPECT_FALSE(t->m_thinOut);

    // A cell too small for a 10-pixel plot keeps its children where they were.
    const QRect before = cell->m_plot->geometry();
    cell->resize(60, 40);
    EXPECT_EQ(cell->m_plot->geometry(), before);
}

TEST(ModelGridDisplay, SingleAndDifferenceColourTheCellsByModelValues)
{
    auto merge = squareMerge("GridModels");
    writeDelayTimeModel(*merge, "DT1", "Statics", [](int64_t id) { return id * 1.0; });
    // Shot 1001 (the second) is missing from DT2.
    writeDelayTimeModel(*merge, "DT2", "Statics", [](int64_t id) { return id * 0.25; }, 1001);
    ModelGridDisplay d(merge);
    showDisplay(d);
    GridCellWidget* single = d.m_container->cell(0, 0);
    GridCellWidget* diff = d.m_container->cell(1, 0);

    // "Single" as the user fills its dialog.
    ModalAnswers answers;
    // The answer has to be queued before the click: the dialog opens and is closed again before
    // the press and release return, as the check of m_seen right after them shows.
    answers.then(ModalAnswers::accept([](WidgetDialog* dialog) {
        auto* selector = dialog->findChild<Model_ColumnWidget*>();
        selector->m_listModel->selectText("DT1");
        // The handler is called by hand after the model is selected, so that the table and column
        // choices below belong to that model.
        selector->handleModelList();
        selector->m_cmbTables->setCurrentIndex(0);
        selector->m_listColumn->selectText("Statics");
    }));
    QTest::mousePress(single->m_btnSingle, Qt::LeftButton);
    QTest::mouseRelease(single->m_btnSingle, Qt::LeftButton);
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Select model value");
    EXPECT_EQ(single->m_mode, GridCellWidget::ModeSingle);
    EXPECT_EQ(single->m_title->text(), "<font color=blue> DT1 - Statics</font>");
    EXPECT_EQ(single->m_single_model_path, merge->path_delayTime("DT1"));
    ASSERT_TRUE(single->m_singleShotTable && single->m_singleStationTable);
    // The model stored id * 1.0, so the values are the IDs themselves: shots 1000 to 1003 and
    // stations 2000 to 2003, in row order.
    EXPECT_EQ(columnOf(single->m_singleShotTable, "Statics"), std::vector<double>({1000, 1001, 1002, 1003}));
    EXPECT_EQ(columnOf(single->m_singleStationTable, "Statics"), std::vector<double>({2000, 2001, 2002, 2003}));
    // Killed points are drawn too: the cell tables carry no "Killed".
    EXPECT_FALSE(single->m_singleShotTable->column_exists("Killed"));
    ASSERT_EQ(tablesOf(*single).size(), 2u);
    EXPECT_EQ(tablesOf(*single)[0]->m_colorColumn, "Statics");
    EXPECT_TRUE(tablesOf(*single)[0]->m_colorByColumn);
    EXPECT_EQ(tablesOf(*single)[0]->m_symbolSize, 5);

    // "Difference" DT1 - DT2: matched by ID, so the missing shot gives 0 and
    // the shots after it are not shifted.
    answers.then(ModalAnswers::accept([](WidgetDialog* dialog) {
        auto selectors = dialog->findChildren<Model_ColumnWidget*>();
        // A failed ASSERT returns from this lambda only, not from the test, so the checks after
        // the click still run.
        ASSERT_EQ(selectors.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // The first selector is the minuend, the second the subtrahend, as the title checked
            // below confirms.
            selectors[i]->m_listModel->selectText(i == 0 ? "DT1" : "DT2");
            selectors[i]->handleModelList();
            selectors[i]->m_listColumn->selectText("Statics");
        }
    }));
    QTest::mousePress(diff->m_btnDifference, Qt::LeftButton);
    QTest::mouseRelease(diff->m_btnDifference, Qt::LeftButton);
    ASSERT_EQ(answers.m_seen.size(), 2u);
    EXPECT_EQ(answers.m_seen[1].title, "Model difference plot");
    EXPECT_EQ(diff->m_title->text(), "<font color=blue>(DT1 - Statics) MINUS (DT2 - Statics)</font>");
    ASSERT_TRUE(diff->m_diffShotTable && diff->m_diffStationTable);
    const std::map<int64_t, double> shots = byID(diff->m_diffShotTable, "Difference");
    // Shot 1000 gives 1000 - 250 = 750 and shot 1002 gives 1002 - 250.5 = 751.5. Shot 1001 has no
    // value in DT2, so its difference is 0 and not the DT1 value 1001.
    EXPECT_EQ(shots, (std::map<int64_t, double>{{1000, 750}, {1001, 0}, {1002, 751.5}, {1003, 752.25}}));
    const std::map<int64_t, double> stations = byID(diff->m_diffStationTable, "Difference");
    EXPECT_EQ(stations, (std::map<int64_t, double>{{2000, 1500}, {2001, 1500.75}, {2002, 1501.5}, {2003, 1502.25}}));
    ASSERT_EQ(tablesOf(*diff).size(), 2u);
    EXPECT_EQ(tablesOf(*diff)[1]->m_colorColumn, "Difference");
    // The merge's own tables are left as they were.
    EXPECT_FALSE(merge->shot_table()->column_exists("Difference"));
    EXPECT_FALSE(merge->shot_table()->column_exists("Statics"));

    // Cancel leaves the cell as it was; a cell hidden and shown again keeps it.
    answers.cancel();
    QTest::mousePress(single->m_btnDifference, Qt::LeftButton);
    QTest::mouseRelease(single->m_btnDifference, Qt::LeftButton);
    EXPECT_EQ(single->m_mode, GridCellWidget::ModeSingle);
    // One column hides the cells of column 1. The cell object lives on, so its mode is still there
    // when the column returns.
    d.m_spinColumns->setValue(1);
    EXPECT_FALSE(diff->isVisible());
    d.m_spinColumns->setValue(2);
    EXPECT_TRUE(diff->isVisible());
    EXPECT_EQ(diff->m_mode, GridCellWidget::ModeDifference);
}

// A shot or station moved in another window of the merge moves in the
// cells too, which draw copies of the merge's coordinates beside the model's
// values; a cell with nothing chosen stays empty.
TEST(ModelGridDisplay, CellsFollowAMoveMadeElsewhere)
{
    auto merge = squareMerge("GridMoves");
    writeDelayTimeModel(*merge, "DT1", "Statics", [](int64_t id) { return id * 1.0; });
    writeDelayTimeModel(*merge, "DT2", "Statics", [](int64_t id) { return id * 0.5; });
    ModelGridDisplay d(merge);
    showDisplay(d);
    GridCellWidget* single = d.m_container->cell(0, 0);
    GridCellWidget* diff = d.m_container->cell(1, 0);
    // Handing the choice straight to the cell does without the dialogs, which another test covers.
    single->applySingle({0, "DT1", merge->path_delayTime("DT1"), "Statics"}, true, true);
    diff->applyDifference({0, "DT1", merge->path_delayTime("DT1"), "Statics"},
                          {0, "DT2", merge->path_delayTime("DT2"), "Statics"}, true, true);
    // row is the position of the ID in its table, because columnOf returns values without their
    // IDs: shot 1001 is row 1 and station 2002 is row 2.
    struct Case {
        bool shot;
        int64_t id;
        uint64_t row;
    };
    for (const Case& c : {Case{true, 1001, 1}, Case{false, 2002, 2}}) {
        SCOPED_TRACE(c.id);
        const bool saved = c.shot ? merge->notify_shot_moved(c.id, 777.0, 888.0, true)
                                  : merge->notify_station_moved(c.id, 777.0, 888.0, true);
        ASSERT_TRUE(saved);
        // The tables are picked after the move, so the check holds whether a cell updates its
        // table in place or replaces it.
        for (const auto& table : {c.shot ? single->m_singleShotTable : single->m_singleStationTable,
                                  c.shot ? diff->m_diffShotTable : diff->m_diffStationTable}) {
            ASSERT_TRUE(table);
            EXPECT_EQ(columnOf(table, "Easting")[c.row], 777.0);
            EXPECT_EQ(columnOf(table, "Northing")[c.row], 888.0);
        }
        // A move may change coordinates only. The model values stay, and the difference for
        // station 2003 is still 2003 - 1001.5 = 1001.5.
        EXPECT_EQ(columnOf(single->m_singleShotTable, "Statics"), std::vector<double>({1000, 1001, 1002, 1003}));
        EXPECT_EQ(byID(diff->m_diffStationTable, "Difference").at(2003), 1001.5);
    }
    EXPECT_EQ(d.m_container->cell(0, 1)->m_mode, GridCellWidget::ModeNone);
    EXPECT_FALSE(d.m_container->cell(0, 1)->m_singleShotTable);
}

TEST(ModelGridDisplay, AModelWithoutTablesIsReportedOncePerLoad)
{
    auto merge = squareMerge("GridBare");
    const RootPath bare = merge->path_delayTime("Bare");
    // The model folder exists but has no tables in it, so loading fails at the tables and not at
    // the folder.
    QDir().mkpath(QString::fromStdString(bare.text()));
    writeDelayTimeModel(*merge, "DT1", "Statics", [](int64_t id) { return id * 1.0; });
    ModelGridDisplay d(merge);
    GridCellWidget* cell = d.m_container->cell(0, 0);
    // The reporter is one instance for the whole process and may already hold errors from other
    // tests, so the checks compare its count with the one taken just before the load.
    ErrorReporter& reporter = ErrorReporter::instance();
    // a is the model to show or the minuend, b the subtrahend; b stays default for a single value,
    // where it is not used.
    struct Case {
        const char* name;
        bool difference;
        RootPath a, b;
    };
    for (const Case& c : {Case{"single, both tables", false, bare, RootPath()}, Case{"difference, both bare", true, bare, bare},
                          Case{"difference, second bare", true, merge->path_delayTime("DT1"), bare}}) {
        SCOPED_TRACE(c.name);
        const int64_t before = reporter.errorCount();
        if (c.difference)
            cell->applyDifference({0, "A", c.a, "Statics"}, {0, "B", c.b, "Statics"}, true, true);
        else
            cell->applySingle({0, "Bare", c.a, "Statics"}, true, true);
        // One load gives one report however many tables are missing, even when both models of a
        // difference lack theirs.
        EXPECT_EQ(reporter.errorCount(), before + 1);
        EXPECT_NE(reporter.recordedLines().back().find("Path not valid"), std::string::npos);
        // The cell draws what it got; nothing is made in the model folder.
        EXPECT_EQ(tablesOf(*cell).size(), 2u);
        // Reading must not create the table it looks for, or the next load would find an empty one
        // and report nothing.
        EXPECT_FALSE(QDir(QString::fromStdString(bare.text() + "/ShotTable")).exists());
    }
    // Read but not stored: the values read as missing; no difference known.
    EXPECT_EQ(columnOf(cell->m_diffShotTable, "Difference"), std::vector<double>({0, 0, 0, 0}));
    cell->applySingle({0, "Bare", bare, "Statics"}, true, false);
    // A single value keeps the marker -999999 in all four rows, whereas a difference turns it into
    // 0.
    EXPECT_EQ(columnOf(cell->m_singleShotTable, "Statics"), std::vector<double>(4, -999999.0));
}

TEST(ModelGridDisplay, ZoomWheelCursorAndEscActInEveryCell)
{
    auto merge = squareMerge("GridInput");
    ModelGridDisplay d(merge);
    showDisplay(d);
    Viewport2D& v = *d.m_viewport;
    Painter_Widget* plot = d.m_container->cell(1, 1)->m_plot;
    const std::vector<GridCellWidget*> visible = {d.m_container->cell(0, 0), d.m_container->cell(1, 0),
                                                  d.m_container->cell(0, 1), d.m_container->cell(1, 1)};
    // Grabs the display first, so that pending repaints are done before the paint counts of the
    // four visible cells are read.
    auto paints = [&] {
        std::vector<int> out;
        d.grab();
        for (GridCellWidget* c : visible) out.push_back(c->m_plot->m_image->m_paintCount);
        return out;
    };

    // The cursor: cross-hair and axis cursors in every cell, the labels.
    QTest::mouseMove(plot, pixelOf(v, 400, 400));
    // The expected values are read back from the shared cursor position, since the pixel does not
    // map to exactly 400. The cells can then be compared with it exactly.
    const double cx = d.m_mouseMove->WorldX;
    const double cy = d.m_mouseMove->WorldY;
    EXPECT_NEAR(cx, 400, 5);
    // The mouse moved over one cell, but all 25 must follow, the hidden ones included.
    for (GridCellWidget* c : d.m_container->m_cells) {
        EXPECT_EQ(c->m_cursor->m_cursorX, cx);
        EXPECT_EQ(c->m_phi->m_cursorValue, cx);
        EXPECT_EQ(c->m_pvi->m_cursorValue, cy);
    }
    EXPECT_EQ(d.m_lblEasting->text(),
              "<font color=blue>" + QString::fromStdString(std::to_string(static_cast<int64_t>(cx))) + "</font>");
    // The coordinates are set by hand to reach sizes the test data lacks. The labels cut the
    // fraction off, so 1234567.8 shows as 1,234,567 and not as 1,234,568, with commas between the
    // thousands.
    d.m_mouseMove->WorldX = 1234567.8;
    d.m_mouseMove->WorldY = 4000000.2;
    d.handleMouseMove(nullptr);
    EXPECT_EQ(d.m_lblEasting->text(), "<font color=blue>1,234,567</font>");
    EXPECT_EQ(d.m_lblNorthing->text(), "<font color=blue>4,000,000</font>");
    // The wheel zooms around the last cursor position.
    QTest::mouseMove(plot, pixelOf(v, 380, 420));
    const double wx = d.m_mouseMove->WorldX;
    const double wy = d.m_mouseMove->WorldY;
    EXPECT_NEAR(wx, 380, 5);

    // Wheel away from the user: 85 % around the cursor; towards: 1 / 0.85.
    for (int angle : {120, -120}) {
        SCOPED_TRACE(angle);
        const double width = v.viewXMax() - v.viewXMin();
        const double height = v.viewYMax() - v.viewYMin();
        const double left = v.viewXMin();
        const std::vector<int> before = paints();
        // Worked out again in each pass, because it must match the view as it is at that moment.
        const QPointF at = pixelOf(v, wx, wy);
        QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &wheel);
        const double f = angle > 0 ? 0.85 : 1.0 / 0.85;
        EXPECT_NEAR(v.m_zoomX1 - v.m_zoomX0, width * f, 1e-6 * width);
        EXPECT_NEAR(v.m_zoomY1 - v.m_zoomY0, height * f, 1e-6 * height);
        // The point under the cursor stays put, so the distance from it to the left edge shrinks
        // by the factor. With the cursor at 380 and the edge at 100, 0.85 gives 380 - 280 * 0.85 =
        // 142.
        EXPECT_NEAR(v.m_zoomX0, wx - (wx - left) * f, 1e-6 * width);
        const std::vector<int> after = paints();
        // The wheel event went to one plot, yet the paint count of each visible cell has to rise.
        for (size_t i = 0; i < after.size(); ++i) EXPECT_GT(after[i], before[i]);
    }

    // A right-button rectangle zooms every cell to it; a click unzooms.
    QTest::mouseMove(plot, pixelOf(v, 100, 500));
    // The drag runs from (100, 500) to (500, 100) in world units, so y falls while x grows; the
    // zoom range must still come out with its lower limit first.
    QTest::mousePress(plot, Qt::RightButton, {}, pixelOf(v, 100, 500));
    QTest::mouseMove(plot, pixelOf(v, 500, 100));
    QTest::mouseRelease(plot, Qt::RightButton, {}, pixelOf(v, 500, 100));
    EXPECT_NEAR(v.m_zoomX0, 100, 10);
    EXPECT_NEAR(v.m_zoomX1, 500, 10);
    EXPECT_NEAR(v.m_zoomY0, 100, 10);
    EXPECT_NEAR(v.m_zoomY1, 500, 10);
    // Taken after the zoom, since the same world point now lies at another pixel. Press and
    // release use this one pixel, which makes it a click and not a rectangle.
    const QPoint click = pixelOf(v, 300, 300);
    QTest::mouseMove(plot, click);
    QTest::mousePress(plot, Qt::RightButton, {}, click);
    QTest::mouseRelease(plot, Qt::RightButton, {}, click);
    const Bounds& bx = *v.m_boundsX;
    // Unzooming goes back to the full bounds themselves, not to the previous view, so the values
    // match exactly.
    EXPECT_EQ(v.m_zoomX0, bx.min);
    EXPECT_EQ(v.m_zoomX1, bx.max);

    // Esc selects the nearest shot and station by the cursor at the key
    // press; other keys do nothing.
    std::vector<std::pair<std::string, int64_t>> shots, stations;
    QObject::connect(merge.get(), &Program_Merge::ipc_selectShot,
                     [&](std::string m, int64_t id) { shots.emplace_back(m, id); });
    QObject::connect(merge.get(), &Program_Merge::ipc_selectStation,
                     [&](std::string m, int64_t id) { stations.emplace_back(m, id); });
    // The view is unzoomed by now, so this point is visible. It lies nearest to shot 1002 and
    // station 2001, which differ in position within their tables, so a mix-up of the two searches
    // would show.
    QTest::mouseMove(plot, pixelOf(v, 780, 120));
    QTest::keyClick(plot, Qt::Key_A);
    EXPECT_TRUE(shots.empty());
    QTest::keyClick(plot, Qt::Key_Escape);
    ASSERT_EQ(shots.size(), 1u);
    // The signal carries the merge's name, as given to squareMerge, along with the ID.
    EXPECT_EQ(shots[0], std::make_pair(std::string("GridInput"), int64_t{1002}));
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0], std::make_pair(std::string("GridInput"), int64_t{2001}));
}
