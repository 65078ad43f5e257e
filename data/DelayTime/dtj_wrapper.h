#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Double_1D;
class Array_Float_3D;
class Table;

// The solution of the gridded delay-time job for one geometry table (the
// job has one over the model's shot table and one over its station table,
// every worker a pair over its own copies) while it iterates: a float cube
// [key][refractor][row] addressed by the DT_Strings keys (0 delay time,
// 1 velocity, 5 error, 6 count, 7 weight sum, 8 weighted delay-time sum,
// 10 absolute-residual sum, 15 to 17 the geometry-error sums of refractor 1),
// the rows' killed flags, depths and water depths (each at most 5000), and
// their depth and water corrections. Values reach the table's columns only
// through clear_key, store_solution and finish_geometry_error.
//
// Used by one thread at a time; nothing locks.
class DTJ_Wrapper {
public:
    // Refractor counts beyond 7, which name no column, are taken as 7.
    DTJ_Wrapper(const std::shared_ptr<Table>& table, int32_t refractors);
    DTJ_Wrapper(const DTJ_Wrapper&) = delete;
    DTJ_Wrapper& operator=(const DTJ_Wrapper&) = delete;

    static constexpr int32_t kKeys = 23;
    static constexpr int32_t kDelayTime = 0;
    static constexpr int32_t kVelocity = 1;
    static constexpr int32_t kError = 5;
    static constexpr int32_t kCount = 6;
    static constexpr int32_t kSumWeight = 7;
    static constexpr int32_t kSumDelayTime = 8;
    static constexpr int32_t kSumAbsResidual = 10;
    static constexpr int32_t kGeometryCos = 15;
    static constexpr int32_t kGeometrySin = 16;
    static constexpr int32_t kGeometryCount = 17;
    static constexpr int32_t kMaxRefractors = 7;
    static constexpr float kNoValue = -9999.0f;

    // Plane [key][n] of refractors 1 .. N zeroed, and the table's column of
    // (key, n) where it has one.
    void clear_key(int32_t key);
    // Keys 6 to 13 and 15 to 17.
    void clear_sums();
    void copy_key_from(int32_t key, const DTJ_Wrapper& other);
    void add_key_to(int32_t key, DTJ_Wrapper& other) const;
    // Every delay time, refractors 0 .. N, 1 ms.
    void set_initial_delay_times();
    // The double column (key, n) into the plane (the column added when
    // missing).
    void load_key(int32_t key, int32_t n);
    // Keys 0, 1, 6 and 5 of refractors 1 .. N.
    void load_solution();
    // Keys 0, 1, 5 and 6 of refractors 1 .. N into double columns.
    void store_solution();
    // From the refractor-1 velocities of the cube (the formulas of
    // DT_TableWrapper_Merge).
    void compute_depth_correction();
    void compute_water_correction(double waterVelocity);
    // For n = 2 .. N: value[n] = max(value[n], value[n - 1] (1 + percent / 100)).
    void order_velocities(int32_t key, double percent);
    void shift_key(int32_t key, int32_t n, double value);
    // Mean of the cells above 1 (only rows whose "MinOffset" is below the
    // limit when the table has that column), over 0.00001 + their count.
    double mean_delay_time(int32_t key, int32_t n, double offsetLimit) const;
    // Rows with at least `minimumFold` picks and weight: the delay time moves
    // by `damping` toward the weighted estimate, at least 0.1 ms and 2 ms
    // below the row's nearest shallower solved refractor; error = mean
    // absolute residual. Other rows: -9999, error 0, count 0.
    void apply_delay_time_update(int32_t minimumFold, double damping);
    // "GeometryError_Azimuth" (atan2 of the mean misfit, radians) and
    // "GeometryError_Distance" (1.5 times its length); 0 without misfits.
    void finish_geometry_error();

    bool refractorOk(int32_t n) const { return n >= 1 && n <= m_refractorCount; }
    // The cells of plane [key][n].
    float* plane(int32_t key, int32_t n) const;

    std::shared_ptr<Table> m_table;
    int32_t m_refractorCount = 0;
    int32_t m_killedColumn = -1;
    int32_t m_rowCount = 0;
    std::shared_ptr<Array_Float_3D> m_values;
    std::shared_ptr<Array_Bool_1D> m_killed;
    std::shared_ptr<Array_Double_1D> m_depth;
    std::shared_ptr<Array_Double_1D> m_waterDepth;
    std::shared_ptr<Array_Double_1D> m_waterCorrection;
    std::shared_ptr<Array_Double_1D> m_depthCorrection;
};

}  // namespace Tarnwick
