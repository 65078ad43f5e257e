#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;

// A named map point (Easting, Northing and a third coordinate) with a list of
// value pairs, such as the (depth, velocity) samples of a vertical profile
// imported at a profile location. A merge keeps its locations in the list
// file "locations"; models receive copies. A plain value object; no lock.
class Location {
public:
    Location() = default;
    // Reads one location record at the buffer's cursor: int32 magic 8191999,
    // int32 version 1000, x, y, z (doubles), the name (string record), int32
    // pair count n and n (double, double) pairs. A wrong magic ("magic"), a
    // wrong version ("version") or a name or count that the bytes left cannot
    // hold ("bad record") is reported and leaves the location empty; `ok`
    // (optional) is then false.
    explicit Location(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);

    // Appends the location record at the cursor.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // A deep copy through the record.
    std::shared_ptr<Location> copy() const;

    // The list file: int32 magic 773444, int32 version 1000, int32 count and
    // the records. The reader empties the list first; a missing or empty
    // file, or another magic, leaves it empty without a report; another
    // version is reported ("Version"). Reading stops, keeping the locations
    // read before, at a record that cannot be read (reported once).
    static void locations_read(const RootPath& path, std::vector<std::shared_ptr<Location>>& list);
    // Null entries are reported ("nullptr") and left out of the count and the
    // records. True when the file was written.
    [[nodiscard]] static bool locations_save(const RootPath& path, const std::vector<std::shared_ptr<Location>>& list);

    static constexpr int32_t kMagic = 8191999;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kListMagic = 773444;
    static constexpr int32_t kListVersion = 1000;

    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
    std::string m_name;
    // A working value of the users; not stored.
    int64_t m_value = 0;
    std::vector<std::pair<double, double>> m_pairs;
};

}  // namespace Tarnwick
