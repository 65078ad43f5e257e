/*
 * Creates, reopens, damages and edits merges under a temporary data root and checks both the
 * objects and the bytes they leave on disk. The fixture offers two ways in: one builds a merge
 * from geometry tables made in memory, the other reads an existing folder, and most round-trip
 * tests use the first and then the second. Many tests close a merge with reset or by leaving a
 * scope before they look at the disk, because closing is one of the moments at which a merge could
 * write. Damage is tested from tables of cases: each case starts from a freshly built root, spoils
 * one thing, and compares the reported text and the folder contents before and after. One test
 * also starts this program again as a child process, to have a second writer.
 */
#include "data/ProgramLogic/program_merge.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "tests/data/ProgramLogic/synthetic_line_merge_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/foldersnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Lines = std::vector<std::string>;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// True for a file and for a folder alike, so tests that need a folder ask isDir instead.
bool exists(const std::string& path) { return QFileInfo::exists(q(path)); }

// The text "<missing>" stands for a file that cannot be opened, which keeps it apart from an empty
// file. Tests rely on that difference, for instance where a cleared polygon leaves an empty file
// behind.
std::string readText(const std::string& path)
{
    QFile f(q(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed open is recorded and ends
// this helper only; the calling test goes on.
void writeText(const std::string& path, const std::string& text)
{
    QFile f(q(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    f.write(text.data(), static_cast<qint64>(text.size()));
}

Lines textLines(const std::string& path)
{
    Lines lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, false);
    return lines;
}

// The files of a folder with their contents.
// The data files of a folder and their contents; the lock files that the
// file layer keeps beside them are not data.
std::map<std::string, std::string> folderContents(const std::string& folder)
{
    // A map, so two folders compare equal whatever order their entries are listed in, and a
    // mismatch shows the file by name. Subfolders are not entered.
    std::map<std::string, std::string> files;
    for (const QString& name : QDir(q(folder)).entryList(QDir::Files))
        if (!name.endsWith("_lock")) files[name.toStdString()] = readText(folder + "/" + name.toStdString());
    return files;
}

// A column that is not there gives -1e99 for each row, so the comparison fails with a visible
// value and no cell is read through the index -1. For a table without rows both cases give an
// empty vector.
std::vector<double> column(const Table& t, const std::string& name)
{
    std::vector<double> v;
    const int32_t c = t.column_index(name, -1);
    for (int64_t r = 0; r < t.row_count(); ++r) v.push_back(c < 0 ? -1e99 : t.getDouble(static_cast<uint64_t>(r), c));
    return v;
}

std::shared_ptr<Table> geometry(const char* name, const std::vector<double>& eastings,
                                const std::vector<double>& elevations, double northing)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(eastings.size()));
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    // Only the column is made; no cell of it is set here.
    t->column_add(Hdr::Killed, ColumnType::Int32);
    for (size_t r = 0; r < eastings.size(); ++r) {
        // The name picks the base of the IDs: a table named Hdr::Shot counts from 1000 and any
        // other from 2000, so row 2 is shot 1002 or station 2002.
        t->putInt32(r, id, static_cast<int32_t>((std::string(name) == Hdr::Shot ? 1000 : 2000) + r));
        t->putDouble(r, e, eastings[r]);
        // All rows share one northing, so the shots lie on one east-west line and the stations on
        // another 100 to the north.
        t->putDouble(r, n, northing);
        t->putDouble(r, z, elevations[r]);
    }
    return t;
}

// Three shots (elevations 100 to 250) and four stations.
std::shared_ptr<Table> shots() { return geometry(Hdr::Shot, {1000, 1100, 1200}, {100, 250, 175}, 2000); }
std::shared_ptr<Table> stations()
{
    return geometry(Hdr::Station, {1000, 1100, 1200, 1300}, {90, 95, 110, 120}, 2100);
}

// Gives each test a data root of its own. create() goes through the constructor that takes
// geometry tables and writes the folder; open() goes through the one that reads what is stored.
// Both return a new object at each call, so a test can hold two merges on one folder.
class MergeTest : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    std::string folder(const std::string& name = "Line1") const { return root() + "/Merges/" + name; }
    std::shared_ptr<Program_Merge> create(const std::string& name = "Line1")
    {
        return std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root()), shots(), stations());
    }
    std::shared_ptr<Program_Merge> open(const std::string& name = "Line1")
    {
        return std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root()), false, -9999);
    }

    // The directory and its contents are deleted with the fixture, so nothing carries over from
    // one test to the next.
    QTemporaryDir m_root;
};

}  // namespace

// ---------------------------------------------------------------------------
// Folder and lifecycle
// ---------------------------------------------------------------------------

TEST_F(MergeTest, GeometryMergeWritesItsFolder)
{
    auto merge = create();
    ASSERT_TRUE(merge->valid());
    DataStore& d = *merge->dataStore();
    const std::vector<std::pair<const char*, const char*>> values = {
        {"Units", "Meters"},       {"Order", "Shot"},    {"DataSource", "Geometry"},
        {"DatasetMethod", "DatasetMethod_Geometry"}, {"ShotCount", "3"}, {"StationCount", "4"},
        {"TraceCount", "0"}};
    for (const auto& [key, value] : values) EXPECT_EQ(d.value_get(key, "<none>"), value) << key;
    // The time differs from run to run, so only its presence is checked.
    EXPECT_FALSE(d.value_get("Time", "").empty());
    // Closes the merge first, so the checks below see the folder as it stays on disk.
    merge.reset();

    const std::string f = folder();
    for (const char* entry : {"Description.file", "Model", "grid.csv", "ShotTable", "StationTable",
                              "ShotTable_BACKUP", "StationTable_BACKUP"})
        EXPECT_TRUE(exists(f + "/" + entry)) << entry;
    // One line for each corner of the grid.
    EXPECT_EQ(textLines(f + "/grid.csv").size(), 4u);
    // A backup has to hold the same bytes as its table, file by file. folderContents passes over
    // lock files, so the next check looks for them separately.
    EXPECT_EQ(folderContents(f + "/ShotTable_BACKUP"), folderContents(f + "/ShotTable"));
    EXPECT_TRUE(QDir(q(f + "/ShotTable_BACKUP")).entryList({"*_lock"}, QDir::Files).empty())
        << "lock files were copied";
    EXPECT_EQ(folderContents(f + "/StationTable_BACKUP"), folderContents(f + "/StationTable"));
    // Parses the file directly, without a merge, which shows that the value reached the disk and
    // is not merely held in the object.
    EXPECT_EQ(
        DataStore(VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(f + "/Description.file")),
                  false)
            .value_get("Units", "<none>"),
        "Meters");
}

