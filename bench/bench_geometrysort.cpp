// The geometry sort of a binary dataset that holds only shot gathers into
// station gathers, with a memory budget of 256 MB (the chunks spill to their
// files many times during the scan) and of 8 GB (they spill once, at the
// end), against a plain sequential read of the dataset's gather file and a
// write of the same bytes to a new file (8 MB blocks, stdio).
//
// Size: --gathers=N --traces=M --samples=K (default 2000 shots x 1000 traces
// x 1000 samples, about 4 GB of gathers); every shot reaches every station.
// Files live in one temporary folder, in /dev/shm for a dataset of up to
// 1 GB and in the system's temporary folder beyond, or in --folder=DIR. The
// folder is also the home folder of the run, so the sort's work folders go to
// its own data root. Each run sorts once (the station gathers of the run
// before are removed first); --benchmark_repetitions repeats them, interleaved.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/geometrysort.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

int32_t g_gathers = 2000, g_traces = 1000, g_samples = 1000;
constexpr int32_t kFirstID = 1000;

std::string& folder()
{
    static std::string path;
    return path;
}
std::string datasetPath() { return folder() + "/Dataset"; }

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::shared_ptr<Table> geometry(const char* name, int32_t count) { return benchPointTable(name, kFirstID, count); }

std::shared_ptr<DataStore> connection()
{
    auto c = std::make_shared<DataStore>();
    c->value_set("Path", datasetPath());
    c->value_set("ConnectionID", "7");
    c->value_set("Order", "Shot");
    return c;
}

// The folder: trace table (ShotID, StationID) with its lookups, geometry and
// the shot gathers, written as the dataset builder writes them.
void buildDataset()
{
    const auto start = std::chrono::steady_clock::now();
    const int64_t rows = int64_t(g_gathers) * g_traces;
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(datasetPath())));
    {
        auto t = std::make_shared<Table>("Trace", rows);
        const int32_t s = t->column_add("ShotID", ColumnType::Int32);
        const int32_t r = t->column_add("StationID", ColumnType::Int32);
        for (int64_t i = 0; i < rows; ++i) {
            t->putInt32(uint64_t(i), s, int32_t(kFirstID + i / g_traces));
            t->putInt32(uint64_t(i), r, int32_t(kFirstID + i % g_traces));
        }
        DiskArray_Table disk(VelmoraAppData::root_path_of(datasetPath() + "/DiskTable"));
        disk.column_add("ShotID", DiskType::Int32);
        disk.column_add("StationID", DiskType::Int32);
        disk.table_append(t);
        disk.header_save();
        disk.lookup_generate();
    }
    VELMORA_SETUP(
        fs().table_save(VelmoraAppData::root_path_of(datasetPath() + "/shot.bin"), geometry("Shot", g_gathers)));
    VELMORA_SETUP(
        fs().table_save(VelmoraAppData::root_path_of(datasetPath() + "/station.bin"), geometry("Station", g_traces)));
    auto info = std::make_shared<DataStore>();
    info->value_set("Order", "Shot");
    info->value_set("HasSeismic", "1");
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(datasetPath() + "/information"), info));

    auto g = std::make_shared<Gather>();
    const int32_t shot = g->headerIndexAdd("Trace", "ShotID", 3);
    const int32_t station = g->headerIndexAdd("Trace", "StationID", 3);
    const int32_t counter = g->headerIndexAdd("Trace", "Counter", 3);
    std::vector<float> x(static_cast<size_t>(g_samples));
    for (int32_t i = 0; i < g_traces; ++i) {
        for (int32_t k = 0; k < g_samples; ++k) x[size_t(k)] = std::sin(0.01f * float(k * (i % 50 + 1)));
        auto t = g->getTrace(i, true);
        t->m_sampleInterval = 4.0f;
        t->setSamples(g_samples, x.data(), true);
        t->setHeaderInt64(station, kFirstID + i);
    }
    const std::string data = datasetPath() + "/ShotGathers.data";
    auto blob = std::make_shared<Buffer>(1 << 20);
    std::map<int64_t, int64_t> offsets, counts;
    int64_t at = 0;
    for (int32_t s = 0; s < g_gathers; ++s) {
        for (int32_t i = 0; i < g_traces; ++i) {
            auto t = g->getTrace(i, false);
            t->setHeaderInt64(shot, kFirstID + s);
            t->setHeaderInt64(counter, int64_t(s) * g_traces + i);
        }
        blob->m_position = 0;
        SqliteShared::instance().gather_table_append(g, blob, "Shot");
        VELMORA_SETUP(fs().buffer_append(VelmoraAppData::root_path_of(data), blob, blob->position()));
        offsets[kFirstID + s] = at;
        counts[kFirstID + s] = int64_t(blob->position());
        at += int64_t(blob->position());
    }
    for (const auto& [suffix, map] : {std::pair{"lookup_offset", &offsets}, std::pair{"lookup_count", &counts}}) {
        auto lookup = std::make_shared<Buffer>(16);
        Buffer::putInt64Map(*map, lookup);
        VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(datasetPath() + "/ShotGathers." + suffix),
                                            lookup, true));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("dataset of %d gathers x %d traces x %d samples (%.0f MB of gathers) written in %.1f s to %s\n",
                g_gathers, g_traces, g_samples, double(at) / 1e6, seconds, folder().c_str());
}

