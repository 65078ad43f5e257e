#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

std::shared_ptr<Table> points(const std::vector<std::vector<double>>& rows, bool withKilled = true)
{
    // rows: Easting, Northing, Value[, Killed]
    auto t = std::make_shared<Table>("Station", static_cast<int64_t>(rows.size()));
    const int32_t cx = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t cy = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t cv = t->column_add("Value", ColumnType::Double);
    const int32_t ck = withKilled ? t->column_add(Hdr::Killed, ColumnType::Int32) : -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        t->putDouble(r, cx, rows[r][0]);
        t->putDouble(r, cy, rows[r][1]);
        t->putDouble(r, cv, rows[r][2]);
        if (ck >= 0) t->putInt32(r, ck, rows[r].size() > 3 ? static_cast<int32_t>(rows[r][3]) : 0);
    }
    return t;
}

}  // namespace

TEST(Interpolator_EmptyGrid, FillsRingByRing)
{
    // The first pass (radius 3) fills the cells next to the two values; the
    // middle cell has no neighbour with data then and waits a pass.
    Interpolator_EmptyGrid g(5, 2, true);
    g.add(0, 0, 0.0f, 1.0f);
    g.add(4, 0, 10.0f, 1.0f);
    const auto out = g.compute(3, false);
    EXPECT_FLOAT_EQ(out->m_data[1][0], 2.0f);
    EXPECT_FLOAT_EQ(out->m_data[3][0], 8.0f);
    // Pass 1 also fills (0, 1), (1, 1), (3, 1), (4, 1); (2, 0) is filled in
    // pass 2 from those and the seeds: symmetric, so exactly 5.
    EXPECT_FLOAT_EQ(out->m_data[2][0], 5.0f);
    EXPECT_FLOAT_EQ(out->m_data[0][0], 0.0f);
    EXPECT_FLOAT_EQ(out->m_data[4][0], 10.0f);
    // Filled cells carry a tenth of the smallest seed weight.
    EXPECT_FLOAT_EQ(g.weights()->m_data[1][0], 0.1f);
    EXPECT_TRUE(g.SeedMask->m_data[0][0]);
    EXPECT_FALSE(g.SeedMask->m_data[1][0]);
    EXPECT_TRUE(g.data_mask()->m_data[2][1]);

    // One value spreads everywhere.
    Interpolator_EmptyGrid one(50, 50, true);
    one.add(0, 0, 3.5f, 1.0f);
    const auto all = one.compute(10, true);
    for (int32_t i = 0; i < 50; ++i)
        for (int32_t j = 0; j < 50; ++j) ASSERT_NEAR(all->m_data[i][j], 3.5f, 1e-5) << i << " " << j;
}

TEST(Interpolator_EmptyGrid, AddingAndSizes)
{
    Interpolator_EmptyGrid g(1, 1, true);
    EXPECT_EQ(g.nx(), 2);
    EXPECT_EQ(g.ny(), 2);
    // Nothing added: a zero grid, and the result grid stays as it was.
    g.result()->m_data[1][1] = 9.0f;
    const auto zero = g.compute(5, false);
    EXPECT_EQ(zero->m_data[1][1], 0.0f);
    EXPECT_EQ(g.result()->m_data[1][1], 9.0f);

    // Weight 0 counts as 0.01; two values at one cell give their weighted mean.
    g.add(0, 0, 10.0f, 0.0f);
    g.add(0, 0, 20.0f, 0.03f);
    g.add(5, 0, 1.0f, 1.0f);  // outside: dropped
    EXPECT_EQ(g.num_added(), 2);
    EXPECT_EQ(g.coarse()->num_added(), 2);
    EXPECT_FLOAT_EQ(g.compute(3, false)->m_data[0][0], 17.5f);
    g.clear();
    EXPECT_EQ(g.num_added(), 0);
    EXPECT_EQ(g.coarse()->num_added(), 0);
    EXPECT_FALSE(g.data_mask()->m_data[0][0]);

    Interpolator_EmptyGrid_Double d(3, 30);
    EXPECT_EQ(d.nx(), 10);
    EXPECT_EQ(d.ny(), 30);
}

