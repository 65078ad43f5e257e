/*
 * Runs the statics exports of a merge against small delay-time models written to disk for the
 * purpose, then reads the resulting folders back and compares them with literal text. Helpers
 * build model tables whose values tell rows and columns apart, and the fixture saves two such
 * models under a merge before each of its tests. The combined export, the per-model export and the
 * geometry export share one contract that the tests pin down: they return the new stamped folder,
 * or an empty string with the reason in an optional out parameter. The refusal tests drive them
 * through common function wrappers, so that one loop checks the same promises for each.
 */
#include "data/ProgramLogic/program_merge.h"

#include "data/ProgramLogic/statics_entry.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/tools/model_folder_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::SmallMerge;
using Lines = std::vector<std::string>;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A file that cannot be opened reads as "<missing>", so a failed comparison shows that and is not
// mistaken for an empty file. The open has no Text flag, so the bytes are compared as stored, line
// ends included.
std::string readText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

// The result of the read is dropped here, so a caller has to assert the number of lines before it
// indexes them.
Lines lines(const std::string& path)
{
    Lines out;
    fs().text_read(VelmoraAppData::root_path_of(path), out, true);
    return out;
}

// Sorting by name makes the list comparable with a literal one whatever order the disk returns. A
// folder that does not exist gives an empty list too, just as an empty folder does.
Lines entries(const std::string& folder, QDir::Filters filter)
{
    Lines out;
    for (const QString& n : QDir(QString::fromStdString(folder)).entryList(filter | QDir::NoDotAndDotDot, QDir::Name))
        out.push_back(n.toStdString());
    return out;
}

// A model table of the IDs with the named columns, each row r holding
// (r + 1) times the column's value.
std::shared_ptr<Table> modelTable(const char* name, const std::vector<int64_t>& ids,
                                  const std::vector<std::pair<std::string, double>>& columns,
                                  int32_t idType = ColumnType::Int32)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(ids.size()));
    const int32_t id = t->column_add(t->id_column_name(), idType);
    // The IDs go in through putInt64 for either ID type, so one helper serves the 32-bit tables
    // and the 64-bit ones.
    for (size_t r = 0; r < ids.size(); ++r) t->putInt64(r, id, ids[r]);
    // Columns are added in the order given, and the export numbering checked further down follows
    // that order.
    for (const auto& [column, value] : columns) {
        const int32_t c = t->column_add(column, ColumnType::Double);
        // Counting from r + 1 keeps the first row away from 0, the value an unmatched merge row
        // shows: a column value of 10 over three rows gives 10, 20 and 30.
        for (size_t r = 0; r < ids.size(); ++r) t->putDouble(r, c, value * static_cast<double>(r + 1));
    }
    return t;
}

// A delay-time model folder as the model leaves one: its description, grid,
// grids (none) and the two tables.
void makeModel(const std::string& folder, const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    // An empty description is enough for the model to be accepted, but the file has to exist: the
    // test of a damaged model takes away just this file and the exports then stop.
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/" + Hdr::DescriptionFile),
                                      std::make_shared<DataStore>()));
    Tarnwick::Test::writeModelGridParts(folder);
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/ShotTable"), "Shot").table_save(shots, true));
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/StationTable"), "Station").table_save(stations, true));
}

const std::string kDtTitle = "----------------BEGIN DELAY TIME MODELS-------------------------";
const std::string kAansTitle = "----------------BEGIN AANS TOMOGRAPHY MODELS-------------------------";
const std::string kVnsTitle = "----------------BEGIN VNS TOMOGRAPHY MODELS-------------------------";

// Delay-time model M: Statics_Final and STATICS_Alt in both tables (in that
// order), Statics_ShotOnly in the shot table only; its station table has
// 4711 where the merge has 2002. Model "Plain" has no statics.
class StaticsMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order is deliberate. By character code "STATICS_Alt" sorts before "Statics_Final",
        // because T comes before t, so V_100 going to Statics_Final shows that the numbering
        // follows the table and not the alphabet.
        const std::vector<std::pair<std::string, double>> both = {{"Statics_Final", 1.0}, {"STATICS_Alt", 10.0}};
        auto shots = modelTable("Shot", {1000, 1001, 1002}, both);
        // Set after the table is built and on the shots alone, which makes it the column that the
        // combined export has to leave out and the per-model export has to write for shots only.
        shots->column_set_double("Statics_ShotOnly", 7.0);
        makeModel(m.m_folder + "/DelayTime/M", shots, modelTable("Station", {2000, 2001, 4711}, both));
        makeModel(m.m_folder + "/DelayTime/Plain", modelTable("Shot", {1000}, {{"Value", 1.0}}),
                  modelTable("Station", {2000}, {{"Value", 1.0}}));
    }
    // Owns the merge of one test: m.m_folder is its folder on disk, and m-> reaches the
    // Program_Merge itself.
    SmallMerge m;
};

}  // namespace

