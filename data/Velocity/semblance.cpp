/*
 * Measures how well the rows of a moveout-corrected gather agree at each time sample, by a
 * windowed stack ratio, a straight-line fit, a summed deviation or a pair correlation. The
 * measures share one pattern: clear() zeroes the work arrays, rows are admitted sample by sample
 * against m_offsetLimit, and the result lands in m_output. These arrays belong to the object, so a
 * result must be used or copied before the next measure starts. Only compute_pairs uses worker
 * threads, with one SemblanceThread per sample reading the gather through plain pointers.
 */
#include "data/Velocity/semblance.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/math.h"
#include "data/Shared/utilities.h"
#include "data/Shared/workerpool.h"
#include "data/Velocity/moveout.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <string>
#include <vector>

#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/semblance";

// Four doubles, one vector register where the machine has them.
typedef double Double4 __attribute__((vector_size(32)));

// Gives an odd window from 3 to 101: 0 gives 3, 4 gives 5, and both 100 and 500 give 101. Rounding
// up comes last and can't pass 101, because the largest even value reaching it is 100.
int32_t clampedWindow(int32_t w)
{
    if (w < 4) w = 3;
    if (w > 101) w = 101;
    if (w % 2 == 0) ++w;
    return w;
}

}  // namespace

Semblance::Semblance(float time0, float digi, int32_t count, unsigned workers)
    : m_time0(time0), m_digi(digi), m_count(std::max<int32_t>(count, 0)), m_workerCount(workers)
{
    const auto n = static_cast<uint64_t>(m_count);
    m_lastTrace = std::make_shared<Array_I32_1D>(n);
    // Holds one value per row, not per sample, so it has a start size of its own; compute_avo
    // replaces it when a gather has more rows.
    m_x = std::make_shared<Array_Float_1D>(200);
    m_output = std::make_shared<Array_Float_1D>(n);
    m_fold = std::make_shared<Array_Float_1D>(n);
    m_offsetLimit = std::make_shared<Array_Float_1D>(n);
    m_intercept = std::make_shared<Array_Float_1D>(n);
    m_gradient = std::make_shared<Array_Float_1D>(n);
    m_sum = std::make_shared<Array_Float_1D>(n);
    m_sumSquares = std::make_shared<Array_Float_1D>(n);
    m_live = std::make_shared<Array_Float_1D>(n);
}

void Semblance::offset_limit_set(const std::shared_ptr<Array_Float_1D>& limit)
{
    m_offsetLimit->fill(999999.0f);
    if (!limit) return;
    // Samples past the end of a shorter limit keep the 999999 set above.
    const uint64_t n = std::min<uint64_t>(limit->length, m_offsetLimit->length);
    std::copy(limit->m_data, limit->m_data + n, m_offsetLimit->m_data);
    m_offsetLimit->minmax_stale = true;
}

// Leaves m_offsetLimit alone, because a limit set once has to last through the measures that
// follow, each of which begins with this call.
void Semblance::clear()
{
    m_lastTrace->fill(0);
    for (const auto& a : {m_output, m_fold, m_intercept, m_gradient, m_sum, m_sumSquares, m_live}) a->fill(0.0f);
}