TEST(Interpolator_EmptyGrid, TablesInAndOut)
{
    Interpolator_EmptyGrid g(10, 10, true);
    g.MinX = 1000;
    g.MinY = 0;
    g.Size = 10;
    // -0.9 cells lands in cell 0, -1.6 is dropped, a killed row is skipped,
    // and the polygon keeps only what lies inside it.
    auto t = points({{991, 0, 1}, {984, 0, 2}, {1050, 50, 3, 1}, {1030, 30, 4}, {1090, 90, 5}});
    auto square = std::make_shared<Polygon>();
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{980, -5}, {1040, -5}, {1040, 40}, {980, 40}})
        square->addPoint(x, y);
    testing::internal::CaptureStdout();
    g.addTable(t, "Value", square, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Interpolator_EmptyGrid::addTable  num1 4 num2 5 polygon_usage 1\n");
    EXPECT_EQ(g.num_added(), 2);  // (991, 0) and (1030, 30)
    EXPECT_TRUE(g.data_mask()->m_data[0][0]);
    EXPECT_TRUE(g.data_mask()->m_data[3][3]);

    // A table without "Killed" adds nothing and prints nothing.
    testing::internal::CaptureStdout();
    g.addTable(points({{1000, 0, 7}}, false), "Value", nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g.num_added(), 2);

    g.compute(10, false);
    auto out = points({{1030, 30, -5}, {1000, 0, 0, 1}, {2000, 0, -3}, {1080, 80, -1}});
    g.sample_to_table(out, "Filled", 1000, 0, 10);
    const int32_t col = out->column_index("Filled", -1);
    ASSERT_GE(col, 0);
    EXPECT_FLOAT_EQ(out->getDouble(0, col), 4.0);
    EXPECT_EQ(out->getDouble(1, col), 0.0);  // killed: left alone
    EXPECT_EQ(out->getDouble(2, col), 0.0);  // outside the grid: left alone
    // The polygon form writes only into an existing column.
    g.sample_to_table_polygon(out, "Missing", nullptr, 0);
    EXPECT_FALSE(out->column_exists("Missing"));
    g.sample_to_table_polygon(out, "Value", square, 2);
    const int32_t value = out->column_index("Value", -1);
    EXPECT_EQ(out->getDouble(0, value), -5.0);  // inside the square: skipped
    EXPECT_EQ(out->getDouble(2, value), -3.0);  // outside the grid: skipped
    EXPECT_GT(out->getDouble(3, value), 1.0);
    EXPECT_EQ(out->getDouble(3, value), out->getDouble(3, col));
}

TEST(Interpolator_EmptyGrid, ModelGridNodes)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0, 0, 10, 0, 5, 5);
    // Killed rows count; points on the first node row are not inside.
    auto t = points({{20, 20, 6, 1}, {0, 0, 100}, {30, 10, 2}});
    Interpolator_EmptyGrid g(5, 5, true);
    const auto out = g.compute_model_grid(grid, "Value", t, nullptr, 4);
    EXPECT_EQ(g.num_added(), 2);
    EXPECT_FLOAT_EQ(out->m_data[2][2], 6.0f);
    EXPECT_FLOAT_EQ(out->m_data[3][1], 2.0f);

    g.clear();
    g.add_model_grid_nodes_clamped(t, grid, "Missing", 50.0f, 0.0f, 10.0f);
    g.add_model_grid_nodes_clamped(t, grid, "Value", 0.0f, 3.0f, 5.0f);
    EXPECT_EQ(g.num_added(), 4);
    const auto clamped = g.compute(4, false);
    EXPECT_FLOAT_EQ(clamped->m_data[2][2], 7.5f);  // 10 and 5
    EXPECT_FLOAT_EQ(clamped->m_data[3][1], 6.5f);  // 10 and 3
}

