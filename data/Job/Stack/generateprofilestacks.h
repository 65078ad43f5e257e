#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

class JobOptions;

// Fills every profile of one profile collection of a merge with stacks, one
// per statics solution of the merge ("<profile>/Stacks/<prefix>___<solution>"):
// the shot or station gathers whose position lies near a profile line are
// read once, cut to the offset range and stacked by the profile's stacks with
// their statics and the velocity set's moveout. The stacking runs on a pool
// of worker threads, one task per stack and gather, so results do not depend
// on the thread count. Class name "GenerateProfileStacks".
class GenerateProfileStacks : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Generate profile stacks"; }

    static constexpr const char* kClassName = "GenerateProfileStacks";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    // The most stacking threads at once.
    static constexpr unsigned kMaxWorkers = 32;
    // Rows between two progress messages.
    static constexpr int64_t kProgressEvery = 40;
};

}  // namespace Tarnwick
