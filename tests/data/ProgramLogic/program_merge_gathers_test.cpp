/*
 * Checks the gathers that Program_Merge hands out (offset, DX/DY, CMP, combined and neighbour) and
 * the models it feeds, using a tiny merge built in a temporary folder. SetUp() writes the merge to
 * disk and lets the object go; connect() may then add a dataset and its connection file, and
 * open() builds the object a test works on, so connect() has to come before open(). Expected
 * positions follow from the IDs: the easting is 1000 plus 10 for each step above the first shot or
 * station. The DX/DY test skips the files and puts its own CellDataset objects straight into the
 * merge.
 */
#include "data/ProgramLogic/program_merge.h"

#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/data/Refraction/testmodel.h"
#include "tests/data/Seismic/offset_sort_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/merge_flags_testing.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// A merge of shots 1000, 1001 (Easting 1000, 1010) and stations 2000..2002
// (Easting 1000, 1010, 1020), all at Northing 5000; `connect` adds the test
// dataset folder (six traces, Pick_User 100 + row) as connection 1000.
class MergeGathersTest : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    // The last part repeats the name given to the constructor in SetUp() and open(). Rename one
    // without the others and connect() writes its connection into a folder the opened merge does
    // not use.
    std::string mergeFolder() const { return root() + "/Merges/Line1"; }
    void SetUp() override
    {
        // Only what this object leaves on disk matters: it ends with SetUp(), and tests read the
        // stored merge back through open().
        Program_Merge created("Line1", VelmoraAppData::data_root(root()), Tarnwick::Test::pointTable("Shot", 1000, 2),
                              Tarnwick::Test::pointTable("Station", 2000, 3));
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs on a merge
        // that was not written.
        ASSERT_TRUE(created.valid());
    }
    // Writes the connection file directly instead of asking a merge for it. Nothing here tells a
    // merge that is already open, so a later call would go unseen.
    void connect()
    {
        const std::string data = root() + "/data";
        Tarnwick::Test::writeDatasetFolder(data);
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", data);
        // The same number stands in the file name below and in the ConnectionID header of the
        // traces the tests build; traces with another number do not belong to this connection.
        c->value_set("ConnectionID", "1000");
        c->value_set("Order", "Shot");
        c->value_set("DatasetMethod", Hdr::DatasetMethod_Seismic);
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(mergeFolder() + "/DatasetConnections")));
        VELMORA_SETUP(fs.dataStore_save(
            VelmoraAppData::root_path_of(mergeFolder() + "/DatasetConnections/id_1000.connection"), c));
    }
    // Every call gives a new object, so nothing that an earlier object kept in memory reaches the
    // next one.
    std::shared_ptr<Program_Merge> open() { return std::make_shared<Program_Merge>("Line1", VelmoraAppData::data_root(root()), false, -9999); }
    // Reads one integer header down the gather in trace order, so that a single comparison checks
    // the values, their number and their order.
    static std::vector<int64_t> headers(Gather& g, const char* table, const char* column)
    {
        std::vector<int64_t> v;
        for (int32_t i = 0; i < g.traceCount(); ++i) v.push_back(g.getHeaderInt64(i, table, column));
        return v;
    }
    // QTemporaryDir removes the folder when the fixture ends, and gtest makes a new fixture for
    // each test, so tests never see one another's files.
    QTemporaryDir m_root;
};

}  // namespace

// ---------------------------------------------------------------------------
// Offset sorts
// ---------------------------------------------------------------------------

