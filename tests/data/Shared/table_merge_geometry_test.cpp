/*
 * Checks the union of shot tables that a merger builds up over several merge calls, with rows
 * identified by line, point and index. The first row of a key is kept. A later row with the same
 * key is not added but recorded as a repeat, and also as a conflict when it lies too far from the
 * kept row. The merged table, the key map and both lists live in the merger until clear, so the
 * order of the calls decides which rows and columns survive.
 */
#include "data/Shared/table_merge_geometry.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// One input row: the ID, the line and point of its key, then Easting and Northing.
struct Point {
    int64_t id, line, point;
    double e, n;
};

// A shot table of the points (PointIndex 0) with a text label per row.
std::shared_ptr<Table> shots(const std::vector<Point>& points, bool withIndex = true)
{
    auto t = std::make_shared<Table>("Shot", static_cast<int64_t>(points.size()));
    const int32_t id = t->column_add(Hdr::ShotID, ColumnType::Int64);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    // The value -1 stands for a column that was left out, and the loop tests it before writing.
    const int32_t index = withIndex ? t->column_add(Hdr::PointIndex, ColumnType::Int32) : -1;
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    // The label is made from the row's ID, so comparing both columns after a merge shows whether
    // text cells moved along with their rows.
    const int32_t label = t->column_add("Label", ColumnType::Text);
    for (uint64_t r = 0; r < points.size(); ++r) {
        t->putInt64(r, id, points[r].id);
        t->putInt64(r, line, points[r].line);
        t->putInt64(r, point, points[r].point);
        if (index >= 0) t->putInt32(r, index, 0);
        t->putDouble(r, e, points[r].e);
        t->putDouble(r, n, points[r].n);
        t->putString(r, label, "L" + std::to_string(points[r].id));
    }
    return t;
}

// Reads a column as text whatever its type, so one comparison covers values, row order and row
// count. An absent column gives "missing" once per row, which keeps the row count visible.
std::vector<std::string> column(Table& t, const std::string& name)
{
    std::vector<std::string> out;
    const int32_t c = t.column_index(name, -1);
    for (int64_t r = 0; r < t.row_count(); ++r) out.push_back(c < 0 ? "missing" : t.getString(r, c));
    return out;
}

}  // namespace

TEST(TableMergeGeometry, DisjointTablesKeepEveryRowFirstTableFirst)
{
    Table_Merge_Geometry merger;
    // A null table is ignored: the merged table is not created until a real one arrives.
    merger.merge(nullptr);
    EXPECT_FALSE(merger.m_merged);
    merger.merge(shots({{1, 10, 100, 0, 0}, {2, 10, 101, 5, 0}}));
    auto second = shots({{3, 11, 100, 0, 50}});
    second->column_set_double("Extra", 1.0);
    merger.merge(second);
    ASSERT_TRUE(merger.m_merged);
    EXPECT_EQ(column(*merger.m_merged, Hdr::ShotID), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(column(*merger.m_merged, "Label"), (std::vector<std::string>{"L1", "L2", "L3"}));
    EXPECT_EQ(merger.m_merged->column_type_of(Hdr::LineNumber), ColumnType::Int32);
    EXPECT_FALSE(merger.m_merged->column_exists("Extra")) << "the first table fixes the columns";
    EXPECT_TRUE(merger.m_repeats.empty());
    EXPECT_TRUE(merger.m_conflicts.empty());
    EXPECT_EQ(merger.m_rowByKey.size(), 3u);
    EXPECT_EQ(merger.m_repeatedIDs, 0);
}

TEST(TableMergeGeometry, RepeatsAndConflictsByDistance)
{
    struct Case {
        double offset;
        size_t conflicts;
        const char* printed;
    };
    // The kept row lies at (0, 0) and the repeat at (0, offset), so the distance equals the
    // offset. A distance of 2 is tolerated and 4 is a conflict; both count as repeats and both set
    // the largest shift.
    const Case cases[] = {{2.0, 0, ""}, {4.0, 1, "Table_Merge_Geometry::merge  dist 4 line 10 point 100 index 0\n"}};
    for (const Case& c : cases) {
        Table_Merge_Geometry merger;
        merger.merge(shots({{1, 10, 100, 0, 0}}));
        testing::internal::CaptureStdout();
        merger.merge(shots({{7, 10, 100, 0, c.offset}}));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.offset;
        EXPECT_EQ(merger.m_repeats.size(), 1u) << c.offset;
        EXPECT_EQ(merger.m_conflicts.size(), c.conflicts) << c.offset;
        EXPECT_DOUBLE_EQ(merger.largest_shift({10, 100, 0}), c.offset);
        EXPECT_EQ(column(*merger.m_merged, Hdr::ShotID), (std::vector<std::string>{"1"})) << "the kept row stays";
    }
}

TEST(TableMergeGeometry, NineConflictLinesAtMostUntilCleared)
{
    // Twelve keys, each moved by 10 in Easting. Merging the moved rows twice gives 2 * 12 = 24
    // conflicts, because each pass is measured against the kept rows.
    std::vector<Point> first, moved;
    for (int64_t p = 0; p < 12; ++p) {
        first.push_back({p, 10, p, 0, 0});
        moved.push_back({100 + p, 10, p, 10, 0});
    }
    Table_Merge_Geometry merger;
    merger.merge(shots(first));
    testing::internal::CaptureStdout();
    merger.merge(shots(moved));
    merger.merge(shots(moved));
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("dist 10"); at != std::string::npos; at = out.find("dist 10", at + 1)) ++lines;
    // The limit of nine lines spans both calls, while the lists go on growing past it.
    EXPECT_EQ(lines, 9u) << out;
    EXPECT_EQ(merger.m_conflicts.size(), 24u);
    EXPECT_EQ(merger.m_repeats.size(), 24u);

    // After clear the merger is as new: the same merges give the same result.
    merger.clear();
    EXPECT_FALSE(merger.m_merged);
    testing::internal::CaptureStdout();
    merger.merge(shots(first));
    merger.merge(shots(moved));
    // Point 8 is the ninth conflict, the last one printed. It can appear only if clear also reset
    // the count of printed lines, which the earlier merges had used up.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("dist 10 line 10 point 8"), std::string::npos);
    EXPECT_EQ(merger.m_conflicts.size(), 12u);
    EXPECT_EQ(merger.m_merged->row_count(), 12);
}

