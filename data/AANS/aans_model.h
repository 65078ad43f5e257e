#pragma once

#include "data/Refraction/model_base.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class AANS_Column;
class AANS_Model;
class AANS_Profile;
class Array_Float_1D;
class Array_Float_2D;
class Array_Float_3D;
class Gather;
class Grid3D;
class Partial3D_Float;
class Program_Merge;
class Trace;
struct AANS_PathNode;

// One worker of the pick prediction on a gather (AANS_Model::
// gather_PredictedPicks_AANS): its traces, the model and the header indices
// of the gather's dictionary it reads and writes (-9999 for a residual that
// is not applied).
struct AANS_Model_PickPrediction {
    int32_t m_index = -9999;
    AANS_Model* m_model = nullptr;
    std::vector<std::shared_ptr<Trace>> m_traces;
    int32_t m_shotEasting = 0;
    int32_t m_shotNorthing = 0;
    int32_t m_shotElevation = 0;
    int32_t m_shotDepth = 0;
    int32_t m_shotResidual = -9999;
    int32_t m_stationEasting = 0;
    int32_t m_stationNorthing = 0;
    int32_t m_stationElevation = 0;
    int32_t m_stationDepth = 0;
    int32_t m_stationResidual = -9999;
    int32_t m_maxDepth = 0;
    int32_t m_prediction = 0;
    bool m_nearOffsetProfiles = false;
    int32_t m_offset = 0;
    double m_nearOffsetLimit = 0.0;
    // Traces of the last run whose Offset header and shot-station distance
    // differ by 5 or more (reported once per gather by the caller).
    int64_t m_badOffsets = 0;

    // Predicts every trace of the worker: the prediction and max-depth
    // headers are 0 where no ray reaches the receiver.
    void run();

    // Residuals of this size or more are not applied.
    static constexpr double kResidualLimit = 200.0;
};

// The AANS tomography model of a merge: a refraction model whose velocity
// field is held as named sparse 3-D arrays on the model-grid nodes, one
// vertical trace of m_nodeCountZ depth nodes under every node flagged in the
// grid's "RayPath_Coverage". Depth node k lies at m_maximumZ - k
// m_nodeSpacingZ. Slowness is held as 1000 / velocity; "Velocity" is never
// stored but derived from "Slowness" on request.
//
// Folder (besides the base's files): "threed.data", the arrays: int32 count,
// then per array its name (string record) and its Partial3D_Float record, in
// name order, without the working arrays of a pass (kUnsavedArrays); the older
// "3D" folder holds one Partial3D_Float record per file, named after the
// array, and is only read.
//
// Memory form (the copy of `clone`): int32 magic 345612, int32 version 2, the
// four pass sums (doubles), the model base block, the array section as in
// "threed.data" (m_saveList decides which arrays), int32 count of decimated
// arrays, then per entry the int32 decimation, the name and the
// Array_Float_3D record. Version 1 is the magic and version alone. The form
// carries no VTI flag: a copy starts isotropic.
//
// Held by shared pointers of its own type (no virtual destructor, as its
// base), and final.
//
// Locking: threeD_Get, misfit_add, decimated_array, checkAllData and
// constrainUsingDirectArrivals take the model's recursive mutex; the
// constructors, clone, layer_names and the storage operations do not. The
// arrays themselves are not locked by the views and edits: a model is edited
// by one thread while no other reads it.
class AANS_Model final : public Model_Base {
public:
    // A new model "<merge>/AANS/<name>" on the given grid: the base's files,
    // the depth axis in the description, the water layer's slowness, the air
    // constraint, and "threed.data". With the elevation-file switch the
    // "Elevation" grid is made from the file's points and the maximum
    // elevation raised to the file's largest elevation + 1. A refused model
    // name makes a model in memory only. A file that could not be written
    // leaves `saveFailure` naming it, and nothing is written after it.
    AANS_Model(const std::shared_ptr<Program_Merge>& merge, const std::string& name,
               const std::shared_ptr<const Table>& mergeShots, const std::shared_ptr<const Table>& mergeStations,
               const std::shared_ptr<ModelGrid>& grid, int32_t nodeCountZ, double maximumZ, double nodeSpacingZ,
               bool useElevationFile, const RootPath& elevationFile);
    // Opens an existing model folder: the base part, "VTI" (default false),
    // the depth axis ("m_nodeCountZ" default 10, "m_maximumZ" and
    // "m_nodeSpacingZ" default 0), "threed.data", and a cleaned "Slowness"
    // (samples that are not finite numbers become 0.1).
    AANS_Model(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
               const std::shared_ptr<const Table>& mergeStations);
    // A model in memory from its memory form at the buffer's cursor.
    explicit AANS_Model(const std::shared_ptr<Buffer>& buffer);
    ~AANS_Model();

