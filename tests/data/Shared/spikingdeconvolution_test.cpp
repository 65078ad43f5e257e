/*
 * Runs the spiking deconvolution on traces small enough to solve by hand, where the last argument
 * of apply decides whether the result is written back into the trace and the operator, filtered
 * trace and difference are read from the object afterwards.
 */
#include "data/Shared/spikingdeconvolution.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/arraysupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::cells;
using Tarnwick::Test::floats;

TEST(SpikingDeconvolution, ASpikeStaysASpikeScaledByThePercentage)
{
    // The spike is scaled by 1 + percent / 100, so 1 gives 1.01 and 100 gives 2.
    for (const auto& c : {std::pair<double, float>{0, 1}, {100, 2}, {1, 1.01f}}) {
        std::vector<float> x(60, 0.0f);
        x[0] = 1.0f;
        auto trace = floats(x);
        SpikingDeconvolution decon;
        decon.m_percent = c.first;
        decon.apply(trace, true);
        ASSERT_EQ(trace->length, 60u);
        EXPECT_FLOAT_EQ(trace->m_data[0], c.second) << "percent " << c.first;
        for (size_t t = 1; t < 60; ++t) ASSERT_EQ(trace->m_data[t], 0.0f);
        EXPECT_NEAR(decon.m_operator->m_data[0], c.second, 1e-6);
        EXPECT_EQ(decon.m_operator->length, 21u);
    }
}

TEST(SpikingDeconvolution, CompressesAMinimumPhaseWavelet)
{
    // The wavelet 1, 0.5 twice in the trace: its inverse is 1, -0.5, 0.25, ...
    std::vector<float> x(200, 0.0f);
    x[10] = 1.0f;
    x[11] = 0.5f;
    x[120] = -2.0f;
    x[121] = -1.0f;
    auto trace = floats(x);
    SpikingDeconvolution decon;
    decon.m_percent = 0;
    decon.m_length = 30;
    decon.apply(trace, false);
    EXPECT_EQ(cells(*trace), x) << "without replace the trace is left alone";
    // The autocorrelation carries the energy of both events (1 + 4), so the
    // spikes come out at 1/5 and -2/5, each wavelet compressed to one sample.
    const double* y = decon.m_filtered->m_data;
    // The operator starts 0.2, -0.1, a fifth of the inverse 1, -0.5, so sample 11 becomes 0.5 *
    // 0.2 - 1 * 0.1 = 0.
    EXPECT_NEAR(y[10], 0.2, 1e-6);
    EXPECT_NEAR(y[120], -0.4, 1e-6);
    EXPECT_NEAR(y[11], 0.0, 1e-6);
    EXPECT_NEAR(y[121], 0.0, 1e-6);
    EXPECT_NEAR(decon.m_operator->m_data[1], -0.1, 1e-6);
    EXPECT_NEAR(decon.m_difference->m_data[11], y[11] - 0.5, 1e-12);
}

TEST(SpikingDeconvolution, DeadTraceStaysZeroWithoutAReport)
{
    SpikingDeconvolution decon;
    const int64_t before = ErrorReporter::instance().errorCount();
    for (int i = 0; i < 150; ++i) {
        auto trace = floats(std::vector<float>(500, 0.0f));
        // One object serves all 150 traces. A trace without energy has a zero autocorrelation,
        // which gives no equations to solve for an operator.
        decon.apply(trace, true);
        ASSERT_EQ(cells(*trace), std::vector<float>(500, 0.0f));
    }
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before);
    // Only has to return; the error count was compared before it.
    decon.apply(nullptr, true);
}
