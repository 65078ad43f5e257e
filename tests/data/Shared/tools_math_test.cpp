#include "data/Shared/tools_math.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Tarnwick;

namespace {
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
    EXPECT_FALSE(tools.plane_solve());  // two points
    tools.plane_add(plane(0, 1), 0, 1);
    ASSERT_TRUE(tools.plane_solve());
    EXPECT_NEAR(tools.c0(), 1.0, 1e-12);
    EXPECT_NEAR(tools.c1(), 2.0, 1e-12);
    EXPECT_NEAR(tools.c2(), -1.0, 1e-12);

    // Many points with a scatter about the plane.
    tools.plane_reset();
    EXPECT_NEAR(tools.c1(), 2.0, 1e-12);  // results kept over a reset
    for (int i = 0; i < 50; ++i) {
        const double u = i % 7, w = i % 5;
        tools.plane_add(plane(u, w) + ((i % 2) ? 0.01 : -0.01), u, w);
    }
    ASSERT_TRUE(tools.plane_solve());
    EXPECT_NEAR(tools.c1(), 2.0, 0.01);

    // Collinear points: the solver reports the singular system, all results 0.
    tools.plane_reset();
    for (int i = 0; i < 4; ++i) tools.plane_add(i, i, 2 * i);
    const auto before = ErrorReporter::instance().errorCount();
    EXPECT_TRUE(tools.plane_solve());
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
    EXPECT_EQ(tools.c0(), 0.0);
    EXPECT_EQ(tools.c1(), 0.0);
    EXPECT_EQ(tools.c2(), 0.0);
}

namespace {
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
    for (int i : {6, 10, 13, 26, 30, 33}) EXPECT_NEAR(std::fabs(x->m_data[i]), 10.0f, 1e-4) << i;
    EXPECT_FALSE(x->minmax_stale);  // minimum and maximum refreshed

    // Constant magnitude: unchanged, ends included.
    auto constant = alternating(std::vector<float>(30, 3.0f));
    tools.agc(constant, 10);
    for (uint64_t i = 0; i < 30; ++i) EXPECT_NEAR(std::fabs(constant->m_data[i]), 3.0f, 1e-5) << i;

    // Windows are limited to 10 .. 1000; a trace no longer than the window
    // is left alone; silence stays silence.
    auto a = alternating(m), b = alternating(m);
    tools.agc(a, 4);
    tools.agc(b, 10);
    EXPECT_EQ(cellsOf(*a), cellsOf(*b));
    std::vector<float> ramp(1500);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 1.0f + static_cast<float>(i);
    auto c = alternating(ramp), d = alternating(ramp);
    tools.agc(c, 5000);
    tools.agc(d, 1000);
    EXPECT_EQ(cellsOf(*c), cellsOf(*d));
    auto ten = alternating(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const auto before = cellsOf(*ten);
    tools.agc(ten, 10);
    EXPECT_EQ(cellsOf(*ten), before);
    auto zero = std::make_shared<Array_Float_1D>(50);
    tools.agc(zero, 10);
    for (uint64_t i = 0; i < 50; ++i) EXPECT_EQ(zero->m_data[i], 0.0f);
    tools.agc(nullptr, 10);
}

TEST(MathTools, EnergyRatio)
{
    MathTools tools;
    EXPECT_FALSE(tools.sta_lta(std::make_shared<Array_Float_1D>(59), 5, 50, true, true));
    EXPECT_FALSE(tools.sta_lta(nullptr, 5, 50, true, true));

    // Quiet, then an onset at sample 60.
    std::vector<float> m(120, 0.01f);
    std::fill(m.begin() + 60, m.end(), 1.0f);
    auto ratio = alternating(m);
    ASSERT_TRUE(tools.sta_lta(ratio, 5, 50, true, true));
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(ratio->m_data[i], 0.0f) << i;
    float last = 0.0f;
    float peak = 0.0f;
    for (uint64_t i = 0; i < ratio->length; ++i) {
        EXPECT_GE(ratio->m_data[i], last) << i;  // running maximum
        last = ratio->m_data[i];
        peak = std::max(peak, last);
    }
    EXPECT_FLOAT_EQ(peak, 1.0f);
    EXPECT_LT(ratio->m_data[50], 0.05f);  // well before the onset

    // Without the ratio output the trace is multiplied by the curve: the
    // quiet part before the onset is suppressed, the loud part kept in sign.
    auto trace = alternating(m);
    ASSERT_TRUE(tools.sta_lta(trace, 5, 50, true, false));
    EXPECT_EQ(trace->m_data[3], 0.0f);
    EXPECT_NEAR(trace->m_data[100], 1.0f, 1e-6);
    EXPECT_NEAR(trace->m_data[101], -1.0f, 1e-6);

    // A trace of exactly backward + 10 samples is measured; silence stays 0.
    auto silent = std::make_shared<Array_Float_1D>(60);
    EXPECT_TRUE(tools.sta_lta(silent, 5, 50, true, true));
    for (uint64_t i = 0; i < 60; ++i) EXPECT_EQ(silent->m_data[i], 0.0f);
}