TEST_F(MergeTest, ReopeningGivesTheUpgradedTablesAndTheHistoryTitle)
{
    // The returned pointer is dropped at once, so this merge is already closed when the next line
    // opens the folder.
    create();
    auto merge = open();
    ASSERT_TRUE(merge->valid());
    auto s = merge->shot_table();
    auto r = merge->station_table();
    ASSERT_EQ(s->row_count(), 3) << "three shots, whatever the stored arrays' minimum length";
    ASSERT_EQ(r->row_count(), 4);
    // Shots and stations receive the same datums, although their elevations differ: 100 to 250 for
    // the shots and 90 to 120 for the stations.
    EXPECT_EQ(column(*s, Hdr::Datum_Intermediate), (std::vector<double>{-400, -400, -400}));
    EXPECT_EQ(column(*r, Hdr::Datum_Intermediate), (std::vector<double>{-400, -400, -400, -400}));
    EXPECT_EQ(column(*s, Hdr::Datum_Final), (std::vector<double>{260, 260, 260}));
    EXPECT_EQ(column(*r, Hdr::Datum_Final), (std::vector<double>{260, 260, 260, 260}));
    // Before any edit the initial position is a copy of the current one. Later moves are measured
    // against it.
    EXPECT_EQ(column(*s, Hdr::Easting_Initial), column(*s, Hdr::Easting));
    EXPECT_EQ(column(*r, Hdr::WaterDepth), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(column(*s, Hdr::DistanceMoved), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(merge->m_order, "Station") << "no connections";
    EXPECT_EQ(merge->m_orderOther, "Shot");
    EXPECT_FALSE(merge->isFeet());
    // The spacing for a merge in meters. The test of an empty folder, which is in feet, expects
    // 100.
    EXPECT_EQ(merge->default_spacing(), 25.0);
    // The connector table has its columns from the start, even with no connection to fill a row.
    EXPECT_EQ(merge->m_connectors->column_count(), 9);
    EXPECT_EQ(merge->m_connectors->row_count(), 0);
    // A log not written yet starts with its title, and is stored by its
    // first entry, not by the open.
    EXPECT_EQ(merge->history_text(), (Lines{"Pick history", "This does NOT list processing flow modifications", " "}));
    EXPECT_FALSE(exists(folder() + "/History.txt"));

    // A later opening keeps the datums.
    VELMORA_SETUP(merge->columns_write(
        s, {Hdr::Elevation}, [](Table& t) { t.putDouble(0, t.column_index(Hdr::Elevation, -1), 0.0); }));
    // The elevation of the first shot is now 0 instead of 100. The unchanged -400 on the next line
    // shows that stored datums are not computed again from new elevations.
    merge.reset();
    EXPECT_EQ(column(*open()->shot_table(), Hdr::Datum_Intermediate), (std::vector<double>{-400, -400, -400}));
}

TEST_F(MergeTest, RegistrySharesOneObjectPerNameAndDataRoot)
{
    create();
    // The pointer is kept for the whole test, so the calls below can be compared with an object
    // that is still alive.
    const auto a = Program_Merge::open_shared("Line1", VelmoraAppData::data_root(root()));
    EXPECT_EQ(Program_Merge::open_shared("Line1", VelmoraAppData::data_root(root())), a);
    // One root spelled otherwise (as a stored list may hold it) is the same root.
    EXPECT_EQ(Program_Merge::open_shared("Line1", VelmoraAppData::data_root(root() + "/")), a);
    // The same merge name under a second root, which shows that the name alone is not the key.
    QTemporaryDir other;
    const auto b = Program_Merge::open_shared("Line1", VelmoraAppData::data_root(other.path().toStdString()));
    EXPECT_NE(b, a);
    EXPECT_EQ(b->projectPath(), other.path().toStdString());
}

// A merge only read leaves its folder as it found it: no record saved at
// the open or by the close, and no folder made by a look-up.
TEST_F(MergeTest, OpeningLookingUpAndClosingWriteNothing)
{
    create();
    // Removes a history file if the creation left one, so that the comparison would also notice a
    // history written by the open or the close.
    QFile::remove(q(folder() + "/History.txt"));
    // Taken after the merge was created and closed, so only the block below can cause a
    // difference.
    const auto before = Tarnwick::Test::folderStates(folder());
    {
        auto merge = open();
        ASSERT_TRUE(merge->valid());
        EXPECT_TRUE(merge->parts_damaged(Program_Merge::Parts_Tables).empty());
        EXPECT_EQ(merge->path("PVO").text(), folder() + "/PVO");
        // The casts mark the results as dropped on purpose. These calls matter only for what they
        // might do to the folder.
        static_cast<void>(merge->path_DelayTime());
        static_cast<void>(merge->range_x());
        static_cast<void>(merge->model_grid());
        EXPECT_EQ(merge->history_text().front(), "Pick history");
    }
    // Compared after the block has ended, so the writes of a closing merge would show as well.
    EXPECT_EQ(Tarnwick::Test::folderStates(folder()), before);
    EXPECT_FALSE(exists(folder() + "/PVO"));
    // The folder is made by the edit that fills it.
    EXPECT_EQ(open()->folder_made("PVO").text(), folder() + "/PVO");
    // folder_made differs from path in just this: it returns the same path but also creates the
    // folder.
    EXPECT_TRUE(QFileInfo(q(folder() + "/PVO")).isDir());
}

// The merge's own records read damaged: every piece of work that reads the
// tables is refused naming the file, and nothing (an open, a save, the
// close) writes over it.
TEST_F(MergeTest, ADamagedModelOrDescriptionIsRefusedNamingItAndKept)
{
    const auto cut = [](const std::string& path, int64_t size) { return QFile(q(path)).resize(size); };
    // The size is read before the open, since Truncate empties the file. The result has the
    // original length and no content, so a check of the length alone would pass it.
    const auto zero = [](const std::string& path) {
        QFile file(q(path));
        const qint64 size = file.size();
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(QByteArray(static_cast<int>(size), '\0')) == size;
    };
    // The record at the start stays intact. Only a check that the file ends where the record does
    // can find this damage.
    const auto longer = [](const std::string& path) {
        QFile file(q(path));
        return file.open(QIODevice::Append) && file.write(QByteArray(4096, 'x')) == 4096;
    };
    // ReadWrite without Truncate replaces the first four bytes and keeps the rest, whereas
    // WriteOnly would empty the file.
    const auto magic = [](const std::string& path) {
        QFile file(q(path));
        return file.open(QIODevice::ReadWrite) && file.write("\x01\x02\x03\x04", 4) == 4;
    };
    // Puts a folder at the file's path, so that something exists there which cannot be read as a
    // file.
    const auto folderThere = [](const std::string& path) { return QFile::remove(q(path)) && QDir().mkdir(q(path)); };
    const std::string model = "Model is damaged: it holds no grid record this program reads";
    const std::string description = "Description.file is damaged: it holds no description record this program reads";
    // The damage takes the path of the file and returns whether it succeeded; named is the exact
    // line the merge has to report.
    struct Case {
        const char* what;
        const char* file;
        std::function<bool(const std::string&)> damage;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"Model cut to 40 bytes", "Model", [&](const std::string& p) { return cut(p, 40); }, model},
        {"Model zero-filled", "Model", zero, model},
        {"Model of another magic", "Model", magic, model},
        {"Model 4 KiB longer", "Model", longer, model},
        {"Model a folder", "Model", folderThere, "Model is a folder, not a file"},
        {"Description.file of another magic", "Description.file", magic, description},
        // (The record is stored padded with zeros: cut inside its values.)
        {"Description.file cut inside its record", "Description.file", [&](const std::string& p) { return cut(p, 100); },
         description},
        {"Description.file zero-filled", "Description.file", zero, description},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its merge anew, so the damage of the case before cannot be reported a
        // second time.
        QDir(q(root())).removeRecursively();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(create()->valid());
        ASSERT_TRUE(c.damage(folder() + "/" + c.file));
        // The state is taken after the damage. What has to survive is the damaged file as it is,
        // not the good one.
        const auto before = Tarnwick::Test::folderStates(folder());
        Reports reports;
        {
            auto merge = open();
            EXPECT_EQ(merge->parts_damaged(Program_Merge::Parts_Tables), (Lines{c.named}));
            // Asking for the datasets must not bring up the damage of the merge's own records.
            EXPECT_EQ(merge->parts_damaged(Program_Merge::Parts_Datasets), Lines{});
            // An edit of the merge's settings is refused, with the reason.
            EXPECT_FALSE(merge->modelGrid_save());
            // The text explaining the refused save has to contain the same line that the check
            // reports.
            EXPECT_NE(merge->save_failure_text().find(c.named), std::string::npos) << merge->save_failure_text();
        }
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(reports.any("Merge record damaged"));
        // By now the refused save and the close are both done, and neither may have replaced the
        // damaged record with a new one.
        EXPECT_EQ(Tarnwick::Test::folderStates(folder()), before);
    }
}

// A save of the merge's records replaces only what the merge read: one made
// meanwhile by another process stands, and this one is refused, saying so.
TEST_F(MergeTest, ARecordSavedByAnotherProcessMeanwhileIsNotOverwritten)
{
    // runSelf starts this same test program again, so the parent's half steps aside when it finds
    // itself in a child.
    if (Tarnwick::Test::isChild()) GTEST_SKIP() << "the parent's side";
    create();
    auto merge = open();
    ASSERT_TRUE(merge->valid());
    const std::string mine = readText(folder() + "/Model");
    // The child runs one named test and gets the data root through its environment. This merge
    // stays open meanwhile, so it still holds the record it read before the child saved.
    const auto child = Tarnwick::Test::runSelf("MergeRecordChild.SavesAnotherGrid",
                                               {"VELMORA_CHILD_ROOT=" + root()});
    ASSERT_EQ(child.exitCode, 0) << child.output;
    const std::string theirs = readText(folder() + "/Model");
    // Without a real difference between the two records, the comparison at the end would prove
    // nothing.
    ASSERT_NE(theirs, mine) << child.output;
    // This merge's own edit of the grid is refused, naming the other save.
    merge->m_modelGrid->setup(0, 0, 10, 0, 5, 5);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(merge->grid_save());
    EXPECT_NE(merge->save_failure_text().find("was saved by another process after this one read it"),
              std::string::npos)
        << merge->save_failure_text();
    // Closing must not push the refused grid to disk either, so the file is compared only after
    // this.
    merge.reset();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readText(folder() + "/Model"), theirs);
    // Opened again, the merge reads the other save and may save over it.
    auto again = open();
    // 40 is the spacing the child set. This process had set 10, so the value tells whose record
    // was read.
    EXPECT_EQ(again->model_grid()->nodeSpacingH(), 40.0);
    // The new merge has read the current record, so nothing stands in the way of its save.
    EXPECT_TRUE(again->grid_save());
}

