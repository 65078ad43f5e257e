#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Surface-consistent residual statics on SEG-Y CMP data (sets
// "MergeGeometryModified" "True" when it changes the merge). This build does
// not hold its work yet: a run records "Result" "Failed" with one line
// naming the class. Class name "ResidualStatics_Segy".
class ResidualStatics_Segy : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Residual statics"; }

    static constexpr const char* kClassName = "ResidualStatics_Segy";
};

}  // namespace Tarnwick
