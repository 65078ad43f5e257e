/*
 * Runs Dataset_Sqlite against real SQLite files in a temporary folder. The fixture writes a small
 * database through SqliteShared, open() builds a dataset on it from a connection record and two
 * connection tables, and the tests then compare what the dataset answers with what plain SQL or
 * the raw bytes show. The database keeps its own IDs (shots 10, 11) while gathers can be served in
 * merge IDs (1000, 1001), so many checks turn on which of the two is meant. SqliteShared and
 * VelmoraAppData are process-wide instances, so a test that changes the list of data roots has to
 * put it back.
 */
#include "data/ProgramLogic/dataset_sqlite.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/ProgramLogic/copy_plan_testing.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/Seismic/dxdy_testing.h"
#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Rows = std::vector<std::string>;

// A dataset database made through the access layer: shots 10, 11 (merge
// 1000, 1001), stations 20..22 (merge 2000..2002), six traces (Counter r,
// shot 10 + r / 3, station 20 + r % 3, Pick_User 100 + r, Pick_B -1 on odd
// rows, pick2), the shot gathers as blobs, information and coverage.
class DatasetSqliteTest : public ::testing::Test {
protected:
    // Runs before each test on a folder of its own, so a test may damage or drop what is written
    // here. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        SqliteShared& sql = SqliteShared::instance();
        auto trace = std::make_shared<Table>("Trace", 6);
        const int32_t c = trace->column_add("Counter", ColumnType::Int64);
        const int32_t s = trace->column_add("ShotID", ColumnType::Int32);
        const int32_t r = trace->column_add("StationID", ColumnType::Int32);
        const int32_t u = trace->column_add("Pick_User", ColumnType::Double);
        const int32_t b = trace->column_add("Pick_B", ColumnType::Double);
        const int32_t p = trace->column_add("pick2", ColumnType::Double);
        // Example: i = 4 gives Counter 4, shot 10 + 4 / 3 = 11, station 20 + 4 % 3 = 21, Pick_User
        // 104 and, being even, Pick_B 50. The expected values in the tests are worked out from
        // these formulas.
        for (int32_t i = 0; i < 6; ++i) {
            const auto row = static_cast<uint64_t>(i);
            trace->putInt64(row, c, i);
            trace->putInt32(row, s, 10 + i / 3);
            trace->putInt32(row, r, 20 + i % 3);
            trace->putDouble(row, u, 100.0 + i);
            trace->putDouble(row, b, i % 2 ? -1.0 : 50.0);
            trace->putDouble(row, p, 0.0);
        }
        ASSERT_TRUE(sql.createTable(m_database, trace, true));
        ASSERT_TRUE(sql.createTable(m_database, pointTable("Shot", 10, 2), true));
        ASSERT_TRUE(sql.createTable(m_database, pointTable("Station", 20, 3), true));
        // Only the shot kind gets a gather table. Tests rely on StationGather being absent, both
        // to see has_station_gathers() answer false and to create it through the append calls.
        sql.buffer_table_create(m_database, "ShotGather", SqliteShared::BlobKey::ID);
        for (int32_t shot = 0; shot < 2; ++shot) {
            auto blob = std::make_shared<Buffer>(64);
            // The blob names its traces by Counter: shot 0 holds 0, 1, 2 and shot 1 holds 3, 4, 5,
            // the same rows that carry ShotID 10 and 11 in Trace. If the two disagreed, the joined
            // headers would not fit the gather.
            sql.gather_table_append(blobGather({3 * shot, 3 * shot + 1, 3 * shot + 2}), blob, "Shot");
            ASSERT_TRUE(sql.buffer_id_write(m_database, "ShotGather", 10 + shot, blob));
        }
        // The record lies in table Buffer under the label Information, and loading brings it back
        // as m_information. The damage test overwrites this same entry to make the record
        // contradict the tables.
        auto info = std::make_shared<DataStore>();
        info->value_set("Order", "Shot");
        ASSERT_TRUE(sql.buffer_label_write_datastore(m_database, "Buffer", "Information", info));
    }

    // Returns the dataset whether or not the load worked, so a caller has to look at m_loaded
    // itself. The connection tables count from 1000 and 2000, which is how shot 11 comes to be
    // served as 1001 and station 22 as 2002. ConnectionID 7 is the number expected in gathers,
    // trace tables and kill lists.
    std::shared_ptr<Dataset_Sqlite> open(const std::string& file)
    {
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", file);
        c->value_set("ConnectionID", "7");
        auto d = std::make_shared<Dataset_Sqlite>(pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3), c);
        d->threaded_load();
        return d;
    }
    std::string path(const char* name) const { return m_dir.path().toStdString() + "/" + name; }
    Rows rows(const std::string& sql) const { return queryRows(m_file, sql); }

    // The order of these three members matters: m_file calls path(), which reads m_dir, and
    // m_database is made from m_file. Members are initialised in the order of their declaration,
    // so moving m_dir down would use it before it exists. Its destructor removes the folder with
    // the databases in it.
    QTemporaryDir m_dir;
    const std::string m_file = path("Survey.db");
    const RootPath m_database = VelmoraAppData::root_path_of(m_file);
};

