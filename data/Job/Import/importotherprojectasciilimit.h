#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The ASCII limit import of another project; its run does no work and says so. Class
// name "ImportOtherProjectAsciiLimit".
class ImportOtherProjectAsciiLimit : public Job_Base {
public:
    void run() override { result_nothing_to_do("this job does no work"); }
    std::string title() override { return "Other project ASCII limit import"; }

    static constexpr const char* kClassName = "ImportOtherProjectAsciiLimit";
};

}  // namespace Tarnwick
