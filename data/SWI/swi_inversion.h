#pragma once

#include "data/Shared/rootpath.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Array_Double_2D;
class Bounds;
class Buffer;
class DataStore;
class Elastic2D_NodeDefinition;
class Line;
class Polygon;
class SWI_PickList;
class Table;
class swi_forward_computation_wrapper;

// vs times sqrt(2(1 - nu) / (1 - 2 nu)), nu clamped to 0 .. 0.49999.
double swi_vp_factor(double poisson);

// The layered model of one location with its misfit. Record: int32 magic
// 643728, int32 version 1000, x, y, error_rms, error_max, int64 id, int32 N,
// then thickness, vp, vs and density as array records. The elevation and the
// work fields are not stored.
class SWI_Inversion_Results_Shot {
public:
    SWI_Inversion_Results_Shot() = default;
    // A wrong magic or version ("Bad magic", "bad version") or a layered model
    // that cannot be read leaves record_ok() false and no arrays.
    explicit SWI_Inversion_Results_Shot(const std::shared_ptr<Buffer>& buffer);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // A deep copy through the record: the elevation and work fields start over.
    std::shared_ptr<SWI_Inversion_Results_Shot> clone() const;
    // Zero arrays of lengths n, n + 1, n + 1, n + 1.
    void allocate(int32_t n);

    // The value of the layer holding depth d (a depth on a layer bottom
    // belongs to the layer below); the half-space at or below the total.
    double vp_at_depth(double d) const;
    double vs_at_depth(double d) const;
    int32_t layer_at_depth(double d) const;
    double total_thickness() const;
    void populate_e2d_node_definition(const std::shared_ptr<Elastic2D_NodeDefinition>& nodes) const;
    void elevation_range();
    void accumulate(double w, const SWI_Inversion_Results_Shot& other);
    void normalise();

    bool record_ok() const { return m_recordOk; }

    static constexpr int32_t kMagic = 643728;
    static constexpr int32_t kVersion = 1000;

    int64_t id = 0;
    double x = 0.0;
    double y = 0.0;
    double elevation = 0.0;
    double error_rms = 0.0;
    double error_max = 0.0;
    int32_t N = 0;
    std::shared_ptr<Array_Double_1D> thickness;
    std::shared_ptr<Array_Double_1D> vp;
    std::shared_ptr<Array_Double_1D> vs;
    std::shared_ptr<Array_Double_1D> density;
    double dist2 = 0.0;
    double weight_sum = 0.0;
    double weight = 1.0;
    int32_t column = 0;
    int32_t row = 0;
    double bottom = 0.0;
    double top = 0.0;

private:
    bool m_recordOk = true;
};

// One named inversion of a surface-wave model: the results by id, the file
// that keeps them (magic 9283333, version 1000, the settings record, a count,
// the results in id order) and its CSV export, and the spatial queries on
// them. vp_at, interpolate_at and add_shot take the recursive mutex; the other
// operations are used from one thread.
class SWI_Inversion_Results_Collection {
public:
    // Reads the file when there is one, then writes the CSV export (not when
    // the file is there but could not be read).
    SWI_Inversion_Results_Collection(const std::string& name, const RootPath& path);
    // Empty for N layers; nothing is read or written.
    explicit SWI_Inversion_Results_Collection(int32_t N);
    // From the file form in a buffer; no CSV is written.
    explicit SWI_Inversion_Results_Collection(const std::shared_ptr<Buffer>& buffer);

    // An independent copy through the file form (path and grid extent kept).
    std::shared_ptr<SWI_Inversion_Results_Collection> clone();
    // Number of results (distinct ids).
    int32_t profile_count();

    // False, and nothing added, for no result or an id of 0 or below, or
    // one already held.
    bool add_shot(const std::shared_ptr<SWI_Inversion_Results_Shot>& result);
    // False when the record was refused (or a result in it; those before it stay).
    bool load(const std::shared_ptr<Buffer>& buffer);
    void serialize(const std::shared_ptr<Buffer>& buffer);
    [[nodiscard]] bool save(const RootPath& path);
    [[nodiscard]] bool export_csv();
    // The part of the file name before its first '.' plus ".csv", beside the
    // file; the path plus ".csv" when the file name has no '.'.
    static RootPath csv_path(const RootPath& path);

