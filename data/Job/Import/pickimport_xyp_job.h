#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Pick text import by coordinates. This build does not hold its work yet: a
// run records "Result" "Failed" with one line naming the class. Class name
// "PickImport_XYP_Job".
class PickImport_XYP_Job : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "XYP pick import"; }

    static constexpr const char* kClassName = "PickImport_XYP_Job";
};

}  // namespace Tarnwick
