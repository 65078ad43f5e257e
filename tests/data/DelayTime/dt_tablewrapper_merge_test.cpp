/*
 * Tests the accumulation of pick sums per table row and refractor, and the updates that turn those
 * sums into new delay times and velocities. Most tests fill the sums by hand, run one update and
 * read the value planes, which are float arrays indexed by row. The planes reach the table only
 * through the save calls. In threaded use each worker collects picks in its own
 * DT_TableWrapper_Thread, and flush() adds them to the one shared merge object. Refractors are
 * numbered from 1.
 */
#include "data/DelayTime/dt_tablewrapper_merge.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

using W = DT_TableWrapper_Merge;

// A shot table of `rows` rows; "Depth" and "WaterDepth" from the lists when
// given.
std::shared_ptr<Table> shotTable(int32_t rows, const std::vector<double>& depth = {},
                                 const std::vector<double>& water = {})
{
    auto t = std::make_shared<Table>(Hdr::Shot, rows);
    const int32_t id = t->column_add("ShotID", ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    const int32_t d = t->column_add(Hdr::Depth, ColumnType::Float);
    const int32_t wd = t->column_add(Hdr::WaterDepth, ColumnType::Float);
    for (int32_t r = 0; r < rows; ++r) {
        t->putInt32(r, id, 1000 + r);
        t->putDouble(r, e, 100.0 * r);
        t->putDouble(r, n, 0.0);
        t->putInt32(r, k, 0);
        // Rows past the end of the list get 0, so an empty list means a land table with sources at
        // the surface.
        t->putFloat(r, d, r < static_cast<int32_t>(depth.size()) ? static_cast<float>(depth[r]) : 0.0f);
        t->putFloat(r, wd, r < static_cast<int32_t>(water.size()) ? static_cast<float>(water[r]) : 0.0f);
    }
    return t;
}

void setSums(W& w, int32_t row, int32_t n, double count, double weight, double estimateSum, double residuals)
{
    // An estimate is its sum divided by the weight, while the error is the residual sum divided by
    // the count. Delay time and velocity get the same sum because each test runs only one of the
    // two updates.
    w.sums(W::kSumCount, n)[row] = count;
    w.sums(W::kSumWeight, n)[row] = weight;
    w.sums(W::kSumDelayTime, n)[row] = estimateSum;
    w.sums(W::kSumVelocity, n)[row] = estimateSum;
    w.sums(W::kSumAbsResidual, n)[row] = residuals;
}

}  // namespace

TEST(DT_TableWrapper_Merge, DelayTimeUpdateKeepsDeeperRefractorsBelow)
{
    W w(shotTable(2), 3);
    // Row 0: estimates 40, 41, 30 with full damping; row 1: refractor 1 has
    // 4 picks, refractor 2 an estimate below 0.1.
    const double estimates[] = {40, 41, 30};
    // Row 0 checks the spacing rule: 41 is less than 2 above 40 and becomes 42, and 30 is then
    // raised to 44, measured from the corrected value and not from the raw 41.
    for (int32_t n = 1; n <= 3; ++n) setSums(w, 0, n, 10, 1, estimates[n - 1], 20);
    setSums(w, 1, 1, 4, 1, 50, 8);
    setSums(w, 1, 2, 10, 1, -5, 10);
    setSums(w, 1, 3, 10, 1, 30, 10);
    // The 5 is the smallest number of picks for a row to be updated, and a damping of 1 takes the
    // estimate in full.
    w.updateDT(5, 1.0);
    const auto dt = [&](int32_t n, int32_t row) { return w.values(W::kPlaneDelayTime, n)[row]; };
    EXPECT_FLOAT_EQ(dt(1, 0), 40.0f);
    EXPECT_FLOAT_EQ(dt(2, 0), 42.0f);
    EXPECT_FLOAT_EQ(dt(3, 0), 44.0f);
    // 20 of summed residual over 10 picks.
    EXPECT_FLOAT_EQ(w.values(W::kPlaneError, 2)[0], 2.0f);
    // Too few picks: no value, no error, no count; the rule then starts
    // from the next refractor that has one.
    EXPECT_FLOAT_EQ(dt(1, 1), -9999.0f);
    EXPECT_FLOAT_EQ(w.values(W::kPlaneError, 1)[1], 0.0f);
    EXPECT_EQ(w.sums(W::kSumCount, 1)[1], 0.0);
    // The estimate of -5 is raised to the floor of 0.1. Refractor 1 has no value here, so it sets
    // no lower limit for refractor 2.
    EXPECT_FLOAT_EQ(dt(2, 1), 0.1f);
    EXPECT_FLOAT_EQ(dt(3, 1), 30.0f);

    // Damping moves part of the way from the old value.
    W d(shotTable(1), 1);
    d.initDelayTimes();
    // The estimate is 42 / 2 = 21. From the starting value of 1 set by initDelayTimes, half the
    // way is 1 + 0.5 * 20 = 11.
    setSums(d, 0, 1, 10, 2, 2 * 21.0, 0);
    d.updateDT(5, 0.5);
    EXPECT_FLOAT_EQ(d.values(W::kPlaneDelayTime, 1)[0], 11.0f);
}

