#include "qt/Job/jobmonitorwidget.h"

#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Record = std::vector<std::pair<std::string, std::string>>;

std::shared_ptr<DataStore> job(const Record& values)
{
    auto d = std::make_shared<DataStore>();
    for (const auto& [key, value] : values) d->value_set(key, value);
    return d;
}

// The record listed as the monitor lists a job it heard, without asking the
// process table (an id that has gone to another process since).
void listed(JobMonitorWidget& w, const std::shared_ptr<DataStore>& record)
{
    const std::string key = JobMonitorWidget::jobKey(*record);
    if (!w.m_rows.count(key)) w.m_rows.emplace(key, w.m_jobs->addRow());
    w.m_records[key] = record;
    w.m_unshown.insert(key);
}

// What a killed run left in `folder`: a temporary ("Line/shot.dat.partial",
// holding `text`) and the claim ".<run>.pending" that lists it, which no
// live process holds. The temporary's path.
std::string leftBehind(const std::string& folder, const std::string& run, const std::string& text)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string temporary = folder + "/Line/shot.dat.partial";
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder + "/Line")));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(temporary), {text}));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(folder + "/." + run + ".pending"), {temporary}));
    return temporary;
}

// The monitor hears the record, its printing swallowed.
void heard(JobMonitorWidget& w, const std::shared_ptr<DataStore>& record)
{
    testing::internal::CaptureStdout();
    w.ipc_jobupdate(record);
    testing::internal::GetCapturedStdout();
}

// A whole record as a running job writes it.
Record running(const std::string& pid, const std::string& host, const std::string& percent)
{
    return {{"JobName", "DXDY batch picker"}, {"HostName", host},     {"PID", pid},
            {"Merge_Name", "North"},          {"ModelName", "DT1"},   {"Status", "Running"},
            {"Current", "Loop over gathers"}, {"Result", ""},         {"StartDate", "12/28/26 05:10"},
            {"EndDate", ""},                  {"ElapsedTime", "12.5"}, {"Percent", percent},
            {"Type", "Local"}};
}

// The monitor, deaf to the process's receiver: a test that serves events
// would otherwise list the jobs of other processes on this machine.
std::unique_ptr<JobMonitorWidget> monitor()
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<JobMonitorWidget>();
    testing::internal::GetCapturedStdout();
    QObject::disconnect(IPC_Receiver::instance(), nullptr, w.get(), nullptr);
    // Made-up ids of this host stay as heard; a test looks them up itself.
    w->m_checkTimer->stop();
    return w;
}

// The cells as the table widget shows them, row by row, once the updates
// heard are shown.
std::vector<std::vector<std::string>> shown(JobMonitorWidget& w)
{
    w.rows_show();
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < w.m_tableWidget->rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < w.m_tableWidget->columnCount(); ++c) {
            QTableWidgetItem* item = w.m_tableWidget->item(r, c);
            row.push_back(item ? item->text().toStdString() : "<none>");
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> headers(JobMonitorWidget& w)
{
    std::vector<std::string> names;
    for (int c = 0; c < w.m_tableWidget->columnCount(); ++c)
        names.push_back(w.m_tableWidget->horizontalHeaderItem(c)->text().toStdString());
    return names;
}

QPushButton* button(JobMonitorWidget& w, const QString& text)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

void screenshot(QWidget& w, const char* name)
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    w.resize(1100, 260);
    w.show();
    QApplication::processEvents();
    w.grab().save(QString(dir) + "/" + name + ".png");
}

const std::vector<std::string> kHeaders = {"Name",    "Host",   "PID",        "Merge",    "Model",    "Status",
                                           "Process", "Result", "Start date", "End date", "Run time", "Percent",
                                           "Comments"};

// Records the ids the monitor asks to end, instead of ending anything.
std::vector<int64_t> g_killed;
bool recordKill(int64_t pid)
{
    g_killed.push_back(pid);
    return true;
}

}  // namespace

