#include "qt/Shared/finishedjobs.h"

#include "data/Job/job_launch.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "qt/Shared/oneboxatatime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace Tarnwick {

namespace {

// The most comment lines a job box lists; the job monitor's summary of the
// job shows them all.
constexpr size_t kMaxBoxComments = 12;
constexpr size_t kMaxBoxCommentLength = 400;
// The most of a summary file read for its outcome.
constexpr int64_t kMaxSummaryBytes = 1 << 20;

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
        box.exec();
    });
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
    if (!file.exists()) return "(no such file)";
    const QString within = QFileInfo(folderPath).canonicalFilePath() + '/';
    if (file.isSymLink() || !file.isFile() || !file.canonicalFilePath().startsWith(within))
        return "(not shown: not a plain file inside " + std::string(folder) + ")";
    QFile in(clean);
    if (!in.open(QIODevice::ReadOnly)) return "(cannot be read)";
    text = QString::fromUtf8(in.read(maxBytes)).toStdString();
    size = file.size();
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
    std::vector<std::string> lines;
    for (const QString& line : QString::fromStdString(text).split('\n')) lines.push_back(line.toStdString());
    // The writer ends every line with "\n": the last piece is empty.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return job_summary_outcome(lines, result, comments);
}

}  // namespace Tarnwick
