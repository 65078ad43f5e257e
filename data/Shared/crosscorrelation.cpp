/*
 * Measures how well two traces match at a range of lags and lists the peaks of that curve.
 * `correlate` demeans both traces into member buffers, fills the correlation array, then picks the
 * best lag, the nearest peak and the events from it. `computeCrossCorrelation` runs it on the
 * whole traces or on overlapping segments, and `sort_events` ranks and trims what they collected.
 * The window functions at the end share none of this state; they sample interpolators at given
 * times.
 */
#include "data/Shared/crosscorrelation.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/crosscorrelation";

typedef float V8 __attribute__((vector_size(32)));

// The copy allows any address: overlaps start at arbitrary samples, while reading through a V8
// pointer would require 32-byte alignment.
inline V8 load8(const float* p)
{
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline float lanes(V8 v)
{
    float s = 0.0f;
    for (int j = 0; j < 8; ++j) s += v[j];
    return s;
}

// Sums of a^2, b^2 and ab over m samples, in single precision (in sixteen
// partial sums each).
void overlapSums(const float* a, const float* b, int64_t m, float& saa, float& sbb, float& sab)
{
    V8 aa0 = {}, bb0 = {}, ab0 = {}, aa1 = {}, bb1 = {}, ab1 = {};
    int64_t i = 0;
    // With m = 37 two blocks take 32 samples and the scalar loop below the last 5. Another block
    // size would change the order of summation, and so the last digits of the results.
    for (; i + 16 <= m; i += 16) {
        const V8 x0 = load8(a + i), y0 = load8(b + i);
        const V8 x1 = load8(a + i + 8), y1 = load8(b + i + 8);
        aa0 += x0 * x0;
        bb0 += y0 * y0;
        ab0 += x0 * y0;
        aa1 += x1 * x1;
        bb1 += y1 * y1;
        ab1 += x1 * y1;
    }
    float ra = lanes(aa0 + aa1);
    float rb = lanes(bb0 + bb1);
    float rab = lanes(ab0 + ab1);
    for (; i < m; ++i) {
        ra += a[i] * a[i];
        rb += b[i] * b[i];
        rab += a[i] * b[i];
    }
    saa = ra;
    sbb = rb;
    sab = rab;
}

// Summed in double so that long traces don't lose small samples. With n = 0 the result is not a
// number, but `correlate` then has no sample to apply it to.
float meanOf(const float* x, int64_t n)
{
    double s = 0.0;
    for (int64_t i = 0; i < n; ++i) s += x[i];
    return static_cast<float>(s / static_cast<double>(n));
}

}  // namespace

// 21 values fit the initial `m_maxLag` of 10: 2 * 10 + 1.
CrossCorrelation::CrossCorrelation() : m_correlation(std::make_shared<Array_Float_1D>(21)) {}

// While the lag range stays the same the array is reused, so a holder of `m_correlation` sees its
// values overwritten by the next correlation.
void CrossCorrelation::setLag(int maxLag)
{
    const int32_t lag = std::max(maxLag, 3);
    if (lag != m_maxLag || !m_correlation) {
        m_maxLag = lag;
        m_correlation = std::make_shared<Array_Float_1D>(2 * static_cast<uint64_t>(lag) + 1);
    }
}

