// Tools_VNS: conversions between slowness and density (Gardner), delay-time
// layer velocities, and shear-wave relations.
#include "data/VNS/tools_vns.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/math.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Converts between model properties node by node, using power laws fitted or applied in log space
// and layer velocities gridded from delay-time tables. The methods fetch named arrays from the
// model, walk them with forNodes and reach values through node, which tolerates absent columns.
// Velocity is formed as 1000 / slowness where needed, and two of the three slowness and density
// conversions that go through UsableNodes also print progress. The density, slowness and
// alpha/beta methods save their results, while the shear methods leave theirs in the model arrays
// for the caller to save.
constexpr const char* kDensity = "Density";

// Only the name is replaced: a request for velocity fetches the slowness array, and no value is
// converted here.
std::string stored(const std::string& name) { return name == Hdr::Velocity ? std::string(Hdr::Slowness) : name; }

// Every node of every column that holds the source array: f(i, j, k).
template <typename F>
void forNodes(TomoVNS& model, const std::shared_ptr<Partial3D_Float>& source, F&& f)
{
    const auto grid = model.grid();
    if (!grid || !source) return;
    // Bounded by the source array alone. Other arrays used in the callback may be shorter or lack
    // the column, which is why callbacks go through node() or check for themselves.
    const int32_t nz = std::min(model.m_nodeCountZ, source->length3());
    for (int32_t i = 0; i < grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < grid->nodeCountY(); ++j)
            if (source->trace_if_present(i, j))
                for (int32_t k = 0; k < nz; ++k) f(i, j, k);
}

// Value of a node, 0 where the array has no column or is shorter.
inline float& node(const std::shared_ptr<Partial3D_Float>& a, int32_t i, int32_t j, int32_t k)
{
    static thread_local float scratch = 0.0f;
    float* c = a->trace_data(i, j);
    if (!c || k >= a->length3()) {
        scratch = 0.0f;
        return scratch;
    }
    return c[k];
}

// Puts a converted value into a node when the node can hold it; counts the
// nodes kept as they were, printed once under `who` when the counter goes.
class UsableNodes {
public:
    // Keeps the pointer, not a copy, so the text must outlive the object; callers here pass
    // literals.
    explicit UsableNodes(const char* who) : m_who(who) {}
    // The report depends on scope. Callers open an inner block around the loop so the count is
    // printed before they go on to smooth or save.
    ~UsableNodes()
    {
        if (m_kept > 0) std::cout << m_who << " nodes kept for values that cannot be used " << m_kept << std::endl;
    }
    // A copy would carry the count along and print it a second time.
    UsableNodes(const UsableNodes&) = delete;
    UsableNodes& operator=(const UsableNodes&) = delete;
    void put(float& node, double value)
    {
        // The test is made on the double, before narrowing to float. A rejected value leaves the
        // earlier content of the node in place.
        if (Tools_VNS::usable_value(value)) node = static_cast<float>(value);
        else ++m_kept;
    }

private:
    const char* m_who;
    int64_t m_kept = 0;
};

}  // namespace

// Applies density = alpha * V^beta with V = 1000 / slowness, evaluated through logarithms. For
// alpha 0.31, beta 0.25 and slowness 0.5, V is 2000 and the density about 2.07. Alpha must be
// positive for its logarithm to be finite.
bool Tools_VNS::computeDensityUsingGardner(const std::shared_ptr<TomoVNS>& model, double alpha, double beta)
{
    if (!model) return true;
    std::cout << "Tools_VNS::computeDensityUsingGardner" << std::endl;
    const auto s = model->threeD_Get(Hdr::Slowness);
    const auto density = model->threeD_Get(kDensity);
    int32_t lastRow = -1;
    {
        UsableNodes nodes("Tools_VNS::computeDensityUsingGardner");
        forNodes(*model, s, [&](int32_t i, int32_t j, int32_t k) {
            // forNodes has i as its outer loop, so comparing with the previous row prints once for
            // each tenth row instead of once per node.
            if (i != lastRow && i % 10 == 0) std::cout << "Tools_VNS::computeDensityUsingGardner " << i << std::endl;
            lastRow = i;
            nodes.put(node(density, i, j, k), std::exp(std::log(1000.0 / node(s, i, j, k)) * beta + std::log(alpha)));
        });
    }
    std::cout << "Tools_VNS::computeDensityUsingGardner done" << std::endl;
    return model->threeD_saveAll();
}

