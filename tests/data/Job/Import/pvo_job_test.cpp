/*
 * Runs PVO_Job on a merge of two shots and six stations and checks the .pvo file it writes, part
 * by part, along with the inputs it must refuse. The PvoTest fixture makes a fresh merge for each
 * test, because some tests add a polygon file or a pick column to it. Its run() lays a test's
 * options over a common set, runs the job and hands back the file PVO/b.pvo for reading in stored
 * order. A separate test checks the bin arithmetic of PVO_Bins without a merge, and the option
 * limits that PVO_Job and PVO_Gridded_Job both declare.
 */
#include "data/Job/Import/pvo_job.h"

#include "data/Job/Import/pvo_gridded_job.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <map>

#include <fstream>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::vector<uint8_t> bytesAt(Buffer& b, uint64_t at, uint64_t n)
{
    return std::vector<uint8_t>(b.data() + at, b.data() + at + n);
}

// Shot 1 at (1000, 2000) with stations 20, 50, 100 and 150 m east; shot 2 at
// (1000, 2100) with two stations 20 m east of it.
class PvoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With limits of 100 m and 50 ms, each of the last four picks misses for one reason:
        // station 12 is at exactly 100 m, 13 at 150 m, 14 is picked at exactly 50 ms and 15 at 0.
        ASSERT_TRUE(m_r.make("V", {{1, 1000.0, 2000.0}, {2, 1000.0, 2100.0}},
                             {{10, 1020.0, 2000.0}, {11, 1050.0, 2000.0}, {12, 1100.0, 2000.0},
                              {13, 1150.0, 2000.0}, {14, 1020.0, 2100.0}, {15, 1020.0, 2100.0001}},
                             {{1, 10, 10.0f}, {1, 11, 25.0f}, {1, 12, 40.0f}, {1, 13, 45.0f}, {2, 14, 50.0f},
                              {2, 15, 0.0f}}));
    }
    // Gives null when the job wrote no file. It looks for b.pvo whatever le_name a test passes, so
    // tests of other names must not rely on the returned buffer.
    std::shared_ptr<Buffer> run(const std::map<std::string, std::string>& values, PVO_Job& job)
    {
        auto o = m_r.options("V", {{"le_name", "b"},
                                   {"cmb", "Pick_User"},
                                   {"le_max_off", "100"},
                                   {"le_bin_off", "10"},
                                   {"le_max_time", "50"},
                                   {"le_bin_time", "5"}});
        // Comes after the defaults, so a test's value wins over them.
        for (const auto& [k, v] : values) o->value_set(k, v);
        runJob(job, o);
        return VelmoraFileSystem::instance().buffer_read_file(
            VelmoraAppData::root_path_of(m_r.mergeFolder("V") + "/PVO/b.pvo"));
    }
    PickMergeRoot m_r;
};

}  // namespace

