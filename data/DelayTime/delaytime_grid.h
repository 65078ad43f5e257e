#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class AnisotropyNode;
class Array_Float_2D;
class ModelGrid;
class Table;

// One node of a straight path through a delay-time grid.
struct DelayTime_Grid_PathNode {
    int32_t index = 0;
    int32_t ix = 0;
    int32_t iy = 0;
    double x = 0.0;
    double y = 0.0;
};

// The gridded form of a delay-time solution: named float grids per refractor
// on the model's rotated grid ("Velocity", "Azimuth" in radians, "Magnitude"
// in percent, and the analysis sums), built from and written back into the
// shot and station tables, and straight-ray travel times between a shot and
// a station through a refractor's velocity grid.
//
// No lock, and not to be shared between threads: the current path is part of
// the object.
class DelayTime_Grid {
public:
    DelayTime_Grid(const std::shared_ptr<ModelGrid>& grid, const std::shared_ptr<Table>& shots,
                   const std::shared_ptr<Table>& stations, int32_t refractorCount);

    // The grid of that refractor and name, made zero-filled on first use.
    std::shared_ptr<Array_Float_2D> grid(int32_t refractor, const std::string& name);
    void grid_set(int32_t refractor, const std::string& name, const std::shared_ptr<Array_Float_2D>& grid);
    // Empties the grid map.
    void grids_clear() { m_grids.clear(); }

    // The live rows of both tables whose value exceeds 0.1, at their nearest
    // nodes, spread over the grid (window up to 25 cells, unweighted).
    void array_create_using_tables(int32_t refractor, const std::string& gridName, const std::string& column);
    void velocity_from_tables();
    // Every row (killed ones too) takes the value of its nearest node, limited
    // into the grid.
    void grid_to_tables(int32_t refractor, const std::string& gridName, const std::string& column);
    void velocity_to_tables();

    // The straight path from (x0, y0) to (x1, y1): trunc(L / s) + 4 nodes,
    // both ends included; a path longer than twice the grid's nodes across
    // (X + Y) gets that many nodes + 4, farther apart (reported once per
    // object).
    void path_build(double x0, double y0, double x1, double y1);
    // Milliseconds along the path through the refractor's "Velocity" grid
    // (end nodes count half). A velocity on the path that is not a positive
    // number gives kNoTime (reported once per object) instead of an
    // infinite time.
    float path_time(int32_t refractor, double shotX, double shotY, double stationX, double stationY);
    // The same with the velocity along the path V (1 + M 0.01 cos(2 (A - angle))).
    float path_time_anisotropic(int32_t refractor, double shotX, double shotY, double stationX, double stationY);

    // Nearest node of a point, not limited into the grid.
    void node_of(double x, double y, int32_t& ix, int32_t& iy) const;

    // ---- the velocity update of the gridded job -------------------------------------
    // For every refractor: "SumW" 1e-6, "SumWF", "Count" and "SumError" 0.
    void analysis_reset();
    // One pick of observed refractor time T (ms): e = |h - T| with h the
    // path time through "Velocity", w = (E / (e + E))^2; every path node
    // inside the grid gets SumW += w, SumWF += (T / h) w, SumError += e and
    // Count += 1. Returns e; kNoTime, adding nothing, when the path has no
    // time or a time of 0 (a shot on its station).
    float analysis_accumulate(int32_t refractor, double shotX, double shotY, double stationX, double stationY,
                              float observed, float errorScale);
    // For every refractor, each node whose SumW exceeds Q percent of the
    // mean node weight (over the nodes above 0.25) moves its velocity by 0.6
    // of the correction of its weighted mean ratio, the ratio held within
    // [1 / (1 + P / 100), 1 + P / 100]; the other nodes get SumW 0 and are
    // filled from their neighbours. New "Velocity", "VelUpdateRatio" and
    // "Error" (mean absolute error) grids replace the old ones.
    void velocity_update(double maximumChange, double coverage);

    static constexpr float kNoTime = -9999.0f;

    int32_t m_refractorCount = 0;
    std::shared_ptr<ModelGrid> m_modelGrid;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::vector<std::shared_ptr<Table>> m_tables;
    std::map<std::pair<int32_t, std::string>, std::shared_ptr<Array_Float_2D>> m_grids;
    double m_pathLength = 0.0;
    double m_pathAngle = 0.0;
    double m_pathStep = 0.0;
    int32_t m_pathNodeCount = 0;
    std::vector<std::shared_ptr<DelayTime_Grid_PathNode>> m_pathNodes;
    bool m_badVelocityReported = false;
    bool m_longPathReported = false;

private:
    float badVelocity();
};