TEST_F(MergeGathersTest, OffsetSortsOpenOnceFinishedAndGatherWithTheMergeGeometry)
{
    connect();
    auto merge = open();
    ASSERT_EQ(merge->connection_count(), 1);
    EXPECT_TRUE(merge->offsetSort_list().empty());

    // No folder, then a folder whose sort is still being built: nothing is
    // kept, so every call looks again.
    const std::string folder = mergeFolder() + "/OffsetSorts/near";
    for (bool folderMade : {false, true}) {
        if (folderMade) VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
        // gtest allows one capture of stdout at a time, so each capture has to be closed with
        // GetCapturedStdout() before the next begins. The text is dropped here; the capture just
        // keeps it out of the test log.
        testing::internal::CaptureStdout();
        auto table = merge->offsetSort_get("near");
        testing::internal::GetCapturedStdout();
        // A miss is answered with a table named "ERROR" that has no rows, not with null, which is
        // why the result is used here without a null check.
        EXPECT_EQ(table->m_name, "ERROR");
        EXPECT_EQ(table->row_count(), 0);
        // The gather of a missing sort is likewise an object without traces.
        EXPECT_EQ(merge->gather_offset(30.0, "near")->traceCount(), 0);
        EXPECT_TRUE(merge->m_offsetSorts.empty());
    }

    // Bin 1 (20 .. 40): two traces of connection 1000 (rows 4 and 0) and one
    // of a connection the merge does not have.
    const auto samples = std::vector<int16_t>(10, 100);
    Tarnwick::Test::writeOffsetSort(folder, 20.0, 2000.0, 10, 2.0f,
                                    {{1,
                                      {{4, 1001, 2002, 1, 1000, 1.0f, samples},
                                       {0, 1000, 2001, 1, 1000, 1.0f, samples},
                                       {2, 1000, 2001, 1, 77, 1.0f, samples}}}});
    testing::internal::CaptureStdout();
    // This is the same merge object that missed twice above. Had it kept either miss, the finished
    // sort would still read as "ERROR" here.
    auto table = merge->offsetSort_get("near");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(table->m_name, "Fold");
    // 101 is 2000 / 20 + 1, from the 20.0 and 2000.0 the sort was written with.
    EXPECT_EQ(table->row_count(), 101);
    EXPECT_EQ(merge->m_offsetSorts.size(), 1u);
    EXPECT_EQ(merge->offsetSort_list(), (std::vector<std::string>{"near"}));

    testing::internal::CaptureStdout();
    // 30 lies in bin 1, which spans 20 to 40, so the three traces written there are the ones to
    // come back.
    auto g = merge->gather_offset(30.0, "near");
    testing::internal::GetCapturedStdout();
    // The trace of connection 77 is delivered too: a connection the merge does not know costs a
    // trace its trace-table headers, not its place in the gather.
    ASSERT_EQ(g->traceCount(), 3);
    EXPECT_EQ(g->m_options->value_get("Plane", ""), "Offset");
    EXPECT_EQ(g->m_options->value_get("Offset_Name", ""), "near");
    for (int32_t i = 0; i < 3; ++i) {
        // Traces are told apart by their counter, because this test does not fix the order in
        // which the gather holds them.
        const int64_t counter = g->getHeaderInt64(i, "Trace", "Counter");
        const int64_t connection = g->getHeaderInt64(i, "Trace", "ConnectionID");
        SCOPED_TRACE(counter);
        EXPECT_EQ(g->getHeaderInt64(i, "Shot", "ShotID"), g->getHeaderInt64(i, "Trace", "ShotID"));
        // Counter 4 is shot 1001 at 1010 with station 2002 at 1020; the other two are shot 1000 at
        // 1000 with station 2001 at 1010. Both pairs give an offset of 10, outside the bin's 20 to
        // 40, which shows that the header is computed from the merge's positions and not taken
        // from the bin.
        const double shotX = counter == 4 ? 1010.0 : 1000.0;
        const double stationX = counter == 4 ? 1020.0 : 1010.0;
        EXPECT_DOUBLE_EQ(g->getHeader(i, "Shot", "Easting"), shotX);
        EXPECT_DOUBLE_EQ(g->getHeader(i, "Station", "Easting"), stationX);
        EXPECT_NEAR(g->getHeader(i, "Trace", "Offset"), stationX - shotX, 1e-3);
        // Trace-table headers only for the merge's own connection.
        if (connection == 1000) {
            // Row 4 reads 104 and row 0 reads 100.
            EXPECT_FLOAT_EQ(g->getHeader(i, "Trace", "Pick_User"), 100.0f + counter);
        }
    }

    Tarnwick::Test::Reports reports;
    // A name with path parts is refused even though a sort called "near" exists and has just been
    // read. The refusal is reported, and the answer has the same form as a miss.
    EXPECT_EQ(merge->offsetSort_get("../near")->m_name, "ERROR");
    EXPECT_TRUE(reports.any("refused offset sort name"));
}

