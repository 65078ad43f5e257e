// The geometry parser beside its peers: the window's parse of a file of
// 1,500-sample traces (10^6 by default; VELMORA_BENCH_PARSE_TRACES sets
// another count) against segyio reading the same headers and traces through
// /usr/bin/python3 (python3-segyio), plus segyio's headers-only read, to see
// whether a headers-only parse would pay; the read of one 2,000-trace shot
// over 40 interleaved receiver lines by IndexInFile (`reloadGather`) against
// one contiguous `readGather` of as many traces; and the grouping record's
// save and read of 10^4 shots x 10 lines x 100 traces against memcpy of its
// int64 payload. Prints the ratios after the runs.
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segy_iterator.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/segywidgetgeometryparser.h"
#include "tests/tools/setup_saves.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Times eight benchmarks and pairs them into five ratios. Setup in main writes two synthetic SEG-Y
// files and one dictionary, then fills the statics behind shotFile(), shotMap() and window(),
// which the benchmark bodies dereference, so it has to finish before the first run. The grouping
// record is different: bigParser() builds it in memory on first use, and no file is involved.
// Teardown destroys the window and removes the setting that led it to its files.
constexpr int kSamples = 1500;
constexpr int kShotTraces = 2000;
// With 2,000 traces this gives 50 traces per receiver line.
constexpr int kShotLines = 40;
constexpr int64_t kRecordShots = 10000;
constexpr int64_t kRecordLines = 10;
// Together the three record sizes make 10,000 x 10 x 100 = 10^7 indices, an int64 payload of 80
// MB.
constexpr int64_t kRecordTraces = 100;

int64_t parseTraces()
{
    const char* text = std::getenv("VELMORA_BENCH_PARSE_TRACES");
    const long long n = text ? std::atoll(text) : 0;
    // A count below 1,000, or text that atoll reads as 0, falls back to the million: "5000" gives
    // 5,000, but "999" gives 1,000,000.
    return n >= 1000 ? n : 1000000;
}

std::string& root()
{
    static std::string path;
    return path;
}

// The big file lives on disk, not in the memory file system of the root.
QTemporaryDir& fileDir()
{
    // Created on the first call and kept until static destruction, when QTemporaryDir deletes the
    // folder and the files in it.
    static QTemporaryDir dir(QDir::tempPath() + "/velmora-bench-parser-XXXXXX");
    return dir;
}

std::string segyPath() { return fileDir().filePath("parse.sgy").toStdString(); }

// Big-endian IEEE samples; 60 traces per shot on `lines` interleaved
// receiver lines (station line at byte 24), shots 100 apart.
void writeFile(const std::string& path, int64_t traces, int perShot, int lines)
{
    // A trace is a 240-byte header plus 1,500 four-byte samples, 6,240 bytes, so the default
    // million traces take about 6.24 GB.
    const size_t bpt = 240 + 4 * size_t(kSamples);
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    std::vector<uint8_t> head(3600, 0);
    // The first 3,200 bytes are the textual header, filled with EBCDIC blanks. The binary header
    // follows, and the three values set in it are the sample interval in microseconds, the samples
    // per trace and format code 5, IEEE float.
    std::memset(head.data(), 0x40, 3200);
    be16(head.data() + 3216, 2000);
    be16(head.data() + 3220, kSamples);
    be16(head.data() + 3224, 5);
    f.write(reinterpret_cast<const char*>(head.data()), qint64(head.size()));
    constexpr int64_t kBlock = 1000;
    // One block is reused for the whole file, which keeps memory near 6 MB. Header bytes not set
    // below stay zero from this initialisation.
    std::vector<uint8_t> block(size_t(kBlock) * bpt, 0);
    for (int64_t t0 = 0; t0 < traces; t0 += kBlock) {
        // The last block may be short; only its n traces are filled and written, so older traces
        // left in the buffer never reach the file.
        const int64_t n = std::min(kBlock, traces - t0);
        for (int64_t j = 0; j < n; ++j) {
            const int64_t t = t0 + j;
            uint8_t* h = block.data() + size_t(j) * bpt;
            const int shot = int(t / perShot), k = int(t % perShot);
            be32(h + 16, 100 + shot);
            be32(h + 12, k / lines + 1);
            be32(h + 24, k % lines + 1);
            be32(h + 72, shot * 100);
            be32(h + 76, 500);
            be32(h + 80, shot * 100 + k);
            be32(h + 84, 520);
            // 0x3f800000 is the bit pattern of 1.0f, so every sample is one.
            for (int s = 0; s < kSamples; ++s) be32(h + 240 + 4 * s, 0x3f800000);
        }
        f.write(reinterpret_cast<const char*>(block.data()), qint64(size_t(n) * bpt));
    }
}

