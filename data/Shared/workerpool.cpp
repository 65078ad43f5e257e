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
// The workers a call on this thread takes at most; 0 for no limit.
thread_local unsigned t_limit = 0;
// The thread's place in its pool, from 1 on; 0 on callers' threads. It picks
// the range a thread takes first in a call that shares out ranges.
thread_local unsigned t_slot = 0;

// One range of a call's indices, handed out from `next` up to `end`; on a
// cache line of its own, as the threads taking from it write it.
struct alignas(64) Range {
    std::atomic<int64_t> next{0};
    int64_t end = 0;
};

// One call of parallel_for, on its caller's stack. `next` is the next index
// to hand out; with `ranges`, the indices handed out so far, each taken from
// one of the ranges. A job in the pool's list is joined under the pool's
// mutex; the one in the pool's `current` slot is joined without it.
struct Job {
    const std::function<void(int64_t)>* fn = nullptr;
    int64_t count = 0;
    std::atomic<int64_t> next{0};
    Range* ranges = nullptr;
    unsigned rangeCount = 0;
    unsigned helpersWanted = 0;
    std::atomic<unsigned> helpersJoined{0};
    std::atomic<unsigned> active{0};
    // Helpers woken for the job so far.
    std::atomic<unsigned> called{0};
    std::exception_ptr error;  // under the pool's mutex
    std::condition_variable done;
};

// How long a thread keeps checking before it sleeps: a helper after its
// job, for the next one; a caller, for its helpers to finish. A few
// microseconds catch a loop that posts its next call at once, or helpers
// that finish together, without holding a processor that the machine's
// other programs need; a longer wait sleeps and is woken by the next post.
constexpr auto kSpin = std::chrono::microseconds(5);

// Keeps calling `ready` for about kSpin; true as soon as it answers true.
// Plain reads between the checks, no pause instruction: on a virtual
// machine a loop of pauses can hand the processor back to the host.
template <typename Ready>
bool spinUntil(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int k = 0; k < 64; ++k)
            if (ready()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

// The helpers a post or a joining helper wakes at most: the wakes spread
// as a tree (each woken helper that joins wakes as many again), so that
// a job reaches all its helpers after a few wake-up latencies, and no
// thread pays for all the wakes.
constexpr unsigned kFanOut = 2;

// Where one helper sleeps, woken by the thread that takes it off the
// pool's list of sleepers.
struct Sleeper {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;  // under `mutex`
    unsigned slot = 0;
};

}  // namespace

struct WorkerPool::State {
    unsigned limit = 0;
    mutable std::mutex mutex;
    std::vector<Job*> jobs;
    std::atomic<bool> stopping{false};
    // Guards `threads` and `failureReported`; never taken under `mutex`.
    std::mutex growMutex;
    std::vector<std::thread> threads;
    bool failureReported = false;
    std::atomic<unsigned> started{0};

    // The one job helpers join without the mutex; `users` counts helpers
    // between reading the slot and having joined (or not), so that its
    // caller knows when no one can still reach the job.
    std::atomic<Job*> current{nullptr};
    std::atomic<unsigned> users{0};
    // Jobs posted so far; the helpers asleep (under `mutex`) and their
    // count, read without it so that a post wakes no one when all are
    // awake; callers asleep on `finished`.
    std::atomic<uint64_t> posted{0};
    std::vector<Sleeper*> sleepers;
    std::atomic<unsigned> sleeperCount{0};
    std::mutex finishedMutex;
    std::condition_variable finished;
    std::atomic<unsigned> sleepingCallers{0};

    Job* joinable() const
    {
        for (Job* j : jobs)
            if (j->helpersJoined < j->helpersWanted && j->next.load(std::memory_order_relaxed) < j->count) return j;
        return nullptr;
    }

