/*
 * Checks the row arithmetic of DTJ_Wrapper on hand-made tables of a few rows, against numbers that
 * can be worked out on paper. A wrapper holds float copies of table columns as planes, one per
 * quantity and refractor number, with refractors counted from 1 and rows from 0. The tests fill
 * the planes from the table through load_solution or directly through the pointer of plane(), run
 * a computation and read the result back. Table and planes can differ in between, so it matters
 * which of the two a check reads.
 */
#include "data/DelayTime/dtj_wrapper.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A table of the given rows; every value is a double column of that name.
std::shared_ptr<Table> tableOf(const std::vector<std::map<std::string, double>>& rows)
{
    auto t = std::make_shared<Table>("Station", static_cast<int64_t>(rows.size()));
    // Rows may name different columns. A name that comes up again goes through column_add again,
    // which is relied on to return the existing column, and a cell that a row leaves out keeps the
    // table's initial value.
    for (size_t r = 0; r < rows.size(); ++r)
        for (const auto& [name, value] : rows[r]) t->putDouble(r, t->column_add(name, ColumnType::Double), value);
    return t;
}

}  // namespace

TEST(DTJ_Wrapper, CorrectionsOfLandAndMarineRows)
{
    struct Case {
        const char* what;
        double depth, waterDepth, v1;
        double depthCorrection, waterCorrection;
    };
    // The land value is depth * sqrt(V1^2 - V0^2) * 1000 / (V1 * V0) in ms with V0 = 1000,
    // although no row gives a Velocity_0: 10 * 1732.05 * 1000 / 2000000 = 8.660. In the marine row
    // V1 1600 is below 1.2 * 1500, so 1800 is used: -20 * 994.99 * 1000 / (1800 * 1500) = -7.370.
    const Case cases[] = {
        {"land, depth 10", 10, 0, 2000, 8.660, 0},
        {"land, refractor too slow", 10, 0, 150, 0, 0},
        {"marine, V raised to 1.2 Vw", 0, 20, 1600, 0, -7.370},
        {"water depth beyond 5000 is held there", 0, 9000, 4000, 0,
         -std::sqrt(4000.0 * 4000 - 1500.0 * 1500) * 5000 * 1000 / (4000.0 * 1500)},
    };
    std::vector<std::map<std::string, double>> rows;
    for (const Case& c : cases) rows.push_back({{"Depth", c.depth}, {"WaterDepth", c.waterDepth}, {"Velocity_1", c.v1}});
    DTJ_Wrapper w(tableOf(rows), 1);
    // The corrections depend on V1, so the velocities have to be loaded first.
    w.load_solution();
    w.compute_depth_correction();
    w.compute_water_correction(1500.0);
    for (size_t r = 0; r < std::size(cases); ++r) {
        SCOPED_TRACE(cases[r].what);
        EXPECT_NEAR(w.m_depthCorrection->m_data[r], cases[r].depthCorrection, 1e-3);
        EXPECT_NEAR(w.m_waterCorrection->m_data[r], cases[r].waterCorrection, 1e-3);
    }
}

