/*
 * Tests how GeometryStackManager opens a store, gathers its stacks by group, run or line, and
 * writes picks back. The fixture makes the merge; each test then writes the store it needs and
 * opens a manager on it, since the description is read on opening. Gathers join the stack records
 * with columns of the merge's tables, and the tests tell rows apart by values derived from the row
 * number. Stdout captures cannot be nested, so open(), which has its own, is called before a test
 * starts one.
 */
#include "data/Stack/geometrystackmanager.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"

#include "tests/data/Stack/geometrystack_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Eight shots on three lines (3, 3, 2) every 100 m along northing 0 and
// four stations every 100 m from easting 50 along northing 100.
class GeometryStackManagerTest : public GeometryStackFixture {
protected:
    void SetUp() override
    {
        makeMerge(geometryTable("Shot", 8, 1000, 3, [](int32_t r) { return 100.0 * r; }, [](int32_t) { return 0.0; }),
                  geometryTable("Station", 4, 2000, 4, [](int32_t r) { return 50.0 + 100.0 * r; },
                                [](int32_t) { return 100.0; }));
    }
    // Every row's stack: fold 1 + row, sample j = 10 row + j.
    void writeRowStore(int32_t branches = 2)
    {
        // Row 3 gets fold 4 and samples 30 to 33. Shots and stations of the same row number hold
        // equal records, in each branch.
        writeStore(branches, 4, 2.0, [](const std::string&, int32_t r) {
            std::vector<int16_t> s;
            for (int16_t j = 0; j < 4; ++j) s.push_back(static_cast<int16_t>(10 * r + j));
            return stackOf(r, s, 1 + r);
        });
    }
    std::unique_ptr<GeometryStackManager> open()
    {
        testing::internal::CaptureStdout();
        auto s = std::make_unique<GeometryStackManager>(VelmoraAppData::root_path_of(store()), m_merge);
        testing::internal::GetCapturedStdout();
        return s;
    }
    static std::vector<int32_t> rowsOf(Gather& g, const char* table = "Shot")
    {
        std::vector<int32_t> rows;
        // Reads the row from the trace headers, "ShotRow" or "StationRow", so the result shows
        // both which rows were gathered and in what order.
        for (int32_t i = 0; i < g.traceCount(); ++i)
            rows.push_back(static_cast<int32_t>(g.getHeaderInt64(i, table, std::string(table) + "Row")));
        return rows;
    }
    static std::shared_ptr<IndexSorter_Double_Double> orderOfRows(const std::vector<int64_t>& rows)
    {
        auto o = std::make_shared<IndexSorter_Double_Double>();
        // Both keys are 0 and nothing is sorted here, so the entries stay in the order given.
        for (int64_t r : rows) o->add(0, 0, r);
        return o;
    }
};

}  // namespace

// Two 18-byte records of three samples; record 1 as the stack job writes it.
TEST_F(GeometryStackManagerTest, ReadsTheRecordsOfAHandWrittenStore)
{
    writeDescription(store(), {{"Version", "2000"}, {"SampleCount", "3"}, {"Digi", "2"}, {"MinTime", "-4"}});
    // Three 4-byte fields and three 2-byte samples make the 18 bytes. Written out as bytes, the
    // record checks the reader without relying on recordBytes().
    const unsigned char record1[18] = {0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x6F,
                                       0x12, 0x03, 0x3B, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00};
    // The length is passed because the record contains zero bytes, at which a string made from the
    // pointer alone would end. Record 0 has fold 0 but samples of 7, so that reading them by
    // mistake would show.
    writeBytes(branchFolder(1) + "/shot.stacks",
               recordBytes({{0, 0, 0.5f, {7, 7, 7}}}) + std::string(reinterpret_cast<const char*>(record1), 18));
    auto s = open();
    ASSERT_TRUE(s->valid());
    EXPECT_EQ(s->branch_count(), 1);

    // The order names row 1 first, yet the traces come out as rows 0 and 1.
    const auto g = s->gather_shot_run(1, orderOfRows({1, 0}), 0, 2);
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_FLOAT_EQ(g->m_startTime, -4.0f);
    EXPECT_FLOAT_EQ(g->m_sampleInterval, 2.0f);
    EXPECT_EQ(rowsOf(*g), (std::vector<int32_t>{0, 1}));
    const auto t1 = g->getTrace(1, false);
    EXPECT_EQ(g->getHeaderInt64(1, "Shot", "StackFold"), 5);
    EXPECT_FLOAT_EQ(static_cast<float>(g->getHeader(1, "Shot", "Scalar")), 0.002f);
    EXPECT_EQ(g->getHeaderInt64(1, "Shot", "ShotID"), 1001);
    EXPECT_DOUBLE_EQ(g->getHeader(1, "Shot", "Easting"), 100.0) << "the merge's columns come along";
    const auto samples = t1->getSamples();
    ASSERT_EQ(samples->length, 3u);
    // The int16 samples come back as floats with the record's scale of 0.002 applied.
    EXPECT_FLOAT_EQ(samples->get(0), 2.0f);
    EXPECT_FLOAT_EQ(samples->get(1), 0.0f);
    // Fold 0: a trace of zeros with the scale as stored.
    EXPECT_EQ(g->getHeaderInt64(0, "Shot", "StackFold"), 0);
    EXPECT_DOUBLE_EQ(g->getHeader(0, "Shot", "Scalar"), 0.5);
    // The stored 7 times the scale of 0.5 would give 3.5 if the fold were ignored.
    EXPECT_FLOAT_EQ(g->getTrace(0, false)->getSamples()->get(0), 0.0f);
}

