#include "qt/Job/jobmonitorwidget.h"

#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHostInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A whole record as a running job writes it.
Record running(const std::string& pid, const std::string& host, const std::string& percent)
{
    return {{"JobName", "DXDY batch picker"}, {"HostName", host},     {"PID", pid},
            {"Merge_Name", "North"},          {"ModelName", "DT1"},   {"Status", "Running"},
            {"Current", "Loop over gathers"}, {"Result", ""},         {"StartDate", "12/28/26 05:10"},
            {"EndDate", ""},                  {"ElapsedTime", "12.5"}, {"Percent", percent}};
}

// The monitor, deaf to the process's receiver: a test that serves events
// would otherwise list the jobs of other processes on this machine.
std::unique_ptr<JobMonitorWidget> monitor()
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<JobMonitorWidget>();
    testing::internal::GetCapturedStdout();
    QObject::disconnect(IPC_Receiver::instance(), nullptr, w.get(), nullptr);
    return w;
}

// The cells as the table widget shows them, row by row.
std::vector<std::vector<std::string>> shown(JobMonitorWidget& w)
{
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

TEST(JobMonitorWidget, OneRowPerPidInTheOrderFirstHeard)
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
        // The same id from another host shares the row, showing the later job.
        {job(running("4242", "beta", "55.000000")), {later, bare}},
        // Without an id nothing changes.
        {job({{"JobName", "No id"}, {"HostName", "alpha"}}), {later, bare}},
        {job({{"PID", ""}, {"JobName", "Empty id"}}), {later, bare}},
        {nullptr, {later, bare}},
        {job({{"JobName", "<b>Import</b>"},
              {"HostName", "gamma"},
              {"PID", "5"},
              {"Status", "<font color=red>Failed</font>"},
              {"Current", "line 1\nline 2"}}),
         {later, bare, marked}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        w->ipc_jobupdate(steps[i].record);
        EXPECT_EQ(shown(*w), steps[i].rows) << "after update " << i;
    }
    EXPECT_EQ(w->m_rows, (std::map<std::string, int64_t>{{"4242", 0}, {"77", 1}, {"5", 2}}));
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

TEST(JobMonitorWidget, FollowsTheProcessReceiverAndLoopbackDatagrams)
{
    testing::internal::CaptureStdout();
    JobMonitorWidget w;
    testing::internal::GetCapturedStdout();
    // The process's receiver reaches the monitor by itself.
    Q_EMIT IPC_Receiver::instance()->ipc_jobupdate(job(running("31", "alpha", "1")));
    ASSERT_EQ(w.m_tableWidget->rowCount(), 1);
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

TEST(JobMonitorWidget, KillEndsTheSelectedLocalProcessAndMarksItsRows)
{
    QProcess child;
    child.start("sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted());
    const std::string pid = std::to_string(child.processId());

    ScriptedAskScope scope;
    auto w = monitor();
    // No process can have the other row's id (Linux ids stay below 2^22).
    w->ipc_jobupdate(job(running("9999999", "alpha", "20")));
    w->ipc_jobupdate(job(running(pid, "alpha", "30")));
    w->resize(900, 300);
    w->show();
    QApplication::processEvents();

    // A click on any cell of the row selects its id.
    const QRect cell = w->m_tableWidget->visualItemRect(w->m_tableWidget->item(1, JobMonitorWidget::ColMerge));
    QTest::mouseClick(w->m_tableWidget->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(w->m_lePID->text().toStdString(), pid);

    // "No" ends nothing.
    scope.ask->yesNo = {false, true};
    QPushButton* kill = button(*w, "Kill Selected PID");
    kill->click();
    EXPECT_FALSE(child.waitForFinished(300));
    EXPECT_EQ(w->m_tableWidget->item(1, JobMonitorWidget::ColStatus)->text(), "Running");

    kill->click();
    EXPECT_EQ(scope.ask->of("question"), std::vector<std::string>(2, "Delete process / OK to delete process " + pid + "?"));
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    std::vector<std::string> halted = {"DXDY batch picker", "alpha", pid, "North", "DT1", "Halted",
                                       "Halted", "Halted", "12/28/26 05:10", "", "12.5", "0", ""};
    EXPECT_EQ(shown(*w).at(1), halted);
    EXPECT_EQ(shown(*w).at(0).at(JobMonitorWidget::ColStatus), "Running");
    screenshot(*w, "jobmonitor_halted");
    // The stored record is unchanged: "Reload table" shows it again.
    button(*w, "Reload table")->click();
    EXPECT_EQ(shown(*w).at(1).at(JobMonitorWidget::ColStatus), "Running");
    EXPECT_EQ(shown(*w).at(1).at(JobMonitorWidget::ColPercent), "30");
}

TEST(JobMonitorWidget, KillAsksOnlyForIdsOfOneProcess)
{
    ScriptedAskScope scope;
    g_killed.clear();
    Tools_Qt::process_kill_set(&recordKill);
    auto w = monitor();
    struct Case {
        const char* typed;
        const char* field;  // after the click
        bool asked;
    };
    const std::vector<Case> cases = {
        {"", "-9999", false},        {"abc", "-9999", false},          {"0", "0", false},
        {"-1", "-1", false},         {"-4242", "-4242", false},        {"12345678901", "-9999", false},
        {"99999999", "9999999", true}, {"4242", "4242", true},
    };
    for (const Case& c : cases) {
        scope.ask->said.clear();
        scope.ask->yesNo = {false};
        w->m_lePID->setText(c.typed);
        w->killSelectedPID();
        EXPECT_EQ(w->m_lePID->text().toStdString(), c.field) << c.typed;
        EXPECT_EQ(scope.ask->said.size(), c.asked ? 1u : 0u) << c.typed;
    }
    EXPECT_EQ(scope.ask->of("question"), std::vector<std::string>{"Delete process / OK to delete process 4242?"});
    EXPECT_TRUE(g_killed.empty()) << "every answer was No";

    // The kill acts locally whatever host the row names.
    w->ipc_jobupdate(job(running("4242", "faraway", "5")));
    scope.ask->yesNo = {true};
    w->killSelectedPID();
    Tools_Qt::process_kill_set(nullptr);
    EXPECT_EQ(g_killed, std::vector<int64_t>{4242});
    EXPECT_EQ(shown(*w).at(0).at(JobMonitorWidget::ColResult), "Halted");
    // The id's next update brings its values back.
    w->ipc_jobupdate(job(running("4242", "faraway", "6")));
    EXPECT_EQ(shown(*w).at(0).at(JobMonitorWidget::ColResult), "");
    EXPECT_EQ(shown(*w).at(0).at(JobMonitorWidget::ColPercent), "6");
}

TEST(JobMonitorWidget, FinishedJobsShowTheirCommentsAndOfferTheirSummary)
{
    // Job files as the launcher leaves them in this user's data root, and
    // files the view must not show.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string root = VelmoraAppData::instance().velmoraPath();
    ASSERT_TRUE(IPC::isKnownDataRoot(root));
    const std::string month = VelmoraAppData::instance().jobFiles_path_get();
    const std::string summary = month + "/SegyImportHDF5_01_02_03_04.txt";
    ASSERT_TRUE(fs.text_save(summary, {"SegyImportHDF5", "Single CPU (not MPI)", "Result = Failed"}));
    const std::string running = month + "/GeometrySort_01_02_03_05.txt";
    ASSERT_TRUE(fs.text_save(running, {}));
    const std::string outside = root + "/notes.txt";
    ASSERT_TRUE(fs.text_save(outside, {"not a job file"}));
    const std::string link = month + "/Link_01_02_03_06.txt";
    QFile::remove(QString::fromStdString(link));
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(link)));
    const std::string details = VelmoraAppData::instance().jobDetails_path_get() + "/SegyImportHDF5_01_02_03_04.txt";
    ASSERT_TRUE(fs.text_save(details, {"Items:    3"}));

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
        {"a link out of the job folders", "106", here, "Failed", link, month + "/../" + "x.txt", {}, "", "",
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
        w->ipc_jobupdate(record);
        const int row = static_cast<int>(w->m_rows.at(c.pid));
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
