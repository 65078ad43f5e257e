#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Synthetic 3-D seismic. This build does not hold its work yet: a run
// records "Result" "Failed" with one line naming the class. Class name
// "SyntheticExport".
class SyntheticExport : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Synthetic export"; }

    static constexpr const char* kClassName = "SyntheticExport";
};

}  // namespace Tarnwick
