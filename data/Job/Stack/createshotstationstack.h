#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Shot and station stacks with a model. This build does not hold its work
// yet: a run records "Result" "Failed" with one line naming the class. Class
// name "CreateShotStationStack".
class CreateShotStationStack : public Job_Base {
public:
    void run() override { result_unavailable(kClassName); }
    std::string title() override { return "Shot/station stacks"; }

    static constexpr const char* kClassName = "CreateShotStationStack";
};

}  // namespace Tarnwick
