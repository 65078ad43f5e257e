#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The synthetic-pick job of the AANS models; its run does no work and says so. Class
// name "AANS_Job_SyntheticPick".
class AANS_Job_SyntheticPick : public Job_Base {
public:
    void run() override { result_nothing_to_do("this job does no work"); }
    std::string title() override { return "AANS synthetic picks"; }

    static constexpr const char* kClassName = "AANS_Job_SyntheticPick";
};

}  // namespace Tarnwick
