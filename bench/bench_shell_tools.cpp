// The shell's two measured operations side by side with what bounds them:
// loading a Cardovane VNS run of 500 x 500 x 50 big-endian floats (50 MB)
// against a memcpy of the same bytes plus a byte-swap loop, and the machine
// speed test's two sums against the same loops written out here (expect 1.0;
// the sums are compared so that neither side can drop its work). A second
// reference writes the same values into memory allocated for each load.
#include "bench/ratioreporter.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"
#include "qt/Shell/shelltools.h"
#include "tests/tools/setup_saves.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// These sizes fix the layout of the stored run, the loops of both byte-swap references and the
// corner sample that main checks, so changing one here changes them all together.
constexpr int32_t kNx = 500, kNy = 500, kNz = 50;
// The first factor is widened to size_t so that the whole product is formed in that type. 500 x
// 500 x 50 gives 12,500,000 values, or 50,000,000 bytes at four bytes each.
constexpr size_t kValues = size_t(kNx) * kNy * kNz;

// The directory object deletes its folder when it is destroyed, so the path in folder is only good
// while dir is alive. The one instance sits in a static and lasts until the program ends.
struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    std::string folder;
    std::vector<uint8_t> volumeBytes;  // the slowness values as stored
};

// Builds the run on the first call and hands out the same one afterwards. The benchmarks call it
// ahead of their timed loops, so writing the files never counts as load time.
Run& run()
{
    static Run r = [] {
        Run out;
        out.dir = std::make_unique<QTemporaryDir>(QString::fromStdString(scratchTemplate("/tmp")));
        out.folder = out.dir->path().toStdString();
        // Four 32-bit header values take 16 bytes, then one float for each of the 250,000 columns:
        // 1,000,016 bytes in all.
        auto surface = std::make_shared<Buffer>(16 + 4 * kNx * kNy);
        // Set before the first put, so that the header and the values go out in the same byte
        // order.
        surface->m_swap = true;
        for (int32_t v : {6001551, 1000, kNx, kNy}) surface->putInt32(v);
        for (int32_t i = 0; i < kNx * kNy; ++i) surface->putFloat(100.0f + 0.001f * i);
        auto model = std::make_shared<Buffer>(200 + 4 * kValues * 4);
        model->m_swap = true;
        model->putInt32(12345);
        model->putInt32(1000);
        // This single byte shifts everything behind it to an odd offset, so the doubles and floats
        // that follow are not aligned in the file.
        const uint8_t notMarine = 0;
        model->putBytes(&notMarine, 1);
        for (double v : {1500.0, 1000.0, 2000.0, 80.0, 110.0, 50.0, 0.0, 0.0, 0.0}) model->putDouble(v);
        for (int32_t v : {kNx, kNy, kNz, 4545227, 1000, kNz}) model->putInt32(v);
        for (int32_t k = 0; k < kNz; ++k) model->putFloat(10.0f * k);
        // Taken before the first volume is written; the 20 bytes skip that volume's own header of
        // five 32-bit values, so the offset points at its first float.
        const uint64_t volumeAt = model->position() + 20;
        for (int q = 0; q < 4; ++q) {
            for (int32_t v : {6221551, 1000, kNx, kNy, kNz}) model->putInt32(v);
            // Every n stays below 2^24, so its conversion to float is exact. The values run from
            // 0.5 to about 1.75, and main repeats this expression to know what the last one must
            // be.
            for (size_t n = 0; n < kValues; ++n) model->putFloat(0.5f + 1e-7f * static_cast<float>(n));
        }
        // Copies only the first of the four volumes, straight from the buffer that is saved below,
        // so the references swap the very bytes that the loader finds in the file.
        out.volumeBytes.assign(model->data() + volumeAt, model->data() + volumeAt + 4 * kValues);
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(out.folder + "/Model.surface"), surface, true));
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(out.folder + "/Model.slowness"), model, true));
        return out;
    }();
    return r;
}

void BM_CardovaneVnsLoad(benchmark::State& state)
{
    // The first call of run() may write the files, which is why the path is fetched before the
    // loop.
    const RootPath folder = VelmoraAppData::root_path_of(run().folder);
    std::string failure;
    for (auto _ : state) {
        // With failbit set, whatever the loader prints is dropped. The state is cleared straight
        // after the call, or the benchmark's own results would vanish too.
        std::cout.setstate(std::ios::failbit);
        auto model = TomoVNS::cardovane_read(folder, failure);
        std::cout.clear();
        // A null model means the load failed, with the reason in failure. Google Benchmark needs
        // the loop to be left after SkipWithError.
        if (!model) {
            state.SkipWithError(failure.c_str());
            break;
        }
        benchmark::DoNotOptimize(model.get());
        // The release of the model is not part of the load.
        state.PauseTiming();
        // Without this reset the model would be destroyed at the end of the loop body, after the
        // timer has been started again.
        model.reset();
        state.ResumeTiming();
    }
    // Counts one volume of 50,000,000 bytes per iteration, as both references do, so the printed
    // rates can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kValues * 4));
}

