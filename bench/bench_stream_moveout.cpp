// Moveout, pattern-recognition and synthetic stream items against plain
// loops of the same work:
// - Stream_MoveoutVNS on a 240-trace gather against 240 profile builds,
//   shots and receivers made directly on the model;
// - the slope scan (21 slopes x 3 neighbours x 240 traces x 601 samples) and
//   the correlation-weighted stack (60 traces) of Stream_PatternRecognition_v1
//   against plain loops of the same interpolations and correlations;
// - the weighted sums of Stream_MoveoutNeighborPicks (cached neighbours)
//   against a plain weighted-sum loop;
// - Stream_Synthetic_NMO (240 traces x 400 samples x 10 events) against a
//   plain exp loop and against numpy of Debian's /usr/bin/python3 making the
//   same Ricker events and uniform noise (checked against ours without
//   noise before the runs).
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream_moveout.h"
#include "data/Gather/stream_patternrecognition.h"
#include "data/Gather/stream_synthetic.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/vns_profile_base.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Used by the gathers, the plain loops and the offsets file for numpy, so the two sides of a ratio
// do equal work when it changes. The ratio labels in main spell out 240 as text and have to be
// edited with it.
constexpr int kTraces = 240;

// Builds a model that varies with depth only, with the coverage flag set on the whole grid. The
// level depths are 0, 10, ... 190 and the surface is flat at zero, the same elevation the gather
// headers give to shot and stations.
std::shared_ptr<TomoVNS> makeModel()
{
    const int32_t nx = 60, ny = 10, nz = 20;
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 50.0, 0.0, nx, ny);
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nz));
    for (int32_t k = 0; k < nz; ++k) depths->m_data[k] = 10.0f * k;
    auto surface = std::make_shared<Array_Float_2D>(nx, ny);
    surface->fill(0.0f);
    auto model = std::make_shared<TomoVNS>(grid, depths, surface);
    auto s = model->threeD_Get(Hdr::Slowness);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            float* c = s->trace_pointer(i, j);
            // Slowness falls from 1000 / 1000 = 1.0 at k = 0 to 1000 / 1950, about 0.513, at k =
            // 19.
            for (int32_t k = 0; k < nz; ++k) c[k] = 1000.0f / (1000.0f + 50.0f * k);
        }
    return model;
}

// Built on the first call and kept for the whole run. BenchMerge hands out this same object, so
// the stream item and the direct profile loop trace through identical slowness values, and a
// change made by one would reach the other.
std::shared_ptr<TomoVNS>& model()
{
    static std::shared_ptr<TomoVNS> m = makeModel();
    return m;
}

// Stations start at 200 and the shot sits at 100, so the smallest offset is 100 and divisions by
// an offset or by a pick never meet zero. Trace 239 lies at 2590.
double stationX(int i) { return 200.0 + 10.0 * i; }

// Shot and stations share northing 250 and elevation 0, so the offset is just the difference in
// easting. The pick is half the offset, which gives offset * 1000 / pick = 2000 on each trace: 100
// * 1000 / 50 for the first.
std::shared_ptr<Gather> lineGather(int traces, int samples)
{
    auto g = std::make_shared<Gather>();
    // The indices returned here are what setHeader takes below, so the headers are added before
    // the trace loop.
    const int32_t se = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
    const int32_t sn = g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
    const int32_t sz = g->headerIndexAdd(Hdr::Shot, Hdr::Elevation, 6);
    const int32_t re = g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t rn = g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    const int32_t rz = g->headerIndexAdd(Hdr::Station, Hdr::Elevation, 6);
    const int32_t off = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    const int32_t pick = g->headerIndexAdd(Hdr::Trace, Hdr::Pick_User, 6);
    std::vector<float> zeros(static_cast<size_t>(samples), 0.0f);
    for (int i = 0; i < traces; ++i) {
        auto t = g->getTrace(i, true);
        t->m_sampleInterval = 1.0f;
        // With an interval of 1, a gather of 1000 samples runs from -400 to 599.
        t->m_startTime = -400.0f;
        std::vector<float> x(static_cast<size_t>(samples));
        // The phase moves by 0.1 per trace and 0.05 per sample, so a feature arrives 2 samples
        // earlier on each following trace. The plain loops fill their windows with the same
        // formula.
        for (int k = 0; k < samples; ++k) x[static_cast<size_t>(k)] = static_cast<float>(std::sin(0.05 * k + 0.1 * i));
        t->setSamples(samples, x.data(), true);
        t->setHeader(se, 100.0);
        t->setHeader(sn, 250.0);
        t->setHeader(sz, 0.0);
        t->setHeader(re, stationX(i));
        t->setHeader(rn, 250.0);
        t->setHeader(rz, 0.0);
        t->setHeader(off, stationX(i) - 100.0);
        t->setHeader(pick, (stationX(i) - 100.0) / 2.0);
    }
    return g;
}

