/*
 * Exercises the column side of Table: typed arrays taken out and written back, whole-column
 * arithmetic and copies, statistics, name lists, fitted line coordinates and shallow copies. A
 * typical test builds a small table with tableOf, runs an operation and reads the result through
 * cells, which gives doubles whatever type the column stores; the column type is therefore checked
 * separately where it matters. Messages are collected by a Reports object or by capturing stdout,
 * and both are set up before the call that is expected to report. The array tests also compare
 * pointers and look into the table's array caches, because sharing is part of the behaviour they
 * pin down.
 */
#include "data/Shared/table.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"
#include "tests/data/Shared/table_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Tarnwick;
using Tarnwick::Test::Col;
using Tarnwick::Test::Reports;
using Tarnwick::Test::cells;
using Tarnwick::Test::tableOf;

namespace {

using Strings = std::vector<std::string>;


// Lists the names by column index, so a test can see that a column moved and not just that it
// exists.
Strings columnOrder(const Table& t)
{
    Strings out;
    for (int32_t c = 0; c < t.column_count(); ++c) out.push_back(t.column_name(c));
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Column arrays
// ---------------------------------------------------------------------------

TEST(TableColumnArrays, MissingColumnIsAddedAndArraysKeepTheirMinimumLength)
{
    // Asking for an unknown name adds the column, with the type of the array requested. The array
    // has 10 elements for 3 rows, so its length must not be taken for the row count.
    Table t("Shot", 3);
    const auto ints = t.column_array_int32("Missing");
    ASSERT_EQ(ints->length, 10u);
    for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(ints->m_data[i], 0) << i;
    EXPECT_EQ(t.column_type_of("Missing"), ColumnType::Int32);
    EXPECT_EQ(t.m_arrayCacheInt32.at("Missing"), ints);

    // Float arrays have a smaller minimum than int32 ones: 1 row gives 2 elements, the row's 7.5
    // followed by a zero of padding.
    Table one("Shot", 1);
    const int32_t c = one.column_add("V", ColumnType::Float);
    one.putFloat(0, c, 7.5f);
    const auto floats = one.column_array_float("V");
    ASSERT_EQ(floats->length, 2u);
    EXPECT_EQ(floats->m_data[0], 7.5f);
    EXPECT_EQ(floats->m_data[1], 0.0f);
}

TEST(TableColumnArrays, CachedArraysAreSharedAndRefilled)
{
    // With 20 rows the arrays are past any padding seen above, so length and row count agree and a
    // cached array can be handed out again.
    Table t("Station", 20);
    const int32_t d = t.column_add("D", ColumnType::Double);
    const int32_t i64 = t.column_add("I", ColumnType::Int64);
    const auto first = t.column_array_double("D");
    t.putDouble(4, d, 2.25);
    // The second request returns the same object with the column's current values copied in, so
    // whoever still holds the first pointer sees its contents change too.
    const auto second = t.column_array_double("D");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->m_data[4], 2.25);

    const auto ids = t.column_array_int64("I");
    t.putInt64(19, i64, 5000000000LL);
    // The request inside this check is what refills the array; the next line reads the new value
    // through the older pointer and would fail if the two were swapped. The value 5000000000 does
    // not fit in 32 bits, so it also shows that nothing is narrowed on the way.
    EXPECT_EQ(t.column_array_int64("I"), ids);
    EXPECT_EQ(ids->m_data[19], 5000000000LL);

    // The key is the name as given: another spelling is another entry.
    EXPECT_NE(t.column_array_double("d"), first);
    // Still two columns: the request for "d" found "D" instead of adding a column, so column
    // lookup ignores case while the cache key does not.
    EXPECT_EQ(t.column_count(), 2);

    // A new row count replaces the entry; the earlier holder keeps its array.
    t.set_row_count(21);
    const auto third = t.column_array_double("D");
    EXPECT_NE(third, first);
    EXPECT_EQ(third->length, 21u);
    EXPECT_EQ(first->length, 20u);
    EXPECT_EQ(t.m_arrayCacheDouble.at("D"), third);

    // The int32 array is new on every call.
    EXPECT_NE(t.column_array_int32("I"), t.column_array_int32("I"));
}

TEST(TableColumnArrays, WriteBackKeepsTheRowCountUnlessTheArrayIsLonger)
{
    // One write-back scenario: a table of `rows` rows is filled, `write` is run on it, and the row
    // count must then be `rowsAfter`. The text in `what` names the scenario when a check fails.
    struct Case {
        const char* what;
        int64_t rows;
        std::function<void(Table&)> write;
        int64_t rowsAfter;
    };
    // An array obtained from a table counts for as many rows as the table had at that moment,
    // whatever its padding, so writing it back cannot add rows. An array made directly counts with
    // its full length: an int32 array requested with 3 elements has 10, and the table grows from 3
    // rows to 10. A null array leaves the row count alone.
    const std::vector<Case> cases = {
        {"own float array of a 1-row table", 1,
         [](Table& t) { t.column_from_array_float("V", t.column_array_float("V")); }, 1},
        {"own int32 array of a 5-row table", 5,
         [](Table& t) { t.column_from_array_int32("V", t.column_array_int32("V")); }, 5},
        {"own int64 array of a 5-row table", 5,
         [](Table& t) { t.column_from_array_int64("V", t.column_array_int64("V")); }, 5},
        {"own double array, written after its cache entry was replaced", 1,
         [](Table& t) {
             // Keeps a pointer to the first array while a second request is made, then writes the
             // older one. Its padded length of 2 must still not turn the single row into two, even
             // under a different column name.
             const auto a = t.column_array_double("V");
             t.column_array_double("V");
             t.column_from_array_double("Other", a);
         },
         1},
        {"own int32 array of 3 rows into a table grown to 5", 3,
         [](Table& t) {
             const auto a = t.column_array_int32("V");
             t.set_row_count(5);
             t.column_from_array_int32("V", a);
         },
         5},
        {"5 doubles into 3 rows", 3,
         [](Table& t) { t.column_from_array_double("V", std::make_shared<Array_Double_1D>(5)); }, 5},
        {"a made int32 array of 10 into 3 rows", 3,
         [](Table& t) { t.column_from_array_int32("V", std::make_shared<Array_I32_1D>(3)); }, 10},
        {"null array", 3, [](Table& t) { t.column_from_array_float("New", nullptr); }, 3},
    };
    for (const auto& c : cases) {
        Table t("Shot", c.rows);
        const int32_t v = t.column_add("V", ColumnType::Int32);
        // Rows hold 1, 2, 3 and so on, never 0, so padding that leaks into the column can be told
        // from real data.
        for (int64_t r = 0; r < c.rows; ++r) t.putInt32(static_cast<uint64_t>(r), v, static_cast<int32_t>(r + 1));
        c.write(t);
        EXPECT_EQ(t.row_count(), c.rowsAfter) << c.what;
        // Only the two 5-row round trips qualify here. For int32 the array has 10 elements, and
        // the column must still come back as 1 to 5 in 5 rows.
        if (c.rowsAfter == c.rows && c.rows == 5) {
            EXPECT_EQ(cells(t, "V"), (std::vector<double>{1, 2, 3, 4, 5})) << c.what;
        }
    }

    // The own array of 3 rows into the grown table wrote its 3 rows only.
    Table grown("Shot", 3);
    const int32_t g = grown.column_add("V", ColumnType::Int32);
    for (uint64_t r = 0; r < 3; ++r) grown.putInt32(r, g, 1);
    const auto a = grown.column_array_int32("V");
    // Changing one element proves that the write takes place; without it, a write that did nothing
    // would give the same first three rows.
    a->m_data[0] = 9;
    grown.set_row_count(5);
    // Rows 3 and 4 are filled after the array was taken. If the padding were written as well,
    // zeros would replace this 4 and 5.
    grown.putInt32(3, g, 4);
    grown.putInt32(4, g, 5);
    grown.column_from_array_int32("V", a);
    EXPECT_EQ(cells(grown, "V"), (std::vector<double>{9, 1, 1, 4, 5}));
}

TEST(TableColumnArrays, LongerArrayExtendsTheTable)
{
    Table t("Shot", 3);
    t.column_add("Other", ColumnType::Float);
    auto a = std::make_shared<Array_Double_1D>(5);
    for (uint64_t i = 0; i < 5; ++i) a->m_data[i] = 10.0 * static_cast<double>(i);
    t.column_from_array_double("New", a);
    EXPECT_EQ(t.row_count(), 5);
    EXPECT_EQ(cells(t, "New"), (std::vector<double>{0, 10, 20, 30, 40}));
    // Growing the table from 3 rows to 5 affects every column: those not being written get -999999
    // in the added rows, not 0, while the existing rows keep their values.
    EXPECT_EQ(cells(t, "Other"), (std::vector<double>{0, 0, 0, -999999, -999999}));
    EXPECT_EQ(t.column_type_of("New"), ColumnType::Double);
}

TEST(TableColumnArrays, SortedBy)
{
    auto t = tableOf("Shot",
                     {{"Key", ColumnType::Int32, {3, 1, 2, 1}}, {"Value", ColumnType::Int32, {30, 12, 20, 10}}});
    // Values come out in the order of their keys. Key 1 occurs twice, in row 1 with 12 and in row
    // 3 with 10, and the result starts 10, 12, so ties are ordered by value and not by row. The 4
    // values are then padded with zeros to the int32 minimum of 10.
    const auto s = t->column_sorted_by("Value", "Key");
    ASSERT_EQ(s->length, 10u);
    EXPECT_EQ(std::vector<int32_t>(s->m_data, s->m_data + 10),
              (std::vector<int32_t>{10, 12, 20, 30, 0, 0, 0, 0, 0, 0}));
    // The sorted array is kept out of the cache, where it could otherwise be mistaken for the
    // column in row order.
    EXPECT_TRUE(t->m_arrayCacheInt32.empty());
}

// ---------------------------------------------------------------------------
// Whole columns
// ---------------------------------------------------------------------------

TEST(TableColumnOps, FillShiftCombineReplace)
{
    auto t = tableOf("Shot", {{"A", ColumnType::Double, {1, 2}},
                              {"B", ColumnType::Double, {10, 20}},
                              {"I", ColumnType::Int32, {0, 0}}});
    // The factor applies to the second column only: 1 + 0.5 * 10 = 6 and 2 + 0.5 * 20 = 12. The
    // target column is created by the call.
    t->column_combine("A", "B", 0.5, "C");
    EXPECT_EQ(cells(*t, "C"), (std::vector<double>{6, 12}));

    t->column_set_double("I", 2.5);  // an existing int32 column keeps its type
    EXPECT_EQ(t->column_type_of("I"), ColumnType::Int32);
    // Storing 2.5 in an int32 column gives 3, so the value is rounded and not cut off.
    EXPECT_EQ(cells(*t, "I"), (std::vector<double>{3, 3}));
    t->column_set_float("F", 1.5f);
    EXPECT_EQ(t->column_type_of("F"), ColumnType::Float);
    EXPECT_EQ(cells(*t, "F"), (std::vector<double>{1.5, 1.5}));

    t->column_shift("A", -0.25);
    EXPECT_EQ(cells(*t, "A"), (std::vector<double>{0.75, 1.75}));
    // The column does not exist yet, so it is added as Int64 and the shift starts from 0. The
    // amount is above the int32 maximum of 2147483647, which makes the column type matter.
    t->column_shift_int64("ShotID", 4000000000LL);
    EXPECT_EQ(t->column_type_of("ShotID"), ColumnType::Int64);
    EXPECT_EQ(t->getInt64(1, t->column_index("ShotID", -1)), 4000000000LL);

    auto r = tableOf("Shot", {{"V", ColumnType::Double, {-1, 0, 5, 10, 11, NAN}}});
    // Both limits are inside the range: 0 and 10 stay, -1 and 11 are replaced. NaN stays as well,
    // since it compares as neither below nor above a limit.
    r->column_replace_outside("V", 0, 10, -9999);
    const auto v = cells(*r, "V");
    // The last element is left out and tested separately because NaN is not equal to itself, so a
    // comparison of the whole vectors would fail.
    EXPECT_EQ(std::vector<double>(v.begin(), v.end() - 1), (std::vector<double>{-9999, 0, 5, 10, -9999}));
    EXPECT_TRUE(std::isnan(v.back()));
    // Unlike the setters and shifts, this operation does not create a column that is missing.
    r->column_replace_outside("Missing", 0, 1, 0);
    EXPECT_FALSE(r->column_exists("Missing"));
}

TEST(TableColumnOps, AccumulateLeavesRowsTheOtherTableLacks)
{
    auto t = tableOf("Station", {{"Static", ColumnType::Double, std::vector<double>(300, 1.0)}});
    auto other = tableOf("Station", {{"Static", ColumnType::Double, {2, 3}}});
    Reports reports;
    // Rows are matched by position, not by record ID: 1 + 2 = 3 and 1 + 3 = 4. The other 298 rows
    // have no counterpart and keep 1.0, and a single message stands for all of them.
    t->column_accumulate("Static", other);
    const auto v = cells(*t, "Static");
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[1], 4.0);
    EXPECT_EQ(v[2], 1.0);
    EXPECT_EQ(v[299], 1.0);
    EXPECT_EQ(reports.messages(), Strings{"bad row"});

