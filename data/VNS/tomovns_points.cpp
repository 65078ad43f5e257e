// TomoVNS values at points of space: vertical cross sections along a map
// line, values at a point and vertical profiles weighted over the four node
// columns around a position.
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tomovns";

// A 1-D array made for `wanted` cells has that length, or its kind's minimum
// when fewer were wanted.
bool lengthFits(uint64_t length, int64_t wanted, uint64_t minimum)
{
    // A request for no cells never fits, so callers that pass a section's length reject an empty
    // section here. With a minimum of 10, for example, 3 wanted cells fit a length of 3 or 10,
    // while 12 wanted cells fit 12 only.
    return wanted >= 1 &&
           (length == static_cast<uint64_t>(wanted) || (static_cast<uint64_t>(wanted) < minimum && length == minimum));
}

}  // namespace

// ============================================================================
// Cross sections
// ============================================================================

namespace {

// The slowness of a column at elevation e: the vertical rule of the model's
// columns, the water above the sea-floor node of a marine model.
double sectionSlowness(const float* z, const float* s, int32_t n, double e, bool marine, double vw)
{
    // The test is strict: at the elevation of z[0] itself the column's own rule applies. The water
    // velocity goes in as a slowness, so velocityOf turns it back into vw.
    if (marine && e > z[0]) return 1000.0 / vw;
    return TomoVNS::column_at_elevation(z, s, n, e);
}

// Slowness is 1000 over velocity, so 0.5 gives 2000. Zero, negative and NaN slowness all fail the
// comparison and give 0 instead of a division by zero.
float velocityOf(double slowness) { return slowness > 0.0 ? static_cast<float>(1000.0 / slowness) : 0.0f; }

}  // namespace

// Each trace hangs from the surface elevation at its own position, and row j lies j * dz below it:
// with the surface at 120 and dz 10, row 3 is read at elevation 90. The first parameter is
// ignored. False means that the arrays are missing or don't fit, and nothing has been written
// then.
bool TomoVNS::vertical_cross_section_depth(double, double x1, double y1, double x2, double y2, double dz,
                                           const std::shared_ptr<Array_Float_2D>& section,
                                           const std::shared_ptr<Array_Float_1D>& elevations,
                                           const std::shared_ptr<Array_Bool_1D>& valid)
{
    if (!section || !elevations || !valid) return false;
    const int32_t n = section->length1;
    const int32_t m = section->length2;
    if (!lengthFits(elevations->length, n, Array_Float_1D::kMinLength) ||
        !lengthFits(valid->length, n, Array_Bool_1D::kMinLength))
        return false;
    // Cleared before the grid test, so that without a grid the call succeeds with every trace
    // marked invalid.
    valid->fill(false);
    if (!m_grid) return true;
    const auto slowness = threeD_Get(Hdr::Slowness);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const double vw = waterVelocity();
    const int32_t nz = std::max(1, m_nodeCountZ);
    std::vector<float> z(static_cast<size_t>(nz));
    std::vector<float> s(static_cast<size_t>(nz));
    for (int32_t i = 0; i < n; ++i) {
        // A single trace lies at the line's start.
        const double f = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
        // Both ends of the line carry a trace: five traces lie at fractions 0, 0.25, 0.5, 0.75 and
        // 1.
        const double X = x1 + (x2 - x1) * f;
        const double Y = y1 + (y2 - y1) * f;
        // A trace outside the grid keeps whatever its section cells and elevation held before;
        // only the valid flag tells it apart. The column_get calls below take no position and rely
        // on this locate.
        if (!m_grid->locate(X, Y)) continue;
        const double u = grid_value(Hdr::Elevation, X, Y);
        elevations->m_data[i] = static_cast<float>(u);
        valid->m_data[i] = true;
        // A corner column missing after the locate (coverage changed after
        // the arrays were made): the trace stays valid with velocity 0.
        const bool columns = column_get(nodeZ, z.data(), true) && column_get(slowness, s.data(), true);
        for (int32_t j = 0; j < m; ++j)
            section->m_data[i][j] =
                columns ? velocityOf(sectionSlowness(z.data(), s.data(), nz, u - j * dz, m_marineNodeLayout, vw))
                        : 0.0f;
    }
    // The cells were written straight through m_data, so the arrays have to be told that their
    // minimum and maximum no longer hold.
    section->minmax_stale = true;
    elevations->minmax_stale = true;
    return true;
}

