// Table folders, table text, the two-key sort and the survey outline, each
// side by side with the plain loop it is compared with:
// - `TableFileManager::table_load` of 10^6 rows x 60 columns (the four stored
//   kinds) against reading "fulltable.bin" as one table record and against a
//   sequential read of the column files' bytes;
// - CSV import and export of 10^6 rows x 6 columns against a strtod loop over
//   the same lines and an snprintf loop over the same values (written to a
//   file as well);
// - a table folder of 2 x 10^5 rows with one text column saved and loaded
//   (`table_save`, then `table_load`) against the same table with a double
//   column;
// - `Table::sort` of 10^6 rows x 8 columns against std::stable_sort of the
//   (primary, secondary) pairs;
// - `Polygon_Outline::compute` of 499,999 rows (five points each) against
//   std::sort of the same points, which bounds the hull, and against
//   scipy.spatial.ConvexHull (Qhull) of the same grid points (the vertex
//   counts compared before the runs).
// The CSV import and the sort also run beside numpy through /usr/bin/python3:
// numpy.loadtxt of the same lines from a file in the page cache, and
// numpy.lexsort of the (line, point) keys (stable, as ours is) with the eight
// columns gathered in the sorted order; before the runs the sorted ShotIDs
// and the read values are checked against ours.
// Files live in one temporary folder (on /dev/shm where there is one).
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/polygon_outline.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Tarnwick;

namespace {

// Row count shared by the folder table, the CSV lines and the sort table. The ratio names in main
// spell out 10^6 and the sort keys are reduced by a literal 1000000 of their own, so a new value
// here has to be carried to both.
constexpr int64_t kRows = 1000000;  // 10^6
// Columns are named C0 to C59. BM_ColumnFilesSequentialRead rebuilds the file names from this
// count, so the writer and that reader have to keep the same naming.
constexpr int32_t kFolderColumns = 60;
// With five points a row this gives 2,499,995 points to the sort and to Qhull.
constexpr int64_t kOutlineRows = 499999;

// Holds the one path from which the other file paths here are built. It is empty until main
// assigns it through the returned reference, so nothing that builds a path may run before that.
std::string& folder()
{
    static std::string path;
    return path;
}

// The writer, both table readers and the plain read of the column files take their path from here,
// so they work on the same saved data.
std::string tableFolder()
{
    return folder() + "/ShotTable";
}

// ---- table folder ---------------------------------------------------------------

bool saveFolderTable()
{
    // Builds the table, saves it, then loads it again through a new manager. The result tells
    // whether the row and column counts survived; cell values are not compared. It has to run
    // before the three load benchmarks, which only read the folder.
    auto t = std::make_shared<Table>(Hdr::Shot, kRows);
    const int32_t kinds[] = {ColumnType::Int32, ColumnType::Int64, ColumnType::Float, ColumnType::Double};
    for (int32_t c = 0; c < kFolderColumns; ++c) {
        // The kinds repeat every four columns: C0 is Int32, C1 Int64, C2 Float, C3 Double, C4
        // Int32 again. That makes 15 columns of each kind.
        const int32_t col = t->column_add("C" + std::to_string(c), kinds[c % 4]);
        // The largest value is 999999 + 59 = 1000058. It fits an Int32 and lies below 2^24, so a
        // float column holds it exactly too.
        for (int64_t r = 0; r < kRows; ++r) t->putDouble(static_cast<uint64_t>(r), col, static_cast<double>(r + c));
    }
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(tableFolder()), Hdr::Shot).table_save(t, true));
    const auto back = TableFileManager(VelmoraAppData::root_path_of(tableFolder()), Hdr::Shot).table_load();
    return back->row_count() == kRows && back->column_count() == kFolderColumns;
}

