/*
 * Tests the arithmetic that turns delay times into layer thicknesses, vertical times and datum
 * statics. DelayTimeLayerMath works on plain arrays, stripping layers from the surface downwards.
 * DelayTimeMath does its work on table rows: the refractor count is set first, table_bind then
 * finds or adds the columns, and row_load must succeed before a row's values can be used. The
 * later tests run whole-model operations, which go through the shot and station tables and either
 * repair bad values or refuse them.
 */
#include "data/DelayTime/delaytimemath.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "tests/data/DelayTime/dt_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(DelayTimeLayerMath, ThicknessesFromDelayTimes)
{
    // Inputs and expected thicknesses. v starts at V[0], the weathering layer, while t starts at
    // T[1], because delay times belong to refractors. h[k] is the layer between Z[k] and Z[k + 1].
    struct Case {
        int32_t n;
        std::vector<double> v;
        std::vector<double> t;  // T[1] ..
        std::vector<double> h;
    };
    // Delay in seconds per metre of the second layer, seen from the second refractor: 3.727e-4.
    // The 0.1 ms that is held thus becomes a layer of 0.268 m.
    const double vt12 = std::sqrt(3000.0 * 3000 - 2000.0 * 2000) / (3000.0 * 2000);
    // Second case: the first layer's 11.547 m takes 10.887 of the 20 ms at the second refractor,
    // and the remaining 9.113 ms gives 24.454 m. In the third case 5 - 10.887 is negative, so the
    // limit applies.
    for (const Case& c : {
             Case{1, {1000, 2000}, {10}, {11.547}},
             Case{2, {1000, 2000, 3000}, {10, 20}, {11.547, 24.454}},
             // The second delay time is below the first layer's share: the
             // remainder is held at 0.1 ms before the division.
             Case{2, {1000, 2000, 3000}, {10, 5}, {11.547, 0.1 * 0.001 / vt12}},
         }) {
        DelayTimeLayerMath lm;
        lm.m_maxRefractor = c.n;
        for (size_t i = 0; i < c.v.size(); ++i) lm.m_V[i] = c.v[i];
        for (size_t i = 0; i < c.t.size(); ++i) lm.m_T[i + 1] = c.t[i];
        lm.m_Z[0] = 100;
        lm.thickness_compute();
        double z = 100;
        for (size_t k = 0; k < c.h.size(); ++k) {
            EXPECT_NEAR(lm.m_H[k], c.h[k], 1e-3) << c.n << " " << k;
            // Elevations go down from Z[0], each one being the elevation above minus the thickness
            // between them.
            z -= lm.m_H[k];
            EXPECT_NEAR(lm.m_Z[k + 1], z, 1e-9);
        }
    }
}

TEST(DelayTimeLayerMath, VelocityNotIncreasingGivesAThinLayerNotANumberError)
{
    DelayTimeLayerMath lm;
    lm.m_V[0] = 2500;
    lm.m_V[1] = 2000;
    lm.m_T[1] = 10;
    lm.m_Z[0] = 100;
    lm.thickness_compute();
    // With V0 above V1 the square root has no real value, so the term is a fixed 1000. Then 10 ms
    // gives 0.010 / 1000 = 1e-5 m, thin but finite.
    EXPECT_EQ(lm.velocity_term(0, 1), 1000.0);
    EXPECT_NEAR(lm.m_H[0], 1e-5, 1e-12);
    EXPECT_TRUE(std::isfinite(lm.m_Z[1]));
}