TEST(DTJ_Wrapper, DelayTimeUpdateKeepsRefractorsApart)
{
    // Per row: count, weight, weighted delay-time sum and residual sum of
    // refractors 1 and 2, with the delay times before the update.
    struct Case {
        const char* what;
        float count1, estimate1, count2, estimate2;
        float delay1, delay2;
    };
    // With a minimum fold of 5, a count of 4 gives -9999. In the first row refractor 2 is
    // estimated at 31, less than 30 + 2, and is raised to 32. In the second there is no solved
    // refractor 1 to keep a distance from, so 31 stays.
    const Case cases[] = {
        {"second at least 2 ms below the first", 10, 30, 10, 31, 30, 32},
        {"first not solved", 4, 30, 10, 31, -9999, 31},
        {"delay times of at least 0.1", 10, -5, 4, 31, 0.1f, -9999},
    };
    auto table = tableOf(std::vector<std::map<std::string, double>>(std::size(cases), {{"Killed", 0}}));
    DTJ_Wrapper w(table, 2);
    for (size_t r = 0; r < std::size(cases); ++r) {
        const Case& c = cases[r];
        for (int32_t n : {1, 2}) {
            w.plane(DTJ_Wrapper::kCount, n)[r] = n == 1 ? c.count1 : c.count2;
            // A weight unlike the count tells the two divisors apart: the estimate is the
            // delay-time sum over the weight, the error the residual sum over the count, 8 / 10 =
            // 0.8 in the first row.
            w.plane(DTJ_Wrapper::kSumWeight, n)[r] = 2.0f;
            w.plane(DTJ_Wrapper::kSumDelayTime, n)[r] = 2.0f * (n == 1 ? c.estimate1 : c.estimate2);
            w.plane(DTJ_Wrapper::kSumAbsResidual, n)[r] = 8.0f;
            w.plane(DTJ_Wrapper::kDelayTime, n)[r] = 20.0f;
        }
    }
    // Damping 1: the estimate itself.
    w.apply_delay_time_update(5, 1.0);
    for (size_t r = 0; r < std::size(cases); ++r) {
        SCOPED_TRACE(cases[r].what);
        EXPECT_FLOAT_EQ(w.plane(DTJ_Wrapper::kDelayTime, 1)[r], cases[r].delay1);
        EXPECT_FLOAT_EQ(w.plane(DTJ_Wrapper::kDelayTime, 2)[r], cases[r].delay2);
    }
    // A row below the minimum fold: no error, no count.
    EXPECT_EQ(w.plane(DTJ_Wrapper::kError, 1)[1], 0.0f);
    EXPECT_EQ(w.plane(DTJ_Wrapper::kCount, 1)[1], 0.0f);
    EXPECT_FLOAT_EQ(w.plane(DTJ_Wrapper::kError, 1)[0], 0.8f);

    // Damping 0.5 moves half the way.
    w.plane(DTJ_Wrapper::kDelayTime, 1)[0] = 20.0f;
    // The weighted sums are not set again, so the first update must have left them alone: the
    // estimate is still 60 / 2 = 30 and the result 20 + 0.5 * (30 - 20) = 25.
    w.plane(DTJ_Wrapper::kCount, 1)[0] = 10.0f;
    w.apply_delay_time_update(5, 0.5);
    EXPECT_FLOAT_EQ(w.plane(DTJ_Wrapper::kDelayTime, 1)[0], 25.0f);
}

