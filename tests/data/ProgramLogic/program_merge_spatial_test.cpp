/*
 * Builds small merges in temporary folders and checks their spatial work: ray path grids,
 * interpolators, the marine test, neighbour look-ups, polygon edits and the project grid. Both
 * fixtures write a shot and a station table through a short-lived Program_Merge and then open the
 * same folder again, so the tests work on a merge read from disk. SurveyMerge also takes in-memory
 * connections that stand for the coverages of single programs. PolygonMerge repeats its set-up
 * inside loops, because its edits are stored and would otherwise leak into the next case. Results
 * are checked in memory, and where storage matters through a second object or the lines of the
 * grid file.
 */
#include "data/ProgramLogic/program_merge.h"

#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/merge_flags_testing.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::cellOf;
using Tarnwick::Test::Reports;
using Tarnwick::Test::SmallMerge;

namespace {

// A connection that knows some merge shots and stations, with or without a
// stored coverage; a computed coverage holds one ray along the northing 0.
class CoverageDataset : public Tarnwick::Test::EmptyDataset {
public:
    CoverageDataset(bool stored, const std::vector<int32_t>& shots, const std::vector<int32_t>& stations)
        : EmptyDataset(std::make_shared<DataStore>()), m_stored(stored)
    {
        // The maps are keyed by merge ID and map each ID to itself, so a test picks the points of
        // a connection just by listing IDs of the merge's tables.
        ShotConn = std::make_shared<Program_Connection_Table>();
        StationConn = std::make_shared<Program_Connection_Table>();
        for (int32_t id : shots) ShotConn->m_parentToChild[id] = id;
        for (int32_t id : stations) StationConn->m_parentToChild[id] = id;
        m_information = std::make_shared<DataStore>();
    }
    bool has_coverage() override { return m_stored; }
    std::shared_ptr<CrudeRayCoverage> coverage() override
    {
        // Built anew on each call with the cell size the connection holds at that moment, so the
        // size has to be set before the coverage is asked for.
        auto c = std::make_shared<CrudeRayCoverage>(m_coverageCellSize);
        c->add_ray(0.0, 0.0, 1000.0, 0.0);
        return c;
    }
    bool data_store_save() override
    {
        // Counts instead of writing, which lets a test see that a new hull was saved, and saved
        // once. It reports success so that the caller goes on.
        ++m_saves;
        return true;
    }

    // Not const on purpose: a test flips it between two preparations to turn the same connection
    // from one without a stored coverage into one with it.
    bool m_stored;
    int m_saves = 0;
};

// Makes a shot or station table with one row per coordinate pair and IDs counting up from firstID,
// so row r holds ID firstID + r. The tests lean on this to translate between rows and IDs: in a
// table starting at 1000, row 1 is shot 1001.
std::shared_ptr<Table> points(const char* name, int32_t firstID, const std::vector<std::pair<double, double>>& xy)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(xy.size()));
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    // Killed and Elevation are added but not filled. The tests count on them reading 0, which
    // makes the points live and puts them at sea level.
    t->column_add(Hdr::Killed, ColumnType::Int32);
    t->column_add(Hdr::Elevation, ColumnType::Double);
    for (size_t r = 0; r < xy.size(); ++r) {
        t->putInt32(r, id, firstID + static_cast<int32_t>(r));
        t->putDouble(r, e, xy[r].first);
        t->putDouble(r, n, xy[r].second);
    }
    return t;
}

