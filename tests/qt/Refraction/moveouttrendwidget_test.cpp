/*
 * Tests the main moveout trend window and the behaviour it shares with the picks and azimuth
 * windows: distances taken from offsets, refusal of bad typed numbers, and readable layouts. Most
 * tests put locations into the trend directly, call one handler, then compare the trend in memory,
 * its serialized bytes or the files of the merge folder. Dialogs, message boxes and batch launches
 * are answered or recorded by scripted helpers, which have to exist before the handler runs. Input
 * gathers take one path: they are placed in the window and handled by it, and the derived gathers
 * are then inspected.
 */
#include "qt/Refraction/moveouttrendwidget.h"

#include "data/Gather/gather.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_moveouttrend.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Refraction/moveouttrend_azimuth_widget.h"
#include "qt/Refraction/moveouttrendwidget_picks.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/import_refusal_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Constructor output is captured and dropped, so this too must be called outside any other
// capture.
std::unique_ptr<MoveoutTrendWidget> trendWindow(const std::shared_ptr<Program_Merge>& merge)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<MoveoutTrendWidget>(merge, nullptr);
    testing::internal::GetCapturedStdout();
    return w;
}

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// alike to the caller.
QString fileText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? QString(f.readAll()) : QString();
}

// Goes around the map and plot handlers: the location is not moved to a station and the window's
// spacing fields play no part. The pairs are the test's own starting state.
std::shared_ptr<MoveoutTrendData_Location> locationWith(MoveoutTrendData& trend, double x, double y,
                                                        const std::vector<std::pair<double, double>>& pairs)
{
    auto l = trend.add(x, y, 1.0, false);
    for (auto [o, t] : pairs) l->pick_add(o, t, 1.0);
    return l;
}

// A gather of a merge imported from SEG-Y: offsets 100, 350 .. 1850 and no
// positions; "Trace" "Distance" missing, or holding the missing value.
std::shared_ptr<Gather> segyGather(bool distanceColumn)
{
    auto g = std::make_shared<Gather>();
    const int32_t offset = g->headerIndexAdd("Trace", "Offset", 6);
    // -1 stands for no such column and is tested before the missing value is written to each
    // trace.
    const int32_t distance = distanceColumn ? g->headerIndexAdd("Trace", "Distance", 6) : -1;
    const std::vector<float> samples(50, 1.0f);
    for (int i = 0; i < 8; ++i) {
        auto t = g->newTrace();
        // For the eight traces this gives 100, 350 and so on up to 100 + 250 * 7 = 1850.
        t->setHeader(offset, 100.0 + 250.0 * i);
        if (distance >= 0) t->setHeader(distance, -999999.0);
        t->setSamples(50, samples.data(), true);
    }
    return g;
}

// The horizontal world extent `r` claims.
std::pair<double, double> xExtent(PRInterface& r)
{
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 0);
    // An item that claims no extent gives (0, 0), which cannot be confused with the 100 to 1850
    // expected of the traces.
    return x->valid ? std::make_pair(x->min, x->max) : std::make_pair(0.0, 0.0);
}

}  // namespace

