/*
 * These tests drive the ShellTools functions behind the shell windows, plus the free tools window
 * and the data root editor, and check the dialogs, files and starts that come out. A test usually
 * arms a timer callback or queues scripted answers, calls a function that may block in a modal
 * dialog, then reads the recorded messages, the saved files and the launch log. The arming has to
 * come first, because the call returns only after its dialog closes. The data root list, the
 * settings, the environment and the singletons are shared by the whole process, so tests that
 * change them mostly put them back.
 */
#include "qt/Shell/shelltools.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/torchservices.h"
#include "data/PyTorch/torchclasses.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Gravity/gravityprojectwindow.h"
#include "qt/Job/slurmjobprepwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/widgetdialog.h"

#include "tests/qt/Shell/shell_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::LaunchLog;
using Tarnwick::Test::onNextModal;
using Tarnwick::Test::ShellAnswersScope;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }
// Read afresh on each call, so the result follows the current root. A test that switches roots has
// to keep the old value in a variable first.
std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

// Extra data roots for one test; the list is put back afterwards.
struct ExtraRoots {
    // The current root stays first in the list, followed by a and b. Tests that count rows or pick
    // one by number depend on this order.
    ExtraRoots() : m_saved(VelmoraAppData::instance().pathList_get())
    {
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root(), path(a), path(b)}));
    }
    // A destructor body runs before the members are destroyed, so the list stops naming a and b
    // before their folders are removed from disk.
    ~ExtraRoots() { EXPECT_TRUE(VelmoraAppData::instance().pathList_set(m_saved)); }
    static std::string path(const QTemporaryDir& d) { return d.path().toStdString(); }
    QTemporaryDir a, b;
    std::vector<std::string> m_saved;
};

// Makes a project folder directly on disk, without going through the tools. The description file
// is what makes the project count as existing, and its content does not matter here. The return
// type is void because the ASSERT macros leave the function with a plain return.
void project(const std::string& root, const char* folder, const char* name, bool described)
{
    const std::string path = root + "/" + folder + "/" + name;
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(path)));
    if (described) {
        ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(path + "/description"), {"x"}));
    }
}

// Accepts the next WidgetDialog after `fill` has worked on it.
void acceptNext(std::function<void(QWidget*)> fill = nullptr)
{
    // The callback holds its own copy of fill, since it runs from the timer after acceptNext has
    // returned. It fires inside the event loop of the dialog that the test opens next.
    onNextModal([fill](QWidget* w) {
        if (fill) fill(w);
        if (auto* d = qobject_cast<WidgetDialog*>(w)) d->handleAccept();
    });
}
void rejectNext()
{
    // WidgetDialog is tried first so that its own cancel handler runs. Any other QDialog is closed
    // with a plain reject.
    onNextModal([](QWidget* w) {
        if (auto* d = qobject_cast<WidgetDialog*>(w)) d->handleCancel();
        else if (auto* q = qobject_cast<QDialog*>(w)) q->reject();
    });
}

}  // namespace

// The same project name stands in two roots, so the name alone cannot tell which one was picked.
// The test checks that the root of the chosen row travels with the start.
TEST(ShellProjects, ExistingProjectsOfEveryRootOpenTheChosenOne)
{
    ExtraRoots roots;
    // Three folders are made but two rows are expected: the one without a description must be left
    // out, and the two called Same must both be kept.
    project(ExtraRoots::path(roots.a), "StackCompare", "Same", true);
    project(ExtraRoots::path(roots.a), "StackCompare", "NoDescription", false);
    project(ExtraRoots::path(roots.b), "StackCompare", "Same", true);
    // A root that went away is skipped and not made again.
    const std::string gone = ExtraRoots::path(roots.b) + "_gone";
    // The missing root sits between a and b, so the scan has to carry on past it to find the
    // project in b.
    EXPECT_TRUE(
        VelmoraAppData::instance().pathList_set({root(), ExtraRoots::path(roots.a), gone, ExtraRoots::path(roots.b)}));

    testing::internal::CaptureStdout();
    auto table = ShellTools::projects_table("StackCompare", "Volume project name", "existing_stack_comparison");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(QDir(QString::fromStdString(gone)).exists());
    EXPECT_NE(out.find("existing_stack_comparison desc "), std::string::npos);
    ASSERT_EQ(table->row_count(), 2);
    EXPECT_EQ(table->column_name(0), "Volume project name");
    EXPECT_EQ(table->column_name(1), "VelmoraData path");
    // The row comes first, then the column. Rows follow the order of the root list, so row 0 is
    // the project in a and row 1 the one in b.
    EXPECT_EQ(table->getString(1, 0), "Same");
    EXPECT_EQ(table->getString(1, 1), ExtraRoots::path(roots.b));

    LaunchLog launches;
    ShellAnswersScope scope;
    // Row 1 is chosen on purpose: a tool that looked the name up again and took the first match
    // would send root a and fail the path check below.
    acceptNext([](QWidget* w) { w->findChild<SimpleTableView*>()->selectRow(1); });
    testing::internal::CaptureStdout();
    ShellTools::existing_stack_comparison(nullptr, true);
    ASSERT_EQ(launches.codes(1), std::vector<std::string>{"LCStackCompareWidget"});
    auto started = launches.record(0);
    EXPECT_EQ(started->value_get("Volume", ""), "Same");
    EXPECT_EQ(started->value_get(Hdr::VelmoraPath, ""), ExtraRoots::path(roots.b));

    // OK without a row: a warning in the launcher's copy, silence in the main
    // window's; nothing starts.
    for (bool warn : {true, false}) {
        acceptNext();
        ShellTools::existing_stack_comparison(nullptr, warn);
    }
    testing::internal::GetCapturedStdout();
    // Two dialogs were accepted without a row but only one message is recorded, the one for warn
    // set to true.
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0].second, "No project selected");
    // Asks for a second start and waits 300 ms for it. Getting only the first one back shows that
    // the two empty choices started nothing.
    EXPECT_EQ(launches.codes(2, 300).size(), 1u);
}