// Shots on the corners of a 1000 m square at the origin; stations 2000 and
// 2001 inside it, 2002..2004 a triangle far to the east.
class SurveyMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This temporary object creates the merge in the folder and is gone at the end of the
        // statement, before the next line opens the stored merge under the same name.
        Program_Merge("S", VelmoraAppData::data_root(root()), points("Shot", 1000, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}),
                      points("Station", 2000, {{500, 500}, {200, 800}, {2000, -1000}, {2000, 3000}, {3000, 1000}}));
        m_merge = std::make_shared<Program_Merge>("S", VelmoraAppData::data_root(root()), false, -9999);
    }
    std::string root() const { return m_root.path().toStdString(); }
    std::shared_ptr<CoverageDataset> add(bool stored, const std::vector<int32_t>& shots,
                                         const std::vector<int32_t>& stations)
    {
        auto d = std::make_shared<CoverageDataset>(stored, shots, stations);
        // Puts the connection straight into the merge's list, without any program on disk behind
        // it. The caller gets the same object back and can look at its hull and save count after
        // the merge has used it.
        m_merge->m_connections.push_back(d);
        return d;
    }
    // Nodes 100 apart from (-500, -500), 27 along easting to 2100.
    static std::shared_ptr<GridExtents> extents()
    {
        auto ge = std::make_shared<GridExtents>();
        ge->add_point(-500.0, -500.0);
        // The corner is off the node raster on purpose: 2680 m of easting at 100 m gives 26.8
        // cells, and the last node is index 26 at 2100. A node index is (coordinate + 500) / 100,
        // so the point (200, 400) is node (7, 9).
        ge->add_point(2180.0, 1480.0);
        ge->set_cell_size(100.0, 100.0);
        return ge;
    }

    // Declared before the merge, so it is destroyed after it: the merge is closed while its folder
    // still exists.
    QTemporaryDir m_root;
    std::shared_ptr<Program_Merge> m_merge;
};

// Records the notices and whether the merge was free while one showed.
class NoticeProbe : public ProgressNotice_Log {
public:
    explicit NoticeProbe(Program_Merge& merge) : m_merge(merge) {}
    void notice(const std::string& title, const std::string& text) override
    {
        // The lock is tried from another thread, since trying it on the thread that may already
        // hold it is undefined for a plain mutex and succeeds for a recursive one. get() waits for
        // the answer, so the flag is set before the notice is logged.
        m_mergeFree = std::async(std::launch::async, [this] {
                          if (!m_merge.m_mutex.try_lock()) return false;
                          m_merge.m_mutex.unlock();
                          return true;
                      }).get();
        ProgressNotice_Log::notice(title, text);
    }
    Program_Merge& m_merge;
    bool m_mergeFree = false;
};

}  // namespace

TEST_F(SurveyMerge, HullsApproximateTheCoverage)
{
    // Only a lacks a stored coverage, yet the test expects a hull on all three connections: one
    // missing coverage is enough to switch the whole preparation to hulls.
    auto a = add(false, {1000, 1001, 1002, 1003}, {2000});
    auto b = add(true, {1000}, {2000, 2001});
    // No shots at all: a hull can come from stations alone, as these three form a triangle.
    auto c = add(true, {}, {2002, 2003, 2004});
    auto notice = std::make_shared<ProgressNotice_Log>();
    // The preparation prints its pass counter to standard output. The capture has to start before
    // the call and be ended right after it, as the text is only handed over at the end.
    testing::internal::CaptureStdout();
    const auto ge = extents();
    m_merge->rayPath_Prep(ge, true, notice);
    const std::string out = testing::internal::GetCapturedStdout();
    // Hulls stand in for the missing coverage, so nothing lengthy has to be computed and no notice
    // may appear.
    EXPECT_TRUE(notice->calls().empty());
    for (const auto& d : {a, b, c}) {
        EXPECT_GE(d->m_information->polygon_get("ConvexHull")->pointCount(), 3);
        EXPECT_EQ(d->m_saves, 1);
    }

    const auto grid = m_merge->m_rayPathGrid;
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->nodeCountX(), ge->countI());
    ASSERT_EQ(grid->nodeCountY(), ge->countC());
    ASSERT_GE(ge->countI(), 27);
    EXPECT_EQ(grid->originX(), -500.0);
    auto fold = grid->array_float("Fold", -1.0f);
    auto covered = grid->array_bool(Hdr::RayPath_Coverage, false);
    auto minOffset = grid->array_float(Hdr::RayPath_MinOffset, -1.0f);
    auto maxOffset = grid->array_float(Hdr::RayPath_MaxOffset, -1.0f);
    // (200, 400) lies in the hulls of a and b.
    EXPECT_EQ(fold->get(7, 9), 2.0f);
    // x = -100 is outside every hull but next to a covered node; x = -200 is
    // two nodes away.
    EXPECT_TRUE(covered->get(4, 10));
    // The border node takes part in the fold as well as in the coverage flag, so the two grids
    // agree on where the covered area ends.
    EXPECT_GE(fold->get(4, 10), 1.0f);
    EXPECT_FALSE(covered->get(3, 10));
    EXPECT_EQ(fold->get(3, 10), 0.0f);
    // Near the shot at the origin the offset is small; the eastern hull has
    // no shot or station on the grid, so nothing reaches it.
    EXPECT_GT(minOffset->get(5, 5), 0.0f);
    EXPECT_LT(minOffset->get(5, 5), 1000.0f);
    // Node (26, 10) is (2100, 500). At that easting the eastern triangle spans northings -800 to
    // 2800, so the node is covered although no offset reaches it and its minimum keeps a huge
    // start value.
    EXPECT_TRUE(covered->get(26, 10));
    EXPECT_GT(minOffset->get(26, 10), 1e9f);
    EXPECT_EQ(maxOffset->get(7, 9), 1000.0f);
    // Every one of the 1000 passes ran.
    EXPECT_NE(out.find(" counter 999 "), std::string::npos);
    // The counter starts at 0, so 1000 passes end at 999 and a line for 1000 would mean one pass
    // too many.
    EXPECT_EQ(out.find(" counter 1000 "), std::string::npos);

    m_merge->rayPath_reset();
    EXPECT_FALSE(m_merge->m_rayPathGrid);
}

