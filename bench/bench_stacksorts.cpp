// The sort jobs and the geometry stack store.
//
// BM_CmpSort, BM_OffsetSort: the jobs end to end on a synthetic merge of four
// binary datasets (--traces=N in all, default 200000, 250 samples of 4 ms)
// in the page cache (/dev/shm where there is one), against a sequential
// write of the same sample bytes (BM_SequentialWrite) and against reading
// the merge's gathers alone (BM_MergeScan); the closing lines also
// set the job's rate against the 79 MB/s that Seismic Unix's susort reaches
// on such data (the aim is at least 4 times that).
// BM_DxDySort/k: the DX/DY job on merges of k = 1 .. 4 of those datasets
// (the job starts its workers 500 ms apart).
// BM_GeometryStackGather: 1000 rows spread over a 10^5-row stack store
// against pread of the same byte ranges. BM_StackPickers: the nearest-time
// picker over all 10^5 shot rows in runs of 100, against one pass over the
// stored samples. BM_ModPicksOutlier: outlier removal and smoothing of the
// 10^5 rows with 2000 m radii; BM_Smooth and BM_SeparableSmooth: the grid
// smoothing it uses apart, against a plain separable loop of its weights.
#include "bench/benchsupport.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Job/Stack/cmpsort.h"
#include "data/Job/Stack/dxdysort.h"
#include "data/Job/Stack/offsetsort.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/geometrystackmanager.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Not a constant because main may replace it from the command line. That has to happen before
// buildDatasets, since sortedBytes derives every rate from it.
int64_t g_traces = 200000;
constexpr int32_t kSamples = 250;
constexpr int32_t kStations = 1000;
constexpr int32_t kDatasets = 4;
constexpr int32_t kStoreRows = 100000;
constexpr int32_t kStoreSamples = 100;
constexpr double kSuSortMBs = 79.0;

// The temporary folder of the run. root() is a different path, taken from the application data,
// and what it returns depends on the environment main sets up first.
std::string g_folder;
std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }
VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Shot s of dataset d: a line of kStations stations every 10 m at northing
// 1000 d, the shot at station 2 + 7 s (mod kStations).
std::shared_ptr<Gather> shotGather(int32_t d, int32_t s)
{
    auto g = std::make_shared<Gather>();
    // 7 shares no factor with 1000, so the first 1000 shots of a dataset stand at different
    // stations. Shot 143 wraps round: 2 + 1001 = 1003 gives station 3.
    const int32_t shotPoint = (2 + 7 * s) % kStations;
    const double north = 1000.0 * d;
    // Paired by index with the values in v below, so the two lists must keep the same order and
    // length.
    const int32_t slots[] = {g->headerIndexAdd("Shot", "LineNumber", 1),  g->headerIndexAdd("Shot", "PointNumber", 1),
                             g->headerIndexAdd("Shot", "PointIndex", 1),  g->headerIndexAdd("Shot", "Easting", 6),
                             g->headerIndexAdd("Shot", "Northing", 6),    g->headerIndexAdd("Station", "LineNumber", 1),
                             g->headerIndexAdd("Station", "PointNumber", 1), g->headerIndexAdd("Station", "PointIndex", 1),
                             g->headerIndexAdd("Station", "Easting", 6),  g->headerIndexAdd("Station", "Northing", 6)};
    std::vector<float> x(kSamples);
    for (int32_t r = 0; r < kStations; ++r) {
        for (int32_t k = 0; k < kSamples; ++k) x[size_t(k)] = std::sin(0.05f * float(k) + 0.3f * float(r + s));
        auto t = g->getTrace(r, true);
        t->m_sampleInterval = 4.0f;
        t->setSamples(kSamples, x.data(), true);
        // The line number d + 1 and the northing keep the datasets apart once they are merged, as
        // their point numbers are the same.
        const double v[] = {double(d + 1), double(shotPoint), 1, 10.0 * shotPoint, north,
                            double(d + 1), double(r),         1, 10.0 * r,         north};
        for (int i = 0; i < 10; ++i) t->setHeader(slots[i], v[i]);
    }
    return g;
}

