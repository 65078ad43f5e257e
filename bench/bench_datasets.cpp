// Prestack gather blobs and binary datasets against the plain operations
// beneath them: the blob codec against a float-to-int16 loop and memcpy, shot
// gathers from a 1000-shot folder (in the page cache) against raw pread of
// the same byte ranges, the XY pick flush against a sequential write of the
// same bytes, and the build of a binary dataset folder (4 and 16 coverage
// workers) against a sequential write of as many bytes as the folder holds.
//
// The build's size is "--build_size=GATHERSxTRACESxSAMPLES" (default
// 2000x1000x1000, about 4 GB of gathers, written below the scratch folder).

#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Both sizes are picked by a benchmark's Arg, used as an index: 0 is 240 x 2000 (480,000 samples),
// 1 is 2000 x 1500 (3,000,000 samples). The ratio titles in main spell these sizes out as text, so
// a change here must be made there too.
struct Size {
    int32_t traces, samples;
};
const Size kSizes[] = {{240, 2000}, {2000, 1500}};

// Holds the root below which this program's dataset folders are made. Main fills it before any
// benchmark runs; until then it is empty, and paths built from it would start at "/".
std::string& folder()
{
    static std::string f;
    return f;
}

// Builds a gather whose trace i is a sine that oscillates i + 1 times as fast as trace 0, so
// traces differ and none is constant. Stations count up from 1000, the same ids that buildFolder
// puts in its table rows.
std::shared_ptr<Gather> makeGather(int32_t traces, int32_t samples, int32_t shot)
{
    auto g = std::make_shared<Gather>();
    const int32_t s = g->headerIndexAdd("Trace", "ShotID", 3);
    const int32_t r = g->headerIndexAdd("Trace", "StationID", 3);
    const int32_t c = g->headerIndexAdd("Trace", "Counter", 3);
    std::vector<float> x(static_cast<size_t>(samples));
    for (int32_t i = 0; i < traces; ++i) {
        for (int32_t k = 0; k < samples; ++k) x[static_cast<size_t>(k)] = std::sin(0.01f * float(k * (i + 1)));
        auto t = g->getTrace(i, true);
        t->setSamples(samples, x.data(), true);
        t->setHeaderInt64(s, shot);
        t->setHeaderInt64(r, 1000 + i);
        // Numbers traces without a clash between shots of equal trace count: with 48 traces, shot
        // 1001 takes 48048 to 48095 and shot 1002 starts at 48096. The multiplication is done in
        // 64 bits.
        t->setHeaderInt64(c, int64_t(shot) * traces + i);
    }
    return g;
}

void BM_BlobEncode(benchmark::State& state)
{
    const Size z = kSizes[state.range(0)];
    auto g = makeGather(z.traces, z.samples, 1);
    auto b = std::make_shared<Buffer>(1 << 20);
    for (auto _ : state) {
        // Rewinding makes each pass write over the last one from byte 0. Without it the blobs
        // would pile up in the buffer and later passes would measure its growth as well.
        b->m_position = 0;
        benchmark::DoNotOptimize(Gather::prestack_gather_write(g, b, "Shot"));
    }
}

// As a dataset serves its gathers: each decoded into the trace objects of
// the one before, which its reader has let go of.
void BM_BlobDecode(benchmark::State& state)
{
    const Size z = kSizes[state.range(0)];
    auto b = std::make_shared<Buffer>(1 << 20);
    Gather::prestack_gather_write(makeGather(z.traces, z.samples, 1), b, "Shot");
    // Lives outside the loop, since it has to carry the trace objects from one decode to the next.
    GatherRecycler recycler;
    for (auto _ : state) {
        b->m_position = 0;
        // The returned gather is a temporary that dies at the end of this statement, so this loop
        // holds no reference to it when the next extract wants its traces. Keeping it in a
        // variable across passes would change what is measured.
        benchmark::DoNotOptimize(Gather::prestack_gather_extract(b, recycler).get());
    }
}