TEST_F(SurveyMerge, WithoutHullsTheCoveragesAreComputed)
{
    // Two live points make no hull.
    auto thin = add(false, {1000, 1001}, {});
    NoticeProbe notice(*m_merge);
    // The probe lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // default one would delete an object that was never allocated with new.
    auto probe = std::shared_ptr<ProgressNotice>(&notice, [](ProgressNotice*) {});
    m_merge->rayPath_Prep(extents(), true, probe);
    const auto notices = notice.calls("notice");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "Must compute raypath coverage");
    EXPECT_EQ(notices[0].second, "This process takes roughly 1 minute per \n100 million traces");
    // A notice may wait for the user. If the merge kept its mutex during that time, other threads
    // needing the merge would be blocked until the notice is closed.
    EXPECT_TRUE(notice.m_mergeFree);
    EXPECT_FALSE(thin->m_information->buffer_exists("ConvexHull"));
    // The computed ray along the northing 0 covers the nodes around it.
    EXPECT_EQ(thin->m_coverageCellSize, 100.0);
    auto covered = m_merge->m_rayPathGrid->array_bool(Hdr::RayPath_Coverage, false);
    EXPECT_TRUE(covered->get(8, 5));
    EXPECT_FALSE(covered->get(8, 20));

    // Stored coverages everywhere, or hulls not allowed: no hull, no notice.
    auto quiet = std::make_shared<ProgressNotice_Log>();
    // The same connection runs through both quiet cases: first it claims a stored coverage while
    // hulls are allowed, then it has none while hulls are forbidden.
    thin->m_stored = true;
    m_merge->rayPath_Prep(extents(), true, quiet);
    thin->m_stored = false;
    m_merge->rayPath_Prep(extents(), false, quiet);
    EXPECT_TRUE(quiet->calls().empty());
    EXPECT_FALSE(thin->m_information->buffer_exists("ConvexHull"));
}

