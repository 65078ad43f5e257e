/*
 * Checks measures computed for each time sample of a moveout-corrected gather: classical
 * semblance, an amplitude fit against offset, deviation and pair correlation. The helpers build a
 * gather from a formula and pass it through a Moveout_Array, which holds the corrected rows and
 * their offsets for the Semblance object. An offset limit has to be set, null for none, before
 * compute gives anything but zero. Expected values come from arithmetic on the fixtures, from the
 * known velocity of a reflection or from a direct sum over pairs.
 */
#include "data/Velocity/semblance.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Velocity/moveout.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// A gather whose trace i has offset offsets[i] and samples sample(i, t ms).
std::shared_ptr<Gather> gatherOf(const std::vector<float>& offsets, int32_t samples, float dt,
                                 const std::function<float(int32_t, float)>& sample)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, dt, samples);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    for (size_t i = 0; i < offsets.size(); ++i) {
        auto t = g->newTrace();
        std::vector<float> x(static_cast<size_t>(samples));
        for (int32_t s = 0; s < samples; ++s) x[static_cast<size_t>(s)] = sample(static_cast<int32_t>(i), s * dt);
        t->setSamples(samples, x.data(), true);
        t->m_startTime = 0.0f;
        t->m_sampleInterval = dt;
        t->setHeader(slot, offsets[i]);
    }
    return g;
}

std::vector<float> offsetsFrom(float first, float step, int32_t n)
{
    std::vector<float> x;
    for (int32_t i = 0; i < n; ++i) x.push_back(first + step * i);
    return x;
}

// The gather corrected without moveout (a velocity far above the offsets).
std::shared_ptr<Moveout_Array> flat(const std::shared_ptr<Gather>& g, int32_t samples, float dt)
{
    auto a = std::make_shared<Moveout_Array>(0.0f, dt, samples, 3);
    // At a velocity of 1e9 the delay over an offset of 1000 is about a microsecond, far below a
    // sample, so the rows keep the times they were given.
    a->apply_v(g, 1000, 1e9f);
    return a;
}

float ricker(float tauMs)
{
    // The time is in ms and the peak frequency of 25 in Hz, hence the 1e-3. The wavelet has its
    // maximum of 1 at time 0.
    const double a = M_PI * 25.0 * tauMs * 1e-3;
    return static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
}

}  // namespace

// Twelve unit traces: S / Q is the fold, 12 at every sample; the limit gates
// the rows, the minimum offset and the live count of 10 too.
TEST(Semblance, ClassicalIsNotDividedByTheFold)
{
    auto g = gatherOf(offsetsFrom(100, 100, 12), 60, 4, [](int32_t, float) { return 1.0f; });
    auto a = flat(g, 60, 4);
    Semblance s(0, 4, 60, 2);
    auto out = s.compute(a, 11, 0);
    for (int32_t j = 0; j < 60; ++j) ASSERT_EQ(out->m_data[j], 0.0f) << "no limit set yet";
    s.offset_limit_set(nullptr);
    out = s.compute(a, 11, 0);
    // With 12 equal rows in a window of w samples, S is w x 12² and Q is w x 12, so the ratio is
    // 12. Dividing by the fold would make it 1.
    for (int32_t j = 0; j < 60; ++j) ASSERT_NEAR(out->m_data[j], 12.0f, 1e-4) << j;
    EXPECT_EQ(s.compute(a, 11, 100)->m_data[30], 0.0f) << "offsets must exceed the largest";
    // A limit of 1000 leaves 9 rows: below the 10 needed.
    auto limit = std::make_shared<Array_Float_1D>(60);
    // The limit is strict: 1000 keeps the offsets 100 to 900. The 1150 used next keeps 100 to
    // 1100, eleven rows, so the value there is 11.
    limit->fill(1000);
    s.offset_limit_set(limit);
    EXPECT_EQ(s.compute(a, 11, 0)->m_data[30], 0.0f);
    limit->fill(1150);
    s.offset_limit_set(limit);
    EXPECT_NEAR(s.compute(a, 11, 0)->m_data[30], 11.0f, 1e-4);

    Reports reports;
    s.compute(nullptr, 11, 0);
    s.compute_avo(nullptr, 11, 0);
    // Each of the two calls reports the null moveout once and returns.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"moveout.isNull()", "moveout.isNull()"}));
}

