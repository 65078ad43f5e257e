#include "qt/Shell/cardovaneppwidget.h"
#include "qt/Shell/basicvelmoraappwidget.h"

#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shell/shell_testing.h"

#include "data/Job/job_base.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/PyTorch/torchclasses.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"

#include <QHostInfo>
#include <QListWidget>
#include <QTabWidget>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

QListWidgetItem* itemOf(CardovanePPWidget& w, const QString& text)
{
    for (QListWidget* list : w.m_lists)
        for (QListWidgetItem* item : list->findItems(text, Qt::MatchExactly)) return item;
    return nullptr;
}

std::unique_ptr<CardovanePPWidget> launcher()
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<CardovanePPWidget>();
    testing::internal::GetCapturedStdout();
    return w;
}

void click(CardovanePPWidget& w, const char* text)
{
    QListWidgetItem* item = itemOf(w, text);
    ASSERT_TRUE(item) << text;
    testing::internal::CaptureStdout();
    w.handle_item_clicked(item);
    testing::internal::GetCapturedStdout();
}

// A batch job of class "SyntheticExport" started through the stand-in, as
// the launcher's dialogs start theirs; its process id.
int64_t startedJob(LaunchRecorder& launches)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::ClassName, "SyntheticExport");
    EXPECT_TRUE(Tools_Qt::launchSingleCPU(record));
    const std::vector<Launch> started = launches.take(1);
    return started.empty() ? 0 : started[0].pid;
}

// The summary file the job launcher writes for a job: named at the start
// (empty until the end), its outcome last. No result: still empty.
std::string summaryOf(const std::string& name, const std::string& result, const std::vector<std::string>& comments)
{
    const std::string path = VelmoraAppData::instance().jobFiles_path_get().text() + "/SyntheticExport_" + name + ".txt";
    std::vector<std::string> lines;
    if (!result.empty()) {
        lines = {"SyntheticExport", "Single CPU (not MPI)", "0.1 s", " ", "fs = ", " ", "Result = " + result};
        for (const std::string& c : comments) lines.push_back("Comment - " + c);
    }
    EXPECT_TRUE(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), lines));
    return path;
}

}  // namespace

// A job that this process started and that ends "Failed" is told once, in
// the box "Job failed", with the reasons of the summary file the job wrote
// in the data root. A message only points at a job: one of another process
// id, host or class is not the launcher's, a summary outweighs what a
// message says, and a message's reasons are told only for a job that wrote
// no summary.
TEST(LauncherTools, FailedJobsItStartedAreToldWithTheirSummarysReasons)
{
    const std::string reason = "SyntheticExport: no folder \"\"";
    const std::string host = QHostInfo::localHostName().toStdString();
    struct Summary {
        std::string result;  // empty: not written
        std::vector<std::string> comments;
    };
    // One last status of job `job` (0 or 1); a host, class or process id
    // given replaces the job's own.
    struct Message {
        int job;
        std::string result;
        std::vector<std::string> comments;
        std::string host, className;
        int64_t pid = 0;
    };
    struct Case {
        const char* name;
        std::vector<Summary> summaries;  // one per job started
        std::vector<Message> messages;
        std::vector<std::string> boxes;  // the texts of the boxes "Job failed"
    };
    const std::string told = "Failed: SyntheticExport\n\n" + reason;
    const std::vector<Case> cases = {
        {"the reasons are the summary's", {{"Failed", {reason}}}, {{0, "Failed", {"what a message says"}}}, {told}},
        {"a job without a summary is told its message's reasons",
         {{}},
         {{0, "Failed", {"Too many serious errors, exiting program"}}},
         {"Failed: SyntheticExport\n\nToo many serious errors, exiting program"}},
        {"other hosts, classes and processes are not the launcher's",
         {{"Failed", {reason}}},
         {{0, "Failed", {}, "another-host"}, {0, "Failed", {}, "", "SyntheticExport_2D"}, {0, "Failed", {}, "", "", 1},
          {0, "Failed", {}}},
         {told}},
        {"told once, at the job's end",
         {{}},
         {{0, "", {}}, {0, "Failed", {"no bin"}}, {0, "Failed", {"no bin"}}},
         {"Failed: SyntheticExport\n\nno bin"}},
        {"a summary of success outweighs a message of failure",
         {{"Success", {}}, {"Failed", {reason}}},
         {{0, "Failed", {"forged"}}, {1, "Failed", {}}},
         {told}},
    };
    // The launcher and the main window (whose imports are jobs it starts)
    // tell them the same way.
    for (const bool mainWindow : {false, true})
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(mainWindow ? "main window" : "launcher");
        std::unique_ptr<CardovanePPWidget> w = mainWindow ? nullptr : launcher();
        std::unique_ptr<BasicVelmoraAppWidget> main;
        if (mainWindow) {
            testing::internal::CaptureStdout();
            main = std::make_unique<BasicVelmoraAppWidget>();
            testing::internal::GetCapturedStdout();
        }
        std::vector<int64_t> pids;
        std::vector<std::string> summaries;
        {
            LaunchRecorder launches;
            for (size_t j = 0; j < c.summaries.size(); ++j) {
                pids.push_back(startedJob(launches));
                summaries.push_back(summaryOf(std::to_string(mainWindow) + "_" + std::to_string(k) + "_" +
                                                  std::to_string(j),
                                              c.summaries[j].result,
                                              c.summaries[j].comments));
            }
        }
        ASSERT_EQ(std::count(pids.begin(), pids.end(), 0), 0);
        ModalAnswers answers;
        testing::internal::CaptureStdout();
        for (const Message& m : c.messages) {
            auto record = std::make_shared<DataStore>();
            record->value_set(JobInfo::Status, JobInfo::Finished);
            record->value_set(JobInfo::HostName, m.host.empty() ? host : m.host);
            record->value_set(JobInfo::PID, std::to_string(m.pid ? m.pid : pids[static_cast<size_t>(m.job)]));
            record->value_set(JobInfo::ClassName, m.className.empty() ? "SyntheticExport" : m.className);
            record->value_set(JobInfo::SummaryFile, summaries[static_cast<size_t>(m.job)]);
            if (!m.result.empty()) record->value_set(JobInfo::Result, m.result);
            record->stringList_set(JobInfo::Comments, m.comments);
            if (main)
                main->ipc_jobupdate(record);
            else
                w->ipc_jobupdate(record);
        }
        testing::internal::GetCapturedStdout();
        std::vector<std::string> boxes;
        for (const SeenModal& seen : answers.m_seen) {
            EXPECT_EQ(seen.title, "Job failed");
            boxes.push_back(seen.text.toStdString());
        }
        EXPECT_EQ(boxes, c.boxes);
        for (const int64_t pid : pids) Tools_Qt::startedJob_forget(pid);
    }
}

