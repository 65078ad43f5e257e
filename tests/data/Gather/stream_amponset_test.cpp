/*
 * Runs the stream items that pick times, on hand-made samples at 4 ms, and compares the picks they
 * write into the trace headers with values worked out by hand. The tests plant header picks before
 * calling process, so a pick that was left alone can be told from one that was written. Besides
 * the value they look at two side results: the PickModified flag of the trace, and the set of
 * written columns in the StreamSharedData that the item was built with. Picks are in milliseconds,
 * and -9999 stands for no pick.
 */
#include "data/Gather/stream_amponset.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"

#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::setHeaderValues;

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// The default argument is evaluated at every call, so an item built without its own shared data
// gets a fresh object. A test that wants to see m_writtenPickColumns has to create the shared data
// itself and pass it in.
std::shared_ptr<StreamItem> item(const std::string& name, const Options& values,
                                 const std::shared_ptr<StreamSharedData>& shared =
                                     std::make_shared<StreamSharedData>())
{
    auto options = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) options->value_set(k, v);
    return StreamItemSequence::makeItem(name, shared, options);
}

bool flagged(Gather& g, int32_t i)
{
    return g.getTrace(i, false)->getFlag("PickModified", false);
}

}  // namespace

TEST(StreamAmpOnset, InterpolatedOnsetOfTheLargestPeak)
{
    struct Case {
        const char* what;
        Options options;
        std::vector<float> samples;
        double expected;
    };
    // The level is the percentage of the largest sample, and the pick is the interpolated time at
    // which the trace first reaches it. At 40 percent the level is 0.4, which sample 1 (0.5)
    // already passes: 0.4 / 0.5 = 0.8 samples, or 3.2 ms. At 1 percent it is 0.01, so 0.01 / 0.2 =
    // 0.05 samples, or 0.2 ms.
    const std::vector<Case> cases = {
        // L = 0.5 lies between 0.2 (sample 1) and 0.6 (sample 2): 1.75 samples.
        {"half the peak", {{"m_lePercent", "50"}}, {0, 0.2f, 0.6f, 1.0f, 0.5f, 0}, 7.0},
        // An earlier, smaller peak reaching the level is taken.
        {"earlier smaller peak", {{"m_lePercent", "40"}}, {0, 0.5f, 0.2f, 1.0f, 0.5f, 0}, 3.2},
        {"percent 0 acts as 1", {{"m_lePercent", "0"}}, {0, 0.2f, 0.6f, 1.0f, 0.5f, 0}, 0.2},
        // No positive peak: the old pick stays.
        {"all non-positive", {{"m_lePercent", "50"}}, {0, -0.2f, -1.0f, -0.2f, 0, 0}, 123.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherOfSamples({c.samples}, 4.0f);
        // 123 is planted as the old pick and doubles as the marker in the expected column for a
        // trace that must not be touched.
        setHeaderValues(*g, "Trace", "Pick_AmplitudeOnset", {123.0});
        auto shared = std::make_shared<StreamSharedData>();
        auto onset = item("Stream_AmpOnset", c.options, shared);
        EXPECT_EQ(onset->process(g), g);
        EXPECT_NEAR(headerValues(*g, "Trace", "Pick_AmplitudeOnset")[0], c.expected, 1e-4);
        // The flag has to follow the change: it is set where a new pick was written and stays
        // clear where 123 survived.
        EXPECT_EQ(flagged(*g, 0), c.expected != 123.0);
        // The column is recorded as written even in the case where the trace kept its old pick.
        EXPECT_EQ(shared->m_writtenPickColumns.count("Pick_AmplitudeOnset"), 1u);
        EXPECT_TRUE(onset->picksWrittenFlag());
    }
}

TEST(StreamEventPickers, NearestEventsAndMissingEvents)
{
    // Peaks at samples 3 and 9 (dt 4 ms), a trough at sample 6.
    const std::vector<float> wave = {0, 0.2f, 0.5f, 1, 0.5f, 0, -1, 0, 0.5f, 1, 0.5f, 0};
    const std::vector<float> flat(12, 0.0f);
    struct Case {
        const char* what;
        const char* item;
        Options options;
        std::vector<float> samples;
        double shift;        // the trace's time shift
        double source;       // Pick_User before
        const char* column;  // written column
        double expected;
    };
    // The time zero picker searches around minus the trace's shift: with -14 the target is 14 ms,
    // and the peak at 12 ms beats the one at 36 ms. With no event kind the target itself is the
    // pick, so a trace shift of -20 and a Shift option of 2 give 22. Snapping starts from the
    // source pick instead: 30 + 4 = 34, and the nearest peak is at 36 ms.
    const std::vector<Case> cases = {
        {"peak nearest time zero after the shift", "Stream_PickerTimeZero", {}, wave, -14.0, -9999,
         "Pick_NearestTime", 12.0},
        {"trough", "Stream_PickerTimeZero", {{"PickEvent", "Trough"}}, wave, -22.0, -9999, "Pick_NearestTime", 24.0},
        {"no event kind keeps the target time", "Stream_PickerTimeZero", {{"PickEvent", "None"}, {"Shift", "2"}},
         wave, -20.0, -9999, "Pick_NearestTime", 22.0},
        {"no peak at all gives no pick", "Stream_PickerTimeZero", {}, flat, -14.0, -9999, "Pick_NearestTime",
         -9999.0},
        {"snap a pick plus shift to the peak", "Stream_SnapToEvent",
         {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_Snapped"}, {"Shift", "4"}}, wave, 0.0, 30.0,
         "Pick_Snapped", 36.0},
        {"snap with no peak at all", "Stream_SnapToEvent", {{"Pick_To", "Pick_Snapped"}}, flat, 0.0, 30.0,
         "Pick_Snapped", -9999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherOfSamples({c.samples}, 4.0f);
        g->getTrace(0, false)->m_timeShift = static_cast<float>(c.shift);
        setHeaderValues(*g, "Trace", "Pick_User", {c.source});
        auto shared = std::make_shared<StreamSharedData>();
        auto picker = item(c.item, c.options, shared);
        picker->process(g);
        EXPECT_NEAR(headerValues(*g, "Trace", c.column)[0], c.expected, 1e-3);
        // A trace without any peak counts as modified too, because -9999 is written over its pick.
        // The amplitude onset differs here: it keeps the old pick and leaves the flag clear.
        EXPECT_TRUE(flagged(*g, 0));
        EXPECT_EQ(picker->pickName(), c.column);
        EXPECT_EQ(shared->m_writtenPickColumns.count(c.column), 1u);
    }
}

TEST(StreamEventPickers, LimitAndMissingSourcePicks)
{
    const std::vector<float> wave = {0, 0.2f, 0.5f, 1, 0.5f, 0, -1, 0, 0.5f, 1, 0.5f, 0};
    // With the limit on, only picks farther than 5 ms from the target move.
    auto g = gatherOfSamples({wave, wave}, 4.0f);
    // The trace shift is 0, so the target is 0 ms. The pick at 3 lies within the 5 ms limit and
    // stays; the pick at 8 is farther away and becomes 0.
    setHeaderValues(*g, "Trace", "Pick_NearestTime", {3.0, 8.0});
    auto near = item("Stream_PickerTimeZero", {{"PickEvent", "None"}, {"m_chk_apply_limit", "1"}, {"m_le_limit", "5"}});
    near->process(g);
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_NearestTime"), (std::vector<double>{3.0, 0.0}));
    EXPECT_FALSE(flagged(*g, 0));
    EXPECT_TRUE(flagged(*g, 1));
    EXPECT_EQ(g->m_info.count("Pick_NearestTime"), 1u);

    // Snapping leaves traces without a source pick alone.
    auto h = gatherOfSamples({wave, wave}, 4.0f);
    // A source pick of 0 counts as missing, so the first trace keeps its 55. The second has its
    // source exactly on the peak of sample 3 and receives 12. Pick_From is not given, and the item
    // then reads Pick_User.
    setHeaderValues(*h, "Trace", "Pick_User", {0.0, 12.0});
    setHeaderValues(*h, "Trace", "Pick_Out", {55.0, 55.0});
    item("Stream_SnapToEvent", {{"Pick_To", "Pick_Out"}})->process(h);
    EXPECT_EQ(headerValues(*h, "Trace", "Pick_Out"), (std::vector<double>{55.0, 12.0}));
    EXPECT_FALSE(flagged(*h, 0));

    std::vector<std::string> lines;
    // The summary shows the limited value: a Shift of -20000 is cut to -10000.
    item("Stream_SnapToEvent", {{"Pick_To", "Pick_Out"}, {"Shift", "-20000"}})->parameterSummary(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Name: Pick_Out", "Shift: -10000.000000"}));
}

TEST(StreamEnergyOnset, WindowAroundTheSourcePick)
{
    // A burst from sample 30 (120 ms at dt 4) after silence; the window
    // starts at the source pick of 100 ms (sample 25) and runs past the end.
    std::vector<float> s(100, 0.0f);
    // The burst alternates in sign and grows by one per sample: +1 at sample 30, -2 at 31, up to
    // -10 at 39.
    for (int k = 30; k < 40; ++k) s[size_t(k)] = (k % 2 ? 1.0f : -1.0f) * static_cast<float>(k - 29);
    // The start time of 10 ms is not a multiple of the 4 ms interval. A pick that included it
    // would leave a remainder of 2 and fail the fmod check below.
    auto g = gatherOfSamples({s, s}, 4.0f, 10.0f);
    setHeaderValues(*g, "Trace", "Pick_User", {100.0, 40.0});
    setHeaderValues(*g, "Trace", "Pick_Energy", {7.0, 7.0});
    auto energy = item("Stream_EnergyOnset", {{"Pick_To", "Pick_Energy"}, {"m_leWindowMin", "0"},
                                              {"m_leWindowMax", "2000"}, {"m_lePercent", "10"}});
    energy->process(g);
    const auto picks = headerValues(*g, "Trace", "Pick_Energy");
    // k * dt, without the start time; a source pick of 50 ms or less takes no part.
    EXPECT_GE(picks[0], 100.0);
    // The exact sample is left open. The pick must lie between the source pick and the end of the
    // burst, which is sample 40 or 160 ms.
    EXPECT_LT(picks[0], 160.0);
    EXPECT_EQ(std::fmod(picks[0], 4.0), 0.0);
    EXPECT_EQ(picks[1], 7.0);
    EXPECT_TRUE(flagged(*g, 0));
    EXPECT_FALSE(flagged(*g, 1));
    std::vector<std::string> lines;
    energy->parameterSummary(lines);
    // The window limits are options of the item but do not appear in its summary.
    EXPECT_EQ(lines, (std::vector<std::string>{"Name: Pick_Energy", "Percent: 10.000000"}));
}
