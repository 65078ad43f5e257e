// The gravity model window's drawing and comparison against plain loops:
// - GravityModel_Grid::correlation_windowed of two 400 x 400 grids with a
//   window half-width of 7 against a plain loop of the same window sums over
//   the same arrays, and against scipy (scipy.ndimage.uniform_filter box
//   sums of the masked grids, their products and the mask, through
//   /usr/bin/python3), checked against the plain loop before the runs;
// - PR_GravityModel_Grid drawing 400 x 400 nodes into a 1920 x 1080 image
//   against a bare QPainter::fillRect loop of the same rectangles and colours.
// Prints the ratios after the runs.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Gravity/pr_gravitygrid.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kNodes = 400;
constexpr int kHalfWidth = 7;

std::shared_ptr<GravityModel_Grid> grid(double phase)
{
    auto g = std::make_shared<GravityModel_Grid>("G", kNodes, kNodes);
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j) {
            g->values->m_data[i][j] = std::sin(0.05 * i + phase) * std::cos(0.03 * j) + 0.001 * (i + j);
            g->valid->m_data[i][j] = (i + 3 * j) % 17 != 0;
        }
    return g;
}

void BM_CorrelationWindowed(benchmark::State& state)
{
    const auto a = grid(0.0), b = grid(0.7);
    for (auto _ : state) benchmark::DoNotOptimize(GravityModel_Grid::correlation_windowed(a, b, kHalfWidth));
}

// The same two passes over each window, on the same arrays, into a plain
// array of results (0 where a node has none).
void plainCorrelation(const GravityModel_Grid& a, const GravityModel_Grid& b, std::vector<double>& out)
{
    double** va = a.values->m_data;
    double** vb = b.values->m_data;
    bool** ma = a.valid->m_data;
    bool** mb = b.valid->m_data;
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j) {
            if (!ma[i][j] || !mb[i][j]) continue;
            const int k0 = std::max(0, i - kHalfWidth), k1 = std::min(kNodes - 1, i + kHalfWidth);
            const int l0 = std::max(0, j - kHalfWidth), l1 = std::min(kNodes - 1, j + kHalfWidth);
            double sa = 0, sb = 0;
            int m = 0;
            for (int k = k0; k <= k1; ++k)
                for (int l = l0; l <= l1; ++l)
                    if (ma[k][l] && mb[k][l]) {
                        sa += va[k][l];
                        sb += vb[k][l];
                        ++m;
                    }
            if (m < 4) continue;
            const double meanA = sa / m, meanB = sb / m;
            double saa = 1e-12, sbb = 1e-12, sab = 0;
            for (int k = k0; k <= k1; ++k)
                for (int l = l0; l <= l1; ++l)
                    if (ma[k][l] && mb[k][l]) {
                        const double da = va[k][l] - meanA, db = vb[k][l] - meanB;
                        saa += da * da;
                        sbb += db * db;
                        sab += da * db;
                    }
            out[static_cast<size_t>(i) * kNodes + j] = sab / std::sqrt(saa * sbb);
        }
}

void BM_CorrelationPlainLoop(benchmark::State& state)
{
    const auto a = grid(0.0), b = grid(0.7);
    std::vector<double> out(static_cast<size_t>(kNodes) * kNodes);
    for (auto _ : state) {
        plainCorrelation(*a, *b, out);
        benchmark::DoNotOptimize(out.data());
    }
}

// The two grids' values and the mask of the nodes valid in both, as files
// for numpy.
const std::string& scratch()
{
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string path = [] {
        const std::string p = dir.path().toStdString();
        const auto a = grid(0.0), b = grid(0.7);
        std::vector<double> va, vb;
        std::vector<uint8_t> both;
        for (int i = 0; i < kNodes; ++i)
            for (int j = 0; j < kNodes; ++j) {
                va.push_back(a->values->m_data[i][j]);
                vb.push_back(b->values->m_data[i][j]);
                both.push_back(a->valid->m_data[i][j] && b->valid->m_data[i][j]);
            }
        writeRaw(p + "/a.f64", va.data(), va.size());
        writeRaw(p + "/b.f64", vb.data(), vb.size());
        writeRaw(p + "/both.u8", both.data(), both.size());
        return p;
    }();
    return path;
}

