#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

class JobOptions;

// Writes the picks of one pick version of a merge as line/point text
// (picktext.h): the gathers of every row of the merge's order table, killed
// rows included, one line per trace whose pick is above 5.0, with the shot
// and station line and point numbers rounded to integers.
//
// Options as the XYP export ("Merge_Name", "VelmoraPath", "Delimit",
// "combShotOrRec", "File", "pickName") and the same results and refusals.
// Class name "PickExport_LinePointPick_Job".
class PickExport_LinePointPick_Job : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Export picks"; }

    static constexpr const char* kClassName = "PickExport_LinePointPick_Job";
    // The options the job reads, with their ranges and defaults (those of
    // the XYP export).
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