    // A missing column and a null table both leave the existing values as they are.
    t->column_accumulate("Missing", other);
    t->column_accumulate("Static", nullptr);
    EXPECT_EQ(cells(*t, "Static")[0], 3.0);
}

TEST(TableColumnOps, CopiesInsideAndBetweenTables)
{
    auto t = tableOf("Shot", {{"I64", ColumnType::Int64, {5000000000.0, 2}},
                              {"I32", ColumnType::Int32, {7, 8}},
                              {"F", ColumnType::Float, {1.5, 2.5}}});
    // The copy keeps the type of Int64 and Int32 columns, which preserves 5000000000 exactly, but
    // a Float column is copied into a Double one.
    t->column_copy_typed("I64", "I64b");
    t->column_copy_typed("I32", "I32b");
    t->column_copy_typed("F", "Fb");
    EXPECT_EQ(t->column_type_of("I64b"), ColumnType::Int64);
    EXPECT_EQ(t->getInt64(0, t->column_index("I64b", -1)), 5000000000LL);
    EXPECT_EQ(t->column_type_of("I32b"), ColumnType::Int32);
    EXPECT_EQ(cells(*t, "I32b"), (std::vector<double>{7, 8}));
    EXPECT_EQ(t->column_type_of("Fb"), ColumnType::Double);
    EXPECT_EQ(cells(*t, "Fb"), (std::vector<double>{1.5, 2.5}));

    // By record ID: rows in another order, an ID the other table lacks.
    auto mine = tableOf("Shot", {{"ShotID", ColumnType::Int64, {30, 10, 99}}});
    auto other = tableOf("Shot", {{"ShotID", ColumnType::Int64, {10, 20, 30}},
                                  {"Fold", ColumnType::Int64, {4000000001.0, 2, 3}},
                                  {"Static", ColumnType::Double, {1.25, 2.5, 3.75}}});
    // For each row of `mine` the ID is looked up in `other`: 30 is found in its row 2 and gives
    // 3.75, 10 in row 0 gives 1.25, and 99 is not found and gives -9999. The target is Double even
    // when the source is Int64; 4000000001 survives because a double holds whole numbers of that
    // size exactly.
    mine->column_copy_by_id("Fold", other);
    mine->column_copy_by_id("Static", other);
    EXPECT_EQ(cells(*mine, "Static"), (std::vector<double>{3.75, 1.25, -9999}));
    EXPECT_EQ(mine->column_type_of("Fold"), ColumnType::Double);
    EXPECT_EQ(cells(*mine, "Fold"), (std::vector<double>{3, 4000000001.0, -9999}));

    Reports reports;
    auto noIds = tableOf("Other", {{"Fold", ColumnType::Double, {1}}});
    // Without an ID column in the source no lookup can be built, so the call reports it and leaves
    // the earlier result in place.
    mine->column_copy_by_id("Fold", noIds);
    EXPECT_EQ(reports.messages(), Strings{"Unable to prep map"});
    EXPECT_EQ(cells(*mine, "Fold")[0], 3.0);
}

