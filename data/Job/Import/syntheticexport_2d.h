#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Synthetic 2-D seismic. This build does not hold its work yet: a run
// records "Result" "Failed" with one line naming the class. Class name
// "SyntheticExport_2D".
class SyntheticExport_2D : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Synthetic 2-D export"; }

    static constexpr const char* kClassName = "SyntheticExport_2D";
};

}  // namespace Tarnwick
