// The model table editor's SQLite work side by side with its peers:
// - the round trip of 10^5 shots and 10^5 stations (12 columns) through an
//   in-memory database (tables created with bound inserts, read back whole,
//   one column copied back by ID per table) against SQLite copying the same
//   rows itself from an attached database into a new in-memory one and
//   stepping through them (the efficiency is the peer's time over ours);
// - the nearest-neighbour import of 10^5 source points at 10^5 rows against a
//   plain brute-force loop over the same coordinates, whose answers it must
//   give (scipy's cKDTree for information; the loop's distance evaluations
//   per second beside one core's FP64 peak);
// - the write-back of 10^5 values, one prepared bound UPDATE in one
//   transaction, against Python's sqlite3 executemany of the same UPDATE.

#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/table.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Sqlite/sqlitewrapper.h"
#include "qt/Database/sqlitewidget.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// The size of the shot and station tables, of the target points and of the write-back alike. The
// rates multiply it by kPoints as doubles, giving 10^10 pairs.
constexpr int64_t kRows = 100000;
constexpr int64_t kPoints = 100000;

// Empty until main() stores the temporary folder here. sourcePath() and the files for the Python
// peer build on it, so that must happen before any benchmark or setup step runs.
std::string& folder()
{
    static std::string f;
    return f;
}
std::string sourcePath() { return folder() + "/geometry.db"; }

// A merge's shot or station table: the ID, line, point and nine doubles.
std::shared_ptr<Table> geometryTable(const std::string& name, int64_t rows)
{
    // Columns are numbered in the order they are added: 0 is the ID, 1 and 2 are line and point, 3
    // to 11 the doubles. The fill below writes by these numbers, so a new column has to go at the
    // end or the numbers must follow.
    auto t = std::make_shared<Table>(name, rows);
    t->column_add(name + "ID", ColumnType::Int32);
    t->column_add("LineNumber", ColumnType::Int32);
    t->column_add("PointNumber", ColumnType::Int32);
    for (const char* c : {"Easting", "Northing", "Elevation", "Depth", "Uphole", "WaterDepth", "Datum_Final",
                          "Datum_Intermediate", "Statics_Elevation"})
        t->column_add(c, ColumnType::Double);
    for (int64_t r = 0; r < rows; ++r) {
        const auto u = static_cast<uint64_t>(r);
        t->putInt32(u, 0, static_cast<int32_t>(r + 1));
        t->putInt32(u, 1, static_cast<int32_t>(r / 1000));
        t->putInt32(u, 2, static_cast<int32_t>(r % 1000));
        for (int32_t c = 3; c < 12; ++c) t->putDouble(u, c, 0.25 * static_cast<double>(r) + c);
    }
    return t;
}

// Returns a reference to the pointer itself, so that the step before the runs can put a table in.
// It is null until then, and the same holds for stations(), targets() and sources().
std::shared_ptr<Table>& shots()
{
    static std::shared_ptr<Table> t;
    return t;
}
std::shared_ptr<Table>& stations()
{
    static std::shared_ptr<Table> t;
    return t;
}

// ---- round trip -------------------------------------------------------------------------------

void BM_RoundTrip_Memory(benchmark::State& state)
{
    for (auto _ : state) {
        // A new in-memory database on each pass, so createTable starts with no tables and its cost
        // is part of every measurement.
        auto db = std::make_shared<SqliteWrapper>(":memory:");
        VELMORA_SETUP(db->createTable(shots(), true, true));
        VELMORA_SETUP(db->createTable(stations(), true, true));
        // SQLite compares table names without regard to case, so SHOT finds the table created as
        // Shot.
        auto shotsBack = db->extractData("Shot", "SELECT * FROM SHOT");
        auto stationsBack = db->extractData("Station", "SELECT * FROM STATION");
        // Elevation is copied back into the shared table it came from, row for row by ID. The
        // values are those just stored, so the next repetition starts from the same data.
        shots()->column_copy_by_id("Elevation", shotsBack);
        stations()->column_copy_by_id("Elevation", stationsBack);
        if (shotsBack->row_count() != kRows || stationsBack->row_count() != kRows)
            state.SkipWithError("wrong row count");
    }
    // Counts the rows of both tables, as the peer does, so that the two items-per-second figures
    // can be compared.
    state.SetItemsProcessed(state.iterations() * 2 * kRows);
}

