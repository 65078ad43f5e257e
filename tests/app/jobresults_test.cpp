// Jobs run as the program runs them ("velmora SingleCPU" in a child process)
// whose work did not land, or must leave the merge as it was: none of them
// ends "Success" or with code 0 for work it did not do, and none writes over
// a table whose column list is damaged.
#include "tests/app/jobrun_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/foldersnapshot.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QFileInfo>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The GLI export of merge "Line1", which opens the merge's tables, to
// "<root>/../out.gli".
JobRun runGliExport(ProgramHome& home)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::ClassName, "Gli3DExport_Job");
    record->value_set(Hdr::Merge_Name, "Line1");
    record->value_set(Hdr::VelmoraPath, home.root());
    record->value_set("file", home.home() + "/out.gli");
    return runJob(home, record);
}

}  // namespace

// A picking flow whose pick column name cannot be a column file stores no
// pick: it ends "Failed", with the column and the refusal among its reasons,
// and a failed exit code.
TEST(JobResultsProgram, AFlowWhosePicksCannotBeStoredFailsAndSaysWhy)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a separator", "a/b"},
        {"the parent folder", ".."},
        {"an absolute path", "/tmp/Pick_Elsewhere"},
        {"a newline", "Pick\nUser"},
        {"300 bytes", std::string(300, 'p')},
    };
    const SyntheticLine line = SyntheticLine::of(12, 2, 6);
    for (const auto& [label, column] : cases) {
        SCOPED_TRACE(label);
        ProgramHome home;
        ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
        auto picker = std::make_shared<DataStore>();
        picker->value_set("Pick", column);
        picker->value_set("Threshhold", "50");
        picker->value_set("PickEvent", "Peak");
        const JobRun run = runJob(home, shotFlowRecord(home.root(), "Line1", {{"Stream_PickerTAP", picker}}));
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.result, "Failed") << run.output;
        const std::string said = joined(run.comments);
        EXPECT_NE(said.find("could not be stored"), std::string::npos) << said;
        EXPECT_NE(said.find("the column name is refused"), std::string::npos) << said;
        ASSERT_NE(run.finished, nullptr) << run.output;
        EXPECT_EQ(run.finished->value_get("Result", ""), "Failed");
        // Picks that did not land enter neither the pick history nor the
        // version last picked.
        testing::internal::CaptureStdout();
        Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
        const std::string last = merge.pick_version_last();
        const std::shared_ptr<Table> history = merge.pickModHistory_load();
        testing::internal::GetCapturedStdout();
        EXPECT_NE(last, column);
        const int32_t name = history ? history->column_index("Name", -1) : -1;
        for (int64_t r = 0; name >= 0 && r < history->row_count(); ++r)
            EXPECT_NE(history->getString(uint64_t(r), name), column) << r;
    }
}

