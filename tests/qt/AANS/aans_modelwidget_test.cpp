/*
 * Drives the model window on a small fixture merge by setting its controls and calling its mouse
 * and key handlers directly, then reads back the labels, lists and arrays behind the plots.
 * Choosing a plot kind fills the base list with a grid or with shot and station tables, while the
 * profile line and the polygon go to the overlay list. Line and polygon changes are announced by
 * signals of the merge, which windows opened on it share. Each test builds its own fixture before
 * its window, so the window is destroyed first.
 */
#include "qt/AANS/aans_modelwidget.h"

#include "data/AANS/aans_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/Database/geometrywidget_difference.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The caller owns the window. When out is given, it receives the text printed while opening, which
// the first test checks.
std::unique_ptr<AANS_ModelWidget> open(MergeFixture& f, const std::string& name, std::string* out = nullptr)
{
    return openWindow<AANS_ModelWidget>(f, name, out);
}

// Counts the wrappers whose renderable is a T or derives from it. A wrapper with a null renderable
// counts as 0, because dynamic_cast of null gives null.
template <typename T>
int countOf(const std::vector<std::shared_ptr<PRWrapper>>& list)
{
    int n = 0;
    for (const auto& r : list) n += dynamic_cast<T*>(r->m_renderable.get()) != nullptr;
    return n;
}

// Both helpers return the live list, not a copy, so a call after a redraw sees the new content.
// They go through the plot's image, so they need a window that opened with a model.
std::vector<std::shared_ptr<PRWrapper>>& bases(AANS_ModelWidget& w) { return w.m_plot->m_plot->m_image->m_baseList; }
std::vector<std::shared_ptr<PRWrapper>>& overlays(AANS_ModelWidget& w)
{
    return w.m_plot->m_plot->m_image->m_overlayList;
}


std::vector<std::string> rowTexts(QWidget* row)
{
    std::vector<std::string> texts;
    // Only direct children are taken, so buttons nested inside other widgets of the row do not
    // appear in the list.
    for (QPushButton* b : row->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        texts.push_back(b->text().toStdString());
    return texts;
}

}  // namespace

TEST(AANSModelWidget, OpensWithItsRowTabsAndProfileCollection)
{
    MergeFixture f;
    std::string out;
    auto w = open(f, "M1", &out);
    // rfind with position 0 matches only at the very start, so this line must be the first thing
    // the constructor prints.
    EXPECT_EQ(out.rfind("AANS_ModelWidget::AANS_ModelWidget 0 M1", 0), 0u) << out.substr(0, 200);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(f.folder() + "/AANS/M1/VerticalProfiles/H500")));
    EXPECT_TRUE(w->model() && w->model()->m_vti);
    EXPECT_EQ(w->objectName(), "AANS_ModelWidget");

    EXPECT_EQ(rowTexts(w->m_analysis), (std::vector<std::string>{"Analysis", "Constraint", "Export", "Import",
                                                                  "Modifications", "Model Database", "Statics",
                                                                  "Reload all data"}));
    std::vector<std::string> tabs;
    for (int i = 0; i < w->m_tabs->count(); ++i) tabs.push_back(w->m_tabs->tabText(i).toStdString());
    // No dataset with gathers: no stack tab.
    EXPECT_EQ(tabs, (std::vector<std::string>{"Map", "Profile", "Shot Profile", "Station Profile",
                                              "Database profiles", "Pick QC", "Column difference", "Crossplots",
                                              "Error histogram"}));
    // Both model selectors of the difference tab show this model.
    for (Model_ColumnWidget* c : {w->m_columnDifference->m_columnA, w->m_columnDifference->m_columnB}) {
        EXPECT_EQ(c->m_cmbModelType->currentIndex(), 2);
        EXPECT_EQ(c->m_listModel->currentText(), "M1");
    }
    screenshot(*w, "aans_modelwidget", 1500, 800);
}

