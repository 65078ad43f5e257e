#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class JobOptions;
class Buffer;
class DataStore;
class FeedID;
class Program_Merge;
class StreamItemSequence;
class StreamSharedData;

// Runs a processing stream over the shot or the station gathers of a merge in
// parallel: N workers take gather IDs from one shared feeder (`FeedID`), each
// assembles its gather from one of M merge objects and runs its own copy of
// the stream; pending picks go into one further merge object every 100
// gathers of a worker and when its feeder runs dry, gathered there
// (`Program_Merge::picks_gather_begin`) and stored in one write at the end. M is bounded by a fifth
// of the physical memory (and by 5) so that memory use stays predictable;
// several workers share a merge object when M < N.
//
// Options: "Merge_Name", "VelmoraPath" (required), "ThreadCount" (2, 1 ..
// 32), "Plane" ("Shot" prefers shot gathers), "cmb_poly" (1 only gathers
// inside the merge polygon, 2 only outside), "leDec" (every n-th gather, 1 ..
// 100), "Stream", the grouping keys of `flow_gather_groups` and the digital
// array forming keys "get_on", "get_rms", "get_num_primary",
// "get_num_secondary", "get_moveout", "get_lmo", "get_max_dist",
// "get_minoff", "get_maxoff", "get_elev_vel", "get_elev_residuals".
//
// Before any worker starts, the options are written once as the flow options
// file "Flows/<%B_%d_%Y_%H_%M_%S>.txt" of the merge; every pick column the
// stream writes gets an entry in the merge's pick-modification history
// naming that file, landing with the picks: a flow stopped at any moment
// leaves every pick as it was and no entry, or all of them and their
// entries. The same class is the job and the context of each worker; the
// workers send no status messages of their own, and only worker 0 reports
// the percentage, through the job.
//
// "Result" is "Success" when every worker has ended; "Failed" (with the
// reason) for missing merge keys, a data root or merge that does not exist,
// a shot or station table that cannot give gathers, a stream the flow
// cannot run and picks that could not be stored. Class name
// "ExecuteFlow_Shot".
class ExecuteFlow_Shot : public Job_Base {
public:
    ExecuteFlow_Shot();
    ~ExecuteFlow_Shot() override;

    void run() override;
    std::string title() override { return "Execute flow"; }

    static constexpr const char* kClassName = "ExecuteFlow_Shot";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int32_t kMaxThreads = 32;
    static constexpr int64_t kMaxMerges = 5;
    static constexpr int kStartPauseMs = 20;

    // How many workers and merge objects a run gets.
    struct Sizing {
        // Threads wanted: "ThreadCount" limited by the machine, at least 1 (T).
        int32_t threads = 1;
        // Merge objects the memory allows, 1 .. 5.
        int64_t mergesAllowed = 1;
        // Merge objects (M), 1 .. threads.
        int32_t merges = 1;
        // Worker threads (N): the smallest multiple of M not below T.
        int32_t workers = 1;
    };
    // From the hardware thread count (0 when unknown), the physical memory in
    // MiB (0 when unknown), the bytes of one merge object's tables and
    // "ThreadCount".
    static Sizing sizing(unsigned hardwareThreads, int64_t memoryMb, int64_t mergeBytes, int32_t threadCount);

    // What the sizing is given; read from the machine at construction, set
    // by tests.
    unsigned m_hardwareThreads = 0;
    int64_t m_memoryMb = 0;
    Sizing m_sizing;

    std::shared_ptr<FeedID> m_feeder;
    ExecuteFlow_Shot* m_parent = nullptr;
    int64_t m_readMs = 0;
    int64_t m_processMs = 0;
    int64_t m_groupingMs = 0;
    std::shared_ptr<StreamSharedData> m_shared;
    std::shared_ptr<StreamItemSequence> m_stream;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Program_Merge> m_pickMerge;
    int32_t m_threadIndex = 0;
    int64_t m_startIndex = 0;
    int64_t m_gatherCount = 0;
    std::string m_orderTableName;
    bool m_reporter = false;
    // The flow options file of the run (names nothing before it is written).
    RootPath m_flowOptionsFile;
    // Gathers a worker processed.
    int64_t m_gathersDone = 0;
    // What the worker's picks could not store; empty while they landed.
    std::string m_picksFailure;

protected:
    virtual std::shared_ptr<Program_Merge> merge_open(const std::string& name, const std::string& root);
    virtual std::shared_ptr<StreamItemSequence> stream_make(const std::shared_ptr<StreamSharedData>& shared,
                                                            const std::shared_ptr<Buffer>& record);

private:
    // The body of one worker.
    void work();
    // Opens one more merge object and prepares it as every copy is prepared.
    std::shared_ptr<Program_Merge> merge_copy(const std::string& name, const std::string& root);
};

}  // namespace Tarnwick
