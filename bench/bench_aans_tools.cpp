// The AANS model tools:
// - Tools_AANS::update_FromSums on a 400 x 400 x 50 model covered at 30 %
//   against a plain one-thread loop streaming the same four float arrays,
//   and against the same update in numpy of Debian's /usr/bin/python3 on
//   the covered traces (float32, checked against ours before the runs);
// - Tools_AANS::smooth3D and Tools_AANS::update_SmoothRadius on 1, 4 and 16
//   threads (a 200 x 200 x 32 model, fully covered) against the same level
//   work on one thread;
// - Tools_AANS::update_UsingStatics on 10^4 shot and station rows against a
//   plain loop of the same AANS_Model::verticalProfile calls.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/AANS/aans_model.h"
#include "data/AANS/tools_aans.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A model in memory: the grid, the depth axis and layered slowness.
std::shared_ptr<AANS_Model> memoryModel(int32_t side, int32_t depth, int coveredOfTen)
{
    // The buffer holds just two 4-byte integers, the magic number and the version. The position
    // goes back to 0 because the model's constructor reads from there; the grid and the axis are
    // then set by hand.
    auto empty = std::make_shared<Buffer>(8);
    empty->putInt32(AANS_Model::kMagic);
    empty->putInt32(AANS_Model::kVersionSumsOnly);
    empty->m_position = 0;
    auto model = std::make_shared<AANS_Model>(empty);
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 25.0, 0.0, side, side);
    auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    // For a fixed j, ten neighbouring values of i give each remainder 0 to 9 once, so exactly
    // coveredOfTen of them are covered. With 3 and j = 0 these are i = 0, 3 and 6 (remainders 0, 1
    // and 2); with 10 every column is covered.
    for (int32_t i = 0; i < side; ++i)
        for (int32_t j = 0; j < side; ++j) cover->set(i, j, (i * 7 + j * 13) % 10 < coveredOfTen);
    model->m_grid = grid;
    model->m_nodeCountZ = depth;
    // The top node lies at 500 and the surface, set below, at 450, so the surface is 5 nodes down.
    // With 50 nodes the lowest lies at 500 - 490 = 10.
    model->m_maximumZ = 500.0;
    model->m_nodeSpacingZ = 10.0;
    model->grid_get(Hdr::Elevation)->fill(450.0f);
    auto s = model->threeD_Get(Hdr::Slowness);
    // Slowness runs from 0.2 to 0.69 and repeats every 50 steps of i + j + k. Columns without
    // coverage have no trace and are passed over.
    for (int32_t i = 0; i < side; ++i)
        for (int32_t j = 0; j < side; ++j)
            if (float* t = s->trace_if_present(i, j))
                for (int32_t k = 0; k < depth; ++k) t[k] = 0.2f + 0.01f * float((i + j + k) % 50);
    return model;
}

void fillArray(AANS_Model& model, const char* name, float a, float b)
{
    // Writes a + b x m with m = (i + 3j + k) % 7, so the values lie between a and a + 6b. Arrays
    // filled this way share the same m at the same node.
    auto p = model.threeD_Get(name);
    for (int32_t i = 0; i < p->length1(); ++i)
        for (int32_t j = 0; j < p->length2(); ++j)
            if (float* t = p->trace_if_present(i, j))
                for (int32_t k = 0; k < p->length3(); ++k) t[k] = a + b * float((i + 3 * j + k) % 7);
}

// ---- pass update ----------------------------------------------------------------------------

struct SumsModel {
    // Covered at 3 of 10, which makes 48,000 of the 160,000 traces. The depth of 50 is written out
    // again in the byte count, the plain loop and coveredValues(), so change them together.
    std::shared_ptr<AANS_Model> model = memoryModel(400, 50, 3);
    std::shared_ptr<Partial3D_Float> slowness, change, weight, error;
    std::shared_ptr<Partial3D_Float> slowness0, change0, error0;
    uint64_t bytes = 0;  // of the four arrays

