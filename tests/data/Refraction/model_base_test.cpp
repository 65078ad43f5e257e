/*
 * Tests a refraction model through its whole life: created from a merge, edited, saved into a
 * folder or a memory buffer, and read back. Merge supplies the model grid and the shot and station
 * tables, and its row formulas give the numbers expected throughout. Models are made either with a
 * folder, where edits are stored, or through memoryModel() with an empty RootPath. Damage tests
 * alter stored bytes and then check three things: what is reported, what the model keeps, and that
 * opening leaves the folder's bytes alone.
 */
#include "data/Refraction/model_base.h"

#include "data/Refraction/anisotropynode.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/location.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Refraction/testmodel.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/damage_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::TestModel;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::written;

namespace {

// A rotated 12 x 8 model grid (spacing 50, 0.3 rad) with a merge of 7 shots
// and 12 stations placed near nodes, some killed, with "Statics" columns.
struct Merge {
    std::shared_ptr<ModelGrid> grid = std::make_shared<ModelGrid>();
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;

    Merge()
    {
        grid->setup(1000.0, 2000.0, 50.0, 0.3, 12, 8);
        // Every node is covered, which gives the 96 nodes that the coverage and memory tests count
        // on.
        auto cover = grid->array_bool("RayPath_Coverage", false);
        for (int32_t i = 0; i < 12; ++i)
            for (int32_t j = 0; j < 8; ++j) cover->m_data[i][j] = true;
        shots = makeTable("Shot", 7, 0);
        stations = makeTable("Station", 12, 3);
    }

    // Row r gets ID 100 + r and lies exactly on a node, with fi from 1 to 10 and fj from 1 to 6,
    // so no point is on the grid's edge. Station row 10, with shift 3, lies at fi = 1 + 13 % 10 =
    // 4 and fj = 1 + 33 % 6 = 4.
    std::shared_ptr<Table> makeTable(const std::string& name, int32_t n, int32_t shift)
    {
        auto t = std::make_shared<Table>(name, n);
        const int32_t id = t->column_add(name + "ID", ColumnType::Int64);
        const int32_t e = t->column_add("Easting", ColumnType::Double);
        const int32_t no = t->column_add("Northing", ColumnType::Double);
        const int32_t el = t->column_add("Elevation", ColumnType::Double);
        const int32_t wd = t->column_add("WaterDepth", ColumnType::Double);
        const int32_t k = t->column_add("Killed", ColumnType::Int32);
        const int32_t s = t->column_add("Statics", ColumnType::Double);
        const int32_t sr = t->column_add("Statics_RepVel", ColumnType::Double);
        const int32_t v = t->column_add("Velocity", ColumnType::Double);
        for (int32_t r = 0; r < n; ++r) {
            const double fi = 1.0 + (r + shift) % 10;
            const double fj = 1.0 + (r * 3 + shift) % 6;
            t->putInt64(r, id, 100 + r);
            t->putDouble(r, e, grid->nodeX(fi, fj));
            t->putDouble(r, no, grid->nodeY(fi, fj));
            t->putDouble(r, el, 300.0 + 2.0 * r);
            t->putDouble(r, wd, 0.0);
            // Rows 3, 7 and 11 are killed: one of the 7 shots and three of the 12 stations, which
            // leaves 6 and 9 live rows for the averages.
            t->putInt32(r, k, r % 4 == 3 ? 1 : 0);
            t->putDouble(r, s, 5.0);
            t->putDouble(r, sr, 6.0);
            // Shots run from 2000 to 2060 and stations from 2000 to 2110, so a value also tells
            // its row.
            t->putDouble(r, v, 2000.0 + 10.0 * r);
        }
        return t;
    }
};

// Lists the names directly in the folder, files and folders alike, without going deeper.
std::set<std::string> entries(const QString& folder)
{
    std::set<std::string> out;
    for (const auto& e : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        out.insert(e.toStdString());
    return out;
}

// A file that cannot be opened gives an empty list, so callers check the line count before they
// index into it.
std::vector<std::string> lines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

// ============================================================================
// Model base: folder, reopening, memory-only models
// ============================================================================

TEST(ModelBase, NewModelFolderHoldsItsEntriesAndReopensTheSame)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/M1";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    Merge merge;
    testing::internal::CaptureStdout();
    TestModel model(VelmoraAppData::root_path_of(folder), "M1", merge.shots, merge.stations, merge.grid);
    // These values are looked for again after reopening: 3.5 falls into histogram bin 3, and
    // offset 250 with bins of 100 falls into error bin 2.
    model.histogram_add(3.5);
    model.errorOffset_setup(500, 100);
    model.errorOffset_add(250, -2.0);
    model.grid_get("Extra")->fill(7.0f);
    VELMORA_SETUP(model.save());
    testing::internal::GetCapturedStdout();

    // Compared as a whole set, so an unexpected leftover file fails the test just as a missing one
    // does.
    EXPECT_EQ(entries(QString::fromStdString(folder)),
              (std::set<std::string>{"Description.file", "ModelGrid", "grids.data", "History.txt",
                                     "error_histogram.csv", "error_offset.bin", "error_offset.csv", "ShotTable",
                                     "StationTable"}));
    EXPECT_EQ(lines(folder + "/error_histogram.csv").size(), 50u);
    for (const auto& [sub, name] : std::vector<std::pair<std::string, std::string>>{{"/ShotTable", "Shot"},
                                                                                   {"/StationTable", "Station"}}) {
        const auto stored = TableFileManager::column_names_of(VelmoraAppData::root_path_of(folder + sub), name);
        EXPECT_NE(std::find(stored.begin(), stored.end(), "Velocity"), stored.end()) << name;
        // rfind with start 0 matches only at the beginning, so this rejects every stored name that
        // starts with Statics, Statics_RepVel included.
        for (const auto& c : stored) EXPECT_NE(c.rfind("Statics", 0), 0u) << name << " stores " << c;
    }
    // The model's tables in memory keep "Statics"; the stored ones do not.
    EXPECT_TRUE(model.table_shot()->column_exists("Statics"));
    EXPECT_TRUE(model.table_station()->column_exists("Statics_RepVel"));
    EXPECT_EQ(model.dataStore()->value_get("Name", ""), "M1");
    EXPECT_FALSE(model.dataStore()->value_get("Time", "").empty());

    testing::internal::CaptureStdout();
    TestModel back(VelmoraAppData::root_path_of(folder), merge.shots, merge.stations);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(back.modelName(), "M1");
    ASSERT_TRUE(back.table_shot() && back.table_station());
    EXPECT_EQ(back.table_shot()->row_count(), 7);
    EXPECT_EQ(back.table_station()->row_count(), 12);
    // Joined in again from the merge.
    EXPECT_TRUE(back.table_shot()->column_exists("Statics"));
    EXPECT_EQ(back.grid()->nodeCountX(), 12);
    EXPECT_NEAR(back.grid()->angle(), 0.3, 1e-12);
    EXPECT_EQ(back.grid_get("Extra")->get(3, 3), 7.0f);
    const auto a = model.grid_get("Elevation");
    const auto b = back.grid_get("Elevation");
    for (int32_t i = 0; i < 12; ++i)
        for (int32_t j = 0; j < 8; ++j) ASSERT_EQ(a->get(i, j), b->get(i, j));
    EXPECT_EQ(back.histogram()->get(3), 1);
    // 500 / 100 + 1 = 6 bins: the maximum offset itself still needs a bin of its own.
    EXPECT_EQ(back.m_errorBinCount, 6);
    EXPECT_EQ(back.m_errorCount[2], 1);
    // The error added was -2.0; the absolute sum holds it without its sign.
    EXPECT_DOUBLE_EQ(back.m_errorAbsSum[2], 2.0);
    ASSERT_FALSE(back.history().empty());
    EXPECT_EQ(back.history().back(), "Initial model created");
    EXPECT_FALSE(back.grid_exists("WaterBottom"));  // no water deeper than 0.1
}

// An opening names every stored part it could not read whole: parts cut in
// half, a column list cut, a geometry column of the model's own table cut
// (the merge's column of that name would take its place in memory), and a
// column longer than its table with both counts. Opening writes nothing.
TEST(ModelBase, OpeningNamesEachDamagedPartWithItsCounts)
{
    const auto cut = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        // The size test also fails for a missing file, so a wrong path in a case stops the setup
        // instead of leaving the model undamaged.
        VELMORA_SETUP(f.size() > 8 && f.resize(f.size() / 2));
    };
    // 30 cells more in a column of 8-byte cells, its trailer kept.
    const auto longer = [](const std::string& path) { Tarnwick::Test::columnFileLonger(path, 30); };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        std::vector<std::string> said;
    };
    // The first case damages nothing and expects no message, which shows that the messages of the
    // others come from their damage. The row counts in the texts are the table's rows plus the 30
    // added: 12 + 30 = 42 stations and 7 + 30 = 37 shots.
    const std::vector<Case> cases = {
        {"whole", [](const std::string&) {}, {}},
        {"column list cut", [&](const std::string& f) { cut(f + "/ShotTable/columns.bin"); },
         {"ShotTable column list (columns.bin) is damaged"}},
        {"geometry column cut", [&](const std::string& f) { cut(f + "/StationTable/Easting_column.bin"); },
         {"StationTable column Easting is damaged: it is no whole column record of its listed type"}},
        {"column longer",
         [&](const std::string& f) { longer(f + "/StationTable/Velocity_column.bin"); },
         {"StationTable column Velocity is damaged: it holds 42 rows where the table has 12"}},
        {"two parts",
         [&](const std::string& f) {
             // The grid is damaged first, yet the expected text names the table first: the list
             // follows the order in which the parts are opened.
             cut(f + "/ModelGrid");
             longer(f + "/ShotTable/Velocity_column.bin");
         },
         {"ShotTable column Velocity is damaged: it holds 37 rows where the table has 7",
          "test model <folder>: ModelGrid is not a whole grid record"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/M1";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        Merge merge;
        testing::internal::CaptureStdout();
        {
            TestModel model(VelmoraAppData::root_path_of(folder), "M1", merge.shots, merge.stations, merge.grid);
            VELMORA_SETUP(model.save());
        }
        c.damage(folder);
        // Taken after the damage and before the opening, so the comparison at the end sees only
        // what the opening itself might write.
        const auto before = Tarnwick::Test::folderBytes(folder);
        Reports reports;
        TestModel back(VelmoraAppData::root_path_of(folder), merge.shots, merge.stations);
        testing::internal::GetCapturedStdout();
        std::vector<std::string> said;
        std::string text;
        for (std::string line : c.said) {
            // The temporary folder is known only at run time, so the case holds a placeholder of 8
            // characters that is replaced here.
            if (line.find("<folder>") != std::string::npos) line.replace(line.find("<folder>"), 8, folder);
            said.push_back(line);
            text += (text.empty() ? "" : "; ") + line;
        }
        EXPECT_EQ(back.parts_damaged(), said);
        EXPECT_EQ(back.parts_damaged_text(), text);
        EXPECT_EQ(Tarnwick::Test::folderBytes(folder), before);
    }
}

// The parts every model kind keeps are opened through the kind's
// declaration: each damaged in each way is refused naming it, before the
// model is used, and the opening writes nothing. What is left as it was: a
// description 4 KiB longer, or cut in half (it is written padded to 1,000
// bytes, and this one's record fills less than half), still reads whole,
// and a model need not have a history, a histogram or error bins.
TEST(ModelBase, EachDamagedPartOfTheKindIsRefusedNamingIt)
{
    using Tarnwick::Test::Damage;
    // Each part is tried with each kind of damage. A pair not listed in `kept` must be refused
    // with exactly one message.
    struct Case {
        const char* part;
        std::set<Damage> kept;  // the damages that leave the part readable
    };
    const std::vector<Case> cases = {
        {"Description.file", {Damage::Longer, Damage::Shorter}},
        {"ModelGrid", {}},
        {"grids.data", {}},
        // A history is free text: garbled, it is still text.
        {"History.txt", {Damage::Missing, Damage::WrongMagic}},
        {"error_histogram.csv", {Damage::Missing}},
        {"error_offset.bin", {Damage::Missing}},
    };
    const Tarnwick::Test::DataRootKnown root;
    Merge merge;
    QTemporaryDir dir;
    const std::string made = dir.path().toStdString() + "/Made";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(made)));
    testing::internal::CaptureStdout();
    {
        TestModel model(VelmoraAppData::root_path_of(made), "M1", merge.shots, merge.stations, merge.grid);
        model.histogram_add(2.5);
        VELMORA_SETUP(model.errorOffset_setup(500, 100));
        VELMORA_SETUP(model.save());
    }
    testing::internal::GetCapturedStdout();
    int n = 0;
    for (const Case& c : cases)
        for (const auto& [damage, damageName] : Tarnwick::Test::kFileDamages) {
            SCOPED_TRACE(std::string(c.part) + " " + damageName);
            // Every pair works on a fresh copy of the undamaged model, so one damage cannot add to
            // another.
            const std::string folder = dir.path().toStdString() + "/M" + std::to_string(n++);
            ASSERT_TRUE(VelmoraFileSystem::instance().copy_recursive(VelmoraAppData::root_path_of(made),
                                                                     VelmoraAppData::root_path_of(folder), true));
            QTemporaryDir outside(QString::fromStdString(Tarnwick::Test::testHome() + "/outside-XXXXXX"));
            Tarnwick::Test::damageApply(damage, folder + "/" + c.part, outside.path().toStdString());
            const auto before = Tarnwick::Test::folderBytes(folder);
            Reports reports;
            testing::internal::CaptureStdout();
            TestModel back(VelmoraAppData::root_path_of(folder), merge.shots, merge.stations);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(Tarnwick::Test::folderBytes(folder), before);
            if (c.kept.count(damage)) {
                EXPECT_TRUE(back.parts_damaged().empty()) << back.parts_damaged_text();
                continue;
            }
            EXPECT_EQ(back.parts_damaged().size(), 1u) << back.parts_damaged_text();
            // EXPECT does not stop the test, and front() on an empty list is undefined, so the
            // loop moves on here.
            if (back.parts_damaged().empty()) continue;
            // The prefix ends with a blank, so a message about a longer name that merely begins
            // with this part does not match.
            const std::string line = "test model " + folder + ": " + c.part + " ";
            EXPECT_EQ(back.parts_damaged().front().substr(0, line.size()), line) << back.parts_damaged().front();
        }
}