    void sort_by_distance(double x, double y);
    double vp_at(double x, double y, double depth);
    void interpolate_at(double x, double y);
    void interpolate_free(double x, double y);
    void profile_along_line(const std::shared_ptr<Line>& line, int32_t points);
    void interpolate_all_grids(double cell, double scale, bool weightByMisfit);
    // The grid values into the results inside the polygon, saved when the
    // collection has a file: false when that save failed.
    [[nodiscard]] bool polygon_thickness(const std::shared_ptr<Polygon>& polygon, int32_t layer);
    [[nodiscard]] bool polygon_velocity(const std::shared_ptr<Polygon>& polygon, int32_t layer);

    static constexpr int32_t kMagic = 9283333;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kMaxLayers = 1000;

    std::recursive_mutex m_mutex;
    std::shared_ptr<DataStore> settings;
    int32_t N = 1;
    std::map<int64_t, std::shared_ptr<SWI_Inversion_Results_Shot>> by_id;
    std::vector<std::shared_ptr<SWI_Inversion_Results_Shot>> results;
    std::string name;
    // The collection's file; names nothing for one of memory only.
    RootPath path;
    std::shared_ptr<SWI_Inversion_Results_Shot> point_model;
    double point_x = 0.0;
    double point_y = 0.0;
    std::shared_ptr<swi_forward_computation_wrapper> forward;
    std::shared_ptr<SWI_Inversion_Results_Shot> free_model;
    bool profile_ready = false;
    std::shared_ptr<Line> profile_line;
    double profile_spacing = 0.0;
    std::vector<std::shared_ptr<SWI_Inversion_Results_Shot>> profile;
    bool grids_ready = false;
    double cell_size = 100.0;
    std::shared_ptr<Bounds> x_range;
    std::shared_ptr<Bounds> y_range;
    int32_t nx = 0;
    int32_t ny = 0;
    std::map<int32_t, std::shared_ptr<Array_Double_2D>> thickness_grids;
    std::map<int32_t, std::shared_ptr<Array_Double_2D>> vp_grids;
    std::map<int32_t, std::shared_ptr<Array_Double_2D>> vs_grids;
    std::shared_ptr<Array_Double_2D> rms_grid;
    std::shared_ptr<Array_Double_2D> max_grid;
    std::shared_ptr<Array_Double_2D> depth_grid;

private:
    [[nodiscard]] bool polygon_edit(const std::shared_ptr<Polygon>& polygon, int32_t layer, bool velocity);
    bool m_reportedBadN = false;
    std::vector<std::pair<double, size_t>> m_sortKeys;
    std::vector<std::shared_ptr<SWI_Inversion_Results_Shot>> m_sortScratch;
};

// Fits a layered model (N layers over a half-space) to the picks of one
// location by an exhaustive local search: every combination of lowering,
// keeping or raising all layer velocities (then all thicknesses) by one step,
// keeping the smallest weighted mean absolute misfit, the step shrinking after
// a pass without improvement. One thread uses an object at a time.
class SWI_Inversion_New {
public:
    SWI_Inversion_New();

    // Ready only with at least 2 picks and N of at least 1.
    void setup(int32_t N, double poisson);
    void initial_model(double totalThickness);
    // Misfit of the model (thicknesses below 5 raised to 5 in place); true when
    // a pick was matched.
    bool compute(const std::shared_ptr<Array_Double_1D>& thickness, const std::shared_ptr<Array_Double_1D>& vs,
                 const std::shared_ptr<Array_Double_1D>& vp);
    void run();
    void velocity_pass(double step);
    void thickness_pass(double step);
    std::shared_ptr<Table> layer_table(double scale);
    [[nodiscard]] bool write_profile_text(const RootPath& path, double x, double y, double elevation, double scale);

    bool ready = false;
    bool trace = true;
    bool compute_trace = false;
    std::shared_ptr<SWI_PickList> picks;
    std::shared_ptr<swi_forward_computation_wrapper> forward;
    int32_t max_mode = 0;
    double poisson = 0.25;
    double total_thickness = 100.0;
    bool allow_thickness_update = true;
    int32_t N = 0;
    std::shared_ptr<Array_Double_1D> thickness, vp, vs, density;
    std::shared_ptr<Array_Double_1D> trial_thickness, trial_vp, trial_vs, trial_density;
    std::shared_ptr<Array_Double_1D> best_thickness, best_vp, best_vs, best_density;
    std::shared_ptr<Bounds> velocity_range;
    std::shared_ptr<Bounds> frequency_range;
    double error_max = 0.0;
    double error_rms = 0.0;
    double error_abs = 0.0;
    double best_max = 0.0;
    double best_rms = 0.0;
    double best_abs = 0.0;
    int32_t error_count = 0;
    bool no_improvement = true;

private:
    void copy_errors_to_best();
};

}  // namespace Tarnwick
