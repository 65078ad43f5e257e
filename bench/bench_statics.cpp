// The statics tools side by side with plain forms of the same work:
// - Tools_AANS::computeStatics over 10^5 shots and stations of a uniform
//   model against a plain loop of the same 100-point trapezoid sums;
// - the datum smoothing (Model_Base::grid_smooth, radius 1000 on a 400 x 400
//   grid of spacing 10, and the grid smoother it runs) against a direct
//   separable sum of the same weights (reported);
// - Program_Merge::statics_export of 10^6 stations x 40 columns against an
//   snprintf + fwrite loop writing the same text.

#include "bench/benchsupport.h"
#include "bench/mergefixture.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "bench/separablesmooth.h"
#include "data/AANS/aans_model.h"
#include "data/AANS/tools_aans.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Shots and stations together make the 10^5 rows, so item counts use 2 * kStaticsRows.
constexpr int64_t kStaticsRows = 50000;  // shots and stations each
constexpr int32_t kSamples = 100;
constexpr double kMaximumZ = 200.0;
constexpr double kSpacingZ = 10.0;
// 31 nodes at a spacing of 10 reach from elevation 200 down to 200 - 30 x 10 = -100.
constexpr int32_t kNodesZ = 31;
constexpr float kSlowness = 0.5f;
// 1000 / 2000 = 0.5 equals kSlowness, so a unit of elevation weighs the same in the datum term and
// in the trapezoid sum of plainStatics().
constexpr double kVelocity = 2000.0;
constexpr int32_t kGridNodes = 400;
constexpr double kGridSpacing = 10.0;
constexpr double kRadius = 1000.0;
constexpr int64_t kExportRows = 1000000;
constexpr int32_t kExportColumns = 40;

// Set by main from the temporary folder before anything is prepared; the merges and the plain
// export file are placed under it.
std::string& root()
{
    static std::string r;
    return r;
}

// ---- statics of the AANS model ----------------------------------------------------

struct StaticsSetup {
    // Shared with the timed functions through statics(). main replaces the whole struct at the
    // end, which drops these references while the temporary folder still exists.
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<AANS_Model> model;
    // The inputs of every row (shots, then stations) for the plain loop.
    std::vector<double> surface, finalDatum, intermediate;
    // Output of the timed plain loop. Since it outlives the iterations, only the first one has to
    // allocate it.
    std::vector<double> plainStatics;
};

StaticsSetup& statics()
{
    static StaticsSetup s;
    return s;
}

// The order matters: the depth and datum columns are written before the model is made from the
// tables, and the inputs of the plain loop are then read from the model's own tables, so both
// sides work on the same numbers.
void prepareStatics()
{
    StaticsSetup& s = statics();
    auto grid = benchCoveredGrid(101, 101, 10.0);
    s.merge = benchReopenedMerge("S", root(), benchScatteredTable("Shot", kStaticsRows, 7, 990.0),
                                 benchScatteredTable("Station", kStaticsRows, 11, 990.0));
    for (const auto& t : {s.merge->shot_table(), s.merge->station_table()})
        VELMORA_SETUP(s.merge->columns_write(t, {Hdr::Depth, Hdr::Datum_Final, Hdr::Datum_Intermediate},
                                             [](Table& table) {
                                                 // With depth 0 the surface is simply the elevation,
                                                 // and the two datums are the same for each row, so
                                                 // the elevation alone makes the statics differ
                                                 // between rows.
                                                 table.column_set_double(Hdr::Depth, 0.0);
                                                 table.column_set_double(Hdr::Datum_Final, 180.0);
                                                 table.column_set_double(Hdr::Datum_Intermediate, 20.0);
                                             }));
    QuietStdout quiet;
    s.model = std::make_shared<AANS_Model>(s.merge, "U", s.merge->shot_table(), s.merge->station_table(), grid,
                                           kNodesZ, kMaximumZ, kSpacingZ, false, RootPath());
    // Overwrites the slowness of each column of the model with one constant. Position then has no
    // influence on it, which is what lets the plain loop make do with a single column.
    auto slowness = s.model->threeD_Get(Hdr::Slowness);
    const std::vector<float> column(static_cast<size_t>(slowness->length3()), kSlowness);
    for (int32_t i = 0; i < slowness->length1(); ++i)
        for (int32_t j = 0; j < slowness->length2(); ++j) slowness->set_trace(i, j, column.data());
    for (const auto& t : {s.model->table_shot(), s.model->table_station()})
        for (int64_t r = 0; r < t->row_count(); ++r) {
            const auto u = static_cast<uint64_t>(r);
            // A negative depth counts as 0, so it cannot lift the surface above the elevation.
            s.surface.push_back(t->getDouble(u, t->column_index(Hdr::Elevation, -1)) -
                                std::max(0.0, t->getDouble(u, t->column_index(Hdr::Depth, -1))));
            s.finalDatum.push_back(t->getDouble(u, t->column_index(Hdr::Datum_Final, -1)));
            s.intermediate.push_back(t->getDouble(u, t->column_index(Hdr::Datum_Intermediate, -1)));
        }
}

