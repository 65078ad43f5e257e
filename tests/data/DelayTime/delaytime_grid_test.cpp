#include "data/DelayTime/delaytime_grid.h"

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