// Needs data roots with no stack comparison or velocity project in them, as otherwise the tools
// would offer a table of projects instead of the question. Starts go to the recorder, so the names
// accepted here do not become projects that later steps would find.
TEST(ShellProjects, NewProjectNamesAreCheckedBeforeAnyStart)
{
    LaunchLog launches;
    ShellAnswersScope scope;
    // No project anywhere: asked first, the same way for both tools; No
    // opens nothing, and looking made nothing in the data root.
    const auto rootBefore = Tarnwick::Test::folderChecksums(root());
    testing::internal::CaptureStdout();
    // No answer is queued yet, and the scripted question then counts as No. The unchanged
    // checksums show that a mere look creates no project folder.
    ShellTools::existing_stack_comparison(nullptr, true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Tarnwick::Test::folderChecksums(root()), rootBefore);
    EXPECT_TRUE(scope.answers->textTitles.empty());
    ASSERT_EQ(scope.answers->questions.size(), 1u);
    EXPECT_EQ(scope.answers->questions[0],
              std::make_pair(QStringLiteral("Select existing stack comparison project"),
                             QStringLiteral("No stack comparison project exists yet in the data roots. "
                                            "Create a new one?")));
    // Yes: the name dialog.
    scope.answers->yes = {true, true, true};
    // Three calls use up one Yes and one name each. Only Volume1 leads to a start, and only one of
    // the two other names brings a message, which is why one message and one launch are expected
    // below.
    scope.answers->texts = {"x", "../up", "Volume1"};
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) ShellTools::existing_stack_comparison(nullptr, true);
    testing::internal::GetCapturedStdout();
    // One question from the first look plus three from the loop.
    EXPECT_EQ(scope.answers->questions.size(), 4u);
    EXPECT_EQ(scope.answers->textTitles.size(), 3u);
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0].first, "New stack compare project");
    ASSERT_EQ(launches.codes(1), std::vector<std::string>{"LCStackCompareWidget"});
    EXPECT_EQ(launches.record(0)->value_get("Volume", ""), "Volume1");
    EXPECT_EQ(launches.record(0)->value_get(Hdr::VelmoraPath, ""), root());

    // The velocity picker: no project, said first; No opens nothing.
    scope.answers->questions.clear();
    const auto beforeVelocity = Tarnwick::Test::folderChecksums(root());
    testing::internal::CaptureStdout();
    ShellTools::velpicker_existing(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Tarnwick::Test::folderChecksums(root()), beforeVelocity);
    ASSERT_EQ(scope.answers->questions.size(), 1u);
    EXPECT_EQ(scope.answers->questions[0],
              std::make_pair(QStringLiteral("RMS velocity picker - select project"),
                             QStringLiteral("No RMS velocity project exists yet in the data roots. Create a new one?")));
    // Yes: the new-project dialog, empty at start. A name that cannot be a
    // folder is refused on OK under the field, and the dialog stays open
    // with what was typed.
    struct Case {
        // Typed into the name field and, for the accepted case, expected back in the start record.
        const char* name;
        const char* refusal;  // null: accepted
    };
    const Case cases[] = {
        {"", "\"Velocity project name\" is empty: type the name of the new project."},
        {"a/b", "Names may not contain / \\ : or control characters"},
        {"Vel1", nullptr},
    };
    // Each round opens a new dialog, and the check for empty fields shows that text typed in a
    // refused round is not carried over to the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope.answers->messages.clear();
        scope.answers->yes = {true};
        // Captured by reference and set inside the dialog callback. This works because
        // velpicker_existing returns only after the dialog has closed, while the variable is still
        // alive.
        bool keptOpen = false;
        onNextModal([&c, &keptOpen](QWidget* w) {
            auto* d = qobject_cast<WidgetDialog*>(w);
            ASSERT_TRUE(d);
            auto* edit = w->findChild<QLineEdit*>("Velocity_Name");
            EXPECT_EQ(edit->text(), "");
            EXPECT_EQ(w->findChild<QLineEdit*>("segy")->text(), "");
            edit->setText(c.name);
            w->findChild<QLineEdit*>("segy")->setText("/data/a.sgy");
            d->handleAccept();
            // Has to be read between the OK and the cancel below, while the dialog is still on
            // screen. Both fields are compared, so a refusal that cleared the file path would be
            // noticed too.
            keptOpen = !d->m_accepted && d->isVisible() && edit->text() == c.name &&
                       w->findChild<QLineEdit*>("segy")->text() == "/data/a.sgy";
            // A refused dialog would keep its event loop running and the call under test would
            // never return, so the callback closes it.
            if (!d->m_accepted) d->handleCancel();
        });
        testing::internal::CaptureStdout();
        ShellTools::velpicker_existing(nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(keptOpen, c.refusal != nullptr);
        if (c.refusal) {
            ASSERT_EQ(scope.answers->messages.size(), 1u);
            EXPECT_EQ(scope.answers->messages[0],
                      std::make_pair(QStringLiteral("Velocity project name"), QString::fromUtf8(c.refusal)));
        } else {
            EXPECT_TRUE(scope.answers->messages.empty());
        }
    }
    // The log keeps the stack comparison start from the first half of the test, so the velocity
    // picker is the second entry and its record has index 1.
    ASSERT_EQ(launches.codes(2), (std::vector<std::string>{"LCStackCompareWidget", "LCVelPickerWidget"}));
    EXPECT_EQ(launches.codes(3, 300).size(), 2u) << "a refused name starts nothing";
    auto vel = launches.record(1);
    EXPECT_EQ(vel->value_get("new", ""), "1");
    EXPECT_EQ(vel->value_get("Velocity_Name", ""), "Vel1");
    EXPECT_EQ(vel->value_get("segy", ""), "/data/a.sgy");
    // The fallback differs from the expected value, so a record without this key would fail here.
    // The check therefore also proves that the key was sent.
    EXPECT_EQ(vel->value_get("dict", "unset"), "");
}

