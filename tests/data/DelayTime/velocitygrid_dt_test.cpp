/*
 * Checks the grid that turns pairs of offset and time into a velocity and a delay time per cell.
 * The constructor sizes the grid from the table positions and sets start velocities; crude_add()
 * then screens pairs and adds them to sums per cell, crude_merge() joins the sums of another copy,
 * and crude_finish() fits a line where a cell has enough pairs and fills the others. The tests
 * feed exact lines t = slope * x + intercept, for which the velocity is 1000 / slope and the delay
 * time intercept / 2, within limits.
 */
#include "data/DelayTime/velocitygrid_dt.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

std::shared_ptr<Table> tableAt(const std::vector<std::pair<double, double>>& points, const char* velocityColumn = nullptr,
                               double velocity = 0.0)
{
    auto t = std::make_shared<Table>("Shot", static_cast<int64_t>(points.size()));
    const int32_t ce = t->column_add("Easting", ColumnType::Double);
    const int32_t cn = t->column_add("Northing", ColumnType::Double);
    const int32_t cv = velocityColumn ? t->column_add(velocityColumn, ColumnType::Double) : -1;
    for (size_t i = 0; i < points.size(); ++i) {
        t->putDouble(i, ce, points[i].first);
        t->putDouble(i, cn, points[i].second);
        if (cv >= 0) t->putDouble(i, cv, velocity);
    }
    return t;
}

// `count` pairs on t = slope x + intercept at (x, y).
void addLine(VelocityGrid_DT& g, double x, double y, int32_t count, double slope, double intercept)
{
    for (int32_t k = 0; k < count; ++k) {
        // The pairs still pass the screening of crude_add(), so slope and intercept have to give
        // an apparent velocity it accepts: 0.5 and 20 give 270 ms at 500, about 1852 m/s.
        const double offset = 500.0 + 100.0 * k;
        g.crude_add(x, y, offset, slope * offset + intercept);
    }
}

}  // namespace

TEST(VelocityGrid_DT, ExtentAndStartVelocity)
{
    // Placeholder positions do not stretch the grid.
    auto shots = tableAt({{1050, 1050}, {5020, 2000}, {-9999, -9999}});
    auto stations = tableAt({{3000, -999999}, {2000, 1500}}, "Velocity_2", 1800);
    VelocityGrid_DT g(shots, stations, 100, 2, 0);
    // From 700, 47 positions 100 apart reach 5300, which covers the shots at 1050 and 5020 with
    // room at both ends.
    EXPECT_EQ(g.m_originX, 700);
    EXPECT_EQ(g.m_nx, 47);
    EXPECT_EQ(g.m_originY, 700);
    EXPECT_EQ(g.m_ny, 17);
    // The shot table has no Velocity_2: its rows count as 3000.
    int32_t i, j;
    ASSERT_TRUE(g.cell_of(1050, 1050, i, j));
    EXPECT_NEAR(g.grid("Velocity")->get(i, j), 3000.0, 1e-3);
    ASSERT_TRUE(g.cell_of(2000, 1500, i, j));
    EXPECT_NEAR(g.grid("Velocity")->get(i, j), 1800.0, 1e-3);
    EXPECT_TRUE(g.m_dataMask->get(i, j));
}

TEST(VelocityGrid_DT, HugeExtentIsCappedWithAReportAndOneBeyondAnySurveyRefused)
{
    // The cap is the grid's, whatever its size: a small one keeps the work
    // small (the program's kMaxCells takes the same path). Positions beyond
    // any survey's span get no grid at all, and no cell is made for them.
    const struct {
        double extent;
        int64_t maxCells;
        bool capped;
        bool refused;
    } cases[] = {{1e6, 10000, true, false},  {1e6, 1, true, false},     {90, 10000, false, false},
                 {2e6, 10000, true, false},  {2.1e6, 10000, false, true}, {1e300, 10000, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extent);
        Reports reports;
        VelocityGrid_DT g(tableAt({{0, 0}, {c.extent, c.extent}}), nullptr, 1, 1, 0, c.maxCells);
        // The cap itself has a floor: a limit of 1 still allows up to 64 cells.
        EXPECT_LE(static_cast<int64_t>(g.m_nx) * g.m_ny, std::max<int64_t>(c.maxCells, 64));
        // A capped grid covers the same extent with a wider spacing and reports it once; the far
        // corner still has a cell, as checked below.
        EXPECT_EQ(g.m_spacing > 1.0, c.capped);
        EXPECT_EQ(reports.messages().size(), c.capped ? 1u : 0u);
        EXPECT_EQ(g.refusal().empty(), !c.refused) << g.refusal();
        int32_t i, j;
        EXPECT_EQ(g.cell_of(c.extent, c.extent, i, j), !c.refused);
        if (!c.refused) continue;
        // A refused extent leaves a stub of 4 cells and a text in refusal(), but no report. 2e6
        // still passes, 2.1e6 does not.
        EXPECT_EQ(static_cast<int64_t>(g.m_nx) * g.m_ny, 4);
        EXPECT_NE(g.refusal().find("span "), std::string::npos) << g.refusal();
        EXPECT_NE(g.refusal().find(" along Easting"), std::string::npos) << g.refusal();
    }
}

