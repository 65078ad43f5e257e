/*
 * Exercises Picker and PickModData on small gathers whose right answers can be worked out by hand.
 * A typical test builds traces with gatherOfSamples, fills header columns with setHeaderValues,
 * runs one operation and reads the column back with headerValues. Besides the column, the tests
 * watch the PickModified flag that operations leave on a trace, because PickModData selects the
 * rows it records by that flag. Picker also keeps results and counters between calls, such as the
 * last event amplitude, the peak lists and the treated count, so some tests reuse one Picker
 * deliberately while others start a new one for each case.
 */
#include "data/Gather/picker.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/arraysupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarnwick;
using Tarnwick::Test::cells;
using Tarnwick::Test::floats;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::setHeaderValues;

namespace {
// Position the searches report when a trace holds no matching event; the table rows below compare
// against it.
constexpr float kNone = Picker::kNoEvent;
}  // namespace

// Positions are fractional sample indices. Peaks and troughs are refined by a parabola through the
// extreme sample and its two neighbours: for 1, 3, 2 the offset is (1 - 2) / (2 * (1 - 6 + 2)) =
// 1/6 and the height 3 + 1/24 = 3.0416667. Crossings are interpolated linearly: from 3 to -1 the
// zero lies 3 / (3 + 1) = 0.75 of the way.
TEST(Picker, EventSearches)
{
    enum Kind { Peak, Trough, PlusToMinus, MinusToPlus };
    struct Case {
        const char* what;
        Kind kind;
        std::vector<float> samples;
        // Where the search starts, in samples; it may lie far outside the trace, as the row with
        // 400 shows.
        float x;
        bool allowNonPositive;
        float position;
        float amplitude;  // peaks and troughs only
    };
    const float sixth = 1.0f / 6;
    // The rows with peaks at samples 1 and 5 test the choice around their midpoint 3: 2.9 gives 1,
    // 3.1 gives 5, and the tie at exactly 3 goes to the earlier peak.
    const std::vector<Case> cases = {
        {"refined peak", Peak, {0, 1, 3, 2, 0}, 0, false, 2 + sixth, 3.0416667f},
        {"the same from far away", Peak, {0, 1, 3, 2, 0}, 400, false, 2 + sixth, 3.0416667f},
        {"plateau refines to its middle", Peak, {0, 2, 2, 0}, 0, false, 1.5f, 2.25f},
        {"negative samples have no peak", Peak, {-3, -1, -2, -5}, 1, false, kNone, 0},
        {"unless non-positive peaks are allowed", Peak, {-3, -1, -2, -5}, 1, true, 1 + sixth, -0.9583333f},
        {"nearest of two peaks", Peak, {0, 1, 0, 0, 0, 3, 0}, 2.9f, false, 1, 1},
        {"the later one when nearer", Peak, {0, 1, 0, 0, 0, 3, 0}, 3.1f, false, 5, 3},
        {"the first of equally near", Peak, {0, 1, 0, 0, 0, 3, 0}, 3, false, 1, 1},
        {"too short for an event", Peak, {0, 5}, 0, true, kNone, 0},
        {"refined trough", Trough, {0, -1, -3, -2, 0}, 0, false, 2 + sixth, -3.0416667f},
        {"positive samples have no trough", Trough, {3, 1, 2, 5}, 1, false, kNone, 0},
        {"minus to plus", MinusToPlus, {-1, 1, 1}, 0, false, 0.5f, 0},
        {"the last pair is not examined", MinusToPlus, {-1, 1}, 0, false, kNone, 0},
        {"plus to minus, interpolated", PlusToMinus, {3, -1, -1}, 0, false, 0.75f, 0},
        {"zero counts on the starting side", PlusToMinus, {0, -2, 5, 4}, 3, false, 0, 0},
    };
    Picker picker;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float* v = c.samples.data();
        const auto n = static_cast<int64_t>(c.samples.size());
        // Preset to a value no case expects, so a search that finds nothing has to reset the
        // amplitude to 0 itself; a leftover 99 would fail the check.
        picker.m_lastEventAmplitude = 99;
        float found = 0;
        switch (c.kind) {
            case Peak: found = picker.nearestPeak(v, n, c.x, c.allowNonPositive); break;
            case Trough: found = picker.nearestTrough(v, n, c.x, c.allowNonPositive); break;
            case PlusToMinus: found = picker.nearestPlusToMinus(v, n, c.x); break;
            case MinusToPlus: found = picker.nearestMinusToPlus(v, n, c.x); break;
        }
        EXPECT_NEAR(found, c.position, 1e-5);
        // The amplitude is checked for peaks and troughs only; the crossing rows carry a
        // placeholder 0 that is not compared.
        if (c.kind == Peak || c.kind == Trough) {
            EXPECT_NEAR(picker.m_lastEventAmplitude, c.amplitude, 1e-5);
            // The array form gives the same answer.
            const float viaArray = c.kind == Peak ? picker.nearestPeak(floats(c.samples), c.x, c.allowNonPositive)
                                                  : picker.nearestTrough(floats(c.samples), c.x, c.allowNonPositive);
            EXPECT_EQ(viaArray, found);
        }
    }
    // A null array yields 0 rather than kNoEvent, so a caller cannot tell it from an event at
    // sample 0 by the result alone.
    EXPECT_EQ(picker.nearestPeak(std::shared_ptr<Array_Float_1D>(), 1, true), 0.0f);
}

