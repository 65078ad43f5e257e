// Grid pick collections: the volume interpolation, the pick stacker, one
// automatic pick update and the batch update, beside plain loops or their
// own single-worker runs.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/pick_autoupdate.h"
#include "data/Velocity/pick_autoupdate_batch.h"
#include "data/Velocity/pick_stacker.h"
#include "data/Velocity/velocity_ic.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

// A regular ni x nc grid given by its four corners, 25 units between bins: gridOf(26, 16) reaches
// 25 x 25 = 625 one way and 25 x 15 = 375 the other.
std::shared_ptr<Grid3D> gridOf(int32_t ni, int32_t nc)
{
    auto g = std::make_shared<Grid3D>();
    g->importCSV(4, {1, 1, ni, ni}, {1, nc, 1, nc}, {0, 0, 25.0 * (ni - 1), 25.0 * (ni - 1)},
                 {0, 25.0 * (nc - 1), 0, 25.0 * (nc - 1)});
    g->array_bool("Valid", true);
    return g;
}

// Scatters the locations with two large multipliers taken modulo the grid size, so the picks are
// the same in each run. On a 400 x 400 grid n = 1 lands on (320, 330). n = 0 is (1, 1) for any
// size, which BM_UpdatePicks relies on.
std::shared_ptr<VIC_PickCollection> picksOn(int32_t ni, int32_t nc, int32_t locations)
{
    auto c = std::make_shared<VIC_PickCollection>();
    for (int32_t n = 0; n < locations; ++n) {
        auto l = c->location_get(1 + (n * 7919) % ni, 1 + (n * 104729) % nc, 0);
        // Eleven picks from time 0 to 4000; location n = 0 rises from 1500 to 3500, and each
        // further location is 1 higher.
        for (int32_t t = 0; t <= 4000; t += 400) l->list_get("Velocity")->pick_add(t, 1500 + t * 0.5 + n, 0);
        l->list_get("Eta")->pick_add(0, 0.0, 0);
    }
    return c;
}

// A CMP of `traces` traces (offsets 12.5 apart), events every 100 samples at
// 2500 units/s.
std::shared_ptr<Gather> cmp(int32_t traces, int32_t samples, float digi)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, digi, samples);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    std::vector<float> x(static_cast<size_t>(samples));
    for (int32_t i = 0; i < traces; ++i) {
        const double offset = 25.0 + 12.5 * i;
        // The buffer is reused for each trace and the events are added into it, so it has to be
        // cleared first.
        for (int32_t s = 0; s < samples; ++s) x[static_cast<size_t>(s)] = 0.0f;
        // Events start at 100 and lie 100 * digi apart: with 1000 samples of 2 they fall at 100,
        // 300, ... 1900, ten in all.
        for (double t0 = 100; t0 < samples * digi; t0 += 100 * digi) {
            // Hyperbolic travel time in milliseconds; the factor 1e6 turns seconds squared into
            // milliseconds squared. For t0 = 1100 and offset 2500 this is sqrt(1,210,000 +
            // 1,000,000), about 1486.6.
            const double t = std::sqrt(t0 * t0 + 1e6 * offset * offset / (2500.0 * 2500.0));
            for (int32_t s = 0; s < samples; ++s) {
                // A Ricker wavelet of 25 Hz (0.025 cycles per millisecond) with its peak of 1 at s
                // * digi = t. Overlapping events add up.
                const double a = M_PI * 0.025 * (s * digi - t);
                x[static_cast<size_t>(s)] += static_cast<float>((1 - 2 * a * a) * std::exp(-a * a));
            }
        }
        auto trace = g->newTrace();
        trace->setSamples(samples, x.data(), true);
        trace->m_startTime = 0.0f;
        trace->m_sampleInterval = digi;
        trace->setHeader(slot, offset);
    }
    return g;
}

// Serves one prepared gather for every bin.
class OneGatherSource : public SegyCmpManager_NoGeometry {
public:
    explicit OneGatherSource(std::shared_ptr<Gather> g) : m_gather(std::move(g)) {}
    std::shared_ptr<Gather> gather(int64_t, int64_t, int32_t, int32_t) override
    {
        // The bin arguments are ignored and the limits take in every offset. The subset call is
        // made on each request, so its cost counts in the stacker and batch times.
        return m_gather->subset("Trace", "Offset", -1e30, 1e30, true);
    }
    std::shared_ptr<Gather> m_gather;
};

// Linux gives ru_maxrss in KiB, hence the division by 1024. It is the high-water mark of the whole
// process and never falls, so it also holds whatever ran before the caller.
double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

