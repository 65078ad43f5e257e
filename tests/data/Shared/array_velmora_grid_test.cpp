/*
 * Checks smoothing, interpolation, edge distance and peak search on grids and volumes against slow
 * reference computations or numbers worked by hand. The helpers build seeded random grids and
 * masks, and directWindow forms a weighted mean from a weight function that directExponential and
 * directWeighted supply. Smoothing works in place, so a reference has to be computed before the
 * call it is compared with. Calls that are refused are checked through a clone taken beforehand
 * and through the reports gathered while they ran.
 */
#include "data/Shared/array_velmora.h"

#include "data/Shared/errorreporter.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// The generator repeats its sequence for a given seed, so two calls with the same arguments give
// equal grids. The tests use this to get the unsmoothed cells back after a grid has been smoothed
// in place.
std::shared_ptr<Array_Float_2D> randomGrid(int32_t l1, int32_t l2, unsigned seed, float lo = -50, float hi = 150)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    auto g = std::make_shared<Array_Float_2D>(l1, l2);
    for (int32_t i = 0; i < l1; ++i)
        for (int32_t j = 0; j < l2; ++j) g->m_data[i][j] = dist(gen);
    return g;
}

// A cell is unset when its draw divides by 3, so about two cells in three are set and most windows
// mix both kinds.
std::shared_ptr<Array_Bool_2D> randomMask(int32_t l1, int32_t l2, unsigned seed)
{
    std::mt19937 gen(seed);
    auto m = std::make_shared<Array_Bool_2D>(l1, l2);
    for (int32_t i = 0; i < l1; ++i)
        for (int32_t j = 0; j < l2; ++j) m->m_data[i][j] = gen() % 3 != 0;
    return m;
}

// ---- the smoothings in their direct form: one loop over the whole window per
// cell, single-precision weight products, double sums ------------------------

using Weight2D = std::function<double(int32_t i, int32_t j, int32_t k, int32_t l)>;

// Weighted mean over a square window reaching h cells each way. The window is cut at the grid's
// border, not mirrored, and the weights are summed over the cells that took part, so a corner cell
// is still a proper mean. A cell outside the mask keeps its value.
std::vector<std::vector<double>> directWindow(const Array_Float_2D& g, int64_t h, const Weight2D& weight,
                                              const Array_Bool_2D* mask)
{
    std::vector<std::vector<double>> out(g.length1, std::vector<double>(g.length2));
    for (int32_t i = 0; i < g.length1; ++i)
        for (int32_t j = 0; j < g.length2; ++j) {
            if (mask && !mask->m_data[i][j]) {
                out[i][j] = g.m_data[i][j];
                continue;
            }
            double s = 0, ws = 0;
            for (int64_t k = std::max<int64_t>(0, i - h); k <= std::min<int64_t>(g.length1 - 1, i + h); ++k)
                for (int64_t l = std::max<int64_t>(0, j - h); l <= std::min<int64_t>(g.length2 - 1, j + h); ++l) {
                    // An unset neighbour adds to neither sum, so it cannot pull the mean towards
                    // its value or towards zero.
                    if (mask && !mask->m_data[k][l]) continue;
                    const double w = weight(i, j, static_cast<int32_t>(k), static_cast<int32_t>(l));
                    s += w * g.m_data[k][l];
                    ws += w;
                }
            // The tiny term keeps the quotient finite when no weight was added; beside ordinary
            // weights it is lost in rounding.
            out[i][j] = s / (1e-20 + ws);
        }
    return out;
}

std::vector<std::vector<double>> directExponential(const Array_Float_2D& g, int n, const Array_Bool_2D* mask)
{
    // exp(-0.69) is about 0.5016, so the weight halves every n cells and has fallen to about a
    // quarter at the window's end, 2n cells away.
    auto w = [n](int64_t d) { return static_cast<float>(std::exp(-0.69 * static_cast<double>(d) / n)); };
    return directWindow(g, 2 * n, [&](int32_t i, int32_t j, int32_t k, int32_t l) {
        // The two axis factors are multiplied in float and widened afterwards; multiplying in
        // double would give slightly different weights.
        return static_cast<double>(w(std::abs(i - k)) * w(std::abs(j - l)));
    }, mask);
}

