/*
 * Checks the depth and velocity tables that Tools_VNS builds for a starting model, and the statics
 * it computes from a finished one. The statics tests fill shot and station rows through put, run
 * the calculation on a simple model and read the results back through cell. Times follow from the
 * distance to the intermediate datum, and the statics then add the path from there to the final
 * datum at a fixed velocity of 2000.
 */
#include "data/VNS/tools_vns.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsPrinted;
using Tarnwick::Test::vnsQuietly;

namespace {

// Copies the elements, so the result stays valid after the array is gone. The pointer must not be
// null.
std::vector<float> valuesOf(const std::shared_ptr<Array_Float_1D>& a)
{
    return std::vector<float>(a->m_data, a->m_data + a->length);
}

// A missing column yields index -1, so the column has to exist before this is called.
double cell(Table& t, int64_t row, const std::string& column)
{
    return t.getDouble(static_cast<uint64_t>(row), t.column_index(column, -1));
}

// Creates the column on first use and reuses it afterwards, so repeated calls add no duplicates.
void put(Table& t, int64_t row, const std::string& column, double v)
{
    const int32_t c = t.column_index(column, -1) >= 0 ? t.column_index(column, -1)
                                                        : t.column_add(column, ColumnType::Double);
    t.putDouble(static_cast<uint64_t>(row), c, v);
}

}  // namespace

TEST(ToolsVnsDepths, LinearSpacingGrowsUntilTheBottomSpacing)
{
    struct Case {
        double top, bottom, depth;
        size_t entries;
        // Zero marks a case whose last depth is not compared exactly but checked through the
        // bounds below.
        float last;
    };
    const Case cases[] = {
        {25, 75, 500, 12, 0.0f},    // last checked below
        {10, 10, 100, 12, 110.0f},  // equal spacings: trunc(D/t) + 1 nodes below the surface
    };
    for (const auto& c : cases) {
        auto d = vnsQuietly([&] { return Tools_VNS::depth_linear(c.top, c.bottom, c.depth); });
        const auto v = valuesOf(d);
        ASSERT_EQ(v.size(), c.entries) << c.top;
        EXPECT_EQ(v[0], 0.0f);
        EXPECT_FLOAT_EQ(v[1], static_cast<float>(c.top));
        // The table must pass the requested depth by exactly one node: the last entry lies below
        // it and the one before does not. For spacing 10 and depth 100 that is 110 after 100.
        EXPECT_GT(v.back(), c.depth);
        EXPECT_LE(v[v.size() - 2], c.depth);
        EXPECT_GE(v.back() - v[v.size() - 2], c.bottom - 1e-3);
        if (c.last > 0.0f) {
            EXPECT_FLOAT_EQ(v.back(), c.last);
        }
    }
}

TEST(ToolsVnsDepths, VelocityLinearRaisesTheBottomAndRefusesShortDepths)
{
    auto depths = std::make_shared<Array_Float_1D>(3);
    depths->m_data[0] = 0.0f;
    depths->m_data[1] = 50.0f;
    depths->m_data[2] = 100.0f;
    const auto v = valuesOf(Tools_VNS::velocity_linear(3000, 3100, depths));
    // A bottom of 3100 is too close to the top of 3000 and is raised to 3600; depth 50 is halfway
    // and gets 3300.
    EXPECT_EQ(v, (std::vector<float>{3000.0f, 3300.0f, 3600.0f}));

    Reports reports;
    // Null depths give five zeros and a message rather than a null result.
    EXPECT_EQ(valuesOf(Tools_VNS::velocity_linear(3000, 7000, nullptr)), std::vector<float>(5, 0.0f));
    EXPECT_TRUE(reports.any("depth is null"));
}

TEST(ToolsVnsStatics, IntermediateDatumWhereTheVelocityIsReached)
{
    VnsFixture f;
    f.layered = true;  // 1000 m/s over nodes 0-1, 2000 below; nodes 100, 90, ...
    auto model = f.build();
    const std::string out = vnsPrinted([&] { EXPECT_TRUE(Tools_VNS::compute_intermediate_datum(model, 1500)); });
    EXPECT_NE(out.find("compute_intermediate_datum  num_add_interp 24 num_v_less_than_surface_vel 24"),
              std::string::npos)
        << out;
    auto grid = model->grid_get(Hdr::Datum_Intermediate);
    // The velocity is 1000 at elevation 90 and 2000 at 80, so 1500 is met halfway, at 85.
    // Interpolating slowness instead would give about 83.3.
    EXPECT_NEAR(grid->get(2, 2), 85.0f, 1e-3);
    EXPECT_NEAR(grid->get(5, 0), 85.0f, 1e-3);  // uncovered, filled from its neighbours
    for (const auto& t : {model->table_shot(), model->table_station()})
        EXPECT_NEAR(cell(*t, 0, Hdr::Datum_Intermediate), 85.0, 1e-3);
}

