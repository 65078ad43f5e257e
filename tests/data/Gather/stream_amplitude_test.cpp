#include "data/Gather/stream_amplitude.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"

#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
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

}  // namespace

TEST(StreamAmplitude, TraceByTraceResults)
{
    const float e1 = std::exp(-1.0f);
    std::vector<float> ones(25, 1.0f);
    std::vector<float> window(25, 1.0f);
    window[0] = window[22] = 0.5f;
    window[23] = window[24] = 0.0f;
    struct Case {
        const char* what;
        const char* item;
        std::vector<std::pair<std::string, std::string>> options;
        std::vector<float> samples;
        float dt, t0;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"squares keep their sign", "Stream_AmpSquared", {}, {-2, 3, 0, 0.5f}, 4, 0, {-4, 9, 0, 0.25f}},
        {"power 2", "Stream_AmplitudeRange", {{"m_slider_power", "2"}}, {-2, 3, 0, 0.5f}, 4, 0, {-4, 9, 0, 0.25f}},
        {"power 0.05 acts as 0.1", "Stream_AmplitudeRange", {{"m_slider_power", "0.05"}}, {1024, -1, 0, 1}, 4, 0,
         {2, -1, 0, 1}},
        {"three samples are left alone", "Stream_AmplitudeRange", {{"m_slider_power", "2"}}, {2, -2, 3}, 4, 0,
         {2, -2, 3}},
        // Without a taper option the taper is 20 ms: weight 0.5 at -110 and
        // 110 ms, 1 within 100 ms, 0 from 120 ms.
        {"centre window", "Stream_Center_Window", {{"m_slider_window", "100"}}, ones, 10, -110, window},
        {"flip", "Stream_FlipPolarity", {}, {1, -2}, 4, 0, {-1, 2}},
        {"exponential taper", "Stream_Gaussian_Taper", {{"m_slider_window", "100"}}, {1, 1, 1}, 100, -100,
         {e1, 1, e1}},
        // 100 / sqrt((9 + 16) / 2).
        {"rms balance", "Stream_RMS", {}, {3, -4}, 4, 0, {84.852814f, -113.137085f}},
        // Window 100 ms at 25 ms is 4 samples: too short to act.
        {"short gain window", "Stream_AGC", {{"Window", "100"}}, {1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5}, 25, 0,
         {1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5}},
        // Window 100 ms at 10 ms: 10 samples, centred windows i - 5 .. i + 5 of
        // 11 samples at most; each sample times (Smax / Nmax) / (S_i / N_i),
        // Smax = 28 and Nmax = 11. Sample 0: N = 6, S = 6.
        {"gain control", "Stream_AGC", {{"Window", "100"}}, {1, -1, 1, -1, 1, -1, 4, -4, 4, -4, 4, -4}, 10, 0,
         {2.636364f, -1.845454f, 1.506494f, -1.318182f, 1.198347f, -1.115385f, 4, -3.766234f, 3.515152f,
          -3.244755f, 2.952727f, -2.636364f}},
        // Window 20 ms at 4 ms: h = 2, sums of |x| over k - 1 .. k + 2, peak 16.
        // q = 0.5: gain 3 - 2m from m = 0.5 up, 24m^2 - 32m^3 below. Sample 0:
        // m = 3/16, gain 0.6328125; sample 12: m = 13/16, gain 1.375.
        {"nonlinear gain", "Stream_NLAMP", {{"m_slider_window", "20"}, {"m_slider_percent", "50"}},
         {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4, -4, 4, -4, 4, -4, 4, -4, 4, -4, 4, -4}, 4, 0,
         {0.6328125f, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1.914062f, -1.75f, 5.5f, -4, 4, -4, 4, -4, 4, -4, 4, -4, 6,
          -8}},
        // Window 3, gap 1: sample i times (E[i+1] + E[i+2] + E[i+3]) /
        // (E[i-1] + E[i-2] + E[i-3]) within [0.01, 10], E the envelope with
        // its ends at 0 (which also zeroes the trace's ends); a second pass
        // starts from the first one's result.
        {"edge detector", "Stream_EdgeDetector", {{"m_lewindow", "3"}},
         {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 2, -2, 2, -2, 2, -2, 2, -2}, 4, 0,
         {0, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 2, -20, 2.999924f, -2, 1.333367f, -2, 2, 0}},
        {"edge detector, two passes", "Stream_EdgeDetector", {{"m_lewindow", "3"}, {"m_leniter", "2"}},
         {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 2, -2, 2, -2, 2, -2, 2, -2}, 4, 0,
         {0, -0.4368488f, 0.5631512f, -1.307443f, 5.631512f, -4.368488f, 5.631512f, -4.368488f, 13.62771f,
          -36.99404f, 2.072899f, -0.6360596f, 0.2066554f, -1.936849f, 2.063151f, 0}},
        {"short traces escape the nonlinear gain", "Stream_NLAMP", {}, std::vector<float>(20, 2.0f), 4, 0,
         std::vector<float>(20, 2.0f)},
        {"silence escapes it too", "Stream_NLAMP", {}, std::vector<float>(50, 0.0f), 4, 0,
         std::vector<float>(50, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherOfSamples({c.samples}, c.dt, c.t0);
        auto it = item(c.item, options(c.options));
        ASSERT_TRUE(it);
        EXPECT_EQ(it->process(g), g);
        const auto got = samplesOf(*g, 0);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-4 * (1 + std::fabs(c.expected[i]))) << i;
        // The stored samples stay as they were.
        const auto& stored = *g->getTrace(0, false)->m_samples;
        EXPECT_EQ(std::vector<float>(stored.m_data, stored.m_data + stored.length), c.samples);
    }
}

