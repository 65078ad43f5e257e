/*
 * The tests here walk a trace table kept on disk, joined row by row with the shot and station
 * geometry of a merge, and check the rows given, the joined values, the filters, the write-back
 * and the ways a walk ends. Survey lays a small column-file dataset into a temporary folder,
 * builds the merge geometry beside it, and links the two with connection tables from the dataset's
 * own IDs to the merge's. A test takes an iterator from it, sets window size, pick column or
 * filters before the first next(), and then reads the iterator's fields after each step. Changed
 * values are checked by opening the folder afresh, so that a value still held in memory does not
 * pass for a stored one.
 */
#include "data/Shared/iterator_disktablewithmergegeometry.h"

#include "data/DelayTime/branch.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "tests/data/Shared/columnfile_dataset_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::ColumnFileDataset;
using Tarnwick::Test::Reports;

namespace {

using Strings = std::vector<std::string>;

// ---- the merge geometry ------------------------------------------------------

struct Point {
    // The merge's ID (1000, 2000, ...), the right-hand side of the connection maps, not the ID the
    // traces carry.
    int32_t id;
    double easting;
    double northing;
};

// Line 5, points 1, 2, ... index 1; elevation 50.5 + row, depth 2 + row,
// update time 7.25 (shots only).
std::shared_ptr<Table> pointTable(const char* name, const std::vector<Point>& points)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(points.size()));
    // The ID column takes its name from the table's, so the same builder serves shots and
    // stations.
    const int32_t id = t->column_add(std::string(name) + "ID", ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Float);
    const int32_t d = t->column_add(Hdr::Depth, ColumnType::Float);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t index = t->column_add(Hdr::PointIndex, ColumnType::Int32);
    // Wrapping the name in std::string compares text rather than pointers. The -1 for other tables
    // is tested in the loop below, so no update time is written where the column does not exist.
    const int32_t u = std::string(name) == Hdr::Shot ? t->column_add(Hdr::UpdateTime, ColumnType::Float) : -1;
    for (size_t r = 0; r < points.size(); ++r) {
        t->putInt32(r, id, points[r].id);
        t->putDouble(r, e, points[r].easting);
        t->putDouble(r, n, points[r].northing);
        // Elevation and depth grow with the row, so a join that picks the wrong row shows in the
        // value: row 0 has 50.5 and 2, row 1 has 51.5 and 3.
        t->putFloat(r, z, 50.5f + static_cast<float>(r));
        t->putFloat(r, d, 2.0f + static_cast<float>(r));
        t->putInt32(r, line, 5);
        t->putInt32(r, point, static_cast<int32_t>(r) + 1);
        t->putInt32(r, index, 1);
        if (u >= 0) t->putFloat(r, u, 7.25f);
    }
    return t;
}

// ---- the dataset ---------------------------------------------------------------

// One trace row of the dataset, in its own (child) IDs.
struct Trace {
    int32_t shot;
    int32_t station;
    float pick = 0.0f;
    int32_t killed = 0;
    float marineDX = 0.0f;
    float marineDY = 0.0f;
};

// A column-file table of "ShotID", "StationID", "Killed", "Pick_User" and
// "Amplitude" (and "MarineDX", "MarineDY" when marine).
std::shared_ptr<DiskArray_Table> diskTable(const std::string& path, const std::vector<Trace>& traces, bool marine)
{
    // The rows are first put together in memory and then appended to the disk table, so both have
    // to declare the same columns; a column added to one belongs in the other too.
    auto disk = std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(path));
    auto t = std::make_shared<Table>(Hdr::Trace, static_cast<int64_t>(traces.size()));
    const int32_t shot = t->column_add(Hdr::ShotID, ColumnType::Int32);
    const int32_t station = t->column_add(Hdr::StationID, ColumnType::Int32);
    const int32_t killed = t->column_add(Hdr::Killed, ColumnType::Int32);
    const int32_t pick = t->column_add(Hdr::Pick_User, ColumnType::Float);
    const int32_t amplitude = t->column_add("Amplitude", ColumnType::Float);
    for (const char* name : {Hdr::ShotID, Hdr::StationID, Hdr::Killed}) disk->column_add(name, DiskType::Int32);
    for (const char* name : {Hdr::Pick_User, "Amplitude"}) disk->column_add(name, DiskType::Float);
    // Both stay -1 unless marine is set, and are used only under the same condition.
    int32_t dx = -1;
    int32_t dy = -1;
    if (marine) {
        dx = t->column_add(Hdr::MarineDX, ColumnType::Float);
        dy = t->column_add(Hdr::MarineDY, ColumnType::Float);
        disk->column_add(Hdr::MarineDX, DiskType::Float);
        disk->column_add(Hdr::MarineDY, DiskType::Float);
    }
    for (size_t r = 0; r < traces.size(); ++r) {
        t->putInt32(r, shot, traces[r].shot);
        t->putInt32(r, station, traces[r].station);
        t->putInt32(r, killed, traces[r].killed);
        t->putFloat(r, pick, traces[r].pick);
        // No join or pick needs this column; the test of limited columns uses it to tell whether a
        // window left it out.
        t->putFloat(r, amplitude, 3.0f);
        if (marine) {
            t->putFloat(r, dx, traces[r].marineDX);
            t->putFloat(r, dy, traces[r].marineDY);
        }
    }
    // Rows and header both go out before the table is returned, because the tests open the same
    // folder again through separate DiskArray_Table objects.
    disk->table_append(t);
    disk->header_save();
    return disk;
}

