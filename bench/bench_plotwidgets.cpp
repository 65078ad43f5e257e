// The plot surface and the colour bar side by side with what they are
// compared with:
// - a mouse move over a 1920 x 1080 plot surface with a cached base image,
//   two overlays and three handlers (dispatch to the handlers, then the
//   paint: cached image, overlays, frame, handler drawings, watermark)
//   against a memcpy of the image bytes;
// - the paint of a 70 x 600 vertical colour bar of 500 entries with its
//   ticks and labels against a bare loop of the same 500 fillRect strips.
// Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

// Shared by the surface, its target image and the memcpy baseline, so both sides handle the same
// number of pixels.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Each trace is a sine shifted by 0.3 rad from the one before it. prepareSamples() is called only
// once all samples of the trace are written.
std::shared_ptr<Gather> makeGather(int traces, int samples)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 1.0f, samples);
    for (int i = 0; i < traces; ++i) {
        Trace& t = *g->newTrace();
        for (int j = 0; j < samples; ++j) t.m_samples->m_data[j] = std::sin(0.05f * j + 0.3f * i);
        t.prepareSamples();
    }
    return g;
}

// A few lines over the plot, drawn on every paint.
class Crosshair : public PRInterface {
public:
    // The offset keeps two instances apart: 0 draws at y = 300 and x = 600, 40 draws at y = 340
    // and x = 640.
    explicit Crosshair(int offset) : m_offset(offset) {}
    // The bounds and base hooks stay empty, so the lines neither widen the world range nor enter
    // the cached image; their whole cost falls on the overlay pass.
    void pri_WorldBounds(std::shared_ptr<Bounds>, std::shared_ptr<Bounds>, int) override {}
    void pri_ColorBounds(std::shared_ptr<Bounds>, int) override {}
    void pri_RenderBase(QPainter*, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override {}
    void pri_RenderOverlay(QPainter* p, std::shared_ptr<Viewport2D>, std::shared_ptr<Painter_ColorArray>, int) override
    {
        p->setPen(QPen(QColor(255, 0, 0), 1));
        p->drawLine(0, 300 + m_offset, kWidth, 300 + m_offset);
        p->drawLine(600 + m_offset, 0, 600 + m_offset, kHeight);
    }

private:
    int m_offset;
};

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The wiggles are the expensive layer and go into the base image, which is drawn before the loop.
// An iteration then consists of one event passed to the handlers and one full render of the
// surface.
void BM_PlotSurface_MouseMove(benchmark::State& state)
{
    auto viewport = std::make_shared<Viewport2D>();
    viewport->setScaleMethod(Viewport2D_Down);
    auto colors = std::make_shared<Painter_ColorArray>(100);
    Painter_Widget surface(nullptr, viewport, colors);
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(makeGather(200, 1000));
    surface.addRenderable(wiggles, 0);
    surface.addOverlay(std::make_shared<Crosshair>(0), 0);
    surface.addOverlay(std::make_shared<Crosshair>(40), 1);
    auto cursor = std::make_shared<MouseMoveUIH>();
    cursor->ShowLine = true;
    surface.addUIH(cursor);
    surface.addUIH(std::make_shared<ZoomRectUIH>());
    surface.addUIH(std::make_shared<LineDragUIH>());
    surface.m_drawFrame = true;
    // Sized before the first render, so that the cached image is built for the same dimensions the
    // loop uses.
    surface.resize(kWidth, kHeight);
    surface.mooz();
    QImage target = canvas(kWidth, kHeight);
    surface.render(&target);  // builds the cached image
    int x = 100;
    for (auto _ : state) {
        // x goes from 101 up to 1800 and wraps to 100, which stays inside the 1920 pixel width and
        // gives every event a new position.
        x = x >= 1800 ? 100 : x + 1;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 500), QPointF(x, 500), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&surface, &move);
        // Rendered directly, because no event loop runs here to carry out a scheduled repaint.
        surface.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    // Read once after the loop and includes the paint from the set-up. A small number that does
    // not follow the iteration count shows that the moves reused the cached image.
    state.counters["base repaints"] = surface.m_image->m_paintCount;
}

// The lower bound for a repaint: 1920 * 1080 pixels of 4 bytes, 8,294,400 bytes per iteration.
// Both images come from canvas() with equal size and format, so their byte counts match. The
// target shares its data with no other image, so bits() makes no extra copy.
void BM_PlotSurface_Memcpy(benchmark::State& state)
{
    const QImage source = canvas(kWidth, kHeight);
    QImage target = canvas(kWidth, kHeight);
    for (auto _ : state) {
        std::memcpy(target.bits(), source.constBits(), static_cast<size_t>(source.sizeInBytes()));
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_ColorBar_Paint(benchmark::State& state)
{
    Painter_ColorArray_Widget bar;
    auto colors = std::make_shared<Painter_ColorArray>(500);
    colors->m_locked = true;
    // The range is 500 wide, one unit for each of the 500 entries; starting at -30 puts zero
    // inside the bar.
    colors->setRange(-30, 470);
    bar.m_colorArray = colors;
    bar.resize(70, 600);
    QImage target = canvas(70, 600);
    for (auto _ : state) {
        bar.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Draws only the strips, from the bottom up, without ticks, labels or widget dispatch, so the
// ratio shows what the bar widget adds.
void BM_ColorBar_BareStrips(benchmark::State& state)
{
    Painter_ColorArray colors(500);
    QImage target = canvas(70, 600);
    // 1.2 pixels per entry. Tops are truncated to whole pixels, so neighbouring strips are 1 or 2
    // pixels apart, and the height of int(1.2) + 1 = 2 leaves no gaps. Entry 0 starts at y = 599,
    // entry 499 at y = 0.
    const double cell = 600.0 / 500;
    for (auto _ : state) {
        QPainter painter(&target);
        for (int i = 0; i < 500; ++i)
            painter.fillRect(0, 600 - static_cast<int>((i + 1) * cell), 20, static_cast<int>(cell) + 1,
                             colors.m_colors[static_cast<size_t>(i)]);
        // Ends painting before the pixels are read and the next iteration opens a painter on the
        // same image.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The function names are the benchmark names, and the ratio table in main refers to them as
// strings; rename both together.
BENCHMARK(BM_PlotSurface_MouseMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotSurface_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorBar_Paint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorBar_BareStrips)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Called ahead of QApplication, since the platform plugin is chosen while that object is
    // constructed.
    offscreenQt();
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"plot surface mouse move 1920 x 1080 (2 overlays, 3 handlers) vs memcpy of the image",
         "BM_PlotSurface_MouseMove", "BM_PlotSurface_Memcpy"},
        {"colour bar 70 x 600, 500 entries with ticks vs bare loop of 500 fillRect strips", "BM_ColorBar_Paint",
         "BM_ColorBar_BareStrips"},
    };
    return runWithRatios(argc, argv, ratios);
}
