#include "data/ProgramLogic/dataset_binary_seismic.h"

#include "data/Seismic/deltax_deltay_sort.h"

#include "data/Shared/velmora.h"

#include "tests/data/ProgramLogic/copy_plan_testing.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/Seismic/dxdy_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

class BinarySeismic : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    std::string folder() const { return root() + "/Datasets/Line7"; }
    std::shared_ptr<Dataset_Binary_Seismic> open(const std::string& path, const char* order = "Shot")
    {
        auto d = std::make_shared<Dataset_Binary_Seismic>(pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3),
                                                          connectionRecord(path, root() + "/conn.ds", order));
        d->threaded_load();
        return d;
    }
    QTemporaryDir m_root;
};

}  // namespace

TEST_F(BinarySeismic, ServesShotGathersThroughTheMerge)
{
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root() + "/Datasets")));
    writeDatasetFolder(folder());
    const auto stored = folderChecksums(folder());
    auto d = open(folder());
    ASSERT_TRUE(d->m_loaded);
    // Opening and reading write nothing into the dataset: a trace table
    // without "Killed" has no killed trace.
    EXPECT_EQ(folderChecksums(folder()), stored);
    EXPECT_EQ(d->name(), "Line7");
    EXPECT_EQ(d->storage(), "Datasets");
    EXPECT_EQ(d->trace_count(), 6);
    EXPECT_TRUE(d->has_shot_gathers());
    EXPECT_FALSE(d->has_station_gathers());
    EXPECT_FALSE(d->trace_column_exists("Killed"));
    // The connection tables are held with the record in memory; the opening
    // stores no record (the merge's build stores them with the one it
    // writes).
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(root() + "/conn.ds")));
    const auto saved = d->connection_data_store()->clone();
    EXPECT_TRUE(saved->buffer_exists("ShotConn") && saved->buffer_exists("StationConn"));

    // The merge's call by merge ID reaches the dataset's own gather.
    auto g = d->gather_using_parent_id(1001, true, "Shot");
    ASSERT_EQ(g->traceCount(), 3);
    EXPECT_EQ(headerValues(*g, "Trace", "ShotID"), (std::vector<double>{1001, 1001, 1001}));
    EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{2000, 2001, 2002}));
    EXPECT_EQ(headerValues(*g, "Trace", "Counter"), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{103, 104, 105}));
    EXPECT_EQ(headerValues(*g, "Trace", "ConnectionID"), (std::vector<double>{7, 7, 7}));
    const auto s = samplesOf(*g, 1);
    EXPECT_NEAR(s[0], 4.0f, 1e-3);
    EXPECT_NEAR(s[3], 7.0f, 1e-3);
    EXPECT_EQ(d->m_gathers_served, 1);

    // Child ID without lookup entries, the other plane, a lower-case word.
    for (auto [id, plane] : {std::pair<int64_t, const char*>{12, "Shot"}, {20, "Station"}, {10, "shot"}})
        EXPECT_EQ(d->gather_using_child_id(id, false, plane)->traceCount(), 0) << id << plane;

    // A second open uses the record's connection tables, without the merge tables.
    auto again = std::make_shared<Dataset_Binary_Seismic>(nullptr, nullptr, saved);
    again->threaded_load();
    EXPECT_TRUE(again->m_loaded);
    EXPECT_EQ(again->gather_using_child_id(10, true, "Shot")->traceCount(), 3);
    EXPECT_EQ(folderChecksums(folder()), stored) << "the gathers were read, and nothing written";

    // The kill is the step that writes, and it makes the column.
    d->trace_kill({{7, 4}}, true);
    ASSERT_TRUE(d->trace_column_exists("Killed"));
    EXPECT_EQ(headerValues(*d->gather_using_parent_id(1001, true, "Shot"), "Trace", "Killed"),
              (std::vector<double>{0, 1, 0}));
}