// Goes through the dialog three times: a cancel, an accepted run whose options are saved, and a
// run that must open with those options.
TEST(ShellProjects, ResidualStaticsOptionsAreRememberedAfterTheStart)
{
    LaunchLog launches;
    // The cancelled dialog comes first. If it had started anything, record 0 below would be that
    // start and would not carry the output path typed in the second dialog.
    rejectNext();
    ShellTools::residual_using_segy(nullptr);
    acceptNext([](QWidget* w) {
        w->findChild<QLineEdit*>("outpath")->setText("/results");
        // The file list is set directly on the widget, which avoids the file chooser that would
        // otherwise open as another modal window.
        w->findChild<MultiSegyFileSelectionWidget*>()->m_files = {"/data/cmp.sgy"};
    });
    testing::internal::CaptureStdout();
    ShellTools::residual_using_segy(nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(launches.codes(1), std::vector<std::string>{"SingleCPU"});
    EXPECT_EQ(launches.record(0)->value_get(Hdr::ClassName, ""), "ResidualStatics_Segy");
    EXPECT_EQ(launches.record(0)->value_get("outpath", ""), "/results");
    // The options are kept as a subtree of the defaults file under their own key, so they are read
    // back from disk here and not from the dialog.
    auto saved = fs().dataStore_read(VelmoraAppData::instance().defaults_file_path());
    EXPECT_EQ(saved->tree_get("residstatics")->value_get(Hdr::ClassName, ""), "ResidualStatics_Segy");
    // The next dialog opens with the options of that start.
    acceptNext([](QWidget* w) {
        EXPECT_EQ(w->findChild<QLineEdit*>("outpath")->text(), "/results");
        w->findChild<MultiSegyFileSelectionWidget*>()->m_files = {"/data/cmp.sgy"};
    });
    testing::internal::CaptureStdout();
    ShellTools::residual_using_segy(nullptr);
    testing::internal::GetCapturedStdout();
}

// Follows one request file through a missing state, two direct writes, a cancelled dialog and an
// accepted one. The file has a fixed name in the data root, so the test removes it wherever the
// next step needs a clean start.
TEST(ShellClusterTests, MpiAndSlurmTestsWriteTheWorkersFiles)
{
    ShellAnswersScope scope;
    const std::string file = root() + "/dovrik_mpi.data";
    fs().file_remove(VelmoraAppData::root_path_of(file));
    ShellTools::mpi_restart(nullptr);
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0],
              std::make_pair(QStringLiteral("Cannot relaunch MPI"), QStringLiteral("No prior MPI job file exists")));

    // The second argument decides whether the data root is written into the request. The first
    // write has it and the second has not, so the missing key further down also shows that a write
    // replaces the whole file instead of merging into it.
    ASSERT_TRUE(ShellTools::mpi_test_write("ProcessMPI_Test2", true));
    EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(file))->value_get(Hdr::VelmoraPath, ""), root());
    ASSERT_TRUE(ShellTools::mpi_test_write("ProcessMPI_Test", false));
    auto written = fs().dataStore_read(VelmoraAppData::root_path_of(file));
    EXPECT_EQ(written->value_get("ProcessMPI", ""), "ProcessMPI_Test");
    EXPECT_FALSE(written->value_exists(Hdr::VelmoraPath));
    EXPECT_FALSE(written->value_get("JobCreationDate", "").empty());
    ShellTools::mpi_restart(nullptr);
    // The count is still one: with a request file present, the restart no longer complains.
    EXPECT_EQ(scope.answers->messages.size(), 1u);

    // Cancel writes nothing: neither the request nor its copy. Only OK
    // writes them, with the script. Nothing is started.
    const QString jobs = QString::fromStdString(root() + "/MPI_JobFiles");
    // Removing the whole folder lets the later check expect exactly one copy, and lets the cancel
    // case check that the folder itself is not created.
    QDir(jobs).removeRecursively();
    fs().file_remove(VelmoraAppData::root_path_of(file));
    rejectNext();
    ShellTools::slurm_test("ProcessMPI_TestSpeed", true);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
    EXPECT_FALSE(QFileInfo::exists(jobs));
    // The default MPI folder is not on this machine: OK is refused, the
    // dialog stays open, until an MPI folder with "mpirun" is chosen.
    QTemporaryDir scripts;
    const std::string script = scripts.filePath("job.sh").toStdString();
    QDir().mkpath(scripts.filePath("mpi/bin"));
    // The temporary QFile creates an empty file and closes it at the end of the statement. A file
    // of that name under bin is enough for the folder to be accepted.
    QFile(scripts.filePath("mpi/bin/mpirun")).open(QIODevice::WriteOnly);
    QDir().mkpath(scripts.filePath("logs"));
    bool refusedFirst = false;
    // Presses OK twice in one callback. The script, log and program paths are filled in first, so
    // the MPI folder is the only thing left to refuse, and the second OK follows once that folder
    // is set.
    onNextModal([&](QWidget* w) {
        auto* slurm = w->findChild<SlurmJobPrepWidget*>();
        auto* d = qobject_cast<WidgetDialog*>(w);
        if (!slurm || !d) return;
        slurm->m_fs_job_file->m_lePath->setText(QString::fromStdString(script));
        slurm->m_fs_job_log_path->m_lePath->setText(scripts.filePath("logs"));
        slurm->m_fs_velmora_path->m_lePath->setText(scripts.path());
        d->handleAccept();
        // Checked before the second OK, because after it the request and its copy are expected to
        // exist.
        refusedFirst = !d->m_accepted && !QFileInfo::exists(QString::fromStdString(file)) &&
                       !QFileInfo::exists(jobs);
        slurm->m_fs_mpi_path->m_lePath->setText(scripts.filePath("mpi"));
        d->handleAccept();
        // Lets the call return even if the second OK is refused, so that the test fails on the
        // checks below and does not hang in the dialog.
        if (!d->m_accepted) d->handleCancel();
    });
    ShellTools::slurm_test("ProcessMPI_Test", false);
    EXPECT_TRUE(refusedFirst);
    // The request, and its copy byte for byte.
    const QStringList copies = QDir(jobs).entryList(QDir::Files);
    // The name of the copy is not fixed, so it is found by listing the folder. The assertion also
    // guards the use of the first entry below.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(file))->value_get("ProcessMPI", ""), "ProcessMPI_Test");
    QFile request(QString::fromStdString(file)), copy(jobs + "/" + copies[0]);
    ASSERT_TRUE(request.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), request.readAll());
    std::vector<std::string> lines;
    ASSERT_TRUE(fs().text_read(VelmoraAppData::root_path_of(script), lines, false));
    EXPECT_EQ(lines.at(0), "#!/bin/bash");
    EXPECT_EQ(scope.answers->messages.back().first, "Slurm");
    EXPECT_EQ(scope.answers->messages.back().second.toStdString(),
              "Run the following command from a terminal:\nrjs " + script + " &");
}