// The uniform model's column read as the model reads a column: linear between
// depth nodes, the end values beyond the ends.
double plainSlowness(const float* column, double elevation)
{
    // Node 0 is the top, at kMaximumZ, and the index grows downwards: elevation 175 gives g = 2.5,
    // the mean of nodes 2 and 3.
    const double g = (kMaximumZ - elevation) / kSpacingZ;
    // Written as a negated comparison so that a NaN elevation also ends here instead of reaching
    // the conversion to an integer.
    if (!(g > 0.0)) return column[0];
    // Besides holding the last value below the grid, this keeps i at 29 or less, so that column[i
    // + 1] stays inside the 31 nodes.
    if (g >= kNodesZ - 1) return column[kNodesZ - 1];
    const auto i = static_cast<int32_t>(g);
    const double w = g - i;
    return (1.0 - w) * column[i] + w * column[i + 1];
}

// For each row, integrates slowness from the surface to the intermediate datum and subtracts it
// from the datum shift at the replacement velocity. A surface of 120 gives T = 0.5 x 100 = 50 and
// (180 - 20) x 1000 / 2000 - 50 = 30 ms.
void plainStatics(std::vector<double>& out)
{
    const StaticsSetup& s = statics();
    static const std::vector<float> column(kNodesZ, kSlowness);
    out.resize(s.surface.size());
    double z[kSamples];
    for (size_t r = 0; r < s.surface.size(); ++r) {
        const double w = s.surface[r];
        const double I = s.intermediate[r];
        // 100 points make 99 equal steps, with the first point on the surface and the last on the
        // intermediate datum. The elevations are rounded to float before use, so the steps can
        // differ by a rounding error.
        for (int32_t i = 0; i < kSamples; ++i) z[i] = static_cast<float>(w + i * (I - w) / (kSamples - 1));
        double T = 0.0;
        double previous = plainSlowness(column.data(), z[0]);
        for (int32_t i = 1; i < kSamples; ++i) {
            const double current = plainSlowness(column.data(), z[i]);
            // The absolute step makes the sum positive even where the surface lies below the
            // intermediate datum. Carrying the previous slowness over means each point is looked
            // up once.
            T += (previous + current) / 2.0 * std::abs(z[i - 1] - z[i]);
            previous = current;
        }
        out[r] = (s.finalDatum[r] - I) * 1000.0 / kVelocity - T;
    }
}

// Uses the same arguments as the check in prepare(), so the timed call is the one whose result was
// compared. "Statics_B" has already been computed there once, and each repetition computes it
// again.
void BM_AANS_ComputeStatics(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state)
        Tools_AANS::computeStatics(statics().model, Hdr::Datum_Final, Hdr::Datum_Intermediate, "Statics_B", false,
                                   0.0, false, 1.0, kVelocity, false);
    state.SetItemsProcessed(state.iterations() * 2 * kStaticsRows);
}