std::vector<std::vector<double>> directWeighted(const Array_Float_2D& g, const Array_Float_2D& weights, int n,
                                                float floor, const Array_Bool_2D* cover)
{
    const float nf = static_cast<float>(n);
    return directWindow(g, n, [&](int32_t i, int32_t j, int32_t k, int32_t l) {
        // Weights below 2 count as 2, which holds the logarithm at ln 2 or above, so a zero weight
        // gives neither minus infinity nor a negative factor.
        const float lw = std::log(std::max(weights.m_data[k][l], 2.0f));
        // With n = 2, a cell one row and two columns away gets 2/4 * 2/3 = 1/3 of its logarithm.
        // The floor is added after the product, so it does not fade with distance.
        const float w = (nf / (std::abs(j - l) + nf)) * (nf / (std::abs(i - k) + nf)) * lw + floor;
        return static_cast<double>(w);
    }, cover);
}

// Cell by cell within a tolerance relative to the grid's largest magnitude.
void expectNear(const Array_Float_2D& g, const std::vector<std::vector<double>>& want, double relative,
                const std::string& what)
{
    // Starting above zero keeps the tolerance positive for a grid whose expected values are all
    // zero.
    double scale = 1e-30;
    for (const auto& row : want)
        for (double v : row) scale = std::max(scale, std::fabs(v));
    for (int32_t i = 0; i < g.length1; ++i)
        for (int32_t j = 0; j < g.length2; ++j)
            ASSERT_NEAR(g.m_data[i][j], want[i][j], relative * scale) << what << " cell " << i << "," << j;
}

}  // namespace

// ---------------------------------------------------------------------------
// Smoothing: the separable passes give the numbers of the direct form
// ---------------------------------------------------------------------------

TEST(GridSmooth, ExponentialPassesAgreeWithTheDirectForm)
{
    // n = 0 acts as 1, n = 500 as the limit (300 plain, 200 masked); windows
    // wider than the grid are cut.
    const struct {
        int32_t l1, l2;
        // The n given to the reference, which differs from the n passed to smooth where that is
        // raised or capped. On the 12 x 10 grid both limits give windows wider than the grid, so
        // the limit shows in the weights alone.
        int n, effective, effectiveMasked;
    } cases[] = {{17, 29, 0, 1, 1}, {17, 29, 1, 1, 1}, {40, 13, 3, 3, 3}, {9, 31, 7, 7, 7},
                 {12, 10, 500, 300, 200}, {1, 1, 4, 4, 4}, {1, 25, 2, 2, 2}, {70, 52, 12, 12, 12},
                 {3, 90, 9, 9, 9}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.l1) + "x" + std::to_string(c.l2) + " n " + std::to_string(c.n);
        auto g = randomGrid(c.l1, c.l2, 7);
        const auto want = directExponential(*g, c.effective, nullptr);
        g->smooth(c.n);
        expectNear(*g, want, 1e-6, what);

        auto d = std::make_shared<Array_Double_2D>(c.l1, c.l2);
        // g has been smoothed by now, so the double grid is filled from a second float grid of the
        // same seed, and the reference computed above holds for it too.
        auto source = randomGrid(c.l1, c.l2, 7);
        for (int32_t i = 0; i < c.l1; ++i)
            for (int32_t j = 0; j < c.l2; ++j) d->m_data[i][j] = source->m_data[i][j];
        d->smooth(c.n);
        for (int32_t i = 0; i < c.l1; ++i)
            for (int32_t j = 0; j < c.l2; ++j) ASSERT_NEAR(d->m_data[i][j], want[i][j], 1e-4) << what;

        auto m = randomGrid(c.l1, c.l2, 11);
        auto mask = randomMask(c.l1, c.l2, 5);
        const auto wantMasked = directExponential(*m, c.effectiveMasked, mask.get());
        m->smooth_masked(c.n, mask);
        expectNear(*m, wantMasked, 1e-6, what + " masked");
    }
}

