/*
 * Checks apply() on four traces whose result is known beforehand: noise, a decaying power series,
 * a periodic echo and zeros. apply() works on the trace in place, and the filter it derives is
 * read from m_operator. m_lag is how many samples ahead it predicts, m_length the number of filter
 * coefficients.
 */
#include "data/Shared/predictivedeconvolution.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/arraysupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::cells;
using Tarnwick::Test::floats;

TEST(PredictiveDeconvolution, WhiteNoiseIsLeftAsItIsAfterTheLag)
{
    std::mt19937 gen(17);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> x(4000);
    for (auto& v : x) v = noise(gen);
    auto trace = floats(x);
    PredictiveDeconvolution decon;
    decon.m_lag = 6;
    decon.apply(trace, true);
    ASSERT_EQ(trace->length, x.size());
    // The first six samples have nothing a lag of 6 earlier to be predicted from and come out as
    // exact zeros, so the comparison below starts at 6.
    for (int t = 0; t < 6; ++t) EXPECT_EQ(trace->m_data[t], 0.0f);
    double err = 0, energy = 0;
    for (size_t t = 6; t < x.size(); ++t) {
        err += (trace->m_data[t] - x[t]) * (trace->m_data[t] - x[t]);
        energy += x[t] * x[t];
    }
    EXPECT_LT(err / energy, 0.02);
    for (uint64_t k = 0; k < decon.m_operator->length; ++k) EXPECT_LT(std::fabs(decon.m_operator->m_data[k]), 0.1);
}

TEST(PredictiveDeconvolution, PredictableTraceLeavesNoError)
{
    // x[t] = 0.5^t: the one-sample filter 0.5 predicts it exactly.
    std::vector<float> x(400);
    for (size_t t = 0; t < x.size(); ++t) x[t] = static_cast<float>(std::pow(0.5, static_cast<double>(t)));
    auto trace = floats(x);
    PredictiveDeconvolution decon;
    decon.m_lag = 1;
    decon.m_length = 1;
    decon.apply(trace, true);
    ASSERT_EQ(decon.m_operator->length, 1u);
    // The least-squares coefficient is the autocorrelation at lag 1 over that at lag 0, here 0.5
    // as each value is half the one before.
    EXPECT_NEAR(decon.m_operator->m_data[0], 0.5, 1e-9);
    EXPECT_EQ(trace->m_data[0], 0.0f);
    for (size_t t = 1; t < x.size(); ++t) ASSERT_NEAR(trace->m_data[t], 0.0f, 1e-7) << t;
}

TEST(PredictiveDeconvolution, ReverberationsAreRemoved)
{
    // A water-layer reverberation: every 8 samples the previous event again,
    // scaled by -0.6. Predicting 8 samples ahead takes all but the first event.
    std::vector<float> x(800, 0.0f);
    for (int k = 0; k * 8 + 20 < 800; ++k) x[20 + 8 * k] = static_cast<float>(std::pow(-0.6, k));
    auto trace = floats(x);
    PredictiveDeconvolution decon;
    decon.m_lag = 8;
    decon.m_length = 10;
    decon.apply(trace, true);
    // Nothing lies 8 samples before the event at 20, so it stays 1; the event at 28 is -0.6 times
    // it and cancels.
    EXPECT_NEAR(trace->m_data[20], 1.0f, 1e-5);
    for (size_t t = 21; t < x.size(); ++t) ASSERT_NEAR(trace->m_data[t], 0.0f, 1e-4) << t;
}

TEST(PredictiveDeconvolution, DeadTraceStaysZeroWithoutAReport)
{
    PredictiveDeconvolution decon;
    const int64_t before = ErrorReporter::instance().errorCount();
    // One object takes all 150 traces, so state carried from one pass to the next would show too.
    for (int i = 0; i < 150; ++i) {
        auto trace = floats(std::vector<float>(300, 0.0f));
        decon.apply(trace, true);
        ASSERT_EQ(cells(*trace), std::vector<float>(300, 0.0f));
    }
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before);
}
