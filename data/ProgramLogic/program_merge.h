#pragma once

#include "data/Gather/stream.h"

#include <QObject>

#include <chrono>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class AANS_Model;
struct AnalysisExtractionJob;
class Bounds;
class Branch;
class DataStore;
class DeltaX_DeltaY_Sort_Map;
class Dataset_Base;
class DiskTable_Base;
class Gather;
class Grid3D;
class IColumn;
class Line;
class Location;
class Model_Base;
class Model_DT;
class ModelGrid;
class MoveoutTrend_Azimuth;
class MoveoutTrendData;
class Offset_Sort;
class PickModData;
class Polygon;
class Table;
class TableFileManager;
class TomoVNS;

// The open merge: the in-memory object of one merge folder
// "<data root>/Merges/<name>" and the signal hub through which the windows of
// one process that show the merge keep in step. It creates the folder of a new
// merge, opens an existing one (description, shot and station tables brought
// up to the current columns, model grid, side files, dataset connections),
// and rewrites "Model" and "Description.file" whenever it is destroyed.
//
// The merge name must be a single path component (`path_name_valid`): a
// merge of any other name reports "Cannot create merge", creates nothing and
// stays not `valid()`; its operations then read and write nothing. Folder
// and stream names given to `path` and `path_streamFile` obey the same rule.
//
// Jobs make their own object for a run; windows share one per merge and data
// root through `open_shared`. `m_mutex` is recursive: the operations marked
// "locked" take it, and the signals they emit may call back into the merge
// on the same thread. Signals stay inside the process.
class Program_Merge : public QObject, public StreamMergeAccess {
    Q_OBJECT

public:
    // Creates a new geometry-only merge from the two tables (saved into
    // "ShotTable" and "StationTable", with "_BACKUP" copies).
    Program_Merge(const std::string& name, const std::string& projectPath, const std::shared_ptr<Table>& shotTable,
                  const std::shared_ptr<Table>& stationTable);
    // Creates the merge over a freshly built dataset (the merge builder).
    Program_Merge(const std::string& name, const std::string& projectPath, const std::string& datasetMethod,
                  bool flag);
    Program_Merge(const std::string& name, const std::string& projectPath, const char* datasetMethod, bool flag)
        : Program_Merge(name, projectPath, std::string(datasetMethod), flag)
    {
    }
    // Opens an existing merge (its folder is created when missing). Every
    // caller of the system passes false and -9999.
    Program_Merge(const std::string& name, const std::string& projectPath, bool standalone, int32_t standaloneIndex);
    ~Program_Merge() override;

    // The registry's merge of that name and data root, opened on first request.
    static std::shared_ptr<Program_Merge> open_shared(const std::string& name, const std::string& projectPath);

    // ---- identity and description -------------------------------------------------
    bool valid() const { return !m_mergePath.empty(); }
    std::string mergeName() const { return m_mergeName; }
    std::string projectPath() const { return m_projectPath; }
    std::shared_ptr<DataStore> dataStore() const { return m_description; }
    // The merge folder + "/Description.file"; takes no lock, creates nothing.
    std::string path_description() const;

    // ---- paths (locked; each folder created when missing) ----------------------------------
    // The merge folder + "/" + name. A name that is not a single path
    // component is reported with `refusal` and gives an empty path.
    std::string path(const std::string& name, const std::string& refusal = "Cannot create merge");
    std::string path_ShotTable() { return path("ShotTable"); }
    std::string path_StationTable() { return path("StationTable"); }
    std::string path_DatasetConnections() { return path("DatasetConnections"); }
    std::string path_SeismicDatasetConnections() { return path("Seismic_DatasetConnections"); }
    std::string path_DelayTime() { return path("DelayTime"); }
    std::string path_VNS() { return path("VNS"); }
    std::string path_SWI() { return path("SWI"); }
    std::string path_Velocity() { return path("Velocity"); }
    std::string path_Stacks() { return path("Stacks"); }
    std::string path_SortCMP() { return path("SortCMP"); }
    std::string path_OffsetSorts() { return path("OffsetSorts"); }
    std::string path_StaticsExport() { return path("StaticsExport"); }
    std::string path_Streams() { return path("Streams"); }
    std::string path_ProfileCollections() { return path("ProfileCollections"); }
    std::string path_ScreenCaps() { return path("ScreenCaps"); }
    // path_Streams() + "/" + stream + ".stream"; empty for a refused name.
    std::string path_streamFile(const std::string& stream, const std::string& refusal = "Cannot create merge");
    // A new, empty scratch folder under the data root's "ScratchDisk".
    std::string path_TempDisk();

