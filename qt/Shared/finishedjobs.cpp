#include "qt/Shared/finishedjobs.h"

#include "data/Job/job_base.h"
#include "data/Job/job_launch.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/oneboxatatime.h"
#include "qt/Shared/tools_qt.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iostream>
#include <ctime>

namespace Tarnwick {

namespace {

// The most comment lines a job box lists; the job monitor's summary of the
// job shows them all.
constexpr size_t kMaxBoxComments = 12;
constexpr size_t kMaxBoxCommentLength = 400;
// The most of a summary file read for its outcome.
constexpr int64_t kMaxSummaryBytes = 1 << 20;
// The newest summaries of one class looked at in each month folder: the run
// that has just ended wrote one of them.
constexpr int kSummariesLooked = 8;
// What frames the job's record in a summary (the record's contents dump).
constexpr const char* kDumpBegin = "DataStore::printContents BEGIN";
constexpr const char* kDumpEnd = "DataStore::printContents END";

// The lines of a text file as the job launcher writes it: every line ends
// with "\n", so the last piece is empty.
std::vector<std::string> textLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (const QString& line : QString::fromStdString(text).split('\n')) lines.push_back(line.toStdString());
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The job file "<root>/<folder>/<month>/<name>" as the file layer names it.
RootPath jobFile(const DataRoot& root, const char* folder, const QString& month, const QString& name)
{
    return root.path().child(folder, month.toStdString()).child(name.toStdString());
}

// Whether a plain file stands at the job file: the path is resolved beneath
// the data root, so a link on the way that leads out of it is not followed,
// and a link at the month folder or the file is refused.
bool jobFilePlain(const RootPath& file)
{
    auto& files = VelmoraFileSystem::instance();
    return file.valid() && !files.link_at(file.parent()) && !files.link_at(file) && files.plain_file_at(file);
}

// The first `maxBytes` bytes of the job file (UTF-8) and its whole size,
// through the file layer. False when no plain file is read there
// (`jobFilePlain`).
bool jobFileHead(const RootPath& file, int64_t maxBytes, std::string& text, int64_t& size)
{
    auto& files = VelmoraFileSystem::instance();
    if (!jobFilePlain(file)) return false;
    const int64_t whole = files.file_size(file);
    const uint64_t count = static_cast<uint64_t>(std::clamp<int64_t>(whole, 0, std::max<int64_t>(maxBytes, 0)));
    QByteArray bytes;
    if (count > 0) {
        bool ok = false;
        const std::shared_ptr<Buffer> head = files.buffer_read_range(file, 0, count, &ok);
        if (!ok || !head) return false;
        bytes = QByteArray(reinterpret_cast<const char*>(head->data()), static_cast<qsizetype>(count));
    }
    text = QString::fromUtf8(bytes).toStdString();
    size = whole;
    return true;
}

// The summaries of a month folder of "JobFiles" whose names start with
// `prefix` and end with ".txt": its plain files, links left out, newest
// first (by their modification time, in milliseconds), one name before
// another of the same time as the bytes sort them.
struct Listed {
    RootPath path;
    int64_t written = 0;
};
std::vector<Listed> newestFirst(const RootPath& month, const std::string& prefix)
{
    auto& files = VelmoraFileSystem::instance();
    std::vector<std::string> names;
    files.file_list(month, ".txt", names);
    std::vector<Listed> listed;
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0 || !path_name_stored(name)) continue;
        const RootPath file = month.child(name);
        if (files.link_at(file)) continue;
        const int64_t written = files.entry_time(file);
        if (written >= 0) listed.push_back({file, written});
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.written > b.written; });
    return listed;
}

RootPath monthFolder(const DataRoot& root, const std::string& month)
{
    return root.path().child("JobFiles", month);
}

