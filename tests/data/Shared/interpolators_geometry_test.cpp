/*
 * Checks the gridding of scattered table values: the cell grid with its ring-wise fill and
 * exponential weighting, and the sparse interpolator that blends nearby rows with a background
 * grid. Simple cases are compared with hand-computed numbers. For the fill and the exponential
 * grid, plain reference versions run on the same input and the results must agree bit for bit, so
 * the order of the floating-point operations in the references matters. The helpers build small
 * tables, grids and seed sets for this.
 */
#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

// One table row: position, value of the tested column, and the killed flag, where nonzero excludes
// the row as a source.
struct Row {
    double x, y, value;
    int32_t killed;
};

std::shared_ptr<Table> table(const std::string& name, const std::vector<Row>& rows, const std::string& column)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(rows.size()));
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t v = t->column_add(column, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    for (size_t r = 0; r < rows.size(); ++r) {
        t->putDouble(r, e, rows[r].x);
        t->putDouble(r, n, rows[r].y);
        t->putDouble(r, v, rows[r].value);
        t->putInt32(r, k, rows[r].killed);
    }
    return t;
}

std::vector<double> column(const std::shared_ptr<Table>& t, const std::string& name)
{
    std::vector<double> out;
    const int32_t c = t->column_index(name, -1);
    for (int64_t r = 0; r < t->row_count(); ++r) out.push_back(t->getDouble(r, c));
    return out;
}

// The fill as it was first written, pass by pass over the whole grid: every
// empty cell next to a data cell takes the weighted mean of the data cells in
// its window, the window widening by one a pass. `passes` stops it early.
void ringFillReference(Interpolator_Geometry& g, int32_t maxRadius, bool weighted, int32_t passes = 1 << 30)
{
    // Works directly on the arrays of g, so sum, weights and mask must already hold the seeds.
    // Result, weights and mask are overwritten, which is why a grid used here cannot serve for a
    // second run.
    const int32_t nx = g.nx();
    const int32_t ny = g.ny();
    bool** data = g.data_mask()->m_data;
    float** sum = g.sum()->m_data;
    float** weight = g.weights()->m_data;
    float** result = g.result()->m_data;
    // Mask of the cells known after the current pass. New cells are marked here and not in data,
    // so that they do not become sources for others in the same pass.
    std::vector<std::vector<char>> pass(static_cast<size_t>(nx), std::vector<char>(static_cast<size_t>(ny)));
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            if (data[i][j]) result[i][j] = sum[i][j] / weight[i][j];
    const auto hasDataNeighbour = [&](int32_t i, int32_t j) {
        for (int32_t u = std::max(0, i - 1); u <= std::min(nx - 1, i + 1); ++u)
            for (int32_t v = std::max(0, j - 1); v <= std::min(ny - 1, j + 1); ++v)
                if (data[u][v] && (u != i || v != j)) return true;
        return false;
    };
    // A radius of 0 or less still gives a window of one cell, enough to reach the neighbours.
    const int32_t limit = std::max(1, maxRadius);
    int32_t n = 0;
    // Ends after a pass that fills nothing, or when the passes run out.
    for (bool changed = true; changed && passes-- > 0;) {
        changed = false;
        // The window grows to 1, 2, 3 and so on up to the limit and then stays there.
        n = std::min(limit, n + 1);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) pass[i][j] = data[i][j];
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                // Only cells touching data, diagonals included, are filled, so the data grow by
                // one ring per pass.
                if (data[i][j] || !hasDataNeighbour(i, j)) continue;
                // Single precision and this row-by-row order of summing are part of the reference:
                // adding the same terms in another order may round differently and break the
                // bitwise comparison.
                float s = 0.0f;
                float w = 0.0f;
                for (int32_t u = std::max(0, i - n); u <= std::min(nx - 1, i + n); ++u)
                    for (int32_t v = std::max(0, j - n); v <= std::min(ny - 1, j + n); ++v) {
                        if (!data[u][v]) continue;
                        // The factor falls with the distance along each axis. With n = 2, a source
                        // one cell away along one axis counts (2 / 2) * (2 / 1) = 2.
                        float k = (static_cast<float>(n) / static_cast<float>(std::abs(u - i) + 1)) *
                                  (static_cast<float>(n) / static_cast<float>(std::abs(v - j) + 1));
                        if (weighted) k *= weight[u][v];
                        w += k;
                        s += k * result[u][v];
                    }
                // Written as a negation so that a NaN sum is skipped as well as zero; the cell
                // then stays empty and is tried again in the next pass.
                if (!(w > 0.0f)) continue;
                pass[i][j] = true;
                result[i][j] = s / w;
                // Filled cells get a small weight, so in a weighted fill they count far less than
                // seeds of weight 1.
                weight[i][j] = 0.01f;
                changed = true;
            }
        // Only now do the cells of this pass become sources for the next.
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) data[i][j] = pass[i][j];
    }
}

