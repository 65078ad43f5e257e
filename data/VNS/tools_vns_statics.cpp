// Tools_VNS: node-depth distributions, the intermediate datum and the
// statics of shots and stations computed through the model.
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
const char* kSource = "data/VNS/tools_vns";
}  // namespace

// Finds the smallest spacing growth g, in steps of 0.05, at which the last interval reaches the
// bottom size, then builds the depths in a second pass with the same formula. For top 10, bottom
// 20 and maxDepth 100 the search stops at g = 1.7: 8 nodes, a last interval of 20.2 and a last
// depth of 105.7.
std::shared_ptr<Array_Float_1D> Tools_VNS::depth_linear(double top, double bottom, double maxDepth)
{
    const double t = top >= 1.0 ? top : 1.0;
    const double b = std::max(bottom, t);
    // At least four bottom-size intervals must fit. This also makes the search end: while the
    // intervals are smaller than b, the limit is passed after more than four of them, so a growing
    // g must bring the last one up to b.
    const double depthLimit = std::max(maxDepth, 4.0 * b);
    // Bounded: a huge depth over a unit spacing must not ask for billions of nodes.
    const int64_t maxNodes = static_cast<int64_t>(std::min(depthLimit / t, 1.0e6)) + 2;
    std::cout << "Tools_VNS::depth_linear " << " binSizeVertTop " << t << " binSizeVertBottom " << b
              << " maxDepth " << depthLimit << " maxNodes " << maxNodes << std::endl;
    double g = 0.0;
    int64_t n = maxNodes - 1;
    for (;;) {
        double depth = 0.0;
        // If no node passes the limit, the last index stands. Otherwise n becomes the first node
        // deeper than the limit, so the result normally ends just below depthLimit and not on it.
        n = maxNodes - 1;
        for (int64_t i = 1; i < maxNodes; ++i) {
            depth += t + static_cast<double>(i - 1) * g;
            if (depth > depthLimit) {
                n = i;
                break;
            }
        }
        if (t + static_cast<double>(n - 1) * g >= b) break;
        g += 0.05;
    }
    auto out = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n + 1));
    double depth = 0.0;
    out->m_data[0] = 0.0f;
    for (int64_t i = 1; i <= n; ++i) {
        depth += t + static_cast<double>(i - 1) * g;
        out->m_data[i] = static_cast<float>(depth);
    }
    // The values were written straight into m_data, so the array is told that its stored range no
    // longer holds.
    out->minmax_stale = true;
    return out;
}

// Returns velocities, not slownesses, one for each depth and linear in depth. With 600 at the top
// and 3000 at the bottom, a node at half the last depth gets 1800. Bad depths are reported and
// answered with five zeros, so a caller does not get a null pointer.
std::shared_ptr<Array_Float_1D> Tools_VNS::velocity_linear(double topVelocity, double bottomVelocity,
                                                           const std::shared_ptr<Array_Float_1D>& depths)
{
    auto zeros = [] {
        auto a = std::make_shared<Array_Float_1D>(5);
        a->fill(0.0f);
        return a;
    };
    if (!depths) {
        VELMORA_REPORT("Tools_VNS::velocity_linear depth is null");
        return zeros();
    }
    if (depths->length < 2) {
        VELMORA_REPORT("Tools_VNS::velocity_linear depth is invalid");
        return zeros();
    }
    const double vt = std::min(30000.0, std::max(100.0, topVelocity));
    // The bottom is held at 1.2 times the top or more, so velocity grows with depth. The highest
    // top, 30000, needs 36000, which still fits under the 50000 cap.
    const double vb = std::min(50000.0, std::max(1.2 * vt, bottomVelocity));
    const uint64_t n = depths->length;
    const double last = depths->m_data[n - 1];
    auto out = std::make_shared<Array_Float_1D>(n);
    // A last depth of zero would divide by zero, so the array is then filled with the top
    // velocity.
    for (uint64_t i = 0; i < n; ++i)
        out->m_data[i] = static_cast<float>(last != 0.0 ? depths->m_data[i] * (vb - vt) / last + vt : vt);
    out->minmax_stale = true;
    return out;
}

