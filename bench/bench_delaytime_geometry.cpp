// The geometry error analyses behind the delay-time geometry panels, which
// run on every selection of a shot or station: DelayTimeGeometryAnalysis::
// compute on a 5000-trace shot gather over a one-refractor model whose
// branch set holds 25 locations, against a plain loop of the same 20 passes
// over arrays whose refractor, velocity and delay time were looked up once;
// and GeometryAnalysis_NoModel::compute (12 searches of 25 candidate fits)
// on the same gather, against the same sums over plain arrays.
#include "bench/ratioreporter.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytimegeometryanalysis.h"
#include "data/DelayTime/geometryanalysis_nomodel.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Recovers a deliberately misplaced shot position from synthetic picks, by two library analyses
// and by plain loops that do the same sums. The shot is recorded at (10000, 10000) while its picks
// are computed from a point 60 east and 20 south of it, so the east and north counters can be read
// against 60 and -20. stations() and the pick formula are shared by the gather and both plain
// loops, and must stay the same in all of them for the times to compare.
constexpr int32_t kTraces = 5000;
constexpr double kShotX = 10000.0, kShotY = 10000.0, kTrueX = 10060.0, kTrueY = 9980.0;
constexpr int32_t kDouble = 6;

double coordinate(int64_t i, int64_t prime) { return static_cast<double>((i * prime) % 30011) / 30011.0 * 20000.0; }

// Row r gets the ID first + r in a column named after the kind, such as ShotID. The constant
// velocity of 2000 and delay time of 20 are the values the picks were made with.
std::shared_ptr<Table> points(const std::string& kind, const std::vector<std::pair<double, double>>& at, int64_t first)
{
    auto t = std::make_shared<Table>(kind, static_cast<int64_t>(at.size()));
    const int32_t id = t->column_add(kind + "ID", ColumnType::Int64);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    for (size_t r = 0; r < at.size(); ++r) {
        t->putInt64(r, id, first + static_cast<int64_t>(r));
        t->putDouble(r, e, at[r].first);
        t->putDouble(r, n, at[r].second);
    }
    t->column_set_double("Velocity_1", 2000.0);
    t->column_set_double("DelayTime_1", 20.0);
    return t;
}

// Gives the same list on each call, which is what lets the model, the gather and the plain loops
// agree on station k without sharing data. With 5000 traces, fewer than 30011, no position
// repeats.
std::vector<std::pair<double, double>> stations()
{
    std::vector<std::pair<double, double>> at;
    for (int32_t k = 0; k < kTraces; ++k) at.push_back({coordinate(k, 7919), coordinate(k, 104729)});
    return at;
}

std::shared_ptr<Model_DT> model()
{
    auto b = std::make_shared<Branch>();
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            auto l = std::make_shared<BranchLocation>(2000.0 + 4000.0 * i, 2000.0 + 4000.0 * j);
            l->m_flags->set(1, true);
            l->m_minOffset->m_data[1] = 0.0f;
            // The farthest a station can be from the recorded shot is about 14,142, well within
            // this limit, so each trace falls on refractor 1, as the plain loop assumes.
            l->m_maxOffset->m_data[1] = 100000.0f;
            l->m_velocity->m_data[1] = 2000.0f;
            l->m_delayTime->m_data[1] = 20.0f;
            b->m_list.push_back(l);
        }
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0, 0, 200, 0, 100, 100);
    // Station IDs start at 1000 here, and the gather must number its traces the same way.
    return std::make_shared<Model_DT>(points("Shot", {{kShotX, kShotY}}, 1), points("Station", stations(), 1000), grid,
                                      b);
}

// Shot 1 recorded at (kShotX, kShotY), its picks made from (kTrueX, kTrueY).
std::shared_ptr<Gather> gather()
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const auto slot = [&](const char* table, const char* column) { return g->headerIndexAdd(table, column, kDouble); };
    const int32_t sid = slot("Shot", "ShotID"), rid = slot("Station", "StationID");
    const int32_t sx = slot("Shot", "Easting"), sy = slot("Shot", "Northing");
    const int32_t rx = slot("Station", "Easting"), ry = slot("Station", "Northing");
    const int32_t pick = slot("Trace", "Pick_User");
    const int32_t sl = slot("Shot", "LineNumber"), sp = slot("Shot", "PointNumber");
    const int32_t rl = slot("Station", "LineNumber"), rp = slot("Station", "PointNumber");
    const int32_t si = slot("Shot", "PointIndex"), ri = slot("Station", "PointIndex");
    const auto at = stations();
    for (int32_t k = 0; k < kTraces; ++k) {
        auto t = g->newTrace();
        t->setHeader(sid, 1);
        // Trace k carries the ID that row k of the model's station table has; the shot ID of 1
        // matches its single shot row.
        t->setHeader(rid, 1000.0 + k);
        t->setHeader(sx, kShotX);
        t->setHeader(sy, kShotY);
        t->setHeader(rx, at[k].first);
        t->setHeader(ry, at[k].second);
        t->setHeader(sl, 1);
        t->setHeader(sp, 1);
        t->setHeader(rl, 1);
        t->setHeader(rp, k);
        t->setHeader(si, 1);
        t->setHeader(ri, k);
        // Half a millisecond per metre is 2000 m/s, and 40 is the delay of 20 at each end. A
        // station 2000 m from the true shot gets 1040 ms.
        t->setHeader(pick, std::hypot(at[k].first - kTrueX, at[k].second - kTrueY) * 0.5 + 40.0);
    }
    return g;
}

