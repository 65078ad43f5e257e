#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

class JobOptions;

// Writes the picks of one pick column of every connection of a merge as XYP
// text (picktext.h): one line per trace whose pick is above 1.0, walking the
// trace tables with the merge geometry. A connection whose trace table lacks
// the column is reported once and writes nothing.
//
// Options: "Merge_Name", "VelmoraPath", "Delimit" ("Comma"; "Space" for
// blanks), "combShotOrRec" (0), "File", "pickName". The file is written as a
// PickText::ExportFile. "ResultSuccess" once the file is written; "Failed"
// with why for an unreachable merge, one that gives nothing to export
// (mergejob_refuse_export: a damaged or empty table, a dataset that could
// not be opened; "nothing to do" when no dataset has the pick column), an
// export without a line ("nothing to do", no file) and a file that cannot
// be written (removed then). Class name "PickExport_XYP_Job".
class PickExport_XYP_Job : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Export picks"; }

    static constexpr const char* kClassName = "PickExport_XYP_Job";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
