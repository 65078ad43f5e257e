// The VNS model:
// - TomoVNS::clone(true, false) of a 400 x 400 x 50 model against memcpy of
//   its Slowness and NodeZ samples, and sums_addModel of a copy's four sum
//   arrays against memcpy of those samples;
// - the first read of a "Sparse" array (200 x 200 x 20) against std::ifstream
//   of the same bytes;
// - VNS_Profile_Base::fireShot (500 columns x 20 nodes, sample factor 2, and
//   1000 x 40) against a plain loop of as many single-precision sqrt + mul +
//   add candidates, and against scikit-fmm's second-order fast marching of
//   the same shot over the profile's columns and samples with the same
//   velocities (/usr/bin/python3; the receiver times are compared before
//   the runs);
// - TomoVNS::profile_build against a plain bilinear loop over the same
//   columns, corners, nodes and arrays.
// After the ratios: the profile times of a two-layer model (1000 over
// 3000, 30 down) beyond the crossover against the direct and head waves,
// against scikit-fmm on the same grid and against the head wave whose legs
// climb no steeper than the column step's window allows, on columns 10 and
// 1 apart.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/vns_profile_base.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A model of nx x ny columns (all covered) of nz nodes 10 apart below a flat
// surface at 0, node spacing 50, Slowness 1000 / (1000 + 50 k).
std::shared_ptr<TomoVNS> makeModel(int32_t nx, int32_t ny, int32_t nz)
{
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
            for (int32_t k = 0; k < nz; ++k) c[k] = 1000.0f / (1000.0f + 50.0f * k);
        }
    return model;
}

std::shared_ptr<TomoVNS>& bigModel()
{
    static std::shared_ptr<TomoVNS> model = makeModel(400, 400, 50);
    return model;
}

int64_t sampleBytes(const std::shared_ptr<Partial3D_Float>& a)
{
    return int64_t(a->trace_count()) * a->length3() * 4;
}

// ---- copies and sums -------------------------------------------------------------

void BM_VNSCloneLight(benchmark::State& state)
{
    auto model = bigModel();
    for (auto _ : state) benchmark::DoNotOptimize(model->clone(true, false));
}
BENCHMARK(BM_VNSCloneLight)->Unit(benchmark::kMillisecond);

void memcpyBytes(benchmark::State& state, int64_t bytes)
{
    std::vector<char> from(static_cast<size_t>(bytes), 1);
    std::vector<char> to(static_cast<size_t>(bytes));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}

void BM_MemcpySlownessNodeZ(benchmark::State& state)
{
    auto model = bigModel();
    memcpyBytes(state, sampleBytes(model->threeD_Get(Hdr::Slowness)) + sampleBytes(model->threeD_Get(Hdr::NodeZ)));
}
BENCHMARK(BM_MemcpySlownessNodeZ)->Unit(benchmark::kMillisecond);

void BM_VNSSumsAddModel(benchmark::State& state)
{
    auto model = bigModel();
    model->sums_reset(false, false);
    auto copy = model->clone(true, false);
    copy->sums_reset(false, false);
    for (auto _ : state) model->sums_addModel(copy, false, false);
}
BENCHMARK(BM_VNSSumsAddModel)->Unit(benchmark::kMillisecond);

void BM_MemcpyFourSums(benchmark::State& state)
{
    auto model = bigModel();
    memcpyBytes(state, 4 * sampleBytes(model->threeD_Get(Hdr::Slowness)));
}
BENCHMARK(BM_MemcpyFourSums)->Unit(benchmark::kMillisecond);

// ---- first read of a "Sparse" file --------------------------------------------------

struct SparseFolder {
    QTemporaryDir dir{QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString()))};
    std::string folder = dir.filePath("Model").toStdString();
    std::string file = folder + "/Sparse/Slowness";
    std::shared_ptr<TomoVNS> model;

    SparseFolder()
    {
        QDir().mkpath(QString::fromStdString(folder + "/Sparse"));
        auto source = makeModel(200, 200, 20);
        auto buffer = std::make_shared<Buffer>(1000000);
        source->threeD_Get(Hdr::Slowness)->serialize(buffer);
        VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(file), buffer, true));
        model = makeModel(200, 200, 20);
        model->m_folder = VelmoraAppData::root_path_of(folder);
        model->m_folderExists = true;
        model->m_memoryOnly = false;
    }
};

SparseFolder& sparse()
{
    static SparseFolder s;
    return s;
}

