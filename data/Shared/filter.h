#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Float_1D;
class FFT_1D;

// A real gain curve over frequency (Hz).
class FilterResponse_Base {
public:
    virtual float response(float frequency) = 0;
    virtual ~FilterResponse_Base();
};

// Trapezoidal band-pass: 0 up to corner 1, a straight ramp to 1 at corner 2,
// 1 up to corner 3, a ramp down to 0 at corner 4, 0 beyond.
class FilterResponse_BandPass : public FilterResponse_Base {
public:
    FilterResponse_BandPass();
    ~FilterResponse_BandPass() override;

    // Corner 1 is at least 0 and each further corner at least 0.01 Hz above
    // the one before (each clamp uses the clamped corner before it).
    void set(float corner1, float corner2, float corner3, float corner4);
    float response(float frequency) override;

    float corner1() const { return m_corner1; }
    float corner2() const { return m_corner2; }
    float corner3() const { return m_corner3; }
    float corner4() const { return m_corner4; }

private:
    float m_corner1 = 5.111f;
    float m_corner2 = 10.0f;
    float m_corner3 = 35.0f;
    float m_corner4 = 45.55f;
};

// Zero-phase frequency-domain filter: the spectrum of each trace is
// multiplied by the response sampled at the bin frequencies. The samples are
// kept while the trace length and sample interval (within 0.01 ms) stay the
// same. One thread uses a filter at a time.
class Filter_FreqDomain {
public:
    Filter_FreqDomain();
    virtual ~Filter_FreqDomain();
    Filter_FreqDomain(const Filter_FreqDomain&) = delete;
    Filter_FreqDomain& operator=(const Filter_FreqDomain&) = delete;

    void set_response(const std::shared_ptr<FilterResponse_Base>& response);
    // Filters the trace in place; sample interval in milliseconds. Nothing
    // happens without a response or with a null trace.
    void apply(const std::shared_ptr<Array_Float_1D>& trace, float sampleInterval);
    // Samples the response at the N bins of a trace of that length.
    void build_response(float sampleInterval, float traceLength);

    const std::shared_ptr<Array_Float_1D>& gains() const { return m_gains; }
    int32_t size() const { return m_size; }
    const std::shared_ptr<FFT_1D>& fft() const { return m_fft; }

private:
    std::shared_ptr<FilterResponse_Base> m_response;
    std::shared_ptr<FFT_1D> m_fft;
    std::shared_ptr<Array_Float_1D> m_gains;
    float m_sampleInterval = -9999.0f;
    int32_t m_traceLength = 0;
    bool m_changed = true;
    int32_t m_size = 8;
};

}  // namespace Tarnwick