TEST_F(GeometryStackManagerTest, DescriptionsOpenOrLeaveTheStoreInvalid)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> description;
        bool valid;
        int32_t branches;
        int32_t samples;
        float digi;
    };
    const std::vector<Case> cases = {
        {"no description", {}, false, 0, 0, 0},
        {"old version", {{"Version", "1000"}}, false, 0, 0, 0},
        {"defaults", {{"Version", "2000"}}, true, 1, 100, 4.0f},
        {"no branch reads one", {{"Version", "2000"}, {"BranchCount", "0"}}, true, 1, 100, 4.0f},
        {"seven branches", {{"Version", "2000"}, {"BranchCount", "7"}, {"Digi", "0.5"}}, true, 7, 100, 0.5f},
        {"more branches than refractors", {{"Version", "2000"}, {"BranchCount", "9"}}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The description of the case before must go, or "no description" would find one whenever
        // it did not run first.
        VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(store()));
        if (!c.description.empty()) writeDescription(store(), c.description);
        // Set up before open(), so that messages reported while the store is being opened are
        // counted.
        Reports reports;
        auto s = open();
        EXPECT_EQ(s->valid(), c.valid);
        EXPECT_EQ(s->branch_count(), c.branches);
        EXPECT_EQ(s->shot_table_manager(1) != nullptr, c.valid);
        // The test writes no branch folders, so the number of table managers follows from the
        // description.
        EXPECT_EQ(s->m_shotTableManager.size(), size_t(c.branches));
        // Too many branches is reported; a missing description or an old version leaves the store
        // invalid without a message.
        EXPECT_EQ(reports.messages().size(), std::string(c.what) == "more branches than refractors" ? 1u : 0u);
        if (!c.valid) {
            EXPECT_FALSE(s->setCurrentBranch(1));
            // The remaining fields are checked for valid stores alone.
            continue;
        }
        EXPECT_EQ(s->m_sampleCount, c.samples);
        EXPECT_FLOAT_EQ(s->m_digi, c.digi);
        EXPECT_FLOAT_EQ(s->m_time0, 0.0f);
    }
}

