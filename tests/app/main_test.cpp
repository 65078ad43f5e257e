// The program itself, started as a child process on a data root of its own.
#include "tests/app/programhome.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Job/job_launch.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QNetworkDatagram>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::string month() { return VelmoraAppData::month_folder_name(std::time(nullptr)); }

// A merge that stands (its description file), for the jobs that log into
// its flow records: a merge that is only named gets none.
void mergeStandIn(const std::string& root, const std::string& merge)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root + "/Merges/" + merge)));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/Merges/" + merge + "/Description.file"), {merge}));
}

}  // namespace

TEST(Program, SingleCPURunsTheJobBetweenItsMessagesAndExits)
{
    ProgramHome home;
    mergeStandIn(home.root(), "North");
    const std::string token = "e2e-" + std::to_string(QCoreApplication::applicationPid());
    home.record_save({{"ClassName", "Job_Test_NoOp"}, {"Merge_Name", "North"}, {"VelmoraPath", home.root()},
                      {"Password", "secret"}, {"Token", token}});

    // The messages as Qt signals of a receiver on the message port, and as
    // datagrams of a plain socket beside it.
    IPC_Receiver receiver(IPC::kPort, std::vector<std::string>{}, nullptr);
    ASSERT_EQ(receiver.boundPort(), IPC::kPort);
    MessageLog log;
    std::vector<std::string> signals;
    std::string childPid = "-";
    QObject::connect(&receiver, &IPC_Receiver::ipc_message, [&] { signals.push_back("message"); });
    QObject::connect(&receiver, &IPC_Receiver::ipc_jobupdate, [&](std::shared_ptr<DataStore> ds) {
        if (ds->value_get("PID", "") == childPid)
            signals.push_back("update " + ds->value_get("Status", "") + " " + ds->value_get("Percent", ""));
    });
    QObject::connect(&receiver, &IPC_Receiver::ipc_jobfinished, [&](std::shared_ptr<DataStore> ds) {
        if (ds->value_get("Token", "") == token) signals.push_back("finished");
    });

    QProcess process;
    home.start(process, {"SingleCPU"});
    ASSERT_TRUE(process.waitForStarted(10000));
    childPid = std::to_string(process.processId());
    ASSERT_TRUE(log.waitForFinished(process, 60000));
    const std::string output = process.readAll().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output;

    auto messages = log.fromPid(std::stoll(childPid), 6);
    std::vector<std::string> events;
    for (auto& m : messages) events.push_back(eventOf(*m));
    EXPECT_EQ(events, (std::vector<std::string>{"Event_JobStarted", "Event_JobUpdate", "Event_JobUpdate",
                                                "Event_JobUpdate", "Event_JobFinished", "Event_JobUpdate"}));
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0]->value_get("AppName", ""), "Cardovane++");
    EXPECT_EQ(messages[0]->tree_get("JobData")->value_get("Token", ""), token);
    EXPECT_FALSE(messages[0]->tree_get("JobData")->value_exists("Password"));

    // The same order through the receiver's signals; the start arrives as a
    // plain message, which carries no record to tell whose it is.
    waitUntil([&] { return signals.size() >= 5 && signals.back() == "update Finished 100"; });
    std::vector<std::string> ours;
    bool started = false;
    for (const auto& s : signals) {
        if (s == "message") started = true;
        else if (started) ours.push_back(s);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"update Running 0", "update Running 0", "update Running 50.000000",
                                              "finished", "update Finished 100"}));

    // The summary and the merge's flow record.
    const std::string jobFiles = home.root() + "/JobFiles/" + month();
    const auto names = filesIn(jobFiles);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), std::string("Job_Test_NoOp_17_02_18_37.txt").size()) << names[0];
    const auto summary = linesOf(jobFiles + "/" + names[0]);
    ASSERT_GE(summary.size(), 5u);
    EXPECT_EQ(summary[0], "Job_Test_NoOp");
    EXPECT_EQ(summary[1], "Single CPU (not MPI)");
    // The name the job monitor's rows show, live and from the summary.
    EXPECT_EQ(summary[3], "Job name = No-op test job");
    EXPECT_EQ(summary[4], " ");
    const auto flows = filesIn(home.root() + "/Merges/North/Flows");
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].rfind("Job_Test_NoOp_", 0), 0u);
    for (const auto& path : {jobFiles + "/" + names[0], home.root() + "/Merges/North/Flows/" + flows[0]}) {
        std::string text;
        for (const auto& line : linesOf(path)) text += line + "\n";
        EXPECT_NE(text.find("VALUE: Password = ****"), std::string::npos) << path;
        EXPECT_EQ(text.find("secret"), std::string::npos) << path;
    }
}