// The other half of the test above. It is a test of its own so that the child process can be told
// to run it by name.
TEST(MergeRecordChild, SavesAnotherGrid)
{
    // In an ordinary run there is no parent and no root to work on, so it skips itself.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "run by ARecordSavedByAnotherProcessMeanwhileIsNotOverwritten";
    const std::string root = qEnvironmentVariable("VELMORA_CHILD_ROOT").toStdString();
    Program_Merge merge("Line1", VelmoraAppData::data_root(root), false, -9999);
    ASSERT_TRUE(merge.valid());
    merge.m_modelGrid->setup(1000, 2000, 40, 0, 7, 9);
    ASSERT_TRUE(merge.grid_save());
}

// A name that becomes a path component must be a single one.
TEST_F(MergeTest, RefusedNamesCreateNothing)
{
    // Covers the empty name, the two dot names, both slashes, a colon, a control character and an
    // embedded zero. The last string is built with an explicit length of 5, because a plain
    // literal would end at the zero and become the acceptable name "nul".
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                    std::string("../up"), std::string("a\\b"), std::string("c:d"),
                                    std::string("tab\tname"), std::string("nul\0x", 5)}) {
        Reports reports;
        EXPECT_FALSE(create(name)->valid());
        EXPECT_FALSE(open(name)->valid());
        // The shared way in also returns an object for a refused name, one that reports itself as
        // not valid. Callers have to ask valid() and cannot rely on a null pointer.
        EXPECT_FALSE(Program_Merge::open_shared(name, VelmoraAppData::data_root(root()))->valid());
        EXPECT_TRUE(reports.any("Cannot create merge"));
        // The root stays completely empty: not even the Merges folder is made for a refused name.
        EXPECT_TRUE(QDir(q(root())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) << name;
    }

    auto merge = create();
    Reports reports;
    EXPECT_FALSE(merge->path("../Escape").valid());
    // The second argument is the message to report on refusal. The call to path above has none,
    // and its refusal is reported as "Cannot create merge".
    EXPECT_FALSE(merge->path_streamFile("../Escape", "Cannot save stream").valid());
    EXPECT_EQ(reports.messages(), (Lines{"Cannot create merge", "Cannot save stream"}));
    // Where "../Escape" would have ended up, one level above the folder of Line1.
    EXPECT_FALSE(exists(root() + "/Merges/Escape"));
    EXPECT_FALSE(exists(root() + "/Merges/Line1/Streams"));
    EXPECT_EQ(merge->path_streamFile("Flow1").text(), folder() + "/Streams/Flow1.stream");
    EXPECT_FALSE(exists(folder() + "/Streams")) << "a look-up makes no folder";
    EXPECT_EQ(merge->path("PVO").text(), folder() + "/PVO");
}

TEST_F(MergeTest, FolderWithoutTablesStartsEmptyAndInFeet)
{
    // Opens a name that was never created, so there is no table and no description to read.
    auto merge = open("Empty");
    ASSERT_TRUE(merge->valid());
    EXPECT_EQ(merge->shot_table()->row_count(), 0);
    // The columns that an opening adds are there even when the table has no rows, so code that
    // looks them up need not treat an empty merge separately.
    EXPECT_TRUE(merge->shot_table()->column_exists(Hdr::Easting_Initial));
    EXPECT_TRUE(merge->isFeet());
    EXPECT_EQ(merge->default_spacing(), 100.0);
    // isFeet and default_spacing were asked just before. Their answers come from a default that
    // must not be written into the description as if it had been chosen.
    EXPECT_FALSE(merge->dataStore()->value_exists("Units")) << "reading the units stores nothing";

    Reports reports;
    // With no connections, 0 is already past the end. Each wrong index returns null and is
    // reported once.
    EXPECT_EQ(merge->connection(-1), nullptr);
    EXPECT_EQ(merge->connection(0), nullptr);
    EXPECT_EQ(reports.messages(), (Lines{"bad index", "bad index"}));
}

// ---------------------------------------------------------------------------
// Paths, model grid and geometry
// ---------------------------------------------------------------------------

TEST_F(MergeTest, ScratchFolders)
{
    // The third constructor argument is true here, while the fixture's open() passes false. It
    // changes the kind of scratch folder that comes back.
    auto standalone = std::make_shared<Program_Merge>("Line1", VelmoraAppData::data_root(root()), true, -9999);
    const RootPath first = standalone->path_TempDisk();
    EXPECT_EQ(first.name(), "temp_-989900");
    // Each call gives another folder, so two pieces of work do not share one.
    EXPECT_NE(standalone->path_TempDisk(), first);
    const RootPath normal = create()->path_TempDisk();
    // Unlike path(), this call creates the folder it names.
    EXPECT_TRUE(QFileInfo(q(normal.text())).isDir());
    EXPECT_EQ(normal.parent().name(), "ScratchDisk");
}