// Both trend windows place the traces of a SEG-Y merge along their offsets:
// the seismic (or trend picks) plot, the distance its picks take, and the
// azimuth window's distance/azimuth plot.
TEST(MoveoutTrendWidget, TrendPlotsOfASegyMergeSpreadTheTracesAlongTheirOffsets)
{
    struct Case {
        bool azimuth;
        bool distanceColumn;
    };
    // Both windows, each with the Distance column absent and with the column present but holding
    // the missing value.
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        const std::string name =
            std::string("TrendSegy") + (c.azimuth ? "Az" : "Mo") + (c.distanceColumn ? "Missing" : "None");
        SCOPED_TRACE(name);
        auto merge = squareMerge(name);
        Reports reports;
        // Declared outside the branches because each window is destroyed at the end of its own;
        // the shared pointer keeps the gather for the checks that follow.
        std::shared_ptr<Gather> shown;
        std::pair<double, double> extent;
        if (!c.azimuth) {
            auto w = trendWindow(merge);
            w->m_inputGather = segyGather(c.distanceColumn);
            testing::internal::CaptureStdout();
            w->handle_input_gather();
            testing::internal::GetCapturedStdout();
            shown = w->m_reducedGather;
            extent = xExtent(*w->m_wiggles);
        } else {
            testing::internal::CaptureStdout();
            auto w = std::make_unique<MoveoutTrend_Azimuth_Widget>(merge);
            w->m_hasSeismic = true;  // traces drawn, not only their picks
            // The pick further down needs a current location to go into.
            w->trend()->add(500, 500, 10);
            w->take_map_gather(segyGather(c.distanceColumn));
            testing::internal::GetCapturedStdout();
            shown = w->m_moveoutGather;
            extent = xExtent(*w->m_wiggles);
            // This plot is expected to start at 0, while the traces themselves start at the first
            // offset, 100.
            EXPECT_EQ(xExtent(*w->m_picks), std::make_pair(0.0, 1850.0)) << "the distance/azimuth plot";
            // A pick on the group gather's trace drawn at column 30 lands at
            // that trace's offset on the distance/azimuth plot.
            const auto group = w->m_processedGroupedGather;
            ASSERT_TRUE(group);
            ASSERT_EQ(group->traceCount(), 8);
            // Columns 0, 10 up to 70 are set by hand in place of drawing. A click at 31 is nearest
            // to column 30, which is trace 3 with offset 100 + 250 * 3 = 850.
            for (int32_t i = 0; i < 8; ++i) group->getTrace(i, false)->m_screenColumn = 10 * i;
            w->m_groupClick->ScreenX = 31;
            w->m_groupClick->WorldY = 200;
            testing::internal::CaptureStdout();
            w->handleLeftClick_Group(w->m_groupClick.get());
            testing::internal::GetCapturedStdout();
            const auto location = w->currentLocation();
            ASSERT_EQ(location->m_entries.size(), 1u);
            EXPECT_EQ(location->m_entries[0]->m_offset,
                      group->getTrace(3, false)->getHeader(group->headerIndex("Trace", "Offset")));
        }
        EXPECT_EQ(extent, std::make_pair(100.0, 1850.0));
        const int32_t distance = shown ? shown->headerIndex("Trace", "Distance") : -1;
        const int32_t offset = shown ? shown->headerIndex("Trace", "Offset") : -1;
        // Reported with ADD_FAILURE and continue, because an ASSERT would leave the test and skip
        // the remaining cases. It also keeps the loop below from using a null gather or a column
        // of -1.
        if (distance < 0 || offset < 0 || shown->traceCount() != 8) {
            ADD_FAILURE() << "no distances on the 8 traces shown";
            continue;
        }
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(shown->getTrace(i, false)->getHeader(distance), shown->getTrace(i, false)->getHeader(offset));
        EXPECT_FALSE(reports.any("WTF"));
    }
}

