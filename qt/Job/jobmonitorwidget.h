#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QDialog;
class QLineEdit;
class QPlainTextEdit;
class QTableWidgetItem;
class QTimer;

namespace Tarnwick {

class DataStore;
class SimpleTableWidget;
class Table;

// The table of the batch jobs announced by inter-process messages, one row
// per job (its host, process id and start date: an id is given again to a
// later process, here or on another host) in the order the jobs were first
// heard, from every host the messages reach. Only the jobs of the user's
// data roots are listed: a job whose record names its data root
// ("VelmoraPath") or its summary file, and neither lies in one of the data
// roots of the user's list, is another user's and is left out; a run that
// names neither (the cluster worker's) is listed as heard. It follows the process's
// message receiver by itself and needs nothing from its host window. Each
// cell shows the text the job wrote, as plain text. Updates are kept as they
// arrive and shown together, `kShowIntervalMs` after the first one not yet
// shown (rows_show): a job that reports many times in that time costs one
// writing of its row, whatever the rate of its messages. The table keeps
// the `kMaxJobs` jobs heard last; older ones leave it. "Kill Selected PID"
// ends the process of a listed job of this host after asking, when this
// machine's process table shows it as a batch job of this program ("SingleCPU")
// that this user started, and otherwise says why not; the question names
// the process as the process table shows it, not as a message does. The
// job's row then reads "Halted" until "Reload table" or the job's
// next update. The last column shows the job's comments (the reasons of a
// failure, warnings), all of them one per line in the cell's tooltip; "Show
// job summary" (a button for the selected id, and the table's context menu)
// shows the job, its comments and its summary and details files in a
// read-only text view. The files are read
// only for jobs of this host, and only inside the "JobFiles" and "JobDetails"
// folders of this user's data roots. A job of this host still "Running"
// whose process is no longer this program (killed, crashed: its id is gone
// or another program's) has ended without a final message: every
// `kCheckIntervalMs` the process table is asked, and such a row reads
// "Finished", "Failed", with the comment "The job's process ended without a
// final message."
//
// Messages come late, twice or out of order, from any process: a job heard
// as finished keeps its outcome (every later update of the same job is
// dropped, "Finished" ones too, once a "Result" was heard), an update whose "PID" is not a process id
// is dropped, and so is the first update of a job of this host whose
// process is no batch job of this program (`jobProcess`). A listed job of
// this host whose id comes to name another process reads as ended.
class JobMonitorWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    JobMonitorWidget();
    ~JobMonitorWidget() override;

    // The columns of the jobs table, in order.
    enum Column {
        ColName,
        ColHost,
        ColPID,
        ColMerge,
        ColModel,
        ColStatus,
        ColProcess,
        ColResult,
        ColStartDate,
        ColEndDate,
        ColRunTime,
        ColPercent,
        ColComments,
        ColumnCount
    };

    // How long updates gather before they are shown, and the most ids listed.
    static constexpr int kShowIntervalMs = 250;
    static constexpr size_t kMaxJobs = 2000;
    // How often the jobs of this host shown running are looked up.
    static constexpr int kCheckIntervalMs = 2000;