// Reads one header of each trace as whole numbers, so a Pick_User of 103.0 is compared as 103.
std::vector<int64_t> headers(const std::shared_ptr<Gather>& g, const char* table, const char* column)
{
    std::vector<int64_t> out;
    const int32_t slot = g->headerIndex(table, column);
    // A header the gather does not have gives a negative slot and an empty result. The comparison
    // in the test then fails plainly instead of reading at a bad index.
    for (int32_t i = 0; slot >= 0 && i < g->traceCount(); ++i) out.push_back(g->getTrace(i, false)->getHeaderInt64(slot));
    return out;
}

}  // namespace

TEST_F(DatasetSqliteTest, LoadsAndServesGathersInMergeIDs)
{
    auto d = open(m_file);
    ASSERT_TRUE(d->m_loaded);
    EXPECT_EQ(d->name(), "Survey.db");
    EXPECT_EQ(d->m_information->value_get("Order", ""), "Shot");
    EXPECT_TRUE(d->has_shot_gathers());
    EXPECT_FALSE(d->has_station_gathers());

    // The gather is asked for by the database's own shot ID, 11; the second argument decides
    // whether the headers come back in merge IDs.
    auto g = d->gather(11, true, "Shot");
    ASSERT_EQ(g->traceCount(), 3);
    EXPECT_EQ(headers(g, "Trace", "ConnectionID"), (std::vector<int64_t>{7, 7, 7}));
    EXPECT_EQ(headers(g, "Trace", "ShotID"), (std::vector<int64_t>{1001, 1001, 1001}));
    EXPECT_EQ(headers(g, "Trace", "StationID"), (std::vector<int64_t>{2000, 2001, 2002}));
    EXPECT_EQ(headers(g, "Trace", "Pick_User"), (std::vector<int64_t>{103, 104, 105}));  // joined rows
    // With false the same trace keeps ShotID 11. The slot is looked up in the first gather, so
    // this line also needs both gathers to lay out their headers alike.
    EXPECT_EQ(d->gather(11, false, "Shot")->getTrace(0, false)->getHeaderInt64(
                  g->headerIndex("Trace", "ShotID")), 11);
    // Three ways to find nothing: a shot with no blob, a kind whose table is absent, and a kind
    // this database does not store. Each must give an empty gather and not a null one, since
    // traceCount() is called on it directly.
    for (const auto& [id, kind] : std::vector<std::pair<int64_t, std::string>>{{12, "Shot"}, {20, "Station"},
                                                                                 {10, "CMP"}})
        EXPECT_EQ(d->gather(id, true, kind)->traceCount(), 0) << kind << " " << id;

    // The trace count is asked anew: rows another process adds are counted.
    SqliteShared::instance().runStatement(m_database, "INSERT INTO Trace (Counter, ShotID, StationID) VALUES (6, 11, 22)");
    EXPECT_EQ(d->trace_count(), 7);
}

// A gather served is decoded into the trace objects of the one served
// before only once its caller has let go of that one: a gather still held
// (a window's) keeps its traces and values.
TEST_F(DatasetSqliteTest, AGatherStillHeldKeepsItsTracesWhenTheNextIsServed)
{
    auto d = open(m_file);
    ASSERT_TRUE(d->m_loaded);
    // Kept to the end of the test, so that its traces have an owner while three more gathers are
    // served or released.
    auto shown = d->gather(10, true, "Shot");
    ASSERT_EQ(shown->traceCount(), 3);
    // A byte copy of the gather taken before the next one is served; comparing with it later shows
    // any overwritten header or sample that is part of the record.
    const std::vector<uint8_t> shownRecord = recordOf(*shown);
    auto next = d->gather(11, true, "Shot");
    ASSERT_EQ(next->traceCount(), 3);
    EXPECT_EQ(recordOf(*shown), shownRecord);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NE(shown->getTrace(i, false), next->getTrace(i, false)) << i;

    // A plain pointer, used only to compare addresses. Holding the shared pointer instead would
    // keep the trace in use, and then it could not be taken again.
    const Trace* reused = next->getTrace(0, false).get();
    next.reset();
    auto again = d->gather(10, true, "Shot");
    EXPECT_EQ(again->getTrace(0, false).get(), reused) << "the traces let go of were not used again";
    // The reused objects last held shot 11 with picks 103 to 105. Equality with the first record
    // shows that nothing of that gather is left in them.
    EXPECT_EQ(recordOf(*again), shownRecord);
    EXPECT_EQ(headers(again, "Trace", "Pick_User"), (std::vector<int64_t>{100, 101, 102}));
    EXPECT_EQ(recordOf(*shown), shownRecord);
}

