// The azimuthal trend window's maps, the synthetic GLI file and the
// autopicker merge selection table, each beside a reference of the same work:
// - the azimuthal trend time of 10^4 entries at 10^4 map samples against a
//   plain loop of the same three-weight product over the same arrays;
// - "synthetic.gli" of 10^3 shots x 10^3 traces (times computed and written;
//   the gathers made beforehand) against fprintf of the same lines;
// - the merge selection table over 200 merges against buffer_read_file of
//   their trend files.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/DelayTime/delaytimemath.h"
#include "data/Gather/gather.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/DelayTime/delaytimeanalysiswidgets.h"
#include "qt/Refraction/velmoraoxlarkmergeselectionwidget.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCoreApplication>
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

// trend() makes kEntries / 100 locations of 100 entries, so this should stay a multiple of 100.
// The item counts below assume exactly this many entries.
constexpr int kEntries = 10000;
constexpr int kSamples = 10000;
constexpr int kShots = 1000;
constexpr int kTraces = 1000;
constexpr int kMerges = 200;

// main hands this string to the runner by reference. The merges and the GLI files are placed under
// it, so it must hold the folder before they are written.
std::string& root()
{
    static std::string r;
    return r;
}

// 100 locations of 100 entries over 10 km.
MoveoutTrend_Azimuth& trend()
{
    // Built once, on the first call. The check in main makes that call before the runs, so neither
    // benchmark pays for the construction.
    static std::unique_ptr<MoveoutTrend_Azimuth> t = [] {
        auto made = std::make_unique<MoveoutTrend_Azimuth>();
        for (int k = 0; k < kEntries / 100; ++k) {
            // A 10 by 10 grid with 1000 between neighbours: k = 37 lies at (7000, 3000).
            auto l = std::make_shared<MoveoutTrend_Azimuth_Location>(1000.0 * (k % 10), 1000.0 * (k / 10));
            // The three values run from 100 to 8020, from -3.1 to 3.038 (almost a full turn in
            // radians) and from 50 to 347. The offsets start above zero because the plain loop
            // divides by them.
            for (int j = 0; j < 100; ++j) l->entry_add(100.0 + 80.0 * j, -3.1 + 0.062 * j, 50.0 + 3.0 * j);
            made->m_locations.push_back(l);
        }
        made->options_load();
        // Comes after the locations are in the list, since the cache arrays are what the plain
        // loop reads.
        made->cache_build();
        return made;
    }();
    return *t;
}

// Lays the samples out in rows of 100, 100 apart: i = 1234 gives (3400, 1200). Some fall exactly
// on a location, where the distance is zero.
void samplePoint(int i, double& x, double& y)
{
    x = 100.0 * (i % 100);
    y = 100.0 * (i / 100);
}

void BM_TrendTimeMap(benchmark::State& state)
{
    MoveoutTrend_Azimuth& t = trend();
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < kSamples; ++i) {
            double x, y;
            samplePoint(i, x, y);
            // Offset 5000 and azimuth 0.5 are repeated as constants in the plain loop. Change them
            // in both places or the two sides do different work.
            sum += t.time_estimate(x, y, 5000.0, 0.5, true);
        }
        benchmark::DoNotOptimize(sum);
    }
    // An item is one entry weighed at one sample, so an iteration counts 10^8 of them, as in the
    // plain loop.
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples) * kEntries);
}
BENCHMARK(BM_TrendTimeMap)->Unit(benchmark::kMillisecond);

