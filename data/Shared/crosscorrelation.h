#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class ArrayInterpolator1D;

// Normalised cross-correlation of two equally long traces over the lags
// -L .. L, and the events of the curve: its positive interior local maxima
// with a parabolic sub-sample lag. At lag k the second trace's sample l + k
// meets the first trace's sample l, so a positive lag means the second trace
// is late. Both traces are demeaned by their whole-trace means; each lag's
// coefficient is Sxy / (sqrt(Syy) sqrt(Sxx)) over the overlap, in single
// precision, and 0 where the overlap is constant in either trace.
//
// Made once and re-used for many pairs: the correlation array is re-made
// only when L changes, the segment arrays only when the segment length does;
// `EventList` grows across calls until a call clears it. One thread at a time.
class CrossCorrelation {
public:
    CrossCorrelation();
    CrossCorrelation(const CrossCorrelation&) = delete;
    CrossCorrelation& operator=(const CrossCorrelation&) = delete;

    // One correlation of the whole traces; L is at least 3. With `clear`
    // false the events are appended to those listed. Null traces or traces
    // of different lengths leave the reset state (correlation 0, found 0).
    void correlate(const std::shared_ptr<Array_Float_1D>& x, const std::shared_ptr<Array_Float_1D>& y,
                   int maxLag, bool clear);
    // With more than one piece the traces are cut into 2d - 1 half-overlapping
    // segments of n / d samples (d = min(pieces, 4)), each correlated, their
    // events collected; the single-value fields describe the last segment.
    // Segments of 9 samples or fewer correlate the whole traces instead.
    void computeCrossCorrelation(const std::shared_ptr<Array_Float_1D>& x, const std::shared_ptr<Array_Float_1D>& y,
                                 int maxLag, int pieces);
    // Strongest events first, then trimmed to max(maxEvents, 1). An order
    // that does not hold after sorting is printed and reported, and the list
    // is left untrimmed (false).
    bool sort_events(int maxEvents, bool verbose);
    void print_events() const;

    // Half-width of the lag range; the correlation at lag k is at k + L.
    int32_t m_maxLag = 10;
    // 1 when some lag had a positive correlation in the last correlation.
    int32_t m_found = 0;
    std::shared_ptr<Array_Float_1D> m_correlation;
    // Lag of the largest positive correlation, and with parabolic refinement.
    int32_t m_bestLag = 0;
    float m_bestLagRefined = 0.0f;
    // The largest correlation (0 when none was positive).
    float m_maxCorrelation = 0.0f;
    // Work copies of segmented correlation (the third is made with the others
    // for the users).
    std::shared_ptr<Array_Float_1D> m_segmentX;
    std::shared_ptr<Array_Float_1D> m_segmentY;
    std::shared_ptr<Array_Float_1D> m_segmentZ;
    // The positive local maximum nearest to zero lag; value -9999 when there
    // is none (the lags then hold 10000 if some lag was positive).
    int32_t m_nearestPeakLag = 0;
    float m_nearestPeakLagRefined = 0.0f;
    float m_nearestPeakValue = 0.0f;
    // (refined lag in samples, correlation at the peak).
    std::vector<std::pair<float, float>> EventList;

private:
    // L raised to 3; the correlation array re-made for a new L.
    void setLag(int maxLag);
    // The demeaned traces.
    std::vector<float> m_dx;
    std::vector<float> m_dy;
};

// Settings of the sliding correlation of the volume-comparison profile
// window: a window of 41 samples moved in steps of 12, off until enabled.
struct CrossCorrelation_Slide {
    int32_t m_window = 41;
    int32_t m_step = 12;
    bool m_enabled = false;
    int32_t m_position = 0;
    float m_value = 0.0f;
};

// The match of two traces given as functions of time over [t0, t1], sampled
// every `step` (accumulated in single precision) with B shifted by `shift`:
// sum ab / (sqrt(sum bb) sqrt(sum aa)), no mean removed; 0 for a null
// interpolator, t1 < t0, a step that is not positive, or a zero energy.
float window_correlation(const std::shared_ptr<ArrayInterpolator1D>& a, const std::shared_ptr<ArrayInterpolator1D>& b,
                         float t0, float t1, float step, float shift);
// The best window_correlation over the shifts -S, -S + step, .. S; never
// below 0 (0 when S < 0).
float window_correlation_max(const std::shared_ptr<ArrayInterpolator1D>& a,
                             const std::shared_ptr<ArrayInterpolator1D>& b, float t0, float t1, float step,
                             float maxShift);

}  // namespace Tarnwick
