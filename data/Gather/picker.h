#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Gather;
class Trace;

// First-break picking primitives shared by the picking tools: the standard
// pick columns and snap modes, searches for the event nearest a position with
// sub-sample refinement, snapping one trace's pick, the interactive
// operations of the picking windows, and the automatic pick makers and pick
// cleaning that the stream items and stack managers run on whole gathers.
//
// Picks are double "Trace" headers in milliseconds; kNoPick means no pick.
// Every operation that writes a pick sets the trace flag "PickModified".
// Positions are fractional sample indices; sample k of a trace lies at start
// time + time shift + k * sample interval. Picks are times on the unshifted
// axis (start time + k * sample interval).
//
// Holds per-object state (the last event amplitude, the peak lists and
// counters): one thread uses a picker.
class Picker {
public:
    Picker() = default;

    // ---- settings ----------------------------------------------------------------
    // The pick column of the interactive operations.
    void setPickColumn(const std::string& table, const std::string& column);

    // ---- names -------------------------------------------------------------------
    static std::vector<std::string> pickColumnNames();
    // The choices the windows offer: "Peak", "Trough", "PlusToMinus", "MinusToPlus".
    static std::vector<std::string> snapModeNames();
    // Those four names give 0 to 3; every other text (case matters) gives 4.
    static int32_t snapModeFromName(const std::string& name);
    // 1 to 4 by name; every other code gives "Peak".
    static std::string snapModeName(int32_t mode);

    // ---- event searches ----------------------------------------------------------
    // The local maximum (minimum) nearest x, refined by the parabola through
    // the sample and its neighbours; kNoEvent when there is none. Unless
    // `allowNonPositive` is set only positive peaks (negative troughs) count.
    // Sets m_lastEventAmplitude (0 when nothing was found).
    float nearestPeak(const float* samples, int64_t n, float x, bool allowNonPositive);
    float nearestTrough(const float* samples, int64_t n, float x, bool allowNonPositive);
    // The array forms; a null array gives 0.
    float nearestPeak(const std::shared_ptr<Array_Float_1D>& samples, float x, bool allowNonPositive);
    float nearestTrough(const std::shared_ptr<Array_Float_1D>& samples, float x, bool allowNonPositive);
    // The zero crossing (from >= 0 to < 0, or from <= 0 to > 0) nearest x,
    // by linear interpolation; kNoEvent when there is none. The pair ending
    // at the last sample is not examined.
    float nearestPlusToMinus(const float* samples, int64_t n, float x);
    float nearestMinusToPlus(const float* samples, int64_t n, float x);

    // Positive local maxima of the samples, each refined by the parabola
    // through the sample and its two neighbours. Refills m_peakPositions
    // (fractional sample indices, increasing) and m_peakAmplitudes, and
    // returns a copy of the positions. A peak whose refinement is not finite
    // is dropped and counted in m_badPeakCount.
    std::vector<float> getListOfPeaks(const std::shared_ptr<Array_Float_1D>& samples);

    // ---- one trace ---------------------------------------------------------------------
    // Snaps the pick of header slot `column` to the event of `mode` nearest
    // `time` (a time on the shifted axis, as displayed) and returns the new
    // pick; mode 4 (or any other code) keeps the time. When the trace holds no
    // event of that kind the pick becomes kNoPick. Sets "PickModified".
    double snapPick(const std::shared_ptr<Trace>& trace, int32_t mode, double time, int32_t column);

    // ---- interactive operations (the picker's pick column) ------------------------------
    bool snapAllPicks(const std::shared_ptr<Gather>& gather, double time, int32_t mode);
    // Follow an event from the visible trace nearest left (right) of display
    // position x outwards, searching each trace near the previous trace's
    // event; dead and hidden traces are skipped. Returns the traces picked.
    int32_t trackPicksLeft(const std::shared_ptr<Gather>& gather, double x, double time, int32_t mode);
    int32_t trackPicksRight(const std::shared_ptr<Gather>& gather, double x, double time, int32_t mode);
    bool snapNearestTrace(const std::shared_ptr<Gather>& gather, double x, double time, int32_t mode);
    int32_t setPicksLeft(const std::shared_ptr<Gather>& gather, double x, double value);
    int32_t setPicksRight(const std::shared_ptr<Gather>& gather, double x, double value);
    bool setPickNearestTrace(const std::shared_ptr<Gather>& gather, double x, double value);

    // Trace indices by display position; -9999 when none qualifies.
    int32_t nearestTrace(const std::shared_ptr<Gather>& gather, double x, bool displayedOnly);
    int32_t nearestTraceRight(const std::shared_ptr<Gather>& gather, double x);
    int32_t nearestTraceLeft(const std::shared_ptr<Gather>& gather, double x);