TEST_F(BinarySeismic, MovedDatasetIsFoundAgain)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    QTemporaryDir a, b;
    const std::string ra = a.path().toStdString(), rb = b.path().toStdString();
    // A root copied to b while the original (outside every data root now)
    // still stands.
    const std::string ro = testHome() + "/OriginalRoot";
    for (const auto& r : {ra, rb, ro}) {
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(r + "/Datasets/Kind")));
        writeDatasetFolder(r + "/Datasets/Line7", false);
        writeDatasetFolder(r + "/Datasets/Kind/Line8", false);
    }
    const auto saveList = VelmoraAppData::instance().pathList_get();
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({ra, rb}));
    struct Case {
        const char* what;
        std::string path, mergeRoot, expect;
    };
    const std::vector<Case> cases = {
        {"merge root", "/gone/OldRoot/Datasets/Line7", ra, ra + "/Datasets/Line7"},
        {"last data root of the list", "/gone/OldRoot/Datasets/Line7", "/gone/too", rb + "/Datasets/Line7"},
        {"dot components dropped", "/gone/Datasets/./Line7/..", ra, ra + "/Datasets/Line7"},
        // The recorded text as the file layer takes it: not searched for.
        {"one component: no search", "Line7", ra, VelmoraAppData::root_path_of("Line7").text()},
        {"copied root, original standing", ro + "/Datasets/Line7", rb, rb + "/Datasets/Line7"},
        {"copied root, kind folder", ro + "/Datasets/Kind/Line8", rb, rb + "/Datasets/Kind/Line8"},
        {"a folder of a data root stays", ra + "/Datasets/Kind/Line8", rb, ra + "/Datasets/Kind/Line8"},
    };
    for (const Case& c : cases) {
        auto conn = connectionRecord(c.path, "");
        conn->value_set("MergeVelmoraPath", c.mergeRoot);
        Dataset_Binary_Seismic d(pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3), conn);
        d.threaded_load_common();
        EXPECT_EQ(d.path().text(), c.expect) << c.what;
        EXPECT_EQ(conn->value_get("Path", ""), c.path) << c.what;
    }
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(saveList));
    QDir(QString::fromStdString(ro)).removeRecursively();
}

namespace {

// Every file below the folder (links not followed) with its bytes.
std::map<std::string, std::vector<uint8_t>> filesBelow(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> out;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string file = it.next().toStdString();
        out[file] = readBytes(file);
    }
    return out;
}

}  // namespace

// A connection record is a file anybody can edit: a dataset folder outside
// every data root, named directly, found through the record's merge root or
// reached through a link inside a root, is refused with one report, and
// nothing is written into it (a first load writes the "Killed" column).
TEST_F(BinarySeismic, FolderOutsideTheDataRootsIsRefusedAndLeftAlone)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    ASSERT_TRUE(VelmoraAppData::instance().pathList_holds(root()));
    const std::string outside = testHome() + "/Outside";
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(outside)));
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(outside + "/Datasets")));
    writeDatasetFolder(outside + "/Datasets/Line7");
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root() + "/Datasets")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside + "/Datasets/Line7"), QString::fromStdString(folder())));
    const auto before = filesBelow(outside);
    struct Case {
        const char* what;
        std::string path, mergeRoot;
    };
    const std::vector<Case> cases = {
        {"named directly", outside + "/Datasets/Line7", ""},
        {"found through the merge root", "/gone/Datasets/Line7", outside},
        {"a link inside the data root", folder(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto conn = connectionRecord(c.path, root() + "/conn.ds");
        if (!c.mergeRoot.empty()) conn->value_set("MergeVelmoraPath", c.mergeRoot);
        Reports reports;
        Dataset_Binary_Seismic d(pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3), conn);
        d.threaded_load();
        EXPECT_FALSE(d.m_loaded);
        ASSERT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
        EXPECT_TRUE(reports.any("lies outside every known data root"));
        EXPECT_FALSE(d.has_shot_gathers());
        d.gather_append_prep("Shot");
        EXPECT_TRUE(d.gather_append_finish("Shot"));
        d.m_information = std::make_shared<DataStore>();
        EXPECT_TRUE(d.data_store_save());
        EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(root() + "/conn.ds")));
    }
    EXPECT_EQ(filesBelow(outside), before);
    QFile::remove(QString::fromStdString(folder()));
    QDir(QString::fromStdString(outside)).removeRecursively();
}