TEST(GridSmooth, ExponentialKeepsConstantsAndLeavesMaskedOutCells)
{
    auto g = std::make_shared<Array_Float_2D>(30, 20);
    g->fill(42.5f);
    g->smooth(5);
    for (int32_t i = 0; i < 30; ++i)
        for (int32_t j = 0; j < 20; ++j) ASSERT_NEAR(g->m_data[i][j], 42.5f, 1e-4);

    // A huge value in an unset cell neither changes nor leaks.
    auto m = std::make_shared<Array_Float_2D>(5, 5);
    m->fill(1.0f);
    // At n = 2 the window spans the whole 5 x 5 grid, so each of the other cells would see this
    // value if the mask were ignored.
    m->m_data[2][2] = 1e6f;
    auto mask = std::make_shared<Array_Bool_2D>(5, 5);
    mask->fill(true);
    mask->m_data[2][2] = false;
    m->smooth_masked(2, mask);
    EXPECT_EQ(m->m_data[2][2], 1e6f);
    // Counting the unset cell would lift this neighbour well above ten thousand, so a leak cannot
    // hide in the tolerance.
    EXPECT_NEAR(m->m_data[2][1], 1.0f, 1e-6);
}

TEST(GridSmooth, MaskedWithoutAUsableMaskChangesNothing)
{
    auto g = randomGrid(6, 7, 3);
    const auto before = g->clone();
    {
        // The block ends this collector before the next one starts. A missing mask is passed over
        // silently, while a mask of other lengths makes one report; neither changes the grid.
        Reports r;
        g->smooth_masked(2, nullptr);
        EXPECT_TRUE(r.located().empty());
    }
    Reports r;
    g->smooth_masked(2, std::make_shared<Array_Bool_2D>(6, 8));
    EXPECT_EQ(r.located().size(), 1u);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 7; ++j) ASSERT_EQ(g->m_data[i][j], before->m_data[i][j]);
}

TEST(GridSmooth, WeightedPassesAgreeWithTheDirectForm)
{
    // As for the exponential form, n = 0 acts as 1, and here 300 acts as 200. The floor runs from
    // 0, where distance and weight alone decide, to 0.5.
    const struct {
        int n, effective;
        float floor;
    } cases[] = {{2, 2, 0.0f}, {0, 1, 0.1f}, {4, 4, 0.1f}, {300, 200, 0.5f}};
    for (const auto& c : cases) {
        const std::string what = "n " + std::to_string(c.n);
        // The range reaches below 2, so the lower limit inside the logarithm is exercised as well.
        auto weights = randomGrid(15, 22, 9, 0.0f, 40.0f);
        auto g = randomGrid(15, 22, 4);
        const auto want = directWeighted(*g, *weights, c.effective, c.floor, nullptr);
        g->smooth_weighted(weights, c.n, c.floor);
        expectNear(*g, want, 1e-6, what);

        auto cover = randomMask(15, 22, 8);
        // The same seed as for g above, because that grid has been smoothed already.
        auto m = randomGrid(15, 22, 4);
        const auto wantMasked = directWeighted(*m, *weights, c.effective, c.floor, cover.get());
        m->smooth_weighted_masked(weights, cover, c.n, c.floor);
        expectNear(*m, wantMasked, 1e-6, what + " cover");
    }

    // Weights all 1 count as ln 2 everywhere: a plain distance-weighted mean.
    auto ones = std::make_shared<Array_Float_2D>(1, 3);
    ones->fill(1.0f);
    auto row = std::make_shared<Array_Float_2D>(1, 3);
    row->m_data[0][0] = 3.0f;
    row->smooth_weighted(ones, 2, 0.0f);
    // Distance factors 1, 2/3, 1/2 from cell 0.
    EXPECT_NEAR(row->m_data[0][0], 3.0 / (1 + 2.0 / 3 + 0.5), 1e-6);
}