TEST(TableColumnOps, IdColumnCopy)
{
    auto mine = tableOf("Shot", {{"ShotID", ColumnType::Int64, {1, 2, 3}}, {"Static", ColumnType::Double, {0, 0, 0}}});
    // Builds the ID lookup before the IDs change. Otherwise the test could not show that a lookup
    // from the old IDs is no longer used after the copy.
    mine->prepMapID();
    auto other = tableOf("Shot", {{"ShotID", ColumnType::Int64, {11, 12}}});
    Reports reports;
    mine->id_column_copy(other);
    // Copied by position: the source has two rows, so row 2 keeps its ID 3.
    EXPECT_EQ(cells(*mine, "ShotID"), (std::vector<double>{11, 12, 3}));
    EXPECT_EQ(reports.messages(), Strings{"bad row"});
    // Record 1 is gone: nothing may land in the row that held it.
    mine->putDoubleByID(1, "Static", 5);
    mine->putDoubleByID(12, "Static", 7);
    EXPECT_EQ(cells(*mine, "Static"), (std::vector<double>{0, 7, 0}));

    auto fresh = tableOf("Shot", {{"Easting", ColumnType::Double, {0, 0}}});
    // A table with no ID column gets one, typed Int64 like the source's.
    fresh->id_column_copy(tableOf("Shot", {{"ShotID", ColumnType::Int64, {5, 6}}}));
    EXPECT_EQ(fresh->column_type_of("ShotID"), ColumnType::Int64);
    EXPECT_EQ(cells(*fresh, "ShotID"), (std::vector<double>{5, 6}));
}

