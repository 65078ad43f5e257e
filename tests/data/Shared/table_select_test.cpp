/*
 * Checks how a Table is sorted, filtered by a polygon or a value range, and copied. Many tests
 * start from stations(), a table of four rows, call one operation and compare the result as text
 * through texts() and columnNames(). The two sort tests on longer tables work out the expected row
 * order themselves with std::stable_sort and hold the sorted table against it. Several tests look
 * at the source table after the call as well, because some operations add a missing column to it
 * while others leave it alone. Rows are expected in source order wherever nothing sorts them.
 */
#include "data/Shared/table.h"

#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// Every row of the column as text ("missing" without the column).
std::vector<std::string> texts(Table& t, const std::string& name)
{
    // An absent column yields one "missing" per row, so a comparison fails with readable text and
    // no cell is read at index -1. A table without rows gives an empty list whether or not the
    // column exists.
    std::vector<std::string> out;
    const int32_t c = t.column_index(name, -1);
    for (int64_t r = 0; r < t.row_count(); ++r) out.push_back(c < 0 ? "missing" : t.getString(r, c));
    return out;
}

// Names come in table order, which the tests rely on when they check a carry list. The table's own
// column_names() would not do, as it returns the names sorted.
std::vector<std::string> columnNames(const Table& t)
{
    std::vector<std::string> names;
    for (int32_t c = 0; c < t.column_count(); ++c) names.push_back(t.column_name(c));
    return names;
}

// Four stations: ID, line and point keys, a position, a text label that is
// no number and one that is.
std::shared_ptr<Table> stations()
{
    // The three key columns have three different types, so sorting and selecting by them also
    // passes through the conversions between cell types.
    auto t = std::make_shared<Table>("Station", 4);
    const int32_t id = t->column_add(Hdr::StationID, ColumnType::Int32);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int64);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Float);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t label = t->column_add("Label", ColumnType::Text);
    const int32_t code = t->column_add("Code", ColumnType::Text);
    // Rows 0 and 3 share the keys (2, 5), which gives the sort a tie to keep in order. The
    // positions are the corners of a square with side 10, so a polygon can cut off the two eastern
    // stations, 11 and 12.
    const struct {
        int32_t id;
        int64_t line;
        float point;
        double e, n;
        const char* label;
        const char* code;
    } rows[] = {{10, 2, 5, 0, 0, "A", "12"}, {11, 1, 7, 10, 0, "B", "13"}, {12, 1, 3, 10, 10, "C", "14"},
                {13, 2, 5, 0, 10, "D", "15"}};
    for (uint64_t r = 0; r < 4; ++r) {
        t->putInt32(r, id, rows[r].id);
        t->putInt64(r, line, rows[r].line);
        t->putFloat(r, point, rows[r].point);
        t->putDouble(r, e, rows[r].e);
        t->putDouble(r, n, rows[r].n);
        t->putString(r, label, rows[r].label);
        t->putString(r, code, rows[r].code);
    }
    return t;
}

// Corners are passed once each, without repeating the first one at the end. Fewer than three
// points can be built too; the selection test uses that for a polygon that encloses nothing.
std::shared_ptr<Polygon> polygon(const std::vector<std::pair<double, double>>& points)
{
    auto p = std::make_shared<Polygon>();
    for (const auto& [x, y] : points) p->addPoint(x, y);
    return p;
}

}  // namespace

// ---- sort ---------------------------------------------------------------------------

