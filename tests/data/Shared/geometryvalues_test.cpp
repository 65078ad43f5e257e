/*
 * Checks the text with which GeometryValues names the first impossible cell of a geometry table.
 * Each case starts from a fresh five-row station table, overwrites a few cells, and only then
 * constructs the GeometryValues, whose fault and whole must agree with each other.
 */
#include "data/Shared/geometryvalues.h"

#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A station table of five rows: IDs 10..14, positions 100 m apart, the
// placeholders in the last row.
std::shared_ptr<Table> stations()
{
    auto table = std::make_shared<Table>("Station", 5);
    Table& t = *table;
    const int32_t id = t.column_add("StationID", ColumnType::Int32);
    const int32_t e = t.column_add("Easting", ColumnType::Double);
    const int32_t n = t.column_add("Northing", ColumnType::Double);
    const int32_t z = t.column_add("Elevation", ColumnType::Float);
    for (uint64_t r = 0; r < 5; ++r) {
        t.putInt32(r, id, static_cast<int32_t>(10 + r));
        t.putDouble(r, e, 500000.0 + 100.0 * static_cast<double>(r));
        t.putDouble(r, n, 6000000.0);
        t.putDouble(r, z, 120.0);
    }
    // Both placeholders are far from real positions yet must pass, which the first case, without
    // changed cells, confirms.
    t.putDouble(4, e, -9999.0);
    t.putDouble(4, z, -999999.0);
    return table;
}

}  // namespace

TEST(GeometryValues, NamesTheFirstCellThatCannotBeWhatItsColumnClaims)
{
    struct Case {
        const char* column;
        std::vector<std::pair<uint64_t, double>> cells;
        const char* fault;  // empty: whole
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The infinite Northing in row 1 is named, and 1e300 in row 3, a fault of another kind, counts
    // as the one more row. -99999999 passes because its size is one below the limit of 1e8.
    // Unchanged IDs are 10 to 14, so 11 in row 3 repeats row 1, and 10 in rows 3 and 4 repeats row
    // 0 twice.
    const Case cases[] = {
        {"Easting", {}, ""},
        {"Easting", {{2, nan}}, "column Easting row 2 holds nan, not a finite coordinate"},
        {"Northing", {{1, -inf}, {3, 1e300}}, "column Northing row 1 holds -inf, not a finite coordinate (and 1 more row)"},
        {"Easting", {{0, 1e300}}, "column Easting row 0 holds 1e+300, beyond 1e+08 of any coordinate"},
        {"Elevation", {{3, 2e7}}, "column Elevation row 3 holds 2e+07, beyond 1e+07 of any elevation"},
        {"Easting", {{1, -99999999.0}}, ""},
        {"StationID", {{3, 11}}, "column StationID row 3 repeats the ID 11 of row 1"},
        {"StationID", {{3, 10}, {4, 10}}, "column StationID row 3 repeats the ID 10 of row 0 (and 1 more row)"},
    };
    for (const Case& c : cases) {
        const auto table = stations();
        Table& t = *table;
        const int32_t col = t.column_index(c.column, -1);
        // The ID column is Int32 and is written as such; the coordinate columns, the float
        // Elevation included, take doubles.
        for (const auto& [row, value] : c.cells)
            if (std::string(c.column) == "StationID")
                t.putInt32(row, col, static_cast<int32_t>(value));
            else
                t.putDouble(row, col, value);
        const GeometryValues values(t);
        EXPECT_EQ(values.fault(), c.fault) << c.column;
        EXPECT_EQ(values.whole(), std::string(c.fault).empty()) << c.column;
    }
    // A table without those columns, or without rows, asks nothing.
    EXPECT_TRUE(GeometryValues(Table("Shot", 3)).whole());
}