// The two conversions are not inverses for unknown input: an unknown name, including a wrong-case
// one, becomes mode 4 (no snapping), while an unknown number becomes "Peak".
TEST(Picker, SnapModeNamesAndPickColumns)
{
    const std::vector<std::pair<std::string, int32_t>> fromName = {
        {"Peak", 0}, {"Trough", 1}, {"PlusToMinus", 2}, {"MinusToPlus", 3},
        {"NoSnap", 4}, {"None", 4}, {"peak", 4}, {"", 4}};
    for (const auto& [name, mode] : fromName) EXPECT_EQ(Picker::snapModeFromName(name), mode) << name;
    const std::vector<std::pair<int32_t, std::string>> toName = {
        {0, "Peak"}, {1, "Trough"}, {2, "PlusToMinus"}, {3, "MinusToPlus"}, {4, "NoSnap"}, {5, "Peak"}, {-1, "Peak"}};
    for (const auto& [mode, name] : toName) EXPECT_EQ(Picker::snapModeName(mode), name) << mode;
    // The list leaves out "NoSnap", and each name's index equals its mode number, so the order
    // matters to code that maps a list position to a mode.
    EXPECT_EQ(Picker::snapModeNames(), (std::vector<std::string>{"Peak", "Trough", "PlusToMinus", "MinusToPlus"}));
    // Columns are looked up by these exact strings, including the double h in "Pick_Threshhold",
    // which the threshold test below uses too.
    EXPECT_EQ(Picker::pickColumnNames(),
              (std::vector<std::string>{"Pick_User", "Pick_Back1", "Pick_Back2", "Pick_Back3", "Pick_Threshhold",
                                        "Pick_NN", "Pick_NearestTime", "Pick_Time", "Pick_AmplitudeOnset"}));
}

