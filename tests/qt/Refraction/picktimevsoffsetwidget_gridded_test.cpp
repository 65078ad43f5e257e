/*
 * Checks the gridded pick time against offset window without running a job or leaning on real
 * picks. Most tests write a small binning folder with writeGriddedBinning, open the window on it
 * through griddedWindow, then call the window's handlers directly and read its public members. The
 * folder must exist before the window is built, because the binning list is filled then; the test
 * of the finished message turns that order round on purpose. Answers for a dialog are queued
 * before the call that opens it, and started programs are caught by a recorder. Standard output is
 * captured where the window prints, which keeps the log readable and lets two tests check a
 * printed line.
 */
#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/pvo_gridded_collection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/filesnapshot.h"
#include "tests/tools/finishedrun_testing.h"
#include "tests/tools/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(PVO_Gridded_CellWidgetContainer, DigitsColoursAndLayout)
{
    auto viewport = std::make_shared<Viewport2D>();
    PVO_Gridded_CellWidgetContainer grid(nullptr, viewport, 3, 3);
    ASSERT_EQ(grid.m_widgets.size(), 9u);
    // All nine widgets exist from the start while a 2 by 2 block is shown, so a hidden widget can
    // already hold data before the rows or columns are raised.
    EXPECT_EQ(grid.m_visibleRows, 2);
    EXPECT_EQ(grid.m_visibleColumns, 2);
    // Creation order is row-major; the digit counts down the columns.
    const PVO__Gridded_CellWidget& w01 = *grid.m_widgets[1];
    EXPECT_EQ(w01.m_row, 0);
    EXPECT_EQ(w01.m_column, 1);
    EXPECT_EQ(w01.m_color, QColor(122, 122, 0));
    // With three rows the index is column * 3 + row: row 0, column 1 gives 3, and the digit is one
    // more, 4. The position in m_widgets is row * 3 + column instead, here 1, so the two must not
    // be mixed up.
    EXPECT_EQ(w01.m_label->text().contains("Press \"4\" on the basemap"), true);
    EXPECT_EQ(grid.m_widgets[5]->m_index, 7);  // row 1, column 2: digit 8
    EXPECT_EQ(PVO__Gridded_CellWidget::cellColor(2, 2), QColor(255, 122, 255));
    // Row 3 lies past the grid's last row, 2; plain white is expected for it.
    EXPECT_EQ(PVO__Gridded_CellWidget::cellColor(3, 0), QColor(255, 255, 255));

    grid.m_visibleRows = 1;
    grid.m_visibleColumns = 3;
    grid.resize(640, 400);
    // The grid is not shown, and Qt holds back the resize event of a hidden widget, so the layout
    // is asked for by hand.
    grid.placeCells();
    std::vector<int> xs;
    // isHidden() tells which widgets the layout itself has hidden; isVisible() would be false for
    // all of them, since their parent is not on screen.
    for (PVO__Gridded_CellWidget* w : grid.m_widgets)
        if (!w->isHidden()) {
            EXPECT_EQ(w->width(), 200);
            xs.push_back(w->x());
        }
    // Three columns share 640 pixels less four gaps of 10, which leaves 200 each; every x is then
    // the one before plus 200 + 10.
    EXPECT_EQ(xs, (std::vector<int>{10, 220, 430}));

    // No room: a widget 120 pixels wide keeps its previous layout.
    PVO__Gridded_CellWidget& w = *grid.m_widgets[0];
    const QRect before = w.m_plot->geometry();
    w.resize(120, 300);
    w.placeWidgets();
    EXPECT_EQ(w.m_plot->geometry(), before);
}

TEST(PVO_Gridded_CellWidgetContainer, PlotOfACell)
{
    auto viewport = std::make_shared<Viewport2D>();
    PVO_Gridded_CellWidgetContainer grid(nullptr, viewport, 3, 3);
    PVO__Gridded_CellWidget& w = *grid.m_widgets[0];
    w.reload_plot();  // no data: an empty plot
    // The path leads to no file: counts and curve are set by hand, so the plot is tested without
    // reading a binning.
    auto data = std::make_shared<PVO_Gridded_Data>(VelmoraAppData::root_path_of("/nonexistent/0_0"), PVO_CellKey{0, 0});
    data->m_counts = std::make_shared<Array_Double_2D>(2, 2);
    data->m_counts->fill(0.0);
    data->m_counts->set(0, 0, 1.0);
    data->m_counts->set(1, 1, 0.4);
    data->m_predicted = {{0, 0}, {50, 10}};
    w.m_data = data;
    // The counts 1, 0.4 and 0 have a zero, a negative and no finite logarithm, so this redraw
    // meets the edge cases of a logarithmic scale.
    w.m_logarithm = true;
    testing::internal::CaptureStdout();
    w.reload_plot();
    const std::string out = testing::internal::GetCapturedStdout();
    // The comparison stops before the number, which leaves the count itself open.
    EXPECT_NE(out.find("PVO__Gridded_CellWidget::reload_plot()   TraceCount "), std::string::npos) << out;
    grid.resize(600, 600);
    grid.placeCells();
    w.grab().save("/tmp/f98_gridded_cell.png");
}