void BM_PlainTrapezoidLoop(benchmark::State& state)
{
    for (auto _ : state) {
        plainStatics(statics().plainStatics);
        benchmark::DoNotOptimize(statics().plainStatics.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kStaticsRows);
}

// ---- the datum smoothing ------------------------------------------------------------

struct SmoothSetup {
    std::shared_ptr<Model_DT> model;
    // Kept unchanged as the common input; the smoothers work on copies of it.
    std::shared_ptr<Array_Float_2D> grid;
    int n = 0;
};

SmoothSetup& smoothing()
{
    static SmoothSetup s;
    return s;
}

// Unsigned arithmetic wraps by definition, so the fixed seed yields the same grid in each run. The
// lowest 8 bits are dropped because they repeat soonest in a generator of this kind. Values run
// from 100 to 199.9: a remainder of 437 gives 143.7.
std::shared_ptr<Array_Float_2D> randomGrid()
{
    auto g = std::make_shared<Array_Float_2D>(kGridNodes, kGridNodes);
    uint32_t seed = 5;
    for (int32_t i = 0; i < kGridNodes; ++i)
        for (int32_t j = 0; j < kGridNodes; ++j) {
            seed = seed * 1664525u + 1013904223u;
            g->m_data[i][j] = 100.0f + static_cast<float>((seed >> 8) % 1000) / 10.0f;
        }
    return g;
}

void prepareSmoothing()
{
    SmoothSetup& s = smoothing();
    auto grid = benchCoveredGrid(kGridNodes, kGridNodes, kGridSpacing);
    // 399 steps of 10 make 3,990, the distance between the first and last node along one side; the
    // shots and stations are scattered with this extent.
    const double extent = (kGridNodes - 1) * kGridSpacing;
    auto shots = benchScatteredTable("Shot", 2000, 3, extent);
    auto stations = benchScatteredTable("Station", 2000, 9, extent);
    QuietStdout quiet;
    s.model = std::make_shared<Model_DT>(RootPath(), "smooth", shots, stations, grid);
    s.grid = randomGrid();
    // 1000 / 10 + 2 = 102 nodes. The array smoother and the direct sums both take this half-width,
    // so their windows agree.
    s.n = static_cast<int>(kRadius / kGridSpacing + 2);
}

// Times the model's whole call. The comparison in prepare() covers the array smoother and the
// direct sums, not the grid returned here.
void BM_ModelBase_GridSmooth(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(smoothing().model->grid_smooth(Hdr::Elevation, kRadius));
}

void BM_Array_Smooth(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // smooth() changes the grid in place, so each iteration needs a fresh copy; otherwise it
        // would smooth a grid that is already smooth. Copying happens while the clock is stopped.
        auto g = smoothing().grid->clone();
        state.ResumeTiming();
        g->smooth(smoothing().n);
        benchmark::DoNotOptimize(g->m_data[0]);
    }
}

void BM_SeparableSmooth(benchmark::State& state)
{
    const auto& g = *smoothing().grid;
    for (auto _ : state) {
        state.PauseTiming();
        // Reads the whole grid through the pointer to its first row, which relies on the 400 rows
        // lying one after the other in memory. The floats are widened to double here, outside the
        // timing.
        std::vector<double> a(g.m_data[0], g.m_data[0] + static_cast<size_t>(kGridNodes) * kGridNodes);
        state.ResumeTiming();
        separableSmooth(a, kGridNodes, kGridNodes, smoothing().n);
        benchmark::DoNotOptimize(a.data());
    }
}

// ---- the three-file export ----------------------------------------------------------

struct ExportSetup {
    std::shared_ptr<Program_Merge> merge;
    // The station table column by column, for the plain loop.
    std::vector<std::string> names;
    // Tells which store holds column c: integers[c] if true, reals[c] if false. The other one
    // stays empty, but gets an entry too, so that one index fits all four vectors.
    std::vector<bool> whole;
    std::vector<std::vector<double>> reals;
    std::vector<std::vector<int64_t>> integers;
};

ExportSetup& exporting()
{
    static ExportSetup s;
    return s;
}