void BM_TableLoad(benchmark::State& state)
{
    // Built once outside the loop, so the timing covers table_load and the release of the loaded
    // table, not the path lookup.
    TableFileManager files(VelmoraAppData::root_path_of(tableFolder()), Hdr::Shot);
    for (auto _ : state) {
        const auto t = files.table_load();
        if (t->column_count() != kFolderColumns) state.SkipWithError("columns missed");
        benchmark::DoNotOptimize(t.get());
    }
    // Items are rows, not cells: one pass counts 10^6 although 6 x 10^7 cells are loaded.
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// ---- one text or double column through a table folder ----------------------------

constexpr int64_t kColumnRows = 200000;  // 2 x 10^5

// Both variants share the row count and the column name and differ only in type, so the ratio of
// their times shows what text costs over doubles.
std::shared_ptr<Table> oneColumnTable(int32_t type)
{
    auto t = std::make_shared<Table>(Hdr::Shot, kColumnRows);
    const int32_t col = t->column_add("Value", type);
    for (int64_t r = 0; r < kColumnRows; ++r) {
        // Text runs from "Station_0" to "Station_199999", so its length varies from 9 to 14
        // characters. The quarter added to the doubles is exact in binary.
        if (type == ColumnType::Text) t->putString(static_cast<uint64_t>(r), col, "Station_" + std::to_string(r));
        else t->putDouble(static_cast<uint64_t>(r), col, static_cast<double>(r) + 0.25);
    }
    return t;
}

// The text comes back row for row.
bool textColumnRoundTrips()
{
    // A folder of its own, apart from the TextRound folder that the benchmark writes.
    const std::string path = folder() + "/TextTable";
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(path), Hdr::Shot).table_save(oneColumnTable(ColumnType::Text), true));
    const auto back = TableFileManager(VelmoraAppData::root_path_of(path), Hdr::Shot).table_load();
    // The -1 default makes a missing column visible as a negative index. A table that did not load
    // gives the same -1.
    const int32_t col = back ? back->column_index("Value", -1) : -1;
    // The order of the tests matters: the pointer, the row count and the column index are settled
    // before any cell is read. The row count and the first and last texts decide the result.
    const bool ok = back && back->row_count() == kColumnRows && col >= 0 &&
                    back->getString(0, col) == "Station_0" &&
                    back->getString(kColumnRows - 1, col) == "Station_" + std::to_string(kColumnRows - 1);
    std::printf("text column of %lld rows through a table folder: %s\n", static_cast<long long>(kColumnRows),
                ok ? "the same" : "DIFFERENT");
    return ok;
}

// Times a full save followed by a load. The column type arrives as the benchmark argument and so
// becomes part of the benchmark's name, which main rebuilds with std::to_string for the ratio.
void BM_OneColumnSaveLoad(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const auto table = oneColumnTable(type);
    // Each type has its own folder, so neither run writes over the other's files. From the second
    // iteration on, a save goes to a folder that already holds the same table.
    const std::string path = folder() + (type == ColumnType::Text ? "/TextRound" : "/DoubleRound");
    for (auto _ : state) {
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(path), Hdr::Shot).table_save(table, true));
        const auto back = TableFileManager(VelmoraAppData::root_path_of(path), Hdr::Shot).table_load();
        if (!back || back->row_count() != kColumnRows) state.SkipWithError("rows missed");
        benchmark::DoNotOptimize(back.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kColumnRows);
}

