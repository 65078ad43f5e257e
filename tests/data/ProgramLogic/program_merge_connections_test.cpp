/*
 * Checks how a merge turns the connection records in its folders into datasets, and how it then
 * works across them. The fixture first stores an empty merge with its shot and station tables; a
 * test adds data folders and records, and open() builds a new merge from what is on disk, so
 * records have to be written before that call. The tests then look at the loaded datasets, the
 * summary table and the damage reports, or run gathers, picks and analysis tables over several
 * datasets. The sort test instead pushes hand-made datasets into m_connections.
 */
#include "data/ProgramLogic/program_merge.h"

#include "data/DelayTime/branch.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/dataset_binary_picks.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/dataset_cardovane.h"
#include "data/ProgramLogic/dataset_sqlite.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A merge over the shots 1000, 1001 and stations 2000..2002 of the test
// dataset folders, with connection records written into its folders.
class MergeConnectionsTest : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    // The last part has to equal the name given to the Program_Merge constructors, or the records
    // would be written where the opened merge does not look.
    std::string mergeFolder() const { return root() + "/Merges/Line1"; }
    void SetUp() override
    {
        // This merge exists to put its folder and the two point tables on disk. It is destroyed at
        // the end of SetUp, so a test starts from files and not from a live object.
        auto shots = Tarnwick::Test::pointTable("Shot", 1000, 2);
        auto stations = Tarnwick::Test::pointTable("Station", 2000, 3);
        Program_Merge created("Line1", VelmoraAppData::data_root(root()), shots, stations);
        ASSERT_TRUE(created.valid());
    }
    // A dataset folder and its record in `folder` ("" for no "DatasetMethod").
    std::string addConnection(const std::string& folder, int id, const std::string& method,
                              bool shotGathers = true)
    {
        // The data folder depends on the id alone, not on the record's folder or method. Calling
        // again with the same id rewrites the same data folder.
        const std::string data = root() + "/data" + std::to_string(id);
        Tarnwick::Test::writeDatasetFolder(data, shotGathers);
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", data);
        // Id 0 stands for a record without a ConnectionID entry; its file is still called
        // id_0.connection. The merge then has to choose an ID itself, which the test of the older
        // folders expects to be 1000.
        if (id != 0) c->value_set("ConnectionID", std::to_string(id));
        c->value_set("Order", "Shot");
        if (!method.empty()) c->value_set("DatasetMethod", method);
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(mergeFolder() + "/" + folder)));
        const std::string file = mergeFolder() + "/" + folder + "/id_" + std::to_string(id) + ".connection";
        VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(file), c));
        // Callers keep this path to damage the file later or to compare it with the file the
        // dataset says it came from.
        return file;
    }
    // Each call gives an independent merge read from the files, so a second open() shows what was
    // really stored and not what an earlier object still held in memory.
    std::shared_ptr<Program_Merge> open() { return std::make_shared<Program_Merge>("Line1", VelmoraAppData::data_root(root()), false, -9999); }
    static std::vector<std::string> columnText(Table& t, const char* column)
    {
        // The cells are compared as getString formats them, so an ID of 1000 is expected as
        // "1,000" with its thousands separator.
        std::vector<std::string> v;
        const int32_t c = t.column_index(column, -1);
        for (int64_t r = 0; r < t.row_count(); ++r) v.push_back(t.getString(static_cast<uint64_t>(r), c));
        return v;
    }

    // GoogleTest makes a new fixture object for each test, and the directory is deleted with it,
    // so records of one test cannot reach another.
    QTemporaryDir m_root;
};

}  // namespace

