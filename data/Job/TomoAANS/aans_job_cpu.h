#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// AANS tomography iterations on the CPU, one model per merge or model, on
// worker threads. This build does not hold its work yet: a run records
// "Result" "Failed" with one line naming the class. Class name
// "AANS_Job_CPU".
class AANS_Job_CPU : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "AANS tomography"; }

    static constexpr const char* kClassName = "AANS_Job_CPU";
};

}  // namespace Tarnwick
