// Gravity model grids and uphole velocity functions:
// - GravityModel_Grid::clone of a 400 x 400 grid, and the save and load of
//   grids.data with 20 such grids, against memcpy of the same bytes;
// - UpholeSurvey::velocity_blend over 200 locations of 50 samples, 10^5
//   queries, against a plain loop doing the same arithmetic on contiguous
//   arrays;
// - UpholeSurvey_Location::compMethod1 (count 400, 200 samples) against the
//   same plain loop;
// - UpholeSurvey::map_time_at_depth, 500 locations over a 500 x 500 grid
//   (1.25 x 10^8 exp calls), against a plain loop of the same exp sums;
// - UpholeSurvey::map_max_depth of two upholes 400 km apart (an F1 file),
//   map_max_depth and map_velocity_at_depth of two 4,100 km apart (a ZANG
//   file), bin 50 grown to the 25 M cells a grid may have, against a plain
//   loop writing that many cells once.
#include "bench/ratioreporter.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Uphole/upholesurvey.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Swaps the buffer of std::cout while the object lives. The order of the members matters: sink
// must exist before the initialiser of old passes on its buffer.
struct Quiet {
    std::stringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~Quiet() { std::cout.rdbuf(old); }
};

constexpr int32_t kGridSide = 400;
constexpr int32_t kGrids = 20;

std::shared_ptr<GravityModel_Grid> bigGrid(const std::string& name, double shift)
{
    auto g = std::make_shared<GravityModel_Grid>(name, kGridSide, kGridSide);
    for (int32_t i = 0; i < kGridSide; ++i)
        for (int32_t j = 0; j < kGridSide; ++j) {
            g->values->m_data[i][j] = std::sin(0.01 * i + shift) * std::cos(0.02 * j);
            // Marks about one node in seven as invalid, so that the flags are a mixture and not
            // one repeated value.
            g->valid->m_data[i][j] = (i + j) % 7 != 0;
        }
    return g;
}

// Serialises the grid into a scratch buffer and takes the write position as the record length. The
// memcpy runs get their size from here, so they follow any change of the record format.
uint64_t recordBytes(const GravityModel_Grid& g)
{
    auto b = std::make_shared<Buffer>(1000);
    g.serialize(b);
    return b->position();
}

void memcpyOf(benchmark::State& state, uint64_t bytes)
{
    // Both vectors are written when they are constructed, so the timed copies do not pay for the
    // first touch of their memory.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler assume the memory is read, so that the repeated identical copy is not
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_GridClone(benchmark::State& state)
{
    const auto g = bigGrid("Txx", 0.0);
    for (auto _ : state) benchmark::DoNotOptimize(g->clone());
    // Throughput is based on the length of the serialised record and not on the size in memory, to
    // match the memcpy run. The length is worked out after the timed loop.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recordBytes(*g)));
}
BENCHMARK(BM_GridClone)->Unit(benchmark::kMillisecond);

void BM_MemcpyGrid(benchmark::State& state)
{
    memcpyOf(state, recordBytes(*bigGrid("Txx", 0.0)));
}
BENCHMARK(BM_MemcpyGrid)->Unit(benchmark::kMillisecond);

void BM_GridsSaveLoad(benchmark::State& state)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    const std::string folder = dir.path().toStdString() + "/M";
    Quiet quiet;
    GravityModel model("M", VelmoraAppData::root_path_of(folder),
                       0.0, 0.0, 10.0, kGridSide, kGridSide, 80, 0.0, 3.0, 2, nullptr, 1.0);
    // The keys G0 to G19 are distinct although each grid carries the name G, so the map keeps all
    // 20.
    for (int32_t k = 0; k < kGrids; ++k) model.grids["G" + std::to_string(k)] = bigGrid("G", k);
    // Takes this grid out before saving, so that it does not add to the file. Erasing a key that
    // is absent does nothing.
    model.grids.erase("Surface");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath grids = VelmoraAppData::root_path_of(folder).child("grids.data");
    for (auto _ : state) {
        // Each pass saves, reads the file back and loads it into the same model, so from the
        // second pass on the grids written are those the previous pass loaded. A failed save marks
        // the run with an error instead of giving a time.
        if (!model.grids_save()) state.SkipWithError("grids.data could not be written");
        auto b = fs.buffer_read_file(grids);
        model.grids_load(b);
        benchmark::DoNotOptimize(model.grids.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs.file_size(grids)));
}
BENCHMARK(BM_GridsSaveLoad)->Unit(benchmark::kMillisecond);

