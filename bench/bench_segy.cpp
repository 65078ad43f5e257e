// SEG-Y reading, writing and header scans against segyio (its C library, in
// this process) and against a plain sequential read of the same file. The
// benchmark makes its own files in a temporary folder (about 2.8 GB of free
// space is needed; it is checked first) and removes them at the end.
//
// Files: 200,000 traces of 1,000 big-endian IBM samples (0.85 GB) for reading
// and writing; 1,000,000 traces of 100 samples (0.64 GB) for the header scan.
// Both are read from the page cache after the first pass: the figures compare
// decoding and file access, not the disk.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "bench/segyio_reference.h"
#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <segy.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <thread>

using namespace Tarnwick;

namespace {

// A trace takes 240 + 4 * 1000 = 4240 bytes, so the volume is 848,000,000 bytes plus the 3600 of
// the file headers.
constexpr int64_t kTraces = 200000;
constexpr int32_t kSamples = 1000;
// Traces per read: a chunk of the size the scans use and a small one whose
// gather stays in the processor's caches.
constexpr int64_t kChunk = 10000;
constexpr int64_t kSmallChunk = 1000;
// Has to divide kTraces: the writers append kTraces / kEnsemble = 200 ensembles, and a remainder
// would be lost in the integer division.
constexpr int64_t kEnsemble = 1000;
constexpr int64_t kScanTraces = 1000000;
constexpr int32_t kScanSamples = 100;
// The volume (0.85 GB), the scan file (0.64 GB) and one exported file (0.85 GB) add up to about
// 2.34 GB. One export at a time is enough, since both write benchmarks delete their output when
// they finish.
constexpr uint64_t kSpaceNeeded = 2800ull * 1000 * 1000;

// A pre-stack file: shots of 100 traces, headers where the default pre-stack
// map reads them, samples of a few sine patterns.
bool makeFile(const std::string& path, int64_t traces, int32_t samples)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> head(3600, 0);
    // 0x40 is the space in EBCDIC, which makes the 3200-byte text header blank. The 400 bytes
    // after it are the binary header.
    std::memset(head.data(), 0x40, 3200);
    // Offsets here count from 0, so 3216 is byte 3217 of the standard: the sample interval in
    // microseconds. The sample count follows at 3220 and the format code at 3224, where 1 is IBM
    // float.
    be16(head.data() + 3216, 2000);
    be16(head.data() + 3220, samples);
    be16(head.data() + 3224, 1);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    const int64_t bpt = 240 + 4 * int64_t(samples);
    // The sines are computed and converted to IBM once, and the traces then copy one of the 16
    // patterns. Pattern p has amplitude 1000 * (p + 1), and its sample k starts at byte (p *
    // samples + k) * 4.
    constexpr int kPatterns = 16;
    std::vector<uint8_t> patterns(size_t(kPatterns) * samples * 4);
    for (int p = 0; p < kPatterns; ++p)
        for (int32_t k = 0; k < samples; ++k)
            Buffer::floatToIbm(static_cast<float>(std::sin(0.01 * k * (p + 1)) * 1000.0 * (p + 1)),
                               patterns.data() + (size_t(p) * samples + k) * 4);
    constexpr int64_t kBlockTraces = 4096;
    std::vector<uint8_t> block(size_t(kBlockTraces * bpt));
    for (int64_t start = 0; start < traces && ok; start += kBlockTraces) {
        // The last block is usually shorter: 200,000 traces make 48 full blocks of 4096 and one of
        // 3392.
        const int64_t n = std::min(kBlockTraces, traces - start);
        // The block is reused, and header bytes not set below have to be zero in the file.
        std::memset(block.data(), 0, size_t(n * bpt));
        for (int64_t j = 0; j < n; ++j) {
            const int64_t i = start + j;
            uint8_t* t = block.data() + j * bpt;
            // Trace 250 belongs to shot 2 and to station 50 + 1 = 51. The spread moves on by one
            // station every two shots, so neighbouring shots share most of their stations.
            const int32_t shot = int32_t(i / 100);
            const int32_t station = int32_t(i % 100 + shot / 2);
            // Offsets into the trace header count from 0, while segyio's field numbers count from
            // 1: t + 72 here is field 73 there.
            be32(t + 0, int32_t(i + 1));
            be32(t + 8, shot);
            be32(t + 40, 12345);
            be32(t + 44, 23456);
            be16(t + 68, 1);
            // A negative scalar divides, so -100 means that the coordinates are stored in
            // hundredths. Shot 3 stores 50,007,500, which stands for 500,075.00.
            be16(t + 70, -100);
            be32(t + 72, 50000000 + 2500 * shot);
            be32(t + 76, 70000000 + 37 * shot);
            be32(t + 80, 50000000 + 2500 * station);
            be32(t + 84, 70000000 + 1000);
            be16(t + 114, samples);
            be16(t + 116, 2000);
            // Two numbers share one word: shot 1234 stores 7234, a fixed 7 in the thousands and
            // the shot number modulo 1000 below it.
            be32(t + 180, 1000 * 7 + shot % 1000);
            be32(t + 184, 1000 * 9 + station % 1000);
            std::memcpy(t + 240, patterns.data() + size_t(i % kPatterns) * samples * 4, size_t(samples) * 4);
        }
        ok = std::fwrite(block.data(), 1, size_t(n * bpt), f) == size_t(n * bpt);
    }
    // fclose comes first in the condition so that the file is closed even after a failed write.
    // Its own result counts too, because the last buffered bytes may only be written there.
    return std::fclose(f) == 0 && ok;
}