// Where a gather has distances (the positions known), they stay; only a
// missing one, or one shorter than its offset, takes the offset.
// The three moveout trend windows, with every page of their tabs, are
// readable on a large and on a small screen.
TEST(MoveoutTrendWidget, WindowsReadableOnLargeAndSmallScreens)
{
    auto merge = squareMerge("TrendScreens");
    // Held by their common base class, so that one loop can check three unrelated window types.
    std::vector<std::unique_ptr<QWidget>> windows;
    testing::internal::CaptureStdout();
    windows.push_back(std::make_unique<MoveoutTrendWidget>(merge, nullptr));
    windows.push_back(std::make_unique<MoveoutTrendWidget_Picks>(merge, nullptr));
    windows.push_back(std::make_unique<MoveoutTrend_Azimuth_Widget>(merge));
    testing::internal::GetCapturedStdout();
    for (auto& w : windows) {
        const std::string name = w->metaObject()->className();
        SCOPED_TRACE(name);
        const auto check = [&](const std::string& page) {
            SCOPED_TRACE(page);
            for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
                SCOPED_TRACE(screen.width());
                // Compares the whole list with an empty one, so a failure prints which parts
                // cannot be read.
                EXPECT_EQ(unreadableParts(*w, screen), std::vector<std::string>());
            }
            // className includes the namespace, and the text after the last colon is the bare
            // name. With no colon, rfind gives npos, and npos + 1 wraps to 0, which keeps the full
            // name.
            screenshot(*w, (name.substr(name.rfind(':') + 1) + "_" + page).c_str(), kSmallScreen.width(),
                       kSmallScreen.height());
        };
        // Checks the window as it opens, before any tab has been switched.
        check("start");
        forEachTabPage(*w, [&](std::string path) {
            // The path joins nested tab names with slashes, which a picture's file name would
            // treat as folders. The lambda takes its own copy and can change it.
            std::replace(path.begin(), path.end(), '/', '_');
            check(path);
        });
    }
}

TEST(MoveoutTrendWidget, OnlyMissingDistancesTakeTheOffset)
{
    auto g = std::make_shared<Gather>();
    const int32_t offset = g->headerIndexAdd("Trace", "Offset", 6);
    const int32_t distance = g->headerIndexAdd("Trace", "Distance", 6);
    struct Row {
        double offset, distance, expected;
    };
    // In order: a distance longer than the offset stays, an equal one stays, a missing one takes
    // the offset, 0 is shorter and takes it too, and with both missing there is nothing to take.
    // The NaN row matters because every ordered comparison with NaN is false, so a plain "shorter
    // than the offset" test would let it through.
    const std::vector<Row> rows = {{500, 503, 503}, {500, 500, 500}, {500, -999999, 500},
                                   {500, 0, 500},   {-999999, -999999, -999999}, {500, std::nan(""), 500}};
    for (const Row& r : rows) {
        auto t = g->newTrace();
        t->setHeader(offset, r.offset);
        t->setHeader(distance, r.distance);
    }
    // Called on the class, so this rule can be tested without a window or a merge.
    MoveoutTrendWidget::fill_distances(g);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(g->getTrace(static_cast<int32_t>(i), false)->getHeader(distance), rows[i].expected) << i;
}

TEST(MoveoutTrendWidget, DefaultsFollowTheUnitsAndOptionsAreKept)
{
    struct Case {
        const char* units;
        const char* location;
        const char* pick;
    };
    int i = 0;
    // The third case shows that the unit name is compared with its capital letter: "feet" gets the
    // same defaults as "Meters".
    for (const Case& c : {Case{"Feet", "5000", "500"}, Case{"Meters", "2000", "400"}, Case{"feet", "2000", "400"}}) {
        auto merge = squareMerge("TrendUnits" + std::to_string(i++));
        merge->dataStore()->value_set("Units", c.units);
        auto w = trendWindow(merge);
        EXPECT_EQ(w->objectName(), "MoveoutTrendWidget");
        EXPECT_EQ(w->m_leLocationSpacing->text(), c.location) << c.units;
        EXPECT_EQ(w->m_lePickSpacing->text(), c.pick) << c.units;
        // Opening this window already writes its options file, before the user has changed
        // anything.
        EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
            merge->m_mergeFolder.child("PickerGuiOptions", "MoveoutTrendWidget.store")));
        EXPECT_EQ(w->m_timer->interval(), 2000);
    }
}

