#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Double_3D;
class Array_Float_3D;
class Table;

// Fills the table's "GeometryError_Azimuth" (atan2 of the mean misfit,
// radians) and "GeometryError_Distance" (1.5 times its length) columns,
// adding them where missing, for its first rowCount rows: 0 everywhere, then
// the mean (east / count, north / count) of every row whose count is above
// 1e-10. Without the per-row sums (null) the columns stay 0. Both delay-time
// solutions (float and double sums) write their misfits this way.
template <class T>
void geometryError_save(Table& table, int32_t rowCount, const T* count, const T* east, const T* north);

// The solution of the ungridded delay-time job for one geometry table of the
// model (one object for the shot table, one for the station table) while it
// iterates: per row and refractor 1 .. N a delay time, a velocity and an
// error (value planes), the sums the picks contribute in a pass (sum planes),
// and the depth and water corrections of the rows. Values move between the
// planes and the table's "DelayTime_n", "Velocity_n", "Error_n" and
// "Count_n" columns only through the copy operations.
//
// The geometry columns are read once, when the object is made. The workers
// of a pass read the value planes and add into the sum planes through their
// `DT_TableWrapper_Thread`s, whose flushes exclude each other on
// `m_flushMutex`; everything else runs on the job thread between passes.
class DT_TableWrapper_Merge {
public:
    DT_TableWrapper_Merge(const std::shared_ptr<Table>& table, int32_t refractors);
    ~DT_TableWrapper_Merge();
    DT_TableWrapper_Merge(const DT_TableWrapper_Merge&) = delete;
    DT_TableWrapper_Merge& operator=(const DT_TableWrapper_Merge&) = delete;

    // Value planes (named by the DT_Strings keys).
    static constexpr int32_t kPlaneDelayTime = 0;
    static constexpr int32_t kPlaneVelocity = 1;
    static constexpr int32_t kPlaneError = 5;
    static constexpr int32_t kValuePlanes = 9;
    // Sum planes.
    static constexpr int32_t kSumCount = 0;
    static constexpr int32_t kSumWeight = 1;
    static constexpr int32_t kSumDelayTime = 2;
    // Weighted velocity estimates (standard pass) or time residuals (gradient).
    static constexpr int32_t kSumVelocity = 3;
    static constexpr int32_t kSumAbsResidual = 6;
    static constexpr int32_t kSumOffsetResidual = 7;
    static constexpr int32_t kSumOffsetSquared = 8;
    static constexpr int32_t kSumOffset = 9;
    static constexpr int32_t kSumMisfitEast = 10;
    static constexpr int32_t kSumMisfitNorth = 11;
    static constexpr int32_t kSumMisfitCount = 12;
    static constexpr int32_t kSumPlanes = 14;
    static constexpr int32_t kMaxRefractors = 7;
    static constexpr float kNoValue = -9999.0f;

    // ---- planes and columns ---------------------------------------------------------
    // Plane 0, 1 or 5 of refractor n into its "DelayTime_", "Velocity_" or
    // "Error_" column (added as float when missing); another plane prints a
    // "BAD NAME" line and writes nothing.
    void copyFromDataToTable_Value(int32_t plane, int32_t n);
    // The reverse for planes 0, 1 and 5 (the column added first when
    // missing); another plane does nothing.
    void copyFromTableToData_Value(int32_t plane, int32_t n);
    // Sum plane 0 (the count) of refractor n to and from "Count_n" (float).
    void copyCountToTable(int32_t n);
    void copyCountFromTable(int32_t n);
    // For n = 1 .. N: delay time, error, velocity, count into the table.
    void saveAllToTable();
    // For n = 1 .. N: delay time, velocity, error, count from the table.
    void loadAllFromTable();
    // Every delay time, refractors 0 .. N, becomes 1 ms.
    void initDelayTimes();
    // Sum planes 0 .. 13 of refractors 1 .. N become 0.
    void resetSums();

    // ---- corrections, from the refractor-1 velocities now in the planes --------------
    // Land rows ("WaterDepth" < 0.5) with "Depth" > 1 and V1 > 200:
    // sqrt(V1^2 - V0^2) Depth 1000 / (V0 V1) ms with V0 = V1 / 2; else 0.
    void computeDepthCorrection();
    // Rows with "WaterDepth" > 0.1 and h = WaterDepth - Depth > 0:
    // -sqrt(V^2 - Vw^2) h 1000 / (V Vw) ms with V = max(1.2 Vw, V1); else 0.
    void computeWaterCorrection(double waterVelocity);
    // The two formulas for one row (ms), shared by both delay-time jobs; the
    // depth thresholds are compared in floats, as the columns are read.
    static double depth_correction(double depth, double waterDepth, double v1);
    static double water_correction(double depth, double waterDepth, double v1, double waterVelocity);

    // ---- updates from the sums ---------------------------------------------------------
    // Rows with at least `minFold` picks and weight: the delay time moves by
    // `damping` toward the weighted estimate (at least 0.1 ms, and at least
    // 2 ms above the previous refractor's of the row); error = mean absolute
    // residual. Other rows: -9999, error 0, count 0.
    void updateDT(int32_t minFold, double damping);
    // The same rule for the velocity: v moves by 0.4 of the way to the
    // weighted estimate, at least 500.
    void updateV(int32_t minFold);
    // The slope of the time residuals against offset corrects the slowness.
    // A row whose offsets do not spread (no slope), or whose corrected
    // velocity would not be a positive number, keeps its velocity and counts
    // as bad.
    void updateGrad(double damping);
    // "GeometryError_Azimuth" (atan2 of the mean misfit, radians) and
    // "GeometryError_Distance" (1.5 times its length); 0 without misfits.
    void computeGeometryError();
    // Mean of the delay times of n above 1 (only rows with "MinOffset" below
    // 1000 when the table has that column); 0 when no row counts.
    double meanDelayTime(int32_t n);
    void shiftDelayTimes(int32_t n, double delta);

