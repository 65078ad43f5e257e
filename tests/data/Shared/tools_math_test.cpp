/*
 * Runs the numeric helpers on small synthetic traces and grids whose answers can be worked out by
 * hand: plane fit, gain control, energy ratio, cosine fit, axial smoothing, histogram and point
 * curve. Most of the trace routines overwrite the array they are given, so the tests copy the
 * samples first and compare afterwards. Several objects are used for more than one case on
 * purpose, to show what a reset, a clear or a failed call leaves behind.
 */
#include "data/Shared/tools_math.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/arraysupport.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::floats;

namespace {
// Returns a copy, so it still holds the old samples after the trace is changed in place.
std::vector<float> cellsOf(const Array_Float_1D& a)
{
    return std::vector<float>(a.m_data, a.m_data + a.length);
}
}  // namespace

TEST(MathTools, ConstructedState)
{
    MathTools tools;
    for (const auto& gain : {tools.m_gain1, tools.m_gain2, tools.m_gain3}) {
        ASSERT_TRUE(gain);
        EXPECT_EQ(gain->length, 1000u);
    }
    EXPECT_FALSE(tools.m_energyBackward || tools.m_energyForward || tools.m_ratio || tools.m_noisyCopy);
    EXPECT_EQ(tools.m_n, 0.0);
    EXPECT_EQ(tools.c0(), 0.0);
}

TEST(MathTools, PlaneFit)
{
    MathTools tools;
    auto plane = [](double u, double w) { return 1 + 2 * u - w; };
    tools.plane_add(plane(0, 0), 0, 0);
    tools.plane_add(plane(1, 0), 1, 0);
    // Three coefficients need three points. The failed call must keep the sums, because the next
    // point is added to the same two and the fit then succeeds.
    EXPECT_FALSE(tools.plane_solve());  // two points
    tools.plane_add(plane(0, 1), 0, 1);
    ASSERT_TRUE(tools.plane_solve());
    EXPECT_NEAR(tools.c0(), 1.0, 1e-12);
    EXPECT_NEAR(tools.c1(), 2.0, 1e-12);
    EXPECT_NEAR(tools.c2(), -1.0, 1e-12);

    // Many points with a scatter about the plane.
    tools.plane_reset();
    EXPECT_NEAR(tools.c1(), 2.0, 1e-12);  // results kept over a reset
    // The scatter changes sign from point to point, so it nearly cancels and moves the slope by
    // less than its own size of 0.01.
    for (int i = 0; i < 50; ++i) {
        const double u = i % 7, w = i % 5;
        tools.plane_add(plane(u, w) + ((i % 2) ? 0.01 : -0.01), u, w);
    }
    ASSERT_TRUE(tools.plane_solve());
    EXPECT_NEAR(tools.c1(), 2.0, 0.01);

    // Collinear points: the solver reports the singular system, all results 0.
    tools.plane_reset();
    // The points (i, 2i) lie on one line of the u-w plane, so many planes pass through them. There
    // are enough points, hence plane_solve() still returns true; a caller can tell the failure
    // only from the report and the zero coefficients.
    for (int i = 0; i < 4; ++i) tools.plane_add(i, i, 2 * i);
    // The error count belongs to a shared instance and may already be above 0, so only its
    // increase is tested.
    const auto before = ErrorReporter::instance().errorCount();
    EXPECT_TRUE(tools.plane_solve());
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
    EXPECT_EQ(tools.c0(), 0.0);
    EXPECT_EQ(tools.c1(), 0.0);
    EXPECT_EQ(tools.c2(), 0.0);
}

namespace {
// Even samples are positive and odd ones negative. The signs let a test see that a gain changes
// the magnitude only, and the average of the trace stays near 0.
std::shared_ptr<Array_Float_1D> alternating(const std::vector<float>& magnitudes)
{
    auto a = std::make_shared<Array_Float_1D>(magnitudes.size());
    for (size_t i = 0; i < magnitudes.size(); ++i) a->m_data[i] = (i % 2 ? -1.0f : 1.0f) * magnitudes[i];
    return a;
}
}  // namespace