namespace {

// A gridded binning folder of cells (i, 0), i = 0..n-1, each 20 offset bins
// of 500 with picks in every bin along t = x / 2 + 20 and that curve.
void writeGriddedBinning(const std::string& folder, int n, double spacing, int first = 0,
                         const std::vector<std::pair<int32_t, int32_t>>& unlisted = {})
{
    // Writes Description.file and one file per cell. Neither has names outside its record, so the
    // order of the put and serialize calls is the layout. The test of damaged binnings patches
    // bytes at offsets worked out from this layout; a change here has to be carried over there.
    QDir().mkpath(QString::fromStdString(folder));
    auto description = std::make_shared<Buffer>(1024);
    description->putInt32(10022982);
    description->putInt32(1000);
    DataStore record;
    record.value_set_double("CenterSpacing", spacing);
    record.value_set("Pick", "Pick_User");
    record.serialize(description);
    std::vector<std::pair<int32_t, int32_t>> keys;
    // For n = 3 and first = -2000 the keys are (-2000, 0), (-1999, 0) and (-1998, 0).
    for (int i = 0; i < n; ++i) keys.push_back({first + i, 0});
    // Listed keys without a cell file are never accepted.
    for (const auto& k : unlisted) keys.push_back(k);
    description->putIntPairVector(keys);
    // ASSERT_TRUE leaves only this lambda when it fails: the failure is recorded, but the function
    // goes on with the next file.
    auto save = [](const std::string& path, const std::shared_ptr<Buffer>& b) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // position() is the number of bytes put so far; the buffer's full size would add unused
        // bytes to the file, and the damage test counts one of its offsets back from the end.
        f.write(reinterpret_cast<const char*>(b->data()), static_cast<qint64>(b->position()));
    };
    save(folder + "/Description.file", description);
    // Files are written for the n cells alone, so the keys from `unlisted` stand in the list with
    // nothing behind them.
    for (int i = first; i < first + n; ++i) {
        auto b = std::make_shared<Buffer>(1 << 16);
        b->putInt32(6662982);
        b->putInt32(1000);
        DataStore cell;
        cell.value_set("OffsetBin", "500");
        cell.value_set("TimeBin", "10");
        cell.serialize(b);
        Array_Double_2D counts(20, 600);
        counts.fill(0.0);
        // Each offset bin gets ten picks in the time bin that holds its centre's time. Bin 0 has
        // its centre at 250, so 145 ms and time bin 14; bin 19 has it at 9750, so 4895 ms and time
        // bin 489, well inside the 600.
        for (int k = 0; k < 20; ++k) counts.set(k, static_cast<int32_t>(((k + 0.5) * 500 / 2 + 20) / 10), 10.0);
        counts.serialize(b);
        b->putPointVector({{0, 1500}, {100, 2000}, {200, 2500}});
        // These points lie on t = x / 2 + 20: 1000 gives 520, 5000 gives 2520 and 10000 gives
        // 5020. The tests of the trends and of the predicted time map read the 520 back.
        b->putPointVector({{1000, 520}, {5000, 2520}, {10000, 5020}});
        save(folder + "/" + std::to_string(i) + "_0", b);
    }
}

// Builds the window at a fixed size and returns it without showing it; a test that depends on real
// layout has to call show() itself.
std::unique_ptr<PickTimeVsOffsetWidget_Gridded> griddedWindow(const std::shared_ptr<Program_Merge>& merge)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<PickTimeVsOffsetWidget_Gridded>(merge);
    w->resize(1200, 800);
    testing::internal::GetCapturedStdout();
    return w;
}

}  // namespace

