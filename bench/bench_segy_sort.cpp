// The sort information scans of a pre-stack SEG-Y file against segyio (its C
// library, in this process) reading the same header fields of every trace and
// against a plain sequential read of the file; a subset that keeps every trace
// against a plain copy of the file.
//
// The file: 1,000,000 traces of 100 big-endian IBM samples (0.64 GB), shots of
// 100 consecutive traces, headers where the default pre-stack map reads them.
// It lives in a temporary folder on /dev/shm where there is one (about 1.3 GB
// with the copies), so the figures compare reading and decoding, not the disk.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "bench/segyio_reference.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <segy.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int64_t kTraces = 1000000;
constexpr int32_t kSamples = 100;
// One trace is 240 header bytes plus 100 four-byte samples, 640 bytes. A copy block of 50,000
// traces is therefore 32,000,000 bytes.
constexpr int64_t kBytesPerTrace = 240 + 4 * kSamples;
constexpr int64_t kCopyBlockTraces = 50000;
// The source takes 0.64 GB, and the subset and the plain copy are each deleted at the end of their
// own benchmark. At most two files of that size need to fit at once, about 1.28 GB, and 1.4 GB
// leaves some room.
constexpr uint64_t kSpaceNeeded = 1400ull * 1000 * 1000;

// Writes the 3,600 bytes of file headers, then the traces block by block. Returns false if the
// file can't be opened, a write comes up short or the close fails.
bool makeFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> head(3600, 0);
    // 0x40 is the EBCDIC space, so the 3,200-byte text header is blank. The binary header after it
    // holds the sample interval in microseconds, the samples per trace and format 1, IBM float.
    std::memset(head.data(), 0x40, 3200);
    be16(head.data() + 3216, 2000);
    be16(head.data() + 3220, kSamples);
    be16(head.data() + 3224, 1);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    constexpr int64_t kBlock = 4096;
    std::vector<uint8_t> block(size_t(kBlock * kBytesPerTrace));
    for (int64_t start = 0; start < kTraces && ok; start += kBlock) {
        // The last block is shorter: 244 full blocks cover 999,424 traces and leave 576. Only n
        // traces are filled and written, though the buffer holds 4,096.
        const int64_t n = std::min(kBlock, kTraces - start);
        std::memset(block.data(), 0, block.size());
        for (int64_t j = 0; j < n; ++j) {
            const int64_t i = start + j;
            uint8_t* t = block.data() + j * kBytesPerTrace;
            const int32_t shot = int32_t(i / 100);
            // The spread moves on by one station every second shot. Trace 123,456 belongs to shot
            // 1234 and has station 56 + 617 = 673.
            const int32_t station = int32_t(i % 100 + shot / 2);
            be32(t + 0, int32_t(i + 1));
            be32(t + 8, 1);
            // A negative coordinate scalar divides, so the stored coordinates are hundredths. A
            // step of 2,500 is 25 units between neighbouring shots and between neighbouring
            // stations. The largest shot coordinate, 74,997,500, still fits 32 bits.
            be16(t + 70, -100);
            be32(t + 72, 50000000 + 2500 * shot);
            be32(t + 76, 70000000 + 37 * shot);
            be32(t + 80, 50000000 + 2500 * station);
            be32(t + 84, 70000000 + 1000);
            be16(t + 114, kSamples);
            be16(t + 116, 2000);
            // The sum gives back the shot number itself, as 1234 gives 1000 + 234, and the station
            // below works the same way. These are the words that bmSegyioFields reads as 181 and
            // 185, counted from 1.
            be32(t + 180, 1000 * (shot / 1000) + shot % 1000);
            be32(t + 184, 1000 * (station / 1000) + station % 1000);
            for (int32_t k = 0; k < kSamples; ++k) be32(t + 240 + 4 * k, 0x41100000 + k);
        }
        ok = std::fwrite(block.data(), 1, size_t(n * kBytesPerTrace), f) == size_t(n * kBytesPerTrace);
    }
    // The close comes first in the expression, so the file is closed even after a failed write.
    // Its result counts because buffered bytes may fail only when they are flushed here.
    return std::fclose(f) == 0 && ok;
}