    // Runs indices of the job until none are left; an exception stops the
    // handing out and is kept for the caller. Ranges are taken from the
    // thread's own on, each index counted in `next` as it is taken, so that
    // a stop (`next` at the count) ends every range.
    void work(Job& job)
    {
        try {
            if (job.rangeCount == 0) {
                for (;;) {
                    const int64_t i = job.next.fetch_add(1, std::memory_order_relaxed);
                    if (i >= job.count) break;
                    (*job.fn)(i);
                }
                return;
            }
            const unsigned home = t_slot % job.rangeCount;
            for (unsigned k = 0; k < job.rangeCount; ++k) {
                Range& range = job.ranges[(home + k) % job.rangeCount];
                while (range.next.load(std::memory_order_relaxed) < range.end) {
                    const int64_t i = range.next.fetch_add(1, std::memory_order_relaxed);
                    if (i >= range.end) break;
                    if (job.next.fetch_add(1, std::memory_order_relaxed) >= job.count) return;
                    (*job.fn)(i);
                }
            }
        } catch (...) {
            job.next.store(job.count, std::memory_order_relaxed);
            std::lock_guard<std::mutex> lock(mutex);
            if (!job.error) job.error = std::current_exception();
        }
    }

    static void rouse(Sleeper& sleeper)
    {
        // Notified under its mutex: once `woken` is seen, the helper may
        // leave, and its thread end, at once.
        std::lock_guard<std::mutex> lock(sleeper.mutex);
        sleeper.woken = true;
        sleeper.cv.notify_one();
    }