TEST_F(BinarySeismic, MissingFolderStaysUnloadedAndNeutral)
{
    Reports reports;
    auto d = open(root() + "/Datasets/Nowhere");
    EXPECT_TRUE(reports.any("dataset path does not exist"));
    EXPECT_FALSE(d->m_loaded);
    EXPECT_EQ(d->trace_count(), 0);
    EXPECT_TRUE(d->trace_column_names().empty());
    EXPECT_FALSE(d->trace_table_is_array());
    EXPECT_TRUE(d->trace_column_fill("Pick_User", 1));
    EXPECT_TRUE(d->trace_column_add());
    EXPECT_TRUE(copyWhere(*d));
    d->trace_table_set_flag();
    d->pickImport_XY_picks([](int64_t, float, bool) { ADD_FAILURE() << "no trace table, no picks"; });
    d->traces_by_counter_range();
    EXPECT_TRUE(reports.any("m_trace_table ins null"));
    ASSERT_TRUE(d->m_traceTable);
    EXPECT_EQ(d->m_traceTable->row_count(), 0);
    EXPECT_EQ(d->gather_using_parent_id(1000, true, "Shot")->traceCount(), 0);
    EXPECT_FALSE(d->has_shot_gathers());
}

TEST_F(BinarySeismic, BadLookupRecordLeavesOnlyThatPlaneUnavailable)
{
    writeDatasetFolder(folder());
    // A lookup with a wrong magic, written by hand.
    auto bad = std::make_shared<Buffer>(16);
    bad->putInt32(12345);
    bad->putInt32(1000);
    bad->putInt64(0);
    VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(
        VelmoraAppData::root_path_of(folder() + "/ShotGathers.lookup_count"), bad, true));
    Reports reports;
    auto d = open(folder());
    EXPECT_TRUE(d->m_loaded);
    EXPECT_FALSE(d->has_shot_gathers());
    EXPECT_FALSE(reports.messages().empty());
    EXPECT_EQ(d->gather_using_child_id(10, false, "Shot")->traceCount(), 0);
    EXPECT_EQ(d->trace_count(), 6);
}

// A lookup that places a gather past the end of the data file damages the
// plane: no gather of it is served, and the dataset's damage names the file.
TEST_F(BinarySeismic, LookupEntriesOutsideTheDataFileDamageThePlane)
{
    writeDatasetFolder(folder());
    const int64_t dataBytes =
        VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(folder() + "/ShotGathers.data"));
    // Shot 10 asks for far more bytes than the file holds, shot 11 keeps its
    // own gather.
    const auto d0 = open(folder());
    const int64_t second = d0->m_shot_lookup_offset.at(11);
    writeLookup(folder() + "/ShotGathers.lookup_count", {{10, int64_t(1) << 43}, {11, dataBytes - second}});
    Reports reports;
    auto d = open(folder());
    ASSERT_TRUE(d->m_loaded);
    EXPECT_FALSE(d->has_shot_gathers());
    EXPECT_EQ(d->gather_using_child_id(11, false, "Shot")->traceCount(), 0);
    EXPECT_NE(d->m_damage.find("ShotGathers.data is shorter than its lookup says (1 of 2 gathers lie outside it)"),
              std::string::npos)
        << d->m_damage;
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST_F(BinarySeismic, StationPlaneAppendedAndRemoved)
{
    writeDatasetFolder(folder());
    auto d = open(folder());
    d->gather_append_prep("Station");
    std::vector<int64_t> sizes;
    for (int32_t st = 0; st < 3; ++st) {
        auto b = blobOf({st, st + 3}, "Station");
        sizes.push_back(static_cast<int64_t>(b->position()));
        EXPECT_TRUE(d->gather_append(20 + st, "Station", b));
        EXPECT_TRUE(d->gather_append(20 + st, "Shot", b));  // the plane not being appended: nothing
    }
    // Its gathers are read without a lock: the data file takes its name only
    // once whole.
    EXPECT_FALSE(
        VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder() + "/StationGathers.data")));
    EXPECT_TRUE(d->gather_append_finish("Station"));
    EXPECT_EQ(d->m_station_lookup_offset, (std::map<int64_t, int64_t>{{20, 0}, {21, sizes[0]}, {22, 2 * sizes[0]}}));
    EXPECT_EQ(VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(folder() + "/StationGathers.data")),
              3 * sizes[0]);
    ASSERT_TRUE(d->has_station_gathers());
    d->gather_cache_clear();  // read back from the files
    auto g = d->gather_using_child_id(21, false, "Station");
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{101, 104}));
    EXPECT_EQ(d->m_shot_lookup_count.size(), 2u);

    // A plane whose files exist is left alone by a new series.
    d->gather_append_prep("Station");
    EXPECT_FALSE(d->m_station_append);

    d->clear_temporary();
    EXPECT_FALSE(d->has_station_gathers());
    EXPECT_TRUE(d->has_shot_gathers());

    // The plane made again: its gathers come from the new file, not from the
    // one the plane's reader held open.
    d->gather_append_prep("Station");
    for (int32_t st = 0; st < 2; ++st) EXPECT_TRUE(d->gather_append(20 + st, "Station", blobOf({st + 3, st}, "Station")));
    EXPECT_TRUE(d->gather_append_finish("Station"));
    g = d->gather_using_child_id(21, false, "Station");
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{104, 101}));
}

