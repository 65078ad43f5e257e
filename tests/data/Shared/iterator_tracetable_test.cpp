/*
 * Joins a trace table with shots and stations by ID, then checks the row numbers written back into
 * the trace table and the values derived for a trace. The constructor runs prep(), which does the
 * join and decides Valid; next() then moves to the next usable trace and fills the fields. Because
 * the join adds columns to the trace table it is given, every Survey builds fresh tables.
 */
#include "data/Shared/iterator_tracetable.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

struct Point {
    int32_t id;
    double easting;
    double northing;
    int32_t killed;
};

// No line numbers or elevations: a table without them is ordinary.
std::shared_ptr<Table> points(const char* name, const std::vector<Point>& rows)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(rows.size()));
    const int32_t id = t->column_add(std::string(name) + "ID", ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    for (size_t r = 0; r < rows.size(); ++r) {
        t->putInt32(r, id, rows[r].id);
        t->putDouble(r, e, rows[r].easting);
        t->putDouble(r, n, rows[r].northing);
        t->putInt32(r, k, rows[r].killed);
    }
    return t;
}

// Refers to its shot and station by ID, not by row; an ID missing from its table gives a trace
// without geometry.
struct Trace {
    int32_t shot;
    int32_t station;
    int32_t killed;
};

std::shared_ptr<Table> traces(const std::vector<Trace>& rows)
{
    auto t = std::make_shared<Table>(Hdr::Trace, static_cast<int64_t>(rows.size()));
    const int32_t shot = t->column_add(Hdr::ShotID, ColumnType::Int32);
    const int32_t station = t->column_add(Hdr::StationID, ColumnType::Int32);
    const int32_t killed = t->column_add(Hdr::Killed, ColumnType::Int32);
    const int32_t pick = t->column_add(Hdr::Pick_User, ColumnType::Float);
    const int32_t branch = t->column_add(Hdr::Branch, ColumnType::Int32);
    for (size_t r = 0; r < rows.size(); ++r) {
        t->putInt32(r, shot, rows[r].shot);
        t->putInt32(r, station, rows[r].station);
        t->putInt32(r, killed, rows[r].killed);
        // Pick and branch encode the row: row 7 has pick 17.5 and branch 7 % 3 = 1, so a value
        // read from the wrong row shows up.
        t->putFloat(r, pick, 10.5f + static_cast<float>(r));
        t->putInt32(r, branch, static_cast<int32_t>(r % 3));
    }
    return t;
}

// Shots 1 (0, 0) and 2 (100, 0, killed); stations 10 (30, 40), 11 (0, -20)
// and 12 (5, 5, killed).
struct Survey {
    std::shared_ptr<Table> shots = points(Hdr::Shot, {{1, 0, 0, 0}, {2, 100, 0, 1}});
    std::shared_ptr<Table> stations = points(Hdr::Station, {{10, 30, 40, 0}, {11, 0, -20, 0}, {12, 5, 5, 1}});
    std::shared_ptr<Table> trace = traces({
        {1, 10, 0},  // 0
        {1, 11, 1},  // 1 killed trace
        {3, 10, 0},  // 2 a shot the table does not have
        {2, 10, 0},  // 3 killed shot
        {1, 12, 0},  // 4 killed station
        {1, 99, 0},  // 5 a station the table does not have
        {2, 11, 0},  // 6 (killed shot)
        {1, 11, 0},  // 7
    });
};

std::vector<int64_t> column(Table& t, const char* name)
{
    std::vector<int64_t> v;
    const int32_t c = t.column_index(name, -1);
    for (int64_t r = 0; r < t.row_count(); ++r) v.push_back(t.getInt64(static_cast<uint64_t>(r), c));
    return v;
}

}  // namespace

