/*
 * Runs the GenerateProfileStacks job on a small synthetic merge in a temporary data root and
 * compares the stacks it leaves on disk with values worked out by hand. The fixture first builds
 * the merge, then a delay-time model from the merge's own tables, then a profile, since each step
 * needs the folders of the one before. The tests launch the job through run(), which keeps its
 * info and printed output in the fixture for later checks. Further tests cover refused names, a
 * damaged model and a profile that no trace reaches.
 */
#include "data/Job/Stack/generateprofilestacks.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/profile_new.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/model_folder_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

constexpr double kSpikeMs = 40.0;
constexpr double kShotStatic = 8.0;
constexpr double kStationStatic = 4.0;

// One line of 12 stations every 10 m from easting 1000 at northing 5000 and
// shots at stations 102, 106 and 110; every trace a spike 40 ms after its
// first break, so the three zero-offset traces spike at 40 ms. A delay-time
// model "M" with shot statics 8 ms and station statics 4 ms ("Statics_A"),
// and a collection "C" with one profile "P1" along the line.
class ProfileStacksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three shots 4 stations apart stand at eastings 1020, 1060 and 1100, and 60 samples of 4
        // ms leave ample room for a spike delayed by the statics.
        SyntheticLine line;
        line.stations = 12;
        line.shots = 3;
        line.shotStep = 4;
        line.samples = 60;
        line.spikeDelay = kSpikeMs;
        ASSERT_TRUE(buildMerge(root(), "L", {line}));
        {
            // GoogleTest allows one stdout capture at a time, so this one starts after
            // buildMerge() has ended its own and must end before run() starts another.
            testing::internal::CaptureStdout();
            Program_Merge merge("L", VelmoraAppData::data_root(root()), false, -9999);
            const std::string model = root() + "/Merges/L/DelayTime/M";
            VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(model)));
            // An empty description is enough for the job to accept the folder as a model; without
            // the file the job fails, as the damaged-model test shows.
            VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(model + "/" + Hdr::DescriptionFile),
                                              std::make_shared<DataStore>()));
            writeModelGridParts(model);
            // The model's tables: the merge's geometry with its statics.
            auto shots = merge.shot_table()->buffer();
            shots->column_set_double("Statics_A", kShotStatic);
            auto stations = merge.station_table()->buffer();
            stations->column_set_double("Statics_A", kStationStatic);
            VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/ShotTable"), "Shot").table_save(shots, true));
            VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/StationTable"), "Station").table_save(stations, true));
            testing::internal::GetCapturedStdout();
        }
        // The profile lies on the shot line itself and is 200 m long, which makes 10 bins at the
        // 20 m spacing that run() sets.
        profile("P1", 1000.0, 5000.0, 1200.0, 5000.0);
    }
    std::string root() const { return m_root.path().toStdString(); }
    std::string collection() const { return root() + "/Merges/L/ProfileCollections/C"; }
    // The name is also the folder's name under the collection. A failed ASSERT_TRUE leaves only
    // this helper, not the test body that called it.
    void profile(const std::string& name, double x1, double y1, double x2, double y2)
    {
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(collection() + "/" + name)));
        ASSERT_TRUE(Profile_New::create(name, VelmoraAppData::root_path_of(collection()).child(name), x1, y1, x2, y2));
    }
    std::string run(const std::map<std::string, std::string>& extra = {})
    {
        GenerateProfileStacks job;
        // Stations are 10 m apart, so the offset range 0 to 1 admits just the trace recorded at
        // the shot's own station: one per shot.
        std::map<std::string, std::string> values = {{"ProfileCollectionName", "C"}, {"leName", "P"},
                                                     {"leMinOff", "0"},           {"leMaxOff", "1"},
                                                     {"leBinSpacing", "20"},      {"leRadius", "15"}};
        // Entries of `extra` replace defaults of the same key, so a test passes only what differs.
        for (const auto& [k, v] : extra) values[k] = v;
        const std::string result = runSortJob(job, root(), "L", values, &m_printed);
        m_info = job.info();
        return result;
    }
    // GoogleTest makes a new fixture for each test, so every test has its own data root, which is
    // removed with the fixture.
    QTemporaryDir m_root;
    // Both this and m_printed hold the latest run only; a further run() overwrites them.
    std::map<std::string, std::string> m_info;
    std::string m_printed;
};

}  // namespace

