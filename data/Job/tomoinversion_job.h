#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class DataStore;
class Job_Base;
class JobOptions;
class DiskTable;
class DiskTable_Base;
class JobRecord;
class Model_Base;
class Partial3D_Float;
class Program_Merge;
class Stopwatch;
class StreamBatchPickData;
class Table;
class TomoInversion_Table;
class TomoInversion_Tables;
struct Model_Base_GridInterp;

// The offset window of the picks a tomography job traces, as its options give
// it ("leMinOff", "leMaxOff", "leDecimation", "leExcludeMinOff",
// "leExcludeMaxOff", "chkExcludeOffset").
struct TomoInversion_Offsets {
    double minOff = 0.0;
    double maxOff = 20000.0;
    int32_t decimation = 1;
    double excludeMin = 0.0;
    double excludeMax = 20000.0;
    bool exclude = false;

    // Through the job's declaration (TomoInversion_Job::sharedOptions).
    static TomoInversion_Offsets read(const JobRecord& o);
    // The window as lines of the model's history.
    void history(Model_Base& model) const;
};

// Where a pick's shot and station stand (easting, northing, elevation,
// depth).
struct TomoInversion_Ends {
    double se = 0.0, sn = 0.0, sz = 0.0, sd = 0.0;
    double re = 0.0, rn = 0.0, rz = 0.0, rd = 0.0;
};

// What every worker of a tomography pass holds: its picks staged in a disk
// table of its own, the geometry and the shared statistics it adds into.
class TomoInversion_Worker {
public:
    // The worker's trace table lies in a scratch folder made for it
    // (`m_traceFolder`): the folder goes with the worker.
    virtual ~TomoInversion_Worker();
    // The ends of a pick; false when the shot or station row is outside the
    // geometry.
    bool ends(int32_t shot, int32_t station, TomoInversion_Ends& at) const;
    // Row `row` of a surface-consistent term array; 0 outside it.
    static double term(const std::shared_ptr<Array_Double_1D>& terms, int32_t row);
    // Hands the predicted picks to the merge; the first connection that
    // could not store them is kept in `m_picksFailure`.
    void picks_hand(const std::shared_ptr<StreamBatchPickData>& picks);

    std::shared_ptr<Program_Merge> m_merge;
    int32_t ModelID = 0;
    std::string m_pickName = "Pick_User";
    std::shared_ptr<TomoInversion_Tables> m_tables;
    std::shared_ptr<TomoInversion_Table> m_shotStats;
    std::shared_ptr<TomoInversion_Table> m_stationStats;
    RootPath m_traceFolder;
    std::shared_ptr<DiskTable> m_traces;
    bool m_done = false;
    // Whether predicted picks could not be stored (`picks_hand`), and the
    // connection of the first that could not (named when it is known).
    bool m_picksFailed = false;
    RootPath m_picksFailure;
    bool m_weightDepth = false;
    bool m_weightDepthSq = true;

    // Batch sizes beyond which the statistics and the predicted picks are
    // handed on during the pass.
    static constexpr size_t kStatsBatch = 10000;
    static constexpr size_t kPickBatch = 100000;
};

// What the AANS and the VNS tomography jobs share: the merge, the settings
// every inversion reads from its options (each also written as a line of the
// model's history), the output model, the pass statistics and the running of
// a pass on the worker threads. Each job's own preparation class extends it
// with its model and the settings of its own.
class TomoInversion_Job {
public:
    // Why the preparation failed; the output file or folder it could not
    // write when that was why.
    std::string m_prepFailure;
    // Names nothing when no save failed, or the failed save named nothing.
    RootPath m_prepSaveFailure;
    // The merge's analysis tables of the picks ("Pick_Name", "leMinOff",
    // "leMaxOff", "leDecimation", "lePickShift").
    std::vector<std::shared_ptr<DiskTable_Base>> m_pickTables;

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_newName;
    RootPath m_newPath;
    bool m_smoothH = true;
    int32_t m_smoothRadTop = 1;
    int32_t m_smoothRadBottom = 1;
    bool m_smoothV = true;
    int32_t m_smoothVRad = 1;
    float m_smoothVStrength = 1.0f;
    bool m_justComputeError = false;
    int32_t m_iterations = 12;
    std::shared_ptr<Partial3D_Float> m_blendSlowness;
    bool m_blending = false;
    double m_minVel = 2000.0;
    double m_maxVel = 20000.0 * 0.97;
    bool m_forceIncrease = true;
    float m_increaseFactor = 1.0f;
    int32_t m_increaseLayer = 1;
    std::vector<std::shared_ptr<Model_Base_GridInterp>> m_interpCriteria;
    bool m_interpolate = false;