TEST(TableSort, TwoKeysAscendingEqualKeysInSourceOrder)
{
    auto t = stations();
    // An empty carry list stands for all columns, in the order and with the types they have in the
    // source.
    const auto sorted = t->sort(Hdr::LineNumber, Hdr::PointNumber, {});
    // (2,5) (1,7) (1,3) (2,5) -> (1,3) (1,7) (2,5) (2,5), the two (2,5) rows
    // in their source order; text moves as text.
    EXPECT_EQ(texts(*sorted, Hdr::StationID), (std::vector<std::string>{"12", "11", "10", "13"}));
    // The labels name the source rows 2, 1, 0 and 3, so they show that whole rows moved and not
    // just the key cells.
    EXPECT_EQ(texts(*sorted, "Label"), (std::vector<std::string>{"C", "B", "A", "D"}));
    EXPECT_EQ(columnNames(*sorted), columnNames(*t));
    for (int32_t c = 0; c < t->column_count(); ++c) EXPECT_EQ(sorted->column_type(c), t->column_type(c));
    EXPECT_EQ(sorted->m_mapID.size(), 4u) << "the ID map is built";
    EXPECT_EQ(sorted->m_mapID.at(13), 3);
    EXPECT_EQ(texts(*t, "Label"), (std::vector<std::string>{"A", "B", "C", "D"})) << "the source keeps its rows";
}

// Keys a composite primary * M + secondary would misorder: negative and
// fractional values, every row killed, a secondary larger than the others.
TEST(TableSort, KeysCompareInOrderWhateverTheirValues)
{
    struct Row {
        double primary, secondary;
    };
    // By hand: the two (-2, 4) rows come first and stay as 3, 6; under 1.0 the secondary -1e9 puts
    // row 4 before row 1; under 1.5, -7 puts row 2 before row 0; the not-a-number primary of row 5
    // goes last.
    const std::vector<Row> rows = {{1.5, -3}, {1.0, 1e9}, {1.5, -7}, {-2, 4}, {1.0, -1e9},
                                   {std::numeric_limits<double>::quiet_NaN(), 0}, {-2, 4}};
    auto t = std::make_shared<Table>("Shot", static_cast<int64_t>(rows.size()));
    const int32_t p = t->column_add("P", ColumnType::Double);
    const int32_t s = t->column_add("S", ColumnType::Double);
    const int32_t order = t->column_add("Order", ColumnType::Int32);
    // All seven rows are marked killed and all seven are expected back: sorting does not drop
    // killed rows.
    t->column_set_int32(Hdr::Killed, 1);
    for (uint64_t r = 0; r < rows.size(); ++r) {
        t->putDouble(r, p, rows[r].primary);
        t->putDouble(r, s, rows[r].secondary);
        t->putInt32(r, order, static_cast<int32_t>(r));
    }
    // The keys are not in the carry list, so sorting by a column does not require carrying it.
    // Each "Order" cell holds its source row number, which makes the result readable as a
    // permutation.
    const auto sorted = t->sort("P", "S", {"Order"});
    EXPECT_EQ(texts(*sorted, "Order"), (std::vector<std::string>{"3", "6", "4", "1", "2", "0", "5"}));
}