TEST_F(MergeTest, ModelGridFilesAndRefit)
{
    auto merge = create();
    ModelGrid& g = *merge->m_modelGrid;
    // Origin 1000, 2000 with a spacing of 50 and 11 by 21 nodes. Nodes are counted and not
    // intervals, so the far corner lies at 1000 + 10 * 50 = 1500 and 2000 + 20 * 50 = 3000.
    g.setup(1000, 2000, 50, 0, 11, 21);
    g.m_inlineAtOrigin = 1;
    g.m_crosslineAtOrigin = 1;
    EXPECT_TRUE(merge->grid_save());
    // One line per corner: inline, crossline, easting and northing. Both numbers count from the 1
    // set above, so the last node is 11 and 21.
    EXPECT_EQ(readText(folder() + "/grid.csv"),
              "1,1,1000.00,2000.00\n1,21,1000.00,3000.00\n11,1,1500.00,2000.00\n11,21,1500.00,3000.00\n");
    EXPECT_TRUE(merge->model_grid3d());

    // Two by five makes 10 nodes, just enough for model_grid() to keep the grid as it is.
    g.setup(1000, 2000, 50, 0, 2, 5);
    EXPECT_EQ(merge->model_grid()->nodeCountX(), 2) << "10 nodes are enough";
    // Three by three makes 9 nodes, one too few, so model_grid() replaces the grid with one that
    // has more.
    g.setup(1000, 2000, 50, 0, 3, 3);
    // One factor is widened first, so the product is formed in 64 bits.
    EXPECT_GT(static_cast<int64_t>(merge->model_grid()->nodeCountX()) * merge->model_grid()->nodeCountY(), 9);
}

TEST_F(MergeTest, MovesAreRecomputedAndMissingMoveColumnsComeBack)
{
    auto merge = create();
    auto s = merge->shot_table();
    // A shot's coordinate edited and stored.
    const auto place = [&](uint64_t row, const std::string& name, double value) {
        VELMORA_SETUP(
            merge->columns_write(s, {name}, [&](Table& t) { t.putDouble(row, t.column_index(name, -1), value); }));
    };
    // Shot 1001 goes from 1100 to 1105, a move of 5 due east. The direction is therefore 0.
    place(1, Hdr::Easting, 1105);
    EXPECT_TRUE(merge->geometry_compute_moves());
    EXPECT_NEAR(column(*s, Hdr::DistanceMoved)[1], 5, 1e-6);
    EXPECT_EQ(column(*s, Hdr::DirectionMoved)[1], 0);
    // The shot is back at its initial easting. Its distance from there is 0, yet the stored 5
    // stays, because the recomputation leaves a row alone when the new distance is within 1.
    place(1, Hdr::Easting, 1100);
    place(2, Hdr::Northing, 2003);
    EXPECT_TRUE(merge->geometry_compute_moves());
    EXPECT_NEAR(column(*s, Hdr::DistanceMoved)[1], 5, 1e-6) << "a move back within 1 keeps its distance";
    // Shot 1002 went from northing 2000 to 2003, due north. Together with the 0 for east this
    // fixes the convention: radians, counted from east towards north.
    EXPECT_NEAR(column(*s, Hdr::DirectionMoved)[2], M_PI / 2, 1e-6);

    // Takes the column out of the stored table behind the merge's back, to give the next opening a
    // table that lacks it.
    TableFileManager(VelmoraAppData::root_path_of(folder() + "/StationTable"), "Station").column_remove(Hdr::DirectionMoved, true);
    merge.reset();
    auto reopened = open();
    EXPECT_TRUE(reopened->station_table()->column_exists(Hdr::DirectionMoved));
    // Restoring the column of the stations leaves the directions already stored for the shots as
    // they were.
    EXPECT_NEAR(column(*reopened->shot_table(), Hdr::DirectionMoved)[2], M_PI / 2, 1e-6);
}

// The smaller form of the columns is made in memory only: the stored types
// (and the initial positions' fractions) stay; a smoothing is stored.
TEST_F(MergeTest, ConversionsStayInMemoryAndSmoothingIsStored)
{
    create();
    auto merge = open();
    // Done before the smoothing, which does write to disk. That save must not carry the smaller
    // types along with it.
    merge->geometry_convert_double_to_float();
    EXPECT_EQ(merge->shot_table()->column_type_of(Hdr::WaterDepth), ColumnType::Float);
    // Initial positions are left out of the conversion, since a float would lose the fraction of a
    // large coordinate.
    EXPECT_EQ(merge->shot_table()->column_type_of(Hdr::Easting_Initial), ColumnType::Double);
    QSignalSpy modified(merge.get(), &Program_Merge::signal_database_modified);
    EXPECT_TRUE(merge->geometry_smooth_and_short_wavelength(Hdr::Datum_Final, "Smooth", "Short", 10, 5));
    // One signal for the whole operation, although it fills two new columns in two tables.
    EXPECT_EQ(modified.count(), 1);
    // Drops the object with the converted columns, so the types below come from the stored files.
    merge.reset();

    auto reopened = open();
    auto s = reopened->shot_table();
    EXPECT_EQ(s->column_type_of(Hdr::WaterDepth), ColumnType::Double);
    EXPECT_EQ(s->column_type_of(Hdr::Easting), ColumnType::Double);
    EXPECT_EQ(s->column_type_of(Hdr::Easting_Initial), ColumnType::Double);
    // A constant column is its own smoothed value.
    for (double v : column(*s, "Smooth")) EXPECT_NEAR(v, 265, 1e-3);
    for (double v : column(*reopened->station_table(), "Short")) EXPECT_NEAR(v, 0, 1e-3);
}

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------

// Windows connect by these text signatures.
TEST_F(MergeTest, CarriesTheThirtyTwoSignals)
{
    const std::vector<const char*> signatures = {
        "signal_notes_changed()", "signal_history_changed()", "signal_trace_column_added()",
        "signal_locations_changed()", "shot_station_lookup_modified()", "signal_grid_modified()",
        "signal_trend_modified()", "signal_datums_modified()", "signal_pick_event()",
        "signal_geometry_corrections_updated()", "signal_navigation()", "signal_paint_basemaps()",
        "signal_polarity_flipped()", "signal_station_polarity_flipped(int64_t)", "signal_shot_polarity_flipped(int64_t)",
        "signal_shot_moved(int64_t)", "signal_station_moved(int64_t)", "signal_shot_killed(int64_t,bool)",
        "signal_station_killed(int64_t,bool)", "signal_shots_killed(std::vector<int64_t>,bool)",
        "signal_stations_killed(std::vector<int64_t>,bool)",
        "signal_traces_killed(std::vector<std::pair<int64_t,int64_t>>,bool)", "signal_database_modified()",
        "signal_picks_modified(std::shared_ptr<PickModData>)", "ipc_mergeCoordsUpdates()",
        "ipc_picksModified(std::string,std::shared_ptr<PickModData>)", "ipc_polygon_changed(std::string)",
        "ipc_line(double,double,double,double)", "ipc_selectShot(std::string,int64_t)",
        "ipc_selectStation(std::string,int64_t)", "ipc_selectLocation(std::string,double,double)",
        "ipc_selectTrace(std::string,int64_t,int64_t)"};
    const QMetaObject& meta = Program_Merge::staticMetaObject;
    int declared = 0;
    // Starting at methodOffset leaves out the signals inherited from QObject. Only those declared
    // by Program_Merge itself are counted.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Signal) ++declared;
    // The count catches a signal that was added without being listed above, and the loop below
    // catches one that was renamed or given other arguments.
    EXPECT_EQ(declared, 32);
    // normalizedSignature brings the text into the form Qt stores, so spacing does not matter. A
    // signal that is not found gives the index -1.
    for (const char* signature : signatures)
        EXPECT_GE(meta.indexOfSignal(QMetaObject::normalizedSignature(signature).constData()), 0) << signature;
}

