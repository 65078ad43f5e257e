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

class Array_Float_1D;
class Array_I16_1D;
class Bounds;
class Buffer;
class Gather;

// One trace of a DX/DY sort: its Counter, connection-local shot and station
// IDs, the cell (IndexX, IndexY) of its offset vector and its samples coded
// as 16-bit integers with one float scale (sample = code / scale).
//
// Record (little-endian, 40 + 2n bytes): int32 magic 2800221, int32 version
// 1000, int64 Counter, int32 ShotID, int32 StationID, int32 IndexX, int32
// IndexY, int32 sample count n, float32 scale, n int16 codes. At least 10
// codes are stored (a shorter trace is padded with zeros).
class DeltaX_DeltaY_Sort_Trace {
public:
    // Codes the samples as the CMP sort does (`CMPSort_Trace::encode`).
    DeltaX_DeltaY_Sort_Trace(int64_t counter, int32_t shotID, int32_t stationID, int32_t indexX, int32_t indexY,
                             const std::shared_ptr<Array_Float_1D>& samples);
    // Reads a record at the cursor. "NULL", "Bad magic", "Version?)" or a
    // record cut short ("bad record") leave `m_ok` false and no samples; the
    // fault is reported, or left in `fault` when one is given (a reader that
    // tells the damage of its file itself).
    explicit DeltaX_DeltaY_Sort_Trace(const std::shared_ptr<Buffer>& buffer, std::string* fault = nullptr);

    void toBuffer(const std::shared_ptr<Buffer>& buffer) const;
    // Codes stored (0 for a trace that failed to decode).
    int32_t sampleCount() const;
    // The record length of a trace of `samples` samples as it is written:
    // 40 + 2 max(samples, 10).
    static int32_t recordBytes(int32_t samples);
    // The test of the flushes after each record: true when `position` ends
    // on a whole record; otherwise the line "<who> " with the remainder,
    // BytesPerTrace and the position is printed and "check != 0" reported.
    static bool flush_check(uint64_t position, int32_t bytesPerTrace, const std::string& who);
    // The records of the traces (this class or the offset sort's) written
    // one after another, each followed by flush_check; null at the first
    // that does not end on a whole record.
    template <class Trace>
    static std::shared_ptr<Buffer> records_write(const std::vector<std::shared_ptr<Trace>>& traces,
                                                 int32_t bytesPerTrace, const std::string& who);

    int64_t m_counter = 0;
    int32_t m_shotID = 0;
    int32_t m_stationID = 0;
    int32_t m_indexX = 0;
    int32_t m_indexY = 0;
    float m_scale = 0.0f;
    std::shared_ptr<Array_I16_1D> m_samples;
    bool m_ok = false;

    static constexpr int32_t kMagic = 2800221;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kHeaderBytes = 40;
    static constexpr float kCodeRange = 32000.0f;
};

// The traces of one cell column (one IndexX) of a sort being built, kept in
// "<folder>/IndexX_<IndexX + 1000000>.data". While building, `addTrace`
// collects records and `flush` appends them to the file. Opened on an
// existing file, the column holds all its records ordered by IndexY and the
// cells as three parallel lists: row, position of its first trace and count.
class DeltaX_DeltaY_Sort_GatherIndexX {
public:
    DeltaX_DeltaY_Sort_GatherIndexX(const RootPath& folder, int32_t indexX, int32_t bytesPerTrace);

    void addTrace(int64_t counter, int32_t shotID, int32_t stationID, int32_t indexX, int32_t indexY,
                  const std::shared_ptr<Array_Float_1D>& samples);
    // Appends the pending records when more than `threshold` are pending. A
    // record of another length than BytesPerTrace ("check != 0") drops the
    // pending records instead of writing a file that cannot be read back;
    // then, and when the file cannot be written, the column has failed and
    // the answer is false.
    [[nodiscard]] bool flush(int32_t threshold);

    static RootPath data_path(const RootPath& folder, int32_t indexX);

    RootPath m_folder;
    RootPath m_path;
    int32_t m_indexX = 0;
    int32_t m_bytesPerTrace = 0;
    std::vector<std::shared_ptr<DeltaX_DeltaY_Sort_Trace>> m_traces;
    std::vector<int32_t> m_cellIndexY;
    std::vector<int32_t> m_cellFirst;
    std::vector<int32_t> m_cellCount;
    bool m_failed = false;

    static constexpr int32_t kFileOffset = 1000000;
    static constexpr uint64_t kFlushBufferBytes = 100000;

private:
    void open();
};

