#pragma once

#include "data/Refraction/model_base.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Float_1D;
class Array_Float_2D;
class Array_I32_1D;
class Buffer;
class DataStore;
class Array_Float_3D;
class Gather;
class Grid3D;
class Interpolator3D;
class Interpolator_Nodes;
class Partial3D_Float;
class Polygon;
class VNS_Profile_Base;

// The VNS tomography model: node columns hanging below a top surface (the
// land surface, or the water bottom in the marine node layout) at the
// model-grid nodes, every property a named sparse 3-D array of one column per
// covered node (nodeCountX x nodeCountY x m_nodeCountZ). "NodeZ" holds the
// elevation of each node (falling as the node index grows), "Slowness" 1000 /
// velocity; "Velocity" is never stored but derived from "Slowness" on
// request.
//
// Folder (besides the base's files): "Sparse/<name>", one Partial3D_Float
// record per array file; the older "threed.data" (an array section: int32
// count, then name string record and Partial3D_Float record per array) is
// converted in memory at each opening of a model without "Sparse", written
// into "Sparse" by the model's first save, and never written itself. Reading
// a model writes nothing: only its saves write "Sparse" files.
//
// Memory form (`serialize`): int32 magic 9022862, int32 version 3, the four
// pass totals (doubles; absent in version 1), the Model_Base record, the
// array section (only the names of m_threeDSelection when it is not empty),
// then the decimated section: int32 count, per entry int32 decimation, name
// string record and Partial3D_Float record.
//
// Locking: threeD_Get, decimated_coverage, decimated_array, residual_add,
// profile_create and profile_build take the model's recursive mutex; the
// other storage operations, the water layer and the column reads do not and
// run while no other thread changes the model. sums_addTwoNodes and
// sums_addNeighbourhood take no lock: their callers hold the mutex and have
// bound the sample members (sums_bind).
//
// Held by shared pointers of its own type (no virtual destructor, as its
// base).
class TomoVNS : public Model_Base {
public:
    // ---- construction -----------------------------------------------------------
    // Opens an existing model folder: the base part, "MarineNodeLayout"
    // (default false), "m_nodeCountZ" (default 10), threeD_read, "Slowness"
    // and "NodeZ" loaded, the constant-VTI keys.
    TomoVNS(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
            const std::shared_ptr<const Table>& mergeStations);
    // A memory-only model from its memory form at the buffer's cursor.
    explicit TomoVNS(const std::shared_ptr<Buffer>& buffer);
    // Opens the model's folder again as the constructor above does (`reload`
    // and the arrays): the model then holds what its folder holds now, every
    // part checked (`parts_damaged`), and nothing it made or changed in
    // memory before. A model of memory only is left as it is.
    void reopen();
    // A transient model for the sibling-product export: the grid, one depth
    // below the surface per depth node, the surface grid; NodeZ gets a column
    // at every grid node. No folder.
    TomoVNS(const std::shared_ptr<ModelGrid>& grid, const std::shared_ptr<Array_Float_1D>& depths,
            const std::shared_ptr<Array_Float_2D>& elevation);
    // The three new-model forms create the folder and store the model: a
    // folder or file that could not be written leaves `saveFailure` naming
    // it, and nothing is written after it.
    // New model, level bottom at `bottomZ` (at most 50 below the lowest
    // covered surface), intervals growing by `bottomTopRatio`.
    TomoVNS(bool marine, const RootPath& folder, const std::string& name, const std::shared_ptr<const Table>& mergeShots,
            const std::shared_ptr<const Table>& mergeStations, const std::shared_ptr<ModelGrid>& grid, int32_t nodeCountZ,
            double bottomTopRatio, double bottomZ, const std::string& surfaceColumn, bool importElevations,
            const RootPath& elevationFile);
    // New model, bottom following the smoothed surface pushed down.
    TomoVNS(bool marine, const RootPath& folder, const std::string& name, const std::shared_ptr<const Table>& mergeShots,
            const std::shared_ptr<const Table>& mergeStations, const std::shared_ptr<ModelGrid>& grid, int32_t nodeCountZ,
            double bottomTopRatio, double smoothingRadius, double pushDown, bool importElevations,
            const RootPath& elevationFile);
    // New model, the same depths below the top in every column.
    TomoVNS(bool marine, const RootPath& folder, const std::string& name, const std::shared_ptr<const Table>& mergeShots,
            const std::shared_ptr<const Table>& mergeStations, const std::shared_ptr<ModelGrid>& grid,
            const std::shared_ptr<Array_Float_1D>& depths, const std::string& surfaceColumn, bool importElevations,
            const RootPath& elevationFile);
    ~TomoVNS();