TEST(Program, CommandLinesThatEndWithoutAWindow)
{
    struct Case {
        QStringList arguments;
        std::map<std::string, std::string> record;
        int exitCode;
        std::vector<std::string> printed;
        std::vector<std::string> notPrinted;
    };
    const std::vector<Case> cases = {
        {{"NoSuchCode"},
         {},
         ErrorReporter::kExitCode,
         {"velmora: unknown launch code \"NoSuchCode\"; the known launch codes are: SingleCPU LC"},
         {"CardovanePP"}},
        {{"SingleCPu"}, {}, ErrorReporter::kExitCode, {"unknown launch code \"SingleCPu\" (did you mean \"SingleCPU\"?)"}, {}},
        {{"SingleCPU"}, {{"ClassName", "NoSuchJob"}}, ErrorReporter::kExitCode, {"unknown job class \"NoSuchJob\" in "}, {}},
        {{"SingleCPU"},
         {{"ClassName", "Job_Test_NoOp"}, {"Merge_Name", "../North"}},
         ErrorReporter::kExitCode,
         {"refused merge name", "DETAILS FILE NAME"},
         {}},
        // Codes other windows start that have no tool of their own yet.
        {{"LCOxlark"}, {}, ErrorReporter::kExitCode, {"unknown launch code \"LCOxlark\""}, {}},
        {{"LCVNSProfileWidget"}, {}, ErrorReporter::kExitCode, {"unknown launch code \"LCVNSProfileWidget\""}, {}},
        // Class names windows send that have no job.
        {{"SingleCPU"}, {{"ClassName", "CMPResidualStatics"}}, ErrorReporter::kExitCode, {"unknown job class \"CMPResidualStatics\" in "}, {}},
        {{"SingleCPU"}, {{"ClassName", "CreateStack"}}, ErrorReporter::kExitCode, {"unknown job class \"CreateStack\" in "}, {}},
        // A job without its inputs ends as a failure, naming what is missing.
        {{"SingleCPU"},
         {{"ClassName", "GravityInversion_GaussSeidel"}},
         ErrorReporter::kExitCode,
         {"refused option \"GravityProject\" is missing: takes a name for a file or folder"},
         {"unknown job class"}},
        // A job that does no work says so, and does not end as a success.
        {{"SingleCPU"},
         {{"ClassName", "CheckFileSystem"}},
         ErrorReporter::kExitCode,
         {"DETAILS FILE NAME", "nothing to do: this job does no work"},
         {}},
        // "SingleCPU" anywhere selects the job; the launch code is ignored.
        {{"LCVelmora", "SingleCPU"}, {{"ClassName", "Job_Test_NoOp"}}, 0, {"DETAILS FILE NAME"}, {"CardovanePP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(" ").toStdString());
        ProgramHome home;
        home.record_save(c.record);
        std::string output;
        EXPECT_EQ(home.run(c.arguments, output), c.exitCode) << output;
        for (const auto& text : c.printed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        for (const auto& text : c.notPrinted) EXPECT_EQ(output.find(text), std::string::npos) << text;
    }
}

// The well and gravity tools open in their frame, titled by the table, with
// the tool's widget inside, and end normally when closed.
TEST(Program, WellAndGravityToolsOpenAndClose)
{
    const struct {
        const char* code;
        const char* title;
        const char* widget;
    } cases[] = {{"LCGravityProjectWidget", "Velmora FTG modeling", "GravityProjectWidget"},
                 {"LCDepthBuilder", "Experimental depth model builder", "DepthBuilderWidget"},
                 {"LCUpholeProjectWidget", "Uphole survey manager", "UpholeManagerWidget"},
                 {"LCWellCollectionWidget", "Well collection", "WellCollectionWidget"}};
    qputenv("VELMORA_TOOL_CHECK", "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ProgramHome home;
        home.record_save({{"VelmoraPath", home.root()}, {"Name", "FTG"}});
        // The gravity window opens a project the new-project dialog made.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.root() + "/GravityProjects/FTG")));
        std::string output;
        EXPECT_EQ(home.run({c.code}, output), 0) << output;
        const size_t at = output.find("Tool window: ");
        ASSERT_NE(at, std::string::npos) << output;
        const std::string line = output.substr(at, output.find('\n', at) - at);
        EXPECT_EQ(line.rfind(std::string("Tool window: ") + c.title + " -- ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.rfind(" | ") + 3), c.widget) << line;
    }
    qunsetenv("VELMORA_TOOL_CHECK");
}

// The velocity analysis tool opens the record's project in the data root and
// makes its folders.
TEST(Program, VelocityAnalysisToolOpensItsProject)
{
    qputenv("VELMORA_TOOL_CHECK", "1");
    ProgramHome home;
    home.record_save({{"VelmoraPath", home.root()}, {"Velocity_Name", "P"}});
    std::string output;
    EXPECT_EQ(home.run({"LCVelPickerWidget"}, output), 0) << output;
    EXPECT_NE(output.find("SVCW_VelocityPickerWidget_TopLevel project P\n"), std::string::npos) << output;
    const size_t at = output.find("Tool window: Velocity Analysis -- ");
    ASSERT_NE(at, std::string::npos) << output;
    const std::string line = output.substr(at, output.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.rfind(" | ") + 3), "SVCW_VelocityPickerWidget_TopLevel") << line;
    EXPECT_TRUE(VelmoraFileSystem::instance().dir_exists(
        VelmoraAppData::root_path_of(home.root() + "/VelocityProjects/P/VelocityPickVersions")));
    qunsetenv("VELMORA_TOOL_CHECK");
}

// A tool that cannot open its subject says why in a box and exits 1
// without a window: a refused velocity analysis project, a gravity project
// without a name (the FTG entries of the main window with no project).
TEST(Program, AToolThatCannotOpenItsSubjectSaysSoInABox)
{
    qputenv("VELMORA_TOOL_CHECK", "1");
    const struct {
        const char* code;
        std::map<std::string, std::string> record;
        const char* box;
    } cases[] = {
        {"LCVelPickerWidget", {{"Velocity_Name", ".x"}},
         "Box: Cannot open velocity analysis project | the velocity analysis project \".x\""},
        {"LCGravityProjectWidget", {{"Name", ""}}, "Box: Cannot open gravity project | the gravity project \"\""},
        {"LCGravityProjectWidget", {{"Name", "FTG"}, {"VelmoraPath", "ERROR"}},
         "Box: Cannot open gravity project | the gravity project \"FTG\" of the data root \"ERROR\" was refused: "
         "the data root is not one of the known data roots"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ProgramHome home;
        auto record = c.record;
        record.emplace("VelmoraPath", home.root());
        home.record_save(record);
        std::string output;
        EXPECT_EQ(home.run({c.code}, output), 1) << output;
        EXPECT_NE(output.find(c.box), std::string::npos) << output;
        EXPECT_EQ(output.find("Tool window:"), std::string::npos) << output;
    }
    qunsetenv("VELMORA_TOOL_CHECK");
}

// A home where no data root can be made gives no window: the launcher, or
// a tool run from a shell, shows the reason in a box and ends with a failure.
TEST(Program, AHomeWhereNoDataRootCanBeMadeSaysWhyInABox)
{
    qputenv("VELMORA_TOOL_CHECK", "1");
    for (const QStringList& arguments : {QStringList{}, QStringList{"LCVelmora"}}) {
        SCOPED_TRACE(arguments.join(" ").toStdString());
        ProgramHome home;
        // A file where the data root would be made.
        ASSERT_TRUE(VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(home.root())));
        ASSERT_TRUE(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(home.root()), {"in the way"}));
        std::string output;
        EXPECT_EQ(home.run(arguments, output), ErrorReporter::kExitCode) << output;
        EXPECT_NE(output.find("Box: Velmora cannot start | Velmora cannot start: no data root: none is set, and " +
                              home.root() + " could not be made: a part of " + home.root() + " is not a folder."),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("Tool window:"), std::string::npos) << output;
    }
    qunsetenv("VELMORA_TOOL_CHECK");
}

// A home whose path breaks the rule of a data root's names (a ":" in it)
// holds no data root: a job run there, and a window's start, end with a
// failure that says why, and nothing is made or written below the folder,
// though it holds a job's record.
TEST(Program, AHomeWhosePathBreaksTheNameRuleRunsNothing)
{
    qputenv("VELMORA_TOOL_CHECK", "1");
    const std::string why = " is not used: its path is not one of names a data root may have";
    for (const QStringList& arguments : {QStringList{"SingleCPU"}, QStringList{}, QStringList{"LCVelmora"}}) {
        SCOPED_TRACE(arguments.join(" ").toStdString());
        ProgramHome home(false, "a:b");
        home.record_save({{"ClassName", "Job_Test_NoOp"}});
        std::string output;
        EXPECT_EQ(home.run(arguments, output), ErrorReporter::kExitCode) << output;
        EXPECT_NE(output.find("velmora: no data root: none is set, and " + home.root() + why), std::string::npos)
            << output;
        if (!arguments.isEmpty() && arguments[0] == "SingleCPU") {
            EXPECT_EQ(output.find("Box:"), std::string::npos) << output;
        } else {
            EXPECT_NE(output.find("Box: Velmora cannot start | Velmora cannot start: no data root"), std::string::npos)
                << output;
        }
        EXPECT_EQ(output.find("Tool window:"), std::string::npos) << output;
        EXPECT_EQ(QDir(QString::fromStdString(home.root()))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                      .join(" ")
                      .toStdString(),
                  "execution.data");
    }
    qunsetenv("VELMORA_TOOL_CHECK");
}

TEST(Program, WithoutArgumentsTheLauncherRunsUntilEnded)
{
    ProgramHome home;
    QProcess process;
    home.start(process, {});
    ASSERT_TRUE(process.waitForStarted(10000));
    // A loaded machine may take a while to start it; once up, it stays up.
    const std::string colourScale = home.root() + "/ColorScales/Default_Grey.csv";
    waitUntil([&] { return VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(colourScale)) ||
                           process.state() == QProcess::NotRunning; },
              60000);
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(colourScale)))
        << "the window process installs the built-in colour scales";
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAll().toStdString();
    process.kill();
    process.waitForFinished(10000);
}

