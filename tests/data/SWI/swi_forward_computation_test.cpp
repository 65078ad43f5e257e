#include "data/SWI/swi_forward_computation.h"

#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_inversion.h"
#include "data/Shared/array_complex.h"
#include "data/Shared/array_velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

const double kSqrt3 = std::sqrt(3.0);

// One layer of thickness h and shear velocity vs0 over a half-space of vs1;
// vp = sqrt(3) vs, density 2000.
void oneLayer(swi_forward_computation_wrapper& w, double h, double vs0, double vs1)
{
    w.thickness->set(0, h);
    w.vs->set(0, vs0);
    w.vs->set(1, vs1);
    for (int i = 0; i < 2; ++i) {
        w.vp->set(i, kSqrt3 * w.vs->get(i));
        w.density->set(i, 2000.0);
    }
}

// The search sample by sample: every c_j evaluated, the first sign change
// against the reference sign interpolated linearly.
std::vector<double> scannedRoots(swi_forward_computation_wrapper& w, int32_t maxMode, double f, double start,
                                 double step)
{
    std::vector<double> roots;
    int reference = 1;
    double previousReal = 0, previousC = 0;
    for (int32_t j = 0; j < swi_forward_computation_wrapper::kMaxSamples; ++j) {
        const double c = start + j * step;
        const double re = w.forward->compute(c, 6.28318 / (c / f), w.thickness, w.vp, w.vs, w.density, w.N).real();
        const int sign = re < 0.0 ? -1 : 1;
        if (j == 1) reference = sign;
        if (j >= 2 && sign != reference) {
            roots.push_back(previousC + previousReal / (previousReal - re) * (c - previousC));
            if (static_cast<int32_t>(roots.size()) > maxMode) break;
            reference = sign;
        }
        previousReal = re;
        previousC = c;
    }
    return roots;
}

}  // namespace

TEST(SwiForward, CoarseSearchFindsTheRootsOfTheFullScan)
{
    // Fundamental and higher modes of one to four layers (the layered model
    // of the benchmarks: vs rising by 150 m/s, layers thickening), over a
    // range of frequencies and two steps: the roots are those of the scan of
    // every sample, to the last bit.
    for (int n = 1; n <= 4; ++n) {
        swi_forward_computation_wrapper w(n);
        for (int i = 0; i <= n; ++i) {
            if (i < n) w.thickness->set(i, 5.0 + 3.0 * i);
            w.vs->set(i, 200.0 + 150.0 * i);
            w.vp->set(i, kSqrt3 * w.vs->get(i));
            w.density->set(i, 2000.0);
        }
        for (double f : {2.0, 7.5, 15.0, 31.0, 48.0})
            for (double step : {1.0, 0.37}) {
                const int32_t maxMode = f > 20.0 ? 3 : 0;
                const auto want = scannedRoots(w, maxMode, f, 150.0, step);
                w.find_modes(maxMode, f, 150.0, 4000.0, step);
                ASSERT_EQ(w.roots.size(), want.size()) << n << " layers, " << f << " Hz, step " << step;
                for (size_t m = 0; m < want.size(); ++m)
                    EXPECT_EQ(w.roots[m], want[m]) << n << " layers, " << f << " Hz, mode " << m;
                EXPECT_FALSE(want.empty());
                // The samples evaluated, in increasing velocity.
                ASSERT_EQ(w.search_samples.size(), w.sampled_velocities.size());
                EXPECT_TRUE(std::is_sorted(w.sampled_velocities.begin(), w.sampled_velocities.end()));
            }
    }
}

