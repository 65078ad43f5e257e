#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Array_Float_2D;
class Buffer;
class Gather;

// One map location of a moveout trend: its (offset, time) picks, kept sorted
// by offset (ties by time), and its azimuthal terms. Offsets in the merge's
// length unit, times in milliseconds.
class MoveoutTrendData_Location {
public:
    MoveoutTrendData_Location() = default;
    // Reads a location record (magic 6767532, version 1000 or 1001) at the
    // buffer's cursor. `ok` (optional) is false when the record was not one
    // (wrong magic, wrong version, counts beyond the bytes left); the
    // location then keeps its initial values. A `quiet` read reports nothing.
    explicit MoveoutTrendData_Location(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr,
                                       bool quiet = false);

    // Appends the location record, version 1001.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // Adds a pick, replacing the picks within `window` of its offset; picks
    // with an offset or time of 1 or less are ignored.
    void pick_add(double offset, double time, double window);
    // Removes the picks whose offset lies within `halfWidth` of `offset`
    // (both ends included), keeping a copy of the picks before.
    void pick_remove_window(double offset, double halfWidth);
    void picks_backup();
    // Removes the pick nearest in offset (the first of equally near ones)
    // and returns its distance in offset; 1e20, changing nothing, without
    // picks.
    double pick_remove_nearest(double offset);
    // Distance in offset to the nearest pick; 1e20 without picks.
    double offset_distance(double offset) const;
    // The largest pick offset; 0 without picks.
    double offset_max() const;

    // The trend time (ms) at the offset: the line through the origin and
    // the first pick up to it, the last segment extended past the last
    // pick, straight lines between; 0 without picks. The azimuth is not
    // used.
    double trend_time(double offset, double azimuth = 0.0) const;

    // Adds the time shift minus `trend_time` (offset, azimuth) to every trace
    // of the gather, after computing its offsets and azimuths. Nothing
    // without picks, without a gather or without ("Trace", "Distance")
    // afterwards; no header is written.
    void gather_apply(const std::shared_ptr<Gather>& gather) const;

    // One (velocity, delay time) per pick, from the segment between the
    // previous pick (the origin for the first) and it: v = dx * 1000 / dt and
    // (t - x * 1000 / v) / 2; both 0 for a segment of 0.1 ms or less. The
    // previous pick is carried in single precision.
    void segments_compute();

    // Inverts the trend of this location into a velocity per depth node
    // with the settings stored in it (maximum input offset, node count,
    // maximum depth): the trend is sampled every node spacing from 5 node
    // spacings up to the maximum input offset. `Profile_Valid` tells whether
    // the profile holds velocities: it stays false when the inversion
    // declined or gave a slowness of 0 or less at some node (the profile is
    // then all 0), and when the node count is below 2 or the depth not above
    // 0 (reported). Touches nothing but this location.
    void compute_inversion();

    static constexpr int32_t kMagic = 6767532;
    static constexpr int32_t kVersion = 1001;
    // The most trend samples one inversion takes.
    static constexpr int32_t kMaxInversionSamples = 10000;

    std::vector<std::pair<double, double>> m_picks;
    std::vector<std::pair<double, double>> m_picksPrevious;
    std::vector<double> m_segmentVelocities;
    std::vector<double> m_segmentDelayTimes;
    double m_x = 0.0;
    double m_y = 0.0;
    bool m_applyAzimuth = false;
    double m_azimuth = 0.0;
    double m_magnitude = 0.0;

    // ---- inversion (not stored in the record) -----------------------------------
    // Velocity per depth node; node j lies j * m_nodeSpacing deep.
    std::shared_ptr<Array_Double_1D> m_profile;
    double m_nodeSpacing = 20.0;
    bool Profile_Valid = false;
    // Mean absolute time residual of the inversion, ms.
    double Profile_Error = 0.0;
    double m_maxInputOffset = 2000.0;
    double m_maxDepth = 2000.0;
    int32_t m_nodeCount = 100;
    double m_deepestRayDepth = 0.0;
    // Travel times of the final model at the sampled offsets.
    std::vector<std::pair<double, double>> m_modelledPicks;
};

