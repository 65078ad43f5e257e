#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class AANS_Column;
class AANS_ColumnReports;
class Array_Float_1D;
class Array_Float_2D;
class Partial3D_Float;

// One node of a traced ray path: a point on a cell edge of a profile. On a
// column edge (IsVertical) it lies on column IndexX between depth nodes
// IndexZ and IndexZ + 1, Fraction 0 at IndexZ; on a row edge it lies on depth
// node IndexZ between columns IndexX and IndexX + 1, Fraction 0 at IndexX.
// Angle (from the vertical) and Distance describe the segment from the point
// the node was chosen from; Time is the time field at the node's point and
// FinalTime that time plus the segment's travel time.
struct AANS_PathNode {
    int32_t IndexX = 0;
    int32_t IndexZ = 0;
    bool IsVertical = false;
    double Angle = 0.0;
    double Distance = 0.0;
    double Fraction = 0.0;
    double Time = 0.0;
    double FinalTime = 10000000.0;
    double Slowness = 0.0;
    double X = 0.0;
    double Z = 0.0;
};

// A copy of a traced path, (distance along the line, elevation) pairs.
struct AANS_Profile_TempPath {
    std::vector<std::pair<double, double>> m_points;
};

// The vertical working section along a straight line from a shot: a row of
// AANS_Columns one node spacing apart (column 0 at the shot, column i at i x
// spacing), the same spacing in depth, so that every cell is a square. Depth
// node k lies at m_maximumZ - k x spacing.
//
// The model fills the columns (AANS_Model::profile_populate); the profile
// computes the first-arrival time field of one shot column by column away
// from it (setShot, setShot_VTI) and traces the ray from a receiver back to
// the shot through that field (setReceiver): each step picks, on the edges of
// the cell towards the shot, the sub-sampled point whose time plus the
// straight travel time to the current point is smallest.
//
// Calling order: populate, setLine, one setShot per shot, then setReceiver
// per receiver on that line. Columns and path nodes are kept and reused from
// one call to the next, so that a warm profile allocates nothing per pick.
//
// No lock: one thread uses a profile at a time.
class AANS_Profile {
public:
    // The depth axis of a model of `modelNodeCount` nodes from `maximumZ`
    // down at `modelSpacing`, refined `refinement` times (clamped to 1 ..
    // 10): (n - 1) x r + 1 nodes at spacing / r; 300 columns to start with.
    AANS_Profile(int32_t modelNodeCount, double maximumZ, double modelSpacing, int32_t refinement);
    ~AANS_Profile();
    AANS_Profile(const AANS_Profile&) = delete;
    AANS_Profile& operator=(const AANS_Profile&) = delete;

    // Lays the line from the shot (x0, y0) to the receiver (x1, y1). A line
    // of 100000 columns or more, or one whose length is not a finite number,
    // is reported ("Bad num col") and leaves the profile not valid and its
    // column list as it was; the next setShot then computes nothing and
    // setReceiver answers false.
    void setLine(double x0, double y0, double x1, double y1);
    // The isotropic time field of a shot at elevation z in the used columns.
    void setShot(double z);
    // The same with the anisotropic column updates ("VTI_Delta",
    // "VTI_Epsilon" of the columns).
    void setShot_VTI(double z);
    // Traces the path from the receiver at elevation z back to the shot;
    // ReceiverTime, m_path, the first PathNodeCount pool nodes and the
    // Station and Path members describe it. False when the walk stopped
    // (path out of bounds, no end in 20 x NumColumnsUsed steps, a line that
    // could not be laid).
    bool setReceiver(double z);
    bool checkColumn(int32_t ix, int32_t iz);
    bool checkRow(int32_t ix, int32_t iz);
    AANS_PathNode* nextPathNode();
    // The surfaces of the used columns. A profile whose columns do not fit
    // ends the process after its messages (non-zero exit).
    bool checkElevations(const std::string& name);
    // Keeps the paths to about k receivers spread along the line.
    void tracePathsToColumns(int32_t k);
    // Moves the receiver along the laid line to the offset (Offset,
    // m_offsetIndex, m_receiverColumn, NumColumnsUsed); false, with the
    // "Bad num col" report, for one that does not fit.
    bool receiver_move(double offset) { return offset_set(offset); }
    void setQueryPoint(double distance, double elevation);
    double queryValue(const std::string& name);
    float column_elevation(int32_t i) const;
    float slowness_at(int32_t ix, int32_t iz) const;
    float maximumVelocity() const;
    float minimumVelocity() const;

