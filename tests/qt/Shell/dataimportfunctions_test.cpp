/*
 * Runs the import and merge dialogs without a user and checks the job records they would launch. A
 * test queues its answers in ModalAnswers before it calls the function that opens the dialog; the
 * boxes seen are then read from m_seen and the launched records from LaunchRecorder, both in the
 * order they occurred. A refused input shows up as a message box and no launch. Geometry-only
 * merges start no job here: they are written to a temporary root and read back from it.
 */
#include "qt/Shell/dataimportfunctions.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Shell/cardovaneppwidget.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shell/shell_testing.h"
#include "tests/tools/setup_saves.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::LaunchRecorder;
using Tarnwick::Test::ModalAnswers;

namespace {

// The data root currently set, which the dialogs are expected to send as "cmbVelmoraData".
std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

// A missing key reads as "?", so it also fails where the expected value is empty, as with "fsgli".
// Keys that are not listed are not looked at.
void expectKeys(DataStore& record, const std::vector<std::pair<std::string, std::string>>& keys)
{
    for (const auto& [key, value] : keys) EXPECT_EQ(record.value_get(key, "?"), value) << key;
}

// Picks by position among the descendants of type T and gives null past the last one. Callers here
// use the result unchecked, so the dialog must contain such a widget.
template <class T>
T* child(QWidget* w, int index = 0)
{
    const auto all = w->findChildren<T*>();
    return index < all.size() ? all[index] : nullptr;
}

// Finds the field by its visible label, so renaming a label in a dialog means renaming it in these
// tests.
QLineEdit* edit(QWidget* dialog, const char* label) { return Tarnwick::Test::labeledControl<QLineEdit>(dialog, label); }

}  // namespace

