/*
 * Checks gather-wide helpers that copy headers, resample, measure noise, find ranges and flip
 * polarity. The tests build small gathers with gatherOfSamples, write header columns with
 * setHeaderValues, one value per trace, and read results back through headerValues and samplesOf.
 * Resampling returns a new gather, while the header copies, the noise measure and the flips write
 * into the gather they are called on.
 */
#include "data/Gather/gather.h"

#include "data/Shared/bounds.h"

#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::samplesOf;
using Tarnwick::Test::setHeaderValues;

TEST(GatherHeaderCopy, CopiesToTheTargetNameOnEveryTrace)
{
    auto g = gatherOfSamples({{1, 2}, {3, 4}, {5, 6}});
    setHeaderValues(*g, "Trace", "ShotID", {1000.4, 1001.6, -2.5});

    g->headerCopy_Int64("Trace", "ShotID", "Shot", "ShotID");
    // The integer copy rounds to nearest with halves away from zero, so -2.5 becomes -3;
    // truncation would give 1001 and -2 for the last two. The plain copy below keeps the
    // fractions.
    EXPECT_EQ(headerValues(*g, "Shot", "ShotID"), (std::vector<double>{1000, 1002, -3}));
    EXPECT_EQ(g->m_dictionary->m_entries.back()->m_valueType, 3);

    g->headerCopy("Trace", "ShotID", "Temp", "Copy");
    EXPECT_EQ(headerValues(*g, "Temp", "Copy"), (std::vector<double>{1000.4, 1001.6, -2.5}));

    // Without the source nothing is made.
    const int32_t before = g->m_dictionary->size();
    g->headerCopy_Int64("Trace", "Missing", "Shot", "Other");
    EXPECT_EQ(g->m_dictionary->size(), before);
}

TEST(GatherSampleUtilities, ResampleCopiesOntoTheNewAxisAndKeepsThePolarity)
{
    // Trace 0: 0, 1, ..., 9 at 10 + 5 + 2k ms; trace 1 the same with polarity -1.
    std::vector<float> ramp(10);
    for (int k = 0; k < 10; ++k) ramp[static_cast<size_t>(k)] = static_cast<float>(k);
    auto g = gatherOfSamples({ramp, ramp}, 2.0f, 10.0f);
    for (int32_t i = 0; i < 2; ++i) g->getTrace(i, false)->m_timeShift = 5.0f;
    g->getTrace(1, false)->m_polarity = -1;
    // The polarity was changed after the trace was built, so its working samples are made again
    // with the sign -1.
    g->getTrace(1, false)->prepareSamples();

    auto r = g->resample(17.0f, 1.0f, 4);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto t = r->getTrace(i, false);
        EXPECT_EQ(t->m_startTime, 17.0f);
        EXPECT_EQ(t->m_timeShift, 0.0f);
        EXPECT_EQ(t->m_sampleInterval, 1.0f);
        // The header keeps the old start and shift as one sum, 10 + 5 = 15, since the new trace
        // starts at 17 with a shift of 0.
        EXPECT_EQ(t->getHeader(r->headerIndex("Trace", "TimeWindow_TimeShift")), 15.0);
        const float sign = i == 0 ? 1.0f : -1.0f;
        // Times 17, 18, 19, 20 are samples 1, 1.5, 2, 2.5 of the source.
        EXPECT_EQ(samplesOf(*r, i), (std::vector<float>{sign * 1, sign * 1.5f, sign * 2, sign * 2.5f}));
        // The stored samples give the same working samples again.
        t->prepareSamples();
        EXPECT_EQ(samplesOf(*r, i), (std::vector<float>{sign * 1, sign * 1.5f, sign * 2, sign * 2.5f}));
    }
    EXPECT_EQ(r->m_sampleInterval, g->m_sampleInterval);
    // The source is untouched.
    EXPECT_EQ(g->getTrace(0, false)->m_startTime, 10.0f);
    EXPECT_EQ(samplesOf(*g, 0), ramp);
    EXPECT_FALSE(g->headerExists("Trace", "TimeWindow_TimeShift"));
}

