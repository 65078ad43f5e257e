// The processing flows as the program runs them: "velmora SingleCPU" in a
// child process over a merge built from the synthetic line.
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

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

}  // namespace

TEST(FlowsProgram, QualityControlWritesItsHistogramsAndColumns)
{
    ProgramHome home;
    const SyntheticLine line = smallLine();
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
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

    Program_Merge merge("Line1", home.root(), false, -9999);
    for (const auto& table : {merge.shot_table(), merge.station_table()})
        for (const char* column : {"NoiseAvg", "NoiseMax", "AmpAvg", "AmpMax"}) {
            const int32_t c = table->column_index(column, -1);
            ASSERT_GE(c, 0) << table->m_name << " " << column;
            for (int64_t r = 0; r < table->row_count(); ++r)
                EXPECT_GT(table->getDouble(uint64_t(r), c), 0.0) << table->m_name << " " << column << " row " << r;
        }
}

TEST(FlowsProgram, TheShotFlowPicksWithItsWorkersAndWritesItsOptionsOnce)
{
    ProgramHome home;
    const SyntheticLine line = smallLine();
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
    auto sql = std::make_shared<DataStore>();
    sql->value_set("SQL", "update trace set Pick_User = 77");
    auto stream = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(stream, {{"Stream_TraceSQL", sql}});
    auto record = std::make_shared<DataStore>();
    record->value_set("ClassName", "ExecuteFlow_Shot");
    record->value_set(Hdr::Merge_Name, "Line1");
    record->value_set(Hdr::VelmoraPath, home.root());
    record->value_set_int(Hdr::ThreadCount, 3);
    record->buffer_set(Hdr::Stream, stream);
    home.record_save(record);
    std::string output;
    ASSERT_EQ(home.run({"SingleCPU"}, output), 0) << output;

    Program_Merge merge("Line1", home.root(), false, -9999);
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