TEST_F(MergeTest, SideFileOperationsEmitTheirSignals)
{
    auto merge = create();
    QSignalSpy notes(merge.get(), &Program_Merge::signal_notes_changed);
    QSignalSpy history(merge.get(), &Program_Merge::signal_history_changed);
    QSignalSpy locations(merge.get(), &Program_Merge::signal_locations_changed);
    QSignalSpy trend(merge.get(), &Program_Merge::signal_trend_modified);
    QSignalSpy polygon(merge.get(), &Program_Merge::ipc_polygon_changed);

    // A slot may call back into the merge while it emits.
    Lines seen;
    // The slot reads the notes during the emission, so the new note has to be stored before the
    // signal goes out, and the merge must allow a call back into it at that point.
    QObject::connect(merge.get(), &Program_Merge::signal_notes_changed, [&] { seen = merge->notes_text(); });
    EXPECT_TRUE(merge->notes_add("checked the picks"));
    EXPECT_EQ(notes.count(), 1);
    // A note takes three lines: the time, the text and a separating line.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], "checked the picks");

    merge->history_append("an entry", false, false, true);
    EXPECT_GE(history.count(), 1);
    const QString csv = q(root() + "/locations.csv");
    writeText(csv.toStdString(), "P1,1000,2000,50\n");
    // Starts as false, so the check below proves that the import set it. The return value and this
    // flag are two separate answers.
    bool stored = false;
    EXPECT_TRUE(merge->locations_import_csv(VelmoraAppData::root_path_of(csv.toStdString()), stored));
    EXPECT_TRUE(stored);
    EXPECT_EQ(locations.count(), 1);
    EXPECT_TRUE(merge->moveoutTrend_save());
    EXPECT_EQ(trend.count(), 1);
    merge->notify_polygon_changed();
    // Asserted, because at(0) below needs a recorded emission.
    ASSERT_EQ(polygon.count(), 1);
    EXPECT_EQ(polygon.at(0).at(0).value<std::string>(), "Line1");
}

// The selected trace is recorded before the signal goes out, so a window
// reading it from its slot sees the new one.
TEST_F(MergeTest, BroadcastSelectedTraceRecordsThenEmits)
{
    auto merge = create();
    // -9999 stands for no selection, and a new merge starts with it for both IDs.
    EXPECT_EQ(merge->m_selectedShot, -9999);
    EXPECT_EQ(merge->m_selectedStation, -9999);
    QSignalSpy spy(merge.get(), &Program_Merge::ipc_selectTrace);
    std::pair<int64_t, int64_t> seen{0, 0};
    // Copies the members while the signal is being delivered, which is the only moment that shows
    // whether they were set before the emission.
    QObject::connect(merge.get(), &Program_Merge::ipc_selectTrace,
                     [&] { seen = {merge->m_selectedShot, merge->m_selectedStation}; });

    // The station ID is larger than 4294967296, so it would come out changed if any step of the
    // way held it in 32 bits.
    merge->broadcastSelectedTrace(1002, 5000000001);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<std::string>(), "Line1");
    EXPECT_EQ(spy.at(0).at(1).value<int64_t>(), 1002);
    EXPECT_EQ(spy.at(0).at(2).value<int64_t>(), 5000000001);
    EXPECT_EQ(seen, (std::pair<int64_t, int64_t>{1002, 5000000001}));

    // One half of the pair may mean no selection while the other is a real ID. Both are passed on
    // and recorded as given.
    merge->broadcastSelectedTrace(-9999, 7);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(merge->m_selectedShot, -9999);
    EXPECT_EQ(merge->m_selectedStation, 7);
}

// ---------------------------------------------------------------------------
// Side files
// ---------------------------------------------------------------------------

TEST_F(MergeTest, PolygonFile)
{
    auto merge = create();
    const std::string file = folder() + "/polygon.csv";
    // Two points enclose nothing, so the loaded polygon does not count as valid.
    writeText(file, "0,0\n10,0\n");
    merge->polygon_load();
    EXPECT_FALSE(merge->polygon_valid());

    auto square = std::make_shared<Polygon>();
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}})
        square->addPoint(x, y);
    EXPECT_TRUE(merge->polygon_set(square));
    // A second merge on the same folder reads four points, so polygon_set had already stored them
    // without waiting for a save or a close.
    EXPECT_EQ(open()->polygon()->pointCount(), 4);

    // Null clears the polygon. The file stays but becomes empty, which the next line tells apart
    // from "<missing>".
    EXPECT_TRUE(merge->polygon_set(nullptr));
    EXPECT_EQ(readText(file), "");
    EXPECT_FALSE(merge->polygon_valid());

    EXPECT_TRUE(merge->polygon_from_geometry());
    EXPECT_GE(merge->polygon()->pointCount(), 3);
    // The shots lie at northing 2000 and the stations at 2100, so a point between the two lines
    // has to be inside an outline of both.
    EXPECT_TRUE(merge->polygon()->isInside(1100, 2050));
    EXPECT_EQ(open()->polygon()->pointCount(), merge->polygon()->pointCount());
}

TEST_F(MergeTest, LocationsImportAndReload)
{
    auto merge = create();
    const std::string csv = root() + "/profiles.csv";
    // Each pair belongs to the location line above it. The pair 5,1600 comes before any location
    // and is dropped, and the last line fits neither form and is passed over, while the import as
    // a whole still succeeds.
    writeText(csv, "5,1600\nP1,1000,2000,50\n0,1500\n10,1800\nP2,1100,2100,55\nnot,a,line\n");
    bool stored = false;
    EXPECT_TRUE(merge->locations_import_csv(VelmoraAppData::root_path_of(csv), stored));
    EXPECT_TRUE(stored);
    auto reopened = open();
    ASSERT_EQ(reopened->location_count(), 2);
    EXPECT_EQ(reopened->location(0)->m_name, "P1");
    EXPECT_EQ(reopened->location(0)->m_pairs, (std::vector<std::pair<double, double>>{{0, 1500}, {10, 1800}}));
    // P2 has no pairs after it and is still kept as a location.
    EXPECT_TRUE(reopened->location(1)->m_pairs.empty());
    EXPECT_EQ(reopened->location(1)->m_z, 55);

    // Equally near: the first in the list.
    EXPECT_EQ(reopened->location_nearest(1050, 2050)->m_name, "P1");
    // The point is 1 away from P2 at 1100, 2100 and about 142 away from P1.
    EXPECT_EQ(reopened->location_nearest(1100, 2101)->m_name, "P2");
    Reports reports;
    // An index past the end gives a location with an empty name and a report. It can be
    // dereferenced, unlike the null that connection() returns for a bad index.
    EXPECT_EQ(reopened->location(2)->m_name, "");
    EXPECT_EQ(reports.messages(), Lines{"bad index"});

    EXPECT_TRUE(reopened->locations_clear());
    EXPECT_EQ(open()->location_count(), 0);
    // With no locations there is no nearest one, and here the answer is null.
    EXPECT_EQ(open()->location_nearest(0, 0), nullptr);
}

