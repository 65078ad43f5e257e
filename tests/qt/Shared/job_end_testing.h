#pragma once

// End-to-end runs of a window that starts a real job as a child of the
// program: the launcher's summary of the job once it has ended.

#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// The summary lines (and, with `details`, the details lines after them) of
// the first job whose summary "JobFiles/.../<pattern>" of data root `root`
// was written since `since` (ms since the epoch): the launcher takes the
// file at the start and fills it when the job has ended. Empty while none has.
inline std::vector<std::string> endedJob(const std::string& root, const QString& pattern, qint64 since,
                                         bool details)
{
    QDirIterator it(QString::fromStdString(root + "/JobFiles"), {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().lastModified().toMSecsSinceEpoch() < since) continue;
        std::vector<std::string> lines, more;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        fs.text_read(VelmoraAppData::root_path_of(path.toStdString()), lines, false);
        if (lines.empty()) continue;  // taken at the start, written at the end
        if (!details) return lines;
        QDirIterator d(QString::fromStdString(root + "/JobDetails"), {it.fileName()}, QDir::Files,
                       QDirIterator::Subdirectories);
        if (d.hasNext()) fs.text_read(VelmoraAppData::root_path_of(d.next().toStdString()), more, false);
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    }
    return {};
}

// `start` starts the job through the real program; then waits (four minutes,
// or VELMORA_E2E_WAIT_MS) for it to end as endedJob sees it. What was
// printed meanwhile goes to `out`; the ended job's lines, empty when it did
// not end in time.
inline std::vector<std::string> runUntilJobEnded(const std::function<void()>& start, const std::string& root,
                                                 const QString& pattern, bool details, std::string& out)
{
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - 2000;
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    testing::internal::CaptureStdout();
    start();
    Tools_Qt::launchProgram_set(QString());
    std::vector<std::string> ended;
    waitUntil(
        [&] {
            QThread::msleep(200);
            ended = endedJob(root, pattern, since, details);
            return !ended.empty();
        },
        std::getenv("VELMORA_E2E_WAIT_MS") ? std::atoi(std::getenv("VELMORA_E2E_WAIT_MS")) : 240000);
    out = testing::internal::GetCapturedStdout();
    return ended;
}

}  // namespace Tarnwick::Test
