#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class Program_Merge;

// Writes the traces of one merge ("Merge_Name" in "VelmoraPath"), gather by
// gather, into one or more SEG-Y files through the header dictionary
// "fsdict". Shot gathers ("rad_shot") or station gathers are visited in the
// order of a table column ("cmb_shot_col" or "cmb_station_col", ties by ID),
// limited by "leMaxGathers", offset range and the merge polygon; each gather
// is sorted, decimated, optionally disguised ("chk_obfuscate") and given
// noise ("chk_noise": every sample is scaled by 1000 and a smoothed random
// noise is added to a share of the traces, from a generator seeded {1}).
//
// File names: "fsout" without the last extension of its file name is the
// root; one file is "<root>.sgy", a split into "leFileCount" files gives
// "<root>_<k>_of_<n>.sgy", each holding up to N / n + 1 gathers. A missing
// merge, root or merge name, a header dictionary that cannot be read or
// holds a refused line, a merge that gives nothing to export
// (mergejob_refuse_export: a damaged or empty table, a dataset that could
// not be opened), or an "fsout" that leaves no root, record "Result"
// "Failed" and write nothing; so does ("nothing to do") a run that keeps no
// trace. The files are written aside and put at their names together, each
// in one rename, once the last is whole (PendingFiles): a file that cannot
// be made or written, a name that another run writes now, or a kill leaves
// every file at those names as it was. "ResultSuccess" once every file
// is in place.
class ExportSegy : public Job_Base {
public:
    ExportSegy();
    ~ExportSegy() override;

    void run() override;
    std::string title() override { return "Export SEGY"; }

    // The root of the output names: the text trimmed, its file name without
    // its last extension; empty when no name is left.
    static std::string file_root(const std::string& fsout);

    static constexpr const char* kClassName = "ExportSegy";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    // The reference point and angle of the coordinate disguise.
    static constexpr double kDisguiseEasting = 500000.0;
    static constexpr double kDisguiseNorthing = 4000000.0;
    static constexpr double kDisguiseDegrees = 37.0;

    std::shared_ptr<Program_Merge> m_merge;
    // The files written by the last run, in order.
    std::vector<std::string> m_written;
};

}  // namespace Tarnwick