// A class name that can only name files of its own class in a folder
// listing: letters, digits and "_".
bool className_usable(const std::string& name)
{
    return !name.empty() && name.size() <= 200 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// What a finished-job record claims of its run: its values of some text,
// its string lists and its child records that hold something; at the top
// not the outcome and the comments, which the launcher adds after the
// summary is written.
std::shared_ptr<DataStore> claims_of(DataStore& record, bool top)
{
    auto claims = std::make_shared<DataStore>();
    for (const std::string& key : record.value_keys()) {
        if (top && key == JobInfo::Result) continue;
        const std::string value = record.value_get(key, "");
        if (!value.empty()) claims->value_set(key, value);
    }
    for (const std::string& key : record.stringList_keys())
        if (!top || key != JobInfo::Comments) claims->stringList_set(key, record.stringList_get(key));
    for (const std::string& key : record.tree_keys()) {
        const std::shared_ptr<DataStore> child = claims_of(*record.tree_get(key), false);
        if (!child->value_keys().empty() || !child->stringList_keys().empty() || !child->tree_keys().empty())
            claims->tree_set(key, child);
    }
    return claims;
}

// Whether every line of `wanted` is in `lines`, in the same order.
bool inOrder(const std::vector<std::string>& wanted, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : wanted) {
        while (at < lines.size() && lines[at] != line) ++at;
        if (at == lines.size()) return false;
        ++at;
    }
    return true;
}

// The month folders a run that has just ended wrote its summary into: this
// month's, and last month's for a run that began then.
std::vector<std::string> recentMonths()
{
    const std::time_t now = std::time(nullptr);
    const std::string current = VelmoraAppData::month_folder_name(now);
    std::string previous = current;
    for (int day = 1; day <= 32 && previous == current; ++day)
        previous = VelmoraAppData::month_folder_name(now - static_cast<std::time_t>(day) * 86400);
    return {current, previous};
}

}  // namespace

QString FinishedJobs::commentsText(const std::vector<std::string>& comments)
{
    if (comments.empty()) return QString();
    QString text = QStringLiteral("\n");
    for (size_t i = 0; i < comments.size() && i < kMaxBoxComments; ++i) {
        QString line = QString::fromStdString(comments[i]);
        if (line.size() > static_cast<qsizetype>(kMaxBoxCommentLength))
            line = line.left(static_cast<qsizetype>(kMaxBoxCommentLength)) + QStringLiteral("...");
        text += QStringLiteral("\n") + line;
    }
    if (comments.size() > kMaxBoxComments)
        text += QStringLiteral("\n(%1 more; the job monitor's job summary lists them all)")
                    .arg(comments.size() - kMaxBoxComments);
    return text;
}

QString FinishedJobs::failedText(const std::string& className, const std::vector<std::string>& comments)
{
    const std::string jobName = className.empty() ? std::string("The job") : className;
    return QStringLiteral("Failed: ") + QString::fromStdString(jobName) +
           (comments.empty() ? QStringLiteral("\n\nThe job gave no reason; the job monitor shows its summary.")
                             : commentsText(comments));
}

