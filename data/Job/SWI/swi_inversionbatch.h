#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace Tarnwick {

class JobOptions;
class Program_Merge;
class SWI_Inversion_Results_Collection;
class SWI_Model;

// Inverts the dispersion picks of every location of a surface-wave model
// into layered shear-velocity profiles and saves them as one named inversion
// "<model>/inversions/<analysis_name>" (with its CSV export). Before
// inverting, the fundamental-mode picks are smoothed in space, frequency by
// frequency, on a filled and smoothed map; the smoothed picks live only in
// this job. Picks and thicknesses are divided by the model's unit factor, so
// the results are in metres.
//
// The same class is the job and each worker: workers take the locations in
// turn by index, each with its own `SWI_Inversion_New`, started 100 ms apart.
// Class name "SWI_InversionBatch".
class SWI_InversionBatch : public Job_Base {
public:
    SWI_InversionBatch();
    ~SWI_InversionBatch() override;

    void run() override;
    std::string title() override { return "SWI inversion"; }
    void run_subset();

    // max(2, 4 x hardware / 5), no more than the locations (at least 1).
    // `hardware` 0 asks the machine.
    static int32_t worker_count(int32_t hardware, size_t locations);

    static constexpr const char* kClassName = "SWI_InversionBatch";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int32_t kStartDelayMs = 100;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_Inversion_Results_Collection> m_collection;
    int32_t m_worker_index = 0;
    int32_t m_worker_count = 0;
    int32_t N = 0;
    int32_t MaxMode = 0;
    double m_total_thickness = 0.0;
    bool m_allow_thickness_update = true;
    double Rho = 0.0;
    double Poisson = 0.0;
    double VelocityStep = 0.0;
    double MinFreq = 0.0;
    double MaxFreq = 0.0;
    double EdgeWeight = 0.0;
    double EdgeRange = 0.0;
    double AnalysisDF = 0.0;
    // The hardware threads; 0 asks the machine (tests set it).
    int32_t m_hardware_threads = 0;
    // Set by `run`: the map cells and the workers it used.
    int32_t m_nx = 0;
    int32_t m_ny = 0;
    double m_cell = 0.0;
    int32_t m_workers_used = 0;
    // What became of the locations (pick lists), by worker and, after `run`,
    // for the job: inverted, or left out for want of a supergather in the
    // model (or of a list), of three fundamental-mode picks within the
    // frequency band, because the supergather could not be read, or because
    // the inversion holds no result of its id.
    struct Tally {
        int64_t inverted = 0;
        int64_t withoutSupergather = 0;
        int64_t fewPicks = 0;
        int64_t unread = 0;
        int64_t unheld = 0;
        void add(const Tally& o)
        {
            unheld += o.unheld;
            inverted += o.inverted;
            withoutSupergather += o.withoutSupergather;
            fewPicks += o.fewPicks;
            unread += o.unread;
        }
    };
    Tally m_tally;

private:
    void smooth_picks();

    // The job a worker reports its percentage through (worker 0 only).
    SWI_InversionBatch* m_job = nullptr;
    // Pick lists without a supergather: reported once, skipped everywhere.
    std::shared_ptr<std::set<int64_t>> m_bad_ids;
};

}  // namespace Tarnwick