std::string datasetPath(int32_t d) { return root() + "/Datasets/Bench_" + std::to_string(d); }

bool buildDatasets()
{
    // The default 200,000 traces give 200,000 / 1000 / 4 = 50 shots per dataset. At least one shot
    // is written however small the count.
    const int32_t shots = int32_t(std::max<int64_t>(1, g_traces / kStations / kDatasets));
    for (int32_t d = 0; d < kDatasets; ++d) {
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(datasetPath(d)), "Shot", "Meters", true, 25.0);
        builder.Digi = 4.0;
        builder.MaxTime = kSamples * 4.0;
        for (int32_t s = 0; s < shots; ++s) builder.add_gather(shotGather(d, s));
        // The dataset has to be finished before a merge can be built on it, so the merges come in
        // a second loop after all four.
        if (!builder.finish()) return false;
    }
    // The merges are nested: Bench1 has dataset 0 and Bench4 all four. The DX/DY benchmark takes
    // them by its argument, the other jobs and the scan use Bench4.
    for (int32_t k = 1; k <= kDatasets; ++k) {
        MergeBuilder_SeismicDataset merging;
        for (int32_t d = 0; d < k; ++d) merging.m_binaryDatasets.push_back(VelmoraAppData::root_path_of(datasetPath(d)));
        if (!merging.build("Bench" + std::to_string(k), VelmoraAppData::data_root(root()), 25.0, "Meters")) return false;
    }
    std::printf("%d datasets of %d shots x %d stations x %d samples\n", kDatasets, shots, kStations, kSamples);
    return true;
}

// Sample bytes of all datasets, counted in full shots as buildDatasets writes them: 50 * 1000 * 4
// traces of 1000 bytes are 200 MB by default. A count of 203,000 traces gives the same, as the
// division drops the rest.
int64_t sortedBytes() { return (g_traces / kStations / kDatasets) * kStations * kDatasets * kSamples * 4; }

// Runs one job from start to end per iteration, with new options and a new job object each time.
// Job can be any type with launch() taking a DataStore and info_get() telling the result.
template <class Job>
void runJob(benchmark::State& state, const std::string& merge, std::map<std::string, std::string> values)
{
    for (auto _ : state) {
        auto options = std::make_shared<DataStore>();
        options->value_set(Hdr::Merge_Name, merge);
        options->value_set(Hdr::VelmoraPath, root());
        for (const auto& [k, v] : values) options->value_set(k, v);
        Job job;
        {
            QuietStdout quiet;
            job.launch(options);
        }
        // The outcome is known only from this text. Without the check a job that stopped early
        // would be reported with an excellent rate.
        if (job.info_get("Result") != "Success") state.SkipWithError("the job failed");
    }
}

void BM_CmpSort(benchmark::State& state)
{
    runJob<CMPSort>(state, "Bench4", {{"lename", "bench"}});
    state.SetBytesProcessed(state.iterations() * sortedBytes());
}

void BM_OffsetSort(benchmark::State& state)
{
    runJob<OffsetSort>(state, "Bench4", {});
    state.SetBytesProcessed(state.iterations() * sortedBytes());
}

void BM_DxDySort(benchmark::State& state)
{
    runJob<DxDySort>(state, "Bench" + std::to_string(state.range(0)), {});
    // Merge k holds k of the four equal datasets, so k = 2 counts 100 MB of the default 200 MB.
    state.SetBytesProcessed(state.iterations() * sortedBytes() / kDatasets * state.range(0));
}

// What every sort of the merge pays first: reading each gather of the merge
// in its order, as the CMP sort reads them.
void BM_MergeScan(benchmark::State& state)
{
    for (auto _ : state) {
        QuietStdout quiet;
        Program_Merge merge("Bench4", VelmoraAppData::data_root(root()), false, -9999);
        int64_t traces = 0;
        merge.gather_iterator_start(true);
        while (merge.gather_iterator_next()) traces += merge.m_iterator_gather->traceCount();
        // Compares the samples of the traces read with the full size, so a scan that ends early is
        // not taken for a fast one.
        if (traces * kSamples * 4 != sortedBytes()) state.SkipWithError("traces missing");
    }
    state.SetBytesProcessed(state.iterations() * sortedBytes());
}

