// The stack jobs' pieces. Profile stacking of 200 gathers of 200 traces into
// 4 profiles x 3 stacks, with the stacking threads started per gather (a
// thread per profile, a thread per stack) against the jobs' fixed task pool;
// the two must give identical stacks. An inline section of a 10^6-trace 3-D
// stack volume against a prepared-statement read of the same rows. Opening a
// legacy stack (its "/threed.data") against a plain read of the file.
// Profiles by a grid file over a merge of 40 shots x 500 stations against
// reading the merge's gathers alone, as the job reads them.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "bench/stacksupport.h"
#include "data/Gather/gather.h"
#include "data/Job/Stack/generateprofileusinggrid.h"
#include "data/Job/Stack/sortjobtools.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/ProgramLogic/statics_entry.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_disk.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/profile_new.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/bigstack.h"
#include "data/Stack/stack_old.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// With kTraces this makes 40,000 traces for one pass of the profile stacking, which is the item
// count BM_ProfileStacks reports per iteration.
constexpr int32_t kGathers = 200;
constexpr int32_t kTraces = 200;
constexpr int32_t kSamples = 250;
constexpr float kDt = 4.0f;
constexpr int32_t kProfiles = 4;
constexpr int32_t kSolutions = 3;
// kBins * kBinSpacing is 2500, the length of a profile. makeGather takes its x headers modulo
// 2500, so if these two change, that modulus has to follow or traces fall beyond the profile's
// end.
constexpr int32_t kBins = 100;
constexpr double kBinSpacing = 25.0;

// Root of every path the benchmarks build. It is empty until main sets it, so nothing that writes
// or opens data may run before that.
std::string& folder()
{
    static std::string f;
    return f;
}

// Gather n: traces along the profiles (lines y = 0, 500, 1000, 1500).
std::shared_ptr<Gather> makeGather(int32_t n)
{
    auto g = std::make_shared<Gather>();
    const int32_t x = g->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t y = g->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    const int32_t h = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    const int32_t shot = g->headerIndexAdd(Hdr::Shot, Hdr::ShotRow, 1);
    const int32_t station = g->headerIndexAdd(Hdr::Station, Hdr::StationRow, 1);
    std::vector<float> s(kSamples);
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = g->getTrace(i, true);
        t->m_sampleInterval = kDt;
        // Number of the trace over the whole set of gathers, so that headers and samples go on
        // from one gather to the next: trace 5 of gather 3 has k = 605.
        const int32_t k = n * kTraces + i;
        // 7919 shares no factor with 2500, so x takes every whole value from 0 to 2499 once before
        // it repeats: k = 1 gives 419. The largest product, 39,999 * 7919, is about 3.2 * 10^8 and
        // still fits in int32_t.
        t->setHeader(x, (k * 7919 % 2500) * 1.0);
        // Consecutive traces go to consecutive profiles, with a sideways scatter of -20 to 20
        // about the line. For k = 45 the profile is 1 and the scatter 4 - 20, so y = 484.
        t->setHeader(y, (k % kProfiles) * 500.0 + (k % 41) - 20.0);
        t->setHeader(h, (k * 31 % 2000) * 1.0);
        // The shot rows stay below 100 and the station rows below 1000, the lengths of the arrays
        // in solutions(). A wider range here needs longer arrays there.
        t->setHeader(shot, k % 100);
        t->setHeader(station, k % 1000);
        for (int32_t j = 0; j < kSamples; ++j) s[size_t(j)] = std::sin(0.1f * j + 0.01f * k);
        t->setSamples(kSamples, s.data(), true);
    }
    return g;
}

const std::vector<std::shared_ptr<Gather>>& gathers()
{
    static std::vector<std::shared_ptr<Gather>> g;
    // The first caller fills the vector. sameStacks, which main puts among the steps before the
    // runs, gets here first, so the timed loops find the gathers ready. Both ways of stacking then
    // work from the same objects and have to copy a gather before handing it to a stack.
    if (g.empty())
        for (int32_t n = 0; n < kGathers; ++n) g.push_back(makeGather(n));
    return g;
}

std::map<std::string, std::shared_ptr<Statics_Entry>> solutions()
{
    // The three entries, DT_0 to DT_2, give each profile its three stacks. They differ in the shot
    // value alone (1, 2 and 3 against a station value of -2), so the stacks of one profile do not
    // simply repeat each other.
    std::map<std::string, std::shared_ptr<Statics_Entry>> m;
    for (int32_t i = 0; i < kSolutions; ++i) {
        auto e = std::make_shared<Statics_Entry>();
        e->m_longName = "DT_" + std::to_string(i);
        e->m_shotValues = std::make_shared<Array_Float_1D>(100);
        e->m_stationValues = std::make_shared<Array_Float_1D>(1000);
        e->m_shotValues->fill(1.0f + i);
        e->m_stationValues->fill(-2.0f);
        m[e->m_longName] = e;
    }
    return m;
}