TEST_F(SurveyMerge, InterpolatorMarineTestAndPolygonKills)
{
    auto shots = m_merge->shot_table();
    // A value column of one of the merge's tables, the same in every row.
    const auto fill = [&](const std::shared_ptr<const Table>& t, const std::string& name, double value) {
        VELMORA_SETUP(m_merge->columns_write(t, {name}, [&](Table& w) { w.column_set_double(name, value); }));
    };
    fill(shots, "Value", 1.0);
    fill(m_merge->station_table(), "Value", 2.0);
    // The polygon is empty, so the usage values can be told apart by count: 0 ignores it and takes
    // 4 shots + 5 stations = 9, 1 takes points inside and finds 0, 2 takes points outside and
    // finds 9.
    VELMORA_SETUP(m_merge->polygon_set(std::make_shared<Polygon>()));
    struct Case {
        int usage;
        int64_t added;
    };
    // A polygon of fewer than 3 vertices holds nothing.
    for (const Case& c : {Case{0, 9}, Case{1, 0}, Case{2, 9}})
        EXPECT_EQ(m_merge->interpolator_create("Value", true, true, c.usage)->num_added(), c.added) << c.usage;
    // The two flags choose shots and stations. Without shots only the 5 stations are left.
    EXPECT_EQ(m_merge->interpolator_create("Value", false, true, 0)->num_added(), 5);

    // All elevations and water depths 0 is land; water depth everywhere over
    // a metre at sea level is marine.
    EXPECT_FALSE(m_merge->is_marine());
    for (const auto& t : {shots, m_merge->station_table()}) fill(t, Hdr::WaterDepth, 5.0);
    EXPECT_TRUE(m_merge->is_marine());

    // Kills inside the polygon; a killed shot outside stays killed.
    auto polygon = std::make_shared<Polygon>();
    // The edges lie at -10 rather than 0, so shot 1000 at the origin is clearly inside and the
    // result doesn't hang on how points on an edge are treated. Station 2000 at (500, 500) is
    // inside too, station 2001 at (200, 800) is not.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{-10, -10}, {600, -10}, {600, 600}, {-10, 600}})
        polygon->addPoint(x, y);
    VELMORA_SETUP(m_merge->polygon_set(polygon));
    EXPECT_TRUE(m_merge->geometry_kill_shot(1002, true));
    // Despite their names, these two calls don't ask a question: they kill the shots and stations
    // inside the polygon. Shot 1002 at (1000, 1000) was killed by hand before, and keeping its
    // flag shows that the outside is left alone rather than revived.
    EXPECT_TRUE(m_merge->shots_inside_polygon());
    EXPECT_TRUE(m_merge->stations_inside_polygon());
    for (const auto& [id, killed] : std::vector<std::pair<int64_t, double>>{{1000, 1}, {1001, 0}, {1002, 1}})
        EXPECT_EQ(cellOf(*shots, id, Hdr::Killed), killed) << id;
    EXPECT_EQ(cellOf(*m_merge->station_table(), 2000, Hdr::Killed), 1.0);
    EXPECT_EQ(cellOf(*m_merge->station_table(), 2001, Hdr::Killed), 0.0);

    // With every point killed there is nothing to interpolate over or test.
    ASSERT_TRUE(Tarnwick::Test::flagsSet(*m_merge, m_merge->shot_table(), Hdr::Killed, 1));
    ASSERT_TRUE(Tarnwick::Test::flagsSet(*m_merge, m_merge->station_table(), Hdr::Killed, 1));
    // Created after the kills, so it gathers only what the next two calls report: neither fails
    // silently when it has no live point to work with.
    Reports reports;
    EXPECT_EQ(m_merge->interpolator_create("Value", true, true, 0)->num_added(), 0);
    EXPECT_FALSE(m_merge->is_marine());
    EXPECT_EQ(reports.messages().size(), 2u);
}

TEST_F(SurveyMerge, NeighboursAndRanges)
{
    // Shot 1001 is killed first to show that neighbour look-ups still list killed points.
    EXPECT_TRUE(m_merge->geometry_kill_shot(1001, true));
    using Ids = std::vector<int64_t>;
    EXPECT_EQ(m_merge->shots_near(1000, 0.0), Ids{});
    // Shots 1001 and 1003 lie 1000 m from shot 1000 and fall within 1000.5 m, while 1002 on the
    // diagonal is about 1414 m away. The shot asked about is not part of its own result.
    EXPECT_EQ(m_merge->shots_near(1000, 1000.5), (Ids{1001, 1003}));
    // An ID that isn't in the table gives an empty list, however large the distance.
    EXPECT_EQ(m_merge->shots_near(4711, 1e9), Ids{});
    // Station 2001 is 300 m away in both directions, about 424 m in all. The next station is more
    // than 2 km off.
    EXPECT_EQ(m_merge->stations_near(2000, 500.0), (Ids{2001}));

    ASSERT_TRUE(m_merge->range_compute());
    // The range spans both tables: the smallest easting comes from the shots, the largest from
    // station 2004.
    EXPECT_EQ(m_merge->range_x()->min, 0.0);
    EXPECT_EQ(m_merge->range_x()->max, 3000.0);
    EXPECT_EQ(m_merge->range_y()->min, -1000.0);
    // Worked out again by the next opening: a look-up stores nothing.
    m_merge.reset();
    Program_Merge reopened("S", VelmoraAppData::data_root(root()), false, -9999);
    EXPECT_EQ(reopened.range_y()->max, 3000.0);
}


// ---- polygon edits and the project grid ------------------------------------------------------

