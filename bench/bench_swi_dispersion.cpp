// The dispersion images and the surface-wave model against their yardsticks:
// the phase-shift image of 48 traces (N 513, 3-60 Hz, 600 velocities) as
// complex multiply-adds per second against one core's FP64 FMA peak (84
// GFLOP/s, measured for this project), the high-resolution stack on 1 to 16
// threads against one thread, the trace transform of SWI_Trace against FFTW's
// r2c of the same length, and the opening of a model of 10,000 supergathers
// and 2,000 pick lists against a plain read of the same bytes.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>
#include <iostream>
#include <algorithm>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr double kCorePeakFlops = 84e9;
// A complex multiply-add takes four real multiplications and four real additions, so main
// multiplies the rate by 8 before dividing by the peak.
constexpr double kFlopsPerComplexMultiplyAdd = 8.0;

// dt is in milliseconds: n 1024 at 4 ms gives a step of 1000 / 4096 = 0.244 Hz, 513 frequencies
// and a maximum of 125 Hz, the Nyquist frequency. The settings object is shared by the whole
// process and the benchmarks here use different grids, so a benchmark that depends on the grid
// sets it again before its own work.
void setGrid(int n, double dt)
{
    SWI_Settings& s = SWI_Settings::instance();
    s.frequency_step = 1000.0 / (n * dt);
    s.frequency_count = n / 2 + 1;
    s.frequency_max = (s.frequency_count - 1) * s.frequency_step;
}

// `count` traces of n samples at dt ms: a noisy pulse at 400 m/s.
std::shared_ptr<Gather> gather(int count, int n, float dt)
{
    auto g = std::make_shared<SWI_Shot_Gather>(0, 0, 1, false);
    // The fixed seed gives the same noise on each call, so repetitions work on identical data.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int t = 0; t < count; ++t) {
        const double offset = 5.0 + 5.0 * t;
        auto s = std::make_shared<Array_Float_1D>(n);
        for (int i = 0; i < n; ++i) {
            // The pulse peaks at 0.1 s + offset / 400. Over 48 traces the offsets run from 5 to
            // 240 m and the peak moves from 0.1125 s to 0.7 s, well within the 4 s of 1000 samples
            // at 4 ms.
            const double a = 3.14159265 * 20.0 * (i * dt / 1000.0 - 0.1 - offset / 400.0);
            s->m_data[i] = static_cast<float>((1 - 2 * a * a) * std::exp(-a * a)) + noise(random);
        }
        g->add_trace(0, 0, 0, offset, 0, 0, offset, 0, s);
        // add_trace is not given the sample interval, so it is set on the stored trace afterwards.
        g->gather->getTrace(t, false)->m_sampleInterval = dt;
    }
    return g->gather;
}

// Multiply-adds of one image, not of the whole run. BM_PhaseShiftImage sets it and main divides it
// by the seconds of one iteration after the runs.
double g_phaseShiftMultiplyAdds = 0.0;

