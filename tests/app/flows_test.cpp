// The processing flows as the program runs them: "velmora SingleCPU" in a
// child process over a merge built from the synthetic line.
#include "tests/app/jobrun_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/damage_testing.h"
#include "tests/tools/foldersnapshot.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/grids.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

SyntheticLine smallLine()
{
    SyntheticLine line;
    line.stations = 30;
    line.shots = 6;
    line.shotStep = 4;
    return line;
}

// Every flow runs in a data root of its own over the merge "Line1" of the
// small line.
class FlowsProgram : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line)); }

    // The record of a job of the class over the merge.
    std::shared_ptr<DataStore> jobRecord(const char* className)
    {
        auto r = std::make_shared<DataStore>();
        r->value_set(Hdr::ClassName, className);
        r->value_set(Hdr::Merge_Name, "Line1");
        r->value_set(Hdr::VelmoraPath, home.root());
        return r;
    }

    // Makes the offset sort of the merge with the program's own job; its
    // name (empty, after a failure, when it could not be made).
    std::string offsetSortMade()
    {
        const JobRun sorted = runJob(home, jobRecord("OffsetSort"));
        EXPECT_EQ(sorted.result, "Success") << sorted.output;
        std::vector<std::string> sorts;
        VelmoraFileSystem::instance().dir_list(
            VelmoraAppData::root_path_of(home.root() + "/Merges/Line1/OffsetSorts"), sorts);
        EXPECT_EQ(sorts.size(), 1u);
        return sorts.size() == 1u ? sorts[0] : std::string();
    }

    ProgramHome home;
    const SyntheticLine line = smallLine();
};

}  // namespace

TEST_F(FlowsProgram, QualityControlWritesItsHistogramsAndColumns)
{
    home.record_save({{"ClassName", "Flow_QC"}, {"Merge_Name", "Line1"}, {"VelmoraPath", home.root()}});
    std::string output;
    ASSERT_EQ(home.run({"SingleCPU"}, output), 0) << output;

    const std::string folder = home.root() + "/Merges/Line1";
    const auto noise = linesOf(folder + "/NoiseHistogram.csv");
    ASSERT_EQ(noise.size(), 100u);
    EXPECT_EQ(noise.front().rfind("0.000000,0.010000,", 0), 0u) << noise.front();
    int64_t traces = 0;
    for (const auto& l : noise) traces += std::stoll(l.substr(l.rfind(',') + 1));
    EXPECT_EQ(traces, int64_t(line.shots) * line.stations);
    EXPECT_EQ(linesOf(folder + "/RmsHistogram.csv").size(), 200u);

    Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    for (const auto& table : {merge.shot_table(), merge.station_table()})
        for (const char* column : {"NoiseAvg", "NoiseMax", "AmpAvg", "AmpMax"}) {
            const int32_t c = table->column_index(column, -1);
            ASSERT_GE(c, 0) << table->m_name << " " << column;
            for (int64_t r = 0; r < table->row_count(); ++r)
                EXPECT_GT(table->getDouble(uint64_t(r), c), 0.0) << table->m_name << " " << column << " row " << r;
        }
}

TEST_F(FlowsProgram, TheShotFlowPicksWithItsWorkersAndWritesItsOptionsOnce)
{
    auto sql = std::make_shared<DataStore>();
    sql->value_set("SQL", "update trace set Pick_User = 77");
    auto stream = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(stream, {{"Stream_TraceSQL", sql}});
    auto record = jobRecord("ExecuteFlow_Shot");
    record->value_set_int(Hdr::ThreadCount, 3);
    record->buffer_set(Hdr::Stream, stream);
    home.record_save(record);
    std::string output;
    ASSERT_EQ(home.run({"SingleCPU"}, output), 0) << output;

    Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    for (const int64_t id : tableIDs(*merge.shot_table()))
        EXPECT_EQ(gatherValues(merge, id, "Shot", "Pick_User"), std::vector<double>(line.stations, 77.0)) << id;
    int optionFiles = 0;
    for (const auto& name : filesIn(home.root() + "/Merges/Line1/Flows"))
        if (QRegularExpression("^[A-Z][a-z]+_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d\\.txt$")
                .match(QString::fromStdString(name))
                .hasMatch())
            ++optionFiles;
    EXPECT_EQ(optionFiles, 1) << "beside the launcher's own flow record";
}