// The tag goes into the folder names, so sets of profiles that exist side by side need different
// tags: "checkA" gives checkA0 to checkA3.
std::vector<std::shared_ptr<Profile_New>> makeProfiles(const std::string& tag)
{
    QuietStdout quiet;
    const auto sols = solutions();
    std::vector<std::shared_ptr<Profile_New>> profiles;
    for (int32_t l = 0; l < kProfiles; ++l) {
        const std::string path = folder() + "/" + tag + std::to_string(l);
        // Profile l runs from (0, 500 l) to (2500, 500 l), the line about which makeGather
        // scatters every fourth trace.
        auto p = Profile_New::create("L", VelmoraAppData::root_path_of(path), 0, l * 500.0, kBins * kBinSpacing, l * 500.0);
        VELMORA_SETUP(p != nullptr);
        VELMORA_SETUP(p->stacks_create(sols, RootPath(), "b", kBinSpacing, 30, kDt, kSamples * kDt));
        profiles.push_back(p);
    }
    return profiles;
}

// As the job stacked before the pool: per gather a thread per profile, each
// starting a thread per stack.
void stackThreadPerRow(const std::vector<std::shared_ptr<Profile_New>>& profiles)
{
    for (const auto& g : gathers()) {
        std::vector<std::thread> threads;
        for (const auto& p : profiles) {
            // The profiles' threads work at the same time, so each gets its own copy and the
            // shared gather stays as it was for the other way of stacking.
            p->m_gather = g->copy();
            threads.emplace_back([p] { p->stacks_add_gather(); });
        }
        // The next round replaces m_gather in the same profiles, so the threads must have ended by
        // then. The wait also keeps the gathers in order within each stack, on which the exact
        // comparison in sameStacks rests.
        for (auto& t : threads) t.join();
    }
}

// As the job stacks now: one task per stack and gather on the pool.
void stackPool(const std::vector<std::shared_ptr<Profile_New>>& profiles)
{
    // The pool is created once and serves all 200 gathers. The other way starts new threads for
    // every gather, and that difference is what the ratio shows.
    JobTaskPool pool(worker_thread_count(32), "bench");
    std::vector<std::function<void()>> tasks;
    for (const auto& g : gathers()) {
        // Without this the tasks of the earlier gathers would run again and their traces would be
        // added twice.
        tasks.clear();
        // Asks for the samples of every trace on this thread first. The tasks below, 4 profiles x
        // 3 stacks = 12 per gather, then copy the same g at the same time.
        for (int32_t t = 0; t < g->traceCount(); ++t) g->getTrace(t, false)->getSamples();
        for (const auto& p : profiles)
            for (const auto& s : p->m_stacks)
                tasks.emplace_back([s, g] {
                    // A stack occurs in one task per round, so no two tasks of a round set the
                    // same m_gather. The next round sets it again, so the code relies on run()
                    // coming back after its tasks have finished.
                    s->m_gather = g->copy();
                    s->gather_add();
                    // Lets go of the copy at once, so that twelve copies of the last gather do not
                    // stay in memory with the stacks.
                    s->m_gather.reset();
                });
        pool.run(tasks);
    }
}