void prepareExport()
{
    ExportSetup& s = exporting();
    // Only 10 shots against 10^6 stations, so the station file makes up nearly all of the export.
    s.merge = benchReopenedMerge("E", root(), benchScatteredTable("Shot", 10, 1, 1000.0),
                                 benchScatteredTable("Station", kExportRows, 2, 1000.0));
    const std::shared_ptr<const Table> t = s.merge->station_table();
    std::vector<std::string> values;
    // Tops the table up to 40 columns, whatever number it starts with; a table that already has 40
    // gets none.
    for (int32_t c = t->column_count(); c < kExportColumns; ++c) values.push_back("Value" + std::to_string(c));
    // The column count is captured when the lambda is made, before column_add raises it, so that
    // the constants continue from the old count.
    VELMORA_SETUP(s.merge->columns_write(t, values, [&values, first = t->column_count()](Table& stations) {
        for (size_t i = 0; i < values.size(); ++i) {
            const int32_t k = stations.column_add(values[i], ColumnType::Double);
            const double c = first + static_cast<double>(i);
            // Multiples of 0.25 are exact in a double and print without rounding: row 10000 of
            // column 12 holds 0.25 x 27 + 12 = 18.75. The largest possible value is 0.25 x 9972 +
            // 39 = 2532.
            for (int64_t r = 0; r < stations.row_count(); ++r)
                stations.putDouble(static_cast<uint64_t>(r), k, 0.25 * static_cast<double>(r % 9973) + c);
        }
    }));
    // Reads the table after the write, so the new columns are included. Copying them out, some 320
    // MB for 40 columns of 8-byte values, leaves the plain loop with no table access in its time.
    for (int32_t c = 0; c < t->column_count(); ++c) {
        auto column = t->column_at(c);
        const int32_t type = t->column_type(c);
        const bool whole = type == ColumnType::Int32 || type == ColumnType::Int64;
        s.names.push_back(column->m_name);
        s.whole.push_back(whole);
        s.reals.emplace_back();
        s.integers.emplace_back();
        for (int64_t r = 0; r < t->row_count(); ++r) {
            if (whole) s.integers.back().push_back(column->getInt64(static_cast<uint64_t>(r)));
            else s.reals.back().push_back(column->getDouble(static_cast<uint64_t>(r)));
        }
    }
}

// The station file's text: the header, then "%" PRId64 and "%f" cells, commas
// between, a line feed after each line; written through one stdio stream.
bool plainExport(const std::string& path)
{
    const ExportSetup& s = exporting();
    // Binary mode keeps each line feed a single byte on any platform, which the byte comparison in
    // prepare() needs.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string header;
    for (size_t c = 0; c < s.names.size(); ++c) header += (c ? "," : "") + s.names[c];
    header += '\n';
    std::fwrite(header.data(), 1, header.size(), f);
    // Allows 64 bytes per column for a cell and its comma. An int64 takes at most 20 characters,
    // and the added value columns at most 11, as in 2532.000000.
    char line[64 * kExportColumns];
    const size_t columns = s.names.size();
    // The row count comes from whichever store the first column uses, since the other is empty.
    // There must be at least one column.
    const size_t rows = s.whole[0] ? s.integers[0].size() : s.reals[0].size();
    for (size_t r = 0; r < rows; ++r) {
        size_t at = 0;
        for (size_t c = 0; c < columns; ++c) {
            if (c) line[at++] = ',';
            const int written = s.whole[c] ? std::snprintf(line + at, sizeof(line) - at, "%" PRId64, s.integers[c][r])
                                           : std::snprintf(line + at, sizeof(line) - at, "%f", s.reals[c][r]);
            // snprintf returns a negative number on an error; taking 0 instead keeps the position
            // from moving backwards.
            at += static_cast<size_t>(std::max(0, written));
        }
        line[at++] = '\n';
        std::fwrite(line, 1, at, f);
    }
    // fclose writes out what is still buffered, so a failure at that point also makes the result
    // false.
    return std::fclose(f) == 0;
}

void BM_ProgramMerge_StaticsExport(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        const std::string folder = exporting().merge->statics_export();
        state.PauseTiming();
        // Each export leaves a folder with its files. It is removed with the clock stopped, so
        // that neither the deletion nor a filling disk affects the next repetition.
        QDir(QString::fromStdString(folder)).removeRecursively();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kExportRows);
}

void BM_SnprintfFwrite(benchmark::State& state)
{
    const std::string path = root() + "/plain_station.csv";
    for (auto _ : state) {
        plainExport(path);
        state.PauseTiming();
        QFile::remove(QString::fromStdString(path));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kExportRows);
}

// ---- checks before the runs --------------------------------------------------------

