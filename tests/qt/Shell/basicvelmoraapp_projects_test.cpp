/*
 * Drives the entries of the main window's project menu and checks the job record that each of them
 * hands to a new process. Scripted modal answers fill the dialogs while an entry's trigger is
 * still running, so the answers are queued before the trigger, in the order in which the windows
 * will open. Two tests catch the starts in a recorder and compare the record's values. The last
 * one lets the real executable run, waits for its job to end, and then builds new windows that
 * read the result from disk.
 */
#include "qt/Shell/basicvelmoraappwidget.h"

#include "qt/MergeManager/tabbedwindow.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/segyimportfilewidget.h"
#include "qt/Segy/segyimportoptionswidget.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/simpletable.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shell/shell_testing.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QWizard>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::LaunchRecorder;
using Tarnwick::Test::ModalAnswers;

TEST(BasicVelmoraAppProjects, ProjectCreationEntriesStartTheirJobs)
{
    Tarnwick::Test::FixtureRoot fixture;
    Tarnwick::Test::RootsScope roots({fixture.root()});
    // Added before the window is built, because the constructor reads the merges of the data
    // roots. It is the one merge in this root, so row 0 of the merge dialog further down is "Old".
    fixture.merge_add("Old", {});
    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget window;
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(window.m_projectMenu);

    LaunchRecorder launches;
    ModalAnswers answers;
    // The three answers are used up in turn, so their order has to match the order of the menu
    // texts in the loop below.
    answers.then(ModalAnswers::accept([&fixture](WidgetDialog* d) {  // binary picks
        Tarnwick::Test::labeledControl<QLineEdit>(d, "Binary data path")
            ->setText(QString::fromStdString(fixture.root()));
        Tarnwick::Test::labeledControl<QLineEdit>(d, "Project name")->setText("Line");
    }));
    answers.then(ModalAnswers::accept([](WidgetDialog* d) {  // one GLI3D file
        Tarnwick::Test::labeledControl<QLineEdit>(d, "Project name")->setText("Area");
    }));
    answers.then(ModalAnswers::accept([](WidgetDialog* d) {
        Tarnwick::Test::labeledControl<QLineEdit>(d, "Name")->setText("Joined");
        // The selected row is what ends up in the record's "Merges" list; the name typed above is
        // for the merge to be made.
        d->findChild<SimpleTableWidget*>()->selectRow(0);
    }));
    for (const char* text : {"Binary picks format", "GLI3D - import one file",
                             "Merge existing projects - Any dataset format"}) {
        // The entry is looked up by its text, and a missing one ends the test before the null
        // pointer is triggered.
        QAction* action = Tarnwick::Test::menuEntry(window.m_projectMenu, text);
        ASSERT_TRUE(action) << text;
        action->trigger();
    }
    // The starts are collected after the loop and compared by position: records[0] belongs to the
    // first menu text, records[2] to the third.
    const auto records = launches.take(3);
    ASSERT_EQ(records.size(), 3u);
    for (const auto& launch : records) ASSERT_TRUE(launch.record);
    EXPECT_EQ(records[0].record->value_get("ClassName", ""), "BinaryImportJob");
    EXPECT_EQ(records[1].record->value_get("ClassName", ""), "GliImportJob");
    EXPECT_EQ(records[2].record->value_get("ClassName", ""), "ProjectMergeJob_Merges");
    // An entry is the merge name, a comma and the data root: "Old" under the root /r gives
    // "Old,/r".
    EXPECT_EQ(records[2].record->stringList_get("Merges"),
              (std::vector<std::string>{"Old," + fixture.root()}));
}