TEST(Interpolator_EmptyGrid, ActiveMaskAndCoarseLevel)
{
    // Column 10 of a 40 x 40 grid is inactive and cuts the right part off
    // from the only value: that part takes the coarse level's value.
    auto mask = std::make_shared<Array_Bool_2D>(40, 40);
    mask->fill(true);
    for (int32_t j = 0; j < 40; ++j) mask->m_data[10][j] = false;
    Interpolator_EmptyGrid g(40, 40, true);
    g.set_mask(mask);
    g.set_mask(std::make_shared<Array_Bool_2D>(3, 3));  // wrong size: ignored
    g.add(2, 2, 4.0f, 1.0f);
    g.add(10, 5, 50.0f, 1.0f);  // inactive: reaches the coarse level only
    const auto out = g.compute(5, false);
    EXPECT_FLOAT_EQ(out->m_data[0][39], 4.0f);
    EXPECT_EQ(out->m_data[10][7], 0.0f);  // inactive cells are never written
    // Coarse cell (0, 0) holds the mean of both values.
    EXPECT_FLOAT_EQ(out->m_data[30][30], g.coarse()->result()->m_data[1][1]);
    EXPECT_GT(out->m_data[30][30], 4.0f);
    EXPECT_FALSE(g.data_mask()->m_data[30][30]);

    // Without a coarse level the cut-off part stays empty, and compute ends.
    Interpolator_EmptyGrid single(40, 40, false);
    single.set_mask(mask);
    single.add(2, 2, 4.0f, 1.0f);
    const auto alone = single.compute(5, false);
    EXPECT_FLOAT_EQ(alone->m_data[9][39], 4.0f);
    EXPECT_EQ(alone->m_data[30][30], 0.0f);

    // Smoothing skips inactive cells.
    EXPECT_EQ(g.smooth(3)->m_data[10][7], 0.0f);
}

TEST(Interpolator_EmptyGrid, FillJobs)
{
    const auto make = [] {
        auto g = Interpolator_EmptyGrid::create(12, 9);
        g->add(1, 1, 2.0f, 1.0f);
        g->add(10, 7, 9.0f, 3.0f);
        g->SmoothJobRadius = 4;
        g->SmoothJobWeighted = true;
        return g;
    };
    const auto expected = make()->compute(4, true);
    const auto rough = make();
    rough->SmoothJobHalfWidth = 0;
    Interpolator_EmptyGrid::run_fill_smooth_job(rough.get());
    ASSERT_TRUE(rough->SmoothJobResult);
    EXPECT_EQ(rough->SmoothJobResult->m_data[5][5], expected->m_data[5][5]);
    const auto smooth = make();
    smooth->SmoothJobHalfWidth = 2;
    Interpolator_EmptyGrid::run_fill_smooth_job(smooth.get());
    const auto reference = make();
    reference->compute(4, true);
    EXPECT_EQ(smooth->SmoothJobResult->m_data[5][5], reference->smooth(2)->m_data[5][5]);
    const auto plain = make();
    plain->FillRadius = 4;
    Interpolator_EmptyGrid::run_fill_job(plain.get());
    EXPECT_EQ(plain->result()->m_data[5][5], expected->m_data[5][5]);

    Interpolator_EmptyGrid fresh(4, 4, true);
    Interpolator_EmptyGrid::run_fill_smooth_job(&fresh);
    ASSERT_TRUE(fresh.SmoothJobResult);
    EXPECT_EQ(fresh.SmoothJobResult->m_data[2][2], 0.0f);
}

TEST(Interpolator_EmptyGrid, SmoothIsTheWeightedWindowMean)
{
    Interpolator_EmptyGrid g(6, 3, true);
    g.add(0, 0, 1.0f, 2.0f);
    g.add(5, 2, 7.0f, 1.0f);
    g.compute(4, false);
    const auto& r = *g.result();
    const auto& w = *g.weights();
    const auto s = g.smooth(1);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            double sp = 0, sw = 0;
            for (int32_t u = std::max(0, i - 1); u <= std::min(5, i + 1); ++u)
                for (int32_t v = std::max(0, j - 1); v <= std::min(2, j + 1); ++v) {
                    sp += double(w.m_data[u][v]) * r.m_data[u][v];
                    sw += w.m_data[u][v];
                }
            EXPECT_FLOAT_EQ(s->m_data[i][j], float(sp / (1e-20 + sw))) << i << " " << j;
        }
}