constexpr int32_t kNI = 400, kNC = 400, kVolumeSamples = 200;

void BM_InterpolateVolume(benchmark::State& state)
{
    const auto grid = gridOf(kNI, kNC);
    const auto picks = picksOn(kNI, kNC, 50);
    for (auto _ : state) {
        auto v = picks->interpolate_volume("Velocity", 0, 20, kVolumeSamples, grid);
        benchmark::DoNotOptimize(v.get());
    }
    const double cells = double(kNI) * kNC * kVolumeSamples;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak MB"] = peakMegabytes();
    // The bare size of the result to hold the peak against: 400 x 400 x 200 = 32,000,000 cells of
    // 4 bytes, about 122 MB.
    state.counters["cells x 4 B MB"] = cells * 4 / (1024.0 * 1024.0);
}
BENCHMARK(BM_InterpolateVolume)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same cells written once with an inverse-distance value per cell.
void BM_PlainVolumeFill(benchmark::State& state)
{
    const auto picks = picksOn(kNI, kNC, 50);
    for (auto _ : state) {
        // Created inside the loop, so that making the volume is timed here as it is in
        // interpolate_volume.
        auto v = Partial3D_Float::create(kNI, kNC, kVolumeSamples);
        std::vector<float> trace(kVolumeSamples);
        for (int32_t i = 0; i < kNI; ++i)
            for (int32_t j = 0; j < kNC; ++j) {
                // The value is a plain sum of the indices, 1500 + 10 + 2 + 3 = 1515 for k = 10, i
                // = 2, j = 3. The time is thus mostly that of filling and storing traces, a floor
                // for the interpolation.
                for (int32_t k = 0; k < kVolumeSamples; ++k) trace[static_cast<size_t>(k)] = 1500.0f + k + i + j;
                v->set_trace(i, j, trace.data());
            }
        benchmark::DoNotOptimize(v.get());
    }
    state.counters["cells/s"] = benchmark::Counter(double(kNI) * kNC * kVolumeSamples,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainVolumeFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 26 x 16 = 416 bins of 240 traces make 99,840 traces for a stack; 1000 samples of 2 cover 2000
// ms.
constexpr int32_t kStackNI = 26, kStackNC = 16, kStackTraces = 240, kStackSamples = 1000;
constexpr float kStackDigi = 2.0f;

void BM_PickStacker(benchmark::State& state)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate("/tmp")));
    // The synthetic gather is built once, before the timed loop; building it costs far more than
    // handing it out.
    const auto source = std::make_shared<OneGatherSource>(cmp(kStackTraces, kStackSamples, kStackDigi));
    Pick_Stacker s;
    s.m_picks = picksOn(kStackNI, kStackNC, 5);
    s.m_grid = gridOf(kStackNI, kStackNC);
    s.m_cmps = source;
    s.m_outputFile = VelmoraAppData::root_path_of(dir.path().toStdString() + "/stack.sgy");
    // Far beyond the largest offset of the gather, 25 + 12.5 x 239 = 3012.5.
    s.MaxOffset = 1e6;
    s.m_stretchMute = 30;
    s.m_digi = kStackDigi;
    s.m_count = kStackSamples;
    // 1 or 16, from the Arg calls of the registration; main names both runs.
    s.m_workerCount = static_cast<int32_t>(state.range(0));
    for (auto _ : state) s.stack();
    const double traces = double(kStackNI) * kStackNC * kStackTraces;
    state.counters["traces/s"] = benchmark::Counter(traces, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PickStacker)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Per trace: hyperbolic times, linear interpolation, sum; one thread.
