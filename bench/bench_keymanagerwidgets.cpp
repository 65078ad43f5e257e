// The picking hot-key panel's line picking side by side with a plain loop:
// - pick_poly with "Multiline, add picks, no snap" over 20,000 traces at
//   display positions 0 .. 19,999 and a 50-point line across all of them
//   (flags cleared, the line's time found at every trace, pick and flag
//   written) against a plain loop that interpolates the same line at the
//   same positions into an array, with the same rule (over every segment
//   more than 1e-5 wide that spans x, the last one counts).
// Prints the ratio after the runs.
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Shared/hdr.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Shared/combostringlist.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kTraces = 20000;
constexpr int kLinePoints = 50;

struct Scene {
    Scene()
    {
        gather = Gather::create(nullptr, nullptr, 0.0f, 2.0f, 50);
        const int slot = gather->headerIndexAdd(Hdr::Trace, Hdr::Pick_User, 6);
        for (int i = 0; i < kTraces; ++i) {
            Trace& t = *gather->newTrace();
            t.m_displayPosition = i;
            t.m_visible = 1;
            t.m_displayed = true;
            t.m_timeShift = static_cast<float>(i % 7);
            t.setHeader(slot, -9999.0);
            positions.push_back(t.m_displayPosition);
        }
        line = std::make_shared<PolyLineUIH>(1, false, true);
        for (int k = 0; k < kLinePoints; ++k) {
            const double x = -0.5 + (kTraces * static_cast<double>(k)) / (kLinePoints - 1);
            line->Points.emplace_back(x, 300.0 + 100.0 * std::sin(0.7 * k));
        }
        line->EventCode = 1000;
        panel = std::make_unique<PickerHotKeyWidget>(nullptr);
        ComboStringList* left = panel->m_combo_leftButton;
        left->m_reloading = true;
        left->setCurrentIndex(left->findText(Hdr::Action::MultilineAddPicksNoSnap));
        left->m_reloading = false;
        times.assign(positions.size(), 0.0);
    }

    std::shared_ptr<Gather> gather;
    std::shared_ptr<PolyLineUIH> line;
    std::unique_ptr<PickerHotKeyWidget> panel;
    std::vector<double> positions;
    std::vector<double> times;
};

// Made after the application object and gone before it.
std::unique_ptr<Scene> g_scene;

Scene& scene()
{
    if (!g_scene) g_scene = std::make_unique<Scene>();
    return *g_scene;
}

void BM_PickPoly(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        const bool changed = s.panel->pick_poly(s.gather, s.line, Hdr::Trace, Hdr::Pick_User);
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_PickPoly)->Unit(benchmark::kMicrosecond);

void BM_PlainLineInterpolation(benchmark::State& state)
{
    Scene& s = scene();
    const auto& points = s.line->Points;
    for (auto _ : state) {
        for (size_t i = 0; i < s.positions.size(); ++i) {
            const double x = s.positions[i];
            double value = -9999.0;
            for (size_t k = 1; k < points.size(); ++k) {
                const double x1 = points[k - 1].first, y1 = points[k - 1].second;
                const double x2 = points[k].first, y2 = points[k].second;
                if (std::fabs(x2 - x1) <= 1e-5) continue;
                const double u = (x - x1) / (x2 - x1);
                if (u < 0.0 || u > 1.0) continue;
                value = y1 + u * (y2 - y1);
            }
            s.times[i] = value;
        }
        benchmark::DoNotOptimize(s.times.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_PlainLineInterpolation)->Unit(benchmark::kMicrosecond);

// The positions and the line's points for the numpy peer, written once.
const std::string& peerInputs()
{
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string path = [] {
        const std::string folder = dir.path().toStdString();
        Scene& s = scene();
        std::vector<double> xs, ys;
        for (const auto& p : s.line->Points) {
            xs.push_back(p.first);
            ys.push_back(p.second);
        }
        writeRaw(folder + "/positions.f64", s.positions.data(), s.positions.size());
        writeRaw(folder + "/xs.f64", xs.data(), xs.size());
        writeRaw(folder + "/ys.f64", ys.data(), ys.size());
        return folder;
    }();
    return path;
}

// numpy.interp of the line at the positions, `repeat` times; prints the
// seconds of one call and writes the values to argv[3] unless it is empty.
const char* kNumpyInterp = R"(
import sys, time, numpy as np
folder, repeat, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
x = np.fromfile(folder + '/positions.f64')
xp = np.fromfile(folder + '/xs.f64')
fp = np.fromfile(folder + '/ys.f64')
t0 = time.perf_counter()
for _ in range(repeat):
    y = np.interp(x, xp, fp)
t = (time.perf_counter() - t0) / repeat
if out:
    y.tofile(out)
print(t)
)";

void BM_NumpyInterp(benchmark::State& state)
{
    pythonPeerLoop(state, kNumpyInterp, {QString::fromStdString(peerInputs()), "200", ""});
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_NumpyInterp)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(5);

// The picks pick_poly wrote are the plain loop's times less each trace's
// time shift, and numpy's values less the same shift.
bool crossCheck()
{
    Scene& s = scene();
    s.panel->pick_poly(s.gather, s.line, Hdr::Trace, Hdr::Pick_User);
    const int slot = s.gather->headerIndex(Hdr::Trace, Hdr::Pick_User);
    int flagged = 0;
    double worst = 0.0;
    for (int i = 0; i < kTraces; ++i) {
        Trace& t = *s.gather->getTrace(i, false);
        bool inside = false;
        const double expected = s.line->valueAt(t.m_displayPosition, inside) - t.m_timeShift;
        worst = std::max(worst, std::fabs(t.getHeader(slot) - expected));
        if (t.getFlag(Hdr::PickModified, false)) ++flagged;
    }
    std::printf("pick_poly over %d traces, %d-point line: %d traces flagged, largest pick difference %g ms\n",
                kTraces, kLinePoints, flagged, worst);
    const std::string out = peerInputs() + "/numpy.f64";
    const auto run = runPythonPeer(kNumpyInterp, {QString::fromStdString(peerInputs()), "1", QString::fromStdString(out)});
    const auto theirs = readRaw<double>(out, kTraces);
    if (!run.ok || theirs.empty()) {
        std::printf("numpy.interp did not run: %s\n", run.error.c_str());
        return false;
    }
    double worstNumpy = 0.0;
    for (int i = 0; i < kTraces; ++i) {
        Trace& t = *s.gather->getTrace(i, false);
        worstNumpy = std::max(worstNumpy, std::fabs(t.getHeader(slot) + t.m_timeShift - theirs[static_cast<size_t>(i)]));
    }
    std::printf("picks against numpy.interp of the line: largest difference %g ms\n", worstNumpy);
    return flagged == kTraces && worst < 1e-9 && worstNumpy < 1e-6;
}

}  // namespace

int main(int argc, char** argv)
{
    // The panel keeps its pick control versions in the home folder.
    static BenchDataRoot root;
    offscreenQt();
    QApplication app(argc, argv);
    root.open();
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"pick_poly 20,000 traces, 50-point line vs plain loop interpolating the line", "BM_PickPoly",
         "BM_PlainLineInterpolation"},
        {"pick_poly 20,000 traces, 50-point line vs numpy.interp of the line", "BM_PickPoly",
         "BM_NumpyInterp/iterations:5/manual_time"},
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, {crossCheck, nullptr});
    g_scene.reset();
    return code;
}
