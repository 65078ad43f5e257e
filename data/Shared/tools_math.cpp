/*
 * Holds numeric tools for traces and maps: gain control, a ratio of forward to backward energy, a
 * least-squares plane, the fit and removal of a dominant cosine, smoothing of axis directions on a
 * grid, a histogram and an interpolated curve. The trace tools that change samples do so through
 * raw pointers and then refresh or mark stale the stored minimum and maximum. Several classes keep
 * work arrays or running sums between calls, so the order of calls matters: reset, add and solve
 * for the plane, and set before interpolate for the grid.
 */
#include "data/Shared/tools_math.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/math.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Gather/picker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <tuple>
#include <vector>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/tools_math";
}  // namespace

MathTools::MathTools()
    : m_gain1(std::make_shared<Array_Float_1D>(1000)),
      m_gain2(std::make_shared<Array_Float_1D>(1000)),
      m_gain3(std::make_shared<Array_Float_1D>(1000))
{
}

MathTools::~MathTools() = default;

namespace {

// The two element-wise passes of the gain control, vectorised: each lane
// computes exactly what the scalar loop computes.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void absoluteValues(
    const float* __restrict x, float* __restrict a, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) a[i] = std::fabs(x[i]);
}

// Scales each sample by (count / countMax) / (sum / sMax), so quiet stretches rise towards the
// level of the loudest window. The count term offsets the shorter windows at the ends: a trace of
// constant amplitude A has sum = count * A, and each gain comes out as 1. The arrays must not
// overlap, as __restrict promises.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void applyGains(
    float* __restrict x, const float* __restrict sums, const float* __restrict counts, int64_t n, float sMax,
    float countMax)
{
    // The gain is computed in every lane and cleared to +0 where the window
    // is silent (a mask, not a branch, so that the loop vectorises).
    for (int64_t i = 0; i < n; ++i) {
        const float t = sums[i] / sMax;
        const float gained = (counts[i] / countMax) * x[i] / t;
        uint32_t bits;
        std::memcpy(&bits, &gained, sizeof bits);
        // 0u - 1 is all ones and keeps the sample, 0u - 0 clears it. A silent window has t = 0, so
        // the result of dividing by it is dropped here.
        bits &= 0u - static_cast<uint32_t>(t > 1e-8f);
        std::memcpy(&x[i], &bits, sizeof bits);
    }
}

// The running window sums of K traces of n samples side by side: the sum of
// |x| over the window of centre i, i - h .. i + h clipped to the trace, into
// sums[k][i], the window's sample count (the same for every trace) into
// counts[i], with the largest sum of each trace and the largest count. As the
// window slides from i = -h, a sample enters while i + h < n and one leaves
// once i - h - 1 >= 0; since n > 2 h the four stretches below follow one
// another, and each step adds before it subtracts, trace by trace in the
// order of a single trace.
template <int K>
void windowSums(const float* const* a, float* const* sums, float* counts, int64_t n, int64_t h, float* sMax,
                float& countMax)
{
    // Locals only, so that the stores into the sums cannot be taken for
    // writes of the running values or of the trace pointers.
    const float* in[K];
    float* out[K];
    float s[K];
    float top[K];
    for (int k = 0; k < K; ++k) {
        in[k] = a[k];
        out[k] = sums[k];
        s[k] = 0.0f;
        top[k] = 1e-8f;
    }
    float count = 0.0f;
    float countTop = 1e-7f;
    int64_t i = -h;
    // Example with n = 12 and h = 5: centres -5 to -1 only take in samples 0 to 4, centres 0 to 5
    // add samples 5 to 10 while the count climbs from 6 to 11, centre 6 adds 11 and drops 0, and
    // centres 7 to 11 drop 1 to 5 while the count falls back to 6.
    for (; i < 0; ++i) {
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) {
            s[k] += in[k][i + h];
            top[k] = std::max(top[k], s[k]);
        }
        count += 1.0f;
        countTop = std::max(countTop, count);
    }
    for (; i < h + 1; ++i) {
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) {
            s[k] += in[k][i + h];
            out[k][i] = s[k];
            top[k] = std::max(top[k], s[k]);
        }
        count += 1.0f;
        counts[i] = count;
        countTop = std::max(countTop, count);
    }
    for (; i < n - h; ++i) {
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) {
            s[k] += in[k][i + h];
            s[k] -= in[k][i - h - 1];
            out[k][i] = s[k];
            top[k] = std::max(top[k], s[k]);
        }
        counts[i] = count;
    }
    for (; i < n; ++i) {
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) {
            s[k] -= in[k][i - h - 1];
            out[k][i] = s[k];
            top[k] = std::max(top[k], s[k]);
        }
        count -= 1.0f;
        counts[i] = count;
        countTop = std::max(countTop, count);
    }
    for (int k = 0; k < K; ++k) sMax[k] = top[k];
    countMax = countTop;
}

// The gain control of K traces of one length n > window, with scratch of K n
// cells for |x| and for the sums and n cells for the counts.
template <int K>
void gainTraces(const std::shared_ptr<Array_Float_1D>* traces, int64_t n, int window, float* absolute, float* sums,
                float* counts)
{
    const float* a[K];
    float* s[K];
    for (int k = 0; k < K; ++k) {
        absoluteValues(traces[k]->m_data, absolute + k * n, n);
        a[k] = absolute + k * n;
        s[k] = sums + k * n;
    }
    float sMax[K];
    float countMax = 0.0f;
    // window / 2 rounds down, so windows of 10 and 11 both span 11 samples. Having n > window
    // ensures the n > 2 h that windowSums relies on.
    windowSums<K>(a, s, counts, n, window / 2, sMax, countMax);
    for (int k = 0; k < K; ++k) {
        if (sMax[k] < 1e-8f) continue;
        applyGains(traces[k]->m_data, s[k], counts, n, sMax[k], countMax);
        traces[k]->update_min_max();
    }
}

