// The global basemap window side by side with what it is compared with:
// - the zipper of 1,000,000 points over 500 km x 500 km at radius 1000 (cell
//   200, a grid of about 2552 x 2552): gridding, fill, smoothing and the
//   write-back into the tables (`GlobalBasemapWidget::zipper_tables`), with
//   its peak memory measured once before the runs;
// - its smoothing alone (`Array_Float_2D::smooth` at 10 cells on that grid)
//   against a plain separable loop of the same weights in this binary, and
//   against scipy.ndimage.convolve1d along both axes (the same weights, the
//   same edge normalisation) through /usr/bin/python3;
// - the base redraw of 20 merges of 100,000 shots and 100,000 stations (40
//   point tables, coloured by a column, as the window adds them) against the
//   same 4,000,000 points through one table renderable.
// Prints the ratios after the runs.
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Refraction/globalbasemapwidget.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Times three pieces of basemap work and checks them once ahead of the timed runs. The inputs come
// from fixed seeds and sit in function-local statics, so they are built at first use and then
// shared by the check and the benchmarks. `beforeRuns` makes one zipper call for the memory
// figure, then smooths one grid in three ways and requires the results to agree, so that the
// smoothing ratios compare equal work. The zipper has to come first there because the memory
// reading is a high-water mark. `main` ties benchmarks to ratios by name, so names and
// registration options must change together.
constexpr int32_t kPoints = 1000000;
constexpr double kSide = 500000.0;
constexpr double kRadius = 1000.0;
// Distance in cells at which the weight has fallen to about one half. The window reaches twice as
// far, 20 cells to either side, so it spans 41 cells away from the edges.
constexpr int kSmooth = 10;
constexpr int32_t kMerges = 20;
constexpr int32_t kPerTable = 100000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Points spread over the square with a smooth trend plus noise in "Value".
std::shared_ptr<Table> pointTable(const char* name, int32_t count, uint32_t seed, double x0, double side)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.0, side);
    std::normal_distribution<double> noise(0.0, 2.0);
    auto t = std::make_shared<Table>(name, count);
    // The order of these columns matters: RedrawScene reads Easting, Northing and Value back by
    // the fixed indices 1, 2 and 3, which relies on the ID column being added first.
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t v = t->column_add("Value", ColumnType::Double);
    for (int32_t r = 0; r < count; ++r) {
        const double x = x0 + u(random), y = u(random);
        t->putInt32(uint64_t(r), id, r + 1);
        t->putDouble(uint64_t(r), e, x);
        t->putDouble(uint64_t(r), n, y);
        t->putDouble(uint64_t(r), v, 100.0 * std::sin(x / 50000.0) * std::cos(y / 70000.0) + noise(random));
    }
    return t;
}

GlobalBasemapWidget::ZipperEntries zipperEntries()
{
    // Built at the first call and kept, so the cost of making the tables stays out of the timed
    // loop and the memory check works on the same two tables as the benchmark. The different seeds
    // keep the stations from falling on the shots.
    static const auto shots = pointTable("Shot", kPoints / 2, 1, 0.0, kSide);
    static const auto stations = pointTable("Station", kPoints / 2, 2, 0.0, kSide);
    return {{shots, "Value"}, {stations, "Value"}};
}

void BM_Zipper(benchmark::State& state)
{
    const auto entries = zipperEntries();
    GlobalBasemapWidget::ZipperGrid grid;
    for (auto _ : state) {
        // Silences standard output for the length of one iteration; it ends with the loop body, so
        // the benchmark's own report is still printed.
        QuietStdout quiet;
        benchmark::DoNotOptimize(GlobalBasemapWidget::zipper_tables(entries, kRadius, grid, Interpolator_Geometry::kMaxCells));
    }
    state.counters["nx"] = grid.nx;
    state.counters["ny"] = grid.ny;
}
// Three fixed iterations instead of a calibrated count. They all work on the same static tables,
// so a later iteration meets tables that an earlier call has already written to.
BENCHMARK(BM_Zipper)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the smoothing step --------------------------------------------------------------