// Construction still returns a window object when the model is unknown, but its model and tabs
// stay null. An opener therefore has to look at refusal() before using the window.
TEST(AANSModelWidget, MissingModelGivesItsReasonAndBuildsNothing)
{
    MergeFixture f;
    ScriptedAskScope scope;
    auto w = open(f, "M9");
    // The window says nothing itself: its opener tells the reason.
    EXPECT_TRUE(scope.ask->boxes().empty());
    EXPECT_EQ(w->refusal(), "no AANS model \"M9\" in the merge");
    EXPECT_EQ(w->model(), nullptr);
    EXPECT_EQ(w->m_tabs, nullptr);
    // These three calls carry no expectation: they pass by returning, which shows that each copes
    // with the null tabs and model.
    w->reload();
    w->reloadCombos();
    w->handleDatabaseModified();
}

// All selectors are set once up front, then each radio button is clicked in turn. The title, the
// capture names and the enabled controls must follow the clicked button alone, although the other
// selectors keep their values.
TEST(AANSModelWidget, EachPlotKindGivesItsTitleAndCaptureNames)
{
    MergeFixture f;
    auto w = open(f, "M1");
    w->m_comboVolumeDepth->selectText("Velocity");
    w->m_comboVolumeElevation->selectText("Velocity");
    w->m_comboVolumeDifference->selectText("Velocity");
    w->m_comboElevation->setCurrentIndex(3);
    w->m_comboFirst->setCurrentIndex(2);
    w->m_comboSecond->setCurrentIndex(5);
    w->m_combo2D->selectText("Elevation");
    w->m_comboColumn->selectText("Elevation");
    // The title shows the parsed number with six decimals, so "100" here becomes "100.000000" in
    // the expected text below.
    w->m_leDepth->setText("100");
    // The elevation texts are read back from the selectors instead of being written out, so the
    // expected titles hold whatever layers the fixture's model has.
    const std::string e3 = w->m_comboElevation->currentText().toStdString();
    const std::string e2 = w->m_comboFirst->currentText().toStdString();
    const std::string e5 = w->m_comboSecond->currentText().toStdString();
    struct Case {
        QRadioButton* radio;
        std::string title, key;
        // True for the kinds drawn as one grid. It also decides the expected number of tables and
        // whether the column and pixel size controls are enabled.
        bool grid;
    };
    const std::vector<Case> cases = {
        {w->m_rad2D, "2D array: Elevation", "TWOD_Elevation", true},
        {w->m_radDepth, "Velocity at depth = 100.000000", "DEPTH_Velocity_Velocity", true},
        {w->m_radElevation, "Velocity at elevation = " + e3, "THREED_Velocity_" + e3, true},
        {w->m_radDifference, "Velocity at elevation " + e2 + " minus Velocity at elevation " + e5,
         "DIFF_Velocity_" + e2 + "_MINUS_" + e5, true},
        {w->m_radGeometry, "Shots and receivers: Elevation", "GEOM_Elevation", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.radio->click();
        EXPECT_EQ(w->m_plot->m_topLabel->text().toStdString(), "<font color=black>" + c.title + "</font>");
        // The key goes through the same name cleaning as in the window, since characters of an
        // elevation text may not survive in a capture name.
        const std::string capture = "AANS_" + string_clean_name(c.key);
        EXPECT_EQ(w->m_plot->screenCapper()->ImageName.toStdString(), capture);
        EXPECT_EQ(w->m_screenCapper->ImageName.toStdString(), "AANS_FULLSCREEN_" + capture);
        EXPECT_EQ(w->m_grid != nullptr, c.grid);
        EXPECT_EQ(countOf<PR_SimpleGrid>(bases(*w)), c.grid ? 1 : 0);
        // Shots and stations: the model's stations, then its shots.
        EXPECT_EQ(countOf<PR_Table>(bases(*w)), c.grid ? 0 : 2);
        EXPECT_EQ(w->m_combo2D->isEnabled(), c.radio == w->m_rad2D);
        EXPECT_EQ(w->m_comboColumn->isEnabled(), !c.grid);
        EXPECT_EQ(w->m_lePixelSize->isEnabled(), !c.grid);
        EXPECT_EQ(w->m_leDepth->isEnabled(), c.radio == w->m_radDepth);
        EXPECT_EQ(w->m_comboFirst->isEnabled(), c.radio == w->m_radDifference);
    }
    // The last case left the shots and receivers view selected, and that is the state in which the
    // convert button is checked.
    EXPECT_TRUE(w->m_pbConvertToGrid->isEnabled());

    // The layer of one elevation minus itself: every cell 0, none drawn.
    w->m_comboSecond->setCurrentIndex(2);
    // First and second elevation now share index 2, so the difference subtracts a layer from
    // itself.
    w->m_radDifference->click();
    ASSERT_TRUE(w->m_grid);
    for (int32_t i = 0; i < w->m_grid->m_values->length1; ++i)
        for (int32_t j = 0; j < w->m_grid->m_values->length2; ++j) ASSERT_EQ(w->m_grid->m_values->get(i, j), 0.0f);
    EXPECT_TRUE(w->m_grid->m_thresholdOn);
    EXPECT_FLOAT_EQ(w->m_grid->m_threshold, 0.0001f);

    // An empty layer list draws nothing, never the layer taken before.
    w->m_radElevation->click();
    // A grid must exist before the list is emptied. Otherwise the null check after the reload
    // would not show that the old grid was dropped.
    ASSERT_TRUE(w->m_grid);
    w->m_comboElevation->setStrings({});
    w->reload();
    EXPECT_EQ(w->m_grid, nullptr);
    EXPECT_EQ(countOf<PR_SimpleGrid>(bases(*w)), 0);

    // A 2-D array the model lacks draws nothing and is not added to it.
    w->m_combo2D->setStrings({"NoSuchGrid"});
    w->m_rad2D->click();
    EXPECT_EQ(w->m_grid, nullptr);
    EXPECT_FALSE(w->model()->grid_exists("NoSuchGrid"));
}

// Each case types a text, reloads, and expects the field itself to show the number that was really
// used, so the user never sees a value that differs from the plot.
TEST(AANSModelWidget, TypedNumbersAreClampedAndWrittenBack)
{
    MergeFixture f;
    auto w = open(f, "M1");
    struct Case {
        QRadioButton* radio;
        QLineEdit* edit;
        QString typed, used;
    };
    // Depth is held to 0 to 20000 and pixel size to 3 to 25. Text that is no number ends at the
    // lower bound: "abc" gives 0 and "x" gives 3.
    const std::vector<Case> cases = {
        {w->m_radDepth, w->m_leDepth, "-5", "0"},      {w->m_radDepth, w->m_leDepth, "25000", "20000"},
        {w->m_radDepth, w->m_leDepth, "abc", "0"},     {w->m_radGeometry, w->m_lePixelSize, "1", "3"},
        {w->m_radGeometry, w->m_lePixelSize, "40", "25"}, {w->m_radGeometry, w->m_lePixelSize, "x", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        c.radio->setChecked(true);
        c.edit->setText(c.typed);
        w->reload();
        EXPECT_EQ(c.edit->text(), c.used);
    }
    // The last case was the pixel size "x" in the geometry view, so the first base layer is a
    // table drawn with the written-back size 3.
    auto* layer = dynamic_cast<PR_Table*>(bases(*w).front()->m_renderable.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_symbolSize, 3);
    EXPECT_TRUE(layer->m_colorByColumn);
}

// Only the first window handles the drag. The second shares the merge and must show the same line,
// which shows that the line travels through the merge's signal and not just inside one window.
TEST(AANSModelWidget, DraggedLineReachesEveryWindowOfTheMerge)
{
    MergeFixture f;
    auto w = open(f, "M1");
    auto other = open(f, "M1");
    QSignalSpy lines(f.m_merge.get(), &Program_Merge::ipc_line);

    // Too short: no line, the length label emptied.
    LineDragUIH& drag = *w->m_uihLine;
    drag.Dragging = false;
    // A press and release without real movement arrives with Click set. The world coordinates are
    // not filled in yet, because the handler must stop before it uses them.
    drag.Click = true;
    w->handleUIH_LineDrag(&drag);
    EXPECT_EQ(lines.count(), 0);
    EXPECT_TRUE(w->m_lblProfileLength->text().isEmpty());

    drag.Click = false;
    drag.m_startWorldX = 0;
    drag.m_startWorldY = 0;
    // From (0, 0) to (300, 400) the length is the square root of 90000 + 160000, which is 500, the
    // value expected in both windows.
    drag.m_endWorldX = 300;
    drag.m_endWorldY = 400;
    testing::internal::CaptureStdout();
    w->handleUIH_LineDrag(&drag);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("emit_ipc_line  0 300\n"), std::string::npos) << out;
    ASSERT_EQ(lines.count(), 1);
    for (AANS_ModelWidget* x : {w.get(), other.get()}) {
        ASSERT_TRUE(x->m_line);
        EXPECT_DOUBLE_EQ(x->m_line->length, 500.0);
        EXPECT_EQ(x->m_lblProfileLength->text(), "<font color=blue>500.000000</font>");
        EXPECT_EQ(countOf<PR_LineCollection>(overlays(*x)), 1);
    }
}

// The handler ignores the shape while Picking is set and hands it to the merge once picking has
// ended. The merge then emits the change and the polygon file exists in its folder.
TEST(AANSModelWidget, DrawnPolygonBecomesTheMergePolygon)
{
    MergeFixture f;
    auto w = open(f, "M1");
    QSignalSpy changes(f.m_merge.get(), &Program_Merge::ipc_polygon_changed);
    PolyLineUIH& poly = *w->m_uihPolygon;
    EXPECT_TRUE(poly.Closed);
    poly.Points = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    poly.Picking = true;
    w->handleUIH_Polygon(&poly);  // still collecting: nothing
    EXPECT_EQ(changes.count(), 0);
    poly.Picking = false;
    w->handleUIH_Polygon(&poly);
    ASSERT_EQ(changes.count(), 1);
    // The signal carries the name of the merge, here "M". Windows compare it with their own, which
    // the "Other" call below relies on.
    EXPECT_EQ(changes.at(0).at(0).value<std::string>(), "M");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(f.folder() + "/polygon.csv")));
    // Four clicked corners stay four points: closing the shape does not add the first point again.
    EXPECT_EQ(f.m_merge->polygon()->pointCount(), 4);
    EXPECT_EQ(countOf<PR_Polygon>(overlays(*w)), 1);

    // Another merge's change is not followed: the file is not reread.
    auto two = std::make_shared<Polygon>();
    two->addPoint(1, 1);
    two->addPoint(2, 2);
    VELMORA_SETUP(f.m_merge->polygon_set(two));
    // The cached polygon is cleared while a saved one exists, so a window that wrongly reacted to
    // the foreign name would load it and leave a non-null pointer behind.
    f.m_merge->m_polygon = nullptr;
    w->ipc_polygon_changed("Other");
    EXPECT_EQ(f.m_merge->m_polygon, nullptr);
    // A polygon of two points is not drawn.
    f.m_merge->m_polygon = two;
    w->reload();
    EXPECT_EQ(countOf<PR_Polygon>(overlays(*w)), 0);

    w->clearPolygon();
    // Clearing leaves a polygon object with no points, not a null pointer, so callers can still
    // ask it for its count.
    EXPECT_EQ(f.m_merge->polygon()->pointCount(), 0);
}

