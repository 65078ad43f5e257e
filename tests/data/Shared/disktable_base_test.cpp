/*
 * Checks that a table written to disk gives back the same rows, picks, kills and lookups, with the
 * same typed test bodies run on DiskTable and on DiskArray_Table. Most tests build a ten-row
 * table, let it close, reopen it from its folder, query or change it, and often open it once more
 * so that values come from disk and not from memory. Later tests leave the typed fixture and go
 * down to the lookup files, comparing exact bytes and loading damaged ones. One test also runs
 * this same executable as a child process, with the table folder passed in an environment
 * variable.
 */
#include "data/Shared/disktable_base.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/disktable.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include "tests/data/Shared/disktable_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::fileHex;
using Tarnwick::Test::Reports;
using Tarnwick::Test::traceRows;
using Tarnwick::Test::writeHex;

namespace {

// Declared without a body, so just the specialisations below can be used. They hide the different
// constructor arguments of the two kinds, which lets the typed tests open either one from a plain
// path.
template <typename T>
std::shared_ptr<T> openTable(const std::string& path);

template <>
std::shared_ptr<DiskTable> openTable<DiskTable>(const std::string& path)
{
    return std::make_shared<DiskTable>(VelmoraAppData::root_path_of(path), false);
}

template <>
std::shared_ptr<DiskArray_Table> openTable<DiskArray_Table>(const std::string& path)
{
    return std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(path));
}

// The calling order of a new table, with the ten rows of traceRows().
template <typename T>
void buildTable(const std::string& path)
{
    // The table lives no longer than this function. Its last reference goes at the closing brace,
    // so callers that open the path afterwards start from what reached the disk.
    auto t = openTable<T>(path);
    t->column_add("ShotID", DiskType::Int32);
    t->column_add("StationID", DiskType::Int32);
    t->column_add("Pick_User", DiskType::Float);
    t->column_add("Killed", DiskType::Int32);
    t->column_add("Offset", DiskType::Double);
    // The columns are all added before this call, and rows are appended after it.
    t->construction_check();
    t->table_append(traceRows(4, 0));
    // The second argument continues the numbering: the first append fills rows 0 to 3, this one
    // rows 4 to 9. Shot 2 (rows 3 to 5) therefore straddles the two appends, and its run must
    // still come out whole.
    t->table_append(traceRows(6, 4));
    t->header_save();
    // Comes last because the lookups describe the rows already appended.
    t->lookup_generate();
}

// Every cell of the ten rows as written.
template <typename T>
void expectTraceRows(T& t)
{
    // A failed ASSERT returns from this helper, not from the test that called it. It stops the
    // cell checks here, but the caller carries on with its own.
    ASSERT_EQ(t.m_totalRows, 10);
    const int32_t shot = t.column_find("ShotID");
    const int32_t station = t.column_find("StationID");
    const int32_t pick = t.column_find("Pick_User");
    const int32_t killed = t.column_find("Killed");
    const int32_t offset = t.column_find("Offset");
    for (int64_t r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(t.getInt32(r, shot), r < 3 ? 1 : r < 6 ? 2 : 3);
        // StationID is stored as Int32 but read as Int64 here, and Killed is read as Int16 below,
        // so the getters must convert from the stored type to the one asked for.
        EXPECT_EQ(t.getInt64(r, station), 100 + r);
        EXPECT_FLOAT_EQ(t.getFloat(r, pick), 10.0f * r + 0.5f);
        EXPECT_EQ(t.getInt16(r, killed), r == 4 ? 1 : 0);
        EXPECT_DOUBLE_EQ(t.getDouble(r, offset), 1000.25 + r);
    }
}

// Lists the Counter of each row of a result table, in order. Counter is the row number on disk, so
// the list tells which rows a query picked: {3, 4, 5} means that disk rows 3 to 5 came back.
std::vector<int64_t> counters(Table& t)
{
    std::vector<int64_t> out;
    const int32_t c = t.column_index("Counter", -1);
    for (int64_t r = 0; r < t.row_count(); ++r) out.push_back(t.getInt64(static_cast<uint64_t>(r), c));
    return out;
}

// Each test gets a fresh fixture and so its own temporary folder, which is removed with it. Tests
// cannot see one another's tables.
template <typename T>
class DiskTableKinds : public ::testing::Test {
protected:
    // A name inside the temporary folder, not the folder itself, so nothing exists there until a
    // table is built.
    std::string path() const { return m_dir.path().toStdString() + "/table"; }
    QTemporaryDir m_dir;
};