TEST(GridSmooth, WeightedRefusesBadCompanionsWithTheirLines)
{
    auto g = randomGrid(4, 5, 1);
    const auto before = g->clone();
    auto good = std::make_shared<Array_Float_2D>(4, 5);
    good->fill(10.0f);
    auto cover = std::make_shared<Array_Bool_2D>(4, 5);
    cover->fill(true);
    auto tiny = std::make_shared<Array_Float_2D>(4, 5);
    tiny->fill(0.005f);

    // A 3 x 6 companion differs from the 4 x 5 grid in both lengths and gives two reports, a 4 x 6
    // one differs in length2 and gives one. The uniform weight of 0.005 is turned down without a
    // report, hence the empty lists. Line numbers are part of the expected text, so a change to
    // them in the array code has to be matched here.
    const struct {
        std::function<void()> call;
        std::vector<std::string> reports;
    } cases[] = {
        {[&] { g->smooth_weighted(nullptr, 2, 0); }, {"LINE 3161  MESSAGE bad weight"}},
        {[&] { g->smooth_weighted(std::make_shared<Array_Float_2D>(3, 6), 2, 0); },
         {"LINE 3162  MESSAGE invalid weight", "LINE 3163  MESSAGE invalid weight"}},
        {[&] { g->smooth_weighted(std::make_shared<Array_Float_2D>(4, 6), 2, 0); },
         {"LINE 3163  MESSAGE invalid weight"}},
        {[&] { g->smooth_weighted(tiny, 2, 0.1f); }, {}},
        {[&] { g->smooth_weighted_masked(nullptr, cover, 2, 0); }, {"LINE 3241  MESSAGE bad weight"}},
        {[&] { g->smooth_weighted_masked(std::make_shared<Array_Float_2D>(5, 5), cover, 2, 0); },
         {"LINE 3242  MESSAGE invalid weight"}},
        {[&] { g->smooth_weighted_masked(good, nullptr, 2, 0); }, {"LINE 3245  MESSAGE bad cover"}},
        {[&] { g->smooth_weighted_masked(good, std::make_shared<Array_Bool_2D>(4, 9), 2, 0); },
         {"LINE 3247  MESSAGE invalid cover"}},
        {[&] { g->smooth_weighted_masked(tiny, cover, 2, 0.1f); }, {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        Reports r;
        c.call();
        EXPECT_EQ(r.located(), c.reports) << "case " << index++;
        // Checked after each call, since the cases share one grid and a cell changed by one of
        // them would spoil the next.
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t j = 0; j < 5; ++j) ASSERT_EQ(g->m_data[i][j], before->m_data[i][j]);
    }
}

TEST(GridSmooth, RowsAndThreePointRows)
{
    // n = 1 reaches two cells either side with weights 3/5, 3/4, 1, 3/4, 3/5.
    auto g = std::make_shared<Array_Float_2D>(2, 9);
    g->m_data[0][4] = 1.0f;
    g->m_data[1][0] = 8.0f;
    g->smooth_rows(1);
    // The weights follow 3 / (3 + d) and add up to 3.7. The spike at cell 4 keeps 1 / 3.7, about
    // 0.270, cell 2 gets 0.6 / 3.7, about 0.162, and cell 1, three cells away, is out of reach.
    const double sum5 = 0.6 + 0.75 + 1 + 0.75 + 0.6;
    EXPECT_NEAR(g->m_data[0][4], 1.0 / sum5, 1e-7);
    EXPECT_NEAR(g->m_data[0][2], 0.6 / sum5, 1e-7);
    EXPECT_NEAR(g->m_data[0][1], 0.0, 1e-7);
    // At the edge the window is cut: cells 0 .. 2.
    EXPECT_NEAR(g->m_data[1][0], 8.0 / (1 + 0.75 + 0.6), 1e-6);

    auto d = std::make_shared<Array_Double_2D>(1, 5);
    d->m_data[0][2] = 4.0;
    d->smooth3_rows(1);
    EXPECT_EQ(std::vector<double>(d->m_data[0], d->m_data[0] + 5), (std::vector<double>{0, 1, 2, 1, 0}));
    // Inner cells take a quarter, a half and a quarter; an end cell takes the mean of itself and
    // its neighbour. From 0, 1, 2, 1, 0 the middle becomes (1 + 4 + 1) / 4 = 1.5 and the end (0 +
    // 1) / 2 = 0.5.
    d->smooth3_rows(1);
    EXPECT_EQ(std::vector<double>(d->m_data[0], d->m_data[0] + 5), (std::vector<double>{0.5, 1, 1.5, 1, 0.5}));
}

TEST(GridSmooth, VolumePassesAgreeWithTheDirectForm)
{
    const int32_t l1 = 6, l2 = 9, l3 = 5;
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> dist(-10, 10);
    auto v = std::make_shared<Array_Float_3D>(l1, l2, l3);
    for (int32_t i = 0; i < l1; ++i)
        for (int32_t j = 0; j < l2; ++j)
            for (int32_t k = 0; k < l3; ++k) v->m_data[i][j][k] = dist(gen);

    for (int n : {2, 0, 1}) {
        const int e = std::max(n, 1);
        // One axis factor: with e = 2 the distances 0, 1 and 2 weigh 1, 2/3 and 1/2, and the three
        // axes multiply.
        auto r = [e](int d) { return static_cast<float>(e) / static_cast<float>(e + d); };
        // The clone is smoothed so that the sums below can go on reading the untouched volume.
        auto copy = v->clone();
        copy->smooth(n);
        for (int32_t a = 0; a < l1; ++a)
            for (int32_t b = 0; b < l2; ++b)
                for (int32_t c = 0; c < l3; ++c) {
                    double s = 0, ws = 0;
                    for (int32_t i = std::max(0, a - e); i <= std::min(l1 - 1, a + e); ++i)
                        for (int32_t j = std::max(0, b - e); j <= std::min(l2 - 1, b + e); ++j)
                            for (int32_t k = std::max(0, c - e); k <= std::min(l3 - 1, c + e); ++k) {
                                const double w = r(std::abs(i - a)) * r(std::abs(j - b)) * r(std::abs(k - c));
                                s += w * v->m_data[i][j][k];
                                ws += w;
                            }
                    ASSERT_NEAR(copy->m_data[a][b][c], s / (1e-10 + ws), 1e-5) << "n " << n;
                }
    }

    // Slice smoothing is the grid smoothing of each slice.
    auto slices = v->clone();
    // A slice is the l1 by l2 grid at one third index. Slice 3 is compared for exact equality, so
    // both routes have to round alike, not just agree closely.
    slices->smooth_slices(2);
    auto slice = std::make_shared<Array_Float_2D>(l1, l2);
    for (int32_t i = 0; i < l1; ++i)
        for (int32_t j = 0; j < l2; ++j) slice->m_data[i][j] = v->m_data[i][j][3];
    slice->smooth(2);
    for (int32_t i = 0; i < l1; ++i)
        for (int32_t j = 0; j < l2; ++j) ASSERT_EQ(slices->m_data[i][j][3], slice->m_data[i][j]);
}

// ---------------------------------------------------------------------------
// Interpolation, window mean, distances, peaks
// ---------------------------------------------------------------------------

TEST(GridInterpolate, BilinearClampsAndMaskedUsesSetCells)
{
    auto g = std::make_shared<Array_Float_2D>(3, 4);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 4; ++j) g->m_data[i][j] = static_cast<float>(10 * i + j);
    EXPECT_EQ(g->interpolate(-1, -1), 0.0f);
    EXPECT_FLOAT_EQ(g->interpolate(0.5, 0.5), (0 + 1 + 10 + 11) / 4.0f);
    // Row 6 lies past the last row, 2, and is pulled back to it, giving cell (2, 0).
    EXPECT_EQ(g->interpolate(3 + 3, 0), 20.0f);
    // Three quarters of row 1 and one quarter of row 2 in column 2: 0.75 * 12 + 0.25 * 22 = 14.5.
    EXPECT_FLOAT_EQ(g->interpolate(1.25, 2), 14.5f);

    // Only the set cell (0, 3) lies in the mask: every position near it takes
    // its value; no set cell in the window gives the bilinear value.
    auto mask = std::make_shared<Array_Bool_2D>(3, 4);
    mask->m_data[0][3] = true;
    EXPECT_FLOAT_EQ(g->interpolate_masked(mask, 1.2, 1.7), 3.0f);
    auto empty = std::make_shared<Array_Bool_2D>(3, 4);
    EXPECT_FLOAT_EQ(g->interpolate_masked(empty, 0.5, 0.5), 5.5f);
    EXPECT_FLOAT_EQ(g->interpolate_masked(nullptr, 0.5, 0.5), 5.5f);
    // A position far outside the grid, beyond what an integer index can hold, has to give the
    // bilinear value even with a usable mask.
    EXPECT_FLOAT_EQ(g->interpolate_masked(mask, 1e300, -1e300), g->interpolate(1e300, -1e300));

    // Inverse-distance window mean; a window beside the grid gives 0.
    EXPECT_NEAR(g->window_mean(0, 0, 1), (0 + 1 / 2.0 + 10 / 2.0 + 11 / 3.0) / (1 + 0.5 + 0.5 + 1 / 3.0), 1e-5);
    EXPECT_EQ(g->window_mean(50, 50, 3), 0.0f);
}

