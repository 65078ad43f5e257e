// The profile windows: the column interpolation along a profile line against
// a plain loop of the same arithmetic (one thread, and over std::thread
// workers, bit-identical), one vertical-profile redraw with every source
// against the 16.7 ms of one 60 Hz frame, and the comparison window's
// vertical travel times against a plain double loop.

#include "bench/benchsupport.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/linesegmentwidget.h"
#include "qt/Stack/profilecomparisonwidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_locations.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Stack/verticalprofilewidget_v2.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// One pass pairs 10^4 samples with 2 x 10^5 rows, so 2 x 10^9 pairs and about 2.2 x 10^10
// operations. That cost is why the three profile benchmarks are pinned to a single iteration.
constexpr int32_t kSamples = 10000;
constexpr int32_t kRowsPerTable = 100000;  // 2 x 10^5 rows in all
// Sets the distance at which a row's weight falls to one half. With 100, m is 10^8: a row 100 away
// has d^4 = 10^8 and weight 0.5, a row 200 away has d^4 = 1.6 x 10^9 and weight 1/17.
constexpr double kScalar = 100.0;
// Per row and sample: the squared distance (5), d^4 + s^4 (2), the weight
// (1), the weighted sum (2) and the weight sum (1).
constexpr double kFlopsPerPair = 11.0;

// Holds the same rows twice, as tables for `column_profile` and as flat vectors for the plain
// loop. Both forms must keep equal values in equal row order, or the bitwise comparison loses its
// meaning.
struct ProfileData {
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;
    std::vector<double> se, sn, sv, te, tn, tv;
    double x1 = 0, y1 = 0, x2 = 50000, y2 = 30000;
};

// Builds the data on the first call and hands out the same object from then on, so every benchmark
// and the bit check work on identical input.
ProfileData& profileData()
{
    static ProfileData d = [] {
        ProfileData p;
        const auto make = [](const char* name, uint32_t seed, std::vector<double>& e, std::vector<double>& n,
                             std::vector<double>& v) {
            auto t = std::make_shared<Table>(name, kRowsPerTable);
            const int32_t ce = t->column_add("Easting", ColumnType::Double);
            const int32_t cn = t->column_add("Northing", ColumnType::Double);
            const int32_t cv = t->column_add("Statics", ColumnType::Double);
            uint32_t s = seed;
            const auto next = [&s] {
                // The unsigned product wraps modulo 2^32, which is well defined, and the fixed
                // seeds make each run of the program see the same rows.
                s = s * 1664525u + 1013904223u;
                // Dropping the low 8 bits leaves 24, so the quotient is exact in a double and lies
                // in [0, 1).
                return (s >> 8) / double(1u << 24);
            };
            for (int32_t r = 0; r < kRowsPerTable; ++r) {
                // Easting, northing and value are drawn in separate statements, which fixes the
                // order in which the generator's numbers are used.
                e.push_back(50000.0 * next());
                n.push_back(30000.0 * next());
                v.push_back(10.0 * next());
                t->putDouble(uint64_t(r), ce, e.back());
                t->putDouble(uint64_t(r), cn, n.back());
                t->putDouble(uint64_t(r), cv, v.back());
            }
            return t;
        };
        p.shots = make("Shot", 7u, p.se, p.sn, p.sv);
        p.stations = make("Station", 11u, p.te, p.tn, p.tv);
        return p;
    }();
    return d;
}

// The same arithmetic as the table's profile, for samples [begin, end).
void plainProfile(const ProfileData& p, int32_t begin, int32_t end, double* out)
{
    const int32_t n = kSamples;
    const double m = kScalar * kScalar * kScalar * kScalar;
    for (int32_t i = begin; i < end; ++i) {
        // Position comes from i itself and not from a running sum, so a sample has the same bits
        // whichever range it is computed in. The product is taken before the division, so i = 9999
        // gives exactly x2 = 50000.
        const double u = p.x1 + (p.x2 - p.x1) * i / (n - 1);
        const double v = p.y1 + (p.y2 - p.y1) * i / (n - 1);
        double sum = 0.0;
        // Keeps the final division defined if no row adds weight. Any weight of ordinary size
        // absorbs it completely, so it leaves the result unchanged here.
        double weight = 1e-60;
        // Shots are summed before stations, each in row order. Floating-point addition depends on
        // order, so swapping or merging the loops could change the last bits and fail the bitwise
        // check.
        for (size_t j = 0; j < p.sv.size(); ++j) {
            const double d2 = (p.sn[j] - v) * (p.sn[j] - v) + (p.se[j] - u) * (p.se[j] - u);
            const double den = d2 * d2 + m;
            // With m = 10^8 the denominator is positive even for a row exactly on the sample,
            // which then gets weight 1. The other branch matters only for a zero scalar, where 0 /
            // 0 would arise.
            const double w = den > 0.0 ? m / den : 1.0;
            sum += w * p.sv[j];
            weight += w;
        }
        for (size_t j = 0; j < p.tv.size(); ++j) {
            const double d2 = (p.tn[j] - v) * (p.tn[j] - v) + (p.te[j] - u) * (p.te[j] - u);
            const double den = d2 * d2 + m;
            // The floor is out of reach for this data: across the full 50000 x 30000 area d^4 is
            // about 1.2 x 10^19, which still leaves a weight near 10^-11.
            const double w = std::max(den > 0.0 ? m / den : 1.0, 1e-20);
            sum += w * p.tv[j];
            weight += w;
        }
        out[i] = sum / weight;
    }
}