// The given time is on the shifted axis and the stored pick on the unshifted one. In the first row
// 38 ms is sample (38 - 10 - 20) / 4 = 2, the refined peak lies at 2 + 1/6, and the pick is 10 + 4
// * 2.1667 = 18.667 ms, without the shift of 20.
TEST(Picker, SnapPick)
{
    // Sample k at 10 + 20 + 4k ms on the shifted axis; picks on the unshifted
    // one (10 + 4k).
    struct Case {
        const char* what;
        std::vector<float> samples;
        int32_t mode;
        double time;
        double pick;
    };
    // With no snapping only the shift is removed: 39 - 20 = 19. In the "no peak" row sample 2 is a
    // local maximum, but its value is -1, so snapPick does not accept non-positive peaks.
    const std::vector<Case> cases = {
        {"peak", {0, 1, 3, 2, 0}, 0, 38, 10 + 4 * (2 + 1.0 / 6)},
        {"no snap keeps the time", {0, 1, 3, 2, 0}, 4, 39, 19},
        {"minus to plus", {-1, -1, 1, 1, 1}, 3, 30, 10 + 4 * 1.5},
        // No event of the kind: the missing pick, not a time 9999 samples early.
        {"no peak stores the missing pick", {-1, -2, -1, -3, -1}, 0, 38, -9999},
        {"no trough either", {1, 2, 3, 4, 5}, 1, 38, -9999},
        {"no crossing", {1, 2, 3, 4, 5}, 2, 38, -9999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherOfSamples({c.samples}, 4, 10);
        auto t = g->getTrace(0, false);
        t->m_timeShift = 20;
        const int32_t slot = g->headerIndexAdd("Trace", "Pick_User", 6);
        Picker picker;
        const double pick = picker.snapPick(t, c.mode, c.time, slot);
        EXPECT_NEAR(pick, c.pick, 1e-4);
        EXPECT_NEAR(t->getHeader(slot), c.pick, 1e-4);
        // The flag is set in every row, also when the missing pick is stored, so that a cleared
        // pick counts as a modification as well.
        EXPECT_TRUE(t->getFlag("PickModified", false));
    }
}

// Unlike the nearest-event searches, the list has one entry for each sample that qualifies as a
// peak. On the plateau 0, 2, 2, 0 both samples qualify, sample 1 refines by +0.5 and sample 2 by
// -0.5, so position 1.5 with amplitude 2.25 appears twice.
TEST(Picker, ListOfPeaks)
{
    struct Case {
        const char* what;
        std::vector<float> samples;
        std::vector<float> positions;
        std::vector<float> amplitudes;
    };
    const std::vector<Case> cases = {
        {"one refined peak", {0, 1, 3, 2, 0}, {2 + 1.0f / 6}, {3.0416667f}},
        {"two-sample plateau", {0, 2, 2, 0}, {1.5f, 1.5f}, {2.25f, 2.25f}},
        {"negative samples only", {-3, -1, -2, -5}, {}, {}},
        {"end samples never peak", {9, 0, 0, 9}, {}, {}},
        {"two peaks in order", {0, 1, 0, 0, 0, 3, 0}, {1, 5}, {1, 3}},
    };
    // One Picker serves all cases, so each call must replace the lists of the call before;
    // appended entries would break the size check.
    Picker picker;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto returned = picker.getListOfPeaks(floats(c.samples));
        EXPECT_EQ(returned, picker.m_peakPositions);
        ASSERT_EQ(picker.m_peakPositions.size(), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_NEAR(picker.m_peakPositions[i], c.positions[i], 1e-6);
            EXPECT_NEAR(picker.m_peakAmplitudes[i], c.amplitudes[i], 1e-6);
        }
    }
    // The last case left two peaks in the lists, so a null array has to empty them and not merely
    // return.
    picker.getListOfPeaks(nullptr);
    EXPECT_TRUE(picker.m_peakPositions.empty());
    EXPECT_TRUE(picker.m_peakAmplitudes.empty());
    EXPECT_EQ(picker.m_badPeakCount, 0);
}

// The lists start afresh with each call but the counter of bad peaks does not: twelve calls with
// one infinite sample each bring it to 12, while the printed lines stop at 10.
TEST(Picker, NonFinitePeaksAreDroppedCountedAndPrintedTenTimesAtMost)
{
    const float inf = std::numeric_limits<float>::infinity();
    Picker picker;
    auto x = floats({0, inf, 0, 2, 0});
    testing::internal::CaptureStdout();
    for (int i = 0; i < 12; ++i) picker.getListOfPeaks(x);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(picker.m_badPeakCount, 12);
    ASSERT_EQ(picker.m_peakPositions.size(), 1u);  // the finite peak is kept
    EXPECT_FLOAT_EQ(picker.m_peakPositions[0], 3.0f);
    size_t lines = 0;
    // Each search resumes one character after the previous hit, so a message is counted once and
    // the loop ends when no further one is found.
    for (size_t p = out.find("Picker::getListOfPeaks  BadCounter "); p != std::string::npos;
         p = out.find("Picker::getListOfPeaks  BadCounter ", p + 1))
        ++lines;
    EXPECT_EQ(lines, 10u);
}