TEST_F(DatasetSqliteTest, ColumnOperations)
{
    auto d = open(m_file);
    // Pick_B is expected first although SetUp adds Pick_User before it.
    EXPECT_EQ(d->pick_column_names(), (Rows{"Pick_B", "Pick_User"}));  // not pick2

    // The add answers true for P1 and yet makes no column, so true alone does not prove that the
    // column exists; trace_column_exists() does.
    d->m_traceColumnName = "P1";
    EXPECT_TRUE(d->trace_column_add());
    EXPECT_FALSE(d->trace_column_exists("P1"));
    d->m_traceColumnName = "P12";
    EXPECT_TRUE(d->trace_column_add());
    // DISTINCT folds equal values together, so a single row shows that each of the six traces got
    // the same starting value, -999999.
    EXPECT_EQ(rows("SELECT DISTINCT P12 FROM Trace"), (Rows{"-999999.0"}));

    // The two switches of a conditional copy and the column expected afterwards. The four cases
    // cover each combination of them.
    struct Case {
        bool sourcePositive, targetNegative;
        Rows target;  // P12 by Counter after copying Pick_B into it
    } cases[] = {{false, false, {"50.0", "-1.0", "50.0", "-1.0", "50.0", "-1.0"}},
                 {true, false, {"50.0", "7.0", "50.0", "7.0", "50.0", "7.0"}},
                 {false, true, {"50.0", "-1.0", "50.0", "-1.0", "50.0", "-1.0"}},
                 {true, true, {"50.0", "-3.0", "50.0", "-3.0", "50.0", "-3.0"}}};
    int32_t fill = 7;
    // The source Pick_B is 50 on even rows and -1 on odd ones. In the second case the target
    // starts at 7 and only positive sources are copied, so odd rows keep 7. In the third the
    // target starts at -3, so each row qualifies and the -1 is copied too. In the fourth the odd
    // rows fail the source test and keep -3.
    for (const auto& c : cases) {
        // Refilled in each round, or a row left alone could not be told from one copied in the
        // round before. The fill is negative just where the copy asks for a negative target.
        EXPECT_TRUE(d->trace_column_fill("P12", c.targetNegative ? -3 : fill));
        // copyWhere() takes the dataset alone, so the source, the target and both switches have to
        // be set on it first.
        d->m_copySource = "Pick_B";
        d->m_copyTarget = "P12";
        d->m_copyOnlySourcePositive = c.sourcePositive;
        d->m_copyOnlyTargetNegative = c.targetNegative;
        EXPECT_TRUE(copyWhere(*d));
        EXPECT_EQ(rows("SELECT P12 FROM Trace ORDER BY Counter"), c.target)
            << c.sourcePositive << c.targetNegative;
    }
    // The plain copy has no conditions: it replaces the -1 and -3 rows as well, and Counter 2 gets
    // its Pick_User, 102.
    EXPECT_TRUE(d->trace_column_copy("Pick_User", "P12"));
    EXPECT_EQ(rows("SELECT P12 FROM Trace WHERE Counter = 2"), (Rows{"102.0"}));

    // A column name is a name, never a piece of a statement.
    const std::string evil = "Pick_X = 0; DROP TABLE Trace; --";
    EXPECT_FALSE(d->trace_column_fill(evil, 1));
    EXPECT_FALSE(d->trace_column_copy(evil, "P12"));
    d->m_copySource = evil;
    EXPECT_FALSE(copyWhere(*d));
    // The refused calls are checked by their effect too: the table still has its six rows and P12
    // still holds the 102 copied above.
    EXPECT_EQ(rows("SELECT count(*) FROM Trace"), (Rows{"6"}));
    EXPECT_EQ(rows("SELECT P12 FROM Trace WHERE Counter = 2"), (Rows{"102.0"}));
}

TEST_F(DatasetSqliteTest, KillsOnlyTracesOfItsConnection)
{
    auto d = open(m_file);  // no "Killed" column yet: added with default 0
    // Each pair is a connection ID and a Counter. The pair {8, 4} belongs to another connection,
    // so trace 4 stays alive while 5 and 1 are killed.
    d->trace_kill({{7, 5}, {8, 4}, {7, 1}}, true);
    EXPECT_EQ(rows("SELECT Counter FROM Trace WHERE Killed = 1 ORDER BY Counter"), (Rows{"1", "5"}));
    // Six rows less two killed. Rows where Killed was NULL would not be counted here, which is why
    // the default of 0 matters.
    EXPECT_EQ(rows("SELECT count(*) FROM Trace WHERE Killed = 0"), (Rows{"4"}));
    // With false the same call clears the flag: trace 5 comes back, while {8, 1} is again of
    // another connection and leaves trace 1 killed.
    d->trace_kill({{7, 5}, {8, 1}}, false);
    EXPECT_EQ(rows("SELECT Counter FROM Trace WHERE Killed = 1"), (Rows{"1"}));
}

