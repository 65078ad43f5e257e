#pragma once

#include "data/Job/delaytimejob_grid_thread.h"
#include "data/Job/job_base.h"
#include "data/Shared/dataroot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

class JobOptions;

class Branch;
class DTJ_Wrapper;
class DelayTime_Grid;
class DelayTime_Grid_AnisotropyNode_Branch;
class DelayTime_VelocityLimits;
class DiskTable_Base;
class Interpolator_Geometry;
class ModelGrid;
class Model_DT;
class Program_Merge;
class Table;
class VelocityGrid_DT;

// The gridded delay-time job ("DelayTimeJob_Grid"): solves a delay-time
// model of a merge from its first-break picks with refractor velocities that
// are grids on the model grid, optionally with azimuthal anisotropy (a fast
// direction and a percentage per node). It opens the merge and the model,
// gives every worker its share of the picks in a pick table of its own and
// private copies of the geometry, runs a fixed schedule (a crude start from
// per-cell line fits, then delay-time updates and grid velocity updates, and
// with "chkUseAnis" two anisotropy passes) and saves the solution columns,
// grids, description and history of the model.
//
// Options: those of the ungridded job that apply ("Merge_Name",
// "VelmoraPath", "ModelName_DelayTime", "DTVL", "Pick_Name", "leDecimation",
// "leMinFold", "chkIgnoreFarBranch", "leBranchDist",
// "chkTaperZoneMitigation", "comboCompression", "chkCompressAfterGrad",
// "leLinearCompression", "leNonlinearCompression", "combo_smooth_method",
// "leSmoothPercent", "leSmoothRadius") and "chkUseAnis", "leRaypathFold",
// "leMaxAnis"; numbers are limited to their ranges (readOptions).
//
// A job that cannot do its work (a model name that is not a single path
// component, a missing merge or model, a model without a branch set, a pick
// column that no dataset of the merge has, no pick inside the branch
// windows, no worker) reports why, records "Result" "Failed" and saves
// nothing. A save that fails ends the saves and the job fails.
class DelayTimeJob_Grid : public Job_Base {
public:
    DelayTimeJob_Grid();
    ~DelayTimeJob_Grid() override;

    void run() override;
    std::string title() override;

    static constexpr const char* kClassName = "DelayTimeJob_Grid";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();

    // ---- steps of the run, in order --------------------------------------------------
    // Options, merge and model, history, solution arrays, picks, workers and
    // the per-refractor grids. False (the job failed, nothing saved) when the
    // job cannot do its work.
    bool prepare();
    void readOptions();
    // The merge's picks into the workers' pick tables, and the workers.
    void prepDatasetTables();
    // The workers over the given pick tables: every worker takes its block of
    // each table (DelayTimeJob_BigData::diskBlock) and its own copies of the
    // tables, the model grid, a delay-time grid and the two solutions.
    void workers_create(const std::vector<std::shared_ptr<DiskTable_Base>>& tables);
    // Bin sizes, crude grids and node branches of every refractor, for the
    // job and every worker.
    // Why the grids could not be built; empty when they were.
    std::string grids_init();
    // The bin size of refractor n's crude grid.
    double binSize(int32_t n) const;
    // The fixed schedule, then the anisotropy passes.
    void schedule_run();
    // The saves that end a run.
    void finish();

    // ---- passes -------------------------------------------------------------------------
    // First velocities and delay times from per-cell line fits; then the
    // compression of the given method.
    bool computeGridVelocities(int32_t compressionMethod);
    bool computeDT(int32_t iterations, bool anisotropic);
    // Iteration h of K of computeDT: the workers' sums, the stamp, the
    // update, the balance of shot and station means, the tables and the
    // low-fold interpolation. The mean residual.
    double computeDT_iteration(int32_t h, int32_t iterations, bool anisotropic, int32_t minFold);
    // a: largest change factor (1.07 for 7 %); Q: coverage threshold in
    // percent of the mean node weight; E: error scale of the pick weights.
    bool computeV_Grid(double largestChange, double coverage, float errorScale);
    // The velocity grids compressed (1 linear, 2 nonlinear, other none) and
    // limited, into the model and both tables.
    void compressAndSyncVelocities(int32_t compressionMethod);
    // Direction and magnitude of every refractor's anisotropy (mode 1: the
    // ratios of isotropic times).
    bool computeAzimuth(int32_t mode);
    // Every worker runs the pass on a thread of its own (on this thread when
    // none can be started); all are joined. Picks left out for a cause are
    // said once a pass.
    void fanOut(GridPass pass);

    // A copy of a model grid: its header written and read back.
    static std::shared_ptr<ModelGrid> modelGrid_copy(const std::shared_ptr<ModelGrid>& grid);

    // ---- the machine, replaceable for tests ----------------------------------------------
    std::function<unsigned()> m_hardwareThreads;

    // ---- state ---------------------------------------------------------------------------
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<Branch> m_branch;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<DTJ_Wrapper> m_shotSolution;
    std::shared_ptr<DTJ_Wrapper> m_stationSolution;
    std::shared_ptr<Interpolator_Geometry> m_geometryInterpolator;
    std::shared_ptr<DelayTime_VelocityLimits> m_limits;
    std::map<int32_t, std::shared_ptr<VelocityGrid_DT>> m_crudeGrids;
    double m_waterVelocity = 5000.0;
    std::vector<std::shared_ptr<DelayTimeJob_Grid_Thread>> m_workers;
    int32_t m_refractorCount = 0;
    bool m_polygonExtrapolation = false;
    double m_smoothPercent = 100.0;
    double m_smoothRadius = 2000.0;
    int32_t m_smoothMethod = 0;
    double m_linearCompression = 2.0;
    double m_nonlinearCompression = 1.0;
    int32_t m_compressionMethod = 0;
    bool m_compressAfterGrad = true;
    bool m_useAnisotropy = false;
    double m_maxAnisotropy = 4.0;
    std::map<int32_t, std::shared_ptr<DelayTime_Grid_AnisotropyNode_Branch>> m_nodeBranches;
    std::string m_pickName = "Pick_User";
    std::shared_ptr<DelayTime_Grid> m_grid;

    // Options beside the fields of the passes.
    std::string m_mergeName;
    DataRoot m_dataRoot;
    std::string m_modelName;
    int32_t m_decimation = 1;
    int32_t m_minFold = 5;
    bool m_ignoreFarBranch = false;
    double m_branchDistance = 2000.0;
    double m_raypathFold = 20.0;
    // Why prepDatasetTables left the job without workers; empty otherwise.
    std::string m_prepFailure;

private:
    // Reports the cause, records "Result" "Failed".
    void fail(const std::string& cause);
    void corrections_compute();
    void polygon_extrapolate();
    // Every worker's shot and station delay times and velocities from the
    // job's.
    void solutions_toWorkers();
    std::set<std::string> m_saidOnce;
};

}  // namespace Tarnwick
