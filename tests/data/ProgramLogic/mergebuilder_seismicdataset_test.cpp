/*
 * Drives the merge builder end to end on real folders below a temporary root. The fixture writes
 * small datasets, a test puts their paths into a builder's lists and calls build(), then checks
 * the result twice: through the merge left open in m_merge and through the files below Merges.
 * Tests that need to see what was stored drop m_merge first and open the merge again by name.
 * Failing builds are judged by three things together: the return value, the reports collected
 * while they ran, and what is left on disk.
 */
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Ints = std::vector<int64_t>;

// Short name for the one file system object of the process. State set through it, such as the
// declared write folders, outlives a block and has to be taken back by the test that set it.
VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Fixture of the builder tests. GoogleTest makes a new one for each test, so names such as "A" or
// "Survey" can recur between tests without meeting. Within one test the root is shared, which is
// why loops add an index or the case's text to their dataset names.
class MergeBuilderTest : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    std::string mergeFolder(const std::string& name) const { return root() + "/Merges/" + name; }

    // The test dataset folder (shots 10, 11 and stations 20..22 on line 1, six
    // traces, shot gathers) as a finished seismic dataset; `edit` changes its
    // shot table before it is stored.
    std::string binaryDataset(const std::string& name, const std::function<void(Table&)>& edit = nullptr,
                              const char* method = Hdr::DatasetMethod_Seismic)
    {
        // The steps build on each other: the plain folder comes first, then the edited shot table
        // replaces its shot.bin, and the information record is saved last. The edit works on a new
        // pointTable, not on the table read back, so the stored shots are that table plus the
        // edit. Without an edit the shot.bin of writeDatasetFolder stays.
        const std::string folder = root() + "/Datasets/" + name;
        writeDatasetFolder(folder);
        if (edit) {
            auto shots = pointTable("Shot", 10, 2);
            edit(*shots);
            VELMORA_SETUP(fs().table_save(VelmoraAppData::root_path_of(folder + "/shot.bin"), shots));
        }
        // The builder relies on this record: without Order, or with a TraceCount of 0, it refuses
        // the dataset, as RefusedBuildsLeaveNoMerge shows. The count of 6 is 2 shots times 3
        // stations and has to follow the geometry if that changes.
        auto info = std::make_shared<DataStore>();
        info->value_set("Order", "Shot");
        info->value_set("HasSeismic", "1");
        info->value_set("DatasetMethod", method);
        info->value_set("TraceCount", "6");
        VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/information"), info));
        return folder;
    }

    // The same geometry and traces as an SQLite dataset file.
    std::string sqliteDataset(const std::string& name)
    {
        // The database lies directly in the root, not below Datasets, so it cannot meet a binary
        // dataset folder of the same name.
        const std::string file = root() + "/" + name + ".db";
        SqliteShared& sql = SqliteShared::instance();
        auto trace = std::make_shared<Table>("Trace", 6);
        const int32_t c = trace->column_add("Counter", ColumnType::Int64);
        const int32_t s = trace->column_add("ShotID", ColumnType::Int32);
        const int32_t r = trace->column_add("StationID", ColumnType::Int32);
        // Traces run through the stations of one shot before the next shot starts. Trace 4 gets
        // shot 10 + 4 / 3 = 11 and station 20 + 4 % 3 = 21.
        for (int32_t i = 0; i < 6; ++i) {
            trace->putInt64(static_cast<uint64_t>(i), c, i);
            trace->putInt32(static_cast<uint64_t>(i), s, 10 + i / 3);
            trace->putInt32(static_cast<uint64_t>(i), r, 20 + i % 3);
        }
        EXPECT_TRUE(sql.createTable(VelmoraAppData::root_path_of(file), trace, true));
        EXPECT_TRUE(sql.createTable(VelmoraAppData::root_path_of(file), pointTable("Shot", 10, 2), true));
        EXPECT_TRUE(sql.createTable(VelmoraAppData::root_path_of(file), pointTable("Station", 20, 3), true));
        sql.buffer_table_create(VelmoraAppData::root_path_of(file), "ShotGather", SqliteShared::BlobKey::ID);
        // One blob per shot, stored under the shot's own ID, holding the trace counters of that
        // shot. For shot = 1 these are 3, 4 and 5 under ID 11, which must agree with the ShotID
        // column written above.
        for (int32_t shot = 0; shot < 2; ++shot) {
            auto blob = std::make_shared<Buffer>(64);
            sql.gather_table_append(blobGather({3 * shot, 3 * shot + 1, 3 * shot + 2}), blob, "Shot");
            EXPECT_TRUE(sql.buffer_id_write(VelmoraAppData::root_path_of(file), "ShotGather", 10 + shot, blob));
        }
        // The same kind of record that a binary dataset keeps in its information file, here stored
        // in the database under the label "Information". DatasetMethod is what tells the two kinds
        // apart in the merge's connection records.
        auto info = std::make_shared<DataStore>();
        info->value_set("Order", "Shot");
        info->value_set("DatasetMethod", Hdr::DatasetMethod_SQLite);
        info->value_set("TraceCount", "6");
        EXPECT_TRUE(sql.buffer_label_write_datastore(VelmoraAppData::root_path_of(file), "Buffer", "Information", info));
        return file;
    }

    // Reads a connection record from disk, so it shows what was stored and not what an open merge
    // holds in memory. IDs count up from 1000 in the order the builder takes the datasets.
    std::shared_ptr<DataStore> connection(const std::string& merge, int id)
    {
        return fs().dataStore_read(VelmoraAppData::root_path_of(mergeFolder(merge) + "/DatasetConnections/id_" +
                                                                std::to_string(id) + ".connection"));
    }

    // The ID is the merge's own shot number, counted from 1000, not the dataset's 10 or 11. The
    // same ID can bring traces of several datasets when they share a shot.
    static std::shared_ptr<Gather> shotGather(Program_Merge& merge, int64_t id)
    {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        merge.gather(g, id, "Shot", true, names, true);
        return g;
    }
    // One entry per trace in gather order, so a single comparison with the expected list checks
    // the number of traces, their source and their order.
    static Ints connectionIDs(const std::shared_ptr<Gather>& g)
    {
        Ints ids;
        for (int32_t i = 0; i < g->traceCount(); ++i) ids.push_back(g->getHeaderInt64(i, "Trace", "ConnectionID"));
        return ids;
    }
    // A column that does not exist gives an empty list instead of a read with index -1, so the
    // comparison in the test fails with a readable difference.
    static Ints column(const Table& t, const char* name)
    {
        Ints v;
        const int32_t c = t.column_index(name, -1);
        for (int64_t r = 0; c >= 0 && r < t.row_count(); ++r) v.push_back(t.getInt64(static_cast<uint64_t>(r), c));
        return v;
    }

    // Removes the folder and its contents when the fixture is destroyed. Builders and merges are
    // locals of the test body, so they are closed before that happens.
    QTemporaryDir m_root;
};

