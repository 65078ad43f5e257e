// Disk trace tables of 10^7 rows x 8 columns (320 MB): appending in batches
// and one sequential pass, side by side with a plain sequential write and read
// of the same bytes; one shot through the shot lookup against a scan; and the
// same rows in SQLite with an index on ShotID (bulk insert, select by shot).
// Files live in one temporary folder, removed at the end. The reads find the
// files in the page cache, as the plain read does. Prints the ratios after
// the runs.
#include "bench/ratioreporter.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/disktable.h"
#include "data/Shared/table.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Tarnwick;

namespace {

constexpr int64_t kRows = 10000000;       // 10^7
constexpr int64_t kBatchRows = 100000;    // rows per append
// The shot number is the row number divided by this, so the rows of a shot lie together and each
// of the 10,000 shots has exactly 1000. The shot queries check their results against it.
constexpr int64_t kTracesPerShot = 1000;  // 10^4 shots of contiguous rows
constexpr int32_t kColumns = 8;
// Every column is a 4-byte integer or float, so a row takes 32 bytes and the table 320,000,000.
// The plain file has the same size.
constexpr int64_t kBytes = kRows * kColumns * 4;

// The integers are columns 0 to 2 and the floats 3 to 7. The loops below write the boundary as a
// literal 3, and the SQLite table repeats this order, so a new column has to be added in all these
// places.
const char* const kIntColumns[] = {"ShotID", "StationID", "Killed"};
const char* const kFloatColumns[] = {"Pick_User", "Pick_Back1", "Offset", "Azimuth", "Amplitude"};

// Set by main before the benchmarks run. They are registered during static initialisation, when
// the path is not known yet, so they ask for it at run time.
std::string& folder()
{
    static std::string path;
    return path;
}

std::string tablePath(const char* kind)
{
    return folder() + "/" + kind;
}

// One batch of rows; only the IDs change from batch to batch.
std::shared_ptr<Table> batchTable()
{
    // Built once and shared by the disk-table and SQLite benchmarks, which therefore store the
    // same values. Float cells depend on row and column only: row 4 of column 3 holds 4 * 0.25 + 3
    // = 4.
    static std::shared_ptr<Table> t = [] {
        auto b = std::make_shared<Table>("Trace", kBatchRows);
        for (const char* name : kIntColumns) b->column_add(name, ColumnType::Int32);
        for (const char* name : kFloatColumns) b->column_add(name, ColumnType::Float);
        for (uint64_t r = 0; r < static_cast<uint64_t>(kBatchRows); ++r)
            for (int32_t c = 3; c < kColumns; ++c) b->putFloat(r, c, static_cast<float>(r) * 0.25f + c);
        return b;
    }();
    return t;
}

// Overwrites the two ID columns of the shared batch for the rows from firstRow on. Row 1,200,005
// gets shot 1200 and station 5.
void batchIds(Table& t, int64_t firstRow)
{
    for (int64_t i = 0; i < kBatchRows; ++i) {
        const int64_t g = firstRow + i;
        t.putInt32(static_cast<uint64_t>(i), 0, static_cast<int32_t>(g / kTracesPerShot));
        t.putInt32(static_cast<uint64_t>(i), 1, static_cast<int32_t>(g % kTracesPerShot));
    }
}

// ---- plain sequential write and read of the same bytes ---------------------------

void BM_PlainWrite(benchmark::State& state)
{
    // BM_PlainRead opens this same file, so the write has to run first.
    const std::string path = folder() + "/plain";
    std::vector<char> batch(static_cast<size_t>(kBatchRows * kColumns * 4), 7);
    for (auto _ : state) {
        // Truncating makes each iteration write the whole file again. There is no fsync, so the
        // time covers handing the bytes to the system and not their arrival on the disk.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int64_t done = 0; done < kRows; done += kBatchRows)
            if (::write(fd, batch.data(), batch.size()) != static_cast<ssize_t>(batch.size()))
                state.SkipWithError("write");
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_PlainRead(benchmark::State& state)
{
    const std::string path = folder() + "/plain";
    // A window of 40,000 bytes is 1250 rows, so one pass takes 8000 reads.
    std::vector<char> window(40000);
    int64_t sum = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        while (::read(fd, window.data(), window.size()) > 0) sum += window[0];
        ::close(fd);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// ---- disk tables ----------------------------------------------------------------------

template <typename T>
std::shared_ptr<T> openTable(const std::string& path);
// The constructors differ, as DiskTable takes a second argument, so each kind has its own
// specialisation. The general template has no body: another type would compile but fail to link.
template <>
std::shared_ptr<DiskTable> openTable<DiskTable>(const std::string& path)
{
    return std::make_shared<DiskTable>(VelmoraAppData::root_path_of(path), false);
}
template <>
std::shared_ptr<DiskArray_Table> openTable<DiskArray_Table>(const std::string& path)
{
    return std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(path));
}

// These are folder names and do not follow the class names: DiskTable lives in "TraceTable", and
// "DiskTable" is the folder of DiskArray_Table.
template <typename T>
const char* kindName()
{
    return std::is_same<T, DiskTable>::value ? "TraceTable" : "DiskTable";
}

template <typename T>
void BM_Append(benchmark::State& state)
{
    // The folder written here is the one that the lookup, pass, shot and scan benchmarks of the
    // same kind open. Leaving this benchmark out by a filter leaves them without their rows.
    auto batch = batchTable();
    for (auto _ : state) {
        // Removing the folder of an earlier run is not timed, but it must happen before the table
        // is opened, so that the columns are added to a new table.
        state.PauseTiming();
        const std::string path = tablePath(kindName<T>());
        QDir(QString::fromStdString(path)).removeRecursively();
        state.ResumeTiming();
        auto t = openTable<T>(path);
        for (const char* name : kIntColumns) t->column_add(name, DiskType::Int32);
        for (const char* name : kFloatColumns) t->column_add(name, DiskType::Float);
        t->construction_check();
        for (int64_t first = 0; first < kRows; first += kBatchRows) {
            // Only the append is to be measured, so the clock stands still while the IDs of the
            // next 100,000 rows are written into the batch.
            state.PauseTiming();
            batchIds(*batch, first);
            state.ResumeTiming();
            t->table_append(batch);
        }
        t->header_save();
        t.reset();  // the column-file kind writes its last windows here
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

template <typename T>
void BM_LookupGenerate(benchmark::State& state)
{
    for (auto _ : state) {
        // The table is opened anew and dropped in each iteration, and both are timed.
        // BM_ShotLookup comes later in the registration order and makes no lookup_generate call of
        // its own.
        auto t = openTable<T>(tablePath(kindName<T>()));
        t->lookup_generate();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// Every cell once, row by row, through the typed getters.
template <typename T>
void BM_Pass(benchmark::State& state)
{
    double sum = 0.0;
    for (auto _ : state) {
        // Opening the table belongs to the pass, as opening the file does in BM_PlainRead. The
        // loops below then make 80,000,000 getter calls.
        auto t = openTable<T>(tablePath(kindName<T>()));
        for (int64_t r = 0; r < kRows; ++r) {
            for (int32_t c = 0; c < 3; ++c) sum += t->getInt32(r, c);
            for (int32_t c = 3; c < kColumns; ++c) sum += t->getFloat(r, c);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// Shared body of the lookup and scan benchmarks, which differ only in whether the table keeps its
// shot lookup. The table is opened once, outside the timed loop.
template <typename T>
void shotQueries(benchmark::State& state, bool lookup)
{
    auto t = openTable<T>(tablePath(kindName<T>()));
    if (!lookup) t->m_shot_lookup = std::make_shared<DiskTable_Lookup>();  // nothing to look up: a scan
    // A fixed seed gives the lookup, the scan and the SQLite select the same sequence of shots.
    std::mt19937 random(17);
    // Both bounds are inclusive, hence the minus one: shots run from 0 to 9999.
    std::uniform_int_distribution<int64_t> shot(0, kRows / kTracesPerShot - 1);
    int64_t rows = 0;
    for (auto _ : state) {
        const int64_t id = shot(random);
        // The same ID as lower and upper bound asks for a single shot.
        auto found = t->table_int64("ShotID", id, id, true, false);
        rows += found->row_count();
        if (found->row_count() != kTracesPerShot) state.SkipWithError("wrong rows");
    }
    state.SetItemsProcessed(rows);
}

template <typename T>
void BM_ShotLookup(benchmark::State& state)
{
    shotQueries<T>(state, true);
}

template <typename T>
void BM_ShotScan(benchmark::State& state)
{
    shotQueries<T>(state, false);
}

// ---- SQLite -----------------------------------------------------------------------------

std::string sqlitePath()
{
    return folder() + "/traces.sqlite";
}

// Errors are printed and not returned, so the caller carries on after a failed statement. SQLite
// allocates the message, so it must be released with sqlite3_free.
void exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
        sqlite3_free(message);
    }
}

void BM_SqliteInsertAndIndex(benchmark::State& state)
{
    auto batch = batchTable();
    for (auto _ : state) {
        // Without removing the old file, CREATE TABLE would fail on the next iteration because the
        // table already exists.
        std::remove(sqlitePath().c_str());
        sqlite3* db = nullptr;
        sqlite3_open(sqlitePath().c_str(), &db);
        // Neither a rollback journal nor synchronous writes: SQLite is not charged for durability
        // that the plain write, which never syncs, does not provide either.
        exec(db, "PRAGMA journal_mode=OFF");
        exec(db, "PRAGMA synchronous=OFF");
        exec(db,
             "CREATE TABLE Trace (ShotID INTEGER, StationID INTEGER, Killed INTEGER, Pick_User REAL, "
             "Pick_Back1 REAL, Offset REAL, Azimuth REAL, Amplitude REAL)");
        // One transaction spans all rows. Without it every INSERT would be a transaction of its
        // own.
        exec(db, "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Trace VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (int64_t first = 0; first < kRows; first += kBatchRows) {
            state.PauseTiming();
            batchIds(*batch, first);
            state.ResumeTiming();
            for (int64_t i = 0; i < kBatchRows; ++i) {
                const auto r = static_cast<uint64_t>(i);
                // SQLite numbers parameters from 1 and the batch its columns from 0, hence c + 1.
                for (int32_t c = 0; c < 3; ++c) sqlite3_bind_int(insert, c + 1, batch->getInt32(r, c));
                for (int32_t c = 3; c < kColumns; ++c) sqlite3_bind_double(insert, c + 1, batch->getFloat(r, c));
                sqlite3_step(insert);
                // A stepped statement has to be reset before new values can be bound to it in the
                // next round.
                sqlite3_reset(insert);
            }
        }
        // The statement is finalized before the database is closed, as sqlite3_close refuses to
        // close while a statement is still open.
        sqlite3_finalize(insert);
        exec(db, "COMMIT");
        // The index is built after the bulk insert, in one go, instead of being updated for each
        // row. It is part of the measured time.
        exec(db, "CREATE INDEX TraceShot ON Trace (ShotID)");
        sqlite3_close(db);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// The rows of one shot into an in-memory table, as the disk tables hand them out.
void BM_SqliteSelectShot(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(sqlitePath().c_str(), &db);
    sqlite3_stmt* select = nullptr;
    // Reads the database that BM_SqliteInsertAndIndex left behind. Selecting rowid first moves the
    // table's own columns to 1 to 8, which is why the reads below use c + 1.
    sqlite3_prepare_v2(db, "SELECT rowid, * FROM Trace WHERE ShotID = ?", -1, &select, nullptr);
    std::mt19937 random(17);
    std::uniform_int_distribution<int64_t> shot(0, kRows / kTracesPerShot - 1);
    int64_t rows = 0;
    for (auto _ : state) {
        auto out = std::make_shared<Table>("Trace", 0);
        const int32_t counter = out->column_add("Counter", ColumnType::Int64);
        std::vector<int32_t> cols;
        for (const char* name : kIntColumns) cols.push_back(out->column_add(name, ColumnType::Int32));
        for (const char* name : kFloatColumns) cols.push_back(out->column_add(name, ColumnType::Float));
        sqlite3_bind_int64(select, 1, shot(random));
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto u = static_cast<uint64_t>(out->addRow());
            // Row IDs start at 1 and follow the order of insertion, so subtracting one gives the
            // zero-based row number: shot 3 yields counters 3000 to 3999.
            out->putInt64(u, counter, sqlite3_column_int64(select, 0) - 1);
            for (int32_t c = 0; c < 3; ++c) out->putInt32(u, cols[c], sqlite3_column_int(select, c + 1));
            for (int32_t c = 3; c < kColumns; ++c)
                out->putFloat(u, cols[c], static_cast<float>(sqlite3_column_double(select, c + 1)));
        }
        sqlite3_reset(select);
        rows += out->row_count();
        if (out->row_count() != kTracesPerShot) state.SkipWithError("wrong rows");
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(rows);
}

// The order of registration is the order of running, and it matters: each write or append comes
// before the benchmarks that read its files, and the lookups are generated before the shot
// queries.
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_Append, DiskTable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Append, DiskArray_Table)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_LookupGenerate, DiskTable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_LookupGenerate, DiskArray_Table)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Pass, DiskTable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Pass, DiskArray_Table)->Unit(benchmark::kMillisecond)->Iterations(1);
// With no fixed iteration count the library chooses one, and the name gets no "/iterations"
// suffix. The ratio list therefore uses the bare name.
BENCHMARK_TEMPLATE(BM_ShotLookup, DiskTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ShotLookup, DiskArray_Table)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ShotScan, DiskTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_ShotScan, DiskArray_Table)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsertAndIndex)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteSelectShot)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // Must precede runWithRatios, because each benchmark builds its file path from folder(). The
    // temporary folder is removed when dir goes out of scope, after the runs and the ratios.
    folder() = dir.path().toStdString();
    // The suffixes that Iterations(1) and Iterations(3) add to the benchmark names. If an
    // iteration count changes above, the names in this list must change with it, or they no longer
    // match a run.
    const std::string once = "/iterations:1", thrice = "/iterations:3";
    return runWithRatios(argc, argv,
                         {
                             {"append, fixed-width vs plain write", "BM_Append<DiskTable>" + once, "BM_PlainWrite" + thrice},
                             {"append, column files vs plain write", "BM_Append<DiskArray_Table>" + once,
                              "BM_PlainWrite" + thrice},
                             {"pass by getters, fixed-width vs plain read", "BM_Pass<DiskTable>" + once,
                              "BM_PlainRead" + thrice},
                             {"pass by getters, column files vs plain read", "BM_Pass<DiskArray_Table>" + once,
                              "BM_PlainRead" + thrice},
                             {"one shot, scan vs lookup, fixed-width", "BM_ShotScan<DiskTable>" + thrice,
                              "BM_ShotLookup<DiskTable>"},
                             {"one shot, scan vs lookup, column files", "BM_ShotScan<DiskArray_Table>" + thrice,
                              "BM_ShotLookup<DiskArray_Table>"},
                             {"SQLite insert + index vs fixed-width append", "BM_SqliteInsertAndIndex" + once,
                              "BM_Append<DiskTable>" + once},
                             {"SQLite insert + index vs column-file append", "BM_SqliteInsertAndIndex" + once,
                              "BM_Append<DiskArray_Table>" + once},
                             {"SQLite select by shot vs fixed-width lookup", "BM_SqliteSelectShot",
                              "BM_ShotLookup<DiskTable>"},
                             {"SQLite select by shot vs column-file lookup", "BM_SqliteSelectShot",
                              "BM_ShotLookup<DiskArray_Table>"},
                         });
}
