// Grid, semblance and cross-plot renderables side by side with what they
// are compared with:
// - PR_SimpleGrid of 1000 x 1000 nodes (its one cell path translated to
//   every cell) against writing the same colours into the scan lines;
// - PR_Semblance of 200 x 1000 cells against scan-line writes;
// - PR_HeaderCrossplot of 10^5 traces against PR_Table drawing the same
//   points from a table, and against QPainter::fillRect of the same squares
//   (the two images are checked to be the same before the runs).
// Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_velocity.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <random>

using namespace Tarnwick;

namespace {

std::shared_ptr<Viewport2D> viewport(double x0, double x1, double y0, double y1, int w, int h)
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Up);
    v->setBaseX(x0, x1);
    v->setBaseY(y0, y1);
    v->setSize(w, h);
    v->computeTransform();
    return v;
}

std::shared_ptr<Painter_ColorArray> colours()
{
    auto c = std::make_shared<Painter_ColorArray>(100);
    c->m_locked = true;
    c->setRange(0, 1000);
    return c;
}

std::shared_ptr<Array_Float_2D> field(int ni, int nj)
{
    auto a = std::make_shared<Array_Float_2D>(ni, nj);
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j) a->m_data[i][j] = static_cast<float>((i * 7 + j * 3) % 1000);
    return a;
}

// The cells' colours written straight into an image of one pixel per cell.
void scanLines(benchmark::State& state, int ni, int nj)
{
    auto a = field(ni, nj);
    auto c = colours();
    QImage image(ni, nj, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int y = 0; y < nj; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const int j = nj - 1 - y;
            for (int i = 0; i < ni; ++i) line[i] = c->brush(a->m_data[i][j]).color().rgba();
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_SimpleGrid_Render(benchmark::State& state)
{
    PR_SimpleGrid r;
    r.setValues(field(1000, 1000));
    r.m_dx = r.m_dy = 1.0;
    auto v = viewport(-0.5, 999.5, -0.5, 999.5, 1000, 1000);
    auto c = colours();
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        r.pri_RenderBase(&painter, v, c, 0);
    }
}

void BM_SimpleGrid_ScanLines(benchmark::State& state) { scanLines(state, 1000, 1000); }

void BM_Semblance_Render(benchmark::State& state)
{
    PR_Semblance r(field(200, 1000), 0.0f, 1.0f, 0.0f, 1.0f);
    auto v = viewport(-0.5, 199.5, -0.5, 999.5, 200, 1000);
    auto c = colours();
    QImage image(200, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        r.pri_RenderBase(&painter, v, c, 0);
    }
}

void BM_Semblance_ScanLines(benchmark::State& state) { scanLines(state, 200, 1000); }

constexpr int kTraces = 100000;

std::vector<std::pair<double, double>> points()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(0, 3000), y(0, 1000);
    std::vector<std::pair<double, double>> out(kTraces);
    for (auto& p : out) p = {x(random), y(random)};
    return out;
}

struct Crossplot {
    std::shared_ptr<Gather> gather = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 10);
    PR_HeaderCrossplot r;
    Crossplot()
    {
        const int32_t cx = gather->headerIndexAdd("Trace", "Offset", 6), cy = gather->headerIndexAdd("Trace", "Time", 6);
        for (const auto& [x, y] : points()) {
            auto t = gather->newTrace();
            t->setHeader(cx, x);
            t->setHeader(cy, y);
        }
        r.m_gather = gather;
        r.m_xTable = r.m_yTable = "Trace";
        r.m_xColumn = "Offset";
        r.m_yColumn = "Time";
        r.m_pointSize = 3;
    }
};

void BM_HeaderCrossplot_Render(benchmark::State& state)
{
    Crossplot p;
    auto v = viewport(0, 3000, 0, 1000, 1500, 1000);
    auto c = colours();
    QImage image(1500, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        p.r.pri_RenderBase(&painter, v, c, 0);
    }
}

void BM_HeaderCrossplot_Table(benchmark::State& state)
{
    auto t = std::make_shared<Table>("Points", kTraces);
    const int32_t cx = t->column_add("Easting", 6), cy = t->column_add("Northing", 6);
    const auto p = points();
    for (int i = 0; i < kTraces; ++i) {
        t->putDouble(static_cast<uint64_t>(i), cx, p[static_cast<size_t>(i)].first);
        t->putDouble(static_cast<uint64_t>(i), cy, p[static_cast<size_t>(i)].second);
    }
    PR_Table r(t);
    r.m_maxPoints = kTraces;
    auto v = viewport(0, 3000, 0, 1000, 1500, 1000);
    auto c = colours();
    QImage image(1500, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        r.pri_RenderBase(&painter, v, c, 0);
    }
}

// The floor of the cross-plot: QPainter::fillRect of the same 3-pixel
// squares at the same pixels with the same brush, positions worked out
// beforehand.
std::vector<QPoint> squareCorners()
{
    auto v = viewport(0, 3000, 0, 1000, 1500, 1000);
    const ScreenMap s(*v);
    std::vector<QPoint> corners;
    for (const auto& [x, y] : points())
        corners.emplace_back(screenPixel(x * s.sx + s.ox - 1), screenPixel(y * s.sy + s.oy - 1));
    return corners;
}

void fillSquares(QPainter& painter, const std::vector<QPoint>& corners)
{
    const QBrush brush(QColor(0, 0, 0));
    for (const QPoint& p : corners) painter.fillRect(p.x(), p.y(), 3, 3, brush);
}

void BM_HeaderCrossplot_FillRect(benchmark::State& state)
{
    const auto corners = squareCorners();
    QImage image(1500, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        fillSquares(painter, corners);
    }
}

// Both draw the same pixels.
bool sameCrossplot()
{
    Crossplot p;
    QImage ours(1500, 1000, QImage::Format_ARGB32_Premultiplied), floor(ours.size(), ours.format());
    ours.fill(Qt::white);
    floor.fill(Qt::white);
    {
        QPainter painter(&ours);
        p.r.pri_RenderBase(&painter, viewport(0, 3000, 0, 1000, 1500, 1000), colours(), 0);
    }
    {
        QPainter painter(&floor);
        fillSquares(painter, squareCorners());
    }
    const bool same = ours == floor;
    std::printf("header cross-plot and the fillRect squares: %s\n", same ? "the same image" : "different images");
    return same;
}

BENCHMARK(BM_SimpleGrid_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimpleGrid_ScanLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Semblance_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Semblance_ScanLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderCrossplot_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderCrossplot_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderCrossplot_FillRect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    offscreenQt();
    QGuiApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"rotated grid 1000 x 1000 nodes vs scan-line writes", "BM_SimpleGrid_Render", "BM_SimpleGrid_ScanLines"},
        {"semblance 200 x 1000 cells vs scan-line writes", "BM_Semblance_Render", "BM_Semblance_ScanLines"},
        {"header cross-plot 10^5 traces vs table points", "BM_HeaderCrossplot_Render", "BM_HeaderCrossplot_Table"},
        {"header cross-plot 10^5 traces vs fillRect of the same squares", "BM_HeaderCrossplot_Render",
         "BM_HeaderCrossplot_FillRect"},
    };
    RatioSteps steps;
    steps.beforeRuns = sameCrossplot;
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