TEST(MoveoutTrendWidget, MapClicksPlaceLocationsOnTheSelectedStation)
{
    auto merge = squareMerge("TrendClicks");
    merge->dataStore()->value_set("Units", "Meters");
    auto w = trendWindow(merge);
    // Has to be connected before the first click, or that click's signal would not be counted.
    QSignalSpy modified(merge.get(), SIGNAL(signal_trend_modified()));
    // Station 2000 lies at (250, 250).
    w->handleMapLeftClick(260, 240);
    ASSERT_EQ(w->trend()->m_list.size(), 1u);
    // Compared with the station the map selected and not with the click: a click at (260, 240) has
    // to end up on the station.
    EXPECT_EQ(w->currentLocation()->m_x, w->m_map->m_selectedX);
    EXPECT_EQ(w->currentLocation()->m_y, w->m_map->m_selectedY);
    // Within the spacing: the same location.
    w->handleMapLeftClick(700, 700);
    // (700, 700) is about 636 from the location at (250, 250), well inside the default spacing of
    // 2000 for Meters.
    EXPECT_EQ(w->trend()->m_list.size(), 1u);
    // Two clicks must give at least two signals, although the second adds no location.
    EXPECT_GE(modified.count(), 2);
    EXPECT_TRUE(
        VelmoraFileSystem::instance().file_exists(merge->m_mergeFolder.child("MoveoutTrend")));
}