    // The used column i (i < NumColumnsUsed <= ColumnList.size()).
    AANS_Column& column(int32_t i) const { return *ColumnList[static_cast<size_t>(i)]; }
    const AANS_PathNode& pathNode(int32_t i) const { return *m_nodePool[static_cast<size_t>(i)]; }
    // The column list can hold the used columns.
    bool lineFits() const { return NumColumnsUsed >= 0 && static_cast<size_t>(NumColumnsUsed) < ColumnList.size(); }

    static constexpr int32_t kMaxColumns = 100000;
    static constexpr int32_t kInitialColumns = 300;
    static constexpr int32_t kSpareColumns = 10;
    static constexpr double kMaxPathExtent = 200000.0;
    static constexpr float kResetTime = 1000000.0f;
    static constexpr double kUnsetFinalTime = 10000000.0;

    // ---- depth axis ---------------------------------------------------------------
    int32_t m_refinement = 1;
    int32_t m_modelNodeCountZ = 2;
    double m_modelSpacingZ = 1.0;
    // Profile depth nodes, spacing (along the line too), top and bottom.
    int32_t m_nodeCountZ = 2;
    float m_nodeSpacing = 1.0f;
    float m_maximumZ = 0.0f;
    float m_minimumZ = 0.0f;
    // Per profile depth node k: the model nodes around it and their weights.
    std::vector<int32_t> m_upperNode;
    std::vector<int32_t> m_lowerNode;
    std::vector<double> m_upperWeight;
    std::vector<double> m_lowerWeight;
    int32_t m_subSampleCount = 12;
    double m_subSampleStep = 1.0 / 12.0;
    double m_subSampleFraction = 1.0 / 12.0;

    std::vector<std::shared_ptr<AANS_Column>> ColumnList;
    bool m_valid = false;
    int32_t m_validColumns = 0;
    int32_t m_invalidColumns = 0;

    // ---- line --------------------------------------------------------------------
    double Offset = 0.0;
    double m_azimuth = 0.0;
    float m_offsetIndex = 0.0f;
    // "Bad num col" said once per line (setLine clears it).
    bool m_badColumnReported = false;
    int32_t m_receiverColumn = 0;
    int32_t NumColumnsUsed = 2;

    // ---- shot and receiver -------------------------------------------------------
    float Shot_Z = 0.0f;
    int64_t m_setShotMicroseconds = 0;
    float Station_Z = 0.0f;
    float Station_Index = 0.0f;
    int32_t Station_UpperIndex = 0;
    int32_t Station_LowerIndex = 1;
    float Station_UpperWeight = 1.0f;
    float Station_LowerWeight = 0.0f;
    float Station_Slowness = 0.0f;
    float ReceiverTime = 0.0f;

    // ---- path --------------------------------------------------------------------
    std::vector<std::pair<double, double>> m_path;
    std::vector<std::shared_ptr<AANS_PathNode>> m_nodePool;
    int32_t PathNodeCount = 0;
    AANS_PathNode* m_currentNode = nullptr;
    double m_currentX = 0.0;
    double m_currentZ = 0.0;
    double m_currentSlowness = 0.0;
    float Path_MinimumZ = 0.0f;
    float Path_MaximumZ = 0.0f;
    int32_t m_pathTopIndex = 0;
    int32_t m_pathBottomIndex = 0;
    bool m_printCandidates = false;
    std::vector<std::shared_ptr<AANS_Profile_TempPath>> m_displayPaths;

    // What the model's population reads, kept between calls for their room.
    std::vector<std::pair<std::string, std::shared_ptr<Partial3D_Float>>> m_fillArrays;
    std::vector<std::pair<std::string, std::shared_ptr<Array_Float_2D>>> m_fillGrids;

    // ---- query point ---------------------------------------------------------------
    bool m_queryValid = false;
    double m_queryDistance = 0.0;
    double m_queryElevation = 0.0;
    int32_t m_queryColumn = 0;
    int32_t m_queryNode = 0;
    double m_queryDepth = 0.0;

private:
    // Offset, m_offsetIndex, m_receiverColumn and NumColumnsUsed from the
    // offset; false (reported "Bad num col") for one that does not fit.
    bool offset_set(double offset);
    void column_append();
    // Times reset and the last slowness node copied from the one above.
    void shot_prepare();
    // The extent test of the walk: true when the path stays in bounds.
    bool extentFits() const;
    void extentInclude(float z);
    void bottomInclude(const AANS_PathNode& node);

    std::shared_ptr<AANS_ColumnReports> m_reports;
};

