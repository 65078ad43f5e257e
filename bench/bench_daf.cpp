// The merge's array-forming gather of a shot whose neighbour was formed just
// before (the cache holds all but one of the gathers it needs) side by side
// with the same call on an empty cache (every gather read through the
// dataset). A merge over one binary dataset of 16 shots of 240 traces of
// 1000 samples; arrays of 5 shots, 5 traces per shot. The floor of both is
// pread of the gather blobs they read at least (five cold, one warm) from
// the dataset's gathers file in the page cache. Prints the ratios at the end.
#include "bench/benchsupport.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kShots = 16;
constexpr int32_t kStations = 240;
constexpr int32_t kSamples = 1000;
constexpr float kDt = 2.0f;
// Two neighbouring shots in the middle of the line, formed in turn.
constexpr int64_t kFirstID = 1007;

std::string& folder()
{
    static std::string f;
    return f;
}

std::shared_ptr<Program_Merge> g_merge;
// Where each shot's blob lies in the gathers file: (offset, bytes).
std::map<int64_t, std::pair<int64_t, int64_t>> g_blobs;

// The binary dataset: shot s, station r is row s * kStations + r; its
// samples a wavelet at a time growing with the offset.
void writeDataset(const std::string& path)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(path)));
    const int64_t rows = int64_t(kShots) * kStations;
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(path + "/DiskTable"));
        t.column_add("ShotID", DiskType::Int32);
        t.column_add("StationID", DiskType::Int32);
        t.column_add("Pick_User", DiskType::Float);
        auto table = std::make_shared<Table>("Trace", rows);
        const int32_t s = table->column_add("ShotID", ColumnType::Int32);
        const int32_t r = table->column_add("StationID", ColumnType::Int32);
        const int32_t p = table->column_add("Pick_User", ColumnType::Float);
        for (int64_t i = 0; i < rows; ++i) {
            table->putInt32(uint64_t(i), s, int32_t(10 + i / kStations));
            table->putInt32(uint64_t(i), r, int32_t(20 + i % kStations));
            table->putFloat(uint64_t(i), p, -9999.0f);
        }
        t.table_append(table);
        t.header_save();
        t.lookup_generate();
    }
    VELMORA_SETUP(
        fs.table_save(VelmoraAppData::root_path_of(path + "/shot.bin"), Test::pointTable("Shot", 10, kShots)));
    VELMORA_SETUP(
        fs.table_save(VelmoraAppData::root_path_of(path + "/station.bin"), Test::pointTable("Station", 20, kStations)));
    auto info = std::make_shared<DataStore>();
    info->value_set("Order", "Shot");
    info->value_set("HasSeismic", "1");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(path + "/information"), info));

    std::map<int64_t, int64_t> offsets, counts;
    int64_t at = 0;
    std::vector<float> x(kSamples);
    // Placed whole, as the program places a plane's data.
    auto all = std::make_shared<Buffer>(0);
    for (int32_t shot = 0; shot < kShots; ++shot) {
        auto g = std::make_shared<Gather>();
        const int32_t hs = g->headerIndexAdd("Trace", "ShotID", 3);
        const int32_t hr = g->headerIndexAdd("Trace", "StationID", 3);
        const int32_t hc = g->headerIndexAdd("Trace", "Counter", 3);
        for (int32_t st = 0; st < kStations; ++st) {
            auto t = g->getTrace(st, true);
            t->m_sampleInterval = kDt;
            const double arrival = 20.0 + std::fabs(10.0 * (st - shot)) * 1000.0 / 2000.0;
            for (int32_t k = 0; k < kSamples; ++k) {
                const double u = (k * kDt - arrival) / 8.0;
                x[size_t(k)] = float((1.0 - 2.0 * u * u) * std::exp(-u * u));
            }
            t->setSamples(kSamples, x.data(), true);
            t->setHeaderInt64(hs, 10 + shot);
            t->setHeaderInt64(hr, 20 + st);
            t->setHeaderInt64(hc, int64_t(shot) * kStations + st);
        }
        auto b = std::make_shared<Buffer>(1 << 20);
        Gather::prestack_gather_write(g, b, "Shot");
        all->putBytes(b->data(), b->position());
        offsets[10 + shot] = at;
        counts[10 + shot] = int64_t(b->position());
        g_blobs[10 + shot] = {at, int64_t(b->position())};
        at += int64_t(b->position());
    }
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(path + "/ShotGathers.data"), all, true));
    Test::writeLookup(path + "/ShotGathers.lookup_offset", offsets);
    Test::writeLookup(path + "/ShotGathers.lookup_count", counts);
}