// The first gather a reader serves: every trace object and array new.
void BM_BlobDecodeNewTraces(benchmark::State& state)
{
    const Size z = kSizes[state.range(0)];
    auto b = std::make_shared<Buffer>(1 << 20);
    Gather::prestack_gather_write(makeGather(z.traces, z.samples, 1), b, "Shot");
    for (auto _ : state) {
        b->m_position = 0;
        benchmark::DoNotOptimize(Gather::prestack_gather_extract(b).get());
    }
}

// The codec's arithmetic alone: range, scale and truncate each sample.
void BM_PlainInt16Loop(benchmark::State& state)
{
    const Size z = kSizes[state.range(0)];
    const size_t n = size_t(z.traces) * size_t(z.samples);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = std::sin(0.001f * float(i));
    std::vector<int16_t> y(n);
    for (auto _ : state) {
        for (int32_t t = 0; t < z.traces; ++t) {
            const float* a = x.data() + size_t(t) * size_t(z.samples);
            int16_t* o = y.data() + size_t(t) * size_t(z.samples);
            // The range is taken per trace, not over the whole array, so a weak trace uses the
            // full integer range as well. It starts from the first sample, which requires at least
            // one sample per trace.
            float lo = a[0], hi = a[0];
            for (int32_t k = 0; k < z.samples; ++k) {
                lo = std::min(lo, a[k]);
                hi = std::max(hi, a[k]);
            }
            // Maps hi to 32000 and lo to -32000, inside the int16 range. With lo = -1 and hi = 1,
            // f is 32000 and g is 0, so 0.5 becomes 16000. The trace must not be constant, because
            // f divides by hi - lo; the sine input meets that.
            const float f = 64000.0f / (hi - lo), g = 32000.0f - f * hi;
            for (int32_t k = 0; k < z.samples; ++k) o[k] = static_cast<int16_t>(f * a[k] + g);
        }
        benchmark::DoNotOptimize(y.data());
    }
}

// Copies four bytes per sample, so size 1 moves 12 MB per pass. It is the yardstick for both
// encode and decode.
void BM_MemcpyFloats(benchmark::State& state)
{
    const Size z = kSizes[state.range(0)];
    const size_t n = size_t(z.traces) * size_t(z.samples);
    std::vector<float> x(n, 1.0f), y(n);
    for (auto _ : state) {
        std::memcpy(y.data(), x.data(), n * sizeof(float));
        benchmark::DoNotOptimize(y.data());
    }
}

// ---- a 1000-shot folder ------------------------------------------------------------

constexpr int32_t kShots = 1000, kTraces = 48, kSamples = 500;
// Byte offset and length of each shot's blob, keyed by shot id. buildFolder fills them and saves
// them as the folder's lookup files, and BM_PreadSameRanges reads them again to fetch the same
// ranges.
std::map<int64_t, int64_t> g_offsets, g_counts;

std::shared_ptr<Table> geometry(const char* name, int32_t count) { return benchPointTable(name, 1000, count); }

// Writes a complete dataset folder: the trace table, all gathers end to end in one file, the two
// lookups into that file, and the shot and station tables. The folder is created first because
// everything else is saved inside it.
void buildFolder(const std::string& f)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(f)));
    DiskArray_Table t(VelmoraAppData::root_path_of(f + "/DiskTable"));
    t.column_add("ShotID", DiskType::Int32);
    t.column_add("StationID", DiskType::Int32);
    t.column_add("Pick_User", DiskType::Float);
    auto rows = std::make_shared<Table>("Trace", int64_t(kShots) * kTraces);
    const int32_t s = rows->column_add("ShotID", ColumnType::Int32);
    const int32_t r = rows->column_add("StationID", ColumnType::Int32);
    for (int64_t i = 0; i < int64_t(kShots) * kTraces; ++i) {
        // Rows run shot by shot, with the station changing fastest: row 49 is 1000 + 49 / 48 =
        // shot 1001 and 1000 + 49 % 48 = station 1001. This is the trace order of the gathers
        // written below.
        rows->putInt32(uint64_t(i), s, int32_t(1000 + i / kTraces));
        rows->putInt32(uint64_t(i), r, int32_t(1000 + i % kTraces));
    }
    t.table_append(rows);
    t.header_save();
    t.lookup_generate();
    auto all = std::make_shared<Buffer>(1 << 20);
    for (int32_t shot = 0; shot < kShots; ++shot) {
        // The position before the write is where this blob starts, and the position after it minus
        // this start is its length. The blobs therefore follow each other without gaps, and the
        // first offset is 0.
        const uint64_t at = all->position();
        Gather::prestack_gather_write(makeGather(kTraces, kSamples, 1000 + shot), all, "Shot");
        g_offsets[1000 + shot] = int64_t(at);
        g_counts[1000 + shot] = int64_t(all->position() - at);
    }
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(f + "/ShotGathers.data"), all, true));
    VELMORA_SETUP(SeismicDatasetBuilder::lookup_save(VelmoraAppData::root_path_of(f + "/ShotGathers.lookup_offset"), g_offsets));
    VELMORA_SETUP(SeismicDatasetBuilder::lookup_save(VelmoraAppData::root_path_of(f + "/ShotGathers.lookup_count"), g_counts));
    VELMORA_SETUP(fs.table_save(VelmoraAppData::root_path_of(f + "/shot.bin"), geometry("Shot", kShots)));
    VELMORA_SETUP(fs.table_save(VelmoraAppData::root_path_of(f + "/station.bin"), geometry("Station", kTraces)));
}

