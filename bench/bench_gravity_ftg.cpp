// FTG gravity computations against plain loops:
// - GravityModel::computeForward_Integration, 100 x 100 stations, 20 layers,
//   radius 10 (441 x 20 x 10^4 = 8.8 x 10^7 point-mass terms), against the
//   same terms summed by a plain loop over contiguous arrays with the same
//   threads;
// - one derivative pass of the inversion, 100 x 100 x 20 cells with a window
//   radius of 20, against the same plain loop split by layers;
// - GravityProject::scanXYZ of a file of 10^6 lines against reading the
//   same lines without parsing.
#include "bench/ratioreporter.h"
#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Job/gravityinversion_gaussseidel.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// Redirects std::cout for as long as the object lives. sink is declared before old, because the
// initialiser of old already hands sink's buffer to std::cout. The destructor body runs before the
// members go, so std::cout never points at a dead buffer. Output through printf is not caught.
struct Quiet {
    std::stringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~Quiet() { std::cout.rdbuf(old); }
};

constexpr int32_t kN = 100;
constexpr int32_t kZ = 20;
// A radius of 10 covers 21 x 21 = 441 columns around a station. At a corner of the grid only 11 x
// 11 = 121 of them exist.
constexpr int32_t kForwardRadius = 10;
// A radius of 20 covers up to 41 x 41 = 1681 nodes for each of the 200,000 cells.
constexpr int32_t kDerivativeRadius = 20;
constexpr int32_t kLines = 1000000;

std::string& scratch()
{
    // Empty until main() stores the temporary folder here. benchModel() and pointFile() build
    // their paths from it, so neither may run earlier.
    static std::string path;
    return path;
}

std::shared_ptr<GravityModel> benchModel()
{
    static std::shared_ptr<GravityModel> model;
    // One model is built and filled on the first call and then shared by the forward and
    // derivative benchmarks and their plain loops, so both sides work on the same numbers.
    if (model) return model;
    Quiet quiet;
    model = std::make_shared<GravityModel>("B", VelmoraAppData::root_path_of(scratch() + "/model"),
                                           0.0, 0.0, 100.0, kN, kN, 80, 1000.0, 3.0, kZ,
                                           nullptr, 1.0);
    auto density = model->volume_get(Hdr::Density);
    auto centre = model->volume_get(Hdr::PrismCenterZ);
    auto height = model->volume_get(Hdr::PrismHeight);
    for (int32_t i = 0; i < kN; ++i)
        for (int32_t j = 0; j < kN; ++j)
            for (int32_t k = 0; k < kZ; ++k) {
                // Densities repeat in 17 steps from 2.00 to 2.16; for i = 1, j = 2, k = 3 the
                // remainder is 10 and the density 2.10.
                density->m_data[i][j][k] = 2.0f + 0.01f * static_cast<float>((i + 3 * j + k) % 17);
                // Centres at -25, -75 and so on down to -975 with a height of 50 make the cells of
                // a column touch from 0 down to -1000.
                centre->m_data[i][j][k] = -25.0f - 50.0f * static_cast<float>(k);
                height->m_data[i][j][k] = 50.0f;
            }
    // The plain loops do not read this grid but repeat the 10.0 as a constant, so the values have
    // to change together. It also puts the stations at least 35 above every cell centre.
    model->grid_get(Hdr::AcquisitionElevation)->values->fill(10.0);
    model->grid_get(Hdr::Txx)->valid->fill(true);
    return model;
}

unsigned threadsFor(int64_t cap)
{
    return worker_thread_count(static_cast<unsigned>(cap));
}

// ---- forward computation ----------------------------------------------------------------

void BM_ForwardIntegration(benchmark::State& state)
{
    auto model = benchModel();
    Quiet quiet;
    for (auto _ : state) benchmark::DoNotOptimize(model->computeForward_Integration("b", 1000.0, Hdr::Density, false));
    // Counts 441 x 20 x 10,000 = 88,200,000 terms per iteration, as if each station had its full
    // window. Stations near the edge have fewer, but the plain loop reports the same count, so the
    // two rates compare.
    state.SetItemsProcessed(state.iterations() * int64_t(441) * kZ * kN * kN);
}

