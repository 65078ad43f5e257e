#include "qt/Job/jobmonitorwidget.h"

#include "data/Job/job_base.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/processcheck.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/finishedjobs.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

struct CellSource {
    const char* header;
    const char* key;
    const char* absent;
};

// Column order of the table; a cell shows the record's text under the key.
constexpr CellSource kCells[JobMonitorWidget::ColumnCount] = {
    {"Name", JobInfo::JobName, "Error"},
    {"Host", JobInfo::HostName, "Error"},
    {"PID", JobInfo::PID, "Error"},
    {"Merge", JobInfo::Merge_Name, ""},
    {"Model", JobInfo::ModelName, ""},
    {"Status", JobInfo::Status, ""},
    {"Process", JobInfo::Current, ""},
    {"Result", JobInfo::Result, ""},
    {"Start date", JobInfo::StartDate, ""},
    {"End date", JobInfo::EndDate, ""},
    {"Run time", JobInfo::ElapsedTime, ""},
    {"Percent", JobInfo::Percent, ""},
    {"Comments", JobInfo::Comments, ""},
};

// A record's text under `key`, empty when it has none; the record is not
// changed (a row shows a missing entry as its column's filler).
std::string entry(DataStore& record, const char* key)
{
    return record.value_exists(key) ? record.value_get(key, "") : std::string();
}

constexpr int kLargestPID = 9999999;
// The most of one job file the summary view shows.
constexpr qint64 kMaxFileShown = 1 << 20;
constexpr const char* kShowSummary = "Show job summary";
constexpr const char* kEndedUnheard = "The job's process ended without a final message.";

std::string joined(const std::vector<std::string>& lines, const char* separator)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? separator : "") + lines[i];
    return text;
}

// The text of a job file that a job record names (its summary or details
// file, in the month folders under `folder` of a data root), or why it is
// not shown. The record comes from the network: only a file of this host,
// inside that folder of one of this user's data roots, is read, and only
// its first part.
std::string jobFileText(const std::string& path, const char* folder, bool localJob, const char* whenEmpty)
{
    if (path.empty()) return "(the job names no such file)";
    if (!localJob) return "(on the job's host; only files of this host are shown)";
    std::string text;
    int64_t size = 0;
    const std::string refused = FinishedJobs::file_read(path, folder, kMaxFileShown, text, size);
    if (!refused.empty()) return refused;
    if (text.empty()) return whenEmpty;
    if (size > kMaxFileShown)
        text += "\n(the first " + std::to_string(kMaxFileShown) + " of " + std::to_string(size) + " bytes)";
    return text;
}

// A command line of the process table as one text.
QString commandText(const std::vector<std::string>& arguments)
{
    QStringList words;
    for (const std::string& argument : arguments) words << QString::fromStdString(argument);
    return words.join(QLatin1Char(' '));
}

// Why the local process `pid` may not be ended from here, or empty when it
// is a batch job of this program's executable (this program run with
// "SingleCPU") that this user started, other than this window's own; then
// `commandLine` gets its command line. Process ids in job records come from
// the network, and an id is given to another process once its own has
// ended: only the process table tells what the id is now.
QString processRefusal(int pid, QString& commandLine)
{
    if (pid == QCoreApplication::applicationPid()) return QStringLiteral("Process %1 is this window's own process.").arg(pid);
    const ProcessCheck check = process_check(pid);
    switch (check.state) {
    case ProcessState::Gone: return QStringLiteral("Process %1 is not running on this host.").arg(pid);
    case ProcessState::OtherUser:
        return QStringLiteral("Process %1 belongs to another user: only your own jobs can be ended.").arg(pid);
    case ProcessState::NotAProcess: return QStringLiteral("%1 is not the id of a job's process.").arg(pid);
    case ProcessState::Unreadable:
        return QStringLiteral("Process %1 cannot be checked: its program cannot be read.").arg(pid);
    case ProcessState::OtherProgram:
        return QStringLiteral("Process %1 is not a job of this program: it runs %2.")
            .arg(pid)
            .arg(QString::fromStdString(check.program));
    case ProcessState::ThisProgram:
        commandLine = commandText(check.arguments);
        if (process_is_batch_job(check)) return QString();
        return QStringLiteral("Process %1 is not a batch job of this program: it runs \"%2\".")
            .arg(pid)
            .arg(commandLine);
    case ProcessState::Unknown: break;
    }
    return QStringLiteral("Process %1 cannot be checked on this system.").arg(pid);
}

}  // namespace