TEST(PickTimeVsOffsetWidget_Gridded, BinningCellsTrendsAndPickKill)
{
    auto merge = squareMerge("PvoGridded");
    // Set before the window opens. In feet the new binning dialog is expected to offer 5280 for
    // centre spacing and radius, as the end of this test checks.
    merge->dataStore()->value_set("Units", "Feet");
    writeGriddedBinning(merge->path("PVO_Gridded").child("North_2").text(), 3, 1000);
    auto w = griddedWindow(merge);
    EXPECT_EQ(w->objectName(), "PickTimeVsOffsetWidget_Gridded");
    ASSERT_EQ(w->m_comboBinning->count(), 1);
    ASSERT_TRUE(w->m_binning);
    EXPECT_EQ(w->m_binning->m_accepted.size(), 3u);
    EXPECT_EQ(w->m_pickLabel->text().contains("Pick_User"), true);
    // The last of the 20 offset bins of 500 has its centre at 19.5 * 500 = 9750, which is where
    // that number comes from.
    EXPECT_EQ(w->m_leMaxOffset->text(), "9850");  // 9750 + 100

    // Every pick lies on the curve: none outside the halo, which starts at
    // the window's radius (the pick kill's own default is 100 ms).
    EXPECT_EQ(w->m_leHalo->text(), "200");
    w->m_chkHalo->setChecked(true);
    // setChecked() emits toggled but not clicked, so the direct call makes sure the halo is worked
    // out whichever signal the window listens to.
    w->handle_halo();
    EXPECT_EQ(w->m_haloLabel->text().contains("Approximately 0% picks killed"), true)
        << w->m_haloLabel->text().toStdString();

    // Key "4" gives the nearest accepted centre to the widget of digit 4.
    testing::internal::CaptureStdout();
    // With centres 1000 apart, (1900, 300) is 1.9 and 0.3 spacings from the origin; the nearest
    // centre is (2000, 0), cell (2, 0).
    w->keyMapClick(Qt::Key_4, 1900, 300);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w->m_container->m_widgets[1]->m_data);
    EXPECT_EQ(w->m_container->m_widgets[1]->m_data->m_key, (PVO_CellKey{2, 0}));

    ScriptedAskScope ask;
    ModalAnswers answers;
    QSignalSpy modified(merge.get(), &Program_Merge::signal_trend_modified);
    // A location spacing of one centre spacing puts a location on every cell.
    // OK refuses a field that does not read or lies outside its range, with
    // the dialog kept and the text as typed.
    // A spacing below the centre spacing is refused, not taken as it.
    answers.ok([&ask](QWidget* dialog) {
        // The function runs while the dialog is open. It first tries the entries that OK must
        // refuse, then has to leave values that pass, because the dialog is accepted afterwards.
        expectRefusedOnOk(dialog, ask.ask->said,
                          {{"Approximate location spacing (ft/m)", "abc"},
                           {"Approximate location spacing (ft/m)", "999"},
                           {"Offset sample gap (ft/m)", "20"},
                           {"Spatial smoothing radius (ft/m)", "60000"}});
        EXPECT_EQ(ask.ask->said.back().text, "\"Spatial smoothing radius (ft/m)\" takes a number from 0 to 50000.");
        // Emptied here so that the check after create_trends() sees only messages that follow the
        // expected refusals.
        ask.ask->said.clear();
        // The spacing field is found by the text it shows, 10000, and not by its label. The three
        // locations checked below depend on this replacement taking place.
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
            if (e->text() == "10000") e->setText("1000");
    });
    w->create_trends();
    EXPECT_EQ(modified.count(), 1);
    ASSERT_TRUE(merge->moveoutTrend());
    ASSERT_EQ(merge->moveoutTrend()->m_list.size(), 3u);
    // The third location belongs to cell (2, 0), whose centre is at 2 * 1000; its first pick is
    // the first point of that cell's curve.
    EXPECT_EQ(merge->moveoutTrend()->m_list[2]->m_x, 2000);
    EXPECT_EQ(merge->moveoutTrend()->m_list[2]->m_picks.front(), std::make_pair(1000.0, 520.0));
    EXPECT_TRUE(ask.ask->said.empty());

    // A halo radius that does not read or lies beyond the pick kill's range
    // is refused on its field before the dialog opens, and nothing starts,
    // also when Return (which redraws the halo with it) came first; one
    // within it is stored.
    LaunchRecorder recorder;
    // m_seen grows with each dialog that opens, so an unchanged size proves that pick_kill()
    // stopped before its own.
    const size_t seen = answers.m_seen.size();
    for (const QString typed : {"6000", "abc", ""})
        for (const bool withReturn : {false, true}) {
            SCOPED_TRACE(typed.toStdString() + (withReturn ? ", Return" : ""));
            ask.ask->said.clear();
            w->m_leHalo->setText(typed);
            if (withReturn) pressReturn(w->m_leHalo);
            w->pick_kill();
            EXPECT_EQ(w->m_leHalo->text(), typed);
            EXPECT_EQ(answers.m_seen.size(), seen);
            // Exactly one message is expected in both variants: the redraw caused by Return says
            // nothing, and pick_kill() speaks once.
            ASSERT_EQ(ask.ask->said.size(), 1u);
            EXPECT_EQ(ask.ask->said[0].title, "Halo radius (ms)");
        }
    EXPECT_TRUE(recorder.none());
    w->m_leHalo->setText("1000");
    answers.ok();
    w->pick_kill();
    std::vector<Launch> launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    EXPECT_EQ(launches[0].record->value_get("ClassName", ""), "TraceTableModification");
    std::shared_ptr<DataStore> kill = launches[0].record->tree_get("PickKillUsingTrend");
    // The number typed in the halo field reaches the job's record as text with six decimals.
    EXPECT_EQ(kill->value_get("MaxError", ""), "1000.000000");
    EXPECT_TRUE(launches[0].record->buffer_get("Trend"));

    // OK refuses a bin number the job would replace by its default or a
    // bound, with the dialog and the text kept; nothing starts until every
    // field passes.
    ask.ask->said.clear();
    answers.ok([&](QWidget* dialog) {
        // The entries cover both kinds of refusal: "abc" does not read as a number, while 199,
        // 30001 and 4 read but lie outside the range of their field.
        expectRefusedOnOk(dialog, ask.ask->said,
                          {{"Bin center spacing (ft/m)", "abc"}, {"Bin center spacing (ft/m)", "199"},
                           {"Radius (ft/m)", "30001"}, {"Radius (ft/m)", "abc"},
                           {"Maximum offset", "abc"}, {"Offset bin size", "4"}});
    });
    w->newBinning();
    launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    const std::vector<std::pair<const char*, const char*>> expected{{"ClassName", "PVO_Gridded_Job"},
                                                                    {"le_name", "EDIT"},
                                                                    {"le_bin_center", "5280"},
                                                                    {"le_bin_radius", "5280"}};
    // The default "-" differs from every expected value, so a key missing from the record fails
    // here. Refused texts must not have reached the record either.
    for (auto [key, value] : expected) EXPECT_EQ(launches[0].record->value_get(key, "-"), value) << key;
}

