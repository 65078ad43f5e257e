#pragma once

#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/storedkind.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_I32_1D;
class DataStore;
class Gather;
class Table;

// One trace of an offset sort. Its record is the DX/DY sort trace record
// (magic 2800221, version 1000, 40 + 2n bytes, the same sample coding) with
// other meanings for the two integer headers behind the IDs: the offset bin
// number where the DX/DY record has IndexX, and the trace's ConnectionID
// where it has IndexY. The IDs are merge IDs.
class Offset_Sort_Trace : public DeltaX_DeltaY_Sort_Trace {
public:
    Offset_Sort_Trace(int64_t counter, int32_t shotID, int32_t stationID, int32_t number, int32_t connectionID,
                      const std::shared_ptr<Array_Float_1D>& samples)
        : DeltaX_DeltaY_Sort_Trace(counter, shotID, stationID, number, connectionID, samples)
    {
    }
    explicit Offset_Sort_Trace(const std::shared_ptr<Buffer>& buffer, std::string* fault = nullptr)
        : DeltaX_DeltaY_Sort_Trace(buffer, fault)
    {
    }

    int32_t bin() const { return m_indexX; }
    int32_t connectionID() const { return m_indexY; }
};

// One offset bin of a sort being built: "<folder>/Bin_<number>.data", the
// records of the bin back to back in arrival order. `addTrace` collects
// records and `flush` appends them.
class Offset_Sort_Bin {
public:
    Offset_Sort_Bin(const RootPath& folder, int32_t number, int32_t bytesPerTrace);

    void addTrace(int64_t counter, int32_t shotID, int32_t stationID, int32_t number, int32_t connectionID,
                  const std::shared_ptr<Array_Float_1D>& samples);
    // Appends the pending records when more than `threshold` are pending. A
    // record of another length than BytesPerTrace ("check != 0") drops the
    // pending records; then, and when the file cannot be written, the bin has
    // failed and the answer is false.
    [[nodiscard]] bool flush(int32_t threshold);

    RootPath m_path;
    int32_t m_bytesPerTrace = 0;
    int32_t m_number = 0;
    int32_t m_count = 0;
    std::vector<std::shared_ptr<Offset_Sort_Trace>> m_pending;
    bool m_failed = false;
};

// An offset sort: the traces of a merge in one file per bin of absolute
// offset, bins of `BinSize` from 0 on, each file in arrival order. Folder
// (one per sort, named after the sort):
//   "description"   record: buffer "Fold" (the `Array_I32_1D` record of the
//                   fold of every bin, at least 10 counts), reals "BinSize",
//                   "MaxOff", "m_sampleInterval" and integers
//                   "OffsetBinCount", "m_samplesPerTrace", "m_bytesPerTrace"
//   "Bin_<n>.data"  the records of bin n back to back, `m_bytesPerTrace`
//                   bytes each, fold(n) of them
//
// Building: create -> `addGather` for every gather -> `finish`, which writes
// the description last. A sort that meets a trace it cannot store fails as a
// whole: `failed` is set, later gathers are passed over and `finish` writes
// no description, so the folder is never taken for a finished sort and the
// job ends with a failure.
//
// Reading: the folder opens as the declared kind "offset sort": its
// description (the fold of every bin bounded, each bin of traces with its
// file) and each bin's file of the length its fold implies. A folder with a
// part missing, a folder or a link out in a part's place, or a part that
// breaks its rule opens with `m_ok` false, no bins and an empty fold table,
// `damage_text` naming the part; a bin found damaged by a later read (a
// record of another magic or bin) is noted the same way and sets `m_ok`
// false.
//
// No operation takes `m_mutex`: building runs on the job's one thread, and
// every read is one whole-file read through the file layer, which serialises
// file access.
class Offset_Sort {
public:
    // A sort to build in an existing folder; bin files and the description
    // of an earlier sort there are removed first. A bin size that is not
    // positive, or more bins than kMaxBins, fail the sort (reported).
    Offset_Sort(const std::string& name, const RootPath& folder, double binSize, double maxOff);
    // Opens a finished sort.
    Offset_Sort(const std::string& name, const RootPath& folder);

    // Sorts the traces of one gather into the bins by ("Trace", "Offset"),
    // computed here from the coordinates; traces past the last bin are left
    // out. Nothing happens for a sort not made for writing, a missing folder,
    // a gather without the shot and station coordinates and IDs, or without
    // traces. The first trace fixes the sample count and interval and makes
    // the bins; a trace of an interval more than 0.01 away ("digi !=
    // m_sampleInterval") or of another sample count ("sampPerTrace !=
    // m_samplesPerTrace") fails the sort. False once the sort has failed.
    bool addGather(const std::shared_ptr<Gather>& gather);
    // Writes the pending records, then the description. False (and no
    // description) when the sort failed or a file could not be written.
    bool finish();
    bool failed() const;

    // The traces of the bin holding `offset` (truncated offset / BinSize),
    // with the int64 headers ("Trace", "ConnectionID"), ("Trace", "Counter"),
    // ("Trace", "ShotID") and ("Trace", "StationID"). An empty gather for an
    // offset outside the bins or a bin of fold 0 (no file read), and for a
    // bin that cannot be read or holds a record that is not one of its own:
    // the sort is then damaged (`whole`).
    std::shared_ptr<Gather> gather(double offset);
    // Whether the opened sort was found whole, at its opening and by every
    // gather since; else one line per damaged part.
    bool whole() const { return m_opened.whole(); }
    std::string damage_text() const { return m_opened.damage_text(); }

    // "<folder>/Bin_<number>.data".
    static RootPath bin_path(const RootPath& folder, int32_t number);

    std::recursive_mutex m_mutex;
    std::string m_name;
    RootPath m_place;
    RootPath m_descriptionPath;
    bool m_write = false;
    bool m_folderExisted = false;
    bool m_ok = false;
    bool m_firstGather = true;
    bool m_failed = false;
    double BinSize = 20.0;
    double MaxOff = 2000.0;
    int32_t OffsetBinCount = 0;
    std::shared_ptr<Array_I32_1D> m_fold;
    std::shared_ptr<DataStore> m_description;
    int32_t m_samplesPerTrace = 0;
    float m_sampleInterval = 4.0f;
    int32_t m_bytesPerTrace = -9999;
    std::vector<std::shared_ptr<Offset_Sort_Bin>> m_bins;
    // One row per bin: "Minimum offset", "Maximum offset" (double), "Fold"
    // (int64).
    std::shared_ptr<Table> m_foldTable;
    int32_t m_colMinimum = -1;
    int32_t m_colMaximum = -1;
    int32_t m_colFold = -1;
    OpenedKind m_opened;

    static constexpr int32_t kFlushThreshold = 1000;
    static constexpr double kIntervalTolerance = 0.01;
    // Every bin may become a file.
    static constexpr int64_t kMaxBins = 1000000;

private:
    void open();
    void fold_table_build();
};

}  // namespace Tarnwick
