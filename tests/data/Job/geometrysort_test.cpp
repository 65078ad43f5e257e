/*
 * Runs the sorting job on merges whose datasets are ordered by shot and checks that station
 * gathers appear in them. The fixture creates the merge; each test then writes datasets, either an
 * SQLite file or binary folders, and registers them through connection files before it launches
 * the job. Results are read back from the database and from reopened datasets. The failing cases
 * check the job's comments and that nothing new was left on disk.
 */
#include "data/Job/geometrysort.h"

#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A merge "Line1" over the shots 1000, 1001 and stations 2000..2002 of the
// small test datasets (children 10, 11 and 20..22, six traces).
class GeometrySortJobTest : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    void SetUp() override
    {
        // The merge object ends with this method; the job later finds the merge by its name and
        // root. It starts without datasets, which the failure test relies on.
        Program_Merge created("Line1", VelmoraAppData::data_root(root()), pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3));
        ASSERT_TRUE(created.valid());
    }
    // Registers a dataset by writing its connection record into the merge's folder; id 1000
    // becomes "id_1000.connection". Ids must differ within a test, since the id makes the file
    // name. The folder is created first so that the save has a place to go.
    void addConnection(int id, const std::string& method, const std::string& path)
    {
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", path);
        c->value_set("ConnectionID", std::to_string(id));
        c->value_set("Order", "Shot");
        c->value_set("DatasetMethod", method);
        const std::string folder = root() + "/Merges/Line1/DatasetConnections";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
        VELMORA_SETUP(
            fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/id_" + std::to_string(id) + ".connection"), c));
    }
    // The six traces in a database with shot gathers only.
    std::string writeDatabase()
    {
        const std::string file = root() + "/Sqlite/Survey.db";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(root() + "/Sqlite")));
        SqliteShared& sql = SqliteShared::instance();
        auto trace = std::make_shared<Table>("Trace", 6);
        const int32_t c = trace->column_add("Counter", ColumnType::Int64);
        const int32_t s = trace->column_add("ShotID", ColumnType::Int32);
        const int32_t r = trace->column_add("StationID", ColumnType::Int32);
        for (int32_t i = 0; i < 6; ++i) {
            trace->putInt64(static_cast<uint64_t>(i), c, i);
            // Three traces to a shot, with the stations repeating: trace 4 belongs to shot 10 + 4
            // / 3 = 11 and station 20 + 4 % 3 = 21.
            trace->putInt32(static_cast<uint64_t>(i), s, 10 + i / 3);
            trace->putInt32(static_cast<uint64_t>(i), r, 20 + i % 3);
        }
        EXPECT_TRUE(sql.createTable(VelmoraAppData::root_path_of(file), trace, true));
        EXPECT_TRUE(sql.createTable(VelmoraAppData::root_path_of(file), pointTable("Shot", 10, 2), true));
        EXPECT_TRUE(sql.createTable(VelmoraAppData::root_path_of(file), pointTable("Station", 20, 3), true));
        sql.buffer_table_create(VelmoraAppData::root_path_of(file), "ShotGather", SqliteShared::BlobKey::ID);
        // The gather of a shot lists its trace counters, 0 to 2 for shot 10 and 3 to 5 for shot
        // 11. No StationGather table is written, so one found later was made by the job.
        for (int32_t shot = 0; shot < 2; ++shot)
            EXPECT_TRUE(sql.buffer_id_write(VelmoraAppData::root_path_of(file), "ShotGather", 10 + shot, blobOf({3 * shot, 3 * shot + 1, 3 * shot + 2}, "Shot")));
        return file;
    }
    std::string runJob(const std::string& merge)
    {
        auto options = std::make_shared<DataStore>();
        options->value_set(Hdr::Merge_Name, merge);
        options->value_set(Hdr::VelmoraPath, root());
        GeometrySort job;
        testing::internal::CaptureStdout();
        job.launch(options);
        testing::internal::GetCapturedStdout();
        // The job is local to this method, so its comments are copied out before it goes. Each run
        // replaces those of the run before.
        m_comments = job.comments();
        return job.info_get("Result");
    }
    // The comments of the last job run.
    std::vector<std::string> m_comments;
    // The scratch folder belongs to the application and not to the test's temporary root, so it
    // may already hold entries. Tests therefore compare listings from before and after a run
    // instead of expecting it to be empty.
    static std::vector<std::string> scratchFolders()
    {
        std::vector<std::string> names;
        fs().dir_list(VelmoraAppData::instance().subdir_path_get("ScratchDisk"), names);
        return names;
    }

    QTemporaryDir m_root;
};

}  // namespace

