#pragma once

#include "data/Seismic/deltax_deltay_sort.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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
    explicit Offset_Sort_Trace(const std::shared_ptr<Buffer>& buffer) : DeltaX_DeltaY_Sort_Trace(buffer) {}

    int32_t bin() const { return m_indexX; }
    int32_t connectionID() const { return m_indexY; }
};

// A finished offset sort, opened for reading: the traces of a merge in one
// file per bin of absolute offset, bins of `BinSize` from 0 on, each file in
// arrival order. Folder (one per sort, named after the sort):
//   "description"   record: buffer "Fold" (the `Array_I32_1D` record of the
//                   fold of every bin, at least 10 counts), reals "BinSize",
//                   "MaxOff", "m_sampleInterval" and integers
//                   "OffsetBinCount", "m_samplesPerTrace", "m_bytesPerTrace"
//   "Bin_<n>.data"  the records of bin n back to back, `m_bytesPerTrace`
//                   bytes each, fold(n) of them
//
// A folder without a usable description (a sort still being built, or a
// damaged record) opens with `m_ok` false, no bins and an empty fold table.
// No operation takes `m_mutex`: every read is one whole-file read through
// the file layer, which serialises file access.
class Offset_Sort {
public:
    Offset_Sort(const std::string& name, const std::string& folder);

    // The traces of the bin holding `offset` (truncated offset / BinSize),
    // with the int64 headers ("Trace", "ConnectionID"), ("Trace", "Counter"),
    // ("Trace", "ShotID") and ("Trace", "StationID"). An empty gather for an
    // offset outside the bins or a bin of fold 0 (no file read), and, after a
    // report, for a missing bin file ("File does not exist"), a file of
    // another size than its fold predicts ("predicted_bytes !=
    // actual_bytes") or a record that cannot be decoded.
    std::shared_ptr<Gather> gather(double offset);

    // "<folder>/Bin_<number>.data".
    static std::string bin_path(const std::string& folder, int32_t number);

    std::recursive_mutex m_mutex;
    std::string m_name;
    std::string m_folder;
    std::string m_descriptionPath;
    bool m_write = false;
    bool m_folderExisted = false;
    bool m_ok = false;
    double BinSize = 20.0;
    double MaxOff = 2000.0;
    int32_t OffsetBinCount = 0;
    std::shared_ptr<Array_I32_1D> m_fold;
    std::shared_ptr<DataStore> m_description;
    int32_t m_samplesPerTrace = 0;
    float m_sampleInterval = 4.0f;
    int32_t m_bytesPerTrace = -9999;
    // One row per bin: "Minimum offset", "Maximum offset" (double), "Fold"
    // (int64).
    std::shared_ptr<Table> m_foldTable;
    int32_t m_colMinimum = -1;
    int32_t m_colMaximum = -1;
    int32_t m_colFold = -1;

private:
    void open();
    void fold_table_build();
};

}  // namespace Tarnwick