std::string JobMonitorWidget::jobKey(DataStore& record)
{
    // The id (digits only) ends at "@", the host's length bounds the host,
    // and the start date is the rest: no two jobs share a key.
    const std::string host = entry(record, JobInfo::HostName);
    return entry(record, JobInfo::PID) + "@" + std::to_string(host.size()) + ":" + host +
           entry(record, JobInfo::StartDate);
}

bool JobMonitorWidget::usersJob(DataStore& record)
{
    const std::string root = entry(record, Hdr::VelmoraPath);
    const std::string summary = entry(record, JobInfo::SummaryFile);
    // Another program's run (the cluster worker's) names neither.
    if (root.empty() && summary.empty()) return true;
    VelmoraAppData& appData = VelmoraAppData::instance();
    return appData.pathList_names(root) || appData.pathList_names(summary);
}

std::string JobMonitorWidget::listedKey(const std::string& pid)
{
    std::string key;
    int64_t at = -1;
    bool local = false;
    for (const auto& [k, record] : m_records) {
        if (!record || entry(*record, JobInfo::PID) != pid || !m_rows.count(k)) continue;
        const bool here = MergeJobs::ranOnThisHost(record);
        const int64_t row = m_rows.at(k);
        if (key.empty() || (here && !local) || (here == local && row > at)) {
            key = k;
            at = row;
            local = here;
        }
    }
    return key;
}

bool JobMonitorWidget::pidText(const std::string& pid)
{
    if (pid.empty() || pid.size() > 7 || pid[0] == '0') return false;
    for (const char c : pid)
        if (c < '0' || c > '9') return false;
    return std::stoi(pid) <= kLargestPID;
}

bool JobMonitorWidget::sameJob(DataStore& heard, DataStore& update)
{
    // A process id is given again only to a later process.
    return entry(update, JobInfo::HostName) == entry(heard, JobInfo::HostName) &&
           entry(update, JobInfo::StartDate) == entry(heard, JobInfo::StartDate);
}

bool JobMonitorWidget::finishedBefore(DataStore& heard, DataStore& update)
{
    if (entry(heard, JobInfo::Status) != JobInfo::Finished || !sameJob(heard, update)) return false;
    // A job may say "Finished" before its outcome is decided: its last word,
    // which carries the outcome, is still heard.
    return !entry(heard, JobInfo::Result).empty() || entry(update, JobInfo::Status) != JobInfo::Finished;
}

bool JobMonitorWidget::jobProcess(const std::shared_ptr<DataStore>& update)
{
    if (!update || entry(*update, JobInfo::HostName) != QHostInfo::localHostName().toStdString()) return true;
    // Only this program's batch jobs call themselves "Local": the cluster
    // worker's runs (its MPI tests among them) are another program's and
    // are listed as they are heard.
    if (entry(*update, JobInfo::Type) != JobInfo::Local) return true;
    bool number = false;
    const int64_t pid = QString::fromStdString(update->value_get(JobInfo::PID, "")).toLongLong(&number);
    if (!number || pid < 1) return false;
    const ProcessCheck check = process_check(pid);
    // Another user's job, or one this system cannot look at, may be a job.
    if (check.state != ProcessState::Gone) return process_may_be_batch_job(check);
    // A job that ended before it was first heard: its summary tells.
    if (entry(*update, JobInfo::Status) != JobInfo::Finished) return false;
    std::string result;
    std::vector<std::string> comments;
    return FinishedJobs::summary_outcome(entry(*update, JobInfo::SummaryFile), entry(*update, JobInfo::ClassName),
                                         result, comments) &&
           result == entry(*update, JobInfo::Result);
}

