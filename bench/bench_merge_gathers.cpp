// Gathers and analysis tables of a merge across its connections, each side by
// side with a plain read of the bytes beneath it:
// - the merged shot gather of 1000 traces x 1000 samples held by 1, 2, 4 and
//   8 binary datasets (the traces split evenly, one thread per dataset)
//   against pread of the same gather blobs, one file after the other;
// - the delay-time analysis tables of 10^7 traces (one column-file dataset,
//   or four of a quarter each) against a sequential read of the four column
//   files the extraction reads (ShotID, StationID, Killed, Pick_User).
// All files live in one temporary folder (on /dev/shm where there is one),
// which is also the data root, and are in the page cache for both sides.
// "--analysis_rows=N" sets the trace count of the second part.
#include "bench/ratioreporter.h"

#include "data/DelayTime/branch.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/disktable_base.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/Shared/columnfile_dataset_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Tarnwick;

namespace {

// Function-local static, filled by main before a benchmark runs. The path builders below start
// from it, so a call made earlier would give paths from the file system root, such as "/Data_2_0".
std::string& root()
{
    static std::string path;
    return path;
}

// ---- merged shot gathers ------------------------------------------------------------

constexpr int32_t kGatherTraces = 1000;
// With 1000 traces this makes 10^6 samples in the merged gather, however many datasets it is split
// over.
constexpr int32_t kGatherSamples = 1000;
constexpr int64_t kMergeShot = 1000;

// The connection count is part of the name because the same traces are split differently for each
// count: Data_2_0 holds traces 0 to 499, Data_4_0 traces 0 to 249. Both sets exist side by side in
// one run.
std::string datasetFolder(int connections, int c)
{
    return root() + "/Data_" + std::to_string(connections) + "_" + std::to_string(c);
}

// Dataset c of `connections`: traces c n .. (c + 1) n - 1 of the one shot
// (child 10, merge 1000), trace i at station child 20 + i of 1000.
void writeGatherDataset(const std::string& folder, int32_t first, int32_t traces)
{
    // Builds by hand the files of one dataset folder: the trace table, the shot and station
    // points, the information record, then the gather blob with its two lookups. The folder has to
    // exist before the first of them is saved.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
    {
        // The inner scope ends the disk table's life as soon as its rows, header and lookup are
        // done, before the other files of the folder are written.
        DiskArray_Table t(VelmoraAppData::root_path_of(folder + "/DiskTable"));
        t.column_add("ShotID", DiskType::Int32);
        t.column_add("StationID", DiskType::Int32);
        t.column_add("Pick_User", DiskType::Float);
        auto rows = std::make_shared<Table>("Trace", traces);
        const int32_t s = rows->column_add("ShotID", ColumnType::Int32);
        const int32_t r = rows->column_add("StationID", ColumnType::Int32);
        const int32_t p = rows->column_add("Pick_User", ColumnType::Float);
        for (int32_t i = 0; i < traces; ++i) {
            rows->putInt32(uint64_t(i), s, 10);
            // Station IDs run on across datasets, so that no two datasets hold the same receiver.
            // With 4 connections dataset 1 has first = 250 and writes stations 270 to 519.
            rows->putInt32(uint64_t(i), r, 20 + first + i);
            rows->putFloat(uint64_t(i), p, 100.0f + float(i));
        }
        t.table_append(rows);
        t.header_save();
        t.lookup_generate();
    }
    VELMORA_SETUP(
        fs.table_save(VelmoraAppData::root_path_of(folder + "/shot.bin"), Tarnwick::Test::pointTable("Shot", 10, 1)));
    // The station table lists the stations of the full gather, 20 to 1019, even where this dataset
    // has traces at a part of them.
    VELMORA_SETUP(fs.table_save(VelmoraAppData::root_path_of(folder + "/station.bin"),
                                Tarnwick::Test::pointTable("Station", 20, kGatherTraces)));
    auto info = std::make_shared<DataStore>();
    info->value_set("Order", "Shot");
    info->value_set("HasSeismic", "1");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/information"), info));

    auto g = std::make_shared<Gather>();
    // The indices returned here are used for the header writes of each trace below. ShotID and
    // StationID must carry the same values as the rows of the disk table above, trace by trace.
    const int32_t sh = g->headerIndexAdd("Trace", "ShotID", 3);
    const int32_t st = g->headerIndexAdd("Trace", "StationID", 3);
    const int32_t co = g->headerIndexAdd("Trace", "Counter", 3);
    std::vector<float> x(static_cast<size_t>(kGatherSamples));
    for (int32_t i = 0; i < traces; ++i) {
        // The frequency grows with the trace's place in the full gather, so traces differ within
        // and across datasets. The largest product, 999 * 1000, fits easily in an int32_t.
        for (int32_t k = 0; k < kGatherSamples; ++k) x[size_t(k)] = std::sin(0.01f * float(k * (first + i + 1)));
        auto t = g->getTrace(i, true);
        t->m_sampleInterval = 2.0f;
        t->setSamples(kGatherSamples, x.data(), true);
        t->setHeaderInt64(sh, 10);
        t->setHeaderInt64(st, 20 + first + i);
        // Unlike the station, the counter restarts at 0 in each dataset.
        t->setHeaderInt64(co, i);
    }
    auto b = std::make_shared<Buffer>(1 << 20);
    Gather::prestack_gather_write(g, b, "Shot");
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/ShotGathers.data"), b, true));
    // The data file is one blob, that of shot 10, so it starts at offset 0 and its byte count is
    // the buffer's position after the write. BM_PreadBlobs relies on the same layout when it reads
    // the whole file as the gather.
    Tarnwick::Test::writeLookup(folder + "/ShotGathers.lookup_offset", {{10, 0}});
    Tarnwick::Test::writeLookup(folder + "/ShotGathers.lookup_count", {{10, int64_t(b->position())}});
}

// Merges by connection count, released before the folder goes.
using Merges = std::map<int, std::shared_ptr<Program_Merge>>;
// Kept in a function-local static because the benchmark library may enter a benchmark function
// several times to settle its iteration count. The files are then written once per connection
// count, outside the timed loops.
Merges& gatherMerges()
{
    static Merges merges;
    return merges;
}
// Separate from gatherMerges because both maps use the connection count as key, and 1 and 4 occur
// in both.
Merges& analysisMerges()
{
    static Merges merges;
    return merges;
}

// The merge "Gathers_<k>" over k datasets, opened from its folder.
std::shared_ptr<Program_Merge> gatherMerge(int connections)
{
    // operator[] inserts a null pointer for a new count, and the reference stays valid while the
    // map grows, so the assignment at the end of this function fills the cache entry itself.
    auto& merge = gatherMerges()[connections];
    if (merge) return merge;
    const std::string name = "Gathers_" + std::to_string(connections);
    {
        // This constructor makes the merge with its points. The object is gone at the closing
        // brace, before the connection records are written, and the merge used for timing is then
        // opened by name with those records in place.
        Program_Merge created(name, VelmoraAppData::data_root(root()), Tarnwick::Test::pointTable("Shot", int32_t(kMergeShot), 1),
                              Tarnwick::Test::pointTable("Station", 2000, kGatherTraces));
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string records = root() + "/Merges/" + name + "/DatasetConnections";
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(records)));
    // The connection count must divide 1000: with 8 there are 125 traces in each dataset. With 3
    // the division would give 333, one trace would be lost and BM_MergedShotGather would report
    // missed traces.
    const int32_t n = kGatherTraces / connections;
    for (int c = 0; c < connections; ++c) {
        writeGatherDataset(datasetFolder(connections, c), c * n, n);
        auto r = std::make_shared<DataStore>();
        r->value_set("Path", datasetFolder(connections, c));
        // The ID in the record and the one in the file name below must be changed together; both
        // are 1000 + c.
        r->value_set("ConnectionID", std::to_string(1000 + c));
        r->value_set("Order", "Shot");
        r->value_set("DatasetMethod", Hdr::DatasetMethod_Seismic);
        VELMORA_SETUP(fs.dataStore_save(
            VelmoraAppData::root_path_of(records + "/id_" + std::to_string(1000 + c) + ".connection"), r));
    }
    merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root()), false, -9999);
    return merge;
}

