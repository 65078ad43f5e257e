/*
 * Runs three items that judge or repair existing picks on small made-up gathers and compares
 * headers and flags with values worked out by hand. An item is made from its class name and text
 * options, and its process call changes the gather in place, so the checks read the gather that
 * was passed in. A pick of -9999 stands for a missing or removed one, and the PickModified flag
 * marks the traces that a parallel run collects. Shared data is passed in where a test must see
 * which columns were recorded as written.
 */
#include "data/Gather/stream_pickerqc.h"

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

using Options = std::vector<std::pair<std::string, std::string>>;

// The default argument is evaluated anew at each call, so items made without shared data cannot
// see each other's written columns.
std::shared_ptr<StreamItem> item(const std::string& name, const Options& values,
                                 const std::shared_ptr<StreamSharedData>& shared =
                                     std::make_shared<StreamSharedData>())
{
    auto options = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) options->value_set(k, v);
    return StreamItemSequence::makeItem(name, shared, options);
}

// A trace that never had the flag reads as false, the same as one where it was cleared.
std::vector<bool> flags(Gather& g)
{
    std::vector<bool> v;
    for (int32_t i = 0; i < g.traceCount(); ++i) v.push_back(g.getTrace(i, false)->getFlag("PickModified", false));
    return v;
}

}  // namespace

TEST(StreamPickerQC, RatioAtEachPickAndRemovals)
{
    // dt 10 ms: quiet (0.1) before sample 40, loud (1) from it. Both windows
    // end at the pick sample 42 and reach back.
    std::vector<float> s(100, 0.1f);
    for (size_t k = 40; k < 100; ++k) s[k] = 1.0f;
    const std::vector<float> zeros(100, 0.0f);
    struct Case {
        const char* what;
        Options options;
        std::vector<float> samples;
        double pick;
        double expectedPick;
        double expectedRatio;
    };
    // A pick at 420 ms is sample 42. The 5-sample mean is 0.64 and the 20-sample mean 0.235, so
    // the ratio is about 2.72: with a cutoff of 5 the pick goes but the ratio stays written. A
    // pick at 200 ms equals the long window, so it goes even with the kill switched off.
    const std::vector<Case> cases = {
        // STA 5 samples (38..42: three of 1, two of 0.1), LTA 20 (three of 1).
        {"ratio written, pick kept", {}, s, 420.0, 420.0, (3.2 / 5) / (4.7 / 20)},
        {"kill below the cutoff", {{"m_chkKill", "1"}, {"m_sliderCutoff", "5"}}, s, 420.0, -9999.0,
         (3.2 / 5) / (4.7 / 20)},
        {"not later than the long window, kill off", {}, s, 200.0, -9999.0, 0.0},
        {"missing pick", {}, s, -9999.0, -9999.0, 0.0},
        {"zero amplitudes keep the pick", {}, zeros, 420.0, 420.0, 0.0},
        // 50 ms short window: the long one is raised to 60 ms (6 samples).
        {"long window raised to short + 10", {{"m_leWindowLTA", "20"}}, s, 420.0, 420.0, (3.2 / 5) / (3.3 / 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherOfSamples({c.samples}, 10.0f);
        setHeaderValues(*g, "Trace", "Pick_User", {c.pick});
        auto shared = std::make_shared<StreamSharedData>();
        auto qc = item("Stream_PickerQC", c.options, shared);
        EXPECT_EQ(qc->process(g), g);
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_User")[0], c.expectedPick);
        EXPECT_NEAR(headerValues(*g, "Trace", "STA_LTA")[0], c.expectedRatio, 1e-5);
        // A removed pick is flagged, and so is one missing from the start; the second condition
        // covers that case, where old and new value are both -9999.
        EXPECT_EQ(flags(*g)[0], c.expectedPick != c.pick || c.pick == -9999.0);
        // Neither the wrote-picks flag nor the written columns.
        EXPECT_FALSE(qc->picksWrittenFlag());
        EXPECT_TRUE(shared->m_writtenPickColumns.empty());
    }
    // A parallel flow collects the removals under the judged column.
    auto g = gatherOfSamples({s, s}, 10.0f);
    // With the default windows 420 stays and 100, earlier than the 200 ms long window, is removed,
    // so one trace is flagged and collected. Its entry is under connection 1, as the gather has no
    // ConnectionID column.
    setHeaderValues(*g, "Trace", "Pick_User", {420.0, 100.0});
    setHeaderValues(*g, "Trace", "Counter", {1, 2}, 3);
    auto qc = item("Stream_PickerQC", {});
    qc->m_batchRun = true;
    qc->process(g);
    ASSERT_TRUE(qc->m_batchPicks);
    EXPECT_EQ(qc->m_batchPicks->m_entries.at(1)->Map.size(), 1u);
    EXPECT_EQ(qc->pickName(), "Pick_User");
}

TEST(StreamKillOutlier, KeepsPicksInsideTheWindowAfterTheShift)
{
    auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 4.0f);
    // The default limit is 50 ms either side of zero with both ends kept: 50 stays and 50.5 goes.
    // The last trace is judged at 130 - 100 = 30.
    setHeaderValues(*g, "Trace", "Pick_NearestTime", {-50.0, 50.0, 50.5, -9999.0, 130.0});
    g->getTrace(4, false)->m_timeShift = -100.0f;  // lies 30 ms after time zero
    auto shared = std::make_shared<StreamSharedData>();
    auto kill = item("Stream_KillOutlier", {}, shared);
    kill->process(g);
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_NearestTime"),
              (std::vector<double>{-50.0, 50.0, -9999.0, -9999.0, 130.0}));
    EXPECT_EQ(flags(*g), (std::vector<bool>{false, false, true, true, false}));
    EXPECT_EQ(shared->m_writtenPickColumns.count("Pick_NearestTime"), 1u);

    // A stored radius of 0 is not replaced by the default: 1 is removed, while 100 on the shifted
    // trace lies exactly at time zero and stays.
    setHeaderValues(*g, "Trace", "Pick_NearestTime", {0.0, 1.0, 0.0, 0.0, 100.0});
    item("Stream_KillOutlier", {{"Radius", "0"}})->process(g);
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_NearestTime"), (std::vector<double>{0.0, -9999.0, 0.0, 0.0, 100.0}));
}