// Answers the stream items from memory: it has no polygon, accepts each trace modification and
// returns the one shared model whatever name is asked for, so no lookup or file access enters the
// timings.
class BenchMerge : public StreamMergeAccess {
public:
    std::shared_ptr<Polygon> polygon() override { return {}; }
    bool polygon_valid() override { return false; }
    bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>&) override { return true; }
    std::shared_ptr<TomoVNS> vns_get(const std::string&, bool) override { return model(); }
    // Counts calls of gather_neighbours; BM_NeighborPicksApply reports it as a counter.
    int m_fetches = 0;
    // Ignores both arguments and builds a new gather of 2400 traces on each call. Its first 240
    // traces have the same positions as the gather being processed. The build is costly, so a
    // fetch inside a timed loop would distort the result.
    std::shared_ptr<Gather> gather_neighbours(const std::shared_ptr<Gather>&, double) override
    {
        ++m_fetches;
        return lineGather(kTraces * 10, 4);
    }
};

// Each call makes a new BenchMerge, so the fetch count starts at zero for each item.
std::shared_ptr<StreamSharedData> context()
{
    auto shared = std::make_shared<StreamSharedData>();
    shared->m_merge = std::make_shared<BenchMerge>();
    return shared;
}

// Item, options and gather are made before the timed loop. The same gather goes in on each pass,
// so anything process changes in it stays there for the next pass.
void BM_MoveoutVNS(benchmark::State& state)
{
    auto options = std::make_shared<DataStore>();
    // Any name would do for the lookup, since BenchMerge::vns_get ignores its arguments.
    options->value_set("ModelName_VNS", "Bench");
    Stream_MoveoutVNS item(context(), options);
    item.m_batchRun = true;
    auto g = lineGather(kTraces, 8);
    for (auto _ : state) benchmark::DoNotOptimize(item.process(g));
}
BENCHMARK(BM_MoveoutVNS)->Unit(benchmark::kMillisecond);

// One profile object is created outside the timing and rebuilt for each trace, so its creation is
// not measured.
void BM_PlainProfileShots(benchmark::State& state)
{
    auto m = model();
    auto profile = m->profile_create(2, 1.0);
    for (auto _ : state)
        for (int i = 0; i < kTraces; ++i) {
            // The order matters: the profile has to be built between the two positions before the
            // shot is fired, and ReceiverTime is read only after setReceiver. The end points are
            // the shot and station positions that lineGather writes to the headers.
            m->profile_build(profile, 100.0, 250.0, stationX(i), 250.0, false, false, true);
            profile->fireShot(0.0f);
            profile->setReceiver(0.0f);
            benchmark::DoNotOptimize(profile->ReceiverTime);
        }
}
BENCHMARK(BM_PlainProfileShots)->Unit(benchmark::kMillisecond);

// ---- pattern recognition --------------------------------------------------------

std::shared_ptr<Stream_PatternRecognition_v1> preparedItem(int traces)
{
    auto item = std::make_shared<Stream_PatternRecognition_v1>(nullptr, std::make_shared<DataStore>());
    item->process(lineGather(traces, 1000));  // windows of 601 samples at 1 ms
    return item;
}

// Only the scan is timed; each pass repeats it on the windows left by preparedItem.
void BM_PRSlopeScan(benchmark::State& state)
{
    auto item = preparedItem(kTraces);
    for (auto _ : state) item->slopeScan();
}
BENCHMARK(BM_PRSlopeScan)->Unit(benchmark::kMillisecond);

