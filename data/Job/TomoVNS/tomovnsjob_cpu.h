#pragma once

#include "data/Job/job_base.h"
#include "data/Job/tomoinversion_job.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick {

class JobOptions;

class DataStore;
class DiskTable_Base;
class Partial3D_Float;
class Program_Merge;
class ResidualStatics_Segy;
class Table;
class TomoVNS;
struct TomoVNSJob_Block;
struct TomoVNSJob_Pass;

// How the VNS job starts its threads; replaceable for tests. A starter
// throws std::system_error when the thread cannot start.
struct TomoVNSJob_Machine {
    std::function<unsigned()> hardwareThreads;
    std::function<int64_t()> physicalMemoryMb;
    std::function<std::thread(std::function<void()>)> threadStarter;
};

// What the VNS tomography job takes from its options before the passes: the
// merge, the source model, the update settings, the output model and the
// residual-statics constraint. Every choice is also a line of the model's
// history.
class TomoJob_Base : public TomoInversion_Job {
public:
    TomoJob_Base();
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();

    // Opens the merge and the model, reads the options and takes the picks
    // (m_pickTables); false, with the reason in m_prepFailure, when the job
    // cannot run (names refused, a data root that is not known, no merge, no
    // model, no shots, no stations, a pick column that no dataset has, no
    // pick in the offset window): nothing is written then; or when the
    // output could not be written (its path in m_prepSaveFailure). The
    // iterations ("leIterations") are written back into the whole record.
    bool prep(const JobRecord& o, Job_Base& job);
    // The residual-statics constraint (inside prep).
    void prep_residual(const JobRecord& o);
    // The Gauss-Seidel schedule: 12 iterations in the first loop, `loopIterations`
    // in each later one; the last index of every loop into `ends`.
    static int32_t gauss_seidel_schedule(int32_t outerLoops, int32_t loopIterations, std::set<int32_t>& ends);
    // The scale k in [-0.5, 0.5) (steps of 0.01) for which the vertical time of
    // (1 + k b[j]) G[j] over the nodes 0 .. n comes closest to target; b[j] =
    // (n - j) / n (0 when n is 0).
    static double residual_scale(const float* slowness, const float* nodeZ, int32_t n, double target);
    // The vertical time of the nodes 0 .. n.
    static double vertical_time(const float* slowness, const float* nodeZ, int32_t n);

    // TomoVNSJob_CPU::prepModels hands m_pickTables on to its workers.
    std::shared_ptr<TomoVNS> m_tomo;
    bool m_useExperiment = false;
    bool m_savePicks = false;
    bool m_linearSpacing = true;
    int32_t m_iteration = 0;
    bool m_gaussSeidel = false;
    int32_t m_outerLoops = 1;
    int32_t m_loopIterations = 1;
    std::set<int32_t> m_loopEnds;
    int32_t m_loopNumber = 1;
    bool m_applyResidual = false;
    std::string m_residualColumn;
    std::shared_ptr<Partial3D_Float> m_blendWeights;
    bool m_computeAnis = false;
    double m_maxAnis = 4.0;
    int32_t m_anisSmoothH = 4;
    int32_t m_anisSmoothV = 1;
    // The deepest level the residual constraint reached.
    int32_t m_residualDeepest = 0;

    TomoVNSJob_Machine m_machine;

private:
    bool prep_fail(const std::string& line);
    // After a failed step of TomoInversion_Job: the model is let go too.
    bool prep_drop();
};

// The sibling-product write-back: after every iteration the model goes into
// "<brellinhome>/RefractionProjects/<project>/TomoVNS/<vns_output>"; at the
// end the merge folder is flagged dead. Off without "is_cardovane" or its
// child record. The launcher refuses a child record that lacks a key or
// holds a refused name (the job's declaration); run without that check, the
// write-back is switched off, with one report, and the job goes on.
class TomoVNSJob_Cardovane {
public:
    TomoVNSJob_Cardovane(const JobRecord& o, const std::shared_ptr<Program_Merge>& merge,
                         const std::shared_ptr<TomoVNS>& model);
    // After every save of the model. False when the write-back could not be
    // written (`m_target` names the folder); true when there is none to make.
    [[nodiscard]] bool save();
    // End of the run: "dead_path_flags.txt" into the merge's own folder.
    void finish();

    bool is_cardovane = false;
    // The child record's values as declared, and the keys it lacks.
    std::string m_home;
    std::string m_project;
    std::string m_input;
    std::string m_output;
    std::string m_version;
    std::string m_missing;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<TomoVNS> m_model;
    RootPath m_target;
};

// One worker of a pass: traces its staged picks through its model copy and
// adds the misfits into the copy's node sums and, through stats_add, the
// shared statistics.
//
// The picks of a worker are its block. In a pass of several workers
// (pass_join), a worker whose block is all taken traces picks of the other
// blocks ahead with its own copy: the copies hold the same slowness, node
// depths and anisotropy during a pass and tracing only reads them. A block's
// traced picks are added into its owner's copy strictly in the block's order,
// whichever thread traced them, so every sum is the same as when the owner
// traces alone.
class TomoVNSJob_CPU_Model : public TomoInversion_Worker {
public:
    // One pass over the worker's trace table; sets m_done at the end. Alone
    // (no pass_join since the last stats_add) the worker clears its copy's
    // histogram and offset errors first.
    void run_VNS();
    // Makes the worker one of `pass` for its next run_VNS: a new block, and
    // the copy's histogram and offset errors cleared.
    void pass_join(TomoVNSJob_Pass& pass);
    // The statistics of the last pass into m_shotStats and m_stationStats,
    // in the order of the worker's picks; the worker leaves its pass. The job
    // calls it worker after worker, so the shared sums add in one fixed order.
    void stats_add();