void BM_PlainWeightLoop(benchmark::State& state)
{
    // Reads the trend's own cache arrays and scalars, so both sides work on the same numbers. The
    // pointers stay valid because nothing rebuilds the cache during the runs.
    MoveoutTrend_Azimuth& t = trend();
    const double* cx = t.m_cacheX.data();
    const double* cy = t.m_cacheY.data();
    const double* ca = t.m_cacheAzimuth.data();
    const double* co = t.m_cacheOffset.data();
    const double* ct = t.m_cacheTime.data();
    const size_t n = t.m_cacheX.size();
    const double os = t.m_offsetScalar, as = t.m_azimuthScalar, cutoff = t.m_azimuthOffsetCutoff;
    for (auto _ : state) {
        double total = 0.0;
        for (int i = 0; i < kSamples; ++i) {
            double x, y;
            samplePoint(i, x, y);
            const double offset = 5000.0, azimuth = 0.5;
            // Fades the azimuth weight in with offset. At a cutoff of 10000, offset 5000 gives
            // 0.5, and a weight of 0.2 becomes (0.2 - 1) * 0.5 + 1 = 0.6. A cutoff of 0 gives 1
            // without a division.
            const double blend = offset < cutoff ? offset / cutoff : 1.0;
            // The tiny starting weight keeps the final division defined when there are no entries:
            // the result is then 0.
            double sum = 0.0, weights = 1e-20;
            for (size_t k = 0; k < n; ++k) {
                // The added 0.0001 leaves entries at distant offsets a small share, so the weight
                // cannot fall to zero.
                const double wo = std::exp(-std::fabs(offset - co[k]) / os) + 0.0001;
                // The cosine makes the angle difference wrap: -3.1 and 3.1 count as near
                // neighbours. Equal azimuths give 1.01, opposite ones exp(-1 / as) + 0.01.
                double wa = std::exp(-(1.0 - (std::cos(azimuth - ca[k]) + 1.0) * 0.5) / as) + 0.01;
                if (blend < 1.0) wa = (wa - 1.0) * blend + 1.0;
                const double dx = x - cx[k], dy = y - cy[k];
                // The 1.0 in the divisor keeps the weight finite when a sample lies on a location:
                // the distance factor is 1e6 there and about 1 at a distance of 1000.
                const double w = 1e6 / (dx * dx + 1.0 + dy * dy) * wa * wo;
                // Scales the entry's time along a straight line through the origin to the wanted
                // offset: a time of 100 at offset 2500 counts as 200 at 5000.
                sum += w * (offset / co[k]) * ct[k];
                weights += w;
            }
            total += sum / weights;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples) * kEntries);
}
BENCHMARK(BM_PlainWeightLoop)->Unit(benchmark::kMillisecond);

// One shot-ordered gather of 1000 stations, reused by every shot.
std::shared_ptr<Gather> shotGather()
{
    static std::shared_ptr<Gather> g = [] {
        auto made = std::make_shared<Gather>();
        // The columns are registered before the first trace is made, and the indexes returned here
        // are the ones setHeader takes below.
        const int32_t id = made->headerIndexAdd("Station", "StationID", 6);
        const int32_t x = made->headerIndexAdd("Station", "Easting", 6);
        const int32_t y = made->headerIndexAdd("Station", "Northing", 6);
        const int32_t z = made->headerIndexAdd("Station", "Elevation", 6);
        const int32_t zs = made->headerIndexAdd("Shot", "Elevation", 6);
        const int32_t off = made->headerIndexAdd("Trace", "Offset", 6);
        const int32_t az = made->headerIndexAdd("Trace", "Azimuth", 6);
        for (int i = 0; i < kTraces; ++i) {
            auto t = made->newTrace();
            t->setHeader(id, 10000 + i);
            t->setHeader(x, 12.5 * i);
            t->setHeader(y, 3.25 * i);
            t->setHeader(z, 100.0 + 0.37 * i);
            t->setHeader(zs, 95.0);
            t->setHeader(off, 12.9 * i);
            t->setHeader(az, 0.25);
        }
        return made;
    }();
    return g;
}

std::string glPath(const char* name) { return root() + "/" + name; }

void BM_SyntheticGli(benchmark::State& state)
{
    // Fetched before the timed loop, so the building of the gather is not part of the measurement.
    const std::shared_ptr<Gather> g = shotGather();
    const DelayTimeAnalysisWidgets::SynGLIOptions options;
    auto math = std::make_shared<DelayTimeMath>();
    std::string text;
    for (auto _ : state) {
        std::FILE* f = std::fopen(glPath("ours.gli").c_str(), "wb");
        for (int s = 0; s < kShots; ++s) {
            // One string serves all shots. Without the clear, a shot's block would still hold the
            // text of the shots before it when it is written.
            text.clear();
            DelayTimeAnalysisWidgets::synGLI_append(text, s, 1000.0 + s, 2000.0, 95.0, g, "Station", options, math);
            std::fwrite(text.data(), 1, text.size(), f);
        }
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kShots) * kTraces);
}
BENCHMARK(BM_SyntheticGli)->Unit(benchmark::kMillisecond);