TEST(MathTools, GainControl)
{
    MathTools tools;
    // A quiet half (1) and a loud half (10): the interior of both becomes 10,
    // the largest full-window mean.
    std::vector<float> m(40, 1.0f);
    std::fill(m.begin() + 20, m.end(), 10.0f);
    auto x = alternating(m);
    tools.agc(x, 10);
    // These samples are at least five away from the ends and from the step at 20, so a window of
    // 10 around them sees one half only. The quiet half then has mean 1 and gain 10 / 1, the loud
    // half gain 10 / 10.
    for (int i : {6, 10, 13, 26, 30, 33}) EXPECT_NEAR(std::fabs(x->m_data[i]), 10.0f, 1e-4) << i;
    EXPECT_FALSE(x->minmax_stale);  // minimum and maximum refreshed

    // Constant magnitude: unchanged, ends included.
    auto constant = alternating(std::vector<float>(30, 3.0f));
    // The local mean equals the largest mean, 3, so the gain is 1 everywhere. Near the ends this
    // holds only if the shorter windows are divided by the samples they really contain.
    tools.agc(constant, 10);
    for (uint64_t i = 0; i < 30; ++i) EXPECT_NEAR(std::fabs(constant->m_data[i]), 3.0f, 1e-5) << i;

    // Windows are limited to 10 .. 1000; a trace no longer than the window
    // is left alone; silence stays silence.
    auto a = alternating(m), b = alternating(m);
    tools.agc(a, 4);
    tools.agc(b, 10);
    EXPECT_EQ(cellsOf(*a), cellsOf(*b));
    // The ramp is longer than 1000 but shorter than 5000. Without the upper limit the first call
    // would find a window longer than the trace and leave it alone, and the two results would
    // differ.
    std::vector<float> ramp(1500);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 1.0f + static_cast<float>(i);
    auto c = alternating(ramp), d = alternating(ramp);
    tools.agc(c, 5000);
    tools.agc(d, 1000);
    EXPECT_EQ(cellsOf(*c), cellsOf(*d));
    // Length equal to the window is the boundary case and counts as too short: the samples must
    // come back exactly.
    auto ten = alternating(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const auto before = cellsOf(*ten);
    tools.agc(ten, 10);
    EXPECT_EQ(cellsOf(*ten), before);
    // A silent trace has mean 0 in each window, so a gain formed without a check would be a
    // division by zero and put NaN here.
    auto zero = std::make_shared<Array_Float_1D>(50);
    tools.agc(zero, 10);
    for (uint64_t i = 0; i < 50; ++i) EXPECT_EQ(zero->m_data[i], 0.0f);
    tools.agc(nullptr, 10);
}

TEST(MathTools, GainControlOfAListGivesEachTraceItsOwnGain)
{
    // Runs of four traces of one length go side by side; a trace of another
    // length, a silent one, a short one and a missing one break the runs.
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    auto trace = [&](size_t n, float loudness) {
        std::vector<float> m(n);
        // The factor runs from 1 to 37 and starts again, so the loudness changes within a trace
        // and the gain has something to even out.
        for (size_t i = 0; i < n; ++i) m[i] = loudness * std::fabs(noise(random)) * (1.0f + float(i % 37));
        return alternating(m);
    };
    // The silent trace stands inside the first run of equal lengths, so it shares a group with
    // loud ones. After the breaks come five more of length 500, one more than a group of four,
    // which leaves a single trace over.
    std::vector<std::shared_ptr<Array_Float_1D>> list = {trace(500, 1), trace(500, 2), trace(500, 0), trace(500, 3),
                                                         trace(500, 1), trace(333, 1), nullptr,       trace(8, 1),
                                                         trace(500, 5), trace(500, 1), trace(500, 1), trace(500, 2),
                                                         trace(500, 1)};
    std::vector<std::shared_ptr<Array_Float_1D>> alone;
    // The copies must be taken before the list call, which changes the traces in place.
    for (const auto& t : list) alone.push_back(t ? t->clone() : nullptr);
    const std::vector<float> before = cellsOf(*list[0]);
    MathTools together, single;
    together.agc(list, 40);
    for (const auto& t : alone) single.agc(t, 40);
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        if (!list[i]) continue;
        // The comparison is exact, so the grouped path has to give the same rounding as the path
        // for one trace, not just a close value.
        EXPECT_EQ(cellsOf(*list[i]), cellsOf(*alone[i]));
        EXPECT_EQ(list[i]->minmax_stale, alone[i]->minmax_stale);
    }
    // The gain did reach the traces.
    EXPECT_NE(cellsOf(*list[0]), before);
}