// Window lengths are brought into 3 .. 101 and made odd.
TEST(Semblance, WindowLengthsAreClamped)
{
    // Each trace has its own phase and level, so the result depends on the window length and a
    // wrong length shows.
    auto g = gatherOf(offsetsFrom(100, 100, 12), 300, 4,
                      [](int32_t i, float t) { return std::sin(0.05f * t + 0.7f * i) + 0.01f * i; });
    auto a = flat(g, 300, 4);
    Semblance s(0, 4, 300, 2);
    s.offset_limit_set(nullptr);
    // First the length asked for, then the one that must act: 2 rises to 3, 10 goes up to the odd
    // 11, 200 is cut to 101, and 100 goes up to 101, the upper bound itself.
    const std::pair<int32_t, int32_t> same[] = {{2, 3}, {10, 11}, {200, 101}, {100, 101}};
    for (const auto& [given, acting] : same) {
        const std::vector<float> got(s.compute(a, given, 0)->m_data, s.compute(a, given, 0)->m_data + 300);
        const auto want = s.compute(a, acting, 0);
        for (int32_t j = 0; j < 300; ++j) ASSERT_EQ(got[static_cast<size_t>(j)], want->m_data[j]) << given;
    }
    const float w3 = s.compute(a, 3, 0)->m_data[150];
    // Without this check, a compute that ignored the window length would pass the loop above.
    EXPECT_NE(w3, s.compute(a, 5, 0)->m_data[150]);
}

// A line in offset^2 * 1e-4 is fitted exactly; deviation and pair
// correlation on small hand-checked gathers.
TEST(Semblance, FitDeviationAndPairs)
{
    const auto offsets = offsetsFrom(100, 100, 8);
    auto line = gatherOf(offsets, 40, 4, [&](int32_t i, float) {
        const float x = offsets[static_cast<size_t>(i)];
        // With z = x² * 1e-4 the amplitude is 2 - z / 128, which runs from just under 2 at offset
        // 100 down to 1.5 at offset 800, where z is 64.
        return 2.0f - 0.5f * x * x * 1e-4f / 64.0f;
    });
    auto a = flat(line, 40, 4);
    Semblance s(0, 4, 40, 3);
    s.offset_limit_set(nullptr);
    // The last argument picks what the fit returns: 1 the intercept 2, 2 the slope -0.5 / 64 =
    // -0.0078, and 0 the quality of the fit, which is 1 for an exact line. The value 7 selects
    // nothing and gives 0.
    EXPECT_NEAR(s.compute_avo(a, 11, 1)->m_data[20], 2.0f, 1e-3);
    EXPECT_NEAR(s.compute_avo(a, 11, 2)->m_data[20], -0.5f / 64.0f, 1e-4);
    EXPECT_NEAR(s.compute_avo(a, 11, 0)->m_data[20], 1.0f, 1e-4);
    EXPECT_EQ(s.compute_avo(a, 11, 7)->m_data[20], 0.0f);

    // Amplitudes 1, -1, 3, 5: mean absolute 2.5, deviations 1.5 + 3.5 + 0.5 + 2.5.
    const float amp[] = {1, -1, 3, 5};
    auto four = flat(gatherOf({10, 20, 30, 40}, 40, 4, [&](int32_t i, float) { return amp[i]; }), 40, 4);
    // The mean is taken over absolute values but subtracted from the signed ones, which is why -1
    // contributes 3.5 and not 1.5.
    EXPECT_NEAR(s.compute_deviation(four)->m_data[20], 8.0f, 1e-4);
    auto limit = std::make_shared<Array_Float_1D>(40);
    // Below 35 lie only the offsets 10, 20 and 30. Three rows are too few, where the four above
    // were enough.
    limit->fill(35);
    s.offset_limit_set(limit);
    EXPECT_EQ(s.compute_deviation(four)->m_data[20], 0.0f) << "3 live rows";

    // Two equal rows 1000 apart correlate fully: 1000 * 0.001 * 1; one
    // offset for all gives 0.
    s.offset_limit_set(nullptr);
    auto pair = flat(gatherOf({0, 1000}, 40, 4, [](int32_t, float t) { return std::cos(0.1f * t); }), 40, 4);
    auto pairs = s.compute_pairs(pair, 5);
    for (int32_t j = 4; j < 36; ++j) ASSERT_NEAR(pairs->m_data[j], 1.0f, 1e-5) << j;
    // These rows do have energy. What makes every pair vanish is its weight, the offset difference
    // of 0.
    auto same = flat(gatherOf({500, 500, 500}, 40, 4, [](int32_t i, float t) { return std::cos(0.1f * t + i); }), 40, 4);
    auto zero = s.compute_pairs(same, 5);
    for (int32_t j = 0; j < 40; ++j) ASSERT_EQ(zero->m_data[j], 0.0f);
}

