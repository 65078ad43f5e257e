// Tools_VNS: the tomography's per-iteration slowness updates and the update
// that makes the model's shallow vertical times follow given statics.
#include "data/VNS/tools_vns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

// Name of the full-resolution array into which update_slope spreads the decimated fold.
constexpr const char* kTestFold = "TestFold";

// Covered node columns of the model grid, visited with i outer, j inner.
template <typename F>
void forCovered(TomoVNS& model, F&& f)
{
    const auto grid = model.grid();
    if (!grid) return;
    // Coverage is fetched once per walk, so a callback that changes node values does not alter
    // which columns are visited.
    const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < grid->nodeCountY(); ++j)
            if (cover->get(i, j)) f(i, j);
}

// Node count usable in every array (a stored array may be shorter).
int32_t depthOf(const TomoVNS& model, std::initializer_list<std::shared_ptr<Partial3D_Float>> arrays)
{
    int32_t n = model.m_nodeCountZ;
    // A missing array counts as depth 0, which turns the callers' node loops into no-ops or trips
    // their minimum-depth checks.
    for (const auto& a : arrays) n = std::min(n, a ? a->length3() : 0);
    return n;
}

// One column of the damped update, without branches so that it runs in
// vector lanes: a node of too little weight computes its step too but keeps
// its slowness.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void applyColumn(
    float* __restrict s, const float* __restrict w, float* __restrict c, float* __restrict e, int32_t nz, float lo,
    float hi, bool apply)
{
    // On entry c and e hold weighted sums; on exit e holds the mean error and c the velocity
    // change. The sums are used up, so they must be accumulated afresh before another call. With w
    // = 2, c = 2.2 and slowness 0.5, the ratio is 1.1, the velocity goes from 2000 to 2200 and c
    // becomes 200.
    for (int32_t k = 0; k < nz; ++k) {
        const bool rays = w[k] >= 0.01f;
        // A divisor of 1 stands in where the weight is too small, so the division can run for each
        // lane without a near-zero divisor.
        const float divisor = rays ? w[k] : 1.0f;
        const float r = std::min(hi, std::max(lo, c[k] / divisor));
        const float old = s[k];
        // Works out to old / r: the ratio multiplies velocity, and so divides slowness.
        const float stepped = old + (old / r - old);
        const float next = rays && apply ? stepped : old;
        e[k] = rays ? e[k] / divisor : 0.0f;
        // Nodes with rays get 0 when the change is not applied. Nodes without enough rays get the
        // marker 0.0001, which tells them apart from a true zero change.
        c[k] = rays ? (apply ? 1000.0f / next - 1000.0f / old : 0.0f) : 0.0001f;
        s[k] = next;
    }
}

}  // namespace

// ============================================================================
// Tomography update steps
// ============================================================================

void Tools_VNS::update_applyChange(const std::shared_ptr<TomoVNS>& model, double changeLimitPercent, bool apply)
{
    if (!model || !model->grid()) return;
    // Reported and gone on with: the columns that exist are updated.
    for (const char* name : {Hdr::Count, Hdr::Slowness, Hdr::Error, Hdr::Change}) checkAllocation(model, name);
    // Limits outside 5 to 100 percent are pulled in. The lower bound is the reciprocal of the
    // upper, so a velocity can rise and fall by the same factor: 20 percent allows ratios from
    // 0.833 to 1.2.
    const double p = std::clamp(changeLimitPercent, 5.0, 100.0);
    const float hi = static_cast<float>(1.0 + p / 100.0);
    const float lo = 1.0f / hi;
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const auto weight = model->threeD_Get(Hdr::Weight);
    const auto change = model->threeD_Get(Hdr::Change);
    const auto error = model->threeD_Get(Hdr::Error);
    const int32_t nz = depthOf(*model, {slowness, weight, change, error});
    forCovered(*model, [&](int32_t i, int32_t j) {
        float* s = slowness->trace_data(i, j);
        const float* w = weight->trace_data(i, j);
        float* c = change->trace_data(i, j);
        float* e = error->trace_data(i, j);
        // A column missing from one of the four arrays is passed over as a whole.
        if (!s || !w || !c || !e) return;
        applyColumn(s, w, c, e, nz, lo, hi, apply);
    });
}

