// The job monitor's handling of one job update while it lists 1,000 jobs,
// and its "Reload table" of all of them, against filling a table widget of
// the same size (13,000 items) directly in the same run. Prints the ratios
// after the runs.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "qt/Job/jobmonitorwidget.h"
#include "qt/Shared/simpletable.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kJobs = 1000;

std::shared_ptr<DataStore> jobRecord(int job, int step)
{
    auto d = std::make_shared<DataStore>();
    d->value_set("JobName", "DXDY batch picker " + std::to_string(job));
    d->value_set("HostName", "node" + std::to_string(job % 16));
    d->value_set("PID", std::to_string(100000 + job));
    d->value_set("Merge_Name", "Merge_" + std::to_string(job % 7));
    d->value_set("ModelName", "Model_" + std::to_string(job % 3));
    d->value_set("Status", "Running");
    d->value_set("Current", "Loop over gathers");
    d->value_set("Result", "");
    d->value_set("StartDate", "12/28/26 05:00");
    d->value_set("EndDate", "");
    d->value_set("ElapsedTime", std::to_string(step) + " s");
    d->value_set("Percent", std::to_string(step % 100) + ".000000");
    return d;
}

// The texts of the 1,000 rows, as the monitor shows them.
std::vector<std::vector<QString>> g_cells;

void BM_JobUpdateOf1000Jobs(benchmark::State& state)
{
    // The receiver prints a line when it starts; keep it out of the table.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 1);
    JobMonitorWidget monitor;
    for (int j = 0; j < kJobs; ++j) monitor.ipc_jobupdate(jobRecord(j, 0));
    std::fflush(stdout);
    if (saved >= 0) ::dup2(saved, 1);
    if (saved >= 0) ::close(saved);
    if (devnull >= 0) ::close(devnull);

    // Records made beforehand, two rounds of different values, so that every
    // update changes its row.
    std::vector<std::shared_ptr<DataStore>> updates;
    for (int round = 1; round <= 2; ++round)
        for (int j = 0; j < kJobs; ++j) updates.push_back(jobRecord(j, round * kJobs + j));
    size_t next = 0;
    for (auto _ : state) {
        monitor.ipc_jobupdate(updates[next]);
        next = (next + 1) % updates.size();
        benchmark::DoNotOptimize(monitor.m_tableWidget->item(0, 0));
    }
    state.counters["rows"] = static_cast<double>(monitor.m_tableWidget->rowCount());
}

// "Reload table": every row written again and the whole table handed to the
// table widget, as every update did before updates wrote their row alone.
void BM_ReloadTableOf1000Jobs(benchmark::State& state)
{
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 1);
    JobMonitorWidget monitor;
    for (int j = 0; j < kJobs; ++j) monitor.ipc_jobupdate(jobRecord(j, 1 + j));
    std::fflush(stdout);
    if (saved >= 0) ::dup2(saved, 1);
    if (saved >= 0) ::close(saved);
    if (devnull >= 0) ::close(devnull);
    for (auto _ : state) {
        monitor.refresh();
        benchmark::DoNotOptimize(monitor.m_tableWidget->item(0, 0));
    }
    state.counters["rows"] = static_cast<double>(monitor.m_tableWidget->rowCount());
}

void BM_Fill13000ItemsDirectly(benchmark::State& state)
{
    QTableWidget widget;
    widget.setColumnCount(JobMonitorWidget::ColumnCount);
    widget.setRowCount(kJobs);
    for (auto _ : state) {
        widget.setUpdatesEnabled(false);
        for (int c = 0; c < JobMonitorWidget::ColumnCount; ++c)
            for (int r = 0; r < kJobs; ++r) {
                auto* item = new QTableWidgetItem(g_cells[static_cast<size_t>(r)][static_cast<size_t>(c)]);
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                widget.setItem(r, c, item);
            }
        widget.setUpdatesEnabled(true);
        benchmark::DoNotOptimize(widget.item(0, 0));
    }
    state.counters["items"] = static_cast<double>(widget.rowCount() * widget.columnCount());
}

bool buildCells()
{
    static const char* keys[] = {"JobName", "HostName",  "PID",     "Merge_Name",  "ModelName", "Status",
                                 "Current", "Result",    "StartDate", "EndDate", "ElapsedTime", "Percent",
                                 "Comments"};
    for (int j = 0; j < kJobs; ++j) {
        auto record = jobRecord(j, 1 + j);
        std::vector<QString> row;
        for (const char* key : keys) row.push_back(QString::fromStdString(record->value_get(key, "")));
        g_cells.push_back(std::move(row));
    }
    return true;
}

}  // namespace

BENCHMARK(BM_JobUpdateOf1000Jobs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReloadTableOf1000Jobs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Fill13000ItemsDirectly)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The run's own home: the message receiver reads the user's data roots.
    const BenchDataRoot home;
    offscreenQt();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] { return buildCells(); };
    return runWithRatios(argc, argv,
                         {{"One job update with 1,000 jobs listed vs filling 13,000 table items directly",
                           "BM_JobUpdateOf1000Jobs/real_time", "BM_Fill13000ItemsDirectly/real_time"},
                          {"\"Reload table\" of 1,000 jobs (the whole table) vs filling 13,000 table items directly",
                           "BM_ReloadTableOf1000Jobs/real_time", "BM_Fill13000ItemsDirectly/real_time"}},
                         kRatioTitle, steps);
}
