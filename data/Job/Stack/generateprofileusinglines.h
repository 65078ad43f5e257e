#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

class JobOptions;

// One profile ("Profile_<n>") along each polyline of the buffer "Profiles",
// with bins every "m_le_bin_spacing" along its segments, filled with every
// trace whose midpoint lies within "m_le_bin_radius" of a bin centre. Class
// name "GenerateProfileUsingLines".
class GenerateProfileUsingLines : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Generate profiles"; }

    static constexpr const char* kClassName = "GenerateProfileUsingLines";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
