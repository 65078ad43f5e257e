#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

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
    // location then keeps its initial values.
    explicit MoveoutTrendData_Location(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);

    // Appends the location record, version 1001.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // Adds a pick, replacing the picks within `window` of its offset; picks
    // with an offset or time of 1 or less are ignored.
    void pick_add(double offset, double time, double window);
    // Removes the picks whose offset lies within `halfWidth` of `offset`
    // (both ends included), keeping a copy of the picks before.
    void pick_remove_window(double offset, double halfWidth);
    void picks_backup();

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

    static constexpr int32_t kMagic = 6767532;
    static constexpr int32_t kVersion = 1001;

    std::vector<std::pair<double, double>> m_picks;
    std::vector<std::pair<double, double>> m_picksPrevious;
    double m_x = 0.0;
    double m_y = 0.0;
    bool m_applyAzimuth = false;
    double m_azimuth = 0.0;
    double m_magnitude = 0.0;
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
    // version" and leaves the trend empty. Reading stops, with the locations
    // read so far, at a location record that cannot be read.
    explicit MoveoutTrendData(const std::shared_ptr<Buffer>& buffer);

    // Appends the trend record at the buffer's cursor; nothing without one.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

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
    // The apparent velocity at the offset from the trend times 5 % of the
    // offset before and after it; 5000 without picks or when the time does
    // not increase there.
    double velocity_at(double x, double y, double offset, double azimuth);
    // The mean distance from each location to its nearest other one (stored
    // in `m_meanSpacing`); 1000 for fewer than two locations.
    double location_spacing_mean();
    // The smallest distance between two locations; 0 for fewer than two.
    double location_spacing_min() const;

    // ---- gathers -------------------------------------------------------------------
    // Computes the gather's offsets and azimuths, then for every trace the
    // means T and V of `trend_at` and `velocity_at` over the positions in
    // use (midpoint ("Trace", "CdpX"/"CdpY"), station, shot, each when its
    // flag is set and the gather has both its headers): the time shift -T is
    // added and ("Trace", "Velocity"), "Trend_Velocity" (V) and "Trend_Time"
    // (T) are written. `updateRadius` first sets the radius to
    // `location_spacing_min` limited to 200 .. 10000. Nothing without picks,
    // without a gather or without ("Trace", "Distance").
    void gather_populate(const std::shared_ptr<Gather>& gather, bool useCdp, bool useShot, bool useStation,
                         bool updateRadius);
    // Replaces every trace by `sampleCount` samples 4 ms apart from
    // `windowStart` ms after the trend time w at its midpoint and distance,
    // moves its "Trace" "Pick..." headers above 10 by -(w + windowStart)
    // (the others become -9999), writes ("Trace", "Pick_Back3") =
    // windowStart + w, sets "PickModified" and the start time to 0. The
    // sample interval field is left as it was. Nothing without picks,
    // without a gather or for a `sampleCount` below 1; a trace of fewer than
    // 4 samples gets zeros (reported once).
    void gather_window(const std::shared_ptr<Gather>& gather, double windowStart, int32_t sampleCount);

    static constexpr int32_t kMagic = 5438989;
    static constexpr int32_t kVersion = 1000;

    double m_radius = 300.0;
    std::vector<std::shared_ptr<MoveoutTrendData_Location>> m_list;
    std::shared_ptr<MoveoutTrendData_Location> m_selected;
    int32_t m_nodeCount = 0;
    double m_nodeSpacing = 20.0;
    double m_maxDepth = 2000.0;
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
    void read_cardovane(const std::string& path);
    // The same file, under the name its project reader knows it by.
    void read_sibling(const std::string& path) { read_cardovane(path); }
    // Removes the locations that hold no pick (said on standard output, last
    // first); the selection stays.
    void clear_empty();
};

}  // namespace Tarnwick