std::shared_ptr<Array_Float_1D> Semblance::compute(const std::shared_ptr<Moveout_Array>& moveout, int32_t window,
                                                   float minOffsetPercent)
{
    clear();
    if (!moveout) {
        VELMORA_REPORT("moveout.isNull()");
        return m_output;
    }
    const int32_t traces = moveout->m_correctedCount;
    const int32_t n = std::min(m_count, moveout->m_count);
    if (traces <= 2 || n <= 0) return m_output;
    // Window 5 gives h = 3, so the sums span j - 3 to j + 3, seven samples.
    const int32_t h = clampedWindow(window) / 2 + 1;
    const float* offsets = moveout->m_offsets->m_data;
    float largest = 0.0f;
    for (int32_t k = 0; k < traces; ++k) largest = std::max(largest, offsets[k]);
    // With 10 percent and a largest offset of 3000 the minimum is about 300. The test below is
    // strict, so even 0 percent leaves out a row at zero offset.
    const float minimum = minOffsetPercent * 0.01f * largest;
    const float* limit = m_offsetLimit->m_data;
    float* sum = m_sum->m_data;
    float* squares = m_sumSquares->m_data;
    float* live = m_live->m_data;
    for (int32_t k = 0; k < traces; ++k) {
        const float x = offsets[k];
        if (!(x > minimum)) continue;
        const float* row = moveout->m_corrected->m_data[k];
        for (int32_t j = 0; j < n; ++j) {
            if (!(x < limit[j])) continue;
            const float a = row[j];
            sum[j] += a;
            squares[j] += a * a;
            live[j] += 1.0f;
        }
    }
    // Running sums over the samples that have live rows, then one window
    // difference per sample.
    std::vector<double> S(static_cast<size_t>(n) + 1, 0.0), Q(S), F(S);
    // S[l + 1] holds the total through sample l, so any window costs one subtraction. The stack is
    // squared sample by sample before it is added, not after summing over the window.
    for (int32_t l = 0; l < n; ++l) {
        const bool on = live[l] > 0.5f;
        S[l + 1] = S[l] + (on ? static_cast<double>(sum[l]) * sum[l] : 0.0);
        Q[l + 1] = Q[l] + (on ? squares[l] : 0.0);
        F[l + 1] = F[l] + (on ? live[l] : 0.0);
    }
    for (int32_t j = 0; j < n; ++j) {
        const int32_t from = std::max(0, j - h);
        // One past the last sample, to suit the running sums. With n = 100 and h = 3, sample 0
        // takes 0 to 3 and sample 99 takes 96 to 99: windows are cut at the ends, not shifted.
        const int32_t to = std::min(n - 1, j + h) + 1;
        const double s = S[to] - S[from];
        const double q = Q[to] - Q[from];
        // Here the fold counts the live amplitudes of the whole window, whereas compute_avo counts
        // the live rows at the sample itself.
        m_fold->m_data[j] = static_cast<float>(F[to] - F[from]);
        m_output->m_data[j] = live[j] >= 10.0f && q > 1e-10 ? static_cast<float>(s / q) : 0.0f;
    }
    return m_output;
}

std::shared_ptr<Array_Float_1D> Semblance::compute_avo(const std::shared_ptr<Moveout_Array>& moveout,
                                                       int32_t window, int32_t mode)
{
    clear();
    if (!moveout) {
        VELMORA_REPORT("moveout.isNull()");
        return m_output;
    }
    const int32_t traces = moveout->m_correctedCount;
    const int32_t n = std::min(m_count, moveout->m_count);
    // The fit takes the corrected rows as they are held, spare rows included
    // (they lie beyond every sample's last live row).
    const int32_t rows = moveout->m_corrected->length1;
    // The fit is given rows, not traces, so m_x needs a place for each held row, spare ones
    // included.
    if (m_x->length < static_cast<uint64_t>(rows)) m_x = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(rows) + 100);
    if (!m_fitted || m_fitted->length1 != rows || m_fitted->length2 != moveout->m_count)
        m_fitted = std::make_shared<Array_Float_2D>(rows, moveout->m_count);
    m_fitted->fill(0.0f);
    if (traces < 3 || n <= 0) return m_output;
    const int32_t h = clampedWindow(window) / 2 + 1;
    const float* offsets = moveout->m_offsets->m_data;
    const float* limit = m_offsetLimit->m_data;
    for (int32_t k = 0; k < traces; ++k) {
        const float x = offsets[k];
        // An offset of 1000 gives 1e6 * 1e-4 = 100.
        m_x->m_data[k] = x * x * 1e-4f;
        for (int32_t j = 0; j < n; ++j)
            if (limit[j] > x) {
                // k rises, so the highest live row remains. A 0 can mean row 0 or no live row at
                // all; m_fold tells the two apart.
                m_lastTrace->m_data[j] = k;
                m_fold->m_data[j] += 1.0f;
            }
    }
    LinearFitAB fit;
    fit.compute(rows, moveout->m_count, moveout->m_corrected, m_fitted, m_fold, m_lastTrace, m_x, m_intercept,
                m_gradient);
    if (mode == 1) {
        std::copy(m_intercept->m_data, m_intercept->m_data + n, m_output->m_data);
        return m_output;
    }
    if (mode == 2) {
        std::copy(m_gradient->m_data, m_gradient->m_data + n, m_output->m_data);
        return m_output;
    }
    if (mode != 0) return m_output;
    for (int32_t j = 0; j < n; ++j) {
        if (!(m_fold->m_data[j] > 5.0f)) continue;
        const int32_t from = std::max(0, j - h);
        // Here the end is the last sample itself, and the loop below includes it, unlike the end
        // in compute.
        const int32_t to = std::min(n - 1, j + h);
        double r = 0.0;
        int32_t counted = 0;
        for (int32_t k = 0; k <= m_lastTrace->m_data[j] && k < traces; ++k) {
            const float* a = moveout->m_corrected->m_data[k];
            const float* f = m_fitted->m_data[k];
            double af = 0.0, aa = 0.0, ff = 0.0;
            for (int32_t l = from; l <= to; ++l) {
                af += static_cast<double>(a[l]) * f[l];
                aa += static_cast<double>(a[l]) * a[l];
                ff += static_cast<double>(f[l]) * f[l];
            }
            if (aa > 0.0 && ff > 0.0) {
                // The means are not removed: a row equal to its fit times a positive factor adds
                // 1, one with the sign reversed adds -1. Rows silent in either window are not
                // counted and so don't lower the mean.
                r += af / std::sqrt(aa * ff);
                ++counted;
            }
        }
        // A negative mean becomes 0, and the 1e-10 turns 0 / 0 into 0 when no row was counted.
        m_output->m_data[j] = static_cast<float>(std::max(0.0, r / (1e-10 + counted)));
    }
    return m_output;
}