TEST(BasicVelmoraAppProjects, SegyWizardFillsOneRecordAcrossItsPages)
{
    QTemporaryDir dir;
    const std::string dictionary = dir.filePath("map.segy_csv").toStdString();
    // The dictionary has to be on disk before the wizard runs, since the wizard is given its path
    // and not its content.
    ASSERT_TRUE(Tarnwick::Test::prestackDictionary()->writeFile(VelmoraAppData::root_path_of(dictionary)));
    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget window;
    testing::internal::GetCapturedStdout();

    LaunchRecorder launches;
    std::vector<QString> refusals;
    ModalAnswers answers;
    // Cancelled: nothing starts, whatever the pages wrote.
    answers.then(ModalAnswers::reject());
    // This step runs inside the wizard's modal loop. The two refusals open message boxes from
    // within it, and these take the two answers queued after this one while the step is still
    // waiting in `next()`.
    answers.then([&](QWidget* w) {
        auto* wizard = qobject_cast<QWizard*>(w);
        ASSERT_TRUE(wizard);
        // Page ids come from `pageIds()`, whose first entry is the files page that the wizard
        // opens on.
        auto* files = qobject_cast<SegyImportFileWidget*>(wizard->page(wizard->pageIds()[0]));
        wizard->next();  // no file: refused, the page stays
        files->m_dictionary->m_lePath->setText(QString::fromStdString(dictionary));
        // Assigning the list directly emits no signal, so the page's handler is called by hand on
        // the next line.
        files->m_files->m_files = {"/data/line1.sgy", "/data/line2.sgy"};
        files->handle_change();
        wizard->resize(1300, 800);
        Tarnwick::Test::screenshot(wizard, "f81_wizard_files");
        wizard->next();
        auto* options = qobject_cast<SegyImportOptionsWidget*>(wizard->currentPage());
        // Also proves that the files page let the wizard go on; had it refused again, the current
        // page would have another type and the cast would give null.
        ASSERT_TRUE(options);
        options->m_leMergeName->setText("..");
        wizard->next();  // not a folder name: refused
        options->m_leMergeName->setText("Line");
        Tarnwick::Test::screenshot(wizard, "f81_wizard_options");
        wizard->next();
        Tarnwick::Test::screenshot(wizard, "f81_wizard_dataset");
        // Accepted on the dataset page, which the test leaves as it is, so the dataset values
        // checked below are the wizard's own choice.
        wizard->accept();
    });
    answers.then(ModalAnswers::accept());  // "Must select at least one SEGY file"
    answers.then(ModalAnswers::accept());  // "Must enter a valid Merge name: ..."
    QAction* action = Tarnwick::Test::menuEntry(window.m_projectMenu, "SEGY data");
    ASSERT_TRUE(action);
    action->trigger();
    // The first trigger used the rejecting answer. Checking here, before the second trigger, ties
    // the one start found later to the accepted wizard.
    EXPECT_TRUE(launches.take(1, 300).empty());
    action->trigger();
    // The count runs over both triggers: entry 0 is the cancelled wizard, entry 1 the second
    // wizard, and entries 2 and 3 are the refusal boxes of the files page and the options page.
    ASSERT_GE(answers.m_seen.size(), 4u);
    EXPECT_EQ(answers.m_seen[0].title, "SEGY import");
    EXPECT_EQ(answers.m_seen[2].title, "Cannot go to next page");
    EXPECT_EQ(answers.m_seen[2].text, "Must select at least one SEGY file");
    EXPECT_EQ(answers.m_seen[3].text, "Must enter a valid Merge name: Names may not start with a dot");

    const auto records = launches.take(1);
    ASSERT_EQ(records.size(), 1u);
    for (const auto& launch : records) ASSERT_TRUE(launch.record);
    DataStore& r = *records[0].record;
    // The step above set the dictionary, the files and the merge name; the other values are what
    // the pages supplied without being touched. The fallback "?" equals no expected value, so a
    // missing key fails and is named in the message.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"ClassName", "SegyImportHDF5"},
             {"Dictionary", dictionary},
             {"leMergeName", "Line"},
             {"cmbVelmoraData", VelmoraAppData::instance().velmoraPath().text()},
             {"radUserSort", "1"},
             {"radMethodBinary", "1"},
             {"radMethodSqlite", "0"},
             {"radDataset_MultiD_OneM", "1"},  // two files
             {"radDataset_OneD_OneM", "0"},
             {"leSize", "50"},
             {"leMaxTime", "3200"},
             {"cmbUnits", "Meters"}})
        EXPECT_EQ(r.value_get(key, "?"), value) << key;
    // The list keeps the order in which the files were given.
    EXPECT_EQ(r.stringList_get("Files"), (std::vector<std::string>{"/data/line1.sgy", "/data/line2.sgy"}));
}