// For each slope, trace and sample, takes the trace and its two neighbours along the slope and
// forms their mean and their sum of squares.
void BM_PlainSlopeScan(benchmark::State& state)
{
    // The slope index runs from -half to half, which gives 2 * 10 + 1 = 21 slopes.
    const int n = 601, slopes = 21, half = 10;
    std::vector<std::vector<float>> w(kTraces, std::vector<float>(n));
    for (int t = 0; t < kTraces; ++t)
        for (int k = 0; k < n; ++k) w[t][k] = static_cast<float>(std::sin(0.05 * k + 0.1 * t));
    // Sized for one trace, with slope as the outer and sample as the inner index; each trace
    // writes over the one before, as only the work is of interest.
    std::vector<float> mean(static_cast<size_t>(slopes * n)), energy(static_cast<size_t>(slopes * n));
    for (auto _ : state) {
        for (int c = -half; c <= half; ++c)
            for (int t = 0; t < kTraces; ++t)
                for (int g = 0; g < n; ++g) {
                    double sum = 0.0, sq = 0.0;
                    int m = 0;
                    for (int f = -1; f <= 1; ++f) {
                        const int u = t + f;
                        // The first and last trace have one neighbour only, so m reaches at most 2
                        // there.
                        if (u < 0 || u >= kTraces) continue;
                        // The steepest slope shifts a neighbour by 24 samples. For c = 3, f = 1
                        // and g = 100, x = 100 + 7.2 = 107.2, so the value is 0.8 * w[u][107] +
                        // 0.2 * w[u][108].
                        const double x = g + f * (c * 24.0 / half);
                        // Keeps i + 1 inside the window: x has to stay below 600, the last index.
                        // Position 0 itself is also left out, so at g = 0 with slope 0 no trace
                        // contributes and m stays 0.
                        if (!(x > 0.0) || x >= n - 1) continue;
                        const int i = static_cast<int>(x);
                        const float fr = static_cast<float>(x - i);
                        const float v = (1.0f - fr) * w[u][i] + fr * w[u][i + 1];
                        sum += v;
                        sq += v * v;
                        ++m;
                    }
                    // The tiny term turns the case m = 0 into 0 / 1e-20 = 0 instead of a NaN. For
                    // m of 1 or more it is lost in double rounding and changes nothing.
                    mean[static_cast<size_t>((c + half) * n + g)] = static_cast<float>(sum / (m + 1e-20));
                    // The energy stays a sum and is not divided by m.
                    energy[static_cast<size_t>((c + half) * n + g)] = static_cast<float>(sq);
                }
        benchmark::DoNotOptimize(mean.data());
        benchmark::DoNotOptimize(energy.data());
    }
}
BENCHMARK(BM_PlainSlopeScan)->Unit(benchmark::kMillisecond);

// Used by the item and by the plain loop alike. Each base trace already needs about 121 centres x
// 3 traces x 51 lags = 18,513 correlations, slightly fewer on the two edge traces.
constexpr int kStackTraces = 60;

void BM_PRCorrelationStack(benchmark::State& state)
{
    auto item = preparedItem(kStackTraces);
    for (auto _ : state) item->correlationWeightedStack();
}
BENCHMARK(BM_PRCorrelationStack)->Unit(benchmark::kMillisecond);