// SQLite's own copy of the same rows: attach the stored tables, copy them
// into the in-memory database, step through every value.
void BM_RoundTrip_AttachCopy(benchmark::State& state)
{
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        // Reads the file that the step before the runs has filled. ATTACH creates an empty
        // database when the file is missing, so in that case it is the first CREATE TABLE that
        // fails.
        const std::string attach = "ATTACH DATABASE '" + sourcePath() + "' AS src";
        bool ok = sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // ok is tested first, so once a statement has failed the later ones are not run. CREATE
        // TABLE AS copies the rows and column names but no primary key, so this side builds no
        // key.
        ok = ok && sqlite3_exec(db, "CREATE TABLE main.Shot AS SELECT * FROM src.Shot", nullptr, nullptr, nullptr) ==
                       SQLITE_OK;
        ok = ok && sqlite3_exec(db, "CREATE TABLE main.Station AS SELECT * FROM src.Station", nullptr, nullptr,
                                nullptr) == SQLITE_OK;
        int64_t rows = 0;
        double sum = 0.0;
        for (const char* q : {"SELECT * FROM main.Shot", "SELECT * FROM main.Station"}) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, q, -1, &s, nullptr) != SQLITE_OK) ok = false;
            // The statement stays null when the prepare fails; the loop is then skipped, and
            // sqlite3_finalize accepts a null pointer.
            while (s && sqlite3_step(s) == SQLITE_ROW) {
                const int n = sqlite3_column_count(s);
                // Every value is fetched, integers converted to double as well, and goes into a
                // sum that is handed to DoNotOptimize, so the reads cannot be dropped as unused.
                for (int c = 0; c < n; ++c) sum += sqlite3_column_double(s, c);
                ++rows;
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        benchmark::DoNotOptimize(sum);
        // Both queries add to the same row counter, so a full copy gives 200,000. A failed
        // statement or a missing row marks the run as an error instead of giving a time that looks
        // fast.
        if (!ok || rows != 2 * kRows) state.SkipWithError("attach copy failed");
    }
    state.SetItemsProcessed(state.iterations() * 2 * kRows);
}

// ---- nearest neighbour ------------------------------------------------------------------------

std::shared_ptr<Table>& targets()
{
    static std::shared_ptr<Table> t;
    return t;
}
std::shared_ptr<Table>& sources()
{
    static std::shared_ptr<Table> t;
    return t;
}

void makePoints()
{
    // The fixed seed gives the same points on every run of the program, so times from different
    // runs are for the same search. Each draw is a statement of its own, which fixes the order in
    // which the numbers are used.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> x(0.0, 20000.0), v(-100.0, 100.0);
    targets() = std::make_shared<Table>("Shot", kRows);
    // Easting becomes column 0 and Northing column 1; in the source table X, Y and V are 0, 1 and
    // 2. The plain loop and the Python peer read by these numbers, so the order must be kept.
    const int32_t te = targets()->column_add("Easting", ColumnType::Double);
    const int32_t tn = targets()->column_add("Northing", ColumnType::Double);
    for (uint64_t r = 0; r < static_cast<uint64_t>(kRows); ++r) {
        targets()->putDouble(r, te, x(rng));
        targets()->putDouble(r, tn, x(rng));
    }
    sources() = std::make_shared<Table>("Source", kPoints);
    const int32_t se = sources()->column_add("X", ColumnType::Double);
    const int32_t sn = sources()->column_add("Y", ColumnType::Double);
    const int32_t sv = sources()->column_add("V", ColumnType::Double);
    for (uint64_t r = 0; r < static_cast<uint64_t>(kPoints); ++r) {
        sources()->putDouble(r, se, x(rng));
        sources()->putDouble(r, sn, x(rng));
        sources()->putDouble(r, sv, v(rng));
    }
}