JobMonitorWidget::JobMonitorWidget() : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    BoxLayoutWidget* top = addHBoxLayoutWidget(0, 3, 3);
    top->addPushButton(QStringLiteral("Reload table"), 0, this, SLOT(refresh()));
    top->addPushButton(QStringLiteral("Clear all job data"), 0, this, SLOT(clearAll()));
    top->addStretch(10);
    top->addLabel(QStringLiteral("Selected PID"), 0, Qt::AlignCenter);
    m_lePID = top->addLineEdit(QString(), 0);
    m_lePID->setMinimumWidth(80);
    // The id a kill is asked for, as typed: a text that is no process id is
    // refused under the field's label.
    checkCountOnAccept(m_lePID, QStringLiteral("Selected PID"), 1, kLargestPID);
    top->addPushButton(QStringLiteral("Kill Selected PID"), 0, this, SLOT(killSelectedPID()));
    top->addPushButton(QString::fromLatin1(kShowSummary), 0, this, SLOT(showSelectedSummary()));

    m_jobs = std::make_shared<Table>("jobs", 0);
    for (int c = 0; c < ColumnCount; ++c) m_columns[c] = m_jobs->column_add(kCells[c].header, ColumnType::Text);

    m_tableWidget = new SimpleTableWidget;
    addWidget(m_tableWidget, 10);
    auto* summary = new QAction(QString::fromLatin1(kShowSummary), m_tableWidget);
    m_tableWidget->addAction(summary);
    m_tableWidget->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(summary, SIGNAL(triggered()), this, SLOT(showCurrentRowSummary()));
    // Column widths from every row, so that a row shown alone sizes its
    // columns as a whole showing would.
    m_tableWidget->horizontalHeader()->setResizeContentsPrecision(-1);
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    m_showTimer->setInterval(kShowIntervalMs);
    connect(m_showTimer, SIGNAL(timeout()), this, SLOT(rows_show()));
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(kCheckIntervalMs);
    connect(m_checkTimer, SIGNAL(timeout()), this, SLOT(processes_check()));
    m_checkTimer->start();
    refresh();
    Tools_Qt::adjustFontSize(this, -1, true);

    connect(IPC_Receiver::instance(), SIGNAL(ipc_jobupdate(std::shared_ptr<DataStore>)), this,
            SLOT(ipc_jobupdate(std::shared_ptr<DataStore>)));
    connect(m_tableWidget, SIGNAL(itemClicked(QTableWidgetItem*)), this, SLOT(handleItemClicked(QTableWidgetItem*)));
}

JobMonitorWidget::~JobMonitorWidget() = default;

void JobMonitorWidget::killSelectedPID()
{
    // 0 and negative ids would signal process groups.
    if (!fieldsAccepted(this)) return;
    const int pid = static_cast<int>(acceptedCount(m_lePID));
    // The table as heard so far.
    rows_show();
    QString commandLine;
    const QString refused = kill_refusal(pid, &commandLine);
    if (!refused.isEmpty()) {
        AskUser::instance().message(this, QStringLiteral("Delete process"), refused);
        return;
    }
    if (!AskUser::instance().question(this, QStringLiteral("Delete process"),
                                      QStringLiteral("OK to delete process %1 (%2)?").arg(pid).arg(commandLine)))
        return;
    // Updates go on arriving while the question stands open, and the job may
    // have ended and its id gone to another process: all is checked again.
    rows_show();
    const QString gone = kill_refusal(pid);
    const bool ended = gone.isEmpty() && Tools_Qt::process_kill(pid);
    std::cout << "JobMonitorWidget::killSelectedPID " << pid << (ended ? " ended" : " not ended") << std::endl;
    if (!ended) {
        AskUser::instance().message(this, QStringLiteral("Delete process"),
                                    gone.isEmpty() ? QStringLiteral("Process %1 could not be ended.").arg(pid) : gone);
        return;
    }
    const auto row = m_rows.find(listedKey(std::to_string(pid)));
    if (row == m_rows.end()) return;
    const uint64_t r = static_cast<uint64_t>(row->second);
    for (const Column c : {ColStatus, ColProcess, ColResult}) m_jobs->putString(r, m_columns[c], "Halted");
    m_jobs->putString(r, m_columns[ColPercent], "0");
    table_show();
}

QString JobMonitorWidget::kill_refusal(int pid, QString* commandLine)
{
    const auto record = m_records.find(listedKey(std::to_string(pid)));
    if (record == m_records.end() || !record->second)
        return QStringLiteral("No job with the process id %1 is listed: only the jobs of the table can be ended.")
            .arg(pid);
    if (!MergeJobs::ranOnThisHost(record->second))
        return QStringLiteral("Process %1 is a job of the host %2: only jobs of this host (%3) can be ended here.")
            .arg(pid)
            .arg(QString::fromStdString(record->second->value_get(JobInfo::HostName, "")))
            .arg(QHostInfo::localHostName());
    QString line;
    const QString refused = processRefusal(pid, line);
    if (commandLine) *commandLine = line;
    return refused;
}

void JobMonitorWidget::handleItemClicked(QTableWidgetItem*)
{
    // The current cell's row, which a click has just made current.
    const int row = m_tableWidget->currentIndex().row();
    if (row < 0 || row >= m_jobs->row_count()) return;
    m_lePID->setText(QString::fromStdString(m_jobs->getString(static_cast<uint64_t>(row), m_columns[ColPID])));
}