// Offsets 20 and 50 with picks 10 and 25 are accepted; an offset of exactly
// the maximum, a pick of exactly the maximum time and a pick of 0 are not.
TEST_F(PvoTest, TheFileHoldsTheBinsTheFoldMapTheGridThePolygonAndTheFit)
{
    PVO_Job job;
    auto b = run({}, job);
    ASSERT_TRUE(b);
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.m_accepted, 2);
    EXPECT_EQ(bytesAt(*b, 0, 8), (std::vector<uint8_t>{0x76, 0x8A, 0x01, 0x00, 0xE9, 0x03, 0x00, 0x00}));
    EXPECT_EQ(bytesAt(*b, 8, 8), (std::vector<uint8_t>{0x7D, 0xD5, 0xD7, 0x01, 0xE8, 0x03, 0x00, 0x00}));
    // Steps over the first eight bytes only; the record starts at byte 8, where the second
    // comparison above looked.
    b->getInt64();
    DataStore record(b, true);
    EXPECT_EQ(record.value_get("OffsetMax", ""), "100.000000");
    // 100 / 10 + 1 = 11 offset bins, and 50 / 5 + 1 = 11 time bins below.
    EXPECT_EQ(record.value_get("OffsetCount", ""), "11");
    EXPECT_EQ(record.value_get("TimeBin", ""), "5.000000");
    EXPECT_EQ(record.value_get("TimeCount", ""), "11");
    EXPECT_EQ(record.value_get("Pick", ""), "Pick_User");
    EXPECT_EQ(record.value_get("PolygonUsed", ""), "0");

    // Looks at the next part's first four bytes without consuming them, so the constructor below
    // still reads them itself. The same peek comes before the grid, the polygon and the fit.
    EXPECT_EQ(bytesAt(*b, b->position(), 4), (std::vector<uint8_t>{0x69, 0x38, 0x7A, 0x00}));  // 8009833
    Array_Double_2D histogram(b);
    ASSERT_EQ(histogram.length1, 11);
    ASSERT_EQ(histogram.length2, 11);
    double total = 0.0;
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) total += histogram.get(i, j);
    // The sum shows that no refused pick was put into some other bin, which the two single-bin
    // checks could not tell.
    EXPECT_EQ(total, 2.0);
    // 20 m / 10 = 2 and 10 ms / 5 = 2; the other accepted pick, 50 m at 25 ms, goes to bin 5, 5.
    EXPECT_EQ(histogram.get(2, 2), 1.0);
    EXPECT_EQ(histogram.get(5, 5), 1.0);

    Array_Double_2D fold(b);
    double folded = 0.0;
    for (int i = 0; i < fold.length1; ++i)
        for (int j = 0; j < fold.length2; ++j) folded += fold.get(i, j);
    EXPECT_EQ(folded, 2.0) << "both midpoints lie in the merge's grid";
    EXPECT_EQ(bytesAt(*b, b->position(), 4), (std::vector<uint8_t>{0xA9, 0x7B, 0x27, 0x01}));  // 19364777
    ModelGrid grid(b);
    // The fold map has one value per grid node, so the two sizes must agree for a reader to place
    // the values.
    EXPECT_EQ(grid.nodeCountX(), fold.length1);
    EXPECT_EQ(grid.nodeCountY(), fold.length2);
    EXPECT_EQ(bytesAt(*b, b->position(), 4), (std::vector<uint8_t>{0x0F, 0xB2, 0x34, 0x00}));  // 3453455
    Polygon polygon(b);
    // The polygon is stored even when none is used, with no points, so the parts after it keep
    // their place in the order.
    EXPECT_EQ(polygon.pointCount(), 0);
    EXPECT_EQ(bytesAt(*b, b->position(), 4), (std::vector<uint8_t>{0xB3, 0xD2, 0x08, 0x00}));  // 578227
    std::vector<std::pair<double, double>> function, modelled;
    b->getPointVector(function);
    b->getPointVector(modelled);
    EXPECT_EQ(b->remaining(), 0u);
}

TEST_F(PvoTest, PolygonRequirementsAndAMissingPickColumn)
{
    {
        // Two vertices are no polygon: the requirement is dropped.
        std::ofstream(m_r.mergeFolder("V") + "/polygon.csv") << "0,0\n5000,5000\n";
        PVO_Job job;
        auto b = run({{"PickerStationPolygonRequirement", "1"}}, job);
        EXPECT_EQ(job.m_accepted, 2);
        b->getInt64();
        EXPECT_EQ(DataStore(b, true).value_get("PolygonUsed", ""), "0");
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the job reads it.
    std::ofstream(m_r.mergeFolder("V") + "/polygon.csv") << "1010,1900\n1030,1900\n1030,2200\n1010,2200\n";
    struct Case {
        const char* key;
        const char* value;
        int64_t accepted;
    };
    // Of the two accepted picks, station 10 at x = 1020 lies inside the polygon and station 11 at
    // x = 1050 outside; their shot at x = 1000 is outside. Value 1 keeps what is inside and 2 what
    // is outside, so the stations give 1 and 1, the shot 0 and 2.
    for (const Case& c : {Case{"PickerStationPolygonRequirement", "1", 1}, Case{"PickerStationPolygonRequirement", "2", 1},
                          Case{"PickerShotPolygonRequirement", "1", 0}, Case{"PickerShotPolygonRequirement", "2", 2}}) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        PVO_Job job;
        auto b = run({{c.key, c.value}}, job);
        EXPECT_EQ(job.m_accepted, c.accepted);
        // This holds for the case that accepts 0 picks as well: a polygon that leaves nothing
        // still gives a file, unlike a column without usable picks.
        b->getInt64();
        EXPECT_EQ(DataStore(b, true).value_get("PolygonUsed", ""), "1");
    }
}

// A pick column that no dataset has, or one that holds no pick, is refused
// as the delay-time job refuses it: one report, "Failed", no file.
TEST_F(PvoTest, APickColumnWithoutPicksIsRefusedOnce)
{
    // Adds the column without any values, so the second case gets past the check that the column
    // exists and fails on its content instead.
    ASSERT_TRUE(Program_Merge("V", VelmoraAppData::data_root(m_r.m_root), false, -9999).trace_column_add("Pick_Back3"));
    struct Case {
        const char* column;
        const char* cause;
    };
    for (const Case& c : {Case{"Pick_None", "has the pick column \"Pick_None\""},
                          Case{"Pick_Back3", "no pick of \"Pick_Back3\" lies inside the maximum offset and time"}}) {
        SCOPED_TRACE(c.column);
        Reports reports;
        PVO_Job job;
        // The buffer is ignored here; what counts is that no file exists afterwards.
        run({{"cmb", c.column}}, job);
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(
            VelmoraAppData::root_path_of(m_r.mergeFolder("V") + "/PVO/b.pvo")));
        EXPECT_EQ(job.info_get("Result"), "Failed");
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(reports.any(c.cause)) << reports.messages()[0];
    }
}