// The paths are usable only while `problem` is empty. `dir` owns the folder and is a pointer so
// that main can delete the files with reset() before the process ends.
struct Files {
    std::unique_ptr<QTemporaryDir> dir;
    std::string volume, scan, outOurs, outSegyio;
    std::string problem;
};

Files& files()
{
    // Made once, on the first call. That call comes from the check in main, before any benchmark
    // runs, so making the files is not timed.
    static Files f = [] {
        Files out;
        const std::string base = QDir::tempPath().toStdString();
        std::error_code ec;
        const auto space = std::filesystem::space(base, ec);
        if (ec || space.available < kSpaceNeeded) {
            out.problem = "not enough free space in " + base + " (" + std::to_string(kSpaceNeeded / 1000000) +
                          " MB needed)";
            return out;
        }
        out.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/bench_segy_XXXXXX");
        if (!out.dir->isValid()) {
            out.problem = "no temporary folder";
            return out;
        }
        const std::string d = out.dir->path().toStdString();
        out.volume = d + "/volume.sgy";
        out.scan = d + "/scan.sgy";
        out.outOurs = d + "/exported.sgy";
        out.outSegyio = d + "/segyio.sgy";
        std::printf("Making %s and %s ...\n", out.volume.c_str(), out.scan.c_str());
        // Flushed at once, as the message would otherwise sit in the buffer while the files are
        // being written.
        std::fflush(stdout);
        if (!makeFile(out.volume, kTraces, kSamples) || !makeFile(out.scan, kScanTraces, kScanSamples))
            out.problem = "the test files could not be written";
        return out;
    }();
    return f;
}

// Called at the top of the benchmarks. SkipWithError marks the run as failed but does not leave
// the function, so the caller has to return when this is false.
bool ready(benchmark::State& state)
{
    if (!files().problem.empty()) {
        state.SkipWithError(files().problem.c_str());
        return false;
    }
    return true;
}

// ---- reading -------------------------------------------------------------------

