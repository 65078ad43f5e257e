#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// SEG-Y import into datasets. This build does not hold its work yet: a run
// records "Result" "Failed" with one line naming the class. Class name
// "SegyImportHDF5".
class SegyImportHDF5 : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "SEG-Y import"; }

    static constexpr const char* kClassName = "SegyImportHDF5";
};

}  // namespace Tarnwick
