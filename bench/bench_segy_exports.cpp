// The SEG-Y map editor's file exports beside the copies they are compared
// with, on a file in the page cache: three equal chunks of a 1 GB file and
// the grid tool's filtered copy (every trace kept) against /bin/cp of the
// same file; the memory sort of 250,000 traces of 2,000 bytes in reverse
// shot order against std::sort of their keys plus one memcpy of the file;
// the test-import scan of 1,000,000 headers against segyio reading three
// header fields (f.attributes) through /usr/bin/python3; the SQLite export of
// 1,000,000 traces of 20 Trace columns in 10,000 shots against Python's
// sqlite3 executemany of as many rows in one transaction. Prints the ratios
// after the runs.
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/segytestimportwidget.h"
#include "qt/Segy/segywidget.h"
#include "qt/Segy/segywidget_gridanalysis.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/fileselectorwidget.h"
#include "tests/tools/setup_saves.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Sets up the editor's windows once on generated files, then calls their export and scan methods
// directly as benchmark bodies, next to reference loops on the same or equally large data. The
// setup lambda in main writes the files, fills the window holders and presets paths and
// dictionaries. The benchmarks take their windows from those holders, so they depend on setup
// having finished. The last lambda empties the holders again. The names in main's ratio table tie
// each measured run to its reference.
constexpr int kCopySamples = 1000;
constexpr int64_t kCopyTraces = 250000;  // 4,240 bytes each: 1.06 GB
constexpr int kSortSamples = 440;        // 2,000 bytes a trace
constexpr int64_t kSortTraces = 250000;
constexpr int64_t kScanTraces = 1000000;  // one sample: 244 bytes a trace
constexpr int kSqliteExtraColumns = 15;   // with the reader's and IDs: 20

// Answers dialogs without a user, so that an export does not wait on a message box. The integer
// answer, 3 with ok set, matches the three chunk files that removeChunks deletes.
struct Silent : AskUser {
    void message(QWidget*, const QString&, const QString&) override {}
    void critical(QWidget*, const QString&, const QString&) override {}
    int integer(QWidget*, const QString&, const QString&, int, bool* ok) override
    {
        if (ok) *ok = true;
        return 3;
    }
};

// main passes this string to runOffscreenWithRatios, and at() reads it anew on each call, so a
// path must not be built before the folder is in place.
std::string& root()
{
    static std::string path;
    return path;
}

std::string at(const char* name) { return root() + "/" + name; }

// Shot 1 + t / perShot, station 1 + t % perShot, positions (300, 300),
// IEEE samples of zero.
bool writeFile(const std::string& path, int64_t traces, int samples, int perShot, bool reverse)
{
    return writeBenchSegy(path, traces, samples, 5, [=](int64_t t, uint8_t* p) {
        // In reverse order, trace 0 of 250,000 with 50 a shot gets 249,999 / 50 = 4,999, stored as
        // shot 5,000, and the last trace gets shot 1. Stations still rise from 1 to 50 within each
        // shot.
        const int64_t shot = reverse ? (traces - 1 - t) / perShot : t / perShot;
        be32(p + 16, int32_t(1 + shot));
        be32(p + 12, int32_t(1 + t % perShot));
        // BM_SortKeysAndMemcpy takes its sort key from this second copy of the shot, so it must
        // stay equal to the word at 16.
        be32(p + 180, int32_t(1 + shot));
        // Shot and station share one point, so their midpoint is (300, 300) too, which is where
        // the grid in main has its middle cell.
        for (int o : {72, 76, 80, 84}) be32(p + o, 300);
    });
}

std::shared_ptr<SegyDictionary> positionsMap() { return benchShotStationDictionary(); }

// The holder starts empty because a QWidget cannot be created before the QApplication. It must
// also be emptied while the application still lives, as the last lambda in main does; a window
// left in it would be destroyed only after main returns. The same holds for the other holders
// below.
std::unique_ptr<SegyWidget>& copyWindow()
{
    static std::unique_ptr<SegyWidget> w;
    return w;
}

std::unique_ptr<SegyWidget>& sortWindow()
{
    static std::unique_ptr<SegyWidget> w;
    return w;
}

std::unique_ptr<SegyWidget_GridAnalysis>& gridTool()
{
    static std::unique_ptr<SegyWidget_GridAnalysis> w;
    return w;
}

std::unique_ptr<SegyTestImportWidget>& scanTab()
{
    static std::unique_ptr<SegyTestImportWidget> w;
    return w;
}

void removeChunks()
{
    for (int k = 1; k <= 3; ++k) QFile::remove(QString::fromStdString(at("copy.sgy_") + std::to_string(k)));
}

void BM_ExportChunks(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        copyWindow()->exportChunks();
        // The chunks are deleted with the timer paused, so each iteration starts without them and
        // the deletion does not enter the figure.
        state.PauseTiming();
        removeChunks();
        state.ResumeTiming();
    }
    // Counts the input once, 3,600 + 250,000 * 4,240 = 1,060,003,600 bytes. The filtered copy and
    // cp use the same figure, so the three rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * (3600 + kCopyTraces * (240 + 4 * kCopySamples)));
}