TEST(StreamAmplitude, NonlinearGainOfAConstantMagnitude)
{
    // A constant-magnitude trace keeps its amplitude where the whole window
    // lies inside it, and is raised towards the ends.
    std::vector<float> flat(100);
    for (size_t i = 0; i < flat.size(); ++i) flat[i] = i % 2 ? -1.0f : 1.0f;
    auto f = gatherOfSamples({flat}, 4, 0);
    item("Stream_NLAMP", options({{"m_slider_window", "40"}}))->process(f);
    const auto out = samplesOf(*f, 0);
    EXPECT_NEAR(out[50], 1.0f, 1e-6);
    EXPECT_GT(std::fabs(out[1]), 1.0f);
}

TEST(StreamAmplitude, EnergyRatioAndEdges)
{
    std::vector<float> v(200, 0.0f);
    for (size_t i = 100; i < 200; ++i) v[i] = i % 2 ? -1.0f : 1.0f;
    auto g = gatherOfSamples({v, std::vector<float>(200, 0.0f)}, 4, 0);
    auto h = gatherOfSamples({v}, 4, 0);
    auto sta = item("Stream_STA_LTA", options({{"chk_OutputRatio", "1"}}));
    sta->process(g);
    sta->process(h);
    const auto curve = samplesOf(*g, 0);
    EXPECT_EQ(curve.front(), 0.0f);
    for (size_t i = 1; i < curve.size(); ++i) EXPECT_GE(curve[i], curve[i - 1]);
    EXPECT_FLOAT_EQ(curve.back(), 1.0f);
    EXPECT_EQ(samplesOf(*g, 1), std::vector<float>(200, 0.0f));
    EXPECT_NE(samplesOf(*h, 0), curve);  // the noise differs from run to run

    // Edge detector: the end samples become 0; three passes are three runs.
    std::vector<float> w(80);
    for (size_t i = 0; i < w.size(); ++i) w[i] = std::sin(0.4f * i) * (i > 40 ? 3.0f : 0.5f);
    auto once = gatherOfSamples({w}, 4, 0);
    auto thrice = gatherOfSamples({w}, 4, 0);
    auto single = item("Stream_EdgeDetector", options({{"m_lewindow", "5"}}));
    for (int i = 0; i < 3; ++i) single->process(once);
    item("Stream_EdgeDetector", options({{"m_lewindow", "5"}, {"m_leniter", "3"}}))->process(thrice);
    const auto edges = samplesOf(*thrice, 0);
    EXPECT_EQ(edges.front(), 0.0f);
    EXPECT_EQ(edges.back(), 0.0f);
    EXPECT_EQ(edges, samplesOf(*once, 0));
    EXPECT_NE(edges, w);
}

TEST(StreamAmplitude, MissingOptionsAndEmptyGathers)
{
    struct Case {
        const char* item;
        const char* message;  // nullptr: no report
    };
    const std::vector<Case> cases = {
        {"Stream_AGC", nullptr},
        {"Stream_AmpSquared", "Options null???"},
        {"Stream_AmplitudeRange", "Options null???"},
        {"Stream_Center_Window", "Options null???"},
        {"Stream_EdgeDetector", "Options null???"},
        {"Stream_FlipPolarity", "Options null???"},
        {"Stream_Gaussian_Taper", nullptr},
        {"Stream_NLAMP", "Options null???"},
        {"Stream_RMS", "Options nul???"},
        {"Stream_STA_LTA", "Options null???"},
    };
    auto& reporter = ErrorReporter::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        auto it = item(c.item, nullptr);
        ASSERT_TRUE(it);
        auto empty = it->process(nullptr);
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->traceCount(), 0);
        auto none = std::make_shared<Gather>();
        const int64_t before = reporter.errorCount();
        EXPECT_EQ(it->process(none), none);
        it->process(none);  // reported once: the empty record stays
        EXPECT_EQ(reporter.errorCount() - before, c.message ? 1 : 0);
        if (c.message) {
            EXPECT_NE(reporter.recordedLines().back().find(c.message), std::string::npos);
        }
        EXPECT_TRUE(it->m_options);
    }
    std::vector<std::string> lines;
    item("Stream_AGC", nullptr)->parameterSummary(lines);
    item("Stream_AGC", options({{"Window", "50"}}))->parameterSummary(lines);
    item("Stream_AmpSquared", nullptr)->parameterSummary(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Window: 400.000000", "Window: 100.000000"}));
}