TEST(SwiForward, DeterminantIsThePartialPivotingLUs)
{
    // The determinant of the assembled matrix is Eigen's PartialPivLU
    // determinant of it to the last bit, for one to four layers, velocities
    // below, between and above the layers' and wavenumbers of low and high
    // frequencies (pivoting across the blocks).
    for (int n = 1; n <= 4; ++n) {
        swi_forward_computation_wrapper w(n);
        for (int i = 0; i <= n; ++i) {
            if (i < n) w.thickness->set(i, 5.0 + 3.0 * i);
            w.vs->set(i, 200.0 + 150.0 * i);
            w.vp->set(i, kSqrt3 * w.vs->get(i));
            w.density->set(i, 2000.0);
        }
        for (double c : {150.0, 230.0, 480.0, 900.0, 2500.0})
            for (double f : {2.0, 15.0, 48.0}) {
                const auto got = w.forward->compute(c, 6.28318 / (c / f), w.thickness, w.vp, w.vs, w.density, n);
                const Array_Complex_2D& g = *w.forward->m_global;
                Eigen::MatrixXcd m(g.length1, g.length2);
                for (int32_t r = 0; r < g.length1; ++r)
                    for (int32_t k = 0; k < g.length2; ++k) m(r, k) = g.m_data[r][k];
                const std::complex<double> want = Eigen::PartialPivLU<Eigen::MatrixXcd>(m).determinant();
                EXPECT_EQ(got.real(), want.real()) << n << " layers, c " << c << ", f " << f;
                EXPECT_EQ(got.imag(), want.imag()) << n << " layers, c " << c << ", f " << f;
            }
    }
}

TEST(SwiForward, HalfSpaceRayleighRoot)
{
    swi_forward_computation_wrapper w(0);
    w.vs->set(0, 1000.0);
    w.vp->set(0, 1732.0508);
    w.density->set(0, 2000.0);
    w.find_modes(0, 10.0, 500.0, 2000.0, 1.0);
    ASSERT_EQ(w.roots.size(), 1u);
    EXPECT_NEAR(w.roots[0], 919.40, 0.05);
    ASSERT_EQ(w.curves.count(0), 1u);
    const auto curve = w.mode_curve(0);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_DOUBLE_EQ(curve[0].first, 10.0);
    EXPECT_DOUBLE_EQ(curve[0].second, w.roots[0]);
    // The scan stops at the root; the global matrix was the 2 x 2 half-space.
    EXPECT_EQ(w.forward->m_global->length1, 2);
    EXPECT_LT(w.search_samples.size(), 500u);
    EXPECT_EQ(w.search_samples.size(), w.sampled_velocities.size());
}

TEST(SwiForward, OneLayerFundamentalModeDispersion)
{
    struct Case {
        double f;
        double root;
    };
    const Case cases[] = {{5.0, 436.94}, {10.0, 219.04}, {20.0, 185.02}, {40.0, 183.88}};
    swi_forward_computation_wrapper w(1);
    oneLayer(w, 10.0, 200.0, 600.0);
    for (const Case& c : cases) {
        w.find_modes(0, c.f, 140.0, 2000.0, 1.0);
        ASSERT_EQ(w.roots.size(), 1u) << c.f;
        EXPECT_NEAR(w.roots[0], c.root, 0.1) << c.f;
    }
    // One curve of four picks, sorted by frequency.
    const auto curve = w.mode_curve(0);
    ASSERT_EQ(curve.size(), 4u);
    EXPECT_DOUBLE_EQ(curve[3].first, 40.0);
    EXPECT_TRUE(w.mode_curve(1).empty());

    // A second search at the same frequency replaces the pick.
    w.find_modes(0, 10.0, 140.0, 2000.0, 1.0);
    EXPECT_EQ(w.mode_curve(0).size(), 4u);
}