// The same terms on contiguous arrays, stations in the same blocks.
void BM_PlainForwardLoop(benchmark::State& state)
{
    auto model = benchModel();
    const size_t cells = size_t(kN) * kN * kZ;
    std::vector<float> rho(cells), c(cells), h(cells);
    std::vector<double> e(size_t(kN) * kN, 10.0);
    auto density = model->volume_get(Hdr::Density);
    auto centre = model->volume_get(Hdr::PrismCenterZ);
    auto height = model->volume_get(Hdr::PrismHeight);
    for (int32_t i = 0; i < kN; ++i)
        for (int32_t j = 0; j < kN; ++j)
            for (int32_t k = 0; k < kZ; ++k) {
                // The layer index runs fastest, so the inner loop over k reads one contiguous
                // column. For i = 2, j = 3, k = 4 the position is (2 x 100 + 3) x 20 + 4 = 4064.
                const size_t at = (size_t(i) * kN + j) * kZ + k;
                rho[at] = density->m_data[i][j][k];
                c[at] = centre->m_data[i][j][k];
                h[at] = height->m_data[i][j][k];
            }
    std::vector<double> out(size_t(kN) * kN * 9);
    const int64_t stations = int64_t(kN) * kN;
    // Takes the split from the model's own function, so both runs divide the stations alike. The
    // entries are block sizes, not end positions, which is why the thread loop below adds them up.
    const auto blocks = GravityModel::forward_blocks(stations, threadsFor(stations + 1));
    const double d = 100.0;
    // Each thread writes only the nine results of its own stations and reads the shared arrays, so
    // no lock is needed.
    auto work = [&](int64_t from, int64_t to) {
        for (int64_t s = from; s < to; ++s) {
            // Turns the running station number back into row and column: 1234 becomes row 12,
            // column 34.
            const int32_t i0 = int32_t(s / kN);
            const int32_t j0 = int32_t(s % kN);
            double t[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
            for (int32_t di = -kForwardRadius; di <= kForwardRadius; ++di)
                for (int32_t dj = -kForwardRadius; dj <= kForwardRadius; ++dj) {
                    const int32_t i = i0 + di;
                    const int32_t j = j0 + dj;
                    if (i < 0 || i >= kN || j < 0 || j >= kN) continue;
                    const size_t col = (size_t(i) * kN + j) * kZ;
                    const double dx = -di * d;
                    const double dy = -dj * d;
                    const double ee = e[size_t(i) * kN + j];
                    for (int32_t k = 0; k < kZ; ++k) {
                        const double dz = c[col + k] - ee;
                        // Never zero, even for the column under the station, because |dz| is at
                        // least 35 and so r2 at least 1225.
                        const double r2 = dz * dz + dx * dx + dy * dy;
                        const double r = std::sqrt(r2);
                        // Volume times density, scaled. A top cell with density 2.0 gives 50 x 100
                        // x 100 x 2000 x 6.674e-11 = 0.06674.
                        const double m = h[col + k] * d * d * (rho[col + k] * 1000.0) * 6.674e-11;
                        // M divides by the third power of the distance and K by the fifth, both
                        // from a single square root.
                        const double M = m / (r * r2);
                        const double K = M / r2;
                        t[0] += M * dx;
                        t[1] += M * dy;
                        t[2] += M * dz;
                        // The terms t[3], t[6] and t[8] cancel in sum. For dx = 100, dy = 0, dz =
                        // -35 their brackets are 18775, -11225 and -7550, which add up to 0.
                        t[3] += (2 * dx * dx - dy * dy - dz * dz) * K;
                        t[4] += 3 * dx * dy * K;
                        t[5] += 3 * dx * dz * K;
                        t[6] += (2 * dy * dy - dx * dx - dz * dz) * K;
                        t[7] += 3 * dy * dz * K;
                        t[8] += (2 * dz * dz - dx * dx - dy * dy) * K;
                    }
                }
            // The sums are kept in a local array and stored once per station. The first three get
            // one scale factor and the remaining six another.
            for (int q = 0; q < 9; ++q) out[size_t(s) * 9 + q] = t[q] * (q < 3 ? 1e5 : 1e9);
        }
    };
    for (auto _ : state) {
        // Threads are started and joined in each iteration, so their start-up cost is part of the
        // measured time.
        std::vector<std::thread> threads;
        int64_t from = 0;
        for (int64_t b : blocks) {
            threads.emplace_back(work, from, from + b);
            from += b;
        }
        for (auto& t : threads) t.join();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(441) * kZ * kN * kN);
}

// ---- one derivative pass ---------------------------------------------------------------

void BM_DerivativePass(benchmark::State& state)
{
    auto model = benchModel();
    GravityInversion_GaussSeidel job;
    job.m_finishOnDestroy = false;
    job.model = model;
    job.workers_create();
    std::shared_ptr<GravityModel_Grid> observed[6], computed[6];
    for (int k = 0; k < 6; ++k) {
        observed[k] = std::make_shared<GravityModel_Grid>("o", kN, kN);
        computed[k] = std::make_shared<GravityModel_Grid>("c", kN, kN);
        observed[k]->valid->fill(true);
        for (int32_t i = 0; i < kN; ++i)
            for (int32_t j = 0; j < kN; ++j) {
                // Smooth made-up values that differ for each of the six components. The plain loop
                // evaluates the same two formulas for its differences, so an edit here has to be
                // repeated there.
                observed[k]->values->m_data[i][j] = std::sin(0.1 * i + k) * std::cos(0.07 * j);
                computed[k]->values->m_data[i][j] = std::cos(0.05 * i - k) * std::sin(0.09 * j);
            }
    }
    // All workers get the same grids and volumes. Nothing here assigns layers to a worker, so that
    // split has to come from workers_create(), which therefore runs after the model is set.
    for (const auto& w : job.workers) {
        w->radius = kDerivativeRadius;
        w->cell = model->m_size;
        w->centre = model->volume_get(Hdr::PrismCenterZ);
        w->height = model->volume_get(Hdr::PrismHeight);
        w->acquisition = model->grid_get(Hdr::AcquisitionElevation);
        for (int k = 0; k < 6; ++k) {
            w->observed[k] = observed[k];
            w->computed[k] = computed[k];
        }
    }
    for (auto _ : state) {
        std::vector<std::thread> threads;
        // The handle is captured by value, so each thread holds its own copy while it computes.
        for (const auto& w : job.workers) threads.emplace_back([w] { w->compute(); });
        for (auto& t : threads) t.join();
    }
    state.counters["workers"] = double(job.workers.size());
}

void BM_PlainDerivativeLoop(benchmark::State& state)
{
    auto model = benchModel();
    const size_t nodes = size_t(kN) * kN;
    std::vector<double> diff[6], elevation(nodes, 10.0);
    // Every node is valid, but the array stays so that the plain loop pays for a test per node.
    std::vector<char> valid(nodes, 1);
    for (int k = 0; k < 6; ++k) {
        // Holds computed minus observed, worked out before timing starts.
        diff[k].resize(nodes);
        for (int32_t i = 0; i < kN; ++i)
            for (int32_t j = 0; j < kN; ++j)
                diff[k][size_t(i) * kN + j] =
                    std::cos(0.05 * i - k) * std::sin(0.09 * j) - std::sin(0.1 * i + k) * std::cos(0.07 * j);
    }
    std::vector<float> c(nodes * kZ), h(nodes * kZ);
    auto centre = model->volume_get(Hdr::PrismCenterZ);
    auto height = model->volume_get(Hdr::PrismHeight);
    for (int32_t i = 0; i < kN; ++i)
        for (int32_t j = 0; j < kN; ++j)
            for (int32_t k = 0; k < kZ; ++k) {
                c[(size_t(i) * kN + j) * kZ + k] = centre->m_data[i][j][k];
                h[(size_t(i) * kN + j) * kZ + k] = height->m_data[i][j][k];
            }
    const unsigned workers = threadsFor(kZ);
    // Both ends of a range are inclusive, hence the <= in the layer loop. The worker count is
    // capped at the 20 layers.
    const auto ranges = GravityInversion_GaussSeidel::layer_ranges(kZ, workers);
    std::vector<double> out(nodes * kZ);
    const double s = 100.0;
    // Threads own different layers and therefore write different elements of out.
    auto work = [&](int32_t first, int32_t last) {
        for (int32_t l = first; l <= last; ++l)
            for (int32_t r = 0; r < kN; ++r)
                for (int32_t cc = 0; cc < kN; ++cc) {
                    const double z = c[(size_t(r) * kN + cc) * kZ + l];
                    const double m = h[(size_t(r) * kN + cc) * kZ + l] * s * s;
                    double sum = 0.0;
                    // The window is cut at the grid edge instead of testing each node: row 5 looks
                    // at rows 0 to 25, row 50 at rows 30 to 70.
                    for (int32_t i = std::max(0, r - kDerivativeRadius); i <= std::min(kN - 1, r + kDerivativeRadius); ++i)
                        for (int32_t j = std::max(0, cc - kDerivativeRadius);
                             j <= std::min(kN - 1, cc + kDerivativeRadius); ++j) {
                            const size_t n = size_t(i) * kN + j;
                            if (!valid[n]) continue;
                            const double dx = (i - r) * s, dy = (j - cc) * s, dz = elevation[n] - z;
                            const double d2 = dx * dx + dy * dy + dz * dz;
                            // d2 * d2 * sqrt(d2) is the fifth power of the distance. dz is at
                            // least 35, so the divisor is never zero.
                            const double L = 0.06674 * m / (d2 * d2 * std::sqrt(d2));
                            // The factors fix the component order: 0, 3 and 5 are the diagonal
                            // terms in x, y and z, while 1, 2 and 4 are xy, xz and yz.
                            sum += diff[0][n] * (2 * dx * dx - dy * dy - dz * dz) * L +
                                   diff[3][n] * (2 * dy * dy - dx * dx - dz * dz) * L +
                                   diff[5][n] * (2 * dz * dz - dx * dx - dy * dy) * L + diff[1][n] * 3 * dx * dy * L +
                                   diff[4][n] * 3 * dy * dz * L + diff[2][n] * 3 * dx * dz * L;
                        }
                    out[(size_t(r) * kN + cc) * kZ + l] = sum;
                }
    };
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (const auto& [first, last] : ranges) threads.emplace_back(work, first, last);
        for (auto& t : threads) t.join();
        benchmark::DoNotOptimize(out.data());
    }
}