// An empty RootPath makes a model without a folder. Saving, assigning a column and adding history
// still succeed on it, but nothing may reach the disk.
TEST(ModelBase, MemoryOnlyModelWritesNothing)
{
    QTemporaryDir dir;
    Merge merge;
    testing::internal::CaptureStdout();
    TestModel model(RootPath(), "Mem", merge.shots, merge.stations, merge.grid);
    VELMORA_SETUP(model.save());
    EXPECT_TRUE(model.geom_assignColumn("Velocity", 1.0));
    model.history_add("x", false, false, true);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(model.folderExists());
    // An empty folder text joined with "/ShotTable" would name a folder at the root of the file
    // system, so that is where a stray write would show up.
    EXPECT_FALSE(QDir("/ShotTable").exists());
    EXPECT_FALSE(QDir("/StationTable").exists());
    // A path that is not a folder opens as an empty model.
    TestModel none(VelmoraAppData::root_path_of(dir.path().toStdString() + "/missing"), merge.shots, merge.stations);
    EXPECT_FALSE(none.grid());
    EXPECT_FALSE(none.table_shot());
    EXPECT_FALSE(none.table_station());
}

// The water velocity is held between 800 and 9000: 12000 becomes 9000 and 500 becomes 800, while
// 1480 passes unchanged. Without the entry it is 1500. A description without a name opens with
// "ERROR" as the model name.
TEST(ModelBase, DescriptionValuesAndMissingName)
{
    struct Case {
        const char* value;
        double expected;
    };
    for (const Case& c : std::vector<Case>{{"12000", 9000}, {"500", 800}, {nullptr, 1500}, {"1480", 1480}}) {
        TestModel m;
        m.m_description = std::make_shared<DataStore>();
        if (c.value) m.m_description->value_set("WaterVelocity", c.value);
        EXPECT_DOUBLE_EQ(m.waterVelocity(), c.expected) << (c.value ? c.value : "absent");
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    auto d = std::make_shared<DataStore>();
    d->value_set("Other", "1");
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), d));
    testing::internal::CaptureStdout();
    TestModel m(VelmoraAppData::root_path_of(folder), nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.modelName(), "ERROR");
    EXPECT_FALSE(m.vtiInUse());
}

