// Gridded pick time against offset binnings:
// - `PVO_Gridded_Collection::load` of a binning of 2000 cell files of
//   100 x 300 counts, side by side with a plain fread of the same files into
//   memory kept to the end of the pass, as the loader keeps its cells (the
//   floor: the bytes must come off the page cache once);
// - the samples of the predicted-time map (`predicted_time_samples`) on a
//   1000 x 1000 model grid with 500 accepted cells at step 4, against a plain
//   loop of the same q^2 / (|P - c|^2 + q^2) weights from flat arrays;
// - `create_trends` with a smoothing radius of 10 cells over 10^4 accepted
//   cells, reported on its own (goal: under a second).
// Before the runs the map samples of both sides are checked to agree.
#include "bench/ratioreporter.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/pvo_gridded_collection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// One cell's counts take 100 x 300 x 8 = 240000 bytes, so a full pass handles about 480 MB, and
// both sides keep all of it in memory until the pass ends.
constexpr int kCells = 2000;
constexpr int32_t kOffsetBins = 100;
constexpr int32_t kTimeBins = 300;

// Ten points on a straight line, from (1000, 520) to (10000, 5020), in rising order of offset.
std::vector<std::pair<double, double>> curve()
{
    std::vector<std::pair<double, double>> c;
    for (int k = 1; k <= 10; ++k) c.push_back({1000.0 * k, 500.0 * k + 20.0});
    return c;
}

// The binning folder, written once: cells (i, j) of a 50-wide grid.
const std::string& binningFolder()
{
    // Static, so the files stay on disk for every benchmark that reads them and are removed when
    // the program exits.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static std::string folder;
    // A non-empty name means the files were already written; later calls return at once.
    if (!folder.empty()) return folder;
    folder = dir.path().toStdString() + "/B";
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
    std::vector<std::pair<int32_t, int32_t>> keys;
    // Cell 123 becomes key (23, 2). The fread benchmark repeats this formula to find the files, so
    // both must change together.
    for (int c = 0; c < kCells; ++c) keys.push_back({c % 50, c / 50});
    auto d = std::make_shared<Buffer>(1 << 16);
    // The order of the put and serialize calls is the layout of the file, so moving one changes
    // the format being written. The same holds for the cell files below.
    d->putInt32(10022982);
    d->putInt32(1000);
    DataStore record;
    record.value_set("CenterSpacing", "1000");
    record.value_set("Radius", "1000");
    record.value_set("OffsetCount", std::to_string(kOffsetBins));
    record.value_set("TimeCount", std::to_string(kTimeBins));
    record.value_set("Pick", "Pick_User");
    record.serialize(d);
    d->putIntPairVector(keys);
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/Description.file"), d, true));
    Array_Double_2D counts(kOffsetBins, kTimeBins);
    counts.fill(0.0);
    // Fills one time bin per offset bin and wraps past the last: offset bin 61 gives 305 % 300 = 5
    // and the count 3 + 61 % 7 = 8.
    for (int32_t i = 0; i < kOffsetBins; ++i) counts.set(i, (i * 5) % kTimeBins, 3.0 + i % 7);
    for (const auto& key : keys) {
        // Room for the counts as 8-byte doubles, plus 4096 bytes for the header, the record and
        // the two curves.
        auto b = std::make_shared<Buffer>(8 * kOffsetBins * kTimeBins + 4096);
        b->putInt32(6662982);
        b->putInt32(1000);
        DataStore cell;
        cell.value_set("OffsetBin", "100");
        cell.value_set("TimeBin", "10");
        cell.serialize(b);
        counts.serialize(b);
        b->putPointVector({{0, 1500}, {100, 2000}, {200, 2500}});
        b->putPointVector(curve());
        VELMORA_SETUP(fs.buffer_save_file(
            VelmoraAppData::root_path_of(folder + "/" + PVO_Gridded_Collection::cell_name(key)), b, true));
    }
    return folder;
}

void BM_CollectionLoad(benchmark::State& state)
{
    // Fetched ahead of the loop so that writing the files is not timed.
    const std::string& folder = binningFolder();
    for (auto _ : state) {
        // A new collection each pass makes it load from nothing; freeing the cells falls inside
        // the timed loop, as it does for the fread side.
        PVO_Gridded_Collection c;
        c.load(VelmoraAppData::root_path_of(folder));
        // An incomplete load would look fast, so it is reported as an error and not as a time.
        if (c.m_cells.size() != static_cast<size_t>(kCells)) state.SkipWithError("cells missing");
        benchmark::DoNotOptimize(c.m_accepted.size());
    }
}
BENCHMARK(BM_CollectionLoad)->Unit(benchmark::kMillisecond);

