#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// VNS tomography iterations on the CPU, optionally a joint inversion with
// residual statics. This build does not hold its work yet: a run records
// "Result" "Failed" with one line naming the class. Class name
// "TomoVNSJob_CPU".
class TomoVNSJob_CPU : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "VNS tomography"; }

    static constexpr const char* kClassName = "TomoVNSJob_CPU";
};

}  // namespace Tarnwick
