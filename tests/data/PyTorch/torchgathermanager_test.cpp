/*
 * Checks how TorchGatherManager turns a gather into fixed-size network images and back. Small
 * gathers of known samples and picks go in through m_gather, and prepare() then fills the arrays
 * that the tests look up by name. Settings have to be in place before prepare() is called. The
 * expected values follow from the sample times of trace and window, so a changed default window or
 * sample step moves the indices used here.
 */
#include "data/PyTorch/torchgathermanager.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tarnwick::Test {

namespace {

// n traces of `samples` samples at 2 ms from 0 ms, each a slow wave of its
// own amplitude (never 0 between samples 10 and samples - 10), picked at
// `pick` ms in "Pick_User".
std::shared_ptr<Gather> wavyGather(int n, int samples, double pick, float sign = 1.0f)
{
    std::vector<std::vector<float>> traces(static_cast<size_t>(n));
    // 1.5 + sin stays between 0.5 and 2.5, so a trace keeps the sign of `sign` from end to end,
    // and the factor i + 1 makes later traces stronger. The polarity test relies on that fixed
    // sign.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < samples; ++k)
            traces[i].push_back(sign * (1.5f + std::sin(0.05f * k + i)) * (i + 1));
    auto g = gatherOfSamples(traces, 2.0f, 0.0f);
    setHeaderValues(*g, "Trace", "Pick_User", std::vector<double>(static_cast<size_t>(n), pick));
    return g;
}

// Switches off time shifts and the cutting into segments, so images can be compared with the
// gather sample by sample. The gather is shared, not copied: what the manager writes back is seen
// through the test's own pointer.
std::shared_ptr<TorchGatherManager> managerOf(const std::shared_ptr<Gather>& g)
{
    auto m = std::make_shared<TorchGatherManager>();
    m->m_gather = g;
    m->m_shiftAmplitude = 0.0;
    m->m_extractSegments = false;
    return m;
}

// Divides by the row length, so the array needs at least one column. A row of zeros gives exactly
// 0, which is why padding rows are compared without a tolerance.
double rowMeanAbs(Array_Float_2D& a, int32_t row)
{
    double s = 0.0;
    for (int32_t j = 0; j < a.length2; ++j) s += std::fabs(a.get(row, j));
    return s / a.length2;
}

const char* kImages[] = {"Input_Raw", "Input_Raw_Pick_Sign", "Input_Signed_Scaled", "SegmentInterpolated",
                         "SegmentInterpolated_Scaled"};

}  // namespace

TEST(TorchGatherManagerTest, FiveTracesMakeSixteenRowImagesAndTargets)
{
    auto g = wavyGather(5, 500, 100.0);
    auto m = managerOf(g);
    m->prepare();
    ASSERT_TRUE(m->m_ready);
    // Five traces are padded to 16 rows; m_traceCount still holds the five real ones.
    EXPECT_EQ(m->NumT, 16);
    EXPECT_EQ(m->m_traceCount, 5);
    for (const char* name : kImages) {
        SCOPED_TRACE(name);
        ASSERT_EQ(m->m_arrays2d.count(name), 1u);
        EXPECT_EQ(m->m_arrays2d[name]->length1, 16);
        EXPECT_EQ(m->m_arrays2d[name]->length2, 250);
    }
    auto raw = m->array_2d("Input_Raw");
    auto scaled = m->array_2d("Input_Signed_Scaled");
    for (int32_t i = 5; i < 16; ++i) {
        EXPECT_EQ(rowMeanAbs(*raw, i), 0.0);
        EXPECT_EQ(rowMeanAbs(*scaled, i), 0.0);
    }
    // Window sample l lies at -400 + 4 l ms: 100 ms is trace sample 50; before
    // the trace starts the image is 0.
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(raw->get(i, 125), samplesOf(*g, i)[50], 1e-4);
        EXPECT_EQ(raw->get(i, 50), 0.0f);
        // The scaled rows share one mean amplitude, although trace 4 is about five times as strong
        // as trace 0.
        EXPECT_NEAR(rowMeanAbs(*scaled, i), 0.2, 1e-5);
    }
    // The target step is centred 8 ms before the pick, 16 ms wide.
    auto target = m->array_2d("SegmentInterpolated");
    // Column 123 lies at -400 + 4 * 123 = 92 ms, the middle of the step, hence 0.5. Columns 20
    // (-320 ms) and 240 (560 ms) are far outside the 16 ms and show the levels 0.1 and 0.9 on
    // either side.
    EXPECT_NEAR(target->get(2, 123), 0.5, 1e-3);
    EXPECT_NEAR(target->get(2, 20), 0.1, 1e-3);
    EXPECT_NEAR(target->get(2, 240), 0.9, 1e-3);
    // Row 12 is padding, yet it has a pick: the interpolated picks go on past the last trace.
    EXPECT_NEAR(m->array_1d("PickInterpolated")->get(12), 100.0f, 1e-3);
    EXPECT_EQ(m->m_pickCount, 5);
    EXPECT_EQ(m->m_firstPick, 0);
    EXPECT_EQ(m->m_lastPick, 4);
    EXPECT_EQ(m->picked_array_2d("Input_Raw")->length1, 5);
}