TEST_F(PvoTest, RefusedNamesWriteNothingAndFail)
{
    // The last: "<name>.pvo" would be longer than a name may be.
    for (const std::string& name : {std::string(), std::string(".."), std::string("a/b"), std::string(197, 'p')}) {
        SCOPED_TRACE(name);
        Reports reports;
        PVO_Job job;
        run({{"le_name", name}}, job);
        EXPECT_EQ(job.info_get("Result"), "Failed");
    }
    // ".pvo" is the file an empty name would have produced.
    EXPECT_FALSE(
        VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(m_r.mergeFolder("V") + "/PVO/.pvo")));
}

// Bins of the top of their ranges, or of half the largest offset, are
// refused before any is made, with their count; nothing is written.
TEST_F(PvoTest, AHistogramLargerThanARunMayMakeIsRefusedWithItsFigures)
{
    // 200000 / 5 + 1 = 40,001 offset bins times 20000 / 2 + 1 = 10,001 time bins make 400,050,001.
    // Half the offset gives 20,001 x 10,001 = 200,030,001, still ten times the limit.
    const struct {
        const char* maxOffset;
        const char* told;
    } cases[] = {
        {"200000", "PVO_Job: a histogram of 40,001 x 10,001 bins: 400,050,001 bins in a histogram, more than the "
                   "20,000,000 one run may do"},
        {"100000", "PVO_Job: a histogram of 20,001 x 10,001 bins: 200,030,001 bins in a histogram"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxOffset);
        PVO_Job job;
        run({{"le_max_off", c.maxOffset}, {"le_bin_off", "5"}, {"le_max_time", "20000"}, {"le_bin_time", "2"}}, job);
        EXPECT_EQ(job.info_get("Result"), "Failed");
        const auto comments = job.comments();
        ASSERT_FALSE(comments.empty());
        EXPECT_NE(comments.back().find(c.told), std::string::npos) << comments.back();
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(
            VelmoraAppData::root_path_of(m_r.mergeFolder("V") + "/PVO/b.pvo")));
    }
}

TEST(PvoBins, CountsAndCellsFollowTheLimits)
{
    struct Case {
        const char *maxOff, *binOff, *maxTime, *binTime;
        int32_t offsets, times, cells;
    };
    // Bin counts are the limit divided by the bin size, rounded down, plus one: 10000 / 25 + 1 =
    // 401, 5 / 2000 + 1 = 1, and 5 / 2 + 1 = 3. The expected cells are half the offset bins
    // rounded down but at least one: 401 gives 200, 40001 gives 20000, and 1 gives 1.
    for (const Case& c : {Case{"10000", "25", "3000", "5", 401, 601, 200}, Case{"5", "2000", "5", "2000", 1, 1, 1},
                          Case{"200000", "5", "5", "2", 40001, 3, 20000}}) {
        DataStore o;
        o.value_set("le_max_off", c.maxOff);
        o.value_set("le_bin_off", c.binOff);
        o.value_set("le_max_time", c.maxTime);
        o.value_set("le_bin_time", c.binTime);
        PVO_Bins bins;
        bins.read(JobRecord(o, PVO_Bins::declaredOptions()));
        EXPECT_EQ(bins.offsetCount, c.offsets);
        EXPECT_EQ(bins.timeCount, c.times);
        EXPECT_EQ(bins.cellCount, c.cells);
    }
    // Past the ends of their ranges they are the launcher's to refuse, for
    // both jobs that read the bins.
    for (const JobOptions* declared : {&PVO_Job::declaredOptions(), &PVO_Gridded_Job::declaredOptions()})
        for (const auto& [key, value] : std::map<std::string, std::string>{
                 {"le_max_off", "1e9"}, {"le_bin_off", "1"}, {"le_max_time", "-3"}, {"le_bin_time", "0"}}) {
            // A new record for each key, so that a single bin option is out of range at a time and
            // the refusal can be tied to it.
            DataStore o;
            // The binning's name and pick column, without which no record fits.
            o.value_set("le_name", "Bins");
            o.value_set("cmb", "Pick_User");
            o.value_set(key, value);
            // Matches the key in its quotes, so the refusal has to name the option at fault; no
            // job is run for this.
            EXPECT_NE(declared->refusal(o).find("\"" + key + "\""), std::string::npos) << key;
        }
}
