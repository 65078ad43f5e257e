#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>


#include <cmath>
#include <system_error>
#include <thread>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

// Sample k = first + k x increment.
std::shared_ptr<Array_Float_1D> ramp(int32_t n, float first, float increment)
{
    auto a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    for (int32_t k = 0; k < n; ++k) a->m_data[k] = first + increment * k;
    return a;
}

std::shared_ptr<Array_Float_2D> level(int32_t nx, int32_t ny, float elevation)
{
    auto g = std::make_shared<Array_Float_2D>(nx, ny);
    g->fill(elevation);
    return g;
}

}  // namespace

TEST(InterpSegy3D, AFarTraceIsListedOnceInEveryPassAfterItsWeightPasses)
{
    InterpSegy3D none(10.0, 10.0, 5.0);
    EXPECT_EQ(none.select_neighbours(0, 0), 0);
    EXPECT_EQ(none.value_at(0.0), 0.0);

    // Ten horizontal scales away: e^-10 passes once the threshold e^-4 has
    // fallen three times (e^-4 / 1000 < e^-10), and the same trace is then
    // appended in that pass and the next two.
    InterpSegy3D interp(10.0, 10.0, 5.0);
    interp.add_trace(ramp(4, 1.0f, 1.0f), 100.0, 0.0, 0.0, 1.0);
    EXPECT_EQ(interp.select_neighbours(0.0, 0.0), 3);
    ASSERT_EQ(interp.neighbours().size(), 3u);
    for (const auto& t : interp.neighbours()) EXPECT_EQ(t, interp.traces()[0]);
    EXPECT_DOUBLE_EQ(interp.neighbour_count(), 3.0);
    EXPECT_NEAR(interp.weight_sum(), 3.0 * std::exp(-10.0), 1e-12);

    // A trace whose weight underflows to 0 can never pass: the search ends.
    InterpSegy3D lost(1.0, 1.0, 1.0);
    lost.add_trace(ramp(4, 1.0f, 1.0f), 1e6, 0.0, 0.0, 1.0);
    EXPECT_EQ(lost.select_neighbours(0.0, 0.0), 0);
}

TEST(InterpSegy3D, ValueAtReadsTheFiveSamplesAroundTheElevation)
{
    InterpSegy3D interp(10.0, 100.0, 5.0);
    interp.add_trace(ramp(20, 100.0f, 10.0f), 0.0, 0.0, 50.0, 2.0);  // samples 100 .. 290 at 50 .. 12
    ASSERT_GE(interp.select_neighbours(0.0, 0.0), 1);
    EXPECT_NEAR(interp.value_at(1e6), 100.0, 1e-6);    // far above the top: sample 0 only
    EXPECT_NEAR(interp.value_at(-1e6), 290.0, 1e-6);   // far below: the last sample
    // At sample 10 exactly (elevation 30): samples 8 .. 12 with weights
    // 25 / (d^2 + 25), symmetric about sample 10.
    EXPECT_NEAR(interp.value_at(30.0), 200.0, 1e-9);
}

TEST(InterpSegy3D, GridLayersSampleEachTraceAtTheLayerElevation)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 100.0, 0.0, 10, 8);
    InterpSegy3D interp(100.0, 200.0, 10.0);
    interp.add_trace(ramp(30, 1000.0f, 10.0f), 450.0, 350.0, 100.0, 10.0);
    interp.add_trace(ramp(30, 5000.0f, 10.0f), -500.0, 350.0, 100.0, 10.0);  // outside: adds nothing
    const std::vector<std::shared_ptr<Array_Float_2D>> layers = {
        level(10, 8, 150.0f),    // above the top: sample 0
        level(10, 8, 50.0f),     // trunc(50 / 10): sample 5
        level(10, 8, -5000.0f),  // below the end: the last sample
        nullptr,                 // no elevations: no contribution
    };
    interp.grid_layers(grid, layers);
    ASSERT_EQ(interp.layer_results().size(), 4u);
    const std::vector<float> expected = {1000.0f, 1050.0f, 1290.0f, 0.0f};
    for (size_t k = 0; k < expected.size(); ++k)
        for (int32_t i = 0; i < 10; ++i)
            for (int32_t j = 0; j < 8; ++j) ASSERT_NEAR(interp.layer_results()[k]->get(i, j), expected[k], 1e-3) << k;

    InterpSegy3D outside(100.0, 200.0, 10.0);
    outside.add_trace(ramp(30, 5000.0f, 10.0f), 5000.0, 350.0, 100.0, 10.0);
    outside.grid_layers(grid, {level(10, 8, 50.0f)});
    EXPECT_EQ(outside.layer_results()[0]->get(3, 3), 0.0f);
}

TEST(InterpSegy3D, LayerResultsDoNotDependOnTheNumberOfWorkers)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 50.0, 0.3, 30, 20);
    std::vector<std::shared_ptr<Array_Float_2D>> layers;
    for (int k = 0; k < 12; ++k) {
        auto g = level(30, 20, 0.0f);
        for (int32_t i = 0; i < 30; ++i)
            for (int32_t j = 0; j < 20; ++j) g->set(i, j, 200.0f - 15.0f * k + 0.5f * i - 0.3f * j);
        layers.push_back(g);
    }
    std::vector<std::vector<float>> results;
    for (unsigned workers : {1u, 3u, 64u}) {
        InterpSegy3D interp(50.0, 100.0, 10.0);
        for (int t = 0; t < 40; ++t)
            interp.add_trace(ramp(40, 1500.0f + 20.0f * t, 7.0f + t % 5), grid->nodeX(2 + t % 25, 1 + (t * 7) % 17),
                             grid->nodeY(2 + t % 25, 1 + (t * 7) % 17), 250.0, 5.0);
        interp.m_workers = workers;
        interp.grid_layers(grid, layers);
        std::vector<float> all;
        for (const auto& r : interp.layer_results())
            for (int32_t i = 0; i < 30; ++i)
                for (int32_t j = 0; j < 20; ++j) all.push_back(r->get(i, j));
        results.push_back(all);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

// No thread can start (every stack too large to map): the failure is
// reported once and every layer is filled on the calling thread.
TEST(InterpSegy3DChild, WorkersThatCannotStart)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    if (!Tarnwick::Test::threadStartsFail()) GTEST_SKIP() << "threads still start";
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 100.0, 0.0, 10, 8);
    InterpSegy3D interp(100.0, 200.0, 10.0);
    interp.add_trace(ramp(30, 1000.0f, 10.0f), 450.0, 350.0, 100.0, 10.0);
    interp.m_workers = 4;
    Tarnwick::Test::Reports reports;
    interp.grid_layers(grid, {level(10, 8, 150.0f), level(10, 8, 50.0f), level(10, 8, 0.0f)});
    ASSERT_EQ(interp.layer_results().size(), 3u);
    EXPECT_NEAR(interp.layer_results()[0]->get(9, 7), 1000.0f, 1e-3);
    EXPECT_NEAR(interp.layer_results()[1]->get(0, 0), 1050.0f, 1e-3);
    EXPECT_NEAR(interp.layer_results()[2]->get(4, 4), 1100.0f, 1e-3);
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST(InterpSegy3D, WorkersThatCannotStart)
{
    if (Tarnwick::Test::isChild()) GTEST_SKIP();
    const auto child = Tarnwick::Test::runSelf("InterpSegy3DChild.WorkersThatCannotStart");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("a worker thread could not start"), std::string::npos) << child.output;
}