TEST(PickTimeVsOffsetWidget_Gridded, UnusableBinningsDoNothing)
{
    auto merge = squareMerge("PvoGriddedBad");
    // The cells have proper files; only the centre spacing of 0 makes the binning unusable, since
    // a map position cannot be divided by it to find a cell.
    writeGriddedBinning(merge->path("PVO_Gridded").child("Zero").text(), 3, 0);
    auto w = griddedWindow(merge);
    // The binning does load, so each action below has to refuse by itself and cannot count on a
    // null pointer.
    ASSERT_TRUE(w->m_binning);
    ScriptedAskScope ask;
    ModalAnswers answers;
    LaunchRecorder recorder;
    QSignalSpy modified(merge.get(), &Program_Merge::signal_trend_modified);
    w->create_trends();
    w->pick_kill();
    w->keyMapClick(Qt::Key_1, 0, 0);
    testing::internal::CaptureStdout();
    w->reload_t_vs_x();
    testing::internal::GetCapturedStdout();
    // No answer was queued, and no dialog may have asked for one.
    EXPECT_TRUE(answers.m_seen.empty());
    EXPECT_TRUE(w->m_map->m_plot->m_image->m_baseList.empty()) << "no map of an unusable binning";
    EXPECT_EQ(modified.count(), 0);
    EXPECT_FALSE(w->m_container->m_widgets[0]->m_data);
    EXPECT_TRUE(recorder.none());
}

