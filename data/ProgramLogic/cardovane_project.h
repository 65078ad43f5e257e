#pragma once

#include "data/Gather/stream.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;
class Cardovane_Lookup;
class CardovaneCompressed;
class CrudeRayCoverage;
class DataStore;
class Gather;
class MoveoutTrendData;
class Polygon;
class ProgressNotice;
class Table;

// One column of a sibling trace table, as its "header" line of Trace.csv
// names it.
class Cardovane_TraceTableColumn {
public:
    // The sibling's name.
    std::string m_name;
    std::string m_typeName;
    // 1 (int) or 4 (float); any type name but "float" reads as int.
    int32_t m_type = 1;
    // Byte offset of the 4-byte big-endian cell within a row.
    int32_t m_offset = 0;
    // The header slot the latest gather gave the column, and its index in
    // the latest exported table.
    int32_t m_gatherHeader = -9999;
    int32_t m_tableColumn = -9999;
};

// One version of a refraction project of the sibling product Cardovane, read
// from the sibling's own folder tree (home/"RefractionProjects"/project):
// the shot and station geometry of the version's CSV files, the trace table
// (TraceTable/Trace.csv describes the fixed-width big-endian rows of
// TraceTable/Trace.data; the row is the trace's Counter), the compressed
// seismic of the Data folder and the project's moveout trend and polygon.
//
// What this system works out once is kept in the side folder "Velmora" of
// the project: "data.store" (the cached version and the sort flags), the
// geometry as table files "shot.table" and "station.table", the shot and
// station lookups "shot.lookup" and "station.lookup", the ray coverage
// "raycover.bin" and, rewritten at every open, the "TraceSample" files.
//
// Of the sibling's files only Trace.data is written, cell by cell: the cells
// written since the chunk was read are saved back, and nothing else, so that
// other processes' changes to the other cells of the file stay.
//
// Trace rows are reached through a chunk of up to 5,000,000 consecutive rows
// held in memory; full passes walk the rows in ascending order, so each part
// of the file is read once.
//
// No lock: its holder serialises the calls (the Cardovane dataset locks its
// own mutex around every call, windows and jobs use one thread). The file
// layer guards each file access against other processes.
class Cardovane_Project : public StreamProjectAccess {
public:
    // Opens the project. Nothing is written unless the project and version
    // names are single path components and the project folder lies within
    // home/"RefractionProjects" (symbolic links resolved); otherwise, as for
    // a missing project or version folder, the object stays invalid with no
    // tables, lookups or seismic. `interactive` shows the progress of long
    // passes through `progress` (when one is given).
    Cardovane_Project(const RootPath& home, const std::string& project, const std::string& version,
                      bool forceRescan, bool interactive, bool allowSortGeneration,
                      const std::shared_ptr<ProgressNotice>& progress = nullptr);
    // Saves the written cells first.
    ~Cardovane_Project() override;
    Cardovane_Project(const Cardovane_Project&) = delete;
    Cardovane_Project& operator=(const Cardovane_Project&) = delete;

    // The trace table is usable: rows, a row size and the ShotID,
    // ReceiverID and FBP_User columns. Otherwise cells read -9999, writes do
    // nothing and every gather is empty.
    bool valid() const { return m_valid; }
    // "Shot" when the table is sorted by shot, else "Station" when sorted by
    // station, else "Shot" after a "Bad sort" report.
    std::string order();
    // The project folder it was opened with, home/"RefractionProjects"/
    // project (names nothing when the names were refused).
    const RootPath& project_place() const { return m_projectPlace; }

    // ---- cells (row: 64-bit row index; offset: byte offset within a row) ----
    // Makes the row available in the chunk; false when not valid or when the
    // chunk could not be read (such a chunk is neither served nor saved).
    bool row_load(int64_t row);
    // The big-endian cell; -9999 for a row outside the table, an offset
    // outside the row or a chunk that could not be read.
    int32_t value_int(int64_t row, int64_t offset);
    float value_float(int64_t row, int64_t offset);
    // Into the chunk, saved by `flush`; nothing where a read gives -9999.
    void set_int(int64_t row, int64_t offset, int32_t value);
    void set_float(int64_t row, int64_t offset, float value);
    // Writes the cells written since the chunk was read back into Trace.data,
    // in place. False when the write failed (reported).
    [[nodiscard]] bool flush();
    // Of the first column of that (sibling) name; -9999 when none.
    int32_t column_offset(const std::string& name) const;
    int32_t column_type(const std::string& name) const;

