#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;

// One extremum of a sampled curve: its fractional sample index, the curve's
// value there and its slope per sample (0 for the linear kind). Held by shared
// pointer so that a caller can keep it after the lists are refilled.
struct AI_Extrema {
    AI_Extrema(float p, float v, float s) : position(p), value(v), slope(s) {}
    float position;
    float value;
    float slope;
};

// Values between equally spaced single-precision samples, resampling and the
// extrema of the curve. The interpolator keeps a copy of the samples (values
// that are not finite stored as 0), the x of sample 0 and the step (at least
// 5e-6). On a sample the value is that sample, the first and the last
// included (a position within a thousandth of a step outside them counts as
// on them). Nothing is extrapolated: before the first sample the value is 0,
// past the last it is held (linear) or 0 (cubic).
//
// Reused trace after trace: storage is replaced only when the sample count
// changes. No lock; one thread uses one interpolator at a time.
class ArrayInterpolator1D {
public:
    ArrayInterpolator1D() = default;
    ArrayInterpolator1D(const ArrayInterpolator1D&) = delete;
    ArrayInterpolator1D& operator=(const ArrayInterpolator1D&) = delete;

    // Derived coefficients after new samples.
    virtual void prepare() = 0;
    virtual ~ArrayInterpolator1D();
    // The value at x; 0 while not prepared.
    virtual float value(float x) = 0;
    // Refills `m_minima` and `m_maxima`.
    virtual void computeExtrema(bool verbose) = 0;
    virtual void computeMinima() = 0;

    // Takes at least 4 samples and prepares; fewer, or none, are reported and
    // leave the interpolator unprepared.
    void set_values(const float* samples, int32_t count, float start, float step);
    void set_array(const std::shared_ptr<Array_Float_1D>& array, float start, float step);
    // Destination sample i becomes value(x0 + i dx) (x accumulated in single
    // precision); all 0 while not prepared.
    void fill_array(const std::shared_ptr<Array_Float_1D>& destination, float x0, float dx);
    // The same into n floats of a prepared interpolator; a kind may evaluate
    // its values in one pass.
    virtual void fill_values(float* out, uint64_t n, float x0, float dx);

    // The x of a fractional sample index.
    float index_to_x(float index) const { return m_start + index * m_step; }

    std::vector<float> m_values;
    float m_max = 0.0f;
    float m_min = 0.0f;
    float m_maxAbs = 0.0f;
    float m_range = 0.0f;
    bool m_prepared = false;
    int32_t m_count = 0;
    float m_start = 0.0f;
    float m_step = 1.0f;
    float m_invStep = 1.0f;
    float m_lastIndex = 0.0f;
    std::vector<float> m_minimaPositions;
    std::vector<std::shared_ptr<AI_Extrema>> m_minima;
    std::vector<std::shared_ptr<AI_Extrema>> m_maxima;

protected:
    // Fractional sample index of x.
    float index_of(float x) const { return (x - m_start) * m_invStep; }
    // Starts taking samples: resets the state and the step.
    void begin(float start, float step);
    // Copies the samples (count >= 4) and calls prepare().
    void take(const float* samples, int32_t count);
    void clearExtrema();
};

// Straight lines between samples; the last segment is held at its first
// sample.
class LinearArrayInterpolator1D : public ArrayInterpolator1D {
public:
    LinearArrayInterpolator1D() = default;
    void prepare() override {}
    ~LinearArrayInterpolator1D() override = default;
    float value(float x) override;
    // The values of `value` in one pass.
    void fill_values(float* out, uint64_t n, float x0, float dx) override;
    // Sample extrema refined by the parabola through three samples, plus the
    // end samples; nothing for a curve of range below 1e-4.
    void computeExtrema(bool verbose) override;
    void computeMinima() override { computeExtrema(false); }
};

// Piecewise cubics through four neighbouring samples (segments 0, n - 2 and
// n - 1 linear). Slopes and curvatures are per sample, not per unit of x.
class CubicArrayInterpolator1D : public ArrayInterpolator1D {
public:
    CubicArrayInterpolator1D() = default;
    void prepare() override;
    ~CubicArrayInterpolator1D() override;
    float value(float x) override;
    void fill_values(float* out, uint64_t n, float x0, float dx) override;
    // What set_values(samples, count, start, step) and then fill_values(out,
    // n, x0, dx) give, bit for bit, with coefficients made only for the cells
    // the positions fall in. Fewer than 4 samples, or none, give zeros without
    // a report. The samples are not kept: the interpolator is left
    // unprepared.
    void resample(const float* samples, int32_t count, float start, float step, float* out, uint64_t n, float x0,
                  float dx);
    void computeExtrema(bool verbose) override;
    // The end minima and the parabola-refined sample minima only; fills
    // `m_minimaPositions` too. Reports an unprepared interpolator.
    void computeMinima() override;

    float slope(float x) const;
    float curvature(float x) const;

    int32_t m_coefficientCount = 0;
    std::vector<float> m_a;
    std::vector<float> m_b;
    std::vector<float> m_c;
    std::vector<float> m_d;

private:
    float valueAt(float x) const;
    // The positions x0, x0 + dx, ... of n cells, kept for the next call.
    const float* positions(uint64_t n, float x0, float dx);

    // The positions of the last fill_values and their first value and step.
    std::vector<float> m_positions;
    float m_positionsStart = 0.0f;
    float m_positionsStep = 0.0f;
};

}  // namespace Tarnwick
