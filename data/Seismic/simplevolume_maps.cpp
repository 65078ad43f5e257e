// Maps of a simple volume: time slices, window amplitude and energy, the
// comparison of two maps, the time shift between two volumes and the
// averaged spectrum around a location.
#include "data/Seismic/simplevolume.h"

#include "data/Seismic/partial3d_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/interpolators.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarnwick {

namespace {

// (int)(x + 0.5), limited to [low, high] before the conversion (a value that
// is not a number gives low).
int32_t roundedLimited(double x, int32_t low, int32_t high)
{
    // Adding 0.5 and truncating rounds halves up for non-negative values: 2.5 gives 3, 2.4 gives
    // 2. Negative values are truncated towards zero after the addition, so with a negative low
    // -2.3 gives -1.
    const double v = x + 0.5;
    // Written as a negated comparison because every comparison with a NaN is false; `v < low`
    // would let a NaN through to the integer conversion, which is undefined for it.
    if (!(v >= low)) return low;
    // The sum is formed in double, so a high near the int32 limit does not overflow. Values from
    // high up to just below high + 1 still truncate to high below.
    if (v >= static_cast<double>(high) + 1.0) return high;
    return std::max(low, std::min(high, static_cast<int32_t>(v)));
}

// Copies the smoothed result into the layer, cell by cell where both have it.
void copyInto(const std::shared_ptr<Array_Float_2D>& from, Array_Float_2D& to)
{
    // Without a smoothed result the layer keeps what the caller had put there: zeros in
    // `compare_maps`, the raw shifts in `time_shift_map`.
    if (!from) return;
    const int32_t n1 = std::min(from->length1, to.length1);
    const int32_t n2 = std::min(from->length2, to.length2);
    for (int32_t i = 0; i < n1; ++i)
        for (int32_t j = 0; j < n2; ++j) to.m_data[i][j] = from->m_data[i][j];
    // The loop writes straight through `m_data`, so the flag has to be raised by hand.
    to.minmax_stale = true;
}

}  // namespace

int32_t SimpleVolume::sample_index_from_top(double time) const
{
    // Nearest sample, with times outside the trace moved to its first or last one. With a top of
    // 100 ms and 4 ms sampling, 110 ms gives 2.5 and so index 3, while 50 ms gives index 0.
    return roundedLimited((time - m_topCoord) / m_sampleInterval, 0, std::max(0, m_sampleCount - 1));
}

void SimpleVolume::time_slice(float time, const std::string& layer)
{
    const int32_t k = sample_index_from_top(time);
    const auto out = m_grid->array_float(layer, 0.0f);
    if (m_currentVolume) m_currentVolume->fill_slice(k, *out);
}

// Shared by `amplitude_map` and `energy_map`. Both end samples belong to the window: 100 to 108 ms
// at 4 ms from a top of 0 sums samples 25, 26 and 27. When the end index lies before the start
// index the loop does not run and the cell gets 0.
void SimpleVolume::window_map(float startTime, float endTime, const std::string& layer, bool squared)
{
    const int32_t k1 = sample_index_from_top(startTime);
    const int32_t k2 = sample_index_from_top(endTime);
    const auto out = m_grid->array_float(layer, 0.0f);
    // Cells without a trace are skipped below, so they would otherwise keep the values of an
    // earlier map in this layer.
    out->fill(0.0f);
    const auto& volume = m_currentVolume;
    std::vector<float> samples;
    for (int32_t i = 0; i < out->length1; ++i)
        for (int32_t j = 0; j < out->length2; ++j) {
            if (!trace_samples(volume, i, j, samples, m_sampleCount)) continue;
            double sum = 0.0;
            for (int32_t k = k1; k <= k2 && k < static_cast<int32_t>(samples.size()); ++k)
                sum += squared ? double(samples[size_t(k)]) * samples[size_t(k)] : std::fabs(samples[size_t(k)]);
            out->set(i, j, static_cast<float>(sum));
        }
}

void SimpleVolume::amplitude_map(float startTime, float endTime, const std::string& layer)
{
    window_map(startTime, endTime, layer, false);
}

