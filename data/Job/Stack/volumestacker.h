#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// SEG-Y volume stacks. This build does not hold its work yet: a run records
// "Result" "Failed" with one line naming the class. Class name
// "VolumeStacker".
class VolumeStacker : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Volume stacker"; }

    static constexpr const char* kClassName = "VolumeStacker";
};

}  // namespace Tarnwick