    // A copy through the memory form: with `slownessAndNodeZOnly` only
    // "Slowness" and "NodeZ" (the selection stays set on this model), with
    // `withGeometryTables` the shot and station tables. The copy is
    // memory-only.
    std::shared_ptr<TomoVNS> clone(bool slownessAndNodeZOnly, bool withGeometryTables);
    // "%d-(%d to %d)": layer, the least and largest depth of the layer's nodes
    // below the top of their columns; cached while the count stays. Also
    // caches the lowest and highest "NodeZ" elevation (`m_lowestNodeZ`,
    // `m_highestNodeZ`; 0 without NodeZ columns).
    std::vector<std::string> layer_names();

    // ---- slots of Model_Base ---------------------------------------------------------
    // Bytes of the arrays, the decimated arrays and the decimation masks.
    VELMORA_MODEL_BASE_SLOTS;

    // ---- array storage (tomovns_storage.cpp) --------------------------------------
    // The named array, never null, under the model's mutex: "Velocity" a new
    // copy of "Slowness" with samples above 1e-5 inverted (1000 / s); a held
    // array (every stored one is held from the opening on); otherwise a new
    // array of zero columns over the coverage, held from then on for the
    // model's life. Nothing is written: the array reaches its file
    // "Sparse/<name>" when it is saved (`threeD_save`, `threeD_saveAll`).
    std::shared_ptr<Partial3D_Float> threeD_Get(const std::string& name);
    // "Velocity", then the names of the held arrays: the stored ones and
    // those made or converted since the opening.
    std::vector<std::string> threeD_names();
    // Converts the older "threed.data" of a model without "Sparse" in
    // memory; arrays of it larger than the model grid are left out (one
    // report). A file that cannot be read or holds no whole array section is
    // a damaged part (`parts_damaged`). The converted arrays are written by
    // the next `threeD_saveAll`.
    void threeD_read();
    // Takes the stored arrays of the "Sparse" folder from the bytes the
    // opening read (its declaration checked each header: a whole record
    // within the model grid): the slowness and the node elevations are
    // required of a model whose arrays are in "Sparse" (one with only the
    // older "threed.data" is converted instead), and every array holds
    // columns of the description's node count; one that does not is a
    // damaged part (`parts_damaged`), never an empty array in its place.
    void sparse_open();
    // The declaration of a VNS model folder.
    static const StoredKind& storedKind();
    // False when a file could not be written (saveFailure names it).
    [[nodiscard]] bool threeD_save(const std::string& name);
    // Writes the held arrays of the twelve names of kSavedArrays, and those
    // converted from "threed.data" that no save wrote yet; false when one
    // could not be written (saveFailure names it).
    [[nodiscard]] bool threeD_saveAll();
    RootPath path_Sparse();
    void threeD_copy(const std::string& source, const std::string& target);
    void threeD_difference(const std::string& a, const std::string& b, const std::string& c);
    void threeD_drop(const std::string& name);
    // Held (every stored array is, from the opening on).
    bool threeD_exists(const std::string& name);
    int64_t memory_total() const;
    int64_t node_column_count();
    // The other model has the same node layout: equal vertical, inline and
    // crossline node counts, node spacings within 0.1, grid angles within
    // 0.01 and origins within 0.5 in x and in y (a difference equal to the
    // limit passes). False without both grids.
    bool sameLayout(const TomoVNS& other) const;
    void threeD_selection_clear() { m_threeDSelection.clear(); }