void BM_SequentialWrite(benchmark::State& state)
{
    // Written in pieces of 8 MiB from one block that is filled before the clock starts.
    std::vector<char> block(8 << 20, 1);
    const std::string path = g_folder + "/write.data";
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) {
            state.SkipWithError("cannot write");
            break;
        }
        // The last piece is cut to what is left. For 200,000,000 bytes that is 23 full blocks and
        // one of 7,062,016 bytes, after which left is negative and the loop ends.
        for (int64_t left = sortedBytes(); left > 0; left -= int64_t(block.size()))
            std::fwrite(block.data(), 1, size_t(std::min<int64_t>(left, int64_t(block.size()))), out);
        std::fclose(out);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * sortedBytes());
}

// ---- the stack store -------------------------------------------------------------------

std::shared_ptr<Program_Merge> g_storeMerge;
// Made on top of g_storeMerge by buildStore. main releases the store first and then the merge.
std::unique_ptr<GeometryStackManager> g_store;
std::string storeFolder() { return root() + "/Store"; }
std::string shotStacks() { return storeFolder() + "/Branch_1/shot.stacks"; }
// A stored stack is 12 bytes of row, fold and scale followed by 100 samples of two bytes, 212
// bytes in all. Row r starts at r * 212, which the writer, the plain reads and the sample pass all
// rely on.
constexpr int64_t kRecord = 12 + 2 * kStoreSamples;

// 10^5 shots on a 316-wide grid of 100 m, 1000 stations; every stack a peak
// at 40 ms and 60 ms (2 ms samples), every fold 5, every pick 20 but every
// 97th (300).
bool buildStore()
{
    // 316 * 316 is 99,856, so the 100,000 shots fill 316 rows of the grid and 144 places of the
    // next.
    const int32_t side = 316;
    auto shots = benchPointTable("Shot", 1000, kStoreRows);
    auto stations = benchPointTable("Station", 1000000, 1000);
    for (const auto& [t, offset] : {std::pair{shots, 0.0}, std::pair{stations, 50.0}}) {
        const int32_t e = t->column_add("Easting", ColumnType::Double);
        const int32_t n = t->column_add("Northing", ColumnType::Double);
        const int32_t w = t == shots ? side : 32;
        for (int64_t r = 0; r < t->row_count(); ++r) {
            // Shot row 317, for example, is column 1 of grid row 1 and lies at (100, 100). The
            // stations are 32 to a row and shifted by 50 m both ways, so none falls on a shot.
            t->putDouble(uint64_t(r), e, offset + 100.0 * double(r % w));
            t->putDouble(uint64_t(r), n, offset + 100.0 * double(r / w));
        }
    }
    {
        QuietStdout quiet;
        Program_Merge created("Stacks", VelmoraAppData::data_root(root()), shots, stations);
    }
    g_storeMerge = std::make_shared<Program_Merge>("Stacks", VelmoraAppData::data_root(root()), false, -9999);
    auto d = std::make_shared<DataStore>();
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"Version", "2000"}, {"SampleCount", std::to_string(kStoreSamples)}, {"Digi", "2"}, {"BranchCount", "1"}})
        d->value_set(k, v);
    // The folder, the description, the branch tables and the stack files must all be on disk
    // before the GeometryStackManager at the end is created.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(storeFolder() + "/Branch_1")));
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(storeFolder() + "/description"), d));
    for (const auto& t : {shots, stations}) {
        const bool isShot = t == shots;
        auto branch = std::make_shared<Table>(t->m_name, t->row_count());
        const int32_t id = branch->column_add(t->id_column_name(), ColumnType::Int32);
        const int32_t fold = branch->column_add("StackFold", ColumnType::Int32);
        const int32_t pick = branch->column_add("Pick_Stack", ColumnType::Float);
        std::string bytes;
        bytes.reserve(size_t(t->row_count() * kRecord));
        // Table row and stack record are written in the same pass, so record r in the file belongs
        // to row r of the branch table, with the same fold of 5 in both.
        for (int64_t r = 0; r < t->row_count(); ++r) {
            branch->putInt32(uint64_t(r), id, t->getInt32(uint64_t(r), t->column_index(t->id_column_name(), -1)));
            branch->putInt32(uint64_t(r), fold, 5);
            // The stacks end at 99 * 2 = 198 ms, so a pick of 300 lies outside them and far from
            // the 20 of its neighbours. Rows 0, 97, 194 and so on give the outlier removal
            // something to find.
            branch->putFloat(uint64_t(r), pick, r % 97 == 0 ? 300.0f : 20.0f);
            const int32_t head[3] = {int32_t(r), 5, 0};
            float scale = 0.001f;
            // Takes the first two of the three numbers, row and fold. The scale follows in bytes 8
            // to 11, where the sample pass reads it.
            bytes.append(reinterpret_cast<const char*>(head), 8);
            bytes.append(reinterpret_cast<const char*>(&scale), 4);
            for (int32_t j = 0; j < kStoreSamples; ++j) {
                // Sample 20 is the main peak at 40 ms with shoulders of 500 on either side, sample
                // 30 the smaller one at 60 ms. With the scale of 0.001 they stand for 1.0 and 0.6.
                const int16_t v = int16_t(j == 20 ? 1000 : j == 30 ? 600 : (j == 19 || j == 21) ? 500 : 0);
                bytes.append(reinterpret_cast<const char*>(&v), 2);
            }
        }
        const std::string folder = storeFolder() + "/Branch_1/" + t->m_name + "Table";
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder), t->m_name).table_save(branch, true));
        std::FILE* f = std::fopen((storeFolder() + "/Branch_1/" + (isShot ? "shot" : "station") + ".stacks").c_str(), "wb");
        if (!f) return false;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    QuietStdout quiet;
    g_store = std::make_unique<GeometryStackManager>(VelmoraAppData::root_path_of(storeFolder()), g_storeMerge);
    // The branch is chosen here once, and the benchmarks go on working with it. A store that did
    // not open gives false before that is tried.
    return g_store->valid() && g_store->setCurrentBranch(1);
}

