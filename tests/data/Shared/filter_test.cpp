/*
 * Checks a trapezoid frequency response and the filter that applies it to traces in place. The
 * filter samples the response into an array of gains, one per bin of the padded transform, and
 * multiplies a trace's spectrum by them. It needs a response before apply has any effect, and it
 * keeps the gains between calls until the trace length, the sample interval or the response
 * changes. The tests see a rebuild as a change in the pointer that gains() returns, and see
 * refusals through the collected messages.
 */
#include "data/Shared/filter.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

const double kPi = 3.14159265358979323846;

using Strings = std::vector<std::string>;

// Gives a trace of n equal samples; tests that need a signal write over m_data afterwards.
std::shared_ptr<Array_Float_1D> samples(int n, float value = 0.0f)
{
    auto a = std::make_shared<Array_Float_1D>(n);
    a->resize(n);
    a->fill(value);
    return a;
}

}  // namespace

TEST(FilterResponseBandPass, TrapezoidOfDefaultCorners)
{
    FilterResponse_BandPass band;
    // The response rises linearly from 5.111 to 10, stays at 1 up to 35 and falls to 0 at 45.55.
    // The halfway points of the ramps, (5.111 + 10) / 2 = 7.5555 and (35 + 45.55) / 2 = 40.275,
    // must give 0.5.
    const std::vector<std::pair<float, float>> table = {
        {-1.0f, 0.0f},   {0.0f, 0.0f},    {5.111f, 0.0f}, {7.5555f, 0.5f}, {10.0f, 1.0f},   {20.0f, 1.0f},
        {35.0f, 1.0f},   {40.275f, 0.5f}, {45.55f, 0.0f}, {45.6f, 0.0f},   {250.0f, 0.0f},
    };
    for (const auto& row : table) EXPECT_NEAR(band.response(row.first), row.second, 1e-5) << row.first;
    EXPECT_EQ(band.corner4(), 45.55f);

    Reports reports;
    // A NaN makes every ordering comparison false, so it belongs to none of the trapezoid's
    // ranges; the result is a report and a gain of 0.
    EXPECT_EQ(band.response(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(reports.messages(), Strings{"Should not reach here "});
}

TEST(FilterResponseBandPass, SetKeepsCornersOrdered)
{
    struct Case {
        float in[4];
        float out[4];
    };
    // A negative first corner becomes 0, and a corner below the one before it is moved to 0.01
    // above that one. In the first case this carries through: 5 becomes 10.01, then 3 becomes
    // 10.02 and 1 becomes 10.03.
    const std::vector<Case> cases = {
        {{10, 5, 3, 1}, {10, 10.01f, 10.02f, 10.03f}},
        {{-3, 6, 35, 45}, {0, 6, 35, 45}},
        {{2, 4, 8, 16}, {2, 4, 8, 16}},
    };
    for (const auto& c : cases) {
        FilterResponse_BandPass band;
        band.set(c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_FLOAT_EQ(band.corner1(), c.out[0]);
        EXPECT_FLOAT_EQ(band.corner2(), c.out[1]);
        EXPECT_FLOAT_EQ(band.corner3(), c.out[2]);
        EXPECT_FLOAT_EQ(band.corner4(), c.out[3]);
    }
}

TEST(FilterFreqDomain, GainsSampleTheResponseAtTheBins)
{
    auto band = std::make_shared<FilterResponse_BandPass>();
    Filter_FreqDomain filter;
    filter.set_response(band);
    filter.build_response(2.0f, 1000.0f);
    ASSERT_EQ(filter.size(), 1024);
    const float* g = filter.gains()->m_data;
    ASSERT_EQ(filter.gains()->length, 1024u);
    // With 1024 gains at 2 ms the bins are 1000 / (1024 * 2) = 0.48828125 Hz apart, and bin 512 is
    // the highest frequency, 250 Hz.
    for (int i = 0; i <= 512; ++i) ASSERT_NEAR(g[i], band->response(i * 0.48828125f), 1e-6) << i;
    // The upper half mirrors the lower, so bin 1023 equals bin 1. Real gains that are even in this
    // way keep a real trace real and shift no phase.
    for (int i = 513; i < 1024; ++i) ASSERT_EQ(g[i], g[1024 - i]) << i;
    EXPECT_EQ(g[0], 0.0f);  // a constant offset is removed
    EXPECT_GT(g[41], 0.99f);
}

// A 2 ms trace of 1024 samples with components at bins 4 (1.95 Hz), 41
// (20.0 Hz) and 205 (100.1 Hz), plus an offset: the default band keeps the
// middle one alone, without changing its phase.
TEST(FilterFreqDomain, DefaultBandPassKeepsTheMiddleComponent)
{
    auto filter = std::make_shared<Filter_FreqDomain>();
    filter->set_response(std::make_shared<FilterResponse_BandPass>());
    const int n = 1024;
    std::vector<double> middle(n);
    auto trace = samples(n);
    for (int j = 0; j < n; ++j) {
        // Each component completes a whole number of cycles in the 1024 samples and so occupies
        // its own bin without leaking into others. Bins 4 and 205 fall outside 5.111 to 45.55 Hz
        // and vanish, while bin 41 lies on the flat top and keeps its amplitude.
        middle[j] = 0.7 * std::cos(2 * kPi * 41 * j / n + 0.4);
        trace->m_data[j] = static_cast<float>(1.5 + 2.0 * std::cos(2 * kPi * 4 * j / n) + middle[j] +
                                              1.2 * std::sin(2 * kPi * 205 * j / n));
    }
    filter->apply(trace, 2.0f);
    EXPECT_EQ(trace->length, 1024u);
    for (int j = 0; j < n; ++j) ASSERT_NEAR(trace->m_data[j], middle[j], 2e-5) << j;
}

TEST(FilterFreqDomain, RealTransformPathGivesTheComplexTransformsTrace)
{
    // The filter as the full complex spectrum times the even gains, back and
    // the real part kept, on noise of several lengths (padded and exact).
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Filter_FreqDomain filter;
    filter.set_response(std::make_shared<FilterResponse_BandPass>());
    // 3 is the shortest trace the filter takes. One filter serves all the lengths, so its gains
    // must follow each change.
    for (int n : {3, 5, 64, 1000, 1001, 2048, 3000}) {
        auto trace = samples(n);
        for (int j = 0; j < n; ++j) trace->m_data[j] = value(generator);
        auto expected = samples(n);
        // apply overwrites the trace, so the copy has to be made first.
        std::copy(trace->m_data, trace->m_data + n, expected->m_data);
        filter.apply(trace, 2.0f);

        FFT_1D fft;
        ASSERT_TRUE(fft.compute(expected, 1));
        const auto re = fft.array("Real");
        const auto im = fft.array("Imag");
        // The loop below uses one index for the gains and the spectrum, which is valid only if
        // both were padded to the same length.
        ASSERT_EQ(re->length, static_cast<uint64_t>(filter.size()));
        for (int i = 0; i < filter.size(); ++i) {
            re->m_data[i] *= filter.gains()->m_data[i];
            im->m_data[i] *= filter.gains()->m_data[i];
        }
        ASSERT_TRUE(fft.inverse(expected));
        for (int j = 0; j < n; ++j) ASSERT_NEAR(trace->m_data[j], expected->m_data[j], 2e-6) << n << " sample " << j;
    }
}

TEST(FilterFreqDomain, GainsAreRebuiltOnlyWhenLengthOrIntervalChange)
{
    Filter_FreqDomain filter;
    filter.set_response(std::make_shared<FilterResponse_BandPass>());
    filter.apply(samples(1000, 1.0f), 2.0f);
    struct Step {
        int length;
        float dt;
        bool rebuilt;
    };
    // The steps run in order, each starting from the state the last one left. A shift of 0.005 in
    // the interval keeps the gains, and 2.02 replaces them. Going from 1000 to 1001 samples
    // rebuilds although both pad to 1024, so the trace length itself is what counts.
    const std::vector<Step> steps = {
        {1000, 2.0f, false},   {1000, 2.005f, false}, {1000, 2.02f, true}, {1001, 2.02f, true},
        {1001, 2.02f, false},  {1000, 2.02f, true},
    };
    for (const auto& s : steps) {
        const auto before = filter.gains();
        filter.apply(samples(s.length, 1.0f), s.dt);
        EXPECT_EQ(filter.gains() != before, s.rebuilt) << s.length << " " << s.dt;
        EXPECT_EQ(filter.size(), 1024);
    }
    // A new response always rebuilds.
    const auto before = filter.gains();
    filter.set_response(std::make_shared<FilterResponse_BandPass>());
    // Length and interval repeat the last step, which leaves the new response as the sole cause of
    // a rebuild.
    filter.apply(samples(1000, 1.0f), 2.02f);
    EXPECT_NE(filter.gains(), before);
}

TEST(FilterFreqDomain, TracesItCannotFilter)
{
    Filter_FreqDomain filter;
    // Without a response nothing happens.
    auto t = samples(100, 1.0f);
    {
        Reports reports;
        filter.apply(t, 2.0f);
        filter.apply(nullptr, 2.0f);
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(t->m_data[50], 1.0f);
    }
    filter.set_response(std::make_shared<FilterResponse_BandPass>());
    // This leaves the filter with gains from a usable trace, so the refusal that follows cannot be
    // put down to missing gains.
    filter.apply(samples(1000, 1.0f), 2.0f);
    // Two samples after a longer trace: refused, reported, left alone.
    {
        Reports reports;
        auto two = samples(2, 3.0f);
        filter.apply(two, 2.0f);
        // One refused call leaves all three messages, in this order.
        EXPECT_EQ(reports.messages(), (Strings{"(inputReal->length() <= 2)", "Dammit", "m_mostRecentLength < 2"}));
        EXPECT_EQ(two->m_data[0], 3.0f);
        EXPECT_EQ(two->m_data[1], 3.0f);
    }
    // A sample interval that is not a number is reported once per rebuild,
    // not once per bin, and leaves a finite trace.
    {
        Reports reports;
        auto u = samples(500, 1.0f);
        // The same trace is filtered twice with the same bad interval, and the single message
        // shows that the second call did not rebuild, even though a NaN never compares equal to
        // itself.
        filter.apply(u, std::numeric_limits<float>::quiet_NaN());
        filter.apply(u, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(reports.messages(), Strings{"bad sample interval"});
        for (int j = 0; j < 500; ++j) ASSERT_TRUE(std::isfinite(u->m_data[j]));
    }
}
