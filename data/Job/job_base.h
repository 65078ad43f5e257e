#pragma once

#include "data/Job/jobrecord.h"
#include "data/Shared/velmora.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class DataStore;
class PendingFile;

namespace JobInfo {
// The job's free comment lines (the reasons of a failure, warnings), a
// string list in its status messages and in its finished message.
inline constexpr const char* Comments = "Comments";
// The job's summary file (under "JobFiles") and details file (under
// "JobDetails"), named by the launcher in the job's status messages.
inline constexpr const char* SummaryFile = "SummaryFile";
inline constexpr const char* DetailsFile = "DetailsFile";
// The folder where a job claims the temporaries of its files (PendingFiles):
// the job monitor sweeps it once the job has ended without its work.
inline constexpr const char* PendingFolder = "PendingFolder";
// The process that launched the job, in the job's record (and so in its
// summary and its finished message): the window that started the job tells
// its outcome, the other windows of its merge only follow what it changed.
inline constexpr const char* StartedBy = "StartedBy";
}  // namespace JobInfo

// The comment lines of a job record ("Comments"); none when absent.
std::vector<std::string> job_comments(DataStore& record);

// The local time now as "%m/%d/%y %H:%M", the form of the dates of job
// records ("StartDate", "EndDate") and of the models' "UpdateTime".
std::string date_time_now_text();

// The base of every batch job. A job runs alone in its own process (started
// with "SingleCPU") on the main thread; while it runs it keeps an information
// record about itself (status, step, percentage, elapsed time, host, dates)
// and broadcasts it as an "Event_JobUpdate" message at every progress call,
// so that the job monitor and the merge windows can follow it. It also
// collects log lines and the job's lists of changed columns and comments.
// Destroying a job sends its last status ("Finished", "100"), unless the
// job is a worker of another job (`m_finishOnDestroy` cleared): the monitor
// then sees the one job finish once.
//
// Information keys (JobInfo): "Status", "HostName", "StartDate", "Percent",
// "ElapsedTime", "PID", "Type" from construction; "Merge_Name", "ModelName",
// "MergeGeometryModified" and the options' "VelmoraPath" from `launch`; "ClassName",
// "SummaryFile" and "DetailsFile" from the launcher;
// "JobName", "Current", "EndDate", "Result" from the job.
//
// Threads: the information record and the two lists are guarded, so that the
// error reporter's exit hook may send the failed status from any thread; the
// other operations belong to one thread at a time.
class Job_Base {
public:
    Job_Base();
    // Finishes the record and sends it (with `m_finishOnDestroy`), then saves
    // the details lines.
    virtual ~Job_Base();

    // The job's whole work.
    virtual void run() = 0;
    // A short text naming the job ("Execute flow").
    virtual std::string title() = 0;

    // Keeps the options (a new empty record when null), fills the merge and
    // model entries and runs the job. Called once, by the launcher.
    void launch(const std::shared_ptr<DataStore>& options);

    // ---- progress (each call sends one status message) ------------------------
    void setCurrent(const std::string& text);
    // "Percent" := the value with "%f".
    void setPercent(double percent);
    void setJobName(const std::string& name);
    // Closes the record ("Status" "Finished", "Percent" "100", "EndDate", an
    // empty "Current") and sends it.
    void finish();
    void sendStatus();

