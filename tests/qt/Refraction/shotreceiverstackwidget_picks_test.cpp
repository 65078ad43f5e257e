/*
 * Drives the pick slots of the stack window in two ways. With a recording store, a slot runs once
 * and the log of store calls and messages is compared step by step, each entry carrying what the
 * window showed at that moment. With real stores, the result is read back by opening the folder a
 * second time, so that only what reached the disk counts. Dialogs are answered by a script
 * installed for the lifetime of an AskScope. Most tests capture stdout around the slot and end the
 * capture before they compare, since only one capture can run at a time.
 */
#include "qt/Refraction/shotreceiverstackwidget.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Stack/shotstationstackmanager.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "tests/qt/Refraction/shotreceiverstackwidget_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Steps = std::vector<std::string>;

// Messages go into the store's log, so that their place among the store
// calls shows.
struct LoggingAsk : ScriptedAsk {
    // Not owned, and null when an AskScope is used alone; messages then reach only the script.
    // RecordingWindow sets it to the store it keeps alive.
    RecordingStore* store = nullptr;
    void message(QWidget* p, const QString& title, const QString& text) override
    {
        // The script gets the message first, so its own lists stay complete. An untitled box is
        // then noted as "message /Pick computation finished".
        ScriptedAsk::message(p, title, text);
        if (store) store->note("message " + title.toStdString() + "/" + text.toStdString());
    }
    void critical(QWidget* p, const QString& title, const QString& text) override
    {
        ScriptedAsk::critical(p, title, text);
        if (store) store->note("critical " + title.toStdString() + "/" + text.toStdString());
    }
};

// The installed object is global to the program, so the destructor takes it out again and no later
// test meets this one's script.
struct AskScope {
    AskScope() : ask(std::make_shared<LoggingAsk>()) { AskUser::install(ask); }
    ~AskScope() { AskUser::install(nullptr); }
    std::shared_ptr<LoggingAsk> ask;
};

// A table of three rows with the geometry and the five pick columns.
std::shared_ptr<Table> stackTable(const char* name, int32_t firstId)
{
    auto t = geometryTable(name, 3, firstId, 3, [](int32_t r) { return 100.0 * r; }, [](int32_t) { return 0.0; });
    // The column names come from the window's own list, so the table has exactly the versions the
    // window looks for.
    for (const std::string& v : ShotReceiverStackWidget::stackPickVersions()) t->column_add(v, ColumnType::Double);
    return t;
}

// The window of a world with one real store, then switched to a recording
// store whose log notes the visibility of `version` and the map's colour
// column with every entry.
struct RecordingWindow {
    // The window needs a real store to open on; the recording one takes its place afterwards. The
    // probe captures this, so the object must stay where it was built and is not to be copied or
    // moved.
    explicit RecordingWindow(const std::string& merge) : world(merge, 6, 3)
    {
        world.store("A", 1);
        window = openWindow(world);
        store = std::make_shared<RecordingStore>();
        store->shots[1] = stackTable("Shot", 1);
        store->stations[1] = stackTable("Station", 1001);
        // Off during set-up, so that filling the combos leaves no entries.
        store->recording = false;
        window->m_stackStore = store;
        // The combos still list the columns of the real store; they are reloaded from the new
        // tables before "Easting" is chosen.
        window->reloadColumnCombos();
        window->m_comboColorScale->selectText("Easting");
        // Every version starts hidden, so V=1 in an entry means that the slot itself has switched
        // it on by then.
        window->m_pickDisplay->turnAllOff();
        ask.ask->store = store.get();
        store->probe = [this] {
            const auto& v = window->m_pickVersions;
            // An empty or unknown version gives i == v.size(), which reads as not visible instead
            // of indexing past the end. The check boxes stand in the same order as the versions.
            const size_t i = size_t(std::find(v.begin(), v.end(), version) - v.begin());
            const bool visible = i < v.size() && window->m_pickDisplay->m_visible[i]->isChecked();
            return std::string("V=") + (visible ? "1" : "0") + " C=" +
                   window->m_comboColorScale->currentText().toStdString();
        };
    }
    // Called last before a slot, so that the log holds nothing from the set-up. It can be called
    // again to start a fresh log on the same window.
    void record()
    {
        store->log.clear();
        store->recording = true;
    }