void bmReadSegy(benchmark::State& state, int64_t chunk)
{
    if (!ready(state)) return;
    const std::string& path = files().volume;
    double sum = 0.0;
    for (auto _ : state) {
        // Opening the file is part of the timed pass, as it is in the segyio loop.
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(path));
        auto dictionary = std::make_shared<SegyDictionary>();
        dictionary->defaultPrestack();
        auto g = std::make_shared<Gather>();
        for (int64_t first = 0; first < segy.traceCount(); first += chunk) {
            const int32_t n = segy.readGather(g, dictionary, true, true, first, chunk);
            const int32_t easting = g->headerIndex("Shot", "Easting");
            // A few values are summed so that the result is used, without adding much work: a
            // chunk of 10,000 gives the 11 traces 0, 997, ..., 9970. As i can exceed the trace
            // length, the sample index is taken modulo kSamples, and trace 9970 contributes sample
            // 970.
            for (int32_t i = 0; i < n; i += 997) {
                auto t = g->getTrace(i, false);
                sum += t->m_samples->m_data[i % kSamples] + t->getHeader(easting);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // The rate counts the whole file, headers included, so the read benchmarks can be compared in
    // bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * benchFileBytes(path));
}

// segyio's usual read: per trace the header and the samples, the header
// fields of the default map taken out, the samples converted in place.
void bmReadSegyio(benchmark::State& state, bool mmap)
{
    if (!ready(state)) return;
    const std::string& path = files().volume;
    // 1-based byte positions of 13 header fields. The sum further down uses 13 as a literal stride
    // and has to follow the length of this list.
    const int fields[] = {69, 71, 181, 9, 73, 77, 45, 61, 185, 81, 85, 41, 65};
    double sum = 0.0;
    for (auto _ : state) {
        // Opened anew in each iteration and released at the end of its scope, on the early return
        // as well.
        const Bench::SegyioInput in(path, mmap);
        if (!in.isOpen()) {
            state.SkipWithError("segy_open failed");
            return;
        }
        const int samples = in.samples;
        std::vector<float> data(size_t(kChunk) * samples);
        std::vector<int32_t> values(size_t(kChunk) * (sizeof(fields) / sizeof(fields[0])));
        char header[SEGY_TRACE_HEADER_SIZE];
        for (int first = 0; first < in.traces; first += int(kChunk)) {
            const int n = std::min<int>(int(kChunk), in.traces - first);
            for (int j = 0; j < n; ++j) {
                segy_traceheader(in.file(), first + j, header, in.trace0, in.bsize);
                int32_t* v = values.data() + size_t(j) * (sizeof(fields) / sizeof(fields[0]));
                for (int f : fields) segy_get_field(header, f, v++);
                segy_readtrace(in.file(), first + j, data.data() + size_t(j) * samples, in.trace0, in.bsize);
            }
            // The samples are converted for the whole chunk in one call, after its last trace is
            // read. The cast comes before the product, so the count is formed in 64 bits.
            segy_to_native(in.format, static_cast<long long>(n) * samples, data.data());
            // Index 4 is the fifth field of the list, byte 73, where makeFile puts the shot's x
            // coordinate. It is added unscaled, as this loop does not apply the scalar.
            for (int j = 0; j < n; j += 997) sum += data[size_t(j) * samples + j % samples] + values[size_t(j) * 13 + 4];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * benchFileBytes(path));
}

// The file read front to back in blocks of a chunk's size.
void bmReadRaw(benchmark::State& state)
{
    if (!ready(state)) return;
    const std::string& path = files().volume;
    // 10,000 traces of 4240 bytes, so 42.4 MB a read.
    const size_t block = size_t(kChunk) * (240 + 4 * kSamples);
    std::vector<char> buffer(block);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("fopen failed");
            return;
        }
        // Without stdio's own buffer the data goes straight into `buffer`, with no second copy.
        // setvbuf has to be called before the first read of the stream.
        std::setvbuf(f, nullptr, _IONBF, 0);
        size_t total = 0;
        size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, block, f)) > 0) total += got;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * benchFileBytes(path));
}

// Stores `n` bytes past the processor's caches, as the read stores samples.
void streamCopy(char* to, const char* from, size_t n)
{
#if defined(__SSE2__)
    size_t i = 0;
    // _mm_stream_si128 needs a destination aligned to 16 bytes, so single bytes are copied until
    // it is. An address ending in 0xA takes 6 of them. The source may stay unaligned, hence the
    // unaligned load.
    for (; i < n && reinterpret_cast<uintptr_t>(to + i) % 16 != 0; ++i) to[i] = from[i];
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    // The rest, fewer than 16 bytes and possibly none.
    std::memcpy(to + i, from + i, n - i);
    // Streaming stores are weakly ordered. The fence makes them visible ahead of any store that
    // follows, so the data is in place before the thread reports that it is done.
    _mm_sfence();
#else
    std::memcpy(to, from, n);
#endif
}

