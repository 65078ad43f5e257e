// The AANS model and its columns:
// - the isotropic first-arrival sweep (AANS_Column::updateColumn_fast from
//   column 3 on) over 200 columns of 201 nodes, against the rate fteikpy
//   reaches for one source on 201 x 1001 nodes (73 ms, 2.8 million nodes per
//   second on one core), taken as the time that rate needs for the same
//   nodes; and the VTI sweep against the isotropic one;
// - "threed.data" save and read of a 400 x 400 x 50 model covered at 30 %
//   against memcpy of the same bytes (there and back) and a sequential write
//   and read of them, with and without the fsync that the file layer's
//   whole-file saves make;
// - AANS_Model::clone(true, false) against memcpy of the slowness bytes;
// - threeD_Get("Velocity") against a plain reciprocal loop over the same
//   samples.
// Before the runs the sweep is checked against the straight-ray times.
#include "bench/ratioreporter.h"
#include "data/AANS/aans_column.h"
#include "data/AANS/aans_model.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// ---- column sweeps -------------------------------------------------------------------

constexpr int32_t kColumns = 200;
constexpr int32_t kNodes = 201;
constexpr double kFteikpyNodesPerSecond = 201.0 * 1001.0 / 0.073;

using Profile = std::vector<std::shared_ptr<AANS_Column>>;

// Velocity growing from 1000 at the top to 3000 at the bottom.
Profile makeProfile()
{
    Profile p;
    auto reports = std::make_shared<AANS_ColumnReports>();
    for (int32_t i = 0; i < kColumns; ++i) {
        auto c = std::make_shared<AANS_Column>(i, kNodes, 0.0f, 5.0f);
        for (int32_t k = 0; k < kNodes; ++k) c->m_pSlowness[k] = 1.0f / (1.0f + 2.0f * k / (kNodes - 1));
        c->reports_share(reports);
        p.push_back(c);
    }
    return p;
}

void prepare(Profile& p, double z)
{
    for (auto& c : p) {
        std::fill(c->m_pTime, c->m_pTime + kNodes, 1000000.0f);
        c->m_pSlowness[kNodes - 1] = c->m_pSlowness[kNodes - 2];
    }
    p[0]->shot_set(z);
    for (auto& c : p) {
        c->Shot_UpperIndex = p[0]->Shot_UpperIndex;
        c->Shot_LowerIndex = p[0]->Shot_LowerIndex;
    }
}

void sweep(Profile& p, double z)
{
    prepare(p, z);
    p[1]->updateColumn_nextToShot(p[0]);
    p[2]->updateColumn_secondFromShot(p[0], p[1]);
    for (size_t i = 3; i < p.size(); ++i) p[i]->updateColumn_fast(p[i - 1]);
}

void sweepVti(Profile& p, double z)
{
    prepare(p, z);
    p[0]->Time->scale(0.001f);
    for (size_t i = 1; i < p.size(); ++i) {
        if (i <= 6)
            p[i]->updateColumn_vti_nearShot(p[0], p[i - 1], 6);
        else
            p[i]->updateColumn_vti(p[i - 1]);
    }
    for (auto& c : p) c->Time->scale(1000.0f);
}