// A table long enough for the digit sort: keys drawn from a pool of awkward
// values (both zeros, infinities, not-a-number, denormals, negatives,
// fractions, huge magnitudes) come out in the order the plain comparison
// (not-a-number after every number, equal keys in source order) gives, and
// the scrambled, partly negative IDs map to their sorted rows.
TEST(TableSort, LongTablesOrderAsThePlainComparisonDoes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The 19 values form at most 361 key pairs, so 5000 rows are certain to contain ties. 0.0 and
    // -0.0 count as equal and have to stay in source order among each other, which an ordering by
    // raw bits would break; the same holds for the two not-a-number values.
    const std::vector<double> pool = {0.0,   -0.0, 1.0,  -1.0, 0.5,     -0.5,   1e300, -1e300, inf,   -inf,
                                      nan,   -nan, 4.9e-324, -4.9e-324, 1000.0, 999.75, 3.0,    -3.0,  2e-9};
    const int64_t n = 5000;
    auto t = std::make_shared<Table>("Station", n);
    const int32_t id = t->column_add(Hdr::StationID, ColumnType::Int32);
    const int32_t p = t->column_add("P", ColumnType::Double);
    const int32_t s = t->column_add("S", ColumnType::Double);
    const int32_t order = t->column_add("Order", ColumnType::Int32);
    // A fixed start value makes every run build the same table, so a failing row number can be
    // reproduced.
    uint64_t state = 99;
    const auto next = [&state] {
        // The product wraps modulo 2^64, which is defined for unsigned integers. The shift then
        // drops the low bits, because those repeat with short periods in a generator of this kind.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    for (int64_t r = 0; r < n; ++r) {
        const auto row = static_cast<uint64_t>(r);
        // 7919 shares no factor with 5000, so r * 7919 % 5000 takes each value from 0 to 4999
        // once. The IDs are therefore distinct and run from -2000 to 2999; row 1, for example,
        // gets 2919 - 2000 = 919. Without distinct IDs the map could not reach n entries.
        t->putInt32(row, id, static_cast<int32_t>((r * 7919) % n) - 2000);
        t->putDouble(row, p, pool[next() % pool.size()]);
        t->putDouble(row, s, pool[next() % pool.size()]);
        t->putInt32(row, order, static_cast<int32_t>(r));
    }
    // Not-a-number is never less than anything, and any number is less than it, so two of them
    // count as equal. A bare < would give std::stable_sort an inconsistent order as soon as such a
    // value appears.
    const auto less = [](double a, double b) {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    };
    std::vector<int64_t> expected(static_cast<size_t>(n));
    for (int64_t r = 0; r < n; ++r) expected[static_cast<size_t>(r)] = r;
    std::stable_sort(expected.begin(), expected.end(), [&](int64_t a, int64_t b) {
        const auto ra = static_cast<uint64_t>(a), rb = static_cast<uint64_t>(b);
        const double pa = t->getDouble(ra, p), pb = t->getDouble(rb, p);
        // Asking in both directions separates "smaller", "larger" and "equal"; only equal
        // primaries go on to the secondary key.
        if (less(pa, pb)) return true;
        if (less(pb, pa)) return false;
        return less(t->getDouble(ra, s), t->getDouble(rb, s));
    });
    const auto sorted = t->sort("P", "S", {});
    ASSERT_EQ(sorted->row_count(), n);
    // Column indexes are looked up again by name in the sorted table instead of reusing those of
    // the source.
    const int32_t sortedOrder = sorted->column_index("Order", -1);
    const int32_t sortedID = sorted->column_index(Hdr::StationID, -1);
    ASSERT_EQ(sorted->m_mapID.size(), static_cast<size_t>(n));
    for (int64_t j = 0; j < n; ++j) {
        const auto row = static_cast<uint64_t>(j);
        // ASSERT ends the test at the first wrong row; otherwise a single misplaced row could
        // print thousands of failures.
        ASSERT_EQ(sorted->getInt64(row, sortedOrder), expected[static_cast<size_t>(j)]) << "row " << j;
        ASSERT_EQ(sorted->m_mapID.at(sorted->getInt64(row, sortedID)), j);
    }
}

