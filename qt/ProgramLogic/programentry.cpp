/*
 * Turns command-line arguments into windows: `tool_choose` looks each argument up in the
 * launch-code table, and `tool_show` puts the widget it returns into a `MainWindow`, while
 * `launcher_show` builds the launcher. Both window builders take the title suffix from their
 * caller.
 */
#include "qt/ProgramLogic/programentry.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "qt/ProgramLogic/launchcodetable.h"
#include "qt/ProgramLogic/mainwindow.h"
#include "qt/Shell/cardovaneppwidget.h"
#include "qt/Shell/changelog.h"

#include <QApplication>
#include <QIcon>

#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kMaker = "Marlowind";
}

QString ProgramEntry::titleSuffix()
{
    return QString(" -- ") + kMaker + " -- build date " + QString::fromStdString(build_date());
}

QWidget* ProgramEntry::launcher_show(const QString& suffix)
{
    auto* launcher = new CardovanePPWidget();
    launcher->setWindowTitle(QString(kMaker) + " -- Cardovane++ " + suffix);
    launcher->resize(kLauncherWidth, kLauncherHeight);
    launcher->show();
    return launcher;
}

ToolWindow ProgramEntry::tool_choose(const QStringList& arguments, const std::shared_ptr<DataStore>& startupRecord,
                                     IPC_Sender* sender)
{
    ToolWindow chosen;
    chosen.icon = LaunchCodeTable::kProductIcon;
    const LaunchCodeTable& table = LaunchCodeTable::instance();
    const qsizetype count = arguments.size();
    for (qsizetype i = 0; i < count; ++i) {
        const std::string argument = arguments[i].toStdString();
        std::cout << "CardovanePP " << " n " << i << " of " << count << " arg " << argument << std::endl;
        // Index 0 is the program path, so 1 is the first real argument; it becomes the name even
        // when no row matches it.
        if (i == 1 && sender) sender->m_appName = argument;
        const LaunchCodeTable::Builder build = table.find(argument);
        if (!build) continue;
        ToolWindow tool = build(startupRecord);
        if (!tool.widget) continue;
        if (tool.icon.isEmpty()) tool.icon = LaunchCodeTable::kProductIcon;
        // A later match wins: with codes at 1 and 2, both builders run, and the first widget is
        // left to the event loop for deletion.
        if (chosen.widget) chosen.widget->deleteLater();
        chosen = tool;
    }
    return chosen;
}

MainWindow* ProgramEntry::tool_show(const ToolWindow& tool, const QString& suffix)
{
    if (!tool.widget) return nullptr;
    QApplication::setWindowIcon(QIcon(tool.icon));
    auto* window = new MainWindow();
    window->setCentralWidget(tool.widget);
    window->showNormal();
    window->raise();
    window->resize(kToolWidth, kToolHeight);
    window->setWindowTitle(tool.title + suffix);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Read by the window's timer, which first fires about a second later, so setting it after
    // showing is early enough.
    window->m_fit = tool.fit;
    return window;
}

}  // namespace Tarnwick
