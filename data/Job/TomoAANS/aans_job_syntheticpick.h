#pragma once

#include "data/Job/job_base.h"
#include "data/Job/joboptions.h"
#include "data/Shared/hdr.h"

#include <string>

namespace Tarnwick {

// The synthetic-pick job of the AANS models; its run does no work and says so. Class
// name "AANS_Job_SyntheticPick".
class AANS_Job_SyntheticPick : public Job_Base {
public:
    void run() override { result_nothing_to_do("this job does no work"); }
    std::string title() override { return "AANS synthetic picks"; }

    // The model the window names, which a job of no work does not open.
    static const JobOptions& declaredOptions()
    {
        static const JobOptions options{JobOption::ignored(Hdr::ModelName_AANS)};
        return options;
    }

    static constexpr const char* kClassName = "AANS_Job_SyntheticPick";
};

}  // namespace Tarnwick
