#include "data/Shared/tools_math.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace Tarnwick {

MathTools::MathTools()
    : m_gain1(std::make_shared<Array_Float_1D>(1000)),
      m_gain2(std::make_shared<Array_Float_1D>(1000)),
      m_gain3(std::make_shared<Array_Float_1D>(1000))
{
}

MathTools::~MathTools() = default;

void MathTools::agc(const std::shared_ptr<Array_Float_1D>& trace, int window)
{
    window = std::clamp(window, 10, 1000);
    if (!trace || !trace->m_data || trace->length == 0) return;
    const int64_t n = static_cast<int64_t>(trace->length);
    if (n <= window) return;
    if (static_cast<int64_t>(m_gain1->length) < n + 100) {
        m_gain1 = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 100));
        m_gain2 = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 100));
        m_gain3 = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 100));
    }
    float* x = trace->m_data;
    float* a = m_gain1->m_data;
    float* sums = m_gain2->m_data;
    float* counts = m_gain3->m_data;
    for (int64_t i = 0; i < n; ++i) a[i] = std::fabs(x[i]);

    // Window of centre i: i - h .. i + h, clipped to the trace.
    const int64_t h = window / 2;
    float s = 0.0f;
    float count = 0.0f;
    float sMax = 1e-8f;
    float countMax = 1e-7f;
    for (int64_t i = -h; i < n; ++i) {
        if (i + h < n) {
            s += a[i + h];
            count += 1.0f;
        }
        if (i - h - 1 >= 0) {
            s -= a[i - h - 1];
            count -= 1.0f;
        }
        if (i >= 0) {
            sums[i] = s;
            counts[i] = count;
        }
        sMax = std::max(sMax, s);
        countMax = std::max(countMax, count);
    }
    if (sMax < 1e-8f) return;
    for (int64_t i = 0; i < n; ++i) {
        const float t = sums[i] / sMax;
        x[i] = t > 1e-8f ? (counts[i] / countMax) * x[i] / t : 0.0f;
    }
    trace->update_min_max();
}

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
    const double amplitude = 0.02 * std::max(-static_cast<double>(lo), static_cast<double>(hi));
    // Every call seeds a new generator from the system's random device; the
    // device itself is opened once per thread.
    thread_local std::random_device device;
    std::mt19937 generator(device());
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t r1 = generator();
        const uint64_t r2 = generator();
        const double u = static_cast<double>((r2 << 21) + (r1 >> 11)) * 0x1p-53;
        c[i] = static_cast<float>(x[i] + amplitude * (2.0 * u - 1.0));
    }

    // Forward energy: mean of c^2 over j + 1 .. min(j + forward, n - 1).
    if (forward > 0) {
        double sum = 0.0;
        const int64_t firstEnd = std::min<int64_t>(forward, n - 1);
        for (int64_t k = 1; k <= firstEnd; ++k) sum += static_cast<double>(c[k]) * c[k];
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
        float v = be[l] > 0.0f ? fe[l] / be[l] : 0.0f;
        if (runningMaximum) {
            best = std::max(best, v);
            v = best;
        }
        r[l] = v;
    }
    m_ratio->update_min_max();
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
    const bool solved = x->rowCount() == 3;
    m_c0 = solved ? x->get(0, 0) : 0.0;
    m_c1 = solved ? x->get(1, 0) : 0.0;
    m_c2 = solved ? x->get(2, 0) : 0.0;
    return true;
}

}  // namespace Tarnwick
