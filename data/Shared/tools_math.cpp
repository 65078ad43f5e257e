#include "data/Shared/tools_math.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <tuple>
#include <vector>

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

namespace Tarnwick {

namespace {

const char* kToolsSource = "velmora_data/Shared/tools_math";

// Axial weighted mean of (direction, magnitude, weight) samples.
struct AxialMean {
    std::vector<float> t;
    std::vector<float> m;
    std::vector<double> w;
    void clear()
    {
        t.clear();
        m.clear();
        w.clear();
    }
    bool compute(float& direction, float& magnitude) const
    {
        if (t.empty()) return false;
        double ws = 0.0;
        for (double x : w) ws += x;
        if (!(ws > 0.0)) return false;
        // sum w sin^2(a - t_i) = (W - sum w cos 2(a - t_i)) / 2: the best a
        // maximises C cos 2a + S sin 2a; searched in 1-degree steps.
        double c = 0.0;
        double s = 0.0;
        for (size_t k = 0; k < t.size(); ++k) {
            c += w[k] * std::cos(2.0 * t[k]);
            s += w[k] * std::sin(2.0 * t[k]);
        }
        double best = -1e300;
        double a = 0.0;
        for (int d = 0; d < 180; ++d) {
            const double th = d * 3.14159265358979 / 180.0;
            const double v = c * std::cos(2 * th) + s * std::sin(2 * th);
            if (v > best) {
                best = v;
                a = th;
            }
        }
        double msum = 0.0;
        for (size_t k = 0; k < t.size(); ++k) msum += w[k] * std::max(0.0, m[k] * std::cos(2.0 * (a - t[k])));
        direction = static_cast<float>(a);
        magnitude = static_cast<float>(std::max(0.0, msum / ws));
        return true;
    }
};

}  // namespace

AnisotropySmoother_Grid::AnisotropySmoother_Grid(int32_t nx, int32_t ny)
    : m_nx(std::max(1, nx)), m_ny(std::max(1, ny)),
      m_azimuth(std::make_shared<Array_Float_2D>(m_nx, m_ny)),
      m_magnitude(std::make_shared<Array_Float_2D>(m_nx, m_ny)),
      m_weight(std::make_shared<Array_Float_2D>(m_nx, m_ny)),
      m_set(std::make_shared<Array_Bool_2D>(m_nx, m_ny))
{
}

void AnisotropySmoother_Grid::set(int32_t row, int32_t column, float azimuth, float magnitude, float weight)
{
    if (row < 0 || row >= m_nx || column < 0 || column >= m_ny) {
        ErrorReporter::instance().report("Bad index", __LINE__, kToolsSource);
        return;
    }
    m_azimuth->m_data[row][column] = azimuth;
    m_magnitude->m_data[row][column] = magnitude;
    m_weight->m_data[row][column] = weight;
    m_set->m_data[row][column] = true;
}

void AnisotropySmoother_Grid::interpolate()
{
    int32_t low = m_ny;
    int32_t high = -1;
    int64_t unset = 0;
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_ny; ++j) {
            if (m_set->m_data[i][j]) {
                low = std::min(low, j);
                high = std::max(high, j);
            } else {
                ++unset;
            }
        }
    std::cout << "AnisotropySmoother_Grid::interpolate " << low << " " << high << std::endl;
    if (high < 0) return;
    AxialMean mean;
    double fade = 1.0;
    for (int32_t h = 1; h <= 7 && unset > 0; ++h) {
        std::vector<std::tuple<int32_t, int32_t, float, float>> filled;
        for (int32_t i = 0; i < m_nx; ++i)
            for (int32_t j = 0; j < m_ny; ++j) {
                if (m_set->m_data[i][j]) continue;
                mean.clear();
                for (int32_t a = std::max(0, i - h); a <= std::min(m_nx - 1, i + h); ++a)
                    for (int32_t b = std::max(0, j - h); b <= std::min(m_ny - 1, j + h); ++b) {
                        if (!m_set->m_data[a][b]) continue;
                        const double d2 = double(a - i) * (a - i) + double(b - j) * (b - j);
                        mean.t.push_back(m_azimuth->m_data[a][b]);
                        mean.m.push_back(static_cast<float>(m_magnitude->m_data[a][b] * fade));
                        mean.w.push_back(std::max(0.01f, m_weight->m_data[a][b]) / (d2 + 1.0));
                    }
                float t = 0.0f;
                float m = 0.0f;
                if (mean.compute(t, m)) filled.emplace_back(i, j, t, m);
            }
        for (const auto& f : filled) {
            const int32_t i = std::get<0>(f);
            const int32_t j = std::get<1>(f);
            m_azimuth->m_data[i][j] = std::get<2>(f);
            m_magnitude->m_data[i][j] = std::get<3>(f);
            m_weight->m_data[i][j] = 0.01f;
            m_set->m_data[i][j] = true;
            --unset;
        }
        fade *= 0.95;
    }
}

void AnisotropySmoother_Grid::smooth(int32_t width)
{
    if (width < 1) return;
    auto az = m_azimuth->clone();
    auto mg = m_magnitude->clone();
    AxialMean mean;
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_ny; ++j) {
            mean.clear();
            for (int32_t a = std::max(0, i - width); a <= std::min(m_nx - 1, i + width); ++a)
                for (int32_t b = std::max(0, j - width); b <= std::min(m_ny - 1, j + width); ++b) {
                    const double d2 = double(a - i) * (a - i) + double(b - j) * (b - j);
                    mean.t.push_back(az->m_data[a][b]);
                    mean.m.push_back(mg->m_data[a][b]);
                    mean.w.push_back(1.0 / (d2 + 1.0));
                }
            float t = 0.0f;
            float m = 0.0f;
            if (mean.compute(t, m)) {
                m_azimuth->m_data[i][j] = t;
                m_magnitude->m_data[i][j] = m;
            }
        }
}

}  // namespace Tarnwick