// A name must be one plain path component. Empty text, dot names, both slashes, a colon and a
// control character are each refused with one report and an invalid path.
TEST(ModelBase, PathSubAcceptsOnlySingleComponentNames)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    TestModel m;
    // Set directly, since the default constructor gives the model no folder; path_sub() is to be
    // tested on one that exists.
    m.m_folder = VelmoraAppData::root_path_of(folder);
    m.m_folderExists = true;
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "c:d", std::string("x\x01", 2)}) {
        Reports reports;
        EXPECT_FALSE(m.path_sub(bad).valid()) << bad;
        EXPECT_EQ(reports.messages().size(), 1u) << bad;
    }
    // Checked before the valid name is used, to show that the refused ones created nothing.
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{});
    EXPECT_EQ(m.path_ShotStationStacks().text(), folder + "/ShotStationStacks");
    // The folder was empty a moment ago, so it was path_ShotStationStacks() that made this entry,
    // not merely its path.
    EXPECT_TRUE(m.path_subExists("ShotStationStacks"));
}

TEST(ModelBase, LocationsMemoryAndCoverage)
{
    Merge merge;
    testing::internal::CaptureStdout();
    TestModel m(RootPath(), "M", merge.shots, merge.stations, merge.grid);
    testing::internal::GetCapturedStdout();
    Reports reports;
    // A bad index still returns a usable object along with the report, so the caller does not
    // receive a null pointer.
    EXPECT_TRUE(m.location_get(0));
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"bad index"});
    // The null is ignored, which is why the count after both calls is 1.
    m.location_add(nullptr);
    m.location_add(std::make_shared<Location>());
    EXPECT_EQ(m.location_count(), 1);
    // 96 covered nodes of 50 x 50.
    EXPECT_DOUBLE_EQ(m.coverage_count(), 96.0 * 2500.0 / 27878400.0);
    m.errorOffset_setup(1000, 100);  // 11 bins
    const int64_t grids = static_cast<int64_t>(m.m_grids.size());
    // Beyond the grid's own size this counts three arrays of 11 bins with 8 bytes each (1000 / 100
    // + 1 = 11) and 4 bytes for each of the 96 nodes of every named grid.
    EXPECT_EQ(m.memory_base(), merge.grid->memory_size() + 3 * 11 * 8 + 4 * 96 * grids);
}

// ============================================================================
// History and error statistics
// ============================================================================

TEST(ModelBaseErrors, HistogramBinsAndFileLines)
{
    TestModel m;
    // The bin is the absolute value cut to a whole number, and the last bin takes whatever lies
    // beyond: -3.7 goes to bin 3, 48.99 to 48, and both 49.0 and 120.0 to 49.
    for (double e : {-3.7, 120.0, 0.2, 49.0, 48.99}) m.histogram_add(e);
    EXPECT_EQ(m.histogram()->get(3), 1);
    EXPECT_EQ(m.histogram()->get(0), 1);
    EXPECT_EQ(m.histogram()->get(48), 1);
    EXPECT_EQ(m.histogram()->get(49), 2);
    EXPECT_EQ(m.histogram_total(false, ""), 5);

    // The lines of a histogram file: only "<bin>,<count>" of a bin there counts.
    m.histogram()->fill(0);
    // Rejected are a third field, bin 60 of 50, a negative count and a bin that is no number.
    // "7,15" and "2,9" remain, giving the total of 24.
    m.histogram_parse({"7,15,3", "60,4", "7,-2", "x,4", "7,15", "2,9"});
    EXPECT_EQ(m.histogram()->get(7), 15);
    EXPECT_EQ(m.histogram()->get(2), 9);
    EXPECT_EQ(m.histogram_total(false, ""), 24);
}

// 5000 / 100 + 1 = 51 bins. Offset 5099 still lands in bin 50, while 5100 would need bin 51 and is
// dropped. Division truncates toward zero, so -50 counts in bin 0, but -150 gives -1 and is
// dropped too. That leaves a total of 2.
TEST(ModelBaseErrors, OffsetBinsSetupAddAndCsv)
{
    TestModel m;
    ASSERT_TRUE(m.errorOffset_setup(5000, 100));
    EXPECT_EQ(m.m_errorBinCount, 51);
    m.errorOffset_add(5099, 1.5);
    m.errorOffset_add(5100, 1.0);
    m.errorOffset_add(-50, 1.0);  // truncates to bin 0
    m.errorOffset_add(-150, 1.0);
    EXPECT_EQ(m.m_errorCount[50], 1);
    EXPECT_EQ(m.m_errorCount[0], 1);
    int64_t total = 0;
    for (auto c : m.m_errorCount) total += c;
    EXPECT_EQ(total, 2);

    // NaN fails every ordered comparison, so a test for a width of zero or less alone would let it
    // through. A refused setup keeps the 51 bins made before.
    for (double width : {0.0, -5.0, std::nan("")}) {
        Reports reports;
        EXPECT_FALSE(m.errorOffset_setup(1000, width)) << width;
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(m.m_errorBinCount, 51);
    }

    QTemporaryDir dir;
    m.m_folder = VelmoraAppData::root_path_of(dir.path().toStdString());
    m.m_folderExists = true;
    VELMORA_SETUP(m.errorOffset_save());
    const auto csv = lines(m.m_folder.child("error_offset.csv").text());
    // One header line and 51 bin lines.
    ASSERT_EQ(csv.size(), 52u);
    EXPECT_EQ(csv[0], "51,5000.000000,100.000000");
    EXPECT_EQ(csv[1], "    0         1    100.0000      1.0000      1.0000");
    // An empty bin prints plain zeros, where a division by its count of 0 would give a NaN.
    EXPECT_EQ(csv[2], "    1         0    200.0000      0.0000      0.0000");
}

// Pins the stored bytes and then reads faulty records. A refused record must leave the target's
// bins as they were, here 20 of them, and give one report.
TEST(ModelBaseErrors, OffsetRecordBytesAndDamagedRecords)
{
    TestModel m;
    m.errorOffset_setup(100, 100);  // 2 bins
    m.errorOffset_add(150, -2.0);
    auto b = std::make_shared<Buffer>(10);
    m.errorOffset_serialize(b);
    const std::string head = "FA 5E 03 00 01 00 00 00 02 00 00 00 "  // 220922, 1, 2 bins
                             "00 00 00 00 00 00 59 40 00 00 00 00 00 00 59 40 ";  // 100, 100
    // Each bin takes 24 bytes: an 8-byte count, the sum of the errors and the sum of their
    // absolute values as doubles. In the second bin that is 1, -2.0 and 2.0.
    const std::string bin0 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    const std::string bin1 = "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 00 40";
    EXPECT_EQ(written(*b), hexToBytes(head + bin0 + bin1));

    struct Case {
        const char* name;
        std::string hex;
        const char* report;
    };
    // The count is checked against the bytes that remain before bins are made. With one of two
    // bins cut off, 24 bytes are left where 48 are needed, and the huge count fails the same test.
    // substr(36) skips 12 bytes written as three characters each, leaving the two doubles.
    const std::vector<Case> cases = {
        {"magic", "FB 5E 03 00 01 00 00 00", "magic"},
        {"version", "FA 5E 03 00 02 00 00 00", "Bad version"},
        {"cut in the header", "FA 5E 03 00 01 00 00 00 02 00 00 00", "cut short"},
        {"cut in the bins", head + bin0, "bad bin count"},
        {"huge count", "FA 5E 03 00 01 00 00 00 FF FF FF 7F " + head.substr(36), "bad bin count"},
    };
    for (const Case& c : cases) {
        TestModel t;
        t.errorOffset_setup(1900, 100);  // 20 bins
        const auto bytes = hexToBytes(c.hex);
        auto in = std::make_shared<Buffer>(bytes.data(), bytes.size());
        Reports reports;
        EXPECT_FALSE(t.errorOffset_unserialize(in)) << c.name;
        ASSERT_EQ(reports.messages().size(), 1u) << c.name;
        EXPECT_NE(reports.messages()[0].find(c.report), std::string::npos) << c.name << reports.messages()[0];
        EXPECT_EQ(t.m_errorBinCount, 20) << c.name;
        EXPECT_EQ(t.m_errorCount.size(), 20u) << c.name;
    }
    // A whole record replaces the bins, whatever their count was.
    TestModel t;
    t.errorOffset_setup(1900, 100);
    // The buffer still stands at its end after writing and has to be set back before it is read.
    b->m_position = 0;
    ASSERT_TRUE(t.errorOffset_unserialize(b));
    EXPECT_EQ(t.m_errorCount.size(), 2u);
    EXPECT_DOUBLE_EQ(t.m_errorSum[1], -2.0);
}

