// Disk sorts. A CMP sort of 500,000 traces x 500 samples over 100 grid
// columns (522 MB of records), built with flush thresholds 0, 1000 and 10000
// between gathers, against three sequential passes over the same bytes
// (write, read back, rewrite: what the sort's appends and final pass must
// move at least). Then random bins of the finished CMP sort and random cells
// of a DX/DY sort, each against a bare pread of the same byte ranges. The
// number of file writes of a build is the counter "writes".
//
// "--sort_traces=N" makes the CMP sort smaller (the DX/DY sort holds a fifth
// of it). Files live in one temporary folder on /dev/shm where there is one.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Seismic/dxdy_sort.h"
#include "data/Shared/grids.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Tarnwick;

namespace {

constexpr int32_t kSamples = 500;
// A gather is also the unit of writing in BM_ThreePasses, and gatherCount rounds the trace total
// up to whole gathers of this size.
constexpr int32_t kTracesPerGather = 1000;
constexpr int32_t kTemplates = 10;
constexpr int32_t kColumns = 100;
constexpr int32_t kRows = 50;
constexpr double kSpacing = 10.0;
// readTraces may replace this before the benchmarks run. Code that sizes a build or counts its
// bytes goes through gatherCount, so it works with whole gathers and not with this number itself.
int64_t g_traces = 500000;

// main must fill this before the first call that builds a path from it, because cmpRanges and
// dxdyRanges keep the paths they derive for the rest of the run.
std::string& root()
{
    static std::string path;
    return path;
}

std::string cmpFolder()
{
    return root() + "/cmp";
}

// The numbers 25 and 3000 must match those given to the sort manager in dxdyRanges, and
// BM_DxdyGather multiplies cell numbers by the same 25.
std::string dxdyFolder()
{
    return root() + "/Dataset/DX_DY_Sorts/" + DXDY_Sort::sort_name(25, 3000);
}

int64_t bytesPerRecord()
{
    return CMPSort_Trace::recordBytes(kSamples);
}

// Gathers of 1000 traces of one shot at the origin, the stations placed so
// that the midpoints fall at random over 100 x 50 bins; the sorts are fed the
// templates in turn.
std::vector<std::shared_ptr<Gather>>& templates()
{
    // Built on the first call and shared afterwards. The fixed seed gives each run the same
    // geometry, so fold and byte ranges are repeatable.
    static std::vector<std::shared_ptr<Gather>> gathers = [] {
        std::vector<std::shared_ptr<Gather>> out;
        std::mt19937 random(11);
        // The upper limits stop just short of the grid's edge: u stays below 99.99, so a midpoint
        // stays below 999.9 in a grid 1000 wide.
        std::uniform_real_distribution<double> u(0.0, kColumns - 0.01), v(0.0, kRows - 0.01);
        std::vector<float> samples(kSamples);
        for (int32_t k = 0; k < kTemplates; ++k) {
            auto g = std::make_shared<Gather>();
            const int32_t counter = g->headerIndexAdd("Trace", "Counter", 3);
            const int32_t connection = g->headerIndexAdd("Trace", "ConnectionID", 3);
            const int32_t shot = g->headerIndexAdd("Shot", "ShotID", 1);
            const int32_t station = g->headerIndexAdd("Station", "StationID", 1);
            const int32_t traceShot = g->headerIndexAdd("Trace", "ShotID", 3);
            const int32_t traceStation = g->headerIndexAdd("Trace", "StationID", 3);
            const int32_t sx = g->headerIndexAdd("Shot", "Easting", 6);
            const int32_t sy = g->headerIndexAdd("Shot", "Northing", 6);
            const int32_t rx = g->headerIndexAdd("Station", "Easting", 6);
            const int32_t ry = g->headerIndexAdd("Station", "Northing", 6);
            for (int32_t i = 0; i < kTracesPerGather; ++i) {
                // The amplitude runs from 1 to 7 with the trace index and the phase shifts with
                // trace and template, so neighbouring traces differ.
                for (int32_t s = 0; s < kSamples; ++s)
                    samples[static_cast<size_t>(s)] = std::sin(0.05f * static_cast<float>(s + i + k)) * (1 + i % 7);
                auto t = g->getTrace(i, true);
                t->m_sampleInterval = 4.0f;
                t->setSamples(kSamples, samples.data(), true);
                // Counters run on from one template to the next: trace 17 of template 3 gets 3017.
                // They repeat once the templates are reused, so gather 10 of a build carries the
                // counters of gather 0.
                t->setHeaderInt64(counter, int64_t(k) * kTracesPerGather + i);
                t->setHeaderInt64(connection, 1);
                t->setHeaderInt(shot, k);
                t->setHeaderInt(station, i);
                t->setHeaderInt64(traceShot, k);
                t->setHeaderInt64(traceStation, i);
                t->setHeader(sx, 0.0);
                t->setHeader(sy, 0.0);
                // The shot is at 0, so the midpoint is half the station's coordinate and the
                // factor 2 puts it at u * kSpacing. With u = 42.3 the station is at 846 and the
                // midpoint at 423.
                t->setHeader(rx, 2.0 * u(random) * kSpacing);
                t->setHeader(ry, 2.0 * v(random) * kSpacing);
            }
            out.push_back(g);
        }
        return out;
    }();
    return gathers;
}

// Rounds up, so 500,000 traces give 500 gathers and 10,500 give 11. Byte totals must use this
// count times kTracesPerGather to agree with what the build was fed.
int64_t gatherCount(int64_t traces)
{
    return (traces + kTracesPerGather - 1) / kTracesPerGather;
}

// Adds up the calls of three write operations since the last stats_clear, so the caller has to
// clear the statistics just before the work it wants counted. An operation without an entry adds
// nothing.
int64_t fileWrites()
{
    int64_t n = 0;
    const auto stats = VelmoraFileSystem::instance().stats_snapshot();
    for (const char* op : {"buffer_append", "buffer_save_file", "buffer_save"}) {
        const auto it = stats.find(op);
        if (it != stats.end()) n += it->second.calls;
    }
    return n;
}

bool buildCmp(int32_t threshold)
{
    // The folder of the previous build goes first, so that each threshold starts from an empty one
    // and nothing is appended to older records.
    QDir(QString::fromStdString(cmpFolder())).removeRecursively();
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(cmpFolder())));
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, kSpacing, 0.0, kColumns, kRows);
    // A null buffer puts the stream in a bad state and drops what is printed. Setting the old
    // buffer again below also clears that state, and it has to happen before the function returns.
    std::streambuf* out = std::cout.rdbuf(nullptr);  // the progress lines
    CmpSortManager sort(VelmoraAppData::root_path_of(cmpFolder()), grid, kSamples, 4.0f, 0.0f);
    const auto& gathers = templates();
    for (int64_t i = 0; i < gatherCount(g_traces); ++i) {
        sort.addGather(gathers[static_cast<size_t>(i % kTemplates)]);
        sort.flush(threshold);
    }
    // Whatever the threshold held back after the last gather has to be flushed with 0 before
    // final_sort runs.
    sort.flush(0);
    const bool done = sort.final_sort();
    std::cout.rdbuf(out);
    return done;
}

