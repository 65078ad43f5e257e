#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Pick modifications of the trace table. This build does not hold its work
// yet: a run records "Result" "Failed" with one line naming the class. Class
// name "TraceTableModification".
class TraceTableModification : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Pick modification"; }

    static constexpr const char* kClassName = "TraceTableModification";
};

}  // namespace Tarnwick