void CrossCorrelation::correlate(const std::shared_ptr<Array_Float_1D>& x, const std::shared_ptr<Array_Float_1D>& y,
                                 int maxLag, bool clear)
{
    // The results are reset before the inputs are checked, so an early return can't pass off an
    // older match as new. The nearest-peak lags are not reset here; test `m_nearestPeakValue`
    // first.
    m_nearestPeakValue = -9999.0f;
    m_found = 0;
    m_bestLag = 0;
    m_bestLagRefined = 0.0f;
    m_maxCorrelation = 0.0f;
    if (clear) EventList.clear();
    setLag(maxLag);
    m_correlation->fill(0.0f);
    if (!x || !y || x->length != y->length || !x->m_data || !y->m_data) return;

    const int64_t n = static_cast<int64_t>(x->length);
    const int64_t lagCount = m_maxLag;
    const float mx = meanOf(x->m_data, n);
    const float my = meanOf(y->m_data, n);
    m_dx.resize(static_cast<size_t>(n));
    m_dy.resize(static_cast<size_t>(n));
    for (int64_t l = 0; l < n; ++l) {
        m_dx[l] = x->m_data[l] - mx;
        m_dy[l] = y->m_data[l] - my;
    }
    float* c = m_correlation->m_data;
    for (int64_t k = -lagCount; k <= lagCount; ++k) {
        // The range of l for which both l and l + k are inside the traces. For n = 5, k = 2 gives
        // l = 0..2 and k = -2 gives l = 2..4. Lags as long as the trace have no overlap and keep
        // the 0 from the fill.
        const int64_t lo = std::max<int64_t>(0, -k);
        const int64_t hi = std::min<int64_t>(n, n - k);
        if (hi <= lo) continue;
        float sxx, syy, sxy;
        overlapSums(m_dx.data() + lo, m_dy.data() + lo + k, hi - lo, sxx, syy, sxy);
        // Written as a negation so that a not-a-number energy is skipped too.
        if (!(sxx > 0.0f) || !(syy > 0.0f)) continue;
        // Two separate roots, because the product of the energies can leave the float range: 1e20
        // * 1e20 already does.
        const float r = sxy / (std::sqrt(syy) * std::sqrt(sxx));
        c[k + lagCount] = r;
        // Starting from 0, a curve without positive values leaves `m_found` at 0. Among equal
        // maxima the most negative lag wins.
        if (r > m_maxCorrelation) {
            m_maxCorrelation = r;
            m_bestLag = static_cast<int32_t>(k);
            m_found = 1;
        }
    }
    // The values were written through the raw pointer, so the flag is set by hand.
    m_correlation->minmax_stale = true;
    if (m_found != 1) return;

    m_nearestPeakLag = 10000;
    m_nearestPeakLagRefined = 10000.0f;
    m_nearestPeakValue = -9999.0f;
    // Both end lags are left out because a peak needs a neighbour on each side.
    for (int64_t m = -(lagCount - 1); m <= lagCount - 1; ++m) {
        const float p = c[m - 1 + lagCount];
        const float cc = c[m + lagCount];
        const float nx = c[m + 1 + lagCount];
        // One side must drop strictly, so flat stretches don't count. A top of two equal samples
        // qualifies at both: 0.2, 0.8, 0.8, 0.2 gives d = 0.5 at the first and -0.5 at the second,
        // hence two events at the same refined lag.
        if (!(cc > 0.0f) || !((cc > p && cc >= nx) || (cc >= p && cc > nx))) continue;
        // Vertex of the parabola through the three values, leaning to the higher neighbour: 0.4,
        // 0.8, 0.6 gives 0.5 * -0.2 / -0.6, about 0.17.
        const float d = 0.5f * (p - nx) / (p + nx - 2.0f * cc);
        if (!(std::fabs(d) < 1.0f)) continue;
        EventList.emplace_back(static_cast<float>(m) + d, cc);
        if (std::abs(m) < std::abs(static_cast<int64_t>(m_nearestPeakLag))) {
            m_nearestPeakLag = static_cast<int32_t>(m);
            m_nearestPeakLagRefined = static_cast<float>(m) + d;
            m_nearestPeakValue = cc;
        }
    }
    m_bestLagRefined = static_cast<float>(m_bestLag);
    // At either end of the lag range a neighbour is missing, so the lag stays whole.
    if (m_bestLag != m_maxLag && m_bestLag != -m_maxLag) {
        const float p = c[m_bestLag - 1 + lagCount];
        const float cc = c[m_bestLag + lagCount];
        const float nx = c[m_bestLag + 1 + lagCount];
        // Three equal values have no vertex; the lag stays whole.
        const float denominator = nx + p - 2.0f * cc;
        if (denominator != 0.0f) m_bestLagRefined = static_cast<float>(m_bestLag) - 0.5f * (nx - p) / denominator;
    }
}