TEST(AANSModelWidget, CursorValueIsTheShownNodeClampedIntoTheArray)
{
    MergeFixture f;
    auto w = open(f, "M1");
    w->m_combo2D->selectText("Elevation");
    w->m_rad2D->click();
    ASSERT_TRUE(w->m_grid);
    // This is a reference to the array on display, so the marker values set below are what the
    // cursor lookup reads, without a redraw.
    auto& values = *w->m_grid->m_values;
    values.set(2, 3, 123.5f);
    values.set(0, 0, 7.0f);
    // Node (9, 7) is the far corner of the array. It receives its own marker so that clamping at
    // the high end can be told from clamping at (0, 0).
    values.set(9, 7, 9.0f);
    struct Case {
        double x, y;
        float v;
    };
    // Node spacing 50 from (0, 0): (110, 140) rounds to node (2, 3).
    for (const Case& c : std::vector<Case>{{110, 140, 123.5f}, {-400, -900, 7.0f}, {5000, 5000, 9.0f}}) {
        // The position is divided by the spacing, rounded and clamped: 140 / 50 = 2.8 gives 3,
        // where cutting off would give 2. (-400, -900) falls to node (0, 0), and 5000 / 50 = 100
        // is held at the last node on both axes.
        w->handle_update_text_box(c.x, c.y);
        EXPECT_EQ(w->m_plot->m_textBox->m_text, QString::asprintf("%f", c.v));
    }
}