// The machine's limit for reading the file from the page cache: one thread
// per hardware thread, each reading its own contiguous slice with pread into
// a 4 MB buffer of its own. With `copyOut`, the least any reader that hands
// the file's values over in memory must do: each thread reads its slice in
// pieces of the size the read in chunks reads (64 traces) and stores every
// piece past the caches into one array as large as the file (touched once
// before the runs).
void bmReadRawParallel(benchmark::State& state, bool copyOut)
{
    if (!ready(state)) return;
    const std::string& path = files().volume;
    const int64_t size = benchFileBytes(path);
    // hardware_concurrency may return 0 when the count is unknown, and the slices below divide by
    // this number.
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    // 64 traces of 4240 bytes make pieces of 271,360 bytes when copying. Without the copy a piece
    // is 4 MiB.
    const size_t kBlock = copyOut ? size_t(64) * (240 + 4 * kSamples) : 4u << 20;
    // Filling with 1 writes to the pages of the buffers and of `out` before the loop, so the first
    // pass does not pay for page faults there.
    std::vector<std::vector<char>> buffers(workers, std::vector<char>(kBlock, 1));
    std::vector<char> out(copyOut ? size_t(size) : 0, 1);
    // One descriptor serves all threads: pread takes its own offset and does not move a shared
    // file position.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<int64_t> totals(workers, 0);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        // w is captured by value, because the loop goes on changing it while the threads run.
        // Starting and joining the threads is part of the timed pass.
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                // The end of one slice is the same expression as the start of the next, so the
                // slices leave no gap and do not overlap. Ten bytes over 4 workers split at 0, 2,
                // 5, 7 and 10. The product comes before the division, which makes the last slice
                // end exactly at size.
                const int64_t from = size * w / workers;
                const int64_t to = size * (w + 1) / workers;
                int64_t total = 0;
                for (int64_t at = from; at < to;) {
                    // The last piece is cut to what is left of the slice. pread may return fewer
                    // bytes than asked for, so the position moves on by what came and the loop
                    // asks again.
                    const ssize_t got = ::pread(fd, buffers[w].data(), size_t(std::min<int64_t>(kBlock, to - at)), at);
                    // An error or an early end of file stops this thread and leaves its total
                    // short, which the comparison after the loop reports.
                    if (got <= 0) break;
                    // The file offset doubles as the index into `out`, so the threads write to
                    // separate ranges and need no lock.
                    if (copyOut) streamCopy(out.data() + at, buffers[w].data(), size_t(got));
                    at += got;
                    total += got;
                }
                // The count is kept in a local and stored once, so the threads do not keep writing
                // to neighbouring elements during the read. A later pass overwrites it, so the
                // check below looks at the last pass.
                totals[w] = total;
            });
        for (auto& t : threads) t.join();
        benchmark::DoNotOptimize(totals.data());
    }
    ::close(fd);
    int64_t read = 0;
    for (const int64_t t : totals) read += t;
    // The slices cover the file exactly, so a full read adds up to its size and anything less
    // makes the benchmark fail.
    if (read != size) state.SkipWithError("the parallel read came short");
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// The read in chunks checked against segyio's read of the same file: every
// sample of every 97th trace bit for bit, and every header the default map
// reads (but the scalars themselves), as segyio reads its bytes times the
// one factor the map applies to that header (its scalar). Empty when they
// agree.
std::string readMatchesSegyio()
{
    // A problem with the test files is returned as a mismatch, so main stops on it before any
    // benchmark is run.
    if (!files().problem.empty()) return files().problem;
    const std::string& path = files().volume;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(path));
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->defaultPrestack();
    const Bench::SegyioInput in(path, false);
    if (!in.isOpen() || in.traces != segy.traceCount()) return "segyio does not open the file as Segy does";
    auto g = std::make_shared<Gather>();
    std::vector<float> reference(size_t(in.samples));
    char header[SEGY_TRACE_HEADER_SIZE];
    // One factor per dictionary entry, kept over all chunks, with 0.0 meaning not known yet. The
    // first non-zero raw value sets it and later traces have to agree: raw 50,007,500 read as
    // 500,075 gives 0.01, and raw 50,010,000 then has to read as 500,100.
    std::vector<double> factor(dictionary->entries().size(), 0.0);
    for (int64_t first = 0; first < segy.traceCount(); first += kChunk) {
        const int32_t n = segy.readGather(g, dictionary, true, true, first, kChunk);
        // Counted from the start of a chunk, so 104 traces of 10,000 are compared, or 2080 in the
        // whole volume.
        for (int32_t i = 0; i < n; i += 97) {
            const int index = int(first + i);
            auto t = g->getTrace(i, false);
            segy_readtrace(in.file(), index, reference.data(), in.trace0, in.bsize);
            segy_to_native(in.format, in.samples, reference.data());
            // memcmp compares bits, not values: 0.0 and -0.0 count as different here, although ==
            // would call them equal.
            if (std::memcmp(reference.data(), t->m_samples->m_data, sizeof(float) * size_t(in.samples)) != 0)
                return "samples of trace " + std::to_string(index) + " differ";
            segy_traceheader(in.file(), index, header, in.trace0, in.bsize);
            const auto& entries = dictionary->entries();
            for (size_t e = 0; e < entries.size(); ++e) {
                // The scalars are applied to the headers they scale, not kept
                // as read; headers taken apart (a remainder) are left out.
                const SegyDictionaryEntry& entry = *entries[e];
                if (entry.m_table == "Scalar" || entry.m_conversionMethod != SegyConversion::None) continue;
                if (entry.m_headerType != SegyType::Int32 && entry.m_headerType != SegyType::Int16) continue;
                const int32_t slot = g->headerIndex(entry.m_table, entry.m_column);
                // Entries without a slot in the gather are passed over, and so are those whose
                // offset leaves fewer than four bytes in the header. The same four-byte bound
                // serves both integer widths.
                if (slot < 0 || entry.m_byteOffset < 0 || entry.m_byteOffset + 4 > SEGY_TRACE_HEADER_SIZE) continue;
                const auto* b = reinterpret_cast<const uint8_t*>(header) + entry.m_byteOffset;
                // The bytes are big-endian. The 16-bit value goes through uint16_t to int16_t to
                // get its sign: 0xFF 0x9C is 65436 and becomes -100. The 32-bit value is put
                // together unsigned, so that no bit is shifted into a sign.
                const int32_t raw = entry.m_headerType == SegyType::Int16
                                        ? int16_t(uint16_t(b[0] << 8 | b[1]))
                                        : int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
                const double ours = t->getHeader(slot);
                // Only a non-zero raw value can give the factor. Until one turns up the raw value
                // is 0, and the comparison below then expects 0 from the gather as well.
                if (factor[e] == 0.0 && raw != 0) factor[e] = ours / raw;
                // The tolerance grows with the value: at 500,075 it is about 0.5, far below the 25
                // between neighbouring shots, so a header taken from the wrong shot still shows.
                if (std::abs(ours - raw * (factor[e] == 0.0 ? 1.0 : factor[e])) > 1e-6 * (1.0 + std::abs(ours)))
                    return "header " + entries[e]->m_table + "::" + entries[e]->m_column + " of trace " +
                           std::to_string(index) + " differs";
            }
        }
    }
    return {};
}