// Box sums (uniform_filter times the window's size, zero outside the grid)
// of the mask, the masked grids, their squares and their product give every
// window's count, means and centred sums at once. The correlations (0 where
// a node has none) go to argv[4] unless it is empty.
const char* kScipyCorrelation = R"(
import sys, time, numpy as np
from scipy.ndimage import uniform_filter
folder, n, w, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
a = np.fromfile(folder + '/a.f64').reshape(n, n)
b = np.fromfile(folder + '/b.f64').reshape(n, n)
both = np.fromfile(folder + '/both.u8', dtype=np.uint8).reshape(n, n).astype(bool)
t0 = time.perf_counter()
size = 2 * w + 1
box = lambda x: uniform_filter(x, size=size, mode='constant') * (size * size)
m = both.astype(np.float64)
am, bm = a * m, b * m
cnt = np.rint(box(m))
sa, sb = box(am), box(bm)
saa, sbb, sab = box(am * a), box(bm * b), box(am * b)
ok = both & (cnt >= 4)
c = np.where(ok, cnt, 1.0)
caa = saa - sa * sa / c + 1e-12
cbb = sbb - sb * sb / c + 1e-12
cab = sab - sa * sb / c
r = np.where(ok, cab / np.sqrt(np.maximum(caa * cbb, 1e-300)), 0.0)
t = time.perf_counter() - t0
if out:
    r.tofile(out)
print(t)
)";

QStringList scipyArgs(const std::string& out)
{
    return {QString::fromStdString(scratch()), QString::number(kNodes), QString::number(kHalfWidth),
            QString::fromStdString(out)};
}

void BM_CorrelationScipy(benchmark::State& state) { pythonPeerLoop(state, kScipyCorrelation, scipyArgs("")); }

bool scipyAgrees()
{
    const std::string out = scratch() + "/r.f64";
    const auto run = runPythonPeer(kScipyCorrelation, scipyArgs(out));
    const auto theirs = readRaw<double>(out, size_t(kNodes) * kNodes);
    if (!run.ok || theirs.empty()) {
        std::printf("%s\n", run.error.c_str());
        return false;
    }
    const auto a = grid(0.0), b = grid(0.7);
    std::vector<double> ours(static_cast<size_t>(kNodes) * kNodes, 0.0);
    plainCorrelation(*a, *b, ours);
    double worst = 0.0;
    for (size_t k = 0; k < ours.size(); ++k) worst = std::max(worst, std::fabs(ours[k] - theirs[k]));
    std::printf("windowed correlation against scipy's box sums: largest difference %.2e\n", worst);
    return worst < 1e-6;
}

// 400 nodes of 10 over the 1080 pixels of the image's height.
std::shared_ptr<Viewport2D> view()
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_EqualAspect);
    v->setBaseX(-5, kNodes * 10 - 5);
    v->setBaseY(-5, kNodes * 10 - 5);
    v->setSize(1920, 1080);
    v->computeTransform();
    return v;
}

std::shared_ptr<Painter_ColorArray> colours()
{
    auto c = std::make_shared<Painter_ColorArray>(100);
    c->m_locked = true;
    c->setRange(-1.5, 2.5);
    return c;
}

void BM_ModelGrid_Render(benchmark::State& state)
{
    PR_GravityModel_Grid r(grid(0.0), 0, 0, 10);
    const auto v = view();
    const auto c = colours();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        r.pri_RenderBase(&painter, v, c, 0);
    }
}

// The same rectangles with their colours worked out beforehand.
void BM_ModelGrid_FillRect(benchmark::State& state)
{
    const auto g = grid(0.0);
    const auto v = view();
    const auto c = colours();
    const ScreenMap s(*v);
    const int e = screenPixel(s.sx * 10) + 1, half = e / 2;
    struct Cell {
        int x, y;
        QBrush brush;
    };
    std::vector<Cell> cells;
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j)
            cells.push_back({s.px(i * 10.0) - half, s.py(j * 10.0) - half, c->brush(g->values->m_data[i][j])});
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        for (const Cell& cell : cells) painter.fillRect(cell.x, cell.y, e, e, cell.brush);
    }
}

BENCHMARK(BM_CorrelationWindowed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrelationPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrelationScipy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ModelGrid_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelGrid_FillRect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    offscreenQt();
    QGuiApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"windowed correlation 400 x 400, w = 7, vs plain loop", "BM_CorrelationWindowed", "BM_CorrelationPlainLoop"},
        {"windowed correlation 400 x 400, w = 7, vs scipy box sums", "BM_CorrelationWindowed",
         "BM_CorrelationScipy/iterations:5/manual_time"},
        {"model grid 400 x 400 nodes into 1920 x 1080 vs fillRect loop", "BM_ModelGrid_Render",
         "BM_ModelGrid_FillRect"},
    };
    RatioSteps steps;
    steps.beforeRuns = scipyAgrees;
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