namespace {

// Four shots and four stations around the square polygon (0,0)-(500,500):
// shot 1000 and station 2000 inside and live, shot 1001 inside but killed,
// the others outside. "Value" holds 10 * (index + 1) in shots and 100 *
// (index + 1) in stations; "Weathering" exists only in the station table.
class PolygonMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto shots = points("Shot", 1000, {{100, 100}, {400, 400}, {800, 100}, {900, 900}});
        auto stations = points("Station", 2000, {{250, 250}, {1200, 300}, {700, 700}, {300, 1400}});
        // Row 1 is shot 1001, which lies inside the polygon. It shows which edits respect the kill
        // flag: setting a value changes it, interpolation passes over it.
        shots->putInt32(1, shots->column_index(Hdr::Killed, -1), 1);
        for (auto* t : {shots.get(), stations.get()}) {
            const int32_t v = t->column_add("Value", ColumnType::Double);
            const double scale = t == shots.get() ? 10.0 : 100.0;
            for (int64_t r = 0; r < t->row_count(); ++r) t->putDouble(r, v, scale * (r + 1));
        }
        const int32_t d = stations->column_add("Weathering", ColumnType::Double);
        for (int64_t r = 0; r < stations->row_count(); ++r) stations->putDouble(r, d, 1.0);
        // SetUp also runs in the middle of tests, so the merge of the previous round is closed
        // before its folder is replaced. That is why the folder is held by a pointer here: each
        // round gets a fresh, empty one.
        m_merge.reset();
        m_root = std::make_unique<QTemporaryDir>();
        Program_Merge("P", VelmoraAppData::data_root(root()), shots, stations);
        m_merge = open();
        auto square = std::make_shared<Polygon>();
        for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {500, 0}, {500, 500}, {0, 500}})
            square->addPoint(x, y);
        VELMORA_SETUP(m_merge->polygon_set(square));
    }
    std::shared_ptr<Program_Merge> open() { return std::make_shared<Program_Merge>("P", VelmoraAppData::data_root(root()), false, -9999); }
    std::string root() const { return m_root->path().toStdString(); }
    // The column by ID, shots then stations, as the merge holds it.
    static std::vector<double> column(Program_Merge& merge, const std::string& name)
    {
        // Cells are looked up by ID, not by row, so the eight values keep their places whatever
        // the row order: index 0 to 3 are the shots, 4 to 7 the stations.
        std::vector<double> values;
        for (int64_t id = 1000; id < 1004; ++id) values.push_back(cellOf(*merge.shot_table(), id, name));
        for (int64_t id = 2000; id < 2004; ++id) values.push_back(cellOf(*merge.station_table(), id, name));
        return values;
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace

TEST_F(PolygonMerge, SetValueChangesEveryRowOnTheSideKilledOnesTooAndSavesBothTables)
{
    struct Case {
        const char* name;
        const char* column;
        // In polygon_column_set_value the last flag means outside when true. In the interpolate
        // and smooth edits below the last flag works the other way round: true changes the inside.
        bool shots, stations, outside;
        std::vector<double> expected;
    } cases[] = {
        {"inside, both", "Value", true, true, false, {7, 7, 30, 40, 7, 200, 300, 400}},
        {"outside, stations only", "Value", false, true, true, {10, 20, 30, 40, 100, 7, 7, 7}},
        {"no table ticked", "Value", false, false, false, {10, 20, 30, 40, 100, 200, 300, 400}},
        {"column of the station table only", "Weathering", true, true, true, {-1e99, -1e99, -1e99, -1e99, 1, 7, 7, 7}},
    };
    for (const auto& c : cases) {
        SetUp();
        // Made after SetUp, which replaces the merge: a spy on the old object would count nothing.
        // The signal is expected once per edit, not once per table, and even when no table is
        // ticked.
        QSignalSpy modified(m_merge.get(), &Program_Merge::signal_database_modified);
        EXPECT_EQ(m_merge->polygon_column_set_value(c.column, 7.0, c.shots, c.stations, c.outside), "") << c.name;
        EXPECT_EQ(column(*m_merge, c.column), c.expected) << c.name;
        EXPECT_EQ(modified.count(), 1) << c.name;
        // Saved: a new object over the folder reads the same.
        const auto again = open();
        EXPECT_EQ(column(*again, c.column), c.expected) << c.name;
    }
}

TEST_F(PolygonMerge, InterpolationRebuildsOneSideFromTheOtherAndSkipsKilledRows)
{
    // Inside from the outside points: the live inside rows change, the killed
    // shot 1001 and every outside row keep their values.
    EXPECT_EQ(m_merge->polygon_column_interpolate("Value", true, true, true, true, true), "");
    auto v = column(*m_merge, "Value");
    EXPECT_NE(v[0], 10.0);
    EXPECT_NE(v[4], 100.0);
    // The feeding values outside are 30, 40, 200, 300 and 400. The limits leave 1 of slack at both
    // ends for rounding in the interpolation.
    EXPECT_GT(v[0], 29.0);  // between the smallest and largest outside value
    EXPECT_LT(v[0], 401.0);
    EXPECT_EQ(v[1], 20.0);
    EXPECT_EQ((std::vector<double>{v[2], v[3], v[5], v[6], v[7]}), (std::vector<double>{30, 40, 200, 300, 400}));

    // Smoothing changes only the live rows of the chosen side.
    SetUp();
    // Only shots may change here, and only outside, though both tables feed the grid. Live shot
    // 1002 is the row that has to differ; shot 1003 is on the same side and is left out of the
    // comparison.
    EXPECT_EQ(m_merge->polygon_column_smooth("Value", 1000.0, true, false, true, true, false), "");
    v = column(*m_merge, "Value");
    EXPECT_EQ((std::vector<double>{v[0], v[1], v[4], v[5], v[6], v[7]}),
              (std::vector<double>{10, 20, 100, 200, 300, 400}));
    EXPECT_NE(v[2], 30.0);
}

// An edit whose shot column cannot be stored is told by the file, and the
// shot table holds what the disk does, in memory too (a later save of the
// column would otherwise store it after all).
TEST_F(PolygonMerge, AnEditThatCannotBeStoredLeavesTheShotTableAsStored)
{
    const std::vector<std::pair<const char*, std::function<std::string(Program_Merge&)>>> edits = {
        {"set value", [](Program_Merge& m) { return m.polygon_column_set_value("Value", 7.0, true, true, false); }},
        {"interpolate",
         [](Program_Merge& m) { return m.polygon_column_interpolate("Value", true, true, true, true, true); }},
        {"smooth",
         [](Program_Merge& m) { return m.polygon_column_smooth("Value", 1000.0, true, true, true, true, true); }},
    };
    for (const auto& [name, edit] : edits) {
        SetUp();
        std::string told;
        {
            // The obstacle stands only for the length of this block. The edit runs inside it and
            // the table is read back after it, so the comparison sees what the failed save left
            // behind.
            Tarnwick::Test::FileInTheWay inTheWay(root() + "/Merges/P/ShotTable/Value_column.bin", true);
            Reports reports;
            told = edit(*m_merge);
        }
        EXPECT_NE(told.find("ShotTable/Value_column.bin"), std::string::npos) << name << ": " << told;
        const std::vector<double> shots = {10, 20, 30, 40};
        const auto held = column(*m_merge, "Value");
        // Only the four shots are compared, since it is their column that couldn't be stored. A 7
        // or an interpolated value here would mean that memory had run ahead of the disk.
        EXPECT_EQ(std::vector<double>(held.begin(), held.begin() + 4), shots) << name;
        const auto stored = column(*open(), "Value");
        EXPECT_EQ(std::vector<double>(stored.begin(), stored.begin() + 4), shots) << name;
    }
}

// The flags stay flags: a value set on "Killed" kills (1), and neither flag
// is interpolated or smoothed.
TEST_F(PolygonMerge, TheFlagsAreSetAsFlagsAndNeverInterpolated)
{
    EXPECT_EQ(m_merge->polygon_column_set_value(Hdr::Killed, 5.0, true, true, false), "");
    // The 5.0 becomes 1 on shots 1000 and 1001 and station 2000. The points outside stay at 0.
    const std::vector<double> killed = {1, 1, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(column(*m_merge, Hdr::Killed), killed);
    EXPECT_EQ(column(*open(), Hdr::Killed), killed);
    const std::string refusal = "The Killed and Polarity flags change through the kill and polarity edits";
    for (const char* flag : {Hdr::Killed, Hdr::Polarity}) {
        // After the kills above no live point is left inside to feed the outside. Getting this
        // text rather than the one about missing points shows that interpolation refuses a flag
        // column before it looks for points.
        EXPECT_EQ(m_merge->polygon_column_interpolate(flag, true, true, true, true, false), refusal) << flag;
        EXPECT_EQ(m_merge->polygon_column_smooth(flag, 500.0, true, true, true, true, false), refusal) << flag;
    }
    EXPECT_EQ(column(*m_merge, Hdr::Killed), killed);
}

TEST_F(PolygonMerge, AValueGridFedByNoPointIsRefusedWithoutChangeSaveOrSignal)
{
    // The two rounds reach the same refusal in different ways: -1 leaves the kill flags alone and
    // ticks no source, 0 ticks the sources for the interpolation but kills the points that would
    // feed it.
    for (int killRow : {-1, 0}) {
        SetUp();
        if (killRow == 0) {
            // Every outside point killed: nothing feeds the inside.
            for (auto t : {m_merge->shot_table(), m_merge->station_table()})
                ASSERT_TRUE(Tarnwick::Test::flagsSet(*m_merge, t, Hdr::Killed, [&](int64_t r) {
                    // Shot rows 0 and 1 and station row 0 are the inside points. They give no
                    // value and the other rows give 1, so the kills fall on the outside only.
                    return !(t->id_column_name() == "ShotID" ? r < 2 : r == 0) ? std::optional<int32_t>(1)
                                                                               : std::nullopt;
                }));
        }
        // Placed after the kills, so the count of 0 speaks of the refused edits alone.
        QSignalSpy modified(m_merge.get(), &Program_Merge::signal_database_modified);
        // Neither source ticked, or no live point on the feeding side.
        const bool use = killRow == 0;
        EXPECT_EQ(m_merge->polygon_column_interpolate("Value", true, true, use, use, true),
                  "No points to interpolate from");
        EXPECT_EQ(m_merge->polygon_column_smooth("Value", 500.0, true, true, false, false, true),
                  "No points to interpolate from");
        EXPECT_EQ(column(*m_merge, "Value"), (std::vector<double>{10, 20, 30, 40, 100, 200, 300, 400}));
        EXPECT_EQ(modified.count(), 0);
    }
    // A polygon of two vertices refuses every edit.
    auto line = std::make_shared<Polygon>();
    line->addPoint(0, 0);
    line->addPoint(1, 1);
    VELMORA_SETUP(m_merge->polygon_set(line));
    EXPECT_EQ(m_merge->polygon_column_set_value("Value", 1.0, true, true, false), "The polygon has 2 corners; it needs at least 3: draw it again (on a map of the merge, choose the "
              "mouse action \"Define polygon\" (its Options tab), click the polygon's corners and double-click "
              "to close it).");
}

namespace {

// The merge's grid as one comparable line.
std::string gridText(const ModelGrid& g)
{
    char text[200];
    // Coordinates are compared to a hundredth and the angle to seven decimals, which hides
    // rounding noise but still shows a grid that really moved. The order is origin, spacing,
    // angle, node counts.
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.7f %d %d", g.originX(), g.originY(), g.nodeSpacingH(),
                  g.angle(), g.nodeCountX(), g.nodeCountY());
    return text;
}

std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, false);
    return lines;
}

}  // namespace

