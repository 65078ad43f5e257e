// Shot gathers read from a SQLite dataset file against the binary dataset
// folder holding the same gathers: 1000 shots of 1000 traces of 500 samples,
// 10^6 trace rows (Counter, ShotID, StationID, Pick_User). Both are written
// through the datasets' own gather appends, with the blobs of
// SqliteShared::gather_table_append, and read back through fresh dataset
// objects, each gather with its trace rows joined as the datasets serve them.
// The SQLite trace table gets an index on ShotID, the counterpart of the
// binary trace table's ShotID lookup; without it every gather would scan all
// 10^6 rows. Files live in one temporary folder (in /dev/shm where there is
// one), so both read from memory. The gathers are read in turn, shot after
// shot; the repetitions of the two are interleaved and the ratio of the
// medians is printed after the runs. The floor of the SQLite side is a bare
// libsqlite3 select of the same blobs by ID. A dataset's open, with and
// without the full page check of its file, is measured against a raw read
// of the whole file.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/dataset_sqlite.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kShots = 1000, kTraces = 1000, kSamples = 500;
constexpr int32_t kFirstShot = 1000, kFirstStation = 5000;
constexpr int64_t kRows = int64_t(kShots) * kTraces;

std::string& folder()
{
    static std::string path;
    return path;
}

std::string binaryPath() { return folder() + "/Binary"; }
std::string sqlitePath() { return folder() + "/Survey.db"; }

std::shared_ptr<Table> shots() { return benchPointTable("Shot", kFirstShot, kShots); }
std::shared_ptr<Table> stations() { return benchPointTable("Station", kFirstStation, kTraces); }

// Row r: shot r / kTraces, station r % kTraces, Counter r.
std::shared_ptr<Table> traceRows()
{
    auto t = std::make_shared<Table>("Trace", kRows);
    const int32_t c = t->column_add("Counter", ColumnType::Int64);
    const int32_t s = t->column_add("ShotID", ColumnType::Int32);
    const int32_t r = t->column_add("StationID", ColumnType::Int32);
    const int32_t p = t->column_add("Pick_User", ColumnType::Float);
    for (int64_t i = 0; i < kRows; ++i) {
        const auto u = uint64_t(i);
        t->putInt64(u, c, i);
        t->putInt32(u, s, int32_t(kFirstShot + i / kTraces));
        t->putInt32(u, r, int32_t(kFirstStation + i % kTraces));
        t->putFloat(u, p, 100.0f + float(i % kTraces) * 0.5f);
    }
    return t;
}

std::shared_ptr<DataStore> connection(const std::string& path)
{
    auto c = std::make_shared<DataStore>();
    c->value_set("Path", path);
    c->value_set("ConnectionID", "7");
    c->value_set("Order", "Shot");
    return c;
}

// One gather whose shot ID and counters are rewritten for every shot.
class GatherSource {
public:
    GatherSource() : m_gather(std::make_shared<Gather>())
    {
        m_shot = m_gather->headerIndexAdd("Trace", "ShotID", 3);
        const int32_t station = m_gather->headerIndexAdd("Trace", "StationID", 3);
        m_counter = m_gather->headerIndexAdd("Trace", "Counter", 3);
        std::vector<float> x(static_cast<size_t>(kSamples));
        for (int32_t i = 0; i < kTraces; ++i) {
            for (int32_t k = 0; k < kSamples; ++k) x[size_t(k)] = std::sin(0.01f * float(k * (i % 50 + 1)));
            auto t = m_gather->getTrace(i, true);
            t->m_sampleInterval = 4.0f;
            t->setSamples(kSamples, x.data(), true);
            t->setHeaderInt64(station, kFirstStation + i);
        }
    }
    // The blob of shot s (0-based).
    std::shared_ptr<Buffer> blob(int32_t s)
    {
        for (int32_t i = 0; i < kTraces; ++i) {
            auto t = m_gather->getTrace(i, false);
            t->setHeaderInt64(m_shot, kFirstShot + s);
            t->setHeaderInt64(m_counter, int64_t(s) * kTraces + i);
        }
        m_blob->m_position = 0;
        SqliteShared::instance().gather_table_append(m_gather, m_blob, "Shot");
        return m_blob;
    }

private:
    std::shared_ptr<Gather> m_gather;
    std::shared_ptr<Buffer> m_blob = std::make_shared<Buffer>(1 << 20);
    int32_t m_shot = -1, m_counter = -1;
};