    // ---- gathers: never null; traces in ascending row order -----------------
    // The trace-table columns as ("Trace", our name) headers, ("Trace",
    // "Counter") = row, the shot and station tables joined in, offsets and
    // azimuths computed, and with `withSeismic` the decoded samples. Rows
    // with a negative shot or receiver ID, and rows outside the table, give
    // no trace.
    std::shared_ptr<Gather> gather_rows(std::vector<int64_t> rows, bool withSeismic);
    std::shared_ptr<Gather> gather_range(int64_t first, int64_t count, bool withSeismic);
    // By the lookups; empty for an ID whose rows are not one run ("bad id" on
    // standard output for a shot) and on a project that is not valid.
    std::shared_ptr<Gather> gather_shot(int64_t shotID, bool withSeismic);
    std::shared_ptr<Gather> gather_station(int64_t stationID, bool withSeismic);

    // ---- picks and tables -----------------------------------------------------
    // The pick columns into the pick headers of the traces of the connection.
    void picks_fill(const std::shared_ptr<Gather>& gather, int64_t connectionID);
    // The picks of connection 1 into their column of Trace.data, in row
    // order, then `flush`. A row picked twice in the batch takes its latest
    // pick; an int column takes the pick truncated toward zero.
    // False when the picks' column is missing or the rows could not be stored.
    bool picks_write(const std::shared_ptr<StreamBatchPickData>& batch);
    // The stream engine's name for picks_write. Its pick writes give no
    // result; the file layer reports a failed flush.
    void batch_picks_write(const std::shared_ptr<StreamBatchPickData>& picks) override
    {
        static_cast<void>(picks_write(picks));
    }
    std::shared_ptr<MoveoutTrendData> moveoutTrend() override { return m_trend; }
    // The "FBP" trace columns, translated.
    std::vector<std::string> pickColumnNames() override { return pick_column_names(m_projectPlace); }
    // Table "Trace" of the rows first .. first + count - 1 that exist.
    std::shared_ptr<Table> table_rows(int64_t first, int64_t count);
    // Builds and saves both lookups and the sort flags.
    void generate_sort_information();
    // Rebuilds the shot and station tables from the version's CSV files and
    // caches them.
    void geometry_from_csv();
    // The row, shot and receiver of every sampled row with notes where an ID
    // starts or comes back, as text.
    void sample_dump(const RootPath& csvPath, const RootPath& dataPath, const RootPath& textPath);

    // ---- probes of a project folder ---------------------------------------------
    static bool has_seismic(const RootPath& projectFolder);
    static bool has_trend(const RootPath& projectFolder);
    static std::vector<std::string> pick_column_names(const RootPath& projectFolder);
    static int64_t trace_count(const RootPath& projectFolder);

    // ---- pick fold and ray coverage (cardovane_project_coverage.cpp) -----------
    // Per shot and per station ID, the traces whose pick (our name) is above
    // 2 at an offset within [minimum, maximum]. Rows whose IDs the geometry
    // lacks are not counted (one report per pass).
    void compute_pick_fold(const std::string& pickName, double minimumOffset, double maximumOffset,
                           std::map<int32_t, int32_t>& shotFold, std::map<int32_t, int32_t>& stationFold);
    // The cached coverage, or with `force` (or without a cache) a new one.
    std::shared_ptr<CrudeRayCoverage> ray_coverage(double binSize, bool force);
    bool has_ray_coverage();
    // The first side-folder file whose name begins with "raycover", else
    // side folder + "/raycover.bin"; names nothing for a project without side folder.
    RootPath ray_file_close();
    // The coverage of every row's straight ray, built on worker threads in
    // cells of `binSize` and merged into cells of 100, saved as raycover.bin.
    // Rows whose IDs the geometry lacks add no ray (one report).
    std::shared_ptr<CrudeRayCoverage> ray_coverage_compute(double binSize);
    // The workers of a coverage pass on a machine of that many threads: 2 to 16.
    static unsigned coverage_worker_count(unsigned hardwareThreads);
    // Workers of the next passes: 0 for the machine's count, else 1 to 16.
    void set_coverage_workers(unsigned workers) { m_coverageWorkers = workers; }