// A finished sort reached through a link at the folder of sorts (not at the
// sort itself) that leads out of the data root is not read: the merge gives
// no sort and no gather, says the link, and leaves the folder it leads to
// as it was.
TEST_F(MergeGathersTest, OffsetSortsBelowALinkedFolderOfSortsAreNotRead)
{
    connect();
    QTemporaryDir elsewhere(QString::fromStdString(Tarnwick::Test::systemTempPath()) + "/velmora_outside_XXXXXX");
    const std::string outside = elsewhere.path().toStdString() + "/OffsetSorts";
    // The sort is complete, so a missing or half-built sort cannot be the reason for the "ERROR"
    // below; the link has to be.
    Tarnwick::Test::writeOffsetSort(outside + "/near", 20.0, 2000.0, 10, 2.0f,
                                    {{1, {{0, 1000, 2001, 1, 1000, 1.0f, std::vector<int16_t>(10, 100)}}}});
    // QFile::link() fails if the name is taken, so this relies on nothing having made an
    // OffsetSorts folder in the merge yet.
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(mergeFolder() + "/OffsetSorts")));
    // Taken after the sort is written and before the merge opens, so that a write through the link
    // by the opening or by either lookup would show.
    const auto before = Tarnwick::Test::folderBytes(elsewhere.path().toStdString());
    auto merge = open();
    ASSERT_EQ(merge->connection_count(), 1);

    Tarnwick::Test::Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_EQ(merge->offsetSort_get("near")->m_name, "ERROR");
    EXPECT_EQ(merge->gather_offset(30.0, "near")->traceCount(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(merge->m_offsetSorts.empty());
    // The message names the link's own path inside the merge, not the folder it leads to.
    EXPECT_TRUE(reports.any("reached through the link " + mergeFolder() + "/OffsetSorts")) << Tarnwick::Test::joined(reports.messages());
    EXPECT_EQ(Tarnwick::Test::folderBytes(elsewhere.path().toStdString()), before);
}

// ---------------------------------------------------------------------------
// DX/DY gathers
// ---------------------------------------------------------------------------

namespace {

// A connection whose DX/DY cell holds traces of its own, after a delay.
class CellDataset : public Tarnwick::Test::EmptyDataset {
public:
    CellDataset(int32_t id, std::vector<int64_t> shots, int delayMs)
        : EmptyDataset(nullptr), m_shots(std::move(shots)), m_delayMs(delayMs)
    {
        m_connection_id = id;
    }
    // Counts the calls; the test expects exactly one for each gather request.
    void trace_table_set_flag() override { ++m_flags; }
    std::shared_ptr<Gather> dxdy_gather(double x, double y, const std::string& sortName) override
    {
        // The wait comes before the answer, so a connection with a long delay finishes after the
        // others when they are asked side by side.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
        m_asked = {x, y};
        m_sortName = sortName;
        // Without shots, an odd ID answers null and an even ID an empty gather, so connections 3
        // and 6 cover both ways of having nothing.
        if (m_shots.empty()) return m_connection_id % 2 ? nullptr : std::make_shared<Gather>();
        auto g = std::make_shared<Gather>();
        // Only IDs are set as headers. The coordinates and the offset that the test reads later
        // therefore have to come from the merge's own tables.
        const int32_t c = g->headerIndexAdd("Trace", "ConnectionID", 3);
        const int32_t s = g->headerIndexAdd("Trace", "ShotID", 3);
        const int32_t r = g->headerIndexAdd("Trace", "StationID", 3);
        for (size_t i = 0; i < m_shots.size(); ++i) {
            auto t = g->getTrace(static_cast<int32_t>(i), true);
            const float x4[4] = {1, 2, 3, 4};
            t->setSamples(4, x4, true);
            t->setHeaderInt64(c, m_connection_id);
            t->setHeaderInt64(s, m_shots[i]);
            // All traces share station 2002, at easting 1020, so the offset depends on the shot
            // alone.
            t->setHeaderInt64(r, 2002);
        }
        return g;
    }

    std::vector<int64_t> m_shots;
    int m_delayMs;
    int m_flags = 0;
    // The place asked for last. It is written without a lock, so read it only after gather_dxdy()
    // has returned.
    std::pair<double, double> m_asked{0.0, 0.0};
    std::string m_sortName;
};

}  // namespace

// connect() is not called here: the merge opens without a connection, and the test fills its list
// by hand.
TEST_F(MergeGathersTest, DxDyGatherAsksEveryConnectionAndKeepsConnectionOrder)
{
    auto merge = open();
    // The first connection answers last; the second and fourth have nothing.
    std::vector<std::shared_ptr<CellDataset>> datasets = {
        std::make_shared<CellDataset>(1, std::vector<int64_t>{1001, 1000}, 60),
        std::make_shared<CellDataset>(3, std::vector<int64_t>{}, 0),
        std::make_shared<CellDataset>(5, std::vector<int64_t>{1000}, 0),
        std::make_shared<CellDataset>(6, std::vector<int64_t>{}, 0),
    };
    for (const auto& d : datasets) merge->m_connections.push_back(d);

    auto g = merge->gather_dxdy(12.5, -30.0, "binsize_25____offset_3000");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->m_options->value_get("Plane", ""), "DX_DY");
    EXPECT_DOUBLE_EQ(g->m_options->value_get_double("DX", 0.0), 12.5);
    EXPECT_DOUBLE_EQ(g->m_options->value_get_double("DY", 0.0), -30.0);
    EXPECT_EQ(g->m_options->value_get("DX_DY_Name", ""), "binsize_25____offset_3000");
    for (const auto& d : datasets) {
        // The connections that had nothing to give were asked as well, with the same place and
        // sort name.
        EXPECT_EQ(d->m_flags, 1);
        EXPECT_EQ(d->m_asked, (std::pair<double, double>{12.5, -30.0}));
        EXPECT_EQ(d->m_sortName, "binsize_25____offset_3000");
    }
    ASSERT_EQ(g->traceCount(), 3);
    // Connection 1 comes first although it answers 60 ms late, so the order is that of the list
    // and not that of the answers. Connections 3 and 6 leave no gap.
    EXPECT_EQ(headers(*g, "Trace", "ConnectionID"), (std::vector<int64_t>{1, 1, 5}));
    // The merge tables find the traces by their merge IDs.
    EXPECT_EQ(headers(*g, "Shot", "ShotID"), (std::vector<int64_t>{1001, 1000, 1000}));
    // Trace 0 is shot 1001, at 1010. Connection 1 gave 1001 before 1000, and that order is kept
    // too.
    EXPECT_DOUBLE_EQ(g->getHeader(0, "Shot", "Easting"), 1010.0);
    EXPECT_DOUBLE_EQ(g->getHeader(1, "Station", "Easting"), 1020.0);
    // Trace 1 runs from shot 1000 at 1000 to station 2002 at 1020, which gives 20.
    EXPECT_NEAR(g->getHeader(1, "Trace", "Offset"), 20.0, 1e-3);

    // With no connection left the answer is still a gather that carries its plane, so a caller
    // needs no special case.
    merge->m_connections.clear();
    auto none = merge->gather_dxdy(0.0, 0.0, "binsize_25____offset_3000");
    EXPECT_EQ(none->traceCount(), 0);
    EXPECT_EQ(none->m_options->value_get("Plane", ""), "DX_DY");
}