// ---- the CMP sort against three plain passes ---------------------------------------------

void BM_CmpSortBuild(benchmark::State& state)
{
    // Makes the gathers before the timed loop; otherwise the first build measured would also pay
    // for computing their samples.
    templates();
    const auto threshold = static_cast<int32_t>(state.range(0));
    int64_t writes = 0;
    for (auto _ : state) {
        // Cleared inside the loop, so the counter reports the writes of one build and not a
        // running total.
        VelmoraFileSystem::instance().stats_clear();
        // The folder of the last build stays on disk, and the CMP read benchmarks further down
        // depend on it.
        if (!buildCmp(threshold)) state.SkipWithError("sort failed");
        writes = fileWrites();
    }
    state.counters["writes"] = static_cast<double>(writes);
    state.SetBytesProcessed(state.iterations() * gatherCount(g_traces) * kTracesPerGather * bytesPerRecord());
}

// Write, read back and rewrite the sort's bytes in pieces of one gather's
// records.
void BM_ThreePasses(benchmark::State& state)
{
    const std::string path = root() + "/plain";
    const int64_t total = gatherCount(g_traces) * kTracesPerGather * bytesPerRecord();
    // The total is a whole number of these pieces, so the loop below ends exactly at the total
    // with no partial piece.
    std::vector<char> piece(static_cast<size_t>(kTracesPerGather * bytesPerRecord()), 7);
    int64_t sum = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 3; ++pass) {
            // Pass 1 reads the file back; passes 0 and 2 open it with O_TRUNC and write it from
            // the start.
            const int fd = ::open(path.c_str(), pass == 1 ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC), 0644);
            for (int64_t done = 0; done < total; done += static_cast<int64_t>(piece.size())) {
                const ssize_t n = pass == 1 ? ::read(fd, piece.data(), piece.size())
                                            : ::write(fd, piece.data(), piece.size());
                if (n != static_cast<ssize_t>(piece.size())) state.SkipWithError("io");
                sum += piece[0];
            }
            ::close(fd);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * total);
}