// Released in main while its folder still exists, as the flush dataset.
std::shared_ptr<Dataset_Binary_Seismic> g_folderDataset;

// Builds and loads the folder on the first call and returns the same dataset afterwards. The
// benchmarks call it ahead of their timed loops, so this cost stays out of their results whichever
// of them runs first.
std::shared_ptr<Dataset_Binary_Seismic> openFolder()
{
    // A reference to the global, not a copy, so that the assignment below fills the pointer main
    // later resets.
    std::shared_ptr<Dataset_Binary_Seismic>& d = g_folderDataset;
    if (!d) {
        buildFolder(folder() + "/Seismic");
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", folder() + "/Seismic");
        c->value_set("Order", "Shot");
        d = std::make_shared<Dataset_Binary_Seismic>(geometry("Shot", kShots), geometry("Station", kTraces), c);
        d->threaded_load();
    }
    return d;
}

void BM_DatasetShotGather(benchmark::State& state)
{
    auto d = openFolder();
    int64_t shot = 0;
    // Shot ids cycle through 1000 to 1999, and pass 1001 asks for shot 1000 again. The pread
    // benchmark walks the ids in the same order.
    for (auto _ : state) benchmark::DoNotOptimize(d->gather_using_child_id(1000 + (shot++ % kShots), false, "Shot"));
    state.SetItemsProcessed(state.iterations());
}

