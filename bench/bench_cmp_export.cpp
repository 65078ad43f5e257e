// The CMP export to SEG-Y with a moveout correction, against the gather
// correction of the same gathers, held in memory, followed by segyio writing
// their traces (IBM samples). The merge is a synthetic line of
// BENCH_CMP_STATIONS stations (240) 10 m apart recorded by BENCH_CMP_SHOTS
// shots (100, every second station), 1000 samples of 4 ms per trace, sorted
// into CMP bins; the velocity set holds one function of 2000 m/s. Files live
// in a scratch folder on /dev/shm where there is one.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Job/Stack/cmpsort.h"
#include "data/Job/exportcmptosegy.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"
#include "tests/data/ProgramLogic/synthetic_line_merge_testing.h"
#include "tests/data/ProgramLogic/synthetic_line_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <segy.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Unset, zero, negative and non-numeric values all give the fallback; atoi reads leading digits,
// so "50x" counts as 50.
int32_t sizeFrom(const char* name, int32_t fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Empty until main puts the temporary folder's path in; root() and the file names are put together
// from it at each call, so they are right only after that.
std::string& scratch()
{
    static std::string s;
    return s;
}
std::string root() { return scratch() + "/Root"; }

std::vector<std::shared_ptr<Gather>>& bins()
{
    static std::vector<std::shared_ptr<Gather>> held;
    return held;
}
// Sum of the traces in bins(), added up by build(). BM_CmpExport checks the job's own count
// against it, and both runs report it as their items.
int64_t& binTraces()
{
    static int64_t n = 0;
    return n;
}

// The steps build on each other through the files under root(): the merge, its sort "cmp", then
// the velocity set "Stack". The gathers are read last and stay in memory for the reference.
// Returns false when the merge or the sort fails or no bin is kept.
bool build()
{
    Test::SyntheticLine line;
    line.stations = sizeFrom("BENCH_CMP_STATIONS", 240);
    line.shots = sizeFrom("BENCH_CMP_SHOTS", 100);
    line.shotStep = 2;
    line.samples = 1000;
    if (!Test::buildSyntheticLineMerge(root(), "Line", line, 25.0, 25.0)) return false;
    CMPSort sort;
    sort.m_finishOnDestroy = false;
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, "Line");
    o->value_set(Hdr::VelmoraPath, root());
    o->value_set("lename", "cmp");
    sort.launch(o);
    if (sort.info_get("Result") != "Success") return false;
    Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
    VELMORA_SETUP(merge.velocity_create("Stack", 0.0f, 4.0f, 1000));
    auto set = merge.velocity_get("Stack");
    auto location = set->m_picks->location_get(1000.0, 5000.0, 1.0);
    // Two equal picks at 0 and 4000 ms hold 2000 m/s over the whole trace, whose last sample lies
    // at 999 x 4 = 3996 ms; apply_v in the reference is given the same velocity.
    location->pickList_get("Velocity")->add_pick(0.0, 2000.0, 1.0);
    location->pickList_get("Velocity")->add_pick(4000.0, 2000.0, 1.0);
    // The job gets names and a root path, not this object, so the picks have to be on disk.
    VELMORA_SETUP(set->save());
    // The bins the reference corrects, held in memory.
    const auto cmp = merge.cmpSort_get("cmp");
    for (int32_t t = cmp->MinBinX; t <= cmp->MaxBinX; ++t)
        for (int32_t c = cmp->MinBinY; c <= cmp->MaxBinY; ++c) {
            auto g = cmp->gather(t, c);
            // Empty bins and bins of one trace are left out, so the export has to leave them out
            // as well for its trace count to agree.
            if (g && g->traceCount() >= 2) {
                bins().push_back(g);
                binTraces() += g->traceCount();
            }
        }
    VELMORA_SETUP(SegyDictionary().writeFile(VelmoraAppData::root_path_of(scratch() + "/empty.segy_csv")));
    std::printf("bins %zu traces %lld\n", bins().size(), static_cast<long long>(binTraces()));
    return !bins().empty();
}

