#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class RootPath;

class Array_Bool_2D;
class Array_Double_1D;
class Array_Float_1D;
class Array_Float_2D;
class CrossCorrelation;
class FFT_1D;
class Picker;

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
    // agc of every trace of the list with one window, each trace getting
    // exactly the samples agc gives it alone; runs of four traces of one
    // length are worked side by side, which hides the latency of the
    // running window sums.
    void agc(const std::vector<std::shared_ptr<Array_Float_1D>>& traces, int window);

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
    // Scratch of the side-by-side gain control: |x| and window sums of four
    // traces.
    std::vector<float> m_groupAbsolute;
    std::vector<float> m_groupSums;
    // Energy-ratio work arrays (made on first use).
    std::shared_ptr<Array_Float_1D> m_energyBackward;
    std::shared_ptr<Array_Float_1D> m_energyForward;
    std::shared_ptr<Array_Float_1D> m_ratio;
    std::shared_ptr<Array_Float_1D> m_noisyCopy;
};

// ---- dominant frequency -------------------------------------------------------

// The single sinusoid A cos(i f + p) that best matches a demeaned trace
// (angular frequency f in radians per sample, phase p in radians): a grid
// search over the peak bin of the amplitude spectrum +- 2 bins, refined in
// frequency and twice in phase, the amplitude projected by least squares.
// `frequencyDespike` peels such sinusoids off a trace one after another.
// Work arrays are kept between traces and re-made only for a new length.
// One thread at a time; each user keeps its own object.
class DominantFrequency_V2 {
public:
    DominantFrequency_V2();
    ~DominantFrequency_V2();
    DominantFrequency_V2(const DominantFrequency_V2&) = delete;
    DominantFrequency_V2& operator=(const DominantFrequency_V2&) = delete;

    // The fit; results in the fields, `m_valid` when it completed. The trace
    // is not modified. Null, constant and too short traces, and spectra
    // peaking below bin 2, leave `m_valid` false.
    void computeDominantFrequency(const std::shared_ptr<Array_Float_1D>& trace);
    // 13 phases x 21 frequencies from the lower ends in steps of a twelfth
    // and a twentieth of the ranges; the best correlation with the demeaned
    // trace (beating `Optimum_CrossCorr`) becomes the optimum.
    void search(double minimumFrequency, double maximumFrequency, double minimumPhase, double maximumPhase,
                double amplitude);
    // The model, the current error and the current correlation of one sinusoid.
    void evaluate(float amplitude, double frequency, double phase);
    // The least-squares amplitude of that cosine in the demeaned trace.
    double projectAmplitude(double frequency, double phase);
    // Residual, residual plus mean and the three energies of a sinusoid.
    void computeOutput(double frequency, double phase, double amplitude);
    // Removes up to five sinusoids in place while each one's energy over the
    // residual's exceeds `ratioThreshold`; the three samples at each end are
    // then 0. False (trace unchanged) when nothing was removed or the trace
    // is null or of 9 samples or fewer.
    bool frequencyDespike(const std::shared_ptr<Array_Float_1D>& trace, double ratioThreshold);

    std::shared_ptr<FFT_1D> m_fft;
    std::shared_ptr<Array_Float_1D> m_spare50;
    bool m_valid = false;
    bool m_verbose = false;
    double m_pi;
    double m_twoPi;
    std::shared_ptr<CrossCorrelation> m_correlation;
    int64_t m_n = 10;
    float m_mean = 0.0f;
    std::shared_ptr<Array_Float_1D> m_model;
    std::shared_ptr<Array_Float_1D> m_copy;
    std::shared_ptr<Array_Float_1D> m_demeaned;
    std::shared_ptr<Array_Float_1D> m_spare;
    std::shared_ptr<Array_Float_1D> m_residual;
    std::shared_ptr<Array_Float_1D> m_residualPlusMean;
    std::shared_ptr<Picker> m_picker;
    // For the users.
    std::vector<float> m_vectors[8];
    // Mean absolute amplitudes of the last fit.
    double m_meanAbsInput = 0.0;
    double m_meanAbsResidual = 0.0;
    double m_meanAbsModel = 0.0;
    double Optimum_Error = 0.0;
    double Optimum_CrossCorr = 0.0;
    double Optimum_Frequency = 0.0;
    double Optimum_Phase = 0.0;
    double Optimum_Amplitude = 0.0;
    // Of the last evaluated sinusoid.
    double m_currentErrorSum = 0.0;
    double m_currentError = 0.0;
    double m_currentCorrelation = 0.0;
    // Sums of squares of the last output.
    double Energy_Output = 0.0;
    double Energy_Input = 0.0;
    double Energy_Sine = 0.0;
    // Grid of the last search.
    int32_t m_phaseSteps = 0;
    double m_phaseRange = 0.0;
    double m_phaseStep = 0.0;
    int32_t m_frequencySteps = 0;
    double m_frequencyRange = 0.0;
    double m_frequencyStep = 0.0;
    std::shared_ptr<Array_Float_1D> m_despikeCopy;
    // The spectral peak bin that seeded the last fit (0 before one).
    int32_t best_index = 0;

private:
    // model[i] = amplitude cos(i f + p); sets the current error sum, error
    // and correlation.
    void trial(float amplitude, double frequency, double phase);
    void printState(const char* prefix) const;
};

