#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The ASCII limit import of another project; its run does nothing. Class
// name "ImportOtherProjectAsciiLimit".
class ImportOtherProjectAsciiLimit : public Job_Base {
public:
    void run() override {}
    std::string title() override { return "Other project ASCII limit import"; }

    static constexpr const char* kClassName = "ImportOtherProjectAsciiLimit";
};

}  // namespace Tarnwick