TEST(LauncherTools, ItemsRunTheTestsAndHaltTraining)
{
    registerTorchClasses();
    ShellAnswersScope scope;
    auto w = launcher();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string root = VelmoraAppData::instance().velmoraPath().text();

    click(*w, "Test GPU/Cuda availability");
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0],
              std::make_pair(QStringLiteral("CUDA check"), QStringLiteral("GPU/Cuda failed - will run on CPU")));

    fs.file_remove(VelmoraAppData::root_path_of(root + "/stop_deep_learning_job.txt"));
    click(*w, "Halt all training - models will be saved");
    std::vector<std::string> lines;
    EXPECT_TRUE(fs.text_read(VelmoraAppData::root_path_of(root + "/stop_deep_learning_job.txt"), lines, false));
    EXPECT_EQ(lines, std::vector<std::string>{"kill"});

}

// The MPI tests write the worker's parameter file, and, as this program
// starts no worker, tell that the run is not available instead of showing
// nothing; a file that cannot be written is told in the same box.
TEST(LauncherTools, MpiTestsWriteTheirRequestAndTellThatTheRunIsNotAvailable)
{
    ShellAnswersScope scope;
    auto w = launcher();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const struct {
        const char* item;
        const char* process;
        bool withPath;
        bool unwritable;
    } cases[] = {
        {"MPI test - checks binary and lib paths", "ProcessMPI_Test", false, false},
        {"MPI test - checks database I/O privileges", "ProcessMPI_Test2", true, false},
        {"MPI test - speed/threading QC check", "ProcessMPI_TestSpeed", true, false},
        {"MPI test - speed/threading QC check", nullptr, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        scope.answers->criticals.clear();
        std::unique_ptr<UnwritableRootScope> unwritable;
        if (c.unwritable) unwritable = std::make_unique<UnwritableRootScope>();
        const std::string root = VelmoraAppData::instance().velmoraPath().text();
        const std::string path = root + "/dovrik_mpi.data";
        click(*w, c.item);
        ASSERT_EQ(scope.answers->criticals.size(), 1u);
        EXPECT_EQ(scope.answers->criticals[0].first, "Job not started");
        const QString where = QString::fromStdString((c.unwritable ? "could not be written to " : "are in ") + path);
        EXPECT_EQ(scope.answers->criticals[0].second,
                  "This run is not available: this program does not start the MPI worker Dovrik_MPI; the test's "
                  "parameters " + where + ".");
        EXPECT_TRUE(scope.answers->messages.empty()) << "never told as success";
        if (c.unwritable) continue;
        auto file = fs.dataStore_read(VelmoraAppData::root_path_of(path));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->value_get("ProcessMPI", ""), c.process);
        EXPECT_EQ(file->value_exists(Hdr::VelmoraPath), c.withPath);
        if (c.withPath) EXPECT_EQ(file->value_get(Hdr::VelmoraPath, ""), root);
    }
}

