#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;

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