TEST_F(BinarySeismic, BlobNotDecodingToItsLengthAbortsTheSeries)
{
    writeDatasetFolder(folder());
    auto d = open(folder());
    d->gather_append_prep("Station");
    EXPECT_TRUE(d->gather_append(20, "Station", blobOf({0}, "Station")));
    auto bad = blobOf({1, 4}, "Station");
    bad->m_position += 6;  // claims more bytes than the blob holds
    Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(d->gather_append(21, "Station", bad));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Dataset_Binary_Seismic::gather_append LOGIC ERROR 21"), std::string::npos) << out;
    EXPECT_FALSE(reports.messages().empty());
    EXPECT_TRUE(d->gather_append(22, "Station", blobOf({2}, "Station")));
    EXPECT_TRUE(d->gather_append_finish("Station"));
    EXPECT_FALSE(
        VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder() + "/StationGathers.data")));
    EXPECT_FALSE(d->has_station_gathers());
}

TEST_F(BinarySeismic, ShotPlaneAppendCollectsInMemory)
{
    writeDatasetFolder(folder(), false);
    auto d = open(folder());
    EXPECT_FALSE(d->has_shot_gathers());
    d->gather_append_prep("Shot");
    auto a = blobOf({0, 1, 2}, "Shot");
    auto b = blobOf({3}, "Shot");
    EXPECT_TRUE(d->gather_append(10, "Shot", a));
    EXPECT_TRUE(d->gather_append(11, "Shot", b));
    const int64_t la = static_cast<int64_t>(a->position()), lb = static_cast<int64_t>(b->position());
    EXPECT_TRUE(d->gather_append_finish("Shot"));
    EXPECT_EQ(d->m_shot_lookup_offset, (std::map<int64_t, int64_t>{{10, 0}, {11, la}}));
    EXPECT_EQ(d->m_shot_lookup_count, (std::map<int64_t, int64_t>{{10, la}, {11, lb}}));
    EXPECT_EQ(VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(folder() + "/ShotGathers.data")),
              la + lb);
    EXPECT_EQ(d->gather_using_child_id(11, false, "Shot")->traceCount(), 1);
}

TEST_F(BinarySeismic, CounterRangeReadsTheTraceTable)
{
    writeDatasetFolder(folder());
    auto d = open(folder());
    struct Case {
        bool all;
        std::vector<std::string> names;
        std::vector<std::string> expect;  // columns besides Counter and ConnectionID, in any order
    };
    const std::vector<Case> cases = {
        {false, {"Pick_User"}, {"Pick_User", "ShotID", "StationID"}},
        {false, {"Pick_User", "ShotID"}, {"Pick_User", "ShotID"}},
        {true, {"Pick_User", "ShotID"}, {"Pick_User", "ShotID", "StationID"}},
    };
    for (const Case& c : cases) {
        d->m_traceAllColumns = c.all;
        d->m_traceColumns = c.names;
        d->TraceTable_StartIndex = 2;
        d->TraceTable_EndIndex = 4;
        d->traces_by_counter_range();
        Table& t = *d->m_traceTable;
        ASSERT_EQ(t.row_count(), 3);
        std::vector<std::string> cols;
        for (const auto& n : t.column_names())
            if (n != "Counter" && n != "ConnectionID") cols.push_back(n);
        std::sort(cols.begin(), cols.end());
        EXPECT_EQ(cols, c.expect);
        EXPECT_EQ(t.getInt64(0, t.column_index("Counter", -1)), 2);
        EXPECT_EQ(t.getInt64(2, t.column_index("ConnectionID", -1)), 7);
    }
}