// Finds in each node column the elevation where velocity first rises through the given value,
// grids and smooths these picks, then stores the result in the model and in both tables. Slowness
// is in milliseconds per length unit, hence 1000 / s for velocity.
bool Tools_VNS::compute_intermediate_datum(const std::shared_ptr<TomoVNS>& model, double velocity)
{
    if (!model || !model->grid()) return false;
    const auto grid = model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    Interpolator_EmptyGrid interp(nx, ny, true);
    auto slowness = model->threeD_Get(Hdr::Slowness);
    auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    const int32_t nz = std::min({model->m_nodeCountZ, slowness->length3(), nodeZ->length3()});
    int64_t added = 0;
    int64_t slowAtSurface = 0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            const float* s = slowness->trace_if_present(i, j);
            const float* z = nodeZ->trace_if_present(i, j);
            if (!s || !z || nz < 1) continue;
            // Columns already at or above the velocity at their top node have no crossing to pick.
            // The negated test also drops a NaN.
            if (!(1000.0 / s[0] < velocity)) continue;
            ++slowAtSurface;
            for (int32_t k = 1; k < nz; ++k) {
                const double v0 = 1000.0 / s[k - 1];
                const double v1 = 1000.0 / s[k];
                // The half-open test guarantees v1 > v0, so the division below cannot be by zero.
                // With 1000 at elevation 100, 2000 at elevation 90 and a target of 1500, the pick
                // is 95.
                if (v0 <= velocity && velocity < v1) {
                    const double e = z[k - 1] - (z[k - 1] - z[k]) * (velocity - v0) / (v1 - v0);
                    interp.add(i, j, static_cast<float>(e), 1.0f);
                    ++added;
                    // The shallowest crossing wins; a deeper one under a velocity inversion is
                    // ignored.
                    break;
                }
            }
        }
    std::cout << "compute_intermediate_datum " << " num_add_interp " << added << " num_v_less_than_surface_vel "
              << slowAtSurface << std::endl;
    auto field = interp.compute(10, false);
    field->smooth(3);
    float lo = 0.0f;
    float hi = 0.0f;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            const float v = field->get(i, j);
            // Node (0, 0) seeds both extremes, so the zeros they start from do not enter the
            // printed range.
            if ((i == 0 && j == 0) || v < lo) lo = v;
            if ((i == 0 && j == 0) || v > hi) hi = v;
        }
    std::cout << "compute_intermediate_datum" << " min " << lo << "   max " << hi << std::endl;
    // The grid is set before the table copies because they fetch it by name. If saving the grids
    // fails, the tables are left untouched.
    model->grid_set(Hdr::Datum_Intermediate, field);
    if (!model->grids_save()) return false;
    // A table the grid cannot fill (reported) keeps its column as it was.
    model->grid_CopyToTable(Hdr::Datum_Intermediate, 0.0f, model->table_shot(), false);
    model->grid_CopyToTable(Hdr::Datum_Intermediate, 0.0f, model->table_station(), false);
    return model->geom_saveColumn(Hdr::Datum_Intermediate);
}