bool prepare()
{
    prepareStatics();
    prepareSmoothing();
    prepareExport();
    bool ok = true;

    // The statics of the model equal the plain loop's.
    {
        QuietStdout quiet;
        Tools_AANS::computeStatics(statics().model, Hdr::Datum_Final, Hdr::Datum_Intermediate, "Statics_B", false,
                                   0.0, false, 1.0, kVelocity, false);
    }
    std::vector<double> plain;
    plainStatics(plain);
    double worst = 0.0;
    // Runs on across both tables without a reset, because plainStatics() lays out the shots first
    // and the stations after them.
    size_t k = 0;
    for (const auto& t : {statics().model->table_shot(), statics().model->table_station()}) {
        const int32_t c = t->column_index("Statics_B", -1);
        for (int64_t r = 0; r < t->row_count(); ++r, ++k)
            worst = std::max(worst, std::abs(t->getDouble(static_cast<uint64_t>(r), c) - plain[k]));
    }
    std::printf("computeStatics vs plain loop: largest difference %.3g ms over %zu rows\n", worst, k);
    ok = ok && worst < 1e-3;

    // The smoother against the direct sums.
    auto g = smoothing().grid->clone();
    g->smooth(smoothing().n);
    std::vector<double> a(smoothing().grid->m_data[0],
                          smoothing().grid->m_data[0] + static_cast<size_t>(kGridNodes) * kGridNodes);
    separableSmooth(a, kGridNodes, kGridNodes, smoothing().n);
    double smoothWorst = 0.0;
    for (size_t q = 0; q < a.size(); ++q) smoothWorst = std::max(smoothWorst, std::abs(a[q] - g->m_data[0][q]));
    std::printf("grid smoother (half-width %d nodes) vs direct separable sums: largest difference %.3g\n",
                smoothing().n, smoothWorst);
    // The bound is wider than float rounding on values between 100 and 200, and far below the
    // spread of 100 in the input.
    ok = ok && smoothWorst < 1e-2;

    // The export's station file holds the plain loop's text.
    std::string folder;
    {
        QuietStdout quiet;
        folder = exporting().merge->statics_export();
    }
    // The export names its files after its folder: a folder ending in "X" holds "X_station.csv".
    const QString stamp = QDir(QString::fromStdString(folder)).dirName();
    QFile ours(QString::fromStdString(folder) + "/" + stamp + "_station.csv");
    const std::string plainPath = root() + "/plain_station.csv";
    plainExport(plainPath);
    QFile reference(QString::fromStdString(plainPath));
    // Both files have to open before their contents are compared, so two unreadable files do not
    // count as equal.
    const bool same = ours.open(QIODevice::ReadOnly) && reference.open(QIODevice::ReadOnly) &&
                      ours.readAll() == reference.readAll();
    std::printf("statics_export station file equals the snprintf text (%d columns x %lld rows): %s\n",
                static_cast<int>(exporting().names.size()), static_cast<long long>(kExportRows), same ? "yes" : "NO");
    QDir(QString::fromStdString(folder)).removeRecursively();
    QFile::remove(QString::fromStdString(plainPath));
    return ok && same;
}

// Each repetition is one timed pass over data prepared beforehand. The counts given here appear in
// the reported names, which main repeats in its ratio table.
BENCHMARK(BM_AANS_ComputeStatics)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PlainTrapezoidLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ModelBase_GridSmooth)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Array_Smooth)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SeparableSmooth)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ProgramMerge_StaticsExport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SnprintfFwrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    // Declared first, so it is destroyed last, when main returns. The fixtures live in
    // function-local statics that would outlast it, which is why they are emptied by hand further
    // down.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    root() = dir.path().toStdString();
    interleaveRepetitions(argc, argv);
    // Must match the Iterations and Repetitions of the registrations: changing 5 repetitions to 7
    // there needs "repeats:7" here, or the ratio finds no such name.
    const std::string five = "/iterations:1/repeats:5";
    const std::string three = "/iterations:1/repeats:3";
    RatioSteps steps;
    steps.beforeRuns = [] { return prepare(); };
    const int code = runWithRatios(
        argc, argv,
        {{"Tools_AANS::computeStatics 10^5 rows vs plain trapezoid loop (aim <= 2)", "BM_AANS_ComputeStatics" + five,
          "BM_PlainTrapezoidLoop" + five},
         {"Model_Base::grid_smooth R 1000 on 400 x 400 vs direct separable sums (report)",
          "BM_ModelBase_GridSmooth" + three, "BM_SeparableSmooth" + three},
         {"Array_Float_2D::smooth (its smoother) vs direct separable sums (report)", "BM_Array_Smooth" + three,
          "BM_SeparableSmooth" + three},
         {"Program_Merge::statics_export 10^6 x 40 vs snprintf + fwrite (aim <= 2)",
          "BM_ProgramMerge_StaticsExport" + three, "BM_SnprintfFwrite" + three}},
        kRatioTitle, steps);
    // The merges and models go before their folders do.
    statics() = StaticsSetup();
    smoothing() = SmoothSetup();
    exporting() = ExportSetup();
    // Comes after the three fixtures have let go of their merges and models, and still before the
    // folder is removed.
    closeOpenMerges();
    return code;
}
