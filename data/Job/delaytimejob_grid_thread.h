#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_I64_1D;
class Branch;
class DTJ_Wrapper;
class DelayTime_Grid;
class DelayTime_Grid_AnisotropyNode_Branch;
class DiskTable;
class Table;
class VelocityGrid_DT;

// The passes a worker of the gridded delay-time job runs over its picks.
enum class GridPass { Crude, Velocity, DelayTime, Azimuth };

// One worker of the gridded delay-time job: its share of the picks in a pick
// table of its own (in a scratch folder under "ScratchDisk"), and private
// copies of everything a pass reads or writes per pick: the shot and station
// tables, a delay-time grid over its own copy of the model grid, the shot and
// station solutions, the crude grids and the anisotropy node branches. The
// job sets the pass fields, runs `run` on a thread of its own for every
// worker and reads the results after joining them.
//
// Every pass leaves out picks whose refractor is outside 1 .. N, whose shot
// or station row is outside its table, or whose time or offset is not a
// number; all passes but the crude one also those of a killed shot or
// station. Picks without a path time are counted, not summed.
class DelayTimeJob_Grid_Thread {
public:
    DelayTimeJob_Grid_Thread();
    // Removes the scratch folder, but only one this worker created.
    virtual ~DelayTimeJob_Grid_Thread();

    // A new scratch folder with an empty pick table; false, after a report,
    // when either cannot be made.
    [[nodiscard]] bool pickTable_create();
    // The row count and column indexes after the rows arrived.
    void pickTable_finish();

    void run(GridPass pass);
    // Every pick at its shot's and its station's cell of the crude grid of
    // its refractor (killed shots and stations included).
    void computeGridVelocities();
    // The analysis sums of the velocity update (weight scale = error scale).
    void computeV_Grid();
    // One delay-time iteration's sums.
    void computeDT();
    // The node branches' ratios (isotropic or anisotropic, by the mode).
    void computeAzimuth();

    static constexpr int32_t kHistogramBins = 60;
    static constexpr int64_t kDiskBlockRows = 262144;

    int32_t m_index = 0;
    int32_t m_iteration = 0;
    std::string m_pickName;
    std::shared_ptr<Branch> m_branch;
    int32_t m_refractorCount = 0;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<DTJ_Wrapper> m_shotSolution;
    std::shared_ptr<DTJ_Wrapper> m_stationSolution;
    RootPath m_scratchFolder;
    int64_t m_pickRows = 0;
    std::map<int32_t, std::shared_ptr<VelocityGrid_DT>> m_crudeGrids;
    std::shared_ptr<DiskTable> m_pickTable;
    int32_t m_colShotRow = -1;
    int32_t m_colStationRow = -1;
    int32_t m_colBranch = -1;
    int32_t m_colOffset = -1;
    int32_t m_colAzimuth = -1;
    int32_t m_colPick = -1;
    double m_waterVelocity = 5000.0;
    // 200 / (iteration + 1) in the delay-time pass; the error scale in the
    // velocity pass.
    double m_weightScale = 100.0;
    bool m_lastIteration = false;
    std::shared_ptr<Array_I64_1D> m_histogram;
    double m_residualSum = 0.0;
    double m_weightSum = 0.0;
    double m_pickTotal = 0.0;
    std::map<int32_t, std::shared_ptr<DelayTime_Grid_AnisotropyNode_Branch>> m_nodeBranches;
    std::shared_ptr<DelayTime_Grid> m_grid;
    // Anisotropy pass: isotropic ratios (true) or anisotropic ones.
    bool m_isotropicRatios = true;
    // Delay-time pass: the anisotropic path time.
    bool m_anisotropic = false;

    // Picks of the last pass left out, by cause.
    int64_t m_skippedNoTime = 0;
    int64_t m_skippedRefractor = 0;

private:
    template <class Apply>
    void scan(bool skipKilled, Apply apply);
    // The shot and station coordinates of the worker's tables.
    void coordinates_take();
    bool m_scratchOwned = false;
    std::vector<double> m_shotX;
    std::vector<double> m_shotY;
    std::vector<double> m_stationX;
    std::vector<double> m_stationY;
};

}  // namespace Tarnwick
