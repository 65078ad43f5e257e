#include "qt/Job/jobmonitorwidget.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QLabel>
#include <QLineEdit>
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
};

constexpr int kDefaultPID = -9999;
constexpr int kLargestPID = 9999999;

}  // namespace

JobMonitorWidget::JobMonitorWidget() : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    BoxLayoutWidget* top = addHBoxLayoutWidget(0, 3, 3);
    top->addPushButton(QStringLiteral("Reload table"), 0, this, SLOT(refresh()));
    top->addPushButton(QStringLiteral("Clear all job data"), 0, this, SLOT(clearAll()));
    top->addStretch(10);
    top->addLabel(QStringLiteral("Selected PID"), 0, Qt::AlignCenter);
    m_lePID = top->addLineEdit(QString(), 0);
    m_lePID->setMinimumWidth(80);
    top->addPushButton(QStringLiteral("Kill Selected PID"), 0, this, SLOT(killSelectedPID()));

    m_jobs = std::make_shared<Table>("jobs", 0);
    for (int c = 0; c < ColumnCount; ++c) m_columns[c] = m_jobs->column_add(kCells[c].header, ColumnType::Text);

    m_tableWidget = new SimpleTableWidget;
    addWidget(m_tableWidget, 10);
    refresh();
    Tools_Qt::adjustFontSize(this, -1, true);

    connect(IPC_Receiver::instance(), SIGNAL(ipc_jobupdate(std::shared_ptr<DataStore>)), this,
            SLOT(ipc_jobupdate(std::shared_ptr<DataStore>)));
    connect(m_tableWidget, SIGNAL(itemClicked(QTableWidgetItem*)), this, SLOT(handleItemClicked(QTableWidgetItem*)));
}

JobMonitorWidget::~JobMonitorWidget() = default;

void JobMonitorWidget::killSelectedPID()
{
    const int pid = Tools_Qt::readIntClamped(m_lePID, kDefaultPID, kDefaultPID, kLargestPID);
    // 0 and negative ids would signal process groups.
    if (pid < 1) return;
    if (!AskUser::instance().question(this, QStringLiteral("Delete process"),
                                      QStringLiteral("OK to delete process %1?").arg(pid)))
        return;
    // The rows are marked whatever the outcome: the process may be gone
    // already, or belong to another host.
    const bool ended = Tools_Qt::process_kill(pid);
    std::cout << "JobMonitorWidget::killSelectedPID " << pid << (ended ? " ended" : " not ended") << std::endl;
    const int64_t rows = m_jobs->row_count();
    for (int64_t r = 0; r < rows; ++r) {
        if (m_jobs->getInt32(static_cast<uint64_t>(r), m_columns[ColPID]) != pid) continue;
        for (const Column c : {ColStatus, ColProcess, ColResult})
            m_jobs->putString(static_cast<uint64_t>(r), m_columns[c], "Halted");
        m_jobs->putString(static_cast<uint64_t>(r), m_columns[ColPercent], "0");
    }
    table_show();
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
    if (pid.empty()) return;
    auto row = m_rows.find(pid);
    if (row == m_rows.end()) row = m_rows.emplace(pid, m_jobs->addRow()).first;
    m_records[pid] = std::move(ds);
    row_fill(pid);
    // Only this row changed: the widget writes it (or appends it) alone, which
    // shows what the whole table would, at the cost of one row.
    m_tableWidget->setTableRow(row->second, true);
}

void JobMonitorWidget::row_fill(const std::string& pid)
{
    const auto row = m_rows.find(pid);
    const auto record = m_records.find(pid);
    if (row == m_rows.end() || record == m_records.end() || !record->second) return;
    if (row->second < 0 || row->second >= m_jobs->row_count()) return;
    DataStore& job = *record->second;
    const uint64_t r = static_cast<uint64_t>(row->second);
    for (int c = 0; c < ColumnCount; ++c) m_jobs->putString(r, m_columns[c], job.value_get(kCells[c].key, kCells[c].absent));
}

void JobMonitorWidget::table_show()
{
    m_tableWidget->setTable(m_jobs, true, true);
}

void JobMonitorWidget::refresh()
{
    for (const auto& entry : m_records) row_fill(entry.first);
    table_show();
}

void JobMonitorWidget::clearAll()
{
    m_rows.clear();
    m_records.clear();
    m_jobs->set_row_count(0);
    refresh();
}

}  // namespace Tarnwick
