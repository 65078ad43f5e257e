#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Pick time against offset statistics. This build does not hold its work
// yet: a run records "Result" "Failed" with one line naming the class. Class
// name "PVO_Job".
class PVO_Job : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Pick time against offset"; }

    static constexpr const char* kClassName = "PVO_Job";
};

}  // namespace Tarnwick
