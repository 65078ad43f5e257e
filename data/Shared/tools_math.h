#pragma once

#include <memory>

namespace Tarnwick {

class Array_Float_1D;

// Trace utilities with reusable work arrays (automatic gain control and the
// short-over-long energy ratio), and the least-squares plane fit
// v = c0 + c1 u + c2 w from running sums. One thread uses an object at a time.
class MathTools {
public:
    MathTools();
    ~MathTools();
    MathTools(const MathTools&) = delete;
    MathTools& operator=(const MathTools&) = delete;

    // The count and the eight sums 0; the results keep their values.
    void plane_reset();
    void plane_add(double v, double u, double w);
    // False (results unchanged) with fewer than 3 points; otherwise solves the
    // normal equations and returns true. A singular system is reported by
    // the solver and gives c0 = c1 = c2 = 0.
    bool plane_solve();

    // Automatic gain control in place: every sample is multiplied by the
    // largest full-window mean of |x| over the mean of |x| in the centred
    // window of `window` samples (limited to 10..1000; clipped at the trace
    // ends). Traces not longer than the window, and all-quiet traces, are
    // left unchanged.
    void agc(const std::shared_ptr<Array_Float_1D>& trace, int window);

    // Energy-ratio onset attribute: on a copy with 2 % uniform noise added,
    // the mean energy of the `forward` samples after each sample over that of
    // the `backward` samples up to it, 0 up to sample `forward`, optionally
    // replaced by its running maximum, scaled to a peak of 1. With
    // `outputRatio` the trace becomes that curve, otherwise each sample is
    // multiplied by it. False (trace unchanged) for a null trace or one of
    // fewer than backward + 10 samples.
    bool sta_lta(const std::shared_ptr<Array_Float_1D>& trace, int forward, int backward, bool runningMaximum,
                 bool outputRatio);

    double c0() const { return m_c0; }
    double c1() const { return m_c1; }
    double c2() const { return m_c2; }

    // Plane-fit state.
    double m_n = 0.0;
    double m_sumV = 0.0;
    double m_sumU = 0.0;
    double m_sumW = 0.0;
    double m_sumVU = 0.0;
    double m_sumVW = 0.0;
    double m_sumUW = 0.0;
    double m_sumUU = 0.0;
    double m_sumWW = 0.0;
    double m_c0 = 0.0;
    double m_c1 = 0.0;
    double m_c2 = 0.0;

    // Gain work arrays (1000 samples at construction).
    std::shared_ptr<Array_Float_1D> m_gain1;
    std::shared_ptr<Array_Float_1D> m_gain2;
    std::shared_ptr<Array_Float_1D> m_gain3;
    // Energy-ratio work arrays (made on first use).
    std::shared_ptr<Array_Float_1D> m_energyBackward;
    std::shared_ptr<Array_Float_1D> m_energyForward;
    std::shared_ptr<Array_Float_1D> m_ratio;
    std::shared_ptr<Array_Float_1D> m_noisyCopy;
};

}  // namespace Tarnwick