// Builds a weight per depth node by linear interpolation between four percentages. The outer two
// are pinned to the first and last node, and nodes[1] and nodes[2] place the inner two. With nz =
// 11, inner nodes 3 and 7 and percentages 0, 20, 60, 100, node 1 gets 0.067, node 5 gets 0.4 and
// node 9 gets 0.867.
std::vector<float> Tools_VNS::gardner_fractions(int32_t nz, const int32_t nodes[4], const double percents[4])
{
    std::vector<float> f(static_cast<size_t>(std::max(nz, 0)), 1.0f);
    if (nz < 1) return f;
    const double p1 = percents[0], p2 = percents[1], p3 = percents[2], p4 = percents[3];
    // Keeping c2 at 1 or more and c3 at nz - 2 or less leaves the divisors c2 and nz - 1 - c3 at
    // least 1 wherever they are used.
    const int32_t c2 = std::max(1, nodes[1]);
    const int32_t c3 = std::min(nodes[2], nz - 2);
    for (int32_t k = 0; k < nz; ++k) {
        double v = 100.0;
        // The last node is tested first, so a model with a single node takes the fourth
        // percentage.
        if (k == nz - 1)
            v = p4;
        else if (k == c3)
            v = p3;
        else if (k == c2)
            v = p2;
        else if (k == 0)
            v = p1;
        if (0 < k && k < c2)
            v = p1 + (p2 - p1) * k / c2;
        else if (c2 < k && k < c3)
            v = p2 + (k - c2) * (p3 - p2) / (c3 - c2);
        // Runs after the other two ramps, so if the inner nodes are given in crossed order this
        // ramp decides for nodes below c3.
        if (c3 < k && k < nz - 1) v = p3 + (k - c3) * (p4 - p3) / (nz - 1 - c3);
        f[size_t(k)] = static_cast<float>(v * 0.01);
    }
    return f;
}

// Inverts the density relation to get a velocity, then mixes its slowness with the present one by
// the depth fractions: 0 keeps the old value and 1 replaces it. Beta must not be 0, since it is a
// divisor.
bool Tools_VNS::computeSlownessUsingGardner(const std::shared_ptr<TomoVNS>& model, double alpha, double beta,
                                            const int32_t nodes[4], const double percents[4])
{
    if (!model) return true;
    const auto s = model->threeD_Get(Hdr::Slowness);
    const auto density = model->threeD_Get(kDensity);
    // Has as many entries as the model has depth nodes, and forNodes never goes beyond that count,
    // so f[k] stays in range. It must be computed here because the counter declared below hides
    // the nodes parameter.
    const auto f = gardner_fractions(model->m_nodeCountZ, nodes, percents);
    for (size_t k = 0; k < f.size(); ++k)
        std::cout << "Tools_VNS::computeSlownessUsingGardner " << k <<  << f[k] << std::endl;
    {
        UsableNodes nodes("Tools_VNS::computeSlownessUsingGardner");
        forNodes(*model, s, [&](int32_t i, int32_t j, int32_t k) {
            const double vg = std::exp((std::log(node(density, i, j, k)) - std::log(alpha)) / beta);
            float& sk = node(s, i, j, k);
            // The mix is linear in slowness, not in velocity. With fraction 0.25, an old slowness
            // of 0.5 and vg = 2500, the new value is 0.75 * 0.5 + 0.25 * 0.4 = 0.475.
            nodes.put(sk, (1.0 - f[size_t(k)]) * sk + (1000.0 / vg) * f[size_t(k)]);
        });
    }
    return model->threeD_saveAll();
}

