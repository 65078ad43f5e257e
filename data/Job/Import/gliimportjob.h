#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// GLI import into a new merge. This build does not hold its work yet: a run
// records "Result" "Failed" with one line naming the class. Class name
// "GliImportJob".
class GliImportJob : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "GLI import"; }

    static constexpr const char* kClassName = "GliImportJob";
};

}  // namespace Tarnwick
