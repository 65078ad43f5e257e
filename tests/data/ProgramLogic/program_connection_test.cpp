/*
 * Tests how a connection table ties a dataset's own point IDs (child) to the shared IDs of a merge
 * (parent), and how a dataset uses such tables. The first tests build connections from small
 * in-memory point tables, in lookup mode or in the mode that extends the merge table. The next
 * ones take a hand-filled table through its byte record and through ID conversion of gathers and
 * tables. The last ones drive the dataset base class through a fake dataset that makes its own
 * gathers. Reports collects error messages, so it is created before the call it watches, and
 * console output is captured where a test compares it or wants it out of the log.
 */
#include "data/ProgramLogic/program_connection.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::setHeaderValues;
using Tarnwick::Test::written;

namespace {

// One point of a geometry table.
struct Point {
    int32_t id;
    int32_t line;
    int32_t point;
    int32_t index;
    double easting = 0.0;
    int32_t fold = 0;
};

// Builds a table named Shot with one row per point. Northing is 0 in each row, so the distance
// between two points is just the difference of their eastings, which keeps the expected errors
// easy to work out by hand.
std::shared_ptr<Table> pointTable(const std::vector<Point>& points)
{
    auto t = std::make_shared<Table>(Hdr::Shot, static_cast<int64_t>(points.size()));
    const int32_t id = t->column_add(Hdr::ShotID, ColumnType::Int32);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t index = t->column_add(Hdr::PointIndex, ColumnType::Int32);
    const int32_t easting = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t northing = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t fold = t->column_add(Hdr::Fold, ColumnType::Int32);
    for (size_t r = 0; r < points.size(); ++r) {
        t->putInt32(r, id, points[r].id);
        t->putInt32(r, line, points[r].line);
        t->putInt32(r, point, points[r].point);
        t->putInt32(r, index, points[r].index);
        t->putDouble(r, easting, points[r].easting);
        t->putDouble(r, northing, 0.0);
        t->putInt32(r, fold, points[r].fold);
    }
    return t;
}

// Reads a whole column as doubles whatever its stored type, so integer and floating columns
// compare against the same kind of vector. The -1 fallback is not checked here, so callers must
// name a column that exists.
std::vector<double> column(Table& t, const std::string& name)
{
    std::vector<double> v;
    const int32_t c = t.column_index(name, -1);
    for (int64_t r = 0; r < t.row_count(); ++r) v.push_back(t.getDouble(static_cast<uint64_t>(r), c));
    return v;
}

using IntMap = std::map<int32_t, int32_t>;

// The record of a shot table matched in lookup mode: children 5 and 6 are
// the merge's shots 1000 and 1001 at parent rows 0 and 1.
const char* const kRecord =
    "4E E6 8D 00 E8 03 00 00 "                                   // 9299534, 1000
    "49 C7 0C 00 04 00 00 00 53 68 6F 74 "                       // "Shot"
    "EA 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 "     // next 1002, shift 0, lookup-only
    "3B 52 6E 00 E8 03 00 00 02 00 00 00 05 00 00 00 00 00 00 00 06 00 00 00 01 00 00 00 "
    "3B 52 6E 00 E8 03 00 00 02 00 00 00 E8 03 00 00 05 00 00 00 E9 03 00 00 06 00 00 00 "
    "3B 52 6E 00 E8 03 00 00 02 00 00 00 05 00 00 00 E8 03 00 00 06 00 00 00 E9 03 00 00";

// Fills the fields directly instead of matching two point tables. The values mirror kRecord field
// by field, so a change to either one needs the same change in the other. The two ID maps are
// inverses of each other, and m_lineShift is left at its default, which the record holds as 0.
std::shared_ptr<Program_Connection_Table> recordTable()
{
    auto t = std::make_shared<Program_Connection_Table>();
    t->m_name = Hdr::Shot;
    t->m_nextParentID = 1002;
    t->m_lookupOnly = true;
    t->m_childToRow = {{5, 0}, {6, 1}};
    t->m_parentToChild = {{1000, 5}, {1001, 6}};
    t->m_childToParent = {{5, 1000}, {6, 1001}};
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

TEST(ConnectionTable, LookupModeMatchesShiftedLinesAndReportsTheFirstStranger)
{
    auto merge = pointTable({{1000, 1005, 101, 1}, {1001, 1005, 102, 1}});
    auto dataset = pointTable({{5, 5, 101, 1}, {6, 5, 102, 1}, {7, 5, 999, 1}, {8, 5, 998, 1}});
    Reports reports;
    testing::internal::CaptureStdout();
    Program_Connection_Table shots(true, merge, dataset, 1000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Program_Connection_Table::checkStuff() FAIL 7\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAIL 8"), std::string::npos) << "only the first failing row";
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"bad child id"});
    EXPECT_EQ(shots.m_childToParent, (IntMap{{5, 1000}, {6, 1001}}));
    EXPECT_EQ(shots.m_parentToChild, (IntMap{{1000, 5}, {1001, 6}}));
    EXPECT_EQ(shots.m_childToRow, (IntMap{{5, 0}, {6, 1}}));
    // One past the highest merge ID, 1001, even though no ID is handed out in this mode.
    EXPECT_EQ(shots.m_nextParentID, 1002);
    EXPECT_EQ(merge->row_count(), 2) << "lookup mode never adds merge points";
    // The point lookup serves only the matching and is gone once the constructor returns.
    EXPECT_FALSE(shots.m_pointLookup);
    EXPECT_EQ(shots.convertID_ParentToChild(1001), 6);
    // 1002 is the next free ID but belongs to no point yet, so the answer is the -9999 that stands
    // for no match.
    EXPECT_EQ(shots.convertID_ParentToChild(1002), -9999);
}

// Both tables of a connection come from files. Repeated IDs in either fail
// the connection's check with one report; the process goes on.
TEST(ConnectionTable, RepeatedIDsFailTheCheckWithoutEndingTheProcess)
{
    struct Case {
        const char* what;
        std::vector<Point> merge, dataset;
    };
    // Each case repeats an ID in one table only, while the points themselves differ and would all
    // match. That leaves the repeated ID as the sole reason to fail.
    const Case cases[] = {
        {"dataset", {{1000, 5, 101, 1}, {1001, 5, 102, 1}}, {{5, 5, 101, 1}, {5, 5, 102, 1}}},
        {"merge", {{1000, 5, 101, 1}, {1000, 5, 102, 1}}, {{5, 5, 101, 1}, {6, 5, 102, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto merge = pointTable(c.merge);
        auto dataset = pointTable(c.dataset);
        Reports reports;
        testing::internal::CaptureStdout();
        Program_Connection_Table shots(true, merge, dataset, 0);
        // The argument order is dataset first, then merge, the reverse of the constructor's. Both
        // have the same type, so the compiler does not notice a swap.
        EXPECT_FALSE(shots.checkStuff(dataset, merge));
        testing::internal::GetCapturedStdout();
        // The count covers the construction and the explicit check together, since the same
        // Reports object watches both.
        ASSERT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
        EXPECT_TRUE(reports.any("Repeated IDs in Shot"));
    }
}

// The datasets of a merge load in parallel, each matching its points against
// the same merge tables.
TEST(ConnectionTable, DatasetsMatchAgainstOneMergeTableAtOnce)
{
    constexpr int32_t kPoints = 2000;
    std::vector<Point> points;
    for (int32_t i = 0; i < kPoints; ++i) points.push_back({1000 + i, 1, i, 1});
    for (int round = 0; round < 5; ++round) {
        // A new merge table each round means the eight threads start on one that no earlier round
        // has used, which gives a race on first access five chances to show.
        auto merge = pointTable(points);
        std::vector<std::shared_ptr<Program_Connection_Table>> tables(8);
        std::vector<std::thread> threads;
        for (size_t d = 0; d < tables.size(); ++d)
            threads.emplace_back([&, d] {
                std::vector<Point> own;
                for (int32_t i = 0; i < kPoints; ++i) own.push_back({10 + i, 1, i, 1});
                // Each thread writes only its own slot of a vector that is already full size, so
                // the slots need no lock. The merge table is the one object all threads share. The
                // index d is captured by value because the loop goes on changing it.
                tables[d] = std::make_shared<Program_Connection_Table>(true, merge, pointTable(own));
            });
        // All threads must be joined before the results are read, and before a std::thread is
        // destroyed, because destroying a joinable one ends the process.
        for (auto& t : threads) t.join();
        for (const auto& t : tables) {
            ASSERT_EQ(t->m_childToParent.size(), size_t(kPoints));
            EXPECT_EQ(t->convertID_ParentToChild(1000 + kPoints - 1), 10 + kPoints - 1);
        }
    }
}

TEST(ConnectionTable, MergeBuildingAddsNewPointsAndFindsConflicts)
{
    // The merge starts with one point, ID 1500 and fold 2, so new points are numbered from 1501.
    auto merge = pointTable({{1500, 1, 1, 1, 0.0, 2}});
    auto dataset = pointTable({{10, 1, 1, 1, 12.0, 3},     // the merge's point, 12 m off
                               {11, 1, 2, 1, 100.0, 1},    // new
                               {12, 1, 2, 1, 100.0, 4},    // the same new point again
                               {13, 1, 1, 1, 10.0, 1},     // 10 m off: no conflict
                               {14, 1, 3, 1, 200.0, 1}});  // new
    const int32_t statics = dataset->column_add("Statics", ColumnType::Double);
    // Statics is 7 plus the row number, so a value in the merge shows which dataset row it came
    // from: 8 is row 1 (child 11) and 11 is row 4 (child 14).
    for (uint64_t r = 0; r < 5; ++r) dataset->putDouble(r, statics, 7.0 + static_cast<double>(r));

    Reports reports;
    Program_Connection_Table shots(false, merge, dataset);
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(column(*merge, Hdr::ShotID), (std::vector<double>{1500, 1501, 1502}));
    // Folds add up over all children of a point: 2 + 3 + 1 = 6 for point 1500 with children 10 and
    // 13, 1 + 4 = 5 for children 11 and 12, and 1 for child 14.
    EXPECT_EQ(column(*merge, Hdr::Fold), (std::vector<double>{6, 5, 1}));
    EXPECT_EQ(column(*merge, Hdr::Easting), (std::vector<double>{0, 100, 200})) << "merged points keep theirs";
    // The merge had no Statics column, so it is added and the row that was there before gets
    // -9999. Point 1501 keeps the 8 of child 11, which created it, not the 9 of child 12.
    EXPECT_EQ(column(*merge, "Statics"), (std::vector<double>{-9999, 8, 11}));
    // The dataset's column is Double, but the one added to the merge is Float.
    EXPECT_EQ(merge->column_type_of("Statics"), ColumnType::Float);
    EXPECT_EQ(shots.m_childToParent, (IntMap{{10, 1500}, {11, 1501}, {12, 1501}, {13, 1500}, {14, 1502}}));
    EXPECT_EQ(shots.m_parentToChild, (IntMap{{1500, 13}, {1501, 12}, {1502, 14}})) << "the later child wins";
    EXPECT_EQ(shots.m_nextParentID, 1503);
    // Children 10 and 13 both land on point 1500, at 12 and 10 from it. Only the 12 is listed as a
    // conflict; a distance of exactly 10 still passes.
    ASSERT_EQ(shots.m_conflicts->row_count(), 1);
    EXPECT_EQ(column(*shots.m_conflicts, "Error"), std::vector<double>{12});
    EXPECT_EQ(column(*shots.m_conflicts, Hdr::PointNumber), std::vector<double>{1});

    // Points so far apart that their distance is infinite: the conflict
    // keeps the column's limit.
    auto far = pointTable({{1500, 1, 1, 1, -1.0e308, 2}});
    Program_Connection_Table farShots(false, far, pointTable({{10, 1, 1, 1, 1.0e308, 3}}));
    ASSERT_EQ(farShots.m_conflicts->row_count(), 1);
    EXPECT_EQ(column(*farShots.m_conflicts, "Error"),
              std::vector<double>{static_cast<double>(std::numeric_limits<int64_t>::max())});

    auto empty = pointTable({});
    // With an empty merge table numbering starts at 1000. The new point is stored with the shifted
    // line, 7 + 1000000 = 1000007, not with the dataset's own line.
    Program_Connection_Table fresh(false, empty, pointTable({{3, 7, 1, 1}}), 1000000);
    EXPECT_EQ(column(*empty, Hdr::ShotID), std::vector<double>{1000});
    EXPECT_EQ(column(*empty, Hdr::LineNumber), std::vector<double>{1000007});
}

// ---------------------------------------------------------------------------
// Record
// ---------------------------------------------------------------------------

TEST(ConnectionTable, RecordBytes)
{
    auto b = std::make_shared<Buffer>(10);
    recordTable()->serialize(b);
    // Compares the exact bytes, so any change of field order, width or version shows up here even
    // if reading and writing still agree with each other.
    EXPECT_EQ(written(*b), hexToBytes(kRecord));

    Program_Connection_Table back;
    ASSERT_TRUE(back.deserialize(bufferOf(kRecord)));
    EXPECT_EQ(back.m_name, Hdr::Shot);
    EXPECT_EQ(back.m_nextParentID, 1002);
    EXPECT_EQ(back.m_lineShift, 0);
    EXPECT_TRUE(back.m_lookupOnly);
    EXPECT_EQ(back.m_childToRow, recordTable()->m_childToRow);
    EXPECT_EQ(back.m_parentToChild, recordTable()->m_parentToChild);
    EXPECT_EQ(back.m_childToParent, recordTable()->m_childToParent);
}

// A damaged record is one report and changes nothing: an int-map record of
// another magic no longer ends the process.
TEST(ConnectionTable, DamagedRecordsLeaveTheTableAsItWas)
{
    struct Case {
        const char* name;
        std::string hex;
        const char* report;
    };
    const std::string record = kRecord;
    // Overwrites part of the hex text without changing its length. The position counts characters,
    // three to a byte, so byte 12 is at 36.
    const auto replaced = [&](size_t at, const std::string& hex) {
        std::string r = record;
        r.replace(at, hex.size(), hex);
        return r;
    };
    // The three int maps share one magic, so the first and last match mark the child-to-row map
    // and the child-to-parent map. The last one lets a load fail when nearly everything has been
    // read. The count follows the map's magic and version, 8 bytes or 24 characters on.
    const size_t firstMap = record.find("3B 52 6E 00");
    const size_t lastMap = record.rfind("3B 52 6E 00");
    // The name length becomes 127, more than the whole 122-byte record. The int-map count becomes
    // 0x0FFFFFFF, over 268 million entries, which must be refused from the bytes left. Position 96
    // is byte 32, the fifth byte of the 8-byte line shift, so a 1 there makes the shift 2^32. The
    // last case drops 12 characters, which is the final four-byte value.
    const std::vector<Case> cases = {
        {"magic", replaced(0, "4F"), "bad magic"},
        {"version", replaced(12, "E9"), "bad version"},
        {"name longer than the record", replaced(36, "7F"), "bad record"},
        {"int-map magic", replaced(lastMap, "3C"), "bad record"},
        {"int-map count", replaced(firstMap + 24, "FF FF FF 0F"), "bad record"},
        {"line shift beyond int32", replaced(96, "01"), "bad record"},
        {"cut short", record.substr(0, record.size() - 12), "bad record"},
    };
    for (const Case& c : cases) {
        auto table = recordTable();
        // A marker that is not in the record: if a failed load copied its maps before it had read
        // them all, this entry would be lost.
        table->m_childToParent = {{1, 2}};
        Reports reports;
        EXPECT_FALSE(table->deserialize(bufferOf(c.hex))) << c.name;
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.report}) << c.name;
        EXPECT_EQ(table->m_childToParent, (IntMap{{1, 2}})) << c.name;
        EXPECT_EQ(table->m_nextParentID, 1002) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

TEST(ConnectionTable, ChildIDLookups)
{
    const auto t = recordTable();
    EXPECT_TRUE(t->childExists(6));
    // 1000 does occur in the maps, but as a parent, so this catches a lookup in the wrong
    // direction.
    EXPECT_FALSE(t->childExists(1000)) << "a merge ID is no child ID";
    Reports reports;
    EXPECT_EQ(t->childToParent(6), 1001);
    EXPECT_TRUE(reports.messages().empty());
    // An unknown child gives -9999 and a report. The caller still gets a number back and has to
    // test for it.
    EXPECT_EQ(t->childToParent(7), -9999);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Bad parent ID"});
}

// An ID without a partner stays as it is, so a gather may hold parent and child IDs side by side
// after a conversion. Three traces with one unknown ID make one report for the gather, not one per
// trace.
TEST(ConnectionTable, GatherConversionKeepsUnknownIDsAndReportsThemOnce)
{
    auto shots = recordTable();
    auto g = Tarnwick::Test::gatherOfSamples({{1, 2}, {3, 4}, {5, 6}});
    setHeaderValues(*g, Hdr::Trace, Hdr::ShotID, {5, 6, 99}, 3);
    Reports reports;
    shots->convertGatherIDs_ChildToParent(g);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"numBad > 0"});
    EXPECT_EQ(headerValues(*g, Hdr::Trace, Hdr::ShotID), (std::vector<double>{1000, 1001, 99}));
    // The shot headers must follow the trace headers, otherwise the two levels of one gather would
    // name different shots.
    EXPECT_EQ(headerValues(*g, Hdr::Shot, Hdr::ShotID), (std::vector<double>{1000, 1001, 99}));

    // The way back restores 5 and 6 and again leaves 99 alone, so a round trip loses nothing.
    shots->convertGatherIDs_ParentToChild(g);
    EXPECT_EQ(headerValues(*g, Hdr::Trace, Hdr::ShotID), (std::vector<double>{5, 6, 99}));

    // This gather has no ShotID header at all, which is reported as a failure of its own and not
    // as unknown IDs.
    auto without = Tarnwick::Test::gatherOfSamples({{1, 2}});
    Reports missing;
    shots->convertGatherIDs_ChildToParent(without);
    EXPECT_EQ(missing.messages(), std::vector<std::string>{"(g->headerExists(tableName, colNameID) == false)"});
}

// The column to convert is chosen by the connection's name: a Shot connection rewrites ShotID in
// place. The IDs are stored here as Int64 while the maps hold int32, so the conversion has to cope
// with the wider column.
TEST(ConnectionTable, TableConversion)
{
    auto trace = std::make_shared<Table>("Trace", 2);
    const int32_t id = trace->column_add(Hdr::ShotID, ColumnType::Int64);
    trace->putInt64(0, id, 6);
    trace->putInt64(1, id, 5);
    EXPECT_TRUE(recordTable()->convertID_ChildToParent(trace));
    EXPECT_EQ(column(*trace, Hdr::ShotID), (std::vector<double>{1001, 1000}));
    // Without a ShotID column there is nothing to convert, and the answer is false.
    EXPECT_FALSE(recordTable()->convertID_ChildToParent(std::make_shared<Table>("Trace", 1)));
}

// A trace row whose shot has no merge ID cannot be written anywhere right:
// the conversion names it and answers false, and the process goes on so that
// the job can end with the reason.
TEST(ConnectionTable, UnmappedTableIDsAreRefusedWithoutEndingTheProcess)
{
    auto trace = std::make_shared<Table>("Trace", 2);
    const int32_t id = trace->column_add(Hdr::ShotID, ColumnType::Int64);
    const int32_t counter = trace->column_add(Hdr::Counter, ColumnType::Int64);
    trace->putInt64(0, id, 5);
    trace->putInt64(1, id, 77);
    // Only the bad row gets a counter, so the 12 in the expected output proves that the line
    // describes row 1 and not row 0.
    trace->putInt64(1, counter, 12);
    Reports reports;
    testing::internal::CaptureStdout();
    const bool converted = recordTable()->convertID_ChildToParent(trace);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(converted);
    EXPECT_NE(output.find("Program_Connection_Table::convertID_ChildToParent  colname ShotID name Trace r 1 "
                          "numBad 1 numOK 1 childID 77 counter 12 t->row_count() 2\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(reports.messages(),
              std::vector<std::string>{"1 of 2 rows of table Trace hold ShotIDs the connection does not map"});
}

// ---------------------------------------------------------------------------
// Dataset interface
// ---------------------------------------------------------------------------

namespace {

// A dataset whose shot gathers are two traces of the child ID with given
// samples, and which counts its destructions.
class FakeDataset : public Tarnwick::Test::EmptyDataset {
public:
    // The counter is borrowed, not owned, and may be null. When given, it must outlive the
    // dataset, because the destructor writes to it.
    FakeDataset(const std::shared_ptr<DataStore>& connection, int* destroyed = nullptr)
        : EmptyDataset(connection), m_destroyed(destroyed)
    {
    }
    ~FakeDataset() override
    {
        if (m_destroyed) ++*m_destroyed;
    }

    std::string name() override { return "fake"; }
    std::string storage() override { return "fake"; }
    bool has_shot_gathers() override { return true; }
    std::shared_ptr<Gather> gather(int64_t childID, bool toParent, const std::string& kind) override
    {
        // Whatever child ID is asked for, the answer is the same two traces stamped with that ID,
        // so a test can tell from the headers which child the base class requested.
        auto g = Tarnwick::Test::gatherOfSamples({{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}});
        setHeaderValues(*g, Hdr::Trace, kind + "ID", {double(childID), double(childID)}, 3);
        setHeaderValues(*g, Hdr::Trace, Hdr::ConnectionID, {double(m_connection_id), double(m_connection_id)}, 1);
        // Converting to parent IDs dereferences ShotConn, so a test must set it before it asks for
        // a shot gather that way.
        if (toParent && kind == Hdr::Shot) ShotConn->convertGatherIDs_ChildToParent(g);
        // A station request gets an empty gather, even though the headers were filled in above.
        return kind == Hdr::Station ? std::make_shared<Gather>() : g;
    }

    int* m_destroyed;
};

std::shared_ptr<DataStore> connection(const std::vector<std::pair<std::string, std::string>>& values)
{
    auto c = std::make_shared<DataStore>();
    for (const auto& [key, value] : values) c->value_set(key, value);
    return c;
}

// Two traces of connection 1000 and one of connection 1001, ramps 1..n.
std::shared_ptr<Gather> mixedGather(int n, float dt)
{
    std::vector<float> ramp;
    for (int i = 0; i < n; ++i) ramp.push_back(static_cast<float>(i + 1));
    auto g = Tarnwick::Test::gatherOfSamples({ramp, ramp, ramp}, dt);
    setHeaderValues(*g, Hdr::Trace, Hdr::ConnectionID, {1000, 1001, 1000}, 1);
    return g;
}

// Copies the samples out, so the result stays valid when the gather is changed or freed later.
std::vector<float> stored(Gather& g, int32_t i)
{
    const auto s = g.getTrace(i, false)->m_samples;
    return std::vector<float>(s->m_data, s->m_data + s->length);
}

}  // namespace

// With a sample interval of 4, a shift of 8 moves the samples two places later and -8 two places
// earlier, and zeros fill the gap. A shift of 0.01 is 0.0025 of a sample. Interpolating the ramp
// by it would change values by about 0.0025, far above the 1e-5 tolerance, so that case proves the
// shift is skipped.
TEST(DatasetBase, TimeShiftMovesOnlyThisConnectionsTraces)
{
    struct Case {
        const char* shift;
        std::vector<float> expected;
    };
    // The cubic interpolator gives each sample, the first and the last
    // included, and 0 outside them.
    const std::vector<Case> cases = {
        {"8", {0, 0, 1, 2, 3, 4, 5, 6}},
        {"-8", {3, 4, 5, 6, 7, 8, 0, 0}},
        {"0.01", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        FakeDataset d(connection({{Hdr::ApplyTimeShift, "1"}, {Hdr::TimeShift, c.shift}}));
        // Traces are picked by comparing their ConnectionID header with this ID, so it must be set
        // before the shift is applied.
        d.m_connection_id = 1000;
        auto g = mixedGather(8, 4.0f);
        d.apply_time_shift(g);
        for (int32_t i : {0, 2}) {
            const auto s = stored(*g, i);
            for (size_t j = 0; j < 8; ++j) EXPECT_NEAR(s[j], c.expected[j], 1e-5) << c.shift << " sample " << j;
        }
        EXPECT_EQ(stored(*g, 1), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8})) << "another connection's trace";
        const double header = headerValues(*g, Hdr::Trace, Hdr::TimeShift)[0];
        // A skipped shift must not be recorded in the header either, or the trace would claim a
        // move that never took place.
        if (std::string(c.shift) == "0.01") {
            EXPECT_NE(header, 0.01);
        }
        else EXPECT_EQ(header, std::stod(c.shift));
    }

    // Without the switch nothing moves.
    FakeDataset off(connection({{Hdr::TimeShift, "8"}}));
    off.m_connection_id = 1000;
    auto g = mixedGather(8, 4.0f);
    off.apply_time_shift(g);
    EXPECT_EQ(stored(*g, 0), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(off.connection_data_store()->value_exists(Hdr::ApplyTimeShift)) << "the record is not changed";
}

// The rotation is part of apply_time_shift but has its own switch and needs no time shift to be
// set. The cosine makes exactly 5 cycles in 64 samples, so a transform sees no jump at the ends
// and the result can be compared over the whole trace.
TEST(DatasetBase, PhaseRotationTurnsEveryFrequency)
{
    // cos(w t) becomes cos(w t + angle) for a cosine periodic in the trace.
    const int n = 64;
    const double w = 2.0 * M_PI * 5.0 / n;
    const double angle = 1.2;
    std::vector<float> cosine;
    for (int i = 0; i < n; ++i) cosine.push_back(static_cast<float>(std::cos(w * i)));
    auto g = Tarnwick::Test::gatherOfSamples({cosine, cosine});
    setHeaderValues(*g, Hdr::Trace, Hdr::ConnectionID, {7, 8}, 1);
    FakeDataset d(connection({{Hdr::ApplyPhaseRotation, "1"}, {Hdr::PhaseRotation, "1.2"}}));
    d.m_connection_id = 7;
    d.apply_time_shift(g);
    const auto s = stored(*g, 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(s[static_cast<size_t>(i)], std::cos(w * i + angle), 1e-4) << i;
    EXPECT_EQ(stored(*g, 1), cosine);
    // Compared exactly, so the angle must reach the header in full double precision; a pass
    // through float would change 1.2.
    EXPECT_EQ(headerValues(*g, Hdr::Trace, Hdr::PhaseRotation)[0], angle);
}

TEST(DatasetBase, GatherByParentID)
{
    FakeDataset d(nullptr);
    d.m_connection_id = 1000;

    // A dataset whose load failed holds no connection tables: empty gathers.
    testing::internal::CaptureStdout();
    // No connection table is set yet, so the lookup has to answer with an empty gather and not a
    // null pointer, which callers would dereference.
    ASSERT_TRUE(d.gather_using_parent_id(1000, true, Hdr::Shot));
    EXPECT_EQ(d.gather_using_parent_id(1000, true, Hdr::Station)->traceCount(), 0);
    // gather_thread takes its request from these members and leaves its answer in m_gatherChildID
    // and m_gatherResult. It is called directly here, so the results can be read as soon as it
    // returns.
    d.m_gatherKind = Hdr::Shot;
    d.m_gatherParentID = 1000;
    d.gather_thread();
    testing::internal::GetCapturedStdout();
    // A child that was not found is -999 here, unlike the -9999 the connection table itself
    // returns.
    EXPECT_EQ(d.m_gatherChildID, -999);
    ASSERT_TRUE(d.m_gatherResult);
    EXPECT_EQ(d.m_gatherResult->traceCount(), 0);

    d.ShotConn = recordTable();
    d.StationConn = recordTable();
    d.StationConn->m_name = Hdr::Station;
    testing::internal::CaptureStdout();
    EXPECT_EQ(d.gather_using_parent_id(77, true, Hdr::Shot)->traceCount(), 0);
    EXPECT_EQ(d.gather_using_parent_id(77, true, Hdr::Station)->traceCount(), 0);
    // The comparison is exact: the two failed requests print one line between them.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "gather_using_parent_id bad  parent_id 77\n");

    d.m_gatherParentID = 1001;
    d.gather_thread();
    // Parent 1001 maps to child 6. The fake stamps its traces with 6, and converting them gives
    // 1001 again, so both directions of the map are used.
    EXPECT_EQ(d.m_gatherChildID, 6);
    EXPECT_EQ(headerValues(*d.m_gatherResult, Hdr::Shot, Hdr::ShotID), (std::vector<double>{1001, 1001}));

    // A failed request after a good one must clear the earlier answer; otherwise child 6 and its
    // gather would pass for the result of parent 55.
    d.m_gatherParentID = 55;
    d.gather_thread();
    EXPECT_EQ(d.m_gatherChildID, -999);
    EXPECT_EQ(d.m_gatherResult->traceCount(), 0);
}

// A position matches the one point within half a bin of it, also across
// the edge of a bin key (a coordinate written to a tenth of a metre may fall
// on the key beside its point's); a position two points are that near is
// refused, naming them.
TEST(DatasetBase, XYPickImportFindsTheOnePointWithinHalfABin)
{
    FakeDataset d(nullptr);
    d.ShotConn = recordTable();
    d.StationConn = recordTable();
    auto stations = pointTable({{1000, 1, 1, 1, 101.0}, {1001, 1, 2, 1, 99.0}});
    stations->m_name = Hdr::Station;
    // pointTable always makes shot tables, so the ID column is swapped for StationID. The values
    // are the merge IDs 1000 and 1001, which recordTable maps to children 5 and 6.
    stations->column_drop(Hdr::ShotID);
    const int32_t id = stations->column_add(Hdr::StationID, ColumnType::Int32);
    stations->putInt32(0, id, 1000);
    stations->putInt32(1, id, 1001);
    // Shot 1500 is not the connection's.
    auto shots = pointTable({{1000, 1, 1, 1, 254.9}, {1001, 1, 2, 1, 1000.0}, {1500, 1, 3, 1, 0.0}});
    testing::internal::CaptureStdout();
    d.pickImport_XY_prepMaps(10.0, shots, stations);
    testing::internal::GetCapturedStdout();
    // Shot 1500 is left out because the connection maps no child to it. The map's keys are child
    // IDs, which is why 5 finds merge shot 1000.
    ASSERT_EQ(d.m_pickImportShots.size(), 2u);
    // The key is the easting over the bin size, rounded: 254.9 / 10 = 25.49 gives 25, while 255.2
    // gives 26. A search that looked only in the position's own key would miss a shot 0.3 away.
    EXPECT_EQ(d.m_pickImportShots.at(5)->m_keyX, 25);
    struct Case {
        bool shots;
        double x, y;
        int32_t child;
        const char* shared;
    };
    // A child of -1 means no point is near enough, and -2 means two are. Position 100 lies 1.0
    // from both stations, so it is refused. For shots, 249.95 is 4.95 from 254.9 and matches,
    // while 244.8 is 10.1 away and does not. Position 0 sits exactly on shot 1500, which the
    // connection does not hold. A NaN coordinate must end as no match too.
    const Case cases[] = {
        {false, 100.0, 0.0, -2, "merge stations 1000 and 1001, 2.0 m apart"},
        {false, 95.5, 0.0, 6, ""},     // 3.5 m from station 1001, 5.5 m from 1000
        {false, 106.1, 0.0, -1, ""},   // 5.1 m from the nearest
        {true, 254.9, 4.9, 5, ""},
        {true, 255.2, 0.0, 5, ""},     // key 26, the shot's 25
        {true, 249.95, 0.0, 5, ""},
        {true, 244.8, 0.0, -1, ""},
        {true, 255.0, -5.2, -1, ""},
        {true, 0.0, 0.0, -1, ""},
        {true, 1000.0, 0.0, 6, ""},
        {true, std::nan(""), 0.0, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        std::string shared;
        EXPECT_EQ(d.pickImport_XY_find(c.shots, c.x, c.y, shared), c.child);
        EXPECT_EQ(shared, c.shared);
    }
}

// Deleting through a base pointer runs the derived destructor only if the base's is virtual;
// without that the behaviour is undefined. The counter shows that it ran exactly once.
TEST(DatasetBase, DestroyedThroughTheInterface)
{
    int destroyed = 0;
    std::unique_ptr<Dataset_Base> d = std::make_unique<FakeDataset>(nullptr, &destroyed);
    d.reset();
    EXPECT_EQ(destroyed, 1);
    FakeDataset e(nullptr);
    // Even a dataset made with a null connection hands out a data store, and repeated calls give
    // the same one, so a value set through one call can be found through the next.
    EXPECT_TRUE(e.connection_data_store());
    EXPECT_EQ(e.connection_data_store(), e.connection_data_store());
}