// The zipper's grid: 2552 x 2552 cells of a smooth field with noise.
int32_t gridSide()
{
    // The side with a 2 % margin divided by the cell size, plus two: 510,000 / 200 = 2550, and
    // 2550 + 2 = 2552.
    return static_cast<int32_t>(kSide * 1.02 / (0.2 * kRadius)) + 2;
}

const std::vector<float>& gridValues()
{
    // Row after row in one block, cell (i, j) at i * n + j. With n = 2552 that is 6,512,704
    // floats, about 26 MB, so it is made once and handed out by reference; whoever smooths it must
    // work on a copy.
    static const std::vector<float> values = [] {
        const int32_t n = gridSide();
        std::vector<float> v(size_t(n) * size_t(n));
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j)
                v[size_t(i) * size_t(n) + size_t(j)] = std::sin(i / 40.0f) * std::cos(j / 55.0f) * 50.0f + noise(random);
        return v;
    }();
    return values;
}

std::vector<double> weights()
{
    std::vector<double> w(2 * kSmooth + 1);
    // One side of the symmetric window, indexed by distance. d = 0 gives 1, d = 10 gives
    // exp(-0.69), about 0.50, and d = 20 gives about 0.25, where the window is cut off.
    for (int d = 0; d <= 2 * kSmooth; ++d) w[size_t(d)] = std::exp(-0.69 * d / kSmooth);
    return w;
}

void BM_SmoothOurs(benchmark::State& state)
{
    const int32_t n = gridSide();
    auto grid = std::make_shared<Array_Float_2D>(n, n);
    for (auto _ : state) {
        state.PauseTiming();
        // `smooth` works in place, so each iteration needs the rough field again; otherwise the
        // second one would smooth an already smooth grid. Copying the whole field through
        // `m_data[0]` relies on the rows lying one after another in a single block.
        std::copy(gridValues().begin(), gridValues().end(), grid->m_data[0]);
        state.ResumeTiming();
        grid->smooth(kSmooth);
        benchmark::DoNotOptimize(grid->m_data[0]);
    }
}
BENCHMARK(BM_SmoothOurs)->Unit(benchmark::kMillisecond);

// Two 1-D passes of the window of half-width 2n, each normalised by the
// weights that fall inside the grid.
void plainSmooth(std::vector<float>& g, int32_t n, const std::vector<double>& w)
{
    // The largest distance looked up in `w`, which therefore needs at least h + 1 = 21 entries.
    const int32_t h = 2 * kSmooth;
    std::vector<double> line(static_cast<size_t>(n));
    std::vector<double> out(static_cast<size_t>(n));
    // Smooths along the second argument of `at` for each value of the first. The sums read from
    // `line`, a copy of the input, so results written back to the grid cannot leak into neighbours
    // still to be computed.
    const auto pass = [&](auto at) {
        for (int32_t a = 0; a < n; ++a) {
            for (int32_t b = 0; b < n; ++b) line[size_t(b)] = at(a, b);
            for (int32_t b = 0; b < n; ++b) {
                double sum = 0.0, weight = 0.0;
                // Cuts the window at the grid's edges. For b = 0 it covers cells 0 to 20, 21
                // weights instead of 41; for b = 5 it covers 0 to 25.
                const int32_t lo = std::max(0, b - h), hi = std::min(n - 1, b + h);
                for (int32_t k = lo; k <= hi; ++k) {
                    const double wk = w[size_t(std::abs(k - b))];
                    sum += wk * line[size_t(k)];
                    weight += wk;
                }
                // Dividing by the weights actually used keeps a constant field constant right up
                // to the edge. `weight` is at least 1, because k = b is always inside the range
                // and has weight 1.
                out[size_t(b)] = sum / weight;
            }
            for (int32_t b = 0; b < n; ++b) at(a, b) = static_cast<float>(out[size_t(b)]);
        }
    };
    pass([&](int32_t i, int32_t j) -> float& { return g[size_t(i) * size_t(n) + size_t(j)]; });
    // Same storage formula with the parameter names exchanged: the outer index is now the column
    // and the inner one runs down the rows. This pass starts from the floats stored by the first
    // one.
    pass([&](int32_t j, int32_t i) -> float& { return g[size_t(i) * size_t(n) + size_t(j)]; });
}