void BM_NearestImport(benchmark::State& state)
{
    // The stream buffer is put back at the end of each pass, so std::cout works normally again for
    // whatever is printed after the loop. Leaving it redirected would also leave std::cout
    // pointing at sink, which dies with this function.
    std::streambuf* saved = std::cout.rdbuf();
    std::ostringstream sink;
    for (auto _ : state) {
        std::cout.rdbuf(sink.rdbuf());  // the progress lines
        // Writes into the Nearest column of the shared target table, the column the plain loop
        // compares its own answers with.
        SqliteWidget::fillFromNearest(targets(), "Nearest", sources(), "X", "Y", "V");
        std::cout.rdbuf(saved);
    }
    // Target-source pairs answered per second (the import measures only the
    // pairs near each target).
    state.counters["pairs/s"] =
        benchmark::Counter(static_cast<double>(kRows) * kPoints, benchmark::Counter::kIsIterationInvariantRate);
}

// The same search written plainly over arrays of the coordinates.
void BM_NearestBruteForce(benchmark::State& state)
{
    // The coordinates are copied out of the tables before the timed loop, so the loop measures the
    // search over flat arrays and not the table access.
    std::vector<double> tx(kRows), ty(kRows), sx(kPoints), sy(kPoints);
    std::vector<int32_t> sv(kPoints), out(kRows);
    for (uint64_t r = 0; r < static_cast<uint64_t>(kRows); ++r) {
        tx[r] = targets()->getDouble(r, 0);
        ty[r] = targets()->getDouble(r, 1);
    }
    for (uint64_t k = 0; k < static_cast<uint64_t>(kPoints); ++k) {
        sx[k] = sources()->getDouble(k, 0);
        sy[k] = sources()->getDouble(k, 1);
        // V is a Double column, but it is read as an integer here and the import's column is read
        // the same way in the check, so the two sides are compared as whole numbers.
        sv[k] = sources()->getInt32(k, 2);
    }
    for (auto _ : state) {
        for (int64_t r = 0; r < kRows; ++r) {
            // Larger than any squared distance that can occur: with coordinates up to 20000 the
            // largest is 8 x 10^8, so the first source is taken at once. The index stays -1 only
            // if there are no sources, and -9999 is then the answer.
            double best = 1e50;
            int64_t at = -1;
            for (int64_t k = 0; k < kPoints; ++k) {
                const double dx = sx[k] - tx[r], dy = sy[k] - ty[r];
                const double d = dx * dx + dy * dy;
                // The strict comparison keeps the source with the lowest row when two are equally
                // near. The squared distance is enough, because the square root would not change
                // which one is smallest.
                if (d < best) {
                    best = d;
                    at = k;
                }
            }
            out[r] = at < 0 ? -9999 : sv[at];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["evaluations/s"] =
        benchmark::Counter(static_cast<double>(kRows) * kPoints, benchmark::Counter::kIsIterationInvariantRate);
    // The answers must agree with the import's.
    const int32_t c = targets()->column_index("Nearest", -1);
    // Runs after the timed loop, so the check is not measured. It needs the Nearest column to
    // exist, which the import in the step before the runs sees to.
    if (c < 0) state.SkipWithError("no import answers to check");
    else
        for (uint64_t r = 0; r < static_cast<uint64_t>(kRows); ++r)
            if (targets()->getInt32(r, c) != out[r]) {
                state.SkipWithError("the import and the plain loop disagree");
                break;
            }
}

// The clock runs over building the tree and the query, not over starting Python, importing scipy
// or reading the files. The seconds are printed first, then the number of answers. reshape(-1, 2)
// expects each point's two coordinates next to each other.
const char* kPythonKDTree = R"PY(
import sys, time, numpy as np
from scipy.spatial import cKDTree
t = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 2)
s = np.fromfile(sys.argv[2], dtype=np.float64).reshape(-1, 2)
t0 = time.perf_counter()
tree = cKDTree(s)
d, i = tree.query(t)
t1 = time.perf_counter()
print(t1 - t0)
print(len(i))
)PY";

void BM_Python_cKDTree(benchmark::State& state)
{
    // Easting and northing alternate, as the script's reshape needs: point 3 is in slots 6 and 7.
    std::vector<double> t(2 * kRows), s(2 * kPoints);
    for (uint64_t r = 0; r < static_cast<uint64_t>(kRows); ++r) {
        t[2 * r] = targets()->getDouble(r, 0);
        t[2 * r + 1] = targets()->getDouble(r, 1);
    }
    for (uint64_t k = 0; k < static_cast<uint64_t>(kPoints); ++k) {
        s[2 * k] = sources()->getDouble(k, 0);
        s[2 * k + 1] = sources()->getDouble(k, 1);
    }
    const std::string tp = folder() + "/targets.f64", sp = folder() + "/sources.f64";
    // np.fromfile reads bare float64 values with no header, so the file must hold just the array.
    writeRaw(tp, t.data(), t.size());
    writeRaw(sp, s.data(), s.size());
    pythonPeerLoop(state, kPythonKDTree, {QString::fromStdString(tp), QString::fromStdString(sp)});
}

