/*
 * Runs the picker's `update` on a synthetic gather, then drives the `AI_3D_Eikonal` solver on its
 * own with small hand-made volumes. In the solver tests, traces go in through `input_set`,
 * `convert_input_to_slowness` turns coherence into slowness, `propagate` fills the times layer by
 * layer, and `compute_minimum_time_path` reads those times, so the steps run in that order. They
 * run with stdout captured, and the picker's phase log is checked from such a capture.
 */
#include "data/Velocity/actionintegralpicker.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Velocity/velocity_ic.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// Sample interval in milliseconds: sample k lies at 4k ms, so 60 samples end at 236 ms.
constexpr float kDigi = 4.0f;

// 24 traces (offsets 100 ... 2400) with Ricker events on a 2500 units/s
// hyperbola.
std::shared_ptr<Gather> cmpGather(int32_t count)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, kDigi, count);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    for (int32_t n = 0; n < 24; ++n) {
        const double x = 100.0 * (n + 1);
        std::vector<float> samples(static_cast<size_t>(count), 0.0f);
        for (double t0 = 60; t0 < count * kDigi; t0 += 50) {
            // x / 2500 is in seconds, and the factor 1e6 turns its square into ms². At x = 100 the
            // moveout term is 40 ms, so t0 = 60 arrives at sqrt(3600 + 1600) = 72.1 ms. At far
            // offsets early events can fall past the last sample.
            const double t = std::sqrt(t0 * t0 + 1e6 * x * x / (2500.0 * 2500.0));
            for (int32_t k = 0; k < count; ++k) {
                // With time in ms, 0.03 is a 30 Hz peak frequency; the wavelet peaks at 1 where
                // the sample time equals t.
                const double a = M_PI * 0.03 * (k * kDigi - t);
                samples[static_cast<size_t>(k)] += static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
            }
        }
        auto trace = g->newTrace();
        trace->setSamples(count, samples.data(), true);
        trace->m_startTime = 0.0f;
        trace->m_sampleInterval = kDigi;
        trace->setHeader(slot, x);
    }
    return g;
}

std::shared_ptr<ActionIntegralPicker> smallPicker()
{
    // Nine velocities from 1500 to 3500 give trial steps of 2000 / 8 = 250, which the tests rely
    // on. The eta limits keep the picker's defaults.
    auto picker = std::make_shared<ActionIntegralPicker>();
    picker->m_velocityMin = 1500.0;
    picker->m_velocityMax = 3500.0;
    picker->m_velocityCount = 9;
    picker->m_etaCount = 3;
    picker->m_location = VIC_PickLocation::create(5, 7);
    return picker;
}

std::vector<double> times(const VIC_PickList& list)
{
    std::vector<double> out;
    for (const auto& p : list.m_picks) out.push_back(p->time);
    return out;
}

}  // namespace

TEST(ActionIntegralPicker, UpdatePicksEveryFifteenSamplesAndLogsItsPhases)
{
    auto picker = smallPicker();
    picker->m_location->list_get("Velocity")->pick_add(1000.0, 9999.0, 0.0);
    testing::internal::CaptureStdout();
    // The sample count is passed as 60.9 and `m_count` must come out as 60, so the fraction is
    // dropped, not rounded.
    picker->update(0.0f, kDigi, 60.9, cmpGather(60));
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(picker->m_count, 60);
    const auto velocity = picker->m_location->list_get("Velocity");
    const auto eta = picker->m_location->list_get("Eta");
    // Samples 10, 25, 40 and 55 times 4 ms; the next one, 70, would be past the 60 samples.
    const std::vector<double> expected = {40.0, 100.0, 160.0, 220.0};
    EXPECT_EQ(times(*velocity), expected) << "the earlier pick at 1000 ms is gone";
    EXPECT_EQ(times(*eta), expected);
    for (const auto& p : velocity->m_picks) {
        EXPECT_GE(p->value, 1500.0);
        EXPECT_LE(p->value, 3500.0);
        EXPECT_NEAR(std::fmod(p->value - 1500.0, 250.0), 0.0, 1e-6) << "a trial velocity";
    }
    for (const auto& p : eta->m_picks) {
        // Trial etas start at -0.2 in steps of 0.3, so three of them are -0.2, 0.1 and 0.4, and
        // the index must be a whole number.
        const double index = (p->value + 0.2) / 0.3;
        EXPECT_NEAR(index, std::round(index), 1e-9) << "a trial eta";
    }

    // Each search resumes at the previous hit, so the phases must appear in this order as well as
    // be present. The names must match the printed text letter for letter.
    size_t at = 0;
    for (const char* phase : {"prep", "semlance", "convert_input_to_slowness", "smooth", "propagate",
                              "compute_minimum_time_path"}) {
        const std::string line = std::string("ActionIntegralPicker::update ") + phase + ", millisec = ";
        const size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos) at = found;
    }
    ASSERT_TRUE(picker->m_eikonal);
    // 1000 is beyond the end of the 60-sample axis, yet a full slice of 9 velocities by 3 etas is
    // expected.
    const auto slice = picker->m_eikonal->layer_slice("Time", 1000);
    EXPECT_EQ(slice->length1, 9);
    EXPECT_EQ(slice->length2, 3);
}

