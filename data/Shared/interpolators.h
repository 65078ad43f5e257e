#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Bool_2D;
class Array_Double_1D;
class Array_Double_2D;
class Array_Float_1D;
class Array_Float_2D;
class Array_Float_3D;
class Bounds;
class GeometryTable;
class Grid3D;
class ModelGrid;
class Polygon;
class Table;

// Turns scattered, weighted values into a full regular grid: values are added
// at cells (or at table points binned with MinX, MinY and Size), then
// `compute` fills every empty active cell from the cells holding data, ring by
// ring with a window that widens by one cell per pass. A coarse level of 1/20
// the size in each direction receives every value too; after 100 passes the
// cells still empty take its values, which bounds the work on sparse data.
//
// Cell (i, j) lies at (MinX + i Size, MinY + j Size): i runs along Easting.
// Each user holds its own instance; an instance takes no lock.
class Interpolator_EmptyGrid {
public:
    // nx and ny are raised to 2 when smaller; every caller asks for the coarse
    // level.
    Interpolator_EmptyGrid(int32_t nx, int32_t ny, bool withCoarseLevel);
    static std::shared_ptr<Interpolator_EmptyGrid> create(int32_t nx, int32_t ny, bool withCoarseLevel = true);

    // Adds value with weight max(weight, 0.01) at cell (i, j) of this level and
    // at (i div 20, j div 20) of the coarse level; cells outside are dropped.
    void add(int32_t i, int32_t j, float value, float weight);
    // Every live row of the table at its binned "Easting"/"Northing" cell with
    // weight 1; usage 1 keeps rows inside the polygon, 2 rows outside it. Does
    // nothing when a column (or "Killed") is missing; prints a count line.
    void addTable(const std::shared_ptr<Table>& table, const std::string& column,
                  const std::shared_ptr<Polygon>& polygon, int32_t usage);
    // As addTable without polygon or print, binned with its own origin and size.
    void add_points(const std::shared_ptr<Table>& table, const std::string& column, double x0, double y0,
                    double cellSize);
    // Every row (killed ones too) at its nearest model-grid node when the grid
    // reports it inside (`ModelGrid::to_grid`). A null grid or table adds nothing.
    void add_model_grid_nodes(const std::shared_ptr<Table>& table, const std::shared_ptr<ModelGrid>& grid,
                              const std::string& column);
    // The same; a missing column gives defaultValue, and each value is raised
    // to low, then lowered to high.
    void add_model_grid_nodes_clamped(const std::shared_ptr<Table>& table, const std::shared_ptr<ModelGrid>& grid,
                                      const std::string& column, float defaultValue, float low, float high);
    // Empties the added values (both levels); the result grid, SeedMask and
    // the active mask stay.
    void clear();
    // Fills the grid; a new copy of the result grid. With nothing added, a
    // zero grid and no change.
    std::shared_ptr<Array_Float_2D> compute(int32_t maxRadius, bool weighted);
    std::shared_ptr<Array_Float_2D> compute_model_grid(const std::shared_ptr<ModelGrid>& grid, const std::string& column,
                                                       const std::shared_ptr<Table>& shots,
                                                       const std::shared_ptr<Table>& stations, int32_t maxRadius);
    // A copy of a mask of exactly nx x ny cells becomes the active mask.
    void set_mask(const std::shared_ptr<Array_Bool_2D>& mask);
    // Weight-weighted box mean of the result over a half-width window.
    std::shared_ptr<Array_Float_2D> smooth(int32_t halfWidth);
    // The result grid into `column` of the live rows, binned with the given
    // origin and size; the column is added (double) when missing.
    void sample_to_table(const std::shared_ptr<Table>& table, const std::string& column, double x0, double y0,
                         double cellSize);
    void sample_to_table_polygon(const std::shared_ptr<Table>& table, const std::string& column,
                                 const std::shared_ptr<Polygon>& polygon, int32_t usage);

    // Thread bodies; the starter holds the instance, sets the job fields, adds
    // the values before the start and reads the output after joining.
    // compute(FillRadius, FillWeighted), output in the result grid.
    static void run_fill_job(Interpolator_EmptyGrid* self);
    // compute(SmoothJobRadius, SmoothJobWeighted), then smooth when
    // SmoothJobHalfWidth >= 1, into SmoothJobResult.
    static void run_fill_smooth_job(Interpolator_EmptyGrid* self);