TEST(DelayTimeLayerMath, BoundedStrippingGivesZeroThicknessWhereARefractorIsNotFaster)
{
    // z lists expected elevations from Z[1] on; zero is the number of layers that end with no
    // thickness, which is also the return value.
    struct Case {
        std::vector<double> v;
        std::vector<double> t;  // T[1] ..
        std::vector<double> z;  // Z[1] ..
        int32_t zero;
    };
    // In the second case Z[2] equals Z[1], as the layer between them vanishes. In the third the
    // first layer vanishes and takes no share of the second delay time, so all 20 ms go into one
    // layer of 53.666 m.
    for (const Case& c : {
             // Every refractor faster: as thickness_compute.
             Case{{1000, 2000, 3000}, {10, 20}, {88.453, 63.999}, 0},
             // The second refractor slower than the first: no second layer.
             Case{{1000, 3000, 2000}, {10, 20}, {100 - 10.607, 100 - 10.607}, 1},
             // A weathering velocity above the first refractor's.
             Case{{2500, 2000, 3000}, {10, 20}, {100, 100 - 20 * 0.001 / (std::sqrt(5e6) / 6e6)}, 1},
         }) {
        DelayTimeLayerMath lm;
        lm.m_maxRefractor = 2;
        for (size_t i = 0; i < c.v.size(); ++i) lm.m_V[i] = c.v[i];
        for (size_t i = 0; i < c.t.size(); ++i) lm.m_T[i + 1] = c.t[i];
        lm.m_Z[0] = 100;
        // The bounded form must print nothing, even when it sets a layer to zero.
        testing::internal::CaptureStdout();
        EXPECT_EQ(lm.thickness_compute_bounded(), c.zero);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        for (size_t k = 0; k < c.z.size(); ++k) {
            EXPECT_TRUE(std::isfinite(lm.m_Z[k + 1]));
            EXPECT_NEAR(lm.m_Z[k + 1], c.z[k], 1e-3) << c.v[1] << " " << k;
        }
    }
}

namespace {

// A context over a one-row table of one refractor.
struct OneRow {
    std::shared_ptr<Table> table = std::make_shared<Table>("Shot", 1);
    DelayTimeMath math;

    OneRow(double v0, double v1, double z0, double z1, double water)
    {
        table->column_add("WaterDepth", ColumnType::Double);
        for (const auto& [name, value] : std::vector<std::pair<std::string, double>>{
                 {"Velocity_0", v0}, {"Velocity_1", v1}, {"DelayTime_1", 10}, {"Elevation", z0},
                 {"Elevation_1", z1}, {"WaterDepth", water}})
            table->column_set_double(name, value);
        // The count comes before table_bind, which looks for the columns of each refractor up to
        // it, and row_load needs the binding. A test that gets a OneRow can call the row methods
        // at once.
        math.m_refractorCount = 1;
        EXPECT_TRUE(math.table_bind(table, "Datum_Final", "Datum_Intermediate"));
        EXPECT_TRUE(math.row_load(0));
    }
};

}  // namespace

TEST(DelayTimeMath, VerticalTimeThroughTheLayers)
{
    // Times are in milliseconds and negative on the way down from start to the datum at 50.
    struct Case {
        double water;
        double start;
        double expected;
    };
    // First case: 10 m at 1000 is 10 ms and 40 m at 2000 is 20 ms. Five metres of water at 1500
    // add another 3.33 ms.
    for (const Case& c : {
             Case{0, 100, -30},    // 10 m at 1000, then 40 m at 2000 from the refractor down to the datum
             Case{0, 85, -17.5},   // below the refractor: only the refractor velocity
             Case{1, 100, -30},    // a water depth of 1 adds no water term
             Case{5, 100, -30 - 5000.0 / 1500},
             Case{3000, 100, -30 - 2000 * 1000.0 / 1500},  // counts as 2000
         }) {
        OneRow row(1000, 2000, 100, 90, c.water);
        EXPECT_NEAR(row.math.vertical_time(c.start, 50), c.expected, 1e-9) << c.water << " " << c.start;
    }
}

TEST(DelayTimeMath, VerticalTimeRefusesVelocitiesThatAreNotPositive)
{
    for (double v0 : {0.0, -1000.0}) {
        OneRow row(v0, 2000, 100, 90, 0);
        // Starts true, so the refusal has to set it to false.
        bool ok = true;
        EXPECT_EQ(row.math.vertical_time(100, 50, &ok), 0.0);
        EXPECT_FALSE(ok);
        // Below the weathering layer its velocity is not needed.
        EXPECT_NEAR(row.math.vertical_time(85, 50, &ok), -17.5, 1e-9);
        // The flag was false after the refused call, so a successful call must set it to true
        // itself.
        EXPECT_TRUE(ok);
        Reports reports;
        // Without a flag to carry the refusal, the call reports it as one message. The Reports
        // object has to exist before the call to collect it.
        row.math.vertical_time(100, 50);
        EXPECT_EQ(reports.messages().size(), 1u);
    }
}