void BM_SmoothPlainLoop(benchmark::State& state)
{
    const int32_t n = gridSide();
    const auto w = weights();
    std::vector<float> g;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the unsmoothed field outside the timing, since `plainSmooth` overwrites its
        // argument.
        g = gridValues();
        state.ResumeTiming();
        plainSmooth(g, n, w);
        benchmark::DoNotOptimize(g.data());
    }
}
BENCHMARK(BM_SmoothPlainLoop)->Unit(benchmark::kMillisecond);

QTemporaryDir& scratchDir()
{
    // One directory for the whole process, holding both the input grid and the result written by
    // the script. QTemporaryDir removes it with its contents when the static is destroyed at exit.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    return dir;
}

std::string gridFile()
{
    // Writes the grid once as raw 32-bit floats without a header, in the machine's byte order. The
    // script therefore has to be told the side length to restore the shape.
    static const std::string path = [] {
        const std::string p = scratchDir().filePath("grid.f32").toStdString();
        QFile f(QString::fromStdString(p));
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(gridValues().data()), qint64(gridValues().size() * sizeof(float)));
        return p;
    }();
    return path;
}

// The same two passes and normalisation with scipy; optionally writes the
// result for the cross-check.
const char* kConvolve = R"(
import sys, time, numpy as np
from scipy.ndimage import convolve1d
n = int(sys.argv[2]); h = int(sys.argv[3])
g = np.fromfile(sys.argv[1], dtype=np.float32).reshape(n, n).astype(np.float64)
d = np.arange(-2 * h, 2 * h + 1)
w = np.exp(-0.69 * np.abs(d) / h)
t0 = time.perf_counter()
s = convolve1d(np.ones(n), w, mode='constant')
out = convolve1d(convolve1d(g, w, axis=1, mode='constant'), w, axis=0, mode='constant') / np.outer(s, s)
t = time.perf_counter() - t0
if len(sys.argv) > 4:
    out.astype(np.float32).tofile(sys.argv[4])
print(t)
)";

QStringList convolveArgs()
{
    // The order is that of sys.argv[1] to sys.argv[3] in the script. It receives 10, not the
    // half-width 20, because it doubles the value itself. A fourth argument, a file name, makes it
    // save its result as well.
    return {QString::fromStdString(gridFile()), QString::number(gridSide()), QString::number(kSmooth)};
}