TEST(TorchGatherManagerTest, WriteBackTouchesTheGatherTracesOnly)
{
    auto g = wavyGather(5, 500, 100.0);
    auto m = managerOf(g);
    m->prepare();
    auto image = std::make_shared<Array_Float_2D>(16, 250);
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t j = 0; j < 250; ++j) image->set(i, j, i + 1.0f);
    m->array_2d_insert(image, "output");
    m->array_2d_to_gather("output");
    ASSERT_EQ(g->traceCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        // Samples 50 and 250 lie at 100 and 500 ms, both inside the window of -400 to 596 ms. Row
        // i holds i + 1 throughout, so a trace filled from the wrong row would show.
        EXPECT_NEAR(samplesOf(*g, i)[50], i + 1.0f, 1e-4);
        EXPECT_NEAR(samplesOf(*g, i)[250], i + 1.0f, 1e-4);
    }

    testing::internal::CaptureStdout();
    // Five rows do not fit a manager working with 16. The insert prints its message, whose
    // spelling is matched letter for letter, and asking for the name afterwards still gives 16
    // rows.
    m->array_2d_insert(std::make_shared<Array_Float_2D>(5, 250), "wrong");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("TorchGatherManager::array_2d_insert ERRROR "),
              std::string::npos);
    EXPECT_EQ(m->array_2d("wrong")->length1, 16);
}

TEST(TorchGatherManagerTest, PolarityOfThePicksAndPicksCountingAsMissing)
{
    struct Case {
        float sign;
        bool ignore;
        double pick;
        bool negated;
        int32_t picks;
    };
    // The first two cases differ just in m_ignorePolarity: picks on negative samples flip the sign
    // image unless polarity is ignored.
    const Case cases[] = {
        {-1.0f, false, 100.0, true, 5}, {-1.0f, true, 100.0, false, 5}, {1.0f, false, 100.0, false, 5},
        {-1.0f, false, 3.0, false, 0},  // 3 ms counts as no pick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sign << " " << c.ignore << " " << c.pick);
        auto m = managerOf(wavyGather(5, 500, c.pick, c.sign));
        m->m_ignorePolarity = c.ignore;
        m->prepare();
        EXPECT_EQ(m->m_pickCount, c.picks);
        const float raw = m->array_2d("Input_Raw")->get(1, 125);
        EXPECT_FLOAT_EQ(m->array_2d("Input_Raw_Pick_Sign")->get(1, 125), c.negated ? -raw : raw);
        // Without a usable pick there is no step to build: the interpolated pick holds the marker
        // -999999, the target image repeats the raw samples and the picked array is a null
        // pointer.
        if (c.picks == 0) {
            EXPECT_EQ(m->array_1d("PickInterpolated")->get(3), -999999.0f);
            EXPECT_EQ(m->array_2d("SegmentInterpolated")->get(1, 125), raw);
            EXPECT_EQ(m->picked_array_1d("Pick"), nullptr);
        }
    }
}

TEST(TorchGatherManagerTest, TimeShiftAugmentation)
{
    for (double amplitude : {0.0, 20.0}) {
        SCOPED_TRACE(amplitude);
        auto g = wavyGather(6, 200, 100.0);
        auto m = managerOf(g);
        m->m_shiftAmplitude = amplitude;
        m->prepare();
        double moved = 0.0;
        // Absolute values are summed, since shifts of opposite sign could otherwise cancel to 0.
        for (int32_t i = 0; i < 6; ++i) moved += std::fabs(g->getTrace(i, false)->m_timeShift);
        if (amplitude == 0.0) {
            EXPECT_EQ(moved, 0.0);
        }
        else EXPECT_GT(moved, 0.0);
    }
    auto one = wavyGather(1, 200, 100.0);
    auto m = managerOf(one);
    m->m_shiftAmplitude = 20.0;
    m->prepare();
    // For a lone trace the test asks for a finite shift and leaves its size open.
    EXPECT_TRUE(std::isfinite(one->getTrace(0, false)->m_timeShift));
    EXPECT_EQ(m->NumT, 16);
}