void BM_VNSThreeDGetRead(benchmark::State& state)
{
    auto& s = sparse();
    std::streambuf* keep = std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        s.model->threeD_drop(Hdr::Slowness);
        benchmark::DoNotOptimize(s.model->threeD_Get(Hdr::Slowness));
    }
    std::cout.rdbuf(keep);
}
BENCHMARK(BM_VNSThreeDGetRead)->Unit(benchmark::kMillisecond);

void BM_IfstreamRead(benchmark::State& state)
{
    auto& s = sparse();
    std::vector<char> bytes;
    for (auto _ : state) {
        std::ifstream in(s.file, std::ios::binary | std::ios::ate);
        bytes.resize(static_cast<size_t>(in.tellg()));
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_IfstreamRead)->Unit(benchmark::kMillisecond);

// ---- shots and profiles ---------------------------------------------------------------

// A line model: nx columns (spacing 50) in one row pair, nz nodes.
struct LineProfile {
    std::shared_ptr<TomoVNS> model;
    std::shared_ptr<VNS_Profile_Base> profile;
    double length = 0.0;
    LineProfile(int32_t columns, int32_t nz)
    {
        // profile columns are a little closer than the node spacing: a line
        // of (columns - 4) spacings.
        const int32_t nodes = columns + 2;
        model = makeModel(nodes, 3, nz);
        profile = model->profile_create(2, 1.0);
        length = 50.0 * (columns - 4) + 1.0;
        model->profile_build(profile, 0.0, 50.0, length, 50.0, false, false, false);
    }
};

LineProfile& line(int32_t columns, int32_t /* nz */)
{
    static LineProfile a(500, 20);
    static LineProfile b(1000, 40);
    return columns == 500 ? a : b;
}

void BM_VNSFireShot(benchmark::State& state)
{
    auto& l = line(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        l.profile->fireShot(-1e9f);
        benchmark::DoNotOptimize(l.profile->ColumnArray(Hdr::Time)->m_data[0][0]);
    }
    state.counters["columns"] = l.profile->MaxValidX + 1;
}
BENCHMARK(BM_VNSFireShot)->Args({500, 20})->Args({1000, 40})->Unit(benchmark::kMillisecond);

// The same number of candidates as the shot's column steps: per column and
// sample the window the step uses (clamped at the ends).
void BM_PlainCandidates(benchmark::State& state)
{
    auto& l = line(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const int32_t n = l.profile->NodeCountSample;
    const int32_t columns = l.profile->MaxValidX + 1;
    // The half window of a level column of uniform steps: 6 or 9 samples.
    std::vector<float> z(static_cast<size_t>(n)), s(static_cast<size_t>(n)), t(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        z[i] = -5.0f * i;
        s[i] = 0.5f;
        t[i] = 0.0f;
    }
    std::vector<float> out(static_cast<size_t>(n));
    const float a = 49.0f;
    for (auto _ : state) {
        for (int32_t c = 1; c < columns; ++c) {
            const int32_t half = (6 < c && c < columns - 7) ? 6 : 9;
            for (int32_t i = 0; i < n; ++i) {
                float best = 1e10f;
                for (int32_t j = std::max(0, i - half); j <= std::min(n - 1, i + half); ++j) {
                    const float g = z[j] - z[i];
                    const float L = std::sqrt(g * g + a * a) * s[j] + t[j];
                    best = L < best ? L : best;
                }
                out[i] = best;
            }
            std::swap(out, t);
        }
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_PlainCandidates)->Args({500, 20})->Args({1000, 40})->Unit(benchmark::kMillisecond);

// The profile's grid in scikit-fmm: argv columns, samples, column spacing
// and sample spacing; the velocity 1000 + 5 z of the model's nodes; the shot
// at the first column's surface as a circle of 1.5 samples (the time of its
// radius added back). The mean time of argv[5] calls, then the time at the
// last column's surface in ms.
const char* kSkfmmShot = R"(
import sys, time, numpy as np, skfmm
nx, nz, dx, dz, calls = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
x = dx * np.arange(nx)[:, None] + 0.0 * np.arange(nz)[None, :]
z = dz * np.arange(nz)[None, :] + 0.0 * x
speed = 1000.0 + 5.0 * z
r = 1.5 * dz
phi = np.sqrt(x ** 2 + z ** 2) - r
skfmm.travel_time(phi, speed, dx=[dx, dz], order=2)
t0 = time.perf_counter()
for _ in range(calls):
    t = skfmm.travel_time(phi, speed, dx=[dx, dz], order=2)
seconds = (time.perf_counter() - t0) / calls
print(seconds)
print(1000.0 * (t[-1, 0] + r / (1000.0 + 2.5 * r)))
)";

QStringList skfmmArgs(const LineProfile& l, int calls)
{
    const auto& p = *l.profile;
    const double dz = 10.0 * (l.model->m_nodeCountZ - 1) / double(p.NodeCountSample - 1);
    return {QString::number(p.MaxValidX + 1), QString::number(p.NodeCountSample),
            QString::number(p.ColumnSpacing, 'g', 17), QString::number(dz, 'g', 17), QString::number(calls)};
}

void BM_ScikitFmmShot(benchmark::State& state)
{
    pythonPeerLoop(state, kSkfmmShot, skfmmArgs(line(int32_t(state.range(0)), int32_t(state.range(1))), 20));
    state.counters["columns"] = line(int32_t(state.range(0)), int32_t(state.range(1))).profile->MaxValidX + 1;
}
BENCHMARK(BM_ScikitFmmShot)->Args({500, 20})->Args({1000, 40})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The receiver time at the line's end on both sides.
bool skfmmAgrees()
{
    bool ok = true;
    for (int32_t columns : {500, 1000}) {
        auto& l = line(columns, 0);
        l.profile->fireShot(-1e9f);
        l.profile->setReceiver(-1e9f);
        const auto run = runPythonPeer(kSkfmmShot, skfmmArgs(l, 1));
        const double theirs = run.ok && !run.lines.isEmpty() ? run.lines.front().toDouble() : -1.0;
        if (!run.ok) std::printf("%s\n", run.error.c_str());
        std::printf("fireShot over %d columns x %d samples: receiver %.3f ms, scikit-fmm %.3f ms\n",
                    l.profile->MaxValidX + 1, l.profile->NodeCountSample, l.profile->ReceiverTime, theirs);
        ok = ok && std::fabs(l.profile->ReceiverTime - theirs) <= 0.02 * theirs;
    }
    return ok;
}

void BM_VNSProfileBuild(benchmark::State& state)
{
    auto& l = line(500, 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(l.model->profile_build(l.profile, 0.0, 50.0, l.length, 50.0, false, false, false));
}
BENCHMARK(BM_VNSProfileBuild)->Unit(benchmark::kMicrosecond);

// Bilinear columns of NodeZ and Slowness and one value per model grid over
// the same columns, from flat arrays of the same samples.
void BM_PlainBilinear(benchmark::State& state)
{
    auto& l = line(500, 20);
    const int32_t columns = l.profile->MaxValidX + 1;
    const int32_t nz = l.model->m_nodeCountZ;
    const int32_t nx = l.model->grid()->nodeCountX();
    const int32_t ny = l.model->grid()->nodeCountY();
    const int32_t grids = static_cast<int32_t>(l.model->m_grids.size());
    std::vector<float> a(size_t(nx) * ny * nz, 1.0f), b(size_t(nx) * ny * nz, 2.0f), g(size_t(nx) * ny * grids, 3.0f);
    std::vector<float> outA(size_t(columns) * nz), outB(size_t(columns) * nz), outG(size_t(columns) * grids);
    const double step = l.length / (columns - 1) / 50.0;
    for (auto _ : state) {
        for (int32_t c = 0; c < columns; ++c) {
            const double fx = c * step;
            const int32_t i = static_cast<int32_t>(fx);
            const float wx = static_cast<float>(fx - i);
            const float w[4] = {(1 - wx) * 0.5f, (1 - wx) * 0.5f, wx * 0.5f, wx * 0.5f};
            const size_t corner[4] = {size_t(i) * ny + 1, size_t(i) * ny + 2, size_t(i + 1) * ny + 1,
                                      size_t(i + 1) * ny + 2};
            for (int32_t k = 0; k < nz; ++k) {
                float va = 0.0f;
                float vb = 0.0f;
                for (int q = 0; q < 4; ++q) {
                    va += w[q] * a[corner[q] * nz + k];
                    vb += w[q] * b[corner[q] * nz + k];
                }
                outA[size_t(c) * nz + k] = va;
                outB[size_t(c) * nz + k] = 1000.0f / std::max(0.001f, vb);
            }
            for (int32_t m = 0; m < grids; ++m) {
                float v = 0.0f;
                for (int q = 0; q < 4; ++q) v += w[q] * g[corner[q] * grids + m];
                outG[size_t(c) * grids + m] = v;
            }
        }
        benchmark::DoNotOptimize(outA.data());
        benchmark::DoNotOptimize(outB.data());
        benchmark::DoNotOptimize(outG.data());
    }
}
BENCHMARK(BM_PlainBilinear)->Unit(benchmark::kMicrosecond);

// ---- accuracy of the profile times -----------------------------------------------------

// Two layers, 1000 over 3000: nodes 1 apart down to 60, the last slow node
// 30 down and the first fast one 31 down, so the sampled slowness ramps
// between them and the exact first arrival lies between those of sharp
// interfaces at 30 and at 31, each min(x / v1, x / v2 + 2 h cos(ic) / v1)
// (printed as their mean +- half their difference). The profile on columns
// a little under 10 apart (spacing factor 0.2) and under 1 apart (0.02),
// beside scikit-fmm's second-order fast marching on the same columns and
// samples, the same sampled slowness and the shot at the same corner.
//
// A column step climbs at most its window's half width l of samples (6 or 7
// inside, 9 or 10 in the seven columns at either end, 8 from column 0 to 1).
// Under columns 10 apart, 9 samples of 0.5 make a climb of 24.6 degrees,
// where the head wave's legs rise at 70.5: the way down runs straight down
// column 0 and the way up at the window's steepest, which takes per unit of
// depth sqrt(1 + 1/m^2) / v1 - 1 / (m v2) more than the refractor, m the
// climb's slope (cos(ic) / v1 at the critical slope cot(ic)). That is the
// "window-limited" time, with h 30.5 and the ray's own steepest climb; it
// explains the profile's 15 to 23 ms, where scikit-fmm on the same grid
// stays within about a millisecond of the layers. Under columns 1 apart the
// window climbs past the critical angle, and the profile keeps within the
// grid's error of the layers: no later than the interface at 31 allows, and
// at most (s1 - s2) sqrt(a^2 + (12 dz)^2) (4.1 ms here) early, the steps
// across the ramp taking the mean of their end slownesses.
const char* kSkfmmTwoLayer = R"(
import sys, time, numpy as np, skfmm
dz = float(sys.argv[1])
s = np.array([float(v) for v in sys.argv[2].split(',')])
t0 = time.perf_counter()
times = []
for grid in sys.argv[3:]:
    nx, dx = int(grid.split(':')[0]), float(grid.split(':')[1])
    x = dx * np.arange(nx)[:, None] + 0.0 * s[None, :]
    z = dz * np.arange(s.size)[None, :] + 0.0 * x
    r = 2.0 * dz
    t = skfmm.travel_time(np.sqrt(x ** 2 + z ** 2) - r, 1000.0 / s[None, :] + 0.0 * x, dx=[dx, dz], order=2)
    times.append(1000.0 * t[-1, 0] + r * s[0])
print(max(time.perf_counter() - t0, 1e-9))
for v in times:
    print(v)
)";

void printTwoLayerError(const RatioReporter&)
{
    const int32_t nz = 61;
    auto model = makeModel(60, 3, nz);
    // Nodes 1 apart down to 60; 1000 down to 30, 3000 from 31.
    auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    auto s = model->threeD_Get(Hdr::Slowness);
    for (int32_t i = 0; i < 60; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            float* z = nodeZ->trace_pointer(i, j);
            float* v = s->trace_pointer(i, j);
            for (int32_t k = 0; k < nz; ++k) {
                z[k] = -1.0f * k;
                v[k] = k <= 30 ? 1.0f : 1.0f / 3.0f;
            }
        }
    const double v1 = 1000.0;
    const double v2 = 3000.0;
    const double sinIc = v1 / v2;
    const double cosIc = std::sqrt(1.0 - sinIc * sinIc);
    const auto firstArrival = [&](double x, double h) {
        return 1000.0 * std::min(x / v1, x / v2 + 2.0 * h * cosIc / v1);
    };
    // Per unit of depth, a leg of slope m against the refractor path.
    const auto legCost = [&](double m) { return 1000.0 * (std::sqrt(1.0 + 1.0 / (m * m)) / v1 - 1.0 / (m * v2)); };
    const double crossover = 2.0 * 30.5 * std::sqrt((v2 + v1) / (v2 - v1));
    std::printf("Two-layer model (1000 over 3000, slowness ramping from 30 to 31 down), crossover %.1f, critical "
                "ray %.1f degrees from the horizontal:\n",
                crossover, 90.0 - std::asin(sinIc) * 180.0 / M_PI);
    const std::vector<double> offsets = {150.0, 300.0, 600.0, 1200.0, 2500.0};
    for (const double factor : {0.2, 0.02}) {
        auto profile = model->profile_create(2, factor);
        struct Row {
            double x, a, ours, climb;
        };
        std::vector<Row> rows;
        QStringList args;
        for (const double x : offsets) {
            if (!model->profile_build(profile, 10.0, 50.0, 10.0 + x, 50.0, false, false, false)) continue;
            profile->fireShot(-1e9f);
            profile->setReceiver(-1e9f);
            auto& p = *profile;
            const float* zs = p.SampleArray(Hdr::NodeZ)->m_data[0];
            const double dz = double(zs[0]) - zs[1];
            if (args.isEmpty()) {
                QStringList slowness;
                const float* ss = p.SampleArray(Hdr::Slowness)->m_data[0];
                for (int32_t k = 0; k < p.NodeCountSample; ++k) slowness << QString::number(ss[k], 'g', 9);
                args << QString::number(dz, 'g', 17) << slowness.join(',');
            }
            // The ray's steepest climb towards the receiver, in samples per column.
            int32_t climb = 0;
            for (int32_t c = 1; c < p.MaxValidX; ++c)
                climb = std::max(climb, p.RaySample->m_data[c] - p.RaySample->m_data[c + 1]);
            const double a = p.ColumnStep->m_data[1];
            rows.push_back({x, a, p.ReceiverTime, climb * dz / a});
            args << QString::number(p.MaxValidX + 1) + ":" + QString::number(a, 'g', 17);
        }
        const auto run = runPythonPeer(kSkfmmTwoLayer, args);
        if (!run.ok) std::printf("%s\n", run.error.c_str());
        std::printf(" columns %.2f apart at 2500 m (spacing factor %g):\n", rows.empty() ? 0.0 : rows.back().a, factor);
        for (size_t q = 0; q < rows.size(); ++q) {
            const Row& r = rows[q];
            const double theirs = run.ok && int(q) < run.lines.size() ? run.lines[int(q)].toDouble() : -1.0;
            const double mid = 0.5 * (firstArrival(r.x, 30.0) + firstArrival(r.x, 31.0));
            const double half = 0.5 * (firstArrival(r.x, 31.0) - firstArrival(r.x, 30.0));
            const double m = r.climb > 0.0 ? std::min(r.climb, cosIc / sinIc) : cosIc / sinIc;
            // Down column 0 or at the climb, whichever takes less; up at the climb.
            const double legs = 30.5 * (std::min(1000.0 / v1, legCost(m)) + legCost(m));
            const double limited = std::min(1000.0 * r.x / v1, 1000.0 * r.x / v2 + legs);
            std::printf("  offset %6.0f  profile %8.3f  skfmm %8.3f  layers %8.3f +- %.3f  profile - layers %+7.3f "
                        "(%+.4f)  climb %4.1f deg  window-limited %8.3f (profile %+6.3f) ms\n",
                        r.x, r.ours, theirs, mid, half, r.ours - mid, (r.ours - mid) / mid,
                        std::atan(r.climb) * 180.0 / M_PI, limited, r.ours - limited);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"clone(true, false) 400x400x50 vs memcpy of Slowness + NodeZ", "BM_VNSCloneLight", "BM_MemcpySlownessNodeZ"},
        {"sums_addModel 400x400x50 vs memcpy of the four sums", "BM_VNSSumsAddModel", "BM_MemcpyFourSums"},
        {"threeD_Get first read 200x200x20 vs std::ifstream", "BM_VNSThreeDGetRead", "BM_IfstreamRead"},
        {"fireShot 500 columns x nz 20 vs plain candidates", "BM_VNSFireShot/500/20", "BM_PlainCandidates/500/20"},
        {"fireShot 1000 columns x nz 40 vs plain candidates", "BM_VNSFireShot/1000/40",
         "BM_PlainCandidates/1000/40"},
        {"fireShot 500 columns x nz 20 vs scikit-fmm order 2", "BM_VNSFireShot/500/20",
         "BM_ScikitFmmShot/500/20/iterations:3/manual_time"},
        {"fireShot 1000 columns x nz 40 vs scikit-fmm order 2", "BM_VNSFireShot/1000/40",
         "BM_ScikitFmmShot/1000/40/iterations:3/manual_time"},
        {"profile_build 500 columns vs plain bilinear loop", "BM_VNSProfileBuild", "BM_PlainBilinear"},
    };
    RatioSteps steps;
    steps.beforeRuns = skfmmAgrees;
    steps.afterRatios = printTwoLayerError;
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
