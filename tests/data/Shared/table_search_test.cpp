/*
 * Checks the questions a table answers about its rows: the nearest point, a list of near points, a
 * search by line and point, rows by value, column ranges, and a profile interpolated along a line.
 * The closest row searches leave their answer in fields of the table, so each search overwrites
 * the last one; the others return a result or fill what the caller passes in. Some searches add
 * columns that the table lacks. Most tables come from geometry, with coordinates small enough to
 * work out by hand.
 */
#include "data/Shared/table.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

using Strings = std::vector<std::string>;

// One input row. The defaults let a test give only the ID and the coordinates.
struct Point {
    int64_t id;
    double e, n;
    int32_t line = 0, point = 0, killed = 0;
};

// A geometry table named `name` with the ID, Easting and Northing columns
// and, when asked, LineNumber, PointNumber and Killed.
std::shared_ptr<Table> geometry(const std::string& name, const std::vector<Point>& points, bool linePoint,
                                bool killed = false)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(points.size()));
    // The name of the ID column follows the table's name, as in "StationID" for "Station".
    const int32_t id = t->column_add(name + "ID", ColumnType::Int64);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    // Optional columns get -1 when they are not asked for, and the loop skips them.
    const int32_t l = linePoint ? t->column_add(Hdr::LineNumber, ColumnType::Int32) : -1;
    const int32_t p = linePoint ? t->column_add(Hdr::PointNumber, ColumnType::Int32) : -1;
    const int32_t k = killed ? t->column_add(Hdr::Killed, ColumnType::Int32) : -1;
    for (size_t r = 0; r < points.size(); ++r) {
        t->putInt64(r, id, points[r].id);
        t->putDouble(r, e, points[r].e);
        t->putDouble(r, n, points[r].n);
        if (l >= 0) t->putInt32(r, l, points[r].line);
        if (p >= 0) t->putInt32(r, p, points[r].point);
        if (k >= 0) t->putInt32(r, k, points[r].killed);
    }
    return t;
}

}  // namespace

TEST(TableSearch, ClosestRow)
{
    // Rows 1 and 2 lie at the same distance from (0, 0): the earlier wins.
    auto t = geometry("Station", {{10, 5, 5, 7, 70}, {20, 3, 0, 8, 80}, {30, 0, 3, 9, 90}}, true);
    // Row 0 is about 7.07 away and the other two are 3 away, so only the rule for ties decides
    // between them.
    t->closest_row(0, 0);
    EXPECT_TRUE(t->m_closestFound);
    EXPECT_EQ(t->m_closestRow, 1);
    EXPECT_EQ(t->m_closestID, 20);
    EXPECT_EQ(t->m_closestDistance, 3.0);
    EXPECT_EQ(t->m_closestEasting, 3.0);
    EXPECT_EQ(t->m_closestNorthing, 0.0);
    EXPECT_EQ(t->m_closestLineNumber, 8);
    EXPECT_EQ(t->m_closestPointNumber, 80);

    // Without LineNumber and PointNumber they are added (int64, 0).
    auto bare = geometry("Shot", {{1, 0, 0}, {2, 10, 10}}, false);
    // Row 1 is about 1.4 away and row 0 about 12.7. The search also changes the table, as the two
    // type checks below show.
    bare->closest_row(9, 9);
    EXPECT_EQ(bare->m_closestRow, 1);
    EXPECT_EQ(bare->m_closestLineNumber, 0);
    EXPECT_EQ(bare->column_type_of(Hdr::LineNumber), ColumnType::Int64);
    EXPECT_EQ(bare->column_type_of(Hdr::PointNumber), ColumnType::Int64);

    // Without coordinates nothing is found, and an earlier result is reset.
    bare->column_drop(Hdr::Northing);
    bare->closest_row(0, 0);
    // Row 0 is also a valid answer, so a caller has to test m_closestFound before using the other
    // fields.
    EXPECT_FALSE(bare->m_closestFound);
    EXPECT_EQ(bare->m_closestRow, 0);
    EXPECT_EQ(bare->m_closestID, 0);
}