TEST_F(ProfileStacksTest, ZeroOffsetSpikesLandAtTheirTimePlusBothStaticsInTheBinsWithinTheRadius)
{
    ASSERT_EQ(run(), "Success");
    EXPECT_EQ(m_info["JobName"], "Generate stacks");
    // The folder name starts with the prefix given as "leName" and contains the model's name, so
    // changing either in the fixture changes this path.
    const std::string folder = collection() + "/P1/Stacks/P___DT____M____A";
    for (const char* file : {"options.store", "header.table", "data.bin"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/" + file))) << file;

    testing::internal::CaptureStdout();
    Profile_Stack_New stack("P___DT____M____A", VelmoraAppData::root_path_of(folder));
    testing::internal::GetCapturedStdout();
    // Trace b stands at easting 1000 + 20 b, so bin 1 is at 1020 and bin 5 at 1100.
    ASSERT_EQ(stack.m_traceCount, 10);
    auto data = stack.array_get("Stack");
    const auto fold = stack.m_headers->column(Hdr::Fold);
    ASSERT_TRUE(fold);
    // The midpoints lie at eastings 1020, 1060 and 1100: bins 1, 3 and 5;
    // the bins 20 m away lie beyond the radius of 15 m.
    const std::vector<int> expectedFold = {0, 1, 0, 1, 0, 1, 0, 0, 0, 0};
    // 40 + 8 + 4 = 52 ms, and 52 / 4 + 0.5 = 13.5 truncates to sample 13; with no statics applied
    // the peak would be at sample 10, outside the tolerance of 1.
    const int spikeSample = int((kSpikeMs + kShotStatic + kStationStatic) / 4.0 + 0.5);
    for (int32_t b = 0; b < 10; ++b) {
        EXPECT_EQ(fold->getInt32(uint64_t(b)), expectedFold[size_t(b)]) << b;
        int best = 0;
        float largest = 0.0f;
        // The strict comparison keeps the first of equal peaks and leaves `largest` at exactly 0
        // for a bin whose samples are all zero.
        for (int32_t k = 0; k < data->length2; ++k)
            if (std::fabs(data->get(b, k)) > largest) {
                largest = std::fabs(data->get(b, k));
                best = k;
            }
        if (expectedFold[size_t(b)] == 0) {
            EXPECT_EQ(largest, 0.0f) << b;
        } else {
            EXPECT_NEAR(best, spikeSample, 1) << b;
            EXPECT_GT(largest, 0.5f) << b;
        }
    }
    // A second run with the prefix replaces the stacks: still one folder.
    ASSERT_EQ(run(), "Success");
    std::vector<std::string> stacks;
    fs().dir_list(VelmoraAppData::root_path_of(collection() + "/P1/Stacks"), stacks);
    EXPECT_EQ(stacks, (std::vector<std::string>{"P___DT____M____A"}));
}

TEST_F(ProfileStacksTest, RefusedNamesAndAMissingCollectionFail)
{
    struct Case {
        std::string collection;
        std::string prefix;
    };
    // The first case is a well-formed name with no folder behind it; the others contain a path
    // separator or a parent step, in the collection or in the prefix.
    for (const Case& c : std::vector<Case>{{"Nope", "P"}, {"../C", "P"}, {"C", "a/b"}, {"C", ".."}}) {
        EXPECT_EQ(run({{"ProfileCollectionName", c.collection}, {"leName", c.prefix}}), "Failed")
            << c.collection << " " << c.prefix;
        // collection() stays at "C" whatever the case names, so this looks under the one profile
        // that exists.
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(collection() + "/P1/Stacks/P___DT____M____A")))
            << c.collection;
    }
}

// A model of the merge that is damaged (its folder without its description)
// gives no statics to stack: the job ends "Failed" naming it and makes no
// stack.
TEST_F(ProfileStacksTest, ADamagedModelEndsTheJobFailedNamingIt)
{
    const std::string broken = root() + "/Merges/L/DelayTime/Broken";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(broken)));
    EXPECT_EQ(run(), "Failed");
    EXPECT_NE(m_printed.find("delay-time model \"Broken\": delay-time model " + broken +
                             ": Description.file is missing"),
              std::string::npos)
        << m_printed;
    // Model "M" is intact, yet its stack is not made either: one damaged model stops the whole
    // job.
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(collection() + "/P1/Stacks/P___DT____M____A")));
}

TEST_F(ProfileStacksTest, AProfileOutOfReachGetsFinishedEmptyStacks)
{
    // This profile runs 1000 m north of the line, far beyond the 15 m radius, so no midpoint falls
    // in its bins.
    profile("Far", 1000.0, 6000.0, 1200.0, 6000.0);
    ASSERT_EQ(run(), "Success");
    testing::internal::CaptureStdout();
    Profile_Stack_New stack("P___DT____M____A", VelmoraAppData::root_path_of(collection() + "/Far/Stacks/P___DT____M____A"));
    testing::internal::GetCapturedStdout();
    // The stack still has a trace and a header row for each of its 10 bins, with fold 0.
    ASSERT_EQ(stack.m_traceCount, 10);
    const auto fold = stack.m_headers->column(Hdr::Fold);
    ASSERT_TRUE(fold);
    for (int32_t b = 0; b < 10; ++b) EXPECT_EQ(fold->getInt32(uint64_t(b)), 0);
}
