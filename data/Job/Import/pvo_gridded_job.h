#pragma once

#include "data/Job/Import/pvo_job.h"
#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class JobOptions;
class AANS_Profile_Test1D;
class Array_Double_2D;

// The fit of one centre of the gridded pick-versus-offset statistics, run on
// a worker thread: its histogram's cells become the points of a
// one-dimensional fit, and a centre whose offsets cover enough of the range
// (smallest offset at most 0.4 H, largest at least 0.6 H, span at least
// 0.3 H, H the largest offset added to any centre) and whose fit succeeds is
// written to "<folder>/<ix>_<iy>": int32 magic 6662982, int32 version 1000,
// the record ("IndexX", "IndexY", the bins' keys, "CenterSpacing",
// "Radius"), the histogram, the velocity function and the fit's modelled
// points. It reads only its own histogram and writes only its own file.
class PVO_Thread {
public:
    void run();

    int32_t IndexX = 0;
    int32_t IndexY = 0;
    std::shared_ptr<Array_Double_2D> m_histogram;
    RootPath m_folder;
    std::string m_pickName;
    double m_centerSpacing = 5000.0;
    double m_radius = 5000.0;
    PVO_Bins m_bins;
    double m_halfMaxOffset = 5000.0;
    double m_minSpan = 0.0;
    double m_minLargestOffset = 0.0;
    double m_maxSmallestOffset = 0.0;
    std::shared_ptr<AANS_Profile_Test1D> m_fit;
    // Whether the run wrote its file.
    bool m_written = false;
    // The file the run could not write; names nothing when it wrote it or
    // had none to write.
    RootPath m_failedFile;

    static constexpr int32_t kMagic = 6662982;
    static constexpr int32_t kVersion = 1000;
};

// The pick-versus-offset statistics on a square grid of centres (ix d,
// iy d): a centre exists where a shot or a station lies closer than half the
// radius r to it; every accepted trace adds to the histogram of each centre
// within r of its midpoint among the 5 x 5 keys around its nearest one; the
// centres are fitted by `PVO_Thread`s, at most 33 at a time, into
// "<merge>/PVO_Gridded/<le_name>/", with the index "Description.file":
// int32 magic 10022982, int32 version 1000, the record (the bins' keys,
// "Pick", "CenterSpacing", "Radius") and the keys of every centre in
// order.
//
// Options: as `PVO_Job` without the polygon requirements, and
// "le_bin_center" (d, 5000, 200 .. 30000), "le_bin_radius" (r, 5000,
// 20 .. 30000). Empty geometry gives no centres and an index without keys.
// "Result" "Success" once the index is written. Class name
// "PVO_Gridded_Job".
class PVO_Gridded_Job : public Job_Base {
public:
    void run() override;
    std::string title() override { return "T vs X, gridded"; }

    // Runs the fits, each on a thread of its own, joining every kBatch
    // threads; a thread that cannot start (or every one, with `refuse`) is
    // reported and its fit runs here. The batch sizes.
    static std::vector<int32_t> fits_run(const std::vector<std::shared_ptr<PVO_Thread>>& fits, bool refuse);

    // The centres of the last run and the sizes of their thread batches.
    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<Array_Double_2D>> m_centres;
    std::vector<int32_t> m_batches;
    // The largest offset added to a centre.
    double m_largestOffset = 0.0;
    // Test hook: makes every thread start fail, so the centres run here.
    bool m_refuseThreads = false;

    static constexpr const char* kClassName = "PVO_Gridded_Job";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int32_t kMagic = 10022982;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kBatch = 33;
    // The most centre keys a survey's extent may span.
    static constexpr int64_t kMaxKeys = 100000000;
};

}  // namespace Tarnwick
