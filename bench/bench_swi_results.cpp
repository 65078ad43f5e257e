// The pick quality-control map, the pick smoothing and the MASW results
// display against their yardsticks: the picked-frequency map of 10,000
// locations with 20 picks each (648 x 163 and 2022 x 2022 cells) against the
// same interpolator add, compute and smooth calls alone (goal: at most 20 %
// more); the smoothing of one frequency at radius 100 over 10 km x 10 km
// (about 1,006 x 1,006 cells) against the two compute and smooth passes of
// that size alone (goal: at most 10 % more); the load of 10,000 three-layer
// solutions at cell 50 over 20 km x 20 km with a 200-sample profile against
// the same grids computed one after another on one thread (goal: a thread
// efficiency of at least 60 %); and the CSV export of 10,000 solutions
// against one fwrite of the same bytes (goal: at most 2 times).
#include "bench/benchsupport.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/line.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/SWI/swi_mdi_inversionsolutionwidget.h"
#include "qt/SWI/swi_mdi_pickedtimewidget.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/SWI/swi_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// Spacing is computed with kSide - 1 intervals, so the first and last locations fall exactly on
// the edges of the area.
constexpr int kSide = 100;  // 100 x 100 locations
constexpr int kPicksPerLocation = 20;

// Filled by main before the runs. Several benchmarks refill the same g_model through fillModel, so
// each sets up its own locations before its loop and relies on nothing left by another.
std::shared_ptr<SWI_Model> g_model;
std::string g_scratch;

template <typename F>
void quiet(F&& f)
{
    // Collects what f writes to std::cout and drops it. main's printf lines do not pass through
    // this buffer and still appear.
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    f();
    std::cout.rdbuf(old);
}

// 10,000 locations on a regular grid over width x height, each with
// `picks` mode-0 picks from 5 Hz on at the grid's frequencies.
void fillModel(double width, double height, int picks)
{
    auto& m = *g_model;
    // Both maps are emptied and refilled under the same ids from 1 on, so nothing of the previous
    // extent or pick count remains.
    m.MapShotGatherInfo.clear();
    m.MapShotPicks.clear();
    const double df = SWI_Settings::instance().frequency_step;
    // Index of the first multiple of the frequency step at or above 5 Hz. With a step of 0.3 Hz it
    // would be 17, so picks would start at 5.1 Hz.
    const int first = static_cast<int>(std::ceil(5.0 / df));
    int64_t id = 1;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j, ++id) {
            auto info = std::make_shared<SWI_Shot_Gather_Info>(id);
            info->x = width * i / (kSide - 1);
            info->y = height * j / (kSide - 1);
            m.MapShotGatherInfo[id] = info;
            auto list = std::make_shared<SWI_PickList>();
            list->id = id;
            // Frequencies rise with k, so the front of a list is its lowest pick and the back its
            // highest; BM_PickedTimeAddCompute depends on that. Velocities vary within 300 .. 499
            // m/s: id 1 starts at 307.
            for (int k = 0; k < picks; ++k)
                list->picks.push_back(std::make_shared<SWI_Pick>(0, (first + k) * df, 300.0 + (id * 7 + k) % 200));
            m.MapShotPicks[id] = list;
        }
}

// Snaps 10 Hz to the nearest multiple of the frequency step, the grid fillModel places its picks
// on. A step of 0.3 Hz would give 33 * 0.3 = 9.9 Hz.
double frequencyAt10() { return std::round(10.0 / SWI_Settings::instance().frequency_step) * SWI_Settings::instance().frequency_step; }

// Width and height by benchmark argument: row 0 leads to the 648 x 163 map, row 1 to the 2022 x
// 2022 one.
const double kExtent[2][2] = {{4000.0, 1000.0}, {50000.0, 50000.0}};

