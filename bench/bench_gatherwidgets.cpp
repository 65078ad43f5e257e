// The gather display panels side by side with what they are compared with:
// - the paint of the text strip (GatherText_HeaderWidget) over 20,000 drawn
//   traces into 4,000 x 24 pixels: the value range, a label text and width
//   per candidate trace and the test against the covered extents, against
//   the same drawing (background, the same drawText calls, the margin)
//   without any of that;
// - the navigation list of 1,000,000 shots (read, sorted by line and point,
//   written into its table with the ID map) against std::stable_sort of the
//   same integer pairs;
// - grouping 200,000 traces by station line in the grouping panel and taking
//   one group's traces, against one pass over the header plus deep copies of
//   that group's traces.
// Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Shared/table.h"
#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Shared/tools_qt.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

// Five traces fall on each pixel column, so most labels have no room of their own and the strip
// has to choose.
constexpr int kTraces = 20000;
constexpr int kWidth = 4000;
constexpr int kHeight = 24;

// Offsets 0, 12.5, 25, ... on screen columns 0 .. 3999, all drawn.
std::shared_ptr<Gather> gather()
{
    // Built on the first call and then shared by the three strip benchmarks, so they work on the
    // same traces.
    static std::shared_ptr<Gather> g = [] {
        auto out = Gather::create(nullptr, nullptr, 0.0f, 2.0f, 10);
        const int32_t slot = out->headerIndexAdd("Trace", "Offset", 6);
        for (int i = 0; i < kTraces; ++i) {
            Trace& t = *out->newTrace();
            t.setHeader(slot, 12.5 * i);
            // Integer division puts traces 0 to 4 on column 0, trace 5 on column 1 and trace 19999
            // on column 3999. The product is formed in 64 bits, so larger constants would not
            // overflow it.
            t.m_screenColumn = static_cast<int32_t>(static_cast<int64_t>(i) * kWidth / kTraces);
            t.m_displayed = true;
        }
        return out;
    }();
    return g;
}

// Times complete paints into one reused image, with a new painter each pass. The strip, gather and
// image are set up outside the loop.
void BM_TextStrip_Paint(benchmark::State& state)
{
    GatherText_HeaderWidget strip(kHeight);
    strip.m_gather = gather();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        strip.paint(p, kWidth, kHeight);
        // Ends the painting before the pixels are looked at, so that the whole drawing falls
        // inside the pass.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // The label count of the last paint. The text-only benchmark reports its own under the same
    // name, and the comparison is meaningful when the two agree.
    state.counters["labels"] = static_cast<double>(strip.m_labels.size());
}