TEST(DTJ_Wrapper, OrderMeansAndGeometryError)
{
    auto table = tableOf({{{"Velocity_1", 2500}, {"Velocity_2", 2400}, {"Velocity_3", 3000}, {"MinOffset", 10}},
                          {{"Velocity_1", 2500}, {"Velocity_2", 2600}, {"Velocity_3", 3000}, {"MinOffset", 10}},
                          {{"MinOffset", 5000}}});
    DTJ_Wrapper w(table, 3);
    w.load_solution();
    // The 1.0 is a percentage: V2 has to reach 2500 * 1.01 = 2525. Row 0 with 2400 is raised to
    // that, row 1 with 2600 is left as it is.
    w.order_velocities(DTJ_Wrapper::kVelocity, 1.0);
    EXPECT_FLOAT_EQ(w.plane(DTJ_Wrapper::kVelocity, 2)[0], 2525.0f);
    EXPECT_FLOAT_EQ(w.plane(DTJ_Wrapper::kVelocity, 2)[1], 2600.0f);
    EXPECT_FLOAT_EQ(w.plane(DTJ_Wrapper::kVelocity, 3)[0], 3000.0f);

    // Cells above 1 of rows whose smallest offset is below the limit.
    float* delay = w.plane(DTJ_Wrapper::kDelayTime, 1);
    delay[0] = 0.5f;
    delay[1] = 20.0f;
    delay[2] = 40.0f;
    // The 0.00001 added to the number of cells keeps the divisor above zero when no cell
    // qualifies. Below 1000 only row 1 counts, since row 0 holds 0.5 and row 2 starts at offset
    // 5000; the limit 10000 lets row 2 in.
    EXPECT_NEAR(w.mean_delay_time(DTJ_Wrapper::kDelayTime, 1, 1000.0), 20.0 / 1.00001, 1e-9);
    EXPECT_NEAR(w.mean_delay_time(DTJ_Wrapper::kDelayTime, 1, 10000.0), 60.0 / 2.00001, 1e-9);

    // Misfits of row 1 only: east 3, north 4 over two picks.
    w.plane(DTJ_Wrapper::kGeometryCos, 1)[1] = 6.0f;
    w.plane(DTJ_Wrapper::kGeometrySin, 1)[1] = 8.0f;
    w.plane(DTJ_Wrapper::kGeometryCount, 1)[1] = 2.0f;
    w.finish_geometry_error();
    const int32_t ca = table->column_index("GeometryError_Azimuth", -1);
    const int32_t cd = table->column_index("GeometryError_Distance", -1);
    // Row 0 has no picks and must come out as 0, not as the result of a division by zero. In row 1
    // the mean misfit (3, 4) has length 5, and the distance is 1.5 times that.
    EXPECT_EQ(table->getDouble(0, ca), 0.0);
    EXPECT_EQ(table->getDouble(0, cd), 0.0);
    EXPECT_NEAR(table->getDouble(1, ca), std::atan2(4.0, 3.0), 1e-9);
    EXPECT_NEAR(table->getDouble(1, cd), 7.5, 1e-9);
}

TEST(DTJ_Wrapper, TableColumnsMoveOnlyThroughItsCopies)
{
    auto table = tableOf({{{"Killed", 1}, {"Count_1", 7}, {"SumW_1", 3}, {"DelayTime_1", 12}},
                          {{"Killed", 0}, {"Count_1", 9}, {"SumW_1", 3}, {"DelayTime_1", 14}}});
    DTJ_Wrapper w(table, 1);
    // Construction clears the sums, in the table too.
    EXPECT_EQ(table->getDouble(0, table->column_index("Count_1", -1)), 0.0);
    EXPECT_EQ(table->getDouble(1, table->column_index("SumW_1", -1)), 0.0);
    EXPECT_TRUE(w.m_killed->m_data[0]);
    EXPECT_FALSE(w.m_killed->m_data[1]);

    w.load_solution();
    EXPECT_EQ(w.plane(DTJ_Wrapper::kDelayTime, 1)[1], 14.0f);
    // The start value 1 goes into the planes alone; the table keeps 14 until store_solution.
    w.set_initial_delay_times();
    EXPECT_EQ(table->getDouble(1, table->column_index("DelayTime_1", -1)), 14.0);
    w.store_solution();
    EXPECT_EQ(table->getDouble(1, table->column_index("DelayTime_1", -1)), 1.0);

    DTJ_Wrapper other(table, 1);
    w.plane(DTJ_Wrapper::kSumWeight, 1)[1] = 2.5f;
    // Adding accumulates, 2.5 + 2.5 = 5, which relies on the receiver's sums being cleared at its
    // construction. The copy further down replaces instead, and shows that the killed row 0 got
    // the start value too.
    w.add_key_to(DTJ_Wrapper::kSumWeight, other);
    w.add_key_to(DTJ_Wrapper::kSumWeight, other);
    EXPECT_EQ(other.plane(DTJ_Wrapper::kSumWeight, 1)[1], 5.0f);
    other.copy_key_from(DTJ_Wrapper::kDelayTime, w);
    EXPECT_EQ(other.plane(DTJ_Wrapper::kDelayTime, 1)[0], 1.0f);
}
