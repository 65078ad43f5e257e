// The import and export jobs against plain references in the same process:
// pick records read by the binary import against memcpy and a plain loop over
// 12-byte records; the SEG-Y import worker against segyio's C API reading the
// same file, and five files imported side by side against one, against a
// sequential read of the five and against a raw copy of them; the SEG-Y
// export against segyio's IBM write of the same traces.
//
// Sizes (environment, for shorter runs): BENCH_IMPORT_TRACES traces of 1000
// IBM samples per import file (100,000), BENCH_EXPORT_GATHERS gathers of 240
// traces x 1000 samples for the export (1000), 10^7 pick records. Files live
// in a scratch folder on /dev/shm where there is one, each written by the
// first run that reads it (the one-file runs read only the first import
// file, so that they can be measured on files of 10^6 traces).
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "bench/segyio_reference.h"
#include "data/Gather/gather.h"
#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/Import/segyimporthdf5.h"
#include "data/Job/exportsegy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <segy.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// Must stay a whole multiple of kPickBlock, because pickFile writes full blocks only: 10,000,000 /
// 2,000,000 gives five blocks, or 120 MB at 12 bytes a record.
constexpr int64_t kPicks = 10000000;
constexpr int64_t kPickBlock = 2000000;
constexpr int32_t kSamples = 1000;
constexpr int32_t kExportTraces = 240;

// Reads a positive count from the environment. An unset variable, text that does not start with a
// number (atoll gives 0), zero and negative values all give the fallback, so a mistyped size runs
// the benchmark at its default length.
int64_t sizeFrom(const char* name, int64_t fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoll(v) > 0 ? std::atoll(v) : fallback;
}
int64_t importTraces() { return sizeFrom("BENCH_IMPORT_TRACES", 100000); }
int64_t exportGathers() { return sizeFrom("BENCH_EXPORT_GATHERS", 1000); }

// Holder for the scratch folder path. main fills it before anything else runs; the file helpers
// below build their paths from it and keep them in statics, so changing it after their first call
// would leave those paths pointing to the old folder.
std::string& scratch()
{
    static std::string s;
    return s;
}
std::string root() { return scratch() + "/Root"; }
VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Maps trace header fields to byte offsets counted from 0. The segyio runs name the same eight
// fields by their 1-based byte, so offset 180 here is field 181 there and offset 12 is field 13.
// Change both together, or the two sides no longer read the same headers.
std::shared_ptr<SegyDictionary> dictionary()
{
    using namespace SegyType;
    auto d = std::make_shared<SegyDictionary>();
    d->addEntry(Hdr::Shot, Hdr::LineNumber, 180, Int32, Int32, 1, 0);
    d->addEntry(Hdr::Shot, Hdr::PointNumber, 16, Int32, Int32, 1, 0);
    d->addEntry(Hdr::Station, Hdr::LineNumber, 184, Int32, Int32, 1, 0);
    d->addEntry(Hdr::Station, Hdr::PointNumber, 12, Int32, Int32, 1, 0);
    d->addEntry(Hdr::Shot, Hdr::Easting, 72, Int32, Float64, 1, 0);
    d->addEntry(Hdr::Shot, Hdr::Northing, 76, Int32, Float64, 1, 0);
    d->addEntry(Hdr::Station, Hdr::Easting, 80, Int32, Float64, 1, 0);
    d->addEntry(Hdr::Station, Hdr::Northing, 84, Int32, Float64, 1, 0);
    return d;
}

