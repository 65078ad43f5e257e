#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Float_1D;
class Array_Float_2D;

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

// Smoothing and hole filling of axial (direction, magnitude) fields such as
// azimuthal anisotropy: each cell holds a direction in [0, pi), a magnitude
// and a weight. Means are axial: the direction t in 1-degree steps that
// minimises sum w sin^2(t - t_i) / sum w, with the magnitude
// max(0, sum w max(0, m_i cos 2(t - t_i)) / sum w). One thread at a time.
class AnisotropySmoother_Grid {
public:
    AnisotropySmoother_Grid(int32_t nx, int32_t ny);

    // Cell (row, column) takes the values and counts as set; a cell outside
    // reports "Bad index".
    void set(int32_t row, int32_t column, float azimuth, float magnitude, float weight);
    // Fills every unset cell from the set cells around it, in passes whose
    // half-width grows from 1 to 7; each further pass scales the neighbours'
    // magnitudes by another 0.95. Weights max(0.01, w) / (di^2 + dj^2 + 1).
    void interpolate();
    // Every cell becomes the axial mean of the square of half-width `width`
    // around it, weights 1 / (di^2 + dj^2 + 1).
    void smooth(int32_t width);

    int32_t m_nx = 1;
    int32_t m_ny = 1;
    std::shared_ptr<Array_Float_2D> m_azimuth;
    std::shared_ptr<Array_Float_2D> m_magnitude;
    std::shared_ptr<Array_Float_2D> m_weight;
    std::shared_ptr<Array_Bool_2D> m_set;
};

}  // namespace Tarnwick
