#pragma once

#include "data/Job/delaytimejob_bigdata_thread.h"
#include "data/Job/job_base.h"
#include "data/Shared/dataroot.h"
#include "data/Shared/hdr.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

class Branch;
class Buffer;
class DataStore;
class JobOptions;
class DT_TableWrapper_Merge;
class DelayTime_VelocityLimits;
class DiskTable;
class DiskTable_Base;
class Interpolator_Geometry;
class Model_DT;
class Program_Merge;
class Table;
class VelocityGrid_DT;

// The ungridded delay-time job ("DelayTimeJob_BigData"): solves a delay-time
// model of a merge from its first-break picks without a velocity grid, a
// delay time per shot and station and a refractor velocity at every shot and
// station, for each refractor of the model's branch set. It opens the merge
// and the model, prepares the picks for its workers (in memory, or in a pick
// table per worker on disk when memory is short), runs the fixed schedule of
// passes of the analysis mode ("DTA_Analysis") and saves the solution columns,
// grids, description and history of the model.
//
// Options (the execution record): "Merge_Name", "VelmoraPath",
// "ModelName_DelayTime", "DTA_Analysis" ("DTA_Analysis_Sequence",
// "DTA_Analysis_JustDT", "DTA_Analysis_JustV"), "DTVL", "Pick_Name",
// "leDecimation", "leMinFold", "chkIgnoreFarBranch", "leBranchDist",
// "chkTaperZoneMitigation", "comboCompression", "chkCompressAfterGrad",
// "leLinearCompression", "leNonlinearCompression", "combo_smooth_method",
// "leSmoothPercent", "leSmoothRadius", "chk_memory", "chk_smooth_dt",
// "leSmoothDtRadius"; numbers are limited to their ranges (readOptions).
//
// A job that cannot do its work (an unknown analysis mode, a model name that
// is not a single path component, a missing merge or model, a model without
// a branch set, a pick column ("Pick_Name") that no dataset of the merge
// has, no pick inside the branch windows, no worker) reports why, records
// "Result" "Failed" and saves nothing. A save that fails ends the saves and
// the job fails (Job_Base::save_failed).
class DelayTimeJob_BigData : public Job_Base {
public:
    DelayTimeJob_BigData();
    ~DelayTimeJob_BigData() override;

    void run() override;
    std::string title() override;

    static constexpr const char* kClassName = "DelayTimeJob_BigData";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    // Those both delay-time jobs read (the gridded job takes a nonlinear
    // compression from 1, this one from 0.3).
    static JobOptions sharedOptions(double nonlinearMinimum);

    // ---- steps of the run, in order --------------------------------------------------
    // Everything before the passes: options, merge and model, history, the
    // solution tables, the picks and the workers. False (the job failed,
    // nothing saved) when the job cannot do its work.
    bool prepare();
    // The options of the record into the fields, each limited to its range.
    void readOptions();
    // Opens the merge and the model and takes the branch set and tables;
    // false, after a report, when either is missing.
    bool openModel();
    // The merge's picks into the memory arrays or the workers' pick tables,
    // and the worker list.
    void prepDatasetTables();
    // One velocity grid per refractor for the job and every worker.
    // Why the velocity grids could not be built; empty when they were.
    std::string velocityGrids_init();
    // The passes of the analysis mode.
    void passes_run();
    // The saves that end a run.
    void finish();

    // ---- passes -------------------------------------------------------------------------
    void computeGridVelocities(int32_t compressionMethod);
    void computeDT(int32_t iterations);
    void computeV_UseShtStation(int32_t iterations, int32_t compressionMethod);
    void computeV_Gradient(int32_t iterations, double damping, int32_t compressionMethod);
    void compressAndSyncVelocities(int32_t compressionMethod);
    void smoothDelayTimes();
    void gridResults();
    void print_avg_dt(const std::string& label);
    void print_avg_vel(const std::string& label);
    // Every worker runs the pass on a thread of its own (on this thread when
    // none can be started) with the given parameters; all are joined. Then
    // their pending additions go into the shared sums, worker by worker,
    // shot side first; the residual sums and divisors add up into the two
    // totals (the divisor from 0.0001). Picks skipped for their velocity are
    // said once for the pass.
    void fanOut(DelayTimePass pass, double weightScale, bool lastIteration, int32_t iteration, double& residual,
                double& divisor);