void BM_PreadSameRanges(benchmark::State& state)
{
    // Called for its side effects: it makes sure that the gather file exists and that both range
    // maps are filled, even if a filter leaves this as the only benchmark run.
    openFolder();
    const int fd = ::open((folder() + "/Seismic/ShotGathers.data").c_str(), O_RDONLY);
    // One buffer serves every shot. A gather here has 48 x 500 samples, 48,000 bytes as int16,
    // which leaves ample room in 1 MiB for its headers.
    std::vector<uint8_t> buf(1 << 20);
    int64_t shot = 0;
    for (auto _ : state) {
        const int64_t id = 1000 + (shot++ % kShots);
        // The two map lookups are inside the timed part, so the figure is slightly more than the
        // bare system call.
        benchmark::DoNotOptimize(::pread(fd, buf.data(), size_t(g_counts[id]), off_t(g_offsets[id])));
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

// ---- XY flush over 10^7 rows ------------------------------------------------------

constexpr int64_t kFlushRows = 10000000;

// Released in main while its folder still exists: the dataset saves its
// table when it goes.
std::shared_ptr<Dataset_Binary_Seismic> g_flushDataset;

// Makes a ten-million-row dataset once and queues picks for it in memory. Later calls return the
// same object with the same queued picks, so the set-up is not repeated for each run.
std::shared_ptr<Dataset_Binary_Seismic> flushDataset()
{
    std::shared_ptr<Dataset_Binary_Seismic>& d = g_flushDataset;
    if (d) return d;
    const std::string f = folder() + "/Flush";
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(f)));
    {
        // The table object lives only in this block, so it is gone before a dataset is opened on
        // the same folder.
        DiskArray_Table t(VelmoraAppData::root_path_of(f + "/DiskTable"));
        t.column_add("ShotID", DiskType::Int32);
        t.column_add("StationID", DiskType::Int32);
        t.column_add("Pick_XY", DiskType::Float);
        // Rows are appended a million at a time, so only one chunk is held in memory. kFlushRows
        // must stay a multiple of the chunk, since each pass appends a full one.
        const int64_t chunk = 1000000;
        for (int64_t at = 0; at < kFlushRows; at += chunk) {
            auto rows = std::make_shared<Table>("Trace", chunk);
            const int32_t s = rows->column_add("ShotID", ColumnType::Int32);
            const int32_t r = rows->column_add("StationID", ColumnType::Int32);
            for (int64_t i = 0; i < chunk; ++i) {
                // Each shot covers 1000 consecutive rows. Row 7003 is shot 1000 + 7 = 1007 and
                // station 1000 + 3 = 1003; the last row is shot 10999, station 1999. Adding `at`
                // keeps the count running across chunks.
                rows->putInt32(uint64_t(i), s, int32_t(1000 + (at + i) / 1000));
                rows->putInt32(uint64_t(i), r, int32_t(1000 + (at + i) % 1000));
            }
            t.table_append(rows);
        }
        t.header_save();
    }
    VELMORA_SETUP(
        VelmoraFileSystem::instance().table_save(VelmoraAppData::root_path_of(f + "/shot.bin"), geometry("Shot", 10)));
    VELMORA_SETUP(VelmoraFileSystem::instance().table_save(VelmoraAppData::root_path_of(f + "/station.bin"),
                                                           geometry("Station", 10)));
    auto c = std::make_shared<DataStore>();
    c->value_set("Path", f);
    d = std::make_shared<Dataset_Binary_Seismic>(geometry("Shot", 10), geometry("Station", 10), c);
    d->threaded_load();
    // Names the pick column added to the disk table above; the two strings must agree.
    d->PickImport_XY_PickName = "Pick_XY";
    // Takes every 7th shot and every 3rd station, 1429 x 334 = 477,286 picks, so under 5 percent
    // of the rows get a value. A pick is the station's distance from 1000: station 1003 gets 3.
    for (int32_t shot = 1000; shot < 1000 + 10000; shot += 7) {
        auto x = std::make_shared<xyconn>();
        x->m_shotID = shot;
        for (int32_t st = 1000; st < 2000; st += 3) x->m_picks[st] = float(st - 1000);
        d->m_pickImportShots[shot] = x;
    }
    return d;
}

// The pick column the import hands over, written as one file: the merge
// writes each dataset's column so, once its journal holds it.
void BM_XYFlush(benchmark::State& state)
{
    auto d = flushDataset();
    const std::string f = folder() + "/picks.bin";
    for (auto _ : state) {
        // Holds one float for each table row, 40 MB, indexed by row number. It is allocated inside
        // the loop, so its cost counts as part of the flush.
        auto column = std::make_shared<Buffer>(static_cast<uint64_t>(kFlushRows) * sizeof(float));
        float* values = reinterpret_cast<float*>(column->data());
        d->pickImport_XY_picks([&](int64_t row, float pick, bool) {
            // The bounds check keeps a row number outside the table from writing past the column.
            if (row >= 0 && row < kFlushRows) values[row] = pick;
        });
        VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(f), column, false));
    }
}

// Writes the same 40 MB as the flush from an array filled beforehand. O_TRUNC empties the file at
// each pass, so a pass does not simply overwrite what the previous one left.
void BM_SequentialWrite(benchmark::State& state)
{
    const std::string f = folder() + "/plain.bin";
    std::vector<float> x(size_t(kFlushRows), 1.0f);
    for (auto _ : state) {
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, x.data(), x.size() * sizeof(float)));
        ::close(fd);
    }
}

// ---- building a binary dataset ----------------------------------------------------