TEST(JobMonitorWidget, OneRowPerJobInTheOrderFirstHeard)
{
    auto w = monitor();
    EXPECT_EQ(headers(*w), kHeaders);
    EXPECT_EQ(w->m_tableWidget->rowCount(), 0);

    // One update after another; the rows expected after each.
    struct Step {
        std::shared_ptr<DataStore> record;
        std::vector<std::vector<std::string>> rows;
    };
    const std::vector<std::string> first = {"DXDY batch picker", "alpha", "4242", "North", "DT1", "Running",
                                            "Loop over gathers", "", "12/28/26 05:10", "", "12.5", "10.000000", ""};
    std::vector<std::string> later = first;
    later[1] = "beta";
    later[11] = "55.000000";
    const std::vector<std::string> bare = {"Error", "Error", "77", "", "", "", "", "", "", "", "", "", ""};
    // Texts of a job appear as written, markup and line breaks included.
    const std::vector<std::string> marked = {"<b>Import</b>", "gamma", "5", "", "", "<font color=red>Failed</font>",
                                             "line 1\nline 2", "", "", "", "", "", ""};
    const std::vector<Step> steps = {
        {job(running("4242", "alpha", "10.000000")), {first}},
        {job({{"PID", "77"}}), {first, bare}},
        // The same id from another host is another job.
        {job(running("4242", "beta", "55.000000")), {first, bare, later}},
        // Without an id nothing changes.
        {job({{"JobName", "No id"}, {"HostName", "alpha"}}), {first, bare, later}},
        {job({{"PID", ""}, {"JobName", "Empty id"}}), {first, bare, later}},
        {nullptr, {first, bare, later}},
        {job({{"JobName", "<b>Import</b>"},
              {"HostName", "gamma"},
              {"PID", "5"},
              {"Status", "<font color=red>Failed</font>"},
              {"Current", "line 1\nline 2"}}),
         {first, bare, later, marked}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        w->ipc_jobupdate(steps[i].record);
        EXPECT_EQ(shown(*w), steps[i].rows) << "after update " << i;
    }
    EXPECT_EQ(w->m_rows.size(), 4u);
    screenshot(*w, "jobmonitor_rows");

    // Updates write their row alone; "Reload table" writes the whole table
    // and shows the same.
    std::vector<int> widths;
    for (int c = 0; c < JobMonitorWidget::ColumnCount; ++c) widths.push_back(w->m_tableWidget->columnWidth(c));
    button(*w, "Reload table")->click();
    EXPECT_EQ(shown(*w), steps.back().rows);
    for (int c = 0; c < JobMonitorWidget::ColumnCount; ++c)
        EXPECT_EQ(w->m_tableWidget->columnWidth(c), widths[static_cast<size_t>(c)]) << kHeaders[static_cast<size_t>(c)];

    // "Clear all job data" keeps the headers; the next job starts at row 0.
    button(*w, "Clear all job data")->click();
    EXPECT_EQ(headers(*w), kHeaders);
    EXPECT_EQ(w->m_tableWidget->rowCount(), 0);
    EXPECT_TRUE(w->m_records.empty());
    w->ipc_jobupdate(job({{"PID", "77"}}));
    EXPECT_EQ(shown(*w), (std::vector<std::vector<std::string>>{bare}));
}

// A flood of updates costs the view one writing of each job's row, however
// many updates each job sends: the view shows, by itself and soon after,
// what the last update of each job says, in the order the jobs were first
// heard. Beyond the most jobs kept the oldest leave the table.
TEST(JobMonitorWidget, AFloodOfUpdatesIsShownTogether)
{
    auto w = monitor();
    QSignalSpy written(w->m_tableWidget->model(), &QAbstractItemModel::dataChanged);
    constexpr int kJobs = 10, kUpdates = 20000;
    for (int i = 0; i < kUpdates; ++i)
        w->ipc_jobupdate(job(running(std::to_string(100 + i % kJobs), "alpha", std::to_string(i))));
    ASSERT_TRUE(waitUntil([&] { return w->m_tableWidget->rowCount() == kJobs; }, 60000));
    // Each cell of each job's row once, and its comments' tooltip.
    EXPECT_LE(written.count(), kJobs * (JobMonitorWidget::ColumnCount + 1));
    for (int r = 0; r < kJobs; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(w->m_tableWidget->item(r, JobMonitorWidget::ColPID)->text().toStdString(), std::to_string(100 + r));
        EXPECT_EQ(w->m_tableWidget->item(r, JobMonitorWidget::ColPercent)->text().toStdString(),
                  std::to_string(kUpdates - kJobs + r));
    }

    const size_t kept = JobMonitorWidget::kMaxJobs, heard = 2 * kept + 3;
    const auto id = [](size_t i) { return std::to_string(1000000 + i); };
    for (size_t i = 0; i < heard; ++i) w->ipc_jobupdate(job({{"PID", id(i)}}));
    const auto rows = shown(*w);
    ASSERT_EQ(rows.size(), kept);
    EXPECT_EQ(rows.front()[JobMonitorWidget::ColPID], id(heard - kept));
    EXPECT_EQ(rows.back()[JobMonitorWidget::ColPID], id(heard - 1));
    EXPECT_EQ(w->m_records.size(), kept);
    EXPECT_EQ(w->m_rows.at(w->listedKey(id(heard - 1))), static_cast<int64_t>(kept - 1));
}

// A process that runs until its input ends: another program, or this test
// program as a child that waits.
struct Waiting {
    Waiting(const QString& program, const QStringList& arguments)
    {
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
        id = std::to_string(process.processId());
    }
    // This program as a batch job ("SingleCPU" among its arguments, as the
    // windows start jobs), or as any other process of it (a window).
    static std::unique_ptr<Waiting> thisProgram(bool batchJob = true)
    {
        auto w = std::make_unique<Waiting>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_TEST_CHILD", "1");
        w->process.setProcessEnvironment(env);
        QStringList arguments{"--gtest_filter=JobMonitorWidgetChild.WaitsForItsInputToEnd"};
        if (batchJob) arguments << "SingleCPU";
        w->process.start(QCoreApplication::applicationFilePath(), arguments);
        EXPECT_TRUE(w->process.waitForStarted());
        w->id = std::to_string(w->process.processId());
        w->commandLine = (QStringList{QCoreApplication::applicationFilePath()} + arguments).join(' ').toStdString();
        return w;
    }
    Waiting() = default;
    // The id, kept after the end.
    const std::string& pid() const { return id; }
    // Ends its input and waits for its end; true when a signal ended it.
    bool killed()
    {
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return process.exitStatus() == QProcess::CrashExit;
    }
    QProcess process;
    std::string id;
    // As the process table shows it.
    std::string commandLine;
};

// Messages come late, twice and out of order, and from any process: a job
// heard as finished keeps its outcome whatever update of it comes after (a
// replay, a forged "Finished" of another outcome), and so never becomes a
// job that "ended without a final message"; a later job given the same id
// gets a row of its own. An update whose id is not a process id is dropped (it would
// read "Running" for ever), and so is the first update of a job of this
// host whose process is no batch job of this program.
TEST(JobMonitorWidget, AFinishedJobKeepsItsOutcomeAndRowsOfNoJobAreDropped)
{
    auto w = monitor();
    const std::string host = QHostInfo::localHostName().toStdString();
    auto batch = Waiting::thisProgram();
    const std::string pid = batch->pid();
    const auto update = [&](const char* status, const char* result, const char* start, const char* percent,
                            const char* comment = nullptr) {
        Record r = running(pid, host, percent);
        for (auto& [key, value] : r) {
            if (key == "Status") value = status;
            if (key == "Result") value = result;
            if (key == "StartDate") value = start;
        }
        auto record = job(r);
        if (comment) record->stringList_set("Comments", {comment});
        return record;
    };
    const char* start = "12/28/26 05:10";
    const struct {
        const char* name;
        std::shared_ptr<DataStore> record;
        const char* status;
        const char* result;
        const char* percent;
        size_t rows = 1;
    } steps[] = {
        {"running", update("Running", "", start, "40.000000"), "Running", "", "40.000000"},
        {"finished", update("Finished", "Success", start, "100.000000"), "Finished", "Success", "100.000000"},
        {"a replayed running update", update("Running", "", start, "40.000000"), "Finished", "Success",
         "100.000000"},
        {"a late one of the same job", update("Running", "", start, "90.000000"), "Finished", "Success",
         "100.000000"},
        {"its last word heard again", update("Finished", "Success", start, "100.000000"), "Finished", "Success",
         "100.000000"},
        {"a forged other outcome", update("Finished", "Failed", start, "7.000000", "made up"), "Finished",
         "Success", "100.000000"},
        {"a later job given the id", update("Running", "", "12/29/26 08:00", "5.000000"), "Running", "", "5.000000",
         2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        w->ipc_jobupdate(step.record);
        if (std::string(step.status) == "Finished") {
            // The process table is asked: a finished job is left alone.
            testing::internal::CaptureStdout();
            w->processes_check();
            testing::internal::GetCapturedStdout();
        }
        const auto rows = shown(*w);
        ASSERT_EQ(rows.size(), step.rows);
        const auto& row = rows.at(static_cast<size_t>(w->m_rows.at(JobMonitorWidget::jobKey(*step.record))));
        EXPECT_EQ(row[JobMonitorWidget::ColStatus], step.status);
        EXPECT_EQ(row[JobMonitorWidget::ColResult], step.result);
        EXPECT_EQ(row[JobMonitorWidget::ColPercent], step.percent);
        EXPECT_EQ(row[JobMonitorWidget::ColComments], "");
        if (step.rows == 2) {
            EXPECT_EQ(rows[0][JobMonitorWidget::ColResult], "Success") << "the first job's outcome";
        }
    }

    for (const char* bad : {"abc", "-5", "0", "12a", " 12", "12 ", "0012", "+12", "99999999", "1e3", "4294967297"}) {
        SCOPED_TRACE(bad);
        w->ipc_jobupdate(job(running(bad, "alpha", "1")));
        EXPECT_EQ(shown(*w).size(), 2u);
        EXPECT_EQ(w->listedKey(bad), "");
    }
    // Ids of this host that are no job's: a window of this program, this
    // process, another program, an id no process has, running or finished
    // without a summary that says so.
    auto window = Waiting::thisProgram(false);
    const QString cat = QStandardPaths::findExecutable("cat");
    ASSERT_FALSE(cat.isEmpty());
    Waiting other(cat, {});
    const std::string own = std::to_string(QCoreApplication::applicationPid());
    std::vector<std::pair<std::string, std::string>> noJobs = {{window->pid(), "Running"},
                                                               {own, "Running"},
                                                               {other.pid(), "Running"},
                                                               {"9999990", "Running"},
                                                               {"9999991", "Finished"}};
    // The kernel's thread starter: its program cannot be read, and its
    // empty command line names no job.
    QFile kernelThread(QStringLiteral("/proc/2/status"));
    if (kernelThread.open(QIODevice::ReadOnly) && kernelThread.readLine().trimmed().endsWith("kthreadd"))
        noJobs.push_back({"2", "Running"});
    for (const auto& [id, status] : noJobs) {
        SCOPED_TRACE(id);
        Record r = running(id, host, "1");
        for (auto& [key, value] : r)
            if (key == "Status") value = status;
        heard(*w, job(r));
        EXPECT_EQ(w->listedKey(id), "");
    }
    // Another host's ids cannot be looked at.
    w->ipc_jobupdate(job(running("12", "alpha", "1")));
    EXPECT_EQ(shown(*w).size(), 3u);
    // The cluster worker's runs are another program's: listed as heard.
    {
        Record r = running(other.pid(), host, "1");
        for (auto& [key, value] : r)
            if (key == "Type") value = "MPI";
        w->ipc_jobupdate(job(r));
        EXPECT_NE(w->listedKey(other.pid()), "");
    }
    EXPECT_FALSE(window->killed());
    EXPECT_FALSE(other.killed());
    EXPECT_FALSE(batch->killed());
}

TEST(JobMonitorWidget, FollowsTheProcessReceiverAndLoopbackDatagrams)
{
    testing::internal::CaptureStdout();
    JobMonitorWidget w;
    testing::internal::GetCapturedStdout();
    // The process's receiver reaches the monitor by itself.
    Q_EMIT IPC_Receiver::instance()->ipc_jobupdate(job(running("31", "alpha", "1")));
    ASSERT_EQ(shown(w).size(), 1u);
    QObject::disconnect(IPC_Receiver::instance(), nullptr, &w, nullptr);

    // A job update as a datagram, to a receiver of the test's own on a free
    // loopback port, so that no other process of the machine hears it.
    IPC_Receiver local(0, std::vector<std::string>{}, nullptr);
    QObject::connect(&local, SIGNAL(ipc_jobupdate(std::shared_ptr<DataStore>)), &w,
                     SLOT(ipc_jobupdate(std::shared_ptr<DataStore>)));
    const QByteArray update = message([](DataStore& d) {
        d.value_set(Hdr::Event::Event_Type, Hdr::Event::Event_JobUpdate);
        auto data = d.tree_get(IPC::JobData);
        for (const auto& [key, value] : running("9001", "delta", "42.000000")) data->value_set(key, value);
    });
    sendDatagram(update, local.boundPort());
    ASSERT_TRUE(waitUntil([&] { return w.m_tableWidget->rowCount() == 2; }));
    EXPECT_EQ(w.m_tableWidget->item(1, JobMonitorWidget::ColPID)->text(), "9001");
    EXPECT_EQ(w.m_tableWidget->item(1, JobMonitorWidget::ColHost)->text(), "delta");
    EXPECT_EQ(w.m_tableWidget->item(1, JobMonitorWidget::ColPercent)->text(), "42.000000");
}


TEST(JobMonitorWidgetChild, WaitsForItsInputToEnd)
{
    if (!isChild()) GTEST_SKIP() << "the process the kill test ends";
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

TEST(JobMonitorWidget, KillEndsOnlyJobsOfThisProgramOnThisHost)
{
    // Two jobs of this program, a window of it, and another program of this
    // user.
    auto job1 = Waiting::thisProgram();
    auto job2 = Waiting::thisProgram();
    auto window = Waiting::thisProgram(false);
    const QString cat = QStandardPaths::findExecutable("cat");
    ASSERT_FALSE(cat.isEmpty());
    Waiting other(cat, {});
    // A thread of this process, whose id the system call takes for the
    // whole process.
    std::promise<long> threadId;
    std::promise<void> release;
    std::thread thread([&] {
        threadId.set_value(::syscall(SYS_gettid));
        release.get_future().wait();
    });
    const std::string tid = std::to_string(threadId.get_future().get());
    const std::string own = std::to_string(QCoreApplication::applicationPid());
    const std::string here = QHostInfo::localHostName().toStdString();

    // Answers that let an update arrive while the question stands open, as
    // the dialog's event loop would.
    struct UpdatedWhileAsked : ScriptedAsk {
        bool question(QWidget* parent, const QString& title, const QString& text) override
        {
            if (arriving) static_cast<JobMonitorWidget*>(parent)->ipc_jobupdate(std::exchange(arriving, nullptr));
            return ScriptedAsk::question(parent, title, text);
        }
        std::shared_ptr<DataStore> arriving;
    };
    struct Scope {
        Scope() : ask(std::make_shared<UpdatedWhileAsked>()) { AskUser::install(ask); }
        ~Scope() { AskUser::install(nullptr); }
        std::shared_ptr<UpdatedWhileAsked> ask;
    } scope;
    auto w = monitor();
    w->ipc_jobupdate(job(running(job2->pid(), here, "30")));
    w->rows_show();
    w->resize(900, 300);
    w->show();
    QApplication::processEvents();
    // A click on any cell of the row selects its id.
    const QRect cell = w->m_tableWidget->visualItemRect(w->m_tableWidget->item(0, JobMonitorWidget::ColMerge));
    QTest::mouseClick(w->m_tableWidget->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(w->m_lePID->text().toStdString(), job2->pid());

    const auto told = [](const std::string& text) { return Said{"message", "Delete process", text}; };
    // The process as this machine's process table names it, whatever name
    // the messages give its job.
    const auto asked = [](const Waiting& job) {
        return Said{"question", "Delete process", "OK to delete process " + job.pid() + " (" + job.commandLine + ")?"};
    };
    struct Case {
        const char* name;
        std::string pid, host;
        bool answer;
        std::vector<Said> said;
        std::string status;  // of the job's row afterwards
        std::string arrivingHost = {};  // of an update of the id while asked
    };
    const std::vector<Case> cases = {
        {"a job of another host", job1->pid(), "faraway", true,
         {told("Process " + job1->pid() + " is a job of the host faraway: only jobs of this host (" + here +
               ") can be ended here.")},
         "Running"},
        {"another program", other.pid(), here, true,
         {told("Process " + other.pid() + " is not a job of this program: it runs " +
               QFileInfo(cat).canonicalFilePath().toStdString() + ".")},
         "Running"},
        {"this window's process", own, here, true, {told("Process " + own + " is this window's own process.")},
         "Running"},
        {"a thread of this window's process", tid, here, true, {told(tid + " is not the id of a job's process.")},
         "Running"},
        {"no process", "9999999", here, true, {told("Process 9999999 is not running on this host.")}, "Running"},
        {"a window of this program", window->pid(), here, true,
         {told("Process " + window->pid() + " is not a batch job of this program: it runs \"" + window->commandLine +
               "\".")},
         "Running"},
        {"a job of this host answered No", job1->pid(), here, false, {asked(*job1)}, "Running"},
        // That is another job: the one asked for still runs here, and ends.
        {"a job whose id another host took while asked", job1->pid(), here, true, {asked(*job1)}, "Halted",
         "faraway"},
        {"a job of this host answered Yes", job2->pid(), here, true, {asked(*job2)}, "Halted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Listed as heard while the id was a job's, whatever it names now.
        listed(*w, job(running(c.pid, c.host, "30")));
        scope.ask->said.clear();
        scope.ask->yesNo = {c.answer};
        if (!c.arrivingHost.empty()) scope.ask->arriving = job(running(c.pid, c.arrivingHost, "30"));
        w->m_lePID->setText(QString::fromStdString(c.pid));
        testing::internal::CaptureStdout();
        button(*w, "Kill Selected PID")->click();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(scope.ask->said.size(), c.said.size());
        for (size_t i = 0; i < c.said.size(); ++i) {
            EXPECT_EQ(scope.ask->said[i].kind, c.said[i].kind);
            EXPECT_EQ(scope.ask->said[i].title + " / " + scope.ask->said[i].text,
                      c.said[i].title + " / " + c.said[i].text);
        }
        const int row = static_cast<int>(w->m_rows.at(w->listedKey(c.pid)));
        EXPECT_EQ(shown(*w).at(row).at(JobMonitorWidget::ColStatus), c.status);
    }
    release.set_value();
    thread.join();
    EXPECT_TRUE(job1->killed());
    EXPECT_TRUE(job2->killed());
    EXPECT_FALSE(window->killed());
    EXPECT_FALSE(other.killed());

    const std::vector<std::string> halted = {"DXDY batch picker", here, job2->pid(), "North", "DT1", "Halted",
                                             "Halted", "Halted", "12/28/26 05:10", "", "12.5", "0", ""};
    EXPECT_EQ(shown(*w).at(0), halted);
    screenshot(*w, "jobmonitor_halted");
    // The stored record is unchanged: "Reload table" shows it again.
    button(*w, "Reload table")->click();
    EXPECT_EQ(shown(*w).at(0).at(JobMonitorWidget::ColStatus), "Running");
    EXPECT_EQ(shown(*w).at(0).at(JobMonitorWidget::ColPercent), "30");
}

// A job of this host whose process was killed (or crashed) sends no final
// message: once its id no longer runs this program, its row reads ended and
// failed, with a comment saying so. Jobs that still run, jobs of other
// hosts and jobs that said their end stay as heard.
TEST(JobMonitorWidget, AJobWhoseProcessWentWithoutAWordShowsAsEnded)
{
    const std::string here = QHostInfo::localHostName().toStdString();
    auto killed = Waiting::thisProgram();
    auto alive = Waiting::thisProgram();
    auto timed = Waiting::thisProgram();
    auto w = monitor();
    const auto hear = [&](const std::string& pid, const std::string& host, const char* status) {
        Record values = running(pid, host, "30");
        for (auto& [key, value] : values)
            if (key == "Status") value = status;
        auto record = job(values);
        record->stringList_set("Comments", {"a warning"});
        w->ipc_jobupdate(record);
    };
    hear(killed->pid(), here, "Running");
    hear(alive->pid(), here, "Running");
    w->processes_check();
    for (const auto& row : shown(*w)) EXPECT_EQ(row.at(JobMonitorWidget::ColStatus), "Running");

    // A SIGKILL, as from a shell or the out-of-memory killer: the process
    // says nothing more.
    ASSERT_EQ(::kill(killed->process.processId(), SIGKILL), 0);
    ASSERT_TRUE(killed->killed());
    // Ids that no process of this program holds (gone, another program's),
    // on this host and on another.
    const QString cat = QStandardPaths::findExecutable("cat");
    ASSERT_FALSE(cat.isEmpty());
    Waiting other(cat, {});
    hear("9999998", "faraway", "Running");
    w->processes_check();

    const std::string ended = "The job's process ended without a final message.";
    const struct {
        std::string pid, status, result, comments;
    } cases[] = {
        {killed->pid(), "Finished", "Failed", "a warning | " + ended},
        {alive->pid(), "Running", "", "a warning"},
        {"9999998", "Running", "", "a warning"},
    };
    const auto rows = shown(*w);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pid);
        const auto& row = rows.at(static_cast<size_t>(w->m_rows.at(w->listedKey(c.pid))));
        EXPECT_EQ(row.at(JobMonitorWidget::ColStatus), c.status);
        EXPECT_EQ(row.at(JobMonitorWidget::ColResult), c.result);
        EXPECT_EQ(row.at(JobMonitorWidget::ColComments), c.comments);
        EXPECT_EQ(row.at(JobMonitorWidget::ColProcess), "Loop over gathers") << "the last step stays";
    }
    const int killedRow = static_cast<int>(w->m_rows.at(w->listedKey(killed->pid())));
    EXPECT_EQ(w->m_tableWidget->item(killedRow, JobMonitorWidget::ColComments)->toolTip().toStdString(),
              "<p style='white-space:pre-wrap'>a warning<br>" + ended + "</p>");
    // "Reload table" shows what the monitor concluded; a late message of the
    // same job does not bring it back, one of a later job given the id is
    // shown as it stands.
    button(*w, "Reload table")->click();
    EXPECT_EQ(shown(*w).at(static_cast<size_t>(killedRow)).at(JobMonitorWidget::ColStatus), "Finished");
    EXPECT_NE(w->summary_text(killed->pid()).find(ended), std::string::npos);
    hear(killed->pid(), here, "Running");
    EXPECT_EQ(shown(*w).at(static_cast<size_t>(killedRow)).at(JobMonitorWidget::ColStatus), "Finished");
    // A later job given the id would be a process of it: none is.
    auto later = job(running(killed->pid(), here, "1"));
    later->value_set("StartDate", "12/29/26 08:00");
    heard(*w, later);
    EXPECT_EQ(shown(*w).at(static_cast<size_t>(killedRow)).at(JobMonitorWidget::ColStatus), "Finished");
    // A listed job whose id comes to name a window of this program, or
    // another program, has ended too.
    auto window = Waiting::thisProgram(false);
    for (const std::string& id : {window->pid(), other.pid()}) listed(*w, job(running(id, here, "3")));
    testing::internal::CaptureStdout();
    w->processes_check();
    testing::internal::GetCapturedStdout();
    for (const std::string& id : {window->pid(), other.pid()})
        EXPECT_EQ(shown(*w).at(static_cast<size_t>(w->m_rows.at(w->listedKey(id)))).at(JobMonitorWidget::ColStatus), "Finished")
            << id;
    EXPECT_FALSE(window->killed());

    // The monitor looks by itself: killed while the window is open.
    hear(timed->pid(), here, "Running");
    EXPECT_EQ(shown(*w).at(static_cast<size_t>(w->m_rows.at(w->listedKey(timed->pid())))).at(JobMonitorWidget::ColStatus),
              "Running");
    w->m_checkTimer->start();
    ASSERT_EQ(::kill(timed->process.processId(), SIGKILL), 0);
    ASSERT_TRUE(timed->killed());
    const int timedRow = static_cast<int>(w->m_rows.at(w->listedKey(timed->pid())));
    EXPECT_TRUE(waitUntil(
        [&] {
            QTableWidgetItem* item = w->m_tableWidget->item(timedRow, JobMonitorWidget::ColStatus);
            return item && item->text() == "Finished";
        },
        120000));
    w->m_checkTimer->stop();
    screenshot(*w, "jobmonitor_ended_unheard");
    EXPECT_FALSE(alive->killed());
    EXPECT_FALSE(other.killed());
}

TEST(JobMonitorWidget, KillAsksOnlyForListedIdsOfOneProcess)
{
    ScriptedAskScope scope;
    g_killed.clear();
    Tools_Qt::process_kill_set(&recordKill);
    auto w = monitor();
    // A listed job, which no other id is taken for.
    listed(*w, job(running("4242", QHostInfo::localHostName().toStdString(), "5")));
    const std::string unlisted = " is listed: only the jobs of the table can be ended.";
    // A text that is no process id (0 and negative ids would signal process
    // groups) is refused under the field's label and kept as typed.
    const std::string range = "\"Selected PID\" takes a whole number from 1 to 9999999.";
    struct Case {
        const char* typed;
        std::string told;  // the box
    };
    const std::vector<Case> cases = {
        {"", "Selected PID / \"Selected PID\" is empty: enter a whole number."},
        {"abc", "Selected PID / \"Selected PID\": \"abc\" is not a whole number."},
        {"0", "Selected PID / " + range},
        {"-1", "Selected PID / " + range},
        {"-4242", "Selected PID / " + range},
        {"12345678901", "Selected PID / " + range},
        {"99999999", "Selected PID / " + range},
        {"4243", "Delete process / No job with the process id 4243" + unlisted},
    };
    for (const Case& c : cases) {
        scope.ask->said.clear();
        w->m_lePID->setText(c.typed);
        testing::internal::CaptureStdout();
        w->killSelectedPID();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_lePID->text().toStdString(), c.typed);
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.told}) << c.typed;
        EXPECT_TRUE(scope.ask->of("question").empty()) << c.typed;
    }
    Tools_Qt::process_kill_set(nullptr);
    EXPECT_TRUE(g_killed.empty());
    EXPECT_EQ(shown(*w).at(0).at(JobMonitorWidget::ColResult), "");
}