TEST(GatherSampleUtilities, WindowedNoiseMeasuresQuietOverLoudWindows)
{
    std::vector<float> spike(40, 0.0f);
    spike[30] = 1.0f;
    auto g = gatherOfSamples({std::vector<float>(40, 2.0f), spike, std::vector<float>(9, 1.0f)}, 8.0f);
    // 20 ms at 8 ms is 2.5 samples, raised to a window of 5; the 9-sample
    // trace is too short for it.
    g->windowedNoise(20.0f);
    // The result is the quietest window over the loudest one. The constant trace has equal windows
    // and gives 1, the spike trace has windows of pure zeros beside one with the spike and gives
    // 0, and the short trace gets 0 because no window fits.
    EXPECT_EQ(headerValues(*g, "Trace", "WindowedNoise"), (std::vector<double>{1.0, 0.0, 0.0}));
    // A sample interval of 0 makes no window (and no crash).
    g->getTrace(0, false)->m_sampleInterval = 0.0f;
    g->windowedNoise(20.0f);
    EXPECT_EQ(headerValues(*g, "Trace", "WindowedNoise")[0], 0.0);
}

TEST(GatherSampleUtilities, BoundsMonotonyAndPolarityFlips)
{
    auto g = gatherOfSamples({{1, -3, 2}, {7, 0, 0}});
    auto bounds = std::make_shared<Bounds>();
    g->sampleBounds(bounds);
    EXPECT_EQ(bounds->min, -3.0);
    EXPECT_EQ(bounds->max, 7.0);
    g->sampleBounds(nullptr);
    EXPECT_FALSE(g->arrayBounds(nullptr, "Energy"));
    auto arrays = std::make_shared<Bounds>();
    EXPECT_TRUE(g->arrayBounds(arrays, "Energy"));
    // True does not mean that values were found: no Energy value has been set yet, so the range
    // stays invalid.
    EXPECT_FALSE(arrays->valid);
    g->getTrace(1, false)->array("Energy")->set(2, 9.0f);
    EXPECT_TRUE(g->arrayBounds(arrays, "Energy"));
    EXPECT_EQ(arrays->max, 9.0);

    struct Case {
        std::vector<double> values;
        bool ascending;
    };
    // Equal neighbours still count as ascending, as 2, 2 shows.
    for (const Case& c : {Case{{1, 2, 2, 3}, true}, Case{{1, 3, 2}, false}}) {
        auto h = gatherOfSamples(std::vector<std::vector<float>>(c.values.size(), {0, 0}));
        setHeaderValues(*h, "Trace", "Offset", c.values);
        EXPECT_EQ(h->isHeaderAscending("Trace", "Offset"), c.ascending);
    }
    // Offset is set in neither of these gathers: a single trace passes anyway, two traces do not.
    EXPECT_TRUE(gatherOfSamples({{0, 0}})->isHeaderAscending("Trace", "Offset"));
    EXPECT_FALSE(gatherOfSamples({{0, 0}, {0, 0}})->isHeaderAscending("Trace", "Offset"));

    auto p = gatherOfSamples({{1, 1}, {1, 1}, {1, 1}});
    setHeaderValues(*p, "Shot", "ShotID", {7.4, 6.6, 8});
    setHeaderValues(*p, "Shot", "Polarity", {1, -1, 1});
    p->flipShotPolarity(7);
    // IDs are compared after rounding: 7.4 and 6.6 both become 7 and flip, 8 is left alone.
    EXPECT_EQ(headerValues(*p, "Shot", "Polarity"), (std::vector<double>{-1, 1, 1}));
    EXPECT_EQ(p->getTrace(0, false)->m_polarity, 1);  // until applyPolarity
    p->flipStationPolarity(7);                        // no station headers: nothing
    EXPECT_FALSE(p->headerExists("Station", "Polarity"));
}
