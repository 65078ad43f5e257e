// TomoVNS: dense volumes, layer maps and the scattered-point interpolator
// built from the sparse node arrays.
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tomovns";

// Prints the time from its construction to the end of the scope, early returns included. When one
// timed method calls another, the inner line comes out first.
class Elapsed {
public:
    explicit Elapsed(std::string label) : m_label(std::move(label)) {}
    ~Elapsed()
    {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        std::cout << m_label << " elapsed " << s << " s" << std::endl;
    }

private:
    std::string m_label;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

void printRange(Array_Float_3D& a)
{
    // The samples were written straight through m_data, so the stored range is marked out of date
    // before it is asked for.
    a.minmax_stale = true;
    a.update_min_max();
    std::cout << "TomoVNS::threeD_FullArray  " << " minimum " << a.min_value << " maximum " << a.max_value
              << std::endl;
}

}  // namespace

// Works out the smoothing radius of one layer: a linear run from radiusTop towards radiusBottom,
// rounded by the 0.5, plus 3, 2 and 1 extra on layers 0, 1 and 2. With radii 2 and 10 over 5
// layers, layer 2 gives 1.6 * 2 + 2.5 = 5.7, cut to 5, plus 1, so 6. Division is by the count, so
// the last layer stays short of radiusBottom.
TomoVNS_LayerTask::TomoVNS_LayerTask(int32_t layerIndex, int32_t count, const std::shared_ptr<TomoVNS>& owner,
                                     const std::string& array, int32_t radiusTop, int32_t radiusBottom)
    : model(owner), name(array), layer(layerIndex), layerCount(count)
{
    const double k = layerIndex;
    const double K = count != 0 ? count : 1;
    const double grown = static_cast<double>(radiusBottom - radiusTop) / K * k + radiusTop + 0.5;
    radius = std::max(0, 3 - layerIndex) + std::max(0, static_cast<int32_t>(std::trunc(grown)));
}

// Turns a sparse node array into a dense volume, one layer at a time: the traces present feed a
// 2-D interpolator whose map supplies every column. Layers beyond the stored length, and layers
// for which no map results, keep the value 0.
std::shared_ptr<Array_Float_3D> TomoVNS::threeD_FullArray(const std::string& name)
{
    Elapsed timer("TomoVNS::threeD_FullArray " + name);
    const auto array = threeD_Get(name);
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
    const int32_t nz = std::max(1, m_nodeCountZ);
    auto full = std::make_shared<Array_Float_3D>(nx, ny, nz);
    full->fill(0.0f);
    const int32_t stored = std::min(nz, array->length3());
    for (int32_t k = 0; k < stored; ++k) {
        Interpolator_EmptyGrid interp(nx, ny, true);
        int64_t added = 0;
        for (int32_t i = 0; i < std::min(nx, array->length1()); ++i)
            for (int32_t j = 0; j < std::min(ny, array->length2()); ++j)
                if (const float* c = array->trace_if_present(i, j)) {
                    interp.add(i, j, c[k], 1.0f);
                    ++added;
                }
        // Without a single trace there is nothing to interpolate from.
        if (added == 0) continue;
        const auto map = interp.compute(4, false);
        if (!map) continue;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j)
                full->m_data[i][j][k] = map->get(std::min(i, map->length1 - 1), std::min(j, map->length2 - 1));
    }
    printRange(*full);
    return full;
}

// Resamples the dense node volume to regular elevations. Sample k lies at top - k * step, so a
// positive step runs downwards: top 100 and step 5 put sample 3 at 85.
std::shared_ptr<Array_Float_3D> TomoVNS::threeD_FullArray(const std::string& name, double top, double step,
                                                          int32_t count)
{
    Elapsed timer("TomoVNS::threeD_FullArray(with z) " + name);
    if (count < 1) {
        VELMORA_REPORT("TomoVNS::threeD_FullArray sample count " + std::to_string(count) + " raised to 1");
        count = 1;
    }
    const auto values = threeD_FullArray(name);
    // The node elevations are filled in the same way as the values, so columns without traces also
    // have positions to interpolate between.
    const auto nodeZ = threeD_FullArray(Hdr::NodeZ);
    const double vw = waterVelocity();
    const int32_t nx = values->length1;
    const int32_t ny = values->length2;
    const int32_t nz = values->length3;
    std::cout << "TomoVNS::threeD_FullArray total "
              << int_to_text_grouped(static_cast<int64_t>(nx) * ny * m_nodeCountZ) << std::endl;
    auto out = std::make_shared<Array_Float_3D>(nx, ny, count);
    out->fill(0.0f);
    // The value for samples in the water, in the units of the array: a water velocity of 1500
    // gives a slowness of 1000 / 1500 = 0.667. Other arrays get 0.
    const float water = name == Hdr::Slowness ? static_cast<float>(1000.0 / vw)
                        : name == Hdr::Velocity ? static_cast<float>(vw)
                                                : 0.0f;
    std::vector<float> elevations(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) elevations[size_t(k)] = static_cast<float>(top - k * step);
    Interpolator_Nodes nodes;
    for (int32_t i = 0; i < nx; ++i) {
        if (i % 20 == 0) std::cout << "TomoVNS::threeD_FullArray " << i * 100 / nx << std::endl;
        for (int32_t j = 0; j < ny; ++j) {
            const float* z = nodeZ->m_data[i][j];
            const float* v = values->m_data[i][j];
            float* o = out->m_data[i][j];
            // The nodes of this column must be in place before weights() is asked for any
            // elevation; the indices i0 and i1 then refer to the same column of values.
            nodes.insertNodes(z, nz);
            const float topNode = z[0];
            for (int32_t k = 0; k < count; ++k) {
                const float e = elevations[size_t(k)];
                // Only the marine layout treats samples above the top node as water; otherwise
                // they go through the interpolator like the rest.
                if (m_marineNodeLayout && e > topNode) {
                    o[k] = water;
                    continue;
                }
                // With no nodes to interpolate between, the column takes its top value throughout.
                if (nodes.count() < 1) {
                    o[k] = v[0];
                    continue;
                }
                nodes.weights(e);
                o[k] = v[nodes.i0] * nodes.w0 + v[nodes.i1] * nodes.w1;
            }
        }
    }
    printRange(*out);
    return out;
}

