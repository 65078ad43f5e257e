#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Float_1D;
class Buffer;
class DataStore;
class Gather;
class Grid3D;
class Partial3D_Disk;
class Partial3D_Short;
class Segy;

// One trace of a read with its inline (`index1`) and crossline (`index2`).
struct Partial3D_Disk_Array {
    int32_t index1 = 0;
    int32_t index2 = 0;
    std::shared_ptr<Array_Float_1D> samples;
};

// The traces of one read, ascending by index1, then index2.
class Partial3D_Disk_List {
public:
    Partial3D_Disk_List() = default;
    // From the Data BLOBs of "Traces" rows (int32 index1, int32 index2, the
    // float array record). A row that is not a whole trace record is left
    // out, reported once for the list.
    Partial3D_Disk_List(const std::vector<std::shared_ptr<Buffer>>& rows, bool verbose);

    // A gather of the traces with the headers Inline, Crossline (int32) and
    // CdpX, CdpY (double, from the grid's transform; 0 without a grid). An
    // empty list gives an empty gather. The traces take the list's sample
    // arrays as their stored samples (a list is read fresh for each use).
    std::shared_ptr<Gather> gather(float sampleInterval, const std::shared_ptr<Grid3D>& grid) const;

    std::vector<std::shared_ptr<Partial3D_Disk_Array>> m_list;
};

// The record of one SEG-Y build: where the volume goes, the header map and
// the SEG-Y file; afterwards the volume and the open SEG-Y file.
class Partial3D_Disk_SegyImport {
public:
    // Builds the volume from the SEG-Y file (see Partial3D_Disk).
    void run();

    RootPath m_path;
    RootPath m_mapPath;
    RootPath m_segyPath;
    std::shared_ptr<Partial3D_Disk> m_volume;
    std::shared_ptr<Segy> m_segy;
};

// A post-stack volume in one SQLite file, for volumes larger than memory:
// traces addressed by inline (index1) and crossline (index2), m_length3
// samples each. Written once (traces added, then `finished_adding`), then only
// read, rectangle by rectangle.
//
// File: "Buffer" (Label TEXT primary key, Data BLOB) with the labels "Tree"
// (the DataStore of extents and source), "Grid" (the Grid3D record),
// "ValidIndex" and "IndexOrder" (int32 9000, int64 count, count pairs of
// int32); "Traces" (ID1, ID2, Data: int32 index1, int32 index2, the float
// array record of the samples) with the indexes IDX_Traces_ID1 and
// IDX_Traces_ID2; "Plane" (ID = sample index, Data = the float array of that
// sample of every trace, in "IndexOrder" order); "Inline" and "Crossline"
// made empty. All through `SqliteShared`, which opens the file for each call.
//
// An opened volume of fewer than kMemoryLoadSamples samples is also loaded
// into a 16-bit memory volume and read from there (with its quantisation).
//
// Locks: `m_mutex` guards line reads and database reads; memory reads go
// without it (the memory volume locks itself). One thread builds a volume.
class Partial3D_Disk {
public:
    // Opens an existing volume. Extents and lists come from the file; an
    // extent that the file's lists cannot account for, or a sample count
    // beyond the limits, is reported and the volume is then read from the
    // database only.
    explicit Partial3D_Disk(const RootPath& path);
    // Creates a volume for adding at the record's path; tables already in
    // the file stay.
    Partial3D_Disk(const Partial3D_Disk_SegyImport& record, int32_t length3);
    ~Partial3D_Disk();
    Partial3D_Disk(const Partial3D_Disk&) = delete;
    Partial3D_Disk& operator=(const Partial3D_Disk&) = delete;

    // A volume the file layer could not write whole has `write_failed` set.
    static std::shared_ptr<Partial3D_Disk> create_from_segy(const RootPath& path, const RootPath& mapPath,
                                                            const RootPath& segyPath);