// ---- random gathers against pread ------------------------------------------------------

struct Range {
    std::string path;
    int64_t offset;
    // In bytes. For a CMP bin it is the fold times the record size, for a DX/DY cell the length
    // the sort has stored.
    int64_t length;
    int32_t a, b;  // inline and crossline, or the cell
};

// Random bins of the finished CMP sort, with their byte ranges.
std::vector<Range>& cmpRanges()
{
    // Worked out once and kept, even when empty, so the first call has to come after a build has
    // finished.
    static std::vector<Range> ranges = [] {
        std::vector<Range> out;
        std::cout.setstate(std::ios::failbit);
        CmpSortManager sort(VelmoraAppData::root_path_of(cmpFolder()));
        std::cout.clear();
        std::mt19937 random(5);
        std::uniform_int_distribution<int32_t> x(0, kColumns - 1), y(0, kRows - 1);
        // Bins are drawn with replacement, so one may appear twice. Those without a column or
        // without traces are drawn again, and the list stays empty if the sort has no columns.
        while (out.size() < 2000 && !sort.m_columns.empty()) {
            const int32_t inl = x(random), xl = y(random);
            const auto& column = sort.m_columns[inl];
            if (!column || column->fold(xl) <= 0) continue;
            // A bin's records lie together in its column's file, so one offset and one length
            // describe it. At full size the average fold is 500,000 / 5,000 = 100 records.
            out.push_back(
                {column->m_dataPath.text(), column->m_offset[xl], column->fold(xl) * bytesPerRecord(), inl, xl});
        }
        return out;
    }();
    return ranges;
}

void preadRanges(benchmark::State& state, const std::vector<Range>& ranges)
{
    if (ranges.empty()) {
        state.SkipWithError("no sort");
        return;
    }
    // One descriptor per file, opened before timing starts, so the loop measures the reads without
    // the opens.
    std::map<std::string, int> files;
    for (const auto& r : ranges)
        if (!files.count(r.path)) files[r.path] = ::open(r.path.c_str(), O_RDONLY);
    std::vector<char> buffer;
    size_t i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const Range& r = ranges[i++ % ranges.size()];
        // Once the longest range has been met, resizing needs no new allocation.
        buffer.resize(static_cast<size_t>(r.length));
        if (::pread(files[r.path], buffer.data(), buffer.size(), r.offset) != r.length) state.SkipWithError("pread");
        bytes += r.length;
        benchmark::DoNotOptimize(buffer.data());
    }
    for (const auto& [path, fd] : files) ::close(fd);
    state.SetBytesProcessed(bytes);
}

