/*
 * Runs the DX/DY sort job on small merges and checks what it leaves behind: the sort stored with
 * each dataset, the scratch folders, the printed output and the event announcing the result. The
 * message log and the list of scratch folders are set up before a job starts, so that its effects
 * can be told from what was there already. The merge is opened anew after the job, which means the
 * sorts are read back from disk. The failure cases separate a merge with no datasets, a merge that
 * does not exist, and a dataset whose storage refuses the sort.
 */
#include "data/Job/Stack/dxdysort.h"

#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Called before and after a job, and the two lists are compared. The scratch disk may already hold
// folders, so an empty list is not required.
std::vector<std::string> scratchFolders()
{
    std::vector<std::string> names;
    fs().dir_list(VelmoraAppData::instance().subdir_path_get("ScratchDisk"), names);
    return names;
}

// Matches the event for one named merge, so that announcements for other merges do not count.
bool dxdyCreated(DataStore& r, const std::string& merge)
{
    return eventOf(r) == "Event_DXDYCreated" && r.value_get("Merge_Name", "") == merge;
}

// Adds the folds of the cells, which gives the number of traces sorted if each trace falls into
// one cell. The sum is 64-bit, so large maps do not overflow it.
int64_t foldTotal(const DeltaX_DeltaY_Sort_Map& map)
{
    int64_t n = 0;
    for (const auto& [cell, fold] : map.m_fold) n += fold;
    return n;
}

}  // namespace

TEST(DxDySortJob, EveryDatasetGetsItsSortAndTheScratchFoldersGo)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(buildMerge(root, "Announced", smallLines()));
    const auto scratch = scratchFolders();
    MessageLog log;
    DxDySort job;
    std::string printed;
    Reports reports;
    // The maximum offset of 1234.5 appears as 1235 in the names below. No bin size is passed, so
    // the 100 in those names does not come from this call.
    EXPECT_EQ(runSortJob(job, root, "Announced", {{"lemaxOff", "1234.5"}}, &printed), "Success") << printed;
    EXPECT_NE(printed.find("flushed.... Offset_1235_BinSize_100"), std::string::npos);
    EXPECT_EQ(scratchFolders(), scratch);
    // The message after the assertion is evaluated only when it fails, so front() is not called on
    // the empty list.
    EXPECT_TRUE(reports.messages().empty()) << reports.messages().front();

    Program_Merge merge("Announced", VelmoraAppData::data_root(root), false, -9999);
    ASSERT_EQ(merge.connection_count(), 2);
    for (int c = 0; c < 2; ++c) {
        const auto d = merge.connection(c);
        const auto map = d->dxdy_info("binsize_100____offset_1235");
        ASSERT_TRUE(map) << c;
        EXPECT_EQ(foldTotal(*map), c == 0 ? 36 : 24) << "every trace of dataset " << c;
    }
    EXPECT_EQ(log.from([](DataStore& r) { return dxdyCreated(r, "Announced"); }, 1).size(), 1u);

    // The workers are never launched: the only job finishing is the job itself.
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    // The process id limits the match to messages from this process. The event is tested before
    // JobData is read, so the tree is looked up only in job updates.
    const auto finished = log.from(
        [&](DataStore& r) {
            return r.value_get("PID", "") == pid && eventOf(r) == "Event_JobUpdate" &&
                   r.tree_get("JobData")->value_get("Status", "") == "Finished";
        },
        2, 500);
    EXPECT_TRUE(finished.empty()) << "no worker sent a status of its own";
}

// A merge without datasets leaves nothing to do, and is announced all the
// same; a missing merge is not, and neither the DX/DY nor the offset sort makes anything for it.
TEST(DxDySortJob, AnnouncedWithoutDatasetsButNotWithoutAMerge)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    {
        // The block ends the life of the created merge and its tables before the job opens the
        // same merge from disk.
        auto shots = std::make_shared<Table>("Shot", 1);
        shots->column_add("ShotID", 1);
        auto stations = std::make_shared<Table>("Station", 1);
        stations->column_add("StationID", 1);
        Program_Merge created("Empty", VelmoraAppData::data_root(root), shots, stations);
        ASSERT_TRUE(created.valid());
    }
    MessageLog log;
    DxDySort empty;
    // The result is Failed although the event is sent: the announcement does not depend on success
    // here, just on the merge existing.
    EXPECT_EQ(runSortJob(empty, root, "Empty", {}), "Failed");
    ASSERT_EQ(empty.comments().size(), 1u);
    EXPECT_NE(empty.comments().front().find("nothing to do"), std::string::npos) << empty.comments().front();
    EXPECT_EQ(log.from([](DataStore& r) { return dxdyCreated(r, "Empty"); }, 1).size(), 1u);

    DxDySort missing;
    EXPECT_EQ(runSortJob(missing, root, "Nowhere", {}), "Failed");
    EXPECT_TRUE(log.sentSoFar([](DataStore& r) { return dxdyCreated(r, "Nowhere"); }).empty());
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root + "/Merges/Nowhere")));
}

// A dataset that cannot store its sort fails the job, saying how many; the
// other dataset's sort lands all the same.
TEST(DxDySortJob, ASortThatCannotBeStoredFailsTheJob)
{
    // The blocked path is the storage of the first dataset, a folder in the binary form and a
    // single database file in the SQLite form. The report text differs because the sort fails at a
    // different step.
    struct Case {
        const char* what;
        bool sqlite;
        const char* blocked;  // below the data root, made immutable
        const char* report;
    } cases[] = {
        {"a binary dataset folder that takes no sort folder", false, "/Datasets/Blocked_0",
         "the DX/DY sort folder"},
        {"an SQLite dataset that takes no tables", true, "/Datasets/Blocked_0.db",
         "dxdy_create: the sort is incomplete in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        ASSERT_TRUE(buildMerge(root, "Blocked", smallLines(), c.sqlite));
        Immutable blocked(root + c.blocked);
        // Without the flag the sort would succeed and the expectations below would fail for no
        // fault of the job. The skip ends the whole test, not just this case.
        if (!blocked.held()) GTEST_SKIP() << "this file system has no immutable flag";
        DxDySort job;
        Reports reports;
        std::string printed;
        EXPECT_EQ(runSortJob(job, root, "Blocked", {{"lemaxOff", "1234.5"}}, &printed), "Failed") << printed;
        // Kept in one variable so that begin() and end() belong to the same vector.
        const auto comments = job.comments();
        EXPECT_TRUE(std::any_of(comments.begin(), comments.end(), [](const std::string& s) {
            return s.find("1 datasets could not be sorted") != std::string::npos;
        })) << printed;
        EXPECT_TRUE(reports.any(c.report));
        // The flag is lifted before the merge is reopened and before the temporary folder is
        // deleted, since immutable entries cannot be removed.
        blocked.restore();

        Program_Merge merge("Blocked", VelmoraAppData::data_root(root), false, -9999);
        ASSERT_EQ(merge.connection_count(), 2);
        // The first dataset has no sort at all, not a partial one, and the second has its own, so
        // the job went on after the failure.
        EXPECT_TRUE(merge.connection(0)->dxdy_check_map().empty());
        EXPECT_EQ(merge.connection(1)->dxdy_check_map().size(), 1u);
    }
}
