#include "data/Shared/workerpool.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/workerpool";

thread_local bool t_onWorker = false;

// One call of parallel_for, on its caller's stack. `next` is the next index
// to hand out; the other members are guarded by the pool's mutex.
struct Job {
    const std::function<void(int64_t)>* fn = nullptr;
    int64_t count = 0;
    std::atomic<int64_t> next{0};
    unsigned helpersWanted = 0;
    unsigned helpersJoined = 0;
    unsigned active = 0;
    std::exception_ptr error;
    std::condition_variable done;
};

}  // namespace

struct WorkerPool::State {
    unsigned limit = 0;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::vector<Job*> jobs;
    bool stopping = false;
    // Guards `threads` and `failureReported`; never taken under `mutex`.
    std::mutex growMutex;
    std::vector<std::thread> threads;
    bool failureReported = false;
    std::atomic<unsigned> started{0};

    Job* joinable() const
    {
        for (Job* j : jobs)
            if (j->helpersJoined < j->helpersWanted && j->next.load(std::memory_order_relaxed) < j->count) return j;
        return nullptr;
    }

    // Runs indices of the job until none are left; an exception stops the
    // handing out and is kept for the caller.
    void work(Job& job)
    {
        try {
            for (;;) {
                const int64_t i = job.next.fetch_add(1, std::memory_order_relaxed);
                if (i >= job.count) break;
                (*job.fn)(i);
            }
        } catch (...) {
            job.next.store(job.count, std::memory_order_relaxed);
            std::lock_guard<std::mutex> lock(mutex);
            if (!job.error) job.error = std::current_exception();
        }
    }

    void run()
    {
        t_onWorker = true;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            Job* job = nullptr;
            wake.wait(lock, [&] { return stopping || (job = joinable()) != nullptr; });
            if (stopping) return;
            ++job->helpersJoined;
            ++job->active;
            lock.unlock();
            work(*job);
            lock.lock();
            // The caller cannot leave before it holds the mutex again.
            if (--job->active == 0) job->done.notify_all();
        }
    }

    // Starts threads until there are `wanted` (at most `limit`); the first
    // thread that cannot start ends the attempt.
    void grow(unsigned wanted)
    {
        const unsigned target = std::min(wanted, limit);
        if (started.load() >= target) return;
        bool failed = false;
        std::string what;
        {
            std::lock_guard<std::mutex> lock(growMutex);
            while (threads.size() < target) {
                try {
                    threads.emplace_back([this] { run(); });
                    started.store(static_cast<unsigned>(threads.size()));
                    failureReported = false;
                } catch (const std::system_error& e) {
                    if (!failureReported) {
                        failed = true;
                        what = e.what();
                    }
                    failureReported = true;
                    break;
                }
            }
        }
        // Outside the locks: the reporter may end the process at its limit.
        if (failed) VELMORA_REPORT(std::string("worker thread could not start: ") + what);
    }
};

WorkerPool& WorkerPool::instance()
{
    static WorkerPool* pool = new WorkerPool(worker_thread_count(kMaxThreads + 1) - 1);
    return *pool;
}

WorkerPool::WorkerPool(unsigned threads) : m_state(std::make_unique<State>())
{
    m_state->limit = std::min(threads, kMaxThreads);
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    std::lock_guard<std::mutex> lock(m_state->growMutex);
    for (auto& t : m_state->threads)
        if (t.joinable()) t.join();
}

unsigned WorkerPool::capacity() const
{
    return m_state->limit + 1;
}

unsigned WorkerPool::threadCount() const
{
    return m_state->started.load();
}

bool WorkerPool::onWorkerThread()
{
    return t_onWorker;
}

void WorkerPool::parallel_for(int64_t count, const std::function<void(int64_t)>& fn, unsigned workers)
{
    if (count <= 0) return;
    unsigned wanted = workers == 0 ? capacity() : std::min(workers, capacity());
    if (static_cast<int64_t>(wanted) > count) wanted = static_cast<unsigned>(count);
    if (wanted <= 1 || t_onWorker) {
        for (int64_t i = 0; i < count; ++i) fn(i);
        return;
    }
    State& s = *m_state;
    s.grow(wanted - 1);
    Job job;
    job.fn = &fn;
    job.count = count;
    job.helpersWanted = wanted - 1;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.jobs.push_back(&job);
    }
    if (job.helpersWanted == 1)
        s.wake.notify_one();
    else
        s.wake.notify_all();
    s.work(job);
    std::unique_lock<std::mutex> lock(s.mutex);
    s.jobs.erase(std::find(s.jobs.begin(), s.jobs.end(), &job));
    job.done.wait(lock, [&] { return job.active == 0; });
    const std::exception_ptr error = job.error;
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

}  // namespace Tarnwick