// Shots of `perShot` traces on a 2-D line, shot numbers from `firstShot`.
std::string writeSegy(const std::string& path, int32_t firstShot, int64_t traces, int32_t perShot)
{
    SegyExporter writer(dictionary(), VelmoraAppData::root_path_of(path), kSamples, 2.0f, {});
    auto g = std::make_shared<Gather>();
    // The columns are looked up once and used for every gather, so the loop relies on clearTraces
    // leaving them in place. Their order must match that of `values` below, since the two arrays
    // are paired by position.
    const int32_t cols[8] = {g->headerIndexAdd(Hdr::Shot, Hdr::LineNumber, 1),
                             g->headerIndexAdd(Hdr::Shot, Hdr::PointNumber, 1),
                             g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6),
                             g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6),
                             g->headerIndexAdd(Hdr::Station, Hdr::LineNumber, 1),
                             g->headerIndexAdd(Hdr::Station, Hdr::PointNumber, 1),
                             g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6),
                             g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6)};
    std::vector<float> samples(kSamples);
    // One gather is refilled and appended per shot. When `traces` is not a multiple of `perShot`
    // the last shot is short: 100,000 traces at 240 a shot make 416 full shots and one of 160.
    for (int64_t first = 0; first < traces; first += perShot) {
        const int32_t shot = firstShot + static_cast<int32_t>(first / perShot);
        g->clearTraces();
        for (int32_t s = 0; s < perShot && first + s < traces; ++s) {
            // The sine's frequency cycles through seven values with the trace number, so
            // neighbouring traces differ while each run still writes the same data.
            for (int32_t k = 0; k < kSamples; ++k)
                samples[size_t(k)] = static_cast<float>(1000.0 * std::sin(0.01 * k * (s % 7 + 1)));
            auto t = g->getTrace(s, true);
            t->m_sampleInterval = 2.0f;
            t->setSamples(kSamples, samples.data(), true);
            // Station number and easting both come from s + shot / 2 (integer division), so a
            // station reached from several shots has the same position each time. Shot 11 with s =
            // 3 gives 3 + 5 = 8: station 1008 at easting 100,200, with the shot itself at 100,550.
            const double values[8] = {1, double(shot), 100000.0 + 50.0 * shot, 500000, 2, double(1000 + s + shot / 2),
                                      100000.0 + 25.0 * (s + shot / 2), 500020};
            for (int c = 0; c < 8; ++c) t->setHeader(cols[c], values[c]);
        }
        writer.appendEnsemble(g, false);
    }
    return path;
}

// Written on the first call and then shared by the imports and the export, so both sides use the
// same header layout. The static initialiser runs once, which also fixes the path for the rest of
// the process.
std::string dictionaryFile()
{
    static const std::string path = [] {
        const std::string p = scratch() + "/survey.dict";
        VELMORA_SETUP(dictionary()->writeFile(VelmoraAppData::root_path_of(p)));
        return p;
    }();
    return path;
}

// Import file `i` of five (shots numbered from 10 + 100,000 i), written when
// a run first reads it: a run writes only the files its selected benchmarks
// read (a file of 10^6 traces takes about 4.2 GB).
const std::string& importFile(int i)
{
    // An empty string marks a file not yet written. Shot ranges stay apart as long as a file holds
    // at most 100,000 shots, or 24 million traces at 240 a shot; with the default size file 0
    // covers shots 10 to 426 and file 1 starts at 100,010.
    static std::string files[5];
    std::string& path = files[i];
    if (path.empty())
        path = writeSegy(scratch() + "/in" + std::to_string(i) + ".sgy", 10 + 100000 * i, importTraces(), 240);
    return path;
}

// Writes whichever of the five files are still absent, so callers fetch the list before their
// timed loop.
std::vector<std::string> importFiles()
{
    std::vector<std::string> out;
    for (int i = 0; i < 5; ++i) out.push_back(importFile(i));
    return out;
}

// Settings for one import job. The same name goes into the merge and dataset fields, and the
// benchmarks rebuild the output folder names from it when they clean up, so it has to differ
// between runs that may leave output behind.
std::shared_ptr<DataStore> importRecord(const std::vector<std::string>& files, const std::string& name)
{
    auto r = std::make_shared<DataStore>();
    r->stringList_set("Files", files);
    r->value_set("Dictionary", dictionaryFile());
    r->value_set("leMergeName", name);
    r->value_set("MergeName", name);
    r->value_set("DatasetName", name);
    r->value_set("cmbVelmoraData", root());
    r->value_set("cmbUnits", "Meters");
    r->value_set("leDigi", "2");
    return r;
}

