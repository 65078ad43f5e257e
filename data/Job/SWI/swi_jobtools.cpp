/*
 * Shared groundwork for surface-wave jobs: opening the merge and model a job names, and running
 * numbered tasks on a pool of threads. swi_job_open turns each failed check into a result_failed
 * on the job, so its caller only has to stop on false. swi_thread_limit gives a thread count fit
 * for swi_run_tasks, which hands out task indexes from one shared counter and returns after
 * joining the threads it started.
 */
#include "data/Job/SWI/swi_jobtools.h"

#include "data/Job/executeflow.h"
#include "data/Job/job_base.h"
#include "data/Job/jobrecord.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Job/SWI/swi_jobtools";
}

// The checks go from names to the merge, its parts, the model and its supergathers. The three
// outputs are filled on the way, so after false they may already hold something; use them only
// after true. Pass `model` empty, since an invalid folder leaves it as it came.
bool swi_job_open(Job_Base& job, const JobRecord& o, const std::string& who, std::shared_ptr<Program_Merge>& merge,
                  std::shared_ptr<SWI_Model>& model, std::string& modelName)
{
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    if (mergeName.empty() || root.empty()) {
        job.result_failed(who + " needs Merge_Name and VelmoraPath; nothing done");
        return false;
    }
    modelName = o.text(kSwiModelKey);
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) {
        job.result_failed(who + " " + reason + "; nothing done");
        return false;
    }
    if (!path_name_valid(modelName)) {
        job.result_failed(who + " refused model name \"" + name_printable(modelName) + "\" (" + kSwiModelKey +
                          "): " + path_name_refusal(modelName) + "; nothing done");
        return false;
    }
    job.info_set(JobInfo::Merge_Name, mergeName);
    merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!merge->valid()) {
        job.result_failed(who + " the merge could not be opened; nothing done");
        return false;
    }
    if (!flow_merge_parts_usable(*merge, Program_Merge::Parts_TablesAndDatasets, reason)) {
        job.result_failed(who + " " + reason);
        return false;
    }
    const RootPath folder = merge->path_swi(modelName);
    if (folder.valid()) model = std::make_shared<SWI_Model>(modelName, folder);
    // Opening makes no model: a name without one fails the job.
    if (!model || !model->exists()) {
        model.reset();
        job.result_failed(who + " no model \"" + modelName + "\" in the merge; nothing done");
        return false;
    }
    const std::vector<std::string> damage = model->damage();
    if (!damage.empty()) {
        std::string text;
        for (const std::string& line : damage) text += (text.empty() ? "" : "; ") + line;
        model.reset();
        job.result_failed(who + " " + text + "; nothing done");
        return false;
    }
    if (model->MapShotGatherInfo.empty()) {
        job.result_failed(who + " the model \"" + modelName + "\" holds no supergathers; nothing done");
        return false;
    }
    return true;
}

// A `hardware` of 0 or less asks the machine, which may itself answer 0, hence the floor of 1. 16
// threads for 5 tasks give 5; for 0 tasks the result is still 1.
int32_t swi_thread_limit(int32_t hardware, size_t tasks)
{
    int64_t h = hardware > 0 ? hardware : static_cast<int64_t>(std::thread::hardware_concurrency());
    h = std::max<int64_t>(1, h);
    h = std::min<int64_t>(h, std::max<int64_t>(1, static_cast<int64_t>(tasks)));
    return static_cast<int32_t>(h);
}

// `work` is called from several threads at once, once for each index, and must not throw: an
// exception leaving a thread ends the program. Returns 1 if the caller did the work itself, and 0
// without tasks.
int32_t swi_run_tasks(size_t tasks, int32_t threads, int32_t delayMs, const std::string& who,
                      const std::function<void(size_t)>& work)
{
    if (tasks == 0) return 0;
    std::atomic<size_t> next{0};
    auto loop = [&]() {
        for (size_t t = next++; t < tasks; t = next++) work(t);
    };
    std::vector<std::thread> pool;
    bool reported = false;
    const int32_t wanted = std::max(1, threads);
    // No more threads start once the indexes are taken: 3 tasks finished within the first delay
    // leave a pool of one, even if 8 were wanted.
    for (int32_t i = 0; i < wanted && next.load() < tasks; ++i) {
        if (i > 0 && delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        try {
            pool.emplace_back(loop);
        } catch (const std::system_error&) {
            if (!reported) {
                reported = true;
                std::cout << who << " a worker thread could not start; going on with " << pool.size() << std::endl;
                VELMORA_REPORT("Thread start failed");
            }
        }
    }
    // Without any thread the caller does the work.
    if (pool.empty()) loop();
    // The threads hold `next` and `work` by reference, so they must end before this function
    // returns.
    for (auto& t : pool) t.join();
    return std::max<int32_t>(1, static_cast<int32_t>(pool.size()));
}

}  // namespace Tarnwick