TEST(VelocityGrid_DT, PairsAreScreened)
{
    VelocityGrid_DT g(tableAt({{0, 0}, {1000, 1000}}), nullptr, 100, 1, 0);
    struct Case {
        double x, offset, time;
        int64_t accepted, rejected, bad;
    };
    const Case cases[] = {
        {0, 1000, 1000, 1, 0, 0},     // 1000 m/s
        {0, 1000, 4.9, 1, 1, 0},      // time below 5
        {0, 4, 10, 1, 2, 0},          // offset below 5
        {0, 1000, 1300, 1, 3, 0},     // 769 m/s
        {0, 1000, 9, 1, 4, 0},        // 111111 m/s
        {99999, 1000, 1000, 1, 4, 1}, // outside
    };
    // One grid takes all pairs in turn, so the expected counts are running totals and the order of
    // the cases matters. The pair outside raises only the bad index count.
    for (const Case& c : cases) {
        g.crude_add(c.x, 0, c.offset, c.time);
        EXPECT_EQ(g.m_crudeAccepted, c.accepted) << c.time;
        EXPECT_EQ(g.m_crudeRejected, c.rejected) << c.time;
        EXPECT_EQ(g.m_crudeBadIndex, c.bad) << c.time;
    }
}

TEST(VelocityGrid_DT, LineFitPerCell)
{
    auto shots = tableAt({{0, 0}, {1000, 1000}, {500, 0}});
    VelocityGrid_DT g(shots, nullptr, 100, 1, 0);
    g.crude_reset();
    // Slope 0.5 ms/m gives 1000 / 0.5 = 2000 m/s, and half the intercept of 20 is the delay of 10.
    // Eleven pairs are enough for a fit, ten are not.
    addLine(g, 0, 0, 11, 0.5, 20);          // 2000 m/s, delay 10
    addLine(g, 1000, 1000, 10, 1.0, 100);   // ten pairs: no value of its own
    // Equal offsets: no slope, nothing added (not an infinite one).
    for (int32_t k = 0; k < 12; ++k) g.crude_add(500, 0, 1000, 600 + k);
    testing::internal::CaptureStdout();
    g.crude_finish();
    testing::internal::GetCapturedStdout();
    int32_t i, j;
    for (auto [x, y] : {std::pair<double, double>{0, 0}, {1000, 1000}, {500, 0}}) {
        ASSERT_TRUE(g.cell_of(x, y, i, j));
        // Only (0, 0) has a fit of its own; the other two cells are filled with its values.
        EXPECT_NEAR(g.grid("Velocity")->get(i, j), 2000.0, 1e-2) << x;
        EXPECT_NEAR(g.grid("DelayTime")->get(i, j), 10.0, 1e-3) << x;
    }
    g.delay_to_table(shots);
    g.velocity_to_table(shots);
    EXPECT_NEAR(shots->getDouble(0, shots->column_index("DelayTime_1", -1)), 10.0, 1e-3);
    EXPECT_NEAR(shots->getDouble(1, shots->column_index("Velocity_1", -1)), 2000.0, 1e-2);
}

TEST(VelocityGrid_DT, FitLimits)
{
    // Velocity is held between 200 and 26000, and the delay time at no less than 0.5: slope 10
    // would give 100 and comes out as 200, while half of -30 would be -15. Slope 1.25 gives 800,
    // which passes unchanged.
    struct Case {
        double slope, intercept, velocity, delay;
    };
    // 0.01 ms/m would be 100000 m/s, 10 ms/m 100 m/s; a negative intercept
    // gives 0.5 ms.
    for (const Case& c : {Case{0.01, 5, 26000, 2.5}, Case{1.25, -30, 800, 0.5}, Case{10, 10, 200, 5}}) {
        VelocityGrid_DT g(tableAt({{0, 0}}), nullptr, 100, 1, 0);
        // The screening would refuse such pairs; enter the sums directly.
        g.crude_reset();
        int32_t i, j;
        ASSERT_TRUE(g.cell_of(0, 0, i, j));
        for (int32_t k = 0; k < 11; ++k) {
            const double x = 500.0 + 100.0 * k;
            const double t = c.slope * x + c.intercept;
            g.grid("CrudeSum")->add_to(i, j, 1);
            g.grid("CrudeSumX")->add_to(i, j, x);
            g.grid("CrudeSumT")->add_to(i, j, t);
            g.grid("CrudeSumXT")->add_to(i, j, x * t);
            g.grid("CrudeSumXX")->add_to(i, j, x * x);
        }
        g.crude_finish();
        EXPECT_NEAR(g.grid("Velocity")->get(i, j), c.velocity, 1e-2 * c.velocity / 100) << c.slope;
        EXPECT_NEAR(g.grid("DelayTime")->get(i, j), c.delay, 1e-3) << c.slope;
    }
}

TEST(VelocityGrid_DT, MergedCopiesFitAsOne)
{
    auto shots = tableAt({{0, 0}, {800, 800}});
    VelocityGrid_DT a(shots, nullptr, 100, 1, 0);
    VelocityGrid_DT b(shots, nullptr, 100, 1, 0);
    a.crude_reset();
    b.crude_reset();
    addLine(a, 0, 0, 6, 0.5, 20);
    addLine(b, 0, 0, 6, 0.5, 20);
    // Six pairs in each copy are too few for a fit, so 2000 can only come from the joined twelve.
    // Both grids are built from the same table and spacing, so their cells match, and the merge
    // has to come before crude_finish().
    a.crude_merge(b);
    EXPECT_EQ(a.m_crudeAccepted, 12);
    a.crude_finish();
    int32_t i, j;
    ASSERT_TRUE(a.cell_of(0, 0, i, j));
    EXPECT_NEAR(a.grid("Velocity")->get(i, j), 2000.0, 1e-2);
}
