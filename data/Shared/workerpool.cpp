#include "data/Shared/workerpool.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

// How long an idle worker, or a caller waiting for its helpers, keeps looking
// before it sleeps: kernels call parallel_for gather after gather with a few
// tens of microseconds between calls, and a sleeping thread takes a system
// call to wake and longer to run again on a busy machine.
constexpr auto kSpin = std::chrono::microseconds(200);

// How long a thread retries the pool's lock before it sleeps on it.
constexpr auto kLockSpin = std::chrono::microseconds(20);

// Polls `done` until it holds or `spin` has passed; true when it holds.
template <typename Done>
bool spinUntil(const Done& done, std::chrono::microseconds spin = kSpin)
{
    const auto until = std::chrono::steady_clock::now() + spin;
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

// Takes the pool's lock. It is held for a few instructions at a time, but
// by up to every worker at once when a job is posted or finishes, so a
// thread that finds it taken retries for a moment before it sleeps in the
// kernel (a thread woken from there takes far longer than the lock is held).
void lockPatiently(std::unique_lock<std::mutex>& lock)
{
    if (lock.try_lock() || spinUntil([&lock] { return lock.try_lock(); }, kLockSpin)) return;
    lock.lock();
}

// One call of parallel_for, on its caller's stack. `next` is the next index
// to hand out; the other members are guarded by the pool's mutex.
struct Job {
    const std::function<void(int64_t)>* fn = nullptr;
    int64_t count = 0;
    std::atomic<int64_t> next{0};
    unsigned helpersWanted = 0;
    unsigned helpersJoined = 0;
    // Changed under the pool's mutex; read without it by a spinning caller.
    std::atomic<unsigned> active{0};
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
    // Threads waiting on `wake`, and threads looking out for a job.
    unsigned sleeping = 0;
    unsigned spinning = 0;
    // The helpers the latest job wanted.
    unsigned lastWanted = 0;
    // Counts the jobs posted, for the workers that spin instead of sleeping.
    std::atomic<uint64_t> posted{0};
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
        std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
        lockPatiently(lock);
        for (;;) {
            Job* job = joinable();
            // Look out for the next job for a moment. A thread sleeps when
            // none comes, or when it finds no place in one that did not
            // want every thread, so that threads the jobs do not need take
            // no processor time from the others; one that missed a job
            // wanting them all (its indices were gone first) looks on.
            while (!job && !stopping) {
                const uint64_t seen = posted.load(std::memory_order_acquire);
                ++spinning;
                lock.unlock();
                const bool came = spinUntil([&] { return posted.load(std::memory_order_relaxed) != seen; });
                lockPatiently(lock);
                --spinning;
                job = joinable();
                if (!came || lastWanted < started.load(std::memory_order_relaxed)) break;
            }
            if (!job && !stopping) {
                ++sleeping;
                wake.wait(lock, [&] { return stopping || (job = joinable()) != nullptr; });
                --sleeping;
            }
            if (stopping) return;
            ++job->helpersJoined;
            ++job->active;
            lock.unlock();
            work(*job);
            lockPatiently(lock);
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
        m_state->posted.fetch_add(1, std::memory_order_release);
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
    unsigned sleeping = 0;
    unsigned spinning = 0;
    {
        std::unique_lock<std::mutex> lock(s.mutex, std::defer_lock);
        lockPatiently(lock);
        s.jobs.push_back(&job);
        s.posted.fetch_add(1, std::memory_order_release);
        s.lastWanted = job.helpersWanted;
        sleeping = s.sleeping;
        spinning = s.spinning;
    }
    // The threads looking out see the job without a wake-up; wake only as
    // many sleeping ones as the job can use besides them.
    const unsigned wakes = job.helpersWanted > spinning ? std::min(job.helpersWanted - spinning, sleeping) : 0;
    if (wakes == sleeping && wakes > 0)
        s.wake.notify_all();
    else
        for (unsigned k = 0; k < wakes; ++k) s.wake.notify_one();
    s.work(job);
    {
        std::unique_lock<std::mutex> lock(s.mutex, std::defer_lock);
        lockPatiently(lock);
        s.jobs.erase(std::find(s.jobs.begin(), s.jobs.end(), &job));
    }
    // The helpers still running finish soon after the caller, as a rule.
    spinUntil([&] { return job.active.load(std::memory_order_acquire) == 0; });
    std::unique_lock<std::mutex> lock(s.mutex, std::defer_lock);
    lockPatiently(lock);
    job.done.wait(lock, [&] { return job.active.load(std::memory_order_relaxed) == 0; });
    const std::exception_ptr error = job.error;
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

}  // namespace Tarnwick