// A merge of shots 1000 (10, 20) and 1001 (-5, 0), and stations 2000 + k at
// the given positions; the dataset's shots 1, 2 and 9 are the merge's 1000,
// 1001 and 1009 (a merge shot without geometry), its stations 100 + k are
// 2000 + k.
struct Survey {
    explicit Survey(const std::vector<Trace>& traces, const std::vector<Point>& stationPoints = {},
                    bool marine = false)
    {
        shots = pointTable(Hdr::Shot, {{1000, 10, 20}, {1001, -5, 0}});
        std::vector<Point> s = stationPoints;
        // With these defaults station 2000 lies 30 east and 40 north of shot 1000, an offset of
        // exactly 50, and station 2001 lies 60 due north of it. The expected values in several
        // tests rest on these positions.
        if (s.empty()) s = {{2000, 40, 60}, {2001, 10, 80}, {2002, -5, 30}, {2003, 100, 20}};
        stations = pointTable(Hdr::Station, s);
        geometry = TomoInversion_Tables::create(shots, stations);
        dataset = std::make_shared<ColumnFileDataset>(diskTable(path(), traces, marine));
        dataset->ShotConn = ColumnFileDataset::connection(Hdr::Shot, {{1, 1000}, {2, 1001}, {9, 1009}});
        std::map<int32_t, int32_t> stationMap;
        // The merge ID is derived from the position in the list, not read from the point, so a
        // caller's own stations have to be numbered 2000, 2001, ... in order. Four stations give
        // 100 to 103 mapped to 2000 to 2003.
        for (size_t k = 0; k < s.size(); ++k) stationMap[100 + static_cast<int32_t>(k)] = 2000 + static_cast<int32_t>(k);
        dataset->StationConn = ColumnFileDataset::connection(Hdr::Station, stationMap);
    }

    std::string path() const { return dir.path().toStdString() + "/DiskTable"; }
    // Each call makes a new iterator, but all of them share the survey's one dataset and with it
    // the window position and the read counters kept there.
    std::shared_ptr<Iterator_DiskTableWithMergeGeometry> iterator(int64_t windowRows = 1000000) const
    {
        auto it = Iterator_DiskTableWithMergeGeometry::create(geometry, dataset);
        // Set before the first next(). A small size makes several windows out of a few rows: 3
        // over seven rows gives windows that start at 0, 3 and 6.
        it->m_windowRows = windowRows;
        return it;
    }
    // A cell as a fresh open of the folder reads it.
    float stored(const char* column, int64_t row) const
    {
        // A new table object on the same folder, not the one the dataset holds, so the answer
        // comes from what was written there.
        DiskArray_Table reopened(VelmoraAppData::root_path_of(path()));
        return reopened.getFloat(row, reopened.column_find(column));
    }

    // Declared first, so the folder exists before the constructor's body asks for path(), and,
    // members being destroyed in reverse order, it is removed only after the survey has let go of
    // the dataset and its disk table.
    QTemporaryDir dir;
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;
    std::shared_ptr<TomoInversion_Tables> geometry;
    std::shared_ptr<ColumnFileDataset> dataset;
};

// Uses the iterator up: filters have to be set before the call, and afterwards next() has already
// answered false.
std::vector<int64_t> walkedRows(Iterator_DiskTableWithMergeGeometry& it)
{
    std::vector<int64_t> rows;
    while (it.next()) rows.push_back(it.Row);
    return rows;
}

}  // namespace

// ---------------------------------------------------------------------------
// The join
// ---------------------------------------------------------------------------

