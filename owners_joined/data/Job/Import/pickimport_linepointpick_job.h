#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// The line/point counterpart of the XYP pick import. It reads its options
// ("Merge_Name", "VelmoraPath", "pickName", "File", "Delimit", "Kill") and
// the merge, imports nothing and records "ResultFailed" with "line/point
// pick import is not available". Class name "PickImport_LinePointPick_Job".
class PickImport_LinePointPick_Job : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Import picks"; }

    static constexpr const char* kClassName = "PickImport_LinePointPick_Job";
    // The XYP import's options, which it reads.
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
