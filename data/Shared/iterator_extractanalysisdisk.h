#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Branch;
class Dataset_Base;
class DiskTable_Base;
class TomoInversion_Tables;

// The work of one extraction thread: filled by the merge before the thread
// starts, the analysis table left in it by the extraction. Each job holds
// its own branch set, so threads share only the (read-only) merge geometry.
struct AnalysisExtractionJob {
    std::shared_ptr<Dataset_Base> m_dataset;
    std::shared_ptr<DiskTable_Base> m_table;
    // Delay-time extraction only; may be null (then no trace lies on a
    // branch).
    std::shared_ptr<Branch> m_branch;
    std::string m_pickColumnName;
    // A fresh scratch folder for the analysis table.
    RootPath m_scratchFolder;
    std::shared_ptr<TomoInversion_Tables> m_geometry;
    // Only disk rows that are multiples of it are kept; at least 1.
    int64_t AnalysisDecimation = 1;
    // Tomography extraction only.
    double AnalysisMinOffset = 0.0;
    double m_maxOffset = 0.0;
    float m_pickShift = 0.0f;
    // Why the walk of the dataset stopped before its end (the iterator's
    // `failure`); empty when the table holds every trace.
    std::string m_failure;
};

// Builds the compact analysis tables of one dataset of a merge: temporary
// fixed-width disk tables holding, for every usable picked trace, the merge's
// shot and station rows, offset, azimuth and pick, plus the refractor branch
// (delay time) or the trace's dataset and disk row (tomography). Rows go to
// disk in batches of a little over 2,000,000, so memory stays bounded.
class Iterator_ExtractAnalysisDisk {
public:
    // "ShotRow", "StationRow", "Branch" (int32), "Offset", "Azimuth", "Pick"
    // (float). Killed traces, rows off the decimation, picks of 5 or less and
    // traces on no branch are dropped.
    static void extract_dt(AnalysisExtractionJob& job);
    // "ConnectionID", "TraceRowA", "TraceRowB", "ShotRow", "StationRow"
    // (int32), "Offset", "Azimuth", "Pick" (float). Offsets below a quarter of
    // the maximum are never decimated; offsets outside [minimum, maximum) and
    // shifted picks of 10 or less are dropped.
    static void extract_tomo(AnalysisExtractionJob& job);

    static constexpr int64_t kBatchRows = 2000000;
    static constexpr int64_t kRowSplit = 1000000;
};

}  // namespace Tarnwick