// A trace the gain control changes: samples, and more of them than the window.
bool gainable(const std::shared_ptr<Array_Float_1D>& trace, int window)
{
    return trace && trace->m_data && static_cast<int64_t>(trace->length) > window;
}

}  // namespace

void MathTools::agc(const std::shared_ptr<Array_Float_1D>& trace, int window)
{
    window = std::clamp(window, 10, 1000);
    if (!gainable(trace, window)) return;
    const int64_t n = static_cast<int64_t>(trace->length);
    // The spare 100 cells let slightly longer traces reuse the arrays. Testing m_gain1 is enough:
    // the group version may lengthen m_gain3 alone, but never shortens it.
    if (static_cast<int64_t>(m_gain1->length) < n + 100) {
        m_gain1 = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 100));
        m_gain2 = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 100));
        m_gain3 = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 100));
    }
    gainTraces<1>(&trace, n, window, m_gain1->m_data, m_gain2->m_data, m_gain3->m_data);
}

// Handles four neighbours at a time when all are usable and equally long; otherwise one trace goes
// through the single version and grouping is tried again from the next. With lengths 500, 600,
// 600, 600, 600 the first goes alone and the other four together.
void MathTools::agc(const std::vector<std::shared_ptr<Array_Float_1D>>& traces, int window)
{
    window = std::clamp(window, 10, 1000);
    constexpr int kSide = 4;
    size_t i = 0;
    while (i < traces.size()) {
        bool together = i + kSide <= traces.size();
        // gainable comes first, so a null trace ends the loop before its length is read; k = 0 has
        // checked traces[i] before the others are compared with it.
        for (int k = 0; together && k < kSide; ++k)
            together = gainable(traces[i + k], window) && traces[i + k]->length == traces[i]->length;
        if (!together) {
            agc(traces[i], window);
            ++i;
            continue;
        }
        const auto n = static_cast<int64_t>(traces[i]->length);
        const auto cells = static_cast<size_t>(kSide * n);
        if (m_groupAbsolute.size() < cells) m_groupAbsolute.resize(cells);
        if (m_groupSums.size() < cells) m_groupSums.resize(cells);
        if (static_cast<int64_t>(m_gain3->length) < n + 100)
            m_gain3 = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 100));
        gainTraces<kSide>(&traces[i], n, window, m_groupAbsolute.data(), m_groupSums.data(), m_gain3->m_data);
        i += kSide;
    }
}