// The first pass averages magnitudes, the second sums the distances of the signed amplitudes from
// that average. Amplitudes 1, -1, 1, -1 have the mean 1 and give 0 + 2 + 0 + 2 = 4. The sum is not
// divided by the live count, so it tends to grow with the fold.
std::shared_ptr<Array_Float_1D> Semblance::compute_deviation(const std::shared_ptr<Moveout_Array>& moveout)
{
    clear();
    if (!moveout) return m_output;
    const int32_t traces = moveout->m_correctedCount;
    const int32_t n = std::min(m_count, moveout->m_count);
    const float* offsets = moveout->m_offsets->m_data;
    for (int32_t i = 0; i < n; ++i) {
        const float limit = m_offsetLimit->m_data[i];
        int32_t live = 0;
        double mean = 0.0;
        for (int32_t k = 0; k < traces; ++k)
            if (offsets[k] < limit) {
                mean += std::fabs(moveout->m_corrected->m_data[k][i]);
                ++live;
            }
        if (live < 4) continue;
        mean /= live;
        double deviation = 0.0;
        for (int32_t k = 0; k < traces; ++k)
            if (offsets[k] < limit) deviation += std::fabs(mean - moveout->m_corrected->m_data[k][i]);
        m_output->m_data[i] = static_cast<float>(deviation);
    }
    return m_output;
}

