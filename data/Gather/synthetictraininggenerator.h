#pragma once

#include <cstdint>
#include <memory>
#include <random>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class Gather;

// Synthetic first-break gathers with a known answer, for training and trying
// the networks. Every trace is band-limited random noise plus a train of
// Ricker wavelets starting at the trace's first-break time; the times follow
// a smooth random curve across the traces (three cosine terms around a base
// time) and lie in [70, L - 70] ms, L = samples x interval. The time is
// written into ("Trace", "Pick_User"). Each drawing step seeds its own
// generator from the random device, so no two runs agree.
//
// A trace length of 580 ms or less cannot hold the whole base-time range:
// the base time is then clamped into [70, L - 70]; a length below 140 ms
// has no allowed time at all and `process` gives an empty result (one line).
class SyntheticTrainingGenerator {
public:
    SyntheticTrainingGenerator(int samples, float sample_interval);
    ~SyntheticTrainingGenerator();
    SyntheticTrainingGenerator(const SyntheticTrainingGenerator&) = delete;
    SyntheticTrainingGenerator& operator=(const SyntheticTrainingGenerator&) = delete;

    // A deep copy of the gather with the synthetic traces (samples at the
    // generator's interval from 0 ms, no time shift), other headers kept.
    // Empty for an empty gather.
    std::shared_ptr<Gather> process(const std::shared_ptr<Gather>& gather);
    // Fills data and picks for that many traces (at least 1).
    void generate(int traces);
    void add_noise();
    void add_events();

    // The rounds of amplitude shrinking that bring the curve inside the
    // window; the search stops after this many.
    static constexpr int kMaxShrinkRounds = 200;
    static constexpr float kEdge = 70.0f;

    int m_samples = 300;
    int m_traces = 0;
    float m_sampleInterval = 4.0f;
    std::shared_ptr<Array_Float_1D> m_work;
    std::shared_ptr<Array_Float_1D> m_trace;
    std::shared_ptr<Array_Float_2D> m_data;
    std::shared_ptr<Array_Float_1D> m_picks;

private:
    float traceLength() const { return static_cast<float>(m_samples) * m_sampleInterval; }
};

}  // namespace Tarnwick