TEST(TableColumnOps, RenameAndConvert)
{
    auto t = tableOf("Shot", {{"ShotID", ColumnType::Int64, {1}},
                              {"Easting", ColumnType::Double, {100.25}},
                              {"Velocity", ColumnType::Double, {1500.5}},
                              {"Time", ColumnType::Double, {0.125}}});
    // The names come back sorted, and the converted columns are placed at the end in that same
    // order, so column indexes taken before the call no longer hold. Easting stays Double and
    // keeps its place.
    EXPECT_EQ(t->convert_double_to_float(), (Strings{"Time", "Velocity"}));
    EXPECT_EQ(columnOrder(*t), (Strings{"ShotID", "Easting", "Time", "Velocity"}));
    EXPECT_EQ(t->column_type_of("Easting"), ColumnType::Double);
    EXPECT_EQ(t->column_type_of("Time"), ColumnType::Float);
    EXPECT_EQ(cells(*t, "Velocity"), std::vector<double>{1500.5});

    // The old name is matched without regard to case, and the column keeps its position. The
    // second attempt fails because no column has the old name any more.
    EXPECT_TRUE(t->column_rename("velocity", "Speed"));
    EXPECT_FALSE(t->column_rename("Velocity", "Speed2"));
    EXPECT_EQ(columnOrder(*t), (Strings{"ShotID", "Easting", "Time", "Speed"}));
}

