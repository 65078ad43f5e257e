#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

// Writes the picks of one pick column of every connection of a merge as XYP
// text (picktext.h): one line per trace whose pick is above 1.0, walking the
// trace tables with the merge geometry. A connection whose trace table lacks
// the column is reported once and writes nothing.
//
// Options: "Merge_Name", "VelmoraPath", "Delimit" ("Comma"; "Space" for
// blanks), "combShotOrRec" (0), "File", "pickName". An output file that
// cannot be opened prints "PickExport_XYP_Job::run() FAIL:  " and its name;
// that and an unreachable merge record "Result" "Failed". Class name
// "PickExport_XYP_Job".
class PickExport_XYP_Job : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Export picks"; }

    static constexpr const char* kClassName = "PickExport_XYP_Job";
};

}  // namespace Tarnwick