// The operations here address traces by display position instead of index. The steps build on each
// other: tracking writes the picks that the later calls overwrite, so their order must be kept.
TEST(Picker, InteractiveOperations)
{
    // Five traces at display positions 0, 10, .., 40 with a peak that moves
    // one sample later per trace; trace 3 is dead.
    std::vector<std::vector<float>> traces;
    for (int i = 0; i < 5; ++i) {
        std::vector<float> v(12, 0.0f);
        // The only peak of trace i sits at sample 3 + i, which is 12 + 4i ms: 12, 16, 20, 24 and
        // 28. These are the picks expected from tracking below.
        v[static_cast<size_t>(3 + i)] = 1;
        traces.push_back(v);
    }
    auto g = gatherOfSamples(traces, 4, 0);
    for (int32_t i = 0; i < 5; ++i) {
        auto t = g->getTrace(i, false);
        // gatherOfSamples sets only the sample interval, start time and samples, so the display
        // state used for finding traces by position is filled in here.
        t->m_displayPosition = 10.0 * i;
        t->m_displayed = true;
        t->m_visible = 1;
    }
    g->getTrace(3, false)->setFlag("DeadTrace", true);
    Picker picker;
    EXPECT_EQ(picker.nearestTrace(g, 21, true), 2);
    // Position 20 is exactly that of trace 2, and the left and right searches both pass over it:
    // they look strictly to the side. The right search still returns trace 3 although it is dead.
    EXPECT_EQ(picker.nearestTraceRight(g, 20), 3);
    EXPECT_EQ(picker.nearestTraceLeft(g, 20), 1);
    EXPECT_EQ(picker.nearestTraceLeft(g, -1), Picker::kNoTrace);
    EXPECT_EQ(picker.nearestTrace(nullptr, 0, false), Picker::kNoTrace);

    // Left of every trace: nothing to track, nothing changed.
    EXPECT_EQ(picker.trackPicksLeft(g, -5, 12, 0), 0);
    EXPECT_FALSE(g->getTrace(0, false)->getFlag("PickModified", false));

    // Tracking right from trace 0 follows the event; the dead trace is skipped.
    EXPECT_EQ(picker.trackPicksRight(g, -5, 12, 0), 4);
    const auto picks = headerValues(*g, "Trace", "Pick_User");
    EXPECT_NEAR(picks[0], 12, 1e-4);
    EXPECT_NEAR(picks[1], 16, 1e-4);
    EXPECT_NEAR(picks[2], 20, 1e-4);
    EXPECT_FALSE(g->getTrace(3, false)->getFlag("PickModified", false));
    EXPECT_NEAR(picks[4], 28, 1e-4);

    // Traces 0 and 10 lie left of 15, hence 2. The value is written as given, so -9999 is how a
    // range of picks is cleared.
    EXPECT_EQ(picker.setPicksLeft(g, 15, -9999), 2);
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User")[1], -9999);
    EXPECT_TRUE(picker.setPickNearestTrace(g, 29, 7.5));  // dead traces are not skipped here
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User")[3], 7.5);
    // The time 24 is exactly where the peak of trace 3 lies, so a snap would have replaced 7.5 by
    // 24. The call still returns true, which therefore does not prove that a pick was written.
    EXPECT_TRUE(picker.snapNearestTrace(g, 31, 24, 0));  // the dead trace keeps its pick
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User")[3], 7.5);
}