// Handles the single sample m_sample, which must lie in 0 .. m_count - 1. It gathers the usable
// rows, interleaves their windows, then correlates each row with the rows before it, so that a
// pair counts once.
void SemblanceThread::run()
{
    m_result = 0.0;
    if (m_traces < 2) return;
    const int32_t h = m_window / 2 + 1;
    const int32_t from = std::max(0, m_sample - h);
    const int32_t to = std::min(m_count - 1, m_sample + h);
    const float limit = m_offsetLimit[m_sample];
    // The live rows with energy in the window, in row order: the pairs of
    // the others add nothing.
    std::vector<const float*> rows;
    std::vector<float> offsets;
    std::vector<double> energy;
    for (int32_t k = 0; k < m_traces; ++k) {
        if (!(m_offsets[k] < limit)) continue;
        double e = 0.0;
        for (int32_t l = from; l <= to; ++l) e += static_cast<double>(m_rows[k][l]) * m_rows[k][l];
        // A zero energy would make the correlation divide by zero. The negated test also drops an
        // energy that is not a number.
        if (!(e > 0.0)) continue;
        rows.push_back(m_rows[k]);
        offsets.push_back(m_offsets[k]);
        energy.push_back(e);
    }
    // Each pair's cross sum runs over the window in order, as do the pairs'
    // terms into the result. The window of the rows is copied sample-major
    // in double precision (exact: the products of two floats are exact in
    // double), so that the sums of row a with all the rows before it advance
    // together, four pairs to a vector; padding rows are zero.
    const size_t g = rows.size();
    if (g < 2) return;
    // Nine rows need 3 blocks, so the stride is 12 and places 9 to 11 are padding.
    const size_t blocks = (g + 3) / 4;
    const int32_t width = to - from + 1;
    std::vector<Double4> window(static_cast<size_t>(width) * blocks, Double4{0.0, 0.0, 0.0, 0.0});
    double* values = reinterpret_cast<double*>(window.data());
    const size_t stride = blocks * 4;
    // Sample l of row r sits at l * stride + r. Four neighbouring rows share a vector, and a step
    // of `blocks` vectors moves one sample on.
    for (size_t r = 0; r < g; ++r)
        for (int32_t l = 0; l < width; ++l) values[static_cast<size_t>(l) * stride + r] = rows[r][from + l];
    std::vector<Double4> cross(blocks);
    std::vector<Double4> spread(static_cast<size_t>(width));
    std::vector<double> correlation(g);
    // sums[b] is the cross sum of the current row a with row b. cross keeps its size, so the
    // pointer stays valid while its contents are rewritten.
    const double* sums = reinterpret_cast<const double*>(cross.data());
    for (size_t a = 1; a < g; ++a) {
        for (int32_t l = 0; l < width; ++l) {
            const double x = values[static_cast<size_t>(l) * stride + a];
            spread[static_cast<size_t>(l)] = Double4{x, x, x, x};
        }
        // Four blocks of four pairs at a time, each sum in a register.
        const size_t used = (a + 3) / 4;
        size_t q = 0;
        for (; q + 4 <= used; q += 4) {
            Double4 c0 = {0.0, 0.0, 0.0, 0.0}, c1 = c0, c2 = c0, c3 = c0;
            const Double4* column = window.data() + q;
            for (int32_t l = 0; l < width; ++l, column += blocks) {
                const Double4 xs = spread[static_cast<size_t>(l)];
                c0 += xs * column[0];
                c1 += xs * column[1];
                c2 += xs * column[2];
                c3 += xs * column[3];
            }
            cross[q] = c0;
            cross[q + 1] = c1;
            cross[q + 2] = c2;
            cross[q + 3] = c3;
        }
        for (; q < used; ++q) {
            Double4 c0 = {0.0, 0.0, 0.0, 0.0};
            const Double4* column = window.data() + q;
            for (int32_t l = 0; l < width; ++l, column += blocks) c0 += spread[static_cast<size_t>(l)] * column[0];
            cross[q] = c0;
        }
        // The correlations four at a time (square roots and quotients are
        // correctly rounded either way), then the terms in pair order.
        const double ea = energy[a];
        size_t b = 0;
#if defined(__AVX__)
        const __m256d ea4 = _mm256_set1_pd(ea);
        for (; b + 4 <= a; b += 4) {
            const __m256d root = _mm256_sqrt_pd(_mm256_mul_pd(ea4, _mm256_loadu_pd(energy.data() + b)));
            _mm256_storeu_pd(correlation.data() + b, _mm256_div_pd(_mm256_loadu_pd(sums + b), root));
        }
#endif
        // Finishes the last one to three pairs, or does them all where AVX is absent.
        for (; b < a; ++b) correlation[b] = sums[b] / std::sqrt(ea * energy[b]);
        // Offsets 100 and 1100 with a correlation of -0.5 add 1000 * 0.001 * 0.5 = 0.5.
        for (b = 0; b < a; ++b) m_result += std::fabs(offsets[a] - offsets[b]) * 0.001 * std::fabs(correlation[b]);
    }
}

std::shared_ptr<Array_Float_1D> Semblance::compute_pairs(const std::shared_ptr<Moveout_Array>& moveout,
                                                         int32_t window)
{
    clear();
    if (!moveout) return m_output;
    const unsigned n = std::max(1u, m_workerCount > 0 ? m_workerCount : hardware_thread_count());
    const int32_t count = std::min(m_count, moveout->m_count);
    // Lives on this stack frame and is captured by reference, so the code relies on parallel_for
    // returning only after the last sample is done.
    SemblanceThread shared;
    shared.m_offsetLimit = m_offsetLimit->m_data;
    shared.m_offsets = moveout->m_offsets->m_data;
    shared.m_rows = moveout->m_corrected->m_data;
    shared.m_count = count;
    shared.m_window = window;
    shared.m_traces = moveout->m_correctedCount;
    float* output = m_output->m_data;
    // Every sample is summed whole by one thread: the result does not depend
    // on the worker count.
    WorkerPool::instance().parallel_for(
        count,
        [&shared, output](int64_t sample) {
            // The copy gives each sample its own m_sample and m_result, and each writes its own
            // slot of output, so no lock is needed.
            SemblanceThread w = shared;
            w.m_sample = static_cast<int32_t>(sample);
            w.run();
            output[sample] = static_cast<float>(w.m_result);
        },
        n);
    return m_output;
}

}  // namespace Tarnwick