// The tools reach the network library through TorchServices, so the classes have to be registered
// before the first call. The expected message is the one for a machine where the CUDA test fails.
TEST(ShellClusterTests, GpuCheckAndHaltUseTheNetworkLibrary)
{
    ShellAnswersScope scope;
    registerTorchClasses();
    ASSERT_TRUE(TorchServices::installed());
    testing::internal::CaptureStdout();
    ShellTools::gpu_check(nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cuda_test()"), std::string::npos);
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0],
              std::make_pair(QStringLiteral("CUDA check"), QStringLiteral("GPU/Cuda failed - will run on CPU")));

    // The stop file: a folder in its way is told, and nothing said stopped.
    const std::string stop = root() + "/stop_deep_learning_job.txt";
    {
        // The obstacle lasts until the end of this block, so the same halt call can succeed right
        // after it.
        Tarnwick::Test::FileInTheWay way(stop, true);
        EXPECT_FALSE(ShellTools::halt(nullptr));
        ASSERT_EQ(scope.answers->criticals.size(), 1u);
        EXPECT_EQ(scope.answers->criticals[0].first, QStringLiteral("Halt all training"));
        EXPECT_TRUE(scope.answers->criticals[0].second.startsWith(
            QString::fromStdString("the stop file " + stop + " could not be written: ")))
            << scope.answers->criticals[0].second.toStdString();
        // The one message is still the CUDA result from above; the failed halt has added only a
        // critical one.
        EXPECT_EQ(scope.answers->messages.size(), 1u) << "no word of a stop";
    }
    ASSERT_TRUE(ShellTools::halt(nullptr));
    ASSERT_EQ(scope.answers->messages.size(), 2u);
    EXPECT_EQ(scope.answers->messages[1].first, QStringLiteral("Halt all training"));
    std::vector<std::string> lines;
    ASSERT_TRUE(fs().text_read(VelmoraAppData::root_path_of(stop), lines, false));
    EXPECT_EQ(lines, std::vector<std::string>{"kill"});
    // The stop file belongs in the data root, so none may turn up in the home folder.
    EXPECT_FALSE(QFile::exists(QDir::homePath() + "/stop_deep_learning_job.txt"));
}

// Sets the state of the two IPC singletons by hand and compares the label texts, so no real
// network trouble is needed. The old values are kept and put back because other tests in the
// process use the same objects.
TEST(ShellClusterTests, UdpStatusLabels)
{
    QLabel port, dropouts;
    IPC_Sender* sender = IPC_Sender::instance();
    IPC_Receiver* receiver = IPC_Receiver::instance();
    const bool savedOk = sender->m_udpOk;
    const int64_t savedDropouts = receiver->m_dropouts;
    struct Case {
        bool ok;
        int64_t dropouts;
        const char* port;
        const char* drop;
    };
    // The two labels are reused from case to case. The third case keeps 3 dropouts with the port
    // closed and expects no count, which shows that the text left by the second case is cleared.
    const Case cases[] = {
        {true, 0, "<font color=darkgreen>Port 45454 open for UDP communication. </font>", "<font color=red></font>"},
        {true, 3, "<font color=darkgreen>Port 45454 open for UDP communication. </font>", "<font color=red>3 dropouts</font>"},
        {false, 3, "<font color=red>Port 45454 NOT open for UDP communication</font>", "<font color=red></font>"},
    };
    for (const Case& c : cases) {
        sender->m_udpOk = c.ok;
        receiver->m_dropouts = c.dropouts;
        EXPECT_EQ(ShellTools::udp_status(&port, &dropouts), c.ok);
        EXPECT_EQ(port.text(), c.port);
        EXPECT_EQ(dropouts.text(), c.drop);
    }
    sender->m_udpOk = savedOk;
    receiver->m_dropouts = savedDropouts;
}