    // ---- tables (locked) -------------------------------------------------------------------
    std::shared_ptr<Table> shot_table();
    std::shared_ptr<Table> station_table();
    void shot_table_load();
    void station_table_load();
    // The station table when the order is "Station", else the shot table.
    std::shared_ptr<Table> order_table();
    // Saves the column of both tables.
    void geometry_save(const std::string& column);

    // ---- datasets ------------------------------------------------------------------------
    int connection_count();
    // Null after a "bad index" report outside 0 .. count - 1.
    std::shared_ptr<Dataset_Base> connection(int index);
    // Reads the connection records into datasets and builds "Connectors".
    void connections_load();
    // A new dataset of the kind over the connection record (not loaded yet).
    std::shared_ptr<Dataset_Base> dataset_create_picks(const std::shared_ptr<Table>& shots,
                                                       const std::shared_ptr<Table>& stations,
                                                       const std::shared_ptr<DataStore>& record);
    std::shared_ptr<Dataset_Base> dataset_create_seismic(const std::shared_ptr<Table>& shots,
                                                         const std::shared_ptr<Table>& stations,
                                                         const std::shared_ptr<DataStore>& record);
    std::shared_ptr<Dataset_Base> dataset_create_cardovane(const std::shared_ptr<Table>& shots,
                                                           const std::shared_ptr<Table>& stations,
                                                           const std::shared_ptr<DataStore>& record);
    std::shared_ptr<Dataset_Base> dataset_create_sqlite(const std::shared_ptr<Table>& shots,
                                                        const std::shared_ptr<Table>& stations,
                                                        const std::shared_ptr<DataStore>& record);

    // ---- units and model grid --------------------------------------------------------------
    bool isFeet();
    double default_spacing();
    // Refitted first when it has fewer than 10 nodes.
    std::shared_ptr<ModelGrid> model_grid();
    std::shared_ptr<Grid3D> model_grid3d();
    void modelGrid_fit();
    void grid_save();
    void modelGrid_save();
    void grid_csv_save();
    void geometry_smooth_and_short_wavelength(const std::string& input, const std::string& smoothed,
                                              const std::string& shortWavelength, double radius, double shift);

    // ---- geometry ----------------------------------------------------------------------------
    // "DistanceMoved" (where the move exceeds 1) and "DirectionMoved" of every
    // row of both tables, from the current and initial coordinates; saved.
    void geometry_compute_moves();
    void geometry_convert_double_to_float(bool save);
    void geometry_convert_initial_fields_to_int(bool save);

    // ---- delay-time models (program_merge_models.cpp) -----------------------------------------
    // The merge's shared delay-time model of that name, opened from
    // "DelayTime/<name>" on the first request, or again with `reload`, and
    // kept in `m_modelsDelayTime`; a model opened here gets copies of the
    // merge's locations. Null, creating nothing, for a name that is not a
    // single path component and for a folder without "Description.file".
    // Locked.
    std::shared_ptr<Model_DT> delayTime_get(const std::string& name, bool reload);

    // ---- models and memory --------------------------------------------------------------------
    std::vector<std::pair<std::string, std::string>> models_list();
    void memory_share_and_account(const std::string& label);
    void models_memory_update();