std::shared_ptr<Dataset_Binary_Seismic> g_dataset;

std::shared_ptr<Dataset_Binary_Seismic> dataset()
{
    if (!g_dataset) {
        g_dataset = std::make_shared<Dataset_Binary_Seismic>(geometry("Shot", g_gathers), geometry("Station", g_traces),
                                                             connection());
        g_dataset->threaded_load();
    }
    return g_dataset;
}

// A few station gathers hold one trace of every shot, in shot order.
bool stationGathersSound(Dataset_Binary_Seismic& d)
{
    for (int32_t station : {kFirstID, kFirstID + g_traces / 2, kFirstID + g_traces - 1}) {
        auto g = d.gather_using_child_id(station, false, "Station");
        const int32_t shot = g->headerIndex("Trace", "ShotID");
        if (g->traceCount() != g_gathers || shot < 0) return false;
        for (int32_t i = 0; i < g_gathers; i += 97)
            if (g->getTrace(i, false)->getHeaderInt(shot) != kFirstID + i) return false;
    }
    return true;
}

void BM_GeometrySort(benchmark::State& state)
{
    auto d = dataset();
    for (auto _ : state) {
        state.PauseTiming();
        d->clear_temporary();
        state.ResumeTiming();
        GeometrySort_Dataset sort;
        sort.m_dataset = d;
        sort.m_maxMeg = state.range(0);
        sort.run();
        state.PauseTiming();
        if (!sort.m_ok || sort.m_tracesWritten != int64_t(g_gathers) * g_traces || !stationGathersSound(*d))
            state.SkipWithError("the station gathers are not whole");
        state.counters["spills"] = double(sort.m_spills);
        state.counters["chunks"] = double(sort.m_chunkCount);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() *
                            fs().file_size(VelmoraAppData::root_path_of(datasetPath() + "/ShotGathers.data")));
}

// The same bytes read and written once, sequentially.
void BM_PlainReadWrite(benchmark::State& state)
{
    const std::string from = datasetPath() + "/ShotGathers.data";
    const std::string to = folder() + "/copy.data";
    std::vector<char> block(8 << 20);
    for (auto _ : state) {
        std::FILE* in = std::fopen(from.c_str(), "rb");
        std::FILE* out = std::fopen(to.c_str(), "wb");
        if (!in || !out) {
            state.SkipWithError("cannot open the files");
            if (in) std::fclose(in);
            if (out) std::fclose(out);
            break;
        }
        size_t n = 0;
        while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) std::fwrite(block.data(), 1, n, out);
        std::fclose(in);
        std::fclose(out);
        state.PauseTiming();
        std::remove(to.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fs().file_size(VelmoraAppData::root_path_of(from)));
}

BENCHMARK(BM_GeometrySort)->Arg(256)->Arg(8000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PlainReadWrite)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Takes "--name=value" out of the arguments; false when absent.
bool takeOption(int& argc, char** argv, const char* name, std::string& value)
{
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) != 0) continue;
        value = argv[i] + prefix.size();
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string value, chosen;
    for (auto [name, target] : {std::pair{"gathers", &g_gathers}, std::pair{"traces", &g_traces},
                                std::pair{"samples", &g_samples}})
        if (takeOption(argc, argv, name, value)) *target = std::max(1, std::atoi(value.c_str()));
    takeOption(argc, argv, "folder", chosen);
    const double bytes = double(g_gathers) * g_traces * (28.0 + 2.0 * g_samples);
    const std::string base = !chosen.empty()        ? chosen + "/velmora_bench_XXXXXX"
                             : bytes <= 1e9         ? scratchTemplate(QDir::tempPath().toStdString())
                                                    : QDir::tempPath().toStdString() + "/velmora_bench_XXXXXX";
    QTemporaryDir dir(QString::fromStdString(base));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder from %s\n", base.c_str());
        return 1;
    }
    folder() = dir.path().toStdString();
    // The run's own home, so that the data root and its ScratchDisk are inside.
    setenv("HOME", folder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder() + "/.config").c_str(), 1);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    // The folder is the data root: datasets are opened only inside one.
    VelmoraAppData::instance(folder());

    interleaveRepetitions(argc, argv);
    const std::string sort = "BM_GeometrySort/", run = "/iterations:1/real_time";
    RatioSteps steps;
    steps.beforeRuns = [] {
        buildDataset();
        return dataset()->m_loaded && dataset()->has_shot_gathers();
    };
    const int code = runWithRatios(
        argc, argv,
        {{"geometry sort, budget 256 MB vs 8 GB", sort + "256" + run, sort + "8000" + run},
         {"geometry sort, budget 256 MB vs plain read+write", sort + "256" + run, "BM_PlainReadWrite" + run},
         {"geometry sort, budget 8 GB vs plain read+write", sort + "8000" + run, "BM_PlainReadWrite" + run}},
        kRatioTitle, steps);
    g_dataset.reset();
    return code;
}