// ---- writing ---------------------------------------------------------------------

// One ensemble of the volume's first traces, written again and again.
std::shared_ptr<Gather> ensemble(std::shared_ptr<SegyDictionary>& dictionary)
{
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(files().volume));
    // The dictionary goes back through the reference parameter, because the writers need the same
    // map that filled the gather's headers.
    dictionary = std::make_shared<SegyDictionary>();
    dictionary->defaultPrestack();
    auto g = std::make_shared<Gather>();
    // The first 1000 traces, which are shots 0 to 9.
    segy.readGather(g, dictionary, true, true, 0, kEnsemble);
    return g;
}

void bmWriteExporter(benchmark::State& state)
{
    if (!ready(state)) return;
    std::shared_ptr<SegyDictionary> dictionary;
    auto g = ensemble(dictionary);
    for (auto _ : state) {
        // The exporter is made and destroyed inside the iteration, so whatever its constructor and
        // destructor do is timed, as opening and closing are for segyio.
        SegyExporter exporter(dictionary, VelmoraAppData::root_path_of(files().outOurs), kSamples, 2.0f, {"Benchmark"});
        for (int64_t k = 0; k < kTraces / kEnsemble; ++k) exporter.appendEnsemble(g, false);
    }
    // The size is taken before the file is removed. The removal gives back 0.85 GB, which the
    // space check counts on for the next writer.
    state.SetBytesProcessed(int64_t(state.iterations()) * benchFileBytes(files().outOurs));
    std::remove(files().outOurs.c_str());
}

