#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Batch inversion of picked dispersion curves. This build does not hold its
// work yet: a run records "Result" "Failed" with one line naming the class.
// Class name "SWI_InversionBatch".
class SWI_InversionBatch : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "SWI batch inversion"; }

    static constexpr const char* kClassName = "SWI_InversionBatch";
};

}  // namespace Tarnwick