// A merge whose shot table's column list is damaged (the audit's file) keeps
// every stored file byte for byte however often jobs and this process open
// it; the table is named as damaged.
TEST(JobResultsProgram, AMergeWithADamagedColumnListKeepsEveryFileThroughItsOpenings)
{
    ProgramHome home;
    const SyntheticLine line = SyntheticLine::of(12, 3, 4);
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
    const std::string merge = home.root() + "/Merges/Line1";
    {
        QFile damaged(QString::fromStdString(std::string(VELMORA_SOURCE_DIR) +
                                             "/fuzz/reproducers/merge/"
                                             "merge-shottable-columns-bin-many-rows-quadratic-list-save-hang"));
        ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
        QFile list(QString::fromStdString(merge + "/ShotTable/columns.bin"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(list.write(damaged.readAll()), damaged.size());
    }
    const auto before = folderChecksums(merge + "/ShotTable");
    ASSERT_GT(before.size(), 3u);

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        const JobRun run = runGliExport(home);
        ASSERT_NE(run.exitCode, -1) << run.output;
        EXPECT_NE(run.output.find("column list of table Shot"), std::string::npos) << run.output;
        EXPECT_EQ(folderChecksums(merge + "/ShotTable"), before);
        // Nothing of the table was loaded, so nothing was exported: the job
        // fails saying why and leaves no file.
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("ShotTable column list (columns.bin) is damaged"), std::string::npos) << run.output;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(home.home() + "/out.gli")));
    }
    testing::internal::CaptureStdout();
    {
        Program_Merge opened("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
        ASSERT_TRUE(opened.valid());
        EXPECT_EQ(opened.tables_damaged(), (std::vector<std::string>{merge + "/ShotTable"}));
        EXPECT_FALSE(opened.saveFailure().valid()) << "nothing was tried, so nothing failed";
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(folderChecksums(merge + "/ShotTable"), before);
}

// Opening a merge writes nothing over what it could not read whole: a table
// whose column list is gone beside its column files counts as damaged, a
// column file cut short is neither derived over nor derived from, and a
// trace table whose header is gone is not opened (a new header would count
// no rows). Jobs and this process open the merge; every stored file stays.
TEST(JobResultsProgram, OpeningAMergeWritesNothingOverWhatItCouldNotRead)
{
    struct Case {
        const char* what;
        std::string file;  // below the data root
        bool remove;       // else cut to 20 bytes
        std::string kept;  // the folder that must stay as it was
        std::string said;
    };
    const std::vector<Case> cases = {
        {"column list gone", "/Merges/Line1/ShotTable/columns.bin", true, "/Merges/Line1/ShotTable",
         "is missing beside its column files"},
        {"initial column cut short", "/Merges/Line1/StationTable/Northing_Initial_column.bin", false,
         "/Merges/Line1/StationTable", "nothing is derived over them"},
        {"trace table header gone", "/Datasets/Line1/DiskTable/store", true, "/Datasets/Line1",
         "/Datasets/Line1/DiskTable: store is missing"},
    };
    const SyntheticLine line = SyntheticLine::of(12, 3, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramHome home;
        ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
        QFile damaged(QString::fromStdString(home.root() + c.file));
        ASSERT_TRUE(c.remove ? damaged.remove() : damaged.resize(20));
        const auto before = folderChecksums(home.root() + c.kept);
        for (int opening = 0; opening < 2; ++opening) {
            const JobRun run = runGliExport(home);
            ASSERT_NE(run.exitCode, -1) << run.output;
            EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
            EXPECT_EQ(folderChecksums(home.root() + c.kept), before);
        }
        testing::internal::CaptureStdout();
        {
            Program_Merge opened("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
            ASSERT_TRUE(opened.valid());
            EXPECT_EQ(opened.tables_damaged().size(), c.remove && c.kept != "/Datasets/Line1" ? 1u : 0u);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(folderChecksums(home.root() + c.kept), before);
    }
}

// A job that names a merge that is not there, or one whose folder is a link
// out of the data root, makes no merge folder, writes nothing where the link
// leads and, for the link, names it.
TEST(JobResultsProgram, AJobNamingAMissingOrLinkedOutMergeWritesNoMergeFolder)
{
    ProgramHome home;
    const SyntheticLine line = SyntheticLine::of(12, 3, 4);
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
    const std::string outside = home.home() + "/Outside";
    ASSERT_TRUE(VelmoraFileSystem::instance().copy_recursive(
        VelmoraAppData::root_path_of(home.root() + "/Merges/Line1"), VelmoraAppData::root_path_of(outside), true));
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(home.root() + "/Merges/Evil")));
    const auto before = folderChecksums(outside);
    for (const char* merge : {"Ghost", "Evil"}) {
        SCOPED_TRACE(merge);
        for (const char* job : {"Job_Test_NoOp", "Gli3DExport_Job"}) {
            SCOPED_TRACE(job);
            auto record = std::make_shared<DataStore>();
            record->value_set(Hdr::ClassName, job);
            record->value_set(Hdr::Merge_Name, merge);
            record->value_set(Hdr::VelmoraPath, home.root());
            record->value_set("file", home.home() + "/out.gli");
            const JobRun run = runJob(home, record);
            ASSERT_NE(run.exitCode, -1) << run.output;
            if (std::string(job) != "Job_Test_NoOp") EXPECT_EQ(run.result, "Failed") << run.output;
            if (std::string(merge) == "Evil")
                EXPECT_NE(run.output.find("through the link " + home.root() + "/Merges/Evil"), std::string::npos)
                    << run.output;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.root() + "/Merges/Ghost")));
    EXPECT_EQ(folderChecksums(outside), before);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.home() + "/out.gli")));
}