    void serialize(const std::shared_ptr<Buffer>& buffer, bool withGeometryTables);
    // Wrong magic: one report "magic", nothing more read. A section that
    // cannot be read whole is reported once and ends the reading, keeping
    // what was read before it.
    void unserialize(const std::shared_ptr<Buffer>& buffer);
    void threeD_serialize(const std::shared_ptr<Buffer>& buffer);
    // True when the whole section was read.
    bool threeD_unserialize(const std::shared_ptr<Buffer>& buffer);
    void decimated_serialize(const std::shared_ptr<Buffer>& buffer);
    bool decimated_unserialize(const std::shared_ptr<Buffer>& buffer);

    // ---- decimated arrays, vertical time -------------------------------------------
    // (nodeCountX / d + 2) x (nodeCountY / d + 2) flags, cell (i / d, j / d)
    // set for a covered node; cached per decimation. A decimation below 2 is
    // reported ("decimation < 2", once per model); one below 1 counts as 1.
    std::shared_ptr<Array_Bool_2D> decimated_coverage(int32_t decimation);
    // A column of m_nodeCountZ zeros at every set cell of the coverage, cached
    // per (decimation, name); "Velocity" a fresh inverted copy of the
    // coarsened "Slowness". Below 2 the full-resolution array.
    std::shared_ptr<Partial3D_Float> decimated_array(int32_t decimation, const std::string& name);
    // One-way vertical time (ms) from the surface down to `depth` below it
    // at (x, y): 100 samples depth / 100 apart, 99 intervals. False (time 0)
    // off the grid.
    bool vertical_time(double x, double y, double depth, float& time);

    // ---- sums and checks (tomovns_sums.cpp) -----------------------------------------
    void sums_reset(bool withSlopeSums, bool withTables);
    void sums_addModel(const std::shared_ptr<TomoVNS>& other, bool withSlopeSums, bool withTables);
    void residual_tables_add(const std::shared_ptr<Table>& otherShotTable,
                             const std::shared_ptr<Table>& otherStationTable);
    void residual_add(double residual, double weight);
    // Binds m_sampleWeight ... m_sampleError to "Weight", "Change", "Count"
    // and "Error"; the caller holds the mutex.
    void sums_bind();
    // One ray share at two depth nodes of column (ix, iy). An index outside
    // the lattice drops the share ("bad ix" / "bad iy" / "bad iz", each once
    // per model until the next sums_reset); so does a node without columns.
    void sums_addTwoNodes(int32_t ix, int32_t iy, int32_t izUpper, int32_t izLower, float ratio, float residual,
                          float weightX, float weightY, float rayWeight, float weightUpper, float weightLower);
    void sums_addNeighbourhood(int32_t ix, int32_t iy, int32_t izA, int32_t izB, float ratio, float timeError);
    void checkAllData();
    bool check_index(const std::shared_ptr<Partial3D_Float>& array, int32_t ix, int32_t iy);

    // ---- ray back-projection (tomovns_rays.cpp) ------------------------------------
    // Each holds the model's mutex for its whole call and works on a profile
    // that was built, fired and given its receiver. A skipped pick returns 0
    // and adds nothing.
    // The pick's time error along the whole ray into "Weight", "Change",
    // "Count" and "Error"; returns the last ray weight.
    float profile_VNS_AddRay(const std::shared_ptr<VNS_Profile_Base>& profile, double pick, double b,
                             double offsetScale, bool depthLinear, bool depthSquared);
    // The near-surface form: the first and last n + 1 columns of the ray,
    // spread over the neighbourhood of each cell corner; returns the
    // misfit weight b / (|e| + b).
    float profile_VNS_AddNearSurface(const std::shared_ptr<VNS_Profile_Base>& profile, double pick, double b,
                                     int32_t n, double minOffset);
    // Straight-line sums of time error against offset where the ray runs
    // level, on the grid decimated by m_slopeDecimation; 1 when counted. A
    // node beyond the decimated arrays is printed and skipped (one report
    // per call).
    float profile_VNS_AddSlope(const std::shared_ptr<VNS_Profile_Base>& profile, double pick);
    // Near-surface accumulations completed by this model object.
    int64_t m_nearSurfaceDone = 0;

