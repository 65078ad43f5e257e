#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Binary geometry and pick import into a new merge. This build does not hold
// its work yet: a run records "Result" "Failed" with one line naming the
// class. Class name "BinaryImportJob".
class BinaryImportJob : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Binary import"; }

    static constexpr const char* kClassName = "BinaryImportJob";
};

}  // namespace Tarnwick
