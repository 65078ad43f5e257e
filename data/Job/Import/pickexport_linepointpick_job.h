#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Pick text export by line and point. This build does not hold its work yet:
// a run records "Result" "Failed" with one line naming the class. Class name
// "PickExport_LinePointPick_Job".
class PickExport_LinePointPick_Job : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Line/point pick export"; }

    static constexpr const char* kClassName = "PickExport_LinePointPick_Job";
};

}  // namespace Tarnwick