TEST(TorchGatherManagerTest, NoiseRatioRunsAndSegments)
{
    // Traces 0 .. n-1 silent before 0 ms, strong after: ratio near 0 (signal);
    // the last trace of constant amplitude: ratio 1 (noise).
    const auto gatherWithRun = [](int run) {
        std::vector<std::vector<float>> traces;
        for (int i = 0; i < run; ++i) {
            std::vector<float> t(500, 0.0f);
            // Sample 250 lies at -1000 + 4 * 250 = 0 ms, so the strong part begins exactly there.
            for (int k = 250; k < 500; ++k) t[k] = (k % 2 ? 1.0f : -1.0f);
            traces.push_back(t);
        }
        traces.push_back(std::vector<float>(500, 1.0f));
        return gatherOfSamples(traces, 4.0f, -1000.0f);
    };
    struct Case {
        int run;
        bool mute;
        bool picked;
        size_t segments;
    };
    // Fifteen traces make a run but no segment, sixteen make both. With m_muteSegments set, the
    // segment is kept only when there is a pick.
    const Case cases[] = {{15, false, false, 0}, {16, false, false, 1}, {16, true, false, 0}, {16, true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.run << " " << c.mute << " " << c.picked);
        auto g = gatherWithRun(c.run);
        if (c.picked) setHeaderValues(*g, "Trace", "Pick_User", {10.0});
        auto m = managerOf(g);
        // Keeps the traces in the order built, so index c.run below is the constant last trace.
        m->m_sort = false;
        m->m_minTime = -200.0f;
        m->WindowSampleCount = 100;
        m->m_extractSegments = true;
        m->m_muteSegments = c.mute;
        m->prepare();
        EXPECT_EQ(m->m_noiseWindowSamples, 50);
        EXPECT_LT(m->array_1d("TraceNoise")->get(0), 0.05f);
        EXPECT_NEAR(m->array_1d("TraceNoise")->get(static_cast<uint64_t>(c.run)), 1.0f, 1e-5);
        ASSERT_EQ(m->m_runs.size(), 1u);
        // A run holds its first and last index, both inclusive: 15 traces give (0, 14).
        EXPECT_EQ(m->m_runs[0], std::make_pair(0, c.run - 1));
        EXPECT_EQ(m->m_segments.size(), c.segments);
    }
}

TEST(TorchGatherManagerTest, GuardsOfUnboundedSettings)
{
    // The noise window is limited to 1 .. WindowSampleCount samples.
    for (const auto& [window, samples] : std::vector<std::pair<float, int32_t>>{{0.0f, 1}, {1e9f, 250}, {-5.0f, 1}}) {
        auto m = managerOf(wavyGather(3, 300, 100.0));
        m->m_noiseWindow = window;
        m->prepare();
        EXPECT_EQ(m->m_noiseWindowSamples, samples) << window;
    }
    // Sine trains: a range above the rows or a frequency <= 0 adds nothing;
    // an inverted trace range is used the right way round.
    struct Case {
        int32_t fewest, most;
        float lowFrequency, highFrequency;
        bool changes;
    };
    const Case cases[] = {{17, 20, 5, 70, false}, {3, 15, -10, 0, false}, {15, 3, 5, 70, true}, {3, 15, 5, 70, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fewest << " " << c.most << " " << c.lowFrequency);
        TorchGatherManager m;
        m.m_sineMinTraces = c.fewest;
        m.m_sineMaxTraces = c.most;
        m.m_sineMinFreq = c.lowFrequency;
        m.m_sineMaxFreq = c.highFrequency;
        auto image = std::make_shared<Array_Float_2D>(16, 100);
        // On a flat image of 1 an added wave shows as a difference from 1, and an image left alone
        // sums to exactly 0.
        image->fill(1.0f);
        m.add_noise_sine(image);
        double change = 0.0;
        for (int32_t i = 0; i < 16; ++i)
            for (int32_t j = 0; j < 100; ++j) change += std::fabs(image->get(i, j) - 1.0f);
        EXPECT_EQ(change > 0.0, c.changes);
    }
}

TEST(TorchGatherManagerTest, ShortTracesAreLeftOutWithOneReport)
{
    auto g = gatherOfSamples({std::vector<float>(300, 1.0f), {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f}, std::vector<float>(300, 2.0f)},
                             2.0f, 0.0f);
    auto m = managerOf(g);
    m->m_sort = false;
    Reports reports;
    m->prepare();
    ASSERT_TRUE(m->m_ready);
    // Row 1 stays zero instead of being closed up. Trace 3 is still found in row 3, so row and
    // trace numbers agree when the image is written back.
    EXPECT_EQ(rowMeanAbs(*m->array_2d("Input_Raw"), 1), 0.0);
    EXPECT_GT(rowMeanAbs(*m->array_2d("Input_Raw"), 3), 0.0);
    m->array_2d_to_gather("Input_Raw");
    EXPECT_EQ(samplesOf(*g, 1), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    const auto messages = reports.messages();
    // Two traces are too short and the gather goes through both prepare() and the write-back, yet
    // there are two messages in all, not one for each trace and pass.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("len < 4"), std::string::npos);
}

TEST(TorchGatherManagerTest, NoGatherGivesNothing)
{
    TorchGatherManager m;
    m.prepare();
    EXPECT_FALSE(m.m_ready);
    EXPECT_TRUE(m.m_arrays2d.empty());
    EXPECT_EQ(m.picked_array_2d("Input_Raw"), nullptr);
}

}  // namespace Tarnwick::Test