void buildMerge()
{
    const std::string root = folder();
    {
        Program_Merge created("Line1", VelmoraAppData::data_root(root), Test::pointTable("Shot", 1000, kShots),
                              Test::pointTable("Station", 2000, kStations));
    }
    const std::string data = root + "/data";
    writeDataset(data);
    auto c = std::make_shared<DataStore>();
    c->value_set("Path", data);
    c->value_set("ConnectionID", "7");
    c->value_set("Order", "Shot");
    c->value_set("DatasetMethod", Hdr::DatasetMethod_Seismic);
    const std::string connections = root + "/Merges/Line1/DatasetConnections";
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(connections)));
    VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
        VelmoraAppData::root_path_of(connections + "/id_7.connection"), c));
    g_merge = std::make_shared<Program_Merge>("Line1", VelmoraAppData::data_root(root), false, -9999);
}

// Arrays of 5 shots (two each side, 10 apart), 5 traces per shot.
std::shared_ptr<Gather> formShot(int64_t id)
{
    return g_merge->gather_daf(id, "Shot", 5, 5, 25.0, 1, 2000.0, 0.0, 1e6, false, 0.0, false);
}

// Steps between the two shots: each call reads the one gather of its array
// that the other's left out.
void BM_DafNeighbourWarmCache(benchmark::State& state)
{
    StdoutToMemory quiet;
    int64_t id = kFirstID;
    formShot(id + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(formShot(id));
        id = id == kFirstID ? kFirstID + 1 : kFirstID;
    }
}

void BM_DafColdCache(benchmark::State& state)
{
    StdoutToMemory quiet;
    int64_t id = kFirstID;
    formShot(id + 1);
    for (auto _ : state) {
        g_merge->m_daf_prior_map.clear();
        benchmark::DoNotOptimize(formShot(id));
        id = id == kFirstID ? kFirstID + 1 : kFirstID;
    }
}

// The floor of the gather reads: pread of `count` blobs of the gathers file
// around the formed shot's (a cold call reads the five of its array, a warm
// one the one its neighbour left out).
void preadBlobs(benchmark::State& state, int32_t count)
{
    const std::string file = folder() + "/data/ShotGathers.data";
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("no gathers file");
        return;
    }
    std::vector<char> bytes(size_t(1) << 24);
    const int64_t first = 10 + (kFirstID - 1000) - count / 2;
    for (auto _ : state)
        for (int64_t shot = first; shot < first + count; ++shot) {
            const auto& [at, n] = g_blobs[shot];
            if (::pread(fd, bytes.data(), size_t(n), at) != n) state.SkipWithError("short read");
            benchmark::DoNotOptimize(bytes.data());
        }
    ::close(fd);
}

void BM_PreadFiveBlobs(benchmark::State& state) { preadBlobs(state, 5); }
void BM_PreadOneBlob(benchmark::State& state) { preadBlobs(state, 1); }

// A warm call forms the same traces as a cold one.
bool sameTraces()
{
    StdoutToMemory quiet;
    formShot(kFirstID + 1);
    const auto warm = formShot(kFirstID);
    g_merge->m_daf_prior_map.clear();
    const auto cold = formShot(kFirstID);
    bool same = warm->traceCount() == kStations && cold->traceCount() == kStations;
    for (int32_t i = 0; same && i < kStations; ++i) {
        const auto a = warm->getTrace(i, false)->getSamples();
        const auto b = cold->getTrace(i, false)->getSamples();
        same = a->length == b->length;
        for (uint64_t k = 0; same && k < a->length; ++k) same = a->m_data[k] == b->m_data[k];
    }
    std::printf("warm and cold calls form the same %d traces: %s\n", kStations, same ? "yes" : "NO");
    return same;
}

BENCHMARK(BM_DafNeighbourWarmCache)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_DafColdCache)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_PreadFiveBlobs)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_PreadOneBlob)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    folder() = dir.path().toStdString();
    // The process's own home and data root, away from the user's.
    setenv("HOME", folder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder() + "/.config").c_str(), 1);
    // The folder is the data root: datasets open only inside a known one.
    VelmoraAppData::instance(folder());
    interleaveRepetitions(argc, argv);
    const std::string runs = "/min_time:1.000/repeats:5";
    RatioSteps steps;
    steps.beforeRuns = [] {
        {
            StdoutToMemory quiet;
            buildMerge();
        }
        return sameTraces();
    };
    const int code = runWithRatios(
        argc, argv,
        {{"array-forming gather, neighbour with warm cache vs cold cache", "BM_DafNeighbourWarmCache" + runs,
          "BM_DafColdCache" + runs},
         {"array-forming gather, cold cache vs pread of its five gathers' blobs", "BM_DafColdCache" + runs,
          "BM_PreadFiveBlobs" + runs},
         {"array-forming gather, warm cache vs pread of one gather's blob", "BM_DafNeighbourWarmCache" + runs,
          "BM_PreadOneBlob" + runs}},
        kRatioTitle, steps);
    g_merge.reset();
    closeOpenMerges();
    return code;
}
