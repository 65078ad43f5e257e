// The CMP manager's scan of a CMP-sorted SEG-Y file (200,000 traces of 50
// IEEE samples, 4 traces a bin, headers only) in trace headers per second,
// against segyio (its C library, in this process) reading every trace header
// and the inline and crossline words. The file lives in a temporary folder
// on /dev/shm where there is one.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "bench/segyio_reference.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"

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

// Builds one synthetic file and its column map ahead of the runs, then times two readers over that
// same path. main picks the scratch folder and hands makeFiles to the runner as the step before
// the runs. makeFiles stores both paths in files(), and the two benchmarks read them from there,
// so it has to finish first. Both benchmarks open their input anew in each iteration and count
// kTraces items for it, which makes their rates comparable.
constexpr int64_t kTraces = 200000;
constexpr int32_t kSamples = 50;
// A 240-byte trace header plus 4 bytes a sample gives 440 bytes, so the file takes 3,600 + 200,000
// * 440 = 88,003,600 bytes.
constexpr int64_t kBytesPerTrace = 240 + 4 * kSamples;

struct Files {
    std::string segy;
    std::string dictionary;
};

Files& files()
{
    static Files f;
    return f;
}

bool makeFiles(const std::string& folder)
{
    files().segy = folder + "/cmp.sgy";
    files().dictionary = folder + "/cmp.segy_csv";
    auto d = std::make_shared<SegyDictionary>();
    const struct {
        const char* table;
        const char* column;
        int32_t byte;
        int32_t type;
    } words[] = {{"Trace", "Inline", 188, SegyType::Int32},        {"Trace", "Crossline", 192, SegyType::Int32},
                 {"Shot", "PointNumber", 16, SegyType::Int32},     {"Station", "PointNumber", 12, SegyType::Int32},
                 {"Shot", "Easting", 72, SegyType::Float64},       {"Shot", "Northing", 76, SegyType::Float64},
                 {"Station", "Easting", 80, SegyType::Float64},    {"Station", "Northing", 84, SegyType::Float64}};
    for (const auto& w : words) d->addEntry(w.table, w.column, w.byte, SegyType::Int32, w.type, 0, 0);
    if (!d->writeFile(VelmoraAppData::root_path_of(files().dictionary))) return false;

    std::FILE* f = std::fopen(files().segy.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> head(3600, 0);
    // 0x40 is a space in EBCDIC, so the 3,200-byte text header reads as blank.
    std::memset(head.data(), 0x40, 3200);
    be16(head.data() + 3216, 4000);
    be16(head.data() + 3220, kSamples);
    be16(head.data() + 3224, 5);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    // One buffer serves all traces: the loop overwrites the same eight header words each time, and
    // the samples stay zero.
    std::vector<uint8_t> trace(size_t(kBytesPerTrace), 0);
    for (int64_t i = 0; i < kTraces && ok; ++i) {
        const int64_t bin = i / 4;
        const int32_t il = int32_t(bin / 500), xl = int32_t(bin % 500);
        // Shot and station lie equally far on either side of the bin, so all four traces share its
        // midpoint: trace 7 gives bin 1, shot 4 and station -2.
        const int32_t shot = int32_t(bin + i % 4), station = int32_t(bin - i % 4);
        be32(trace.data() + 188, il);
        be32(trace.data() + 192, xl);
        be32(trace.data() + 16, shot);
        be32(trace.data() + 12, station);
        be32(trace.data() + 72, shot * 10);
        be32(trace.data() + 76, il * 10);
        be32(trace.data() + 80, station * 10);
        be32(trace.data() + 84, il * 10);
        ok = std::fwrite(trace.data(), 1, trace.size(), f) == trace.size();
    }
    // fclose stands first in the condition so that the file is closed even after a failed write,
    // and an error in the final flush also yields false.
    return std::fclose(f) == 0 && ok;
}

void BM_CmpManagerScan(benchmark::State& state)
{
    for (auto _ : state) {
        QuietStdout quiet;
        SegyCmpManager manager({VelmoraAppData::root_path_of(files().segy)},
                               VelmoraAppData::root_path_of(files().dictionary));
        benchmark::DoNotOptimize(manager.maxBinX());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

void BM_SegyioHeaderScan(benchmark::State& state)
{
    // segyio numbers header bytes from 1, so these two fields are the words that the dictionary
    // places at 188 and 192.
    const int fields[] = {SEGY_TR_INLINE, SEGY_TR_CROSSLINE};
    for (auto _ : state) {
        const Bench::SegyioInput in(files().segy);
        if (!in.isOpen()) {
            state.SkipWithError("segy_open failed");
            return;
        }
        benchmark::DoNotOptimize(Bench::segyioHeaderFieldSum(in, fields));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

}  // namespace

BENCHMARK(BM_CmpManagerScan)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_SegyioHeaderScan)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();

int main(int argc, char** argv)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    setenv("HOME", dir.path().toUtf8().constData(), 1);
    interleaveRepetitions(argc, argv);
    // Must spell the suffix that the library builds from MinTime, Repetitions and UseRealTime
    // above; a setting changed there changes the run names needed here.
    const std::string runs = "/min_time:1.000/repeats:3/real_time";
    RatioSteps steps;
    steps.beforeRuns = [&dir] { return makeFiles(dir.path().toStdString()); };
    return runWithRatios(argc, argv,
                         {{"CMP manager scan vs segyio header scan (headers/s)", "BM_CmpManagerScan" + runs,
                           "BM_SegyioHeaderScan" + runs}},
                         kRatioTitle, steps);
}