TEST(IteratorDiskTableWithMergeGeometry, JoinsEachTraceWithTheMergeGeometryWindowByWindow)
{
    Survey survey({
        {1, 100, 5.5f},     // 0
        {1, 101, 6.5f, 1},  // 1 killed: yielded all the same
        {1, 150},           // 2 a station the connection does not know
        {9, 100},           // 3 a merge shot without geometry
        {2, 102, 8.5f},     // 4
        {2, 150},           // 5 the unknown station again
        {2, 103, 9.5f},     // 6
    });
    // A decimation another reader left on the dataset does not thin the
    // windows.
    survey.dataset->m_traceDecimation = 2;
    // Seven rows in windows of 3 split into rows 0 to 2, rows 3 to 5, and row 6 alone, which is
    // why three range reads are expected below.
    auto it = survey.iterator(3);
    it->m_pickColumnName = Hdr::Pick_User;
    ASSERT_TRUE(it->m_ready);
    EXPECT_FALSE(it->m_marine);

    Reports reports;
    struct Seen {
        int64_t row;
        bool newWindow;
        int64_t windowStart;
        double percent;
    };
    // The iterator and the dataset overwrite their fields at each step, so whatever is compared
    // after the walk is copied out here.
    std::vector<Seen> seen;
    while (it->next()) {
        seen.push_back({it->Row, it->m_newWindow, survey.dataset->TraceTable_StartIndex, it->Percent});
        if (it->Row == 0) {
            EXPECT_EQ(it->ShotID, 1000);
            EXPECT_EQ(it->StationID, 2000);
            EXPECT_EQ(it->m_shotRow, 0);
            EXPECT_EQ(it->m_stationRow, 0);
            EXPECT_EQ(it->m_shotEasting, 10);
            EXPECT_EQ(it->m_shotNorthing, 20);
            EXPECT_EQ(it->m_stationEasting, 40);
            EXPECT_EQ(it->m_stationNorthing, 60);
            EXPECT_EQ(it->m_dx, 30);
            EXPECT_EQ(it->m_dy, 40);
            // The length of (30, 40): the square root of 900 + 1600.
            EXPECT_EQ(it->Offset, 50);
            // Measured from the easting axis towards north, atan2(dy, dx), and not as a compass
            // bearing from north.
            EXPECT_DOUBLE_EQ(it->m_azimuth, std::atan2(40.0, 30.0));
            // Half way between shot and station: (10 + 40) / 2 = 25 and (20 + 60) / 2 = 40.
            EXPECT_EQ(it->m_midpointX, 25);
            EXPECT_EQ(it->m_midpointY, 40);
            EXPECT_EQ(it->m_shotElevation, 50.5);
            EXPECT_EQ(it->m_shotDepth, 2);
            EXPECT_EQ(it->m_shotUpdateTime, 7.25);
            EXPECT_EQ(it->m_shotPointNumber, 1);
            EXPECT_EQ(it->m_stationLineNumber, 5);
            EXPECT_EQ(it->m_stationPointIndex, 1);
            EXPECT_EQ(it->Pick, 5.5f);
            EXPECT_EQ(it->BranchNumber, -9999) << "no branch set";
            EXPECT_FALSE(it->m_killed);
        }
        // A killed trace is joined like any other; the flag leaves it to the caller to pass over
        // it.
        if (it->Row == 1) {
            EXPECT_TRUE(it->m_killed);
        }
        if (it->Row == 6) {
            EXPECT_EQ(it->ShotID, 1001);
            EXPECT_EQ(it->StationID, 2003);
            // Station 2003 at (100, 20) less shot 1001 at (-5, 0) gives 105 east and 20 north.
            EXPECT_DOUBLE_EQ(it->Offset, std::hypot(105.0, 20.0));
            EXPECT_EQ(it->Pick, 9.5f);
        }
    }
    // An ASSERT, because the lines below index four entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(seen.size(), 4u);
    const std::vector<int64_t> rows = {seen[0].row, seen[1].row, seen[2].row, seen[3].row};
    EXPECT_EQ(rows, (std::vector<int64_t>{0, 1, 4, 6}));
    EXPECT_TRUE(seen[0].newWindow);
    EXPECT_FALSE(seen[1].newWindow);
    // The second window starts at row 3, but that row is skipped, so the flag has to come with row
    // 4, the first one given from the window. A caller that looks up its columns on this flag
    // would otherwise miss the change.
    EXPECT_TRUE(seen[2].newWindow);
    EXPECT_EQ(seen[2].windowStart, 3);
    EXPECT_EQ(seen[3].windowStart, 6);
    // Row 4 of 7 rows: 100 * 4 / 7, counted over the table's rows and not over the rows given.
    EXPECT_DOUBLE_EQ(seen[2].percent, 400.0 / 7.0);
    EXPECT_EQ(survey.dataset->m_rangeReads, 3);
    // The end is start plus window size less one, 6 + 3 - 1 = 8, and is not cut back to the last
    // row, 6.
    EXPECT_EQ(survey.dataset->TraceTable_EndIndex, 8);

    // The unknown station is said once for the walk, not once per trace.
    EXPECT_EQ(reports.messages(), Strings{"Bad parent ID"});
    // The end of the walk sets 100 although the last row given stood below it, and asking again
    // changes nothing.
    EXPECT_EQ(it->Percent, 100);
    EXPECT_FALSE(it->next());
    EXPECT_EQ(it->Percent, 100);
}