void BM_SmoothScipy(benchmark::State& state) { pythonPeerLoop(state, kConvolve, convolveArgs()); }
// The script reads its clock around the convolutions alone, so starting Python and loading the
// file are not in the printed time; manual timing lets such a figure stand in for the wall clock.
// The iteration count and manual timing become part of the benchmark's name, which `main` spells
// out.
BENCHMARK(BM_SmoothScipy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- the redraw --------------------------------------------------------------------------

struct RedrawScene {
    RedrawScene()
    {
        viewport = std::make_shared<Viewport2D>();
        viewport->setScaleMethod(Viewport2D_EqualAspect);
        viewport->setSize(kWidth, kHeight);
        colours = std::make_shared<Painter_ColorArray>(100);
        auto all = std::make_shared<Table>("Shot", 0);
        const int32_t e = all->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = all->column_add(Hdr::Northing, ColumnType::Double);
        const int32_t v = all->column_add("Value", ColumnType::Double);
        // All rows must exist before the loop below writes into them by index: 20 * 2 * 100,000 =
        // 4,000,000.
        all->set_row_count(int64_t(kMerges) * 2 * kPerTable);
        int64_t row = 0;
        for (int32_t m = 0; m < kMerges; ++m)
            for (int32_t k = 0; k < 2; ++k) {
                // Seeds run from 100 to 139, so no two tables repeat the same points. The two
                // tables of a merge share a square of 25 km, and the squares start 30 km apart,
                // which leaves gaps of 5 km; the last one spans 570 to 595 km.
                auto t = pointTable(k == 0 ? "Shot" : "Station", kPerTable, uint32_t(100 + 2 * m + k), 30000.0 * m,
                                    25000.0);
                tables.push_back(t);
                for (int64_t r = 0; r < t->row_count(); ++r, ++row) {
                    // `row` keeps counting across the tables while `r` starts again for each, so
                    // the single table ends up with the same points in the same order as the 40
                    // separate ones.
                    all->putDouble(uint64_t(row), e, t->getDouble(uint64_t(r), 1));
                    all->putDouble(uint64_t(row), n, t->getDouble(uint64_t(r), 2));
                    all->putDouble(uint64_t(row), v, t->getDouble(uint64_t(r), 3));
                }
            }
        one = all;
    }
    // As the window adds them: colour column, fixed grey, symbol, size.
    static std::shared_ptr<PR_Table> layer(const std::shared_ptr<Table>& table)
    {
        auto r = std::make_shared<PR_Table>();
        r->setTable(table);
        r->m_colorColumn = "Value";
        r->m_colorByColumn = true;
        r->m_color = QColor(122, 122, 122, 255);
        r->m_symbolSize = 3;
        return r;
    }
    std::shared_ptr<Viewport2D> viewport;
    std::shared_ptr<Painter_ColorArray> colours;
    std::vector<std::shared_ptr<Table>> tables;
    std::shared_ptr<Table> one;
};

RedrawScene& redrawScene()
{
    // Built at first use, which is ahead of the timed loop in both redraw benchmarks. The viewport
    // is shared too, so every run has to set its base range anew.
    static RedrawScene scene;
    return scene;
}

void redraw(benchmark::State& state, const std::vector<std::shared_ptr<PR_Table>>& layers)
{
    RedrawScene& s = redrawScene();
    Painter_ImageWrapper cache(s.viewport, s.colours);
    for (const auto& l : layers) cache.addBase(l);
    // Needs the layers added above. The bounds found here become the viewport's base range, and
    // the transform is computed last, from that range.
    cache.computeWorldBounds();
    s.viewport->setBaseX(s.viewport->boundsX()->min, s.viewport->boundsX()->max);
    s.viewport->setBaseY(s.viewport->boundsY()->min, s.viewport->boundsY()->max);
    s.viewport->computeTransform();
    for (auto _ : state) {
        // Marks the wrapper and every layer as changed before asking for the image, so that an
        // iteration measures a redraw and not the reuse of the previous image.
        cache.m_needsRepaint = true;
        for (const auto& l : layers) l->pri_SetModified(true);
        benchmark::DoNotOptimize(cache.image().constBits());
    }
}

void BM_RedrawMerges(benchmark::State& state)
{
    std::vector<std::shared_ptr<PR_Table>> layers;
    for (const auto& t : redrawScene().tables) layers.push_back(RedrawScene::layer(t));
    redraw(state, layers);
}
BENCHMARK(BM_RedrawMerges)->Unit(benchmark::kMillisecond);

void BM_RedrawOneTable(benchmark::State& state)
{
    auto one = RedrawScene::layer(redrawScene().one);
    // Every point drawn, as the 40 tables of 100,000 rows each are.
    one->m_thinOut = false;
    redraw(state, {one});
}
BENCHMARK(BM_RedrawOneTable)->Unit(benchmark::kMillisecond);

// ---- checks and memory -------------------------------------------------------------------

long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The highest resident size so far, in kilobytes on Linux. It does not fall when memory is
    // released, so a difference of two readings shows growth only beyond the earlier peak.
    return usage.ru_maxrss;
}

