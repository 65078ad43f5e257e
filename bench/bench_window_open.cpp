// The merge manager's heavier windows, each opened on a binary dataset merge
// of a 2-D line (21 shots x 101 stations, 2,121 traces) and of 10^5 traces
// (100 shots x 1,000 stations) in a new tab of the merge manager (the
// placement the manager suggests), timed from construction until it is shown
// and idle: no paint, layout request or update request for 100 ms (the quiet
// wait is not counted). Each repetition opens a fresh merge manager first
// (not timed), so the window meets a merge as cold as a user's. The
// reference is the merge manager opened alone, timed the same way.
//
// Besides the times, every run gives the part spent building and placing the
// window ("built_ms") and counts the paints of the second after the
// window went idle ("late paints"): a window that keeps painting shows there,
// and its time is capped at 10 s.
//
// Offscreen by default; VELMORA_BENCH_PLATFORM=xcb (under xvfb-run) shows
// the windows on a virtual screen instead.
#include "bench/benchsupport.h"
#include "bench/mergefixture.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "qt/AANS/aans_modelwidget.h"
#include "qt/DelayTime/delaytimewidget.h"
#include "qt/Graphics/widgets.h"
#include "qt/MergeManager/tabbedwindow.h"
#include "qt/Refraction/binpickerframe.h"
#include "qt/Refraction/delatxdeltaypickerwidget.h"
#include "qt/Refraction/offsetpickerwidget.h"
#include "qt/VNS/newvnsmodelwidget.h"
#include "qt/VNS/vnsmapwidget.h"
#include "tests/data/ProgramLogic/synthetic_line_merge_testing.h"
#include "tests/data/ProgramLogic/synthetic_line_testing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace Tarnwick;

