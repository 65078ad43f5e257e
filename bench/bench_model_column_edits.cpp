// The model database button's column edits: the grid smoothing of the
// polygon smooth edit (Array_Float_2D::smooth) at its n = 3, 40 and 200 nodes
// on a 400 x 400 grid, side by side with the plain separable form of the same
// weights, exp(-0.69 d / n) for |d| <= 2n in each direction, normalised by the
// window sums cut at the edges (two direct 1-D passes). The results are
// checked equal first. The bad-value interpolation slot (its dialog answered
// at once) on 10^5 shot and station rows with 10 % bad values is reported in
// rows per second.

#include "bench/ratioreporter.h"
#include "bench/separablesmooth.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "qt/Database/modeldatabasebutton.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Times grid smoothing against a separable reference and, on its own, the interpolation of bad
// elevations through the real button slot. The smoothing runs start from the same seeded noise
// grid, which sameResults() also uses to compare both forms before anything is timed. The
// interpolation works on one lazily built model whose bad values are put back before each pass,
// because the slot repairs the tables in place. A timer answers the dialog that the slot opens,
// which is why main needs a QApplication before the benchmarks run.
constexpr int32_t kSide = 400;
// Applies to shots and stations separately, so one interpolation pass covers 100,000 rows.
constexpr int64_t kRowsPerTable = 50000;

std::shared_ptr<Array_Float_2D> noiseGrid()
{
    auto g = std::make_shared<Array_Float_2D>(kSide, kSide);
    // A fixed seed makes every call return the same grid, so separate benchmarks and the check see
    // identical input.
    QRandomGenerator random(7);
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j)
            g->set(i, j, static_cast<float>(1000.0 + 50.0 * random.generateDouble() + 0.1 * i));
    return g;
}

std::vector<double> asDoubles(Array_Float_2D& g)
{
    std::vector<double> v(static_cast<size_t>(kSide) * kSide);
    // Row-major layout as separableSmooth takes it: node (2, 5) is element 805.
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j) v[static_cast<size_t>(i) * kSide + j] = g.get(i, j);
    return v;
}

void BM_PolygonSmooth_Grid(benchmark::State& state)
{
    const auto source = noiseGrid();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // smooth() changes its grid, so each pass gets a fresh copy, made with the clock stopped.
        auto g = source->clone();
        state.ResumeTiming();
        g->smooth(n);
        benchmark::DoNotOptimize(g->get(kSide / 2, kSide / 2));
    }
}

void BM_Separable_SameWeights(benchmark::State& state)
{
    const auto source = asDoubles(*noiseGrid());
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto a = source;
        state.ResumeTiming();
        separableSmooth(a, kSide, kSide, n);
        benchmark::DoNotOptimize(a[a.size() / 2]);
    }
}

// Both forms give the same grid (float rounding apart).
bool sameResults()
{
    bool ok = true;
    // The same three n as the registered runs, so each timed size has been checked.
    for (int n : {3, 40, 200}) {
        auto g = noiseGrid();
        auto a = asDoubles(*g);
        g->smooth(n);
        separableSmooth(a, kSide, kSide, n);
        double worst = 0.0;
        // Compares all nodes including the edges, since the reference also normalises by the
        // window cut there.
        for (int32_t i = 0; i < kSide; ++i)
            for (int32_t j = 0; j < kSide; ++j)
                worst = std::max(worst, std::fabs(g->get(i, j) - a[static_cast<size_t>(i) * kSide + j]));
        std::printf("smooth n = %d: largest difference from the separable form %.2e\n", n, worst);
        // The values are near 1000, where neighbouring floats are about 0.00006 apart, so the
        // limit leaves room for accumulated rounding. A failure does not end the loop, and the
        // remaining differences are still printed.
        if (!(worst < 1e-2)) ok = false;
    }
    return ok;
}

// ---- bad-value interpolation ---------------------------------------------------

struct BadValueModel {
    std::shared_ptr<Model_DT> model;
    // Each table with its Elevation column as first generated, bad values included; the index in
    // the vector is the row.
    std::vector<std::pair<std::shared_ptr<Table>, std::vector<double>>> original;
};

