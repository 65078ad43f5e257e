#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick {

class Gather;
class Job_Base;
class JobRecord;
class Program_Merge;

// What the sort jobs share: the opening of the merge and the check of the
// gathers handed to the DX/DY and offset sorts.

// Opens the merge the job's record names (its merge and data root, `o`). A
// merge name that is not a single path component, a missing data root or
// merge folder: "ResultFailed" with the reason (printed by `who`), no
// merge made, null. The same for a merge whose shot or station table cannot
// give gathers (`flow_merge_parts_usable`: a damaged table or dataset).
std::shared_ptr<Program_Merge> sortjob_merge_open(Job_Base& job, const JobRecord& o, const std::string& who,
                                                  std::string& mergeName);

// The integer part of value + 0.5.
int32_t sortjob_rounded(double value);

// The ranges of the DX/DY and offset sorts' "leBinSize" and "lemaxOff"
// (ft/m); a value outside is clamped into them.
inline constexpr double kSortBinSizeMin = 2.0;
inline constexpr double kSortBinSizeMax = 2000.0;
inline constexpr double kSortMaxOffsetMin = 100.0;
inline constexpr double kSortMaxOffsetMax = 2000000.0;

// The sample count and interval of the first gather with traces; a later
// gather with a trace of another count, or of an interval more than 0.01
// away, is refused and counted, so that one odd gather does not end a sort.
// Not locked: one per thread.
class SortSampleCheck {
public:
    // True for a gather that may be added (a gather without traces too).
    bool accept(Gather& gather);
    // One report naming `who` and the count, when any gather was refused.
    void report(const std::string& who) const;

    bool m_set = false;
    int32_t m_samples = 0;
    float m_interval = 0.0f;
    int64_t m_refused = 0;
    int64_t m_refusedTraces = 0;

    static constexpr double kIntervalTolerance = 0.01;
};

// A fixed set of worker threads for the jobs that hand out many small,
// independent pieces of work in rounds (per geometry row, per CMP bin):
// `run` hands every task of one round to the workers and to the calling
// thread and returns when all are done, so a round ends before the next one
// starts. At most `workers` threads work at once, the caller included
// (`worker_thread_count` decides the count); a thread that cannot start is
// reported once and the round goes on with fewer, down to the caller alone.
// One caller at a time.
class JobTaskPool {
public:
    JobTaskPool(unsigned workers, const std::string& who);
    ~JobTaskPool();
    JobTaskPool(const JobTaskPool&) = delete;
    JobTaskPool& operator=(const JobTaskPool&) = delete;

    void run(std::vector<std::function<void()>>& tasks);
    // The threads working a round, the caller included.
    unsigned threadCount() const { return static_cast<unsigned>(m_threads.size()) + 1; }

private:
    void loop();
    // Takes and runs tasks of the current round until none is left.
    void drain(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::function<void()>>* m_round = nullptr;
    size_t m_next = 0;
    size_t m_finished = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace Tarnwick
