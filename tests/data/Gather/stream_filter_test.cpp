#include "data/Gather/stream_filter.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::Reports;
using Tarnwick::Test::samplesOf;

namespace {

std::shared_ptr<DataStore> options(const std::vector<std::pair<std::string, std::string>>& values)
{
    auto d = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) d->value_set(k, v);
    return d;
}

std::shared_ptr<StreamItem> item(const std::string& name, const std::shared_ptr<DataStore>& opts)
{
    return StreamItemSequence::makeItem(name, std::make_shared<StreamSharedData>(), opts);
}

// A sine of `hz` at 2 ms over n samples.
std::vector<float> sine(double hz, int n = 1024, double phase = 0.0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        x[static_cast<size_t>(k)] = static_cast<float>(std::sin(2 * M_PI * hz * k * 0.002 + phase));
    return x;
}

// The largest |x| over the middle half of the samples.
float middlePeak(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (size_t i = x.size() / 4; i < 3 * x.size() / 4; ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

}  // namespace

TEST(StreamFilter, BandPassKeepsTheBandAndDefaultsWithoutOptions)
{
    // Defaults 3, 6, 35, 45 Hz: 20 Hz passes, 80 Hz goes.
    Reports reports;
    auto bandpass = item("Stream_Filter_BandpPass", nullptr);
    auto g = gatherOfSamples({sine(20), sine(80)}, 2.0f);
    EXPECT_EQ(bandpass->process(g), g);
    ASSERT_EQ(reports.messages(), std::vector<std::string>{"Options null???"});
    EXPECT_NEAR(middlePeak(samplesOf(*g, 0)), 1.0f, 0.05f);
    EXPECT_LT(middlePeak(samplesOf(*g, 1)), 0.05f);
    // The stored samples stay.
    const auto stored = g->getTrace(1, false)->m_samples;
    EXPECT_EQ(std::vector<float>(stored->m_data, stored->m_data + stored->length), sine(80));
    std::vector<std::string> lines;
    bandpass->parameterSummary(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Corner 1: 3.000000", "Corner 2: 6.000000", "Corner 3: 35.000000",
                                               "Corner 4: 45.000000"}));
    bandpass->process(gatherOfSamples({sine(20)}, 2.0f));
    EXPECT_EQ(reports.messages().size(), 1u);  // the empty record stays

    // A corner above 200 Hz is read as 200; corners out of order are pushed
    // up behind the one before: 60 Hz passes a band of 50 .. 200 Hz.
    auto wide = item("Stream_Filter_BandpPass",
                     options({{"Corner1", "40"}, {"Corner2", "10"}, {"Corner3", "190"}, {"Corner4", "900"}}));
    lines.clear();
    wide->parameterSummary(lines);
    EXPECT_EQ(lines.back(), "Corner 4: 200.000000");
    auto h = gatherOfSamples({sine(60), sine(20)}, 2.0f);
    wide->process(h);
    EXPECT_NEAR(middlePeak(samplesOf(*h, 0)), 1.0f, 0.05f);
    EXPECT_LT(middlePeak(samplesOf(*h, 1)), 0.05f);
}

