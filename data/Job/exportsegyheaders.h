#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Trace header text export. This build does not hold its work yet: a run
// records "Result" "Failed" with one line naming the class. Class name
// "ExportSegyHeaders".
class ExportSegyHeaders : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "SEG-Y header export"; }

    static constexpr const char* kClassName = "ExportSegyHeaders";
};

}  // namespace Tarnwick