// A refractor's lattice of anisotropy nodes for the gridded delay-time job:
// nodes five model-grid spacings apart (unrotated, origin at world (0, 0);
// node (i, j) at (i s, j s), the lattice index of a point trunc(x / s + 0.5),
// trunc(y / s + 0.5)). Every pick's straight ray adds, at each node it
// crosses, a ratio of predicted to observed refractor time to the bin of its
// azimuth; a fit per node gives the fast direction and the magnitude, which
// are spread onto the model grid.
//
// Not locked: each worker adds its picks to its own branch; the job merges
// the workers' branches into its own after they have joined.
class DelayTime_Grid_AnisotropyNode_Branch {
public:
    // The nodes of every model-grid node's lattice index.
    DelayTime_Grid_AnisotropyNode_Branch(const std::shared_ptr<ModelGrid>& grid, int32_t refractor, double spacing);

    // The node (i, j), made on first use.
    std::shared_ptr<AnisotropyNode> node(int32_t i, int32_t j);
    bool has_node(int32_t i, int32_t j) const;
    void lattice_index(double x, double y, int32_t& i, int32_t& j) const;

    // Node velocities: the mean of the grid's velocities at the model-grid
    // nodes of each lattice node (0 for a node that got none).
    void velocity_from_grid(const std::shared_ptr<Array_Float_2D>& velocity);
    // Magnitude, azimuth and velocity of the other branch's nodes into the
    // nodes of the same index here.
    void copy_results(const DelayTime_Grid_AnisotropyNode_Branch& other);
    // Misfit sums 0, pick count 1e-10, every node's bins cleared.
    void reset();

    // The ray from shot to station through the lattice: d + 8 samples
    // (d = trunc(L / s)), the distinct nodes in the order met, their segment
    // times and the two totals. False, with nothing to add, below 3 nodes, or
    // when a node on it has no velocity or lies outside the model grid (no
    // node is made for it).
    bool ray_build(double shotX, double shotY, double stationX, double stationY);
    // Ratio at each ray node: the anisotropic total with that node taken as
    // isotropic, over T.
    void add_pick(double shotX, double shotY, double stationX, double stationY, float observed);
    // Ratio: the isotropic total over T; nothing when they differ by more
    // than 110 ms.
    void add_pick_isotropic(double shotX, double shotY, double stationX, double stationY, float observed);
    // The other branch's bins of every node of this branch (nodes it lacks
    // are skipped), its misfit sums and pick count.
    void merge(const DelayTime_Grid_AnisotropyNode_Branch& other);
    // The fit of every node with at least 21 populated bins spanning 46 or
    // more and a fold above 0.3 of the mean fold: a grid search of direction
    // (50 steps) and magnitude (0 .. 9.67 % in 30 steps).
    void update_finish_azimuth();
    // The valid nodes' fold spread onto the model grid, smoothed.
    void fold_grid(const std::shared_ptr<Array_Float_2D>& target);
    // The valid nodes' direction and magnitude spread onto the model grid
    // (axial interpolation and smoothing).
    void interpolate(const std::shared_ptr<Array_Float_2D>& azimuth, const std::shared_ptr<Array_Float_2D>& magnitude);

    static constexpr double kMaxIsotropicMisfit = 110.0;

    int32_t m_refractor = 1;
    double m_spacing = 500.0;
    std::shared_ptr<ModelGrid> m_modelGrid;
    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<AnisotropyNode>> m_nodes;
    // The current ray's nodes in the order met. A lattice cell is a product
    // of intervals, so a straight ray never comes back into a cell it left:
    // a node repeats only right after itself.
    std::vector<AnisotropyNode*> m_rayNodes;
    int32_t m_rayNodeCount = 0;
    double m_rayLength = 0.0;
    double m_rayAngle = 0.0;
    double m_isotropicTotal = 0.0;
    double m_anisotropicTotal = 0.0;
    double m_anisotropicMisfit = 0.0;
    double m_isotropicMisfit = 0.0;
    double m_pickCount = 1e-10;

private:
    void addRatios(bool isotropic, float observed);
    // The model-grid node of a lattice node (truncated, not rounded); false
    // outside the grid.
    bool modelNode(const AnisotropyNode& node, int32_t& ix, int32_t& iy) const;
};

}  // namespace Tarnwick