bool beforeRuns()
{
    bool ok = true;
    // Peak memory of one zipper over the 1,000,000 points, first of all the
    // heavy work of this process.
    const auto entries = zipperEntries();
    // Read after the tables exist, so that building them is not counted as the zipper's memory.
    const long before = maxRssKb();
    GlobalBasemapWidget::ZipperGrid grid;
    {
        QuietStdout quiet;
        // The call stands to the left of `&&` so that it runs whatever `ok` holds.
        ok = GlobalBasemapWidget::zipper_tables(entries, kRadius, grid, Interpolator_Geometry::kMaxCells) && ok;
    }
    const long peak = maxRssKb() - before;
    const double cells = double(grid.nx) * double(grid.ny);
    // From kilobytes to bytes per cell. A growth of 102,400 KB over 6,512,704 cells would give
    // about 16.1 bytes a cell, and so about 6.4 GB for the large grid in the message.
    const double perCell = peak * 1024.0 / cells;
    std::printf("zipper grid %d x %d, cell %.1f; peak memory growth %.1f MB (%.1f bytes a cell); "
                "at 20000 x 19999 cells about %.1f GB\n",
                grid.nx, grid.ny, grid.cell, peak / 1024.0, perCell, perCell * 20000.0 * 19999.0 / 1e9);
    // Allows slightly fewer cells than `gridSide` computes, because random points need not reach
    // the borders of the square.
    ok = ok && grid.nx >= 2550 && grid.nx <= 2552 && grid.ny >= 2550 && grid.ny <= 2552;

    // The three smoothings agree.
    const int32_t n = gridSide();
    auto ours = std::make_shared<Array_Float_2D>(n, n);
    std::copy(gridValues().begin(), gridValues().end(), ours->m_data[0]);
    ours->smooth(kSmooth);
    std::vector<float> plain = gridValues();
    plainSmooth(plain, n, weights());
    double worstPlain = 0.0;
    for (size_t q = 0; q < plain.size(); ++q)
        worstPlain = std::max(worstPlain, double(std::fabs(plain[q] - ours->m_data[0][q])));
    const std::string out = scratchDir().filePath("scipy.f32").toStdString();
    const auto run = runPythonPeer(kConvolve, convolveArgs() << QString::fromStdString(out));
    // Stays negative if the script fails, its file cannot be opened or the size is wrong. The
    // final test then fails, so a missing comparison does not count as agreement.
    double worstScipy = -1.0;
    if (run.ok) {
        QFile f(QString::fromStdString(out));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            const auto* s = reinterpret_cast<const float*>(bytes.constData());
            // Checked before any element is read, so a short file cannot lead the loop past the
            // end of `bytes`.
            if (size_t(bytes.size()) == plain.size() * sizeof(float)) {
                worstScipy = 0.0;
                for (size_t q = 0; q < plain.size(); ++q)
                    worstScipy = std::max(worstScipy, double(std::fabs(s[q] - ours->m_data[0][q])));
            }
        }
    } else {
        std::printf("%s\n", run.error.c_str());
    }
    std::printf("smoothing: largest difference to the plain loop %.2g, to scipy %.2g\n", worstPlain, worstScipy);
    ok = ok && worstPlain < 1e-3 && worstScipy >= 0.0 && worstScipy < 1e-3;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the QApplication is constructed, because Qt picks its platform plugin at that
    // moment.
    offscreenQt();
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    // Each entry holds a label, the measured benchmark and its reference. The names must match the
    // registered ones to the letter, including suffixes such as "/iterations:3/manual_time" that
    // the library appends for registration options.
    const std::vector<Ratio> ratios = {
        {"smoothing 2552 x 2552 at 10 cells vs plain separable loop", "BM_SmoothOurs", "BM_SmoothPlainLoop"},
        {"smoothing 2552 x 2552 at 10 cells vs scipy convolve1d", "BM_SmoothOurs",
         "BM_SmoothScipy/iterations:3/manual_time"},
        {"basemap redraw 20 merges x 200,000 points vs one table", "BM_RedrawMerges", "BM_RedrawOneTable"},
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, {beforeRuns, nullptr});
}
