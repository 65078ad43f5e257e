#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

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
    // both ends included.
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

private:
    float badVelocity();
};

}  // namespace Tarnwick
