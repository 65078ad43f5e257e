/*
 * Checks that a JobTaskPool runs each task of a round once and that run() returns only when the
 * round is over, for several worker counts.
 */
#include "data/Job/Stack/sortjobtools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

using namespace Tarnwick;

TEST(JobTaskPool, EveryTaskOfARoundRunsOnceBeforeRunReturns)
{
    for (unsigned workers : {0u, 1u, 3u, 8u}) {
        JobTaskPool pool(workers, "test");
        EXPECT_EQ(pool.threadCount(), workers < 1 ? 1u : workers);
        std::vector<int> counts(200, 0);
        std::atomic<int> running{0};
        int largest = 0;
        for (int round = 0; round < 5; ++round) {
            std::vector<std::function<void()>> tasks;
            for (size_t i = 0; i < counts.size(); ++i)
                tasks.emplace_back([&, i] {
                    ++running;
                    // Each task writes only its own element, so plain ints need no lock among the
                    // workers.
                    ++counts[i];
                    --running;
                });
            pool.run(tasks);
            // Nothing of the round is still running once run returns.
            largest = std::max(largest, running.load());
            for (int c : counts) ASSERT_EQ(c, round + 1) << workers;
        }
        EXPECT_EQ(largest, 0);
        // An empty round has to return at once instead of waiting for a task to finish.
        std::vector<std::function<void()>> none;
        pool.run(none);
    }
}
