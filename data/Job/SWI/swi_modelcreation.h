#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Creation of a surface-wave model from gathers. This build does not hold
// its work yet: a run records "Result" "Failed" with one line naming the
// class. Class name "SWI_ModelCreation".
class SWI_ModelCreation : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "SWI model creation"; }

    static constexpr const char* kClassName = "SWI_ModelCreation";
};

}  // namespace Tarnwick