// OK refuses what the job could not start from: a picks folder that is
// empty or not there, a launcher's residual statics run without a SEG-Y
// file. The dialog says why under the field's label and stays open with
// what was typed; nothing starts.
TEST(DataImportFunctions, DialogsRefuseAnInputTheJobCannotRead)
{
    QTemporaryDir gone;
    // A path below a fresh temporary folder, so it is certain not to exist.
    const QString missing = gone.path() + "/not/there";
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* field;  // the line edit filled (by its label)
        QString typed;
        std::pair<QString, QString> said;
    };
    // The name lengths sit above the limit in the expected message. A limit of 180 leaves room for
    // the prefix of the dataset, so 181 is the shortest name refused; the merge of merges takes
    // 200, so 201 is refused there.
    const std::vector<Case> cases = {
        {"binary picks, no folder", DataImportFunctions::new_import_binary_picks, "Binary data path", "",
         {"Binary data path", "\"Binary data path\" is empty: choose an existing folder."}},
        {"binary picks, a folder that is not there", DataImportFunctions::new_import_binary_picks,
         "Binary data path", missing,
         {"Binary data path", "\"Binary data path\": the folder \"" + missing + "\" does not exist."}},
        // The name of the merge, and with a prefix of its dataset.
        {"binary picks, a name like a merge build's folder", DataImportFunctions::new_import_binary_picks,
         "Project name", ".building_4000000_1",
         {"Project name", "\"Project name\": \".building_4000000_1\" does not fit: it takes a name for a file or "
                          "folder: Names may not start with a dot."}},
        {"binary picks, no room for the dataset's prefix", DataImportFunctions::new_import_binary_picks,
         "Project name", QString(195, 'n'),
         {"Project name", "Names may be at most 180 bytes long (this one has 195)"}},
        // The GLI3D dialogs: the merge, and its dataset with a prefix; with
        // files listed one per merge, "<name>_<n>" and its dataset.
        {"one GLI3D file, no room for the dataset's prefix", DataImportFunctions::new_import_gli3d, "Project name",
         QString(181, 'n'), {"Project name", "Names may be at most 180 bytes long (this one has 181)"}},
        {"several GLI3D files, no room for the dataset's prefix", DataImportFunctions::new_import_multiple_gli3d,
         "Root project name", QString(181, 'n'),
         {"Root project name", "Names may be at most 180 bytes long (this one has 181)"}},
        // The merge of merges: its name becomes the new merge's folder.
        {"a merge of merges named like a hidden folder",
         [] { DataImportFunctions::new_merge("DatasetMethod_Hybrid", nullptr); }, "Name", ".x",
         {"Name", "Names may not start with a dot"}},
        {"a merge of merges named one blank", [] { DataImportFunctions::new_merge("DatasetMethod_Hybrid", nullptr); },
         "Name", " ", {"Name", "Names may not start or end with a blank"}},
        {"a merge of merges with a name too long",
         [] { DataImportFunctions::new_merge("DatasetMethod_Hybrid", nullptr); }, "Name", QString(201, 'n'),
         {"Name", "Names may be at most 200 bytes long (this one has 201)"}},
        // The numbers the import jobs take.
        {"one GLI3D file, a bin size that does not read", DataImportFunctions::new_import_gli3d, "Bin size", "abc",
         {"Bin size", "\"Bin size\": \"abc\" does not fit: it takes a number from 10 to 1000."}},
        {"one GLI3D file, a bin size too small", DataImportFunctions::new_import_gli3d, "Bin size", "5",
         {"Bin size", "\"Bin size\" takes a number from 10 to 1000."}},
        {"the launcher's residual statics, no SEG-Y file",
         [] {
             // Built when the case runs, not when the table is filled, so the launcher comes to
             // life under that case's answers and recorder.
             CardovanePPWidget launcher;
             launcher.residual_using_segy();
         },
         "Results output path", gone.path(),
         {"Select SEG-Y files", "No SEG-Y file is selected: add at least one under \"Select SEG-Y files\"."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so neither messages nor launches carry over from the one before.
        Tarnwick::Test::ShellAnswersScope scope;
        LaunchRecorder launches;
        // The valid project name goes in first, leaving the case's own field as the thing to
        // refuse. Where that field is "Project name" itself, the later text has to win, which the
        // check of the typed text below confirms.
        const auto ok = Tarnwick::Test::pressOkWith(c.open, {{"Project name", "Line"}, {c.field, c.typed}});
        EXPECT_FALSE(ok.closed);
        // A field the dialog does not have reads as "<no field>" and fails the comparison instead
        // of throwing from at().
        EXPECT_EQ(ok.texts.count(c.field) ? ok.texts.at(c.field) : "<no field>", c.typed);
        // The whole list is compared, so a second message fails the case just as a missing one
        // does.
        EXPECT_EQ(scope.answers->messages, (std::vector<std::pair<QString, QString>>{c.said}));
        EXPECT_TRUE(launches.none());
    }
}

// Every number of the import dialogs is bound to its import job's
// declaration, and swept with texts the job cannot take.
TEST(DataImportFunctions, EveryFieldThatFeedsAnImportTakesTheJobsRange)
{
    QTemporaryDir picks;
    // Fills in whichever of the required fields a dialog has and skips the others, so one function
    // serves all four dialogs. With these valid, a refusal can be put down to the number being
    // swept. It holds the folder by reference, so the folder has to outlive the sweep.
    const auto named = [&picks](QWidget* d) {
        for (const char* label : {"Project name", "Root project name"})
            if (auto* e = Tarnwick::Test::labeledControl<QLineEdit>(d, label)) e->setText("Line");
        if (auto* e = Tarnwick::Test::labeledControl<QLineEdit>(d, "Binary data path")) e->setText(picks.path());
    };
    Tarnwick::Test::sweepDialogs({
        {"binary picks", DataImportFunctions::new_import_binary_picks, named},
        {"one GLI3D file", DataImportFunctions::new_import_gli3d, named},
        {"several GLI3D files", DataImportFunctions::new_import_multiple_gli3d, named},
        {"SEG-Y files", [] { DataImportFunctions::new_import_segy(nullptr); }, named},
    });
}

// Four dialogs are opened, but two jobs start: the first dialog is cancelled and the last has no
// file listed.
TEST(DataImportFunctions, BinaryAndGliDialogsStartTheirJobsWithTheFieldsAsTyped)
{
    QTemporaryDir picks;
    LaunchRecorder launches;
    ModalAnswers answers;
    // Answers are used up in the order queued, so they must follow the order of the four calls
    // below.
    answers.then(ModalAnswers::reject());  // binary: cancelled
    // binary: untouched but for its folder and name
    answers.then(ModalAnswers::accept([&](WidgetDialog* d) {
        edit(d, "Binary data path")->setText(picks.path());
        edit(d, "Project name")->setText("Line");
    }));
    // one GLI3D file: untouched but for its name
    answers.then(ModalAnswers::accept([](WidgetDialog* d) { edit(d, "Project name")->setText("Line"); }));
    // several GLI3D files: none listed
    answers.then(ModalAnswers::accept([](WidgetDialog* d) { edit(d, "Root project name")->setText("Area"); }));
    DataImportFunctions::new_import_binary_picks();
    DataImportFunctions::new_import_binary_picks();
    DataImportFunctions::new_import_gli3d();
    DataImportFunctions::new_import_multiple_gli3d();
    // Four dialogs and one refusal box. The box comes last, at index 4, because it follows the
    // dialog for several files, at index 3.
    ASSERT_EQ(answers.m_seen.size(), 5u);
    EXPECT_EQ(answers.m_seen[0].title, "New project using binary picks");
    EXPECT_EQ(answers.m_seen[2].title, "New Project using GLI3D file");
    EXPECT_EQ(answers.m_seen[4].title, "Cannot import GLI");
    EXPECT_EQ(answers.m_seen[4].text, "Must select at least one GLI3D file");

    // Records come in launch order: binary picks first, then the single GLI3D file. Neither the
    // cancelled nor the refused dialog may add one.
    const auto records = launches.take(2);
    ASSERT_EQ(records.size(), 2u);
    // Ends the test on a null record before it is dereferenced below.
    for (const auto& launch : records) ASSERT_TRUE(launch.record);
    // Apart from the folder, the name and the data root, these are the values the dialog opens
    // with. Its size of 200 differs from the 100 of the GLI3D dialog, so a default taken from the
    // wrong dialog would show.
    expectKeys(*records[0].record, {{"ClassName", "BinaryImportJob"},
                             {"leSize", "200"},
                             {"leDec", "1"},
                             {"fsbin", picks.path().toStdString()},
                             {"leMergeName", "Line"},
                             {"cmbVelmoraData", root()}});
    // The single-file dialog launches even with no file chosen: "fsgli" is sent, but empty. The
    // dialog for several files refuses the same situation.
    expectKeys(*records[1].record,
               {{"ClassName", "GliImportJob"}, {"leSize", "100"}, {"fsgli", ""}, {"leMergeName", "Line"}});
}

TEST(DataImportFunctions, SeveralGliFilesGoToTheJobInListOrder)
{
    LaunchRecorder launches;
    ModalAnswers answers;
    answers.then(ModalAnswers::accept([](WidgetDialog* d) {
        auto* list = child<MultiFileSelectionWidget>(d);
        // Listed with b before a on purpose: a job record that sorted the names would fail the
        // comparison at the end. The list is set directly, so no file chooser opens.
        list->m_files = {"/data/b.gli", "/data/a.gli"};
        // The record carries the position in the list, not its text: index 1 arrives as
        // "cmbDatasetMethod" = "1".
        Tarnwick::Test::labeledControl<QComboBox>(d, "Dataset generation")->setCurrentIndex(1);
        edit(d, "Root project name")->setText("Area");
    }));
    DataImportFunctions::new_import_multiple_gli3d();
    const auto records = launches.take(1);
    ASSERT_EQ(records.size(), 1u);
    for (const auto& launch : records) ASSERT_TRUE(launch.record);
    expectKeys(*records[0].record, {{"ClassName", "GliImportJob"},
                             {"leIncrement", "1000000"},
                             {"leSize", "50"},
                             {"cmbDatasetMethod", "1"},
                             {"leMergeName", "Area"}});
    EXPECT_EQ(records[0].record->stringList_get("Files"), (std::vector<std::string>{"/data/b.gli", "/data/a.gli"}));
}

// Calls the function that makes the merge directly, so the refusal box is the one modal expected
// in each case.
TEST(DataImportFunctions, GeometryOnlyMergeRefusals)
{
    QTemporaryDir dir;
    const std::string r = dir.path().toStdString();
    // Writes a text file into the temporary root and returns its full path, ready to be passed as
    // a shot or station file.
    auto file = [&](const std::string& name, const std::vector<std::string>& lines) {
        VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(r + "/" + name), lines));
        return r + "/" + name;
    };
    const std::string shots = file("s.csv", {"ShotID,LineNumber,PointNumber,Easting,Northing", "1,10,100,0,0"});
    const std::string stations = file("r.csv", {"StationID,Easting,Northing", "5,1,1", "6,2,2"});
    // Two ways to hold no data: a header without rows, and a row without an ID column. Both get
    // the same refusal.
    const std::string headerOnly = file("h.csv", {"ShotID,Easting,Northing"});
    const std::string noId = file("n.csv", {"Easting,Northing", "1,1"});
    // An existing merge with a file in it, so that the end of the test can tell whether a refused
    // call replaced or emptied the folder.
    VELMORA_SETUP(VelmoraAppData::folder_make(VelmoraAppData::data_root(r), VelmoraAppData::root_path_of(r + "/Merges/Taken")));
    VELMORA_SETUP(
        VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(r + "/Merges/Taken/keep.txt"), {"x"}));

    struct Case {
        std::string shot, station, name, text;
    };
    // After the first case, which has neither file, each case has one thing wrong and the rest
    // valid, so the message can be traced to that input.
    const std::vector<Case> cases = {
        {"", "", "A", "The shot or station file dows not exist"},
        {shots, r + "/missing.csv", "A", "The shot or station file dows not exist"},
        {headerOnly, stations, "A", "The shot or station file holds no data"},
        {noId, stations, "A", "The shot or station file holds no data"},
        {shots, noId, "A", "The shot or station file holds no data"},
        {shots, stations, "", "Merge name not valid or already exists"},
        {shots, stations, "..", "Merge name not valid or already exists"},
        {shots, stations, "a/b", "Merge name not valid or already exists"},
        {shots, stations, "Taken", "Merge name not valid or already exists"},
    };
    for (const Case& c : cases) {
        ModalAnswers answers;
        // Keeps what the function prints out of the test's output; the captured text is dropped.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(DataImportFunctions::create_geometry_merge(r, c.name, c.shot, c.station));
        testing::internal::GetCapturedStdout();
        // Must stop the test, as the lines below read the first box.
        ASSERT_EQ(answers.m_seen.size(), 1u) << c.name;
        EXPECT_EQ(answers.m_seen[0].title, "Cannot create project");
        EXPECT_EQ(answers.m_seen[0].text.toStdString(), c.text) << c.shot << " " << c.name;
    }
    // Nothing made, nothing lost.
    std::vector<std::string> merges = VelmoraAppData::merge_list(VelmoraAppData::data_root(r));
    // "A" is absent although several cases asked for it, so a refusal leaves no half-made merge
    // folder behind.
    EXPECT_EQ(merges, (std::vector<std::string>{"Taken"}));
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(r + "/Merges/Taken/keep.txt")));
}

