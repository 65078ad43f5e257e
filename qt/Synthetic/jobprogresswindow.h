#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;

namespace Tarnwick {

class DataStore;

// A small window that follows one batch job this process started, named by
// its process id and class: a bar of the percentage that the job's updates
// broadcast, the step they name, and the job's end ("Finished: Success", or
// "Failed" with the job's first reason). Updates of any other process, class
// or host are not its job's. A job whose process is gone without a final
// update ends as its summary in the data root records it (an update may be
// lost on a busy machine), or is told so when there is none. It closes with
// its Close button.
class JobProgressWindow : public QWidget {
    Q_OBJECT
public:
    JobProgressWindow(const QString& what, int64_t pid, const std::string& className);

    QProgressBar* bar() const { return m_bar; }
    QString status() const;
    bool ended() const { return m_ended; }

    // Starts the job of `record` ("ClassName" set) as Tools_Qt::launchSingleCPU
    // does and, when it started, opens its progress window (deleted on
    // close). Null when nothing started.
    static JobProgressWindow* launch(const std::shared_ptr<DataStore>& record, const QString& what);

public Q_SLOTS:
    void ipc_jobupdate(std::shared_ptr<DataStore> record);
    void handleTimer();

private:
    // The line under the bar, the window grown to show it whole.
    void statusShow(const QString& text);
    // The end as told: the bar, the line, no more updates.
    void finish(const std::string& result, const std::vector<std::string>& comments);

    int64_t m_pid;
    std::string m_className;
    // The job's summary file, as its updates name it.
    std::string m_summaryPath;
    QProgressBar* m_bar = nullptr;
    QLabel* m_status = nullptr;
    bool m_ended = false;
    QTimer m_timer;
};

}  // namespace Tarnwick