void BM_CmpGather(benchmark::State& state)
{
    const auto& ranges = cmpRanges();
    if (ranges.empty()) {
        state.SkipWithError("no sort");
        return;
    }
    std::cout.setstate(std::ios::failbit);
    // Opened outside the loop, so the time is that of gather() on a sort that is already open.
    CmpSortManager sort(VelmoraAppData::root_path_of(cmpFolder()));
    std::cout.clear();
    size_t i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const Range& r = ranges[i++ % ranges.size()];
        auto g = sort.gather(r.a, r.b);
        // Ties the gather to the range that BM_CmpPread reads: both must cover the same number of
        // bytes for their ratio to mean anything.
        if (g->traceCount() * bytesPerRecord() != r.length) state.SkipWithError("wrong fold");
        bytes += r.length;
    }
    state.SetBytesProcessed(bytes);
}

void BM_CmpPread(benchmark::State& state)
{
    preadRanges(state, cmpRanges());
}

// The same ranges through the file layer (its mutex and lock files).
void BM_CmpFileLayerRead(benchmark::State& state)
{
    const auto& ranges = cmpRanges();
    // Each file is named once, outside the timed loop, as a reader holds it.
    std::vector<RootPath> paths;
    for (const Range& r : ranges) paths.push_back(VelmoraAppData::root_path_of(r.path));
    size_t i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        // paths and ranges run in parallel, so one index must serve both.
        const size_t at = i++ % ranges.size();
        const Range& r = ranges[at];
        bool ok = false;
        auto b = VelmoraFileSystem::instance().buffer_read_range(paths[at], r.offset, r.length, &ok);
        if (!ok) state.SkipWithError("read");
        bytes += r.length;
    }
    state.SetBytesProcessed(bytes);
}

// A DX/DY sort of a fifth of the traces: offset vectors up to 1000 m in cells
// of 25 m, written through the finished-folder writer.
std::vector<Range>& dxdyRanges()
{
    // The first call also builds the sort on disk. BM_DxdyGather therefore asks for the ranges
    // before it opens the folder.
    static std::vector<Range> ranges = [] {
        std::vector<Range> out;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const RootPath scratch = VelmoraAppData::root_path_of(root() + "/dxdy_scratch");
        VELMORA_SETUP(fs.dir_create(scratch));
        std::cout.setstate(std::ios::failbit);
        auto builder = std::make_shared<DeltaX_DeltaY_Sort_Manager>("bench", scratch, 25, 3000, true);
        const auto& gathers = templates();
        // At the default size this is 100,000 traces in 100 gathers, each template being used ten
        // times.
        for (int64_t i = 0; i < gatherCount(g_traces / 5); ++i) builder->addGather(gathers[size_t(i % kTemplates)]);
        // The columns must be flushed to the scratch folder before write_from turns them into the
        // finished folder.
        for (auto& [x, column] : builder->m_columns) VELMORA_SETUP(column->flush(0));
        DXDY_Sort folder(VelmoraAppData::root_path_of(dxdyFolder()), true);
        VELMORA_SETUP(folder.write_from(builder, "bench"));
        DXDY_Sort sort(VelmoraAppData::root_path_of(dxdyFolder()), false);
        std::cout.clear();
        // An empty list makes the DX/DY benchmarks skip with "no sort".
        if (builder->failed() || !sort.m_ok) return out;
        std::vector<std::pair<int32_t, int32_t>> cells;
        for (const auto& [cell, length] : sort.m_cellLength) cells.push_back(cell);
        std::mt19937 random(3);
        // With no cells the upper limit wraps round to the largest size_t, but the loop's
        // condition then keeps it from being drawn.
        std::uniform_int_distribution<size_t> pick(0, cells.size() - 1);
        for (int k = 0; k < 2000 && !cells.empty(); ++k) {
            const auto c = cells[pick(random)];
            out.push_back({dxdyFolder() + "/" + DXDY_Sort::data_file_name(c.first), sort.m_cellOffset[c],
                           sort.m_cellLength[c], c.first, c.second});
        }
        // The scratch columns are no longer needed; the finished folder stays for the benchmarks.
        QDir(QString::fromStdString(scratch.text())).removeRecursively();
        return out;
    }();
    return ranges;
}

