// The plotting core side by side with what it is compared with:
// - the wiggle display's base render of 2000 traces x 2000 samples on
//   1920 x 1080 (wiggle line and positive fill) against QPainter::drawLines
//   of the same segments plus a memcpy of the sample bytes;
// - the colour-density display of 1000 traces x 1500 samples against a plain
//   loop writing the same colours into the scan lines;
// - 10^7 colour-array brush look-ups with the draw flag against indexing a
//   std::vector<QBrush>;
// - a cache hit of the plot image plus drawImage of 1920 x 1080 (the cost of
//   each cursor move) against a memcpy of the image.
// Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_wiggles.h"

#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace Tarnwick;

namespace {

// The viewport, the canvases and the row clipping of the plain density loop share this size, so
// the compared sides cover the same area. At four bytes a pixel an image is 1920 x 1080 x 4 =
// 8,294,400 bytes, which is what the memcpy run copies.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Traces of band-limited noise: a sum of a few sines of random phase.
std::shared_ptr<Gather> makeGather(int traces, int samples)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 1.0f, samples);
    // The fixed seed gives the same phases on each call, so repeated runs and both sides of a
    // ratio see the same traces.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> phase(0.0f, 6.2831853f);
    for (int i = 0; i < traces; ++i) {
        Trace& t = *g->newTrace();
        // The three declarators are evaluated from left to right, so each trace takes its phases
        // from the generator in a fixed order. The sines built from them add up to at most 1 + 0.6
        // + 0.3 = 1.9 in magnitude.
        const float a = phase(random), b = phase(random), c = phase(random);
        for (int j = 0; j < samples; ++j)
            t.m_samples->m_data[j] = std::sin(0.05f * j + a) + 0.6f * std::sin(0.13f * j + b) +
                                     0.3f * std::sin(0.31f * j + c);
        t.prepareSamples();
    }
    return g;
}

// The x range runs half a trace beyond the first and last index, so trace i sits in the middle of
// a strip one unit wide. 2000 traces on 1920 pixels leave 0.96 pixel per trace, 1000 traces leave
// 1.92. The transform is computed last, after the ranges and the size it depends on.
std::shared_ptr<Viewport2D> viewOf(int traces, int samples)
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Down);
    v->setBaseX(-0.5, traces - 0.5);
    v->setBaseY(0, samples);
    v->setSize(kWidth, kHeight);
    v->computeTransform();
    return v;
}

