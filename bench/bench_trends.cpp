// Moveout trends applied to gathers: `MoveoutTrendData::gather_populate`
// (the trend time and velocity at every trace's midpoint, 500 locations of
// ten picks each) on gathers of 10^4 traces, side by side with a plain loop
// that computes the same weighted means over the same locations from flat
// arrays, and against the same weighted means in numpy of Debian's
// /usr/bin/python3 (broadcast over traces, locations and picks). Before the
// runs all three are checked to agree.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/hdr.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kTraces = 10000;
// 25 by 20 locations make the 500 named in the ratio titles. At a spacing of 500 they cover 12000
// by 9500, the same area over which makeGather spreads its midpoints.
constexpr int32_t kLocationsX = 25;
constexpr int32_t kLocationsY = 20;
constexpr double kSpacing = 500.0;

std::shared_ptr<MoveoutTrendData> makeTrend()
{
    auto trend = std::make_shared<MoveoutTrendData>();
    for (int32_t i = 0; i < kLocationsX; ++i)
        for (int32_t j = 0; j < kLocationsY; ++j) {
            auto l = std::make_shared<MoveoutTrendData_Location>();
            l->m_x = i * kSpacing;
            l->m_y = j * kSpacing;
            // Gives neighbouring locations different curves, from 0.30 to 0.40: i = 2, j = 1 gives
            // 17 % 11 = 6 and so 0.36.
            const double slowness = 0.3 + 0.01 * ((i * 7 + j * 3) % 11);
            // Ten picks at offsets 300 to 3000, on a curve that flattens but keeps rising. At
            // slowness 0.3 the first time is 88.2 and the last 720. The numpy script needs the
            // same number of picks at each location.
            for (int32_t k = 1; k <= 10; ++k) l->pick_add(k * 300.0, k * 300.0 * slowness * (1.0 - 0.02 * k), 10);
            trend->m_list.push_back(l);
        }
    // PlainTrend derives its weight constant from this radius, so it has to be set before one is
    // built.
    trend->m_radius = 1000;
    return trend;
}

// Shots and stations spread over the trend's area, offsets up to 3000.
std::shared_ptr<Gather> makeGather()
{
    auto g = std::make_shared<Gather>();
    const int32_t sx = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
    const int32_t sy = g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
    const int32_t rx = g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t ry = g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = g->getTrace(i, true);
        // Midpoints take 1201 steps of 10 in x and 951 in y, so they stay within 0 to 12000 and 0
        // to 9500. Trace 100 lies at (970, 5450).
        const double x = (i * 37 % 1201) * 10.0;
        const double y = (i * 53 % 951) * 10.0;
        const double a = i * 0.61803;
        // Offsets run from 50 to 2941 and repeat after 60 traces. They stay below the last pick at
        // 3000, though the velocity's upper probe, 5% further out, can pass it.
        const double h = 50.0 + (i % 60) * 49.0;
        // Shot and station sit half the offset to either side of (x, y), so their midpoint is that
        // point and their distance is h. Trace 0 has its shot at -25 and its station at 25.
        t->setHeader(sx, x - 0.5 * h * std::cos(a));
        t->setHeader(sy, y - 0.5 * h * std::sin(a));
        t->setHeader(rx, x + 0.5 * h * std::cos(a));
        t->setHeader(ry, y + 0.5 * h * std::sin(a));
    }
    return g;
}

// Shared by the benchmarks and the check. gather_populate writes midpoints, distances and trend
// values into this gather, and the plain loop and the numpy inputs read them from it, so a
// populate call must come first.
struct Fixture {
    std::shared_ptr<MoveoutTrendData> trend = makeTrend();
    std::shared_ptr<Gather> gather = makeGather();
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The plain form: picks in flat arrays, the location weights of a trace
// computed once for its three trend times.
struct PlainTrend {
    std::vector<double> x, y;
    // Location k owns count[k] consecutive entries of offsets and times, starting at first[k].
    std::vector<int32_t> first, count;
    std::vector<double> offsets, times;
    double s = 0.0;

