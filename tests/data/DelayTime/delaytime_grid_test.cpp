#include "data/DelayTime/delaytime_grid.h"

#include "data/Refraction/anisotropynode.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

std::shared_ptr<ModelGrid> grid10(double angle = 0.0)
{
    auto g = std::make_shared<ModelGrid>();
    g->setup(0, 0, 100, angle, 10, 10);
    return g;
}

struct Row {
    double x, y, value;
    int64_t killed;
};

std::shared_ptr<Table> tableOf(const char* name, const std::vector<Row>& rows)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(rows.size()));
    const int32_t ce = t->column_add("Easting", ColumnType::Double);
    const int32_t cn = t->column_add("Northing", ColumnType::Double);
    const int32_t cv = t->column_add("Velocity_1", ColumnType::Double);
    const int32_t ck = t->column_add("Killed", ColumnType::Int64);
    for (size_t i = 0; i < rows.size(); ++i) {
        t->putDouble(i, ce, rows[i].x);
        t->putDouble(i, cn, rows[i].y);
        t->putDouble(i, cv, rows[i].value);
        t->putInt64(i, ck, rows[i].killed);
    }
    return t;
}

}  // namespace

TEST(DelayTime_Grid, PathNodes)
{
    DelayTime_Grid g(grid10(), nullptr, nullptr, 1);
    struct Case {
        double x1, y1;
        int32_t nodes;
        double step;
    };
    for (const Case& c : {Case{0, 0, 4, 0.0}, Case{60, 0, 4, 20.0}, Case{350, 0, 7, 350.0 / 6}}) {
        g.path_build(0, 0, c.x1, c.y1);
        ASSERT_EQ(g.m_pathNodeCount, c.nodes) << c.x1;
        EXPECT_NEAR(g.m_pathStep, c.step, 1e-12);
        EXPECT_EQ(g.m_pathNodes[0]->x, 0);
        EXPECT_NEAR(g.m_pathNodes[static_cast<size_t>(c.nodes - 1)]->x, c.x1, 1e-9);
    }
    // The node vector keeps its largest size.
    EXPECT_GE(g.m_pathNodes.size(), 7u);
}

TEST(DelayTime_Grid, StraightPathTimes)
{
    DelayTime_Grid g(grid10(), nullptr, nullptr, 1);
    g.grid(1, "Velocity")->fill(2000.0f);
    // 1000 m at 2000 m/s; outside the grid the edge cells answer.
    EXPECT_NEAR(g.path_time(1, 0, 0, 1000, 0), 500.0f, 1e-3);
    EXPECT_NEAR(g.path_time(1, -5000, 300, -4000, 300), 500.0f, 1e-3);
    EXPECT_EQ(g.path_time(1, 200, 200, 200, 200), 0.0f);

    // Magnitude 0: the same time; 10 % fast along the path's direction.
    EXPECT_NEAR(g.path_time_anisotropic(1, 0, 0, 0, 1000), 500.0f, 1e-3);
    g.grid(1, "Magnitude")->fill(10.0f);
    g.grid(1, "Azimuth")->fill(static_cast<float>(M_PI / 2));
    EXPECT_NEAR(g.path_time_anisotropic(1, 0, 0, 0, 1000), 500.0f / 1.1f, 1e-2);
    EXPECT_NEAR(g.path_time_anisotropic(1, 0, 0, 1000, 0), 500.0f / 0.9f, 1e-2);
}

// A station 10^12 m away: the path keeps to the grid's own size (one
// report), its time still the length over the edge velocity; the
// anisotropy ray leaves the lattice at once, making no node.
TEST(DelayTime_Grid, PathsAndRaysFarOffTheGridStayWithinItsSize)
{
    DelayTime_Grid g(grid10(), nullptr, nullptr, 1);
    g.grid(1, "Velocity")->fill(2000.0f);
    Reports reports;
    for (const double far : {1e12, -3e11}) {
        const float t = g.path_time(1, 0, 0, far, 0);
        EXPECT_NEAR(t, std::fabs(far) / 2.0, std::fabs(far) * 1e-4) << far;
        EXPECT_EQ(g.m_pathNodeCount, 2 * (10 + 10) + 4) << far;
    }
    EXPECT_LE(g.m_pathNodes.size(), 44u);
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_NEAR(g.path_time(1, 0, 0, 1000, 0), 500.0f, 1e-3);

    DelayTime_Grid_AnisotropyNode_Branch b(grid10(), 1, 500.0);
    auto v = std::make_shared<Array_Float_2D>(10, 10);
    v->fill(2000.0f);
    b.velocity_from_grid(v);
    EXPECT_FALSE(b.ray_build(0, 0, 1e12, 3e11));
    EXPECT_EQ(b.m_nodes.size(), 9u);
}