TEST(MergeStatics, WithoutModelsOnlyTheTitles)
{
    SmallMerge m;
    const std::string folder = m->statics_export();
    // The folder name is chosen at run time, so the test takes it from the returned path. The same
    // name then serves as the prefix of the files inside.
    const std::string stamp = QDir(QString::fromStdString(folder)).dirName().toStdString();
    EXPECT_EQ(folder, m.m_folder + "/StaticsExport/" + stamp);
    EXPECT_EQ(readText(folder + "/" + stamp + "_legend.txt"),
              kDtTitle + "\n \n \n" + kAansTitle + "\n \n \n" + kVnsTitle + "\n");
    const Lines shot = lines(folder + "/" + stamp + "_shot.csv");
    // One header line and the three shots of the merge.
    ASSERT_EQ(shot.size(), 4u);
    EXPECT_EQ(shot[0].find("V_"), std::string::npos);
    // rfind with start position 0 can match only at the start of the string, so this tests a
    // prefix without scanning the rest of the line.
    EXPECT_EQ(shot[0].rfind("ShotID,", 0), 0u) << shot[0];
    EXPECT_EQ(lines(folder + "/" + stamp + "_station.csv").size(), 4u);
}

// A merge without a statics field has nothing to export one field per
// file: no folder is made, and the caller is told there was nothing to do.
TEST(MergeStatics, PerModelExportWithoutAStaticsFieldMakesNoFolder)
{
    struct Case {
        const char* name;
        bool plainModel;
    };
    for (const Case& c : {Case{"no model", false}, Case{"a model without statics columns", true}}) {
        SCOPED_TRACE(c.name);
        SmallMerge m;
        if (c.plainModel)
            makeModel(m.m_folder + "/DelayTime/Plain", modelTable("Shot", {1000}, {{"Value", 1.0}}),
                      modelTable("Station", {2000}, {{"Value", 1.0}}));
        std::string failure;
        // "STATIC_FIELD" is a placeholder in the column lists: the export writes one file per
        // statics column with that column in its place. With no such column there is nothing to
        // substitute.
        EXPECT_EQ(m->statics_export_models({"STATIC_FIELD"}, {"STATIC_FIELD"}, &failure), "");
        EXPECT_NE(failure.find("nothing to export"), std::string::npos) << failure;
        // Even the parent StaticsExport has to be absent, so the check for something to export
        // must come before any folder is made.
        EXPECT_FALSE(QDir(QString::fromStdString(m.m_folder + "/StaticsExport")).exists());
    }
}

TEST_F(StaticsMerge, AllModelsExportNumbersTheColumns)
{
    // The count of unmatched IDs goes to standard output, so it has to be captured around the call
    // to be tested.
    testing::internal::CaptureStdout();
    const std::string folder = m->statics_export();
    const std::string out = testing::internal::GetCapturedStdout();
    // The one bad ID is station 4711, which the model has and the merge lacks.
    EXPECT_NE(out.find(" station numBadID 1\n"), std::string::npos);
    const std::string stamp = QDir(QString::fromStdString(folder)).dirName().toStdString();
    EXPECT_EQ(readText(folder + "/" + stamp + "_legend.txt"),
              kDtTitle +
                  "\n \nExport column name: V_100\nModel name: M\nStatics column name: Statics_Final\n"
                  " \nExport column name: V_101\nModel name: M\nStatics column name: STATICS_Alt\n \n \n" +
                  kAansTitle + "\n \n \n" + kVnsTitle + "\n");
    // Each name joins the kind, the model and the column with four underscores. The column loses
    // its "Statics_" or "STATICS_" prefix, so STATICS_Alt of model M becomes DT____M____Alt.
    // Statics_ShotOnly gets no number, since the station table lacks it.
    EXPECT_EQ(m->m_staticsExportNames,
              (std::map<std::string, std::string>{{"V_100", "DT____M____Final"}, {"V_101", "DT____M____Alt"}}));

    // The merge's columns, then the export columns; a merge row that no
    // model row matches keeps 0.
    const Lines shot = lines(folder + "/" + stamp + "_shot.csv");
    ASSERT_EQ(shot.size(), 4u);
    // The size is compared first because s.size() - tail.size() is unsigned and would wrap for a
    // line shorter than the tail.
    const auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(endsWith(shot[0], ",V_100,V_101")) << shot[0];
    EXPECT_TRUE(endsWith(shot[2], ",2.000000,20.000000")) << shot[2];
    const Lines station = lines(folder + "/" + stamp + "_station.csv");
    ASSERT_EQ(station.size(), 4u);
    EXPECT_TRUE(endsWith(station[2], ",2.000000,20.000000")) << station[2];
    EXPECT_TRUE(endsWith(station[3], ",0.000000,0.000000")) << station[3];

    // A second collection numbers from 100 again.
    m->statics_collect();
    // Two columns take 100 and 101, which leaves 102 as the next. Had the second collection gone
    // on counting, this would be 104.
    EXPECT_EQ(m->m_staticsNextNumber, 102);
    EXPECT_EQ(m->m_staticsExportNames.begin()->first, "V_100");

    // The entries of every statics column common to both tables.
    EXPECT_EQ(m->statics_entries_build(), "");
    // Asserted before the lookup below, since at() throws for a name that is not in the map.
    ASSERT_EQ(m->m_staticsEntries.size(), 2u);
    const auto& entry = *m->m_staticsEntries.at("DT____M____Alt");
    EXPECT_EQ(entry.m_columnName, "STATICS_Alt");
    EXPECT_EQ(entry.m_kind, "DT");
    // Row 2 is shot 1002, so 3 times 10.0.
    EXPECT_EQ(entry.m_shotData[2], 30.0f);
    EXPECT_EQ(entry.m_stationValues->get(1), 20.0f);
}