// The exponential grid as it was first written: every point for every cell.
std::vector<float> exponentialReference(const Interpolator_Geometry& g, const std::vector<double>& xs,
                                        const std::vector<double>& ys, const std::vector<double>& values,
                                        double length)
{
    std::vector<float> out;
    for (int32_t i = 0; i < g.nx(); ++i)
        for (int32_t j = 0; j < g.ny(); ++j) {
            const double cx = g.MinX + i * g.m_binSize;
            const double cy = g.MinY + j * g.m_binSize;
            double s = 0.0;
            // The tiny start value keeps the division defined when all the exponentials underflow
            // to zero; the cell then becomes 0 instead of NaN.
            double w = 1e-30;
            for (size_t k = 0; k < xs.size(); ++k) {
                const double dx = cx - xs[k];
                const double dy = cy - ys[k];
                const double e = std::exp(-std::sqrt(dx * dx + dy * dy) / length);
                s += e * values[k];
                w += e;
            }
            out.push_back(static_cast<float>(s / w));
        }
    return out;
}

// An interpolator over [0, width] x [0, height] with bins of 1 (width + 7
// by height + 7 cells).
std::shared_ptr<Interpolator_Geometry> grid(double width, double height)
{
    // The grid adds a margin of three cells below the bounds, so cell (3, 3) lies at the origin. A
    // width of 0 still gives 7 cells.
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    for (double v : {0.0, width}) x->update(v);
    for (double v : {0.0, height}) y->update(v);
    return std::make_shared<Interpolator_Geometry>(1.0, x, y);
}

// A value placed directly in cell (i, j); several seeds may share a cell.
struct Seed {
    int32_t i, j;
    float value, weight;
};

std::vector<uint32_t> bits(const Array_Float_2D& a)
{
    // Comparing bit patterns finds differences that float comparison would hide, such as 0 and -0,
    // and lets equal NaN patterns match, which == would not.
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < a.length1; ++i)
        for (int32_t j = 0; j < a.length2; ++j) {
            uint32_t b = 0;
            const float v = a.m_data[i][j];
            // Copying the bytes reads the float's representation without breaking the aliasing
            // rules.
            std::memcpy(&b, &v, sizeof b);
            out.push_back(b);
        }
    return out;
}

std::vector<char> mask(const Array_Bool_2D& a)
{
    std::vector<char> out;
    for (int32_t i = 0; i < a.length1; ++i)
        for (int32_t j = 0; j < a.length2; ++j) out.push_back(a.m_data[i][j] ? 1 : 0);
    return out;
}

// Seeds scattered by a fixed linear congruential sequence.
std::vector<Seed> scattered(int32_t count, int32_t nx, int32_t ny)
{
    std::vector<Seed> out;
    // The fixed start makes each run produce the same seeds; the unsigned arithmetic wraps around
    // by definition.
    uint32_t r = 12345u;
    const auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = static_cast<int32_t>(next() % static_cast<uint32_t>(nx));
        const int32_t j = static_cast<int32_t>(next() % static_cast<uint32_t>(ny));
        // The braces guarantee evaluation from left to right, so the value is drawn before the
        // weight and the sequence does not depend on the compiler.
        out.push_back({i, j, static_cast<float>(next() % 1000u) / 7.0f, 0.5f + static_cast<float>(next() % 8u)});
    }
    return out;
}

}  // namespace