// Here the rows lie at fixed elevations shared by all traces, from top in row 0 to bottom in the
// last row. Velocities are also written above the surface; surfaceMask tells which cells lie at or
// below it.
bool TomoVNS::vertical_cross_section_elevation(double, double x1, double y1, double x2, double y2, double top,
                                               double bottom, const std::shared_ptr<Array_Float_2D>& section,
                                               const std::shared_ptr<Array_Bool_2D>& surfaceMask,
                                               const std::shared_ptr<Array_Float_1D>& columnValues,
                                               const std::shared_ptr<Array_Bool_1D>& valid,
                                               const std::shared_ptr<Array_Double_1D>& elevations)
{
    if (!section || !surfaceMask || !columnValues || !valid || !elevations) return false;
    const int32_t n = section->length1;
    const int32_t m = section->length2;
    if (surfaceMask->length1 != n || surfaceMask->length2 != m ||
        !lengthFits(columnValues->length, n, Array_Float_1D::kMinLength) ||
        !lengthFits(valid->length, n, Array_Bool_1D::kMinLength) ||
        !lengthFits(elevations->length, n, Array_Double_1D::kMinLength))
        return false;
    valid->fill(false);
    surfaceMask->fill(false);
    // Both limits are rows: top 100, bottom -100 and 5 rows give a step of 50. A single row lies
    // at top, and bottom then has no effect.
    const double dz = m > 1 ? (top - bottom) / (m - 1) : 0.0;
    std::cout << "TomoVNS::vertical_cross_section_elevation " << " dz " << dz << std::endl;
    if (!m_grid) return true;
    const auto slowness = threeD_Get(Hdr::Slowness);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const double vw = waterVelocity();
    const int32_t nz = std::max(1, m_nodeCountZ);
    std::vector<float> z(static_cast<size_t>(nz));
    std::vector<float> s(static_cast<size_t>(nz));
    for (int32_t i = 0; i < n; ++i) {
        const double f = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
        const double X = x1 + (x2 - x1) * f;
        const double Y = y1 + (y2 - y1) * f;
        const double w = grid_value(Hdr::Elevation, X, Y);
        // Stored before the locate, so traces outside the grid get their surface value too,
        // although they stay invalid. The same value goes to columnValues, rounded to float.
        elevations->m_data[i] = w;
        columnValues->m_data[i] = static_cast<float>(w);
        if (!m_grid->locate(X, Y)) continue;
        valid->m_data[i] = true;
        const bool columns = column_get(nodeZ, z.data(), true) && column_get(slowness, s.data(), true);
        for (int32_t j = 0; j < m; ++j) {
            const double e = top - j * dz;
            surfaceMask->m_data[i][j] = w >= e;
            section->m_data[i][j] =
                columns ? velocityOf(sectionSlowness(z.data(), s.data(), nz, e, m_marineNodeLayout, vw)) : 0.0f;
        }
    }
    section->minmax_stale = true;
    elevations->minmax_stale = true;
    columnValues->minmax_stale = true;
    return true;
}

// ============================================================================
// Point values
// ============================================================================

namespace {

// Node columns padded to whole blocks, so that the weights of one block are
// computed in a loop of fixed length (vectorised); padding nodes have mask 0
// and add exactly nothing.
constexpr int32_t kBlock = 8;

// One column at a time, reused from corner to corner: set refills every array, so nothing of the
// previous column remains, and sums only reads.
struct PaddedColumn {
    int32_t padded = 0;
    std::vector<double> z, v, mask;

