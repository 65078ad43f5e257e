/*
 * Shapes a trace's spectrum by multiplying each frequency bin by a real gain. A response object
 * gives the gain at a frequency, build_response samples it once per bin into m_gains, and apply
 * transforms the trace, scales the bins and transforms back into the same samples. The gains are a
 * cache tied to the trace length, sample interval and response, so apply checks all three before
 * it uses them.
 */
#include "data/Shared/filter.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/filter";

}  // namespace

FilterResponse_Base::~FilterResponse_Base() = default;

FilterResponse_BandPass::FilterResponse_BandPass() = default;
FilterResponse_BandPass::~FilterResponse_BandPass() = default;

void FilterResponse_BandPass::set(float corner1, float corner2, float corner3, float corner4)
{
    // fmax: a corner that is not a number takes the lower limit.
    m_corner1 = std::fmax(corner1, 0.0f);
    // Corners out of order are pushed up, not swapped: 10, 5, 30, 20 become 10, 10.01, 30, 30.01.
    m_corner2 = std::fmax(corner2, m_corner1 + 0.01f);
    m_corner3 = std::fmax(corner3, m_corner2 + 0.01f);
    m_corner4 = std::fmax(corner4, m_corner3 + 0.01f);
}

float FilterResponse_BandPass::response(float f)
{
    if (f <= m_corner1) return 0.0f;
    if (f >= m_corner4) return 0.0f;
    if (f >= m_corner2 && f <= m_corner3) return 1.0f;
    // With corners 5, 10, 35, 45 a frequency of 7.5 gives 2.5 / 5 = 0.5, and 40 on the falling
    // ramp gives 5 / 10 = 0.5.
    if (f >= m_corner1 && f <= m_corner2) return (f - m_corner1) / (m_corner2 - m_corner1);
    if (f >= m_corner3 && f <= m_corner4) return (m_corner4 - f) / (m_corner4 - m_corner3);
    // The corners are in ascending order, so only a frequency that is not a number fails every
    // comparison above and gets here.
    VELMORA_REPORT("Should not reach here ");
    return 0.0f;
}

Filter_FreqDomain::Filter_FreqDomain() : m_fft(std::make_shared<FFT_1D>()) {}

Filter_FreqDomain::~Filter_FreqDomain() = default;

void Filter_FreqDomain::set_response(const std::shared_ptr<FilterResponse_Base>& response)
{
    m_response = response;
    // The response object is shared, not sampled here; the flag makes the next apply sample it
    // again, even when the same object is set after its corners changed.
    m_changed = true;
}

void Filter_FreqDomain::build_response(float sampleInterval, float traceLength)
{
    if (!std::isfinite(sampleInterval)) VELMORA_REPORT("bad sample interval");
    // The lower limit keeps binWidthInverse above zero, as the bin frequencies are divided by it.
    m_sampleInterval = std::fmax(sampleInterval, 0.0005f);
    m_traceLength = static_cast<int32_t>(std::fmin(std::fmax(traceLength, 0.0f), float(FFT_1D::kMaxSize)));
    // The smallest power of two, at least 4, that holds the trace: 1000 samples give 1024, and
    // 1024 stay 1024.
    int32_t n = 4;
    while (m_traceLength > n) n *= 2;
    m_size = n;
    m_gains = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    float* g = m_gains->m_data;
    // Milliseconds become seconds here: 2 ms and n = 1024 give 2.048 s, so bin 1 lies at about
    // 0.488 Hz and bin 512 at 250 Hz, the Nyquist frequency.
    const float binWidthInverse = m_sampleInterval * 0.001f * static_cast<float>(n);
    for (int32_t i = 0; i <= n / 2; ++i)
        g[i] = m_response ? m_response->response(static_cast<float>(i) / binWidthInverse) : 0.0f;
    // The upper half mirrors the lower for the complex path: with n = 8, g[7] takes g[1] and g[4]
    // takes itself. Bin 0 has no partner, and g[n] would lie past the end.
    for (int32_t i = 1; i <= n / 2; ++i) g[n - i] = g[i];
    m_gains->minmax_stale = true;
    m_changed = false;
}

void Filter_FreqDomain::apply(const std::shared_ptr<Array_Float_1D>& trace, float sampleInterval)
{
    if (!m_response || !trace) return;
    const int64_t length = static_cast<int64_t>(trace->length);
    if (m_changed || length != m_traceLength || std::fabs(sampleInterval - m_sampleInterval) > 0.01f)
        build_response(sampleInterval, static_cast<float>(length));
    else
        m_changed = false;

    if (length <= 2 || length > FFT_1D::kMaxSize) {
        // Through the complex transform, which refuses such traces and says why.
        m_fft->compute(trace, 1);

        const auto real = m_fft->m_arrays.find("Real");
        const auto imag = m_fft->m_arrays.find("Imag");
        if (real == m_fft->m_arrays.end() || imag == m_fft->m_arrays.end() || !real->second || !imag->second) {
            VELMORA_REPORT("WTF");
        } else {
            Array_Float_1D& re = *real->second;
            Array_Float_1D& im = *imag->second;
            if (m_fft->m_fftSize != m_size || re.length != static_cast<uint64_t>(m_size) ||
                im.length != static_cast<uint64_t>(m_size) || m_gains->length != static_cast<uint64_t>(m_size))
                VELMORA_REPORT("Dammit");
            const uint64_t count = std::min({re.length, im.length, m_gains->length});
            const float* g = m_gains->m_data;
            for (uint64_t i = 0; i < count; ++i) {
                re.m_data[i] *= g[i];
                im.m_data[i] *= g[i];
            }
        }
        m_fft->inverse(trace);
        return;
    }
    // The gains are even in frequency and the trace is real: bins 0 .. N/2
    // of its real transform carry the whole spectrum. The object's "Real"
    // and "Imag" arrays are the work space.
    m_fft->set_size(m_size);
    float* re = m_fft->array("Real")->m_data;
    float* im = m_fft->array("Imag")->m_data;
    if (m_gains->length != static_cast<uint64_t>(m_size)) {
        VELMORA_REPORT("Dammit");
        return;
    }
    const int64_t count = std::min<int64_t>(length, m_size);
    FFT_1D::transform_real(1, m_size, trace->m_data, count, re, im);
    const float* g = m_gains->m_data;
    // One real gain scales both parts of a bin, which changes its amplitude and leaves its phase
    // alone.
    for (int32_t i = 0; i <= m_size / 2; ++i) {
        re[i] *= g[i];
        im[i] *= g[i];
    }
    FFT_1D::transform_real_inverse(-1, m_size, re, im, trace->m_data, count);
    std::fill(trace->m_data + count, trace->m_data + length, 0.0f);
    trace->minmax_stale = true;
}

}  // namespace Tarnwick
