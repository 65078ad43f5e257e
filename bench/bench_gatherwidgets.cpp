// The gather header strips side by side with what they are compared with:
// - the paint of the text strip (GatherText_HeaderWidget) over 20,000 drawn
//   traces into 4,000 x 24 pixels: the value range, a label text and width
//   per candidate trace and the test against the covered extents, against
//   the same drawing (background, the same drawText calls, the margin)
//   without any of that.
// Prints the ratio after the runs.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Shared/tools_qt.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kTraces = 20000;
constexpr int kWidth = 4000;
constexpr int kHeight = 24;

// Offsets 0, 12.5, 25, ... on screen columns 0 .. 3999, all drawn.
std::shared_ptr<Gather> gather()
{
    static std::shared_ptr<Gather> g = [] {
        auto out = Gather::create(nullptr, nullptr, 0.0f, 2.0f, 10);
        const int32_t slot = out->headerIndexAdd("Trace", "Offset", 6);
        for (int i = 0; i < kTraces; ++i) {
            Trace& t = *out->newTrace();
            t.setHeader(slot, 12.5 * i);
            t.m_screenColumn = static_cast<int32_t>(static_cast<int64_t>(i) * kWidth / kTraces);
            t.m_displayed = true;
        }
        return out;
    }();
    return g;
}

void BM_TextStrip_Paint(benchmark::State& state)
{
    GatherText_HeaderWidget strip(kHeight);
    strip.m_gather = gather();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        strip.paint(p, kWidth, kHeight);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["labels"] = static_cast<double>(strip.m_labels.size());
}

void BM_TextStrip_DrawTextOnly(benchmark::State& state)
{
    GatherText_HeaderWidget strip(kHeight);
    strip.m_gather = gather();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter once(&image);
        strip.paint(once, kWidth, kHeight);
    }
    const std::vector<GatherText_HeaderWidget::Label> list = strip.m_labels;
    const int baseline = kHeight / 2 + CourierHeightTable::instance().height(10) / 2;
    const QFont courier(QStringLiteral("Courier"), 10), arial(QStringLiteral("Arial"), 9);
    for (auto _ : state) {
        QPainter p(&image);
        QLinearGradient gradient(0, 0, 0, kHeight);
        gradient.setColorAt(0, strip.m_colorTop);
        gradient.setColorAt(1, strip.m_colorBottom);
        p.fillRect(0, 0, kWidth, kHeight, gradient);
        p.setFont(courier);
        p.setPen(QPen(strip.m_colorMark, 1));
        for (const auto& l : list) p.drawText(l.left, baseline, l.text);
        p.setFont(arial);
        p.drawText(1, kHeight / 2 - 1, QStringLiteral("Trace"));
        p.drawText(1, kHeight - 1, QStringLiteral("Offset"));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["labels"] = static_cast<double>(list.size());
}

// The same drawing after one plain pass reading the shown header of every
// drawn trace: what any paint of the strip must at least do.
void BM_TextStrip_DrawTextAfterHeaderScan(benchmark::State& state)
{
    GatherText_HeaderWidget strip(kHeight);
    strip.m_gather = gather();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter once(&image);
        strip.paint(once, kWidth, kHeight);
    }
    const std::vector<GatherText_HeaderWidget::Label> list = strip.m_labels;
    const int baseline = kHeight / 2 + CourierHeightTable::instance().height(10) / 2;
    const QFont courier(QStringLiteral("Courier"), 10), arial(QStringLiteral("Arial"), 9);
    Gather& g = *strip.m_gather;
    const int32_t slot = g.headerIndex("Trace", "Offset");
    for (auto _ : state) {
        double lo = 1e300, hi = -1e300;
        for (int32_t i = 0; i < g.traceCount(); ++i) {
            const Trace& t = *g.m_traceList[static_cast<size_t>(i)];
            if (!t.m_displayed) continue;
            const double v = t.headerOr(slot);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        QPainter p(&image);
        QLinearGradient gradient(0, 0, 0, kHeight);
        gradient.setColorAt(0, strip.m_colorTop);
        gradient.setColorAt(1, strip.m_colorBottom);
        p.fillRect(0, 0, kWidth, kHeight, gradient);
        p.setFont(courier);
        p.setPen(QPen(strip.m_colorMark, 1));
        for (const auto& l : list) p.drawText(l.left, baseline, l.text);
        p.setFont(arial);
        p.drawText(1, kHeight / 2 - 1, QStringLiteral("Trace"));
        p.drawText(1, kHeight - 1, QStringLiteral("Offset"));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_TextStrip_Paint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextStrip_DrawTextOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextStrip_DrawTextAfterHeaderScan)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"text header strip paint, 20,000 traces into 4,000 x 24, vs the same drawText calls without the test",
         "BM_TextStrip_Paint", "BM_TextStrip_DrawTextOnly"},
        {"text header strip paint vs the same drawText calls after one plain pass over the drawn traces' header",
         "BM_TextStrip_Paint", "BM_TextStrip_DrawTextAfterHeaderScan"},
    };
    return runWithRatios(argc, argv, ratios);
}