// ---- write-back -------------------------------------------------------------------------------

void BM_WriteBack(benchmark::State& state)
{
    auto db = std::make_shared<SqliteWrapper>(":memory:");
    // An INTEGER PRIMARY KEY is SQLite's own row key, so each UPDATE reaches its row by a key
    // lookup and not by a scan of 10^5 rows. The Python peer creates the same table.
    db->runUpdate("CREATE TABLE Shot (ShotID INTEGER PRIMARY KEY, Statics REAL)");
    auto table = std::make_shared<Table>("Shot", kRows);
    const int32_t id = table->column_add("ShotID", ColumnType::Int32);
    const int32_t v = table->column_add("Statics", ColumnType::Double);
    for (uint64_t r = 0; r < static_cast<uint64_t>(kRows); ++r) {
        table->putInt32(r, id, static_cast<int32_t>(r + 1));
        table->putDouble(r, v, 0.0);
    }
    // The rows are stored with zeros first and only then changed in memory, so the timed write
    // alters the stored values: ShotID 4 goes from 0 to 1.5. The database is made anew for each
    // repetition, which with one iteration means every measured write starts from the zeros.
    VELMORA_SETUP(db->appendTable(table, true));
    for (uint64_t r = 0; r < static_cast<uint64_t>(kRows); ++r) table->putDouble(r, v, 0.5 * static_cast<double>(r));
    for (auto _ : state)
        if (!db->writeColumn(table, "Shot", "Statics", "ShotID", SqliteWidget::kAddedDefault))
            state.SkipWithError("write-back failed");
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The list of rows is built before the clock starts, while the commit is inside it. Python's
// sqlite3 opens one transaction at the first UPDATE and keeps it until the commit. The values are
// those of BM_WriteBack, so for 10^5 rows the printed sum is 2499975000.
const char* kPythonExecutemany = R"PY(
import sys, time, sqlite3
n = int(sys.argv[1])
db = sqlite3.connect(":memory:")
db.execute("CREATE TABLE Shot (ShotID INTEGER PRIMARY KEY, Statics REAL)")
db.executemany("INSERT INTO Shot VALUES (?, 0.0)", ((i + 1,) for i in range(n)))
db.commit()
rows = [(0.5 * i, i + 1) for i in range(n)]
t0 = time.perf_counter()
db.executemany("UPDATE Shot SET Statics = ? WHERE ShotID = ?", rows)
db.commit()
t1 = time.perf_counter()
print(t1 - t0)
print(db.execute("SELECT SUM(Statics) FROM Shot").fetchone()[0])
)PY";

void BM_Python_sqlite3_Executemany(benchmark::State& state)
{
    pythonPeerLoop(state, kPythonExecutemany, {QString::number(kRows)});
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Iterations(1) and Repetitions(3) add "/iterations:1/repeats:3" to the names, and UseManualTime()
// adds "/manual_time". main() looks results up by these full names, so a change here has to be
// made there too.
BENCHMARK(BM_RoundTrip_Memory)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RoundTrip_AttachCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_NearestImport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_NearestBruteForce)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Python_cKDTree)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_WriteBack)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Python_sqlite3_Executemany)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();

// One core's FP64 peak from the clock of /proc/cpuinfo: two FMA units of
// 8 doubles (AVX-512) when the flags say so, else of 4 (AVX2).
double corePeakFlops()
{
    // On a system without this file, or without a "cpu MHz" line in it, the clock stays 0 and so
    // does the result; the caller prints no share of the peak then.
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    double mhz = 0.0;
    bool avx512 = false;
    while (std::getline(f, line)) {
        // rfind with position 0 tests whether the line starts with the text. Only the first core's
        // clock is taken, and it is the clock at the moment of reading.
        if (mhz == 0.0 && line.rfind("cpu MHz", 0) == 0) mhz = std::stod(line.substr(line.find(':') + 1));
        if (line.rfind("flags", 0) == 0 && line.find("avx512f") != std::string::npos) avx512 = true;
    }
    // Two units, two operations per fused multiply-add and the doubles per vector: at 3000 MHz
    // that is 4.8 x 10^10 flop/s with 4 doubles and 9.6 x 10^10 with 8.
    return mhz * 1e6 * 2 * 2 * (avx512 ? 8 : 4);
}

}  // namespace

