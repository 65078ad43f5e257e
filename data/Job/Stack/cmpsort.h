#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The CMP sort of a merge. This build does not hold its work yet: a run
// records "Result" "Failed" with one line naming the class. Class name
// "CMPSort".
class CMPSort : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "CMP sort"; }

    static constexpr const char* kClassName = "CMPSort";
};

}  // namespace Tarnwick
