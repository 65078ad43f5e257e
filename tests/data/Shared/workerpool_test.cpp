#include "data/Shared/workerpool.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick::Test {
namespace {

using Share = void (WorkerPool::*)(int64_t, const std::function<void(int64_t)>&, unsigned);
const Share kShares[] = {&WorkerPool::parallel_for, &WorkerPool::parallel_for_homed};

// Every index runs exactly once, whatever the count and the worker count,
// handed out in order or from the workers' own runs.
TEST(WorkerPool, EachIndexOnce)
{
    WorkerPool pool(3);
    WorkerPool wide(20);
    struct Case {
        WorkerPool* pool;
        int64_t count;
        unsigned workers;
    };
    for (const Share share : kShares)
        for (const Case c : {Case{&pool, 0, 0}, Case{&pool, 1, 0}, Case{&pool, 2, 4}, Case{&pool, 7, 3},
                             Case{&pool, 1000, 0}, Case{&pool, 1000, 1}, Case{&pool, 1000, 100}, Case{&pool, -5, 2},
                             Case{&wide, 5, 0}, Case{&wide, 1001, 0}, Case{&wide, 1001, 17}}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(std::max<int64_t>(c.count, 0)));
            (c.pool->*share)(c.count, [&](int64_t i) { runs[static_cast<size_t>(i)].fetch_add(1); }, c.workers);
            for (size_t i = 0; i < runs.size(); ++i)
                ASSERT_EQ(runs[i].load(), 1) << (share == kShares[1]) << " " << c.count << " " << c.workers << " " << i;
        }
    EXPECT_LE(pool.threadCount(), 3u);
    EXPECT_EQ(pool.capacity(), 4u);
    EXPECT_GE(WorkerPool::instance().capacity(), 1u);
}

