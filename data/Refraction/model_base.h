#pragma once

#include "data/Shared/rootpath.h"
#include "data/Shared/storedkind.h"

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

class AnisotropyNode_Layer;
class Array_Bool_1D;
class Array_Bool_2D;
class Array_Double_1D;
class Array_Float_1D;
class Array_Float_2D;
class Array_I64_1D;
class Bounds;
class Buffer;
class DataStore;
class Gather;
class Grid3D;
class Interpolator2D;
class Interpolator_EmptyGrid;
class Interpolator_SparseGeom;
class Location;
class ModelGrid;
class Polygon;
class Table;
class TableFileManager;

// A limit on another grid of the model, for Model_Base::grid_CreateFromPolygons:
// nodes of that grid below the minimum or above the maximum violate it.
struct Model_Base_GridInterp {
    std::string m_name;
    std::shared_ptr<Array_Float_2D> m_grid;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
};

// The interpolation limits a tomography job asks for, as its declaration
// read them ("chkInterpLowFold"/"leInterpLowFold",
// "chkInterpRayMin"/"leInterpRayMin", "chkInterpRayMax"/"leInterpRayMax").
struct Model_Base_InterpLimits {
    bool lowFold = false;
    int32_t fold = 10;
    bool rayMin = false;
    double rayMinOffset = 0.0;
    bool rayMax = false;
    double rayMaxOffset = 0.0;
};
// The criteria of the limits that are on, each with its history line.
std::vector<std::pair<std::shared_ptr<Model_Base_GridInterp>, std::string>> gridInterp_fromLimits(
    const Model_Base_InterpLimits& limits);

// What every refraction model of a merge shares: its folder, the description
// record, the model grid, private shot and station tables (the merge's column
// objects shared, the model's solution columns its own), named 2-D grids over
// the model grid, a history, the error histogram and the error statistics by
// offset, the anisotropy layers and the working state of the geometry edits.
//
// Folder: "Description.file", "ModelGrid", "grids.data", "History.txt",
// "error_histogram.csv", "error_offset.bin", "error_offset.csv", and the
// "ShotTable" and "StationTable" folders of the two table stores. A model
// whose folder did not exist when it was built is memory-only: nothing of it
// is ever written.
//
// Locking: the recursive `m_mutex` is taken only by grid_get, grid_exists,
// grid_names, histogram_add, histogram_total, errorOffset_add and the two table reloads
// of geom_reload; everything else belongs to the thread that owns the model.
//
// The declarations of the four slots in a model kind that overrides them
// all (each kind says above it what its slots answer).
#define VELMORA_MODEL_BASE_SLOTS                                                                                  \
    bool vertical_profile(const std::string& name, double x, double y, double step, double& surface,            \
                          const std::shared_ptr<Array_Double_1D>& values) override;                              \
    bool vertical_cross_section_depth(double unused, double x0, double y0, double x1, double y1, double dz,     \
                                      const std::shared_ptr<Array_Float_2D>& section,                            \
                                      const std::shared_ptr<Array_Float_1D>& columnValues,                       \
                                      const std::shared_ptr<Array_Bool_1D>& columnFlags) override;               \
    bool vertical_cross_section_elevation(double unused, double x0, double y0, double x1, double y1, double top, \
                                          double bottom, const std::shared_ptr<Array_Float_2D>& section,         \
                                          const std::shared_ptr<Array_Bool_2D>& belowSurface,                    \
                                          const std::shared_ptr<Array_Float_1D>& columnValues,                   \
                                          const std::shared_ptr<Array_Bool_1D>& columnFlags,                     \
                                          const std::shared_ptr<Array_Double_1D>& surface) override;             \
    int64_t memory_size() const override

