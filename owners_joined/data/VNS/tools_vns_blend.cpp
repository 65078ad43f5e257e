// Tools_VNS: blends of surface-wave, uphole and delay-time information into
// a VNS model.
#include "data/VNS/tools_vns.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Uphole/upholesurvey.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {
// Fills the columns of a 3D model from near-surface sources: two methods overwrite slowness with
// 1000 / velocity, one sets a per-layer blend weight, and one copies two map grids down whole
// columns. The four entry points treat missing input as nothing to do and return true, so false
// comes from a failed smoothing or save. Columns without the needed arrays are skipped. Only the
// surface-wave blend is threaded: its worker records share the model arrays but own disjoint sets
// of columns, and the caller joins the workers before it saves.
const char* kSource = "data/VNS/tools_vns";
constexpr const char* kBlendFunction = "BlendFunction";
constexpr const char* kAnisotropyPercent = "Anisotropy_Percent";
constexpr const char* kAnisotropyAzimuth = "Anisotropy_Azimuth";
}  // namespace

// Takes the first source that is set: an explicit count, then the machine callback, then the
// standard library. The result is held to 1..64, so 200 becomes 64, and the 0 that
// hardware_concurrency may return becomes 1, which keeps the modulo in run() valid.
int32_t Tools_VNS::blend_threads(const VNS_Dispatch& dispatch)
{
    const int64_t hardware = dispatch.hardware > 0 ? dispatch.hardware
                             : dispatch.machine   ? static_cast<int64_t>(dispatch.machine())
                                                  : static_cast<int64_t>(std::thread::hardware_concurrency());
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(hardware, 64)));
}

// Handles one stripe of columns. It writes slowness without a lock, which relies on each record
// having its own index under a common count. It may run on a worker or on the calling thread.
void VNS_BlendSWI_Thread::run()
{
    if (!grid || !results || !slowness || !nodeZ || !elevation || count < 1) return;
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const int32_t nz = std::min(slowness->length3(), nodeZ->length3());
    // The + 1 keeps the modulo below from dividing by zero on grids of fewer than 100 columns. A
    // 200 by 100 grid gives 201, so a message appears about once per percent.
    const int64_t every = static_cast<int64_t>(nx) * ny / 100 + 1;
    int64_t visited = 0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            // Counted before the stripe test, so record 0 reports progress through the whole grid
            // rather than through its own share.
            ++visited;
            if (index == 0 && visited % every == 0)
                std::cout << "VNS_BlendSWI_Thread::run() " << " percent "
                          << 100.0 * static_cast<double>(visited) / (static_cast<double>(nx) * ny) << std::endl;
            // Deals columns out along diagonals: with count 4, column (2, 3) belongs to index 1.
            // Each column has exactly one owner, so no two records write the same slowness trace.
            if ((i + j) % count != index) continue;
            float* s = slowness->trace_data(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            if (!s || !z) continue;
            const double x = grid->nodeX(i, j);
            const double y = grid->nodeY(i, j);
            // The elevation grid may be smaller than the model grid; columns beyond it use its
            // last row or column.
            const double surface = elevation->get(std::min(i, elevation->length1 - 1), std::min(j, elevation->length2 - 1));
            for (int32_t k = 0; k < nz; ++k) {
                const double d = surface - z[k];
                // Written as a negated comparison so that a NaN depth is skipped too. Nodes at or
                // below maxDepth keep their slowness, while nodes above the surface have a
                // negative depth and are still filled.
                if (!(d < maxDepth)) continue;
                // Depth is divided by the factor for the lookup and velocity is multiplied by it
                // on the way back. With a factor of 2, a model depth of 20 is looked up at 10, and
                // a result of 500 becomes 1000, stored as slowness 1.0.
                const double v = results->vp_at(x, y, d / unitFactor);
                s[k] = static_cast<float>(1000.0 / (v * unitFactor));
            }
        }
}