// Easting of the first shot moved by `dx`.
std::function<void(Table&)> moveFirstShot(double dx)
{
    // dx is captured by value because the returned function runs after this call has ended. Row 0
    // alone is moved; the second shot keeps its place, so a dataset edited this way differs from
    // the plain one at a single point.
    return [dx](Table& t) {
        const int32_t e = t.column_index(Hdr::Easting, -1);
        t.putDouble(0, e, t.getDouble(0, e) + dx);
    };
}

}  // namespace

// The plain case the others vary: one dataset, no clash, so no line shift. The dataset's shots 10
// and 11 are renumbered 1000 and 1001 and its stations 20 to 22 become 1000 to 1002.
TEST_F(MergeBuilderTest, OneDatasetBecomesAnOpenedMergeServingItsGathers)
{
    MergeBuilder_SeismicDataset b;
    b.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset("A"))};
    // The data root is the folder above Merges. The build makes Merges/Survey below it and leaves
    // the finished merge open in m_merge.
    ASSERT_TRUE(b.build("Survey", VelmoraAppData::data_root(root()), 50.0, "Feet"));
    ASSERT_TRUE(b.m_merge);
    Program_Merge& merge = *b.m_merge;
    ASSERT_EQ(merge.connection_count(), 1);
    EXPECT_EQ(column(*merge.shot_table(), "ShotID"), (Ints{1000, 1001}));
    // A new merge starts with no shot killed and with polarity 1 for its stations; later edits of
    // a merge start from these values.
    EXPECT_EQ(column(*merge.shot_table(), "Killed"), (Ints{0, 0}));
    EXPECT_EQ(column(*merge.station_table(), "Polarity"), (Ints{1, 1, 1}));
    // Merge shot 1001 is the dataset's shot 11. Its three traces come from connection 1000, and
    // the trace at index 2 belongs to station 22, the third one, hence 1002.
    auto g = shotGather(merge, 1001);
    EXPECT_EQ(connectionIDs(g), (Ints{1000, 1000, 1000}));
    EXPECT_EQ(g->getHeaderInt64(2, "Trace", "StationID"), 1002) << "merge station IDs start at 1000 too";

    // Numbers are compared as text here, which also pins how they are written: a zero shift is
    // stored as "0" and not left out, since the default is an empty text.
    auto c = connection("Survey", 1000);
    EXPECT_EQ(c->value_get("Path", ""), b.m_binaryDatasets[0].text());
    EXPECT_EQ(c->value_get("DatasetMethod", ""), Hdr::DatasetMethod_Seismic);
    EXPECT_EQ(c->value_get("LineShiftShot", ""), "0");
    EXPECT_EQ(c->value_get("LineShiftStation", ""), "0");
    EXPECT_EQ(c->value_get("ConnectionID", ""), "1000");
    EXPECT_EQ(c->value_get("Order", ""), "Shot");

    // Read from the file and not from the open merge, so the loop proves that the description was
    // stored. The default "missing" cannot be taken for one of the expected values.
    auto d = fs().dataStore_read(VelmoraAppData::root_path_of(mergeFolder("Survey") + "/Description.file"));
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"TraceCount", "6"},
             {"ShotCount", "2"},
             {"StationCount", "3"},
             {"Units", "Feet"},
             {"DataSource", "Seismic_Prestack"},
             {"DatasetMethod", Hdr::DatasetMethod_Seismic},
             {"Order", "Shot"}})
        EXPECT_EQ(d->value_get(key, "missing"), value) << key;
    // The table backups are folders while the model grid and its corners are plain files, so the
    // two loops ask different questions of the file system.
    for (const char* entry : {"ShotTable_BACKUP", "StationTable_BACKUP"})
        EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(mergeFolder("Survey") + "/" + entry))) << entry;
    for (const char* entry : {"Model", "grid.csv"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(mergeFolder("Survey") + "/" + entry))) << entry;
    // The number given to build() ends up as the horizontal node spacing of the model grid.
    EXPECT_DOUBLE_EQ(merge.model_grid()->nodeSpacingH(), 50.0);
}

// The build stores each dataset's connection tables with its record; an
// opening only reads the record, also one of an older merge without them,
// whose tables it works out in memory.
TEST_F(MergeBuilderTest, OpeningTheMergeLeavesItsConnectionRecordAsItFoundIt)
{
    MergeBuilder_SeismicDataset b;
    b.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset("A"))};
    ASSERT_TRUE(b.build("Survey", VelmoraAppData::data_root(root()), 50.0, "Feet"));
    // Closes the builder's own merge, so the openings below start from the stored files.
    b.m_merge.reset();
    const std::string file = mergeFolder("Survey") + "/DatasetConnections/id_1000.connection";
    const auto built = connection("Survey", 1000);
    for (const char* key : {"ShotConn", "StationConn"}) EXPECT_TRUE(built->buffer_exists(key)) << key;

    // The order matters: the first round opens the record as built, the second strips the stored
    // tables from it on disk. Turned round, the record as built would no longer be there to open.
    for (const bool older : {false, true}) {
        if (older) {
            built->buffer_remove("ShotConn");
            built->buffer_remove("StationConn");
            ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(file), built));
        }
        // Taken after the older record has been saved, so the comparison at the end of the round
        // covers the opening and the gather read alone.
        const std::vector<uint8_t> before = readBytes(file);
        // A job that may write only elsewhere opens the merge.
        fs().writes_declare({root() + "/Exports/"}, VelmoraAppData::program_folders(), "Reader");
        // Starts collecting after the setup, so messages of the build or of the save above are not
        // counted against the opening.
        const Reports reports;
        {
            // The merge lives in a block of its own so that its destructor also runs while writing
            // is limited to Exports. A write on closing would then be noticed just like one on
            // opening.
            Program_Merge merge("Survey", VelmoraAppData::data_root(root()), false, -9999);
            ASSERT_EQ(merge.connection_count(), 1) << older;
            EXPECT_EQ(connectionIDs(shotGather(merge, 1001)), (Ints{1000, 1000, 1000})) << older;
        }
        // The declaration belongs to the shared file system object, so it must be taken back
        // before the second round saves the older record into the merge folder.
        fs().writes_undeclare();
        EXPECT_EQ(reports.messages(), std::vector<std::string>{}) << older;
        EXPECT_TRUE(readBytes(file) == before) << older;
    }
}

