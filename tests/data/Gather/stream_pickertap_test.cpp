/*
 * Drives the threshold picker on short hand-written traces and checks the pick time, the flags and
 * the collected picks. The picker finds an event in each trace, then runs the cleaning steps its
 * options switch on, so a case's expected value is the pick left after the last step. The result
 * goes into the Pick_Threshhold column of the same gather. Two tests cover the ways around this
 * path: a time-windowed gather that is returned as it came, and a parallel run that also gathers
 * the flagged picks in a record.
 */
#include "data/Gather/stream_pickertap.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/datastore.h"

#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::setHeaderValues;

namespace {

// Local maxima 30 at sample 3 and 100 at sample 8 (dt 4 ms): at 50 % the
// first peak reaching half the largest is the one at sample 8 (32 ms).
const std::vector<float> kTwoPeaks = {0, 10, 20, 30, 20, 10, 40, 70, 100, 70, 0, 0};

// Missing flags read as false, so a true here means that the flag was really set.
std::vector<bool> flags(Gather& g)
{
    std::vector<bool> v;
    for (int32_t i = 0; i < g.traceCount(); ++i) v.push_back(g.getTrace(i, false)->getFlag("PickModified", false));
    return v;
}

// Makes the picker directly instead of through the name table. Each call without shared data gets
// its own, so written columns do not carry over between cases.
std::shared_ptr<Stream_PickerTAP> picker(const std::vector<std::pair<std::string, std::string>>& values,
                                         const std::shared_ptr<StreamSharedData>& shared =
                                             std::make_shared<StreamSharedData>())
{
    auto options = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) options->value_set(k, v);
    return std::make_shared<Stream_PickerTAP>(shared, options);
}

}  // namespace

TEST(StreamPickerTAP, PicksAndCleansInItsFixedOrder)
{
    // The mirrored trace serves two cases: its troughs lie where the peaks were, and a search for
    // peaks finds nothing in it.
    std::vector<float> negative;
    for (float v : kTwoPeaks) negative.push_back(-v);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> options;
        std::vector<float> samples;
        double expected;
    };
    // Half of the largest peak is 50, which the peak of 30 misses, so the pick is sample 8 or 32
    // ms. At 20 percent the limit is 20 and the peak of 30 at sample 3 (12 ms) comes first. The
    // time limits of 20 and 40 ms lie on either side of 32.
    const std::vector<Case> cases = {
        {"first peak reaching half the largest", {}, kTwoPeaks, 32.0},
        {"a low threshold takes the earlier peak", {{"Threshhold", "20"}}, kTwoPeaks, 12.0},
        {"0 reads as 1 percent", {{"Threshhold", "0"}}, kTwoPeaks, 12.0},
        {"troughs", {{"PickEvent", "Trough"}}, negative, 32.0},
        {"no event kind clears the pick", {{"PickEvent", "None"}}, kTwoPeaks, -9999.0},
        {"no positive peak", {}, negative, -9999.0},
        {"far from time zero", {{"m_chkKillOutliers", "1"}, {"m_leOutlierKillDT", "20"}}, kTwoPeaks, -9999.0},
        {"inside the time limit", {{"m_chkKillOutliers", "1"}, {"m_leOutlierKillDT", "40"}}, kTwoPeaks, 32.0},
        // Not later than the long window (raised to short + 10 = 20 ms) is
        // removed; at 32 ms the ratio of the 10 ms and 20 ms means is kept.
        {"STA/LTA keeps a strong onset",
         {{"m_chkSTALTA", "1"}, {"m_leShortWindow", "10"}, {"m_leLongWindow", "5"}, {"m_sliderCutoff", "1"}},
         kTwoPeaks, 32.0},
        {"STA/LTA removes a pick before the long window", {{"m_chkSTALTA", "1"}, {"m_leLongWindow", "100"}},
         kTwoPeaks, -9999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new gather and a new item for each case, since a run writes into both the headers and
        // the options.
        auto g = gatherOfSamples({c.samples}, 4.0f);
        auto item = picker(c.options);
        EXPECT_EQ(item->process(g), g);
        EXPECT_NEAR(headerValues(*g, "Trace", "Pick_Threshhold")[0], c.expected, 1e-4);
        // The flag is expected in the cases without a pick too, so a cleared pick is marked as a
        // change just like a found one.
        EXPECT_EQ(flags(*g), std::vector<bool>{true});
        EXPECT_EQ(item->pickName(), "Pick_Threshhold");
    }
}

