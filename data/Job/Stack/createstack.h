#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Gather;
class JobOptions;
class Model_Base;
class Model_DT;
class TomoVNS;
class AANS_Model;
class Program_Merge;
class Table;

// ============================================================================
// Quantised branch stacks of a block of rows
// ============================================================================

// The running sums of rows first .. last of one side (shots or stations) for
// branches 1 .. n, each held as int16 samples with one float scale, so that
// the stack value of sample i is stored[i] * scale. After every addition the
// largest stored magnitude is about 32100 / 1.001. Every key exists from the
// start (samples 0, scale 0, fold 0). All members are guarded by the mutex.
class CGS_Stack {
public:
    CGS_Stack(int32_t branchCount, int32_t firstRow, int32_t lastRow, int32_t sampleCount);

    // Adds weight * samples (sampleCount values on the stack's time axis) to
    // the stack of (row, branch) and counts one more trace; nothing for a
    // key outside the block. Non-finite samples count as 0.
    void add_trace(int32_t branch, int32_t row, const float* samples, int32_t weight);

    // The state of (row, branch); false for a key outside the block.
    bool get(int32_t branch, int32_t row, int32_t& fold, float& scale, std::vector<int16_t>& samples);

    std::recursive_mutex m_mutex;
    int32_t m_firstRow = 0;
    int32_t m_lastRow = -1;
    int32_t m_branchCount = 0;
    int32_t m_sampleCount = 0;

private:
    struct Entry {
        std::vector<int16_t> stored;
        float scale = 0.0f;
        int32_t fold = 0;
    };
    std::map<std::pair<int32_t, int32_t>, Entry> m_entries;  // (row, branch)
    std::vector<float> m_work;
};

// What the stack jobs' workers spent, summed over workers since the last
// reset: time in their gather loops, and of it time waiting for a stack's
// lock (accumulators, per-merge stores). For measuring contention.
struct StackJobTimes {
    int64_t workerNs = 0;
    int64_t lockWaitNs = 0;
};
StackJobTimes stack_job_times(bool reset = false);

// ============================================================================
// Sizing of the stack jobs (pure functions of the machine and the data)
// ============================================================================

// The figures of the geometry stack job, from the hardware thread count, the
// physical memory in MB, the model's bytes (with its tables), the merge's
// geometry table bytes and the wanted threads ("leThreads", 2 .. 32).
struct GeometryStackSizing {
    int64_t mem_model = 1;
    int64_t mem_system = 0;
    int64_t mem_geom = 0;
    int64_t temp_max_merges = 0;
    int32_t num_merges = 1;
    int32_t max_threads = 1;
    int32_t num_desired_threads = 1;
    int32_t max_threads_using_model_mem = 1;
    int32_t num_threads_per_merge = 1;
    int32_t total_threads = 1;
};
GeometryStackSizing geometry_stack_sizing(int64_t hardwareThreads, int64_t memoryMB, int64_t modelBytes,
                                          int64_t geometryBytes, int32_t wantedThreads);

// Rows per accumulator: 1 up to 1000 rows, else the smallest k >= 2 with
// rows / k <= 1000.
int32_t geometry_stack_rows_per_block(int32_t rows);

// (int)((maxTime - minTime) / digi) + 1, in float, truncated.
int32_t geometry_stack_sample_count(float minTime, float maxTime, float digi);

// ============================================================================
// The geometry stack job
// ============================================================================

// Stacks the first-arrival part of every trace of a merge into one stack
// trace per shot and one per station and refractor branch, each trace first
// aligned on the first break that a delay-time, VNS or AANS model of the
// merge predicts for it, and writes the store into the model's
// "GeometryStacks" folder: "description", and per branch "ShotTable",
// "StationTable", "shot.stacks" and "station.stacks" (one record of int32
// row, int32 fold, float32 scale and the int16 samples per row).
//
// Options: "ModelName", "ModelType" ("DelayTime", "VNS", "AANS"),
// "Merge_Name", "VelmoraPath", "leThreads" (4, 2 .. 32), "leMinTime" (0,
// -4000 .. 0), "leMaxTime" (0, 0 .. 4000), "leDigi" (4, 2 .. 8),
// "leDecimation" (1, 1 .. 100), "leMinOff" (0) and "leMaxOff" (30000) for the
// tomography models, "leName" ("Stackname") and "Stream".
//
// "Result" is "Success" once the store is written; "Failed" (one line saying
// why, no store) for a refused name, a merge that cannot be opened or whose
// shot or station table cannot give gathers, an unknown model type or a
// model that does not load. Class name
// "CreateGeometryStacks".
class CreateGeometryStacks : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Create shot/station stacks"; }

    static constexpr const char* kClassName = "CreateGeometryStacks";
    // The options the job reads, with their ranges and defaults (both
    // stack jobs read the same).
    static const JobOptions& declaredOptions();
};

// The figures of the shot/station stack job: threads and merges from the
// hardware threads and the wanted threads, model copies from the physical
// memory in MB and the model's bytes (delay-time models at most 6 copies,
// the tomography models at most one per thread).
struct ShotStationStackSizing {
    int32_t num_threads = 2;  // total workers
    int32_t num_merges = 1;
    int32_t num_threads_per_merge = 1;
    int64_t model_memory_mb = 1;
    int64_t max_models = 0;
    int32_t model_count = 2;
};
ShotStationStackSizing shot_station_stack_sizing(int64_t hardwareThreads, int64_t memoryMB, int64_t modelBytes,
                                                 bool delayTime, int32_t wantedThreads);

// The twin of the geometry stack job that stacks into float stores
// (`ShotStationStackManagerV2`): one per merge held open for the workers,
// summed into the main store "<model>/ShotStationStacks/<leName>" at the
// end. The same options. Sends "Threaded stacking" and "Merge stacks".
// "Failed" (one line, no store) for a missing merge folder, a refused name,
// a shot or station table that cannot give gathers, an unknown model type
// or a model that does not load. Class name
// "CreateShotStationStack".
class CreateShotStationStack : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Create shot/station stacks"; }

    static constexpr const char* kClassName = "CreateShotStationStack";
    // The options the job reads, with their ranges and defaults (both
    // stack jobs read the same).
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