    void set_progress(const std::shared_ptr<ProgressNotice>& progress) { m_progress = progress; }

    static constexpr int64_t kChunkRows = 5000000;
    static constexpr int64_t kCoverageBatchRows = 1000000;
    static constexpr int32_t kMissing = -9999;

    bool m_interactive = false;
    bool m_valid = false;
    RootPath m_home;
    std::string m_project;
    std::string m_version;
    std::shared_ptr<Polygon> m_polygon;
    std::shared_ptr<MoveoutTrendData> m_trend;
    RootPath m_traceCsvPath;
    RootPath m_traceDataPath;
    std::vector<std::string> m_description;
    int64_t m_num_traces = 0;
    int64_t m_rowSize = -999;
    int64_t m_offsetShotID = -999;
    int64_t m_offsetReceiverID = -999;
    int64_t m_offsetPickUser = -999;
    std::string m_pickUserTypeName = "int";
    bool m_pickUserIsInt = true;
    std::map<std::string, std::shared_ptr<Cardovane_TraceTableColumn>> m_columnsByName;
    std::vector<std::shared_ptr<Cardovane_TraceTableColumn>> m_columns;
    std::vector<std::shared_ptr<Cardovane_TraceTableColumn>> m_pickColumns;
    std::vector<std::string> m_pickNames;
    int64_t m_chunkRows = kChunkRows;
    int64_t m_chunkBytes = 0;
    int64_t m_chunkFirst = -9999;
    int64_t m_chunkLast = -9999;
    std::shared_ptr<Buffer> m_chunk;
    bool m_dirty = false;
    // Set by the Cardovane dataset: the next access reads the chunk again.
    bool m_reloadRequested = false;
    RootPath m_seismicPath;
    std::shared_ptr<CardovaneCompressed> m_seismic;
    RootPath m_sideFolder;
    RootPath m_storePath;
    RootPath m_shotTablePath;
    RootPath m_stationTablePath;
    std::shared_ptr<DataStore> m_store;
    RootPath m_projectPlace;
    RootPath m_versionFolder;
    RootPath m_shotCsvPath;
    RootPath m_receiverCsvPath;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    // Show the progress of the next coverage pass; cleared by every pass.
    bool m_coverageInteractive = false;
    int64_t m_picksWritten = 0;
    RootPath m_shotLookupPath;
    RootPath m_stationLookupPath;
    std::shared_ptr<Cardovane_Lookup> ShotLookup;
    std::shared_ptr<Cardovane_Lookup> StationLookup;

private:
    void open(bool forceRescan, bool allowSortGeneration);
    // Whether the names and the project folder may be used (reported when not).
    bool locationAllowed();
    void readDescription();
    void writeSample();
    // The chunk offset of a cell, or -1 when the cell cannot be had.
    int64_t cellAt(int64_t row, int64_t offset);
    void setCell(int64_t row, int64_t offset, uint32_t bits);
    std::shared_ptr<Table> tableFromCsv(const RootPath& path, const std::string& name);
    std::shared_ptr<Gather> emptyGather() const;

    std::shared_ptr<ProgressNotice> m_progress;
    // Chunk byte offsets of the cells written since the chunk was read.
    std::vector<uint64_t> m_dirtyCells;
    // The latest chunk read failed (reported once until a read succeeds).
    bool m_chunkReadFailed = false;
    unsigned m_coverageWorkers = 0;
};

}  // namespace Tarnwick
