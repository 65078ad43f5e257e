// The volume stacker on a CMP-sorted SEG-Y file of 200,000 traces (50 IEEE
// samples, 4 traces a bin, 50,000 bins) in bins per second, with 1 and with 8
// statics sets, against segyio (its C library, in this process) reading every
// trace header and trace of the same file, each the median of interleaved
// repetitions. The files live on /dev/shm where there is one.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "bench/segyio_reference.h"
#include "data/Job/Stack/volumestacker.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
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

constexpr int64_t kTraces = 200000;
// Four consecutive traces make one bin, which gives 50000 bins.
constexpr int64_t kBins = kTraces / 4;
constexpr int32_t kSamples = 50;
// A 240-byte trace header and 50 four-byte samples make 440 bytes a trace.
constexpr int64_t kBytesPerTrace = 240 + 4 * kSamples;
// points() writes this many statics columns, so no case may ask for more sets than this.
constexpr int32_t kSets = 8;

// main must set it before the first file is made, since the paths below are put together from it
// at each call.
std::string& root()
{
    static std::string r;
    return r;
}
std::string segyPath() { return root() + "/cmp.sgy"; }
std::string dictionaryPath() { return root() + "/cmp.segy_csv"; }

// Takes the float's bit pattern through memcpy, which avoids aliasing trouble, and lets be32 store
// it like any other 32-bit word.
void bef32(uint8_t* p, float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    be32(p, int32_t(u));
}

// Writes the dictionary first and then the SEG-Y file it describes. The byte positions in the
// table are zero-based offsets into the trace header and must stay equal to the offsets written in
// the loop below.
bool makeSegy()
{
    auto d = std::make_shared<SegyDictionary>();
    const struct {
        const char* table;
        const char* column;
        int32_t byte;
    } words[] = {{"Trace", "Inline", 188},    {"Trace", "Crossline", 192}, {"Shot", "PointNumber", 16},
                 {"Station", "PointNumber", 12}, {"Shot", "Easting", 72},   {"Shot", "Northing", 76},
                 {"Station", "Easting", 80},  {"Station", "Northing", 84}, {"Trace", "CdpX", 180},
                 {"Trace", "CdpY", 184}};
    for (const auto& w : words) d->addEntry(w.table, w.column, w.byte, SegyType::Int32, SegyType::Int32, 0, 0);
    if (!d->writeFile(VelmoraAppData::root_path_of(dictionaryPath()))) return false;
    std::FILE* f = std::fopen(segyPath().c_str(), "wb");
    if (!f) return false;
    // 3200 bytes of text header, filled with EBCDIC blanks, then 400 bytes of binary header. The
    // three words set there are the sample interval of 4000 microseconds, the samples per trace
    // and format code 5, IEEE float.
    std::vector<uint8_t> head(3600, 0);
    std::memset(head.data(), 0x40, 3200);
    be16(head.data() + 3216, 4000);
    be16(head.data() + 3220, kSamples);
    be16(head.data() + 3224, 5);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    // One buffer serves all traces: the loop rewrites the same words each time, and the rest of
    // the header stays zero.
    std::vector<uint8_t> trace(size_t(kBytesPerTrace), 0);
    for (int64_t i = 0; i < kTraces && ok; ++i) {
        const int64_t bin = i / 4;
        // 100 inlines of 500 crosslines: bin 1234 lies on inline 2, crossline 234.
        const int32_t il = int32_t(bin / 500), xl = int32_t(bin % 500);
        // Within a bin the shot number rises as the station number falls: bin 10 pairs shots 10 to
        // 13 with stations 13 to 10. The highest number is 49999 + 3 = 50002, which is why the
        // model's tables get kBins + 4 rows.
        const int32_t shot = int32_t(bin + i % 4), station = int32_t(bin - i % 4 + 3);
        be32(trace.data() + 188, il);
        be32(trace.data() + 192, xl);
        be32(trace.data() + 16, shot);
        be32(trace.data() + 12, station);
        // Shot and station lie 20 either side of the bin's x, so their midpoint is the CDP
        // position written at 180 and 184.
        be32(trace.data() + 72, xl * 10 - 20);
        be32(trace.data() + 76, il * 10);
        be32(trace.data() + 80, xl * 10 + 20);
        be32(trace.data() + 84, il * 10);
        be32(trace.data() + 180, xl * 10);
        be32(trace.data() + 184, il * 10);
        for (int32_t k = 0; k < kSamples; ++k) bef32(trace.data() + 240 + 4 * k, float(std::sin(0.2 * k + i)));
        ok = std::fwrite(trace.data(), 1, trace.size(), f) == trace.size();
    }
    // fclose is called first, so the file is closed even after a failed write, and an error while
    // flushing also counts.
    return std::fclose(f) == 0 && ok;
}

