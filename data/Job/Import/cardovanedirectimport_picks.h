#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Pick import from a Cardovane project. This build does not hold its work
// yet: a run records "Result" "Failed" with one line naming the class. Class
// name "CardovaneDirectImport_Picks".
class CardovaneDirectImport_Picks : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Cardovane pick import"; }

    static constexpr const char* kClassName = "CardovaneDirectImport_Picks";
};

}  // namespace Tarnwick
