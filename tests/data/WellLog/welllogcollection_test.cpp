/*
 * Follows well data from text files into an SQLite database and out again as velocity profiles.
 * Parsed LAS files fill a catalogue table, a CSV list fills the wells table, and an index by API
 * leads to the rows held in memory. The tests query the database directly as well as through the
 * collection, so a refused list can be shown to change neither side. The last test runs the whole
 * import, from a folder of LAS files and a wells list to an output file.
 */
#include "data/WellLog/welllogcollection.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/WellLog/welllogparser.h"
#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::queryRows;
using Strings = std::vector<std::string>;

namespace {

// Builds a small LAS text with two curves, DEPT and the one in dtLine, so each row needs a depth
// and one value. The header's start, stop and step are fixed and need not match the rows.
Strings las(const std::string& api, const std::string& dtLine, const Strings& rows)
{
    Strings lines = {"~V", "VERS.  2.0 : version", "~W", "API.  " + api + " : api", "EKB.M 35.9 : kelly",
                     "STRT.M 100 : start", "STOP.M 102 : stop", "STEP.M 0.5 : step", "~C", "DEPT.M  : depth",
                     dtLine, "~A"};
    lines.insert(lines.end(), rows.begin(), rows.end());
    return lines;
}

// Keeps the collection's printed messages out of the test log. Captures cannot be nested in
// GoogleTest, so f must not start one itself.
template <typename F>
void quietly(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(WellLogCollection, StoresWellsAndCatalogueWithQuotedNames)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/new/collection";
    auto& fs = VelmoraFileSystem::instance();
    WellLogCollection c(VelmoraAppData::root_path_of(folder));
    EXPECT_FALSE(fs.dir_exists(VelmoraAppData::root_path_of(folder)));  // made by the first store
    const std::string db = folder + "/marlowind_sqlite.db";

    const std::string csv = dir.path().toStdString() + "/wells.csv";
    // The fifth header closes a quoted name and adds a statement of its own. It has to end up as a
    // plain column name, which works only if quotes are escaped when the table is created.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(csv),
                               {"API,Easting,Northing,Well Name,x\"); DROP TABLE LasFiles; --",
                                "42-001,1000.5,2000,North 1,a", "42-002,3000,4000,South,b", "42-001,1,2,Again,c"}));
    const std::string lasPath = dir.path().toStdString() + "/a.las";
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(lasPath), las("42-001", "DT.US/M  : sonic", {"100 100"})));

    quietly([&] {
        auto p = std::make_shared<WellLogParser>();
        p->setFileName(VelmoraAppData::root_path_of(lasPath));
        c.lasfile_add(p);
        c.lasfile_add(std::make_shared<WellLogParser>());  // invalid: nothing added
        // The catalogue is stored before the wells list is loaded, so LasFiles exists by the time
        // the odd header reaches the database.
        EXPECT_TRUE(c.lasfiles_save());
        EXPECT_TRUE(c.wells_load_csv(VelmoraAppData::root_path_of(csv)));
    });
    // A column gets the type REAL when its values are numbers. "42-001" is not one, so API stays
    // TEXT and keeps its exact spelling.
    EXPECT_EQ(queryRows(db, "SELECT name, type FROM pragma_table_info('Wells')"),
              (Strings{"API|TEXT", "Easting|REAL", "Northing|REAL", "Well Name|TEXT",
                       "x\"); DROP TABLE LasFiles; --|TEXT"}));
    EXPECT_EQ(queryRows(db, "SELECT * FROM Wells WHERE \"Well Name\" = 'South'"),
              (Strings{"42-002|3000.0|4000.0|South|b"}));
    // The odd header dropped nothing: the catalogue is still there.
    EXPECT_EQ(queryRows(db, "SELECT API, Curves, Depth_Start, Depth_Step, FileName, typeof(Depth_Stop) FROM LasFiles"),
              (Strings{"42-001|DEPT,DT|100.0|0.5|" + lasPath + "|real"}));
    ASSERT_EQ(c.Wells->row_count(), 3);
    // "42-001" stands in rows 0 and 2. Both rows stay in the table, and the index points to the
    // last one.
    EXPECT_EQ(c.ApiRows.at("42-001"), 2);  // the later row wins
    EXPECT_EQ(c.ApiRows.at("42-002"), 1);
    EXPECT_EQ(c.LasFiles->row_count(), 1);

    // A list without "API" changes neither the database nor Wells.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(csv), {"Id,Easting,Northing", "7,1,2"}));
    quietly([&] { EXPECT_FALSE(c.wells_load_csv(VelmoraAppData::root_path_of(csv))); });
    // WellsCsv holds the list as read, even when it is refused, while Wells keeps the three rows
    // of the last accepted list.
    EXPECT_EQ(c.WellsCsv->row_count(), 1);
    EXPECT_EQ(c.Wells->row_count(), 3);
    EXPECT_EQ(queryRows(db, "SELECT COUNT(*) FROM Wells"), (Strings{"3"}));
}