// The model kinds derive from this class and are destroyed through their own
// type: the destructor is protected and not virtual, so slot 0 of the table
// of virtual operations stays vertical_profile.
class Model_Base {
public:
    // Creating: builds a new model from the merge geometry (the folder, when
    // it exists, receives the two tables without their "Statics" columns).
    Model_Base(const RootPath& folder, const std::string& name, const std::shared_ptr<const Table>& mergeShots,
               const std::shared_ptr<const Table>& mergeStations, const std::shared_ptr<ModelGrid>& grid);
    // A shot or station table that could not be stored in the folder leaves
    // `saveFailed` set and `saveFailure` naming it: the creator asks
    // `saveFailed` before it takes the model for made.
    // Opening: reads an existing model folder through the declaration of its
    // kind (`model_parts` and the kind's own parts): every part is checked
    // by the declaration before any of it is used, and the description, the
    // model grid, the grids, the history, the histogram and the error
    // offsets are taken from the bytes the opening read. A part that is
    // missing, a folder, reached through a link out, unreadable or that
    // breaks its rule is a damaged part (`parts_damaged`). A path that is
    // not a folder leaves the model without tables, model grid or
    // description.
    Model_Base(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
               const std::shared_ptr<const Table>& mergeStations, const StoredKind& kind);
    // Empty: initial values only (for models read from their memory form).
    Model_Base();
    Model_Base(const Model_Base&) = delete;
    Model_Base& operator=(const Model_Base&) = delete;

    // ---- virtual operations, in slot order -----------------------------------
    virtual bool vertical_profile(const std::string& name, double x, double y, double step, double& surface,
                                  const std::shared_ptr<Array_Double_1D>& values) = 0;
    virtual bool vertical_cross_section_depth(double unused, double x0, double y0, double x1, double y1, double dz,
                                              const std::shared_ptr<Array_Float_2D>& section,
                                              const std::shared_ptr<Array_Float_1D>& columnValues,
                                              const std::shared_ptr<Array_Bool_1D>& columnFlags) = 0;
    virtual bool vertical_cross_section_elevation(double unused, double x0, double y0, double x1, double y1,
                                                  double top, double bottom,
                                                  const std::shared_ptr<Array_Float_2D>& section,
                                                  const std::shared_ptr<Array_Bool_2D>& belowSurface,
                                                  const std::shared_ptr<Array_Float_1D>& columnValues,
                                                  const std::shared_ptr<Array_Bool_1D>& columnFlags,
                                                  const std::shared_ptr<Array_Double_1D>& surface) = 0;
    virtual int64_t memory_size() const = 0;

    // ---- persistence ---------------------------------------------------------
    // The saves answer true when every file was written (and for a
    // memory-only model, which writes nothing); after a failure
    // `saveFailure` names the file that could not be written, and a save of
    // several files stops there.
    // Opens the folder again through the model's kind, as the opening does;
    // a model of memory only (no kind) is left as it is. The history, the
    // error histogram and the grids are read only here, from the opening's
    // bytes: a window that wants them as a job left them calls this and
    // tells its user of `parts_damaged`, never reads one of them by its name.
    void reload();
    // The description, history, grids, model grid, histogram and error
    // offsets; a model kind adds what its own save needs.
    [[nodiscard]] virtual bool save();
    [[nodiscard]] bool description_save();
    [[nodiscard]] bool data_store_update_finished(const std::string& information, const std::string& pick, double error);
    // The description's "LastExecution" stamp (information, the time now, the
    // pick column and the error), in memory only: it reaches the file with
    // the next `description_save`.
    void data_store_stamp(const std::string& information, const std::string& pick, double error);
    // A save of several files that lands whole or not at all: `saves` (the
    // model's own saves) writes into a copy of the folder made beside it,
    // which then takes the folder's place in one step, the old folder going
    // after it. False, with the folder on disk as it was, when the copy, any
    // of `saves` or the exchange fails (a full disk, writes stopped by a
    // signal); `saveFailure` then names the model's file as it lies in its
    // own folder. A memory-only model just runs `saves`.
    [[nodiscard]] bool save_whole(const std::function<bool()>& saves);
    // Whether a save of this model failed (since it was made, or since the
    // latest `save_whole` began): the one answer to ask, since the file
    // that failed may be one the save could not name.
    bool saveFailed() const { return m_saveFailed; }
    // The path of the latest save of this model that failed (the model's
    // folder where the failed save named no file); names nothing when none
    // did.
    const RootPath& saveFailure() const { return m_saveFailure; }
    // Whether the latest `save_whole` failed while another run (another
    // process, another model object) put a whole save of the model in the
    // folder's place: the folder on disk is then that run's, whole, not
    // one left half written by this save.
    bool saveSuperseded() const { return m_saveSuperseded; }
    // The stored parts that the latest opening (`reload`) found damaged, one
    // line each ("delay-time model <folder>: ModelGrid is missing",
    // "ShotTable column Velocity_1 is damaged", "StationTable holds 131
    // rows, its stored row count is 101"); empty when every stored part was read whole (a part that is not
    // stored is not damaged). The merge's look-ups (`Program_Merge::
    // delayTime_open` and its kin) hand out no model with a damaged part, so
    // a job or window that reads the model refuses it before it writes
    // anything; a model kind opened over a damaged part skips the rewrites
    // of its opening.
    const std::vector<std::string>& parts_damaged() const { return m_partsDamaged; }
    // The damaged parts on one line ("; " between them); empty when none.
    std::string parts_damaged_text() const;

