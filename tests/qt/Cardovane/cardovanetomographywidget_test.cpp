/*
 * Drives the tomography window's slots directly and checks what they leave in labels, dialogs and
 * folders. Opening a project fills m_project and enables the start button; start() then converts
 * the project into a numbered merge and dataset folder, imports the model and calls m_setup. The
 * fixture puts a recording callback there, and the outcome it returns decides whether the two new
 * folders stay or are flagged for deletion by handle_timer(). A test therefore calls load() before
 * run(), and sweep() after it where the deletion matters.
 */
#include "qt/Cardovane/cardovanetomographywidget.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/Cardovane/cardovaneprojectselectwidget.h"
#include "qt/Job/jobmonitorwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"

#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/siblingvnsmodel.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Labels are compared as whole rich-text strings, so a right message in the wrong colour fails
// too.
QString red(const char* text) { return QString("<font color=red>%1</font>").arg(text); }
QString blue(const char* text) { return QString("<font color=blue>%1</font>").arg(text); }

using Outcome = VNSAnalysisWidget::SetupOutcome;

// A home folder holding the project "Dune.west" (3 shots, 4 stations) with
// its VNS model "Start", and the window pointed at it; the wizard is a
// recording double that answers the outcomes given, in order.
struct TomoFixture {
    // Members are destroyed in reverse order, so the window goes before the scripted dialogs and
    // the folder it works in.
    QTemporaryDir dir;
    ScriptedAskScope scope;
    std::unique_ptr<CardovaneTomographyWidget> w;
    // Taken from the front, one per wizard call; once the list is empty, further calls answer
    // Cancelled.
    std::vector<Outcome> outcomes;
    struct Call {
        std::string mergeFolder;
        std::string modelName;
        // Shared with the window, so the values can still be read after start() has returned.
        std::shared_ptr<DataStore> parameters;
    };
    std::vector<Call> calls;

    std::string home() const { return dir.path().toStdString(); }
    // The fixture does not create this folder, which lets a test take its absence as proof that no
    // conversion began.
    std::string temp() const { return home() + "/TemporaryVelmora"; }