TEST(DelayTimeMath, BindingAndRowAccess)
{
    auto t = std::make_shared<Table>("Station", 2);
    t->column_set_double("Velocity_1", 2000);
    t->column_set_double("DelayTime_1", 10);
    DelayTimeMath math;
    math.m_refractorCount = 1;
    // Velocity_0 is not there yet, so binding fails. Loading and storing a row must then refuse as
    // well.
    EXPECT_FALSE(math.table_bind(t, "F", "I"));
    EXPECT_FALSE(math.row_load(0));
    EXPECT_FALSE(math.row_store(0));

    t->column_set_double("Velocity_0", 800);
    ASSERT_TRUE(math.table_bind(t, "F", "I"));
    // Velocities and delay times are required input, but the datum and refractor elevation columns
    // are created by a successful binding.
    EXPECT_TRUE(t->column_exists("F") && t->column_exists("I") && t->column_exists("Elevation_1"));
    // The table has two rows, so 0 and 1 are the valid ones.
    EXPECT_FALSE(math.row_load(2));
    EXPECT_FALSE(math.row_load(-1));
    ASSERT_TRUE(math.row_load(1));
    EXPECT_EQ(math.m_V->get(0), 800);
    math.m_T->set(1, 12.5);
    ASSERT_TRUE(math.row_store(1));
    EXPECT_EQ(cell(t, "DelayTime_1", 1), 12.5);
    // Storing row 1 must leave its neighbour alone.
    EXPECT_EQ(cell(t, "DelayTime_1", 0), 10);

    // A second refractor without its delay times cannot be bound.
    t->column_set_double("Velocity_2", 3000);
    math.m_refractorCount = 2;
    EXPECT_FALSE(math.table_bind(t, "F", "I"));
}

TEST(DelayTimeMath, ElevationsSeparate)
{
    auto t = std::make_shared<Table>("Shot", 1);
    for (const auto& [name, value] : std::vector<std::pair<std::string, double>>{
             {"Velocity_0", 800}, {"Velocity_1", 2000}, {"Velocity_2", 3000}, {"DelayTime_1", 10},
             {"DelayTime_2", 20}, {"Elevation", 100}, {"Elevation_1", 95}, {"Elevation_2", 94}})
        t->column_set_double(name, value);
    DelayTimeMath math;
    math.m_refractorCount = 2;
    // Refused until a table is bound.
    EXPECT_FALSE(math.elevations_separate(10));
    math.table_bind(t, "Datum_Final", "Datum_Intermediate");
    EXPECT_TRUE(math.elevations_separate(10));
    EXPECT_EQ(cell(t, "Elevation", 0), 100);
    // Each refractor is pushed to at least 10 below the one above it, from the top down. 95
    // becomes 90, and 94 becomes 80 because it is measured from the moved 90. The surface itself
    // stays.
    EXPECT_EQ(cell(t, "Elevation_1", 0), 90);
    EXPECT_EQ(cell(t, "Elevation_2", 0), 80);
}

TEST(DelayTimeMath, DatumStaticsOfBothTables)
{
    DtMerge merge;
    auto m = merge.create({{0, 5000}});
    setColumn(*m, "Velocity_0", 1000);
    setColumn(*m, "Velocity_1", 2000);
    setColumn(*m, "DelayTime_1", 10);
    setColumn(*m, "Elevation_1", 90);
    setColumn(*m, "Datum_Intermediate", 50);
    setColumn(*m, "Datum_Final", 80);
    m->table_shot()->column_set_double("Depth", 5);  // a buried source: start at 95

    // A fresh context takes its refractor count from the model.
    DelayTimeMath math;
    // Statics are the time from the intermediate datum up to the final one at the replacement
    // velocity, plus the negative time down: (80 - 50) * 1000 / 2500 = 12, so 12 - 30 = -18 for a
    // station and 12 - 25 = -13 for the shot.
    math.computeStatics(m, "Datum_Final", "Datum_Intermediate", "Statics", 2500);
    // Station: h = -30; shot: 5 m less weathering, h = -25.
    EXPECT_NEAR(cell(m->table_station(), "Statics", 0), 30 * 1000 / 2500.0 - 30, 1e-9);
    // Time_Intermediate holds the same vertical time with a positive sign.
    EXPECT_NEAR(cell(m->table_station(), "Time_Intermediate", 0), 30, 1e-9);
    EXPECT_NEAR(cell(m->table_shot(), "Statics", 0), 30 * 1000 / 2500.0 - 25, 1e-9);
    EXPECT_NEAR(cell(m->table_shot(), "Time_Intermediate", 0), 25, 1e-9);
}