BadValueModel& badValueModel()
{
    static BadValueModel m = [] {
        BadValueModel b;
        QRandomGenerator random(11);
        auto table = [&](const char* name, int32_t first) {
            auto t = std::make_shared<Table>(name, kRowsPerTable);
            const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
            const int32_t e = t->column_add("Easting", ColumnType::Double);
            const int32_t nn = t->column_add("Northing", ColumnType::Double);
            const int32_t v = t->column_add("Elevation", ColumnType::Double);
            t->column_add("Killed", ColumnType::Int32);
            for (int64_t r = 0; r < kRowsPerTable; ++r) {
                const auto u = static_cast<uint64_t>(r);
                const double x = 20000.0 * random.generateDouble(), y = 20000.0 * random.generateDouble();
                t->putInt32(u, id, first + static_cast<int32_t>(r));
                t->putDouble(u, e, x);
                t->putDouble(u, nn, y);
                // About one row in ten is marked bad with -9999. The others follow a gentle slope
                // in x between 500 and 700, far from the threshold tested after the runs.
                t->putDouble(u, v, random.bounded(10) == 0 ? -9999.0 : 500.0 + 0.01 * x);
            }
            return t;
        };
        auto grid = std::make_shared<ModelGrid>();
        // 201 nodes at 100 m span 0 to 20,000, the range from which the random coordinates are
        // drawn.
        grid->setup(0, 0, 100, 0, 201, 201);
        // The ID ranges stay apart: shots run from 1000 to 50,999 and stations from 1,000,000 to
        // 1,049,999.
        auto shots = table("Shot", 1000), stations = table("Station", 1000000);
        // A temporary model: nothing is saved, so the figure is the
        // interpolation itself.
        b.model = std::make_shared<Model_DT>(shots, stations, grid, std::make_shared<Branch>());
        // Keeps the model's own table pointers, so that restoring and checking act on the tables
        // the button edits.
        for (const auto& t : {b.model->table_shot(), b.model->table_station()}) {
            const int32_t c = t->column_index("Elevation", -1);
            std::vector<double> values;
            for (int64_t r = 0; r < t->row_count(); ++r) values.push_back(t->getDouble(static_cast<uint64_t>(r), c));
            b.original.emplace_back(t, values);
        }
        return b;
    }();
    return m;
}

// Without this only the first pass would find bad values, and later ones would time a column
// already repaired.
void restoreBadValues(BadValueModel& b)
{
    for (auto& [t, values] : b.original) {
        const int32_t c = t->column_index("Elevation", -1);
        for (size_t r = 0; r < values.size(); ++r) t->putDouble(r, c, values[r]);
    }
}

void BM_InterpolateBad_100kRows(benchmark::State& state)
{
    BadValueModel& b = badValueModel();
    ModelDatabaseButton button(nullptr, b.model, 1);
    // The dialog is answered as soon as it shows: "Elevation", -999 .. 999.
    QTimer answer;
    answer.setInterval(1);
    // Runs inside the dialog's own event loop while interpolateBad() waits. A tick that finds no
    // WidgetDialog just returns and the next one tries again; the m_accepted test keeps a dialog
    // from being accepted twice.
    QObject::connect(&answer, &QTimer::timeout, [] {
        auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        if (!d || d->m_accepted) return;
        if (auto* c = d->findChild<ComboStringList*>()) c->setCurrentIndex(c->findText("Elevation"));
        d->handleAccept();
    });
    // Has to run before the first call of the slot, which does not return until its dialog is
    // answered. The wait for a tick, about a millisecond, is part of the measured time.
    answer.start();
    for (auto _ : state) {
        state.PauseTiming();
        restoreBadValues(b);
        state.ResumeTiming();
        button.interpolateBad();
    }
    // The last run repaired every bad row.
    for (const auto& [t, values] : b.original) {
        // Values are restored only at the start of a pass, so the tables still hold the result of
        // the last one.
        const int32_t c = t->column_index("Elevation", -1);
        for (size_t r = 0; r < values.size(); ++r)
            if (t->getDouble(r, c) < -999.0) {
                state.SkipWithError("a bad value was left");
                return;
            }
    }
    // The count is per iteration; this flag multiplies it by the iterations before dividing by the
    // time.
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(2 * kRowsPerTable), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_PolygonSmooth_Grid)->Arg(3)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Separable_SameWeights)->Arg(3)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_InterpolateBad_100kRows)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    // The platform choice must be made before QApplication is constructed, because Qt reads it
    // there.
    offscreenQt();
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] { return sameResults(); };
    steps.afterRatios = [](const RatioReporter& r) {
        const double s = r.seconds("BM_InterpolateBad_100kRows/iterations:3/repeats:3");
        // No time means no rate: the line is left out rather than dividing by zero. At 0.25 s it
        // would report 250 ms and 4e+05 rows/s.
        if (s > 0)
            std::printf("interpolateBad, %lld rows (10 %% bad): %.0f ms, %.3g rows/s\n",
                        static_cast<long long>(2 * kRowsPerTable), s * 1000.0, 2.0 * kRowsPerTable / s);
    };
    std::vector<Ratio> ratios;
    // These n and the "/repeats:3" suffix have to follow the registrations above, or the names no
    // longer match.
    for (int n : {3, 40, 200})
        ratios.push_back({"polygon smooth, 400 x 400, n = " + std::to_string(n) + " vs the separable form",
                          "BM_PolygonSmooth_Grid/" + std::to_string(n) + "/repeats:3",
                          "BM_Separable_SameWeights/" + std::to_string(n) + "/repeats:3"});
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
