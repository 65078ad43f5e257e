#include "data/Shared/arrayinterpolator1d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/arraysupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::cells;
using Tarnwick::Test::floats;

namespace {

struct E {
    float position, value, slope;
};

void expectExtrema(const std::vector<std::shared_ptr<AI_Extrema>>& got, const std::vector<E>& want,
                   const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i]->position, want[i].position, 1e-4) << what << " " << i;
        EXPECT_NEAR(got[i]->value, want[i].value, 1e-4) << what << " " << i;
        EXPECT_NEAR(got[i]->slope, want[i].slope, 1e-4) << what << " " << i;
    }
}

}  // namespace

TEST(ArrayInterpolator1D, ValuesOfBothKinds)
{
    // The same answers at x = start + index * step whatever the axis. On a
    // sample, the first and the last included, the value is that sample.
    for (const auto& axis : {std::pair<float, float>{0, 1}, {100, 2}}) {
        auto x = [&](float index) { return axis.first + index * axis.second; };
        LinearArrayInterpolator1D linear;
        linear.set_array(floats({5, 10, 20, 30}), axis.first, axis.second);
        CubicArrayInterpolator1D cubic;
        cubic.set_array(floats({5, 10, 20, 30}), axis.first, axis.second);
        const struct {
            float index, linear, cubic;
        } cases[] = {{0, 5, 5},          {0.5f, 7.5f, 7.5f}, {1, 10, 10},      {2, 20, 20},       {2.5f, 20, 25},
                     {2.99f, 20, 29.9f}, {2.9995f, 20, 29.995f}, {3, 30, 30},  {3.01f, 30, 0},    {7, 30, 0},
                     {-0.01f, 0, 0},     {-1, 0, 0}};
        for (const auto& c : cases) {
            EXPECT_NEAR(linear.value(x(c.index)), c.linear, 1e-4) << "linear at " << c.index;
            EXPECT_NEAR(cubic.value(x(c.index)), c.cubic, 1e-3) << "cubic at " << c.index;
        }
        // Exactly, on the end samples.
        for (ArrayInterpolator1D* a : {static_cast<ArrayInterpolator1D*>(&linear), static_cast<ArrayInterpolator1D*>(&cubic)}) {
            EXPECT_EQ(a->value(x(0)), 5.0f);
            EXPECT_EQ(a->value(x(3)), 30.0f);
        }
        EXPECT_EQ(linear.value(std::numeric_limits<float>::quiet_NaN()), 0.0f);
        EXPECT_EQ(cubic.value(std::numeric_limits<float>::quiet_NaN()), 0.0f);
        EXPECT_EQ(linear.value(1e30f), 30.0f);
    }

    LinearArrayInterpolator1D linear;
    linear.set_values(cells(*floats({0, 10, 20, 30})).data(), 4, 0, 1);
    auto out = std::make_shared<Array_Float_1D>(4);
    linear.fill_array(out, 0.5f, 1.0f);
    EXPECT_EQ(cells(*out), (std::vector<float>{5, 15, 20, 30}));
    // Resampled onto their own positions, the samples come back whole, the
    // ends included, by either kind and along every path of the cubic's
    // one-pass resampling. Where the step rounds, the last position may
    // land a little past the last sample: the cubic still takes it.
    // A long trace too, whose last index plus a thousandth rounds to itself.
    for (const size_t length : {size_t(1500), size_t(40000)}) {
        std::vector<float> all(length);
        for (size_t i = 0; i < all.size(); ++i) all[i] = 1.0f + static_cast<float>(i);
        const auto count = static_cast<int32_t>(length);
        for (const float step : {4.0f, 0.5f, 0.25f}) {
            CubicArrayInterpolator1D own;
            own.set_values(all.data(), count, 10.0f, step);
            LinearArrayInterpolator1D ownLinear;
            ownLinear.set_values(all.data(), count, 10.0f, step);
            std::vector<float> back(length);
            for (ArrayInterpolator1D* a : {static_cast<ArrayInterpolator1D*>(&own), static_cast<ArrayInterpolator1D*>(&ownLinear)}) {
                a->fill_values(back.data(), back.size(), 10.0f, step);
                EXPECT_EQ(back, all) << length << " " << step;
            }
            CubicArrayInterpolator1D once;
            once.resample(all.data(), count, 10.0f, step, back.data(), back.size(), 10.0f, step);
            EXPECT_EQ(back, all) << length << " " << step;
        }
    }
    std::vector<float> ramp(1500);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 1.0f + static_cast<float>(i);
    const auto rampCount = static_cast<int32_t>(ramp.size());
    for (const float step : {0.3f, 1.0f / 3.0f, 2.7f, 0.1f}) {
        CubicArrayInterpolator1D own;
        own.set_values(ramp.data(), rampCount, 10.0f, step);
        EXPECT_EQ(own.value(own.index_to_x(0)), 1.0f) << step;
        EXPECT_NEAR(own.value(own.index_to_x(1499)), 1500.0f, 1e-3f) << step;
        EXPECT_EQ(own.value(own.index_to_x(1499.01f)), 0.0f) << step;
    }

    // The one-pass resampling gives `value` at every position: before the
    // first sample, between samples, on the held last segment and past it.
    linear.set_values(cells(*floats({3, -1, 4, 1, 5, 9, 2, 6})).data(), 8, 2.0f, 0.5f);
    std::vector<float> filled(40);
    linear.fill_values(filled.data(), filled.size(), 1.3f, 0.13f);
    float at = 1.3f;
    for (size_t i = 0; i < filled.size(); ++i, at += 0.13f) EXPECT_EQ(filled[i], linear.value(at)) << at;

    // The same for the cubic curve over a long trace (vector lanes and a
    // remainder), with samples that are not numbers (taken as 0) and
    // positions before, inside and past the samples: bit for bit `value`.
    std::vector<float> noisy(1001);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = std::sin(0.37f * static_cast<float>(i)) * 40.0f;
    noisy[17] = std::numeric_limits<float>::quiet_NaN();
    noisy[500] = std::numeric_limits<float>::infinity();
    CubicArrayInterpolator1D cubic;
    cubic.set_values(noisy.data(), static_cast<int32_t>(noisy.size()), -3.0f, 2.0f);
    std::vector<float> resampled(1203);
    cubic.fill_values(resampled.data(), resampled.size(), -10.0f, 1.7f);
    at = -10.0f;
    for (size_t i = 0; i < resampled.size(); ++i, at += 1.7f)
        ASSERT_EQ(resampled[i], cubic.value(at)) << i << " at " << at;
    // At the sample step (a time shift), where the cells run in a row, with
    // the first and last blocks reaching past the samples; and steps whose
    // running sum rounds now and then or at every step, where the positions
    // must still be the running sums.
    const struct {
        float from, step;
    } runs[] = {{-10.0f, 2.0f}, {-2.63f, 2.0f}, {0.37f, 2.0f}, {-1e-3f, 1.0f / 3.0f}, {1990.0f, 3e-4f}};
    for (const auto& r : runs) {
        cubic.fill_values(resampled.data(), resampled.size(), r.from, r.step);
        at = r.from;
        for (size_t i = 0; i < resampled.size(); ++i, at += r.step)
            ASSERT_EQ(resampled[i], cubic.value(at)) << i << " at " << at << " step " << r.step;
    }
    // The same positions again over other samples (the next trace).
    std::reverse(noisy.begin(), noisy.end());
    cubic.set_values(noisy.data(), static_cast<int32_t>(noisy.size()), -3.0f, 2.0f);
    cubic.fill_values(resampled.data(), resampled.size(), runs[4].from, runs[4].step);
    at = runs[4].from;
    for (size_t i = 0; i < resampled.size(); ++i, at += runs[4].step)
        ASSERT_EQ(resampled[i], cubic.value(at)) << i << " at " << at;

    // A step of 0 or below is the smallest step.
    for (float step : {0.0f, -1.0f}) {
        linear.set_array(floats({0, 10, 20, 30}), 0, step);
        EXPECT_EQ(linear.m_step, 5e-6f);
        EXPECT_NEAR(linear.value(5e-6f * 1.5f), 15.0f, 1e-3);
    }
}