// The shots bring their own Killed and Polarity columns and the stations have neither, so one
// merge shows both sides: given values are kept, missing ones are filled in.
TEST(DataImportFunctions, GeometryOnlyMergeAddsKilledAndPolarityWhereMissing)
{
    QTemporaryDir dir;
    const std::string r = dir.path().toStdString();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The first column is written "shotid" and a blank line stands between the two rows. The
    // import has to find the ID in spite of the lower case and pass over the blank line.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(r + "/s.csv"),
                               {"shotid,LineNumber,PointNumber,PointIndex,Easting,Northing,Elevation,Killed,Polarity",
                                "1,10,100,1,0,0,5,1,-1", "", "2,10,101,1,20,0,5,0,1"}));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(r + "/r.csv"),
                               {"StationID,LineNumber,PointNumber,PointIndex,Easting,Northing,Elevation",
                                "7,20,200,1,0,10,4", "8,20,201,1,20,10,4"}));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(DataImportFunctions::create_geometry_merge(r, "Geo", r + "/s.csv", r + "/r.csv"));
    const std::string out = testing::internal::GetCapturedStdout();
    // Two shots are reported from three lines after the header, so the blank one was not counted.
    EXPECT_NE(out.find("DataImportFunctions::new_import_just_geom()  merge_shot_table 2 merge_station_table 2"),
              std::string::npos)
        << out;
    ASSERT_TRUE(VelmoraAppData::merge_exists(VelmoraAppData::data_root(r), "Geo"));
    // Opened anew by name from the data root, so the checks read what was stored and not what the
    // function held in memory.
    Program_Merge merge("Geo", VelmoraAppData::data_root(r), false, -9999);
    auto shots = merge.shot_table();
    auto stations = merge.station_table();
    // Shot 1 was given as killed with polarity -1, the opposite of the defaults 0 and 1, so a
    // default written over it would show here.
    EXPECT_EQ(Tarnwick::Test::cellOf(*shots, 1, Hdr::Killed), 1);
    EXPECT_EQ(Tarnwick::Test::cellOf(*shots, 1, "Polarity"), -1);
    // The station file has neither column: stations 7 and 8 must come out as not killed, with
    // polarity 1.
    for (int64_t id : {7, 8}) {
        EXPECT_EQ(Tarnwick::Test::cellOf(*stations, id, Hdr::Killed), 0) << id;
        EXPECT_EQ(Tarnwick::Test::cellOf(*stations, id, "Polarity"), 1) << id;
    }
    EXPECT_EQ(merge.dataStore()->value_get("DatasetMethod", ""), "DatasetMethod_Geometry");
}