void CrossCorrelation::computeCrossCorrelation(const std::shared_ptr<Array_Float_1D>& x,
                                               const std::shared_ptr<Array_Float_1D>& y, int maxLag, int pieces)
{
    if (pieces <= 1) {
        correlate(x, y, maxLag, true);
        return;
    }
    m_found = 0;
    m_bestLag = 0;
    m_bestLagRefined = 0.0f;
    m_maxCorrelation = 0.0f;
    EventList.clear();
    if (!x || !y) {
        std::cout << "CrossCorrelation::computeCrossCorrelation nullptr" << std::endl;
        return;
    }
    if (x->length != y->length) {
        std::cout << "CrossCorrelation::computeCrossCorrelation bad len" << std::endl;
        return;
    }
    setLag(maxLag);
    const int64_t n = static_cast<int64_t>(x->length);
    const int64_t d = std::min(pieces, 4);
    const int64_t s = n / d;
    // Short traces fall back to one correlation: 36 samples in 4 pieces would give segments of 9.
    if (s <= 9) {
        correlate(x, y, maxLag, true);
        return;
    }
    for (auto* segment : {&m_segmentX, &m_segmentY, &m_segmentZ})
        if (!*segment || static_cast<int64_t>((*segment)->length) != s)
            *segment = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(s));
    for (int64_t e = 0; e <= 2 * d - 2; ++e) {
        // Each start lies half a segment further. For n = 100 and 3 pieces, s = 33 and the starts
        // are 0, 16, 33, 49 and 66; the remainder of n / d at the end is not used.
        const int64_t start = s * e / 2;
        std::memcpy(m_segmentX->m_data, x->m_data + start, static_cast<size_t>(s) * sizeof(float));
        std::memcpy(m_segmentY->m_data, y->m_data + start, static_cast<size_t>(s) * sizeof(float));
        m_segmentX->minmax_stale = true;
        m_segmentY->minmax_stale = true;
        // Both segments start at the same sample, so event lags need no correction. The list was
        // cleared above and must now grow across segments.
        correlate(m_segmentX, m_segmentY, maxLag, false);
    }
}

bool CrossCorrelation::sort_events(int maxEvents, bool verbose)
{
    if (EventList.size() < 2) return true;
    // Not-a-number correlations go last, so that the order is a strict one.
    const auto key = [](const std::pair<float, float>& e) {
        return std::isnan(e.second) ? -std::numeric_limits<float>::infinity() : e.second;
    };
    std::sort(EventList.begin(), EventList.end(),
              [&](const std::pair<float, float>& a, const std::pair<float, float>& b) { return key(a) > key(b); });
    if (verbose) print_events();
    // Compares the raw values; a comparison with a not-a-number is false, so such events at the
    // end don't fail the check.
    for (size_t k = 0; k + 1 < EventList.size(); ++k)
        if (EventList[k + 1].second > EventList[k].second) {
            print_events();
            VELMORA_REPORT("CrossCorrelation::sort_events events out of order");
            return false;
        }
    const size_t keep = static_cast<size_t>(std::max(maxEvents, 1));
    if (EventList.size() > keep) EventList.resize(keep);
    if (verbose) print_events();
    return true;
}

void CrossCorrelation::print_events() const
{
    for (size_t k = 0; k < EventList.size(); ++k)
        std::cout << "CrossCorrelation::print_events " << " k " << k << " EventList.size() " << EventList.size()
                  << " EventList[k].first " << EventList[k].first << " EventList[k].second " << EventList[k].second
                  << "\n";
    std::cout.flush();
}

// A positive `shift` reads B later than A, the same sense as a positive lag in `CrossCorrelation`.
float window_correlation(const std::shared_ptr<ArrayInterpolator1D>& a, const std::shared_ptr<ArrayInterpolator1D>& b,
                         float t0, float t1, float step, float shift)
{
    if (!a || !b || t1 < t0 || !(step > 0.0f)) return 0.0f;
    float saa = 0.0f, sbb = 0.0f, sab = 0.0f;
    for (float t = t0; t <= t1;) {
        const float va = a->value(t);
        const float vb = b->value(t + shift);
        saa += va * va;
        sbb += vb * vb;
        sab += va * vb;
        const float next = t + step;
        // Without this the loop could run forever: in single precision 16777216 + 1 is again
        // 16777216.
        if (!(next > t)) break;  // the step no longer moves t
        t = next;
    }
    if (saa > 0.0f && sbb > 0.0f) return sab / (std::sqrt(sbb) * std::sqrt(saa));
    return 0.0f;
}

float window_correlation_max(const std::shared_ptr<ArrayInterpolator1D>& a,
                             const std::shared_ptr<ArrayInterpolator1D>& b, float t0, float t1, float step,
                             float maxShift)
{
    if (!a || !b || !(step > 0.0f)) return 0.0f;
    float best = 0.0f;
    // Zero shift is tried only if the steps land on it: S = 10 with step 4 tries -10, -6, -2, 2, 6
    // and 10.
    for (float shift = -maxShift; shift <= maxShift;) {
        best = std::max(best, window_correlation(a, b, t0, t1, step, shift));
        const float next = shift + step;
        if (!(next > shift)) break;
        shift = next;
    }
    return best;
}

}  // namespace Tarnwick
