// The residual statics import into a model: 100,000 station rows filled from
// 100,000 solution points (the import's text table and nearest search at
// twice a 50 m grid spacing), side by side with a plain uniform-grid nearest
// search of the same bin size (a dense array of cells, squares of half-width
// 1, 3, 5, ... scanned whole until one holds points, the nearest by
// |dx| + |dy| in it). A second case puts 1,000 rows 10,000 bins away from the
// data, where the search has to widen far. Both searches are checked to give
// the same values before the runs.
#include "bench/ratioreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kPoints = 100000;
constexpr int kRows = 100000;
constexpr int kFarRows = 1000;
constexpr double kBin = 100.0;          // twice the grid spacing
constexpr double kSide = 316.0 * kBin;  // about one point per bin
constexpr double kFar = 10000.0 * kBin;

struct Point {
    double x, y, v;
};

const std::vector<Point>& points()
{
    static const std::vector<Point> p = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(0.0, kSide);
        std::vector<Point> out(kPoints);
        for (int k = 0; k < kPoints; ++k) out[k] = {u(rng), u(rng), double(k % 97) * 0.25};
        return out;
    }();
    return p;
}

// The solution file as the import reads it.
std::shared_ptr<Table> fileTable()
{
    std::vector<std::string> lines{"Easting,Northing,Statics_NCOR"};
    char text[96];
    for (const Point& p : points()) {
        std::snprintf(text, sizeof text, "%.3f,%.3f,%.3f", p.x, p.y, p.v);
        lines.emplace_back(text);
    }
    return std::make_shared<Table>("Station", lines, false, false);
}

std::shared_ptr<Table> stationTable(int rows, double offset)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, kSide);
    auto t = std::make_shared<Table>("Station", 0);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    for (int r = 0; r < rows; ++r) {
        const auto row = static_cast<uint64_t>(t->addRow());
        t->putDouble(row, e, u(rng) + offset);
        t->putDouble(row, n, u(rng) + offset);
    }
    return t;
}

// The plain search over a dense grid of cells spanning the points.
struct PlainGrid {
    explicit PlainGrid(const std::shared_ptr<Table>& file)
    {
        const int32_t e = file->column_index("Easting", -1), n = file->column_index("Northing", -1),
                      v = file->column_index("Statics_NCOR", -1);
        const auto rows = static_cast<uint64_t>(file->row_count());
        x0 = y0 = std::numeric_limits<double>::max();
        double x1 = -x0, y1 = -y0;
        for (uint64_t r = 0; r < rows; ++r) {
            x0 = std::min(x0, file->getDouble(r, e));
            y0 = std::min(y0, file->getDouble(r, n));
            x1 = std::max(x1, file->getDouble(r, e));
            y1 = std::max(y1, file->getDouble(r, n));
        }
        nx = cell(x1, x0) + 1;
        ny = cell(y1, y0) + 1;
        cells.assign(size_t(nx) * ny, {});
        for (uint64_t r = 0; r < rows; ++r) {
            const Point p{file->getDouble(r, e), file->getDouble(r, n), file->getDouble(r, v)};
            cells[size_t(cell(p.x, x0)) * ny + cell(p.y, y0)].push_back(p);
        }
    }
    // Cells fixed to the world as the import's are (the points lie at
    // positive coordinates, where truncation is the floor), counted from the
    // lowest one.
    static int worldCell(double c) { return int(c / kBin + 0.5); }
    int cell(double c, double origin) const { return worldCell(c) - worldCell(origin); }
    double nearest(double x, double y) const
    {
        const int i = cell(x, x0), j = cell(y, y0);
        for (int h = 1; h < 200000; h += 2) {
            const int i0 = std::max(0, i - h), i1 = std::min(nx - 1, i + h);
            const int j0 = std::max(0, j - h), j1 = std::min(ny - 1, j + h);
            if (i0 > i1 || j0 > j1) continue;
            double best = 1e40, value = -9999.0;
            // Cells by x, then y, as the import visits them: equal distances
            // go to the same point.
            for (int a = i0; a <= i1; ++a)
                for (int b = j0; b <= j1; ++b)
                    for (const Point& p : cells[size_t(a) * ny + b]) {
                        const double d = std::fabs(p.x - x) + std::fabs(p.y - y);
                        if (d < best) best = d, value = p.v;
                    }
            if (best < 1e40) return value;
        }
        return -9999.0;
    }
    double x0 = 0, y0 = 0;
    int nx = 1, ny = 1;
    std::vector<std::vector<Point>> cells;
};