    // ---- gathers across connections (locked) ----------------------------------------------------
    // Fills `gather` with the traces of every connection that holds the merge
    // shot or station ID, completed from the merge tables. Options "Plane"
    // and "ID" stay "Error" and -9999 when no connection holds the ID.
    void gather(const std::shared_ptr<Gather>& gather, int64_t id, const std::string& plane, bool polarity,
                std::vector<std::string>& headerNames, bool keepNames);
    // Every connection's time shift and phase rotation; takes no lock.
    void gather_connection_shifts(const std::shared_ptr<Gather>& gather);
    void gather_killed_update(const std::shared_ptr<Gather>& gather);
    void gather_polarity_update(const std::shared_ptr<Gather>& gather);
    // Completes a CMP gather read from a CMP sort: connection shifts, option
    // "Plane" "CMP", merge geometry, offsets, azimuths, polygon flags and
    // polarity; with `refresh` also the trace-table headers of every
    // connection. Nothing for a null gather.
    void gather_plane(const std::shared_ptr<Gather>& gather, bool refresh);
    // The DX/DY cell holding (dx, dy) of the named sort from every
    // connection (one thread each), in connection order, completed from the
    // merge tables. Options "Plane" "DX_DY", "DX", "DY", "DX_DY_Name".
    std::shared_ptr<Gather> gather_dxdy(double dx, double dy, const std::string& sortName);
    // The fold table of the named offset sort ("Minimum offset", "Maximum
    // offset", "Fold", one row per bin). An empty table "ERROR" when the sort
    // cannot be opened (no folder yet, a sort still being built, a refused
    // name); nothing is then kept, so a later call tries again.
    std::shared_ptr<Table> offsetSort_get(const std::string& sortName);
    // The folder names in "OffsetSorts".
    std::vector<std::string> offsetSort_list();
    // The bin of the named offset sort that holds `offset`, with the
    // trace-table headers of every connection and the merge geometry; an
    // empty gather when the sort cannot be opened. Options "Plane" "Offset",
    // "Offset_Name".
    std::shared_ptr<Gather> gather_offset(double offset, const std::string& sortName);
    // The shots (or stations) within `radius` of the gather's shot (station),
    // combined into one gather; null when the gather is null or its plane is
    // neither "Shot" nor "Station".
    std::shared_ptr<Gather> gather_neighbours(const std::shared_ptr<Gather>& gather, double radius);
    // `result` becomes a new gather holding the gathers of the IDs, in list
    // order, each read as `gather` reads it with polarity applied. Its options
    // read "Plane" "Error" and "ID" -9999: it is no gather of one ID.
    std::shared_ptr<Gather> gathers_combined(std::shared_ptr<Gather>& result, const std::vector<int64_t>& ids,
                                             const std::string& plane, bool polarity,
                                             std::vector<std::string>& headerNames, bool keepNames);
    // The other shots (stations) strictly closer than `radius` to the given
    // one, killed ones included, in table order; empty for an ID the table
    // does not hold. Takes no lock.
    std::vector<int64_t> shots_near(int64_t id, double radius);
    std::vector<int64_t> stations_near(int64_t id, double radius);
    // Reloads the cached delay-time model of that name from its folder;
    // nothing when it is not cached. The lock is held only to read the cache.
    void delayTime_reload(const std::string& modelName);
    // The model's profile locations become copies of the merge's, in order.
    // Takes no lock.
    void locations_to_model(const std::shared_ptr<Model_Base>& model);
    // Names of the DX/DY sorts of all connections, in order of first mention.
    std::vector<std::string> dxdy_list();
    // The fold map of the named sort summed over the connections whose map
    // has the first one's bin size; a copy of its own, so no dataset's
    // cached map is changed. Null when no connection has the sort.
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_get(const std::string& sortName);
    // Clears every dataset's gather cache, then says the lookups changed.
    void gather_cache_clear_all();
    // Reloads every dataset's random-access shot, then station, lookups, one
    // thread per dataset.
    void lookups_random_load_all();
    // True unless some connection has none (true without connections).
    bool has_shot_gathers();
    bool has_station_gathers();
    // One temporary analysis table per connection, in connection order, each
    // built on a thread of its own; the scratch folders go with the tables.
    // Delay time: each thread gets its own copy of the branch set.
    void disk_table_dt(std::vector<std::shared_ptr<DiskTable_Base>>& tables, const std::string& pickColumn,
                       int64_t decimation, const std::shared_ptr<Branch>& branch);
    // Tomography.
    void disk_table_dt(std::vector<std::shared_ptr<DiskTable_Base>>& tables, const std::string& pickColumn,
                       int64_t decimation, double minOffset, double maxOffset, float pickShift);
    // Walks the rows of the order table; the caller reads `m_iterator_gather`.
    bool gather_iterator_start(bool flag);
    bool gather_iterator_next();