// segyio's usual write: per trace the header fields set, the samples
// converted to IBM in a copy, header and samples written.
void bmWriteSegyio(benchmark::State& state)
{
    if (!ready(state)) return;
    std::shared_ptr<SegyDictionary> dictionary;
    auto g = ensemble(dictionary);
    const int n = g->traceCount();
    // Pairs a header position in the file with the header's slot in the gather. The list is built
    // once before the loop, so no names are looked up per trace.
    struct Field {
        int byte;
        int32_t slot;
    };
    std::vector<Field> fields;
    // The map's offsets count from 0 and segyio's fields from 1: offset 72 becomes field 73.
    for (const auto& e : dictionary->entries()) fields.push_back({e->m_byteOffset + 1, g->headerIndex(e->m_table, e->m_column)});
    const long trace0 = SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE;
    const int bsize = segy_trace_bsize(kSamples);
    std::vector<float> samples(kSamples);
    for (auto _ : state) {
        segy_file* fp = segy_open(files().outSegyio.c_str(), "w+b");
        if (!fp) {
            state.SkipWithError("segy_open failed");
            return;
        }
        std::vector<char> text(SEGY_TEXT_HEADER_SIZE, ' ');
        segy_write_textheader(fp, 0, text.data());
        char bin[SEGY_BINARY_HEADER_SIZE] = {};
        segy_set_bfield(bin, SEGY_BIN_INTERVAL, 2000);
        segy_set_bfield(bin, SEGY_BIN_SAMPLES, kSamples);
        segy_set_bfield(bin, SEGY_BIN_FORMAT, 1);
        segy_write_binheader(fp, bin);
        // Runs on over the ensembles while j starts again: trace 5 of ensemble 3 is written as
        // trace 3005.
        int64_t traceNumber = 0;
        for (int64_t k = 0; k < kTraces / kEnsemble; ++k) {
            for (int j = 0; j < n; ++j, ++traceNumber) {
                auto t = g->getTrace(j, false);
                char header[SEGY_TRACE_HEADER_SIZE] = {};
                for (const Field& f : fields)
                    segy_set_field(header, f.byte, int32_t(std::lround(t->headerOr(f.slot))));
                // Set after the mapped fields, so the count and the interval hold even if the map
                // writes to the same bytes.
                segy_set_field(header, SEGY_TR_SAMPLE_COUNT, kSamples);
                segy_set_field(header, SEGY_TR_SAMPLE_INTER, 2000);
                segy_write_traceheader(fp, int(traceNumber), header, trace0, bsize);
                // The conversion to IBM works in place and the same gather is written 200 times,
                // so it has to be done on a copy.
                std::memcpy(samples.data(), t->getSamples()->m_data, sizeof(float) * kSamples);
                segy_from_native(1, kSamples, samples.data());
                segy_writetrace(fp, int(traceNumber), samples.data(), trace0, bsize);
            }
        }
        segy_close(fp);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * benchFileBytes(files().outSegyio));
    std::remove(files().outSegyio.c_str());
}

// ---- header scans -------------------------------------------------------------------

void bmRangeTableSegy(benchmark::State& state)
{
    if (!ready(state)) return;
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(files().scan));
    for (auto _ : state) {
        // Lives for one iteration, so that what the scan prints stays out of the benchmark's
        // report.
        QuietStdout quiet;
        segy.rangetable_create(kScanTraces);
        benchmark::DoNotOptimize(segy.rangeTableInt32().get());
    }
    // Items are traces, so both scans report traces per second whatever amount of the file they
    // read.
    state.SetItemsProcessed(int64_t(state.iterations()) * kScanTraces);
}

// segyio's header scan: every trace header, every standard field, extremes.
void bmRangeTableSegyio(benchmark::State& state)
{
    if (!ready(state)) return;
    std::vector<int> fields;
    char zero[SEGY_TRACE_HEADER_SIZE] = {};
    // segy_get_field accepts only byte numbers at which a standard field starts, so trying 1 to
    // 240 on an empty header yields the list of fields. Byte 1 is taken, while byte 2 lies inside
    // the first four-byte field and is refused.
    for (int b = 1; b <= SEGY_TRACE_HEADER_SIZE; ++b) {
        int32_t v = 0;
        if (segy_get_field(zero, b, &v) == SEGY_OK) fields.push_back(b);
    }
    for (auto _ : state) {
        const Bench::SegyioInput in(files().scan);
        if (!in.isOpen()) {
            state.SkipWithError("segy_open failed");
            return;
        }
        // Starting from the opposite ends of the range lets the first value read replace both. The
        // vectors are made anew in the iteration, so no extremes carry over from the pass before.
        std::vector<int32_t> lo(fields.size(), INT32_MAX), hi(fields.size(), INT32_MIN);
        char header[SEGY_TRACE_HEADER_SIZE];
        for (int i = 0; i < in.traces; ++i) {
            // A header that cannot be read is skipped and leaves the extremes as they are.
            if (segy_traceheader(in.file(), i, header, in.trace0, in.bsize) != SEGY_OK) continue;
            for (size_t k = 0; k < fields.size(); ++k) {
                int32_t v = 0;
                segy_get_field(header, fields[k], &v);
                lo[k] = std::min(lo[k], v);
                hi[k] = std::max(hi[k], v);
            }
        }
        benchmark::DoNotOptimize(lo.data());
        benchmark::DoNotOptimize(hi.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kScanTraces);
}

}  // namespace