// ---- pick records ----------------------------------------------------------------------

const std::string& pickFile()
{
    // Builds the file on first use: two int32 values and a float per record, packed without
    // padding. Record 2,000,245 holds 2,000,245 / 240 = 8334, then 245, then the pick 245. As a
    // block is a multiple of 1000 records, taking the pick from `i` alone equals taking it from
    // the record's number in the file.
    static const std::string path = [] {
        const std::string p = scratch() + "/pick.dat";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::vector<uint8_t> block(size_t(kPickBlock) * 12);
        for (int64_t m = 0; m < kPicks; m += kPickBlock) {
            for (int64_t i = 0; i < kPickBlock; ++i) {
                const int32_t v[3] = {int32_t((m + i) / 240), int32_t((m + i) % 2000)};
                const float pick = static_cast<float>(i % 1000);
                std::memcpy(block.data() + i * 12, v, 8);
                std::memcpy(block.data() + i * 12 + 8, &pick, 4);
            }
            std::fwrite(block.data(), 1, block.size(), f);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_PickRecords(benchmark::State& state)
{
    // Resolved before the loop, so the first call's writing of 120 MB is not timed.
    const RootPath path = VelmoraAppData::root_path_of(pickFile());
    std::vector<BinaryImportJob::PickRecord> records;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t m = 0; m < kPicks; m += kPickBlock) {
            BinaryImportJob::pick_block_read(path, m, std::min(kPickBlock, kPicks - m), records);
            // Adding up all three fields makes the decoded values needed, so the work cannot be
            // dropped, and gives the same kind of pass as BM_PickPlainLoop. The total is about 2.2
            // x 10^11, which is why it is 64 bits wide.
            for (const auto& r : records) sum += r.shotID + r.stationID + static_cast<int64_t>(r.pick);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kPicks * 12);
}

void BM_PickMemcpy(benchmark::State& state)
{
    // Both buffers are filled on construction, so their pages are already mapped and the loop
    // times the copy rather than first-touch page faults.
    std::vector<uint8_t> from(size_t(kPicks) * 12, 1), to(size_t(kPicks) * 12);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    // Counts the 120 MB once per iteration, although memcpy both reads and writes them, so that
    // the rate compares with the two record readers.
    state.SetBytesProcessed(state.iterations() * kPicks * 12);
}

// fread in the same blocks, then one pass over the 12-byte records.
void BM_PickPlainLoop(benchmark::State& state)
{
    const std::string& path = pickFile();
    std::vector<uint8_t> block(size_t(kPickBlock) * 12);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        int64_t sum = 0;
        for (int64_t m = 0; m < kPicks; m += kPickBlock) {
            // With an item size of 12, fread returns whole records, so `n` can bound the loop
            // directly and a partial record at the end would not be counted.
            const size_t n = std::fread(block.data(), 12, size_t(std::min(kPickBlock, kPicks - m)), f);
            for (size_t i = 0; i < n; ++i) {
                int32_t v[2];
                float pick;
                // The fields are copied out with memcpy because reading the byte buffer through an
                // int32_t or float pointer would break the aliasing rules.
                std::memcpy(v, block.data() + i * 12, 8);
                std::memcpy(&pick, block.data() + i * 12 + 8, 4);
                sum += v[0] + v[1] + static_cast<int64_t>(pick);
            }
        }
        std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kPicks * 12);
}

// ---- the SEG-Y import --------------------------------------------------------------------

int g_run = 0;

// Times the import worker alone: run_thread_new is called directly on this thread with the merge
// step switched off, where BM_ImportFiveFiles goes through launch. The input is written before the
// loop.
void BM_ImportWorker(benchmark::State& state)
{
    const std::string file = importFile(0);
    for (auto _ : state) {
        const std::string name = "One" + std::to_string(++g_run);
        {
            QuietStdout quiet;
            SegyImportHDF5 job;
            job.record_replace(importRecord({file}, name));
            job.m_buildMergeInThread = false;
            job.m_finishOnDestroy = false;
            job.run_thread_new();
        }
        // Removing the dataset is left out of the timing but has to happen on each pass: every
        // output has a new name, so the folders would otherwise pile up in the scratch folder,
        // which may be held in memory.
        state.PauseTiming();
        fs().dir_remove(VelmoraAppData::root_path_of(root() + "/Datasets/Velmora_Seismic/segy_import_" + name));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * importTraces());
}

// Five files, one dataset each, side by side, and one merge over them.
void BM_ImportFiveFiles(benchmark::State& state)
{
    const auto files = importFiles();
    for (auto _ : state) {
        const std::string name = "Five" + std::to_string(++g_run);
        {
            QuietStdout quiet;
            SegyImportHDF5 job;
            job.m_finishOnDestroy = false;
            auto r = importRecord(files, name);
            // Selects one dataset per file with a single merge over them. The clean-up below
            // depends on it: the datasets carry the suffixes _file_1 to _file_5, counted from 1,
            // and the merge has a folder of its own.
            r->value_set("radDataset_MultiD_OneM", "1");
            job.launch(r);
        }
        state.PauseTiming();
        for (int i = 1; i <= 5; ++i)
            fs().dir_remove(VelmoraAppData::root_path_of(root() + "/Datasets/Velmora_Seismic/segy_import_" + name +
                                                         "_file_" + std::to_string(i)));
        fs().dir_remove(VelmoraAppData::root_path_of(root() + "/Merges/" + name));
        state.ResumeTiming();
    }
    // Items are traces, five files' worth per pass, so the item rate compares directly with that
    // of BM_ImportWorker.
    state.SetItemsProcessed(state.iterations() * 5 * importTraces());
}

// segyio reading every trace's eight header fields and its samples.
void BM_SegyioRead(benchmark::State& state)
{
    const std::string file = importFile(0);
    // segyio names header fields by their first byte counted from 1: these are the eight offsets
    // of dictionary(), each plus 1 and in the same order.
    const int fields[8] = {181, 17, 73, 77, 185, 13, 81, 85};
    for (auto _ : state) {
        segy_file* fp = segy_open(file.c_str(), "rb");
        char bin[SEGY_BINARY_HEADER_SIZE];
        segy_binheader(fp, bin);
        const int samples = segy_samples(bin);
        // Trace positions are computed from the start of the first trace and the sample bytes per
        // trace, 4000 here, so both values must be known before the traces can be counted or read.
        const long trace0 = segy_trace0(bin);
        const int bsize = segy_trace_bsize(samples);
        int traces = 0;
        segy_traces(fp, &traces, trace0, bsize);
        std::vector<float> data(static_cast<size_t>(samples));
        char header[SEGY_TRACE_HEADER_SIZE];
        int64_t sum = 0;
        for (int i = 0; i < traces; ++i) {
            segy_traceheader(fp, i, header, trace0, bsize);
            for (int f : fields) {
                int v = 0;
                segy_get_field(header, f, &v);
                sum += v;
            }
            segy_readtrace(fp, i, data.data(), trace0, bsize);
            // The samples arrive as stored in the file; this converts them in place from IBM
            // floats (format 1) to native ones, which the import also has to do. One sample per
            // trace then goes into the sum to keep the result in use.
            segy_to_native(1, samples, data.data());
            sum += static_cast<int64_t>(data[size_t(i % samples)]);
        }
        segy_close(fp);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * importTraces());
}

// The five import files read front to back, one after the other, in blocks
// of 4 MB: the sequential read of the storage they sit on (the page cache, as
// the files were just written; caches are not dropped on a shared machine).
constexpr size_t kRawBlock = size_t(4) << 20;

// Reads a file to its end through the caller's block, writing each piece to `copy` unless that is
// null, and returns the bytes read, or 0 if the file cannot be opened. The block must not be
// empty, as a zero-length read ends the loop at once. `copy` stays open and belongs to the caller.
int64_t readWhole(const std::string& path, std::vector<char>& block, std::FILE* copy)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    // Unbuffered, so the 4 MB requests are not passed through stdio's own small buffer. setvbuf
    // has to come before the first read on the stream.
    std::setvbuf(f, nullptr, _IONBF, 0);
    int64_t total = 0;
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) {
        total += static_cast<int64_t>(got);
        if (copy) std::fwrite(block.data(), 1, got, copy);
    }
    std::fclose(f);
    return total;
}