TEST_F(DatasetSqliteTest, CounterRangesAreInclusiveAndCarryTheConnection)
{
    auto d = open(m_file);
    // The request is passed in members: the columns and both ends of the range have to be set
    // before traces_by_counter_range(), which leaves its answer in m_traceTable.
    d->m_traceAllColumns = false;
    d->m_traceColumns = {"Counter", "Pick_User"};
    d->TraceTable_StartIndex = 1;
    d->TraceTable_EndIndex = 4;
    d->traces_by_counter_range();
    // Counters 1, 2, 3 and 4 make four rows because both ends count. ConnectionID was not asked
    // for and is still put in front of the two columns wanted.
    EXPECT_EQ(d->m_traceTable->row_count(), 4);
    EXPECT_EQ(d->m_traceTable->column_names(), (Rows{"ConnectionID", "Counter", "Pick_User"}));
    // Row 3 is the last of the range, Counter 4, hence Pick_User 104.
    EXPECT_EQ(d->m_traceTable->getDouble(3, d->m_traceTable->column_index("Pick_User", -1)), 104.0);
    EXPECT_EQ(d->m_traceTable->getDouble(0, d->m_traceTable->column_index("ConnectionID", -1)), 7.0);
}

// A database another program wrote need not keep its IDs unique (a table
// without a key). The dataset loads with the first row of each ID, says so
// once, and still serves its gathers in merge IDs.
TEST_F(DatasetSqliteTest, RepeatedIDsKeepTheFirstRowOfTheirID)
{
    // One table to rebuild without a key, the ID to repeat in it, and the eastings expected after
    // loading, one for each row kept.
    struct Case {
        std::string table;
        std::string id;
        std::vector<double> eastings;
    };
    const Case cases[] = {
        {"Shot", "11", {1000, 1010}},
        {"Station", "20", {1000, 1010, 1020}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Each case works on its own copy, so the repeated shot does not show up in the station
        // case.
        const std::string file = path((c.table + ".db").c_str());
        ASSERT_TRUE(QFile::copy(QString::fromStdString(m_file), QString::fromStdString(file)));
        SqliteShared& sql = SqliteShared::instance();
        // The copy made by CREATE ... AS SELECT has no key.
        for (const std::string& statement :
             {"CREATE TABLE Unkeyed AS SELECT * FROM " + c.table, "DROP TABLE " + c.table,
              "ALTER TABLE Unkeyed RENAME TO " + c.table,
              "INSERT INTO " + c.table + " (" + c.table + "ID, Easting) VALUES (" + c.id + ", 999)"})
            ASSERT_TRUE(sql.runStatement(VelmoraAppData::root_path_of(file), statement)) << statement;
        // Made before open(), because the message to be counted is raised during the load.
        Reports reports;
        auto d = open(file);
        ASSERT_TRUE(d->m_loaded);
        ASSERT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
        const std::string said = reports.messages().front();
        EXPECT_NE(said.find(file + " (table " + c.table + ")"), std::string::npos) << said;
        EXPECT_NE(said.find("1 row repeats"), std::string::npos) << said;

        // The row added last has Easting 999. Shot 11 must keep 1010 and station 20 must keep
        // 1000, with no extra row in the loaded table.
        Table& t = c.table == "Shot" ? *d->m_shotTable : *d->m_stationTable;
        ASSERT_EQ(t.row_count(), static_cast<int64_t>(c.eastings.size()));
        for (size_t r = 0; r < c.eastings.size(); ++r)
            EXPECT_EQ(t.getDouble(r, t.column_index("Easting", -1)), c.eastings[r]) << "row " << r;
        // Shot 11 and station 20 are the repeated IDs, so this gather would show it if a repeat
        // upset the mapping to merge IDs.
        auto g = d->gather(11, true, "Shot");
        EXPECT_EQ(headers(g, "Trace", "ShotID"), (std::vector<int64_t>{1001, 1001, 1001}));
        EXPECT_EQ(headers(g, "Trace", "StationID"), (std::vector<int64_t>{2000, 2001, 2002}));
    }
}

// A connection record is a file anybody can edit: a database outside every
// data root, also one reached through a link inside a root, is not opened,
// and nothing is written into it.
TEST_F(DatasetSqliteTest, ADatabaseOutsideTheDataRootsIsRefused)
{
    // Lies below the test home and not in the fixture's folder, so it is not removed with m_dir
    // and the test has to clear it away at its end.
    const std::string outside = testHome() + "/Outside";
    QDir().mkpath(QString::fromStdString(outside));
    const std::string file = outside + "/Survey.db";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(m_file), QString::fromStdString(file)));
    // The link's own path is inside the fixture's folder and its target is outside, so a check of
    // the path's text alone would let it through.
    const std::string link = path("Linked.db");
    ASSERT_TRUE(QFile::link(QString::fromStdString(file), QString::fromStdString(link)));
    // Shows that the fixture's folder does count as a known root; otherwise the refusals below
    // would prove nothing.
    ASSERT_TRUE(VelmoraAppData::instance().pathList_holds(m_file));
    const auto before = readBytes(file);
    for (const std::string& named : {file, link}) {
        SCOPED_TRACE(named);
        Reports reports;
        auto d = open(named);
        EXPECT_FALSE(d->m_loaded);
        EXPECT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
        EXPECT_TRUE(reports.any("lies outside every known data root")) << testing::PrintToString(reports.messages());
        // Calls that would write, made on a dataset that was refused. data_store_save() still
        // answers true, so the comparison of bytes after the loop is what shows that nothing was
        // written.
        d->trace_kill({{7, 1}}, true);
        EXPECT_FALSE(d->trace_column_fill("Pick_User", 1));
        d->m_information = std::make_shared<DataStore>();
        EXPECT_TRUE(d->data_store_save());
        EXPECT_EQ(d->trace_count(), 0);
    }
    EXPECT_EQ(readBytes(file), before);
    QFile::remove(QString::fromStdString(link));
    QDir(QString::fromStdString(outside)).removeRecursively();
}