// The moveout trend of a survey: picks at map locations, interpolated along
// offset and in space. Kept as the file "MoveoutTrend" of a merge and as a
// nested buffer in job parameter records. No lock: one thread at a time.
class MoveoutTrendData {
public:
    // An empty trend with its default settings.
    MoveoutTrendData() = default;
    // Reads the trend record (magic 5438989, version 1000) at the buffer's
    // cursor; the first location becomes the selected one. A wrong magic
    // reads nothing and reports nothing; a wrong version reports "Bad
    // version" and leaves the trend empty. Every location record is read
    // into a new location that is appended; one that cannot be read (wrong
    // magic or version, counts beyond the bytes left) is appended with its
    // initial values and ends the reading, since what follows it cannot be
    // located. Picks pass through `pick_add` with a window of 100.
    // With `ok` given nothing is reported: `*ok` tells whether the whole
    // record was read (false for any of the faults above, a wrong magic
    // included), so that a scan over many files can report once.
    explicit MoveoutTrendData(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);

    // Appends the trend record at the buffer's cursor; nothing without one.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // A copy through the record: the locations with their positions,
    // azimuthal terms and picks; everything else at its initial value, the
    // first location selected.
    std::shared_ptr<MoveoutTrendData> clone() const;

    // ---- locations ------------------------------------------------------------------
    // Selects the nearest location closer than `minSeparation` (of equally
    // near ones the first), or creates one at (x, y), appends and selects it.
    // A new location is seeded, when `seed` is set and some pick lies beyond
    // offset 10, with ten picks at tenths of the largest pick offset, timed
    // by `trend_at` of the other locations.
    std::shared_ptr<MoveoutTrendData_Location> add(double x, double y, double minSeparation, bool seed);
    // Removes every location and the selection.
    void clear();
    // Removes the location nearest to (x, y) by |dx| + |dy| (the first of
    // equals) and selects the first remaining one; with fewer than two
    // locations the same as `clear`.
    void location_remove_nearest(double x, double y);

    // The location at the index; a new empty location (not added) outside.
    std::shared_ptr<MoveoutTrendData_Location> location_get(int32_t index) const;
    // The number of locations that hold at least one pick.
    int32_t location_count() const;

    // ---- interpolation in space ------------------------------------------------
    // The trend time (ms) at (x, y) and the offset: the mean of the trend
    // times of the locations with picks, weighted by s / (d^2 + s) with
    // s = R^2 * 0.03 / 0.97 for the radius R (raised to 10, and stored, when
    // below 10); -9999 when no location holds a pick.
    double trend_at(double x, double y, double offset, double azimuth);
    // `trend_at` at every point (x[i], y[i]) of the shorter list's length,
    // the same values, each location's trend time taken once for all points.
    std::vector<double> trend_at_points(const std::vector<double>& x, const std::vector<double>& y, double offset,
                                        double azimuth);
    // The apparent velocity at the offset from the trend times 5 % of the
    // offset before and after it; 5000 without picks or when the time does
    // not increase there.
    double velocity_at(double x, double y, double offset, double azimuth);
    // `trend_at` and `velocity_at` of one point and offset in one pass over
    // the locations (the same sums, so the same values).
    void trend_velocity_at(double x, double y, double offset, double azimuth, double& time, double& velocity);
    // The mean distance from each location to its nearest other one (stored
    // in `m_meanSpacing`); 1000 for fewer than two locations.
    double location_spacing_mean();
    // The smallest distance between two locations; 0 for fewer than two.
    double location_spacing_min() const;

    // ---- maps of the trend window ---------------------------------------------------
    // The trend time (or the velocity over the next 100 length units, 5000
    // where the time does not grow there or the location holds no pick) at
    // every location, binned into cells of `cell` from (xMin, yMin), spread
    // by the empty-grid interpolator (window 20) and smoothed with length 5.
    // A cell size that is not above 0, or bounds that give more than
    // kMaxMapCells cells, are refused with one report (a 2 x 2 zero grid).
    std::shared_ptr<Array_Float_2D> map_trend_time(double offset, double xMin, double xMax, double yMin,
                                                   double yMax, double cell);
    std::shared_ptr<Array_Float_2D> map_velocity(double offset, double xMin, double xMax, double yMin, double yMax,
                                                 double cell);
    static constexpr int64_t kMaxMapCells = int64_t(1) << 26;

