#pragma once

#include "data/Shared/arrayinterpolator1d.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Float_1D;

// The first-arrival time at one node of a square grid in a VTI medium, from
// the known times of a horizontal and a vertical neighbour. The elliptical
// problem (horizontal velocity vnmo = v0 sqrt(1 + 2 delta), vertical v0) gives
// t_0 in closed form; the anellipticity eta = (epsilon - delta) / (1 + 2 delta)
// corrects it to second order, time = t_0 + eta t_1 + eta^2 t_2. When the
// elliptical problem has no real solution, the elliptical update with the
// horizontal velocity v0 sqrt(1 + 2 epsilon) is used instead.
//
// Plain members: the caller sets the inputs, calls compute and reads `time`.
// Units are the caller's (the column works in seconds).
class VTI_Computer_2D {
public:
    // Reads the inputs and sets eta, vnmo, the squares, t_0, t_1, t_2 and
    // time. Where the eta terms would divide by zero (the discriminant, or
    // N a + V b, exactly 0) the time is t_0.
    void compute();
    // The larger root of N (t - txmin)^2 + V (t - tzmin)^2 = H; false (t_0
    // unchanged) when it is not real.
    bool compute_t_0();
    // r (t - txmin)^2 + (t - tzmin)^2 = (h / v0)^2 with r = 1 + 2 epsilon: the
    // larger root that is not below the later neighbour time, else that time.
    void compute_simple();
    // v0 sqrt((1 + 2 delta) / (1 + 2 delta cos^2 theta)), theta from the
    // vertical in radians.
    double velocity_at_angle(double theta) const;
    // Zeroes the four counters.
    void counters_clear();

    int64_t m_countSimple = 0;
    int64_t m_countBothRoots = 0;
    int64_t m_countLargerRoot = 0;
    int64_t m_countSmallerRoot = 0;
    bool m_debug = false;
    double v0 = 1.0;
    double delta = 0.0;
    double epsilon = 0.0;
    double angle = 0.0;
    double h = 1.0;
    double eta = 0.0;
    double vnmo = 1.0;
    double v0Squared = 1.0;
    double hSquared = 1.0;
    double vnmoSquared = 1.0;
    double txmin = 0.0;
    double txdir = -1.0;
    double tzmin = 0.0;
    double tzdir = 1.0;
    double t_0 = 0.0;
    double t_1 = 0.0;
    double t_2 = 0.0;
    double time = 1e20;
};

// Problems that recur column after column of one sweep. Each message is
// counted and reported once, with its count, when the tally is flushed (the
// sweep's owner does so at the end of an operation) or dropped, so that a
// profile of many bad columns does not reach the error reporter's limit.
class AANS_ColumnReports {
public:
    AANS_ColumnReports() = default;
    AANS_ColumnReports(const AANS_ColumnReports&) = delete;
    AANS_ColumnReports& operator=(const AANS_ColumnReports&) = delete;
    ~AANS_ColumnReports();

    void count(const char* message, uint32_t line);
    // One report per counted message: "<message> (count <n>)".
    void flush();
    int64_t pending(const std::string& message) const;

private:
    struct Entry {
        uint32_t line = 0;
        int64_t count = 0;
    };
    std::map<std::string, Entry> m_counts;
};

// One vertical column of depth nodes of an AANS profile. Column 0 stands at
// the shot, column ColumnIndex ColumnIndex x Size further along the profile.
// Node k lies at elevation MaximumZ - k Size; the horizontal distance between
// neighbouring columns is Size too, so the cells are squares.
//
// Slowness is in ms per length unit; times are in ms, except inside the VTI
// sweep, which works in seconds. A time of 90000 or more marks a node that no
// wavefront has reached; before a sweep every time is set to 1000000.
//
// The update operations read and write the arrays through cached raw
// pointers: the standard arrays ("Time", "Slowness", "VTI_Delta",
// "VTI_Epsilon") keep their storage for the column's life. One thread uses a
// column at a time; it takes no lock.
class AANS_Column {
public:
    // A node count below 2 is reported and raised to 2.
    AANS_Column(int32_t columnIndex, int32_t nodeCount, float maximumZ, float size);
    virtual ~AANS_Column();
    AANS_Column(const AANS_Column&) = delete;
    AANS_Column& operator=(const AANS_Column&) = delete;

    // The named array of NodeCountZ floats, created zero-filled when absent;
    // "Velocity" is a scratch array refilled with 1000 / max(slowness, 0.01).
    std::shared_ptr<Array_Float_1D> array(const std::string& name);
    // The named scalar, created 0 when absent.
    double& value(const std::string& name) { return m_values[name]; }