namespace {

struct LineSize {
    const char* merge;
    int32_t shots;
    int32_t stations;
    int32_t samples;
};

// 21 x 101 = 2,121 traces; 100 x 1,000 = 10^5.
const LineSize kSizes[] = {{"Line2121", 21, 101, 250}, {"Line100k", 100, 1000, 100}};

std::string& root()
{
    static std::string r;
    return r;
}

// ---- the merges ------------------------------------------------------------------------------

// A delay-time model "DT" with one branch location of two refractors at the
// line's centre.
void addDelayTimeModel(Program_Merge& merge, double x, double y)
{
    const RootPath folder = merge.path_delayTime("DT");
    QDir().mkpath(QString::fromStdString(folder.text()));
    Model_DT model(folder, "DT", merge.shot_table(), merge.station_table(), merge.model_grid());
    auto branch = std::make_shared<Branch>();
    auto location = std::make_shared<BranchLocation>(x, y);
    for (int r = 1; r <= 2; ++r) {
        const auto u = static_cast<uint64_t>(r);
        location->m_flags->set(r, true);
        location->m_minOffset->m_data[u] = 100.0f * r;
        location->m_maxOffset->m_data[u] = 100.0f * (r + 1);
        location->m_velocity->m_data[u] = 2000.0f * r;
        location->m_delayTime->m_data[u] = 10.0f * r;
    }
    branch->m_list.push_back(location);
    model.branch_set(branch);
}

// A VNS model "VNS" of 30 depth nodes 10 apart on the merge's grid.
void addVnsModel(Program_Merge& merge)
{
    auto depths = std::make_shared<Array_Float_1D>(30);
    for (int32_t k = 0; k < 30; ++k) depths->m_data[k] = 10.0f * k;
    TomoVNS model(false, merge.path_VNS().child("VNS"), "VNS", merge.shot_table(), merge.station_table(),
                  merge.model_grid(), depths, Hdr::Elevation, false, RootPath());
    model.threeD_Get(Hdr::Slowness)->fill_linear(0.5f, 0.25f);
    if (!model.threeD_saveAll()) std::cerr << "addVnsModel: the VNS model could not be stored" << std::endl;
}

// The line as a binary dataset, its merge (grid nodes 100 m apart) and the
// three models the windows open.
bool makeMerge(const LineSize& size)
{
    Test::SyntheticLine line;
    line.shots = size.shots;
    line.stations = size.stations;
    line.shotStep = size.stations / size.shots;
    line.samples = size.samples;
    if (!Test::buildSyntheticLineMerge(root(), size.merge, line, 10.0, 100.0)) return false;
    auto merge = std::make_shared<Program_Merge>(size.merge, VelmoraAppData::data_root(root()), false, -9999);
    int64_t traces = 0;
    for (int i = 0; i < merge->connection_count(); ++i)
        if (auto c = merge->connection(i)) traces += c->trace_count();
    if (traces != int64_t(size.shots) * size.stations) return false;
    addDelayTimeModel(*merge, line.easting(100 + size.stations / 2), 5000.0);
    addVnsModel(*merge);
    benchAddAansModel(merge, merge->model_grid(), 30, 10.0, 0.5f, 0.01f);
    auto grid = merge->model_grid();
    std::printf("%s: %lld traces, model grid %d x %d nodes\n", size.merge, static_cast<long long>(traces),
                grid->nodeCountX(), grid->nodeCountY());
    return true;
}

// ---- shown and idle --------------------------------------------------------------------------

// Counts the paints and the requests that lead to one anywhere in the
// application and keeps the time of the last.
class PaintWatch : public QObject {
public:
    PaintWatch()
    {
        m_clock.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    qint64 lastNs() const { return m_last; }
    int paints() const { return m_paints; }
    int requests() const { return m_requests; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            ++m_paints;
            m_last = m_clock.nsecsElapsed();
            break;
        case QEvent::LayoutRequest:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            ++m_requests;
            m_last = m_clock.nsecsElapsed();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    int m_paints = 0;
    int m_requests = 0;
};

// Runs the event loop for `ms` milliseconds.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct OpenResult {
    double seconds = 0.0;
    double builtSeconds = 0.0;
    int latePaints = 0;
    int lateRequests = 0;
};

constexpr qint64 kQuietNs = 100'000'000;
constexpr qint64 kCapNs = 10'000'000'000;

// Builds the window (shown by `build`, or shown here at a user's size), and
// waits until its top-level window has been exposed, painted and quiet for
// 100 ms; then counts the events of one more second.
OpenResult openUntilIdle(const std::function<QWidget*()>& build, std::unique_ptr<QWidget>& keep)
{
    OpenResult r;
    PaintWatch watch;
    keep.reset(build());
    QWidget* w = keep.get();
    r.builtSeconds = 1e-9 * double(watch.nowNs());
    if (!w->isVisible()) {
        w->resize(1500, 900);
        w->show();
    }
    const qint64 shownNs = watch.nowNs();
    for (;;) {
        spin(5);
        QWindow* handle = w->window()->windowHandle();
        const bool exposed = handle && handle->isExposed();
        const qint64 now = watch.nowNs();
        if (now > kCapNs) break;
        if (exposed && watch.paints() > 0 && now - std::max(watch.lastNs(), shownNs) >= kQuietNs) break;
    }
    r.seconds = 1e-9 * double(std::max(watch.lastNs(), shownNs));
    const int paints = watch.paints();
    const int requests = watch.requests();
    spin(1000);
    r.latePaints = watch.paints() - paints;
    r.lateRequests = watch.requests() - requests;
    return r;
}

std::shared_ptr<DataStore> managerRecord(const char* merge)
{
    auto r = std::make_shared<DataStore>();
    r->value_set(Hdr::Merge_Name, merge);
    r->value_set(Hdr::VelmoraPath, root());
    return r;
}

// The display in a new tab of the manager, as the manager places it; a
// picker's plot placed again afterwards, as the manager does.
template <class W>
QWidget* inTab(TabbedWindow& manager, W* display)
{
    manager.add_display_tab(display, QIcon(), QStringLiteral("Display"));
    if constexpr (std::is_base_of_v<BinPickerFrame, W>) display->m_plot->placeWidgets();
    return display;
}

using Builder = std::function<QWidget*(TabbedWindow&)>;

struct WindowKind {
    const char* name;
    Builder build;
};

const std::vector<WindowKind>& windowKinds()
{
    static const std::vector<WindowKind> kinds = {
        {"DXDY", [](TabbedWindow& w) { return inTab(w, new DelatXDeltaYPickerWidget(w.merge(), 1, 1)); }},
        {"Offset", [](TabbedWindow& w) { return inTab(w, new OffsetPickerWidget(w.merge(), 1, 1)); }},
        {"DelayTime", [](TabbedWindow& w) { return inTab(w, new DelayTimeWidget(w.merge(), "DT")); }},
        {"VNS", [](TabbedWindow& w) { return inTab(w, new VNSMapWidget(w.merge(), "VNS")); }},
        {"AANS", [](TabbedWindow& w) { return inTab(w, new AANS_ModelWidget(w.merge(), "M")); }},
        // The panel of the manager's "Create new VNS tomography model" dialog.
        {"NewVNS", [](TabbedWindow& w) { return new NewVNSModelWidget(w.merge()); }},
    };
    return kinds;
}

std::map<std::string, int>& latePaints()
{
    static std::map<std::string, int> m;
    return m;
}

void report(benchmark::State& state, const std::string& key, const OpenResult& r)
{
    state.SetIterationTime(r.seconds);
    state.counters["built_ms"] = 1e3 * r.builtSeconds;
    state.counters["late_paints"] = r.latePaints;
    state.counters["late_requests"] = r.lateRequests;
    latePaints()[key] = std::max(latePaints()[key], r.latePaints);
}

void BM_OpenMergeManager(benchmark::State& state, const LineSize* size)
{
    QuietStdout quiet;
    for (auto _ : state) {
        closeOpenMerges();
        std::unique_ptr<QWidget> manager;
        const OpenResult r =
            openUntilIdle([&] { return new TabbedWindow(managerRecord(size->merge), false, nullptr); }, manager);
        report(state, std::string("manager ") + size->merge, r);
        manager.reset();
        spin(20);
    }
}

void BM_OpenWindow(benchmark::State& state, const LineSize* size, const WindowKind* kind)
{
    QuietStdout quiet;
    for (auto _ : state) {
        closeOpenMerges();
        auto manager = std::make_unique<TabbedWindow>(managerRecord(size->merge), false, nullptr);
        manager->resize(1500, 900);
        manager->show();
        spin(200);
        std::unique_ptr<QWidget> window;
        const OpenResult r = openUntilIdle([&] { return kind->build(*manager); }, window);
        report(state, std::string(kind->name) + " " + size->merge, r);
        window.reset();
        manager.reset();
        spin(20);
    }
}

std::string runName(const std::string& base) { return base + "/iterations:1/repeats:3/manual_time"; }

void registerAll(std::vector<Ratio>& ratios)
{
    for (const LineSize& size : kSizes) {
        const std::string manager = std::string("BM_OpenMergeManager/") + size.merge;
        benchmark::RegisterBenchmark(manager.c_str(), BM_OpenMergeManager, &size)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond);
        for (const WindowKind& kind : windowKinds()) {
            const std::string name = std::string("BM_OpenWindow/") + kind.name + "/" + size.merge;
            benchmark::RegisterBenchmark(name.c_str(), BM_OpenWindow, &size, &kind)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(3)
                ->Unit(benchmark::kMillisecond);
            ratios.push_back({std::string("window open: ") + kind.name + " vs merge manager, " + size.merge,
                              runName(name), runName(manager)});
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const BenchDataRoot data;
    root() = data.path();
    const char* platform = std::getenv("VELMORA_BENCH_PLATFORM");
    setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    QApplication app(argc, argv);
    // A focused line edit's blinking cursor would count as late paints.
    QApplication::setCursorFlashTime(0);
    data.open();
    interleaveRepetitions(argc, argv);
    std::vector<Ratio> ratios;
    registerAll(ratios);
    RatioSteps steps;
    steps.beforeRuns = [] {
        QuietStdout quiet;
        bool ok = true;
        for (const LineSize& size : kSizes) ok = makeMerge(size) && ok;
        return ok;
    };
    steps.afterRatios = [](const RatioReporter&) {
        std::printf("\nmost paints in the second after a window went idle (should be 0):\n");
        for (const auto& [key, count] : latePaints()) std::printf("  %-24s %d\n", key.c_str(), count);
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    {
        QuietStdout quiet;
        closeOpenMerges();
    }
    return code;
}
