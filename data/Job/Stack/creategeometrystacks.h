#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Branch stacks per shot and station. This build does not hold its work yet:
// a run records "Result" "Failed" with one line naming the class. Class name
// "CreateGeometryStacks".
class CreateGeometryStacks : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Geometry stacks"; }

    static constexpr const char* kClassName = "CreateGeometryStacks";
};

}  // namespace Tarnwick