    int32_t nx() const { return m_nx; }
    int32_t ny() const { return m_ny; }
    int64_t num_added() const { return m_added; }
    const std::shared_ptr<Array_Float_2D>& result() const { return m_result; }
    const std::shared_ptr<Array_Float_2D>& weights() const { return m_weight; }
    const std::shared_ptr<Array_Bool_2D>& data_mask() const { return m_data; }
    const std::shared_ptr<Interpolator_EmptyGrid>& coarse() const { return m_coarse; }

    static constexpr int32_t kCoarseFactor = 20;
    static constexpr int32_t kPassesBeforeCoarse = 100;

    int32_t RatioX = 1;
    double MinX = 0.0;
    double MinY = 0.0;
    double Size = 100.0;
    std::shared_ptr<Array_Bool_2D> SeedMask;
    int32_t FillRadius = 10;
    bool FillWeighted = true;
    int32_t SmoothJobRadius = 40;
    bool SmoothJobWeighted = false;
    int32_t SmoothJobHalfWidth = 5;
    std::shared_ptr<Array_Float_2D> SmoothJobResult;

private:
    // The cell of a position, or false when it falls outside the grid.
    bool bin(double x, double y, double x0, double y0, double cellSize, int32_t& i, int32_t& j) const;
    void addRows(const std::shared_ptr<Table>& table, const std::string& column, const std::shared_ptr<Polygon>& polygon,
                 int32_t usage, double x0, double y0, double cellSize, bool print);

    int32_t m_nx = 2;
    int32_t m_ny = 2;
    int64_t m_added = 0;
    std::shared_ptr<Array_Bool_2D> m_data;
    std::shared_ptr<Array_Bool_2D> m_pass;
    std::shared_ptr<Array_Float_2D> m_sum;
    std::shared_ptr<Array_Float_2D> m_weight;
    std::shared_ptr<Array_Float_2D> m_result;
    std::shared_ptr<Array_Bool_2D> m_active;
    std::shared_ptr<Interpolator_EmptyGrid> m_coarse;
};

// Many grids ("layers", such as the time samples of a volume) that receive
// their values at the same cells with the same weights, filled and smoothed
// as one Interpolator_EmptyGrid per layer would fill them with `compute` and
// then `smooth` them (every cell active, RatioX 1, coarse level on). Which
// cells fill in which pass, and the weights of the fill and of the
// smoothing, depend only on where the values were added, so they are worked
// out once for all layers; each layer's sums are then formed in the same
// order as the single interpolator forms them, so every result is the same
// float, bit for bit (interpolators_layers.cpp). Layers are worked on in
// blocks of kBlock, one block per worker at a time. No lock.
class Interpolator_EmptyGrid_Layers {
public:
    // nx and ny are raised to 2 when smaller (as Interpolator_EmptyGrid's),
    // layers to 1.
    Interpolator_EmptyGrid_Layers(int32_t nx, int32_t ny, int32_t layers);
    ~Interpolator_EmptyGrid_Layers();

    // values[k] (`layers` of them) into layer k at cell (i, j), with weight
    // max(weight, 0.01) for every layer; as Interpolator_EmptyGrid::add, the
    // coarse level receives them too and cells outside are dropped.
    void add(int32_t i, int32_t j, const float* values, float weight);
    // compute(maxRadius, weighted) and then smooth(halfWidth) of every layer,
    // on up to `workers` threads (at least 1, at most one per block; the
    // calling thread is one of them). destination(i, j) is asked once for
    // every cell, on the calling thread before the work starts: where the
    // cell's `layers()` results go, or null for a cell nobody reads; the
    // places must not overlap and must stay valid until the call returns. A
    // thread that cannot start is reported once and the others take its
    // share. `progress`, when set, is called with the number of leading
    // layers done each time that number grows, one call at a time, the last
    // with `layers()`.
    void compute_smoothed(int32_t maxRadius, bool weighted, int32_t halfWidth, int32_t workers,
                          const std::function<float*(int32_t i, int32_t j)>& destination,
                          const std::function<void(int32_t)>& progress = {});

    int32_t nx() const;
    int32_t ny() const;
    int32_t layers() const { return m_layers; }
    int64_t num_added() const;

    static constexpr int32_t kBlock = 8;

private:
    struct Level;
    int32_t m_layers = 1;
    std::unique_ptr<Level> m_fine;
    std::unique_ptr<Level> m_coarse;
};