TEST(Program, JobsOfOneClassInOneSecondKeepTheirOwnFiles)
{
    // Three processes at once: in the same second their summaries and flow
    // records would share names.
    ProgramHome home;
    mergeStandIn(home.root(), "North");
    home.record_save({{"ClassName", "Job_Test_NoOp"}, {"Merge_Name", "North"}, {"VelmoraPath", home.root()}});
    std::vector<std::unique_ptr<QProcess>> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(std::make_unique<QProcess>());
        home.start(*jobs.back(), {"SingleCPU"});
    }
    for (auto& job : jobs) {
        ASSERT_TRUE(waitForChildWork(*job, 60000));
        EXPECT_EQ(job->exitCode(), 0) << job->readAll().toStdString();
    }
    const std::string jobFiles = home.root() + "/JobFiles/" + month();
    std::vector<std::string> summaries;
    for (const auto& name : filesIn(jobFiles)) {
        EXPECT_EQ(linesOf(jobFiles + "/" + name).at(0), "Job_Test_NoOp") << name;
        summaries.push_back(name);
    }
    EXPECT_EQ(summaries.size(), 3u);
    EXPECT_EQ(filesIn(home.root() + "/Merges/North/Flows").size(), 3u);
}

TEST(Program, WindowRolesWithoutADisplayEndWithOneLine)
{
    const std::string line = "velmora: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)";
    for (const QStringList& arguments : {QStringList{}, QStringList{"LCVelmora"}}) {
        SCOPED_TRACE(arguments.join(" ").toStdString());
        ProgramHome home;
        std::string output;
        EXPECT_EQ(home.run(arguments, output, false), ErrorReporter::kExitCode) << output;
        EXPECT_EQ(output.find(line), 0u) << output;
        EXPECT_NE(output.find("xvfb-run scripts/run"), std::string::npos) << output;
    }
    ProgramHome home;
    home.record_save({{"ClassName", "Job_Test_NoOp"}});
    std::string output;
    EXPECT_EQ(home.run({"SingleCPU"}, output, false), 0) << output;
    // A mistyped code is told as such, not as a missing display.
    EXPECT_EQ(home.run({"SingleCPu"}, output, false), ErrorReporter::kExitCode) << output;
    EXPECT_EQ(output.find("velmora: unknown launch code \"SingleCPu\" (did you mean \"SingleCPU\"?)"), 0u) << output;
}