// ---- text import ------------------------------------------------------------------------

std::string pointFile()
{
    const std::string folder = scratch() + "/points";
    const std::string file = folder + "/survey.dat";
    // The file is written once and reused by both text benchmarks. The function returns the
    // folder, because scanXYZ() is given a folder and an extension.
    if (VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(file))) return folder;
    QDir().mkpath(QString::fromStdString(folder));
    FILE* f = std::fopen(file.c_str(), "w");
    // Lays the points out in 1000 rows of 1000. For i = 1234 the line reads 502925.00 4100012.50
    // 0.2570.
    for (int32_t i = 0; i < kLines; ++i)
        std::fprintf(f, "%.2f %.2f %.4f\n", 500000.0 + (i % 1000) * 12.5, 4100000.0 + (i / 1000) * 12.5,
                     0.001 * (i % 977));
    std::fclose(f);
    return folder;
}

void BM_ScanXYZ(benchmark::State& state)
{
    const RootPath folder = VelmoraAppData::root_path_of(pointFile());
    Quiet quiet;
    GravityProject project(VelmoraAppData::instance().velmoraPath(), "Bench");
    for (auto _ : state) benchmark::DoNotOptimize(project.scanXYZ(folder, "dat", ""));
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ReadLines(benchmark::State& state)
{
    const std::string file = pointFile() + "/survey.dat";
    for (auto _ : state) {
        // Created inside the loop, so allocating and freeing the strings counts towards the
        // reading time.
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(file), lines, false);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    if (!dir.isValid()) return 1;
    const std::string home = dir.path().toStdString();
    // The environment is changed before the application object and VelmoraAppData exist, so
    // settings looked up through these variables resolve to the temporary folder instead of the
    // user's own. The folder is removed when dir is destroyed at the end of main().
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    scratch() = home;
    {
        // Creates the application data here, so that neither its output nor its set-up time falls
        // into a benchmark.
        Quiet quiet;
        VelmoraAppData::instance();
    }
    // The work is done on spawned threads, so the CPU time of the main thread would miss most of
    // it; UseRealTime() measures elapsed time instead. It also appends /real_time to the name,
    // which the ratio entries below have to include.
    benchmark::RegisterBenchmark("BM_ForwardIntegration", BM_ForwardIntegration)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_PlainForwardLoop", BM_PlainForwardLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_DerivativePass", BM_DerivativePass)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PlainDerivativeLoop", BM_PlainDerivativeLoop)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_ScanXYZ", BM_ScanXYZ)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ReadLines", BM_ReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"forward run 100x100 stations, nz 20, R 10 vs plain loop, same threads", "BM_ForwardIntegration/real_time",
         "BM_PlainForwardLoop/real_time"},
        {"derivative pass 100x100x20, R 20 vs plain loop, same threads", "BM_DerivativePass/real_time",
         "BM_PlainDerivativeLoop/real_time"},
        {"scanXYZ of 10^6 lines vs reading the lines", "BM_ScanXYZ/real_time", "BM_ReadLines/real_time"},
    };
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
