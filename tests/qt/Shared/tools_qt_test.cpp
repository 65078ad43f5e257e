/*
 * Checks the Tools_Qt helpers from the outside: starting programs with a parameter record, reading
 * numbers from line edits, choosing axis ticks, building menus, changing fonts, storing control
 * states and placing windows. In the launch tests a record goes from recordOf into a launch, and
 * recordFor reads back what was left for the child. Several tests swap process-wide settings, such
 * as the program to start, the job class check, the kill function or the answer layer. Those have
 * to be put back before the test ends, since the tests after it run in the same process. Messages
 * are checked through captured output, Reports or scripted boxes, so the wording of the helpers is
 * part of what is pinned here.
 */
#include "qt/Shared/tools_qt.h"

#include "qt/Shared/askuser.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/helpbutton.h"

#include "tests/data/Job/job_testsupport.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include "data/Job/job_launch.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Launch;
using Tarnwick::Test::LaunchRecorder;

TEST(Tools_Qt, DumpWidgetSizesWalksTheTreeDepthFirst)
{
    QWidget root;
    root.setMinimumSize(10, 20);
    auto* label = new QLabel(&root);
    // The largest minimum width (300) and the largest minimum height (400, on the button one level
    // deeper) sit on different widgets, so the expected pair shows that the two maxima are kept
    // apart.
    label->setMinimumSize(300, 5);
    auto* button = new QPushButton(label);
    button->setMinimumSize(40, 400);
    button->setMaximumSize(41, 401);
    auto* second = new QWidget(&root);
    second->setMinimumSize(1, 1);

    int width = 0, height = 0;
    testing::internal::CaptureStdout();
    Tools_Qt::dumpWidgetSizes(true, &root, "> ", width, height);
    const std::string out = testing::internal::GetCapturedStdout();
    // The given prefix is printed once and each level adds one bar with blanks. The button comes
    // before the second child because a subtree is finished first. 16777215 is Qt's default
    // maximum size, shown where no maximum was set.
    EXPECT_EQ(out,
              "> QWidget min(10,20) max(16777215,16777215)\n"
              "> |    QLabel min(300,5) max(16777215,16777215)\n"
              "> |    |    QPushButton min(40,400) max(41,401)\n"
              "> |    QWidget min(1,1) max(16777215,16777215)\n");
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 400);

    // Silent, and the integers are only ever raised.
    width = 500;
    // Width starts at 500, above the largest minimum of 300, and has to stay. Height starts at 0
    // and has to rise to 400.
    height = 0;
    testing::internal::CaptureStdout();
    Tools_Qt::dumpWidgetSizes(false, &root, "", width, height);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 400);
}

namespace {

// Makes a flat record with values and no sub trees. The default passed to value_get in the checks
// later tells a missing key from a stored empty text.
std::shared_ptr<DataStore> recordOf(const std::vector<std::pair<std::string, std::string>>& values)
{
    auto record = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) record->value_set(k, v);
    return record;
}

std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

// The record a launch left for its child, under a valid launch name.
std::shared_ptr<DataStore> recordFor(const Launch& launch)
{
    // EXPECT and not ASSERT, since a gtest ASSERT can't be used in a function that returns a
    // value. The record may be null, so callers check it before they read from it.
    EXPECT_TRUE(VelmoraAppData::executionData_launchName_valid(launch.recordName)) << launch.recordName;
    return launch.record;
}

std::string cwd() { return QDir::currentPath().toStdString(); }

}  // namespace

TEST(Tools_Qt, LaunchToolSavesTheRecordAndStartsOneArgumentWithoutAShell)
{
    LaunchRecorder standIn;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Tools_Qt::launchTool("LCSegyPicker", recordOf({{"Merge_Name", "North"}, {"Password", "secret"}})));
    const std::string out = testing::internal::GetCapturedStdout();
    // Taking the launches also clears them: the second launch below is counted as one again, not
    // as two.
    const auto launches = standIn.take();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"LCSegyPicker"});
    EXPECT_EQ(launches[0].folder, cwd());
    // The printed copy of the record must show the key with its value masked. The next check
    // searches the whole output, so the password can't turn up on another line either.
    EXPECT_NE(out.find("VALUE: Password = ****"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos);
    ASSERT_TRUE(recordFor(launches[0]));
    EXPECT_EQ(recordFor(launches[0])->value_get("Merge_Name", ""), "North");

    // No record: no file, and a name this process inherited is not passed
    // on. A code that a shell would split or run is one argument.
    setenv(VelmoraAppData::kExecutionFileVariable, "execution_1_1_1.data", 1);
    // A shell would split this at the blanks and run "touch x" after the semicolon. Arriving as a
    // single argument shows that the text is handed over without one.
    EXPECT_TRUE(Tools_Qt::launchTool("LC one; touch x", nullptr));
    // Removed before the checks, as the variable would otherwise stay set for the tests that
    // follow in this process.
    unsetenv(VelmoraAppData::kExecutionFileVariable);
    const auto unrecorded = standIn.take();
    ASSERT_EQ(unrecorded.size(), 1u);
    EXPECT_EQ(unrecorded[0].arguments, std::vector<std::string>{"LC one; touch x"});
    EXPECT_EQ(unrecorded[0].folder, cwd());
    EXPECT_EQ(unrecorded[0].recordName, "");
}