TEST(TableColumnOps, RowsListed)
{
    auto t = tableOf("Shot", {{"ShotID", ColumnType::Int32, {5, 6, 7, 8}}});
    // Returns row indexes, not IDs: 5 is in row 0, 7 in row 2, and 9 matches nothing and is
    // skipped.
    EXPECT_EQ(t->rows_listed("ShotID", {5, 7, 9}), (std::vector<uint64_t>{0, 2}));
    EXPECT_TRUE(t->rows_listed("PointNumber", {5}).empty());
}

// ---------------------------------------------------------------------------
// Statistics
// ---------------------------------------------------------------------------

TEST(TableColumnStats, RangeAndMean)
{
    // The flag decides whether rows with Killed set are left out: (2 + 4) / 2 = 3 with it, 106 / 3
    // without.
    auto t = tableOf("Shot", {{"V", ColumnType::Double, {2, 4, 100}}, {"Killed", ColumnType::Int32, {0, 0, 1}}});
    EXPECT_DOUBLE_EQ(t->column_mean("V", true), 3.0);
    EXPECT_NEAR(t->column_mean("V", false), 106.0 / 3.0, 1e-12);
    const auto r = t->column_range("V", true);
    EXPECT_TRUE(r->valid);
    EXPECT_EQ(r->min, 2.0);
    EXPECT_EQ(r->max, 4.0);

    auto allKilled = tableOf("Shot", {{"V", ColumnType::Double, {2, 4}}, {"Killed", ColumnType::Int32, {1, 1}}});
    // With every row excluded there is no range, so callers must look at `valid` before using min
    // and max. The mean has no such mark and simply returns 0.
    EXPECT_FALSE(allKilled->column_range("V", true)->valid);
    EXPECT_EQ(allKilled->column_mean("V", true), 0.0);
    EXPECT_EQ(allKilled->column_range("V", false)->max, 4.0);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(t->column_range("Missing", false)->valid);
    EXPECT_EQ(t->column_mean("Missing", false), 0.0);
    // The message appears twice because the mean reports a missing column under the name of
    // column_range too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Table::column_range ERROR no column Missing\nTable::column_range ERROR no column Missing\n");
}