// The steps build on each other: a profile is drawn, two events that must be ignored leave it
// alone, S outside the grid empties it, and tracking fills it again.
TEST(AANSModelWidget, LocalProfileAtKeySOverCoveredNodes)
{
    MergeFixture f;
    auto w = open(f, "M1");
    KeyClickUIH& key = *w->m_uihKey;
    key.Key = 83;
    key.WorldX = 210;
    key.WorldY = 160;
    w->handleUIH_KeyClick(&key);
    ASSERT_TRUE(w->m_profilePoints);
    // The number of points is asserted before they are indexed, since the loop below reads 200
    // entries without checking.
    ASSERT_EQ(w->m_profilePoints->m_x.size(), 200u);
    for (size_t k = 0; k < 200; ++k) {
        EXPECT_GE(w->m_profilePoints->m_x[k], 1999.99);
        EXPECT_LE(w->m_profilePoints->m_x[k], 2001.01);
    }
    // The points run from the highest vertical position down to the lowest, so the front of the
    // list is the top of the profile.
    EXPECT_GT(w->m_profilePoints->m_y.front(), w->m_profilePoints->m_y.back());
    EXPECT_EQ(w->m_profilePlot->m_scaleMethod, 1);

    // Moving without "Track mouse movement" changes nothing.
    w->m_uihMove->WorldX = 2000;
    // (2000, 2000) lies outside the grid, where a drawn profile would come out empty. Still having
    // 200 points therefore proves that the move was ignored.
    w->m_uihMove->WorldY = 2000;
    w->handleUIH_MouseMove(w->m_uihMove.get());
    EXPECT_EQ(w->m_profilePoints->m_x.size(), 200u);
    // Another key does nothing; S outside the grid empties the plot.
    key.Key = 84;
    // The outside position is set together with the wrong key and kept for the S press that
    // follows, so the key alone makes the difference between the two calls.
    key.WorldX = 3000;
    w->handleUIH_KeyClick(&key);
    EXPECT_EQ(w->m_profilePoints->m_x.size(), 200u);
    key.Key = 83;
    w->handleUIH_KeyClick(&key);
    EXPECT_TRUE(w->m_profilePoints->m_x.empty());
    EXPECT_TRUE(w->m_profilePlot->m_plot->m_image->m_baseList.empty());
    // Tracking: the moved-to position is drawn.
    w->m_chkTrackMouse->setChecked(true);
    w->m_uihMove->WorldX = 100;
    w->m_uihMove->WorldY = 100;
    w->handleUIH_MouseMove(w->m_uihMove.get());
    EXPECT_EQ(w->m_profilePoints->m_x.size(), 200u);
}