// Times one of the two ways of stacking on new profiles. The sums accumulate in the profiles, so
// every iteration needs its own set, made while the clock is stopped.
void BM_ProfileStacks(benchmark::State& state, bool usePool)
{
    int64_t run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The run number keeps the folders of successive iterations apart: the first iteration
        // with the pool uses pool0_0 to pool0_3, the second pool1_0 to pool1_3.
        auto profiles = makeProfiles((usePool ? "pool" : "rows") + std::to_string(run++) + "_");
        state.ResumeTiming();
        if (usePool)
            stackPool(profiles);
        else
            stackThreadPerRow(profiles);
        benchmark::DoNotOptimize(profiles[0]->m_stacks[0]->TotalStackedTraces);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kGathers) * kTraces);
}
// The stacking happens on other threads, which the CPU time of the calling thread would miss, so
// wall time is measured. It also puts "/real_time" into the name, and main looks the result up by
// that full name.
BENCHMARK_CAPTURE(BM_ProfileStacks, ThreadPerRow, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ProfileStacks, Pool, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stacks the same gathers both ways and compares the sums value by value. Exact equality of floats
// can be asked for because both ways finish one gather before the next, so each sum is added up in
// the same order. A NaN would count as a difference.
bool sameStacks()
{
    auto a = makeProfiles("checkA");
    auto b = makeProfiles("checkB");
    stackThreadPerRow(a);
    stackPool(b);
    // The loops take their bounds from the first set alone. That suffices because makeProfiles
    // gives both sets the same number of profiles, stacks and bins.
    for (size_t p = 0; p < a.size(); ++p)
        for (size_t s = 0; s < a[p]->m_stacks.size(); ++s) {
            const auto& x = *a[p]->m_stacks[s]->m_sums;
            const auto& y = *b[p]->m_stacks[s]->m_sums;
            for (int32_t i = 0; i < x.length1; ++i)
                for (int32_t j = 0; j < x.length2; ++j)
                    if (x.m_data[i][j] != y.m_data[i][j]) return false;
        }
    return true;
}

// ---- 3-D stack volume ------------------------------------------------------------------

constexpr int32_t kInlines = 1000;
constexpr int32_t kCrosslines = 1000;
// Short traces keep the volume small: 10^6 traces of 8 floats are 32 MB of samples, so finding and
// reading rows weighs more than moving samples.
constexpr int32_t kVolumeSamples = 8;

std::string bigStackFolder() { return folder() + "/big"; }

bool buildBigStack()
{
    QuietStdout quiet;
    // Each sample is the sum of its inline, crossline and sample numbers, at most 999 + 999 + 7 =
    // 2005, which a float holds exactly.
    return writeBenchStackDisk(bigStackFolder(), kInlines, kCrosslines, kVolumeSamples,
                               [](int32_t il, int32_t xl, int32_t k) { return float(il + xl + k); });
}

// Opens the volume on the first call and keeps it open, so buildBigStack must have run before.
// BM_BigStackSection makes that call ahead of its loop, which keeps the opening out of the time.
std::unique_ptr<BigStack>& bigStack()
{
    static std::unique_ptr<BigStack> s;
    if (!s) {
        QuietStdout quiet;
        s = std::make_unique<BigStack>(VelmoraAppData::root_path_of(bigStackFolder()));
    }
    return s;
}

void BM_BigStackSection(benchmark::State& state)
{
    BigStack& store = *bigStack();
    int32_t il = 0;
    for (auto _ : state) {
        // The same inline as first and last, with crosslines 0 to 999, asks for one section of
        // 1000 traces.
        auto g = store.volume_gather("stack.db", il, il, 0, kCrosslines - 1);
        benchmark::DoNotOptimize(g->traceCount());
        // 37 shares no factor with 1000, so the steps visit every inline before one comes again:
        // 0, 37, ... 999, then 36. The SQLite loop steps the same way, so both read the same
        // sections.
        il = (il + 37) % kInlines;
    }
    state.SetItemsProcessed(state.iterations() * kCrosslines);
}
BENCHMARK(BM_BigStackSection)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lower bound for a section: the same rows through one statement, prepared before the loop,
// with no gather built from them.
void BM_BigStackSection_SQLite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2((bigStackFolder() + "/Volumes/stack.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID2, Data FROM Traces WHERE ID1 = ? AND ID2 BETWEEN ? AND ?", -1, &st, nullptr);
    int32_t il = 0;
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, il);
        sqlite3_bind_int(st, 2, 0);
        sqlite3_bind_int(st, 3, kCrosslines - 1);
        // Adding up the sizes makes the loop fetch the Data column of each row without decoding
        // it, and gives DoNotOptimize a result to hold on to.
        int64_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) bytes += sqlite3_column_bytes(st, 1);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // has to come before the next round binds its inline.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(bytes);
        il = (il + 37) % kInlines;
    }
    // The statement goes first: sqlite3_close returns SQLITE_BUSY and leaves the connection open
    // while a statement is still alive.
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kCrosslines);
}
BENCHMARK(BM_BigStackSection_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- legacy stack ------------------------------------------------------------------------

std::string legacyFolder() { return folder() + "/legacy"; }
// Size of threed.data on disk, set at the end of buildLegacy. Until then it is 0, and the plain
// read would have an empty buffer and read nothing.
int64_t& legacyBytes()
{
    static int64_t n = 0;
    return n;
}

void buildLegacy()
{
    QuietStdout quiet;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(legacyFolder())));
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(legacyFolder() + "/" + Hdr::DescriptionFile),
                                    std::make_shared<DataStore>()));
    auto b = std::make_shared<Buffer>(1 << 20);
    // The file begins with the number of volumes, followed for each by its name and its serialized
    // samples. The count must agree with the loop below.
    b->putInt32(4);
    std::vector<float> s(500);
    for (int v = 0; v < 4; ++v) {
        b->putStdString("V" + std::to_string(v));
        // 60 x 60 traces of 500 floats are 7.2 MB per volume, 28.8 MB for the four.
        Partial3D_Float volume(60, 60, 500);
        for (int ix = 0; ix < 60; ++ix)
            for (int iy = 0; iy < 60; ++iy) {
                for (int k = 0; k < 500; ++k) s[size_t(k)] = float(ix + iy + k + v);
                volume.set_trace(ix, iy, s.data());
            }
        volume.serialize(b);
    }
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(legacyFolder() + "/threed.data"), b, true));
    // Taken from the written file and not from the array sizes, so that both benchmarks report
    // their rate on the bytes really on disk.
    legacyBytes() = fs.file_size(VelmoraAppData::root_path_of(legacyFolder() + "/threed.data"));
}