void JobMonitorWidget::ipc_jobupdate(std::shared_ptr<DataStore> ds)
{
    if (!ds || !ds->value_exists(JobInfo::PID)) return;
    const std::string pid = ds->value_get(JobInfo::PID, "");
    // A job is a process: an id that is not one could never be checked or
    // ended, and would read "Running" for ever.
    if (!pidText(pid)) return;
    // The jobs of other people's data roots are theirs to follow.
    if (!usersJob(*ds)) {
        ipc_log() << "JobMonitorWidget: job " << pid << " of "
                  << name_printable(entry(*ds, JobInfo::HostName)) << " is of no data root of yours: not listed"
                  << std::endl;
        return;
    }
    const std::string key = jobKey(*ds);
    const auto heard = m_records.find(key);
    const bool listed = heard != m_records.end() && heard->second;
    // A job that finished keeps its outcome: whatever is heard of it later
    // (a replay, a forged message) is dropped.
    if (listed && finishedBefore(*heard->second, *ds)) return;
    // A job first heard from this host must be a job's process: any process
    // can send such a message, and a row for another process would read
    // "Running" for ever.
    if (!listed && !jobProcess(ds)) {
        ipc_log() << "JobMonitorWidget: process " << pid << " of this host is no job: update dropped" << std::endl;
        return;
    }
    if (m_rows.find(key) == m_rows.end()) m_rows.emplace(key, m_jobs->addRow());
    pending_sweep(ds);
    m_records[key] = std::move(ds);
    m_unshown.insert(key);
    // A flood of new ids is trimmed before it is shown, so that what is kept
    // stays bounded.
    if (m_rows.size() >= 2 * kMaxJobs) {
        rows_show();
        return;
    }
    if (!m_showTimer->isActive()) m_showTimer->start();
}

void JobMonitorWidget::rows_show()
{
    m_showTimer->stop();
    const bool trimmed = rows_trim();
    if (!trimmed && m_unshown.empty()) return;
    std::vector<int64_t> rows;
    for (const std::string& pid : m_unshown) {
        row_fill(pid);
        rows.push_back(m_rows.at(pid));
    }
    if (trimmed) {
        table_show();
    } else {
        // Only these rows changed: the widget writes them (and appends the
        // new ones) alone, which shows what the whole table would.
        m_tableWidget->setTableRows(rows, true);
        for (const std::string& pid : m_unshown) tooltip_set(pid);
    }
    m_unshown.clear();
}

bool JobMonitorWidget::rows_trim()
{
    if (m_rows.size() <= kMaxJobs) return false;
    const int64_t first = static_cast<int64_t>(m_rows.size() - kMaxJobs);
    std::vector<int64_t> kept;
    for (int64_t r = first; r < m_jobs->row_count(); ++r) kept.push_back(r);
    // Rows keep what they show ("Halted" too); the ids that go are forgotten.
    m_jobs = m_jobs->select_row_list(kept);
    for (auto row = m_rows.begin(); row != m_rows.end();) {
        if (row->second >= first) {
            row->second -= first;
            ++row;
            continue;
        }
        m_records.erase(row->first);
        m_unshown.erase(row->first);
        row = m_rows.erase(row);
    }
    ipc_log() << "JobMonitorWidget: " << first << " of the oldest jobs left the table" << std::endl;
    return true;
}

void JobMonitorWidget::row_fill(const std::string& pid)
{
    const auto row = m_rows.find(pid);
    const auto record = m_records.find(pid);
    if (row == m_rows.end() || record == m_records.end() || !record->second) return;
    if (row->second < 0 || row->second >= m_jobs->row_count()) return;
    DataStore& job = *record->second;
    const uint64_t r = static_cast<uint64_t>(row->second);
    for (int c = 0; c < ColumnCount; ++c) {
        const std::string text =
            c == ColComments ? joined(job_comments(job), " | ") : job.value_get(kCells[c].key, kCells[c].absent);
        m_jobs->putString(r, m_columns[c], text);
    }
}

void JobMonitorWidget::tooltip_set(const std::string& pid)
{
    const auto row = m_rows.find(pid);
    const auto record = m_records.find(pid);
    if (row == m_rows.end() || record == m_records.end() || !record->second) return;
    QTableWidgetItem* item = m_tableWidget->item(static_cast<int>(row->second), ColComments);
    if (!item) return;
    // Escaped and kept as written: a job's text is never markup here.
    QStringList lines;
    for (const std::string& line : job_comments(*record->second)) lines << QString::fromStdString(line).toHtmlEscaped();
    item->setToolTip(lines.isEmpty() ? QString()
                                     : QStringLiteral("<p style='white-space:pre-wrap'>") + lines.join("<br>") +
                                           QStringLiteral("</p>"));
}