TEST_F(MergeBuilderTest, TwoDatasetsShareOrPartTheirLinesByDistance)
{
    // The first shot of the second dataset lies `dx` from the first's.
    struct Case {
        // shift1 and shift2 are the line shifts expected for the first and the second dataset.
        // connectionsOfShot1000 lists the source of each trace in the merge's first shot, so its
        // length tells whether the datasets share that shot.
        double dx;
        int64_t shift1, shift2;
        Ints shots;
        Ints connectionsOfShot1000;
    };
    const std::vector<Case> cases = {
        {5.0, 0, 0, {1000, 1001}, {1000, 1000, 1000, 1001, 1001, 1001}},
        {11.0, 1000000, 2000000, {1000, 1001, 1002, 1003}, {1000, 1000, 1000}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        // Both cases build below the same root, so the index keeps the datasets and the merge of
        // one from meeting those of the other.
        const std::string name = "Pair" + std::to_string(i);
        MergeBuilder_SeismicDataset b;
        b.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset(name + "A")), VelmoraAppData::root_path_of(binaryDataset(name + "B", moveFirstShot(k.dx)))};
        ASSERT_TRUE(b.build(name, VelmoraAppData::data_root(root()), 25.0, "Meters")) << k.dx;
        EXPECT_EQ(b.m_lineShifts, (Ints{k.shift1, k.shift2})) << k.dx;
        // The default of -1 cannot pass for an expected shift, as those are 0 or more, so a record
        // without the key fails here. One record is asked for its shot shift and the other for its
        // station shift.
        EXPECT_EQ(connection(name, 1000)->value_get_int64("LineShiftShot", -1), k.shift1);
        EXPECT_EQ(connection(name, 1001)->value_get_int64("LineShiftStation", -1), k.shift2);
        Program_Merge& merge = *b.m_merge;
        EXPECT_EQ(column(*merge.shot_table(), "ShotID"), k.shots) << k.dx;
        EXPECT_EQ(connectionIDs(shotGather(merge, 1000)), k.connectionsOfShot1000) << k.dx;
        // Four shots mean the lines were parted. Shot 1003 is then the second shot of the second
        // dataset, so its traces all carry connection 1001.
        if (k.shots.size() == 4) {
            EXPECT_EQ(column(*merge.shot_table(), "LineNumber"), (Ints{1000001, 1000001, 2000001, 2000001}));
            EXPECT_EQ(connectionIDs(shotGather(merge, 1003)), (Ints{1001, 1001, 1001}));
        }
    }
}

// Binary datasets are numbered before SQLite ones, whatever the order in which the two lists are
// filled: the SQLite list is set first here and still gets connection 1001.
TEST_F(MergeBuilderTest, BinaryAndSqliteDatasetsMakeAHybridMerge)
{
    MergeBuilder_SeismicDataset b;
    b.m_sqliteDatasets = {VelmoraAppData::root_path_of(sqliteDataset("Lite"))};
    b.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset("A"))};
    ASSERT_TRUE(b.build("Mixed", VelmoraAppData::data_root(root()), 25.0, "Meters"));
    // The merge as a whole is marked hybrid, while each connection record keeps the method of its
    // own dataset, which is what tells how its traces are to be read.
    EXPECT_EQ(b.m_datasetMethod, Hdr::DatasetMethod_Hybrid);
    EXPECT_EQ(connection("Mixed", 1000)->value_get("DatasetMethod", ""), Hdr::DatasetMethod_Seismic);
    EXPECT_EQ(connection("Mixed", 1001)->value_get("DatasetMethod", ""), Hdr::DatasetMethod_SQLite);
    Program_Merge& merge = *b.m_merge;
    ASSERT_EQ(merge.connection_count(), 2);
    // Both datasets have the same geometry and so share their shots: 6 + 6 traces in all, and shot
    // 1001 brings 3 traces from either side, connection 1000 first.
    EXPECT_EQ(merge.dataStore()->value_get("TraceCount", ""), "12");
    EXPECT_EQ(connectionIDs(shotGather(merge, 1001)), (Ints{1000, 1000, 1000, 1001, 1001, 1001}));
}