void BM_MergedShotGather(benchmark::State& state)
{
    // Setup happens here, before the loop, so writing and opening the datasets is not part of the
    // measured time.
    const auto merge = gatherMerge(int(state.range(0)));
    std::vector<std::string> names;
    for (auto _ : state) {
        // A fresh gather for each iteration keeps traces of the previous one from satisfying the
        // count check below. Its allocation and release are part of the timed work.
        auto g = std::make_shared<Gather>();
        merge->gather(g, kMergeShot, "Shot", true, names, true);
        if (g->traceCount() != kGatherTraces) state.SkipWithError("traces missed");
        benchmark::DoNotOptimize(g->getTrace(0, false));
    }
    state.SetItemsProcessed(state.iterations() * kGatherTraces);
}

// The same blobs with pread, dataset after dataset.
void BM_PreadBlobs(benchmark::State& state)
{
    const int connections = int(state.range(0));
    // Called for its effect on disk: it writes the blobs if the merged benchmark has not run yet,
    // for example when a filter selects this one alone.
    gatherMerge(connections);
    std::vector<int> files;
    std::vector<size_t> sizes;
    for (int c = 0; c < connections; ++c) {
        const std::string path = datasetFolder(connections, c) + "/ShotGathers.data";
        files.push_back(::open(path.c_str(), O_RDONLY));
        sizes.push_back(size_t(VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(path))));
    }
    // The blobs are laid end to end in this buffer, so their sizes together must stay within 4
    // MiB, 4194304 bytes. The samples alone, as 4-byte floats, come to 4000000.
    std::vector<uint8_t> buffer(size_t(4) << 20);
    for (auto _ : state) {
        size_t at = 0;
        for (size_t c = 0; c < files.size(); ++c) {
            // pread takes its offset as an argument and leaves the file position alone, so the
            // descriptors can be opened once and read again from 0 in each iteration. A short read
            // counts as an error as well.
            if (::pread(files[c], buffer.data() + at, sizes[c], 0) != ssize_t(sizes[c])) state.SkipWithError("read");
            at += sizes[c];
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    for (int fd : files) ::close(fd);
    state.SetItemsProcessed(state.iterations() * kGatherTraces);
}

// ---- analysis tables ------------------------------------------------------------------

int64_t g_rows = 10000000;  // 10^7
// As this equals kStations, the division and remainder in writeAnalysisTable pair a shot with each
// station once before the next shot begins.
constexpr int32_t kTracesPerShot = 1000;
constexpr int32_t kStations = 1000;
// Rows are handed to the disk table in batches of this size, which bounds the memory needed
// however large g_rows is.
constexpr int64_t kBatchRows = 100000;
// The order matters: writeAnalysisTable uses the position as the column index in its put calls and
// makes the first three Int32 and the last Float. BM_SequentialColumns uses the same names as file
// names.
const char* const kColumns[] = {"ShotID", "StationID", "Killed", "Pick_User"};

std::string analysisTable(int connections, int c)
{
    return root() + "/Analysis_" + std::to_string(connections) + "_" + std::to_string(c);
}

// Rows of one dataset: shot g / 1000 + 1 (child), station g % 1000 + 1,
// picks from 10 to 498.
bool writeAnalysisTable(const std::string& path, int64_t rows)
{
    auto disk = std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(path));
    for (int c = 0; c < 3; ++c) disk->column_add(kColumns[c], DiskType::Int32);
    disk->column_add(kColumns[3], DiskType::Float);
    auto batch = std::make_shared<Table>(Hdr::Trace, kBatchRows);
    for (int c = 0; c < 3; ++c) batch->column_add(kColumns[c], ColumnType::Int32);
    batch->column_add(kColumns[3], ColumnType::Float);
    for (int64_t first = 0; first < rows; first += kBatchRows) {
        // The last batch may be shorter: 250000 rows give batches of 100000, 100000 and 50000. The
        // row count is set before filling, so stale rows of the previous batch are not appended
        // again.
        const int64_t n = std::min(kBatchRows, rows - first);
        batch->set_row_count(n);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t g = first + i;
            const auto r = uint64_t(i);
            // Row g = 1000 becomes shot 2, station 1 with pick 10 + 23 * 0.5 = 21.5, since 1000 %
            // 977 is 23. IDs start at 1, matching the keys of the connection maps in
            // analysisMerge.
            batch->putInt32(r, 0, int32_t(g / kTracesPerShot + 1));
            batch->putInt32(r, 1, int32_t(g % kStations + 1));
            batch->putInt32(r, 2, 0);
            batch->putFloat(r, 3, 10.0f + float(g % 977) * 0.5f);
        }
        disk->table_append(batch);
    }
    // The header is saved after the last append. analysisMerge opens the same path through a new
    // DiskArray_Table, so the table must be complete on disk when this function returns.
    disk->header_save();
    return disk->m_totalRows == rows;
}

