#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Float_1D;
class LinearArrayInterpolator1D;

// Normal-moveout correction of one trace onto a regular zero-offset time
// axis: output sample i has the zero-offset time t0(i) = time0 + i * digi
// (ms). For an offset the moveout times on the input trace and the stretch
// of the correction are computed, then `apply` interpolates the trace at
// those times with a stretch mute.
//
// The arrays are made once per axis and reused trace after trace; one thread
// uses a moveout at a time.
class Moveout {
public:
    Moveout(float time0, float digi, int32_t count);

    // Hyperbolic moveout times for the offset with a velocity function of
    // `count` samples (length units per second): t = 1000 sqrt(x^2 / v^2 +
    // t0^2 1e-6), t0 itself where v < 1; with `withStretch` the stretch is
    // refreshed. "Bad v" for a missing function and "Incorrect lengths" for
    // one of another length are reported and leave the times as they were.
    void compute_v(bool withStretch, float offset, const std::shared_ptr<Array_Float_1D>& velocity);
    // The same computation under the name the profile stacks know it by.
    void compute(bool withStretch, float offset, const std::shared_ptr<Array_Float_1D>& velocity)
    {
        compute_v(withStretch, offset, velocity);
    }
    // Stretch from the times: moveout time over t0, at most 5 (5 where
    // t0 <= 0.1 ms), over the active range; the samples outside it copy the
    // nearest computed one.
    void stretch_compute();
    // Scanning up from the last sample, the first sample whose stretch
    // reaches 1 + percent / 100 (or sample 0); `m_keep` marks the samples
    // passed (kept) with 1.
    int32_t mute_index(float mutePercent);
    // Corrects the trace (samples starting at `startTime`, `sampleInterval`
    // apart) into `m_corrected`: 0 above the mute index, the trace
    // interpolated at the moveout times from it on.
    void apply(const std::shared_ptr<Array_Float_1D>& samples, float startTime, float sampleInterval,
               float mutePercent);

    float m_time0;
    float m_digi;
    int32_t m_count;
    std::shared_ptr<Array_Float_1D> m_stretch;
    std::shared_ptr<Array_Float_1D> m_keep;
    std::shared_ptr<Array_Float_1D> m_times;
    std::shared_ptr<LinearArrayInterpolator1D> m_interp;
    std::shared_ptr<Array_Float_1D> m_corrected;
    int32_t m_muteIndex = 0;
    int32_t m_first = 0;
    int32_t m_last = 0;
};

}  // namespace Tarnwick