// A merge lists the connection records it is made of: one of them missing,
// or one there that it does not list, is damage naming it, never a merge of
// other datasets. A merge of an older version lists none and opens with the
// records it has.
TEST_F(MergeBuilderTest, AListedConnectionRecordMissingIsDamageAndAnUnlistedMergeOpensAsBefore)
{
    using Edit = std::function<void(const RootPath& records, DataStore& description)>;
    // The existence check, not the result of file_remove, decides whether the setup worked. A
    // failing ASSERT leaves this lambda and not the test around it; the case then goes on with the
    // failure recorded.
    const auto remove1001 = [](const RootPath& records) {
        fs().file_remove(records.child("id_1001.connection"));
        ASSERT_FALSE(fs().file_exists(records.child("id_1001.connection")));
    };
    // The new file has the contents of record 1001, so it is a readable record and stands out by
    // its file name alone.
    const auto copy1001To1002 = [](const RootPath& records) {
        ASSERT_TRUE(fs().dataStore_save(records.child("id_1002.connection"),
                                        fs().dataStore_read(records.child("id_1001.connection"))));
    };
    // An edit gets the folder of the connection records and the description as loaded in memory.
    // It changes files directly but the description just in memory; the loop stores that
    // afterwards. datasets is the number of connections the opened merge should have.
    struct Case {
        const char* what;
        Edit edit;
        int datasets;
        const char* damage;  // empty: none
    };
    // The first four cases keep the list, so a departure from it is damage and yet the listed
    // records that are there still open. The last two drop the list, so the records found decide
    // the count: 2 - 1 = 1 after a removal and 2 + 1 = 3 after a copy, without damage.
    const std::vector<Case> cases = {
        {"a listed record missing", [&](const RootPath& r, DataStore&) { remove1001(r); }, 1,
         "DatasetConnections/id_1001.connection is missing"},
        // A list naming what the program never makes is the description's
        // damage (the name is not looked up).
        {"a list naming another folder's record",
         [](const RootPath&, DataStore& d) {
             // The first two names stay valid, so two datasets still open. The third points out of
             // the folder and has to be reported by its form, although no such file exists.
             d.value_set(Hdr::DatasetConnectionList,
                         "id_1000.connection,id_1001.connection,../Other/id_1000.connection");
         },
         2, "Description.file lists a connection record this program does not make"},
        {"a record there and not listed", [&](const RootPath& r, DataStore&) { copy1001To1002(r); }, 2,
         "DatasetConnections/id_1002.connection is not one of the merge's (its description does not list it)"},
        // Only the current folder is the builder's: a record in an older
        // folder of a listing merge is none of its own.
        {"a record in an older folder",
         [](const RootPath& r, DataStore&) {
             // The record goes into a sibling of the current connection folder. It must not raise
             // the count above 2, but the report has to name that older folder so that the user
             // can find the file.
             const RootPath older = r.parent().child(Hdr::Seismic_DatasetConnections);
             ASSERT_TRUE(fs().dir_create(older));
             ASSERT_TRUE(fs().dataStore_save(older.child("id_1001.connection"),
                                             fs().dataStore_read(r.child("id_1001.connection"))));
         },
         2,
         "Seismic_DatasetConnections/id_1001.connection is not one of the merge's (its description does not list "
         "it)"},
        {"an older merge, a record removed",
         [&](const RootPath& r, DataStore& d) {
             remove1001(r);
             // Taking the key out is what turns the description into one of an older merge.
             // Without this the same missing record would be damage, as in the first case.
             d.value_remove(Hdr::DatasetConnectionList);
         },
         1, ""},
        {"an older merge, a record added",
         [&](const RootPath& r, DataStore& d) {
             copy1001To1002(r);
             d.value_remove(Hdr::DatasetConnectionList);
         },
         3, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        const std::string name = "Mixed" + std::to_string(i);
        MergeBuilder_SeismicDataset b;
        b.m_sqliteDatasets = {VelmoraAppData::root_path_of(sqliteDataset("Lite" + std::to_string(i)))};
        b.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset("A" + std::to_string(i)))};
        ASSERT_TRUE(b.build(name, VelmoraAppData::data_root(root()), 25.0, "Meters")) << k.what;
        // The merge has to be closed before its files are changed, so that the opening below meets
        // the edited state from disk.
        b.m_merge.reset();
        const RootPath merge = VelmoraAppData::root_path_of(mergeFolder(name));
        const RootPath description = merge.child(Hdr::DescriptionFile);
        auto stored = fs().dataStore_read(description);
        ASSERT_TRUE(stored) << k.what;
        // Pins the stored form of the list: file names in order of their IDs, parted by a comma
        // without a space. The edited list in the cases above is written in the same form.
        EXPECT_EQ(stored->value_get(Hdr::DatasetConnectionList, ""), "id_1000.connection,id_1001.connection");
        // The edit comes before the save because the change to the list exists in memory until
        // then.
        k.edit(merge.child(Hdr::DatasetConnections), *stored);
        ASSERT_TRUE(fs().dataStore_save(description, stored)) << k.what;

        // Keeps what the opening prints out of the test output. GoogleTest allows one capture of
        // stdout at a time, so it has to be ended before the next round starts another.
        testing::internal::CaptureStdout();
        std::vector<std::string> lines, tableLines;
        // Starts at a count no merge can have. The results are copied out of the block because the
        // merge is closed at its end, while stdout is still captured.
        int datasets = -1;
        {
            Program_Merge opened(name, VelmoraAppData::data_root(root()), false, -9999);
            datasets = opened.connection_count();
            lines = opened.parts_damaged(Program_Merge::Parts_StoredDatasets);
            // The damage must be filed under the stored datasets and leave the tables alone, so
            // both parts are asked and the second has to be empty.
            tableLines = opened.parts_damaged(Program_Merge::Parts_Tables);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(datasets, k.datasets) << k.what;
        EXPECT_TRUE(tableLines.empty()) << k.what;
        if (*k.damage == '\0') {
            EXPECT_TRUE(lines.empty()) << k.what << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            // An ASSERT, since the next check reads lines[0]. The message tests for an empty list
            // itself because it is put together when the size is wrong.
            ASSERT_EQ(lines.size(), 1u) << k.what << ": " << (lines.empty() ? "" : lines[0]);
            EXPECT_NE(lines[0].find(k.damage), std::string::npos) << k.what << ": " << lines[0];
        }
    }
}

TEST_F(MergeBuilderTest, GeometryOfCombinedMergesIsTakenOver)
{
    // The source merge is given its tables directly. Its shots start at 1000, its stations at
    // 2000, and row 1 gets an easting that the dataset does not have, so finding it later proves
    // where it came from.
    auto shots = pointTable("Shot", 1000, 2);
    shots->putDouble(1, shots->column_index(Hdr::Easting, -1), 1234.5);
    { Program_Merge source("Edited", VelmoraAppData::data_root(root()), shots, pointTable("Station", 2000, 3)); }
    // The block above has closed the source merge, so the builder takes its geometry from the
    // stored files.
    MergeBuilder_SeismicDataset b;
    b.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset("A"))};
    // The second merge listed does not exist. The build must pass over it, still take the geometry
    // of the first, and not create its folder by trying to open it.
    b.m_geometryMerges = {VelmoraAppData::root_path_of(mergeFolder("Edited")),
                          VelmoraAppData::root_path_of(root() + "/Merges/Gone")};
    ASSERT_TRUE(b.build("Combined", VelmoraAppData::data_root(root()), 25.0, "Meters"));
    const Table& t = *b.m_merge->shot_table();
    // Row 1 of the combined merge is the second shot, the one whose easting was changed to 1234.5
    // in the source.
    EXPECT_DOUBLE_EQ(t.getDouble(1, t.column_index(Hdr::Easting, -1)), 1234.5);
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root() + "/Merges/Gone")))
        << "a listed merge is only read";
}