    // Wakes up to `n` sleeping helpers; returns how many.
    unsigned wake(unsigned n)
    {
        if (n == 0 || sleeperCount.load() == 0) return 0;
        Sleeper* picked[kFanOut];
        unsigned k = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The lowest places first (the list runs from the highest):
            // calls on fewer workers than the pool has take the same
            // threads each time, with the caches their last call left.
            while (k < n && k < kFanOut && !sleepers.empty()) {
                picked[k++] = sleepers.back();
                sleepers.pop_back();
            }
            sleeperCount.fetch_sub(k);
        }
        for (unsigned i = 0; i < k; ++i) rouse(*picked[i]);
        return k;
    }

    // Wakes helpers for a job that still wants some: its caller on posting
    // it, then each helper that joins it.
    void wakeFor(Job& job)
    {
        const unsigned claimed = std::max(job.helpersJoined.load(), job.called.load());
        if (claimed >= job.helpersWanted || job.next.load(std::memory_order_relaxed) >= job.count) return;
        job.called.fetch_add(wake(job.helpersWanted - claimed));
    }

    // Joins and runs the job in the `current` slot; false when there is
    // none to join.
    bool runCurrent()
    {
        users.fetch_add(1);
        Job* job = current.load();
        bool joined = false;
        if (job && job->next.load(std::memory_order_relaxed) < job->count) {
            unsigned h = job->helpersJoined.load();
            while (h < job->helpersWanted && !job->helpersJoined.compare_exchange_weak(h, h + 1)) {
            }
            if (h < job->helpersWanted) {
                job->active.fetch_add(1);
                joined = true;
            }
        }
        users.fetch_sub(1);
        if (!joined) return false;
        wakeFor(*job);
        work(*job);
        // The last touch of the job: its caller may leave once it sees 0.
        if (job->active.fetch_sub(1) == 1 && sleepingCallers.load() > 0) {
            std::lock_guard<std::mutex> lock(finishedMutex);
            finished.notify_all();
        }
        return true;
    }

    // Joins and runs a job of the list, as a caller that found the slot
    // taken posts it; false when there is none.
    bool runListed()
    {
        std::unique_lock<std::mutex> lock(mutex);
        Job* job = joinable();
        if (!job) return false;
        ++job->helpersJoined;
        ++job->active;
        const bool more = joinable() != nullptr;
        lock.unlock();
        if (more) wake(1);
        wakeFor(*job);
        work(*job);
        lock.lock();
        // The caller cannot leave before it holds the mutex again.
        if (--job->active == 0) job->done.notify_all();
        return true;
    }

    // Puts the helper on the list of sleepers and sleeps until a post or
    // the pool's end wakes it; returns at once when a job was posted after
    // `seen`. The count goes up before `posted` is read again, and a post
    // adds to `posted` before it reads the count: one of the two sees the
    // other, so no post passes a helper that is going to sleep.
    void sleep(Sleeper& self, uint64_t seen)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            sleepers.insert(std::upper_bound(sleepers.begin(), sleepers.end(), &self,
                                             [](const Sleeper* a, const Sleeper* b) { return a->slot > b->slot; }),
                            &self);
            sleeperCount.fetch_add(1);
            if (posted.load() != seen || stopping.load()) {
                sleepers.erase(std::find(sleepers.begin(), sleepers.end(), &self));
                sleeperCount.fetch_sub(1);
                return;
            }
        }
        std::unique_lock<std::mutex> lock(self.mutex);
        self.cv.wait(lock, [&] { return self.woken; });
        self.woken = false;
    }

    void run(unsigned slot)
    {
        t_onWorker = true;
        t_slot = slot;
        Sleeper self;
        self.slot = slot;
        for (;;) {
            if (stopping.load()) return;
            const uint64_t seen = posted.load();
            if (runCurrent() || runListed()) continue;
            if (spinUntil([&] { return posted.load(std::memory_order_relaxed) != seen || stopping.load(); }))
                continue;
            sleep(self, seen);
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
                    const auto slot = static_cast<unsigned>(threads.size()) + 1;
                    threads.emplace_back([this, slot] { run(slot); });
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
    std::vector<Sleeper*> asleep;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping.store(true);
        asleep.swap(m_state->sleepers);
        m_state->sleeperCount.store(0);
    }
    for (Sleeper* sleeper : asleep) State::rouse(*sleeper);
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

WorkerPool::Limit::Limit(unsigned workers) : m_previous(t_limit)
{
    t_limit = workers;
}

WorkerPool::Limit::~Limit()
{
    t_limit = m_previous;
}

void WorkerPool::in_blocks(int64_t count, int64_t block, const std::function<void(int64_t)>& fn, unsigned workers)
{
    if (count <= 0) return;
    block = std::max<int64_t>(block, 1);
    const int64_t blocks = (count - 1) / block + 1;
    const auto run = [&](int64_t b) {
        const int64_t last = std::min(count, (b + 1) * block);
        for (int64_t i = b * block; i < last; ++i) fn(i);
    };
    if (blocks == 1) run(0);
    else instance().parallel_for_homed(blocks, run, workers);
}

void WorkerPool::parallel_for(int64_t count, const std::function<void(int64_t)>& fn, unsigned workers)
{
    share(count, fn, workers, false);
}

void WorkerPool::parallel_for_homed(int64_t count, const std::function<void(int64_t)>& fn, unsigned workers)
{
    share(count, fn, workers, true);
}

void WorkerPool::share(int64_t count, const std::function<void(int64_t)>& fn, unsigned workers, bool homed)
{
    if (count <= 0) return;
    unsigned wanted = workers == 0 ? capacity() : std::min(workers, capacity());
    if (t_limit > 0) wanted = std::min(wanted, t_limit);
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
    // One range per worker, in order; a small call keeps them on the stack.
    constexpr unsigned kRangesHere = 16;
    Range here[kRangesHere];
    std::unique_ptr<Range[]> more;
    if (homed) {
        job.ranges = wanted <= kRangesHere ? here : (more = std::make_unique<Range[]>(wanted)).get();
        job.rangeCount = wanted;
        // The first count % wanted runs take one index more.
        const int64_t size = count / wanted, longer = count % wanted;
        for (unsigned r = 0; r < wanted; ++r) {
            job.ranges[r].next.store(size * r + std::min<int64_t>(r, longer), std::memory_order_relaxed);
            job.ranges[r].end = size * (r + 1) + std::min<int64_t>(r + 1, longer);
        }
    }
    Job* none = nullptr;
    if (s.current.compare_exchange_strong(none, &job)) {
        s.posted.fetch_add(1);
        s.wakeFor(job);
        s.work(job);
        s.current.store(nullptr);
        // No helper can reach the job once none is between reading the
        // slot and joining; then the ones that joined finish.
        while (s.users.load() != 0) std::this_thread::yield();
        if (job.active.load() != 0 && !spinUntil([&] { return job.active.load() == 0; })) {
            std::unique_lock<std::mutex> lock(s.finishedMutex);
            s.sleepingCallers.fetch_add(1);
            s.finished.wait(lock, [&] { return job.active.load() == 0; });
            s.sleepingCallers.fetch_sub(1);
        }
    } else {
        // Another call holds the slot: this one goes on the list.
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.jobs.push_back(&job);
            s.posted.fetch_add(1);
        }
        s.wakeFor(job);
        s.work(job);
        std::unique_lock<std::mutex> lock(s.mutex);
        s.jobs.erase(std::find(s.jobs.begin(), s.jobs.end(), &job));
        job.done.wait(lock, [&] { return job.active == 0; });
    }
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        error = job.error;
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace Tarnwick
