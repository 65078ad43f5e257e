#pragma once

#include "data/Gather/gatherrecycler.h"
#include "data/ProgramLogic/dataset_disktracetable_base.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/velmorafilesystem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class DXDY_Sort;
class PendingFile;

// The connection of a merge over a binary dataset folder with seismic: the
// gathers of one plane are prestack gather blobs back to back in
// "<Plane>Gathers.data", found through the ID-to-offset and ID-to-size
// records "<Plane>Gathers.lookup_offset" and ".lookup_count"; the trace
// headers come from the trace table by Counter. The other plane can be
// appended later (the station plane is temporary).
//
// A lookup file that cannot be read (bad magic or version, cut short) is
// reported and leaves that plane without gathers; the dataset stays usable.
// Entries whose bytes lie outside the data file are left out (one report per
// lookup), so that no gather asks for more than the file holds.
//
// A plane's data file is only ever placed whole: built in the dataset's
// build folder, or appended here under a temporary name and put at its name
// once whole, before its lookups are saved. So the gathers are read through
// descriptors kept open, without the lock a file saved in place needs.
class Dataset_Binary_Seismic : public Dataset_DiskTraceTable_Base {
public:
    Dataset_Binary_Seismic(const std::shared_ptr<Table>& mergeShotTable, const std::shared_ptr<Table>& mergeStationTable,
                           const std::shared_ptr<DataStore>& connection);
    ~Dataset_Binary_Seismic() override;

    void clear_temporary() override;
    bool has_station_gathers() override;
    bool has_shot_gathers() override;
    std::shared_ptr<CrudeRayCoverage> coverage() override { return m_coverage; }
    bool has_coverage() override { return m_coverage != nullptr; }
    void gather_cache_clear() override;
    void threaded_load() override;
    std::vector<std::string> dxdy_check_map() override;
    std::shared_ptr<Gather> dxdy_gather(double x, double y, const std::string& sortName) override;
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_info(const std::string& sortName) override;
    [[nodiscard]] bool dxdy_create(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>& sort,
                                   const std::string& sortName) override;
    std::shared_ptr<Gather> gather(int64_t childID, bool toParent, const std::string& kind) override
    {
        return gather_using_child_id(childID, toParent, kind);
    }
    void gather_append_prep(const std::string& kind) override;
    [[nodiscard]] bool gather_append_finish(const std::string& kind) override;
    // A blob that does not decode to its own length is reported with its
    // " LOGIC ERROR " line; the append series is then aborted (nothing more
    // is written until the next `gather_append_prep`). A failed write aborts
    // it too, and answers false.
    [[nodiscard]] bool gather_append(int32_t id, const std::string& kind, const std::shared_ptr<Buffer>& gather) override;

    std::shared_ptr<Gather> gather_using_child_id(int64_t childID, bool toParent, const std::string& kind);

    // The folder of the sort (BinSize, MaxOffset) in "DX_DY_Sorts", which is
    // created when missing; empty for a dataset without a folder.
    RootPath dxdy_sort_path(int32_t binSize, int32_t maxOffset);
    // True when the sort is open or its folder could be opened now. Only
    // names of the form the sorts are written under, or that
    // `dxdy_check_map` lists, are joined into a path; others are refused
    // with a report.
    bool dxdy_sort_open(const std::string& sortName);
    bool is_station_order() { return m_loaded && m_sortOrder == "Station"; }

    std::shared_ptr<Buffer> m_work_buffer;
    RootPath m_shot_data_path, m_shot_offset_path, m_shot_count_path;
    RootPath m_station_data_path, m_station_offset_path, m_station_count_path;
    std::map<int64_t, int64_t> m_shot_lookup_offset;
    std::map<int64_t, int64_t> m_shot_lookup_count;
    std::map<int64_t, int64_t> m_station_lookup_offset;
    std::map<int64_t, int64_t> m_station_lookup_count;
    int64_t m_gathers_served = 0;
    std::shared_ptr<Buffer> m_append_buffer;
    // Where the next blob of the plane being appended goes.
    int64_t m_shot_append_offset = 0;
    int64_t m_station_append_offset = 0;
    bool m_shot_append = false;
    bool m_station_append = false;
    // DX/DY sorts opened so far, by name; kept for the life of the dataset.
    std::map<std::string, std::shared_ptr<DXDY_Sort>> m_dxdy_sorts;

    static constexpr uint64_t kWorkBufferBytes = 300000;
    static constexpr uint64_t kWorkBufferSpare = 20000;
    static constexpr uint64_t kAppendFlushBytes = 200000000;

private:
    // The gather `id` of `plane` at (offset, size) of its data file; an empty
    // gather, with the plane's damage noted in `m_damage`, when it cannot be
    // read whole.
    std::shared_ptr<Gather> blob_gather(FileReader& data, OpenedKind& plane, int64_t id, int64_t offset,
                                        int64_t size);
    void plane_files_remove(const RootPath& data, const RootPath& offset, const RootPath& count);
    // Ends the append series of the plane: its lookups and files go, so
    // that no gather of it is served.
    void append_abort(const std::string& kind);

    // The two planes as their latest opening found them (`gather_cache_clear`).
    OpenedKind m_shot_plane;
    OpenedKind m_station_plane;
    // Reads of the two data files, through descriptors kept open; a data
    // file the plane's opening found is read as its declaration says it is
    // saved (placed whole), any other as saved in place.
    FileReader m_shot_reader;
    FileReader m_station_reader;
    // The data file of the plane being appended, under its temporary name
    // until the series is finished.
    std::unique_ptr<PendingFile> m_append_file;
    // The gather served last, whose trace objects the next read takes over
    // when nothing else holds it any more.
    GatherRecycler m_gatherRecycler;
};

}  // namespace Tarnwick