void JobMonitorWidget::table_show()
{
    m_tableWidget->setTable(m_jobs, true, true);
    for (const auto& entry : m_rows) tooltip_set(entry.first);
}

std::string JobMonitorWidget::summary_text(const std::string& pid)
{
    if (pid.empty()) return "No job is selected: click a row of the table first.";
    auto record = m_records.find(pid);
    if (record == m_records.end()) record = m_records.find(listedKey(pid));
    if (record == m_records.end() || !record->second) return "No job with the process id " + pid + " has been heard.";
    DataStore& job = *record->second;
    std::string text;
    for (const Column c : {ColName, ColHost, ColPID, ColMerge, ColModel, ColStatus, ColResult, ColStartDate,
                           ColEndDate, ColRunTime})
        text += std::string(kCells[c].header) + ": " + job.value_get(kCells[c].key, kCells[c].absent) + "\n";
    const std::vector<std::string> comments = job_comments(job);
    text += comments.empty() ? "\nComments: none\n" : "\nComments:\n" + joined(comments, "\n") + "\n";
    const bool local = MergeJobs::ranOnThisHost(record->second);
    const std::string summaryPath = job.value_get(JobInfo::SummaryFile, "");
    text += "\nSummary file " + summaryPath + "\n" +
            jobFileText(summaryPath, "JobFiles", local, "(empty: the job writes its summary when it ends)") + "\n";
    const std::string detailsPath = job.value_get(JobInfo::DetailsFile, "");
    text += "\nDetails file " + detailsPath + "\n" +
            jobFileText(detailsPath, "JobDetails", local, "(empty)") + "\n";
    return text;
}

void JobMonitorWidget::summary_show(const std::string& pid)
{
    if (!m_summaryDialog) {
        m_summaryDialog = new QDialog(this);
        auto* layout = new QVBoxLayout(m_summaryDialog);
        m_summaryText = new QPlainTextEdit;
        m_summaryText->setReadOnly(true);
        m_summaryText->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_summaryText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        layout->addWidget(m_summaryText, 10);
        auto* close = new QPushButton(QStringLiteral("Close"));
        connect(close, SIGNAL(clicked()), m_summaryDialog, SLOT(close()));
        layout->addWidget(close, 0, Qt::AlignRight);
        m_summaryDialog->resize(800, 500);
    }
    // A job listed from its summary has no process id: its file names it.
    const auto record = m_records.find(pid);
    const std::string id = record != m_records.end() && record->second ? entry(*record->second, JobInfo::PID) : pid;
    const std::string file = record != m_records.end() && record->second
                                 ? entry(*record->second, JobInfo::SummaryFile)
                                 : std::string();
    m_summaryDialog->setWindowTitle(pidText(id) ? QStringLiteral("Job summary - PID ") + QString::fromStdString(id)
                                                : QStringLiteral("Job summary - ") +
                                                      QFileInfo(QString::fromStdString(file)).fileName());
    m_summaryText->setPlainText(QString::fromStdString(summary_text(pid)));
    m_summaryDialog->show();
    m_summaryDialog->raise();
    m_summaryDialog->activateWindow();
}

void JobMonitorWidget::showSelectedSummary() { summary_show(m_lePID->text().trimmed().toStdString()); }

void JobMonitorWidget::showCurrentRowSummary()
{
    const int row = m_tableWidget->currentIndex().row();
    if (row < 0 || row >= m_jobs->row_count()) {
        summary_show(std::string());
        return;
    }
    // The row's job, heard or listed from its summary.
    std::string key = m_jobs->getString(static_cast<uint64_t>(row), m_columns[ColPID]);
    for (const auto& [id, at] : m_rows)
        if (at == row) key = id;
    const auto record = m_records.find(key);
    if (record != m_records.end() && record->second && pidText(entry(*record->second, JobInfo::PID)))
        m_lePID->setText(QString::fromStdString(entry(*record->second, JobInfo::PID)));
    summary_show(key);
}

void JobMonitorWidget::refresh()
{
    if (m_showTimer) m_showTimer->stop();
    rows_trim();
    m_unshown.clear();
    for (const auto& entry : m_records) row_fill(entry.first);
    table_show();
}