void BM_PickedTimeBuild(benchmark::State& state)
{
    const int c = static_cast<int>(state.range(0));
    fillModel(kExtent[c][0], kExtent[c][1], kPicksPerLocation);
    const auto computer = std::make_shared<SWI_DispersionCurveComputer>();
    const double f = frequencyAt10();
    int cells = 0;
    for (auto _ : state) {
        // The constructor does the work being measured: the grid size and m_hasData are read
        // straight after it. The renderable's destruction falls inside the timed loop too.
        SWI_PickedTime_PR r(g_model, computer, 0, f);
        cells = r.m_nx * r.m_ny;
        benchmark::DoNotOptimize(r.m_hasData);
    }
    state.counters["cells"] = cells;
}

// The renderable's interpolator calls alone, on the cells it computes.
void BM_PickedTimeAddCompute(benchmark::State& state)
{
    const int c = static_cast<int>(state.range(0));
    fillModel(kExtent[c][0], kExtent[c][1], kPicksPerLocation);
    // One renderable is built untimed to read its grid size, cell size and origin, so the
    // yardstick follows the real map if its gridding changes.
    SWI_PickedTime_PR probe(g_model, std::make_shared<SWI_DispersionCurveComputer>(), 0, frequencyAt10());
    const int nx = probe.m_nx, ny = probe.m_ny;
    const double cell = probe.m_cellSize, x0 = probe.m_xBounds->min, y0 = probe.m_yBounds->min;
    // The tolerance is just over half a frequency step. It absorbs rounding in a pick on the
    // wanted row, while the neighbouring rows, a full step away, stay out.
    const double f = frequencyAt10(), t = 0.55 * SWI_Settings::instance().frequency_step;
    // Cell indices are worked out ahead so that the loop times interpolator calls rather than
    // coordinate arithmetic. Adding 0.5 before the cast rounds to the nearest cell: 12.6 becomes
    // 13.
    std::vector<std::pair<int, int>> at;
    for (const auto& [id, info] : g_model->MapShotGatherInfo)
        at.emplace_back(int((info->x - x0) / cell + 0.5), int((info->y - y0) / cell + 0.5));
    for (auto _ : state) {
        auto v = Interpolator_EmptyGrid::create(nx, ny, true);
        auto lo = Interpolator_EmptyGrid::create(nx, ny, true);
        auto hi = Interpolator_EmptyGrid::create(nx, ny, true);
        size_t k = 0;
        // Entry k of the index list is taken for the k-th pick list, so both maps must run through
        // the same ids in the same order. fillModel gives them the same ids.
        for (const auto& [id, list] : g_model->MapShotPicks) {
            const auto [i, j] = at[k++];
            for (const auto& p : list->picks)
                if (std::fabs(p->frequency - f) < t) v->add(i, j, float(p->velocity), 1.0f);
            lo->add(i, j, float(list->picks.front()->frequency), 1.0f);
            hi->add(i, j, float(list->picks.back()->frequency), 1.0f);
        }
        // The velocity grid is computed and smoothed; the grids of lowest and highest picked
        // frequency are computed without smoothing.
        auto g = v->compute(10, false);
        g->smooth(5);
        benchmark::DoNotOptimize(lo->compute(10, false));
        benchmark::DoNotOptimize(hi->compute(10, false));
    }
}

// Not owned: main's unique_ptr holds the widget and sets this before the runs.
SWI_MDI_PickedTimeWidget* g_qc = nullptr;

void BM_PickSmoothing(benchmark::State& state)
{
    fillModel(10000.0, 10000.0, 1);
    const double df = SWI_Settings::instance().frequency_step;
    // The same ceil(5 / df) that fillModel uses for the single pick of each location. This takes
    // entry n of the combo box to be the frequency n * df.
    g_qc->m_frequency->setCurrentIndex(static_cast<int>(std::ceil(5.0 / df)));
    for (auto _ : state) {
        // The radius is written again ahead of every pass, so each one starts at 100 whatever the
        // slot leaves in the field.
        g_qc->m_le_radius->setText("100");
        quiet([] { g_qc->pick_smooth_one_freq(); });
    }
}