// A job that finds nothing to work on ends "Failed" with "nothing to do" and
// why, with a failed exit code, and changes nothing: the DX/DY flow over a
// 2-D line (its shots span no width across the guide lines, so no strip is
// laid) and the trace-table jobs asked to change a pick column no dataset
// has.
TEST_F(FlowsProgram, WorkThatComesToNothingIsNotASuccess)
{
    const JobRun sorted = runJob(home, jobRecord("DxDySort"));
    ASSERT_EQ(sorted.exitCode, 0) << sorted.output;
    Program_Merge before("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    const std::vector<std::string> sorts = before.dxdy_list();
    ASSERT_EQ(sorts.size(), 1u);

    struct Case {
        const char* job;
        const char* said;
        std::map<std::string, std::string> values;
        const char* child;
        std::map<std::string, std::string> childValues;
    } cases[] = {
        {"DxDyFlow", "a 2-D line", {{Hdr::DX_DY_Name, sorts[0]}}, nullptr, {}},
        {"TraceTableModification", "\"Pick_None\"", {}, "PickKill", {{"Pick", "Pick_None"}}},
        {"TraceTableModJob", "\"Pick_None\"", {}, "PickCopy", {{"Pick_From", "Pick_None"}, {"Pick_To", "Pick_User"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        auto record = shotFlowRecord(home.root(), "Line1", {});
        record->value_set(Hdr::ClassName, c.job);
        record->buffer_set(Hdr::Stream, streamRecord({"Stream_TraceSQL"}));
        for (const auto& [k, v] : c.values) record->value_set(k, v);
        if (c.child) {
            auto child = std::make_shared<DataStore>();
            for (const auto& [k, v] : c.childValues) child->value_set(k, v);
            record->tree_set(c.child, child);
        }
        const JobRun run = runJob(home, record);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.result, "Failed") << run.output;
        const std::string said = joined(run.comments);
        EXPECT_NE(said.find("nothing to do: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    Program_Merge after("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    for (const int64_t id : tableIDs(*after.shot_table()))
        EXPECT_EQ(gatherValues(after, id, "Shot", "Pick_User"), gatherValues(before, id, "Shot", "Pick_User")) << id;
}

// A merge whose station list is damaged or gone opens without stations:
// the shot flow, the offset sort and the shot/station stack refuse it,
// saying why, instead of running over no gather and ending as a success.
// The list is damaged first, then gone: the refused runs change nothing.
TEST_F(FlowsProgram, AMergeWithoutItsStationListIsRefused)
{
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged list" : "missing list");
        const QString table = QString::fromStdString(home.root() + "/Merges/Line1/StationTable");
        if (damaged) {
            QFile list(table + "/columns.bin");
            ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(list.write(QByteArray(64, '\x7f')), 64);
        } else {
            ASSERT_TRUE(QDir(table).removeRecursively());
        }
        auto flow = shotFlowRecord(home.root(), "Line1", {});
        flow->buffer_set(Hdr::Stream, streamRecord({"Stream_TraceSQL"}));
        auto sort = jobRecord("OffsetSort");
        auto stack = jobRecord("CreateShotStationStack");
        stack->value_set("ModelType", "DelayTime");
        stack->value_set("ModelName", "Model1");
        for (const auto& record : {flow, sort, stack}) {
            SCOPED_TRACE(record->value_get(Hdr::ClassName, ""));
            const JobRun run = runJob(home, record);
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.result, "Failed") << run.output;
            const std::string said = joined(run.comments);
            const char* why = damaged ? "StationTable column list (columns.bin) is damaged" : "station table has no rows";
            EXPECT_NE(said.find(why), std::string::npos) << said;
        }
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(home.root() +
                                                              "/Merges/Line1/OffsetSorts/MaxOff_20000__BinSize_100")));
    }
}

// A flow whose moveout item names a delay-time model with a damaged part is
// refused before it reads a gather, naming the part, and leaves the merge as
// it was; over the whole model it runs (the item would otherwise pass every
// gather on unmoved and the flow end as a success).
TEST_F(FlowsProgram, AMoveoutOverADamagedModelIsRefused)
{
    {
        testing::internal::CaptureStdout();
        Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
        const RootPath folder = merge.path_DelayTime().child("dt");
        const bool made = VelmoraFileSystem::instance().dir_create(folder);
        Model_DT model(folder, "dt", merge.shot_table(), merge.station_table(), merge.model_grid());
        const bool saved = model.save();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(made && saved);
    }
    auto moveout = std::make_shared<DataStore>();
    moveout->value_set(Hdr::ModelName_DelayTime, "dt");
    const auto record = shotFlowRecord(home.root(), "Line1", {{"Stream_MoveoutDelayTime", moveout}});
    const std::string mergeFolder = home.root() + "/Merges/Line1";
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        if (damaged) {
            QFile grid(QString::fromStdString(mergeFolder + "/DelayTime/dt/ModelGrid"));
            ASSERT_TRUE(grid.resize(grid.size() / 2));
        } else {
            testing::internal::CaptureStdout();
            Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
            const bool saved = merge.model_grid()->save(VelmoraAppData::root_path_of(mergeFolder + "/DelayTime/dt/ModelGrid"));
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(saved);
        }
        const auto before = folderChecksums(home.root() + "/Datasets");
        const auto modelBefore = folderChecksums(mergeFolder + "/DelayTime");
        const JobRun run = runJob(home, record);
        if (!damaged) {
            EXPECT_EQ(run.result, "Success") << run.output;
            continue;
        }
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.result, "Failed") << run.output;
        const std::string said = joined(run.comments);
        EXPECT_NE(said.find("Stream_MoveoutDelayTime cannot read its model: delay-time model \"dt\": delay-time model"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("/DelayTime/dt: ModelGrid is not a whole grid record"), std::string::npos) << said;
        EXPECT_EQ(changedFiles(before, folderChecksums(home.root() + "/Datasets")), std::vector<std::string>{});
        EXPECT_EQ(changedFiles(modelBefore, folderChecksums(mergeFolder + "/DelayTime")), std::vector<std::string>{});
    }
}

// A flow whose one step is refused on every gather it is given (a column
// the traces lack, text that is no statement) ends "Failed", naming the
// step, how many gathers refused it of how many it was given, and why; the
// merge is left as it was. The shot flow and the offset flow alike.
TEST_F(FlowsProgram, AStepRefusedOnEveryGatherFailsTheFlow)
{
    const std::string sort = offsetSortMade();
    ASSERT_FALSE(sort.empty());

    const struct {
        const char* sql;
        const char* why;
    } statements[] = {
        {"update trace set Pick_Nope = 77", "no such column: Pick_Nope"},
        {"this is not sql", "not an update of one trace column"},
    };
    const std::string gathers = std::to_string(line.shots) + " of " + std::to_string(line.shots) + " gathers";
    const auto before = folderChecksums(home.root() + "/Datasets");
    for (const auto& s : statements)
        for (const char* job : {"ExecuteFlow_Shot", "ExecuteFlow"}) {
            SCOPED_TRACE(std::string(job) + ": " + s.sql);
            auto sql = std::make_shared<DataStore>();
            sql->value_set("SQL", s.sql);
            auto record = shotFlowRecord(home.root(), "Line1", {{"Stream_TraceSQL", sql}});
            record->value_set(Hdr::ClassName, job);
            record->value_set("BinType", "2D");
            record->value_set("BinName", sort);
            const JobRun run = runJob(home, record);
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.result, "Failed") << run.output;
            const std::string said = joined(run.comments);
            EXPECT_NE(said.find("step 1 (Stream_TraceSQL) refused on "), std::string::npos) << said;
            // The shot flow is given each shot once; the offset flow one
            // gather per bin, all of them refused.
            if (std::string(job) == "ExecuteFlow_Shot") EXPECT_NE(said.find(gathers), std::string::npos) << said;
            EXPECT_TRUE(QRegularExpression(" refused on (\\d+) of \\1 gathers: ").match(QString::fromStdString(said)).hasMatch())
                << said;
            EXPECT_NE(said.find(s.why), std::string::npos) << said;
        }
    EXPECT_EQ(changedFiles(before, folderChecksums(home.root() + "/Datasets")), std::vector<std::string>{});
}