void ours(benchmark::State& state, int rows, double offset)
{
    auto file = fileTable();
    auto target = stationTable(rows, offset);
    for (auto _ : state) {
        Interpolator2D interpolator(kBin, 300.0);
        interpolator.add_table_columns(file, "Easting", "Northing", "Statics_NCOR");
        interpolator.interpolate_table(target, "Statics_NCOR_run");
        benchmark::DoNotOptimize(target->row_count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}

void plain(benchmark::State& state, int rows, double offset)
{
    auto file = fileTable();
    auto target = stationTable(rows, offset);
    const int32_t e = target->column_index("Easting", -1), n = target->column_index("Northing", -1);
    const int32_t out = target->column_add("Statics_NCOR_run", ColumnType::Double);
    for (auto _ : state) {
        PlainGrid grid(file);
        for (int64_t r = 0; r < target->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            target->putDouble(row, out, grid.nearest(target->getDouble(row, e), target->getDouble(row, n)));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}

void BM_ResidualImport(benchmark::State& state) { ours(state, kRows, 0.0); }
void BM_ResidualImportPlainGrid(benchmark::State& state) { plain(state, kRows, 0.0); }
void BM_ResidualImportFar(benchmark::State& state) { ours(state, kFarRows, kFar); }
void BM_ResidualImportFarPlainGrid(benchmark::State& state) { plain(state, kFarRows, kFar); }
// The text table of the solution file, which the import builds first.
void BM_ResidualImportFileTable(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(fileTable()->row_count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

BENCHMARK(BM_ResidualImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResidualImportPlainGrid)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResidualImportFar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResidualImportFarPlainGrid)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResidualImportFileTable)->Unit(benchmark::kMillisecond)->Iterations(2);

// Both searches agree on every row of both cases.
bool agree()
{
    auto file = fileTable();
    for (double offset : {0.0, kFar}) {
        auto target = stationTable(offset == 0.0 ? 2000 : 200, offset);
        Interpolator2D interpolator(kBin, 300.0);
        interpolator.add_table_columns(file, "Easting", "Northing", "Statics_NCOR");
        interpolator.interpolate_table(target, "A");
        PlainGrid grid(file);
        const int32_t e = target->column_index("Easting", -1), n = target->column_index("Northing", -1),
                      a = target->column_index("A", -1);
        int64_t differ = 0;
        for (int64_t r = 0; r < target->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            if (target->getDouble(row, a) != grid.nearest(target->getDouble(row, e), target->getDouble(row, n)))
                ++differ;
        }
        std::printf("offset %.0f bins: %lld of %lld rows differ\n", offset / kBin, (long long)differ,
                    (long long)target->row_count());
        if (differ > 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    RatioSteps steps;
    steps.beforeRuns = agree;
    return runWithRatios(argc, argv,
                         {
                             {"import 1e5 rows from 1e5 points vs plain uniform grid",
                              "BM_ResidualImport/iterations:3", "BM_ResidualImportPlainGrid/iterations:3"},
                             {"import 1e3 rows 1e4 bins away vs plain uniform grid",
                              "BM_ResidualImportFar/iterations:3", "BM_ResidualImportFarPlainGrid/iterations:3"},
                         },
                         kRatioTitle, steps);
}
