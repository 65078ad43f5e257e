#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Buffer;

// Velocity picks of a merge: at analysis locations, named lists of (time,
// value) picks ("Velocity" holds stacking velocities), sampled onto the time
// axis (time0, digi, count) that the owner of the collection gives it. No
// locks: one thread uses a collection at a time, and the work arrays make the
// sampling calls unsafe from two threads on one object.

struct Pick {
    double time = 0.0;
    double value = 0.0;
};

class PickList {
public:
    PickList(const std::string& name, float time0, float digi, int32_t count);

    // Removes the picks closer in time than max(tolerance, 0.001), appends
    // the new one and keeps the list sorted by time, ties by value.
    void add_pick(double time, double value, double tolerance);
    // The list sampled on the time axis into the list's work array (shared:
    // read it before the next request): constant before the first pick and
    // after the last, straight lines between; the fill value everywhere
    // without picks.
    std::shared_ptr<Array_Float_1D> function(float fill);
    void sort();

    std::string m_name;
    std::vector<std::shared_ptr<Pick>> m_picks;
    float m_time0;
    float m_digi;
    int32_t m_count;
    std::shared_ptr<Array_Float_1D> m_work;
};

class PickLocation {
public:
    PickLocation(double x, double y, float time0, float digi, int32_t count);

    bool has_pickList(const std::string& name) const;
    // The list of that name, a new empty one filed first when missing.
    std::shared_ptr<PickList> pickList_get(const std::string& name);

    double m_x;
    double m_y;
    std::map<std::string, std::shared_ptr<PickList>> m_lists;
    float m_time0;
    float m_digi;
    int32_t m_count;
};

class PickCollection {
public:
    PickCollection(float time0, float digi, int32_t count);

    // Empties the collection and, when the file exists, reads its record.
    void read(const std::string& path);
    // Empties the collection and reads a record at the buffer's cursor:
    // int32 magic 6565773, version 1000, location count, then per location
    // magic 1098462, version 1000, x, y (doubles), list count and per list
    // the name string and the list record (magic 8384855, version 1000, its
    // name string, pick count, (time, value) doubles). A wrong collection
    // magic or version is reported ("Bad magic", "Bad version") and leaves
    // the collection empty; a bad location or list record is reported once
    // and ends the reading with what was read (the location it belongs to
    // kept); counts are bounded by the bytes left.
    void load(const std::shared_ptr<Buffer>& buffer);

    // The nearest location closer than `maxDistance`, else a new one at
    // (x, y), appended.
    std::shared_ptr<PickLocation> location_get(double x, double y, double maxDistance);
    // A new array of `count` samples: the mean of the named list's sampled
    // functions over the locations that hold it with picks, weighted by
    // 1e6 / (d^2 + 100); zeros when none does.
    std::shared_ptr<Array_Float_1D> averaged_function(const std::string& name, double x, double y);

    static constexpr int32_t kMagic = 6565773;
    static constexpr int32_t kLocationMagic = 1098462;
    static constexpr int32_t kListMagic = 8384855;
    static constexpr int32_t kVersion = 1000;

    std::vector<std::shared_ptr<PickLocation>> m_locations;
    float m_time0;
    float m_digi;
    int32_t m_count;
    std::shared_ptr<Array_Float_1D> m_work;
};

// The averaged function of a list at any map position, computed once per
// square bin (at least 200 wide) at the bin's centre and kept.
class Pick_Interpolator {
public:
    Pick_Interpolator(const std::string& name, double binSize, const std::shared_ptr<PickCollection>& collection);

    // The function of the bin (int(x / size + 0.5), int(y / size + 0.5)),
    // shared with the cache: callers only read it.
    std::shared_ptr<Array_Float_1D> function_at(double x, double y);

    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<Array_Float_1D>> m_cache;
    std::string m_name;
    std::shared_ptr<PickCollection> m_collection;
    double m_binSize;
};

}  // namespace Tarnwick