TEST(PickTimeVsOffsetWidget_Gridded, KeysOnTheBasemapChooseListedCells)
{
    auto merge = squareMerge("PvoGriddedKeys");
    // Cells (-2000, 0) .. (-1998, 0): centres far west of every index above -1000;
    // (-1990, 0) is listed without a cell file.
    writeGriddedBinning(merge->path("PVO_Gridded").child("West").text(), 3, 1000, -2000, {{-1990, 0}});
    auto w = griddedWindow(merge);
    ASSERT_TRUE(w->m_binning);
    // Four keys are listed, but (-1990, 0) has no file and is left out.
    ASSERT_EQ(w->m_binning->m_accepted.size(), 3u);
    const auto& widgets = w->m_container->m_widgets;
    testing::internal::CaptureStdout();
    // "9" serves the hidden ninth widget (row 2, column 2).
    w->keyMapClick(Qt::Key_9, -1998.2e3, 10);
    ASSERT_TRUE(widgets[8]->m_data);
    EXPECT_TRUE(widgets[8]->isHidden());
    // -1998.2e3 divided by the spacing of 1000 is -1998.2, so the nearest centre is that of cell
    // (-1998, 0). Negative indices have to round to the nearest as well.
    EXPECT_EQ(widgets[8]->m_data->m_key, (PVO_CellKey{-1998, 0}));
    // Nearest to a listed centre that is no accepted cell: the data stay.
    w->keyMapClick(Qt::Key_9, -1990e3, 0);
    EXPECT_EQ(widgets[8]->m_data->m_key, (PVO_CellKey{-1998, 0}));
    w->keyMapClick(Qt::Key_1, -2000e3, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(widgets[0]->m_data);

    // The basemap: accepted centres, the shown widget's circle and the merge polygon.
    Painter_Widget* basemap = w->m_basemap->m_plot;
    EXPECT_EQ(overlaysOf<PR_Points>(basemap), 1);
    EXPECT_EQ(overlaysOf<PR_Circles>(basemap), 1);
    EXPECT_EQ(overlaysOf<PR_Polygon>(basemap), 1);
    EXPECT_EQ(basesOf<PR_Table>(basemap), 2);
    for (const auto& o : basemap->m_image->m_overlayList)
        if (auto* c = dynamic_cast<PR_Circles*>(o->m_renderable.get())) {
            // The ninth widget holds data too at this point, so a circle for every widget with
            // data would make two.
            ASSERT_EQ(c->m_x.size(), 1u) << "hidden widgets draw no circle";
            EXPECT_EQ(c->m_colors[0], QColor(255, 0, 0, 150));
            EXPECT_EQ(c->m_x[0], -2000e3);
        }
    // The profile of the shown widget.
    EXPECT_EQ(basesOf<PR_Points>(w->m_profiles->m_plot), 1);
    // Raising rows and columns shows the ninth widget with its data.
    w->m_spinRows->setValue(3);
    // setValue() emits valueChanged, so the spin boxes bring about the new layout without a
    // handler being called here.
    w->m_spinColumns->setValue(3);
    EXPECT_FALSE(widgets[8]->isHidden());
    EXPECT_EQ(basesOf<PR_Points>(w->m_profiles->m_plot), 2);

    // A poly-line of two points changes nothing; one of three replaces the
    // merge polygon and redraws the basemap.
    QSignalSpy changed(merge.get(), &Program_Merge::ipc_polygon_changed);
    w->m_uihPoly->Points = {{0, 0}, {10, 0}};
    w->handlePolyLine(w->m_uihPoly.get());
    EXPECT_EQ(changed.count(), 0);
    w->m_uihPoly->Points = {{0, 0}, {10, 0}, {10, 10}};
    w->handlePolyLine(w->m_uihPoly.get());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(merge->polygon());
    EXPECT_EQ(merge->polygon()->pointCount(), 3);
    // The handler empties the points once it has taken them, so the next line drawn starts afresh.
    EXPECT_TRUE(w->m_uihPoly->Points.empty());
    w->clear_project_polygon();
    EXPECT_EQ(overlaysOf<PR_Polygon>(basemap), 0);
}

TEST(PickTimeVsOffsetWidget_Gridded, DragsZoomsAndHaloOnEveryCell)
{
    auto merge = squareMerge("PvoGriddedDrag");
    writeGriddedBinning(merge->path("PVO_Gridded").child("North_2").text(), 3, 1000);
    auto w = griddedWindow(merge);
    testing::internal::CaptureStdout();
    w->keyMapClick(Qt::Key_1, 0, 0);
    testing::internal::GetCapturedStdout();
    LineDragUIH& drag = *w->m_uihLine;
    struct Case {
        double x1, y1, x2, y2;
        const char* label;
    };
    // The first line rises 500 ms over 1000, which gives V = 1000 / 0.5 s = 2000. Carried back to
    // offset 0 it meets 200 - 250 = -50 ms, and DT is half of that, -25. The same line drawn from
    // right to left gets no label, nor does one only 99 wide.
    for (const Case& c : {Case{500, 200, 1500, 700, "V=2000  DT=-25"}, Case{1500, 700, 500, 200, ""},
                          Case{0, 0, 99, 500, ""}}) {
        drag.m_startWorldX = c.x1;
        drag.m_startWorldY = c.y1;
        drag.m_endWorldX = c.x2;
        drag.m_endWorldY = c.y2;
        drag.Dragging = true;
        w->handleLineDrag(&drag);
        EXPECT_EQ(drag.Label.toStdString(), c.label);
        drag.Dragging = false;
        // The same handler serves both phases: while Dragging is true it sets the label, and this
        // call with false ends the drag, keeps a labelled line as an event and clears the label.
        w->handleLineDrag(&drag);
        EXPECT_TRUE(drag.Label.isEmpty());
    }
    ASSERT_EQ(w->m_events.size(), 1u);
    EXPECT_EQ(w->m_events[0]->m_label, "V=2000  DT=-25");
    EXPECT_EQ(w->m_events[0]->m_pen.widthF(), 4.0);
    EXPECT_EQ(w->m_events[0]->m_pen.color(), QColor(255, 0, 255));
    // Hidden widgets are included: an event is drawn on all nine plots, so one shown later has it
    // already.
    for (PVO__Gridded_CellWidget* c : w->m_container->m_widgets) {
        EXPECT_EQ(overlaysOf<PR_LineSegment>(c->m_plot), 1) << c->m_index;
        EXPECT_EQ(overlaysOf<PR_CursorTrack>(c->m_plot), 1);
        EXPECT_EQ(overlaysOf<PR_AxisLines>(c->m_plot), 1);
    }

    // A rectangle zooms every cell; a click gives the whole window back.
    ZoomRectUIH& zoom = *w->m_uihZoom;
    // The screen points span 90 pixels each way, enough to count as a rectangle. The world points
    // run from high to low, so the handler must sort them before it sets the view: 3000 to 1000
    // becomes 1000 to 3000.
    zoom.m_startScreenX = 10;
    zoom.m_startScreenY = 10;
    zoom.m_endScreenX = 100;
    zoom.m_endScreenY = 100;
    zoom.m_startWorldX = 3000;
    zoom.m_endWorldX = 1000;
    zoom.m_startWorldY = 800;
    zoom.m_endWorldY = 200;
    w->handleZoomer(&zoom);
    EXPECT_DOUBLE_EQ(w->m_viewport->viewXMin(), 1000);
    EXPECT_DOUBLE_EQ(w->m_viewport->viewXMax(), 3000);
    // With the end one pixel from the start in x, the gesture counts as a click; the world points
    // left from the rectangle must then be ignored.
    zoom.m_endScreenX = 11;
    w->handleZoomer(&zoom);
    EXPECT_LT(w->m_viewport->viewXMin(), 0);

    // The halo band on the widget with data; the radius is read within its
    // check's range, and the field keeps what was typed.
    w->m_leHalo->setText("3000");
    w->m_chkHalo->setChecked(true);
    w->handle_halo();
    EXPECT_EQ(w->m_leHalo->text(), "3000");
    // Only the first widget was given a cell, by key "1"; the others have no curve to draw a band
    // around.
    EXPECT_EQ(overlaysOf<PR_Polygon>(w->m_container->m_widgets[0]->m_plot), 1);
    EXPECT_EQ(overlaysOf<PR_Polygon>(w->m_container->m_widgets[1]->m_plot), 0);
    w->clear_linear_events();
    EXPECT_EQ(overlaysOf<PR_LineSegment>(w->m_container->m_widgets[0]->m_plot), 0);
}

TEST(PickTimeVsOffsetWidget_Gridded, PredictedTimeMapAndItsStep)
{
    auto merge = squareMerge("PvoGriddedMap");
    writeGriddedBinning(merge->path("PVO_Gridded").child("North_2").text(), 3, 1000);
    auto w = griddedWindow(merge);
    double now = 0.0;
    // The clock is replaced by one that stands still, so the redraw measures 0 ms whatever the
    // machine's speed, and the printed line and the step are predictable.
    w->m_clock = [&now] { return now; };
    w->m_leOffset->setText("abc");
    testing::internal::CaptureStdout();
    w->reload_t_vs_x();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PickTimeVsOffsetWidget_Gridded::reload_t_vs_x()  millisec 0 m_t_at_x_gap 4"),
              std::string::npos)
        << out;
    // An offset that does not read is replaced by 1000 in the field, unlike the halo radius, which
    // keeps what was typed.
    EXPECT_EQ(w->m_leOffset->text(), "1000");
    EXPECT_EQ(w->m_t_at_x_gap, 4);
    PR_SimpleGrid* map = nullptr;
    // The map is found by its type among the layers, so the test does not depend on their order.
    for (const auto& b : w->m_map->m_plot->m_image->m_baseList)
        if (auto* g = dynamic_cast<PR_SimpleGrid*>(b->m_renderable.get())) map = g;
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->m_values);
    // Every cell predicts 520 ms at 1000: so does every node.
    for (int32_t i = 0; i < map->m_values->length1; ++i)
        for (int32_t j = 0; j < map->m_values->length2; ++j)
            ASSERT_NEAR(map->m_values->get(i, j), 520.0, 0.01) << i << " " << j;

    // A slow redraw doubles the step for the next one, up to 32.
    struct Case {
        int gap;
        double elapsed;
        int next;
    };
    // 1300 ms counts as slow and doubles 4 to 8, 1200 ms does not yet, and 32 stays at 32 however
    // long the redraw takes.
    for (const Case& c : {Case{4, 1300, 8}, Case{4, 1200, 4}, Case{32, 5000, 32}}) {
        w->m_t_at_x_gap = c.gap;
        bool first = true;
        // The first reading gives 0 and later ones the case's time, so the difference is exactly
        // the wanted duration. The function refers to this round's `first`, which is why each
        // round sets a new one before its redraw.
        w->m_clock = [&first, &c] {
            const double t = first ? 0.0 : c.elapsed;
            first = false;
            return t;
        };
        testing::internal::CaptureStdout();
        w->reload_t_vs_x();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_t_at_x_gap, c.next) << c.gap << " " << c.elapsed;
    }
}