// ============================================================================
// Binned scatter interpolators (interpolators_scatter.cpp). Cells are fixed to
// world coordinates: cell (i, j) of a point holds i = trunc(x / size + 0.5)
// and j = trunc(y / size + 0.5), truncated toward zero, so the two cells
// either side of zero are wider. Queries visit only the occupied cells of
// their search squares, never every cell of a square.
// No lock: one owner, one thread.
// ============================================================================

struct Interp2D_Point {
    double x = 0.0;
    double y = 0.0;
    double value = 0.0;
    double weight = 0.0;
};

// Weighted values at (x, y) points, answering nearest-value and
// inverse-distance queries without building a grid.
class Interpolator2D {
public:
    // A bin size below 0.001 (or not a number) is raised to 1. The radius is
    // kept for the callers that pass one; no query uses it.
    explicit Interpolator2D(double binSize, double radius = 0.0);

    // Points with a coordinate or value that is not a finite number are
    // dropped.
    void add(double x, double y, double value, double weight);
    // Every row with weight 1; rows whose "Killed" (when present) is not 0 are
    // skipped; nothing unless all three columns exist.
    void add_table_columns(const std::shared_ptr<Table>& table, const std::string& xColumn,
                           const std::string& yColumn, const std::string& valueColumn);
    // The same with "Easting" and "Northing" (double columns, added when
    // missing); nothing unless the value column exists.
    void add_table(const std::shared_ptr<Table>& table, const std::string& valueColumn);
    // The value of the point nearest by |dx| + |dy| within the first square
    // of half-width 1, 3, 5, ... (up to 100,000 cells) around the query's cell
    // that holds any point; ties go to the point visited first (lower i, then
    // lower j, then earlier insertion). -9999 when nothing was added or no
    // square up to the limit holds a point. `last_distance` keeps the winner's
    // distance (1e40 otherwise).
    double nearest(double x, double y);
    // Inverse-distance mean with weights (c^2 / (d^2 + c^2))^2 x point weight
    // over the square around the query, widened by 2 until it holds at least
    // min(occupied cells, 20) points; -9999 past a half-width of 900 or with
    // nothing added.
    double interpolate_idw(double x, double y, double smoothing);
    // `nearest` at every row's Easting and Northing (killed rows too) into the
    // value column; the three columns are added (double) when missing.
    void interpolate_table(const std::shared_ptr<Table>& table, const std::string& valueColumn);

    int64_t count() const { return m_count; }
    int64_t cell_count() const;
    double last_distance() const { return m_lastDistance; }
    double bin_size() const { return m_binSize; }

    static constexpr double kMissing = -9999.0;
    static constexpr int32_t kNearestLimit = 100000;
    static constexpr int32_t kIdwLimit = 900;
    static constexpr int32_t kIdwPoints = 20;
    // Half-widths tried one by one before the search jumps to the distance
    // of the nearest occupied cell.
    static constexpr int32_t kNearSquares = 7;

    double m_radius = 0.0;

private:
    using Key = std::pair<int32_t, int32_t>;
    int32_t cell_of(double v) const;
    // Sorts the points added since the last query into the cell order and
    // builds the cell index.
    void index() const;
    // Calls f(first, end) for the points of the occupied cells of the square
    // of half-width h around (i, j): one contiguous run per row of cells, the
    // runs in order of i, each in order of j and then of insertion.
    template <typename F>
    void for_each_in_square(int32_t i, int32_t j, int64_t h, F&& f) const;
    // The smallest Chebyshev distance, in cells, from (i, j) to an occupied
    // cell.
    int64_t nearest_cell_distance(int32_t i, int32_t j) const;
    // Cells by which (i, j) lies outside the index extents (0 inside).
    int64_t extents_gap(int32_t i, int32_t j) const;

    int64_t m_count = 0;
    double m_binSize = 1.0;
    double m_lastDistance = 1e40;
    int32_t m_minI = 1000000000;
    int32_t m_maxI = -1000000000;
    int32_t m_minJ = 1000000000;
    int32_t m_maxJ = -1000000000;
    // The points and their cells: in cell order (i, j, insertion) up to
    // m_sorted, the later additions after them in insertion order.
    mutable std::vector<Interp2D_Point> m_points;
    mutable std::vector<Key> m_pointCells;
    mutable size_t m_sorted = 0;
    mutable bool m_indexed = true;
    // The occupied cells in order and the first point of each (one entry
    // more at the end).
    mutable std::vector<Key> m_cellKeys;
    mutable std::vector<size_t> m_cellStart;
    // Over extents not much larger than the points, the first point of every
    // cell of the extents, row by row of i (one entry more at the end); empty
    // otherwise, when the squares are found in m_cellKeys.
    mutable std::vector<uint32_t> m_denseStart;
};

