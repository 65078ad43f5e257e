/*
 * Checks how SWI_ParticleMotionAnalysis fits a running line between summed horizontal and summed
 * vertical records and what residual that line leaves. Each test starts from linearSet, whose
 * records obey a known line, then swaps in other gathers where it needs a different relation or an
 * incomplete set. Work flows through the object's public fields: select_trace picks the sample
 * arrays, fit_lines fills slope and intercept, and compute produces the result gather.
 */
#include "data/SWI/swi_particlemotionanalysis.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Tarnwick;

namespace {

// A gather of `traces` traces of `samples` samples, sample j of trace t = f(t, j).
std::shared_ptr<Gather> makeGather(int32_t traces, int32_t samples, const std::function<float(int, int)>& f)
{
    auto g = std::make_shared<Gather>();
    for (int32_t t = 0; t < traces; ++t) {
        auto s = std::make_shared<Array_Float_1D>(samples);
        for (int32_t j = 0; j < samples; ++j) s->m_data[j] = f(t, j);
        g->newTrace()->setSampleArray(s);
    }
    return g;
}

// The trace number shifts the phase by one radian, so neighbouring traces differ. The quadratic
// term reaches about 1592 at sample 399.
float wiggle(int t, int j)
{
    return static_cast<float>(std::sin(0.37 * j + t) * 50.0 + 0.01 * j * j);
}

// Four gathers in which the summed vertical record is 2 x summed horizontal + 3.
SWI_ParticleMotionAnalysis linearSet(int32_t traces, int32_t samples)
{
    SWI_ParticleMotionAnalysis a;
    // Separate makeGather calls give equal values in separate arrays, so changing one gather
    // cannot alter another.
    a.horizontal = makeGather(traces, samples, wiggle);
    a.vertical = makeGather(traces, samples, wiggle);
    a.summed_horizontal = makeGather(traces, samples, wiggle);
    a.summed_vertical = makeGather(traces, samples, [](int t, int j) { return 2.0f * wiggle(t, j) + 3.0f; });
    return a;
}

// Returns a copy, so a snapshot taken before a call still holds the old values afterwards.
std::vector<float> samplesOf(const std::shared_ptr<Gather>& g, int32_t t)
{
    const auto s = g->getTrace(t, false)->getSamples();
    return std::vector<float>(s->m_data, s->m_data + s->length);
}

}  // namespace

TEST(SWI_ParticleMotionAnalysis, IncompleteSetsChangeNothing)
{
    struct Case {
        const char* name;
        int32_t traces;
        int32_t verticalTraces;
    };
    for (const Case& c : {Case{"two traces", 2, 2}, Case{"vertical one short", 5, 4}}) {
        SCOPED_TRACE(c.name);
        SWI_ParticleMotionAnalysis a = linearSet(c.traces, 60);
        a.vertical = makeGather(c.verticalTraces, 60, wiggle);
        const auto before = samplesOf(a.summed_vertical, 0);
        EXPECT_FALSE(a.is_ready());
        a.rescale();
        // Index 1 exists in both cases, so a refusal here comes from the incomplete set, not from
        // clamping.
        a.select_trace(1);
        a.compute(33);
        EXPECT_EQ(samplesOf(a.summed_vertical, 0), before);
        EXPECT_EQ(a.result, nullptr);
        // linearSet never sets selected_trace, so 20 is the object's initial value and shows that
        // select_trace(1) was ignored.
        EXPECT_EQ(a.selected_trace, 20);
        EXPECT_EQ(a.samples_horizontal, nullptr);
    }
}

TEST(SWI_ParticleMotionAnalysis, SelectTraceClampsTheIndex)
{
    SWI_ParticleMotionAnalysis a = linearSet(4, 30);
    a.select_trace(-5);
    EXPECT_EQ(a.selected_trace, 0);
    // Compares pointers, not samples. Several gathers hold equal values, so only identity shows
    // that the right array was picked.
    EXPECT_EQ(a.samples_summed_vertical, a.summed_vertical->getTrace(0, false)->getSamples());
    a.select_trace(99);
    EXPECT_EQ(a.selected_trace, 3);
    EXPECT_EQ(a.samples_horizontal, a.horizontal->getTrace(3, false)->getSamples());
}