TEST(MathTools, EnergyRatio)
{
    MathTools tools;
    // The shortest trace accepted is 50 + 10 = 60 samples, so 59 is refused.
    EXPECT_FALSE(tools.sta_lta(std::make_shared<Array_Float_1D>(59), 5, 50, true, true));
    EXPECT_FALSE(tools.sta_lta(nullptr, 5, 50, true, true));

    // Quiet, then an onset at sample 60.
    std::vector<float> m(120, 0.01f);
    std::fill(m.begin() + 60, m.end(), 1.0f);
    auto ratio = alternating(m);
    ASSERT_TRUE(tools.sta_lta(ratio, 5, 50, true, true));
    // The start of the curve is set to exactly 0, not merely small.
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(ratio->m_data[i], 0.0f) << i;
    float last = 0.0f;
    float peak = 0.0f;
    for (uint64_t i = 0; i < ratio->length; ++i) {
        EXPECT_GE(ratio->m_data[i], last) << i;  // running maximum
        last = ratio->m_data[i];
        peak = std::max(peak, last);
    }
    // The curve is scaled so that its largest value is 1, which is what lets the loud part keep
    // its size when the trace is multiplied by it below.
    EXPECT_FLOAT_EQ(peak, 1.0f);
    // A forward window of 5 samples starting at 50 ends before the onset at 60, so the ratio there
    // still compares quiet with quiet.
    EXPECT_LT(ratio->m_data[50], 0.05f);  // well before the onset

    // Without the ratio output the trace is multiplied by the curve: the
    // quiet part before the onset is suppressed, the loud part kept in sign.
    auto trace = alternating(m);
    ASSERT_TRUE(tools.sta_lta(trace, 5, 50, true, false));
    EXPECT_EQ(trace->m_data[3], 0.0f);
    // Sample 100 is even and sample 101 odd, so the input is +1 and -1; the curve has reached 1 by
    // then.
    EXPECT_NEAR(trace->m_data[100], 1.0f, 1e-6);
    EXPECT_NEAR(trace->m_data[101], -1.0f, 1e-6);

    // A trace of exactly backward + 10 samples is measured; silence stays 0.
    auto silent = std::make_shared<Array_Float_1D>(60);
    EXPECT_TRUE(tools.sta_lta(silent, 5, 50, true, true));
    for (uint64_t i = 0; i < 60; ++i) EXPECT_EQ(silent->m_data[i], 0.0f);
}

// ---- dominant frequency -------------------------------------------------------------

namespace {
// cycles counts whole periods over the n samples, so a whole number falls on one bin of an n-point
// spectrum and the angular frequency is 2 pi cycles / n per sample.
std::shared_ptr<Array_Float_1D> cosine(int n, double cycles, double amplitude, double phase, double offset)
{
    auto a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i)
        a->m_data[i] = static_cast<float>(offset + amplitude * std::cos(2.0 * M_PI * cycles * i / n + phase));
    return a;
}
}  // namespace