void BM_StackOldOpen(benchmark::State& state)
{
    auto shots = std::make_shared<Table>("Shot", 0);
    auto stations = std::make_shared<Table>("Station", 0);
    for (auto _ : state) {
        QuietStdout quiet;
        // The constructor is what is timed, together with the destructor at the end of each round.
        // The two empty tables are made once, outside the loop.
        Stack_Old s(VelmoraAppData::root_path_of(legacyFolder()), shots, stations);
        benchmark::DoNotOptimize(s.m_volumes.size());
    }
    state.SetBytesProcessed(state.iterations() * legacyBytes());
}
BENCHMARK(BM_StackOldOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StackOldOpen_PlainRead(benchmark::State& state)
{
    // Allocated once ahead of the loop, so a round costs an open and one read into memory that is
    // already there.
    std::vector<char> bytes(static_cast<size_t>(legacyBytes()));
    for (auto _ : state) {
        std::ifstream in(legacyFolder() + "/threed.data", std::ios::binary);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * legacyBytes());
}
BENCHMARK(BM_StackOldOpen_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- profiles by grid ------------------------------------------------------------------

constexpr int32_t kMergeShots = 40;
constexpr int32_t kMergeStations = 500;

std::shared_ptr<Gather> mergeShot(int32_t s)
{
    auto g = std::make_shared<Gather>();
    // The shots stand on every twelfth station from 5 on. The last, s = 39, is at 473 and so still
    // on the line of 500 stations.
    const int32_t shotPoint = 5 + 12 * s;
    // The order of the slots must match the order of the values in v below, as the two are paired
    // by index. A new header needs an entry in both and a higher bound in the loop that sets them.
    const int32_t slots[] = {g->headerIndexAdd("Shot", "LineNumber", 1),  g->headerIndexAdd("Shot", "PointNumber", 1),
                             g->headerIndexAdd("Shot", "PointIndex", 1),  g->headerIndexAdd("Shot", "Easting", 6),
                             g->headerIndexAdd("Shot", "Northing", 6),    g->headerIndexAdd("Station", "LineNumber", 1),
                             g->headerIndexAdd("Station", "PointNumber", 1), g->headerIndexAdd("Station", "PointIndex", 1),
                             g->headerIndexAdd("Station", "Easting", 6),  g->headerIndexAdd("Station", "Northing", 6)};
    std::vector<float> x(500);
    for (int32_t r = 0; r < kMergeStations; ++r) {
        for (int32_t k = 0; k < 500; ++k) x[size_t(k)] = std::sin(0.05f * float(k) + 0.3f * float(r + s));
        auto t = g->getTrace(r, true);
        t->m_sampleInterval = 4.0f;
        t->setSamples(500, x.data(), true);
        // Shot 4, for example, has point 53, easting 530 and northing 1010. Shots and stations
        // both use 10 per point, so a shot lies at the easting of the station with its number.
        const double v[] = {1, double(shotPoint), 1, 10.0 * shotPoint, 1000.0 + (s % 3) * 10.0,
                            1, double(r),         1, 10.0 * r,         1000.0 + (r % 3) * 10.0};
        for (int i = 0; i < 10; ++i) t->setHeader(slots[i], v[i]);
    }
    return g;
}

// Writes the dataset, merges it under the name "Grid" and saves the grid file. Each step needs the
// one before, so the first failure ends it with false.
bool buildMerge()
{
    QuietStdout quiet;
    const std::string dataset = folder() + "/Datasets/Grid";
    SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot", "Meters", true, 25.0);
    builder.Digi = 4.0;
    // 500 samples of 4 ms, as mergeShot makes them. The job gets the same 2000 as its leMaxTime.
    builder.MaxTime = 2000.0;
    for (int32_t s = 0; s < kMergeShots; ++s) builder.add_gather(mergeShot(s));
    if (!builder.finish()) return false;
    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets.push_back(VelmoraAppData::root_path_of(dataset));
    if (!merging.build("Grid", VelmoraAppData::data_root(folder()), 25.0, "Meters")) return false;
    // Inlines 1 .. 500 along the line (inline n at easting 10 n), crosslines
    // 1 .. 10 across it.
    return VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(folder() + "/grid.csv"),
                                                   {"1,1,10,990", "1,10,10,1035", "500,1,5000,990", "500,10,5000,1035"});
}

void BM_ProfilesByGrid(benchmark::State& state)
{
    int64_t run = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        GenerateProfileUsingGrid job;
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "Grid");
        o->value_set(Hdr::VelmoraPath, folder());
        // A new collection name per round, C0, C1 and so on, so that a round does not meet the
        // profiles of the one before.
        o->value_set("ProfileCollectionName", "C" + std::to_string(run++));
        o->value_set("GridFileName", folder() + "/grid.csv");
        o->value_set("leInlineGap", "50");
        o->value_set("leCrosslineGap", "3");
        o->value_set("leMaxTime", "2000");
        job.launch(o);
        // The job reports its outcome as text under "Result". Without this check a job that gave
        // up early would pass for a very fast one.
        if (job.info_get("Result") != "Success") state.SkipWithError("the job failed");
    }
    state.SetItemsProcessed(state.iterations() * kMergeShots);
}
BENCHMARK(BM_ProfilesByGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProfilesByGrid_GatherReads(benchmark::State& state)
{
    for (auto _ : state) {
        QuietStdout quiet;
        // Opening the merge and fetching its order table is inside the timed loop, so the
        // reference covers more than the gather reads themselves.
        Program_Merge merge("Grid", VelmoraAppData::data_root(folder()), false, -9999);
        auto table = merge.order_table();
        const int32_t id = table->column_index(table->id_column_name(), -1);
        std::vector<std::string> names;
        auto g = std::make_shared<Gather>();
        int64_t traces = 0;
        for (int64_t r = 0; r < table->row_count(); ++r) {
            // One Gather object serves all rows and is emptied before each read.
            g->clearTraces();
            merge.gather(g, table->getInt64(uint64_t(r), id), merge.m_order, true, names, true);
            traces += g->traceCount();
        }
        benchmark::DoNotOptimize(traces);
    }
    state.SetItemsProcessed(state.iterations() * kMergeShots);
}
BENCHMARK(BM_ProfilesByGrid_GatherReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The jobs' status messages need the application's event loop, as in
    // the program's batch processes.
    QCoreApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    // The merge's datasets are opened only inside a known data root.
    const BenchDataRoot data;
    // Must come before the steps run, since every path starts from folder(). The data root is
    // declared above the call of runWithRatios and so lives until the benchmarks are done.
    folder() = data.path();
    data.open();
    RatioSteps steps;
    steps.beforeRuns = [] {
        const bool same = sameStacks();
        std::cout << "pool and per-row threads give identical stacks: " << (same ? "yes" : "NO") << std::endl;
        const bool built = buildBigStack();
        buildLegacy();
        // Stacks that differ, or a volume that could not be written, make the whole step fail, and
        // the merge is then not built. buildLegacy returns nothing and checks its own steps.
        return same && built && buildMerge();
    };
    // In each entry the first benchmark is set against the second. The names have to match the
    // registered ones to the letter, with the "/real_time" that UseRealTime adds.
    return runWithRatios(
        argc, argv,
        {{"profile stacks, pool / threads started per gather", "BM_ProfileStacks/Pool/real_time",
          "BM_ProfileStacks/ThreadPerRow/real_time"},
         {"inline section, BigStack / prepared statement", "BM_BigStackSection/real_time",
          "BM_BigStackSection_SQLite/real_time"},
         {"legacy stack open / plain read of threed.data", "BM_StackOldOpen/real_time",
          "BM_StackOldOpen_PlainRead/real_time"},
         {"profiles by grid / the merge's gather reads", "BM_ProfilesByGrid/real_time",
          "BM_ProfilesByGrid_GatherReads/real_time"}},
        kRatioTitle, steps);
}