TEST_F(BinarySeismic, XYPicksAreTheWholePickColumn)
{
    writeDatasetFolder(folder());
    auto d = open(folder());
    EXPECT_TRUE(d->trace_column_fill("Pick_XY", 0));
    d->m_traceColumnName = "Pick_XY";
    ASSERT_TRUE(d->trace_column_add());
    auto shot = std::make_shared<xyconn>();
    shot->m_shotID = 10;
    shot->m_picks = {{21, 55.5f}, {22, -9999.0f}};
    d->m_pickImportShots[10] = shot;
    d->PickImport_XY_PickName = "Pick_User";
    std::vector<std::tuple<int64_t, float, bool>> given;
    d->pickImport_XY_picks([&](int64_t counter, float pick, bool from) { given.emplace_back(counter, pick, from); });
    // Rows the import did not reach get the no-pick value, also those that
    // had a pick before, and are told apart from the picks it cleared.
    EXPECT_EQ(given, (std::vector<std::tuple<int64_t, float, bool>>{{0, -9999.0f, false},
                                                                    {1, 55.5f, true},
                                                                    {2, -9999.0f, true},
                                                                    {3, -9999.0f, false},
                                                                    {4, -9999.0f, false},
                                                                    {5, -9999.0f, false}}));
}

// ---- DX/DY sorts ----------------------------------------------------------------

namespace {

std::vector<float> sortSamples(float first)
{
    std::vector<float> s(10, 0.0f);
    s[0] = first;
    return s;
}

}  // namespace

TEST_F(BinarySeismic, DxdySortIsStoredAndServedAsMergeGathers)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root() + "/Datasets")));
    writeDatasetFolder(folder());
    auto d = open(folder());
    ASSERT_TRUE(d->m_loaded);
    EXPECT_TRUE(d->dxdy_check_map().empty());

    // Rows 1 and 4 fall into cell (-2, 0), row 2 into (0, 0).
    auto sort = sortOf(root() + "/scratch", 25, 3000,
                       {sortGather({{1, 10, 21, -37.5, 12.4, sortSamples(2)},
                                    {4, 11, 21, -40.0, 0.0, sortSamples(-5)},
                                    {2, 10, 22, 10.0, 0.0, sortSamples(1)}})});
    EXPECT_TRUE(d->dxdy_create(sort, "ignored"));
    EXPECT_TRUE(
        fs.file_exists(VelmoraAppData::root_path_of(folder() + "/DX_DY_Sorts/binsize_25____offset_3000/lookup")));
    EXPECT_EQ(d->dxdy_check_map(), (std::vector<std::string>{"binsize_25____offset_3000"}));

    auto g = d->dxdy_gather(-37.5, 12.4, "binsize_25____offset_3000");
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(headerValues(*g, "Trace", "Counter"), (std::vector<double>{1, 4}));
    EXPECT_EQ(headerValues(*g, "Trace", "ShotID"), (std::vector<double>{1000, 1001}));  // merge IDs
    EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{2001, 2001}));
    EXPECT_EQ(headerValues(*g, "Trace", "ConnectionID"), (std::vector<double>{7, 7}));
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{101, 104}));  // from the trace table
    EXPECT_NEAR(samplesOf(*g, 1)[0], -5.0f, 1e-3);

    auto info = d->dxdy_info("binsize_25____offset_3000");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_binSize, 25);
    EXPECT_EQ(info->m_fold, (std::map<std::pair<int32_t, int32_t>, int64_t>{{{-2, 0}, 2}, {{0, 0}, 1}}));

    // Rebuilding the sort replaces its files; the open sort must not serve
    // the old lookup over the new files.
    auto again = sortOf(root() + "/scratch2", 25, 3000, {sortGather({{5, 11, 22, -37.5, 0.0, sortSamples(3)}})});
    EXPECT_TRUE(d->dxdy_create(again, "ignored"));
    auto g2 = d->dxdy_gather(-37.5, 12.4, "binsize_25____offset_3000");
    ASSERT_EQ(g2->traceCount(), 1);
    EXPECT_EQ(headerValues(*g2, "Trace", "Counter"), (std::vector<double>{5}));

    // A sort that failed (a trace of 12 samples after 10) replaces nothing.
    auto failed = sortOf(root() + "/scratch3", 25, 3000,
                         {sortGather({{6, 10, 21, -37.5, 0.0, sortSamples(1)},
                                      {7, 10, 22, -37.5, 0.0, std::vector<float>(12, 1.0f)}})});
    ASSERT_TRUE(failed->failed());
    EXPECT_FALSE(d->dxdy_create(failed, "ignored"));
    EXPECT_EQ(d->dxdy_gather(-37.5, 12.4, "binsize_25____offset_3000")->traceCount(), 1);
}