TEST(SwiForward, HigherModesComeInOrder)
{
    swi_forward_computation_wrapper w(1);
    oneLayer(w, 10.0, 200.0, 600.0);
    w.find_modes(3, 40.0, 140.0, 2000.0, 1.0);
    ASSERT_GE(w.roots.size(), 2u);
    EXPECT_NEAR(w.roots[0], 183.88, 0.1);
    for (size_t i = 1; i < w.roots.size(); ++i) EXPECT_GT(w.roots[i], w.roots[i - 1]);
    for (size_t m = 0; m < w.roots.size(); ++m) {
        const auto curve = w.mode_curve(static_cast<int32_t>(m));
        ASSERT_EQ(curve.size(), 1u);
        EXPECT_DOUBLE_EQ(curve[0].second, w.roots[m]);
    }
    // No sign change between the first two samples is taken: starting one step
    // below the fundamental root misses it.
    swi_forward_computation_wrapper x(1);
    oneLayer(x, 10.0, 200.0, 600.0);
    x.find_modes(0, 40.0, std::floor(w.roots[0]), 2000.0, 1.0);
    ASSERT_EQ(x.roots.size(), 1u);
    EXPECT_GT(x.roots[0], w.roots[0] + 1.0);
}

TEST(SwiForward, LayerMatrixIsSymmetricWithSignedBlocks)
{
    swi_forward_computation f;
    f.layer_matrix(10.0, 800.0, 400.0, 2000.0, 300.0, 0.2);
    const auto& m = *f.m_layer;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.get(i, j), m.get(j, i)) << i << j;
    EXPECT_EQ(m.get(2, 3), -m.get(0, 1));
    EXPECT_EQ(m.get(1, 2), -m.get(0, 3));
    EXPECT_EQ(m.get(2, 2), m.get(0, 0));
    EXPECT_EQ(m.get(3, 3), m.get(1, 1));
}

TEST(SwiForward, VelocityOnALayerVelocityIsMovedOffIt)
{
    // At c equal to the layer's vs (within 1e-4) r or s would be 0: the value
    // is that of c * 0.9999; the half-space's own velocity is not checked.
    auto h = std::make_shared<Array_Double_1D>(1);
    auto vp = std::make_shared<Array_Double_1D>(2);
    auto vs = std::make_shared<Array_Double_1D>(2);
    auto rho = std::make_shared<Array_Double_1D>(2);
    h->set(0, 10.0);
    vs->set(0, 200.0);
    vs->set(1, 600.0);
    vp->set(0, 400.0);
    vp->set(1, 1200.0);
    rho->set(0, 2000.0);
    rho->set(1, 2000.0);
    swi_forward_computation f;
    const double k = 0.3;
    const auto on = f.compute(200.00005, k, h, vp, vs, rho, 1);
    const auto below = f.compute(200.00005 * 0.9999, k, h, vp, vs, rho, 1);
    EXPECT_TRUE(std::isfinite(on.real()));
    EXPECT_EQ(on, below);
    const auto half = f.compute(600.0, k, h, vp, vs, rho, 1);
    const auto halfBelow = f.compute(600.0 * 0.9999, k, h, vp, vs, rho, 1);
    EXPECT_NE(half, halfBelow);
}

TEST(SwiForward, BadInputGivesNoRoots)
{
    const Reports reports;
    struct Case {
        const char* what;
        double start;
        double step;
        double f;
        double vs0;
    };
    const Case cases[] = {
        {"zero start", 0.0, 1.0, 10.0, 200.0},
        {"negative step", 300.0, -1.0, 10.0, 200.0},
        {"zero frequency", 140.0, 1.0, 0.0, 200.0},
        {"zero layer velocity", 140.0, 1.0, 10.0, 0.0},
    };
    for (const Case& c : cases) {
        swi_forward_computation_wrapper w(1);
        oneLayer(w, 10.0, c.vs0, 600.0);
        w.find_modes(0, c.f, c.start, 2000.0, c.step);
        EXPECT_TRUE(w.roots.empty()) << c.what;
        EXPECT_TRUE(w.curves.empty()) << c.what;
    }
    swi_forward_computation_wrapper negative(-1);
    negative.find_modes(0, 10.0, 140.0, 2000.0, 1.0);
    EXPECT_TRUE(negative.roots.empty());
    EXPECT_TRUE(reports.messages().empty());
}

