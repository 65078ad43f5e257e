#include "data/Shared/table.h"

#include "data/Shared/buffer.h"
#include "data/Shared/hdr.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/velmora.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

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
    // Numbers beyond what the readers hold store the nearer bound as well.
    Table clamped("Station", {"StationID,Value,Flag", "2100000000,1e30,false", "x,-1e30,true",
                              "99999999999,1e999,x", "-99999999999,-1e999,1e-999", "nan,NaN,-inf"},
                  false, false);
    EXPECT_EQ(clamped.getInt64(0, 0), 2000000000);
    EXPECT_EQ(clamped.getDouble(0, 1), 1e20);
    EXPECT_EQ(clamped.getDouble(0, 2), 0.0);
    EXPECT_EQ(clamped.getInt64(1, 0), -9999);
    EXPECT_EQ(clamped.getDouble(1, 1), -1e20);
    EXPECT_EQ(clamped.getDouble(1, 2), 1.0);
    EXPECT_EQ(clamped.getInt64(2, 0), 2000000000);
    EXPECT_EQ(clamped.getDouble(2, 1), 1e20);
    EXPECT_EQ(clamped.getDouble(2, 2), -9999.0);
    EXPECT_EQ(clamped.getInt64(3, 0), -2000000000);
    EXPECT_EQ(clamped.getDouble(3, 1), -1e20);
    EXPECT_NEAR(clamped.getDouble(3, 2), 0.0, 1e-300);
    // "nan" and "inf" are no numbers; an overflow (above) is one.
    EXPECT_EQ(clamped.getInt64(4, 0), -9999);
    EXPECT_EQ(clamped.getDouble(4, 1), -9999.0);
    EXPECT_EQ(clamped.getDouble(4, 2), -9999.0);
    Table words("Shot", {"ShotID", "false"}, false, false);
    EXPECT_EQ(words.getInt64(0, 0), -9999);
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

    // Names equal but for letter case: the columns, no rows, and one report
    // naming the column and both places.
    {
        Reports reports;
        Table twice("T", {"LineNumber,x,LINENUMBER,y,x", "1,2,3,4,5"}, false, false);
        EXPECT_EQ(twice.row_count(), 0);
        EXPECT_EQ(twice.column_count(), 3);
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_NE(reports.messages()[0].find("Table T: the header names the column \"LINENUMBER\" (columns 1 and 3) "
                                             "twice (letter case aside); no rows are read"),
                  std::string::npos)
            << reports.messages()[0];
    }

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

    // A rename to a name another column has (letter case ignored) would
    // hide one of them: skipped, with a report.
    Reports reports;
    Table both("Station", {"receiverid,stationid,Easting", "1,2,3"}, false, false);
    both.normalize_column_names();
    EXPECT_EQ(both.column_name(0), "receiverid");
    EXPECT_EQ(both.column_name(1), "StationID");
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("\"receiverid\" not renamed"));
}

// ---- exports ----------------------------------------------------------------------

namespace {

struct ExportFolder : public ::testing::Test {
    QTemporaryDir dir;
    std::string path(const char* name) { return dir.path().toStdString() + "/" + name; }
    static std::string read(const std::string& file)
    {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly)) return "unreadable";
        return f.readAll().toStdString();
    }
};

// Columns A (text) and B (double); an InsideGrid column when asked.
std::shared_ptr<Table> small(const std::vector<std::string>& a, const std::vector<double>& inside)
{
    auto t = std::make_shared<Table>("T", static_cast<int64_t>(a.size()));
    const int32_t ca = t->column_add("A", ColumnType::Text);
    const int32_t cb = t->column_add("B", ColumnType::Int32);
    const int32_t ci = inside.empty() ? -1 : t->column_add("insidegrid", ColumnType::Double);
    for (uint64_t r = 0; r < a.size(); ++r) {
        t->putString(r, ca, a[r]);
        t->putInt32(r, cb, static_cast<int32_t>(r));
        if (ci >= 0) t->putDouble(r, ci, inside[r]);
    }
    return t;
}

}  // namespace