TEST_F(PolygonMerge, ProjectGridFitsTheLivePointsAndRefusalsKeepTheSavedGrid)
{
    // Live points (0,0), (1000,0), (0,500); everything else killed.
    const std::vector<std::pair<double, double>> live = {{0, 0}, {1000, 0}, {0, 500}};
    for (auto t : {m_merge->shot_table(), m_merge->station_table()}) {
        const size_t first = t->id_column_name() == "ShotID" ? 0 : 2;
        // Spreads the three live points over both tables. For shots first is 0 and min(3, 2) - 0 =
        // 2 rows; for stations first is 2 and min(3, 4) - 2 = 1 row.
        const size_t lives = std::min(live.size(), first + 2) - first;
        ASSERT_TRUE(m_merge->columns_write(t, {Hdr::Easting, Hdr::Northing}, [&](Table& w) {
            const int32_t e = w.column_index(Hdr::Easting, -1), n = w.column_index(Hdr::Northing, -1);
            for (size_t k = first; k < first + lives; ++k) {
                const auto r = static_cast<uint64_t>(k - first);
                w.putDouble(r, e, live[k].first);
                w.putDouble(r, n, live[k].second);
            }
        }));
        ASSERT_TRUE(Tarnwick::Test::flagsSet(*m_merge, t, Hdr::Killed,
                                             [&](int64_t r) { return r < int64_t(lives) ? 0 : 1; }));
    }
    QSignalSpy gridModified(m_merge.get(), &Program_Merge::signal_grid_modified);
    EXPECT_EQ(m_merge->grid_define_with_angle(220.0, 0.0), "");
    // The origin lies two cells of 220 before the smallest coordinates. Nine nodes reach -440 + 8
    // * 220 = 1320 and seven reach -440 + 6 * 220 = 880, past the live points at 1000 and 500.
    EXPECT_EQ(gridText(*m_merge->model_grid()), "-440.00 -440.00 220.00 0.0000000 9 7");
    EXPECT_EQ(gridModified.count(), 1);
    const std::string csv = root() + "/Merges/P/grid.csv";
    const auto corners = linesOf(csv);
    // An ASSERT, because the lines are indexed below and a short file would otherwise be read past
    // its end.
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_EQ(corners[0], "1000,1000,-440.00,-440.00");
    // Nodes are numbered from 1000 in the file, so the far corner of a grid of 9 by 7 nodes is
    // 1008, 1006.
    EXPECT_EQ(corners[3], "1008,1006,1320.00,880.00");

    // A rejected file changes neither the grid nor what was saved.
    const std::string bad = root() + "/bad.csv";
    VELMORA_SETUP(
        VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(bad), {"1,2,3", "1,2,3,4", "5,6,7,8"}));
    auto notice = std::make_shared<ProgressNotice_Log>();
    EXPECT_FALSE(m_merge->grid_import_csv(VelmoraAppData::root_path_of(bad), notice));
    ASSERT_EQ(notice->calls("notice").size(), 1u);
    EXPECT_EQ(notice->calls("notice")[0].first, "Cannot import grid");
    EXPECT_EQ(notice->calls("notice")[0].second, "First line does not have four comma separated values");
    EXPECT_EQ(gridText(*m_merge->model_grid()), "-440.00 -440.00 220.00 0.0000000 9 7");
    EXPECT_EQ(linesOf(csv), corners);
    // Still the one signal from the definition above: a rejected import must not announce a
    // changed grid.
    EXPECT_EQ(gridModified.count(), 1);

    // Without a live point the grid stays as it is.
    for (auto t : {m_merge->shot_table(), m_merge->station_table()})
        ASSERT_TRUE(Tarnwick::Test::flagsSet(*m_merge, t, Hdr::Killed, 1));
    EXPECT_EQ(m_merge->grid_define_autofit(100.0), "No live shots or stations");
    EXPECT_EQ(m_merge->grid_define_with_angle(100.0, 1.0), "No live shots or stations");
    EXPECT_EQ(gridText(*m_merge->model_grid()), "-440.00 -440.00 220.00 0.0000000 9 7");
    EXPECT_EQ(linesOf(csv), corners);
    EXPECT_EQ(gridModified.count(), 1);
}