// One worker, a pool without threads, or a limit of one worker on the
// calling thread runs the indices in order on the caller's thread.
TEST(WorkerPool, OneWorkerRunsOnTheCaller)
{
    WorkerPool pool(4);
    WorkerPool bare(0);
    const auto caller = std::this_thread::get_id();
    struct Case {
        WorkerPool* pool;
        unsigned workers;
        unsigned limit;
    };
    for (const Case c : {Case{&pool, 1, 0}, Case{&bare, 0, 0}, Case{&pool, 0, 1}}) {
        const WorkerPool::Limit limit(c.limit);
        WorkerPool* p = c.pool;
        std::vector<int64_t> order;
        bool elsewhere = false;
        p->parallel_for(
            50,
            [&](int64_t i) {
                order.push_back(i);
                elsewhere = elsewhere || std::this_thread::get_id() != caller;
            },
            c.workers);
        ASSERT_EQ(order.size(), 50u);
        for (int64_t i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_EQ(bare.threadCount(), 0u);
}

// Several threads call the same pool at once, each with calls nested inside
// its indices: every call gets all its indices, nested calls made on a pooled
// thread stay on it, and none waits for ever. In each caller's first round
// the caller's own first index waits until a pooled thread has run one of
// the call's indices: with the caller busy, the call's other indices are
// left to the pool, so pooled threads take part however they are scheduled
// (the wait gives up after a minute, and the test fails instead of hanging).
TEST(WorkerPool, ConcurrentAndNestedCallers)
{
    WorkerPool pool(4);
    std::atomic<int> wrong{0};
    std::atomic<int> nestedOnWorkers{0};
    std::atomic<int> unserved{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 6; ++c)
        callers.emplace_back([&, c] {
            const auto self = std::this_thread::get_id();
            for (int round = 0; round < 40; ++round) {
                const int64_t n = 20 + c + round;
                std::vector<int64_t> values(static_cast<size_t>(n), 0);
                std::mutex mutex;
                std::condition_variable served;
                bool pooled = false;
                pool.parallel_for(n, [&](int64_t i) {
                    std::atomic<int64_t> sum{0};
                    const bool worker = WorkerPool::onWorkerThread();
                    pool.parallel_for(10, [&](int64_t k) {
                        sum.fetch_add(k);
                        if (worker && !WorkerPool::onWorkerThread()) wrong.fetch_add(1);
                    });
                    const int64_t inner = sum.load();
                    if (worker) nestedOnWorkers.fetch_add(1);
                    values[static_cast<size_t>(i)] = i * 100 + inner;
                    if (round != 0) return;
                    std::unique_lock<std::mutex> lock(mutex);
                    if (worker) {
                        pooled = true;
                        served.notify_all();
                    } else if (std::this_thread::get_id() == self && i == 0 &&
                               !served.wait_for(lock, std::chrono::seconds(60), [&] { return pooled; })) {
                        unserved.fetch_add(1);
                    }
                });
                for (int64_t i = 0; i < n; ++i)
                    if (values[static_cast<size_t>(i)] != i * 100 + 45) wrong.fetch_add(1);
            }
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(unserved.load(), 0) << "a call whose caller was busy got no pooled thread";
    EXPECT_GT(nestedOnWorkers.load(), 0);
    EXPECT_FALSE(WorkerPool::onWorkerThread());
}

// The indices of one round wait here until `size` of them have arrived;
// false when they have not after a minute (and the round is let go).
class RoundBarrier {
public:
    explicit RoundBarrier(int size) : m_size(size) {}
    bool arrive(int round)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int target = (round + 1) * m_size;
        ++m_arrived;
        m_all.notify_all();
        if (m_all.wait_for(lock, std::chrono::seconds(60), [&] { return m_arrived >= target; })) return true;
        m_arrived = target;
        m_all.notify_all();
        return false;
    }
    int arrived()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrived;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_all;
    int m_arrived = 0;
    const int m_size;
};

// Each thread takes its own run of indices first, the same run call after
// call: with one index per worker and every index waiting for all the
// others, each thread runs the index of its run, and the caller the first.
// Helpers that slept between the rounds (every third pause outlasts their
// spin) come back to their runs too.
TEST(WorkerPool, HomedRunsStayWithTheirThreads)
{
    WorkerPool pool(3);
    RoundBarrier barrier(4);
    std::atomic<int> stuck{0};
    std::vector<std::thread::id> first(4);
    std::vector<std::thread::id> now(4);
    for (int round = 0; round < 60 && stuck == 0; ++round) {
        if (round % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        pool.parallel_for_homed(4, [&](int64_t i) {
            now[static_cast<size_t>(i)] = std::this_thread::get_id();
            if (!barrier.arrive(round)) stuck.fetch_add(1);
        });
        ASSERT_EQ(now[0], std::this_thread::get_id()) << round;
        if (round == 0) first = now;
        ASSERT_EQ(std::set<std::thread::id>(now.begin(), now.end()).size(), 4u) << round;
        ASSERT_EQ(now, first) << round;
    }
    EXPECT_EQ(stuck.load(), 0);
}

// Every round of a job that needs all its helpers at once gets them, whether
// they were still awake from the last round or had gone to sleep: each index
// waits at a barrier for the job's other three, so a helper left asleep
// stops the round (the wait gives up after a minute, and the rounds end, so
// that the test fails instead of hanging). Then four threads post many short
// rounds at once and every one finishes with all its indices.
TEST(WorkerPool, HelpersWakeForEveryRound)
{
    WorkerPool pool(3);
    RoundBarrier barrier(4);
    std::atomic<int> stuckRounds{0};
    for (int round = 0; round < 300 && stuckRounds == 0; ++round) {
        // Every third round after a pause that outlasts the helpers' spin.
        if (round % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        pool.parallel_for(
            4,
            [&](int64_t) {
                if (!barrier.arrive(round)) stuckRounds.fetch_add(1);
            },
            4);
    }
    ASSERT_EQ(stuckRounds.load(), 0);
    EXPECT_EQ(barrier.arrived(), 1200);

    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 500; ++round) {
                std::atomic<int64_t> sum{0};
                pool.parallel_for(1 + round % 6, [&](int64_t i) { sum.fetch_add(i + 1); });
                const int64_t n = 1 + round % 6;
                if (sum.load() != n * (n + 1) / 2) wrong.fetch_add(1);
            }
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// An exception from one index reaches the caller after the others are done;
// the pool goes on serving later calls.
TEST(WorkerPool, ExceptionReachesTheCaller)
{
    for (const Share share : kShares) {
        WorkerPool pool(3);
        std::atomic<int> running{0};
        EXPECT_THROW((pool.*share)(200,
                                   [&](int64_t i) {
                                       running.fetch_add(1);
                                       if (i == 5) {
                                           running.fetch_sub(1);
                                           throw std::runtime_error("index 5");
                                       }
                                       std::this_thread::sleep_for(std::chrono::microseconds(50));
                                       running.fetch_sub(1);
                                   },
                                   0),
                     std::runtime_error);
        EXPECT_EQ(running.load(), 0) << "no index still runs";
        std::atomic<int64_t> sum{0};
        (pool.*share)(100, [&](int64_t i) { sum.fetch_add(i); }, 0);
        EXPECT_EQ(sum.load(), 4950);
    }
}

// Threads that cannot start: one report, and the work runs on the caller's
// thread; later calls that still cannot start one report nothing more.
TEST(WorkerPoolChild, WorkersThatCannotStart)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    if (!Tarnwick::Test::threadStartsFail()) GTEST_SKIP() << "threads still start";
    Reports reports;
    WorkerPool pool(4);
    const auto caller = std::this_thread::get_id();
    for (int call = 0; call < 3; ++call) {
        std::vector<int64_t> order;
        pool.parallel_for(30, [&](int64_t i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(i);
        });
        ASSERT_EQ(order.size(), 30u);
        for (int64_t i = 0; i < 30; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    }
    EXPECT_EQ(pool.threadCount(), 0u);
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(reports.messages()[0].rfind("worker thread could not start", 0), 0u);
}

TEST(WorkerPool, WorkersThatCannotStart)
{
    if (isChild()) GTEST_SKIP();
    const auto child = runSelf("WorkerPoolChild.WorkersThatCannotStart");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

}  // namespace
}  // namespace Tarnwick::Test