    // ---- water layer, columns, profiles (tomovns_columns.cpp) -----------------------
    void water_set();
    void water_set_marine();
    // The bilinear column of the array at the point the grid last located;
    // false, out unchanged, when a corner has no column (or, with check, when
    // check_index fails for one).
    bool column_get(const std::shared_ptr<Partial3D_Float>& array, float* out, bool check);
    // Plans `count` (at least 2) samples top - h step down the node column.
    bool resample_setup(const std::shared_ptr<Array_Float_1D>& nodes, float top, float step, int32_t count);
    // Table "Profile": "index" and every held array down the node column
    // nearest to (x, y); no rows off the grid or without a NodeZ column.
    std::shared_ptr<Table> profile_at_node(double x, double y);
    std::shared_ptr<VNS_Profile_Base> profile_create(int32_t sampleFactor, double spacingFactor);
    // The profile's columns from (x0, y0) to (x1, y1): "NodeZ" and
    // "Slowness" (every array with allArrays; the anisotropy with withHTI),
    // and with lineArrays every model grid along the line (LineArray), which
    // tracing alone never reads. False when a column lies outside (unless
    // fillGaps fills it from its neighbours) or at most one lies inside.
    bool profile_build(const std::shared_ptr<VNS_Profile_Base>& profile, double x0, double y0, double x1, double y1,
                       bool allArrays, bool withHTI, bool fillGaps, bool lineArrays = true);
    std::map<std::string, std::shared_ptr<Array_Float_2D>> profile_table(const std::shared_ptr<Table>& table);
    // Writes into ("Trace", name) of every trace the first-arrival time the
    // model predicts from its shot to its station (less the ("Station",
    // "VNS_Residual") and ("Shot", "VNS_Residual") values lying strictly
    // between -200 and 200, when asked for and present) and into ("Trace",
    // "MaxDepth") the ray's depth. Traces without a time get 0 in both. Holds
    // the model's mutex for the whole gather; adds to the GPP timings.
    // `fillGaps` is passed to profile_build; without `zeroUnpredicted` the
    // headers of traces without a time are left as they were.
    void gather_PredictedPicks_VNS(const std::shared_ptr<Gather>& gather, const std::string& name,
                                   bool shotResidual, bool stationResidual, bool withHTI, double spacingFactor,
                                   bool fillGaps = false, bool zeroUnpredicted = true);

    // A copy of the model in newPath (an existing folder): the model's files,
    // the listed arrays, the whole tables where the copy's tables hold fewer
    // than 2 rows, then the columns "VNS_ResidualGS", "VNS_Residual",
    // "VNS_Error" and "VNS_Error_SC". keepNewPath: the model lives there
    // from now on; otherwise it goes on saving into its own folder. False
    // when a file could not be written (saveFailure names the first).
    [[nodiscard]] bool save_as(const RootPath& newPath, bool keepNewPath, bool fullTables);
    // The model's records and its slowness when held: a saved model reopens
    // with the slowness it had (other arrays are saved by name).
    [[nodiscard]] bool save() override;

    // ---- dense volumes (tomovns_volumes.cpp) --------------------------------------
    // A value at every node: each layer's columns spread by the empty-grid
    // fill (a layer without columns stays zero).
    std::shared_ptr<Array_Float_3D> threeD_FullArray(const std::string& name);
    // Sample k of every node column at elevation top - k step (the end nodes'
    // values beyond them; marine water: 1000 / vw for "Slowness", vw for
    // "Velocity", 0 otherwise).
    std::shared_ptr<Array_Float_3D> threeD_FullArray(const std::string& name, double top, double step, int32_t count);
    std::shared_ptr<Array_Float_3D> threeD_FullArray_Grid3D(const std::string& name,
                                                            const std::shared_ptr<Grid3D>& grid3d, double top,
                                                            double step, int32_t count);
    // One layer (clamped into the array) as a filled map; under the mutex.
    std::shared_ptr<Array_Float_2D> threeD_layerMap(const std::string& name, int32_t layer);
    // Every covered node as an (X, Y, NodeZ, value) point.
    std::shared_ptr<Interpolator3D> threeD_interpolator3D(const std::string& name);