void BM_DxdyGather(benchmark::State& state)
{
    const auto& ranges = dxdyRanges();
    if (ranges.empty()) {
        state.SkipWithError("no sort");
        return;
    }
    DXDY_Sort sort(VelmoraAppData::root_path_of(dxdyFolder()), false);
    size_t i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const Range& r = ranges[i++ % ranges.size()];
        // Turns cell numbers back into offsets: cell (12, 7) is asked for as (300, 175).
        auto g = sort.gather(r.a * 25.0, r.b * 25.0);
        if (g->traceCount() < 1) state.SkipWithError("empty cell");
        bytes += r.length;
    }
    state.SetBytesProcessed(bytes);
}

void BM_DxdyPread(benchmark::State& state)
{
    preadRanges(state, dxdyRanges());
}

// Benchmarks run in the order registered here, which puts the CMP build ahead of its readers. The
// iteration counts become part of the benchmark names, so a change here must be repeated in main.
BENCHMARK(BM_ThreePasses)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CmpSortBuild)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CmpGather)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CmpPread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CmpFileLayerRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DxdyGather)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DxdyPread)->Unit(benchmark::kMicrosecond);

// Takes "--sort_traces=N" out of the arguments.
void readTraces(int& argc, char** argv)
{
    const char* flag = "--sort_traces=";
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        // Index 0 is the program's name and is always kept.
        if (i > 0 && std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            const long long n = std::atoll(argv[i] + std::strlen(flag));
            // Smaller values, and text that atoll reads as 0, leave the default in place. The
            // limit of 10,000 equals one round of the ten templates.
            if (n >= 10000) g_traces = n;
            continue;
        }
        // Closes the gaps in place; kept never runs ahead of i, so no argument is overwritten
        // before it has been looked at.
        argv[kept++] = argv[i];
    }
    argc = kept;
}

}  // namespace

int main(int argc, char** argv)
{
    readTraces(argc, argv);
    // Lives until main returns, so the folder is removed after the last benchmark has closed its
    // files.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    root() = dir.path().toStdString();
    // Points the home and configuration folders into the temporary one, before any benchmark runs,
    // so that the user's own are not used.
    setenv("HOME", root().c_str(), 1);
    setenv("XDG_CONFIG_HOME", root().c_str(), 1);
    // These suffixes have to spell the names as the library reports them, for example
    // "BM_CmpSortBuild/1000/iterations:1". The read benchmarks set no iteration count and so carry
    // no suffix.
    const std::string once = "/iterations:1", twice = "/iterations:2";
    std::vector<Ratio> ratios;
    for (const char* t : {"0", "1000", "10000"})
        ratios.push_back({std::string("CMP sort build, flush threshold ") + t + ", vs three sequential passes",
                          std::string("BM_CmpSortBuild/") + t + once, "BM_ThreePasses" + twice});
    ratios.push_back({"random CMP gather vs pread of its bytes", "BM_CmpGather", "BM_CmpPread"});
    ratios.push_back({"random CMP gather vs the file layer's read of its bytes", "BM_CmpGather", "BM_CmpFileLayerRead"});
    ratios.push_back({"file layer's read vs pread of the same bytes", "BM_CmpFileLayerRead", "BM_CmpPread"});
    ratios.push_back({"random DX/DY gather vs pread of its bytes", "BM_DxdyGather", "BM_DxdyPread"});
    return runWithRatios(argc, argv, ratios);
}
