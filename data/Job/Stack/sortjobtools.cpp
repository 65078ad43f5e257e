/*
 * Opens the merge a sort job works on, screens the gathers fed to a sort, and runs rounds of tasks
 * on a small thread pool. A failed opening has already set the job's result, so the caller only
 * has to return on null. The pool's threads live from construction to destruction and share one
 * mutex-guarded round: run publishes it, and the caller and the workers take tasks from it through
 * drain until all are counted finished.
 */
#include "data/Job/Stack/sortjobtools.h"

#include "data/Gather/gather.h"
#include "data/Job/executeflow.h"
#include "data/Job/job_base.h"
#include "data/Job/joboptions.h"
#include "data/Job/jobrecord.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Job/Stack/sortjobtools";
}

std::shared_ptr<Program_Merge> sortjob_merge_open(Job_Base& job, const JobRecord& o, const std::string& who,
                                                  std::string& mergeName)
{
    // Set before the first check, so the caller has the name even when null is returned.
    mergeName = o.merge();
    const std::string root = o.root();
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) {
        job.result_failed(who + " " + reason + "; nothing sorted");
        return nullptr;
    }
    job.info_set(JobInfo::Merge_Name, mergeName);
    auto merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!merge->valid()) {
        job.result_failed(who + " the merge could not be opened; nothing sorted");
        return nullptr;
    }
    if (!flow_merge_parts_usable(*merge, Program_Merge::Parts_TablesAndDatasets, reason)) {
        job.result_failed(who + " " + reason);
        return nullptr;
    }
    return merge;
}

// The cast drops the fraction, so for values from zero up halves go up: 99.5 gives 100, 99.4 gives
// 99.
int32_t sortjob_rounded(double value) { return static_cast<int32_t>(value + 0.5); }

bool SortSampleCheck::accept(Gather& gather)
{
    const int32_t n = gather.traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> t = gather.getTrace(i, false);
        const std::shared_ptr<Array_Float_1D> s = t->getSamples();
        const int32_t count = s ? static_cast<int32_t>(s->length) : 0;
        if (!m_set) {
            m_set = true;
            m_samples = count;
            m_interval = t->m_sampleInterval;
        }
        // The negated comparison also refuses a NaN interval, which a plain "greater than" test
        // would let through.
        if (count != m_samples ||
            !(std::fabs(static_cast<double>(t->m_sampleInterval) - m_interval) <= kIntervalTolerance)) {
            ++m_refused;
            // The whole gather counts as refused, including its traces that matched before the odd
            // one.
            m_refusedTraces += n;
            return false;
        }
    }
    return true;
}

void SortSampleCheck::report(const std::string& who) const
{
    if (m_refused == 0) return;
    VELMORA_REPORT(who + ": " + std::to_string(m_refused) + " gathers (" + std::to_string(m_refusedTraces) +
                   " traces) of another sample count or interval than " + std::to_string(m_samples) +
                   " samples of " + std::to_string(m_interval) + " ms left out");
}

JobTaskPool::JobTaskPool(unsigned workers, const std::string& who)
{
    // The count includes the thread that calls run: 4 makes 3 threads, 0 or 1 makes none.
    const unsigned wanted = workers < 1 ? 1 : workers;
    for (unsigned i = 1; i < wanted; ++i) {
        try {
            m_threads.emplace_back([this] { loop(); });
        } catch (const std::system_error& e) {
            VELMORA_REPORT(who + ": a worker thread could not start (" + std::string(e.what()) + "); " +
                           std::to_string(m_threads.size() + 1) + " threads work on");
            break;
        }
    }
}

JobTaskPool::~JobTaskPool()
{
    {
        // Set under the mutex so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) thread.join();
}

// Entered and left with the lock held. It is released only while a task runs, so each index is
// claimed once and the finished count stays exact.
void JobTaskPool::drain(std::unique_lock<std::mutex>& lock)
{
    while (m_round && m_next < m_round->size()) {
        std::function<void()>& task = (*m_round)[m_next++];
        lock.unlock();
        task();
        lock.lock();
        if (++m_finished == m_round->size()) m_done.notify_all();
    }
}

void JobTaskPool::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || (m_round && m_next < m_round->size()); });
        if (m_stop) return;
        drain(lock);
    }
}

void JobTaskPool::run(std::vector<std::function<void()>>& tasks)
{
    if (tasks.empty()) return;
    // One task, or no worker: nothing to hand out, and no thread to wake.
    if (tasks.size() == 1 || m_threads.empty()) {
        for (auto& task : tasks) task();
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_round = &tasks;
    m_next = 0;
    m_finished = 0;
    // Only as many workers as there are tasks beside the caller's first.
    const size_t helpers = std::min(tasks.size() - 1, m_threads.size());
    // The woken workers get the mutex once drain releases it for the caller's first task. With 3
    // tasks and 7 workers, 2 are woken.
    for (size_t i = 0; i < helpers; ++i) m_wake.notify_one();
    drain(lock);
    // Drain returns when no task is left to claim, but workers may still be running theirs, and
    // the tasks belong to the caller.
    m_done.wait(lock, [this] { return m_finished == m_round->size(); });
    // Cleared under the lock, so a worker waking later does not read a vector the caller may have
    // destroyed.
    m_round = nullptr;
}

}  // namespace Tarnwick