void BM_DelayTimeGeometryAnalysis(benchmark::State& state)
{
    DelayTimeGeometryAnalysis a;
    a.m_gather = gather();
    a.m_model = model();
    // This untimed first run shows whether the inputs are accepted, and takes any first-call cost
    // out of the measured loop. If it fails, the benchmark is reported as skipped with the
    // analysis's own message.
    a.compute();
    if (!a.m_valid) {
        state.SkipWithError(a.m_message.c_str());
        return;
    }
    for (auto _ : state) {
        a.compute();
        benchmark::DoNotOptimize(a.m_estimateX);
    }
    state.counters["east"] = a.m_predictedChange[0];
    state.counters["north"] = a.m_predictedChange[1];
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_DelayTimeGeometryAnalysis)->Unit(benchmark::kMillisecond);

// The same 20 passes over arrays: refractor 1 everywhere, velocity and delay
// time of the other ends read once.
void BM_DelayTimeGeometryPlainLoop(benchmark::State& state)
{
    const auto at = stations();
    std::vector<double> ox(kTraces), oy(kTraces), pick(kTraces), v(kTraces, 2000.0), dt(kTraces, 20.0);
    for (int32_t k = 0; k < kTraces; ++k) {
        ox[k] = at[k].first;
        oy[k] = at[k].second;
        pick[k] = std::hypot(at[k].first - kTrueX, at[k].second - kTrueY) * 0.5 + 40.0;
    }
    std::vector<double> offset(kTraces), angle(kTraces);
    double ex = 0.0, ey = 0.0;
    for (auto _ : state) {
        // Each iteration starts again from the recorded position; otherwise later ones would begin
        // at the solved point and repeat a different calculation.
        ex = kShotX;
        ey = kShotY;
        for (int32_t pass = 0; pass < DelayTimeGeometryAnalysis::kIterations; ++pass) {
            double n = 0.0, delays = 0.0, residuals = 0.0;
            for (int32_t k = 0; k < kTraces; ++k) {
                offset[k] = std::sqrt((ex - ox[k]) * (ex - ox[k]) + (ey - oy[k]) * (ey - oy[k]));
                // The angle points from the station to the current shot estimate, so moving along
                // it lengthens the offset.
                angle[k] = std::atan2(ey - oy[k], ex - ox[k]);
                // Leaves very early picks out of the means. The synthetic picks are at least 40,
                // so n equals the trace count here and cannot be zero.
                if (pick[k] < 10.0) continue;
                n += 1.0;
                delays += dt[k];
                residuals += std::max(1.0, pick[k] - offset[k] * 1000.0 / v[k] - dt[k]);
            }
            // The shot's delay needs the mean over the whole gather, hence two loops per pass.
            // Passes 0 to 15 use the mean delay of the other ends; later ones use the mean left
            // over after travel time and station delay, by which time the position has been
            // corrected. Both are at least 1.
            const double d = pass > 15 ? std::max(1.0, residuals / n) : std::max(1.0, delays / n);
            // The scale shrinks from 2000 to 100 over 20 passes, so misfits count more and more: a
            // misfit of 100 weighs about 0.91 in the first pass and 0.25 in the last.
            const double s = 2000.0 / (pass + 1);
            double sx = 0.0, sy = 0.0, sw = 1e-10;
            for (int32_t k = 0; k < kTraces; ++k) {
                // The offset the pick implies: for 1040 ms with both delays at 20, 1000 ms at 2000
                // m/s gives 2000 m.
                const double a = (pick[k] - dt[k] - d) * v[k] * 0.001;
                // Written as a negated comparison so that a NaN is skipped as well as a distance
                // of 1 or less.
                if (!(a > 1.0)) continue;
                const double misfit = std::fabs(offset[k] * 1000.0 / v[k] + d + dt[k] - pick[k]);
                const double w = (s / (s + misfit)) * (s / (s + misfit));
                // A pick that implies a longer offset than the present one pushes the estimate
                // away from the station, a shorter one pulls it closer.
                sx += std::cos(angle[k]) * (a - offset[k]) * w;
                sy += std::sin(angle[k]) * (a - offset[k]) * w;
                sw += w;
            }
            // Moves by 0.4 of the weighted mean, and only after all traces were summed, since
            // offsets and angles belong to the position at the start of the pass. The small start
            // value of sw covers a pass in which no trace qualifies.
            ex += 0.4 * sx / sw;
            ey += 0.4 * sy / sw;
        }
        benchmark::DoNotOptimize(ex);
    }
    state.counters["east"] = ex - kShotX;
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_DelayTimeGeometryPlainLoop)->Unit(benchmark::kMillisecond);