int main(int argc, char** argv)
{
    using benchmark::RegisterBenchmark;
    // Real time is used throughout because the parallel reads work in threads of their own, and
    // the main thread's CPU time would miss them. Three fixed iterations bound the run, as one
    // pass goes through hundreds of megabytes.
    const auto ms = benchmark::kMillisecond;
    RegisterBenchmark("read/Segy chunks", [](benchmark::State& s) { bmReadSegy(s, kChunk); })
        ->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("read/Segy small chunks", [](benchmark::State& s) { bmReadSegy(s, kSmallChunk); })
        ->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("read/segyio", [](benchmark::State& s) { bmReadSegyio(s, false); })
        ->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("read/segyio mmap", [](benchmark::State& s) { bmReadSegyio(s, true); })
        ->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("read/raw sequential", bmReadRaw)->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("read/raw parallel", [](benchmark::State& s) { bmReadRawParallel(s, false); })
        ->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("read/raw parallel and copy", [](benchmark::State& s) { bmReadRawParallel(s, true); })
        ->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("write/SegyExporter", bmWriteExporter)->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("write/segyio", bmWriteSegyio)->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("rangetable/Segy", bmRangeTableSegy)->Unit(ms)->Iterations(3)->UseRealTime();
    RegisterBenchmark("rangetable/segyio", bmRangeTableSegyio)->Unit(ms)->Iterations(3)->UseRealTime();

    // Checked before anything is timed, since a ratio means little if the two readers return
    // different values. This call also creates the test files, and on a mismatch the program ends
    // with 1 and prints no ratios.
    const std::string mismatch = readMatchesSegyio();
    if (!mismatch.empty()) {
        std::fprintf(stderr, "The read in chunks does not match segyio's read: %s\n", mismatch.c_str());
        files().dir.reset();
        return 1;
    }
    std::printf("The read in chunks matches segyio's read (samples and headers).\n");
    // Iterations(3) and UseRealTime() add this suffix to the reported names. The ratios find their
    // benchmarks by the full name, so a changed iteration count has to be changed here as well.
    const std::string r = "/iterations:3/real_time";
    // The exit code is kept so that the folder can be removed after the last benchmark and before
    // returning.
    const int code = runWithRatios(argc, argv,
                                   {
                                       {"read in chunks vs segyio", "read/Segy chunks" + r, "read/segyio" + r},
                                       {"read in chunks vs segyio (mmap)", "read/Segy chunks" + r,
                                        "read/segyio mmap" + r},
                                       {"read in chunks vs raw read", "read/Segy chunks" + r,
                                        "read/raw sequential" + r},
                                       {"read in chunks vs parallel raw read", "read/Segy chunks" + r,
                                        "read/raw parallel" + r},
                                       {"read in chunks vs parallel read and copy", "read/Segy chunks" + r,
                                        "read/raw parallel and copy" + r},
                                       {"parallel read and copy vs parallel raw read",
                                        "read/raw parallel and copy" + r, "read/raw parallel" + r},
                                       {"read in small chunks vs segyio", "read/Segy small chunks" + r,
                                        "read/segyio" + r},
                                       {"read in small chunks vs raw read", "read/Segy small chunks" + r,
                                        "read/raw sequential" + r},
                                       {"write vs segyio", "write/SegyExporter" + r, "write/segyio" + r},
                                       {"range table vs segyio scan", "rangetable/Segy" + r,
                                        "rangetable/segyio" + r},
                                   });
    // The temporary folder and its files go with the process.
    files().dir.reset();
    return code;
}