void BM_PhaseShiftImage(benchmark::State& state)
{
    setGrid(1024, 4.0);  // N 513
    SWI_DispersionCurveComputer dc;
    // The gather is built and handed over before the loop, so only compute is timed.
    dc.set_gather(gather(48, 1000, 4.0f));
    for (auto _ : state) {
        dc.compute(150.0, 1500.0, 5.0, 500.0, 600, 3.0, 60.0, false, 0, 0.0);
        benchmark::DoNotOptimize(dc.image_fv->m_data[20][300]);
    }
    // Both stacks: every band cell of the f-v image and the f-k cells with f / k > 0.1.
    const double df = SWI_Settings::instance().frequency_step;
    // The count is taken after the loop because the band limits and the f-k axis are read from the
    // computer once it has run. It models the work of compute, so a change to which cells are
    // stacked has to be repeated here.
    double cells = 0.0;
    for (int j = dc.band_first; j <= dc.band_last; ++j) {
        cells += dc.nv;
        for (int m = 0; m < dc.nk; ++m)
            if (j * df / (dc.kmin + m * dc.dk) > 0.1) cells += 1.0;
    }
    // Each counted cell sums one product per trace, hence the factor trace_count.
    g_phaseShiftMultiplyAdds = cells * dc.trace_count;
    // kIsRate divides by the measured time of all iterations, so the work of one image is
    // multiplied by their number first.
    state.counters["cMAC/s"] = benchmark::Counter(g_phaseShiftMultiplyAdds * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_HighResStack(benchmark::State& state)
{
    setGrid(512, 2.0);  // N 257
    SWI_DispersionCurveComputer dc;
    dc.worker_limit = static_cast<int32_t>(state.range(0));
    dc.set_gather(gather(24, 512, 2.0f));
    for (auto _ : state) {
        dc.compute(150.0, 1500.0, 5.0, 500.0, 600, 3.0, 60.0, false, 1, 10.0);
        benchmark::DoNotOptimize(dc.image_fv->m_data[20][300]);
    }
    // The number of workers used is reported because worker_limit is only an upper bound.
    state.counters["workers"] = dc.last_worker_count;
}

void BM_SWITraceFFT(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto samples = std::make_shared<Array_Float_1D>(n);
    for (int i = 0; i < n; ++i) samples->m_data[i] = std::sin(0.01f * i * i);
    SWI_Trace trace;
    for (auto _ : state) {
        // The transform happens inside set_trace, so setting the same samples again is the timed
        // work.
        trace.set_trace(samples, 100.0, 0.0);
        benchmark::DoNotOptimize(trace.real->m_data[3]);
    }
}

void BM_FFTW_R2C(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // FFTW_MEASURE overwrites both arrays while it plans, so the input has to be filled after this
    // line. Planning stays outside the timed loop.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    for (int i = 0; i < n; ++i) in[i] = std::sin(0.01f * i * i);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[3][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// A model folder of 10,000 lookup records and 2,000 pick lists of 8 picks.
struct BigModel {
    BigModel() : dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())))
    {
        path = dir.path().toStdString() + "/Big";
        // This also creates the model folder itself, which the files below are written into. The
        // gathers folder stays empty.
        QDir().mkpath(QString::fromStdString(path + "/gathers"));
        auto d = std::make_shared<DataStore>();
        d->value_set("Name", "Big");
        d->value_set("Units", "Meters");
        VELMORA_SETUP(
            VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(path + "/Description.file"), d));
        auto lookup = std::make_shared<Buffer>(1000);
        // The record count comes first and has to equal the number of records the loop serializes.
        lookup->putInt32(10000);
        for (int i = 0; i < 10000; ++i) {
            SWI_Shot_Gather_Info info(i);
            // The records form a 100 x 100 grid: record 1234 gets key_x 34 and key_y 12.
            info.key_x = i % 100;
            info.key_y = i / 100;
            info.min_offset = 50.0;
            info.max_offset = 1000.0;
            info.serialize(lookup);
        }
        VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(
            VelmoraAppData::root_path_of(path + "/shot_seismic_lookup"), lookup, true));
        auto picks = std::make_shared<Buffer>(1000);
        picks->putInt32(1000);
        // This is the number of lists that follow and has to match the loop below.
        picks->putInt32(2000);
        for (int i = 0; i < 2000; ++i) {
            SWI_PickList list;
            // Ids in steps of 5 run from 0 to 9995, so each list belongs to one of the 10,000
            // lookup records.
            list.id = i * 5;
            for (int k = 0; k < 8; ++k) list.picks.push_back(std::make_shared<SWI_Pick>(0, 4.0 + 3 * k, 500.0 - 20 * k));
            list.serialize(picks);
        }
        VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(path + "/pick_shot"),
                                                                     picks, true));
    }
    // Owns the folder on disk and deletes it when the model is destroyed. It is declared before
    // path, which the constructor derives from it.
    QTemporaryDir dir;
    std::string path;
};

