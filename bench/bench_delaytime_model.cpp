// Computations on a solved delay-time model: Model_DT::gather_PredictedPicks_DT
// on gathers of 5000 and 20,000 traces of which 10 % lie outside every branch
// (so they take the weighted mean of the predicted ones), against a plain loop
// over the same trace pairs; Model_DT::verticalProfile_Create on a 500 x 500
// lattice, against a plain loop that reads the same grid values and writes
// them to a file; and VerticalProfile_Collection::save against a sequential
// write of the same bytes.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Times prediction, profile building and saving on synthetic models, each next to a plain
// counterpart. This one branch location feeds both models: refractor 1 covers offsets 0 to 2000
// and refractor 2 covers 2000 to 4000, so a longer offset has no branch. The pick benchmarks rely
// on that gap, while the profile model switches refractor 2 off again. The fixtures are built
// before the timed loops, and those that need files own a temporary directory for them.
std::shared_ptr<Branch> twoRefractors()
{
    auto b = std::make_shared<Branch>();
    auto l = std::make_shared<BranchLocation>(0, 0);
    // Refractor n runs from ends[n - 1] to ends[n], so neighbouring ranges share a limit without a
    // gap.
    const float ends[] = {0.0f, 2000.0f, 4000.0f};
    for (int n = 1; n <= 2; ++n) {
        l->m_flags->set(n, true);
        l->m_minOffset->set(uint64_t(n), ends[n - 1]);
        l->m_maxOffset->set(uint64_t(n), ends[n]);
    }
    b->m_list.push_back(l);
    return b;
}

// Numbers the rows from 1 and adds the coordinate columns without filling them; a caller that
// needs positions must write them itself, as ProfileModel does.
std::shared_ptr<Table> geometry(const char* name, int32_t count)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(std::string(name) + "ID", ColumnType::Int64);
    for (int32_t r = 0; r < count; ++r) t->putInt64(uint64_t(r), id, r + 1);
    for (const char* c : {"Easting", "Northing", "Elevation", "Velocity_0"}) t->column_add(c, ColumnType::Double);
    return t;
}

// A gather of shot 1 at the origin and receivers spread to 4400 m: one trace
// in ten beyond 4000 m.
struct PickGather {
    std::shared_ptr<Model_DT> model;
    std::shared_ptr<Gather> gather;
    std::vector<double> sx, sy, rx, ry, delay, velocity;
    std::vector<int32_t> refractor;

    explicit PickGather(int32_t traces)
    {
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(-5000, -5000, 100, 0, 101, 101);
        model = std::make_shared<Model_DT>(geometry("Shot", 1), geometry("Station", traces), grid, twoRefractors());
        gather = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
        const auto slot = [&](const char* table, const std::string& column) {
            return gather->headerIndexAdd(table, column, 6);
        };
        // The order of these slots must match that of values below, because the two arrays are
        // paired by index. A new header has to go into the same place in both.
        const int32_t h[] = {slot("Shot", "Easting"),     slot("Shot", "Northing"),    slot("Station", "Easting"),
                             slot("Station", "Northing"), slot("Shot", "DelayTime_1"), slot("Shot", "DelayTime_2"),
                             slot("Shot", "Velocity_1"),  slot("Shot", "Velocity_2"),  slot("Station", "DelayTime_1"),
                             slot("Station", "DelayTime_2"), slot("Station", "Velocity_1"),
                             slot("Station", "Velocity_2"), slot("Trace", "Offset")};
        for (int32_t i = 0; i < traces; ++i) {
            // Indices ending in 9 get 4109 to 4399, beyond the last branch; the others get 10 to
            // 3999. The step of 37 mixes the two refractors through the gather instead of sorting
            // them by offset.
            const double offset = (i % 10 == 9) ? 4100.0 + (i % 300) : 10.0 + (i * 37) % 3990;
            // Turning each receiver by a further 0.001 radian spreads them around the shot, so
            // that distances between traces vary in direction as well as in offset.
            const double a = 0.001 * i;
            const double values[] = {0, 0, offset * std::cos(a), offset * std::sin(a), 10, 20, 2000, 3000,
                                     12, 22, 2100, 3100, offset};
            auto t = gather->newTrace();
            for (size_t k = 0; k < std::size(h); ++k) t->setHeader(h[k], values[k]);
            sx.push_back(0);
            sy.push_back(0);
            rx.push_back(values[2]);
            ry.push_back(values[3]);
            // Records the branch choice for the plain loop, with 0 for no branch; exactly 2000
            // counts as refractor 1. These limits must follow those in twoRefractors().
            refractor.push_back(offset <= 2000 ? 1 : offset <= 4000 ? 2 : 0);
        }
    }
};