// Finds alpha and beta per node by solving for one while the other is held, in two passes.
// Clipping and smoothing follow each solve, so the final pair fits the density approximately
// rather than exactly. The suffix selects which pair of output arrays is filled.
bool Tools_VNS::computeGardnerAlphaBeta(const std::shared_ptr<TomoVNS>& model, double initialBeta, double minAlpha,
                                        double maxAlpha, double minBeta, double maxBeta, const std::string& suffix)
{
    if (!model) return true;
    const auto s = model->threeD_Get(Hdr::Slowness);
    const auto density = model->threeD_Get(kDensity);
    const auto A = model->threeD_Get("Gardner_Alpha" + suffix);
    const auto B = model->threeD_Get("Gardner_Beta" + suffix);
    // The first solve for alpha reads beta, so beta needs its starting value before the loop.
    B->fill(static_cast<float>(initialBeta));
    const double c = (minAlpha + maxAlpha) / 2.0;
    for (int32_t g = 1; g <= 2; ++g) {
        // The first pass confines alpha to a quarter of its range around the middle, and the
        // second allows all of it. For limits 0.2 and 0.4 that means 0.275..0.325, then 0.2..0.4.
        const double h = (maxAlpha - minAlpha) / 2.0 * (g == 1 ? 0.25 : 1.0);
        forNodes(*model, s, [&](int32_t i, int32_t j, int32_t k) {
            node(A, i, j, k) = static_cast<float>(
                std::exp(std::log(node(density, i, j, k)) - node(B, i, j, k) * std::log(1000.0 / node(s, i, j, k))));
        });
        A->clip(static_cast<float>(c - h), static_cast<float>(c + h));
        // The smoothing radius drops from 10 to 5 in the second pass, so broad trends settle
        // before finer detail.
        A->smooth(10 / g);
        forNodes(*model, s, [&](int32_t i, int32_t j, int32_t k) {
            // Uses the alpha just clipped and smoothed, so beta takes up the misfit that this left
            // behind.
            node(B, i, j, k) = static_cast<float>((std::log(node(density, i, j, k)) - std::log(node(A, i, j, k))) /
                                                  std::log(1000.0 / node(s, i, j, k)));
        });
        B->clip(static_cast<float>(minBeta), static_cast<float>(maxBeta));
        B->smooth(10 / g);
    }
    return model->threeD_saveAll();
}