void BM_CreateFilteredSegy(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) gridTool()->createFilteredSegy();
    state.SetBytesProcessed(int64_t(state.iterations()) * (3600 + kCopyTraces * (240 + 4 * kCopySamples)));
}

void BM_Cp(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess::execute("/bin/cp", {QString::fromStdString(at("copy.sgy")), QString::fromStdString(at("cp.sgy"))});
        state.PauseTiming();
        QFile::remove(QString::fromStdString(at("cp.sgy")));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (3600 + kCopyTraces * (240 + 4 * kCopySamples)));
}

void BM_MemorySort(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) sortWindow()->export_shot_memory_sort();
}

// The reference: the keys read and sorted (std::sort), then the file copied
// once in memory.
void BM_SortKeysAndMemcpy(benchmark::State& state)
{
    // The file is read and the target allocated once, outside the loop, so the reference covers
    // neither the disk read nor the allocation of the copy.
    const std::shared_ptr<Buffer> file =
        VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(at("sort.sgy")));
    const int64_t bpt = 240 + 4 * kSortSamples;
    std::vector<uint8_t> copy(file->length());
    for (auto _ : state) {
        std::vector<std::pair<int64_t, int64_t>> keys(static_cast<size_t>(kSortTraces));
        const uint8_t* t = file->data() + 3600;
        for (int64_t i = 0; i < kSortTraces; ++i) {
            const uint8_t* p = t + i * bpt + 180;
            // Joins four big-endian bytes: 0, 0, 19, 136 give 19 * 256 + 136 = 5,000. The trace
            // index in second place breaks ties, so traces of one shot keep their file order. The
            // first byte is widened before its shift because a value of 128 or more would not fit
            // an int.
            keys[size_t(i)] = {(int64_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3], i};
        }
        std::sort(keys.begin(), keys.end());
        std::memcpy(copy.data(), file->data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(keys.data());
    }
}

std::unique_ptr<SegyWidget>& sqliteWindow()
{
    static std::unique_ptr<SegyWidget> w;
    return w;
}

void BM_ExportSqlite(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        sqliteWindow()->exportSQLITE();
        state.PauseTiming();
        QFile::remove(QString::fromStdString(sqliteWindow()->m_sqlitePath.text()));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kScanTraces);
}

// The rows are built before the clock starts, so the printed seconds cover the inserts alone.
// Leaving the with block commits, and t1 is read after it, so the commit is included. An old
// database is removed first, since CREATE TABLE would fail on an existing table.
const char* kPythonExecutemany = R"(
import sys, time, sqlite3, os
path = sys.argv[1]
if os.path.exists(path): os.remove(path)
cols = ['c%d' % i for i in range(20)]
rows = [tuple(float(r * 20 + c) for c in range(20)) for r in range(1000000)]
db = sqlite3.connect(path)
db.execute('CREATE TABLE Trace (' + ', '.join(c + ' REAL' for c in cols) + ')')
t0 = time.perf_counter()
with db:
    db.executemany('INSERT INTO Trace VALUES (' + ','.join('?' * 20) + ')', rows)
t1 = time.perf_counter()
db.close()
os.remove(path)
print(t1 - t0)
)";

void BM_Python_Executemany(benchmark::State& state)
{
    pythonPeerLoop(state, kPythonExecutemany, {QString::fromStdString(at("peer.db"))});
    state.SetItemsProcessed(int64_t(state.iterations()) * kScanTraces);
}

void BM_TestImportScan(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) scanTab()->scan();
    state.SetItemsProcessed(int64_t(state.iterations()) * kScanTraces);
}

// Attribute numbers count header bytes from 1: 17, 13 and 73 are the shot, station and first
// position word that writeFile puts at 16, 12 and 72. The [:] makes segyio read the values, and
// ignore_geometry spares it from looking for an inline and crossline layout. Opening the file
// falls before t0.
const char* kSegyioAttributes = R"(
import sys, time, segyio
with segyio.open(sys.argv[1], ignore_geometry=True) as f:
    t0 = time.perf_counter()
    a = f.attributes(17)[:]
    b = f.attributes(13)[:]
    c = f.attributes(73)[:]
    t1 = time.perf_counter()
print(t1 - t0)
print(len(a) + len(b) + len(c))
)";

void BM_Segyio_ThreeAttributes(benchmark::State& state)
{
    pythonPeerLoop(state, kSegyioAttributes, {QString::fromStdString(at("scan.sgy"))});
    state.SetItemsProcessed(int64_t(state.iterations()) * kScanTraces);
}

