#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Synthetic reflection events. This build does not hold its work yet: a run
// records "Result" "Failed" with one line naming the class. Class name
// "SyntheticReflectors".
class SyntheticReflectors : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Synthetic reflectors"; }

    static constexpr const char* kClassName = "SyntheticReflectors";
};

}  // namespace Tarnwick