TEST(TableColumnStats, RangeInt64)
{
    int64_t lo = 0;
    int64_t hi = 0;
    auto t = tableOf("Shot", {{"V", ColumnType::Int64, {5, -3, 9}}});
    t->column_range_int64("V", lo, hi);
    EXPECT_EQ(lo, -3);
    EXPECT_EQ(hi, 9);
    // There is no flag here: once a Killed column exists, its marked rows are left out. Row 2
    // holds the 9, so the maximum falls to 5.
    t->column_set_int32("Killed", 0);
    t->putInt32(2, t->column_index("Killed", -1), 1);
    t->column_range_int64("V", lo, hi);
    EXPECT_EQ(hi, 5);
    t->column_range_int64("Missing", lo, hi);
    // With nothing to measure the limits come back inverted, low above high, so an empty result
    // can be recognised by lo > hi.
    EXPECT_EQ(lo, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(hi, std::numeric_limits<int64_t>::min());
}

TEST(TableColumnStats, RobustMeanOverTwoTables)
{
    auto a = tableOf("Shot", {{"V", ColumnType::Double, {1, 3, 1000}}, {"Killed", ColumnType::Int32, {0, 0, 1}}});
    auto b = tableOf("Station", {{"V", ColumnType::Double, {5}}});
    float mean = 0.0f;
    float deviation = 0.0f;
    // Pools the rows of both tables and leaves out the killed 1000: the mean of 1, 3 and 5 is 3.
    // The deviation is the mean absolute distance from it, (2 + 0 + 2) / 3 = 4/3, not a standard
    // deviation.
    Table::column_mean_robust("V", a, b, mean, false, deviation);
    EXPECT_NEAR(mean, 3.0f, 1e-5);
    EXPECT_NEAR(deviation, 4.0f / 3.0f, 1e-5);
    // The call changes its input: a table without a Killed column has one afterwards.
    EXPECT_TRUE(b->column_exists("Killed"));

    // Weighted, an outlier pulls the mean far less.
    auto c = tableOf("Shot", {{"V", ColumnType::Double, {10, 10.5, 9.5, 10, 200}}});
    // The plain mean of these five values would be 240 / 5 = 48. The second table may be null.
    Table::column_mean_robust("V", c, nullptr, mean, true, deviation);
    EXPECT_LT(mean, 12.0f);
    EXPECT_GT(mean, 9.5f);

    // With no tables both outputs are set to 0, so results of an earlier call do not linger.
    Table::column_mean_robust("V", nullptr, nullptr, mean, true, deviation);
    EXPECT_EQ(mean, 0.0f);
    EXPECT_EQ(deviation, 0.0f);
}

TEST(TableColumnStats, PrintRange)
{
    auto t = tableOf("Shot", {{"Fold", ColumnType::Int64, {7, 3}}, {"Name", ColumnType::Text, {}}});
    Table empty("Shot", 0);
    empty.column_add("Elevation", ColumnType::Double);
    testing::internal::CaptureStdout();
    t->column_printrange("Fold");
    empty.column_printrange("Elevation");
    t->column_printrange("Name");
    t->column_printrange("Missing");
    // Names are right-aligned to 24 characters and type names to 12, for example 20 spaces before
    // "Fold" and 15 before "Elevation". A table without rows prints 0 for both ends, and a Text
    // column prints -9999.
    const std::string head = "Table::column_printrange ";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              head + std::string(20, ' ') + "Fold  " + std::string(7, ' ') + "Int64  3   7\n" +  //
                  head + std::string(15, ' ') + "Elevation  " + std::string(5, ' ') + "Float64  0   0\n" +
                  head + std::string(20, ' ') + "Name  " + std::string(7, ' ') + "Int32  -9999   -9999\n" +
                  "Table::column_printrange ERROR no column Missing\n");
}