TEST(IteratorDiskTableWithMergeGeometry, StationIDsOutsideOrBetweenTheConnectionsOnesAreSkipped)
{
    // Station IDs close together, with a gap, and far apart (negative and
    // large); the traces walk through each kind of ID in turn.
    struct Case {
        const char* name;
        std::map<int32_t, int32_t> connection;
        std::vector<int32_t> stations;
        std::vector<int32_t> joined;  // merge station per trace; 0 skipped
    };
    // The first case asks for IDs below the range (99), in the gap (102, twice) and above it
    // (104). The second asks for the direct neighbours of known IDs: -8 beside -7, 102 beside 101,
    // and 5000001 beside 5000000. An unknown ID must neither take over its neighbour's station nor
    // the one found for the trace before.
    const std::vector<Case> cases = {
        {"close, with a gap",
         {{100, 2000}, {101, 2001}, {103, 2003}},
         {101, 102, 99, 103, 104, 100, 102},
         {2001, 0, 0, 2003, 0, 2000, 0}},
        {"far apart",
         {{-7, 2002}, {101, 2001}, {5000000, 2003}},
         {5000000, -7, 102, -8, 101, 5000001},
         {2003, 2002, 0, 0, 2001, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Trace> traces;
        for (const int32_t station : c.stations) traces.push_back({1, station, 7.0f});
        Survey survey(traces);
        // Replaces the connection that Survey made, before the iterator is created.
        survey.dataset->StationConn = ColumnFileDataset::connection(Hdr::Station, c.connection);
        auto it = survey.iterator();
        it->m_pickColumnName = Hdr::Pick_User;
        Reports reports;
        // Filled by row number, so the entry of a skipped trace keeps its 0 and can be compared
        // with the expected list position by position.
        std::vector<int32_t> joined(c.stations.size(), 0);
        while (it->next()) {
            joined[static_cast<size_t>(it->Row)] = it->StationID;
            // Stations 2000 to 2003 stand in rows 0 to 3 of the merge table, so the row follows
            // from the ID.
            EXPECT_EQ(it->m_stationRow, it->StationID - 2000);
        }
        EXPECT_EQ(joined, c.joined);
    }
}

TEST(IteratorDiskTableWithMergeGeometry, WindowsHoldOnlyTheJoinAndPickColumnsWhenLimited)
{
    for (const bool limit : {true, false}) {
        for (const bool marine : {false, true}) {
            Survey survey({{1, 100}, {1, 101}}, {}, marine);
            auto it = survey.iterator();
            it->m_limitColumns = limit;
            it->m_pickColumnName = Hdr::Pick_User;
            ASSERT_TRUE(it->next());
            // ConnectionID and Counter are not among the stored columns; the window holds them in
            // addition, with the limit and without it.
            Strings expected = {"ConnectionID", "Counter", "Killed", "Pick_User", "ShotID", "StationID"};
            if (!limit) expected.insert(expected.begin(), "Amplitude");
            if (marine) {
                expected.push_back("MarineDX");
                expected.push_back("MarineDY");
            }
            // The marine names were appended at the end, and the comparison below depends on the
            // order of the names.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(it->Window->column_names(), expected) << limit << marine;
            // The merge's shot ID, 1000, while the trace itself carries the dataset's shot ID, 1.
            EXPECT_EQ(it->Window->getInt32(0, it->Window->column_index(Hdr::ConnectionID, -1)), 1000);
        }
    }
}

TEST(IteratorDiskTableWithMergeGeometry, MarineReceiverLiesAtTheShotPlusTheRecordedOffsets)
{
    // Station 2000 is listed far away; the trace's offsets put the receiver
    // 3 east and 4 north of shot 1000.
    Survey survey({{1, 100, 0, 0, 3.0f, 4.0f}}, {{2000, 5000, 5000}}, true);
    auto it = survey.iterator();
    ASSERT_TRUE(it->m_marine);
    ASSERT_TRUE(it->next());
    // Shot 1000 at (10, 20) plus (3, 4). The listed position (5000, 5000) must not show in any of
    // these values: offset 5 and midpoint (11.5, 22) follow from the moved receiver as well.
    EXPECT_EQ(it->m_stationEasting, 13);
    EXPECT_EQ(it->m_stationNorthing, 24);
    EXPECT_EQ(it->m_dx, 3);
    EXPECT_EQ(it->m_dy, 4);
    EXPECT_EQ(it->Offset, 5);
    EXPECT_EQ(it->m_midpointX, 11.5);
    EXPECT_EQ(it->m_midpointY, 22);
}

// ---------------------------------------------------------------------------
// Filters
// ---------------------------------------------------------------------------

namespace {

// Shot 1000 at (0, 0) and five stations along the easting axis: the offsets
// (and station eastings) 99.9, 100, 300, 500 and 500.1.
struct OffsetLine : Survey {
    OffsetLine()
        : Survey({{1, 100}, {1, 101}, {1, 102}, {1, 103}, {1, 104}},
                 {{2000, 99.9, 0}, {2001, 100, 0}, {2002, 300, 0}, {2003, 500, 0}, {2004, 500.1, 0}})
    {
        // Survey puts this shot at (10, 20). Moving it to the origin makes each station's offset
        // equal to its easting, and each midpoint half of that.
        shots->putDouble(0, shots->column_index(Hdr::Easting, -1), 0.0);
        shots->putDouble(0, shots->column_index(Hdr::Northing, -1), 0.0);
        // Built again from the edited tables, so the iterators made later get the new shot
        // position whatever the first geometry had already taken from them.
        geometry = TomoInversion_Tables::create(shots, stations);
    }
};

std::shared_ptr<DataStore> options(const std::vector<std::pair<const char*, const char*>>& values)
{
    auto o = std::make_shared<DataStore>();
    for (const auto& [key, value] : values) o->value_set(key, value);
    return o;
}

}  // namespace

TEST(IteratorDiskTableWithMergeGeometry, OffsetFilterKeepsTheRangeOrWhatLiesOutsideIt)
{
    struct Case {
        const char* method;
        std::vector<int64_t> rows;
    };
    // The rows have the offsets 99.9, 100, 300, 500 and 500.1. Rows 1 and 3 lie exactly on the
    // limits and pass both methods, so the two results overlap. No method and the unknown method
    // "3" both leave the filter off, although the limits are set.
    const std::vector<Case> cases = {
        {"1", {1, 2, 3}},     // 100 .. 500, both ends included
        {"2", {0, 1, 3, 4}},  // the ends pass this way too; 300 does not
        {nullptr, {0, 1, 2, 3, 4}},
        {"3", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        OffsetLine line;
        auto it = line.iterator();
        auto o = options({{Hdr::MinOffset, "100"}, {Hdr::MaxOffset, "500"}});
        // For the null case the key is left out altogether instead of being set to something
        // empty.
        if (c.method) o->value_set(Hdr::Offset_Method, c.method);
        it->offset_filter_set(o);
        EXPECT_EQ(walkedRows(*it), c.rows) << (c.method ? c.method : "none");
    }

    OffsetLine line;
    auto it = line.iterator();
    it->offset_filter_set(options({{Hdr::Offset_Method, "1"}, {Hdr::MinOffset, "-5"}, {Hdr::MaxOffset, "250000"}}));
    // The limits are brought into 0 to 100000: -5 becomes 0 and 250000 becomes 100000.
    EXPECT_EQ(it->m_minOffset, 0);
    EXPECT_EQ(it->m_maxOffset, 100000);
}

TEST(IteratorDiskTableWithMergeGeometry, PolygonFilterTestsShotStationAndMidpoint)
{
    // Eastings -50 .. 200: the shot (0, 0) is inside, the stations at 99.9
    // and 100 and the midpoints at 49.95, 50 and 150.
    auto square = std::make_shared<Polygon>();
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{-50, -50}, {200, -50}, {200, 50}, {-50, 50}})
        square->addPoint(x, y);
    auto twoPoints = std::make_shared<Polygon>();
    twoPoints->addPoint(-50, -50);
    twoPoints->addPoint(200, 50);

    struct Case {
        const char* key;
        const char* method;
        std::shared_ptr<Polygon> polygon;
        std::vector<int64_t> rows;
    };
    // Row 2 tells the station and midpoint conditions apart: its station at 300 lies outside the
    // square, its midpoint at 150 inside. Method "1" keeps what lies inside, "2" what lies
    // outside, and "0" sets no condition.
    const std::vector<Case> cases = {
        {Hdr::Polygon_StationMethod, "1", square, {0, 1}},
        {Hdr::Polygon_StationMethod, "2", square, {2, 3, 4}},
        {Hdr::Polygon_CdpMethod, "1", square, {0, 1, 2}},
        {Hdr::Polygon_CdpMethod, "2", square, {3, 4}},
        {Hdr::Polygon_ShotMethod, "1", square, {0, 1, 2, 3, 4}},
        {Hdr::Polygon_ShotMethod, "2", square, {}},
        {Hdr::Polygon_StationMethod, "0", square, {0, 1, 2, 3, 4}},
        // Fewer than 3 vertices set no condition.
        {Hdr::Polygon_StationMethod, "1", twoPoints, {0, 1, 2, 3, 4}},
        {Hdr::Polygon_StationMethod, "1", nullptr, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // A new iterator for each case, since conditions once set stay with an iterator, as the
        // loop further down shows.
        OffsetLine line;
        auto it = line.iterator();
        it->polygon_filter_set(c.polygon, options({{c.key, c.method}}));
        EXPECT_EQ(walkedRows(*it), c.rows) << c.key << " " << c.method << " " << (c.polygon ? c.polygon->pointCount() : 0);
    }

    // Conditions set with a polygon stay with a shorter one, which holds no
    // point, and with none: nothing passes, and nothing breaks.
    for (const auto& shorter : {twoPoints, std::shared_ptr<Polygon>()}) {
        OffsetLine line;
        auto it = line.iterator();
        it->polygon_filter_set(square, options({{Hdr::Polygon_StationMethod, "1"}}));
        // Empty options name no method, so the station condition of the first call stays in force
        // while the polygon is replaced.
        it->polygon_filter_set(shorter, options({}));
        EXPECT_TRUE(it->m_stationInside);
        EXPECT_EQ(walkedRows(*it), std::vector<int64_t>{});
    }
}

// ---------------------------------------------------------------------------
// Write-back
// ---------------------------------------------------------------------------

TEST(IteratorDiskTableWithMergeGeometry, ChangedColumnsReachTheDiskTableWhenTheWindowMoves)
{
    const std::vector<Trace> traces(7, Trace{1, 100});
    Survey survey(traces);
    auto it = survey.iterator(3);
    Reports reports;
    // Column numbers are valid for the current window only and are looked up again whenever a new
    // one arrives; the scratch column has to be added to each window anew as well.
    int32_t pick = -1;
    int32_t killed = -1;
    int32_t scratch = -1;
    while (it->next()) {
        if (it->m_newWindow) {
            pick = it->Window->column_index(Hdr::Pick_User, -1);
            killed = it->Window->column_index(Hdr::Killed, -1);
            scratch = it->Window->column_add("Scratch", ColumnType::Float);
            // Rows before the window moved are on disk already.
            if (it->Row == 3) {
                EXPECT_EQ(survey.stored(Hdr::Pick_User, 2), 102.0f);
                EXPECT_EQ(survey.stored(Hdr::Pick_User, 3), 0.0f);
            }
        }
        it->putFloat(pick, 100.0 + static_cast<double>(it->Row));
        // The window answers with the new value at once, before it has reached the disk.
        EXPECT_EQ(it->getFloat(pick), 100.0 + static_cast<double>(it->Row));
        it->putInt(killed, static_cast<int32_t>(it->Row % 2));
        // A window column the disk table lacks is stored nowhere.
        it->putFloat(scratch, 5.0);
        // Nor is a column the window lacks; said once.
        it->putFloat(99, 1.0);
    }
    // No flush was called: the call of next() that ended the walk also wrote the last window,
    // which holds row 6 alone.
    for (int64_t r = 0; r < 7; ++r) {
        EXPECT_EQ(survey.stored(Hdr::Pick_User, r), 100.0f + static_cast<float>(r)) << r;
        EXPECT_EQ(survey.stored(Hdr::Killed, r), static_cast<float>(r % 2)) << r;
    }
    // One write-back per changed column and window, the last one included.
    EXPECT_EQ(survey.dataset->m_columnUpdates[Hdr::Pick_User], 3);
    EXPECT_EQ(survey.dataset->m_columnUpdates[Hdr::Killed], 3);
    EXPECT_FALSE(DiskArray_Table(VelmoraAppData::root_path_of(survey.path())).column_exists("Scratch"));
    // The five columns made by diskTable; neither the scratch column nor the ones the window adds
    // have joined them.
    EXPECT_EQ(DiskArray_Table(VelmoraAppData::root_path_of(survey.path())).column_count(), 5);
    // The bad column was written to seven times, once per row, and reported once.
    EXPECT_EQ(reports.messages(), Strings{"bad col 99"});

    // A caller that stops early writes back with flush.
    auto early = survey.iterator(3);
    ASSERT_TRUE(early->next());
    early->putFloat(early->Window->column_index(Hdr::Pick_User, -1), -1.5);
    // Still the value of the first walk, 100 + 0: a put alone changes the window, not the disk.
    EXPECT_EQ(survey.stored(Hdr::Pick_User, 0), 100.0f);
    EXPECT_TRUE(early->flush());
    EXPECT_EQ(survey.stored(Hdr::Pick_User, 0), -1.5f);
}

TEST(IteratorDiskTableWithMergeGeometry, AWindowThatCannotBeReadEndsTheWalk)
{
    Survey survey(std::vector<Trace>(5, Trace{1, 100}));
    auto it = survey.iterator(2);
    ASSERT_TRUE(it->next());
    it->putFloat(it->Window->column_index(Hdr::Pick_User, -1), 3.5);
    // The table loses its rows behind the walk's back: the next window
    // comes back empty.
    survey.dataset->m_traces->m_totalRows = 2;
    // Gives row 1, which the first window of two rows already holds, so the lost rows are not
    // noticed yet. The call after it needs a window from row 2 on and gets none.
    ASSERT_TRUE(it->next());
    EXPECT_FALSE(it->next());
    EXPECT_EQ(survey.stored(Hdr::Pick_User, 0), 3.5f) << "the first window was written back before";
}

// The real window size over a table of a little more than one window: every
// trace is joined, windows start at 0 and 1,000,000, the changed values of
// both reach the disk, and each trace carries its refractor branch.
TEST(IteratorDiskTableWithMergeGeometry, WalksMillionRowWindowsOfALargeTable)
{
    // One full window of 1,000,000 rows and a second of three rows.
    constexpr int64_t kRows = 1000003;
    std::vector<Trace> traces;
    traces.reserve(kRows);
    // Even rows take station 100 and odd rows 101, so the expected station and branch follow from
    // the row's parity.
    for (int64_t r = 0; r < kRows; ++r) traces.push_back({1, static_cast<int32_t>(100 + r % 2)});
    Survey survey(traces);

    // Refractor 1 up to an offset of 60, refractor 2 beyond: station 2000 is
    // 50 from shot 1000, station 2001 is 60.
    auto branch = std::make_shared<Branch>();
    auto location = std::make_shared<BranchLocation>(0.0, 0.0);
    location->m_flags->set(1, true);
    location->m_flags->set(2, true);
    // The limit of 55 lies between the two offsets in use: 50 falls to refractor 1, and 60 falls
    // to refractor 2, which covers 55 to 1000.
    location->m_maxOffset->set(1, 55.0f);
    location->m_minOffset->set(2, 55.0f);
    location->m_maxOffset->set(2, 1000.0f);
    branch->m_list.push_back(location);

    auto it = survey.iterator();
    it->m_branch = branch;
    std::vector<int64_t> windowStarts;
    int64_t walked = 0;
    // Misfits are counted and checked once after the walk, so a fault in the join gives one
    // failure and not up to a million.
    int64_t unjoined = 0;
    int64_t wrongBranch = 0;
    int32_t pick = -1;
    // The first and last row of each window: 0 and 999999, then 1000000 and 1000002.
    const std::vector<int64_t> changed = {0, 999999, 1000000, kRows - 1};
    while (it->next()) {
        ++walked;
        if (it->m_newWindow) {
            windowStarts.push_back(survey.dataset->TraceTable_StartIndex);
            pick = it->Window->column_index(Hdr::Pick_User, -1);
        }
        if (it->ShotID != 1000 || it->StationID != 2000 + it->Row % 2) ++unjoined;
        if (it->BranchNumber != 1 + it->Row % 2) ++wrongBranch;
        if (std::find(changed.begin(), changed.end(), it->Row) != changed.end())
            it->putFloat(pick, static_cast<double>(it->Row) + 0.5);
    }
    EXPECT_EQ(walked, kRows);
    EXPECT_EQ(unjoined, 0);
    EXPECT_EQ(wrongBranch, 0);
    EXPECT_EQ(windowStarts, (std::vector<int64_t>{0, 1000000}));
    EXPECT_EQ(it->Percent, 100);
    DiskArray_Table reopened(VelmoraAppData::root_path_of(survey.path()));
    const int32_t col = reopened.column_find(Hdr::Pick_User);
    // The comparison can be exact, because a float holds halves without rounding up to 2^23 =
    // 8,388,608, well above these row numbers.
    for (const int64_t r : changed) EXPECT_EQ(reopened.getFloat(r, col), static_cast<float>(r) + 0.5f) << r;
    // This row was in a window that was written back, but it was not changed itself and must keep
    // its 0.
    EXPECT_EQ(reopened.getFloat(1, col), 0.0f);
}

// ---------------------------------------------------------------------------
// Not ready, and data that cannot be right
// ---------------------------------------------------------------------------

TEST(IteratorDiskTableWithMergeGeometry, AnswersFalseAtOnceWhenNotReady)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and get the survey
        // as their argument.
        void (*spoil)(Survey&);
    };
    const std::vector<Case> cases = {
        {"no StationID column",
         [](Survey& s) {
             // Each column is a file of its own under "Columns". The table is opened again after
             // the removal, because the object already held was made while the file was still
             // there.
             QDir(QString::fromStdString(s.path() + "/Columns")).remove("StationID");
             s.dataset->m_traces = std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(s.path()));
         }},
        {"no traces", [](Survey& s) { s.dataset->m_traces->m_totalRows = 0; }},
        {"no geometry", [](Survey& s) { s.geometry.reset(); }},
        {"no connection tables", [](Survey& s) { s.dataset->StationConn.reset(); }},
        {"no dataset", [](Survey& s) { s.dataset.reset(); }},
    };
    for (const Case& c : cases) {
        Survey survey({{1, 100}});
        c.spoil(survey);
        // Made only after the survey was spoiled, since m_ready is checked straight after
        // creation.
        auto it = Iterator_DiskTableWithMergeGeometry::create(survey.geometry, survey.dataset);
        EXPECT_FALSE(it->m_ready) << c.name;
        EXPECT_FALSE(it->next()) << c.name;
        EXPECT_EQ(it->Percent, 0) << c.name;
        // One case has taken the dataset away, so the read counter can be asked only where there
        // still is one.
        if (survey.dataset) {
            EXPECT_EQ(survey.dataset->m_rangeReads, 0) << c.name;
        }
    }
}

