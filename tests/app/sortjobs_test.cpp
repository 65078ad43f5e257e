// The DX/DY and offset sort jobs as the program runs them: "velmora
// SingleCPU" in a child process, heard on loopback.
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Runs the sort jobs in a child process and checks that a sort's folder ends up either whole or as
// it was before. runSort turns a map of values into the execution record, starts the child, on a
// full disk if asked, and reports its exit code, its output and whether the expected event arrived
// for the merge. The tests with failing and killed runs compare checksums of the sort's folder
// from before and after, and list its parent folder to find anything left beside it.
struct SortRun {
    int exitCode = -1;
    std::string output;
    bool announced = false;
};

// With `fullDisk` the program starts on a disk that takes no more bytes.
SortRun runSort(ProgramHome& home, const std::map<std::string, std::string>& values, const char* event,
                bool fullDisk = false)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::VelmoraPath, home.root());
    for (const auto& [k, v] : values) record->value_set(k, v);
    // Saved before the full disk below begins, because this process has to write the record
    // itself.
    home.record_save(record);
    SortRun run;
    MessageLog log;
    QProcess process;
    {
        // The optional stays empty unless a full disk is asked for. It lives only until the child
        // has started, so the waiting and checking afterwards happen outside it.
        std::optional<FullDisk> full;
        if (fullDisk) full.emplace();
        home.start(process, {"SingleCPU"});
        if (!process.waitForStarted(10000)) return run;
    }
    const std::string pid = std::to_string(process.processId());
    if (!log.waitForFinished(process, 120000)) return run;
    run.output = process.readAll().toStdString();
    // -2 marks a child that crashed or was killed, apart from -1 for one that did not start or
    // whose end was not seen in time. All of them differ from 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // at() throws when the map has no merge name, so every caller has to pass one.
    const std::string merge = values.at(Hdr::Merge_Name);
    run.announced = !log.from(
                            [&](DataStore& m) {
                                // The sender, the kind of event and the merge must all match; an
                                // event for another merge does not count as an announcement.
                                return m.value_get("PID", "") == pid && eventOf(m) == event &&
                                       m.value_get("Merge_Name", "") == merge;
                            },
                            1, 1000)
                         .empty();
    return run;
}

// Makes a merge that has shots and stations but no datasets. The assertion inside returns only
// from this helper, which must be void for that, and the calling test goes on.
void geometryMerge(const std::string& root, const std::string& name)
{
    auto shots = std::make_shared<Table>("Shot", 1);
    shots->column_add("ShotID", 1);
    auto stations = std::make_shared<Table>("Station", 1);
    stations->column_add("StationID", 1);
    Program_Merge created(name, VelmoraAppData::data_root(root), shots, stations);
    ASSERT_TRUE(created.valid());
}

}  // namespace