using Kinds = ::testing::Types<DiskTable, DiskArray_Table>;
TYPED_TEST_SUITE(DiskTableKinds, Kinds);

TYPED_TEST(DiskTableKinds, BuiltTableReopensRowForRowWithItsLookups)
{
    buildTable<TypeParam>(this->path());
    auto t = openTable<TypeParam>(this->path());
    EXPECT_TRUE(t->m_valid);
    EXPECT_FALSE(t->m_constructing);
    expectTraceRows(*t);
    // The names come back in alphabetical order, not in the order buildTable() added them.
    EXPECT_EQ(t->column_names(false),
              (std::vector<std::string>{"Killed", "Offset", "Pick_User", "ShotID", "StationID"}));
    EXPECT_EQ(t->column_names(true), (std::vector<std::string>{"Pick_User"}));
    const auto shots = t->shot_lookup();
    // Each tuple is ID, first row and row count. Shot 2 fills rows 3, 4 and 5, hence {2, 3, 3}.
    for (const auto& [id, first, n] :
         std::vector<std::tuple<int64_t, int64_t, int64_t>>{{1, 0, 3}, {2, 3, 3}, {3, 6, 4}}) {
        EXPECT_TRUE(shots->contains(id));
        EXPECT_EQ(shots->first_row(id), first);
        EXPECT_EQ(shots->count(id), n);
    }
    // Stations are 100 plus the row, so each one is a run of a single row and 105 is row 5.
    EXPECT_TRUE(t->station_lookup()->contains(105));
    // Outside the rows: the missing value, and a write there changes nothing.
    EXPECT_EQ(t->getInt32(10, 0), -9999);
    EXPECT_EQ(t->getFloat(-1, 0), -9999.0f);
    t->putInt32(10, 0, 5);
    t->flush();
    EXPECT_EQ(t->m_totalRows, 10);
    EXPECT_EQ(t->getInt32(10, 0), -9999);
}

// A folder that names nothing (a refused name on the way to it) opens no
// table of either kind: told, and nothing is made or written anywhere.
TYPED_TEST(DiskTableKinds, AFolderThatNamesNothingOpensNoTable)
{
    const RootPath here = VelmoraAppData::root_path_of(this->m_dir.path().toStdString());
    for (const RootPath& folder : {RootPath(), here.child("a/b")}) {
        SCOPED_TRACE(folder.text());
        const Reports reports;
        {
            // The inner block ends the table's life before the checks, so its destructor too must
            // leave the folder empty.
            TypeParam t(folder, false);
            EXPECT_FALSE(t.m_valid);
            // An invalid table must still accept these calls without creating a file.
            t.column_add("ShotID", DiskType::Int32);
            t.header_save();
            t.flush();
        }
        EXPECT_TRUE(reports.any("Bad path"));
        EXPECT_TRUE(QDir(this->m_dir.path()).isEmpty());
    }
}