// First checks how a stored memory value is turned into a proposal, then runs the start four
// times: cancelled, without the jar, complete, and without java.
TEST(ShellSibling, MemoryIsAskedStoredAndJavaStartedWithAnArgumentList)
{
    // The first case needs the setting to be absent. It must stay first in the list, since each
    // later case stores a value and none removes it.
    QSettings().remove("CardovaneMem");
    struct Case {
        const char* stored;
        int proposed;
    };
    // The stored text is brought into the range 1 to 2048: 1500 passes unchanged, 5000 becomes
    // 2048, and 0 and -5 become 1. With nothing stored, or with text that is no number, the
    // proposal is 16.
    for (const Case& c : {Case{nullptr, 16}, Case{"1500", 1500}, Case{"5000", 2048}, Case{"0", 1}, Case{"-5", 1}, Case{"lots", 16}}) {
        if (c.stored) QSettings().setValue("CardovaneMem", c.stored);
        EXPECT_EQ(ShellTools::cardovane_memory_setting(), c.proposed) << (c.stored ? c.stored : "unset");
    }

    // A fake java on PATH records its arguments; the jar beside the program.
    QTemporaryDir bin;
    const QString args = bin.filePath("args");
    QFile java(bin.filePath("java"));
    ASSERT_TRUE(java.open(QIODevice::WriteOnly));
    // The arguments go to a temporary name that is then moved into place, so the wait below never
    // sees a half-written file. One argument per line makes it visible if two were joined into a
    // single string.
    java.write(("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + args + ".tmp' && mv '" + args + ".tmp' '" + args + "'\n").toUtf8());
    java.close();
    java.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    const QString jar = QCoreApplication::applicationDirPath() + "/Cardovane.jar";
    // A jar left by an earlier run would make the step that expects a refusal start the program
    // instead.
    QFile::remove(jar);

    ShellAnswersScope scope;
    // The folder of the fake java goes in front so that it is found first. The old path stays
    // behind it because the script needs mv.
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);
    int shown = 0;
    // Arms one answer for the next input dialog and notes the value it showed. A negative value
    // stands for cancel; anything else is entered and accepted.
    auto answer = [&shown](int value) {
        onNextModal([&shown, value](QWidget* w) {
            auto* d = qobject_cast<QInputDialog*>(w);
            ASSERT_TRUE(d);
            shown = d->intValue();
            if (value < 0) {
                d->reject();
            } else {
                d->setIntValue(value);
                d->accept();
            }
        });
    };
    testing::internal::CaptureStdout();
    QSettings().setValue("CardovaneMem", 1500);
    answer(-1);  // cancel: nothing stored
    ShellTools::cardovane_start(nullptr);
    // The setting of 1500 lies within the range of the stored value, yet the dialog shows 1024, so
    // the dialog has the lower upper limit. The cancel must leave 1500 stored, not the value
    // shown.
    EXPECT_EQ(shown, 1024);
    EXPECT_EQ(QSettings().value("CardovaneMem").toInt(), 1500);

    answer(16);  // no jar yet: stored, refused, not started
    ShellTools::cardovane_start(nullptr);
    // The value is stored although the start is refused, so the next dialog opens with 16.
    EXPECT_EQ(QSettings().value("CardovaneMem").toInt(), 16);
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0].first, "Cannot start Cardovane");
    EXPECT_TRUE(scope.answers->messages[0].second.contains("Cardovane.jar"));

    QFile(jar).open(QIODevice::WriteOnly);
    answer(16);
    ShellTools::cardovane_start(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown, 16);
    std::vector<std::string> lines;
    // The started process runs on its own and may still be working when the call returns, so the
    // test waits up to a minute for the file to appear.
    QDeadlineTimer deadline(60000);
    while (!QFile::exists(args) && !deadline.hasExpired()) QThread::msleep(10);
    fs().text_read(VelmoraAppData::root_path_of(args.toStdString()), lines, false);
    EXPECT_EQ(lines, (std::vector<std::string>{"-Xmx16G", "-Xms16G", "-jar", jar.toStdString()}));
    // Still the one message about the missing jar, so the successful start has reported no
    // trouble.
    EXPECT_EQ(scope.answers->messages.size(), 1u);

    // Without java the refusal names it.
    qputenv("PATH", "/nonexistent");
    // The jar is still in place here, so java is the only thing missing and the message has to
    // name it.
    answer(4);
    testing::internal::CaptureStdout();
    ShellTools::cardovane_start(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(scope.answers->messages.back().second.contains("\"java\""));
    qputenv("PATH", savedPath);
    QFile::remove(jar);
}