// Compares the mean energy just after each sample with the mean energy up to it, so the ratio is
// high where a signal sets in. The ratio is scaled to at most about 1 and then multiplies the
// trace, or replaces it with outputRatio. Returns false, with the trace unchanged, when it is
// missing or shorter than backward + 10 samples. The noise is new on every call, so repeated runs
// can differ slightly.
bool MathTools::sta_lta(const std::shared_ptr<Array_Float_1D>& trace, int forward, int backward,
                        bool runningMaximum, bool outputRatio)
{
    if (!trace || !trace->m_data) return false;
    const int64_t n = static_cast<int64_t>(trace->length);
    if (n < static_cast<int64_t>(backward) + 10) return false;
    if (!m_energyBackward || !m_energyForward || !m_ratio || !m_noisyCopy ||
        static_cast<int64_t>(m_energyBackward->length) != n) {
        m_energyBackward = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
        m_energyForward = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
        m_ratio = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
        m_noisyCopy = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    }
    const float* x = trace->m_data;
    float* c = m_noisyCopy->m_data;
    float* fe = m_energyForward->m_data;
    float* be = m_energyBackward->m_data;
    float* r = m_ratio->m_data;
    // Entries that a window does not reach keep 0, also when the arrays are
    // reused from a trace measured with other windows.
    std::fill(fe, fe + n, 0.0f);
    std::fill(be, be + n, 0.0f);

    // Uniform noise of at most 2 % of the peak amplitude, so that quiet
    // stretches never have zero energy.
    float lo = x[0];
    float hi = x[0];
    for (int64_t i = 0; i < n; ++i) {
        lo = std::min(lo, x[i]);
        hi = std::max(hi, x[i]);
    }
    // The larger of -lo and hi is the peak of |x|: a trace from -5 to 3 gets an amplitude of 0.1.
    // An all-zero trace gets no noise and ends with ratios of 0.
    const double amplitude = 0.02 * std::max(-static_cast<double>(lo), static_cast<double>(hi));
    // Every call seeds a new generator from the system's random device; the
    // device itself is opened once per thread.
    thread_local std::random_device device;
    std::mt19937 generator(device());
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t r1 = generator();
        const uint64_t r2 = generator();
        // r2 supplies the upper 32 bits and r1 the lower 21 of a 53-bit integer, which a double
        // holds exactly; u then lies in [0, 1) and the noise between -amplitude and amplitude.
        const double u = static_cast<double>((r2 << 21) + (r1 >> 11)) * 0x1p-53;
        c[i] = static_cast<float>(x[i] + amplitude * (2.0 * u - 1.0));
    }

    // Forward energy: mean of c^2 over j + 1 .. min(j + forward, n - 1).
    if (forward > 0) {
        double sum = 0.0;
        const int64_t firstEnd = std::min<int64_t>(forward, n - 1);
        for (int64_t k = 1; k <= firstEnd; ++k) sum += static_cast<double>(c[k]) * c[k];
        // Stops before the last sample, which has nothing after it and keeps 0, so end - j is at
        // least 1. With forward = 3 and n = 20, j = 0 averages samples 1 to 3 and j = 17 only 18
        // and 19.
        for (int64_t j = 0; j + 1 < n; ++j) {
            const int64_t end = std::min<int64_t>(j + forward, n - 1);
            fe[j] = static_cast<float>(sum / static_cast<double>(end - j));
            // Slide to j + 1: the window loses sample j + 1, gains j + 1 + forward.
            sum -= static_cast<double>(c[j + 1]) * c[j + 1];
            if (j + 1 + forward <= n - 1) sum += static_cast<double>(c[j + 1 + forward]) * c[j + 1 + forward];
        }
    }
    // Backward energy: mean of c^2 over max(0, l - backward + 1) .. l.
    if (backward > 0) {
        double sum = 0.0;
        for (int64_t l = 0; l < n; ++l) {
            // Sample l belongs to its own window. With backward = 4, l = 2 averages the three
            // samples so far, and l = 6 averages samples 3 to 6.
            sum += static_cast<double>(c[l]) * c[l];
            if (l - backward >= 0) sum -= static_cast<double>(c[l - backward]) * c[l - backward];
            const int64_t count = std::min<int64_t>(l + 1, backward);
            be[l] = static_cast<float>(sum / static_cast<double>(count));
        }
    }
    float best = 0.0f;
    for (int64_t l = 0; l < n; ++l) {
        if (l <= forward) {
            r[l] = 0.0f;
            continue;
        }
        // Sliding sums can round to zero or slightly below, hence the test before dividing. A
        // window length of 0 leaves its energy at 0 and makes every ratio 0.
        float v = be[l] > 0.0f ? fe[l] / be[l] : 0.0f;
        // The running maximum turns the ratio into a curve that never falls, so samples after the
        // highest ratio keep full weight.
        if (runningMaximum) {
            best = std::max(best, v);
            v = best;
        }
        r[l] = v;
    }
    m_ratio->update_min_max();
    // Needs max_value fresh from update_min_max. The floor avoids dividing by zero when every
    // ratio is 0.
    const float scale = static_cast<float>(1.0 / std::max(1e-10, static_cast<double>(m_ratio->max_value)));
    for (int64_t l = 0; l < n; ++l) r[l] *= scale;
    m_ratio->minmax_stale = true;

    float* out = trace->m_data;
    if (outputRatio)
        std::copy(r, r + n, out);
    else
        for (int64_t l = 0; l < n; ++l) out[l] *= r[l];
    trace->minmax_stale = true;
    return true;
}

// Must run before the first plane_add of a new fit, since the sums otherwise carry on from the
// previous one.
void MathTools::plane_reset()
{
    m_n = m_sumV = m_sumU = m_sumW = m_sumVU = m_sumVW = m_sumUW = m_sumUU = m_sumWW = 0.0;
}

void MathTools::plane_add(double v, double u, double w)
{
    m_n += 1.0;
    m_sumV += v;
    m_sumU += u;
    m_sumW += w;
    m_sumVU += v * u;
    m_sumVW += v * w;
    m_sumUW += u * w;
    m_sumUU += u * u;
    m_sumWW += w * w;
}