void BM_MemcpyGrids(benchmark::State& state)
{
    // The size is 20 records plus 20 x 13 + 12 = 272 further bytes.
    memcpyOf(state, kGrids * (recordBytes(*bigGrid("G", 0.0)) + 13) + 12);
}
BENCHMARK(BM_MemcpyGrids)->Unit(benchmark::kMillisecond);

// ---- uphole velocities -----------------------------------------------------------------

constexpr int32_t kLocations = 200;
constexpr int32_t kBlendSamples = 50;
constexpr int32_t kQueries = 100000;

// A slightly curved depth-time line per location.
std::shared_ptr<UpholeSurvey_Location> uphole(int32_t index, int32_t samples)
{
    // Places the locations on a lattice of 20 columns, 1850 apart in x and 2050 apart in y. Index
    // 23 lands at 5550, 2050.
    auto l = std::make_shared<UpholeSurvey_Location>(37.0 * (index % 20) * 50.0, 41.0 * (index / 20) * 50.0, 0.0,
                                                     "L" + std::to_string(index), "");
    // Starts at 1, so depth 0 is not added here. The time still rises with depth although the
    // divisor grows: index 0 at depth 10 gives 10 / 1.62 = 6.17.
    for (int32_t s = 1; s < samples; ++s) {
        const double z = 1.0 * s;
        const double t = z / (1.6 + 0.001 * index + 0.002 * z);
        l->time_add(z, t, t);
    }
    return l;
}

struct Query {
    double x, y, z;
};

std::vector<Query> queries()
{
    std::vector<Query> q(kQueries);
    for (int32_t i = 0; i < kQueries; ++i)
        q[size_t(i)] = {std::fmod(i * 37.3, 2000.0), std::fmod(i * 53.1, 2000.0), std::fmod(i * 0.37, 45.0)};
    return q;
}

// The same arithmetic on contiguous arrays: the time at the depth, the
// weighted sums of the fit, the distance weight.
struct PlainUpholes {
    // The samples of all locations lie one after another in d and t, n per location. Sample k of
    // location l is at l * n + k, which holds only if every location has the same count.
    std::vector<double> x, y, d, t;
    int32_t n = 0;

    explicit PlainUpholes(const std::vector<std::shared_ptr<UpholeSurvey_Location>>& locations)
    {
        // Takes the count from the first location, so the list must not be empty.
        n = locations.front()->sample_count();
        for (const auto& l : locations) {
            x.push_back(l->m_easting);
            y.push_back(l->m_northing);
            d.insert(d.end(), l->m_depth.begin(), l->m_depth.end());
            t.insert(t.end(), l->m_time_corrected.begin(), l->m_time_corrected.end());
        }
    }

    double fit(size_t loc, double z, double width) const
    {
        const double* dd = d.data() + loc * size_t(n);
        const double* tt = t.data() + loc * size_t(n);
        // Starts at 1 and stops at n - 1, so i - 1 and i are both valid. With depths 0, 1, 2, 3 a
        // z of 2.5 ends at i = 3 and is interpolated halfway between 2 and 3. A depth beyond the
        // last sample is extrapolated from the last pair.
        int32_t i = 1;
        while (i < n - 1 && dd[i] < z) ++i;
        // Divides by the distance of neighbouring depths, which therefore must differ.
        const double t0 = tt[i - 1] + (tt[i] - tt[i - 1]) * (z - dd[i - 1]) / (dd[i] - dd[i - 1]);
        double s1 = 0.0, s2 = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            const double dz = dd[k] - z;
            // A bell-shaped weight: a sample one width away counts 0.368, one two widths away
            // 0.018.
            const double w = std::exp(-(std::abs(dz) / width) * (std::abs(dz) / width));
            s1 += w * dz * dz;
            s2 += w * dz * (tt[k] - t0) * 0.001;
        }
        // s2 / s1 is the weighted least-squares slope of time against depth for a line forced
        // through the point z, t0, so the inverse is a velocity. The factor 0.001 scales the
        // times: for a straight line t = z / 1.6 the result is 1600.
        return s1 / s2;
    }

    double blend(double qx, double qy, double z, double distance) const
    {
        const double d2 = distance * distance;
        double s = 0.0, w = 1e-30;
        for (size_t l = 0; l < x.size(); ++l) {
            // The weight is 1 at the location itself, 0.5 at the given distance and 0.2 at twice
            // that distance. It never reaches zero, so every location contributes to each query.
            const double ww = d2 / ((qx - x[l]) * (qx - x[l]) + (qy - y[l]) * (qy - y[l]) + d2);
            s += fit(l, z, 3.0) * ww;
            w += ww;
        }
        return s / w;
    }
};

