#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Gridded pick time against offset statistics. This build does not hold its
// work yet: a run records "Result" "Failed" with one line naming the class.
// Class name "PVO_Gridded_Job".
class PVO_Gridded_Job : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Gridded pick time against offset"; }

    static constexpr const char* kClassName = "PVO_Gridded_Job";
};

}  // namespace Tarnwick