TYPED_TEST(DiskTableKinds, OneShotComesThroughTheLookupNotAScan)
{
    buildTable<TypeParam>(this->path());
    auto t = openTable<TypeParam>(this->path());
    // Row 0 now claims shot 2 too; only a scan would find it.
    t->putInt32(0, t->column_find("ShotID"), 2);
    // The lookup was made by buildTable() and is not generated again, so it still says that shot 2
    // is rows 3 to 5. A scan would now give 0, 3, 4, 5.
    t->flush();
    // Equal lower and upper bounds ask for one shot, which is the case the lookup can answer.
    auto shot = t->table_int64("ShotID", 2, 2, false, false);
    EXPECT_EQ(shot->m_name, "Trace");
    EXPECT_EQ(counters(*shot), (std::vector<int64_t>{3, 4, 5}));  // killed row 4 included
    // Row 1 of the result is disk row 4, so its station is 104. Row 2 is disk row 5, with pick
    // 50.5.
    EXPECT_EQ(shot->getInt32(1, shot->column_index("StationID", -1)), 104);
    EXPECT_FLOAT_EQ(shot->getFloat(2, shot->column_index("Pick_User", -1)), 50.5f);
    // A range scans.
    EXPECT_EQ(counters(*t->table_int64("ShotID", 1, 2, true, false)), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    // One station: 107 is row 7.
    EXPECT_EQ(counters(*t->table_int64("StationID", 107, 107, false, false)), (std::vector<int64_t>{7}));
}

TYPED_TEST(DiskTableKinds, MergedPicksLandInTheirRowsAndOnlyThere)
{
    buildTable<TypeParam>(this->path());
    {
        // The block closes this table after the merge, so the check below reads the picks through
        // a new one.
        auto t = openTable<TypeParam>(this->path());
        auto picks = StreamBatchPickData_File::create();
        picks->PickName = "Pick_User";
        // The picks are added out of order and with a repeated Counter. The minimum and maximum
        // must still span 2 to 8.
        picks->add(8, 9.25f);
        picks->add(2, 7.5f);
        picks->add(2, 7.75f);  // the later pick of a Counter wins
        EXPECT_EQ(picks->m_counterMin, 2);
        EXPECT_EQ(picks->m_counterMax, 8);
        EXPECT_TRUE(t->merge_picks(picks, true, "test"));
    }
    auto t = openTable<TypeParam>(this->path());
    const int32_t pick = t->column_find("Pick_User");
    for (int64_t r = 0; r < 10; ++r) {
        // The rows between the two picked ones keep their old value: row 5 lies within the range 2
        // to 8 but must still read 50.5.
        const float expected = r == 2 ? 7.75f : r == 8 ? 9.25f : 10.0f * r + 0.5f;
        EXPECT_FLOAT_EQ(t->getFloat(r, pick), expected) << r;
    }
}

TYPED_TEST(DiskTableKinds, PairMapAnswersAbsentAndRebuildsOnlyAfterAChange)
{
    buildTable<TypeParam>(this->path());
    auto t = openTable<TypeParam>(this->path());
    // Runs the query and returns how many times the map was built, by counting the builder's name
    // in what was printed meanwhile. The tests below thus depend on that name being printed
    // exactly once per build.
    auto builds = [&](auto&& query) {
        ::testing::internal::CaptureStdout();
        query();
        const std::string out = ::testing::internal::GetCapturedStdout();
        size_t n = 0;
        // Each search starts one character past the last hit. Starting at the hit itself would
        // find it again for ever.
        for (size_t at = out.find("build_map_id_counter"); at != std::string::npos;
             at = out.find("build_map_id_counter", at + 1))
            ++n;
        return n;
    };
    // The first query has to build the map. Shot 2 with station 104 is row 4.
    EXPECT_EQ(builds([&] { EXPECT_EQ(t->counter_by_shot_station(2, 104), 4); }), 1u);
    // Row 0 is a real answer, which is why an absent pair needs a value of its own.
    EXPECT_EQ(builds([&] { EXPECT_EQ(t->counter_by_shot_station(1, 100), 0); }), 0u);
    // Absent pairs: no row (not row 0), and no second build.
    EXPECT_EQ(builds([&] {
                  EXPECT_EQ(t->counter_by_shot_station(1, 104), DiskTable_Base::kRowAbsent);
                  EXPECT_EQ(t->counter_by_shot_station(9, 9), DiskTable_Base::kRowAbsent);
              }),
              0u);
    // Changing a station makes the map out of date at once, with no flush in between, so the next
    // query has to build it again.
    t->putInt32(9, t->column_find("StationID"), 555);
    EXPECT_EQ(builds([&] { EXPECT_EQ(t->counter_by_shot_station(3, 555), 9); }), 1u);
    // Row 9 held this pair before the change. The old key must be gone after the rebuild, and
    // asking for it must not cause another one.
    EXPECT_EQ(builds([&] { EXPECT_EQ(t->counter_by_shot_station(3, 109), DiskTable_Base::kRowAbsent); }), 0u);
}

TYPED_TEST(DiskTableKinds, SequentialRowListsSkipOutsideRowsAndKilledOnes)
{
    buildTable<TypeParam>(this->path());
    auto t = openTable<TypeParam>(this->path());
    struct Case {
        // The candidates are start, start + decimation and so on, count of them. Rows outside the
        // table and killed rows are dropped from these and not replaced, so a result can be
        // shorter than count.
        int64_t start, count, decimation;
        bool includeKilled;
        std::vector<int64_t> rows;
    };
    // In the first case the candidates are 5, 8, 11 and 14, and the last two lie past row 9. A
    // decimation of 0 repeats the start row. In the last case the candidates are -10^12, 0, 10^12
    // and onwards: the final one would be near 10^24, beyond 64 bits, and visiting each of the
    // 10^12 + 1 candidates would take far too long.
    const std::vector<Case> cases = {
        {5, 4, 3, true, {5, 8}},
        {-2, 4, 1, true, {0, 1}},
        {-2, 3, 1, true, {0}},
        {3, 3, 1, false, {3, 5}},
        {2, 3, 0, true, {2, 2, 2}},
        {8, 100, 1, true, {8, 9}},
        {0, 5, 2, true, {0, 2, 4, 6, 8}},
        {-1000000000000, 1000000000001, 1000000000000, true, {0}},
    };
    // One table is reused for all the cases, so each call must replace the rows left by the one
    // before and not add to them.
    auto out = std::make_shared<Table>("Trace", 0);
    for (const auto& c : cases) {
        t->table_sequential(out, c.start, c.count, c.decimation, true, c.includeKilled);
        EXPECT_EQ(counters(*out), c.rows) << c.start << " " << c.count << " " << c.decimation;
    }
    // The other form returns a new table. Candidates -3 to 2 leave rows 0, 1 and 2.
    EXPECT_EQ(counters(*t->table_sequential(-3, 6, false, false)), (std::vector<int64_t>{0, 1, 2}));
    // Rows come back in the order asked for. Row 12 does not exist and row 4 is killed, so 9 and 1
    // remain.
    EXPECT_EQ(counters(*t->table_rows({9, 4, 12, 1}, false)), (std::vector<int64_t>{9, 1}));
    // A refresh re-reads the rows named by Counter.
    auto picked = t->table_rows({7, 3}, true);
    // Written after the rows were picked and not flushed. The refresh must therefore bring in the
    // table's current value in place of the 70.5 that row 7 had.
    t->putFloat(7, t->column_find("Pick_User"), 1.25f);
    t->table_refresh(picked, true);
    EXPECT_FLOAT_EQ(picked->getFloat(0, picked->column_index("Pick_User", -1)), 1.25f);
}

TYPED_TEST(DiskTableKinds, PicksFromTablesAndGathersGoByCounterAndConnection)
{
    buildTable<TypeParam>(this->path());
    auto t = openTable<TypeParam>(this->path());
    const int32_t pick = t->column_find("Pick_User");

    // Rows of connection 3 only; then every row.
    auto rows = std::make_shared<Table>("Trace", 3);
    const int32_t counter = rows->column_add("Counter", ColumnType::Int64);
    const int32_t connection = rows->column_add("ConnectionID", ColumnType::Int32);
    const int32_t value = rows->column_add("Pick_User", ColumnType::Float);
    // Each tuple is row, Counter and connection. The pick is 100 plus the Counter, so an expected
    // value names the row it came from.
    for (const auto& [r, c, id] :
         std::vector<std::tuple<uint64_t, int64_t, int32_t>>{{0, 1, 3}, {1, 2, 4}, {2, 3, 3}}) {
        rows->putInt64(r, counter, c);
        rows->putInt32(r, connection, id);
        rows->putFloat(r, value, 100.0f + c);
    }
    // With connection 3, Counters 1 and 3 are written. Counter 2 belongs to connection 4 and keeps
    // 20.5.
    EXPECT_TRUE(t->picks_update_from_table(rows, "Pick_User", 3));
    EXPECT_FLOAT_EQ(t->getFloat(1, pick), 101.0f);
    EXPECT_FLOAT_EQ(t->getFloat(2, pick), 20.5f);
    EXPECT_FLOAT_EQ(t->getFloat(3, pick), 103.0f);
    // A connection of -1 switches the filter off.
    EXPECT_TRUE(t->picks_update_from_table(rows, "Pick_User", -1));
    EXPECT_FLOAT_EQ(t->getFloat(2, pick), 102.0f);

    // A gather of three traces in reverse Counter order; the middle one is
    // not modified.
    auto gather = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 4);
    const int32_t hCounter = gather->headerIndexAdd("Trace", "Counter", 3);
    const int32_t hConnection = gather->headerIndexAdd("Trace", "ConnectionID", 3);
    const int32_t hPick = gather->headerIndexAdd("Trace", "Pick_User", 6);
    for (const auto& [c, id, modified] :
         std::vector<std::tuple<int64_t, int64_t, bool>>{{8, 3, true}, {7, 3, false}, {6, 5, true}}) {
        auto trace = gather->newTrace();
        trace->setHeaderInt64(hCounter, c);
        trace->setHeaderInt64(hConnection, id);
        trace->setHeader(hPick, 200.0 + c);
        trace->setFlag("PickModified", modified);
    }
    // A trace must pass two tests here, the connection and the PickModified flag. Counter 8 passes
    // both, 7 is not modified and 6 is on connection 5.
    t->picks_update_from_gather(gather, "Pick_User", 3);
    EXPECT_FLOAT_EQ(t->getFloat(8, pick), 208.0f);
    EXPECT_FLOAT_EQ(t->getFloat(7, pick), 70.5f);
    EXPECT_FLOAT_EQ(t->getFloat(6, pick), 60.5f);
    // Without the connection filter Counter 6 is written as well, but 7 still is not, because -1
    // does not lift the need for the flag.
    t->picks_update_from_gather(gather, "Pick_User", -1);
    EXPECT_FLOAT_EQ(t->getFloat(6, pick), 206.0f);
    EXPECT_FLOAT_EQ(t->getFloat(7, pick), 70.5f);

    // Back into the gather: the traces of connection 3, sorted by Counter.
    t->gather_update(gather, 3);
    EXPECT_EQ(gather->getTrace(0, false)->getHeaderInt64(hCounter), 6);
    EXPECT_DOUBLE_EQ(gather->getTrace(0, false)->getHeader(hPick), 206.0);  // connection 5: left alone
    EXPECT_DOUBLE_EQ(gather->getTrace(1, false)->getHeader(hPick), 70.5);
    EXPECT_DOUBLE_EQ(gather->getTrace(2, false)->getHeader(hPick), 208.0);

    // Kills of connection 3 only, kept until a flush.
    t->trace_kill({{3, 0}, {4, 1}, {3, 4}}, true, 3);
    // Row 4 was already killed when the table was built, so reading 0 for it afterwards proves
    // that a kill can be undone.
    t->trace_kill({{3, 4}}, false, 3);
    t->flush();
    auto reopened = openTable<TypeParam>(this->path());
    const int32_t killed = reopened->column_find("Killed");
    EXPECT_EQ(reopened->getInt32(0, killed), 1);
    EXPECT_EQ(reopened->getInt32(1, killed), 0);
    EXPECT_EQ(reopened->getInt32(4, killed), 0);
    EXPECT_FLOAT_EQ(reopened->getFloat(3, reopened->column_find("Pick_User")), 103.0f);
}

