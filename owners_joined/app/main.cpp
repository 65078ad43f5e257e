// The program entry. One executable plays three roles, chosen by its command
// line: the launcher (no argument), one tool window (an argument equal to a
// launch code) and one batch job (the argument "SingleCPU" anywhere after the
// program path). Tools and jobs are started as processes of their own.
#include "app/jobclasses.h"
#include "app/torchmodule.h"
#include "data/Job/job_launch.h"
#include "data/Job/jobclasstable.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/processcheck.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/ProgramLogic/launchcodetable.h"
#include "qt/ProgramLogic/mainwindow.h"
#include "qt/ProgramLogic/programentry.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/toolstart.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr const char* kAppName = "Cardovane++";
constexpr const char* kOrganisation = "Marlowind";
constexpr const char* kDomain = "marlowind.com";
constexpr const char* kSingleCPU = Tarnwick::kBatchJobArgument;
constexpr const char* kMakerLogo = ":Images/logo_marlowind.png";

// The window roles need a display; without one Qt aborts the process, so
// the missing display is named first and the process ends with a failure.
bool displayAvailable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The windows start a job only for a class that the job process can build.
bool jobClassKnown(const std::string& className)
{
    return Tarnwick::JobClassTable::instance().contains(className);
}

bool jobRole(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], kSingleCPU) == 0) return true;
    return false;
}

// A batch job holds its ending signals from before any library starts up
// (the executable's pre-initialisers run first): one that comes while the
// process starts is heard once the launch watches for it, and the run ends
// failed with its summary, never without one. Only the C library is ready
// here; the argument is compared by hand.
void holdEndingSignalsOfAJob(int argc, char** argv, char**)
{
    for (int i = 1; i < argc && argv; ++i) {
        const char* a = argv[i];
        const char* b = kSingleCPU;
        while (a && *a && *a == *b) ++a, ++b;
        if (a && *a == '\0' && *b == '\0') {
            Tarnwick::Job_Launch::holdEndingSignals();
            return;
        }
    }
}

__attribute__((section(".preinit_array"), used)) void (*const kHoldEndingSignals)(int, char**, char**) =
    &holdEndingSignalsOfAJob;

// Why a tool process of an unknown launch code ends, as its launcher tells it.
std::string unknownCodeReason(const std::string& code)
{
    const std::string text = Tarnwick::ProgramEntry::unknownLaunchCodeText(code);
    const std::string prefix = "velmora: ";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

}  // namespace

int main(int argc, char* argv[])
{
    using namespace Tarnwick;

    // A batch job needs no display: it runs on a core application.
    const bool job = jobRole(argc, argv);
    // A launch code that names no tool (a typo) is told first, display or
    // not, with the codes there are. Qt's own options may come before it.
    if (!job && argc > 1 && argv[1][0] != '-') {
        bool known = false;
        for (int i = 1; i < argc && !known; ++i) known = static_cast<bool>(LaunchCodeTable::instance().find(argv[i]));
        if (!known) {
            std::cerr << ProgramEntry::unknownLaunchCodeText(argv[1]) << std::endl;
            // The launcher that started it is told why no window comes.
            ToolStarts::child_begin();
            ToolStarts::child_failed(unknownCodeReason(argv[1]));
            return ErrorReporter::kExitCode;
        }
    }
    if (!job && !displayAvailable()) {
        std::cerr << "velmora: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset): the launcher and tool windows need one; batch jobs (velmora SingleCPU) run without one, or use xvfb-run scripts/run for a virtual screen"
                  << std::endl;
        return ErrorReporter::kExitCode;
    }
    std::unique_ptr<QCoreApplication> app;
    if (job) app = std::make_unique<QCoreApplication>(argc, argv);
    else app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(kAppName);
    QCoreApplication::setOrganizationDomain(kDomain);
    QCoreApplication::setOrganizationName(kOrganisation);
    // A tool window's process tells the launcher that started it when its
    // window shows, or why it ends without one.
    if (!job && argc > 1) ToolStarts::child_begin();

    // A batch job never writes the user's defaults file.
    if (job) VelmoraAppData::batchRole_set();
    VelmoraAppData& appData = VelmoraAppData::instance(, false);
    if (!appData.startupFailure().empty()) {
        std::cerr << "velmora: " << appData.startupFailure() << std::endl;
        if (job) ToolStarts::child_failed(appData.startupFailure());
        else ProgramEntry::startupFailure_tell(appData.startupFailure());
        return ErrorReporter::kExitCode;
    }
    std::shared_ptr<DataStore> startupRecord = appData.executionData_Load();
    if (!startupRecord) startupRecord = std::make_shared<DataStore>();

    // The network stream items join the stream-item factory (batch flows and
    // the stream editors read them) and the training jobs the job class
    // table, as stand-ins: libtorch loads with the network module when one
    // of them is first used.
    TorchModule::standIns_register(TorchModule::besideProgram());
    // Filled in every role: a job process builds its job from the table, and
    // the windows ask it before they start one.
    jobClasses_register();
    if (job) {
        Job_Launch launch;
        return launch.exitCode();
    }

    Tools_Qt::jobClassCheck_set(&jobClassKnown);
    // A job this window starts that is stopped before it can record its
    // result gets its failed run from here.
    Tools_Qt::startedJobs_watch();
    QIcon icon(kMakerLogo);
    ColorScaleManager::instance().defaultScales();
    // A window's reloads report a damaged file once, not at every reload,
    // and no number of reports ends a window's process.
    DamagedFiles::instance().setRemembering(true);
    ErrorReporter::instance().setEndsAtLimit(false);
    // A damaged defaults file was moved aside at the start: the user learns
    // where it is kept before anything else is shown.
    if (const std::string copy = appData.defaults_damagedCopy(); !copy.empty())
        AskUser::instance().critical(
            nullptr, QStringLiteral("Defaults file damaged"),
            QStringLiteral("The defaults file could not be read and is kept as\n%1\nVelmora starts with fresh defaults: the list of data roots may need to be set again.")
                .arg(QString::fromStdString(copy)));
    const QString suffix = ProgramEntry::titleSuffix();
    IPC_Receiver::instance();
    IPC_Sender* sender = IPC_Sender::instance();
    sender->m_appName = kAppName;

    if (argc <= 1) {
        QApplication::setWindowIcon(icon);
        ProgramEntry::launcher_show(suffix);
        return app->exec();
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const ToolWindow tool = ProgramEntry::tool_choose(arguments, startupRecord, sender);
    if (!tool.widget) {
        const std::string code = arguments.size() > 1 ? arguments[1].toStdString() : std::string();
        ToolStarts::child_failed(LaunchCodeTable::instance().find(code) ? "the tool refused to open"
                                                                        : unknownCodeReason(code));
        return ErrorReporter::kExitCode;
    }
    MainWindow* window = ProgramEntry::tool_show(tool, suffix);
    // For the start-up tests: with VELMORA_TOOL_CHECK set, the shown tool
    // window names its title and tool on standard output and closes, which
    // ends the process normally.
    if (window && std::getenv("VELMORA_TOOL_CHECK")) {
        QTimer::singleShot(0, window, [window] {
            const QWidget* central = window->centralWidget();
            std::cout << "Tool window: " << window->windowTitle().toStdString() << " | "
                      << (central ? central->objectName().toStdString() : std::string()) << std::endl;
            window->close();
        });
    }
    return app->exec();
}