// Prepares one record per thread, starts them, waits, runs any stripe that got no thread, and then
// saves slowness. maxDepth is compared with model depths before any unit conversion.
bool Tools_VNS::blend_SWI(const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<SWI_Model>& swi,
                          const std::shared_ptr<SWI_Inversion_Results_Collection>& results, double maxDepth,
                          const VNS_Dispatch& dispatch)
{
    std::cout << "Tools_VNS::blend_SWI max_depth " << maxDepth << std::endl;
    if (!model || !model->grid() || !swi || !results || results->profile_count() < 1) return true;
    const int32_t n = blend_threads(dispatch);
    const auto begin = std::chrono::steady_clock::now();
    const auto elapsed = [&begin] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    const auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const auto elevation = model->grid_get(Hdr::Elevation);
    // Sized once and not resized while threads run, because each thread holds a raw pointer to its
    // element.
    std::vector<VNS_BlendSWI_Thread> records(static_cast<size_t>(n));
    for (int32_t t = 0; t < n; ++t) {
        auto& r = records[size_t(t)];
        r.model = model;
        r.index = t;
        r.count = n;
        r.unitFactor = swi->isFeet() ? swi->m_unit_factor : 1.0;
        r.maxDepth = maxDepth;
        // Each record gets its own clone of the results and its own copy of the grid, so those
        // lookups do not go through objects shared between threads. The three arrays below are
        // shared.
        r.results = results->clone();
        r.grid = std::make_shared<ModelGrid>(*model->grid());
        r.slowness = slowness;
        r.nodeZ = nodeZ;
        r.elevation = elevation;
        std::cout << "Tools_VNS::blend_SWI create thread " << t <<  << elapsed() << std::endl;
    }
    std::cout << "Tools_VNS::blend_SWI all threads " << elapsed() << std::endl;
    std::vector<std::thread> threads;
    std::vector<int32_t> onCaller;
    for (int32_t t = 0; t < n; ++t) {
        VNS_BlendSWI_Thread* record = &records[size_t(t)];
        // A refusal from the callback follows the same path as a failed thread start, so the
        // fallback can be exercised without exhausting the system.
        bool started = !(dispatch.refuseStart && dispatch.refuseStart(t));
        if (started) {
            try {
                // If the thread constructor throws, nothing is added to the vector, so the join
                // loop meets only threads that really started.
                threads.emplace_back([record] { record->run(); });
            } catch (const std::system_error&) {
                started = false;
            }
        }
        if (!started) onCaller.push_back(t);
        std::cout << "Tools_VNS::blend_SWI start thread " << t <<  << elapsed() << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::cout << "Tools_VNS::blend_SWI started all thread " << elapsed() << std::endl;
    // The joins must come before the fallback, the clearing of the records and the save, since
    // workers use the records and write slowness until they end.
    for (auto& t : threads) t.join();
    if (!onCaller.empty()) {
        VELMORA_REPORT("Tools_VNS::blend_SWI: " + std::to_string(onCaller.size()) +
                       " threads could not start; ran their columns in turn");
        // A stripe that got no thread would otherwise keep its old slowness in a diagonal pattern
        // across the model, so it is run here, one stripe after another.
        for (int32_t t : onCaller) records[size_t(t)].run();
    }
    records.clear();
    return model->threeD_save(Hdr::Slowness);
}

// Overwrites slowness from the top node down to lastNode, inclusive, with velocities the survey
// gives for each position and depth. Deeper nodes are left as they were.
bool Tools_VNS::blend_UpholeSurvey(const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<UpholeSurvey>& survey,
                                   int32_t lastNode, double radius)
{
    if (!model || !model->grid() || !survey || survey->count() < 1) return true;
    const auto grid = model->grid();
    const auto slowness = model->threeD_Get(Hdr::Slowness);
    const auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    const auto elevation = model->grid_get(Hdr::Elevation);
    const int32_t nz = std::min({model->m_nodeCountZ, slowness->length3(), nodeZ->length3()});
    // lastNode is raised to at least 1 and then limited to the nodes the arrays hold. With 20
    // nodes, 0 becomes 1 and 50 becomes 19; with a single node the result is 0.
    const int32_t last = std::min(nz - 1, std::max(1, std::min(model->m_nodeCountZ - 1, lastNode)));
    // Every uphole's velocity curve, as the uphole windows show it.
    for (const auto& location : survey->m_locations)
        if (location) location->compMethod1(3.0, 100);
    double sum = 0.0;
    // Starts just above zero so that the average printed below is 0 rather than 0/0 when no column
    // was usable.
    double count = 1e-12;
    for (int32_t i = 0; i < grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < grid->nodeCountY(); ++j) {
            float* s = slowness->trace_data(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            if (!s || !z) continue;
            const double e = elevation->get(std::min(std::max(i, 0), elevation->length1 - 1),
                                            std::min(std::max(j, 0), elevation->length2 - 1));
            const double x = grid->nodeX(i, j);
            const double y = grid->nodeY(i, j);
            for (int32_t k = 0; k <= last; ++k) {
                // Nodes at or above the surface are sampled at depth 0.1, so the survey is not
                // asked for a zero or negative depth.
                const double d = std::max(0.1, e - z[k]);
                const double v = survey->velocity_blend(x, y, d, radius);
                if (!std::isfinite(d) || !std::isfinite(v))
                    std::cout << "Tools_VNS::blend_UpholeSurvey BAD" << " depth " << d << " upholeV " << v
                              << std::endl;
                s[k] = static_cast<float>(1000.0 / v);
                sum += v;
                count += 1.0;
            }
        }
    std::cout << "Tools_VNS::blend_UpholeSurvey" << " avg " << sum / count << " sum1 " << sum << " sum2 " << count
              << std::endl;
    slowness->checkForCrap("Tools_VNS::blend_UpholeSurvey ", 0.1f);
    slowness->printRanges(Hdr::Slowness);
    return model->threeD_saveAll();
}

// Sets the blend function of each node to the weight of the delay-time layer it lies in.
// weights[0] is for nodes above the first refractor and weights[r] for those below refractor r,
// hence one more weight than refractors.
bool Tools_VNS::blend_UseDT(const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<Model_DT>& dt,
                            const std::vector<double>& weights, bool inside, bool outside,
                            const std::shared_ptr<Polygon>& polygon)
{
    std::cout << "Tools_VNS::blend_UseDT " << std::endl;
    if (!model || !model->grid() || !dt) return true;
    const int32_t refractors = dt->refractor_count();
    if (refractors < 1) return true;
    std::cout << "Tools_VNS::blend_UseDT numRefractors " << refractors << std::endl;
    if (weights.size() < static_cast<size_t>(refractors) + 1) {
        VELMORA_REPORT("Tools_VNS::blend_UseDT " + std::to_string(weights.size()) + " weights for " +
                       std::to_string(refractors + 1) + " layers; nothing changed");
        return true;
    }
    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    // Indexed by refractor number from 1; slot 0 stays null and must not be passed to zAt.
    std::vector<std::shared_ptr<Array_Float_2D>> Z(static_cast<size_t>(refractors) + 1);
    for (int32_t r = 1; r <= refractors; ++r) {
        Interpolator_EmptyGrid interp(nx, ny, true);
        Z[size_t(r)] = interp.compute_model_grid(grid, DT_Strings::instance().name(4, r), dt->table_shot(),
                                                 dt->table_station(), 20);
    }
    std::cout << "Tools_VNS::blend_UseDT listZ " << refractors << std::endl;
    // Without a polygon, or with neither flag set, the whole grid is changed.
    const bool filter = polygon && (inside || outside);
    const auto blend = model->threeD_Get(kBlendFunction);
    const auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    const int32_t nz = std::min(blend->length3(), nodeZ->length3());
    auto zAt = [&](int32_t r, int32_t i, int32_t j) {
        auto& g = *Z[size_t(r)];
        return g.get(std::min(i, g.length1 - 1), std::min(j, g.length2 - 1));
    };
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (filter) {
                const bool in = polygon->isInside(grid->nodeX(i, j), grid->nodeY(i, j));
                // When both flags are set, outside wins and columns inside the polygon are
                // skipped.
                if (outside ? in : !in) continue;
            }
            float* b = blend->trace_data(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            if (!b || !z) continue;
            for (int32_t k = 0; k < nz; ++k) {
                // Settles the two open ends, and the loop then replaces the choice where two
                // horizons bracket the node. With horizons at 100 and 50, z = 120 gives layer 0,
                // 70 gives 1 and 40 gives 2. A node exactly at 50 starts as 2 but ends as 1,
                // because both comparisons include equality.
                int32_t layer = z[k] <= zAt(refractors, i, j) ? refractors : 0;
                for (int32_t m = 1; m <= refractors - 1; ++m)
                    if (zAt(m, i, j) >= z[k] && z[k] >= zAt(m + 1, i, j)) layer = m;
                b[k] = static_cast<float>(weights[size_t(layer)]);
            }
        }
    // Smoothing softens the steps between layers and has to precede the saves; if it fails,
    // neither save is attempted.
    return update_SmoothRadius(model, 1, 1, kBlendFunction) && model->threeD_saveAll() &&
           model->threeD_save(kBlendFunction);
}

// Copies the percent and azimuth grids of one refractor into the model, constant down each column.
// Both grids must exist, otherwise neither array is changed.
bool Tools_VNS::importDelayTimeAnisotropy(const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<Model_DT>& dt,
                                          int32_t refractor)
{
    if (!model || !model->grid() || !dt || !dt->grid()) return true;
    const std::string pName = DT_Strings::instance().name(2, refractor);
    const std::string aName = DT_Strings::instance().name(3, refractor);
    if (!dt->grid_exists(pName) || !dt->grid_exists(aName)) return true;
    const auto percent = dt->grid_get(pName);
    const auto azimuth = dt->grid_get(aName);
    const ModelGrid& g = *model->grid();
    const ModelGrid& d = *dt->grid();
    const double s = d.nodeSpacingH();
    const double ux = s * std::cos(d.angle());
    const double uy = s * std::sin(d.angle());
    const auto outP = model->threeD_Get(kAnisotropyPercent);
    const auto outA = model->threeD_Get(kAnisotropyAzimuth);
    for (int32_t i = 0; i < g.nodeCountX(); ++i)
        for (int32_t j = 0; j < g.nodeCountY(); ++j) {
            float* p = outP->trace_data(i, j);
            float* a = outA->trace_data(i, j);
            if (!p) continue;
            const double x = g.nodeX(i, j) - d.originX();
            const double y = g.nodeY(i, j) - d.originY();
            // Projects the offset from the delay-time origin onto that grid's rotated axes, in
            // units of its node spacing. With spacing 50, angle 0 and an offset of (120, 75), this
            // gives 2.4 and 1.5, which truncate to cell (2, 1).
            const double fi = (x * ux + y * uy) / (s * s);
            const double fj = (y * ux - x * uy) / (s * s);
            const auto clampTo = [](double f, int32_t n) {
                // The negated test also sends NaN to index 0. Positions off the grid take the
                // value at its nearest edge.
                if (!(f > 0.0)) return 0;
                return static_cast<int32_t>(std::min(f, static_cast<double>(n - 1)));
            };
            const int32_t ci = clampTo(fi, percent->length1);
            const int32_t cj = clampTo(fj, percent->length2);
            const float vp = percent->get(ci, cj);
            const float va = azimuth->get(std::min(ci, azimuth->length1 - 1), std::min(cj, azimuth->length2 - 1));
            for (int32_t k = 0; k < outP->length3(); ++k) p[k] = vp;
            if (a)
                for (int32_t k = 0; k < outA->length3(); ++k) a[k] = va;
        }
    return model->threeD_saveAll();
}

}  // namespace Tarnwick