TEST_F(BinarySeismic, DxdySortNamesBecomePathsOnlyAsSortFolders)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root() + "/Datasets")));
    writeDatasetFolder(folder());
    auto d = open(folder());
    EXPECT_TRUE(d->dxdy_create(
        sortOf(root() + "/scratch", 25, 3000, {sortGather({{1, 10, 21, 0.0, 0.0, sortSamples(2)}})}), ""));
    // A sort folder outside the dataset that a crafted name would reach.
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root() + "/Datasets/Outside")));
    VELMORA_SETUP(fs.copy_recursive(VelmoraAppData::root_path_of(folder() + "/DX_DY_Sorts/binsize_25____offset_3000"),
                                    VelmoraAppData::root_path_of(root() + "/Datasets/Outside/s"), false));
    // A finished folder of another name is served because it is listed.
    VELMORA_SETUP(fs.copy_recursive(VelmoraAppData::root_path_of(folder() + "/DX_DY_Sorts/binsize_25____offset_3000"),
                                    VelmoraAppData::root_path_of(folder() + "/DX_DY_Sorts/renamed"), false));

    for (const char* name : {"../../Outside/s", "..", "", "binsize_25____offset_3000/../renamed", "missing"}) {
        EXPECT_EQ(d->dxdy_gather(0.0, 0.0, name)->traceCount(), 0) << name;
        EXPECT_EQ(d->dxdy_info(name), nullptr) << name;
    }
    EXPECT_EQ(d->dxdy_gather(0.0, 0.0, "renamed")->traceCount(), 1);
    EXPECT_EQ(d->dxdy_gather(0.0, 0.0, "binsize_25____offset_3000")->traceCount(), 1);
    // A sort created after a failed open is found by the next one.
    EXPECT_EQ(d->dxdy_info("binsize_50____offset_1000"), nullptr);
    EXPECT_TRUE(d->dxdy_create(
        sortOf(root() + "/scratch2", 50, 1000, {sortGather({{1, 10, 21, 0.0, 0.0, sortSamples(2)}})}), ""));
    EXPECT_NE(d->dxdy_info("binsize_50____offset_1000"), nullptr);
}

namespace {

// What a caller may do to a gather it was served.
void scribble(Gather& g)
{
    for (int32_t i = 0; i < g.traceCount(); ++i) {
        auto t = g.getTrace(i, false);
        t->m_samples->fill(99.0f);
        t->getSamples()->fill(-7.0f);
        t->m_polarity = -1;
        t->setHeader(1, 42.0);
        t->setFlag("Killed", true);
    }
}

}  // namespace

// The trace objects of a gather its caller let go of are used again for the
// next one; every gather served is the one a newly opened dataset serves,
// and a gather still held is not touched.
TEST_F(BinarySeismic, GathersServedOneAfterAnotherAreThoseOfAFreshDataset)
{
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root() + "/Datasets")));
    writeDatasetFolder(folder());
    open(folder());  // the first load adds a column
    std::map<int64_t, std::vector<uint8_t>> want;
    for (int64_t id : {10, 11}) {
        auto g = open(folder())->gather_using_child_id(id, false, "Shot");
        ASSERT_EQ(g->traceCount(), 3) << id;
        want[id] = recordOf(*g);
    }
    auto d = open(folder());
    auto held = d->gather_using_child_id(10, false, "Shot");
    scribble(*held);
    const auto heldRecord = recordOf(*held);
    for (int64_t id : {11, 10, 10, 11}) {
        auto g = d->gather_using_child_id(id, false, "Shot");
        EXPECT_EQ(recordOf(*g), want[id]) << id;
        scribble(*g);
    }
    EXPECT_EQ(recordOf(*held), heldRecord);
}
