// The merge manager window's reload after a finished job: four double columns
// of 10^6 shots that the job rewrote are read back into the merge's shared
// shot table (`TabbedWindow::ipc_jobfinished` with a "Modified" list), side
// by side with plain fread of the same column files into vectors. Both read
// from the page cache, so the ratio is the cost of the column layer over raw
// file bandwidth.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "qt/MergeManager/tabbedwindow.h"
#include "tests/tools/finishedrun_testing.h"

#include <QApplication>
#include <QHostInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kShots = 1000000;  // 10^6
const std::vector<std::string> kColumns = {"NoiseAvg", "NoiseMax", "AmpAvg", "AmpMax"};

std::string& root()
{
    static std::string r;
    return r;
}
std::unique_ptr<TabbedWindow>& window()
{
    static std::unique_ptr<TabbedWindow> w;
    return w;
}
std::shared_ptr<DataStore>& message()
{
    static std::shared_ptr<DataStore> m;
    return m;
}
std::vector<std::string>& columnFiles()
{
    static std::vector<std::string> f;
    return f;
}

// The merge, its window, and the four columns as a job leaves them.
bool setUp()
{
    QuietStdout quiet;
    { Program_Merge("Bench", VelmoraAppData::data_root(root()), benchPointTable("Shot", 1, kShots), benchPointTable("Station", 1, 2)); }
    window() = std::make_unique<TabbedWindow>(
        [] {
            auto r = std::make_shared<DataStore>();
            r->value_set(Hdr::Merge_Name, "Bench");
            r->value_set(Hdr::VelmoraPath, root());
            return r;
        }(),
        false, nullptr);
    const std::string folder = root() + "/Merges/Bench/ShotTable";
    TableFileManager files(VelmoraAppData::root_path_of(folder), Hdr::Shot);
    auto table = std::make_shared<Table>(Hdr::Shot, kShots);
    for (size_t c = 0; c < kColumns.size(); ++c) {
        const int32_t col = table->column_add(kColumns[c], ColumnType::Double);
        for (int32_t r = 0; r < kShots; ++r)
            table->putDouble(static_cast<uint64_t>(r), col, 0.25 * r + static_cast<double>(c));
        if (!files.column_save(table, kColumns[c], true)) return false;
        columnFiles().push_back(folder + "/" + kColumns[c] + "_column.bin");
    }
    auto m = std::make_shared<DataStore>();
    m->value_set(Hdr::Merge_Name, "Bench");
    m->value_set(Hdr::HostName, QHostInfo::localHostName().toStdString());
    m->value_set(Hdr::ClassName, "BenchJob");
    // The window reloads only for jobs of its own merge in its own data root.
    m->value_set(Hdr::VelmoraPath, root());
    m->stringList_set("Modified", kColumns);
    // The window acts on the message only once the run's summary, which the
    // launcher leaves in the data root, confirms it.
    Test::writeRunSummary(*m, root());
    message() = m;
    // One reload as a check: the shared table holds what the job wrote.
    window()->ipc_jobfinished(message());
    const std::shared_ptr<const Table> shared = window()->merge()->shot_table();
    const int32_t last = shared->column_index("AmpMax", -1);
    const bool ok = last >= 0 && shared->row_count() == kShots &&
                    shared->getDouble(static_cast<uint64_t>(kShots - 1), last) == 0.25 * (kShots - 1) + 3.0;
    std::printf("shared shot table after one reload: %s\n", ok ? "as written" : "WRONG");
    return ok;
}

void BM_JobFinishedColumnReload(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        window()->ipc_jobfinished(message());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kShots * int64_t(kColumns.size()));
}

void BM_FreadColumnFiles(benchmark::State& state)
{
    std::vector<std::vector<char>> data(columnFiles().size());
    for (auto _ : state) {
        for (size_t i = 0; i < columnFiles().size(); ++i) {
            std::FILE* f = std::fopen(columnFiles()[i].c_str(), "rb");
            if (!f) {
                state.SkipWithError("cannot open a column file");
                return;
            }
            std::fseek(f, 0, SEEK_END);
            const long size = std::ftell(f);
            std::fseek(f, 0, SEEK_SET);
            data[i].assign(static_cast<size_t>(size), 0);
            const size_t got = std::fread(data[i].data(), 1, data[i].size(), f);
            std::fclose(f);
            benchmark::DoNotOptimize(got);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kShots * int64_t(kColumns.size()));
}

BENCHMARK(BM_JobFinishedColumnReload)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FreadColumnFiles)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    return runOffscreenWithRatios<QApplication>(
        argc, argv, root(),
        {{"finished-job reload, 4 double columns x 10^6 shots, vs fread of the files",
          "BM_JobFinishedColumnReload/repeats:5", "BM_FreadColumnFiles/repeats:5"}},
        setUp, [] {
            window().reset();
            Program_Merge_Registry::instance().m_merges.clear();
        });
}