void buildDatasets()
{
    const auto start = std::chrono::steady_clock::now();
    auto rows = traceRows();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();

    // The binary folder: disk trace table with its lookups, geometry.
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(binaryPath())));
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(binaryPath() + "/DiskTable"));
        t.column_add("Counter", DiskType::Int64);
        t.column_add("ShotID", DiskType::Int32);
        t.column_add("StationID", DiskType::Int32);
        t.column_add("Pick_User", DiskType::Float);
        t.table_append(rows);
        t.header_save();
        t.lookup_generate();
    }
    VELMORA_SETUP(fs.table_save(VelmoraAppData::root_path_of(binaryPath() + "/shot.bin"), shots()));
    VELMORA_SETUP(fs.table_save(VelmoraAppData::root_path_of(binaryPath() + "/station.bin"), stations()));

    // The database: trace table with an index on ShotID, geometry, information.
    SqliteShared& sql = SqliteShared::instance();
    VELMORA_SETUP(sql.createTable(VelmoraAppData::root_path_of(sqlitePath()), rows, true));
    sql.createIndex(VelmoraAppData::root_path_of(sqlitePath()), "Trace", "ShotID");
    VELMORA_SETUP(sql.createTable(VelmoraAppData::root_path_of(sqlitePath()), shots(), true));
    VELMORA_SETUP(sql.createTable(VelmoraAppData::root_path_of(sqlitePath()), stations(), true));
    auto info = std::make_shared<DataStore>();
    info->value_set("Order", "Shot");
    VELMORA_SETUP(sql.buffer_label_write_datastore(VelmoraAppData::root_path_of(sqlitePath()), "Buffer", "Information", info));
    rows.reset();

    // The same blobs into both, through the datasets' own appends.
    Dataset_Binary_Seismic binary(shots(), stations(), connection(binaryPath()));
    binary.threaded_load();
    Dataset_Sqlite database(shots(), stations(), connection(sqlitePath()));
    database.threaded_load();
    binary.gather_append_prep("Shot");
    database.gather_append_prep("Shot");
    GatherSource source;
    for (int32_t s = 0; s < kShots; ++s) {
        auto b = source.blob(s);
        VELMORA_SETUP(binary.gather_append(kFirstShot + s, "Shot", b));
        VELMORA_SETUP(database.gather_append(kFirstShot + s, "Shot", b));
    }
    VELMORA_SETUP(binary.gather_append_finish("Shot"));
    VELMORA_SETUP(database.gather_append_finish("Shot"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("datasets of %d gathers x %d traces x %d samples written in %.1f s (folder %.0f MB, file %.0f MB)\n",
                kShots, kTraces, kSamples, seconds,
                double(fs.file_size(VelmoraAppData::root_path_of(binaryPath() + "/ShotGathers.data"))) / 1e6,
                double(fs.file_size(VelmoraAppData::root_path_of(sqlitePath()))) / 1e6);
}

// Opened once, after the writes, and closed before the folder goes.
std::shared_ptr<Dataset_Binary_Seismic> g_binary;
std::shared_ptr<Dataset_Sqlite> g_sqlite;

std::shared_ptr<Dataset_Binary_Seismic> binaryDataset()
{
    if (!g_binary) {
        g_binary = std::make_shared<Dataset_Binary_Seismic>(shots(), stations(), connection(binaryPath()));
        g_binary->threaded_load();
    }
    return g_binary;
}

std::shared_ptr<Dataset_Sqlite> sqliteDataset()
{
    if (!g_sqlite) {
        g_sqlite = std::make_shared<Dataset_Sqlite>(shots(), stations(), connection(sqlitePath()));
        g_sqlite->threaded_load();
    }
    return g_sqlite;
}

std::vector<int64_t> headers(const std::shared_ptr<Gather>& g, const char* column)
{
    std::vector<int64_t> out;
    const int32_t slot = g->headerIndex("Trace", column);
    for (int32_t i = 0; slot >= 0 && i < g->traceCount(); ++i) out.push_back(g->getTrace(i, false)->getHeaderInt64(slot));
    return out;
}

// Both serve the same gathers: trace count, joined headers and samples.
bool sameGathers()
{
    auto b = binaryDataset();
    auto q = sqliteDataset();
    if (!b->m_loaded || !q->m_loaded) {
        std::fprintf(stderr, "a dataset did not load\n");
        return false;
    }
    for (int64_t shot : {int64_t(kFirstShot), int64_t(kFirstShot + 517), int64_t(kFirstShot + kShots - 1)}) {
        auto x = b->gather_using_child_id(shot, true, "Shot");
        auto y = q->gather(shot, true, "Shot");
        bool same = x->traceCount() == kTraces && y->traceCount() == kTraces;
        for (const char* column : {"ShotID", "StationID", "Counter", "Pick_User", "ConnectionID"})
            same = same && !headers(x, column).empty() && headers(x, column) == headers(y, column);
        for (int32_t i = 0; same && i < kTraces; i += 97) {
            auto sx = x->getTrace(i, false)->getSamples();
            auto sy = y->getTrace(i, false)->getSamples();
            for (int32_t k = 0; same && k < kSamples; ++k) same = sx->get(k) == sy->get(k);
        }
        if (!same) {
            std::fprintf(stderr, "shot %lld: the datasets serve different gathers (%d and %d traces)\n",
                         static_cast<long long>(shot), x->traceCount(), y->traceCount());
            return false;
        }
    }
    return true;
}

void BM_SqliteDatasetShotGather(benchmark::State& state)
{
    auto d = sqliteDataset();
    int64_t shot = 0;
    for (auto _ : state) {
        auto g = d->gather(kFirstShot + (shot++ % kShots), true, "Shot");
        if (g->traceCount() != kTraces) state.SkipWithError("short gather");
        benchmark::DoNotOptimize(g);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BinaryDatasetShotGather(benchmark::State& state)
{
    auto d = binaryDataset();
    int64_t shot = 0;
    for (auto _ : state) {
        auto g = d->gather_using_child_id(kFirstShot + (shot++ % kShots), true, "Shot");
        if (g->traceCount() != kTraces) state.SkipWithError("short gather");
        benchmark::DoNotOptimize(g);
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor of the SQLite side: the same gather blobs selected by ID through
// one prepared statement of bare libsqlite3 on the same file, their bytes
// copied out.
void BM_RawSqliteBlobSelect(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_open_v2(sqlitePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT Data FROM ShotGather WHERE ID = ?", -1, &select, nullptr) != SQLITE_OK) {
        state.SkipWithError(db ? sqlite3_errmsg(db) : "no database");
        sqlite3_close(db);
        return;
    }
    std::vector<char> bytes;
    int64_t shot = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(select, 1, kFirstShot + (shot++ % kShots));
        if (sqlite3_step(select) != SQLITE_ROW) {
            state.SkipWithError("no blob");
            break;
        }
        const auto* data = static_cast<const char*>(sqlite3_column_blob(select, 0));
        bytes.assign(data, data + sqlite3_column_bytes(select, 0));
        sqlite3_reset(select);
        benchmark::DoNotOptimize(bytes.data());
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

// A dataset opened anew, its gathers unread, as each job opens it: the
// checks of its file at every open (the header's page count, the schema,
// the tables and their row counts), with the full page check once per state
// of the file already done; and the same open with that full check again
// each time (a file new to the process).
void datasetOpen(benchmark::State& state, bool fullCheck)
{
    static_cast<void>(sqliteDataset());
    for (auto _ : state) {
        if (fullCheck) SqliteShared::instance().quickChecks_forget();
        auto d = std::make_shared<Dataset_Sqlite>(shots(), stations(), connection(sqlitePath()));
        d->threaded_load();
        if (!d->m_loaded) state.SkipWithError("not opened");
        benchmark::DoNotOptimize(d);
    }
}
void BM_SqliteDatasetOpen(benchmark::State& state) { datasetOpen(state, false); }
void BM_SqliteDatasetOpenFullCheck(benchmark::State& state) { datasetOpen(state, true); }

// What the full check is measured against: the whole file read once with
// read(2) in blocks of 1 MiB.
void BM_RawFileRead(benchmark::State& state)
{
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        FILE* f = std::fopen(sqlitePath().c_str(), "rb");
        if (!f) {
            state.SkipWithError("no file");
            break;
        }
        size_t total = 0;
        for (size_t got; (got = std::fread(block.data(), 1, block.size(), f)) > 0;) total += got;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
}

// The median of five runs of at least a second each.
BENCHMARK(BM_SqliteDatasetShotGather)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_BinaryDatasetShotGather)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawSqliteBlobSelect)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_SqliteDatasetOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_SqliteDatasetOpenFullCheck)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RawFileRead)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    folder() = dir.path().toStdString();
    // The run's own home; the folder is the data root, since datasets are
    // opened only inside one.
    setenv("HOME", folder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder() + "/.config").c_str(), 1);
    VelmoraAppData::instance(folder());
    interleaveRepetitions(argc, argv);
    const std::string runs = "/min_time:1.000/repeats:5";
    RatioSteps steps;
    steps.beforeRuns = [] {
        buildDatasets();
        return sameGathers();
    };
    const int code = runWithRatios(argc, argv,
                                   {{"shot gather 1000 x 500 from SQLite dataset vs binary dataset",
                                     "BM_SqliteDatasetShotGather" + runs, "BM_BinaryDatasetShotGather" + runs},
                                    {"shot gather from SQLite dataset vs bare libsqlite3 select of its blob",
                                     "BM_SqliteDatasetShotGather" + runs, "BM_RawSqliteBlobSelect" + runs},
                                    {"SQLite dataset open (file checked before) vs a raw read of the whole file",
                                     "BM_SqliteDatasetOpen" + runs, "BM_RawFileRead" + runs},
                                    {"SQLite dataset open with the full page check vs a raw read of the whole file",
                                     "BM_SqliteDatasetOpenFullCheck" + runs, "BM_RawFileRead" + runs}},
                                   kRatioTitle, steps);
    g_binary.reset();
    g_sqlite.reset();
    return code;
}