// ---------------------------------------------------------------------------
// CMP gathers
// ---------------------------------------------------------------------------

TEST_F(MergeGathersTest, CmpGatherIsCompletedFromTheMergeAndOnRequestFromTheTraceTables)
{
    connect();
    auto merge = open();
    auto shots = merge->shot_table();
    // Shot 1000 (row 0) gets polarity 1 and shot 1001 (row 1) gets -1, so the two traces below
    // have to come out with opposite signs.
    ASSERT_TRUE(Tarnwick::Test::flagsSet(*merge, shots, Hdr::Polarity, [](int64_t r) {
        return r < 2 ? std::optional<int32_t>(r == 0 ? 1 : -1) : std::nullopt;
    }));

    // Two traces as a CMP sort delivers them: rows 5 and 1 of connection 1000.
    auto cmp = [] {
        // The gather is built anew for each pass, because gather_plane() works on the object it is
        // given and changes its samples; a second pass over the same one would start from reversed
        // data.
        auto g = std::make_shared<Gather>();
        const int32_t counter = g->headerIndexAdd("Trace", "Counter", 3);
        const int32_t connection = g->headerIndexAdd("Trace", "ConnectionID", 3);
        const int32_t shot = g->headerIndexAdd("Shot", "ShotID", 3);
        const int32_t station = g->headerIndexAdd("Station", "StationID", 3);
        for (int32_t i = 0; i < 2; ++i) {
            auto t = g->getTrace(i, true);
            const float x[4] = {1, 2, 3, 4};
            t->setSamples(4, x, true);
            t->setHeaderInt64(counter, i == 0 ? 5 : 1);
            t->setHeaderInt64(connection, 1000);
            t->setHeaderInt64(shot, i == 0 ? 1001 : 1000);
            t->setHeaderInt64(station, i == 0 ? 2002 : 2001);
        }
        return g;
    };
    for (bool refresh : {false, true}) {
        SCOPED_TRACE(refresh);
        auto g = cmp();
        merge->gather_plane(g, refresh);
        ASSERT_EQ(g->traceCount(), 2);
        EXPECT_EQ(g->m_options->value_get("Plane", ""), "CMP");
        // The trace of shot 1001 is looked up rather than assumed to be first, so the test does
        // not depend on the order gather_plane() leaves.
        const int32_t trace1001 = g->getHeaderInt64(0, "Shot", "ShotID") == 1001 ? 0 : 1;
        EXPECT_DOUBLE_EQ(g->getHeader(trace1001, "Station", "Easting"), 1020.0);
        // Station 2002 at 1020 less shot 1001 at 1010 gives 10.
        EXPECT_NEAR(g->getHeader(trace1001, "Trace", "Offset"), 10.0, 1e-3);
        EXPECT_EQ(g->getTrace(trace1001, false)->m_polarity, -1);
        EXPECT_EQ(g->getTrace(1 - trace1001, false)->m_polarity, 1);
        // The second sample was 2; polarity -1 is applied to the data itself, not just noted on
        // the trace.
        EXPECT_FLOAT_EQ(g->getTrace(trace1001, false)->getSamples()->m_data[1], -2.0f);
        // Trace-table headers such as Pick_User arrive only when the refresh is asked for; the
        // positions and the polarity arrive either way.
        EXPECT_EQ(g->headerExists("Trace", "Pick_User"), refresh);
        if (refresh) {
            EXPECT_FLOAT_EQ(g->getHeader(trace1001, "Trace", "Pick_User"), 105.0f);
        }
    }
    // A null gather must simply be passed over; getting past this call is the whole check.
    merge->gather_plane(nullptr, true);
}

