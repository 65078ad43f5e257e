#pragma once

// What the windows say about finished batch jobs: the box that tells a job's
// outcome in the job's own words, and the job files (summary, details) that a
// job record names, read only where this user's jobs write them. GUI thread.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace Tarnwick {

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

}  // namespace FinishedJobs

}  // namespace Tarnwick