// One vertical profile of an Interpolator3D: its (z, value) samples in
// insertion order, at the position of its first sample.
struct Interp3D_Location {
    int32_t i = 0;
    int32_t j = 0;
    double x = 0.0;
    double y = 0.0;
    std::vector<std::pair<double, double>> samples;
};

// A coarse cell (5 profile cells a side) and the profiles registered in it.
struct Interp3D_BigBin {
    int32_t i = 0;
    int32_t j = 0;
    double x = 0.0;
    double y = 0.0;
    std::vector<std::shared_ptr<Interp3D_Location>> profiles;
};

// Vertical profiles of (z, value) samples at (x, y) positions answering
// (x, y, z) queries with separate horizontal and vertical length scales.
class Interpolator3D {
public:
    // A bin size below 0.001 is raised to 1; length scales below 1e-6 (or
    // not numbers) are raised to 1e-6.
    Interpolator3D(double binSize, double horizontalScale, double verticalScale);

    // Non-finite input is dropped.
    void add(double x, double y, double z, double value);
    // Squares of coarse cells of half-width h = 2, 4, 6, ... around the
    // query: profile weight A = 1 / (1 + d^2 / (h x horizontal scale)^2),
    // sample weight A / (1 + (|z - zk| / vertical scale)^2); returns the
    // weighted mean as soon as the profile weights summed so far exceed 0.001.
    // The default when nothing was added (or past kMaxHalfWidth).
    double interpolate(double x, double y, double z, double defaultValue);
    // The same weights over the 3 x 3 coarse cells around the query with the
    // plain horizontal scale; `found` tells whether a profile lies within the
    // radius. 0 when nothing was added.
    double interpolate_local(double x, double y, double z, double radius, bool& found);

    int64_t profile_count() const { return static_cast<int64_t>(m_profiles.size()); }

    static constexpr int64_t kMaxHalfWidth = 1000000;

private:
    using Key = std::pair<int32_t, int32_t>;
    int32_t cell_of(double v, double size) const;
    template <typename F>
    void for_each_coarse(int32_t i, int32_t j, int64_t h, F&& f) const;

    double m_binSize = 1.0;
    double m_coarseSize = 5.0;
    double m_horizontalScale = 1.0;
    double m_verticalScale = 1.0;
    int32_t m_minI = 1000000000;
    int32_t m_maxI = -1000000000;
    int32_t m_minJ = 1000000000;
    int32_t m_maxJ = -1000000000;
    std::map<Key, std::shared_ptr<Interp3D_Location>> m_profiles;
    std::map<Key, std::shared_ptr<Interp3D_BigBin>> m_coarse;
};

// ============================================================================
// Seismic trace interpolator (interpolators_segy3d.cpp)
// ============================================================================

// One regularly sampled trace: sample k lies at top - k x step.
struct InterpSegy3D_Trace {
    std::shared_ptr<Array_Float_1D> samples;
    double x = 0.0;
    double y = 0.0;
    double top = 0.0;
    double step = 1.0;
    double weight = 0.0;  // set by the neighbour search
};

struct InterpSegy3D_BigBin {
    int32_t i = 0;
    int32_t j = 0;
    double x = 0.0;
    double y = 0.0;
    std::vector<std::shared_ptr<InterpSegy3D_Trace>> traces;
};

// Carries the values of regularly sampled traces (a SEG-Y velocity volume) to
// model positions: point by point through a neighbour search and a vertical
// read, or layer by layer onto a model grid. The neighbour search writes the
// traces' weights: one thread at a time.
class InterpSegy3D {
public:
    // A bin size below 0.001 is raised to 1; scales below 1e-6 to 1e-6.
    InterpSegy3D(double binSize, double horizontalScale, double verticalScale);