    // ---- Cardovane project files (tomovns_cardovane.cpp) ------------------------
    // Depths below the top node, from the last covered column in index order
    // (zeros without one).
    std::shared_ptr<Array_Float_1D> depth_profile();
    // The sibling product's header of a "Model.slowness", as the write-back
    // copies it: the file's first 110 bytes, held only when they are one
    // whole header of a version whose header is that long (1001 or 1002), so
    // that the file written carries a header its reader takes.
    class CardovaneHeader {
    public:
        static constexpr uint64_t kBytes = 110;
        // Null, with the reason in `failure`, for no bytes, fewer than 110
        // or another version.
        static std::unique_ptr<CardovaneHeader> take(const std::shared_ptr<Buffer>& bytes, std::string& failure);
        const uint8_t* data() const { return m_bytes; }

    private:
        CardovaneHeader() = default;
        uint8_t m_bytes[kBytes] = {};
    };
    // The bytes of "Model.slowness": the input's header, the depth record
    // and five big-endian volumes.
    std::shared_ptr<Buffer> cardovane_slowness(const CardovaneHeader& header);
    // Writes "<home>/RefractionProjects/<project>/TomoVNS/<output>" (created
    // when missing): the input model's other regular files where the output
    // lacks them, then "Model.slowness", "Model.shots", "Model.receivers" and
    // "History.txt". Names that are not single path components, and an input
    // model without a whole header in its "Model.slowness", are refused with
    // a report before anything is written (then `refused`, when given, is
    // set); false when something could not be written.
    [[nodiscard]] bool cardovane_write(const std::string& home, const std::string& project, const std::string& input,
                                       const std::string& output, bool* refused = nullptr);
    // The same from the options "brellinhome", "project", "vns_input" and
    // "vns_output" (a missing key reads "Error", is reported, and nothing is
    // written).
    [[nodiscard]] bool cardovane_write(DataStore& options);
    // A memory-only model "VNS" read from a Cardovane tomography run folder:
    // "Model.surface" (big-endian 2-D float record, magic 6001551, version
    // 1000) and "Model.slowness" (versions 1000 to 1002: header, node-depth
    // record, slowness volume). The header's origin, cell size, rotation and
    // node counts make the grid, the surface the "Elevation" grid, the depths
    // the NodeZ columns, and the volume "Slowness" at every node. Every length
    // is checked against the bytes of the file, and the surface, the depth
    // count and the volume against the header's nx x ny x nz, before any loop.
    // Null on a refusal, with `failure` one of "Error reading elevation
    // file", "Error reading VNS model file", "Unrecognized VNS version" or
    // "VNS model sizes do not agree".
    static std::shared_ptr<TomoVNS> cardovane_read(const RootPath& run, std::string& failure);