// The fold map of a DX/DY sort: traces per cell (IndexX, IndexY) of a square
// grid of one bin size over the offset vector (dx, dy).
//
// Record (little-endian): int32 magic 766009, int32 version 1000, float64 bin
// size, int32 cell count k, k entries ascending by (IndexX, IndexY) of int32
// IndexX, int32 IndexY, int64 fold.
class DeltaX_DeltaY_Sort_Map {
public:
    explicit DeltaX_DeltaY_Sort_Map(int32_t binSize = 1);

    // The cell of (dx, dy), remembered as the last one, its fold counted.
    std::pair<int32_t, int32_t> add(double dx, double dy);
    // Sums the other map's fold into this one, cell by cell, and sets the
    // index bounds to those of all cells. Maps of another bin size are not
    // added.
    void merge(const DeltaX_DeltaY_Sort_Map& other);
    // The cell of (dx, dy) without counting.
    std::pair<int32_t, int32_t> index(double dx, double dy);
    // The nearest integer to value / binSize, halves away from zero, kept
    // inside the int32 range; a bin size below 1 counts as 1.
    static int32_t cell(double value, int32_t binSize);

    // Extend the bounds by every fold, and by (index + 1) x bin size and
    // (index - 1) x bin size of every cell along x or y, for drawing.
    void foldBounds(Bounds& bounds) const;
    void xBounds(Bounds& bounds) const;
    void yBounds(Bounds& bounds) const;

    void toBuffer(const std::shared_ptr<Buffer>& buffer) const;
    // Empties the map (bounds 0) and reads a record at the cursor; "NULL",
    // "Bad magic", "Version?)" or a count beyond the bytes left ("bad
    // record") leave it empty. The bounds always include 0.
    bool fromBuffer(const std::shared_ptr<Buffer>& buffer);
    // The map of a record file; empty, of bin size 1, after "null" when the
    // file is missing or empty.
    static std::shared_ptr<DeltaX_DeltaY_Sort_Map> read(const RootPath& file);

    int32_t m_binSize = 1;
    std::map<std::pair<int32_t, int32_t>, int64_t> m_fold;
    int32_t m_lastIndexX = 0;
    int32_t m_lastIndexY = 0;
    int32_t m_minIndexX = 0;
    int32_t m_maxIndexX = 0;
    int32_t m_minIndexY = 0;
    int32_t m_maxIndexY = 0;

    static constexpr int32_t kMagic = 766009;
    static constexpr int32_t kVersion = 1000;
};

// A DX/DY sort being built in a scratch folder (which the caller creates):
// gathers are sorted by offset vector into one column file per IndexX, and
// the fold map counts the traces of every cell. The dataset's DX/DY creation
// then reads the columns back through `gatherIndexX`.
//
// A sort that meets a trace it cannot store fails as a whole: `failed` is
// set, later gathers are passed over, and the dataset's creation refuses to
// write it, so that the job ends with a failure.
class DeltaX_DeltaY_Sort_Manager {
public:
    // Made for writing in an existing folder, the column files of an earlier
    // sort there are removed first.
    DeltaX_DeltaY_Sort_Manager(const std::string& name, const RootPath& folder, int32_t binSize,
                               int32_t maxOffset, bool write);

    // Sorts the traces of one gather into the columns. Nothing happens for a
    // sort not made for writing, a missing folder, a gather without the
    // shot and station coordinates and IDs, or without traces. The first
    // trace fixes the sample count and interval; a trace of an interval more
    // than 0.01 away ("digi != m_sampleInterval") or of another sample count
    // ("sampPerTrace != m_samplesPerTrace") fails the sort. False once the
    // sort has failed.
    bool addGather(const std::shared_ptr<Gather>& gather);
    // The column opened from its data file; null when the file is missing.
    std::shared_ptr<DeltaX_DeltaY_Sort_GatherIndexX> gatherIndexX(int32_t indexX);
    // A trace could not be stored or a column not written.
    bool failed() const;

    std::recursive_mutex m_mutex;
    std::string m_name;
    RootPath m_folder;
    bool m_write = false;
    bool m_folderExisted = false;
    int32_t BinSize = 0;
    int32_t MaxOffset = 0;
    bool m_firstGather = true;
    bool m_failed = false;
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> m_foldMap;
    int32_t MinIndexX = 100000000;
    int32_t MaxIndexX = -100000000;
    int32_t MinIndexY = 100000000;
    int32_t MaxIndexY = -100000000;
    int32_t SamplesPerTrace = 0;
    float SampleInterval = 4.0f;
    int32_t BytesPerTrace = -9999;
    std::map<int32_t, std::shared_ptr<DeltaX_DeltaY_Sort_GatherIndexX>> m_columns;

    static constexpr int32_t kGatherFlushThreshold = 1000;
    static constexpr double kIntervalTolerance = 0.01;
};

}  // namespace Tarnwick
