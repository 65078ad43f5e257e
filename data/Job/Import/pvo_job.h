#pragma once

#include "data/Job/job_base.h"
#include "data/Job/jobestimate.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class AANS_Profile_Test1D;
class Array_Double_2D;
class DataStore;
class JobOptions;
class Dataset_Base;
class Iterator_DiskTableWithMergeGeometry;
class Program_Merge;

// The binning of picks by offset and time shared by the pick-versus-offset
// jobs: OffsetCount = trunc(maxOffset / offsetBin) + 1 offset bins,
// TimeCount = trunc(maxTime / timeBin) + 1 time bins, bin centres at
// (i + 0.5) bin, and a one-dimensional fit of max(1, trunc(maxOffset * 0.5 /
// offsetBin)) depth cells of the offset bin's size.
struct PVO_Bins {
    // "le_max_off" (10000, 5 .. 200000), "le_bin_off" (25, 5 .. 2000),
    // "le_max_time" (3000, 5 .. 20000), "le_bin_time" (5, 2 .. 2000): a part
    // of the declarations of the jobs that read the bins.
    static const JobOptions& declaredOptions();
    void read(const JobRecord& options);

    // A pick accepted for the statistics: above 0, below the maximum time,
    // and an offset below the maximum offset.
    bool accepted(double pick, double offset) const { return pick > 0.0 && pick < maxTime && offset < maxOffset; }
    // The bins of an accepted pick; false when either lies outside.
    bool bin(double offset, double pick, int32_t& i, int32_t& j) const
    {
        const double fi = std::trunc(offset * offsetScale);
        const double fj = std::trunc(pick * timeScale);
        if (!(fi >= 0.0 && fi < offsetCount && fj >= 0.0 && fj < timeCount)) return false;
        i = static_cast<int32_t>(fi);
        j = static_cast<int32_t>(fj);
        return true;
    }
    double offsetCentre(int32_t i) const { return (i + 0.5) * offsetBin; }
    double timeCentre(int32_t j) const { return (j + 0.5) * timeBin; }
    std::shared_ptr<Array_Double_2D> histogram() const;
    // What `histograms` histograms of these bins take, for `who`: each held
    // in memory with its copy in the record saved, and written into
    // `folder`; a histogram of more than `kMaxBins` bins is more than a run
    // may do.
    JobEstimate estimate(const std::string& who, double histograms, const RootPath& folder) const;
    // 2,000 x 10,000 bins.
    static constexpr double kMaxBins = 20000000.0;
    // The statistics' keys: "OffsetMax", "OffsetBin", "OffsetCount",
    // "TimeMax", "TimeBin", "TimeCount".
    void store(DataStore& record) const;

    double maxOffset = 10000.0;
    double offsetBin = 25.0;
    double maxTime = 3000.0;
    double timeBin = 5.0;
    int32_t offsetCount = 401;
    int32_t timeCount = 601;
    int32_t cellCount = 200;
    double offsetScale = 0.04;
    double timeScale = 0.2;
};

// Adds every histogram cell of a count of at least 0.9999 to the fit as
// (count, time centre, offset centre), offset bins outer.
void pvo_fit_points(const Array_Double_2D& histogram, const PVO_Bins& bins, AANS_Profile_Test1D& fit);
// The velocity function of a solved fit: (k * offsetBin, 1000 / slowness of
// cell k) for the cells above the deepest ray depth (cells of no slowness
// left out).
std::vector<std::pair<double, double>> pvo_velocity_function(const AANS_Profile_Test1D& fit, const PVO_Bins& bins);

// The pick-versus-offset jobs refuse a pick column as the delay-time and
// tomography jobs do: one report and "Result" "Failed", nothing saved.
// Before the walk: a column that no dataset of the merge has (true when
// refused). After it: no accepted pick (`accepted` 0) inside `limits`.
bool pvo_refuse_column(Job_Base& job, const char* className, Program_Merge& merge, const std::string& pickName);
bool pvo_refuse_no_picks(Job_Base& job, const char* className, const std::string& pickName, int64_t accepted,
                         const std::string& limits);

// Walks one connection's trace table with the merge geometry, looking the
// pick column up in every row window; a connection without it is reported
// once and yields no picks (its traces still come, with the missing pick).
class PVO_Walk {
public:
    PVO_Walk(const std::shared_ptr<Iterator_DiskTableWithMergeGeometry>& walk, const std::string& className,
             int connection, const std::string& pickName);
    bool next();
    Iterator_DiskTableWithMergeGeometry& it() { return *m_walk; }

private:
    std::shared_ptr<Iterator_DiskTableWithMergeGeometry> m_walk;
    std::string m_className;
    int m_connection;
    std::string m_pickName;
    bool m_reported = false;
};

// Bins the picks of one pick column of a merge by offset and time, counts
// the accepted traces per model-grid node of their midpoints, fits a
// one-dimensional velocity-depth function to the binned curve and stores all
// of it as "<merge>/PVO/<le_name>.pvo": int32 magic 100982, int32 version
// 1001, the record (the bins' keys, "Pick", "PolygonUsed"), the histogram,
// the fold map, the model grid, the merge polygon, the velocity function and
// the fit's modelled (offset, time) points.
//
// Options: "Merge_Name", "VelmoraPath", "le_name", "cmb" (the pick column),
// the bins' options, "PickerShotPolygonRequirement" and
// "PickerStationPolygonRequirement" (0 .. 2: none, inside, outside; both 0
// with a polygon of fewer than 3 vertices). "Result" "Success" once the file
// is written, "Failed" without merge, with a refused name or an unwritten
// file. Class name "PVO_Job".
class PVO_Job : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Pick time vs offset"; }

    // The accepted traces of the last run.
    int64_t m_accepted = 0;

    static constexpr const char* kClassName = "PVO_Job";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int32_t kMagic = 100982;
    static constexpr int32_t kVersion = 1001;
};

}  // namespace Tarnwick