std::shared_ptr<UpholeSurvey> blendSurvey()
{
    auto survey = std::make_shared<UpholeSurvey>(std::shared_ptr<Buffer>{});
    for (int32_t i = 0; i < kLocations; ++i) survey->m_locations.push_back(uphole(i, kBlendSamples));
    return survey;
}

void BM_VelocityBlend(benchmark::State& state)
{
    Quiet quiet;
    const auto survey = blendSurvey();
    const auto q = queries();
    for (auto _ : state) {
        double sum = 0.0;
        // The first query has depth 0 and is raised to 0.01. The plain loop applies the same
        // limit, so both evaluate the same depths.
        for (const Query& p : q) sum += survey->velocity_blend(p.x, p.y, std::max(0.01, p.z), 1000.0);
        benchmark::DoNotOptimize(sum);
    }
}
// One iteration already covers 10^5 queries x 200 locations x 50 samples = 10^9 sample terms. The
// fixed count and the real time both become part of the benchmark name used in main().
BENCHMARK(BM_VelocityBlend)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PlainBlendLoop(benchmark::State& state)
{
    Quiet quiet;
    // The survey is a temporary that ends with this statement. PlainUpholes copies the values it
    // needs, so nothing refers to it afterwards.
    const PlainUpholes plain(blendSurvey()->m_locations);
    const auto q = queries();
    for (auto _ : state) {
        double sum = 0.0;
        for (const Query& p : q) sum += plain.blend(p.x, p.y, std::max(0.01, p.z), 1000.0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainBlendLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

constexpr int32_t kMethodCount = 400;
constexpr int32_t kMethodSamples = 200;

void BM_CompMethod1(benchmark::State& state)
{
    const auto l = uphole(3, kMethodSamples);
    for (auto _ : state) {
        l->compMethod1(10.0, kMethodCount);
        benchmark::DoNotOptimize(l->m_method1Vel->m_data);
    }
}
BENCHMARK(BM_CompMethod1)->Unit(benchmark::kMicrosecond);

void BM_PlainCompMethod1Loop(benchmark::State& state)
{
    const PlainUpholes plain({uphole(3, kMethodSamples)});
    std::vector<double> depth(kMethodCount), time(kMethodCount), vel(kMethodCount);
    // Dividing by the count less one puts the first depth at 0 and the last at the deepest sample:
    // 199 / 399 = 0.499 per step.
    const double step = plain.d.back() / (kMethodCount - 1);
    for (auto _ : state) {
        for (int32_t b = 0; b < kMethodCount; ++b) {
            // Only the depth used for the look-up and the fit is raised to 0.01. The stored depth
            // keeps the plain multiple, so the first entry is 0.
            const double z = std::max(0.01, b * step);
            int32_t i = 1;
            while (i < plain.n - 1 && plain.d[size_t(i)] < z) ++i;
            depth[size_t(b)] = b * step;
            time[size_t(b)] = plain.t[size_t(i - 1)] + (plain.t[size_t(i)] - plain.t[size_t(i - 1)]) *
                                                           (z - plain.d[size_t(i - 1)]) /
                                                           (plain.d[size_t(i)] - plain.d[size_t(i - 1)]);
            vel[size_t(b)] = plain.fit(0, z, 10.0);
        }
        benchmark::DoNotOptimize(vel.data());
    }
}
BENCHMARK(BM_PlainCompMethod1Loop)->Unit(benchmark::kMicrosecond);

// ---- uphole maps ---------------------------------------------------------------------

constexpr int32_t kMapLocations = 500;
constexpr double kMapBin = 100.0;
// 493 bins between the outermost locations make 500 cells a side with the
// three-bin border.
constexpr double kMapExtent = 493.0 * kMapBin;

std::shared_ptr<UpholeSurvey> mapSurvey()
{
    auto survey = std::make_shared<UpholeSurvey>(std::shared_ptr<Buffer>{});
    for (int32_t i = 0; i < kMapLocations; ++i) {
        auto l = uphole(i, 20);
        // Locations 0 and 1 are pinned to opposite corners and the others wrapped inside them, so
        // the extent is exact whatever the rest do. Location 10 falls at x = 79190 - 49300 =
        // 29890.
        l->m_easting = i == 0 ? 0.0 : i == 1 ? kMapExtent : std::fmod(i * 7919.0, kMapExtent);
        l->m_northing = i == 0 ? 0.0 : i == 1 ? kMapExtent : std::fmod(i * 6271.0, kMapExtent);
        survey->m_locations.push_back(l);
    }
    return survey;
}

void BM_MapTimeAtDepth(benchmark::State& state)
{
    Quiet quiet;
    const auto survey = mapSurvey();
    int64_t bins = 0;
    for (auto _ : state) {
        const auto map = survey->map_time_at_depth(kMapBin, 12.0, 1000.0);
        // Widened before multiplying, so the product of the two sides is formed in 64 bits.
        bins = int64_t(map->nx()) * map->ny();
        benchmark::DoNotOptimize(map->result()->m_data[0][0]);
    }
    state.counters["bins"] = double(bins);
    state.counters["bins_per_s"] = benchmark::Counter(double(bins) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapTimeAtDepth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PlainMapLoop(benchmark::State& state)
{
    Quiet quiet;
    const auto survey = mapSurvey();
    std::vector<double> x, y, v;
    for (const auto& l : survey->m_locations) {
        x.push_back(l->m_easting);
        y.push_back(l->m_northing);
        // The time of each location is looked up before the timed loop, which then measures only
        // the exp sums.
        v.push_back(l->time_at_depth(12.0));
    }
    const int32_t n = 500;
    // The grid begins three bins outside the first corner, at -300. Its last node is -300 + 499 x
    // 100 = 49600, three bins beyond the other corner at 49300.
    const double x0 = -3.0 * kMapBin, y0 = -3.0 * kMapBin;
    std::vector<float> out(size_t(n) * n);
    for (auto _ : state) {
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                // The tiny starting weight keeps the division defined even if all the exponentials
                // vanish.
                double s = 0.0, w = 1e-30;
                for (size_t k = 0; k < x.size(); ++k) {
                    const double dx = x0 + i * kMapBin - x[k];
                    const double dy = y0 + j * kMapBin - y[k];
                    const double e = std::exp(-std::sqrt(dx * dx + dy * dy) / 1000.0);
                    s += e * v[k];
                    w += e;
                }
                out[size_t(i) * n + size_t(j)] = float(s / w);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bins_per_s"] = benchmark::Counter(double(n) * n * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainMapLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Two upholes hundreds of kilometres apart, read from text as a user would
// hand them in: an F1 file (400 km apart along both axes) and a ZANG file
// (about 4,100 km apart).
struct FarApart {
    // The members are initialised in this order and depend on it: root needs dir, and both read()
    // calls need root. The temporary folder is destroyed last, after the surveys read from it.
    QTemporaryDir dir{QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString()))};
    std::string root = dir.path().toStdString();
    std::shared_ptr<UpholeSurvey> f1 = read("f1.txt", {"100,200", "0,0", "10,5", "", "400000,400000", "0,0", "10,5"},
                                            false);
    std::shared_ptr<UpholeSurvey> zang =
        read("zang.txt",
             {"UH001,,", "512000.5,4100000.25,3", "0,0,0", "5,4.1,3.9", ",,", "UH1", "1,2,3", "-------", "UH-01 A,,",
              "1,2,-3.5", "7,8,9"},
             true);

    std::shared_ptr<UpholeSurvey> read(const std::string& name, const std::vector<std::string>& lines, bool isZang)
    {
        // Writes the lines to a real file first, so the survey is filled by the same text readers
        // that handle files on disk.
        const std::string path = root + "/" + name;
        VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), lines));
        auto survey = std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(root), name + "-survey");
        if (isZang)
            survey->ascii_read_zang(path, false);
        else
            survey->ascii_read_f1(path, false);
        return survey;
    }
};

template <typename Make>
void farApartMap(benchmark::State& state, Make make)
{
    Quiet quiet;
    // The files are written and parsed before the loop starts, so only the map computation is
    // timed.
    const FarApart surveys;
    int64_t bins = 0;
    for (auto _ : state) {
        const auto map = make(surveys);
        bins = int64_t(map->nx()) * map->ny();
        benchmark::DoNotOptimize(map->result()->m_data[0][0]);
    }
    // Reports the number of cells actually produced, which shows how far the requested bin was
    // enlarged.
    state.counters["bins"] = double(bins);
}

void BM_MapMaxDepthF1_400km(benchmark::State& state)
{
    // 400 km at a bin of 50 would need about 8,000 x 8,000 = 64 million cells, well over the 25
    // million allowed, so this run exercises the enlarged bin.
    farApartMap(state, [](const FarApart& s) { return s.f1->map_max_depth(50.0); });
}
BENCHMARK(BM_MapMaxDepthF1_400km)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MapMaxDepthZang(benchmark::State& state)
{
    farApartMap(state, [](const FarApart& s) { return s.zang->map_max_depth(50.0); });
}
BENCHMARK(BM_MapMaxDepthZang)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MapVelocityZang(benchmark::State& state)
{
    farApartMap(state, [](const FarApart& s) { return s.zang->map_velocity_at_depth(50.0, 5.0, 3.0, 500.0); });
}
BENCHMARK(BM_MapVelocityZang)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A grid of as many cells as the maps above, each written once.
void BM_PlainGridPass(benchmark::State& state)
{
    const size_t cells = size_t(Interpolator_Geometry::kMaxCells);
    for (auto _ : state) {
        // Allocated inside the loop, so obtaining and clearing the memory is timed along with the
        // pass.
        std::vector<float> grid(cells);
        for (size_t c = 0; c < cells; ++c) grid[c] = float(c % 7);
        benchmark::DoNotOptimize(grid.data());
    }
}
BENCHMARK(BM_PlainGridPass)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // The names carry the suffixes that Iterations(1) and UseRealTime() append, in that order;
    // dropping either call from a registration changes the name to be listed here. The plain grid
    // pass is the comparison for the three far-apart maps.
    const std::vector<Ratio> ratios = {
        {"GravityModel_Grid::clone 400x400 vs memcpy of its record", "BM_GridClone", "BM_MemcpyGrid"},
        {"grids.data save + load, 20 grids of 400x400, vs memcpy of the file's bytes", "BM_GridsSaveLoad",
         "BM_MemcpyGrids"},
        {"velocity_blend 200 locations x 50 samples, 10^5 queries, vs plain loop",
         "BM_VelocityBlend/iterations:1/real_time", "BM_PlainBlendLoop/iterations:1/real_time"},
        {"compMethod1 count 400, 200 samples, vs plain loop", "BM_CompMethod1", "BM_PlainCompMethod1Loop"},
        {"map_time_at_depth 500 locations, 500 x 500 bins, vs plain loop of the exp sums",
         "BM_MapTimeAtDepth/iterations:1/real_time", "BM_PlainMapLoop/iterations:1/real_time"},
        {"map_max_depth bin 50, F1 upholes 400 km apart (25 M bins), vs one plain pass over as many bins",
         "BM_MapMaxDepthF1_400km/iterations:1/real_time", "BM_PlainGridPass/iterations:1/real_time"},
        {"map_max_depth bin 50, ZANG upholes 4,100 km apart, vs one plain pass over as many bins",
         "BM_MapMaxDepthZang/iterations:1/real_time", "BM_PlainGridPass/iterations:1/real_time"},
        {"map_velocity_at_depth bin 50, ZANG upholes 4,100 km apart, vs one plain pass over as many bins",
         "BM_MapVelocityZang/iterations:1/real_time", "BM_PlainGridPass/iterations:1/real_time"},
    };
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
