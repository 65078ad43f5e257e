#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Bounds;
class Buffer;

// One vertical profile of a refraction model at a map location: named arrays
// with one value per sample down the profile ("Elevation", "Velocity", ...).
class VerticalProfile_Location {
public:
    VerticalProfile_Location(double x, double y, double elevation, int32_t sampleCount);

    // The named array, made with the sample count (zero-filled, at least 2
    // entries) and stored when absent.
    std::shared_ptr<Array_Float_1D> array_get(const std::string& name);
    // Whether the location holds the named array; never makes one.
    bool hasArray(const std::string& name) const { return m_arrays.count(name) != 0; }
    // Widens the range by every value of the "Elevation" array, or by the
    // elevation minus each value with `asDepth`; nothing without the array.
    void elevation_bounds(Bounds& range, bool asDepth) const;

    // Appends the location record (magic 100987, version 1000): X, Y,
    // elevation, sample count, array count, then each array's name and
    // record in name order.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // Reads a location record at the cursor. A record that is not one, or
    // that the bytes left cannot hold, is refused with one report (and
    // the printed line of a wrong magic or version); false then, and the cursor is no longer at a record
    // boundary.
    bool read(const std::shared_ptr<Buffer>& buffer);

    static constexpr int32_t kMagic = 100987;
    static constexpr int32_t kVersion = 1000;

    double m_x = 0.0;
    double m_y = 0.0;
    double m_elevation = 0.0;
    int32_t m_sampleCount = 0;
    std::map<std::string, std::shared_ptr<Array_Float_1D>> m_arrays;
    // Distance to the point of the last nearest-location search that
    // returned this location; not stored.
    double m_distance = 0.0;
};

// A named set of vertical profiles of a refraction model, one per location
// of a regular lattice, kept whole in one file (magic 1004487, version 1000:
// name, sample count, spacing, location count, location records).
//
// No lock: a collection belongs to the thread that made or loaded it; the
// file access is serialised by VelmoraFileSystem.
class VerticalProfile_Collection {
public:
    VerticalProfile_Collection(const std::string& name, const RootPath& path, int32_t sampleCount,
                               double spacing);

    // Reads the file at the path, which becomes the collection's path. A
    // missing file or a header that is not a collection's is reported and
    // leaves the collection empty; a location record that cannot be read
    // stops the reading there, with one report, keeping the locations before
    // it. True when the whole file was read.
    bool load(const RootPath& path);
    // Writes the whole collection to its path; false when it could not.
    [[nodiscard]] bool save() const;
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    std::shared_ptr<VerticalProfile_Location> location_add(double x, double y, double elevation);
    // The nearest location (the earlier of equally near ones), its distance
    // set; empty when there is none.
    std::shared_ptr<VerticalProfile_Location> location_nearest(double x, double y);

    static constexpr int32_t kMagic = 1004487;
    static constexpr int32_t kVersion = 1000;
    // Sample counts beyond this are not a profile's: a file that claims one
    // is refused rather than sized by it.
    static constexpr int32_t kMaxSamples = 1 << 24;

    std::string m_name;
    RootPath m_path;
    int32_t m_sampleCount = 0;
    double m_spacing = 0.0;
    std::vector<std::shared_ptr<VerticalProfile_Location>> m_locations;
};

}  // namespace Tarnwick