// A velocity scan over a 24-trace CMP with one reflection at 2500 m/s and
// t0 800 ms peaks at 2500 +- 50 m/s.
TEST(Semblance, VelocityScanFindsTheReflection)
{
    const int32_t n = 500;
    const auto offsets = offsetsFrom(100, 100, 24);
    auto g = gatherOf(offsets, n, 4, [&](int32_t i, float t) {
        const double x = offsets[static_cast<size_t>(i)];
        // The 0.64 is t0 = 0.8 s squared. The farthest trace, at 2400, arrives at about 1250 ms,
        // inside the 2000 ms of the gather.
        const double arrival = 1000.0 * std::sqrt(0.64 + x * x / (2500.0 * 2500.0));
        return ricker(static_cast<float>(t - arrival));
    });
    auto a = std::make_shared<Moveout_Array>(0.0f, 4.0f, n);
    Semblance s(0, 4, n);
    float best = 0.0f;
    float bestV = 0.0f;
    for (float v = 1500; v <= 3500; v += 50) {
        // The order matters: apply_v corrects for the velocity being tried, its m_maxOffset then
        // sets the limit, and compute works with both. Sample 200 is 800 ms, the t0 of the event.
        a->apply_v(g, 200, v);
        s.offset_limit_set(a->m_maxOffset);
        const float value = s.compute(a, 11, 0)->m_data[200];
        if (value > best) {
            best = value;
            bestV = v;
        }
    }
    // The tolerance is one step of the scan. If no velocity gave a positive value, bestV would
    // still be 0 and fail here.
    EXPECT_NEAR(bestV, 2500.0f, 50.0f);
}

// The pair sums of 37 rows (dead ones among them, an offset limit that
// changes with time) equal the definition summed pair after pair, bit for
// bit, whatever the worker count.
TEST(Semblance, PairsEqualTheDefinitionOnAnyWorkerCount)
{
    const int32_t n = 120;
    auto g = gatherOf(offsetsFrom(50, 37, 37), n, 4, [](int32_t i, float t) {
        // Rows 4, 13, 22 and 31 are zero throughout, to exercise pairs without energy.
        return i % 9 == 4 ? 0.0f : std::sin(0.05f * t + 0.7f * i) + 0.3f * std::cos(0.011f * t * (i % 4 + 1));
    });
    auto a = flat(g, n, 4);
    auto limit = std::make_shared<Array_Float_1D>(n);
    // The limit rises from 300, where 7 of the 37 offsets pass, to 1728. From sample 91 on all of
    // them pass, the largest offset being 1382.
    for (int32_t j = 0; j < n; ++j) limit->m_data[j] = 300.0f + 12.0f * j;
    for (const int32_t window : {3, 11, 31}) {
        std::vector<double> expected(static_cast<size_t>(n), 0.0);
        // The window reaches h samples to either side and is clipped at the ends of the trace: a
        // length of 3 gives h = 2 and thus five samples, 11 gives 13 and 31 gives 33.
        const int32_t h = window / 2 + 1;
        const float* x = a->m_offsets->m_data;
        for (int32_t s = 0; s < n; ++s) {
            const int32_t from = std::max(0, s - h), to = std::min(n - 1, s + h);
            const auto energy = [&](int32_t k) {
                double e = 0.0;
                for (int32_t l = from; l <= to; ++l) e += static_cast<double>(a->m_corrected->m_data[k][l]) * a->m_corrected->m_data[k][l];
                return e;
            };
            for (int32_t i = 0; i < a->m_correctedCount; ++i)
                for (int32_t j = 0; j < i; ++j) {
                    // Both rows must lie below the limit at this very sample, and an offset equal
                    // to it is out. A pair can therefore count late in the trace and not early.
                    if (!(x[i] < limit->m_data[s] && x[j] < limit->m_data[s])) continue;
                    const double ei = energy(i), ej = energy(j);
                    // A dead row has energy 0, which would put a zero under the division below.
                    if (!(ei > 0.0 && ej > 0.0)) continue;
                    double c = 0.0;
                    for (int32_t l = from; l <= to; ++l)
                        c += static_cast<double>(a->m_corrected->m_data[i][l]) * a->m_corrected->m_data[j][l];
                    const double r = c / std::sqrt(ei * ej);
                    // Floating-point sums depend on their order. For the exact comparison below,
                    // the class must add the pairs in a way that gives the same bits however the
                    // work is divided, and narrow the total to float only at the end.
                    expected[static_cast<size_t>(s)] += std::fabs(x[i] - x[j]) * 0.001 * std::fabs(r);
                }
        }
        for (const unsigned workers : {1u, 3u, 0u}) {
            Semblance s(0, 4, n, workers);
            s.offset_limit_set(limit);
            const auto got = s.compute_pairs(a, window);
            for (int32_t j = 0; j < n; ++j)
                ASSERT_EQ(got->m_data[j], static_cast<float>(expected[static_cast<size_t>(j)]))
                    << "window " << window << " workers " << workers << " sample " << j;
        }
    }
}
