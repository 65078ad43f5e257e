/*
 * Runs the nearest-time, threshold and onset pickers on stacks whose peaks are known in advance,
 * with rows grouped by column value or by count. The fixture builds a merge, writes a store of one
 * branch and opens a manager on it; a test then calls a picker and reads the result from the
 * current tables through picks(). Stdout is captured from SetUp to TearDown, so a test must not
 * start a capture of its own.
 */
#include "data/Stack/geometrystackmanager.h"

#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"

#include "tests/data/Stack/geometrystack_testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Every stack but shot row 4 (fold 0) holds a peak of 600 at 30 ms and one
// of 1000 at 50 ms (2 ms samples), each with half-height neighbours.
class StackPickersTest : public GeometryStackFixture {
protected:
    void SetUp() override
    {
        // The merge comes first because writeStore takes its tables and row counts from it.
        makeMerge(geometryTable("Shot", 8, 1000, 3, [](int32_t r) { return 100.0 * r; }, [](int32_t) { return 0.0; }),
                  geometryTable("Station", 5, 2000, 5, [](int32_t r) { return 50.0 + 100.0 * r; },
                                [](int32_t) { return 100.0; }));
        writeStore(1, 40, 2.0, [](const std::string& table, int32_t r) {
            std::vector<int16_t> s(40, 0);
            // Time starts at 0, so sample j lies at 2 j ms: sample 15 at 30 ms and sample 25 at 50
            // ms.
            s[14] = 300, s[15] = 600, s[16] = 300;
            s[24] = 500, s[25] = 1000, s[26] = 500;
            // Shot row 4 holds the same samples as the rest; its fold of 0 is what makes it an
            // empty stack.
            return stackOf(r, s, table == "Shot" && r == 4 ? 0 : 3);
        });
        // Started after makeMerge, which runs and ends its own capture.
        testing::internal::CaptureStdout();
        m_store = std::make_unique<GeometryStackManager>(VelmoraAppData::root_path_of(store()), m_merge);
    }
    void TearDown() override
    {
        // The failures of the test were printed into the capture.
        const std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) std::cout << out;
    }

    // The column of both current tables, shots first.
    std::vector<double> picks(const std::string& column)
    {
        std::vector<double> v;
        for (const auto& t : {m_store->current_shot_table(), m_store->current_station_table()}) {
            const int32_t c = t->column_index(column, -1);
            // A missing column reads as -1, a value no test expects, so the comparison fails
            // instead of a bad index being used.
            for (int64_t r = 0; r < t->row_count(); ++r) v.push_back(c < 0 ? -1.0 : t->getDouble(uint64_t(r), c));
        }
        return v;
    }
    static std::vector<double> expected(double value)
    {
        // 8 shots and 5 stations; shots come first, so index 4 is shot row 4.
        std::vector<double> v(13, value);
        v[4] = 0.0;  // no peak on the empty stack: -9999, stored as 0
        return v;
    }

    std::unique_ptr<GeometryStackManager> m_store;
};

}  // namespace

TEST_F(StackPickersTest, NearestTimePicksTakeTheEarlierOfTwoEquallyNearPeaks)
{
    // 40 ms is 10 ms from both peaks, at 30 and 50 ms.
    m_store->computeNearestTimePicks_group_by_column(1, 40.0, 0, "LineNumber", "PointNumber", nullptr);
    EXPECT_EQ(picks("Pick_NearestTime"), expected(30.0));
    // In memory only, until the caller saves the column.
    const auto onDisk = TableFileManager(VelmoraAppData::root_path_of(branchFolder(1) + "/ShotTable"), "Shot").table_load();
    EXPECT_DOUBLE_EQ(onDisk->getDouble(0, onDisk->column_index("Pick_NearestTime", -1)), 0.0);
    EXPECT_TRUE(m_store->column_save(1, "Pick_NearestTime"));
    const auto saved = TableFileManager(VelmoraAppData::root_path_of(branchFolder(1) + "/StationTable"), "Station").table_load();
    EXPECT_DOUBLE_EQ(saved->getDouble(2, saved->column_index("Pick_NearestTime", -1)), 30.0);

    // 47 ms is 3 ms from the later peak and 17 ms from the earlier. The 8 shots fall into runs of
    // 3, 3 and 2.
    m_store->computeNearestTimePicks_group_by_count(1, 47.0, 0, "Easting", "Northing", 3, nullptr);
    EXPECT_EQ(picks("Pick_NearestTime"), expected(50.0)) << "runs of three rows cover every row";
}

TEST_F(StackPickersTest, ThresholdFractionsAreLimitedAndOnsetsLeadThePeak)
{
    struct Case {
        double fraction;
        double pick;
    };
    // Of the maximum of 1000, 0.5 asks for 500, which the peak of 600 meets, while 0.7 asks for
    // 700 and passes on to 50 ms. Unlimited, 1.5 would ask for 1500, which no peak reaches.
    for (const Case& c : {Case{0.5, 30.0}, Case{1.5, 50.0}, Case{0.0, 30.0}, Case{0.7, 50.0}}) {
        SCOPED_TRACE(c.fraction);
        m_store->computeThresholdPicks_group_by_count(1, c.fraction, 0, "Easting", "Northing", 100, nullptr);
        EXPECT_EQ(picks("Pick_Threshhold"), expected(c.pick));
    }
    m_store->computeOnsetPicks_group_by_column(1, 0.5, "LineNumber", "Easting", nullptr);
    const std::vector<double> onset = picks("Pick_AmplitudeOnset");
    ASSERT_EQ(onset.size(), 13u);
    for (size_t i = 0; i < onset.size(); ++i) {
        if (i == 4) continue;
        // 500 is reached between 28 ms (300) and 30 ms (600).
        EXPECT_NEAR(onset[i], 28.0 + 2.0 * 200.0 / 300.0, 1e-4) << i;
    }
}

TEST_F(StackPickersTest, NoGroupsOrNoCountPickNothing)
{
    m_store->computeNearestTimePicks_group_by_count(1, 40.0, 0, "Easting", "Northing", 0, nullptr);
    m_store->computeNearestTimePicks_group_by_column(1, 40.0, 0, "NoSuchColumn", "Easting", nullptr);
    // The store was written with zero picks, so zeros here mean that neither call stored a pick.
    EXPECT_EQ(picks("Pick_NearestTime"), std::vector<double>(13, 0.0));
}