    // ---- the trend CSV ----------------------------------------------------------------
    // Replaces the locations by those of the file: a line of four fields
    // ("Location", X, Y, count) starts a location (`add` (X, Y, 10, true),
    // its picks then emptied), a line of two fields is a pick (offset, time)
    // added with a window of 100; other lines are skipped. The file is taken
    // whole or not at all: a field that is not a number (or out of range, or
    // a position that is not finite) refuses it, as does a file (missing
    // ones too) without a location line; the trend is then unchanged and the
    // answer false. A refusal for a field is described as "<file> line <n>:
    // <failure>" ("invalid stod argument", "stod argument out of range",
    // "position not finite") in `failure` when given (emptied for a file
    // without a location line), else reported once, after
    // "MoveoutTrendData::read_csv ".
    bool read_csv(const RootPath& path, std::string* failure = nullptr);
    // The locations that hold picks as the CSV above, every value rounded to
    // a whole number (v + 0.5 cut toward zero). False when the file could
    // not be written.
    [[nodiscard]] bool write_csv(const RootPath& path) const;

    // ---- inversion into velocity-depth profiles ----------------------------------------
    // Inverts every location (node count limited to 10 .. 200, depth to
    // 10 .. 20000, node spacing = depth / count; the maximum input offset the
    // largest of 1000 and each location's largest pick offset, at least 100)
    // on a pool of worker threads and returns when all are done. The trend
    // must not be edited meanwhile.
    void compute_inversion(double maximumDepth, int32_t nodeCount);
    // The inverse-distance mean (weights b^2 / (d^2 + b^2), b the mean
    // location spacing) of the valid location profiles of the trend's node
    // count at (x, y) into `m_profile`; false (and `m_profileValid` false)
    // before any `compute_inversion` or without such a profile.
    bool interpolate_at(double x, double y);

    // ---- gathers -------------------------------------------------------------------
    // Computes the gather's offsets and azimuths, then for every trace the
    // means T and V of `trend_at` and `velocity_at` over the positions in
    // use (midpoint ("Trace", "CdpX"/"CdpY"), station, shot, each when its
    // flag is set and the gather has both its headers): the time shift -T is
    // added and ("Trace", "Velocity"), "Trend_Velocity" (V) and "Trend_Time"
    // (T) are written. `updateRadius` first sets the radius to
    // `location_spacing_min` limited to 200 .. 10000. Nothing without picks,
    // without a gather or without the shot and station positions
    // (("Shot"/"Station", "Easting"/"Northing")).
    void gather_populate(const std::shared_ptr<Gather>& gather, bool useCdp, bool useShot, bool useStation,
                         bool updateRadius);
    // Replaces every trace by `sampleCount` samples 4 ms apart from
    // `windowStart` ms after the trend time w at its midpoint and distance,
    // moves its "Trace" "Pick..." headers above 10 by -(w + windowStart)
    // (the others become -9999), writes ("Trace", "Pick_Back3") =
    // windowStart + w, sets "PickModified" and the start time to 0; the
    // gather and its traces get the sample interval of 4 ms and the gather
    // the window's sample count. Nothing without picks,
    // without a gather or for a `sampleCount` below 1; a trace of fewer than
    // 4 samples gets zeros (reported once).
    void gather_window(const std::shared_ptr<Gather>& gather, double windowStart, int32_t sampleCount);

    static constexpr int32_t kMagic = 5438989;
    static constexpr int32_t kVersion = 1000;

    double m_radius = 300.0;
    std::vector<std::shared_ptr<MoveoutTrendData_Location>> m_list;
    std::shared_ptr<MoveoutTrendData_Location> m_selected;
    // Velocity by depth node at the last `interpolate_at` point.
    std::shared_ptr<Array_Double_1D> m_profile;
    int32_t m_nodeCount = 0;
    double m_nodeSpacing = 20.0;
    double m_maxDepth = 2000.0;
    double m_interpolationX = 0.0;
    double m_interpolationY = 0.0;
    bool m_profileValid = false;
    // Below 10: to be recomputed before use.
    double m_meanSpacing = -9999.0;

    // ---- the sibling product's trend file --------------------------------------
    // Replaces the locations with those of a sibling project's
    // "MoveoutTrend.data" (big-endian: int32 magic 34534511, int32 version
    // 1000, int32 count; per location int32 magic 20987654, int32 version
    // 1000, X and Y as doubles, int32 pick count and the picks as float
    // time, float offset), each pick added with a window of 100; the last
    // location read is selected. A missing file leaves the trend empty; a
    // wrong trend or location magic stops the reading with what was read
    // (silently). A location header of another version has no body read:
    // the next location header is read right after it. A location or pick
    // count beyond the bytes left is reported once and stops the reading
    // likewise.
    void read_cardovane(const RootPath& path);
    // Removes the locations that hold no pick (said on standard output, last
    // first); the selection stays.
    void clear_empty();
};

}  // namespace Tarnwick