void SimpleVolume::energy_map(float startTime, float endTime, const std::string& layer)
{
    window_map(startTime, endTime, layer, true);
}

float SimpleVolume::compare_maps(const std::string& layer, const std::string& outputLayer,
                                 const std::shared_ptr<Grid3D>& otherGrid, const std::string& otherLayer)
{
    const auto a = m_grid->array_float(layer, 0.0f);
    const auto out = m_grid->array_float(outputLayer, 0.0f);
    // Cleared before the geometry test, so that a rejected comparison leaves zeros and not an
    // earlier result.
    out->fill(0.0f);
    if (!otherGrid || !m_grid->same_geometry(otherGrid)) return 0.0f;
    const auto b = otherGrid->array_float(otherLayer, 0.0f);
    // Both grids count cells from their own first line, so the offset turns a cell here into the
    // cell of the same line there: first inlines of 100 and 90 would give di = 10.
    const int32_t di = m_grid->minInline() - otherGrid->minInline();
    const int32_t dj = m_grid->minCrossline() - otherGrid->minCrossline();
    auto interpolator = Interpolator_EmptyGrid::create(a->length1, a->length2);
    double sum = 0.0;
    // Keeps the final division defined when no cell qualifies; the mean is then 0.
    double weightTotal = 1e-80;
    for (int32_t i = 0; i < a->length1; ++i)
        for (int32_t j = 0; j < a->length2; ++j) {
            const float va = a->get(i, j);
            const float vb = b->get(i + di, j + dj);
            // Only cells positive in both maps count. The negated form drops NaN too, and the
            // division by vb below relies on it.
            if (!(va > 0.0f) || !(vb > 0.0f)) continue;
            const double u = (double(va) / vb - 1.0) * 100.0;
            // The smaller value is the weight, so a cell that is weak in either map counts little.
            // The pairs (110, 100) and (3, 1) give 10 % at weight 100 and 200 % at weight 1, a
            // mean of 1200 / 101, about 11.9 %.
            const double w = std::min(va, vb);
            interpolator->add(i, j, static_cast<float>(u), static_cast<float>(w));
            sum += w * u;
            weightTotal += w;
        }
    interpolator->compute(5, true);
    copyInto(interpolator->smooth(1), *out);
    // The mean comes from the raw cell differences, not from the gridded and smoothed map.
    return static_cast<float>(sum / weightTotal);
}