TEST(Interpolator_Geometry, BoundsGiveOneMoreCell)
{
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    for (double v : {0.0, 1000.0}) x->update(v);
    for (double v : {0.0, 500.0}) y->update(v);
    Interpolator_Geometry fromBounds(100.0, x, y);
    ASSERT_TRUE(fromBounds.valid());
    // 1000 / 100 = 10 bins plus 7 gives 17 cells, and 500 / 100 = 5 plus 7 gives 12. The origin
    // lies three bins below the lowest bound.
    EXPECT_EQ(fromBounds.nx(), 17);  // from tables: 16
    EXPECT_EQ(fromBounds.ny(), 12);
    EXPECT_DOUBLE_EQ(fromBounds.MinY, -300.0);
}

TEST(Interpolator_Geometry, WithoutGeometryNothingIsAddedOrComputed)
{
    // The constructor prints its message to standard output, so the capture has to begin before
    // the objects are built.
    testing::internal::CaptureStdout();
    // The only row is killed, so it gives the grid no extent; the second object gets bounds that
    // were never updated.
    Interpolator_Geometry none(100.0, table("Shot", {{0, 0, 1, 1}}, "V"), nullptr);
    Interpolator_Geometry noBounds(100.0, std::make_shared<Bounds>(), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Interpolator_Geometry::Interpolator_Geometry NOT VALID"), std::string::npos);
    // Adding must leave the count at zero, and both grid computations must return null, which
    // callers have to check for.
    for (Interpolator_Geometry* g : {&none, &noBounds}) {
        EXPECT_FALSE(g->valid());
        g->add(10.0, 10.0, 5.0f, 1.0f);
        g->add_cell(0, 0, 5.0f, 1.0f);
        EXPECT_EQ(g->m_added, 0);
        EXPECT_EQ(g->compute(5, true), nullptr);
        EXPECT_EQ(g->exponential_grid({0.0}, {0.0}, {1.0}, 100.0), nullptr);
    }
}

TEST(Interpolator_Geometry, RepairsRejectedRowsFromTheAcceptedOnes)
{
    // Accepted values 10 .. 20; the shot at (500, 0) is out of range and sits
    // in the cell of station 2, the killed shot in the cell of station 0.
    auto shots = table("Shot", {{500, 0, 999, 0}, {0, 0, 15, 1}, {300, 0, 12, 0}}, "V");
    auto stations = table("Station", {{0, 0, 11, 0}, {1000, 0, 19, 0}, {500, 0, 14, 0}}, "V");
    Interpolator_Geometry interp(100.0, shots, stations);
    interp.interpolate("V", 10, 20, "", 0, 0);
    // Shot 0 takes 14 from the station in its cell and the killed shot takes 11 from its own; the
    // accepted 12 is kept. Killed rows are thus written to, although they do not serve as sources.
    EXPECT_EQ(column(shots, "V"), (std::vector<double>{14, 11, 12}));
    EXPECT_EQ(column(stations, "V"), (std::vector<double>{11, 19, 14}));
    // The flags follow the rows of the first table: true only for the row whose own value was
    // accepted.
    EXPECT_FALSE(interp.use_first()->get(0));
    EXPECT_FALSE(interp.use_first()->get(1));
    EXPECT_TRUE(interp.use_first()->get(2));

    // A rejected row between accepted cells takes a value between theirs.
    auto gap = table("Shot", {{700, 0, -5, 0}}, "V");
    Interpolator_Geometry between(100.0, gap, stations);
    between.interpolate("V", 10, 20, "", 0, 0);
    const double v = column(gap, "V")[0];
    // The stations at 500 and 1000 hold 14 and 19. Only the bounds are checked, as the exact value
    // depends on the fill window.
    EXPECT_GT(v, 14.0);
    EXPECT_LT(v, 19.0);
}

TEST(Interpolator_Geometry, FillAndExponentialGrids)
{
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    for (double v : {0.0, 400.0}) x->update(v);
    y->update(0.0);
    Interpolator_Geometry interp(100.0, x, y);  // 11 x 7 cells from (-300, -300)
    interp.add(-300.0, 0.0, 1.0f, 1.0f);        // on the edge: not inside, ignored
    EXPECT_EQ(interp.m_added, 0);
    interp.add_cell(3, 3, 10.0f, 1.0f);
    interp.add_cell(3, 3, 20.0f, 3.0f);
    const auto filled = interp.compute(0, true);  // radius raised to 1
    for (int32_t i = 0; i < interp.nx(); ++i)
        for (int32_t j = 0; j < interp.ny(); ++j) ASSERT_NEAR(filled->get(i, j), 17.5f, 1e-4);
    EXPECT_FLOAT_EQ(interp.weights()->get(0, 0), 0.01f);

    const auto e = interp.exponential_grid({-300.0, 700.0}, {-300.0, -300.0}, {1.0, 3.0}, 100.0);
    // The points lie 200 and 800 away from this cell, which is 2 and 8 lengths of 100.
    const double w0 = std::exp(-2.0), w1 = std::exp(-8.0);  // cell (2, 0) at (-100, -300)
    EXPECT_NEAR(e->get(2, 0), (w0 + 3.0 * w1) / (w0 + w1 + 1e-30), 1e-6);
    EXPECT_TRUE(interp.data_mask()->get(5, 5));
}

// The fill goes ring by ring from the data outwards; within the rings it
// gives the values of the pass-by-pass fill to the last bit, whatever the
// window, the weights, the grid's shape or where the data sit.
TEST(Interpolator_Geometry, FillGivesTheValuesOfThePassByPassFill)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        double width, height;
        std::vector<Seed> seeds;
        int32_t radius;
        bool weighted;
    };
    // The seed indexes are cells, not coordinates, and must fit a grid of width + 7 by height + 7.
    // This is why the scattered seeds for 50 by 35 are drawn from 57 by 42.
    const std::vector<Case> cases = {
        {"one seed, window wider than the grid", 6, 6, {{3, 3, 17.0f, 1.0f}}, 25, true},
        {"corner seed, unweighted", 30, 20, {{0, 0, 4.0f, 1.0f}}, 20, false},
        {"rings past the window", 40, 3, {{2, 5, 1.5f, 2.0f}, {45, 1, 9.25f, 1.0f}}, 3, true},
        {"radius 0 is 1", 12, 9, {{5, 5, 2.0f, 1.0f}, {15, 2, -3.0f, 4.0f}}, 0, true},
        {"one row", 0, 50, {{0, 10, 3.0f, 1.0f}, {0, 50, 8.0f, 1.0f}}, 5, false},
        {"values added twice", 10, 10, {{4, 4, 10.0f, 1.0f}, {4, 4, 20.0f, 3.0f}, {12, 12, 1.0f, 0.0f}}, 2, true},
        {"scattered, weighted", 50, 35, scattered(12, 57, 42), 20, true},
        {"scattered, unweighted", 50, 35, scattered(30, 57, 42), 16, false},
        {"a weight that is no number", 15, 15, {{3, 3, 1.0f, nan}, {18, 18, 5.0f, 1.0f}}, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two separate grids with the same seeds, since each fill changes the mask and the weights
        // it works on.
        auto fast = grid(c.width, c.height);
        auto slow = grid(c.width, c.height);
        for (const Seed& s : c.seeds) {
            fast->add_cell(s.i, s.j, s.value, s.weight);
            slow->add_cell(s.i, s.j, s.value, s.weight);
        }
        const auto filled = fast->compute(c.radius, c.weighted);
        ringFillReference(*slow, c.radius, c.weighted);
        // The returned grid and the stored one are both compared, then the weights and the mask,
        // as later steps may read any of them.
        EXPECT_EQ(bits(*filled), bits(*slow->result()));
        EXPECT_EQ(bits(*fast->result()), bits(*slow->result()));
        EXPECT_EQ(bits(*fast->weights()), bits(*slow->weights()));
        EXPECT_EQ(mask(*fast->data_mask()), mask(*slow->data_mask()));
    }
}