// One click fills both the shot and the station selection, each with the rows near the clicked
// position.
TEST(AANSModelWidget, ClickSelectsNearestRowsWithinReach)
{
    MergeFixture f;
    auto w = open(f, "M1");
    MouseClickUIH& click = *w->m_uihClick;
    click.WorldX = 60;
    click.WorldY = 240;
    w->handleUIH_MouseClick(&click);
    ASSERT_TRUE(w->m_shotSelection->m_tableWidget->m_table);
    EXPECT_GT(w->m_shotSelection->m_tableWidget->m_table->row_count(), 0);
    EXPECT_GT(w->m_stationSelection->m_tableWidget->m_table->row_count(), 0);
    click.WorldX = 90000;
    // Out of reach, both tables are replaced by empty ones. The earlier selection must not stay on
    // show as if it belonged to the new click.
    w->handleUIH_MouseClick(&click);
    EXPECT_EQ(w->m_shotSelection->m_tableWidget->m_table->row_count(), 0);
    EXPECT_EQ(w->m_stationSelection->m_tableWidget->m_table->row_count(), 0);
}

TEST(AANSModelWidget, ConvertToGridShowsTheNewArray)
{
    MergeFixture f;
    auto w = open(f, "M1");
    w->m_radGeometry->click();
    w->m_comboColumn->selectText("AANS_Residual");
    // Confirms that the column is really in the list, so that the conversion below does not run on
    // whichever column was current before.
    ASSERT_EQ(w->m_comboColumn->currentText(), "AANS_Residual");
    testing::internal::CaptureStdout();
    w->m_pbConvertToGrid->click();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DelayTimeMapWidget::convertToGrid AANS_Residual"), std::string::npos);
    // After converting, the window itself moves to the 2-D array view and selects the new array,
    // which carries the name of its source column.
    EXPECT_TRUE(w->m_rad2D->isChecked());
    EXPECT_EQ(w->m_combo2D->currentText(), "AANS_Residual");
    EXPECT_TRUE(w->m_grid);
    EXPECT_TRUE(w->model()->grid_exists("AANS_Residual"));
}

