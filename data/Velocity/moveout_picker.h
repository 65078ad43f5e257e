#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class CubicArrayInterpolator1D;
class Gather;
class Moveout;

// Picks one velocity and one eta at one zero-offset time: the loaded traces
// are corrected along trial (velocity, eta) pairs with the non-hyperbolic
// moveout equation over a window centred on the time, and the pair whose
// offset-weighted stack of the window has the most energy wins. The search
// is a 7 x 7 grid around a centre that moves to the best candidate, repeated
// six times with the steps shrinking by 0.4 each time; the first repetition
// covers exactly the given ranges.
//
// Callers set `m_windowLength`, `m_stretchLimit` and `m_offsetWeighting`
// before `pick`. One thread uses a picker at a time.
class Moveout_Picker {
public:
    // One loaded trace.
    class Moveout_Picker_Entry {
    public:
        Moveout_Picker_Entry();
        // A window array of that length (a new one when missing or of another
        // length).
        void window_resize(int32_t length);

        std::shared_ptr<CubicArrayInterpolator1D> m_interp;
        float m_start = 0.0f;
        float m_interval = 0.0f;
        float m_offset = 0.0f;
        float m_azimuth = 0.0f;
        std::shared_ptr<Array_Float_1D> m_samples;
    };

    Moveout_Picker(float time0, float digi, int32_t count);

    // Loads the traces of one gather, or of all gathers in list order. Fewer
    // than 5 traces in all leave the picker not ready.
    void gather_set(const std::shared_ptr<Gather>& gather);
    void gathers_set(const std::vector<std::shared_ptr<Gather>>& gathers);

    // The search at `time` (ms); the result is in `m_velocityPicked`,
    // `m_etaPicked` and `m_coherence`. Not ready: the centre of the ranges
    // and coherence 0.
    void pick(float time, float etaMin, float etaMax, float velocityMin, float velocityMax);

    bool m_ready = false;
    float m_time0;
    float m_digi;
    int32_t m_count;
    std::shared_ptr<Moveout> m_moveout;
    std::vector<std::shared_ptr<Moveout_Picker_Entry>> m_entries;
    int32_t m_traceCount = 0;
    double m_maxOffset = 10.0;
    int32_t m_windowSamples = 0;
    std::shared_ptr<Array_Float_1D> m_stack;
    float m_windowLength = 200.0f;
    float m_stretchLimit = 30.0f;
    bool m_offsetWeighting = true;
    float m_velocityPicked = 0.0f;
    float m_etaPicked = 0.0f;
    float m_coherence = 0.0f;

    static constexpr int32_t kMinTraces = 5;
    static constexpr int32_t kSpareEntries = 20;

private:
    // Corrects every loaded trace along (v, eta) into its window array and
    // the weighted stack; the stack's energy.
    double evaluate(double velocity, double eta, float windowStart);
    double coherence() const;
    float weight(const Moveout_Picker_Entry& entry) const;
};

}  // namespace Tarnwick