TEST(Tools_Qt, LaunchSingleCPUStoresTheUserAndStartsTheJob)
{
    LaunchRecorder standIn;
    const char* before = std::getenv("USER");
    // Copied at once, because setenv and unsetenv may invalidate the pointer that getenv returned.
    // After this the pointer is only compared with null.
    const std::string user = before ? before : "";
    // The empty text means that USER is not set at all. Both passes start from a record naming
    // "someone else", which the launch has to overwrite, even with an empty name.
    for (const char* value : {"geophysicist", ""}) {
        SCOPED_TRACE(value);
        if (*value) setenv("USER", value, 1);
        else unsetenv("USER");
        EXPECT_TRUE(Tools_Qt::launchSingleCPU(recordOf({{"ClassName", "GeometrySort"}, {"User", "someone else"}})));
        const auto launches = standIn.take();
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"SingleCPU"});
        EXPECT_EQ(launches[0].folder, cwd());
        auto record = recordFor(launches[0]);
        ASSERT_TRUE(record);
        // The default "?" separates a key that is missing from one stored as empty: without USER
        // the record must hold User with an empty value.
        EXPECT_EQ(record->value_get("User", "?"), value);
        EXPECT_EQ(record->value_get("ClassName", ""), "GeometrySort");
    }
    // If USER was not set at the start there is nothing to restore, since the last pass has
    // already removed it.
    if (before) setenv("USER", user.c_str(), 1);

    // A null record neither writes a file nor starts a process.
    EXPECT_FALSE(Tools_Qt::launchSingleCPU(nullptr));
    EXPECT_TRUE(standIn.none());
}

// A job started from a window and stopped at once, before its program could
// read its record (a stand-in that ends itself by SIGTERM), records no
// result: the window's check of its started jobs ends the run as failed for
// it, once, its record gone and the job still held for the "Job failed" box.
TEST(Tools_Qt, AJobKilledBeforeItStartedGetsItsFailedRunFromTheWindow)
{
    // The folder is deleted with this object, so it has to live until the script in it has run.
    QTemporaryDir dir;
    const QString script = dir.filePath("killed.sh");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // In a shell $$ is its own process id, so the script ends itself by the signal before it
        // reads anything.
        file.write("#!/bin/sh\nkill -TERM $$\n");
        // Closed before the launch so that the text is on disk when the shell opens it; a system
        // may also refuse to run a file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const RootPath jobFiles = VelmoraAppData::instance().jobFiles_path_get();
    // Lists the summaries of this job class with their full paths. The folder may hold some from
    // earlier runs, so the test compares counts before and after instead of expecting a single
    // file.
    const auto summaries = [&] {
        std::vector<std::string> names, kept;
        VelmoraFileSystem::instance().file_list(jobFiles, ".txt", names);
        for (const std::string& name : names)
            if (name.rfind("GeometrySort_", 0) == 0) kept.push_back(jobFiles.child(name).text());
        return kept;
    };
    const size_t before = summaries().size();
    Tools_Qt::launchProgram_set(script);
    ASSERT_TRUE(Tools_Qt::launchSingleCPU(recordOf({{"ClassName", "GeometrySort"}})));
    // The child has been started by now, so the setting can go back at once and does not reach
    // later launches.
    Tools_Qt::launchProgram_set(QString());
    testing::internal::CaptureStdout();
    // Polls until a new summary appears, at most 6000 times with a pause of 10 ms, so about 60
    // seconds. The summary is written from within the check, so waiting without calling it would
    // never end the run.
    for (int i = 0; i < 6000 && summaries().size() == before; ++i) {
        Tools_Qt::startedJobs_check();
        if (summaries().size() == before) QThread::msleep(10);
    }
    // One more check after the summary is there: a job reported twice would give two new files and
    // fail the count below.
    Tools_Qt::startedJobs_check();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> now = summaries();
    ASSERT_EQ(now.size(), before + 1) << out;
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(now.back()), lines, false);
    std::string result;
    std::vector<std::string> comments;
    ASSERT_TRUE(job_summary_outcome(lines, result, comments));
    EXPECT_EQ(result, "Failed");
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_NE(comments[0].find("ended before it started the job"), std::string::npos) << comments[0];
    EXPECT_EQ(Tarnwick::Test::launchRecordsLeft(), std::vector<std::string>{});
    // The process id the comment names is a job this window started.
    const size_t at = comments[0].find("process ") + 8;
    // The text searched for is 8 characters long, so the position is that of the first digit.
    // stoll stops at the first character that is no digit, so the rest of the comment does no
    // harm.
    const int64_t pid = std::stoll(comments[0].substr(at));
    EXPECT_TRUE(Tools_Qt::startedJob_held(pid, "GeometrySort"));
    // The job is still held after its failed run was written, as the check before this shows. It
    // is let go here so that it does not stay with the window's jobs for later tests.
    Tools_Qt::startedJob_forget(pid);
}

namespace {

// The job class check of a program that has every class but "CreateStack".
bool noCreateStack(const std::string& className) { return className != "CreateStack"; }

}  // namespace