TEST(JobMonitorWidget, FinishedJobsShowTheirCommentsAndOfferTheirSummary)
{
    // Job files as the launcher leaves them in this user's data root, and
    // files the view must not show.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    ASSERT_TRUE(IPC::isKnownDataRoot(root));
    const RootPath month = VelmoraAppData::instance().jobFiles_path_get();
    const std::string summary = month.child("SegyImportHDF5_01_02_03_04.txt").text();
    ASSERT_TRUE(fs.text_save(month.child("SegyImportHDF5_01_02_03_04.txt"),
                             {"SegyImportHDF5", "Single CPU (not MPI)", "Result = Failed"}));
    const std::string running = month.child("GeometrySort_01_02_03_05.txt").text();
    ASSERT_TRUE(fs.text_save(month.child("GeometrySort_01_02_03_05.txt"), {}));
    const std::string outside = root + "/notes.txt";
    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(outside), {"not a job file"}));
    const std::string link = month.child("Link_01_02_03_06.txt").text();
    QFile::remove(QString::fromStdString(link));
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(link)));
    const RootPath detailsFile = VelmoraAppData::instance().jobDetails_path_get().child("SegyImportHDF5_01_02_03_04.txt");
    const std::string details = detailsFile.text();
    ASSERT_TRUE(fs.text_save(detailsFile, {"Items:    3"}));

    const std::string refused = "SegyImportHDF5: refused 1 of 1 SEG-Y files: /data/line1.sgy (no such file)";
    const std::string cut = "SegyImportHDF5: /data/<b>2</b>.sgy ends inside a trace: 10 whole traces read, 123 bytes left over";
    const std::string skipped = "SegyImportHDF5: refused 1 of 3 SEG-Y files: /data/x.sgy (no such file)";
    struct Case {
        const char* name;
        std::string pid, host, result, summaryFile, detailsFile;
        std::vector<std::string> comments;
        std::string cell, tooltip;
        std::vector<std::string> shown, hidden;  // in the summary view
    };
    const std::string here = QHostInfo::localHostName().toStdString();
    const std::vector<Case> cases = {
        {"failed with its reason", "101", here, "Failed", summary, details, {refused}, refused,
         "<p style='white-space:pre-wrap'>" + refused + "</p>",
         {"Result: Failed", "Comments:\n" + refused + "\n", "Summary file " + summary + "\nSegyImportHDF5\nSingle CPU",
          "Result = Failed", "Details file " + details + "\nItems:    3"},
         {}},
        {"success with warnings", "102", here, "Success", "", "", {cut, skipped}, cut + " | " + skipped,
         "<p style='white-space:pre-wrap'>SegyImportHDF5: /data/&lt;b&gt;2&lt;/b&gt;.sgy ends inside a trace: 10 whole "
         "traces read, 123 bytes left over<br>" + skipped + "</p>",
         {"Result: Success", "Comments:\n" + cut + "\n" + skipped + "\n", "(the job names no such file)"},
         {}},
        {"still running", "103", here, "", running, "", {}, "", "",
         {"Comments: none", "(empty: the job writes its summary when it ends)"}, {}},
        {"a job of another host", "104", "faraway", "Failed", summary, "", {"x"}, "x",
         "<p style='white-space:pre-wrap'>x</p>", {"(on the job's host; only files of this host are shown)"},
         {"Single CPU"}},
        {"a file outside the job folders", "105", here, "Failed", outside, "/etc/hostname", {}, "", "",
         {"(not shown: not a job file of this user's data roots)"}, {"not a job file\n"}},
        {"a link out of the job folders", "106", here, "Failed", link, month.text() + "/../" + "x.txt", {}, "", "",
         {"(not shown: not a plain file inside JobFiles)"}, {"not a job file\n"}},
    };
    auto w = monitor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record values = {{"JobName", "SEGY import"}, {"HostName", c.host}, {"PID", c.pid},
                         {"Status", "Finished"},     {"Result", c.result}};
        if (!c.summaryFile.empty()) values.push_back({"SummaryFile", c.summaryFile});
        if (!c.detailsFile.empty()) values.push_back({"DetailsFile", c.detailsFile});
        auto record = job(values);
        record->stringList_set("Comments", c.comments);
        // Made-up ids: listed as heard, whatever process holds them here.
        listed(*w, record);
        w->rows_show();
        const int row = static_cast<int>(w->m_rows.at(w->listedKey(c.pid)));
        QTableWidgetItem* comments = w->m_tableWidget->item(row, JobMonitorWidget::ColComments);
        ASSERT_NE(comments, nullptr);
        EXPECT_EQ(w->m_tableWidget->item(row, JobMonitorWidget::ColResult)->text().toStdString(), c.result);
        EXPECT_EQ(comments->text().toStdString(), c.cell);
        EXPECT_EQ(comments->toolTip().toStdString(), c.tooltip);

        // The button shows the selected job; the table's menu the current row's.
        w->m_lePID->setText(QString::fromStdString(c.pid));
        button(*w, "Show job summary")->click();
        ASSERT_NE(w->m_summaryDialog, nullptr);
        EXPECT_TRUE(w->m_summaryDialog->isVisible());
        const std::string text = w->m_summaryText->toPlainText().toStdString();
        EXPECT_TRUE(w->m_summaryText->isReadOnly());
        for (const std::string& part : c.shown) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const std::string& part : c.hidden) EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
        w->m_summaryDialog->close();
        w->m_lePID->clear();
        w->m_tableWidget->setCurrentCell(row, JobMonitorWidget::ColName);
        ASSERT_EQ(w->m_tableWidget->actions().size(), 1);
        w->m_tableWidget->actions()[0]->trigger();
        EXPECT_EQ(w->m_lePID->text().toStdString(), c.pid);
        EXPECT_EQ(w->m_summaryText->toPlainText().toStdString(), text);
    }
    // The tooltips survive a reload of the whole table.
    button(*w, "Reload table")->click();
    EXPECT_EQ(w->m_tableWidget->item(0, JobMonitorWidget::ColComments)->toolTip().toStdString(), cases[0].tooltip);
    screenshot(*w, "jobmonitor_comments");
    w->summary_show("101");
    screenshot(*w->m_summaryDialog, "jobmonitor_summary");

    w->m_lePID->clear();
    w->showSelectedSummary();
    EXPECT_EQ(w->m_summaryText->toPlainText().toStdString(), "No job is selected: click a row of the table first.");
    QFile::remove(QString::fromStdString(link));
}

