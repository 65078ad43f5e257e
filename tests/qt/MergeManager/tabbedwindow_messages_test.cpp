/*
 * Passes finished-job records straight to ipc_jobfinished and checks the boxes, table and lookup
 * reloads, trace-table marks, tabs and menus that follow. A record is made in two steps: `forged`
 * fills in the fields of a message, and `finished` adds the run summary on disk without which the
 * window ignores it. One summary confirms one message, so a second delivery needs a new one. Job
 * results are written to disk only after the window has opened, so a value that turns up in its
 * shared tables must come from a reload. The merge names keep the tests apart in the common data
 * root.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/Job/job_base.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/tools_qt.h"

#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/tools/finishedrun_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QHostInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::string host() { return QHostInfo::localHostName().toStdString(); }

// What a job of `merge` wrote into one of its table folders: the column
// `name` holding `value` in every row.
void storeColumn(const std::string& merge, bool shots, const std::string& name, double value)
{
    const std::string folder = dataRoot() + "/Merges/" + merge + (shots ? "/ShotTable" : "/StationTable");
    // The table is loaded from the folder into an object of its own, so the window's shared table
    // does not change until the window reloads.
    TableFileManager files(VelmoraAppData::root_path_of(folder), shots ? Hdr::Shot : Hdr::Station);
    const std::shared_ptr<Table> table = files.table_load();
    const int32_t c = table->column_add(name, ColumnType::Double);
    // Every row gets the same value, which lets `shared` look at row 0 alone.
    for (int64_t r = 0; r < table->row_count(); ++r) table->putDouble(static_cast<uint64_t>(r), c, value);
    // A failed ASSERT leaves only this helper; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(files.column_save(table, name, true));
}
void storeBoth(const std::string& merge, const std::string& name, double value)
{
    storeColumn(merge, true, name, value);
    storeColumn(merge, false, name, value);
}

// The value of row 0 of the column in the window's shared table; NaN when
// the table lacks the column.
double shared(TabbedWindow& window, bool shots, const std::string& name)
{
    // The table is fetched from the merge at each call, so a reload that replaces the table object
    // is seen too.
    const std::shared_ptr<const Table> table = shots ? window.merge()->shot_table() : window.merge()->station_table();
    const int32_t c = table->column_index(name, -1);
    // NaN equals nothing, not even itself. A missing column therefore fails any EXPECT_EQ, and its
    // absence has to be tested with isnan.
    return c < 0 ? std::nan("") : table->getDouble(0, c);
}

// A finished-job record as a message carries it, and no more: no run left
// its summary. The job is one this process (the window) started, unless
// `fill` says otherwise.
std::shared_ptr<DataStore> forged(const std::string& merge, const std::string& className,
                                  const std::function<void(DataStore&)>& fill = nullptr)
{
    auto record = std::make_shared<DataStore>();
    // Puts in this process's mark as the starter, which decides whether the window tells the job's
    // outcome.
    Tools_Qt::startedHere_mark(*record);
    record->value_set(Hdr::Merge_Name, merge);
    record->value_set(Hdr::HostName, host());
    record->value_set(Hdr::VelmoraPath, dataRoot());
    record->value_set(Hdr::ClassName, className);
    // Runs last, so that a case can replace any field set above, such as the host name or the
    // starter.
    if (fill) fill(*record);
    return record;
}

// The finished-job record of a run that has ended: its summary is in the
// data root.
std::shared_ptr<DataStore> finished(const std::string& merge, const std::string& className,
                                    const std::function<void(DataStore&)>& fill = nullptr)
{
    // The summary is written from the filled record, so it agrees with the message in whatever
    // `fill` changed. Some tests call this only to leave the summary and throw the record away.
    return withRunSummary(forged(merge, className, fill));
}

// Delivers the record; the boxes shown and what was printed.
struct Delivery {
    std::vector<BoxCatcher::Box> boxes;
    std::string out;
};
Delivery deliver(TabbedWindow& window, const std::shared_ptr<DataStore>& record)
{
    Delivery d;
    // Must exist before the call: ipc_jobfinished opens its box modally and returns only once that
    // box is closed.
    BoxCatcher boxes;
    // GoogleTest allows one stdout capture at a time, so `deliver` cannot be used while another
    // capture is running.
    testing::internal::CaptureStdout();
    window.ipc_jobfinished(record);
    d.out = testing::internal::GetCapturedStdout();
    d.boxes = boxes.boxes();
    return d;
}

// The one box a delivery showed; none when `text` is empty.
void expectBox(const Delivery& d, const std::string& title, const std::string& text)
{
    // The text alone decides: when it is empty the title is ignored and no box may have been
    // shown.
    if (text.empty()) {
        EXPECT_TRUE(d.boxes.empty());
        return;
    }
    // Exactly one box is required before boxes[0] is read. On failure only this helper returns.
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].title, title);
    EXPECT_EQ(d.boxes[0].text, text);
}

// A connection that counts the requests to read its trace table again.
struct CountingDataset : EmptyDataset {
    CountingDataset() : EmptyDataset(std::make_shared<DataStore>()) {}
    // Counts the request and does nothing else, so one message that marks the connection once
    // gives flags == 1.
    void trace_table_set_flag() override { ++flags; }
    int flags = 0;
};

// The window on the geometry merge `name`, whose one connection counts the
// trace-table marks (`dataset->flags`); the connection goes with it.
struct MarkedWindow {
    explicit MarkedWindow(const std::string& name)
        : merge(geometryMerge(name)), dataset(std::make_shared<CountingDataset>())
    {
        // The connection is added before the window opens. Its marks can be counted only because
        // the window works on this same Program_Merge.
        merge->m_connections.push_back(dataset);
        window = windowOn(name);
    }
    // Runs before any member is destroyed, so the merge lets go of the counting connection even if
    // something else keeps the merge alive.
    ~MarkedWindow() { merge->m_connections.clear(); }

    // Members are destroyed from the bottom up: the window goes first, while the connection and
    // the merge still exist.
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<CountingDataset> dataset;
    std::unique_ptr<TabbedWindow> window;
};

}  // namespace

TEST(TabbedWindowJobs, QcReloadReachesTheSharedTablesOfThisMergeAndHostOnly)
{
    auto window = windowOn("Jobs_QC");
    QSignalSpy modified(window->merge().get(), SIGNAL(signal_database_modified()));
    const std::vector<std::string> columns = {"NoiseAvg", "NoiseMax", "AmpAvg", "AmpMax"};
    // The columns get 10, 11, 12 and 13 in this order, so a reload that mixed up two of them would
    // show.
    for (size_t i = 0; i < columns.size(); ++i) storeBoth("Jobs_QC", columns[i], 10.0 + static_cast<double>(i));

    // Another merge, another host, the same merge name in another data root
    // or in none: nothing changes, nothing is shown.
    QTemporaryDir otherRoot;
    // The other data root gets a merge folder of the same name, which leaves the root as the only
    // difference from the window's merge.
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(
        VelmoraAppData::root_path_of(otherRoot.path().toStdString() + "/Merges/Jobs_QC")));
    // A braced list is built whole before the first round, so the summaries of the first four
    // records are all on disk when the first one is delivered.
    for (const auto& record :
         {finished("Jobs_Other", "Flow_QC"),
          finished("Jobs_QC", "Flow_QC", [](DataStore& r) { r.value_set(Hdr::HostName, "elsewhere"); }),
          finished("Jobs_QC", "Flow_QC",
                   [&](DataStore& r) { r.value_set(Hdr::VelmoraPath, otherRoot.path().toStdString()); }),
          finished("Jobs_QC", "Flow_QC", [](DataStore& r) { r.value_set(Hdr::VelmoraPath, "/no/such/VelmoraData"); }),
          [] {
              // Carries the right merge, host and class, but no data root and no starter.
              auto r = std::make_shared<DataStore>();
              r->value_set(Hdr::Merge_Name, "Jobs_QC");
              r->value_set(Hdr::HostName, host());
              r->value_set(Hdr::ClassName, "Flow_QC");
              return r;
          }(),
          std::make_shared<DataStore>(), std::shared_ptr<DataStore>()}) {
        // The last two records are an empty store and a null pointer; the window must take both
        // without a box or a crash.
        const Delivery d = deliver(*window, record);
        EXPECT_TRUE(d.boxes.empty());
    }
    // Checked once after all seven records, since a reload by any of them would have brought the
    // column in.
    EXPECT_TRUE(std::isnan(shared(*window, true, "NoiseAvg")));
    EXPECT_EQ(modified.count(), 0);

    // The window's own data root, written with a trailing slash.
    const Delivery d =
        deliver(*window, finished("Jobs_QC", "Flow_QC", [](DataStore& r) { r.value_set(Hdr::VelmoraPath, dataRoot() + "/"); }));
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].title, " ");
    EXPECT_EQ(d.boxes[0].text, "QC/Amplitude computation finished");
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(shared(*window, true, columns[i]), 10.0 + static_cast<double>(i)) << columns[i];
        EXPECT_EQ(shared(*window, false, columns[i]), 10.0 + static_cast<double>(i)) << columns[i];
    }
    // Four columns in two tables, yet a single signal for the whole message.
    EXPECT_EQ(modified.count(), 1);
}

TEST(TabbedWindowJobs, ListedColumnsWinOverTheWholeTableAndFoldStopsTheRest)
{
    // Columns in `loaded` must reach both tables, those in `notLoaded` must stay out of the shot
    // table, and `signals` counts the database signals of the one delivery.
    struct Case {
        const char* name;
        std::function<void(DataStore&)> fill;
        const char* className;
        std::vector<std::string> loaded;
        std::vector<std::string> notLoaded;
        int signals;
    };
    // The order of precedence is fold, then the list, then the geometry flag. No record names
    // "Whole", so that column appears only when the whole tables are read. The flag counts only
    // when spelled "True": with "true" nothing is loaded and no signal is sent.
    const std::vector<Case> cases = {
        {"geometry flag of another spelling", [](DataStore& r) { r.value_set("MergeGeometryModified", "true"); },
         "AnyJob", {}, {"A", "Whole"}, 0},
        {"fold ignores the list",
         [](DataStore& r) {
             // The name of the fold column sits in a nested store. With it present, column A from
             // the list is left alone although it is on disk.
             r.tree_get("PickFold")->value_set("Name", "Fold");
             r.stringList_set("Modified", {"A"});
         },
         "TraceTableModification", {"Fold"}, {"A", "B", "Whole"}, 1},
        {"the list wins over the geometry flag",
         [](DataStore& r) {
             // Both are set here, and only A and B may arrive; "Whole" would show that the flag
             // had been followed as well.
             r.stringList_set("Modified", {"A", "B"});
             r.value_set("MergeGeometryModified", "True");
         },
         "AnyJob", {"A", "B"}, {"Whole"}, 1},
        {"the whole tables", [](DataStore& r) { r.value_set("MergeGeometryModified", "True"); }, "AnyJob",
         {"Whole"}, {}, 1},
    };
    // Numbers the merges Jobs_Lists1 to Jobs_Lists4. A column once loaded stays in the shared
    // tables, so a merge used twice would hide what the next case loads.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The columns are on disk only, as a job leaves them.
        const std::string merge = "Jobs_Lists" + std::to_string(++n);
        auto window = windowOn(merge);
        QSignalSpy modified(window->merge().get(), SIGNAL(signal_database_modified()));
        // All four columns are on disk in every case, so one that is missing afterwards was not
        // loaded, rather than not there to load.
        for (const char* col : {"A", "B", "Fold", "Whole"}) storeBoth(merge, col, 1.0);
        const Delivery d = deliver(*window, finished(merge, c.className, c.fill));
        for (const std::string& col : c.loaded) {
            EXPECT_EQ(shared(*window, true, col), 1.0) << col;
            EXPECT_EQ(shared(*window, false, col), 1.0) << col;
        }
        for (const std::string& col : c.notLoaded) EXPECT_TRUE(std::isnan(shared(*window, true, col))) << col;
        EXPECT_EQ(modified.count(), c.signals);
        // Converted to std::string because == on two C strings would compare addresses. Only the
        // fold case has this class, and its box speaks of the fold instead of the pick
        // modification.
        if (std::string(c.className) == "TraceTableModification") {
            ASSERT_EQ(d.boxes.size(), 1u);
            EXPECT_EQ(d.boxes[0].text, "Fold computation finished");
        }
        // Holds for the list cases with A and B only; the printed lines show that the order of the
        // list is kept.
        if (c.loaded.size() == 2) {
            EXPECT_LT(d.out.find("load column A"), d.out.find("load column B")) << "A, then B: " << d.out;
        }
    }
}

TEST(TabbedWindowJobs, EachJobClassGetsItsMessageAndTraceTableMarks)
{
    MarkedWindow marked("Jobs_Classes");
    TabbedWindow& window = *marked.window;
    CountingDataset& dataset = *marked.dataset;
    struct Case {
        const char* className;
        const char* title;
        const char* text;
        bool marks;
    };
    // Flow execution, pick imports and trace-table modifications mark the trace table for reading
    // again; stacks and delay time jobs do not. SomeOtherJob stands for a class the window has no
    // message for, which gives neither box nor mark.
    const std::vector<Case> cases = {
        {"ExecuteFlow_Shot", " ", "Flow execution finished", true},
        {"CreateShotStationStack", " ", "Shot/station stack finished", false},
        {"CreateGeometryStacks", " ", "Shot/station stack finished", false},
        {"PickImport_LinePointPick_Job", " ", "Pick import finished", true},
        {"PickImport_XYP_Job", " ", "Pick import finished", true},
        {"TraceTableModification", " ", "Pick modification finished", true},
        {"TraceTableModJob", " ", "Pick modification finished", true},
        {"DelayTimeJob_BigData", "Job finished", "Delay time analysis has finished", false},
        {"DelayTimeJob_Grid", "Job finished", "Delay time analysis has finished", false},
        {"SomeOtherJob", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // One window and one connection serve all the cases, so the count starts again for each.
        dataset.flags = 0;
        expectBox(deliver(window, finished("Jobs_Classes", c.className)), c.title, c.text);
        EXPECT_EQ(dataset.flags, c.marks ? 1 : 0);
    }
}

TEST(TabbedWindowJobs, AFailedJobSaysWhyAndWarningsFollowTheMessage)
{
    MarkedWindow marked("Jobs_Outcome");
    TabbedWindow& window = *marked.window;
    CountingDataset& dataset = *marked.dataset;
    // The tags and quotes must reach the box text exactly as the job wrote them.
    const std::string reason = "ExecuteFlow_Shot: <b>no</b> such stream \"Line1\"";
    std::vector<std::string> many;
    // One more than the box lists: 12 are shown and 13 - 12 = 1 is left for the "(1 more; ..."
    // line.
    for (int i = 1; i <= 13; ++i) many.push_back("warning " + std::to_string(i));
    std::string first12;
    // Each warning starts with a line break. After "SomeOtherJob finished\n" this gives one blank
    // line and then the warnings.
    for (int i = 0; i < 12; ++i) first12 += "\n" + many[static_cast<size_t>(i)];
    struct Case {
        const char* name;
        const char* className;
        const char* result;
        std::vector<std::string> comments;
        std::string host;
        const char* title;  // empty: no box
        std::string text;
        bool marks;
    };
    // A failure replaces the usual message of the class, whereas warnings are added below it. A
    // class without a message of its own gets a box only if it failed or left comments, and a
    // record from another host gets neither box nor mark.
    const std::vector<Case> cases = {
        {"failed with its reason", "ExecuteFlow_Shot", "Failed", {reason}, host(), "Job failed",
         "Failed: ExecuteFlow_Shot\n\n" + reason, true},
        {"failed without a reason", "DelayTimeJob_Grid", "Failed", {}, host(), "Job failed",
         "Failed: DelayTimeJob_Grid\n\nThe job gave no reason; the job monitor shows its summary.", false},
        {"success with warnings", "ExecuteFlow_Shot", "Success", {"skipped a.sgy", "cut b.sgy"}, host(), " ",
         "Flow execution finished\n\nskipped a.sgy\ncut b.sgy", true},
        {"success without warnings", "PickImport_XYP_Job", "Success", {}, host(), " ", "Pick import finished", true},
        {"an unlisted job that failed", "SomeOtherJob", "Failed", {reason}, host(), "Job failed",
         "Failed: SomeOtherJob\n\n" + reason, false},
        {"an unlisted job that warned", "SomeOtherJob", "Success", many, host(), "Job finished",
         "SomeOtherJob finished\n" + first12 + "\n(1 more; the job monitor's job summary lists them all)", false},
        {"an unlisted job without a word", "SomeOtherJob", "Success", {}, host(), "", "", false},
        {"a failure on another host", "ExecuteFlow_Shot", "Failed", {reason}, "elsewhere", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dataset.flags = 0;
        // The fields are set while the record is being built, so the summary holds the same
        // result, comments and host as the message.
        const Delivery d = deliver(window, finished("Jobs_Outcome", c.className, [&](DataStore& r) {
            r.value_set("Result", c.result);
            r.stringList_set("Comments", c.comments);
            r.value_set(Hdr::HostName, c.host);
        }));
        expectBox(d, c.title, c.text);
        EXPECT_EQ(dataset.flags, c.marks ? 1 : 0) << "a failed job's tables are read again all the same";
    }
}

// Another window of the merge (another process) that has the same model
// open follows what the job changed, and only the window that started the
// job tells its outcome.
TEST(TabbedWindowJobs, OnlyTheWindowThatStartedAJobTellsItsOutcome)
{
    MarkedWindow marked("Jobs_Starter");
    TabbedWindow& window = *marked.window;
    CountingDataset& dataset = *marked.dataset;
    struct Case {
        const char* name;
        const char* result;
        const char* startedBy;  // null: this process
        const char* title;      // empty: no box
        const char* text;
    };
    // The box depends on the starter and the reload does not: all five cases expect one mark, but
    // only the two started by this process expect a box.
    const Case cases[] = {
        {"its own failed job", "Failed", nullptr, "Job failed", "Failed: ExecuteFlow_Shot\n\nno stream"},
        {"its own job", "Success", nullptr, " ", "Flow execution finished"},
        {"another window's failed job", "Failed", "4242 1700000000000", "", ""},
        {"another window's job", "Success", "4242 1700000000000", "", ""},
        {"a job of no window", "Success", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dataset.flags = 0;
        const Delivery d = deliver(window, finished("Jobs_Starter", "ExecuteFlow_Shot", [&](DataStore& r) {
            r.value_set("Result", c.result);
            // Given to failed jobs only, because comments on a success would be added to its
            // message as warnings.
            if (std::string(c.result) == "Failed") r.stringList_set("Comments", {"no stream"});
            // A null leaves the mark of this process that `forged` put in. Any other value
            // replaces it before the summary is written, so the run and its message name the same
            // starter.
            if (c.startedBy) r.value_set(JobInfo::StartedBy, c.startedBy);
        }));
        expectBox(d, c.title, c.text);
        EXPECT_EQ(dataset.flags, 1) << "every window of the merge reads the trace tables again";
    }
}

TEST(TabbedWindowJobs, GeometrySortReloadsTheLookupsAfterTheMessage)
{
    auto window = windowOn("Jobs_Sort");
    QSignalSpy lookups(window->merge().get(), SIGNAL(shot_station_lookup_modified()));
    // -1 means that no box was seen. The 0 expected below thus shows that the timer did look while
    // the box was up, and that the reload was still to come.
    int seenAtBox = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The timer fires inside the box's own event loop. Only the first look with a modal widget
        // counts, since later ones must not overwrite it.
        if (QApplication::activeModalWidget() && seenAtBox < 0) seenAtBox = lookups.count();
    });
    watch.start(1);
    const Delivery d = deliver(*window, finished("Jobs_Sort", "GeometrySort"));
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].title, "Sorting finished");
    EXPECT_EQ(d.boxes[0].text, "Program will now load new lookup tables");
    EXPECT_EQ(seenAtBox, 0) << "nothing reloaded while the box is up";
    EXPECT_EQ(lookups.count(), 1);
    // The arrow must be back once the reload is done; a busy cursor may not stay behind.
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

TEST(TabbedWindowJobs, BadInputFromMessagesIsRefusedOnce)
{
    auto window = windowOn("Jobs_Bad");
    // X and Y go into the station table only, and Z is stored nowhere.
    storeColumn("Jobs_Bad", false, "X", 2.0);
    storeColumn("Jobs_Bad", false, "Y", 3.0);

    // The shot table's store is gone: one report for the whole message; the
    // station table still follows.
    ASSERT_TRUE(VelmoraFileSystem::instance().dir_remove(
        VelmoraAppData::root_path_of(dataRoot() + "/Merges/Jobs_Bad/ShotTable")));
    {
        // The message lists three columns for a shot table whose folder is gone, and the station
        // table lacks Z as well. All of that must still add up to one report.
        Reports reports;
        deliver(*window, finished("Jobs_Bad", "AnyJob", [](DataStore& r) { r.stringList_set("Modified", {"X", "Y", "Z"}); }));
        EXPECT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
        EXPECT_EQ(shared(*window, false, "X"), 2.0);
        EXPECT_EQ(shared(*window, false, "Y"), 3.0);
    }

    // A profile collection name that cannot be a folder opens nothing.
    const Delivery d = deliver(*window, finished("Jobs_Bad", "GenerateProfileUsingGrid", [](DataStore& r) {
        r.value_set("ProfileCollectionName", "../elsewhere");
    }));
    EXPECT_TRUE(d.boxes.empty());
    // The refusal is printed with the rejected name and shows no box.
    EXPECT_NE(d.out.find("refused profile collection name \"../elsewhere\""), std::string::npos) << d.out;
    EXPECT_FALSE(
        VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(dataRoot() + "/Merges/elsewhere")));
}

// A job's finished message makes the menus list what is on disk: the model
// of the surface-wave job, the collection of the profile job. A message that
// no run confirms changes nothing.
TEST(TabbedWindowJobs, FinishedJobsRefreshTheModelMenus)
{
    const std::string merge = "Jobs_Menus";
    auto window = windowOn(merge, true);
    const auto listed = [](QMenu* menu, const char* text) { return menuEntry(menu, text) != nullptr; };
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string folder = dataRoot() + "/Merges/" + merge;
    // These folders are made after the window opened, so its menus cannot list them until a
    // message makes it look again.
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder + "/SWI/waves")));
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/SWI/waves/Description.file"),
                                    std::make_shared<DataStore>()));
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder + "/ProfileCollections/Grid1")));
    // Both menus must exist before any lookup in them; the assertion ends the test otherwise.
    ASSERT_TRUE(window->m_menuSWI && window->m_menuStacks);

    // The same message as the one that works below, only without a run summary, so the menus must
    // stay as they were.
    deliver(*window, forged(merge, "SWI_ModelCreation"));
    EXPECT_FALSE(listed(window->m_menuSWI, "waves"));
    EXPECT_FALSE(listed(window->m_menuStacks, "Grid1"));

    deliver(*window, finished(merge, "SWI_ModelCreation"));
    EXPECT_TRUE(listed(window->m_menuSWI, "waves"));
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder + "/ProfileCollections/Grid2")));
    deliver(*window, finished(merge, "GenerateProfileUsingGrid",
                              [](DataStore& r) { r.value_set("ProfileCollectionName", "Grid2"); }));
    // The message names only Grid2. Grid1 must be listed too, which shows that the menu follows
    // the folders on disk and not just the name in the message.
    EXPECT_TRUE(listed(window->m_menuStacks, "Grid1"));
    EXPECT_TRUE(listed(window->m_menuStacks, "Grid2"));
}

// A burst of finished jobs while a box is up (its event loop delivers them)
// adds no box; each job's reload still runs, and the next job after the box
// closed shows its own.
TEST(TabbedWindowJobs, ABurstOfFinishedJobsOpensOneBox)
{
    auto window = windowOn("Jobs_Burst");
    for (const char* column : {"NoiseAvg", "NoiseMax", "AmpAvg", "AmpMax"}) storeBoth("Jobs_Burst", column, 1.0);
    QSignalSpy modified(window->merge().get(), SIGNAL(signal_database_modified()));
    std::vector<BoxCatcher::Box> first, added;
    {
        BoxCatcher boxes;
        // Called while the first box is still up, so the messages sent from here arrive in the
        // middle of the handling of another one.
        boxes.onBox = [&](const BoxCatcher::Box&) {
            // A catcher of its own answers the boxes the burst would add.
            BoxCatcher more;
            for (int i = 0; i < 5; ++i) {
                // Called directly and not through `deliver`, because stdout is already being
                // captured around the outer call.
                window->ipc_jobfinished(finished("Jobs_Burst", "Flow_QC"));
                window->ipc_jobfinished(finished("Jobs_Burst", "GeometrySort"));
            }
            // Copied out before `more` goes away; any box opened during the burst would be in it.
            added = more.boxes();
        };
        testing::internal::CaptureStdout();
        window->ipc_jobfinished(finished("Jobs_Burst", "Flow_QC"));
        testing::internal::GetCapturedStdout();
        first = boxes.boxes();
    }
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "QC/Amplitude computation finished");
    EXPECT_EQ(added.size(), 0u);
    // One signal from the outer QC job and five from the burst make 6. The geometry sorts reload
    // lookups and do not count here.
    EXPECT_EQ(modified.count(), 6);
    // Shows that holding back boxes ends with the first box: the next message gets its own again.
    EXPECT_EQ(deliver(*window, finished("Jobs_Burst", "GeometrySort")).boxes.size(), 1u);
}

// A finished-job message is only a hint: a record that no run of this data
// root confirms, or that another message already took, opens no tab, makes
// no folder, shows no box and reloads nothing, however well it names this
// merge, data root and host.
TEST(TabbedWindowJobs, ForgedFinishedRecordsDoNothing)
{
    const std::string merge = "Jobs_Forged";
    MarkedWindow marked(merge);
    TabbedWindow& window = *marked.window;
    CountingDataset& dataset = *marked.dataset;
    // On disk only. Should any of the ignored messages reload the tables, this column would appear
    // in the window.
    storeBoth(merge, "NoiseAvg", 4.0);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string collections = dataRoot() + "/Merges/" + merge + "/ProfileCollections";
    // The one collection that exists, used at the end to show that a genuine message does open its
    // tab.
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(collections + "/Real")));
    const auto profile = [](const std::string& name) {
        // The name is captured by value, because the returned function runs after the argument is
        // gone.
        return [name](DataStore& r) { r.value_set("ProfileCollectionName", name); };
    };
    const auto failedWith = [](const char* result) {
        return [result](DataStore& r) {
            r.value_set("Result", result);
            r.stringList_set("Comments", {"a reason"});
        };
    };
    QTemporaryDir elsewhere;

    // Each stage is set when its turn comes and not when the table is built, since some cases
    // leave run summaries on disk or deliver a message of their own.
    struct Case {
        const char* name;
        // Sets the stage; the record then delivered.
        std::function<std::shared_ptr<DataStore>()> make;
    };
    const std::vector<Case> cases = {
        {"a profile collection named by a message alone",
         [&] { return forged(merge, "GenerateProfileUsingGrid", profile("ForgedProfile")); }},
        {"a failure that no run recorded", [&] { return forged(merge, "ExecuteFlow_Shot", failedWith("Failed")); }},
        {"a geometry sort that no run recorded", [&] { return forged(merge, "GeometrySort"); }},
        {"a QC run that no run recorded",
         [&] { return forged(merge, "Flow_QC", [](DataStore& r) { r.stringList_set("Modified", {"NoiseAvg"}); }); }},
        {"a second message for one run",
         [&] {
             // The first delivery uses up the summary of the run. The record returned next is the
             // same in content but has no summary left to confirm it.
             deliver(window, finished(merge, "GeometrySort"));
             return forged(merge, "GeometrySort");
         }},
        {"another collection than its run's",
         [&] {
             // Called only for the summary it leaves, which names "Real" while the message names
             // "ForgedProfile".
             finished(merge, "GenerateProfileUsingGrid", profile("Real"));
             return forged(merge, "GenerateProfileUsingGrid", profile("ForgedProfile"));
         }},
        {"a failure where its run succeeded",
         [&] {
             // The summary says Success and the message Failed, with the same comments, so the
             // result is the only difference.
             finished(merge, "ExecuteFlow_Shot", failedWith("Success"));
             return forged(merge, "ExecuteFlow_Shot", failedWith("Failed"));
         }},
        {"the run of another merge",
         [&] {
             // The other merge is created first, so that the summary belongs to a run of a merge
             // that exists.
             geometryMerge("Jobs_Other");
             finished("Jobs_Other", "CreateGeometryStacks");
             return forged(merge, "CreateGeometryStacks");
         }},
        {"a run that has not ended",
         [&] {
             const RootPath jobFiles = VelmoraAppData::instance().jobFiles_path_get();
             // Makes a job file named after the class but writes no summary into it, as for a run
             // still under way.
             EXPECT_TRUE(fs.file_create_unique(jobFiles.child("GeometrySort_09_09_09_09"), ".txt").valid());
             return forged(merge, "GeometrySort");
         }},
        {"a link to a run's summary",
         [&] {
             auto record = forged(merge, "GeometrySort");
             const std::string summary = writeRunSummary(*record);
             // The summary is moved out of the job folder and a link with its old name is put in
             // its place. Its content is still correct and can be read through the link, so only
             // being a link sets it apart.
             const QString moved = elsewhere.filePath("GeometrySort_01.txt");
             EXPECT_TRUE(QFile::rename(QString::fromStdString(summary), moved));
             EXPECT_TRUE(QFile::link(moved, QString::fromStdString(summary)));
             return record;
         }},
        {"a collection its run did not leave",
         [&] { return finished(merge, "GenerateProfileUsingGrid", profile("ForgedProfile")); }},
    };
    QSignalSpy lookups(window.merge().get(), SIGNAL(shot_station_lookup_modified()));
    QSignalSpy modified(window.merge().get(), SIGNAL(signal_database_modified()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ignored message loads nothing: "NoiseAvg" stays on disk only.
        const std::shared_ptr<DataStore> record = c.make();
        // Taken after make(), as are the resets below. The case with a second message delivers a
        // real geometry sort while setting its stage, and the signal of that sort must not count
        // against the record under test.
        const int tabs = window.m_tabMain->count();
        lookups.clear();
        modified.clear();
        dataset.flags = 0;
        const Delivery d = deliver(window, record);
        EXPECT_TRUE(d.boxes.empty()) << (d.boxes.empty() ? "" : d.boxes[0].title + " / " + d.boxes[0].text);
        EXPECT_EQ(window.m_tabMain->count(), tabs);
        EXPECT_FALSE(fs.dir_exists(VelmoraAppData::root_path_of(collections + "/ForgedProfile")));
        EXPECT_EQ(lookups.count(), 0);
        EXPECT_EQ(modified.count(), 0);
        EXPECT_EQ(dataset.flags, 0);
        // Holds over all the rounds, because no case loads the tables even while setting its
        // stage.
        EXPECT_TRUE(std::isnan(shared(window, true, "NoiseAvg")));
    }

    // The run's own collection, which the job made, opens.
    const int tabs = window.m_tabMain->count();
    // The same kind of record as in the last case above. It differs only in naming a collection
    // whose folder exists, and it opens a tab without a box.
    EXPECT_TRUE(deliver(window, finished(merge, "GenerateProfileUsingGrid", profile("Real"))).boxes.empty());
    ASSERT_EQ(window.m_tabMain->count(), tabs + 1);
    // The new tab must also be the current one, titled after the collection.
    EXPECT_EQ(window.m_tabMain->tabText(window.m_tabMain->currentIndex()), "Stacks - Real");
}