TEST(StreamPickerTAP, TimeWindowedGatherComesBackUntouched)
{
    auto g = gatherOfSamples({kTwoPeaks}, 4.0f);
    setHeaderValues(*g, "Trace", "TimeWindow_TimeShift", {10.0});
    // Set beforehand to show that the early return does not even reset the flags.
    g->getTrace(0, false)->setFlag("PickModified", true);
    auto shared = std::make_shared<StreamSharedData>();
    auto item = picker({}, shared);
    EXPECT_EQ(item->process(g), g);
    EXPECT_FALSE(g->headerExists("Trace", "Pick_Threshhold"));
    EXPECT_EQ(flags(*g), std::vector<bool>{true});
    EXPECT_TRUE(shared->m_writtenPickColumns.empty());
    // A normal run stores the default threshold in the options; its absence shows that the options
    // were not read.
    EXPECT_FALSE(item->m_options->value_exists("Threshhold"));
}

TEST(StreamPickerTAP, VelocityFanAndRepairWorkOnThePicksLeft)
{
    // Eight traces of one shot along one line; trace 4 has its strongest
    // peak late (sample 14): the repair moves it to the peak nearest its
    // neighbours' time (sample 8), and the fan then removes the picks whose
    // apparent velocity exceeds the maximum.
    std::vector<std::vector<float>> traces(8, kTwoPeaks);
    // Pads the copies to 20 samples, the length of the special trace that replaces number 4.
    for (auto& t : traces) t.resize(20, 0.0f);
    // Half of 200 is 100, so the peak of 90 at sample 8 is passed over and the first pick is
    // sample 14, or 56 ms. That is 24 ms from the neighbours' 32, above the limit of 10, and the
    // repair moves it back.
    traces[4] = {0, 10, 20, 30, 20, 10, 40, 70, 90, 70, 0, 0, 60, 80, 200, 80, 0, 0, 0, 0};
    auto g = gatherOfSamples(traces, 4.0f);
    // The offsets of 10 to 70 m at 32 ms give about 312 to 2188 m/s, inside the fan of 100 to
    // 25000; the last trace alone lies outside.
    setHeaderValues(*g, "Trace", "Offset", {10, 20, 30, 40, 50, 60, 70, 2000});
    setHeaderValues(*g, "Shot", "LineNumber", std::vector<double>(8, 1), 1);
    setHeaderValues(*g, "Shot", "PointNumber", std::vector<double>(8, 5), 1);
    setHeaderValues(*g, "Shot", "PointIndex", std::vector<double>(8, 1), 1);
    setHeaderValues(*g, "Station", "LineNumber", std::vector<double>(8, 1), 1);
    setHeaderValues(*g, "Station", "PointNumber", {1, 2, 3, 4, 5, 6, 7, 8}, 1);
    auto item = picker({{"m_chkOutliers", "1"},
                        {"m_leOutlierDT", "10"},
                        {"m_chkVelFan", "1"},
                        {"m_leFanMinVel", "100"},
                        {"m_leFanMaxVel", "25000"}});
    item->process(g);
    const auto picks = headerValues(*g, "Trace", "Pick_Threshhold");
    EXPECT_NEAR(picks[4], 32.0, 1e-3);
    EXPECT_NEAR(picks[0], 32.0, 1e-3);
    EXPECT_EQ(picks[7], -9999.0);  // 2000 m in 32 ms is 62500 m/s
}

TEST(StreamPickerTAP, ParallelFlowCollectsTheFlaggedPicks)
{
    auto g = gatherOfSamples({kTwoPeaks, kTwoPeaks}, 4.0f);
    setHeaderValues(*g, "Trace", "Counter", {7, 8}, 3);
    auto item = picker({});
    // Must be set before the run, because picks are collected while the gather is processed.
    item->m_batchRun = true;
    item->process(g);
    ASSERT_TRUE(item->m_batchPicks);
    ASSERT_EQ(item->m_batchPicks->m_entries.size(), 1u);
    // Both traces are flagged, and the map is keyed by their Counter values 7 and 8.
    EXPECT_EQ(item->m_batchPicks->m_entries.at(1)->Map.size(), 2u);
    EXPECT_FLOAT_EQ(item->m_batchPicks->m_entries.at(1)->Map.at(7), 32.0f);

    // Outside a parallel flow nothing is collected.
    auto serial = picker({});
    serial->process(gatherOfSamples({kTwoPeaks}, 4.0f));
    EXPECT_FALSE(serial->m_batchPicks);
}
