#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Double_2D;
class Array_Float_2D;
class Array_Float_3D;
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

// Scattered values binned on a square lattice of `binSize` for look-ups by
// world position: each bin keeps the sum and count of the values whose
// (Easting, Northing) fall into it. No lock.
class Interpolator2D {
public:
    // A bin size below 0.001 is raised to 1.
    Interpolator2D(double binSize, double radius);

    // The live rows ("Killed" 0, or every row without the column) of the
    // table; nothing when "Easting", "Northing" or the column is missing.
    void add_table(const std::shared_ptr<Table>& table, const std::string& column);
    void add(double x, double y, double value);
    // The inverse-distance-squared mean of the bin means whose centres lie
    // within the radius (the constructor's radius when not above 0);
    // -9999 when none does.
    double value(double x, double y, double radius) const;
    int64_t count() const { return m_count; }

    double m_binSize = 1.0;
    double m_radius = 0.0;

private:
    struct Bin {
        double sum = 0.0;
        double x = 0.0;
        double y = 0.0;
        int64_t count = 0;
    };
    std::map<std::pair<int64_t, int64_t>, Bin> m_bins;
    int64_t m_count = 0;
};

// The interpolation over a model's shot and station geometry within a search
// radius. Holds the two tables; the look-ups are added by their users.
class Interpolator_SparseGeom {
public:
    Interpolator_SparseGeom(double radius, const std::shared_ptr<Table>& shots,
                            const std::shared_ptr<Table>& stations);

    double m_radius = 0.0;
    std::shared_ptr<Table> m_shots;
    std::shared_ptr<Table> m_stations;
};

// Repairs a column of a shot and a station table from their accepted rows:
// the accepted values are binned on a square grid over both tables' live
// rows (widened by 3 cells on every side), the grid is filled ring by ring,
// and the rejected rows take the value of their cell. Cell (i, j) lies at
// (MinX + i bin, MinY + j bin). A grid without live rows to span is not
// valid: it has no cells and repairs nothing. No lock.
class Interpolator_Geometry {
public:
    Interpolator_Geometry(double binSize, const std::shared_ptr<Table>& first, const std::shared_ptr<Table>& second);

    bool valid() const { return m_valid; }
    // Value with weight max(weight, 0.01) at cell (i, j); outside, nothing.
    void add_cell(int32_t i, int32_t j, float value, float weight);
    // Fills the cells without data, ring by ring: a cell next to a data cell
    // takes the mean of the data cells within the current half-width
    // (growing by one a pass up to maxRadius), each weighted by
    // (n / (|di| + 1)) (n / (|dj| + 1)) and, when `weighted`, by its weight;
    // until a pass fills nothing. A copy of the result; null when not valid.
    std::shared_ptr<Array_Float_2D> compute(int32_t maxRadius, bool weighted);
    // In both tables a row is accepted when low <= value <= high, when (the
    // range column being in both tables) rangeLow <= its range value <=
    // rangeHigh, and when it is not killed. Only when some rows are accepted
    // and some are not, the rejected rows (killed ones too) take the value
    // filled from the accepted ones. Both columns are added (double) where
    // missing.
    void interpolate(const std::string& column, double low, double high, const std::string& rangeColumn,
                     double rangeLow, double rangeHigh);

    int32_t nx() const { return m_nx; }
    int32_t ny() const { return m_ny; }

    double m_binSize = 1.0;
    double MinX = 0.0;
    double MaxX = 0.0;
    double MinY = 0.0;
    double MaxY = 0.0;
    int64_t m_added = 0;

private:
    bool m_valid = false;
    int32_t m_nx = 0;
    int32_t m_ny = 0;
    std::shared_ptr<Table> m_first;
    std::shared_ptr<Table> m_second;
    std::shared_ptr<Array_Bool_2D> m_data;
    std::shared_ptr<Array_Bool_2D> m_pass;
    std::shared_ptr<Array_Float_2D> m_sum;
    std::shared_ptr<Array_Float_2D> m_weight;
    std::shared_ptr<Array_Float_2D> m_result;
};

// The double-precision twin used by the gravity grids: one level, no active
// mask, no table operations; a sum over unsquared window weights.
class Interpolator_EmptyGrid_Double {
public:
    // nx and ny are raised to 10 when smaller.
    Interpolator_EmptyGrid_Double(int32_t nx, int32_t ny);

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
// four nodes; the empty-grid fill (radius 3, unweighted) spreads those into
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

    static constexpr int32_t kGroupSize = 10;
    static constexpr int32_t kFillRadius = 3;
    // The group and the sample within it whose worker prints its counts.
    static constexpr int32_t kVerboseGroup = 3;
};

}  // namespace Tarnwick