// Two fill-and-smooth passes of the smoothing's grid size.
void BM_SmoothComputeAlone(benchmark::State& state)
{
    fillModel(10000.0, 10000.0, 1);
    const double cell = 10.0;
    // Three spare cells on either side: (10000 + 60) / 10 = 1006, plus 2 makes 1008 nodes a side.
    // The shift by 3 cells below puts x = 0 at index 3 and x = 10000 at 1003, well inside.
    const int n = int((10000.0 + 6 * cell) / cell) + 2;
    std::vector<std::pair<int, int>> at;
    for (const auto& [id, info] : g_model->MapShotGatherInfo)
        at.emplace_back(int((info->x + 3 * cell) / cell + 0.5), int((info->y + 3 * cell) / cell + 0.5));
    for (auto _ : state)
        for (int pass = 0; pass < 2; ++pass) {
            auto grid = Interpolator_EmptyGrid::create(n, n, true);
            // A constant value will do, because the benchmark is after the cost of the passes and
            // not their result.
            for (const auto& [i, j] : at) grid->add(i, j, 400.0f, 1.0f);
            auto g = grid->compute(20, false)->clone();
            g->smooth(10);
            benchmark::DoNotOptimize(g->m_data);
        }
    state.counters["cells"] = double(n) * n;
}

std::shared_ptr<SWI_Inversion_Results_Collection> solutions()
{
    auto c = std::make_shared<SWI_Inversion_Results_Collection>(3);
    int64_t id = 1;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j, ++id) {
            auto s = std::make_shared<SWI_Inversion_Results_Shot>();
            s->allocate(3);
            s->id = id;
            s->x = 20000.0 * i / (kSide - 1);
            s->y = 20000.0 * j / (kSide - 1);
            s->error_rms = 1.0 + id % 7;
            // Runs to k = 3 because a three-layer solution has four velocities and densities, the
            // last for the half space, but three thicknesses. Solution 1 gets thicknesses 6, 11,
            // 16 and shear velocities 201, 301, 401, 501.
            for (int k = 0; k <= 3; ++k) {
                if (k < 3) s->thickness->set(k, 5.0 + k * 5.0 + id % 3);
                s->vs->set(k, 200.0 + 100.0 * k + id % 11);
                s->vp->set(k, 2.0 * (200.0 + 100.0 * k));
                s->density->set(k, 2.0);
            }
            c->add_shot(s);
        }
    // Widens both ranges by one 50 m cell beyond the outermost solutions. BM_MASWLoadOneThread
    // repeats this margin in its own grid size and offsets.
    c->x_range->update(-50.0);
    c->x_range->update(20050.0);
    c->y_range->update(-50.0);
    c->y_range->update(20050.0);
    return c;
}

void BM_MASWLoad(benchmark::State& state)
{
    // Building the 10,000 solutions stays outside the loop; the timed part is the gridding and the
    // profile.
    const auto c = solutions();
    const auto line = std::make_shared<Line>(0.0, 0.0, 20000.0, 20000.0);
    for (auto _ : state) {
        c->interpolate_all_grids(50.0, 1.0, false);
        c->profile_along_line(line, 200);
    }
}

// The same grids one after another on this thread, and the same profile.
void BM_MASWLoadOneThread(benchmark::State& state)
{
    const auto c = solutions();
    const auto line = std::make_shared<Line>(0.0, 0.0, 20000.0, 20000.0);
    // The range from -50 to 20050 at cell 50 gives 20100 / 50 + 1 = 403 nodes. Solutions then land
    // on indices 1 to 401.
    const int nx = int(20100.0 / 50.0 + 1.0), ny = nx;
    for (auto _ : state) {
        // 3 * 3 + 5 = 14 grids for three layers, the same number main uses as the upper limit of
        // useful threads. A change here has to be made there as well.
        for (int k = 0; k < 3 * 3 + 5; ++k) {
            Interpolator_EmptyGrid_Double g(nx, ny);
            // Each grid takes shear velocities, with k % 4 cycling through the four valid indices.
            // The choice of value serves as filler; the number of grids and points sets the cost.
            for (const auto& r : c->results)
                g.add(int((r->x + 50.0) / 50.0 + 0.5), int((r->y + 50.0) / 50.0 + 0.5), r->vs->get(k % 4), 1.0);
            benchmark::DoNotOptimize(g.compute(30, false));
        }
        c->profile_along_line(line, 200);
    }
}

