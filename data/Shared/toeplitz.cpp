/*
 * Solves a symmetric Toeplitz system by growing the answer one row at a time. Each round extends
 * the prediction filter a by one coefficient, updates its error E, and uses the reversed filter to
 * correct X so that it also meets the next row. The recursion runs on the object's own arrays;
 * once the input is accepted, the caller's x receives either the finished solution or zeros.
 */
#include "data/Shared/toeplitz.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/toeplitz";

// sum over j < i of R[i - j] v[j], in four running sums so that the additions
// do not wait for each other.
double reversed_dot(const double* R, uint64_t i, const double* v)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    uint64_t j = 0;
    for (; j + 4 <= i; j += 4) {
        s0 += R[i - j] * v[j];
        s1 += R[i - j - 1] * v[j + 1];
        s2 += R[i - j - 2] * v[j + 2];
        s3 += R[i - j - 3] * v[j + 3];
    }
    for (; j < i; ++j) s0 += R[i - j] * v[j];
    return (s0 + s1) + (s2 + s3);
}

}  // namespace

Toeplitz::Toeplitz()
    : m_prediction(std::make_shared<Array_Double_1D>(10)),
      m_R(std::make_shared<Array_Double_1D>(10)),
      m_X(std::make_shared<Array_Double_1D>(10)),
      m_G(std::make_shared<Array_Double_1D>(10))
{
}

Toeplitz::~Toeplitz() = default;

void Toeplitz::levinson_real(const std::shared_ptr<Array_Double_1D>& r, const std::shared_ptr<Array_Double_1D>& g,
                             const std::shared_ptr<Array_Double_1D>& x, bool check, bool print)
{
    if (!r || !g || !x) {
        VELMORA_REPORT("invalid arrays");
        return;
    }
    if (r->length != g->length || r->length != x->length) {
        VELMORA_REPORT("invalid array lengths");
        return;
    }
    const uint64_t n = r->length;
    if (m_prediction->length != n) m_prediction = std::make_shared<Array_Double_1D>(n);
    m_R->copy_from(r);
    m_X->copy_from(x);
    m_G->copy_from(g);
    double* a = m_prediction->m_data;
    const double* R = m_R->m_data;
    double* X = m_X->m_data;
    const double* G = m_G->m_data;

    // Both failure exits go through this, so neither the work array nor the caller's x keeps a
    // half-built solution.
    auto zero = [&] {
        std::fill(X, X + n, 0.0);
        std::fill(x->m_data, x->m_data + n, 0.0);
        m_X->minmax_stale = true;
        x->minmax_stale = true;
    };
    // The first step divides by R[0]. A diagonal that is not a number passes this test and is
    // caught by the checks further down.
    if (std::fabs(R[0]) < 1e-12) {
        zero();
        VELMORA_REPORT("Does not handle case where diagonal is zero");
        return;
    }

    a[0] = 1.0;
    double E = R[0];
    X[0] = G[0] / R[0];
    bool singular = false;
    for (uint64_t i = 1; i < n && !singular; ++i) {
        a[i] = 0.0;
        X[i] = 0.0;
        // Example for r = {2, 1} and g = {3, 3}: X[0] = 1.5, s = 1, k = 0.5, a = {1, -0.5}, E =
        // 1.5, t = 1.5, q = -1, which gives X = {1, 1}.
        const double s = reversed_dot(R, i, a);
        const double k = s / E;
        // The filter and its mirror image are combined in place, so both ends of a pair are read
        // before either is written. For even i the middle element is its own partner and gets the
        // same value twice.
        for (uint64_t j = 0; j <= i / 2; ++j) {
            const double u = a[j], v = a[i - j];
            a[j] = u - k * v;
            a[i - j] = v - k * u;
        }
        const double t = reversed_dot(R, i, X);
        E = E - k * s;
        // The prediction error vanishes on a singular system (and is not a
        // number on one that holds such values): the solution would not be.
        if (!(std::fabs(E) > 1e-14 * std::fabs(R[0])) || !std::isfinite(E)) {
            singular = true;
            break;
        }
        const double q = (t - G[i]) / E;
        for (uint64_t m = 0; m <= i; ++m) X[m] = X[m] - q * a[i - m];
    }
    for (uint64_t i = 0; i < n && !singular; ++i) singular = !std::isfinite(X[i]);
    if (singular) {
        zero();
        VELMORA_REPORT("Singular Toeplitz system");
        return;
    }
    std::copy(X, X + n, x->m_data);
    x->minmax_stale = true;
    m_X->minmax_stale = true;
    m_prediction->minmax_stale = true;

    if (!check) return;
    double maxError = 0.0;
    double maxG = 1e-12;
    for (uint64_t h = 0; h < n; ++h) {
        double u = 0.0;
        for (uint64_t i = 0; i < n; ++i) u += X[i] * R[i > h ? i - h : h - i];
        maxError = std::max(maxError, std::fabs(u - G[h]));
        maxG = std::max(maxG, std::fabs(G[h]));
    }
    m_maxError = maxError;
    m_maxG = maxG;
    if (print) {
        std::ostringstream line;
        // The classic locale keeps a decimal point whatever the global locale is, and the separate
        // stream leaves the settings of std::cout alone.
        line.imbue(std::locale::classic());
        line << "Toeplitz::levinson_real " << " n " << n << " maxError " << maxError << " maxG " << maxG
             << " percentError " << maxError * 100.0 / maxG << '\n';
        std::cout << line.str() << std::flush;
    }
}

}  // namespace Tarnwick