// The onset is where the samples first reach a fraction of the strongest peak, interpolated
// between samples. With peak 1.0 and fraction 0.5 the level 0.5 lies between 0.2 and 0.6, at 1 +
// 0.3 / 0.4 = 1.75, so the pick is 100 + 4 * 1.75 = 107 ms. The level comes from the peak sample
// itself, not from a refined height.
TEST(Picker, AmplitudeOnsetPicks)
{
    struct Case {
        const char* what;
        std::vector<float> samples;
        double fraction;
        double pick;  // in sample intervals after the start; NaN: untouched
    };
    const double untouched = std::nan("");
    // The limits on the fraction show in the results: 0.01 / 0.2 = 0.05 for fraction 0, and 2 +
    // (0.99 - 0.6) / 0.4 = 2.975 for fraction 1.
    const std::vector<Case> cases = {
        {"interpolated onset", {0, 0.2f, 0.6f, 1.0f, 0.5f, 0}, 0.5, 1.75},
        {"fraction 0 acts as 0.01", {0, 0.2f, 0.6f, 1.0f, 0.5f, 0}, 0.0, 0.05},
        {"fraction 1 acts as 0.99", {0, 0.2f, 0.6f, 1.0f, 0.5f, 0}, 1.0, 2.975},
        {"first sample already above", {0.8f, 0.2f, 0.6f, 1.0f, 0.5f, 0}, 0.5, 0},
        {"no positive peak", {0, -1, -2, -1, 0}, 0.5, untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherOfSamples({c.samples}, 4, 100);
        setHeaderValues(*g, "Trace", "Pick_AmplitudeOnset", {55});
        Picker picker;
        // The result is 0 whether or not a pick was written, so it is no count of picks; the
        // number of traces handled is in m_treatedCount.
        EXPECT_EQ(picker.makeAmplitudeOnsetPicks(g, "Pick_AmplitudeOnset", c.fraction), 0);
        const double pick = headerValues(*g, "Trace", "Pick_AmplitudeOnset")[0];
        // NaN compares unequal to everything, itself included, so the marker has to be recognised
        // with isnan.
        if (std::isnan(c.pick)) {
            EXPECT_EQ(pick, 55);
            EXPECT_FALSE(g->getTrace(0, false)->getFlag("PickModified", false));
        } else {
            EXPECT_NEAR(pick, 100 + 4 * c.pick, 1e-4);
            EXPECT_TRUE(g->getTrace(0, false)->getFlag("PickModified", false));
        }
        // A trace without a positive peak keeps its old pick and flag but still counts as treated.
        EXPECT_EQ(picker.m_treatedCount, 1);
    }
    // A trace the polygon test refused is passed over.
    auto g = gatherOfSamples({{0, 1, 0}}, 4, 0);
    g->getTrace(0, false)->m_pickAllowed = false;
    Picker picker;
    picker.makeAmplitudeOnsetPicks(g, "Pick_AmplitudeOnset", 0.5);
    // The column was not set up beforehand, and headerValues would give -99999 for an absent one.
    // Reading 0 shows that the column is added even when no trace is picked.
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_AmplitudeOnset")[0], 0);
    EXPECT_EQ(picker.m_treatedCount, 0);
}

TEST(Picker, NearestTimeThresholdAndSnapToEvent)
{
    // Peaks of growing height at samples 1, 3 and 5, that is at 4, 12 and 20 ms when the start
    // time is 0.
    const std::vector<float> samples = {0, 1, 0, 2, 0, 4, 0, 0};
    {
        auto g = gatherOfSamples({samples, samples, samples}, 4, 0);
        setHeaderValues(*g, "Trace", "Pick_NearestTime", {10, 13, 12});
        Picker picker;
        // Peak nearest 13 ms (sample 3.25): sample 3 at 12 ms. With the
        // tolerance test, picks within 1 ms of 13 stay: |13 - 12| = 1 stays.
        EXPECT_EQ(picker.makeNearestTimePicks(g, "Pick_NearestTime", 13, 0, false, true, 1), 1);
        // The old pick 10 is 3 ms from 13, beyond the tolerance of 1, so trace 0 moves to the peak
        // at 12 and is the only trace counted.
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_NearestTime"), (std::vector<double>{12, 13, 12}));
        // Without a peak the pick becomes the missing pick.
        auto flat = gatherOfSamples({{0, 0, 0, 0}}, 4, 0);
        // Four equal zeros do not count as a peak, so there is nothing to snap to.
        picker.makeNearestTimePicks(flat, "Pick_NearestTime", 4, 0, false, false, 0);
        EXPECT_EQ(headerValues(*flat, "Trace", "Pick_NearestTime")[0], -9999);
    }
    {
        // First peak reaching half the strongest (4): the peak of 2 at sample 3.
        auto g = gatherOfSamples({samples, {0, -1, 0, -2, 0}, {1, 2}}, 4, 8);
        setHeaderValues(*g, "Trace", "Pick_Threshhold", {1, 1, 1});
        Picker picker;
        // Half of 4 is 2, and the peak of exactly 2 is accepted, so the comparison includes
        // equality. Its time is the start time plus three intervals: 8 + 3 * 4 = 20 ms.
        picker.makeThresholdPicks(g, "Pick_Threshhold", 0.5f, 0);
        const auto picks = headerValues(*g, "Trace", "Pick_Threshhold");
        EXPECT_NEAR(picks[0], 8 + 12, 1e-4);
        EXPECT_EQ(picks[1], -9999);  // no positive peak: cleared
        EXPECT_EQ(picks[2], -9999);  // two samples: cleared
        // Troughs: the first reaching 0.4 of the deepest (-2) is -1 at sample 1.
        picker.makeThresholdPicks(g, "Pick_Threshhold", 0.4f, 1);
        EXPECT_NEAR(headerValues(*g, "Trace", "Pick_Threshhold")[1], 8 + 4, 1e-4);
        picker.makeThresholdPicks(g, "Pick_Threshhold", 0.4f, 4);  // no snapping: stays cleared
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_Threshhold")[0], -9999);
    }
    {
        auto g = gatherOfSamples({samples, samples}, 4, 0);
        setHeaderValues(*g, "Trace", "Pick_User", {0, 18});
        Picker picker;
        // The source column is read and the result goes to the other one. Trace 1 starts at 18 ms,
        // which is sample 4.5; the peak at sample 5 is nearer than the one at sample 3, giving 20
        // ms. A pick of 0 means none.
        EXPECT_EQ(picker.snapToEvent(g, "Pick_User", "Pick_Back1", 0, 2), 1);  // trace 0 has no pick
        EXPECT_NEAR(headerValues(*g, "Trace", "Pick_Back1")[1], 20, 1e-4);
    }
}

TEST(Picker, EnergyOnsetPicks)
{
    // A triangle of height 10 at sample 50. Its squared envelope rises as
    // (k / 5)^2 - 0.04 up to sample 49 (the peak sample itself keeps |x|), so
    // the strongest envelope peak of the window is 96 at sample 49 and half
    // of it is first reached at sample 35 (140 ms).
    std::vector<float> v(100, 0.0f);
    for (int k = 41; k < 60; ++k) v[static_cast<size_t>(k)] = 10.0f - static_cast<float>(std::abs(k - 50));
    auto g = gatherOfSamples({v, v, v, std::vector<float>(100, 0.0f)}, 4, 0);
    setHeaderValues(*g, "Trace", "Pick_User", {50, 50.1, 120, 120});
    setHeaderValues(*g, "Trace", "Pick_Back1", {7, 7, 7, 7});
    Picker picker;
    // The returned 3 includes trace 3, whose output is cleared: it counts traces handled, not
    // onsets found.
    EXPECT_EQ(picker.makeEnergyOnsetPicks(g, "Pick_User", "Pick_Back1", 0, 250, 0.5, false), 3);
    // The level is 0.5 * 96 = 48. The envelope is 6.8^2 - 0.04 = 46.2 at sample 34 and 7^2 - 0.04
    // = 48.96 at sample 35, and the pick is sample 35 itself with no interpolation, so 140 can be
    // compared exactly. Trace 0 keeps its 7 because the output column is not touched for a skipped
    // trace.
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_Back1"), (std::vector<double>{7, 140, 140, -9999}));
    // 50 exactly is skipped; an all-zero trace has no peak and ends cleared.
    EXPECT_FALSE(g->getTrace(0, false)->getFlag("PickModified", false));
    EXPECT_TRUE(g->getTrace(3, false)->getFlag("PickModified", false));

    // The analytic-signal envelope peaks near the triangle's top (200 ms):
    // half of it is reached before.
    auto h = gatherOfSamples({v}, 4, 0);
    setHeaderValues(*h, "Trace", "Pick_User", {120});
    EXPECT_EQ(picker.makeEnergyOnsetPicks(h, "Pick_User", "Pick_Back1", 0, 250, 0.5, true), 1);
    const double pick = headerValues(*h, "Trace", "Pick_Back1")[0];
    // Only a range is checked for this envelope: the onset must come before the top at 50 * 4 =
    // 200 ms, but not too early.
    EXPECT_GT(pick, 150);
    EXPECT_LT(pick, 200);
}

TEST(Picker, PickCleaning)
{
    {
        auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 4, 0);
        setHeaderValues(*g, "Trace", "Offset", {1000, 1000, 1000, 1000});
        setHeaderValues(*g, "Trace", "Pick_User", {400, 250, 1, -9999});
        Picker picker;
        // Velocity is offset over pick time: 1000 m in 400 ms is 2500 m/s, below 3000, and 1 ms
        // would mean 1000000 m/s, far above 6000. Only 250 ms, at 4000 m/s, lies in the range.
        picker.killPicksByVelocity(g, "Pick_User", 3000, 6000);  // 2500 and 4000 m/s
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{-9999, 250, -9999, -9999}));
        // Trace 1 is flagged although its pick stayed at 250, so here the flag does not mean that
        // the value changed, and a PickModData built afterwards would include it.
        // killPicksOutsideTime below leaves kept picks unflagged.
        for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(g->getTrace(i, false)->getFlag("PickModified", false));
    }
    {
        auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}}, 4, 0);
        g->getTrace(1, false)->m_timeShift = -60;
        setHeaderValues(*g, "Trace", "Pick_User", {40, 100, -9999});
        Picker picker;
        picker.killPicksOutsideTime(g, "Pick_User", 50);
        // |40| and |100 - 60| within 50; the missing pick is cleared again.
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{40, 100, -9999}));
        EXPECT_FALSE(g->getTrace(0, false)->getFlag("PickModified", false));
        EXPECT_TRUE(g->getTrace(2, false)->getFlag("PickModified", false));
        // |45 - 0 - 40| and |45 + 60 - 100| are within 10; the missing pick
        // is cleared and counted once more.
        EXPECT_EQ(picker.killPicksFromTime(g, "Pick_User", 45, 10), 1);
    }
    {
        // Mean |x| of the 2 samples up to the pick sample over that of the 4
        // samples up to it: 0.5 / 0.25 on trace 0, 0 / 0.5 on trace 1.
        auto g = gatherOfSamples({{0, 0, 0, 0.5f, 0.5f, 0}, {1, 1, 1, 0, 0, 0}}, 4, 0);
        setHeaderValues(*g, "Trace", "Pick_User", {16, 16});
        Picker picker;
        // The pick at 16 ms is sample 4. The 15 ms window is 3.75 intervals and still takes in 4
        // samples. The ratios are 2 on trace 0, which is at least 1.5 and kept, and 0 on trace 1,
        // which is cleared.
        picker.killPicksByAmplitudeRatio(g, "Pick_User", 8, 15, 1.5);
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{16, -9999}));
    }
}