namespace {

uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

TEST(ArrayInterpolator1D, CubicResampleIsValueAtEveryPosition)
{
    // resample prepares only the cells its positions fall in; every value
    // must still be that of the fully prepared curve at the running
    // position, bit for bit: at twice the sample step (coefficients picked
    // from two rows), at half of it, at three times it (gathered), over a
    // short curve whose ends lie inside the positions, with no position
    // inside, backwards, at a standstill and over samples that are not
    // numbers (taken as 0), also at two and four times the step.
    auto curve = [](int32_t n) {
        std::vector<float> v(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = std::sin(0.29f * static_cast<float>(i)) * 30.0f + 0.01f * static_cast<float>(i % 7);
        return v;
    };
    std::vector<float> holes = curve(400);
    holes[101] = std::numeric_limits<float>::quiet_NaN();
    holes[230] = -std::numeric_limits<float>::infinity();
    const struct {
        std::string what;
        std::vector<float> samples;
        float start, step;
        size_t n;
        float x0, dx;
    } cases[] = {
        {"twice the step", curve(1000), 0.0f, 2.0f, 200, -300.0f, 4.0f},
        {"half the step", curve(200), -300.0f, 4.0f, 1000, 0.37f, 2.0f},
        {"three times the step", curve(1000), 0.0f, 2.0f, 300, -10.0f, 6.0f},
        {"ends inside", curve(37), -50.0f, 2.0f, 500, -1000.0f, 4.0f},
        {"none inside", curve(37), 0.0f, 2.0f, 50, 200.0f, 4.0f},
        {"backwards", curve(300), 0.0f, 1.0f, 333, 310.0f, -0.9f},
        {"standstill", curve(300), 0.0f, 1.0f, 20, 17.3f, 0.0f},
        {"not numbers", holes, 5.0f, 1.0f, 700, 0.0f, 0.6f},
        // Positions a whole number of cells apart take each cell's samples
        // directly; a run that reaches the linear last cells does not.
        {"twice the step over holes", holes, 5.0f, 1.0f, 190, 3.0f, 2.0f},
        {"four times the step over holes", holes, 0.0f, 1.0f, 99, 3.5f, 4.0f},
        {"twice the step into the last cells", curve(64), 0.0f, 1.0f, 40, 0.5f, 2.0f},
        {"twice the step, a few positions", curve(64), 0.0f, 1.0f, 5, 3.25f, 2.0f},
        {"twice the step off the samples", curve(1000), 0.0f, 2.0f, 200, 4.37f, 4.0f},
        // A step of 3: the fractional index is rounded before the fraction
        // is taken.
        {"twice a step of 3", curve(300), 1.0f, 3.0f, 120, 4.0f, 6.0f},
        {"a fifth of a step of 3", curve(300), 1.0f, 3.0f, 90, 4.0f, 0.6f},
        // Half the step on exact positions: two to a cell at the same two
        // fractions, from the linear first cell to the linear last ones,
        // over holes, with a first position in the later half of its cell
        // and a last one alone.
        {"half the step, exact", curve(200), -300.0f, 4.0f, 1000, 0.0f, 2.0f},
        {"half the step from the first cell", curve(40), 0.0f, 4.0f, 90, 1.0f, 2.0f},
        {"half the step over holes", holes, 0.0f, 2.0f, 820, 2.0f, 1.0f},
        {"half the step, later half first", curve(60), 0.0f, 1.0f, 120, 2.5f, 0.5f},
        {"half the step, a few positions", curve(60), 0.0f, 1.0f, 19, 20.0f, 0.5f},
        {"half the step over four samples", curve(4), 0.0f, 1.0f, 9, 0.0f, 0.5f},
        // The same one and four to a cell.
        {"the step, exact", curve(300), 0.0f, 2.0f, 400, 1.0f, 2.0f},
        {"a quarter of the step from the first cell", curve(80), 0.0f, 4.0f, 400, 0.5f, 1.0f},
        {"a quarter of the step over holes", holes, -8.0f, 2.0f, 1700, 0.0f, 0.5f},
        {"a quarter of the step, mid-cell first", curve(50), 0.0f, 1.0f, 150, 3.5f, 0.25f},
    };
    // With the 512-bit passes where the processor has them, and the 256-bit
    // ones.
    for (const bool wide : {true, false}) {
        set_wide_array_kernels(wide);
        for (const auto& c : cases) {
            const std::string what = c.what + (wide ? "" : ", 256-bit passes");
            const auto count = static_cast<int32_t>(c.samples.size());
            CubicArrayInterpolator1D reference;
            reference.set_values(c.samples.data(), count, c.start, c.step);
            CubicArrayInterpolator1D cubic;
            std::vector<float> out(c.n, 99.0f);
            // Twice: the second call reuses the kept positions.
            for (int pass = 0; pass < 2; ++pass) {
                cubic.resample(c.samples.data(), count, c.start, c.step, out.data(), out.size(), c.x0, c.dx);
                float at = c.x0;
                for (size_t i = 0; i < out.size(); ++i, at += c.dx)
                    ASSERT_EQ(bitsOf(out[i]), bitsOf(reference.value(at))) << what << " " << i << " at " << at;
            }
            EXPECT_FALSE(cubic.m_prepared) << what;
            EXPECT_EQ(cubic.value(c.x0), 0.0f) << what;
        }
    }
    set_wide_array_kernels(true);

    // Too few samples, or none, give zeros without a report.
    const Reports reports;
    CubicArrayInterpolator1D cubic;
    std::vector<float> out(5, 1.0f);
    const float three[3] = {1, 2, 3};
    cubic.resample(three, 3, 0, 1, out.data(), out.size(), 0.5f, 0.5f);
    EXPECT_EQ(out, std::vector<float>(5, 0.0f));
    std::fill(out.begin(), out.end(), 1.0f);
    cubic.resample(nullptr, 10, 0, 1, out.data(), out.size(), 0.5f, 0.5f);
    EXPECT_EQ(out, std::vector<float>(5, 0.0f));
    EXPECT_TRUE(reports.messages().empty());
}

TEST(ArrayInterpolator1D, CubicResampleOfOtherSamplesOnTheSamePositions)
{
    // Trace after trace the positions and the axis repeat while the samples
    // change: every call gives the values of its own samples, whichever
    // interpolator makes it and however many other resamplings come in
    // between, and over another axis or count on the same positions.
    const struct {
        float start, step, x0, dx;
        size_t n;
        int32_t count;
    } layouts[] = {
        {-300.0f, 4.0f, 0.0f, 2.0f, 1000, 200}, {0.0f, 2.0f, -300.0f, 4.0f, 200, 1000},
        {0.0f, 1.0f, 0.5f, 0.5f, 300, 150},     {5.0f, 1.0f, 0.0f, 0.6f, 400, 300},
        {0.0f, 2.0f, 1.0f, 6.0f, 100, 400},     {-10.0f, 4.0f, -10.0f, 2.0f, 33, 16},
        // The first positions again over another axis or count.
        {-296.0f, 4.0f, 0.0f, 2.0f, 1000, 200}, {-300.0f, 4.0f, 0.0f, 2.0f, 1000, 150},
        {-300.0f, 3.0f, 0.0f, 2.0f, 1000, 200},
    };
    CubicArrayInterpolator1D interpolators[2];
    for (int round = 0; round < 3; ++round) {
        for (size_t l = 0; l < std::size(layouts); ++l) {
            const auto& c = layouts[l];
            std::vector<float> samples(static_cast<size_t>(c.count));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = std::cos(0.3f * static_cast<float>(i) + static_cast<float>(round * 7 + l));
            if (round == 1) samples[samples.size() / 2] = std::numeric_limits<float>::quiet_NaN();
            CubicArrayInterpolator1D reference;
            reference.set_values(samples.data(), c.count, c.start, c.step);
            std::vector<float> out(c.n);
            interpolators[(round + l) % 2].resample(samples.data(), c.count, c.start, c.step, out.data(), out.size(),
                                                    c.x0, c.dx);
            float at = c.x0;
            for (size_t i = 0; i < out.size(); ++i, at += c.dx)
                ASSERT_EQ(bitsOf(out[i]), bitsOf(reference.value(at))) << round << " " << l << " " << i;
        }
    }
}

TEST(ArrayInterpolator1D, BadInputLeavesItUnprepared)
{
    auto noStorage = floats({1, 2, 3, 4});
    noStorage->length = 0;
    const float samples[3] = {1, 2, 3};
    const struct {
        std::function<void(ArrayInterpolator1D&)> call;
        std::string report;
    } cases[] = {
        {[](ArrayInterpolator1D& a) { a.set_values(nullptr, 10, 0, 1); }, "LINE 93  MESSAGE input == nullptr"},
        {[&](ArrayInterpolator1D& a) { a.set_values(samples, 3, 0, 1); }, "LINE 99  MESSAGE len < 4"},
        {[](ArrayInterpolator1D& a) { a.set_array(nullptr, 0, 1); }, "LINE 153  MESSAGE array.get() == nullptr"},
        {[&](ArrayInterpolator1D& a) { a.set_array(noStorage, 0, 1); }, "LINE 164  MESSAGE input == 0"},
        {[](ArrayInterpolator1D& a) { a.set_array(floats({1, 2, 3}), 0, 1); }, "LINE 170  MESSAGE len < 4"},
    };
    for (const auto& c : cases) {
        CubicArrayInterpolator1D cubic;
        LinearArrayInterpolator1D linear;
        for (ArrayInterpolator1D* a : {static_cast<ArrayInterpolator1D*>(&cubic), static_cast<ArrayInterpolator1D*>(&linear)}) {
            // A good curve first: the failed call must drop it.
            a->set_array(floats({0, 10, 20, 30}), 0, 1);
            const Reports reports;
            c.call(*a);
            EXPECT_EQ(reports.located(), std::vector<std::string>{c.report});
            EXPECT_FALSE(a->m_prepared);
            EXPECT_EQ(a->value(1.5f), 0.0f);
            auto out = floats({7, 7, 7});
            a->fill_array(out, 0, 1);
            EXPECT_EQ(cells(*out), (std::vector<float>{0, 0, 0}));
            a->computeExtrema(false);
            EXPECT_TRUE(a->m_minima.empty() && a->m_maxima.empty());
        }
    }
    noStorage->length = 4;

    CubicArrayInterpolator1D cubic;
    const Reports reports;
    cubic.computeMinima();
    EXPECT_EQ(reports.located(), std::vector<std::string>{"LINE 654  MESSAGE input not prep"});
}

TEST(ArrayInterpolator1D, CubicExtremaOfAParabolaOnAnyAxis)
{
    std::vector<float> v;
    for (int k = 0; k < 11; ++k) v.push_back(static_cast<float>((k - 5) * (k - 5) + 3));
    // Index 5 is x = 10 + 5 * 0.5 on the second axis: the value must be that of
    // the curve at its index, not of x = 5.
    for (const auto& axis : {std::pair<float, float>{0, 1}, {10, 0.5f}}) {
        CubicArrayInterpolator1D cubic;
        cubic.set_values(v.data(), 11, axis.first, axis.second);
        cubic.computeExtrema(false);
        expectExtrema(cubic.m_minima, {{5, 3, 0}}, "minima");
        expectExtrema(cubic.m_maxima, {{1e-4f, 28, -9}, {9.999f, 28, 9}}, "maxima");
        cubic.computeMinima();
        expectExtrema(cubic.m_minima, {{5, 3, 0}}, "computeMinima");
        EXPECT_EQ(cubic.m_minimaPositions, std::vector<float>{5});
        EXPECT_TRUE(cubic.m_maxima.empty());
    }
}

TEST(ArrayInterpolator1D, CubicRootsAreNotRecordedTwice)
{
    // sin(0.7 k): a maximum near 2.244, a minimum near 6.732 found by the
    // cubic roots; the sample test must not add the minimum again.
    std::vector<float> v;
    for (int k = 0; k < 12; ++k) v.push_back(std::sin(0.7f * static_cast<float>(k)));
    CubicArrayInterpolator1D cubic;
    cubic.set_values(v.data(), 12, 0, 1);
    cubic.computeExtrema(false);
    int inner = 0;
    for (const auto& m : cubic.m_minima) {
        if (m->position < 1 || m->position > 10) continue;
        ++inner;
        EXPECT_NEAR(m->position, 6.732f, 0.05f);
        EXPECT_NEAR(m->value, -1.0f, 0.01f);
        EXPECT_NEAR(m->slope, 0.0f, 1e-3f);
    }
    EXPECT_EQ(inner, 1);
    bool sawMaximum = false;
    for (const auto& m : cubic.m_maxima)
        if (std::fabs(m->position - 2.244f) < 0.05f) {
            sawMaximum = true;
            EXPECT_NEAR(m->slope, 0.0f, 1e-3f);
        }
    EXPECT_TRUE(sawMaximum);
}

TEST(ArrayInterpolator1D, LinearExtrema)
{
    LinearArrayInterpolator1D linear;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    linear.set_array(floats({5, 1, nan, 1, 5, 7, 6}), 0, 1);
    EXPECT_EQ(linear.m_min, 0.0f);
    linear.computeExtrema(false);
    expectExtrema(linear.m_minima, {{5.999f, 6, 0}, {2, 0, 0}}, "minima");
    expectExtrema(linear.m_maxima, {{1e-4f, 5, 0}, {5 + 1 / 6.0f, 7 + 1 / 24.0f, 0}}, "maxima");

    linear.set_array(floats({2, 2, 2, 2, 2}), 0, 1);
    linear.computeMinima();
    EXPECT_TRUE(linear.m_minima.empty() && linear.m_maxima.empty());
}