    SumsModel()
    {
        // These patterns send the update down several branches. At m = 0 the weight 0.005 is below
        // the script's limit of 0.01 and the slowness stays. At m = 1 the ratio 0.7 / 0.505 = 1.39
        // is used as it is. At m = 6 the ratio 1.7 / 3.005 = 0.57 is raised to 1 / 1.6 = 0.625.
        fillArray(*model, Hdr::Change, 0.5f, 0.2f);
        fillArray(*model, Hdr::Weight, 0.005f, 0.5f);
        fillArray(*model, Hdr::Error, 1.0f, 1.0f);
        slowness = model->threeD_Get(Hdr::Slowness);
        change = model->threeD_Get(Hdr::Change);
        weight = model->threeD_Get(Hdr::Weight);
        error = model->threeD_Get(Hdr::Error);
        // Taken before any run. Weight has no such copy and restore() does not touch it, so
        // whatever shares sums() has to leave Weight as it is.
        slowness0 = slowness->clone();
        change0 = change->clone();
        error0 = error->clone();
        // 4 arrays x 48,000 traces x 50 nodes x 4 bytes = 38,400,000 bytes per run.
        bytes = 4ull * slowness->trace_count() * 50 * sizeof(float);
    }
    // Back to the start, so every run updates the same values.
    void restore()
    {
        // Copies values into the existing arrays instead of exchanging them, so the pointers held
        // here stay valid for the plain loop and the comparison.
        slowness->copy_from(slowness0);
        change->copy_from(change0);
        error->copy_from(error0);
    }
};

SumsModel& sums()
{
    // One instance serves the library, plain and numpy benchmarks as well as the check before the
    // runs, so all of them work on the same numbers.
    static SumsModel m;
    return m;
}

void BM_FromSums(benchmark::State& state)
{
    auto& m = sums();
    for (auto _ : state) {
        state.PauseTiming();
        // Without this a second run would start from the slowness and the sums the first one left.
        // The timer is paused because the three copies are not part of the update.
        m.restore();
        state.ResumeTiming();
        // The limit of 60 % corresponds to a factor of 1 + 0.6 in the numpy script, where the
        // ratio of change to weight is kept between 0.625 and 1.6.
        Tools_AANS::update_FromSums(m.model, 60.0, true);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes));
}
BENCHMARK(BM_FromSums)->Unit(benchmark::kMillisecond);

// Reads the four arrays and writes three of them, trace by trace.
void BM_PlainFourArrays(benchmark::State& state)
{
    // Measures the memory traffic of the update, not its formulas: the arithmetic is kept trivial,
    // so the ratio shows what the real update costs beyond streaming the arrays.
    auto& m = sums();
    const auto grid = m.model->grid();
    for (auto _ : state) {
        state.PauseTiming();
        m.restore();
        state.ResumeTiming();
        for (int32_t i = 0; i < grid->nodeCountX(); ++i)
            for (int32_t j = 0; j < grid->nodeCountY(); ++j) {
                float* s = m.slowness->trace_if_present(i, j);
                // An uncovered column has no trace. The other three arrays belong to the same
                // model and coverage, so their pointers are not tested again.
                if (!s) continue;
                float* c = m.change->trace_if_present(i, j);
                const float* w = m.weight->trace_if_present(i, j);
                float* e = m.error->trace_if_present(i, j);
                // Weight is only read, while the other three are read and written in the same
                // step. This makes seven streams over four arrays, trace by trace.
                for (int32_t k = 0; k < 50; ++k) {
                    e[k] = e[k] * w[k];
                    s[k] = s[k] + 0.5f * c[k];
                    c[k] = c[k] * 0.5f;
                }
            }
        // Column (0, 0) is covered, so this hands over a real trace and keeps the loop's writes
        // from being optimised away.
        benchmark::DoNotOptimize(m.slowness->trace_if_present(0, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes));
}
BENCHMARK(BM_PlainFourArrays)->Unit(benchmark::kMillisecond);

// The update of update_FromSums with the limit of the runs (60 %) on the
// covered traces' values (argv[1]/{s,c,w,e}.f32); the updated slowness,
// change and error go to argv[2] unless it is empty.
const char* kNumpyFromSums = R"(
import sys, time, numpy as np
d, out = sys.argv[1], sys.argv[2]
s, c, w, e = (np.fromfile(d + '/' + n + '.f32', dtype=np.float32) for n in 'scwe')
L = np.float32(1.0) + np.float32(0.6)
inverse = np.float32(1.0) / L
k = np.float32(1000.0)
t0 = time.perf_counter()
with np.errstate(all='ignore'):
    live = w >= np.float32(0.01)
    e = np.where(live, e / w, np.float32(0.0))
    r = np.clip(c / w, inverse, L)
    updated = s + (s / r - s)
    c = np.where(live, k / updated - k / s, np.float32(0.0001))
    s = np.where(live, updated, s)
t = time.perf_counter() - t0
if out:
    np.concatenate([s, c, e]).astype(np.float32).tofile(out)
print(t)
)";