TEST(ModelBaseErrors, AppendClearAndHistory)
{
    TestModel a;
    TestModel b;
    // The target has fewer bins than the source on purpose: offset 1500 lies in bin 15 of b, which
    // a does not have, so the append must stop at the shorter length. The entry in bin 0 has to
    // arrive.
    a.errorOffset_setup(900, 100);   // 10 bins
    b.errorOffset_setup(1900, 100);  // 20 bins
    b.errorOffset_add(50, 1.0);
    b.errorOffset_add(1500, 1.0);
    a.errorOffset_append(b);
    EXPECT_EQ(a.m_errorCount[0], 1);
    b.errorOffset_clear();
    EXPECT_EQ(b.m_errorCount[15], 0);
    // Appending no histogram at all is allowed and changes nothing.
    a.histogram_append(nullptr);
    b.histogram_add(2);
    a.histogram_append(b.histogram());
    EXPECT_EQ(a.histogram()->get(2), 1);

    a.history_add("x", true, true, false);
    ASSERT_EQ(a.history().size(), 3u);
    EXPECT_EQ(a.history()[0], " ");
    EXPECT_EQ(a.history()[2], "x");
}

// A file that cannot be written (a folder stands where it goes, or a plain
// file where its folder goes) is told by the answer of the edit or creation
// that writes it, and saveFailure names it.
TEST(ModelBaseErrors, AFileThatCannotBeWrittenIsNamedBySaveFailure)
{
    struct Case {
        const char* what;
        const char* blocker;  // a plain file, made before the model, when `atCreation`
        bool atCreation;
        std::function<bool(TestModel&)> edit;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"a table at creation", "ShotTable", true, nullptr, "ShotTable"},
        {"a saved history line", "History.txt", false,
         [](TestModel& m) { return m.history_add("x", false, false, true); }, "History.txt"},
        {"a column assignment", "StationTable/Velocity_column.bin", false,
         [](TestModel& m) { return m.geom_assignColumn("Velocity", 1.0); }, "StationTable/Velocity_column.bin"},
        {"a smoothing", "grids.data", false, [](TestModel& m) { return m.grid_smooth("Velocity", 100.0); },
         "grids.data"},
        // Written into a copy of the folder: named as it lies in the model's.
        {"a column saved whole", "StationTable/Velocity_column.bin", false,
         [](TestModel& m) { return m.save_whole([&m] { return m.geom_assignColumn("Velocity", 1.0); }); },
         "StationTable/Velocity_column.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/M";
        const QString blocker = QString::fromStdString(folder + "/" + c.blocker);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        if (c.atCreation) {
            QFile plain(blocker);
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        }
        Merge merge;
        Reports reports;
        testing::internal::CaptureStdout();
        TestModel model(VelmoraAppData::root_path_of(folder), "M", merge.shots, merge.stations, merge.grid);
        // For a creation case this is already the answer. For an edit case it must be true first,
        // otherwise the failure would not come from the edit.
        bool answer = !model.saveFailed();
        // A folder with an entry in place of the file (written when the
        // model was made).
        if (!c.atCreation && answer) {
            QFile::remove(blocker);
            // A folder now stands where the file goes. The entry inside keeps it from being empty,
            // so it cannot simply be removed as an empty folder could. If the folder cannot be
            // made, `answer` stays true and the test fails.
            if (QDir().mkpath(blocker + "/inside")) answer = c.edit(model);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(answer);
        EXPECT_TRUE(model.saveFailed());
        EXPECT_EQ(model.saveFailure().text(), folder + "/" + c.failure);
    }
}

// A failed save that names no file (a store that refused without naming
// one) is a failure all the same: saveFailed tells it, and saveFailure
// names the model's folder, or nothing for a model of memory only; a later
// save that lands does not take it back.
TEST(ModelBaseErrors, AFailureThatNamesNoFileIsKept)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/M";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    for (const bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "a model with a folder" : "a model of memory only");
        Merge merge;
        testing::internal::CaptureStdout();
        TestModel model(onDisk ? VelmoraAppData::root_path_of(folder) : RootPath(), "M", merge.shots,
                        merge.stations, merge.grid);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(model.saveFailed());
        EXPECT_FALSE(model.saved(false, RootPath()));
        // This save succeeds after the failed one; the check that follows shows that the earlier
        // failure is still remembered.
        EXPECT_TRUE(model.saved(true, RootPath()));
        EXPECT_TRUE(model.saveFailed());
        EXPECT_EQ(model.saveFailure().text(), onDisk ? folder : std::string());
    }
}

// ============================================================================
// Geometry tables
// ============================================================================

namespace {
// Makes a model without a folder, keeping its output out of the log. The models' tables share
// column objects with the merge, so models made from one Merge are not fully independent: direct
// writes to a merge column can show in the others.
std::unique_ptr<TestModel> memoryModel(Merge& merge)
{
    testing::internal::CaptureStdout();
    auto m = std::make_unique<TestModel>(RootPath(), "M", merge.shots, merge.stations, merge.grid);
    testing::internal::GetCapturedStdout();
    return m;
}
// Returns all rows, killed ones included, so that tests can also check what happened to those. The
// column has to exist.
std::vector<double> column(const std::shared_ptr<Table>& t, const std::string& name)
{
    std::vector<double> out;
    const int32_t c = t->column_index(name, -1);
    for (int64_t r = 0; r < t->row_count(); ++r) out.push_back(t->getDouble(r, c));
    return out;
}
}  // namespace

// Covers the two compressions. In a constant column the mean deviation is 0, so dividing by it
// would give NaN; the values must stay at 42.
TEST(ModelBaseGeometry, CompressionKeepsConstantColumnsAndRefusesBadFactors)
{
    Merge merge;
    auto m = memoryModel(merge);
    EXPECT_TRUE(m->geom_assignColumn("C", 42.0));
    m->geom_compressNonlinear("C", 2.0);
    for (double v : column(m->table_shot(), "C")) EXPECT_EQ(v, 42.0);

    // Factor 0: each deviation e becomes sign(e) sqrt(|e|), in units of d.
    EXPECT_TRUE(m->geom_copyColumn("Velocity", "V0"));
    const double mean = m->geom_columnAverage("V0", -999999, 999999);
    double d = 0.0;
    int n = 0;
    // The mean absolute deviation is taken over the live rows of both tables together, as one unit
    // for shots and stations.
    for (const auto& t : {m->table_shot(), m->table_station()})
        for (int64_t r = 0; r < t->row_count(); ++r)
            if (t->getInt32(r, t->column_index("Killed", -1)) == 0) {
                d += std::fabs(t->getDouble(r, t->column_index("V0", -1)) - mean);
                ++n;
            }
    d /= n;
    const auto before = column(m->table_station(), "V0");
    m->geom_compressNonlinear("V0", 0.0);
    const auto after = column(m->table_station(), "V0");
    for (size_t r = 0; r < before.size(); ++r) {
        // In units of d, a deviation of 4 becomes 2 and one of -0.25 becomes -0.5. The loop runs
        // over every station row, so killed rows are compressed as well, though they had no part
        // in the mean.
        const double e = (before[r] - mean) / d;
        EXPECT_NEAR(after[r], mean + d * (e > 0 ? 1 : -1) * std::sqrt(std::fabs(e)), 1e-9) << r;
    }

    for (double factor : {0.0, -1.0}) {
        Reports reports;
        EXPECT_FALSE(m->geom_compressLinear("Velocity", factor));
        EXPECT_EQ(reports.messages().size(), 1u);
    }
    // Row 1 still holds 2000 + 10 * 1, so the refused factors wrote nothing.
    EXPECT_EQ(column(m->table_shot(), "Velocity")[1], 2010.0);
    ASSERT_TRUE(m->geom_compressLinear("Velocity", 2.0));
    const double mv = m->geom_columnAverage("Velocity", -999999, 999999);
    EXPECT_NEAR(m->geom_columnAverage("Velocity", -999999, 999999), mv, 1e-9);
}

