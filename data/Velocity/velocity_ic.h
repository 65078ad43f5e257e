#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/Velocity/velocitypicks.h"

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class Buffer;
class Grid3D;
class Partial3D_Float;

// Velocity picks of a seismic volume's analysis grid: locations addressed by
// inline and crossline, each with named pick lists ("Velocity", "Eta",
// "MaxOffset"). The sampling (time0, digi, count) is an argument of every
// request. Lists and locations do not lock; the collection's recursive mutex
// guards the operations marked so below.

struct VIC_Pick {
    double time = 0.0;
    double value = 0.0;
};

class VIC_PickList {
public:
    explicit VIC_PickList(const std::string& name = std::string());
    static std::shared_ptr<VIC_PickList> create(const std::string& name);

    // Name and picks only (no working series, no sampled arrays).
    std::shared_ptr<VIC_PickList> clone() const;

    // Removes the nearest pick within max(tolerance, 0.001) ms until none is
    // left, appends the new pick and sorts.
    void pick_add(double time, double value, double tolerance);
    // Removes the nearest pick strictly closer than the tolerance (the first
    // of equals); false when none qualifies.
    bool pick_remove_nearest(double time, double tolerance);
    // "Bad index" and a fresh (0, 0) pick, not stored, outside the picks.
    std::shared_ptr<VIC_Pick> pick_at(int32_t index);
    // Ascending time; picks of equal time keep their order.
    void sort();

    // The working series: the stored picks (copies) plus one trial pick.
    void working_reset();
    void working_add(double time, double value, double tolerance);
    bool working_remove_nearest(double time, double tolerance);
    void working_sort();

    // The picks sampled at time0, time0 + digi, ... (single-precision running
    // time) into the list's own array, which the next call overwrites.
    std::shared_ptr<Array_Float_1D> sample(float fill, float time0, float digi, int32_t count);
    // The same for the working series (reset from the picks when empty).
    std::shared_ptr<Array_Float_1D> sample_working(float fill, float time0, float digi, int32_t count);
    // The value at one time; "no picks" or "Login error" and 0 when it has none.
    double value_at(double time) const;

    // List record: int32 8384855, int32 1000, name string, pick count, then
    // (time, value) doubles.
    void serialize(Buffer& buffer) const;
    // Reads a list record at the cursor; false (reported once) on a bad
    // magic, version, name or pick count, leaving the list empty and unnamed.
    bool deserialize(Buffer& buffer);

    std::string m_name;
    std::vector<std::shared_ptr<VIC_Pick>> m_picks;
    std::shared_ptr<Array_Float_1D> m_sampled;
    std::vector<std::shared_ptr<VIC_Pick>> m_working;
    std::shared_ptr<Array_Float_1D> m_workingSampled;
};

class VIC_PickLocation {
public:
    VIC_PickLocation(int32_t inlineNumber, int32_t crosslineNumber);
    static std::shared_ptr<VIC_PickLocation> create(int32_t inlineNumber, int32_t crosslineNumber);

    bool has_list(const std::string& name) const;
    // The list of that name, created empty when missing.
    std::shared_ptr<VIC_PickList> list_get(const std::string& name);
    // Picks of the list, 0 when it is missing.
    int32_t pick_count(const std::string& name) const;

    // Location record: int32 1098462, int32 1000, inline, crossline, list
    // count, then per list (name order) its key string and its list record.
    void serialize(Buffer& buffer) const;

    int32_t m_inline;
    int32_t m_crossline;
    std::map<std::string, std::shared_ptr<VIC_PickList>> m_lists;
};

class VIC_PickCollection {
public:
    VIC_PickCollection();
    // Reads a collection record; the first location becomes current.
    explicit VIC_PickCollection(const std::shared_ptr<Buffer>& buffer);

    // Locks. Empties the collection and reads a record at the cursor (a
    // null buffer reads nothing). A bad collection magic or version leaves
    // it empty; counts are bounded by the bytes left; a bad location record
    // is reported once, appended at (0, 0) without lists, and ends the
    // reading with what was read.
    void deserialize(const std::shared_ptr<Buffer>& buffer);
    // Locks. Collection record: int32 6565773, int32 1000, location count,
    // then the location records.
    void serialize(Buffer& buffer) const;
    // A copy through the record (its current location is its first).
    std::shared_ptr<VIC_PickCollection> clone() const;
    // Locks. The record in a buffer of 1000 bytes (grown as needed), saved
    // whole as one file (a temporary sibling renamed over it). Without
    // `report` a failing file is not reported (for callers that report it
    // once themselves). The buffer is kept for the next save.
    [[nodiscard]] bool save(const RootPath& file, bool report = true) const;
    // Locks. Empties the collection; reads the file when it exists.
    void load(const RootPath& file);

    // Locks. The nearest location closer than maxDistance, else a new one
    // (inheriting the "MaxOffset" picks of the nearest location that has
    // them); it becomes current when there is none.
    std::shared_ptr<VIC_PickLocation> location_get(int32_t inlineNumber, int32_t crosslineNumber, int32_t maxDistance);
    std::shared_ptr<VIC_PickLocation> location_select(int32_t inlineNumber, int32_t crosslineNumber,
                                                      int32_t maxDistance);
    std::shared_ptr<VIC_PickLocation> location_select_nearest_picked(int32_t inlineNumber, int32_t crosslineNumber);
    std::shared_ptr<VIC_PickLocation> location_current();
    // "bad index" and a fresh (0, 0) location, not added, outside.
    std::shared_ptr<VIC_PickLocation> location_at(int32_t index);
    void location_remove_nearest(int32_t inlineNumber, int32_t crosslineNumber);
    // Removes the locations that hold no list at all.
    void locations_remove_empty();
    // Locks. Removes the locations whose lists hold no committed pick; the
    // current location goes with them.
    void locations_remove_unpicked();