// Lays the points on a west-east line at one northing, with IDs from 10001. These are the merge's
// IDs, which the maps in analysisMerge must hit.
std::shared_ptr<Table> points(const char* name, int64_t count, double spacing, double northing)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(std::string(name) + "ID", ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    for (int64_t i = 0; i < count; ++i) {
        const auto r = uint64_t(i);
        t->putInt32(r, id, int32_t(10001 + i));
        t->putDouble(r, e, spacing * double(i));
        t->putDouble(r, n, northing);
    }
    return t;
}

// The merge "Analysis_<k>": its shots 10001 .. in dataset order, stations
// 10001 .. 11000; dataset c numbers its shots from 1 and has them from
// 10001 + c S on.
std::shared_ptr<Program_Merge> analysisMerge(int connections)
{
    auto& merge = analysisMerges()[connections];
    if (merge) return merge;
    const int64_t rows = g_rows / connections;
    // Rounded up so that a last, partly filled shot still gets a point: 2500000 rows give 2500
    // shots, 1500 rows give 2.
    const int64_t shotsEach = (rows + kTracesPerShot - 1) / kTracesPerShot;
    const std::string name = "Analysis_" + std::to_string(connections);
    merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root()), points(Hdr::Shot, shotsEach * connections, 25.0, 0.0),
                                            points(Hdr::Station, kStations, 50.0, 400.0));
    std::map<int32_t, int32_t> stations;
    // One map serves the datasets alike: they share the 1000 stations, while their shots are kept
    // apart below.
    for (int32_t i = 1; i <= kStations; ++i) stations[i] = 10000 + i;
    for (int c = 0; c < connections; ++c) {
        if (!writeAnalysisTable(analysisTable(connections, c), rows)) return nullptr;
        auto d = std::make_shared<Tarnwick::Test::ColumnFileDataset>(
            std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(analysisTable(connections, c))), 1000 + c);
        std::map<int32_t, int32_t> shots;
        // Dataset c gets its own block of merge shots. With 4 connections and 10^7 rows, shot 1 of
        // dataset 1 becomes 10000 + 2500 + 1 = 12501, right after the last shot of dataset 0.
        for (int32_t i = 1; i <= shotsEach; ++i) shots[i] = int32_t(10000 + c * shotsEach + i);
        d->ShotConn = Tarnwick::Test::ColumnFileDataset::connection(Hdr::Shot, shots);
        d->StationConn = Tarnwick::Test::ColumnFileDataset::connection(Hdr::Station, stations);
        // Here the connections are put straight into the open merge, where gatherMerge has them
        // read from connection records.
        merge->m_connections.push_back(d);
    }
    return merge;
}

