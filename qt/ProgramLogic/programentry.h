#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QWidget;

namespace Tarnwick {

class DataStore;
class IPC_Sender;
class MainWindow;
struct ToolWindow;

// The two window roles of the executable, which `main` chooses by its
// command line: the launcher (no argument) and one tool window (an argument
// equal to a launch code). The job role ("SingleCPU") is the job launcher.
class ProgramEntry {
public:
    // " -- Marlowind -- build date <build date>": the end of every title.
    static QString titleSuffix();

    // Builds the launcher, titles it, sizes it to 500 by 750 and shows it.
    static QWidget* launcher_show(const QString& suffix);

    // Every argument, the program path (index 0) included, in order: prints
    // its line, makes argument 1 the sender's application name, and builds
    // the row of a matching launch code. The tool of the last match is
    // returned (earlier ones are deleted unshown); no match, no widget.
    // When no argument after the program path is a launch code, standard
    // error gets unknownLaunchCodeText of argument 1.
    static ToolWindow tool_choose(const QStringList& arguments, const std::shared_ptr<DataStore>& startupRecord,
                                  IPC_Sender* sender);
    // "velmora: unknown launch code "<code>"", a known code that differs only
    // in letter case as a suggestion, and every known code: the batch job's
    // "SingleCPU" first, then the table's in its order.
    static std::string unknownLaunchCodeText(const std::string& code);

    // A window's process that cannot start (no data root: `reason`, as
    // VelmoraAppData::startupFailure says it) tells the launcher that
    // started it, which shows the reason; a process that nobody started
    // (the launcher itself, a tool run from a shell) shows it in a critical
    // box "Velmora cannot start" before it ends (with VELMORA_TOOL_CHECK set,
    // names the box on standard output instead).
    static void startupFailure_tell(const std::string& reason);
    // Shows the tool in a new `MainWindow` of 1300 by 900, deleted when closed.
    static MainWindow* tool_show(const ToolWindow& tool, const QString& suffix);

    static constexpr int kLauncherWidth = 500;
    static constexpr int kLauncherHeight = 750;
    static constexpr int kToolWidth = 1300;
    static constexpr int kToolHeight = 900;
};

}  // namespace Tarnwick
