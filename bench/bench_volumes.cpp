// The empty-grid interpolator on a 2000 x 2000 grid with 0.5 % of its cells
// seeded, side by side with the same fill passes written plainly and with
// scipy.interpolate.griddata filling the same grid from the same seeds
// through /usr/bin/python3 ("nearest", and "linear" with the cells outside
// the seeds' hull taken from "nearest": other interpolants than ours, the
// same task; before the runs every seeded cell is checked to keep its value
// on both sides and every filled cell to lie within the seeds' range); the record
// write, read and clone of a 400 x 400 x 500 float volume, side by side with
// memcpy of the same bytes (into memory in use, and into fresh memory); quantising into and decoding from a 16-bit volume,
// side by side with storing and reading the same traces in a float volume.
// Prints the ratios after the runs.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/interpolators.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// ---- empty-grid interpolator ------------------------------------------------------

constexpr int32_t kSide = 2000;
// The largest half-width of the averaging window, given to both fills. In plainFill the half-width
// grows 3, 4, 5 and so on, reaches 10 in the eighth pass and stays there.
constexpr int32_t kRadius = 10;

// One sample at grid cell (i, j). Several seeds may name the same cell; both fills then have to
// average them.
struct Seed {
    int32_t i, j;
    float value;
};

// The generator's seed is fixed, so both fills, the Python peer and the checks all work on the
// same points. filledWell repeats the value range 500 to 1500 used here.
const std::vector<Seed>& seeds()
{
    static const std::vector<Seed> s = [] {
        std::mt19937 gen(20240611);
        std::uniform_int_distribution<int32_t> cell(0, kSide - 1);
        std::uniform_real_distribution<float> value(500.0f, 1500.0f);
        std::vector<Seed> out;
        // 2000 x 2000 / 200 = 20000 draws. Cells are drawn with repetition, so the number of
        // distinct seeded cells can be lower.
        const int64_t n = int64_t(kSide) * kSide / 200;  // 0.5 %
        // A braced list is evaluated from left to right, which fixes the order of the three draws:
        // i, j, value.
        for (int64_t k = 0; k < n; ++k) out.push_back({cell(gen), cell(gen), value(gen)});
        return out;
    }();
    return s;
}

// The fill passes in their plain form: flat arrays, every weight from pow.
[[gnu::noinline]] std::vector<float> plainFill(int32_t nx, int32_t ny, const std::vector<Seed>& input,
                                               int32_t maxRadius, bool weighted)
{
    // Cells are stored flat with j running fastest, at index i * ny + j. The cast comes first so
    // that the product is formed in size_t.
    const size_t cells = size_t(nx) * ny;
    std::vector<float> sum(cells, 0.0f), weight(cells, 0.0f), result(cells, 0.0f);
    // data marks the cells that hold a value; pass collects the marks for the next round.
    std::vector<char> data(cells, 0), pass;
    // Seeds in one cell are summed and counted: 600 and 800 in the same cell give the value 700
    // with weight 2.
    for (const auto& s : input) {
        const size_t c = size_t(s.i) * ny + s.j;
        data[c] = 1;
        sum[c] += s.value;
        weight[c] += 1.0f;
    }
    // The smallest weight of a seeded cell. Without seeds it stays at 1e30 but is never used,
    // since no cell then has a filled neighbour and the result stays zero.
    float minWeight = 1e30f;
    for (size_t c = 0; c < cells; ++c)
        if (data[c]) {
            result[c] = sum[c] / weight[c];
            minWeight = std::min(minWeight, weight[c]);
        }
    int32_t n = 2;
    // Each pass extends the filled area by one cell in every direction, diagonals included. After
    // 100 passes a cell more than 100 steps from the nearest seed would still be zero.
    for (int p = 1; p <= 100; ++p) {
        n = std::min(maxRadius, n + 1);
        // Neighbours are looked up in data, while new marks go to the copy. A cell filled in this
        // pass therefore cannot feed another one in the same pass, and the scan order does not
        // affect the result.
        pass = data;
        bool changed = false;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                if (data[size_t(i) * ny + j]) continue;
                // Set for an empty cell even when it cannot be filled yet, so the loop ends early
                // only after a pass that met no empty cell.
                changed = true;
                bool near = false;
                // Only cells touching a filled one, within the 3 x 3 block clipped at the grid's
                // edges, are filled in this pass.
                for (int32_t u = std::max(0, i - 1); u <= std::min(nx - 1, i + 1); ++u)
                    for (int32_t v = std::max(0, j - 1); v <= std::min(ny - 1, j + 1); ++v)
                        near = near || data[size_t(u) * ny + v];
                if (!near) continue;
                float s = 0.0f, w = 0.0f;
                // The window is clipped at the edges too. With maxRadius at least 1 it covers the
                // 3 x 3 block just tested, so w is above zero at the division below.
                for (int32_t u = std::max(0, i - n); u <= std::min(nx - 1, i + n); ++u)
                    for (int32_t v = std::max(0, j - n); v <= std::min(ny - 1, j + n); ++v) {
                        const size_t c = size_t(u) * ny + v;
                        if (!data[c]) continue;
                        // The weight falls with the square of the distance plus one along each
                        // axis. With n = 3, the direct neighbour gets (3/2)^2 x 3^2 = 20.25 and
                        // the window's corner (3/4)^4, about 0.32.
                        float q = std::pow(float(n) / float(std::abs(u - i) + 1), 2.0f) *
                                  std::pow(float(n) / float(std::abs(v - j) + 1), 2.0f);
                        if (weighted) q *= weight[c];
                        s += q * result[c];
                        w += q;
                    }
                const size_t c = size_t(i) * ny + j;
                pass[c] = 1;
                result[c] = s / w;
                // Filled cells count for a tenth of the weakest seeded cell, so in later passes
                // real samples outweigh interpolated ones. result and weight can be written in
                // place because data does not mark this cell until the swap.
                weight[c] = 0.1f * minWeight;
            }
        // Publishes the new marks and keeps the old array's storage for the next copy.
        data.swap(pass);
        if (!changed) break;
    }
    return result;
}