// True rays through the velocity section of a profile: a fan of take-off
// angles from the shot, each ray integrated by fourth-order Runge-Kutta steps
// in time (x along the line, z elevation upward, theta from the upward
// vertical, 90 degrees horizontal away from the shot) until it comes back
// above the surface, reaches within a spacing of the bottom or leaves the
// grid. Velocities are 1000 / slowness (length units per second), times in
// seconds. The arrivals at the profile's receiver offset come from the
// neighbouring emerging rays that bracket it, so later branches of a
// triplication are found too.
//
// Calling order: a populated profile with its line laid, prepare, setShotZ,
// then compute_paths and shootRay as needed; the profile is not read after
// prepare. The named arrays are kept while their size fits, so that a ray
// step allocates nothing. One thread uses a shooter.
class AANS_Profile_RayShooter {
public:
    AANS_Profile_RayShooter() = default;
    virtual ~AANS_Profile_RayShooter() = default;

    // Builds the grid from the profile; `extraDistance` widens it beyond the
    // profile's columns (plus 50 columns). An absent profile leaves the
    // shooter not ready.
    void prepare(const std::shared_ptr<AANS_Profile>& profile, double extraDistance);
    void setShotZ(double z) { m_shot_z = z; }
    // Moves the sampling point (clamped into the grid) and samples surface,
    // V, dV/dx and dV/dz there.
    void setPoint(double x, double z);
    // One ray from the shot at elevation z0 with take-off angle theta0
    // (radians) and time step dt (seconds). A ray also ends, neither emerged
    // nor at the bottom, after maxSteps(dt) steps.
    void shootRay(double z0, double theta0, double dt, bool print);
    // The angle fan and the arrivals at m_offset, in order of angle.
    void compute_paths(double dt);
    // The named arrays; empty pointers when not ready.
    std::shared_ptr<Array_Float_1D> array1D(const std::string& name);
    std::shared_ptr<Array_Float_2D> array2D(const std::string& name);
    // min(4 x (columns + nodes) x size / (lowest velocity x dt), 10^6).
    int64_t maxSteps(double dt) const;

    // ---- grid ------------------------------------------------------------------------
    bool m_ready = false;
    int32_t m_nodeCount = 0;
    int32_t m_columnCapacity = 0;
    int32_t m_columnCount = 0;
    double m_offset = 0.0;
    double m_shot_z = 0.0;
    double m_receiverSurface = 0.0;
    double m_topZ = 1.0;
    double m_size = 1.0;
    double m_inverseSize = 1.0;
    double m_bottomZ = 0.00001;
    double m_maxX = 0.00001;
    double m_minTheta = 0.0001;
    double m_maxTheta = 6.2830852;
    double m_minVelocity = 0.0;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> m_arrays2D;
    std::map<std::string, std::shared_ptr<Array_Float_1D>> m_arrays1D;

    // ---- sampling state ----------------------------------------------------------------
    double m_pointX = 0.0;
    double m_pointZ = 0.0;
    double m_pointSurface = 0.0;
    double m_columnIndex = 0.0;
    double m_depthIndex = 0.0;
    double m_V = 0.0;
    double m_dVdx = 0.0;
    double m_dVdz = 0.0;
    double m_dxdt = 0.0;
    double m_dzdt = 0.0;
    double m_dthetadt = 0.0;

    // ---- last ray ------------------------------------------------------------------------
    bool m_hitBottom = false;
    bool m_emerged = false;
    double m_theta0 = 0.0;
    double m_depthBelowSurface = 0.0;
    double m_rayTime = 0.0;
    double m_emergenceX = 0.0;
    double m_maxDepthBelowSurface = 0.0;
    double m_minElevation = 1e20;
    double m_maxVelocity = 0.0;
    std::vector<std::pair<double, double>> m_rayPath;
    int64_t m_stepCount = 0;

    // ---- arrivals at m_offset ------------------------------------------------------------
    std::vector<double> m_arrivalTimes;
    std::vector<double> m_arrivalThetas;

private:
    void arrays_clear();
    // Surface elevation at a fractional column (end values beyond the ends).
    double surface_at(double column) const;
    // The derivatives at (x, z, theta) into dx, dz, dtheta (not scaled by dt).
    void derivatives(double x, double z, double theta, double& dx, double& dz, double& dtheta);

    // Raw views of the named arrays, set by prepare.
    float* const* m_pV = nullptr;
    float* const* m_pDvdx = nullptr;
    float* const* m_pDvdz = nullptr;
    float* m_pElevation = nullptr;
    float* m_pAlpha = nullptr;
    float* m_pBeta = nullptr;
};

}  // namespace Tarnwick