// Every cell type, through the column gathers and (for text and for a column
// shorter than the table) the row copies: sorted row j holds source row
// order[j] in every column, and every column has the table's rows.
TEST(TableSort, EveryColumnKindMovesWithItsRow)
{
    const int64_t n = 300;
    auto t = std::make_shared<Table>("Shot", n);
    const int32_t p = t->column_add("P", ColumnType::Double);
    const int32_t s = t->column_add("S", ColumnType::Float);
    const int32_t i32 = t->column_add("I32", ColumnType::Int32);
    const int32_t i64 = t->column_add("I64", ColumnType::Int64);
    const int32_t text = t->column_add("T", ColumnType::Text);
    const int32_t shortColumn = t->column_add("Short", ColumnType::Double);
    for (int64_t r = 0; r < n; ++r) {
        const auto row = static_cast<uint64_t>(r);
        // The primary takes 11 values and the secondary 7, and their pairs repeat every 77 rows.
        // With 300 rows each pair occurs three or four times, so ties are tested throughout.
        t->putDouble(row, p, static_cast<double>((r * 37) % 11));
        // Steps of 0.5 are exact in single precision, so reading the key back as a double compares
        // without rounding.
        t->putFloat(row, s, static_cast<float>((r * 13) % 7) * 0.5f);
        t->putInt32(row, i32, static_cast<int32_t>(r * 3 - 100));
        // Values just above 2^40 lose digits in a 32-bit integer or a float, so a copy through a
        // narrower type would show.
        t->putInt64(row, i64, (int64_t(1) << 40) + r);
        t->putString(row, text, "r" + std::to_string(r));
        if (r < n / 2) t->putDouble(row, shortColumn, 0.25 * static_cast<double>(r));
    }
    std::vector<int64_t> order(static_cast<size_t>(n));
    for (int64_t r = 0; r < n; ++r) order[static_cast<size_t>(r)] = r;
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
        const double pa = t->getDouble(static_cast<uint64_t>(a), p), pb = t->getDouble(static_cast<uint64_t>(b), p);
        // The keys here are all finite, so plain comparison is enough and needs no rule for
        // not-a-number.
        if (pa != pb) return pa < pb;
        return t->getDouble(static_cast<uint64_t>(a), s) < t->getDouble(static_cast<uint64_t>(b), s);
    });
    const auto sorted = t->sort("P", "S", {});
    ASSERT_EQ(sorted->row_count(), n);
    for (int32_t c = 0; c < t->column_count(); ++c) {
        const std::string name = t->column_name(c);
        const int32_t sc = sorted->column_index(name, -1);
        ASSERT_GE(sc, 0) << name;
        EXPECT_EQ(sorted->column_type(sc), t->column_type(c)) << name;
        // Comparing through getString lets one loop serve all cell types.
        for (int64_t j = 0; j < n; ++j)
            ASSERT_EQ(sorted->getString(static_cast<uint64_t>(j), sc),
                      t->getString(static_cast<uint64_t>(order[static_cast<size_t>(j)]), c))
                << name << " row " << j;
    }
}

TEST(TableSort, CarryListAndMissingKeys)
{
    auto t = stations();
    // The carry list fixes both the choice and the order of the result's columns. "Extra" does not
    // exist yet, so it is created in the source as a Double column of zeros and then carried.
    const auto carried = t->sort(Hdr::LineNumber, Hdr::PointNumber, {"Label", "Extra", Hdr::StationID});
    EXPECT_EQ(columnNames(*carried), (std::vector<std::string>{"Label", "Extra", Hdr::StationID}));
    EXPECT_EQ(carried->column_type_of("Extra"), ColumnType::Double);
    EXPECT_EQ(texts(*carried, "Extra"), (std::vector<std::string>(4, "0.000000")));
    EXPECT_EQ(t->column_type_of("Extra"), ColumnType::Double) << "the source gains the missing column";

    Reports reports;
    // With a sort key missing the call reports it and returns every column in source row order;
    // the carry list {"Label"} has no effect. The comparison with columnNames(*t) includes
    // "Extra", which the sort before this one added.
    const auto unsorted = t->sort(Hdr::LineNumber, "Nothing", {"Label"});
    EXPECT_TRUE(reports.any("sort columns not present"));
    EXPECT_EQ(columnNames(*unsorted), columnNames(*t));
    EXPECT_EQ(texts(*unsorted, "Label"), (std::vector<std::string>{"A", "B", "C", "D"}));
}

// ---- selections -----------------------------------------------------------------------