// Shifting moves a dataset's lines as a whole, so it cannot part two points of the same dataset,
// and it cannot be done once a line number would leave its range. In both cases the build has to
// stop and name a point.
TEST_F(MergeBuilderTest, ClashesShiftingCannotPartStopWithoutAMerge)
{
    struct Case {
        const char* what;
        std::function<void(Table&)> first, second;
        const char* names;  // the point the report names
    };
    // Two shots of one dataset on one point 20 apart; lines so high that the
    // first shift leaves 32 bits.
    const auto twoOnOnePoint = [](Table& t) {
        // Gives the second shot the point number of the first, 100, while its easting keeps it
        // apart. Line, point and index are then equal for two different places.
        t.putInt32(1, t.column_index(Hdr::PointNumber, -1), 100);
        t.putDouble(1, t.column_index(Hdr::Easting, -1), 1020.0);
    };
    // 2147000000 + 1000000 is 2148000000, above the largest signed 32-bit value of 2147483647, so
    // already the shift of the first dataset does not fit.
    const auto highLines = [](Table& t) { t.column_set_int32(Hdr::LineNumber, 2147000000); };
    const std::vector<Case> cases = {
        {"within one dataset", twoOnOnePoint, nullptr, "line 1, point 100, index 1"},
        {"shift overflow", highLines,
         [&](Table& t) {
             // The second dataset needs the same high lines to clash with the first at all, and
             // the move by 50 so that the clash calls for a shift.
             highLines(t);
             moveFirstShot(50.0)(t);
         },
         "line 2147000000, point 100, index 1"},
    };
    for (const Case& k : cases) {
        MergeBuilder_SeismicDataset b;
        b.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset(std::string(k.what) + "1", k.first))};
        if (k.second) b.m_binaryDatasets.push_back(VelmoraAppData::root_path_of(binaryDataset(std::string(k.what) + "2", k.second)));
        // A new collector for each case, started after the datasets are written, so that exactly
        // one message can be asked of this build.
        Reports reports;
        EXPECT_FALSE(b.build("Clash", VelmoraAppData::data_root(root()), 25.0, "Meters")) << k.what;
        EXPECT_FALSE(b.m_merge);
        ASSERT_EQ(reports.messages().size(), 1u) << k.what;
        EXPECT_TRUE(reports.any("Cannot create merge")) << k.what;
        EXPECT_TRUE(reports.any(k.names)) << reports.messages()[0];
        // Both cases use the name "Clash". The second can reach its own clash because the first
        // left no folder that would make the name taken.
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(mergeFolder("Clash")))) << k.what;
    }
}

// Each case breaks one condition of build(): the merge name, the presence of a dataset or its
// information record, the method, the order, or the trace count. None may leave a merge behind.
TEST_F(MergeBuilderTest, RefusedBuildsLeaveNoMerge)
{
    const std::string good = binaryDataset("A");
    // The folder is complete apart from its method text, so the refusal can come from nothing but
    // the method.
    const std::string hdf5 = binaryDataset("H", nullptr, "DatasetMethod_HDF5");
    // A record without its order: the merge would take a stand-in.
    const std::string unordered = binaryDataset("U");
    // The record is loaded, changed and stored again, so the dataset differs from a good one by
    // the one missing key. The dataset "E" below is made the same way with its trace count.
    auto info = fs().dataStore_read(VelmoraAppData::root_path_of(unordered + "/information"));
    info->value_remove("Order");
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(unordered + "/information"), info));
    // Points and no trace: a merge of it would pass for a survey.
    const std::string empty = binaryDataset("E");
    info = fs().dataStore_read(VelmoraAppData::root_path_of(empty + "/information"));
    info->value_set("TraceCount", "0");
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(empty + "/information"), info));
    struct Case {
        std::string name;
        std::vector<std::string> binary;
        std::vector<std::string> sqlite;
        const char* report;  // nullptr: no report
    };
    // The name becomes a folder below Merges, so ".." would lead to the root itself and "a/b" to a
    // folder in another one. "Missing" pairs a good dataset with one that does not exist: the
    // whole build fails rather than merging the rest, and it does so without a report.
    const std::vector<Case> cases = {
        {"", {good}, {}, "Cannot create merge"},
        {".", {good}, {}, "Cannot create merge"},
        {"..", {good}, {}, "Cannot create merge"},
        {"a/b", {good}, {}, "Cannot create merge"},
        {"a\\b", {good}, {}, "Cannot create merge"},
        {"a:b", {good}, {}, "Cannot create merge"},
        {std::string("a\nb"), {good}, {}, "Cannot create merge"},
        {"Missing", {good, root() + "/Datasets/None"}, {}, nullptr},
        {"NoInfo", {}, {root() + "/none.db"}, "no information record"},
        {"Hdf5", {hdf5}, {}, "unsupported dataset method"},
        {"Unordered", {unordered}, {}, "no Order in the information record of dataset"},
        {"Empty", {empty}, {}, "Cannot create merge: its datasets hold no trace"},
    };
    for (const Case& k : cases) {
        MergeBuilder_SeismicDataset b;
        for (const std::string& dataset : k.binary) b.m_binaryDatasets.push_back(VelmoraAppData::root_path_of(dataset));
        for (const std::string& dataset : k.sqlite) b.m_sqliteDatasets.push_back(VelmoraAppData::root_path_of(dataset));
        Reports reports;
        EXPECT_FALSE(b.build(k.name, VelmoraAppData::data_root(root()), 25.0, "Meters")) << k.name;
        EXPECT_FALSE(b.m_merge);
        if (k.report) {
            EXPECT_TRUE(reports.any(k.report)) << k.name;
        }
        else EXPECT_TRUE(reports.messages().empty()) << k.name;
        // A new list in each round; it must stay empty after every case, so a folder left by an
        // earlier case would show up here too.
        std::vector<std::string> merges;
        fs().dir_list(VelmoraAppData::root_path_of(root() + "/Merges"), merges);
        EXPECT_TRUE(merges.empty()) << k.name;
        // SQLite by default creates a database that is opened and does not exist. Asking a missing
        // dataset for its record must not leave such an empty file.
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root() + "/none.db")));
    }
}