    // A null array, a step that is not above 0 or a non-finite position is
    // dropped.
    void add_trace(const std::shared_ptr<Array_Float_1D>& samples, double x, double y, double top, double step);
    // Neighbours in squares of coarse cells of growing half-width (1, 2, ...)
    // with weight exp(-r / horizontal scale) above a threshold that starts at
    // e^-4 and falls tenfold per square, until at least 3 entries are listed;
    // every square is scanned whole again, so a trace may be listed more than
    // once. The number of entries.
    int32_t select_neighbours(double x, double y);
    // The weighted mean of the five samples of each neighbour around z
    // (vertical weight s^2 / (d^2 + s^2)); 0 without neighbours.
    double value_at(double z);
    // One filled grid per layer grid (elevation per model-grid node) in
    // `layer_results`, in the same order. Each trace inside the model grid
    // adds its sample at the layer elevation to the four surrounding nodes
    // with their bilinear weights; the layers are then filled (radius 10,
    // weighted) on a pool of worker threads. A worker that cannot start is
    // reported once and its layers are filled on the calling thread.
    void grid_layers(const std::shared_ptr<ModelGrid>& grid,
                     const std::vector<std::shared_ptr<Array_Float_2D>>& layerGrids);

    const std::vector<std::shared_ptr<InterpSegy3D_Trace>>& neighbours() const { return m_neighbours; }
    const std::vector<std::shared_ptr<InterpSegy3D_Trace>>& traces() const { return m_traces; }
    const std::vector<std::shared_ptr<Array_Float_2D>>& layer_results() const { return m_layerResults; }
    double weight_sum() const { return m_weightSum; }
    double neighbour_count() const { return m_neighbourCount; }

    // Workers of `grid_layers`: at most this many, fewer on small machines.
    static constexpr unsigned kMaxWorkers = 16;
    // For tests and benchmarks: 0 takes the machine's worker count.
    unsigned m_workers = 0;

private:
    using Key = std::pair<int32_t, int32_t>;
    int32_t coarse_of(double v) const;

    double m_binSize = 1.0;
    double m_coarseSize = 5.0;
    double m_horizontalScale = 1.0;
    double m_verticalScale = 1.0;
    std::map<Key, std::shared_ptr<InterpSegy3D_BigBin>> m_coarse;
    std::vector<std::shared_ptr<InterpSegy3D_Trace>> m_neighbours;
    std::vector<std::shared_ptr<InterpSegy3D_Trace>> m_traces;
    double m_weightSum = 0.0;
    double m_neighbourCount = 0.0;
    std::vector<std::shared_ptr<Array_Float_2D>> m_layerResults;
};

// ============================================================================
// Geometry interpolators (interpolators_geometry.cpp): over the shot and
// station tables of a merge or a model.
// ============================================================================

// Grids a value over the area of both tables and repairs a column with it:
// rejected rows (value or qualifying column out of range, or killed) take the
// value interpolated from the accepted rows. Cell (i, j) lies at (MinX + i
// bin, MinY + j bin). Extents of more than kMaxCells cells (coordinates far
// apart) get larger cells until the grid fits, with a report. An
// interpolator that found no geometry is not valid and has no grids: adding
// does nothing, and compute and exponential_grid give no grid (null). No
// lock.
class Interpolator_Geometry {
public:
    // Extents of the live rows of both tables widened by 3 bins a side; nx =
    // trunc((MaxX - MinX) / bin), ny likewise. A bin size not above 0 is
    // raised to 1.
    Interpolator_Geometry(double binSize, const std::shared_ptr<Table>& first, const std::shared_ptr<Table>& second);
    // The same extents from bounds, with one more cell along each axis; no
    // tables.
    Interpolator_Geometry(double binSize, const std::shared_ptr<Bounds>& xBounds,
                          const std::shared_ptr<Bounds>& yBounds);