// A fixed iteration count becomes part of the run's name, as in BM_Cp/iterations:3, so a change
// here needs the same change in main's ratio table.
BENCHMARK(BM_ExportChunks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CreateFilteredSegy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemorySort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortKeysAndMemcpy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TestImportScan)->Unit(benchmark::kMillisecond)->Iterations(3);
// UseManualTime reports the time set for the iteration in place of the library's own clock, and
// adds /manual_time to the name.
BENCHMARK(BM_Segyio_ThreeAttributes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ExportSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Python_Executemany)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Ratio> ratios = {
        {"three equal chunks of a 1 GB file vs /bin/cp", "BM_ExportChunks/iterations:3", "BM_Cp/iterations:3"},
        {"grid-filtered copy of a 1 GB file (all kept) vs /bin/cp", "BM_CreateFilteredSegy/iterations:3",
         "BM_Cp/iterations:3"},
        {"memory sort of 250,000 traces of 2,000 bytes vs std::sort of the keys and one memcpy",
         "BM_MemorySort/iterations:3", "BM_SortKeysAndMemcpy/iterations:3"},
        {"test-import scan of 1,000,000 headers vs segyio reading three header fields",
         "BM_TestImportScan/iterations:3", "BM_Segyio_ThreeAttributes/iterations:3/manual_time"},
        {"SQLite export of 1,000,000 traces x 20 columns in 10,000 shots vs executemany in one transaction",
         "BM_ExportSqlite/iterations:1", "BM_Python_Executemany/iterations:1/manual_time"},
    };
    return runOffscreenWithRatios<QApplication>(
        argc, argv, root(), ratios,
        [] {
            AskUser::install(std::make_shared<Silent>());
            QuietStdout quiet;
            writeFile(at("copy.sgy"), kCopyTraces, kCopySamples, 100, false);
            writeFile(at("sort.sgy"), kSortTraces, kSortSamples, 50, true);
            writeFile(at("scan.sgy"), kScanTraces, 1, 100, false);

            copyWindow() = std::make_unique<SegyWidget>(false, nullptr);
            copyWindow()->openFile(QString::fromStdString(at("copy.sgy")));
            sortWindow() = std::make_unique<SegyWidget>(false, nullptr);
            sortWindow()->openFile(QString::fromStdString(at("sort.sgy")));
            sortWindow()->m_dictionary->defaultPrestack();

            Grid3D grid;
            // Cells 1 to 5 each way are placed at 100 to 500, so cell (3, 3) sits on the (300,
            // 300) that writeFile gives every position.
            for (int il = 1; il <= 5; ++il)
                for (int xl = 1; xl <= 5; ++xl) grid.add_cell(il, xl, 0, 0, 100.0 * il, 100.0 * xl, 0, 0);
            grid.fold_from_segy();
            auto buffer = std::make_shared<Buffer>(uint64_t(1000));
            grid.save(buffer);
            VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(at("grid.bin")),
                                                                         buffer, true));
            VELMORA_SETUP(positionsMap()->writeFile(VelmoraAppData::root_path_of(at("copy.segy_csv"))));
            gridTool() = std::make_unique<SegyWidget_GridAnalysis>(std::make_shared<Segy>(),
                                                                  std::make_shared<SegyDictionary>());
            gridTool()->m_inputSegy->m_lePath->setText(QString::fromStdString(at("copy.sgy")));
            gridTool()->m_inputDictionary->m_lePath->setText(QString::fromStdString(at("copy.segy_csv")));
            gridTool()->m_outputSegy->m_lePath->setText(QString::fromStdString(at("filtered.sgy")));
            gridTool()->m_segyGridFile->m_lePath->setText(QString::fromStdString(at("grid.bin")));

            auto scanSegy = std::make_shared<Segy>();
            scanSegy->setFileName(VelmoraAppData::root_path_of(at("scan.sgy")), false);
            scanTab() = std::make_unique<SegyTestImportWidget>(scanSegy, positionsMap());
            // The limit has to cover the whole file, as BM_TestImportScan counts kScanTraces items
            // for each scan.
            scanTab()->m_maxTracesEdit->setText(QString::number(kScanTraces));

            sqliteWindow() = std::make_unique<SegyWidget>(false, nullptr);
            sqliteWindow()->openFile(QString::fromStdString(at("scan.sgy")));
            *sqliteWindow()->m_dictionary = *positionsMap();
            // The offsets run from 100 to 156 in steps of four, clear of the words that writeFile
            // fills at 72 to 87 and at 180.
            for (int c = 0; c < kSqliteExtraColumns; ++c)
                sqliteWindow()->m_dictionary->addEntry(Hdr::Trace, "Value" + std::to_string(c), 100 + 4 * c,
                                                       SegyType::Int32, SegyType::Int32, 0, 0);
            // Setup reports failure if one of the three generated files did not load as valid.
            return copyWindow()->m_segy->valid() && sortWindow()->m_segy->valid() && scanSegy->valid();
        },
        [] {
            copyWindow().reset();
            sortWindow().reset();
            gridTool().reset();
            scanTab().reset();
            sqliteWindow().reset();
        });
}
