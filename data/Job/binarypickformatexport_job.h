#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Binary geometry and pick export. This build does not hold its work yet: a
// run records "Result" "Failed" with one line naming the class. Class name
// "BinaryPickFormatExport_Job".
class BinaryPickFormatExport_Job : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Binary pick export"; }

    static constexpr const char* kClassName = "BinaryPickFormatExport_Job";
};

}  // namespace Tarnwick