TEST(DelayTime_Grid, PathThroughANonPositiveVelocityHasNoTime)
{
    DelayTime_Grid g(grid10(), nullptr, nullptr, 2);
    g.grid(1, "Velocity")->fill(2000.0f);
    g.grid(1, "Velocity")->set(5, 0, 0.0f);
    Reports reports;
    EXPECT_EQ(g.path_time(1, 0, 0, 900, 0), DelayTime_Grid::kNoTime);
    g.grid(1, "Velocity")->set(5, 0, NAN);
    EXPECT_EQ(g.path_time(1, 0, 0, 900, 0), DelayTime_Grid::kNoTime);
    // A refractor never filled is all zero.
    EXPECT_EQ(g.path_time_anisotropic(2, 0, 0, 900, 0), DelayTime_Grid::kNoTime);
    EXPECT_EQ(reports.messages().size(), 1u);
    // Paths that avoid the bad cell still have their time.
    EXPECT_NEAR(g.path_time(1, 0, 500, 900, 500), 450.0f, 1e-3);
}

TEST(DelayTime_Grid, GridsFromAndIntoTables)
{
    auto shots = tableOf("Shot", {{0, 0, 1500, 0}, {900, 900, 9999, 1}, {500, 500, 0.1, 0}});
    auto stations = tableOf("Station", {{900, 0, 2500, 0}, {-3000, 450, 0, 1}});
    DelayTime_Grid g(grid10(), shots, stations, 1);
    testing::internal::CaptureStdout();
    g.velocity_from_tables();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" counter 2"), std::string::npos) << out;
    auto v = g.grid(1, "Velocity");
    EXPECT_EQ(v->get(0, 0), 1500.0f);
    EXPECT_EQ(v->get(9, 0), 2500.0f);
    EXPECT_LE(v->max(), 2500.0f);  // the killed row and the 0.1 row add nothing

    // Every row takes its node's value, killed ones and those outside too.
    g.grid(1, "Velocity")->fill(1234.0f);
    g.velocity_to_tables();
    for (const auto& t : {shots, stations})
        for (uint64_t r = 0; r < static_cast<uint64_t>(t->row_count()); ++r)
            EXPECT_EQ(t->getDouble(r, t->column_index("Velocity_1", -1)), 1234.0) << r;

    // A grid whose tables give no row is all zero.
    DelayTime_Grid empty(grid10(), tableOf("Shot", {{0, 0, 0, 0}}), nullptr, 1);
    testing::internal::CaptureStdout();
    empty.velocity_from_tables();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(empty.grid(1, "Velocity")->max(), 0.0f);
}

TEST(DelayTime_Grid, NodesFollowTheRotatedGrid)
{
    DelayTime_Grid g(grid10(M_PI / 2), nullptr, nullptr, 1);
    int32_t ix, iy;
    g.node_of(-260, 340, ix, iy);
    EXPECT_EQ(ix, 3);
    EXPECT_EQ(iy, 3);
}

// ============================================================================
// The velocity update of the gridded job
// ============================================================================

namespace {

double total(const std::shared_ptr<Array_Float_2D>& a)
{
    double s = 0.0;
    for (int32_t i = 0; i < a->length1; ++i)
        for (int32_t j = 0; j < a->length2; ++j) s += a->m_data[i][j];
    return s;
}

}  // namespace