    // Rows of the worker's share of a table of `rows` rows in disk mode.
    static void diskBlock(int64_t rows, int32_t workers, int32_t worker, int64_t& start, int64_t& count);
    // The worker's share (diskBlock) of every table appended to its pick
    // table, a block of rows at a time (`blockRows`, 1,000,000 when not
    // above 0).
    static void pickShare_append(const std::vector<std::shared_ptr<DiskTable_Base>>& tables, int32_t workers,
                                 int32_t worker, DiskTable& pickTable, int64_t blockRows = 0);
    // The tomography jobs' staging of one worker's traces: a trace table in a
    // new scratch folder (kept under "ScratchDisk", not temporary) with the
    // int32 columns ConnectionID, TraceRowA, TraceRowB, ShotRow, StationRow
    // and the float columns `floats`, holding the worker's pick share of
    // `tables`. Null, after one report naming `job`, when the folder or the
    // table cannot be made; `folder` is the folder made (naming nothing when none).
    static std::shared_ptr<DiskTable> workerTraces_stage(const std::vector<std::shared_ptr<DiskTable_Base>>& tables,
                                                         int32_t workers, int32_t worker,
                                                         const std::vector<const char*>& floats,
                                                         const std::string& job, RootPath& folder);
    // The first half of workerTraces_stage: the trace table, still empty.
    static std::shared_ptr<DiskTable> workerTraces_create(int32_t worker, const std::vector<const char*>& floats,
                                                          const std::string& job, RootPath& folder);
    // run(i) for every worker i on a thread of its own, then all are joined.
    // A worker whose thread cannot start runs on this thread, after
    // cannotStart(), while the others go on. With a stagger the next worker
    // starts that much later.
    static void workers_run(size_t workers, const std::function<void(size_t)>& run,
                            const std::function<void()>& cannotStart, int32_t staggerMs);

    // ---- shared with the gridded job --------------------------------------------------
    // The title of both delay-time jobs: "Delay time analysis".
    static std::string jobTitle();
    // Opens the merge and its delay-time model without creating either: the
    // names must be single path components, both must be there, no stored
    // part of the model may be damaged (the merge's `delayTime_open` names
    // each) and the model must have a branch set of at least one refractor. Empty when
    // they are open; otherwise why not (nothing was made or changed).
    // The data root a job's record names; the current one when it names
    // none.
    static DataRoot record_root(const JobRecord& record);
    static std::string model_open(const std::string& mergeName, const DataRoot& root,
                                  const std::string& modelName, std::shared_ptr<Program_Merge>& merge,
                                  std::shared_ptr<Model_DT>& model);
    // The history lines of the compression and smoothing options and the
    // minimum fold.
    static void history_options(Model_DT& model, int32_t compressionMethod, double linearScalar,
                                double nonlinearScalar, bool compressAfterGrad, int32_t smoothMethod,
                                double smoothPercent, double smoothRadius, int32_t minFold);
    // The velocity limits of the record's "DTVL" buffer; none applied
    // without one (null).
    static std::shared_ptr<DelayTime_VelocityLimits> limits_read(const std::shared_ptr<Buffer>& buffer);
    // "Branch %d velocity limits: %f to %f" or "Branch %d, no velocity limits ".
    static void history_limits(Model_DT& model, DelayTime_VelocityLimits& limits, int32_t n);
    // The saves that end a run: the analysis switches, the model, the
    // solution columns, then the description marked solved, as one whole
    // save (Model_Base::save_whole). The first save that fails (or one
    // before it) ends them, named through the job's save_failed, and the
    // model on disk stays as it was; true when all were written. A save that
    // failed while another run put its whole save of the model in place
    // (Model_Base::saveSuperseded) fails the job with the word that the
    // other run's result stands.
    [[nodiscard]] static bool results_save(Job_Base& job, Model_DT& model, bool useGrid, bool anisotropy,
                             const std::vector<std::string>& columns);
    // The iteration stamp of the description (Model_Base::data_store_stamp),
    // in memory: the description reaches its file only with the solution it
    // describes (results_save), so that a run stopped part way leaves the
    // stored description and solution of the run before.
    static void stamp_set(Model_DT& model, const std::string& information, const std::string& pickName,
                          double error);
    // Why a run's solution holds nothing to save: no station, or no shot,
    // reaches the minimum fold (its "Count_<n>" of `minFold` picks or more in
    // some refractor) in the solved tables ("0 of 101 stations and 0 of 21
    // shots reach the minimum fold of 10,000,000 picks"). Empty when both
    // sides have one that does.
    static std::string fold_unreached(Table& shots, Table& stations, int32_t refractorCount, int32_t minFold);

