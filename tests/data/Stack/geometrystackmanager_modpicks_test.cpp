#include "data/Stack/geometrystackmanager.h"

#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"

#include "tests/data/Stack/geometrystack_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

constexpr const char* kPick = "Pick_Stack";

// 20 shots on a 5 x 4 grid of 100 m and 16 stations on a 4 x 4 grid between
// them; every pick 20 ms and every fold 5 unless a test says otherwise.
class StackPickRepairTest : public GeometryStackFixture {
protected:
    void SetUp() override
    {
        makeMerge(geometryTable("Shot", 20, 1000, 5, [](int32_t r) { return 100.0 * (r % 5); },
                                [](int32_t r) { return 100.0 * (r / 5); }),
                  geometryTable("Station", 16, 2000, 4, [](int32_t r) { return 50.0 + 100.0 * (r % 4); },
                                [](int32_t r) { return 50.0 + 100.0 * (r / 4); }));
        writeStore(1, 4, 4.0, [](const std::string&, int32_t r) { return stackOf(r, {0, 0, 0, 0}, 5); });
        testing::internal::CaptureStdout();
        m_store = std::make_unique<GeometryStackManager>(VelmoraAppData::root_path_of(store()), m_merge);
        m_store->setCurrentBranch(1);
        m_out.clear();
        fill(kPick, [](bool, int32_t) { return 20.0; });
    }
    void TearDown() override
    {
        // The failures of the test were printed into the capture.
        const std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) std::cout << out;
    }

    Table& shots() { return *m_store->current_shot_table(); }
    Table& stations() { return *m_store->current_station_table(); }
    void fill(const std::string& column, const std::function<double(bool, int32_t)>& value)
    {
        for (bool station : {false, true}) {
            Table& t = station ? stations() : shots();
            const int32_t c = t.column_add(column, 6);
            for (int64_t r = 0; r < t.row_count(); ++r) t.putDouble(uint64_t(r), c, value(station, int32_t(r)));
        }
    }
    static double at(Table& t, const std::string& column, int32_t row)
    {
        return t.getDouble(uint64_t(row), t.column_index(column, -1));
    }
    std::string printed()
    {
        m_out += testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return m_out;
    }

    std::unique_ptr<GeometryStackManager> m_store;
    std::string m_out;
};

}  // namespace

// A pick of exactly the maximum is outside the window; stations are left
// alone without their flag, but their picks inside the window shape the grid.
TEST_F(StackPickRepairTest, ClipReplacesPicksOutsideTheWindowAndSavesTheColumn)
{
    fill(kPick, [](bool station, int32_t r) {
        if (!station) return r == 7 ? 50.0 : r == 12 ? -80.0 : 20.0;
        return r == 5 ? 90.0 : 30.0;
    });
    EXPECT_TRUE(m_store->modPicks_Clip(1, 100.0, true, false, kPick, -50.0, 50.0));
    // The grid of the good picks (shots 20, stations 30) around them.
    for (int32_t r : {7, 12}) EXPECT_GE(at(shots(), kPick, r), 20.0) << r;
    for (int32_t r : {7, 12}) EXPECT_LE(at(shots(), kPick, r), 30.0) << r;
    EXPECT_DOUBLE_EQ(at(shots(), kPick, 8), 20.0);
    EXPECT_DOUBLE_EQ(at(stations(), kPick, 5), 90.0);
    EXPECT_EQ(shots().getInt32(7, shots().column_index("Use", -1)), 0) << "the working column stays";

    const auto saved = TableFileManager(VelmoraAppData::root_path_of(branchFolder(1) + "/ShotTable"), "Shot").table_load();
    EXPECT_DOUBLE_EQ(saved->getDouble(7, saved->column_index(kPick, -1)), at(shots(), kPick, 7));
}

TEST_F(StackPickRepairTest, ClipWithoutBadRowsOrWithOneGoodRowChangesNothing)
{
    EXPECT_TRUE(m_store->modPicks_Clip(1, 100.0, true, true, kPick, -50.0, 50.0));
    EXPECT_DOUBLE_EQ(at(shots(), kPick, 0), 20.0);
    fill(kPick, [](bool station, int32_t r) { return !station && r == 3 ? 10.0 : 400.0; });
    EXPECT_TRUE(m_store->modPicks_Clip(1, 100.0, true, true, kPick, -50.0, 50.0));
    EXPECT_DOUBLE_EQ(at(shots(), kPick, 0), 400.0);
    const auto saved = TableFileManager(VelmoraAppData::root_path_of(branchFolder(1) + "/ShotTable"), "Shot").table_load();
    EXPECT_DOUBLE_EQ(saved->getDouble(0, saved->column_index(kPick, -1)), 0.0) << "nothing saved";
    EXPECT_TRUE(m_store->modPicks_Clip(1, 0.0, true, true, kPick, -500.0, 50.0));
    EXPECT_DOUBLE_EQ(at(shots(), kPick, 0), 400.0) << "a bin of 0 changes nothing";
}

TEST_F(StackPickRepairTest, InterpolateReplacesPicksOfTooLowAFold)
{
    const int32_t sf = shots().column_index("StackFold", -1);
    for (int32_t r = 0; r < 20; ++r) shots().putInt32(uint64_t(r), sf, r % 2 ? 1 : 2);
    fill(kPick, [](bool station, int32_t r) { return station ? 20.0 : r % 2 ? 99.0 : r == 4 ? 0.0 : 20.0; });
    EXPECT_TRUE(m_store->modPicks_Interpolate(1, 100.0, true, true, kPick, 1));
    for (int32_t r = 0; r < 20; ++r) EXPECT_NEAR(at(shots(), kPick, r), 20.0, 1e-3) << r;
}

TEST_F(StackPickRepairTest, OutlierRemovalNeedsTenGoodRowsAndSmoothsEveryRow)
{
    // Nine picks: nothing happens.
    fill(kPick, [](bool station, int32_t r) { return !station && r < 9 ? 20.0 : 0.0; });
    EXPECT_TRUE(m_store->modPicks_OutlierAndSmooth(1, 200.0, 200.0, 50.0, kPick, 1));
    EXPECT_DOUBLE_EQ(at(shots(), kPick, 10), 0.0);
    EXPECT_NE(printed().find(" num_w_ok 9"), std::string::npos);

    // Every pick 20 but one far off: it is dropped, and every row, those
    // without a pick included, gets the smooth surface.
    fill(kPick, [](bool station, int32_t r) { return station && r == 3 ? 0.0 : !station && r == 6 ? 300.0 : 20.0; });
    EXPECT_TRUE(m_store->modPicks_OutlierAndSmooth(1, 200.0, 200.0, 50.0, kPick, 1));
    for (int32_t r = 0; r < 20; ++r) EXPECT_NEAR(at(shots(), kPick, r), 20.0, 1e-3) << r;
    EXPECT_NEAR(at(stations(), kPick, 3), 20.0, 1e-3);
    EXPECT_NE(printed().find(" num_killed 1"), std::string::npos);
}

// 50 m bins over 1,000,000 m of Eastings: 100 m bins still give 10,210, so
// 200 m bins are taken.
TEST_F(StackPickRepairTest, TheGridBinGrowsUntilTheGridFits)
{
    const int32_t e = shots().column_index("Easting", -1);
    shots().putDouble(19, e, 1000000.0);
    EXPECT_TRUE(m_store->modPicks_Clip(1, 50.0, true, true, kPick, -50.0, 50.0));
    EXPECT_NE(printed().find(" nx 5110 "), std::string::npos) << m_out;
}