// Traces are judged against their neighbours along a receiver line, so the gather has to be in
// point order first. repairOutliers sorts it in place, and trace indices held from before the call
// then refer to other traces.
TEST(Picker, OutlierRepair)
{
    // A shot gather on one receiver line, points in reverse order.
    auto g = gatherOfSamples(std::vector<std::vector<float>>(6, {0, 0, 0}), 4, 0);
    for (const char* column : {"LineNumber", "PointNumber", "PointIndex"})
        setHeaderValues(*g, "Shot", column, std::vector<double>(6, 1), 3);
    setHeaderValues(*g, "Station", "LineNumber", std::vector<double>(6, 7), 3);
    setHeaderValues(*g, "Station", "PointNumber", {6, 5, 4, 3, 2, 1}, 3);
    setHeaderValues(*g, "Station", "PointIndex", std::vector<double>(6, 1), 3);
    setHeaderValues(*g, "Trace", "Offset", {6, 5, 4, 3, 2, 1});
    setHeaderValues(*g, "Trace", "Pick_User", {100, 100, 100, 160, 100, 100});
    Picker picker;
    picker.repairOutliers(g, "Pick_User", Picker::kNoSnap, 20);
    EXPECT_EQ(headerValues(*g, "Station", "PointNumber"), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{100, 100, 100, 100, 100, 100}));
    // The pick of 160 was on index 3, the trace with point number 3, which sorting moves to index
    // 2. It differs from its neighbours by 60, more than the limit of 20, so it is replaced and
    // flagged there.
    EXPECT_TRUE(g->getTrace(2, false)->getFlag("PickModified", false));
    EXPECT_FALSE(g->getTrace(3, false)->getFlag("PickModified", false));

    // Lists of 4 are left alone; of 5 only the middle trace is examined.
    const int32_t slot = g->headerIndex("Trace", "Pick_User");
    std::vector<std::shared_ptr<Trace>> traces;
    for (int32_t i = 0; i < 6; ++i) traces.push_back(g->getTrace(i, false));
    traces[1]->setHeader(slot, 300);
    traces[2]->setHeader(slot, 300);
    picker.repairOutlierList({traces.begin(), traces.begin() + 4}, slot, Picker::kNoSnap, 20);
    EXPECT_EQ(traces[1]->getHeader(slot), 300);
    // Only the middle of five has two traces on either side, so the 300 at index 1 stays. The
    // middle becomes 100 although one of its four neighbours is 300; a plain mean of them would
    // give 150.
    picker.repairOutlierList({traces.begin(), traces.begin() + 5}, slot, Picker::kNoSnap, 20);
    EXPECT_EQ(traces[1]->getHeader(slot), 300);
    EXPECT_EQ(traces[2]->getHeader(slot), 100);
}