struct BuildSize {
    // These defaults apply unless readBuildSize replaces them. Main puts the text form into the
    // ratio titles, so it has to read the option before it makes those strings.
    int32_t gathers = 2000, traces = 1000, samples = 1000;
    std::string text() const
    {
        return std::to_string(gathers) + " x " + std::to_string(traces) + " x " + std::to_string(samples);
    }
};
BuildSize g_build;
std::string g_buildFolder;
// Size of the last folder built, left by BM_BuildBinaryDataset for the sequential write that is
// registered after it. Zero means no build has run.
int64_t g_builtBytes = 0;

// Takes "--build_size=GxTxS" out of the arguments; false for a malformed one.
bool readBuildSize(int& argc, char** argv)
{
    const std::string flag = "--build_size=";
    // Next free slot in argv, starting after the program name. Arguments other than this flag are
    // moved down to it in order, and as it never passes i, nothing unread is overwritten.
    int out = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind(flag, 0) != 0) {
            argv[out++] = argv[i];
            continue;
        }
        BuildSize z;
        char x1 = 0, x2 = 0;
        int n = 0;
        // %n stores how many characters were consumed and is not counted in the result, so five
        // conversions are expected. Comparing that count with the string's length rejects trailing
        // text: "2000x1000x1000" consumes 14 characters and passes, while "2000x1000x1000k" is one
        // longer and fails.
        ok = std::sscanf(a.c_str() + flag.size(), "%d%c%d%c%d%n", &z.gathers, &x1, &z.traces, &x2, &z.samples, &n) == 5 &&
             x1 == 'x' && x2 == 'x' && a.size() == flag.size() + size_t(n) && z.gathers > 0 && z.traces > 0 &&
             z.samples >= 2 && z.samples <= 32767;
        // The global changes only on a valid value, so a rejected size leaves g_build as it was.
        if (ok) g_build = z;
    }
    argc = out;
    argv[argc] = nullptr;
    return ok;
}

// One shot gather of the build: stations 0 .. traces - 1 every 10 m along a
// line, first breaks at offset / 2000 m/s. `placeShot` moves it to shot i.
std::shared_ptr<Gather> buildGather()
{
    auto g = makeGather(g_build.traces, g_build.samples, 0);
    // The columns must be added before their indices are looked up below. Those with "Number" in
    // their name are added with 1 as the last argument and the others, PointIndex among them, with
    // 6.
    for (auto& [table, column] : std::vector<std::pair<const char*, const char*>>{
             {"Shot", "PointNumber"}, {"Shot", "LineNumber"}, {"Shot", "PointIndex"}, {"Shot", "Easting"},
             {"Shot", "Northing"}, {"Station", "PointNumber"}, {"Station", "LineNumber"}, {"Station", "PointIndex"},
             {"Station", "Easting"}, {"Station", "Northing"}, {"Trace", "Pick_User"}})
        g->headerIndexAdd(table, column, std::string(column).find("Number") != std::string::npos ? 1 : 6);
    const int32_t point = g->headerIndex("Station", "PointNumber"), e = g->headerIndex("Station", "Easting");
    const int32_t line = g->headerIndex("Station", "LineNumber"), index = g->headerIndex("Station", "PointIndex");
    const int32_t shotLine = g->headerIndex("Shot", "LineNumber"), shotIndex = g->headerIndex("Shot", "PointIndex");
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        auto t = g->getTrace(i, false);
        // Goes together with MaxTime in the build benchmark, which is 4.0 times the sample count:
        // 1000 samples give 4000.
        t->m_sampleInterval = 4.0f;
        t->setHeaderInt(point, i);
        t->setHeaderInt(line, 1);
        t->setHeaderInt(index, 1);
        t->setHeaderInt(shotLine, 2);
        t->setHeaderInt(shotIndex, 1);
        t->setHeader(e, 10.0 * i);
    }
    return g;
}

