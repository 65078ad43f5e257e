#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Trace-table modification. This build does not hold its work yet: a run
// records "Result" "Failed" with one line naming the class. Class name
// "TraceTableModJob".
class TraceTableModJob : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Trace table modification"; }

    static constexpr const char* kClassName = "TraceTableModJob";
};

}  // namespace Tarnwick
