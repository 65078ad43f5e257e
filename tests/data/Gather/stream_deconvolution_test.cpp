/*
 * Checks predictive and spiking deconvolution on synthetic traces. The predictive output is
 * compared with a reference in this file that builds the same normal equations from the
 * autocorrelation and solves them by plain elimination. Further tests use single spikes, dead
 * traces and options outside their ranges, whose results are known without a reference. afterItem
 * runs one item on a one-trace gather and returns the working samples, while the stored samples
 * must stay as they were.
 */
#include "data/Gather/stream_deconvolution.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::Reports;
using Tarnwick::Test::samplesOf;

namespace {

std::shared_ptr<DataStore> options(const std::vector<std::pair<std::string, int>>& values)
{
    auto d = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) d->value_set_int(k, v);
    return d;
}

// A decaying, ringing wavelet repeated twice, plus a little noise-like ripple.
std::vector<float> reverberating(int n)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    // The second arrival starts 40 samples after the first, with opposite sign and 0.6 of its
    // strength, so later samples can partly be predicted from earlier ones.
    for (int onset : {5, 45})
        for (int k = 0; onset + k < n; ++k)
            x[static_cast<size_t>(onset + k)] +=
                static_cast<float>(std::exp(-0.08 * k) * std::sin(0.7 * k) * (onset == 5 ? 1.0 : -0.6));
    // The remainder runs from 0 to 10, so the ripple stays within 0.05 and repeats every 11
    // samples. For k = 1 it is 37 % 11 - 5 = -1, which adds -0.01. Being computed, it is the same
    // in every run.
    for (int k = 0; k < n; ++k) x[static_cast<size_t>(k)] += 0.01f * static_cast<float>((k * 37) % 11 - 5);
    return x;
}

std::vector<float> afterItem(const std::string& name, const std::shared_ptr<DataStore>& opts,
                             const std::vector<float>& trace)
{
    // Each call builds a new gather, so results of different calls can be compared without one run
    // changing the input of the next.
    auto g = gatherOfSamples({trace});
    std::shared_ptr<StreamItem> item;
    if (name == "Stream_PredictiveDecon")
        item = std::make_shared<Stream_PredictiveDecon>(std::make_shared<StreamSharedData>(), opts);
    else
        item = std::make_shared<Stream_SpikingDecon>(std::make_shared<StreamSharedData>(), opts);
    EXPECT_EQ(item->process(g), g);
    return samplesOf(*g, 0);
}

// The prediction-error output written out directly: the normal equations
// solved densely, then e(i) = x(i) - sum_j f(j) x(i - a - j).
std::vector<double> predictionErrorReference(const std::vector<float>& x, int length, int lag)
{
    const int n = static_cast<int>(x.size());
    // The autocorrelation at lag k. For k >= n the loop does not run and the result is 0.
    auto r = [&](int k) {
        double s = 0.0;
        for (int j = 0; j + k < n; ++j)
            s += static_cast<double>(x[static_cast<size_t>(j)]) * x[static_cast<size_t>(j + k)];
        return s;
    };
    // Gaussian elimination with partial pivoting on [R | g].
    std::vector<std::vector<double>> m(static_cast<size_t>(length), std::vector<double>(length + 1));
    for (int i = 0; i < length; ++i) {
        // The matrix depends on the distance from the diagonal alone, so it is symmetric with the
        // trace energy r(0) on the diagonal. The extra last column holds the right side, the
        // autocorrelation from the prediction lag onwards.
        for (int j = 0; j < length; ++j) m[i][j] = r(std::abs(i - j));
        m[i][length] = r(lag + i);
    }
    for (int c = 0; c < length; ++c) {
        int pivot = c;
        for (int i = c + 1; i < length; ++i)
            if (std::fabs(m[i][c]) > std::fabs(m[pivot][c])) pivot = i;
        std::swap(m[c], m[pivot]);
        for (int i = c + 1; i < length; ++i) {
            // This needs a nonzero pivot. An all-zero trace would give a zero matrix, so the
            // reference is used with reverberating traces and not with dead ones.
            const double q = m[i][c] / m[c][c];
            for (int j = c; j <= length; ++j) m[i][j] -= q * m[c][j];
        }
    }
    std::vector<double> f(static_cast<size_t>(length));
    // Back substitution runs from the last row upwards, because row i needs the coefficients after
    // i.
    for (int i = length - 1; i >= 0; --i) {
        double s = m[i][length];
        for (int j = i + 1; j < length; ++j) s -= m[i][j] * f[j];
        f[i] = s / m[i][i];
    }
    std::vector<double> e(static_cast<size_t>(n), 0.0);
    for (int i = lag; i < n; ++i) {
        double y = 0.0;
        // The second bound keeps the index from going below 0 near the start. With lag 6 and i =
        // 8, j runs from 0 to 2 and reads x[2], x[1] and x[0].
        for (int j = 0; j < length && j <= i - lag; ++j) y += f[j] * x[static_cast<size_t>(i - lag - j)];
        e[static_cast<size_t>(i)] = x[static_cast<size_t>(i)] - y;
    }
    return e;
}

}  // namespace