    // What the parser of "Model.slowness" found: the header fields (origin,
    // node spacing, rotation in radians, node counts; the VTI fields of
    // versions 1001 and 1002, the marine flag and water velocity only
    // logged by the callers), the node depths, and the file offset of the
    // first value of each volume checked, in file order (Slowness, Weight,
    // Error, Count, and in version 1002 a fifth).
    struct CardovaneSlowness {
        int32_t magic = 0;
        int32_t version = 0;
        bool vtiApply = false;
        double vtiDelta = 0.0;
        double vtiEpsilon = 0.0;
        bool marine = false;
        double waterVelocity = 0.0;
        double originX = 0.0;
        double originY = 0.0;
        double minElevation = 0.0;
        double maxElevation = 0.0;
        double spacing = 0.0;
        double angle = 0.0;
        int32_t nx = 0;
        int32_t ny = 0;
        int32_t nz = 0;
        std::shared_ptr<Array_Float_1D> depths;
        std::vector<uint64_t> volumes;
        // The offset after the last record checked.
        uint64_t end = 0;
    };
    // `count` bytes of the file from `offset`, or null when they cannot be had.
    using SlownessBytes = std::function<std::shared_ptr<Buffer>(uint64_t offset, uint64_t count)>;
    // Parses "Model.slowness" of `size` bytes (big-endian; any magic) with
    // bounds: the version (1000 to 1002, else "Unrecognized VNS version"; a
    // file of fewer than 8 bytes reads version 0), the header and the
    // node-depth record, then `volumeCount` volume records (-1: every volume
    // the version holds, four, five in version 1002). A record cut
    // short or of another magic or version gives "Error reading VNS model
    // file"; node counts below 1 (or nz beyond the model's limit), a depth
    // count other than nz, or a volume of other lengths than (nx, ny, nz),
    // "VNS model sizes do not agree". Nothing is allocated for the volumes.
    static bool cardovane_slowness_parse(uint64_t size, const SlownessBytes& read, int32_t volumeCount,
                                         CardovaneSlowness& out, std::string& failure);
    // The same over a whole file in memory, with every volume the version
    // holds.
    static bool cardovane_slowness_parse(const std::shared_ptr<Buffer>& file, CardovaneSlowness& out,
                                         std::string& failure);
    // The model of a sibling import takes the parsed file's volumes: every
    // node of the (nx, ny) grid is marked in "RayPath_Coverage", gets
    // "Slowness", "Weight" and "Count" columns (set_trace, so the columns
    // are made) and NodeZ = Elevation (i, j) - depth k; "MinZ" and "MaxZ"
    // follow NodeZ. `parsed` comes from the same bytes.
    void cardovane_store(const std::shared_ptr<Buffer>& file, const CardovaneSlowness& parsed);

    // ---- SEG-Y and text exports (tomovns_exports.cpp) ------------------------------
    // Sampling: s' = max(spacing, 1), N = max(10, trunc((top - bottom) / s' +
    // 0.5)) samples at top - k s'. The lattice's four corners go into
    // path + "_gridcsv" and the text header. An "Elevation" (and, where it is
    // read, "WaterDepth") grid that cannot be formed, or a corner file that
    // cannot be written, is reported and nothing is written. A polygon (may
    // be null or empty) limits the traces written.
    // Every lattice node, from the dense volumes.
    void exportSegy_Grid3D(const std::shared_ptr<Grid3D>& grid3d, const std::string& name, const RootPath& path,
                           double top, double bottom, double spacing, const std::shared_ptr<Polygon>& polygon);
    // The lattice nodes inside the covered model, from the bilinear columns.
    void exportSegy_Grid3D_Valid(const std::shared_ptr<Grid3D>& grid3d, const std::string& name,
                                 const RootPath& path, double top, double bottom, double spacing,
                                 const std::shared_ptr<Polygon>& polygon);
    // `lattice` is the model's own grid (one of another size is refused).
    void exportSegy_ModelGrid(const std::shared_ptr<ModelGrid>& lattice, const std::string& name,
                              const RootPath& path, double top, double bottom, double spacing,
                              const std::shared_ptr<Polygon>& polygon);
    void exportSegy_ModelGrid_Valid(const std::shared_ptr<ModelGrid>& lattice, const std::string& name,
                                    const RootPath& path, double top, double bottom, double spacing,
                                    const std::shared_ptr<Polygon>& polygon);
    // One trace per row of the shot or station table (killed rows too), in
    // ensembles of at most 1001; a row off the covered model gets zeros.
    void exportSegy_Locations(const std::string& tableName, const std::shared_ptr<const Table>& table,
                              const std::string& name, const RootPath& path, double top, double bottom,
                              double spacing);
    // Fixed-width listing of every node (or, halfway, every layer between
    // two nodes) of the columns where the array and "NodeZ" exist.
    void exportAsciiSpace(const std::string& name, const RootPath& path, bool halfway);
    // The template's seven-number lines, the seventh replaced by the model
    // value, into "<folder>/<root>.dat" and one "Layers/layer-<100 + plane>.dat"
    // per plane.
    void exportAsciiTemplate(const std::string& name, const RootPath& folder, const std::string& root,
                             const RootPath& templatePath);
    // The value of a node column at elevation e: the end nodes' values beyond
    // them, linear in elevation between nodes (the last bracket wins).
    static double column_at_elevation(const float* z, const float* v, int32_t n, double e);

