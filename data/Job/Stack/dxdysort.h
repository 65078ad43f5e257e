#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The DX/DY sort of a merge (announced with "Event_DXDYCreated"). This build
// does not hold its work yet: a run records "Result" "Failed" with one line
// naming the class. Class name "DxDySort".
class DxDySort : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "DX/DY sort"; }

    static constexpr const char* kClassName = "DxDySort";
};

}  // namespace Tarnwick
