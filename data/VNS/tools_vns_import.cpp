// Tools_VNS: node values imported from outside volumes (SEG-Y, 3-D point
// interpolators) and synthetic uphole surveys computed through the model.
#include "data/VNS/tools_vns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tools_vns";

// More synthetic uphole locations than this are refused (a spacing far too
// small for the survey).
constexpr double kMaxUpholeLocations = 1e7;

}  // namespace

// ============================================================================
// SEG-Y volume
// ============================================================================

bool Tools_VNS::importSegyVolume(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                 const std::shared_ptr<InterpSegy3D>& interpolator, int32_t firstLayer,
                                 int32_t lastLayer)
{
    // Writes one value per covered node into layers firstLayer to lastLayer of the named volume.
    // Missing input is a failure here, while both interpolate3D overloads return true for it.
    if (!model || !model->grid() || !interpolator) return false;
    Stopwatch watch;
    const auto grid = model->grid();
    const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    // Both maps restart from zero, so nothing from an earlier import stays in them.
    model->grid_get("InterpFold")->fill(0.0f);
    model->grid_get("InterpWeight")->fill(0.0f);
    const int32_t nz = std::max(1, model->m_nodeCountZ);
    // Out-of-range layers are pulled into the model and at least one layer is left. With 10
    // layers, -3 to 20 becomes 0 to 9, and 5 to 2 becomes 5 to 5.
    const int32_t first = std::min(nz - 1, std::max(0, firstLayer));
    const int32_t last = std::min(nz - 1, std::max(lastLayer, first));
    std::vector<std::shared_ptr<Array_Float_2D>> layers;
    // Entry 0 belongs to layer `first`, not to layer 0; the results are later read with the same
    // shift, k - first.
    for (int32_t k = first; k <= last; ++k) layers.push_back(model->threeD_layerMap(Hdr::NodeZ, k));
    elapsed_print_millisec(watch, "create node z arrays", true);
    // The model holds slowness, so an import under the velocity name is converted and goes into
    // the slowness volume, which is also the one saved at the end.
    const bool velocity = name == Hdr::Velocity;
    const std::string target = velocity ? std::string(Hdr::Slowness) : name;
    interpolator->grid_layers(grid, layers);
    elapsed_print_millisec(watch, "generate_model_grid", true);
    const auto& fields = interpolator->layer_results();
    const auto array = model->threeD_Get(target);
    int64_t kept = 0;
    for (int32_t k = first; k <= last; ++k) {
        const size_t f = static_cast<size_t>(k - first);
        // A layer without a result is passed over and its nodes keep their old values.
        if (f >= fields.size() || !fields[f]) continue;
        Array_Float_2D& field = *fields[f];
        if (field.length1 < 1 || field.length2 < 1 || k >= array->length3()) continue;
        for (int32_t i = 0; i < std::min(grid->nodeCountX(), array->length1()); ++i)
            for (int32_t j = 0; j < std::min(grid->nodeCountY(), array->length2()); ++j) {
                if (!cover->get(i, j)) continue;
                float* column = array->trace_if_present(i, j);
                if (!column) continue;
                // A field smaller than the grid repeats its last row and column; a 1 x 1 field
                // gives the whole layer one value.
                const float value = field.get(std::min(i, field.length1 - 1), std::min(j, field.length2 - 1));
                // 1000 / value would give an infinite or negative slowness.
                if (velocity ? !usable_value(value) : !std::isfinite(value)) {
                    ++kept;
                    continue;
                }
                column[k] = velocity ? 1000.0f / value : value;
            }
    }
    if (kept > 0)
        std::cout << "Tools_VNS::importSegyVolume nodes kept for values that cannot be used " << kept << std::endl;
    elapsed_print_millisec(watch, "to output", true);
    // The volume is written only if the model itself was saved first.
    return model->save() && model->threeD_save(target);
}

// ============================================================================
// 3-D interpolators
// ============================================================================