// ---------------------------------------------------------------------------
// Combined and neighbour gathers
// ---------------------------------------------------------------------------

TEST_F(MergeGathersTest, CombinedGathersFollowTheListAndNeighboursTheRadius)
{
    connect();
    auto merge = open();
    ASSERT_EQ(merge->connection_count(), 1);

    std::shared_ptr<Gather> result;
    std::vector<std::string> names;
    // Shot 4711 does not exist and adds nothing. The other two bring three traces each, in the
    // order of the list and not of the IDs.
    auto combined = merge->gathers_combined(result, {1001, 4711, 1000}, "Shot", false, names, true);
    EXPECT_EQ(combined, result);
    ASSERT_EQ(combined->traceCount(), 6);
    EXPECT_EQ(headers(*combined, "Shot", "ShotID"), (std::vector<int64_t>{1001, 1001, 1001, 1000, 1000, 1000}));
    // A combined gather reads "Error" and -9999 even when it holds traces, so these values do not
    // tell success from failure; the trace count does.
    EXPECT_EQ(combined->m_options->value_get("Plane", ""), "Error");
    EXPECT_EQ(combined->m_options->value_get_int64("ID", 0), -9999);

    // The result passed in still holds the six traces of the call above, and none of them may be
    // left in the answer.
    auto empty = merge->gathers_combined(result, {4711, 4712}, "Shot", true, names, true);
    EXPECT_EQ(empty->traceCount(), 0);
    EXPECT_EQ(empty->m_options->value_get("Plane", ""), "Error");
    EXPECT_EQ(empty->m_options->value_get_int64("ID", 0), -9999);

    auto shot = std::make_shared<Gather>();
    merge->gather(shot, 1000, "Shot", true, names, true);
    ASSERT_EQ(shot->traceCount(), 3);
    // Shot 1001 stands 10 from shot 1000, inside 15 but outside the 5 tried next. The shot's own
    // traces are not among its neighbours.
    auto near = merge->gather_neighbours(shot, 15.0);
    ASSERT_TRUE(near);
    EXPECT_EQ(headers(*near, "Shot", "ShotID"), (std::vector<int64_t>{1001, 1001, 1001}));
    // No neighbour in reach gives an empty gather, while a gather that cannot have neighbours
    // gives null, as below.
    auto alone = merge->gather_neighbours(shot, 5.0);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->traceCount(), 0);

    // Only shot and station gathers have neighbours.
    auto cmp = std::make_shared<Gather>();
    cmp->m_options->value_set("Plane", "CMP");
    EXPECT_FALSE(merge->gather_neighbours(cmp, 100.0));
    EXPECT_FALSE(merge->gather_neighbours(std::make_shared<Gather>(), 100.0)) << "no plane reads as Error";
    EXPECT_FALSE(merge->gather_neighbours(nullptr, 100.0));
}

