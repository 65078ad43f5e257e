#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The fully-connected network training job; its run does nothing (no
// libtorch here, so that job processes start without it). Class name
// "TorchTraining_FC".
class TorchTraining_FC : public Job_Base {
public:
    void run() override {}
    std::string title() override { return "Network training (FC)"; }

    static constexpr const char* kClassName = "TorchTraining_FC";
};

}  // namespace Tarnwick
