/*
 * Checks how a merge reports shots lying close together, reads and applies a kill list, and
 * replaces out-of-range values by interpolation. The report text and the list reading are tested
 * through static calls on bare tables and strings, while the other tests work on a SmallMerge with
 * its own folder. Where saving matters, a test either reopens the merge before reading cells or
 * compares the folder's bytes before and after. Starting values are therefore written first, and
 * signal spies and folder snapshots are set up only after them.
 */
#include "data/ProgramLogic/program_merge.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/merge_flags_testing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::SmallMerge;
using Tarnwick::Test::cellOf;

namespace {

std::shared_ptr<Table> shotsAt(const std::vector<std::pair<double, double>>& points)
{
    auto t = Test::pointTable("Shot", 1, static_cast<int32_t>(points.size()));
    for (size_t r = 0; r < points.size(); ++r) {
        t->putDouble(r, t->column_index(Hdr::Easting, -1), points[r].first);
        t->putDouble(r, t->column_index(Hdr::Northing, -1), points[r].second);
        t->putInt32(r, t->column_index(Hdr::LineNumber, -1), 10);
    }
    return t;
}

}  // namespace

TEST(ProgramMergeKills, DuplicateShotsReportPairsCloserThanTenUnits)
{
    // Known answer: 9.5 apart is reported, exactly 10 is not, and the second
    // shot starts its own group with the third.
    auto shots = shotsAt({{0, 0}, {0, 9.5}, {0, 10}, {500, 500}});
    // A group's heading starts with the row index, counted from 0, so row 0 has ID 1. Each pair
    // appears once, under its earlier row: row 2 gets no group of its own, and the far shot at
    // 500, 500 is absent.
    EXPECT_EQ(Program_Merge::shot_duplicates_text(shots),
              "0, ID = 1, Line = 10, Point = 100\n"
              "\t1, ID = 2, Line = 10, Point = 101, Distance = 9.5\n"
              "1, ID = 2, Line = 10, Point = 101\n"
              "\t2, ID = 3, Line = 10, Point = 102, Distance = 0.5\n");

    // Three at one place: the first with two pairs, then the second with the third.
    EXPECT_EQ(Program_Merge::shot_duplicates_text(shotsAt({{5, 5}, {5, 5}, {5, 5 + 1.0 / 3}})),
              "0, ID = 1, Line = 10, Point = 100\n"
              "\t1, ID = 2, Line = 10, Point = 101, Distance = 0\n"
              "\t2, ID = 3, Line = 10, Point = 102, Distance = 0.333333\n"
              "1, ID = 2, Line = 10, Point = 101\n"
              "\t2, ID = 3, Line = 10, Point = 102, Distance = 0.333333\n");

    // A missing column reads -9999 in every row.
    auto bare = shotsAt({{0, 0}, {1, 0}});
    // The two shots are 1 apart, so the pair is still reported and only the line value changes.
    bare->column_drop(Hdr::LineNumber);
    EXPECT_EQ(Program_Merge::shot_duplicates_text(bare),
              "0, ID = 1, Line = -9999, Point = 100\n\t1, ID = 2, Line = -9999, Point = 101, Distance = 1\n");
}

TEST(ProgramMergeKills, DuplicateReportIsWrittenIntoTheMergeFolder)
{
    SmallMerge merge(3, 3);  // shots 10 apart: none reported
    const std::string file = merge->shot_duplicates_report();
    EXPECT_EQ(file, merge.m_folder + "/shot_duplicates.txt");
    std::vector<std::string> lines;
    // The read has to succeed, so the file must exist even when there is no pair to report.
    ASSERT_TRUE(VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(file), lines, true));
    EXPECT_TRUE(lines.empty() || (lines.size() == 1 && lines[0].empty()));
}

TEST(ProgramMergeKills, EchosKillListPieces)
{
    struct Case {
        std::vector<std::string> lines;
        std::set<int32_t> expected;
        int64_t skipped;
    };
    // In the first case "x12" gives 0 because a letter comes before any digit, and "-5" gives 5
    // because the minus is dropped, just as "4-2" becomes 42.
    const std::vector<Case> cases = {
        {{"1001, 1002 1003", "x12", "-5"}, {1001, 1002, 1003, 0, 5}, 0},
        // Runs of blanks, a comma without a blank (dropped, not a separator),
        // a piece's number ends at its first letter.
        {{"  7   8,9  ", "12ab3", "4-2"}, {7, 89, 12, 42}, 0},
        // Too large for 64 bits, and too large for a point number.
        {{"99999999999999999999999 2147483648 2147483647 3"}, {2147483647, 3}, 2},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, a count no case expects, so the call must set it even when nothing is
        // skipped.
        int64_t skipped = -1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Program_Merge::echos_kill_set(c.lines, skipped), c.expected) << c.lines.size();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(skipped, c.skipped);
        // Something is printed exactly when a number was skipped.
        EXPECT_EQ(out.empty(), c.skipped == 0) << out;
    }
}