// An offset bin whose file has the length its fold implies but a first
// record of another magic is found damaged when the offset flow reads it:
// the run ends "Failed" naming the file once, with a failed exit code, and
// the datasets are left as they were.
TEST_F(FlowsProgram, AnOffsetBinFoundDamagedByItsReadEndsTheFlowNamingIt)
{
    const std::string sort = offsetSortMade();
    ASSERT_FALSE(sort.empty());
    const std::string folder = home.root() + "/Merges/Line1/OffsetSorts/" + sort;
    // The second bin that holds traces: one is read whole before it.
    std::string bin;
    for (int n = 0, held = 0; n < 1000 && bin.empty(); ++n) {
        const QFileInfo file(QString::fromStdString(folder + "/Bin_" + std::to_string(n) + ".data"));
        if (file.isFile() && file.size() > 0 && ++held == 2) bin = file.fileName().toStdString();
    }
    ASSERT_FALSE(bin.empty());
    fileHeadGarbled(folder + "/" + bin, 4);
    const std::string number = bin.substr(4, bin.size() - 9);
    auto record = shotFlowRecord(home.root(), "Line1", {{"Stream_AGC", std::make_shared<DataStore>()}});
    record->value_set(Hdr::ClassName, "ExecuteFlow");
    record->value_set("BinType", "2D");
    record->value_set("BinName", sort);
    const auto before = folderChecksums(home.root() + "/Datasets");
    const JobRun run = runJob(home, record);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.result, "Failed") << run.output;
    const std::string said = joined(run.comments);
    EXPECT_NE(said.find(bin + " has a record 0 that is not one of bin " + number + "'s"), std::string::npos) << said;
    // Told once: the one error report is the damage naming the bin, not the
    // record's own fault beside it.
    std::vector<std::string> reports;
    for (size_t at = run.output.find("ERROR FILE:"); at != std::string::npos;
         at = run.output.find("ERROR FILE:", at + 1))
        reports.push_back(run.output.substr(at, run.output.find('\n', at) - at));
    ASSERT_EQ(reports.size(), 1u) << run.output;
    EXPECT_NE(reports[0].find(bin + " has a record 0"), std::string::npos) << reports[0];
    EXPECT_EQ(changedFiles(before, folderChecksums(home.root() + "/Datasets")), std::vector<std::string>{});
}

