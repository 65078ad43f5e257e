#pragma once

// What the windows say about finished batch jobs: the box that tells a job's
// outcome in the job's own words, and the job files (summary, details) that a
// job record names, read only where this user's jobs write them. GUI thread.

#include "data/Shared/dataroot.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Tarnwick {

class DataStore;
class OneBoxAtATime;

namespace FinishedJobs {

// The job's comment lines as lines of a box, after a blank line: the first
// 12, each cut at 400 characters, then how many more there are. Empty when
// there are none.
QString commentsText(const std::vector<std::string>& comments);
// "Failed: <class name>" ("The job" for an empty one), then its reasons, or
// that it gave none.
QString failedText(const std::string& className, const std::vector<std::string>& comments);
// A box over `parent` showing `text` as plain text: the warning "Job failed"
// when `failed`, else an information box titled `title`. While a box of
// `boxes` is up, none is opened.
void show(OneBoxAtATime& boxes, QWidget* parent, bool failed, const QString& title, const QString& text);

// A job update heard by a window that starts jobs (the launcher, the main
// window): when it is the final message of a job that this process started
// (that process id for that class on this host, `Tools_Qt::startedJob_held`)
// and the job failed, the failure is told once in the "Job failed" box, with
// the outcome the job's summary in the data root records (else the
// message's). Other messages, which any process can send, say nothing. True
// when the job was this process's and ended.
bool started_job_update(OneBoxAtATime& boxes, QWidget* parent, const std::shared_ptr<DataStore>& record);

// A job file that a job record names: a ".txt" file in a month folder of
// `folder` ("JobFiles" or "JobDetails") of one of this user's data roots,
// and a plain file there. Job records come from the network: no other path
// is read. Empty when the file was read (its first `maxBytes` bytes into
// `text`, its whole size into `size`), else why not, in parentheses.
std::string file_read(const std::string& path, const char* folder, int64_t maxBytes, std::string& text,
                      int64_t& size);

// The outcome that the summary file of a job of `className` records
// ("JobFiles", named "<className>_..."; job_summary_outcome). False (nothing
// set) when no such file can be read or it records no outcome.
bool summary_outcome(const std::string& path, const std::string& className, std::string& result,
                     std::vector<std::string>& comments);

// A summary file of the job launcher as it stands once the job has ended:
// its job's record (the lines of the record's contents dump) and the
// outcome that closes it, when it records one (job_summary_outcome).
struct JobSummary {
    std::string path;
    // The job's class (the summary's first line) and when the summary was
    // written, local time as job records give dates (set by recent_summaries).
    std::string className;
    // The job's name that its summary records (job_summary_name): the name
    // its updates gave the job monitor; empty where it records none.
    std::string jobName;
    std::string written;
    std::vector<std::string> record;
    bool outcome = false;
    std::string result;
    std::vector<std::string> comments;
};

// Reads the summary of a job of `className` at `path`: a plain ".txt" file
// named "<className>_..." in a month folder of "JobFiles" of the data root
// `root` (a window's own), its first bytes at most. False when there is no
// such file or it is not written whole: the launcher makes it empty when
// the job starts and writes it at the job's end.
bool summary_read(const DataRoot& root, const std::string& path, const std::string& className,
                  JobSummary& summary);

// Whether the summary's record holds the value `value` under `key` (an
// entry of the record itself, not of a child record).
bool summary_records(const JobSummary& summary, const std::string& key, const std::string& value);

// The summaries in the data root `root` that the run of the finished-job
// record may have left, newest first: summaries of the record's class
// ("ClassName") in the month folders of "JobFiles" of this month and the
// one before (the newest few of each), whose record holds every entry of
// the message's record and whose outcome is the message's ("Result"; its
// comments are the summary's). Entries of empty text and empty child
// records of the message are no claim (a reader's defaults); the outcome
// and the comments are not part of the record in the summary. The record
// comes from the network; the files are the data root's own.
std::vector<JobSummary> summaries_of_run(const DataRoot& root, const std::shared_ptr<DataStore>& record);

// The summaries of the jobs that ended in the data roots, newest first (by
// when they were written), at most `most`: those of every class in the
// month folders of "JobFiles" of this month and the one before, each read
// as summary_read does (a running job's empty summary is none). The jobs a
// window did not hear because it was closed.
std::vector<JobSummary> recent_summaries(const std::vector<std::string>& roots, size_t most);

}  // namespace FinishedJobs

}  // namespace Tarnwick