// Every hundredth row, 0 to 99,900, so that the 1000 records lie apart in the file. The gather and
// the plain reads use the same list.
std::vector<int32_t> spreadRows()
{
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < kStoreRows; r += kStoreRows / 1000) rows.push_back(r);
    return rows;
}

void BM_GeometryStackGather(benchmark::State& state)
{
    const std::vector<int32_t> rows = spreadRows();
    for (auto _ : state) {
        QuietStdout quiet;
        // The store takes its rows from this member and not from an argument, so it is set again
        // before each gather.
        g_store->m_row_list = rows;
        auto g = g_store->gather_shot_rows();
        if (g->traceCount() != int32_t(rows.size())) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(g);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
}

// The least the gather can cost: 1000 reads of 212 bytes, with the file opened and closed in each
// round. Row 100 is read at offset 21,200. A failed read returns -1 and is caught by the same test
// as a short one.
void BM_PreadRanges(benchmark::State& state)
{
    const std::vector<int32_t> rows = spreadRows();
    std::vector<char> record(kRecord);
    for (auto _ : state) {
        const int fd = ::open(shotStacks().c_str(), O_RDONLY);
        for (int32_t r : rows)
            if (::pread(fd, record.data(), size_t(kRecord), off_t(r) * kRecord) != kRecord) state.SkipWithError("short");
        ::close(fd);
        benchmark::DoNotOptimize(record.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
}

void BM_StackPickers(benchmark::State& state)
{
    for (auto _ : state) {
        QuietStdout quiet;
        // The target time of 45 lies between the two peaks of each stack, 5 from the one at 40 ms
        // and 15 from the one at 60 ms.
        g_store->computeNearestTimePicks_group_by_count(1, 45.0, 0, "Easting", "Northing", 100, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * (kStoreRows + 1000));
}

// One pass over the stored samples of every row: read, decode, largest value.
void BM_SamplePass(benchmark::State& state)
{
    const RootPath branch = VelmoraAppData::root_path_of(storeFolder()).child("Branch_1");
    for (auto _ : state) {
        float best = 0.0f;
        for (const char* name : {"shot", "station"}) {
            const auto b = fs().buffer_read_file(branch.child(std::string(name) + ".stacks"));
            // The number of rows follows from the file size, so the same loop serves the 100,000
            // shots and the 1000 stations.
            const int64_t n = int64_t(b->length()) / kRecord;
            for (int64_t r = 0; r < n; ++r) {
                // For row 1 the scale is at byte 212 + 8 = 220 and sample 20 at 212 + 12 + 40 =
                // 264. These offsets must follow any change to the record in buildStore.
                const float scale = b->getFloatAt(uint64_t(r * kRecord + 8));
                for (int32_t j = 0; j < kStoreSamples; ++j)
                    best = std::max(best, scale * float(b->getInt16At(uint64_t(r * kRecord + 12 + 2 * j))));
            }
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations() * (kStoreRows + 1000));
}

void BM_ModPicksOutlier(benchmark::State& state)
{
    for (auto _ : state) {
        QuietStdout quiet;
        benchmark::DoNotOptimize(g_store->modPicks_OutlierAndSmooth(1, 2000.0, 2000.0, 50.0, "Pick_Stack", 1));
    }
    state.SetItemsProcessed(state.iterations() * (kStoreRows + 1000));
}

// The grid of the outlier removal: 316 x 316 rows of 100 m in 500 m bins, 4 bins.
constexpr int32_t kGrid = 84;
// The 2000 m radius of the outlier removal in bins of 500 m.
constexpr int kSmooth = 4;

void BM_Smooth(benchmark::State& state)
{
    Array_Float_2D a(kGrid, kGrid);
    for (int32_t i = 0; i < kGrid; ++i)
        for (int32_t j = 0; j < kGrid; ++j) a.set(i, j, float((i * 7 + j * 3) % 11));
    for (auto _ : state) {
        // The grid is not filled again between rounds, so each one smooths the result of the last.
        // The plain loop below does the same.
        a.smooth(kSmooth);
        benchmark::DoNotOptimize(a.get(1, 1));
    }
}

// The same weights, exp(-0.69 d / n) over half-width 2n, as two plain passes.
void BM_SeparableSmooth(benchmark::State& state)
{
    std::vector<float> a(size_t(kGrid * kGrid)), b(a.size());
    for (int32_t i = 0; i < kGrid; ++i)
        for (int32_t j = 0; j < kGrid; ++j) a[size_t(i * kGrid + j)] = float((i * 7 + j * 3) % 11);
    const int32_t h = 2 * kSmooth;
    std::vector<float> w(size_t(h + 1));
    // The weight halves about every four cells: w[0] is 1, w[4] about 0.5 and w[8], the last one
    // used, about 0.25.
    for (int32_t d = 0; d <= h; ++d) w[size_t(d)] = std::exp(-0.69f * float(d) / float(kSmooth));
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass smooths along j from a into b, the second along i from b back into a.
            // Neither reads the array it writes, so no value is smoothed twice within a pass.
            const bool rows = pass == 0;
            const std::vector<float>& in = rows ? a : b;
            std::vector<float>& out = rows ? b : a;
            for (int32_t i = 0; i < kGrid; ++i)
                for (int32_t j = 0; j < kGrid; ++j) {
                    float s = 0.0f, ws = 0.0f;
                    for (int32_t d = -h; d <= h; ++d) {
                        const int32_t k = (rows ? j : i) + d;
                        // Cells beyond the edge add neither value nor weight. Dividing by the
                        // weights really used keeps a constant grid constant right up to its
                        // border.
                        if (k < 0 || k >= kGrid) continue;
                        const float v = rows ? in[size_t(i * kGrid + k)] : in[size_t(k * kGrid + j)];
                        s += w[size_t(std::abs(d))] * v;
                        ws += w[size_t(std::abs(d))];
                    }
                    out[size_t(i * kGrid + j)] = s / ws;
                }
        }
        benchmark::DoNotOptimize(a.data());
    }
}

// One iteration is a whole sort of the merge, so it is not repeated to fill a minimum time. The
// fixed count appears in the name as "/iterations:1", which main needs for its pairs.
BENCHMARK(BM_CmpSort)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetSort)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeScan)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialWrite)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Registers the arguments 1, 2, 3 and 4, one for each merge from Bench1 to Bench4.
BENCHMARK(BM_DxDySort)->DenseRange(1, 4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryStackGather)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreadRanges)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackPickers)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SamplePass)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModPicksOutlier)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeparableSmooth)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The jobs' status messages need the application's event loop, as in
    // the program's batch processes.
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--traces=", 9) == 0) {
            // Never fewer than 4000 traces, one shot for each dataset, so sortedBytes cannot
            // become 0. Text that is not a number reads as 0 and ends up at the same minimum.
            g_traces = std::max<int64_t>(kStations * kDatasets, std::atoll(argv[i] + 9));
            // Takes the option out of argv, so that the argument handling further down does not
            // meet a flag it has no use for.
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    // Deletes the folder and everything in it when main returns, which is why the store and the
    // merges are closed before that.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    if (!dir.isValid()) return 1;
    g_folder = dir.path().toStdString();
    // The environment and the application names are set before VelmoraAppData::instance() is
    // called below, so that its first use already finds the temporary folder as home.
    setenv("HOME", g_folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_folder + "/.config").c_str(), 1);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    VelmoraAppData::instance();

    interleaveRepetitions(argc, argv);
    const std::string once = "/iterations:1/real_time";
    RatioSteps steps;
    steps.beforeRuns = [] {
        QuietStdout quiet;
        // The store is built only if the datasets succeeded. A false from either reports the
        // preparation as failed.
        return buildDatasets() && buildStore();
    };
    steps.afterRatios = [](const RatioReporter& r) {
        for (const char* job : {"BM_CmpSort", "BM_OffsetSort"}) {
            // The time of a single run. It is tested before use because a job left out of the run
            // has no time to divide by. With the default 200 MB, 0.5 s would print 400.0 MB/s and
            // 5.06 times the rate of susort.
            const double s = r.seconds(std::string(job) + "/iterations:1/real_time");
            if (s > 0)
                std::printf("%s: %.1f MB/s, %.2f x the 79 MB/s of susort\n", job, double(sortedBytes()) / s / 1e6,
                            double(sortedBytes()) / s / 1e6 / kSuSortMBs);
        }
    };
    const std::string dxdy = "BM_DxDySort/";
    // The result is kept instead of returned at once, so that the closing steps below run whatever
    // the outcome.
    const int code = runWithRatios(
        argc, argv,
        {{"CMP sort vs sequential write", "BM_CmpSort" + once, "BM_SequentialWrite" + once},
         {"CMP sort vs reading the merge's gathers", "BM_CmpSort" + once, "BM_MergeScan" + once},
         {"offset sort vs sequential write", "BM_OffsetSort" + once, "BM_SequentialWrite" + once},
         {"DX/DY sort, 2 vs 1 connections", dxdy + "2" + once, dxdy + "1" + once},
         {"DX/DY sort, 4 vs 1 connections", dxdy + "4" + once, dxdy + "1" + once},
         {"stack gather of 1000 rows vs pread", "BM_GeometryStackGather/real_time", "BM_PreadRanges/real_time"},
         {"stack pickers vs one sample pass", "BM_StackPickers/iterations:2/real_time", "BM_SamplePass/real_time"},
         {"outlier removal vs its grid smoothing", "BM_ModPicksOutlier/iterations:2/real_time",
          "BM_Smooth/real_time"},
         {"grid smoothing vs plain separable loop", "BM_Smooth/real_time", "BM_SeparableSmooth/real_time"}},
        kRatioTitle, steps);
    // The store goes before the merge it was built on, then the merges still open. As globals they
    // would otherwise last beyond the application object and the temporary folder, both of which
    // end with main.
    g_store.reset();
    g_storeMerge.reset();
    closeOpenMerges();
    return code;
}