// Fits a line to the sums gathered per decimated cell over the five deepest nodes and uses its
// slope to correct the velocity of those nodes. Each cell's slope is applied to the covered nodes
// inside that cell.
void Tools_VNS::update_slope(const std::shared_ptr<TomoVNS>& model)
{
    if (!model || !model->grid() || model->m_nodeCountZ < 5) return;
    TomoVNS& m = *model;
    const int32_t dec = std::max(2, m.m_slopeDecimation);
    const auto cells = m.decimated_coverage(dec);
    const auto fold = m.decimated_array(dec, Hdr::VNS_SlopeFold);
    const auto sumXX = m.decimated_array(dec, Hdr::VNS_SumXX);
    const auto sumX = m.decimated_array(dec, Hdr::VNS_SumX);
    const auto sumD = m.decimated_array(dec, Hdr::VNS_SumD);
    const auto sumW = m.decimated_array(dec, Hdr::VNS_SumW);
    const auto sumXD = m.decimated_array(dec, Hdr::VNS_SumXD);
    const int32_t cx = cells->length1;
    const int32_t cy = cells->length2;
    int64_t errors = 0;
    for (int32_t a = 0; a < cx; ++a)
        for (int32_t b = 0; b < cy; ++b)
            if (cells->get(a, b) != (fold->trace_data(a, b) != nullptr)) ++errors;
    if (errors > 0) {
        std::cout << "Tools_VNS::update_slope COVERAGE ERRORS " << errors << std::endl;
        return;
    }
    const int32_t nz = depthOf(m, {fold, sumXX, sumX, sumD, sumW, sumXD});
    if (nz < 5) return;
    const auto testFold = m.threeD_Get(kTestFold);
    // Done before the fold checks, so the fold can be inspected even when no velocity is changed.
    // Integer division maps a node to its cell: with dec = 4, nodes 4 to 7 read cell 1.
    forCovered(m, [&](int32_t i, int32_t j) {
        float* out = testFold->trace_data(i, j);
        const float* in = fold->trace_data(i / dec, j / dec);
        if (out && in) std::copy(in, in + std::min(nz, testFold->length3()), out);
    });
    double maxFold = 0.0;
    for (int32_t k = 0; k < nz; ++k) {
        double sum = 0.0;
        for (int32_t a = 0; a < cx; ++a)
            for (int32_t b = 0; b < cy; ++b)
                if (cells->get(a, b))
                    if (const float* f = fold->trace_data(a, b)) sum += f[k];
        // Takes the largest total of a single depth level across the cells, not the total of the
        // whole volume.
        maxFold = std::max(maxFold, sum);
    }
    std::cout << "Tools_VNS::update_slope 2 " << " max_fold " << maxFold << " num_dec_x " << cx << " num_dec_y " << cy
              << std::endl;
    if (maxFold < 100.0) return;
    const auto slowness = m.threeD_Get(Hdr::Slowness);
    const auto cover = m.grid()->array_bool(Hdr::RayPath_Coverage, false);
    const int32_t nx = m.grid()->nodeCountX();
    const int32_t ny = m.grid()->nodeCountY();
    const int32_t deep = std::min(nz, slowness->length3());
    for (int32_t a = 0; a < cx; ++a)
        for (int32_t b = 0; b < cy; ++b) {
            if (!cells->get(a, b)) continue;
            const float* f = fold->trace_data(a, b);
            if (!f) continue;
            int64_t deepFold = 0;
            double sxx = 0, sx = 0, sw = 0, sd = 0, sxd = 0;
            for (int32_t k = nz - 5; k < nz; ++k) {
                // The running fold is cut to a whole number at each addition, so fractional folds
                // count for less than their sum.
                deepFold = static_cast<int64_t>(static_cast<double>(deepFold) + f[k]);
                sxx += sumXX->trace_data(a, b)[k];
                sx += sumX->trace_data(a, b)[k];
                sw += sumW->trace_data(a, b)[k];
                sd += sumD->trace_data(a, b)[k];
                sxd += sumXD->trace_data(a, b)[k];
            }
            // More than 500 must have accumulated in the five levels together before the cell's
            // slope is used.
            if (deepFold <= 500) continue;
            const double z = sxx * sw - sx * sx;
            // The determinant vanishes when the fitted positions are all alike and no slope
            // exists. Written as a negation, the test also rejects NaN.
            if (!(std::fabs(z) > 1e-10)) continue;
            // Weighted least-squares slope from the normal equations; the intercept is not needed.
            const double slope = (sxd * sw - sx * sd) / z;
            // The last cell may reach past the grid, so its node range is cut at nx and ny.
            for (int32_t i = dec * a; i < std::min(nx, dec * a + dec); ++i)
                for (int32_t j = dec * b; j < std::min(ny, dec * b + dec); ++j) {
                    if (!cover->get(i, j)) continue;
                    float* s = slowness->trace_data(i, j);
                    if (!s) continue;
                    for (int32_t k = std::max(0, nz - 5); k < deep; ++k) {
                        const double v = 1000.0 / s[k];
                        // A velocity of 4000 with slope 0.00001 gives 4000 / 0.96, about 4167.
                        // Taking 60 percent of the change gives 4100, inside the 5 percent limit
                        // of 4200. The clamp also catches a denominator near or below zero, so a
                        // positive velocity stays positive.
                        const double vn = v / (1.0 - v * slope);
                        const double vc = std::clamp(v + 0.6 * (vn - v), 0.95 * v, 1.05 * v);
                        s[k] = static_cast<float>(1000.0 / vc);
                    }
                }
        }
}