    // ---- accessors -----------------------------------------------------------
    std::string modelName() const { return m_name; }
    // The model's kind: "DelayTime", "ANS" or "VNS".
    std::string modelType() const { return m_kind; }
    std::shared_ptr<ModelGrid> grid() const { return m_grid; }
    std::shared_ptr<Table> table_shot() const { return m_shotTable; }
    std::shared_ptr<Table> table_station() const { return m_stationTable; }
    std::shared_ptr<DataStore> dataStore() const { return m_description; }
    bool vtiInUse() const;
    double waterVelocity() const;
    bool folderExists() const { return m_folderExists; }
    const RootPath& folder() const { return m_folder; }

    // ---- paths ----------------------------------------------------------------
    // The folder's entry `name`, created when missing. A name that is not
    // a single path component (`path_name_valid`) is refused with a report:
    // the result then names nothing and nothing is created.
    RootPath path_sub(const std::string& name);
    // The entry `name` of the model's folder as the file layer's path type
    // (names nothing, after a report, when `name` is not one component).
    RootPath path_of(const std::string& name) const;
    bool path_subExists(const std::string& name);
    RootPath path_description() const;
    RootPath path_shotTable();
    RootPath path_stationTable();
    RootPath path_ShotStationStacks();

    // ---- sparse geometry, locations, memory, coverage -------------------------
    void geom_sparseUpdate();
    void location_add(const std::shared_ptr<Location>& location);
    int32_t location_count() const { return static_cast<int32_t>(m_locations.size()); }
    std::shared_ptr<Location> location_get(int32_t index) const;
    void location_clear() { m_locations.clear(); }
    int64_t memory_base() const;
    double coverage_count();

    // ---- history and error statistics -----------------------------------------
    // With `save` the history is written too: false when that failed
    // (saveFailure names the file); true otherwise.
    bool history_add(const std::string& line, bool dated, bool blankFirst, bool save);
    // The parts every model kind keeps in its folder, declared first, then
    // `own` (the kind's own parts): "Description.file" (a whole record),
    // "ModelGrid" (a grid record of its header's node counts) and
    // "grids.data" (the grids' record), each required: every save writes
    // them, so a model without one lost it; "History.txt" (text: no NUL
    // byte, its last line whole), "error_histogram.csv" (one line
    // "<bin>,<count>" for each of the kHistogramBins bins in order, counts
    // whole numbers from 0) and "error_offset.bin", which a model need not
    // have. The shot and station tables are stores of their own.
    static std::vector<StoredPart> model_parts(std::vector<StoredPart> own);
    // Why a text part's bytes are no text (a NUL byte) or end inside a line
    // (every text save ends its last line); empty when neither.
    static std::string text_refusal(uint64_t size, const Buffer* bytes);
    // Replaces the history lines; `save` writes them with the rest.
    void history_set(const std::vector<std::string>& lines) { m_history = lines; }
    [[nodiscard]] bool history_save();
    const std::vector<std::string>& history() const { return m_history; }