TEST(GridDistance, DistanceFromEdgeCountsStepsToTheNearestUnsetCell)
{
    auto m = std::make_shared<Array_Bool_2D>(5, 5);
    m->fill(true);
    m->m_data[2][2] = false;
    // The method prints its progress, and the counts in that output are checked further down.
    testing::internal::CaptureStdout();
    const auto d = m->distance_from_edge();
    const std::string out = testing::internal::GetCapturedStdout();
    // Steps run along rows and columns, so the corner (0, 0) is 2 + 2 = 4 from the hole. The
    // grid's own border does not count as an edge, or the outer cells would hold small numbers.
    const int32_t want[5][5] = {{4, 3, 2, 3, 4}, {3, 2, 1, 2, 3}, {2, 1, 0, 1, 2}, {3, 2, 1, 2, 3}, {4, 3, 2, 3, 4}};
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) EXPECT_EQ(d->m_data[i][j], want[i][j]) << i << "," << j;
    // The working grid of distances is given up before returning.
    EXPECT_FALSE(m->m_temp);
    // 24 is the number of set cells, the 25 of the grid less the hole; the second line shows that
    // one loop was enough.
    EXPECT_NE(out.find("Array_Bool_2D::distance_from_edge()   m_temp_counter  24"), std::string::npos);
    EXPECT_NE(out.find("  num_loops  1  m_temp_counter  0"), std::string::npos);
}