TEST(PickTimeVsOffsetWidget_Gridded, TheSharedViewportTakesTheFirstPlotsSize)
{
    auto merge = squareMerge("PvoGriddedSize");
    writeGriddedBinning(merge->path("PVO_Gridded").child("North_2").text(), 3, 1000);
    auto w = griddedWindow(merge);
    testing::internal::CaptureStdout();
    w->keyMapClick(Qt::Key_1, 0, 0);
    w->show();
    w->m_spinRows->setValue(2);
    w->m_spinColumns->setValue(2);
    // Delivers the pending layout and resize events; without them the plots would not have their
    // final sizes yet.
    QApplication::processEvents();
    const QImage shot = w->grab().toImage();
    testing::internal::GetCapturedStdout();
    shot.save("/tmp/f98_gridded_window.png");
    const Painter_Widget* first = w->m_container->m_widgets[0]->m_plot;
    // Guards the comparisons below: equal sizes would prove little if the plot had not been laid
    // out.
    EXPECT_GT(first->width(), 100);
    EXPECT_EQ(w->m_viewport->m_width, first->width());
    EXPECT_EQ(w->m_viewport->m_height, first->height());
    EXPECT_EQ(first->m_image->m_image.width(), first->width());
}

// A gridded binning job's finished message lists its binning, but only for
// that job of this merge in this merge's data root.
TEST(PickTimeVsOffsetWidget_Gridded, AFinishedGriddedBinningJobOfThisMergeIsListed)
{
    auto merge = squareMerge("PvoGriddedJobs");
    auto w = griddedWindow(merge);
    // The folder is written after this check, so only a finished message can bring the binning
    // into the list.
    ASSERT_EQ(w->m_comboBinning->count(), 0);
    writeGriddedBinning(merge->path("PVO_Gridded").child("North_2").text(), 3, 1000);
    QTemporaryDir otherRoot;
    struct Case {
        std::string root;
        const char* job;
        bool summary;  // the run's summary is in the data root
        int listed;
    };
    const std::string root = merge->projectPath();
    // The binning is on disk in all four cases, so any reload would list it. The three messages to
    // be ignored come first, because a count of 1 would remain once the right one had been
    // accepted.
    for (const Case& c : {Case{otherRoot.path().toStdString(), "PVO_Gridded_Job", true, 0},
                          Case{root, "PVO_Job", true, 0}, Case{root, "PVO_Gridded_Job", false, 0},
                          Case{root, "PVO_Gridded_Job", true, 1}}) {
        SCOPED_TRACE(c.root + " " + c.job + (c.summary ? "" : " without summary"));
        auto record = std::make_shared<DataStore>();
        record->value_set("Merge_Name", "PvoGriddedJobs");
        record->value_set("VelmoraPath", c.root);
        record->value_set("ClassName", c.job);
        if (c.summary) writeRunSummary(*record);
        testing::internal::CaptureStdout();
        // The signal is emitted by hand in the window's own thread, so the handler has run by the
        // time the count is read.
        Q_EMIT IPC_Receiver::instance()->ipc_jobfinished(record);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_comboBinning->count(), c.listed);
    }
}

