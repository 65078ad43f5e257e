// The tomography window's conversion of a sibling (Cardovane) project: the
// trace table read in chunks of 2,000,000 rows (`table_rows`) and handed to
// the picks dataset builder (`add_gather`) over 10^7 rows, side by side with
// a plain sequential read of the same Trace.data. The window's help page
// quotes about a minute per 10^8 traces (1.7 M rows/s); the rate and the
// share of the read bandwidth are checked below the ratios.
#include "bench/cardovanesurvey.h"
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/siblingproject.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kShots = 10000;
constexpr int32_t kStations = 1000;
constexpr int64_t kRows = int64_t(kShots) * kStations;
constexpr int64_t kChunk = 2000000;

using Survey = BenchCardovaneSurvey;

Survey& survey()
{
    static Survey s = benchCardovaneSurvey(
        std::make_unique<QTemporaryDir>(QString::fromStdString(scratchTemplate("/tmp"))), "Bench.conv", kShots,
        kStations, [](Test::SiblingProject& p) { p.linePoints = true; });
    return s;
}

// The reference: the file read front to back in chunks of the same rows,
// the three cells of every row decoded.
void BM_RawRead(benchmark::State& state)
{
    const std::string path = survey().project->traceDataPath();
    const int64_t rowBytes = survey().project->bytesPerRow();
    std::vector<uint8_t> chunk(static_cast<size_t>(kChunk * rowBytes));
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        uint64_t sum = 0;
        size_t n = 0;
        while (f && (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
            for (size_t at = 0; at + rowBytes <= n; at += static_cast<size_t>(rowBytes)) {
                const uint8_t* r = chunk.data() + at;
                for (int c = 0; c < 3; ++c, r += 4)
                    sum += uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3];
            }
        }
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TableRowsAddGather(benchmark::State& state)
{
    Cardovane_Project& project = *survey().open;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = survey().dir->path().toStdString() + "/Dataset_" + std::to_string(run++);
        auto builder = std::make_unique<SeismicDatasetBuilder_CardovanePicks>(VelmoraAppData::root_path_of(path), project.m_shotTable,
                                                                              project.m_stationTable, "Meters");
        state.ResumeTiming();
        for (int64_t row = 0; row < kRows; row += kChunk) builder->add_gather(project.table_rows(row, kChunk));
        state.PauseTiming();
        if (!builder->ok() || builder->m_traceCount != kRows) state.SkipWithError("the builder did not take every row");
        builder.reset();
        VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(path));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The read half alone, to show where the time of the conversion goes.
void BM_TableRows(benchmark::State& state)
{
    Cardovane_Project& project = *survey().open;
    for (auto _ : state) {
        int64_t rows = 0;
        for (int64_t row = 0; row < kRows; row += kChunk) rows += project.table_rows(row, kChunk)->row_count();
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_TableRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TableRowsAddGather)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    const std::string raw = "BM_RawRead/iterations:3/real_time";
    const std::string ours = "BM_TableRowsAddGather/iterations:3/real_time";
    RatioSteps steps;
    steps.beforeRuns = [] {
        const bool valid = survey().open->valid() && survey().open->m_num_traces == kRows;
        std::cout << "Sibling project of " << kRows << " rows: " << (valid ? "ready" : "NOT READY") << std::endl;
        return valid;
    };
    steps.afterRatios = [raw, ours](const RatioReporter& reporter) {
        const double seconds = reporter.seconds(ours);
        const double rawSeconds = reporter.seconds(raw);
        if (seconds <= 0 || rawSeconds <= 0) return;
        const double rate = kRows / seconds;
        const double share = rawSeconds / seconds;
        std::cout << "conversion: " << rate / 1e6 << " M rows/s (" << (rate >= 1.7e6 ? "meets" : "misses")
                  << " the help page's 1.7 M rows/s), " << share * 100.0 << " % of the read bandwidth ("
                  << (share >= 0.2 ? "meets" : "misses") << " the 20 % aim)" << std::endl;
    };
    return runWithRatios(argc, argv,
                         {{"table_rows + add_gather vs raw read", ours, raw},
                          {"table_rows alone vs raw read", "BM_TableRows/iterations:3/real_time", raw}},
                         "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
