// The database tools' SQLite work side by side with its peers: a query of
// 10^6 rows x 12 columns into a Table against Python's sqlite3 module reading
// the same rows, and the text import of 10^6 lines (one transaction, one
// prepared bound insert) against the sqlite3 shell's ".import". The fill of
// the editor's result view with 10^5 rows is reported as a figure.

#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/simpletable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// One million rows go through the query and both imports; the view gets a tenth of that.
constexpr int64_t kRows = 1000000;
constexpr int32_t kColumns = 12;
constexpr int64_t kViewRows = 100000;

// Holds the scratch folder that both paths below are built from. main sets it before prepare() or
// a benchmark asks for a path.
std::string& folder()
{
    static std::string f;
    return f;
}
std::string databasePath() { return folder() + "/query.db"; }
std::string textPath() { return folder() + "/import.csv"; }

// 10^6 rows: an ID, three integer keys and eight doubles, as a merge's
// imported point tables hold them.
std::shared_ptr<Table> pointTable(const std::string& name, int64_t rows)
{
    auto t = std::make_shared<Table>(name, rows);
    const char* ints[] = {"PointsID", "LineNumber", "PointNumber", "PointIndex"};
    // Column numbers follow the order of these calls: the integer keys become 0 to 3 and the
    // doubles 4 to 11. The puts below address columns by those numbers, so a new column has to go
    // in at the matching place.
    for (const char* n : ints) t->column_add(n, ColumnType::Int64);
    for (int32_t c = 4; c < kColumns; ++c) t->column_add("Value" + std::to_string(c), ColumnType::Double);
    for (int64_t r = 0; r < rows; ++r) {
        const auto u = static_cast<uint64_t>(r);
        // Row 1234, for example, gets PointsID 1235, LineNumber 1, PointNumber 234, PointIndex 1,
        // Value4 = 617 + 4 = 621 and Value11 = 628.
        t->putInt64(u, 0, r + 1);
        t->putInt64(u, 1, r / 1000);
        t->putInt64(u, 2, r % 1000);
        t->putInt64(u, 3, 1);
        for (int32_t c = 4; c < kColumns; ++c) t->putDouble(u, c, 0.5 * static_cast<double>(r) + c);
    }
    return t;
}

// Writes the inputs that the benchmarks read: the database for the two queries and the text file
// for the two imports. Returns false if the table can't be created or the text file can't be
// opened.
bool prepare()
{
    auto table = pointTable("Points", kRows);
    if (!SqliteShared::instance().createTable(VelmoraAppData::root_path_of(databasePath()), table, true)) return false;
    // The same rows as text, with a header line.
    FILE* f = std::fopen(textPath().c_str(), "w");
    if (!f) return false;
    // The names repeat those in pointTable(). The sqlite3 shell takes them as column names when
    // its import creates the table.
    std::fputs("PointsID,LineNumber,PointNumber,PointIndex", f);
    for (int32_t c = 4; c < kColumns; ++c) std::fprintf(f, ",Value%d", c);
    std::fputc('\n', f);
    for (int64_t r = 0; r < kRows; ++r) {
        std::fprintf(f, "%lld,%lld,%lld,1", static_cast<long long>(r + 1), static_cast<long long>(r / 1000),
                     static_cast<long long>(r % 1000));
        // Every value is a multiple of 0.5, so the six decimals of %f lose nothing.
        for (int32_t c = 4; c < kColumns; ++c) std::fprintf(f, ",%f", 0.5 * static_cast<double>(r) + c);
        std::fputc('\n', f);
    }
    // Closing flushes the last buffered lines; an import started earlier could read a short file.
    std::fclose(f);
    return true;
}