TEST_F(ExportFolder, TheFourTextForms)
{
    struct Case {
        const char* what;
        bool (*write)(const std::shared_ptr<const Table>&, const RootPath&);
        std::shared_ptr<Table> table;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"csv", &Table::exportCSV, small({"x", "y"}, {}), "A,B\nx,0\ny,1\n"},
        {"csv inside grid", &Table::exportCSV, small({"x", "y", "z"}, {1, 0, 0.6}),
         "A,B,insidegrid\nx,0,1.000000\nz,2,0.600000\n"},
        {"space", &Table::exportSpace, small({"x"}, {}), "A     B\nx    0\n"},
        {"fixed", &Table::exportText, small({"x", "twenty-one characters"}, {}),
         std::string(19, ' ') + "A" + std::string(19, ' ') + "B\n" + std::string(19, ' ') + "x" +
             std::string(19, ' ') + "0\n" + "twenty-one characters" + std::string(19, ' ') + "1\n"},
    };
    for (const Case& c : cases) {
        const std::string file = path(c.what);
        Reports reports;
        EXPECT_TRUE(c.write(c.table, VelmoraAppData::root_path_of(file))) << c.what;
        EXPECT_EQ(read(file), c.text) << c.what;
        EXPECT_TRUE(reports.messages().empty()) << c.what;
    }
    // A chosen list of rows, in list order, the InsideGrid rule kept; an
    // index outside the table is skipped with one report.
    Reports reports;
    EXPECT_TRUE(Table::exportCSV_rows(small({"x", "y", "z"}, {1, 1, 0}), VelmoraAppData::root_path_of(path("rows")), {1, -1, 0, 2, 7}));
    EXPECT_EQ(read(path("rows")), "A,B,insidegrid\ny,1,1.000000\nx,0,1.000000\n");
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST_F(ExportFolder, FailuresAndShiftingCellsAreReported)
{
    Reports reports;
    EXPECT_FALSE(Table::exportCSV(small({"x"}, {}), VelmoraAppData::root_path_of(path("missing/folder/t.csv"))));
    EXPECT_TRUE(reports.any("cannot write"));

    // Unquoted, as other systems read them, but said once per export.
    Reports shifting;
    EXPECT_TRUE(Table::exportCSV(small({"a,b", "c\nd", "e,f"}, {}), VelmoraAppData::root_path_of(path("t.csv"))));
    EXPECT_EQ(read(path("t.csv")), "A,B\na,b,0\nc\nd,1\ne,f,2\n");
    EXPECT_EQ(shifting.messages().size(), 1u);
    EXPECT_TRUE(shifting.any("row 0 of column \"A\""));
    // A comma does not shift space-separated text; a blank does.
    Reports space;
    EXPECT_TRUE(Table::exportSpace(small({"a,b"}, {}), VelmoraAppData::root_path_of(path("s1.txt"))));
    EXPECT_TRUE(space.messages().empty());
    EXPECT_TRUE(Table::exportSpace(small({"a b"}, {}), VelmoraAppData::root_path_of(path("s2.txt"))));
    EXPECT_EQ(space.messages().size(), 1u);
}

// The binary shot and receiver record, written by hand: 72 bytes per row.
TEST(TableBinaryGeometry, RecordsInRowOrderWithMissingColumnValues)
{
    auto t = std::make_shared<Table>("Station", 3);
    const int32_t id = t->column_add("stationid", ColumnType::Int64);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Double);
    const int32_t killed = t->column_add(Hdr::Killed, ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Float);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    for (uint64_t r = 0; r < 3; ++r) {
        t->putInt64(r, id, 7 + static_cast<int64_t>(r));
        t->putInt32(r, line, 100);
        t->putDouble(r, point, 1001 + static_cast<double>(r));
        t->putInt32(r, killed, r == 1);
        t->putDouble(r, e, 1.0);
        t->putFloat(r, n, 2.0f);
        t->putDouble(r, z, 0.5);
    }
    Reports reports;
    const auto b = t->binary_geometry_buffer();
    ASSERT_EQ(b->position(), 216u);
    const auto expected = Tarnwick::Test::hexToBytes(
        "1D 63 01 00  07 00 00 00  64 00 00 00  E9 03 00 00"  // 90909, StationID, line, point
        "F1 D8 FF FF  00 00 00 00"                            // no PointIndex: -9999; not killed
        "00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 00 40"    // Easting 1, Northing 2
        "00 00 00 00 00 00 E0 3F"                             // Elevation 0.5
        "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"    // no Depth, no Uphole: 0
        "00 00 00 00 00 00 00 00");                           // no WaterDepth: 0
    ASSERT_EQ(expected.size(), 72u);
    EXPECT_EQ(Tarnwick::Test::bytesToHex(b->data(), 72), Tarnwick::Test::bytesToHex(expected.data(), 72));
    EXPECT_EQ(b->getInt32At(72), 90909);
    EXPECT_EQ(b->getInt32At(76), 8);
    EXPECT_EQ(b->getInt32At(92), 1) << "the second station is killed";
    EXPECT_EQ(b->getInt32At(144 + 4), 9);
    EXPECT_TRUE(reports.messages().empty());
}