    // ---- point values (tomovns_points.cpp) ----------------------------------------------
    // Every node of the four columns around (x, y), weighted by vertical and
    // horizontal distance. 0.1 for a missing array, 0 off the covered model.
    float value_at(double x, double y, double elevation, const std::string& name);
    // value_at at depth below the mean top node of the four columns.
    float value_at_depth(double x, double y, double depth, const std::string& name);
    // out[k] at top - k step; false (out unchanged) for a missing array or
    // out, or a position off the covered model.
    bool profile_at(double x, double y, double top, double step, const std::string& name,
                    const std::shared_ptr<Array_Float_1D>& out);
    std::shared_ptr<Array_Double_1D> m_profileSums;
    std::shared_ptr<Array_Double_1D> m_profileWeights;
    // A missing corner column of the point values, reported once per model.
    std::atomic<bool> m_reportedPointNodeZ{false};
    std::atomic<bool> m_reportedPointValue{false};

    // The arrays threeD_saveAll writes.
    static const std::vector<std::string>& savedArrays();

    static constexpr int32_t kMagic = 9022862;
    static constexpr int32_t kVersion = 3;
    static constexpr const char* kArrayFile = "threed.data";
    static constexpr const char* kSparseFolder = "Sparse";
    // Description counts outside 1 .. kMaxNodeCountZ are reported and give 10.
    static constexpr int32_t kMaxNodeCountZ = 10000;

    // ---- members -------------------------------------------------------------------
    int32_t m_nodeCountZ = 10;
    bool m_marineNodeLayout = false;
    bool m_vtiConstantApply = false;
    double m_vtiConstantDelta = 0.0;
    double m_vtiConstantEpsilon = 0.1;
    bool m_memoryOnly = true;
    std::map<std::string, std::shared_ptr<Partial3D_Float>> m_threeD;
    // Held arrays converted from "threed.data" that no save has written.
    std::set<std::string> m_unstored;
    std::vector<std::string> m_threeDSelection;
    std::map<std::pair<int32_t, std::string>, std::shared_ptr<Partial3D_Float>> m_decimatedArrays;
    std::map<int32_t, std::shared_ptr<Array_Bool_2D>> m_decimatedCoverage;
    int32_t m_slopeDecimation = 50;
    // Microseconds spent by gather_PredictedPicks_VNS: preparation, profile
    // filling, shot firing, receiver setting.
    double m_gppTimePrep = 0.0;
    double m_gppTimePopulateProfile = 0.0;
    double m_gppTimeFireShot = 0.0;
    double m_gppTimeSetReceiver = 0.0;
    double m_sumWeight = 1e-20;
    double m_sumAbsResidual = 0.0;
    double m_sumWeightedResidual = 0.0;
    double m_residualCount = 1e-20;
    std::shared_ptr<Partial3D_Float> m_sampleWeight;
    std::shared_ptr<Partial3D_Float> m_sampleChange;
    std::shared_ptr<Partial3D_Float> m_sampleCount;
    std::shared_ptr<Partial3D_Float> m_sampleError;
    std::vector<std::string> m_layerNames;
    double m_lowestNodeZ = 0.0;
    double m_highestNodeZ = 0.0;
    std::shared_ptr<Array_Float_1D> m_columnNodeZ;
    std::shared_ptr<Array_Float_1D> m_columnSlowness;