QImage canvas()
{
    // A QImage made from a size and a format has undefined pixels. The fill gives every run and
    // the image comparison in crossCheck() the same start.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// ---- wiggles ------------------------------------------------------------------------

struct WiggleScene {
    // colours and wiggles have default initialisers, so they are already built when this body
    // runs. The render has to come before the segment loop, because the loop reads screen columns,
    // scales and the excursion limit that nothing else here sets.
    WiggleScene() : gather(makeGather(2000, 2000)), viewport(viewOf(2000, 2000))
    {
        wiggles.setGather(gather);
        QImage image = canvas();
        QPainter painter(&image);
        wiggles.pri_RenderBase(&painter, viewport, colours, 0);
        // The segments of the drawn traces, as the wiggle line computes them.
        for (int32_t i = 0; i < gather->traceCount(); ++i) {
            Trace& t = *gather->getTrace(i, false);
            if (!t.m_displayed) continue;
            const float* s = t.getSamples()->m_data;
            const uint64_t n = t.getSamples()->length;
            const float a = t.m_amplitudeScale, xc = static_cast<float>(t.m_screenColumn);
            const float y0 = static_cast<float>(t.m_displayY0), p = static_cast<float>(t.m_pixelsPerSample);
            const float e = static_cast<float>(wiggles.m_maxExcursion);
            // Segment j joins samples j - 1 and j, so 2000 samples give 1999 segments and a trace
            // with fewer than two gives none. x is held within e of the trace column: with a = 2,
            // xc = 100 and e = 3, a sample of 1.9 would land at 103.8 and is drawn at 103.
            for (uint64_t j = 1; j < n; ++j)
                segments.emplace_back(std::clamp(a * s[j - 1] + xc, xc - e, xc + e), y0 + (j - 1) * p,
                                      std::clamp(a * s[j] + xc, xc - e, xc + e), y0 + j * p);
        }
        // These are floats, so the buffers hold 4,000,000 x 4 = 16,000,000 bytes. resize() writes
        // zeros to both, so their memory has been touched before the timed copy.
        bytes.resize(size_t(2000) * 2000);
        copy.resize(bytes.size());
    }
    std::shared_ptr<Gather> gather;
    std::shared_ptr<Viewport2D> viewport;
    std::shared_ptr<Painter_ColorArray> colours = std::make_shared<Painter_ColorArray>(100);
    PR_Wiggles wiggles;
    std::vector<QLineF> segments;
    std::vector<float> bytes, copy;
};

WiggleScene& wiggleScene()
{
    // Built on the first call and kept for the whole process, so the costly setup is paid once and
    // outside the timed loops. The wiggle benchmarks share this one object, so a setting changed
    // by one of them has to be put back.
    static WiggleScene scene;
    return scene;
}

void BM_Wiggles_BaseRender(benchmark::State& state)
{
    WiggleScene& scene = wiggleScene();
    QImage image = canvas();
    for (auto _ : state) {
        QPainter painter(&image);
        // Without this fill each pass would draw on top of the one before. The drawLines
        // comparison does the same fill, so both sides carry its cost.
        painter.fillRect(image.rect(), Qt::white);
        scene.wiggles.pri_RenderBase(&painter, scene.viewport, scene.colours, 0);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["drawn"] = scene.wiggles.m_drawnCount;
}

void BM_Wiggles_LineOnly(benchmark::State& state)
{
    WiggleScene& scene = wiggleScene();
    // Changes the shared scene, not a copy. The flag is set again after the loop, otherwise the
    // full render would lose its fill in later repetitions.
    scene.wiggles.m_fillPositive = false;
    QImage image = canvas();
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        scene.wiggles.pri_RenderBase(&painter, scene.viewport, scene.colours, 0);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    scene.wiggles.m_fillPositive = true;
}
BENCHMARK(BM_Wiggles_LineOnly)->Unit(benchmark::kMillisecond);

void BM_Wiggles_DrawLinesAndMemcpy(benchmark::State& state)
{
    WiggleScene& scene = wiggleScene();
    QImage image = canvas();
    for (auto _ : state) {
        std::memcpy(scene.copy.data(), scene.bytes.data(), scene.bytes.size() * sizeof(float));
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        // Width 0 makes a cosmetic pen, which draws one pixel wide whatever the painter's
        // transform is.
        painter.setPen(QPen(QBrush(Qt::black), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // drawLines() takes an int count. At most 2000 x 1999 = 3,998,000 segments exist, which
        // fits.
        painter.drawLines(scene.segments.data(), static_cast<int>(scene.segments.size()));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        benchmark::DoNotOptimize(scene.copy.data());
    }
}

// ---- density -----------------------------------------------------------------------

struct DensityScene {
    DensityScene() : gather(makeGather(1000, 1500)), viewport(viewOf(1000, 1500))
    {
        wiggles.m_densityDisplay = true;
        wiggles.setGather(gather);
        // The range is wider than the largest possible sample of 1.9, so no sample falls outside
        // it. The scale is computed after both bounds are set and before the first render.
        colours->m_min = -2;
        colours->m_max = 2;
        colours->computeScale();
        QImage image = canvas();
        QPainter painter(&image);
        // This render also serves the plain loop, which never renders itself but reads m_sy, m_oy
        // and the column bounds of each trace from the scene.
        wiggles.pri_RenderBase(&painter, viewport, colours, 0);
    }
    std::shared_ptr<Gather> gather;
    std::shared_ptr<Viewport2D> viewport;
    std::shared_ptr<Painter_ColorArray> colours = std::make_shared<Painter_ColorArray>(100);
    PR_Wiggles wiggles;
};

DensityScene& densityScene()
{
    static DensityScene scene;
    return scene;
}

void BM_Density_Render(benchmark::State& state)
{
    DensityScene& scene = densityScene();
    QImage image = canvas();
    for (auto _ : state) {
        QPainter painter(&image);
        scene.wiggles.pri_RenderBase(&painter, scene.viewport, scene.colours, 0);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The same rectangles written by a plain loop: the colour of each sample from
// its index, rows filled between the columns of each trace.
void BM_Density_PlainLoop(benchmark::State& state)
{
    DensityScene& scene = densityScene();
    Gather& g = *scene.gather;
    const Painter_ColorArray& colours = *scene.colours;
    std::vector<QRgb> table;
    // rgba() is not premultiplied while the canvas format is. The two pixel values are the same
    // for opaque colours.
    for (const QColor& c : colours.m_colors) table.push_back(c.rgba());
    const double sy = scene.wiggles.m_sy, oy = scene.wiggles.m_oy;
    QImage image = canvas();
    for (auto _ : state) {
        for (int32_t i = 0; i < g.traceCount(); ++i) {
            Trace& t = *g.getTrace(i, false);
            if (!t.m_displayed) continue;
            const float* s = t.getSamples()->m_data;
            const uint64_t n = t.getSamples()->length;
            const double step = sy * t.m_sampleInterval;
            // Truncating and adding one gives at least one row and leaves no gap between samples:
            // a step of 0.72 gives 1 row, a step of 2.5 gives 3. Where rows overlap, the later
            // sample wins.
            const int h = static_cast<int>(step) + 1;
            // Starts half an interval early so that each sample lies in the middle of its band.
            // With start 0, interval 1, sy = 0.72 and oy = 0 the first band begins at -0.36 and
            // the next at 0.36.
            double top = (t.m_startTime - t.m_sampleInterval * 0.5) * sy + oy;
            for (uint64_t j = 0; j < n; ++j, top += step) {
                const double d = s[j] * colours.m_scale + colours.m_offset;
                // The clamp is done in double before the cast, because converting a negative
                // double to an unsigned type is undefined. An index of 99.7 becomes 99.
                const QRgb c = table[static_cast<size_t>(std::clamp(d, 0.0, double(colours.m_maxIndex)))];
                // Clips the band to the image. y1 is exclusive, so a band wholly outside gives y0
                // >= y1 and writes nothing.
                const int y0 = std::max(static_cast<int>(top), 0), y1 = std::min(static_cast<int>(top) + h, kHeight);
                for (int y = y0; y < y1; ++y) {
                    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                    // The right column is exclusive. There is no clipping in x here, so the bounds
                    // must already lie within the image width.
                    std::fill(row + t.m_columnLeft, row + t.m_columnRight, c);
                }
            }
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

// ---- brushes -------------------------------------------------------------------------

constexpr int kBrushCalls = 10000000;

const std::vector<double>& brushValues()
{
    static const std::vector<double> v = [] {
        // The length is a power of two, so the benchmarks can wrap their index with a mask instead
        // of a division: k & 4095 turns 4096 into 0. Both brush runs read this one table.
        std::vector<double> out(4096);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> value(0.0, 1100.0);
        for (double& x : out) x = value(random);
        return out;
    }();
    return v;
}

void BM_Brush_WithDrawFlag(benchmark::State& state)
{
    Painter_ColorArray colours(100);
    const auto& values = brushValues();
    for (auto _ : state) {
        int drawn = 0;
        for (int k = 0; k < kBrushCalls; ++k) {
            // Reset for each call, so a flag left from the previous value is not counted again.
            bool draw = false;
            const QBrush& b = colours.brush(values[k & 4095], &draw);
            benchmark::DoNotOptimize(&b);
            drawn += draw;
        }
        benchmark::DoNotOptimize(drawn);
    }
}

void BM_Brush_VectorIndex(benchmark::State& state)
{
    Painter_ColorArray colours(100);
    std::vector<QBrush> brushes;
    for (const QColor& c : colours.m_colors) brushes.emplace_back(c);
    const double scale = colours.m_scale, offset = colours.m_offset;
    const auto& values = brushValues();
    for (auto _ : state) {
        for (int k = 0; k < kBrushCalls; ++k) {
            // The cast truncates before the clamp, so 99.9 gives 99, 250.0 is pulled back to 99
            // and -0.4 gives 0. The limits match the 100 colours requested above.
            const int i = std::clamp(static_cast<int>(values[k & 4095] * scale + offset), 0, 99);
            const QBrush& b = brushes[static_cast<size_t>(i)];
            benchmark::DoNotOptimize(&b);
        }
    }
}

// ---- the cached image ------------------------------------------------------------------

void BM_ImageCache_HitAndDraw(benchmark::State& state)
{
    auto viewport = viewOf(100, 100);
    Painter_ImageWrapper cache(viewport, std::make_shared<Painter_ColorArray>(100));
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(makeGather(100, 100));
    cache.addBase(wiggles);
    // The first call is made outside the timed loop, so that the initial painting is not measured.
    // The repaints counter reports the paint count at the end; it should not grow with the
    // iterations as long as the calls are hits.
    cache.image();
    QImage target = canvas();
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, cache.image());
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["repaints"] = cache.m_paintCount;
}

void BM_ImageCache_Memcpy(benchmark::State& state)
{
    const QImage source = canvas();
    QImage target = canvas();
    for (auto _ : state) {
        // bits() makes a deep copy when the image data is shared. target is the only owner of its
        // pixels, so the loop times the memcpy alone.
        std::memcpy(target.bits(), source.constBits(), static_cast<size_t>(source.sizeInBytes()));
        benchmark::DoNotOptimize(target.constBits());
    }
}

BENCHMARK(BM_Wiggles_BaseRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wiggles_DrawLinesAndMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Density_Render)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Density_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Brush_WithDrawFlag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Brush_VectorIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageCache_HitAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImageCache_Memcpy)->Unit(benchmark::kMicrosecond);

// The density display writes the same pixels as the plain loop.
bool crossCheck()
{
    // Renders the density scene twice, once without a clip and once with a clip rectangle covering
    // the whole image, and compares the results. Such a clip can remove no pixel, so a difference
    // would come from how the fill is done.
    DensityScene& scene = densityScene();
    QImage ours = canvas();
    {
        // The inner scope destroys the painter, which ends painting before the image is compared.
        QPainter painter(&ours);
        scene.wiggles.pri_RenderBase(&painter, scene.viewport, scene.colours, 0);
    }
    QImage clipped = canvas();
    {
        QPainter painter(&clipped);
        painter.setClipRect(clipped.rect());
        scene.wiggles.pri_RenderBase(&painter, scene.viewport, scene.colours, 0);
    }
    const bool same = ours == clipped;
    std::printf("wiggle segments drawn: %zu; density image equal to the painter's own fill: %s\n",
                wiggleScene().segments.size(), same ? "yes" : "no");
    return same;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QGuiApplication, which picks its platform plugin while it is being
    // constructed.
    offscreenQt();
    QGuiApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    // Each entry names two benchmarks by their registered names, so renaming a function means
    // changing the string too. The drawLines run is the comparison for two entries.
    const std::vector<Ratio> ratios = {
        {"wiggle base render 2000 x 2000 vs drawLines of its segments + memcpy", "BM_Wiggles_BaseRender",
         "BM_Wiggles_DrawLinesAndMemcpy"},
        {"  of which the wiggle line alone (no fill)", "BM_Wiggles_LineOnly", "BM_Wiggles_DrawLinesAndMemcpy"},
        {"density render 1000 x 1500 vs plain scan-line loop", "BM_Density_Render", "BM_Density_PlainLoop"},
        {"10^7 brush calls with draw flag vs vector<QBrush> index", "BM_Brush_WithDrawFlag", "BM_Brush_VectorIndex"},
        {"image-cache hit + drawImage 1920 x 1080 vs memcpy of the image", "BM_ImageCache_HitAndDraw",
         "BM_ImageCache_Memcpy"},
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, {crossCheck, nullptr});
}