// Correlates a window around each fifth sample of a trace with windows on the trace itself and its
// neighbours, shifted by -25 to 25 samples. A full window holds 2 * 33 + 1 = 67 samples.
void BM_PlainCorrelationStack(benchmark::State& state)
{
    const int n = 601, h = 33, q = 25, step = 5;
    std::vector<std::vector<float>> w(kStackTraces, std::vector<float>(n));
    for (int t = 0; t < kStackTraces; ++t)
        for (int k = 0; k < n; ++k) w[t][k] = static_cast<float>(std::sin(0.05 * k + 0.1 * t));
    for (auto _ : state) {
        double total = 0.0;
        for (int b = 0; b < kStackTraces; ++b)
            for (int m = 0; m < n; m += step)
                for (int u = std::max(0, b - 1); u <= std::min(kStackTraces - 1, b + 1); ++u)
                    for (int s = -q; s <= q; ++s) {
                        // lo and hi clip the window so that m + d and m + s + d both stay within 0
                        // to 600. At m = 0 and s = -25 this gives lo = 25 and hi = 33, so 9
                        // samples remain; that is the smallest window that occurs, so cnt is never
                        // zero.
                        const int lo = std::max({-h, -m, -(m + s)});
                        const int hi = std::min({h, n - 1 - m, n - 1 - (m + s)});
                        double sa = 0, sb = 0;
                        int cnt = 0;
                        for (int d = lo; d <= hi; ++d) {
                            sa += w[b][m + d];
                            sb += w[u][m + s + d];
                            ++cnt;
                        }
                        const double ma = sa / (cnt + 1e-10), mb = sb / (cnt + 1e-10);
                        // The means have to be known before the products are summed, hence a
                        // second pass over the same samples.
                        double ab = 0, aa = 0, bb = 0;
                        for (int d = lo; d <= hi; ++d) {
                            const double x = w[b][m + d] - ma, y = w[u][m + s + d] - mb;
                            ab += x * y;
                            aa += x * x;
                            bb += y * y;
                        }
                        // Adding 1e-14 to both energies keeps the root above zero, so a constant
                        // window would give 0 and not a NaN. Summing into total makes each
                        // correlation count towards a value the compiler has to keep.
                        total += ab / std::sqrt((1e-14 + aa) * (1e-14 + bb));
                    }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainCorrelationStack)->Unit(benchmark::kMillisecond);

// ---- neighbour picks and synthetics ---------------------------------------------------

void BM_NeighborPicksApply(benchmark::State& state)
{
    auto options = std::make_shared<DataStore>();
    Stream_MoveoutNeighborPicks item(context(), options);
    item.m_batchRun = true;
    auto g = lineGather(kTraces, 4);
    g->m_options->value_set("Plane", "Shot");
    g->m_options->value_set_int64("ID", 1);
    // This untimed call also absorbs the cost of building the 2400 neighbour traces.
    item.process(g);  // fills the cache
    for (auto _ : state) benchmark::DoNotOptimize(item.process(g));
    // The cast is unchecked and holds because context() put a BenchMerge there. The count includes
    // the untimed call, so 1 means that no timed pass fetched neighbours again.
    state.counters["fetches"] = static_cast<double>(static_cast<BenchMerge&>(*item.m_shared->m_merge).m_fetches);
}
BENCHMARK(BM_NeighborPicksApply)->Unit(benchmark::kMillisecond);

// Estimates a value per trace in two passes over 2400 neighbours: a mean weighted by distance,
// then a second mean in which neighbours whose pick disagrees with the first one count less.
void BM_PlainWeightedSums(benchmark::State& state)
{
    const size_t count = kTraces * 10;
    std::vector<double> v(count), p(count), o(count), sx(count), sy(count), rx(count), ry(count), w(count);
    for (size_t j = 0; j < count; ++j) {
        sx[j] = 100.0;
        sy[j] = 250.0;
        rx[j] = stationX(static_cast<int>(j));
        ry[j] = 250.0;
        o[j] = rx[j] - 100.0;
        p[j] = o[j] / 2.0;
        // Comes to 2000 for each neighbour, as for 100 * 1000 / 50. The residuals below are
        // therefore close to zero, but the arithmetic is done in full.
        v[j] = o[j] * 1000.0 / p[j];
    }
    std::vector<double> out(kTraces);
    for (auto _ : state) {
        for (int t = 0; t < kTraces; ++t) {
            const double x0 = 100.0, y0 = 250.0, x1 = stationX(t), y1 = 250.0;
            double sw = 0, swv = 0;
            for (size_t j = 0; j < count; ++j) {
                // The distance is the sum of the coordinate differences at both ends. Distances
                // below 10 count as 10, so a neighbour at the same position gets 1 / 0.01^2 =
                // 10,000 and not infinity; one 50 away gets 1 / 0.05^2 = 400.
                const double d = std::fabs(x0 - sx[j]) + std::fabs(y0 - sy[j]) + std::fabs(x1 - rx[j]) +
                                 std::fabs(y1 - ry[j]);
                const double x = std::max(10.0, d) * 0.001;
                w[j] = 1.0 / (x * x);
                sw += w[j];
                swv += w[j] * v[j];
            }
            const double first = swv / (1e-20 + sw);
            double su = 0, suv = 0;
            for (size_t j = 0; j < count; ++j) {
                // Compares the pick that the first estimate predicts for this neighbour with its
                // actual pick. The factor 10 / (r * r + 10) is 1 for r = 0 and about 0.09 for r =
                // 10, so outliers fade out without a hard cut.
                const double r = std::fabs(o[j] * 1000.0 / first - p[j]);
                const double u = w[j] * 10.0 / (r * r + 10.0);
                su += u;
                suv += u * v[j];
            }
            out[static_cast<size_t>(t)] = suv / (1e-20 + su);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainWeightedSums)->Unit(benchmark::kMillisecond);

// The count of 10 matches the events in the plain loop and the numpy arguments. The input has only
// 4 samples per trace; syntheticAgrees checks that 400 come out.
void BM_SyntheticNMO(benchmark::State& state)
{
    auto options = std::make_shared<DataStore>();
    options->value_set("count", "10");
    Stream_Synthetic_NMO item(std::make_shared<StreamSharedData>(), options);
    auto g = lineGather(kTraces, 4);
    for (auto _ : state) benchmark::DoNotOptimize(item.process(g));
}
BENCHMARK(BM_SyntheticNMO)->Unit(benchmark::kMillisecond);

// Sums ten wavelets per trace on hyperbolic arrival times, without noise. Constants and formula
// have to stay the same as in the numpy script.
void BM_PlainRickerLoop(benchmark::State& state)
{
    const int ns = 400, events = 10;
    std::vector<float> out(static_cast<size_t>(ns));
    for (auto _ : state)
        for (int t = 0; t < kTraces; ++t) {
            const double x = stationX(t) - 100.0;
            std::vector<double> values(static_cast<size_t>(ns), 0.0);
            for (int e = 0; e < events; ++e) {
                // Event e has velocity 7000 + 1000 e and zero-offset time 1 + 0.3 e seconds. For
                // offset 100 and e = 0 the arrival is about 1.0001 s, near sample 250. From e = 2
                // on, arrivals lie past the last sample at 1596 ms, yet the exponential is still
                // evaluated for each sample.
                const double arrival = std::sqrt(std::pow(x / (7000.0 + 1000.0 * e), 2) + std::pow(1.0 + 0.3 * e, 2));
                for (int i = 0; i < ns; ++i) {
                    // Arrival and sample time are both in milliseconds here; the factor 0.001
                    // brings the difference back to seconds. At tau = 0 the wavelet has its peak
                    // of 100.
                    const double tau = (1000.0 * arrival - i * 4.0) * 0.001;
                    const double n = 9.86902225 * 35.0 * 35.0 * tau * tau;
                    values[static_cast<size_t>(i)] += 100.0 * (1.0 - 2.0 * n) * std::exp(-n);
                }
            }
            // The sum is kept in double and rounded to float once, as the script does with astype.
            for (int i = 0; i < ns; ++i) out[static_cast<size_t>(i)] = static_cast<float>(values[static_cast<size_t>(i)]);
            benchmark::DoNotOptimize(out.data());
        }
}
BENCHMARK(BM_PlainRickerLoop)->Unit(benchmark::kMillisecond);

// The synthetic's events in numpy: argv[1] holds the offsets, then the
// sample count, interval, frequency, event count and noise amplitude; the
// samples go to argv[7] unless it is empty.
const char* kNumpySynthetic = R"(
import sys, time, numpy as np
x = np.fromfile(sys.argv[1])
ns, dt, f, count, a, out = int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6]), sys.argv[7]
rng = np.random.default_rng()
start = time.perf_counter()
v = 7000.0 + 1000.0 * np.arange(count)
t0 = (1000.0 + 300.0 * np.arange(count)) * 0.001
arrival = np.sqrt((x[:, None] / v[None, :]) ** 2 + t0[None, :] ** 2)
tau = (1000.0 * arrival[:, :, None] - np.arange(ns)[None, None, :] * dt) * 0.001
n = 9.86902225 * f * f * tau * tau
values = rng.uniform(-a, a, (len(x), ns)) + (100.0 * (1.0 - 2.0 * n) * np.exp(-n)).sum(axis=1)
samples = values.astype(np.float32)
t = time.perf_counter() - start
if out:
    samples.tofile(out)
print(t)
)";