TEST(StreamDeconvolution, PredictiveMatchesTheDenseSolutionAndZeroesTheLag)
{
    const std::vector<float> x = reverberating(200);
    for (int lag : {1, 6, 12}) {
        SCOPED_TRACE(lag);
        const auto out =
            afterItem("Stream_PredictiveDecon", options({{"m_leFilterLength", 30}, {"m_leLag", lag}}), x);
        const auto reference = predictionErrorReference(x, 30, lag);
        for (size_t i = 0; i < x.size(); ++i) {
            // Samples before the lag have no prediction and must be exactly 0; the tolerance below
            // would let small remainders through.
            if (static_cast<int>(i) < lag) {
                ASSERT_EQ(out[i], 0.0f) << i;
            }
            ASSERT_NEAR(out[i], reference[i], 1e-4) << i;
        }
    }
    // Defaults: filter 21, lag 6.
    const auto defaults = afterItem("Stream_PredictiveDecon", nullptr, x);
    const auto reference = predictionErrorReference(x, 21, 6);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(defaults[i], reference[i], 1e-4) << i;
}

TEST(StreamDeconvolution, SpikesZeroTracesAndTheSpikeScale)
{
    std::vector<float> first(50, 0.0f), late(50, 0.0f);
    first[0] = 1.0f;
    late[20] = 1.0f;
    const std::vector<float> zeros(50, 0.0f);
    // Has to exist before the items run, so that a message from any of the calls below would be
    // seen.
    Reports reports;
    // A lone spike has an autocorrelation of 0 everywhere except at lag 0, so the prediction
    // filter is 0 and nothing is subtracted. The predictive item still clears the samples before
    // its lag of 6: the spike at sample 0 is lost, and the one at sample 20 passes unchanged.
    EXPECT_EQ(afterItem("Stream_SpikingDecon", options({{"m_lePercent", 0}}), first), first);
    EXPECT_EQ(afterItem("Stream_PredictiveDecon", nullptr, first), zeros);
    EXPECT_EQ(afterItem("Stream_PredictiveDecon", nullptr, late), late);
    EXPECT_EQ(afterItem("Stream_PredictiveDecon", nullptr, zeros), zeros);
    EXPECT_EQ(afterItem("Stream_SpikingDecon", nullptr, zeros), zeros);
    // Dead traces are common in a survey: they are not reported one by one.
    EXPECT_TRUE(reports.messages().empty());

    const std::vector<float> x = reverberating(120);
    const auto plain = afterItem("Stream_SpikingDecon", options({{"m_lePercent", 0}}), x);
    // The percentage is added to the plain result: 0 leaves it as it is and 100 doubles it.
    const auto doubled = afterItem("Stream_SpikingDecon", options({{"m_lePercent", 100}}), x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(doubled[i], 2.0f * plain[i], 1e-5f * (1 + std::fabs(plain[i])));
}

TEST(StreamDeconvolution, OptionsAreLimitedToTheirRanges)
{
    const std::vector<float> x = reverberating(400);
    struct Case {
        const char* item;
        std::vector<std::pair<std::string, int>> given, same;
    };
    // Each case pairs a value outside the range with the limit it should be cut to. Filter lengths
    // run from 7 to 300, lags from 1 to 100 and percentages from 0 to 100.
    const std::vector<Case> cases = {
        {"Stream_PredictiveDecon", {{"m_leFilterLength", 3}}, {{"m_leFilterLength", 7}}},
        {"Stream_PredictiveDecon", {{"m_leFilterLength", 1000}}, {{"m_leFilterLength", 300}}},
        {"Stream_PredictiveDecon", {{"m_leLag", 0}}, {{"m_leLag", 1}}},
        {"Stream_PredictiveDecon", {{"m_leLag", 500}}, {{"m_leLag", 100}}},
        {"Stream_SpikingDecon", {{"m_lePercent", 150}}, {{"m_lePercent", 100}}},
        {"Stream_SpikingDecon", {{"m_lePercent", -5}}, {{"m_lePercent", 0}}},
        {"Stream_SpikingDecon", {{"m_leFilterLength", 2}}, {{"m_leFilterLength", 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given[0].first + " " + std::to_string(c.given[0].second));
        const auto a = afterItem(c.item, options(c.given), x);
        EXPECT_EQ(a, afterItem(c.item, options(c.same), x));
        // Without this check, two runs that both left the trace alone would pass as equal.
        EXPECT_NE(a, x);
    }
}

TEST(StreamDeconvolution, WorkingSamplesChangeAndTheStoredOnesStay)
{
    const std::vector<float> x = reverberating(100);
    auto g = gatherOfSamples({x, x});
    // The polarity must be set before prepareSamples, which builds the working samples from it.
    // Flipping the sign leaves the autocorrelation unchanged, so both traces get the same filter
    // and the outputs differ in sign alone.
    g->getTrace(1, false)->m_polarity = -1;
    g->getTrace(1, false)->prepareSamples();
    Stream_SpikingDecon item(std::make_shared<StreamSharedData>(), nullptr);
    EXPECT_EQ(item.process(g), g);
    const auto a = samplesOf(*g, 0);
    const auto b = samplesOf(*g, 1);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(b[i], -a[i], 1e-5f * (1 + std::fabs(a[i])));
    const auto stored = g->getTrace(0, false)->m_samples;
    EXPECT_EQ(std::vector<float>(stored->m_data, stored->m_data + stored->length), x);
    // A null gather still gives a non-null result.
    ASSERT_TRUE(item.process(nullptr));
    auto clone = item.clone();
    EXPECT_NE(clone, nullptr);
    EXPECT_EQ(clone->className(), "Stream_SpikingDecon");
    EXPECT_EQ(clone->category(), "Deconvolution");
}