// Walks each column downward and raises a node's velocity to at least ratio times that of the node
// above. Nodes that already increase faster are kept.
void Tools_VNS::update_forceIncrease(const std::shared_ptr<TomoVNS>& model, float ratio, int32_t firstNode)
{
    if (!model || !model->grid() || model->m_nodeCountZ < 1) return;
    const int32_t nz0 = model->m_nodeCountZ;
    // The cap is the nz0-th root of 2, so the forced growth compounded over a whole column stays
    // within a factor of two. With 50 nodes the ratio can be at most about 1.014.
    const float r = std::clamp(ratio, 1.0f, static_cast<float>(std::exp(std::log(2.0) / nz0)));
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const int32_t nz = depthOf(*model, {slowness});
    int64_t funky = 0;
    forCovered(*model, [&](int32_t i, int32_t j) {
        float* s = slowness->trace_data(i, j);
        if (!s || nz < 1) return;
        // The walk builds on the top node, so a non-finite slowness there is first replaced by
        // 0.5, a velocity of 2000.
        if (!std::isfinite(s[0])) {
            s[0] = 0.5f;
            ++funky;
        }
        // Starts at node 1 or deeper, because each node needs one above it. It must run downward:
        // the node above has already been raised, so increases carry on. With ratio 1.01, a node
        // of 1900 under one of 2000 becomes 2020.
        for (int32_t l = std::max(firstNode, 1); l < nz; ++l) {
            const float va = 1000.0f / s[l - 1];
            float v = 1000.0f / s[l];
            // A zero slowness gives an infinite velocity; such a node takes the smallest allowed
            // increase instead.
            if (!std::isfinite(v)) {
                v = va * r;
                ++funky;
            }
            s[l] = 1000.0f / std::max(va * r, v);
        }
    });
    if (funky > 0) std::cout << "Tools_VNS::update_forceIncrease numFunky " << funky << std::endl;
}

void Tools_VNS::update_clampBottom(const std::shared_ptr<TomoVNS>& model)
{
    if (!model || !model->grid() || model->m_nodeCountZ < 2) return;
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const int32_t nz = depthOf(*model, {slowness});
    if (nz < 2) return;
    forCovered(*model, [&](int32_t i, int32_t j) {
        if (float* s = slowness->trace_data(i, j)) s[nz - 1] = std::min(s[nz - 1], s[nz - 2]);
    });
}