    // Members are destroyed from the last to the first: the script goes before the store its raw
    // pointer refers to, and the window before the world it was opened on.
    StackWorld world;
    std::unique_ptr<ShotReceiverStackWidget> window;
    std::shared_ptr<RecordingStore> store;
    AskScope ask;
    std::string version;
};

}  // namespace

// Each picker takes its fields as typed (the ends of their ranges included),
// dispatches by grouping method with the event flag, and closes in its own
// order; the cursor comes back.
TEST(ShotReceiverStackWidgetPicks, PickersDispatchAndCloseInTheirOrder)
{
    using W = ShotReceiverStackWidget;
    // One row per run. The method is the index in the grouping combo: 0 by column, 1 by count, 2
    // along a guide line. A null fill leaves the fields at their starting texts.
    struct Case {
        const char* name;
        int method;
        std::function<void(W&)> fill;
        void (W::*slot)();
        std::string version;
        Steps expected;
    };
    // The expected lists fix the order as well as the calls. The threshold picker saves its column
    // while still hidden, tells the user, and leaves the map coloured by Easting. The nearest-time
    // and onset pickers show their version before saving and have switched the colour column by
    // the time of the message. The onset field is in percent and the store gets a fraction: 1
    // becomes 0.01. Cross-correlation has no separate column save among its steps.
    const std::vector<Case> cases = {
        {"threshold by column, trough, the unused count unread",
         0,
         [](W& w) {
             // Trough reaches the store as flag 1, PlusToMinus in the next case as 0. The
             // unreadable count does no harm here, because grouping by column does not use it.
             w.m_leThreshold->setText("0.5");
             w.m_comboThresholdEvent->selectText("Trough");
             w.m_leGroupCount->setText("abc");
         },
         &W::computeThresholdPicks,
         "Pick_Threshhold",
         {"threshold column 1 0.5 1 LineNumber PointNumber | V=0 C=Easting",
          "columnSave 1 Pick_Threshhold | V=0 C=Easting", "message /Pick computation finished | V=1 C=Easting",
          "table | V=1 C=Easting"}},
        {"threshold by count, highest, PlusToMinus",
         1,
         [](W& w) {
             // Both numbers are at the top of their ranges, and the count has to arrive with all
             // its digits.
             w.m_leThreshold->setText("0.999");
             w.m_comboThresholdEvent->selectText("PlusToMinus");
             w.m_leGroupCount->setText("20000000");
         },
         &W::computeThresholdPicks,
         "Pick_Threshhold",
         {"threshold count 1 0.999 0 Easting Northing 20000000 | V=0 C=Easting",
          "columnSave 1 Pick_Threshhold | V=0 C=Easting", "message /Pick computation finished | V=1 C=Easting",
          "table | V=1 C=Easting"}},
        {"nearest by count, latest time",
         1,
         [](W& w) {
             // 500 is still accepted, while the refusal test below shows 600 turned down. The
             // count of 100 in the expected call is the field's starting text.
             w.m_leNearestTime->setText("500");
             w.m_comboNearestEvent->selectText("Trough");
         },
         &W::computeNearestTimePicks,
         "Pick_NearestTime",
         {"nearest count 1 500 1 Easting Northing 100 | V=0 C=Easting",
          "columnSave 1 Pick_NearestTime | V=1 C=Easting", "table | V=1 C=Easting",
          "message /Pick computation finished | V=1 C=Pick_NearestTime"}},
        {"onset by column",
         0,
         [](W& w) { w.m_leOnsetPercent->setText("1"); },
         &W::computeOnsetPicks,
         "Pick_AmplitudeOnset",
         {"onset column 1 0.01 LineNumber PointNumber | V=0 C=Easting",
          "columnSave 1 Pick_AmplitudeOnset | V=1 C=Easting", "table | V=1 C=Easting",
          "message /Pick computation finished | V=1 C=Pick_AmplitudeOnset"}},
        {"onset along a guide line",
         2,
         nullptr,
         &W::computeOnsetPicks,
         "Pick_AmplitudeOnset",
         {"critical Cannot auto pick/Auto picking not enabled for this sort method | V=0 C=Easting",
          "columnSave 1 Pick_AmplitudeOnset | V=1 C=Easting", "table | V=1 C=Easting",
          "message /Pick computation finished | V=1 C=Pick_AmplitudeOnset"}},
        {"cross-correlation ignores the guide line",
         2,
         [](W& w) { w.m_leCorner->setText("1"); },
         &W::computeCrossCorrelationPicks,
         "Pick_CrossCorr",
         {"cross 1 1 | V=0 C=Easting", "table | V=1 C=Easting",
          "message /Pick computation finished | V=1 C=Pick_CrossCorr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset of the case in the list makes the merge name unique, from StackPickers0 on,
        // so no case finds the stores of another.
        RecordingWindow r(std::string("StackPickers") + std::to_string(&c - cases.data()));
        W& w = *r.window;
        // The probe reads this at each entry, so it has to be set before recording starts.
        r.version = c.version;
        w.m_comboGroupMethod->setCurrentIndex(c.method);
        w.m_comboCountSort1->selectText("Easting");
        w.m_comboCountSort2->selectText("Northing");
        // Chosen after the other combos, so that each case starts from the same colour column and
        // a change in the log is the slot's doing.
        w.m_comboColorScale->selectText("Easting");
        if (c.fill) c.fill(w);
        r.record();
        testing::internal::CaptureStdout();
        (w.*c.slot)();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.store->steps(), c.expected);
        // Qt returns null only when its stack of override cursors is empty, so every busy cursor
        // that was set has been taken back.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// A number that does not read, or lies outside its range, is refused on its
// field before anything is picked, edited or saved: the box is the only
// step, the text stays as typed and the cursor is back.
TEST(ShotReceiverStackWidgetPicks, TypedNumbersAreRefusedOnTheirFieldBeforeAnyWork)
{
    using W = ShotReceiverStackWidget;
    // Field and slot are pointers to members, so one loop can type into any field and start any
    // slot. The label is the title expected on the box.
    struct Case {
        QLineEdit* W::*field;
        const char* label;
        const char* text;
        int method;
        void (W::*slot)();
    };
    // Several rows lie just beyond a value that other tests accept: 0 for the corner against 1,
    // -150000 and 30000 for the clip limits against -100000 and 20000, 10 for the grid against 50.
    // An empty text is refused like an unreadable one, and the pick count takes no fraction.
    const std::vector<Case> cases = {
        {&W::m_leThreshold, "Threshold", "abc", 0, &W::computeThresholdPicks},
        {&W::m_leThreshold, "Threshold", "1.5", 0, &W::computeThresholdPicks},
        {&W::m_leGroupCount, "Group by count: group count", "abc", 1, &W::computeThresholdPicks},
        {&W::m_leGroupCount, "Group by count: group count", "5", 1, &W::computeOnsetPicks},
        {&W::m_leNearestTime, "Time (ms)", "600", 0, &W::computeNearestTimePicks},
        {&W::m_leOnsetPercent, "Amplitude onset percent", "0.5", 0, &W::computeOnsetPicks},
        {&W::m_leCorner, "Corner (ms)", "0", 2, &W::computeCrossCorrelationPicks},
        {&W::m_leStackFoldCutoff, "StackFold cutoff", "", 0, &W::interpolate_picks},
        {&W::m_leInterpolationGrid, "Interpolation grid (ft/m)", "10", 0, &W::interpolate_picks},
        {&W::m_leOutlierTime, "Outlier time (ms)", "abc", 0, &W::outlierSmooth},
        {&W::m_leMinPickCount, "Minimum pick count", "1.5", 0, &W::outlierSmooth},
        {&W::m_leMinPick, "Minimum allowed pick", "-150000", 0, &W::pickClips},
        {&W::m_leMaxPick, "Maximum allowed pick", "30000", 0, &W::pickClips},
    };
    // One window serves all rows, so each row puts its field back at the end. A leftover bad
    // minimum, for instance, would be refused first and hide the row that tests the maximum.
    RecordingWindow r("StackPickerRefusals");
    W& w = *r.window;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.text);
        w.m_comboGroupMethod->setCurrentIndex(c.method);
        const QString kept = (w.*c.field)->text();
        (w.*c.field)->setText(c.text);
        r.record();
        testing::internal::CaptureStdout();
        (w.*c.slot)();
        testing::internal::GetCapturedStdout();
        const Steps steps = r.store->steps();
        // Asserted, not just expected, because the next line reads the first step.
        ASSERT_EQ(steps.size(), 1u) << (steps.empty() ? "" : steps.back());
        // rfind from position 0 tests for a prefix: the title must match in full, while the
        // wording of the reason is left open.
        EXPECT_EQ(steps[0].rfind(std::string("message ") + c.label + "/", 0), 0u) << steps[0];
        EXPECT_EQ((w.*c.field)->text(), c.text);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        (w.*c.field)->setText(kept);
    }

    // Without a store the pickers print why and do nothing else.
    w.m_stackStore.reset();
    // Only the window has lost the store; the fixture still holds it, so the script's pointer
    // stays good. Clearing the earlier refusals lets the last check prove that no box was shown.
    r.ask.ask->said.clear();
    testing::internal::CaptureStdout();
    w.computeThresholdPicks();
    w.computeCrossCorrelationPicks();
    w.pickClips();
    // The text is matched literally, member name included, so rewording the printed line means
    // changing it here too.
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "ShotReceiverStackWidget::computeThresholdPicks() (m_stackManagerV2.get() == nullptr)"),
              std::string::npos);
    EXPECT_TRUE(r.ask.ask->said.empty());
}

