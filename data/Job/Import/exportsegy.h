#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// SEG-Y export. This build does not hold its work yet: a run records
// "Result" "Failed" with one line naming the class. Class name "ExportSegy".
class ExportSegy : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "SEG-Y export"; }

    static constexpr const char* kClassName = "ExportSegy";
};

}  // namespace Tarnwick