    // Copies the picks, so later changes to the trend are not seen here.
    explicit PlainTrend(const MoveoutTrendData& trend)
    {
        // Chosen so that the weight s / (d * d + s) is exactly 0.03 at a distance of one radius.
        // For radius 1000, s is about 30928, and 30928 / 1030928 = 0.03.
        s = trend.m_radius * trend.m_radius * 0.03 / 0.97;
        for (const auto& l : trend.m_list) {
            x.push_back(l->m_x);
            y.push_back(l->m_y);
            first.push_back(static_cast<int32_t>(offsets.size()));
            count.push_back(static_cast<int32_t>(l->m_picks.size()));
            for (const auto& [o, t] : l->m_picks) {
                offsets.push_back(o);
                times.push_back(t);
            }
        }
    }
    // Time of one location at an offset: a line through the origin up to the first pick, then
    // straight segments between picks. It needs at least one pick, ascending offsets and a first
    // offset other than zero.
    double time(int32_t k, double offset) const
    {
        const double* o = offsets.data() + first[static_cast<size_t>(k)];
        const double* t = times.data() + first[static_cast<size_t>(k)];
        const int32_t n = count[static_cast<size_t>(k)];
        if (n == 1 || offset <= o[0]) return offset * t[0] / o[0];
        // Stopping at n - 1 makes the last segment continue past the last pick: with ten picks,
        // offset 3100 is extrapolated from picks 8 and 9. An offset equal to a pick uses the
        // segment that ends there.
        int32_t i = 1;
        while (i < n - 1 && offset > o[i]) ++i;
        return t[i - 1] + (t[i] - t[i - 1]) * (offset - o[i - 1]) / (o[i] - o[i - 1]);
    }
    // The distance weights do not depend on offset, so one pass over the locations serves the time
    // itself and the two probes for the velocity.
    void at(double px, double py, double offset, double& t, double& v) const
    {
        double sum = 0.0, sum1 = 0.0, sum2 = 0.0, weights = 1e-30;
        // The probes lie 5% below and above the offset: 2000 is probed at 1900 and 2100.
        const double step = offset / 20.0;
        for (size_t k = 0; k < x.size(); ++k) {
            const double dx = px - x[k];
            const double dy = py - y[k];
            const double w = s / (dy * dy + dx * dx + s);
            const auto kk = static_cast<int32_t>(k);
            sum += w * time(kk, offset);
            sum1 += w * time(kk, offset - step);
            sum2 += w * time(kk, offset + step);
            weights += w;
        }
        t = sum / weights;
        const double t1 = sum1 / weights / 1000.0;
        const double t2 = sum2 / weights / 1000.0;
        // Velocity is the probe distance over the time difference: 200 over 0.64 - 0.60 gives
        // 5000. Where the time does not rise, as at offset 0 with both probes equal, the fixed
        // 5000 avoids a division by zero.
        v = t1 < t2 ? step * 2.0 / (t2 - t1) : 5000.0;
    }
};

void BM_TrendGatherPopulate(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.trend->gather_populate(f.gather, true, false, false, false);
        // Reads a result from the middle of the gather, so the compiler has to treat the populated
        // traces as used.
        benchmark::DoNotOptimize(f.gather->getTrace(kTraces / 2, false)->m_timeShift);
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_TrendGatherPopulate)->Unit(benchmark::kMillisecond);

void BM_TrendPlainLoop(benchmark::State& state)
{
    Fixture& f = fixture();
    const PlainTrend plain(*f.trend);
    std::vector<double> cx(kTraces), cy(kTraces), h(kTraces), t(kTraces), v(kTraces);
    // These columns are read as gather_populate left them. The check before the runs has filled
    // them by the time this benchmark starts.
    const int32_t hx = f.gather->headerIndex(Hdr::Trace, Hdr::CdpX);
    const int32_t hy = f.gather->headerIndex(Hdr::Trace, Hdr::CdpY);
    const int32_t hd = f.gather->headerIndex(Hdr::Trace, Hdr::Distance);
    // Headers are copied to flat arrays outside the timed loop, which leaves only the weighted
    // means to be measured.
    for (int32_t i = 0; i < kTraces; ++i) {
        auto trace = f.gather->getTrace(i, false);
        cx[static_cast<size_t>(i)] = trace->getHeader(hx);
        cy[static_cast<size_t>(i)] = trace->getHeader(hy);
        h[static_cast<size_t>(i)] = trace->getHeader(hd);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < static_cast<size_t>(kTraces); ++i) plain.at(cx[i], cy[i], h[i], t[i], v[i]);
        benchmark::DoNotOptimize(t.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_TrendPlainLoop)->Unit(benchmark::kMillisecond);

// The trend's times and velocities at the traces' midpoints in numpy. The
// inputs are in the folder argv[1]; argv[2] is the weight constant; the
// times and velocities go to argv[3] unless it is empty.
const char* kNumpyTrend = R"(
import sys, time, numpy as np
d, s, out = sys.argv[1], float(sys.argv[2]), sys.argv[3]
cx, cy, h = (np.fromfile(d + '/' + n + '.f64') for n in ('cx', 'cy', 'h'))
lx, ly = np.fromfile(d + '/lx.f64'), np.fromfile(d + '/ly.f64')
O = np.fromfile(d + '/o.f64').reshape(len(lx), -1)
T = np.fromfile(d + '/t.f64').reshape(len(lx), -1)
t0 = time.perf_counter()
n = O.shape[1]
w = s / ((cy[:, None] - ly[None, :]) ** 2 + (cx[:, None] - lx[None, :]) ** 2 + s)
weights = w.sum(axis=1) + 1e-30
rows = np.arange(len(lx))[None, :]
def trend(off):
    x = off[:, None]
    i = 1 + np.sum(x[:, :, None] > O[None, :, 1:n - 1], axis=2)
    o0, o1 = O[rows, i - 1], O[rows, i]
    a, b = T[rows, i - 1], T[rows, i]
    inner = a + (b - a) * (x - o0) / (o1 - o0)
    return np.where(x <= O[None, :, 0], x * T[None, :, 0] / O[None, :, 0], inner)
step = h / 20.0
t = (w * trend(h)).sum(axis=1) / weights
t1 = (w * trend(h - step)).sum(axis=1) / weights / 1000.0
t2 = (w * trend(h + step)).sum(axis=1) / weights / 1000.0
v = np.where(t1 < t2, step * 2.0 / np.where(t1 < t2, t2 - t1, 1.0), 5000.0)
el = time.perf_counter() - t0
if out:
    np.concatenate([t, v]).tofile(out)
print(el)
)";

// The numpy inputs, written once after a first gather_populate has set the
// midpoints and distances.
const std::string& numpyFolder()
{
    // Static, so that the folder and its files last until the process ends. The check and the
    // timed numpy runs both read them.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    // Runs once, so the inputs are a snapshot of the gather at the first call. That call must
    // follow a gather_populate.
    static const std::string folder = [] {
        const std::string d = dir.path().toStdString();
        Fixture& f = fixture();
        const PlainTrend plain(*f.trend);
        std::vector<double> cx, cy, h;
        const int32_t hx = f.gather->headerIndex(Hdr::Trace, Hdr::CdpX);
        const int32_t hy = f.gather->headerIndex(Hdr::Trace, Hdr::CdpY);
        const int32_t hd = f.gather->headerIndex(Hdr::Trace, Hdr::Distance);
        for (int32_t i = 0; i < kTraces; ++i) {
            auto trace = f.gather->getTrace(i, false);
            cx.push_back(trace->getHeader(hx));
            cy.push_back(trace->getHeader(hy));
            h.push_back(trace->getHeader(hd));
        }
        // Raw doubles without a header. The script opens these files by name and reads them as
        // f64, so names and element type must match on both sides.
        writeRaw(d + "/cx.f64", cx.data(), cx.size());
        writeRaw(d + "/cy.f64", cy.data(), cy.size());
        writeRaw(d + "/h.f64", h.data(), h.size());
        writeRaw(d + "/lx.f64", plain.x.data(), plain.x.size());
        writeRaw(d + "/ly.f64", plain.y.data(), plain.y.size());
        // The script reshapes this file and the times to one row per location, which works only
        // while the locations have equal numbers of picks.
        writeRaw(d + "/o.f64", plain.offsets.data(), plain.offsets.size());
        writeRaw(d + "/t.f64", plain.times.data(), plain.times.size());
        return d;
    }();
    return folder;
}

QStringList numpyArgs(const std::string& out)
{
    const PlainTrend plain(*fixture().trend);
    // 17 significant digits carry a double through text unchanged, so numpy weighs with exactly
    // the same constant.
    return {QString::fromStdString(numpyFolder()), QString::number(plain.s, 'g', 17), QString::fromStdString(out)};
}

void BM_TrendNumpy(benchmark::State& state)
{
    // The empty path makes the script skip its result file. Its clock starts after the inputs are
    // loaded, so the time it prints leaves out interpreter start and file reading.
    pythonPeerLoop(state, kNumpyTrend, numpyArgs(""));
    state.SetItemsProcessed(state.iterations() * kTraces);
}
// The fixed count and manual time become part of the name, and main has to spell it
// "BM_TrendNumpy/iterations:3/manual_time".
BENCHMARK(BM_TrendNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// All three forms give the same times and velocities.
bool sameResults()
{
    Fixture& f = fixture();
    // Has to come first: it sets the midpoint and distance headers that the plain loop reads below
    // and that numpyFolder() writes out.
    f.trend->gather_populate(f.gather, true, false, false, false);
    const PlainTrend plain(*f.trend);
    const int32_t hx = f.gather->headerIndex(Hdr::Trace, Hdr::CdpX);
    const int32_t hy = f.gather->headerIndex(Hdr::Trace, Hdr::CdpY);
    const int32_t hd = f.gather->headerIndex(Hdr::Trace, Hdr::Distance);
    const int32_t ht = f.gather->headerIndex(Hdr::Trace, Hdr::Trend_Time);
    const int32_t hv = f.gather->headerIndex(Hdr::Trace, Hdr::Trend_Velocity);
    const std::string out = numpyFolder() + "/numpy.f64";
    const auto run = runPythonPeer(kNumpyTrend, numpyArgs(out));
    // The file holds the times of all traces and then the velocities, so trace i has its velocity
    // at kTraces + i.
    const auto theirs = readRaw<double>(out, 2 * static_cast<size_t>(kTraces));
    // A failed numpy run does not end the check here: the plain loop is still compared and its
    // difference printed before false is returned.
    if (!run.ok || theirs.empty()) std::cout << "numpy trend did not run: " << run.error << std::endl;
    double worst = 0.0, worstNumpy = 0.0;
    for (int32_t i = 0; i < kTraces; ++i) {
        auto trace = f.gather->getTrace(i, false);
        double t = 0.0, v = 0.0;
        plain.at(trace->getHeader(hx), trace->getHeader(hy), trace->getHeader(hd), t, v);
        // Velocities are in the thousands, so their difference is scaled by 1e-3 before it joins
        // the time difference: 1e-7 in time and 2e-4 in velocity make 3e-7, within the limit.
        worst = std::max(worst, std::fabs(t - trace->getHeader(ht)) + std::fabs(v - trace->getHeader(hv)) * 1e-3);
        if (!theirs.empty())
            worstNumpy = std::max(worstNumpy, std::fabs(theirs[static_cast<size_t>(i)] - trace->getHeader(ht)) +
                                                  std::fabs(theirs[static_cast<size_t>(kTraces + i)] - trace->getHeader(hv)) * 1e-3);
    }
    std::cout << "gather_populate against the plain loop: largest difference " << worst << std::endl;
    std::cout << "gather_populate against numpy: largest difference " << worstNumpy << std::endl;
    // worstNumpy stays 0 when there are no numpy results, so the empty case needs its own test or
    // it would pass as perfect agreement.
    return worst < 1e-6 && !theirs.empty() && worstNumpy < 1e-6;
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    // Besides comparing the three forms, this step fills the headers that BM_TrendPlainLoop reads,
    // so that benchmark does not depend on BM_TrendGatherPopulate having run before it.
    steps.beforeRuns = sameResults;
    return runWithRatios(
        argc, argv,
        {{"gather_populate, 10^4 traces x 500 locations, vs plain loop", "BM_TrendGatherPopulate", "BM_TrendPlainLoop"},
         {"gather_populate, 10^4 traces x 500 locations, vs numpy", "BM_TrendGatherPopulate",
          "BM_TrendNumpy/iterations:3/manual_time"}},
        kRatioTitle, steps);
}
