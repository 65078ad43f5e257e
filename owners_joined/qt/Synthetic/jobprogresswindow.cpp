#include "qt/Synthetic/jobprogresswindow.h"

#include "data/Job/job_base.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/processcheck.h"
#include "qt/Shared/finishedjobs.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/tools_qt.h"

#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

JobProgressWindow::JobProgressWindow(const QString& what, int64_t pid, const std::string& className)
    : QWidget(nullptr), m_pid(pid), m_className(className)
{
    setObjectName(QStringLiteral("JobProgressWindow"));
    setWindowTitle(what);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(what));
    m_bar = new QProgressBar;
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_bar);
    m_status = new QLabel(QStringLiteral("Starting \u2026"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(std::max(420, sizeHint().width()), sizeHint().height());

    connect(IPC_Receiver::instance(), SIGNAL(ipc_jobupdate(std::shared_ptr<DataStore>)), this,
            SLOT(ipc_jobupdate(std::shared_ptr<DataStore>)));
    connect(&m_timer, &QTimer::timeout, this, &JobProgressWindow::handleTimer);
    m_timer.start(2000);
}

QString JobProgressWindow::status() const { return m_status->text(); }

void JobProgressWindow::statusShow(const QString& text)
{
    m_status->setText(text);
    // A longer line wraps: the window grows to show it whole, a top-level
    // window's layout leaving the wrapped height out of its minimum.
    QLayout* box = layout();
    const int needed = box->hasHeightForWidth() ? box->totalHeightForWidth(width()) : box->totalSizeHint().height();
    if (needed > height()) resize(width(), needed);
}

void JobProgressWindow::ipc_jobupdate(std::shared_ptr<DataStore> record)
{
    // A message may come from any process: only this job's own count.
    if (!record || !MergeJobs::ranOnThisHost(record)) return;
    bool number = false;
    const int64_t pid = QString::fromStdString(record->value_get(JobInfo::PID, )).toLongLong(&number);
    if (!number || pid != m_pid || record->value_get(JobInfo::ClassName, ) != m_className) return;
    bool ok = false;
    const double percent = QString::fromStdString(record->value_get(JobInfo::Percent, )).toDouble(&ok);
    if (ok && std::isfinite(percent)) m_bar->setValue(static_cast<int>(std::clamp(percent, 0.0, 100.0)));
    const std::string summary = record->value_get(JobInfo::SummaryFile, );
    if (!summary.empty()) m_summaryPath = summary;
    if (record->value_get(JobInfo::Status, ) == JobInfo::Finished) {
        finish(record->value_get(JobInfo::Result, ), job_comments(*record));
        return;
    }
    if (m_ended) return;
    const std::string current = record->value_get(JobInfo::Current, );
    // The bar shows the percentage; the line the step the job names.
    statusShow(current.empty() ? QStringLiteral("Running")
                               : QStringLiteral("Running: %1").arg(QString::fromStdString(current)));
}

void JobProgressWindow::finish(const std::string& result, const std::vector<std::string>& comments)
{
    m_ended = true;
    m_timer.stop();
    if (result == JobInfo::Success) {
        m_bar->setValue(100);
        statusShow(QStringLiteral("Finished: Success"));
        return;
    }
    // A job that did not end well keeps the bar where it stopped.
    QString text = QStringLiteral("Finished: %1")
                       .arg(result.empty() ? QStringLiteral("no result given") : QString::fromStdString(result));
    if (!comments.empty()) text += QStringLiteral("\n") + QString::fromStdString(comments.front());
    statusShow(text);
}

void JobProgressWindow::handleTimer()
{
    if (m_ended || process_check(m_pid).state != ProcessState::Gone) return;
    // The job's final update may have been lost: its summary, which the
    // launcher writes before that update, records the end.
    std::string result;
    std::vector<std::string> comments;
    if (!m_summaryPath.empty() && FinishedJobs::summary_outcome(m_summaryPath, m_className, result, comments)) {
        finish(result, comments);
        return;
    }
    // Its last update may still be on its way; one that comes is shown.
    m_timer.stop();
    statusShow(QStringLiteral("The job's process has ended without telling its result; see the job monitor and the job's summary."));
}

JobProgressWindow* JobProgressWindow::launch(const std::shared_ptr<DataStore>& record, const QString& what)
{
    if (!record) return nullptr;
    int64_t pid = 0;
    if (!Tools_Qt::launchSingleCPU(record, nullptr, &pid) || pid <= 0) return nullptr;
    auto* window = new JobProgressWindow(what, pid, record->value_get(Hdr::ClassName, ));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

}  // namespace Tarnwick
