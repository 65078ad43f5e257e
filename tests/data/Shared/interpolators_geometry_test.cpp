#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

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

}  // namespace

TEST(Interpolator_Geometry, BoundsGiveOneMoreCell)
{
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    for (double v : {0.0, 1000.0}) x->update(v);
    for (double v : {0.0, 500.0}) y->update(v);
    Interpolator_Geometry fromBounds(100.0, x, y);
    ASSERT_TRUE(fromBounds.valid());
    EXPECT_EQ(fromBounds.nx(), 17);  // from tables: 16
    EXPECT_EQ(fromBounds.ny(), 12);
    EXPECT_DOUBLE_EQ(fromBounds.MinY, -300.0);
}

TEST(Interpolator_Geometry, WithoutGeometryNothingIsAddedOrComputed)
{
    testing::internal::CaptureStdout();
    Interpolator_Geometry none(100.0, table("Shot", {{0, 0, 1, 1}}, "V"), nullptr);
    Interpolator_Geometry noBounds(100.0, std::make_shared<Bounds>(), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Interpolator_Geometry::Interpolator_Geometry NOT VALID"), std::string::npos);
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
    EXPECT_EQ(column(shots, "V"), (std::vector<double>{14, 11, 12}));
    EXPECT_EQ(column(stations, "V"), (std::vector<double>{11, 19, 14}));
    EXPECT_FALSE(interp.use_first()->get(0));
    EXPECT_FALSE(interp.use_first()->get(1));
    EXPECT_TRUE(interp.use_first()->get(2));

    // A rejected row between accepted cells takes a value between theirs.
    auto gap = table("Shot", {{700, 0, -5, 0}}, "V");
    Interpolator_Geometry between(100.0, gap, stations);
    between.interpolate("V", 10, 20, "", 0, 0);
    const double v = column(gap, "V")[0];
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
    const double w0 = std::exp(-2.0), w1 = std::exp(-8.0);  // cell (2, 0) at (-100, -300)
    EXPECT_NEAR(e->get(2, 0), (w0 + 3.0 * w1) / (w0 + w1 + 1e-30), 1e-6);
    EXPECT_TRUE(interp.data_mask()->get(5, 5));
}

TEST(Interpolator_SparseGeom, LocalMeanOverAWeakGridBackground)
{
    auto first = table("Station", {{0, 0, 10, 0}, {1000, 0, 20, 0}, {500, 500, 99, 1}}, "V");
    auto second = table("Shot", {{0, 1000, 30, 0}, {1000, 1000, 40, 0}}, "V");
    Interpolator_SparseGeom interp(100.0, first, second);
    EXPECT_EQ(interp.value_at(0, 0), -9999.0f);
    EXPECT_EQ(interp.nx(), 12);
    EXPECT_DOUBLE_EQ(interp.originX(), -50.0);

    interp.set_column("V");
    const auto grid = interp.cached_grid("V");
    ASSERT_TRUE(grid);
    interp.set_column("V");
    EXPECT_EQ(interp.cached_grid("V"), grid);

    // No first-table row within two cells: the grid value.
    const float g = grid->interpolate((500 + 50) / 100.0, (900 + 50) / 100.0);
    EXPECT_NEAR(interp.value_at(500, 900), g, 1e-4);
    // At a first-table row the row dominates.
    const float g0 = grid->interpolate(0.5, 0.5);
    EXPECT_NEAR(interp.value_at(0, 0), (10.0f + 0.05f * g0) / (1.0f + 0.05f), 1e-4);
    // A killed row does not count; the second table's rows enter the grid only.
    const float gk = grid->interpolate(5.5, 5.5);
    EXPECT_NEAR(interp.value_at(500, 500), gk, 1e-4);

    interp.set_column("New");
    EXPECT_TRUE(second->column_exists("New"));
    EXPECT_EQ(interp.column(), "New");
}
