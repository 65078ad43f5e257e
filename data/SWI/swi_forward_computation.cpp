#include "data/SWI/swi_forward_computation.h"

#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_inversion.h"
#include "data/Shared/array_complex.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"

#include <Eigen/Dense>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "data/SWI/swi_forward_computation";

using Complex = std::complex<double>;

// The wavenumber of the search and the image: 6.28318 / wavelength.
constexpr double kTwoPi = 6.28318;

// A root interpolated with a fraction outside 0..1 is reported once per
// process for each side; the search goes on.
std::atomic<bool> g_reportedBelow{false};
std::atomic<bool> g_reportedAbove{false};

// 1 / z without the library's general complex division (the callers never
// divide by infinities or NaNs on purpose; a zero gives infinities as well).
inline Complex inverse(const Complex& z)
{
    const double m = 1.0 / (z.real() * z.real() + z.imag() * z.imag());
    return Complex(z.real() * m, -z.imag() * m);
}

// The principal square root of the real x + 0i.
inline Complex rootOfReal(double x)
{
    return x >= 0.0 ? Complex(std::sqrt(x), 0.0) : Complex(0.0, std::sqrt(-x));
}

// cosh and sinh of x + iy from the real functions of x and y.
inline void coshSinh(const Complex& z, Complex& ch, Complex& sh)
{
    const double x = z.real();
    double c, s;
    if (std::fabs(x) < 0.5) {
        c = std::cosh(x);
        s = std::sinh(x);
    } else {
        const double e = std::exp(x);
        const double ie = 1.0 / e;
        c = 0.5 * (e + ie);
        s = 0.5 * (e - ie);
    }
    double sy, cy;
    ::sincos(z.imag(), &sy, &cy);
    ch = Complex(c * cy, s * sy);
    sh = Complex(s * cy, c * sy);
}

}  // namespace

// The matrix factored in place by Eigen's partial-pivoting LU (the routine
// behind PartialPivLU, without the matrix norm that PartialPivLU computes
// first for condition estimates, which the determinant does not use).
struct swi_forward_computation::Dense {
    Eigen::MatrixXcd matrix;
    Eigen::Transpositions<Eigen::Dynamic, Eigen::Dynamic, int> rows;
};

swi_forward_computation::swi_forward_computation()
    : m_layer(Array_Complex_2D::create(4, 4)), m_halfspace(Array_Complex_2D::create(2, 2)),
      m_dense(std::make_unique<Dense>())
{
}

swi_forward_computation::~swi_forward_computation() = default;

void swi_forward_computation::layer_matrix(double H, double alpha, double beta, double rho, double c, double k)
{
    const double ca = c / alpha;
    const double cb = c / beta;
    const Complex r = rootOfReal(1.0 - ca * ca);
    const Complex s = rootOfReal(1.0 - cb * cb);
    Complex Ca, Sa, Cb, Sb;
    coshSinh(k * H * r, Ca, Sa);
    coshSinh(k * H * s, Cb, Sb);
    const Complex rs = r * s;
    const Complex invR = inverse(r);
    const Complex invS = inverse(s);
    const Complex D = 2.0 * (1.0 - Ca * Cb) + (invR * invS + rs) * Sa * Sb;
    const double R = rho * k * c * c;
    const double G = rho * k * beta * beta;
    const Complex RD = R * inverse(D);
    const Complex a = RD * (invS * Ca * Sb - r * Sa * Cb);
    const Complex e = RD * (invR * Sa * Cb - s * Ca * Sb);
    const Complex b = RD * (Ca * Cb - rs * Sa * Sb - 1.0) - G * (1.0 + s * s);
    const Complex g = RD * (r * Sa - invS * Sb);
    const Complex d = RD * (Cb - Ca);
    const Complex f = RD * (s * Sb - invR * Sa);
    Complex* const* m = m_layer->m_data;
    m[0][0] = a;   m[0][1] = b;   m[0][2] = g;   m[0][3] = d;
    m[1][0] = b;   m[1][1] = e;   m[1][2] = -d;  m[1][3] = f;
    m[2][0] = g;   m[2][1] = -d;  m[2][2] = a;   m[2][3] = -b;
    m[3][0] = d;   m[3][1] = f;   m[3][2] = -b;  m[3][3] = e;
}

void swi_forward_computation::halfspace_matrix(double alpha, double beta, double rho, double c, double k)
{
    const double ca = c / alpha;
    const double cb = c / beta;
    const Complex r = rootOfReal(1.0 - ca * ca);
    const Complex s = rootOfReal(1.0 - cb * cb);
    const double R = rho * k * c * c;
    const double G = rho * k * beta * beta;
    const Complex q = R * inverse(1.0 - r * s);
    Complex* const* m = m_halfspace->m_data;
    m[0][0] = q * r;
    m[1][1] = q * s;
    m[0][1] = m[1][0] = q - 2.0 * G;
}