// An exact line between the summed records leaves no residual inside the
// band, whatever the window; the band follows the clamped window.
TEST(SWI_ParticleMotionAnalysis, ExactLineLeavesZeroResidualInsideTheBand)
{
    struct Case {
        int32_t window;
        int32_t fitHalf;   // first centre sample fitted
        int32_t bandHalf;  // residual band c < j < n - c
    };
    const int32_t n = 400;
    // Window 33 reaches (33 - 1) / 2 = 16 samples to each side: of 400 samples, centres 16 to 383
    // are fitted and the band is 17 to 383. Window 500 exceeds the record, and there the two
    // limits differ: fits start at 49, the band at 80.
    for (const Case& c : {Case{1, 1, 1}, Case{33, 16, 16}, Case{500, 49, 79}}) {
        SCOPED_TRACE(c.window);
        SWI_ParticleMotionAnalysis a = linearSet(3, n);
        // fit_lines takes no trace index, so the trace has to be chosen first.
        a.select_trace(1);
        a.fit_lines(c.window);
        ASSERT_EQ(a.slope->length, static_cast<uint64_t>(n));
        EXPECT_EQ(a.slope->m_data[c.fitHalf - 1], 0.0f);
        EXPECT_NEAR(a.slope->m_data[c.fitHalf], 2.0f, 1e-3);
        EXPECT_NEAR(a.intercept->m_data[c.fitHalf], 3.0f, 1e-2);
        EXPECT_NEAR(a.slope->m_data[n - c.fitHalf - 1], 2.0f, 1e-3);
        EXPECT_EQ(a.slope->m_data[n - c.fitHalf], 0.0f);
        EXPECT_EQ(a.slope_copy->m_data[c.fitHalf], a.slope->m_data[c.fitHalf]);

        a.compute(c.window);
        ASSERT_NE(a.result, nullptr);
        ASSERT_EQ(a.result->traceCount(), 3);
        for (int32_t t = 0; t < 3; ++t) {
            const auto r = samplesOf(a.result, t);
            const auto sv = samplesOf(a.summed_vertical, t);
            for (int32_t j = 0; j < n; ++j) {
                // Both bounds are strict. Outside the band the residual must be exactly zero;
                // inside, the tolerance allows for float rounding in the fit.
                if (j > c.bandHalf && j < n - c.bandHalf)
                    ASSERT_NEAR(r[j], 0.0f, 0.05f) << "t " << t << " j " << j;
                else
                    ASSERT_EQ(r[j], 0.0f) << "t " << t << " j " << j;
            }
            // The input is left alone.
            EXPECT_NE(sv[c.bandHalf + 1], 0.0f);
        }
    }
}

// A record that is not a line in every window keeps a residual.
TEST(SWI_ParticleMotionAnalysis, CurvedRelationLeavesAResidual)
{
    SWI_ParticleMotionAnalysis a = linearSet(3, 200);
    // The sine repeats about every 17 samples, so a window of 33 spans nearly two swings. Values
    // of 50 and -50 both map to 25 while 0 maps to 0, which no single line can follow.
    a.summed_vertical = makeGather(3, 200, [](int t, int j) { return wiggle(t, j) * wiggle(t, j) * 0.01f; });
    a.compute(33);
    const auto r = samplesOf(a.result, 0);
    double energy = 0.0;
    // Absolute values keep positive and negative residuals from cancelling.
    for (int32_t j = 17; j < 183; ++j) energy += std::fabs(r[j]);
    EXPECT_GT(energy, 1.0);
}

TEST(SWI_ParticleMotionAnalysis, RescaleBringsBothSumsToACommonAmplitude)
{
    SWI_ParticleMotionAnalysis a = linearSet(3, 100);
    // Mean absolute 2 horizontally and 6 vertically.
    a.summed_horizontal = makeGather(3, 100, [](int, int j) { return j % 2 ? 2.0f : -2.0f; });
    // Both records average to zero when signs are kept, so the expected 2 and 6 require absolute
    // values.
    a.summed_vertical = makeGather(3, 100, [](int, int j) { return j % 2 ? -6.0f : 6.0f; });
    const auto horizontalBefore = samplesOf(a.horizontal, 1);

    testing::internal::CaptureStdout();
    a.rescale();
    const std::string out = testing::internal::GetCapturedStdout();
    // The averages combine as (6 + 2) / 2 = 4, and 4 x 2500 = 10000. One scalar serves both sums,
    // giving 2 x 2500 = 5000 and 6 x 2500 = 15000, so their 1 to 3 ratio survives.
    EXPECT_NE(out.find("SWI_ParticleMotionAnalysis::rescale() avg_dz 6\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SWI_ParticleMotionAnalysis::rescale() avg_dx 2\n"), std::string::npos);
    EXPECT_NE(out.find("SWI_ParticleMotionAnalysis::rescale() avg 4\n"), std::string::npos);
    EXPECT_NE(out.find("SWI_ParticleMotionAnalysis::rescale() scalar 2500\n"), std::string::npos);

    const auto sh = samplesOf(a.summed_horizontal, 2);
    const auto sv = samplesOf(a.summed_vertical, 2);
    bool noisy = false;
    for (int j = 0; j < 100; ++j) {
        ASSERT_NEAR(std::fabs(sh[j]), 5000.0f, 0.101f);  // noise below 0.1, float rounding
        ASSERT_NEAR(std::fabs(sv[j]), 15000.0f, 0.102f);
        // Scaling alone would give exactly 5000 everywhere, so one deviating sample proves that
        // noise was added.
        noisy = noisy || std::fabs(sh[j]) != 5000.0f;
    }
    EXPECT_TRUE(noisy);
    EXPECT_EQ(samplesOf(a.horizontal, 1), horizontalBefore);
}
