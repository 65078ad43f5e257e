/*
 * Exports hand-built merges to GLI text files and compares the shot and trace lines with the
 * stored values. PickMergeRoot builds the merge, an option record names the merge and the output
 * file, and after the run the job's result, its comments and the file's text are checked. The
 * cases cover the limits set by a polygon or a pick column, decimal values that must read back
 * exactly, and runs that must fail without writing.
 */
#include "data/Job/Import/gli3dexport_job.h"

#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Shot 7 (merge 1000) with two stations, shot 8 killed, shot 9 far east with
// one station.
class GliExportTest : public ::testing::Test {
protected:
    // Shot 8 carries the killed mark (the trailing 1) and still gets a pick, 70, so its absence
    // from the export comes from the mark and not from a lack of data. A failed build is fatal
    // here, and GoogleTest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_r.make("Gli",
                             {{7, 512345.67, 4123456.7, 1234.5678, 12.5},
                              {8, 512400.0, 4123456.7, 1200.0, 0.0, 1},
                              {9, 522000.0, 4123456.7, 1300.0, 3.0}},
                             {{20, 512300.0, 4123400.0, 1210.0}, {21, 512500.0, 4123400.0, 1220.25},
                              {22, 522100.0, 4123400.0, 1230.0}},
                             {{7, 20, 123.456f}, {7, 21, 50.0f}, {8, 20, 70.0f}, {9, 22, 80.0f}}));
    }
    // The file written, with the result and the comments of the run kept.
    std::string exported(const std::map<std::string, std::string>& values)
    {
        // The old file goes first: a run that writes nothing then gives "" instead of the text of
        // the run before.
        std::remove(m_r.file("out.gli").c_str());
        Gli3DExport_Job job;
        auto o = m_r.options("Gli", {{"file", m_r.file("out.gli")}});
        for (const auto& [k, v] : values) o->value_set(k, v);
        runJob(job, o);
        m_result = job.info_get("Result");
        m_comments = job.comments();
        return textOf(m_r.file("out.gli"));
    }
    PickMergeRoot m_r;
    std::string m_result;
    std::vector<std::string> m_comments;
};

}  // namespace

TEST_F(GliExportTest, ShotAndTraceLinesWithTheStoredValuesAndKilledShotsLeftOut)
{
    // The elevation 1234.5678 is held as the float nearest it, whose
    // shortest text is 1234.5677.
    const std::string all = "shot 1000 512345.67 4123456.7 1234.5677 12.5 0\n"
                            "trace 1000 512300 4123400 1210 123.456\n"
                            "trace 1001 512500 4123400 1220.25 50\n"
                            "shot 1002 522000 4123456.7 1300 3 0\n"
                            "trace 1002 522100 4123400 1230 80\n";
    // Numbers in the export count from 1000 in the merge's order: shots 7, 8 and 9 are 1000, 1001
    // and 1002, and stations 20, 21 and 22 likewise. The killed shot keeps its place in the count,
    // so 1001 is absent from the shot lines.
    EXPECT_EQ(exported({}), all);
    EXPECT_EQ(m_result, "Success");
    EXPECT_EQ(exported({{"poly", "1"}}), all) << "no polygon file: no limit";

    // A polygon around shot 7 and station 20 only: shot 9 goes whole, and
    // station 21 of shot 7.
    std::ofstream(m_r.mergeFolder("Gli") + "/polygon.csv")
        << "512000,4123000\n512400,4123000\n512400,4124000\n512000,4124000\n";
    // Eastings 512000 to 512400 hold shot 7 (512345.67) and station 20 (512300) but not station 21
    // (512500).
    EXPECT_EQ(exported({{"poly", "1"}}), "shot 1000 512345.67 4123456.7 1234.5677 12.5 0\n"
                                            "trace 1000 512300 4123400 1210 123.456\n");
    EXPECT_EQ(exported({{"poly", "0"}}), all);

    // A pick version that no dataset has gives nothing to export: no file
    // of picks that are never set.
    EXPECT_EQ(exported({{"pickName", "Pick_None"}}), "");
    // The empty text above could also come from an empty file; this tells the two apart.
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(m_r.file("out.gli"))));
    EXPECT_EQ(m_result, "Failed");
    EXPECT_EQ(m_comments, (std::vector<std::string>{
                              "nothing to do: no dataset of merge \"Gli\" has the pick column \"Pick_None\""}));

    // A polygon that no live shot lies in: nothing to do either.
    std::ofstream(m_r.mergeFolder("Gli") + "/polygon.csv") << "0,0\n10,0\n10,10\n0,10\n";
    EXPECT_EQ(exported({{"poly", "1"}}), "");
    EXPECT_EQ(m_comments,
              (std::vector<std::string>{"nothing to do: no live shot of merge \"Gli\" lies inside its polygon"}));
}