// ---- another process --------------------------------------------------------------

template <typename T>
void childReadsTable()
{
    // In a normal run of the whole suite there is no folder to read, so the test skips itself. It
    // does its work when the parent test starts it.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    const char* folder = std::getenv("DISKTAB_FOLDER");
    // Must come before openTable(), since making a std::string from a null pointer is undefined.
    ASSERT_NE(folder, nullptr);
    auto t = openTable<T>(folder);
    expectTraceRows(*t);
    EXPECT_EQ(counters(*t->table_int64("ShotID", 3, 3, false, false)), (std::vector<int64_t>{6, 7, 8, 9}));
    // A pick merged here is seen by the parent.
    auto picks = StreamBatchPickData_File::create();
    picks->PickName = "Pick_User";
    picks->add(6, 66.0f);
    // Merged last, because expectTraceRows() expects the original 60.5 in row 6.
    EXPECT_TRUE(t->merge_picks(picks, false, "child"));
}

// Picks from a gather that cannot be written (a full disk) answer false,
// however many picks the table still holds in memory; the next write that
// lands answers true and puts them on disk.
TYPED_TEST(DiskTableKinds, PicksFromAGatherAnswerWhetherTheyWereWritten)
{
    buildTable<TypeParam>(this->path());
    auto t = openTable<TypeParam>(this->path());
    auto gather = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 4);
    const int32_t hCounter = gather->headerIndexAdd("Trace", "Counter", 3);
    const int32_t hPick = gather->headerIndexAdd("Trace", "Pick_User", 6);
    auto trace = gather->newTrace();
    trace->setHeaderInt64(hCounter, 4);
    trace->setHeader(hPick, 321.0);
    trace->setFlag("PickModified", true);
    {
        // The disk counts as full just for this block, so the same call after it can succeed.
        Tarnwick::Test::FullDisk full;
        Tarnwick::Test::Reports reports;
        EXPECT_FALSE(t->picks_update_from_gather(gather, "Pick_User", -1));
    }
    EXPECT_TRUE(t->picks_update_from_gather(gather, "Pick_User", -1));
    // A second table opened on the same folder shows what is on disk, while t is still open with
    // its own copy in memory.
    EXPECT_FLOAT_EQ(openTable<TypeParam>(this->path())->getFloat(4, t->column_find("Pick_User")), 321.0f);
    // Nothing to write is no failure.
    EXPECT_TRUE(t->picks_update_from_gather(gather, "NoSuchPick", -1));
}

