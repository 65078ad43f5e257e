#pragma once

#include "data/Shared/rootpath.h"
#include "data/Shared/storedkind.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Array_I16_1D;
class Buffer;
class DataStore;
class Gather;
class ModelGrid;

// One trace of a CMP sort: Counter, ConnectionID, shot and station IDs, its
// bin (BinX, BinY) on the sort's model grid and its samples coded as 16-bit
// integers with one float scale.
//
// Record (little-endian, 44 + 2n bytes): int32 magic 73773734, int32 version
// 1000, int64 Counter, int32 ConnectionID, int32 ShotID, int32 StationID,
// int32 BinX, int32 BinY, int32 sample count n, float32 scale, n int16 codes.
//
// The sample coding is shared by the three disk sorts (CMP, DX/DY, offset):
// scale = 32000 / (max |sample| + 1e-7) in single precision, code = sample x
// scale cut towards zero, sample = code x (1 / scale). At least 10 codes are
// stored: a shorter trace is padded with zeros.
class CMPSort_Trace {
public:
    CMPSort_Trace(int64_t counter, int32_t connectionID, int32_t shotID, int32_t stationID, int32_t binX,
                  int32_t binY, const std::shared_ptr<Array_Float_1D>& samples);
    // Reads a record at the cursor and advances it. "NULL", "Bad magic",
    // "Version?)" or a record cut short ("bad record") leave `m_ok` false and
    // no samples.
    explicit CMPSort_Trace(const std::shared_ptr<Buffer>& buffer);

    void toBuffer(const std::shared_ptr<Buffer>& buffer) const;
    // Codes stored (0 for a trace that failed to decode).
    int32_t sampleCount() const;
    // The record length of a trace of `samples` samples: 44 + 2 max(samples, 10).
    static int32_t recordBytes(int32_t samples);

    // The coding of the sorts: the codes of the samples (at least 10, zeros
    // past the samples) and their scale. Samples that are not finite are
    // coded 0 and take no part in the scale.
    static std::shared_ptr<Array_I16_1D> encode(const std::shared_ptr<Array_Float_1D>& samples, float& scale);
    // Writes the first n codes at the cursor, little-endian.
    static void putCodes(Buffer& buffer, const Array_I16_1D* codes, int32_t n);
    // The start of a sort record at the cursor: what to report when the
    // buffer holds less than a header ("bad record", the buffer is then used
    // up) or the magic or version is another ("Bad magic", "Version?)");
    // null when the fields behind them may be read.
    static const char* recordHead_check(Buffer& buffer, int32_t headerBytes, int32_t magic, int32_t version);
    // n codes at the cursor; false, with the buffer used up and the codes
    // untouched, when n is negative or more than the buffer holds.
    static bool getCodes(Buffer& buffer, int32_t n, std::shared_ptr<Array_I16_1D>& codes);

    int64_t m_counter = 0;
    int32_t m_connectionID = 0;
    int32_t m_shotID = 0;
    int32_t m_stationID = 0;
    int32_t m_binX = 0;
    int32_t m_binY = 0;
    float m_scale = 0.0f;
    std::shared_ptr<Array_I16_1D> m_samples;
    bool m_ok = false;

    static constexpr int32_t kMagic = 73773734;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kHeaderBytes = 44;
    static constexpr float kCodeRange = 32000.0f;
};

// One grid column (one BinX) of a CMP sort: "<folder>/BinX_<BinX + 10000000>"
// with ".data", the records, and ".sort", the place of every row (BinY):
// int32 k, k times (int32 BinY, int64 byte offset of the row's first record),
// k times (int32 BinY, int64 record count), both ascending by BinY.
//
// While the sort is built, `addTrace` collects records and `flush` appends
// them to the data file in arrival order; `sort` then orders the file by
// BinY and writes the sort file.
// The rows of one column as its ".sort" file places them: each row's first
// byte in the data file and its record count, by BinY, and their total.
struct CMPSort_Index {
    std::map<int32_t, int64_t> offset;
    std::map<int32_t, int64_t> count;
    int64_t records = 0;
};

class CMPSort_BinX {
public:
    // A column of an opened sort takes its rows from its index, as the
    // opening parsed it from the ".sort" part; a column being built has none.
    CMPSort_BinX(const RootPath& folder, int32_t binX, int32_t bytesPerTrace, const CMPSort_Index* index = nullptr);

    void addTrace(int64_t counter, int32_t connectionID, int32_t shotID, int32_t stationID, int32_t binX,
                  int32_t binY, const std::shared_ptr<Array_Float_1D>& samples);
    // Writes the pending records when more than `threshold` are pending. False
    // when the bytes could not be written or are not whole records ("bad
    // count", written all the same).
    [[nodiscard]] bool flush(int32_t threshold);
    // Orders the data file by (BinX, BinY), records of one bin in the order
    // of arrival, and writes the sort file. Nothing without a data file. False
    // (after one report) when a record cannot be framed ("Bad magic",
    // "Version?)", "bad data") or the files cannot be written; the column is
    // left without rows then.
    bool sort();
    // Records of the row, its low 32 bits; 0 for a row without entry.
    int32_t fold(int32_t binY) const;
    // The traces of row binY with the int64 headers ("Trace", "Counter"),
    // ("Trace", "ConnectionID"), ("Trace", "ShotID"), ("Trace", "StationID"),
    // ("Trace", "BinX"), ("Trace", "BinY"), ("Shot", "ShotID") and ("Station",
    // "StationID") and `samplesPerTrace` samples each. Empty for a row of no
    // traces. A row that cannot be read, or a record of it that is not the
    // one its index places there (another magic, version, sample count, bin
    // or a scale that is no positive number), gives no traces and says why
    // in `damage`.
    std::shared_ptr<Gather> gather(int32_t binY, int32_t samplesPerTrace, float sampleInterval, std::string& damage);