    TomoFixture()
    {
        SiblingProject p(home(), "Dune.west", "V1");
        p.shots = 3;
        p.stations = 4;
        p.linePoints = true;
        p.write();
        const std::string model = home() + "/RefractionProjects/Dune.west/TomoVNS/Start";
        // QFile::open creates no folders, so the model's folder must exist before the file is
        // opened for writing.
        QDir().mkpath(QString::fromStdString(model));
        QFile f(QString::fromStdString(model + "/Model.slowness"));
        f.open(QIODevice::WriteOnly);
        f.write(SiblingVnsModel().bytes());
        // Closing flushes the model to disk before the window is built and looks for it.
        f.close();

        // GoogleTest allows one stdout capture at a time, so each one here is ended before a
        // helper begins the next.
        testing::internal::CaptureStdout();
        w = std::make_unique<CardovaneTomographyWidget>(nullptr);
        // Null signal and slot cut every connection from the process-wide receiver to this job
        // monitor, so messages arriving there do not reach the window under test.
        QObject::disconnect(IPC_Receiver::instance(), nullptr, w->m_jobMonitor, nullptr);
        // With the timer stopped, flagged folders stay until sweep() calls handle_timer(), so a
        // test can look at them in between.
        w->m_timer->stop();
        w->m_selector->m_fileBrellinHome->m_lePath->setText(QString::fromStdString(home()));
        // The text is set from code, so the change signal is sent by hand; it comes before the
        // input model is chosen, because that choice belongs to the new home.
        Q_EMIT w->m_selector->m_fileBrellinHome->valueChanged();
        w->m_selector->m_cmbInputVNS->selectText("Start");
        testing::internal::GetCapturedStdout();
        // The callback captures this, so it is valid just as long as the fixture stays alive in
        // place.
        w->m_setup = [this](const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
                            const std::shared_ptr<DataStore>& parameters) {
            // The description file lies directly in the merge folder, so its parent is the folder
            // recorded, for example ".../Merges/Dune_1".
            const std::string folder = merge->path_description().parent().text();
            calls.push_back({folder, model->modelName(), parameters});
            // The outcome is copied out before erase() removes the element it came from.
            const Outcome o = outcomes.empty() ? Outcome::Cancelled : outcomes.front();
            if (!outcomes.empty()) outcomes.erase(outcomes.begin());
            return o;
        };
    }
    void load()
    {
        testing::internal::CaptureStdout();
        w->prep_cardovane();
        testing::internal::GetCapturedStdout();
    }
    // Returns nothing: a test reads the result from calls, the scripted boxes and the window's
    // labels.
    void run(const QString& output)
    {
        w->m_selector->m_leOutputVNS->setText(output);
        testing::internal::CaptureStdout();
        w->start();
        testing::internal::GetCapturedStdout();
    }
    // Runs one timer tick and hands back its output, in which the deleted folders are named.
    std::string sweep()
    {
        testing::internal::CaptureStdout();
        w->handle_timer();
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST(CardovaneTomographyWidget, LoadingEnablesStepTwoAndAnySelectionChangeDisablesIt)
{
    TomoFixture f;
    EXPECT_EQ(f.w->objectName(), "CardovaneTomographyWidget");
    EXPECT_FALSE(f.w->m_btnStart->isEnabled());
    EXPECT_EQ(f.w->m_lblProject->text(), red("Cardovane project not open"));
    f.load();
    ASSERT_TRUE(f.w->m_project);
    EXPECT_TRUE(f.w->m_btnStart->isEnabled());
    // The counts come from the fixture's project: shots = 3 and stations = 4.
    EXPECT_EQ(f.w->m_lblProject->text(), blue("Cardovane project OK:  3 shots and 4 stations"));
    screenshot(*f.w, "cardovane_tomography", 1300, 800);

    // Nothing in the selection really changes here: the signal alone must drop the project,
    // without a comparison of old and new values.
    Q_EMIT f.w->m_selector->selection_modified();
    EXPECT_FALSE(f.w->m_project);
    EXPECT_FALSE(f.w->m_btnStart->isEnabled());
    EXPECT_EQ(f.w->m_lblProject->text(), red("Cardovane project not open"));

    // No valid selection: nothing opens.
    f.w->m_selector->m_valid = false;
    // The earlier project is already dropped, so the different label text is what shows that this
    // load was refused for lack of a selection.
    f.load();
    EXPECT_FALSE(f.w->m_project);
    EXPECT_EQ(f.w->m_lblProject->text(), red("No Cardovane project selected"));
}

TEST(CardovaneTomographyWidget, RefusedStartsCreateNoTemporaryFolder)
{
    TomoFixture f;
    f.load();
    struct Case {
        const char* input;
        QString output;
        // Compared as a prefix. For "a/b" and ".." it holds just the heading, which leaves the
        // wording of the reason open.
        std::string box;
        const char* status;
    };
    // The first case pairs a missing input with a good output name, the other three a good input
    // with a bad name, so each refusal has a single cause.
    const Case cases[] = {
        {"Missing", "Out", "Cannot start inversion / Input VNS not valid", "Input VNS not selected"},
        {"Start", "", "Cannot start inversion / Please enter VNS output name", "Output VNS not named"},
        {"Start", "a/b", "Output VNS name / ", "Output VNS not named"},
        {"Start", "..", "Output VNS name / ", "Output VNS not named"},
    };
    for (const Case& c : cases) {
        // One fixture serves all cases, so old messages are cleared or the count of one box would
        // fail from the second case on.
        f.scope.ask->said.clear();
        f.w->m_selector->m_cmbInputVNS->setStrings({c.input});
        f.run(c.output);
        const auto boxes = f.scope.ask->boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.box;
        EXPECT_EQ(boxes[0].substr(0, c.box.size()), c.box);
        EXPECT_EQ(f.w->m_lblRun->text(), red(c.status)) << c.box;
        // The names must be checked before anything is written: even the root of the temporary
        // data may not appear.
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(f.temp()))) << c.box;
        EXPECT_TRUE(f.calls.empty());
    }
}

TEST(CardovaneTomographyWidget, EachRunTakesTheNextNumberAndOnlyUnusedConversionsAreSwept)
{
    TomoFixture f;
    f.load();
    // One outcome per run below: the first conversion is in use, the second is abandoned, the
    // third is kept for the cluster.
    f.outcomes = {Outcome::StartedLocally, Outcome::Cancelled, Outcome::ClusterFilesWritten};
    const std::string datasets = f.temp() + "/Datasets/Velmora_Picks/";
    const std::string merges = f.temp() + "/Merges/";

    f.run("Result");
    ASSERT_EQ(f.calls.size(), 1u);
    // The folder name is the project name up to its dot plus a running number: "Dune.west" gives
    // "Dune_1".
    EXPECT_EQ(f.calls[0].mergeFolder, merges + "Dune_1");
    // Inside the merge the model is called "Import", whatever the user picked; the chosen name
    // "Start" travels in the parameters as vns_input.
    EXPECT_EQ(f.calls[0].modelName, "Import");
    auto& p = *f.calls[0].parameters;
    EXPECT_EQ(p.value_get("vns_output", ""), "Result");
    EXPECT_EQ(p.value_get("brellinhome", ""), f.home());
    EXPECT_EQ(p.value_get("project", ""), "Dune.west");
    EXPECT_EQ(p.value_get("version", ""), "V1");
    EXPECT_EQ(p.value_get("vns_input", ""), "Start");
    EXPECT_EQ(f.scope.ask->boxes(), std::vector<std::string>{"Inversion started / Inversion started, running in "
                                                             "separate process. \n Additional inversions may be "
                                                             "started"});
    // The window lets go of the merge once the run has started, so the next run converts into a
    // folder of its own.
    EXPECT_FALSE(f.w->m_merge);
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(f.calls[0].mergeFolder + "/VNS/Import")));

    // A cancelled wizard: both folders of that conversion are flagged and go
    // at the next tick; the started run's folders stay.
    f.run("Result");
    ASSERT_EQ(f.calls.size(), 2u);
    EXPECT_EQ(f.calls[1].mergeFolder, merges + "Dune_2");
    // Cancelling does not delete at once; the folder is still there until the sweep.
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(datasets + "Dune_2")));
    const std::string swept = f.sweep();
    EXPECT_NE(swept.find("VelmoraFileSystem::dead_delete_recursive " + merges + "Dune_2"), std::string::npos);
    EXPECT_NE(swept.find("VelmoraFileSystem::dead_delete_recursive " + datasets + "Dune_2"), std::string::npos);
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(merges + "Dune_2")));
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(datasets + "Dune_2")));
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(merges + "Dune_1")));
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(datasets + "Dune_1")));

    // The cluster choice wrote a parameter file for its merge: kept.
    f.run("Result");
    ASSERT_EQ(f.calls.size(), 3u);
    // The number is 2 again, not 3: the sweep freed "Dune_2", and the next number is found from
    // the folders that exist.
    EXPECT_EQ(f.calls[2].mergeFolder, merges + "Dune_2");
    f.sweep();
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(merges + "Dune_2")));
    // Surviving one sweep is not enough: a flag left behind would let a later tick delete the
    // folder.
    EXPECT_FALSE(fs().dead_path_flagged(VelmoraAppData::root_path_of(merges + "Dune_2")));

    // A flag outside the two roots is not the window's to act on.
    const std::string other = f.temp() + "/Other";
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(other)));
    // The flag is really written, so the folder's survival below is due to its place and not to a
    // missing flag.
    ASSERT_TRUE(fs().dead_path_flag_write(VelmoraAppData::root_path_of(other)));
    f.sweep();
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(other)));
}