// A worker's success is told once, for an MPI test that this launcher asked
// for and whose request the data root still holds: any process may send a
// job update with that status.
TEST(LauncherTools, MpiSuccessIsToldOnceForTheTestThisLauncherAskedFor)
{
    ShellAnswersScope scope;
    auto w = launcher();
    // A receiver of the test's own, fed records directly.
    IPC_Receiver local(0, std::vector<std::string>{}, nullptr);
    QObject::connect(&local, SIGNAL(ipc_mpi_test_ok()), w.get(), SLOT(ipc_mpi_test_ok()));
    const auto update = [&](const char* status) {
        auto record = std::make_shared<DataStore>();
        record->value_set(Hdr::Event::Event_Type, Hdr::Event::Event_JobUpdate);
        record->tree_get(IPC::JobData)->value_set(JobInfo::Status, status);
        local.handleDataStore(record);
    };
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    struct Case {
        const char* name;
        std::function<void()> before;
        std::vector<const char*> statuses;
        size_t boxes;
    };
    const std::vector<Case> cases = {
        {"no test asked for", [] {}, {JobInfo::MPITestSuccess}, 0},
        {"the test asked for, heard twice",
         [&] { click(*w, "MPI test - checks database I/O privileges"); },
         {"Running", JobInfo::MPITestSuccess, JobInfo::MPITestSuccess},
         1},
        {"a test whose request another replaced",
         [&] {
             click(*w, "MPI test - checks binary and lib paths");
             ASSERT_TRUE(VelmoraFileSystem::instance().dataStore_save(
                 VelmoraAppData::root_path_of(root + "/dovrik_mpi.data"), [] {
                     auto other = std::make_shared<DataStore>();
                     other->value_set("ProcessMPI", "ProcessMPI_AANS");
                     other->value_set("JobCreationDate", "January_01_2027_00_00_00");
                     return other;
                 }()));
         },
         {JobInfo::MPITestSuccess},
         0},
        {"the next test asked for",
         [&] { click(*w, "MPI test - speed/threading QC check"); },
         {JobInfo::MPITestSuccess},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope.answers->messages.clear();
        c.before();
        for (const char* status : c.statuses) update(status);
        ASSERT_EQ(scope.answers->messages.size(), c.boxes);
        for (const auto& box : scope.answers->messages)
            EXPECT_EQ(box, std::make_pair(QStringLiteral("MPI OK"), QStringLiteral("MPI Test succeeded")));
    }
}

TEST(LauncherTools, UdpFailureBringsTheIpcPageForwardOnce)
{
    IPC_Sender* sender = IPC_Sender::instance();
    const bool saved = sender->m_udpOk;
    sender->m_udpOk = true;
    auto w = launcher();
    w->handleTimer();
    EXPECT_EQ(w->m_portLabel->text(), "<font color=darkgreen>Port 45454 open for UDP communication. </font>");
    EXPECT_EQ(w->m_descriptionTabs->currentIndex(), 0);
    w->resize(500, 750);
    w->show();
    QApplication::processEvents();
    screenshot(w.get(), "launcher_status_ok");
    w->setCurrentIndex(1);
    screenshot(w.get(), "launcher_changelog");
    w->setCurrentIndex(0);

    sender->m_udpOk = false;
    w->handleTimer();
    EXPECT_EQ(w->m_portLabel->text(), "<font color=red>Port 45454 NOT open for UDP communication</font>");
    EXPECT_EQ(w->m_descriptionTabs->currentWidget(), w->m_ipcDescription);
    screenshot(w.get(), "launcher_status_blocked");
    // Later failures leave the user's choice of page alone.
    w->m_descriptionTabs->setCurrentIndex(0);
    w->handleTimer();
    EXPECT_EQ(w->m_descriptionTabs->currentIndex(), 0);
    sender->m_udpOk = saved;
}
