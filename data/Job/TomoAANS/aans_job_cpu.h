#pragma once

#include "data/Job/job_base.h"
#include "data/Job/tomoinversion_job.h"
#include "data/Job/tomoinversion_table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick {

class JobOptions;
class JobRecord;

class AANS_AddTurns;
class AANS_Model;
class DataStore;
class Table;

// What both AANS tomography jobs take from their options before the passes:
// the merge, the source model, the update settings and the output model.
// Every setting is also written as a line of the model's history.
class AANS_Job_Base : public TomoInversion_Job {
public:
    AANS_Job_Base();
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();

    // Opens the merge and the model, reads the options and takes the picks
    // (m_pickTables); false, after one printed line, when the job cannot run
    // (names refused, a data root that is not known, no merge, no model, a
    // model without shots or stations, a pick column that no dataset has, no
    // pick in the offset window): nothing is written then. The iterations
    // ("leIterations") are written back into the whole record.
    bool prep(const JobRecord& o, Job_Base& job);

    std::shared_ptr<AANS_Model> m_tomo;
    bool m_use_gradient_code = true;
    bool m_insidePolygon = false;
    bool m_outsidePolygon = false;
    std::shared_ptr<Partial3D_Float> m_blendFunction;
    bool m_shallowConstrain = false;
    double m_shallowMaxOffset = 2000.0;
    double m_shallowMaxDepth = 200.0;

private:
    bool prep_fail(const std::string& line);
    // After a failed step of TomoInversion_Job: the model is let go too.
    bool prep_drop();
};

// One worker of a pass: traces its staged picks through its model copy and
// adds the misfits into the copy's node sums and the shared statistics.
// Workers that share a copy trace at once but add into it by turns, in a
// fixed order (AANS_AddTurns), so that the copy's sums are the same on every
// run.
class AANS_Job_Model : public TomoInversion_Worker {
public:
    // One pass over the worker's trace table; sets m_done at the end.
    void run_AANS();

    int32_t m_iteration = 0;
    bool m_innerZoom = false;
    std::shared_ptr<AANS_Model> m_model;
    double m_residualScale = 1000.0;
    double m_shallowMaxOffset = 2000.0;
    bool m_use_gradient_code = true;
    bool m_weightVelSq = false;
    int64_t BadTimeCount = 0;
    int64_t BadPathCount = 0;
    bool m_innerTune = false;
    double m_innerTuneMultiplier = 300.0;
    double m_innerTuneOffset = 300.0;
    // Picks whose offset lies in [m_excludeMinOff, m_excludeMaxOff] are
    // skipped when m_excludeOffset is set.
    bool m_excludeOffset = false;
    double m_excludeMinOff = 0.0;
    double m_excludeMaxOff = 20000.0;
    // This worker's sums of its last whole pass, added into the shared
    // statistics by the job in the workers' order.
    std::unique_ptr<TomoInversion_Sums> m_shotSums;
    std::unique_ptr<TomoInversion_Sums> m_stationSums;
    // The turns of the workers that share this worker's model copy (null
    // when it has the copy alone), and this worker's place among them.
    std::shared_ptr<AANS_AddTurns> m_turns;
    size_t m_turn = 0;
};

// The AANS tomography job ("AANS_Job_CPU"): inverts an AANS model of a merge
// from its first-break picks. Preparation stages every worker's traces in a
// disk table of its own under "ScratchDisk"; each pass traces every staged
// pick on the worker threads through model copies, gathers the sums into the
// model, updates it through a fixed chain of model tools, and saves it into
// "<merge>/AANS/<leName>" (the source folder with "JustComputeError").
// Predicted times go to the trace column Pick_TomoAANS of every connection.
//
// A job that cannot prepare, or whose worker did not finish a pass, records
// "Result" "Failed" (earlier saves stay); so does one whose save of the
// model failed (Job_Base::save_failed; the passes stop there). Otherwise
// "Result" "Success".
class AANS_Job_CPU : public Job_Base, public AANS_Job_Base {
public:
    AANS_Job_CPU();
    ~AANS_Job_CPU() override;

    void run() override;
    std::string title() override { return "AANS analysis"; }

    // Threads, copies and workers, the traces staged per worker; false when
    // no worker could be given its trace table.
    bool prepModels();
    // The pass sums of the table's rows into means.
    static void finish_averages(const std::shared_ptr<Table>& table);
    // Copies and workers per copy for the machine: threads clamped to
    // 2 .. 256, copies within a third of the memory, at most two workers per
    // copy.
    static void threads_size(unsigned hardwareThreads, int64_t systemMemoryMb, int64_t modelSizeMb,
                             int32_t& threads, int32_t& modelCount, int32_t& threadsPerModel);

    static constexpr const char* kClassName = "AANS_Job_CPU";

    // ---- the machine, replaceable for tests --------------------------------------
    std::function<unsigned()> m_hardwareThreads;
    std::function<int64_t()> m_physicalMemoryMb;
    // Starts a worker's thread; throws std::system_error when it cannot.
    std::function<std::thread(std::function<void()>)> m_threadStarter;

    std::vector<std::shared_ptr<AANS_Model>> m_models;
    std::vector<std::shared_ptr<AANS_Job_Model>> m_jobModels;

private:
    // One pass of every worker; false when one did not finish.
    bool workers_run(int32_t iteration);
};

}  // namespace Tarnwick