void FinishedJobs::show(OneBoxAtATime& boxes, QWidget* parent, bool failed, const QString& title, const QString& text)
{
    // The box's own event loop delivers the next messages.
    boxes.show([&] {
        QMessageBox box(failed ? QMessageBox::Warning : QMessageBox::Information,
                        failed ? QStringLiteral("Job failed") : title, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        AskUser::run(box);
    });
}

bool FinishedJobs::started_job_update(OneBoxAtATime& boxes, QWidget* parent, const std::shared_ptr<DataStore>& record)
{
    // A message may come from any process: it only points at a job, and the
    // job is ours only when this process started that process id for that
    // class on this host.
    if (!record || record->value_get(JobInfo::Status, "") != JobInfo::Finished) return false;
    if (!MergeJobs::ranOnThisHost(record)) return false;
    bool number = false;
    const int64_t pid = QString::fromStdString(record->value_get(JobInfo::PID, "")).toLongLong(&number);
    const std::string className = record->value_get(JobInfo::ClassName, "");
    if (!number || !Tools_Qt::startedJob_held(pid, className)) return false;
    // The outcome is the one the job's summary in the data root records. A
    // job that ended without writing it (the error reporter ended it) has
    // only its message to tell; one that said "Finished" before its end is
    // heard again at its end.
    std::string result;
    std::vector<std::string> comments;
    if (!summary_outcome(record->value_get(JobInfo::SummaryFile, ""), className, result, comments)) {
        result = record->value_get(JobInfo::Result, "");
        if (result != JobInfo::Failed) return false;
        comments = job_comments(*record);
    }
    Tools_Qt::startedJob_forget(pid);
    std::cout << "FinishedJobs: started job " << className << " " << pid << " Result " << result << std::endl;
    if (result == JobInfo::Failed) show(boxes, parent, true, QString(), failedText(className, comments));
    return true;
}

std::string FinishedJobs::file_read(const std::string& path, const char* folder, int64_t maxBytes, std::string& text,
                                    int64_t& size)
{
    const QString given = QString::fromStdString(path);
    const QString clean = QDir::cleanPath(given);
    const QFileInfo file(clean);
    const QDir month = file.dir();
    const QFileInfo top(month.absolutePath());
    const QString root = QFileInfo(top.absolutePath()).absolutePath();
    const QString folderPath = top.absolutePath();
    const bool placed = QDir::isAbsolutePath(given) && !given.split('/').contains(QStringLiteral("..")) &&
                        clean.endsWith(QStringLiteral(".txt")) && QFileInfo(folderPath).fileName() == folder &&
                        IPC::isKnownDataRoot(root.toStdString());
    if (!placed) return "(not shown: not a job file of this user's data roots)";
    // The root the record names, known to be one of this user's.
    const RootPath at = jobFile(VelmoraAppData::data_root(root.toStdString()), folder, month.dirName(), file.fileName());
    if (!VelmoraFileSystem::instance().file_exists(at)) return "(no such file)";
    if (!jobFilePlain(at)) return "(not shown: not a plain file inside " + std::string(folder) + ")";
    if (!jobFileHead(at, maxBytes, text, size)) return "(cannot be read)";
    return std::string();
}

bool FinishedJobs::summary_outcome(const std::string& path, const std::string& className, std::string& result,
                                   std::vector<std::string>& comments)
{
    if (className.empty() || !QFileInfo(QString::fromStdString(path)).fileName().startsWith(
                                 QString::fromStdString(className + "_")))
        return false;
    std::string text;
    int64_t size = 0;
    if (!file_read(path, "JobFiles", kMaxSummaryBytes, text, size).empty() || size > kMaxSummaryBytes) return false;
    return job_summary_outcome(textLines(text), result, comments);
}

bool FinishedJobs::summary_read(const DataRoot& root, const std::string& path, const std::string& className,
                                JobSummary& summary)
{
    // A month folder of the data root's own "JobFiles", never a name the
    // path leads elsewhere through.
    const QString given = QString::fromStdString(path);
    const QFileInfo file(QDir::cleanPath(given));
    const QString jobFiles = QDir::cleanPath(QString::fromStdString(root.text())) + QStringLiteral("/JobFiles");
    if (!root.valid() || className.empty() || !QDir::isAbsolutePath(given) ||
        given.split('/').contains(QStringLiteral("..")) || !file.fileName().endsWith(QStringLiteral(".txt")) ||
        !file.fileName().startsWith(QString::fromStdString(className + "_")) ||
        QFileInfo(file.absolutePath()).absolutePath() != jobFiles)
        return false;
    std::string text;
    int64_t size = 0;
    if (!jobFileHead(jobFile(root, "JobFiles", file.dir().dirName(), file.fileName()), kMaxSummaryBytes, text, size) ||
        size > kMaxSummaryBytes)
        return false;
    const std::vector<std::string> lines = textLines(text);
    if (lines.empty() || lines.front() != className) return false;
    const auto begin = std::find(lines.begin(), lines.end(), kDumpBegin);
    const auto end = std::find(begin, lines.end(), kDumpEnd);
    if (begin == lines.end() || end == lines.end()) return false;
    summary = JobSummary();
    summary.path = path;
    summary.record.assign(begin + 1, end);
    summary.jobName = job_summary_name(std::vector<std::string>(lines.begin(), begin));
    summary.outcome = job_summary_outcome(std::vector<std::string>(end + 1, lines.end()), summary.result,
                                          summary.comments);
    return true;
}

bool FinishedJobs::summary_records(const JobSummary& summary, const std::string& key, const std::string& value)
{
    const std::string line = "VALUE: " + key + " = " + value;
    return std::find(summary.record.begin(), summary.record.end(), line) != summary.record.end();
}

std::vector<FinishedJobs::JobSummary> FinishedJobs::summaries_of_run(const DataRoot& root,
                                                                     const std::shared_ptr<DataStore>& record)
{
    std::vector<JobSummary> found;
    if (!record || !root.valid()) return found;
    const std::shared_ptr<DataStore> claims = claims_of(*record, true);
    const std::string className =
        claims->value_exists(JobInfo::ClassName) ? claims->value_get(JobInfo::ClassName, "") : std::string();
    if (!className_usable(className)) return found;
    const std::string result =
        record->value_exists(JobInfo::Result) ? record->value_get(JobInfo::Result, "") : std::string();
    // The record's lines as the launcher dumps it; a text that holds line
    // breaks is several lines of the file.
    std::vector<std::string> dumped, wanted;
    claims->printContents_lines("", false, dumped);
    for (const std::string& line : dumped)
        for (const std::string& piece : textLines(line + "\n")) wanted.push_back(piece);

    for (const std::string& month : recentMonths()) {
        const std::vector<Listed> files = newestFirst(monthFolder(root, month), className + "_");
        for (size_t i = 0; i < files.size() && i < static_cast<size_t>(kSummariesLooked); ++i) {
            JobSummary summary;
            if (!summary_read(root, files[i].path.text(), className, summary)) continue;
            if ((summary.outcome ? summary.result : std::string()) != result) continue;
            if (inOrder(wanted, summary.record)) found.push_back(std::move(summary));
        }
    }
    return found;
}

std::vector<FinishedJobs::JobSummary> FinishedJobs::recent_summaries(const std::vector<std::string>& roots,
                                                                     size_t most)
{
    // "<class>_<day>_<hour>_<minute>_<second>[_<n>].txt", as the launcher
    // names a summary.
    static const QRegularExpression named(QStringLiteral("^([A-Za-z0-9_]+?)_\\d\\d_\\d\\d_\\d\\d_\\d\\d(_\\d+)?\\.txt$"));
    struct Found {
        int64_t written;
        JobSummary summary;
    };
    std::vector<Found> found;
    for (const std::string& rootText : roots) {
        if (rootText.empty()) continue;
        const DataRoot root = VelmoraAppData::data_root(rootText);
        for (const std::string& month : recentMonths()) {
            const std::vector<Listed> files = newestFirst(monthFolder(root, month), std::string());
            // Newest first: past `most` in one folder none would be listed.
            for (size_t i = 0; i < files.size() && i < most; ++i) {
                const QRegularExpressionMatch match = named.match(QString::fromStdString(files[i].path.name()));
                if (!match.hasMatch()) continue;
                JobSummary summary;
                const std::string className = match.captured(1).toStdString();
                if (!summary_read(root, files[i].path.text(), className, summary)) continue;
                summary.className = className;
                summary.written = QDateTime::fromMSecsSinceEpoch(files[i].written)
                                      .toString(QStringLiteral("MM/dd/yy HH:mm"))
                                      .toStdString();
                found.push_back({files[i].written, std::move(summary)});
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.written > b.written; });
    std::vector<JobSummary> newest;
    for (size_t i = 0; i < found.size() && i < most; ++i) newest.push_back(std::move(found[i].summary));
    return newest;
}

}  // namespace Tarnwick