// The bound: the stored bytes copied once and byte-swapped into floats.
void BM_MemcpyByteSwap(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = run().volumeBytes;
    // Both targets are allocated and zero-filled ahead of the timing, so this reference pays
    // nothing for fresh memory; the next one does.
    std::vector<uint8_t> copy(bytes.size());
    std::vector<float> values(kValues);
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        for (size_t n = 0; n < kValues; ++n) {
            const uint8_t* b = copy.data() + 4 * n;
            // The bytes come most significant first: 3F 80 00 00 becomes 0x3F800000, which is
            // 1.0f. The casts keep the shift by 24 out of signed arithmetic.
            const uint32_t u = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
            // memcpy carries the bits into the float without breaking the aliasing rules, and
            // costs no more than a plain store once optimised.
            std::memcpy(&values[n], &u, 4);
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kValues * 4));
}

// The same into memory allocated for each load, as a load must: the
// slowness and the node elevations (two volumes of the run's size), one
// allocation per column as the model stores them.
void BM_MemcpyByteSwapFresh(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = run().volumeBytes;
    for (auto _ : state) {
        std::vector<std::unique_ptr<float[]>> slowness(size_t(kNx) * kNy), nodeZ(size_t(kNx) * kNy);
        for (size_t c = 0; c < slowness.size(); ++c) {
            slowness[c].reset(new float[kNz]);
            nodeZ[c].reset(new float[kNz]);
            // A column's 50 samples lie next to each other, so column c starts 200 * c bytes into
            // the volume.
            const uint8_t* b = bytes.data() + 4 * kNz * c;
            for (int32_t k = 0; k < kNz; ++k, b += 4) {
                const uint32_t u = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
                std::memcpy(&slowness[c][k], &u, 4);
                nodeZ[c][k] = 100.0f - 10.0f * k;
            }
        }
        benchmark::DoNotOptimize(slowness.data());
        benchmark::ClobberMemory();
        state.PauseTiming();
        // Frees the 500,000 column blocks while the clock is stopped, matching the untimed release
        // in the load benchmark.
        slowness.clear();
        nodeZ.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kValues * 4));
}

// Filled by the two speed-test benchmarks and read after the runs. A benchmark that is filtered
// out leaves its pair at zero.
double g_ours[2] = {0, 0};
double g_plain[2] = {0, 0};

void BM_MathSpeedLoop(benchmark::State& state)
{
    for (auto _ : state) {
        g_ours[0] = ShellTools::math_speed_sum_sincos(1);
        g_ours[1] = ShellTools::math_speed_sum_sinlog(1);
        benchmark::DoNotOptimize(g_ours);
    }
}

void BM_PlainMathLoop(benchmark::State& state)
{
    for (auto _ : state) {
        double a = 0.0, b = 0.0;
        // Summed in rising j, because floating-point sums depend on the order and the results are
        // compared for exact equality after the runs. The second loop starts at 2; j = 1 would add
        // sin(log 1) = 0.
        for (int j = 1; j < 10000000; ++j) a += std::sin(std::cos(static_cast<double>(j)));
        for (int j = 2; j < 10000000; ++j) b += std::sin(std::log(static_cast<double>(j)));
        g_plain[0] = a;
        g_plain[1] = b;
        benchmark::DoNotOptimize(g_plain);
    }
}

}  // namespace

// Repetitions and UseRealTime become part of the run's name, as in "/repeats:5/real_time". The
// ratio table in main spells these names out, so both places must change together.
BENCHMARK(BM_CardovaneVnsLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_MemcpyByteSwap)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_MemcpyByteSwapFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_MathSpeedLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_PlainMathLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] {
        std::string failure;
        std::cout.setstate(std::ios::failbit);
        auto model = TomoVNS::cardovane_read(VelmoraAppData::root_path_of(run().folder), failure);
        std::cout.clear();
        // A null model stops the check before it is dereferenced. The sample compared is the last
        // one, at (499, 499, 49), which a shortened volume or swapped axes would get wrong.
        const bool ok = model && model->threeD_Get(Hdr::Slowness)->value(kNx - 1, kNy - 1, kNz - 1) ==
                                     0.5f + 1e-7f * static_cast<float>(kValues - 1);
        std::cout << "Cardovane run of " << kNx << " x " << kNy << " x " << kNz << ": "
                  << (ok ? "loads" : "DOES NOT LOAD " + failure) << std::endl;
        return ok;
    };
    steps.afterRatios = [](const RatioReporter&) {
        // The test against zero keeps two sums that were never computed from being reported as
        // equal.
        const bool same = g_ours[0] == g_plain[0] && g_ours[1] == g_plain[1] && g_ours[0] != 0.0;
        std::cout << "speed test sums " << g_ours[0] << " " << g_ours[1] << (same ? " equal" : " DIFFER")
                  << " the plain loop's" << std::endl;
    };
    return runWithRatios(argc, argv,
                         {
                             {"VNS run load vs memcpy + byte swap", "BM_CardovaneVnsLoad/repeats:5/real_time",
                              "BM_MemcpyByteSwap/repeats:5/real_time"},
                             {"VNS run load vs the same into freshly allocated columns",
                              "BM_CardovaneVnsLoad/repeats:5/real_time", "BM_MemcpyByteSwapFresh/repeats:5/real_time"},
                             {"speed test sums vs plain loop", "BM_MathSpeedLoop/iterations:1/repeats:3/real_time",
                              "BM_PlainMathLoop/iterations:1/repeats:3/real_time"},
                         },
                         "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