// Builds the volume on the model grid first, then lets the interpolator carry it over to the
// inlines and crosslines of the survey grid. Without a usable grid it reports and returns a 1 by 1
// volume, so the result is never null.
std::shared_ptr<Array_Float_3D> TomoVNS::threeD_FullArray_Grid3D(const std::string& name,
                                                                 const std::shared_ptr<Grid3D>& grid3d, double top,
                                                                 double step, int32_t count)
{
    Elapsed timer("TomoVNS::threeD_FullArray_Grid3D");
    if (!grid3d || !m_grid || grid3d->inlineCount() < 1 || grid3d->crosslineCount() < 1) {
        VELMORA_REPORT("TomoVNS::threeD_FullArray_Grid3D no survey grid");
        return std::make_shared<Array_Float_3D>(1, 1, std::max(1, count));
    }
    const auto volume = threeD_FullArray(name, top, step, count);
    // The depth comes from the volume and not from count, which the resampling may have raised to
    // 1.
    auto out = std::make_shared<Array_Float_3D>(grid3d->inlineCount(), grid3d->crosslineCount(), volume->length3);
    // Widened before the multiplication, so that the cell count of a large survey does not
    // overflow 32 bits.
    const int64_t cells = static_cast<int64_t>(grid3d->inlineCount()) * grid3d->crosslineCount();
    std::cout << "TomoVNS::threeD_FullArray_Grid3D total " << int_to_text_grouped(cells * volume->length3)
              << std::endl;
    std::cout << "TomoVNS::threeD_FullArray_Grid3D output " << int_to_text_grouped(cells * volume->length3)
              << std::endl;
    Interpolator_FullArray_ModelGrid_To_Grid3D fill;
    // The interpolator gets its own copy of the model grid, not the model's object.
    fill.m_modelGrid = std::make_shared<ModelGrid>(*m_grid);
    fill.m_grid3d = grid3d;
    fill.m_input = volume;
    fill.m_output = out;
    fill.compute();
    return out;
}

std::shared_ptr<Array_Float_2D> TomoVNS::threeD_layerMap(const std::string& name, int32_t layer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto array = threeD_Get(name);
    // A layer outside the array is moved to the nearest end: 99 in an array of 40 nodes means 39,
    // and -1 means 0.
    const int32_t l = std::min(std::max(layer, 0), std::max(0, array->length3() - 1));
    Interpolator_EmptyGrid interp(array->length1(), array->length2(), true);
    for (int32_t i = 0; i < array->length1(); ++i)
        for (int32_t j = 0; j < array->length2(); ++j)
            if (const float* c = array->trace_if_present(i, j)) interp.add(i, j, c[l], 1.0f);
    return interp.compute(10, true);
}

// Collects the nodes as scattered points (x, y, elevation, value) for 3-D interpolation. The
// lengths passed on follow the node spacing: 50 gives 50, 25 and 10. Without a grid the result is
// an interpolator without points, not null.
std::shared_ptr<Interpolator3D> TomoVNS::threeD_interpolator3D(const std::string& name)
{
    const double s = m_grid ? m_grid->nodeSpacingH() : 1.0;
    auto out = std::make_shared<Interpolator3D>(s, 0.5 * s, 0.2 * s);
    if (!m_grid) return out;
    const auto array = threeD_Get(name);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    // Limited by both arrays, since each step reads the elevation and the value at the same k.
    const int32_t nz = std::min({m_nodeCountZ, array->length3(), nodeZ->length3()});
    for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            const float* v = array->trace_if_present(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            // A point needs both its value and its elevation, so a column lacking either is left
            // out.
            if (!v || !z) continue;
            const double x = m_grid->nodeX(i, j);
            const double y = m_grid->nodeY(i, j);
            for (int32_t k = 0; k < nz; ++k) out->add(x, y, z[k], v[k]);
        }
    return out;
}

}  // namespace Tarnwick