TEST(TableSelect, PolygonKeepsInsideOutsideBothOrNone)
{
    auto t = stations();
    // Around (10, 0) and (10, 10) only.
    const auto right = polygon({{5, -5}, {15, -5}, {15, 15}, {5, 15}});
    const auto nowhere = polygon({{100, 100}, {101, 100}, {100, 101}});
    struct Case {
        std::shared_ptr<Polygon> polygon;
        bool inside, outside;
        std::vector<std::string> ids;
    };
    // The flags choose which side is kept: both keep every row and neither keeps none, whatever
    // the polygon. Without a usable polygon, either null or with only two points, the flags are
    // ignored and every row is kept.
    const std::vector<Case> cases = {
        {right, true, false, {"11", "12"}},
        {right, false, true, {"10", "13"}},
        {nowhere, true, false, {}},
        {nowhere, true, true, {"10", "11", "12", "13"}},
        {nowhere, false, false, {}},
        {nullptr, false, false, {"10", "11", "12", "13"}},
        {polygon({{0, 0}, {1, 1}}), false, false, {"10", "11", "12", "13"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto selected = t->select_polygon(cases[i].polygon, cases[i].inside, cases[i].outside);
        EXPECT_EQ(texts(*selected, Hdr::StationID), cases[i].ids) << "case " << i;
        // The columns stay complete even when no row is selected.
        EXPECT_EQ(columnNames(*selected), columnNames(*t)) << "case " << i;
    }
    // Text cells move as text: a label stays a label, a number-like text
    // stays the same text.
    const auto kept = t->select_polygon(right, true, false);
    EXPECT_EQ(texts(*kept, "Label"), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(texts(*kept, "Code"), (std::vector<std::string>{"13", "14"}));
    EXPECT_EQ(kept->column_type_of("Code"), ColumnType::Text);
    EXPECT_EQ(texts(*kept, Hdr::PointNumber), (std::vector<std::string>{"7.000000", "3.000000"}));
}

TEST(TableSelect, PolygonWithoutCoordinatesTestsTheOrigin)
{
    // Both coordinate columns are absent. The call adds them to the source filled with zeros, so
    // each row is tested as the point (0, 0), which lies inside the triangle used here.
    auto t = std::make_shared<Table>("Shot", 2);
    t->column_set_int32("Value", 7);
    const auto selected = t->select_polygon(polygon({{-1, -1}, {1, -1}, {0, 1}}), true, false);
    EXPECT_EQ(selected->row_count(), 2);
    EXPECT_EQ(columnNames(*selected), (std::vector<std::string>{"Value"})) << "the result gains no coordinates";
    EXPECT_EQ(t->column_type_of(Hdr::Easting), ColumnType::Double);
    EXPECT_TRUE(t->column_exists(Hdr::Northing));
}

TEST(TableSelect, PolygonColumnsInListOrder)
{
    auto t = stations();
    const auto right = polygon({{5, -5}, {15, -5}, {15, 15}, {5, 15}});
    // "Nothing" is skipped because the table lacks it, and "label" names the same column as
    // "Label" since names ignore case, so four entries give two columns.
    const auto selected = t->select_polygon_columns(right, true, false, {"Label", "Nothing", Hdr::StationID, "label"});
    EXPECT_EQ(columnNames(*selected), (std::vector<std::string>{"Label", Hdr::StationID}));
    EXPECT_EQ(texts(*selected, "Label"), (std::vector<std::string>{"B", "C"}));
    // Without a polygon: the listed columns of every row (a missing one is
    // added to the source, all zero).
    const auto all = t->select_polygon_columns(nullptr, true, false, {"Label", "Nothing"});
    EXPECT_EQ(all->row_count(), 4);
    EXPECT_EQ(texts(*all, "Nothing"), (std::vector<std::string>(4, "0.000000")));
}

TEST(TableSelect, RowsInClosedRange)
{
    auto t = std::make_shared<Table>("Shot", 6);
    const int32_t v = t->column_add("V", ColumnType::Double);
    const int32_t label = t->column_add("Label", ColumnType::Text);
    // 10 and 20 sit on the bounds and are kept; 9.99 and 20.01 fall just outside. Not-a-number
    // fails any comparison with a bound and is left out.
    const double values[] = {9.99, 10, 15, 20, 20.01, std::nan("")};
    for (uint64_t r = 0; r < 6; ++r) {
        t->putDouble(r, v, values[r]);
        t->putString(r, label, "r" + std::to_string(r));
    }
    const auto kept = t->select_rows("V", 10, 20);
    EXPECT_EQ(texts(*kept, "Label"), (std::vector<std::string>{"r1", "r2", "r3"}));
    // A missing column selects nothing, yet the result has all columns of the source. Unlike a
    // carry list, this call does not create the column it was asked for.
    const auto none = t->select_rows("Missing", 10, 20);
    EXPECT_EQ(none->row_count(), 0);
    EXPECT_EQ(columnNames(*none), (std::vector<std::string>{"V", "Label"}));
    EXPECT_FALSE(t->column_exists("Missing"));
}

// ---- copies ------------------------------------------------------------------------------

TEST(TableCopies, CopiesAreIndependentSharedColumnsAreNot)
{
    auto t = stations();
    const int32_t e = t->column_index(Hdr::Easting, -1);

    const auto deep = t->buffer();
    const auto copied = t->copy_columns({Hdr::Easting, "Label", "Fresh"});
    const auto shared = t->subset({"Nothing", Hdr::Easting});
    // Taken after copy_columns on purpose: that call adds "Fresh" to the source, and a view made
    // earlier would have one column fewer than the table it is compared with.
    const auto all = t->share_columns();
    EXPECT_EQ(columnNames(*copied), (std::vector<std::string>{Hdr::Easting, "Label", "Fresh"}));
    EXPECT_EQ(t->column_type_of("Fresh"), ColumnType::Double) << "copy_columns adds a missing column to the source";
    EXPECT_EQ(columnNames(*shared), (std::vector<std::string>{Hdr::Easting}));
    EXPECT_EQ(all->column_count(), t->column_count());
    EXPECT_EQ(texts(*deep, "Code"), texts(*t, "Code"));

    // The write follows all four copies. Row 1 held 10, so tables with their own cells still read
    // 10 while those sharing the column read 99.
    t->putDouble(1, e, 99.0);
    struct Case {
        const char* what;
        std::shared_ptr<Table> table;
        const char* easting;
    };
    for (const Case& c : {Case{"buffer", deep, "10.000000"}, Case{"copy_columns", copied, "10.000000"},
                          Case{"subset", shared, "99.000000"}, Case{"share_columns", all, "99.000000"}})
        EXPECT_EQ(texts(*c.table, Hdr::Easting)[1], c.easting) << c.what;

    // The columns and their types survive without any rows, so the result can be filled like the
    // source.
    const auto empty = t->empty_copy();
    EXPECT_EQ(empty->row_count(), 0);
    EXPECT_EQ(columnNames(*empty), columnNames(*t));
    EXPECT_EQ(empty->column_type_of("Code"), ColumnType::Text);
    const auto none = std::make_shared<Table>("Shot", 0)->buffer();
    EXPECT_EQ(none->m_name, "Shot");
    EXPECT_EQ(none->row_count(), 0);
}

TEST(TableCopies, SubtablesTakeExactNamesInSourceOrder)
{
    // "shotid" is written in lower case on purpose. Column look-ups ignore case, but these
    // subtables match names exactly, so it appears in neither of them, and "Fold" belongs to
    // neither list.
    auto t = std::make_shared<Table>("Shot", 2);
    for (const char* name : {"Elevation", "shotid", "Killed", "Fold", "LineNumber", "Easting"})
        t->column_set_double(name, 1.0);
    EXPECT_EQ(columnNames(*t->geometry_subtable()),
              (std::vector<std::string>{"Elevation", "Killed", "LineNumber", "Easting"}));
    EXPECT_EQ(columnNames(*t->id_subtable()), (std::vector<std::string>{"Killed", "LineNumber"}));
}