// The covered traces of an array, one after the other.
std::vector<float> coveredValues(const std::shared_ptr<Partial3D_Float>& array, const ModelGrid& grid)
{
    // Traces follow one another with i outermost, then j, then depth. Each array is read in this
    // same order, so equal positions in two results mean the same node. For sums() that is
    // 2,400,000 values.
    std::vector<float> out;
    for (int32_t i = 0; i < grid.nodeCountX(); ++i)
        for (int32_t j = 0; j < grid.nodeCountY(); ++j)
            if (const float* t = array->trace_if_present(i, j)) out.insert(out.end(), t, t + 50);
    return out;
}

const std::string& sumsFolder()
{
    // Static, so that the folder lasts as long as the program needs the files and is removed at
    // exit. It stands before folder because the function that fills folder uses it.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string folder = [] {
        const std::string d = dir.path().toStdString();
        auto& m = sums();
        // An earlier benchmark may have left updated values behind. The files must hold the start
        // values, as they are written only once.
        m.restore();
        const auto& grid = *m.model->grid();
        const std::pair<const char*, std::shared_ptr<Partial3D_Float>> arrays[] = {
            {"s", m.slowness}, {"c", m.change}, {"w", m.weight}, {"e", m.error}};
        for (const auto& [name, array] : arrays) {
            const auto values = coveredValues(array, grid);
            // The file names s, c, w and e are the ones the script loads, and the values are raw
            // float32 without a header.
            writeRaw(d + "/" + name + ".f32", values.data(), values.size());
        }
        return d;
    }();
    return folder;
}

void BM_NumpyFromSums(benchmark::State& state)
{
    // The script prints the time of the calculation alone, and that is reported as manual time.
    // Starting Python and reading the files are outside its clock.
    pythonPeerLoop(state, kNumpyFromSums, {QString::fromStdString(sumsFolder()), ""});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sums().bytes));
}
BENCHMARK(BM_NumpyFromSums)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Our update against numpy's on the same values.
bool fromSumsAgree()
{
    const std::string out = sumsFolder() + "/numpy.f32";
    // The script reads its input from the files, so the state of the model does not matter at this
    // point; it writes slowness, change and error, one after the other.
    const auto run = runPythonPeer(kNumpyFromSums, {QString::fromStdString(sumsFolder()), QString::fromStdString(out)});
    auto& m = sums();
    // Puts the model back to the values in the files, so that both sides start from the same
    // input.
    m.restore();
    Tools_AANS::update_FromSums(m.model, 60.0, true);
    const auto& grid = *m.model->grid();
    std::vector<float> ours = coveredValues(m.slowness, grid);
    const auto c = coveredValues(m.change, grid);
    const auto e = coveredValues(m.error, grid);
    // The order slowness, change, error has to match the script's, because the comparison below
    // goes by position alone.
    ours.insert(ours.end(), c.begin(), c.end());
    ours.insert(ours.end(), e.begin(), e.end());
    // The results are already copied out, so the model can go back to its start values for the
    // benchmarks.
    m.restore();
    const auto theirs = readRaw<float>(out, ours.size());
    // Stops here when the script failed or its result could not be read in the expected size of 3
    // x 2,400,000 values; the comparison would otherwise index an empty vector.
    if (!run.ok || theirs.empty()) {
        std::printf("numpy update_FromSums did not run: %s\n", run.error.c_str());
        return false;
    }
    double worst = 0.0;
    // The difference is taken relative to our value. The added 1e-6 avoids a division by zero
    // where both sides are 0, as for the error of nodes below the weight limit. With 0.2 against
    // 0.2000001 the result is about 5e-7, which passes.
    for (size_t k = 0; k < ours.size(); ++k)
        worst = std::max(worst, std::fabs(double(ours[k]) - theirs[k]) / (1e-6 + std::fabs(double(ours[k]))));
    std::printf("update_FromSums against numpy on %zu covered values: largest relative difference %.2e\n",
                ours.size() / 3, worst);
    // The bound is about eight times the spacing of float32 values near 1, which leaves room for
    // rounding but not for another formula.
    return worst <= 1e-6;
}

// ---- smoothing on threads ----------------------------------------------------------------------

constexpr int32_t kSmoothSide = 200;
// Also the number of levels that BM_SmoothRadiusOneThread walks through. The model has 200 x 200 x
// 32 = 1,280,000 nodes.
constexpr int32_t kSmoothDepth = 32;