// A trace of a shot its dataset's connection does not know cannot be joined:
// the walk stops there and says why, the process goes on (the job ends with
// the reason), and what the walk changed in that window is not written.
TEST(IteratorDiskTableWithMergeGeometry, UnknownDatasetShotStopsTheWalkWithItsReason)
{
    Survey survey({{1, 100}, {7, 100}, {1, 100}});
    const float before = survey.stored(Hdr::Pick_User, 0);
    // A second table object on the survey's folder: the walk below works on the same files that
    // survey.stored reads.
    auto dataset = std::make_shared<ColumnFileDataset>(
        std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(survey.path())));
    dataset->ShotConn = ColumnFileDataset::connection(Hdr::Shot, {{1, 1000}});
    dataset->StationConn = ColumnFileDataset::connection(Hdr::Station, {{100, 2000}});
    auto geometry = TomoInversion_Tables::create(pointTable(Hdr::Shot, {{1000, 0, 0}}),
                                                 pointTable(Hdr::Station, {{2000, 10, 0}}));
    Reports reports;
    {
        // The inner block ends the iterator's life before reports and disk are checked, so
        // anything its destructor might still report or write is covered too.
        Iterator_DiskTableWithMergeGeometry it(geometry, dataset);
        ASSERT_TRUE(it.next());
        EXPECT_TRUE(it.failure().empty());
        it.putFloat(it.Window->column_index(Hdr::Pick_User, -1), 42.0);
        // Row 1 carries shot 7. An unknown station only skips its trace, but an unknown shot ends
        // the walk, and failure() tells this end from the ordinary one.
        EXPECT_FALSE(it.next());
        EXPECT_EQ(it.failure(), "the trace table of dataset \"columnfile\" holds at row 1 of 3 the shot ID 7, "
                                "which the dataset's shot connection does not know");
        // The walk stays stopped: the third trace, of a known shot, is not
        // given.
        EXPECT_FALSE(it.next());
    }
    // One message, although next() answered false twice after the bad row.
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(survey.stored(Hdr::Pick_User, 0), before);
}