    bool valid() const { return m_valid; }
    // Value with weight max(weight, 0.01) at cell (i, j); outside, nothing.
    void add_cell(int32_t i, int32_t j, float value, float weight);
    // Only for x > MinX and y > MinY; cell trunc((x - MinX) / bin + 0.5).
    void add(double x, double y, float value, float weight);
    // Fills the cells without data, ring by ring: ring d holds the empty
    // cells d cells (along both axes at most) from the nearest data cell,
    // and each of its cells takes the mean of the cells filled before it
    // within the half-width n = min(d, maxRadius) (at least 1), each weighted
    // by (n / (|di| + 1)) (n / (|dj| + 1)) and, when `weighted`, by its weight
    // (0.01 for a filled cell). A cell whose weights sum to no number stays
    // empty. Once the rings' windows would cover more than maxWork cells
    // (each ring's cells times its window's lengths, at most the grid's,
    // summed), the cells left take the value of a nearest filled cell;
    // without maxWork the limit is kFillWork on a grid of more than
    // kFillWholeCells cells, none on a smaller one. A copy of the result (of
    // the sum grid with nothing added); null when not valid.
    std::shared_ptr<Array_Float_2D> compute(int32_t maxRadius, bool weighted, int64_t maxWork = -1);
    // Every cell the exp(-r / length)-weighted mean of the points (over the
    // sum of their weights plus 1e-30). Points whose weight is negligible
    // beside the nearest point's (exp(-kNegligibleLengths) of it) or
    // underflows to 0 are left out; null when not valid.
    std::shared_ptr<Array_Float_2D> exponential_grid(const std::vector<double>& xs, const std::vector<double>& ys,
                                                     const std::vector<double>& values, double length);
    // In both tables a row is accepted when low <= value <= high, when (the
    // range column being in both tables) rangeLow <= its range value <=
    // rangeHigh, and when it is not killed; the use flags keep the choice.
    // Only when some rows are accepted and some are not, the rejected rows
    // (killed ones too) take the value filled from the accepted ones. The
    // value column (and the range column in use) is added (double) where
    // missing; rows without coordinates are left as they are.
    void interpolate(const std::string& column, double low, double high, const std::string& rangeColumn,
                     double rangeLow, double rangeHigh);

    int32_t nx() const { return m_nx; }
    int32_t ny() const { return m_ny; }
    bool range_in_use() const { return m_rangeInUse; }
    const std::shared_ptr<Array_Float_2D>& sum() const { return m_sum; }
    const std::shared_ptr<Array_Float_2D>& weights() const { return m_weight; }
    const std::shared_ptr<Array_Float_2D>& result() const { return m_result; }
    const std::shared_ptr<Array_Bool_2D>& data_mask() const { return m_data; }
    const std::shared_ptr<Array_Bool_1D>& use_first() const { return m_useFirst; }
    const std::shared_ptr<Array_Bool_1D>& use_second() const { return m_useSecond; }

    // The most cells of a grid made from coordinates or sizes given from
    // outside (the interpolators here, the gravity binnings and models).
    static constexpr int64_t kMaxCells = 25000000;
    // The window cells compute may visit on a large grid (the rings' cells
    // times their windows' areas): the rings are filled while they fit, and
    // the cells left after them (data far apart) take the value of a nearest
    // filled cell. A grid of up to kFillWholeCells cells gets all its rings,
    // which costs at most its cells times the largest window.
    static constexpr int64_t kFillWork = 100000000;
    static constexpr int64_t kFillWholeCells = 1000000;
    // How many lengths beyond the nearest point a point of exponential_grid
    // weighs nothing beside it (exp(-100) is below the double's precision).
    static constexpr double kNegligibleLengths = 100.0;

    double m_binSize = 1.0;
    double MinX = 0.0;
    double MaxX = 0.0;
    double MinY = 0.0;
    double MaxY = 0.0;
    int64_t m_added = 0;

private:
    void setup(const std::shared_ptr<Bounds>& xBounds, const std::shared_ptr<Bounds>& yBounds, int32_t extra);

    bool m_valid = false;
    int32_t m_nx = 0;
    int32_t m_ny = 0;
    std::shared_ptr<Array_Bool_2D> m_data;
    std::shared_ptr<Array_Bool_2D> m_pass;
    std::shared_ptr<Array_Float_2D> m_sum;
    std::shared_ptr<Array_Float_2D> m_weight;
    std::shared_ptr<Array_Float_2D> m_result;
    std::shared_ptr<Table> m_first;
    std::shared_ptr<Table> m_second;
    std::shared_ptr<Array_Bool_1D> m_useFirst;
    std::shared_ptr<Array_Bool_1D> m_useSecond;
    std::string m_rangeColumn;
    double m_rangeLow = 0.0;
    double m_rangeHigh = 0.0;
    bool m_rangeInUse = false;
};