TEST(DataImportFunctions, SegyDialogChecksDictionaryThenFilesThenName)
{
    QTemporaryDir dir;
    const std::string full = dir.filePath("full.segy_csv").toStdString();
    const std::string shotsOnly = dir.filePath("shots.segy_csv").toStdString();
    ASSERT_TRUE(Tarnwick::Test::prestackDictionary()->writeFile(VelmoraAppData::root_path_of(full)));
    // Written without the station entries, which is why its refusal names Station PointNumber as
    // missing.
    ASSERT_TRUE(Tarnwick::Test::prestackDictionary(true, false)->writeFile(VelmoraAppData::root_path_of(shotsOnly)));

    struct Case {
        std::string dictionary;
        bool file;
        QString name;
        QString text;
    };
    // The first two cases lack both a usable header map and a file, yet the message is about the
    // header map, so that check comes first. The last has a complete map and gets as far as the
    // missing file.
    const std::vector<Case> cases = {
        {"", false, "P", "No header map chosen: choose the header map of these files"},
        {dir.filePath("none.segy_csv").toStdString(), false, "P",
         "The header map " + dir.filePath("none.segy_csv") + " does not exist: choose the header map of these files"},
        {shotsOnly, true, "P",
         "The header map " + QString::fromStdString(shotsOnly) +
             " lacks what a pre-stack sort needs: Missing entries: Station PointNumber"},
        {full, false, "P", "Must select at least one SEGY file"},
    };
    // Parent of the dialogs, declared ahead of them so that it outlives each one.
    QWidget window;
    LaunchRecorder launches;
    for (const Case& c : cases) {
        ModalAnswers answers;
        answers.then(ModalAnswers::accept([&c](WidgetDialog* d) {
            edit(d, "Header map")->setText(QString::fromStdString(c.dictionary));
            // Without this the list stays empty, which the last case needs to reach the message
            // about files.
            if (c.file) child<MultiSegyFileSelectionWidget>(d)->m_files = {"/data/one.sgy"};
            edit(d, "Project name")->setText(c.name);
        }));
        DataImportFunctions::new_import_segy(&window);
        // The dialog itself, then the refusal box at index 1.
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[1].title, "Cannot import SEGY");
        EXPECT_EQ(answers.m_seen[1].text, c.text) << c.dictionary;
    }

    ModalAnswers answers;
    answers.then(ModalAnswers::accept([&full](WidgetDialog* d) {
        edit(d, "Header map")->setText(QString::fromStdString(full));
        child<MultiSegyFileSelectionWidget>(d)->m_files = {"/data/one.sgy"};
        edit(d, "Project name")->setText("Survey");
        Tarnwick::Test::screenshot(d, "f81_segy_dialog");
    }));
    DataImportFunctions::new_import_segy(&window);
    // The recorder has been running since before the refused cases. A launch from one of them
    // would be found here first, under the name "P" instead of "Survey".
    const auto records = launches.take(1);
    ASSERT_EQ(records.size(), 1u);
    for (const auto& launch : records) ASSERT_TRUE(launch.record);
    // Header map and name are as typed, and the data root is the one set; the rest is what the
    // dialog sends when left untouched, such as "Feet" and a maximum time of 2000.
    expectKeys(*records[0].record, {{"ClassName", "SegyImportHDF5"},
                             {"cmbDatasetMethod", "1"},
                             {"radDataset_MultiD_MultiM", "0"},
                             {"cmbDatasetType", "Standard Velmora binary files"},
                             {"radMethodSqlite", "0"},
                             {"comboDecimate", "0"},
                             {"chkSensor", "0"},
                             {"cmbUnits", "Feet"},
                             {"leMergeName", "Survey"},
                             {"Dictionary", full},
                             {"leMaxTime", "2000"},
                             {"cmbVelmoraData", root()}});
    EXPECT_EQ(records[0].record->stringList_get("Files"), (std::vector<std::string>{"/data/one.sgy"}));
}