TEST_F(MergeTest, MoveoutTrendsRoundTrip)
{
    auto merge = create();
    auto location = std::make_shared<MoveoutTrendData_Location>();
    location->m_x = 1000;
    location->pick_add(300, 150, 10);
    // The trend is put straight into the list, which announces and stores nothing. The save below
    // does both.
    merge->m_moveoutTrend->m_list.push_back(location);
    merge->m_moveoutTrendAzimuth->add(1000, 2000, 100)->entry_add(400, 0.3, 180);
    // One call stores both kinds of trend, the plain one and the one by azimuth.
    EXPECT_TRUE(merge->moveoutTrend_save());

    auto reopened = open();
    ASSERT_EQ(reopened->m_moveoutTrend->m_list.size(), 1u);
    EXPECT_EQ(reopened->m_moveoutTrend->m_list[0]->m_picks, (std::vector<std::pair<double, double>>{{300, 150}}));
    ASSERT_EQ(reopened->m_moveoutTrendAzimuth->location_count(), 1);
    // The third argument of entry_add comes back as the time of the entry.
    EXPECT_EQ(reopened->m_moveoutTrendAzimuth->location_get(0)->m_entries[0]->m_time, 180);
}

TEST_F(MergeTest, NotesNewestFirst)
{
    auto merge = create();
    EXPECT_TRUE(merge->notes_add("first"));
    EXPECT_TRUE(merge->notes_add("second"));
    const Lines notes = open()->notes_text();
    ASSERT_EQ(notes.size(), 6u);
    EXPECT_EQ(notes[1], "second");
    // The separating line holds a single space and is not empty.
    EXPECT_EQ(notes[2], " ");
    EXPECT_EQ(notes[4], "first");
    // The time itself cannot be predicted, so only its length is compared with a sample: 24
    // characters.
    EXPECT_EQ(notes[0].size(), std::string("Thu Dec 17 02:18:37 2026").size());
}

TEST_F(MergeTest, HistoryEntriesFollowTheHeader)
{
    // A new merge that has not read its history keeps the title on its first
    // save, so the next opening does not take the file for a foreign one.
    auto merge = create();
    // The two true flags of this call account for the separating line and the time stamp in front
    // of the text. The calls after it pass false for both and add only their own line.
    merge->history_append("picks saved", true, true, false);
    merge->history_append("2 shots", false, false, false);
    merge->history_append("done", false, false, true);
    merge.reset();
    const Lines lines = open()->history_text();
    // Three title lines, a separator, the time stamp and three entries make eight.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
              (Lines{"Pick history", "This does NOT list processing flow modifications", " ", " "}));
    EXPECT_EQ(lines[4].size(), std::string("Thu Dec 17 02:18:37 2026").size()) << "the time stamp";
    EXPECT_EQ(Lines(lines.begin() + 5, lines.end()), (Lines{"picks saved", "2 shots", "done"}));
}

TEST_F(MergeTest, HistoryFileIsRecognisedByItsTitleOnly)
{
    create();
    const std::string file = folder() + "/History.txt";
    struct Case {
        const char* name;
        std::string text;
        bool kept;
    };
    // The first three differ only in what surrounds the title line: a byte-order mark before it or
    // a carriage return after it must not make the log look foreign. In the second text the hex
    // escape ends at P, which is not a hex digit.
    const std::vector<Case> cases = {
        {"plain", "Pick history\nold entry\n", true},
        {"byte-order mark", "\xEF\xBB\xBFPick history\nold entry\n", true},
        {"carriage returns", "Pick history\r\nold entry\r\n", true},
        {"foreign", "Shopping list\nold entry\n", false},
    };
    for (const Case& c : cases) {
        writeText(file, c.text);
        // Opens the merge and closes it at once, which is enough for a wrong decision about the
        // file to show.
        open();
        const Lines lines = textLines(file);
        ASSERT_FALSE(lines.empty()) << c.name;
        // For a recognised log it is enough that the old entry is still the last line. Nothing was
        // added after it and the file was not started again.
        if (c.kept) {
            EXPECT_EQ(lines.back(), "old entry") << c.name;
        } else {
            // Not taken for the log, and left as it is.
            EXPECT_EQ(open()->history_text(),
                      (Lines{"Pick history", "This does NOT list processing flow modifications", " "}));
            // The foreign file keeps its exact bytes even though the merge shows a fresh title in
            // its place.
            EXPECT_EQ(readText(file), c.text);
        }
    }
}

// ---------------------------------------------------------------------------
// The check of the parts a piece of work reads
// ---------------------------------------------------------------------------