    // ---- trace-table and pick operations across connections (locked) ------------------------------
    // Writes the gather's PickModified picks into every connection and clears
    // the flags; with `notify` also into the cached array-forming gathers,
    // then emits `signal_picks_modified`. Nothing without Counter or the pick
    // header.
    void gather_picks_save(const std::shared_ptr<Gather>& gather, const std::string& pickColumn, bool notify);
    void trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>& picks) override;
    void trace_column_add(const std::string& name);
    void trace_column_fill(const std::string& name, int32_t value);
    void trace_column_copy_float(const std::string& source, const std::string& target, bool onlySourcePositive,
                                 bool onlyTargetNegative);
    // (connection ID, counter) pairs; an empty list changes and emits nothing.
    void traces_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool killed);
    void gather_unkill_traces(const std::shared_ptr<Gather>& gather);
    std::vector<std::string> pick_column_names();

    // ---- pick-modification history -------------------------------------------------------------
    std::shared_ptr<Table> pickModHistory_load();
    // One row, then "PickModHistory.tbl" is rewritten; nothing before a load.
    void pickModHistory_append(const std::string& name, const std::string& action, const std::string& file);

    // ---- side files ---------------------------------------------------------------------------
    std::shared_ptr<Polygon> polygon() override;
    void polygon_load();
    void polygon_set(const std::shared_ptr<Polygon>& polygon);
    bool polygon_valid() override;
    void polygon_from_geometry();
    int location_count() const { return static_cast<int>(m_locations.size()); }
    std::shared_ptr<Location> location(int index);
    std::shared_ptr<Location> location_nearest(double x, double y);
    void locations_load();
    void locations_save();
    void locations_import_csv(const std::string& file);
    void locations_clear();
    void moveoutTrend_load();
    void moveoutTrend_save();
    std::vector<std::string> notes_text();
    void notes_add(const std::string& text);
    void notes_save();
    void history_append(const std::string& text, bool withTime, bool withBlank, bool save);
    std::vector<std::string> history_text();
    void history_save();

    // Emits `ipc_polygon_changed` with the merge name.
    void notify_polygon_changed();

    // ---- state -------------------------------------------------------------------------------
    std::recursive_mutex m_mutex;
    bool m_standalone = false;
    int32_t m_standaloneIndex = -9999;
    bool m_marine = false;
    std::string m_mergePath;
    std::string m_projectPath;
    std::string m_mergeName;
    std::string m_order;
    std::string m_orderOther;
    std::string m_datasetMethod;
    std::shared_ptr<Table> m_shotTempTable;
    std::shared_ptr<Table> m_stationTempTable;
    std::shared_ptr<TableFileManager> m_shotTableFiles;
    std::shared_ptr<TableFileManager> m_stationTableFiles;
    std::shared_ptr<DataStore> m_description;
    std::shared_ptr<ModelGrid> m_modelGrid;
    std::shared_ptr<Grid3D> m_grid3d;
    // Models already opened, by name (filled by the model registries).
    std::map<std::string, std::shared_ptr<AANS_Model>> m_modelsAANS;
    std::map<std::string, std::shared_ptr<TomoVNS>> m_modelsVNS;
    std::map<std::string, std::shared_ptr<Model_DT>> m_modelsDelayTime;
    std::shared_ptr<Bounds> m_rangeX;
    std::shared_ptr<Bounds> m_rangeY;
    std::vector<std::shared_ptr<Dataset_Base>> m_connections;
    std::shared_ptr<Table> m_connectors;
    std::shared_ptr<MoveoutTrendData> m_moveoutTrend;
    std::shared_ptr<MoveoutTrend_Azimuth> m_moveoutTrendAzimuth;
    std::shared_ptr<Line> m_line;
    std::shared_ptr<Polygon> m_polygon;
    bool m_hasGathers = false;
    std::shared_ptr<Table> m_pickModHistory;
    // Offset sorts opened so far, by name; an entry is never removed.
    std::map<std::string, std::shared_ptr<Offset_Sort>> m_offsetSorts;
    std::chrono::steady_clock::time_point m_pick_timer;
    int64_t m_picks_save_us = 0;
    bool m_gather_postprocess = true;
    // ---- digital-array-forming gathers (locked; program_merge_daf.cpp) ----
    // The shot or station gather `id` of `plane` ("Shot", "Station") with
    // every trace replaced by the sum of up to `tracesPerArray` nearest
    // traces (within `radius`) of each gather of the array: itself and up to
    // `count` - 1 nearest shots or stations within `radius`. Traces are
    // aligned by linear moveout at `moveoutVelocity` (with `linearMoveout`
    // non-zero) and, with `elevation`, by elevation times at
    // `replacementVelocity`; traces whose offset lies outside [`minOffset`,
    // `maxOffset`] are dropped. The gathers read stay cached for the next
    // call with the same plane and count and (within 1.0) radius and offset
    // range. An empty gather when the centre has no trace, and, after one
    // report and with the cache unchanged, when a velocity in use is not
    // positive.
    std::shared_ptr<Gather> gather_daf(int64_t id, const std::string& plane, int32_t count, int32_t tracesPerArray,
                                       double radius, int32_t linearMoveout, double moveoutVelocity, double minOffset,
                                       double maxOffset, bool elevation, double replacementVelocity,
                                       bool polarityIntoSamples);
    std::string m_daf_plane;
    int32_t m_daf_count = 0;
    double m_daf_radius = 0.0;
    double m_daf_min_offset = 0.0;
    double m_daf_max_offset = 0.0;
    // The gathers of the last completed call, prepared; the centre's entry is
    // its copy from before the forming.
    std::map<int64_t, std::shared_ptr<Gather>> m_daf_prior_map;
    std::shared_ptr<Gather> m_iterator_gather;
    std::string m_iterator_plane;
    int32_t m_iterator_index = -1;
    std::shared_ptr<Table> m_iterator_table;
    int32_t m_iterator_column = -1;
    double m_iterator_percent = 0.0;
    std::chrono::steady_clock::time_point m_gather_timer;
    int64_t m_gather_ms_total = 0;
    int64_t m_gather_ms_threads = 0;
    int64_t m_gather_ms_merge = 0;
    int64_t m_gather_ms_post = 0;
    std::vector<std::string> m_history;
    std::vector<std::string> m_notes;
    std::vector<std::shared_ptr<Location>> m_locations;
    std::map<std::shared_ptr<IColumn>, int64_t> m_columnMemoryShot;
    std::map<std::string, int64_t> m_columnMemoryShotByName;
    std::map<std::shared_ptr<IColumn>, int64_t> m_columnMemoryStation;
    std::map<std::string, int64_t> m_columnMemoryStationByName;
    // Base bytes, model bytes, total.
    int64_t m_memoryVNS[3] = {0, 0, 0};
    int64_t m_memoryAANS[3] = {0, 0, 0};
    int64_t m_memoryDelayTime[3] = {0, 0, 0};