// Solves the normal equations of v = c0 + c1 u + c2 w. The points (u, w, v) = (0, 0, 1), (1, 0, 3)
// and (0, 1, 4) give c0 = 1, c1 = 2 and c2 = 3. Fewer than three points return false and leave the
// former coefficients in place.
bool MathTools::plane_solve()
{
    if (m_n < 2.5) return false;
    auto m = std::make_shared<Matrix>(3, 3);
    const double rows[3][3] = {{m_n, m_sumU, m_sumW}, {m_sumU, m_sumUU, m_sumUW}, {m_sumW, m_sumUW, m_sumWW}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m->set(i, j, rows[i][j]);
    auto rhs = std::make_shared<Matrix>(3, 1);
    rhs->set(0, 0, m_sumV);
    rhs->set(1, 0, m_sumVU);
    rhs->set(2, 0, m_sumVW);
    const auto x = m->solve(rhs);
    // A result without three rows counts as no solution: the coefficients become 0 and the return
    // value is still true, so true only says that enough points were present.
    const bool solved = x->rowCount() == 3;
    m_c0 = solved ? x->get(0, 0) : 0.0;
    m_c1 = solved ? x->get(1, 0) : 0.0;
    m_c2 = solved ? x->get(2, 0) : 0.0;
    return true;
}

// ============================================================================
// Dominant frequency
// ============================================================================

namespace {
// The constant of the search ranges (not 2 pi to full precision).
constexpr double kTwoPi = 6.2831852;
}  // namespace

DominantFrequency_V2::DominantFrequency_V2()
    : m_fft(std::make_shared<FFT_1D>()),
      m_spare50(std::make_shared<Array_Float_1D>(50)),
      m_pi(std::fabs(std::acos(-1.0))),
      m_twoPi(2.0 * std::fabs(std::acos(-1.0))),
      m_correlation(std::make_shared<CrossCorrelation>()),
      m_model(std::make_shared<Array_Float_1D>(10)),
      m_copy(std::make_shared<Array_Float_1D>(10)),
      m_demeaned(std::make_shared<Array_Float_1D>(10)),
      m_spare(std::make_shared<Array_Float_1D>(10)),
      m_residual(std::make_shared<Array_Float_1D>(10)),
      m_residualPlusMean(std::make_shared<Array_Float_1D>(10)),
      m_picker(std::make_shared<Picker>())
{
}

DominantFrequency_V2::~DominantFrequency_V2() = default;

// Fills m_model with one trial cosine and measures it against the demeaned trace. Apart from
// rounding, the normalised correlation does not depend on a positive amplitude, so it can rank
// frequency and phase before the amplitude is known; the error does depend on it. The model and
// the current values are overwritten on every call, so they describe the latest trial and not the
// best one.
void DominantFrequency_V2::trial(float amplitude, double frequency, double phase)
{
    const float* d = m_demeaned->m_data;
    float* model = m_model->m_data;
    double errorSum = 0.0, smm = 0.0, sdd = 0.0, smd = 0.0;
    for (int64_t i = 0; i < m_n; ++i) {
        const float m = std::cos(static_cast<float>(static_cast<double>(i) * frequency + phase)) * amplitude;
        model[i] = m;
        errorSum += std::fabs(static_cast<double>(m) - d[i]);
        smm += static_cast<double>(m) * m;
        sdd += static_cast<double>(d[i]) * d[i];
        smd += static_cast<double>(m) * d[i];
    }
    m_model->minmax_stale = true;
    m_currentErrorSum = errorSum;
    m_currentError = errorSum / static_cast<double>(m_n);
    m_currentCorrelation = smm > 0.0 && sdd > 0.0 ? smd / (std::sqrt(smm) * std::sqrt(sdd)) : 0.0;
}

void DominantFrequency_V2::evaluate(float amplitude, double frequency, double phase)
{
    trial(amplitude, frequency, phase);
}

// Tries a grid of 12 phase and 20 frequency intervals, both ends included as far as rounding
// allows, and replaces the optimum only on a strictly higher correlation. It does not reset the
// optimum, so a second search can only improve on the first. The step sizes stay in the members,
// where the later refinement reads them.
void DominantFrequency_V2::search(double minimumFrequency, double maximumFrequency, double minimumPhase,
                                  double maximumPhase, double amplitude)
{
    m_phaseSteps = 12;
    m_frequencySteps = 20;
    m_phaseRange = maximumPhase - minimumPhase;
    m_frequencyRange = maximumFrequency - minimumFrequency;
    m_phaseStep = m_phaseRange / m_phaseSteps;
    m_frequencyStep = m_frequencyRange / m_frequencySteps;
    // A range without a usable step is visited at its lower end only.
    const bool phaseMoves = std::isfinite(m_phaseStep) && m_phaseStep > 0.0;
    const bool frequencyMoves = std::isfinite(m_frequencyStep) && m_frequencyStep > 0.0;
    for (double p = minimumPhase; p <= maximumPhase; p += m_phaseStep) {
        for (double f = minimumFrequency; f <= maximumFrequency; f += m_frequencyStep) {
            trial(static_cast<float>(amplitude), f, p);
            if (m_currentCorrelation > Optimum_CrossCorr) {
                Optimum_Error = m_currentError;
                Optimum_CrossCorr = m_currentCorrelation;
                Optimum_Amplitude = amplitude;
                Optimum_Frequency = f;
                Optimum_Phase = p;
            }
            if (!frequencyMoves) break;
        }
        if (!phaseMoves) break;
    }
}

// Least-squares amplitude for a fixed frequency and phase: if the trace is 3 times the cosine, the
// quotient is 3. The tiny term guards against a division by zero.
double DominantFrequency_V2::projectAmplitude(double frequency, double phase)
{
    const float* d = m_demeaned->m_data;
    double sdc = 0.0, scc = 0.0;
    for (int64_t i = 0; i < m_n; ++i) {
        const double c = std::cos(static_cast<double>(i) * frequency + phase);
        sdc += d[i] * c;
        scc += c * c;
    }
    return sdc / (1e-20 + scc);
}

// Splits the demeaned trace into the fitted cosine and the rest. The residual with the mean put
// back is what frequencyDespike feeds into its next round, and Energy_Sine over Energy_Output is
// its measure of how strongly the cosine stands out.
void DominantFrequency_V2::computeOutput(double frequency, double phase, double amplitude)
{
    Energy_Output = Energy_Input = Energy_Sine = 0.0;
    const float* d = m_demeaned->m_data;
    float* residual = m_residual->m_data;
    float* withMean = m_residualPlusMean->m_data;
    for (int64_t i = 0; i < m_n; ++i) {
        const double s = amplitude * std::cos(static_cast<double>(i) * frequency + phase);
        const double e = d[i];
        residual[i] = static_cast<float>(e - s);
        withMean[i] = static_cast<float>((e - s) + m_mean);
        Energy_Output += (e - s) * (e - s);
        Energy_Input += e * e;
        Energy_Sine += s * s;
    }
    m_residual->minmax_stale = true;
    m_residualPlusMean->minmax_stale = true;
    if (m_verbose)
        std::cout << "computeOutput " << " Energy_Output " << Energy_Output << " Energy_Input " << Energy_Input
                  << " Energy_Sine " << Energy_Sine << std::endl;
}

void DominantFrequency_V2::printState(const char* prefix) const
{
    if (!m_verbose) return;
    std::cout << prefix << " Optimum_Error " << Optimum_Error << " Optimum_CrossCorr " << Optimum_CrossCorr
              << " Optimum_Frequency " << Optimum_Frequency << " Optimum_Phase " << Optimum_Phase
              << " Optimum_Amplitude " << Optimum_Amplitude << std::endl;
}

// Works from coarse to fine: an FFT peak bounds the frequency, one search covers that band, a
// second narrows it, two passes refine the phase, and the amplitude is projected anew after each
// stage. m_valid turns true only at the very end; after an early return the optimum and energy
// values may still be those of an earlier trace.
void DominantFrequency_V2::computeDominantFrequency(const std::shared_ptr<Array_Float_1D>& trace)
{
    m_valid = false;
    m_n = 0;
    m_mean = 0.0f;
    m_meanAbsInput = m_meanAbsResidual = m_meanAbsModel = 0.0;
    if (!trace || !trace->m_data || trace->length == 0) return;
    m_n = static_cast<int64_t>(trace->length);
    if (static_cast<int64_t>(m_copy->length) != m_n) {
        const auto n = static_cast<uint64_t>(m_n);
        m_model = std::make_shared<Array_Float_1D>(n);
        m_copy = std::make_shared<Array_Float_1D>(n);
        m_demeaned = std::make_shared<Array_Float_1D>(n);
        m_residual = std::make_shared<Array_Float_1D>(n);
        m_residualPlusMean = std::make_shared<Array_Float_1D>(n);
    }
    std::copy(trace->m_data, trace->m_data + m_n, m_copy->m_data);
    m_copy->minmax_stale = true;
    m_mean = m_copy->mean();
    for (int64_t i = 0; i < m_n; ++i) m_demeaned->m_data[i] = m_copy->m_data[i] - m_mean;
    m_demeaned->minmax_stale = true;

    Optimum_Amplitude = 0.5 * m_demeaned->mean_abs();
    if (static_cast<float>(Optimum_Amplitude) < 1e-6f) return;
    m_fft->compute(m_demeaned, 1);
    best_index = m_fft->peak_bin();
    // Bins 0 and 1 are not fitted, so best_index - 2 below never drops under 0.
    if (best_index < 2) return;

    const double bins = static_cast<double>(m_fft->array("Real")->length);
    // The band reaches two bins either side of the peak. For bin 10 it runs from 8 to 12, so the
    // 20 steps of the first search are 0.2 bin each. The floor of 1e-4 matters for bin 2, where
    // the lower end would be 0.
    const double minimumFrequency = std::max(1e-4, (best_index - 2) * kTwoPi / bins);
    const double maximumFrequency = (best_index + 2) * kTwoPi / bins;
    if (m_verbose)
        std::cout << "computeDominantFrequency " << " best_index " << best_index << " minimumFrequency "
                  << minimumFrequency << " maximumFrequency " << maximumFrequency << std::endl;

    Optimum_Error = 1e30;
    Optimum_CrossCorr = 0.0;
    search(minimumFrequency, maximumFrequency, 0.0, kTwoPi, Optimum_Amplitude);
    Optimum_Amplitude = projectAmplitude(Optimum_Frequency, Optimum_Phase);
    printState("computeDominantFrequency INITIAL ");

    // Read before search overwrites m_frequencyStep. The band shrinks to two old steps either
    // side, so a step of 0.2 bin becomes 0.8 / 20 = 0.04 bin.
    const double d = 2.0 * m_frequencyStep;
    search(Optimum_Frequency - d, Optimum_Frequency + d, 0.0, kTwoPi, Optimum_Amplitude);
    Optimum_Amplitude = projectAmplitude(Optimum_Frequency, Optimum_Phase);
    printState("computeDominantFrequency FREQ ");

    // Each pass looks two old steps either side of the best phase, in thirds of a step: first 60
    // degrees either side by 10, then 20 degrees by about 3.3. Phases below 0 or above a full turn
    // are fine for a cosine.
    for (int pass = 0; pass < 2; ++pass) {
        const double w = m_phaseStep;
        m_phaseStep = w / 3.0;
        const double centre = Optimum_Phase;
        for (double p = centre - 2.0 * w; p <= centre + 2.0 * w; p += w / 3.0) {
            evaluate(static_cast<float>(Optimum_Amplitude), Optimum_Frequency, p);
            if (m_currentCorrelation > Optimum_CrossCorr) {
                Optimum_Error = m_currentError;
                Optimum_CrossCorr = m_currentCorrelation;
                Optimum_Phase = p;
            }
            if (!(w > 0.0)) break;
        }
        Optimum_Amplitude = projectAmplitude(Optimum_Frequency, Optimum_Phase);
        printState("computeDominantFrequency PHASE ");
    }

    // The last projection changed the amplitude, so the model is computed again for the final
    // values; m_meanAbsModel below reads it.
    evaluate(static_cast<float>(Optimum_Amplitude), Optimum_Frequency, Optimum_Phase);
    if (m_currentCorrelation > Optimum_CrossCorr) {
        Optimum_Error = m_currentError;
        Optimum_CrossCorr = m_currentCorrelation;
    }
    printState("computeDominantFrequency AMP ");
    evaluate(static_cast<float>(Optimum_Amplitude), Optimum_Frequency, Optimum_Phase);
    computeOutput(Optimum_Frequency, Optimum_Phase, Optimum_Amplitude);

    m_meanAbsInput = m_demeaned->mean_abs();
    m_meanAbsResidual = m_residual->mean_abs();
    m_meanAbsModel = m_model->mean_abs();
    m_valid = true;
}

// Removes up to five cosines, one per round, for as long as the energy ratio exceeds the
// threshold: with a threshold of 2, energies of 30 for the cosine and 10 for the rest lead to
// removal. All work happens on a copy, and the trace changes only if at least one cosine was
// removed, which the return value tells.
bool DominantFrequency_V2::frequencyDespike(const std::shared_ptr<Array_Float_1D>& trace, double ratioThreshold)
{
    if (!trace || !trace->m_data || trace->length <= 9) return false;
    const uint64_t n = trace->length;
    if (!m_despikeCopy || m_despikeCopy->length != n) m_despikeCopy = std::make_shared<Array_Float_1D>(n);
    float* copy = m_despikeCopy->m_data;
    std::copy(trace->m_data, trace->m_data + n, copy);
    m_despikeCopy->minmax_stale = true;

    int removed = 0;
    for (int step = 0; step < 5; ++step) {
        computeDominantFrequency(m_despikeCopy);
        if (!m_valid) break;
        const double ratio = Energy_Output > 0.0 ? Energy_Sine / Energy_Output : 0.0;
        // Written so that a ratio that is not a number also stops the loop. Breaking here leaves
        // the copy as the previous round made it, since the residual is copied only afterwards.
        if (!(ratioThreshold < ratio)) break;
        std::copy(m_residualPlusMean->m_data, m_residualPlusMean->m_data + n, copy);
        copy[0] = copy[1] = copy[n - 2] = copy[n - 1] = 0.0f;
        ++removed;
    }
    if (removed == 0) return false;
    copy[0] = copy[1] = copy[2] = copy[n - 3] = copy[n - 2] = copy[n - 1] = 0.0f;
    std::copy(copy, copy + n, trace->m_data);
    trace->minmax_stale = true;
    return true;
}

// ============================================================================
// Anisotropy smoothing
// ============================================================================

namespace {

// The trial axes 0, s, 2s, .. while below 3.1415926 (s = 3.1415926 / 180,
// accumulated), with the cosine and sine of twice each.
struct TrialAxes {
    std::vector<double> axis;
    std::vector<double> cos2;
    std::vector<double> sin2;
    TrialAxes()
    {
        // An axis repeats after half a turn, so one-degree steps over 180 degrees cover the
        // directions.
        const double s = 3.1415926 / 180.0;
        for (double a = 0.0; a < 3.1415926; a += s) {
            axis.push_back(a);
            cos2.push_back(std::cos(2.0 * a));
            sin2.push_back(std::sin(2.0 * a));
        }
    }
};

const TrialAxes& trialAxes()
{
    // Built on the first call and shared by all smoothers afterwards; the initialisation of a
    // local static is thread-safe.
    static const TrialAxes axes;
    return axes;
}

}  // namespace

std::shared_ptr<AnisotropySmoother> AnisotropySmoother::create()
{
    return std::make_shared<AnisotropySmoother>();
}

void AnisotropySmoother::add(double azimuth, double value, double weight)
{
    auto entry = std::make_shared<AnisotropySmoother_Entry>();
    entry->m_azimuth = azimuth;
    entry->m_value = value;
    entry->m_weight = weight;
    m_entries.push_back(std::move(entry));
}

// Finds the axis with the smallest weighted mean of sin^2 of the angle to the entries, then
// averages their values along it. The sums C and S let each trial axis cost the same whatever the
// number of entries. Entries at 0.2 and 0.4 with equal weight give the trial axis nearest to 0.3,
// which is about 0.2967.
void AnisotropySmoother::compute()
{
    m_magnitude = m_azimuth = m_weight = m_misfit = 0.0;
    if (m_entries.empty()) return;
    // Only a lone entry hands its weight on; for several entries m_weight stays 0.
    if (m_entries.size() == 1) m_weight = m_entries[0]->m_weight;

    // sum w sin^2(a - az) = (W - C cos 2a - S sin 2a) / 2 with
    // C = sum w cos 2az and S = sum w sin 2az.
    double total = 0.0, c = 0.0, s = 0.0;
    for (const auto& e : m_entries) {
        total += e->m_weight;
        c += e->m_weight * std::cos(2.0 * e->m_azimuth);
        s += e->m_weight * std::sin(2.0 * e->m_azimuth);
    }
    const double norm = 1e-10 + total;
    const TrialAxes& axes = trialAxes();
    m_misfit = 1e20;
    for (size_t t = 0; t < axes.axis.size(); ++t) {
        const double m = 0.5 * (total - c * axes.cos2[t] - s * axes.sin2[t]) / norm;
        if (m < m_misfit) {
            m_misfit = m;
            m_azimuth = axes.axis[t];
        }
    }
    // A positive value counts fully along the axis, half at 30 degrees from it and not at all from
    // 45 degrees on, where the cosine turns negative and is cut off.
    double sum = 0.0;
    for (const auto& e : m_entries)
        sum += e->m_weight * std::max(0.0, e->m_value * std::cos(2.0 * (m_azimuth - e->m_azimuth)));
    m_magnitude = std::max(0.0, sum / norm);
}

// The arrays have at least one cell even for sizes of 0 or less, while m_nx and m_ny keep the
// sizes as given; set, interpolate and smooth test those and touch no cell of an empty grid.
AnisotropySmoother_Grid::AnisotropySmoother_Grid(int32_t nx, int32_t ny)
    : m_azimuth(std::make_shared<Array_Float_2D>(std::max(1, nx), std::max(1, ny))),
      m_magnitude(std::make_shared<Array_Float_2D>(std::max(1, nx), std::max(1, ny))),
      m_weight(std::make_shared<Array_Float_2D>(std::max(1, nx), std::max(1, ny))),
      m_known(std::make_shared<Array_Bool_2D>(std::max(1, nx), std::max(1, ny))),
      m_nx(nx),
      m_ny(ny),
      m_smoother(AnisotropySmoother::create())
{
}

void AnisotropySmoother_Grid::set(int32_t row, int32_t column, double azimuth, double magnitude, double weight)
{
    if (row < 0 || row >= m_nx || column < 0 || column >= m_ny) {
        VELMORA_REPORT("bad index");
        return;
    }
    m_azimuth->m_data[row][column] = static_cast<float>(azimuth);
    m_magnitude->m_data[row][column] = static_cast<float>(magnitude);
    m_weight->m_data[row][column] = static_cast<float>(weight);
    m_known->m_data[row][column] = true;
    m_azimuth->minmax_stale = m_magnitude->minmax_stale = m_weight->minmax_stale = true;
}

// Fills the empty cells in rings growing outwards from the known ones. Each round fills the cells
// that touch a known cell, by smoothing the known cells within a radius that grows from 1 to 7.
// The loop ends with the first round that meets no empty cell.
void AnisotropySmoother_Grid::interpolate()
{
    if (m_nx <= 0 || m_ny <= 0) return;
    // The column range goes to the log. A high that stays at -1 also tells that no cell is known,
    // in which case the rounds below would never finish.
    int32_t low = m_ny;
    int32_t high = -1;
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_ny; ++j)
            if (m_known->m_data[i][j]) {
                low = std::min(low, j);
                high = std::max(high, j);
            }
    if (high < 0) return;
    std::cout << "AnisotropySmoother_Grid::interpolate " << "  " << low << "  " << high << std::endl;

    float** az = m_azimuth->m_data;
    float** mag = m_magnitude->m_data;
    float** w = m_weight->m_data;
    AnisotropySmoother& smoother = *m_smoother;
    auto known = m_known;
    // Cells filled in this round are flagged in next alone, so they do not serve as sources until
    // the following round and the scan order has no effect.
    auto next = std::make_shared<Array_Bool_2D>(known->length1, known->length2);
    for (int32_t r = 1;; ++r) {
        const int32_t radius = std::min(r, 7);
        // Magnitudes fade with distance from the data: round 3 scales its sources by 0.95^2 =
        // 0.9025. Sources filled in earlier rounds were already damped, so the factors multiply.
        const double damping = std::pow(0.95, r - 1);
        next->copy_from(known);
        bool metEmpty = false;
        bool** k = known->m_data;
        for (int32_t j = 0; j < m_nx; ++j)
            for (int32_t c = 0; c < m_ny; ++c) {
                if (k[j][c]) continue;
                metEmpty = true;
                bool beside = false;
                for (int32_t m = std::max(0, j - 1); m <= std::min(m_nx - 1, j + 1) && !beside; ++m)
                    for (int32_t u = std::max(0, c - 1); u <= std::min(m_ny - 1, c + 1); ++u)
                        if (k[m][u]) {
                            beside = true;
                            break;
                        }
                if (!beside) continue;
                smoother.clear();
                for (int32_t m = std::max(0, j - radius); m <= std::min(m_nx - 1, j + radius); ++m)
                    for (int32_t u = std::max(0, c - radius); u <= std::min(m_ny - 1, c + radius); ++u) {
                        if (!k[m][u]) continue;
                        // The weight falls with the squared distance plus 1: a factor of 1/2 for a
                        // direct neighbour, 1/3 for a diagonal one. The floor of 0.01 lets cells
                        // of no weight still take part; m_weight itself is not written for filled
                        // cells.
                        const double d2 = double(j - m) * (j - m) + 1.0 + double(c - u) * (c - u);
                        smoother.add(az[m][u], damping * mag[m][u], std::max(0.01, double(w[m][u])) / d2);
                    }
                smoother.compute();
                az[j][c] = static_cast<float>(smoother.m_azimuth);
                mag[j][c] = static_cast<float>(smoother.m_magnitude);
                next->m_data[j][c] = true;
            }
        std::swap(known, next);
        if (!metEmpty) break;
    }
    // Depending on the number of rounds, known may now be the local array and not the member; the
    // flags are then copied back.
    if (known != m_known) m_known->copy_from(known);
    m_azimuth->minmax_stale = m_magnitude->minmax_stale = true;
}