TEST(DelayTimeMath, DatumStaticsThatCannotBeComputedLeaveTheRows)
{
    // reports is the number of messages expected from the whole call. With a station V0 of 0 all
    // four station rows fail, yet only one message may appear.
    struct Case {
        double replacement;
        double stationV0;
        size_t reports;
        bool branched = true;
    };
    // The last: a new model without a branch set has no refractor to go through.
    for (const Case& c : {Case{0, 1000, 1}, Case{-2000, 1000, 1}, Case{2500, 0, 1}, Case{2500, 1000, 1, false}}) {
        DtMerge merge;
        auto m = c.branched ? merge.create({{0, 5000}}) : merge.create({});
        setColumn(*m, "Velocity_0", 1000);
        m->table_station()->column_set_double("Velocity_0", c.stationV0);
        setColumn(*m, "Velocity_1", 2000);
        setColumn(*m, "DelayTime_1", 10);
        setColumn(*m, "Elevation_1", 90);
        // A marker value: a row that still holds 7 was not written.
        setColumn(*m, "Statics", 7);
        DelayTimeMath math;
        Reports reports;
        math.computeStatics(m, "Datum_Final", "Datum_Intermediate", "Statics", c.replacement);
        EXPECT_EQ(reports.messages().size(), c.reports) << c.replacement;
        for (int64_t r = 0; r < 4; ++r) EXPECT_EQ(cell(m->table_station(), "Statics", r), 7) << c.replacement;
        // A bad replacement velocity or an absent branch set stops both tables. A bad station V0
        // stops only the stations, and the shots are still computed.
        EXPECT_EQ(cell(m->table_shot(), "Statics", 0) == 7, c.replacement <= 0 || !c.branched) << c.replacement;
    }
}

TEST(DelayTimeMath, ModelPrepRepairsOutOfRangeValuesAndRefusesAnEmptyBranchSet)
{
    DtMerge merge;
    {
        // This model lives in its own block and is released before the next one is created by the
        // same DtMerge.
        auto m = merge.create({});
        DelayTimeMath math;
        EXPECT_FALSE(math.model_prep(m));
        EXPECT_FALSE(math.model_prep(nullptr));
    }
    auto m = merge.create({{0, 5000}});
    setColumn(*m, "Velocity_1", 2000);
    setColumn(*m, "DelayTime_1", 10);
    m->table_shot()->putDouble(1, m->table_shot()->column_index("Velocity_1", -1), 50);      // below 100
    m->table_station()->putDouble(2, m->table_station()->column_index("DelayTime_1", -1), 0);  // below 1
    DelayTimeMath math;
    ASSERT_TRUE(math.model_prep(m));
    EXPECT_EQ(math.m_refractorCount, 1);
    // The replacement is gridded from the valid rows, which all hold 2000, so the repaired cell
    // gets 2000 as well. The station's delay time returns to 10 in the same way.
    EXPECT_NEAR(cell(m->table_shot(), "Velocity_1", 1), 2000, 1e-3);
    EXPECT_NEAR(cell(m->table_station(), "DelayTime_1", 2), 10, 1e-3);

    // No valid value to grid from: refused.
    setColumn(*m, "DelayTime_1", -5);
    // With -5 in each row of both tables there is nothing to grid a repair from.
    EXPECT_FALSE(math.model_prep(m));
}