void BM_ColumnSweep(benchmark::State& state)
{
    auto p = makeProfile();
    for (auto _ : state) {
        sweep(p, -2.5);
        benchmark::DoNotOptimize(p.back()->m_pTime[0]);
    }
    state.counters["nodes/s"] = benchmark::Counter(double(kColumns) * kNodes * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColumnSweep)->Unit(benchmark::kMillisecond);

void BM_ColumnSweepVTI(benchmark::State& state)
{
    auto p = makeProfile();
    for (auto _ : state) {
        sweepVti(p, -2.5);
        benchmark::DoNotOptimize(p.back()->m_pTime[0]);
    }
    state.counters["nodes/s"] = benchmark::Counter(double(kColumns) * kNodes * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColumnSweepVTI)->Unit(benchmark::kMillisecond);

// fteikpy's published rate for the same number of nodes.
void BM_FteikpyRate(benchmark::State& state)
{
    const double seconds = double(kColumns) * kNodes / kFteikpyNodesPerSecond;
    for (auto _ : state) state.SetIterationTime(seconds);
}
BENCHMARK(BM_FteikpyRate)->UseManualTime()->Unit(benchmark::kMillisecond);

// The isotropic sweep against the straight rays of the top-velocity layer:
// at the source level the first arrival is never later than through a
// medium of the smallest velocity there (within the scheme's error near the
// source), and the times grow along the profile.
bool checkSweep()
{
    auto p = makeProfile();
    sweep(p, -2.5);
    const int32_t k = p[0]->Shot_UpperIndex;
    bool ok = true;
    float before = 0.0f;
    for (size_t i = 3; i < p.size(); ++i) {
        const float t = p[i]->m_pTime[k];
        const float slowest = 5.0f * float(i) * p[0]->m_pSlowness[k];
        // A first-order sweep from a point source runs late near it, by
        // about the node spacing over the distance (2.6 % three nodes out,
        // below 1 % from the eighth on).
        const float allowed = std::max(1.02f, 1.0f + 0.1f / float(i));
        if (!(t <= slowest * allowed) || t < before) ok = false;
        before = t;
    }
    std::cout << "sweep at the source level, last column: " << before << " ms (straight at the source velocity "
              << 5.0f * float(kColumns - 1) * p[0]->m_pSlowness[k] << " ms)" << (ok ? "" : "  FAILED") << std::endl;
    return ok;
}

// ---- model storage ----------------------------------------------------------------------

constexpr int32_t kSide = 400;
constexpr int32_t kDepth = 50;

struct Model {
    QTemporaryDir dir;
    std::shared_ptr<AANS_Model> model;
    uint64_t bytes = 0;        // of "threed.data"
    uint64_t sampleBytes = 0;  // of the slowness samples

    Model()
    {
        // The allocator as a process finds it after its first large blocks:
        // glibc then keeps blocks of this size in its heap instead of
        // mapping and returning them, and the runs do not depend on which
        // benchmark happened to go first.
        {
            std::vector<char> warm(size_t(30) << 20, 1);
            benchmark::DoNotOptimize(warm.data());
        }
        // A model in memory given a folder: the grid, the axis and one array.
        auto empty = std::make_shared<Buffer>(8);
        empty->putInt32(AANS_Model::kMagic);
        empty->putInt32(AANS_Model::kVersionSumsOnly);
        empty->m_position = 0;
        model = std::make_shared<AANS_Model>(empty);
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(0.0, 0.0, 25.0, 0.0, kSide, kSide);
        auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
        for (int32_t i = 0; i < kSide; ++i)
            for (int32_t j = 0; j < kSide; ++j) cover->set(i, j, (i * 7 + j * 13) % 10 < 3);
        model->m_grid = grid;
        model->m_nodeCountZ = kDepth;
        model->m_maximumZ = 500.0;
        model->m_nodeSpacingZ = 10.0;
        model->m_folder = VelmoraAppData::root_path_of(dir.path().toStdString());
        model->m_folderExists = true;
        auto s = model->threeD_Get(Hdr::Slowness);
        int64_t n = 0;
        for (int32_t i = 0; i < kSide; ++i)
            for (int32_t j = 0; j < kSide; ++j)
                if (s->has_trace(i, j)) {
                    float* t = s->trace_pointer(i, j);
                    for (int32_t k = 0; k < kDepth; ++k) t[k] = 0.2f + 0.01f * float((i + j + k) % 50);
                    ++n;
                }
        sampleBytes = uint64_t(n) * kDepth * sizeof(float);
        VELMORA_SETUP(model->threeD_save());
        std::ifstream in(model->m_folder.child("threed.data").text(), std::ios::binary | std::ios::ate);
        bytes = static_cast<uint64_t>(in.tellg());
    }
};

Model& model()
{
    static Model m;
    return m;
}

void BM_ThreedSaveRead(benchmark::State& state)
{
    auto& m = model();
    for (auto _ : state) {
        VELMORA_SETUP(m.model->threeD_save());
        m.model->threeD_read();
        benchmark::DoNotOptimize(m.model->m_arrays.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes * 2));
}
BENCHMARK(BM_ThreedSaveRead)->Unit(benchmark::kMillisecond);

void BM_SequentialWriteRead(benchmark::State& state)
{
    auto& m = model();
    const std::string path = m.dir.path().toStdString() + "/plain.bin";
    std::vector<char> data(m.bytes, 1);
    std::vector<char> back(m.bytes);
    for (auto _ : state) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        {
            std::ifstream in(path, std::ios::binary);
            in.read(back.data(), static_cast<std::streamsize>(back.size()));
        }
        benchmark::DoNotOptimize(back[back.size() / 2]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes * 2));
}
BENCHMARK(BM_SequentialWriteRead)->Unit(benchmark::kMillisecond);

// The same with the data on the disk before the read, as the file layer's
// whole-file saves make sure.
void BM_SequentialWriteSyncRead(benchmark::State& state)
{
    auto& m = model();
    const std::string path = m.dir.path().toStdString() + "/plain.bin";
    std::vector<char> data(m.bytes, 1);
    std::vector<char> back(m.bytes);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || ::fsync(fd) != 0) {
            state.SkipWithError("write failed");
            if (fd >= 0) ::close(fd);
            break;
        }
        ::close(fd);
        std::ifstream in(path, std::ios::binary);
        in.read(back.data(), static_cast<std::streamsize>(back.size()));
        benchmark::DoNotOptimize(back[back.size() / 2]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes * 2));
}
BENCHMARK(BM_SequentialWriteSyncRead)->Unit(benchmark::kMillisecond);

