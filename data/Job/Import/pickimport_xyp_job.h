#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <string>

namespace Tarnwick {

class JobOptions;

// Reads XYP pick text (picktext.h) into one pick column of every connection
// of a merge. Shots and receivers are matched by bin keys of their positions
// (trunc(x / bin + 0.5), the same for y) against the connection's unkilled
// shots and stations; a matched line stores its pick (-9999 below 0.5) under
// the pair, a later line replacing an earlier one, and a connection with
// matched lines writes its picks into its trace table, 0 for every pair the
// file does not give. The merge's picks change in all its connections or in
// none (`Program_Merge::picks_write_everywhere`), whatever ends the run. Only lines of exactly five tokens count; a line whose
// first four tokens do not begin with a number is skipped.
//
// A pick line whose pick is no finite number ("nan", "inf", text) refuses
// the file, and so does a file whose matched lines set no pick (all below
// 0.5: it would only erase the column): "Failed", named in one report, no
// pick changed. A run that stores its picks says in its summary how many
// picks it set, how many the file cleared and how many it cleared as not
// in the file, how many lines matched no shot and station and how many are
// not pick lines.
//
// Options: "Merge_Name", "VelmoraPath", "combShotOrRec" (0), "leBin" (20,
// 1 .. 2000), "pickName", "File", "Delimit" ("Space"; other values read
// commas), "Kill" (read; without effect, since the unmatched picks become 0
// anyway). A run that cannot reach its merge or its file records "Result"
// "Failed". Class name "PickImport_XYP_Job".
class PickImport_XYP_Job : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Import picks"; }

    // The counts of the last connection read.
    int64_t m_numLines = 0;
    int64_t m_tokensOk = 0;
    int64_t m_numValid = 0;
    int64_t m_numBadKey = 0;
    int64_t m_numBadShotKey = 0;
    int64_t m_numBadRecKey = 0;

    static constexpr const char* kClassName = "PickImport_XYP_Job";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