TEST(DT_TableWrapper_Merge, VelocityUpdateMovesPartWayWithAFloor)
{
    W w(shotTable(3), 1);
    float* v = w.values(W::kPlaneVelocity, 1);
    v[0] = 400;
    v[1] = 2000;
    v[2] = 2000;
    // An update moves 0.4 of the way to the estimate: 400 towards 300 gives 360, which is raised
    // to 500, and 2000 towards 3000 gives 2400. Row 2 has 4 picks, under the minimum of 5, and
    // loses its value.
    setSums(w, 0, 1, 10, 1, 300, 10);
    setSums(w, 1, 1, 10, 2, 2 * 3000.0, 10);
    setSums(w, 2, 1, 4, 1, 3000, 10);
    testing::internal::CaptureStdout();
    w.updateV(5);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(v[0], 500.0f) << "400 - 40 is below the floor";
    EXPECT_FLOAT_EQ(v[1], 2400.0f);
    EXPECT_FLOAT_EQ(v[2], -9999.0f);
    // 10 / 10: the divisor is the pick count, not the weight of 2.
    EXPECT_FLOAT_EQ(w.values(W::kPlaneError, 1)[1], 1.0f);
    EXPECT_NE(out.find("DT_TableWrapper_Merge::updateV   Shot b 1 abs "), std::string::npos) << out;
}