// -9999 stands for no result. It is returned when the columns are missing and also when every time
// is 0, because each row would then divide by zero; one row with a time is enough to get a value.
TEST(ModelBaseGeometry, ReplacementVelocitySkipsZeroDenominators)
{
    Merge merge;
    auto m = memoryModel(merge);
    EXPECT_EQ(m->geom_replacementVelocity(0.0), -9999.0);  // no columns
    EXPECT_TRUE(m->geom_assignColumn("Datum_Final", 100.0));
    EXPECT_TRUE(m->geom_assignColumn("Datum_Intermediate", 80.0));
    EXPECT_TRUE(m->geom_assignColumn("Time_Intermediate", 0.0));
    EXPECT_EQ(m->geom_replacementVelocity(0.0), -9999.0);
    // One live shot row with a time: 1000 * 20 / 10.
    m->table_shot()->putDouble(0, m->table_shot()->column_index("Time_Intermediate", -1), 10.0);
    EXPECT_NEAR(m->geom_replacementVelocity(0.0), 2000.0, 1e-6);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m->geom_assignColumn("S", 0.0));
    const double v = m->geom_effectiveReplacementVelocity("S");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(v, 2000.0 / 1.001, 1e-6);
    // std::to_string gives six decimals, so 1998.001998 fills the 11 characters exactly.
    EXPECT_EQ(m->history().back(), "Effective replacement velocity = " + std::to_string(v).substr(0, 11));
}

// Follows selection, clipping and tie on both tables. The averages leave killed rows out, but the
// edits themselves reach them.
TEST(ModelBaseGeometry, SelectionEditsAndTie)
{
    Merge merge;
    auto m = memoryModel(merge);
    auto all = std::make_shared<Polygon>();
    // The square holds every shot and station, so with this polygon it is the mode 2 passed below
    // that leaves nothing selected.
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {5000, 0}, {5000, 5000}, {0, 5000}})
        all->addPoint(x, y);
    const auto before = column(m->table_shot(), "Velocity");
    EXPECT_TRUE(m->geom_setSelected("Velocity", all, 2, "", 0, 0, 0, 1.0));
    EXPECT_EQ(column(m->table_shot(), "Velocity"), before);
    EXPECT_TRUE(m->m_selectedShots.empty());
    for (double e : column(m->table_station(), "Editable")) EXPECT_EQ(e, 0.0);

    // A column only the station table has: no shot row is selected.
    m->table_station()->column_set_double("OnlyStations", 1.0);
    // The polygon and range choices are made first and then brought together by select_combine().
    // All 12 stations are selected, so a killed row can be selected too.
    m->select_polygon(nullptr, 0);
    m->select_range("OnlyStations", 1, 0.0, 2.0);
    m->select_combine();
    EXPECT_TRUE(m->m_selectedShots.empty());
    EXPECT_EQ(m->m_selectedStations.size(), 12u);

    EXPECT_TRUE(m->geom_assignColumn("P", 2000.0));
    m->table_shot()->putDouble(0, m->table_shot()->column_index("P", -1), 3000.0);
    // The outlier in the killed row must not move the mean: over the 15 live rows it is (3000 + 14
    // * 2000) / 15, about 2066.7. Clipping at 10 percent then brings 3000 down to about 2273.3 and
    // the killed row up from 1000 to 1860.
    m->table_shot()->putDouble(3, m->table_shot()->column_index("P", -1), 1000.0);  // killed row
    const double mean = m->geom_columnAverage("P", -999999, 999999);
    EXPECT_TRUE(m->geom_clipPercentSelected("P", nullptr, 0, "", 0, 0, 0, 10.0));
    EXPECT_DOUBLE_EQ(column(m->table_shot(), "P")[0], 1.1 * mean);
    EXPECT_DOUBLE_EQ(column(m->table_shot(), "P")[3], 0.9 * mean);

    // The tie shifts killed rows too; the averages use live rows only.
    EXPECT_TRUE(m->geom_assignColumn("T", 10.0));
    // The live average stays at 10, so the tie to 4 is a shift of -6, which turns the killed row's
    // 100 into 94. Had that row counted, the shift would have been larger.
    m->table_shot()->putDouble(3, m->table_shot()->column_index("T", -1), 100.0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m->geom_tieColumns(4.0, "T", -1e9, 1e9));
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(column(m->table_shot(), "T")[0], 4.0);
    EXPECT_DOUBLE_EQ(column(m->table_shot(), "T")[3], 94.0);
}

TEST(ModelBaseGeometry, ProfileAndColumnsSavedByTheStores)
{
    Merge merge;
    auto m = memoryModel(merge);
    // Before a line is set there is no profile to return.
    EXPECT_FALSE(m->profile_column("Velocity", false));
    // The profile has 50 points and therefore 49 steps: 4900 / 49 = 100.
    EXPECT_DOUBLE_EQ(m->profile_setLine(0, 0, 4900, 0, 10), 100.0);
    EXPECT_DOUBLE_EQ(m->profile_column("Easting", false)->m_data[49], 4900.0);
    const auto far = m->profile_column("Velocity", true);  // rows lie far from the line
    for (int k = 0; k < 50; ++k) EXPECT_TRUE(std::isfinite(far->m_data[k]));

    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    testing::internal::CaptureStdout();
    TestModel f(VelmoraAppData::root_path_of(folder), "F", merge.shots, merge.stations, merge.grid);
    // No save() follows these edits. The second model opened below finds them, so each edit must
    // have stored its column itself.
    EXPECT_TRUE(f.geom_assignColumn("Solution", 7.0));
    EXPECT_TRUE(f.geom_setValueByID(102, "Station", "Solution", 9.0));
    // An unknown table name and an ID that no row has both return true and change nothing. Shot
    // 102 exists, so the 7s read back from the shot table also show that "Other" was not taken for
    // the shots.
    EXPECT_TRUE(f.geom_setValueByID(102, "Other", "Solution", 11.0));
    EXPECT_TRUE(f.geom_setValueByID(999, "Shot", "Solution", 11.0));
    TestModel back(VelmoraAppData::root_path_of(folder), merge.shots, merge.stations);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(column(back.table_shot(), "Solution"), std::vector<double>(7, 7.0));
    auto st = column(back.table_station(), "Solution");
    EXPECT_EQ(st[2], 9.0);
    EXPECT_EQ(st[0], 7.0);
    // The merge's own column objects are shared by the model's tables.
    EXPECT_EQ(back.table_shot()->column("Velocity"), merge.shots->column("Velocity"));
    // The model's table is its own object even though it shares columns, so a column added to the
    // model does not appear in the merge.
    EXPECT_FALSE(merge.shots->column_exists("Solution"));
}

// ============================================================================
// Named grids
// ============================================================================

