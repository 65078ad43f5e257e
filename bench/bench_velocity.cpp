// Gather moveout correction, semblance panels, pair correlation and cached
// velocity functions, each beside a plain loop doing the same work; the
// moveout correction and stack of 416 CMPs also beside scipy of Debian's
// /usr/bin/python3 doing the same (scipy.ndimage.map_coordinates, cubic,
// on each whole gather, the same stretch mute, numpy's sum), the stacks
// checked against ours before the runs, and the CPU time of the whole
// process for the batch on 15 workers against 1.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "bench/benchsupport.h"
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/workerpool.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/semblance.h"
#include "data/Velocity/velocitypicks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

// The scipy script reshapes its input to (8, 240, -1), so this count and the 240 there must change
// together. The sample count it works out from the file size.
constexpr int32_t kTraces = 240;
// The comparison with scipy reads samples up to 760 and the benchmarks read sample 500, so a
// shorter trace would put those indexes outside the arrays.
constexpr int32_t kSamples = 1000;
// In ms. The script counts t0 in whole samples and uses times directly as sample positions, which
// holds only while this interval is 1.
constexpr float kDt = 1.0f;
// Stretch mute in percent: samples stretched to 1 + 0.01 * 30 = 1.3 times their zero-offset time
// or beyond are zeroed. The script spells out the same 30.0.
constexpr float kMute = 30.0f;

// Builds a synthetic gather of sines, each trace shifted by 0.3 rad from the one before. Nothing
// is random, so two calls with the same count give equal samples, which the checks and the peer
// files rely on.
std::shared_ptr<Gather> cmp(int32_t traces)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, kDt, kSamples);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    std::vector<float> x(kSamples);
    for (int32_t i = 0; i < traces; ++i) {
        auto t = g->newTrace();
        for (int32_t s = 0; s < kSamples; ++s) x[static_cast<size_t>(s)] = std::sin(0.07f * s + 0.3f * i);
        t->setSamples(kSamples, x.data(), true);
        t->m_startTime = 0.0f;
        t->m_sampleInterval = kDt;
        // Offsets run from 25 in steps of 12.5, to 3012.5 for trace 239. peerFolder and
        // BM_PlainNmoLoop repeat this formula instead of reading the header, so a change here has
        // to be made there too.
        t->setHeader(slot, 25.0 + 12.5 * i);
    }
    return g;
}

// One velocity per sample, rising from 1500 at the first to 1500 + 1.5 * 999 = 2998.5 at the last.
std::shared_ptr<Array_Float_1D> velocities()
{
    auto v = std::make_shared<Array_Float_1D>(kSamples);
    for (int32_t s = 0; s < kSamples; ++s) v->m_data[s] = 1500.0f + 1.5f * s;
    return v;
}

