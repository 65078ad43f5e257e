// The DX/DY and offset sort jobs as the program runs them: "velmora
// SingleCPU" in a child process, heard on loopback.
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/save_failure_testing.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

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
    home.record_save(record);
    SortRun run;
    MessageLog log;
    QProcess process;
    {
        std::optional<FullDisk> full;
        if (fullDisk) full.emplace();
        home.start(process, {"SingleCPU"});
        if (!process.waitForStarted(10000)) return run;
    }
    const std::string pid = std::to_string(process.processId());
    if (!log.waitForFinished(process, 120000)) return run;
    run.output = process.readAll().toStdString();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    const std::string merge = values.at(Hdr::Merge_Name);
    run.announced = !log.from(
                            [&](DataStore& m) {
                                return m.value_get("PID", "") == pid && eventOf(m) == event &&
                                       m.value_get("Merge_Name", "") == merge;
                            },
                            1, 1000)
                         .empty();
    return run;
}

void geometryMerge(const std::string& root, const std::string& name)
{
    auto shots = std::make_shared<Table>("Shot", 1);
    shots->column_add("ShotID", 1);
    auto stations = std::make_shared<Table>("Station", 1);
    stations->column_add("StationID", 1);
    Program_Merge created(name, root, shots, stations);
    ASSERT_TRUE(created.valid());
}

}  // namespace

TEST(SortJobsProgram, OffsetAndDxDySortsAnnounceTheirMergeOnlyWhenItExists)
{
    ProgramHome home;
    geometryMerge(home.root(), "North");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string folder = home.root() + "/Merges/North/OffsetSorts/MaxOff_1235__BinSize_100";
    ASSERT_TRUE(fs.dir_create(folder));
    ASSERT_TRUE(fs.text_save(folder + "/planted.txt", {"old"}));

    SortRun offset =
        runSort(home, {{"ClassName", "OffsetSort"}, {"Merge_Name", "North"}, {"lemaxOff", "1234.5"}}, "Event_OffsetCreated");
    EXPECT_EQ(offset.exitCode, 0) << offset.output;
    EXPECT_TRUE(offset.announced) << offset.output;
    EXPECT_TRUE(fs.dir_exists(folder));
    EXPECT_FALSE(fs.file_exists(folder + "/planted.txt"));

    SortRun dxdy = runSort(home, {{"ClassName", "DxDySort"}, {"Merge_Name", "North"}}, "Event_DXDYCreated");
    EXPECT_EQ(dxdy.exitCode, 0) << dxdy.output;
    EXPECT_TRUE(dxdy.announced) << "a merge without datasets is announced too";

    for (const char* job : {"OffsetSort", "DxDySort"}) {
        SCOPED_TRACE(job);
        const bool offsetJob = std::string(job) == "OffsetSort";
        const std::string merge = std::string("South_") + job;
        SortRun missing =
            runSort(home, {{"ClassName", job}, {"Merge_Name", merge}}, offsetJob ? "Event_OffsetCreated" : "Event_DXDYCreated");
        EXPECT_NE(missing.exitCode, 0) << "a job that did not do its work does not end as a success";
        EXPECT_FALSE(missing.announced);
        EXPECT_FALSE(fs.dir_exists(home.root() + "/Merges/" + merge + "/OffsetSorts"));
        EXPECT_FALSE(fs.file_exists(home.root() + "/Merges/" + merge + "/Description.file")) << "no merge was opened";
    }
}

// An offset sort that cannot be written (a disk that takes no more bytes,
// inherited by the program) fails saying why, leaves no part of its folder
// and announces nothing.
TEST(SortJobsProgram, AnOffsetSortThatCannotBeWrittenLeavesNothingAndIsNotAnnounced)
{
    ProgramHome home;
    const SyntheticLine line = SyntheticLine::of(12, 3, 4);
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
    const SortRun run =
        runSort(home, {{"ClassName", "OffsetSort"}, {"Merge_Name", "Line1"}}, "Event_OffsetCreated", true);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_FALSE(run.announced) << run.output;
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(home.root() + "/Merges/Line1/OffsetSorts/MaxOff_20000__BinSize_100"));
}