TEST_F(MergeConnectionsTest, RecordsLoadInNameOrderAndFillConnectors)
{
    // The records are written as 1001, 1000, 1002 on purpose: an order of creation would give 1001
    // first, while the expected order follows the file names.
    addConnection("DatasetConnections", 1001, Hdr::DatasetMethod_KRV);
    addConnection("DatasetConnections", 1000, Hdr::DatasetMethod_Seismic);
    addConnection("DatasetConnections", 1002, "DatasetMethod_HDF5");
    auto merge = open();
    ASSERT_EQ(merge->connection_count(), 2) << "a record of another kind makes no dataset";
    EXPECT_EQ(merge->connection(0)->connection_id(), 1000);
    EXPECT_EQ(merge->connection(1)->connection_id(), 1001);
    Table& c = *merge->m_connectors;
    EXPECT_EQ(columnText(c, "ID"), (std::vector<std::string>{"1,000", "1,001"}));
    EXPECT_EQ(columnText(c, "Storage"), (std::vector<std::string>{"Binary", "Binary"}));
    EXPECT_EQ(columnText(c, "Shot count"), (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(columnText(c, "Station count"), (std::vector<std::string>{"3", "3"}));
    // Two shots recorded by three stations give 2 x 3 = 6 traces in each dataset.
    EXPECT_EQ(columnText(c, "Trace count"), (std::vector<std::string>{"6", "6"}));
    // Both data folders were written with shotGathers true, so the "No" of record 1001 comes from
    // its KRV method and not from its files.
    EXPECT_EQ(columnText(c, "Shot gathers?"), (std::vector<std::string>{"Yes", "No"}));
    // One dataset with gathers is enough to set the flag for the whole merge, since the second has
    // none.
    EXPECT_TRUE(merge->m_hasGathers);
}

TEST_F(MergeConnectionsTest, OlderFoldersAreReadOnlyWhenTheNewerGiveNothing)
{
    // Only a record without "DatasetMethod" in the current folder: no dataset
    // there, so the older folder is read, whatever its records say.
    addConnection("DatasetConnections", 1005, "");
    // This record has neither a method nor a ConnectionID. That it still loads shows that lying in
    // the older folder is enough to settle its kind.
    const std::string older = addConnection("Seismic_DatasetConnections", 0, "");
    auto merge = open();
    // The count of 1 is the older record alone; record 1005 of the current folder adds nothing.
    ASSERT_EQ(merge->connection_count(), 1);
    auto dataset = merge->connection(0);
    EXPECT_EQ(dataset->connection_id(), 1000) << "no ConnectionID";
    EXPECT_EQ(merge->m_connectors->getString(0, 0), "1,000");
    EXPECT_EQ(dataset->trace_count(), 6);

    // The dataset of the older folder knows its file, so an edit is saved.
    EXPECT_EQ(dataset->m_connectionFile.text(), older);
    // The edit is made in memory first and reaches the file through connection_save(). The check
    // below reads the file again, so it cannot pass on the value held by the dataset.
    dataset->connection_data_store()->value_set("TimeShift", "12.5");
    EXPECT_TRUE(dataset->connection_save());
    EXPECT_EQ(
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(older))->value_get("TimeShift", ""),
        "12.5");
}

TEST_F(MergeConnectionsTest, NoRecordsGiveNoConnectionsAndAnEmptySummary)
{
    // SetUp wrote no record, so this opens a merge that has its tables but no connection.
    auto merge = open();
    EXPECT_EQ(merge->connection_count(), 0);
    EXPECT_EQ(merge->m_connectors->row_count(), 0);
    EXPECT_FALSE(merge->m_hasGathers);
    // No connection folder of an older form is made by opening.
    EXPECT_FALSE(VelmoraFileSystem::instance().entry_at(
        VelmoraAppData::root_path_of(mergeFolder() + "/KRV_DatasetConnections")));
}

TEST_F(MergeConnectionsTest, AConnectionRecordNotWholeIsDamageOfTheDatasetsNamingIt)
{
    // Each damage of the second record; the first loads all the same, and no
    // older folder stands in for the damaged record.
    struct Damage {
        // The name labels failures through SCOPED_TRACE. A plain function pointer is used for the
        // action, so the lambdas cannot capture and get both paths as arguments.
        const char* name;
        void (*apply)(const std::string& file, const std::string& outside);
    };
    const Damage damages[] = {
        {"link out of the data root",
         [](const std::string& file, const std::string& outside) {
             // The record is moved, not altered, and a link takes its place. Its content is
             // therefore whole, and the place it leads to is the sole reason to refuse it.
             VELMORA_SETUP(QFile::rename(QString::fromStdString(file), QString::fromStdString(outside)) &&
                           QFile::link(QString::fromStdString(outside), QString::fromStdString(file)));
         }},
        {"a folder",
         [](const std::string& file, const std::string&) {
             // The file has to go first, because a folder cannot be made under a name that is
             // still taken.
             VELMORA_SETUP(QFile::remove(QString::fromStdString(file)) && QDir().mkdir(QString::fromStdString(file)));
         }},
        // Within its first entry: a record is padded with zeros, so half of
        // a small one's file still holds it whole.
        {"cut short",
         [](const std::string& file, const std::string&) {
             QFile f(QString::fromStdString(file));
             VELMORA_SETUP(f.resize(24));
         }},
        {"zero-filled",
         [](const std::string& file, const std::string&) {
             QFile f(QString::fromStdString(file));
             // The size is taken before the open, since opening with WriteOnly truncates the file
             // and would leave 0 to write. The file keeps its length and loses its content.
             const qint64 size = f.size();
             VELMORA_SETUP(f.open(QIODevice::WriteOnly) && f.write(QByteArray(static_cast<int>(size), '\0')) == size);
         }},
        {"empty",
         [](const std::string& file, const std::string&) {
             QFile f(QString::fromStdString(file));
             VELMORA_SETUP(f.resize(0));
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        // In the first pass the folder does not exist yet and there is nothing to remove, which
        // the second condition accepts. Later passes must clear it, because the previous damage
        // may have left a link or a folder under the record's name.
        ASSERT_TRUE(fs.dir_remove(VelmoraAppData::root_path_of(mergeFolder() + "/DatasetConnections")) ||
                    !fs.dir_exists(VelmoraAppData::root_path_of(mergeFolder() + "/DatasetConnections")));
        addConnection("DatasetConnections", 1000, Hdr::DatasetMethod_Seismic);
        const std::string damaged = addConnection("DatasetConnections", 1001, Hdr::DatasetMethod_Seismic);
        // A loadable record is put in the older folder as bait: if the merge fell back to it
        // because of the damage, the count or the IDs below would differ.
        addConnection("Seismic_DatasetConnections", 0, "");
        {
            // The undamaged state is checked first, so the result after the damage can be put down
            // to the damage. The count of 2 also shows that the older record is ignored while the
            // current folder gives datasets. The block ends this merge before the file is changed.
            auto whole = open();
            EXPECT_EQ(whole->connection_count(), 2);
            EXPECT_TRUE(whole->parts_damaged(Program_Merge::Parts_TablesAndDatasets).empty());
        }
        // Made anew in each pass and kept until its end, so the link still has an existing target
        // while the merge is opened.
        QTemporaryDir outside(QString::fromStdString(Tarnwick::Test::systemTempPath()) + "/velmora_outside_XXXXXX");
        d.apply(damaged, outside.path().toStdString() + "/moved.connection");
        auto merge = open();
        ASSERT_EQ(merge->connection_count(), 1);
        EXPECT_EQ(merge->connection(0)->connection_id(), 1000);
        // Both questions about datasets must give exactly one line, and it must name the damaged
        // file, so that a user can find it. The intact record adds no line.
        for (const unsigned parts : {unsigned(Program_Merge::Parts_Datasets), unsigned(Program_Merge::Parts_StoredDatasets)}) {
            const std::vector<std::string> lines = merge->parts_damaged(parts);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("DatasetConnections/id_1001.connection"), std::string::npos) << lines[0];
        }
        // The shot and station tables were not touched, so asking for the tables alone must not
        // bring up the damaged record.
        EXPECT_TRUE(merge->parts_damaged(Program_Merge::Parts_Tables).empty());
    }
}

// ---------------------------------------------------------------------------
// Gathers and picks across connections
// ---------------------------------------------------------------------------

TEST_F(MergeConnectionsTest, ShotGatherComesFromBothDatasetsAndAPickSurvivesReopening)
{
    addConnection("DatasetConnections", 1000, Hdr::DatasetMethod_Seismic);
    addConnection("DatasetConnections", 1001, Hdr::DatasetMethod_Seismic);
    {
        // The block releases the merge before the child process opens the same files, so the child
        // depends on what was saved.
        auto merge = open();
        ASSERT_EQ(merge->connection_count(), 2);
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        merge->gather(g, 1000, "Shot", true, names, true);
        ASSERT_EQ(g->traceCount(), 6) << "three traces from each dataset";
        EXPECT_EQ(g->m_options->value_get("Plane", ""), "Shot");
        std::vector<int64_t> connections;
        for (int32_t i = 0; i < 6; ++i) connections.push_back(g->getHeaderInt64(i, "Trace", "ConnectionID"));
        // The traces of the first connection come before those of the second. Trace 5 of the
        // gather is therefore trace 5 - 3 = 2 of dataset 1001, which the pick below relies on.
        EXPECT_EQ(connections, (std::vector<int64_t>{1000, 1000, 1000, 1001, 1001, 1001}));
        EXPECT_TRUE(g->headerExists("Trace", "Offset"));
        EXPECT_EQ(g->getHeader(0, "Shot", "ShotID"), 1000);

        // The last trace (dataset 1001, counter 2) gets a new pick.
        const int32_t pick = g->headerIndex("Trace", "Pick_User");
        ASSERT_GE(pick, 0);
        // The value and the flag are set on the trace held by the gather, and gather_picks_save()
        // finds them there. The flag marks the trace as changed and is cleared by the save, as the
        // last check of this block shows.
        auto t = g->getTrace(5, false);
        t->setHeader(pick, 321.5);
        t->setFlag("PickModified", true);
        // The spy has to exist before the save, because it records just the signals emitted after
        // its construction.
        QSignalSpy spy(merge.get(), &Program_Merge::signal_picks_modified);
        EXPECT_TRUE(merge->gather_picks_save(g, "Pick_User", true));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_FALSE(t->getFlag("PickModified", true));
    }
    // Another process of the same user (the same home, so the same data
    // roots) opens the merge and finds the pick.
    const auto child =
        Tarnwick::Test::runSelf("MergeConnectionsChild.ReadsThePickSavedByItsParent",
                                {"MERGE_ROOT=" + root(), "VELMORA_TEST_HOME=" + Tarnwick::Test::testHome()});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // The exit code alone proves little: a skipped test, or a filter that matches none, also ends
    // with 0. The text shows that one test really ran and passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// Uses no fixture, because SetUp would make a fresh root; the parent passes its own root in the
// environment instead.
TEST(MergeConnectionsChild, ReadsThePickSavedByItsParent)
{
    // In an ordinary run of the test program there is no parent's merge to read, so the test skips
    // itself.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string root = qgetenv("MERGE_ROOT").toStdString();
    Program_Merge merge("Line1", VelmoraAppData::data_root(root), false, -9999);
    ASSERT_EQ(merge.connection_count(), 2);
    auto g = std::make_shared<Gather>();
    std::vector<std::string> names;
    merge.gather(g, 1000, "Shot", true, names, true);
    ASSERT_EQ(g->traceCount(), 6);
    EXPECT_FLOAT_EQ(g->getHeader(5, "Trace", "Pick_User"), 321.5f);
    // Traces 2 and 5 have the same counter, 2, in their own datasets. A pick stored by counter
    // without regard to the connection would show 321.5 here too; the stored value is 100 + 2 =
    // 102.
    EXPECT_FLOAT_EQ(g->getHeader(2, "Trace", "Pick_User"), 102.0f) << "the other dataset's trace is unchanged";
}

TEST_F(MergeConnectionsTest, UnknownIDsKillsColumnsAndHistory)
{
    addConnection("DatasetConnections", 1000, Hdr::DatasetMethod_Seismic);
    addConnection("DatasetConnections", 1001, Hdr::DatasetMethod_KRV);
    auto merge = open();
    ASSERT_EQ(merge->connection_count(), 2);

    // The first pair has an ID that is in no table, the second a known ID with the plane in lower
    // case, so plane names are matched with their case. Both give an empty gather marked "Error"
    // with ID -9999, which callers can test for.
    for (const auto& [id, plane] : std::vector<std::pair<int64_t, std::string>>{{4711, "Shot"}, {1000, "shot"}}) {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        merge->gather(g, id, plane, true, names, true);
        EXPECT_EQ(g->traceCount(), 0) << plane << id;
        EXPECT_EQ(g->m_options->value_get("Plane", ""), "Error");
        EXPECT_EQ(g->m_options->value_get_int64("ID", 0), -9999);
    }

    QSignalSpy killed(merge.get(), &Program_Merge::signal_traces_killed);
    merge->traces_kill({}, true);
    EXPECT_EQ(killed.count(), 0) << "an empty list emits nothing";
    merge->traces_kill({{1001, 4}}, true);
    ASSERT_EQ(killed.count(), 1);
    VELMORA_SETUP(merge->trace_column_add("Pick_A"));
    // Pick_User came with the data folders and Pick_A was added just now, yet Pick_A is listed
    // first: the names are not in order of creation.
    EXPECT_EQ(merge->pick_column_names(), (std::vector<std::string>{"Pick_A", "Pick_User"}));

    // History: appended rows reach the file.
    EXPECT_TRUE(merge->pickModHistory_append("Pick_A", "Picked", "June_01_2026_10_00_00.txt"));
    // The file is read directly first, past the merge, to show that the append was written; the
    // merge's own loader must then find the same single row.
    auto history =
        VelmoraFileSystem::instance().table_read(VelmoraAppData::root_path_of(mergeFolder() + "/PickModHistory.tbl"));
    ASSERT_EQ(history->row_count(), 1);
    EXPECT_EQ(history->getString(0, history->column_index("Name", -1)), "Pick_A");
    EXPECT_EQ(merge->pickModHistory_load()->row_count(), 1);

    // One entry belongs to connection 1000 and the other to 9999, which does not exist. Applying
    // the batch still succeeds and empties it, so an entry without a home does not stay behind to
    // be tried again.
    auto batch = StreamBatchPickData::create("Pick_A");
    batch->add(1000, 0, 55.0f);
    batch->add(9999, 0, 55.0f);
    EXPECT_TRUE(merge->trace_modifications_apply(batch));
    EXPECT_TRUE(batch->m_entries.empty()) << "also the entry no connection has";
}

TEST_F(MergeConnectionsTest, EachDatasetMethodMakesItsOwnKind)
{
    // The records of the project and database kinds name nothing loadable
    // here: the datasets exist (and report their failed loads) all the same.
    addConnection("DatasetConnections", 1000, Hdr::DatasetMethod_Seismic);
    addConnection("DatasetConnections", 1001, Hdr::DatasetMethod_KRV);
    addConnection("DatasetConnections", 1002, Hdr::DatasetMethod_Cardovane);
    addConnection("DatasetConnections", 1003, Hdr::DatasetMethod_SQLite);
    // The failed loads write to standard output while the merge opens. Capturing it keeps the test
    // log readable, and the capture has to be ended before another one can start.
    testing::internal::CaptureStdout();
    auto merge = open();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(merge->connection_count(), 4);
    // A dynamic_cast to a pointer gives null for another type, so each line checks the real class.
    // The indexes follow the record names: 0 is 1000 and 3 is 1003.
    EXPECT_TRUE(dynamic_cast<Dataset_Binary_Seismic*>(merge->connection(0).get()));
    EXPECT_TRUE(dynamic_cast<Dataset_Binary_Picks*>(merge->connection(1).get()));
    EXPECT_TRUE(dynamic_cast<Dataset_Cardovane*>(merge->connection(2).get()));
    EXPECT_TRUE(dynamic_cast<Dataset_Sqlite*>(merge->connection(3).get()));
}

// ---------------------------------------------------------------------------
// Analysis disk tables
// ---------------------------------------------------------------------------

TEST_F(MergeConnectionsTest, AnalysisTablesOnePerConnectionInOrderAndGoneWhenReleased)
{
    addConnection("DatasetConnections", 1000, Hdr::DatasetMethod_Seismic);
    addConnection("DatasetConnections", 1001, Hdr::DatasetMethod_Seismic);
    auto merge = open();
    ASSERT_EQ(merge->connection_count(), 2);

    // Tomography: every trace is nearer than a quarter of the maximum offset.
    std::vector<std::shared_ptr<DiskTable_Base>> tomo;
    merge->disk_table_dt(tomo, "Pick_User", 4, 0.0, 1000.0, 1.5f);
    ASSERT_EQ(tomo.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(tomo[i]);
        ASSERT_EQ(tomo[i]->m_totalRows, 6) << i;
        const int32_t id = tomo[i]->column_index("ConnectionID");
        const int32_t b = tomo[i]->column_index("TraceRowB");
        const int32_t pick = tomo[i]->column_index("Pick");
        for (int64_t r = 0; r < 6; ++r) {
            // Table i has to hold the rows of connection i alone, even though the tables are
            // filled by threads that may end in a different order.
            EXPECT_EQ(tomo[i]->getInt32(r, id), 1000 + static_cast<int32_t>(i));
            EXPECT_EQ(tomo[i]->getInt32(r, b), r);
            // The stored picks are 100 + row, and the 1.5 given in the call is added to them: row
            // 0 gives 101.5 and row 5 gives 106.5.
            EXPECT_FLOAT_EQ(tomo[i]->getFloat(r, pick), 101.5f + static_cast<float>(r));
        }
    }

    // Delay time: refractor 1 from 0 to 15; the trace at offset 20 lies on
    // no branch. The caller's set is not shared with the threads.
    auto branch = std::make_shared<Branch>();
    auto location = std::make_shared<BranchLocation>(1000.0, 5000.0);
    location->m_flags->set(1, true);
    location->m_maxOffset->set(uint64_t(1), 15.0f);
    branch->m_list.push_back(location);
    std::vector<std::shared_ptr<DiskTable_Base>> dt;
    merge->disk_table_dt(dt, "Pick_User", 1, branch);
    ASSERT_EQ(dt.size(), 2u);
    // The offsets are 0, 10, 20 for shot 1000 and 10, 0, 10 for shot 1001. With the limit at 15
    // the 20 drops out, which leaves 5 of 6 rows.
    for (const auto& t : dt) EXPECT_EQ(t->m_totalRows, 5);
    EXPECT_EQ(branch->m_list.size(), 1u);

    // The path is copied out while the table still exists, because the check after the release
    // needs it.
    const RootPath folder = static_cast<DiskTable&>(*dt[0]).m_folder;
    ASSERT_TRUE(VelmoraFileSystem::instance().dir_exists(folder));
    // The vector holds the last references, so clearing it destroys the tables, and their folder
    // goes with them. A reference kept elsewhere would leave the folder on disk.
    dt.clear();
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(folder));
}

// ---------------------------------------------------------------------------
// DX/DY sorts and caches across connections
// ---------------------------------------------------------------------------

namespace {

// A dataset that hands out the fold maps it keeps, as the real kinds do.
class SortDataset : public Tarnwick::Test::EmptyDataset {
public:
    // The map may be null, which stands for a dataset that has no sort to give.
    SortDataset(std::vector<std::string> names, std::shared_ptr<DeltaX_DeltaY_Sort_Map> map)
        : EmptyDataset(nullptr), m_names(std::move(names)), m_map(std::move(map))
    {
    }
    std::vector<std::string> dxdy_check_map() override { return m_names; }
    // The name is ignored and the kept pointer itself is returned, not a copy. A merge that summed
    // into it would therefore change this dataset's map, which the test can see.
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_info(const std::string&) override { return m_map; }
    void gather_cache_clear() override { ++m_clears; }
    // Each load appends its letter, so the string shows both how often and in which order the two
    // were called.
    void lookup_random_shot_load() override { m_loads += "S"; }
    void lookup_random_station_load() override { m_loads += "R"; }

    std::vector<std::string> m_names;
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> m_map;
    int m_clears = 0;
    std::string m_loads;
};

std::shared_ptr<DeltaX_DeltaY_Sort_Map> foldMap(int32_t binSize, const std::map<std::pair<int32_t, int32_t>, int64_t>& fold)
{
    // Only the fold is filled in here, with (x index, y index) as key and the count as value. The
    // index range of a sum has to come from the merge.
    auto m = std::make_shared<DeltaX_DeltaY_Sort_Map>(binSize);
    m->m_fold = fold;
    return m;
}

}  // namespace

TEST_F(MergeConnectionsTest, DxDySortsAreListedOnceAndSummedIntoACopy)
{
    auto first = foldMap(10, {{{0, 0}, 2}, {{1, 2}, 3}});
    auto second = foldMap(10, {{{1, 2}, 4}, {{-3, 5}, 1}});
    // This bin size differs from the 10 of the other maps. Its large count of 100 would stand out
    // if it were added: cell (0, 0) would hold 102 and not 2.
    auto otherBin = foldMap(20, {{{0, 0}, 100}});
    // No records were written, so the merge starts without connections and holds just the datasets
    // pushed below.
    auto merge = open();
    std::vector<std::shared_ptr<SortDataset>> datasets = {
        std::make_shared<SortDataset>(std::vector<std::string>{"b", "a"}, first),
        std::make_shared<SortDataset>(std::vector<std::string>{"a", "c"}, nullptr),
        std::make_shared<SortDataset>(std::vector<std::string>{}, otherBin),
        std::make_shared<SortDataset>(std::vector<std::string>{"c"}, second),
    };
    for (const auto& d : datasets) merge->m_connections.push_back(d);

    // The names keep the order in which they are first met: "b" and "a" from the first dataset,
    // then "c"; the repeats are dropped and nothing is sorted.
    EXPECT_EQ(merge->dxdy_list(), (std::vector<std::string>{"b", "a", "c"}));

    auto sum = merge->dxdy_get("a");
    ASSERT_TRUE(sum);
    EXPECT_NE(sum, first);
    using Fold = std::map<std::pair<int32_t, int32_t>, int64_t>;
    // Cell (1, 2) is 3 + 4 = 7, while the other two cells come from one map each. The null map and
    // the one with bin size 20 are passed over. The fourth dataset lists just "c" but counts for
    // "a", because its dxdy_info() answers to whatever name is asked.
    EXPECT_EQ(sum->m_fold, (Fold{{{-3, 5}, 1}, {{0, 0}, 2}, {{1, 2}, 7}}));
    EXPECT_EQ(sum->m_minIndexX, -3);
    EXPECT_EQ(sum->m_maxIndexY, 5);
    // The dataset's own map is as it was, so a second call sums the same.
    EXPECT_EQ(first->m_fold, (Fold{{{0, 0}, 2}, {{1, 2}, 3}}));
    EXPECT_EQ(merge->dxdy_get("a")->m_fold, sum->m_fold);

    // The local vector still owns the datasets, so they outlive this and can be put back. With no
    // dataset left, the result is null and not an empty map.
    merge->m_connections.clear();
    EXPECT_FALSE(merge->dxdy_get("a"));

    for (const auto& d : datasets) merge->m_connections.push_back(d);
    QSignalSpy spy(merge.get(), &Program_Merge::shot_station_lookup_modified);
    merge->gather_cache_clear_all();
    merge->lookups_random_load_all();
    // One signal for the whole merge, not one for each of the four datasets, so listeners refresh
    // once.
    EXPECT_EQ(spy.count(), 1);
    for (const auto& d : datasets) {
        EXPECT_EQ(d->m_clears, 1);
        EXPECT_EQ(d->m_loads, "SR") << "shots, then stations";
    }
}