TEST(Tools_Qt, LaunchesThatStartNothingTellTheUserWhy)
{
    // A child started after a failed save would read no record, or another's;
    // a class the job table lacks would start a process that ends at once.
    struct Case {
        const char* what;
        bool tool;              // launchTool of "LCVelmora", else a job of `className`
        const char* className;
        bool unwritableRoot;    // the data root lies below a regular file
        bool noProgram;         // the program to start does not exist
        const char* told;       // "title / text" of the one critical box; null: it starts
    };
    // ROOT and PARENT in these texts are placeholders. The real paths are known only once the
    // unwritable root has been set up, and the loop fills them in.
    const Case cases[] = {
        {"job, no program", false, "GeometrySort", false, true,
         "Job not started / The job \"GeometrySort\" was not started: the program /nonexistent/velmora could not be "
         "started."},
        {"tool, no program", true, "", false, true,
         "Window not opened / The window was not opened: the program /nonexistent/velmora could not be started."},
        {"job, unwritable data root", false, "GeometrySort", true, false,
         "Job not started / The job \"GeometrySort\" was not started: its parameters could not be written to the "
         "data root ROOT (PARENT is not a folder)."},
        {"tool, unwritable data root", true, "", true, false,
         "Window not opened / The window was not opened: its parameters could not be written to the data root ROOT "
         "(PARENT is not a folder)."},
        {"job of a class the program lacks", false, "CreateStack", false, false,
         "Job not started / This run is not available: the program has no job \"CreateStack\"."},
        {"job of a class the program has", false, "GeometrySort", false, false, nullptr},
    };
    // The check is in force for all the cases, so the failures of "GeometrySort" and of the tools
    // show that their own reason is told and not that of a missing class.
    Tools_Qt::jobClassCheck_set(&noCreateStack);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that the boxes compared below are those of this launch
        // alone.
        Tarnwick::Test::ScriptedAskScope scope;
        LaunchRecorder standIn;
        // Set after the recorder is made, so that this path is the one in force when the launch
        // runs.
        if (c.noProgram) Tools_Qt::launchProgram_set("/nonexistent/velmora");
        // Held by pointer so that it is set up in some cases only and can be ended before the
        // checks, ahead of the end of the loop body.
        std::unique_ptr<Tarnwick::Test::UnwritableRootScope> unwritable;
        if (c.unwritableRoot) unwritable = std::make_unique<Tarnwick::Test::UnwritableRootScope>();
        testing::internal::CaptureStdout();
        const bool started = c.tool ? Tools_Qt::launchTool("LCVelmora", recordOf({{"Merge_Name", "North"}}))
                                    : Tools_Qt::launchSingleCPU(recordOf({{"ClassName", c.className}}));
        const std::string out = testing::internal::GetCapturedStdout();
        // Read before the reset on the next line, since the object that knows the path is gone
        // after it.
        const std::string unwritableRoot = unwritable ? unwritable->root() : std::string();
        unwritable.reset();
        // The return value and the box go together: a launch that tells the user something returns
        // false, one that tells nothing returns true.
        EXPECT_EQ(started, c.told == nullptr);
        std::vector<std::string> told;
        if (c.told) {
            std::string text = c.told;
            const size_t at = text.find("ROOT");
            if (at != std::string::npos) text.replace(at, 4, unwritableRoot);
            // The data root lies below a regular file: that file is named.
            const size_t parent = text.find("PARENT");
            // The folder named is the data root without its last part: for a root /tmp/x/file/data
            // the text says /tmp/x/file.
            if (parent != std::string::npos)
                text.replace(parent, 6, unwritableRoot.substr(0, unwritableRoot.rfind('/')));
            told.push_back(text);
        }
        const std::vector<std::string> boxes = scope.ask->boxes();
        // Compares the whole list, so a second box for the same failure, or a box for a launch
        // that worked, fails too.
        EXPECT_EQ(boxes, told) << out;
        // The line printed is the box's own.
        if (!told.empty()) {
            std::string line = told[0];
            // Turns "Job not started / This run ..." into "Job not started: This run ...", the
            // form in which the line is printed.
            line.replace(line.find(" / "), 3, ": ");
            EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
        }
        // Where nothing may start, 300 ms are given for a process to show up by mistake. Where one
        // is due the wait may last up to a minute, for a slow machine.
        EXPECT_EQ(standIn.take(1, c.told ? 300 : 60000).size(), c.told ? 0u : 1u);
        EXPECT_EQ(Tarnwick::Test::launchRecordsLeft(), std::vector<std::string>{});
    }
    // The check is process-wide, and null removes it.
    Tools_Qt::jobClassCheck_set(nullptr);
    EXPECT_TRUE(Tools_Qt::jobClass_known("CreateStack")) << "without a check every class passes";

    // Off the GUI thread nothing is asked: the line is printed only.
    Tarnwick::Test::ScriptedAskScope scope;
    Tools_Qt::launchProgram_set("/nonexistent/velmora");
    testing::internal::CaptureStdout();
    // Starts as true so that a worker that never came to the launch fails the check below instead
    // of passing by chance.
    bool started = true;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { started = Tools_Qt::launchSingleCPU(recordOf({{"ClassName", "GeometrySort"}})); }));
    worker->start();
    // The worker writes to a local of this test by reference, so it has to be finished before the
    // value is read and before the local goes out of scope.
    worker->wait();
    const std::string out = testing::internal::GetCapturedStdout();
    Tools_Qt::launchProgram_set(QString());
    EXPECT_FALSE(started);
    EXPECT_TRUE(scope.ask->said.empty());
    EXPECT_NE(out.find("Job not started: The job \"GeometrySort\" was not started"), std::string::npos) << out;
}

TEST(Tools_Qt, JobsLaunchedTogetherEachRunTheirOwnRecord)
{
    // The real program, launched three times without a pause: every child
    // reads its own record, and removes it.
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    // Set up before the first launch, because a job may finish before the last one is started and
    // its event would be missed.
    Tarnwick::Test::MessageLog log;
    ASSERT_TRUE(log.bound());
    // The process id keeps apart the jobs of test programs that run at the same time. In process
    // 4711 the tokens are "together-4711-0" to "together-4711-2".
    const std::string tag = "together-" + std::to_string(QCoreApplication::applicationPid()) + "-";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Tools_Qt::launchSingleCPU(recordOf({{"ClassName", "Job_Test_NoOp"}, {"Token", tag + std::to_string(i)}})));
    Tools_Qt::launchProgram_set(QString());

    // A set shows records that were mixed up: if two children had read the record of job 0, the
    // tokens 0, 0 and 2 would leave two entries instead of three.
    std::set<std::string> finished;
    // Waits for three matching events, up to 30 seconds. Other events and the jobs of other
    // programs are passed over by the predicate, which looks at the kind of event first and then
    // at the start of the token.
    for (const auto& m : log.from(
             [&](DataStore& r) {
                 return Tarnwick::Test::eventOf(r) == "Event_JobFinished" &&
                        r.tree_get("JobData")->value_get("Token", "").rfind(tag, 0) == 0;
             },
             3, 30000))
        finished.insert(m->tree_get("JobData")->value_get("Token", ""));
    EXPECT_EQ(finished, (std::set<std::string>{tag + "0", tag + "1", tag + "2"}));

    std::vector<std::string> left;
    VelmoraFileSystem::instance().file_list(VelmoraAppData::root_path_of(root()), ".data", left);
    // The data root may hold other .data files, so what is refused is a name of the form used for
    // launches, not the extension.
    for (const auto& name : left) EXPECT_FALSE(VelmoraAppData::executionData_launchName_valid(name)) << name;
}