// A data root copied while the original stands (outside every data root
// now): the copy's merge opens the database at the same place below its own
// root, and the original is left alone.
TEST_F(DatasetSqliteTest, ACopiedRootOpensItsOwnDatabase)
{
    QTemporaryDir copy;
    const std::string rb = copy.path().toStdString();
    const std::string ro = testHome() + "/OriginalRoot";
    // Both roots hold the file at the same relative place, Datasets/SQLite/Survey.db, which is
    // what lets the path be carried over from one root to the other.
    for (const std::string& r : {ro, rb}) {
        QDir().mkpath(QString::fromStdString(r + "/Datasets/SQLite"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(m_file), QString::fromStdString(r + "/Datasets/SQLite/Survey.db")));
    }
    // The list belongs to the process and outlives this test, so it is kept here and set back at
    // the end. With only the copy in it, the original counts as outside.
    const auto saveList = VelmoraAppData::instance().pathList_get();
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({rb}));
    const auto before = readBytes(ro + "/Datasets/SQLite/Survey.db");
    auto c = std::make_shared<DataStore>();
    // The record still names the original file, while MergeVelmoraPath names the root the merge
    // now lives in. The dataset has to open the file below that root.
    c->value_set("Path", ro + "/Datasets/SQLite/Survey.db");
    c->value_set("MergeVelmoraPath", rb);
    c->value_set("ConnectionID", "7");
    // Keeps what the load prints out of the test log. Only one capture can be active at a time, so
    // it is ended right after the load.
    testing::internal::CaptureStdout();
    auto d = std::make_shared<Dataset_Sqlite>(pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3), c);
    d->threaded_load();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(d->m_loaded);
    EXPECT_EQ(d->path().text(), rb + "/Datasets/SQLite/Survey.db");
    EXPECT_EQ(d->trace_count(), 6);
    // A write made through the dataset must land in the copy; the next line compares the
    // original's bytes with those taken before the load.
    EXPECT_TRUE(d->trace_column_fill("Pick_User", 1));
    EXPECT_EQ(readBytes(ro + "/Datasets/SQLite/Survey.db"), before);
    EXPECT_EQ(c->value_get("Path", ""), ro + "/Datasets/SQLite/Survey.db") << "the record is not rewritten";
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(saveList));
    QDir(QString::fromStdString(ro)).removeRecursively();
}