    // No lock.
    void list_clear_all(const std::string& name);
    int32_t pick_count(const std::string& name) const;
    // "Eta", "Velocity" and every list name in use, sorted, each once.
    std::vector<std::string> list_names() const;

    // Locks. Weighted (100 / (d^2 + 1)) average of the list over the
    // locations with picks; count zeros (10000 for "Velocity") when none has.
    std::shared_ptr<Array_Float_1D> averaged_function(const std::string& name, int32_t inlineNumber,
                                                      int32_t crosslineNumber, float time0, float digi, int32_t count);
    // The same without the current location; null when none contributes.
    std::shared_ptr<Array_Float_1D> averaged_function_others(const std::string& name, int32_t inlineNumber,
                                                             int32_t crosslineNumber, float time0, float digi,
                                                             int32_t count);
    // Locks. A copy of the current location's sampled list; null when there is
    // no current location or its list has no pick.
    std::shared_ptr<Array_Float_1D> current_function(const std::string& name, float time0, float digi, int32_t count);

    // The list's values at one time over the inline/crossline rectangle. A
    // time that is not finite is refused with one report (a zero slice).
    std::shared_ptr<Array_Float_2D> time_slice(const std::string& name, double time, int32_t firstInline,
                                               int32_t lastInline, int32_t firstCrossline, int32_t lastCrossline);
    // The slice over the grid's ranges, also filed in the grid under arrayName.
    std::shared_ptr<Array_Float_2D> time_slice_to_grid(const std::string& name, double time,
                                                       const std::shared_ptr<Grid3D>& grid,
                                                       const std::string& arrayName);

    // One list of every location as a volume over the grid: per time sample
    // an empty-grid interpolation of the locations' sampled values, a trace
    // at every "Valid" cell. Null without grid, "Valid" array, inlines or
    // samples. The samples are completed in chunks of `workers` threads (0:
    // the hardware's). Does not lock.
    std::shared_ptr<Partial3D_Float> interpolate_volume(const std::string& pickType, float time0, float digi,
                                                        int32_t count, const std::shared_ptr<Grid3D>& grid,
                                                        int32_t workers = 0);

    // ---- exchange files (velocity_ic_text.cpp, velocity_ic_segy.cpp) ----------
    // Writes the picks of one list as text cards, replacing the file: per
    // location holding picks of the list a header card "%8s%8d%8d" (key,
    // inline and crossline, or with `coordinates` X and Y of the grid cut
    // toward zero), then up to four pairs per card, the time rounded, the
    // value rounded ("%8d") or, for "Eta", "%8.3f". False when the file could
    // not be written. Does not lock.
    [[nodiscard]] bool export_functions(const std::string& name, const std::string& path, bool coordinates,
                          const std::shared_ptr<Grid3D>& grid);
    // Replaces the picks of the list by those of a card file (eta values read
    // x 0.0001, so an exported eta file does not read back unchanged);
    // "Velocity" replaces the locations too. A file without a function card
    // of the list's kind (missing ones too) changes nothing: false.
    bool import_echos_icformat(const std::string& name, const std::string& path);
    // The list interpolated over the grid and written as post-stack SEG-Y,
    // every `step`-th inline and crossline (step at least 1), in ensembles of
    // at most 1001 traces; without picks of the list the file is removed.
    // The number of traces written.
    int64_t export_segy(const std::shared_ptr<Grid3D>& grid, float time0, float digi, int32_t count,
                        const std::string& name, const std::string& path, int32_t step);
    // Replaces the picks of the list by every 40 ms (at least every sample)
    // of the traces of a SEG-Y file (up to 1,000,000 traces), placed by their
    // Inline and Crossline headers under the dictionary file. Traces with a
    // sample interval that is not positive, or without enough samples, are
    // skipped with one report each kind per import. A file that gives no
    // trace to take (no SEG-Y, no Inline and Crossline headers under the
    // dictionary, every trace skipped) changes nothing: false.
    bool import_segy(const std::string& name, const RootPath& segyPath, const RootPath& dictionaryPath);

    // the record format of the plain collections (velocitypicks.h)
    static constexpr int32_t kMagic = PickCollection::kMagic;
    static constexpr int32_t kLocationMagic = PickCollection::kLocationMagic;
    static constexpr int32_t kListMagic = PickCollection::kListMagic;
    static constexpr int32_t kVersion = PickCollection::kVersion;

    mutable std::recursive_mutex m_mutex;
    mutable std::shared_ptr<Buffer> m_saveBuffer;
    std::vector<std::shared_ptr<VIC_PickLocation>> m_locations;
    std::shared_ptr<Array_Float_1D> m_work;
    std::shared_ptr<VIC_PickLocation> m_current;

private:
    std::shared_ptr<Array_Float_1D> averaged(const std::string& name, int32_t inlineNumber, int32_t crosslineNumber,
                                             float time0, float digi, int32_t count, bool others);
    void prepareWork(int32_t count);
};

}  // namespace Tarnwick