// Covers making a gravity project and opening it again. The list for a new project leaves out a
// root that is gone, while the chooser for opening still shows it.
TEST(ShellGravity, NewProjectSavesItsUnitsBeforeTheWindowStarts)
{
    ExtraRoots roots;
    const std::string gone = ExtraRoots::path(roots.b) + "_gone";
    // With the missing root left out, the list holds the current root in row 0 and a in row 1.
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root(), gone, ExtraRoots::path(roots.a)}));
    LaunchLog launches;
    ShellAnswersScope scope;
    // No root chosen, or a name that cannot be a folder: OK is refused on
    // the field, the dialog keeping what was typed, and nothing is made.
    std::vector<bool> kept;
    // Builds the callback for one dialog. A row of -1 means that no root is chosen. For input that
    // should be refused, the callback presses OK itself, notes whether the dialog stayed open with
    // its text, and cancels.
    auto fill = [&kept](const char* name, int rootRow) {
        return [&kept, name, rootRow](QWidget* w) {
            auto* list = w->findChild<QListWidget*>();
            ASSERT_EQ(list->count(), 2);  // the root that went away is not offered
            EXPECT_EQ(list->currentItem(), nullptr);
            if (rootRow >= 0) list->setCurrentRow(rootRow);
            w->findChild<QLineEdit*>()->setText(name);
            auto* d = qobject_cast<WidgetDialog*>(w);
            // Good input returns early and leaves the OK to acceptNext. Pressing it here as well
            // would accept the same dialog twice.
            if (rootRow >= 0 && std::string(name) != "..") return;
            d->handleAccept();
            kept.push_back(d->isVisible() && w->findChild<QLineEdit*>()->text() == name);
            d->handleCancel();
        };
    };
    testing::internal::CaptureStdout();
    onNextModal(fill("g0", -1));
    ShellTools::ftg_new(nullptr);
    onNextModal(fill("..", 1));
    ShellTools::ftg_new(nullptr);
    acceptNext(fill("g1", 1));
    ShellTools::ftg_new(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kept, (std::vector<bool>{true, true}));
    // One message for each refused dialog, in order: first the missing root, then the bad name.
    // The accepted project adds none.
    ASSERT_EQ(scope.answers->messages.size(), 2u);
    EXPECT_EQ(scope.answers->messages[0].first, "Select a VelmoraData directory");
    EXPECT_EQ(scope.answers->messages[1].first, "Project name");
    const std::string description = ExtraRoots::path(roots.a) + "/GravityProjects/g1/Description.file";
    EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(description))->value_get("Units", ""), "Feet");
    EXPECT_FALSE(QDir(QString::fromStdString(ExtraRoots::path(roots.a) + "/GravityProjects/g0")).exists());
    ASSERT_EQ(launches.codes(1), std::vector<std::string>{"LCGravityProjectWidget"});
    EXPECT_EQ(launches.record(0)->value_get("Name", ""), "g1");
    EXPECT_EQ(launches.record(0)->value_get(Hdr::VelmoraPath, ""), ExtraRoots::path(roots.a));

    // Opening: the chooser lists every root, the one that went away too.
    acceptNext([&](QWidget* w) {
        auto* chooser = w->findChild<GravityWidget_SelectProject*>();
        ASSERT_TRUE(chooser);
        // findText gives -1 for an entry that is absent, so any index from 0 up means that the
        // root is listed.
        EXPECT_GE(chooser->m_comboPath->findText(QString::fromStdString(gone)), 0);
        // Choosing the path refills the project box, which is why g1 is expected as its current
        // text right after this line without being selected.
        chooser->m_comboPath->setCurrentIndex(chooser->m_comboPath->findText(QString::fromStdString(ExtraRoots::path(roots.a))));
        EXPECT_EQ(chooser->m_comboProject->currentText(), "g1");
    });
    testing::internal::CaptureStdout();
    ShellTools::ftg_open(nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(launches.codes(2).size(), 2u);
    EXPECT_EQ(launches.record(1)->value_get("Name", ""), "g1");
    EXPECT_EQ(launches.record(1)->value_get(Hdr::VelmoraPath, ""), ExtraRoots::path(roots.a));
}

// A deletion that can remove only part of the merge says so, with the
// folder that takes no changes and where the rest stays; once that folder
// takes changes again the whole merge goes without a word.
TEST(ShellCleanUp, AMergeDeletedOnlyInPartSaysWhyAndWhereTheRestStays)
{
    ShellAnswersScope scope;
    const std::string merge = root() + "/Merges/Partly";
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(merge + "/Kept")));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(merge + "/Kept/held.txt"), {"held"}));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(merge + "/gone.txt"), {"gone"}));
    {
        // The flag holds only while this object lives, so the second deletion after the block
        // finds a folder that can be changed again. Where the flag cannot be set, the partial
        // failure cannot be staged and the test is skipped.
        Tarnwick::Test::Immutable kept(merge + "/Kept");
        if (!kept.held()) GTEST_SKIP() << "the file system keeps no immutable flag";
        scope.answers->yes = {true};
        testing::internal::CaptureStdout();
        // Returns true although part of the merge is left, so a caller learns of the remainder
        // only through the critical message.
        EXPECT_TRUE(ShellTools::merge_delete(nullptr, VelmoraAppData::data_root(root()), "Partly"));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(scope.answers->criticals.size(), 1u);
        EXPECT_EQ(scope.answers->criticals[0].first, "Delete merge");
        EXPECT_EQ(scope.answers->criticals[0].second.toStdString(),
                  "The merge Partly could only partly be deleted: no permission to write in " + merge +
                      "/Kept.\nWhat is left stays in " + merge + ".");
        EXPECT_TRUE(QFile::exists(QString::fromStdString(merge + "/Kept/held.txt")));
        // The deletion does not stop at the folder it may not change: the file beside that folder
        // is gone all the same.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(merge + "/gone.txt")));
    }
    scope.answers->criticals.clear();
    scope.answers->yes = {true};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ShellTools::merge_delete(nullptr, VelmoraAppData::data_root(root()), "Partly"));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(scope.answers->criticals.empty());
    EXPECT_FALSE(QDir(QString::fromStdString(merge)).exists());
}