void BM_PredictedPicks(benchmark::State& state)
{
    PickGather p(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        p.model->gather_PredictedPicks_DT(p.gather, "PredictedDelayTime", true, true, true, false, 0, 0);
        benchmark::DoNotOptimize(p.gather->getTrace(0, false)->m_headers);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PredictedPicks)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same predictions and weighted means over plain arrays.
void BM_PredictedPicksPlainLoop(benchmark::State& state)
{
    PickGather p(static_cast<int32_t>(state.range(0)));
    const size_t n = p.rx.size();
    std::vector<double> pick(n), offset(n);
    for (size_t i = 0; i < n; ++i) offset[i] = std::hypot(p.rx[i] - p.sx[i], p.ry[i] - p.sy[i]);
    for (auto _ : state) {
        // Both lists are rebuilt in each iteration, so their allocation is part of the measured
        // time.
        std::vector<size_t> predicted, missing;
        for (size_t i = 0; i < n; ++i) {
            const int32_t r = p.refractor[i];
            if (r == 0) {
                missing.push_back(i);
                continue;
            }
            // Averages the two ends' velocities, (2000 + 2100) / 2 for refractor 1 and (3000 +
            // 3100) / 2 for refractor 2. The delays below are sums, 10 + 12 and 20 + 22. All four
            // follow the header values in PickGather and must change with them.
            const double v = r == 1 ? 2050.0 : 3050.0;
            pick[i] = (r == 1 ? 22.0 : 42.0) + offset[i] * 1000.0 / v;
            predicted.push_back(i);
        }
        // Runs only after all direct predictions exist, and reads those alone, so a filled pick
        // never influences another. The work is the product of the two list lengths: 500 * 4500
        // pairs for 5000 traces and 2000 * 18,000 for 20,000, sixteen times as many.
        for (size_t m : missing) {
            // With no predicted trace at all, the small start value makes the result 0 instead of
            // a division by zero.
            double sum = 0.0, weights = 0.00001;
            for (size_t g : predicted) {
                // Compares both ends of the two traces, so a close match needs a nearby shot and a
                // nearby receiver.
                const double a = p.sx[g] - p.sx[m], b = p.sy[g] - p.sy[m], c = p.rx[g] - p.rx[m], d = p.ry[g] - p.ry[m];
                const double w = 1000.0 / (a * a + b * b + c * c + d * d + 1000.0);
                // Scales the neighbour's pick to this trace's offset before averaging: a pick of
                // 1000 at offset 3990 counts as 1000 * 4100 / 4000 = 1025 at offset 4100. The
                // added 10 keeps a zero offset from dividing by zero.
                sum += w * pick[g] * offset[m] / (offset[g] + 10.0);
                weights += w;
            }
            pick[m] = sum / weights;
        }
        benchmark::DoNotOptimize(pick.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PredictedPicksPlainLoop)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// ---- vertical profiles --------------------------------------------------------

constexpr int32_t kLattice = 500;
constexpr double kSpacing = 10.0;

// A model of one refractor over 502 x 502 nodes, every node covered, its
// survey spanning the 500 x 500 lattice.
struct ProfileModel {
    // Declared before model so that it is destroyed after it; the model is given a folder inside
    // this directory.
    QTemporaryDir dir{QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString()))};
    std::shared_ptr<Model_DT> model;

    ProfileModel()
    {
        const std::string folder = dir.path().toStdString() + "/dt";
        QDir().mkpath(QString::fromStdString(folder));
        auto grid = std::make_shared<ModelGrid>();
        // The grid starts one spacing before the lattice, so lattice point 0 lies on node 1. The
        // plain loop's index shift of one depends on this.
        grid->setup(-10, -10, kSpacing, 0, kLattice + 3, kLattice + 3);
        grid->array_bool("RayPath_Coverage", true);
        auto shots = geometry("Shot", 2);
        auto stations = geometry("Station", 2);
        for (const auto& t : {shots, stations}) {
            // Puts the second shot and the second station at 499 * 10 = 4990, the far corner of
            // the lattice, which stretches the survey over all of it.
            t->putDouble(1, t->column_index("Easting", -1), (kLattice - 1) * kSpacing);
            t->putDouble(1, t->column_index("Northing", -1), (kLattice - 1) * kSpacing);
            for (const char* c : {"Elevation_1", "Velocity_1", "DelayTime_1"}) t->column_add(c, ColumnType::Double);
        }
        QuietStdout quiet;
        model = std::make_shared<Model_DT>(VelmoraAppData::root_path_of(folder), "dt", shots, stations, grid);
        model->branch_set(twoRefractors());
        // Leaves refractor 1 as the only enabled one, in line with the single set of refractor
        // columns and grids filled here.
        model->m_branch->m_list[0]->m_flags->set(2, false);
        for (const char* name : {"Elevation", "Elevation_1", "Velocity_0", "Velocity_1"}) {
            auto g = model->grid_get(name);
            // Gives all four grids the same pattern, from 100 to 149, so neighbouring nodes
            // differ; node (1, 1) holds 110. Loop limits come from each grid's own size, so border
            // nodes are filled too.
            for (int32_t i = 0; i < g->length1; ++i)
                for (int32_t j = 0; j < g->length2; ++j) g->set(i, j, 100.0f + float((i * 7 + j * 3) % 50));
        }
    }
};

void BM_VerticalProfileCreate(benchmark::State& state)
{
    ProfileModel p;
    // The guard inside ProfileModel ends with its constructor, so the timed loop needs its own.
    QuietStdout quiet;
    for (auto _ : state) VELMORA_SETUP(p.model->verticalProfile_Create("bench", kSpacing));
    state.SetItemsProcessed(state.iterations() * kLattice * kLattice);
}
BENCHMARK(BM_VerticalProfileCreate)->Unit(benchmark::kMillisecond);

// The same nearest-node values of the four grids, written into one flat
// array and that to a file.
void BM_VerticalProfilePlainLoop(benchmark::State& state)
{
    ProfileModel p;
    const std::string path = p.dir.path().toStdString() + "/plain";
    std::vector<std::shared_ptr<Array_Float_2D>> grids;
    // The grids are looked up once before timing and in this order, which the indices 0 to 3 below
    // rely on.
    for (const char* name : {"Elevation", "Elevation_1", "Velocity_0", "Velocity_1"})
        grids.push_back(p.model->grid_get(name));
    std::vector<float> out;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so only the first iteration pays for growing it.
        out.clear();
        for (int32_t ix = -1; ix <= kLattice; ++ix)
            for (int32_t iy = -1; iy <= kLattice; ++iy) {
                // Shifts a lattice index to its grid node. The loops visit a border of one point
                // on each side, 502 * 502 in all, and the next line drops it before any grid is
                // read.
                const int32_t i = ix + 1, j = iy + 1;
                if (ix < 0 || iy < 0 || ix >= kLattice || iy >= kLattice) continue;
                const float s = grids[0]->get(i, j), e1 = grids[1]->get(i, j);
                const float v0 = grids[2]->get(i, j), v1 = grids[3]->get(i, j);
                // Eleven floats per point, 11,000,000 bytes for the lattice. The seventh value
                // mirrors the surface below the interface: a surface of 120 over an interface at
                // 100 would give 80.
                const float values[] = {float(ix * kSpacing), float(iy * kSpacing), s, e1, e1 - 0.01f, e1,
                                        e1 - (s - e1), v0, v0, v1, v1};
                out.insert(out.end(), std::begin(values), std::end(values));
            }
        // Opening for writing empties the file, so each iteration writes it whole; closing it
        // inside the loop includes the flush of the stdio buffer in the time.
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(out.data(), sizeof(float), out.size(), f);
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kLattice * kLattice);
}
BENCHMARK(BM_VerticalProfilePlainLoop)->Unit(benchmark::kMillisecond);