void BM_CollectionFread(benchmark::State& state)
{
    const std::string& folder = binningFolder();
    std::vector<std::string> paths{folder + "/Description.file"};
    for (int c = 0; c < kCells; ++c) paths.push_back(folder + "/" + PVO_Gridded_Collection::cell_name({c % 50, c / 50}));
    for (auto _ : state) {
        // Every file's bytes are kept to the end, as a loader keeps its cells.
        std::vector<std::vector<uint8_t>> kept;
        kept.reserve(paths.size());
        size_t total = 0;
        for (const std::string& p : paths) {
            FILE* f = std::fopen(p.c_str(), "rb");
            if (!f) continue;
            std::fseek(f, 0, SEEK_END);
            const long n = std::ftell(f);
            std::fseek(f, 0, SEEK_SET);
            // The vector is zero-filled before the read overwrites it, so the floor includes
            // touching this memory once more.
            kept.emplace_back(static_cast<size_t>(n));
            total += std::fread(kept.back().data(), 1, kept.back().size(), f);
            std::fclose(f);
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(kept.data());
    }
}
BENCHMARK(BM_CollectionFread)->Unit(benchmark::kMillisecond);

// 500 accepted cells on a 25 x 20 grid of centres 4000 apart over a model
// grid of 1000 x 1000 nodes spaced 100.
constexpr double kMapSpacing = 4000.0;

std::shared_ptr<PVO_Gridded_Collection> mapBinning()
{
    auto c = std::make_shared<PVO_Gridded_Collection>();
    c->m_record = std::make_shared<DataStore>();
    c->CenterSpacing = kMapSpacing;
    for (int32_t i = 0; i < 25; ++i)
        for (int32_t j = 0; j < 20; ++j) {
            auto cell = std::make_shared<PVO_Gridded_Data>(RootPath(), PVO_CellKey{i, j});
            cell->m_predicted = curve();
            // Shifts each cell's curve by its own amount: cell (3, 5) is 13 later, turning 520
            // into 533. With identical curves every weighting would give the same map, and the
            // agreement check would prove nothing.
            for (auto& p : cell->m_predicted) p.second += i + 2 * j;
            // Both maps share one cell object, so the binning counts 500 cells and all of them are
            // accepted.
            c->m_cells[{i, j}] = cell;
            c->m_accepted[{i, j}] = cell;
        }
    return c;
}

ModelGrid mapGrid()
{
    ModelGrid g;
    g.setup(0.0, 0.0, 100.0, 0.0, 1000, 1000);
    return g;
}

// Lies halfway between the curve points at 3000 and 4000, so the time asked for is not one stored
// in the curve.
constexpr double kMapOffset = 3500.0;
// Every fourth node each way gives 250 x 250 samples, and with 500 cells about 31 million weights
// a pass.
constexpr int32_t kGap = 4;

// The same weights from flat arrays into a plain grid.
std::vector<float> plainMap(const PVO_Gridded_Collection& c, const ModelGrid& g)
{
    std::vector<double> cx, cy, ct;
    for (const auto& [key, cell] : c.m_accepted) {
        cx.push_back(key.first * c.CenterSpacing);
        cy.push_back(key.second * c.CenterSpacing);
        // The time at the fixed offset is looked up once per cell here, which leaves the inner
        // loop with nothing but weights.
        ct.push_back(cell->predicted_time(kMapOffset).first);
    }
    // With centres 4000 apart q is 1000: the weight is 1 at a centre, 0.5 at a distance of 1000
    // and 1/17 at the neighbouring centre.
    const double q = c.CenterSpacing / 4.0, q2 = q * q;
    const int32_t nx = g.nodeCountX(), ny = g.nodeCountY();
    // Nodes off the step keep 0, so a reader of this grid must use the same step. Node (h, l) sits
    // at h * ny + l.
    std::vector<float> out(static_cast<size_t>(nx) * ny, 0.0f);
    for (int32_t h = 0; h < nx; h += kGap)
        for (int32_t l = 0; l < ny; l += kGap) {
            const double x = g.nodeX(h, l), y = g.nodeY(h, l);
            double sw = 0.0, st = 0.0;
            for (size_t k = 0; k < ct.size(); ++k) {
                const double dx = x - cx[k], dy = y - cy[k];
                const double w = q2 / (dx * dx + dy * dy + q2);
                sw += w;
                st += w * ct[k];
            }
            // Every weight is positive, so the divisor is above zero as long as there is at least
            // one accepted cell.
            out[static_cast<size_t>(h) * ny + l] = static_cast<float>(st / sw);
        }
    return out;
}

void BM_MapSamples(benchmark::State& state)
{
    const auto c = mapBinning();
    const ModelGrid g = mapGrid();
    for (auto _ : state) {
        // Created inside the loop because the plain loop also allocates its output on each pass.
        Interpolator_EmptyGrid map(g.nodeCountX(), g.nodeCountY(), true);
        benchmark::DoNotOptimize(c->predicted_time_samples(g, kMapOffset, kGap, map));
    }
}
BENCHMARK(BM_MapSamples)->Unit(benchmark::kMillisecond);

void BM_MapPlainLoop(benchmark::State& state)
{
    const auto c = mapBinning();
    const ModelGrid g = mapGrid();
    for (auto _ : state) {
        std::vector<float> out = plainMap(*c, g);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MapPlainLoop)->Unit(benchmark::kMillisecond);

// 10^4 accepted cells of 100 offset bins of 100, smoothing radius 10 cells,
// a location on every cell, pairs every 1000.
std::shared_ptr<PVO_Gridded_Collection> trendBinning()
{
    auto c = std::make_shared<PVO_Gridded_Collection>();
    c->m_record = std::make_shared<DataStore>();
    c->CenterSpacing = 1000.0;
    // One array of ones serves all 10^4 cells, which saves memory but means a write through one
    // cell would change them all.
    auto counts = std::make_shared<Array_Double_2D>(100, 2);
    counts->fill(1.0);
    for (int32_t i = 0; i < 100; ++i)
        for (int32_t j = 0; j < 100; ++j) {
            auto cell = std::make_shared<PVO_Gridded_Data>(RootPath(), PVO_CellKey{i, j});
            cell->m_counts = counts;
            cell->OffsetBin = 100.0;
            // Weights cycle through 1 to 5, so neighbours count differently in the smoothing: cell
            // (3, 4) has 7 % 5 = 2 and weight 3.
            cell->Weight = 1.0 + (i + j) % 5;
            cell->m_predicted = curve();
            c->m_cells[{i, j}] = cell;
            c->m_accepted[{i, j}] = cell;
        }
    return c;
}

void BM_CreateTrends(benchmark::State& state)
{
    const auto c = trendBinning();
    for (auto _ : state) {
        MoveoutTrendData trend;
        // At a centre spacing of 1000, the radius of 10 cells is the 10000 passed last.
        c->create_trends(trend, 1000.0, 1000.0, 10000.0);
        // One location is expected for each of the 100 x 100 cells. The trend is new in every
        // pass, so the count cannot build up.
        if (trend.location_count() != 10000) state.SkipWithError("locations missing");
    }
}
BENCHMARK(BM_CreateTrends)->Unit(benchmark::kMillisecond)->Iterations(2);

// Compares only the nodes on the step, since the plain grid holds zeros between them. Both sides
// store floats, which near 1800 are about 0.0001 apart, so the limit of 0.01 ms leaves room for
// rounding but not for a different weighting.
bool sameMaps()
{
    const auto c = mapBinning();
    const ModelGrid g = mapGrid();
    Interpolator_EmptyGrid map(g.nodeCountX(), g.nodeCountY(), true);
    c->predicted_time_samples(g, kMapOffset, kGap, map);
    const std::shared_ptr<Array_Float_2D> filled = map.compute(kGap, true);
    const std::vector<float> plain = plainMap(*c, g);
    double worst = 0.0;
    for (int32_t h = 0; h < g.nodeCountX(); h += kGap)
        for (int32_t l = 0; l < g.nodeCountY(); l += kGap)
            worst = std::max(worst, std::fabs(static_cast<double>(filled->get(h, l)) -
                                              plain[static_cast<size_t>(h) * g.nodeCountY() + l]));
    std::cout << "largest difference of the sampled nodes: " << worst << " ms" << std::endl;
    return worst < 0.01;
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = sameMaps;
    steps.afterRatios = [](const RatioReporter& r) {
        // The name carries the suffix from Iterations(2) and must follow it if that number
        // changes. A negative value prints nothing.
        const double s = r.seconds("BM_CreateTrends/iterations:2");
        if (s >= 0) std::cout << "create_trends, R = 10, 10^4 accepted cells: " << s << " s (goal: under 1 s)" << std::endl;
    };
    // These benchmarks are registered without fixed iterations or real time, so their names stand
    // here without a suffix.
    return runWithRatios(argc, argv,
                         {{"PVO_Gridded_Collection::load, 2000 cells of 100 x 300, vs fread of the files",
                           "BM_CollectionLoad", "BM_CollectionFread"},
                          {"predicted-time map samples, 1000 x 1000 nodes, 500 cells, step 4, vs plain loop",
                           "BM_MapSamples", "BM_MapPlainLoop"}},
                         kRatioTitle, steps);
}