    void histogram_add(double error);
    void histogram_append(const std::shared_ptr<Array_I64_1D>& other);
    int64_t histogram_total(bool print, const std::string& prefix);
    // The bins of the histogram's lines; lines that are not "<bin>,<count>"
    // are passed over.
    void histogram_parse(const std::vector<std::string>& lines);
    [[nodiscard]] bool histogram_save();
    std::shared_ptr<Array_I64_1D> histogram() const { return m_histogram; }

    // A width not above 0 (or not a number) is refused with a report and
    // leaves the bins as they were; false then.
    bool errorOffset_setup(double maximumOffset, double binWidth);
    void errorOffset_add(double offset, double error);
    void errorOffset_append(const Model_Base& other);
    void errorOffset_clear();
    void errorOffset_serialize(const std::shared_ptr<Buffer>& buffer) const;
    // A record cut short (or a bin count larger than the bytes left) is
    // reported once and leaves the bins as they were; false then.
    bool errorOffset_unserialize(const std::shared_ptr<Buffer>& buffer);
    [[nodiscard]] bool errorOffset_save();

    // ---- geometry tables and row selection -----------------------------------
    void geom_reload();
    void geom_replaceModelColumns(const std::string& label);
    // The merge's tables as they are now (after the merge read them again)
    // become the ones the model's tables share their geometry columns with.
    void geom_mergeTablesTake(const std::shared_ptr<const Table>& mergeShots,
                              const std::shared_ptr<const Table>& mergeStations, const std::string& label);
    void geom_refresh();
    bool geom_hasColumn(const std::string& name) const;
    std::vector<std::string> geom_columnNames() const;
    std::vector<std::string> geometry_column_names() const;
    // Both tables' column files; true when both were written.
    [[nodiscard]] bool geom_saveColumn(const std::string& name);
    // The column edits below store the column they change: false when a
    // column file could not be written (saveFailure names it).
    [[nodiscard]] bool geom_addColumn(const std::string& name);
    [[nodiscard]] bool geom_copyColumn(const std::string& source, const std::string& target);
    [[nodiscard]] bool geom_setColumn(const std::string& name, double value);
    [[nodiscard]] bool geom_assignColumn(const std::string& name, double value);
    void geom_clearCaches();
    // A table or row the model lacks changes nothing (true).
    [[nodiscard]] bool geom_setValueByID(int64_t id, const std::string& tableName, const std::string& column,
                                         double value);
    void gather_update(const std::shared_ptr<Gather>& gather, int32_t flag);
    std::shared_ptr<Interpolator2D> geom_interpolator(const std::string& column);

    std::shared_ptr<Bounds> geom_columnRange(const std::string& name);
    void geom_columnRange_print(const std::string& name);
    double geom_columnAverage(const std::string& name, double low, double high);
    // Stores the column: false when it could not be written.
    [[nodiscard]] bool geom_tieColumns(double targetMean, const std::string& name, double low, double high);
    // A factor not above 0 is refused with a report; nothing changes.
    bool geom_compressLinear(const std::string& name, double factor);
    // A column whose mean absolute deviation is below 1e-12 is left as it is.
    void geom_compressNonlinear(const std::string& name, double factor);
    // Rows whose denominator is 0 are skipped; -9999 when no row qualifies.
    double geom_replacementVelocity(double timeShift);
    // Adds the velocity's line to the history, which the caller's history
    // save writes.
    double geom_effectiveReplacementVelocity(const std::string& staticsColumn);