BigModel& bigModel()
{
    // Built on the first call and kept until the program exits. Both callers ask for it before
    // their timed loop, so writing the files is never measured.
    static BigModel model;
    return model;
}

void BM_ModelOpen(benchmark::State& state)
{
    setGrid(1024, 4.0);
    const std::string path = bigModel().path;
    // With failbit set, output to std::cout is dropped without formatting. The clear after the
    // loop has to stay, or later output through the stream would be lost too.
    std::cout.setstate(std::ios::failbit);  // the opening's trace lines
    for (auto _ : state) {
        SWI_Model model("Big", VelmoraAppData::root_path_of(path));
        benchmark::DoNotOptimize(model.MapShotGatherInfo.size());
    }
    std::cout.clear();
}

void BM_ModelOpenPlainRead(benchmark::State& state)
{
    const std::string path = bigModel().path;
    for (auto _ : state) {
        size_t bytes = 0;
        // These are the three files BigModel writes, so a file added there has to be added here
        // for the ratio to compare the same bytes.
        for (const char* name : {"/Description.file", "/shot_seismic_lookup", "/pick_shot"}) {
            std::ifstream in(path + name, std::ios::binary);
            std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bytes += data.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

BENCHMARK(BM_PhaseShiftImage)->Unit(benchmark::kMillisecond);
// Wall time is needed because the work is spread over threads, and CPU time of the calling thread
// would not show the speed-up. UseRealTime also appends "/real_time" to the names that main looks
// up.
BENCHMARK(BM_HighResStack)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SWITraceFFT)->Arg(1024)->Arg(4096);
BENCHMARK(BM_FFTW_R2C)->Arg(1024)->Arg(4096);
BENCHMARK(BM_ModelOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelOpenPlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // The second and third strings have to equal the registered names with their argument and time
    // suffixes.
    const std::vector<Ratio> ratios = {
        {"SWI_Trace transform 1024 vs FFTW r2c", "BM_SWITraceFFT/1024", "BM_FFTW_R2C/1024"},
        {"SWI_Trace transform 4096 vs FFTW r2c", "BM_SWITraceFFT/4096", "BM_FFTW_R2C/4096"},
        {"model opening vs plain read of its files", "BM_ModelOpen", "BM_ModelOpenPlainRead"},
        {"high-resolution stack, 16 threads vs 1", "BM_HighResStack/16/real_time", "BM_HighResStack/1/real_time"},
    };
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& reporter) {
        const double s = reporter.seconds("BM_PhaseShiftImage");
        // The test guards the division when there is no time for this benchmark, for example
        // because a filter left it out.
        if (s > 0) {
            // At 5e9 multiply-adds per second the line prints 100 * 5e9 * 8 / 84e9 = 47.6 %.
            const double rate = g_phaseShiftMultiplyAdds / s;
            std::printf("BM_PhaseShiftImage: %.3g complex multiply-adds/s, %.1f %% of one core's FP64 peak\n", rate,
                        100.0 * rate * kFlopsPerComplexMultiplyAdd / kCorePeakFlops);
        }
        const double one = reporter.seconds("BM_HighResStack/1/real_time");
        // Efficiency is the one-thread time over the threaded time multiplied by the threads that
        // can really run: 80 ms alone and 12.5 ms on 8 threads give 80 %. On a machine with 8
        // hardware threads the 16-thread case is divided by 8, not 16. hardware_concurrency may
        // return 0, which the inner maximum turns into 1.
        for (int n : {2, 4, 8, 16}) {
            const double t = reporter.seconds("BM_HighResStack/" + std::to_string(n) + "/real_time");
            if (one > 0 && t > 0)
                std::printf("BM_HighResStack: %2d threads asked, parallel efficiency %.0f %%\n", n,
                            100.0 * one / (t * std::min<unsigned>(n, std::max(1u, std::thread::hardware_concurrency()))));
        }
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