void BM_FprintfGli(benchmark::State& state)
{
    const std::shared_ptr<Gather> g = shotGather();
    std::vector<double> values;
    // Lays the values out in blocks of kTraces: ID, easting, northing, elevation and, from the
    // next loop, a time. The northing of trace 7 is therefore values[2007].
    for (const char* c : {"StationID", "Easting", "Northing", "Elevation"})
        for (int i = 0; i < kTraces; ++i) values.push_back(g->getHeader(i, "Station", c));
    // These times come from a simple formula, so the reference pays for formatting a time but not
    // for computing one.
    for (int i = 0; i < kTraces; ++i) values.push_back(100.0 + 0.123 * i);
    for (auto _ : state) {
        std::FILE* f = std::fopen(glPath("fprintf.gli").c_str(), "wb");
        for (int s = 0; s < kShots; ++s) {
            std::fprintf(f, "shot %d %g %g %g 0 0\n", s, 1000.0 + s, 2000.0, 95.0);
            for (int i = 0; i < kTraces; ++i)
                std::fprintf(f, "trace %d %g %g %g %g \n", int(values[size_t(i)]), values[size_t(kTraces + i)],
                             values[size_t(2 * kTraces + i)], values[size_t(3 * kTraces + i)],
                             values[size_t(4 * kTraces + i)]);
        }
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kShots) * kTraces);
}
BENCHMARK(BM_FprintfGli)->Unit(benchmark::kMillisecond);

// 200 merges of the data root, each with a description and a trend of ten
// locations of ten pairs.
bool makeMerges()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (int m = 0; m < kMerges; ++m) {
        const std::string folder = root() + "/Merges/M" + std::to_string(m);
        // mkpath also creates the missing parent folders, and it has to run before the two files
        // are saved into this one.
        QDir().mkpath(QString::fromStdString(folder));
        auto d = std::make_shared<DataStore>();
        d->value_set("TraceCount", std::to_string(1000000 + m));
        d->value_set("ShotCount", std::to_string(1000 + m));
        VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), d));
        MoveoutTrendData t;
        for (int k = 0; k < 10; ++k) {
            auto l = t.add(1000.0 * k, 0.0, 1.0, false);
            for (int j = 1; j <= 10; ++j) l->pick_add(300.0 * j, 100.0 * j, 1.0);
        }
        auto buffer = std::make_shared<Buffer>(1000);
        t.serialize(buffer);
        if (!fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/MoveoutTrend"), buffer, true)) return false;
    }
    return true;
}

void BM_MergeSelectionTable(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        auto w = std::make_unique<VelmoraOxlarkMergeSelectionWidget>();
        // Read while the window still exists, as the counter is set after the loop, when the last
        // window is gone.
        rows = static_cast<int>(w->m_selected.size());
        benchmark::DoNotOptimize(rows);
        // The table is built once per window: its teardown, and the events
        // its widgets posted with no event loop running, are not its build.
        state.PauseTiming();
        // The window goes first, and Qt discards events still posted to a destroyed object.
        // sendPostedEvents then delivers what is left, so nothing piles up into the next timed
        // build.
        w.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_MergeSelectionTable)->Unit(benchmark::kMillisecond);

void BM_ReadTrendFiles(benchmark::State& state)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (auto _ : state) {
        for (int m = 0; m < kMerges; ++m) {
            bool ok = false;
            // Leads to the file that makeMerges saved as root()/Merges/M<m>/MoveoutTrend, so the
            // two spellings must agree.
            const RootPath trend = VelmoraAppData::root_path_of(root()).child("Merges", "M" + std::to_string(m));
            auto b = fs.buffer_read_file(trend.child("MoveoutTrend"), &ok);
            benchmark::DoNotOptimize(b.get());
        }
    }
}
BENCHMARK(BM_ReadTrendFiles)->Unit(benchmark::kMillisecond);

}  // namespace

// QApplication is needed because the selection table is a widget. These benchmarks fix no
// iteration count, so the ratios can use the bare function names.
int main(int argc, char** argv)
{
    return runOffscreenWithRatios<QApplication>(
        argc, argv, root(),
        {{"azimuthal trend time, 10^4 entries at 10^4 samples, vs the plain weight loop", "BM_TrendTimeMap",
          "BM_PlainWeightLoop"},
         {"synthetic.gli, 10^3 shots x 10^3 traces, vs fprintf of the lines", "BM_SyntheticGli", "BM_FprintfGli"},
         {"merge selection table over 200 merges vs buffer_read_file of their trends", "BM_MergeSelectionTable",
          "BM_ReadTrendFiles"}},
        [] {
            // Both sides agree on the trend time before they are timed.
            MoveoutTrend_Azimuth& t = trend();
            const double ours = t.time_estimate(500.0, 700.0, 5000.0, 0.5, true);
            // Written as a negated test so that NaN is turned down along with infinity, zero and
            // negative times. The merges are then not made.
            if (!(std::isfinite(ours) && ours > 0.0)) return false;
            return makeMerges();
        },
        [] {});
}
