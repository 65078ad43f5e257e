// The shell windows with the real program as their children: the launcher
// starts the main window, whose per-merge menu starts the merge manager.
#include "qt/Shell/basicvelmoraappwidget.h"
#include "qt/Shell/cardovaneppwidget.h"

#include "tests/qt/Shell/shell_testing.h"

#include "data/Shared/velmora.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/toolstart.h"

#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The real program, started by the launches through a script that notes
// each child's process id and launch code and then becomes the program
// (same process id), its output in a file of its own. Broadcasts stay on
// the loopback network. The children still running at the end are ended by
// their ids.
class RealProgram {
public:
    RealProgram()
    {
        const QString script = m_dir.filePath("velmora.sh");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        const QString dir = m_dir.path();
        file.write(("#!/bin/sh\necho \"$1\" > \"" + dir + "/$$.code\"\nVELMORA_IPC_ADDRESS=127.255.255.255 exec \"" +
                    QString(VELMORA_EXECUTABLE) + "\" \"$@\" > \"" + dir + "/$$.out\" 2>&1\n")
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Tools_Qt::launchProgram_set(script);
    }
    ~RealProgram()
    {
        Tools_Qt::launchProgram_set(QString());
        for (const auto& [pid, code] : children()) ::kill(static_cast<pid_t>(pid), SIGTERM);
    }

    // Process id -> launch code of every child started so far.
    std::map<int64_t, std::string> children()
    {
        std::map<int64_t, std::string> found;
        for (const QString& name : QDir(m_dir.path()).entryList({"*.code"}, QDir::Files)) {
            std::vector<std::string> lines;
            VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(m_dir.filePath(name).toStdString()),
                                                    lines, false);
            found[name.section('.', 0, 0).toLongLong()] = lines.empty() ? "" : lines[0];
        }
        return found;
    }
    // The output of the first child of the code once it holds `text`, within
    // `ms`; empty when it never did.
    std::string waitForOutput(const std::string& code, const std::string& text, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            for (const auto& [pid, c] : children()) {
                if (c != code) continue;
                QFile out(m_dir.filePath(QString::number(pid) + ".out"));
                if (out.open(QIODevice::ReadOnly)) {
                    const std::string all = out.readAll().toStdString();
                    if (all.find(text) != std::string::npos) return all;
                }
            }
            QThread::msleep(50);
        }
        return std::string();
    }
    std::string outputOf(const std::string& code)
    {
        for (const auto& [pid, c] : children()) {
            if (c != code) continue;
            QFile out(m_dir.filePath(QString::number(pid) + ".out"));
            if (out.open(QIODevice::ReadOnly)) return out.readAll().toStdString();
        }
        return std::string();
    }

private:
    QTemporaryDir m_dir;
};

// Lets the starts that earlier tests left end first, so that the one a
// test makes is the only one.
void noStartsPending()
{
    QDeadlineTimer deadline(120000);
    while (ToolStarts::instance().pending() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ToolStarts::instance().pending(), 0);
}

bool waitForFile(const std::string& path, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(path))) return true;
        QThread::msleep(50);
    }
    return false;
}

}  // namespace

TEST(ShellEndToEnd, TheLauncherStartsTheMainWindowOverTheDataRoots)
{
    FixtureRoot r1, r2;
    r1.merge_add("North", {{"DatasetMethod", "DatasetMethod_Seismic"}, {"ShotCount", "12"}});
    r1.merge_add("South", {{"DatasetMethod", "DatasetMethod_KRV"}});
    r2.merge_add("North", {});
    RootsScope roots({r1.root(), r2.root()});
    RealProgram program;

    CardovanePPWidget launcher;
    QListWidgetItem* item = launcher.m_lists[0]->findItems("Launch Velmora application window", Qt::MatchExactly).value(0);
    ASSERT_TRUE(item);
    noStartsPending();
    QSignalSpy ended(&ToolStarts::instance(), &ToolStarts::ended);
    testing::internal::CaptureStdout();
    Q_EMIT launcher.m_lists[0]->itemClicked(item);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ToolStarts::instance().text(), QStringLiteral("Starting Velmora \u2026"));

    // The child is the main window: it scans both roots and lists the three
    // described merges.
    const std::string out = program.waitForOutput("LCVelmora", "BasicVelmoraAppWidget::reload() merges ", 120000);
    ASSERT_FALSE(out.empty()) << program.outputOf("LCVelmora");
    EXPECT_NE(out.find("BasicVelmoraAppWidget::reload()  velmoraDataPath " + r1.root()), std::string::npos) << out;
    EXPECT_NE(out.find("BasicVelmoraAppWidget::reload()  velmoraDataPath " + r2.root()), std::string::npos) << out;
    EXPECT_NE(out.find("BasicVelmoraAppWidget::reload() merges 3\n"), std::string::npos) << out;
    EXPECT_EQ(program.children().size(), 1u);
    // The launcher showed the start until the child's window appeared.
    if (ended.isEmpty()) ASSERT_TRUE(ended.wait(120000));
    EXPECT_EQ(ended.at(0).at(0).toString(), QStringLiteral("Velmora"));
    EXPECT_TRUE(ended.at(0).at(1).toBool());
}

TEST(ShellEndToEnd, TheMergeManagerEntryStartsTheMergeWindowThatTakesItsLock)
{
    FixtureRoot r1;
    r1.merge_add("North", {{"DatasetMethod", "DatasetMethod_Seismic"}});
    r1.merge_add("South", {{"DatasetMethod", "DatasetMethod_KRV"}});
    RootsScope roots({r1.root()});
    RealProgram program;

    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget window;
    window.resize(1300, 900);
    window.show();
    QApplication::processEvents();
    noStartsPending();
    QSignalSpy ended(&ToolStarts::instance(), &ToolStarts::ended);
    QTimer::singleShot(0, [&] {
        QAction* first = window.m_contextMenu->actions().value(0);
        window.m_contextMenu->close();
        if (first) first->trigger();
    });
    // Row 1 is "South".
    Q_EMIT window.m_mergesTableWidget->customContextMenuRequested(
        QPoint(5, window.m_mergesTableWidget->rowViewportPosition(1) + 2));
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(waitForFile(r1.root() + "/AppLockFiles/South.txt", 120000))
        << program.outputOf("LCRefractionProject");
    EXPECT_FALSE(
        VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(r1.root() + "/AppLockFiles/North.txt")));
    std::vector<std::string> codes;
    for (const auto& [pid, code] : program.children()) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<std::string>{"LCRefractionProject"}));
    if (ended.isEmpty()) ASSERT_TRUE(ended.wait(120000));
    EXPECT_EQ(ended.at(0).at(0).toString(), QStringLiteral("Merge manager for South"));
    EXPECT_TRUE(ended.at(0).at(1).toBool());
}