// Reads the single record inside the table folder directly, without the folder logic of
// table_load. It depends on saveFolderTable having written the folder.
void BM_FullTableRecordRead(benchmark::State& state)
{
    const RootPath record = VelmoraAppData::root_path_of(tableFolder()).child("fulltable.bin");
    for (auto _ : state) {
        const auto t = VelmoraFileSystem::instance().table_read(record);
        if (!t || t->column_count() != kFolderColumns) state.SkipWithError("record not read");
        benchmark::DoNotOptimize(t.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// Every column file front to back in reads of 1 MiB.
void BM_ColumnFilesSequentialRead(benchmark::State& state)
{
    // One buffer serves all files and iterations, so its allocation stays out of the timing.
    std::vector<char> block(1 << 20);
    int64_t sum = 0;
    // Adds up over all iterations, which is why SetBytesProcessed gets it without multiplying by
    // the iteration count.
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int32_t c = 0; c < kFolderColumns; ++c) {
            const std::string path = tableFolder() + "/C" + std::to_string(c) + "_column.bin";
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) state.SkipWithError("open");
            // Ends at 0, the end of the file, or at a negative result. A short read is fine, since
            // n and not the buffer size is added to the total.
            for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) {
                // Only the first byte of each block is looked at. The cost measured is that of the
                // read calls, not of a pass over the data.
                sum += block[0];
                bytes += n;
            }
            ::close(fd);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(bytes);
}

// ---- CSV -------------------------------------------------------------------------

const char* const kCsvHeader = "ShotID,LineNumber,PointNumber,Easting,Northing,Elevation";

// Builds the text once, on the first call, and then hands out the same vector. Callers that time
// something fetch it before their loop, so that the formatting is not measured.
std::vector<std::string>& csvLines()
{
    static std::vector<std::string> lines = [] {
        std::vector<std::string> l;
        // One more than the rows, for the header in element 0.
        l.reserve(kRows + 1);
        l.push_back(kCsvHeader);
        char text[160];
        for (int64_t r = 0; r < kRows; ++r) {
            std::snprintf(text, sizeof text, "%lld,%lld,%lld,%.2f,%.2f,%.3f", static_cast<long long>(r + 1),
                          static_cast<long long>(1000 + r / 1000), static_cast<long long>(r % 1000),
                          500000.0 + 12.5 * static_cast<double>(r % 1000),
                          6000000.0 + 25.0 * static_cast<double>(r / 1000),
                          100.0 + static_cast<double>(r % 37) * 0.125);
            l.emplace_back(text);
        }
        return l;
    }();
    return lines;
}

void BM_CsvImport(benchmark::State& state)
{
    const auto& lines = csvLines();
    for (auto _ : state) {
        // The constructor does the parsing. The table dies at the end of each iteration, so its
        // release is part of the time.
        Table t(Hdr::Shot, lines, false, false);
        if (t.row_count() != kRows) state.SkipWithError("rows missed");
        benchmark::DoNotOptimize(t.column_at(0).get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// The same lines cut at commas and read by strtod into one vector per column.
void BM_CsvImportStrtod(benchmark::State& state)
{
    const auto& lines = csvLines();
    for (auto _ : state) {
        // The vectors are made and reserved anew in each iteration, because the table import also
        // has to allocate its storage every time.
        std::vector<std::vector<double>> columns(6, std::vector<double>());
        for (auto& c : columns) c.reserve(kRows);
        // Starts at 1 to pass over the header line.
        for (size_t l = 1; l < lines.size(); ++l) {
            const char* p = lines[l].c_str();
            for (int c = 0; c < 6; ++c) {
                char* end = nullptr;
                columns[static_cast<size_t>(c)].push_back(std::strtod(p, &end));
                // strtod leaves `end` on the comma, and the next field starts one further. After
                // the sixth field `end` is on the terminating zero and must not move past it.
                p = *end == ',' ? end + 1 : end;
            }
        }
        benchmark::DoNotOptimize(columns.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// Parsed once from csvLines and shared by both export benchmarks and the numpy check, so they all
// work on the same values.
std::shared_ptr<Table>& csvTable()
{
    static std::shared_ptr<Table> t = std::make_shared<Table>(Hdr::Shot, csvLines(), false, false);
    return t;
}

void BM_CsvExport(benchmark::State& state)
{
    const auto t = csvTable();
    // Each iteration writes to the same path, so the files do not pile up.
    const RootPath path = VelmoraAppData::root_path_of(folder() + "/export.csv");
    for (auto _ : state)
        if (!Table::exportCSV(t, path)) state.SkipWithError("not written");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// The same values in the same forms ("%lld" for the integer columns, "%f"
// for the others) by snprintf, written with one fwrite.
void BM_CsvExportSnprintf(benchmark::State& state)
{
    // The cells are copied into plain vectors before the loop. The timed part then holds only
    // formatting and writing, without the table's accessors.
    auto& t = *csvTable();
    std::vector<std::vector<double>> values(6, std::vector<double>(kRows));
    for (int32_t c = 0; c < 6; ++c)
        for (int64_t r = 0; r < kRows; ++r)
            values[static_cast<size_t>(c)][static_cast<size_t>(r)] = t.getDouble(static_cast<uint64_t>(r), c);
    const std::string path = folder() + "/export_plain.csv";
    for (auto _ : state) {
        std::string out = std::string(kCsvHeader) + "\n";
        // The longest row takes 57 bytes with its commas and newline:
        // "1000000,1999,999,512487.500000,6024975.000000,104.500000" is of that length. 64 per row
        // therefore means the string never has to grow while it is filled.
        out.reserve(static_cast<size_t>(kRows) * 64);
        char cell[64];
        for (int64_t r = 0; r < kRows; ++r) {
            for (int c = 0; c < 6; ++c) {
                const double v = values[static_cast<size_t>(c)][static_cast<size_t>(r)];
                // The first three columns are whole numbers kept as doubles. The cast back is
                // exact for values of this size.
                const int n = c < 3 ? std::snprintf(cell, sizeof cell, "%lld", static_cast<long long>(v))
                                    : std::snprintf(cell, sizeof cell, "%f", v);
                if (c) out += ',';
                out.append(cell, static_cast<size_t>(n));
            }
            out += '\n';
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        // The item size is 1, so fwrite returns bytes and any short write shows as a difference.
        // The null test comes first and keeps fwrite from a file that did not open.
        if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) state.SkipWithError("not written");
        if (f) std::fclose(f);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// ---- sort -------------------------------------------------------------------------

// Shots in a shuffled order of (line, point), with repeated keys.
std::shared_ptr<Table>& sortTable()
{
    // The order of the column_add calls fixes the indices 0 to 7. BM_StableSortPairs and
    // sortColumnsFolder read by these numbers and the numpy script lists its types in the same
    // order, so a new column in between breaks all three.
    static std::shared_ptr<Table> t = [] {
        auto table = std::make_shared<Table>(Hdr::Shot, kRows);
        const int32_t id = table->column_add(Hdr::ShotID, ColumnType::Int32);
        const int32_t line = table->column_add(Hdr::LineNumber, ColumnType::Int32);
        const int32_t point = table->column_add(Hdr::PointNumber, ColumnType::Int32);
        const int32_t killed = table->column_add(Hdr::Killed, ColumnType::Int32);
        const int32_t e = table->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = table->column_add(Hdr::Northing, ColumnType::Double);
        const int32_t z = table->column_add(Hdr::Elevation, ColumnType::Float);
        const int32_t counter = table->column_add(Hdr::Counter, ColumnType::Int64);
        uint64_t state = 12345;
        for (int64_t r = 0; r < kRows; ++r) {
            // A linear congruential step that wraps modulo 2^64, which is defined for unsigned
            // types. The fixed start value gives the same shuffled order on every run.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const auto key = static_cast<int64_t>((state >> 33) % 1000000);
            const auto row = static_cast<uint64_t>(r);
            // The ID records the row's place before the sort. Among rows with equal keys it shows
            // whether their order was kept.
            table->putInt32(row, id, static_cast<int32_t>(r + 1));
            table->putInt32(row, line, static_cast<int32_t>(1000 + key / 1000));
            table->putInt32(row, point, static_cast<int32_t>(key % 1000));
            table->putInt32(row, killed, r % 50 == 0);
            table->putDouble(row, e, 500000.0 + static_cast<double>(key % 1000) * 12.5);
            table->putDouble(row, n, 6000000.0 + static_cast<double>(key / 1000) * 25.0);
            table->putFloat(row, z, 100.0f + static_cast<float>(r % 37));
            table->putInt64(row, counter, r);
        }
        return table;
    }();
    return t;
}

void BM_TableSort(benchmark::State& state)
{
    auto t = sortTable();
    for (auto _ : state) {
        const auto sorted = t->sort(Hdr::LineNumber, Hdr::PointNumber, {});
        benchmark::DoNotOptimize(sorted.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// Orders the keys alone: the pairs carry no row number and no other column is moved. The table
// sort it is compared with returns whole rows.
void BM_StableSortPairs(benchmark::State& state)
{
    auto& t = *sortTable();
    std::vector<std::pair<double, double>> keys(kRows);
    // Columns 1 and 2 are line and point. std::pair compares its first member before the second,
    // which gives the primary and secondary key.
    for (uint64_t r = 0; r < static_cast<uint64_t>(kRows); ++r) keys[r] = {t.getDouble(r, 1), t.getDouble(r, 2)};
    for (auto _ : state) {
        // A fresh copy for each iteration, since otherwise every run after the first would sort
        // data already in order. The copy is part of the measured time.
        auto work = keys;
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// ---- numpy -------------------------------------------------------------------------

// The CSV lines as a file; the lines numpy.loadtxt reads.
std::string csvFile()
{
    // Written on the first call only. The header goes into the file as well, and the script skips
    // it with skiprows=1.
    static const std::string path = [] {
        const std::string p = folder() + "/lines.csv";
        std::string text;
        for (const auto& l : csvLines()) text += l + "\n";
        writeRaw(p, text.data(), text.size());
        return p;
    }();
    return path;
}

// Sums of each column after the timing go to standard output when argv[2]
// is "check".
const char* kNumpyLoadtxt = R"(
import sys, time, numpy as np
t0 = time.perf_counter()
a = np.loadtxt(sys.argv[1], delimiter=',', skiprows=1)
t = time.perf_counter() - t0
print(t)
if sys.argv[2] == 'check':
    print(a.shape[0])
    for c in range(a.shape[1]):
        print(repr(float(a[:, c].sum())))
)";

// The script starts its clock after the imports and prints the elapsed seconds first. The
// benchmark is registered with manual time, so starting Python need not count.
void BM_CsvImportNumpy(benchmark::State& state)
{
    pythonPeerLoop(state, kNumpyLoadtxt, {QString::fromStdString(csvFile()), ""});
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// The eight columns of the sort table as raw files in one folder.
std::string sortColumnsFolder()
{
    // Writes each column to a file named by its index. The files carry no header, so the script
    // can read them only because its list of types matches the widths written here: four int32,
    // two float64, one float32, one int64.
    static const std::string path = [] {
        const std::string p = folder() + "/sortcolumns";
        QDir().mkpath(QString::fromStdString(p));
        auto& t = *sortTable();
        std::vector<int32_t> i32(kRows);
        std::vector<double> f64(kRows);
        std::vector<float> f32(kRows);
        std::vector<int64_t> i64(kRows);
        for (int32_t c : {0, 1, 2, 3}) {
            for (int64_t r = 0; r < kRows; ++r) i32[size_t(r)] = t.getInt32(uint64_t(r), c);
            writeRaw(p + "/" + std::to_string(c), i32.data(), i32.size());
        }
        for (int32_t c : {4, 5}) {
            for (int64_t r = 0; r < kRows; ++r) f64[size_t(r)] = t.getDouble(uint64_t(r), c);
            writeRaw(p + "/" + std::to_string(c), f64.data(), f64.size());
        }
        for (int64_t r = 0; r < kRows; ++r) f32[size_t(r)] = t.getFloat(uint64_t(r), 6);
        writeRaw(p + "/6", f32.data(), f32.size());
        for (int64_t r = 0; r < kRows; ++r) i64[size_t(r)] = t.getInt64(uint64_t(r), 7);
        writeRaw(p + "/7", i64.data(), i64.size());
        return p;
    }();
    return path;
}

// The sorted ShotIDs go to argv[2] unless it is empty.
const char* kNumpyLexsort = R"(
import sys, time, numpy as np
kinds = [np.int32] * 4 + [np.float64] * 2 + [np.float32, np.int64]
cols = [np.fromfile(sys.argv[1] + '/' + str(c), dtype=k) for c, k in enumerate(kinds)]
t0 = time.perf_counter()
order = np.lexsort((cols[2], cols[1]))
out = [c[order] for c in cols]
t = time.perf_counter() - t0
if sys.argv[2]:
    out[0].tofile(sys.argv[2])
print(t)
)";

// np.lexsort takes its last key as the primary one, so (cols[2], cols[1]) means line first, then
// point, as in BM_TableSort. Reading the files lies before the script's clock; gathering the eight
// columns lies within it.
void BM_TableSortNumpy(benchmark::State& state)
{
    pythonPeerLoop(state, kNumpyLexsort, {QString::fromStdString(sortColumnsFolder()), ""});
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

// numpy's read of the lines holds our values, its sort our order.
bool numpyAgrees()
{
    // Runs both scripts once outside the timing. The CSV values are compared through their column
    // sums, the sort row by row through the ShotIDs.
    const auto read = runPythonPeer(kNumpyLoadtxt, {QString::fromStdString(csvFile()), "check"});
    // Seven lines are expected: the row count and six column sums. The time the script prints
    // ahead of them is not among these lines.
    if (!read.ok || read.lines.size() != 7) {
        std::printf("numpy.loadtxt did not run: %s\n", read.error.c_str());
        return false;
    }
    auto& t = *csvTable();
    bool ok = read.lines[0].toLongLong() == kRows;
    for (int32_t c = 0; c < 6; ++c) {
        double sum = 0.0;
        for (int64_t r = 0; r < kRows; ++r) sum += t.getDouble(uint64_t(r), c);
        const double theirs = read.lines[c + 1].toDouble();
        // The two sides may add in a different order and so round differently, hence a relative
        // limit. For LineNumber the sum is 1,499,500,000 and the limit about 1.5. The floor of 1.0
        // keeps the limit above zero for a sum near zero.
        if (std::fabs(sum - theirs) > 1e-9 * std::max(1.0, std::fabs(sum))) {
            std::printf("CSV column %d: our sum %.17g, numpy's %.17g\n", c, sum, theirs);
            // The loop goes on, so each column that differs is printed.
            ok = false;
        }
    }
    const std::string ids = folder() + "/sorted_ids.i32";
    const auto sorted = runPythonPeer(kNumpyLexsort, {QString::fromStdString(sortColumnsFolder()),
                                                      QString::fromStdString(ids)});
    // An empty result counts as a failed run, even when the script itself reported success.
    const auto theirs = readRaw<int32_t>(ids, size_t(kRows));
    if (!sorted.ok || theirs.empty()) {
        std::printf("numpy.lexsort did not run: %s\n", sorted.error.c_str());
        return false;
    }
    const auto ours = sortTable()->sort(Hdr::LineNumber, Hdr::PointNumber, {});
    const int32_t idColumn = ours->column_index(Hdr::ShotID, 0);
    // Equal IDs in every row prove more than sorted keys: rows with the same line and point must
    // also have kept their input order on both sides. The loop stops at the first difference and
    // does not start if a CSV column already differed.
    for (int64_t r = 0; r < kRows && ok; ++r)
        if (ours->getInt32(uint64_t(r), idColumn) != theirs[size_t(r)]) {
            std::printf("sorted row %lld: our ShotID %d, numpy's %d\n", static_cast<long long>(r),
                        ours->getInt32(uint64_t(r), idColumn), theirs[size_t(r)]);
            ok = false;
        }
    if (ok) std::printf("numpy agrees: the CSV values and the sorted order\n");
    return ok;
}

// ---- outline ----------------------------------------------------------------------

// Stations on a rotated, jittered grid.
std::shared_ptr<Table>& outlineTable()
{
    // 1000 stations per line on 500 lines, the last one short by a station. The factors 0.8 and
    // 0.6 are a cosine and sine, so a step of 25 along a line moves (20, 15) and a step of 50
    // between lines moves (-30, 40).
    static std::shared_ptr<Table> t = [] {
        auto table = std::make_shared<Table>(Hdr::Station, kOutlineRows);
        const int32_t e = table->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = table->column_add(Hdr::Northing, ColumnType::Double);
        table->column_add(Hdr::Killed, ColumnType::Int32);
        for (int64_t r = 0; r < kOutlineRows; ++r) {
            const double i = static_cast<double>(r % 1000);
            const double j = static_cast<double>(r / 1000);
            // Gives 0 to 5.00 in steps of 0.05. The product reaches about 3.96 x 10^9, beyond a
            // signed 32-bit integer, so r has to stay 64 bits wide. Row 1001 gets 35 x 0.05 = 1.75
            // and lies at (399991.75, 5000053.25).
            const double jitter = static_cast<double>((r * 7919) % 101) * 0.05;
            table->putDouble(static_cast<uint64_t>(r), e, 400000.0 + 25.0 * i * 0.8 - 50.0 * j * 0.6 + jitter);
            table->putDouble(static_cast<uint64_t>(r), n, 5000000.0 + 25.0 * i * 0.6 + 50.0 * j * 0.8 - jitter);
        }
        return table;
    }();
    return t;
}

void BM_PolygonOutline(benchmark::State& state)
{
    auto t = outlineTable();
    for (auto _ : state) {
        // A new object in each iteration, so no points carry over from the run before.
        Polygon_Outline outline(10.0);
        const auto p = outline.compute({t});
        if (p->pointCount() < 3) state.SkipWithError("no outline");
        benchmark::DoNotOptimize(p.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutlineRows);
}

// The outline's points on its grid of 1/10 map units: each row and its four
// corner points 10 units off.
std::vector<std::pair<int64_t, int64_t>> outlinePoints()
{
    auto& t = *outlineTable();
    // Serves twice, as the offset of the corners and as the number of grid steps per map unit. Row
    // 0 at (400000, 5000000) gives (4000000, 50000000) and, for its first corner, (4000100,
    // 50000100). The casts cut off the fraction; all coordinates here are positive, so that rounds
    // down.
    constexpr double d = 10.0;
    std::vector<std::pair<int64_t, int64_t>> points;
    points.reserve(static_cast<size_t>(kOutlineRows) * 5);
    for (int64_t r = 0; r < kOutlineRows; ++r) {
        const double e = t.getDouble(static_cast<uint64_t>(r), 0);
        const double n = t.getDouble(static_cast<uint64_t>(r), 1);
        for (const auto& [dx, dy] : {std::pair<double, double>{0, 0}, {d, d}, {-d, d}, {d, -d}, {-d, -d}})
            points.emplace_back(static_cast<int64_t>(d * (e + dx)), static_cast<int64_t>(d * (n + dy)));
    }
    return points;
}

void BM_SortOutlinePoints(benchmark::State& state)
{
    const auto points = outlinePoints();
    for (auto _ : state) {
        // Sorting in place would leave later iterations with sorted input, so each one works on
        // its own copy.
        auto work = points;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    // Counts rows and not points, to give the same unit as BM_PolygonOutline.
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutlineRows);
}

// Stores x and y in turn as int64 values, the layout that the script's reshape(-1, 2) turns back
// into pairs.
std::string outlineFile()
{
    static const std::string path = [] {
        std::vector<int64_t> xy;
        for (const auto& [x, y] : outlinePoints()) xy.insert(xy.end(), {x, y});
        const std::string p = folder() + "/outline.i64";
        writeRaw(p, xy.data(), xy.size());
        return p;
    }();
    return path;
}

// The hull's vertex count follows the time.
const char* kQhull = R"(
import sys, time, numpy as np
from scipy.spatial import ConvexHull
p = np.fromfile(sys.argv[1], dtype=np.int64).reshape(-1, 2).astype(np.float64)
t0 = time.perf_counter()
h = ConvexHull(p)
t = time.perf_counter() - t0
print(t)
print(len(h.vertices))
)";

void BM_OutlineQhull(benchmark::State& state)
{
    // Reading the file and converting it to float64 come before the script's clock, so its time is
    // that of ConvexHull alone.
    pythonPeerLoop(state, kQhull, {QString::fromStdString(outlineFile())});
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutlineRows);
}

bool hullAgrees()
{
    const auto run = runPythonPeer(kQhull, {QString::fromStdString(outlineFile())});
    // A failed or silent run becomes -1, which no vertex count equals, so the check then reports
    // false.
    const int theirs = run.ok && !run.lines.isEmpty() ? run.lines.front().toInt() : -1;
    if (!run.ok) std::printf("%s\n", run.error.c_str());
    Polygon_Outline outline(10.0);
    const auto p = outline.compute({outlineTable()});
    std::printf("outline hull: %d vertices, scipy ConvexHull %d\n", p->pointCount(), theirs);
    // Compares the number of vertices, not their coordinates.
    return p->pointCount() == theirs;
}

// A fixed iteration count becomes part of the benchmark's name as "/iterations:3". The ratio list
// in main looks benchmarks up by that full name, so both must change together.
BENCHMARK(BM_TableLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullTableRecordRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColumnFilesSequentialRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneColumnSaveLoad)->Arg(ColumnType::Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneColumnSaveLoad)->Arg(ColumnType::Double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvImportStrtod)->Unit(benchmark::kMillisecond);
// Manual time adds "/manual_time" after the iteration count, and the names in main carry both
// endings in this order.
BENCHMARK(BM_CsvImportNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvExportSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSortNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PolygonOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOutlinePoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineQhull)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Lives until main returns, so the files outlast every benchmark; its destructor then removes
    // the folder.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    // Has to precede all other work: csvFile, sortColumnsFolder and outlineFile keep the path from
    // their first call and would not follow a later change.
    folder() = dir.path().toStdString();
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] {
        // The folder table is written first because the load benchmarks need it on disk.
        const bool ok = saveFolderTable();
        if (!ok) std::fprintf(stderr, "the table folder was not written whole\n");
        std::printf("load threads: %u\n", worker_thread_count(16));
        const bool peers = numpyAgrees();
        const bool text = textColumnRoundTrips();
        // The other checks have already run into variables, and hullAgrees stands first in the
        // expression. A failure in one therefore never keeps another from running and printing its
        // result.
        return hullAgrees() && peers && ok && text;
    };
    // Each entry holds a label, the benchmark measured and its yardstick. The same benchmark may
    // stand in several entries, as BM_TableSort does against std::stable_sort and numpy.
    return runWithRatios(
        argc, argv,
        {{"table_load 10^6 x 60 vs fulltable.bin as one record", "BM_TableLoad/iterations:3",
          "BM_FullTableRecordRead/iterations:3"},
         {"table_load 10^6 x 60 vs sequential read of the column files", "BM_TableLoad/iterations:3",
          "BM_ColumnFilesSequentialRead/iterations:3"},
         {"text column save and load vs a double column, 2 x 10^5 rows (aim <= 5)",
          "BM_OneColumnSaveLoad/" + std::to_string(ColumnType::Text),
          "BM_OneColumnSaveLoad/" + std::to_string(ColumnType::Double)},
         {"CSV import 10^6 x 6 vs strtod loop", "BM_CsvImport", "BM_CsvImportStrtod"},
         {"CSV export 10^6 x 6 vs snprintf loop", "BM_CsvExport", "BM_CsvExportSnprintf"},
         {"Table::sort 10^6 x 8 vs std::stable_sort of the key pairs", "BM_TableSort", "BM_StableSortPairs"},
         {"CSV import 10^6 x 6 vs numpy.loadtxt", "BM_CsvImport", "BM_CsvImportNumpy/iterations:2/manual_time"},
         {"Table::sort 10^6 x 8 vs numpy.lexsort + gather of the columns", "BM_TableSort",
          "BM_TableSortNumpy/iterations:5/manual_time"},
         {"Polygon_Outline of 499,999 rows vs std::sort of its points", "BM_PolygonOutline", "BM_SortOutlinePoints"},
         {"Polygon_Outline of 499,999 rows vs scipy ConvexHull of its points", "BM_PolygonOutline",
          "BM_OutlineQhull/iterations:3/manual_time"}},
        kRatioTitle, steps);
}