    // A copy through the memory form: with `mainArraysOnly` only "Slowness"
    // (and the two VTI arrays of a VTI model), with `withTables` the shot and
    // station tables. The copy is isotropic (m_vti false) and has no folder.
    std::shared_ptr<AANS_Model> clone(bool mainArraysOnly, bool withTables);
    // The elevations of the depth nodes, "%f" (C locale).
    std::vector<std::string> layer_names();

    // ---- storage ------------------------------------------------------------------
    // Rewrites "threed.data" from the arrays in memory (nothing for a model
    // without folder); a failed write is reported, false then (saveFailure
    // names the file).
    [[nodiscard]] bool threeD_save();
    // Fills m_arrays from the bytes of "threed.data" the opening read (its
    // declaration checked every header: whole records within the model
    // grid). A section that does not read whole, or an array whose columns
    // are not the description's node count, is a damaged part
    // (`parts_damaged`), with no arrays kept.
    void threeD_read();
    void columns_serialize(const std::shared_ptr<Buffer>& buffer);
    // Empties m_arrays, then reads an array section as described above; true
    // when the whole section was read.
    bool columns_unserialize(const std::shared_ptr<Buffer>& buffer);
    void serialize(const std::shared_ptr<Buffer>& buffer, bool withTables);
    // Reads the memory form. A wrong magic is reported ("magic") and reads
    // nothing more; a version other than 2 reads nothing more and gives an
    // empty description (depth axis 10, 0, 0); a part cut short is reported
    // once and ends the reading, keeping the arrays read before it.
    void unserialize(const std::shared_ptr<Buffer>& buffer);
    void saveList_clear() { m_saveList.clear(); }

    // ---- views --------------------------------------------------------------------
    // The named array, never null, under the model's mutex: "Velocity" is a
    // new copy of "Slowness" with every sample above 1e-5 replaced by 1000 /
    // sample; an array not in memory is read from "3D/<name>" when that file
    // exists, else created over the coverage; either way it is kept. A name
    // that is not a single path component is never looked up on disk.
    std::shared_ptr<Partial3D_Float> threeD_Get(const std::string& name);
    bool threeD_exists(const std::string& name);
    // "Velocity", the arrays in memory by name, then the other files of the
    // "3D" folder, sorted.
    std::vector<std::string> threeD_names();
    // nodeCountX x nodeCountY x m_nodeCountZ with a zero trace at every node
    // set in the grid's "RayPath_Coverage" (no traces without a depth axis).
    std::shared_ptr<Partial3D_Float> array_create();
    // Every depth plane filled over the whole grid by the empty-grid
    // interpolator (window limit 10, unweighted) from the present traces.
    std::shared_ptr<Array_Float_3D> threeD_FullArray(const std::string& name);
    // The same resampled linearly in elevation at top - k step, k < count.
    std::shared_ptr<Array_Float_3D> threeD_FullArray(const std::string& name, double top, double step,
                                                     int32_t count);
    // On the inline x crossline bins of a survey grid (window limit 12).
    std::shared_ptr<Array_Float_3D> threeD_FullArray_Grid3D(const std::string& name,
                                                            const std::shared_ptr<Grid3D>& grid3d, double top,
                                                            double step, int32_t count);
    // Values at the elevations (as many as the values), bilinear between the
    // four nodes around (x, y) and linear in depth. With `fillElevations`
    // the elevations are first set evenly from the surface down to the last
    // depth node. For "Velocity" the slowness is sampled and inverted at the
    // end (samples not above 1e-5 stay). False when one of the four nodes is
    // outside the grid, not covered or without a trace; "nullptr" or
    // "invalid length" is reported, with false, for missing or unequal
    // arrays; a node spacing not above 0 is reported once per model.
    bool verticalProfile(const std::string& name, double x, double y, const std::shared_ptr<Array_Float_1D>& elevations,
                         const std::shared_ptr<Array_Float_1D>& values, bool fillElevations);
    // Slot 0: the values array's length of samples `step` apart from the
    // surface ("Elevation" grid) down.
    // Slot 1: the velocity below the surface at h positions evenly from
    // (x0, y0) to (x1, y1), the section h positions by m samples dz apart;
    // the surface of each position goes to columnValues and its flag is set
    // where the model has the profile. False when the arrays disagree in size.
    // Slot 2: the velocity at m elevations from top to bottom; belowSurface
    // marks the samples at or below the surface. columnValues is left as it
    // is.
    // Slot 3: the memory of the arrays held.
    VELMORA_MODEL_BASE_SLOTS;