// A missing dataset stays missing: it is reported, reads answer empty, and
// no write makes an empty database in its place.
TEST_F(DatasetSqliteTest, AMissingFileIsReportedAndNeverCreated)
{
    const std::string missing = path("Gone.db");
    Reports reports;
    auto d = open(missing);
    EXPECT_FALSE(d->m_loaded);
    EXPECT_TRUE(reports.any("dataset path does not exist"));
    // coverage() answers null here, whereas the gather calls answer an empty gather that can be
    // asked for its trace count.
    EXPECT_EQ(d->coverage(), nullptr);
    EXPECT_EQ(d->trace_count(), 0);
    EXPECT_EQ(d->gather(10, true, "Shot")->traceCount(), 0);
    EXPECT_EQ(d->dxdy_gather(0, 0, "any")->traceCount(), 0);

    // The answers differ by call: saving the record and the gather appends return true although
    // nothing is stored, while the column calls and dxdy_create() return false. A caller therefore
    // cannot take true as proof of a write.
    d->m_information = std::make_shared<DataStore>();
    EXPECT_TRUE(d->data_store_save());
    d->trace_kill({{7, 1}}, true);
    EXPECT_FALSE(d->trace_column_fill("Pick_User", 1));
    EXPECT_FALSE(d->trace_column_copy("Pick_User", "Pick_B"));
    d->m_traceColumnName = "Pick_New";
    EXPECT_FALSE(d->trace_column_add());
    EXPECT_FALSE(copyWhere(*d));
    EXPECT_FALSE(d->trace_column_update(std::make_shared<Table>("Trace", 0), "Pick_User"));
    d->gather_append_prep("Shot");
    EXPECT_TRUE(d->gather_append(10, "Shot", std::make_shared<Buffer>(10)));
    EXPECT_TRUE(d->gather_append_finish("Shot"));
    EXPECT_FALSE(d->dxdy_create(
        sortOf(path("scratch"), 25, 3000, {sortGather({{0, 10, 20, 0, 0, std::vector<float>(10, 1.0f)}})}), "S"));
    // Comes last on purpose: SQLite can create a file on opening it, so any of the calls above
    // could have left an empty database behind.
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(missing)));
}

TEST_F(DatasetSqliteTest, GatherTablesAreAppendedOnlyWhenNew)
{
    auto d = open(m_file);
    auto blob = std::make_shared<Buffer>(64);
    // Counters 0 and 3 are the two traces of station 20, one from shot 10 and one from shot 11.
    SqliteShared::instance().gather_table_append(blobGather({0, 3}), blob, "Station");

    // The order is prep, appends, finish, and prep decides whether the appends count. The blob
    // offered has two traces, so a count of three afterwards shows that the stored gather was
    // kept.
    d->gather_append_prep("Shot");  // exists: the appends are dropped
    EXPECT_TRUE(d->gather_append(10, "Shot", blob));
    EXPECT_TRUE(d->gather_append_finish("Shot"));
    EXPECT_EQ(d->gather(10, false, "Shot")->traceCount(), 3);
    // Finishing a table that was already there adds no index to it either.
    EXPECT_TRUE(rows("SELECT name FROM sqlite_master WHERE name = 'IDX_ShotGather_ID'").empty());

    // StationGather does not exist yet, so this prep opens it. Of the three appends that follow,
    // one is stored: the second names another kind and the third comes after the finish, and both
    // still answer true.
    d->gather_append_prep("Station");
    EXPECT_TRUE(d->gather_append(20, "Station", blob));
    EXPECT_TRUE(d->gather_append(20, "Shot", blob));  // the other kind is closed
    EXPECT_TRUE(d->gather_append_finish("Station"));
    EXPECT_TRUE(d->gather_append(21, "Station", blob));  // closed again
    EXPECT_EQ(rows("SELECT ID FROM StationGather"), (Rows{"20"}));
    EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE name = 'IDX_StationGather_ID'"),
              (Rows{"IDX_StationGather_ID"}));
    // The blob written through the append calls is served like those of SetUp: shots 10 and 11 as
    // 1000 and 1001, with picks 100 and 103 from the Trace rows.
    auto g = d->gather(20, true, "Station");
    EXPECT_EQ(headers(g, "Trace", "ShotID"), (std::vector<int64_t>{1000, 1001}));
    EXPECT_EQ(headers(g, "Trace", "Pick_User"), (std::vector<int64_t>{100, 103}));
}