// ---- collection file --------------------------------------------------------------

struct CollectionFile {
    // Must stay ahead of collection, whose initializer asks it for the path; members are built in
    // the order they are declared.
    QTemporaryDir dir{QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString()))};
    VerticalProfile_Collection collection{"bench", VelmoraAppData::root_path_of(dir.path().toStdString() + "/collection"), 4, 10.0};
    CollectionFile()
    {
        for (int32_t k = 0; k < 100000; ++k) {
            // Remainder and quotient by 317 give each k its own index pair, so no location is
            // added twice: k = 1000 becomes (49, 3).
            auto l = collection.location_add(k % 317, k / 317, 100);
            l->array_get("Elevation")->fill(90.0f);
            l->array_get("Velocity")->fill(2000.0f);
        }
    }
};

void BM_CollectionSave(benchmark::State& state)
{
    CollectionFile c;
    // Nothing changes the collection between iterations, so each one saves the same content.
    for (auto _ : state) benchmark::DoNotOptimize(c.collection.save());
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_CollectionSave)->Unit(benchmark::kMillisecond);

void BM_CollectionSequentialWrite(benchmark::State& state)
{
    CollectionFile c;
    auto buffer = std::make_shared<Buffer>(1000);
    // Serialized once outside the timed loop, so the loop measures the file write alone and leaves
    // out the cost of producing the bytes.
    c.collection.serialize(buffer);
    const std::string path = c.dir.path().toStdString() + "/plain";
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(buffer->data(), 1, buffer->position(), f);
        std::fclose(f);
    }
    // Reports bytes per second where the save reports locations per second; the two rates do not
    // compare, and the ratio in main rests on time.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer->position()));
}
BENCHMARK(BM_CollectionSequentialWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Is handed the arguments ahead of runWithRatios, which parses the same argc and argv at the
    // end.
    interleaveRepetitions(argc, argv);
    std::vector<Ratio> ratios;
    // Google Benchmark appends the argument to the name, as in BM_PredictedPicks/5000, so these
    // strings must match the Arg values registered for both pick benchmarks. Another size needs an
    // entry in all three places.
    for (const char* n : {"5000", "20000"})
        ratios.push_back({std::string("gather_PredictedPicks_DT, ") + n + " traces, 10 % unpredicted vs plain loop",
                          std::string("BM_PredictedPicks/") + n, std::string("BM_PredictedPicksPlainLoop/") + n});
    ratios.push_back({"verticalProfile_Create, 500 x 500 lattice vs plain grid reads and a file write",
                      "BM_VerticalProfileCreate", "BM_VerticalProfilePlainLoop"});
    ratios.push_back({"collection save, 100,000 locations vs sequential write of the same bytes", "BM_CollectionSave",
                      "BM_CollectionSequentialWrite"});
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