    // The named array at `depth` below the surface over the covered nodes,
    // filled over the grid (window limit 12); "z" gives the elevation of that
    // depth.
    // ---- exports -------------------------------------------------------------------
    // Vertical profiles of an array sampled from `top` down at `spacing`
    // (raised to 1; at least 10 samples, the model-grid members with one
    // more so that `bottom` is sampled too), as SEG-Y with a "_gridcsv"
    // corner file or as "X,Y,Z,value" lines in the C locale: on every model
    // grid node (full array), on the covered nodes only (_Valid), on the
    // cells of a Grid3D, or at the rows of a shot or station table. An
    // attribute the model lacks writes nothing (grid members); no folder is
    // ever created.
    void exportSegy_ModelGrid(const std::string& attribute, const RootPath& path, double top, double bottom,
                              double spacing);
    void exportSegy_ModelGrid_Valid(const std::string& attribute, const RootPath& path, double top, double bottom,
                                    double spacing);
    void exportSegy_Grid3D(const std::shared_ptr<Grid3D>& grid, const std::string& attribute, const RootPath& path,
                           double top, double bottom, double spacing);
    void exportSegy_Grid3D_Valid(const std::shared_ptr<Grid3D>& grid, const std::string& attribute,
                                 const RootPath& path, double top, double bottom, double spacing);
    void exportCSV_ModelGrid(const std::string& attribute, const RootPath& path, double top, double bottom,
                             double spacing);
    void exportCSV_Grid3D(const std::shared_ptr<Grid3D>& grid, const std::string& attribute, const RootPath& path,
                          double top, double bottom, double spacing);
    // One trace per table row in row order, killed rows included; a row
    // outside the grid or at a node without a column gets zero samples
    // (counted in one line at the end).
    void exportSegy_Locations(const std::string& tableName, const std::shared_ptr<const Table>& table,
                              const std::string& attribute, const RootPath& path, double top, double bottom,
                              double spacing);

    std::shared_ptr<Array_Float_2D> depth_slice(const std::string& name, double depth);
    // The source's traces into the target where both have traces.
    void threeD_copy(const std::string& source, const std::string& target);
    // 1000 / "WaterVelocity" (default 5000, limited to 800 .. 9000) at the
    // depth nodes above the "WaterBottom" grid where "WaterDepth" exceeds
    // 0.1; nothing without a "WaterBottom" grid.
    void water_set();
    // At and above the surface: the surface node takes the larger of itself
    // and the node below; each node above at least factor x the node below
    // it, at most 2.5. A column whose surface index lies outside 0 ..
    // m_nodeCountZ - 2 is skipped ("bad i1" / "bad i2", once per call with
    // the count).
    void slowness_above_surface(float factor);
    // Saves the model and its residual columns into the folder; with `adopt`
    // the model keeps the folder and its two new table managers. False when
    // the folder or a file could not be written (saveFailure names the
    // first); the writes stop there.
    bool residual_tables(const RootPath& folder, bool adopt, bool flag);