// The README's run command, as a newcomer types it.
const QString kRunCommand = QStringLiteral(VELMORA_SOURCE_DIR "/scripts/run");

TEST(ReadmeRunCommand, RunsTheNoOpJob)
{
    ProgramHome home;
    home.record_save({{"ClassName", "Job_Test_NoOp"}});
    MessageLog log;
    QProcess process;
    home.start(process, {"SingleCPU"}, false, kRunCommand);
    ASSERT_TRUE(process.waitForStarted(10000));
    // The script ends by replacing itself with the program: one process id.
    const int64_t pid = process.processId();
    ASSERT_TRUE(log.waitForFinished(process, 240000));
    const std::string output = process.readAll().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output;
    // The job's last update tells how it ended.
    std::string status, result;
    for (const auto& m : log.fromPid(pid, 6)) {
        if (eventOf(*m) != "Event_JobUpdate") continue;
        const auto job = m->tree_get("JobData");
        status = job->value_get("Status", "");
        result = job->value_get("Result", "");
    }
    EXPECT_EQ(status, "Finished") << output;
    EXPECT_EQ(result, "Success") << output;
}

// The README's hand-written record, as a newcomer types it into a fresh
// home (no data root yet), runs the no-op job.
TEST(ReadmeRunCommand, TheHandWrittenRecordRunsTheNoOpJobInAFreshHome)
{
    std::vector<std::string> readme;
    ASSERT_TRUE(VelmoraFileSystem::instance().text_read(
        VelmoraAppData::root_path_of(std::string(VELMORA_SOURCE_DIR) + "/README.md"), readme, true));
    std::string script;
    bool inBlock = false;
    for (const std::string& line : readme) {
        if (line == "    mkdir -p ~/VelmoraData") inBlock = true;
        if (!inBlock) continue;
        script += line.substr(std::min<size_t>(4, line.size())) + "\n";
        if (line.find("> ~/VelmoraData/execution.data") != std::string::npos) break;
    }
    ASSERT_NE(script.find("execution.data"), std::string::npos) << "the README's record block";
    ProgramHome home;
    VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(home.root()));
    QProcess shell;
    home.start(shell, {"-c", QString::fromStdString(script)}, false, "/bin/bash");
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAll().toStdString();
    std::string output;
    EXPECT_EQ(home.run({"SingleCPU"}, output, false), 0) << output;
}