    // The key of a job's row: its process id, host and start date.
    static std::string jobKey(DataStore& record);
    // Whether the job is of the user's data roots, as said above.
    static bool usersJob(DataStore& record);
    // The key of the listed job of process id `pid`: this host's before
    // another host's, the one heard last among them; empty when none is
    // listed.
    std::string listedKey(const std::string& pid);
    // Writes the row of `key` from its stored record; nothing when the job
    // has no row or no record.
    void row_fill(const std::string& key);
    // Hands the whole jobs table to the table widget (an update shows its
    // row only).
    void table_show();
    // What "Show job summary" shows for the job of the key (or of the
    // process id, as listedKey finds it): the job, its comments, and the
    // text of its summary and details files (or why a file is not shown).
    std::string summary_text(const std::string& pid);
    // Opens (or raises) the job summary view on that job.
    void summary_show(const std::string& pid);
    // Why "Kill Selected PID" may not end `pid`, or empty when it may: the id
    // must be a listed job of this host, a batch job of this program as this
    // user. `commandLine` (given) gets the process's command line.
    QString kill_refusal(int pid, QString* commandLine = nullptr);
    // Whether the text is a process id as a job sends it: a decimal number
    // from 1 to 9999999, without sign, blanks or leading zeros.
    static bool pidText(const std::string& pid);
    // Whether `update` is of the job heard in `heard`: same host and start
    // date (a later job may have been given the same id).
    static bool sameJob(DataStore& heard, DataStore& update);
    // Whether `update` would change a job heard as finished (`heard`): it
    // is of the same job, and is no "Finished" one that brings the outcome
    // the job had not told yet.
    static bool finishedBefore(DataStore& heard, DataStore& update);
    // Whether the process of a job update may be a job: true for another
    // host's job (which cannot be looked at) and, on this host, for a
    // process that runs as a batch job of this program (or that another
    // user runs, or that cannot be checked), and for a "Finished" update of
    // a process that has ended whose summary records the outcome it tells.
    static bool jobProcess(const std::shared_ptr<DataStore>& update);

    // Lists the summaries of the jobs that ended in the data roots
    // (FinishedJobs::recent_summaries, the newest `kHistoryJobs`), newest
    // first, before the jobs heard: the jobs that ran while no window
    // listened. Each row reads as the job's final message would (class,
    // this host, "Finished", the outcome and comments, the summary's time as
    // its end date), without a process id; "Show job summary" shows its
    // summary file.
    void history_show(const std::vector<std::string>& roots);
    static constexpr size_t kHistoryJobs = 50;

    // A job of this host that ended without its work ("Failed", heard or
    // found ended) may have left the temporaries of its files in its
    // "PendingFolder": that folder is swept (PendingFiles::sweep, which
    // removes only what no live process holds) when it is one of the
    // user's data roots or lies in one, links resolved; a message may name
    // any folder, and is not trusted with others. How many temporaries went.
    static int pending_sweep(const std::shared_ptr<DataStore>& record);

    std::shared_ptr<Table> m_jobs;
    int32_t m_columns[ColumnCount] = {};
    // Job key (jobKey, or "summary:<file>" for a job listed from its
    // summary) to row of the jobs table; every key has a row.
    std::map<std::string, int64_t> m_rows;
    // Job key to the last record heard for it.
    std::map<std::string, std::shared_ptr<DataStore>> m_records;
    // Keys whose last record is not shown yet.
    std::set<std::string> m_unshown;
    SimpleTableWidget* m_tableWidget = nullptr;
    QLineEdit* m_lePID = nullptr;
    // The job summary view, made on first use.
    QDialog* m_summaryDialog = nullptr;
    QPlainTextEdit* m_summaryText = nullptr;
    // Runs processes_check; tests that list made-up ids stop it.
    QTimer* m_checkTimer = nullptr;

public Q_SLOTS:
    void killSelectedPID();
    void handleItemClicked(QTableWidgetItem* item);
    void ipc_jobupdate(std::shared_ptr<DataStore> ds);
    // Shows the records heard since the last showing, in one pass over the
    // view, and lets the oldest ids beyond `kMaxJobs` go.
    void rows_show();
    // Writes every row again from the stored records (undoing "Halted").
    void refresh();
    void clearAll();
    // Marks the jobs of this host shown running whose process is no longer
    // this program as ended without a final message, and shows them.
    void processes_check();
    // The summary of the job of the selected PID.
    void showSelectedSummary();
    // The summary of the job of the table's current row.
    void showCurrentRowSummary();

private:
    // The comments of the job of `key` as the tooltip of its comments cell.
    void tooltip_set(const std::string& key);
    // Keeps the newest `kMaxJobs` rows; true when rows went.
    bool rows_trim();

    QTimer* m_showTimer = nullptr;
};

}  // namespace Tarnwick