TEST(DelayTime_Grid, AnalysisSumsOfOnePick)
{
    DelayTime_Grid g(grid10(), nullptr, nullptr, 1);
    g.grid(1, "Velocity")->fill(2000.0f);
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        float observed;
        float error;
        double weight;
        double nodes;  // path nodes inside the grid
    };
    // 600 m at 2000 m/s predict 300 ms over 10 nodes; of the path from
    // (500, 500) to (1500, 500) only the six nodes west of 950 lie inside.
    const Case cases[] = {
        {"exact", 0, 0, 600, 0, 300.0f, 0.0f, 1.0, 10},
        {"error equal to the scale", 0, 0, 600, 0, 350.0f, 50.0f, 0.25, 10},
        {"leaving the grid", 500, 500, 1500, 500, 500.0f, 0.0f, 1.0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.analysis_reset();
        const double reset = total(g.grid(1, "SumW"));
        EXPECT_NEAR(reset, 100 * 1e-6, 1e-9);
        const float e = g.analysis_accumulate(1, c.x0, c.y0, c.x1, c.y1, c.observed, 50.0f);
        EXPECT_NEAR(e, c.error, 1e-3);
        EXPECT_NEAR(total(g.grid(1, "Count")), c.nodes, 1e-6);
        EXPECT_NEAR(total(g.grid(1, "SumW")) - reset, c.weight * c.nodes, 1e-4);
        const double h = c.observed - c.error;
        EXPECT_NEAR(total(g.grid(1, "SumWF")), c.observed / h * c.weight * c.nodes, 1e-4);
        EXPECT_NEAR(total(g.grid(1, "SumError")), c.error * c.nodes, 1e-3);
    }

    // No time to compare with: nothing is added, and no infinite ratio.
    g.analysis_reset();
    EXPECT_EQ(g.analysis_accumulate(1, 300, 300, 300, 300, 20.0f, 50.0f), DelayTime_Grid::kNoTime);
    g.grid(1, "Velocity")->set(3, 0, 0.0f);
    Reports reports;
    EXPECT_EQ(g.analysis_accumulate(1, 0, 0, 600, 0, 300.0f, 50.0f), DelayTime_Grid::kNoTime);
    EXPECT_EQ(total(g.grid(1, "Count")), 0.0);
    EXPECT_EQ(total(g.grid(1, "SumWF")), 0.0);
}

TEST(DelayTime_Grid, VelocityUpdateHoldsTheRatioAndFillsUncoveredNodes)
{
    DelayTime_Grid g(grid10(), nullptr, nullptr, 1);
    g.analysis_reset();
    g.grid(1, "Velocity")->fill(2000.0f);
    g.grid(1, "SumW")->fill(1.0f);
    g.grid(1, "SumWF")->fill(1.2f);
    g.grid(1, "Count")->fill(2.0f);
    g.grid(1, "SumError")->fill(10.0f);
    // One node without picks and an old velocity of its own.
    g.grid(1, "SumW")->set(5, 5, 1e-6f);
    g.grid(1, "Velocity")->set(5, 5, 9000.0f);
    g.velocity_update(5.0, 20.0);
    // The ratio 1.2 is held at 1.05: V (1 - 0.6 0.05).
    EXPECT_FLOAT_EQ(g.grid(1, "Velocity")->get(0, 0), 1940.0f);
    EXPECT_FLOAT_EQ(g.grid(1, "VelUpdateRatio")->get(0, 0), 1.05f);
    EXPECT_FLOAT_EQ(g.grid(1, "Error")->get(0, 0), 5.0f);
    EXPECT_EQ(g.grid(1, "SumW")->get(5, 5), 0.0f);
    EXPECT_NEAR(g.grid(1, "Velocity")->get(5, 5), 1940.0f, 1e-2) << "filled from the neighbours";

    // No node above 0.25: every node passes; without picks the ratio is 0,
    // held at 1 / 1.05, so the velocity rises. Nodes of no path give no
    // error value.
    g.analysis_reset();
    g.grid(1, "Velocity")->fill(2000.0f);
    g.velocity_update(5.0, 20.0);
    EXPECT_NEAR(g.grid(1, "Velocity")->get(3, 3), 2000.0f * (1.0f - 0.6f * (1.0f / 1.05f - 1.0f)), 1e-2);
    const auto error = g.grid(1, "Error");
    for (int32_t i = 0; i < error->length1; ++i)
        for (int32_t j = 0; j < error->length2; ++j) EXPECT_EQ(error->m_data[i][j], 0.0f) << i << " " << j;
}