bool Tools_VNS::interpolate3D(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                              const std::shared_ptr<Interpolator3D>& interpolator, int32_t layer1, int32_t layer2)
{
    // With nothing to work on, the call succeeds without saving.
    if (!model || !model->grid() || !interpolator) return true;
    const auto grid = model->grid();
    const int32_t nz = std::max(1, model->m_nodeCountZ);
    // Unlike importSegyVolume, a reversed range is left empty: layers 5 to 2 change no node,
    // though the volume is still saved.
    const int32_t first = std::max(0, layer1);
    const int32_t last = std::min(nz - 1, layer2);
    std::cout << "Tools_VNS::interpolate3D() " << " name " << name << " layer1 " << first << " layer2 " << last
              << std::endl;
    const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    // Values go into the named volume as the interpolator returns them. The conversion from
    // velocity to slowness exists only in the overload that selects by depth.
    const auto array = model->threeD_Get(name);
    const auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    const int32_t nx = grid->nodeCountX();
    // The smallest of the three sizes bounds k, so neither v[k] nor z[k] is read or written past
    // its column when the volumes differ in depth.
    const int32_t depth = std::min({nz, array->length3(), nodeZ->length3()});
    for (int32_t i = 0; i < nx; ++i) {
        if (i % 40 == 0) std::cout << "Tools_VNS::interpolate3D " << i << " " << nx << std::endl;
        for (int32_t j = 0; j < grid->nodeCountY(); ++j) {
            if (!cover->get(i, j) || last < first) continue;
            float* v = array->trace_if_present(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            if (!v || !z) continue;
            const double x = grid->nodeX(i, j);
            const double y = grid->nodeY(i, j);
            for (int32_t k = first; k <= last && k < depth; ++k)
                v[k] = static_cast<float>(interpolator->interpolate(x, y, z[k], 2.0));
        }
    }
    return model->threeD_save(name);
}

bool Tools_VNS::interpolate3D(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                              const std::shared_ptr<Interpolator3D>& interpolator, bool above, bool below,
                              double depth)
{
    // Selects nodes by their depth below the top node of their own column, so the limit follows
    // the surface instead of a fixed layer or elevation.
    if (!model || !model->grid() || !interpolator) return true;
    const auto grid = model->grid();
    const bool velocity = name == Hdr::Velocity;
    const std::string target = velocity ? std::string(Hdr::Slowness) : name;
    const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    const auto array = model->threeD_Get(target);
    const auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    const int32_t nx = grid->nodeCountX();
    const int32_t nz = std::min({std::max(1, model->m_nodeCountZ), array->length3(), nodeZ->length3()});
    for (int32_t i = 0; i < nx; ++i) {
        if (i % 10 == 0) std::cout << "Tools_VNS::interpolate3D " << i << " " << nx << std::endl;
        for (int32_t j = 0; j < grid->nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            float* v = array->trace_if_present(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            if (!v || !z) continue;
            const double x = grid->nodeX(i, j);
            const double y = grid->nodeY(i, j);
            const double t = z[0];
            for (int32_t k = 0; k < nz; ++k) {
                const double d = t - z[k];
                // d is positive downward: a top at 100 and a node at 70 give d = 30, which `above`
                // accepts for depth 50 and `below` does not. A node exactly at the limit is taken
                // by either flag, both flags together take the whole column, and with neither flag
                // nothing changes.
                if (!((above && depth >= d) || (below && depth <= d))) continue;
                const double value = interpolator->interpolate(x, y, z[k], 2.0);
                // The floor of 100 keeps zero and negative velocities out of the division and
                // limits slowness to 10: a value of 50 is stored as 10, a value of 2000 as 0.5. A
                // NaN also ends up at the floor, because std::max returns its first argument when
                // the comparison fails.
                v[k] = static_cast<float>(velocity ? 1000.0 / std::max(100.0, value) : value);
            }
        }
    }
    return model->threeD_save(target);
}

bool Tools_VNS::importGravityVolume(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                    const std::shared_ptr<Interpolator3D>& interpolator)
{
    // With both flags set, depth 0 is no limit: a node passes one test or the other, so whole
    // columns are filled.
    return interpolate3D(model, name, interpolator, true, true, 0.0);
}

// ============================================================================
// Synthetic upholes
// ============================================================================

namespace {

// 53 random bits from two draws: a, then b.
double uniform(std::mt19937& g)
{
    // Two separate statements fix the order of the draws; within one expression the compiler could
    // evaluate the calls in either order.
    const double a = static_cast<double>(g());
    const double b = static_cast<double>(g());
    // b supplies the upper 32 bits and the top 21 bits of a the lower ones, since 2097152 is 2^21.
    // The largest sum is 2^53 - 1, so after division by 2^53 the result lies from 0 up to but not
    // including 1.
    return (b * 2097152.0 + std::floor(a / 2048.0)) * (1.0 / 9007199254740992.0);
}

// The seed comes from the random device, so two runs with the same arguments are not expected to
// give the same output.
std::mt19937 seeded()
{
    std::random_device device;
    return std::mt19937(device());
}

// Walks a jittered lattice of spacing s over the survey and asks the model for a vertical time at
// depths from about d0 to d1 in steps of about delta, with r scaling the noise on the times. xyzdt
// selects self-contained rows instead of one block per location.
bool synthetic_uphole(const std::shared_ptr<TomoVNS>& model, const RootPath& path, double s, double d0,
                      double d1, double delta, double r, bool xyzdt)
{
    const std::string who = xyzdt ? "generateSyntheticUphole_XYZDT " : "generateSyntheticUphole ";
    if (!model || !model->grid()) return false;
    // The depth loop ends only because delta is above 0 and d1 is finite. A d0 beyond d1 is
    // accepted and simply yields no depths.
    if (!(s > 0.0) || !std::isfinite(s) || !(delta > 0.0) || !std::isfinite(delta) || !std::isfinite(d0) ||
        !std::isfinite(d1) || !std::isfinite(r)) {
        VELMORA_REPORT(who + "spacing and depth interval must be numbers above 0");
        return false;
    }
    auto bx = std::make_shared<Bounds>();
    auto by = std::make_shared<Bounds>();
    if (model->table_shot()) Table::geometry_bounds(model->table_shot(), bx, by);
    if (model->table_station()) Table::geometry_bounds(model->table_station(), bx, by);
    if (!bx->valid || !by->valid) return false;
    std::cout << who << " minx " << bx->min << " maxx " << bx->max << " miny " << by->min << " maxy " << by->max
              << std::endl;
    std::cout << who << " start " << d0 << " end " << d1 << " delta " << delta << " rnd " << r << std::endl;
    const double ix0 = std::trunc(bx->min / s) - 1;
    const double ix1 = std::trunc(bx->max / s) + 1;
    const double iy0 = std::trunc(by->min / s) - 1;
    const double iy1 = std::trunc(by->max / s) + 1;
    // The counts are formed in double, so a huge lattice is refused before its indices are cast to
    // integers. Locations and depths per location are limited separately, not as a product.
    if ((ix1 - ix0 + 1) * (iy1 - iy0 + 1) > kMaxUpholeLocations || (d1 - d0) / delta > kMaxUpholeLocations) {
        VELMORA_REPORT(who + "too many locations or depths for the spacing");
        return false;
    }
    // Positions, depths and noise draw from their own generators, so the number of depths at one
    // location has no effect on the positions drawn for the next.
    std::mt19937 locations = seeded();
    std::mt19937 depths = seeded();
    std::mt19937 noise = seeded();
    const auto grid = model->grid();
    std::vector<std::string> lines;
    Stopwatch watch;
    for (auto ix = static_cast<int64_t>(ix0); ix <= static_cast<int64_t>(ix1); ++ix)
        for (auto iy = static_cast<int64_t>(iy0); iy <= static_cast<int64_t>(iy1); ++iy) {
            // Moves the point by up to a quarter of the spacing either way: with s = 100 and ix =
            // 3, x lies from 275 to just under 325. Neighbouring lattice points thus stay about
            // half a spacing or more apart.
            const double x = ix * s - 0.25 * s + uniform(locations) * 0.5 * s;
            const double y = iy * s - 0.25 * s + uniform(locations) * 0.5 * s;
            // A point in a cell without full coverage has no columns to
            // integrate through.
            const bool inside = grid->locate(x, y);
            if (!xyzdt) elapsed_print_microsec(watch, "setWorldCoords ", true);
            if (!inside) {
                if (!xyzdt) std::cout << who << " ix " << ix << " iy " << iy << " bad loc" << std::endl;
                continue;
            }
            std::cout << who << " ix " << ix << " iy " << iy << " depth " << d0 << " end " << d1 << std::endl;
            const double surface = xyzdt ? model->grid_value(Hdr::Elevation, x, y) : 0.0;
            bool any = false;
            double depth = d0;
            while (depth <= d1) {
                // The shift is added to the running depth, so it carries over into later depths.
                // With delta 10, successive depths are 8 to 12 apart. The loop tests depth before
                // the shift, so a first depth can lie up to 2 above d0 and a last one up to 2
                // beyond d1.
                depth += -0.2 * delta + uniform(depths) * 0.4 * delta;
                float time = 0.0f;
                // A depth for which the model gives no time is left out, and the walk continues
                // with the next one.
                if (model->vertical_time(x, y, depth, time)) {
                    const double t = time + (2.0 * uniform(noise) - 1.5) * r;
                    if (xyzdt) {
                        lines.push_back(format_c("%d,%d,%f,%f,%f", static_cast<int>(x), static_cast<int>(y),
                                                 surface, depth, t));
                    } else {
                        // The location line waits for the first usable time, so a location without
                        // times leaves no empty block.
                        if (!any) lines.push_back(format_c("%f,%f", x, y));
                        lines.push_back(format_c("%f,%f", depth, t));
                    }
                    any = true;
                }
                // Stands outside the test above so that depth advances after a failed time too;
                // otherwise the loop would repeat around the same depth.
                depth += delta;
            }
            // A blank line closes a block, and only a block that was begun.
            if (any && !xyzdt) lines.emplace_back();
        }
    // Reached also when no location gave a time; the text saved is then empty.
    return VelmoraFileSystem::instance().text_save(path, lines);
}

}  // namespace

bool Tools_VNS::generateSyntheticUphole(const std::shared_ptr<TomoVNS>& model, const RootPath& path,
                                        double spacing, double startDepth, double finalDepth, double interval,
                                        double randomization)
{
    // Writes blocks: an x,y line, then depth,time rows, then a blank line.
    return synthetic_uphole(model, path, spacing, startDepth, finalDepth, interval, randomization, false);
}

bool Tools_VNS::generateSyntheticUphole_XYZDT(const std::shared_ptr<TomoVNS>& model, const RootPath& path,
                                              double spacing, double startDepth, double finalDepth,
                                              double interval, double randomization)
{
    // Writes one row per time, with x, y, surface elevation, depth and time, so a row can be read
    // without its neighbours.
    return synthetic_uphole(model, path, spacing, startDepth, finalDepth, interval, randomization, true);
}

}  // namespace Tarnwick