// Changes only the shot's point number, its position and the picks; samples, station headers and
// ShotID stay as buildGather left them. It reads the station eastings, so the gather must come
// from there.
void placeShot(Gather& g, int32_t shot)
{
    const int32_t point = g.headerIndex("Shot", "PointNumber"), e = g.headerIndex("Shot", "Easting");
    const int32_t n = g.headerIndex("Shot", "Northing"), pick = g.headerIndex("Trace", "Pick_User");
    const int32_t station = g.headerIndex("Station", "Easting");
    // Shots fill lines as long as the spread and 10 m apart, each shot midway between two station
    // positions. With 1000 traces, shot 3 is at (35, 0) and shot 1000 at (5, 10). The 5 m shift
    // keeps every offset at 5 m or more.
    const double x = 10.0 * (shot % g_build.traces) + 5.0, y = 10.0 * (shot / g_build.traces);
    for (int32_t i = 0; i < g.traceCount(); ++i) {
        Trace& t = *g.getTrace(i, false);
        t.setHeaderInt(point, shot);
        t.setHeader(e, x);
        t.setHeader(n, y);
        // Dividing metres by 2 gives milliseconds at 2000 m/s. For shot 3 the station at 100 m has
        // offset 65 m and a pick of 32.5.
        t.setHeader(pick, std::hypot(t.getHeader(station) - x, y) / 2.0);
    }
}

// Adds up file lengths in all subfolders. Directories themselves are not counted, so the sum is
// what a plain write of the same data would have to produce.
int64_t folderBytes(const std::string& folder)
{
    int64_t total = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(folder))
        if (f.is_regular_file()) total += int64_t(f.file_size());
    return total;
}

void BM_BuildBinaryDataset(benchmark::State& state)
{
    // One gather is reused for every shot and only its headers are rewritten, which keeps the
    // making of samples out of the timed loop. The header updates in placeShot are timed.
    auto g = buildGather();
    int64_t bytes = 0, n = 0;
    for (auto _ : state) {
        // A fresh name for each pass, so a build does not start in a folder used earlier in the
        // same run.
        const std::string f = g_buildFolder + "/Built" + std::to_string(n++);
        {
            // The block around the builder makes its destructor run while the clock is still on
            // and before the folder is measured and removed.
            SeismicDatasetBuilder b("DatasetMethod_Seismic", VelmoraAppData::root_path_of(f), "Shot", "Meters", true, 25.0);
            b.m_workerCount = int32_t(state.range(0));
            b.MaxTime = 4.0 * g_build.samples;
            for (int32_t i = 0; i < g_build.gathers; ++i) {
                placeShot(*g, i);
                b.add_gather(g);
            }
            if (!b.finish()) state.SkipWithError("the build failed");
        }
        // Measuring and deleting the folder are not part of a build, so the clock is stopped for
        // them. The size has to be read before the folder is removed.
        state.PauseTiming();
        bytes = folderBytes(f);
        g_builtBytes = bytes;
        VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(f));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// As many bytes as the built folder held, written in 4 MB blocks.
void BM_SequentialWriteBuiltBytes(benchmark::State& state)
{
    // If a filter skipped the build, the size is estimated from the gather shape. The defaults
    // give 2000 x (20 + 1000 x (28 + 2000)) = 4,056,040,000 bytes.
    const int64_t bytes = g_builtBytes > 0 ? g_builtBytes
                                           : int64_t(g_build.gathers) * (20 + int64_t(g_build.traces) *
                                                                                  (28 + 2 * int64_t(g_build.samples)));
    const std::string f = g_buildFolder + "/plain.bin";
    std::vector<char> block(size_t(4) << 20, 1);
    for (auto _ : state) {
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int64_t left = bytes; left > 0;) {
            // The last block is cut to what remains, so the file gets exactly `bytes` bytes even
            // when that is no multiple of 4 MB.
            const auto k = size_t(std::min<int64_t>(left, int64_t(block.size())));
            if (::write(fd, block.data(), k) != ssize_t(k)) state.SkipWithError("write failed");
            left -= int64_t(k);
        }
        ::close(fd);
        state.PauseTiming();
        ::unlink(f.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_BlobEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobDecodeNewTraces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInt16Loop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFloats)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasetShotGather)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreadSameRanges)->Unit(benchmark::kMicrosecond);