    void set(const float* zs, const float* vs, int32_t n)
    {
        // Rounds up to a multiple of kBlock: 10 nodes become 16, 8 stay 8. n must be at least 1,
        // as the last node's elevation fills the padding.
        padded = (n + kBlock - 1) / kBlock * kBlock;
        z.assign(size_t(padded), zs[n - 1]);
        v.assign(size_t(padded), 0.0);
        mask.assign(size_t(padded), 0.0);
        for (int32_t m = 0; m < n; ++m) {
            z[size_t(m)] = zs[m];
            v[size_t(m)] = vs[m];
            mask[size_t(m)] = 1.0;
        }
    }

    // Sum of v w^2 and of w^2 over the nodes, w = a / (|e - z| + a), in node
    // order.
    void sums(double e, double a, double& sum, double& weight) const
    {
        const double* zz = z.data();
        const double* vv = v.data();
        const double* mm = mask.data();
        double s = 0.0;
        double w = 0.0;
        for (int32_t b = 0; b < padded; b += kBlock) {
            double block[kBlock];
            for (int32_t t = 0; t < kBlock; ++t) {
                // The weight is 1 on the node and falls with vertical distance. With a = 5, a node
                // 5 away has d = 0.5 and counts 0.25 after squaring, and one 45 away counts 0.01.
                // a must be above 0, or a node exactly at e would give 0 / 0.
                const double d = a / (std::fabs(e - zz[b + t]) + a);
                block[t] = d * d * mm[b + t];
            }
            // Kept apart from the weight loop so that the additions run strictly in node order,
            // which fixes the rounding of the sums.
            for (int32_t t = 0; t < kBlock; ++t) {
                s += vv[b + t] * block[t];
                w += block[t];
            }
        }
        sum = s;
        weight = w;
    }
};

}  // namespace

// An inverse-distance mean over the nodes of up to four columns around the position, weighted down
// each column by PaddedColumn::sums and across the columns by h. An unknown name gives 0.1, a
// position off the grid 0.
float TomoVNS::value_at(double x, double y, double elevation, const std::string& name)
{
    if (!threeD_exists(name)) return 0.1f;
    if (!m_grid || !m_grid->locate(x, y)) return 0.0f;
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const auto array = threeD_Get(name);
    const ModelGridLocation& l = m_grid->location();
    const double d = m_grid->nodeSpacingH();
    const double a = 0.05 * d;
    const double b = 0.1 * d;
    // Either volume may hold fewer nodes than the model's count; the shortest length keeps every
    // read, z[n - 1] included, inside both traces.
    const int32_t n = std::min({std::max(1, m_nodeCountZ), nodeZ->length3(), array->length3()});
    double S = 0.0;
    // The tiny start value leaves real weights unchanged in effect, and makes the result 0 instead
    // of 0 / 0 when no corner has both columns.
    double W = 1e-12;
    PaddedColumn column;
    for (int q = 0; q < 4; ++q) {
        const float* z = nodeZ->trace_if_present(l.node_ix[q], l.node_iy[q]);
        const float* v = array->trace_if_present(l.node_ix[q], l.node_iy[q]);
        // The exchange runs only when the column is missing and returns the flag's old value, so
        // the report appears once. The flag is shared with value_at_depth and profile_at.
        if (!z && !m_reportedPointNodeZ.exchange(true)) VELMORA_REPORT("nodez != 0");
        if (!v && !m_reportedPointValue.exchange(true)) VELMORA_REPORT("nodev != 0");
        if (!z || !v) continue;
        // Elevations run downwards from z[0]. The first corner in order whose column doesn't reach
        // the elevation decides the result alone, and sums from earlier corners are dropped.
        if (elevation >= z[0]) return v[0];
        if (elevation <= z[n - 1]) return v[n - 1];
        // With a node spacing of 100, b is 10: a corner at distance 0 weighs 1, one at distance 10
        // weighs 0.25.
        const double h = std::pow(b / (b + l.distance[q]), 2.0);
        column.set(z, v, n);
        double s = 0.0;
        double w = 0.0;
        column.sums(elevation, a, s, w);
        S += h * s;
        W += h * w;
    }
    return static_cast<float>(S / W);
}