    // ---- pass sums and checks ------------------------------------------------------
    void sums_reset(bool slopeSums, bool tables);
    void sums_add(const std::shared_ptr<AANS_Model>& other, bool slopeSums, bool tables);
    void misfit_add(double residual, double weight);
    // (nodeCountX / d + 1) x (nodeCountY / d + 1) x m_nodeCountZ, created
    // zeroed on first use. A decimation below 2 is reported when its entry is
    // made; one below 1 is sized as 1.
    std::shared_ptr<Array_Float_3D> decimated_array(int32_t decimation, const std::string& name);
    // Prints the arrays whose traces disagree with the coverage.
    void checkAllData();
    // 1000 / the smoothed "AANS_DirectVelocity" grid at the depth nodes less
    // than `thickness` below the surface; nodes whose smoothed velocity is not
    // above 0 keep their slowness and are counted in the closing print.
    void constrainUsingDirectArrivals(double thickness);

    // ---- profiles (aans_model_profiles.cpp) ----------------------------------------
    // A profile with the model's depth axis, refined r times (1 .. 10).
    std::shared_ptr<AANS_Profile> profile_new(int32_t refinement);
    // Lays the profile on the line and fills it.
    void profile_build(const std::shared_ptr<AANS_Profile>& profile, double x1, double y1, double x2, double y2,
                       bool allArrays);
    // Fills the used columns from the arrays and the 2-D grids: every array
    // in memory with `allArrays`, else "Slowness" and the VTI arrays the
    // model has. The profile is populated (m_valid) when at least two
    // columns are valid and, for a refined profile, none is invalid; with
    // r = 1 the gaps are filled along the line. The look-ups take the
    // model's mutex; the main arrays are sampled without it (as the views
    // read them), every array with it.
    void profile_populate(const std::shared_ptr<AANS_Profile>& profile, bool allArrays);
    // Spreads the misfit of the pick traced on the profile over the node
    // sums; the pick weight, 0 when nothing was added. Nodes whose arrays
    // lack the indices or the traces are skipped whole, with one report for
    // the call.
    float profile_addSums(const std::shared_ptr<AANS_Profile>& profile, double pickTime, double residualScale,
                          bool depthWeighting, bool squaredDepthWeighting, bool slownessWeighting);
    void column_addSums(const AANS_Column& column, int32_t iz, double share, float h, float J, float residual);
    void node_addSums(int32_t ix, int32_t iy, int32_t iz, float w, float h, float p, float residual, float length,
                      float angle);
    // Every array sampled under the table's (Easting, Northing) points, one
    // row per point, and "Velocity" from "Slowness"; a point outside the
    // grid or the coverage ends the filling (without "Velocity").
    std::map<std::string, std::shared_ptr<Array_Float_2D>> profile_table(const std::shared_ptr<Table>& table);
    // Adds the traced pick to the decimated offset-regression sums: 1 when
    // the pick was accepted, else 0.
    float slope_addSums(const std::shared_ptr<AANS_Profile>& profile, double pickTime);
    // memory_size, both tables' column memory and 4 bytes per node of each
    // 2-D grid.
    int64_t memory_total() const;

    // ---- pick prediction (aans_model_prediction.cpp) ----------------------------------
    // Writes ("Trace", `name`) and ("Trace", "MaxDepth") of every trace of the
    // gather, predicted through the model by one worker per hardware thread
    // (one with `singleThread`; `hardwareThreads`, when given, replaces the
    // machine's count). A worker that cannot be started has its traces
    // predicted on the calling thread. Returns the settings.
    static AANS_Model_PickPrediction gather_PredictedPicks_AANS(
        AANS_Model* model, const std::shared_ptr<Gather>& gather, const std::string& name, bool applyShotResiduals,
        bool applyStationResiduals, bool nearOffsetProfiles, bool singleThread, unsigned hardwareThreads = 0);