TEST(GridPeak, FirstOfEqualPeaksWins)
{
    auto g = std::make_shared<Array_Float_2D>(2, 4);
    const float row[4] = {0, 5, 5, 0};
    std::copy(row, row + 4, g->m_data[1]);
    g->find_row_peak(1, 2, 10);
    EXPECT_TRUE(g->peak_found);
    EXPECT_EQ(g->peak_index, 1);
    EXPECT_EQ(g->peak_value, 5.0f);
    // Row 0 holds zeros and has no peak, so peak_index falls back to the second argument, 2.
    g->find_row_peak(0, 2, 10);
    EXPECT_FALSE(g->peak_found);
    EXPECT_EQ(g->peak_index, 2);
    // Row 7 is beyond the two rows; peak_found has to be false, not left over from an earlier
    // search.
    g->find_row_peak(7, 2, 10);
    EXPECT_FALSE(g->peak_found);
}

TEST(GridCells, TransformsStatisticsAndVolumes)
{
    auto g = std::make_shared<Array_Float_2D>(2, 2);
    g->m_data[0][0] = 4;
    g->m_data[0][1] = -9;
    g->m_data[1][1] = 2.25f;
    // Rows move down by 1 into 3 rows and columns move left by 1 into 2 columns. Cell (0, 1) lands
    // in (1, 0) and (1, 1) in (2, 0), while (0, 0) would land in column -1 and is dropped.
    auto moved = g->copy_to_offset(1, 3, -1, 2);
    EXPECT_EQ(moved->length1, 3);
    EXPECT_EQ(moved->m_data[1][0], -9.0f);
    EXPECT_EQ(moved->m_data[2][0], 2.25f);
    EXPECT_EQ(moved->m_data[1][1], 0.0f);

    auto mask = std::make_shared<Array_Bool_2D>(2, 2);
    mask->m_data[0][0] = mask->m_data[1][1] = true;
    g->minmax_stale = true;
    // The set cells hold 4 and 2.25; the smaller is returned. The flag stays stale, because
    // extremes of a subset do not stand for the whole grid.
    EXPECT_EQ(g->update_min_max_masked(mask), 2.25f);
    EXPECT_EQ(g->max_value, 4.0f);
    EXPECT_TRUE(g->minmax_stale);
    // With no set cell the minimum keeps its starting value of 1e30.
    EXPECT_EQ(g->update_min_max_masked(std::make_shared<Array_Bool_2D>(2, 2)), 1e30f);
    // A mask of other lengths is disregarded and the whole grid is searched, which finds -9.
    EXPECT_EQ(g->update_min_max_masked(std::make_shared<Array_Bool_2D>(3, 2)), -9.0f);

    EXPECT_NEAR(g->average_abs(), 15.25 / 4, 1e-6);
    // The root is taken of the magnitude and the sign put back: -9 gives -3.
    g->sqrt_signed();
    EXPECT_EQ(g->m_data[0][1], -3.0f);
    EXPECT_EQ(g->m_data[1][1], 1.5f);

    auto d = std::make_shared<Array_Double_2D>(1, 3);
    d->m_data[0][0] = 4;
    d->m_data[0][1] = -0.5;
    // 2 / 4 = 0.5 and 2 / -0.5 = -4; a zero cell stays zero instead of becoming infinite.
    d->reciprocal_times(2);
    EXPECT_EQ(std::vector<double>(d->m_data[0], d->m_data[0] + 3), (std::vector<double>{0.5, -4, 0}));

    auto v = std::make_shared<Array_Float_3D>(1, 2, 4);
    const float line[4] = {8, 1, 1, 5};
    std::copy(line, line + 4, v->m_data[0][0]);
    // Going forward, a cell is raised to half of the result before it: 8, max(1, 4) = 4, max(1, 2)
    // = 2, and 5 stands since it exceeds 1.
    v->decay_max(0.5f);
    EXPECT_EQ(std::vector<float>(v->m_data[0][0], v->m_data[0][0] + 4), (std::vector<float>{8, 4, 2, 5}));
    auto other = std::make_shared<Array_Float_3D>(1, 2, 4);
    other->fill(3);
    v->minmax_stale = false;
    v->min_with(other);
    EXPECT_TRUE(v->minmax_stale);
    // The first line is now 3, 3, 2, 3 and the second is still zeros, so the returned maximum is 3
    // and the minimum is 0.
    EXPECT_EQ(v->update_min_max(), 3.0f);
    EXPECT_EQ(v->minimum(), 0.0f);
    v->max_with(std::make_shared<Array_Float_3D>(1, 2, 5));  // other lengths: nothing
    EXPECT_EQ(v->m_data[0][1][0], 0.0f);
}
