#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Seismic import from a Cardovane project. This build does not hold its work
// yet: a run records "Result" "Failed" with one line naming the class. Class
// name "CardovaneDirectImport_Seismic".
class CardovaneDirectImport_Seismic : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Cardovane seismic import"; }

    static constexpr const char* kClassName = "CardovaneDirectImport_Seismic";
};

}  // namespace Tarnwick