TEST(StreamFilter, PhaseRotationAndEnvelopes)
{
    struct Case {
        const char* degrees;
        double shift;  // expected phase added to the sine
    };
    for (const Case& c : {Case{"90", M_PI / 2}, Case{"-180", -M_PI}, Case{"400", 2 * M_PI}}) {
        SCOPED_TRACE(c.degrees);
        auto g = gatherOfSamples({sine(31.25)}, 2.0f);  // a whole number of periods in 1024 samples
        item("Stream_Filter_RotatePhase", options({{"m_slider", c.degrees}}))->process(g);
        const auto out = samplesOf(*g, 0);
        const auto expected = sine(31.25, 1024, c.shift);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-3f) << i;
    }

    // The analytic-signal envelope of a sine is flat at its amplitude away
    // from the ends (which the transform tapers).
    auto g = gatherOfSamples({sine(31.25)}, 2.0f);
    item("Stream_SimpleEnvelope", options({{"m_chkUseHilbert", "1"}}))->process(g);
    const auto envelope = samplesOf(*g, 0);
    for (size_t i = 256; i < 768; ++i) ASSERT_NEAR(envelope[i], 1.0f, 0.02f) << i;

    // The peak envelope joins the absolute peaks; samples that are not
    // numbers count as 0 and end nothing.
    for (const char* refine : {"0", "1"}) {
        SCOPED_TRACE(refine);
        std::vector<float> x = {0, 2, 0, -4, 0, 2, 0, 0};
        auto h = gatherOfSamples({x, {0, std::numeric_limits<float>::quiet_NaN(), 1, -3, 2, 0,
                                      std::numeric_limits<float>::infinity(), 0}});
        item("Stream_SimpleEnvelope", options({{"m_chkRefine", refine}}))->process(h);
        const auto e = samplesOf(*h, 0);
        EXPECT_EQ(e.front(), 0.0f);
        EXPECT_EQ(e.back(), 0.0f);
        EXPECT_GE(*std::max_element(e.begin(), e.end()), 2.0f);
        for (float v : samplesOf(*h, 1)) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(StreamFilter, NoiseRatiosAndTheRemovalOfNoisyTraces)
{
    // 4 ms, a window of 40 ms: 10 samples. Quiet then loud; loud throughout;
    // too short (fewer than 20 samples); all zero.
    std::vector<float> arrival(100, 0.01f);
    std::fill(arrival.begin() + 50, arrival.end(), 1.0f);
    std::vector<float> noisy(100);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = i % 2 ? 1.0f : -1.0f;
    auto g = gatherOfSamples({arrival, noisy, std::vector<float>(19, 1.0f), std::vector<float>(100, 0.0f)}, 4.0f);
    auto opts = options({{"m_slider_window", "40"}, {"m_slider_ratio", "0.5"}});
    auto measure = item("Stream_KillNoisyTraces", opts);
    EXPECT_EQ(measure->process(g), g);
    const auto ratios = headerValues(*g, "Trace", "NoiseRatio");
    EXPECT_NEAR(ratios[0], 0.01, 1e-6);
    EXPECT_NEAR(ratios[1], 1.0, 1e-9);
    EXPECT_EQ(ratios[2], 0.0);
    EXPECT_EQ(ratios[3], 0.0);

    opts->value_set("m_chk_kill", "1");
    auto kept = measure->process(g);
    ASSERT_NE(kept, g);
    ASSERT_EQ(kept->traceCount(), 3);
    EXPECT_EQ(headerValues(*kept, "Trace", "NoiseRatio"), (std::vector<double>{ratios[0], 0.0, 0.0}));
    EXPECT_NE(kept->getTrace(0, false), g->getTrace(0, false));
    EXPECT_EQ(g->traceCount(), 4);
    auto empty = std::make_shared<Gather>();
    EXPECT_NE(measure->process(empty), empty);

    // Without options: reported once, and the defaults apply (400 ms is too
    // long for these traces, so every ratio is 0 and nothing is killed).
    Reports reports;
    auto bare = item("Stream_KillNoisyTraces", nullptr);
    EXPECT_EQ(bare->process(g), g);
    bare->process(g);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Options null???"});
    EXPECT_EQ(headerValues(*g, "Trace", "NoiseRatio"), (std::vector<double>{0, 0, 0, 0}));
}

TEST(StreamFilter, WhiteNoiseChangesTheWorkingSamples)
{
    auto g = gatherOfSamples(std::vector<std::vector<float>>(6, std::vector<float>(100, 1.0f)), 2.0f);
    Reports reports;
    auto noise = item("Stream_WhiteNoise", nullptr);
    EXPECT_EQ(noise->process(g), g);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Options null???"});
    int changed = 0;
    for (int32_t i = 0; i < 6; ++i) {
        const auto x = samplesOf(*g, i);
        changed += std::any_of(x.begin(), x.end(), [](float v) { return v != 1.0f; });
        const auto stored = g->getTrace(i, false)->m_samples;
        EXPECT_EQ(std::vector<float>(stored->m_data, stored->m_data + stored->length), std::vector<float>(100, 1.0f));
    }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(noise->process(nullptr)->traceCount(), 0);
}

TEST(StreamFilter, FrequencyDespikeRemovesAMonochromaticHumFromStoredAndWorkingSamples)
{
    // A 50 Hz hum over a short wavelet; the second trace has polarity -1.
    std::vector<float> x = sine(50.0, 512);
    for (int k = 0; k < 20; ++k) x[static_cast<size_t>(200 + k)] += 0.3f * std::sin(0.9f * static_cast<float>(k));
    auto g = gatherOfSamples({x, x, std::vector<float>(9, 1.0f)}, 2.0f);
    g->getTrace(1, false)->m_polarity = -1;
    g->getTrace(1, false)->prepareSamples();
    Reports reports;
    auto despike = item("Stream_Filter_FrequencyDespike", nullptr);
    EXPECT_EQ(despike->process(g), g);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Options null???"});

    const auto a = samplesOf(*g, 0);
    EXPECT_LT(middlePeak(a), 0.4f);  // the hum of amplitude 1 is gone
    const auto stored = g->getTrace(0, false)->m_samples;
    EXPECT_EQ(std::vector<float>(stored->m_data, stored->m_data + stored->length), a);
    // The negative trace carries the same result with its sign, also after
    // its working samples are rebuilt from the stored ones.
    g->getTrace(1, false)->prepareSamples();
    const auto b = samplesOf(*g, 1);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(b[i], -a[i], 1e-5f) << i;
    EXPECT_EQ(samplesOf(*g, 2), std::vector<float>(9, 1.0f));
}
