// AANS exports, the one-dimensional inversion, the ray shooter and the VNS
// cell profile:
// - AANS_Model::exportSegy_ModelGrid_Valid of 400 x 400 covered nodes x 281
//   samples against segyio writing the same traces (six header fields, IBM
//   samples) in the same process; the full member (exportSegy_ModelGrid,
//   lateral fill of the whole volume first) is reported against it too;
// - AANS_Profile_Test1D::update on 100 picks against 20 x (setShot + 100
//   setReceiver) on the same profile: the ratio is the cost of the update
//   around the ray tracing;
// - AANS_Profile_RayShooter::compute_paths (200 columns x 101 nodes, dt 1 ms)
//   against the same number of RK4 steps over an analytic gradient in a
//   plain loop;
// - TomoCellProfile::compute_shot of 200 x 50 cells with 4 nodes per edge
//   against fteikpy's published 2.8 million nodes per second for one source
//   on the profile's 81,000 edge nodes, and against scikit-fmm's second-order
//   fast marching (/usr/bin/python3) on the regular lattice of the same node
//   spacing over the columns up to the receiver (701 x 201 nodes, which
//   holds every edge node and the cells' insides too); the receiver times of
//   both are compared with the straight ray before the runs.
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "bench/segyio_reference.h"
#include "data/AANS/aans_column.h"
#include "data/AANS/aans_model.h"
#include "data/AANS/aans_profile.h"
#include "data/AANS/aans_profileinversion.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomocellprofile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kSide = 400;
constexpr int32_t kSamples = 281;

// A 400 x 400 model in memory, covered everywhere, 50 depth nodes.
std::shared_ptr<AANS_Model> exportModel()
{
    static std::shared_ptr<AANS_Model> model;
    if (model) return model;
    auto empty = std::make_shared<Buffer>(8);
    empty->putInt32(AANS_Model::kMagic);
    empty->putInt32(AANS_Model::kVersionSumsOnly);
    empty->m_position = 0;
    model = std::make_shared<AANS_Model>(empty);
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 25.0, 0.0, kSide, kSide);
    auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j) cover->set(i, j, true);
    model->m_grid = grid;
    model->m_nodeCountZ = 50;
    model->m_maximumZ = 5800.0;
    model->m_nodeSpacingZ = 60.0;
    model->grid_get(Hdr::Elevation)->fill(5750.0f);
    auto s = model->threeD_Get(Hdr::Slowness);
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j)
            if (float* t = s->trace_if_present(i, j))
                for (int32_t k = 0; k < 50; ++k) t[k] = 0.2f + 0.01f * float((i + j + k) % 50);
    return model;
}

void BM_ExportCovered(benchmark::State& state)
{
    auto model = exportModel();
    const std::string path = benchScratch() + "/covered.sgy";
    for (auto _ : state) {
        quietStdoutFd(true);
        model->exportSegy_ModelGrid_Valid(Hdr::Slowness, VelmoraAppData::root_path_of(path), 5800.0, 3000.0, 10.0);
        quietStdoutFd(false);
    }
    state.SetBytesProcessed(state.iterations() * benchFileBytes(path));
}

void BM_ExportFull(benchmark::State& state)
{
    auto model = exportModel();
    const std::string path = benchScratch() + "/full.sgy";
    for (auto _ : state) {
        quietStdoutFd(true);
        model->exportSegy_ModelGrid(Hdr::Slowness, VelmoraAppData::root_path_of(path), 5800.0, 3000.0, 10.0);
        quietStdoutFd(false);
    }
    state.SetBytesProcessed(state.iterations() * benchFileBytes(path));
}

// segyio writing the covered export's traces: (399 x 399 nodes have a
// profile: the last row and column have no cell of four nodes).
void BM_SegyioWrite(benchmark::State& state)
{
    const int64_t traces = int64_t(kSide - 1) * (kSide - 1);
    std::vector<float> samples(kSamples);
    for (int32_t k = 0; k < kSamples; ++k) samples[size_t(k)] = 0.2f + 0.001f * float(k);
    const std::vector<int> fields = {189, 193, 181, 185, 29, 37};
    const std::string path = benchScratch() + "/segyio.sgy";
    for (auto _ : state) Bench::segyioWriteTraces(path, traces, samples, fields, 30000, 10000);
    state.SetBytesProcessed(state.iterations() * benchFileBytes(path));
}

// ---- one-dimensional inversion ----------------------------------------------------------

constexpr int32_t kPicks = 100;