int main(int argc, char** argv)
{
    offscreenQt();
    QApplication app(argc, argv);
    // Lives in main() until the runs are over, because the database file and the raw point files
    // are in it; its destructor removes the folder.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    folder() = dir.path().toStdString();
    interleaveRepetitions(argc, argv);
    const std::string runs = "/iterations:1/repeats:3";
    RatioSteps steps;
    // Fills the four shared tables that the benchmarks use without checking for null, so it has to
    // come ahead of them. The geometry file is written last, from the finished shot and station
    // tables.
    steps.beforeRuns = [] {
        shots() = geometryTable("Shot", kRows);
        stations() = geometryTable("Station", kRows);
        makePoints();
        // The import's answers, which the plain loop checks whenever it runs.
        std::streambuf* saved = std::cout.rdbuf();
        std::ostringstream sink;
        std::cout.rdbuf(sink.rdbuf());
        SqliteWidget::fillFromNearest(targets(), "Nearest", sources(), "X", "Y", "V");
        std::cout.rdbuf(saved);
        return SqliteShared::instance().createTable(VelmoraAppData::root_path_of(sourcePath()), shots(), true) &&
               SqliteShared::instance().createTable(VelmoraAppData::root_path_of(sourcePath()), stations(), true);
    };
    // The suffix is copied into the lambda, which the reporter calls later. Times that are not
    // above zero are left out, so nothing is divided by zero.
    steps.afterRatios = [runs](const RatioReporter& r) {
        const double ours = r.seconds("BM_RoundTrip_Memory" + runs);
        const double peer = r.seconds("BM_RoundTrip_AttachCopy" + runs);
        if (ours > 0 && peer > 0)
            std::printf("round trip efficiency (attach copy time / ours): %.2f (aim >= 0.3)\n", peer / ours);
        const double plain = r.seconds("BM_NearestBruteForce" + runs);
        const double nearest = r.seconds("BM_NearestImport" + runs);
        const double peak = corePeakFlops();
        if (plain > 0 && peak > 0) {
            // If the plain loop takes 5 s, this is 10^10 / 5 = 2 x 10^9 evaluations a second. At 4
            // flops each that is 8 x 10^9, or 16.7 % of a peak of 4.8 x 10^10.
            const double evaluations = static_cast<double>(kRows) * kPoints / plain;
            std::printf("plain loop: %.3g distance evaluations/s; one core's FP64 peak %.3g flop/s, at 4 flops an "
                        "evaluation %.1f %% of it\n",
                        evaluations, peak, 100.0 * 4.0 * evaluations / peak);
        }
        if (nearest > 0)
            std::printf("nearest import: the same 10^10 pairs answered in %.1f ms (cells near each target only)\n",
                        nearest * 1000.0);
    };
    // Each entry is a title, our benchmark and its peer, under the exact names the library
    // reports. The Python peers need the extra "/manual_time", since their time comes from the
    // script.
    return runWithRatios(argc, argv,
                         {{"round trip 2 x 10^5 rows via :memory: vs ATTACH copy", "BM_RoundTrip_Memory" + runs,
                           "BM_RoundTrip_AttachCopy" + runs},
                          {"nearest import 10^5 x 10^5 vs plain brute-force loop", "BM_NearestImport" + runs,
                           "BM_NearestBruteForce" + runs},
                          {"nearest import 10^5 x 10^5 vs scipy cKDTree (information)", "BM_NearestImport" + runs,
                           "BM_Python_cKDTree" + runs + "/manual_time"},
                          {"write-back 10^5 UPDATEs vs Python sqlite3 executemany", "BM_WriteBack" + runs,
                           "BM_Python_sqlite3_Executemany" + runs + "/manual_time"}},
                         kRatioTitle, steps);
}