    // ---- automatic pick makers ----------------------------------------------------------
    // Traces whose pick-allowed flag is clear are passed over by the makers
    // that pick from the samples.
    //
    // The first sample reaching `fraction` (limited to 0.01..0.99) of the
    // strongest positive peak, interpolated linearly; traces without a
    // positive peak keep their pick. Returns 0.
    int32_t makeAmplitudeOnsetPicks(const std::shared_ptr<Gather>& gather, const std::string& column,
                                    double fraction);
    // On traces whose reference pick is above 50 ms: the output pick is
    // cleared, then set to the first sample in the window [reference +
    // windowStart, reference + windowEnd] where the energy envelope (or the
    // analytic-signal envelope with `hilbert`) reaches `fraction` of its
    // strongest peak in the window. Returns the traces treated.
    int32_t makeEnergyOnsetPicks(const std::shared_ptr<Gather>& gather, const std::string& reference,
                                 const std::string& output, double windowStart, double windowEnd, double fraction,
                                 bool hilbert);
    // The event of mode 0 (peak) or 1 (trough) nearest `time`, other modes
    // the time itself; with `toleranceTest` only picks farther than
    // `tolerance` from the time are replaced. Returns the picks written.
    int32_t makeNearestTimePicks(const std::shared_ptr<Gather>& gather, const std::string& table,
                                 const std::string& column, float time, int32_t mode, bool visibleOnly,
                                 bool toleranceTest, float tolerance);
    int32_t makeNearestTimePicks(const std::shared_ptr<Gather>& gather, const std::string& column, float time,
                                 int32_t mode, bool visibleOnly, bool toleranceTest, float tolerance);
    // Clears every allowed pick, then picks the first peak (mode 0) or trough
    // (mode 1) that reaches `fraction` of the strongest one.
    void makeThresholdPicks(const std::shared_ptr<Gather>& gather, const std::string& table,
                            const std::string& column, float fraction, int32_t mode);
    void makeThresholdPicks(const std::shared_ptr<Gather>& gather, const std::string& column, float fraction,
                            int32_t mode);
    // Target pick = the event (mode 0 peak, 1 trough) nearest source pick +
    // shift, on every trace whose source pick is above 0. Returns the count.
    int32_t snapToEvent(const std::shared_ptr<Gather>& gather, const std::string& source, const std::string& target,
                        int32_t mode, double shift);

    // ---- pick cleaning ---------------------------------------------------------------------
    // These visit every trace, pick-allowed or not, and treat a missing pick
    // like any value.
    void killPicksByAmplitudeRatio(const std::shared_ptr<Gather>& gather, const std::string& column,
                                   double shortWindow, double longWindow, double minimumRatio);
    // The mean absolute working samples of the short and long windows (ms)
    // ending at the pick's sample trunc((pick - start time) / dt) and
    // reaching back (`Array_Float_1D::mean_abs_before`).
    static void windowMeansBefore(Trace& trace, double pick, double shortWindow, double longWindow,
                                  double& shortMean, double& longMean);
    void killPicksByVelocity(const std::shared_ptr<Gather>& gather, const std::string& column, double minimum,
                             double maximum);
    void killPicksOutsideTime(const std::shared_ptr<Gather>& gather, const std::string& column, double limit);
    int32_t killPicksFromTime(const std::shared_ptr<Gather>& gather, const std::string& column, float time,
                              float tolerance);
    // Re-snaps picks that differ by more than `tolerance` from both second
    // neighbours along each receiver (or shot) line of the gather; the gather
    // is left sorted by line and point.
    void repairOutliers(const std::shared_ptr<Gather>& gather, const std::string& column, int32_t mode,
                        double tolerance);
    // The same along one list of traces; `column` is the pick's header slot.
    void repairOutlierList(const std::vector<std::shared_ptr<Trace>>& traces, int32_t column, int32_t mode,
                           double tolerance);

    static constexpr float kNoEvent = -9999.0f;
    static constexpr double kNoPick = -9999.0;
    static constexpr int32_t kNoTrace = -9999;
    // Snap modes.
    static constexpr int32_t kPeak = 0;
    static constexpr int32_t kTrough = 1;
    static constexpr int32_t kPlusToMinus = 2;
    static constexpr int32_t kMinusToPlus = 3;
    static constexpr int32_t kNoSnap = 4;

    std::string m_pickTable = "Trace";
    std::string m_pickColumn = "Pick_User";
    // While set, makeAmplitudeOnsetPicks prints a line for each of the first
    // 100 traces it treats.
    bool m_verbose = false;
    // Traces treated by makeAmplitudeOnsetPicks over the picker's life.
    int64_t m_treatedCount = 0;
    // snapAllPicks also treats traces that are not displayed.
    bool m_allTraces = false;
    // Refined amplitude of the event of the last nearestPeak / nearestTrough.
    float m_lastEventAmplitude = 0.0f;
    std::vector<float> m_peakPositions;
    std::vector<float> m_peakAmplitudes;
    int64_t m_badPeakCount = 0;

private:
    // The nearest peak (sign 1) or trough (sign -1) search.
    float nearestExtremum(const float* v, int64_t n, float x, bool allowNonPositive, float sign);
    int32_t pickSlot(const std::shared_ptr<Gather>& gather);
    int32_t trackPicks(const std::shared_ptr<Gather>& gather, int32_t first, int32_t step, double time,
                       int32_t mode);
    int32_t setPicks(const std::shared_ptr<Gather>& gather, double x, double value, bool left);
};

// The picks of a gather that changed, keyed by shot and station ID: built by
// the merge when it saves a gather's picks and applied by the windows that
// show other gathers of the merge.
class PickModData {
public:
    // One row per trace flagged "PickModified", in gather order; IDs are
    // -9999 when the gather lacks their header. Nothing for a gather without
    // the pick column.
    PickModData(const std::shared_ptr<Gather>& gather, const std::string& name);

    void add(int64_t shotID, int64_t stationID, double pick);
    // Sets the pick of every trace whose (ShotID, StationID) has a row (the
    // last row of a pair wins), truncated to whole microseconds; returns the
    // traces set. "PickModified" is not changed.
    int32_t apply(const std::shared_ptr<Gather>& gather) const;
    // The same over several gathers with one look-up table; null gathers
    // and gathers without the column are skipped. Returns the traces set.
    int32_t apply(const std::vector<std::shared_ptr<Gather>>& gathers) const;

    std::string m_pickName = "Pick_User";
    std::vector<int64_t> m_shotIDs;
    std::vector<int64_t> m_stationIDs;
    std::vector<double> m_picks;
};

}  // namespace Tarnwick