// A batch job leaves the user's defaults file alone, a damaged one too:
// the list of data roots it holds is not replaced by fresh defaults.
TEST(ReadmeRunCommand, ABatchJobNeverRewritesTheDefaultsFile)
{
    const QByteArray damaged = QByteArray(40, '\x7f') + "VelmoraPathList /data/a";
    for (const bool isDamaged : {false, true}) {
        SCOPED_TRACE(isDamaged ? "damaged" : "sound");
        ProgramHome home;
        home.record_save({{"ClassName", "Job_Test_NoOp"}});
        const QString file = QString::fromStdString(home.home() + "/velmora_defaults.ds");
        QFile::remove(file);
        if (isDamaged) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        std::string output;
        EXPECT_EQ(home.run({"SingleCPU"}, output, false), 0) << output;
        if (isDamaged) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), damaged);
            EXPECT_NE(output.find("is damaged; this job works with fresh defaults"), std::string::npos) << output;
        } else {
            EXPECT_FALSE(QFile::exists(file)) << "a job wrote the defaults";
        }
    }
}

TEST(ReadmeRunCommand, StartsTheLauncher)
{
    ProgramHome home;
    QProcess process;
    home.start(process, {}, true, kRunCommand);
    ASSERT_TRUE(process.waitForStarted(10000));
    // Setting up and building take their time; the launcher then stays up.
    const std::string colourScale = home.root() + "/ColorScales/Default_Grey.csv";
    waitUntil([&] { return VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(colourScale)) ||
                           process.state() == QProcess::NotRunning; },
              240000);
    EXPECT_FALSE(process.waitForFinished(3000)) << process.readAll().toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);
    // Ended by its process id.
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(10000));
}