    // ---- shared with the tomography jobs ------------------------------------------------
    // Why the merge has no picks of the column for a job: no dataset of it
    // has such a trace column. Empty when one has.
    static std::string pickColumn_missing(Program_Merge& merge, const std::string& pickName);
    // Why the analysis tables leave a job nothing to solve: a table that
    // could not be made (no scratch space) or written whole (a full disk,
    // in the words of `VelmoraFileSystem::failure_reason`), no pick inside
    // the windows (`windows` says which). Empty when some pick is left.
    static std::string picks_missing(const std::vector<std::shared_ptr<DiskTable_Base>>& tables,
                                     const std::string& pickName, const std::string& windows);
    // The words of a job refusing a pick column of which no pick lies inside
    // `windows`, leaving it nothing to `work` on ("solve", "bin").
    static std::string picks_none(const std::string& pickName, const std::string& windows,
                                  const std::string& work = "solve");
    // The tomography jobs' picks: the merge's analysis tables of the pick
    // column within the offset window [minOffset, maxOffset), shifted. Empty
    // when some pick is left; otherwise why not (no such column, no pick in
    // the window), and `tables` is empty.
    static std::string tomoPicks_extract(Program_Merge& merge, const std::string& pickName, int64_t decimation,
                                         double minOffset, double maxOffset, float shift,
                                         std::vector<std::shared_ptr<DiskTable_Base>>& tables);

    // ---- the machine, replaceable for tests ----------------------------------------------
    std::function<unsigned()> m_hardwareThreads;
    std::function<int64_t()> m_physicalMemoryMb;

    // ---- state ---------------------------------------------------------------------------
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<Branch> m_branch;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<DelayTimeJob_BigData_Picks> m_picks;
    std::string m_analysis;
    std::shared_ptr<DT_TableWrapper_Merge> m_shotWrapper;
    std::shared_ptr<DT_TableWrapper_Merge> m_stationWrapper;
    std::map<int32_t, std::shared_ptr<VelocityGrid_DT>> m_velocityGrids;
    std::shared_ptr<DelayTime_VelocityLimits> m_limits;
    std::vector<std::shared_ptr<DelayTimeJob_BigData_Thread>> m_workers;
    bool m_memoryMode = true;
    int32_t m_refractorCount = 0;
    double m_waterVelocity = 5000.0;
    bool m_polygonExtrapolation = false;
    bool m_smoothDT = false;
    double m_smoothDTRadius = 300.0;
    double m_smoothPercent = 100.0;
    double m_smoothRadius = 2000.0;
    int32_t m_smoothMethod = 0;
    double m_linearCompression = 2.0;
    double m_nonlinearCompression = 1.0;
    int32_t m_compressionMethod = 0;
    bool m_compressAfterGrad = true;
    std::string m_pickName = "Pick_User";

    // Options beside the fields of the passes.
    std::string m_mergeName;
    DataRoot m_dataRoot;
    std::string m_modelName;
    int32_t m_decimation = 1;
    int32_t m_minFold = 5;
    bool m_ignoreFarBranch = false;
    double m_branchDistance = 2000.0;
    // Why prepDatasetTables left the job without workers; empty otherwise.
    std::string m_prepFailure;

private:
    // Reports the cause, records "Result" "Failed".
    void fail(const std::string& cause);
    // The "DelayTime_"/"Velocity_" columns of n in both tables filled from
    // their accepted rows.
    void lowFold_interpolate(Interpolator_Geometry& interpolator, int32_t key, double high);
    void polygon_extrapolate();
    // After a velocity update: low-fold points interpolated, the survey edge
    // extrapolated, and the tables' velocities back into the solution arrays.
    void velocities_fill_gaps(Interpolator_Geometry& interpolator);
    // The mean, minimum and maximum of the column of the key of every
    // refractor, killed rows included, over the shots and the stations.
    void print_avg(int32_t key, const char* prefix, const std::string& label);
    void corrections_compute();
    void updateStamp(double error);
    std::set<std::string> m_saidOnce;
};

// The pick and compression options that the delay-time solves (the big-data
// and the grid job) declare alike, read into the job's members of those
// names.
template <class DelayTimeJob>
void delaytime_pick_options_read(const JobRecord& o, DelayTimeJob& job)
{
    job.m_pickName = o.text(Hdr::Pick_Name);
    job.m_decimation = static_cast<int32_t>(o.count("leDecimation"));
    job.m_minFold = static_cast<int32_t>(o.count("leMinFold"));
    job.m_ignoreFarBranch = o.flag("chkIgnoreFarBranch");
    if (job.m_ignoreFarBranch) job.m_branchDistance = o.number("leBranchDist");
    job.m_polygonExtrapolation = o.flag("chkTaperZoneMitigation");
    job.m_compressionMethod = static_cast<int32_t>(o.count("comboCompression"));
    job.m_compressAfterGrad = o.flag("chkCompressAfterGrad");
    job.m_linearCompression = o.number("leLinearCompression");
    job.m_nonlinearCompression = o.number("leNonlinearCompression");
}

}  // namespace Tarnwick
