#pragma once

#include "data/Shared/rootpath.h"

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

// A time-sorted series of picks (shared pointers to records with `time` and
// `value`) sampled at `count` times from `time0` in steps of `digi` into
// `out`: linear between the picks around each time, the first pick's value
// before it and the last one's from its time on; two picks of one time give
// the later one's value. The series is not empty.
template <class Series>
void sample_pick_series(const Series& picks, float time0, float digi, uint64_t count, float* out)
{
    const size_t np = picks.size();
    const float lastTime = static_cast<float>(picks.back()->time);
    const float lastValue = static_cast<float>(picks.back()->value);
    float t = time0;
    for (uint64_t k = 0; k < count; ++k, t += digi) {
        float v = lastValue;
        if (!(lastTime <= t)) {
            v = static_cast<float>(picks.front()->value);
            for (size_t j = 1; j < np; ++j) {
                const float t0 = static_cast<float>(picks[j - 1]->time);
                const float t1 = static_cast<float>(picks[j]->time);
                if (t0 <= t && t <= t1) {
                    const float v0 = static_cast<float>(picks[j - 1]->value);
                    const float v1 = static_cast<float>(picks[j]->value);
                    v = t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v1;
                    break;
                }
            }
        }
        out[k] = v;
    }
}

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
    // Removes the pick nearest the time closer than the tolerance (the
    // first of equally near ones); true when one was removed.
    bool remove_nearest(double time, double tolerance);
    // Removes every pick closer than the tolerance.
    void remove_near(double time, double tolerance);
    // The pick at the index; "Bad index" and a fresh (0, 0) pick outside.
    std::shared_ptr<Pick> pick_at(int32_t index);
    void sort();
    // Appends the list record: magic 8384855, version 1000, name, pick count,
    // (time, value) doubles.
    void serialize(Buffer& buffer) const;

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
    // Appends the location record: magic 1098462, version 1000, x, y, list
    // count and per list (in name order) its key and its record.
    void serialize(Buffer& buffer) const;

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
    void read(const RootPath& path);
    // Empties the collection and reads a record at the buffer's cursor:
    // int32 magic 6565773, version 1000, location count, then per location
    // magic 1098462, version 1000, x, y (doubles), list count and per list
    // the name string and the list record (magic 8384855, version 1000, its
    // name string, pick count, (time, value) doubles). A wrong collection
    // magic or version is reported ("Bad magic", "Bad version") and leaves
    // the collection empty; a location or list record with a wrong magic or
    // version is reported the same way, once, and ends the reading with what
    // was read (a rejected location is kept at (0, 0) without lists); counts
    // are bounded by the bytes left (a location takes at least 28 bytes, a
    // list entry 28, a pick 16) and a bad one is reported once.
    void load(const std::shared_ptr<Buffer>& buffer);
    // Writes the record into a buffer of 1000 zero bytes (grown as needed)
    // and saves the buffer's whole length; false when it could not be saved
    // (reported only with `report`).
    [[nodiscard]] bool save(const RootPath& path, bool report = true) const;
    void serialize(Buffer& buffer) const;

    // The location at the index; "bad index" and a fresh location at (0, 0)
    // (not added) outside.
    std::shared_ptr<PickLocation> location_at(int32_t index);
    // Erases the locations that hold no list at all.
    void remove_empty_locations();
    // Adds the shift (ms) to every pick time; nothing is re-sorted.
    void shift_all_times(float shift);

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

    // The head of a collection record (magic, version, location count),
    // shared by every collection kept in this format. `head_read` gives the
    // location count, or -1 after one report when the magic, the version or
    // a count that cannot fit in the bytes left (at `locationBytes` each at
    // the least) is wrong.
    static void head_write(Buffer& buffer, size_t locations);
    static int32_t head_read(Buffer& buffer, uint64_t locationBytes);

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