std::shared_ptr<AANS_Model>& smoothModel()
{
    static auto m = [] {
        auto model = memoryModel(kSmoothSide, kSmoothDepth, 10);
        // Weights run from 0 to 180 in steps of 30, so one node in seven along a trace has no
        // weight at all.
        fillArray(*model, Hdr::Weight, 0.0f, 30.0f);
        return model;
    }();
    // All smoothing benchmarks share this model and none of them restores it, so a run starts from
    // whatever the earlier ones left in it.
    return m;
}

void BM_Smooth3D(benchmark::State& state)
{
    auto model = smoothModel();
    for (auto _ : state) Tools_AANS::smooth3D(model, Hdr::Slowness, 1, 1, 0.2f, unsigned(state.range(0)));
}
// Real time is needed because the work is spread over threads, and the CPU time of the calling
// thread would miss their share. The case with 1 thread is the baseline of the two smooth3D
// ratios.
BENCHMARK(BM_Smooth3D)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmoothRadius(benchmark::State& state)
{
    auto model = smoothModel();
    for (auto _ : state) Tools_AANS::update_SmoothRadius(model, 4, 2, Hdr::Slowness, Hdr::Weight, unsigned(state.range(0)));
}
// There is no case with 1 thread here, as the baseline of these ratios is the separate loop below.
BENCHMARK(BM_SmoothRadius)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// The level work of update_SmoothRadius, every level in turn on this thread.
void BM_SmoothRadiusOneThread(benchmark::State& state)
{
    auto model = smoothModel();
    // The tasks below receive raw pointers, so these shared pointers have to stay alive until the
    // last run() has returned.
    auto array = model->threeD_Get(Hdr::Slowness);
    auto weights = model->threeD_Get(Hdr::Weight);
    for (auto _ : state) {
        // Cleared once per pass and inside the loop, so the clearing counts as part of the
        // measured time.
        model->threeD_Get("SmoothRadius")->fill(0.0f);
        for (int32_t k = 0; k < kSmoothDepth; ++k) {
            AANS_SmoothRadius_Thread r;
            r.m_model = model;
            r.m_name = Hdr::Slowness;
            r.m_level = k;
            r.m_nodeCountZ = kSmoothDepth;
            // The radii 4 and 2 and the two array names must stay equal to the arguments in
            // BM_SmoothRadius, or the ratio would compare different work.
            r.m_radiusTop = 4;
            r.m_radiusBottom = 2;
            r.m_array = array.get();
            r.m_weights = weights.get();
            // Called directly, so the level is finished on this thread before the next one begins.
            r.run();
        }
    }
}
BENCHMARK(BM_SmoothRadiusOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- statics update ------------------------------------------------------------------------------

constexpr int64_t kRowsPerTable = 5000;

// A fully covered model of 100 x 100 columns, 25 apart, and two tables of 5000 rows. The different
// seeds shift the station rows against the shot rows.
struct StaticsCase {
    std::shared_ptr<AANS_Model> model = memoryModel(100, 50, 10);
    std::shared_ptr<Table> shots = table("Shot", 1);
    std::shared_ptr<Table> stations = table("Station", 7);

    static std::shared_ptr<Table> table(const std::string& name, int seed)
    {
        auto t = std::make_shared<Table>(name, kRowsPerTable);
        const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
        const int32_t h = t->column_add(Hdr::Elevation, ColumnType::Double);
        const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
        const int32_t s = t->column_add("Statics", ColumnType::Double);
        for (int64_t r = 0; r < kRowsPerTable; ++r) {
            const auto row = static_cast<uint64_t>(r);
            // Positions lie between 30 and 2429, inside the grid's 0 to 2475. Station row 100 gets
            // an easting of 30 + 3707 % 2400 = 1337 and a northing of 30 + 5321 % 2400 = 551.
            t->putDouble(row, e, 30.0 + double((r * 37 + seed) % 2400));
            t->putDouble(row, n, 30.0 + double((r * 53 + 3 * seed) % 2400));
            // Elevations run from 440 to 459, on both sides of the model's surface at 450.
            t->putDouble(row, h, 440.0 + double(r % 20));
            t->putInt32(row, k, 0);
            // Statics take whole values from -20 to 19, so the rows bring corrections of both
            // signs as well as zeros.
            t->putDouble(row, s, double((r * 11 + seed) % 40) - 20.0);
        }
        return t;
    }
};

StaticsCase& statics()
{
    static StaticsCase c;
    return c;
}

void BM_UsingStatics(benchmark::State& state)
{
    auto& c = statics();
    // Without a buffer the stream drops everything written to it, so printing does not enter the
    // time. Setting the saved buffer afterwards also clears the error state this causes.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    for (auto _ : state)
        Tools_AANS::update_UsingStatics(c.model, 1.0, "Statics", c.shots, c.stations, 100, 25, 2, true, 800, 20000);
    std::cout.rdbuf(saved);
    // A plain rate is not multiplied by the iterations, so they are multiplied in here: 2 x 5000 =
    // 10,000 rows for each one.
    state.counters["rows/s"] =
        benchmark::Counter(2.0 * kRowsPerTable * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UsingStatics)->Unit(benchmark::kMillisecond);

// The vertical profiles of the same rows at the same sample elevations.
void BM_PlainProfiles(benchmark::State& state)
{
    auto& c = statics();
    const double dz = c.model->m_nodeSpacingZ;
    // With dz = 10 this is 100 / 5 + 2 = 22 steps, so the step o is 100 / 22, about 4.55.
    const int32_t n = static_cast<int32_t>(100.0 / (0.5 * dz)) + 2;
    const double o = 100.0 / n;
    const int32_t nt = static_cast<int32_t>(c.model->m_nodeCountZ * dz / o);
    // The larger count wins: about 110 steps of 4.55 reach nearly the full 500 of the model's
    // depth, against 22 for the first 100. The extra one is the sample at the row's own elevation.
    const uint64_t samples = static_cast<uint64_t>(std::max(n, nt)) + 1;
    // Both arrays are made once and reused for every row, so the loop times the profiles and not
    // the allocations.
    auto elevations = std::make_shared<Array_Float_1D>(samples);
    auto values = std::make_shared<Array_Float_1D>(samples);
    for (auto _ : state) {
        for (const auto& t : {c.shots, c.stations}) {
            const int32_t e = t->column_index(Hdr::Easting, -1);
            const int32_t no = t->column_index(Hdr::Northing, -1);
            const int32_t h = t->column_index(Hdr::Elevation, -1);
            for (int64_t r = 0; r < t->row_count(); ++r) {
                const auto row = static_cast<uint64_t>(r);
                const double H = t->getDouble(row, h);
                // Samples go downwards from the row's elevation: with H = 450 the first are 450
                // and about 445.45, and sample 22 lies at 350.
                for (uint64_t l = 0; l < samples; ++l) elevations->m_data[l] = static_cast<float>(H - l * o);
                c.model->verticalProfile(Hdr::Slowness, t->getDouble(row, e), t->getDouble(row, no), elevations,
                                         values, false);
            }
        }
        benchmark::DoNotOptimize(values->m_data[0]);
    }
    state.counters["rows/s"] =
        benchmark::Counter(2.0 * kRowsPerTable * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainProfiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // Each entry is looked up by its full benchmark name, including suffixes such as
    // /iterations:5/manual_time. A change to a registration above has to be repeated here.
    const std::vector<Ratio> ratios = {
        {"update_FromSums (400x400x50, 30 %) vs plain four-array loop", "BM_FromSums", "BM_PlainFourArrays"},
        {"update_FromSums (400x400x50, 30 %) vs numpy", "BM_FromSums", "BM_NumpyFromSums/iterations:5/manual_time"},
        {"smooth3D 4 threads vs 1 thread", "BM_Smooth3D/4/real_time", "BM_Smooth3D/1/real_time"},
        {"smooth3D 16 threads vs 1 thread", "BM_Smooth3D/16/real_time", "BM_Smooth3D/1/real_time"},
        {"update_SmoothRadius 4 threads vs 1 thread", "BM_SmoothRadius/4/real_time",
         "BM_SmoothRadiusOneThread/real_time"},
        {"update_SmoothRadius 16 threads vs 1 thread", "BM_SmoothRadius/16/real_time",
         "BM_SmoothRadiusOneThread/real_time"},
        {"update_UsingStatics 10^4 rows vs plain verticalProfile loop", "BM_UsingStatics", "BM_PlainProfiles"},
    };
    RatioSteps steps;
    // Compares our update with numpy's before any timing, so that the numpy ratio rests on two
    // calculations that give the same values.
    steps.beforeRuns = fromSumsAgree;
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
