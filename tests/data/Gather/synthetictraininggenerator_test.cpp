/*
 * Checks that a gather made by the generator lies on the generator's own grid, whatever the
 * sampling, start time and shifts of its source, and carries picks that follow a smooth curve.
 * gatherOf builds a constant source with known offsets; each test sends such gathers through
 * process and reads the result back by header name and trace index. The picks change from run to
 * run, so they are tested by range and by difference, not by value.
 */
#include "data/Gather/synthetictraininggenerator.h"

#include "data/Gather/gather.h"
#include "data/Shared/hdr.h"
#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<Gather> gatherOf(int traces, int samples, float dt, bool withPick)
{
    auto g = gatherOfSamples(std::vector<std::vector<float>>(traces, std::vector<float>(samples, 1.0f)), dt, -30.0f);
    std::vector<double> offsets;
    for (int i = 0; i < traces; ++i) offsets.push_back(10.0 * i + 5.0);
    setHeaderValues(*g, "Trace", "Offset", offsets);
    if (withPick) setHeaderValues(*g, "Trace", "Pick_User", std::vector<double>(traces, -5.0));
    // Start time (-30 ms) and shift (12 ms) are both non-zero, so the checks for 0 on the output
    // show that process resets them instead of copying them.
    for (int i = 0; i < traces; ++i) g->getTrace(i, false)->m_timeShift = 12.0f;
    return g;
}

}  // namespace

TEST(SyntheticTrainingGenerator, ResamplesEveryTraceOntoItsGridWithPicksInsideTheWindow)
{
    SyntheticTrainingGenerator generator(300, 4.0f);
    for (bool withPick : {false, true}) {
        SCOPED_TRACE(withPick);
        auto source = gatherOf(48, 1000, 2.0f, withPick);
        auto out = generator.process(source);
        ASSERT_TRUE(out);
        ASSERT_NE(out, source) << "a copy, the source stays";
        EXPECT_EQ(out->traceCount(), 48);
        EXPECT_EQ(out->m_samplesPerTrace, 300);
        EXPECT_FLOAT_EQ(out->m_sampleInterval, 4.0f);
        EXPECT_EQ(source->getTrace(0, false)->getSamples()->length, 1000u);
        EXPECT_EQ(headerValues(*out, "Trace", "Offset"), headerValues(*source, "Trace", "Offset"));
        const std::vector<double> picks = headerValues(*out, "Trace", "Pick_User");
        for (int i = 0; i < 48; ++i) {
            Trace& t = *out->getTrace(i, false);
            EXPECT_EQ(t.getSamples()->length, 300u);
            EXPECT_FLOAT_EQ(t.m_startTime, 0.0f);
            EXPECT_FLOAT_EQ(t.m_timeShift, 0.0f);
            EXPECT_FLOAT_EQ(t.m_sampleInterval, 4.0f);
            // The grid spans 300 * 4 = 1200 ms and picks keep 70 ms from either end: 70 to 1130. A
            // source pick of -5 copied through would fail here.
            EXPECT_GE(picks[i], 70.0);
            EXPECT_LE(picks[i], 1130.0);
        }
        // The curve is smooth: neighbouring traces differ by little.
        for (int i = 1; i < 48; ++i) EXPECT_LT(std::fabs(picks[i] - picks[i - 1]), 60.0);
    }
}

TEST(SyntheticTrainingGenerator, RunsDifferAndEachTraceCountGetsItsOwnGrids)
{
    SyntheticTrainingGenerator generator(300, 4.0f);
    auto a = generator.process(gatherOf(20, 100, 4.0f, false));
    auto b = generator.process(gatherOf(20, 100, 4.0f, false));
    ASSERT_TRUE(a && b);
    EXPECT_NE(headerValues(*a, "Trace", "Pick_User"), headerValues(*b, "Trace", "Pick_User"));
    EXPECT_NE(samplesOf(*a, 3), samplesOf(*b, 3));
    // One generator serves 5, then 1, then 33 traces, so m_data has to follow the count down as
    // well as up.
    for (int traces : {5, 1, 33}) {
        auto g = generator.process(gatherOf(traces, 50, 4.0f, false));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->traceCount(), traces);
        EXPECT_EQ(generator.m_data->length1, traces);
        for (double p : headerValues(*g, "Trace", "Pick_User")) {
            EXPECT_GE(p, 70.0);
            EXPECT_LE(p, 1130.0);
        }
    }
    EXPECT_FALSE(generator.process(nullptr));
    EXPECT_FALSE(generator.process(std::make_shared<Gather>()));
}

TEST(SyntheticTrainingGenerator, ShortTracesClampTheBaseTimeOrGiveNothing)
{
    // 400 ms: the base time range (-20 .. 420) overhangs both ends.
    SyntheticTrainingGenerator shortTraces(100, 4.0f);
    // The base time varies, so one run could miss an overhang; the bounds are 70 and 400 - 70 =
    // 330.
    for (int run = 0; run < 20; ++run) {
        auto g = shortTraces.process(gatherOf(24, 50, 4.0f, false));
        ASSERT_TRUE(g);
        for (double p : headerValues(*g, "Trace", "Pick_User")) {
            EXPECT_GE(p, 70.0);
            EXPECT_LE(p, 330.0);
        }
    }
    SyntheticTrainingGenerator tooShort(30, 4.0f);  // 120 ms: nothing lies in [70, 50]
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tooShort.process(gatherOf(4, 50, 4.0f, false)));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SyntheticTrainingGenerator::process"), std::string::npos);
}
