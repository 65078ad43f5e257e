// The surface-wave forward computation and inversion against their yardsticks:
// the dispersion determinant against Eigen's partial-pivoting LU of a random
// matrix of the same size alone, a fundamental-mode curve of 100 frequencies
// against the peer figure of 3.2 ms (disba, measured for this project), one
// velocity pass of the inversion against the root searches of its 3^(N + 1)
// misfits done directly, and the collection's velocity look-up (a whole sort
// per query) against a partial sort of the 20 nearest results.
#include "bench/ratioreporter.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_inversion.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr double kPeerCurveSeconds = 3.2e-3;
constexpr int kPicks = 20;

// n layers thickening downwards over a half-space, vs rising from 200.
void layered(swi_forward_computation_wrapper& w, int n)
{
    // Index n is the half-space, which has a velocity and a density but no thickness. For n = 4
    // the thicknesses are 5, 8, 11 and 14 and vs runs from 200 to 800. vs must be set before vp,
    // which is computed from it.
    for (int i = 0; i <= n; ++i) {
        if (i < n) w.thickness->set(i, 5.0 + 3.0 * i);
        w.vs->set(i, 200.0 + 150.0 * i);
        w.vp->set(i, std::sqrt(3.0) * w.vs->get(i));
        w.density->set(i, 2000.0);
    }
}