// Writes 1000 / velocity of the delay-time layer holding each node. Mode 0 changes nodes above and
// below the first refractor, mode 1 those above it and mode 2 those below it. Positive horizontal
// and vertical values add smoothing before the save.
bool Tools_VNS::computeSlownessUsingDT(const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<Model_DT>& dt,
                                       int32_t horizontal, int32_t vertical, int32_t mode)
{
    std::cout << "Tools_VNS::computeSlownessUsingDT " << std::endl;
    if (!model || !model->grid() || !dt) return true;
    const int32_t R = dt->refractor_count();
    if (R < 1) return true;
    std::cout << "Tools_VNS::computeSlownessUsingDT numRefractors " << R << std::endl;
    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const DT_Strings& names = DT_Strings::instance();
    auto gridded = [&](int32_t key, int32_t layer, int32_t radius) {
        Interpolator_EmptyGrid interp(nx, ny, true);
        return interp.compute_model_grid(grid, names.name(key, layer), dt->table_shot(), dt->table_station(), radius);
    };
    const auto v0 = gridded(1, 0, 20);
    // Serves the message below and does not enter the conversion.
    float largest = v0->get(0, 0);
    for (int32_t i = 0; i < v0->length1; ++i)
        for (int32_t j = 0; j < v0->length2; ++j) largest = std::max(largest, v0->get(i, j));
    std::cout << "Tools_VNS::computeSlownessUsingDT arrayV0 " << largest << std::endl;
    std::vector<std::shared_ptr<Array_Float_2D>> V(static_cast<size_t>(R) + 1);
    std::vector<std::shared_ptr<Array_Float_2D>> Z(static_cast<size_t>(R) + 1);
    for (int32_t r = 1; r <= R; ++r) {
        V[size_t(r)] = gridded(1, r, 4);
        // Smooths the layer velocities before they are assigned to nodes; the finished slowness is
        // smoothed again later with the same radius.
        if (horizontal > 0) V[size_t(r)]->smooth(horizontal);
        Z[size_t(r)] = gridded(4, r, 4);
    }
    std::cout << "Tools_VNS::computeSlownessUsingDT listZ " << R << std::endl;
    auto read = [](Array_Float_2D& g, int32_t i, int32_t j) {
        return g.get(std::min(std::max(i, 0), g.length1 - 1), std::min(std::max(j, 0), g.length2 - 1));
    };
    const auto s = model->threeD_Get(Hdr::Slowness);
    const auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    // A velocity gridded as 0 (0 in the tables, or no value near the node)
    // would give an infinite slowness.
    {
        UsableNodes nodes("Tools_VNS::computeSlownessUsingDT");
        forNodes(*model, s, [&](int32_t i, int32_t j, int32_t k) {
            const float* zc = nodeZ->trace_if_present(i, j);
            if (!zc || k >= nodeZ->length3()) return;
            const float z = zc[k];
            double v = 0.0;
            if (z > read(*Z[1], i, j)) {
                if (mode >= 2) return;
                v = read(*v0, i, j);
            } else {
                if (mode != 0 && mode != 2) return;
                // Starts from the deepest layer or v0, then takes the layer whose horizons bracket
                // the node. With horizons at 100 and 50, z = 70 takes V[1]; if that is 2500, the
                // slowness is 0.4. A node exactly on the deepest horizon ends up with the layer
                // above it when there are two or more refractors.
                v = z <= read(*Z[size_t(R)], i, j) ? read(*V[size_t(R)], i, j) : read(*v0, i, j);
                for (int32_t m = 1; m <= R - 1; ++m)
                    if (read(*Z[size_t(m)], i, j) >= z && z >= read(*Z[size_t(m + 1)], i, j))
                        v = read(*V[size_t(m)], i, j);
            }
            nodes.put(node(s, i, j, k), 1000.0 / v);
        });
    }
    // A failed smoothing returns before the save, although the array in the model has already been
    // changed.
    if (horizontal > 0 && !update_SmoothRadius(model, horizontal, horizontal, Hdr::Slowness)) return false;
    if (vertical > 0 &&
        !update_SmoothVLayers(model, false, nullptr, Hdr::Slowness, 0, model->m_nodeCountZ, vertical, 1.0f))
        return false;
    std::cout << "Tools_VNS::computeSlownessUsingDT save " << std::endl;
    return model->threeD_save(Hdr::Slowness);
}

