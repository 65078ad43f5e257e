#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class Program_Merge;

// Writes the CMP gathers of one of a merge's CMP sorts ("sort") into the
// SEG-Y file "fsout", bin by bin in inline-major order. Each gather gets the
// merge geometry, offsets and polarity, keeps the offsets in ["leMinOff",
// "leMaxOff"], runs through the "Stream", and with a velocity set
// ("Velocity", 3 characters or more) is corrected for normal moveout on a
// 4 ms axis from "leMinTime" (count = int(int(leMaxTime - leMinTime) * 0.25
// + 1), at least 1) with velocities interpolated at the bin centre. Every
// trace is labelled ("Trace", "Inline"/"Crossline"/"CdpX"/"CdpY"); bins left
// with fewer than 2 traces are not written. The dictionary "fsdict" is
// completed with the missing entries Inline, Crossline, CdpX, CdpY and
// Offset (int32 at bytes 121, 125, 129, 133, 137) and written back with the
// first bin written.
//
// "ResultFailed": no merge or data root, a merge that cannot be opened
// or gives nothing to export (mergejob_refuse_export), a damaged stream, a
// file that cannot be written (removed then), or ("nothing to do") no bin
// written. "Success" once the file is written.
class ExportCmpToSegy : public Job_Base {
public:
    ExportCmpToSegy();
    ~ExportCmpToSegy() override;

    void run() override;
    std::string title() override { return "CMP ==> SEGY"; }

    // Samples of a corrected trace for the time range (ms): 4 ms apart, at
    // least 1.
    static int32_t sample_count(double minTime, double maxTime);

    static constexpr const char* kClassName = "ExportCmpToSegy";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr float kDigi = 4.0f;
    static constexpr float kStretchMutePercent = 25.0f;
    static constexpr double kVelocityBinSize = 1000.0;

    std::shared_ptr<Program_Merge> m_merge;
    // Bins and traces written by the last run.
    int64_t m_gathersWritten = 0;
    int64_t m_tracesWritten = 0;
};

}  // namespace Tarnwick