    // ---- the information record, without sending -----------------------------
    // After a failed save (save_failed) or once the job is being ended from
    // outside (result_terminated) before its work was whole, "Result" stays
    // "Failed".
    void info_set(const std::string& key, const std::string& value);
    // Empty when absent.
    std::string info_get(const std::string& key) const;
    std::map<std::string, std::string> info() const;
    void update_elapsed();
    // "Result" "Success": the job did its work.
    void result_success();
    // "Result" "Failed", with the reason as one comment line, also printed:
    // the end of a job that could not do its work (it still finishes
    // normally).
    void result_failed(const std::string& reason);
    // The record asked for work that came to nothing (no such column, no
    // traces, an empty source): "Result" "Failed" with the comment
    // "nothing to do: <why>". Such a job writes nothing.
    void result_nothing_to_do(const std::string& why);
    // The job is being ended from outside (a signal): "Result" "Failed" for
    // good, with the reason as a comment line, also printed. Safe from any
    // thread. Once the job's work is whole (`result_work_whole`) the reason
    // is only a comment.
    void result_terminated(const std::string& reason);
    // "Result" "Success" for a job whose work now stands whole in the data
    // root and cannot be taken back (a merge moved into its place and
    // opened): an ending signal that came while it finished, or comes
    // later, leaves the result as the data root has it, and the summary
    // says so. Not after a failed save.
    void result_work_whole();
    // Whether `result_work_whole` was called.
    bool workWhole() const;
    bool terminated() const;
    // Records "Result" "Failed", closes the record like `finish` and sends it:
    // the last word of a job whose process ends early.
    void sendFailedStatus();
    // A save of the job's results (a model, a column, a table, an export
    // file) failed: "Result" "Failed" for good, and the path is kept when it
    // is the first (said once, with why it failed in the words of
    // `VelmoraFileSystem::failure_reason`, as a comment line and on standard
    // output; the reason is best asked on the thread of the failed save,
    // right after it). A save given a path that names nothing (a look-up
    // that refused its name, or a link out of the data root) failed as
    // well, and is said as "(unnamed file)" or with the link's refusal.
    // The launcher names the path in the summary and ends the process with a
    // failure. Safe from any thread.
    void save_failed(const RootPath& path);
    // save_failed(path) when `saved` is false; answers `saved`.
    bool save_check(bool saved, const RootPath& path);
    // False, after telling it, when the output file of `pending` cannot be
    // written aside: what stands at its name refuses it ("<who> <refusal>;
    // nothing written"), or the save failed (save_failed of its target).
    bool pending_accepted(const PendingFile& pending, const std::string& who);
    // Whether a save failed (save_failed).
    bool saveFailed() const;
    // The path of the first failed save; names nothing while every save
    // worked, and when the first failed save was given no path.
    RootPath saveFailure() const;
    // The first failed save's path as it is said: its text, "(unnamed
    // file)" for a save given no path; empty while every save worked.
    std::string saveFailureText() const;
    // The option `key`, which names what the job makes, opens or writes
    // (DataStore::value_get_required); when the record lacks it, "Result"
    // "Failed" with the comment "<who>: the record names no <key>", and false.
    bool option_required(const std::string& key, std::string& value, const std::string& who);

    // ---- changed columns and comments (sent as "Modified" and "Comments") -------
    void modified_add(const std::string& column);
    void comment_add(const std::string& comment);
    std::vector<std::string> modified() const;
    std::vector<std::string> comments() const;

    // ---- details lines ----------------------------------------------------------
    // "<label>:    <value>".
    void log_value(const std::string& label, int64_t value, bool save);
    // Appends a one-blank line (blankLine), the local date and time
    // (timeStamp) and the text, in that order.
    void log_time(const std::string& text, bool timeStamp, bool blankLine, bool save);
    // Writes the details lines to the details file, replacing its contents;
    // the file is created on the first save. Nothing without lines or path.
    void save_log();

    // The job's options as its class declares them (`declared`, the class's
    // declaredOptions()): the way a job reads its record. A key the class
    // does not declare throws (JobRecord), so the run ends failed naming it.
    // The record given at launch, a new empty one before.
    JobRecord record(const JobOptions& declared);
    // The whole record, for what takes it whole (its dump in the details, a
    // copy handed to a worker or a child flow). It is had only as a constant:
    // its values and binary parts are read through `record`, as the class
    // declares them.
    const DataStore& record_whole() const;
    // A value the job writes back into its record (a count it settled on,
    // the settings its result was made with), for the dump and the record's
    // later readers.
    void record_note(const std::string& key, const std::string& value);
    void record_note(const std::string& key, double value);
    void record_note_count(const std::string& key, int64_t value);
    // The record a worker of the job, or a test, runs with (a new empty one
    // for null).
    void record_replace(std::shared_ptr<DataStore> record);
    // Started at construction; every elapsed-time text comes from it.
    Stopwatch m_clock;
    // Set by the launcher: the details file (under "JobDetails") and the log
    // file (under "JobFiles"), which the launcher fills from `m_logLines`.
    RootPath m_detailsPath;
    std::vector<std::string> m_detailsLines;
    RootPath m_logPath;
    std::vector<std::string> m_logLines;
    // Cleared in the worker objects of parallel flows, which are jobs of their
    // own but must not announce a second end of the job they work for.
    bool m_finishOnDestroy = true;

private:
    // The job's parameters: the execution record given at launch. Reached
    // only through the functions above, so that a job cannot read a value
    // its class does not declare.
    std::shared_ptr<DataStore> m_record;

    // The status message: every information entry as a text value, "Modified"
    // when not empty, "Comments" always.
    std::shared_ptr<DataStore> statusRecord() const;
    void closeRecord();

    mutable std::mutex m_stateMutex;
    std::map<std::string, std::string> m_info;
    std::vector<std::string> m_comments;
    std::vector<std::string> m_modified;
    bool m_saveFailed = false;
    RootPath m_saveFailure;
    bool m_terminated = false;
    std::string m_terminationReason;
    bool m_workWhole = false;
};

}  // namespace Tarnwick