// The benchmark argument is the worker count. Gather, velocities and the array are made before the
// loop, so only the correction is timed, and the one array is used again in each pass.
void BM_ApplyVfunc(benchmark::State& state)
{
    const auto g = cmp(kTraces);
    const auto v = velocities();
    Moveout_Array a(0.0f, kDt, kSamples, static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        a.apply_vfunc(g, kMute, v);
        benchmark::DoNotOptimize(a.m_corrected->m_data[0][500]);
    }
    // An iteration-invariant rate is multiplied by the number of iterations, so the value given is
    // the work of one pass: 240 traces.
    state.counters["traces/s"] = benchmark::Counter(kTraces, benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time is needed here: the CPU time of the calling thread would leave out what other threads
// do. It also adds /real_time to the name, which the ratio table in main has to repeat.
BENCHMARK(BM_ApplyVfunc)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// 416 CMPs: eight distinct 240-trace gathers taken in turn, one of them with
// a reversed trace.
std::vector<std::shared_ptr<Gather>> cmps416()
{
    std::vector<std::shared_ptr<Gather>> eight;
    for (int32_t k = 0; k < 8; ++k) {
        eight.push_back(cmp(kTraces));
        // cmp builds the eight alike, so this step alone sets them apart: gather k has its trace k
        // reversed. Without it a batch that mixed up its gathers would still give the right
        // stacks.
        eight.back()->getTrace(k, false)->m_polarity = -1;
        eight.back()->getTrace(k, false)->prepareSamples();
    }
    std::vector<std::shared_ptr<Gather>> gathers;
    // The entries share the eight gathers by pointer: gather 0 stands at 0, 8, 16 and so on, 52
    // times in all. A change made through one entry shows in all of its repeats.
    for (int32_t c = 0; c < 416; ++c) gathers.push_back(eight[static_cast<size_t>(c % 8)]);
    return gathers;
}

// Moveout correction and stack of the 416 CMPs as one batch
// (Moveout_Array::stack_vfunc) on the argument's workers: whole gathers go
// to the threads of the process-wide pool, one wait for the batch.
void BM_MoveoutStack(benchmark::State& state)
{
    const auto gathers = cmps416();
    const auto v = velocities();
    Moveout_Array a(0.0f, kDt, kSamples, static_cast<unsigned>(state.range(0)));
    // One velocity function serves the whole batch, and the result has a row per CMP. Reading row
    // 415, the last, keeps the stack in use for the optimiser.
    for (auto _ : state) benchmark::DoNotOptimize(a.stack_vfunc(gathers, {v}, kMute)->m_data[415][500]);
    state.counters["CMPs/s"] = benchmark::Counter(416, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MoveoutStack)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same batch timed by the CPU time of the whole process: on 15 workers
// against 1 it shows what the pool's threads spend beyond the work itself
// (waiting awake, waking one another).
void BM_MoveoutStackCpu(benchmark::State& state)
{
    const auto gathers = cmps416();
    const auto v = velocities();
    Moveout_Array a(0.0f, kDt, kSamples, static_cast<unsigned>(state.range(0)));
    // The lambda is one whole batch, the unit whose CPU time the helper takes. With UseManualTime
    // the benchmark reports the time handed to it instead of its own clock, and the name ends in
    // /manual_time.
    processCpuLoop(state, [&] { benchmark::DoNotOptimize(a.stack_vfunc(gathers, {v}, kMute)->m_data[415][500]); });
}
BENCHMARK(BM_MoveoutStackCpu)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseManualTime();

// The inputs of the scipy peer: the working samples of the eight distinct
// gathers, the offsets and the velocity function, written once.
const std::string& peerFolder()
{
    // The folder must be declared before the string, whose initialiser writes into it. Being
    // static, it lasts until the process ends, so both the check before the runs and the benchmark
    // find the files; later calls write nothing.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string folder = [] {
        const std::string d = dir.path().toStdString();
        const auto gathers = cmps416();
        std::vector<float> samples;
        for (size_t k = 0; k < 8; ++k)
            for (int32_t i = 0; i < kTraces; ++i) {
                const auto trace = gathers[k]->getTrace(i, false)->getSamples();
                // Samples are laid out by gather, then trace, then sample: 8 * 240 * 1000 =
                // 1,920,000 floats, the order the script's reshape expects. They are read back
                // from the traces after the polarity step in cmps416, so scipy gets the reversed
                // traces too.
                samples.insert(samples.end(), trace->m_data, trace->m_data + kSamples);
            }
        std::vector<float> offsets;
        for (int32_t i = 0; i < kTraces; ++i) offsets.push_back(25.0f + 12.5f * i);
        const auto v = velocities();
        writeRaw(d + "/gathers.f32", samples.data(), samples.size());
        writeRaw(d + "/offsets.f32", offsets.data(), offsets.size());
        writeRaw(d + "/velocity.f32", v->m_data, kSamples);
        return d;
    }();
    return folder;
}

// Moveout correction and stack of argv[2] CMPs (the eight gathers in turn)
// with the times, stretch and mute of Moveout_Array: cubic interpolation by
// map_coordinates on each whole gather (0 outside it), the rows summed where
// their stretch is below the limit. The stacks go to argv[3] unless it is
// empty.
const char* kScipyMoveoutStack = R"(
import sys, time, numpy as np
from scipy import ndimage
d, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
G = np.fromfile(d + '/gathers.f32', dtype=np.float32).reshape(8, 240, -1)
x = np.fromfile(d + '/offsets.f32', dtype=np.float32).astype(np.float64)[:, None]
v = np.fromfile(d + '/velocity.f32', dtype=np.float32).astype(np.float64)[None, :]
n = G.shape[2]
t0 = np.arange(n, dtype=np.float64)[None, :]
limit = np.float32(1.0) + np.float32(0.01) * np.float32(30.0)
rows = np.broadcast_to(np.arange(G.shape[1], dtype=np.float64)[:, None], (G.shape[1], n))
stacks = np.zeros((count, n), dtype=np.float32)
start = time.perf_counter()
for c in range(count):
    times = (1000.0 * np.sqrt(x * x / (v * v) + t0 * t0 * 1e-6)).astype(np.float32)
    stretch = np.where(t0 <= 0.1, np.float32(5.0), np.minimum(5.0, times / np.maximum(t0, 1e-30)).astype(np.float32))
    rowsOut = ndimage.map_coordinates(G[c % 8], [rows, times.astype(np.float64)], order=3, mode='constant',
                                      cval=0.0, output=np.float32)
    stacks[c] = np.where(stretch < limit, rowsOut, np.float32(0.0)).sum(axis=0)
t = time.perf_counter() - start
if out:
    stacks.tofile(out)
print(t)
)";

void BM_ScipyMoveoutStack(benchmark::State& state)
{
    // The empty last argument tells the script to write no stacks. It clocks only its loop over
    // the CMPs, so starting Python, importing numpy and reading the files stay out of the time it
    // prints. The 416 must match the counter below and the batch of BM_MoveoutStack.
    pythonPeerLoop(state, kScipyMoveoutStack, {QString::fromStdString(peerFolder()), "416", ""});
    state.counters["CMPs/s"] = benchmark::Counter(416, benchmark::Counter::kIsIterationInvariantRate);
}
// A fixed iteration count becomes part of the name, giving
// BM_ScipyMoveoutStack/iterations:1/manual_time as main looks it up.
BENCHMARK(BM_ScipyMoveoutStack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same CMPs one at a time: each gather's rows corrected on the
// argument's workers (one pool wait per gather), then stacked on the
// caller's thread.
void BM_MoveoutStackPerGather(benchmark::State& state)
{
    const auto gathers = cmps416();
    const auto v = velocities();
    Moveout_Array a(0.0f, kDt, kSamples, static_cast<unsigned>(state.range(0)));
    std::vector<float> stack(kSamples);
    for (auto _ : state)
        for (const auto& g : gathers) {
            a.apply_vfunc(g, kMute, v);
            // Sums the rows that apply_vfunc has just left in the array, so the two calls must
            // stay paired and in this order; the next gather's correction replaces the rows.
            a.stack_rows(stack.data());
            benchmark::DoNotOptimize(stack[500]);
        }
    state.counters["CMPs/s"] = benchmark::Counter(416, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MoveoutStackPerGather)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same hyperbolic times, stretch and linear interpolation with the mute,
// trace after trace on one thread.
void BM_PlainNmoLoop(benchmark::State& state)
{
    const auto g = cmp(kTraces);
    const auto v = velocities();
    // The samples are copied into plain vectors before the timing starts, so the loop pays for
    // arithmetic and memory only, not for access through the gather.
    std::vector<std::vector<float>> traces;
    std::vector<float> offsets;
    for (int32_t i = 0; i < kTraces; ++i) {
        auto s = g->getTrace(i, false)->getSamples();
        traces.emplace_back(s->m_data, s->m_data + kSamples);
        offsets.push_back(25.0f + 12.5f * i);
    }
    std::vector<float> out(static_cast<size_t>(kTraces) * kSamples);
    const float limit = 1.0f + 0.01f * kMute;
    for (auto _ : state) {
        for (int32_t i = 0; i < kTraces; ++i) {
            const double x = offsets[static_cast<size_t>(i)];
            const float* in = traces[static_cast<size_t>(i)].data();
            float* o = out.data() + static_cast<size_t>(i) * kSamples;
            for (int32_t s = 0; s < kSamples; ++s) {
                const double t0 = s * kDt;
                const double vv = v->m_data[s];
                // Offset over velocity is in seconds and t0 in ms, hence 1e-6 on its square and
                // 1000 on the root. For offset 25 at sample 500 the velocity is 2250 and t =
                // 500.12, a stretch of 1.0002, which is kept; for offset 3012.5 t is about 1429, a
                // stretch of 2.86, which is muted.
                const double t = 1000.0 * std::sqrt(x * x / (vv * vv) + t0 * t0 * 1e-6);
                // The test on t0 comes first so that sample 0 never divides by zero; that sample
                // goes on to the interpolation without a stretch test.
                if (t0 > 0.1 && t / t0 >= limit) {
                    o[s] = 0.0f;
                    continue;
                }
                const double u = t / kDt;
                const int32_t k = static_cast<int32_t>(u);
                // Position 500.12 gives k = 500 and mixes in 0.12 of sample 501. A live time can
                // run past the trace, such as 1.2 * 900 = 1080; there the last sample is held, and
                // the test on k + 1 keeps the read inside the array.
                o[s] = k + 1 < kSamples ? static_cast<float>(in[k] + (u - k) * (in[k + 1] - in[k])) : in[kSamples - 1];
            }
        }
        benchmark::DoNotOptimize(out[500]);
    }
    state.counters["traces/s"] = benchmark::Counter(kTraces, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainNmoLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 semblance traces with a 40 ms window on a corrected 240-trace CMP.
void BM_SemblancePanel(benchmark::State& state)
{
    const auto g = cmp(kTraces);
    auto a = std::make_shared<Moveout_Array>(0.0f, kDt, kSamples);
    // Corrected once, before the timing, with a constant velocity of 2500. The 200 computations
    // below all read these same rows, so the figure holds semblance work alone.
    a->apply_v(g, kMute, 2500.0f);
    Semblance s(0.0f, kDt, kSamples);
    // The limit is an offset for each sample, left by the correction: a trace counts at a sample
    // only while its offset is below it. It must therefore be taken after apply_v.
    s.offset_limit_set(a->m_maxOffset);
    for (auto _ : state)
        for (int v = 0; v < 200; ++v) benchmark::DoNotOptimize(s.compute(a, 41, 0)->m_data[500]);
    // One pass handles 200 * 240 * 1000 = 48 million combinations of output trace, input trace and
    // sample.
    state.counters["triplets/s"] =
        benchmark::Counter(200.0 * kTraces * kSamples, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SemblancePanel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same semblance with the window sums taken directly.
void BM_PlainSemblanceLoop(benchmark::State& state)
{
    const auto g = cmp(kTraces);
    auto a = std::make_shared<Moveout_Array>(0.0f, kDt, kSamples);
    a->apply_v(g, kMute, 2500.0f);
    const float* limit = a->m_maxOffset->m_data;
    std::vector<float> out(kSamples), sum(kSamples), sq(kSamples), live(kSamples);
    // Half width 21, so a window in the middle of the trace takes 43 samples: 479 to 521 around
    // sample 500. Near the ends it is cut short, 0 to 26 around sample 5.
    const int32_t h = 41 / 2 + 1;
    for (auto _ : state) {
        for (int v = 0; v < 200; ++v) {
            // The three arrays gather sums over the traces, so they have to start from zero in
            // each of the 200 rounds.
            std::fill(sum.begin(), sum.end(), 0.0f);
            std::fill(sq.begin(), sq.end(), 0.0f);
            std::fill(live.begin(), live.end(), 0.0f);
            for (int32_t k = 0; k < a->m_correctedCount; ++k) {
                // Rows with an offset of zero or less are left out altogether, the others wherever
                // the offset reaches the sample's limit.
                const float x = a->m_offsets->m_data[k];
                const float* row = a->m_corrected->m_data[k];
                for (int32_t j = 0; j < kSamples; ++j)
                    if (x > 0 && x < limit[j]) {
                        sum[j] += row[j];
                        sq[j] += row[j] * row[j];
                        live[j] += 1;
                    }
            }
            for (int32_t j = 0; j < kSamples; ++j) {
                double S = 0, Q = 0;
                for (int32_t l = std::max(0, j - h); l <= std::min(kSamples - 1, j + h); ++l)
                    if (live[l] > 0.5f) {
                        // Energy of the stack over energy of the traces, with no division by the
                        // trace count: ten equal traces of value a give 100a² over 10a², so 10 and
                        // not 1.
                        S += static_cast<double>(sum[l]) * sum[l];
                        Q += sq[l];
                    }
                // The centre sample needs at least ten live traces, and the energy must be clear
                // of zero before it is divided by; otherwise the output is 0.
                out[j] = live[j] >= 10 && Q > 1e-10 ? static_cast<float>(S / Q) : 0.0f;
            }
            benchmark::DoNotOptimize(out[500]);
        }
    }
    state.counters["triplets/s"] =
        benchmark::Counter(200.0 * kTraces * kSamples, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainSemblanceLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComputePairs(benchmark::State& state)
{
    const int32_t traces = static_cast<int32_t>(state.range(0));
    auto a = std::make_shared<Moveout_Array>(0.0f, kDt, kSamples);
    a->apply_v(cmp(traces), kMute, 2500.0f);
    Semblance s(0.0f, kDt, kSamples);
    s.offset_limit_set(a->m_maxOffset);
    for (auto _ : state) benchmark::DoNotOptimize(s.compute_pairs(a, 11)->m_data[500]);
    // n traces make n(n - 1) / 2 pairs: 1770 for 60 and 28,680 for 240, each worked out at 1000
    // samples.
    state.counters["pairs*samples/s"] = benchmark::Counter(0.5 * traces * (traces - 1) * kSamples,
                                                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ComputePairs)->Arg(60)->Arg(240)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pair sums on one thread, straight from the definition.
void BM_PlainPairsLoop(benchmark::State& state)
{
    const int32_t traces = static_cast<int32_t>(state.range(0));
    auto a = std::make_shared<Moveout_Array>(0.0f, kDt, kSamples);
    a->apply_v(cmp(traces), kMute, 2500.0f);
    const float* limit = a->m_maxOffset->m_data;
    const float* x = a->m_offsets->m_data;
    std::vector<double> out(kSamples);
    // Half width 6, so up to 13 samples, s - 6 to s + 6, cut short at the trace ends.
    const int32_t h = 11 / 2 + 1;
    for (auto _ : state) {
        for (int32_t s = 0; s < kSamples; ++s) {
            double result = 0.0;
            const int32_t from = std::max(0, s - h), to = std::min(kSamples - 1, s + h);
            // With j below i each pair is visited once and no trace meets itself. The rows are
            // counted by the benchmark's argument, so the loop needs the correction to hold a row
            // for every trace of the gather.
            for (int32_t i = 0; i < traces; ++i)
                for (int32_t j = 0; j < i; ++j) {
                    // Both offsets are tested against the limit at the centre s only; the other
                    // samples of the window are used whatever their own limits.
                    if (!(x[i] < limit[s] && x[j] < limit[s])) continue;
                    double c = 0, ei = 0, ej = 0;
                    for (int32_t l = from; l <= to; ++l) {
                        const double ai = a->m_corrected->m_data[i][l], aj = a->m_corrected->m_data[j][l];
                        c += ai * aj;
                        ei += ai * ai;
                        ej += aj * aj;
                    }
                    // The normalised correlation lies between 0 and 1 and is weighted by the
                    // offset difference in thousands: neighbours 12.5 apart add at most 0.0125. A
                    // window without energy in either trace is skipped, as the root would be zero.
                    if (ei > 0 && ej > 0) result += std::fabs(x[i] - x[j]) * 0.001 * std::fabs(c / std::sqrt(ei * ej));
                }
            out[static_cast<size_t>(s)] = result;
        }
        benchmark::DoNotOptimize(out[500]);
    }
    state.counters["pairs*samples/s"] = benchmark::Counter(0.5 * traces * (traces - 1) * kSamples,
                                                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainPairsLoop)->Arg(60)->Arg(240)->Unit(benchmark::kMillisecond)->UseRealTime();

std::shared_ptr<PickCollection> picks()
{
    auto c = std::make_shared<PickCollection>(0.0f, 4.0f, 1000);
    for (int32_t i = 0; i < 10000; ++i) {
        // A 100 x 100 net of locations 100 apart, the first coordinate running fastest: i = 4040
        // is the point 4000, 4000 that the benchmarks below ask for, with picks of 1501 and 3003.
        auto list = c->location_get(100.0 * (i % 100), 100.0 * (i / 100), 1)->pickList_get("Velocity");
        list->add_pick(100, 1500 + i % 7, 0);
        list->add_pick(2000, 3000 + i % 11, 0);
    }
    return c;
}

void BM_FunctionAtCached(benchmark::State& state)
{
    Pick_Interpolator p("Velocity", 1000.0, picks());
    // A first call before the loop keeps its cost out of the timing. The loop then asks for
    // another position, 4100, 3900, the same one in each pass.
    p.function_at(4000, 4000);
    for (auto _ : state) benchmark::DoNotOptimize(p.function_at(4100, 3900)->m_data[10]);
}
BENCHMARK(BM_FunctionAtCached)->Unit(benchmark::kMicrosecond);

void BM_AveragedFunctionFresh(benchmark::State& state)
{
    auto c = picks();
    // The collection is asked directly, without a Pick_Interpolator in between; building the
    // 10,000 locations is outside the timing.
    for (auto _ : state) benchmark::DoNotOptimize(c->averaged_function("Velocity", 4000, 4000)->m_data[10]);
}
BENCHMARK(BM_AveragedFunctionFresh)->Unit(benchmark::kMicrosecond);

// The batch's stacks on 15 workers against 1, byte for byte, and against
// a one-worker array correcting and stacking the gathers in turn.
bool stacksAgree()
{
    auto gathers = cmps416();
    // Forty gathers are the eight distinct ones five times over, so the first eight rows can also
    // be held against scipy's.
    gathers.resize(40);
    const auto v = velocities();
    Moveout_Array one(0.0f, kDt, kSamples, 1);
    // This result is still read below while the same array goes on correcting single gathers, so
    // it must not share storage with the rows that apply_vfunc overwrites.
    const auto single = one.stack_vfunc(gathers, {v}, kMute);
    Moveout_Array many(0.0f, kDt, kSamples, 15);
    const auto pooled = many.stack_vfunc(gathers, {v}, kMute);
    std::vector<float> stack(kSamples);
    bool same = true;
    for (size_t k = 0; k < gathers.size(); ++k) {
        one.apply_vfunc(gathers[k], kMute, v);
        one.stack_rows(stack.data());
        const float* a = single->m_data[k];
        const float* b = pooled->m_data[k];
        // Bytes are compared, not values, so even a different order of adding the traces could
        // show. After the first mismatch the comparisons are skipped and the answer stays no.
        same = same && std::memcmp(a, b, sizeof(float) * kSamples) == 0 &&
               std::memcmp(a, stack.data(), sizeof(float) * kSamples) == 0;
    }
    std::cout << "moveout stacks of 40 CMPs, 15 workers, 1 worker and one gather at a time the same byte for byte: "
              << (same ? "yes" : "NO") << std::endl;
    // scipy's stacks of the eight distinct gathers, where every live time
    // lies inside the traces (t0 from 2 to 760 ms): its interpolation is a
    // cubic spline, ours a four-point cubic, so they differ a little.
    const std::string out = peerFolder() + "/stacks.f32";
    // A path as the last argument makes the script store its stacks. Its CMPs 0 to 7 are the same
    // gathers as rows 0 to 7 of the batch.
    const auto run = runPythonPeer(kScipyMoveoutStack, {QString::fromStdString(peerFolder()), "8", QString::fromStdString(out)});
    const auto theirs = readRaw<float>(out, 8 * static_cast<size_t>(kSamples));
    // A peer that cannot run counts as a failed check, even when our own stacks agree with one
    // another.
    if (!run.ok || theirs.empty()) {
        std::cout << "scipy moveout stack did not run: " << run.error << std::endl;
        return false;
    }
    double worst = 0.0;
    // The upper end follows from the mute: a live time is below 1.3 * 760 = 988, short of the last
    // sample at 999. Further down live times can leave the trace, where the script reads zeros.
    for (size_t k = 0; k < 8; ++k)
        for (int32_t j = 2; j <= 760; ++j)
            worst = std::max(worst, std::fabs(double(single->m_data[k][j]) - theirs[k * kSamples + static_cast<size_t>(j)]));
    std::cout << "moveout stacks against scipy (samples 2 to 760 of 8 CMPs): largest difference " << worst << std::endl;
    // The tolerance is absolute, on sums of up to 240 sines of amplitude 1.
    return same && worst < 1e-3;
}

bool pairsAgree()
{
    auto a = std::make_shared<Moveout_Array>(0.0f, kDt, kSamples);
    a->apply_v(cmp(60), kMute, 2500.0f);
    Semblance s(0.0f, kDt, kSamples, 4);
    s.offset_limit_set(a->m_maxOffset);
    const auto threaded = s.compute_pairs(a, 11)->clone();
    Semblance one(0.0f, kDt, kSamples, 1);
    one.offset_limit_set(a->m_maxOffset);
    const auto single = one.compute_pairs(a, 11);
    double worst = 0.0;
    // The difference is relative to the single-worker value; the 1e-12 keeps the division finite
    // where that value is zero.
    for (int32_t j = 0; j < kSamples; ++j)
        worst = std::max(worst, std::fabs(threaded->m_data[j] - single->m_data[j]) /
                                    (1e-12 + std::fabs(single->m_data[j])));
    std::cout << "compute_pairs on 4 workers against 1: largest relative difference " << worst << std::endl;
    // A tolerance instead of equality, since sums shared out among workers may be rounded
    // differently.
    return worst < 1e-5;
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] {
        // Kept in a variable so that both checks run and print their line; joined directly by &&,
        // a failure here would skip the pairs.
        const bool stacks = stacksAgree();
        return pairsAgree() && stacks;
    };
    steps.afterRatios = [](const RatioReporter&) {
        // The two peer figures are fixed text, not measured in this run, so they do not follow the
        // machine it runs on.
        std::cout << "Peers: sunmo about 19,000 traces/s, suvelan 7.6e7 triplets/s (see the counters above)"
                  << std::endl;
    };
    // Each entry names two benchmarks exactly as the library registers them: function, argument,
    // fixed iterations, then the kind of time. A changed Arg, Iterations or timing mode alters the
    // name and must be carried over here.
    return runWithRatios(argc, argv,
                         {{"apply_vfunc, 1 worker, vs plain loop", "BM_ApplyVfunc/1/real_time", "BM_PlainNmoLoop/real_time"},
                          {"apply_vfunc, 16 workers, vs plain loop", "BM_ApplyVfunc/16/real_time",
                           "BM_PlainNmoLoop/real_time"},
                          {"moveout stack of 416 CMPs, 15 workers vs 1 (aim: at most 0.125)",
                           "BM_MoveoutStack/15/real_time", "BM_MoveoutStack/1/real_time"},
                          {"worker CPU time, moveout stack 15 workers vs 1", "BM_MoveoutStackCpu/15/manual_time",
                           "BM_MoveoutStackCpu/1/manual_time"},
                          {"moveout stack of 416 CMPs, 1 worker vs scipy", "BM_MoveoutStack/1/real_time",
                           "BM_ScipyMoveoutStack/iterations:1/manual_time"},
                          {"moveout stack of 416 CMPs, 15 workers vs scipy", "BM_MoveoutStack/15/real_time",
                           "BM_ScipyMoveoutStack/iterations:1/manual_time"},
                          {"the same one gather at a time on 15 workers vs the batch on 1",
                           "BM_MoveoutStackPerGather/15/real_time", "BM_MoveoutStack/1/real_time"},
                          {"semblance panel vs plain loop", "BM_SemblancePanel/real_time",
                           "BM_PlainSemblanceLoop/real_time"},
                          {"compute_pairs 60 traces vs direct loop", "BM_ComputePairs/60/real_time",
                           "BM_PlainPairsLoop/60/real_time"},
                          {"compute_pairs 240 traces vs direct loop", "BM_ComputePairs/240/real_time",
                           "BM_PlainPairsLoop/240/real_time"},
                          {"function_at cached vs fresh averaged_function", "BM_FunctionAtCached",
                           "BM_AveragedFunctionFresh"}},
                         kRatioTitle, steps);
}