TEST(DominantFrequency, FitsTheDominantCosine)
{
    DominantFrequency_V2 fit;
    EXPECT_FALSE(fit.m_valid);
    EXPECT_EQ(fit.m_n, 10);
    EXPECT_EQ(fit.m_spare50->length, 50u);

    auto trace = cosine(256, 8, 3.0, 0.7, 5.0);
    const auto before = cellsOf(*trace);
    fit.computeDominantFrequency(trace);
    ASSERT_TRUE(fit.m_valid);
    EXPECT_EQ(cellsOf(*trace), before) << "the trace is not modified";
    EXPECT_EQ(fit.best_index, 8);
    // Here 2 pi 8 / 256 is about 0.196 per sample. The frequency comes from a search over discrete
    // trials, so it may miss the true value by up to one step.
    EXPECT_NEAR(fit.Optimum_Frequency, 2.0 * M_PI * 8 / 256, fit.m_frequencyStep);
    EXPECT_NEAR(fit.Optimum_Amplitude, 3.0, 0.1);
    EXPECT_GT(fit.Optimum_CrossCorr, 0.99);
    EXPECT_GT(fit.Energy_Sine / fit.Energy_Output, 100.0);
    EXPECT_NEAR(fit.m_mean, 5.0f, 1e-4);
    EXPECT_EQ(fit.m_phaseSteps, 12);
    EXPECT_EQ(fit.m_frequencySteps, 20);

    struct Case {
        const char* name;
        std::shared_ptr<Array_Float_1D> trace;
    };
    const std::vector<Case> invalid = {
        {"constant", floats(std::vector<float>(64, 4.0f))},
        {"null", nullptr},
        // The spectrum peaks at bin 1.
        {"one cycle", cosine(64, 1, 1.0, 0.0, 0.0)},
    };
    for (const Case& c : invalid) {
        // The same object has just held a valid fit, so the first case also proves that a failed
        // call clears m_valid. Callers must test that flag before they use the Optimum values.
        fit.computeDominantFrequency(c.trace);
        EXPECT_FALSE(fit.m_valid) << c.name;
    }
}

TEST(DominantFrequency, DespikePeelsSinusoidsOff)
{
    DominantFrequency_V2 fit;
    // A strong cosine over weak noise: it is removed, the ends set to 0.
    auto trace = cosine(256, 8, 2.0, 0.3, 1.0);
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (uint64_t i = 0; i < trace->length; ++i) trace->m_data[i] += noise(generator);
    ASSERT_TRUE(fit.frequencyDespike(trace, 10.0));
    // Three samples at each end are zeroed, so the energy below is summed over 3 to 252, which
    // makes 250 samples.
    for (uint64_t i : {0ul, 1ul, 2ul, 253ul, 254ul, 255ul}) EXPECT_EQ(trace->m_data[i], 0.0f) << i;
    double energy = 0.0;
    // The offset of 1 is taken off because the routine removes the cosine but keeps the mean of
    // the trace.
    for (uint64_t i = 3; i < 253; ++i) energy += std::pow(trace->m_data[i] - 1.0, 2);
    EXPECT_LT(std::sqrt(energy / 250), 0.2) << "the mean and little else are left (the cosine's RMS was 1.41)";

    // Nothing beats the threshold, too short, or null: unchanged, false.
    auto kept = cosine(256, 8, 2.0, 0.3, 1.0);
    const auto before = cellsOf(*kept);
    EXPECT_FALSE(fit.frequencyDespike(kept, 1e9));
    EXPECT_EQ(cellsOf(*kept), before);
    auto nine = cosine(9, 2, 1.0, 0.0, 0.0);
    const auto nineBefore = cellsOf(*nine);
    // The threshold is 0, so it is the length of nine that causes the refusal.
    EXPECT_FALSE(fit.frequencyDespike(nine, 0.0));
    EXPECT_EQ(cellsOf(*nine), nineBefore);
    EXPECT_FALSE(fit.frequencyDespike(nullptr, 0.0));
    // Ten samples are taken; a cosine at bin 2 of 16 can be removed.
    EXPECT_TRUE(fit.frequencyDespike(cosine(10, 2.5, 1.0, 0.0, 0.0), 0.5));
}