TEST(CardovaneTomographyWidget, AFailedModelImportFlagsItsConversion)
{
    TomoFixture f;
    f.load();
    // The model file goes after the selection: the import refuses it.
    fs().file_remove(
        VelmoraAppData::root_path_of(f.home() + "/RefractionProjects/Dune.west/TomoVNS/Start/Model.slowness"));
    f.run("Result");
    EXPECT_TRUE(f.calls.empty());
    ASSERT_EQ(f.scope.ask->boxes().size(), 1u);
    // 23 is the length of the expected heading; the reason that follows it is not compared.
    EXPECT_EQ(f.scope.ask->boxes()[0].substr(0, 23), "Cannot start VNS import");
    // Merge and dataset are two separate folders of one conversion, so both need a flag or one
    // would be left over.
    EXPECT_TRUE(fs().dead_path_flagged(VelmoraAppData::root_path_of(f.temp() + "/Merges/Dune_1")));
    EXPECT_TRUE(fs().dead_path_flagged(VelmoraAppData::root_path_of(f.temp() + "/Datasets/Velmora_Picks/Dune_1")));
    f.sweep();
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(f.temp() + "/Merges/Dune_1")));
}

// "Test MPI options" writes the worker's record, starts nothing and says so,
// and where the record lies; a record that cannot be written is told instead.
TEST(CardovaneTomographyWidget, TestMpiWritesTheRecordAndTellsThatNoRunIsAvailable)
{
    TomoFixture f;
    for (const bool unwritable : {false, true}) {
        SCOPED_TRACE(unwritable ? "root not writable" : "written");
        // Declared inside the loop, so the unwritable root ends with its pass.
        std::unique_ptr<UnwritableRootScope> root;
        if (unwritable) root = std::make_unique<UnwritableRootScope>();
        // Asked for after the scope is set up, so the path matches the root in force during this
        // pass.
        const std::string file = VelmoraAppData::instance().velmoraPath().text() + "/dovrik_mpi.data";
        // Removing an older record first proves that the one read below was written by this call.
        fs().file_remove(VelmoraAppData::root_path_of(file));
        f.scope.ask->said.clear();
        testing::internal::CaptureStdout();
        f.w->test_mpi();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.scope.ask->boxes(),
                  std::vector<std::string>{"Job not started / This run is not available: this program does not start "
                                           "the MPI worker Dovrik_MPI; the test's parameters " +
                                           std::string(unwritable ? "could not be written to " : "are in ") + file +
                                           "."});
        if (unwritable) continue;
        auto record = fs().dataStore_read(VelmoraAppData::root_path_of(file));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->value_get("ProcessMPI", ""), "ProcessMPI_Test");
        // The date differs from run to run, so it is only checked for being present.
        EXPECT_FALSE(record->value_get("JobCreationDate", "").empty());
    }
}

// The tomography window shows its plots and labels readable on every tab on a
// large and on a small screen.
TEST(CardovaneTomographyWidget, EveryTabReadableOnLargeAndSmallScreens)
{
    TomoFixture f;
    testing::internal::CaptureStdout();
    const std::vector<std::string> unreadable = unreadableOnBothScreens(*f.w);
    testing::internal::GetCapturedStdout();
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // entries found.
    EXPECT_EQ(unreadable, std::vector<std::string>());
    screenshot(*f.w, "cardovane_tomography_small", kSmallScreen.width(), kSmallScreen.height());
}