// Replaces each cell by the smoothed axis and magnitude of its square neighbourhood, with the cell
// itself at weight 1 and direct neighbours at 1/2. Sources come from clones, so results already
// written do not feed into later cells. m_known and m_weight are not consulted: empty cells count
// like the others, with whatever they hold.
void AnisotropySmoother_Grid::smooth(int32_t radius)
{
    if (radius < 0 || m_nx <= 0 || m_ny <= 0) return;
    const auto azCopy = m_azimuth->clone();
    const auto magCopy = m_magnitude->clone();
    float** az = azCopy->m_data;
    float** mag = magCopy->m_data;
    AnisotropySmoother& smoother = *m_smoother;
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_ny; ++j) {
            smoother.clear();
            for (int32_t k = std::max(0, i - radius); k <= std::min(m_nx - 1, i + radius); ++k)
                for (int32_t l = std::max(0, j - radius); l <= std::min(m_ny - 1, j + radius); ++l) {
                    const double d2 = double(i - k) * (i - k) + double(j - l) * (j - l) + 1.0;
                    smoother.add(az[k][l], mag[k][l], 1.0 / d2);
                }
            smoother.compute();
            m_azimuth->m_data[i][j] = static_cast<float>(smoother.m_azimuth);
            m_magnitude->m_data[i][j] = static_cast<float>(smoother.m_magnitude);
        }
    m_azimuth->minmax_stale = m_magnitude->minmax_stale = true;
}