TEST(ActionIntegralPicker, ShortAxesAndMissingGathers)
{
    // At most 10 samples: the lists are emptied, nothing is picked.
    auto picker = smallPicker();
    picker->m_location->list_get("Eta")->pick_add(10.0, 0.1, 0.0);
    testing::internal::CaptureStdout();
    // Picking starts at sample 10, which a 10-sample axis (0 to 9) doesn't have.
    picker->update(0.0f, kDigi, 10.0, cmpGather(10));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(picker->m_location->pick_count("Eta"), 0);
    EXPECT_EQ(picker->m_location->pick_count("Velocity"), 0);

    // No gather: the picks stay.
    auto idle = smallPicker();
    idle->m_location->list_get("Velocity")->pick_add(100.0, 2000.0, 0.0);
    idle->update(0.0f, kDigi, 60.0, nullptr);
    EXPECT_EQ(idle->m_location->pick_count("Velocity"), 1);
    EXPECT_FALSE(idle->m_eikonal);
}

TEST(AI3DEikonal, UniformSlownessGrowsByTheLayerSpacingAndThePathTakesTheFirstMinimum)
{
    AI_3D_Eikonal e(4, 3, 6);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            auto trace = std::make_shared<Array_Float_1D>(6);
            trace->fill(2.0f);
            e.input_set(i, j, trace);
        }
    testing::internal::CaptureStdout();
    e.convert_input_to_slowness(0.1);
    e.propagate();
    e.compute_minimum_time_path();
    testing::internal::GetCapturedStdout();
    for (int32_t k = 0; k < 6; ++k) {
        // Uniform coherence becomes slowness 1, so each layer adds 10 to the time. All nodes of a
        // layer then tie, and the path must settle on index 0 in both directions.
        EXPECT_NEAR(e.m_time->get(2, 1, k), 10.0 * k, 1e-3) << k;
        EXPECT_EQ(e.m_pathI->get(k), 0);
        EXPECT_EQ(e.m_pathJ->get(k), 0);
    }
    EXPECT_NEAR(e.m_slowness->get(0, 0, 0), 1.0f, 1e-6);
}

TEST(AI3DEikonal, PathFollowsTheCoherentChannel)
{
    // Coherence only at (5, 2), away from the first node: slowness 1 there,
    // 11 elsewhere.
    const int32_t nt = 16;
    AI_3D_Eikonal e(8, 4, nt);
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            auto trace = std::make_shared<Array_Float_1D>(nt);
            for (int32_t k = 0; k < nt; ++k) trace->m_data[k] = (j == 2 && i == 5) ? 1.0f : -3.0f;
            e.input_set(i, j, trace);
        }
    EXPECT_EQ(e.m_input->get(0, 0, 0), 0.0f) << "negative coherence stored as 0";
    testing::internal::CaptureStdout();
    e.convert_input_to_slowness(0.1);
    e.propagate();
    e.compute_minimum_time_path();
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(e.m_slowness->get(0, 0, 3), 11.0f, 1e-4);
    // Starts at 1 because in layer 0 all nodes have time 0, so nothing there favours the channel.
    for (int32_t k = 1; k < nt; ++k) {
        EXPECT_EQ(e.m_pathI->get(k), 5) << k;
        EXPECT_EQ(e.m_pathJ->get(k), 2) << k;
    }
}