void BM_ExtractData(benchmark::State& state)
{
    for (auto _ : state) {
        auto t = SqliteShared::instance().extractData(VelmoraAppData::root_path_of(databasePath()), "Points", "SELECT * FROM Points");
        // A short result would look fast, so a wrong row count marks the run as failed.
        if (t->row_count() != static_cast<uint64_t>(kRows)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The script takes its own time around the query and fetchall alone, so starting the interpreter,
// importing and connecting don't count. fetchall brings all rows into memory, as extractData does
// with its Table. The seconds are printed first, then the row count.
const char* kPythonRead = R"(
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
t0 = time.perf_counter()
rows = db.execute("SELECT * FROM Points").fetchall()
t1 = time.perf_counter()
print(t1 - t0)
print(len(rows))
)";

void BM_Python_sqlite3_Read(benchmark::State& state)
{
    // The path arrives in the script as sys.argv[1].
    pythonPeerLoop(state, kPythonRead, {QString::fromStdString(databasePath())});
    state.SetItemsProcessed(state.iterations() * kRows);
}

// What the editor's text import does: the lines read, the table built,
// created and filled in one transaction through one prepared insert.
void BM_TextImport(benchmark::State& state)
{
    // The number gives each iteration its own database file. It starts again at 0 whenever the
    // function is called for another repetition, so the file has to be removed at the end of each
    // iteration.
    int n = 0;
    for (auto _ : state) {
        const std::string db = folder() + "/import_ours_" + std::to_string(n++) + ".db";
        // Reading the text is part of the timed work, because the shell also reads the file
        // itself.
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(textPath()), lines, false);
        auto table = std::make_shared<Table>("Imported", lines, false, false);
        if (!SqliteShared::instance().createTable(VelmoraAppData::root_path_of(db), table, true)) state.SkipWithError("import failed");
        // Counting the rows and deleting the database are checks and cleanup, kept out of the
        // import's time.
        state.PauseTiming();
        if (SqliteShared::instance().rowCount(VelmoraAppData::root_path_of(db), "Imported") != kRows) state.SkipWithError("wrong row count");
        QFile::remove(QString::fromStdString(db));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Sqlite3Shell_Import(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        const QString db = QString::fromStdString(folder() + "/import_shell_" + std::to_string(n++) + ".db");
        // The clock covers the whole child process, from its start through the import to its exit.
        // The time is handed over with SetIterationTime, which is why the registration uses manual
        // time.
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        // The shell runs the two dot commands in order; csv mode has to be set before the import
        // for the commas to split the columns.
        p.start("/usr/bin/sqlite3", {db, ".mode csv", ".import " + QString::fromStdString(textPath()) + " Imported"});
        // Waits up to ten minutes. A shell that can't be started also ends up here, since
        // waitForFinished then returns false.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("sqlite3 shell failed");
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // The count must be exactly 10^6: the header line became column names and isn't a row.
        if (SqliteShared::instance().rowCount(VelmoraAppData::root_path_of(db.toStdString()), "Imported") != kRows)
            state.SkipWithError("wrong row count");
        QFile::remove(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SimpleTableWidget_SetTable(benchmark::State& state)
{
    auto table = pointTable("Points", kViewRows);
    // A widget needs a living QApplication, which main creates before the benchmarks run. The one
    // view is filled again on each iteration.
    SimpleTableWidget view;
    for (auto _ : state) {
        view.setTable(table, true, true);
        // Runs the events that setTable left pending, so their cost counts as part of the fill.
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kViewRows);
}

// One iteration per repetition, as each handles up to a million rows. The fixed count also becomes
// part of the benchmark's name, which main relies on.
BENCHMARK(BM_ExtractData)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Python_sqlite3_Read)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_TextImport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Sqlite3Shell_Import)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_SimpleTableWidget_SetTable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the QApplication, which picks its platform plugin while it is constructed.
    offscreenQt();
    QApplication app(argc, argv);
    // The folder is deleted with its contents when `dir` goes out of scope, so `dir` has to live
    // until the runs are over.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    folder() = dir.path().toStdString();
    interleaveRepetitions(argc, argv);
    const std::string runs = "/iterations:1/repeats:3";
    RatioSteps steps;
    steps.beforeRuns = [] { return prepare(); };
    steps.afterRatios = [](const RatioReporter& r) {
        // Looks the run up by its full name, without "/manual_time" because this benchmark uses
        // the library's own timing. The figure is printed only for a positive time.
        const double s = r.seconds("BM_SimpleTableWidget_SetTable" + std::string("/iterations:1/repeats:3"));
        if (s > 0) std::printf("SimpleTableWidget::setTable, %lld rows x %d columns offscreen: %.0f ms\n",
                               static_cast<long long>(kViewRows), kColumns, s * 1000.0);
    };
    // The two peers report manual time, so their names need the extra suffix; ours do not.
    return runWithRatios(argc, argv,
                         {{"extractData 10^6 x 12 into a Table vs Python sqlite3 fetchall",
                           "BM_ExtractData" + runs, "BM_Python_sqlite3_Read" + runs + "/manual_time"},
                          {"text import 10^6 lines vs sqlite3 shell .import", "BM_TextImport" + runs,
                           "BM_Sqlite3Shell_Import" + runs + "/manual_time"}},
                         kRatioTitle, steps);
}
