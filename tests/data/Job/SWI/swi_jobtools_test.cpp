/*
 * Checks the helpers the SWI jobs share: the thread limit and the task runner are tried together
 * over several task and hardware counts, then the declared options of both jobs are asked
 * directly, without running a job, whether they refuse a model name.
 */
#include "data/Job/SWI/swi_jobtools.h"

#include "data/Job/SWI/swi_batchpicker.h"
#include "data/Job/SWI/swi_inversionbatch.h"
#include "data/Job/joboptions.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

// Every task runs once, on no more threads than asked, and never on more
// threads than tasks.
TEST(SwiJobTools, TasksRunOnceOnABoundedPool)
{
    struct Case {
        size_t tasks;
        int32_t hardware;
        int32_t limit;
    };
    // The smaller count wins: 169 tasks on 32 threads give 32, 1 task on 16 gives 1. No tasks
    // still give a limit of 1.
    for (const Case& c : std::vector<Case>{{0, 4, 1}, {1, 16, 1}, {169, 32, 32}, {7, 3, 3}, {5, -1, 5}}) {
        SCOPED_TRACE(c.tasks);
        const int32_t threads = swi_thread_limit(c.hardware, c.tasks);
        // With -1 for the hardware the exact limit is not compared; only the bounds below apply.
        if (c.hardware > 0) {
            EXPECT_EQ(threads, c.limit);
        }
        EXPECT_GE(threads, 1);
        std::vector<std::atomic<int>> runs(c.tasks);
        std::mutex m;
        std::set<std::thread::id> seen;
        const int32_t used = swi_run_tasks(c.tasks, threads, 0, "test", [&](size_t t) {
            ++runs[t];
            // The counters are atomic, but the set is not, so inserts from several threads need
            // the lock.
            std::lock_guard<std::mutex> lock(m);
            seen.insert(std::this_thread::get_id());
        });
        for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
        // Fewer is fine, as one thread may take several tasks.
        EXPECT_LE(static_cast<int32_t>(seen.size()), threads);
        if (c.tasks == 0) {
            EXPECT_EQ(used, 0);
        }
        EXPECT_LE(used, threads);
    }
}

// The jobs that open a model declare its name: the launcher refuses a name
// the one name rule refuses (and a missing one), naming the key and why,
// before the job runs.
TEST(SwiJobTools, TheModelNameIsDeclaredAndRefusedNamingItsKey)
{
    const std::pair<const char*, const JobOptions*> classes[] = {
        {SWI_BatchPicker::kClassName, &SWI_BatchPicker::declaredOptions()},
        {SWI_InversionBatch::kClassName, &SWI_InversionBatch::declaredOptions()},
    };
    for (const auto& [className, declared] : classes) {
        SCOPED_TRACE(className);
        // The literal is split after \x01 because a hex escape would otherwise take the b as
        // another digit.
        for (const std::string& name : std::vector<std::string>{"a/b", "..", "a:b", std::string("a\x01") + "b", " a"}) {
            SCOPED_TRACE(name_printable(name));
            DataStore record;
            record.value_set(kSwiModelKey, name);
            const std::string refusal = declared->refusal(record);
            EXPECT_NE(refusal.find("option \"ModelName_SWI\""), std::string::npos) << refusal;
            // The reason is taken from path_name_refusal itself, so the wording is not repeated
            // here.
            EXPECT_NE(refusal.find(path_name_refusal(name)), std::string::npos) << refusal;
        }
        DataStore missing;
        EXPECT_NE(declared->refusal(missing).find("\"ModelName_SWI\""), std::string::npos);
        DataStore plain;
        // A blank inside a name is accepted; " a" above fails for its leading one.
        plain.value_set(kSwiModelKey, "Model 1");
        EXPECT_EQ(declared->refusal(plain), "");
    }
}