// A fixed iteration count becomes part of the benchmark's reported name, as "/iterations:2".
// Changing it here means changing the matching suffix in main, or the ratio no longer finds its
// runs.
BENCHMARK(BM_XYFlush)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SequentialWrite)->Unit(benchmark::kMillisecond)->Iterations(2);
// The Arg is the worker count handed to the builder. One iteration each, because a single default
// build already writes about 4 GB.
BENCHMARK(BM_BuildBinaryDataset)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SequentialWriteBuiltBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // Both temporary folders belong to main and are deleted when it returns, so anything that
    // still uses them must be released before that.
    QTemporaryDir dir;
    folder() = dir.path().toStdString();
    // The run's own home; the folder is the data root, since datasets are
    // opened only inside one.
    setenv("HOME", folder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder() + "/.config").c_str(), 1);
    VelmoraAppData::instance(folder());
    QTemporaryDir buildDir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    g_buildFolder = buildDir.path().toStdString();
    // Runs before runWithRatios gets the arguments, so the option is already taken out of them by
    // then. The result is kept and reported in beforeRuns.
    const bool sizeOk = readBuildSize(argc, argv);
    // Suffixes that the benchmark library adds to the names of runs with a fixed iteration count.
    // The names below must match the reported ones exactly, the Arg before the suffix.
    const std::string twice = "/iterations:2", once = "/iterations:1";
    RatioSteps steps;
    steps.beforeRuns = [sizeOk] {
        if (!sizeOk) std::fprintf(stderr, "--build_size must be GATHERSxTRACESxSAMPLES\n");
        std::printf("dataset build: %s (gathers x traces x samples)\n", g_build.text().c_str());
        return sizeOk;
    };
    const std::string build = "build " + g_build.text();
    const int code = runWithRatios(argc, argv,
                         {
                             {"encode 240 x 2000 vs plain int16 loop", "BM_BlobEncode/0", "BM_PlainInt16Loop/0"},
                             {"encode 2000 x 1500 vs plain int16 loop", "BM_BlobEncode/1", "BM_PlainInt16Loop/1"},
                             {"encode 240 x 2000 vs memcpy", "BM_BlobEncode/0", "BM_MemcpyFloats/0"},
                             {"encode 2000 x 1500 vs memcpy", "BM_BlobEncode/1", "BM_MemcpyFloats/1"},
                             {"decode 240 x 2000 vs plain int16 loop", "BM_BlobDecode/0", "BM_PlainInt16Loop/0"},
                             {"decode 2000 x 1500 vs plain int16 loop", "BM_BlobDecode/1", "BM_PlainInt16Loop/1"},
                             {"decode 240 x 2000 vs memcpy", "BM_BlobDecode/0", "BM_MemcpyFloats/0"},
                             {"decode 2000 x 1500 vs memcpy", "BM_BlobDecode/1", "BM_MemcpyFloats/1"},
                             {"decode into new traces 240 x 2000 vs memcpy", "BM_BlobDecodeNewTraces/0",
                              "BM_MemcpyFloats/0"},
                             {"decode into new traces 2000 x 1500 vs memcpy", "BM_BlobDecodeNewTraces/1",
                              "BM_MemcpyFloats/1"},
                             {"shot gather from folder vs pread of its blob", "BM_DatasetShotGather",
                              "BM_PreadSameRanges"},
                             {"XY flush 10^7 rows vs sequential write", "BM_XYFlush" + twice,
                              "BM_SequentialWrite" + twice},
                             {build + ", 4 workers vs sequential write of its bytes", "BM_BuildBinaryDataset/4" + once,
                              "BM_SequentialWriteBuiltBytes" + once},
                             {build + ", 16 workers vs sequential write of its bytes",
                              "BM_BuildBinaryDataset/16" + once, "BM_SequentialWriteBuiltBytes" + once},
                             {build + ", 4 workers vs 16 workers", "BM_BuildBinaryDataset/4" + once,
                              "BM_BuildBinaryDataset/16" + once},
                         },
                         kRatioTitle, steps);
    // The datasets are globals and would otherwise outlive `dir`, whose folder is deleted when
    // main returns.
    g_flushDataset.reset();
    g_folderDataset.reset();
    return code;
}