// The bytes of "threed.data" into a buffer and back.
void BM_MemcpyThereAndBack(benchmark::State& state)
{
    auto& m = model();
    std::vector<char> data(m.bytes, 1);
    std::vector<char> buffer(m.bytes);
    for (auto _ : state) {
        std::memcpy(buffer.data(), data.data(), m.bytes);
        std::memcpy(data.data(), buffer.data(), m.bytes);
        benchmark::DoNotOptimize(data[m.bytes / 2]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes * 2));
}
BENCHMARK(BM_MemcpyThereAndBack)->Unit(benchmark::kMillisecond);

void BM_CloneMainArrays(benchmark::State& state)
{
    auto& m = model();
    for (auto _ : state) {
        auto copy = m.model->clone(true, false);
        benchmark::DoNotOptimize(copy->m_arrays.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.sampleBytes));
}
BENCHMARK(BM_CloneMainArrays)->Unit(benchmark::kMillisecond);

// Into fresh memory, as a copy is.
void BM_MemcpySlowness(benchmark::State& state)
{
    auto& m = model();
    std::vector<char> data(m.sampleBytes, 1);
    for (auto _ : state) {
        std::vector<char> copy(m.sampleBytes);
        std::memcpy(copy.data(), data.data(), m.sampleBytes);
        benchmark::DoNotOptimize(copy[m.sampleBytes / 2]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.sampleBytes));
}
BENCHMARK(BM_MemcpySlowness)->Unit(benchmark::kMillisecond);

void BM_VelocityArray(benchmark::State& state)
{
    auto& m = model();
    for (auto _ : state) {
        auto v = m.model->threeD_Get(Hdr::Velocity);
        benchmark::DoNotOptimize(v.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.sampleBytes));
}
BENCHMARK(BM_VelocityArray)->Unit(benchmark::kMillisecond);

// The same samples, inverted into fresh memory by a plain loop.
void BM_PlainReciprocal(benchmark::State& state)
{
    auto& m = model();
    const size_t n = m.sampleBytes / sizeof(float);
    std::vector<float> samples(n);
    for (size_t k = 0; k < n; ++k) samples[k] = 0.2f + 0.01f * float(k % 50);
    for (auto _ : state) {
        std::vector<float> out(n);
        for (size_t k = 0; k < n; ++k) out[k] = samples[k] > 1e-5f ? 1000.0f / samples[k] : samples[k];
        benchmark::DoNotOptimize(out[n / 2]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.sampleBytes));
}
BENCHMARK(BM_PlainReciprocal)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"isotropic sweep 200 x 201 nodes vs fteikpy's 2.8 Mnodes/s", "BM_ColumnSweep", "BM_FteikpyRate/manual_time"},
        {"VTI sweep vs isotropic sweep", "BM_ColumnSweepVTI", "BM_ColumnSweep"},
        {"threed.data save + read (400x400x50, 30 %) vs sequential write + read", "BM_ThreedSaveRead",
         "BM_SequentialWriteRead"},
        {"threed.data save + read vs sequential write + fsync + read", "BM_ThreedSaveRead",
         "BM_SequentialWriteSyncRead"},
        {"threed.data save + read vs memcpy there and back", "BM_ThreedSaveRead", "BM_MemcpyThereAndBack"},
        {"clone(true, false) vs memcpy of the slowness", "BM_CloneMainArrays", "BM_MemcpySlowness"},
        {"threeD_Get(\"Velocity\") vs plain reciprocal loop", "BM_VelocityArray", "BM_PlainReciprocal"},
    };
    RatioSteps steps;
    steps.beforeRuns = checkSweep;
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