TEST(TableColumnStats, NameLists)
{
    const auto a = tableOf("Shot", {{"B", 6, {}}, {"A", 6, {}}, {"C", 6, {}}});
    const auto b = tableOf("Shot", {{"C", 6, {}}, {"X", 6, {}}, {"A", 6, {}}, {"a", 6, {}}});
    // Both lists are sorted, whatever the column order. The "a" in the second table differs from
    // "A" only in case and adds no name of its own.
    EXPECT_EQ(Table::column_names_common(a, b), (Strings{"A", "C"}));
    EXPECT_EQ(Table::column_names_union(a, b), (Strings{"A", "B", "C", "X"}));
    const auto s = tableOf("Shot", {{"ShotID", 3, {}}, {"Easting", 6, {}}});
    const auto r = tableOf("Station", {{"LineNumber", 1, {}}, {"Uphole", 6, {}}, {"PointIndex", 1, {}}});
    EXPECT_EQ(Table::value_column_names_union(s, r), (Strings{"Easting", "Uphole"}));
    // A null table on either side empties the result, even for the union, where the other table
    // does have names.
    EXPECT_TRUE(Table::column_names_union(a, nullptr).empty());
    EXPECT_TRUE(Table::column_names_common(nullptr, b).empty());
    // Editable columns: shot order first, then the station-only names, keys left out.
    const auto shots = tableOf("Shot", {{"ShotID", 3, {}}, {"Zeta", 6, {}}, {"Easting", 6, {}}});
    const auto stations = tableOf("Station", {{"StationID", 3, {}}, {"Easting", 6, {}}, {"PointNumber", 3, {}},
                                              {"Alpha", 6, {}}});
    // Zeta ahead of Easting shows that table order is kept here instead of sorting. A null shot
    // table is accepted, and the station names are then used alone.
    EXPECT_EQ(Table::editable_column_names(shots, stations), (Strings{"Zeta", "Easting", "Alpha"}));
    EXPECT_EQ(Table::editable_column_names(nullptr, stations), (Strings{"Easting", "Alpha"}));
}

// ---------------------------------------------------------------------------
// Regularised line geometry
// ---------------------------------------------------------------------------