TEST(DominantFrequency, SearchWithoutARangeVisitsOneTrial)
{
    DominantFrequency_V2 fit;
    fit.computeDominantFrequency(cosine(64, 4, 1.0, 0.0, 0.0));
    ASSERT_TRUE(fit.m_valid);
    // The fit above leaves a high correlation behind. Setting it to 0 lets the single trial, a
    // poorer match, be stored as the new optimum.
    fit.Optimum_CrossCorr = 0.0;
    // Equal ends have no step: one trial at the lower ends, no endless loop.
    fit.search(0.4, 0.4, 1.0, 1.0, 1.0);
    EXPECT_EQ(fit.Optimum_Frequency, 0.4);
    EXPECT_EQ(fit.Optimum_Phase, 1.0);
}

// ---- anisotropy ---------------------------------------------------------------------

TEST(AnisotropySmoother, AxialMean)
{
    // The shortened value of pi is needed: with M_PI, 29 degrees would differ by about 9e-9, more
    // than the 1e-9 allowed for the azimuth.
    const double s = 3.1415926 / 180.0;
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> entries;
        double azimuth, magnitude, misfit;
    };
    // Each entry is azimuth, value and weight, and the trial axes lie on whole degrees. For one
    // entry 0.5 rad is 28.65 degrees, so axis 29 wins; it is 0.00615 rad off, giving 2 cos(2 *
    // 0.00615) = 1.999849 and a misfit of sin(0.00615) squared = 3.7766e-5. An axis has no
    // direction, so pi - 0.1 counts as -0.1 and averages with 0.1 to 0. A misfit of -1 means that
    // it is not compared.
    const std::vector<Case> cases = {
        {"one entry", {{0.5, 2, 1}}, 29 * s, 1.999849, 3.7766e-5},
        {"axes across 0", {{0.1, 1, 1}, {M_PI - 0.1, 1, 1}}, 0.0, std::cos(0.2), std::pow(std::sin(0.1), 2)},
        {"a negative value counts in the weight only", {{0.0, 2, 1}, {0.0, -4, 1}}, 0.0, 1.0, 0.0},
        {"all negative", {{1.0, -1, 1}, {1.0, -2, 3}}, 57 * s, 0.0, -1},
        {"none", {}, 0.0, 0.0, 0.0},
    };
    auto smoother = AnisotropySmoother::create();
    for (const Case& c : cases) {
        smoother->clear();
        for (const auto& e : c.entries) smoother->add(e[0], e[1], e[2]);
        smoother->compute();
        EXPECT_NEAR(smoother->m_azimuth, c.azimuth, 1e-9) << c.name;
        EXPECT_NEAR(smoother->m_magnitude, c.magnitude, 1e-5) << c.name;
        if (c.misfit >= 0) {
            EXPECT_NEAR(smoother->m_misfit, c.misfit, 1e-8) << c.name;
        }
        // The weight is passed on only for a single entry; for several entries, or none, it is 0.
        EXPECT_EQ(smoother->m_weight, c.entries.size() == 1 ? c.entries[0][2] : 0.0) << c.name;
    }
}