// Places links to an outside folder within both trees. The file in that folder has to survive each
// deletion, which shows that links are not followed.
TEST(ShellCleanUp, MergeDeletionAndScratchFoldersStayInsideTheirTrees)
{
    ExtraRoots roots;
    ShellAnswersScope scope;
    QTemporaryDir outside;
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(outside.filePath("keep.txt").toStdString()), {"keep"}));
    const std::string merges = root() + "/Merges";
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(merges + "/M1/Sub")));
    ASSERT_TRUE(QFile::link(outside.path(), QString::fromStdString(merges + "/M1/Sub/link")));

    // The third name would resolve to the Merges folder itself, so accepting it would put all
    // merges up for deletion. All three are turned down with a message before any question is
    // asked.
    for (const auto& [r, m] : std::vector<std::pair<std::string, std::string>>{{"", "M1"}, {root(), ""}, {root(), "../Merges"}})
        EXPECT_FALSE(ShellTools::merge_delete(nullptr, VelmoraAppData::data_root(r), m)) << r << m;
    EXPECT_EQ(scope.answers->messages.size(), 3u);
    EXPECT_EQ(scope.answers->messages[0], std::make_pair(QStringLiteral("Delete merge"), QStringLiteral("No merge selected")));
    EXPECT_TRUE(scope.answers->questions.empty());

    // The first answer leaves the merge in place and the call returns false; the second deletes
    // it.
    scope.answers->yes = {false, true};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ShellTools::merge_delete(nullptr, VelmoraAppData::data_root(root()), "M1"));
    EXPECT_TRUE(QDir(QString::fromStdString(merges + "/M1")).exists());
    EXPECT_TRUE(ShellTools::merge_delete(nullptr, VelmoraAppData::data_root(root()), "M1"));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(scope.answers->questions[1].second.startsWith("Are you sure you want to delete M1? Action cannot be undone."));
    EXPECT_FALSE(QDir(QString::fromStdString(merges + "/M1")).exists());
    EXPECT_TRUE(QFile::exists(outside.filePath("keep.txt")));

    // Scratch folders: three folders, a file and a link out in root a; one
    // folder in root b; none under the current root.
    scope.answers->questions.clear();
    const std::string scratchA = ExtraRoots::path(roots.a) + "/ScratchDisk";
    for (const char* t : {"temp_1", "temp_2", "temp_3"})
        ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(scratchA + "/" + t + "/x")));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(scratchA + "/loose.txt"), {"file"}));
    ASSERT_TRUE(QFile::link(outside.path(), QString::fromStdString(scratchA + "/temp_link")));
    ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(ExtraRoots::path(roots.b) + "/ScratchDisk/temp_9")));
    // Without this folder the current root has nothing to ask about, so the two answers go to a
    // and b in that order.
    fs().dir_remove(VelmoraAppData::root_path_of(root() + "/ScratchDisk"));
    scope.answers->yes = {true, false};
    ShellTools::check_zombie(nullptr);
    ASSERT_EQ(scope.answers->questions.size(), 2u);
    EXPECT_EQ(scope.answers->questions[0].first, "Delete \"zombie\" temporary paths");
    // The count of 4 is the three folders plus the link, which counts as a directory because it
    // points to one. The loose file is not counted.
    EXPECT_TRUE(scope.answers->questions[0].second.startsWith(
        QString::fromStdString("There are 4 temporary \"scratch\" directories under " + scratchA)));
    std::vector<std::string> left;
    fs().dir_list(VelmoraAppData::root_path_of(scratchA), left);
    // After the Yes for root a only the link is left in the listing. The loose file stays as well,
    // but dir_list does not report files, so it is checked separately.
    EXPECT_EQ(left, std::vector<std::string>{"temp_link"});
    EXPECT_TRUE(QFile::exists(QString::fromStdString(scratchA + "/loose.txt")));
    EXPECT_TRUE(QFile::exists(outside.filePath("keep.txt")));
    EXPECT_TRUE(QDir(QString::fromStdString(ExtraRoots::path(roots.b) + "/ScratchDisk/temp_9")).exists());
}

TEST(ShellTools, LayoutsToolStartsAndSpeedTest)
{
    ShellAnswersScope scope;
    ShellTools::window_layout_set(nullptr, "WindowLayoutNew");
    auto saved = fs().dataStore_read(VelmoraAppData::instance().defaults_file_path());
    EXPECT_EQ(saved->value_get("WindowLayout", ""), "WindowLayoutNew");
    EXPECT_EQ(scope.answers->messages.at(0).first, "Window layout changed");

    LaunchLog launches;
    ShellTools::tool_start("LCUpholeProjectWidget");
    ShellTools::volume_compare("Models");
    ASSERT_EQ(launches.codes(2), (std::vector<std::string>{"LCUpholeProjectWidget", "LCVelocityCompareWidget"}));
    // A plain tool start carries no values at all, while the comparison tells its tool which
    // source to show.
    EXPECT_TRUE(launches.record(0)->value_keys().empty());
    EXPECT_EQ(launches.record(1)->value_get("Source", ""), "Models");

    // Zero and negative counts run no iterations, so the sums must be exactly 0.
    for (int n : {0, -3}) {
        EXPECT_EQ(ShellTools::math_speed_sum_sincos(n), 0.0);
        EXPECT_EQ(ShellTools::math_speed_sum_sinlog(n), 0.0);
    }
    onNextModal([](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->labelText(), "Iterations");
        EXPECT_EQ(d->intValue(), 1);
        d->setIntValue(0);
        d->accept();
    });
    testing::internal::CaptureStdout();
    ShellTools::math_speed(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // The output must begin with the result line, and the last match must lie further on, so the
    // line is printed at least twice. With 0 iterations both sums print as 0.000000.
    EXPECT_EQ(out.find("BasicVelmoraAppWidget::math_speed() 0.000000, millisec = "), 0u) << out;
    EXPECT_NE(out.rfind("BasicVelmoraAppWidget::math_speed() 0.000000, millisec = "), 0u) << out;
}

// ---- the free tools window ---------------------------------------------------------

#include "qt/Shell/freetoolswidget.h"

#include <QPushButton>