Q_SIGNALS:
    void signal_notes_changed();
    void signal_history_changed();
    void signal_trace_column_added();
    void signal_locations_changed();
    void shot_station_lookup_modified();
    void signal_grid_modified();
    void signal_trend_modified();
    void signal_datums_modified();
    void signal_pick_event();
    void signal_geometry_corrections_updated();
    void signal_navigation();
    void signal_paint_basemaps();
    void signal_polarity_flipped();
    void signal_station_polarity_flipped(int64_t id);
    void signal_shot_polarity_flipped(int64_t id);
    void signal_shot_moved(int64_t id);
    void signal_station_moved(int64_t id);
    void signal_shot_killed(int64_t id, bool killed);
    void signal_station_killed(int64_t id, bool killed);
    void signal_shots_killed(std::vector<int64_t> list, bool killed);
    void signal_stations_killed(std::vector<int64_t> list, bool killed);
    void signal_traces_killed(std::vector<std::pair<int64_t, int64_t>> list, bool killed);
    void signal_database_modified();
    void signal_picks_modified(std::shared_ptr<PickModData> pmd);
    void ipc_mergeCoordsUpdates();
    void ipc_picksModified(std::string merge, std::shared_ptr<PickModData> pmd);
    void ipc_polygon_changed(std::string merge);
    void ipc_line(double x1, double y1, double x2, double y2);
    void ipc_selectShot(std::string merge, int64_t id);
    void ipc_selectStation(std::string merge, int64_t id);
    void ipc_selectLocation(std::string merge, double x, double y);
    void ipc_selectTrace(std::string merge, int64_t shot_id, int64_t station_id);

private:
    // Steps shared by the constructors: names and paths, and the two table
    // managers; false (after the report) for a refused name.
    bool setup(const std::string& name, const std::string& projectPath);
    void table_load(std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& files,
                    const char* tableName);
    std::shared_ptr<Table> table_get(std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& files,
                                     const char* tableName);
    void line_set();
    // A file directly in the merge folder; empty for a merge that is not valid.
    std::string file(const char* name) const;
    void upgrade_on_open();
    // The analysis-table work items of every connection, in order, with the
    // merge geometry and a fresh scratch folder each.
    std::vector<AnalysisExtractionJob> extraction_jobs(const std::string& pickColumn, int64_t decimation);
};

// The process-wide list of open merges behind `Program_Merge::open_shared`,
// in order of opening. Entries stay until the process ends.
class Program_Merge_Registry {
public:
    static Program_Merge_Registry& instance();

    std::recursive_mutex m_mutex;
    std::vector<std::shared_ptr<Program_Merge>> m_merges;

private:
    Program_Merge_Registry() = default;
};

}  // namespace Tarnwick