TEST(DT_TableWrapper_Merge, GradientUpdateCorrectsTheSlownessOrKeepsTheVelocity)
{
    // Residuals r = x (1/2000 - 1/2500) s: the slope tells a true 2500.
    // Row 1: every pick at one offset (no slope); row 2: a slope beyond the
    // slowness itself (no positive velocity).
    W w(shotTable(3), 1);
    float* v = w.values(W::kPlaneVelocity, 1);
    // Builds the sums of a straight-line fit of residual against offset. In this mode the
    // kSumVelocity plane carries the sum of residuals, in seconds, instead of velocity estimates.
    const auto addPicks = [&](int32_t row, const std::vector<double>& offsets, double slope) {
        for (double x : offsets) {
            const double r = x * slope;
            w.sums(W::kSumWeight, 1)[row] += 1;
            w.sums(W::kSumOffset, 1)[row] += x;
            w.sums(W::kSumOffsetSquared, 1)[row] += x * x;
            w.sums(W::kSumVelocity, 1)[row] += r;
            w.sums(W::kSumOffsetResidual, 1)[row] += x * r;
        }
    };
    for (int32_t r = 0; r < 3; ++r) v[r] = 2000;
    // Row 0 sums to n 4, x 5000, xx 7.5e6, r 0.5 and xr 750, so the slope is (3000 - 2500) / (3e7
    // - 2.5e7) = 1e-4. The slowness 5e-4 - 1e-4 = 4e-4 is 2500.
    addPicks(0, {500, 1000, 1500, 2000}, 1.0 / 2000 - 1.0 / 2500);
    // With equal offsets the fit's denominator is 3 * 3e6 - 3000² = 0. In row 2 the slowness would
    // be 5e-4 - 1e-3, which is negative. Both rows keep 2000 and count as bad.
    addPicks(1, {1000, 1000, 1000}, 1e-4);
    addPicks(2, {500, 1000, 1500}, 1e-3);
    testing::internal::CaptureStdout();
    w.updateGrad(1.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(v[0], 2500.0f, 0.05f);
    EXPECT_FLOAT_EQ(v[1], 2000.0f);
    EXPECT_FLOAT_EQ(v[2], 2000.0f);
    EXPECT_NE(out.find("numok 1 numbad 2"), std::string::npos) << out;

    // Damping 0.9 moves nine tenths of the way.
    W d(shotTable(1), 1);
    d.values(W::kPlaneVelocity, 1)[0] = 2000;
    for (double x : {500.0, 1000.0, 1500.0}) {
        const double r = x * (1.0 / 2000 - 1.0 / 2500);
        d.sums(W::kSumWeight, 1)[0] += 1;
        d.sums(W::kSumOffset, 1)[0] += x;
        d.sums(W::kSumOffsetSquared, 1)[0] += x * x;
        d.sums(W::kSumVelocity, 1)[0] += r;
        d.sums(W::kSumOffsetResidual, 1)[0] += x * r;
    }
    testing::internal::CaptureStdout();
    d.updateGrad(0.9);
    testing::internal::GetCapturedStdout();
    // Damping acts on the velocity: 2000 + 0.9 * 500 = 2450. Applied to the slowness it would give
    // about 2439.
    EXPECT_NEAR(d.values(W::kPlaneVelocity, 1)[0], 2450.0f, 0.05f);
}

TEST(DT_TableWrapper_Merge, DepthAndWaterCorrections)
{
    struct Case {
        const char* what;
        double depth;
        double water;
        float v1;
        double depthCorrection;
        double waterCorrection;
    };
    // Corrections are in milliseconds. The deep source gives 10 * sqrt(2000² - 1000²) / (2000 *
    // 1000) * 1000 = 8.66. With V1 1600 the velocity is raised to 1.2 * 1500 = 1800, and 20 m of
    // water gives -7.370. The source at 25 under 20 m of water gets neither correction.
    const Case cases[] = {
        {"land, deep source", 10, 0, 2000, 8.660254, 0},
        {"land, slow refractor", 10, 0, 150, 0, 0},
        {"land, shallow", 1, 0, 2000, 0, 0},
        {"marine, V1 below 1.2 Vw", 0, 20, 1600, 0, -7.370277},
        {"marine, fast refractor", 0, 20, 3000, 0, -20 * std::sqrt(3000.0 * 3000 - 1500 * 1500) / 4500.0},
        {"marine, source below the water", 25, 20, 3000, 0, 0},
        {"water too thin", 0, 0.05, 3000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W w(shotTable(1, {c.depth}, {c.water}), 1);
        // V1 must be in place before either correction is computed, as both depend on it.
        w.values(W::kPlaneVelocity, 1)[0] = c.v1;
        w.computeDepthCorrection();
        w.computeWaterCorrection(1500.0);
        EXPECT_NEAR(w.m_depthCorrection[0], c.depthCorrection, 1e-4);
        EXPECT_NEAR(w.m_waterCorrection[0], c.waterCorrection, 1e-4);
    }
}

TEST(DT_TableWrapper_Merge, PlanesAndColumns)
{
    auto table = shotTable(3);
    W w(table, 2);
    // Each row gets its own value, so a mix-up of rows or planes would show. Only refractor 2 is
    // filled, which also checks the column suffix.
    for (int32_t r = 0; r < 3; ++r) {
        w.values(W::kPlaneDelayTime, 2)[r] = 10.0f + r;
        w.values(W::kPlaneVelocity, 2)[r] = 2000.0f + r;
        w.values(W::kPlaneError, 2)[r] = 0.5f * r;
        w.sums(W::kSumCount, 2)[r] = 7 + r;
    }
    w.saveAllToTable();
    EXPECT_DOUBLE_EQ(table->getDouble(1, table->column_index("DelayTime_2", -1)), 11.0);
    EXPECT_DOUBLE_EQ(table->getDouble(2, table->column_index("Velocity_2", -1)), 2002.0);
    EXPECT_DOUBLE_EQ(table->getDouble(2, table->column_index("Error_2", -1)), 1.0);
    EXPECT_DOUBLE_EQ(table->getDouble(0, table->column_index("Count_2", -1)), 7.0);
    EXPECT_EQ(table->column_type_of("Count_2"), ColumnType::Float);

    // A second wrapper on the same table starts with its own planes, so what it holds after
    // loading came through the columns.
    W back(table, 2);
    back.loadAllFromTable();
    EXPECT_FLOAT_EQ(back.values(W::kPlaneVelocity, 2)[1], 2001.0f);
    EXPECT_EQ(back.sums(W::kSumCount, 2)[2], 9.0);

    testing::internal::CaptureStdout();
    // The first argument selects a plane, and 2 has no column to be copied to. The call prints a
    // message and must not add a column.
    w.copyFromDataToTable_Value(2, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DT_TableWrapper_Merge::copyFromDataToTable_Value BAD NAME 2"), std::string::npos);
    EXPECT_FALSE(table->column_exists("Anisotropy_Percent_1"));
}

TEST(DT_TableWrapper_Merge, MeanShiftAndGeometryError)
{
    auto table = shotTable(4);
    W w(table, 1);
    float* dt = w.values(W::kPlaneDelayTime, 1);
    const float delays[] = {0.5f, 10.0f, 20.0f, 30.0f};
    std::copy(delays, delays + 4, dt);
    EXPECT_NEAR(w.meanDelayTime(1), 20.0, 1e-4) << "values of 1 or less do not count";
    // MinOffset is added only now, so the first mean was taken without the column. Row 3 then
    // drops out and leaves (10 + 20) / 2 = 15.
    const int32_t cm = table->column_add(Hdr::MinOffset, ColumnType::Double);
    table->putDouble(3, cm, 2000.0);
    EXPECT_NEAR(w.meanDelayTime(1), 15.0, 1e-4) << "nor rows whose nearest pick is far";
    // The shift applies to all rows, also those that the mean leaves out.
    w.shiftDelayTimes(1, -20.0);
    EXPECT_FLOAT_EQ(dt[0], -19.5f);
    // After the shift rows 0 to 2 hold -19.5, -10 and 0, and row 3 is still excluded by its
    // offset. No row counts, and the mean is then 0.
    EXPECT_EQ(w.meanDelayTime(1), 0.0);

    // The mean misfit is 6 / 2 = 3 east and 8 / 2 = 4 north, 5 in length. The stored distance is
    // 1.5 times that, 7.5, and the azimuth is an angle from east in radians. Row 0 has no misfits
    // and gets 0.
    w.sums(W::kSumMisfitEast, 1)[2] = 6;
    w.sums(W::kSumMisfitNorth, 1)[2] = 8;
    w.sums(W::kSumMisfitCount, 1)[2] = 2;
    w.computeGeometryError();
    const int32_t ca = table->column_index("GeometryError_Azimuth", -1);
    const int32_t cd = table->column_index("GeometryError_Distance", -1);
    EXPECT_DOUBLE_EQ(table->getDouble(2, ca), std::atan2(4.0, 3.0));
    EXPECT_DOUBLE_EQ(table->getDouble(2, cd), 7.5);
    EXPECT_EQ(table->getDouble(0, cd), 0.0);
    EXPECT_EQ(table->column_type_of("GeometryError_Distance"), ColumnType::Double);
}

TEST(DT_TableWrapper_Thread, FlushesOfManyWorkersLoseNothing)
{
    auto merge = std::make_shared<W>(shotTable(2), 1);
    constexpr int kWorkers = 8;
    // An odd number, so row 0 gets one pick more than row 1 from each worker, and swapped rows
    // would be noticed.
    constexpr int kPicks = 30001;
    std::vector<std::thread> threads;
    for (int t = 0; t < kWorkers; ++t)
        threads.emplace_back([merge] {
            // Each worker has its own buffer, and the merge object is the only thing the threads
            // share.
            DT_TableWrapper_Thread side(merge);
            for (int i = 0; i < kPicks; ++i) side.addDelayTime(i % 2, 1, 0.5f, 2.0f, 1.0f);
            // Rows and refractors outside the planes are dropped.
            side.add(5, W::kSumCount, 1, 1.0f);
            side.add(0, W::kSumCount, 3, 1.0f);
            // Picks still pending are not in the shared sums yet, so the flush has to come before
            // the worker ends its checks.
            side.flush();
            EXPECT_EQ(side.pending(), 0u);
        });
    // The sums are read only after all workers have finished.
    for (auto& t : threads) t.join();
    const double perRow[] = {kWorkers * 15001.0, kWorkers * 15000.0};
    for (int32_t row = 0; row < 2; ++row) {
        // Exact comparison is possible because the amounts added are whole numbers. A single lost
        // or doubled pick would change the total.
        EXPECT_EQ(merge->sums(W::kSumCount, 1)[row], perRow[row]);
        EXPECT_EQ(merge->sums(W::kSumWeight, 1)[row], perRow[row]);
        EXPECT_EQ(merge->sums(W::kSumDelayTime, 1)[row], perRow[row]) << "estimates below 1 count as 1";
        EXPECT_EQ(merge->sums(W::kSumAbsResidual, 1)[row], 2 * perRow[row]);
    }
}
