/*
 * Runs PVO_Gridded_Job on small synthetic merges and reads what it wrote back from disk. One
 * PickMergeRoot, built before the first test and shared through a static pointer, holds the merges
 * G, Forty and Far. A test gets its option record from options(), runs the job with runJob, then
 * opens the centre files or Description.file below the merge's PVO_Gridded folder. Because the
 * merges are shared, runs on the same merge keep apart by le_name, which names the output folder.
 * The parts of a file have to be read in the order they lie in it, since each read moves the
 * buffer on.
 */
#include "data/Job/Import/pvo_gridded_job.h"

#include "data/Job/Import/pvo_job.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Copies from the start of the data whatever the read position is, and leaves that position alone.
// The caller keeps at + n within the buffer.
std::vector<uint8_t> bytesAt(Buffer& b, uint64_t at, uint64_t n)
{
    return std::vector<uint8_t>(b.data() + at, b.data() + at + n);
}

// A file that cannot be read gives an empty vector, so two missing files would compare equal;
// check for emptiness before comparing.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(path));
    return b ? std::vector<uint8_t>(b->data(), b->data() + b->length()) : std::vector<uint8_t>();
}

// Six shots at (1000, 1000 + s) recorded by stations every 10 m up to 1900 m
// east, picks at 2000 m/s: one centre (0, 0) at spacing 30000.
class PvoGriddedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_r = new PickMergeRoot;
        std::vector<PickPoint> shots, stations;
        std::vector<PickRecord> picks;
        for (int s = 0; s < 6; ++s) shots.push_back({s + 1, 1000.0, 1000.0 + s});
        for (int k = 1; k <= 190; ++k) stations.push_back({100 + k, 1000.0 + 10.0 * k, 1000.0});
        // Station 100 + k lies about 10k m from each shot and gets a pick of 5k ms: k = 50 gives
        // 500 m at 250 ms, which is 2000 m/s.
        for (int s = 0; s < 6; ++s)
            for (int k = 1; k <= 190; ++k) picks.emplace_back(s + 1, 100 + k, static_cast<float>(5.0 * k));
        ASSERT_TRUE(s_r->make("G", shots, stations, picks));
        // Forty stations on forty centres of spacing 200, one shot.
        stations.clear();
        picks.clear();
        for (int k = 0; k < 40; ++k) {
            // The stations stand at x = 1000, 1200 .. 8800 and y = 1000. Divided by the spacing of
            // 200 this gives the centres (5, 5) to (44, 5).
            stations.push_back({100 + k, 200.0 * (k + 5), 1000.0});
            picks.emplace_back(1, 100 + k, 100.0f);
        }
        ASSERT_TRUE(s_r->make("Forty", {{1, 1000.0, 1000.0}}, stations, picks));
        // Offsets 1000 .. 2000 only.
        stations.clear();
        picks.clear();
        for (int k = 0; k <= 10; ++k) {
            stations.push_back({100 + k, 2000.0 + 100.0 * k, 1000.0});
            // 500 + 50k ms at 1000 + 100k m is again 2000 m/s, so this merge differs from G in its
            // missing near offsets, not in its velocity.
            picks.emplace_back(1, 100 + k, static_cast<float>(500.0 + 50.0 * k));
        }
        ASSERT_TRUE(s_r->make("Far", {{1, 1000.0, 1000.0}}, stations, picks));
    }
    static void TearDownTestSuite()
    {
        delete s_r;
        s_r = nullptr;
    }
    std::shared_ptr<DataStore> options(const std::string& merge, const std::map<std::string, std::string>& values)
    {
        auto o = s_r->options(merge, {{"le_name", "g"},
                                      {"cmb", "Pick_User"},
                                      {"le_max_off", "2000"},
                                      {"le_bin_off", "10"},
                                      {"le_max_time", "2000"},
                                      {"le_bin_time", "5"},
                                      {"le_bin_center", "30000"},
                                      {"le_bin_radius", "30000"}});
        // Set after the defaults, so a test's value replaces the default of the same key.
        for (const auto& [k, v] : values) o->value_set(k, v);
        return o;
    }
    // Fits only the default le_name "g"; a test that passes another name has to build its own
    // path.
    std::string folder(const std::string& merge) const { return s_r->mergeFolder(merge) + "/PVO_Gridded/g"; }
    static PickMergeRoot* s_r;
};
PickMergeRoot* PvoGriddedTest::s_r = nullptr;

}  // namespace

