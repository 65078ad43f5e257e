#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Batch picking of surface-wave dispersion curves. This build does not hold
// its work yet: a run records "Result" "Failed" with one line naming the
// class. Class name "SWI_BatchPicker".
class SWI_BatchPicker : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "SWI batch picker"; }

    static constexpr const char* kClassName = "SWI_BatchPicker";
};

}  // namespace Tarnwick