    static RootPath data_path(const RootPath& folder, int32_t binX);
    static RootPath sort_path(const RootPath& folder, int32_t binX);

    RootPath m_dataPath;
    RootPath m_sortPath;
    int32_t m_binX = 0;
    int32_t m_bytesPerTrace = 0;
    std::map<int32_t, int64_t> m_offset;
    std::map<int32_t, int64_t> m_count;
    int32_t MinBinY = 2147483647;
    int32_t MaxBinY = -2147483647 - 1;
    std::vector<std::shared_ptr<CMPSort_Trace>> m_pending;

    static constexpr int64_t kFileOffset = 10000000;
};

// A CMP sort folder: one column file pair per grid column of a `ModelGrid`
// and "Description.file", a record with MinBinY, MaxBinY, MinBinX, MaxBinX,
// SamplesPerTrace, BytesPerTrace, SampleInterval, MinTime and the buffer
// "Grid" (the grid's record).
//
// Building: create (the folder must exist; column files of an earlier sort in
// it are removed first) -> `addGather` for every gather, `flush` between them
// -> `flush` (0) -> `final_sort`. Building runs on one thread and takes no
// lock. `failed` tells the job whether everything was written.
//
// Reading: the open constructor, then `gather` by (inline, crossline), which
// holds the mutex for the whole read. The folder is opened as the declared
// kind "CMP sort": its description, and for each column with traces its
// index and its data file, each of the other's length; a sort with a part
// missing, a folder or a link out in a part's place, or a part that breaks
// its rule is damaged (`whole`), names the part, and gives no gathers. A
// row found damaged later (a record of another magic) is noted the same way
// and ends the read for its caller.
class CmpSortManager {
public:
    CmpSortManager(const RootPath& folder, const std::shared_ptr<ModelGrid>& grid, int32_t samplesPerTrace,
                   float sampleInterval, float minTime);
    // Opens a finished sort; nothing is reported here, the caller tells
    // `damage_text` of a sort that is not `whole`.
    explicit CmpSortManager(const RootPath& folder);

    // Bins every trace of the gather by its midpoint, killed traces and
    // traces off the grid included. A gather whose first trace has another
    // sample count, an interval more than 0.1 away or a start time plus time
    // shift beyond 0.1 is resampled (cubic) onto the sort's samples; so is
    // any trace whose sample count is not the sort's.
    void addGather(const std::shared_ptr<Gather>& gather);
    void flush(int32_t threshold);
    // Sorts every column and writes the description; false when the sort is
    // incomplete.
    bool final_sort();
    // The gather of bin (BinX = inline, BinY = crossline) with the options
    // "Plane" "CMP", "Inline" and "Crossline"; without traces for a bin of
    // none or outside the sort.
    std::shared_ptr<Gather> gather(int32_t inl, int32_t crossline);

    // A write or a record of the sort went wrong while it was built.
    bool failed() const { return m_failed; }
    // Whether the opened sort was found whole, at its opening and by every
    // gather read since; else one line per damaged part.
    bool whole() const { return m_opened.whole(); }
    std::string damage_text() const { return m_opened.damage_text(); }

    // Removes the files "<prefix><digits><suffix>" of the folder for each
    // suffix: the column files a sort writes. Other files stay.
    static void column_files_remove(const RootPath& folder, const std::string& prefix,
                                    const std::vector<std::string>& suffixes);

    std::recursive_mutex m_mutex;
    // The sort's folder.
    RootPath m_folder;
    RootPath m_descriptionPath;
    std::shared_ptr<ModelGrid> m_grid;
    std::shared_ptr<DataStore> m_description;
    std::map<int32_t, std::shared_ptr<CMPSort_BinX>> m_columns;
    float MinTime = 0.0f;
    int32_t SamplesPerTrace = 0;
    float SampleInterval = 4.0f;
    int32_t BytesPerTrace = 0;
    int32_t MinBinY = 2147483647;
    int32_t MaxBinY = -2147483647 - 1;
    int32_t MinBinX = 2147483647;
    int32_t MaxBinX = -2147483647 - 1;
    bool m_building = false;
    bool m_failed = false;
    OpenedKind m_opened;

    // The most columns an opened description may describe.
    static constexpr int64_t kMaxColumns = int64_t(1) << 20;
    static constexpr double kResampleTolerance = 0.1;

private:
    std::shared_ptr<CMPSort_BinX> column(int32_t binX);
};

}  // namespace Tarnwick
