#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Tarnwick {

// A pool of worker threads shared by the numeric kernels, so that a loop over
// gathers, trials or levels does not start threads of its own on every pass.
// `parallel_for(count, fn)` runs fn(0) .. fn(count - 1), each index once, on
// the caller's thread and up to `workers - 1` pooled threads, and returns when
// all have run. The indices are handed out one at a time in increasing order,
// so the work is shared out dynamically; a result must therefore depend only
// on the index, never on the thread that runs it.
//
// Safe to call from several threads at once (their calls share the threads).
// A call made from inside a pool worker, or with one worker or one index,
// runs its indices in order on the calling thread, so nested calls never
// wait for threads that are busy with their caller.
//
// Threads are started on first need, up to the machine's size (the hardware
// thread count less the caller's, at least 0 and at most kMaxThreads), and
// then kept. A thread that cannot start is reported once (again only after a
// later thread has started since) and the call goes on with the threads it
// has, on the caller's thread alone when there are none; a later call tries
// again. An exception thrown by fn stops the handing out of indices; the
// first one is thrown again to the caller once every running index is done.
class WorkerPool {
public:
    // The process-wide pool; never destroyed, so that its threads outlive
    // every static object that might use it.
    static WorkerPool& instance();

    // A pool of its own with at most `threads` pooled threads (capped at
    // kMaxThreads; 0 runs everything on the callers' threads).
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // `workers`: the threads taking part, the caller's included; 0 for as
    // many as the pool has (its threads plus the caller).
    void parallel_for(int64_t count, const std::function<void(int64_t)>& fn, unsigned workers = 0);

    // As parallel_for, but the indices are split into one run of
    // consecutive indices per worker, and each thread takes those of its
    // own run first, in order: the same run, call after call, for the same
    // thread of the pool (the first for the caller's). Passes one after the
    // other over the same data then find most of it in the caches that the
    // last pass filled on that thread. A thread done with its run takes
    // what is left of the others', so a late or slow thread holds no one up.
    void parallel_for_homed(int64_t count, const std::function<void(int64_t)>& fn, unsigned workers = 0);

    // fn(0) .. fn(count - 1) on the process-wide pool, handed out in blocks of
    // `block` consecutive indices (one block runs on the caller alone), for
    // loops whose single index is too little work to hand out by itself;
    // the blocks as parallel_for_homed hands out its indices, `workers` as
    // in parallel_for.
    static void in_blocks(int64_t count, int64_t block, const std::function<void(int64_t)>& fn,
                          unsigned workers = 0);

    // The threads a call can use at most: the pooled threads plus the caller.
    unsigned capacity() const;
    // The pooled threads started so far.
    unsigned threadCount() const;
    // True on a thread of any worker pool.
    static bool onWorkerThread();

    // While one lives, the calls made on its thread, of any pool, take at
    // most `workers` workers, the caller's thread included (0 leaves them as
    // they are; 1 runs them on the calling thread alone): for running one
    // piece of work on fewer threads than the machine has, to compare.
    class Limit {
    public:
        explicit Limit(unsigned workers);
        ~Limit();
        Limit(const Limit&) = delete;
        Limit& operator=(const Limit&) = delete;

    private:
        unsigned m_previous;
    };

    static constexpr unsigned kMaxThreads = 255;

private:
    void share(int64_t count, const std::function<void(int64_t)>& fn, unsigned workers, bool homed);

    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace Tarnwick