// For each row, integrates slowness from the surface down to the intermediate datum, then replaces
// that time by the time at replacementVelocity up to the final datum. Skipped rows do not make the
// result false.
bool Tools_VNS::computeStatics_table(const std::shared_ptr<TomoVNS>& model, const std::string& finalDatum,
                                     const std::string& intermediateDatum, const std::string& output,
                                     bool applyResidual, double residualScalar, double replacementVelocity,
                                     bool timeOnly, const std::shared_ptr<Table>& table)
{
    if (!model || !model->grid() || !table) return false;
    const auto grid = model->grid();
    auto columnOf = [&](const std::string& name) {
        const int32_t c = table->column_index(name, -1);
        return c >= 0 ? c : table->column_add(name, ColumnType::Double);
    };
    const int32_t cx = columnOf(Hdr::Easting);
    const int32_t cy = columnOf(Hdr::Northing);
    const int32_t ce = columnOf(Hdr::Elevation);
    const int32_t cd = columnOf(Hdr::Depth);
    const int32_t cf = columnOf(finalDatum);
    const int32_t cw = columnOf(intermediateDatum);
    const int32_t ct = columnOf(Hdr::Time_Intermediate);
    const int32_t co = columnOf(output);
    // Looked up but not added: without this column the residual term is left out, even when
    // applyResidual is set.
    const int32_t cr = table->column_index(Hdr::VNS_Residual, -1);

    auto slowness = model->threeD_Get(Hdr::Slowness);
    auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    const int32_t nz = std::max(1, std::min({model->m_nodeCountZ, slowness->length3(), nodeZ->length3()}));
    auto zColumn = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nz));
    // column_get receives a bare pointer without a length, so the buffers have room for
    // m_nodeCountZ values even when the stored arrays are shorter.
    std::vector<float> sColumn(static_cast<size_t>(std::max(nz, model->m_nodeCountZ)), 0.0f);
    std::vector<float> zWork(sColumn.size(), 0.0f);
    const bool marine = model->m_marineNodeLayout;
    const double waterVelocity = model->waterVelocity();
    constexpr int32_t kSamples = 100;
    int64_t skipped = 0;
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        const double x = table->getDouble(row, cx);
        const double y = table->getDouble(row, cy);
        // Starts at the buried position: elevation 120 with depth 5 gives 115. The depth is held
        // between 0 and 10000.
        const double e = table->getDouble(row, ce) - std::min(10000.0, std::max(0.0, table->getDouble(row, cd)));
        // A row off the grid, or without its four node columns, has no
        // column to integrate: it keeps its cells.
        grid->locate(x, y);
        if (!grid->location().inside || !model->column_get(nodeZ, zWork.data(), false) ||
            !model->column_get(slowness, sColumn.data(), false)) {
            ++skipped;
            continue;
        }
        std::copy(zWork.begin(), zWork.begin() + nz, zColumn->m_data);
        const double topNode = zColumn->m_data[0];
        const double top = marine ? topNode : e;
        double datum = table->getDouble(row, cw);
        // A datum less than 10 units below the top, or above it, is replaced by one 5 units below,
        // which keeps the step positive. Top 115 with datum 108 uses 110 and a step of 0.05. The
        // table's datum cell is not changed.
        if ((top - datum) / kSamples < 0.1) datum = top - 5.0;
        const double step = (top - datum) / kSamples;
        model->resample_setup(zColumn, static_cast<float>(top), static_cast<float>(step), kSamples);
        const int32_t* ib = model->m_resampleIndexBelow->m_data;
        const float* wb = model->m_resampleWeightBelow->m_data;
        const int32_t* ia = model->m_resampleIndexAbove->m_data;
        const float* wa = model->m_resampleWeightAbove->m_data;
        double q = 0.0;
        double previous = 0.0;
        for (int32_t m = 0; m < kSamples; ++m) {
            const double s = sColumn[static_cast<size_t>(ib[m])] * wb[m] + sColumn[static_cast<size_t>(ia[m])] * wa[m];
            // Trapezoid rule over the interpolated slowness, giving milliseconds. The first sample
            // has no predecessor and just primes the sum.
            if (m > 0) q += (previous + s) * 0.5 * step;
            previous = s;
        }
        // In the marine layout the integral began at the top node, so the path from there up to
        // the point is added at water velocity: 3 units at 1500 add 2 ms.
        if (marine && e - topNode > 0.2) q += (e - topNode) * 1000.0 / waterVelocity;
        table->putDouble(row, ct, q);
        // With the final datum at 200, the datum at 110, a replacement velocity of 3000 and q =
        // 12, the static is 30 - 12 = 18 ms.
        double statics = (table->getDouble(row, cf) - datum) * 1000.0 / replacementVelocity - q;
        if (applyResidual && cr >= 0) statics += table->getDouble(row, cr) * residualScalar;
        table->putDouble(row, co, timeOnly ? q : statics);
    }
    if (skipped > 0)
        std::cout << "Tools_VNS::computeStatics_table " << table->m_name << " skipped " << skipped
                  << " rows outside the model or without its node columns" << std::endl;
    return true;
}

// Runs both tables before looking at either result, so a failure in one does not stop the other,
// nor the saves below. It shows in the return value.
bool Tools_VNS::computeStatics(const std::shared_ptr<TomoVNS>& model, const std::string& finalDatum,
                               const std::string& intermediateDatum, const std::string& output, bool tie,
                               double tieAverage, bool applyResidual, double residualScalar,
                               double replacementVelocity, bool timeOnly)
{
    if (!model) return false;
    const bool a = computeStatics_table(model, finalDatum, intermediateDatum, output, applyResidual, residualScalar,
                                        replacementVelocity, timeOnly, model->table_shot());
    const bool b = computeStatics_table(model, finalDatum, intermediateDatum, output, applyResidual, residualScalar,
                                        replacementVelocity, timeOnly, model->table_station());
    std::cout << "Tools_VNS::computeStatics " << " tie " << tie << " avg " << tieAverage << std::endl;
    // The first column that cannot be stored ends the saves.
    if (tie && !model->geom_tieColumns(tieAverage, output, -999.0, 1999.0)) return false;
    // Saved after the tie, so that the stored output column holds the tied values.
    if (!model->geom_saveColumn(Hdr::Time_Intermediate) || !model->geom_saveColumn(output)) return false;
    return a && b;
}

}  // namespace Tarnwick
