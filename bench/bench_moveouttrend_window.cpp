// The moveout trend window's own work: the preparation of a picked gather
// (deep copy, rms normalisation and working samples of 3000 traces of 2000
// samples) against memcpy of the same sample bytes into fresh memory; the trend CSV reader on
// 10^5 pairs against std::getline plus strtod over the same file; and, as a
// figure, the 1-D inversion of one location at 100 nodes that the window
// runs on every redraw.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kTraces = 3000;
constexpr int32_t kSamples = 2000;
// Should stay a multiple of 100, because csvFile() writes kPairs / 100 locations of 100 pairs and
// the item counts use kPairs itself.
constexpr int32_t kPairs = 100000;

// The static is filled by a lambda that runs on the first call, so later calls share one gather.
// Callers must leave it unchanged; the benchmark works on a copy.
std::shared_ptr<Gather> gather()
{
    static std::shared_ptr<Gather> g = [] {
        auto made = std::make_shared<Gather>();
        std::vector<float> s(kSamples);
        for (int32_t i = 0; i < kTraces; ++i) {
            // Trace i is the same sine wave moved on by i samples.
            for (int32_t j = 0; j < kSamples; ++j) s[size_t(j)] = std::sin(0.01f * float(j + i));
            made->newTrace()->setSamples(kSamples, s.data(), true);
        }
        return made;
    }();
    return g;
}

void BM_GatherPreparation(benchmark::State& state)
{
    const std::shared_ptr<Gather> input = gather();
    for (auto _ : state) {
        // A new copy in each iteration means that the normalisation starts from the same raw
        // samples every time.
        std::shared_ptr<Gather> display = input->copy();
        for (int32_t i = 0; i < display->traceCount(); ++i) {
            const auto t = display->getTrace(i, false);
            // Comes before prepareSamples, so that the working samples are made from normalised
            // values. A trace without samples skips this step.
            if (t->m_samples) t->m_samples->rms(false);
            t->prepareSamples();
        }
        benchmark::DoNotOptimize(display.get());
    }
    // 3000 x 2000 samples of 4 bytes make 24,000,000 bytes per iteration, the same figure as in
    // the memcpy benchmark, so the two throughputs compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(kTraces) * kSamples * 4);
}
BENCHMARK(BM_GatherPreparation)->Unit(benchmark::kMillisecond);

// The samples copied into fresh memory, as a deep copy must.
void BM_MemcpySamples(benchmark::State& state)
{
    const size_t n = size_t(kTraces) * kSamples;
    std::vector<float> from(n, 1.0f);
    for (auto _ : state) {
        // new float[n] leaves the values uninitialised, so memcpy is the first to touch the
        // memory. std::make_unique would zero it first and add a pass. The buffer is freed within
        // the iteration, as the gather's copy is.
        std::unique_ptr<float[]> to(new float[n]);
        std::memcpy(to.get(), from.data(), n * sizeof(float));
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n) * 4);
}
BENCHMARK(BM_MemcpySamples)->Unit(benchmark::kMillisecond);

// 1000 locations of 100 pairs.
const std::string& csvFile()
{
    // Declared before the path, so the folder exists when the file is written; QTemporaryDir
    // removes it when the static is destroyed at exit.
    static QTemporaryDir dir;
    static const std::string path = [] {
        const std::string p = dir.path().toStdString() + "/trend.csv";
        std::ofstream out(p);
        for (int32_t k = 0; k < kPairs / 100; ++k) {
            // The locations form a grid 40 wide and 25 deep: k = 85 gives x = 5000 and y = 2000.
            // The last field is the number of pairs that follow.
            out << "Location," << 1000 * (k % 40) << "," << 1000 * (k / 40) << ",100\n";
            // For j = 2 the line is "300,160".
            for (int32_t j = 1; j <= 100; ++j) out << 150 * j << "," << 40 + 60 * j << "\n";
        }
        return p;
    }();
    return path;
}

void BM_TrendCsvRead(benchmark::State& state)
{
    const std::string& path = csvFile();
    // A stream without a buffer drops what is written to it, so messages from the reader reach
    // neither the report nor the timing.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    MoveoutTrendData trend;
    for (auto _ : state) {
        trend.read_csv(VelmoraAppData::root_path_of(path));
        benchmark::DoNotOptimize(trend.m_list.size());
    }
    // Putting the buffer back also clears the error state that the null buffer had set; without
    // this the later report on std::cout would be lost.
    std::cout.rdbuf(saved);
    // One trend object takes all the reads, so a value above 1000 would mean that a read adds to
    // the list instead of replacing it.
    state.counters["locations"] = double(trend.m_list.size());
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_TrendCsvRead)->Unit(benchmark::kMillisecond);

void BM_GetlineStrtod(benchmark::State& state)
{
    const std::string& path = csvFile();
    for (auto _ : state) {
        std::ifstream in(path);
        std::string line;
        double sum = 0.0;
        while (std::getline(in, line)) {
            const char* p = line.c_str();
            while (*p) {
                char* end = nullptr;
                const double v = std::strtod(p, &end);
                // strtod leaves end at p when no number starts there, so one character is skipped.
                // In "300,160" it reads 300, fails at the comma, moves on and reads 160; the
                // letters of "Location" are passed in the same way.
                if (end == p) ++p;
                else {
                    sum += v;
                    p = end;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_GetlineStrtod)->Unit(benchmark::kMillisecond);

void BM_InversionOneLocation(benchmark::State& state)
{
    MoveoutTrendData_Location l;
    // Ten picks at offsets 300 to 3000. The divisor grows with j, so the times bend: about 201.8
    // at the first pick and 1020 at the last.
    for (int j = 1; j <= 10; ++j) l.pick_add(300.0 * j, 20.0 + 300.0 * j * 1000.0 / (1500.0 + 150.0 * j), 1.0);
    l.m_nodeSpacing = 40.0;
    // 100 nodes at a spacing of 40 reach 4000, the maximum depth set below.
    l.m_nodeCount = 100;
    l.m_maxDepth = 4000.0;
    // Lies above the last pick's offset of 3000, so it leaves no pick out.
    l.m_maxInputOffset = 3200.0;
    for (auto _ : state) {
        l.compute_inversion();
        benchmark::DoNotOptimize(l.Profile_Valid);
    }
}
BENCHMARK(BM_InversionOneLocation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The names carry no "/real_time" because these benchmarks do not ask for real time. The
    // inversion is missing here as it has no counterpart.
    const std::vector<Ratio> ratios = {
        {"gather preparation, 3000 x 2000 samples vs memcpy of the samples", "BM_GatherPreparation",
         "BM_MemcpySamples"},
        {"trend CSV read, 10^5 pairs vs getline + strtod", "BM_TrendCsvRead", "BM_GetlineStrtod"},
    };
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