void BM_CmpExport(benchmark::State& state)
{
    for (auto _ : state) {
        QuietStdout quiet;
        ExportCmpToSegy job;
        job.m_finishOnDestroy = false;
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "Line");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set("sort", "cmp");
        o->value_set("Velocity", "Stack");
        o->value_set("fsout", scratch() + "/cmp.sgy");
        o->value_set("fsdict", scratch() + "/cmp.segy_csv");
        o->value_set("leMaxOff", "1000000");
        // 3996 ms is the last of the 1000 samples, and the offset limit above lies far beyond the
        // 2390 m of a line of 240 stations.
        o->value_set("leMaxTime", "3996");
        job.launch(o);
        if (job.m_tracesWritten != binTraces()) state.SkipWithError("traces missed");
    }
    state.SetItemsProcessed(state.iterations() * binTraces());
}

void BM_CorrectionAndSegyio(benchmark::State& state)
{
    constexpr int32_t kSamples = 1000;
    std::vector<float> data(kSamples);
    for (auto _ : state) {
        Moveout_Array moveout(0.0f, 4.0f, kSamples);
        segy_file* fp = segy_open((scratch() + "/segyio.sgy").c_str(), "w+b");
        char text[SEGY_TEXT_HEADER_SIZE + 1] = {};
        std::memset(text, ' ', SEGY_TEXT_HEADER_SIZE);
        segy_write_textheader(fp, 0, text);
        char bin[SEGY_BINARY_HEADER_SIZE] = {};
        // In microseconds, so 4000 is the 4 ms step; format 1 below is IBM float.
        segy_set_bfield(bin, SEGY_BIN_INTERVAL, 4000);
        segy_set_bfield(bin, SEGY_BIN_SAMPLES, kSamples);
        segy_set_bfield(bin, SEGY_BIN_FORMAT, 1);
        segy_write_binheader(fp, bin);
        // 3200 + 400 = 3600 bytes. Each trace then takes 240 + 4000, so trace 2 starts at 3600 + 2
        // x 4240 = 12,080.
        const long trace0 = SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE;
        const int bsize = segy_trace_bsize(kSamples);
        int written = 0;
        for (const auto& g : bins()) {
            moveout.apply_v(g, 25.0f, 2000.0f);
            const auto& rows = moveout.m_corrected;
            for (int32_t i = 0; i < moveout.m_correctedCount; ++i) {
                char header[SEGY_TRACE_HEADER_SIZE] = {};
                // Inline, crossline and the CDP coordinates all get the running trace number: the
                // cost of filling the fields counts here, not their content.
                for (int f : {189, 193, 181, 185}) segy_set_field(header, f, written);
                segy_write_traceheader(fp, written, header, trace0, bsize);
                // segy_from_native converts in place, so it works on a copy and the corrected rows
                // stay as they are.
                std::memcpy(data.data(), rows->m_data[i], sizeof(float) * kSamples);
                segy_from_native(1, kSamples, data.data());
                segy_writetrace(fp, written, data.data(), trace0, bsize);
                // Runs on across gathers; begun anew for each, it would overwrite the traces
                // before.
                ++written;
            }
        }
        segy_close(fp);
    }
    state.SetItemsProcessed(state.iterations() * binTraces());
}

}  // namespace

// One iteration, three repetitions, wall clock: the library appends these to the run's name, and
// the suffix in main has to say the same.
BENCHMARK(BM_CmpExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CorrectionAndSegyio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    // Declared first, so the folder outlives the application object and the runs; it is removed
    // when main returns.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    scratch() = dir.path().toStdString();
    // Set before QCoreApplication and the app data come up, so that settings are looked for in the
    // scratch folder and not in the user's home.
    setenv("HOME", scratch().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch() + "/.config").c_str(), 1);
    QCoreApplication app(argc, argv);
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root())));
    VELMORA_SETUP(VelmoraAppData::instance().pathList_set({root()}));
    interleaveRepetitions(argc, argv);
    const std::string once = "/iterations:1/repeats:3/real_time";
    RatioSteps steps;
    steps.beforeRuns = [] {
        bool built = false;
        {
            QuietStdout quiet;
            built = build();
        }
        if (!built) std::fprintf(stderr, "the merge or its CMP sort was not built\n");
        return built;
    };
    return runWithRatios(argc, argv,
                         {{"CMP export with moveout vs the gather correction plus segyio's write",
                           "BM_CmpExport" + once, "BM_CorrectionAndSegyio" + once}},
                         kRatioTitle, steps);
}