TEST(StreamOutlierFix, NeedsATrendAndFlagsEveryTrace)
{
    // Two equal peaks, at samples 2 and 8 (8 and 32 ms), so the height cannot decide where the
    // pick of 32 is moved to.
    const std::vector<float> wave = {0, 0.5f, 1, 0.5f, 0, 0, 0, 0.5f, 1, 0.5f, 0, 0};
    auto make = [&wave]() {
        auto g = gatherOfSamples(std::vector<std::vector<float>>(6, wave), 4.0f);
        setHeaderValues(*g, "Trace", "Offset", {10, 20, 30, 40, 50, 60});
        setHeaderValues(*g, "Trace", "Pick_Threshhold", {8, 8, 32, 8, 8, 8});
        for (const char* column : {"LineNumber", "PointNumber", "PointIndex"})
            setHeaderValues(*g, "Shot", column, std::vector<double>(6, 1), 1);
        setHeaderValues(*g, "Station", "LineNumber", std::vector<double>(6, 1), 1);
        setHeaderValues(*g, "Station", "PointNumber", {1, 2, 3, 4, 5, 6}, 1);
        return g;
    };
    // This gather has picks and geometry but no trend columns, and then no trace is flagged.
    auto bare = make();
    item("Stream_OutlierFix", {})->process(bare);
    EXPECT_EQ(flags(*bare), std::vector<bool>(6, false));

    auto g = make();
    setHeaderValues(*g, "Trace", "Trend_Velocity", std::vector<double>(6, 2000));
    setHeaderValues(*g, "Trace", "Trend_Time", std::vector<double>(6, 0));
    auto fix = item("Stream_OutlierFix", {});
    fix->process(g);
    // Position 2 disagrees with both second neighbours: moved to the peak
    // nearest their time (sample 2).
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_Threshhold"), (std::vector<double>{8, 8, 8, 8, 8, 8}));
    // The flag is set even on the five traces whose pick kept its value of 8.
    EXPECT_EQ(flags(*g), std::vector<bool>(6, true));
    std::vector<std::string> lines;
    fix->parameterSummary(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Name: Pick_Threshhold", "Limit: 15.000000"}));
    EXPECT_FALSE(fix->m_options->value_exists("Threshhold"));
}