// One refractor over every offset: each trace lies on it.
std::shared_ptr<Branch> oneRefractor()
{
    auto branch = std::make_shared<Branch>();
    auto location = std::make_shared<BranchLocation>(100000.0, 200.0);
    // Flag and offset limits are set at the same index, 1. With the default row count the farthest
    // shot lies at 249975 m, so offsets stay far below the upper limit and the row check in
    // BM_DiskTableDt can expect the full count.
    location->m_flags->set(1, true);
    location->m_minOffset->set(uint64_t(1), 0.0f);
    location->m_maxOffset->set(uint64_t(1), 1e9f);
    branch->m_list.push_back(location);
    return branch;
}

void BM_DiskTableDt(benchmark::State& state)
{
    const auto merge = analysisMerge(int(state.range(0)));
    if (!merge) {
        state.SkipWithError("tables not written");
        return;
    }
    const auto branch = oneRefractor();
    // Dividing first gives the rows really written: 10000001 traces over 4 connections make 4
    // tables of 2500000, so 10000000 are expected.
    const int64_t expected = g_rows / state.range(0) * state.range(0);
    for (auto _ : state) {
        std::vector<std::shared_ptr<DiskTable_Base>> tables;
        merge->disk_table_dt(tables, "Pick_User", 1, branch);
        int64_t rows = 0;
        // An empty entry in the result counts as no rows, so a connection without a table shows up
        // as missed rows and not as a null access.
        for (const auto& t : tables) rows += t ? t->m_totalRows : 0;
        if (rows != expected) state.SkipWithError("rows missed");
        // Releasing the tables removes their scratch folders.
        state.PauseTiming();
        tables.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * expected);
}