    bool m_print = false;
    bool m_savePicks = false;
    bool m_nearUpdate = false;
    int32_t m_nearSpray = 3;
    double m_nearOffset = 1000.0;
    double m_nearScalar = 0.25;
    std::shared_ptr<TomoVNS> m_model;
    double m_residualClip = 50.0;
    double m_weightOffset = 2000.0;
    double m_minOffset = 0.0;
    double m_maxOffset = 20000.0;
    double m_excludeMinOffset = 0.0;
    double m_excludeMaxOffset = 20000.0;
    bool m_excludeOffset = false;
    bool m_gaussSeidel = false;
    bool m_useExperiment = false;
    // Pick tables whose rows m_traces is still to take: share ModelID of
    // m_tracesShares of every table (DelayTimeJob_BigData::diskBlock).
    std::vector<std::shared_ptr<DiskTable_Base>> m_tracesSource;
    int32_t m_tracesShares = 1;
    // Copies the rows of m_tracesSource into m_traces, once, kFillBlockRows
    // at a time: all workers fill at once, each holding one block.
    void traces_fill();
    static constexpr int64_t kFillBlockRows = 50000;
    bool m_hti = false;
    // Traces of the last pass that were traced and added (for tests).
    int64_t m_traced = 0;

private:
    TomoVNSJob_Pass* m_pass = nullptr;
    std::shared_ptr<TomoVNSJob_Block> m_block;
};

// What one iteration of the VNS job does, from its index and the options.
struct TomoVNSJob_Plan {
    bool nearSurface = false;
    bool hti = false;
    double changeLimit = 60.0;
    bool slope = false;
    bool smoothH = false;
    int32_t smoothTop = 2, smoothBottom = 2;
    int32_t smoothVRadius = 1;
    float smoothVStrength = 0.2f;
    bool increase = true;
    float increaseRatio = 1.0f;
    int32_t increaseLayer = 1;
    bool joint = false;
    double damping = 0.3;
};

// The VNS tomography job ("TomoVNSJob_CPU"): inverts a VNS model of a merge
// from its first-break picks. Preparation gives every worker a disk table of
// its own under "ScratchDisk", which takes the worker's traces when its first
// pass opens it (so the tables fill side by side); each iteration traces
// every staged pick on the worker threads through model copies, gathers the sums
// into the model, updates the slowness through a fixed chain of model tools
// and saves it into "<merge>/VNS/<leName>" (the source folder with
// "JustComputeError"; "<leName>_LOOP_<n>" with Gauss-Seidel). Optional: HTI
// anisotropy before the last pass, a joint inversion with residual statics
// in the last four iterations, a write-back into a Cardovane project.
//
// A job that cannot prepare, or whose worker did not finish a pass, records
// "Result" "Failed" (earlier saves stay); so does one whose save of the
// model failed (Job_Base::save_failed; the iterations stop there).
// Otherwise "Result" "Success".
class TomoVNSJob_CPU : public Job_Base, public TomoJob_Base {
public:
    TomoVNSJob_CPU();
    ~TomoVNSJob_CPU() override;

    void run() override;
    std::string title() override { return "VNS analysis"; }

    // Threads, copies and workers, the traces staged per worker; false when
    // no worker could be given its trace table.
    bool prepModels();
    // Copies and workers per copy: threads = leMaxThreads limited by the
    // hardware, 2 .. 256; copies within a third of the memory, 1 .. threads;
    // up to ten workers per copy.
    static void threads_size(unsigned hardwareThreads, int32_t maxThreads, int64_t systemMemoryMb,
                             int64_t modelSizeMb, int32_t& threads, int32_t& modelCount, int32_t& threadsPerModel);
    // The pass sums of the rows into means; with `gaussSeidel` the
    // VNS_TotalResidual of every row is lowered by its new mean residual.
    static void finish_averages(const std::shared_ptr<Table>& table, bool gaussSeidel);
    // The plan of iteration i of m_iterations (the near-surface switch as
    // the option gives it).
    TomoVNSJob_Plan plan(int32_t i, bool nearApply, bool joint) const;
    // HTI anisotropy of the source model, handed to every copy.
    void hti_compute();
    // Four residual-statics cycles of the joint inversion.
    void joint_inversion(ResidualStatics_Segy& residual);

    static constexpr const char* kClassName = "TomoVNSJob_CPU";

    std::vector<std::shared_ptr<TomoVNSJob_CPU_Model>> m_jobModels;
    std::vector<std::shared_ptr<TomoVNS>> m_models;
    std::shared_ptr<ResidualStatics_Segy> m_residual;
    std::string m_pickName;
    // For callers and tests: joint-inversion cycles, HTI computations.
    int32_t m_jointCycles = 0;
    int32_t m_anisCount = 0;

private:
    // One pass of every worker; false when one did not finish.
    bool workers_run();
    // False when a save failed (the job then records it).
    [[nodiscard]] bool save_iteration(int32_t i);
};

}  // namespace Tarnwick