TEST(TableMergeGeometry, MissingPointIndexAndRepeatedKeysWithinOneTable)
{
    Table_Merge_Geometry merger;
    auto table = shots({{1, 10, 100, 0, 0}, {2, 10, 100, 1, 0}}, false);
    // The call changes its argument: the caller's table has a PointIndex column afterwards.
    merger.merge(table);
    EXPECT_EQ(table->column_type_of(Hdr::PointIndex), ColumnType::Int64) << "added to the table";
    EXPECT_EQ(merger.m_rowByKey.count({10, 100, 0}), 1u);
    EXPECT_EQ(merger.m_repeats.size(), 1u);
    EXPECT_EQ(column(*merger.m_merged, Hdr::ShotID), (std::vector<std::string>{"1"}));
    EXPECT_EQ(column(*merger.m_merged, Hdr::PointIndex), (std::vector<std::string>{"missing"}))
        << "the first table had no such column";
}

// Projects number their shots from 1 each: their IDs collide in the merged
// table. They are counted and named, not renumbered.
TEST(TableMergeGeometry, RepeatedIDsAreCountedNotRenumbered)
{
    Table_Merge_Geometry merger;
    merger.merge(shots({{1, 10, 100, 0, 0}, {2, 10, 101, 5, 0}}));
    testing::internal::CaptureStdout();
    merger.merge(shots({{1, 20, 100, 0, 50}, {3, 20, 101, 5, 50}}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(merger.m_repeatedIDs, 1);
    EXPECT_NE(out.find("Table_Merge_Geometry::merge  repeated IDs 1 table Shot"), std::string::npos) << out;
    EXPECT_EQ(column(*merger.m_merged, Hdr::ShotID), (std::vector<std::string>{"1", "2", "1", "3"}));
}

// Rows in any order: the lookup next to the previous key must give the same
// union as a search of the whole map, repeats of this table's own new rows
// measured against those rows.
TEST(TableMergeGeometry, RowsOutOfOrderMergeAsSortedOnes)
{
    // Here ID 4 repeats point 103 at distance 5, a conflict, and ID 6 repeats point 105 at
    // distance 1. The second table adds only point 107; its points 104 and 103 are repeats at
    // distances 2 and 0, which makes four repeats in all.
    Table_Merge_Geometry merger;
    merger.merge(shots({{1, 10, 105, 0, 0}, {2, 10, 103, 0, 0}, {3, 10, 104, 0, 0}, {4, 10, 103, 5, 0},
                        {5, 10, 106, 0, 0}, {6, 10, 105, 0, 1}, {7, 9, 200, 0, 0}}));
    merger.merge(shots({{8, 10, 104, 0, 2}, {9, 10, 107, 0, 0}, {10, 10, 103, 0, 0}}));
    EXPECT_EQ(column(*merger.m_merged, Hdr::ShotID), (std::vector<std::string>{"1", "2", "3", "5", "7", "9"}));
    EXPECT_EQ(merger.m_repeats.size(), 4u);
    EXPECT_EQ(merger.m_conflicts, (std::vector<Table_Merge_Geometry::Key>{{10, 103, 0}}));
    EXPECT_DOUBLE_EQ(merger.largest_shift({10, 103, 0}), 5.0);
    EXPECT_DOUBLE_EQ(merger.largest_shift({10, 104, 0}), 2.0);
    // A key that was never repeated answers -1, which keeps it apart from a repeat at distance 0.
    EXPECT_DOUBLE_EQ(merger.largest_shift({10, 106, 0}), -1.0);
    // The map holds rows of the merged table: ID 7 was input row 6, but two repeats before it were
    // dropped, so it is row 4.
    EXPECT_EQ(merger.m_rowByKey.at({9, 200, 0}), 4);
}