// A record holds the picks of flagged traces keyed by shot and station ID, so it can be applied to
// a gather whose traces are in another order.
TEST(PickModData, RecordAndApply)
{
    auto source = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}}, 4, 0);
    setHeaderValues(*source, "Trace", "ShotID", {1, 1, 2}, 3);
    setHeaderValues(*source, "Trace", "StationID", {10, 11, 10}, 3);
    setHeaderValues(*source, "Trace", "Pick_User", {12.3456, 20, 30});
    source->getTrace(0, false)->setFlag("PickModified", true);
    source->getTrace(2, false)->setFlag("PickModified", true);
    // Trace 1 is not flagged, so its pick of 20 is not recorded, and the target trace with the
    // same IDs (1, 11) keeps its 0.
    PickModData record(source, "Pick_User");
    EXPECT_EQ(record.m_shotIDs, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(record.m_stationIDs, (std::vector<int64_t>{10, 10}));

    auto target = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}}, 4, 0);
    setHeaderValues(*target, "Trace", "ShotID", {2, 1, 1}, 3);
    setHeaderValues(*target, "Trace", "StationID", {10, 11, 10}, 3);
    setHeaderValues(*target, "Trace", "Pick_User", {0, 0, 0});
    EXPECT_EQ(record.apply(target), 2);
    const auto picks = headerValues(*target, "Trace", "Pick_User");
    // 12.3456 ms is 12345.6 microseconds; the fraction is cut off, not rounded, which leaves
    // 12.345.
    EXPECT_NEAR(picks[2], 12.345, 1e-9);  // whole microseconds
    EXPECT_EQ(picks[1], 0);
    EXPECT_EQ(picks[0], 30);
    // Applying a record does not flag the trace, so the applied picks are not recorded again by a
    // later PickModData.
    EXPECT_FALSE(target->getTrace(0, false)->getFlag("PickModified", false));

    // Without ID headers every row is keyed (-9999, -9999): the last row wins.
    auto bare = gatherOfSamples({{0, 0}, {0, 0}}, 4, 0);
    setHeaderValues(*bare, "Trace", "Pick_User", {5, 6});
    bare->getTrace(0, false)->setFlag("PickModified", true);
    bare->getTrace(1, false)->setFlag("PickModified", true);
    PickModData anonymous(bare, "Pick_User");
    EXPECT_EQ(anonymous.m_shotIDs, (std::vector<int64_t>{-9999, -9999}));
    auto other = gatherOfSamples({{0, 0}, {0, 0}}, 4, 0);
    setHeaderValues(*other, "Trace", "Pick_User", {0, 0});
    // Both traces lack the IDs too and so share the one key, which is why each of them gets the
    // pick 6.
    EXPECT_EQ(anonymous.apply(other), 2);
    EXPECT_EQ(headerValues(*other, "Trace", "Pick_User"), (std::vector<double>{6, 6}));
    EXPECT_EQ(PickModData(nullptr, "Pick_User").apply(other), 0);

    // A pick no count of microseconds holds is left out of the record's map.
    record.add(2, 10, std::numeric_limits<double>::quiet_NaN());
    record.add(1, 11, 1e300);
    // The target already holds these picks and the count is 2 again: it counts the traces matched,
    // not the values changed.
    EXPECT_EQ(record.apply(target), 2);
    EXPECT_NEAR(headerValues(*target, "Trace", "Pick_User")[0], 30, 1e-9) << "the earlier row of the pair stays";
    EXPECT_EQ(headerValues(*target, "Trace", "Pick_User")[1], 0);

    // Several gathers at once: null ones and ones without the column are
    // skipped, the count is over all.
    auto second = target->copy();
    setHeaderValues(*second, "Trace", "Pick_User", {0, 0, 0});
    auto noColumn = gatherOfSamples({{0, 0}}, 4, 0);
    // Two matches in target and two in second make 4. A gather without the pick column is passed
    // over and does not gain the column.
    EXPECT_EQ(record.apply({target, nullptr, noColumn, second}), 4);
    EXPECT_EQ(headerValues(*second, "Trace", "Pick_User"), headerValues(*target, "Trace", "Pick_User"));
    EXPECT_FALSE(noColumn->headerExists("Trace", "Pick_User"));
}