void BM_CsvExport(benchmark::State& state)
{
    const auto c = solutions();
    const std::string path = g_scratch + "/export.csv";
    for (auto _ : state) {
        // Turning the solutions into text lines is part of the timed work, together with the save.
        const bool ok = VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path),
                                                                SWI_MDI_InversionSolutionWidget::csv_lines(*c, 1.0));
        benchmark::DoNotOptimize(ok);
    }
}

void BM_CsvFwrite(benchmark::State& state)
{
    const auto c = solutions();
    std::string bytes;
    // The lines are formatted and joined before the loop, so the yardstick times open, write and
    // close alone.
    for (const auto& l : SWI_MDI_InversionSolutionWidget::csv_lines(*c, 1.0)) bytes += l + "\n";
    const std::string path = g_scratch + "/fwrite.csv";
    for (auto _ : state) {
        // Opening with "wb" truncates the file, so every pass writes the full length again instead
        // of appending.
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The arguments select a row of kExtent and end up in the names as "/0" and "/1". Fixed iteration
// counts likewise add "/iterations:5". main's ratio table and its reporter lookups use these full
// names.
BENCHMARK(BM_PickedTimeBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickedTimeAddCompute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickSmoothing)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SmoothComputeAlone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MASWLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MASWLoadOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvFwrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    offscreenQt();
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    BenchDataRoot root;
    QApplication app(argc, argv);
    root.open();
    // The export files go into the benchmark's own data root.
    g_scratch = root.path();
    std::unique_ptr<SWI_MDI_PickedTimeWidget> qc;
    quiet([&] {
        const std::string folder = Test::SwiFixture::write_model("BR1");
        g_model = std::make_shared<SWI_Model>("BR1", VelmoraAppData::root_path_of(folder));
        qc = std::make_unique<SWI_MDI_PickedTimeWidget>(Test::SwiFixture::merge(), g_model,
                                                        std::make_shared<SWI_DispersionCurveComputer>());
    });
    // Has to be set before runWithRatios, since BM_PickSmoothing dereferences it.
    g_qc = qc.get();
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"picked-frequency map 648 x 163 vs its add/compute calls", "BM_PickedTimeBuild/0",
         "BM_PickedTimeAddCompute/0"},
        {"picked-frequency map 2022 x 2022 vs its add/compute calls", "BM_PickedTimeBuild/1",
         "BM_PickedTimeAddCompute/1"},
        {"pick smoothing vs two compute + smooth passes", "BM_PickSmoothing/iterations:5",
         "BM_SmoothComputeAlone/iterations:5"},
        {"MASW load (threads) vs one thread", "BM_MASWLoad/iterations:5", "BM_MASWLoadOneThread/iterations:5"},
        {"CSV export of 10,000 solutions vs one fwrite", "BM_CsvExport", "BM_CsvFwrite"},
    };
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& reporter) {
        const double many = reporter.seconds("BM_MASWLoad/iterations:5");
        const double one = reporter.seconds("BM_MASWLoadOneThread/iterations:5");
        // hardware_concurrency may return 0 when the count is unknown; at least 1 keeps the
        // division below defined.
        const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        // More threads than the 14 grids cannot help, so the efficiency is taken over the smaller
        // number: 8 on an 8-thread machine, 14 on a 32-thread one. With 1400 ms on one thread and
        // 200 ms on 14, the speed-up is 7 and the efficiency 50 %.
        const double workers = std::min<double>(14.0, hw);
        if (many > 0 && one > 0)
            std::printf("MASW load: speed-up %.2f on %.0f grid threads, thread efficiency %.0f %%\n", one / many,
                        workers, 100.0 * one / many / workers);
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    // The widget is destroyed before the global model reference is dropped, both while the
    // application still exists and with their console output muted. Closing the merges comes last,
    // after the widget that was given one.
    quiet([&] {
        qc.reset();
        g_model.reset();
    });
    closeOpenMerges();
    return code;
}