// Fits P = alpha * S^beta with both coefficients varying by node. One global line fit supplies the
// start, then twelve damped rounds adjust alpha and beta in turn with smoothing between them.
// Shear_Error ends up holding the signed misfit of the last round.
void Tools_VNS::shear_ab(const std::shared_ptr<TomoVNS>& model, const std::string& pName, const std::string& sName,
                         const std::string& alphaName, const std::string& betaName)
{
    if (!model) return;
    const auto P = model->threeD_Get(pName);
    const auto S = model->threeD_Get(stored(sName));
    const auto alpha = model->threeD_Get(stored(alphaName));
    const auto beta = model->threeD_Get(stored(betaName));
    const auto error = model->threeD_Get("Shear_Error");
    LineFit lineAll;
    forNodes(*model, P, [&](int32_t i, int32_t j, int32_t k) {
        // These limits keep both logarithms finite and stop extreme pairs from steering the global
        // fit: a P value of 50 counts as 100, and its S value is then held within 10..1000.
        const double vp = std::max(100.0, static_cast<double>(node(P, i, j, k)));
        const double vs = std::min(10.0 * vp, std::max(0.1 * vp, static_cast<double>(node(S, i, j, k))));
        lineAll.add(std::log(vs), std::log(vp));
    });
    // The line is ln P against ln S, so its intercept is ln alpha and its slope is beta.
    alpha->fill(static_cast<float>(std::exp(lineAll.b())));
    beta->fill(static_cast<float>(lineAll.a()));
    std::cout << "Tools_VNS::shear_ab lineAll->a() " << lineAll.a() << std::endl;
    std::cout << "Tools_VNS::shear_ab exp(lineAll->b()) " << std::exp(lineAll.b()) << std::endl;
    std::cout << "Tools_VNS::shear_ab lineAll->b() " << lineAll.b() << std::endl;
    for (int32_t it = 0; it < 12; ++it) {
        // The last four rounds take smaller steps with a smaller smoothing radius, letting local
        // detail settle after the broad fit.
        const double d = it < 8 ? 0.2 : 0.15;
        const int32_t radius = it < 8 ? 4 : 3;
        forNodes(*model, P, [&](int32_t i, int32_t j, int32_t k) {
            // The limit is applied with 1.1 as the first argument of max, so a NaN, for instance
            // from 0 / 0, becomes 1.1 instead of spreading through the smoothing.
            const double a1 = std::min(3.5, std::max<double>(1.1, node(P, i, j, k) / std::pow(node(S, i, j, k), node(beta, i, j, k))));
            float& a = node(alpha, i, j, k);
            // Moves part of the way to the new estimate: from 2.0 towards 3.0 with d = 0.2 gives
            // 2.2.
            a = static_cast<float>(a + (a1 - a) * d);
        });
        alpha->clip(1.1f, 3.5f);
        alpha->smooth(radius);
        forNodes(*model, P, [&](int32_t i, int32_t j, int32_t k) {
            // Reads the alpha already updated and smoothed in this round, so the order of the two
            // solves matters.
            const double b1 = std::min(
                1.4, std::max<double>(0.9, (std::log(node(P, i, j, k)) - std::log(node(alpha, i, j, k))) /
                                       std::log(node(S, i, j, k))));
            float& b = node(beta, i, j, k);
            b = static_cast<float>(b + (b1 - b) * d);
        });
        beta->clip(0.9f, 1.4f);
        beta->smooth(radius);
        double sum = 0.0;
        double count = 0.0;
        forNodes(*model, P, [&](int32_t i, int32_t j, int32_t k) {
            const double e = node(alpha, i, j, k) * std::pow(node(S, i, j, k), node(beta, i, j, k)) - node(P, i, j, k);
            node(error, i, j, k) = static_cast<float>(e);
            sum += std::fabs(e);
            count += 1.0;
        });
        std::cout << "Tools_VNS::shear_ab iter " << it << " error " << sum / (1e-10 + count) << std::endl;
    }
}

// Derives the ratio from the two wave velocities, so P and S must be in the same units. For 2000
// and 1000 it is 2e6 / 6e6 = 0.333.
void Tools_VNS::poissonsRatio(const std::shared_ptr<TomoVNS>& model, const std::string& pName,
                              const std::string& sName, float minimum, float maximum)
{
    if (!model) return;
    const auto P = model->threeD_Get(pName);
    const auto S = model->threeD_Get(stored(sName));
    const auto out = model->threeD_Get("Poissons_Ratio");
    forNodes(*model, P, [&](int32_t i, int32_t j, int32_t k) {
        const double vp = node(P, i, j, k);
        const double vs = node(S, i, j, k);
        const double q = vp * vp - 2.0 * vs * vs;
        // A positive q means P squared exceeds twice S squared, so the divisor is positive too.
        // Otherwise, including when both are 0, the value 0.1 is used and still passes through the
        // limits below.
        const double ratio = q > 0.0 ? q / (2.0 * (vp * vp - vs * vs)) : 0.1;
        node(out, i, j, k) = std::min(maximum, std::max(minimum, static_cast<float>(ratio)));
    });
}

void Tools_VNS::shearRatio(const std::shared_ptr<TomoVNS>& model, const std::string& pName, const std::string& sName,
                           const std::string& outputName)
{
    if (!model) return;
    const auto P = model->threeD_Get(pName);
    const auto S = model->threeD_Get(stored(sName));
    const auto out = model->threeD_Get(stored(outputName));
    forNodes(*model, P, [&](int32_t i, int32_t j, int32_t k) {
        // With the same limits as the global fit in shear_ab, the stored ratio stays within
        // 0.1..10. P = 2000 with S = 100 uses 200 and gives 10, as does an absent S column, which
        // reads as 0.
        const double vp = std::max(100.0, static_cast<double>(node(P, i, j, k)));
        const double vs = std::min(10.0 * vp, std::max(0.1 * vp, static_cast<double>(node(S, i, j, k))));
        node(out, i, j, k) = static_cast<float>(vp / vs);
    });
}

}  // namespace Tarnwick