// A job of this host that ended without its work has its folder of
// temporaries swept: what a claim no live process holds lists goes. Other
// outcomes, other hosts, running jobs and folders that are not in the
// user's data roots (the message names any folder it likes) are left alone.
TEST(JobMonitorWidget, AFailedJobsLeftoverTemporariesAreSwept)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // The tests' temporary folders lie in the data root: this one does not.
    QTemporaryDir outside(QString::fromStdString(systemTempPath()) + "/velmora_elsewhere_XXXXXX");
    const std::string inRoot = root + "/SweepTest", elsewhere = outside.path().toStdString();
    // A folder of the data root that is a link to the folder outside.
    const std::string linked = root + "/SweepLink";
    QFile::remove(QString::fromStdString(linked));
    ASSERT_TRUE(QFile::link(outside.path(), QString::fromStdString(linked)));
    const std::string here = QHostInfo::localHostName().toStdString();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const auto temporary = [](const std::string& folder) { return folder + "/Line/shot.dat.partial"; };
    const auto leftover = [](const std::string& folder) { leftBehind(folder, "run1", "half a file"); };
    struct Case {
        const char* name;
        std::string host, status, result, folder;
        bool swept;
    };
    const std::vector<Case> cases = {
        {"failed here", here, "Finished", "Failed", inRoot, true},
        {"succeeded", here, "Finished", "Success", inRoot, false},
        {"still running", here, "Running", "", inRoot, false},
        {"failed on another host", "faraway", "Finished", "Failed", inRoot, false},
        {"a folder outside the data roots", here, "Finished", "Failed", elsewhere, false},
        {"a link of the data root that leads out", here, "Finished", "Failed", linked, false},
        {"a relative folder", here, "Finished", "Failed", "SweepTest", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        leftover(inRoot);
        leftover(elsewhere);
        auto record = job({{"HostName", c.host}, {"PID", "4242"}, {"Status", c.status}, {"Result", c.result},
                           {"PendingFolder", c.folder}});
        testing::internal::CaptureStdout();
        EXPECT_EQ(JobMonitorWidget::pending_sweep(record), c.swept ? 1 : 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(fs.file_exists(VelmoraAppData::root_path_of(temporary(inRoot))), !c.swept);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(temporary(elsewhere))));
    }
    // The final message heard sweeps too.
    leftover(inRoot);
    auto w = monitor();
    auto final = job({{"JobName", "Synthetic 2D"}, {"HostName", here}, {"PID", "4243"}, {"Status", "Finished"},
                      {"Result", "Failed"}, {"PendingFolder", inRoot}});
    listed(*w, job({{"HostName", here}, {"PID", "4243"}, {"Status", "Running"}}));
    heard(*w, final);
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(temporary(inRoot))));
    QFile::remove(QString::fromStdString(linked));
}

