// Appending a table of 10^6 rows x 10 columns (a trace table: two int64, three
// int32, two float and three double columns) to a new database table through
// SqliteShared::appendTable, side by side with what SQLite itself can do: one
// prepared INSERT stepped for every row in one transaction, bound from the
// same table. Both write a fresh file of the same schema with SQLite's default
// journal and synchronous settings, in one temporary folder removed at the
// end: in /dev/shm where there is one, so that the disk's flush times, which
// both pay alike, do not drown the work compared. The repetitions of the two
// are interleaved; the ratio of the medians is printed after the runs.
#include "bench/ratioreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/table.h"
#include "data/Sqlite/sqliteshared.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int64_t kRows = 1000000;
constexpr int32_t kColumns = 10;

const char* const kSchema =
    "CREATE TABLE Trace(TraceID INTEGER PRIMARY KEY ASC, Counter INTEGER, ShotID INTEGER, StationID INTEGER, "
    "Killed INTEGER, Pick_User Real, Static Real, Offset Real, Easting Real, Northing Real);";
const char* const kInsert =
    "INSERT INTO Trace (TraceID,Counter,ShotID,StationID,Killed,Pick_User,Static,Offset,Easting,Northing) "
    "VALUES (?,?,?,?,?,?,?,?,?,?);";

std::string& folder()
{
    static std::string path;
    return path;
}

std::string databasePath()
{
    return folder() + "/append.db";
}

std::shared_ptr<Table> rows()
{
    static std::shared_ptr<Table> t = [] {
        auto table = std::make_shared<Table>("Trace", kRows);
        const int32_t id = table->column_add("TraceID", ColumnType::Int64);
        const int32_t counter = table->column_add("Counter", ColumnType::Int64);
        const int32_t shot = table->column_add("ShotID", ColumnType::Int32);
        const int32_t station = table->column_add("StationID", ColumnType::Int32);
        const int32_t killed = table->column_add("Killed", ColumnType::Int32);
        const int32_t pick = table->column_add("Pick_User", ColumnType::Float);
        const int32_t statics = table->column_add("Static", ColumnType::Float);
        const int32_t offset = table->column_add("Offset", ColumnType::Double);
        const int32_t easting = table->column_add("Easting", ColumnType::Double);
        const int32_t northing = table->column_add("Northing", ColumnType::Double);
        for (int64_t r = 0; r < kRows; ++r) {
            const auto u = static_cast<uint64_t>(r);
            table->putInt64(u, id, r);
            table->putInt64(u, counter, r);
            table->putInt32(u, shot, static_cast<int32_t>(1000 + r / 1000));
            table->putInt32(u, station, static_cast<int32_t>(1000 + r % 1000));
            table->putInt32(u, killed, r % 97 == 0 ? 1 : 0);
            table->putFloat(u, pick, 100.0f + static_cast<float>(r % 1000) * 0.25f);
            table->putFloat(u, statics, -12.5f + static_cast<float>(r % 50) * 0.1f);
            table->putDouble(u, offset, static_cast<double>(r % 1000) * 12.5);
            table->putDouble(u, easting, 512345.67 + static_cast<double>(r % 1000) * 12.5);
            table->putDouble(u, northing, 5234567.89 + static_cast<double>(r / 1000) * 25.0);
        }
        return table;
    }();
    return t;
}

void exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
        sqlite3_free(message);
    }
}

// A new file holding the empty table.
void freshDatabase()
{
    std::remove(databasePath().c_str());
    sqlite3* db = nullptr;
    sqlite3_open(databasePath().c_str(), &db);
    exec(db, kSchema);
    sqlite3_close(db);
}

int64_t storedRows()
{
    sqlite3* db = nullptr;
    sqlite3_open(databasePath().c_str(), &db);
    sqlite3_stmt* count = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Trace", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        n = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return n;
}

void BM_AppendTable(benchmark::State& state)
{
    auto table = rows();
    for (auto _ : state) {
        state.PauseTiming();
        freshDatabase();
        state.ResumeTiming();
        if (!SqliteShared::instance().appendTable(VelmoraAppData::root_path_of(databasePath()), table, true)) state.SkipWithError("append failed");
        state.PauseTiming();
        if (storedRows() != kRows) state.SkipWithError("wrong row count");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// What SQLite can do: one transaction, one prepared statement, the values
// bound straight from the table's cells, on a connection opened as the access
// layer opens its own (without SQLite's per-call locking).
void BM_PreparedLoop(benchmark::State& state)
{
    auto table = rows();
    for (auto _ : state) {
        state.PauseTiming();
        freshDatabase();
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        exec(db, "BEGIN IMMEDIATE TRANSACTION");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
        for (int64_t r = 0; r < kRows; ++r) {
            const auto u = static_cast<uint64_t>(r);
            for (int32_t c = 0; c < 5; ++c) sqlite3_bind_int64(insert, c + 1, table->getInt64(u, c));
            for (int32_t c = 5; c < kColumns; ++c) sqlite3_bind_double(insert, c + 1, table->getDouble(u, c));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec(db, "END TRANSACTION");
        sqlite3_close(db);
        state.PauseTiming();
        if (storedRows() != kRows) state.SkipWithError("wrong row count");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The median of five single runs each: the machine may be busy with other work.
BENCHMARK(BM_AppendTable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PreparedLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    folder() = dir.path().toStdString();
    interleaveRepetitions(argc, argv);
    const std::string runs = "/iterations:1/repeats:5";
    return runWithRatios(argc, argv,
                         {{"appendTable vs prepared-statement loop, 10^6 x 10", "BM_AppendTable" + runs,
                           "BM_PreparedLoop" + runs}});
}