// ============================================================================
// Histogram and point curve
// ============================================================================

Histogram::Histogram(double minimum, double maximum, int32_t bins)
    : m_minimum(minimum), m_maximum(std::max(minimum + 1e-4, maximum)), m_bins(std::max(5, bins))
{
    m_width = (m_maximum - m_minimum) / m_bins;
    m_counts = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_bins));
    m_counts->fill(0.0);
}

// Adds a weight to the bin of value. For 0 to 10 in 5 bins, 3 goes to bin 1 and 10, the upper
// limit, to the last bin 4. With force, values outside go to the nearest end bin; without it they
// are dropped and not counted.
void Histogram::add(double value, double weight, bool force)
{
    if (std::isnan(value)) return;
    if ((value < m_minimum || value > m_maximum) && !force) return;
    // Clamped before the conversion, so that forced values far outside (or
    // infinite) land in the end bins.
    const double q = (value - m_minimum) / m_width;
    if (std::isnan(q)) return;
    int32_t bin = 0;
    if (q >= m_bins)
        bin = m_bins - 1;
    else if (q > 0.0)
        bin = std::min(static_cast<int32_t>(q), m_bins - 1);
    m_counts->m_data[bin] += weight;
    m_counts->minmax_stale = true;
    // Counts the additions that landed in a bin, not their weights.
    ++m_total;
}

