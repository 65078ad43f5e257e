#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Gather;
class Polygon;
class Table;
class Trace;

// Stateless operations on one gather, used by the gather displays, pickers,
// stream items, datasets, SEG-Y readers and batch jobs.
//
// Shared rules: a null gather makes an operation do nothing (false, 0 or an
// empty list). Headers are (table, column) pairs; "find or add with type t"
// adds the dictionary entry under the gather's mutex. Traces are visited in
// index order and the trace count is read again after every trace. Sample
// operations use the working samples. Integer headers are read as their
// nearest int64 (halves away from zero). Log lines go to standard output.
namespace Tools_Gather {

// ---- header tools and checks ------------------------------------------------------
// Copies every column of the table that the gather lacks onto ("Trace",
// column), matching rows to traces by the ID column (the later of two rows
// with one ID wins). Existing headers are never overwritten; traces whose ID
// has no row keep the never-written value. Lists bad IDs when verbose.
void add_trace_table_headers(std::shared_ptr<Gather> gather, const std::shared_ptr<Table>& table,
                             const std::string& idColumn, bool verbose);
// add_trace_table_headers by `first` when both the gather's ("Trace", first)
// and the table's column exist, else by `second`.
void add_trace_table_headers_choose_id(std::shared_ptr<Gather> gather, const std::shared_ptr<Table>& table,
                                       const std::string& first, const std::string& second, bool verbose);
// ("Trace", "Data_RMS"), ("Trace", "Data_Min"), ("Trace", "Data_Max") of the
// working samples of every trace. With `flagDead`, the same pass also does
// what flag_dead_traces does (the samples' extremes and "DeadTrace"). With
// `then`, then(index, trace) on each trace after its statistics, in the same
// pass (as Gather::eachTraceInParallel calls fn).
void compute_data_stats(const std::shared_ptr<Gather>& gather, bool flagDead = false,
                        const std::function<void(int32_t, Trace&)>& then = nullptr);
// The three headers it writes, added (when missing, in its order) to a
// gather with traces, for a caller that adds others before the pass.
void add_data_stats_headers(const std::shared_ptr<Gather>& gather);
// ("Trace", "WindowQC") = (1 - u / v)^2 around the user pick, u the sum of
// |x| from `halfWindow` samples before the pick sample up to it and v that
// over the whole window of `halfWindow` samples on each side; 0 on traces
// whose pick is below 1 ms.
void window_qc(std::shared_ptr<Gather> gather, int32_t halfWindow);
// True when the header's nearest int64 is the same on every trace (and for a
// gather without traces); false without the header. With verbose the first
// difference is printed and reported.
bool confirmHeaderSame_Int64(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                             bool verbose);
// confirmHeaderSame_Int64 of (table, "LineNumber"), (table, "PointNumber")
// and (table, "PointIndex"): a shot gather with "Shot", a receiver gather
// with "Station".
bool confirmPointSame(std::shared_ptr<Gather> gather, const std::string& table, bool verbose);
// "Shot" when confirmPointSame holds for the shot, else "Station" when it
// holds for the station, else "": which point a gather belongs to.
std::string gather_kind(std::shared_ptr<Gather> gather);
void set_header_value(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                      double value);
void set_header_value_int64(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                            int64_t value);
void set_header_value_int(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                          int32_t value);
// Adds the amount to ("Trace", column) on every trace (the header is made
// when missing).
void add_to_header(std::shared_ptr<Gather> gather, double amount, const std::string& column);
void copy_header_int64(std::shared_ptr<Gather> gather, const std::string& sourceTable,
                       const std::string& sourceColumn, const std::string& targetTable,
                       const std::string& targetColumn);
// ("Trace", c) = ("Trace", a) - ("Trace", b) on every trace; returns the
// mean absolute difference (0 without traces or without a or b).
double header_difference(std::shared_ptr<Gather> gather, const std::string& a, const std::string& b,
                         const std::string& c);
// The distinct nearest int64 values of the header, ascending.
std::vector<int64_t> header_distinct_values(std::shared_ptr<Gather> gather, const std::string& table,
                                            const std::string& column);
// Empties `traces`, then fills it with the traces whose header's nearest
// int64 equals the value, in trace order.
void traces_with_value(std::shared_ptr<Gather> gather, std::vector<std::shared_ptr<Trace>>& traces,
                       const std::string& table, const std::string& column, int64_t value);

// ---- time shifts, statics and sample operations ------------------------------------
// Time-shift operations change only the traces' time shifts; the resampling
// ones (elevation_statics, apply_time_shifts, shift_start_time,
// resample_traces) write the working samples through one interpolator and
// scratch array per call. A trace shorter than 4 samples cannot be
// interpolated and becomes zeros; that is reported once per call.
//
// Adds the shift (ms) to every trace's time shift.
void shift_traces(std::shared_ptr<Gather> gather, float shift);
// Adds -offset * 1000 / max(velocity, 0.5) ms to the time shift of every
// trace of positive ("Trace", "Offset"); nothing without Offset.
void apply_linear_moveout(std::shared_ptr<Gather> gather, double velocity);
// Adds header * factor to the time shift of every trace whose header is above
// -9999; nothing without the header.
void shift_by_header(std::shared_ptr<Gather> gather, const std::string& table, const std::string& column,
                     double factor);
// For the table T named N with an ID column N + "ID" and the column: copies
// the column's value of each trace's (N, N + "ID") row into (N, column) and
// adds factor * value to the trace's time shift when the value is above
// -9999. Traces whose ID the table lacks are left alone; nothing without the
// table's two columns or the gather's ID header, or when the table's IDs
// repeat.
void apply_table_statics(std::shared_ptr<Gather> gather, const std::shared_ptr<Table>& table,
                         const std::string& column, double factor);
// ("Trace", column) -= ("Trace", "Offset") * 1000 / velocity on every trace
// (both headers made when missing; a velocity of 0 gives infinite values).
void remove_linear_moveout(std::shared_ptr<Gather> gather, double velocity, const std::string& column);
// Moves every trace later by (shot elevation + station elevation - 2 datum)
// * 1000 / velocity ms (cubic interpolation; samples without source become
// 0) and drops its time shift. The datum is the mean elevation with
// `useMeanDatum`, else 0. Nothing for fewer than 2 traces or without both
// elevations. Prints a progress line every 10 traces.
void elevation_statics(std::shared_ptr<Gather> gather, double velocity, bool useMeanDatum);
// Carries each trace's time shift into its samples (cubic interpolation) and
// sets the shift to 0: the trace looks the same on its time axis, except
// for samples without source, which become 0.
void apply_time_shifts(std::shared_ptr<Gather> gather);
// Sample i of every trace takes the value at newStart + i dt of the trace as
// if it started at time 0; the time shift becomes 0, the start time stays.
void shift_start_time(std::shared_ptr<Gather> gather, float newStart);
// Linear resampling of every trace of more than 2 samples to the new
// interval (nothing when it is within 0.1 % of the old one); the result
// becomes the stored samples as well as the working samples.
void resample_traces(std::shared_ptr<Gather> gather, float newInterval);
// Zeroes the samples before (or, without `muteBefore`, after) sample
// trunc((offset * 1000 / velocity + intercept) / dt); that sample stays.
// Nothing without Offset.
void mute_by_offset(std::shared_ptr<Gather> gather, double velocity, double intercept, bool muteBefore);
// One factor for all traces: the largest absolute working sample of the
// gather (at least 1e-10) becomes the target.
void normalize_max(std::shared_ptr<Gather> gather, float target);
// `passes` three-point smoothings of the stored samples of every trace, then
// the working samples rebuilt from them.
void smooth_traces(std::shared_ptr<Gather> gather, int32_t passes);
// Adds to every trace uniform noise in [-a, a), a = its mean absolute sample
// times a random fraction of `level`.
void addWhiteNoise(std::shared_ptr<Gather> gather, float level);
// Adds one sine wave (random frequency in [minFrequency, maxFrequency) Hz,
// amplitude a random factor in [minAmplitude, maxAmplitude) of the gather's
// mean absolute sample, random phase per trace) to a random run of
// minRun .. maxRun adjacent traces; nothing for fewer than minRun traces.
void addSineBursts(std::shared_ptr<Gather> gather, int32_t minRun, int32_t maxRun, double minAmplitude,
                   double maxAmplitude, double minFrequency, double maxFrequency);


// ---- trace geometry ------------------------------------------------------------------
// ("Trace", "Offset"), "Distance" (buried shot to buried receiver, through
// the elevations less the depths), "Azimuth" (atan2 of the northing and
// easting differences) and the midpoint "CdpX", "CdpY" of every trace, from
// the shot and station positions. When the gather has ("Trace", "MarineDX")
// and ("Trace", "MarineDY"), the receiver is placed at the shot plus those
// and its station position overwritten. 0.0001 under the roots makes a
// coincident shot and receiver 0.01 apart. Without the four coordinate
// headers nothing changes ("Tools_Gather::computeOffsetAndAzimuth NO COORDS"
// on standard output when verbose).
void computeOffsetAndAzimuth(std::shared_ptr<Gather> gather, bool verbose);
// The offset computeOffsetAndAzimuth stores, from the squares of the x and y
// differences: sqrt(xx + yy + 0.0001). Out of line, so that a caller that
// needs the offset without the headers gets the same bits.
double offsetFromSquares(double xx, double yy);
// computeOffsetAndAzimuth of a gather that is not null.
void computeOffsetAndAzimuth_all(std::shared_ptr<Gather> gather, bool verbose);
// ("Shot", "Polygon"), ("Station", "Polygon") and ("Trace", "Polygon") (int32,
// added when missing): 1 where the shot, the station or their midpoint lies
// inside the polygon, else 0; all 0 for a polygon of fewer than 3 vertices.
void polygon_select(std::shared_ptr<Gather> gather, const std::shared_ptr<Polygon>& polygon);
// Shot line and point numbers from a square grid of the spacing: g = trunc(E
// / s + 0.5) and h = trunc(N / s + 0.5) of the shot easting E and northing N
// give LineNumber base + g, PointNumber base + h (int64 headers, added when
// missing) and the position (g s, h s). Nothing for a spacing that is not
// positive.
void snap_shots_to_grid(std::shared_ptr<Gather> gather, int32_t base, double spacing);
// The same on the "Station" headers.
void snap_stations_to_grid(std::shared_ptr<Gather> gather, int32_t base, double spacing);
// Replaces the shot and station Easting, Northing and Elevation (added when
// missing; nothing without the four coordinate headers) by the export
// disguise of CoordinateDisguise about the centre, turned by `degrees`.
void obfuscate_coordinates(std::shared_ptr<Gather> gather, double centreEasting, double centreNorthing,
                           double degrees);

// ---- dead and killed traces ------------------------------------------------------------
// The kill setters and readers never add headers and change nothing when
// theirs are missing.
//
// "DeadTrace" on every trace: whether its working samples are all exactly 0.
void flag_dead_traces(std::shared_ptr<Gather> gather);
// "DeadTrace" also on the traces whose ("Shot", "Killed") is not 0.
void flag_killed_shot_traces(std::shared_ptr<Gather> gather);
// What flag_killed_shot_traces does to each trace, for a pass of the
// caller's over the gather's traces as they are now (nothing without the
// header). A call again for an index, after the trace's header changed,
// gives what one call after the change gives: the flag is made from the one
// the trace had at the index's first call. Calls for one index must not
// overlap.
class KilledShotFlags {
public:
    explicit KilledShotFlags(Gather& gather);
    void apply(size_t index, Trace& trace);

private:
    int32_t m_killed = -1;
    std::string m_dead;
    // Per index: 0 before its first call, else 1 + the flag it had then.
    std::vector<char> m_before;
};
// ("Shot", "Killed") = 1 (or 0) on the traces of the shot, then the gather's
// kill flags are recomputed; nothing without ShotID or Killed.
void set_shot_killed(std::shared_ptr<Gather> gather, int64_t shotID, bool killed);
void set_station_killed(std::shared_ptr<Gather> gather, int64_t stationID, bool killed);
// ("Trace", "Killed") = 1 (or 0) on the traces whose (ConnectionID, Counter)
// is listed; prints the number changed and recomputes the kill flags.
void set_traces_killed(std::shared_ptr<Gather> gather, const std::vector<std::pair<int64_t, int64_t>>& traces,
                       bool killed);
// The ShotID (StationID) of every trace whose shot (station) is killed, one
// entry per trace in trace order; the kill flags are recomputed.
std::vector<int64_t> killed_shots(std::shared_ptr<Gather> gather);
std::vector<int64_t> killed_stations(std::shared_ptr<Gather> gather);

}  // namespace Tools_Gather

}  // namespace Tarnwick