TEST(Tools_Qt, SegyDictionaryButtonStartsTheEditorWithAnEmptyRecord)
{
    LaunchRecorder standIn;
    PushButtonSegyDictionary button;
    EXPECT_EQ(button.text(), "Open SEG-Y dictionary editor");
    testing::internal::CaptureStdout();
    button.click();
    // The text is dropped: the capture just keeps the launch's lines out of the test output.
    testing::internal::GetCapturedStdout();
    const auto launches = standIn.take();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"LCSegyMapEditor"});
    auto record = recordFor(launches[0]);
    ASSERT_TRUE(record);
    // A record without keys is not the same as no record: the launch with nullptr further up
    // leaves no record name, while this one leaves a valid record with nothing in it.
    EXPECT_TRUE(record->value_keys().empty());
    EXPECT_TRUE(record->tree_keys().empty());
}

namespace {

// The replacement for the system call is a plain function and can't capture a local, so the ids it
// gets are kept here. A test using it has to clear the list first.
std::vector<int64_t> g_killCalls;
bool recordKillCall(int64_t pid)
{
    g_killCalls.push_back(pid);
    return true;
}

}  // namespace

// Ids that would signal a process group or every process (also after being
// cut down to the system's id type) never reach the system call.
TEST(Tools_Qt, ProcessKillRefusesIdsOfGroupsAndEndsAChild)
{
    g_killCalls.clear();
    Tools_Qt::process_kill_set(&recordKillCall);
    // For kill, 0 means the caller's own group, -1 every process that may be signalled, and -4242
    // the group 4242. The large values are refused for what their low 32 bits give: 2^32 and the
    // smallest 64-bit number become 0, 2^32 - 1 and the largest become -1.
    const std::vector<int64_t> refused = {0,           -1, -4242, std::numeric_limits<int64_t>::min(),
                                          int64_t(1) << 32, (int64_t(1) << 32) - 1, std::numeric_limits<int64_t>::max()};
    for (const int64_t pid : refused) {
        // A new collector for each id, so that exactly one message is required for each refusal.
        Tarnwick::Test::Reports reports;
        EXPECT_FALSE(Tools_Qt::process_kill(pid)) << pid;
        EXPECT_EQ(reports.messages(), std::vector<std::string>{"bad process id"}) << pid;
    }
    EXPECT_TRUE(g_killCalls.empty());
    EXPECT_TRUE(Tools_Qt::process_kill(4242));
    EXPECT_EQ(g_killCalls, std::vector<int64_t>{4242});
    // Null brings the real system call back; the child below could not be ended otherwise.
    Tools_Qt::process_kill_set(nullptr);

    QProcess child;
    child.start("sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_TRUE(Tools_Qt::process_kill(child.processId()));
    ASSERT_TRUE(child.waitForFinished(60000));
    // A signal counts as a crash exit in Qt. Had the sleep simply run out within the wait, the
    // exit would be a normal one, so this shows that the kill ended it.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}

// ---- numbers typed into line edits ---------------------------------------------

TEST(Tools_Qt, ReadsWriteTheDefaultBackOnlyWhenTheTextIsNoNumber)
{
    QLineEdit edit;
    struct Case {
        const char* text;
        double expected;
        const char* left;
    };
    // A leading blank and an exponent are fine: " 1e3" reads as 1000 and stays as typed. Empty
    // text counts as no number and is replaced by the default.
    for (const Case& c : {Case{"abc", 2.5, "2.5"}, Case{"3.75", 3.75, "3.75"}, Case{"", 2.5, "2.5"},
                          Case{" 1e3", 1000, " 1e3"}}) {
        SCOPED_TRACE(c.text);
        edit.setText(c.text);
        EXPECT_EQ(Tools_Qt::readDouble(&edit, 2.5), c.expected);
        EXPECT_EQ(edit.text(), c.left);
    }
    // Integer reads refuse fractional text.
    edit.setText("12.5");
    // The fraction is not cut off: "12.5" gives the default 7, not 12.
    EXPECT_EQ(Tools_Qt::readInt(&edit, 7), 7);
    EXPECT_EQ(edit.text(), "7");
    edit.setText("9000000000");
    // The two reads depend on their order. 9000000000 fits 64 bits, so this read leaves the text
    // as it is, and the next one sees the same number, above the int limit of 2147483647, and
    // writes its default.
    EXPECT_EQ(Tools_Qt::readLongLong(&edit, 1), 9000000000LL);
    EXPECT_EQ(Tools_Qt::readInt(&edit, -3), -3) << "out of int range";
    EXPECT_EQ(Tools_Qt::readDouble(nullptr, 4.5), 4.5);
    EXPECT_EQ(Tools_Qt::readInt(nullptr, 4), 4);
}

// A clamped read leaves a number it uses as typed, every digit of it; only
// a value it changes is written back, whole, and said.
TEST(Tools_Qt, ClampedReadsWriteOnlyAValueTheyChange)
{
    QLineEdit edit;
    // The message appears as a tip beside the field, so the field is put on the screen first.
    edit.show();
    struct Case {
        const char* text;
        double minimum, maximum, expected;
        const char* left;  // the field afterwards
        const char* said;  // in the tip beside the field; empty: none is shown
    };
    // Two cases are easy to break. NaN compares false with both limits, so clamping alone would
    // let it through; it is treated as text that is no number. With the limits reversed (least 3,
    // largest 2) the value 0.5 is first raised to 3 and then lowered to 2: the upper limit wins,
    // while the message names the lower one.
    for (const Case& c : {
             Case{"2.718281828", -100, 100, 2.718281828, "2.718281828", ""},
             Case{"1e3", 0, 2000, 1000, "1e3", ""},
             Case{"1800.0001234", 0, 5000, 1800.0001234, "1800.0001234", ""},
             Case{"5", 0, 1, 1, "1", "5 is above the largest value, 1: 1 is used"},
             Case{"-7", 0.125, 1, 0.125, "0.125", "-7 is below the least value, 0.125: 0.125 is used"},
             Case{"x", 0, 1, 0.25, "0.25", "\"x\" is not a number: 0.25 is used"},
             Case{"nan", 0, 1, 0.25, "0.25", "\"nan\" is not a number: 0.25 is used"},
             Case{"0.5", 3, 2, 2, "2", "0.5 is below the least value, 3: 2 is used"},
             // The limit written is the limit used, not six digits of it.
             Case{"9", 0, 1.23456789, 1.23456789, "1.23456789",
                  "9 is above the largest value, 1.23456789: 1.23456789 is used"},
             Case{"1e9", 0, 100000, 100000, "100000", "1e9 is above the largest value, 100000: 100000 is used"},
         }) {
        SCOPED_TRACE(c.text);
        edit.setText(c.text);
        EXPECT_EQ(Tools_Qt::readDoubleClamped(&edit, 0.25, c.minimum, c.maximum), c.expected);
        EXPECT_EQ(edit.text(), c.left);
        // Without an expected message the tip is not looked at, as the one from an earlier case
        // may still be showing.
        if (*c.said) EXPECT_EQ(QToolTip::text().toStdString(), c.said);
    }
    // The limits are stored as doubles to share the struct, and small whole numbers convert to int
    // exactly. "12.5" gives the default 7 and not the limit 10, because text that is no whole
    // number is not clamped.
    for (const Case& c : {Case{"12.5", 0, 10, 7, "7", "\"12.5\" is not a number: 7 is used"},
                          Case{"40", 0, 10, 10, "10", "40 is above the largest value, 10: 10 is used"},
                          Case{" 8", 0, 10, 8, " 8", ""}}) {
        SCOPED_TRACE(c.text);
        edit.setText(c.text);
        EXPECT_EQ(Tools_Qt::readIntClamped(&edit, 7, int(c.minimum), int(c.maximum)), int(c.expected));
        EXPECT_EQ(edit.text(), c.left);
        if (*c.said) EXPECT_EQ(QToolTip::text().toStdString(), c.said);
    }
    EXPECT_EQ(Tools_Qt::readDoubleClamped(nullptr, 50, 0, 1), 50) << "a null edit gives the default unclamped";
}

TEST(Tools_Qt, NumberTextAndAxisTicks)
{
    struct Text {
        double value, range;
        const char* text;
    };
    // The wider the range, the fewer decimals: 2.5 gets four at range 0 and three at 50, -2.5 gets
    // one at 1500, and 1234.56 is rounded to 1235 at 20000. A value very near a whole number loses
    // its decimals altogether, as 2.00003 does.
    for (const Text& c : {Text{2.00003, 100, "2"}, Text{2.5, 50, "2.500"}, Text{2.5, 0, "2.5000"},
                          Text{1234.56, 20000, "1235"}, Text{-2.5, 1500, "-2.5"}, Text{-3.00001, 1, "-3"}}) {
        EXPECT_EQ(Tools_Qt::numberText(c.value, c.range), c.text) << c.value << " " << c.range;
    }

    struct Tick {
        int count;
        double range, step;
    };
    // The step is the range divided by the count, taken up to the next 1, 2 or 5 times a power of
    // ten: 3.3 / 10 = 0.33 gives 0.5, and 1000 / 8 = 125 gives 200. The sign of the range does not
    // matter. Two cases differ: a range of 0 gives 0.001, and 500 ticks over a range of 1 give
    // 0.01 although 1 / 500 is 0.002.
    for (const Tick& c : {Tick{10, 100, 10}, Tick{10, 7, 1}, Tick{10, 3.3, 0.5}, Tick{8, 1000, 200}, Tick{4, 100, 50},
                          Tick{2, 100, 50}, Tick{20, -3, 0.2}, Tick{10, 0, 0.001}, Tick{10, 10, 1},
                          Tick{500, 1, 0.01}}) {
        const double step = Tools_Qt::axisMajorTick(c.count, c.range);
        // The tolerance grows with the step, since steps such as 0.2 have no exact binary form.
        EXPECT_NEAR(step, c.step, c.step * 1e-9) << c.count << " " << c.range;
    }
}

TEST(Tools_Qt, AxisTicksOfRangesBeyondTheLoopLimitsFallBack)
{
    {
        Tarnwick::Test::Reports reports;
        testing::internal::CaptureStdout();
        // The fallback is the plain quotient, 1e120 / 10 = 1e119, and the call reports once that
        // it gave up. The tolerance of 1e110 is one part in 1e9.
        EXPECT_NEAR(Tools_Qt::axisMajorTick(10, 1e120), 1e119, 1e110);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages(), (std::vector<std::string>{"temp > 100"}));
    }
    // A range that is not finite comes with every paint: it keeps its
    // fallback and is reported once per process.
    Tarnwick::Test::Reports reports;
    testing::internal::CaptureStdout();
    for (int paint = 0; paint < 5; ++paint) {
        EXPECT_EQ(Tools_Qt::axisMajorTick(10, std::numeric_limits<double>::quiet_NaN()), 0.1);
        EXPECT_TRUE(std::isinf(Tools_Qt::axisMajorTick(10, std::numeric_limits<double>::infinity())));
    }
    testing::internal::GetCapturedStdout();
    // At most one and not exactly one: the single report of this process may have been used up by
    // an earlier call. The ten calls above must not add ten messages.
    EXPECT_LE(reports.messages().size(), 1u);
}

TEST(Tools_Qt, WithExtension)
{
    struct Case {
        const char* name;
        const char* result;
    };
    // A name that ends in the letters of the extension is kept, with or without a dot, so "mycsv"
    // stays. A bare name is cut at its first dot ("a.b.c" gives "a.csv"), one below a dotted
    // folder at its last ("my.d/x.y.z" gives "my.d/x.y.csv"). A dot in the folder alone is never
    // taken for an extension.
    for (const Case& c : {Case{"a/b/file.txt", "a/b/file.csv"}, Case{"file", "file.csv"}, Case{"dir/", "dir/.csv"},
                          Case{"my.dir/", "my.dir/error.csv"}, Case{"a.b.c", "a.csv"}, Case{".hidden", ".hidden"},
                          Case{"report.csv", "report.csv"}, Case{"mycsv", "mycsv"}, Case{"my.d/x", "my.d/x.csv"},
                          Case{"my.d/x.y.z", "my.d/x.y.csv"}, Case{"", ""}}) {
        EXPECT_EQ(Tools_Qt::withExtension(c.name, "csv"), c.result) << c.name;
    }
    // An empty extension adds nothing, not even the dot.
    EXPECT_EQ(Tools_Qt::withExtension("file", ""), "file");
}

// ---- menus, actions, fonts ---------------------------------------------------

TEST(Tools_Qt, ActionsAndSubMenus)
{
    QMenu menu;
    // A check box serves as receiver because it already has a toggle slot and shows by its state
    // whether the slot ran.
    QCheckBox receiver;
    QAction* action = Tools_Qt::addAction(&menu, "Toggle", &receiver, SLOT(toggle()));
    ASSERT_TRUE(action);
    EXPECT_EQ(menu.actions().size(), 1);
    action->trigger();
    EXPECT_TRUE(receiver.isChecked());
    // A null slot is allowed and still gives an entry, unlike the null menu and the empty title
    // below.
    EXPECT_TRUE(Tools_Qt::addAction(&menu, "No slot", &receiver, nullptr));

    {
        Tarnwick::Test::Reports reports;
        EXPECT_EQ(Tools_Qt::addAction(nullptr, "Toggle", &receiver, SLOT(toggle())), nullptr);
        EXPECT_EQ(Tools_Qt::addAction(&menu, "", &receiver, SLOT(toggle())), nullptr);
        EXPECT_EQ(Tools_Qt::subMenu(nullptr, "Import"), nullptr);
        // Three refused calls, one report each: a null menu, an empty title and a null parent
        // menu.
        EXPECT_EQ(reports.messages(), (std::vector<std::string>(3, "Incorrect parameters")));
    }

    QMenu* import = Tools_Qt::subMenu(&menu, "Import");
    ASSERT_TRUE(import);
    EXPECT_EQ(import->title(), "Import");
    // Asking again for the same title returns the sub menu that is there, so callers can ask for
    // it each time they add an entry.
    EXPECT_EQ(Tools_Qt::subMenu(&menu, "Import"), import);
    QMenu* lower = Tools_Qt::subMenu(&menu, "import");
    EXPECT_NE(lower, import) << "titles compare case-sensitively";
}

// A context menu closes and goes with its window, however the window goes,
// and the next click on another window reaches that window instead of
// closing a menu left up.
TEST(Tools_Qt, ContextMenuClosesWithItsWindow)
{
    enum class End { Closed, Hidden, Deleted };
    for (const End end : {End::Closed, End::Hidden, End::Deleted}) {
        QPushButton other(QStringLiteral("Merge manager"));
        // Placed to the right of the other window, which ends at x = 300, so that neither it nor
        // its menu covers the spot clicked below.
        other.setGeometry(400, 100, 200, 60);
        other.show();
        int clicks = 0;
        QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });

        // On the heap because one of the three passes deletes it in the middle of the test.
        auto* window = new QWidget;
        window->setGeometry(0, 0, 300, 300);
        auto* owner = new QLabel(QStringLiteral("header"), window);
        window->show();
        QApplication::processEvents();
        int chosen = 0;
        // The call returns while the menu is still up, so the menu can go away later on its own.
        // The QPointer becomes null when that happens, where a plain pointer would dangle.
        QPointer<QMenu> menu = Tools_Qt::popupMenu(owner, QPoint(20, 20), [&](QMenu* m) {
            QObject::connect(m->addAction(QStringLiteral("Offset")), &QAction::triggered, [&] { ++chosen; });
        });
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), menu.data());

        if (end == End::Closed) window->close();
        if (end == End::Hidden) window->hide();
        if (end == End::Deleted) delete window;
        QApplication::processEvents();
        // A menu deleted by deleteLater waits for a DeferredDelete event, which processEvents may
        // leave pending outside a running event loop. Sending that kind explicitly carries it out
        // now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(menu.isNull()) << static_cast<int>(end);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

        // Sent to the native window and not to the button itself, so that the click passes through
        // the application's popup handling. A menu still up would take it there, while a click
        // sent to the widget would get past it.
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 30));
        EXPECT_EQ(clicks, 1) << static_cast<int>(end);
        // In the Deleted pass the window is gone already, and a second delete would be an error.
        if (end != End::Deleted) delete window;
    }
}

