#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// 2-D profiles along model-grid lines. This build does not hold its work
// yet: a run records "Result" "Failed" with one line naming the class. Class
// name "GenerateProfileUsingGrid".
class GenerateProfileUsingGrid : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Profiles along grid lines"; }

    static constexpr const char* kClassName = "GenerateProfileUsingGrid";
};

}  // namespace Tarnwick