TEST(SortJobsProgram, OffsetAndDxDySortsAnnounceTheirMergeOnlyWhenItExists)
{
    ProgramHome home;
    geometryMerge(home.root(), "North");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The name carries the maximum offset as a whole number: the 1234.5 given to the job below
    // appears as 1235.
    const std::string folder = home.root() + "/Merges/North/OffsetSorts/MaxOff_1235__BinSize_100";
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(folder)));
    // A file the job does not know. That it is gone after the run shows that the old folder was
    // replaced and not just written into.
    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(folder + "/planted.txt"), {"old"}));

    SortRun offset =
        runSort(home, {{"ClassName", "OffsetSort"}, {"Merge_Name", "North"}, {"lemaxOff", "1234.5"}}, "Event_OffsetCreated");
    EXPECT_EQ(offset.exitCode, 0) << offset.output;
    EXPECT_TRUE(offset.announced) << offset.output;
    EXPECT_TRUE(fs.dir_exists(VelmoraAppData::root_path_of(folder)));
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(folder + "/planted.txt")));

    // A merge without datasets leaves the DX/DY sort nothing to do.
    SortRun dxdy = runSort(home, {{"ClassName", "DxDySort"}, {"Merge_Name", "North"}}, "Event_DXDYCreated");
    // The exit code and the announcement are independent here: the job fails for want of work, yet
    // the event is sent, as the merge itself exists.
    EXPECT_NE(dxdy.exitCode, 0) << dxdy.output;
    EXPECT_NE(dxdy.output.find("nothing to do"), std::string::npos) << dxdy.output;
    EXPECT_TRUE(dxdy.announced) << "a merge without datasets is announced all the same";

    for (const char* job : {"OffsetSort", "DxDySort"}) {
        SCOPED_TRACE(job);
        const bool offsetJob = std::string(job) == "OffsetSort";
        // Only "North" was made in this home, so "South_OffsetSort" and "South_DxDySort" name
        // merges that do not exist.
        const std::string merge = std::string("South_") + job;
        SortRun missing =
            runSort(home, {{"ClassName", job}, {"Merge_Name", merge}}, offsetJob ? "Event_OffsetCreated" : "Event_DXDYCreated");
        EXPECT_NE(missing.exitCode, 0) << "a job that did not do its work does not end as a success";
        EXPECT_FALSE(missing.announced);
        // Asking for a missing merge must not create it as a side effect, neither its sort folder
        // nor its description.
        EXPECT_FALSE(fs.dir_exists(VelmoraAppData::root_path_of(home.root() + "/Merges/" + merge + "/OffsetSorts")));
        EXPECT_FALSE(
            fs.file_exists(VelmoraAppData::root_path_of(home.root() + "/Merges/" + merge + "/Description.file")))
            << "no merge was opened";
    }
}

// A sort that cannot be written (a disk that takes no more bytes, inherited
// by the program) fails saying why, leaves no part of itself, announces
// nothing, and leaves a sort made before at its name as it was.
TEST(SortJobsProgram, ASortThatCannotBeWrittenLeavesNothingAndIsNotAnnounced)
{
    // `sort` is the folder the job writes, relative to the merge; `madeBefore` says whether a good
    // run fills it before the failing one.
    struct Case {
        const char* job;
        const char* sort;
        bool madeBefore;
    };
    const Case cases[] = {
        {"OffsetSort", "OffsetSorts/MaxOff_20000__BinSize_100", false},
        {"OffsetSort", "OffsetSorts/MaxOff_20000__BinSize_100", true},
        {"CMPSort", "SortCMP/Cmp1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.job) + (c.madeBefore ? " over a sort made before" : ""));
        // A new home for each case, so that neither sorts nor logs of the case before enter the
        // counts below.
        ProgramHome home;
        const SyntheticLine line = SyntheticLine::of(12, 3, 4);
        ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
        // One map serves all the jobs. It sets no maximum offset, so the offset sort's folder
        // bears the 20000 that the job takes by itself.
        const std::map<std::string, std::string> values = {
            {"ClassName", c.job}, {"Merge_Name", "Line1"}, {"lename", "Cmp1"}};
        const std::string folder = home.root() + "/Merges/Line1/" + c.sort;
        // Only the offset sort announces itself.
        if (c.madeBefore) ASSERT_EQ(runSort(home, values, "Event_OffsetCreated").exitCode, 0);
        // Without an earlier sort there is no folder before or after the run, and the two results
        // still have to agree.
        const auto before = folderChecksums(folder);
        const SortRun run = runSort(home, values, "Event_OffsetCreated", true);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_FALSE(run.announced) << run.output;
        EXPECT_EQ(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(folder)), c.madeBefore);
        EXPECT_EQ(folderChecksums(folder), before);
        std::vector<std::string> entries;
        // The path is cut at its last slash: for "OffsetSorts/MaxOff_20000__BinSize_100" the
        // folder listed is "OffsetSorts", and the part after the slash is the one name allowed in
        // it. A partly written sort under another name would show up here.
        VelmoraFileSystem::instance().dir_entries(VelmoraAppData::root_path_of(folder.substr(0, folder.rfind('/'))),
                                                  entries);
        EXPECT_EQ(entries, c.madeBefore ? std::vector<std::string>{folder.substr(folder.rfind('/') + 1)}
                                        : std::vector<std::string>{});
        // The merge's log of the failed run cannot land either: no empty
        // file stands for it in the merge's "Flows" folder.
        const QFileInfoList logs =
            QDir(QString::fromStdString(home.root() + "/Merges/Line1/Flows")).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& log : logs) EXPECT_GT(log.size(), 0) << log.fileName().toStdString();
        // The one log belongs to the good run made first; the failing run adds none.
        EXPECT_EQ(logs.size(), c.madeBefore ? 1 : 0);
    }
}