void BM_ModelFreeGeometryAnalysis(benchmark::State& state)
{
    GeometryAnalysis_NoModel a;
    a.m_gather = gather();
    // No model is given here; the validity check comes from an untimed run, as in the benchmark
    // above.
    a.compute();
    if (!a.m_valid) {
        state.SkipWithError(a.m_message.c_str());
        return;
    }
    for (auto _ : state) {
        a.compute();
        benchmark::DoNotOptimize(a.m_estimateX);
    }
    state.counters["east"] = a.m_predictedChange[0];
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_ModelFreeGeometryAnalysis)->Unit(benchmark::kMillisecond);

// The 12 searches of 25 candidates, each a least-squares fit and its mean
// absolute misfit, over plain arrays.
void BM_ModelFreePlainLoop(benchmark::State& state)
{
    const auto at = stations();
    std::vector<double> ox(kTraces), oy(kTraces), pick(kTraces), d(kTraces);
    double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
    for (int32_t k = 0; k < kTraces; ++k) {
        ox[k] = at[k].first;
        oy[k] = at[k].second;
        pick[k] = std::hypot(at[k].first - kTrueX, at[k].second - kTrueY) * 0.5 + 40.0;
        xMin = std::min(xMin, ox[k]);
        xMax = std::max(xMax, ox[k]);
        yMin = std::min(yMin, oy[k]);
        yMax = std::max(yMax, oy[k]);
    }
    // Fits t = c * e * e + b * e, a curve through the origin, to the picks for a trial shot
    // position. It returns the mean absolute misfit, so a lower value means a better position.
    // Each call overwrites the shared array d, which its second loop reads back.
    const auto misfit = [&](double x, double y) {
        double sx2 = 0.0, sx3 = 0.0, sx4 = 0.0, sxt = 0.0, sx2t = 0.0;
        for (int32_t k = 0; k < kTraces; ++k) {
            // Kilometres keep the fourth powers small: 14 km gives 38,416, where metres would give
            // about 3.8e16.
            const double e = std::sqrt((ox[k] - x) * (ox[k] - x) + (oy[k] - y) * (oy[k] - y)) * 0.001;
            d[k] = e;
            sx2 += e * e;
            sx3 += e * e * e;
            sx4 += e * e * e * e;
            sxt += e * pick[k];
            sx2t += e * e * pick[k];
        }
        // Solves the two normal equations for the curvature, then b by substitution. The
        // denominator vanishes if all distances are equal, which the spread of the stations rules
        // out.
        const double c = (sxt * sx3 - sx2t * sx2) / (sx3 * sx3 - sx4 * sx2);
        const double b = (sxt - c * sx3) / sx2;
        double sum = 0.0;
        for (int32_t k = 0; k < kTraces; ++k) sum += std::fabs(pick[k] - (c * d[k] * d[k] + b * d[k]));
        return sum / kTraces;
    };
    double ex = 0.0;
    for (auto _ : state) {
        ex = (xMin + xMax) / 2.0;
        double ey = (yMin + yMax) / 2.0;
        // Two steps of 4/15 either side reach 8/15 of the larger extent, slightly over half, so
        // the first search covers the whole station area from its centre. With an extent near
        // 20,000 the step is about 5333.
        double w = std::max(xMax - xMin, yMax - yMin) * 4.0 / 15.0;
        for (int32_t pass = 0; pass < GeometryAnalysis_NoModel::kPasses; ++pass) {
            // Starting bx and by at the centre keeps the position if no candidate gives a usable
            // misfit, since a comparison with NaN is false. On a tie the candidate met first
            // stays.
            double best = 1e40, bx = ex, by = ey;
            for (int32_t i = -2; i <= 2; ++i)
                for (int32_t j = -2; j <= 2; ++j) {
                    const double m = misfit(ex + i * w, ey + j * w);
                    if (m < best) {
                        best = m;
                        bx = ex + i * w;
                        by = ey + j * w;
                    }
                }
            ex = bx;
            ey = by;
            // The next search reaches 2 * 0.577 = 1.154 of the old step, so it still covers the
            // gap to the neighbouring candidates. After 11 reductions the step is down to about
            // 12.6.
            w *= 0.577;
        }
        benchmark::DoNotOptimize(ex);
    }
    state.counters["east"] = ex - kShotX;
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_ModelFreePlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The pass and candidate counts in these labels are plain text and do not follow kIterations
    // or kPasses.
    const std::vector<Ratio> ratios = {
        {"DelayTimeGeometryAnalysis::compute, 5000 traces vs plain 20-pass loop", "BM_DelayTimeGeometryAnalysis",
         "BM_DelayTimeGeometryPlainLoop"},
        {"GeometryAnalysis_NoModel::compute, 12 x 25 fits vs plain loop", "BM_ModelFreeGeometryAnalysis",
         "BM_ModelFreePlainLoop"},
    };
    return runWithRatios(argc, argv, ratios);
}
