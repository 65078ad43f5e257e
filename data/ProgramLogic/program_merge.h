#pragma once

#include "data/Gather/stream.h"
#include "data/Shared/dataroot.h"
#include "data/Shared/rootpath.h"

#include <QObject>

#include <chrono>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class AANS_Model;
struct AnalysisExtractionJob;
class Bounds;
class Branch;
class ColumnKeeper;
class CmpSortManager;
class DataStore;
class DeltaX_DeltaY_Sort_Map;
class Dataset_Base;
class DiskTable_Base;
class Gather;
class MergePickJournal;
class Grid3D;
class GridExtents;
class IColumn;
class Interpolator_EmptyGrid;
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
class ProgressNotice;
class Stack_Old;
struct Statics_Entry;
class Table;
class TableFileManager;
class TomoVNS;
class VelocityManager;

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
    Program_Merge(const std::string& name, const DataRoot& root, const std::shared_ptr<Table>& shotTable,
                  const std::shared_ptr<Table>& stationTable);
    // Creates the merge over a freshly built dataset (the merge builder).
    Program_Merge(const std::string& name, const DataRoot& root, const std::string& datasetMethod, bool flag);
    Program_Merge(const std::string& name, const DataRoot& root, const char* datasetMethod, bool flag)
        : Program_Merge(name, root, std::string(datasetMethod), flag)
    {
    }
    // Opens an existing merge (its folder is created when missing). Every
    // caller of the system passes false and -9999.
    Program_Merge(const std::string& name, const DataRoot& root, bool standalone, int32_t standaloneIndex);
    ~Program_Merge() override;

    // The registry's merge of that name and data root, opened on first request.
    static std::shared_ptr<Program_Merge> open_shared(const std::string& name, const DataRoot& root);

    // The display name of a "DatasetMethod" value ("Binary" for the picks-only
    // and seismic methods, "Hybrid" for any unknown one); the connection
    // table's "Storage" and the main window's "Database" column show it.
    static std::string storage_name(const std::string& datasetMethod);

    // ---- identity and description -------------------------------------------------
    bool valid() const { return m_mergeFolder.valid(); }
    std::string mergeName() const override { return m_mergeName; }
    // The data root the merge lies in (names nothing for a merge not `valid`).
    DataRoot dataRoot() const override { return m_root; }
    // "PickEvent" of the description record, "Peak" when it has none (the
    // record is left as it is).
    std::string pickEvent() const override;
    std::vector<std::string> pickColumnNames() override { return pick_column_names(); }
    std::shared_ptr<DataStore> dataStore() const { return m_description; }
    // The merge folder + "/Description.file"; takes no lock, creates nothing.
    RootPath path_description() const;

    // ---- paths (locked; a look-up makes no folder) ------------------------------------------
    // The merge folder + "/" + name. A name that is not a single path
    // component is reported with `refusal` and gives an empty path, and so
    // is (with a report naming the link) a folder reached through a link
    // that leads out of the data root; model folders (`path_aans`...) are
    // refused alike. A refused name or an invalid merge names nothing.
    RootPath path(const std::string& name, const std::string& refusal = "Cannot create merge");
    // `path`, with the folder made when missing: for an edit about to save
    // into it.
    RootPath folder_made(const std::string& name, const std::string& refusal = "Cannot create merge");
    RootPath path_ShotTable() { return path("ShotTable"); }
    RootPath path_StationTable() { return path("StationTable"); }
    RootPath path_DatasetConnections() { return path("DatasetConnections"); }
    RootPath path_SeismicDatasetConnections() { return path("Seismic_DatasetConnections"); }
    RootPath path_DelayTime() { return path("DelayTime"); }
    RootPath path_VNS() { return path("VNS"); }
    RootPath path_SWI() { return path("SWI"); }
    RootPath path_Velocity() { return path("Velocity"); }
    RootPath path_Stacks() { return path("Stacks"); }
    RootPath path_SortCMP() { return path("SortCMP"); }
    RootPath path_OffsetSorts() { return path("OffsetSorts"); }
    RootPath path_StaticsExport() { return path("StaticsExport"); }
    RootPath path_Streams() { return path("Streams"); }
    RootPath path_ProfileCollections() { return path("ProfileCollections"); }
    RootPath path_ScreenCaps() { return path("ScreenCaps"); }
    // path_Streams() + "/" + stream + ".stream"; names nothing for a refused
    // name.
    RootPath path_streamFile(const std::string& stream, const std::string& refusal = "Cannot create merge");
    // A new, empty scratch folder under the data root's "ScratchDisk".
    RootPath path_TempDisk();

    // ---- tables (locked) -------------------------------------------------------------------
    // The merge's shot and station tables, to read: their cells and columns
    // change only through the merge's own edits (flags_change, column_derive
    // and the geometry edits below), which store what they change, so that
    // memory never holds what the disk does not.
    std::shared_ptr<const Table> shot_table();
    std::shared_ptr<const Table> station_table();
    void shot_table_load();
    void station_table_load();
    // The station table when the order is "Station", else the shot table.
    std::shared_ptr<const Table> order_table();
    // The folders of the shot and station tables whose stored column list
    // was read damaged (reported once): such a table opens empty, and
    // nothing of it is written until the user repairs it.
    std::vector<std::string> tables_damaged();
    // The parts of the merge that a piece of work reads (`parts_damaged`).
    enum Parts : unsigned {
        // The shot and station tables: each column list and every column
        // file it names.
        Parts_Tables = 1u,
        // The datasets: each folder present inside a known data root and
        // opened, its trace data as long as its gather lookup says.
        Parts_Datasets = 2u,
        Parts_TablesAndDatasets = Parts_Tables | Parts_Datasets,
        // The datasets stored in the data roots (binary and SQLite), without
        // the connected Cardovane projects.
        Parts_StoredDatasets = 4u,
    };
    // The one check of what a job (or a window that writes) reads of the
    // merge, made where it is opened for that work and before anything is
    // written: one line per damaged part of `parts` ("StationTable column
    // Easting is damaged", "dataset 1 (\"Line1\") is missing or could not be
    // opened"), empty when every part read is whole; with a damaged dataset,
    // also where this opening set aside the pick write left unfinished for
    // it. A part not asked for may be damaged. Locked.
    std::vector<std::string> parts_damaged(unsigned parts);
    // Saves the column of both tables; true when both were written (a table
    // that lacks the column has nothing to write).
    [[nodiscard]] bool geometry_save(const std::string& column);
    // The file (for a table column: the column's file in its table folder)
    // of the latest save of this merge that failed; invalid while none did. The
    // merge's savers answer false after such a failure. Locked.
    RootPath saveFailure();
    // The same in words for a user: "Could not save <file>: <reason>" (the
    // reason of `VelmoraFileSystem::failure_reason`, so best asked on the
    // thread of the failed save, right after it). The operations that answer
    // a refusal text answer this one for a failed save.
    std::string save_failure_text();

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
    // "WaterVelocity" of the description, else the default of the merge's
    // units (5000 in feet, 1500 in metres). Reading stores nothing.
    double water_velocity();
    // Refitted first when it has fewer than 10 nodes.
    std::shared_ptr<ModelGrid> model_grid();
    std::shared_ptr<Grid3D> model_grid3d();
    void modelGrid_fit();
    // The savers below answer false when a file could not be written
    // (`saveFailure` names it); a merge that is not valid writes nothing
    // (true). Those of several files stop at the first that fails.
    //
    // "Model" and the grid's CSV copy.
    [[nodiscard]] bool grid_save();
    // "Model" and "Description.file".
    [[nodiscard]] bool modelGrid_save();
    [[nodiscard]] bool grid_csv_save();
    [[nodiscard]] bool geometry_smooth_and_short_wavelength(const std::string& input, const std::string& smoothed,
                                                            const std::string& shortWavelength, double radius,
                                                            double shift);

    // ---- geometry ----------------------------------------------------------------------------
    // "DistanceMoved" (where the move exceeds 1) and "DirectionMoved" of every
    // row of both tables, from the current and initial coordinates; saved.
    [[nodiscard]] bool geometry_compute_moves();
    // The loaded tables' double columns other than the coordinates and the
    // initial positions become float columns, in memory only: the stored
    // columns keep their type and values until the user saves a change of
    // them (opening a merge for a window or a job writes nothing).
    void geometry_convert_double_to_float();

    // ---- geometry edits (program_merge_geometry.cpp) ------------------------------------------
    // Each edit changes the in-memory tables, saves the changed columns at
    // once and then emits its signals. A point is found by its ID through the
    // table's ID map, rebuilt once when it lacks the ID. The edits answer
    // false when a changed column could not be saved (`saveFailure` names
    // it; the signals of a move are emitted all the same, since memory holds
    // the move, while a flag edit goes back in memory through flags_change
    // and emits no signal of the change); an edit refused or without effect
    // answers true.
    //
    // The shot's (station's) current position into the matching traces of
    // the gather, then offsets and azimuths; true when some trace changed.
    // False for an empty gather, one without ("Shot", "ShotID") (("Station",
    // "StationID")) and an ID the table does not hold.
    bool geometry_move_shot(const std::shared_ptr<Gather>& gather, int64_t id);
    bool geometry_move_station(const std::shared_ptr<Gather>& gather, int64_t id);
    // geometry_move_point on the shot (station) table, then
    // `signal_shot_moved` (`signal_station_moved`) and `signal_paint_basemaps`.
    [[nodiscard]] bool notify_shot_moved(int64_t id, double easting, double northing, bool save);
    [[nodiscard]] bool notify_station_moved(int64_t id, double easting, double northing, bool save);
    // Moves the row of `id` to (easting, northing) and writes its move
    // distance and direction (where those columns exist); with `save` the
    // four columns are stored (a failure is kept for `saveFailure`). The
    // row, or -1 (nothing changed) for an ID the table does not hold.
    int64_t geometry_move_point(const std::shared_ptr<const Table>& table, int64_t id, double easting, double northing,
                                bool save);
    // Every current position of both tables back to its initial position,
    // then the moves; `signal_database_modified`, `signal_paint_basemaps`.
    [[nodiscard]] bool geometry_reset_to_initial();
    // The one way a flag column ("Killed", "Polarity") of a merge geometry
    // table changes: the cells of the rows := their values, then the column
    // stored (also when no cell changed). A table without the column gets it
    // filled with `missing` first. When the save fails, the column in memory
    // (the views share it) is put back as the disk holds it, dropped again
    // when the edit added it, so that no later save of the column stores the
    // change told as not saved: false then, and `saveFailure` names the file.
    // A table this merge does not store, or a row outside it, changes
    // nothing (reported). Locked.
    [[nodiscard]] bool flags_change(const std::shared_ptr<const Table>& table, const std::string& column,
                                    const std::vector<std::pair<uint64_t, int32_t>>& cells, int32_t missing);
    // "Killed" of the point := 1 or 0, saved, then `signal_shot_killed`
    // (`signal_station_killed`) and `signal_paint_basemaps`. An ID the table
    // does not hold is reported ("Bad ID") and changes nothing.
    [[nodiscard]] bool geometry_kill_shot(int64_t id, bool killed);
    [[nodiscard]] bool geometry_kill_station(int64_t id, bool killed);
    // The same for every ID of the list, saved once, then one
    // `signal_shots_killed` (`signal_stations_killed`). Every ID is checked
    // first: one the table does not hold is reported ("Bad ID") and the list
    // changes nothing, in memory or on disk. An empty list does nothing.
    [[nodiscard]] bool geometry_kill_shots(const std::vector<int64_t>& ids, bool killed);
    [[nodiscard]] bool geometry_kill_stations(const std::vector<int64_t>& ids, bool killed);
    // "Killed" := 0 in every row and stored; `signal_database_modified`.
    // When the save fails, memory keeps the flags the disk holds, so that no
    // later save of the column stores the unkill told as not saved.
    [[nodiscard]] bool geometry_unkill_shots();
    [[nodiscard]] bool geometry_unkill_stations();
    // "Polarity" of the point := its negative, saved; then
    // `signal_shot_polarity_flipped` (`signal_station_polarity_flipped`). An
    // ID the table does not hold changes nothing and emits nothing. A table
    // without the column gets it filled with 1 first.
    [[nodiscard]] bool geometry_flip_shot_polarity(int64_t id);
    [[nodiscard]] bool geometry_flip_station_polarity(int64_t id);
    // destination := source (by the source's type), resp. source * factor
    // (double), in the shot and then the station table; both saved;
    // `signal_database_modified`. A destination that `id_column_name`
    // refuses is reported and nothing changes, so the record IDs stay. Whole
    // or not at all (`column_derive`).
    [[nodiscard]] bool geometry_column_copy(const std::string& source, const std::string& destination);
    [[nodiscard]] bool geometry_column_multiply(const std::string& source, const std::string& destination,
                                                double factor);
    // The one way a column of both geometry tables is derived from others:
    // `fill(table, name)` writes it into a copy of each table (nothing else
    // the fill writes reaches the merge's tables), then it is stored, shots
    // first. When a save fails, both tables go back to what they held, in
    // memory and on disk: memory to what the files hold (a view sharing a
    // column object may have changed it before the call), a column no file
    // holds as memory held it, and a column the change added is dropped and
    // its file removed. The answer is false with `saveFailure` naming the
    // file.
    // A flag column ("Killed" kept 0 or 1, "Polarity") changes through
    // flags_change.
    [[nodiscard]] bool column_derive(const std::string& destination,
                                     const std::function<void(Table&, const std::string&)>& fill);
    // The one way work writes value columns of one of the merge's tables
    // (shot_table or station_table): `fill` writes the named columns into a
    // copy of the table, they come over into the table (nothing else the
    // fill writes does), then they are stored. When a save fails, the
    // columns go back to what they held, in memory and on disk, as
    // column_derive's do (a column the change added is dropped and its file
    // removed), and the answer is false with `saveFailure` naming the file.
    // A flag or ID column is refused before the fill runs, as a save of its
    // file that failed (the file layer's failure_reason for it says why); a
    // table this merge does not hold is told on the merge's folder. Nothing
    // changes.
    [[nodiscard]] bool columns_write(const std::shared_ptr<const Table>& table, const std::vector<std::string>& names,
                                     const std::function<void(Table&)>& fill);
    // True for a name that is not empty and neither "ShotID" nor "StationID"
    // (letter case counts): a column that may be overwritten.
    static bool id_column_name(const std::string& name);
    // True for "Killed" and "Polarity" (letter case ignored): the flag
    // columns, which change only through flags_change.
    static bool flag_column_name(const std::string& name);
    // The edited table's column into the merge table's rows of the same IDs;
    // saved when a row changed, and with `notify` `signal_database_modified`.
    // True when a row changed; false, changing nothing, when either table
    // lacks the column or the edited table is null. `stored` is false when
    // the changed column could not be saved (`saveFailure`).
    bool shot_table_column_merge(const std::shared_ptr<const Table>& edited, const std::string& column, bool notify,
                                 bool& stored);
    bool station_table_column_merge(const std::shared_ptr<const Table>& edited, const std::string& column, bool notify,
                                    bool& stored);
    // The range of the column over the live rows of both tables; not valid
    // when no live row has it. Locked.
    std::shared_ptr<Bounds> geometry_bounds(const std::string& column);
    // The listed columns of both tables (with `whole`, every column the
    // stored lists name now: a job may have added some) read again from
    // their folders into the tables in place, so that the views sharing
    // them see what a job stored; nothing is written. A table whose folder
    // is gone is reported once and left as it is.
    void columns_reload(const std::vector<std::string>& names, bool whole);
    // Both tables read again from their folders, with "Killed" (0) and
    // "Polarity" (1) made sure of; the models open through this merge then
    // share the columns of the tables read. Locked.
    void geometry_reload();
    // Drops the initial-position, move and offset-range columns from the
    // loaded tables in memory; nothing on disk changes.
    void geometry_header_names();
    // Lets go of the loaded tables: the next use loads them again. No lock.
    void geometry_release();
    // Deletes the stored columns of residual-statics runs of both tables and
    // reloads the tables; `signal_database_modified` when one went.
    void residual_statics_delete();
    // "GeometryModifications/<time stamp>" with the polarity, move and kill
    // files of both tables; the folder. Empty when a file could not be
    // written: then no part of the export is left, and `failure` (when
    // given) says why. Empty too, making no folder, when no row of either
    // table is reversed, moved by more than 1 m or killed (`failure` is then
    // `kNoGeometryModifications`).
    std::string geometry_modifications_export(std::string* failure = nullptr);
    // Whether a row of either table is reversed, moved or killed.
    bool geometry_modifications_exist();
    static constexpr const char* kNoGeometryModifications =
        "no shot or station is reversed in polarity, moved by more than 1 m or killed";
    // Turns the initial positions by the angle (degrees, counter-clockwise
    // from east) about the coordinate origin, raises the initial elevations
    // and moves the smallest live initial easting and northing onto the
    // disguise's origin (coordinate_disguise.h); then
    // geometry_reset_to_initial. Without a live row in either table nothing
    // changes (reported).
    [[nodiscard]] bool geometry_obfuscate(double angleDegrees);

    // ---- kill lists, duplicate shots and column repair (program_merge_kills.cpp) ----------------
    // "shot_duplicates.txt" in the merge folder, created or overwritten with
    // `shot_duplicates_text` of the shot table; the file's path, empty (and
    // nothing written) when it cannot be written.
    std::string shot_duplicates_report();
    // Every pair of rows i < j closer than 10 units (dE^2 + dN^2 < 100),
    // killed rows included: the line of row i before its first pair, then a
    // tab-indented line of row j with its distance (six significant digits).
    // Rows are numbered from 0; "ID", "Line" and "Point" are the ID,
    // LineNumber and PointNumber cells as integers. Each column is looked up
    // once; a missing one reads -9999 in every row.
    static std::string shot_duplicates_text(const std::shared_ptr<Table>& shots);
    // The point numbers of an Echos kill list: each line keeps its letters,
    // digits and blanks, pieces are cut at blanks, and a piece reads as the
    // integer of its leading digits (0 when it begins with a letter). A piece
    // whose number does not fit 64 bits, or is too large for a point number
    // (int32), is skipped; `skipped` counts them, and a call that skipped any
    // prints one line.
    static std::set<int32_t> echos_kill_set(const std::vector<std::string>& lines, int64_t& skipped);
    // Killed := 1 for the shots whose PointNumber, then whose PointIndex, is
    // in the set (a pass whose column is missing changes nothing); the
    // shot table's Killed column is saved in any case through flags_change
    // (false when it could not be: `saveFailure`). No signal.
    [[nodiscard]] bool geometry_kill_listed_shots(const std::set<int32_t>& values);
    // The values of the column outside [low, high], and those of killed rows,
    // replaced by values interpolated from the valid rows of both tables on a
    // 300-unit grid (Interpolator_Geometry); the column saved for both tables
    // and `signal_database_modified`. False, changing, saving and emitting
    // nothing, when the tables give the interpolator no coordinates.
    // `stored` is false when the column could not be saved (`saveFailure`).
    bool geometry_interpolate_bad(const std::string& column, double low, double high, bool& stored);

    // ---- model and sort registries (program_merge_models.cpp) ------------------------------------
    // Items live in kind folders of the merge ("DelayTime", "AANS", "VNS",
    // "SWI", "Velocity", "Stacks", "SortCMP"; each made by the first item
    // written into it, never by a look-up or a list) and
    // are named by single path components: an item name that is not one
    // (`path_name_valid`) is reported and refused, and nothing is made or
    // opened for it. Lists are sorted by bytes.
    //
    // The model folders of the kind: every plain folder of it (no link)
    // whose name is a model name, whatever it holds, so that a damaged model
    // (its description missing) is offered and its opening says what is
    // damaged. Nothing is deleted. Locked.
    std::vector<std::string> delayTime_list();
    std::vector<std::string> aans_list();
    std::vector<std::string> vns_list();
    // What is damaged in the listed delay-time, AANS and VNS models, as each
    // model's opening says it ("; " between them); empty while every one is
    // whole. For the work that takes every model (the statics). Locked.
    std::string models_damage();
    int delayTime_count();
    // The folder <kind folder>/<name> exists (no validity test). Locked.
    bool delayTime_exists(const std::string& name);
    bool aans_exists(const std::string& name);
    bool vns_exists(const std::string& name);
    // <kind folder>/<name>, not created; names nothing for a refused name.
    // Locked.
    RootPath path_delayTime(const std::string& name);
    RootPath path_aans(const std::string& name);
    RootPath path_vns(const std::string& name);
    // The merge's shared model of that name, opened on the first request (or
    // again with `reload`, which replaces the cache entry; holders of the
    // earlier object keep it) with the merge's own tables. A delay-time or
    // VNS model opened here gets copies of the merge's locations. Null,
    // creating nothing, for a refused name and for a folder without
    // "Description.file"; `vns_get` says so for a missing folder. A model
    // with a damaged stored part (`Model_Base::parts_damaged`) is never
    // handed out: null, said once on standard output, and left out of the
    // cache so that the next request reads the folder again. Locked.
    std::shared_ptr<Model_DT> delayTime_get(const std::string& name, bool reload) override;
    std::shared_ptr<AANS_Model> aans_get(const std::string& name, bool reload) override;
    std::shared_ptr<TomoVNS> vns_get(const std::string& name, bool reload) override;
    // The same opening for work that must say why it cannot read the model:
    // null with `refusal` naming the model and why (a refused name, no such
    // model folder, a folder that is not one, or each damaged part with its
    // counts); `refusal` is empty when the model is handed out. Locked.
    std::shared_ptr<Model_DT> delayTime_open(const std::string& name, bool reload, std::string& refusal);
    std::shared_ptr<AANS_Model> aans_open(const std::string& name, bool reload, std::string& refusal);
    std::shared_ptr<TomoVNS> vns_open(const std::string& name, bool reload, std::string& refusal);
    // The delay-time (VNS, AANS) cache holds the name; inserts nothing. Locked.
    bool delayTime_cached(const std::string& name);
    bool vns_cached(const std::string& name);
    bool aans_cached(const std::string& name);
    // Drops the cache entry and deletes the model folder, only when it lies
    // inside the kind folder (not through a link). Locked.
    void delayTime_remove(const std::string& name);
    // The cached model's own table, else the table read from the model's
    // "ShotTable" ("StationTable") without the geometry columns that the
    // merge tables hold; nothing is opened or cached.
    std::shared_ptr<Table> delayTime_shot_table(const std::string& name) override;
    std::shared_ptr<Table> delayTime_station_table(const std::string& name) override;
    std::shared_ptr<Table> aans_shot_table(const std::string& name) override;
    std::shared_ptr<Table> aans_station_table(const std::string& name) override;
    std::shared_ptr<Table> vns_shot_table(const std::string& name) override;
    std::shared_ptr<Table> vns_station_table(const std::string& name) override;
    // The inversion folders, listed as the model folders above.
    std::vector<std::string> swi_list();
    RootPath path_swi(const std::string& name);
    // A new velocity set with its time axis, saved; false when it could not
    // be (a refused name writes nothing: true). Locked.
    [[nodiscard]] bool velocity_create(const std::string& name, float time0, float digi, int count);
    // A new manager on the set's folder (created when missing) at each call.
    std::shared_ptr<VelocityManager> velocity_get(const std::string& name);
    std::vector<std::string> velocity_list();
    RootPath path_velocity(const std::string& name);
    // A new legacy stack on the folder (created when missing). Locked.
    std::shared_ptr<Stack_Old> stack_open(const std::string& name);
    std::vector<std::string> stacks_list();
    RootPath path_stack(const std::string& name);
    std::vector<std::string> cmpSort_list();
    // A new manager on "SortCMP/<name>" at each call; no existence test.
    std::shared_ptr<CmpSortManager> cmpSort_get(const std::string& name);

    // ---- ray-path coverage and spatial operations (program_merge_spatial.cpp) ------------------
    // The coverage grid of a new model over the extents (origin, cell size,
    // angle and counts): "RayPath_Coverage", "Fold", "RayPath_MinOffset" and
    // "RayPath_MaxOffset" from the connections' stored coverages, or, with
    // `allowHulls` while some connection has none, from the hulls of the
    // connections' shots and stations. When the hulls cannot serve, the
    // notice (none in jobs) says "Must compute raypath coverage" before the
    // coverages are computed from the traces; it is shown while the merge's
    // mutex is free. Locked otherwise.
    void rayPath_Prep(const std::shared_ptr<GridExtents>& extents, bool allowHulls,
                      const std::shared_ptr<ProgressNotice>& notice = nullptr);
    // The hull approximation on the grid `rayPath_Prep` set up; false when
    // some connection has no hull of 3 vertices (or there is no grid). Locked.
    bool rayPath_Prep_hulls();
    // Every connection's "ConvexHull" from its live shots and stations,
    // stored in its information record and saved (hulls of 3 vertices or
    // more only). Takes no lock.
    void convex_hulls();
    // Empties the coverage grid. Locked.
    void rayPath_reset();
    // An interpolator over the live survey with the merge's inline bin size
    // as cell (two cells more than the range needs along each axis, so that
    // the last points are kept), holding the column of the live shots and/or
    // stations
    // (`polygonUsage`: 0 all, 1 inside the merge polygon, 2 outside). Without
    // a live point or a usable cell size, a 2 x 2 one holding nothing (after
    // a report).
    std::shared_ptr<Interpolator_EmptyGrid> interpolator_create(const std::string& column, bool useShots,
                                                                bool useStations, int polygonUsage);
    // Live elevations strictly between -1 and 1 and the smallest live water
    // depth above 1. False (after a report) without live rows.
    bool is_marine();
    // "Killed" := 1 for the shots (stations) inside the merge polygon, saved;
    // `signal_database_modified`. Nothing without a polygon of 3 vertices.
    // False when the column could not be saved (`saveFailure`; memory goes
    // back through flags_change).
    [[nodiscard]] bool shots_inside_polygon();
    [[nodiscard]] bool stations_inside_polygon();
    // `m_rangeX`, `m_rangeY` over the live shots and stations, stored in the
    // description record ("RangeX", "RangeY"), which is saved with the grid;
    // true when both are valid. Locked.
    bool range_compute();
    // The range, computed first when it is not valid. Locked.
    std::shared_ptr<Bounds> range_x();
    std::shared_ptr<Bounds> range_y();
    // Drops the cached models that nobody but the cache holds. Locked.
    void model_cache_release();

    // ---- polygon edits of geometry columns (program_merge_spatial.cpp) ------------------------
    // Each changes `column` of the chosen tables on one side of the merge
    // polygon through the merge's edits (columns_write, a flag through
    // flags_change), each table stored, then emits `signal_database_modified`.
    // The text of a refusal ("Polygon not valid", "No points to interpolate
    // from"), which changes, saves and emits nothing; empty when done. A
    // table lacking the column is left alone. A change that could not be
    // saved answers `save_failure_text`, and its table holds what it held.
    //
    // Every row (killed ones too) on the side: inside, or with `outside` the
    // rows outside. A "Killed" value is 1 unless it is 0.
    std::string polygon_column_set_value(const std::string& column, double value, bool modifyShots,
                                         bool modifyStations, bool outside);
    // The live rows on the side (inside with `inside`, else outside) take
    // the value grid built from the live points of the other side (used
    // tables only), filled with a 16-cell window, weighted; station table
    // first, then shot table. The flags ("Killed", "Polarity") are not
    // interpolated: refused.
    std::string polygon_column_interpolate(const std::string& column, bool modifyShots, bool modifyStations,
                                           bool useShots, bool useStations, bool inside);
    // The value grid from all live points of the used tables, filled as
    // above and smoothed over trunc(radius / crossline bin) + 1 cells (3 to
    // 200), into the live rows on the side.
    std::string polygon_column_smooth(const std::string& column, double radius, bool modifyShots,
                                      bool modifyStations, bool useShots, bool useStations, bool inside);

    // ---- project grid definition (program_merge_spatial.cpp) ------------------------------------
    // Each builds the grid in a copy; only a grid that was built replaces
    // the merge's, which is then saved (`grid_save`) and announced
    // (`signal_grid_modified`). A refusal keeps the grid and saves nothing.
    // Refusal text, or empty when done: "No live shots or stations"; a grid
    // that could not be saved answers `save_failure_text`.
    std::string grid_define_with_angle(double binSize, double angleRadians);
    std::string grid_define_autofit(double binSize);
    // A rejected file is shown through the notice by the grid reader; false.
    // A grid that could not be saved is shown through the notice ("Grid not
    // saved", `save_failure_text`); false.
    bool grid_import_csv(const RootPath& path, const std::shared_ptr<ProgressNotice>& notice);
    // Live ("Killed" 0) shots and stations with "Easting" and "Northing".
    int64_t live_point_count();

    // ---- statics export and statics options (program_merge_statics.cpp) ----------------------
    // Statics columns are the model table columns named "Statics_..." or
    // "STATICS_..."; their suffix is the rest of the name.
    //
    // Collects every model's statics, then writes
    // "StaticsExport/<stamp>/<stamp>_legend.txt", "<stamp>_shot.csv" and
    // "<stamp>_station.csv" (the merge's columns and one "V_<n>" column per
    // model statics column, unquoted); the folder. The folder is new ("_2",
    // "_3", ... added to a stamp taken within the same second). Empty when
    // anything could not be written, or a model is damaged (nothing is then
    // written): then no part of the export is left, and `failure` (when
    // given) says what failed and why.
    std::string statics_export(std::string* failure = nullptr);
    // Rebuilds the legend, the two statics tables (copies of the merge's
    // tables with the export columns), the export names and the next
    // number (from 100). Locked.
    void statics_collect();
    void statics_collect_model(const std::string& kind, const std::string& name, const RootPath& modelPath);
    // Rebuilds `m_staticsEntries` from every model; none, and what is
    // damaged (`models_damage`), while a model is damaged. Locked.
    [[nodiscard]] std::string statics_entries_build();
    void statics_entries_add(const std::string& kind, const std::string& name, const RootPath& modelPath);
    // "StaticsExport/<stamp>/<kind folder>/<model>/<suffix>___shot.csv" (and
    // ".txt", and the station pair) for every statics column of every model,
    // with the listed columns ("STATIC_FIELD" for the statics column itself);
    // the folder. A suffix that cannot be part of a file name is reported and
    // that column skipped. A failed write ends it as `statics_export` does.
    // A merge without a statics field (`statics_column_list` empty) makes no
    // folder: empty, with `failure` saying there is nothing to export.
    std::string statics_export_models(const std::vector<std::string>& shotColumns,
                                      const std::vector<std::string>& stationColumns,
                                      std::string* failure = nullptr);
    // "<kind folder>,<model>,<column>" for the statics columns stored by every
    // model folder, read from the stored column lists.
    std::vector<std::string> statics_column_list();
    // The record "StaticsOptions" of the merge folder; an empty one when
    // there is none.
    std::shared_ptr<DataStore> staticsOptions_load();
    // Nothing for a null record (true); false when it could not be written.
    [[nodiscard]] bool staticsOptions_save(const std::shared_ptr<DataStore>& options);

    std::vector<std::string> m_staticsLegend;
    std::shared_ptr<Table> m_tempShotTable;
    std::shared_ptr<Table> m_tempStationTable;
    int m_staticsNextNumber = 100;
    std::map<std::string, std::string> m_staticsExportNames;
    std::map<std::string, std::shared_ptr<Statics_Entry>> m_staticsEntries;

    // ---- models and memory --------------------------------------------------------------------
    std::vector<std::pair<std::string, std::string>> models_list();
    // The models some window still holds: `model_cache_release` first, then
    // ("VNS", name), ("AANS", name), ("DelayTime", name) of the caches, each
    // kind in name order. Locked.
    std::vector<std::pair<std::string, std::string>> models_open();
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
    // What gather_killed_update and then gather_polarity_update do, in one
    // pass over the traces where the station table has nothing for the
    // gather (no station IDs); with `flagKilledShots`, then what
    // Tools_Gather::flag_killed_shot_traces does, in the same pass.
    void gather_killed_polarity_update(const std::shared_ptr<Gather>& gather, bool flagKilledShots = false);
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
    // name); nothing is then kept, so a later call tries again. A sort found
    // damaged (at its opening, or by a gather read since) gives "ERROR" too,
    // with `refusal` (when given) naming its damaged parts.
    std::shared_ptr<Table> offsetSort_get(const std::string& sortName, std::string* refusal = nullptr);
    // The named offset sort, opened once and kept while whole: the one every
    // later read of the sort goes through. Null where offsetSort_get gives
    // "ERROR", with `refusal` alike.
    std::shared_ptr<Offset_Sort> offsetSort_open(const std::string& sortName, std::string* refusal = nullptr);
    // What is damaged in a sort that a read found damaged, reported the
    // first time; empty while the sort is whole.
    static std::string offsetSort_damage(const Offset_Sort& sort);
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
    std::shared_ptr<Gather> gather_neighbours(const std::shared_ptr<Gather>& gather, double radius) override;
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
    // Some connection had shot or station gathers when the connections were
    // loaded.
    bool has_seismic() const { return m_hasGathers; }
    // "Shot" or "Station": the gather order of the merge's datasets.
    const std::string& gather_order() const { return m_order; }
    // Every connection, in order, reads its trace table from disk again on
    // next use (`Dataset_Base::trace_table_set_flag`).
    void trace_tables_mark_changed();
    // True unless some connection has none (true without connections).
    bool has_shot_gathers();
    bool has_station_gathers();
    // One temporary analysis table per connection, in connection order, each
    // built on a thread of its own; the scratch folders go with the tables.
    // Delay time: each thread gets its own copy of the branch set. The
    // reason when a dataset's walk stopped before its end (its trace table
    // and its connection disagree): the tables are then cleared. Empty
    // otherwise.
    std::string disk_table_dt(std::vector<std::shared_ptr<DiskTable_Base>>& tables, const std::string& pickColumn,
                              int64_t decimation, const std::shared_ptr<Branch>& branch);
    // Tomography.
    std::string disk_table_dt(std::vector<std::shared_ptr<DiskTable_Base>>& tables, const std::string& pickColumn,
                              int64_t decimation, double minOffset, double maxOffset, float pickShift);
    // Walks the rows of the order table; the caller reads `m_iterator_gather`.
    bool gather_iterator_start(bool flag);
    bool gather_iterator_next();

    // ---- trace-table and pick operations across connections (locked) ------------------------------
    // Writes the gather's PickModified picks into every connection and clears
    // the flags; with `notify` also into the cached array-forming gathers,
    // then emits `signal_picks_modified`. Nothing without Counter or the pick
    // header (true). False when a connection could not write its picks: the
    // flags then stay set, so that the next save writes them again.
    [[nodiscard]] bool gather_picks_save(const std::shared_ptr<Gather>& gather, const std::string& pickColumn, bool notify);
    // Written through `picks_write_everywhere`: the picks change in every
    // connection or in none.
    [[nodiscard]] bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>& picks) override;
    // One connection's part of a pick write: connection `k` gives its picks
    // to `add` (pick column, Counter, pick), in order; false ends the write,
    // nothing changed.
    using PickAdd = std::function<void(const std::string& column, int64_t counter, float pick)>;
    using PickProducer = std::function<bool(size_t k, Dataset_Base& dataset, const PickAdd& add)>;
    // Writes the picks `produce` gives into the connections so that the
    // merge's picks change in all of them or in none, whatever ends the
    // process (`MergePickJournal`): a column name that is refused or that a
    // connection with picks lacks changes nothing. False when the picks did
    // not land everywhere, `picks_failure_text` then saying why; picks that
    // were committed but not all written are finished by the next pick write
    // or opening of the merge.
    [[nodiscard]] bool picks_write_everywhere(const PickProducer& produce);
    std::string picks_failure_text() override;
    // How many picks the pick writes of this opening stored (committed, so
    // that they land in every connection): what a run that failed part way
    // has changed.
    int64_t picks_landed();
    // The connection of that failure (`m_picks_save_failure`, read locked).
    RootPath picks_failure_path();
    // A pick history entry: the column, what wrote it, the flow options file.
    struct PickHistoryEntry {
        std::string column;
        std::string action;
        std::string file;
    };
    // From `picks_gather_begin` to `picks_gather_commit` (or `_drop`), the
    // pick writes of this opening are gathered into one journal and change
    // nothing: the commit lands them all with their history entries, in
    // every connection, or none of them, whatever ends the process. A write
    // refused meanwhile (a column no connection can take, a journal that
    // cannot be kept) fails the gathering: the commit then stores nothing.
    // The lock of the merge's pick writes is held only during the commit.
    void picks_gather_begin();
    // False when nothing was stored (`picks_failure_text` says why; no
    // entry made) or when the picks were committed but not all written (the
    // next opening finishes them and their entries). Without any pick
    // gathered, the entries are made at once.
    [[nodiscard]] bool picks_gather_commit(const std::vector<PickHistoryEntry>& entries);
    // Lets the gathered picks go: none is stored.
    void picks_gather_drop();
    // Picks gathered since `picks_gather_begin`.
    int64_t picks_gathered();
    // Each of these three is done on every connection's trace table. False
    // when a connection's column did not land; `failed` (when given) is then
    // the path of the first such dataset.
    // Adds the float column (see `Dataset_Base::trace_column_add`).
    [[nodiscard]] bool trace_column_add(const std::string& name, RootPath* failed = nullptr);
    // The value into the column.
    [[nodiscard]] bool trace_column_fill(const std::string& name, int32_t value, RootPath* failed = nullptr);
    // The source into the target column under the two conditions.
    [[nodiscard]] bool trace_column_copy_float(const std::string& source, const std::string& target,
                                               bool onlySourcePositive, bool onlyTargetNegative,
                                               RootPath* failed = nullptr);
    // (connection ID, counter) pairs; an empty list changes and emits nothing.
    void traces_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool killed);
    void gather_unkill_traces(const std::shared_ptr<Gather>& gather);
    std::vector<std::string> pick_column_names();

    // ---- pick-modification history -------------------------------------------------------------
    std::shared_ptr<Table> pickModHistory_load();
    // One row, then "PickModHistory.tbl" is rewritten; nothing before a load
    // (true). False when the file could not be written (`saveFailure`).
    [[nodiscard]] bool pickModHistory_append(const std::string& name, const std::string& action,
                                             const std::string& file);
    // `pickModHistory_append` (the history loaded first when it was not)
    // unless an entry of the same column and file is there: what finishing
    // an unfinished pick write enters, however often it is finished.
    [[nodiscard]] bool pickModHistory_enter(const std::string& name, const std::string& action,
                                            const std::string& file);

    // ---- the pick version dialogs start with (program_merge_picks.cpp) ---------------------------
    // True when some trace of some connection holds a pick of the column: a
    // finite value above 0 (a trace without a pick holds -9999 or 0). The
    // column is read in row windows and the scan stops at the first pick; a
    // column found holding picks is remembered until this object changes
    // picks or trace columns. Locked.
    bool pick_column_holds_picks(const std::string& name);
    // The pick version last picked or edited in this merge, by any process:
    // "PickVersion" of the merge record "PickVersionLast", else the last
    // pick column of the pick-modification history, else empty. Merges that
    // predate the record read as before.
    std::string pick_version_last();
    // Records `name` as the pick version last picked or edited (the record is
    // rewritten only when the name changes). Pick saves of the picking
    // windows, the pick columns of processing flows and column copies call
    // it; the predicted picks of the tomography jobs do not.
    void pick_version_touched(const std::string& name);
    // The pick version a dialog offers first: the first of the last picked or
    // edited version, `preferred` (a dialog's remembered choice), "Pick_User"
    // and then the merge's pick columns in order that holds picks; when none
    // does, `preferred`, else "Pick_User" (the job then refuses the column).
    std::string pick_version_default(const std::string& preferred = std::string());
    std::string m_pickVersionLast;
    std::set<std::string> m_pickColumnsHeld;

    // ---- side files ---------------------------------------------------------------------------
    std::shared_ptr<Polygon> polygon() override;
    void polygon_load();
    // The polygon (empty for null), saved into the merge: false when that
    // failed (`saveFailure` names the file).
    [[nodiscard]] bool polygon_set(const std::shared_ptr<Polygon>& polygon);
    bool polygon_valid() override;
    // Why the polygon cannot be used by an edit or a kill, with what to do
    // (there is none yet, or it has fewer than 3 corners); empty when valid.
    std::string polygon_refusal();
    // The outline of the geometry as the polygon, saved as `polygon_set`
    // does; nothing (true) for fewer than 3 outline points.
    [[nodiscard]] bool polygon_from_geometry();
    int location_count() const { return static_cast<int>(m_locations.size()); }
    std::shared_ptr<Location> location(int index);
    std::shared_ptr<Location> location_nearest(double x, double y);
    void locations_load();
    // False when the file could not be written (`saveFailure`).
    [[nodiscard]] bool locations_save();
    // Replaces the locations by those of a CSV file (lines of name, X, Y, Z
    // start a location, lines of two numbers add a depth and velocity pair
    // to it), saves them and emits signal_locations_changed. A file that
    // gives no location with numbers for X and Y changes nothing (false).
    // `stored` is false when the locations read could not be saved
    // (`saveFailure`).
    bool locations_import_csv(const RootPath& file, bool& stored);
    [[nodiscard]] bool locations_clear();
    void moveoutTrend_load() override;
    // The trends moveoutTrend_load read (null when none). Locked.
    std::shared_ptr<MoveoutTrendData> moveoutTrend() override;
    std::shared_ptr<MoveoutTrend_Azimuth> moveoutTrendAzimuth() override;
    // Both trend files, then `signal_trend_modified`; false when a file could
    // not be written (`saveFailure`).
    [[nodiscard]] bool moveoutTrend_save();
    std::vector<std::string> notes_text();
    // The note with the time before the notes, saved; false when the notes
    // could not be written (`saveFailure`).
    [[nodiscard]] bool notes_add(const std::string& text);
    [[nodiscard]] bool notes_save();
    // The history is the merge's log of what was done: its saves report a
    // failure through the file layer and answer nothing.
    void history_append(const std::string& text, bool withTime, bool withBlank, bool save);
    std::vector<std::string> history_text();
    void history_save();

    // Emits `ipc_polygon_changed` with the merge name.
    void notify_polygon_changed();
    // Prints "emit_ipc_line " with x1 and x2, then emits `ipc_line`: every
    // window of this merge in this process follows the line.
    void emit_ipc_line(double x1, double y1, double x2, double y2);
    // Records the trace a window selected (its shot and station IDs), then
    // emits `ipc_selectTrace` with the merge name, so that the merge's other
    // windows select it too.
    void broadcastSelectedTrace(int64_t shot, int64_t station);

    // ---- state -------------------------------------------------------------------------------
    std::recursive_mutex m_mutex;
    bool m_standalone = false;
    int32_t m_standaloneIndex = -9999;
    // The trace last selected through `broadcastSelectedTrace`; -9999 until then.
    int64_t m_selectedShot = -9999;
    int64_t m_selectedStation = -9999;
    bool m_marine = false;
    // The merge's folder, named when the merge is set up; names nothing for
    // a merge that is not `valid`.
    RootPath m_mergeFolder;
    DataRoot m_root;
    std::string m_mergeName;
    std::string m_order;
    std::string m_orderOther;
    std::string m_datasetMethod;
    // The listed columns of each table (by its folder) that its latest load
    // could not read: what is made in memory under their names since then
    // does not make them whole (`parts_damaged`).
    std::map<std::string, std::set<std::string>> m_unreadColumns;
    // Of each table (by its folder) whose latest load found a value its
    // column cannot hold (GeometryValues): the first such cell. Such a
    // table is damaged (`parts_damaged`) and nothing derived over it is
    // written.
    std::map<std::string, std::string> m_valueFaults;
    std::shared_ptr<DataStore> m_description;
    std::shared_ptr<ModelGrid> m_modelGrid;
    std::shared_ptr<Grid3D> m_grid3d;
    // What this merge read of its own records ("Model", "Description.file"),
    // taken before each read: a save replaces only that generation, so that
    // one made meanwhile by another process stands.
    StoredGeneration m_modelGeneration;
    StoredGeneration m_descriptionGeneration;
    // Why the merge's own records were read damaged (empty while whole):
    // they are kept as they are (no save replaces them) and every piece of
    // work that reads the tables is refused naming them (`parts_damaged`).
    std::string m_modelDamage;
    std::string m_descriptionDamage;
    std::vector<std::string> records_damaged() const;
    // Whether the loads and upgrades of an opening store what they derive
    // (a merge built, or opened by a process that may change it).
    bool m_storesUpgrades = false;
    // The pick journal's lock, held shared while the merge is open in a
    // process that may not change its datasets (a job that only reads
    // them) and it has an SQLite dataset: a pick write of another process,
    // which holds it exclusive from its first chunk to its last, lands
    // wholly before or after what this process reads (and waits for the
    // reader to end). -1 when not held.
    int m_picksReadLock = -1;
    // Reads the grid and the description (open only).
    void records_load();
    // Takes `m_picksReadLock` where this process may not change the
    // datasets (open only).
    void picks_read_lock_take();
    // Saves the grid record (and its corner copy "grid.csv") and, with
    // `description`, the description record, each over the generation read.
    [[nodiscard]] bool records_save(bool description);
    // Models already opened, by name (filled by the model registries).
    std::map<std::string, std::shared_ptr<AANS_Model>> m_modelsAANS;
    std::map<std::string, std::shared_ptr<TomoVNS>> m_modelsVNS;
    std::map<std::string, std::shared_ptr<Model_DT>> m_modelsDelayTime;
    std::shared_ptr<Bounds> m_rangeX;
    std::shared_ptr<Bounds> m_rangeY;
    // The coverage grid of a new model, from rayPath_Prep to rayPath_reset.
    std::shared_ptr<ModelGrid> m_rayPathGrid;
    std::vector<std::shared_ptr<Dataset_Base>> m_connections;
    // The damage lines of the connection records the latest load opened (a
    // record that is a link out, a folder, unreadable, not a whole record):
    // damage of the datasets (`parts_damaged`).
    std::vector<std::string> m_connectionDamage;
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
    // The connection path of the last `gather_picks_save` or
    // `trace_modifications_apply` that could not write its picks.
    RootPath m_picks_save_failure;
    // What the last failed `trace_modifications_apply` could not store.
    std::string m_picks_apply_failure;
    // Where the opening set aside a pick write left unfinished, for a
    // dataset that takes no pick (`Dataset_Base::picks_refusal`); empty
    // when it set none aside.
    std::string m_picks_set_aside;
    // Picks of the pick writes that were committed (`picks_landed`).
    int64_t m_picks_landed = 0;
    // The gathering of `picks_gather_begin`, its picks, and why it failed.
    std::shared_ptr<MergePickJournal> m_picks_gathering;
    int64_t m_picks_gathered = 0;
    std::string m_picks_gathering_failure;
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

    // ---- a merge being built (mergebuilder_seismicdataset.cpp) ----------------------------
    // The built shot and station tables stored whole through the merge's
    // table stores, shots first, then taken as the merge's tables, their
    // flag columns (Killed, Polarity) kept as a load keeps them. False when
    // either could not be stored (`saveFailure` names the table folder): the
    // merge then takes neither (a build discards its folder). Locked.
    [[nodiscard]] bool tables_take(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations);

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
    // The model folders of the kind folder `word` (see `delayTime_list`).
    std::vector<std::string> model_folders(const char* word);
    // <kind folder>/<name>, not created; names nothing, after a report, for
    // a refused name.
    RootPath item_path(const char* word, const std::string& name);
    // The kind folder `word` of the merge, named and not made (naming
    // nothing for an invalid merge): looking an item up leaves the merge as
    // it was, and the writer of an item makes the folders it needs.
    RootPath kind_path(const char* word);
    // The sorted sub-folder names of the kind folder.
    std::vector<std::string> kind_list(const char* word);
    // The tables (read through shot_table and station_table), the keepers
    // of their flag columns (Killed, Polarity: only flags_change edits them,
    // so that memory never holds a flag the disk does not) and their stores.
    std::shared_ptr<Table> m_shotTempTable;
    std::shared_ptr<Table> m_stationTempTable;
    std::shared_ptr<const ColumnKeeper> m_shotFlags;
    std::shared_ptr<const ColumnKeeper> m_stationFlags;
    std::shared_ptr<TableFileManager> m_shotTableFiles;
    std::shared_ptr<TableFileManager> m_stationTableFiles;
    // The tables themselves, for the merge's own edits.
    std::shared_ptr<Table> shots_owned();
    std::shared_ptr<Table> stations_owned();
    std::shared_ptr<Table> order_owned();
    // The merge's own table behind `table` (one of the handles above), or
    // null for a table this merge does not hold.
    std::shared_ptr<Table> owned(const std::shared_ptr<const Table>& table);
    std::shared_ptr<Table> model_table(const Model_Base* cached, const char* word, const std::string& name,
                                       const char* folder, const char* tableName);
    // The row of record `id` through the table's ID map, rebuilt once when
    // the map lacks it; false for an ID the table does not hold.
    static bool row_of_id(Table& table, int64_t id, int64_t& row);
    // The manager that stores the table: the shot one for "Shot", the
    // station one for "Station", else null.
    std::shared_ptr<TableFileManager> table_files(const Table& table) const;
    // The keeper of the table's flag columns, or null for a table that is
    // not one of the merge's two as loaded.
    const ColumnKeeper* flags_keeper(const Table& table) const;
    bool gather_move_point(const std::shared_ptr<Gather>& gather, int64_t id, const std::shared_ptr<Table>& table,
                           const char* side);
    // Answers `written`; a failure keeps the path for `saveFailure`.
    bool saved(bool written, const RootPath& path);
    // The columns of the table stored by its manager, in order, up to the
    // first that cannot be written (false then); a column the table lacks
    // is passed by.
    [[nodiscard]] bool columns_save(const std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& files,
                      const std::vector<std::string>& columns);
    // The two answer whether the ID (every ID) was found; `saved` whether
    // the column was stored (through flags_change). `countLine`, when given,
    // is printed with the count once every ID was found.
    bool kill_points(const std::shared_ptr<Table>& table, const std::vector<int64_t>& ids, bool killed,
                     const char* countLine, bool& saved);
    bool flip_polarity(const std::shared_ptr<Table>& table, int64_t id, bool& saved);
    // The two unkills: every "Killed" flag 0, through flags_change.
    [[nodiscard]] bool unkill_all(const std::shared_ptr<Table>& table);
    // The connections' coverages (stored, or computed from the traces with
    // that cell size), one thread each, added to the grid in order.
    void coverage_append(const std::shared_ptr<ModelGrid>& grid,
                         const std::vector<std::shared_ptr<Dataset_Base>>& connections, double cellSize);
    bool points_inside_polygon(const std::shared_ptr<Table>& table);
    // The polygons of the connections' stored hulls (more than 2 vertices),
    // in connection order.
    std::vector<std::shared_ptr<Polygon>> hulls_collect();
    bool column_merge(const std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& files,
                      const std::shared_ptr<const Table>& edited, const std::string& column, bool notify, bool& stored);
    RootPath m_saveFailure;
    // Steps shared by the constructors: names and paths, and the two table
    // managers; with `create` (a merge being built) the merge folder is
    // made. False (after the report) for a refused name, a merge folder
    // reached through a link that leads out of the data root, or a folder
    // that cannot be made.
    bool setup(const std::string& name, const DataRoot& root, bool create);
    void table_load(std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& files,
                    const char* tableName);
    std::shared_ptr<Table> table_get(std::shared_ptr<Table>& table, const std::shared_ptr<TableFileManager>& files,
                                     const char* tableName);
    void line_set();
    // A file directly in the merge folder, the one way to one: names
    // nothing for a merge that is not valid and (reported) where a link
    // leads out of the data root.
    RootPath file(const char* name) const;
    void upgrade_on_open();
    // The two halves of `geometry_compute_moves`: the columns in memory, and
    // their saves.
    void moves_derive();
    [[nodiscard]] bool moves_save();
    // Finishes (or drops) the pick write that a process left unfinished in
    // the merge's journal, or sets it aside when a dataset it writes takes
    // no pick; reports when it cannot.
    void picks_journal_settle();
    // The connections' paths by index, and the writer of journal chunks.
    std::vector<std::string> connection_paths();
    bool journal_chunk_write(size_t k, const std::shared_ptr<StreamBatchPickData_File>& chunk);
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