    // ---- access ----------------------------------------------------------------------------
    float* values(int32_t plane, int32_t n) const;
    double* sums(int32_t plane, int32_t n) const;
    bool refractorOk(int32_t n) const { return n >= 1 && n <= m_refractorCount; }

    std::shared_ptr<Table> m_table;
    int32_t m_refractorCount = 0;
    int32_t m_rowCount = 0;
    std::vector<double> m_easting;
    std::vector<double> m_northing;
    std::vector<int32_t> m_id;
    std::vector<int32_t> m_killed;
    std::vector<float> m_depth;
    std::vector<float> m_waterDepth;
    std::vector<float> m_waterCorrection;
    std::vector<float> m_uphole;
    std::vector<float> m_depthCorrection;
    std::shared_ptr<Array_Float_3D> m_values;
    std::shared_ptr<Array_Double_3D> m_sums;
    // Held by every flush into the sum planes.
    std::mutex m_flushMutex;

private:
    std::string columnName(int32_t plane, int32_t n) const;
};

// One worker's front of a DT_TableWrapper_Merge: the worker's pick
// contributions wait in four parallel lists (sum plane, row, refractor,
// value) and are added into the shared sum planes in one sweep when more than
// kFlushEntries are pending, and when the job flushes after the pass. The
// lists are allocated once, for kFlushEntries + 1 entries. Owned by one
// worker; the flush locks the DT_TableWrapper_Merge.
class DT_TableWrapper_Thread {
public:
    explicit DT_TableWrapper_Thread(const std::shared_ptr<DT_TableWrapper_Merge>& merge);

    void add(int32_t row, int32_t plane, int32_t n, float value)
    {
        // The lists have room for one entry beyond the flush mark.
        m_plane[m_pending] = plane;
        m_row[m_pending] = row;
        m_refractor[m_pending] = n;
        m_value[m_pending] = value;
        if (++m_pending > kFlushEntries) flush();
    }
    // Adds every pending value into the sums and empties the lists (their
    // room is kept). Entries outside the planes are dropped.
    void flush();
    // Drops the pending values.
    void clear();
    size_t pending() const { return m_pending; }

    // count += 1; weight += w; delay sum += max(1, estimate) w; |residual|.
    void addDelayTime(int32_t row, int32_t n, float estimate, float residual, float weight)
    {
        add(row, DT_TableWrapper_Merge::kSumCount, n, 1.0f);
        add(row, DT_TableWrapper_Merge::kSumWeight, n, weight);
        add(row, DT_TableWrapper_Merge::kSumDelayTime, n, (estimate > 1.0f ? estimate : 1.0f) * weight);
        add(row, DT_TableWrapper_Merge::kSumAbsResidual, n, residual);
    }
    void addVelocity(int32_t row, int32_t n, float estimate, float residual, float weight)
    {
        add(row, DT_TableWrapper_Merge::kSumCount, n, 1.0f);
        add(row, DT_TableWrapper_Merge::kSumWeight, n, weight);
        add(row, DT_TableWrapper_Merge::kSumVelocity, n, estimate * weight);
        add(row, DT_TableWrapper_Merge::kSumAbsResidual, n, residual);
    }
    // r: the time residual in seconds; residualMs: its size in ms.
    void addGradient(int32_t row, int32_t n, float r, float residualMs, float weight, float offset)
    {
        add(row, DT_TableWrapper_Merge::kSumVelocity, n, r * weight);
        add(row, DT_TableWrapper_Merge::kSumOffsetResidual, n, weight * offset * r);
        add(row, DT_TableWrapper_Merge::kSumOffsetSquared, n, weight * offset * offset);
        add(row, DT_TableWrapper_Merge::kSumOffset, n, weight * offset);
        add(row, DT_TableWrapper_Merge::kSumWeight, n, weight);
        add(row, DT_TableWrapper_Merge::kSumAbsResidual, n, residualMs);
        add(row, DT_TableWrapper_Merge::kSumCount, n, 1.0f);
    }
    // Refractor 1 only.
    void addGeometryMisfit(int32_t row, float east, float north, float weight)
    {
        add(row, DT_TableWrapper_Merge::kSumMisfitEast, 1, east * weight);
        add(row, DT_TableWrapper_Merge::kSumMisfitNorth, 1, north * weight);
        add(row, DT_TableWrapper_Merge::kSumMisfitCount, 1, weight);
    }

    static constexpr size_t kFlushEntries = 20000;

    int32_t m_refractorCount = 0;
    int32_t m_rowCount = 0;
    // Views of the DT_TableWrapper_Merge's columns and corrections.
    const double* m_easting = nullptr;
    const double* m_northing = nullptr;
    const int32_t* m_id = nullptr;
    const int32_t* m_killed = nullptr;
    const float* m_depth = nullptr;
    const float* m_waterDepth = nullptr;
    const float* m_waterCorrection = nullptr;
    const float* m_uphole = nullptr;
    const float* m_depthCorrection = nullptr;
    std::shared_ptr<Array_Float_3D> m_values;
    std::shared_ptr<DT_TableWrapper_Merge> m_merge;

private:
    std::vector<int32_t> m_plane;
    std::vector<int32_t> m_row;
    std::vector<int32_t> m_refractor;
    std::vector<float> m_value;
    size_t m_pending = 0;
};

}  // namespace Tarnwick
