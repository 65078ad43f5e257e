#pragma once

// What the tests of the job windows share: a look at a window, small files
// and line lists, and the stand-in MPI worker of the cluster tests (dovrik_mpi_standin.cpp) with the
// reports its ranks write.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Saves a look at the window when VELMORA_SCREENSHOT_DIR names a folder.
inline void screenshot(QWidget* widget, const char* name)
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QApplication::processEvents();
    widget->grab().save(QString(dir) + "/" + name + ".png");
}

// Whether `line` is one of the lines.
inline bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A file of the bytes at `path`, its folder made.
inline void makeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The built stand-in; empty when this build has no MPI.
inline QString dovrikStandIn()
{
#ifdef VELMORA_DOVRIK_STANDIN
    return QStringLiteral(VELMORA_DOVRIK_STANDIN);
#else
    return QString();
#endif
}

// Puts the stand-in at "<installation>/Dovrik_MPI".
inline bool installDovrikStandIn(const QString& installation)
{
    const QString target = installation + "/Dovrik_MPI";
    QDir().mkpath(installation);
    QFile::remove(target);
    return !dovrikStandIn().isEmpty() && QFile::copy(dovrikStandIn(), target) &&
           QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther);
}

// The data roots and paths a generated script must pass whole: a blank, a
// quote, a ";" and a command substitution; none of them may run anything.
inline const std::vector<std::string>& awkwardNames()
{
    static const std::vector<std::string> names{"My Data", "it's", "a;touch INJECTED;b", "$(touch INJECTED)`x`"};
    return names;
}

// A stand-in launcher ("mpirun", "srun") that writes each argument it was
// given, then the worker's data root, one per line, to $STUB_OUT.
inline void makeLauncherStub(const QString& path)
{
    makeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$STUB_OUT\"\n"
                   "printf 'VELMORA_DATA_PATH=%s\\n' \"${VELMORA_DATA_PATH:-}\" >> \"$STUB_OUT\"\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The script's lines run by bash in `folder` with the stand-in launchers
// found first on the PATH the script sets; what the launcher got, one
// argument a line, or "exit <code>: <output>" when the script failed.
inline std::vector<std::string> runScriptWithStubs(const std::vector<std::string>& lines, const QString& folder)
{
    QDir().mkpath(folder);
    const QString script = folder + "/job.sh", out = folder + "/launcher.out";
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) return {"cannot write " + script.toStdString()};
    for (const std::string& line : lines) file.write((line + "\n").c_str());
    file.close();
    QFile::remove(out);
    QProcess bash;
    bash.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STUB_OUT", out);
    environment.insert("SLURM_JOB_NODELIST", "n1");
    bash.setProcessEnvironment(environment);
    bash.setProcessChannelMode(QProcess::MergedChannels);
    bash.start("bash", {script});
    if (!bash.waitForFinished(30000)) return {"bash did not finish"};
    if (bash.exitCode() != 0)
        return {"exit " + std::to_string(bash.exitCode()) + ": " + bash.readAll().toStdString()};
    QFile got(out);
    if (!got.open(QIODevice::ReadOnly)) return {"the launcher did not run"};
    std::vector<std::string> arguments;
    for (const QByteArray& line : got.readAll().split('\n')) arguments.push_back(line.toStdString());
    if (!arguments.empty() && arguments.back().empty()) arguments.pop_back();
    return arguments;
}

inline QString rankReportPath(const QString& root, int rank)
{
    return root + "/dovrik_mpi_rank_" + QString::number(rank) + ".report";
}

inline void removeRankReports(const QString& root, int ranks)
{
    for (int r = 0; r < ranks; ++r) QFile::remove(rankReportPath(root, r));
}

using RankReport = std::map<std::string, std::string>;

// The "key=value" lines of one report; empty when there is none.
inline RankReport readRankReport(const QString& path)
{
    RankReport report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return report;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int at = line.indexOf('=');
        if (at > 0) report[line.left(at).toStdString()] = line.mid(at + 1).toStdString();
    }
    return report;
}

// The reports of ranks 0 to ranks - 1, once all are there or the time is up
// (missing ones empty).
inline std::vector<RankReport> awaitRankReports(const QString& root, int ranks, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    auto allThere = [&] {
        for (int r = 0; r < ranks; ++r)
            if (!QFileInfo::exists(rankReportPath(root, r))) return false;
        return true;
    };
    while (!allThere() && clock.elapsed() < milliseconds) QThread::msleep(50);
    std::vector<RankReport> reports;
    for (int r = 0; r < ranks; ++r) reports.push_back(readRankReport(rankReportPath(root, r)));
    return reports;
}

}  // namespace Tarnwick::Test
