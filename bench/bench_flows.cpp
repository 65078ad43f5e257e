// The processing flows over a merge built from a synthetic line with the real
// dataset and merge builders.
//
// The shot-by-shot flow (an AGC stream) with "ThreadCount" 1, 2, 4 and 8, in
// gathers per second, against one worker visiting every k-th gather, k the
// number of workers of the run: the time a single worker needs for 1/k of the
// work, which is the single-worker throughput times k. A ratio of 1 is
// perfect scaling. With 8 threads the run gets 5 merge objects (the most it
// makes) and so 10 workers; the workers that share a merge object take turns
// at its gather reads.
//
// The quality-control flow (two passes over every gather) against a
// sequential read of the dataset's files (1 MiB blocks, stdio).
//
// Size: --shots=N --stations=M --samples=K (default 96 x 240 x 1000, about
// 46 MB of 16-bit traces), in /dev/shm where there is one.
#include "bench/ratioreporter.h"
#include "data/Gather/stream.h"
#include "data/Job/executeflow_shot.h"
#include "data/Job/flow_qc.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/ProgramLogic/synthetic_line_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

Test::SyntheticLine g_line;
std::string g_root;
constexpr const char* kMerge = "Bench";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }
std::string datasetPath() { return g_root + "/Datasets/" + kMerge; }

// The jobs' trace lines go nowhere while they run.
class Quiet {
public:
    Quiet() : m_old(std::cout.rdbuf(m_sink.rdbuf())) {}
    ~Quiet() { std::cout.rdbuf(m_old); }

private:
    std::ostringstream m_sink;
    std::streambuf* m_old;
};

bool buildMerge()
{
    const auto start = std::chrono::steady_clock::now();
    Quiet quiet;
    {
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(datasetPath()), "Shot", "Meters", true, 25.0);
        builder.Digi = g_line.sampleInterval;
        builder.MaxTime = g_line.samples * g_line.sampleInterval;
        for (int32_t k = 0; k < g_line.shots; ++k) builder.add_gather(g_line.shotGather(k));
        if (!builder.finish()) return false;
    }
    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets = {VelmoraAppData::root_path_of(datasetPath())};
    if (!merging.build(kMerge, VelmoraAppData::data_root(g_root), 25.0, "Meters")) return false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("merge of %d shots x %d stations x %d samples built in %.1f s in %s\n", g_line.shots,
                 g_line.stations, g_line.samples, seconds, g_root.c_str());
    return true;
}

std::shared_ptr<DataStore> options()
{
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, kMerge);
    o->value_set(Hdr::VelmoraPath, g_root);
    auto stream = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(stream, {{"Stream_AGC", std::make_shared<DataStore>()}});
    o->buffer_set(Hdr::Stream, stream);
    return o;
}

// One run of the shot flow with `threads` workers over every `step`-th gather.
int64_t shotFlow(benchmark::State& state, int32_t threads, int32_t step)
{
    auto o = options();
    o->value_set_int(Hdr::ThreadCount, threads);
    o->value_set_int("leDec", step);
    ExecuteFlow_Shot job;
    job.m_hardwareThreads = 8;
    {
        Quiet quiet;
        job.launch(o);
    }
    if (job.info_get("Result") != "Success") state.SkipWithError("the flow failed");
    state.counters["workers"] = job.m_sizing.workers;
    state.counters["read_ms"] = double(job.m_readMs);
    state.counters["process_ms"] = double(job.m_processMs);
    return job.m_gathersDone;
}

void BM_ShotFlow(benchmark::State& state)
{
    const auto workers = static_cast<int32_t>(state.range(0));
    int64_t gathers = 0;
    for (auto _ : state) gathers += shotFlow(state, workers, 1);
    state.SetItemsProcessed(gathers);
}

// One worker on the k-th part of the gathers.
void BM_ShotFlowOneWorkerShare(benchmark::State& state)
{
    const auto share = static_cast<int32_t>(state.range(0));
    int64_t gathers = 0;
    for (auto _ : state) gathers += shotFlow(state, 1, share);
    state.SetItemsProcessed(gathers);
}

void BM_FlowQC(benchmark::State& state)
{
    for (auto _ : state) {
        Flow_QC job;
        Quiet quiet;
        job.launch(options());
        if (job.info_get("Result") != "Success") state.SkipWithError("the flow failed");
    }
    state.SetItemsProcessed(state.iterations() * g_line.shots);
}

// Every file of the dataset folder read once, in 1 MiB blocks.
void BM_SequentialRead(benchmark::State& state)
{
    std::vector<std::string> names;
    fs().file_list(VelmoraAppData::root_path_of(datasetPath()), "", names);
    std::vector<char> block(1 << 20);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            std::FILE* in = std::fopen((datasetPath() + "/" + name).c_str(), "rb");
            if (!in) continue;
            size_t n = 0;
            while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) {
                bytes += int64_t(n);
                benchmark::DoNotOptimize(block[0]);
            }
            std::fclose(in);
        }
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_ShotFlow)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShotFlowOneWorkerShare)->Arg(2)->Arg(4)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowQC)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialRead)->UseRealTime()->Unit(benchmark::kMillisecond);

bool takeOption(int& argc, char** argv, const char* name, int32_t& target)
{
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) != 0) continue;
        target = std::max(1, std::atoi(argv[i] + prefix.size()));
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    g_line.shots = 96;
    g_line.stations = 240;
    g_line.samples = 1000;
    g_line.shotStep = 2;
    g_line.sampleInterval = 2.0f;
    takeOption(argc, argv, "shots", g_line.shots);
    takeOption(argc, argv, "stations", g_line.stations);
    takeOption(argc, argv, "samples", g_line.samples);
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    if (!dir.isValid()) return 1;
    // The run's own home, so that its data root is inside.
    setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    g_root = VelmoraAppData::instance().velmoraPath().text();

    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] { return buildMerge(); };
    const std::string t = "/real_time";
    return runWithRatios(
        argc, argv,
        {{"shot flow, 2 workers vs 1 worker on half the gathers", "BM_ShotFlow/2" + t,
          "BM_ShotFlowOneWorkerShare/2" + t},
         {"shot flow, 4 workers vs 1 worker on a quarter", "BM_ShotFlow/4" + t, "BM_ShotFlowOneWorkerShare/4" + t},
         {"shot flow, 8 threads (10 workers, 5 merges) vs 1 worker on a tenth", "BM_ShotFlow/8" + t,
          "BM_ShotFlowOneWorkerShare/10" + t},
         {"shot flow, 1 worker vs 8 threads", "BM_ShotFlow/1" + t, "BM_ShotFlow/8" + t},
         {"quality-control flow vs sequential read of the dataset", "BM_FlowQC" + t, "BM_SequentialRead" + t}},
        kRatioTitle, steps);
}