TEST_F(PvoGriddedTest, OneCentreIsFittedAndItsFileAndTheIndexHoldTheirRecords)
{
    PVO_Gridded_Job job;
    runJob(job, options("G", {}));
    EXPECT_EQ(job.info_get("Result"), "Success");
    ASSERT_EQ(job.m_centres.size(), 1u);
    EXPECT_EQ(job.m_centres.begin()->first, std::make_pair(0, 0));
    // The farthest pair is shot 6 and station 290, at sqrt(1900^2 + 5^2), about 1900.007 m, hence
    // the tolerance.
    EXPECT_NEAR(job.m_largestOffset, 1900.0, 0.1);
    EXPECT_EQ(job.m_batches, std::vector<int32_t>{1});

    auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(folder("G") + "/0_0"));
    ASSERT_TRUE(b) << "the fit of the centre succeeded";
    EXPECT_EQ(bytesAt(*b, 0, 8), (std::vector<uint8_t>{0x46, 0xAB, 0x65, 0x00, 0xE8, 0x03, 0x00, 0x00}));
    // The comparison above did not move the read position, so these eight bytes must be stepped
    // over before the record can be read.
    b->getInt64();
    DataStore record(b, true);
    EXPECT_EQ(record.value_get("IndexX", ""), "0");
    EXPECT_EQ(record.value_get("IndexY", ""), "0");
    // 2000 / 10 + 1 = 201: the offset limit itself has a bin too.
    EXPECT_EQ(record.value_get("OffsetCount", ""), "201");
    EXPECT_EQ(record.value_get("CenterSpacing", ""), "30000.000000");
    EXPECT_EQ(record.value_get("Radius", ""), "30000.000000");
    Array_Double_2D histogram(b);
    // Station 150 is 500 to 500.025 m from the six shots and has picks of 250 ms, so all six fall
    // into bin 500 / 10 = 50 by 250 / 5 = 50.
    EXPECT_EQ(histogram.get(50, 50), 6.0) << "offset 500 .. 501, pick 250";
    std::vector<std::pair<double, double>> function, modelled;
    b->getPointVector(function);
    b->getPointVector(modelled);
    // Nothing may follow the two point vectors; a part added to the file format shows up here.
    EXPECT_EQ(b->remaining(), 0u);
    ASSERT_FALSE(function.empty());
    EXPECT_EQ(function[0].first, 0.0);
    EXPECT_NEAR(function[0].second, 2000.0, 200.0);
    EXPECT_FALSE(modelled.empty());

    auto index = fs().buffer_read_file(VelmoraAppData::root_path_of(folder("G") + "/Description.file"));
    ASSERT_TRUE(index);
    EXPECT_EQ(bytesAt(*index, 0, 8), (std::vector<uint8_t>{0x46, 0xF0, 0x98, 0x00, 0xE8, 0x03, 0x00, 0x00}));
    index->getInt64();
    DataStore description(index, true);
    EXPECT_EQ(description.value_get("Pick", ""), "Pick_User");
    EXPECT_EQ(description.value_get("TimeCount", ""), "401");
    std::vector<std::pair<int32_t, int32_t>> keys;
    index->getIntPairVector(keys);
    EXPECT_EQ(keys, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));

    // The straight-line fit of the whole merge agrees.
    PVO_Job whole;
    runJob(whole, options("G", {{"le_name", "all"}}));
    // All 6 x 190 = 1140 picks count, as the largest offset (about 1900 m) and the latest pick
    // (950 ms) stay below the limits of 2000.
    EXPECT_EQ(whole.m_accepted, 1140);
}