bool Histogram::save_csv(const RootPath& path) const
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(m_bins));
    for (int32_t i = 0; i < m_bins; ++i) {
        const double lo = i * m_width + m_minimum;
        // Adding 0.1 before cutting absorbs small rounding losses of summed weights: 2.95 is
        // written as 3, but 2.5 as 2.
        const double count = std::trunc(m_counts->m_data[i] + 0.1);
        // An int64_t holds values up to about 9.2e18; larger counts and those that are not finite
        // are formatted as doubles.
        const std::string countText = std::fabs(count) < 9e18 ? std::to_string(static_cast<int64_t>(count))
                                                               : format_c("%.0f", count);
        lines.push_back(format_c("%f,%f,", lo, lo + m_width) + countText);
    }
    if (VelmoraFileSystem::instance().text_save(path, lines)) return true;
    VELMORA_REPORT("Histogram::save_csv failed to save " + path.text());
    return false;
}

void PointCurve::clear()
{
    m_points.clear();
    m_sorted = false;
}

// Keeps the first of two points closer than 1e-6 in x and drops the later one. Besides ignoring
// repeats, this keeps the divisor x1 - x0 in value() away from zero.
void PointCurve::add(double x, double y)
{
    if (std::isnan(x)) return;
    for (const auto& p : m_points)
        if (std::fabs(x - p.first) < 1e-6) return;
    if (m_points.empty()) {
        m_minX = m_maxX = x;
    } else {
        m_minX = std::min(m_minX, x);
        m_maxX = std::max(m_maxX, x);
    }
    m_points.emplace_back(x, y);
    m_sorted = false;
}