TEST(TableSearch, ClosestRowMasked)
{
    auto t = geometry("Station", {{1, 0, 0}, {2, 1, 0}, {3, 5, 0}}, false);
    // With 10 flags the mask covers the three rows here, but not the 12 rows of the table further
    // down.
    auto mask = std::make_shared<Array_Bool_1D>(3);  // 10 flags
    mask->fill(true);
    mask->set(0, false);
    // Row 0 lies exactly on the searched point and would win if its false flag did not exclude it.
    t->closest_row_masked(0, 0, mask);
    EXPECT_EQ(t->m_closestID, 2);

    mask->fill(false);
    t->closest_row_masked(0, 0, mask);
    EXPECT_FALSE(t->m_closestFound);

    // Fewer flags than rows (or none): every row is searched.
    Table big("Station", 12);
    big.column_add(Hdr::Easting, ColumnType::Double);
    big.column_add(Hdr::Northing, ColumnType::Double);
    // Column 0 is Easting. The mask is all false at this point, so finding row 11 proves that a
    // mask that is too short is ignored as a whole, not applied to the rows it covers.
    big.putDouble(11, 0, -1);
    big.closest_row_masked(-1, 0, mask);
    EXPECT_EQ(big.m_closestRow, 11);
    t->closest_row_masked(0, 0, nullptr);
    EXPECT_EQ(t->m_closestID, 1);
}

TEST(TableSearch, ClosestElements)
{
    // The distances from ID 100 equal the other IDs: 5 for ID 5, down to 1 for ID 1. The reference
    // itself, at distance 0, must not appear in its own list.
    auto t = geometry("Station", {{100, 0, 0}, {5, 0, 5}, {4, 4, 0}, {3, 0, -3}, {2, -2, 0}, {1, 1, 0}}, false);
    auto list = t->closest_elements(100, 3, 1000);
    EXPECT_EQ(list->m_referenceID, 100);
    EXPECT_EQ(list->m_maxCount, 3);
    auto ids = list->m_elements;
    // Sorted first, so the test does not depend on the order in which the list holds its elements.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::pair<int64_t, double>>{{1, 1}, {2, 2}, {3, 3}}));

    // The radius limits the list before the count does: only distances 1 and 2 lie within 2.5. An
    // unknown reference ID or a count of 0 gives an empty list, not a null one.
    EXPECT_EQ(t->closest_elements(100, 10, 2.5)->m_elements.size(), 2u);
    EXPECT_TRUE(t->closest_elements(999, 3, 1000)->m_elements.empty());
    EXPECT_TRUE(t->closest_elements(100, 0, 1000)->m_elements.empty());
}

TEST(TableSearch, SearchLinePoint)
{
    auto t = geometry("Station", {{1, 0, 0, 20, 100}, {2, 0, 0, 19, 100}, {3, 0, 0, 10, 105}, {4, 0, 0, 10, 100}},
                      true);
    // Filled beforehand to show that the search replaces old contents and does not append to them.
    std::vector<int32_t> ids = {99};
    Strings labels = {"old"};
    t->search_line_point(10, 100, ids, labels);
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 2, 3}));
    EXPECT_EQ(labels, (Strings{"4 (exact) 10 100 0", "2 (close) 19 100 0", "3 (close) 10 105 0"}));
    EXPECT_EQ(t->column_type_of(Hdr::PointIndex), ColumnType::Int32);
    // Lines at the ends of the int32 range are far from any searched line.
    t->putInt32(1, t->column_index(Hdr::LineNumber, -1), INT32_MIN);
    // The difference 1000000000 - INT32_MIN is 3147483648, more than an int32 can hold, so the
    // distance between lines needs wider arithmetic.
    t->search_line_point(1000000000, 100, ids, labels);
    EXPECT_TRUE(ids.empty());
    t->search_line_point(-1000000000, 100, ids, labels);
    EXPECT_TRUE(ids.empty());

    // Line and point held as doubles give the same answer.
    auto d = std::make_shared<Table>("Station", 4);
    const int32_t id = d->column_add("StationID", ColumnType::Int64);
    const int32_t l = d->column_add(Hdr::LineNumber, ColumnType::Double);
    const int32_t p = d->column_add(Hdr::PointNumber, ColumnType::Double);
    const int32_t rows[4][3] = {{1, 20, 100}, {2, 19, 100}, {3, 10, 105}, {4, 10, 100}};
    for (uint64_t r = 0; r < 4; ++r) {
        d->putInt64(r, id, rows[r][0]);
        d->putDouble(r, l, rows[r][1]);
        d->putDouble(r, p, rows[r][2]);
    }
    d->search_line_point(10, 100, ids, labels);
    EXPECT_EQ(labels, (Strings{"4 (exact) 10 100 0", "2 (close) 19 100 0", "3 (close) 10 105 0"}));

    auto noLines = geometry("Station", {{1, 0, 0}}, false);
    // Both vectors still hold the previous answer, so they must be cleared even when the table has
    // no lines to search.
    noLines->search_line_point(0, 0, ids, labels);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(labels.empty());
}