// A cell whose flush fails (a full disk) stays changed in memory and the
// table says a write failed; the next flush that lands writes it. A random
// lookup that cannot be written is a failed write too, and leaves no lookup.
TYPED_TEST(DiskTableKinds, AFailedFlushKeepsTheChangeForTheNextOne)
{
    buildTable<TypeParam>(this->path());
    auto t = openTable<TypeParam>(this->path());
    const int32_t pick = t->column_find("Pick_User");
    t->putFloat(3, pick, 77.0f);
    {
        Tarnwick::Test::FullDisk full;
        Tarnwick::Test::Reports reports;
        // flush() is called without looking at a result. The failure is learned from
        // write_failed() afterwards.
        t->flush();
    }
    EXPECT_TRUE(t->write_failed());
    EXPECT_FLOAT_EQ(openTable<TypeParam>(this->path())->getFloat(3, pick), 30.5f) << "nothing landed yet";
    // No cell is set again before this flush, so the 77.0 it writes can come only from the change
    // kept in memory.
    t->flush();
    EXPECT_FLOAT_EQ(openTable<TypeParam>(this->path())->getFloat(3, pick), 77.0f);

    // A newly opened table, so that the failure reported below is its own and not left over from
    // the flush above.
    auto fresh = openTable<TypeParam>(this->path());
    {
        Tarnwick::Test::FullDisk full;
        Tarnwick::Test::Reports reports;
        fresh->random_station_lookup_generate();
    }
    EXPECT_TRUE(fresh->write_failed());
    std::vector<int64_t> rows;
    // Station 100 does exist, in row 0. The answer is false because the lookup is missing, not
    // because the ID is.
    EXPECT_FALSE(fresh->lookup_random_station_valid(100, rows));
}