// One damaged part of a line merge at a time, asked with each kind of part:
// every damage of a part that is read is named, a whole merge and a damaged
// part that is not read pass, and the check writes nothing.
TEST_F(MergeTest, TheCheckOfThePartsReadNamesEachDamagedPartAndNoOther)
{
    const std::string merge = folder("Line");
    const std::string dataset = root() + "/Datasets/Line";
    const std::string easting = merge + "/StationTable/Easting_column.bin";
    const std::string gathers = "dataset 1 (\"Line\") is damaged: binary dataset shot gathers " + dataset + ": ";
    // A negative size means half the present one, which cuts any file without knowing its length.
    // A file that does not exist gives false, so a wrong path fails the test instead of passing as
    // no damage.
    const auto resize = [](const std::string& path, int64_t size) {
        QFile file(q(path));
        return file.exists() && file.resize(size < 0 ? file.size() / 2 : size);
    };
    const auto wrongMagic = [](const std::string& path) {
        QFile file(q(path));
        return file.open(QIODevice::ReadWrite) && file.write("\x01\x02\x03\x04", 4) == 4;
    };
    // A folder that the data root only links to.
    QTemporaryDir elsewhere(q(Tarnwick::Test::systemTempPath()) + "/velmora_outside_XXXXXX");
    // Lies outside the data root, so a link that points here leads out of it.
    const std::string moved = elsewhere.path().toStdString() + "/Line";
    const std::string easting_ =
        "StationTable column Easting is damaged: it is no whole column record of its listed type";
    const std::string missing = "dataset 1 (\"Line\") is missing or could not be opened";
    // One cell of a stored table column set to `value`, as a column save
    // stores it.
    const auto setCells = [&](const std::string& table, const char* column, const std::vector<uint64_t>& rows,
                              double value) {
        // Goes through the same file manager that the merge uses, so the stored column is a whole
        // record with bad values in it, and a check of the file's form alone would accept it. The
        // cases expect 1e300 to come back as inf from Elevation but unchanged from Northing.
        TableFileManager files(VelmoraAppData::root_path_of(merge + "/" + table + "Table"), table);
        const auto t = files.table_load();
        const int32_t c = t ? t->column_index(column, -1) : -1;
        // An unknown column or a row past the end returns false, which stops the case at the
        // assertion after the damage.
        if (c < 0) return false;
        for (const uint64_t row : rows) {
            if (static_cast<int64_t>(row) >= t->row_count()) return false;
            t->putDouble(row, c, value);
        }
        return files.column_save(t, column, false);
    };
    // tables and datasets hold the one line expected for each kind of question, and an empty
    // string means that nothing may be reported. A damage belongs to one kind, so at most one of
    // the two is filled.
    struct Case {
        const char* what;
        // Returns whether the damage was really done; the loop asserts it before it asks anything.
        std::function<bool()> damage;
        std::string tables;    // the line asked with the tables, "" for none
        std::string datasets;  // asked with the datasets
        // The damaged dataset is a Cardovane project: the stored datasets
        // are whole.
        bool cardovane = false;
    };
    // The sizes 32 + 4 * 5 and 32 + 4 * 12 keep a 32-byte head and five or twelve 4-byte values,
    // hence the 5 and 12 rows in the expected messages.
    const std::vector<Case> cases = {
        {"whole", [] { return true; }, "", ""},
        {"column file cut", [&] { return resize(easting, -1); }, easting_, ""},
        {"column file empty", [&] { return resize(easting, 0); }, easting_, ""},
        {"column file of another magic", [&] { return wrongMagic(easting); }, easting_, ""},
        {"column file missing", [&] { return QFile::remove(q(merge + "/ShotTable/Elevation_column.bin")); },
         "ShotTable column Elevation is damaged", ""},
        {"column list cut", [&] { return resize(merge + "/ShotTable/columns.bin", -1); },
         "ShotTable column list (columns.bin) is damaged", ""},
        {"dataset removed", [&] { return QDir(q(dataset)).removeRecursively(); }, "", missing},
        {"dataset linked out of the data root",
         [&] { return QDir().rename(q(dataset), q(moved)) && QFile::link(q(moved), q(dataset)); }, "",
         "dataset 1 (\"Line\") is not opened: its folder " + dataset + " is reached through the link " + dataset +
             ", which leads out of the data root"},
        {"shot table linked out of the data root",
         [&] {
             // The real folder is moved away first and the link then takes its place, so all the
             // data can still be reached and only its location is refused.
             return QDir().rename(q(merge + "/ShotTable"), q(moved)) && QFile::link(q(moved), q(merge + "/ShotTable"));
         },
         "ShotTable is not read: Folder " + merge + "/ShotTable is reached through the link " + merge +
             "/ShotTable, which leads out of the data root " + root(),
         ""},
        {"trace table linked out of the data root",
         [&] {
             return QDir().rename(q(dataset + "/DiskTable"), q(moved)) &&
                    QFile::link(q(moved), q(dataset + "/DiskTable"));
         },
         "",
         "dataset 1 (\"Line\") is not opened: " + dataset + "/DiskTable is reached through the link " + dataset +
             "/DiskTable, which leads out of the data root"},
        {"trace data cut", [&] { return resize(SeismicDatasetBuilder::gathers_data_file(VelmoraAppData::root_path_of(dataset), Hdr::Shot).text(), -1); }, "",
         gathers + "ShotGathers.data is shorter than its lookup says (2 of 3 gathers lie outside it)"},
        {"gather lookup cut", [&] { return resize(dataset + "/ShotGathers.lookup_offset", -1); }, "",
         gathers + "ShotGathers.lookup_offset is not a whole gather lookup"},
        // A plane is its three files or none: one missing is damage, not a
        // dataset without gathers.
        {"gather lookup missing", [&] { return QFile::remove(q(dataset + "/ShotGathers.lookup_count")); }, "",
         gathers + "ShotGathers.lookup_count is missing"},
        {"trace data a folder",
         [&] {
             return QFile::remove(q(dataset + "/ShotGathers.data")) && QDir().mkdir(q(dataset + "/ShotGathers.data"));
         },
         "", gathers + "ShotGathers.data is a folder, not a file"},
        // The station plane is made from the shot plane by the geometry
        // sort, which makes it again: not the dataset's damage.
        {"made station plane cut",
         [&] {
             using B = SeismicDatasetBuilder;
             // Copies the three files of the shot plane under the station names and then cuts the
             // data file. The station plane is thus complete in number but damaged, and still
             // nothing is reported.
             const RootPath folder = VelmoraAppData::root_path_of(dataset);
             for (const auto file : {&B::gathers_data_file, &B::gathers_offset_file, &B::gathers_count_file})
                 if (!QFile::copy(q(file(folder, Hdr::Shot).text()), q(file(folder, Hdr::Station).text())))
                     return false;
             return resize(B::gathers_data_file(folder, Hdr::Station).text(), -1);
         },
         "", ""},
        // The trace table and the geometry files of the dataset, checked
        // where it opens.
        {"trace-table pick column cut", [&] { return resize(dataset + "/DiskTable/Columns/Pick_User", 32 + 4 * 5); },
         "",
         "dataset 1 (\"Line\") is not opened: binary dataset trace table " + dataset +
             "/DiskTable: Columns/Pick_User holds 5 rows, the store says 24"},
        {"trace-table ShotID column cut", [&] { return resize(dataset + "/DiskTable/Columns/ShotID", 32 + 4 * 12); },
         "",
         "dataset 1 (\"Line\") is not opened: binary dataset trace table " + dataset +
             "/DiskTable: Columns/ShotID holds 12 rows, the store says 24"},
        {"trace-table store count raised",
         [&] {
             // The new store holds this single value and replaces the one on disk. It claims 3000
             // rows where the column file has 24.
             auto store = std::make_shared<DataStore>();
             store->value_set_int64("m_totalRows", 3000);
             return VelmoraFileSystem::instance().dataStore_save(
                 VelmoraAppData::root_path_of(dataset + "/DiskTable/store"), store);
         },
         "",
         "dataset 1 (\"Line\") is damaged: the store DiskTable/store says 3000 rows, the column file "
         "DiskTable/Columns/ShotID holds 24"},
        {"shot.bin cut", [&] { return resize(dataset + "/shot.bin", -1); }, "",
         "dataset 1 (\"Line\") is damaged: its geometry file shot.bin is not a whole table record"},
        {"station.bin missing", [&] { return QFile::remove(q(dataset + "/station.bin")); }, "",
         "dataset 1 (\"Line\") is damaged: its geometry file station.bin is missing"},
        {"shot.bin a folder", [&] { return QFile::remove(q(dataset + "/shot.bin")) && QDir().mkdir(q(dataset + "/shot.bin")); },
         "", "dataset 1 (\"Line\") is damaged: its geometry file shot.bin is a folder, not a file"},
        {"station.csv cut", [&] { return resize(dataset + "/station.csv", -1); }, "",
         "dataset 1 (\"Line\") is damaged: its geometry file station.csv does not end with a whole line"},
        {"station.csv cut after a line",
         [&] {
             // Takes off the last line and writes the others whole, so the file still ends with a
             // proper line. Only comparing its 7 rows with the 8 of station.bin can find the loss.
             Lines text = textLines(dataset + "/station.csv");
             text.pop_back();
             QFile file(q(dataset + "/station.csv"));
             if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
             for (const std::string& l : text) file.write((l + "\n").c_str());
             return true;
         },
         "", "dataset 1 (\"Line\") is damaged: its geometry file station.csv holds 7 rows, station.bin holds 8"},
        // The trace table's lookups and the dataset's own record and
        // coverage, checked where it opens; a dataset may lack them.
        {"trace-table shot lookup of another magic", [&] { return wrongMagic(dataset + "/DiskTable/lookup_shot_newformat"); },
         "",
         "dataset 1 (\"Line\") is not opened: binary dataset trace table " + dataset +
             "/DiskTable: lookup_shot_newformat is not a lookup (bad magic)"},
        {"trace-table lookups missing",
         [&] {
             return QFile::remove(q(dataset + "/DiskTable/lookup_shot_newformat")) &&
                    QFile::remove(q(dataset + "/DiskTable/lookup_station_newformat"));
         },
         "", ""},
        {"information cut inside its record", [&] { return resize(dataset + "/information", 24); }, "",
         "dataset 1 (\"Line\") is not opened: binary dataset record " + dataset + ": information is not a whole record"},
        {"information a folder",
         [&] { return QFile::remove(q(dataset + "/information")) && QDir().mkdir(q(dataset + "/information")); }, "",
         "dataset 1 (\"Line\") is not opened: binary dataset record " + dataset + ": information is a folder, not a file"},
        {"coverage of another magic", [&] { return wrongMagic(dataset + "/coverage.buffer"); }, "",
         "dataset 1 (\"Line\") is not opened: binary dataset record " + dataset +
             ": coverage.buffer is not a whole coverage record"},
        {"coverage cut", [&] { return resize(dataset + "/coverage.buffer", -1); }, "",
         "dataset 1 (\"Line\") is not opened: binary dataset record " + dataset +
             ": coverage.buffer is not a whole coverage record"},
        {"coverage longer",
         [&] {
             // Append leaves the record itself untouched, so the message is about the bytes after
             // it and not about the record.
             QFile file(q(dataset + "/coverage.buffer"));
             return file.open(QIODevice::Append) && file.write("xxxx", 4) == 4;
         },
         "",
         "dataset 1 (\"Line\") is not opened: binary dataset record " + dataset +
             ": coverage.buffer holds 4 bytes after its coverage record"},
        {"information and coverage missing",
         [&] { return QFile::remove(q(dataset + "/information")) && QFile::remove(q(dataset + "/coverage.buffer")); },
         "", ""},
        // Values that their column's kind refuses, named with the column
        // and the row.
        {"a station easting not a number", [&] { return setCells("Station", "Easting", {3}, NAN); },
         "StationTable is damaged: column Easting row 3 holds nan, not a finite coordinate", ""},
        {"a shot elevation of 1e300", [&] { return setCells("Shot", "Elevation", {1}, 1e300); },
         "ShotTable is damaged: column Elevation row 1 holds inf, not a finite elevation", ""},
        {"a station northing of 1e300", [&] { return setCells("Station", "Northing", {0, 5}, 1e300); },
         "StationTable is damaged: column Northing row 0 holds 1e+300, beyond 1e+08 of any coordinate (and 1 more "
         "row)",
         ""},
        {"a shot ID held twice", [&] { return setCells("Shot", "ShotID", {0, 2}, 7777); },
         "ShotTable is damaged: column ShotID row 2 repeats the ID 7777 of row 0", ""},
        {"Cardovane project gone",
         [&] {
             // The path names a project folder that is not created, so the entry is listed by the
             // merge but cannot be opened.
             auto project = std::make_shared<DataStore>();
             project->value_set("Path", root() + "/Home/RefractionProjects/Survey");
             project->value_set("DatasetMethod", "DatasetMethod_Cardovane");
             // Listed by the merge, as a record its build wrote.
             VelmoraFileSystem& fs = VelmoraFileSystem::instance();
             const RootPath description = VelmoraAppData::root_path_of(merge + "/" + Hdr::DescriptionFile);
             const auto stored = fs.dataStore_read(description);
             if (!stored) return false;
             // Adding a second name to the comma-separated list makes this dataset 2, while the
             // dataset of the line stays whole as dataset 1. The name Survey in the message is the
             // last part of the project's path.
             stored->value_set(Hdr::DatasetConnectionList,
                               stored->value_get(Hdr::DatasetConnectionList, "") + ",id_5000.connection");
             // Both records are needed: the description lists the connection, and the connection
             // file says where the project lies.
             return fs.dataStore_save(description, stored) &&
                    fs.dataStore_save(VelmoraAppData::root_path_of(merge + "/DatasetConnections/id_5000.connection"),
                                      project);
         },
         "", "dataset 2 (\"Survey\") is missing or could not be opened", true},
    };
    // Three shots recorded by eight stations make the 24 traces that the expected messages count.
    Tarnwick::Test::SyntheticLine line;
    line.stations = 8;
    line.shots = 3;
    line.shotStep = 2;
    line.samples = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(q(root())).removeRecursively();
        // The link cases leave the real data here. If it stayed, the rename of the next such case
        // would find its target taken.
        QDir(q(moved)).removeRecursively();
        testing::internal::CaptureStdout();
        const bool built = Tarnwick::Test::buildSyntheticLineMerge(root(), "Line", line, 25.0, 25.0);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(built);
        // Done while no merge is open, so the damage is met by the opening that follows and not by
        // an object that already holds good data.
        ASSERT_TRUE(c.damage());
        const std::map<std::string, std::string> tablesBefore = folderContents(merge + "/StationTable");
        // folderContents does not enter subfolders, so the column files are added under a
        // "Columns/" prefix, which also keeps them apart from files of the same name one level up.
        const auto traceTable = [&] {
            auto files = folderContents(dataset + "/DiskTable");
            for (const auto& [name, bytes] : folderContents(dataset + "/DiskTable/Columns")) files["Columns/" + name] = bytes;
            return files;
        };
        const std::map<std::string, std::string> datasetBefore = traceTable();
        Reports reports;
        testing::internal::CaptureStdout();
        {
            Program_Merge opened("Line", VelmoraAppData::data_root(root()), false, -9999);
            // Turns the single expected line into a list, with the empty string becoming no lines
            // at all.
            const auto lines = [](const std::string& line) { return line.empty() ? Lines() : Lines{line}; };
            EXPECT_EQ(opened.parts_damaged(Program_Merge::Parts_Tables), lines(c.tables));
            EXPECT_EQ(opened.parts_damaged(Program_Merge::Parts_Datasets), lines(c.datasets));
            // This question covers the stored datasets only, so the case of the absent project
            // expects silence here although the question before it names that project.
            EXPECT_EQ(opened.parts_damaged(Program_Merge::Parts_StoredDatasets), lines(c.cardovane ? "" : c.datasets));
            // Asked for both kinds, the merge lists the tables first and the datasets after them.
            Lines both = lines(c.tables);
            for (const std::string& l : lines(c.datasets)) both.push_back(l);
            EXPECT_EQ(opened.parts_damaged(Program_Merge::Parts_TablesAndDatasets), both);
            // A column made in memory under an unread column's name (as a
            // job's geometry tables do) does not make it whole.
            opened.station_table()->column_grown(Hdr::Easting, ColumnType::Double);
            opened.shot_table()->column_grown(Hdr::Elevation, ColumnType::Double);
            // The two columns now exist in memory under the names of the damaged ones, and the
            // answer must not change.
            EXPECT_EQ(opened.parts_damaged(Program_Merge::Parts_Tables), lines(c.tables));
            // Every shot gather read, as a picking window reads them.
            std::vector<std::string> headers;
            // The range asks for twenty IDs while the line has three shots, so the loop also
            // requests gathers that do not exist, besides those in the damaged data.
            for (int64_t id = 990; id < 1010; ++id)
                opened.gather(std::make_shared<Gather>(), id, Hdr::Shot, false, headers, false);
        }
        // Taken after the block, so what the merge prints while closing is captured too.
        const std::string out = testing::internal::GetCapturedStdout();
        // Prints at most the last 3000 characters. The length is compared first because the
        // subtraction is unsigned. HasFailure covers the whole test, so once a case has failed the
        // later ones print their output as well.
        if (HasFailure()) std::cerr << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
        EXPECT_EQ(folderContents(merge + "/StationTable"), tablesBefore);
        // Reading a trace table, damaged or whole, writes nothing into it.
        EXPECT_EQ(traceTable(), datasetBefore);
    }
}