TEST_F(MergeBuilderTest, AnExistingMergeIsNeverBuiltOver)
{
    MergeBuilder_SeismicDataset first;
    // Two datasets here against one in the second build, so the connection count at the end tells
    // which of the two builds the merge on disk comes from.
    first.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset("A")), VelmoraAppData::root_path_of(binaryDataset("B"))};
    ASSERT_TRUE(first.build("Taken", VelmoraAppData::data_root(root()), 25.0, "Meters"));
    first.m_merge.reset();

    MergeBuilder_SeismicDataset second;
    second.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset("C"))};
    Reports reports;
    EXPECT_FALSE(second.build("Taken", VelmoraAppData::data_root(root()), 25.0, "Meters"));
    EXPECT_TRUE(reports.any("exists already"));
    // The count alone would not show a record overwritten in place, so the first connection must
    // also still name the first builder's dataset.
    EXPECT_EQ(connection("Taken", 1000)->value_get("Path", ""), first.m_binaryDatasets[0].text());
    // Opened again by name, to show that the refused build left a merge that can still be read.
    Program_Merge merge("Taken", VelmoraAppData::data_root(root()), false, -9999);
    EXPECT_EQ(merge.connection_count(), 2);
}

// A data root named through "..", which names no folder for certain (the
// name before it may be a link, whose ".." the kernel takes from its
// target): no merge is built, and nothing is made below the root.
TEST_F(MergeBuilderTest, ADataRootNamedThroughDotDotBuildsNothing)
{
    // The folder has to exist: the path through ".." then resolves to the root on disk, so the
    // refusal rests on how the root is written and not on a path that leads nowhere.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(root() + "/Inner")));
    MergeBuilder_SeismicDataset b;
    b.m_binaryDatasets = {VelmoraAppData::root_path_of(binaryDataset("A"))};
    EXPECT_FALSE(b.build("Survey", VelmoraAppData::data_root(root() + "/Inner/.."), 25.0, "Meters"));
    // Looks in the real root, where the build would have landed had the ".." been followed.
    EXPECT_FALSE(fs().entry_at(VelmoraAppData::root_path_of(mergeFolder("Survey"))));
    std::vector<std::string> entries;
    fs().dir_entries(VelmoraAppData::root_path_of(root() + "/Inner"), entries);
    EXPECT_EQ(entries, std::vector<std::string>());
}

// The child of the test below: builds "Killed" over the dataset BUILD_DATASET
// into BUILD_ROOT and is killed when the merge is whole, just before it would
// move into place.
TEST(MergeBuilderChild, IsKilledBeforeTheMergeMovesIntoPlace)
{
    // In an ordinary run of the whole suite this test is skipped; without that the kill below
    // would end the test program itself.
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    MergeBuilder_SeismicDataset b;
    // Both environment variables must be set by the parent, as std::string cannot be made from the
    // null pointer that getenv returns for an unset one.
    b.m_binaryDatasets = {VelmoraAppData::root_path_of(std::getenv("BUILD_DATASET"))};
    // SIGKILL cannot be caught, so no destructor and no cleanup of the build runs, and what lies
    // on disk at this point stays there for the parent to inspect.
    b.m_whole = [] { ::raise(SIGKILL); };
    // The result is not looked at: with the hook reached this call does not return. If it did, the
    // child would end normally and the parent's check for a crash would fail.
    b.build("Killed", VelmoraAppData::data_root(std::getenv("BUILD_ROOT")), 25.0, "Meters");
}