void BM_Determinant(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    swi_forward_computation_wrapper w(n);
    layered(w, n);
    double c = 180.0;
    for (auto _ : state) {
        // The second argument is the wavenumber 2 pi f / c at 10 Hz, so it changes along with c.
        benchmark::DoNotOptimize(w.forward->compute(c, 6.28318 * 10.0 / c, w.thickness, w.vp, w.vs, w.density, n));
        // Steps the trial velocity from 180 to 900 and starts over, so the time is an average over
        // 721 velocities and not that of a single one.
        c = c < 900.0 ? c + 1.0 : 180.0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DeterminantLU(benchmark::State& state)
{
    // The matrix grows by two rows per layer: 4 x 4 for one layer, 10 x 10 for four and 18 x 18
    // for eight.
    const int size = 2 * static_cast<int>(state.range(0)) + 2;
    Eigen::MatrixXcd m = Eigen::MatrixXcd::Random(size, size);
    // Passing the size allocates the decomposition's storage up front, which keeps allocation out
    // of the loop. The small change to m(0, 0) gives each iteration a new input.
    Eigen::PartialPivLU<Eigen::MatrixXcd> lu(size);
    for (auto _ : state) {
        lu.compute(m);
        benchmark::DoNotOptimize(lu.determinant());
        m(0, 0) += 1e-9;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindModes(benchmark::State& state)
{
    swi_forward_computation_wrapper w(4);
    layered(w, 4);
    for (auto _ : state) {
        // Cleared so that each curve starts from the same empty state. The 100 frequencies run
        // from 2.0 to 51.5 Hz.
        w.curves.clear();
        for (int i = 0; i < 100; ++i) w.find_modes(0, 2.0 + 0.5 * i, 150.0, 4000.0, 1.0);
        benchmark::DoNotOptimize(w.roots.data());
    }
}

// Prepares an inversion with a known answer: picks are the first roots of the layered model at 3,
// 5, ... 41 Hz, and a frequency without a root gets no pick. The picks are in place before setup
// and initial_model run, and best_abs ends up holding the starting model's misfit.
std::unique_ptr<SWI_Inversion_New> inversion(int n)
{
    auto inv = std::make_unique<SWI_Inversion_New>();
    swi_forward_computation_wrapper truth(n);
    layered(truth, n);
    for (int i = 0; i < kPicks; ++i) {
        const double f = 3.0 + 2.0 * i;
        truth.find_modes(0, f, 150.0, 4000.0, 1.0);
        if (!truth.roots.empty()) inv->picks->add_pick(0, f, truth.roots[0]);
    }
    inv->trace = false;
    inv->setup(n, 0.25);
    inv->initial_model(40.0);
    inv->density->fill(2000.0);
    inv->compute(inv->thickness, inv->vs, inv->vp);
    inv->best_abs = inv->error_abs;
    return inv;
}

void BM_InversionVelocityPass(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto inv = inversion(n);
    // The pass works on vs and vp, so the loop restores them from these clones and recomputes the
    // misfit. Without that, an iteration would start from the model the previous one left behind.
    const auto vs = inv->vs->clone();
    const auto vp = inv->vp->clone();
    for (auto _ : state) {
        inv->vs->copy_from(vs);
        inv->vp->copy_from(vp);
        inv->compute(inv->thickness, inv->vs, inv->vp);
        inv->best_abs = inv->error_abs;
        inv->velocity_pass(30.0);
    }
}

// The same 3^(N + 1) misfits' root searches (plus the pass's one start
// misfit), on the starting model, without the inversion around them.
void BM_PassSearches(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto inv = inversion(n);
    // A separate wrapper receives the starting model, with the same density of 2000 that the
    // inversion was given.
    swi_forward_computation_wrapper w(n);
    for (int i = 0; i <= n; ++i) {
        if (i < n) w.thickness->set(i, inv->thickness->get(i));
        w.vs->set(i, inv->vs->get(i));
        w.vp->set(i, inv->vp->get(i));
        w.density->set(i, 2000.0);
    }
    // Gives 3^(n + 1): 27 for n = 2 and 243 for n = 4. The loop below runs to m <= misfits, one
    // round more, which accounts for the start misfit. With all 20 picks present that makes 28 *
    // 20 = 560 searches for n = 2.
    int64_t misfits = 1;
    for (int i = 0; i <= n; ++i) misfits *= 3;
    const double start = 0.7 * inv->velocity_range->min;
    for (auto _ : state) {
        for (int64_t m = 0; m <= misfits; ++m) {
            w.curves.clear();
            for (const auto& p : inv->picks->picks) w.find_modes(0, p->frequency, start, 4000.0, 1.0);
        }
        benchmark::DoNotOptimize(w.roots.data());
    }
}

constexpr int kResults = 10000;
constexpr int kQueries = 100000;

std::vector<std::pair<double, double>> queries()
{
    // A walk over the survey's grid nodes in row order, as the model blending
    // asks for velocities.
    std::vector<std::pair<double, double>> q;
    q.reserve(kQueries);
    // Rows have 316 nodes at a spacing of 100, so query 317 is (100, 100). Neighbouring queries
    // lie close together, and the last row is only partly filled.
    for (int i = 0; i < kQueries; ++i) q.emplace_back(100.0 * (i % 316), 100.0 * (i / 316));
    return q;
}

// The fixed seed places the 10,000 results at the same points in every call, so both look-up
// benchmarks search the same collection. Each result has two layers of 10 over a half-space; the
// queried depth of 15 falls in the second.
std::shared_ptr<SWI_Inversion_Results_Collection> collection()
{
    auto c = std::make_shared<SWI_Inversion_Results_Collection>(2);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 31600.0);
    for (int i = 0; i < kResults; ++i) {
        auto r = std::make_shared<SWI_Inversion_Results_Shot>();
        r->id = i + 1;
        r->x = u(rng);
        r->y = u(rng);
        r->allocate(2);
        for (int k = 0; k <= 2; ++k) {
            if (k < 2) r->thickness->set(k, 10.0);
            r->vp->set(k, 800.0 + 400.0 * k);
        }
        c->add_shot(r);
    }
    return c;
}

void BM_VpAt(benchmark::State& state)
{
    const auto c = collection();
    const auto q = queries();
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& [x, y] : q) sum += c->vp_at(x, y, 15.0);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_PartialSort20(benchmark::State& state)
{
    const auto c = collection();
    const auto q = queries();
    // The sort reorders this copy of the list and leaves the collection's own order alone. The
    // distances are still written into the results themselves.
    auto results = c->results;
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& [x, y] : q) {
            // Squared distances give the same order as distances, so no root is taken.
            for (auto& r : results) r->dist2 = (r->x - x) * (r->x - x) + (r->y - y) * (r->y - y);
            std::partial_sort(results.begin(), results.begin() + 20, results.end(),
                              [](const auto& a, const auto& b) { return a->dist2 < b->dist2; });
            double s = 0.0, w = 1e-16;
            for (int i = 0; i < 20; ++i) {
                // The weight is 1 at distance 0 and 0.5 at distance 500, as 500 squared is
                // 250,000. Starting w at 1e-16 keeps the division below defined.
                const double k = 250000.0 / (results[static_cast<size_t>(i)]->dist2 + 250000.0);
                s += k * results[static_cast<size_t>(i)]->vp_at_depth(15.0);
                w += k;
            }
            sum += s / w;
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_Determinant)->Arg(1)->Arg(4)->Arg(8);
BENCHMARK(BM_DeterminantLU)->Arg(1)->Arg(4)->Arg(8);
BENCHMARK(BM_FindModes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InversionVelocityPass)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassSearches)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
// A single iteration already covers 100,000 queries. Fixing the count adds /iterations:1 to the
// benchmark's name, which the ratio table in main has to repeat.
BENCHMARK(BM_VpAt)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PartialSort20)->Unit(benchmark::kMillisecond)->Iterations(1);

// The determinant of the half-space alone is the Rayleigh root near 0.9194 vs.
bool crossCheck()
{
    // With no layers, the Rayleigh velocity doesn't depend on frequency, so the 10 Hz is
    // arbitrary. vp is sqrt(3) * vs, the ratio to which 0.9194 belongs; with vs = 1000 the root
    // must lie within 0.05 of 919.40, and a second root fails the check too.
    swi_forward_computation_wrapper w(0);
    w.vs->set(0, 1000.0);
    w.vp->set(0, 1732.0508);
    w.density->set(0, 2000.0);
    w.find_modes(0, 10.0, 500.0, 2000.0, 1.0);
    const bool ok = w.roots.size() == 1 && std::fabs(w.roots[0] - 919.40) < 0.05;
    std::printf("half-space Rayleigh root: %.3f (%s)\n", w.roots.empty() ? 0.0 : w.roots[0], ok ? "ok" : "WRONG");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"determinant, N 1, vs LU alone", "BM_Determinant/1", "BM_DeterminantLU/1"},
        {"determinant, N 4, vs LU alone", "BM_Determinant/4", "BM_DeterminantLU/4"},
        {"determinant, N 8, vs LU alone", "BM_Determinant/8", "BM_DeterminantLU/8"},
        {"velocity pass, N 2, vs its misfits' searches", "BM_InversionVelocityPass/2", "BM_PassSearches/2"},
        {"velocity pass, N 4, vs its misfits' searches", "BM_InversionVelocityPass/4", "BM_PassSearches/4"},
        {"vp_at (whole sort) vs partial sort of 20", "BM_VpAt/iterations:1", "BM_PartialSort20/iterations:1"},
    };
    RatioSteps steps;
    steps.beforeRuns = crossCheck;
    steps.afterRatios = [](const RatioReporter& reporter) {
        // BM_FindModes has no benchmark to be paired with, so its ratio is worked out here against
        // the constant: 1.6 ms per curve would give R = 0.50.
        const double s = reporter.seconds("BM_FindModes");
        if (s > 0) std::printf("BM_FindModes: %.3f ms per curve, R = %.2f against the peer's 3.2 ms\n", s * 1e3,
                               s / kPeerCurveSeconds);
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