    // ---- the passes -------------------------------------------------------------
    std::shared_ptr<TomoInversion_Tables> m_tables;
    std::shared_ptr<TomoInversion_Table> m_shotStats;
    std::shared_ptr<TomoInversion_Table> m_stationStats;
    int32_t m_threadsPerModel = 1;
    // Pause between the starts of two workers' threads.
    int32_t m_staggerMs;
    // Passes that ran to the end (for callers and tests).
    int32_t m_passesDone = 0;

    // Model copies and workers per copy for `threads` threads: copies within
    // a third of the memory, 1 .. threads; at most `perCopyCap` workers per
    // copy.
    static void copies_size(int32_t threads, int64_t systemMemoryMb, int64_t modelSizeMb, int32_t perCopyCap,
                            int32_t& modelCount, int32_t& threadsPerModel);
    // The options both jobs read, with their ranges and defaults: the first
    // part of each job's declaration ("lePickShift" lies in [-limit, limit]).
    static JobOptions sharedOptions(double pickShiftLimit);

protected:
    // The words that tell the two jobs' printed and reported lines apart.
    struct Words {
        const char* source;     // the job's source name, for its reports
        const char* prep;       // the preparation's name in its lines
        const char* job;        // the job's class name in its reports
        const char* kind;       // the model type: its name and the merge's folder of such models
        bool printFailure;      // a failed preparation's line also on standard output
        int32_t staggerMs;
    };
    explicit TomoInversion_Job(const Words& words);

    // ---- the preparation, step by step; false (m_prepFailure set) where it
    // cannot go on ---------------------------------------------------------------
    // The names (each a path component), the data root and the merge
    // (m_merge); reads "JustComputeError" and "leName" into `newName`.
    bool prep_merge(const JobRecord& o, const std::string& modelName, std::string& newName);
    // A model with shots and stations.
    bool prep_geometry(Model_Base& tomo);
    // The picks (m_pickTables); a merge without them is reported.
    bool prep_picks(const JobRecord& o);
    // "leIterations", as declared, written back into the whole record.
    void prep_iterations(const JobRecord& o, Job_Base& job);
    // The first lines of the history: the computed error, or the update with
    // its source model and iterations.
    void prep_begin(Model_Base& tomo);
    void prep_smoothV(const JobRecord& o, Model_Base& tomo);
    void prep_smoothH(const JobRecord& o, Model_Base& tomo);
    void prep_velocities(const JobRecord& o, Model_Base& tomo);
    void prep_increase(const JobRecord& o, Model_Base& tomo);
    void prep_interpolation(const JobRecord& o, Model_Base& tomo);
    // m_newName and m_newPath: the source model's with "JustComputeError",
    // otherwise `newName` and folder `folderName` of the merge's models,
    // created and filled by `save` (false when a file could not be written:
    // the model's saveFailure names it).
    bool prep_output(Model_Base& tomo, const std::string& newName, const std::string& folderName,
                     const std::function<bool()>& save);
    // The line of a failed step; the merge is let go.
    bool prep_fail(const std::string& line);

    // ---- the job ----------------------------------------------------------------
    // A failed preparation as the job's result.
    void prep_failed(Job_Base& job) const;
    // The shot and station statistics of `tomo` (m_tables, m_shotStats,
    // m_stationStats).
    void stats_create(Model_Base& tomo, bool aans);
    // "Pick version" and "Pick shift" into the history; the shift also into
    // the model's description. The pick name.
    std::string picks_history(const JobRecord& o, Model_Base& tomo, bool singleShift);
    // Worker `worker` of this job: its number, the merge, the geometry and the
    // shared statistics.
    void worker_setup(TomoInversion_Worker& w, int32_t worker) const;
    // The model copy of worker `worker`, m_threadsPerModel workers to a
    // copy; -1, reported, past the `copies` there are.
    int32_t copy_of(int32_t worker, size_t copies) const;
    // Runs body(k) for every worker k on a thread from `start`, m_staggerMs
    // apart (before the first start too with `staggerFirst`); a body whose
    // thread cannot start (reported once per job) runs on this thread, after
    // the threads are joined, in worker order; `leftOut(k)`, when given, is
    // called as soon as worker k's thread could not start.
    void workers_pass(size_t workers, const std::function<std::thread(std::function<void()>)>& start,
                      const std::function<void(size_t)>& body, bool staggerFirst,
                      const std::function<void(size_t)>& leftOut = {});
    // The pass record: its history line, "UpdateError" and "UpdateTime".
    void pass_record(Model_Base& tomo, int32_t pass, double err, double resid, Stopwatch& clock);
    // The shot and station terms of the pass, damped.
    void terms_update(double damping);

    // The column of `table` named `name`, added (as doubles) when missing.
    static int32_t column_of(Table& table, const char* name);
    // Row `row`'s sums of error and residual into their means (0 outside
    // -999 .. 999); the mean residual.
    static double means_set(Table& table, uint64_t row, int32_t cCount, int32_t cError, int32_t cResidual);

    Words m_words;

private:
    bool m_threadReported = false;
};

}  // namespace Tarnwick