void BM_PlainCorrectAndSum(benchmark::State& state)
{
    const auto g = cmp(kStackTraces, kStackSamples, kStackDigi);
    std::vector<std::vector<float>> traces;
    std::vector<double> offsets;
    for (int32_t n = 0; n < g->traceCount(); ++n) {
        const auto s = g->getTrace(n, false)->getSamples();
        traces.emplace_back(s->m_data, s->m_data + kStackSamples);
        // Repeats the offset formula of cmp instead of reading the header, so the two have to
        // change together.
        offsets.push_back(25.0 + 12.5 * n);
    }
    std::vector<float> sum(kStackSamples);
    for (auto _ : state) {
        for (int32_t bin = 0; bin < kStackNI * kStackNC; ++bin) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (size_t n = 0; n < traces.size(); ++n) {
                // The offset's share of the squared time is constant along a trace and is taken
                // out of the sample loop; offset 2500 gives 1,000,000.
                const double xv = 1e6 * offsets[n] * offsets[n] / (2500.0 * 2500.0);
                for (int32_t k = 0; k < kStackSamples; ++k) {
                    const double t0 = k * kStackDigi;
                    // Fractional sample position on the uncorrected trace. For k = 500 and offset
                    // 2500: t0 = 1000, the time is 1414.2 and x is 707.1, so samples 707 and 708
                    // are blended with weights of about 0.89 and 0.11.
                    const double x = std::sqrt(t0 * t0 + xv) / kStackDigi;
                    const int32_t i = static_cast<int32_t>(x);
                    // Interpolation needs sample i + 1. x grows with k, so once it runs off the
                    // trace all later samples do too, and break is enough; at offset 2500 this
                    // happens at k = 865.
                    if (i + 1 >= kStackSamples) break;
                    const float f = static_cast<float>(x - i);
                    sum[static_cast<size_t>(k)] += traces[n][static_cast<size_t>(i)] * (1 - f) +
                                                   traces[n][static_cast<size_t>(i + 1)] * f;
                }
            }
            benchmark::DoNotOptimize(sum.data());
        }
    }
    const double count = double(kStackNI) * kStackNC * kStackTraces;
    state.counters["traces/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainCorrectAndSum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_UpdatePicks(benchmark::State& state)
{
    const auto g = cmp(240, 600, 4.0f);
    int64_t candidates = 0;
    for (auto _ : state) {
        Pick_AutoUpdate u;
        // The single location is (1, 1), the same bin that update_picks is given below.
        u.m_input = picksOn(10, 10, 1);
        u.m_output = std::make_shared<VIC_PickCollection>();
        u.update_picks(1, 1, 0, 4.0f, 600, g);
        // Read after the update, from the object's own fields. Both ends of the search range
        // count, hence the + 1: 10 to 20 is 11 steps.
        candidates += int64_t(u.m_passes) * (u.m_searchLast - u.m_searchFirst + 1) * 9;
    }
    // kIsRate divides the total by the time as it is. The sum already covers all iterations, so
    // the iteration-invariant flag would multiply by them once more.
    state.counters["candidates/s"] = benchmark::Counter(double(candidates), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpdatePicks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Batch(benchmark::State& state)
{
    const auto source = std::make_shared<OneGatherSource>(cmp(60, 300, 8.0f));
    for (auto _ : state) {
        // Batch, grid, input picks and output are made anew in each iteration, so no run starts
        // from the results of another.
        Pick_AutoUpdate_Batch b;
        b.m_grid = gridOf(20, 10);
        b.m_cmps = source;
        b.m_decimation = 1;
        b.m_digi = 8.0f;
        b.m_count = 300;
        b.m_passes = 2;
        b.m_superGatherSize = 2;
        b.m_workerCount = static_cast<int32_t>(state.range(0));
        // Held at 1 so that the runs with 1, 4 and 14 workers differ in m_workerCount alone.
        b.m_correctorWorkers = 1;
        b.m_input = picksOn(20, 10, 4);
        b.m_output = std::make_shared<VIC_PickCollection>();
        b.run();
    }
    // The 20 x 10 bins of the grid above; change both together.
    state.counters["bins/s"] = benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Batch)->Arg(1)->Arg(4)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& r) {
        const double one = r.seconds("BM_Batch/1/iterations:1/real_time");
        // The counts must be among the Arg values of BM_Batch, and the names carry no repeats part
        // because these benchmarks set no repetitions.
        for (int w : {4, 14}) {
            const double t = r.seconds("BM_Batch/" + std::to_string(w) + "/iterations:1/real_time");
            if (one > 0 && t > 0)
                std::cout << "batch speed-up on " << w << " workers: " << one / t << " (linear " << w << ")"
                          << std::endl;
        }
        // A fixed reference figure, not measured in this run.
        std::cout << "Peer: Seismic Unix sunmo + sustack about 15,500 traces/s (see traces/s above)" << std::endl;
    };
    return runWithRatios(
        argc, argv,
        {{"interpolate_volume vs plain fill of the cells", "BM_InterpolateVolume/iterations:1/real_time",
          "BM_PlainVolumeFill/iterations:1/real_time"},
         {"stack, 1 worker, vs plain correction-and-sum", "BM_PickStacker/1/iterations:1/real_time",
          "BM_PlainCorrectAndSum/iterations:1/real_time"},
         {"stack, 16 workers, vs plain correction-and-sum", "BM_PickStacker/16/iterations:1/real_time",
          "BM_PlainCorrectAndSum/iterations:1/real_time"}},
        kRatioTitle, steps);
}