// Makes the window through its meta object, as code that knows only the type would. This works
// only while the class has an invokable constructor; otherwise newInstance returns null.
TEST(FreeToolsWidget, CreatedByItsTypeEachButtonStartsItsTool)
{
    std::unique_ptr<QObject> made(FreeToolsWidget::staticMetaObject.newInstance());
    auto* window = qobject_cast<FreeToolsWidget*>(made.get());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->findChild<ColorLabel*>()->text(), "<font color=blue>Build date July 5, 2024</font>");
    window->adjustSize();
    Tarnwick::Test::screenshot(window, "free_tools");

    LaunchLog launches;
    ShellAnswersScope scope;
    // Only the stack comparison button uses these answers. It asks because no such project exists;
    // if one did, a modal table would open with nothing armed to close it.
    scope.answers->yes = {true};
    scope.answers->texts = {"Fresh"};
    // The order matters: the buttons are pressed in this order and the launch codes are compared
    // as one list.
    const std::vector<std::pair<QString, std::string>> buttons = {
        {"Velocity volume comparison", "LCVelocityCompareWidget"},
        // None yet: Yes to a new one, then its name.
        {"Stack volume comparison - existing project", "LCStackCompareWidget"},
        {"Global basemap - view both Velmora and Cardovane", "LCGlobalBasemap"},
        {"Seismic viewer and dictionary editor", "LCSegyMapEditor"},
    };
    testing::internal::CaptureStdout();
    for (const auto& [text, code] : buttons) {
        QPushButton* pressed = nullptr;
        for (auto* b : window->findChildren<QPushButton*>())
            if (b->text() == text) pressed = b;
        // Buttons are found by their exact text, so a changed label fails here by name and not
        // later with a missing start.
        ASSERT_TRUE(pressed) << text.toStdString();
        pressed->click();
    }
    testing::internal::GetCapturedStdout();
    std::vector<std::string> expected;
    for (const auto& b : buttons) expected.push_back(b.second);
    EXPECT_EQ(launches.codes(4), expected);
    EXPECT_TRUE(launches.record(0)->value_keys().empty());
    EXPECT_EQ(launches.record(1)->value_get("Volume", ""), "Fresh");
}

// ---- data roots --------------------------------------------------------------------

#include "qt/Shared/multipathselectionwidget.h"
#include "qt/Shared/velmoradatapathwidget.h"
#include "qt/Shell/dataimportfunctions.h"

// Changes the root list and then the current root, both of which outlive the test, so both are
// saved at the start and restored at the end.
TEST(ShellDataRoots, RootListEditorAndFolderChoice)
{
    const auto saved = VelmoraAppData::instance().pathList_get();
    QTemporaryDir second;
    const std::string added = second.path().toStdString();
    // Both calls enter the same two paths and differ only in the button pressed, so a change in
    // the list can come only from the OK.
    auto offer = [&](bool accept) {
        onNextModal([&, accept](QWidget* w) {
            auto* editor = w->findChild<VelmoraDataPathWidget*>();
            ASSERT_TRUE(editor);
            editor->m_pathWidget->setPaths({root(), added});
            auto* dialog = qobject_cast<WidgetDialog*>(w);
            accept ? dialog->handleAccept() : dialog->handleCancel();
        });
    };
    testing::internal::CaptureStdout();
    offer(false);
    EXPECT_FALSE(DataImportFunctions::velmora_data_paths());
    EXPECT_FALSE(VelmoraAppData::instance().pathList_contains(added));
    offer(true);
    EXPECT_TRUE(DataImportFunctions::velmora_data_paths());
    EXPECT_TRUE(VelmoraAppData::instance().pathList_contains(added));

    // The folder choice makes a root current; a cancelled one changes nothing.
    const std::string before = root();
    {
        ShellAnswersScope scope;
        // No folder is queued, so the scripted chooser returns an empty path, which stands for a
        // cancel.
        EXPECT_FALSE(ShellTools::select_path());
        EXPECT_EQ(root(), before);
        // A folder whose path breaks the names' rule is refused with that
        // reason, not as a save that failed; the root and the settings stay.
        const QString settingBefore = QSettings().value("Path").toString();
        // Outside every data root, where the folder choice takes any name.
        const QString refused = QDir::homePath() + "/chosen/bad:root";
        // The folder is really made, so the refusal can only be about the colon in its name and
        // not about a missing folder.
        ASSERT_TRUE(QDir().mkpath(refused));
        scope.answers->folders.push_back(refused);
        EXPECT_FALSE(ShellTools::select_path());
        EXPECT_EQ(root(), before);
        EXPECT_EQ(QSettings().value("Path").toString(), settingBefore);
        ASSERT_EQ(scope.answers->criticals.size(), 1u);
        EXPECT_EQ(scope.answers->criticals[0].first, "Data root refused");
        EXPECT_TRUE(scope.answers->criticals[0].second.contains(
            refused + " cannot be the data root: its path is not one of names a data root may have"))
            << scope.answers->criticals[0].second.toStdString();
        EXPECT_TRUE(scope.answers->criticals[0].second.contains(
            "The data root stays " + QString::fromStdString(before)))
            << scope.answers->criticals[0].second.toStdString();
        scope.answers->folders.push_back(second.path());
        EXPECT_TRUE(ShellTools::select_path());
        // The count is still the one refusal from before.
        EXPECT_EQ(scope.answers->criticals.size(), 1u) << "an accepted root says nothing";
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(root(), added);
    EXPECT_EQ(QSettings().value("Path").toString(), second.path());
    // The current root goes back before the list does. The saved list does not contain the added
    // folder, so the other order would for a moment leave a current root that is not in the list.
    EXPECT_TRUE(VelmoraAppData::instance().path_set(before));
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(saved));
}