    void select_polygon(const std::shared_ptr<Polygon>& polygon, int32_t polygonType);
    void select_range(const std::string& column, int32_t rangeType, double low, double high);
    void select_combine();
    // The edits of the selected rows store the column: false when it could
    // not be written (saveFailure names the file).
    [[nodiscard]] bool geom_setSelected(const std::string& column, const std::shared_ptr<Polygon>& polygon,
                                        int32_t polygonType, const std::string& rangeColumn, int32_t rangeType,
                                        double low, double high, double value);
    [[nodiscard]] bool geom_clipSelected(const std::string& column, const std::shared_ptr<Polygon>& polygon,
                                         int32_t polygonType, const std::string& rangeColumn, int32_t rangeType,
                                         double low, double high, double minimum, double maximum);
    [[nodiscard]] bool geom_clipPercentSelected(const std::string& column, const std::shared_ptr<Polygon>& polygon,
                                                int32_t polygonType, const std::string& rangeColumn,
                                                int32_t rangeType, double low, double high, double percent);
    [[nodiscard]] bool geom_resetColumn(const std::string& column, double value);

    double profile_setLine(double x1, double y1, double x2, double y2, int32_t count);
    std::shared_ptr<Array_Double_1D> profile_column(const std::string& name, bool recompute);

    // ---- named grids -----------------------------------------------------------
    std::shared_ptr<Array_Float_2D> grid_get(const std::string& name);
    void grid_set(const std::string& name, const std::shared_ptr<Array_Float_2D>& grid);
    bool grid_exists(const std::string& name);
    void grid_remove(const std::string& name);
    // The names of the grids the model holds: those its opening took from
    // "grids.data" and those made or removed since. Nothing is read here; a
    // window that wants the grids a job stored meanwhile opens the model
    // again (`reload`), which checks every part.
    std::vector<std::string> grid_names();
    [[nodiscard]] bool grids_save();
    // The whole "grids.data" content; the reader stops at the first record
    // that the bytes cannot hold (one report) keeping the grids before it.
    void grids_serialize(const std::shared_ptr<Buffer>& buffer) const;
    // False when a record of the content was refused.
    bool grids_unserialize(const std::shared_ptr<Buffer>& buffer);
    float grid_value(const std::string& name, double x, double y);

    std::shared_ptr<Array_Float_2D> grid_CreateFromTables_array(const std::string& column, float minimum,
                                                                float maximum);
    bool grid_CreateFromTables(const std::string& column, float minimum, float maximum, int32_t smoothing);
    bool grid_CreateFromTables_weighted(const std::string& column, const std::string& weightColumn, float minimum,
                                        float maximum);
    bool grid_CreateFromPoints(const std::string& column, const std::shared_ptr<Polygon>& polygon);
    bool grid_CreateFromTables_use_outside_polygon(const std::string& column, const std::shared_ptr<Polygon>& polygon);
    // On the Grid3D's inline x crossline nodes; not stored.
    std::shared_ptr<Array_Float_2D> grid_CreateOnGrid3D(const std::shared_ptr<Grid3D>& grid3d,
                                                        const std::string& column, float minimum, float maximum);
    // Stores the grids: false when "grids.data" could not be written; a file
    // of fewer than two lines changes nothing (true).
    [[nodiscard]] bool grid_CreateFromFile(const RootPath& file, const std::string& name);
    bool grid_CreateFromPolygons(const std::string& name,
                                 const std::vector<std::shared_ptr<Model_Base_GridInterp>>& limits);

    // Checks every row's grid value first: one below -999 writes nothing,
    // saves nothing and is reported once; false then. With `save` the column
    // is stored as well: false also when that failed (saveFailure names the
    // file).
    bool grid_CopyToTable(const std::string& name, float defaultValue, const std::shared_ptr<Table>& table,
                          bool save);
    // With `save` these store the column: false when that failed; true
    // otherwise.
    [[nodiscard]] bool grid_CopyToTableOutsideRange(const std::string& name, float defaultValue, float minimum,
                                                    float maximum, const std::shared_ptr<Table>& table, bool save);
    bool grid_CopyToSelected(const std::string& name, const std::shared_ptr<Array_Float_2D>& grid, bool save,
                             const std::shared_ptr<Polygon>& polygon, int32_t polygonType,
                             const std::string& rangeColumn, int32_t rangeType, double low, double high);
    bool grid_CreateFromPointsInPolygon(const std::string& name, float defaultValue, bool save,
                                        const std::shared_ptr<Polygon>& polygon, int32_t polygonType,
                                        const std::string& rangeColumn, int32_t rangeType, double low, double high);
    // False when no grid could be built from the tables (nothing changed),
    // or when a column could not be stored; `stored` (when given) tells the
    // second apart: false only then (saveFailure names the file).
    bool grid_fillOutsideRange(const std::string& column, float minimum, float maximum, bool* stored = nullptr);