TEST(TableColumnOps, GenerateFake)
{
    // Line 10: 3 rows. Line 20: 113 rows whose point numbers are unevenly
    // spaced, on E = 5 p + 1000, N = 2000 - 3 p plus fractions that the fit
    // does not see (coordinates are read as whole numbers). Line 30: 4 rows
    // of one point number.
    std::vector<double> line, point, east, north;
    const auto add = [&](double l, double p, double e, double n) {
        line.push_back(l);
        point.push_back(p);
        east.push_back(e);
        north.push_back(n);
    };
    add(10, 1, 11.5, 12.5);
    for (int i = 0; i < 113; ++i) {
        // Integer division makes the spacing uneven: i from 0 to 3 gives 100 each time, i = 4
        // gives 101, and i = 112 gives 1354.
        const double p = 100 + (i * i) / 10;
        // The fractions vanish when rounded to the nearest whole number: for p = 100, 1500.3
        // becomes 1500 and 1699.8 becomes 1700, exactly on the line.
        add(20, p, 5 * p + 1000 + 0.3, 2000 - 3 * p - 0.2);
        if (i == 50) add(10, 2, 21.5, 22.5);
    }
    add(10, 3, 31.5, 32.5);
    for (int i = 0; i < 4; ++i) add(30, 7, 100 + i, 200 + i);
    ASSERT_EQ(line.size(), 120u);
    auto t = tableOf("Station", {{"LineNumber", ColumnType::Int32, line},
                                 {"PointNumber", ColumnType::Int32, point},
                                 {"Easting", ColumnType::Double, east},
                                 {"Northing", ColumnType::Double, north}});
    t->generate_fake();
    const auto fe = cells(*t, "Easting_Fake");
    const auto fn = cells(*t, "Northing_Fake");
    ASSERT_EQ(fe.size(), 120u);
    const double pMin = 100;
    const double pMax = 100 + (112 * 112) / 10;
    int u = 0;
    for (size_t r = 0; r < 120; ++r) {
        if (line[r] == 20) {
            // The fitted line is sampled at evenly spaced point numbers from 100 to 1354, in steps
            // of 1254 / 112, about 11.2. The u-th row of the line gets the u-th sample, not the
            // one for its own point number.
            const double B = pMin + u * (pMax - pMin) / 112.0;
            EXPECT_NEAR(fe[r], 5 * B + 1000, 1e-6) << r;
            EXPECT_NEAR(fn[r], 2000 - 3 * B, 1e-6) << r;
            ++u;
        } else {
            EXPECT_EQ(fe[r], east[r]) << r;
            EXPECT_EQ(fn[r], north[r]) << r;
        }
    }

    // With 99 rows in the whole table nothing is generated, not even copies of the coordinates, so
    // callers must allow for the columns being absent.
    auto small = tableOf("Station", {{"LineNumber", ColumnType::Int32, std::vector<double>(99, 1)},
                                     {"PointNumber", ColumnType::Int32, std::vector<double>(99, 1)},
                                     {"Easting", ColumnType::Double, std::vector<double>(99, 1)},
                                     {"Northing", ColumnType::Double, std::vector<double>(99, 1)}});
    small->generate_fake();
    EXPECT_FALSE(small->column_exists("Easting_Fake"));
    EXPECT_FALSE(small->column_exists("Northing_Fake"));
}

// A view shares the value columns but keeps its own ID column and ID map.
TEST(TableShallowCopy, SharesValueColumnsAndOwnsTheIDs)
{
    auto t = std::make_shared<Table>("Shot", 3);
    const int32_t id = t->column_add("ShotID", ColumnType::Int64);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    for (int32_t r = 0; r < 3; ++r) {
        t->putInt64(uint64_t(r), id, 10 + r);
        t->putDouble(uint64_t(r), e, 100.0 * r);
    }
    const std::shared_ptr<Table> view = t->shallow_copy();
    ASSERT_EQ(view->row_count(), 3);
    EXPECT_EQ(view->m_name, "Shot");
    // The view's ID column is Int32 although the table's is Int64, so code working on a view must
    // not assume the original type.
    EXPECT_EQ(view->column_type_of("ShotID"), ColumnType::Int32);
    // ID 12 is found at once, without a call to prepare the lookup on the view.
    EXPECT_EQ(view->getRow(12), 2);

    // The column is looked up by name on the view, as an index taken from the table need not apply
    // there.
    view->putDouble(1, view->column_index("Easting", -1), 55.0);
    EXPECT_DOUBLE_EQ(t->getDouble(1, e), 55.0) << "a value written through the view reaches the table";
    view->putInt32(0, view->column_index("ShotID", -1), 99);
    EXPECT_EQ(t->getInt64(0, id), 10) << "the view's IDs are its own";
    // Only existing value columns are shared; the set of columns is separate, so one added to the
    // view does not appear in the table.
    view->column_add("Pick", ColumnType::Double);
    EXPECT_FALSE(t->column_exists("Pick"));
}