// Bin size 25, shot at the origin: counters 0 and 1 in cell (1, 0), counter
// 3 in cell (-1, 2); the create runs twice and replaces the first sort whole.
TEST_F(DatasetSqliteTest, DxdySortsAreStoredListedAndServedByCell)
{
    auto d = open(m_file);
    const std::vector<float> ramp{1, -2, 4, 0, 0, 0, 0, 0, 0, 0};
    // Cells come from rounding offset / 25, halves away from zero: 12.5 / 25 = 0.5 gives 1, 30 /
    // 25 = 1.2 gives 1 and 12.4 / 25 = 0.496 gives 0. For counter 3, -0.5 gives -1 and 40 / 25 =
    // 1.6 gives 2.
    auto traces = sortGather({{0, 10, 20, 12.5, 0.0, ramp}, {1, 10, 21, 30.0, 12.4, ramp},
                              {3, 11, 20, -12.5, 40.0, ramp}});
    EXPECT_TRUE(d->dxdy_create(sortOf(path("scratch1"), 25, 500, {traces}), "Offset_500_BinSize_25"));
    EXPECT_TRUE(d->dxdy_create(sortOf(path("scratch2"), 25, 500, {traces}), "Offset_500_BinSize_25"));
    EXPECT_EQ(d->dxdy_check_map(), (Rows{"Offset_500_BinSize_25"}));
    // One row in each of the two tables after two creates, so the second run did not add itself
    // beside the first.
    EXPECT_EQ(rows("SELECT count(*) FROM DXDY_INFO"), (Rows{"1"}));
    EXPECT_EQ(rows("SELECT count(*) FROM DXDY_MAPS"), (Rows{"1"}));
    EXPECT_EQ(rows("SELECT ID1, ID2 FROM DXDY_Offset_500_BinSize_25 ORDER BY ID1"), (Rows{"-1|2", "1|0"}));

    auto map = d->dxdy_info("Offset_500_BinSize_25");
    ASSERT_TRUE(map);
    // The fold is the number of traces in a cell: counters 0 and 1 both fall in (1, 0).
    EXPECT_EQ(map->m_fold.at({1, 0}), 2);

    Reports reports;
    // A position need not be a cell's centre: 20 / 25 = 0.8 rounds to 1 and -12.4 / 25 = -0.496
    // rounds to 0.
    auto g = d->dxdy_gather(20.0, -12.4, "Offset_500_BinSize_25");  // cell (1, 0)
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(headers(g, "Trace", "Counter"), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(headers(g, "Trace", "ShotID"), (std::vector<int64_t>{1000, 1000}));
    EXPECT_EQ(headers(g, "Trace", "StationID"), (std::vector<int64_t>{2000, 2001}));
    EXPECT_EQ(headers(g, "Trace", "ConnectionID"), (std::vector<int64_t>{7, 7}));
    EXPECT_EQ(headers(g, "Trace", "Pick_User"), (std::vector<int64_t>{100, 101}));
    const auto samples = g->getTrace(1, false)->getSamples();
    // Compared within a tolerance and not for equality, and only over the first three samples, the
    // ones in the ramp that are not zero.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(samples->get(k), ramp[k], 1e-3) << k;

    EXPECT_EQ(d->dxdy_gather(-12.5, 37.5, "Offset_500_BinSize_25")->traceCount(), 1);  // (-1, 2)
    EXPECT_EQ(d->dxdy_gather(0.0, 0.0, "Offset_500_BinSize_25")->traceCount(), 0);      // no traces there
    // Checked before the unknown sort is asked for, so it covers the stored sort alone: an empty
    // cell is an ordinary answer and raises no message.
    EXPECT_TRUE(reports.messages().empty());
    // For a name that was not stored the gather is empty while the map is null, so only the latter
    // needs a null check.
    EXPECT_EQ(d->dxdy_gather(0.0, 0.0, "Other")->traceCount(), 0);
    EXPECT_EQ(d->dxdy_info("Other"), nullptr);
}

// A dataset whose load failed has no connection tables: its DX/DY cells come
// back in its own IDs instead of failing.
TEST_F(DatasetSqliteTest, DxdyGatherWithoutConnectionTablesKeepsItsOwnIDs)
{
    auto d = open(m_file);
    EXPECT_TRUE(d->dxdy_create(
        sortOf(path("scratch"), 25, 500, {sortGather({{2, 10, 22, 0, 0, std::vector<float>(10, 1.0f)}})}), "S"));
    // Dropped after the create, so the sort is stored as usual and only the serving has to do
    // without the tables.
    d->ShotConn.reset();
    d->StationConn.reset();
    auto g = d->dxdy_gather(0, 0, "S");
    EXPECT_EQ(headers(g, "Trace", "ShotID"), (std::vector<int64_t>{10}));
    EXPECT_EQ(headers(g, "Trace", "StationID"), (std::vector<int64_t>{22}));
}

// A file that SQLite cannot read, or that lacks what the dataset is made of,
// opens damaged with the reason and the file's name: it is not loaded, reads
// give nothing, writes are refused, and not one byte of it changes.
TEST_F(DatasetSqliteTest, AFileThatCannotBeTheDatasetOpensDamagedAndIsLeftAsItIs)
{
    SqliteShared& sql = SqliteShared::instance();
    // Replaces the stored record with Order plus the given values, so a case can make it claim
    // something the tables do not hold. An ASSERT that fails in here leaves only this lambda; the
    // test goes on and is marked as failed.
    const auto information = [&](const std::map<std::string, std::string>& values) {
        auto info = std::make_shared<DataStore>();
        info->value_set("Order", "Shot");
        for (const auto& [k, v] : values) info->value_set(k, v);
        ASSERT_TRUE(sql.buffer_label_write_datastore(m_database, "Buffer", "Information", info));
    };
    // The damage is done to m_file before it is opened; reason is the piece of text that m_damage
    // must contain besides the file's name.
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"the header zeroed",
         [&] {
             // ReadWrite does not cut the file, so only the first 100 bytes, the length of
             // SQLite's header, are overwritten. The file closes when the lambda ends, before its
             // bytes are read for the comparison.
             QFile f(QString::fromStdString(m_file));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_EQ(f.write(QByteArray(100, '\0')), 100);
         },
         ": file is not a database"},
        {"a trace column missing", [&] { ASSERT_TRUE(sql.runStatement(m_database, "ALTER TABLE Trace DROP COLUMN StationID")); },
         " has no column StationID"},
        {"the station table missing", [&] { ASSERT_TRUE(sql.runStatement(m_database, "DROP TABLE Station")); },
         " holds no table Station"},
        {"fewer trace rows than recorded", [&] { information({{"TraceCount", "7"}}); },
         " holds 6 rows, its information record says 7"},
        {"the gathers it says it has missing",
         [&] {
             // The record has to claim the gathers first. Without such a claim an absent gather
             // table is no damage: the fixture has no StationGather and loads.
             information({{"HasSeismic", "1"}});
             ASSERT_TRUE(sql.runStatement(m_database, "DROP TABLE ShotGather"));
         },
         " holds no table ShotGather"},
        {"a folder in its place",
         [&] { ASSERT_TRUE(QFile::remove(QString::fromStdString(m_file)) && QDir().mkdir(QString::fromStdString(m_file))); },
         " is a folder, not a file"},
    };
    // An intact copy from which each case starts, so the damage of one does not carry over into
    // the next.
    const std::string whole = path("Whole.db");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(m_file), QString::fromStdString(whole)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both removals are tried because m_file may be a folder or a file by now; the one that
        // does not fit just fails. The place must be free, since QFile::copy does not overwrite.
        QDir().rmdir(QString::fromStdString(m_file));
        QFile::remove(QString::fromStdString(m_file));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(whole), QString::fromStdString(m_file)));
        c.damage();
        // Taken after the damage, so what is compared at the end is the effect of opening and
        // using the dataset.
        const auto before = readBytes(m_file);
        Reports reports;
        testing::internal::CaptureStdout();
        auto d = open(m_file);
        EXPECT_FALSE(d->m_loaded);
        EXPECT_NE(d->m_damage.find(m_file), std::string::npos) << d->m_damage;
        EXPECT_NE(d->m_damage.find(c.reason), std::string::npos) << d->m_damage;
        // The reason for refusing picks is the damage text itself, so a user is told the same
        // thing in both places.
        EXPECT_EQ(d->picks_refusal(), d->m_damage);
        EXPECT_TRUE(reports.any("is damaged"));
        EXPECT_EQ(d->trace_count(), 0);
        EXPECT_TRUE(d->trace_column_names().empty());
        EXPECT_EQ(d->gather(10, true, "Shot")->traceCount(), 0);
        EXPECT_FALSE(d->trace_column_fill("Pick_User", 1));
        // A pick set with one real pick, so that merge_picks() has something to write and its
        // refusal is not merely the answer to an empty set.
        auto picks = StreamBatchPickData_File::create();
        picks->PickName = "Pick_User";
        picks->add(0, 5.0f);
        EXPECT_FALSE(d->merge_picks(picks));
        d->m_traceColumnName = "Pick_New";
        EXPECT_FALSE(d->trace_column_add());
        d->trace_kill({{7, 1}}, true);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(readBytes(m_file), before);
    }
}