// Stations 10 m apart, 0.3 m off the grid, far from the origin: each line
// reads back as the values given, so no two stations share a coordinate.
TEST(GliExport, OffGridCoordinatesReadBackAsStored)
{
    struct Case {
        double easting, northing;
        float elevation, pick;
    };
    const std::vector<Case> cases = {
        {350000.3, 4123456.7, 1234.5678f, 123.456f}, {350010.3, 4123466.7, 1200.1f, 0.1f},
        {350020.3, 4123476.7, 999.99f, 87.65432f},   {350030.3, 4123486.7, -12.375f, 1000.0f},
        {9999990.3, 4123496.7, 0.3f, 3.3f},
    };
    std::vector<PickPoint> stations;
    std::vector<PickRecord> picks;
    for (size_t i = 0; i < cases.size(); ++i) {
        // The shared id ties a pick to its station. The traces are expected in this order, which
        // the reading loop below counts on.
        const auto id = static_cast<int32_t>(20 + i);
        stations.push_back({id, cases[i].easting, cases[i].northing, cases[i].elevation});
        picks.emplace_back(7, id, cases[i].pick);
    }
    PickMergeRoot r;
    ASSERT_TRUE(r.make("Grid", {{7, 350000.3, 4123400.3, 100.0}}, stations, picks));
    Gli3DExport_Job job;
    runJob(job, r.options("Grid", {{"file", r.file("out.gli")}}));
    ASSERT_EQ(job.info_get("Result"), "Success");
    std::istringstream lines(textOf(r.file("out.gli")));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "shot 1000 350000.3 4123400.3 100 0 0");
    for (const Case& c : cases) {
        ASSERT_TRUE(std::getline(lines, line));
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string kind;
        int64_t id = 0;
        double e = 0.0, n = 0.0;
        float z = 0.0f, pick = 0.0f;
        // Coordinates are read as double, elevation and pick as float, the types the cases hold
        // them in. The comparisons are exact: a text cut to fewer digits, such as 123.46 for
        // 123.456f, would read back as another number.
        fields >> kind >> id >> e >> n >> z >> pick;
        EXPECT_EQ(kind, "trace");
        EXPECT_EQ(e, c.easting);
        EXPECT_EQ(n, c.northing);
        EXPECT_EQ(z, c.elevation);
        EXPECT_EQ(pick, c.pick);
    }
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(GliExportTest, UnreachableMergeOrFileFails)
{
    const std::vector<std::map<std::string, std::string>> cases = {
        {{"file", m_r.file("missing/out.gli")}},
        {{"file", ""}},
        {{"VelmoraPath", m_r.file("nowhere")}},
        {{"Merge_Name", "../Gli"}},
        {{"Merge_Name", "Other"}},
    };
    for (const auto& values : cases) {
        // begin() is enough because each case holds a single option.
        SCOPED_TRACE(values.begin()->first + "=" + values.begin()->second);
        Gli3DExport_Job job;
        auto o = m_r.options("Gli", {{"file", m_r.file("never.gli")}});
        for (const auto& [k, v] : values) o->value_set(k, v);
        Reports reports;
        runJob(job, o);
        EXPECT_EQ(job.info_get("Result"), "Failed");
    }
    // The cases that spoil the root or the merge name keep never.gli as their output, so a file
    // written by one of them would show here.
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(m_r.file("never.gli"))));
}