TEST(ProgramMergeKills, KillListMatchesPointNumberThenPointIndexAndSaves)
{
    SmallMerge merge(4, 2);  // shots 1000..1003, points 100..103, index 1
    auto shots = merge->shot_table();
    ASSERT_TRUE(merge->columns_write(shots, {Hdr::PointIndex}, [](Table& t) {
        // Gives the rows the indexes 50 to 53, which overlap none of the point numbers 100 to 103,
        // so each listed number can match in one way only.
        for (uint64_t r = 0; r < 4; ++r) t.putInt32(r, t.column_index(Hdr::PointIndex, -1), 50 + int32_t(r));
    }));
    ASSERT_TRUE(Tarnwick::Test::flagsSet(*merge, shots, Hdr::Killed, 0));
    ASSERT_TRUE(Tarnwick::Test::flagsSet(*merge, merge->station_table(), Hdr::Killed, 0));
    // 101 is the point number of row 1. No point is numbered 53, so it matches by index and kills
    // row 3, which gives 0, 1, 0, 1 below.
    EXPECT_TRUE(merge->geometry_kill_listed_shots({101, 53}));
    merge.reopen();
    std::vector<double> killed;
    for (int64_t id = 1000; id < 1004; ++id) killed.push_back(cellOf(*merge->shot_table(), id, Hdr::Killed));
    EXPECT_EQ(killed, (std::vector<double>{0, 1, 0, 1}));
    // The list applies to shots only, so a station must not end up killed.
    EXPECT_NE(cellOf(*merge->station_table(), 2000, Hdr::Killed), 1);
}

TEST(ProgramMergeKills, InterpolateBadValues)
{
    SmallMerge merge(5, 5);
    ASSERT_TRUE(merge->columns_write(merge->shot_table(), {"Elev"}, [](Table& t) {
        t.column_set_double("Elev", 20.0);
        // Row 2 is shot 1002. Its 5000 lies outside the range -999 to 999 passed below, and as all
        // its neighbours hold 20, the interpolated value must be 20 too.
        t.putDouble(2, t.column_index("Elev", -1), 5000.0);
    }));
    ASSERT_TRUE(
        merge->columns_write(merge->station_table(), {"Elev"}, [](Table& t) { t.column_set_double("Elev", 20.0); }));
    QSignalSpy modified(merge.m_merge.get(), &Program_Merge::signal_database_modified);
    testing::internal::CaptureStdout();
    bool stored = false;
    EXPECT_TRUE(merge->geometry_interpolate_bad("Elev", -999, 999, stored));
    EXPECT_TRUE(stored);
    testing::internal::GetCapturedStdout();
    // One signal covers the whole call, though it handles both shots and stations.
    EXPECT_EQ(modified.count(), 1);
    merge.reopen();
    EXPECT_NEAR(cellOf(*merge->shot_table(), 1002, "Elev"), 20.0, 1e-4);
    EXPECT_NEAR(cellOf(*merge->station_table(), 2002, "Elev"), 20.0, 1e-4);
}

TEST(ProgramMergeKills, InterpolateWithoutCoordinatesChangesNothing)
{
    SmallMerge merge(3, 3);
    for (const auto& t : {merge->shot_table(), merge->station_table()}) {
        ASSERT_TRUE(merge->columns_write(t, {Hdr::Easting, Hdr::Northing, "Elev"}, [](Table& w) {
            w.column_set_double(Hdr::Easting, -9999.0);
            w.column_set_double(Hdr::Northing, -9999.0);
            // Every value is out of range, so each row would need replacing and only the lack of
            // coordinates prevents it.
            w.column_set_double("Elev", 5000.0);
        }));
        ASSERT_TRUE(Tarnwick::Test::flagsSet(*merge, t, Hdr::Killed, 1));  // no live row: no coordinates
    }
    const auto before = Tarnwick::Test::folderBytes(merge.m_folder);
    QSignalSpy modified(merge.m_merge.get(), &Program_Merge::signal_database_modified);
    testing::internal::CaptureStdout();
    bool stored = false;
    EXPECT_FALSE(merge->geometry_interpolate_bad("Elev", -999, 999, stored));
    // The two results are separate: the call returns false because nothing was interpolated, while
    // stored turns true because no save failed.
    EXPECT_TRUE(stored) << "nothing to save";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Interpolator_Geometry::interpolate NOT VALID"), std::string::npos) << out;
    EXPECT_EQ(modified.count(), 0);
    // This looks at the table in memory, the next check at the files on disk.
    EXPECT_EQ(cellOf(*merge->shot_table(), 1001, "Elev"), 5000.0);
    EXPECT_EQ(Tarnwick::Test::folderBytes(merge.m_folder), before) << "nothing stored";
}
