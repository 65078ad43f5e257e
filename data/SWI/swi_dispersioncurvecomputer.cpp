/*
 * Turns the traces of a gather into images of stacked energy over frequency and velocity or
 * wavenumber, then finds picks and whole curves on the ridges of those images. The main class
 * needs set_gather first, then compute, which fixes the axes, may cut the traces in time and fills
 * image_fv and image_fk. Picking, tracking and the anisotropy study read that shared state
 * afterwards. The helpers at the top hold the stack and the peak search.
 * EA_DispersionCurveComputer takes its own trace list and follows the same path, with images that
 * hold just the analysed band of frequencies.
 */
#include "data/SWI/swi_dispersioncurvecomputer.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/math.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/SWI/swi_dispersioncurvecomputer";

// Wavenumber axes are kept in cycles per length unit, f / v, and this factor is applied just
// before a stack, which expects radians.
constexpr double kTwoPi = 6.2831852;
// Size of the slowness axis of the high-resolution solution. It is independent of the number of
// velocity columns, which are looked up on it afterwards.
constexpr int32_t kSlownessCount = 1000;
constexpr unsigned kMaxWorkers = 1024;

// sin and cos of x in one branch-free pass (the vectoriser turns loops over
// it into SIMD code; this file is built with the dynamic cost model): reduction by multiples of pi/2 in two parts, then the
// minimax polynomials of the quadrant |r| <= pi/4.
inline void sin_cos(double x, double& s, double& c)
{
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kPio2Hi = 1.57079632673412561417e+00;
    constexpr double kPio2Lo = 6.07710050650619224932e-11;
    // The nearest integer by the 1.5 * 2^52 shift, which vectorises where
    // floor does not (|x| stays far below 2^51).
    constexpr double kRound = 6755399441055744.0;
    // Adding the constant pushes the fraction bits out of the double, and subtracting it leaves
    // the rounded integer. This relies on the written order of evaluation: a build that lets the
    // compiler regroup floating-point sums could cancel the constant and lose the rounding.
    const double q = (x * kTwoOverPi + kRound) - kRound;
    // Taking pi/2 off in two parts keeps r accurate: the high part is short enough for its product
    // with a moderate q to be exact, and the low part supplies the missing digits. For x = 3.0, q
    // is 2 and r is about -0.1416.
    const double r = (x - q * kPio2Hi) - q * kPio2Lo;
    // The cast needs q within 32 bits, so |x| must stay below about 3.3e9. The two low bits name
    // the quadrant, for negative q as well because of two's complement.
    const int32_t qi = static_cast<int32_t>(q);
    const double z = r * r;
    // Both polynomials are evaluated for every x, since either one may end up as the sine once the
    // quadrant is known.
    const double sp =
        r + r * z *
                (-1.66666666666666324348e-01 +
                 z * (8.33333333332248946124e-03 +
                      z * (-1.98412698298579493134e-04 +
                           z * (2.75573137070700676789e-06 +
                                z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const double cp =
        1.0 - 0.5 * z +
        z * z *
            (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    // Odd quadrants exchange sine and cosine. The blend with a factor of 0 or 1 replaces a branch,
    // which would hinder vectorising.
    const double swap = static_cast<double>(qi & 1);
    const double sv = sp + swap * (cp - sp);
    const double cv = cp + swap * (sp - cp);
    // Bit 1 of the quadrant gives the sign. For x = 3.0 the quadrant is 2, so sin(r) = -0.1411
    // becomes 0.1411 and the cosine, 0.9900, becomes -0.9900.
    s = sv * static_cast<double>(1 - (qi & 2));
    c = cv * static_cast<double>(1 - ((qi + 1) & 2));
}

// |sum_t X_t exp(-i k off_t)|^2 over n spectrum values.
inline double stack_power(const double* re, const double* im, const double* off, int32_t n, double k)
{
    // When k matches the phase delay from trace to trace, the rotated values line up and the sum
    // is at its largest. With 24 values of unit size the result can reach 24 * 24 = 576.
    double sr = 0.0;
    double si = 0.0;
    for (int32_t t = 0; t < n; ++t) {
        double s, c;
        sin_cos(-k * off[t], s, c);
        sr += re[t] * c - im[t] * s;
        si += re[t] * s + im[t] * c;
    }
    return sr * sr + si * si;
}

// The same for many wavenumbers at once: out[i] = |sum_t X_t exp(-i k[i]
// off_t)|^2. The inner loop runs over independent outputs, so it becomes
// SIMD code without reordering any sum.
void stack_powers(const double* re, const double* im, const double* off, int32_t n, const double* __restrict k,
                  int32_t count,
                  std::vector<double>& sumRe, std::vector<double>& sumIm, std::vector<double>& out)
{
    const size_t m = static_cast<size_t>(count);
    sumRe.assign(m, 0.0);
    sumIm.assign(m, 0.0);
    out.resize(m);
    // The restrict qualifiers promise that k and the two sums do not overlap, so a caller must not
    // pass wavenumbers stored in either sum vector. The sums are passed in so that their memory is
    // reused from row to row.
    double* __restrict sr = sumRe.data();
    double* __restrict si = sumIm.data();
    for (int32_t t = 0; t < n; ++t) {
        const double a = re[t];
        const double b = im[t];
        const double o = -off[t];
        for (int32_t i = 0; i < count; ++i) {
            double s, c;
            sin_cos(k[i] * o, s, c);
            sr[i] += a * c - b * s;
            si[i] += a * s + b * c;
        }
    }
    // With n = 0 the sums are still the zeros assigned above, so a frequency without usable traces
    // gives a row of zeros and not leftovers of the previous row.
    for (size_t i = 0; i < m; ++i) out[i] = sr[i] * sr[i] + si[i] * si[i];
}

// The spectrum values of one frequency index over a set of traces, packed
// for the stacks (traces without energy at that index left out).
struct SpectrumRow {
    std::vector<double> re, im, off;
    // Number of packed entries. The vectors are sized for every trace and may hold old values past
    // n, so readers must stop at n.
    int32_t n = 0;

    // With unit set, each value is scaled to length 1 so that only its phase counts; otherwise
    // strong traces weigh more. A selected list, when given, needs at least count entries.
    void gather(const std::vector<std::shared_ptr<SWI_Trace>>& traces, int32_t count, int32_t j, bool unit,
                const std::vector<char>* selected)
    {
        re.resize(static_cast<size_t>(count));
        im.resize(static_cast<size_t>(count));
        off.resize(static_cast<size_t>(count));
        n = 0;
        for (int32_t t = 0; t < count; ++t) {
            if (selected && !(*selected)[static_cast<size_t>(t)]) continue;
            const SWI_Trace& tr = *traces[static_cast<size_t>(t)];
            if (!tr.spectrum_ready || !tr.real || !tr.imag || static_cast<uint64_t>(j) >= tr.real->length) continue;
            const double a = tr.real->m_data[j];
            const double b = tr.imag->m_data[j];
            const double p = a * a + b * b;
            // Written as a negated comparison so that a power that is not a number is dropped
            // along with zero; it also keeps the division below away from 0.
            if (!(p > 0.0)) continue;
            const double scale = unit ? 1.0 / std::sqrt(p) : 1.0;
            re[static_cast<size_t>(n)] = a * scale;
            im[static_cast<size_t>(n)] = b * scale;
            off[static_cast<size_t>(n)] = tr.offset;
            ++n;
        }
    }
};

// The limits are tested before the cast because converting a double outside the integer's range is
// undefined. The fraction is dropped, so 249.75 gives 249.
int32_t clamp_column(double c, int32_t lo, int32_t hi)
{
    if (!(c > lo)) return lo;  // also not a number
    if (c > hi) return hi;
    return static_cast<int32_t>(c);
}

// Column of x within [lo, hi]: integer part of a value that may be huge.
int32_t trunc_in(double x, int32_t lo, int32_t hi)
{
    // The negated test sends a value that is not a number to lo. Callers add 0.5 beforehand when
    // they want the nearest column, and use lo = -1 where a value below the axis must give an
    // empty range.
    if (!(x >= lo)) return lo;
    if (x >= hi) return hi;
    return static_cast<int32_t>(std::trunc(x));
}

// Empties a curve before tracking. It stays invalid until the caller has found a point, and
// velocity 0 marks a frequency not reached, which track_fk relies on when it reads earlier rows.
void start_range(const std::shared_ptr<SWI_PickList_Interpolation>& c, int32_t n)
{
    c->valid = false;
    c->ensure_size(n);
    std::fill(c->velocity.begin(), c->velocity.end(), 0.0);
    std::fill(c->inside.begin(), c->inside.end(), false);
    c->first_inside = 1000;
    c->last_inside = 0;
}

// Adds one found row to a curve that start_range has already sized beyond j. Rows skipped between
// two added ones keep inside false and velocity 0, and setting valid is left to the caller.
void widen(SWI_PickList_Interpolation& c, int32_t j, double velocity)
{
    const size_t u = static_cast<size_t>(j);
    c.velocity[u] = velocity;
    c.weight[u] = 1.0;
    c.inside[u] = true;
    c.first_inside = std::min(c.first_inside, j);
    c.last_inside = std::max(c.last_inside, j);
}

// The scored search of the trackers: among the local maxima above 0 of the
// row, the column (maximum or a neighbour) with the highest value / (|g -
// column| + 2); -1 when there is none.
int32_t scored_column(const float* row, int32_t columns, int32_t g)
{
    // Distance to the guide column g is traded against height. With g = 50, a value of 12 at
    // column 40 scores 12 / 12 = 1, while 8 at column 52 scores 8 / 4 = 2 and wins. g may lie
    // outside the row.
    int32_t best = -1;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int32_t c = 1; c <= columns - 2; ++c) {
        if (!(row[c] > 0.0f) || !SWI_DispersionCurveComputer::is_peak(row, c)) continue;
        for (int32_t col = c - 1; col <= c + 1; ++col) {
            // Scoring the neighbours too lets the result lean one column towards g: beside a
            // maximum of 12 at column 40, a value of 11.9 at column 41 scores 11.9 / 11 = 1.08
            // against 1. Column 0 can be returned this way, and the trackers skip it.
            const double score = row[col] / (std::fabs(static_cast<double>(g) - col) + 2.0);
            if (score > bestScore) {
                bestScore = score;
                best = col;
            }
        }
    }
    return best;
}

}  // namespace

SWI_DispersionCurveComputer::SWI_DispersionCurveComputer() = default;
SWI_DispersionCurveComputer::~SWI_DispersionCurveComputer() = default;

// Column c needs a neighbour on both sides, so callers search from 1 to the second last column.
bool SWI_DispersionCurveComputer::is_peak(const float* v, int32_t c)
{
    // One side must be strictly lower. In 1, 3, 3, 1 both threes count as peaks, while the middle
    // of three equal values does not, nor does any column of a flat row.
    return (v[c] > v[c - 1] && v[c] >= v[c + 1]) || (v[c] >= v[c - 1] && v[c] > v[c + 1]);
}

double SWI_DispersionCurveComputer::refine_peak(const float* v, int32_t c)
{
    const double a = v[c - 1];
    const double b = v[c];
    const double d = v[c + 1];
    // Offset of the vertex of the parabola through the three values. For 1, 4, 3 the denominator
    // is 2 * (2 - 4) = -4, delta is -0.25 and the peak lies at c + 0.25. The small constant keeps
    // three equal values from dividing by zero.
    const double delta = 0.5 * (d - a) / (2.0 * ((a + d) * 0.5 - b) + 1e-10);
    return c - delta;
}

// ============================================================================
// Loading and computing
// ============================================================================

void SWI_DispersionCurveComputer::set_gather(const std::shared_ptr<Gather>& gather)
{
    // Reset before the early returns, so a null or empty gather leaves no traces to compute. The
    // traces vector only grows and can hold entries of a larger, earlier gather, which is why
    // loops over it run to trace_count and not to its size.
    trace_count = 0;
    sample_interval = 4.0;
    if (!gather) return;
    const int32_t n = gather->traceCount();
    while (traces.size() <= static_cast<size_t>(n)) traces.push_back(std::make_shared<SWI_Trace>());
    if (n < 1) return;
    const int32_t hOffset = gather->headerIndexAdd("Trace", "Offset", 6);
    const int32_t hAzimuth = gather->headerIndexAdd("Trace", "Azimuth", 6);
    const int32_t hEasting = gather->headerIndexAdd("Station", "Easting", 6);
    const int32_t hNorthing = gather->headerIndexAdd("Station", "Northing", 6);
    const int32_t hElevation = gather->headerIndexAdd("Station", "Elevation", 6);
    mean_easting = mean_northing = mean_elevation = 0.0;
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = gather->getTrace(t, false);
        const auto s = trace->getSamples();
        if (s && s->length) {
            float lo = s->m_data[0], hi = s->m_data[0];
            for (uint64_t i = 0; i < s->length; ++i) {
                lo = std::min(lo, s->m_data[i]);
                hi = std::max(hi, s->m_data[i]);
            }
            // The largest absolute sample, since lo and hi are the extremes: -4 and 2 give 4.
            const float m = std::max(-lo, hi);
            // Brings the peak of each trace to 1, so that near and far traces enter the stacks at
            // comparable strength. The floor of 1e-7 keeps an all-zero trace at zero instead of
            // dividing by 0.
            const float scale = 1.0f / std::max(m, 1e-7f);
            for (uint64_t i = 0; i < s->length; ++i) s->m_data[i] *= scale;
        }
        traces[static_cast<size_t>(trace_count)]->set_trace(s, trace->getHeader(hOffset), trace->getHeader(hAzimuth));
        ++trace_count;
        mean_easting += trace->getHeader(hEasting);
        mean_northing += trace->getHeader(hNorthing);
        mean_elevation += trace->getHeader(hElevation);
        // The first trace stands for the whole gather; compute uses this one interval to turn
        // times into sample indexes for every trace.
        if (t == 0) sample_interval = trace->m_sampleInterval;
    }
    mean_easting /= trace_count;
    mean_northing /= trace_count;
    mean_elevation /= trace_count;
}

void SWI_DispersionCurveComputer::compute(double vmin_, double vmax_, double minWavelength, double maxWavelength,
                                          int32_t nv_, double fmin, double fmax, bool window, int32_t method,
                                          double diagonalWeight)
{
    // Cleared before the checks, so after a refused call computed is false although the images and
    // axes of an earlier run may still be there.
    computed = false;
    if (trace_count < 3) return;
    const SWI_Settings& s = SWI_Settings::instance();
    const int32_t N = s.frequency_count;
    const double df = s.frequency_step;
    if (nv_ < 2 || !(vmax_ > vmin_) || !(vmin_ > 0.0) || N < 1 || !(df > 0.0) || !(minWavelength > 0.0) ||
        !(maxWavelength > 0.0))
        return;
    diagonal_weight = diagonalWeight;
    vmin = vmin_;
    vmax = vmax_;
    nv = nv_;
    // The columns include both ends, hence nv - 1 steps: 100 to 1000 with 181 columns gives a step
    // of 5.
    dv = (vmax - vmin) / (nv - 1);
    image_fv = std::make_shared<Array_Float_2D>(N, nv);
    image_fv->fill(0.0f);
    // Row 0 is left out because at zero frequency every velocity has the same wavenumber, 0. A
    // lowest frequency of 5 with a step of 0.25 starts at row 20. If the band ends up empty, the
    // loops over it do nothing.
    band_first = std::max(1, trunc_in(fmin / df, 0, N));
    band_last = std::min(trunc_in(fmax / df, -1, N), N - 1);
    // The longest wavelength sets the smallest wavenumber: wavelengths of 10 to 200 give 0.005 to
    // 0.1.
    kmin = 1.0 / maxWavelength;
    kmax = 1.0 / minWavelength;
    nk = 2 * nv;
    dk = (kmax - kmin) / (nk - 1);
    image_fk = std::make_shared<Array_Float_2D>(N, nk);
    image_fk->fill(0.0f);
    // The cut has to come before the stacks, and since it is made in the traces themselves it
    // affects image_fk as well as image_fv.
    if (window && sample_interval > 0.0) {
        for (int32_t t = 0; t < trace_count; ++t) {
            SWI_Trace& tr = *traces[static_cast<size_t>(t)];
            // Sample at which the fastest wave of interest arrives; the slowest gives the end of
            // the window. At offset 500 with velocities 200 to 1000 and an interval of 4 ms,
            // samples 125 to 625 are kept. The wide limits keep the index castable for extreme
            // offsets.
            const int32_t first = trunc_in(tr.offset * 1000.0 / vmax / sample_interval, -1, 1 << 30);
            const int32_t last = trunc_in(tr.offset * 1000.0 / vmin / sample_interval, -1, 1 << 30);
            tr.window_and_transform(first, last);
        }
    }
    // A method other than 0 or 1 leaves image_fv at zero, while image_fk is filled in every case.
    if (method == 1) stack_high_resolution();
    else if (method == 0) stack_phase_shift();
    compute_fk();
    computed = true;
}

void SWI_DispersionCurveComputer::stack_phase_shift()
{
    const double df = SWI_Settings::instance().frequency_step;
    image_fv->fill(0.0f);
    SpectrumRow row;
    std::vector<double> k(static_cast<size_t>(nv)), sr, si, power;
    for (int32_t j = band_first; j <= band_last; ++j) {
        // Amplitudes are kept here, unlike in compute_fk, so a trace with little energy at this
        // frequency adds little to the stack.
        row.gather(traces, trace_count, j, false, nullptr);
        if (!row.n) continue;
        float* out = image_fv->m_data[j];
        const double f = j * df;
        // The columns are even in velocity, so their wavenumbers are uneven and are worked out
        // again for each frequency: 10 Hz at 500 gives 2 pi * 0.02, about 0.126.
        for (int32_t i = 0; i < nv; ++i) k[static_cast<size_t>(i)] = kTwoPi * f / (vmin + i * dv);
        stack_powers(row.re.data(), row.im.data(), row.off.data(), row.n, k.data(), nv, sr, si, power);
        for (int32_t i = 0; i < nv; ++i) out[i] = static_cast<float>(power[static_cast<size_t>(i)]);
    }
    // The samples were written straight into the rows, so the image has to be told that its stored
    // extremes no longer hold.
    image_fv->minmax_stale = true;
}

// Solves, for each frequency, a damped least-squares system for the amplitude at 1000 evenly
// spaced slownesses, then reads the velocity columns from that solution. Ridges come out narrower
// than in a plain stack, at the cost of one solve per row.
void SWI_DispersionCurveComputer::stack_high_resolution()
{
    const double df = SWI_Settings::instance().frequency_step;
    const int32_t N = image_fv->length1;
    const double pmin = 1.0 / vmax;
    const double dp = (1.0 / vmin - 1.0 / vmax) / (kSlownessCount - 1);
    // The slowness index of every velocity column, the same for every row.
    std::vector<int32_t> column_slowness(static_cast<size_t>(nv));
    // Slowness falls as velocity rises, so the index runs downwards across the columns. With
    // velocities 200 to 1000, velocity 500 gives (0.002 - 0.001) / dp = 249.75 and so index 249.
    for (int32_t i = 0; i < nv; ++i)
        column_slowness[static_cast<size_t>(i)] =
            clamp_column((1.0 / (vmin + i * dv) - pmin) / dp, 0, kSlownessCount - 1);

    // Rows are handed out one at a time, each to exactly one worker, so the image needs no lock
    // and a slow row does not hold up the others. All rows are solved, not just those from
    // band_first to band_last.
    std::atomic<int32_t> next{0};
    // Each worker owns its solver and vectors and writes only its own rows.
    auto work = [&]() {
        ConjugateGradient solver;
        ConjugateGradient::Vector c(kSlownessCount), b(kSlownessCount);
        SpectrumRow row;
        std::vector<double> zeros, ones;
        for (int32_t j = next.fetch_add(1); j < N; j = next.fetch_add(1)) {
            const double omega = kTwoPi * j * df;
            std::fill(c.begin(), c.end(), ConjugateGradient::Complex(0.0, 0.0));
            std::fill(b.begin(), b.end(), ConjugateGradient::Complex(0.0, 0.0));
            // Every trace counts in the system matrix; only those with energy
            // at this frequency add to the right-hand side.
            for (int32_t t = 0; t < trace_count; ++t) {
                const double off = traces[static_cast<size_t>(t)]->offset;
                for (int32_t k = 0; k < kSlownessCount; ++k) {
                    double sn, cs;
                    sin_cos(omega * off * k * dp, sn, cs);
                    // The coefficient depends only on the difference k between two slowness
                    // indexes, so this single vector describes the system for every pair. Entry 0
                    // sums to trace_count.
                    c[static_cast<size_t>(k)] += ConjugateGradient::Complex(cs, sn);
                }
            }
            row.gather(traces, trace_count, j, false, nullptr);
            for (int32_t t = 0; t < row.n; ++t) {
                const ConjugateGradient::Complex x(row.re[static_cast<size_t>(t)], row.im[static_cast<size_t>(t)]);
                const double off = row.off[static_cast<size_t>(t)];
                for (int32_t k = 0; k < kSlownessCount; ++k) {
                    double sn, cs;
                    // Here the absolute slowness counts, so pmin is included; the system above
                    // uses differences, from which it cancels out.
                    sin_cos(-omega * off * (pmin + k * dp), sn, cs);
                    b[static_cast<size_t>(k)] += x * ConjugateGradient::Complex(cs, sn);
                }
            }
            // Damping on the diagonal: with 24 traces and a weight of 1, entry 0 becomes 24 + 10 =
            // 34. A positive weight is what keeps row 0 solvable, where all coefficients equal
            // trace_count. A larger one gives a steadier but smoother result.
            c[0] += ConjugateGradient::Complex(diagonal_weight * kSlownessCount / 100.0, 0.0);
            solver.complex_hermitian_solution(c, b);
            float* out = image_fv->m_data[j];
            const auto& m = solver.m_x;
            for (int32_t i = 0; i < nv; ++i) {
                const size_t k = static_cast<size_t>(column_slowness[static_cast<size_t>(i)]);
                // Stores the amplitude, not its square as the phase-shift stack does, so values of
                // the two methods are not on one scale. A column whose index lies beyond the
                // solution becomes 0.
                out[i] = k < m.size() ? static_cast<float>(std::abs(m[k])) : 0.0f;
            }
        }
    };

    unsigned want = worker_thread_count(worker_limit > 0 ? static_cast<unsigned>(worker_limit) : kMaxWorkers);
    // More threads than rows would find nothing to do.
    want = std::min<unsigned>(want, static_cast<unsigned>(std::max(N, 1)));
    std::vector<std::thread> pool;
    // Reserved so that storing a started thread never has to move the vector or ask for memory.
    pool.reserve(want);
    for (unsigned w = 0; w < want; ++w) {
        // A thread that cannot be started is not fatal: the workers already running take the
        // remaining rows from the shared counter.
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            VELMORA_REPORT("Worker thread not started");
            break;
        }
    }
    // Zero here means that the calling thread did all rows itself.
    last_worker_count = static_cast<int32_t>(pool.size());
    // Without any worker the caller's thread does the work.
    if (pool.empty()) work();
    // The workers use this function's local variables by reference, so all must have ended before
    // it returns.
    for (auto& t : pool) t.join();
    image_fv->minmax_stale = true;
}

// Fills image_fk from the phases of the traces, all of them or, in anisotropy mode, those within
// the current sector. anisotropy_study calls it again for each direction, so it depends on the
// band and wavenumber axis left by compute.
void SWI_DispersionCurveComputer::compute_fk()
{
    if (!image_fk || trace_count < 1) return;
    const double df = SWI_Settings::instance().frequency_step;
    std::vector<char> selected(static_cast<size_t>(trace_count), 1);
    if (anisotropy_mode) {
        const double st = std::sin(sector_angle);
        const double ct = std::cos(sector_angle);
        // Expands to the cosine of sector_half_width, and the sum tested below is the cosine of
        // the angle between trace and sector. Comparing cosines handles the wrap at a full turn:
        // azimuths of 0.05 and 6.25 radians are both within 0.1 of direction 0. Angles are in
        // radians.
        const double limit = std::sin(sector_angle + sector_half_width) * st + std::cos(sector_angle + sector_half_width) * ct;
        for (int32_t t = 0; t < trace_count; ++t) {
            const double a = traces[static_cast<size_t>(t)]->azimuth;
            selected[static_cast<size_t>(t)] = std::sin(a) * st + std::cos(a) * ct > limit;
        }
    }
    SpectrumRow row;
    const int32_t last = std::min(band_last, image_fk->length1 - 1);
    const int32_t columns = std::min(nk, image_fk->length2);
    std::vector<double> k(static_cast<size_t>(std::max(columns, 0))), sr, si, power;
    for (int32_t m = 0; m < columns; ++m) k[static_cast<size_t>(m)] = kTwoPi * (kmin + m * dk);
    for (int32_t j = band_first; j <= last; ++j) {
        // Unit length gives each trace an equal say, so the image shows how well the phases agree
        // rather than how strong the traces are.
        row.gather(traces, trace_count, j, true, &selected);
        const double f = j * df;
        float* out = image_fk->m_data[j];
        // Only the columns with f / k > 0.1 are stacked; the others stay.
        int32_t first = 0;
        while (first < columns && !(f / (kmin + first * dk) > 0.1)) ++first;
        // f / k falls as k grows, so the columns that pass form one unbroken run, and only that
        // run is stacked.
        int32_t end = first;
        while (end < columns && f / (kmin + end * dk) > 0.1) ++end;
        stack_powers(row.re.data(), row.im.data(), row.off.data(), row.n, k.data() + first, end - first, sr, si, power);
        // The same test as above picks the columns again, which keeps m - first inside the stacked
        // run. Columns that fail keep what they held.
        for (int32_t m = 0; m < columns; ++m)
            if (f / (kmin + m * dk) > 0.1) out[m] = static_cast<float>(power[static_cast<size_t>(m - first)]);
    }
    image_fk->minmax_stale = true;
    // anisotropy_study picks on this copy, taken when the image has just been filled.
    image_fk_snapshot = image_fk->clone();
}

// ============================================================================
// Picks
// ============================================================================

double SWI_DispersionCurveComputer::set_frequency(double frequency)
{
    const SWI_Settings& s = SWI_Settings::instance();
    const int32_t rows = image_fv ? image_fv->length1 : s.frequency_count;
    const double df = s.frequency_step;
    // Nearest row, held inside the image: with a step of 0.25, 10.1 Hz gives 40.4 + 0.5, so row 40
    // and 10.0 Hz. Both pick methods call this first and search the row it leaves in snapped_row.
    snapped_row = df > 0.0 ? trunc_in(frequency / df + 0.5, 0, std::max(rows - 1, 0)) : 0;
    snapped_frequency = snapped_row * df;
    return snapped_frequency;
}

// Returns the velocity of the local maximum nearest to the given velocity in the snapped row,
// refined between columns, or -9999 when there is none.
double SWI_DispersionCurveComputer::pick_fv(double frequency, double velocity)
{
    set_frequency(frequency);
    if (!image_fv || nv < 2 || !(dv > 0.0)) return -9999.0;
    // With a minimum of 100 and a step of 5, velocity 512 gives 82.4 + 0.5, so column 82. The
    // guess members keep this column and its velocity, 510, even when no peak is found afterwards.
    const int32_t g = trunc_in((velocity - vmin) / dv + 0.5, 0, nv - 1);
    velocity_guess_column = g;
    velocity_guess = vmin + g * dv;
    if (nv - 1 <= 1 || snapped_row >= image_fv->length1) return -9999.0;
    const float* row = image_fv->m_data[snapped_row];
    int32_t best = -1;
    for (int32_t c = 1; c <= nv - 2; ++c) {
        // Only peaks up to 50 columns from the guess count. The nearest one wins regardless of its
        // height, and of two equally near the lower column is kept.
        if (!(row[c] > -9999.0f) || !is_peak(row, c) || std::abs(c - g) > 50) continue;
        if (best < 0 || std::abs(c - g) < std::abs(best - g)) best = c;
    }
    return best < 0 ? -9999.0 : vmin + refine_peak(row, best) * dv;
}

double SWI_DispersionCurveComputer::pick_fk(double frequency, double wavenumber,
                                            const std::shared_ptr<Array_Float_2D>& image, double shift)
{
    // Works like pick_fv but along wavenumber, on an image chosen by the caller, and still returns
    // a velocity or -9999.
    set_frequency(frequency);
    if (!image || image->length2 < 3 || snapped_row >= image->length1 || !(dk > 0.0)) return -9999.0;
    const int32_t g = trunc_in((wavenumber - kmin) / dk + 0.5, 0, image->length2 - 1);
    wavenumber_guess_column = g;
    wavenumber_guess = kmin + g * dk;
    // A shifted image shows the peak shift columns away from its true place, so the search is
    // centred there. The clamp keeps the cast defined for an extreme shift.
    const int64_t target = static_cast<int64_t>(std::trunc(std::max(-1e9, std::min(1e9, g + 0.5 + shift))));
    const float* row = image->m_data[snapped_row];
    int32_t best = -1;
    const int32_t last = std::min(nk, image->length2) - 2;
    for (int32_t c = 1; c <= last; ++c) {
        if (!(row[c] > -9999.0f) || !is_peak(row, c) || std::llabs(c - target) > 53) continue;
        if (best < 0 || std::llabs(c - target) < std::llabs(best - target)) best = c;
    }
    if (best < 0) return -9999.0;
    // The shift is taken off again before the column becomes a wavenumber: with a shift of 6, a
    // peak at 47.2 counts as column 41.2. The velocity uses the snapped frequency, since that is
    // the row that was searched.
    return snapped_frequency / (kmin + (refine_peak(row, best) - shift) * dk);
}

// ============================================================================
// Anisotropy
// ============================================================================

void SWI_DispersionCurveComputer::anisotropy_study(const std::shared_ptr<SWI_PickList>& list,
                                                   const std::vector<double>& directions, double halfWidth,
                                                   bool print)
{
    // For each direction, stacks again with only the traces of that sector and looks for a new
    // velocity near each pick, so compute must have filled image_fk before.
    if (!list) return;
    anisotropy_mode = true;
    for (const auto& p : list->picks) {
        if (!p) continue;
        p->anisotropy_computed = false;
        p->anisotropy_direction = 0.0;
        p->anisotropy_max = 0.0;
        // Start value for the minimum search. It stays this large when no direction gives a
        // velocity, so readers should look at anisotropy_computed first.
        p->anisotropy_min = 1e10;
        p->anisotropy_count = 0;
        p->sector_velocities.clear();
    }
    sector_half_width = halfWidth;
    constexpr double kRatio = 1.15;
    for (const double theta : directions) {
        sector_angle = theta;
        compute_fk();
        for (const auto& p : list->picks) {
            // Only picks of mode 0 faster than 200 take part; the others keep the reset values and
            // an empty sector_velocities.
            if (!p || p->mode != 0 || !(p->velocity > 200.0)) continue;
            const double v = pick_fk(p->frequency, p->frequency / p->velocity, image_fk_snapshot, 0.0);
            const double ratio = v / p->velocity;
            // Accepts a change of up to 15 percent as a ratio: for a pick of 500, from about 434.8
            // to 575. Anything further off is taken as a different ridge.
            if (v != -9999.0 && ratio >= 1.0 / kRatio && ratio <= kRatio) {
                p->sector_velocities.push_back(v);
                ++p->anisotropy_count;
                p->anisotropy_computed = true;
                // Must come before the maximum is raised on the next line, or the comparison would
                // never hold and the direction would stay 0.
                if (v > p->anisotropy_max) p->anisotropy_direction = theta;
                p->anisotropy_max = std::max(p->anisotropy_max, v);
                p->anisotropy_min = std::min(p->anisotropy_min, v);
            } else {
                // A miss is stored as well, so that entry i of sector_velocities always belongs to
                // direction i.
                p->sector_velocities.push_back(-9999.0);
            }
        }
    }
    if (!print) return;
    for (const auto& p : list->picks) {
        if (!p) continue;
        std::cout << "anisotropy_study " << " f " << p->frequency << " Anisotropy_Computed "
                  << (p->anisotropy_computed ? 1 : 0) << " Anisotropy_Direction " << p->anisotropy_direction
                  << " Anisotropy_MinVel " << p->anisotropy_min << " Anisotropy_MaxVel " << p->anisotropy_max
                  << std::endl;
    }
}

// ============================================================================
// Tracking
// ============================================================================

void SWI_DispersionCurveComputer::track_fv(const std::shared_ptr<SWI_PickList_Interpolation>& G,
                                           const std::shared_ptr<SWI_PickList_Interpolation>& A,
                                           const std::shared_ptr<SWI_PickList_Interpolation>& T)
{
    // Follows a ridge in two passes. A takes the best-scored column of each row inside the guide
    // G; T starts at the strongest of those and walks up and down in frequency, where it may leave
    // G's range.
    if (!A || !T) return;
    A->valid = false;
    T->valid = false;
    if (!G || !G->valid || !image_fv || nv < 3 || !(dv > 0.0)) return;
    const int32_t N = image_fv->length1;
    const double df = SWI_Settings::instance().frequency_step;
    start_range(A, N);
    start_range(T, N);
    const int32_t lo = std::max(0, G->first_inside);
    const int32_t hi = std::min({N - 1, G->last_inside, static_cast<int32_t>(G->velocity.size()) - 1});
    int32_t jStar = -1, cStar = -1;
    double best = -std::numeric_limits<double>::infinity();
    for (int32_t j = lo; j <= hi; ++j) {
        // The limits reach beyond the image on purpose, so a guide outside the velocity range
        // still favours the nearer edge.
        const int32_t g = trunc_in((G->velocity[static_cast<size_t>(j)] - vmin) / dv + 0.5, -nv, 2 * nv);
        const float* row = image_fv->m_data[j];
        const int32_t c = scored_column(row, nv, g);
        if (c <= 0) continue;
        widen(*A, j, vmin + c * dv);
        A->valid = true;
        if (row[c] > best) {
            best = row[c];
            jStar = j;
            cStar = c;
        }
    }
    if (!A->valid) return;
    T->valid = true;
    widen(*T, jStar, vmin + cStar * dv);
    // Refreshes max_jump, which the search width below is built on.
    G->update_max_jump();
    // Columns the ridge may move from one row to the next: a jump of 40 with a step of 5 gives 48
    // / 5 = 9.6, so 9. At least 5 are allowed where the guide is flat.
    const int32_t W = std::max(5, trunc_in(1.2 * G->max_jump / dv, 0, nv));
    // Tracking ends where the ridge fades: at 30 percent and a strongest value of 2, a peak must
    // exceed 0.6.
    const double threshold = tracking_percent * 0.01 * best;
    const int32_t top = std::min(N - 1, trunc_in(tracking_max_frequency / df + 0.5, -1, N));
    int32_t col = cStar;
    for (int32_t j = jStar + 1; j <= top; ++j) {
        // The result is left in the image's peak members, which the next search overwrites, so it
        // has to be read before moving on. The column found becomes the centre for the next row.
        image_fv->find_row_peak(j, col, W);
        if (!image_fv->peak_found || !(image_fv->peak_value > threshold)) break;
        col = image_fv->peak_index;
        widen(*T, j, vmin + col * dv);
    }
    col = cStar;
    // Stops at row 1, since row 0 is zero frequency.
    for (int32_t j = jStar - 1; j >= 1; --j) {
        image_fv->find_row_peak(j, col, W);
        if (!image_fv->peak_found || !(image_fv->peak_value > threshold)) break;
        col = image_fv->peak_index;
        widen(*T, j, vmin + col * dv);
    }
}

void SWI_DispersionCurveComputer::track_fk(const std::shared_ptr<SWI_PickList_Interpolation>& G,
                                           const std::shared_ptr<SWI_PickList_Interpolation>& A,
                                           const std::shared_ptr<SWI_PickList_Interpolation>& T,
                                           const std::shared_ptr<Array_Float_2D>& shown,
                                           const std::shared_ptr<Array_Double_1D>& rowShifts)
{
    // Does for the wavenumber image what track_fv does for the velocity image, with two
    // differences: rows may be sheared, and each search is centred by extending the line through
    // the last two points.
    if (!A || !T) return;
    A->valid = false;
    T->valid = false;
    const std::shared_ptr<Array_Float_2D>& image = shown ? shown : image_fk;
    if (!G || !G->valid || !image || nk < 3 || !(dk > 0.0)) return;
    const int32_t N = image->length1;
    const int32_t columns = std::min(nk, image->length2);
    const double df = SWI_Settings::instance().frequency_step;
    start_range(A, N);
    start_range(T, N);
    // The shear of row j in columns: a shown column c is the true column
    // c + shift(j).
    auto shift = [&](int32_t j) {
        // Rows without an entry count as not sheared. The shifts have to belong to the image that
        // is being tracked.
        return rowShifts && j >= 0 && static_cast<uint64_t>(j) < rowShifts->length ? rowShifts->m_data[j] : 0.0;
    };
    auto velocityOf = [&](int32_t j, double c) { return j * df / (kmin + (c + shift(j)) * dk); };
    // Starting at 1 avoids zero frequency and also guarantees that row k - 2 exists in the upward
    // loop below.
    const int32_t lo = std::max(1, G->first_inside);
    const int32_t hi = std::min({N - 1, G->last_inside, static_cast<int32_t>(G->velocity.size()) - 1});
    int32_t jStar = -1, cStar = -1;
    double best = -std::numeric_limits<double>::infinity();
    for (int32_t j = lo; j <= hi; ++j) {
        const double gv = G->velocity[static_cast<size_t>(j)];
        if (!(gv > 0.0)) continue;
        // Column of the guide in the shown image. With kmin 0.005, dk 0.0005 and 10 Hz at velocity
        // 400, the wavenumber 0.025 lies at column 40; a shift of 3 moves it to 37.
        const int32_t g = trunc_in((j * df / gv - kmin) / dk - shift(j) + 0.5, -columns, 2 * columns);
        const float* row = image->m_data[j];
        const int32_t c = scored_column(row, columns, g);
        if (c <= 0) continue;
        widen(*A, j, velocityOf(j, c));
        A->valid = true;
        if (row[c] > best) {
            best = row[c];
            jStar = j;
            cStar = c;
        }
    }
    if (!A->valid) return;
    T->valid = true;
    widen(*T, jStar, velocityOf(jStar, cStar));
    G->update_max_jump();
    const double threshold = tracking_percent * 0.01 * best;
    // The shown column of frequency index x at velocity v; a velocity that
    // is not positive (a frequency the curves did not reach) ends the
    // direction.
    auto column = [&](int32_t x, double v, bool& ok) {
        ok = v > 0.0;
        return ok ? trunc_in((x * df / v - kmin) / dk - shift(x), -columns, 2 * columns) : 0;
    };
    const int32_t top = std::min(N - 2, trunc_in(tracking_max_frequency / df + 0.5, -1, N));
    for (int32_t k = jStar + 1; k <= top; ++k) {
        // At the first step T holds only the starting row, so the two rows behind come from A;
        // later steps read T's own points.
        const auto& src = k == jStar + 1 ? *A : *T;
        double u = src.velocity[static_cast<size_t>(k - 2)];
        const double t = src.velocity[static_cast<size_t>(k - 1)];
        int32_t halfWidth = 5;
        // Catches a row where A found nothing and holds 0. The last velocity then serves for both
        // rows, which extends along constant velocity, and the search is widened to 10 columns
        // because that is a rougher guess.
        if (u < 20.0) {
            u = t;
            halfWidth = 10;
        }
        bool ok1 = false, ok2 = false;
        const int32_t c1 = column(k - 1, t, ok1);
        const int32_t c2 = column(k - 2, u, ok2);
        if (!ok1 || !ok2) break;
        // Extends the line through the last two columns: 57 and 60 predict 63. In this image a
        // ridge moves steadily with frequency, so centring on the last column alone would lag
        // behind.
        image->find_row_peak(k, 2 * c1 - c2, halfWidth);
        if (!image->peak_found || !(image->peak_value > threshold)) break;
        widen(*T, k, velocityOf(k, image->peak_index));
    }
    for (int32_t j = jStar - 1; j >= 1; --j) {
        // The first step down reads the row above the start, which does not exist when the start
        // is the last row.
        if (j + 2 >= N) break;
        const auto& src = j == jStar - 1 ? *A : *T;
        // There is no fallback here as in the upward loop: if A has no point just above the start,
        // its velocity 0 makes the column invalid and the downward walk ends.
        const double u = src.velocity[static_cast<size_t>(j + 2)];
        const double t = src.velocity[static_cast<size_t>(j + 1)];
        bool ok1 = false, ok2 = false;
        const int32_t c1 = column(j + 1, t, ok1);
        const int32_t c2 = column(j + 2, u, ok2);
        if (!ok1 || !ok2) break;
        image->find_row_peak(j, 2 * c1 - c2, 5);
        if (!image->peak_found || !(image->peak_value > threshold)) break;
        widen(*T, j, velocityOf(j, image->peak_index));
    }
}

// ============================================================================
// Shearing
// ============================================================================

void SWI_DispersionCurveComputer::shear_image_rows(std::shared_ptr<Array_Float_2D>& output, int32_t referenceRow,
                                                   double angle, const std::shared_ptr<Array_Float_2D>& image,
                                                   const std::shared_ptr<Array_Double_1D>& rowShifts)
{
    // The caller supplies rowShifts with one entry per image row; any other length leaves
    // everything untouched.
    if (!image || !rowShifts || static_cast<int64_t>(rowShifts->length) != image->length1) return;
    if (!output || output->length1 != image->length1 || output->length2 != image->length2) output = image->clone();
    else output->copy_from(image);
    const int32_t n = image->length2;
    const double slope = std::tan(angle);
    LinearArrayInterpolator1D interpolator;
    std::vector<float> copy(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < image->length1; ++i) {
        std::copy(image->m_data[i], image->m_data[i] + n, copy.begin());
        // Shift in columns, growing with distance from referenceRow, which itself stays put. With
        // a slope of 0.5 and reference row 20, row 26 gets 3 and its column j shows the old column
        // j + 3. track_fk expects the shifts with this sign.
        const double shift = slope * (i - referenceRow);
        rowShifts->m_data[i] = shift;
        if (n >= 4) interpolator.set_values(copy.data(), n, 0.0f, 1.0f);
        float* out = output->m_data[i];
        for (int32_t j = 0; j < n; ++j) {
            const double x = j + shift;
            // Columns that would be read from outside the row become 0, and so does the whole row
            // when it has fewer than 4 columns.
            out[j] = (x < 0.0 || x > n - 1 || n < 4) ? 0.0f : interpolator.value(static_cast<float>(x));
        }
    }
    output->minmax_stale = true;
    // The input image is overwritten as well, so on return both arrays hold the sheared rows.
    image->copy_from(output);
}

// ============================================================================
// EA_DispersionCurveComputer
// ============================================================================

void EA_DispersionCurveComputer::insert_list(const std::vector<std::shared_ptr<EA_Trace>>& list, double dt)
{
    // Keeps only traces that have samples and a finished spectrum. Length and transform size are
    // taken from the first one, so the list is expected to share them and the interval dt.
    m_traces.clear();
    for (const auto& t : list)
        if (t && t->spectrum_ready && t->samples) m_traces.push_back(t);
    m_num_valid = static_cast<int32_t>(m_traces.size());
    if (m_traces.empty() || !(dt > 0.0)) {
        // The kept traces remain in the list, but a count of 0 makes compute_fv_method_0 refuse to
        // run.
        m_num_valid = 0;
        return;
    }
    digi = dt;
    ns = static_cast<int32_t>(m_traces[0]->samples->length);
    m_fft_length = m_traces[0]->fft->m_fftSize;
    // Highest frequency for an interval in milliseconds. An interval of 4 and a transform of 1024
    // give 125 Hz, a step of about 0.244 Hz and a Count of 512.
    MaxFreq = 500.0 / digi;
    DeltaFreq = static_cast<float>(1000.0 / (m_fft_length * digi));
    Count = static_cast<int32_t>(std::trunc(MaxFreq / DeltaFreq));
    std::cout << "EA_DispersionCurveComputer::insert_list " << " digi " << digi << " ns " << ns << " fft "
              << m_fft_length << " MaxFreq " << MaxFreq << " DeltaFreq " << DeltaFreq << " Count " << Count
              << std::endl;
}

void EA_DispersionCurveComputer::compute_fv_method_0(double vmin, double vmax, int32_t nv, double fmin, double fmax)
{
    // The images of an earlier gather never stand for this one.
    image_fv.reset();
    // Dropped before the checks, so after a failure both images are null and failure holds the
    // first reason that applied.
    image_fk.reset();
    failure.clear();
    if (m_num_valid < 1) failure = "no traces in the offset and time range";
    else if (nv < 2) failure = "fewer than 2 phase velocities";
    else if (!(vmin > 0.0)) failure = "the minimum phase velocity is not above 0";
    else if (!(vmax > vmin)) failure = "the maximum phase velocity is not above the minimum";
    else if (!(DeltaFreq > 0.0)) failure = "the traces have no frequency step";
    if (!failure.empty()) return;
    Analysis_MinV = vmin;
    Analysis_MaxV = vmax;
    Analysis_NumV = nv;
    Analysis_DV = (vmax - vmin) / (nv - 1);
    const double df = DeltaFreq;
    // Index 0 is excluded, which also keeps k_min above 0 and the divisions by k defined.
    AnalysisMinIndexF = std::max(1, trunc_in(fmin / df, 0, Count));
    AnalysisMaxIndexF = std::min(trunc_in(fmax / df, -1, Count), Count - 1);
    const int32_t rows = AnalysisMaxIndexF - AnalysisMinIndexF + 1;
    if (rows < 1) {
        failure = "no frequency between the minimum and the maximum frequency";
        return;
    }
    // The axis just covers all velocities of the band: 5 to 50 Hz with 100 to 1000 gives
    // wavenumbers from 5 / 1000 = 0.005 to 50 / 100 = 0.5.
    k_min = AnalysisMinIndexF * df / vmax;
    const double kmax = AnalysisMaxIndexF * df / vmin;
    k_count = 2 * nv;
    k_step = (kmax - k_min) / (k_count - 1);
    image_fv = std::make_shared<Array_Float_2D>(rows, nv);
    image_fk = std::make_shared<Array_Float_2D>(rows, k_count);
    image_fv->fill(0.0f);
    image_fk->fill(0.0f);
    // A vector of the base type is needed by gather; only the pointers are copied, the traces are
    // shared.
    std::vector<std::shared_ptr<SWI_Trace>> all(m_traces.begin(), m_traces.end());
    SpectrumRow plain, unit;
    for (int32_t r = 0; r < rows; ++r) {
        // Image rows count from the lowest analysed frequency, so row r is frequency index
        // AnalysisMinIndexF + r; pick adds the same start back.
        const int32_t j = AnalysisMinIndexF + r;
        const double f = j * df;
        // Phases alone feed the wavenumber image, while the velocity image below uses the full
        // amplitudes.
        unit.gather(all, m_num_valid, j, true, nullptr);
        for (int32_t m = 0; m < k_count; ++m) {
            const double k = k_min + m * k_step;
            if (!(f / k > 0.1)) continue;
            image_fk->m_data[r][m] =
                static_cast<float>(stack_power(unit.re.data(), unit.im.data(), unit.off.data(), unit.n, kTwoPi * k));
        }
        plain.gather(all, m_num_valid, j, false, nullptr);
        for (int32_t i = 0; i < nv; ++i) {
            const double v = vmin + i * Analysis_DV;
            image_fv->m_data[r][i] = static_cast<float>(
                stack_power(plain.re.data(), plain.im.data(), plain.off.data(), plain.n, kTwoPi * f / v));
        }
    }
    std::cout << "EA_DispersionCurveComputer::compute_fv_method_0 " << " rows " << rows << " nv " << nv << std::endl;
    std::cout << "EA_DispersionCurveComputer::compute_fv_method_0 " << " kmin " << k_min << " kmax " << kmax
              << std::endl;
}

EA_Pick EA_DispersionCurveComputer::pick(int32_t row, double wavenumber, bool keep, bool& found)
{
    EA_Pick p;
    found = false;
    if (!image_fk || row < 0 || row >= image_fk->length1 || k_count < 3 || !(k_step > 0.0)) return p;
    // Truncated, not rounded, and allowed outside the axis so that a guess beyond it can still
    // reach a peak near the edge.
    const int32_t guess = trunc_in((wavenumber - k_min) / k_step, -k_count, 2 * k_count);
    const float* v = image_fk->m_data[row];
    int32_t best = -1;
    for (int32_t c = 1; c <= k_count - 2; ++c) {
        // Peaks must be fewer than 24 columns from the guess; the nearest wins, whatever its
        // height.
        if (!(v[c] > -9999.0f) || !SWI_DispersionCurveComputer::is_peak(v, c) || std::abs(c - guess) >= 24) continue;
        if (best < 0 || std::abs(c - guess) < std::abs(best - guess)) best = c;
    }
    // Without a peak the caller gets a default EA_Pick with found false, and nothing is added to
    // picks.
    if (best < 0) return p;
    found = true;
    p.row = row;
    p.frequency = (AnalysisMinIndexF + row) * DeltaFreq;
    p.wavenumber = k_min + SWI_DispersionCurveComputer::refine_peak(v, best) * k_step;
    // Wavenumbers are in cycles, so the wavelength is a plain inverse: 0.02 at 10 Hz gives a
    // wavelength of 50 and a velocity of 500.
    p.wavelength = 1.0 / p.wavenumber;
    p.velocity = p.wavelength * p.frequency;
    if (keep) picks.push_back(p);
    return p;
}

}  // namespace Tarnwick
