// The header and binary pick exports as the program runs them: "velmora
// SingleCPU" in a child process.
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

int runJob(ProgramHome& home, const std::map<std::string, std::string>& values, std::string& out)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::VelmoraPath, home.root());
    for (const auto& [k, v] : values) record->value_set(k, v);
    home.record_save(record);
    return home.run({"SingleCPU"}, out);
}

}  // namespace

TEST(ExportJobsProgram, HeadersAndBinaryPicksOfAMergeAndTheirImport)
{
    ProgramHome home;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    SyntheticLine line;
    line.stations = 4;
    line.shots = 3;
    line.shotStep = 1;
    line.samples = 10;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line", line));

    std::string out;
    const std::string headers = home.root() + "/../headers.sgy";
    EXPECT_EQ(runJob(home, {{"ClassName", "ExportSegyHeaders"}, {Hdr::Merge_Name, "Line"}, {"fsout", headers},
                            {"c1", "Pick_User"}},
                     out),
              0)
        << out;
    const auto bytes = fs.buffer_read_file(headers);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->length(), 3600u + 240u * 12u);
    EXPECT_EQ(bytes->getByteAt(3202), 0x03);
    EXPECT_EQ(bytes->getByteAt(3203), 0xE8);

    EXPECT_NE(runJob(home, {{"ClassName", "ExportSegyHeaders"}, {Hdr::Merge_Name, "None"}, {"fsout", headers}}, out),
              0)
        << out;

    const std::string folder = home.root() + "/../binary";
    EXPECT_EQ(runJob(home, {{"ClassName", "BinaryPickFormatExport_Job"}, {Hdr::Merge_Name, "Line"}, {"path", folder}},
                     out),
              0)
        << out;
    EXPECT_EQ(fs.buffer_read_file(folder + "/pick.dat")->length(), 12u * 12u);
    EXPECT_EQ(runJob(home, {{"ClassName", "BinaryImportJob"}, {"fsbin", folder}, {"leSize", "25"},
                            {"leMergeName", "Again"}, {"cmbVelmoraData", home.root()}},
                     out),
              0)
        << out;
    Program_Merge again("Again", home.root(), false, -9999);
    EXPECT_EQ(again.shot_table()->row_count(), 3);
    EXPECT_EQ(again.station_table()->row_count(), 4);
}
