// A sibling (Cardovane) project of 2 * 10^7 trace rows: the lookup build and
// the ray-coverage pass (1 and 16 workers), side by side with a plain
// sequential read of its Trace.data in the same chunks. The sibling's own
// progress text promises 10^8 traces a minute for the coverage; the rows per
// second of every run are in the table and the promise is checked below the
// ratios.
#include "bench/cardovanesurvey.h"
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/Shared/cruderaycoverage.h"
#include "tests/tools/siblingproject.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kShots = 20000;
constexpr int32_t kStations = 1000;
constexpr int64_t kRows = int64_t(kShots) * kStations;

using Survey = BenchCardovaneSurvey;

// A patch of 40 x 25 stations 50 apart and shots on a 20 m lattice over it:
// offsets up to some 2.3 km, some 35 ray samples per trace in cells of 100.
Survey& survey()
{
    static Survey s =
        benchCardovaneSurvey(std::make_unique<QTemporaryDir>(), "Bench", kShots, kStations, [](Test::SiblingProject& p) {
            p.shotPosition = [](int32_t k) { return std::make_pair(20.0 * (k % 100), 20.0 * ((k / 100) % 60)); };
            p.stationPosition = [](int32_t s) { return std::make_pair(50.0 * (s % 40), 50.0 * (s / 40)); };
        });
    return s;
}

// The reference: the file read front to back in chunks of 5,000,000 rows,
// both IDs of every row decoded.
void BM_RawRead(benchmark::State& state)
{
    const std::string path = survey().project->traceDataPath();
    const int64_t rowBytes = survey().project->bytesPerRow();
    std::vector<uint8_t> chunk(static_cast<size_t>(Cardovane_Project::kChunkRows * rowBytes));
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        uint64_t sum = 0;
        size_t n = 0;
        while (f && (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
            for (size_t at = 0; at + rowBytes <= n; at += static_cast<size_t>(rowBytes)) {
                const uint8_t* r = chunk.data() + at;
                sum += (uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3]) +
                       (uint32_t(r[4]) << 24 | uint32_t(r[5]) << 16 | uint32_t(r[6]) << 8 | r[7]);
            }
        }
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_LookupBuild(benchmark::State& state)
{
    Cardovane_Project& project = *survey().open;
    for (auto _ : state) {
        std::cout.setstate(std::ios::failbit);
        project.generate_sort_information();
        std::cout.clear();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RayCoverage(benchmark::State& state)
{
    Cardovane_Project& project = *survey().open;
    project.set_coverage_workers(static_cast<unsigned>(state.range(0)));
    int64_t cells = 0;
    for (auto _ : state) {
        std::cout.setstate(std::ios::failbit);
        cells = project.ray_coverage_compute(100.0)->cellCount();
        std::cout.clear();
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LookupBuild)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RayCoverage)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    const std::string raw = "BM_RawRead/iterations:3/real_time";
    RatioSteps steps;
    steps.beforeRuns = [] {
        const bool valid = survey().open->valid() && survey().open->m_num_traces == kRows;
        std::cout << "Sibling project of " << kRows << " rows: " << (valid ? "ready" : "NOT READY") << std::endl;
        return valid;
    };
    steps.afterRatios = [](const RatioReporter& reporter) {
        // 10^8 traces a minute is 1.667 * 10^6 traces a second.
        for (const char* run :
             {"BM_RayCoverage/1/iterations:1/real_time", "BM_RayCoverage/16/iterations:1/real_time"}) {
            const double seconds = reporter.seconds(run);
            if (seconds <= 0) continue;
            const double perMinute = kRows / seconds * 60.0;
            std::cout << run << ": " << perMinute / 1e8 << " x 10^8 traces a minute ("
                      << (perMinute >= 1e8 ? "meets" : "misses") << " the promised 10^8)" << std::endl;
        }
    };
    return runWithRatios(argc, argv,
                         {
                             {"lookup build vs raw read", "BM_LookupBuild/iterations:1/real_time", raw},
                             {"ray coverage, 1 worker vs raw read", "BM_RayCoverage/1/iterations:1/real_time", raw},
                             {"ray coverage, 16 workers vs raw read", "BM_RayCoverage/16/iterations:1/real_time", raw},
                             {"ray coverage, 16 workers vs 1 worker", "BM_RayCoverage/16/iterations:1/real_time",
                              "BM_RayCoverage/1/iterations:1/real_time"},
                         },
                         "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
