#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Tarnwick {

class Buffer;
class DataStore;
class Gather;

// One pick of an azimuthal moveout trend: offset (length unit), time (ms)
// and source-receiver azimuth (radians in -pi..pi, counter-clockwise from east).
class MoveoutTrend_Azimuth_Entry {
public:
    MoveoutTrend_Azimuth_Entry() = default;
    MoveoutTrend_Azimuth_Entry(double offset, double time, double azimuth)
        : m_offset(offset), m_time(time), m_azimuth(azimuth)
    {
    }

    static constexpr int32_t kMagic = 343571;
    static constexpr int32_t kVersion = 1000;

    double m_offset = 0.0;
    double m_time = 0.0;
    double m_azimuth = 0.0;
    // Where a pick display last drew the entry (screen pixels), for picking
    // it again with the mouse; not stored.
    int32_t m_screenX = 0;
    int32_t m_screenY = 0;
};

// A map location of the trend with its picks in the order added.
class MoveoutTrend_Azimuth_Location {
public:
    MoveoutTrend_Azimuth_Location() = default;
    MoveoutTrend_Azimuth_Location(double x, double y) : m_x(x), m_y(y) {}

    // Ignores picks of offset or time 1 or less (or an azimuth that is not
    // finite); brings the azimuth into -pi..pi.
    void entry_add(double offset, double azimuth, double time);
    // Drops the entries closer than `minOffSpacing` in offset whose azimuth
    // lies within `minAzSpacing` (radians) of the given one, or of its
    // opposite direction.
    void remove(double offset, double azimuth, double minOffSpacing, double minAzSpacing);

    static constexpr int32_t kMagic = 2009872;
    static constexpr int32_t kVersion = 1000;

    double m_x = 0.0;
    double m_y = 0.0;
    std::vector<std::shared_ptr<MoveoutTrend_Azimuth_Entry>> m_entries;
    std::vector<std::shared_ptr<MoveoutTrend_Azimuth_Entry>> m_work;
    double m_offsetScalar = 500.0;
    double m_offsetMinWeight = 0.001;
    double m_azimuthScalar = 0.2;
    double m_azimuthMinWeight = 0.001;
    double m_azimuthOffsetCutoff = 1000.0;
};

// The azimuthal moveout trend of a merge (its file "MoveoutTrend_Azimuth"):
// first-break picks at map locations, each with offset, time and azimuth,
// from which a trace's trend time is estimated. Record: int32 magic 10293444,
// int32 version 1000, int32 location count, the location records (magic
// 2009872, version 1000, X, Y, int32 entry count, entry records of magic
// 343571, version 1000, offset, time, azimuth), then the option record.
class MoveoutTrend_Azimuth {
public:
    // Initial values and a new empty option record.
    MoveoutTrend_Azimuth();
    // Reads the record at the buffer's cursor; without a buffer nothing is
    // read and there is no option record. Another trend magic reads nothing;
    // another version is reported ("Bad version"). Every location whose
    // header was read is appended; reading stops, with what was read before,
    // at the first location or entry record that is not whole and sound
    // (reported once), so damaged bytes never report per item. Entries go
    // through `entry_add`: those of an offset or time of 1 or less are
    // dropped.
    explicit MoveoutTrend_Azimuth(const std::shared_ptr<Buffer>& buffer);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // The nearest location closer than `minSeparation`, else a new one.
    std::shared_ptr<MoveoutTrend_Azimuth_Location> add(double x, double y, double minSeparation);
    // The location at the index; a new empty one (not added) outside.
    std::shared_ptr<MoveoutTrend_Azimuth_Location> location_get(int32_t index) const;
    int32_t location_count() const { return static_cast<int32_t>(m_locations.size()); }
    void clear_empty();
    void cache_clear();
    // Refills the caches: for every entry of every location, in order, the
    // point offset along its azimuth from its location, the azimuth, the
    // offset and the time.
    void cache_build();
    // The five options from the option record (each with its default and
    // limits), copied to every location.
    void options_load();

    // The trend time (ms) at (x, y) for the offset and azimuth: every
    // cached entry's time scaled by offset / its offset, weighted by
    // distance (1e6 / (d^2 + 1)), offset (exp(-|dOffset| / OffsetScalar)
    // + 0.0001) and azimuth (exp(-(1 - (cos(dAz) + 1) / 2) / AzimuthScalar)
    // + 0.01, blended towards 1 below AzimuthOffsetCutoff). Builds the
    // caches when empty; `reload` loads the options first. 0 without
    // entries.
    double time_estimate(double x, double y, double offset, double azimuth, bool reload);
    // Under the trend's lock: ("Trace", "Trend_Time") = T, the estimate at
    // the midpoint, offset and azimuth; "Trend_Velocity" = 500 * 1000 /
    // (E - D) from the estimates at the offset and 500 beyond (5000 when E
    // is not above D); the time shift -T. Nothing without locations, a
    // gather or its shot and station positions.
    void gather_populate(const std::shared_ptr<Gather>& gather);

    static constexpr int32_t kMagic = 10293444;
    static constexpr int32_t kVersion = 1000;

    std::recursive_mutex m_mutex;
    std::vector<std::shared_ptr<MoveoutTrend_Azimuth_Location>> m_locations;
    std::shared_ptr<MoveoutTrend_Azimuth_Location> m_selected;
    std::shared_ptr<DataStore> m_options;
    double m_offsetScalar = 500.0;
    double m_offsetMinWeight = 0.001;
    double m_azimuthScalar = 0.2;
    double m_azimuthMinWeight = 0.001;
    double m_azimuthOffsetCutoff = 1000.0;
    std::vector<double> m_cacheX;
    std::vector<double> m_cacheY;
    std::vector<double> m_cacheAzimuth;
    std::vector<double> m_cacheOffset;
    std::vector<double> m_cacheTime;
};

}  // namespace Tarnwick
