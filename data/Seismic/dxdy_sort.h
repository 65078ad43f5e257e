#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;
class DataStore;
class DeltaX_DeltaY_Sort_Manager;
class DeltaX_DeltaY_Sort_Map;
class DeltaX_DeltaY_Sort_GatherIndexX;
class Gather;

// One DX/DY sort as a dataset holds it: its description, the fold map and
// the cell asked for last. Cell record (little-endian): int64 x, int64 y,
// int64 trace count c, then c times int64 Counter, int64 ShotID, int64
// StationID, float64 scale and SamplesPerTrace int16 codes (sample = code /
// scale, the coding of the sort's traces): 24 + c (32 + 2 SamplesPerTrace)
// bytes. The sort folders and the SQLite datasets store the same records.
class DXDY_Sort_Base {
public:
    DXDY_Sort_Base();
    virtual ~DXDY_Sort_Base();

    // BinSize, MaxOffset, SamplesPerTrace and SampleInterval from the record,
    // which becomes the description.
    void description_use(const std::shared_ptr<DataStore>& description);
    // The description of a finished builder: BinSize, MaxOffset, the index
    // bounds, SamplesPerTrace and SampleInterval.
    static std::shared_ptr<DataStore> description_of(const DeltaX_DeltaY_Sort_Manager& sort);
    // False when the bin size or sample count cannot frame a cell.
    bool description_usable() const;

    // The gather of one cell record at the buffer's cursor, with the int64
    // headers ("Trace", "Counter"), ("Trace", "ShotID"), ("Trace",
    // "StationID"). Indices other than the last cell asked for are reported
    // ("bad index") and the gather is built all the same; a record cut short
    // gives the traces that are whole.
    std::shared_ptr<Gather> gather_from_cell(const std::shared_ptr<Buffer>& buffer);

    // Writes the record of cell `i` of the column of index x into the buffer
    // from position 0; the record's bytes are those before the cursor.
    // Traces that lie in another cell are written all the same and counted
    // into `badX` and `badY`, which the writer of the whole sort reports once
    // (`cell_problems_report`).
    static void cell_write(const std::shared_ptr<Buffer>& work, const DeltaX_DeltaY_Sort_GatherIndexX& slice,
                           size_t i, int32_t x, int32_t samplesPerTrace, int64_t& badX, int64_t& badY);
    // "bad x: <n> traces ..." and "bad y: ..." when the counts are not 0.
    static void cell_problems_report(int64_t badX, int64_t badY, const std::string& where);

    std::shared_ptr<DataStore> m_description;
    int32_t BinSize = -9999;
    int32_t MaxOffset = 100;
    int32_t SamplesPerTrace = 100;
    float SampleInterval = 100.0f;
    int32_t m_lastIndexX = 0;
    int32_t m_lastIndexY = 0;
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> m_foldMap;

    static constexpr int32_t kCellHeaderBytes = 24;
    static constexpr int32_t kTraceHeaderBytes = 32;
};

// One finished DX/DY sort folder, "binsize_<BinSize>____offset_<MaxOffset>"
// inside a dataset's "DX_DY_Sorts" folder:
//   "description"  record: BinSize, MaxOffset, MinIndexX, MaxIndexX,
//                  MinIndexY, MaxIndexY, SamplesPerTrace, SampleInterval
//   "fold_map"     the sort's `DeltaX_DeltaY_Sort_Map` record
//   "data_plus_<x>", "data_zero", "data_minus_<-x>"
//                  the cell records of column x back to back, ascending by y
//   "lookup"       int32 magic 7272334, int32 version 1000, int32 count k,
//                  k times int32 x, int32 y, int64 cell length, int64 cell
//                  offset in its column's file, ascending by (x, y)
// "lookup" is written last: a folder without it is not a finished sort.
//
// No lock of its own: the datasets call it under their mutex.
class DXDY_Sort : public DXDY_Sort_Base {
public:
    // With `create` the folder is removed when present and made anew and the
    // description starts empty (`m_ok` false, with a report, when the folder
    // cannot be made, or is refused unless `creatable`); otherwise the folder
    // is opened for reading. A folder without its description or lookup
    // opens as an empty sort (one report).
    DXDY_Sort(const RootPath& folder, bool create);

    // Whether `create` may remove and remake the folder: a single, valid name
    // (`path_name_valid`) directly inside a folder "DX_DY_Sorts".
    static bool creatable(const RootPath& folder);

    // The gather of the cell holding (dx, dy); empty when the sort has no
    // such cell, its bin size is below 1, or the cell's place in the lookup
    // lies outside its data file (reported).
    std::shared_ptr<Gather> gather(double dx, double dy);

    // Writes the sort of a finished builder into this (created) folder
    // (nothing, after a report, for a builder that failed):
    // description, fold map, one data file per column that has traces, and
    // the lookup. Progress and error lines begin with `who` (the dataset's
    // "Class::dxdy_create"). Problems of single traces are reported once per
    // cell with their count. True when the whole sort landed; false (after a
    // report) for a folder that was not created, a failed builder, a file
    // that could not be written or a data file of another size than the
    // lookup says.
    [[nodiscard]] bool write_from(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>& sort, const std::string& who);

    // "binsize_%d____offset_%d".
    static std::string sort_name(int32_t binSize, int32_t maxOffset);
    // Whether a sort name may be joined into a path: a single path component
    // that is either of the form `sort_name` writes or one of `listed`.
    static bool sort_name_valid(const std::string& name, const std::vector<std::string>& listed);
    // "data_plus_<x>", "data_zero" or "data_minus_<-x>".
    static std::string data_file_name(int32_t indexX);
    // The sort `name` of a folder of sorts, opened for reading; null when the
    // name may not be joined into a path (reported), the sort folder is
    // missing, or its files cannot be read (reported by the sort).
    static std::shared_ptr<DXDY_Sort> open_listed(const RootPath& sortsFolder, const std::string& name,
                                                  const std::vector<std::string>& listed);

    // The sort's folder.
    RootPath m_place;
    RootPath m_lookupPath;
    RootPath m_foldMapPath;
    RootPath m_descriptionPath;
    std::map<int32_t, RootPath> m_dataPaths;
    std::map<std::pair<int32_t, int32_t>, int64_t> m_cellOffset;
    std::map<std::pair<int32_t, int32_t>, int64_t> m_cellLength;
    bool m_ok = false;

    static constexpr const char* kSortsFolder = "DX_DY_Sorts";
    static constexpr int32_t kLookupMagic = 7272334;
    static constexpr int32_t kLookupVersion = 1000;

private:
    void open();
};

}  // namespace Tarnwick