// The four column files of the one-dataset table, front to back, in reads of
// one column window.
void BM_SequentialColumns(benchmark::State& state)
{
    // Also makes sure that the one-dataset table exists, whichever benchmarks were selected.
    if (!analysisMerge(1)) {
        state.SkipWithError("tables not written");
        return;
    }
    std::vector<char> window(size_t(DiskArray_Buffer::kWindowRows * DiskArray_Buffer::kElementBytes));
    // Taking a byte of each window into a sum that is handed to DoNotOptimize keeps the reads'
    // results in use.
    int64_t sum = 0;
    for (auto _ : state) {
        for (const char* name : kColumns) {
            // Depends on the disk table keeping one file per column, named after it, under
            // "Columns".
            const std::string path = analysisTable(1, 0) + "/Columns/" + name;
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) state.SkipWithError("open");
            while (::read(fd, window.data(), window.size()) > 0) sum += window[0];
            ::close(fd);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * g_rows);
}

// The merges are timed by wall clock because the library's default CPU time covers the main thread
// alone, and the gathers are read with one thread per dataset.
BENCHMARK(BM_MergedShotGather)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreadBlobs)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
// A fixed iteration count becomes part of the benchmark's name. Changing it here means changing
// the suffixes in main, or the ratios no longer find their runs.
BENCHMARK(BM_DiskTableDt)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SequentialColumns)->Unit(benchmark::kMillisecond)->Iterations(3);

// Takes "--analysis_rows=N" out of the arguments.
void readRows(int& argc, char** argv)
{
    const char* flag = "--analysis_rows=";
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        // The program name at index 0 is kept untested. A value below 1000, or text that atoll
        // reads as 0, leaves the default row count in place, but the argument is removed all the
        // same.
        if (i > 0 && std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            const long long n = std::atoll(argv[i] + std::strlen(flag));
            if (n >= 1000) g_rows = n;
            continue;
        }
        // Compacts in place: kept is at most i, so no argument is overwritten before it has been
        // looked at.
        argv[kept++] = argv[i];
    }
    argc = kept;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the ratio labels below, which print g_rows.
    readRows(argc, argv);
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    // Must be set before VelmoraAppData::instance receives it and before a fixture builds a path
    // from it.
    root() = dir.path().toStdString();
    // The temporary folder is the data root and the home: nothing reaches the
    // user's own.
    setenv("HOME", root().c_str(), 1);
    setenv("XDG_CONFIG_HOME", root().c_str(), 1);
    VelmoraAppData::instance(root());
    interleaveRepetitions(argc, argv);
    // These suffixes repeat what the library appends for Iterations(2) with UseRealTime, and for
    // Iterations(3).
    const std::string dt = "/iterations:2/real_time", seq = "/iterations:3";
    std::vector<Ratio> ratios;
    for (int k : {1, 2, 4, 8})
        ratios.push_back({"shot gather 1000 x 1000 from " + std::to_string(k) + " connection(s) vs pread of the blobs",
                          "BM_MergedShotGather/" + std::to_string(k) + "/real_time", "BM_PreadBlobs/" + std::to_string(k)});
    ratios.push_back({"shot gather from 8 connections vs from 1", "BM_MergedShotGather/8/real_time",
                      "BM_MergedShotGather/1/real_time"});
    const std::string rows = std::to_string(g_rows);
    ratios.push_back({"delay-time tables of " + rows + " traces, 1 connection, vs sequential read",
                      "BM_DiskTableDt/1" + dt, "BM_SequentialColumns" + seq});
    ratios.push_back({"delay-time tables of " + rows + " traces, 4 connections, vs sequential read",
                      "BM_DiskTableDt/4" + dt, "BM_SequentialColumns" + seq});
    const int code = runWithRatios(argc, argv, ratios);
    // The maps are static and would outlive dir, whose destructor removes the folder. Clearing
    // them here releases the merges while their files still exist.
    gatherMerges().clear();
    analysisMerges().clear();
    return code;
}
