#include "data/Gather/stream_patternrecognition.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::Reports;
using Tarnwick::Test::samplesOf;

namespace {

// `traces` traces of the samples, at dt from t0.
std::shared_ptr<Gather> uniformGather(int traces, const std::vector<float>& samples, float dt, float t0)
{
    return gatherOfSamples(std::vector<std::vector<float>>(static_cast<size_t>(traces), samples), dt, t0);
}

std::vector<float> workArray(Stream_PatternRecognition_v1& item, int i, const std::string& name = "WorkArray")
{
    auto a = item.m_workspaces[static_cast<size_t>(i)]->array(name);
    return std::vector<float>(a->m_data, a->m_data + item.m_windowSamples);
}

// The address space the process holds now (from /proc/self/statm).
rlim_t addressSpaceBytes()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

std::shared_ptr<DataStore> optionsOf(const std::vector<std::pair<std::string, std::string>>& values)
{
    auto o = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) o->value_set(k, v);
    return o;
}

}  // namespace

TEST(StreamPatternRecognition, DefaultsCutATaperedWindow)
{
    Stream_PatternRecognition_v1 item(nullptr, std::make_shared<DataStore>());
    // 1000 samples of 1 at 1 ms from -500 ms.
    auto g = uniformGather(3, std::vector<float>(1000, 1.0f), 1.0f, -500.0f);
    EXPECT_EQ(item.process(g), g);
    EXPECT_EQ(item.m_windowSamples, 601);
    EXPECT_GE(item.m_workspaces.size(), 4u);
    const auto s = samplesOf(*g, 1);
    for (int i = 0; i < 1000; ++i) {
        const double t = -500.0 + i;
        if (t <= -300.0 || t >= 300.0) {
            ASSERT_EQ(s[static_cast<size_t>(i)], 0.0f) << t;
        }
    }
    EXPECT_FLOAT_EQ(s[500], 1.0f);        // 0 ms, past the ramps
    EXPECT_FLOAT_EQ(s[210], 10.0f / 25);  // -290 ms: 10 samples into the ramp
    EXPECT_TRUE(g->m_signedSamples);
    EXPECT_FALSE(g->m_singleSignSamples);

    // Two traces or none come back untouched, with no option read.
    auto options = std::make_shared<DataStore>();
    Stream_PatternRecognition_v1 small(nullptr, options);
    auto two = uniformGather(2, std::vector<float>(10, 1.0f), 1.0f, 0.0f);
    small.process(two);
    EXPECT_EQ(samplesOf(*two, 0), std::vector<float>(10, 1.0f));
    EXPECT_FALSE(options->value_exists("m_leTimeWindowMin"));
    EXPECT_EQ(small.process(nullptr)->traceCount(), 0);
}

TEST(StreamPatternRecognition, RefusedInputsAndShortWindows)
{
    {
        Tarnwick::Test::Reports reports;
        Stream_PatternRecognition_v1 item(nullptr, nullptr);
        item.process(uniformGather(3, std::vector<float>(50, 1.0f), 4.0f, -100.0f));
        EXPECT_EQ(reports.messages(), std::vector<std::string>{"Options null???"});
    }
    {
        // A sample interval of 0 on trace 0: unchanged, one line.
        Stream_PatternRecognition_v1 item(nullptr, std::make_shared<DataStore>());
        auto g = uniformGather(3, std::vector<float>(10, 1.0f), 0.0f, 0.0f);
        testing::internal::CaptureStdout();
        item.process(g);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(samplesOf(*g, 0), std::vector<float>(10, 1.0f));
    }
    struct Case {
        const char* name;
        const char* end;
        int samples;
        size_t reports;
    };
    // Tapered windows shorter than the ramps stay inside themselves; a window
    // of one sample is written as zeros, reported once per item.
    for (const Case c : {Case{"11 samples", "10", 11, 0}, Case{"one sample", "0", 1, 1}}) {
        SCOPED_TRACE(c.name);
        Tarnwick::Test::Reports reports;
        Stream_PatternRecognition_v1 item(nullptr,
                                          optionsOf({{"m_leTimeWindowMin", "0"}, {"m_leTimeWindowMax", c.end}}));
        item.process(uniformGather(3, std::vector<float>(40, 1.0f), 1.0f, -5.0f));
        EXPECT_EQ(item.m_windowSamples, c.samples);
        if (c.samples == 11) {
            EXPECT_FLOAT_EQ(workArray(item, 0)[5], 5.0f * 5.0f / 625.0f);  // both ramps
        }
        item.process(uniformGather(3, std::vector<float>(40, 1.0f), 1.0f, -5.0f));
        EXPECT_EQ(reports.messages().size(), c.reports);
    }
}