// Threads that cannot start are reported and their centres fitted here,
// into the same files.
TEST_F(PvoGriddedTest, CentresRunWithoutThreadsWhenNoneStart)
{
    PVO_Gridded_Job threaded;
    runJob(threaded, options("G", {{"le_name", "t"}}));
    PVO_Gridded_Job here;
    here.m_refuseThreads = true;
    // Created after the threaded run, so that the one line expected below belongs to the run whose
    // threads are refused.
    Reports reports;
    runJob(here, options("G", {{"le_name", "h"}}));
    EXPECT_EQ(reports.lines().size(), 1u);
    const std::string root = s_r->mergeFolder("G") + "/PVO_Gridded/";
    EXPECT_FALSE(fileBytes(root + "t/0_0").empty());
    EXPECT_EQ(fileBytes(root + "t/0_0"), fileBytes(root + "h/0_0"));
}

TEST_F(PvoGriddedTest, FortyCentresRunInBatchesOf33And7)
{
    PVO_Gridded_Job job;
    // With a radius of 20 against stations 200 m apart, each centre reaches its own station and no
    // neighbour.
    runJob(job, options("Forty", {{"le_bin_center", "200"}, {"le_bin_radius", "20"}}));
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.m_centres.size(), 40u);
    EXPECT_EQ(job.m_batches, (std::vector<int32_t>{33, 7}));
    auto index = fs().buffer_read_file(VelmoraAppData::root_path_of(folder("Forty") + "/Description.file"));
    ASSERT_TRUE(index);
    index->getInt64();
    DataStore description(index, true);
    std::vector<std::pair<int32_t, int32_t>> keys;
    index->getIntPairVector(keys);
    ASSERT_EQ(keys.size(), 40u);
    EXPECT_EQ(keys.front(), std::make_pair(5, 5));
    EXPECT_EQ(keys.back(), std::make_pair(44, 5));
}

// Fits that cannot be saved (a full disk) fail the job with the file and why,
// and the binning's folder that the run made goes again.
TEST_F(PvoGriddedTest, AFailedSaveLeavesNoFolderOfFits)
{
    PVO_Gridded_Job job;
    {
        // The disk is full only within this scope. The job is declared outside it, so its result
        // and comments can still be read once saving works again.
        FullDisk full;
        runJob(job, options("Forty", {{"le_name", "full"}, {"le_bin_center", "200"}, {"le_bin_radius", "20"}}));
    }
    EXPECT_EQ(job.info_get("Result"), "Failed");
    ASSERT_FALSE(job.comments().empty());
    // rfind with position 0 tests for a prefix, which leaves open which centre's file failed first
    // and what reason follows.
    EXPECT_EQ(job.comments().back().rfind("Could not save " + s_r->mergeFolder("Forty") + "/PVO_Gridded/full/", 0), 0u)
        << job.comments().back();
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(s_r->mergeFolder("Forty") + "/PVO_Gridded/full")));
}

// Offsets from half the largest one upward: no centre file, an index that
// lists the centre. A pick column that no dataset has is refused once, with
// no index.
TEST_F(PvoGriddedTest, CentresWithoutCoverageGetNoFileButStayInTheIndex)
{
    {
        Reports reports;
        PVO_Gridded_Job job;
        runJob(job, options("G", {{"le_name", "none"}, {"cmb", "Pick_None"}}));
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_FALSE(fs().file_exists(
            VelmoraAppData::root_path_of(s_r->mergeFolder("G") + "/PVO_Gridded/none/Description.file")));
    }
    {
        const std::string merge = "Far";
        Reports reports;
        PVO_Gridded_Job job;
        runJob(job, options(merge, {{"le_name", "c"}, {"cmb", "Pick_User"}}));
        EXPECT_EQ(job.info_get("Result"), "Success");
        EXPECT_EQ(job.m_centres.size(), 1u);
        const std::string out = s_r->mergeFolder(merge) + "/PVO_Gridded/c";
        // The job still succeeds: a centre that could not be fitted shows only as a key in the
        // index without a file beside it, so a reader of the index must expect such gaps.
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(out + "/0_0")));
        auto index = fs().buffer_read_file(VelmoraAppData::root_path_of(out + "/Description.file"));
        ASSERT_TRUE(index);
        index->getInt64();
        DataStore description(index, true);
        std::vector<std::pair<int32_t, int32_t>> keys;
        index->getIntPairVector(keys);
        EXPECT_EQ(keys.size(), 1u);
    }
}
