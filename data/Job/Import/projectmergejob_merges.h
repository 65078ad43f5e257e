#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Copies the merges of another project. This build does not hold its work
// yet: a run records "Result" "Failed" with one line naming the class. Class
// name "ProjectMergeJob_Merges".
class ProjectMergeJob_Merges : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Project merge copy"; }

    static constexpr const char* kClassName = "ProjectMergeJob_Merges";
};

}  // namespace Tarnwick