TEST(ModelBaseGrids, GetValueAndClampedCopies)
{
    Merge merge;
    auto m = memoryModel(merge);
    // Asking for a name that does not exist creates a grid of the model's size, and asking again
    // returns the same object. Tests for absence therefore use grid_exists().
    auto g = m->grid_get("New");
    EXPECT_EQ(g->length1, 12);
    EXPECT_EQ(g->length2, 8);
    EXPECT_EQ(m->grid_get("New"), g);
    // The value tells the node: 45 can only be node (4, 5).
    for (int32_t i = 0; i < 12; ++i)
        for (int32_t j = 0; j < 8; ++j) g->m_data[i][j] = static_cast<float>(i * 10 + j);

    // Rows 1.5 and 0.4 node spacings before the origin along the inline axis.
    auto t = std::make_shared<Table>("Shot", 2);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    t->putDouble(0, e, merge.grid->nodeX(-1.5, 2.0));
    t->putDouble(0, n, merge.grid->nodeY(-1.5, 2.0));
    t->putDouble(1, e, merge.grid->nodeX(-0.4, 2.0));
    t->putDouble(1, n, merge.grid->nodeY(-0.4, 2.0));
    g->clamp_count = 0;
    ASSERT_TRUE(m->grid_CopyToTable("New", 0.0f, t, false));
    EXPECT_EQ(column(t, "New"), (std::vector<double>{2.0, 2.0}));
    // Both rows end on node (0, 2) with value 2, but only the first was outside: -0.4 rounds to
    // node 0 on its own, while -1.5 has to be clamped and is counted.
    EXPECT_EQ(g->clamp_count.load(), 1);
    EXPECT_EQ(m->grid_value("New", merge.grid->nodeX(-1.5, 2.0), merge.grid->nodeY(-1.5, 2.0)), 2.0f);
    // Reading a single value clamps in the same way but leaves the counter alone.
    EXPECT_EQ(g->clamp_count.load(), 1);
    // (4.2, 5.4) takes the value of the nearest node (4, 5), with no blending between nodes.
    EXPECT_EQ(m->grid_value("New", merge.grid->nodeX(4.2, 5.4), merge.grid->nodeY(4.2, 5.4)), 45.0f);
}

// A copy has to be checked as a whole before anything is written. The missing value is put under
// the last live row, so a copy that wrote as it went would already have changed the rows before
// it.
TEST(ModelBaseGrids, CopyToTableWritesNothingWhenANodeHasNoValue)
{
    Merge merge;
    auto m = memoryModel(merge);
    auto g = m->grid_get("Velocity");
    g->fill(1234.0f);
    // The node of the last live station has never been filled.
    int32_t i = 0;
    int32_t j = 0;
    auto st = m->table_station();
    // Row 10 is the last live station, since row 11 is killed; it lies on node (4, 4).
    m->node_of(st->getDouble(10, st->column_index("Easting", -1)), st->getDouble(10, st->column_index("Northing", -1)),
               i, j);
    g->m_data[i][j] = -9999.0f;
    const auto before = column(st, "Velocity");
    Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m->grid_CopyToTable("Velocity", 0.0f, st, true));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(column(st, "Velocity"), before);
    // The shot table has no such node: its live rows take the grid, killed ones keep theirs.
    ASSERT_TRUE(m->grid_CopyToTable("Velocity", 0.0f, m->table_shot(), false));
    const auto shots = column(m->table_shot(), "Velocity");
    EXPECT_EQ(shots[0], 1234.0);
    // Shot row 3 lies on node (4, 4) as well, but it is killed, so the missing value there does
    // not stop the copy. The row keeps 2000 + 10 * 3 = 2030.
    EXPECT_EQ(shots[3], 2030.0);
}

// Grid B is set before A, yet A comes first in the file: the grids are written in the order of
// their names, so equal models give equal bytes.
TEST(ModelBaseGrids, GridsFileBytesOrderAndDamage)
{
    QTemporaryDir dir;
    TestModel m;
    m.m_folder = VelmoraAppData::root_path_of(dir.path().toStdString());
    m.m_folderExists = true;
    auto b = std::make_shared<Array_Float_2D>(2, 2);
    b->fill(2.0f);
    m.grid_set("B", b);
    m.grid_set("A", std::make_shared<Array_Float_2D>(2, 2));
    auto out = std::make_shared<Buffer>(10);
    m.grids_serialize(out);
    // Magic 678022, 2 grids, then "A" first: string record 837449, length 1, 'A'.
    const auto bytes = written(*out);
    const auto head = hexToBytes("86 58 0A 00 02 00 00 00 49 C7 0C 00 01 00 00 00 41");
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);
    VELMORA_SETUP(m.grids_save());
    const auto stored = VelmoraFileSystem::instance().buffer_read_file(m.path_of("grids.data"));
    EXPECT_EQ(stored->length(), bytes.size());
    // Emptied first, so the names found afterwards can only come from the file.
    m.m_grids.clear();
    ASSERT_TRUE(m.grids_unserialize(stored));
    EXPECT_EQ(m.grid_names(), (std::vector<std::string>{"A", "B"}));

    // Cut after the first grid, and a count beyond the bytes: one report each,
    // the grids before the fault kept, nothing allocated from the count.
    const size_t firstEnd = head.size() + (bytes.size() - head.size() - 13) / 2;
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        size_t kept;
    };
    std::vector<uint8_t> huge = bytes;
    // Bytes 4 to 7 hold the count, low byte first; FF FF FF 7F is the largest signed 32-bit
    // number.
    huge[4] = 0xFF;
    huge[5] = 0xFF;
    huge[6] = 0xFF;
    huge[7] = 0x7F;
    const std::vector<Case> cases = {
        {"cut in the second grid", std::vector<uint8_t>(bytes.begin(), bytes.end() - 6), 1},
        {"cut in the second name", std::vector<uint8_t>(bytes.begin(), bytes.begin() + firstEnd + 10), 1},
        {"huge count", huge, 0},
    };
    for (const Case& c : cases) {
        m.m_grids.clear();
        Reports reports;
        EXPECT_FALSE(m.grids_unserialize(std::make_shared<Buffer>(c.data.data(), c.data.size()))) << c.name;
        EXPECT_EQ(reports.messages().size(), 1u) << c.name;
        EXPECT_EQ(m.m_grids.size(), c.kept) << c.name;
    }
}

// Walks through the builders with input that is incomplete in some way: a column in one table
// only, a limit on a grid that does not exist, and a file with unusable lines.
TEST(ModelBaseGrids, BuildersFromTablesPolygonsAndFiles)
{
    Merge merge;
    auto m = memoryModel(merge);
    testing::internal::CaptureStdout();
    m->table_shot()->column_set_double("OnlyShots", 1.0);
    EXPECT_FALSE(m->grid_CreateFromTables_array("OnlyShots", -1e9f, 1e9f));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Model_Base::grid_CreateFromTables_array !col_ok"), std::string::npos);
    EXPECT_FALSE(m->grid_exists("OnlyShots"));

    ASSERT_TRUE(m->grid_CreateFromTables("Velocity", 0.0f, 1e6f, 0));
    const auto v = m->grid_get("Velocity");
    v->update_min_max();
    // The result must stay inside the range of the data, from 2000 up to the last station's 2000 +
    // 10 * 11 = 2110.
    EXPECT_GE(v->min(), 2000.0f);
    EXPECT_LE(v->max(), 2110.0f);

    auto fold = m->grid_get("Fold");
    for (int32_t i = 0; i < 12; ++i)
        for (int32_t j = 0; j < 8; ++j) fold->m_data[i][j] = static_cast<float>(i % 11);
    auto limit = std::make_shared<Model_Base_GridInterp>();
    limit->m_name = "Fold";
    limit->m_minimum = 5.0f;
    limit->m_maximum = 1e9f;
    auto missing = std::make_shared<Model_Base_GridInterp>();
    missing->m_name = "NoSuchGrid";
    ASSERT_TRUE(m->grid_CreateFromPolygons("Level", {limit, missing}));
    const auto level = m->grid_get("Level");
    // Nodes that miss the 5 to 1e9 range get 1 and the others 0, so i = 0 to 4 and i = 11 are 1.
    // The limit on the missing grid is skipped, but when it is the only one, as in the next call,
    // there is nothing to build from.
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(level->get(i, 3), (i % 11) < 5 ? 1.0f : 0.0f) << i;
    EXPECT_FALSE(m->grid_CreateFromPolygons("Level2", {missing}));

    QTemporaryDir dir;
    const RootPath path = VelmoraAppData::root_path_of(dir.path().toStdString() + "/e.csv");
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(path, {"X,Y,Z"}));
    // A file with nothing but its header line counts as read, yet it must not leave an empty grid
    // behind.
    EXPECT_TRUE(m->grid_CreateFromFile(path, "FromFile"));
    EXPECT_FALSE(m->grid_exists("FromFile"));
    // One line is usable; the others have too few fields or no numbers. Minimum and maximum both
    // being 25 shows that neither bad line was counted.
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
        path,
        {"X,Y,Z", std::to_string(merge.grid->nodeX(3, 3)) + "," + std::to_string(merge.grid->nodeY(3, 3)) + ",25",
         "1,2", "a,b,c"}));
    EXPECT_TRUE(m->grid_CreateFromFile(path, "FromFile"));
    EXPECT_EQ(m->m_fileGridMaximum, 25.0);
    EXPECT_EQ(m->m_fileGridMinimum, 25.0);
    EXPECT_EQ(m->grid_get("FromFile")->get(3, 3), 25.0f);
}