void flops(benchmark::State& state)
{
    // Both tables count, hence the factor 2. Computing in double matters, since 2.2 x 10^10 would
    // not fit an int32_t.
    const double perIteration = kFlopsPerPair * kSamples * 2.0 * kRowsPerTable;
    state.counters["GFLOP/s"] =
        benchmark::Counter(perIteration * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}

void BM_ProfileInterpolate(benchmark::State& state)
{
    ProfileData& p = profileData();
    for (auto _ : state) {
        auto values = Table::column_profile(p.x1, p.y1, p.x2, p.y2, kSamples, kScalar, "Statics", p.shots, p.stations);
        // Passing the result pointer on stops the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(values->m_data);
    }
    flops(state);
}
// The fixed iteration count and real time become part of the benchmark's name,
// "/iterations:1/real_time". The ratio list in main spells that name out, so a change here must be
// repeated there.
BENCHMARK(BM_ProfileInterpolate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ProfileInterpolate_PlainLoop(benchmark::State& state)
{
    ProfileData& p = profileData();
    // Allocated once, ahead of the timed loop, so the plain loop's time holds arithmetic and no
    // allocation.
    std::vector<double> out(kSamples);
    for (auto _ : state) {
        plainProfile(p, 0, kSamples, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    flops(state);
}
BENCHMARK(BM_ProfileInterpolate_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The samples over `workers` std::threads (at least 1, at most 16; a thread
// that cannot start leaves its share to the caller).
void threadedProfile(const ProfileData& p, unsigned workers, double* out)
{
    workers = std::max(1u, std::min(16u, workers));
    // Rounds up so that the shares cover all samples: 3 workers get 3334, 3334 and 3332. With 16
    // workers the division is even, at 625 each.
    const int32_t share = (kSamples + int32_t(workers) - 1) / int32_t(workers);
    std::vector<std::thread> threads;
    std::vector<std::pair<int32_t, int32_t>> leftover;
    // Starts at 1 because share 0 belongs to the caller, which works on it further down.
    for (unsigned w = 1; w < workers; ++w) {
        const int32_t begin = int32_t(w) * share;
        const int32_t end = std::min(kSamples, begin + share);
        // Rounding up can use up the samples before the workers: 10 samples over 16 workers give
        // shares of 1, and worker 10 would already start at the end.
        if (begin >= end) break;
        try {
            // The range is captured by value because begin and end vanish with this loop pass.
            // Workers write to disjoint parts of `out` and only read `p`, so no lock is needed.
            threads.emplace_back([&p, begin, end, out] { plainProfile(p, begin, end, out); });
        } catch (const std::system_error&) {
            std::cerr << "profile worker could not start; its samples run on the caller" << std::endl;
            leftover.emplace_back(begin, end);
        }
    }
    // The caller takes its share after launching the others, so it computes alongside them; shares
    // of threads that failed to start follow one by one.
    plainProfile(p, 0, std::min(share, kSamples), out);
    for (const auto& range : leftover) plainProfile(p, range.first, range.second, out);
    // Joining before the return keeps `p` and `out` valid for as long as a worker uses them.
    // Destroying a thread that is still joinable would also end the program.
    for (std::thread& t : threads) t.join();
}

void BM_ProfileInterpolate_Threads16(benchmark::State& state)
{
    ProfileData& p = profileData();
    std::vector<double> out(kSamples);
    // The standard lets this return 0 when the count is unknown; the code below then runs with one
    // worker.
    unsigned hardware = std::thread::hardware_concurrency();
    for (auto _ : state) {
        threadedProfile(p, std::max(1u, std::min(16u, hardware == 0 ? 1u : hardware)), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    flops(state);
    // The number of shares asked for, caller included. It does not drop if a thread fails to
    // start.
    state.counters["threads"] = std::max(1u, std::min(16u, hardware));
}
// Real time is essential here: the default CPU time covers the main thread and would miss the work
// done by the others.
BENCHMARK(BM_ProfileInterpolate_Threads16)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Compares raw bytes, which is stricter than ==, since even 0.0 and -0.0 differ. It asks for 16
// workers whatever the hardware offers, so the split into shares is tested on small machines too.
// A null result from `column_profile` counts as a mismatch.
bool profileBitIdentical()
{
    ProfileData& p = profileData();
    auto values = Table::column_profile(p.x1, p.y1, p.x2, p.y2, kSamples, kScalar, "Statics", p.shots, p.stations);
    std::vector<double> threaded(kSamples);
    threadedProfile(p, 16, threaded.data());
    const bool same = values && std::memcmp(values->m_data, threaded.data(), sizeof(double) * kSamples) == 0;
    std::cout << "threaded profile bit-identical to Table::column_profile: " << (same ? "yes" : "NO") << std::endl;
    return same;
}

// ---- one vertical-profile redraw ----------------------------------------------------------------

struct V2Fixture {
    // Members are destroyed in reverse order, so the window goes first, then the models and the
    // merge, and the folder holding their files last. Keep this declaration order.
    QTemporaryDir dir;
    std::shared_ptr<Program_Merge> merge;
    std::vector<std::shared_ptr<Model_Base>> held;
    std::unique_ptr<VerticalProfileWidget_V2> window;

    V2Fixture()
    {
        QuietStdout quiet;
        const std::string root = dir.path().toStdString();
        auto shots = benchPointTable("Shot", 1000, 400);
        auto stations = benchPointTable("Station", 5000, 400);
        for (const auto& t : {shots, stations}) {
            const int32_t e = t->column_add("Easting", ColumnType::Double);
            const int32_t n = t->column_add("Northing", ColumnType::Double);
            const int32_t z = t->column_add("Elevation", ColumnType::Double);
            for (int64_t r = 0; r < t->row_count(); ++r) {
                // Lays the points out 20 to a line, 50 apart both ways. Row 45 gives 45 % 20 = 5
                // and 45 / 20 = 2, so it sits at (250, 100).
                t->putDouble(uint64_t(r), e, 50.0 * double(r % 20));
                t->putDouble(uint64_t(r), n, 50.0 * double(r / 20));
                t->putDouble(uint64_t(r), z, 100.0);
            }
        }
        { Program_Merge("B", VelmoraAppData::data_root(root), shots, stations); }
        // The object built just above ends with its own block after setting up the merge from the
        // two tables. This one opens the same name and root without being given tables, and the
        // rest of the fixture works on it.
        merge = std::make_shared<Program_Merge>("B", VelmoraAppData::data_root(root), false, -9999);
        const RootPath folder = VelmoraAppData::root_path_of(root).child("Merges", "B");
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        VELMORA_SETUP(fs.dir_create(folder.child("DelayTime", "dt")));
        {
            // One refractor at 20 under the surface of 100: 1500 above, 3000 below.
            Model_DT dt(folder.child("DelayTime", "dt"), "dt", merge->shot_table(), merge->station_table(),
                        merge->model_grid());
            for (const auto& t : {dt.table_shot(), dt.table_station()}) {
                t->column_set_double("Velocity_0", 1500);
                t->column_set_double("Velocity_1", 3000);
                t->column_set_double("Elevation_1", 20);
            }
            for (const char* c : {"Velocity_0", "Velocity_1", "Elevation_1"}) VELMORA_SETUP(dt.geom_saveColumn(c));
            auto branch = std::make_shared<Branch>();
            // Index 1 is used throughout, matching the suffix of Velocity_1 and Elevation_1, and
            // the branch velocity of 3000 equals the refractor's. The branch has to be set before
            // the vertical profiles are computed from the model.
            auto at = std::make_shared<BranchLocation>(500, 500);
            at->m_flags->set(1, true);
            at->m_minOffset->set(1, 0.0f);
            at->m_maxOffset->set(1, 1000.0f);
            at->m_velocity->set(1, 3000.0f);
            branch->m_list.push_back(at);
            dt.branch_set(branch);
            VELMORA_SETUP(dt.verticalProfiles_compute());
        }
        VELMORA_SETUP(fs.dir_create(folder.child("VNS", "vns")));
        auto depths = std::make_shared<Array_Float_1D>(20);
        for (int i = 0; i < 20; ++i) depths->set(i, 10.0f * float(i));
        { TomoVNS(false, folder.child("VNS", "vns"), "vns", merge->shot_table(), merge->station_table(), merge->model_grid(),
                  depths, "", false, RootPath()); }
        { AANS_Model(merge, "aans", merge->shot_table(), merge->station_table(), merge->model_grid(), 20, 200.0,
                     10.0, false, RootPath()); }
        // The models written above were closed with their blocks, so they are fetched again by
        // name through the merge. The shared pointers in `held` keep them alive for the life of
        // the fixture.
        held.push_back(merge->delayTime_get("dt", false));
        held.push_back(merge->vns_get("vns", false));
        held.push_back(merge->aans_get("aans", false));
        // Marks the whole grid as covered by rays. A model that is missing or has no grid is
        // passed over, and would then show up as a lower count in the line printed at the end.
        for (const auto& model : held)
            if (model && model->grid()) model->grid()->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
        auto trend = std::make_shared<MoveoutTrendData>();
        auto at = std::make_shared<MoveoutTrendData_Location>();
        at->m_x = 500;
        at->m_y = 500;
        // Adds 30 picks on a straight line, from (50, 25) to (1500, 750). Steps of 50 are exact in
        // a double, so the last offset is reached.
        for (double offset = 50; offset <= 1500; offset += 50) at->pick_add(offset, offset * 0.5, 10.0);
        trend->m_list.push_back(at);
        merge->m_moveoutTrend = trend;
        trend->compute_inversion(2000, 100);
        auto loc = std::make_shared<Location>();
        loc->m_x = 500;
        loc->m_y = 500;
        for (int i = 0; i < 50; ++i) loc->m_pairs.emplace_back(10.0 * i, 1000.0 + 20.0 * i);
        merge->m_locations.push_back(loc);
        // Built after the models, the trend and the imported location are in the merge, and the
        // sources are switched on before `profile` is called, so that this first redraw covers all
        // of them.
        window = std::make_unique<VerticalProfileWidget_V2>(merge);
        window->resize(1400, 900);
        window->m_chkTrend->setChecked(true);
        window->m_locationsWidget->m_chkDisplay->setChecked(true);
        for (QCheckBox* row : window->m_rowVisible) row->setChecked(true);
        window->profile(500, 450);
        int models = 0, lines = 0;
        // Counts what was really drawn by the type of each renderable; a failed cast adds 0. Other
        // items in the plot are left out of both counts.
        for (const auto& r : window->m_profilePlot->m_plot->m_image->m_baseList) {
            models += dynamic_cast<PR_VerticalProfile_Location*>(r->m_renderable.get()) != nullptr;
            lines += dynamic_cast<PR_Points*>(r->m_renderable.get()) != nullptr;
        }
        std::printf("vertical profile at (500, 450): %d model profiles, %d trend and imported lines\n", models, lines);
    }
};

// Returns the owning pointer itself, so the benchmark can fill it and main can empty it while the
// QApplication still exists.
std::unique_ptr<V2Fixture>& v2()
{
    static std::unique_ptr<V2Fixture> f;
    return f;
}

void BM_ProfileV2Point(benchmark::State& state)
{
    // Built on first use and outside the timed loop. It creates widgets, so the QApplication must
    // already exist.
    if (!v2()) v2() = std::make_unique<V2Fixture>();
    VerticalProfileWidget_V2& w = *v2()->window;
    double x = 100.0;
    QuietStdout quiet;
    for (auto _ : state) {
        w.profile(x, 450.0);
        // Steps through 100, 107, ... 905 and then back to 100, so consecutive redraws never ask
        // for the same point.
        x = x > 900.0 ? 100.0 : x + 7.0;
    }
    state.counters["models"] = double(w.m_modelList.size());
    state.counters["drawn"] = double(w.m_profilePlot->m_plot->m_image->m_baseList.size());
}
BENCHMARK(BM_ProfileV2Point)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Frame60Hz(benchmark::State& state)
{
    // Nothing is measured: each iteration reports 1/60 s, which gives the ratio table a constant
    // 16.7 ms to divide by.
    for (auto _ : state) state.SetIterationTime(1.0 / 60.0);
}
BENCHMARK(BM_Frame60Hz)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// ---- the comparison window's vertical travel times ----------------------------------------------

constexpr int32_t kGrid = 2000;

struct TimeSections {
    ProfileComparisonWidget::Section a, b;
    TimeSections()
    {
        a.reset(kGrid, kGrid);
        b.reset(kGrid, kGrid);
        for (int32_t i = 0; i < kGrid; ++i) {
            a.columns->set(i, true);
            b.columns->set(i, true);
            for (int32_t j = 0; j < kGrid; ++j) {
                // Velocities stay positive, from 1500 up to 3805 over both sections, so the
                // reciprocals taken from them are finite. The i % 7 term makes columns of `b`
                // differ from each other.
                a.values->m_data[i][j] = 1500.0f + float(j);
                b.values->m_data[i][j] = 1800.0f + float(i % 7) + float(j);
            }
        }
    }
};

TimeSections& timeSections()
{
    static TimeSections s;
    return s;
}

void BM_ComparisonTravelTime(benchmark::State& state)
{
    TimeSections& s = timeSections();
    std::vector<int32_t> columns;
    std::vector<double> t1, t2;
    for (auto _ : state) {
        // Clearing keeps the capacity, so passes after the first can reuse the memory.
        columns.clear();
        t1.clear();
        t2.clear();
        ProfileComparisonWidget::column_times(s.a, s.b, kGrid, kGrid - 1, 1.0, false, columns, t1, t2);
        benchmark::DoNotOptimize(t1.data());
    }
    // Two sections of 2000 x 2000 floats, 32 MB a pass. The plain loop reports the same amount,
    // which makes the two rates comparable.
    state.SetBytesProcessed(state.iterations() * int64_t(2) * kGrid * kGrid * int64_t(sizeof(float)));
}
BENCHMARK(BM_ComparisonTravelTime)->Unit(benchmark::kMillisecond);

void BM_ComparisonTravelTime_PlainLoop(benchmark::State& state)
{
    TimeSections& s = timeSections();
    std::vector<double> t1(kGrid), t2(kGrid);
    for (auto _ : state) {
        for (int32_t i = 0; i < kGrid; ++i) {
            const float* va = s.a.values->m_data[i];
            const float* vb = s.b.values->m_data[i];
            double s1 = 0.0, s2 = 0.0;
            for (int32_t j = 0; j < kGrid; ++j) {
                // Sums the time per unit of depth in thousandths: at velocity 1500 a sample adds
                // 1000 / 1500 = 0.667. The float is widened first, so division and sum run in
                // double.
                s1 += 1000.0 / va[j];
                s2 += 1000.0 / vb[j];
            }
            t1[size_t(i)] = s1;
            t2[size_t(i)] = s2;
        }
        benchmark::DoNotOptimize(t1.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(2) * kGrid * kGrid * int64_t(sizeof(float)));
}
BENCHMARK(BM_ComparisonTravelTime_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

// Prepares the environment first, because Qt and the program's own code may read it once the
// QApplication starts. `home` is declared before `app`, so the folder outlives the application
// object.
int main(int argc, char** argv)
{
    offscreenQt();
    QTemporaryDir home(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8().constData(), 1);
    // The last argument 0 keeps a value the caller has already set, unlike the two calls above,
    // which overwrite.
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] { return profileBitIdentical(); };
    // Each entry pairs a title with two full benchmark names, including the suffixes added by
    // Iterations, UseRealTime and UseManualTime. A registration and its entry here must change
    // together.
    const int code = runWithRatios(
        argc, argv,
        {{"column_profile, 10^4 points over 2 x 10^5 rows, vs plain loop (one thread)",
          "BM_ProfileInterpolate/iterations:1/real_time", "BM_ProfileInterpolate_PlainLoop/iterations:1/real_time"},
         {"column_profile (one thread) over the same over std::thread workers (speed-up)",
          "BM_ProfileInterpolate/iterations:1/real_time", "BM_ProfileInterpolate_Threads16/iterations:1/real_time"},
         {"one vertical-profile redraw (3 models, trend, imported) vs a 60 Hz frame",
          "BM_ProfileV2Point/real_time", "BM_Frame60Hz/iterations:10/manual_time"},
         {"comparison travel times 2000 x 2000 vs plain double loop", "BM_ComparisonTravelTime",
          "BM_ComparisonTravelTime_PlainLoop"}},
        kRatioTitle, steps);
    // Destroys the window while `app` is alive. Left to static destruction, the widgets would be
    // torn down after the QApplication, which Qt does not support.
    v2().reset();
    return code;
}
