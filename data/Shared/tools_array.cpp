/*
 * Draws straight lines through the peaks of a trace. envelope() finds the local maxima of the
 * absolute samples itself and returns the joined curve in a new array, while envelope_peaks()
 * takes peak positions and amplitudes from a Picker and lets join_peaks() overwrite the samples in
 * place. The work arrays belong to the object and are reused, so calls on one object must not
 * overlap.
 */
#include "data/Shared/tools_array.h"

#include "data/Gather/picker.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Shared/tools_array";
}

Tools_Array::Tools_Array()
    : m_abs(std::make_shared<Array_Float_1D>(10)),
      m_envelope(std::make_shared<Array_Float_1D>(10)),
      m_peaks(std::make_shared<Array_Bool_1D>(10))
{
}

Tools_Array::~Tools_Array() = default;

std::shared_ptr<Array_Float_1D> Tools_Array::envelope(const std::shared_ptr<Array_Float_1D>& samples, bool square)
{
    if (!samples || samples->length == 0) return std::make_shared<Array_Float_1D>(10);
    const uint64_t n = samples->length;
    // The three work arrays are replaced together, so the length of one speaks for all.
    if (m_abs->length != n) {
        m_abs = std::make_shared<Array_Float_1D>(n);
        m_envelope = std::make_shared<Array_Float_1D>(n);
        m_peaks = std::make_shared<Array_Bool_1D>(n);
    }
    float* x = samples->m_data;
    float* ab = m_abs->m_data;
    float* env = m_envelope->m_data;
    bool* peak = m_peaks->m_data;

    // The ends must be zero before the absolute values are taken: they act as the first and last
    // peak, so the lines start and finish at 0.
    x[0] = 0.0f;
    x[n - 1] = 0.0f;
    env[0] = 0.0f;
    env[n - 1] = 0.0f;
    for (uint64_t i = 0; i < n; ++i) ab[i] = std::fabs(x[i]);
    peak[0] = true;
    peak[n - 1] = true;
    // Equal neighbours both qualify, so a flat top such as 1 2 2 1 gives two peaks; a zero sample
    // inside the trace is never one.
    for (uint64_t i = 1; i + 1 < n; ++i) peak[i] = ab[i] > 0.0f && ab[i] >= ab[i - 1] && ab[i] >= ab[i + 1];

    // Between peaks the envelope is the straight line joining them; m is the
    // smallest joined value. With no joined sample there is nothing to lift
    // the envelope by, and it is left as it is.
    float m = 1e20f;
    bool joined = false;
    uint64_t p = 0;  // nearest peak below i
    uint64_t q = 0;  // nearest peak above i
    for (uint64_t i = 1; i + 1 < n; ++i) {
        if (peak[i]) {
            env[i] = ab[i];
            p = i;
            continue;
        }
        if (q <= i) {
            q = i + 1;
            while (!peak[q]) ++q;  // the last sample is a peak
        }
        // With ab[p] = 1 at p = 2 and ab[q] = 3 at q = 6, sample 3 gets 1 + 2 * 1 / 4 = 1.5, or
        // 2.25 when squared.
        float v = ab[p] + (ab[q] - ab[p]) * static_cast<float>(i - p) / static_cast<float>(q - p);
        if (square) v *= v;
        env[i] = v;
        m = std::min(m, std::fabs(v));
        joined = true;
    }
    if (!joined) m = 0.0f;
    for (uint64_t i = 1; i + 1 < n; ++i) env[i] -= m;

    auto out = std::make_shared<Array_Float_1D>(n);
    out->set_data(n, env, true);
    return out;
}

void Tools_Array::envelope_peaks(const std::shared_ptr<Array_Float_1D>& samples)
{
    if (!samples) return;
    if (!m_picker) m_picker = std::make_shared<Picker>();
    m_picker->getListOfPeaks(samples);
    join_peaks(*samples, m_picker->m_peakPositions, m_picker->m_peakAmplitudes);
}

void Tools_Array::join_peaks(Array_Float_1D& samples, const std::vector<float>& positions,
                             const std::vector<float>& amplitudes)
{
    const size_t count = std::min(positions.size(), amplitudes.size());
    if (count < 2) return;
    size_t k = 0;  // first pair (k, k + 1) that may still hold the sample
    for (uint64_t i = 0; i < samples.length; ++i) {
        const double s = static_cast<double>(i);
        while (k + 2 < count && positions[k + 1] < s) ++k;
        const double t1 = positions[k];
        const double t2 = positions[k + 1];
        // Written as a negation so that a position that is not a number also skips the sample.
        // Samples before the first or after the last peak keep their value.
        if (!(t1 <= s && s <= t2)) continue;
        const double a1 = amplitudes[k];
        const double a2 = amplitudes[k + 1];
        // Peaks of 1 at 2.5 and of 3 at 6.5 give alpha 0.5 and beta -0.25, so sample 4 becomes
        // 1.75.
        const double alpha = (a2 - a1) / (t2 - t1);
        const double beta = a1 - t1 * alpha;
        const double value = s * alpha + beta;
        if (std::isnan(value)) {
            std::cout << "Tools_Array::envelope_peaks isnan "
                      << " s " << i << " t1 " << t1 << " t2 " << t2 << " a1 " << a1 << " a2 " << a2 << " alpha "
                      << alpha << " beta " << beta << std::endl;
            VELMORA_REPORT("join_peaks: a sample between peaks is not a number");
            // The joined samples before i have already been rewritten when this leaves.
            throw InternalError("Tools_Array::join_peaks: a sample between peaks is not a number");
        }
        samples.set(i, static_cast<float>(value));
    }
}

}  // namespace Tarnwick