void BM_ReadFiveFiles(benchmark::State& state)
{
    const auto files = importFiles();
    std::vector<char> block(kRawBlock);
    int64_t bytes = 0;
    for (auto _ : state) {
        // Restarted on each pass: the rate below multiplies one pass's total by the number of
        // iterations, so a running sum would count the earlier passes twice.
        bytes = 0;
        for (const auto& f : files) bytes += readWhole(f, block, nullptr);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The five files copied (read and written once, as the import reads them
// and writes a dataset of about their size) into the scratch folder.
void BM_CopyFiveFiles(benchmark::State& state)
{
    const auto files = importFiles();
    std::vector<char> block(kRawBlock);
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string target = scratch() + "/copy" + std::to_string(i) + ".sgy";
            std::FILE* copy = std::fopen(target.c_str(), "wb");
            // A target that cannot be opened is skipped and adds nothing to `bytes`, so the
            // reported rate covers only what was copied.
            if (!copy) continue;
            std::setvbuf(copy, nullptr, _IONBF, 0);
            bytes += readWhole(files[i], block, copy);
            std::fclose(copy);
        }
        // Deleting the copies is not timed. Without it the scratch folder would go on holding the
        // five files twice.
        state.PauseTiming();
        for (size_t i = 0; i < files.size(); ++i)
            std::remove((scratch() + "/copy" + std::to_string(i) + ".sgy").c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// ---- the SEG-Y export ---------------------------------------------------------------------

const std::string& exportMerge()
{
    // Imports the export's input once and returns the merge name, which must equal the one passed
    // to importRecord. Shots start at 1; 1000 gathers of 240 traces take about 1 GB, so the SEG-Y
    // file is removed as soon as launch returns, and the import must be finished with it by then.
    static const std::string name = [] {
        const std::string file = writeSegy(scratch() + "/export_in.sgy", 1, exportGathers() * kExportTraces,
                                           kExportTraces);
        QuietStdout quiet;
        SegyImportHDF5 job;
        job.m_finishOnDestroy = false;
        job.launch(importRecord({file}, "Export"));
        fs().file_remove(VelmoraAppData::root_path_of(file));
        return std::string("Export");
    }();
    return name;
}

void BM_ExportSegy(benchmark::State& state)
{
    // Fetched before the loop, so building the merge is not part of the export time.
    const std::string merge = exportMerge();
    for (auto _ : state) {
        QuietStdout quiet;
        ExportSegy job;
        job.m_finishOnDestroy = false;
        auto r = std::make_shared<DataStore>();
        r->value_set(Hdr::Merge_Name, merge);
        r->value_set(Hdr::VelmoraPath, root());
        r->value_set("cmb_shot_col", "PointNumber");
        // Each pass writes to the same path, so repeated runs do not add further output files.
        r->value_set("fsout", scratch() + "/exported.sgy");
        r->value_set("fsdict", dictionaryFile());
        r->value_set("leMaxOff", "10000000");
        job.launch(r);
    }
    state.SetItemsProcessed(state.iterations() * exportGathers() * kExportTraces);
}

// segyio writing the same count of traces: eight header fields and the
// samples converted to IBM.
void BM_SegyioWrite(benchmark::State& state)
{
    const int64_t traces = exportGathers() * kExportTraces;
    // A single trace is prepared before the timing and written for every trace, so the loop
    // measures header packing, IBM conversion and writing, not the making of data.
    std::vector<float> samples(kSamples);
    for (int32_t k = 0; k < kSamples; ++k) samples[size_t(k)] = static_cast<float>(1000.0 * std::sin(0.01 * k));
    const std::vector<int> fields = {181, 17, 73, 77, 185, 13, 81, 85};
    const std::string path = scratch() + "/segyio.sgy";
    for (auto _ : state) Bench::segyioWriteTraces(path, traces, samples, fields, 100000, 2000);
    state.SetItemsProcessed(state.iterations() * traces);
}

}  // namespace

// UseRealTime and the fixed counts become part of each benchmark's registered name, such as
// BM_ImportWorker/iterations:1/repeats:3/real_time. main looks runs up by these names, so a change
// here needs the same change there. Wall time is used because CPU time of the calling thread would
// miss work done by other threads.
BENCHMARK(BM_PickRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PickMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PickPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ImportFiveFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SegyioRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReadFiveFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CopyFiveFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExportSegy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SegyioWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last: the folder and everything in it is deleted when
    // main returns, after the application object is gone.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    scratch() = dir.path().toStdString();
    // The home and configuration folders are redirected before the application object and the
    // VelmoraAppData singleton are created, so settings looked up through these variables land in
    // the scratch folder and not in the user's own.
    setenv("HOME", scratch().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch() + "/.config").c_str(), 1);
    QCoreApplication app(argc, argv);
    // The root folder is created before it is entered in the path list, and both steps precede the
    // first benchmark, since every import writes below it.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(root())));
    VELMORA_SETUP(VelmoraAppData::instance().pathList_set({root()}));
    interleaveRepetitions(argc, argv);
    // Suffix that the benchmark library adds to the names of runs registered with one iteration,
    // three repetitions and real time.
    const std::string once = "/iterations:1/repeats:3/real_time";
    const std::vector<Ratio> ratios = {
        {"10^7 pick records from the page cache vs memcpy", "BM_PickRecords/real_time", "BM_PickMemcpy/real_time"},
        {"10^7 pick records from the page cache vs a plain 12-byte record loop", "BM_PickRecords/real_time",
         "BM_PickPlainLoop/real_time"},
        {"SEG-Y import worker, one file vs segyio reading it", "BM_ImportWorker" + once, "BM_SegyioRead" + once},
        {"five files side by side vs one file (speed-up = 5 / ratio)", "BM_ImportFiveFiles" + once,
         "BM_ImportWorker" + once},
        {"five files side by side vs a sequential read of them (speed = 1 / ratio)", "BM_ImportFiveFiles" + once,
         "BM_ReadFiveFiles" + once},
        {"five files side by side vs a raw copy of them", "BM_ImportFiveFiles" + once, "BM_CopyFiveFiles" + once},
        {"SEG-Y export vs segyio's IBM write of the same traces", "BM_ExportSegy" + once, "BM_SegyioWrite" + once}};
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& r) {
        const double one = r.seconds("BM_ImportWorker/iterations:1/repeats:3/real_time");
        const double five = r.seconds("BM_ImportFiveFiles/iterations:1/repeats:3/real_time");
        // Compares importing five files one by one with importing them together: 2 s for one file
        // and 4 s for five give 5 x 2 / 4 = 2.5. Nothing is printed unless both times are
        // positive, as when a filter leaves one of them out.
        if (one > 0 && five > 0) std::printf("speed-up of five files side by side: %.2f\n", 5.0 * one / five);
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