// Other people's jobs, heard as datagrams on loopback: a job whose data root
// (or, naming none, whose summary file) is none of the user's data roots is
// not listed, and its "Failed" message sweeps nothing, even where it took
// the id of the user's job; the user's job keeps its row and its outcome.
TEST(JobMonitorWidget, OtherPeoplesJobsAreNotListedNorSwept)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    const std::string here = QHostInfo::localHostName().toStdString();
    QTemporaryDir theirs(QString::fromStdString(systemTempPath()) + "/velmora_theirs_XXXXXX");
    const std::string theirRoot = theirs.path().toStdString();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // What their run left in their folder, which their job's message names.
    const std::string temporary = leftBehind(theirRoot, "run9", "their half file");

    auto w = monitor();
    IPC_Receiver local(0, std::vector<std::string>{}, nullptr);
    QObject::connect(&local, SIGNAL(ipc_jobupdate(std::shared_ptr<DataStore>)), w.get(),
                     SLOT(ipc_jobupdate(std::shared_ptr<DataStore>)));
    int sent = 0;
    const auto hear = [&](const Record& values) {
        sendDatagram(message([&](DataStore& d) {
                         d.value_set(Hdr::Event::Event_Type, Hdr::Event::Event_JobUpdate);
                         auto data = d.tree_get(IPC::JobData);
                         for (const auto& [key, value] : values) data->value_set(key, value);
                         // Every message ends with a mark of its own, to wait for.
                         data->value_set("Sent", std::to_string(++sent));
                     }),
                     local.boundPort());
    };
    // The ids are made up: as the cluster worker's runs ("Type" other than
    // "Local"), this host's process table is not asked about them.
    const auto job = [&](const std::string& pid, const std::string& host, const std::string& start,
                         const std::string& result, const std::vector<std::pair<std::string, std::string>>& more) {
        Record values = {{"JobName", "SEGY import"}, {"HostName", host},  {"PID", pid},
                         {"StartDate", start},       {"Status", "Finished"}, {"Result", result},
                         {"Type", "MPI"}};
        values.insert(values.end(), more.begin(), more.end());
        return values;
    };
    const auto waitFor = [&](const std::string& pid) {
        return waitUntil([&] { return !w->listedKey(pid).empty(); });
    };
    // The user's import, in the user's data root.
    hear(job("4242", here, "01/04/27 05:00", "Success", {{"VelmoraPath", root}, {"Merge_Name", "Mine"}}));
    ASSERT_TRUE(waitFor("4242"));
    struct Case {
        const char* name;
        Record record;
        bool listed;
    };
    const std::string theirSummary = theirRoot + "/JobFiles/2027_01/SegyImportHDF5_04_05_10_00.txt";
    const std::vector<Case> cases = {
        {"their job that took the id, failed in their data root",
         job("4242", here, "01/04/27 05:10", "Failed", {{"VelmoraPath", theirRoot}, {"PendingFolder", theirRoot}}),
         false},
        {"their job of another host",
         job("4243", "faraway", "01/04/27 05:10", "Failed", {{"VelmoraPath", theirRoot}}), false},
        {"their job named by its summary only",
         job("4244", here, "01/04/27 05:10", "Failed", {{"SummaryFile", theirSummary}, {"PendingFolder", theirRoot}}),
         false},
        {"a data root that holds the user's as its start",
         job("4245", here, "01/04/27 05:10", "Failed", {{"VelmoraPath", root + "x"}}), false},
        {"the user's root written with a trailing slash",
         job("4246", "faraway", "01/04/27 05:10", "Failed", {{"VelmoraPath", root + "/"}}), true},
        {"a summary in the user's data root",
         job("4247", "faraway", "01/04/27 05:10", "Success",
             {{"SummaryFile", root + "/JobFiles/2027_01/GeometrySort_04_05_10_00.txt"}}),
         true},
        {"a run that names no data root", job("4248", "faraway", "01/04/27 05:10", "Success", {}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hear(c.record);
        // A job of the user's root behind it tells that it was heard.
        const std::string mark = std::to_string(5000 + sent);
        hear(job(mark, "faraway", "01/04/27 05:20", "Success", {{"VelmoraPath", root}}));
        ASSERT_TRUE(waitFor(mark));
        const std::string pid = c.record.at(2).second;
        const auto listedHere = [&] {
            for (const auto& [key, record] : w->m_records)
                if (record && record->value_get("PID", "") == pid &&
                    record->value_get("StartDate", "") == "01/04/27 05:10")
                    return true;
            return false;
        };
        EXPECT_EQ(listedHere(), c.listed);
    }
    const auto rows = shown(*w);
    const auto& mine = rows.at(static_cast<size_t>(w->m_rows.at(w->listedKey("4242"))));
    EXPECT_EQ(mine.at(JobMonitorWidget::ColResult), "Success");
    EXPECT_EQ(mine.at(JobMonitorWidget::ColMerge), "Mine");
    EXPECT_EQ(mine.at(JobMonitorWidget::ColStartDate), "01/04/27 05:00");
    EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(temporary))) << "their temporaries stay";
}