// What a killed build leaves is never listed and never blocks a name: the
// hidden folder of a build killed when whole, and the folder of a build that
// an earlier version wrote in place, without its description. A folder of
// the name that holds anything else stays and keeps the name taken.
TEST_F(MergeBuilderTest, WhatAKilledBuildLeftNeitherListsNorBlocks)
{
    const std::string dataset = binaryDataset("A");
    // The filter has to match the suite and test name of the child above. Dataset and root are
    // passed on so that the child leaves its remains in this fixture's folder.
    const auto child =
        runSelf("MergeBuilderChild.IsKilledBeforeTheMergeMovesIntoPlace", {"BUILD_DATASET=" + dataset, "BUILD_ROOT=" + root()});
    ASSERT_TRUE(child.crashed) << child.output;
    std::vector<std::string> entries, listed;
    // dir_entries also gives the hidden entries, dir_list leaves them out. The same folder
    // therefore shows two entries to the one and must show none to the other.
    fs().dir_entries(VelmoraAppData::root_path_of(root() + "/Merges"), entries);
    fs().dir_list(VelmoraAppData::root_path_of(root() + "/Merges"), listed);
    ASSERT_EQ(entries.size(), 2u) << "the hidden build and its lock";
    // Picks the shorter of the two names. Build folder and lock share their beginning and the
    // lock's suffix is the longer one, so the shorter name is the folder.
    const std::string building = entries[0].size() > entries[1].size() ? entries[1] : entries[0];
    EXPECT_TRUE(BuildClaim::claim_entry(entries[0]) && BuildClaim::claim_entry(entries[1]));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(root() + "/Merges/" + building + "/Description.file")))
        << "killed when whole";
    EXPECT_TRUE(listed.empty());

    // An earlier version's build killed in place: tables and locks, no
    // description.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(mergeFolder("InPlace") + "/ShotTable")));
    VELMORA_SETUP(
        fs().text_save(VelmoraAppData::root_path_of(mergeFolder("InPlace") + "/ShotTable/columns.csv"), {"x"}));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(mergeFolder("InPlace") + "/Model_lock"), {""}));
    // A leftover temporary of the description is not the description itself, so the folder still
    // counts as an unfinished build.
    VELMORA_SETUP(
        fs().text_save(VelmoraAppData::root_path_of(mergeFolder("InPlace") + "/.Description.file.tmp999999"), {""}));
    // A folder of the user's.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(mergeFolder("Notes"))));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(mergeFolder("Notes") + "/notes.txt"), {"mine"}));

    // Asked before the builds below, which create these names for real. An unfinished build does
    // not take a name; a folder with an unrelated file does.
    EXPECT_FALSE(MergeBuilder_SeismicDataset::merge_taken("Killed", VelmoraAppData::data_root(root())));
    EXPECT_FALSE(MergeBuilder_SeismicDataset::merge_taken("InPlace", VelmoraAppData::data_root(root())));
    EXPECT_TRUE(MergeBuilder_SeismicDataset::merge_taken("Notes", VelmoraAppData::data_root(root())));
    // The names reported as free must also be free for build(), which has to clear the remains and
    // end with a complete merge of one dataset.
    for (const char* name : {"Killed", "InPlace"}) {
        MergeBuilder_SeismicDataset b;
        b.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
        EXPECT_TRUE(b.build(name, VelmoraAppData::data_root(root()), 25.0, "Meters")) << name;
        ASSERT_TRUE(b.m_merge) << name;
        EXPECT_EQ(b.m_merge->connection_count(), 1) << name;
    }
    MergeBuilder_SeismicDataset refused;
    refused.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
    Reports reports;
    EXPECT_FALSE(refused.build("Notes", VelmoraAppData::data_root(root()), 25.0, "Meters"));
    EXPECT_TRUE(reports.any("exists already"));
    // Refusing is not enough: the user's file must still be there, so the folder was not cleared
    // on the way to the refusal.
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(mergeFolder("Notes") + "/notes.txt")));

    // Lists hidden entries again. Exactly the three names may be left, so the killed child's
    // folder and lock are gone, and the new builds left none of their own.
    fs().dir_entries(VelmoraAppData::root_path_of(root() + "/Merges"), entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"InPlace", "Killed", "Notes"})) << "the killed build's folder is gone";
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(mergeFolder("InPlace") + "/ShotTable/columns.csv")));
}

// The sweep of killed builds removes only the hidden builds whose lock no
// running process holds, and their lock files: a build that runs now stays,
// and so does a merge an earlier version let the user name like a build
// folder (it has no lock file). New hidden names are refused.
TEST_F(MergeBuilderTest, OnlyBuildsWhoseLockNoProcessHoldsAreSwept)
{
    const std::string dataset = binaryDataset("A");
    {
        // The block closes the builder and its merge before the folder is renamed below.
        MergeBuilder_SeismicDataset b;
        b.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
        ASSERT_TRUE(b.build("Whole", VelmoraAppData::data_root(root()), 25.0, "Meters"));
    }
    std::vector<std::string> entries;
    fs().dir_entries(VelmoraAppData::root_path_of(root() + "/Merges"), entries);
    EXPECT_EQ(entries, std::vector<std::string>{"Whole"}) << "nothing of the build is left beside it";
    // This name looks like that of a build folder, but no lock file goes with it, and that is what
    // must keep the merge from being swept.
    const std::string named = ".Old.building";
    ASSERT_TRUE(QDir().rename(QString::fromStdString(mergeFolder("Whole")), QString::fromStdString(mergeFolder(named))));

    // Folder and lock belong together through the key between the leading dot and the suffix. Both
    // helpers build on the same key, so a pair made with them is matched like that of a real
    // build.
    const auto lockOf = [&](const std::string& key) { return mergeFolder("." + key + BuildClaim::kLockSuffix); };
    const auto buildOf = [&](const std::string& key) { return mergeFolder("." + key + BuildClaim::kBuildingSuffix); };
    // A killed build: its folder and an unheld lock; a lock alone (killed
    // before the folder was made); a running build, whose lock is held.
    for (const char* key : {"Killed", "Running"}) {
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(buildOf(key))));
        VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(buildOf(key) + "/Description.file"), {"x"}));
        VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(lockOf(key)), {""}));
    }
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(lockOf("LockOnly")), {""}));
    bool busy = false;
    // The lock is taken by this very process, the one that also runs the sweep, so a lock held
    // here has to count as held there too. The returned handle is 0 or more on success and has to
    // be given back below.
    int held = build_lock_take(VelmoraAppData::root_path_of(lockOf("Running")), false, busy);
    ASSERT_GE(held, 0);

    MergeBuilder_SeismicDataset other;
    other.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
    // The sweep has no call of its own here: building another merge below the same root sets it
    // off.
    ASSERT_TRUE(other.build("Other", VelmoraAppData::data_root(root()), 25.0, "Meters"));
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(buildOf("Killed"))));
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(lockOf("Killed"))));
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(lockOf("LockOnly"))));
    // Checked while the lock is still held; once it is dropped, this pair looks the same as the
    // killed build's.
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(buildOf("Running"))));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(lockOf("Running"))));
    build_lock_drop(held, VelmoraAppData::root_path_of(lockOf("Running")));

    // The renamed merge must have survived the sweep complete, so it is opened and its one
    // connection counted, not just its folder looked for.
    Program_Merge stored(named, VelmoraAppData::data_root(root()), false, -9999);
    EXPECT_TRUE(stored.valid());
    EXPECT_EQ(stored.connection_count(), 1);

    // The first name resembles a build folder, the second is merely hidden. Both are refused, so
    // the leading dot is enough and new merges cannot be mistaken for builds.
    for (const std::string& name : {std::string(".building_4000000_1"), std::string(".Line")}) {
        MergeBuilder_SeismicDataset refused;
        refused.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
        Reports reports;
        EXPECT_FALSE(refused.build(name, VelmoraAppData::data_root(root()), 25.0, "Meters")) << name;
        EXPECT_TRUE(reports.any("refused merge name")) << name;
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(mergeFolder(name)))) << name;
    }
}