// Scales slowness by a factor that runs linearly with node index, not depth, from the top to the
// bottom node. It acts only when enough deep nodes have been hit by rays.
void Tools_VNS::vertical_warp(const std::shared_ptr<TomoVNS>& model, double bottomPercent, double topPercent)
{
    if (!model || !model->grid() || model->m_nodeCountZ < 2) return;
    const int32_t nz = model->m_nodeCountZ;
    const auto count = model->threeD_Get(Hdr::Count);
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const int32_t countDepth = depthOf(*model, {count});
    int64_t deep = 0;
    int64_t shallow = 0;
    forCovered(*model, [&](int32_t i, int32_t j) {
        const float* c = count->trace_data(i, j);
        if (!c) return;
        // Deep means the last three nodes of the model and shallow the first four. The shallow
        // count is only printed; the deep one decides below whether the warp runs.
        for (int32_t k = std::max(0, nz - 3); k < countDepth; ++k)
            if (c[k] > 0.0f) ++deep;
        for (int32_t k = 0; k <= std::min(3, countDepth - 1); ++k)
            if (c[k] > 0.0f) ++shallow;
    });
    std::cout << "Tools_VNS::vertical_warp " << " deep_count " << deep << " shallow_count " << shallow << std::endl;
    if (deep < 20) return;
    // The percentages are velocity changes, turned here into slowness factors. With 0 at the top
    // and 25 at the bottom the factors are 1 and 0.8, and 0.9 at the middle node. The check for
    // two nodes at the start keeps nz - 1 from being zero.
    const double ft = 1.0 / (1.0 + topPercent / 100.0);
    const double fb = 1.0 / (1.0 + bottomPercent / 100.0);
    const int32_t depth = depthOf(*model, {slowness});
    forCovered(*model, [&](int32_t i, int32_t j) {
        float* s = slowness->trace_data(i, j);
        if (!s) return;
        for (int32_t l = 0; l < depth; ++l) s[l] = static_cast<float>(s[l] * (ft + l * (fb - ft) / (nz - 1)));
    });
}

// ============================================================================
// Update from statics
// ============================================================================