// ---- anisotropy smoothing -------------------------------------------------------

// One (axis azimuth, magnitude, weight) value to average.
struct AnisotropySmoother_Entry {
    double m_azimuth = 0.0;
    double m_value = 0.0;
    double m_weight = 0.0;
};

// The weighted axial mean of (azimuth, magnitude) values, azimuths defined
// modulo pi: the trial axis a = 0, 1, 2 .. 180 degrees (below 3.1415926)
// that minimises sum w sin^2(a - az) / sum w, and the magnitude
// max(0, sum w max(0, v cos 2(a - az)) / sum w). Emptied and re-used per cell.
class AnisotropySmoother {
public:
    static std::shared_ptr<AnisotropySmoother> create();
    void add(double azimuth, double value, double weight);
    void clear() { m_entries.clear(); }
    void compute();

    std::vector<std::shared_ptr<AnisotropySmoother_Entry>> m_entries;
    double m_magnitude = 0.0;
    double m_azimuth = 0.0;
    // The entry's weight when there is exactly one, else 0.
    double m_weight = 0.0;
    double m_misfit = 0.0;
    bool m_flag = false;
};

// A grid of axial values: the owner sets the known cells, fills the others
// outward from them (`interpolate`), smooths the whole grid and reads the
// azimuth and magnitude grids back. Filled cells keep weight 0. One thread
// at a time.
class AnisotropySmoother_Grid {
public:
    AnisotropySmoother_Grid(int32_t nx, int32_t ny);

    // Stores the values and marks the cell known; a cell outside reports
    // "bad index" and changes nothing.
    void set(int32_t row, int32_t column, double azimuth, double magnitude, double weight);
    // Sweeps r = 1, 2, ..: every empty cell beside a cell known at the start
    // of the sweep takes the axial mean of the known cells within min(r, 7),
    // magnitudes damped by 0.95^(r - 1), weights max(0.01, w) / (d^2 + 1);
    // until a sweep meets no empty cell. Nothing without a known cell.
    void interpolate();
    // Every cell becomes the axial mean of the cells within `radius`,
    // weights 1 / (d^2 + 1), read from copies. A negative radius changes
    // nothing.
    void smooth(int32_t radius);

    std::shared_ptr<Array_Float_2D> m_azimuth;
    std::shared_ptr<Array_Float_2D> m_magnitude;
    std::shared_ptr<Array_Float_2D> m_weight;
    std::shared_ptr<Array_Bool_2D> m_known;
    int32_t m_nx = 0;
    int32_t m_ny = 0;

private:
    std::shared_ptr<AnisotropySmoother> m_smoother;
};

// ---- histogram and point curve ----------------------------------------------------

// Weighted counts in equal bins over [minimum, maximum], written as CSV.
class Histogram {
public:
    // At least 5 bins; maximum at least minimum + 1e-4.
    Histogram(double minimum, double maximum, int32_t bins);

    // Counts the value into its bin; values outside the range only when
    // forced (into the end bins). Not-a-number values are not counted.
    void add(double value, double weight, bool force);
    // One line per bin: "lo,hi,count" ("%f", C locale; the count truncated
    // after adding 0.1). A failed save is reported; false then.
    [[nodiscard]] bool save_csv(const RootPath& path) const;

    std::shared_ptr<Array_Double_1D> m_counts;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    int32_t m_bins = 5;
    double m_width = 0.0;
    // Values counted (in range, or forced).
    int64_t m_total = 0;
};

// A piecewise-linear function through (x, y) points, extended by the end
// segments' lines; -9999 without points. Points are sorted by x at the first
// evaluation after an addition.
class PointCurve {
public:
    void clear();
    // Ignored when a point lies within 1e-6 in x, or x is not a number.
    void add(double x, double y);
    double value(double x);

    std::vector<std::pair<double, double>> m_points;
    double m_minX = 0.0;
    double m_maxX = 0.0;
    bool m_sorted = false;
};

}  // namespace Tarnwick