TEST(AnisotropySmoother, GridFillsOutwardThenSmooths)
{
    AnisotropySmoother_Grid grid(5, 5);
    {
        Reports reports;
        // Row 5 is one past the end. The check on cell (4, 0) shows that the bad index is dropped
        // and not moved to the nearest row.
        grid.set(5, 0, 1.0, 1.0, 1.0);
        grid.set(0, -1, 1.0, 1.0, 1.0);
        EXPECT_EQ(reports.messages(), (std::vector<std::string>{"bad index", "bad index"}));
        EXPECT_FALSE(grid.m_known->m_data[4][0]);
    }
    testing::internal::CaptureStdout();
    grid.interpolate();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no known cell: nothing";
    EXPECT_EQ(grid.m_magnitude->m_data[2][2], 0.0f);

    grid.set(2, 2, 0.0, 2.0, 1.0);
    testing::internal::CaptureStdout();
    grid.interpolate();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AnisotropySmoother_Grid::interpolate   2  2\n");
    // The first sweep fills the centre's 8 neighbours from it alone; the
    // second the outer ring, damped by 0.95; a third meets no empty cell.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            // True for the centre as well as its 8 neighbours. Outside it the value is 2 * 0.95 =
            // 1.9.
            const bool ring = std::abs(i - 2) <= 1 && std::abs(j - 2) <= 1;
            EXPECT_TRUE(grid.m_known->m_data[i][j]);
            EXPECT_NEAR(grid.m_magnitude->m_data[i][j], ring ? 2.0f : 1.9f, 1e-5) << i << " " << j;
            EXPECT_EQ(grid.m_azimuth->m_data[i][j], 0.0f);
            EXPECT_EQ(grid.m_weight->m_data[i][j], i == 2 && j == 2 ? 1.0f : 0.0f) << "filled cells keep weight 0";
        }

    // Radius 0: each cell to the trial axis nearest its own azimuth.
    AnisotropySmoother_Grid pair(1, 2);
    // With radius 0 a cell sees only itself: 0.5 rad moves to 29 degrees, with the same 1.999849
    // as the single entry above, and a value of -1 ends as 0.
    pair.set(0, 0, 0.5, 2.0, 1.0);
    pair.set(0, 1, 1.0, -1.0, 1.0);
    AnisotropySmoother_Grid same(1, 2);
    same.set(0, 0, 0.5, 2.0, 1.0);
    same.set(0, 1, 1.0, -1.0, 1.0);
    same.smooth(-1);
    EXPECT_EQ(same.m_azimuth->m_data[0][0], 0.5f) << "a negative radius changes nothing";
    EXPECT_EQ(same.m_magnitude->m_data[0][1], -1.0f);
    pair.smooth(0);
    EXPECT_NEAR(pair.m_azimuth->m_data[0][0], 29 * 3.1415926 / 180, 1e-6);
    EXPECT_NEAR(pair.m_magnitude->m_data[0][0], 1.999849f, 1e-5);
    EXPECT_EQ(pair.m_magnitude->m_data[0][1], 0.0f) << "clipped at 0";

    // Smoothing a uniform field changes nothing.
    AnisotropySmoother_Grid uniform(3, 4);
    // Azimuth 0 is itself a trial axis, so it comes back exactly, and averaging equal values gives
    // 1.5 again, also at the edges where fewer neighbours exist.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) uniform.set(i, j, 0.0, 1.5, 1.0);
    uniform.smooth(2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(uniform.m_azimuth->m_data[i][j], 0.0f);
            EXPECT_NEAR(uniform.m_magnitude->m_data[i][j], 1.5f, 1e-6);
        }
}

// ---- histogram and point curve --------------------------------------------------------

TEST(Histogram, CountsAndBins)
{
    Histogram h(0.0, 1.0, 100);
    EXPECT_EQ(h.m_bins, 100);
    EXPECT_DOUBLE_EQ(h.m_width, 0.01);
    struct Case {
        const char* name;
        double value;
        bool force;
        int bin;  // -1: not counted
    };
    // 1.0 / 0.01 is 100, one past the last bin, so the maximum needs its own rule to land in 99.
    // Forcing moves values outside the range, infinities included, to the nearest end bin, but NaN
    // has no nearest end and is dropped even then.
    const std::vector<Case> cases = {
        {"the maximum lands in the last bin", 1.0, false, 99},
        {"the minimum", 0.0, false, 0},
        {"above, not forced", 1.5, false, -1},
        {"above, forced", 1.5, true, 99},
        {"below, forced", -3.0, true, 0},
        {"infinite, forced", std::numeric_limits<double>::infinity(), true, 99},
        {"minus infinite, forced", -std::numeric_limits<double>::infinity(), true, 0},
        {"not a number, forced", std::numeric_limits<double>::quiet_NaN(), true, -1},
        {"inside", 0.505, false, 50},
    };
    for (const Case& c : cases) {
        // The histogram carries over from case to case, so the expected state is the previous one
        // plus a single change. The weight 2 goes into the bin, while m_total rises by 1 per
        // counted value.
        const int64_t total = h.m_total;
        const std::vector<double> counts(h.m_counts->m_data, h.m_counts->m_data + 100);
        h.add(c.value, 2.0, c.force);
        EXPECT_EQ(h.m_total, total + (c.bin >= 0 ? 1 : 0)) << c.name;
        for (int b = 0; b < 100; ++b)
            EXPECT_EQ(h.m_counts->m_data[b], counts[b] + (b == c.bin ? 2.0 : 0.0)) << c.name << " bin " << b;
    }

    // Equal ends would make the width 0. The maximum is raised by 0.0001 and the 3 bins asked for
    // become 5, so the width stays above 0.
    Histogram few(2.0, 2.0, 3);
    EXPECT_EQ(few.m_bins, 5);
    EXPECT_DOUBLE_EQ(few.m_maximum, 2.0001);
}

