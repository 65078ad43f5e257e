#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Gather;

// One input trace of an array-forming run, taken when its DAF_Gather is
// built: the trace's three alignment times (ms), its shot and station
// positions and its working samples.
class DAF_Trace {
public:
    DAF_Trace() = default;
    virtual ~DAF_Trace();
    DAF_Trace(const DAF_Trace&) = delete;
    DAF_Trace& operator=(const DAF_Trace&) = delete;

    double m_moveoutTime = 0.0;
    double m_shotElevationTime = 0.0;
    double m_stationElevationTime = 0.0;
    double m_shotEasting = 0.0;
    double m_shotNorthing = 0.0;
    double m_shotElevation = 0.0;
    double m_stationEasting = 0.0;
    double m_stationNorthing = 0.0;
    double m_stationElevation = 0.0;
    // The first working sample and their number; the array is held here
    // too, so the samples outlive any change of the trace during the run.
    const float* m_samples = nullptr;
    uint64_t m_sampleCount = 0;
    std::shared_ptr<Array_Float_1D> m_sampleArray;
};

// The traces of one input gather of a run, in trace order, with the gather
// itself, which keeps the traces alive.
class DAF_Gather {
public:
    // Adds ("Shot"/"Station", "Easting"/"Northing"/"Elevation") (double)
    // where missing and builds the working samples of traces that lack them.
    explicit DAF_Gather(const std::shared_ptr<Gather>& gather);
    virtual ~DAF_Gather();
    DAF_Gather(const DAF_Gather&) = delete;
    DAF_Gather& operator=(const DAF_Gather&) = delete;

    std::vector<std::unique_ptr<DAF_Trace>> m_traces;
    std::shared_ptr<Gather> m_gather;
};

// Digital array forming: every trace of the formed gather is replaced by the
// sum (not the mean) of the nearest traces of each input gather, each moved
// by the difference of its alignment times from the formed trace's (moveout
// time, plus the shot and station elevation times with `m_elevation`) and
// resampled with a cubic interpolator. Nearness is measured between shot
// positions for a receiver gather (`m_kind` "Station") and between station
// positions otherwise; at most `m_neighbours` traces of each input gather
// within `m_searchDistance` enter a sum, and ("Trace", "DAF_Fold") (int32)
// counts them.
//
// Fill the members, run `start_new` once. Workers: `m_threadCount` (limited
// to 1 .. kMaxThreads) threads, started 2 ms apart; worker k forms traces k,
// k + T, ... (a worker past the last trace forms nothing). When a thread
// cannot start, the running ones are joined, the failure is reported once
// and the traces of the workers not started are formed on the calling
// thread, with the same result. The input gathers must stay unchanged during
// the run; an input that is the formed gather itself is read from a copy.
// The run's progress lines are always off.
//
// Every trace is read for the formed gather's samples per trace: an input
// trace with fewer samples counts as zero past its end. A formed gather of
// fewer than 4 samples per trace is reported and left as it is.
class DigitalArrayForming {
public:
    DigitalArrayForming() = default;
    ~DigitalArrayForming();
    DigitalArrayForming(const DigitalArrayForming&) = delete;
    DigitalArrayForming& operator=(const DigitalArrayForming&) = delete;

    // Forms every trace of `m_formed` and returns when all workers are done;
    // the DAF_Gather objects are freed again before it returns.
    void start_new();
    // The body of one worker: the traces from `m_firstTrace` on, stride
    // `m_threadCount`.
    void form_traces();

    static constexpr int32_t kMaxThreads = 64;

    bool m_log = false;
    int32_t m_firstTrace = 0;
    int32_t m_threadCount = 16;
    std::string m_kind;
    double m_searchDistance = 1000.0;
    int32_t m_neighbours = 5;
    std::map<int64_t, std::shared_ptr<Gather>> m_inputs;
    std::shared_ptr<Gather> m_formed;
    bool m_elevation = false;
    // Shared by the workers of one run.
    std::vector<std::shared_ptr<const DAF_Gather>> m_dafGathers;

private:
    int32_t stride() const;
};

}  // namespace Tarnwick