Complex swi_forward_computation::compute(double c, double k, const std::shared_ptr<Array_Double_1D>& thickness,
                                         const std::shared_ptr<Array_Double_1D>& vp,
                                         const std::shared_ptr<Array_Double_1D>& vs,
                                         const std::shared_ptr<Array_Double_1D>& density, int32_t N)
{
    if (N < 0 || !thickness || !vp || !vs || !density) return Complex(1.0, 0.0);
    const int32_t n = 2 * N + 2;
    if (!m_global || m_global->length1 != n) m_global = Array_Complex_2D::create(n, n);
    Complex* const* g = m_global->m_data;
    std::fill(g[0], g[0] + static_cast<size_t>(n) * static_cast<size_t>(n), Complex(0.0, 0.0));

    // A phase velocity on a layer velocity makes r or s zero: move it below.
    // Capped so that a zero velocity cannot hold the loop.
    for (int guard = 0; guard < 100000; ++guard) {
        bool close = false;
        for (int32_t i = 0; i < N && !close; ++i)
            close = std::fabs(c - vp->get(i)) < 1e-4 || std::fabs(c - vs->get(i)) < 1e-4;
        if (!close) break;
        c *= 0.9999;
    }

    for (int32_t i = 0; i < N; ++i) {
        layer_matrix(thickness->get(i), vp->get(i), vs->get(i), density->get(i), c, k);
        Complex* const* l = m_layer->m_data;
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t m = 0; m < 4; ++m) g[2 * i + j][2 * i + m] += l[j][m];
    }
    halfspace_matrix(vp->get(N), vs->get(N), density->get(N), c, k);
    Complex* const* h = m_halfspace->m_data;
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t m = 0; m < 2; ++m) g[2 * N + j][2 * N + m] += h[j][m];

    m_global->normalize();

    Dense& d = *m_dense;
    if (m_denseDimension != n) {
        d.matrix.resize(n, n);
        d.rows.resize(n);
        m_denseDimension = n;
    }
    for (int32_t col = 0; col < n; ++col)
        for (int32_t row = 0; row < n; ++row) d.matrix(row, col) = g[row][col];
    int swaps = 0;
    Eigen::internal::partial_lu_inplace(d.matrix, d.rows, swaps);
    // The product of U's diagonal times the sign of the row permutation, as
    // PartialPivLU::determinant forms it.
    return Complex(swaps % 2 ? -1.0 : 1.0) * d.matrix.diagonal().prod();
}

// ============================================================================
// swi_forward_computation_wrapper
// ============================================================================

swi_forward_computation_wrapper::swi_forward_computation_wrapper(int32_t n)
    : forward(std::make_shared<swi_forward_computation>()), N(n)
{
    allocate(n);
}

swi_forward_computation_wrapper::swi_forward_computation_wrapper(const std::shared_ptr<SWI_Inversion_Results_Shot>& shot)
    : forward(std::make_shared<swi_forward_computation>())
{
    N = shot ? shot->N : 0;
    allocate(N);
    if (!shot || !shot->vp || !shot->vs || !shot->density || !shot->thickness) return;
    for (int32_t i = 0; i <= N; ++i) {
        vp->set(i, shot->vp->get(i));
        vs->set(i, shot->vs->get(i));
        density->set(i, shot->density->get(i));
        if (i < N) thickness->set(i, shot->thickness->get(i));
    }
}

void swi_forward_computation_wrapper::allocate(int32_t n)
{
    const uint64_t layers = static_cast<uint64_t>(std::max(n, 0));
    thickness = std::make_shared<Array_Double_1D>(layers);
    vp = std::make_shared<Array_Double_1D>(layers + 1);
    vs = std::make_shared<Array_Double_1D>(layers + 1);
    density = std::make_shared<Array_Double_1D>(layers + 1);
}