// Interpolates linearly and extends the first and last segments beyond the points: with (0, 0),
// (1, 10) and (3, 20), x = 2 gives 15, x = -1 gives -10 and x = 4 gives 25. No points give -9999,
// a single point its own y everywhere. The points are sorted in place on the first call after an
// addition, so this method changes the object.
double PointCurve::value(double x)
{
    const size_t n = m_points.size();
    if (!m_sorted && n >= 2) {
        std::sort(m_points.begin(), m_points.end(),
                  [](const std::pair<double, double>& a, const std::pair<double, double>& b) { return a.first < b.first; });
        m_sorted = true;
    }
    if (n == 0) return -9999.0;
    if (n == 1) return m_points[0].second;
    const auto line = [&](size_t i) {
        const auto& [x0, y0] = m_points[i];
        const auto& [x1, y1] = m_points[i + 1];
        return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    };
    // These two tests settle every number when there are two or three points; the search below
    // serves four or more.
    if (x <= m_points[1].first) return line(0);
    if (x >= m_points[n - 2].first) return line(n - 2);
    // The first point at or beyond x closes the interval.
    const auto it = std::lower_bound(m_points.begin() + 1, m_points.end() - 1, x,
                                     [](const std::pair<double, double>& p, double v) { return p.first < v; });
    const size_t i = static_cast<size_t>(it - m_points.begin());
    if (i >= 1 && i < n && m_points[i - 1].first <= x && x <= m_points[i].first) return line(i - 1);
    // An x that is not a number fails the comparisons above and ends up here.
    VELMORA_REPORT("bad x?");
    return m_points[0].second;
}

}  // namespace Tarnwick
