#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

struct CellCase {
    const char* column;
    int32_t type;
    std::string text;
};

// Every row of the column as text, for comparing whole tables.
std::vector<std::string> columnText(Table& t, const std::string& name)
{
    std::vector<std::string> out;
    const int32_t c = t.column_index(name, -1);
    for (int64_t r = 0; r < t.row_count(); ++r) out.push_back(c < 0 ? "missing" : t.getString(r, c));
    return out;
}

}  // namespace

TEST(TableText, ColumnTypesAndCells)
{
    // Comma mode, numbers only: ID names int64, the rest double (A is no number).
    Table numbers("Shot", {"ShotID,Easting,Name", "101,1000.5,A"}, false, false);
    ASSERT_EQ(numbers.row_count(), 1);
    for (const CellCase& c : std::vector<CellCase>{{"ShotID", ColumnType::Int64, "101"},
                                                   {"Easting", ColumnType::Double, "1000.500000"},
                                                   {"Name", ColumnType::Double, "-9999.000000"}}) {
        EXPECT_EQ(numbers.column_type_of(c.column), c.type) << c.column;
        EXPECT_EQ(columnText(numbers, c.column)[0], c.text) << c.column;
    }
    // With text columns only the coordinates are numbers.
    Table text("Shot", {"ShotID,Easting,Name", "101,1000.5,A"}, false, true);
    EXPECT_EQ(text.column_type_of("ShotID"), ColumnType::Text);
    EXPECT_EQ(text.column_type_of("Easting"), ColumnType::Double);
    EXPECT_EQ(columnText(text, "Name"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(columnText(text, "ShotID"), (std::vector<std::string>{"101"}));

    // Clamps and words.
    Table clamped("Station", {"StationID,Value,Flag", "2100000000,1e30,false", "x,-1e30,true"}, false, false);
    EXPECT_EQ(clamped.getInt64(0, 0), 2000000000);
    EXPECT_EQ(clamped.getDouble(0, 1), 1e20);
    EXPECT_EQ(clamped.getDouble(0, 2), 0.0);
    EXPECT_EQ(clamped.getInt64(1, 0), -9999);
    EXPECT_EQ(clamped.getDouble(1, 1), -1e20);
    EXPECT_EQ(clamped.getDouble(1, 2), 1.0);
}

TEST(TableText, LinesTokensAndHeaders)
{
    // An empty header token is dropped; extra data tokens ignored.
    Table dropped("T", {"a,,b", "1,2,3"}, false, false);
    EXPECT_EQ(dropped.column_count(), 2);
    EXPECT_EQ(dropped.getDouble(0, 0), 1.0);
    EXPECT_EQ(dropped.getDouble(0, 1), 2.0);

    // Empty data cells read -9999; lines of empty tokens add no row; a
    // trailing comma gives a last empty cell and the cells after it stay
    // unwritten.
    Table cells("T", {"a,b,c,d", "1,,3", ",,", "1,2,"}, false, false);
    ASSERT_EQ(cells.row_count(), 2);
    EXPECT_EQ(cells.getDouble(0, 1), -9999.0);
    EXPECT_EQ(cells.getDouble(0, 2), 3.0);
    EXPECT_EQ(cells.getDouble(1, 2), -9999.0);
    EXPECT_EQ(cells.getDouble(1, 3), IColumn::kMissing);

    // Space mode: runs of blanks separate, a tab does not.
    Table spaces("T", {"   x    y  ", "1    2", "1\t2"}, true, false);
    ASSERT_EQ(spaces.column_count(), 2);
    ASSERT_EQ(spaces.row_count(), 2);
    EXPECT_EQ(spaces.getDouble(0, 1), 2.0);
    EXPECT_EQ(spaces.getDouble(1, 0), 1.0);

    // Names equal but for letter case: the columns, no rows.
    testing::internal::CaptureStdout();
    Table twice("T", {"LineNumber,LINENUMBER", "1,2"}, false, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(twice.row_count(), 0);
    EXPECT_NE(out.find("Table::Table ERROR  column_count() 1 type_list.size() 2 lines[0] LineNumber,LINENUMBER"),
              std::string::npos)
        << out;

    Table none("T", {}, false, false);
    EXPECT_EQ(none.column_count(), 0);
    EXPECT_EQ(none.row_count(), 0);
}

TEST(TableText, HeaderNamesFromAliases)
{
    Table t("Station", {"RECEIVERID,UpholeTime,Elev,pointdepth,polarity", "1,2,3,4,5"}, false, false);
    t.normalize_column_names();
    EXPECT_TRUE(t.column_exists("StationID"));
    EXPECT_EQ(t.column_name(0), "StationID");
    EXPECT_EQ(t.column_name(1), "Uphole");
    EXPECT_EQ(t.column_name(2), "Elev");
    EXPECT_EQ(t.column_name(3), "Depth");
    EXPECT_EQ(t.column_name(4), "Polarity");
    // The ID column now answers the table's look-ups.
    ASSERT_TRUE(t.prepMapIDForLookup());
    EXPECT_EQ(t.m_mapID.count(1), 1u);
}