TEST(AI3DEikonal, BadInputIsReportedAndNotStored)
{
    AI_3D_Eikonal e(3, 2, 5);
    Reports reports;
    auto shortTrace = std::make_shared<Array_Float_1D>(4);
    shortTrace->fill(1.0f);
    e.input_set(0, 0, shortTrace);
    auto trace = std::make_shared<Array_Float_1D>(5);
    trace->fill(1.0f);
    e.input_set(3, 0, trace);
    e.input_set(0, -1, trace);
    e.input_set(0, 0, nullptr);
    // One report per call, in call order: wrong trace length, i past the end, negative j, null
    // trace.
    const std::vector<std::string> expected = {"bad3", "bad", "bad", "bad"};
    EXPECT_EQ(reports.messages(), expected);
    for (const auto& line : reports.lines()) EXPECT_NE(line.find("data/Velocity/actionintegralpicker"), std::string::npos);
    // Refreshes `max_value` before it is read. The rejected traces hold 1.0, so a maximum of 0
    // shows that none of them was stored.
    e.m_input->update_min_max();
    EXPECT_EQ(e.m_input->max_value, 0.0f);
}

// The layer sweeps of `propagate` give exactly what the node updates of the
// volume give in the same order.
TEST(AI3DEikonal, PropagateMatchesTheNodeUpdatesOnTheVolume)
{
    const int32_t nv = 7, ne = 5, nt = 9;
    AI_3D_Eikonal e(nv, ne, nt);
    uint32_t seed = 12345;
    for (int32_t i = 0; i < nv; ++i)
        for (int32_t j = 0; j < ne; ++j) {
            auto trace = std::make_shared<Array_Float_1D>(nt);
            for (int32_t k = 0; k < nt; ++k) {
                // Unsigned arithmetic wraps modulo 2^32, so the fixed seed repeats the same values
                // on every run. The top 24 bits divided by 2^24 give a float in [0, 1) without
                // rounding.
                seed = seed * 1664525u + 1013904223u;
                trace->m_data[k] = static_cast<float>(seed >> 8) / 16777216.0f;
            }
            e.input_set(i, j, trace);
        }
    testing::internal::CaptureStdout();
    e.convert_input_to_slowness(0.1);
    e.propagate();
    testing::internal::GetCapturedStdout();
    // A copy is needed because the loops below overwrite `m_time` in place.
    const auto swept = e.m_time->clone();

    // Puts back the starting state: time 0 on the first layer, `m_timeInit` on the rest.
    for (int32_t i = 0; i < nv; ++i)
        for (int32_t j = 0; j < ne; ++j)
            for (int32_t k = 0; k < nt; ++k) e.m_time->m_data[i][j][k] = k == 0 ? 0.0f : e.m_timeInit;
    // A layer is finished before the next one starts. Each node gets eight updates: two
    // repetitions, i up and down, j forward and back. Later updates see earlier results, so
    // changing the order here or in `propagate` can break the exact comparison below.
    for (int32_t k = 1; k < nt; ++k)
        for (int repetition = 0; repetition < 2; ++repetition)
            for (const bool up : {true, false})
                for (int32_t n = 0; n < nv; ++n) {
                    const int32_t i = up ? n : nv - 1 - n;
                    for (int32_t j = 0; j < ne; ++j) e.update_node(i, j, k);
                    for (int32_t j = ne - 1; j >= 0; --j) e.update_node(i, j, k);
                }
    for (int32_t i = 0; i < nv; ++i)
        for (int32_t j = 0; j < ne; ++j)
            for (int32_t k = 0; k < nt; ++k) ASSERT_EQ(e.m_time->m_data[i][j][k], swept->m_data[i][j][k]) << i << j << k;
    // Rules out a match between two volumes that are merely all zero.
    EXPECT_GT(swept->m_data[3][2][nt - 1], 0.0f);
}
