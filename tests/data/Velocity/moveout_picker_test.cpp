/*
 * Builds synthetic gathers holding one event of known velocity and eta, loads them into a picker
 * and checks what it picks at the event's zero-offset time. A pick depends on the preceding load,
 * which sets the ready flag, and on limits and window length set on the picker between calls. The
 * tests cover a successful search and the fallback when there is nothing to measure.
 */
#include "data/Velocity/moveout_picker.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Velocity/moveout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr float kDigi = 4.0f;
// The axis ends at 499 * 4 = 1996 ms, so the 800 ms event stays on it even at offset 2400, where
// velocity 2500 and eta 0 give about 1250 ms.
constexpr int32_t kCount = 500;

// `traces` traces at offsets 100, 200, ... with a Ricker event at t0 on the
// non-hyperbolic curve of (velocity, eta).
std::shared_ptr<Gather> eventGather(int32_t traces, double t0, double velocity, double eta)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, kDigi, kCount);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    for (int32_t n = 0; n < traces; ++n) {
        const double x = 100.0 * (n + 1);
        const double t = Moveout::time_eta(t0, x, velocity, eta);
        std::vector<float> samples(kCount, 0.0f);
        for (int32_t k = 0; k < kCount; ++k) {
            // Times are in ms, so 0.025 is a 25 Hz peak frequency; a is 0 at the arrival, where
            // the wavelet peaks at 1.
            const double a = M_PI * 0.025 * (k * kDigi - t);
            samples[k] = static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
        }
        auto trace = g->newTrace();
        trace->setSamples(kCount, samples.data(), true);
        trace->m_startTime = 0.0f;
        trace->m_sampleInterval = kDigi;
        trace->setHeader(slot, x);
    }
    return g;
}

}  // namespace

TEST(MoveoutPicker, FindsTheVelocityAndEtaOfAnEvent)
{
    struct Case {
        double velocity, eta;
        float etaMin, etaMax;
    };
    // Equal eta limits in the first case hold eta at 0 and leave only velocity to search; the
    // second searches both.
    for (const Case c : {Case{2500.0, 0.0, 0.0f, 0.0f}, Case{2800.0, 0.15, -0.1f, 0.3f}}) {
        SCOPED_TRACE(c.velocity);
        Moveout_Picker picker(0.0f, kDigi, kCount);
        picker.gather_set(eventGather(24, 800.0, c.velocity, c.eta));
        ASSERT_TRUE(picker.m_ready);
        EXPECT_EQ(picker.m_traceCount, 24);
        EXPECT_DOUBLE_EQ(picker.m_maxOffset, 2400.0);
        picker.pick(800.0f, c.etaMin, c.etaMax, 1500.0f, 3500.0f);
        EXPECT_NEAR(picker.m_velocityPicked, c.velocity, 50.0);
        if (c.etaMax > c.etaMin) {
            EXPECT_NEAR(picker.m_etaPicked, c.eta, 0.08);
        }
        EXPECT_GT(picker.m_coherence, 0.5f);
        EXPECT_LE(picker.m_coherence, 1.0f);
        EXPECT_EQ(picker.m_windowSamples, 50);
    }
}

TEST(MoveoutPicker, TooFewTracesOrNoEnergyLeaveTheCentreOfTheRanges)
{
    // Four traces: not ready.
    Moveout_Picker few(0.0f, kDigi, kCount);
    few.gather_set(eventGather(4, 800.0, 2500.0, 0.0));
    EXPECT_FALSE(few.m_ready);
    // The centres are (1500 + 3500) / 2 = 2500 and (-0.1 + 0.3) / 2 = 0.1.
    few.pick(800.0f, -0.1f, 0.3f, 1500.0f, 3500.0f);
    EXPECT_FLOAT_EQ(few.m_velocityPicked, 2500.0f);
    EXPECT_FLOAT_EQ(few.m_etaPicked, 0.1f);
    EXPECT_EQ(few.m_coherence, 0.0f);

    // A stretch limit no ratio stays under: every candidate has zero energy.
    Moveout_Picker muted(0.0f, kDigi, kCount);
    muted.gather_set(eventGather(12, 800.0, 2500.0, 0.0));
    ASSERT_TRUE(muted.m_ready);
    muted.m_stretchLimit = 0.5f;
    muted.pick(800.0f, 0.0f, 0.0f, 1500.0f, 3500.0f);
    EXPECT_FLOAT_EQ(muted.m_velocityPicked, 2500.0f);
    EXPECT_EQ(muted.m_coherence, 0.0f);

    // A short window is widened to 10 samples; a later load of too few
    // traces makes a ready picker not ready again.
    muted.m_windowLength = 20.0f;
    // Raising the limit lets candidates contribute again on the gather already loaded.
    muted.m_stretchLimit = 30.0f;
    // 20 ms at 4 ms is 5 samples, below the minimum of 10.
    muted.pick(800.0f, 0.0f, 0.0f, 1500.0f, 3500.0f);
    EXPECT_EQ(muted.m_windowSamples, 10);
    EXPECT_EQ(muted.m_stack->length, 10u);
    muted.gather_set(nullptr);
    EXPECT_FALSE(muted.m_ready);
}
