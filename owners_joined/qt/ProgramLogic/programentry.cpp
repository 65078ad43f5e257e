/*
 * Turns the launch arguments into one tool window and shows it, or shows the launcher or an error
 * text. tool_choose looks every argument up in the launch code table and returns a ToolWindow
 * whose widget may be null; tool_show accepts that result, null widget included, and puts the
 * widget into a MainWindow. launcher_show and tool_show both end the window title with a suffix
 * handed in by the caller, and titleSuffix builds one with the maker and build date.
 */
#include "qt/ProgramLogic/programentry.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/processcheck.h"
#include "data/Shared/utilities.h"
#include "qt/ProgramLogic/launchcodetable.h"
#include "qt/ProgramLogic/mainwindow.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/toolstart.h"
#include "qt/Shell/cardovaneppwidget.h"
#include "qt/Shell/changelog.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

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
    // Made without a Qt parent, so no parent deletes it; the pointer goes back to the caller.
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
    bool known = false;
    // Index 0, usually the program path, is looked up too. When several codes open a tool, the
    // last one wins.
    for (qsizetype i = 0; i < count; ++i) {
        const std::string argument = arguments[i].toStdString();
        std::cout << "CardovanePP " << " n " << i << " of " << count << " arg " << argument << std::endl;
        // The first real argument names the sender's application, whether or not it turns out to
        // be a known launch code.
        if (i == 1 && sender) sender->m_appName = argument;
        const LaunchCodeTable::Builder build = table.find(argument);
        if (!build) continue;
        // Set before the builder runs, so a tool that declines to open still counts as known.
        known = true;
        ToolWindow tool = build(startupRecord);
        if (!tool.widget) continue;
        if (tool.icon.isEmpty()) tool.icon = LaunchCodeTable::kProductIcon;
        // An earlier tool gives way to the later one. deleteLater leaves the deletion to the event
        // loop.
        if (chosen.widget) chosen.widget->deleteLater();
        chosen = tool;
    }
    // A code that names no tool (a typo) would end the process without a
    // word: say so, with the codes there are. A known code whose tool
    // refused to open has said why itself.
    if (!known && count > 1) std::cerr << unknownLaunchCodeText(arguments[1].toStdString()) << std::endl;
    return chosen;
}

std::string ProgramEntry::unknownLaunchCodeText(const std::string& code)
{
    // The batch job argument is put in by hand ahead of the table's codes, so both the spelling
    // hint and the list cover it.
    std::vector<std::string> codes{kBatchJobArgument};
    for (const std::string& c : LaunchCodeTable::instance().codes()) codes.push_back(c);
    std::string text = "velmora: unknown launch code \ + name_printable(code) + "\;
    for (const std::string& c : codes)
        if (c != code && string_to_lower(c) == string_to_lower(code)) {
            text += " (did you mean \ + c + "\"?)";
            break;
        }
    text += "; the known launch codes are:";
    for (const std::string& c : codes) text +=  + c;
    return text;
}

void ProgramEntry::startupFailure_tell(const std::string& reason)
{
    // When child_failed returns true, neither the box nor the printed line follows.
    if (ToolStarts::child_failed(reason)) return;
    const QString title = QStringLiteral("Velmora cannot start");
    const QString text = QStringLiteral("Velmora cannot start: %1.").arg(QString::fromStdString(reason));
    // The start-up tests (VELMORA_TOOL_CHECK) read the box on standard output.
    if (std::getenv("VELMORA_TOOL_CHECK"))
        std::cout << "Box: " << title.toStdString() << " | " << text.toStdString() << std::endl;
    else
        AskUser::instance().critical(nullptr, title, text);
}

MainWindow* ProgramEntry::tool_show(const ToolWindow& tool, const QString& suffix)
{
    // Callers must expect null here: it is the answer when no argument opened a tool.
    if (!tool.widget) return nullptr;
    QApplication::setWindowIcon(QIcon(tool.icon));
    auto* window = new MainWindow();
    // The window takes ownership of the tool's widget. Together with WA_DeleteOnClose below,
    // closing the window deletes both, so the returned pointer must not be used after that.
    window->setCentralWidget(tool.widget);
    window->showNormal();
    window->raise();
    window->resize(kToolWidth, kToolHeight);
    window->setWindowTitle(tool.title + suffix);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->m_fit = tool.fit;
    return window;
}

}  // namespace Tarnwick