TEST(IteratorTraceTable, JoinsTracesWithTheirShotsAndStations)
{
    Survey s;
    Reports reports;
    testing::internal::CaptureStdout();
    Iterator_TraceTable it(s.shots, s.stations, s.trace);
    ASSERT_TRUE(it.Valid);
    // Eight traces less rows 2 and 5. Killed traces, shots and stations still count as having
    // geometry; next() is what passes over them.
    EXPECT_EQ(it.m_tracesWithGeometry, 6);
    // A trace missing one side gets -999 in both columns: row 2 has a known station and row 5 a
    // known shot, yet neither row number is kept.
    EXPECT_EQ(column(*s.trace, Hdr::ShotRow), (std::vector<int64_t>{0, 0, -999, 1, 0, -999, 1, 0}));
    EXPECT_EQ(column(*s.trace, Hdr::StationRow), (std::vector<int64_t>{0, 1, -999, 0, 2, -999, 1, 1}));

    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.TraceRow, 0);
    EXPECT_EQ(it.m_shotID, 1);
    EXPECT_EQ(it.m_stationID, 10);
    EXPECT_EQ(it.m_shotRow, 0);
    EXPECT_EQ(it.m_stationRow, 0);
    EXPECT_EQ(it.m_dx, 30);
    EXPECT_EQ(it.m_dy, 40);
    EXPECT_EQ(it.m_offset, 50);
    // The azimuth passes through a float, so the expected value is rounded the same way before the
    // exact comparison. It is the angle from the easting axis in radians.
    EXPECT_EQ(it.m_azimuth, static_cast<double>(static_cast<float>(std::atan2(40.0, 30.0))));
    EXPECT_EQ(it.m_midpointX, 15);
    EXPECT_EQ(it.m_midpointY, 20);
    EXPECT_EQ(it.m_pick, 10.5);
    EXPECT_EQ(it.m_branch, 0);
    EXPECT_EQ(it.m_stationLineNumber, -9999);
    EXPECT_EQ(it.m_shotElevation, -9999);
    EXPECT_FALSE(it.m_traceKilled);

    // Killed traces, shots and stations and traces without geometry are
    // passed over; the line for a trace without geometry comes once.
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.TraceRow, 7);
    EXPECT_EQ(it.m_offset, 20);
    EXPECT_EQ(it.m_pick, 17.5);
    EXPECT_EQ(it.m_branch, 1);
    EXPECT_FALSE(it.next());
    // Rows 2 and 5 both lack geometry, but the line names row 2 alone. Capturing began before the
    // constructor, so this also shows that a successful prep() prints nothing.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Iterator_TraceTable::checkStuff() TraceRow = 2  ValidIDArray->get(TraceRow) == false\n");
    EXPECT_TRUE(reports.messages().empty()) << "missing line numbers and elevations read silently";

    // Every trace with geometry once the skips are off; a pick column the
    // table does not have reads -9999.
    it.prep("Pick_None");
    // prep() has rewound the iterator, which had reached its end. The flags are set before the
    // first next() so that they apply from the first row on.
    it.m_skipKilledTraces = false;
    it.m_skipKilledGeometry = false;
    testing::internal::CaptureStdout();
    std::vector<int64_t> rows;
    std::vector<bool> killed;
    while (it.next()) {
        rows.push_back(it.TraceRow);
        killed.push_back(it.m_traceKilled || it.m_shotKilled || it.m_stationKilled);
        EXPECT_EQ(it.m_pick, -9999.0);
    }
    testing::internal::GetCapturedStdout();
    // Rows 2 and 5 stay out even with both skips off: the flags govern killed rows, not traces
    // without geometry.
    EXPECT_EQ(rows, (std::vector<int64_t>{0, 1, 3, 4, 6, 7}));
    EXPECT_EQ(killed, (std::vector<bool>{false, true, true, true, true, false}));
}

TEST(IteratorTraceTable, TablesThatCannotBeJoinedLeaveItInvalid)
{
    const auto noColumn = [](const char* name) {
        // Takes the trace table of a fresh Survey, so dropping a column leaves the shared s
        // intact; the shared_ptr keeps the table alive after the temporary is gone.
        auto t = Survey().trace;
        t->column_drop(name);
        return t;
    };
    struct Case {
        std::shared_ptr<Table> shots;
        std::shared_ptr<Table> stations;
        std::shared_ptr<Table> trace;
        // Expected output of the constructor. The number tells which check failed; the text is
        // empty where the join runs but matches no trace.
        std::string line;
    };
    const Survey s;
    const std::vector<Case> cases = {
        {nullptr, s.stations, s.trace, "Iterator_TraceTable::prep() fail 1\n"},
        {s.shots, s.stations, nullptr, "Iterator_TraceTable::prep() fail 1\n"},
        {s.shots, s.stations, noColumn(Hdr::StationID), "Iterator_TraceTable::prep() fail 2\n"},
        {s.shots, s.stations, noColumn(Hdr::ShotID), "Iterator_TraceTable::prep() fail 3\n"},
        {std::make_shared<Table>(Hdr::Shot, 0), s.stations, s.trace, "Iterator_TraceTable::prep() fail 4\n"},
        // Tables that join, but no trace has both a shot and a station.
        {s.shots, s.stations, traces({{3, 10, 0}, {1, 99, 0}}), ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Iterator_TraceTable it(c.shots, c.stations, c.trace);
        const std::string prep = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(it.Valid) << c.line;
        EXPECT_EQ(prep, c.line);
        testing::internal::CaptureStdout();
        // An invalid iterator can still be asked for a row: next() returns false and prints its
        // state.
        EXPECT_FALSE(it.next());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Iterator_TraceTable::next()  Valid 0\n");
    }
}