// Five datasets of two kinds, all ordered by shot: two batches (four, then
// one), and every dataset gets its station gathers.
TEST_F(GeometrySortJobTest, EveryDatasetOfTheMergeGetsItsStationGathers)
{
    const std::string database = writeDatabase();
    addConnection(1000, Hdr::DatasetMethod_SQLite, database);
    std::vector<std::string> folders;
    for (int i = 1; i <= 4; ++i) {
        folders.push_back(root() + "/Binary" + std::to_string(i));
        writeDatasetFolder(folders.back());
        addConnection(1000 + i, Hdr::DatasetMethod_Seismic, folders.back());
    }
    const auto scratch = scratchFolders();
    Reports reports;
    EXPECT_EQ(runJob("Line1"), "Success");
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(reports.messages().empty()) << reports.messages().front();
    EXPECT_EQ(scratchFolders(), scratch);

    EXPECT_EQ(queryRows(database, "SELECT ID FROM StationGather ORDER BY ID"),
              (std::vector<std::string>{"20", "21", "22"}));
    for (const auto& folder : folders) {
        auto d = std::make_shared<Dataset_Binary_Seismic>(pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3),
                                                          connectionRecord(folder, folder + "/connection.ds"));
        // The dataset is opened anew from its folder and loaded before it is asked for gathers, so
        // the check sees what the job stored.
        d->threaded_load();
        ASSERT_TRUE(d->has_station_gathers()) << folder;
        // Station 21 was recorded once by each shot, as traces 1 and 4, so its gather has two
        // traces with these counters, in shot order.
        auto g = d->gather_using_child_id(21, false, "Station");
        ASSERT_EQ(g->traceCount(), 2) << folder;
        EXPECT_EQ(g->getTrace(0, false)->getHeaderInt(g->headerIndex("Trace", "Counter")), 1);
        EXPECT_EQ(g->getTrace(1, false)->getHeaderInt(g->headerIndex("Trace", "Counter")), 4);
    }

    // A second run: the database keeps its gathers, the binary datasets
    // ordered by shot get theirs built anew (not appended to the old ones).
    const int64_t size = fs().file_size(VelmoraAppData::root_path_of(folders[0] + "/StationGathers.data"));
    // An empty file would make the size comparison after the second run pass without meaning.
    ASSERT_GT(size, 0);
    EXPECT_EQ(runJob("Line1"), "Success");
    // Three rows remain, one per station; a second set added to the first would give six.
    EXPECT_EQ(queryRows(database, "SELECT count(*) FROM StationGather"), (std::vector<std::string>{"3"}));
    for (const auto& folder : folders)
        EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(folder + "/StationGathers.data")), size) << folder;
}

TEST_F(GeometrySortJobTest, AMissingMergeOrADatasetThatCannotBeSortedFails)
{
    // Three failures follow in one test, each on the state left by the one before: no merge, a
    // merge without datasets, then a dataset that cannot be read.
    Reports reports;
    EXPECT_EQ(runJob("Nowhere"), "Failed");
    EXPECT_EQ(m_comments,
              std::vector<std::string>{"GeometrySort: no merge \"Nowhere\" in " + root() + "; nothing sorted"});
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root() + "/Merges/Nowhere")))
        << "no merge made for the job";
    // A merge without datasets leaves nothing to sort.
    EXPECT_EQ(runJob("Line1"), "Failed");
    EXPECT_EQ(m_comments, std::vector<std::string>{"nothing to do: GeometrySort: the merge \"Line1\" has no datasets"});

    // The database holds shot gathers, but none of its traces' blobs can be read.
    const std::string database = writeDatabase();
    // Replaces both gather blobs with a buffer holding a single integer. The trace table and the
    // gather rows stay, so the dataset still looks sortable until its blobs are read.
    for (int32_t shot : {10, 11}) {
        auto junk = std::make_shared<Buffer>(16);
        junk->putInt32(1);
        VELMORA_SETUP(SqliteShared::instance().buffer_id_write(VelmoraAppData::root_path_of(database), "ShotGather", shot, junk));
    }
    // Connected only now, because the run above needed the merge to have no datasets.
    addConnection(1000, Hdr::DatasetMethod_SQLite, database);
    EXPECT_EQ(runJob("Line1"), "Failed");
    EXPECT_TRUE(reports.any("no traces to sort"));
    EXPECT_EQ(m_comments, std::vector<std::string>{"GeometrySort: 1 of 1 datasets could not be sorted"});
    // SQLite lists its tables in sqlite_master, so an empty answer means the failed sort did not
    // even create the table.
    EXPECT_TRUE(queryRows(database, "SELECT name FROM sqlite_master WHERE name = 'StationGather'").empty());
}