// Work beyond the limit: the rings that fit keep the pass-by-pass values,
// every cell after them takes the value of a nearest filled cell.
TEST(Interpolator_Geometry, CellsBeyondTheWorkTakeTheNearestValue)
{
    const int32_t radius = 5;
    const int32_t rings = 40;
    auto fast = grid(150, 8);
    auto slow = grid(150, 8);
    // Two seeds at the west end and one at the east end of a 157 by 15 grid, leaving a wide middle
    // that 40 rings do not reach.
    const std::vector<Seed> seeds = {{2, 3, 5.0f, 1.0f}, {2, 9, 6.0f, 1.0f}, {154, 7, 7.0f, 1.0f}};
    for (const Seed& s : seeds) {
        fast->add_cell(s.i, s.j, s.value, s.weight);
        slow->add_cell(s.i, s.j, s.value, s.weight);
    }
    // The ring of each cell: its distance along both axes to the nearest seed.
    const auto ringOf = [&](int32_t i, int32_t j) {
        // A start value larger than any distance in the grid.
        int32_t d = 1 << 30;
        for (const Seed& s : seeds) d = std::min(d, std::max(std::abs(i - s.i), std::abs(j - s.j)));
        return d;
    };
    // Just the windows of the first 40 rings.
    int64_t work = 0;
    for (int32_t i = 0; i < fast->nx(); ++i)
        for (int32_t j = 0; j < fast->ny(); ++j) {
            const int32_t d = ringOf(i, j);
            // Ring d is filled in pass d, whose window radius is d capped at 5. A cell of ring 3
            // costs 7 * 7 = 49 and one from ring 5 onwards 11 * 11 = 121. Windows count in full
            // even where they stick out over the grid's edge.
            const int32_t n = std::min(d, radius);
            if (d >= 1 && d <= rings) work += (2 * n + 1) * (2 * n + 1);
        }
    fast->compute(radius, false, work);
    // The reference stops after the same 40 passes, so its mask shows exactly which cells the
    // limited fill computed.
    ringFillReference(*slow, radius, false, rings);
    const auto& a = *fast->result();
    const auto& b = *slow->result();
    // The two start values are swapped on purpose: the fills are means of 5, 6 and 7, so the first
    // ring 40 cell replaces or equals each of them.
    float lowest = 7.0f;
    float highest = 5.0f;
    int64_t beyond = 0;
    for (int32_t i = 0; i < fast->nx(); ++i)
        for (int32_t j = 0; j < fast->ny(); ++j) {
            ASSERT_TRUE(fast->data_mask()->get(i, j)) << i << " " << j;
            ASSERT_EQ(slow->data_mask()->get(i, j), ringOf(i, j) <= rings) << i << " " << j;
            if (ringOf(i, j) <= rings) {
                ASSERT_EQ(a.m_data[i][j], b.m_data[i][j]) << i << " " << j;
                // Ring 40 is the outer edge of the computed cells, so the nearest filled cell of
                // those beyond lies on it; its range bounds their values below.
                if (ringOf(i, j) == rings) {
                    lowest = std::min(lowest, b.m_data[i][j]);
                    highest = std::max(highest, b.m_data[i][j]);
                }
            } else {
                ++beyond;
                EXPECT_FLOAT_EQ(fast->weights()->get(i, j), 0.01f);
            }
        }
    // Columns 43 to 113 are out of reach, 71 * 15 = 1065 cells, so the checks on them are not run
    // on an empty set.
    EXPECT_GT(beyond, 500);
    for (int32_t i = 0; i < fast->nx(); ++i)
        for (int32_t j = 0; j < fast->ny(); ++j) {
            if (ringOf(i, j) <= rings) continue;
            ASSERT_GE(a.m_data[i][j], lowest) << i << " " << j;
            ASSERT_LE(a.m_data[i][j], highest) << i << " " << j;
        }
    // The west half holds the west values, the east half 7.
    EXPECT_LT(a.m_data[60][5], 6.0f);
    EXPECT_FLOAT_EQ(a.m_data[100][5], 7.0f);

    // One window cell more makes no difference; one fewer leaves ring 40 out.
    auto more = grid(150, 8);
    auto fewer = grid(150, 8);
    for (const Seed& s : seeds) {
        more->add_cell(s.i, s.j, s.value, s.weight);
        fewer->add_cell(s.i, s.j, s.value, s.weight);
    }
    more->compute(radius, false, work + 1);
    // A ring is computed whole or not at all, so one unit too little drops all of ring 40 and its
    // cells take nearest values instead.
    fewer->compute(radius, false, work - 1);
    EXPECT_EQ(bits(*more->result()), bits(a));
    EXPECT_NE(bits(*fewer->result()), bits(a));
}