TEST(DataImportFunctions, MergeCandidatesFollowTheDatasetMethod)
{
    // R1 with "Picks" (picks only) and "Plain" (no method), R2 with another
    // "Picks" and a folder without a description.
    Tarnwick::Test::FixtureRoot r1, r2;
    // The order of the roots is the order of the candidates: those of r1 are listed before those
    // of r2.
    Tarnwick::Test::RootsScope roots({r1.root(), r2.root()});
    r1.merge_add("Picks", {{"DatasetMethod", "DatasetMethod_KRV"}, {"ShotCount", "1200"}, {"Time", "T0"}});
    r1.merge_add("Plain", {});
    r2.merge_add("Picks", {{"DatasetMethod", "DatasetMethod_KRV"}});
    r2.merge_add("Empty", {}, false);

    // Writes a row as name@1 or name@2 by its root, because the temporary paths differ on each run
    // and two merges share the name "Picks".
    auto names = [&](const std::shared_ptr<Table>& t) {
        std::vector<std::string> out;
        for (int64_t r = 0; r < t->row_count(); ++r)
            out.push_back(t->getString(uint64_t(r), 0) + "@" + (t->getString(uint64_t(r), 1) == r1.root() ? "1" : "2"));
        return out;
    };
    // With this method a merge is offered when its description names the same method, so "Plain",
    // which names none, is left out.
    auto picks = DataImportFunctions::merge_candidates("DatasetMethod_KRV", nullptr);
    EXPECT_EQ(names(picks), (std::vector<std::string>{"Picks@1", "Picks@2"}));
    EXPECT_EQ(picks->getString(0, 3), "1,200");  // shot count grouped
    // No value was given for this column, so it shows the placeholder -9999, grouped by thousands
    // like the shot count.
    EXPECT_EQ(picks->getString(0, 4), "-9,999");
    EXPECT_EQ(picks->getString(0, 2), "DatasetMethod_KRV");
    EXPECT_EQ(picks->getString(0, 6), "T0");
    // This method takes merges of whatever kind, "Plain" included. "Empty" is still missing,
    // because a folder without a description is not a candidate.
    auto any = DataImportFunctions::merge_candidates("DatasetMethod_Hybrid",
                                                     [](const std::string&) { return QString("Label"); });
    EXPECT_EQ(names(any), (std::vector<std::string>{"Picks@1", "Plain@1", "Picks@2"}));
    // The label function replaces the method's name in this column; with a null function above,
    // the name itself was shown.
    EXPECT_EQ(any->getString(0, 2), "Label");

    // The dialog: nothing selected, then the second row.
    QWidget window;
    LaunchRecorder launches;
    {
        // The block ends this set of answers before the next one is made for the second dialog.
        ModalAnswers answers;
        answers.then(ModalAnswers::accept([](WidgetDialog* d) { edit(d, "Name")->setText("Joined"); }));
        DataImportFunctions::new_merge("DatasetMethod_KRV", &window);
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[1].text, "Must select at least one dataset");
    }
    ModalAnswers answers;
    answers.then(ModalAnswers::accept([](WidgetDialog* d) {
        edit(d, "Name")->setText("Joined");
        // Row 1 is the second "Picks", the one in r2. Its name alone would not tell the two apart,
        // so the record must carry the root as well.
        child<SimpleTableWidget>(d)->selectRow(1);
        Tarnwick::Test::screenshot(d, "f81_new_merged_project");
    }));
    DataImportFunctions::new_merge("DatasetMethod_KRV", &window);
    const auto records = launches.take(1);
    ASSERT_EQ(records.size(), 1u);
    for (const auto& launch : records) ASSERT_TRUE(launch.record);
    // The new merge goes to the first root in the path list, even though the merge selected lies
    // in the second.
    expectKeys(*records[0].record, {{"ClassName", "ProjectMergeJob_Merges"},
                             {"Merge_Name", "Joined"},
                             {"VelmoraPath", VelmoraAppData::instance().pathList_get().front()},
                             {"Units", "Feet"}});
    // Each entry is the merge's name and its root joined by a comma.
    EXPECT_EQ(records[0].record->stringList_get("Merges"), (std::vector<std::string>{"Picks," + r2.root()}));
    // The job takes its bin from the units and the line numbers as they
    // are: the dialog offers neither as a choice.
    // Each merge combined is read as its own description says: the kind
    // the dialog listed is not sent.
    for (const char* unused : {"leSize", "chk_auto_inc", "DatasetMethod"}) EXPECT_FALSE(records[0].record->value_exists(unused)) << unused;
}

