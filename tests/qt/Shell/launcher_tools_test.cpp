#include "qt/Shell/cardovaneppwidget.h"

#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shell/shell_testing.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/PyTorch/torchclasses.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "qt/Shared/colorlabel.h"

#include <QListWidget>
#include <QTabWidget>
#include <QTextBrowser>

#include <gtest/gtest.h>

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

}  // namespace

TEST(LauncherTools, ItemsRunTheTestsAndHaltTraining)
{
    registerTorchClasses();
    ShellAnswersScope scope;
    auto w = launcher();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string root = VelmoraAppData::instance().velmoraPath();

    click(*w, "Test GPU/Cuda availability");
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0],
              std::make_pair(QStringLiteral("CUDA check"), QStringLiteral("GPU/Cuda failed - will run on CPU")));

    fs.file_remove(root + "/stop_deep_learning_job.txt");
    click(*w, "Halt all training - models will be saved");
    std::vector<std::string> lines;
    EXPECT_TRUE(fs.text_read(root + "/stop_deep_learning_job.txt", lines, false));
    EXPECT_EQ(lines, std::vector<std::string>{"kill"});

    click(*w, "MPI test - checks database I/O privileges");
    auto file = fs.dataStore_read(root + "/dovrik_mpi.data");
    EXPECT_EQ(file->value_get("ProcessMPI", ""), "ProcessMPI_Test2");
    EXPECT_EQ(file->value_get(Hdr::VelmoraPath, ""), root);
}

TEST(LauncherTools, MpiSuccessOnLoopbackShowsOneBoxPerMessage)
{
    ShellAnswersScope scope;
    auto w = launcher();
    // A receiver of its own on a free loopback port, so that no other
    // process of the machine hears the test's datagrams.
    IPC_Receiver local(0, std::vector<std::string>{}, nullptr);
    QObject::connect(&local, SIGNAL(ipc_mpi_test_ok()), w.get(), SLOT(ipc_mpi_test_ok()));
    const QByteArray update = message([](DataStore& d) {
        d.value_set(Hdr::Event::Event_Type, Hdr::Event::Event_JobUpdate);
        d.tree_get(IPC::JobData)->value_set(JobInfo::Status, JobInfo::MPITestSuccess);
    });
    const QByteArray other = message([](DataStore& d) {
        d.value_set(Hdr::Event::Event_Type, Hdr::Event::Event_JobUpdate);
        d.tree_get(IPC::JobData)->value_set(JobInfo::Status, "Running");
    });
    for (const QByteArray& bytes : {update, other, update}) sendDatagram(bytes, local.boundPort());
    EXPECT_TRUE(waitUntil([&] { return scope.answers->messages.size() >= 2; }));
    waitUntil([] { return false; }, 200);
    ASSERT_EQ(scope.answers->messages.size(), 2u);
    EXPECT_EQ(scope.answers->messages[0], std::make_pair(QStringLiteral("MPI OK"), QStringLiteral("MPI Test succeeded")));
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