// A flow says what it stored and counts its gathers: trace processing alone
// (AGC, STA/LTA with its defaults) stores nothing and says so, over shot
// gathers and over an offset sort; a flow that picks counts its picks. A
// moveout step whose delay-time model the merge lacks is refused before the
// first gather, naming the step and the model, and changes nothing.
TEST_F(FlowsProgram, AFlowSaysWhatItStoredAndAMissingModelIsRefused)
{
    const std::string sort = offsetSortMade();
    ASSERT_FALSE(sort.empty());

    const auto sql = std::make_shared<DataStore>();
    sql->value_set("SQL", "update trace set Pick_User = 77");
    const auto named = std::make_shared<DataStore>();
    named->value_set(Hdr::ModelName_DelayTime, "dt");
    const auto none = std::make_shared<DataStore>();
    const std::string shots = std::to_string(line.shots);
    const std::string nothing = "the flow stored nothing: " + shots + " gathers read, " + shots +
                                " of them with traces processed; no step stores a pick or a file";
    const struct Case {
        const char* name;
        const char* job;
        std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> items;
        const char* result;
        std::string said;
    } cases[] = {
        {"AGC alone", "ExecuteFlow_Shot", {{"Stream_AGC", none}}, "Success", nothing},
        {"STA/LTA by default", "ExecuteFlow_Shot", {{"Stream_STA_LTA", none}}, "Success", nothing},
        {"AGC over offsets", "ExecuteFlow", {{"Stream_AGC", none}}, "Success", "the flow stored nothing: "},
        {"picks counted", "ExecuteFlow_Shot", {{"Stream_TraceSQL", sql}}, "Success",
         shots + " gathers read, " + shots + " of them with traces processed; " +
             std::to_string(line.shots * line.stations) + " picks stored"},
        {"no such model", "ExecuteFlow_Shot", {{"Stream_MoveoutDelayTime", named}, {"Stream_TraceSQL", sql}}, "Failed",
         "Stream_MoveoutDelayTime needs a delay-time model, and the merge \"Line1\" holds no model \"dt\""},
        {"no model named", "ExecuteFlow", {{"Stream_MoveoutDelayTime", none}, {"Stream_TraceSQL", sql}}, "Failed",
         "Stream_MoveoutDelayTime needs a delay-time model, and the merge \"Line1\" holds none named in the item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = folderChecksums(home.root() + "/Datasets");
        auto record = shotFlowRecord(home.root(), "Line1", c.items);
        record->value_set(Hdr::ClassName, c.job);
        if (std::string(c.job) == "ExecuteFlow") {
            record->value_set("BinType", "2D");
            record->value_set("BinName", sort);
        }
        const JobRun run = runJob(home, record);
        EXPECT_EQ(run.result, c.result) << run.output;
        const std::string said = joined(run.comments);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (std::string(c.result) == "Failed") {
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_EQ(said.find("gathers read"), std::string::npos) << said;
            EXPECT_EQ(changedFiles(before, folderChecksums(home.root() + "/Datasets")), std::vector<std::string>{});
        }
    }
}