// Point queries for a named column of two tables: a Gaussian-weighted mean of
// the first table's rows within two cells, blended with a filled grid of both
// tables as a weak background (weight 0.05). Grids are cached per column.
class Interpolator_SparseGeom {
public:
    // Bounds of the live rows of both tables; origin = minimum - bin / 2;
    // nx = trunc((max - min) / bin) + 2, ny likewise (a grid of more than
    // Interpolator_Geometry::kMaxCells cells is refused with a report and
    // left at 2 x 2). A bin size not above 0 is raised to 1.
    Interpolator_SparseGeom(double binSize, const std::shared_ptr<Table>& first,
                            const std::shared_ptr<Table>& second);

    // The column becomes current (double columns added to both tables when
    // missing); its grid is filled on first use and kept.
    void set_column(const std::string& name);
    // -9999 before a column is set.
    float value_at(double x, double y);
    // Forgets the cached column grids and the current column (its indexes
    // become -9999), so that the next column set is gridded afresh from the
    // tables; prints "Interpolator_SparseGeom clear_sparse_interp".
    void clear_sparse_interp();

    const std::string& column() const { return m_column; }
    int32_t nx() const { return m_nx; }
    int32_t ny() const { return m_ny; }
    double originX() const { return m_originX; }
    double originY() const { return m_originY; }
    double bin_size() const { return m_binSize; }
    std::shared_ptr<Array_Float_2D> cached_grid(const std::string& name) const;

private:
    using Key = std::pair<int32_t, int32_t>;
    void bin_rows(const std::shared_ptr<GeometryTable>& view, std::map<Key, std::vector<int32_t>>& bins);
    Key cell_of(double x, double y) const;

    std::shared_ptr<Table> m_first;
    std::shared_ptr<Table> m_second;
    std::shared_ptr<GeometryTable> m_firstView;
    std::shared_ptr<GeometryTable> m_secondView;
    double m_binSize = 1.0;
    std::shared_ptr<Bounds> m_xBounds;
    std::shared_ptr<Bounds> m_yBounds;
    double m_originX = 0.0;
    double m_originY = 0.0;
    int32_t m_nx = 2;
    int32_t m_ny = 2;
    std::map<Key, std::vector<int32_t>> m_firstBins;
    std::map<Key, std::vector<int32_t>> m_secondBins;
    std::string m_column;
    int32_t m_columnFirst = -9999;
    int32_t m_columnSecond = -9999;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> m_grids;
};

// ============================================================================
// One-dimensional interpolators (interpolators_1d.cpp)
// ============================================================================

// The two nodes of a column's node elevations (strictly decreasing) around
// an elevation, with their linear weights.
class Interpolator_Nodes {
public:
    Interpolator_Nodes() = default;

    // Copies n elevations. Fewer than one ("insertNodes not ok") or a pair
    // that does not decrease ("NodeZ must decrease in value") is reported
    // and leaves no nodes.
    void insertNodes(const float* elevations, int32_t n);
    // Sets (i0, w0) and (i1, w1): above the first node (0, 1), (0, 0); below
    // the last (n - 1, 0), (n - 1, 1); between nodes k and k - 1, i0 = k and
    // i1 = k - 1 with linear weights. Without nodes "interpolator not ok" is
    // reported and the weights stay.
    void weights(float z);

    int32_t count() const { return m_count; }
    float first() const { return m_first; }
    float last() const { return m_last; }
    const std::vector<float>& nodes() const { return m_nodes; }

    int32_t i0 = 0;
    int32_t i1 = 0;
    float w0 = 0.0f;
    float w1 = 0.0f;

private:
    std::vector<float> m_nodes;
    float m_first = 0.0f;
    float m_last = 0.0f;
    int32_t m_count = 0;
};

// Completes a partly known row: set entries are kept, gaps are linear
// between the nearest set entries, and the ends take the outermost set value.
class Interpolator_Line {
public:
    // n below 1 is raised to 1.
    explicit Interpolator_Line(int32_t n);

    void clear();
    // Ignored unless 0 <= index < n.
    void set_value(int32_t index, double value);
    // False, nothing changed, while nothing is set.
    bool fill();

    const std::shared_ptr<Array_Double_1D>& output() const { return m_output; }
    const std::shared_ptr<Array_Double_1D>& values() const { return m_values; }
    const std::shared_ptr<Array_Bool_1D>& valid() const { return m_valid; }

