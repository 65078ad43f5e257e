/*
 * Runs the batch pick update end to end on synthetic gathers and checks which bins are processed
 * and which locations reach the output. A double takes the place of the CMP source: it returns the
 * same gather for every bin and counts the requests in m_calls, so the tests can compare the bins
 * asked for with those that grid and decimation allow. The fixture asks for three workers, and
 * results are read only after run() has returned.
 */
#include "data/Velocity/pick_autoupdate_batch.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Shared/grid3d.h"
#include "data/Velocity/velocity_ic.h"
#include "tests/data/Velocity/cmpsource_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::CmpSourceDouble;
using Tarnwick::Test::gatherOf;

namespace {

constexpr float kDigi = 8.0f;
constexpr int32_t kCount = 150;

// A CMP of 12 traces (offsets 100 ... 1200, one event at 600 ms on 2500
// units/s) for every bin.
std::shared_ptr<CmpSourceDouble> cmpSource()
{
    return std::make_shared<CmpSourceDouble>([](int64_t, int64_t, int32_t, int32_t) {
        std::vector<double> offsets;
        std::vector<std::vector<float>> traces;
        for (int32_t n = 0; n < 12; ++n) {
            const double offset = 100.0 * (n + 1);
            // Hyperbolic moveout in ms, where the factor 1e6 turns s² into ms². At offset 1200 the
            // event arrives at sqrt(600² + 480²) = 768 ms, well inside the 150 samples of 8 ms.
            const double t = std::sqrt(600.0 * 600.0 + 1e6 * offset * offset / (2500.0 * 2500.0));
            std::vector<float> samples(kCount);
            for (int32_t k = 0; k < kCount; ++k) {
                const double a = M_PI * 0.02 * (k * kDigi - t);
                samples[k] = static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
            }
            offsets.push_back(offset);
            traces.push_back(samples);
        }
        return gatherOf(offsets, traces, kDigi);
    });
}

std::shared_ptr<Grid3D> gridOf(int32_t i0, int32_t i1, int32_t c0, int32_t c1)
{
    auto g = std::make_shared<Grid3D>();
    // The four corners are given as inline, crossline, X and Y, with 25 units a bin and the origin
    // at (i0, c0).
    g->importCSV(4, {i0, i0, i1, i1}, {c0, c1, c0, c1}, {0, 0, 25.0 * (i1 - i0), 25.0 * (i1 - i0)},
                 {0, 25.0 * (c1 - c0), 0, 25.0 * (c1 - c0)});
    return g;
}

Pick_AutoUpdate_Batch batchFixture(const std::shared_ptr<Grid3D>& grid, const std::shared_ptr<CmpSourceDouble>& cmps)
{
    Pick_AutoUpdate_Batch b;
    b.m_grid = grid;
    b.m_cmps = cmps;
    b.m_decimation = 10;
    b.m_time0 = 0;
    b.m_digi = kDigi;
    b.m_count = kCount;
    b.m_passes = 1;
    b.m_workerCount = 3;
    b.m_correctorWorkers = 1;
    b.m_input = std::make_shared<VIC_PickCollection>();
    // One start location serves the whole grid. Its 2300 lies below the 2500 of the event, so the
    // update has something to correct.
    auto start = b.m_input->location_get(10, 10, 1);
    start->list_get("Velocity")->pick_add(0, 2300, 0);
    start->list_get("Eta")->pick_add(0, 0, 0);
    b.m_output = std::make_shared<VIC_PickCollection>();
    return b;
}

}  // namespace