void swi_forward_computation_wrapper::find_modes(int32_t max_mode, double f, double v_start, double v_upper,
                                                 double step)
{
    search_frequency = f;
    start_velocity = v_start;
    upper_velocity = v_upper;
    velocity_step = step;
    search_samples.clear();
    sampled_velocities.clear();
    roots.clear();
    if (N < 0 || !(v_start > 0.0) || !(step > 0.0) || !(f > 0.0)) return;
    for (int32_t i = 0; i <= N; ++i)
        if (!(vp->get(i) > 0.0) || !(vs->get(i) > 0.0)) return;

    // The samples of the scan c_j = v_start + j step are taken kCoarseStep
    // apart; where two of them differ in sign, halving the interval finds the
    // neighbouring samples j - 1 and j of the sign change. The root is
    // interpolated between those two as a sample-by-sample scan would, so it
    // is the same root wherever no two sign changes lie within one coarse
    // interval.
    const auto sample = [&](int32_t j) {
        const double c = v_start + j * step;
        const Complex D = forward->compute(c, kTwoPi / (c / f), thickness, vp, vs, density, N);
        search_samples.push_back(D);
        sampled_velocities.push_back(c);
        return D.real();
    };
    const auto signOf = [](double x) { return x < 0.0 ? -1 : 1; };

    int32_t mode = 0;
    sample(0);  // the first sample's sign is never compared
    int32_t previous = 1;
    double previousReal = sample(1);
    int referenceSign = signOf(previousReal);
    while (previous < kMaxSamples - 1) {
        int32_t next = std::min(previous + kCoarseStep, kMaxSamples - 1);
        double nextReal = sample(next);
        if (signOf(nextReal) == referenceSign) {
            previous = next;
            previousReal = nextReal;
            continue;
        }
        while (next - previous > 1) {
            const int32_t middle = previous + (next - previous) / 2;
            const double middleReal = sample(middle);
            if (signOf(middleReal) == referenceSign) {
                previous = middle;
                previousReal = middleReal;
            } else {
                next = middle;
                nextReal = middleReal;
            }
        }
        const double previousC = v_start + previous * step;
        const double c = v_start + next * step;
        const double w = previousReal / (previousReal - nextReal);
        if (!(w >= 0.0) && !g_reportedBelow.exchange(true))
            ErrorReporter::instance().report("s < 0", __LINE__, kSource);
        if (!(w <= 1.0) && !g_reportedAbove.exchange(true))
            ErrorReporter::instance().report("s > 1", __LINE__, kSource);
        const double root = previousC + w * (c - previousC);
        roots.push_back(root);
        auto& curve = curves[mode];
        if (!curve) {
            curve = std::make_shared<SWI_PickList>();
            curve->interpolations.clear();
        }
        curve->add_pick(mode, f, root);
        if (mode == max_mode) break;
        ++mode;
        referenceSign = signOf(nextReal);
        previous = next;
        previousReal = nextReal;
    }
    // The samples in increasing velocity (the halving takes them out of order).
    std::vector<size_t> order(sampled_velocities.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return sampled_velocities[a] < sampled_velocities[b]; });
    std::vector<Complex> samples(order.size());
    std::vector<double> velocities(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        samples[i] = search_samples[order[i]];
        velocities[i] = sampled_velocities[order[i]];
    }
    search_samples.swap(samples);
    sampled_velocities.swap(velocities);
}

void swi_forward_computation_wrapper::compute_range(int32_t max_mode, double first, double last, double step,
                                                    double v_start, double v_upper, double dv)
{
    curves.clear();
    if (!(step > 0.0)) return;
    // By index, so that a long range does not drift off the grid.
    for (int64_t i = 0; i < 1000000; ++i) {
        const double f = first + static_cast<double>(i) * step;
        if (!(f <= last)) break;
        find_modes(max_mode, f, v_start, v_upper, dv);
    }
}

std::vector<std::pair<double, double>> swi_forward_computation_wrapper::mode_curve(int32_t mode)
{
    std::vector<std::pair<double, double>> out;
    const auto it = curves.find(mode);
    if (it == curves.end() || !it->second) return out;
    it->second->sort();
    for (const auto& p : it->second->picks)
        if (p->mode == mode) out.emplace_back(p->frequency, p->velocity);
    return out;
}

std::shared_ptr<Array_Float_2D> swi_forward_computation_wrapper::named_array(const std::string& name)
{
    auto& a = named_arrays[name];
    if (!a) a = std::make_shared<Array_Float_2D>(nf, nv);
    return a;
}

void swi_forward_computation_wrapper::compute_image()
{
    named_arrays.clear();
    const auto re = named_array("real");
    const auto im = named_array("imag");
    const auto rsqrt = named_array("realsqrt");
    const auto rsign = named_array("realsign");
    df = nf > 1 ? (fmax - fmin) / (nf - 1) : 0.0;
    dv = nv > 1 ? (vmax - vmin) / (nv - 1) : 0.0;
    for (int32_t i = 0; i < nf; ++i) {
        const double f = fmin + i * df;
        for (int32_t j = 0; j < nv; ++j) {
            const double v = vmin + j * dv;
            const Complex D = forward->compute(v, kTwoPi / (v / f), thickness, vp, vs, density, N);
            const double x = D.real();
            re->set(i, j, static_cast<float>(x));
            im->set(i, j, static_cast<float>(D.imag()));
            rsign->set(i, j, x > 0.0 ? 1.0f : x < 0.0 ? -1.0f : 0.0f);
            rsqrt->set(i, j, static_cast<float>(x > 0.0 ? std::log10(x + 1.000001)
                                                : x < 0.0 ? -std::log10(1.000001 - x) : 0.0));
        }
    }
}

}  // namespace Tarnwick