std::string dictionaryPath() { return fileDir().filePath("parse.segy_csv").toStdString(); }

// Describes the headers that writeFile produces. The offsets count from zero within the trace
// header and must stay equal to the ones used there, or the parse would group traces by the wrong
// words. Coordinates are stored as 32-bit integers, hence Int32 paired with Float64.
void writeDictionary()
{
    using namespace SegyType;
    SegyDictionary d;
    d.addEntry(Hdr::Shot, Hdr::PointNumber, 16, Int32, Int32, 0, 0);
    d.addEntry(Hdr::Station, Hdr::PointNumber, 12, Int32, Int32, 0, 0);
    d.addEntry(Hdr::Station, Hdr::LineNumber, 24, Int32, Int32, 0, 0);
    d.addEntry(Hdr::Shot, Hdr::Easting, 72, Int32, Float64, 0, 0);
    d.addEntry(Hdr::Shot, Hdr::Northing, 76, Int32, Float64, 0, 0);
    d.addEntry(Hdr::Station, Hdr::Easting, 80, Int32, Float64, 0, 0);
    d.addEntry(Hdr::Station, Hdr::Northing, 84, Int32, Float64, 0, 0);
    VELMORA_SETUP(d.writeFile(VelmoraAppData::root_path_of(dictionaryPath())));
}

// Holds the widget between setup, the parse benchmark and teardown; empty before setup and after
// teardown.
std::unique_ptr<SegyWidget_GeometryParser>& window()
{
    static std::unique_ptr<SegyWidget_GeometryParser> w;
    return w;
}

void BM_Parser_Parse(benchmark::State& state)
{
    SegyWidget_GeometryParser& w = *window();
    QuietStdout quiet;
    for (auto _ : state) w.parse();
    // An empty result would otherwise show up as a very fast parse, so it is turned into an error.
    if (!w.m_shotTable || w.m_shotTable->row_count() == 0) state.SkipWithError("the parse found no shots");
    state.SetItemsProcessed(int64_t(state.iterations()) * parseTraces());
}

// The clock starts after the file is open, which leaves interpreter start-up, imports and opening
// out of the figure. Traces are read in slices of 100, the last one cut at the trace count. The
// script prints the elapsed seconds, then the number of traces.
const char* kSegyioHeadersAndTraces = R"(
import sys, time, segyio
with segyio.open(sys.argv[1], ignore_geometry=True) as f:
    t0 = time.perf_counter()
    n = f.tracecount
    shots = 0
    for first in range(0, n, 100):
        last = min(first + 100, n)
        for i in range(first, last):
            h = f.header[i]
            shots += h[segyio.TraceField.FieldRecord] & 1
        data = f.trace.raw[first:last]
    t1 = time.perf_counter()
print(t1 - t0)
print(n)
)";

// Slicing an attribute with [:] fetches that word for every trace, so the three lines make three
// passes over the headers and leave the samples unread.
const char* kSegyioHeadersOnly = R"(
import sys, time, segyio
with segyio.open(sys.argv[1], ignore_geometry=True) as f:
    t0 = time.perf_counter()
    a = f.attributes(segyio.TraceField.FieldRecord)[:]
    b = f.attributes(segyio.TraceField.TRACE_SEQUENCE_FILE)[:]
    c = f.attributes(segyio.TraceField.SourceX)[:]
    t1 = time.perf_counter()
print(t1 - t0)
print(len(a))
)";

void BM_Segyio_HeadersAndTraces(benchmark::State& state)
{
    pythonPeerLoop(state, kSegyioHeadersAndTraces, {QString::fromStdString(segyPath())});
    state.SetItemsProcessed(int64_t(state.iterations()) * parseTraces());
}