TEST_F(PolygonMerge, AutofitFindsTheAngleOfASpreadAlongThirtyDegrees)
{
    for (auto t : {m_merge->shot_table(), m_merge->station_table()}) {
        ASSERT_TRUE(m_merge->columns_write(t, {Hdr::Easting, Hdr::Northing}, [](Table& w) {
            const int32_t e = w.column_index(Hdr::Easting, -1), n = w.column_index(Hdr::Northing, -1);
            for (int64_t r = 0; r < w.row_count(); ++r) {
                // Shots lie at 0 to 3000 along the line and stations go on from 4000 to 7000, so
                // both tables are needed for the full spread.
                const double along = 1000.0 * r + (w.id_column_name() == "ShotID" ? 0.0 : 4000.0);
                // Every second point is shifted by 50 m. The outline then has two long edges at
                // exactly 30 degrees, while a least-squares line through the points would be
                // tilted by about 0.0024 rad, far more than the tolerance below.
                const double across = (r % 2) * 50.0;
                w.putDouble(r, e, along * std::cos(M_PI / 6) - across * std::sin(M_PI / 6));
                w.putDouble(r, n, along * std::sin(M_PI / 6) + across * std::cos(M_PI / 6));
            }
        }));
        // Revives shot 1001, which SetUp kills, so that all eight points take part in the fit.
        ASSERT_TRUE(Tarnwick::Test::flagsSet(*m_merge, t, Hdr::Killed, 0));
    }
    EXPECT_EQ(m_merge->grid_define_autofit(220.0), "");
    EXPECT_NEAR(m_merge->model_grid()->angle(), 0.5235988, 1e-6);
    EXPECT_EQ(linesOf(root() + "/Merges/P/grid.csv").size(), 4u);
}
