/*
 * Runs the correlation code on spikes, ramps and sines whose answers can be worked out by hand. It
 * covers a single pair of traces, the same pair cut into segments, the ordering and trimming of
 * the event list, and the correlation of interpolated traces over a time window. Results are left
 * in the correlation object's fields and one object often serves several calls, so the tests also
 * show that a call clears what the one before it left.
 */
#include "data/Shared/crosscorrelation.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "tests/tools/arraysupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::floats;

namespace {

// A spike at `at` in 10 samples.
std::shared_ptr<Array_Float_1D> spike(int at)
{
    // `at` must be 0 to 9, as the index isn't checked.
    std::vector<float> v(10, 0.0f);
    v[static_cast<size_t>(at)] = 1.0f;
    return floats(v);
}

// Signs 1 and -1 give mirrored ramps, which correlate negatively around lag 0.
std::shared_ptr<Array_Float_1D> ramp(int n, float sign)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = sign * static_cast<float>(i);
    return floats(v);
}

}  // namespace

TEST(CrossCorrelation, SpikeAgainstItselfAndDelayed)
{
    CrossCorrelation cc;
    // Before the first call the curve has room for lags -10 to 10: 2 * 10 + 1 = 21.
    EXPECT_EQ(cc.m_correlation->length, 21u);
    cc.correlate(spike(1), spike(1), 1, true);
    EXPECT_EQ(cc.m_maxLag, 3) << "the lag range is at least 3";
    // Lags -3 to 3 take 2 * 3 + 1 = 7 entries, and lag k sits at index k + 3, so index 3 is lag 0.
    ASSERT_EQ(cc.m_correlation->length, 7u);
    EXPECT_NEAR(cc.m_correlation->m_data[3], 1.0f, 1e-6);
    // Raw spikes that miss each other would give 0; the values are negative because the mean is
    // taken off first.
    for (int k : {0, 1, 2, 4, 5, 6}) EXPECT_LT(cc.m_correlation->m_data[k], 0.0f) << k;
    EXPECT_EQ(cc.m_found, 1);
    EXPECT_EQ(cc.m_bestLag, 0);
    EXPECT_EQ(cc.m_bestLagRefined, 0.0f);
    ASSERT_EQ(cc.EventList.size(), 1u);
    EXPECT_EQ(cc.EventList[0].first, 0.0f);
    EXPECT_EQ(cc.m_nearestPeakLag, 0);

    // The second trace late by 2 samples: lag +2. By 3 with L = 3 the peak is
    // at the edge: no event, and the refined lag is the whole one.
    cc.correlate(spike(1), spike(3), 3, true);
    // Lag 2 is index 5, which still has a neighbour on both sides.
    EXPECT_EQ(cc.m_bestLag, 2);
    cc.correlate(spike(1), spike(4), 3, true);
    EXPECT_EQ(cc.m_bestLag, 3);
    EXPECT_EQ(cc.m_bestLagRefined, 3.0f);
    EXPECT_TRUE(cc.EventList.empty());
    // With no event, the value falls back to -9999 and doesn't keep the peak of an earlier call.
    EXPECT_EQ(cc.m_nearestPeakValue, -9999.0f);
    EXPECT_EQ(cc.m_nearestPeakLag, 10000) << "some lag was positive";
}

TEST(CrossCorrelation, NothingPositiveOrNothingToCorrelate)
{
    CrossCorrelation cc;
    struct Case {
        const char* name;
        std::shared_ptr<Array_Float_1D> x, y;
        bool zeroCurve;
    };
    const std::vector<Case> cases = {
        {"negative at every lag", ramp(20, 1), ramp(20, -1), false},
        {"constant", floats(std::vector<float>(20, 2.0f)), ramp(20, 1), true},
        {"null", nullptr, ramp(20, 1), true},
        {"different lengths", ramp(20, 1), ramp(21, 1), true},
    };
    for (const Case& c : cases) {
        // A planted event, so the list is empty afterwards only if the call clears it, also when
        // the input is refused.
        cc.EventList.emplace_back(1.0f, 1.0f);
        cc.correlate(c.x, c.y, 3, true);
        EXPECT_EQ(cc.m_found, 0) << c.name;
        EXPECT_TRUE(cc.EventList.empty()) << c.name;
        EXPECT_EQ(cc.m_bestLagRefined, 0.0f) << c.name;
        EXPECT_EQ(cc.m_maxCorrelation, 0.0f) << c.name;
        EXPECT_EQ(cc.m_nearestPeakValue, -9999.0f) << c.name;
        // Two outcomes share the same empty result: input that can't be correlated leaves a curve
        // of zeros, while the mirrored ramps leave a real curve that is below 0 throughout.
        for (uint64_t k = 0; k < cc.m_correlation->length; ++k)
            if (c.zeroCurve)
                EXPECT_EQ(cc.m_correlation->m_data[k], 0.0f) << c.name;
            else
                EXPECT_LT(cc.m_correlation->m_data[k], 0.0f) << c.name;
    }
}

