#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick {

class JobOptions;

// A synthetic 3-D reflection data set as one SEG-Y file: a gather of
// regularly spaced offsets on every 25 m CMP bin, each trace random noise
// (its level varying from west to east) plus a list of reflection events
// with nonhyperbolic moveout and an amplitude that changes with the square
// of the offset, as 18 Hz Ricker wavelets. One gather (inline) is held at a
// time; the noise comes from one generator seeded with {1}.
//
// Options: "fs" (the SEG-Y file), "leDigi", "leTraceTime", "leTraceCount",
// "leMaxOffset", "leNoiseWest", "leNoiseEast", "leNoiseNumFilt", "leWidth",
// "leHeight" (km), "num_events" and per event i "list_t0<i>", "list_v<i>",
// "list_eta<i>", "list_a0<i>", "list_a1<i>", each within its declared range.
// An event of no amplitude at either offset (one the record does not hold) is
// left out with one line. An unwritable file,
// or inlines that would need more memory than the process can be given
// (memory_refusal, asked before any is made), record "ResultFailed", a
// whole file "Success". The file is written
// under a temporary name (PendingFile) and moved to its own once whole.
// Class name "SyntheticReflectors".
class SyntheticReflectors : public Job_Base {
public:
    void run() override;
    std::string title() override { return "Synthetic export"; }

    // The most events a record may ask for (the window gives ten).
    static constexpr int32_t kMaxEvents = 100;

    // The moveout time (ms) of an event at offset x:
    // T^2 = (X^2 - 2 eta X^4 / ((1 + 2 eta) X^2 + V^2 T0^2 + 1e-20)) / V^2 + T0^2
    // in 32-bit arithmetic, T0 in seconds; 0 when T^2 is not above 0.
    static double moveout_ms(double t0, double v, double eta, double x);

    struct Event {
        double t0, v, eta, a0, a1;
    };
    // The events of the last run that were kept, and the traces written.
    std::vector<Event> m_events;
    int64_t m_totalTraces = 0;

    static constexpr const char* kClassName = "SyntheticReflectors";
    // The most traces times events one run may sum (some minutes of work).
    static constexpr double kMaxTraceEvents = 10000000000.0;
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
};

}  // namespace Tarnwick
