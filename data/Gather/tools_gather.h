#pragma once

#include <cstdint>
#include <memory>
#include <string>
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
// working samples of every trace.
void compute_data_stats(std::shared_ptr<Gather> gather);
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

}  // namespace Tools_Gather

}  // namespace Tarnwick