// End to end: the wizard on a small synthetic pre-stack file starts the real
// import as a child; the merges table then lists the new merge, and its merge
// manager window offers the shot picker of a seismic merge.
TEST(BasicVelmoraAppProjects, SegyWizardImportsForReal)
{
    QTemporaryDir input;
    const std::string dictionary = Tarnwick::Test::writeDictionary(input.filePath("survey.segy_csv").toStdString());
    const std::string file = Tarnwick::Test::writeSurvey(input.filePath("line.sgy").toStdString(), 10, 2, 6);
    // This test sets up no roots of its own: the child process and this one both work in the
    // process's data root, which is why the cleanup below is needed.
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    const std::string description = root + "/Merges/EndToEnd/Description.file";
    // What the import makes in the process's data root goes afterwards.
    std::vector<QString> made;
    // Noted before the import runs. A folder that is already there is not put on the list, so the
    // cleanup leaves it and its content alone.
    for (const char* folder : {"/Merges", "/Datasets"})
        if (!QFile::exists(QString::fromStdString(root + folder))) made.push_back(QString::fromStdString(root + folder));
    // Runs at the end of the test and also when an ASSERT returns early. It is declared before the
    // windows, so they are destroyed first, and after `made`, so the list it refers to still
    // exists.
    struct Cleanup {
        std::vector<QString>& folders;
        ~Cleanup()
        {
            // The registry is emptied before the folders go, so that it keeps no merge whose files
            // are about to disappear.
            Program_Merge_Registry::instance().m_merges.clear();
            for (const QString& f : folders) QDir(f).removeRecursively();
        }
    } cleanup{made};
    testing::internal::CaptureStdout();
    auto window = std::make_unique<BasicVelmoraAppWidget>();
    testing::internal::GetCapturedStdout();

    Tarnwick::Test::MessageLog log;
    // From here on a start runs the real executable; the setting is cleared right after the
    // trigger, before any ASSERT could return and leave it on for later tests.
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    ModalAnswers answers;
    answers.then([&](QWidget* w) {
        auto* wizard = qobject_cast<QWizard*>(w);
        ASSERT_TRUE(wizard);
        auto* files = qobject_cast<SegyImportFileWidget*>(wizard->currentPage());
        files->m_dictionary->m_lePath->setText(QString::fromStdString(dictionary));
        files->m_files->m_files = {QString::fromStdString(file)};
        // As in the test above, the fields are filled by code, so the page is told to take in the
        // dictionary by a direct call.
        files->handle_dictionary();
        wizard->next();
        qobject_cast<SegyImportOptionsWidget*>(wizard->currentPage())->m_leMergeName->setText("EndToEnd");
        wizard->next();
        wizard->accept();
    });
    Tarnwick::Test::menuEntry(window->m_projectMenu, "SEGY data")->trigger();
    Tools_Qt::launchProgram_set(QString());
    ASSERT_EQ(answers.m_seen.size(), 1u) << answers.m_seen.back().text.toStdString();

    // The job's end, not a time: it finishes its merge after the description.
    const auto end = log.jobEnd("SegyImportHDF5", "leMergeName", "EndToEnd", 240000);
    // A job that does not end within the 240000 given above stops the test here and prints what
    // the log saw.
    ASSERT_TRUE(end.ended) << end.seen;
    ASSERT_TRUE(QFile::exists(QString::fromStdString(description)));
    testing::internal::CaptureStdout();
    // The first window read the merges before the import; a new one scans the disk again and so
    // can list the merge that the child process made.
    window = std::make_unique<BasicVelmoraAppWidget>();
    testing::internal::GetCapturedStdout();
    bool listed = false;
    // Column 0 holds the merge name. The row is searched for, because the process's data root may
    // hold other merges too.
    for (int64_t r = 0; r < window->m_mergesTable->row_count(); ++r)
        listed = listed || window->m_mergesTable->getString(uint64_t(r), 0) == "EndToEnd";
    EXPECT_TRUE(listed);

    // The merge manager is given its merge by name and data root, the same two keys that the main
    // window passes on when it starts one from a table row.
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", "EndToEnd");
    record->value_set("VelmoraPath", root);
    testing::internal::CaptureStdout();
    TabbedWindow manager(record, false, nullptr);
    testing::internal::GetCapturedStdout();
    // Both the button and its menu are checked, since the next line looks through the menu.
    ASSERT_TRUE(manager.m_btnDisplays && manager.m_btnDisplays->menu());
    EXPECT_TRUE(Tarnwick::Test::menuEntry(manager.m_btnDisplays->menu(), "Shot Picker - standard shot/cmp plane"));
}