namespace {

// Every entry below `folder`, two levels deep, with its size: changes as
// soon as a job makes, grows or removes a file there.
std::map<std::string, qint64> entrySizes(const std::string& folder)
{
    std::map<std::string, qint64> sizes;
    QDirIterator it(QString::fromStdString(folder), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders get -1, so that a new folder counts as a change while the size the file system
        // gives a folder plays no part.
        sizes[path.toStdString()] = it.fileInfo().isDir() ? -1 : it.fileInfo().size();
    }
    return sizes;
}

}  // namespace

// A sort killed while it is written leaves the sort of its name as it was
// (here the same sort made before), never half of a new one; the next run
// puts a whole one in place and leaves nothing of the killed one.
TEST(SortJobsProgram, ASortKilledWhileItIsWrittenLeavesTheOldSortWhole)
{
    ProgramHome home;
    // A larger line takes longer to sort and write, which gives the polling below time to catch
    // the job at work.
    SyntheticLine line = SyntheticLine::of(300, 150, 2);
    line.samples = 100;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line", line));
    struct Case {
        const char* job;
        std::map<std::string, std::string> values;
        const char* parent;
        const char* sort;
    };
    const Case cases[] = {
        {"CMPSort", {{"lename", "Cmp1"}}, "SortCMP", "Cmp1"},
        {"OffsetSort", {}, "OffsetSorts", "MaxOff_20000__BinSize_100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        auto record = std::make_shared<DataStore>();
        record->value_set(Hdr::ClassName, c.job);
        record->value_set(Hdr::Merge_Name, "Line");
        record->value_set(Hdr::VelmoraPath, home.root());
        for (const auto& [k, v] : c.values) record->value_set(k, v);
        const std::string parent = home.root() + "/Merges/Line/" + c.parent;
        const std::string folder = parent + "/" + c.sort;
        home.record_save(record);
        std::string output;
        ASSERT_EQ(home.run({"SingleCPU"}, output), 0) << output;
        const auto whole = folderChecksums(folder);
        // Guards the comparisons below, which would prove little if the folder were empty.
        ASSERT_GT(whole.size(), 1u) << output;

        home.record_save(record);
        // Taken before the child starts; taken later, it could already hold the child's first
        // files and the change would go unseen.
        const auto before = entrySizes(parent);
        QProcess process;
        home.start(process, {"SingleCPU"});
        ASSERT_TRUE(process.waitForStarted(10000));
        bool begun = false;
        // Ends at the first change below the parent folder or when the child has ended. The short
        // wait is both the pause between two looks and the chance for QProcess to notice the end,
        // as no event loop runs here to update its state.
        while (!begun && process.state() != QProcess::NotRunning) {
            begun = entrySizes(parent) != before;
            if (!begun) process.waitForFinished(2);
        }
        // On Unix this is SIGKILL, which the child cannot catch, so it gets no chance to tidy up
        // after itself.
        if (begun) process.kill();
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(folderChecksums(folder), whole) << "the sort at the name after the kill";

        home.record_save(record);
        ASSERT_EQ(home.run({"SingleCPU"}, output), 0) << output;
        // The new sort has to match the first one byte for byte, so a sort's files may hold
        // nothing that differs from run to run, such as a time.
        EXPECT_EQ(folderChecksums(folder), whole);
        std::vector<std::string> entries;
        VelmoraFileSystem::instance().dir_entries(VelmoraAppData::root_path_of(parent), entries);
        // Checked only after this run: the killed one may leave files beside the sort, and the
        // next run has to clear them.
        EXPECT_EQ(entries, std::vector<std::string>{c.sort}) << "nothing of the killed run";
    }
}