// The folder object owns everything in it: destroying it deletes the files. An empty problem text
// means that the source file is complete and can be used.
struct Files {
    std::unique_ptr<QTemporaryDir> dir;
    std::string source, subset, copy;
    std::string problem;
};

// Built on the first call and kept for the process, so the benchmarks share one source file. A
// failure is stored as text rather than thrown, and ready passes it on to each benchmark.
Files& files()
{
    static Files f = [] {
        Files out;
        out.dir = std::make_unique<QTemporaryDir>(
            QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
        if (!out.dir->isValid()) {
            out.problem = "no temporary folder";
            return out;
        }
        const std::string d = out.dir->path().toStdString();
        std::error_code ec;
        const auto space = std::filesystem::space(d, ec);
        // The error code must be tested too: on failure the library sets the sizes to the largest
        // value, which would pass the space test.
        if (ec || space.available < kSpaceNeeded) {
            out.problem = "not enough free space in " + d;
            return out;
        }
        out.source = d + "/prestack.sgy";
        out.subset = d + "/subset.sgy";
        out.copy = d + "/copy.sgy";
        std::printf("Making %s ...\n", out.source.c_str());
        std::fflush(stdout);
        if (!makeFile(out.source)) out.problem = "the test file could not be written";
        return out;
    }();
    return f;
}

// Each benchmark calls this before its timed loop, so the first one builds the file outside the
// measured time. After a false return the benchmark must leave at once.
bool ready(benchmark::State& state)
{
    if (!files().problem.empty()) {
        state.SkipWithError(files().problem.c_str());
        return false;
    }
    return true;
}

std::shared_ptr<SegyDictionary> prestack()
{
    auto d = std::make_shared<SegyDictionary>();
    d->defaultPrestack();
    return d;
}

void bmContiguity(benchmark::State& state)
{
    if (!ready(state)) return;
    for (auto _ : state) {
        QuietStdout quiet;
        // A new object for each iteration, so no sort information from the previous scan can be
        // reused. Its setup is part of the measured time.
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(files().source));
        segy.setSortOptions(prestack(), false, nullptr, false, false);
        segy.generate_sort_information();
        // 1,000,000 traces in shots of 100 must give 10,000 runs. Any other result would mean that
        // a different case was timed, so the run is given up.
        if (!segy.shotOrdered() || segy.shotRunFirst().size() != size_t(kTraces / 100)) {
            state.SkipWithError("the file did not come out shot-ordered");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

// Set up just as bmContiguity, but it builds the shot lookup through the other scan method, so the
// two figures can be compared directly.
void bmLookup(benchmark::State& state)
{
    if (!ready(state)) return;
    for (auto _ : state) {
        QuietStdout quiet;
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(files().source));
        segy.setSortOptions(prestack(), false, nullptr, false, false);
        segy.generate_sort_information_new();
        benchmark::DoNotOptimize(segy.shotLookup().size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

// segyio's header read of the fields the scans key on: per trace the header,
// then the shot and station words and the point index.
void bmSegyioFields(benchmark::State& state)
{
    if (!ready(state)) return;
    // These positions count from 1, while makeFile writes at offsets from 0: 181, 185 and 9 are
    // its 180, 184 and 8.
    const int fields[] = {181, 185, 9};
    for (auto _ : state) {
        const Bench::SegyioInput in(files().source);
        if (!in.isOpen()) {
            state.SkipWithError("segy_open failed");
            return;
        }
        benchmark::DoNotOptimize(Bench::segyioHeaderFieldSum(in, fields));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

// The file front to back in blocks of a scan chunk.
void bmSequentialRead(benchmark::State& state)
{
    if (!ready(state)) return;
    std::vector<char> buffer(size_t(kCopyBlockTraces * kBytesPerTrace));
    for (auto _ : state) {
        std::FILE* f = std::fopen(files().source.c_str(), "rb");
        if (!f) {
            state.SkipWithError("fopen failed");
            return;
        }
        // Without stdio buffering the large reads need not pass through a second buffer. This must
        // come before the first read. The file takes 20 full blocks and a last one of 3,600 bytes.
        std::setvbuf(f, nullptr, _IONBF, 0);
        size_t total = 0, got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += got;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

void bmSubsetAll(benchmark::State& state)
{
    if (!ready(state)) return;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(files().source));
    for (auto _ : state) {
        QuietStdout quiet;
        // The limit is one more than the number of traces, so that none is cut off. The size check
        // after the loop confirms it, as each trace left out would make the subset 640 bytes
        // shorter.
        if (!segy.createFilteredSubset(VelmoraAppData::root_path_of(files().subset), 0, 0, int32_t(kTraces + 1))) {
            state.SkipWithError("the subset was not written");
            return;
        }
    }
    std::error_code ec;
    if (std::filesystem::file_size(files().subset, ec) != std::filesystem::file_size(files().source, ec))
        state.SkipWithError("the subset is not the whole file");
    // Frees 0.64 GB before another benchmark writes its own copy.
    std::remove(files().subset.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

// A plain copy in blocks of a subset chunk.
void bmPlainCopy(benchmark::State& state)
{
    if (!ready(state)) return;
    std::vector<char> buffer(size_t(kCopyBlockTraces * kBytesPerTrace));
    for (auto _ : state) {
        std::FILE* in = std::fopen(files().source.c_str(), "rb");
        std::FILE* out = std::fopen(files().copy.c_str(), "wb");
        if (!in || !out) {
            // Either open may have failed alone, so only the file that did open is closed.
            if (in) std::fclose(in);
            if (out) std::fclose(out);
            state.SkipWithError("fopen failed");
            return;
        }
        // Both streams are unbuffered, so each 32,000,000-byte block is handed on directly, as in
        // the sequential read.
        std::setvbuf(in, nullptr, _IONBF, 0);
        std::setvbuf(out, nullptr, _IONBF, 0);
        size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) std::fwrite(buffer.data(), 1, got, out);
        std::fclose(in);
        std::fclose(out);
    }
    std::remove(files().copy.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

}  // namespace

int main(int argc, char** argv)
{
    using benchmark::RegisterBenchmark;
    const auto ms = benchmark::kMillisecond;
    interleaveRepetitions(argc, argv);
    // Two fixed iterations keep the run short on a file of this size. Wall time is used because
    // CPU time leaves out waiting and work done on other threads.
    RegisterBenchmark("sort/contiguity scan", bmContiguity)->Unit(ms)->Iterations(2)->UseRealTime();
    RegisterBenchmark("sort/lookup scan", bmLookup)->Unit(ms)->Iterations(2)->UseRealTime();
    RegisterBenchmark("sort/segyio header fields", bmSegyioFields)->Unit(ms)->Iterations(2)->UseRealTime();
    RegisterBenchmark("sort/sequential read", bmSequentialRead)->Unit(ms)->Iterations(2)->UseRealTime();
    RegisterBenchmark("subset/keep every trace", bmSubsetAll)->Unit(ms)->Iterations(2)->UseRealTime();
    RegisterBenchmark("subset/plain copy", bmPlainCopy)->Unit(ms)->Iterations(2)->UseRealTime();

    // The library adds this suffix to the registered names, so it must follow any change to the
    // iteration count or the timing mode above.
    const std::string r = "/iterations:2/real_time";
    const int code = runWithRatios(
        argc, argv,
        {
            {"contiguity scan vs segyio header fields", "sort/contiguity scan" + r, "sort/segyio header fields" + r},
            {"contiguity scan vs sequential read", "sort/contiguity scan" + r, "sort/sequential read" + r},
            {"lookup scan vs segyio header fields", "sort/lookup scan" + r, "sort/segyio header fields" + r},
            {"lookup scan vs sequential read", "sort/lookup scan" + r, "sort/sequential read" + r},
            {"subset of every trace vs plain copy", "subset/keep every trace" + r, "subset/plain copy" + r},
        });
    // Deletes the folder and its files now, after the last benchmark, instead of during static
    // destruction.
    files().dir.reset();
    return code;
}