TEST(DiskTableChild, FixedWidth)
{
    childReadsTable<DiskTable>();
}
TEST(DiskTableChild, ColumnFiles)
{
    childReadsTable<DiskArray_Table>();
}

TYPED_TEST(DiskTableKinds, AnotherProcessReadsTheClosedTableAndMergesAPick)
{
    buildTable<TypeParam>(this->path());
    // These names must match the two DiskTableChild tests above, as the child is told by name
    // which one to run.
    const std::string filter =
        std::is_same<TypeParam, DiskTable>::value ? "DiskTableChild.FixedWidth" : "DiskTableChild.ColumnFiles";
    const auto child = Tarnwick::Test::runSelf(filter, {"DISKTAB_FOLDER=" + this->path()});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // An exit code of 0 is not enough: a skipped test, or a filter that matches nothing, also ends
    // with 0. Those runs report 0 tests passed, so this text proves that the child did its checks.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    auto t = openTable<TypeParam>(this->path());
    EXPECT_FLOAT_EQ(t->getFloat(6, t->column_find("Pick_User")), 66.0f);
}

// ---- lookup files -------------------------------------------------------------------

const char* kLookupBytes =
    "8D E5 1C 00 E8 03 00 00 02 00 00 00 00 00 00 00"   // magic, version, N = 2
    "05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"   // ID 5 first row 0
    "07 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00"   // ID 7 first row 2
    "05 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00"   // ID 5 count 2
    "07 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00";  // ID 7 count 1

TEST(DiskTableLookup, SavesItsRunsAndReadsThemBackDespiteTrailingZeros)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/lookup";
    DiskTable_Lookup lookup;
    // Rows are given in ascending order. Two rows in succession for ID 5 make one run, first row 0
    // and count 2.
    lookup.add(5, 0);
    lookup.add(5, 1);
    lookup.add(7, 2);
    ASSERT_TRUE(lookup.save(VelmoraAppData::root_path_of(path)));
    // The 100-byte working buffer is saved whole.
    const auto expected = Tarnwick::Test::hexToBytes(kLookupBytes);
    const auto saved = Tarnwick::Test::fileBytes(path);
    // The content takes 80 bytes: 16 for magic, version and N, then 16 per ID for the first rows
    // and 16 per ID for the counts. The other 20 are zeros, and loading must stop after N entries
    // and not take them for more.
    ASSERT_EQ(saved.size(), 100);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(expected.data()), 80), saved.left(80));
    EXPECT_EQ(saved.mid(80), QByteArray(20, '\0'));

    DiskTable_Lookup read;
    read.load(VelmoraAppData::root_path_of(path));
    EXPECT_EQ(read.m_first_row, (std::map<int64_t, int64_t>{{5, 0}, {7, 2}}));
    EXPECT_EQ(read.m_count, (std::map<int64_t, int64_t>{{5, 2}, {7, 1}}));
}

