// The MPI job status table's refresh with 1,000 status files of 10 lines each
// in "<root>/Jobs", one of which changed since the last refresh (as when the
// watcher reports a change), against reading the same files with
// QFile::readAll in a loop in the same run. Prints the ratio after the runs.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Shared/velmora.h"
#include "qt/Job/mpiwidget.h"
#include "qt/Shared/simpletable.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace Tarnwick;

namespace {

constexpr int kFiles = 1000;

// Asks for the path on each call, so it must not be used before main has opened the data root.
QString jobsFolder() { return QString::fromStdString(VelmoraAppData::instance().velmoraPath().text() + "/Jobs"); }

bool writeStatusFile(int f, int step)
{
    // The number is padded to four digits, so f = 7 gives job_0007.csv and the order by name is
    // the order by number.
    QFile file(jobsFolder() + QStringLiteral("/job_%1.csv").arg(f, 4, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Each arg() fills the lowest numbered marker still left, so the calls below must keep the
    // order of %1 to %5. The step changes the percentage alone: file 7 holds 7 at step 0 and 8 at
    // step 1.
    file.write(QStringLiteral("JobName,Tomography run %1\nPID,%2\nType,TomoVNS\nStatus,Running\n"
                                  "Current,Iteration %3 of 40\nResult,\nStartDate,12/28/26 05:00\nEndDate,\n"
                                  "ElapsedTime,%4 s\nPercent,%5\n")
                       .arg(f)
                       .arg(100000 + f)
                       .arg(f % 40)
                       .arg(f * 7)
                       .arg((f + step) % 100)
                       .toUtf8());
    return true;
}

// Stops at the first folder or file that cannot be made and returns false.
bool writeStatusFiles()
{
    if (!QDir().mkpath(jobsFolder())) return false;
    for (int f = 0; f < kFiles; ++f)
        if (!writeStatusFile(f, 0)) return false;
    return true;
}

void BM_MPIWidgetRefresh1000Files(benchmark::State& state)
{
    MPIWidget panel;
    int step = 0;
    for (auto _ : state) {
        // The rewriting of the one file is set apart from the timing, so the refresh alone is
        // measured.
        state.PauseTiming();
        ++step;
        // Goes through the files in turn, starting with file 1 at step 1 and coming back to file 0
        // at step 1000.
        writeStatusFile(step % kFiles, step);
        state.ResumeTiming();
        panel.refresh();
        benchmark::DoNotOptimize(panel.m_tableWidget->item(0, 0));
    }
    // Shows in the report how many rows the table ended up with, to set against the 1,000 files.
    state.counters["rows"] = static_cast<double>(panel.m_tableWidget->rowCount());
}

void BM_ReadAll1000Files(benchmark::State& state)
{
    const QString folder = jobsFolder();
    // The names are listed once before the loop, so the comparison times opening and reading but
    // no directory listing.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const QString& name : names) {
            QFile file(folder + "/" + name);
            if (file.open(QIODevice::ReadOnly)) bytes += file.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = static_cast<double>(names.size());
}

}  // namespace

// Wall clock time includes waiting for the file system, which CPU time would leave out.
BENCHMARK(BM_MPIWidgetRefresh1000Files)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAll1000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    const BenchDataRoot home;
    // Has to precede the QApplication, whose constructor chooses the platform plugin.
    offscreenQt();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    home.open();
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    // Writes the files as a step of runWithRatios, before the benchmarks run and after home.open()
    // above, since the folder is taken from the application's data path.
    steps.beforeRuns = [] { return writeStatusFiles(); };
    return runWithRatios(argc, argv,
                         {{"MPIWidget::refresh of 1,000 status files of 10 lines, one changed, vs QFile::readAll of the same files",
                           "BM_MPIWidgetRefresh1000Files/real_time", "BM_ReadAll1000Files/real_time"}},
                         kRatioTitle, steps);
}
