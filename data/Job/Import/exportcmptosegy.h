#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// CMP gathers to SEG-Y. This build does not hold its work yet: a run records
// "Result" "Failed" with one line naming the class. Class name
// "ExportCmpToSegy".
class ExportCmpToSegy : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "CMP export to SEG-Y"; }

    static constexpr const char* kClassName = "ExportCmpToSegy";
};

}  // namespace Tarnwick
