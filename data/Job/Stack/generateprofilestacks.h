#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Profile stacks of a merge. This build does not hold its work yet: a run
// records "Result" "Failed" with one line naming the class. Class name
// "GenerateProfileStacks".
class GenerateProfileStacks : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Profile stacks"; }

    static constexpr const char* kClassName = "GenerateProfileStacks";
};

}  // namespace Tarnwick