TEST_F(MergeGathersTest, NearPointsAreTheOthersStrictlyInsideTheRadius)
{
    // Shots 1000 @ 1000, 1001 @ 1010, 1002 @ 1000 (the same place as 1000),
    // 1003 @ 1030 (killed), in a merge of their own.
    {
        auto made = Tarnwick::Test::pointTable("Shot", 1000, 4);
        const int32_t e = made->column_index("Easting", -1);
        made->putDouble(2, e, 1000.0);
        made->putDouble(3, e, 1030.0);
        // The kill does not take shot 1003 out of the search: it is listed within 100 of shot 1000
        // and can itself be the centre.
        made->putInt32(3, made->column_add("Killed", ColumnType::Int32), 1);
        Program_Merge created("Near", VelmoraAppData::data_root(root()), made, Tarnwick::Test::pointTable("Station", 2000, 3));
        ASSERT_TRUE(created.valid());
    }
    auto merge = std::make_shared<Program_Merge>("Near", VelmoraAppData::data_root(root()), false, -9999);
    const std::shared_ptr<const Table> shots = merge->shot_table();
    ASSERT_EQ(shots->row_count(), 4);

    struct Case {
        int64_t id;
        double radius;
        std::vector<int64_t> near;
    };
    // Radius 0 leaves out even shot 1002 on the very same spot, as 0 is not less than 0. Radius 10
    // leaves out shot 1001 at exactly 10, and 10.5 takes it in. From shot 1003 at 1030, shot 1001
    // is 20 away and inside 25, while 1000 and 1002 are 30 away.
    for (const Case& c : std::vector<Case>{{1000, 0.0, {}},
                                           {1000, 0.001, {1002}},
                                           {1000, 10.0, {1002}},
                                           {1000, 10.5, {1001, 1002}},
                                           {1000, 100.0, {1001, 1002, 1003}},
                                           {1003, 25.0, {1001}},
                                           {4711, 100.0, {}}})
        EXPECT_EQ(merge->shots_near(c.id, c.radius), c.near) << c.id << " " << c.radius;

    // A map that has not seen the ID yet is rebuilt once.
    shots->m_mapID.clear();
    // Shots 1000 and 1002 both stand 10 from shot 1001, so both must be found although the map was
    // emptied just before.
    EXPECT_EQ(merge->shots_near(1001, 10.5), (std::vector<int64_t>{1000, 1002}));

    EXPECT_EQ(merge->stations_near(2001, 10.5), (std::vector<int64_t>{2000, 2002}));
}

