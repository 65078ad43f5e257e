#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The offset sort of a merge (announced with "Event_OffsetCreated"). This
// build does not hold its work yet: a run records "Result" "Failed" with one
// line naming the class. Class name "OffsetSort".
class OffsetSort : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Offset sort"; }

    static constexpr const char* kClassName = "OffsetSort";
};

}  // namespace Tarnwick