TEST(TableSearch, RowsWithValueAndUniqueValues)
{
    Table t("Shot", 4);
    const int32_t c = t.column_add("V", ColumnType::Double);
    const double values[] = {3, 1, 3, 2.4};
    for (uint64_t r = 0; r < 4; ++r) t.putDouble(r, c, values[r]);
    // Values come back as sorted integers without duplicates: 2.4 becomes 2, and the two 3s appear
    // once.
    EXPECT_EQ(t.unique_values("V"), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(t.rows_with_value(3, "V"), (std::vector<int64_t>{0, 2}));
    Reports reports;
    EXPECT_TRUE(t.unique_values("Missing").empty());
    EXPECT_TRUE(t.rows_with_value(3, "Missing").empty());
    EXPECT_EQ(reports.messages(), (Strings{"No column", "No column"}));
}

TEST(TableSearch, RangesOfColumns)
{
    auto a = geometry("Shot", {{1, -5, 0}, {2, 7, 0}}, false);
    auto b = geometry("Station", {{1, 12, 0}}, false);
    auto bounds = std::make_shared<Bounds>();
    Table::column_update_bounds(a, bounds, Hdr::Easting);
    EXPECT_EQ(bounds->min, -5.0);
    EXPECT_EQ(bounds->max, 7.0);
    // Null bounds are accepted, and a missing column leaves the bounds as they were.
    Table::column_update_bounds(b, nullptr, Hdr::Easting);
    Table::column_update_bounds(a, bounds, "Missing");
    EXPECT_EQ(bounds->max, 7.0);

    testing::internal::CaptureStdout();
    // The range spans both tables: -5 comes from the first and 12 from the second. With no values
    // at all it is printed as 0 to 0.
    Table::range_print(a, b, Hdr::Easting, "X");
    Table::range_print(a, nullptr, "Missing", "Y");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Table::range_print  X column Easting min -5 max 12\n"
              "Table::range_print  Y column Missing min 0 max 0\n");
}

TEST(TableSearch, GeometryBounds)
{
    // The first point is marked killed. Were it counted, both minimums would be 0 instead of 1000
    // and 5000.
    std::vector<Point> points = {{1, 0, 0, 0, 0, 1}, {2, 1000, 6000}, {3, 2000, 5000}, {4, 1500, 5500}};
    auto t = geometry("Station", points, false, true);
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    Table::geometry_bounds(t, x, y);
    EXPECT_EQ(x->min, 1000.0);
    EXPECT_EQ(x->max, 2000.0);
    EXPECT_EQ(y->min, 5000.0);
    EXPECT_EQ(y->max, 6000.0);

    // A missing Northing: -9999 for every row, one report for the call.
    Table::geometry_bounds(t, nullptr, y);
    // With 500 rows, a report made per row could not go unnoticed. Easting still gives its proper
    // range.
    auto many = geometry("Station", std::vector<Point>(500, {1, 3, 4}), false);
    many->column_drop(Hdr::Northing);
    auto x2 = std::make_shared<Bounds>();
    auto y2 = std::make_shared<Bounds>();
    Reports reports;
    Table::geometry_bounds(many, x2, y2);
    EXPECT_EQ(reports.messages(), Strings{"invalid"});
    EXPECT_EQ(x2->max, 3.0);
    EXPECT_EQ(y2->min, -9999.0);
    EXPECT_EQ(y2->max, -9999.0);
}