void addPicks(AANS_Profile_Test1D& t)
{
    for (int32_t i = 1; i <= kPicks; ++i) {
        const double x = 5.0 * i;
        t.m_picks.push_back({100.0, 2000.0 / 2.0 * std::asinh(2.0 * x / 2000.0), x});
    }
}

void BM_Update(benchmark::State& state)
{
    AANS_Profile_Test1D t(41, 2.0);
    addPicks(t);
    for (auto _ : state) {
        t.update();
        benchmark::DoNotOptimize(t.m_meanAbsResidual);
    }
}

// The ray tracing of one update alone: 20 shots and 20 x 100 receivers on
// the profile the update leaves behind.
void BM_UpdateTracing(benchmark::State& state)
{
    AANS_Profile_Test1D t(41, 2.0);
    addPicks(t);
    t.update();
    AANS_Profile& p = *t.profile();
    const double zs = -0.02;
    for (auto _ : state) {
        for (int h = 0; h < 20; ++h) {
            p.receiver_move(5.0 * kPicks + 10.0);
            p.setShot(zs);
            for (const auto& pick : t.m_picks) {
                p.receiver_move(pick.offset);
                p.setReceiver(zs);
            }
        }
        benchmark::DoNotOptimize(p.ReceiverTime);
    }
}

// ---- ray shooter ----------------------------------------------------------------------------

std::shared_ptr<AANS_Profile_RayShooter> gradientShooter()
{
    auto p = std::make_shared<AANS_Profile>(101, 0.0, 5.0, 1);
    p->setLine(0.0, 0.0, 300.0, 0.0);
    for (int32_t i = 0; i < p->NumColumnsUsed; ++i) {
        AANS_Column& c = p->column(i);
        c.Elevation = -0.00001;
        for (int32_t k = 0; k < c.NodeCountZ; ++k) c.m_pSlowness[k] = static_cast<float>(1000.0 / (1000.0 + 10.0 * k));
    }
    auto s = std::make_shared<AANS_Profile_RayShooter>();
    s->prepare(p, 88 * 5.0);  // 62 + 50 + 88 = 200 columns
    return s;
}

int64_t& shooterSteps()
{
    static int64_t n = 0;
    return n;
}

void BM_ComputePaths(benchmark::State& state)
{
    auto s = gradientShooter();
    for (auto _ : state) {
        const int64_t before = s->m_stepCount;
        quietStdoutFd(true);
        s->compute_paths(0.001);
        quietStdoutFd(false);
        shooterSteps() = s->m_stepCount - before;
        benchmark::DoNotOptimize(s->m_arrivalTimes);
    }
    state.counters["steps"] = static_cast<double>(shooterSteps());
}