// The exponential grid weighs in only the points that can matter to a cell
// and gives the values of the sum over every point to the last bit: points
// many lengths apart, a value that is no number among them.
TEST(Interpolator_Geometry, ExponentialGridGivesTheValuesOfTheSumOverAllPoints)
{
    struct Case {
        const char* name;
        std::vector<double> xs, ys, values;
        double length;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // In the second case points are 1000 lengths apart and their exponentials underflow to zero.
    // The last case is the trap for leaving points out: zero times infinity is NaN, so an infinite
    // value affects even cells where its weight has vanished.
    const std::vector<Case> cases = {
        {"close points", {10, 40, 25}, {10, 30, 60}, {1, 3, -2}, 15},
        {"beyond the underflow", {0, 300}, {0, 300}, {10, 20}, 0.3},
        {"negligible beside the nearest", {0, 150, 300, 300}, {0, 150, 0, 300}, {1, 2, 3, 4}, 1.0},
        {"a value that is no number", {0, 300}, {0, 300}, {10, inf}, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double width = 0.0;
        for (double x : c.xs) width = std::max(width, x);
        // The grid is square, sized by the largest x.
        auto g = grid(width, width);
        const auto e = g->exponential_grid(c.xs, c.ys, c.values, c.length);
        const auto expected = exponentialReference(*g, c.xs, c.ys, c.values, c.length);
        std::vector<uint32_t> want;
        for (const float v : expected) {
            uint32_t b = 0;
            std::memcpy(&b, &v, sizeof b);
            want.push_back(b);
        }
        EXPECT_EQ(bits(*e), want);
    }
}

TEST(Interpolator_SparseGeom, LocalMeanOverAWeakGridBackground)
{
    auto first = table("Station", {{0, 0, 10, 0}, {1000, 0, 20, 0}, {500, 500, 99, 1}}, "V");
    auto second = table("Shot", {{0, 1000, 30, 0}, {1000, 1000, 40, 0}}, "V");
    Interpolator_SparseGeom interp(100.0, first, second);
    // Without a column chosen, -9999 stands for no value.
    EXPECT_EQ(interp.value_at(0, 0), -9999.0f);
    EXPECT_EQ(interp.nx(), 12);
    // The grid begins half a cell below the lowest position, so x = 0 has grid coordinate (0 + 50)
    // / 100 = 0.5 and x = 500 has 5.5, as used below.
    EXPECT_DOUBLE_EQ(interp.originX(), -50.0);

    interp.set_column("V");
    const auto grid = interp.cached_grid("V");
    ASSERT_TRUE(grid);
    interp.set_column("V");
    // Choosing the same column again must reuse the stored grid, not build a new one.
    EXPECT_EQ(interp.cached_grid("V"), grid);

    // No first-table row within two cells: the grid value.
    const float g = grid->interpolate((500 + 50) / 100.0, (900 + 50) / 100.0);
    EXPECT_NEAR(interp.value_at(500, 900), g, 1e-4);
    // At a first-table row the row dominates.
    const float g0 = grid->interpolate(0.5, 0.5);
    // A row at the point itself counts 1 and the background grid 0.05. With a grid value of 20 the
    // result would be (10 + 1) / 1.05, about 10.48.
    EXPECT_NEAR(interp.value_at(0, 0), (10.0f + 0.05f * g0) / (1.0f + 0.05f), 1e-4);
    // A killed row does not count; the second table's rows enter the grid only.
    const float gk = grid->interpolate(5.5, 5.5);
    // The killed row here holds 99; the result must be the pure grid value, without any trace of
    // it.
    EXPECT_NEAR(interp.value_at(500, 500), gk, 1e-4);

    // Choosing a column that does not exist yet adds it to the second table.
    interp.set_column("New");
    EXPECT_TRUE(second->column_exists("New"));
    EXPECT_EQ(interp.column(), "New");

    // Cleared, the next use grids the tables' new values afresh.
    testing::internal::CaptureStdout();
    interp.clear_sparse_interp();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Interpolator_SparseGeom clear_sparse_interp\n");
    EXPECT_EQ(interp.cached_grid("V"), nullptr);
    // Clearing also drops the chosen column, so set_column must be called again before values can
    // be read.
    EXPECT_EQ(interp.value_at(0, 0), -9999.0f) << "no column after clearing";
    // A table change has to be followed by a clear and a new set_column to take effect. The point
    // (0, 1000) held 30 before, so a result above 100 can only come from a grid built with the new
    // 300.
    second->putDouble(0, second->column_index("V", -1), 300.0);
    interp.set_column("V");
    EXPECT_NE(interp.cached_grid("V"), grid);
    EXPECT_GT(interp.value_at(0, 1000), 100.0f);
}