void JobMonitorWidget::processes_check()
{
    for (auto& [key, record] : m_records) {
        if (!record || record->value_get(JobInfo::Status, "") != JobInfo::Running) continue;
        if (!MergeJobs::ranOnThisHost(record)) continue;
        const std::string pid = entry(*record, JobInfo::PID);
        bool number = false;
        const int64_t id = QString::fromStdString(pid).toLongLong(&number);
        if (!number || id < 1) continue;
        // Only an id that no longer runs this program tells: a process of
        // another user, or one that cannot be read, may still be the job.
        const ProcessCheck check = process_check(id);
        const ProcessState state = check.state;
        const bool otherProcess = state == ProcessState::Gone || state == ProcessState::OtherProgram ||
                                  state == ProcessState::NotAProcess ||
                                  (state == ProcessState::ThisProgram && !process_is_batch_job(check));
        if (!otherProcess) continue;
        // The record heard may be shared with other listeners: the row gets
        // a copy of its own.
        std::shared_ptr<DataStore> ended = record->clone();
        ended->value_set(JobInfo::Status, JobInfo::Finished);
        ended->value_set(JobInfo::Result, JobInfo::Failed);
        std::vector<std::string> comments = job_comments(*ended);
        comments.push_back(kEndedUnheard);
        ended->stringList_set(JobInfo::Comments, comments);
        ipc_log() << "JobMonitorWidget: process " << pid << " " << kEndedUnheard << std::endl;
        pending_sweep(ended);
        record = std::move(ended);
        m_unshown.insert(key);
    }
    if (!m_unshown.empty()) rows_show();
}

void JobMonitorWidget::history_show(const std::vector<std::string>& roots)
{
    const std::string host = QHostInfo::localHostName().toStdString();
    for (FinishedJobs::JobSummary& summary : FinishedJobs::recent_summaries(roots, kHistoryJobs)) {
        // Keyed by the summary file: no process id of a finished job is one
        // to look up or end.
        const std::string key = "summary:" + summary.path;
        if (m_rows.count(key)) continue;
        auto record = std::make_shared<DataStore>();
        // The name the job's live row showed; a summary that records none
        // is listed under its class.
        record->value_set(JobInfo::JobName, summary.jobName.empty() ? summary.className : summary.jobName);
        record->value_set(JobInfo::ClassName, summary.className);
        record->value_set(JobInfo::HostName, host);
        record->value_set(JobInfo::PID, "");
        record->value_set(JobInfo::Status, JobInfo::Finished);
        record->value_set(JobInfo::Result, summary.outcome ? summary.result : std::string());
        record->value_set(JobInfo::EndDate, summary.written);
        record->value_set(JobInfo::SummaryFile, summary.path);
        record->stringList_set(JobInfo::Comments, summary.comments);
        // The merge, where the job's record names one.
        for (const char* key : {"MergeName", JobInfo::Merge_Name}) {
            const std::string prefix = std::string("VALUE: ") + key + " = ";
            for (const std::string& line : summary.record)
                if (line.rfind(prefix, 0) == 0) record->value_set(JobInfo::Merge_Name, line.substr(prefix.size()));
        }
        m_rows.emplace(key, m_jobs->addRow());
        m_records[key] = std::move(record);
        m_unshown.insert(key);
    }
    rows_show();
}

int JobMonitorWidget::pending_sweep(const std::shared_ptr<DataStore>& record)
{
    if (!record || entry(*record, JobInfo::Status) != JobInfo::Finished ||
        entry(*record, JobInfo::Result) != JobInfo::Failed || !MergeJobs::ranOnThisHost(record))
        return 0;
    const std::string folder = entry(*record, JobInfo::PendingFolder);
    // The message names the folder: only one of the user's data roots, where
    // this program's runs write, is swept, whatever else it names.
    if (folder.empty() || !VelmoraAppData::instance().pathList_holds(folder, true)) return 0;
    const RootPath at = VelmoraAppData::root_path_of(folder);
    if (!VelmoraFileSystem::instance().dir_exists(at)) return 0;
    const int removed = PendingFiles::sweep(at);
    if (removed > 0)
        ipc_log() << "JobMonitorWidget: removed " << removed << " temporaries the job "
                  << entry(*record, JobInfo::PID) << " left in " << folder << std::endl;
    return removed;
}

void JobMonitorWidget::clearAll()
{
    m_rows.clear();
    m_records.clear();
    m_unshown.clear();
    m_jobs->set_row_count(0);
    refresh();
}

}  // namespace Tarnwick