// Lets the strip paint once, untimed, and takes over the labels it chose. The loop then draws that
// finished list, so the difference to the full paint is the cost of choosing the labels.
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
    // Has to match the strip's own text position for the drawing to be the same: the middle of the
    // strip, 12, plus half the Courier height from the table.
    const int baseline = kHeight / 2 + CourierHeightTable::instance().height(10) / 2;
    // The fonts are made once here, so their construction stays out of the timed loop.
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
        // The two margin texts name the shown header. In a strip 24 high their baselines are 11
        // and 23.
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
    // Copied after the untimed paint, as in the benchmark above, so both draw the same labels.
    const std::vector<GatherText_HeaderWidget::Label> list = strip.m_labels;
    const int baseline = kHeight / 2 + CourierHeightTable::instance().height(10) / 2;
    const QFont courier(QStringLiteral("Courier"), 10), arial(QStringLiteral("Arial"), 9);
    Gather& g = *strip.m_gather;
    // The name lookup is done once; inside the loop the header is read by its slot.
    const int32_t slot = g.headerIndex("Trace", "Offset");
    for (auto _ : state) {
        // Starting values beyond any offset in the gather, so the first drawn trace replaces both.
        double lo = 1e300, hi = -1e300;
        for (int32_t i = 0; i < g.traceCount(); ++i) {
            const Trace& t = *g.m_traceList[static_cast<size_t>(i)];
            if (!t.m_displayed) continue;
            const double v = t.headerOr(slot);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Nothing else uses the two extremes, so without these calls the compiler could drop the
        // whole scan.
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

// ---- navigation list ----------------------------------------------------------

constexpr int32_t kShots = 1000000;

// Shots in shuffled order on 1,000 lines of 1,000 points, one in 50 killed.
std::shared_ptr<Table> shotTable()
{
    static std::shared_ptr<Table> t = [] {
        auto out = std::make_shared<Table>("Shot", kShots);
        // The order of these columns matters: the pair sort further down reads line and point by
        // the numbers 1 and 2.
        const int32_t id = out->column_add("ShotID", ColumnType::Int32);
        const int32_t line = out->column_add("LineNumber", ColumnType::Double);
        const int32_t point = out->column_add("PointNumber", ColumnType::Double);
        const int32_t killed = out->column_add("Killed", ColumnType::Int32);
        std::vector<int32_t> order(kShots);
        for (int32_t i = 0; i < kShots; ++i) order[static_cast<size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (int32_t r = 0; r < kShots; ++r) {
            const int32_t k = order[static_cast<size_t>(r)];
            out->putInt32(uint64_t(r), id, k + 1);
            out->putDouble(uint64_t(r), line, 1 + k / 1000);
            out->putDouble(uint64_t(r), point, 0.5 * (k % 1000));
            out->putInt32(uint64_t(r), killed, k % 50 == 0);
        }
        return out;
    }();
    return t;
}

// The source table stays the same over all passes, while the list is built anew and released in
// each, which is part of the time.
void BM_Navigation_Build(benchmark::State& state)
{
    auto source = shotTable();
    for (auto _ : state) {
        auto list = GatherNavigationWidget::buildNavigationTable(source, "Shot", "LineNumber", "PointNumber", false,
                                                                 GatherNavigationWidget::PolygonUnused, nullptr);
        benchmark::DoNotOptimize(list.get());
    }
}

// The keys are computed before the loop with the widget's own sortKey, so conversion is not timed
// here although the table build may need it. Pairs compare by line first and by point within a
// line.
void BM_Navigation_StableSortPairs(benchmark::State& state)
{
    auto source = shotTable();
    std::vector<std::pair<int64_t, int64_t>> pairs(kShots);
    for (int32_t r = 0; r < kShots; ++r)
        pairs[static_cast<size_t>(r)] = {GatherNavigationWidget::sortKey(source->getDouble(uint64_t(r), 1)),
                                         GatherNavigationWidget::sortKey(source->getDouble(uint64_t(r), 2))};
    for (auto _ : state) {
        // The sort works in place, so each pass starts from a fresh copy of the unsorted pairs.
        // That copy is inside the timed part.
        auto work = pairs;
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
}

// ---- grouping ---------------------------------------------------------------------

constexpr int32_t kGroupTraces = 200000;
// Divides the trace count evenly into 10,000 per line. With a remainder, the integer division
// below would add a further line number.
constexpr int32_t kStationLines = 20;
constexpr int32_t kGroupSamples = 100;
constexpr int64_t kChosenLine = 11;

// A shot gather ordered by channel: 20 station lines of 10,000 traces of 100
// samples, with the usual key headers.
std::shared_ptr<Gather> groupingGather()
{
    static std::shared_ptr<Gather> g = [] {
        auto out = Gather::create(nullptr, nullptr, 0.0f, 2.0f, kGroupSamples);
        const int32_t line = out->headerIndexAdd("Station", "LineNumber", 6);
        const int32_t point = out->headerIndexAdd("Station", "PointNumber", 6);
        const int32_t station = out->headerIndexAdd("Station", "StationID", 3);
        const int32_t shot = out->headerIndexAdd("Shot", "ShotID", 3);
        const int32_t offset = out->headerIndexAdd("Trace", "Offset", 6);
        std::vector<float> samples(kGroupSamples);
        for (int32_t i = 0; i < kGroupTraces; ++i) {
            auto t = out->getTrace(i, true);
            for (int32_t k = 0; k < kGroupSamples; ++k) samples[size_t(k)] = static_cast<float>((i + k) % 13);
            // Gives each trace real samples, so that the deep copies in the comparison have data
            // to move.
            t->setSamples(kGroupSamples, samples.data(), true);
            const int32_t perLine = kGroupTraces / kStationLines;
            t->setHeader(line, 1 + i / perLine);
            t->setHeader(point, i % perLine);
            t->setHeader(station, i);
            t->setHeader(shot, 1);
            t->setHeader(offset, 10.0 * (i % perLine));
        }
        return out;
    }();
    return g;
}

// Each pass hands the gather to the panel again, so the grouping is timed together with the
// selection and the subset.
void BM_Grouping_HeaderGroupAndSubset(benchmark::State& state)
{
    auto g = groupingGather();
    GatherGroupingWidget panel;
    int64_t traces = 0;
    for (auto _ : state) {
        panel.setTraceTable(g);
        panel.m_list->setCurrentRow(static_cast<int>(kChosenLine - 1));
        auto part = panel.groupedGather();
        traces = part->traceCount();
        benchmark::DoNotOptimize(part.get());
    }
    // Both grouping benchmarks report their trace count, which should be 10,000 in each; a
    // difference would mean that they did not pick the same group.
    state.counters["traces"] = static_cast<double>(traces);
}

// The least work that gives the same group: one comparison per trace and a copy of each match,
// with no list of groups and no widget.
void BM_Grouping_HeaderPassAndCopy(benchmark::State& state)
{
    auto g = groupingGather();
    const int32_t slot = g->headerIndex("Station", "LineNumber");
    int64_t traces = 0;
    for (auto _ : state) {
        // Traces address their headers by slot, so the new gather gets a copy of the source's
        // dictionary, along with the same start time, interval and sample count.
        auto part = Gather::create(nullptr, g->m_dictionary->copy(), g->m_startTime, g->m_sampleInterval,
                                   g->m_samplesPerTrace);
        const int32_t n = g->traceCount();
        for (int32_t i = 0; i < n; ++i) {
            const std::shared_ptr<Trace>& t = g->m_traceList[size_t(i)];
            // The trace is copied before it is added, so the part does not share trace objects
            // with the source gather.
            if (t->getHeaderInt64(slot) == kChosenLine) part->addTrace(t->copy());
        }
        traces = part->traceCount();
        benchmark::DoNotOptimize(part.get());
    }
    state.counters["traces"] = static_cast<double>(traces);
}

BENCHMARK(BM_Navigation_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Navigation_StableSortPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grouping_HeaderGroupAndSubset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grouping_HeaderPassAndCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the QApplication, because Qt chooses its platform when that object is
    // constructed.
    offscreenQt();
    // Widgets and fonts need this object, so it exists before any benchmark body runs and outlives
    // the runs.
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    // Each entry holds the text, the measured benchmark and the one it is compared with. The names
    // must equal the registered function names. The strip's paint appears twice, against the bare
    // drawing and against drawing after a header scan.
    const std::vector<Ratio> ratios = {
        {"text header strip paint, 20,000 traces into 4,000 x 24, vs the same drawText calls without the test",
         "BM_TextStrip_Paint", "BM_TextStrip_DrawTextOnly"},
        {"text header strip paint vs the same drawText calls after one plain pass over the drawn traces' header",
         "BM_TextStrip_Paint", "BM_TextStrip_DrawTextAfterHeaderScan"},
        {"navigation list of 1,000,000 shots vs std::stable_sort of the same integer pairs", "BM_Navigation_Build",
         "BM_Navigation_StableSortPairs"},
        {"grouping 200,000 traces by header value and one group's traces vs one header pass and the group's copies",
         "BM_Grouping_HeaderGroupAndSubset", "BM_Grouping_HeaderPassAndCopy"},
    };
    return runWithRatios(argc, argv, ratios);
}