// ============================================================================
// The anisotropy lattice
// ============================================================================

TEST(DelayTime_Grid_AnisotropyNode_Branch, LatticeOfTheModelGridAndItsVelocities)
{
    // Nodes 500 m apart over a 10 x 10 grid of 100 m: lattice indices 0 .. 2.
    DelayTime_Grid_AnisotropyNode_Branch b(grid10(), 1, 500.0);
    EXPECT_EQ(b.m_nodes.size(), 9u);
    EXPECT_TRUE(b.has_node(2, 2));
    EXPECT_FALSE(b.has_node(3, 0));
    auto v = std::make_shared<Array_Float_2D>(10, 10);
    for (int32_t i = 0; i < 10; ++i)
        for (int32_t j = 0; j < 10; ++j) v->m_data[i][j] = i < 3 ? 1000.0f : 2000.0f;
    b.node(7, 7);
    b.velocity_from_grid(v);
    // Node 0 holds model columns 0 .. 2, node 1 columns 3 .. 7.
    EXPECT_FLOAT_EQ(b.node(0, 0)->m_velocity, 1000.0f);
    EXPECT_FLOAT_EQ(b.node(1, 1)->m_velocity, 2000.0f);
    EXPECT_EQ(b.node(7, 7)->m_velocity, 0.0f) << "outside the model grid";

    DelayTime_Grid_AnisotropyNode_Branch copy(grid10(), 1, 500.0);
    b.node(1, 1)->m_magnitude = 3.0f;
    b.node(1, 1)->m_azimuth = 0.5f;
    copy.copy_results(b);
    EXPECT_EQ(copy.node(1, 1)->m_magnitude, 3.0f);
    EXPECT_EQ(copy.node(1, 1)->m_azimuth, 0.5f);
    EXPECT_EQ(copy.node(1, 1)->m_velocity, 2000.0f);
}

TEST(DelayTime_Grid_AnisotropyNode_Branch, RaysAndTheirRatios)
{
    DelayTime_Grid_AnisotropyNode_Branch b(grid10(), 1, 500.0);
    auto v = std::make_shared<Array_Float_2D>(10, 10);
    v->fill(2000.0f);
    b.velocity_from_grid(v);

    // Shorter than the spacing: one or two nodes, nothing to add.
    EXPECT_FALSE(b.ray_build(100, 100, 300, 100));
    // 1000 m through nodes 0, 1, 2: segments 250, 500, 250 at 2000 m/s.
    ASSERT_TRUE(b.ray_build(0, 0, 1000, 0));
    EXPECT_EQ(b.m_rayNodeCount, 3);
    EXPECT_NEAR(b.m_isotropicTotal, 500.0, 1e-9);
    // A ray that leaves the model grid meets nodes without velocity.
    EXPECT_FALSE(b.ray_build(0, 0, 2000, 0));

    struct Case {
        const char* what;
        float observed;
        bool isotropic;
        bool added;
    };
    const Case cases[] = {
        {"110 ms off", 390.0f, true, true},
        {"110.1 ms off", 389.9f, true, false},
        {"anisotropic ratios have no such limit", 300.0f, false, true},
        {"no time", 0.0f, false, false},
    };
    const int32_t bin = AnisotropyNode::bin_of(0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.reset();
        if (c.isotropic) b.add_pick_isotropic(0, 0, 1000, 0, c.observed);
        else b.add_pick(0, 0, 1000, 0, c.observed);
        EXPECT_EQ(b.m_pickCount > 0.5, c.added);
        EXPECT_EQ(b.node(1, 0)->m_binCount->m_data[bin], c.added ? 1.0 : 0.0);
        if (c.added) {
            EXPECT_NEAR(b.node(1, 0)->m_binSum->m_data[bin], 500.0 / c.observed, 1e-6);
        }
    }

    // Direction 200 degrees: the axial bin of 20 degrees.
    b.reset();
    const double a = 200.0 * M_PI / 180.0;
    b.add_pick_isotropic(900, 900, 900 + 1000 * std::cos(a), 900 + 1000 * std::sin(a), 500.0f);
    EXPECT_EQ(b.node(1, 1)->m_binCount->m_data[10], 1.0);

    // Merging adds every bin of the nodes both have, and the totals.
    DelayTime_Grid_AnisotropyNode_Branch main(grid10(), 1, 500.0);
    main.reset();
    main.merge(b);
    main.merge(b);
    EXPECT_EQ(main.node(1, 1)->m_binCount->m_data[10], 2.0);
    EXPECT_NEAR(main.m_pickCount, 2.0, 1e-9);
}

