#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tarnwick {

class Job_Base;
class JobRecord;
class Program_Merge;
class SWI_Model;

// What the surface-wave jobs that work on an existing model share.

// The model a surface-wave job works on: a name the class declares
// (JobOption::name), refused with the one name rule's reason.
inline constexpr const char* kSwiModelKey = "ModelName_SWI";

// Opens the merge and the model that the job's record (`o`, its declared
// view, which declares kSwiModelKey) names. A missing merge or data root, a
// model name that is not a single path component, a missing data root,
// merge or model folder, or a model without supergathers: "ResultFailed"
// with the reason (printed by `who`), false.
bool swi_job_open(Job_Base& job, const JobRecord& o, const std::string& who, std::shared_ptr<Program_Merge>& merge,
                  std::shared_ptr<SWI_Model>& model, std::string& modelName);

// The threads to use for `tasks` pieces of work: at most max(1, hardware)
// and at most the tasks (at least 1). `hardware` 0 asks the machine.
int32_t swi_thread_limit(int32_t hardware, size_t tasks);

// Runs work(0), work(1), ... work(tasks - 1) on at most `threads` threads,
// the tasks taken in order, the threads started `delayMs` apart. A thread
// that cannot start is reported once and the others (or the caller) take its
// share. Returns the threads that ran, 0 for no tasks.
int32_t swi_run_tasks(size_t tasks, int32_t threads, int32_t delayMs, const std::string& who,
                      const std::function<void(size_t)>& work);

}  // namespace Tarnwick