    // The resampling plan of resample_setup.
    std::shared_ptr<Array_Float_1D> m_resampleNodeZ;
    std::shared_ptr<Array_Float_1D> m_resampleZ;
    std::shared_ptr<Array_I32_1D> m_resampleIndexBelow;
    std::shared_ptr<Array_Float_1D> m_resampleWeightBelow;
    std::shared_ptr<Array_I32_1D> m_resampleIndexAbove;
    std::shared_ptr<Array_Float_1D> m_resampleWeightAbove;

private:
    // Starting values common to every constructor.
    void startValues();
    void vti_read();
    // After the base's opening: the description's node layout, the arrays
    // from the opening's bytes (or the older file converted), the constant
    // VTI keys; the opening's bytes then go.
    void arrays_open();
    // A zero column at every node set in "RayPath_Coverage".
    std::shared_ptr<Partial3D_Float> threeD_create();
    // The "Sparse" file of an array; naming nothing (reported once) for a
    // name that cannot be a file name.
    RootPath sparseFile(const std::string& name);
    // The new-model forms after the base: layout, count, surface, NodeZ.
    enum class Layout { BottomElevation, SmoothedSurface, GivenDepths };
    void newModel(Layout layout, bool marine, int32_t nodeCountZ, double ratio, double bottomZ, double radius,
                  double pushDown, const std::shared_ptr<Array_Float_1D>& depths, const std::string& surfaceColumn,
                  bool importElevations, const RootPath& elevationFile);
    bool surfaceColumnUsable(const std::string& name) const;
    void surfaceFromColumn(const std::string& column, bool announce);
    void reportOnce(std::atomic<bool>& flag, const std::string& message, int line);

    std::shared_ptr<Interpolator_Nodes> m_resampleNodes;
    std::atomic<bool> m_reportedDecimation{false};
    std::atomic<bool> m_reportedBadName{false};
    std::atomic<bool> m_reportedBadIx{false};
    std::atomic<bool> m_reportedBadIy{false};
    std::atomic<bool> m_reportedBadIz{false};
    std::atomic<bool> m_reportedBadRayIndex{false};

    // The ray loop's view of the bound node sums (tomovns_rays.cpp): per node
    // (ix, iy) of the grid, row-major, the four volumes' traces side by side,
    // or none at all where a volume has no trace (such a node takes no
    // share). One array of every node when at least a quarter of them hold
    // traces (or the grid fits one chunk), else chunks of kSumNodeChunk nodes
    // made where a volume holds one.
    // Valid while the bound volumes, their trace_changes and the grid's node
    // counts are those it was built from; sumNodes_refresh rebuilds it
    // otherwise. Under m_mutex.
    struct SumNode {
        float* weight = nullptr;
        float* change = nullptr;
        float* count = nullptr;
        float* error = nullptr;
    };
    static constexpr int kSumNodeShift = 12;
    static constexpr uint64_t kSumNodeChunk = uint64_t(1) << kSumNodeShift;
    // Brings the view up to date with the bound volumes (sums_bind first).
    void sumNodes_refresh();
    std::vector<std::unique_ptr<SumNode[]>> m_sumNodeChunks;
    std::vector<SumNode> m_sumNodeArray;
    std::shared_ptr<Partial3D_Float> m_sumNodeVolumes[4];
    uint64_t m_sumNodeChanges[4] = {0, 0, 0, 0};
    int32_t m_sumNodeNx = -1;
    int32_t m_sumNodeNy = -1;

public:
    // Array names whose allocation error was reported (Tools_VNS::
    // checkAllocation); under m_mutex.
    std::set<std::string> m_reportedAllocation;
};

// One layer of a layer-parallel operation: radius max(0, 3 - layer) +
// max(0, trunc((bottom - top) / count * layer + top + 0.5)) nodes.
struct TomoVNS_LayerTask {
    TomoVNS_LayerTask(int32_t layer, int32_t layerCount, const std::shared_ptr<TomoVNS>& model,
                      const std::string& name, int32_t radiusTop, int32_t radiusBottom);
    std::shared_ptr<TomoVNS> model;
    std::string name;
    int32_t layer = 0;
    int32_t layerCount = 0;
    int32_t radius = 0;
};

}  // namespace Tarnwick