// Record IDs are matched whole: a model row whose 64-bit ID agrees with a
// merge row's in its low 32 bits only is not that row.
TEST(MergeStatics, IDsAreComparedWhole)
{
    SmallMerge m;
    // 4294967296 + 2001 = 4294969297, whose low 32 bits are 2001. A comparison cut to 32 bits
    // would take it for the merge's station 2001.
    const int64_t wide = (int64_t(1) << 32) + 2001;
    makeModel(m.m_folder + "/DelayTime/W", modelTable("Shot", {1000}, {{"Statics_Final", 1.0}}, ColumnType::Int64),
              modelTable("Station", {2000, wide}, {{"Statics_Final", 1.0}}, ColumnType::Int64));
    testing::internal::CaptureStdout();
    const std::string folder = m->statics_export();
    testing::internal::GetCapturedStdout();
    const std::string stamp = QDir(QString::fromStdString(folder)).dirName().toStdString();
    const Lines station = lines(folder + "/" + stamp + "_station.csv");
    ASSERT_EQ(station.size(), 4u);
    // With one statics column there is one export column, so the text after the last comma is its
    // value.
    const auto last = [](const std::string& s) { return s.substr(s.rfind(',') + 1); };
    EXPECT_EQ(last(station[1]), "1.000000") << station[1];
    // Station 2001 keeps 0. The value 2.000000 here would mean that the wide ID had been matched
    // to it.
    EXPECT_EQ(last(station[2]), "0.000000") << station[2];
}