// The XY pick import gives the pick of every trace by Counter, in Counter
// order: the import's pick (given by the file, a clearing -9999 included)
// where it matched the trace's shot and station, else no pick (-9999, not
// given).
TEST_F(DatasetSqliteTest, PickImportGivesEveryTraceItsPickByCounter)
{
    auto d = open(m_file);
    ASSERT_TRUE(d->m_loaded);
    auto shot = std::make_shared<xyconn>();
    shot->m_shotID = 11;
    // Station to pick, in the database's own IDs. In shot 11, station 20 is Counter 3 and station
    // 22 is Counter 5; station 21, Counter 4, is left out on purpose.
    shot->m_picks = {{20, 5.0f}, {22, -9999.0f}};
    d->m_pickImportShots[11] = shot;
    // A shot that is present but has no picks; its traces 0 to 2 must come out as not given.
    d->m_pickImportShots[10] = std::make_shared<xyconn>();
    std::vector<std::tuple<int64_t, float, bool>> given;
    d->pickImport_XY_picks(
        [&](int64_t counter, float pick, bool byFile) { given.emplace_back(counter, pick, byFile); });
    // Counters 4 and 5 both carry -9999 and differ only in the flag: 5 was cleared by the import
    // and 4 was not mentioned, so the flag has to be read along with the value.
    EXPECT_EQ(given, (std::vector<std::tuple<int64_t, float, bool>>{{0, -9999.0f, false},
                                                                     {1, -9999.0f, false},
                                                                     {2, -9999.0f, false},
                                                                     {3, 5.0f, true},
                                                                     {4, -9999.0f, false},
                                                                     {5, -9999.0f, true}}));
}