    int32_t m_num = 1;
    int32_t MinX = 0;
    int32_t MaxX = -9999;

private:
    std::shared_ptr<Array_Double_1D> m_values;
    std::shared_ptr<Array_Double_1D> m_output;
    std::shared_ptr<Array_Bool_1D> m_valid;
};

// A regularly sampled profile whose coordinate falls with the index (entry k
// at start - k x step), read linearly with clamping at both ends.
class Interpolator_1D {
public:
    // n below 1 is raised to 1.
    Interpolator_1D(int32_t n, double start, double step);

    float value(double x) const;

    const std::shared_ptr<Array_Float_1D>& values() const { return m_values; }
    int32_t n() const { return m_n; }
    double start() const { return m_start; }
    double end() const { return m_end; }
    double step() const { return m_step; }

private:
    std::shared_ptr<Array_Float_1D> m_values;
    int32_t m_n = 1;
    double m_start = 0.0;
    double m_end = 0.0;
    double m_step = 1.0;
};

// The double-precision twin used by the gravity grids: one level, no active
// mask, no table operations; a sum over unsquared window weights.
class Interpolator_EmptyGrid_Double {
public:
    // nx and ny are raised to 10 when smaller.
    Interpolator_EmptyGrid_Double(int32_t nx, int32_t ny);
    // The cells an interpolator of nx by ny nodes holds (each side at least
    // 10): what a cap on the nodes of its grids must count.
    static int64_t cells(int64_t nx, int64_t ny) { return std::max<int64_t>(10, nx) * std::max<int64_t>(10, ny); }

    // Weight max(weight, 1e-6); cells outside are dropped.
    void add(int32_t i, int32_t j, double value, double weight);
    std::shared_ptr<Array_Double_2D> compute(int32_t maxRadius, bool weighted);
    // compute, then smoothing of the output in place.
    std::shared_ptr<Array_Double_2D> compute_smoothed(int32_t smoothHalfWidth, int32_t maxRadius, bool weighted);

    int32_t nx() const { return m_nx; }
    int32_t ny() const { return m_ny; }
    int64_t num_added() const { return m_added; }
    bool computed() const { return m_computed; }

    std::shared_ptr<Array_Bool_2D> SeedMask;

private:
    int32_t m_nx = 10;
    int32_t m_ny = 10;
    int64_t m_added = 0;
    std::shared_ptr<Array_Bool_2D> m_data;
    std::shared_ptr<Array_Bool_2D> m_pass;
    std::shared_ptr<Array_Double_2D> m_sum;
    std::shared_ptr<Array_Double_2D> m_weight;
    std::shared_ptr<Array_Double_2D> m_result;
    bool m_computed = false;
};

// Resamples a full model array laid out on the model-grid nodes
// ([node x][node y][depth]) onto the inline/crossline bins of a Grid3D
// ([inline - min][crossline - min][depth]), depth sample by depth sample on
// worker threads, ten at a time (interpolators_grid3d.cpp). Per sample, every
// bin inside the model grid's covered cells takes the bilinear value of its
// four nodes; the empty-grid fill (window limit m_fillRadius, 3 unless the
// caller sets another, unweighted) spreads those into
// the other bins; with no covered bin the sample is zero.
//
// The caller sets the four inputs. Each worker has its own copies of both
// grids (locating a point writes into the model grid) and writes only its own
// depth sample of the output.
class Interpolator_FullArray_ModelGrid_To_Grid3D {
public:
    Interpolator_FullArray_ModelGrid_To_Grid3D() = default;

    // Every depth sample of the input into the output. An output smaller than
    // the grid's bins or the input's depth samples is reported and nothing is
    // computed; a worker thread that cannot start is reported (once) and its
    // sample computed on the calling thread.
    void compute();
    // One worker: depth sample `m_iz`.
    void run();

    std::shared_ptr<ModelGrid> m_modelGrid;
    std::shared_ptr<Grid3D> m_grid3d;
    std::shared_ptr<Array_Float_3D> m_input;
    std::shared_ptr<Array_Float_3D> m_output;
    bool m_verbose = false;
    int32_t m_iz = 0;
    // The window limit of the empty-grid fill of each sample.
    int32_t m_fillRadius = kFillRadius;

    static constexpr int32_t kGroupSize = 10;
    static constexpr int32_t kFillRadius = 3;
    // The group and the sample within it whose worker prints its counts.
    static constexpr int32_t kVerboseGroup = 3;
};

}  // namespace Tarnwick