// Every test process carries the loopback destination, and the job and
// window programs a test starts inherit it: each datagram they send arrives
// addressed to loopback, none to the LAN.
TEST(TestEnvironment, JobAndWindowMessagesStayOnLoopback)
{
    const char* configured = std::getenv("VELMORA_IPC_ADDRESS");
    ASSERT_NE(configured, nullptr);
    EXPECT_STREQ(configured, "127.255.255.255");

    QUdpSocket socket;
    ASSERT_TRUE(socket.bind(QHostAddress::AnyIPv4, IPC::kPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8 << 20);
    std::map<std::string, std::vector<std::string>> destinations;  // by sender's process id
    const auto read = [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            if (auto record = recordOf(datagram.data()))
                destinations[record->value_get("PID", "")].push_back(datagram.destinationAddress().toString().toStdString());
        }
    };

    ProgramHome home;
    home.record_save({{"ClassName", "Job_Test_NoOp"}});
    QProcess job, window;
    home.start(job, {"SingleCPU"}, false);
    home.start(window, {"LCDepthBuilder"});
    ASSERT_TRUE(job.waitForStarted(10000));
    ASSERT_TRUE(window.waitForStarted(10000));
    const std::string jobPid = std::to_string(job.processId());
    const std::string windowPid = std::to_string(window.processId());
    // The window pings once a second.
    waitUntil([&] {
        read();
        return job.state() == QProcess::NotRunning && !destinations[windowPid].empty();
    }, 60000);
    ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
    window.waitForFinished(10000);
    job.waitForFinished(10000);
    read();
    for (const auto& pid : {jobPid, windowPid}) {
        ASSERT_FALSE(destinations[pid].empty()) << pid;
        for (const auto& destination : destinations[pid]) EXPECT_EQ(destination, "127.255.255.255") << pid;
    }
}

// A job process stopped by SIGTERM at any moment, from its first (the
// signal sent as soon as the process exists) to well into its run, ends
// with a summary: "Failed", naming the signal, or the job's own result
// where the signal came after it; never with no summary, and its exit code
// says the same. The child is started as a launcher hands a job its start:
// with the ending signals held from the fork, as the job process holds
// them itself from its first instruction, so that one sent while the
// program is still being loaded waits for the launch too.
TEST(JobProcess, AnEndingSignalAtAnyMomentLeavesASummary)
{
    const std::vector<int> delaysMs = {0, 0, 0, 0, 1, 1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 22, 26, 30, 40, 50, 60, 80};
    for (int repeat = 0; repeat < 2; ++repeat)
        for (const int delay : delaysMs) {
            SCOPED_TRACE("delay " + std::to_string(delay) + " ms, run " + std::to_string(repeat + 1));
            ProgramHome home;
            home.record_save({{"ClassName", "Job_Test_NoOp"}});
            QProcess process;
            process.setChildProcessModifier([] { Job_Launch::holdEndingSignals(); });
            home.start(process, {"SingleCPU"}, false);
            ASSERT_TRUE(process.waitForStarted(10000));
            if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            ASSERT_TRUE(waitForChildWork(process, 60000));
            const std::string output = process.readAll().toStdString();

            std::vector<std::string> summaries;
            QDirIterator it(QString::fromStdString(home.root() + "/JobFiles"), {"Job_Test_NoOp_*.txt"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) summaries.push_back(it.next().toStdString());
            ASSERT_EQ(summaries.size(), 1u) << output;
            std::vector<std::string> lines;
            ASSERT_TRUE(
                VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(summaries[0]), lines, true));
            std::string result;
            std::vector<std::string> comments;
            std::string summary;
            for (const std::string& line : lines) summary += line + "\n";
            ASSERT_TRUE(job_summary_outcome(lines, result, comments)) << summary << output;
            if (result == "Failed") {
                const auto bySignal = [](const std::string& c) { return c.find("ended by SIGTERM") != std::string::npos; };
                EXPECT_TRUE(std::any_of(comments.begin(), comments.end(), bySignal)) << summary;
                EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(process.exitCode(), ErrorReporter::kExitCode);
            } else {
                // Done before the signal came: the summary stands, and a
                // signal that comes while the process ends leaves its exit
                // code the run's own.
                EXPECT_EQ(result, "Success") << output;
                EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << summary << output;
                EXPECT_EQ(process.exitCode(), 0) << summary << output;
            }
        }
}