// Works in two passes. The first correlates each pair of traces and grids the shifts into a smooth
// trend; the second grids the raw shifts again, weighted by how closely they follow that trend.
void SimpleVolume::time_shift_map(const std::shared_ptr<SimpleVolume>& other, float startTime, float endTime,
                                  const std::string& shiftLayer, const std::string& correlationLayer)
{
    const auto shift = m_grid->array_float(shiftLayer, 0.0f);
    const auto correlation = m_grid->array_float(correlationLayer, 0.0f);
    if (!other || !other->m_grid || !m_grid->same_geometry(other->m_grid)) return;
    const auto dt = static_cast<float>(m_sampleInterval);
    // Window length in samples of this volume. A window of 0 to 40 ms at 4 ms is 10 samples,
    // raised to 20 below, so the correlation then reaches to 76 ms.
    const double span = (double(endTime) - startTime) / dt;
    // At least 20 samples; a window beyond any trace is limited to what a
    // trace can hold, so that a stray end time does not size the arrays.
    const int32_t length =
        std::max(20, static_cast<int32_t>(std::min<double>(std::max(span, 0.0), std::max(20, m_sampleCount))));
    auto first = std::make_shared<Array_Float_1D>(length);
    auto second = std::make_shared<Array_Float_1D>(length);
    auto interpolateFirst = std::make_shared<LinearArrayInterpolator1D>();
    auto interpolateSecond = std::make_shared<LinearArrayInterpolator1D>();
    CrossCorrelation xcorr;
    auto gridder = Interpolator_EmptyGrid::create(shift->length1, shift->length2);
    // Lags are searched up to about 60 ms either way, 15 samples at 4 ms. Shifts in the last two
    // samples of that range (beyond 52 ms here) are kept out of the trend, as a maximum there may
    // only be the edge of the search.
    const int32_t maxLag = roundedLimited(60.0 / dt, 0, 1000000);
    const double limit = 60.0 - 2.0 * dt;
    const int32_t di = m_grid->minInline() - other->m_grid->minInline();
    const int32_t dj = m_grid->minCrossline() - other->m_grid->minCrossline();
    std::vector<float> own, theirs;
    for (int32_t i = 0; i < shift->length1; ++i)
        for (int32_t j = 0; j < shift->length2; ++j) {
            if (!trace_samples(m_currentVolume, i, j, own, m_sampleCount)) continue;
            if (!other->trace_samples(other->m_currentVolume, i + di, j + dj, theirs, other->m_sampleCount)) continue;
            interpolateFirst->set_values(own.data(), m_sampleCount, static_cast<float>(m_topCoord), dt);
            interpolateSecond->set_values(theirs.data(), other->m_sampleCount, static_cast<float>(other->m_topCoord),
                                          static_cast<float>(other->m_sampleInterval));
            // Both traces are resampled to the same times, startTime + k * dt, so the volumes may
            // differ in top and sample interval and a lag still means the same time step.
            interpolateFirst->fill_array(first, startTime, dt);
            interpolateSecond->fill_array(second, startTime, dt);
            xcorr.correlate(first, second, maxLag, true);
            float r = 0.0f;
            float c = 0.0f;
            // A pair without a positive correlation is recorded as shift 0 with coefficient 0, and
            // so enters the gridding with weight 0.
            if (xcorr.m_found && xcorr.m_maxCorrelation > 0.0f) {
                // Lag in samples to milliseconds: 2.5 samples at 4 ms are 10 ms.
                r = dt * xcorr.m_bestLagRefined;
                c = xcorr.m_maxCorrelation;
            }
            if (r >= -limit && r <= limit) gridder->add(i, j, r, c);
            // The output layer holds the raw shifts for now; the second pass reads them back
            // before `copyInto` replaces them.
            shift->set(i, j, r);
            correlation->set(i, j, c);
        }
    gridder->compute(5, true);
    const auto trend = gridder->smooth(20);
    auto settled = Interpolator_EmptyGrid::create(shift->length1, shift->length2);
    for (int32_t i = 0; i < shift->length1; ++i)
        for (int32_t j = 0; j < shift->length2; ++j) {
            const float t = trend ? trend->get(i, j) : 0.0f;
            const float s = shift->get(i, j);
            const float d = std::fabs(t - s);
            // A shift on the trend weighs 1, one 4 ms away 0.2, and one 10 ms or more away is
            // dropped, leaving its cell to the gridding of the others.
            if (d < 10.0f) settled->add(i, j, s, 1.0f / (d + 1.0f));
        }
    settled->compute(10, true);
    copyInto(settled->smooth(2), *shift);
}