void BM_Segyio_HeadersOnly(benchmark::State& state)
{
    pythonPeerLoop(state, kSegyioHeadersOnly, {QString::fromStdString(segyPath())});
}

// One shot of the big file's layout, 2,000 traces on 40 interleaved lines:
// the window's list order (line by line) read by index.
std::string shotPath() { return fileDir().filePath("shot.sgy").toStdString(); }

std::shared_ptr<Segy>& shotFile()
{
    static std::shared_ptr<Segy> s;
    return s;
}

std::shared_ptr<SegyDictionary>& shotMap()
{
    static std::shared_ptr<SegyDictionary> d;
    return d;
}

void BM_Parser_ReloadShot(benchmark::State& state)
{
    std::vector<int64_t> order;
    for (int line = 0; line < kShotLines; ++line)
        for (int k = line; k < kShotTraces; k += kShotLines) order.push_back(k);
    for (auto _ : state) {
        auto g = std::make_shared<Gather>();
        const int32_t slot = g->headerIndexAdd(Hdr::Trace, Hdr::IndexInFile, 3);
        // The index must be in each trace header before reloadGather, which finds the traces in
        // the file by it. Building these headers is part of the measured time.
        for (int64_t index : order) g->newTrace()->setHeaderInt64(slot, index);
        shotFile()->reloadGather(g, shotMap());
        benchmark::DoNotOptimize(g.get());
    }
}

void BM_Segy_ContiguousRead(benchmark::State& state)
{
    for (auto _ : state) {
        auto g = std::make_shared<Gather>();
        // Covers the same 2,000 traces of the same file as the reload, but in file order from
        // trace 0.
        shotFile()->readGather(g, shotMap(), true, true, 0, kShotTraces);
        benchmark::DoNotOptimize(g.get());
    }
}

std::shared_ptr<ShotParser>& bigParser()
{
    static std::shared_ptr<ShotParser> p;
    if (!p) {
        p = std::make_shared<ShotParser>();
        int64_t index = 0;
        p->ShotLineID.resize(size_t(kRecordShots));
        p->ShotLineLookupMap.resize(size_t(kRecordShots));
        for (int64_t s = 0; s < kRecordShots; ++s)
            for (int64_t l = 0; l < kRecordLines; ++l) {
                p->ShotLineID[size_t(s)].push_back(l + 1);
                std::vector<int64_t>& v = p->ShotLineLookupMap[size_t(s)][l + 1];
                for (int64_t t = 0; t < kRecordTraces; ++t) v.push_back(index++);
            }
    }
    return p;
}

void BM_ShotParser_SaveAndRead(benchmark::State& state)
{
    ShotParser& p = *bigParser();
    for (auto _ : state) {
        // Room for the 100 indices of each list plus two more words per list and 64 over:
        // 10,200,064 words, or 81,600,512 bytes. The allocation is inside the loop and counts
        // towards the time.
        auto buffer = std::make_shared<Buffer>(uint64_t(kRecordShots * kRecordLines * (kRecordTraces + 2) + 64) * 8);
        p.save(buffer);
        // Rewound so that the constructor below reads the record from its start and not from where
        // save stopped.
        buffer->m_position = 0;
        ShotParser back(buffer);
        benchmark::DoNotOptimize(back.ShotLineID.data());
    }
}

void BM_Memcpy_Payload(benchmark::State& state)
{
    const size_t n = size_t(kRecordShots * kRecordLines * kRecordTraces);
    // Both vectors are written here, before timing, so this copy runs between pages already in
    // memory.
    std::vector<int64_t> from(n, 7), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n * sizeof(int64_t));
        benchmark::ClobberMemory();
    }
}