// The bulk edits pass their fields as typed and end with the same message.
TEST(ShotReceiverStackWidgetPicks, PickEditsPassTheirOptions)
{
    using W = ShotReceiverStackWidget;
    // Only the store call differs between the edits; the two steps after it are added in the
    // comparison.
    struct Case {
        const char* name;
        std::function<void(W&)> fill;
        void (W::*slot)();
        std::string call;
    };
    // The first two rows run on the starting texts and so pin the defaults, such as clip limits of
    // -50 and 50.
    const std::vector<Case> cases = {
        {"outlier editor defaults", nullptr, &W::outlierSmooth, "outlier 1 1000 300 30 Pick_CrossCorr 10"},
        {"clip defaults", nullptr, &W::pickClips, "clip 1 100 1 1 Pick_Stack -50 50"},
        {"clip limits",
         [](W& w) {
             // The widest limits that are accepted, both ends included.
             w.m_leMinPick->setText("-100000");
             w.m_leMaxPick->setText("20000");
             w.m_comboPickVersionClip->selectText("Pick_NearestTime");
         },
         &W::pickClips,
         "clip 1 100 1 1 Pick_NearestTime -100000 20000"},
        {"fold cutoff truncated",
         [](W& w) {
             // The cutoff reaches the store as a whole number, cut and not rounded: 20.7 gives 20,
             // not 21.
             w.m_leStackFoldCutoff->setText("20.7");
             w.m_leInterpolationGrid->setText("50");
             w.m_chkInterpolateShots->setChecked(true);
         },
         &W::interpolate_picks,
         "interpolate 1 50 1 0 Pick_Stack 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow r(std::string("StackEdits") + std::to_string(&c - cases.data()));
        W& w = *r.window;
        // The version watched stays hidden throughout: V=0 in all three steps shows that an edit
        // does not switch Pick_Stack on.
        r.version = "Pick_Stack";
        if (c.fill) c.fill(w);
        r.record();
        testing::internal::CaptureStdout();
        (w.*c.slot)();
        testing::internal::GetCapturedStdout();
        // After the edit comes the table step, then the message, so the user is told last.
        EXPECT_EQ(r.store->steps(),
                  (Steps{c.call + " | V=0 C=Easting", "table | V=0 C=Easting", "message /Operation finished | V=0 C=Easting"}));
    }
}

// The range reset happens on every save; the tables are written only with
// the picks-modified flag, which the save clears.
TEST(ShotReceiverStackWidgetPicks, SavePicksResetsAndWritesOnlyWhenModified)
{
    RecordingWindow r("StackSavePicks");
    ShotReceiverStackWidget& w = *r.window;
    const std::shared_ptr<Table> shots = r.store->shots[1];
    const int32_t column = shots->column_index("Pick_Stack", -1);
    // One value outside the range and one on each of its ends: -850 is reset to 0, while 800 and
    // -800 stay.
    const std::vector<double> before = {-850.0, 800.0, -800.0};
    for (size_t i = 0; i < before.size(); ++i) shots->putDouble(i, column, before[i]);
    // With the flag down the save still resets the live table, but must not write it.
    w.m_picksModified = false;
    r.record();
    w.savePicks();
    EXPECT_EQ(shots->getDouble(0, column), 0.0);
    EXPECT_EQ(shots->getDouble(1, column), 800.0);
    EXPECT_EQ(shots->getDouble(2, column), -800.0);
    // npos here means that the step does not begin with "tablesSave".
    for (const std::string& step : r.store->log) EXPECT_EQ(step.rfind("tablesSave", 0), std::string::npos);

    w.m_picksModified = true;
    // Cleared directly, as recording is still on from the first half.
    r.store->log.clear();
    w.savePicks();
    EXPECT_FALSE(w.m_picksModified);
    ASSERT_FALSE(r.store->log.empty());
    // Being the last entry, the write comes after everything else the save does with the store, so
    // the file gets the values already reset.
    EXPECT_EQ(r.store->log.back().rfind("tablesSave", 0), 0u) << r.store->log.back();
}

namespace {

// Opens the store afresh from its folder, so the value comes from disk and not from the tables the
// window holds. It captures stdout itself, so the caller must have ended its own capture.
double storedCell(const std::string& folder, const std::shared_ptr<Program_Merge>& merge, bool station, int64_t row,
                  const std::string& column)
{
    testing::internal::CaptureStdout();
    ShotStationStackManagerV2 reopened(VelmoraAppData::root_path_of(folder), merge);
    testing::internal::GetCapturedStdout();
    return cell(station ? reopened.station_table(1) : reopened.shot_table(1), row, column);
}

}  // namespace

// The shot hand picks are all replaced from the live station picks and
// reach the disk at once, so that a reopen of the store keeps them.
TEST(ShotReceiverStackWidgetPicks, InterpolatedHandPicksAreSavedAtOnce)
{
    StackWorld world("StackInterpolate", 6, 3);
    world.store("A", 1);
    auto w = openWindow(world);
    ASSERT_NE(w->m_stackStore, nullptr);
    testing::internal::CaptureStdout();
    // Station 1006 is row 5, the one given 500 below. The live stations all hold 7, so any mean of
    // them is 7, and a shot pick that differs would show that the killed station was counted.
    EXPECT_TRUE(world.merge->geometry_kill_stations({1006}, true));
    testing::internal::GetCapturedStdout();
    const std::shared_ptr<Table> stations = w->m_stackStore->storedTable(true, 1);
    const std::shared_ptr<Table> shots = w->m_stackStore->storedTable(false, 1);
    for (int64_t r = 0; r < stations->row_count(); ++r)
        stations->putDouble(uint64_t(r), stations->column_index("Pick_Stack", -1), r == 5 ? 500.0 : 7.0);
    // An old hand pick that has to be overwritten, not kept.
    shots->putDouble(2, shots->column_index("Pick_Stack", -1), 99.0);
    // Lowered first, because the table was changed directly. If the flag is still down afterwards,
    // the slot has left nothing for a later save.
    w->m_picksModified = false;

    testing::internal::CaptureStdout();
    w->interpolatePicks_ShotUsingStation();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(w->m_picksModified);
    for (int64_t r = 0; r < shots->row_count(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_DOUBLE_EQ(cell(shots, r, "Pick_Stack"), 7.0);
        EXPECT_DOUBLE_EQ(storedCell(world.folder("A"), world.merge, false, r, "Pick_Stack"), 7.0);
    }
}

// Known answer: every shot and station stack peaks at its own time; the
// threshold picker puts each pick within one sample of it, on disk.
TEST(ShotReceiverStackWidgetPicks, ThresholdPicksFindKnownPeaksOnDisk)
{
    StackWorld world("StackKnownPeaks", 12, 4);
    // Peak sample of row r: 4 + r % 12 of 21 (times -40 .. 40 ms, 4 ms).
    auto peak = [](int64_t r) { return int32_t(4 + r % 12); };
    testing::internal::CaptureStdout();
    {
        // Lives only in this block: the stacks are saved and the manager is gone before the window
        // opens the store.
        ShotStationStackManagerV2 s(1, world.merge->shot_table(), world.merge->station_table(),
                                    world.dt->path_ShotStationStacks(), "K", -40.0f, 40.0f, 4.0f);
        for (bool station : {false, true}) {
            const std::shared_ptr<Table> t = station ? s.station_table(1) : s.shot_table(1);
            const std::shared_ptr<Array_Float_2D> a = station ? s.station_stacks(1) : s.shot_stacks(1);
            t->column_set_float("StackFold", 30.0f);
            for (int64_t r = 0; r < t->row_count(); ++r) {
                // Stations are shifted by three rows, so that a mix-up of the two tables shows:
                // shot row 0 peaks at sample 4 (-24 ms), station row 0 at sample 7 (-12 ms). The
                // peak lies between samples 4 and 15 of 0 to 20, so both neighbours exist.
                const int32_t k = peak(r + (station ? 3 : 0));
                a->m_data[r][k - 1] = 0.4f;
                // A single highest sample with lower shoulders, so there is just one right answer
                // for each row.
                a->m_data[r][k] = 1.0f;
                a->m_data[r][k + 1] = 0.4f;
            }
        }
        VELMORA_SETUP(s.save());
    }
    testing::internal::GetCapturedStdout();
    auto w = openWindow(world);
    ASSERT_NE(w->m_stackStore, nullptr);
    AskScope ask;
    w->m_comboGroupMethod->setCurrentIndex(0);
    testing::internal::CaptureStdout();
    w->computeThresholdPicks();
    testing::internal::GetCapturedStdout();
    // No title, so the entry begins with the separator; the picker shows this one box for shots
    // and stations together.
    EXPECT_EQ(ask.ask->boxes(), (std::vector<std::string>{" / Pick computation finished"}));

    for (bool station : {false, true}) {
        const int64_t rows = station ? 6 : 12;
        for (int64_t r = 0; r < rows; ++r) {
            SCOPED_TRACE(std::string(station ? "station " : "shot ") + std::to_string(r));
            // Shot row 5 peaks at sample 9, which is -40 + 4 * 9 = -4 ms. The tolerance of 4 is
            // one sample.
            const double expected = -40.0 + 4.0 * peak(r + (station ? 3 : 0));
            EXPECT_NEAR(storedCell(world.folder("K"), world.merge, station, r, Hdr::Pick_Threshhold), expected, 4.0);
        }
    }
}

// The killed shots of the gather on display are unkilled; with none killed
// the merge gets an empty list and says nothing.
TEST(ShotReceiverStackWidgetPicks, UnkillCurrentGather)
{
    StackWorld world("StackUnkill", 6, 6);
    world.store("A", 1);
    auto w = openWindow(world);
    ASSERT_NE(w->m_processedGather, nullptr);
    int signals = 0;
    // Counts the merge's announcements, whether for killing or unkilling.
    QObject::connect(world.merge.get(), &Program_Merge::signal_shots_killed,
                     [&](std::vector<int64_t>, bool) { ++signals; });
    testing::internal::CaptureStdout();
    w->unkill_current_gather();
    EXPECT_EQ(signals, 0);
    EXPECT_TRUE(world.merge->geometry_kill_shots({2, 4}, true));
    // Killing has signalled too, so the count is taken again here; the unkill must add exactly one
    // signal for both shots.
    const int afterKill = signals;
    w->unkill_current_gather();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(signals, afterKill + 1);
    const std::shared_ptr<const Table> shots = world.merge->shot_table();
    // Read from the merge's own table, over every shot and not just the two that were killed.
    for (int64_t r = 0; r < shots->row_count(); ++r)
        EXPECT_EQ(shots->getInt32(uint64_t(r), shots->column_index("Killed", -1)), 0) << r;
}

// A pick save that fails keeps the picks modified: the timer tries again
// (quietly, told once, past the error reporter's limit) and the first try
// that can write lands them on disk. Meanwhile closing asks, and choosing
// another stack asks before the picks are dropped with their stack.
TEST(ShotReceiverStackWidgetPicks, AFailedPickSaveIsToldOnceAndRetriedByTheTimer)
{
    // Two ways for the same save to fail; the window has to behave alike in both.
    struct Case {
        const char* name;
        bool fullDisk;  // else a plain file stands where the store's branch folder was
    };
    const Case cases[] = {{"a plain file where the branch folder was", false}, {"a full disk", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string merge = std::string("StackSaveFails") + (c.fullDisk ? "Full" : "Blocked");
        StackWorld world(merge, 6, 3);
        world.store("A", 1);
        // A second store gives the combo another entry to switch to.
        world.store("B", 1);
        auto w = openWindow(world);
        ASSERT_NE(w->m_stackStore, nullptr);
        // Taken from the combo, so the test does not depend on which of the two stores the window
        // opened first.
        const std::string folder = world.folder(w->m_comboStack->currentText().toStdString());
        const QStringList branches = QDir(QString::fromStdString(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_FALSE(branches.isEmpty());
        const std::shared_ptr<Table> shots = w->m_stackStore->storedTable(false, 1);
        // Written straight into the live table, past the window's own editing, so the flag has to
        // be raised by hand.
        shots->putDouble(2, shots->column_index("Pick_Stack", -1), 42.0);
        w->m_picksModified = true;

        AskScope ask;
        Reports reports;
        {
            // The obstacle lasts as long as these pointers. The end of the block removes it, and
            // the next timer call can write again.
            std::unique_ptr<FileInTheWay> way;
            std::unique_ptr<FullDisk> full;
            if (c.fullDisk) full = std::make_unique<FullDisk>();
            else way = std::make_unique<FileInTheWay>(folder + "/" + branches.front().toStdString());
            w->handleTimer();
            const size_t firstReports = reports.messages().size();
            EXPECT_GE(firstReports, 1u);
            // With the first call this makes 151 failed tries. The number of reports must stay
            // where the first try left it, and the picks must stay marked for saving.
            for (int i = 0; i < 150; ++i) w->handleTimer();
            EXPECT_EQ(reports.messages().size(), firstReports);
            EXPECT_TRUE(w->m_picksModified);
            // Closing: "No" keeps the window; choosing the other stack: "No"
            // keeps this one open with its picks.
            EXPECT_FALSE(closeWithUnsavedEdits(w.get()));
            const QString current = w->m_comboStack->currentText();
            // With two entries, 1 minus the index is the other one: 0 becomes 1 and 1 becomes 0.
            w->m_comboStack->setCurrentIndex(1 - w->m_comboStack->currentIndex());
            EXPECT_EQ(w->m_comboStack->currentText(), current);
            EXPECT_TRUE(w->m_picksModified);
            // The same table object and not an equal copy: the store was neither closed nor read
            // again, so the unsaved 42 is still in it.
            EXPECT_EQ(w->m_stackStore->storedTable(false, 1), shots);
        }
        const std::string told = "Cannot save / The stack picks could not be saved to " + folder +
                                 ".\nThe window keeps what it could not save and tries again.";
        // One box for all the failed tries; the questions are listed apart from it.
        EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{told});
        const std::string lost = "The stack picks could not be saved to " + folder + ".";
        // In the order asked, closing first. Both name the folder, and each says what would be
        // lost by going on.
        EXPECT_EQ(ask.ask->of("question"),
                  (std::vector<std::string>{"Unsaved edits / " + lost + "\nClose and lose them?",
                                            "Unsaved picks / " + lost + "\nOpen the other stack and lose them?"}));
        // Read after the obstacle is gone and before the next try: the failed saves have left the
        // old value readable on disk.
        EXPECT_DOUBLE_EQ(storedCell(folder, world.merge, false, 2, "Pick_Stack"), 0.0);

        // A single tick is enough: it writes the pick and lowers the flag.
        w->handleTimer();
        EXPECT_FALSE(w->m_picksModified);
        EXPECT_DOUBLE_EQ(storedCell(folder, world.merge, false, 2, "Pick_Stack"), 42.0);
        EXPECT_TRUE(closeWithUnsavedEdits(w.get()));
        // Still only the first failure's box, so neither the late success nor the closing brought
        // up another message.
        EXPECT_EQ(ask.ask->boxes().size(), 1u);
    }
}
