#pragma once

#include "data/Job/job_base.h"

#include <string>

namespace Tarnwick {

class JobOptions;

// Writes the geometry and one pick version of a merge as one GLI text file:
// a "shot" line per unkilled gather of the merge's order (station gathers in
// a merge ordered by station), then a "trace" line per trace of that gather,
// optionally limited to the merge polygon ("polygon.csv", 3 vertices or more)
// on both the gather's and the traces' positions. Every number (coordinates,
// elevations, Depth, Uphole, picks) in the shortest text that reads back as
// the value stored (format_shortest_c; a value held in a float column as
// the float's), in the C locale.
//
// Options: "Merge_Name", "VelmoraPath", "pickName" ("Pick_User"), "poly",
// "file" (a PickText::ExportFile; refused before the run where no output
// may be written, declaredOptions). "ResultSuccess" once the file is
// written; "Failed" with why for a merge that cannot be reached or
// gives nothing to export (mergejob_refuse_export; "nothing to do" when no
// dataset has the pick column), a run that writes no gather ("nothing to
// do", no file) and a file that cannot be written (removed then). Class name
// "Gli3DExport_Job".
class Gli3DExport_Job : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Export GLI3D"; }

    static constexpr const char* kClassName = "Gli3DExport_Job";
    // The options the job reads through its declaration: the output file.
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