// A list whose table cannot be stored (two rows of one "WellsID", the
// table's key) is refused whole: the old Wells table and rows stay, in the
// database and in memory.
TEST(WellLogCollection, AListThatCannotBeStoredKeepsTheOldTable)
{
    QTemporaryDir dir;
    auto& fs = VelmoraFileSystem::instance();
    WellLogCollection c(VelmoraAppData::root_path_of(dir.path().toStdString() + "/collection"));
    const std::string db = c.databaseFile().text();
    const std::string csv = dir.path().toStdString() + "/wells.csv";
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(csv),
                               {"API,Easting,Northing", "42-001,1000.5,2000", "42-002,3000,4000"}));
    // The result is carried out of the lambda because a failing ASSERT inside it would leave the
    // lambda, not the test.
    bool stored = false;
    quietly([&] { stored = c.wells_load_csv(VelmoraAppData::root_path_of(csv)); });
    ASSERT_TRUE(stored);
    // All the columns that a list needs are there, so this one passes the column check and fails
    // later, on the repeated key 1 when the table is stored.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(csv),
                               {"WellsID,API,Easting,Northing", "1,42-003,1,2", "1,42-004,3,4"}));
    // The count is shared by the whole process and is cleared here, so the 1 below belongs to this
    // load alone.
    ErrorReporter::instance().resetCount();
    quietly([&] { stored = c.wells_load_csv(VelmoraAppData::root_path_of(csv)); });
    EXPECT_FALSE(stored);
    EXPECT_EQ(ErrorReporter::instance().errorCount(), 1);
    // Both old rows are still in the database, so the failed replacement has not cost the table it
    // was to replace.
    EXPECT_EQ(queryRows(db, "SELECT * FROM Wells"), (Strings{"42-001|1000.5|2000.0", "42-002|3000.0|4000.0"}));
    ASSERT_EQ(c.Wells->row_count(), 2);
    EXPECT_EQ(c.ApiRows.count("42-003"), 0u);
    // The index must go on matching the rows in memory: a new index over old rows would lead to
    // the wrong well.
    EXPECT_EQ(c.ApiRows.at("42-002"), 1);
    // Clears the expected error so that it does not count in a later test of the same process.
    ErrorReporter::instance().resetCount();
}

// Of the five files only a.las reaches the output. The others each miss one condition: too few
// samples, a curve not named exactly DT, a well missing from the list, or a place in a subfolder.
TEST(WellLogCollection, DtCurvesBecomeVelocityProfiles)
{
    QTemporaryDir dir;
    auto& fs = VelmoraFileSystem::instance();
    const std::string root = dir.path().toStdString();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root + "/las/sub")));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/wells.csv"),
                               {"API,Easting,Northing", "42-001,1000.7,2000.2", "42-009,5,5"}));
    // Values at or below 40, absent and null cells make no sample.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/las/a.las"), las("42-001", "DT.US/M  : sonic",
                                          {"100 100", "100.5 50", "101 200", "101.5 30", "102 -999.25", "102.5 40"})));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/las/b.txt"),
                               las("42-001", "DT.US/M  : sonic", {"1 100", "2 100"})));  // two samples only
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/las/c.las"),
                               las("42-001", "DTCO.US/M  : sonic", {"1 100", "2 100", "3 100"})));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/las/d.las"),
                               las("42-777", "DT.US/M  : sonic", {"1 100", "2 100", "3 100"})));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/las/sub/e.las"),
                               las("42-001", "DT.US/M  : sonic", {"1 100", "2 100", "3 100"})));
    const std::string out = root + "/out.txt";
    quietly([&] { EXPECT_TRUE(WellLogCollection::import_test(VelmoraAppData::root_path_of(root + "/las"), VelmoraAppData::root_path_of(root + "/wells.csv"), VelmoraAppData::root_path_of(out))); });
    Strings lines;
    ASSERT_TRUE(fs.text_read(VelmoraAppData::root_path_of(out), lines, true));
    // The velocity is 1e6 divided by the DT value: 100 gives 10000, 50 gives 20000 and 200 gives
    // 5000. The first line has the well's position and kelly height with the fractions cut off, so
    // 1000.7 becomes 1000 and 35.9 becomes 35. Well 42-009 has no file and gets no lines.
    EXPECT_EQ(lines, (Strings{"42-001,1000,2000,35", "100.00,10000.00", "100.50,20000.00", "101.00,5000.00"}));

    // Without an API column: one line, an empty output.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/wells.csv"), {"Easting,Northing", "1,2"}));
    // Captured here without quietly(), because the text itself is checked.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(WellLogCollection::import_test(VelmoraAppData::root_path_of(root + "/las"), VelmoraAppData::root_path_of(root + "/wells.csv"), VelmoraAppData::root_path_of(out)));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("needs the columns"), std::string::npos);
    EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(out)));
    // The output still held the profile of the first run, so a size of 0 shows that the second run
    // emptied it. The missing column shows in the message and the file, not in the return value,
    // which is true.
    EXPECT_EQ(fs.file_size(VelmoraAppData::root_path_of(out)), 0);
}