TEST_F(StaticsMerge, PerModelExportWritesTheChosenColumns)
{
    auto shots = m->shot_table();
    // A merge statics column joins every model whose shot table it refreshes;
    // one whose suffix is no file name is reported and skipped.
    ASSERT_TRUE(m->columns_write(shots, {"Statics_Merge", "Statics_.."}, [](Table& t) {
        // One constant for all shots, unlike the rising model values, so the Merge files show that
        // their numbers come from the merge's own table.
        t.column_set_double("Statics_Merge", 0.5);
        t.column_set_double("Statics_..", 1.0);
    }));
    Reports reports;
    // The order of the lists is the order of the written columns: the statics value comes before
    // ShotID for shots and after StationID for stations. "Nope" is a column of no table, and it
    // leaves no trace in the files compared below.
    const std::string folder = m->statics_export_models({"STATIC_FIELD", "ShotID", "Nope"},
                                                        {"StationID", "STATIC_FIELD"});
    EXPECT_TRUE(reports.any("Statics column cannot name a file"));
    EXPECT_EQ(entries(folder, QDir::AllEntries), (Lines{"DelayTime"}));
    // Model Plain has no statics column of its own and gets no folder.
    EXPECT_EQ(entries(folder + "/DelayTime", QDir::AllEntries), (Lines{"M"}));
    const std::string model = folder + "/DelayTime/M";
    // Each column gives a csv and a txt file named by its suffix. ShotOnly and Merge exist for
    // shots alone, so they have no station pair, and the refused ".." appears nowhere.
    EXPECT_EQ(entries(model, QDir::AllEntries),
              (Lines{"Alt___shot.csv", "Alt___shot.txt", "Alt___station.csv", "Alt___station.txt",
                     "Final___shot.csv", "Final___shot.txt", "Final___station.csv", "Final___station.txt",
                     "Merge___shot.csv", "Merge___shot.txt", "ShotOnly___shot.csv", "ShotOnly___shot.txt"}));
    EXPECT_EQ(readText(model + "/Final___shot.csv"),
              "Statics_Final,ShotID\n1.000000,1000\n2.000000,1001\n3.000000,1002\n");
    EXPECT_EQ(readText(model + "/Merge___shot.csv"),
              "Statics_Merge,ShotID\n0.500000,1000\n0.500000,1001\n0.500000,1002\n");
    // Both columns are right-aligned to 20 characters: 11 spaces and the 9 of StationID, 9 spaces
    // and the 11 of STATICS_Alt, 16 spaces and a 4-digit ID. Station 4711 is listed, because this
    // export writes the model's rows and does not need a matching row in the merge.
    EXPECT_EQ(readText(model + "/Alt___station.txt"),
              std::string(11, ' ') + "StationID" + std::string(9, ' ') + "STATICS_Alt\n" + std::string(16, ' ') +
                  "2000" + std::string(11, ' ') + "10.000000\n" + std::string(16, ' ') + "2001" +
                  std::string(11, ' ') + "20.000000\n" + std::string(16, ' ') + "4711" + std::string(11, ' ') +
                  "30.000000\n");
    // The parent holds the stamped folder alone, so the column with the suffix ".." wrote nothing
    // one level up.
    EXPECT_EQ(entries(folder + "/..", QDir::AllEntries).size(), 1u);

    // The list names the kind, the model and the column in character order, which puts STATICS_Alt
    // first. The merge's own statics columns are not part of it.
    EXPECT_EQ(m->statics_column_list(),
              (Lines{"DelayTime,M,STATICS_Alt", "DelayTime,M,Statics_Final", "DelayTime,M,Statics_ShotOnly"}));
}

TEST(MergeStatics, OptionsRoundTrip)
{
    SmallMerge m;
    auto options = m->staticsOptions_load();
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->value_keys().empty());
    options->value_set("Datum_Final", "2500");
    EXPECT_TRUE(m->staticsOptions_save(options));
    // Saving null succeeds and changes nothing: the value stored just before is still read after
    // the reopening.
    EXPECT_TRUE(m->staticsOptions_save(nullptr));
    EXPECT_EQ(m.reopen()->staticsOptions_load()->value_get("Datum_Final", ""), "2500");
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(m.m_folder + "/StaticsOptions")));
}