// Damaged gridded binnings, however often reloaded: the window says what is
// wrong beside the pick version, the reporter hears of each damaged file
// once, the merge stays as it was and the window lives on.
TEST(PickTimeVsOffsetWidget_Gridded, DamagedBinningsAreReportedOnceHoweverOftenReloaded)
{
    using Damage = std::function<void(const std::string& folder)>;
    // Reads the whole file, lets `edit` change the bytes and writes them back from the start. The
    // file is emptied in between, so an array cut short leaves no old tail behind.
    auto patch = [](const std::string& path, const std::function<void(QByteArray&)>& edit) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        edit(bytes);
        f.resize(0);
        f.seek(0);
        f.write(bytes);
    };
    // The counts array's header version, after its magic, lengths and cells.
    auto countsVersion = [&](const std::string& path) {
        patch(path, [](QByteArray& b) {
            // The magic and the two lengths take 4 bytes each, 12 together, and the 20 * 600
            // doubles take 96000, so the byte changed is 96012 after the start of the magic.
            const int at = b.indexOf(QByteArray("\x69\x38\x7a\x00", 4)) + 12 + 20 * 600 * 8;
            b[at] = 6;
        });
    };
    struct Case {
        const char* name;
        Damage damage;
        const char* told;
        size_t reports;
    };
    const std::vector<Case> cases{
        {"one cell's counts header", [&](const std::string& f) { countsVersion(f + "/1_0"); },
         "Pick_User - damaged cell files: 1", 1},
        {"every cell cut short",
         [&](const std::string& f) {
             // Three files are cut to half, and the label counts all three, yet a single report is
             // expected.
             for (const char* cell : {"/0_0", "/1_0", "/2_0"})
                 patch(f + cell, [](QByteArray& b) { b.truncate(b.size() / 2); });
         },
         "Pick_User - damaged cell files: 3", 1},
        {"description record",
         [&](const std::string& f) {
             // The two leading integers fill bytes 0 to 7, so bytes 16 to 18 fall inside the
             // record. The label then cannot name the pick version, as it still does in the other
             // cases.
             patch(f + "/Description.file", [](QByteArray& b) { b[16] = b[17] = b[18] = '\x7f'; });
         },
         "Damaged binning description", 1},
        {"cell list",
         [&](const std::string& f) {
             // The offset is counted back from the end and includes 3 * 8 bytes for the three
             // keys, so it holds only for a binning of three cells. The exclusive or changes the
             // byte whatever its value was.
             patch(f + "/Description.file", [](QByteArray& b) { b[b.size() - 3 * 8 - 16] ^= 0x55; });
         },
         "Pick_User - damaged cell list", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a merge of its own, so neither files nor reports of one case can affect
        // the next.
        auto merge = squareMerge("PvoGriddedDamaged" + std::to_string(n++));
        const RootPath folder = merge->path("PVO_Gridded").child("North");
        writeGriddedBinning(folder.text(), 3, 1000);
        c.damage(folder.text());
        // Taken after the damage and before the window opens, so any difference found later is the
        // window's doing.
        const auto before = folderBytes(merge->m_mergeFolder.text());
        // Must exist before the window, whose construction already reads the damaged files.
        Reports reports;
        auto w = griddedWindow(merge);
        QAbstractButton* reload = buttonNamed(w.get(), "Reload", true);
        ASSERT_NE(reload, nullptr);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 150; ++i) reload->click();
        // An even number of clicks, so the check box ends as it began.
        for (int i = 0; i < 20; ++i) w->m_chkLog->click();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages().size(), c.reports) << c.name;
        EXPECT_EQ(w->m_pickLabel->text().contains(c.told), true) << c.name << ": " << w->m_pickLabel->text().toStdString();
        EXPECT_EQ(changedFiles(before, folderBytes(merge->m_mergeFolder.text())), std::vector<std::string>{}) << c.name;
    }
}