// The summaries the data roots' jobs left (this month's and last month's)
// are listed when the monitor is given the roots, newest first: class,
// outcome, comments, the summary's time; a running job's empty summary and
// files of other names are not. Its summary shows from the table's menu.
TEST(JobMonitorWidget, TheDataRootsRecentJobsAreListedFromTheirSummaries)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    const RootPath month = VelmoraAppData::instance().jobFiles_path_get();
    QTemporaryDir otherRoot;
    const std::string other = otherRoot.path().toStdString();
    const RootPath otherMonth =
        VelmoraAppData::root_path_of(other).child("JobFiles", VelmoraAppData::month_folder_name(std::time(nullptr)));
    ASSERT_TRUE(fs.dir_create(otherMonth));
    const QDateTime now = QDateTime::currentDateTime();
    // `jobName` empty: a summary written before summaries named their job.
    const auto summary = [&](const RootPath& folder, const std::string& name, const std::string& className,
                             const std::vector<std::string>& outcome, int secondsAgo,
                             const std::string& jobName = std::string()) {
        std::vector<std::string> lines = {className, "Single CPU (not MPI)", "12.5", " ",
                                          "DataStore::printContents BEGIN", "VALUE: MergeName = Line2D",
                                          "DataStore::printContents END", " "};
        if (!jobName.empty()) lines.insert(lines.begin() + 3, "Job name = " + jobName);
        lines.insert(lines.end(), outcome.begin(), outcome.end());
        const std::string path = folder.child(name).text();
        EXPECT_TRUE(fs.text_save(folder.child(name), lines));
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(now.addSecs(-secondsAgo), QFileDevice::FileModificationTime));
        return path;
    };
    const std::string failed =
        summary(month, "SyntheticExport_2D_02_10_11_12.txt", "SyntheticExport_2D",
                {"Result = Failed", "Comment - SyntheticExport_2D: no folder \"/gone\""}, 60);
    const std::string older = summary(otherMonth, "SegyImportHDF5_01_09_00_00_1.txt", "SegyImportHDF5",
                                      {"Result = Success"}, 7200, "SEGY import");
    // In one folder by time, not by name; a link to a summary is none.
    const std::string between = summary(month, "AsciiImport_02_10_11_10.txt", "AsciiImport", {"Result = Success"}, 3600);
    EXPECT_TRUE(QFile::link(QString::fromStdString(failed), QString::fromStdString(month.child("SyntheticExport_2D_02_10_11_14.txt").text())));
    summary(month, "notes.txt", "notes", {"Result = Success"}, 10);
    ASSERT_TRUE(fs.text_save(month.child("GeometrySort_02_10_11_13.txt"), {}));  // still running

    auto w = monitor();
    w->history_show({root, other});
    const auto rows = shown(*w);
    screenshot(*w, "jobmonitor_history");
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        std::string name, result, comments, path;
    } expected[] = {
        {"SyntheticExport_2D", "Failed", "SyntheticExport_2D: no folder \"/gone\"", failed},
        {"AsciiImport", "Success", "", between},
        // Under the name its live row showed.
        {"SEGY import", "Success", "", older},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].at(JobMonitorWidget::ColName), expected[i].name);
        EXPECT_EQ(rows[i].at(JobMonitorWidget::ColStatus), "Finished");
        EXPECT_EQ(rows[i].at(JobMonitorWidget::ColResult), expected[i].result);
        EXPECT_EQ(rows[i].at(JobMonitorWidget::ColComments), expected[i].comments);
        EXPECT_EQ(rows[i].at(JobMonitorWidget::ColPID), "");
        EXPECT_EQ(rows[i].at(JobMonitorWidget::ColMerge), "Line2D");
    }
    EXPECT_EQ(rows[0].at(JobMonitorWidget::ColEndDate),
              now.addSecs(-60).toString("MM/dd/yy HH:mm").toStdString());

    w->m_tableWidget->setCurrentCell(0, JobMonitorWidget::ColName);
    w->m_tableWidget->actions()[0]->trigger();
    const std::string text = w->m_summaryText->toPlainText().toStdString();
    EXPECT_NE(text.find("Summary file " + failed + "\nSyntheticExport_2D\nSingle CPU"), std::string::npos) << text;
    EXPECT_EQ(w->m_summaryDialog->windowTitle(), "Job summary - SyntheticExport_2D_02_10_11_12.txt");
    EXPECT_TRUE(w->m_lePID->text().isEmpty());
    // Given again, nothing is listed twice.
    w->history_show({root, other});
    EXPECT_EQ(shown(*w).size(), 3u);
    for (const std::string& name : {failed, older, between, month.child("SyntheticExport_2D_02_10_11_14.txt").text()})
        QFile::remove(QString::fromStdString(name));
}
