#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Trains a segmentation network (it will load libtorch on demand; no
// libtorch here, so that job processes start without it). This build does
// not hold its work yet: a run records "Result" "Failed" with one line
// naming the class. Class name "TorchTraining".
class TorchTraining : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Network training"; }

    static constexpr const char* kClassName = "TorchTraining";
};

}  // namespace Tarnwick
