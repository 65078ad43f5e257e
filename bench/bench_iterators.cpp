// The disk trace-table iterator over a column-file dataset of 10^7 traces and
// 6 columns (240 MB): one whole walk, every trace joined with the merge
// geometry (10^4 shots of 1000 traces, 1000 stations), side by side with a
// plain sequential read of the same six column files. Files live in one
// temporary folder, removed at the end; both find them in the page cache.
// Prints traces per second and MB/s, then the ratio.
#include "bench/ratioreporter.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/table.h"
#include "tests/data/Shared/columnfile_dataset_testing.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Tarnwick;
using Tarnwick::Test::ColumnFileDataset;

namespace {

constexpr int64_t kRows = 10000000;  // 10^7
// The write loop appends whole batches only, so kRows must stay a multiple of this: 10^7 / 10^5
// gives 100 appends.
constexpr int64_t kBatchRows = 100000;
constexpr int32_t kTracesPerShot = 1000;
constexpr int32_t kStations = 1000;
// 10^7 / 1000 = 10^4 shots. The division must be exact, or the last shot number in the table would
// have no point and no connection entry.
constexpr int64_t kShots = kRows / kTracesPerShot;

// The position in these two lists is the column number buildTable writes to: 0 to 2 here, 3 to 5
// for the floats. The names double as the file names BM_SequentialRead opens, and its loop expects
// three in each list.
const char* const kIntColumns[] = {"ShotID", "StationID", "Killed"};
const char* const kFloatColumns[] = {"Pick_User", "Pick_Back1", "Amplitude"};

// Shared by the build step and both benchmarks; main sets it before any of them runs.
std::string& folder()
{
    static std::string path;
    return path;
}

// Put together again on each call, so it is right only once folder() has been set.
std::string tablePath()
{
    return folder() + "/DiskTable";
}

// Child IDs: shot g / 1000 + 1, station g % 1000 + 1; merge IDs add 10000.
bool buildTable()
{
    auto disk = std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(tablePath()));
    for (const char* name : kIntColumns) disk->column_add(name, DiskType::Int32);
    for (const char* name : kFloatColumns) disk->column_add(name, DiskType::Float);
    auto batch = std::make_shared<Table>(Hdr::Trace, kBatchRows);
    for (const char* name : kIntColumns) batch->column_add(name, ColumnType::Int32);
    for (const char* name : kFloatColumns) batch->column_add(name, ColumnType::Float);
    // The same batch table is refilled on each pass. Every cell of its six columns is overwritten,
    // so no value is left over from the pass before.
    for (int64_t first = 0; first < kRows; first += kBatchRows) {
        for (int64_t i = 0; i < kBatchRows; ++i) {
            // g counts rows over the whole table, i within the batch. Row g = 1,234,567 gets shot
            // 1235 and station 568.
            const int64_t g = first + i;
            const auto r = static_cast<uint64_t>(i);
            batch->putInt32(r, 0, static_cast<int32_t>(g / kTracesPerShot + 1));
            batch->putInt32(r, 1, static_cast<int32_t>(g % kStations + 1));
            batch->putInt32(r, 2, 0);
            // These depend on i alone, so every batch carries the same floats: row 3 of column 4
            // holds 3 * 0.5 + 4 = 5.5.
            for (int32_t c = 3; c < 6; ++c) batch->putFloat(r, c, static_cast<float>(i % 977) * 0.5f + c);
        }
        disk->table_append(batch);
    }
    disk->header_save();
    return disk->m_totalRows == kRows;
}

// Lays `count` points on a straight line of constant northing, with IDs 10001 to 10000 + count,
// the merge IDs that connection() hands out. With a spacing of 25, ID 10003 lies at easting 50.
std::shared_ptr<Table> points(const char* name, int64_t count, double spacing, double northing)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(std::string(name) + "ID", ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    for (int64_t i = 0; i < count; ++i) {
        const auto r = static_cast<uint64_t>(i);
        t->putInt32(r, id, static_cast<int32_t>(10001 + i));
        t->putDouble(r, e, spacing * static_cast<double>(i));
        t->putDouble(r, n, northing);
    }
    return t;
}

// Maps child IDs 1 to count onto 10001 to 10000 + count. The range covers every shot and station
// number buildTable writes, so each trace finds its geometry.
std::shared_ptr<Program_Connection_Table> connection(const char* name, int64_t count)
{
    std::map<int32_t, int32_t> map;
    for (int32_t i = 1; i <= count; ++i) map[i] = 10000 + i;
    return ColumnFileDataset::connection(name, map);
}

void BM_IteratorWalk(benchmark::State& state)
{
    auto geometry = TomoInversion_Tables::create(points(Hdr::Shot, kShots, 25.0, 0.0),
                                                 points(Hdr::Station, kStations, 50.0, 400.0));
    auto table = std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(tablePath()));
    auto dataset = std::make_shared<ColumnFileDataset>(table);
    dataset->ShotConn = connection(Hdr::Shot, kShots);
    dataset->StationConn = connection(Hdr::Station, kStations);
    double sum = 0.0;
    for (auto _ : state) {
        // Built anew in each iteration, so setting up the iterator is part of the measured time;
        // geometry, dataset and connections are made once outside it.
        Iterator_DiskTableWithMergeGeometry it(geometry, dataset);
        int64_t walked = 0;
        while (it.next()) {
            sum += it.Offset + it.m_midpointX;
            ++walked;
        }
        // A walk that ended early would look fast, so a wrong count marks the run as an error.
        if (walked != kRows) state.SkipWithError("traces missed");
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
    // Six columns of 4-byte cells, 240 MB a walk. BM_SequentialRead counts the same bytes, which
    // makes the two MB/s figures comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * kRows * 6 * 4);
}

// The six column files front to back, in reads of one column window (10,000
// cells).
void BM_SequentialRead(benchmark::State& state)
{
    std::vector<char> window(static_cast<size_t>(DiskArray_Buffer::kWindowRows * DiskArray_Buffer::kElementBytes));
    int64_t sum = 0;
    for (auto _ : state) {
        for (const auto* names : {kIntColumns, kFloatColumns})
            for (int c = 0; c < 3; ++c) {
                const std::string path = tablePath() + "/Columns/" + names[c];
                const int fd = ::open(path.c_str(), O_RDONLY);
                if (fd < 0) state.SkipWithError("open");
                while (::read(fd, window.data(), window.size()) > 0) sum += window[0];
                ::close(fd);
            }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
    state.SetBytesProcessed(int64_t(state.iterations()) * kRows * 6 * 4);
}

// The iteration counts become part of the run names, and main looks the runs up as "/iterations:2"
// and "/iterations:3". Change them together.
BENCHMARK(BM_IteratorWalk)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Must outlive runWithRatios, since its destructor deletes the folder with the column files.
    QTemporaryDir dir;
    folder() = dir.path().toStdString();
    RatioSteps steps;
    steps.beforeRuns = [] {
        const bool ok = buildTable();
        if (!ok) std::fprintf(stderr, "the trace table was not built\n");
        return ok;
    };
    return runWithRatios(argc, argv,
                         {{"walk of 10^7 traces, 6 column files, vs sequential read", "BM_IteratorWalk/iterations:2",
                           "BM_SequentialRead/iterations:3"}},
                         kRatioTitle, steps);
}
