#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class DataStore;
class Histogram;
class Program_Merge;

// The running sums of one shot or one station of the quality-control flow.
// The count starts at 1e-10, so that a shot or station without analysed
// traces gets averages of 0.
struct Flow_QC_Entry {
    explicit Flow_QC_Entry(int32_t id) : m_id(id) {}

    void reset();
    // The first update after a reset takes the peak and the noise as the
    // maxima; later ones keep the larger values.
    void update(double amplitude, double peak, double noise);

    int32_t m_id = 0;
    double m_count = 1e-10;
    double m_amplitudeSum = 0.0;
    double m_amplitudeMax = 0.0;
    double m_noiseMax = 0.0;
    double m_noiseSum = 0.0;
};

// The amplitude quality control of a merge: the noise (the window ratio of
// the working samples over the noise window, Array_Float_1D::window_ratio)
// and the amplitude (sum of the absolute samples) of every analysed trace,
// summarised per shot and per station into the float columns "NoiseAvg",
// "NoiseMax", "AmpAvg" and "AmpMax" of the merge's shot and station tables
// (saved into their table folders), and the two histograms
// "NoiseHistogram.csv" (0 to 1, 100 bins) and "RmsHistogram.csv" (0 to 5
// times the mean amplitude, 200 bins) in the merge folder. Every gather is
// read twice: the first pass fixes the amplitude histogram's range.
//
// Options: "Merge_Name", "VelmoraPath", "le_window" (ms, 200), and the flags
// "chk_traces", "chk_shots" and "chk_stations" (include killed traces, the
// traces of killed shots, of killed stations; all false).
//
// "Result" is "Success" once the columns and histograms are saved; "Failed"
// for a merge or data root that does not exist, a merge without shot or
// station gathers, and a save that did not succeed. Class name "Flow_QC".
class Flow_QC : public Job_Base {
public:
    Flow_QC();
    ~Flow_QC() override;

    void run() override;
    std::string title() override { return "QC flow"; }

    static constexpr const char* kClassName = "Flow_QC";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();

    std::shared_ptr<Histogram> m_noiseHistogram;
    std::shared_ptr<Histogram> m_amplitudeHistogram;
    double m_window = 200.0;
    bool m_includeKilledTraces = false;
    bool m_includeKilledShots = false;
    bool m_includeKilledStations = false;
    std::map<int32_t, std::shared_ptr<Flow_QC_Entry>> m_shots;
    std::map<int32_t, std::shared_ptr<Flow_QC_Entry>> m_stations;
    std::shared_ptr<Program_Merge> m_merge;

private:
    std::shared_ptr<Flow_QC_Entry>& entry(std::map<int32_t, std::shared_ptr<Flow_QC_Entry>>& entries, int32_t id);
    // Writes the four columns of one table from its entries and saves them;
    // false when a save failed.
    [[nodiscard]] bool columns_save(bool shots);
};

}  // namespace Tarnwick
