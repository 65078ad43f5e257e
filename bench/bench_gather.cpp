// Gather copies and records against memcpy of the sample bytes, and the
// one-header trace sort against std::sort of a plain array. Prints the
// ratios after the runs.
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Size of a test gather: its trace count, the samples in each trace and the header slots each
// trace fills.
struct Shape {
    int32_t traces;
    int32_t samples;
    int32_t headers;
};
// The benchmarks' Arg is an index into this array and becomes the name's suffix, so
// BM_GatherCopy/1 is the 2000 x 1500 gather. A further shape also needs room in gatherOf's array.
const Shape kShapes[] = {{240, 2000, 60}, {2000, 1500, 60}};
constexpr int32_t kSortTraces = 100000;

// Adds the header slots first and keeps their indices, then fills each trace through them.
// Contents follow from the indices, so runs are repeatable: trace 2, sample 40 holds (62 + 40) %
// 97 = 5, and trace 3 holds 1.5 + 4 = 5.5 in slot 4.
std::shared_ptr<Gather> makeGather(const Shape& s)
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, s.samples);
    std::vector<int32_t> slots;
    for (int32_t h = 0; h < s.headers; ++h) slots.push_back(g->headerIndexAdd("Trace", "H" + std::to_string(h), 6));
    std::vector<float> v(static_cast<size_t>(s.samples));
    for (int32_t i = 0; i < s.traces; ++i) {
        auto t = g->getTrace(i, true);
        for (int32_t k = 0; k < s.samples; ++k) v[static_cast<size_t>(k)] = static_cast<float>((i * 31 + k) % 97);
        t->setSamples(s.samples, v.data(), true);
        for (int32_t h : slots) t->setHeader(h, i * 0.5 + h);
        t->setFlag("PickModified", false);
    }
    return g;
}

// Builds a gather on first request and keeps it until exit, so the copy and the record benchmark
// share it. Both call this ahead of their timed loop. The shape must be 0 or 1.
std::shared_ptr<Gather>& gatherOf(int64_t shape)
{
    static std::shared_ptr<Gather> gathers[2];
    auto& g = gathers[shape];
    if (!g) g = makeGather(kShapes[shape]);
    return g;
}

// Counts the float samples alone, without headers: 240 x 2000 x 4 = 1,920,000 bytes for shape 0
// and 12,000,000 for shape 1. The throughputs of copy, record and memcpy all rest on this number.
uint64_t sampleBytes(int64_t shape)
{
    return static_cast<uint64_t>(kShapes[shape].traces) * static_cast<uint64_t>(kShapes[shape].samples) * 4u;
}

// The copy is destroyed at the end of each pass, so releasing it is part of the measured time.
void BM_GatherCopy(benchmark::State& state)
{
    auto g = gatherOf(state.range(0));
    for (auto _ : state) {
        auto c = g->copy();
        benchmark::DoNotOptimize(c.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sampleBytes(state.range(0))));
}

void BM_GatherRecordRoundTrip(benchmark::State& state)
{
    auto g = gatherOf(state.range(0));
    for (auto _ : state) {
        auto b = std::make_shared<Buffer>(1000000);
        g->toBuffer(b);
        // Writing and reading share one position, so it goes back to the start before the
        // constructor reads the record.
        b->m_position = 0;
        auto back = std::make_shared<Gather>(b);
        benchmark::DoNotOptimize(back.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sampleBytes(state.range(0))));
}

// Both blocks are allocated and filled before the loop, so the baseline holds no allocation or
// first touch of memory. The copies it is compared with do pay for allocation.
void BM_MemcpySamples(benchmark::State& state)
{
    const uint64_t n = sampleBytes(state.range(0));
    std::vector<uint8_t> from(n, 1);
    std::vector<uint8_t> to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// The fixed seed gives both sorts the same values in the same order.
std::vector<double> sortValues()
{
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> offset(-5000.0, 5000.0);
    std::vector<double> v(kSortTraces);
    for (auto& x : v) x = offset(random);
    return v;
}

void BM_SortHeader(benchmark::State& state)
{
    const auto values = sortValues();
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, 2);
    const int32_t h = g->headerIndexAdd("Trace", "Offset", 6);
    for (int32_t i = 0; i < kSortTraces; ++i) g->getTrace(i, true)->setHeader(h, values[static_cast<size_t>(i)]);
    // A copy of the list of trace pointers in unsorted order; the traces themselves are not
    // duplicated.
    const auto original = g->m_traceList;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this reset later passes would sort an already sorted list. The timer is paused
        // so that the reset does not count.
        g->m_traceList = original;
        state.ResumeTiming();
        g->sortHeader("Trace", "Offset", true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSortTraces);
}

void BM_StdSortDoubles(benchmark::State& state)
{
    const auto values = sortValues();
    std::vector<double> v;
    for (auto _ : state) {
        state.PauseTiming();
        // Assigning into the same vector reuses its memory after the first pass, and happens
        // outside the timed part.
        v = values;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSortTraces);
}

BENCHMARK(BM_GatherCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherRecordRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySamples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortHeader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortDoubles)->Unit(benchmark::kMillisecond);

// Console output as usual, keeping the time per iteration of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores seconds per iteration under the run name, which has no aggregate suffix. With
    // repetitions, single runs and their median share that key, and a later entry replaces an
    // earlier one. Other aggregates, such as the mean, are left out.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            // Avoids a division by zero below.
            if (r.iterations <= 0) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Iteration || median)
                m_seconds[r.run_name.str()] = r.real_accumulated_time / static_cast<double>(r.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints time a over time b, so 3 ms against 2 ms gives 1.50. If either name has no result,
    // for example because a filter left it out, the line is omitted.
    void ratio(const char* what, const std::string& a, const std::string& b) const
    {
        const auto ia = m_seconds.find(a);
        const auto ib = m_seconds.find(b);
        if (ia == m_seconds.end() || ib == m_seconds.end() || ib->second <= 0) return;
        std::printf("%-48s %6.2f  (%s / %s)\n", what, ia->second / ib->second, a.c_str(), b.c_str());
    }

private:
    std::map<std::string, double> m_seconds;
};

}  // namespace

// The library first takes its own flags out of argv, and whatever remains is rejected with exit
// code 1. The ratios can be printed only after the runs, since these fill the reporter's map.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (time / time of the comparison; 1.00 = as fast)\n");
    reporter.ratio("copy 240 x 2000 x 60 vs memcpy of samples", "BM_GatherCopy/0", "BM_MemcpySamples/0");
    reporter.ratio("copy 2000 x 1500 x 60 vs memcpy of samples", "BM_GatherCopy/1", "BM_MemcpySamples/1");
    reporter.ratio("record 240 x 2000 x 60 vs memcpy of samples", "BM_GatherRecordRoundTrip/0", "BM_MemcpySamples/0");
    reporter.ratio("record 2000 x 1500 x 60 vs memcpy of samples", "BM_GatherRecordRoundTrip/1",
                   "BM_MemcpySamples/1");
    // These two were registered without an Arg, so their names carry no suffix.
    reporter.ratio("sortHeader 10^5 traces vs std::sort", "BM_SortHeader", "BM_StdSortDoubles");
    benchmark::Shutdown();
    return 0;
}