TEST(MoveoutTrendWidget, SeismicClickReplacesThePairsWithinTheSpacing)
{
    auto merge = squareMerge("TrendPick");
    merge->dataStore()->value_set("Units", "Meters");
    auto w = trendWindow(merge);
    auto location = locationWith(*w->trend(), 250, 250, {{1000, 400}, {1800, 600}, {2400, 700}});
    // An empty gather is enough, because the pair is taken from the world position of the click
    // and not from a trace.
    w->m_reducedGather = std::make_shared<Gather>();
    w->m_lePickSpacing->setText("500");
    MouseClickUIH& click = *w->m_plotClick;
    // With a spacing of 500, the pairs at 1800 (200 away) and 2400 (400 away) give way to the new
    // one, while 1000 is 1000 away and stays.
    click.WorldX = 2000;
    click.WorldY = 650;
    testing::internal::CaptureStdout();
    w->handleLeftClick(&click);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(location->m_picks, (std::vector<std::pair<double, double>>{{1000, 400}, {2000, 650}}));
    // Holds the three pairs as they were before the click, so the file must be written before the
    // trend is changed.
    EXPECT_EQ(fileText(VelmoraAppData::instance().velmoraPath().text() + "/moveout.csv"),
              "1000.000000,400.000000\n1800.000000,600.000000\n2400.000000,700.000000\n");
    // Linear moveout of velocity 0 undoes the shift with 0.5.
    w->m_radioLinear->setChecked(true);
    // Velocity 0 would divide by zero. With 0.5 in its place, the shift at 3000 is 3000 * 1000 /
    // 0.5 = 6000000, and the click at -5999000 is stored as 1000.
    w->m_slider->setValue(0);
    click.WorldX = 3000;
    click.WorldY = -5999000;
    testing::internal::CaptureStdout();
    w->handleLeftClick(&click);
    // Key D removes the pair nearest in offset.
    w->m_plotKeys->Key = Qt::Key_D;
    // 1100 is 100 from the pair at 1000 and 900 from the one at 2000, so the first is removed.
    w->m_plotKeys->WorldX = 1100;
    w->handleKeyClick(w->m_plotKeys.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(location->m_picks, (std::vector<std::pair<double, double>>{{2000, 650}, {3000, 1000}}));
}

TEST(MoveoutTrendWidget, TrendCsvGoesOutAndComesBack)
{
    auto merge = squareMerge("TrendCsv");
    auto w = trendWindow(merge);
    QTemporaryDir dir;
    const std::string path = dir.filePath("trend.csv").toStdString();
    ScriptedAskScope ask;
    // No location: no dialog.
    w->cardovane_csv_export();
    // With nothing to export, the user must not be asked for a file name.
    EXPECT_TRUE(ask.ask->calls.empty());
    // The values are chosen to show the rounding to whole numbers: 1234.5 becomes 1235, 99.49
    // becomes 99, 250.4 becomes 250 and 123.5 becomes 124. Rounding halves to the even number, as
    // printf usually does, would give 1234 for the first.
    locationWith(*w->trend(), 1234.5, 99.49, {{250.4, 123.5}, {500, 200}});
    // A location without pairs is left out of the file, so the export has one location line and
    // not two.
    locationWith(*w->trend(), 5000, 5000, {});
    ask.ask->answers = {{QString::fromStdString(path)}};
    w->cardovane_csv_export();
    EXPECT_EQ(fileText(path), "Location,1235,99,2\n250,124\n500,200\n");
    ASSERT_EQ(ask.ask->calls.size(), 1u);
    EXPECT_EQ(ask.ask->calls[0].caption, "CSV file name");

    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The second location is only 5 from the first and joins it, keeping the position 100. Its
    // pair at 380 then takes the place of the one at 300, which is 80 away.
    f.write("Location,100,200,1\n300,80\nLocation,105,200,1\n380,95\n");
    f.close();
    ask.ask->answers = {{QString::fromStdString(path)}};
    testing::internal::CaptureStdout();
    w->cardovane_csv_import();
    testing::internal::GetCapturedStdout();
    // The two locations added earlier are gone as well: an import replaces the trend and does not
    // add to it.
    ASSERT_EQ(w->trend()->m_list.size(), 1u);
    const auto l = w->trend()->m_list.front();
    EXPECT_EQ(l->m_x, 100);
    EXPECT_EQ(l->m_picks, (std::vector<std::pair<double, double>>{{380, 95}}));
    EXPECT_TRUE(
        VelmoraFileSystem::instance().file_exists(merge->m_mergeFolder.child("MoveoutTrend")));
}

// A trend file is taken whole or not at all: a field that is not a number
// anywhere in it, or no location line, refuses it with one message naming
// it, and the merge's trend stays as it was, in memory and on disk, also
// through the next save of the trend.
TEST(MoveoutTrendWidget, TrendCsvImportRefusesFilesItCannotReadWhole)
{
    auto merge = squareMerge("TrendCsvRefusals");
    auto w = trendWindow(merge);
    locationWith(*w->trend(), 100, 200, {{300, 80}, {900, 300}});
    // Saved first, so there is a trend file on disk whose bytes can be compared after each refused
    // import.
    EXPECT_TRUE(merge->moveoutTrend_save());
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* file;  // null: no such file
        std::string text;
        std::string told;  // after the path
    };
    // Two kinds of refusal: a field that does not convert is told with its line number, and a file
    // that gives no location gets the general message. The late error follows two good lines,
    // which must leave no trace in the trend. 1e999 is a well-formed number but too large for a
    // double, so stod reports it as out of range.
    const Case cases[] = {
        {"shot table", "shots.csv", kShotCoordinatesCsv, " line 1: invalid stod argument"},
        {"bad time after good lines", "late.csv", "Location,500,600,2\n300,80\n400,x\n",
         " line 3: invalid stod argument"},
        {"position out of range", "range.csv", "Location,1e999,0,1\n300,80\n", " line 1: stod argument out of range"},
        {"pairs only", "pairs.csv", "300,80\n400,90\n", ""},
        {"empty file", "empty.csv", "", ""},
        {"missing file", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null file name stands for a file that was never written.
        const QString path = c.file ? writeFixture(dir.filePath(c.file), c.text) : dir.filePath("absent.csv");
        const auto before = storedBytes(merge->m_mergeFolder.text());
        ScriptedAskScope ask;
        ask.ask->answers = {{path}};
        testing::internal::CaptureStdout();
        w->cardovane_csv_import();
        // Writes the trend in memory to disk again, so a partly imported trend would show up as a
        // changed file below.
        EXPECT_TRUE(merge->moveoutTrend_save());
        testing::internal::GetCapturedStdout();
        const std::string told = c.told.empty() ? "No trend location was read from " + path.toStdString()
                                                : "Cannot read " + path.toStdString() + c.told;
        // Comparing the complete list also proves that there was one box and no second message.
        EXPECT_EQ(ask.ask->boxes(),
                  std::vector<std::string>{"Cannot import trend / " + told + ";\nthe trend is unchanged."});
        EXPECT_EQ(changedFiles(before, storedBytes(merge->m_mergeFolder.text())), std::vector<std::string>{});
        ASSERT_EQ(w->trend()->m_list.size(), 1u);
        EXPECT_EQ(w->trend()->m_list.front()->m_picks, (std::vector<std::pair<double, double>>{{300, 80}, {900, 300}}));
    }
}

TEST(MoveoutTrendWidget, KillPicksNeedsPairsThenLaunchesTheJob)
{
    auto merge = squareMerge("TrendKill");
    auto w = trendWindow(merge);
    ScriptedAskScope ask;
    LaunchRecorder recorder;
    // Locations without pairs are no trend to judge picks by.
    locationWith(*w->trend(), 100, 100, {});
    // One location exists, but it has no pairs, so the same message appears as for a trend without
    // locations.
    w->killPicks();
    EXPECT_EQ(ask.ask->of("message"), (std::vector<std::string>{"  / Must define at least one location"}));
    locationWith(*w->trend(), 500, 500, {{1000, 400}});
    ModalAnswers answers;
    // Answers for the next two dialogs in order: the first kill is cancelled, the second
    // confirmed.
    answers.cancel().ok();
    w->killPicks();
    w->killPicks();
    ASSERT_EQ(answers.m_seen.size(), 2u);
    EXPECT_EQ(answers.m_seen[0].title, "Kill bad picks");
    // Two dialogs were seen but only one launch is expected, so the cancelled kill must start
    // nothing.
    const std::vector<Launch> launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    DataStore& r = *launches[0].record;
    EXPECT_EQ(r.value_get("ClassName", ""), "TraceTableModification");
    EXPECT_EQ(r.value_get("Merge_Name", ""), "TrendKill");
    EXPECT_EQ(r.tree_get("PickKillUsingTrend")->value_get("MaxError", ""), "100.000000");
    EXPECT_TRUE(r.value_exists("Offset_Method"));
    EXPECT_TRUE(r.value_exists("Polygon_ShotMethod"));
    auto expected = std::make_shared<Buffer>(64);
    w->trend()->serialize(expected);
    const std::shared_ptr<Buffer> sent = r.buffer_get("Trend");
    // Compared with the write position and not with the buffer's own length, since a buffer can be
    // larger than what was written to it. The job must get just the written bytes.
    ASSERT_EQ(sent->length(), expected->position());
    // As hex text, so a mismatch can be read in the test log.
    EXPECT_EQ(bytesToHex(sent->data(), sent->length()), bytesToHex(expected->data(), expected->position()));
    EXPECT_EQ(ask.ask->of("message").back(), "  / Pick kill running in batch");
}

// What the trend windows store in the trend (a location's spacing, a
// pair's spacing) or start a pick kill with (the halo) is taken as typed:
// a number that does not read or lies outside its range is refused on its
// field, which keeps it, and the trend, its file and the jobs are left alone.
TEST(MoveoutTrendWidget, TypedNumbersTheTrendOrAKillTakeAreRefusedOnTheirField)
{
    auto merge = squareMerge("TrendRefusals");
    merge->dataStore()->value_set("Units", "Meters");
    auto trendW = trendWindow(merge);
    testing::internal::CaptureStdout();
    auto picksW = std::make_unique<MoveoutTrendWidget_Picks>(merge, nullptr);
    auto azimuthW = std::make_unique<MoveoutTrend_Azimuth_Widget>(merge);
    testing::internal::GetCapturedStdout();
    locationWith(*trendW->trend(), 250, 250, {{1000, 400}});
    // With gathers in place, the pair clicks further down reach the spacing field and are not left
    // without data to work on.
    trendW->m_reducedGather = std::make_shared<Gather>();
    picksW->m_reducedGather = std::make_shared<Gather>();
    const int32_t azimuthLocations = azimuthW->trend() ? azimuthW->trend()->location_count() : 0;
    // Serializes the trend in memory, so any change to a location, pair or stored spacing shows as
    // a difference.
    auto bytes = [&] {
        auto b = std::make_shared<Buffer>(64);
        trendW->trend()->serialize(b);
        return bytesToHex(b->data(), b->position());
    };
    const std::string before = bytes();
    ScriptedAskScope ask;
    // No answers are queued: no dialog is expected to open, and one that did would be listed in
    // m_seen.
    ModalAnswers answers;
    LaunchRecorder recorder;
    QSignalSpy modified(merge.get(), &Program_Merge::signal_trend_modified);
    // A generic lambda, because the two windows are different types that merely have the same
    // member names.
    auto pairClick = [](auto& window) {
        MouseClickUIH& click = *window.m_plotClick;
        click.WorldX = 2000;
        click.WorldY = 650;
        window.handleLeftClick(&click);
    };
    struct Case {
        QLineEdit* field;
        const char* label;
        const char* text;
        std::function<void()> act;
    };
    // Each row pairs a field with the action that uses it. The texts are no number, empty, too
    // small (50 and 0) or too large (1500 and 200000). The labels must match the window's texts
    // letter for letter, spelling included.
    const std::vector<Case> cases = {
        {trendW->m_leHalo, "Valid pick radius, millisec", "abc", [&] { trendW->killPicks(); }},
        {trendW->m_leHalo, "Valid pick radius, millisec", "1500", [&] { trendW->killPicks(); }},
        {trendW->m_leLocationSpacing, "Minimum location spacing on map (ft/m)", "50",
         [&] { trendW->handleMapLeftClick(3000, 3000); }},
        {trendW->m_lePickSpacing, "Minimum pick offset spacing (ft/m)", "abc",
         [&] { pairClick(*trendW); }},
        {picksW->m_leHalo, "Pick acceptance halo, milliseconds", "0", [&] { picksW->killPicks(); }},
        {picksW->m_leLocationSpacing, "Minimum location spacing on map (ft/m)", "200000",
         [&] { picksW->handleMapLeftClick(3000, 3000); }},
        {picksW->m_lePickSpacing, "Minimum pick offset spacing (ft/m)", "",
         [&] { pairClick(*picksW); }},
        {azimuthW->m_leLocationSpacing, "Minimum loction spacing on map(ft/m", "abc",
         [&] { azimuthW->handleMapLeftClick(3000, 3000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.text);
        // Put back after each row, so that a later action on the same window is not refused
        // because of an earlier field.
        const QString kept = c.field->text();
        c.field->setText(c.text);
        ask.ask->said.clear();
        testing::internal::CaptureStdout();
        // Return first (the halo is drawn with it), then the action.
        pressReturn(c.field);
        c.act();
        testing::internal::GetCapturedStdout();
        // One message for Return and the action together, so a bad number must not be reported
        // twice.
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, c.label);
        EXPECT_EQ(c.field->text(), c.text);
        c.field->setText(kept);
    }
    // Checked once after all rows: no dialog, no job, no change signal, and the same bytes as at
    // the start.
    EXPECT_TRUE(answers.m_seen.empty());
    EXPECT_TRUE(recorder.none());
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(azimuthW->trend() ? azimuthW->trend()->location_count() : 0, azimuthLocations);
}

TEST(MoveoutTrendWidget, InversionAndMapOfTheTrend)
{
    auto merge = squareMerge("TrendInversion");
    auto w = trendWindow(merge);
    auto location = locationWith(*w->trend(), 250, 250, {{500, 250}, {1000, 450}, {2000, 750}, {3000, 1050}});
    w->m_chkInversion->setChecked(true);
    w->m_leMaxDepth->setText("3000");
    w->m_leNodeSpacing->setText("40");
    testing::internal::CaptureStdout();
    w->compute_inversion();
    w->load_interp();
    testing::internal::GetCapturedStdout();
    // 3000 / 40 would be 75 nodes, but 80 are expected, and the depth follows the node count: 80 *
    // 40 = 3200, not the 3000 typed.
    EXPECT_EQ(location->m_nodeCount, 80);
    EXPECT_DOUBLE_EQ(location->m_maxDepth, 3200.0);
    // The input offset limit also ends at 3200, beyond the last pair at 3000.
    EXPECT_DOUBLE_EQ(location->m_maxInputOffset, 3200.0);
    EXPECT_FALSE(w->m_interpPlot->m_plot->m_image->m_baseList.empty());
    w->m_reducedGather = std::make_shared<Gather>();
    w->m_map->leftClick(250, 250);
    w->resize(1500, 900);
    w->show();
    // Lets the pending show and resize events run, so that the picture has the final layout.
    QApplication::processEvents();
    // The picture is saved only when the variable names a folder; it is no part of the checks.
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR"))
        w->grab().toImage().save(QString(dir) + "/moveout_trend_window.png");
}

TEST(MoveoutTrendWidget, LargeGathersAreDecimatedAndAnEmptyStreamChangesNothing)
{
    auto merge = squareMerge("TrendGathers");
    auto w = trendWindow(merge);
    struct Case {
        int traces;
        int shown;
    };
    // 2999 is the largest count here that is shown whole. Of 3000 traces every second one remains
    // and of 4500 every third, 1500 in both cases.
    for (const Case& c : {Case{2999, 2999}, Case{3000, 1500}, Case{4500, 1500}}) {
        auto g = std::make_shared<Gather>();
        const int32_t distance = g->headerIndexAdd("Trace", "Distance", 6);
        // The rms of 3 and 4 is the square root of 12.5, about 3.54, so normalising to 100 must
        // change the samples visibly.
        const std::vector<float> samples = {3.0f, 4.0f};
        for (int i = 0; i < c.traces; ++i) {
            auto t = g->newTrace();
            // Distances run downwards, from the trace count to 1, so the gather arrives in the
            // reverse of the sorted order.
            t->setHeader(distance, double(c.traces - i));
            t->setSamples(2, samples.data(), true);
        }
        w->m_inputGather = g;
        testing::internal::CaptureStdout();
        w->handle_input_gather();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(w->m_displayGather);
        EXPECT_EQ(w->m_displayGather->traceCount(), c.shown) << c.traces;
        // No "Trend" stream file: the processed gather is the display gather.
        EXPECT_EQ(w->m_processedGather->traceCount(), c.shown);
        // The input traces are normalised to an rms of 100; the display gather is not.
        const auto in = g->getTrace(0, false)->getSamples();
        EXPECT_NEAR(std::sqrt((in->m_data[0] * in->m_data[0] + in->m_data[1] * in->m_data[1]) / 2.0), 100.0, 1e-3);
        // Still 3 after the input was scaled, so the display gather must not share its samples
        // with the input traces.
        EXPECT_FLOAT_EQ(w->m_displayGather->getTrace(0, false)->getSamples()->m_data[0], 3.0f);
    }
    // Sorted by distance before decimating.
    const int32_t slot = w->m_displayGather->headerIndex("Trace", "Distance");
    // This is the 4500 case. Taking every third trace before sorting would keep the distances
    // 4500, 4497 down to 3, so a first distance of 1 shows that the sort came first.
    EXPECT_EQ(w->m_displayGather->getTrace(0, false)->getHeader(slot), 1.0);
}