namespace {

// A value added to every layer of a cell.
struct LayerSeed {
    int32_t i;
    int32_t j;
    float weight;
};

struct LayersCase {
    const char* name;
    int32_t nx;
    int32_t ny;
    int32_t layers;
    std::vector<LayerSeed> seeds;
    int32_t maxRadius;
    bool weighted;
    int32_t halfWidth;
    int32_t workers;
    // A layer whose first value is +infinity (none when negative): cells
    // that take the coarse level's value weigh nothing in the smoothing, so
    // only a value that is not finite shows whether they were filled.
    int32_t infiniteLayer = -1;
};

// Layer k's value of seed a: signs, magnitudes and fractions that make the
// order of every sum show in the last bits.
float layerValue(const LayersCase& tc, int32_t k, size_t a)
{
    if (k == tc.infiniteLayer && a == 0) return std::numeric_limits<float>::infinity();
    return static_cast<float>((static_cast<double>(a) + 1.3) * 977.0 * std::sin(0.37 * k + 1.1 * a) + 0.001 * k);
}

uint32_t bitsOf(float v)
{
    uint32_t b = 0;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

}  // namespace

// Every layer comes out as the same float as the fill and smoothing of one
// Interpolator_EmptyGrid holding that layer's values.
TEST(Interpolator_EmptyGrid_Layers, EveryLayerMatchesItsOwnInterpolatorBitForBit)
{
    std::vector<LayerSeed> everyOther;
    for (int32_t i = 0; i < 16; i += 2)
        for (int32_t j = (i / 2) % 2; j < 16; j += 2)
            if (i < 6 || i > 9 || j < 6 || j > 9) everyOther.push_back({i, j, 1.0f + 0.25f * float(i % 3)});
    const std::vector<LayersCase> cases = {
        // Corners, edges, a cell added to three times with different
        // weights, and adds outside the grid (dropped); a part block.
        {"edges and duplicates", 23, 17, 11,
         {{0, 0, 1.0f}, {22, 16, 2.5f}, {0, 8, 1.0f}, {11, 0, 0.3f}, {7, 9, 1.0f}, {7, 9, 4.0f}, {7, 9, 0.001f},
          {-1, 3, 1.0f}, {23, 0, 1.0f}, {5, 17, 1.0f}},
         8, true, 6, 3},
        // One value in a corner of a long grid: after 100 passes the far
        // end takes the coarse level's values.
        {"single seed, coarse fill", 130, 6, 9, {{0, 0, 1.0f}}, 8, true, 6, 2, 3},
        {"single seed in the middle", 9, 9, 3, {{4, 4, 2.0f}}, 8, true, 6, 1},
        // A grid one cell wide is widened to two.
        {"one inline", 1, 40, 8, {{0, 5, 1.0f}, {0, 30, 1.0f}}, 2, false, 0, 8},
        // Dense values around a square hole; unweighted, radius 1.
        {"dense with a hole", 16, 16, 17, everyOther, 1, false, 3, 4},
        {"no seeds", 10, 7, 5, {}, 8, true, 6, 2},
        {"only seeds outside", 10, 7, 5, {{10, 0, 1.0f}, {0, -1, 1.0f}}, 8, true, 6, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Interpolator_EmptyGrid_Layers layers(tc.nx, tc.ny, tc.layers);
        std::vector<float> values(static_cast<size_t>(tc.layers));
        for (size_t a = 0; a < tc.seeds.size(); ++a) {
            for (int32_t k = 0; k < tc.layers; ++k) values[size_t(k)] = layerValue(tc, k, a);
            layers.add(tc.seeds[a].i, tc.seeds[a].j, values.data(), tc.seeds[a].weight);
        }
        // Every fifth cell has no destination and keeps what it held.
        const float untouched = -12345.5f;
        const auto skipped = [](int32_t i, int32_t j) { return (i + 2 * j) % 5 == 0; };
        std::vector<float> out(size_t(layers.nx()) * size_t(layers.ny()) * size_t(tc.layers), untouched);
        const auto resultOf = [&](int32_t i, int32_t j) {
            return out.data() + (size_t(i) * size_t(layers.ny()) + size_t(j)) * size_t(tc.layers);
        };
        std::vector<int32_t> progress;
        layers.compute_smoothed(
            tc.maxRadius, tc.weighted, tc.halfWidth, tc.workers,
            [&](int32_t i, int32_t j) { return skipped(i, j) ? nullptr : resultOf(i, j); },
            [&](int32_t done) { progress.push_back(done); });
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), tc.layers);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

        int32_t mismatches = 0;
        for (int32_t k = 0; k < tc.layers; ++k) {
            Interpolator_EmptyGrid single(tc.nx, tc.ny, true);
            for (size_t a = 0; a < tc.seeds.size(); ++a)
                single.add(tc.seeds[a].i, tc.seeds[a].j, layerValue(tc, k, a), tc.seeds[a].weight);
            single.compute(tc.maxRadius, tc.weighted);
            const auto expected = single.smooth(tc.halfWidth);
            ASSERT_EQ(layers.nx(), single.nx());
            ASSERT_EQ(layers.ny(), single.ny());
            for (int32_t i = 0; i < single.nx(); ++i)
                for (int32_t j = 0; j < single.ny(); ++j) {
                    const float got = resultOf(i, j)[k];
                    if (bitsOf(got) == bitsOf(skipped(i, j) ? untouched : expected->m_data[i][j])) continue;
                    if (++mismatches <= 3)
                        ADD_FAILURE() << "layer " << k << " cell " << i << " " << j << ": " << got << " instead of "
                                      << expected->m_data[i][j];
                }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Interpolator_EmptyGrid_Double, FillsAndSmooths)
{
    Interpolator_EmptyGrid_Double d(10, 10);
    EXPECT_FALSE(d.computed());
    d.add(0, 0, 2.0, 1.0);
    d.add(9, 9, 8.0, 1.0);
    d.add(5, 5, 100.0, 0.0);  // weight 1e-6: kept
    auto out = d.compute(6, false);
    EXPECT_TRUE(d.computed());
    EXPECT_DOUBLE_EQ(out->m_data[0][0], 2.0);
    EXPECT_DOUBLE_EQ(out->m_data[5][5], 100.0);
    EXPECT_GT(out->m_data[4][4], 2.0);
    // First pass (radius 1): (1, 0) sees only (0, 0).
    EXPECT_NEAR(out->m_data[1][0], 2.0, 1e-6);

    Interpolator_EmptyGrid_Double f(10, 10);
    f.add(0, 0, 5.0, 1.0);
    EXPECT_NEAR(f.compute(3, true)->m_data[9][9], 5.0, 1e-5);
    Interpolator_EmptyGrid_Double s(10, 10);
    s.add(0, 0, 5.0, 1.0);
    const auto smoothed = s.compute_smoothed(2, 3, true);
    EXPECT_NEAR(smoothed->m_data[4][4], 5.0, 1e-5);
    Interpolator_EmptyGrid_Double u(10, 10);
    u.add(0, 0, 5.0, 1.0);
    EXPECT_NEAR(u.compute_smoothed(2, 3, false)->m_data[9][9], 5.0, 1e-5);
}

// Each pass fills the cells next to those with data from the data cells
// within the pass's radius as they stood when it began: (0, 1) and (1, 1)
// from the two seeds alone, (2, 0) in pass 2 from the seeds and the cells of
// pass 1. A strip 20,000 cells long between two far points fills whole with
// values between theirs (single-precision sums), as the gravity grid of
// points 2,000 km apart is filled.
TEST(Interpolator_EmptyGrid_Double, FillsPassByPassFromTheFront)
{
    Interpolator_EmptyGrid_Double d(10, 10);
    d.add(0, 0, 2.0, 1.0);
    d.add(0, 2, 8.0, 1.0);
    const auto out = d.compute(6, false);
    EXPECT_NEAR(out->m_data[0][1], 5.0, 1e-6);
    EXPECT_NEAR(out->m_data[1][1], 5.0, 1e-6);
    EXPECT_NEAR(out->m_data[1][0], 2.0, 1e-6);
    EXPECT_NEAR(out->m_data[2][0], 43.0 / 11.0, 1e-5);

    Interpolator_EmptyGrid_Double strip(12, 20000);
    strip.add(0, 0, 1.0, 1.0);
    strip.add(11, 19999, 3.0, 1.0);
    const auto filled = strip.compute(12, false);
    ASSERT_TRUE(strip.computed());
    int64_t outside = 0;
    for (int32_t i = 0; i < 12; ++i)
        for (int32_t j = 0; j < 20000; ++j)
            if (!(filled->m_data[i][j] >= 1.0 - 1e-4 && filled->m_data[i][j] <= 3.0 + 1e-4)) ++outside;
    EXPECT_EQ(outside, 0);
}

TEST(Interpolator_Geometry, SizesAndValidity)
{
    // Live rows 1000 wide, cells of 100: 3 cells added on each side, no + 1.
    auto a = points({{0, 0, 1}, {1000, 500, 1}, {5000, 5000, 1, 1}});
    Interpolator_Geometry g(100.0, a, points({{200, 100, 1}}));
    EXPECT_TRUE(g.valid());
    EXPECT_EQ(g.nx(), 16);
    EXPECT_EQ(g.ny(), 11);
    EXPECT_DOUBLE_EQ(g.MinX, -300.0);

    testing::internal::CaptureStdout();
    Interpolator_Geometry none(100.0, points({{0, 0, 1, 1}}), nullptr);
    none.interpolate("Value", 0, 10, "", 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(none.valid());
    EXPECT_NE(out.find("Interpolator_Geometry::Interpolator_Geometry NOT VALID"), std::string::npos);
    EXPECT_NE(out.find("Interpolator_Geometry::interpolate NOT VALID"), std::string::npos);
    EXPECT_EQ(none.compute(5, true), nullptr);
}

TEST(Interpolator_Geometry, RejectedRowsTakeTheValuesOfTheAcceptedOnes)
{
    struct Case {
        const char* what;
        std::vector<std::vector<double>> first;
        std::vector<std::vector<double>> second;
        bool secondHasRange;
        std::vector<double> firstAfter;
        std::vector<double> secondAfter;
    };
    // Value range 1 .. 10; range column "Fold" 5 .. 100 where both tables
    // have it (its values follow the value in these rows: 50, or 1 for a
    // value of 7, which fails the range).
    const std::vector<Case> cases = {
        {"all accepted: nothing changes", {{0, 0, 4}, {1000, 0, 4}}, {{500, 0, 6}}, true, {4, 4}, {6}},
        {"all rejected: nothing changes", {{0, 0, -9999}, {1000, 0, 50}}, {{500, 0, 20}}, true, {-9999, 50}, {20}},
        {"a killed row is filled", {{0, 0, 4}, {100, 0, 9, 1}}, {{200, 0, 4}}, true, {4, 4}, {4}},
        {"a value outside the range is filled", {{0, 0, 5}, {0, 0, 11}}, {{0, 0, -9999}}, true, {5, 5}, {5}},
        {"the range column decides", {{0, 0, 5}, {0, 0, 7}}, {{0, 0, 5}}, true, {5, 5}, {5}},
        {"a range column of one table is ignored", {{0, 0, 5}, {0, 0, 7}}, {{0, 0, 5}}, false, {5, 7}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = points(c.first);
        auto second = points(c.second);
        for (const auto& t : {first, second}) {
            if (t == second && !c.secondHasRange) continue;
            const int32_t cf = t->column_add("Fold", ColumnType::Double);
            const int32_t cv = t->column_index("Value", -1);
            for (int64_t r = 0; r < t->row_count(); ++r)
                t->putDouble(r, cf, t->getDouble(r, cv) == 7 ? 1 : 50);
        }
        Interpolator_Geometry g(100.0, first, second);
        g.interpolate("Value", 1, 10, "Fold", 5, 100);
        for (const auto& [t, expected] : {std::pair{first, c.firstAfter}, std::pair{second, c.secondAfter}})
            for (size_t r = 0; r < expected.size(); ++r)
                EXPECT_NEAR(t->getDouble(r, t->column_index("Value", -1)), expected[r], 1e-4) << r;
    }
}

TEST(Interpolator_Geometry, FillsFarCellsFromTheNearestData)
{
    // Accepted 10 at the west end and 20 at the east end of a 3 km line: the
    // rings grow from both ends, so a rejected row takes the value of the
    // nearer end, and one half way a value between.
    auto shots = points({{0, 0, 10}, {3000, 0, 20}});
    auto stations = points({{500, 0, 0}, {1500, 0, 0}, {2500, 0, 0}});
    Interpolator_Geometry g(100.0, shots, stations);
    g.interpolate("Value", 1, 100, "", 0, 0);
    const int32_t c = stations->column_index("Value", -1);
    EXPECT_NEAR(stations->getDouble(0, c), 10.0, 1e-4);
    EXPECT_NEAR(stations->getDouble(2, c), 20.0, 1e-4);
    EXPECT_GT(stations->getDouble(1, c), 10.0);
    EXPECT_LT(stations->getDouble(1, c), 20.0);
}