// The short wavelength part is the input less the smooth part, with the shift of 10 taken back out
// of the latter. An input of 2000 whose smooth value is 2015 would give 2000 - (2015 - 10) = -5.
TEST(ModelBaseGrids, SmoothAndShortWavelength)
{
    Merge merge;
    auto m = memoryModel(merge);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m->grid_smoothAndShortWavelength("Velocity", "Smooth", "Short", 100.0, 10.0));
    testing::internal::GetCapturedStdout();
    const auto input = column(m->table_station(), "Velocity");
    const auto smooth = column(m->table_station(), "Smooth");
    const auto shortW = column(m->table_station(), "Short");
    for (size_t r = 0; r < input.size(); ++r) {
        if (r % 4 == 3) continue;  // killed rows are not written
        EXPECT_NEAR(shortW[r], input[r] - (smooth[r] - 10.0), 1e-3) << r;
    }
    // Both names lead to one and the same grid object, so a later change through "Temp" also
    // changes "Smooth".
    EXPECT_EQ(m->grid_get("Smooth"), m->grid_get("Temp"));
}

// ============================================================================
// Anisotropy
// ============================================================================

namespace {
// Fills the first `bins` of 90 bins, each pi / 90 wide, so that sum over count is 1 plus
// `magnitude` percent of a cosine that peaks at `theta`. With magnitude 5 the ratio is 1.05 at the
// peak and 0.95 a quarter turn from it. The factor 2 in the cosine makes the pattern repeat after
// half a turn.
void fillBins(AnisotropyNode& n, int32_t bins, double magnitude, double theta)
{
    for (int32_t b = 0; b < bins; ++b) {
        n.m_binFlag->m_data[b] = true;
        n.m_binCount->m_data[b] = 2.0;
        n.m_binSum->m_data[b] = 2.0 * (1.0 + magnitude * 0.01 * std::cos(2.0 * (b * 3.1415926 / 90 - theta)));
    }
}
}  // namespace

// Equal ratios fit to magnitude 0, and a clean cosine gives back its own magnitude and azimuth.
// The weight is the square of the filled share of bins: 28 of 90 give about 0.097. A single bin is
// no valid fit and leaves all results at 0.
TEST(ModelBaseAnisotropy, NodeFits)
{
    struct Case {
        const char* name;
        int32_t bins;
        double magnitude;
        double theta;
        bool valid;
        float fitMagnitude;
        float fitAzimuth;
        double weight;
    };
    const double m15 = 15 * 10.0 / 29;
    const std::vector<Case> cases = {
        {"same ratio everywhere", 90, 0.0, 0.0, true, 0.0f, 0.0f, 1.0},
        {"cos pattern", 90, m15, 3.1415926 / 2, true, static_cast<float>(m15), static_cast<float>(45 * 3.1415926 / 90),
         1.0},
        {"one bin", 1, 0.0, 0.0, false, 0.0f, 0.0f, 0.0},
        {"28 bins", 28, 0.0, 0.0, true, 0.0f, 0.0f, (28.0 / 90) * (28.0 / 90)},
    };
    for (const Case& c : cases) {
        AnisotropyNode n;
        fillBins(n, c.bins, c.magnitude, c.theta);
        EXPECT_EQ(n.fit(10.0), c.valid) << c.name;
        EXPECT_NEAR(n.m_magnitude, c.fitMagnitude, 1e-5) << c.name;
        EXPECT_NEAR(n.m_azimuth, c.fitAzimuth, 1e-5) << c.name;
        EXPECT_NEAR(n.m_weight, c.weight, 1e-12) << c.name;
    }
    // Azimuths repeat after half a turn, so -0.01 is the same direction as pi - 0.01 and belongs
    // to the last bin, 89.
    EXPECT_EQ(AnisotropyNode::bin_of(-0.01), 89);
    EXPECT_EQ(AnisotropyNode::bin_of(3.1415926 / 2), 45);
}

// Two models get the same bins; one is updated in a single call, the other layer by layer. The
// fits are compared for exact equality, so the order in which layers are worked on must not
// influence any result.
TEST(ModelBaseAnisotropy, UpdateOnManyLayersGivesTheSameFits)
{
    Merge merge;
    auto a = memoryModel(merge);
    auto b = memoryModel(merge);
    for (int32_t level = 0; level < 40; ++level)
        for (int32_t i = 0; i < 3; ++i) {
            // The filled bins run from 30 to 69 over the 40 layers. Even 28 bins fit in the test
            // above, so each of the three nodes of a layer is expected to be valid.
            fillBins(*a->anisotropy_layer(level)->node(i, level), 30 + level, 0.1 * level, 0.05 * i);
            fillBins(*b->anisotropy_layer(level)->node(i, level), 30 + level, 0.1 * level, 0.05 * i);
        }
    a->anisotropy_update();
    for (auto& kv : b->m_anisotropyLayers) kv.second->update(10.0);  // one after the other
    for (int32_t level = 0; level < 40; ++level) {
        const auto& la = *a->anisotropy_layer(level);
        const auto& lb = *b->anisotropy_layer(level);
        EXPECT_EQ(la.m_validCount, 3);
        EXPECT_EQ(la.m_meanTotalCount, lb.m_meanTotalCount);
        for (const auto& kv : la.m_nodes) {
            EXPECT_EQ(kv.second->m_magnitude, lb.m_nodes.at(kv.first)->m_magnitude);
            EXPECT_EQ(kv.second->m_azimuth, lb.m_nodes.at(kv.first)->m_azimuth);
        }
    }
    // Merging adds the bins into the same lattice points.
    auto c = memoryModel(merge);
    c->anisotropy_merge(*a);
    c->anisotropy_merge(*a);
    // Every filled bin of a counts 2, so merging a twice into the empty model c gives 4. An
    // overwrite in place of an addition would leave 2.
    EXPECT_EQ(c->anisotropy_layer(5)->node(1, 5)->m_binCount->m_data[0], 4.0);
}