    // The smoothings store what they change: false only when a grid or
    // column file could not be written (saveFailure names it), after which
    // nothing more is written.
    [[nodiscard]] bool grid_smooth(const std::string& column, double radius);
    [[nodiscard]] bool grid_smoothApply(const std::string& column, const std::shared_ptr<Polygon>& polygon,
                                        int32_t type, double radius);
    [[nodiscard]] bool grid_outlier(const std::string& input, const std::string& output, double radius);
    [[nodiscard]] bool grid_smoothAndShortWavelength(const std::string& input, const std::string& smoothed,
                                                     const std::string& shortWavelength, double radius, double shift);

    // Node (i, j) of a map position: the half added to the rotated,
    // spacing-scaled coordinates, then truncated (not limited to the grid).
    void node_of(double x, double y, int32_t& i, int32_t& j) const;

    // ---- anisotropy layers -----------------------------------------------------
    std::shared_ptr<AnisotropyNode_Layer> anisotropy_layer(int32_t level);
    void anisotropy_merge(Model_Base& other);
    void anisotropy_update();
    bool anisotropy_interpolate(int32_t level, int32_t width, const std::shared_ptr<Array_Float_2D>& azimuth,
                                const std::shared_ptr<Array_Float_2D>& percent);

    // ---- memory form -----------------------------------------------------------
    void serialize(const std::shared_ptr<Buffer>& buffer, bool withTables) const;
    // A form cut short is reported once; what was read before the fault is
    // kept only when it is whole (see model_base_memory.cpp).
    bool unserialize(const std::shared_ptr<Buffer>& buffer);

    static constexpr int32_t kHistogramBins = 50;
    static constexpr int32_t kGridsMagic = 678022;
    static constexpr int32_t kErrorOffsetMagic = 220922;
    static constexpr int32_t kErrorOffsetVersion = 1;
    static constexpr int32_t kMemoryMagic = 7384990;