// Stack files that do not hold the rows asked for give no (further) traces.
TEST_F(GeometryStackManagerTest, BadRecordsGiveNoTraces)
{
    // Gives the description, the tables and both stack files; the blocks below then replace just
    // the shot file or the description.
    writeRowStore(1);
    const std::string file = branchFolder(1) + "/shot.stacks";
    auto order = orderOfRows({0, 1, 2, 3, 4, 5, 6, 7});
    {
        // Row 6's record says 9: the traces before it stay.
        std::vector<StackRecord> records;
        // The reader compares the row in a record with the row it asked for. Row 7 has a good
        // record but lies behind the bad one, so it is not returned either.
        for (int32_t r = 0; r < 8; ++r) records.push_back(stackOf(r == 6 ? 9 : r, {1, 2, 3, 4}));
        writeBytes(file, recordBytes(records));
        auto s = open();
        testing::internal::CaptureStdout();
        EXPECT_EQ(rowsOf(*s->gather_shot_run(1, order, 0, 8)), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("gather_shot() ERROR"), std::string::npos);
    }
    {
        // Seven records for eight rows.
        std::vector<StackRecord> records;
        // Unlike a wrong row number, a file too short for the run gives no traces at all, not even
        // the seven it holds.
        for (int32_t r = 0; r < 7; ++r) records.push_back(stackOf(r, {1, 2, 3, 4}));
        writeBytes(file, recordBytes(records));
        auto s = open();
        Reports reports;
        testing::internal::CaptureStdout();
        EXPECT_EQ(s->gather_shot_run(1, order, 0, 8)->traceCount(), 0);
        // Asking the same manager for the rows that exist still works after the failed call.
        EXPECT_EQ(s->gather_shot_run(1, order, 0, 7)->traceCount(), 7);
        testing::internal::GetCapturedStdout();
    }
    // The sample count sets the record size, 12 + 2 * count bytes. For 2000000000 that is
    // 4000000012, beyond a 32-bit signed integer.
    for (const char* samples : {"0", "-5", "40000", "2000000000"}) {
        SCOPED_TRACE(samples);
        writeDescription(store(), {{"Version", "2000"}, {"SampleCount", samples}});
        auto s = open();
        // A bad sample count does not stop the store from opening; it shows in the gather, which
        // stays empty.
        ASSERT_TRUE(s->valid());
        testing::internal::CaptureStdout();
        EXPECT_EQ(s->gather_shot_run(1, order, 0, 8)->traceCount(), 0);
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(GeometryStackManagerTest, GroupRunAndLineGathers)
{
    writeRowStore();
    VELMORA_SETUP(m_merge->columns_write(m_merge->shot_table(), {"Key"}, [](Table& shots) {
        const int32_t key = shots.column_add("Key", ColumnType::Double);
        // Keys fall from 10 at row 0 to 3 at row 7, so sorting by "Key" reverses the rows and
        // cannot be mistaken for row order.
        for (int32_t r = 0; r < 8; ++r) shots.putDouble(uint64_t(r), key, 10.0 - r);
    }));
    auto s = open();
    testing::internal::CaptureStdout();
    EXPECT_EQ(rowsOf(*s->gather_shot_group(1, "LineNumber", "Key", 2)), (std::vector<int32_t>{5, 4, 3}));
    // An unknown sort column does not empty the gather: the group is still found and stays in row
    // order.
    EXPECT_EQ(rowsOf(*s->gather_shot_group(1, "LineNumber", "NoSuchColumn", 2)), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(s->gather_shot_group(1, "LineNumber", "Key", 99)->traceCount(), 0);

    // Runs come out in row order and stop at the end of the order.
    EXPECT_EQ(rowsOf(*s->gather_shot_run(2, orderOfRows({7, 3, 5}), 0, 3)), (std::vector<int32_t>{3, 5, 7}));
    const auto order = s->shot_order("Key", "Easting");
    ASSERT_EQ(order->size(), 8u);
    // Row 7 has the smallest key, 10 - 7 = 3.
    EXPECT_EQ(order->entry(0).m_row, 7);
    // The order runs from row 7 down to row 0, so entries 6 and 7 are rows 1 and 0. Five are asked
    // for, two are left, and they come out in row order.
    EXPECT_EQ(rowsOf(*s->gather_shot_run(1, order, 6, 5)), (std::vector<int32_t>{0, 1}));
    // A start equal to the size of the order is allowed and gives an empty gather.
    EXPECT_EQ(s->gather_shot_run(1, order, 8, 5)->traceCount(), 0);

    // Stations within 10 m of the line from (250, 100) to (350, 100): all of
    // them, placed by the unclamped projection.
    auto line = std::make_shared<Line>(250.0, 100.0, 350.0, 100.0);
    const auto g = s->gather_station_line(2, line, 10.0);
    ASSERT_EQ(g->traceCount(), 4);
    std::vector<double> positions;
    for (int32_t i = 0; i < 4; ++i) positions.push_back(g->getHeader(i, "Station", "Position"));
    // Positions count in line lengths from the start of the line: the station at easting 50 gives
    // (50 - 250) / 100 = -2, the one at 350 gives 1.
    EXPECT_EQ(positions, (std::vector<double>{-2.0, -1.0, 0.0, 1.0}));
    EXPECT_DOUBLE_EQ(g->getHeader(3, "Station", "Easting"), 350.0);
    EXPECT_EQ(g->getHeaderInt64(3, "Station", "StackFold"), 4);
    // The stations lie exactly on the line, but a distance of 0 still selects none.
    EXPECT_EQ(s->gather_station_line(2, line, 0.0)->traceCount(), 0);
    EXPECT_EQ(s->gather_shot_line(2, nullptr, 10.0)->traceCount(), 0);
    testing::internal::GetCapturedStdout();
}

TEST_F(GeometryStackManagerTest, PicksWrittenBackAreLimitedAndSavedOnABranchChange)
{
    writeRowStore();
    // A column the merge's table holds too: the merge's is used.
    {
        TableFileManager files(VelmoraAppData::root_path_of(branchFolder(1) + "/ShotTable"), "Shot");
        auto stored = files.table_load();
        // 7 differs from all the merge's Eastings, so reading it later would show that the
        // branch's column had been used.
        stored->column_set_double("Easting", 7.0);
        VELMORA_SETUP(files.table_save(stored, true));
    }
    auto s = open();
    testing::internal::CaptureStdout();
    const auto g = s->gather_shot_run(1, orderOfRows({0, 1, 2, 3}), 0, 4);
    ASSERT_EQ(g->traceCount(), 4);
    const int32_t h = g->headerIndexAdd("Shot", "Pick_NearestTime", 6);
    // One pick too high, one that stands for no pick and two within the limits: 900 and -9999
    // become 0, while -800 and 12.5 are kept.
    const double picks[4] = {-800.0, 900.0, -9999.0, 12.5};
    for (int32_t i = 0; i < 4; ++i) g->getTrace(i, false)->setHeader(h, picks[i]);
    s->picks_to_shot_table(1, g, "Pick_NearestTime");
    EXPECT_DOUBLE_EQ(g->getHeader(1, "Shot", "Pick_NearestTime"), 0.0) << "the header is limited too";

    // This reference is used just until the branch changes below, which makes another table
    // current.
    Table& current = *s->current_shot_table();
    const int32_t c = current.column_index("Pick_NearestTime", -1);
    // Row 4 was not in the gather and keeps the 0 it was written with.
    const std::vector<double> stored = {-800.0, 0.0, 0.0, 12.5, 0.0};
    for (int32_t r = 0; r < 5; ++r) EXPECT_DOUBLE_EQ(current.getDouble(uint64_t(r), c), stored[size_t(r)]) << r;
    EXPECT_DOUBLE_EQ(current.getDouble(2, current.column_index("Easting", -1)), 200.0);
    EXPECT_EQ(current.getInt32(3, current.column_index("StackFold", -1)), 4);

    // Branch 2 made current: the column of branch 1 reaches its folder first.
    ASSERT_TRUE(s->setCurrentBranch(2));
    // Loaded through a new file manager, so the values come from the folder and not from the table
    // in memory. No column_save was called: the branch change did it.
    const auto saved = TableFileManager(VelmoraAppData::root_path_of(branchFolder(1) + "/ShotTable"), "Shot").table_load();
    const int32_t sc = saved->column_index("Pick_NearestTime", -1);
    for (int32_t r = 0; r < 4; ++r) EXPECT_DOUBLE_EQ(saved->getDouble(uint64_t(r), sc), stored[size_t(r)]) << r;
    const auto other = TableFileManager(VelmoraAppData::root_path_of(branchFolder(2) + "/ShotTable"), "Shot").table_load();
    // Row 1 of the other branch still has its first value, so the picks went to the folder of
    // branch 1 alone.
    EXPECT_DOUBLE_EQ(other->getDouble(1, other->column_index("Pick_NearestTime", -1)), 0.0);

    // Saving the whole tables puts the merge's columns beside the branch's.
    EXPECT_TRUE(s->tables_save());
    for (int32_t b : {1, 2}) {
        const auto whole = TableFileManager(VelmoraAppData::root_path_of(branchFolder(b) + "/StationTable"), "Station").table_load();
        // writeBranchTable does not write an "Easting", so finding one shows that the merge's
        // columns were saved too. Both branches are checked, though one is current.
        ASSERT_TRUE(whole->column_exists("Easting")) << b;
        EXPECT_DOUBLE_EQ(whole->getDouble(3, whole->column_index("Easting", -1)), 350.0);
        EXPECT_EQ(whole->getInt32(3, whole->column_index("StackFold", -1)), 4);
    }
    testing::internal::GetCapturedStdout();
}

// A branch the store does not have: empty gathers, nothing written.
TEST_F(GeometryStackManagerTest, ABranchOutsideTheStoreChangesNothing)
{
    writeRowStore(2);
    auto s = open();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s->setCurrentBranch(1));
    // Holding the pointer allows the check below that the table is still the same object, not a
    // reloaded copy.
    const auto before = s->current_shot_table();
    // One below the first branch, one past the last, and a negative number.
    for (int32_t b : {0, 3, -1}) {
        EXPECT_FALSE(s->setCurrentBranch(b));
        EXPECT_EQ(s->gather_shot_group(b, "LineNumber", "Easting", 1)->traceCount(), 0);
        EXPECT_EQ(s->gather_station_run(b, s->station_order("Easting", "Northing"), 0, 4)->traceCount(), 0);
        EXPECT_EQ(s->shot_table_manager(b), nullptr);
        // The result is true although nothing is saved: for these two calls a branch outside the
        // store is nothing to do, not a failure.
        EXPECT_TRUE(s->column_save(b, "Pick_NearestTime"));
        EXPECT_TRUE(s->modPicks_Clip(b, 100.0, true, true, "Pick_NearestTime", -50.0, 50.0));
    }
    // The capture ends before the checks, so that their failure messages reach the console.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s->current_shot_table(), before);
    EXPECT_EQ(s->m_currentBranch, 1);
    // Neither saving nor clipping may leave a folder behind for a branch that does not exist.
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(branchFolder(3))));
    EXPECT_NE(out.find("branch 3 not in 1 .. 2"), std::string::npos);
}