void Tools_VNS::update_UsingStatics(const std::shared_ptr<TomoVNS>& model, double scalar, const std::string& column,
                                    const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations,
                                    double depthLimit, double percent, int32_t radius, bool removeAverage,
                                    double minVelocity, double maxVelocity)
{
    if (!model || !model->grid() || model->m_nodeCountZ < 3) return;
    TomoVNS& m = *model;
    checkCoverageArrayConsistency(model);
    const auto grid = m.grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const auto slowness = m.threeD_Get(Hdr::Slowness);
    const auto nodeZ = m.threeD_Get(Hdr::NodeZ);
    const int32_t nz = depthOf(m, {slowness, nodeZ});
    if (nz < 3) return;

    // The first column with slowness sets the number of levels for the whole grid. The depth index
    // starts at 3, so a very small depthLimit still updates several nodes.
    int32_t g = 3;
    bool found = false;
    for (int32_t i = 0; i < nx && !found; ++i)
        for (int32_t j = 0; j < ny && !found; ++j) {
            if (!slowness->trace_data(i, j)) continue;
            const float* z = nodeZ->trace_data(i, j);
            found = true;
            if (!z) break;
            for (int32_t l = 1; l < nz; ++l) {
                // Marine depth is measured from elevation zero, otherwise from the column's top
                // node.
                const double depth = m.m_marineNodeLayout ? -z[l] : std::fabs(double(z[0]) - z[l]);
                if (depth < depthLimit) g = std::max(g, l);
            }
        }
    // Level n also reads z[n + 1] for its midpoint, so n stops at nz - 2. With nz at least 3, n is
    // at least 1 and the division by n below is valid.
    const int32_t n = std::min(nz - 2, g + 1);
    std::cout << "Tools_VNS::update_UsingStatics N " << n << std::endl;
    std::vector<double> u(static_cast<size_t>(n) + 3, 0.0), mid(u.size(), 0.0), t(u.size(), 0.0);
    // Shallow levels take more of the change than deep ones: for n = 4 the shares are 0.8, 0.65,
    // 0.5, 0.35 and 0.2.
    for (int32_t k = 0; k <= n; ++k) u[size_t(k)] = 0.8 - 0.6 * k / n;

    float average = 0.0f;
    float deviation = 0.0f;
    Table::column_mean_robust(column, shots, stations, average, true, deviation);
    std::cout << "Tools_VNS::update_UsingStatics   " << " deviation " << deviation << " average " << average
              << " min " << average - 3 * deviation << " max " << average + 3 * deviation << std::endl;
    const double a = removeAverage ? average : 0.0;
    // The largest velocity gives the smallest slowness. Both velocities must be positive and
    // minVelocity no larger than maxVelocity, since std::clamp below needs ordered bounds.
    const double minS = 1000.0 / maxVelocity;
    const double maxS = 1000.0 / minVelocity;
    std::cout << "Tools_VNS::update_UsingStatics   " << " mins " << minS << " maxs " << maxS << " minvel "
              << minVelocity << " maxvel " << maxVelocity << std::endl;

    Interpolator_EmptyGrid statics(nx, ny, true);
    std::vector<std::shared_ptr<Interpolator_EmptyGrid>> layers;
    for (int32_t k = 0; k <= n; ++k) layers.push_back(Interpolator_EmptyGrid::create(nx, ny, true));
    double minPP = 100000.0, maxPP = -100000.0, minP = 100000.0, maxP = -100000.0;
    int64_t visited = 0;
    const double f = percent * 0.01;
    for (const auto& table : {shots, stations}) {
        if (!table) continue;
        for (const auto& [name, type] : {std::pair{Hdr::Killed, ColumnType::Int32}, std::pair{Hdr::Easting, ColumnType::Double},
                                         std::pair{Hdr::Northing, ColumnType::Double},
                                         std::pair{column.c_str(), ColumnType::Double}})
            if (!table->column_exists(name)) table->column_add(name, type);
        const int32_t killed = table->column_index(Hdr::Killed, -1);
        const int32_t east = table->column_index(Hdr::Easting, -1);
        const int32_t north = table->column_index(Hdr::Northing, -1);
        const int32_t value = table->column_index(column, -1);
        if (killed < 0 || east < 0 || north < 0 || value < 0) continue;
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const uint64_t row = static_cast<uint64_t>(r);
            if (table->getInt32(row, killed) != 0) continue;
            const double pp = table->getDouble(row, value);
            // Statics of 200 or more in size are left out; the negated test also drops NaN.
            if (!(std::fabs(pp) < 200.0)) continue;
            grid->locate(table->getDouble(row, east), table->getDouble(row, north));
            // The location belongs to the grid and is the result of the locate call just above, so
            // it has to be read before another point is located.
            const ModelGridLocation& l = grid->location();
            if (l.outside) continue;
            // Each usable corner node receives the full static with weight 1, not a share by
            // distance, and the change is worked out from that node's own column.
            for (int c = 0; c < 4; ++c) {
                if (!l.node_inside[c]) continue;
                const int32_t ix = l.node_ix[c];
                const int32_t iy = l.node_iy[c];
                const float* s = slowness->trace_data(ix, iy);
                const float* z = nodeZ->trace_data(ix, iy);
                if (!s || !z) continue;
                const double p = pp - a;
                minPP = std::min(minPP, pp);
                maxPP = std::max(maxPP, pp);
                minP = std::min(minP, p);
                maxP = std::max(maxP, p);
                statics.add(ix, iy, static_cast<float>(pp), 1.0f);
                // Level boundaries lie midway between nodes; the first level starts at the top
                // node and the last ends at node n. For elevations 100, 90, 80, 70 and n = 2 the
                // thicknesses are 5, 10 and 5, which add up to z[0] - z[n] = 20.
                for (int32_t k = 0; k <= n; ++k) mid[size_t(k)] = (double(z[k]) + z[k + 1]) / 2.0;
                t[0] = z[0] - mid[0];
                for (int32_t k = 1; k < n; ++k) t[size_t(k)] = mid[size_t(k - 1)] - mid[size_t(k)];
                t[size_t(n)] = mid[size_t(n - 1)] - z[n];
                double tc = 0.0;
                double w = 0.0;
                for (int32_t k = 0; k <= n; ++k) {
                    // tc is the present vertical time and w the same sum weighted by the shares,
                    // which is how much the time changes per unit of sc.
                    tc += s[k] * t[size_t(k)];
                    w += u[size_t(k)] * s[k] * t[size_t(k)];
                }
                double tn = tc + scalar * f * p;
                const double lo = double(0.6f) * tc;
                const double hi = double(1.6f) * tc;
                // Keeps the new time between 0.6 and 1.6 times the old. The bounds are sorted
                // first, because a negative tc would swap them.
                tn = std::max(std::min(lo, hi), std::min(std::max(lo, hi), tn));
                // Solves tc + sc * w = tn. With tc = 20, w = 10, p = 8, scalar 1 and 50 percent,
                // tn is 24 and sc is 0.4, so the top slowness grows by a factor of 1.32. The
                // slowness clamp below can make the real change smaller.
                const double sc = (tn - tc) / w;
                // A column without thickness asks for no change.
                if (!std::isfinite(sc)) continue;
                for (int32_t k = 0; k <= n; ++k) {
                    const double ns = std::clamp((1.0 + sc * u[size_t(k)]) * s[k], minS, maxS);
                    layers[size_t(k)]->add(ix, iy, static_cast<float>(ns), 1.0f);
                }
                // Prints one sample column, at the 1001st accepted node, to keep the log short.
                if (++visited == 1001) {
                    std::cout << "update_UsingStatics_Depth " << " TC " << tc << " TN " << tn << " fraction " << f
                              << " p " << p << " scalar " << sc << std::endl;
                    for (int32_t k = 0; k <= n; ++k)
                        std::cout << "update_UsingStatics_Depth " << " z " << k << "   ps[z]   " << s[k]
                                  << "   pz[z]   " << z[k] << "   pm[z]   " << mid[size_t(k)] << "   pl[z]   "
                                  << t[size_t(k)] << "   pg[z]   " << u[size_t(k)] << std::endl;
                }
            }
        }
    }
    std::cout << "update_UsingStatics_Depth " << " min_pp " << minPP << " max_pp   " << maxPP << " min_p " << minP
              << " max_p   " << maxP << std::endl;
    if (visited == 0) {
        // Grids of no value would replace the slowness by zeros.
        std::cout << "Tools_VNS::update_UsingStatics no static fell on the model; Slowness unchanged" << std::endl;
        return;
    }
    const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    statics.set_mask(cover);
    const auto staticsGrid = statics.compute(10, true);
    staticsGrid->smooth_masked(std::max(1, radius), cover);
    // Stored under the statics column's own name. It holds the values as read from the tables,
    // without the average removed, and is smoothed even when radius is 0, unlike the levels below.
    m.grid_set(column, staticsGrid);
    std::cout << "update_UsingStatics_Depth " << " min " << staticsGrid->min() << "   max " << staticsGrid->max()
              << std::endl;
    std::vector<std::shared_ptr<Array_Float_2D>> fields;
    for (auto& layer : layers) {
        layer->set_mask(cover);
        fields.push_back(layer->compute(8, true));
        if (radius > 0) fields.back()->smooth_masked(radius, cover);
    }
    // The gridded levels replace the slowness outright, so columns that received no static take
    // the interpolated value as well. Nodes below level n keep theirs.
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            if (float* s = slowness->trace_data(i, j))
                for (int32_t k = 0; k <= n; ++k) s[k] = fields[size_t(k)]->get(i, j);
}

}  // namespace Tarnwick