// Writes the offsets on the first call and returns the same path afterwards. The directory is
// static because it is deleted with its object, and it is declared first because the path is made
// inside it.
const std::string& offsetsFile()
{
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string path = [] {
        const std::string p = dir.path().toStdString() + "/offsets.f64";
        // These have to be doubles: np.fromfile reads 64-bit floats when no type is given.
        std::vector<double> x;
        for (int i = 0; i < kTraces; ++i) x.push_back(stationX(i) - 100.0);
        writeRaw(p, x.data(), x.size());
        return p;
    }();
    return path;
}

// The order is that of sys.argv[1] to sys.argv[7] in the script: offsets, 400 samples, interval 4,
// frequency 35, 10 events, noise amplitude and output path.
QStringList syntheticArgs(double noise, const std::string& out)
{
    return {QString::fromStdString(offsetsFile()), "400", "4", "35", "10", QString::number(noise),
            QString::fromStdString(out)};
}

void BM_NumpySynthetic(benchmark::State& state)
{
    pythonPeerLoop(state, kNumpySynthetic, syntheticArgs(1.0, ""));
}
// The script times only its array work, so interpreter start and imports stay out of its figure;
// manual time lets the benchmark report such a figure. The fixed iterations and the manual time
// both become part of the benchmark's name, which the ratio table in main has to repeat exactly.
BENCHMARK(BM_NumpySynthetic)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Our synthetic without noise against numpy's.
bool syntheticAgrees()
{
    auto options = std::make_shared<DataStore>();
    options->value_set("count", "10");
    // Two separate random generators cannot give the same samples, so noise is off on both sides
    // of the comparison.
    options->value_set("m_le_noise", "0");
    Stream_Synthetic_NMO item(std::make_shared<StreamSharedData>(), options);
    const auto g = item.process(lineGather(kTraces, 4));
    const std::string out = offsetsFile() + ".synthetic";
    const auto run = runPythonPeer(kNumpySynthetic, syntheticArgs(0.0, out));
    // numpy writes the array trace by trace, 240 x 400 floats, so sample k of trace i is at i *
    // 400 + k.
    const auto theirs = readRaw<float>(out, static_cast<size_t>(kTraces) * 400);
    if (!run.ok || theirs.empty() || !g || g->traceCount() != kTraces) {
        std::cout << "numpy synthetic did not run: " << run.error << std::endl;
        return false;
    }
    double worst = 0.0;
    for (int i = 0; i < kTraces; ++i) {
        const auto samples = g->getTrace(i, false)->getSamples();
        if (!samples || samples->length != 400) return false;
        for (int k = 0; k < 400; ++k)
            worst = std::max(worst, std::fabs(double(samples->m_data[k]) - theirs[static_cast<size_t>(i) * 400 + k]));
    }
    std::cout << "Stream_Synthetic_NMO without noise against numpy: largest difference " << worst << std::endl;
    // Peaks are near 100, where neighbouring floats are about 7.6e-6 apart, so the limit allows
    // roughly 13 float steps of difference.
    return worst < 1e-4;
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // The second and third entries are looked up by benchmark name and have to match the
    // registered names, including the suffix on the numpy one.
    const std::vector<Ratio> ratios = {
        {"Stream_MoveoutVNS 240 traces vs 240 profile builds + shots", "BM_MoveoutVNS", "BM_PlainProfileShots"},
        {"slope scan 21 x 3 x 240 x 601 vs plain loop", "BM_PRSlopeScan", "BM_PlainSlopeScan"},
        {"correlation-weighted stack 60 traces vs plain loop", "BM_PRCorrelationStack", "BM_PlainCorrelationStack"},
        {"neighbour-pick moveout vs plain weighted sums", "BM_NeighborPicksApply", "BM_PlainWeightedSums"},
        {"Stream_Synthetic_NMO 240 x 400 x 10 vs plain exp loop", "BM_SyntheticNMO", "BM_PlainRickerLoop"},
        {"Stream_Synthetic_NMO 240 x 400 x 10 vs numpy", "BM_SyntheticNMO", "BM_NumpySynthetic/iterations:5/manual_time"},
    };
    RatioSteps steps;
    // Ties the agreement check to the step before the runs, so that the numpy ratio compares two
    // programs making the same samples.
    steps.beforeRuns = syntheticAgrees;
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