// Row r carries point number r, the number the trace headers use, and id 1000 + r. Statics differ
// by set and row: set 3 in row 9 holds 1.5 + 2 = 3.5.
std::shared_ptr<Table> points(const char* name, int64_t count)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    std::vector<int32_t> statics;
    for (int32_t s = 0; s < kSets; ++s)
        statics.push_back(t->column_add("Statics_" + std::to_string(s), ColumnType::Double));
    for (int64_t r = 0; r < count; ++r) {
        t->putInt32(uint64_t(r), id, int32_t(1000 + r));
        t->putInt32(uint64_t(r), point, int32_t(r));
        for (int32_t s = 0; s < kSets; ++s) t->putDouble(uint64_t(r), statics[size_t(s)], 0.5 * s + (r % 7));
    }
    return t;
}

bool makeMerge()
{
    QuietStdout quiet;
    { Program_Merge("M", VelmoraAppData::data_root(root()), points("Shot", 3), points("Station", 3)); }
    // The merge name, the folder and the model name here must match the "M" and the
    // "DelayTime,D,Statics_n" entries that BM_VolumeStacker passes to the job.
    const std::string model = root() + "/Merges/M/DelayTime/D";
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(model)));
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root() + "/out")));
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(model + "/" + Hdr::DescriptionFile),
                                    std::make_shared<DataStore>()));
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/ShotTable"), "Shot").table_save(points("Shot", kBins + 4), true));
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/StationTable"), "Station").table_save(points("Station", kBins + 4), true));
    return true;
}

void BM_VolumeStacker(benchmark::State& state)
{
    const int32_t sets = int32_t(state.range(0));
    std::vector<std::string> statics;
    for (int32_t s = 0; s < sets; ++s) statics.push_back("DelayTime,D,Statics_" + std::to_string(s));
    for (auto _ : state) {
        QuietStdout quiet;
        // The job and its options are made anew in each iteration, and that small cost is part of
        // the time.
        VolumeStacker job;
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "M");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set("segyFile", segyPath());
        o->value_set("dictFile", dictionaryPath());
        o->value_set("outpath", root() + "/out");
        // 49 intervals of 4 ms are 196, the time of the last sample in the file.
        o->value_set("leMaxTime", "196");
        o->stringList_set("statics", statics);
        job.launch(o);
        // A job that stops early would look fast, so any result but "Success" is reported as an
        // error.
        if (job.info_get("Result") != "Success") state.SkipWithError("the job failed");
    }
    // Counts bins whatever the number of sets, so the 8-set case shows its extra work as a lower
    // rate.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBins);
}

void BM_SegyioRead(benchmark::State& state)
{
    for (auto _ : state) {
        // The file is opened in every iteration, so opening is timed here as well.
        const Bench::SegyioInput in(segyPath());
        if (!in.isOpen()) {
            state.SkipWithError("segy_open failed");
            // SkipWithError does not leave the loop by itself.
            return;
        }
        std::vector<float> data(static_cast<size_t>(in.samples));
        double sum = 0;
        char header[SEGY_TRACE_HEADER_SIZE];
        for (int i = 0; i < in.traces; ++i) {
            if (segy_traceheader(in.file(), i, header, in.trace0, in.bsize) != SEGY_OK) continue;
            int32_t v = 0;
            segy_get_field(header, SEGY_TR_INLINE, &v);
            sum += v;
            segy_readtrace(in.file(), i, data.data(), in.trace0, in.bsize);
            // Converts the samples from the file's byte order. One header field and one sample of
            // each trace go into sum, which keeps the reads from being optimised away.
            segy_to_native(SEGY_IEEE_FLOAT_4_BYTE, in.samples, data.data());
            sum += data[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counted in bins like the stacker, so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBins);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTraces * kBytesPerTrace);
}

}  // namespace

// One run of the job takes about half a second, and the speed of a shared
// machine swings from run to run by more than the ratio's margin: each case
// is repeated, the repetitions of the cases interleaved, and the medians
// compared.
constexpr int kRepeats = 7;
BENCHMARK(BM_VolumeStacker)
    ->Arg(1)
    ->Arg(kSets)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepeats)
    ->UseRealTime();
BENCHMARK(BM_SegyioRead)->Unit(benchmark::kMillisecond)->Repetitions(kRepeats)->UseRealTime();

int main(int argc, char** argv)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    // Points HOME at the scratch directory, replacing any earlier value, before the application
    // and the merge code start.
    setenv("HOME", dir.path().toUtf8().constData(), 1);
    // The job runs as in a batch process, which has its application: its
    // announcements start a timer.
    QCoreApplication app(argc, argv);
    root() = dir.path().toStdString();
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    // The SEG-Y file comes first; if it fails, the merge is not attempted.
    steps.beforeRuns = [] { return makeSegy() && makeMerge(); };
    // Forms names such as "BM_VolumeStacker/8/repeats:7/real_time", which follow from the Arg,
    // Repetitions and UseRealTime settings above.
    const std::string runs = "/repeats:" + std::to_string(kRepeats) + "/real_time";
    return runWithRatios(argc, argv,
                         {{"volume stacker, 1 set / segyio read", "BM_VolumeStacker/1" + runs, "BM_SegyioRead" + runs},
                          {"volume stacker, 8 sets / segyio read", "BM_VolumeStacker/8" + runs,
                           "BM_SegyioRead" + runs}},
                         kRatioTitle, steps);
}