TEST(Histogram, SaveCsv)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/NoiseHistogram.csv";
    Histogram h(0.0, 1.0, 100);
    // These counts tell the ways of rounding apart: 2.95 must print as 3, which rules out plain
    // truncation, and 2.85 as 2, which rules out rounding to nearest. -0.05 must print as 0
    // without a minus sign.
    h.m_counts->m_data[1] = 2.95;
    h.m_counts->m_data[2] = 2.85;
    h.m_counts->m_data[3] = -0.05;
    ASSERT_TRUE(h.save_csv(VelmoraAppData::root_path_of(path)));
    std::vector<std::string> lines;
    ASSERT_TRUE(VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, true));
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines[0], "0.000000,0.010000,0");
    EXPECT_EQ(lines[1], "0.010000,0.020000,3");
    EXPECT_EQ(lines[2], "0.020000,0.030000,2");
    EXPECT_EQ(lines[3], "0.030000,0.040000,0");
    EXPECT_EQ(lines[99], "0.990000,1.000000,0");

    Reports reports;
    // The folder does not exist and is not created: the save fails with one report.
    EXPECT_FALSE(h.save_csv(VelmoraAppData::root_path_of(dir.path().toStdString() + "/missing/folder.csv")));
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST(PointCurve, PiecewiseLinear)
{
    PointCurve curve;
    // -9999 is the answer of a curve without points, so callers must not take it for a real y.
    EXPECT_EQ(curve.value(1.0), -9999.0);
    curve.add(2, 0);
    EXPECT_EQ(curve.value(7.0), 0.0) << "one point: its y";
    // The points arrive in the order 2, 0, 1, so the lookups below depend on a sort by x.
    curve.add(0, 0);
    curve.add(1, 10);
    curve.add(1.0000005, 7);  // within 1e-6 of x = 1: ignored
    curve.add(std::numeric_limits<double>::quiet_NaN(), 3);
    EXPECT_EQ(curve.m_points.size(), 3u);
    EXPECT_EQ(curve.m_minX, 0.0);
    EXPECT_EQ(curve.m_maxX, 2.0);
    // Outside the points the end segments are extended: the first rises by 10 per unit, giving -10
    // at x = -1, and the last falls by 10, giving -10 at x = 3.
    const std::vector<std::pair<double, double>> cases = {{0.5, 5}, {1.5, 5}, {-1, -10}, {3, -10}, {1, 10}};
    for (const auto& [x, y] : cases) EXPECT_DOUBLE_EQ(curve.value(x), y) << x;
    EXPECT_TRUE(curve.m_sorted);

    curve.add(1.5, 0);
    curve.add(1.25, 20);
    EXPECT_FALSE(curve.m_sorted);
    // 1.2 is 0.2 / 0.25 = 0.8 of the way, so 10 + 0.8 * 10 = 18. Without a new sort 1.25 would
    // stand after 1.5 and the wrong segment could be used.
    EXPECT_DOUBLE_EQ(curve.value(1.2), 18) << "between (1, 10) and (1.25, 20)";
    Reports reports;
    EXPECT_EQ(curve.value(std::numeric_limits<double>::quiet_NaN()), 0.0) << "the first point's y";
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"bad x?"});
    curve.clear();
    EXPECT_EQ(curve.value(1.0), -9999.0);
}