TEST(SwiForward, ImageHoldsSignedLogOfTheRealPart)
{
    swi_forward_computation_wrapper w(1);
    oneLayer(w, 10.0, 200.0, 600.0);
    w.nf = 3;
    w.nv = 40;
    w.fmin = 5.0;
    w.fmax = 15.0;
    w.vmin = 150.0;
    w.vmax = 540.0;
    w.named_array("stale");
    w.compute_image();
    EXPECT_EQ(w.named_arrays.size(), 4u);
    EXPECT_DOUBLE_EQ(w.df, 5.0);
    EXPECT_DOUBLE_EQ(w.dv, 10.0);
    const auto re = w.named_array("real");
    const auto sq = w.named_array("realsqrt");
    const auto sg = w.named_array("realsign");
    ASSERT_TRUE(w.named_array("imag"));
    ASSERT_EQ(re->length1, 3);
    ASSERT_EQ(re->length2, 40);
    bool positive = false, negative = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 40; ++j) {
            const double x = re->get(i, j);
            const double expected = x > 0 ? std::log10(x + 1.000001) : x < 0 ? -std::log10(1.000001 - x) : 0.0;
            EXPECT_NEAR(sq->get(i, j), expected, 1e-5 * (1.0 + std::fabs(expected)));
            EXPECT_EQ(sg->get(i, j), x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f);
            positive |= x > 0;
            negative |= x < 0;
        }
    EXPECT_TRUE(positive && negative) << "the grid spans a root";
    // The image cell at 10 Hz, 220 m/s is the determinant there.
    const auto d = w.forward->compute(220.0, 6.28318 / (220.0 / 10.0), w.thickness, w.vp, w.vs, w.density, 1);
    EXPECT_FLOAT_EQ(re->get(1, 7), static_cast<float>(d.real()));
}

TEST(SwiForward, WrapperFromAnInvertedLocation)
{
    auto shot = std::make_shared<SWI_Inversion_Results_Shot>();
    shot->allocate(1);
    shot->thickness->set(0, 10.0);
    shot->vs->set(0, 200.0);
    shot->vs->set(1, 600.0);
    for (int i = 0; i < 2; ++i) {
        shot->vp->set(i, kSqrt3 * shot->vs->get(i));
        shot->density->set(i, 2000.0);
    }
    swi_forward_computation_wrapper w(shot);
    EXPECT_EQ(w.N, 1);
    EXPECT_DOUBLE_EQ(w.fmin, 3.0);
    EXPECT_EQ(w.nv, 500);
    w.find_modes(0, 10.0, 140.0, 2000.0, 1.0);
    ASSERT_EQ(w.roots.size(), 1u);
    EXPECT_NEAR(w.roots[0], 219.04, 0.1);
}

// A range empties the curves first and searches first, first + step, ...
// while at or below last; a step that is not positive searches nothing.
TEST(SwiForward, ComputeRange)
{
    swi_forward_computation_wrapper w(1);
    oneLayer(w, 10.0, 200.0, 600.0);
    w.find_modes(0, 40.0, 140.0, 2000.0, 1.0);
    w.compute_range(1, 4.0, 6.0, 0.5, 140.0, 2000.0, 1.0);
    const auto curve = w.mode_curve(0);
    ASSERT_EQ(curve.size(), 5u) << "4, 4.5, 5, 5.5 and 6 Hz; the 40 Hz pick is gone";
    EXPECT_DOUBLE_EQ(curve.front().first, 4.0);
    EXPECT_DOUBLE_EQ(curve.back().first, 6.0);
    EXPECT_EQ(w.mode_curve(1).size(), 5u);
    w.compute_range(0, 4.0, 6.0, 0.0, 140.0, 2000.0, 1.0);
    EXPECT_TRUE(w.curves.empty());
}
