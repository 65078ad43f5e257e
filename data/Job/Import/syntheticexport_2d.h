#pragma once

#include "data/Job/job_base.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace Tarnwick {

class JobOptions;
class Gather;
class PendingFile;
class PendingFiles;
class SegyDictionary;
class SegyExporter;

// Randomly placed synthetic 2-D lines over a survey area with a
// three-refractor near-surface model and a sine-wave topography. Each line
// gets "line_<n>.gli" in "<fs>/<leName>" (shots and first-break picks of the
// traces within the maximum offset) and, with "chkSegy", "seismic_<n>.sgy" of
// 18 Hz Ricker arrivals in noise. The line placement and every trace's noise
// come from Mersenne-Twister generators seeded by `m_seedSource` (the
// system's random device unless a test sets fixed seeds), so runs differ
// unless seeded.
//
// Options (defaults and limits in `run`): "fs", "leName", "chkSegy",
// "leLineLength" (km), "leMaxOffset", "leShotSpacing", "leRecSpacing",
// "leWidth", "leHeight" (km), "leSurfaceElev", "leSurfaceSineAmp",
// "leSurfaceSineLength", "leV0" .. "leV3", "leZ1" .. "leZ3",
// "leLineOrientation" (degrees), "chk_orthogonal", "leCountGLI". A missing
// folder, a refused name, a non-finite orientation, lines whose traces would
// need more memory than the process can be given (memory_refusal, asked
// before any is made) or a file that cannot be written end the run with
// "Result" "Failed"; a run that wrote every line's
// files records "Success". Every file is written under a temporary name, and
// all of them move to their own once the last line is whole (PendingFiles),
// so a run that fails or is stopped leaves none of them: never a line file
// that reads as a shorter line, nor some lines that read as a smaller
// survey. Every name is claimed before any work: one that cannot take a
// file fails the run at once, naming it, with "nothing written".
// Class name "SyntheticExport_2D".
class SyntheticExport_2D : public Job_Base {
public:
    SyntheticExport_2D();
    ~SyntheticExport_2D() override;
    void run() override;
    std::string title() override { return "Synthetic export"; }

    // The seeds of the generators: the line placement takes one, every
    // synthesised trace one more.
    std::function<uint32_t()> m_seedSource;

    // The traces of the last run, and the azimuth of each accepted line.
    int64_t m_totalTraces = 0;
    std::vector<double> m_azimuths;

    static constexpr const char* kClassName = "SyntheticExport_2D";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int32_t kSamples = 800;
    // The traces a line's gather holds before they are written.
    static constexpr int32_t kFlushTraces = 100000;
    // About the bytes of a GLI line, and the most shot-receiver pairs one run
    // may try (some minutes of work).
    static constexpr double kGliTraceBytes = 64.0;
    static constexpr double kMaxPairs = 2000000000.0;

private:
    double surface(double x, double y) const;
    // A uniform number in [0, 1) from two draws.
    static double uniform(std::mt19937& g);
    // Starts the next SEG-Y file, `file`, a member of the run's files.
    void segy_start(PendingFile& file);
    void segy_flush(bool timed);

    double m_width = 0.0, m_height = 0.0;
    double m_e = 1500.0, m_a = 50.0, m_l = 1500.0;
    std::shared_ptr<Gather> m_gather;
    int32_t m_slots[12] = {};
    std::shared_ptr<SegyDictionary> m_dictionary;
    std::shared_ptr<SegyExporter> m_exporter;
    // The SEG-Y file being written, under its temporary name.
    PendingFile* m_segyFile = nullptr;
    int64_t m_tracesInFile = 0;
    Stopwatch m_stopwatch;
};

}  // namespace Tarnwick
