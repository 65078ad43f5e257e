// The dataset builder's intake of 100,000 traces of 1500 samples (gathers of
// 240 traces, 2 ms kept at 2 ms) into a binary dataset folder, against a
// sequential write of as many bytes as the folder's gathers file holds; and
// the ray coverage of one gather on the builder's coverage threads against
// the same rays on one thread, for gathers of 24, 240 and 2400 traces.
// Folders live in a temporary folder on /dev/shm where there is one.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/dataset_builder.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kTracesPerGather = 240;
// The smallest number of whole gathers that reaches 100,000 traces: 416 would give 99,840.
constexpr int32_t kGathers = 417;  // 100,080 traces
constexpr int32_t kSamples = 1500;
constexpr float kDt = 2.0f;

// The temporary folder for every file written here; main sets it before the benchmarks run.
std::string& scratch()
{
    static std::string s;
    return s;
}

// Carries the size of the gathers file from BM_BuilderIntake to BM_SequentialWrite. It stays 0
// until an intake has finished.
int64_t& gathersFileBytes()
{
    static int64_t n = 0;
    return n;
}

// One shot of a line of `traces` stations 10 m apart, its samples a sine.
std::shared_ptr<Gather> shotGather(int32_t shot, int32_t traces, int32_t samples)
{
    auto g = std::make_shared<Gather>();
    g->m_samplesPerTrace = samples;
    g->m_sampleInterval = kDt;
    // The returned indices are used for every trace below, so all headers are added once, before
    // the first trace is made.
    const int32_t sl = g->headerIndexAdd(Hdr::Shot, Hdr::LineNumber, 1);
    const int32_t sp = g->headerIndexAdd(Hdr::Shot, Hdr::PointNumber, 1);
    const int32_t se = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
    const int32_t sn = g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
    const int32_t rl = g->headerIndexAdd(Hdr::Station, Hdr::LineNumber, 1);
    const int32_t rp = g->headerIndexAdd(Hdr::Station, Hdr::PointNumber, 1);
    const int32_t re = g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t rn = g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    std::vector<float> x(static_cast<size_t>(samples));
    for (int32_t i = 0; i < traces; ++i) {
        auto t = g->getTrace(i, true);
        t->m_sampleInterval = kDt;
        // The phase moves by 0.1 per trace, so neighbouring traces differ.
        for (int32_t k = 0; k < samples; ++k) x[size_t(k)] = float(std::sin(0.01 * k + 0.1 * i));
        t->setSamples(samples, x.data(), true);
        t->setHeaderInt(sl, 1);
        t->setHeaderInt(sp, shot);
        // Shots lie along northing 5000 and stations along 5100, so no offset is shorter than 100
        // m. Shot 3 is at easting 30, level with station 3, and that pair is exactly 100 m apart.
        t->setHeader(se, 10.0 * shot);
        t->setHeader(sn, 5000.0);
        t->setHeaderInt(rl, 2);
        t->setHeaderInt(rp, i);
        t->setHeader(re, 10.0 * i);
        t->setHeader(rn, 5100.0);
    }
    return g;
}

void BM_BuilderIntake(benchmark::State& state)
{
    // The samples are computed once; each gather of the run is a copy of this one with its shot
    // headers changed.
    const auto model = shotGather(0, kTracesPerGather, kSamples);
    int32_t run = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        // A folder per iteration. `run` starts at 0 again in the next repetition, so the folder
        // has to be gone by then; it is removed below.
        const std::string path = scratch() + "/segy_import_run" + std::to_string(run++);
        {
            // The enclosing braces end the builder's life inside the timed part and before the
            // file size is read, so whatever its destructor does is both counted and done.
            Dataset_Builder_Binary b(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Shot", "Meters", true, 40.0);
            b.m_outputSampleInterval = kDt;
            // 1500 samples of 2 ms make 3000 ms, the full length of the input traces.
            b.m_outputLength = kSamples * kDt;
            for (int32_t s = 0; s < kGathers; ++s) {
                // Making the input isn't the builder's work, so the copy and its headers are left
                // out of the time.
                state.PauseTiming();
                auto g = model->copy();
                // A new point number and easting make each copy a shot of its own; otherwise all
                // 417 would be shot 0 at the same place.
                g->headerSet(Hdr::Shot, Hdr::PointNumber, s);
                g->headerSet(Hdr::Shot, Hdr::Easting, 10.0 * s);
                state.ResumeTiming();
                b.geometry_from_gathers(g);
            }
            // Both closing calls are timed along with the intake of the gathers.
            b.finish_information();
            b.finish(std::make_shared<MergeBuilder_SeismicDataset>());
        }
        state.PauseTiming();
        // The size has to be taken before the folder is removed on the next step.
        gathersFileBytes() =
            VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(path + "/ShotGathers.data"));
        QDir(QString::fromStdString(path)).removeRecursively();
        state.ResumeTiming();
    }
    // One iteration takes in 417 * 240 = 100,080 traces. The bytes are those of the samples as
    // floats, not the size of the file written.
    const int64_t traces = int64_t(state.iterations()) * kGathers * kTracesPerGather;
    state.SetItemsProcessed(traces);
    state.SetBytesProcessed(traces * kSamples * int64_t(sizeof(float)));
}

