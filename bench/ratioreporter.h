#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Tarnwick {

// One line of the closing list: the time of `ours` over the time of
// `reference`, both full run names as the table shows them
// ("BM_FFT1D_FFTW/1024", "bare Qt program/real_time").
struct Ratio {
    std::string label;
    std::string ours;
    std::string reference;
};

// Console output as usual (coloured on a terminal only), keeping the real time
// per iteration of every benchmark: the median of repeated runs, else the one
// run. Runs that stopped with an error are not kept.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter();
    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds per iteration of the named run; negative when it did not run.
    double seconds(const std::string& name) const;
    // The title, then one line per ratio whose two runs both ran.
    void printRatios(const std::string& title, const std::vector<Ratio>& ratios) const;

private:
    std::map<std::string, double> m_seconds;
};

// What a program does around the runs: `beforeRuns` once the flags are read
// (cross-checks, sizes worth printing; false makes the exit code 1, the runs
// still go), `afterRatios` below the list.
struct RatioSteps {
    std::function<bool()> beforeRuns;
    std::function<void(const RatioReporter&)> afterRatios;
};

extern const char* const kRatioTitle;

// The main of a benchmark program: reads the benchmark flags, runs every
// selected benchmark with a RatioReporter and prints the ratios under the
// title. Returns the exit code: 1 for unknown flags or a failed check.
int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios, const std::string& title = kRatioTitle,
                  const RatioSteps& steps = {});

// Keeps Qt's messages on standard error to warnings and worse, without the
// offscreen platform's notices of what it does not support (once; the main
// of every program does it).
void keepQtFindings();

// Puts "--benchmark_enable_random_interleaving=true" first among the
// arguments, so that repetitions of the compared runs alternate on a busy
// machine (a later flag on the command line still wins).
void interleaveRepetitions(int& argc, char**& argv);
// A folder template for QTemporaryDir on the memory file system /dev/shm
// where there is one (files there cost no disk flushes), else below `fallback`.
std::string scratchTemplate(const std::string& fallback);
// Where the session gives Qt no runtime folder (XDG_RUNTIME_DIR), makes
// `folder` one, the user's alone, as Qt asks for.
void keepRuntimeFolder(const std::string& folder);
// Qt's windows offscreen, with a runtime folder of the program's own where
// the session gives none (removed at the end); before the application
// object is made.
void offscreenQt();

}  // namespace Tarnwick