// Depth is counted from the mean elevation of the top nodes, not from the elevation grid. With
// tops at 100, 110 and 120 and the fourth column missing, depth 30 is read at elevation 80.
// value_at then locates the position again.
float TomoVNS::value_at_depth(double x, double y, double depth, const std::string& name)
{
    if (!m_grid || !m_grid->locate(x, y)) return 0.0f;
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const ModelGridLocation& l = m_grid->location();
    double t = 0.0;
    int found = 0;
    for (int q = 0; q < 4; ++q) {
        const float* z = nodeZ->trace_if_present(l.node_ix[q], l.node_iy[q]);
        if (!z) {
            if (!m_reportedPointNodeZ.exchange(true)) VELMORA_REPORT("nodez != 0");
            continue;
        }
        t += z[0];
        ++found;
    }
    // The mean of the corners that have a column.
    if (found == 0) return 0.0f;
    t /= found;
    return value_at(x, y, t - depth, name);
}

// Samples value_at's weighting at top, top - step and so on, but walks each column once for all
// samples. Whenever it returns false, out keeps its old contents.
bool TomoVNS::profile_at(double x, double y, double top, double step, const std::string& name,
                         const std::shared_ptr<Array_Float_1D>& out)
{
    if (!out || out->length < 1 || !threeD_exists(name)) return false;
    const auto L = static_cast<int32_t>(out->length);
    // Both scratch arrays are made together, so the length of one stands for both. They outlive
    // the call and must be refilled before each use.
    if (!m_profileSums || m_profileSums->length != out->length) {
        m_profileSums = std::make_shared<Array_Double_1D>(out->length);
        m_profileWeights = std::make_shared<Array_Double_1D>(out->length);
    }
    double* S = m_profileSums->m_data;
    double* W = m_profileWeights->m_data;
    std::fill(S, S + L, 0.0);
    std::fill(W, W + L, 1e-12);
    if (!m_grid || !m_grid->locate(x, y)) return false;
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const auto array = threeD_Get(name);
    const ModelGridLocation& l = m_grid->location();
    const double d = m_grid->nodeSpacingH();
    const double a = 0.05 * d;
    const double b = 0.1 * d;
    const int32_t n = std::min({std::max(1, m_nodeCountZ), nodeZ->length3(), array->length3()});
    PaddedColumn column;
    for (int q = 0; q < 4; ++q) {
        const float* z = nodeZ->trace_if_present(l.node_ix[q], l.node_iy[q]);
        const float* v = array->trace_if_present(l.node_ix[q], l.node_iy[q]);
        if (!z && !m_reportedPointNodeZ.exchange(true)) VELMORA_REPORT("nodez != 0");
        if (!v && !m_reportedPointValue.exchange(true)) VELMORA_REPORT("nodev != 0");
        if (!z || !v) continue;
        const double h = std::pow(b / (b + l.distance[q]), 2.0);
        const double zTop = z[0];
        const double zBottom = z[n - 1];
        column.set(z, v, n);
        for (int32_t k = 0; k < L; ++k) {
            const double e = top - k * step;
            if (zTop <= e || e <= zBottom) {
                // Assigned, not added: earlier corners' sums for this sample are dropped, and the
                // large weight drowns later ones. If this corner sets the value 2 and the next
                // adds s = 4 and w = 1, the result is 2000004 / 1000001, about 2.000002. If
                // several corners end short of the elevation, the last one wins, where value_at
                // takes the first.
                S[k] = 1e6 * (zTop <= e ? v[0] : v[n - 1]);
                W[k] = 1e6;
                continue;
            }
            double s = 0.0;
            double w = 0.0;
            column.sums(e, a, s, w);
            S[k] += h * s;
            W[k] += h * w;
        }
    }
    // When no corner had both columns, every sample becomes 0 and the call still returns true.
    for (int32_t k = 0; k < L; ++k) out->m_data[k] = static_cast<float>(S[k] / W[k]);
    out->minmax_stale = true;
    return true;
}

}  // namespace Tarnwick