// Sets the grid up anew before the model is made, since 12 x 8 nodes would be too small for this
// lattice.
TEST(ModelBaseAnisotropy, InterpolationNeedsHundredPlacedNodes)
{
    Merge merge;
    merge.grid->setup(0.0, 0.0, 10.0, 0.0, 60, 60);
    auto m = memoryModel(merge);
    auto az = std::make_shared<Array_Float_2D>(60, 60);
    auto pc = std::make_shared<Array_Float_2D>(60, 60);
    // The failed call must not add layer 4 as a side effect, unlike anisotropy_layer(), which
    // creates the layer it is asked for.
    EXPECT_FALSE(m->anisotropy_interpolate(4, 5, az, pc));  // no layer: nothing created
    EXPECT_EQ(m->m_anisotropyLayers.count(4), 0u);
    auto layer = m->anisotropy_layer(4);  // spacing 50: nodes every 5 cells
    for (int32_t i = 0; i < 12; ++i)
        for (int32_t j = 0; j < 12; ++j) fillBins(*layer->node(i, j), 90, 150.0 / 29, 3.1415926 / 2);
    // The interpolation works from fitted nodes, so the bins have to be fitted first.
    layer->update(10.0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(m->anisotropy_interpolate(4, 5, az, pc));
    testing::internal::GetCapturedStdout();
    // The filled cells around a node carry faded magnitudes into its smoothing.
    EXPECT_LE(pc->get(30, 30), 1.5f * 150.0f / 29 + 1e-4f);
    EXPECT_GT(pc->get(30, 30), 0.9f * 1.5f * 150.0f / 29);
    EXPECT_NEAR(az->get(30, 30), 3.1415926 / 2, 0.02);

    // Fewer than 100 placed nodes: zero grids.
    auto few = m->anisotropy_layer(5);
    // 9 * 11 = 99 nodes, one short of the 100 needed.
    for (int32_t i = 0; i < 9; ++i)
        for (int32_t j = 0; j < 11; ++j) fillBins(*few->node(i, j), 90, 5.0, 0.0);
    few->update(10.0);
    EXPECT_FALSE(m->anisotropy_interpolate(5, 5, az, pc));
    // The arrays still held the result of the successful call, so a 0 here shows that the refused
    // call cleared them.
    EXPECT_EQ(pc->get(10, 10), 0.0f);
}

// ============================================================================
// Memory form
// ============================================================================

namespace {
// Gives the memory tests a model with known contents: 4.0 and 4.5 both count in histogram bin 4,
// 300 / 100 + 1 makes 4 error bins, and offset 120 falls into bin 1.
std::unique_ptr<TestModel> filledModel(Merge& merge)
{
    auto m = memoryModel(merge);
    m->histogram_add(4.0);
    m->histogram_add(4.5);
    m->errorOffset_setup(300, 100);
    m->errorOffset_add(120, 3.0);
    m->grid_get("Custom")->fill(3.0f);
    return m;
}
}  // namespace

// The form is written once with the tables, marked version 2, and once without, marked version 3.
// Both must be readable into a model that starts empty.
TEST(ModelBaseMemory, RoundTripsWithAndWithoutTables)
{
    Merge merge;
    auto m = filledModel(merge);
    for (bool withTables : {true, false}) {
        auto b = std::make_shared<Buffer>(100);
        m->serialize(b, withTables);
        EXPECT_EQ(std::vector<uint8_t>(b->data(), b->data() + 8),
                  hexToBytes(withTables ? "9E AF 70 00 02 00 00 00" : "9E AF 70 00 03 00 00 00"));
        b->m_position = 0;
        TestModel back;
        ASSERT_TRUE(back.unserialize(b));
        EXPECT_EQ(back.modelName(), "M");
        EXPECT_EQ(back.histogram()->get(4), 2);
        EXPECT_EQ(back.m_errorBinCount, 4);
        EXPECT_EQ(back.m_errorCount[1], 1);
        EXPECT_EQ(back.grid()->nodeCountY(), 8);
        std::vector<std::string> names;
        for (const auto& kv : back.m_grids) names.push_back(kv.first);
        std::vector<std::string> expected;
        for (const auto& kv : m->m_grids) expected.push_back(kv.first);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(back.grid_get("Custom")->get(11, 7), 3.0f);
        // The grids and columns read back are compared by pointer too: they must be copies, not
        // objects shared with the model that was written.
        EXPECT_NE(back.grid_get("Custom"), m->grid_get("Custom"));
        ASSERT_TRUE(back.table_shot() && back.table_station());
        EXPECT_EQ(back.table_shot()->m_name, "Shot");
        EXPECT_EQ(back.table_station()->m_name, "Station");
        if (withTables) {
            EXPECT_EQ(back.table_station()->row_count(), 12);
            EXPECT_EQ(column(back.table_shot(), "Velocity"), column(m->table_shot(), "Velocity"));
            EXPECT_NE(back.table_shot()->column("Velocity"), m->table_shot()->column("Velocity"));
        } else {
            // Without stored tables the model still gets table objects, with their names but no
            // rows or columns, so callers need no null check.
            EXPECT_EQ(back.table_shot()->row_count(), 0);
            EXPECT_EQ(back.table_shot()->column_count(), 0);
        }
    }
}

// Reading is all or nothing: after any fault the target must still have its own contents, with one
// report made.
TEST(ModelBaseMemory, DamagedFormsLeaveTheModelAsItWas)
{
    Merge merge;
    auto m = filledModel(merge);
    auto whole = std::make_shared<Buffer>(100);
    m->serialize(whole, true);
    const std::vector<uint8_t> bytes = written(*whole);

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> badMagic = bytes;
    // Flipping the lowest bit is enough to spoil the magic number, whatever its value.
    badMagic[0] ^= 1;
    std::vector<uint8_t> badVersion = bytes;
    badVersion[4] = 7;
    std::vector<Case> cases = {{"magic", badMagic}, {"version", badVersion}};
    // Cut at many places, from inside the header to the last byte.
    for (size_t cut : {size_t(6), size_t(40), bytes.size() / 3, bytes.size() / 2, bytes.size() - 200,
                       bytes.size() - 30, bytes.size() - 1})
        cases.push_back({"cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))});
    for (const Case& c : cases) {
        auto target = filledModel(merge);
        // The target is given a name and grid values that differ from those in the bytes, so a
        // part that was taken over before the fault would be seen. The grid would read 3 instead
        // of 9.
        target->m_description->value_set("Name", "Kept");
        target->m_name = "Kept";
        target->grid_get("Custom")->fill(9.0f);
        const auto shots = target->table_shot();
        auto in = std::make_shared<Buffer>(c.data.data(), c.data.size());
        Reports reports;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(target->unserialize(in)) << c.name << " " << c.data.size();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages().size(), 1u) << c.name << " " << c.data.size() << " of " << bytes.size() << ": "
                                                 << ::testing::PrintToString(reports.messages());
        EXPECT_EQ(target->modelName(), "Kept") << c.name;
        EXPECT_EQ(target->table_shot(), shots) << c.name;
        EXPECT_EQ(target->grid_get("Custom")->get(0, 0), 9.0f) << c.name;
        EXPECT_EQ(target->histogram()->get(4), 2) << c.name;
    }
}

// An older form without statistics must not wipe those of the model that reads it: the bin count
// stays at 900 / 100 + 1 = 10 and the one histogram entry remains, while name and tables are taken
// from the form.
TEST(ModelBaseMemory, VersionOneKeepsTheStatistics)
{
    Merge merge;
    auto m = filledModel(merge);
    auto b = std::make_shared<Buffer>(100);
    m->serialize(b, true);
    // A version-1 form is the version-2 form without its last two records.
    const auto hist = std::make_shared<Buffer>(10);
    m->histogram()->serialize(hist);
    const auto offs = std::make_shared<Buffer>(10);
    m->errorOffset_serialize(offs);
    std::vector<uint8_t> v1 = written(*b);
    // The two records are serialized on their own only to learn their lengths. This works because
    // they are the last ones in the form, so cutting their total off the end removes exactly them.
    v1.resize(v1.size() - hist->position() - offs->position());
    v1[4] = 1;
    TestModel back;
    back.histogram_add(1.0);
    back.errorOffset_setup(900, 100);
    auto in = std::make_shared<Buffer>(v1.data(), v1.size());
    ASSERT_TRUE(back.unserialize(in));
    EXPECT_EQ(back.modelName(), "M");
    EXPECT_EQ(back.histogram()->get(1), 1);
    EXPECT_EQ(back.m_errorBinCount, 10);
    EXPECT_EQ(back.table_station()->row_count(), 12);
}

// The grid is returned to the caller and not stored under a name in the model, which is why
// grid_exists() is false although the call succeeded.
TEST(ModelBaseGrids, GridOnGrid3DUsesItsOwnNodes)
{
    Merge merge;
    auto m = memoryModel(merge);
    const auto g3 = merge.grid->grid3d();  // node (i, j) is inline min + i, crossline min + j
    EXPECT_TRUE(m->geom_assignColumn("Flat", 25.0));
    const auto g = m->grid_CreateOnGrid3D(g3, "Flat", -1e20f, 1e20f);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->length1, g3->inlineCount());
    EXPECT_EQ(g->length2, g3->crosslineCount());
    EXPECT_NEAR(g->get(0, 0), 25.0f, 1e-4);
    EXPECT_FALSE(m->grid_exists("Flat"));
    // No value of the column lies between 100 and 200, so there is nothing to grid and the result
    // is null.
    EXPECT_FALSE(m->grid_CreateOnGrid3D(g3, "Flat", 100.0f, 200.0f));
}