// What a save and a read cannot avoid: the payload copied twice, each time
// into memory fresh from the allocator (its pages are first touched by the
// copy).
void BM_Memcpy_PayloadTwiceFresh(benchmark::State& state)
{
    const size_t n = size_t(kRecordShots * kRecordLines * kRecordTraces);
    std::vector<int64_t> from(n, 7);
    for (auto _ : state) {
        // Plain new leaves the array uninitialised. std::make_unique would zero it first, adding a
        // pass and touching the pages before the copy does.
        std::unique_ptr<int64_t[]> record(new int64_t[n]);
        std::memcpy(record.get(), from.data(), n * sizeof(int64_t));
        std::unique_ptr<int64_t[]> back(new int64_t[n]);
        std::memcpy(back.get(), record.get(), n * sizeof(int64_t));
        benchmark::DoNotOptimize(back.get());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Parser_Parse)->Unit(benchmark::kMillisecond)->Iterations(1);
// Iterations(1) and UseManualTime() become part of the reported name, as
// "/iterations:1/manual_time". The ratio list in main spells these names out, so a change here
// needs the same change there.
BENCHMARK(BM_Segyio_HeadersAndTraces)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Segyio_HeadersOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Parser_ReloadShot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Segy_ContiguousRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShotParser_SaveAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_Payload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_PayloadTwiceFresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Ratio> ratios = {
        {"parse of the whole file (headers and samples, 100 traces a chunk) vs segyio reading the same headers and "
         "traces",
         "BM_Parser_Parse/iterations:1", "BM_Segyio_HeadersAndTraces/iterations:1/manual_time"},
        {"parse of the whole file vs segyio reading three header words of every trace (a headers-only read)",
         "BM_Parser_Parse/iterations:1", "BM_Segyio_HeadersOnly/iterations:1/manual_time"},
        {"read of a 2,000-trace shot over 40 lines by IndexInFile vs one contiguous read of 2,000 traces",
         "BM_Parser_ReloadShot", "BM_Segy_ContiguousRead"},
        {"grouping record of 10^4 shots x 10 lines x 100 traces saved and read vs memcpy of its int64 payload",
         "BM_ShotParser_SaveAndRead", "BM_Memcpy_Payload"},
        {"the same vs two copies of the payload into fresh memory (the floor of a new record and new lists)",
         "BM_ShotParser_SaveAndRead", "BM_Memcpy_PayloadTwiceFresh"},
    };
    // The first lambda prepares everything and returns whether both files opened; the second
    // cleans up. Within the first, order matters: the dictionary and SEG-Y files are written
    // before anything opens them.
    return runOffscreenWithRatios<QApplication>(
        argc, argv, root(), ratios,
        [] {
            QuietStdout quiet;
            writeDictionary();
            // Shots of 60 traces on 3 lines, 20 stations a line. A million traces make 16,667
            // shots, the last with only 40 traces.
            writeFile(segyPath(), parseTraces(), 60, 3);
            writeFile(shotPath(), kShotTraces, kShotTraces, kShotLines);
            shotFile() = std::make_shared<Segy>();
            shotFile()->setFileName(VelmoraAppData::root_path_of(shotPath()), false);
            shotMap() = std::make_shared<SegyDictionary>();
            shotMap()->readFile(VelmoraAppData::root_path_of(dictionaryPath()));
            // A parsed-info file naming the two files, so that the window
            // opens them at construction and starts no first-run dialogs.
            const std::string info = root() + "/bench.corvistra";
            auto store = std::make_shared<DataStore>();
            store->value_set("SegyFileName", segyPath());
            store->value_set("DictFileName", dictionaryPath());
            VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(info), store));
            // The window looks this setting up while it is constructed, so it has to be stored
            // first.
            QSettings().setValue("FileName", QString::fromStdString(info));
            // Passed in empty and opened by the window, so the validity test at the end also shows
            // that the window found its file.
            auto segy = std::make_shared<Segy>();
            auto map = std::make_shared<SegyDictionary>();
            window() = std::make_unique<SegyWidget_GeometryParser>(segy, map);
            // The item rate of BM_Parser_Parse and the ratios assume that every trace is parsed.
            window()->m_parseEntire->setChecked(true);
            // The parse's own save is part of what a user waits for; it goes
            // to the root's memory file system.
            return segy->valid() && shotFile()->valid();
        },
        [] {
            // A widget has to be destroyed while the application object exists; left in its
            // static, it would last until after main returns.
            window().reset();
            QSettings().remove("FileName");
        });
}