TEST(StreamPatternRecognition, CorrelationStackBlocksAndSlopeScanOfSilence)
{
    // Identical traces stack to themselves at every sample, up to the last
    // one whatever the block length: the last block reaches past the end.
    std::vector<float> wave;
    for (int i = 0; i < 60; ++i) wave.push_back(static_cast<float>(std::sin(0.7 * i) + 0.1 * i + 1.0));
    struct Blocks {
        const char* end;  // ms at 1 ms: n = end + 1
        const char* skip;
    };
    for (const Blocks b : {Blocks{"9", "5"}, Blocks{"39", "5"}, Blocks{"40", "3"}, Blocks{"39", "11"}}) {
        SCOPED_TRACE(std::string("n - 1 = ") + b.end + ", skip " + b.skip);
        const auto options = optionsOf({{"m_leTimeWindowMin", "0"},
                                        {"m_leTimeWindowMax", b.end},
                                        {"m_chk_taper", "0"},
                                        {"m_leWC_MaxShift", "4"},
                                        {"m_leWC_SampleSkip", b.skip},
                                        {"m_leWC_CorrWindow", "32"}});
        // No enhancement: the gather's window is loaded, then stacked here.
        Stream_PatternRecognition_v1 stack(nullptr, options);
        stack.process(uniformGather(4, wave, 1.0f, 0.0f));
        const int n = std::atoi(b.end) + 1;
        ASSERT_EQ(stack.m_windowSamples, n);
        stack.smoothAndNormalise();
        const auto input = workArray(stack, 0);
        stack.correlationWeightedStack();
        for (int t = 0; t < 4; ++t) {
            const auto w = workArray(stack, t);
            for (int j = 0; j < n; ++j) {
                const auto at = static_cast<size_t>(j);
                ASSERT_NEAR(w[at], input[at], 1e-3f * std::abs(input[at])) << "trace " << t << " sample " << j;
            }
            EXPECT_EQ(workArray(stack, t, "MinError"), std::vector<float>(static_cast<size_t>(n), 0.0f));
        }
    }

    // Silence: every energy is 0, so the slope chosen is the first (-B).
    Stream_PatternRecognition_v1 scan(nullptr, optionsOf({{"m_cmbMethodPhase1", "1"},
                                                          {"m_leNumTime", "20"},
                                                          {"m_cmbOutput", "4"},
                                                          {"m_leTimeWindowMin", "-20"},
                                                          {"m_leTimeWindowMax", "20"}}));
    auto g = uniformGather(3, std::vector<float>(100, 0.0f), 1.0f, -50.0f);
    scan.process(g);
    EXPECT_EQ(workArray(scan, 2, "SlopeAtMinError"), std::vector<float>(41, -10.0f));
    EXPECT_EQ(samplesOf(*g, 0)[50], -10.0f);  // output 4 written back at 0 ms
    EXPECT_TRUE(g->m_singleSignSamples);
    EXPECT_FALSE(g->m_signedSamples);
}

TEST(StreamPatternRecognition, DespikingSkipsTracesWithoutAFit)
{
    // Trace 0 is a sinusoid the estimator removes; trace 1 is constant, with
    // no fit: it must keep its own window, not trace 0's output.
    std::vector<float> sine, flat(200, 3.0f);
    for (int i = 0; i < 200; ++i) sine.push_back(static_cast<float>(50.0 * std::cos(0.6 * i)));
    auto g = gatherOfSamples({sine, flat, flat}, 1.0f, -100.0f);
    Stream_PatternRecognition_v1 item(nullptr, optionsOf({{"m_chkDespiker", "1"},
                                                          {"m_chk_taper", "0"},
                                                          {"m_leDespikeRatio", "0.5"},
                                                          {"m_leTimeWindowMin", "-90"},
                                                          {"m_leTimeWindowMax", "90"}}));
    testing::internal::CaptureStdout();
    item.process(g);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Stream_PatternRecognition_v1::process  n 0 ratio "), std::string::npos) << out;
    EXPECT_EQ(out.find(" n 1 "), std::string::npos) << out;
    EXPECT_EQ(workArray(item, 1), std::vector<float>(181, 3.0f));
    EXPECT_EQ(workArray(item, 1, "InputArray"), std::vector<float>(181, 3.0f));
}

TEST(StreamPatternRecognition, TheWidestSlopeScanNeedsNoGridPerTrace)
{
    // 811 slopes over 2001 samples are 13 MB of slope grids per trace if
    // each trace kept its own: 20 traces would need 260 MB. With a little
    // more address space than the process holds the scan must still finish.
    EXPECT_EXIT(
        {
            auto g = uniformGather(20, std::vector<float>(2400, 1.0f), 1.0f, -1200.0f);
            Stream_PatternRecognition_v1 scan(nullptr, optionsOf({{"m_cmbMethodPhase1", "1"},
                                                                  {"m_leNumTime", "810"},
                                                                  {"m_leTimeWindowMin", "-1000"},
                                                                  {"m_leTimeWindowMax", "1000"}}));
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = addressSpaceBytes() + (96u << 20);
            setrlimit(RLIMIT_AS, &limit);
            scan.process(g);
            std::exit(scan.m_windowSamples == 2001 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // A window over the gather of more cells than the grids may hold is
    // left alone, said once: 1000 traces of a 5000 ms window at 0.1 ms.
    Reports reports;
    auto wide = uniformGather(1000, std::vector<float>(4, 1.0f), 0.1f, 0.0f);
    Stream_PatternRecognition_v1 scan(nullptr, optionsOf({{"m_cmbMethodPhase1", "1"},
                                                          {"m_leTimeWindowMin", "-1000"},
                                                          {"m_leTimeWindowMax", "4000"}}));
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(scan.process(wide), wide);
    EXPECT_EQ(samplesOf(*wide, 7), std::vector<float>(4, 1.0f));
    EXPECT_TRUE(scan.m_workspaces.empty());
    EXPECT_EQ(reports.messages().size(), 1u);
}