    // Adds one trace (adding volumes only; a trace of another length or a
    // negative index is skipped): the extent widens, the pair is marked
    // valid and the trace waits in m_pending (a pending trace of the same
    // pair is replaced); more than kFlushTraces pending traces are flushed.
    void add_trace(int32_t index1, int32_t index2, const std::shared_ptr<Array_Float_1D>& samples);
    // Writes the pending traces into "Traces" in one transaction; a pair
    // stored by an earlier flush has its row replaced (reported once per
    // flush). Nothing unless adding.
    void flush();
    // Writes the indexes, "ValidIndex", the planes, "IndexOrder" and "Tree";
    // false unless adding, and when a write failed (a flush's included: the
    // volume is not whole then). Without a trace the lists are written empty
    // and no plane is made.
    [[nodiscard]] bool finished_adding();

    std::shared_ptr<Partial3D_Disk_List> read_line(int32_t index1, bool verbose);
    // Bounds included.
    std::shared_ptr<Partial3D_Disk_List> read_traces(int32_t min1, int32_t max1, int32_t min2, int32_t max2);

    // False when the grid (one that is valid) or the tree could not be
    // written.
    [[nodiscard]] bool grid_set(const std::shared_ptr<Grid3D>& grid);
    [[nodiscard]] bool tree_save();
    // True once a write of the volume failed.
    bool write_failed() const { return m_writeFailed; }

    static constexpr int64_t kMemoryLoadSamples = 1000000000;
    static constexpr size_t kFlushTraces = 100000;
    static constexpr int64_t kSegyBlockTraces = 50000;
    static constexpr int64_t kPlaneChunkBytes = 2000000000;
    // An opened extent covers at most this many cells, and at most
    // kFreeCells plus kCellsPerTrace cells a listed trace.
    static constexpr int64_t kFreeCells = int64_t(1) << 20;
    static constexpr int64_t kCellsPerTrace = 100;

    static constexpr const char* kTableBuffer = "Buffer";
    static constexpr const char* kTableTraces = "Traces";
    static constexpr const char* kTablePlane = "Plane";
    static constexpr const char* kTableInline = "Inline";
    static constexpr const char* kTableCrossline = "Crossline";
    static constexpr const char* kLabelTree = "Tree";
    static constexpr const char* kLabelGrid = "Grid";
    static constexpr const char* kLabelValidIndex = "ValidIndex";
    static constexpr const char* kLabelIndexOrder = "IndexOrder";

    std::recursive_mutex m_mutex;
    bool m_disk_reads = true;
    RootPath m_path;
    std::shared_ptr<DataStore> m_tree;
    std::shared_ptr<Grid3D> m_grid;
    int32_t m_length3 = 0;
    bool m_adding = false;
    // Every pair added (adding: true once a flush stored it) or listed in
    // "ValidIndex" (opened).
    std::map<std::pair<int32_t, int32_t>, bool> m_valid_pairs;
    std::vector<std::pair<int32_t, int32_t>> m_list_valid;
    std::vector<std::pair<int32_t, int32_t>> m_index_order;
    std::shared_ptr<Array_Bool_2D> m_valid_mask;
    int32_t m_min1 = 2000000000;
    int32_t m_max1 = -2000000000;
    int32_t m_min2 = 2000000000;
    int32_t m_max2 = -2000000000;
    int64_t m_samples = 0;
    int64_t m_trace_record_bytes = 0;
    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<Array_Float_1D>> m_pending;
    std::shared_ptr<Partial3D_Short> m_memory;

private:
    // Answers `written`; a failed write is kept for `write_failed`.
    bool written(bool written);
    bool m_writeFailed = false;

    // Bytes of a trace record of m_length3 samples.
    void compute_trace_record_bytes();
    // Whether the extent is sound for the listed traces; reported otherwise.
    bool extent_ok() const;
    std::shared_ptr<Partial3D_Disk_List> read_database(int32_t min1, int32_t max1, int32_t min2, int32_t max2,
                                                       bool verbose);
    std::shared_ptr<Partial3D_Disk_List> read_memory(int32_t min1, int32_t max1, int32_t min2, int32_t max2);
};

}  // namespace Tarnwick
