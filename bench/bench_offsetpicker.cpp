// The offset bin picking window's moveout trend overlay (the red trend at
// the bin's centre offset on every trace, the locations' lines and dots) on a
// gather of 10,000 traces with a trend of 200 locations of five picks each,
// against a plain double loop of the same inverse-distance weights over the
// same midpoints and locations, the locations' trend times given, in the same
// run. Prints the ratio.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/offsetpickerwidget.h"
#include "qt/Shared/headerselector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kTraces = 10000;
constexpr int32_t kLocations = 200;
constexpr double kBinMin = 400.0;
constexpr double kBinMax = 500.0;

// main passes this string to runOffscreenWithRatios, and setUp reads it as the data root for the
// merge.
std::string& root()
{
    static std::string r;
    return r;
}

// Returned by reference so that setUp can fill the pointer and the last hook in main can empty it.
// A widget must not outlive the QApplication, which a static left to itself would do.
std::unique_ptr<OffsetPickerWidget>& window()
{
    static std::unique_ptr<OffsetPickerWidget> w;
    return w;
}

// Inputs of the plain loop: cx and cy have one entry per trace, lx, ly and lt one per location,
// and s is the constant in the weights.
struct Plain {
    std::vector<double> cx, cy, lx, ly, lt;
    double s = 0.0;
};

Plain& plain()
{
    static Plain p;
    return p;
}

// Midpoints along a 20 km line with a little cross-line scatter, offsets in
// the bin.
std::shared_ptr<Gather> makeGather()
{
    auto g = std::make_shared<Gather>();
    g->m_sampleInterval = 4.0f;
    g->m_samplesPerTrace = 4;
    const int32_t cx = g->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t cy = g->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    const int32_t off = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    const float samples[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < kTraces; ++i) {
        // The gather starts empty, so each trace has to be made by this request.
        auto t = g->getTrace(i, true);
        t->setSamples(4, samples, true);
        // x runs from 0 to 19,998 and y from 5000 to 5060.
        t->setHeader(cx, 2.0 * i);
        t->setHeader(cy, 5000.0 + 10.0 * (i % 7));
        // Offsets run from 400 to 499, so every trace falls within the bin.
        t->setHeader(off, kBinMin + (i % 100));
    }
    return g;
}

// Fills the window and the plain arrays from the same gather and trend, so both benchmarks work on
// equal input. Returns whether the window ended up in the state that the overlay needs.
bool setUp()
{
    QuietStdout quiet;
    { Program_Merge("BenchOffset", VelmoraAppData::data_root(root()), benchPointTable("Shot", 1, 200), benchPointTable("Station", 1, 100)); }
    auto merge = std::make_shared<Program_Merge>("BenchOffset", VelmoraAppData::data_root(root()), false, -9999);
    window() = std::make_unique<OffsetPickerWidget>(merge, 1, 1);
    OffsetPickerWidget& w = *window();

    // The trend belongs to the merge that the window was given, so the locations added here are
    // the ones the window finds.
    const std::shared_ptr<MoveoutTrendData> trend = merge->moveoutTrend();
    trend->clear();
    trend->m_radius = 1000.0;
    for (int32_t k = 0; k < kLocations; ++k) {
        // Locations stand 100 apart from x = 0 to 19,900, along the whole line of midpoints.
        auto location = trend->add(100.0 * k, 5000.0 + 20.0 * (k % 3), 1.0, false);
        // Picks lie at offsets 150 to 750. The third is at 450, the bin's centre, with a time of
        // 235 + k % 5.
        for (int32_t p = 1; p <= 5; ++p) location->pick_add(150.0 * p, 0.5 * 150.0 * p + 10.0 + k % 5, 10.0);
    }

    w.m_displayGather = makeGather();
    w.m_displayWidget->setTraceTable(w.m_displayGather);
    w.m_displayWidget->m_axisCombo->setCurrentIndex(1);
    w.m_displayWidget->m_axisHeaderWidget->setTable(QStringLiteral("Trace"));
    w.m_displayWidget->m_axisHeaderWidget->setColumn(QStringLiteral("CdpX"));
    w.m_chkDefineTrend->setChecked(true);
    w.m_binMinimum = kBinMin;
    w.m_binMaximum = kBinMax;

    Plain& p = plain();
    for (int32_t i = 0; i < kTraces; ++i) {
        p.cx.push_back(w.m_displayGather->getHeader(i, Hdr::Trace, Hdr::CdpX));
        p.cy.push_back(w.m_displayGather->getHeader(i, Hdr::Trace, Hdr::CdpY));
    }
    // The bin's centre, (400 + 500) / 2 = 450.
    const double g = 0.5 * (kBinMin + kBinMax);
    for (const auto& location : trend->m_list) {
        p.lx.push_back(location->m_x);
        p.ly.push_back(location->m_y);
        // Worked out once here, so the plain loop does not time the evaluation of the trend at the
        // locations.
        p.lt.push_back(location->trend_time(g));
    }
    // Chosen so that the weight s / (d * d + s) is 0.03 at a distance of one radius. With a radius
    // of 1000, s is about 30,928 and the weight there 30,928 / 1,030,928.
    p.s = trend->m_radius * trend->m_radius * 0.03 / 0.97;
    return w.m_displayWidget->axisIsCdpX() && w.trendMode();
}

void BM_TrendOverlay(benchmark::State& state)
{
    OffsetPickerWidget& w = *window();
    for (auto _ : state) {
        // Empties the plot first, so that the overlays of earlier iterations do not pile up in it.
        w.m_plot->clearRenderables();
        w.loadPlot_Trend();
        benchmark::DoNotOptimize(w.m_trendDots.get());
    }
    state.counters["dots"] = w.m_trendDots ? static_cast<double>(w.m_trendDots->m_x.size()) : 0.0;
}

void BM_PlainWeightLoop(benchmark::State& state)
{
    const Plain& p = plain();
    std::vector<double> times(p.cx.size());
    for (auto _ : state) {
        for (size_t i = 0; i < p.cx.size(); ++i) {
            double sum = 0.0;
            // Keeps the divisor above zero even without locations; next to real weights it is too
            // small to matter.
            double weights = 1e-30;
            for (size_t j = 0; j < p.lx.size(); ++j) {
                const double dy = p.cy[i] - p.ly[j];
                const double dx = p.cx[i] - p.lx[j];
                // The weight is 1 at the location itself and falls with distance: about 0.44 at
                // 200 and 0.03 at 1000.
                const double w = p.s / (dy * dy + dx * dx + p.s);
                sum += w * p.lt[j];
                weights += w;
            }
            // Dividing by the sum of the weights makes the result a weighted mean, which stays
            // within the range of the locations' times.
            times[i] = sum / weights;
        }
        benchmark::DoNotOptimize(times.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

// MinTime and UseRealTime both become part of the reported name, here "/min_time:2.000/real_time".
// A change to either must be carried over to the names in main.
BENCHMARK(BM_TrendOverlay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainWeightLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    return runOffscreenWithRatios<QApplication>(
        argc, argv, root(),
        {{"trend overlay, 10,000 traces and 200 locations, vs a plain double loop of the same weights",
          "BM_TrendOverlay/min_time:2.000/real_time", "BM_PlainWeightLoop/min_time:2.000/real_time"}},
        setUp, [] {
            // Deletes the window in the hook, ahead of the static's own destruction at exit.
            window().reset();
        });
}