    // The working arrays of a pass, never written to "threed.data" (unless
    // nothing else is held).
    static const std::vector<std::string>& unsavedArrays();
    static bool isUnsavedArray(const std::string& name);

    static constexpr int32_t kMagic = 345612;
    static constexpr int32_t kVersion = 2;
    static constexpr int32_t kVersionSumsOnly = 1;
    static constexpr const char* kArrayFile = "threed.data";
    static constexpr const char* kArrayFolder = "3D";
    // The part of the model kind that is the "3D" folder's array `name`.
    static std::string folderArray(const std::string& name);

    // ---- members ---------------------------------------------------------------------
    double m_maximumZ = 0.0;
    double m_nodeSpacingZ = 0.0;
    // 0 when the description holds a count below 1, above kMaxNodeCountZ or
    // one whose arrays the memory cannot hold: arrays then get no traces.
    int32_t m_nodeCountZ = 10;
    static constexpr int32_t kMaxNodeCountZ = 10000;
    bool m_vti = false;
    std::vector<std::string> m_layerNames;
    int32_t m_slopeDecimation = 50;
    double m_sumWeight = 1e-20;
    double m_sumAbsResidual = 0.0;
    double m_sumWeightedResidual = 0.0;
    double m_sumCount = 1e-20;
    bool m_nearOffsetWeighting = false;
    double m_nearOffsetGain = 50.0;
    double m_nearOffsetScale = 1500.0;
    std::map<std::string, std::shared_ptr<Partial3D_Float>> m_arrays;
    std::vector<std::string> m_saveList;
    std::map<std::pair<int32_t, std::string>, std::shared_ptr<Array_Float_3D>> m_decimatedArrays;

    // The arrays the node sums write, refreshed by every profile_addSums
    // (lengths from "Weight", depth the shortest of them), under the mutex.
    Partial3D_Float* m_pCount = nullptr;
    Partial3D_Float* m_pError = nullptr;
    Partial3D_Float* m_pWeight = nullptr;
    Partial3D_Float* m_pChange = nullptr;
    Partial3D_Float* m_pWeightH = nullptr;
    Partial3D_Float* m_pChangeH = nullptr;
    Partial3D_Float* m_pWeightV = nullptr;
    Partial3D_Float* m_pChangeV = nullptr;
    Partial3D_Float* m_pSlowness = nullptr;
    int32_t m_sumsNx = 0;
    int32_t m_sumsNy = 0;
    int32_t m_sumsNz = 0;
    const AANS_PathNode* m_currentPathNode = nullptr;
    double m_lastOffset = 0.0;
    // Slope sums: calls, picks accepted, node additions.
    int64_t m_slopeCalls = 0;
    int64_t m_slopePicks = 0;
    int64_t m_slopeNodes = 0;

private:
    // Nodes skipped by node_addSums in the current profile_addSums, by
    // check; reported once at the end of the call.
    int64_t m_skipped[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    void skipped_report();

    // The folder of a new model, created; names nothing (reported) for a
    // refused name or a merge without folder.
    static RootPath newModelFolder(const std::shared_ptr<Program_Merge>& merge, const std::string& name);
    // The three depth-axis keys of the description (an empty description
    // first when there is none); a bad count is reported and gives 0.
    void depthAxis_read();
    void depthAxis_check();
    // False, with a report, for a node spacing not above 0; with
    // `oncePerModel` (the point-wise views) only the first such call reports.
    bool spacingValid(const char* operation, bool oncePerModel);
    RootPath arrayFile() const;

    std::atomic<bool> m_spacingReported{false};
};

}  // namespace Tarnwick