// As many bytes as the gathers file of the intake, written front to back in
// 1 MB blocks.
void BM_SequentialWrite(benchmark::State& state)
{
    // If no intake has finished yet, for instance when a filter leaves it out, an estimate of 3028
    // bytes per trace is used, about 303 MB in all.
    const int64_t total = gathersFileBytes() > 0 ? gathersFileBytes() : int64_t(kGathers) * kTracesPerGather * 3028;
    std::vector<char> block(1 << 20, 7);
    const std::string path = scratch() + "/sequential.data";
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            state.SkipWithError("fopen failed");
            return;
        }
        // `left` drops by a whole block each time and the last write is cut to what remains: 2.5
        // MB is written as 1, 1 and 0.5 MB. `left` then ends below zero, so it has to be signed.
        for (int64_t left = total; left > 0; left -= int64_t(block.size()))
            std::fwrite(block.data(), 1, size_t(std::min<int64_t>(left, int64_t(block.size()))), f);
        // Closing is inside the timing, so the bytes still held in the stdio buffer are counted.
        std::fclose(f);
        std::remove(path.c_str());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGathers * kTracesPerGather);
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
}

// The builder's ray step on its own.
class RayBuilder : public Dataset_Builder_Binary {
public:
    // Passes the same settings as the intake's builder. The using-declaration below makes add_rays
    // callable from the benchmark.
    RayBuilder(const std::string& path)
        : Dataset_Builder_Binary(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Shot", "Meters", true, 40.0)
    {
    }
    using Dataset_Builder::add_rays;
};

void coverage(benchmark::State& state, bool oneThread)
{
    // The trace count comes from Arg() in the registration: 24, 240 or 2400.
    const int32_t traces = int32_t(state.range(0));
    // Four samples per trace keep the gather small; what matters for the rays are the shot and
    // station positions in the headers.
    const auto gather = shotGather(3, traces, 4);
    QuietStdout quiet;
    RayBuilder b(scratch() + "/segy_import_rays" + std::to_string(traces) + (oneThread ? "one" : "all"));
    // One coverage builder is the one-thread case; otherwise the number set up by the constructor
    // stays. This has to be done before the first add_rays.
    if (oneThread) b.m_coverageBuilders.resize(1);
    // One builder takes the same gather on every iteration, so neither its construction nor the
    // making of the gather is timed.
    for (auto _ : state) b.add_rays(gather);
    state.SetItemsProcessed(int64_t(state.iterations()) * traces);
}

void BM_CoverageThreads(benchmark::State& state) { coverage(state, false); }
void BM_CoverageOneThread(benchmark::State& state) { coverage(state, true); }

}  // namespace

BENCHMARK(BM_BuilderIntake)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_SequentialWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
// Wall time is what shows the gain from threads; the main thread's CPU time would miss the work
// done on the others.
BENCHMARK(BM_CoverageThreads)->Arg(24)->Arg(240)->Arg(2400)->MinTime(0.3)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_CoverageOneThread)->Arg(24)->Arg(240)->Arg(2400)->MinTime(0.3)->Repetitions(3)->UseRealTime();

int main(int argc, char** argv)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    scratch() = dir.path().toStdString();
    // Set at the start, so that anything looking up the home or configuration folder later finds
    // the temporary one. The 1 replaces a value that is already there.
    setenv("HOME", scratch().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch() + "/.config").c_str(), 1);
    interleaveRepetitions(argc, argv);
    // These two suffixes repeat the registrations above: a fixed single iteration for the intake
    // and the write, a minimum time of 0.3 s for the coverage.
    const std::string once = "/iterations:1/repeats:3/real_time";
    const std::string timed = "/min_time:0.300/repeats:3/real_time";
    std::vector<Ratio> ratios = {
        {"builder intake of 100,080 traces x 1500 samples vs sequential write of its gathers file",
         "BM_BuilderIntake" + once, "BM_SequentialWrite" + once}};
    // The argument stands between the function's name and the suffix, as in
    // "BM_CoverageThreads/24/min_time:0.300/repeats:3/real_time". A size added to one list has to
    // be added to the registrations too.
    for (const char* n : {"24", "240", "2400"})
        ratios.push_back({std::string("ray coverage of a gather of ") + n + " traces, coverage threads vs one thread",
                          std::string("BM_CoverageThreads/") + n + timed,
                          std::string("BM_CoverageOneThread/") + n + timed});
    return runWithRatios(argc, argv, ratios);
}