TEST(DiskTableLookup, BadFilesAreReportedAndLeaveTheLookupEmpty)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/lookup";
    const std::string good(kLookupBytes);
    struct Case {
        std::string bytes;
        std::string report;
    };
    // The offsets count characters of hex text, at three per byte. 11 skips the four bytes of the
    // magic and 47 the 16-byte header, as the joined literals have no space between them. The
    // first oversized N is 2^60: at 32 bytes per ID that makes 2^65, which wraps to 0 in 64 bits,
    // so a size check that simply multiplied would let it through. The last N has all its bits
    // set, which is -1 if read as signed.
    const std::vector<Case> cases = {
        {"8D E5 1C 00 E9 03 00 00" + good.substr(good.find("02 00 00 00 00 00 00 00")), "bad version"},
        {"8E E5 1C 00" + good.substr(11), "bad magic"},
        {"8D E5 1C 00 E8 03", "bad magic"},
        // N far beyond the bytes that follow.
        {"8D E5 1C 00 E8 03 00 00 00 00 00 00 00 00 00 10" + good.substr(47), "bad count"},
        {"8D E5 1C 00 E8 03 00 00 FF FF FF FF FF FF FF FF", "bad count"},
    };
    for (const auto& c : cases) {
        writeHex(path, c.bytes);
        Reports reports;
        DiskTable_Lookup lookup;
        // An entry put in beforehand shows that a failed load clears the lookup and does not
        // merely add nothing.
        lookup.add(1, 0);
        lookup.load(VelmoraAppData::root_path_of(path));
        EXPECT_TRUE(lookup.m_first_row.empty() && lookup.m_count.empty()) << c.report;
        EXPECT_TRUE(reports.any(c.report)) << c.report;
    }
}

TEST(DiskTableLookup, SplitRunInvalidatesTheLookupAndTheShotIsFoundByAScan)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/table";
    {
        DiskTable t(VelmoraAppData::root_path_of(path), false);
        t.column_add("ShotID", DiskType::Int32);
        t.column_add("StationID", DiskType::Int32);
        // The shots are 1, 1, 1, 2, 2 until the next line changes the last of them to 1.
        auto rows = traceRows(5);
        rows->putInt32(4, 0, 1);  // shot 1 in rows 0-2 and again in row 4
        t.table_append(rows);
        t.header_save();
        t.lookup_generate();
        EXPECT_FALSE(t.shot_lookup()->m_valid);
        EXPECT_FALSE(t.shot_lookup()->contains(1));
        // Shot 2 has one unbroken run, yet it is not found either: a single split ID makes the
        // whole lookup invalid.
        EXPECT_FALSE(t.shot_lookup()->contains(2));
    }
    // Saved with N = 0.
    EXPECT_EQ(fileHex(path + "/lookup_shot_newformat", 16), "8D E5 1C 00 E8 03 00 00 00 00 00 00 00 00 00 00");
    DiskTable t(VelmoraAppData::root_path_of(path), false);
    // One shot would normally go through the lookup, as in the test above. Here it falls back to a
    // scan, which finds row 4 that a first row and a count could not describe.
    EXPECT_EQ(counters(*t.table_int64("ShotID", 1, 1, true, false)), (std::vector<int64_t>{0, 1, 2, 4}));
}

// ---- random lookups ------------------------------------------------------------------