// Rows: inside; datum above the top; off the grid; next to the uncovered
// node (0, 4), whose cell lacks a column.
TEST(ToolsVnsStatics, TimeToTheIntermediateDatumAndStaticsToTheFinal)
{
    VnsFixture f;
    auto model = f.build();  // slowness 0.5 everywhere, surface 100
    struct Row {
        double x, y, datum, finalDatum, expectedTime, expectedStatics;
    };
    // Row 0 runs 50 down from the surface: 50 * 0.495 = 24.75. The datum lies 10 below the deepest
    // node at 60, so the slowness continues downward. From 50 to the final datum 0 at 2000 m/s
    // adds -25. In row 1 the datum 120 is replaced by 95, 5 below the top, which gives 5 * 0.495 =
    // 2.475 and -95 / 2 = -47.5.
    const Row rows[] = {
        {1110, 2110, 50, 0, 24.75, -25.0 - 24.75},
        {1110, 2110, 120, 0, 2.475, -47.5 - 2.475},  // integrated over 5 from the top
        {900, 2100, 50, 0, -1, -1},                  // skipped, cells kept
        {1010, 2190, 50, 0, -1, -1},
    };
    for (const auto& t : {model->table_shot(), model->table_station()})
        for (int64_t r = 0; r < 4; ++r) {
            put(*t, r, Hdr::Easting, rows[r].x);
            put(*t, r, Hdr::Northing, rows[r].y);
            put(*t, r, Hdr::Datum_Intermediate, rows[r].datum);
            put(*t, r, Hdr::Datum_Final, rows[r].finalDatum);
            // The -1 is a marker: a skipped row must still hold it after the call.
            put(*t, r, Hdr::Time_Intermediate, -1);
            put(*t, r, "Statics_A", -1);
        }
    const std::string out = vnsPrinted([&] {
        EXPECT_TRUE(Tools_VNS::computeStatics(model, Hdr::Datum_Final, Hdr::Datum_Intermediate, "Statics_A", false,
                                              0, false, 1, 2000, false));
    });
    EXPECT_NE(out.find("skipped 2 rows"), std::string::npos) << out;
    for (const auto& t : {model->table_shot(), model->table_station()})
        for (int64_t r = 0; r < 4; ++r) {
            EXPECT_NEAR(cell(*t, r, Hdr::Time_Intermediate), rows[r].expectedTime, 1e-3) << t->m_name << r;
            EXPECT_NEAR(cell(*t, r, "Statics_A"), rows[r].expectedStatics, 1e-3) << t->m_name << r;
        }
}

TEST(ToolsVnsStatics, TimeOnlyResidualAndTie)
{
    VnsFixture f;
    auto model = f.build();
    auto shots = model->table_shot();
    auto stations = model->table_station();
    for (const auto& t : {shots, stations})
        for (int64_t r = 0; r < t->row_count(); ++r) {
            put(*t, r, Hdr::Easting, 1110);
            put(*t, r, Hdr::Northing, 2110);
            put(*t, r, Hdr::Datum_Intermediate, 50);
            // The two final datums give shots -25 - 24.75 = -49.75 and stations 25 - 24.75 = 0.25,
            // so the tables can be told apart.
            put(*t, r, Hdr::Datum_Final, t == shots ? 0 : 100);
            put(*t, r, Hdr::VNS_Residual, 4);
        }
    struct Case {
        bool timeOnly, residual, tie;
        double shot, station;
    };
    // The residual of 4 is scaled by 0.5 and adds 2. The tie shifts both tables by the same 24.75,
    // which keeps the difference of 50 between shots and stations.
    const Case cases[] = {
        {true, false, false, 24.75, 24.75},
        {false, true, false, -49.75 + 2, 0.25 + 2},
        {false, false, true, -25.0, 25.0},  // averages -24.75 tied to 0
    };
    // The cases share one model and write the same column, so each result must come from the
    // datums and not from the statics of the case before.
    for (const auto& c : cases) {
        vnsQuietly([&] {
            return Tools_VNS::computeStatics(model, Hdr::Datum_Final, Hdr::Datum_Intermediate, "Statics_B", c.tie,
                                             0.0, c.residual, 0.5, 2000, c.timeOnly);
        });
        EXPECT_NEAR(cell(*shots, 0, "Statics_B"), c.shot, 1e-3);
        EXPECT_NEAR(cell(*stations, 0, "Statics_B"), c.station, 1e-3);
    }
}