namespace {

// Bins first .. first + count - 1 of the node with ratios
// 1 + m/100 cos 2(b pi / 90 - theta), each of weight `perBin`.
void fillBins(AnisotropyNode& n, int32_t first, int32_t count, double perBin, double theta, double m)
{
    for (int32_t b = first; b < first + count; ++b) {
        n.m_binCount->m_data[b] = perBin;
        n.m_binSum->m_data[b] = perBin * (1.0 + m * 0.01 * std::cos(2.0 * (b * M_PI / 90.0 - theta)));
    }
}

}  // namespace

TEST(DelayTime_Grid_AnisotropyNode_Branch, FitOfTheCoveredNodesOnly)
{
    DelayTime_Grid_AnisotropyNode_Branch b(grid10(), 1, 500.0);
    const double theta = 10 * 3.1415926 / 50;
    fillBins(*b.node(1, 1), 0, 90, 2.0, theta, 4.0);     // fold 180
    fillBins(*b.node(0, 0), 0, 20, 10.0, theta, 4.0);    // 20 bins
    fillBins(*b.node(2, 0), 0, 45, 4.0, theta, 4.0);     // spans 44 bins
    fillBins(*b.node(0, 1), 10, 50, 2.0, theta, 4.0);    // fold 100
    fillBins(*b.node(0, 2), 0, 22, 0.55, theta, 4.0);    // fold 12.1: below 0.3 of the mean
    testing::internal::CaptureStdout();
    b.update_finish_azimuth();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(b.node(1, 1)->m_valid);
    EXPECT_NEAR(b.node(1, 1)->m_azimuth, theta, 1e-6);
    EXPECT_NEAR(b.node(1, 1)->m_magnitude, 4.0, 1e-5);
    EXPECT_NEAR(b.node(1, 1)->m_fold, 180.0, 1e-9);
    EXPECT_TRUE(b.node(0, 1)->m_valid);
    for (auto [i, j] : {std::pair{0, 0}, std::pair{2, 0}, std::pair{0, 2}, std::pair{2, 2}})
        EXPECT_FALSE(b.node(i, j)->m_valid) << i << " " << j;

    // The valid nodes spread over the model grid.
    auto azimuth = std::make_shared<Array_Float_2D>(10, 10);
    auto magnitude = std::make_shared<Array_Float_2D>(10, 10);
    auto fold = std::make_shared<Array_Float_2D>(10, 10);
    testing::internal::CaptureStdout();
    b.interpolate(azimuth, magnitude);
    b.fold_grid(fold);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(azimuth->get(5, 5), theta, 0.02);
    EXPECT_NEAR(magnitude->get(5, 5), 4.0, 0.1);
    EXPECT_GT(fold->get(5, 5), 10.0f);
}

TEST(DelayTime_Grid_AnisotropyNode_Branch, NoValidNodeGivesZeroGridsAndBadSizesAreReported)
{
    DelayTime_Grid_AnisotropyNode_Branch b(grid10(), 1, 500.0);
    auto azimuth = std::make_shared<Array_Float_2D>(10, 10);
    auto magnitude = std::make_shared<Array_Float_2D>(10, 10);
    azimuth->fill(1.0f);
    magnitude->fill(1.0f);
    testing::internal::CaptureStdout();
    b.update_finish_azimuth();
    b.interpolate(azimuth, magnitude);
    Reports reports;
    b.interpolate(std::make_shared<Array_Float_2D>(9, 10), std::make_shared<Array_Float_2D>(9, 10));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(azimuth->max(), 0.0f);
    EXPECT_EQ(magnitude->max(), 0.0f);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"bad nx"});
}