// Entries are sent as "name,root", so a comma inside the root would leave it unclear where the
// name ends. The dialog has to refuse such a row instead of launching.
TEST(DataImportFunctions, MergeEntriesWithACommaAreRefused)
{
    QTemporaryDir dir;
    // The comma is in the root's folder name; the merge itself is plainly named "M".
    const std::string other = dir.path().toStdString() + "/a,b";
    QDir().mkpath(QString::fromStdString(other));
    Tarnwick::Test::RootsScope roots({other});
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(other + "/Merges/M")));
    // An empty description is enough to make the folder a candidate for the method used below, as
    // with "Plain" in the test before.
    VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
        VelmoraAppData::root_path_of(other + "/Merges/M/Description.file"), std::make_shared<DataStore>()));
    QWidget window;
    LaunchRecorder launches;
    ModalAnswers answers;
    answers.then(ModalAnswers::accept([](WidgetDialog* d) {
        edit(d, "Name")->setText("Joined");
        child<SimpleTableWidget>(d)->selectRow(0);
    }));
    DataImportFunctions::new_merge("DatasetMethod_Hybrid", &window);
    ASSERT_EQ(answers.m_seen.size(), 2u);
    EXPECT_EQ(answers.m_seen[1].title, "Cannot create new merged project");
    // The message counts rows from one, so the row selected as 0 is told as "Row 1:".
    EXPECT_TRUE(answers.m_seen[1].text.startsWith("Row 1:")) << answers.m_seen[1].text.toStdString();
    EXPECT_TRUE(launches.take(1, 300).empty());
}