// Two Cardovane projects of 3 shots and 4 stations on one line; the caller
// moves the second one's shot and receiver lines up by 1000 in memory, as the
// merge window does. The merge holds both, and opening it finds every
// trace of the second project (by its own line numbers plus the shift).
TEST_F(MergeBuilderTest, CardovaneProjectsKeepTheCallersLineShiftInTheirConnections)
{
    // Both projects live in one home folder and are told apart by their names, so the connection
    // records must keep home, project and version.
    const std::string home = root() + "/BrellinHome";
    MergeBuilder_SeismicDataset builder;
    std::vector<std::shared_ptr<Cardovane_Project>> projects;
    const char* names[2] = {"North.Survey", "South.Survey"};
    for (int p = 0; p < 2; ++p) {
        // 3 shots and 4 stations give 12 traces per project, the number each connection record is
        // checked for later, and 24 for the merge.
        SiblingProject sibling(home, names[p], "V1");
        sibling.shots = 3;
        sibling.stations = 4;
        sibling.linePoints = true;
        sibling.write();
        testing::internal::CaptureStdout();
        auto project = std::make_shared<Cardovane_Project>(VelmoraAppData::root_path_of(home), names[p], "V1", false, true, false);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(project->valid());
        // After the copy the two columns agree, so for the second project the shift leaves
        // LineNumber exactly 1000 above LineNumberInput. Copying after the shift would wipe out
        // that difference.
        for (const auto& table : {project->m_shotTable, project->m_stationTable}) {
            table->column_copy_int64("LineNumber", "LineNumberInput");
            if (p == 1) table->column_shift_int64("LineNumber", 1000);
        }
        // The call has no argument for a line shift, so the tables have to carry it, and they must
        // be shifted before they are handed over.
        builder.add_cardovane_project(project->m_shotTable, project->m_stationTable, project->m_home, names[p], "V1",
                                      project->order(), project->m_num_traces);
        // Keeps both projects alive beyond the loop, through the build and the reading of the
        // gather.
        projects.push_back(project);
    }
    // Method and trace count are settled while projects are added, so they can be checked before
    // build() has run.
    EXPECT_EQ(builder.m_datasetMethod, "DatasetMethod_Cardovane");
    EXPECT_EQ(builder.m_traceCount, 24);
    testing::internal::CaptureStdout();
    const bool built = builder.build("mymerge1", VelmoraAppData::data_root(root()), 10.0, "Meters");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(built);
    auto merge = builder.m_merge;
    EXPECT_EQ(merge->dataStore()->value_get("TraceCount", ""), "24");
    auto shots = merge->shot_table();
    // 3 + 3 shots and 4 + 4 stations: the shifted lines keep the projects apart, so nothing is
    // shared. An ASSERT, since the loops below read six rows.
    ASSERT_EQ(shots->row_count(), 6);
    EXPECT_EQ(merge->station_table()->row_count(), 8);
    std::vector<int64_t> lines;
    for (int64_t r = 0; r < 6; ++r) lines.push_back(shots->getInt64(static_cast<uint64_t>(r), shots->column_index("LineNumber", -1)));
    EXPECT_EQ(lines, (std::vector<int64_t>{1, 1, 1, 1001, 1001, 1001}));

    // The projects are numbered in the order they were added. TraceCount is the project's own 12
    // and not the merge's 24, and the shift of 1000 appears in the second record for shots and
    // stations alike.
    for (int p = 0; p < 2; ++p) {
        const std::string file = mergeFolder("mymerge1") + "/DatasetConnections/id_" + std::to_string(1000 + p) +
                                 ".connection";
        ASSERT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(file))) << file;
        auto c = fs().dataStore_read(VelmoraAppData::root_path_of(file));
        EXPECT_EQ(c->value_get("DatasetMethod", ""), "DatasetMethod_Cardovane");
        EXPECT_EQ(c->value_get("BrellinHome", ""), home);
        EXPECT_EQ(c->value_get("Project", ""), names[p]);
        EXPECT_EQ(c->value_get("Version", ""), "V1");
        EXPECT_EQ(c->value_get("TraceCount", ""), "12");
        EXPECT_EQ(c->value_get("ConnectionID", ""), std::to_string(1000 + p));
        EXPECT_EQ(c->value_get("Order", ""), "Shot");
        EXPECT_EQ(c->value_get("LineShiftShot", ""), p == 1 ? "1000" : "0");
        EXPECT_EQ(c->value_get("LineShiftStation", ""), p == 1 ? "1000" : "0");
    }
    // The model grid ("Model") and its corners ("grid.csv").
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(mergeFolder("mymerge1") + "/Model")));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(mergeFolder("mymerge1") + "/grid.csv")));

    // The second project's shot 1001 (line 1001, point 101) through the merge:
    // its own rows 4 .. 7 with their picks as the project holds them.
    int64_t mergeShot = -1;
    // The shot is looked up by line and point, so the test does not depend on how the merge
    // numbers its shots. mergeShot stays at -1 if no row matches, which the ASSERT after the loop
    // catches.
    for (int64_t r = 0; r < 6; ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (shots->getInt64(row, shots->column_index("LineNumber", -1)) == 1001 &&
            shots->getInt64(row, shots->column_index("PointNumber", -1)) == 101)
            mergeShot = shots->getInt64(row, shots->column_index("ShotID", -1));
    }
    ASSERT_GE(mergeShot, 0);
    auto g = std::make_shared<Gather>();
    std::vector<std::string> headers;
    testing::internal::CaptureStdout();
    merge->gather(g, mergeShot, "Shot", true, headers, true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(g->traceCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        // This 1001 is the connection ID of the second project; it merely equals the shifted line
        // number.
        EXPECT_EQ(g->getHeaderInt64(i, "Trace", "ConnectionID"), 1001);
        const int64_t counter = g->getHeaderInt64(i, "Trace", "Counter");
        // Shot 101 is the project's second, so its traces start at 1 * 4 and run from 4 to 7. The
        // first project's 12 traces are not added: the counter stays that of the project.
        EXPECT_EQ(counter, 4 + i);
        // The expected pick is worked out from the counter, so a trace taken from the wrong row of
        // the project would show a different pick.
        EXPECT_EQ(g->getHeader(i, "Trace", "Pick_User"), SiblingProject::pickUser(counter));
    }
}