TEST(PickAutoUpdateBatch, FeederVisitsMultiplesOfTheDecimation)
{
    testing::internal::CaptureStdout();
    Pick_AutoUpdate_Batch_IndexFeeder tenth(gridOf(1001, 1100, 1, 10), 10);
    Pick_AutoUpdate_Batch_IndexFeeder every(gridOf(3, 5, 7, 8), 0);
    testing::internal::GetCapturedStdout();
    std::vector<std::pair<int32_t, int32_t>> expected;
    // Inlines 1001 to 1100 hold ten multiples of 10, crosslines 1 to 10 only one, hence ten bins.
    // A decimation of 0 thins nothing out: the 3 x 2 grid gives all six bins, with the crossline
    // running fastest.
    for (int32_t i = 1010; i <= 1100; i += 10) expected.emplace_back(i, 10);
    EXPECT_EQ(tenth.m_bins, expected);
    EXPECT_EQ(every.m_bins, (std::vector<std::pair<int32_t, int32_t>>{{3, 7}, {3, 8}, {4, 7}, {4, 8}, {5, 7}, {5, 8}}));

    std::pair<int32_t, int32_t> bin;
    int64_t index = 0;
    for (int n = 0; n < 6; ++n) ASSERT_TRUE(every.next(bin, index));
    EXPECT_FALSE(every.next(bin, index));
    EXPECT_FALSE(every.next(bin, index)) << "stays exhausted";
}

TEST(PickAutoUpdateBatch, EachBinIsUpdatedOnce)
{
    auto cmps = cmpSource();
    auto batch = batchFixture(gridOf(10, 30, 10, 20), cmps);
    batch.m_superGatherSize = 1;
    testing::internal::CaptureStdout();
    batch.run();
    testing::internal::GetCapturedStdout();

    std::map<std::tuple<int64_t, int64_t, int32_t, int32_t>, int> expected;
    for (int64_t i : {10, 20, 30})
        for (int64_t j : {10, 20}) expected[{i, j, 1, 1}] = 1;
    // Comparing whole maps catches a missing bin, an extra one and a bin fetched twice, whose
    // count would be 2.
    EXPECT_EQ(cmps->m_calls, expected);
    EXPECT_EQ(batch.m_totalGathers, 6);
    ASSERT_EQ(batch.m_output->m_locations.size(), 6u);
    for (const auto& location : batch.m_output->m_locations) {
        EXPECT_GT(location->pick_count("Velocity"), 0);
        EXPECT_GT(location->pick_count("CrossCorr"), 0) << "neighbourhood 1 updates by cross-correlation";
    }
    EXPECT_EQ(batch.m_input->m_locations.size(), 1u) << "the workers read their own copies";
}

TEST(PickAutoUpdateBatch, SkipsAndIdleWorkers)
{
    struct Case {
        const char* what;
        int32_t superGather;
        double minRequiredOffset;
        int32_t minFold;
        double maxOffset;
        size_t locations;
        bool crossCorr;
    };
    // The limits sit close to the data: 1200 is not beyond a required 1200 but is beyond 1199, 12
    // traces miss a fold of 13 but meet 12, and a maximum offset of 500 leaves at most five traces
    // where six are needed.
    const std::vector<Case> cases = {
        {"largest offset equal to the required one", 0, 1200, 1, 1e9, 0, false},
        {"too few traces", 0, 0, 13, 1e9, 0, false},
        {"offsets cut to fewer traces", 0, 0, 6, 500, 0, false},
        {"stack power for a 3 x 3 patch", 2, 1199, 12, 1e9, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cmps = cmpSource();
        // Inlines 9-10 and crosslines 10-11 hold a single bin, (10, 10), whose two numbers are
        // multiples of 10.
        auto batch = batchFixture(gridOf(9, 10, 10, 11), cmps);
        batch.m_superGatherSize = c.superGather;
        batch.m_minRequiredOffset = c.minRequiredOffset;
        batch.m_minFold = c.minFold;
        batch.m_maxOffset = c.maxOffset;
        testing::internal::CaptureStdout();
        batch.run();
        const std::string out = testing::internal::GetCapturedStdout();
        // The gather is fetched even where it is then rejected, since its offsets and fold are
        // judged on its traces.
        EXPECT_EQ(cmps->m_calls.size(), 1u);
        ASSERT_EQ(batch.m_output->m_locations.size(), c.locations);
        if (c.locations) EXPECT_EQ(batch.m_output->m_locations[0]->has_list("CrossCorr"), c.crossCorr);
        // One bin, three workers: at least two stop without a gather.
        size_t idle = 0;
        for (size_t at = out.find("total_gathers = 0 "); at != std::string::npos;
             at = out.find("total_gathers = 0 ", at + 1))
            ++idle;
        EXPECT_GE(idle, 2u);
        EXPECT_NE(out.find("Pick_AutoUpdate_Batch::runthread()"), std::string::npos);
    }
}