// ---------------------------------------------------------------------------
// Models
// ---------------------------------------------------------------------------

TEST_F(MergeGathersTest, ModelsTakeCopiesOfTheLocationsAndCachedDelayTimeModelsReload)
{
    auto merge = open();
    auto location = [](const char* name, double x, std::vector<std::pair<double, double>> pairs) {
        auto l = std::make_shared<Location>();
        l->m_name = name;
        l->m_x = x;
        l->m_y = 2.0 * x;
        l->m_pairs = std::move(pairs);
        return l;
    };
    // The null entry has to be skipped, which leaves two locations for the model.
    merge->m_locations = {location("A", 10.0, {{0.0, 1500.0}, {20.0, 2500.0}}), nullptr, location("B", 30.0, {})};
    auto model = std::make_shared<Tarnwick::Test::TestModel>();
    // This older location must be gone afterwards: the merge's list replaces what the model held.
    model->location_add(location("old", 1.0, {}));
    merge->locations_to_model(model);
    ASSERT_EQ(model->location_count(), 2);
    EXPECT_EQ(model->location_get(0)->m_name, "A");
    EXPECT_EQ(model->location_get(1)->m_name, "B");
    EXPECT_DOUBLE_EQ(model->location_get(0)->m_y, 20.0);
    EXPECT_EQ(model->location_get(0)->m_pairs, merge->m_locations[0]->m_pairs);
    EXPECT_NE(model->location_get(0), merge->m_locations[0]);
    // Renaming the merge's location must not reach the model, which would happen if the two shared
    // the object.
    merge->m_locations[0]->m_name = "changed";
    EXPECT_EQ(model->location_get(0)->m_name, "A");

    // A delay-time model in the cache re-reads its folder; other names do nothing.
    const std::string folder = root() + "/dt";
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(900.0, 4900.0, 50.0, 0.0, 10, 10);
    testing::internal::CaptureStdout();
    // Building the model leaves a description file in its folder, which is what the test reads and
    // edits next.
    auto dt = std::make_shared<Model_DT>(VelmoraAppData::root_path_of(folder), "dt", merge->shot_table(), merge->station_table(), grid);
    testing::internal::GetCapturedStdout();
    merge->m_modelsDelayTime["dt"] = dt;
    // The name is changed on disk behind the model's back; the object keeps "dt" until it is told
    // to reload.
    auto description = fs.dataStore_read(dt->path_description());
    description->value_set("Name", "dt renamed");
    VELMORA_SETUP(fs.dataStore_save(dt->path_description(), description));
    merge->delayTime_reload("other");
    EXPECT_EQ(dt->modelName(), "dt");
    testing::internal::CaptureStdout();
    // The reload works on the cached object itself, so the pointer held here shows the new name
    // while the cache key stays "dt".
    merge->delayTime_reload("dt");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dt->modelName(), "dt renamed");
}