void SimpleVolume::spectrum(int32_t inlineNumber, int32_t crosslineNumber, int32_t radius, float centreTime,
                            float windowLength)
{
    const double dt = m_sampleInterval;
    m_spectrumWindow = windowLength;
    // At least 16 samples, but not more than the trace has: 500 ms at 4 ms gives 125, 20 ms gives
    // 16, and a 10-sample trace gives 10.
    const int32_t samples = std::min(roundedLimited(windowLength / dt, 16, std::max(16, m_sampleCount)), m_sampleCount);
    m_spectrumSamples = std::max(samples, 0);
    int32_t n = 1;
    // The transform length is the next power of two: 125 samples take 128, which at 4 ms makes the
    // frequency step 1000 / 512, about 1.95 Hz.
    if (m_spectrumSamples > 1)
        while (n < m_spectrumSamples) n *= 2;
    m_fftLength = n;
    // The four arrays are replaced together, so the input's length stands for all of them. Holders
    // of the earlier pointers keep the old arrays and must fetch the fields again.
    if (static_cast<uint64_t>(n) != m_spectrumInput->length) {
        m_spectrumInput = std::make_shared<Array_Float_1D>(n);
        m_spectrumSum = std::make_shared<Array_Float_1D>(n);
        m_spectrum = std::make_shared<Array_Float_1D>(n);
        m_spectrumDb = std::make_shared<Array_Float_1D>(n);
    }
    m_spectrum->fill(0.0f);
    m_spectrumDb->fill(0.0f);
    m_spectrumSum->fill(0.0f);
    const int32_t lastStart = std::max(0, m_sampleCount - m_spectrumSamples - 1);
    // The window is centred, then moved inside the trace if it sticks out. For 1000 ms at 4 ms and
    // 125 samples it starts at 250 - 62 = 188.
    m_spectrumStart = std::max(0, std::min(roundedLimited(centreTime / dt, -2000000000, 2000000000) -
                                               m_spectrumSamples / 2,
                                           lastStart));
    m_frequencyStep = static_cast<float>(1000.0 / (n * dt));
    m_spectrumInline = inlineNumber;
    m_spectrumCrossline = crosslineNumber;

    const int64_t ci = int64_t(inlineNumber) - m_grid->minInline();
    const int64_t cj = int64_t(crosslineNumber) - m_grid->minCrossline();
    // Any negative radius becomes -1, which makes the first cell larger than the last and the
    // square empty, so the spectrum stays zero. Radius 2 around cell 5 covers cells 3 to 7, cut at
    // the grid's edges.
    const int64_t r = std::max(-1, radius);
    const auto i0 = static_cast<int32_t>(std::max<int64_t>(0, ci - r));
    const auto i1 = static_cast<int32_t>(std::min<int64_t>(m_grid->inlineCount() - 1, ci + r));
    const auto j0 = static_cast<int32_t>(std::max<int64_t>(0, cj - r));
    const auto j1 = static_cast<int32_t>(std::min<int64_t>(m_grid->crosslineCount() - 1, cj + r));
    // A transform needs at least 4 values: a one-sample trace has no
    // spectrum.
    if (m_spectrumInput->length <= 2) return;
    const auto copied = static_cast<int32_t>(std::min<uint64_t>(m_spectrumInput->length, m_spectrumSamples));
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j) {
            if (!has_trace(m_currentVolume, i, j)) continue;
            // `window_samples` writes only the first `copied` values; this fill supplies the zero
            // padding up to the transform length.
            m_spectrumInput->fill(0.0f);
            window_samples(m_currentVolume, i, j, m_spectrumStart, copied, m_spectrumInput->m_data);
            if (!m_fft->compute(m_spectrumInput, 1)) continue;
            // The amplitude spectrum as the transform's "Magnitude" holds it,
            // without the phases the transform would work out with it.
            const auto real = m_fft->array("Real");
            const auto imag = m_fft->array("Imag");
            const uint64_t count =
                std::min<uint64_t>({static_cast<uint64_t>(n), real->length, imag->length, m_spectrumSum->length});
            // Magnitudes are summed, not the complex values, so traces of opposite phase do not
            // cancel. The trace count is not divided out, because scaling by the largest value
            // removes it.
            float* total = m_spectrumSum->m_data;
            for (uint64_t k = 0; k < count; ++k)
                total[k] += std::sqrt(imag->m_data[k] * imag->m_data[k] + real->m_data[k] * real->m_data[k]);
        }
    m_spectrumSum->minmax_stale = true;
    float largest = 0.0f;
    for (int32_t k = 0; k < n && static_cast<uint64_t>(k) < m_spectrumSum->length; ++k)
        largest = std::max(largest, m_spectrumSum->m_data[k]);
    // With no energy to scale by, both output spectra stay at the zeros set above.
    if (largest <= 1e-6f) return;
    for (int32_t k = 0; k < n && static_cast<uint64_t>(k) < m_spectrumSum->length; ++k) {
        // The floor keeps the logarithm finite and limits the decibel curve to -120 dB. The
        // largest value becomes 1 and 0 dB, half of it about -6 dB.
        const float v = std::max(1e-6f, m_spectrumSum->m_data[k] / largest);
        m_spectrum->m_data[k] = v;
        m_spectrumDb->m_data[k] = 20.0f * std::log10(v);
    }
    m_spectrum->minmax_stale = true;
    m_spectrumDb->minmax_stale = true;
}

}  // namespace Tarnwick