TEST(Tools_Qt, ContextMenuEntryIsToldAndAnEmptyMenuIsNotShown)
{
    QWidget window;
    window.show();
    int chosen = 0;
    QPointer<QMenu> menu = Tools_Qt::popupMenu(&window, QPoint(10, 10), [&](QMenu* m) {
        QObject::connect(m->addAction(QStringLiteral("Offset")), &QAction::triggered, [&] { ++chosen; });
    });
    ASSERT_TRUE(menu);
    // The entry is triggered while the menu still exists; once hidden, the menu may be deleted at
    // the next deferred delete.
    menu->actions().front()->trigger();
    menu->hide();
    EXPECT_EQ(chosen, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull()) << "a closed menu is deleted";

    // Nothing was added by the callback, so no menu is shown and null is returned. Callers must be
    // ready for null even with a valid owner.
    EXPECT_EQ(Tools_Qt::popupMenu(&window, QPoint(10, 10), [](QMenu*) {}), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Tarnwick::Test::Reports reports;
    EXPECT_EQ(Tools_Qt::popupMenu(nullptr, QPoint(), {}), nullptr);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Incorrect parameters"});
}

TEST(Tools_Qt, RecursiveFontSizeChangesOnlyTheLeaves)
{
    QWidget panel;
    auto* inner = new QWidget(&panel);
    auto* a = new QLabel("a", inner);
    auto* b = new QLabel("b", &panel);
    QFont big = b->font();
    // A size of its own makes clear that the change is relative to each label: 20 + 3 = 23, not
    // the base size plus 3.
    big.setPointSize(20);
    b->setFont(big);
    const int base = panel.font().pointSize();
    // Widgets that have children keep their size. Qt passes a parent's font on to children without
    // one of their own, so raising the panel as well could add the step more than once to a label
    // inside it.
    Tools_Qt::adjustFontSize(&panel, 3, true);
    EXPECT_EQ(panel.font().pointSize(), base);
    EXPECT_EQ(inner->font().pointSize(), base);
    EXPECT_EQ(a->font().pointSize(), base + 3);
    EXPECT_EQ(b->font().pointSize(), 23);
    // Without recursion the widget given is changed itself, although it has children.
    Tools_Qt::adjustFontSize(&panel, -2, false);
    EXPECT_EQ(panel.font().pointSize(), base - 2);
    Tools_Qt::adjustFontSizeBold(a, 1);
    EXPECT_TRUE(a->font().bold());
    Tools_Qt::adjustFontSize(nullptr, 1, true);
}

TEST(Tools_Qt, GetTextAsksThroughTheAnswerLayer)
{
    struct Scripted : AskUser {
        QString text(QWidget*, const QString&, const QString&, const QString& initial, bool* ok) override
        {
            seen = initial;
            *ok = accept;
            // Text is returned even on a refusal, so the test notices a caller that uses it
            // without looking at the flag.
            return accept ? QString(" New - line\t1 ") : QString("ignored");
        }
        bool accept = true;
        QString seen;
    };
    // The test keeps its own share, so it can read what was passed in and change the answer after
    // the object has been installed.
    auto scripted = std::make_shared<Scripted>();
    AskUser::install(scripted);
    // With the last argument true, blanks, tabs and dashes are taken out anywhere in the text, not
    // just at its ends; with false the answer comes back untouched.
    EXPECT_EQ(Tools_Qt::getText(nullptr, "Name", "Name", "start", true), "Newline1");
    EXPECT_EQ(scripted->seen, "start");
    EXPECT_EQ(Tools_Qt::getText(nullptr, "Name", "Name", "start", false), " New - line\t1 ");
    scripted->accept = false;
    EXPECT_EQ(Tools_Qt::getText(nullptr, "Name", "Name", "start", false), "");
    // Null takes the scripted answers out again, so that later tests don't get them.
    AskUser::install(nullptr);
}

// ---- control states in a record ------------------------------------------------

TEST(Tools_Qt, ControlStatesRoundTripThroughARecord)
{
    auto store = std::make_shared<DataStore>();
    QCheckBox box;
    QLineEdit edit;
    ComboStringList combo(QStringList{"Alpha", "Beta"});
    ColorPicker picker(Qt::white);
    // Watches from before the load, so that a signal sent while the stored choice is shown would
    // be counted. Loading must stay silent, or it would look like a choice made by the user.
    QSignalSpy changed(&combo, &ComboStringList::currentChanged);

    // Loading from an empty record shows the defaults and stores them.
    Tools_Qt::loadCheckBox(&box, store, "chkShow", true);
    Tools_Qt::loadLineEdit(&edit, store, "leCount", "1000");
    // The default "beta" finds the entry "Beta": the choice is matched without regard to case, and
    // the entry's own spelling is shown.
    comboChoice_load(&combo, *store, "cbName", "beta");
    Tools_Qt::loadColorPicker(&picker, store);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(edit.text(), "1000");
    EXPECT_EQ(combo.currentText(), "Beta");
    EXPECT_EQ(changed.count(), 0);
    // With no colour stored the picker turns opaque black and does not keep the white it was made
    // with.
    EXPECT_EQ(picker.m_color, QColor(0, 0, 0, 255));
    EXPECT_EQ(store->value_get("chkShow", "?"), "1");
    EXPECT_EQ(store->value_get("leCount", "?"), "1000");

    box.setChecked(false);
    edit.setText("250");
    combo.setCurrentIndex(0);
    picker.m_color = QColor(10, 20, 30, 40);
    Tools_Qt::saveCheckBox(&box, store, "chkShow");
    Tools_Qt::saveLineEdit(&edit, store, "leCount");
    comboChoice_save(&combo, *store, "cbName");
    Tools_Qt::saveColorPicker(&picker, store);
    EXPECT_EQ(store->value_get("chkShow", "?"), "0");
    EXPECT_EQ(store->value_get("leCount", "?"), "250");
    EXPECT_EQ(store->value_get("cbName", "?"), "Alpha");
    // A new picker with another colour shows that the values come from the record, the alpha of 40
    // included.
    ColorPicker again(Qt::white);
    Tools_Qt::loadColorPicker(&again, store);
    EXPECT_EQ(again.m_color, QColor(10, 20, 30, 40));

    // Null controls and records do nothing.
    Tools_Qt::saveCheckBox(nullptr, store, "chkShow");
    Tools_Qt::loadLineEdit(&edit, nullptr, "leCount", "1");
    // Still the text from before: with a null record the default "1" is not shown either.
    EXPECT_EQ(edit.text(), "250");
}

TEST(Tools_Qt, SizeReportListsTheWidgetsNearTheLargestSize)
{
    QWidget root;
    root.setMinimumSize(400, 300);
    auto* big = new QLabel("big", &root);
    // Wide but low: its 250 against the largest width of 400 is enough for a place in the report,
    // although its height is just 10.
    big->setMinimumSize(250, 10);
    auto* small = new QLabel("s", &root);
    small->setMinimumSize(5, 5);
    // The maximum is fixed too, because the default one is far larger than the window.
    small->setMaximumSize(5, 5);
    const QStringList lines = Tools_Qt::sizeReport(&root);
    ASSERT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
    // Just the start of the line is compared, with its padding, so the column layout is pinned
    // while what follows the minimum size is left open.
    EXPECT_TRUE(lines[0].startsWith("  0                                QWidget   MinSize(400,300)")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("  1                                 QLabel   MinSize(250,10)")) << lines[1].toStdString();
}

// A window opened from another is centred on it, or as near as the screen
// allows; without an opener it is centred on the screen.
TEST(Tools_Qt, ShowOverCentresOnTheOpenerInsideTheScreen)
{
    QWidget opener;
    opener.resize(300, 200);
    const QRect area = opener.screen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint openerAt;
        bool withOpener;
        bool centred;
    };
    // Half of 300 by 200 is (150, 100), which puts the opener in the middle of the screen. In the
    // corner about 100 by 60 of it are inside, so a window of at least 200 by 150 centred on it
    // would stick out and has to be moved in. The third opener is shown but not passed on, so
    // centring on it would be noticed.
    const Case cases[] = {{"middle", area.center() - QPoint(150, 100), true, true},
                          {"bottom right corner", area.bottomRight() - QPoint(100, 60), true, false},
                          {"no opener", QPoint(0, 0), false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener.move(c.openerAt);
        opener.show();
        QWidget window;
        window.setMinimumSize(200, 150);
        Tools_Qt::showOver(&window, c.withOpener ? &opener : nullptr);
        const QRect placed = window.frameGeometry();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y();
        const QPoint centre = c.withOpener ? opener.frameGeometry().center() : area.center();
        // A few pixels are allowed for halves that are rounded. In the corner the window can't be
        // centred, so it is enough that it still overlaps its opener.
        if (c.centred) EXPECT_LE((placed.center() - centre).manhattanLength(), 4);
        else EXPECT_TRUE(placed.intersects(opener.frameGeometry()));
    }
}

// A main window whose content needs more than the two thirds of the screen
// that adjustSize keeps to opens as wide as its content needs (with a
// minimum set on the content, as stand-alone displays have); one that needs
// less keeps its adjusted size.
TEST(Tools_Qt, ShowOverGivesTheContentTheRoomItNeeds)
{
    const QSize room = Tools_Qt::screenRoom(QGuiApplication::primaryScreen());
    // With a room 1200 wide the first value is 800 + 60 = 860, just above two thirds, and so more
    // than adjustSize alone would give. The second is far below it.
    for (const int needed : {room.width() * 2 / 3 + 60, 100}) {
        SCOPED_TRACE(needed);
        QMainWindow window;
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        auto* wide = new QWidget;
        wide->setMinimumSize(needed, 50);
        row->addWidget(wide);
        // A minimum set by hand takes precedence over the one from the layout, so the content
        // claims 60 although the widget inside needs more. A size taken from that minimum alone
        // would be too small.
        content->setMinimumSize(60, 60);
        window.setCentralWidget(content);
        Tools_Qt::showOver(&window, nullptr);
        EXPECT_GE(window.width(), needed);
        // The need of the content does not override the screen: the window still has to fit the
        // room there is.
        EXPECT_LE(window.width(), room.width());
    }
}

// A scrolled panel keeps its width, also when it grows wider after it was
// wrapped; only its height gives way.
TEST(Tools_Qt, ScrollablePanelKeepsItsWidthAsItChanges)
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(QStringLiteral("short"));
    layout->addWidget(label);
    // Forty rows make the panel clearly taller than a scroll area has to be, so the height
    // comparison below means something.
    for (int i = 0; i < 40; ++i) layout->addWidget(new QLineEdit);
    // The wrapper takes the panel over as its child, so deleting the wrapper is enough; the panel
    // must not be deleted on its own as well.
    std::unique_ptr<QWidget> scroll(Tools_Qt::scrollable(panel));
    EXPECT_GE(scroll->minimumSizeHint().width(), panel->minimumSizeHint().width());
    EXPECT_LT(scroll->minimumSizeHint().height(), panel->minimumSizeHint().height());
    label->setText(QString(200, QLatin1Char('w')));
    // A changed text posts a layout request instead of updating at once. Without handling it here
    // the comparison could use the old widths.
    QApplication::processEvents();
    EXPECT_GE(scroll->minimumSizeHint().width(), panel->minimumSizeHint().width());
}