TEST(AANSModelWidget, LeftButtonModeChoosesTheDrawingHandler)
{
    MergeFixture f;
    auto w = open(f, "M1");
    struct Case {
        int mode;
        bool line, polygon;
    };
    // Mode 0 installs the line handler, mode 1 the polygon handler and mode 2 neither, so the two
    // never compete for the same left-button drag.
    for (const Case& c : std::vector<Case>{{0, true, false}, {1, false, true}, {2, false, false}}) {
        w->m_comboUIH->setCurrentIndex(c.mode);
        auto& handlers = w->m_plot->m_plot->m_uihs;
        // Handlers are compared by pointer, so the plot must hold the window's own objects and not
        // equal ones.
        auto has = [&](const std::shared_ptr<UIH>& h) {
            return std::find(handlers.begin(), handlers.end(), h) != handlers.end();
        };
        EXPECT_EQ(has(w->m_uihLine), c.line);
        EXPECT_EQ(has(w->m_uihPolygon), c.polygon);
        // The click, key and move handlers have to survive each mode change, since selection,
        // local profiles and tracking work in all three modes.
        EXPECT_TRUE(has(w->m_uihClick) && has(w->m_uihKey) && has(w->m_uihMove));
    }
}

// Every tab of the window shows its plots and labels readable on a large and
// on a small screen.
TEST(AANSModelWidget, EveryTabReadableOnLargeAndSmallScreens)
{
    MergeFixture f;
    auto w = open(f, "M1");
    // The helper returns what it found unreadable, so comparing with an empty list makes a failure
    // print the offending entries.
    EXPECT_EQ(unreadableOnBothScreens(*w), std::vector<std::string>());
    // Selects the map tab explicitly, so the small picture does not depend on which tab was
    // current before.
    w->m_tabs->setCurrentIndex(0);
    Tarnwick::Test::screenshot(*w, "aans_model_small", kSmallScreen.width(), kSmallScreen.height());
}
