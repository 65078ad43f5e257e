#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Pick text export by coordinates. This build does not hold its work yet: a
// run records "Result" "Failed" with one line naming the class. Class name
// "PickExport_XYP_Job".
class PickExport_XYP_Job : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "XYP pick export"; }

    static constexpr const char* kClassName = "PickExport_XYP_Job";
};

}  // namespace Tarnwick