TEST(DiskTableRandomLookup, WritesBlocksAndIndexAndReadsOneIdsRows)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/table";
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    t.column_add("ShotID", DiskType::Int32);
    t.column_add("StationID", DiskType::Int32);
    auto rows = std::make_shared<Table>("Trace", 3);
    rows->column_add("ShotID", ColumnType::Int32);
    const int32_t station = rows->column_add("StationID", ColumnType::Int32);
    // Station 7 is seen first and comes back after station 5, so its rows are not neighbours. A
    // lookup of first row and count cannot hold that, but a list of rows can.
    for (const auto& [r, s] : std::vector<std::pair<uint64_t, int32_t>>{{0, 7}, {1, 5}, {2, 7}})
        rows->putInt32(r, station, s);
    t.table_append(rows);
    t.random_station_lookup_generate();

    // One block per ID, in ascending ID order: magic, ID, row count, then 8 bytes for each row.
    // Station 5 takes 12 + 8 = 20 bytes and station 7 takes 12 + 16 = 28.
    EXPECT_EQ(fileHex(path + "/lookup_random_station_f1"),
              "1D 3B 53 00 05 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 "
              "1D 3B 53 00 07 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00");
    // The index holds a magic and the number of entries, then ID, offset and size for each block
    // in f1. Station 7 starts at 0x14 = 20, right after station 5's block, and is 0x1C = 28 bytes
    // long.
    EXPECT_EQ(fileHex(path + "/lookup_random_station_f2"),
              "11 B4 05 00 02 00 00 00 "
              "05 00 00 00 00 00 00 00 00 00 00 00 14 00 00 00 00 00 00 00 "
              "07 00 00 00 14 00 00 00 00 00 00 00 1C 00 00 00 00 00 00 00");
    std::vector<int64_t> found;
    EXPECT_TRUE(t.lookup_random_station_valid(7, found));
    EXPECT_EQ(found, (std::vector<int64_t>{0, 2}));
    // Station 7's rows are not one run, so one station goes through the
    // random lookup.
    EXPECT_FALSE(t.station_lookup()->contains(7));
    EXPECT_EQ(counters(*t.table_int64("StationID", 7, 7, false, false)), (std::vector<int64_t>{0, 2}));

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(t.lookup_random_station_valid(6, found));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("DiskTable::lookup_random_station_valid ERROR "),
              std::string::npos);
    // The vector still held {0, 2} from the earlier call, so a failed lookup must empty it.
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(t.lookup_random_shot_valid(0, found));  // never generated
}

TEST(DiskTableRandomLookup, DamagedIndexOrBlocksAnswerFalse)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/table";
    // The table has no columns or rows. The lookup files are written by hand below, and the lookup
    // reads them without needing either.
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    const std::string f1 = path + "/lookup_random_shot_f1";
    const std::string f2 = path + "/lookup_random_shot_f2";
    const std::string block = "1D 3B 53 00 05 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00";
    struct Case {
        std::string f1, f2, message;
    };
    // The message is the text expected on stdout. An empty one marks the intact pair, which must
    // be found, and "none" marks a case where just the false answer is checked. In the first case
    // the offset is 0x100 = 256, while f1 is 20 bytes long. In the last one the index names ID 5
    // but the block it points to says 6.
    const std::vector<Case> cases = {
        // The block lies beyond the end of f1.
        {block, "11 B4 05 00 01 00 00 00 05 00 00 00 00 01 00 00 00 00 00 00 14 00 00 00 00 00 00 00", "bad buff"},
        // A block size of 2^40 bytes.
        {block, "11 B4 05 00 01 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00", "bad buff"},
        // A row count beyond the block.
        {"1D 3B 53 00 05 00 00 00 FF FF FF 7F 01 00 00 00 00 00 00 00",
         "11 B4 05 00 01 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 14 00 00 00 00 00 00 00", "bad count"},
        {block, "11 B4 05 00 01 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 14 00 00 00 00 00 00 00 ", ""},
        // The index claims more entries than it holds.
        {block, "11 B4 05 00 FF FF 00 00 05 00 00 00 00 00 00 00 00 00 00 00 14 00 00 00 00 00 00 00", "none"},
        {"1D 3B 53 00 06 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00",
         "11 B4 05 00 01 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 14 00 00 00 00 00 00 00", "bad id"},
    };
    for (const auto& c : cases) {
        writeHex(f1, c.f1);
        writeHex(f2, c.f2);
        // The table object is shared by the cases, so what it remembers of the previous index has
        // to go before the new files are read.
        t.m_random_shot_map.clear();
        std::vector<int64_t> rows;
        ::testing::internal::CaptureStdout();
        const bool found = t.lookup_random_shot_valid(5, rows);
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (c.message.empty()) {
            EXPECT_TRUE(found);
            // The intact block lists one row, row 1. Finding it after three damaged pairs also
            // shows that those failures leave nothing behind in the table.
            EXPECT_EQ(rows, (std::vector<int64_t>{1}));
            continue;
        }
        EXPECT_FALSE(found) << c.message;
        if (c.message != "none") {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

}  // namespace