// An export the disk refuses answers no folder, says what failed and why, and
// leaves nothing of itself: no stamped folder, no file of it.
TEST_F(StaticsMerge, ExportsRefusedByTheDiskLeaveNothing)
{
    // A killed shot gives the geometry export a file to write.
    VELMORA_SETUP(m->geometry_kill_shot(1001, true));
    using Export = std::function<std::string(Program_Merge&, std::string*)>;
    // The wrappers give three member functions with different arguments one signature, so that one
    // loop can run them all.
    const Export all = [](Program_Merge& merge, std::string* failure) { return merge.statics_export(failure); };
    const Export perModel = [](Program_Merge& merge, std::string* failure) {
        return merge.statics_export_models({"STATIC_FIELD", "ShotID"}, {"StationID", "STATIC_FIELD"}, failure);
    };
    const Export geometry = [](Program_Merge& merge, std::string* failure) {
        return merge.geometry_modifications_export(failure);
    };
    struct Case {
        const char* name;
        Export run;
        const char* folder;
        bool fileInTheWay;  // else a full disk
        // A fragment that the failure text must contain. On a full disk it is the ending of the
        // file that could not be written.
        const char* reason;
    };
    const Case cases[] = {
        {"all statics, plain file for the folder", all, "StaticsExport", true, "is not a folder"},
        {"all statics, full disk", all, "StaticsExport", false, "_legend.txt"},
        {"per model, plain file for the folder", perModel, "StaticsExport", true, "is not a folder"},
        {"per model, full disk", perModel, "StaticsExport", false, "___shot.csv"},
        {"geometry updates, plain file for the folder", geometry, "GeometryModifications", true, "is not a folder"},
        {"geometry updates, full disk", geometry, "GeometryModifications", false, "kill.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = m.m_folder + "/" + c.folder;
        // The parent is made beforehand only for the full disk. In the other cases its path has to
        // stay free for the plain file that is put there.
        if (!c.fileInTheWay) {
            ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(parent)));
        }
        std::string failure;
        // Starts as something other than the expected "", so the check after the run proves that
        // the export returned an empty string.
        std::string folder = "unchanged";
        {
            Reports reports;
            // Only one of the two is created per case. Both live in the inner scope, so the
            // obstacle is gone before the export that has to succeed.
            std::unique_ptr<Tarnwick::Test::FileInTheWay> file;
            std::unique_ptr<Tarnwick::Test::FullDisk> full;
            if (c.fileInTheWay) file = std::make_unique<Tarnwick::Test::FileInTheWay>(parent);
            else full = std::make_unique<Tarnwick::Test::FullDisk>();
            testing::internal::CaptureStdout();
            folder = c.run(*m, &failure);
            testing::internal::GetCapturedStdout();
            if (!c.fileInTheWay) {
                // The disk is put back before the folder is listed. Hidden entries are listed too,
                // so a leftover temporary file with a dotted name would also be found.
                full->restore();
                EXPECT_EQ(entries(parent, QDir::AllEntries | QDir::Hidden), Lines{});
            }
        }
        EXPECT_EQ(folder, "");
        EXPECT_EQ(failure.rfind("cannot write " + parent, 0), 0u) << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        // The next export, on a sound disk, writes a whole one.
        const std::string whole = c.run(*m, nullptr);
        EXPECT_EQ(whole.rfind(parent + "/", 0), 0u) << whole;
        EXPECT_FALSE(entries(whole, QDir::AllEntries).empty());
        // The next case of the same export has to start without this folder, or its plain file
        // could not take the path.
        ASSERT_TRUE(fs().dir_remove(VelmoraAppData::root_path_of(parent)));
    }
}

// A listed model that is damaged (here its description gone) gives none of
// its statics: every export and the statics entries stop, naming it, and no
// export folder is made.
TEST_F(StaticsMerge, ADamagedModelStopsEveryStaticsExport)
{
    const std::string broken = m.m_folder + "/DelayTime/Broken";
    // Broken carries a statics column in both tables, so it would take part in the exports if its
    // description were there.
    makeModel(broken, modelTable("Shot", {1000}, {{"Statics_Final", 1.0}}),
              modelTable("Station", {2000}, {{"Statics_Final", 1.0}}));
    fs().file_remove(VelmoraAppData::root_path_of(broken + "/" + Hdr::DescriptionFile));
    const std::string said = "delay-time model \"Broken\": delay-time model " + broken + ": Description.file is missing";
    using Run = std::function<std::string(Program_Merge&, std::string&)>;
    const std::vector<std::pair<const char*, Run>> runs = {
        {"all statics", [](Program_Merge& merge, std::string& failure) { return merge.statics_export(&failure); }},
        {"per model",
         [](Program_Merge& merge, std::string& failure) {
             return merge.statics_export_models({"STATIC_FIELD"}, {"STATIC_FIELD"}, &failure);
         }},
        {"statics entries",
         [](Program_Merge& merge, std::string& failure) {
             // statics_entries_build returns the reason itself instead of a folder. The wrapper
             // moves it into failure and returns "entries" if any were left, so the shared checks
             // below also prove that the list stayed empty.
             failure = merge.statics_entries_build();
             return merge.m_staticsEntries.empty() ? std::string() : std::string("entries");
         }},
    };
    for (const auto& [what, run] : runs) {
        SCOPED_TRACE(what);
        std::string failure;
        testing::internal::CaptureStdout();
        const std::string folder = run(*m, failure);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(folder, "");
        EXPECT_EQ(failure, said);
        EXPECT_FALSE(QDir(QString::fromStdString(m.m_folder + "/StaticsExport")).exists());
    }
}

// Two exports within one second get folders of their own.
TEST_F(StaticsMerge, ExportsOfOneSecondKeepTheirOwnFolders)
{
    testing::internal::CaptureStdout();
    const std::string first = m->statics_export();
    // Called straight after the first, so both usually fall into the same second, and a folder
    // name made from the time alone would repeat.
    const std::string second = m->statics_export();
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // The prefix is read from the second folder's own name, so the check holds however that name
    // was made different.
    const std::string stamp = QDir(QString::fromStdString(second)).dirName().toStdString();
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(second + "/" + stamp + "_legend.txt")));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(
        first + "/" + QDir(QString::fromStdString(first)).dirName().toStdString() + "_shot.csv")));
}