TEST(CrossCorrelation, Segments)
{
    // A ramp's correlation falls away from lag 0: one event per correlation,
    // so the event count is the number of segments correlated.
    struct Case {
        int samples;
        int pieces;
        size_t events;
    };
    // Asking for 6 pieces of 50 samples gives the same 7 segments as asking for 4, and 36 samples
    // in 4 pieces are correlated just once.
    const std::vector<Case> cases = {{50, 2, 3}, {50, 6, 7}, {50, 4, 7}, {36, 4, 1}, {50, 1, 1}};
    CrossCorrelation cc;
    for (const Case& c : cases) {
        cc.computeCrossCorrelation(ramp(c.samples, 1), ramp(c.samples, 1), 3, c.pieces);
        EXPECT_EQ(cc.EventList.size(), c.events) << c.samples << " samples, " << c.pieces << " pieces";
        for (const auto& e : cc.EventList) EXPECT_NEAR(e.first, 0.0f, 1e-6);
    }
    // 12 is 50 / 4 in whole numbers. Seven segments of 12 would need 84 samples end to end, so
    // they have to overlap to fit into 50.
    EXPECT_EQ(cc.m_segmentX->length, 12u);
    EXPECT_EQ(cc.m_segmentZ->length, 12u);

    // Refused input is reported on standard output; the texts are compared exactly, one line per
    // call and in call order.
    testing::internal::CaptureStdout();
    cc.computeCrossCorrelation(nullptr, ramp(50, 1), 3, 4);
    cc.computeCrossCorrelation(ramp(49, 1), ramp(50, 1), 3, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CrossCorrelation::computeCrossCorrelation nullptr\nCrossCorrelation::computeCrossCorrelation bad len\n");
    // The last case above left one event, so a refused call must empty the list too.
    EXPECT_TRUE(cc.EventList.empty());
}

TEST(CrossCorrelation, SortEvents)
{
    CrossCorrelation cc;
    // Pairs of lag and correlation. Comparisons with a not-a-number are false both ways, so a
    // plain descending order wouldn't give it a fixed place.
    cc.EventList = {{1, 0.2f}, {2, 0.9f}, {3, std::numeric_limits<float>::quiet_NaN()}, {4, 0.5f}};
    EXPECT_TRUE(cc.sort_events(3, false));
    // The limit of 3 cuts the list after sorting, so the not-a-number at lag 3 is the one dropped.
    ASSERT_EQ(cc.EventList.size(), 3u);
    EXPECT_EQ(cc.EventList[0].first, 2);
    EXPECT_EQ(cc.EventList[1].first, 4);
    EXPECT_EQ(cc.EventList[2].first, 1) << "a not-a-number correlation sorts last";
    EXPECT_TRUE(cc.sort_events(0, false));
    ASSERT_EQ(cc.EventList.size(), 1u) << "at least one event is kept";
    EXPECT_EQ(cc.EventList[0].first, 2);

    testing::internal::CaptureStdout();
    cc.EventList = {{1.5f, 0.25f}, {2, 0.5f}};
    cc.sort_events(1, true);
    // The list is printed twice: sorted but still with 2 events, then cut down to 1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CrossCorrelation::print_events  k 0 EventList.size() 2 EventList[k].first 2 EventList[k].second 0.5\n"
              "CrossCorrelation::print_events  k 1 EventList.size() 2 EventList[k].first 1.5 EventList[k].second 0.25\n"
              "CrossCorrelation::print_events  k 0 EventList.size() 1 EventList[k].first 2 EventList[k].second 0.5\n");
}

TEST(CrossCorrelation, WindowCorrelation)
{
    std::vector<float> wave(100), negative(100);
    for (int i = 0; i < 100; ++i) {
        // One period is 2 * pi / 0.3, about 21 samples, or about 42 time units at the spacing of 2
        // set below.
        wave[static_cast<size_t>(i)] = std::sin(0.3f * static_cast<float>(i));
        negative[static_cast<size_t>(i)] = -wave[static_cast<size_t>(i)];
    }
    auto a = std::make_shared<LinearArrayInterpolator1D>();
    auto b = std::make_shared<LinearArrayInterpolator1D>();
    a->set_array(floats(wave), 0.0f, 2.0f);
    b->set_array(floats(negative), 0.0f, 2.0f);
    EXPECT_NEAR(window_correlation(a, a, 10, 150, 1, 0), 1.0f, 1e-5);
    EXPECT_NEAR(window_correlation(a, b, 10, 150, 1, 0), -1.0f, 1e-5);
    // Within a shift of 1 the two waves stay nearly opposite, so each correlation is close to -1
    // and the floor of 0 is returned.
    EXPECT_EQ(window_correlation_max(a, b, 10, 150, 1, 1), 0.0f) << "never below 0";
    // Half a period is about 21 time units, within the allowed 25, and there the negated wave
    // lines up with the original.
    EXPECT_GT(window_correlation_max(a, b, 10, 150, 1, 25), 0.9f) << "half a period away";
    struct Case {
        const char* name;
        float t0, t1, step, shift;
    };
    // A step of zero or less could never carry the window from t0 up to t1, so these must return
    // at once with 0.
    const std::vector<Case> nothing = {
        {"t1 < t0", 20, 10, 1, 0},
        {"zero step", 10, 150, 0, 0},
        {"negative step", 10, 150, -1, 0},
    };
    for (const Case& c : nothing) {
        EXPECT_EQ(window_correlation(a, a, c.t0, c.t1, c.step, c.shift), 0.0f) << c.name;
        EXPECT_EQ(window_correlation_max(a, a, c.t0, c.t1, c.step, 5), 0.0f) << c.name;
    }
    EXPECT_EQ(window_correlation(nullptr, a, 10, 150, 1, 0), 0.0f);
    // A negative largest shift leaves no shift to try, not even 0, where a trace against itself
    // would give 1.
    EXPECT_EQ(window_correlation_max(a, a, 10, 150, 1, -1), 0.0f);
}