    // The surface from the "Elevation" value: Elevation, m_surfaceIndex,
    // UpperIndex (last node above the surface) and LowerIndex (first below).
    void elevation_update();
    bool elevation_check();
    bool elevation_printall(bool flag);
    void velocityIncrease_update();
    double velocity_max() const;
    double velocity_min() const;

    void time_cubic_setup(int32_t k);
    float time_cubic(float d) const
    {
        return m_c0 + d * (m_c1 + d * (m_c2 + d * m_c3));
    }

    // Makes this column the shot's column for a source at elevation z.
    void shot_set(double z);
    void updateColumn_nextToShot(const std::shared_ptr<AANS_Column>& prior);
    void updateColumn_secondFromShot(const std::shared_ptr<AANS_Column>& shotCol,
                                     const std::shared_ptr<AANS_Column>& prior);
    void updateColumn_fast(const std::shared_ptr<AANS_Column>& prior);
    void updateColumn_vti_nearShot(const std::shared_ptr<AANS_Column>& shotCol,
                                   const std::shared_ptr<AANS_Column>& prior, int32_t above);
    void updateColumn_vti(const std::shared_ptr<AANS_Column>& prior);

    // Single-node steps of the updates; the prior column is the one of the
    // update in progress. side -1 takes the node above, +1 the node below.
    void node_update(int32_t k, int32_t side);
    void minimum_seed(int32_t k);
    void vti_node_update(double priorTime, int32_t k);

    // The tally the recurring problems of this column go to; a profile gives
    // all its columns one and flushes it after each sweep.
    const std::shared_ptr<AANS_ColumnReports>& reports() const { return m_reports; }
    void reports_share(const std::shared_ptr<AANS_ColumnReports>& reports);

    // ---- members ---------------------------------------------------------------
    std::shared_ptr<Array_Float_1D> m_velocity;
    bool m_valid = false;
    int32_t ColumnIndex = 0;
    int32_t NodeCountZ = 2;
    float MaximumZ = 0.0f;
    float MinimumZ = 0.0f;
    float Size = 1.0f;
    float m_diagonal = 1.4142135f;
    double Elevation = 0.0;
    double m_surfaceIndex = 0.0;
    int32_t UpperIndex = 0;
    int32_t LowerIndex = 1;
    std::map<std::string, double> m_values;
    std::map<std::string, std::shared_ptr<Array_Float_1D>> m_arrays;
    std::shared_ptr<Array_Float_1D> Time;
    std::shared_ptr<Array_Float_1D> Slowness;
    std::shared_ptr<Array_Bool_1D> m_seeded;
    float* m_pTime = nullptr;
    float* m_pSlowness = nullptr;
    bool* m_pSeeded = nullptr;
    CubicArrayInterpolator1D m_slownessInterp;
    std::shared_ptr<Array_Float_1D> VTI_Delta;
    std::shared_ptr<Array_Float_1D> VTI_Epsilon;
    float* m_pDelta = nullptr;
    float* m_pEpsilon = nullptr;
    const float* m_priorTime = nullptr;
    const float* m_priorSlowness = nullptr;
    float m_c0 = 0.0f;
    float m_c1 = 0.0f;
    float m_c2 = 0.0f;
    float m_c3 = 0.0f;
    double m_x = 0.0;
    double m_y = 0.0;
    bool m_inside = false;
    bool m_covered = false;
    int32_t m_gridX0 = 0;
    int32_t m_gridX1 = 1;
    int32_t m_gridY0 = 0;
    int32_t m_gridY1 = 1;
    double m_weightX0 = 1.0;
    double m_weightX1 = 0.0;
    double m_weightY0 = 1.0;
    double m_weightY1 = 0.0;
    float Shot = 0.0f;
    float Shot_Index = 0.0f;
    int32_t Shot_UpperIndex = 0;
    int32_t Shot_LowerIndex = 1;
    float m_shotWeightUpper = 1.0f;
    float m_shotWeightLower = 0.0f;
    float m_sourceSlowness = 0.0f;
    float m_sourceEpsilon = 0.0f;
    std::unique_ptr<VTI_Computer_2D> m_vti;

private:
    // Straight rays from the source to the window of nodes first .. last at
    // horizontal distance x, then cell updates outward from the window
    // against the prior column.
    void straightWindow(const AANS_Column& shot, const AANS_Column& prior, double x, int32_t first, int32_t last);
    void bindPrior(const AANS_Column& prior);
    void scaleTimes(float factor);

    float* m_pMinimum = nullptr;
    std::shared_ptr<AANS_ColumnReports> m_reports;
};

}  // namespace Tarnwick