    // ---- members -------------------------------------------------------------
    std::recursive_mutex m_mutex;
    RootPath m_folder;
    std::string m_name;
    std::string m_kind;
    bool m_folderExists = false;
    std::shared_ptr<Array_I64_1D> m_histogram;
    std::vector<int64_t> m_errorCount;
    std::vector<double> m_errorSum;
    std::vector<double> m_errorAbsSum;
    double m_errorMaxOffset = 0.0;
    double m_errorBinWidth = 100.0;
    int32_t m_errorBinCount = 0;
    std::shared_ptr<ModelGrid> m_grid;
    std::map<int32_t, std::shared_ptr<AnisotropyNode_Layer>> m_anisotropyLayers;
    std::vector<std::shared_ptr<Location>> m_locations;
    std::shared_ptr<DataStore> m_description;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> m_grids;
    double m_fileGridMaximum = 0.0;
    double m_fileGridMinimum = 0.0;
    std::vector<std::string> m_history;
    std::shared_ptr<const Table> m_mergeShotTable;
    std::shared_ptr<const Table> m_mergeStationTable;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<TableFileManager> m_shotStore;
    std::shared_ptr<TableFileManager> m_stationStore;
    std::shared_ptr<Interpolator_SparseGeom> m_sparse;
    std::vector<int32_t> m_selectedShots;
    std::vector<int32_t> m_selectedStations;
    std::set<int32_t> m_polygonShots;
    std::set<int32_t> m_polygonStations;
    std::set<int32_t> m_rangeShots;
    std::set<int32_t> m_rangeStations;
    std::map<std::string, std::shared_ptr<Array_Double_1D>> m_profile;
    int32_t m_profileDefined = 0;
    double m_profileSpacing = 1.0;
    int32_t m_profilePoints = 0;
    double m_profileLength = 0.0;

protected:
    ~Model_Base();

private:
    struct ErrorOffsetBins {
        int32_t count = 0;
        double maximum = 0.0;
        double width = 100.0;
        std::vector<int64_t> counts;
        std::vector<double> sums;
        std::vector<double> absSums;
    };
    // The bounded readers behind the file and memory forms; nothing is
    // stored unless they return true.
    static bool errorOffset_read(const std::shared_ptr<Buffer>& buffer, ErrorOffsetBins& bins);
    static bool grids_read_entries(const std::shared_ptr<Buffer>& buffer,
                                   std::map<std::string, std::shared_ptr<Array_Float_2D>>& grids);
    void initialValues();
    void makeStores(bool createFolders);
    // Both tables read from their stores as stored, without the merge's
    // columns (geom_reload adds them).
    void tables_load();
    // The damaged parts of the tables just read (before the merge's columns
    // join them, which would hide a model column that was not read): a
    // damaged column list, a listed column that was not read, a table whose
    // rows are not its stored row count.
    void tables_check();
    // Both tables, shot table first, skipping a missing one.
    std::vector<std::shared_ptr<Table>> tables() const;
    // An interpolator of the model grid's node counts.
    std::shared_ptr<Interpolator_EmptyGrid> newInterpolator(bool coverage);
    [[nodiscard]] bool storeColumn(const std::shared_ptr<Table>& table, const std::string& name);

protected:
    // The head of a tomography model's memory form: the magic number, the
    // version and the four misfit sums (weight, absolute residual, weighted
    // residual, count).
    static void misfitHead_serialize(const std::shared_ptr<Buffer>& buffer, int32_t magic, int32_t version,
                                     const double (&sums)[4]);
    // Starts reading that head: the grids emptied, then the version after the
    // magic number into `version` (0 when cut short); false without a buffer
    // or when the magic number is not `magic`.
    bool misfitHead_version(const std::shared_ptr<Buffer>& buffer, int32_t magic, int32_t& version);
    // The decimated arrays of a tomography model's memory form, keyed by
    // (decimation, name): an int32 count of held arrays, then per array its
    // int32 decimation, its name and its record. Written for Array_Float_3D
    // and Partial3D_Float.
    template <class Array>
    static void decimated_serialize(const std::shared_ptr<Buffer>& buffer,
                                    const std::map<std::pair<int32_t, std::string>, std::shared_ptr<Array>>& arrays);
    // Reads that section at the cursor: the count checked against the bytes
    // left (`minEntry` bytes at least an entry), then per entry the decimation
    // and the name, and `record(decimation, name)` reads the array (false for
    // a bad record, which its reader reports). The read stops at the first
    // bad part; `problem` then says what was cut short or bad, for the caller
    // to report (empty after a bad record).
    static bool decimated_unserialize(const std::shared_ptr<Buffer>& buffer, uint64_t minEntry,
                                      const std::function<bool(int32_t, const std::string&)>& record,
                                      std::string& problem);

    // Answers `saved`; a failure is kept (saveFailed) with the path for
    // saveFailure.
    bool saved(bool saved, const RootPath& path);
    bool m_saveFailed = false;
    RootPath m_saveFailure;
    bool m_saveSuperseded = false;
    std::vector<std::string> m_partsDamaged;
    // A damage the kind's reader found in a part the opening handed it (a
    // record that does not parse, an array of another shape): a line of the
    // opened kind, and of `parts_damaged`.
    void part_damaged(const std::string& name, const std::string& why);
    // The declaration of the model's kind (null for a model of memory only)
    // and what the latest opening found of it.
    const StoredKind* m_storedKind = nullptr;
    OpenedKind m_opened;
};

}  // namespace Tarnwick