TEST(TableSearch, ColumnProfile)
{
    auto a = geometry("Shot", {{1, 0, 0}, {2, 100, 0}}, false);
    a->column_set_double("Velocity", 0);
    a->putDouble(0, a->column_index("Velocity", -1), 1000);
    a->putDouble(1, a->column_index("Velocity", -1), 2000);

    // Three samples are asked for but ten come back, the smallest length; the request for 1000000
    // further down is cut to 100000.
    const auto p = Table::column_profile(0, 0, 100, 0, 3, 5, "Velocity", a, nullptr);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->length, 10u);
    EXPECT_NEAR(p->m_data[0], 1000, 0.1);
    EXPECT_NEAR(p->m_data[9], 2000, 0.1);
    for (int i = 0; i < 9; ++i) EXPECT_LT(p->m_data[i], p->m_data[i + 1]) << i;
    // Samples i and 9 - i lie at mirrored places between the two points, so their weights swap and
    // each pair sums to 1000 + 2000.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(p->m_data[i] + p->m_data[9 - i], 3000, 1e-6) << i;
    EXPECT_EQ(Table::column_profile(0, 0, 1, 0, 1000000, 5, "Velocity", a, nullptr)->length, 100000u);
    EXPECT_FALSE(Table::column_profile(0, 0, 1, 0, 10, 5, "Missing", a, a));
    // A table without the column takes no part, whichever side it is on.
    auto lacking = geometry("Station", {{1, 50, 0}, {2, 60, 0}}, false);
    // The profile from the first table alone is the reference. Both orders must match it exactly,
    // so a table without the column must not add even a tiny weight.
    const auto alone = Table::column_profile(0, 0, 100, 0, 10, 5, "Velocity", a, nullptr);
    for (const auto& both : {Table::column_profile(0, 0, 100, 0, 10, 5, "Velocity", a, lacking),
                             Table::column_profile(0, 0, 100, 0, 10, 5, "Velocity", lacking, a)}) {
        ASSERT_TRUE(both);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(both->m_data[i], alone->m_data[i]) << i;
    }
    EXPECT_FALSE(Table::column_profile(0, 0, 1, 0, 10, 5, "Velocity", lacking, nullptr));

    // Far from every point the second table's rows keep a weight of 1e-20:
    // its plain mean prevails over the first table's nearer rows.
    auto b = geometry("Station", {{1, 0, 1e9}, {2, 10, 1e9}}, false);
    b->column_set_double("Velocity", 300);
    b->putDouble(1, b->column_index("Velocity", -1), 500);
    const auto far = Table::column_profile(0, 1e12, 10, 1e12, 10, 1, "Velocity", a, b);
    // The mean of 300 and 500 is 400; any noticeable share of the first table's 1000 and 2000
    // would pull it higher.
    EXPECT_NEAR(far->m_data[0], 400, 1e-6);

    // A zero radius puts its whole weight on a point at the sample.
    const auto sharp = Table::column_profile(0, 0, 100, 0, 10, 0, "Velocity", a, nullptr);
    // Sample 0 lies on the first point, where distance and radius are both zero. The result must
    // be exactly 1000, and a sample between the points must still be a number.
    EXPECT_EQ(sharp->m_data[0], 1000);
    EXPECT_FALSE(std::isnan(sharp->m_data[5]));

    // A missing Northing is one report for the whole profile.
    auto noNorth = geometry("Shot", std::vector<Point>(200, {1, 0, 0}), false);
    noNorth->column_set_double("Velocity", 1);
    noNorth->column_drop(Hdr::Northing);
    Reports reports;
    // With 200 rows and 50 samples, the missing column must be noticed once, outside the loops
    // over rows and samples.
    Table::column_profile(0, 0, 100, 0, 50, 5, "Velocity", noNorth, nullptr);
    EXPECT_EQ(reports.messages(), Strings{"invalid"});
}