void BM_EmptyGrid(benchmark::State& state)
{
    for (auto _ : state) {
        // Creating the interpolator and adding the seeds is not timed; a new one is made for every
        // iteration. The plain version takes in its seeds inside the timed call.
        state.PauseTiming();
        auto g = Interpolator_EmptyGrid::create(kSide, kSide);
        for (const auto& s : seeds()) g->add(s.i, s.j, s.value, 1.0f);
        state.ResumeTiming();
        const auto out = g->compute(kRadius, true);
        benchmark::DoNotOptimize(out->m_data[kSide / 2][kSide / 2]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
// The iteration count becomes part of the benchmark's name, "BM_EmptyGrid/iterations:3", which
// main uses to find the result. Change both together.
BENCHMARK(BM_EmptyGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EmptyGridPlain(benchmark::State& state)
{
    for (auto _ : state) {
        const auto out = plainFill(kSide, kSide, seeds(), kRadius, true);
        benchmark::DoNotOptimize(out[size_t(kSide / 2) * kSide + kSide / 2]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_EmptyGridPlain)->Unit(benchmark::kMillisecond)->Iterations(1);

// The seeds averaged per cell (as ours adds them), as float64 rows (i, j,
// value), written once.
const std::map<std::pair<int32_t, int32_t>, double>& seedCells()
{
    static const auto cells = [] {
        std::map<std::pair<int32_t, int32_t>, std::pair<double, int32_t>> sums;
        for (const auto& s : seeds()) {
            // A new entry starts as {0.0, 0}, so the first seed of a cell needs no special case.
            auto& e = sums[{s.i, s.j}];
            e.first += s.value;
            e.second += 1;
        }
        std::map<std::pair<int32_t, int32_t>, double> out;
        for (const auto& [c, e] : sums) out[c] = e.first / e.second;
        return out;
    }();
    return cells;
}

const std::string& scratch()
{
    // Declared before path, whose initialiser uses it. The directory lives until the program exits
    // and is then removed with the files in it.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string path = [] {
        std::vector<double> rows;
        // Three doubles per row, ordered by i and then j. The count handed to writeRaw is that of
        // doubles, three times the number of cells; the script reshapes them back into rows of
        // three.
        for (const auto& [c, v] : seedCells()) rows.insert(rows.end(), {double(c.first), double(c.second), v});
        writeRaw(dir.path().toStdString() + "/seeds.f64", rows.data(), rows.size());
        return dir.path().toStdString();
    }();
    return path;
}

// argv: seeds file, side, method, output file (float32 grid, i major) or "".
const char* kGriddata = R"(
import sys, time, numpy as np
from scipy.interpolate import griddata
s = np.fromfile(sys.argv[1]).reshape(-1, 3)
n, method, out = int(sys.argv[2]), sys.argv[3], sys.argv[4]
gi, gj = np.mgrid[0:n, 0:n]
t0 = time.perf_counter()
g = griddata(s[:, :2], s[:, 2], (gi, gj), method=method)
if method != 'nearest':
    holes = np.isnan(g)
    g[holes] = griddata(s[:, :2], s[:, 2], (gi[holes], gj[holes]), method='nearest')
t = time.perf_counter() - t0
if out:
    g.astype(np.float32).tofile(out)
print(t)
)";

// The order must follow the sys.argv indices that the script reads.
QStringList griddataArgs(const char* method, const std::string& out)
{
    return {QString::fromStdString(scratch() + "/seeds.f64"), QString::number(kSide), method,
            QString::fromStdString(out)};
}

// The script prints the seconds spent in griddata alone, after its imports and the reading of the
// seeds. UseManualTime makes the benchmark report time handed over by the loop instead of the
// clock around it.
void BM_GriddataNearest(benchmark::State& state)
{
    pythonPeerLoop(state, kGriddata, griddataArgs("nearest", ""));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_GriddataNearest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The time printed for this method includes the second griddata call, which fills the cells the
// linear one left as NaN.
void BM_GriddataLinear(benchmark::State& state)
{
    pythonPeerLoop(state, kGriddata, griddataArgs("linear", ""));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_GriddataLinear)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// A filled grid keeps every seeded cell's value and stays within the seeds'
// range.
bool filledWell(const char* name, const std::function<float(int32_t, int32_t)>& at)
{
    // The tolerance is relative, 1e-3 of the value, so a cell averaging 1000 may be off by 1. It
    // leaves room for float sums against the double averages held here.
    for (const auto& [c, v] : seedCells())
        if (std::fabs(at(c.first, c.second) - v) > 1e-3 * std::fabs(v)) {
            std::printf("%s: seeded cell (%d, %d) holds %g, not %g\n", name, c.first, c.second,
                        double(at(c.first, c.second)), v);
            return false;
        }
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j) {
            const float x = at(i, j);
            // Written as a negated range test so that NaN fails as well: every comparison with NaN
            // is false. An average with positive weights cannot leave the range of its inputs,
            // beyond rounding.
            if (!(x >= 500.0f - 1e-3f && x <= 1500.0f + 1e-3f)) {
                std::printf("%s: cell (%d, %d) holds %g, outside the seeds' range\n", name, i, j, double(x));
                return false;
            }
        }
    return true;
}

// Fills the grid once with ours and once with each griddata method, and checks all three results.
// It is handed to runWithRatios as the step before the runs.
bool fillsAgree()
{
    auto g = Interpolator_EmptyGrid::create(kSide, kSide);
    for (const auto& s : seeds()) g->add(s.i, s.j, s.value, 1.0f);
    const auto ours = g->compute(kRadius, true);
    bool ok = filledWell("empty-grid fill", [&](int32_t i, int32_t j) { return ours->m_data[i][j]; });
    for (const char* method : {"nearest", "linear"}) {
        // Both methods write to the same file, so each grid is read back before the next run
        // replaces it.
        const std::string out = scratch() + "/filled.f32";
        const auto run = runPythonPeer(kGriddata, griddataArgs(method, out));
        const auto theirs = readRaw<float>(out, size_t(kSide) * kSide);
        // Without a grid there is nothing to check, and indexing an empty vector would be
        // undefined, so this returns at once.
        if (!run.ok || theirs.empty()) {
            std::printf("%s\n", run.error.c_str());
            return false;
        }
        // filledWell stands on the left of && so that it still runs, and prints its finding, after
        // an earlier check has failed.
        ok = filledWell(method, [&](int32_t i, int32_t j) { return theirs[size_t(i) * kSide + j]; }) && ok;
    }
    std::printf("empty-grid fill and griddata keep the seeds: %s\n", ok ? "yes" : "no");
    return ok;
}

// ---- float volume records ----------------------------------------------------------

constexpr int32_t kL1 = 400;
constexpr int32_t kL2 = 400;
constexpr int32_t kL3 = 500;
// 24 + 160000 x (8 + 2000) = 321280024 bytes. It sizes the record buffers, the memcpy runs and the
// reported throughput, so it must follow any change in what serialize writes.
constexpr uint64_t kRecordBytes = 24 + uint64_t(kL1) * kL2 * (8 + 4 * kL3);

// Built at the first call and shared by the write, clone and record() code, which must not change
// it. Every trace is filled, so all 160000 are present.
std::shared_ptr<Partial3D_Float> volume()
{
    static std::shared_ptr<Partial3D_Float> v = [] {
        auto out = Partial3D_Float::create(kL1, kL2, kL3);
        for (int32_t i = 0; i < kL1; ++i)
            for (int32_t j = 0; j < kL2; ++j) {
                float* t = out->trace_pointer(i, j);
                for (int32_t k = 0; k < kL3; ++k) t[k] = float((i * 31 + j * 17 + k) % 1000);
            }
        return out;
    }();
    return v;
}

// Serialised once for the read benchmark. The buffer is shared and its position moves as it is
// used, so a reader has to rewind it first.
std::shared_ptr<Buffer> record()
{
    static std::shared_ptr<Buffer> b = [] {
        auto out = std::make_shared<Buffer>(kRecordBytes);
        volume()->serialize(out);
        return out;
    }();
    return b;
}

void BM_VolumeWrite(benchmark::State& state)
{
    const auto v = volume();
    auto buffer = std::make_shared<Buffer>(kRecordBytes);
    for (auto _ : state) {
        // Rewinds so that every iteration writes over the same bytes instead of going on behind
        // the previous record.
        buffer->m_position = 0;
        v->serialize(buffer);
        benchmark::DoNotOptimize(buffer->data()[kRecordBytes - 1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRecordBytes));
}
BENCHMARK(BM_VolumeWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VolumeRead(benchmark::State& state)
{
    const auto b = record();
    for (auto _ : state) {
        // Back to the start of the record; the previous iteration, or the serialising itself, left
        // the position elsewhere.
        b->m_position = 0;
        auto v = std::make_unique<Partial3D_Float>(b);
        benchmark::DoNotOptimize(v.get());
        // The volume is freed with the clock stopped, so only the construction from the record
        // counts.
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRecordBytes));
}
BENCHMARK(BM_VolumeRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VolumeClone(benchmark::State& state)
{
    const auto v = volume();
    for (auto _ : state) {
        auto c = v->clone();
        benchmark::DoNotOptimize(c.get());
        // As in the read, freeing the copy is kept out of the time.
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRecordBytes));
}
BENCHMARK(BM_VolumeClone)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Memcpy(benchmark::State& state)
{
    // Filling both vectors touches their pages before the loop, so the timed copies do not pay for
    // first use of the memory.
    std::vector<uint8_t> from(kRecordBytes, 1), to(kRecordBytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kRecordBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRecordBytes));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(5);

// memcpy into memory the process has just been given: what reading and
// cloning pay for pages that the volume's traces touch first.
void BM_MemcpyFresh(benchmark::State& state)
{
    std::vector<uint8_t> from(kRecordBytes, 1);
    for (auto _ : state) {
        // Plain new leaves the bytes unwritten, so memcpy is the first to touch them.
        // std::make_unique would zero them first and take that cost away from the copy.
        std::unique_ptr<uint8_t[]> to(new uint8_t[kRecordBytes]);
        std::memcpy(to.get(), from.data(), kRecordBytes);
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
        state.PauseTiming();
        to.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRecordBytes));
}
BENCHMARK(BM_MemcpyFresh)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- 16-bit quantising and decoding -------------------------------------------------

constexpr int32_t kQ1 = 200;
constexpr int32_t kQ2 = 200;
constexpr int32_t kQ3 = 500;

// 64 noise traces of kQ3 samples from a fixed seed. At 4 bytes a sample they take 128000 bytes,
// little next to the 80 MB of float samples stored from them.
const std::vector<std::vector<float>>& sourceTraces()
{
    static const std::vector<std::vector<float>> t = [] {
        std::mt19937 gen(7);
        std::normal_distribution<float> noise(0.0f, 100.0f);
        std::vector<std::vector<float>> out(64, std::vector<float>(kQ3));
        for (auto& trace : out)
            for (auto& s : trace) s = noise(gen);
        return out;
    }();
    return t;
}

// Trace (i, j) takes source trace (i * 200 + j) % 64, so (1, 0) takes number 8. The same code
// serves both volume types, which leaves set_trace as the difference measured.
template <typename Volume>
void storeAll(Volume& v)
{
    const auto& src = sourceTraces();
    for (int32_t i = 0; i < kQ1; ++i)
        for (int32_t j = 0; j < kQ2; ++j) v.set_trace(i, j, src[size_t(i * kQ2 + j) % src.size()].data());
}

// out must hold at least kQ3 samples. Each trace overwrites the one before, so only the last
// remains.
template <typename Volume>
void readAll(Volume& v, std::vector<float>& out)
{
    for (int32_t i = 0; i < kQ1; ++i)
        for (int32_t j = 0; j < kQ2; ++j) v.get_trace(i, j, out.data());
}

template <typename Volume>
void BM_Store(benchmark::State& state)
{
    Volume v(kQ1, kQ2, kQ3);
    storeAll(v);  // traces exist: the runs measure the stores alone
    for (auto _ : state) storeAll(v);
    state.SetItemsProcessed(int64_t(state.iterations()) * kQ1 * kQ2 * kQ3);
}
BENCHMARK_TEMPLATE(BM_Store, Partial3D_Short)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_Store, Partial3D_Float)->Unit(benchmark::kMillisecond)->Iterations(5);

template <typename Volume>
void BM_Read(benchmark::State& state)
{
    Volume v(kQ1, kQ2, kQ3);
    // Fills the volume first, so the timed loop reads stored traces only.
    storeAll(v);
    std::vector<float> out(kQ3);
    for (auto _ : state) {
        readAll(v, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQ1 * kQ2 * kQ3);
}
BENCHMARK_TEMPLATE(BM_Read, Partial3D_Short)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_Read, Partial3D_Float)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    RatioSteps steps;
    steps.beforeRuns = fillsAgree;
    // In each entry the first name is divided by the second. Both must equal the registered names,
    // with the iteration count and, for the Python runs, "/manual_time".
    return runWithRatios(
        argc, argv,
        {
            {"empty-grid fill vs plain passes", "BM_EmptyGrid/iterations:3", "BM_EmptyGridPlain/iterations:1"},
            {"empty-grid fill vs scipy griddata nearest", "BM_EmptyGrid/iterations:3",
             "BM_GriddataNearest/iterations:2/manual_time"},
            {"empty-grid fill vs scipy griddata linear (nearest outside the hull)", "BM_EmptyGrid/iterations:3",
             "BM_GriddataLinear/iterations:2/manual_time"},
            {"float volume record write vs memcpy", "BM_VolumeWrite/iterations:5", "BM_Memcpy/iterations:5"},
            {"float volume record read vs memcpy", "BM_VolumeRead/iterations:5", "BM_Memcpy/iterations:5"},
            {"float volume clone vs memcpy", "BM_VolumeClone/iterations:5", "BM_Memcpy/iterations:5"},
            {"float volume record read vs memcpy, fresh memory", "BM_VolumeRead/iterations:5",
             "BM_MemcpyFresh/iterations:5"},
            {"float volume clone vs memcpy, fresh memory", "BM_VolumeClone/iterations:5",
             "BM_MemcpyFresh/iterations:5"},
            {"16-bit quantise vs float store", "BM_Store<Partial3D_Short>/iterations:5",
             "BM_Store<Partial3D_Float>/iterations:5"},
            {"16-bit decode vs float read", "BM_Read<Partial3D_Short>/iterations:5",
             "BM_Read<Partial3D_Float>/iterations:5"},
        },
        kRatioTitle, steps);
}