// The same number of RK4 steps on v = 1000 + 2 depth, fans of rays restarted
// whenever one comes back to the surface.
void BM_PlainRK4(benchmark::State& state)
{
    if (shooterSteps() == 0) {
        auto s = gradientShooter();
        const int64_t before = s->m_stepCount;
        quietStdoutFd(true);
        s->compute_paths(0.001);
        quietStdoutFd(false);
        shooterSteps() = s->m_stepCount - before;
    }
    const double dt = 0.001;
    for (auto _ : state) {
        double x = 0.0, z = -0.1, th = 1.66;
        double sum = 0.0;
        for (int64_t n = 0; n < shooterSteps(); ++n) {
            const auto f = [](double zz, double t, double& dx, double& dz, double& dt_) {
                const double v = 1000.0 - 2.0 * zz;
                dx = v * std::sin(t);
                dz = v * std::cos(t);
                dt_ = std::sin(t) * -2.0;
            };
            double a1, b1, c1, a2, b2, c2, a3, b3, c3, a4, b4, c4;
            f(z, th, a1, b1, c1);
            f(z + b1 * dt / 2, th + c1 * dt / 2, a2, b2, c2);
            f(z + b2 * dt / 2, th + c2 * dt / 2, a3, b3, c3);
            f(z + b3 * dt, th + c3 * dt, a4, b4, c4);
            x += dt * (a1 + 2 * a2 + 2 * a3 + a4) / 6;
            z += dt * (b1 + 2 * b2 + 2 * b3 + b4) / 6;
            th += dt * (c1 + 2 * c2 + 2 * c3 + c4) / 6;
            if (z > 0.0 || th > 3.1) {
                sum += x;
                x = 0.0, z = -0.1, th = 1.66;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["steps"] = static_cast<double>(shooterSteps());
}

// ---- cell profile ------------------------------------------------------------------------------

constexpr double kFteikpyNodesPerSecond = 2.8e6;

void BM_CellProfileShot(benchmark::State& state)
{
    TomoCellProfile p(200, 50, 0.0, 10.0, 4);
    p.setup_line(0.0, 0.0, 1740.0, 0.0);  // no growth: 174 + 5 < 200
    p.array_fill("Slowness", 0.5);
    for (auto _ : state) {
        p.compute_shot(-5.0);
        benchmark::DoNotOptimize(p.m_timesV.time.data());
    }
}

void BM_FteikpyRate(benchmark::State& state)
{
    // The profile's edge nodes: 201 vertical lines x 200 plus 51 horizontal
    // lines x 800.
    const double nodes = 201.0 * 200.0 + 51.0 * 800.0;
    for (auto _ : state) state.SetIterationTime(nodes / kFteikpyNodesPerSecond);
}

// The lattice of the cell profile's nodes (2.5 m) from distance -5 to the
// receiver column's far edge (1745) and elevation 5 down to -495, 2000 m/s;
// the source at (0, -5) as a circle of 3.75 m (its time added back). The
// mean time of argv[1] calls, then the time at (1740, -5) in ms.
const char* kSkfmmCells = R"(
import sys, time, numpy as np, skfmm
calls = int(sys.argv[1])
d, v = 2.5, 2000.0
nx, nz = 701, 201
x = -5.0 + d * np.arange(nx)[:, None] + 0.0 * np.arange(nz)[None, :]
z = 5.0 - d * np.arange(nz)[None, :] + 0.0 * x
speed = np.full((nx, nz), v)
r = 1.5 * d
phi = np.sqrt(x ** 2 + (z + 5.0) ** 2) - r
skfmm.travel_time(phi, speed, dx=d, order=2)
t0 = time.perf_counter()
for _ in range(calls):
    t = skfmm.travel_time(phi, speed, dx=d, order=2)
seconds = (time.perf_counter() - t0) / calls
print(seconds)
print(1000.0 * (t[698, 4] + r / v))
)";

void BM_ScikitFmmCells(benchmark::State& state) { pythonPeerLoop(state, kSkfmmCells, {"20"}); }

// Straight ray from (0, -5) to (1740, -5) at 2000 m/s: 870 ms.
bool cellTimesAgree()
{
    TomoCellProfile p(200, 50, 0.0, 10.0, 4);
    p.setup_line(0.0, 0.0, 1740.0, 0.0);
    p.array_fill("Slowness", 0.5);
    p.compute_shot(-5.0);
    const double ours = p.compute_time(1740.0, -5.0, false);
    const auto run = runPythonPeer(kSkfmmCells, {"1"});
    const double theirs = run.ok && !run.lines.isEmpty() ? run.lines.front().toDouble() : -1.0;
    if (!run.ok) std::printf("%s\n", run.error.c_str());
    std::printf("cell profile at 1740 m: %.3f ms, scikit-fmm %.3f ms, straight ray 870 ms\n", ours, theirs);
    return std::fabs(ours - 870.0) <= 8.7 && std::fabs(theirs - 870.0) <= 8.7;
}

}  // namespace

BENCHMARK(BM_ExportCovered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExportFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SegyioWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateTracing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComputePaths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRK4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellProfileShot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FteikpyRate)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScikitFmmCells)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    BenchScratchFolder scratch(argc, argv);
    const std::string once = "/iterations:1/repeats:3/real_time";
    const std::vector<Ratio> ratios = {
        {"covered-only SEG-Y export 400x400x281 vs segyio writing the traces (MB/s ratio = 1 / this)",
         "BM_ExportCovered" + once, "BM_SegyioWrite" + once},
        {"full SEG-Y export (lateral fill first) vs segyio", "BM_ExportFull" + once, "BM_SegyioWrite" + once},
        {"update on 100 picks vs 20 x (setShot + 100 setReceiver)", "BM_Update/real_time",
         "BM_UpdateTracing/real_time"},
        {"compute_paths 200 x 101 vs the same RK4 steps in a plain loop", "BM_ComputePaths/real_time",
         "BM_PlainRK4/real_time"},
        {"compute_shot 200 x 50 cells, n = 4 vs fteikpy's 2.8 Mnodes/s", "BM_CellProfileShot/real_time",
         "BM_FteikpyRate/manual_time"},
        {"compute_shot 200 x 50 cells, n = 4 vs scikit-fmm order 2 on its 701 x 201 lattice",
         "BM_CellProfileShot/real_time", "BM_ScikitFmmCells/iterations:3/manual_time"},
    };
    RatioSteps steps;
    steps.beforeRuns = cellTimesAgree;
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
