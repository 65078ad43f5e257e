// AANS_Model: profiles filled from the model, the node sums of a traced
// pick, the slope sums, the profile table and the memory figures.
#include "data/AANS/aans_model.h"

#include "data/AANS/aans_column.h"
#include "data/AANS/aans_profile.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>

namespace Tarnwick {

namespace {

// Carries values from the model's arrays to profiles and from traced picks back to the model's
// nodes. Filling a profile finds the four grid corners and weights of each column and keeps them
// there; the node sums reuse both and the slope sums reuse the corner indexes. A profile therefore
// has to be filled and have its ray traced before its sums are taken. The sums run under the
// model's recursive lock, and the node sums pass their arrays and current path node through model
// members. The remaining code samples the arrays at positions listed in a table and counts the
// bytes held.
const char* kSource = "data/AANS/aans_model";

using Lock = std::lock_guard<std::recursive_mutex>;

// The checks of node_addSums, in the order they are made.
enum SkipKind { kBadNx, kBadNy, kBadNz, kNoCount, kNoError, kNoWeight, kNoChange, kSkipKinds };
// Indexed by SkipKind, so both lists must keep the same order.
const char* const kSkipMessages[kSkipKinds] = {
    "Bad nx", "Bad ny", "Bad nz", "m_pCount[ix][iy] != nullptr", "m_pError[ix][iy] != nullptr",
    "m_pWeight[ix][iy] != nullptr", "m_pChange[ix][iy] != nullptr"};

// Bilinear value of the cell of a column over a 2-D grid.
float gridBilinear(Array_Float_2D& g, const AANS_Column& c)
{
    // The four products sum to 1: fractions 0.25 in x and 0.5 in y give 0.375, 0.125, 0.375 and
    // 0.125 in the order written. The column must lie inside the grid, since its corner indexes
    // are used unchecked here.
    return static_cast<float>(c.m_weightX0 * c.m_weightY0 * g.get(c.m_gridX0, c.m_gridY0) +
                              c.m_weightX1 * c.m_weightY0 * g.get(c.m_gridX1, c.m_gridY0) +
                              c.m_weightX0 * c.m_weightY1 * g.get(c.m_gridX0, c.m_gridY1) +
                              c.m_weightX1 * c.m_weightY1 * g.get(c.m_gridX1, c.m_gridY1));
}

}  // namespace

// ============================================================================
// Population
// ============================================================================

std::shared_ptr<AANS_Profile> AANS_Model::profile_new(int32_t refinement)
{
    // The refinement is the number of profile depth steps per model step. The new profile holds no
    // model values until profile_build has run.
    return std::make_shared<AANS_Profile>(m_nodeCountZ, m_maximumZ, m_nodeSpacingZ, refinement);
}

// Can be called again on the same profile for another line. Nothing is returned, so the caller has
// to look at m_valid to learn whether the filling worked.
void AANS_Model::profile_build(const std::shared_ptr<AANS_Profile>& profile, double x1, double y1, double x2,
                               double y2, bool allArrays)
{
    if (!profile) return;
    // The line belongs to the profile alone; the filling takes the lock.
    profile->setLine(x1, y1, x2, y2);
    profile_populate(profile, allArrays);
}

namespace {

// Sets entry `n` of a scratch list, growing it only when it is full: the
// names keep their room from one call to the next.
template <typename T>
void scratchSet(std::vector<std::pair<std::string, std::shared_ptr<T>>>& list, size_t n, const std::string& name,
                const std::shared_ptr<T>& value)
{
    // The list may be longer than the part in use, so callers go by their own count and not by its
    // size.
    if (list.size() <= n) list.resize(n + 1);
    list[n].first = name;
    list[n].second = value;
}

}  // namespace

// Works in three stages: place each column in the grid, sample the arrays and grids there, then
// interpolate the columns that could not be sampled. The profile is marked valid only at the very
// end, so each early return leaves it invalid.
void AANS_Model::profile_populate(const std::shared_ptr<AANS_Profile>& profile, bool allArrays)
{
    if (!profile) return;
    AANS_Profile& p = *profile;
    p.m_valid = false;
    p.m_validColumns = 0;
    p.m_invalidColumns = 0;
    // Names kept as strings: no allocation per trace.
    static const std::string kCoverage = Hdr::RayPath_Coverage;
    static const std::string kCaller = "AANS_Model::profile_populate";
    static const std::string kSlowness = Hdr::Slowness;
    static const std::string kVti[2] = {Hdr::VTI_Epsilon, Hdr::VTI_Delta};

    // The look-ups of the grid, the arrays and the 2-D grids hold the lock.
    // The main arrays are then sampled without it, as the other views read
    // them (a model is edited while no other thread reads it); sampling
    // every array, the sums of a pass among them, keeps it to the end.
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    // A line that could not be laid has no columns to fill.
    if (!m_grid || !p.lineFits()) return;
    const std::shared_ptr<ModelGrid> grid = m_grid;
    const auto coverage = grid->array_bool(kCoverage, false);
    // The shared pointers stored in these lists keep the arrays alive while they are sampled after
    // the lock has been released.
    auto& arrays = p.m_fillArrays;
    auto& grids = p.m_fillGrids;
    size_t arrayCount = 0;
    size_t gridCount = 0;
    if (allArrays) {
        for (const auto& kv : m_arrays)
            if (kv.second) scratchSet(arrays, arrayCount++, kv.first, kv.second);
    } else {
        scratchSet(arrays, arrayCount++, kSlowness, threeD_Get(kSlowness));
        // The two VTI arrays are optional and are sampled only when the model has them, whereas
        // slowness is always asked for.
        for (const std::string& name : kVti)
            if (threeD_exists(name)) scratchSet(arrays, arrayCount++, name, threeD_Get(name));
    }
    for (const auto& kv : m_grids)
        if (kv.second) scratchSet(grids, gridCount++, kv.first, kv.second);
    // The smaller count keeps the depth loops within both the model and the profile, should the
    // two differ.
    const int32_t modelNodes = std::min(m_nodeCountZ, p.m_modelNodeCountZ);
    if (!allArrays) lock.unlock();

    const int32_t used = p.NumColumnsUsed;
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    for (int32_t i = 0; i < used; ++i) {
        AANS_Column& c = p.column(i);
        double fx = 0.0;
        double fy = 0.0;
        grid->fractional(c.m_x, c.m_y, fx, fy);
        c.m_inside = false;
        c.m_covered = false;
        c.m_valid = false;
        // Written as a negation so that NaN is rejected too. It also has to come before the
        // truncation, which equals rounding down only for values from zero up.
        if (!(fx >= 0.0) || !(fy >= 0.0)) continue;
        c.m_gridX0 = truncate_index(fx);
        c.m_gridY0 = truncate_index(fy);
        c.m_gridX1 = c.m_gridX0 + 1;
        c.m_gridY1 = c.m_gridY0 + 1;
        // A fractional position of 12.25 gives nodes 12 and 13 with weights 0.75 and 0.25.
        const double dx = fx - c.m_gridX0;
        const double dy = fy - c.m_gridY0;
        c.m_weightX0 = 1.0 - dx;
        c.m_weightX1 = dx;
        c.m_weightY0 = 1.0 - dy;
        c.m_weightY1 = dy;
        // Both neighbours must exist, so a column exactly on the last grid line is outside. This
        // flag is tested first in the next expression, which keeps the coverage look-ups within
        // the grid.
        c.m_inside = c.m_gridX1 < nx && c.m_gridY1 < ny;
        c.m_covered = c.m_inside && coverage->get(c.m_gridX0, c.m_gridY0) && coverage->get(c.m_gridX1, c.m_gridY0) &&
                      coverage->get(c.m_gridX1, c.m_gridY1) && coverage->get(c.m_gridX0, c.m_gridY1);
        c.m_valid = c.m_inside && c.m_covered;
    }

    const int32_t r = p.m_refinement;
    for (int32_t i = 0; i < used; ++i) {
        AANS_Column& c = p.column(i);
        // A reused profile still holds the values of its previous line; without this an invalid
        // column would keep them.
        for (auto& kv : c.m_values) kv.second = 0.0;
        if (c.m_valid) {
            for (size_t a = 0; a < arrayCount; ++a) {
                const Partial3D_Float& array = *arrays[a].second;
                const float* a00 = array.trace_data(c.m_gridX0, c.m_gridY0);
                const float* a10 = array.trace_data(c.m_gridX1, c.m_gridY0);
                const float* a11 = array.trace_data(c.m_gridX1, c.m_gridY1);
                const float* a01 = array.trace_data(c.m_gridX0, c.m_gridY1);
                // One missing corner trace in a single array makes the whole column invalid, so a
                // valid column has values from all the sampled arrays.
                if (!a00 || !a10 || !a11 || !a01) {
                    c.m_valid = false;
                    break;
                }
                const double w00 = c.m_weightX0 * c.m_weightY0;
                const double w10 = c.m_weightX1 * c.m_weightY0;
                const double w11 = c.m_weightX1 * c.m_weightY1;
                const double w01 = c.m_weightX0 * c.m_weightY1;
                Array_Float_1D& out = *c.array(arrays[a].first);
                float* o = out.m_data;
                const int32_t depth = std::min(array.length3(), modelNodes);
                // Without refinement the profile nodes fall on the model nodes, so only the four
                // corners are weighted. The other branch also interpolates in depth, between an
                // upper and a lower model node.
                if (r == 1) {
                    const int32_t n = std::min<int32_t>(depth, static_cast<int32_t>(out.length));
                    for (int32_t k = 0; k < n; ++k)
                        o[k] = static_cast<float>(w00 * a00[k] + w10 * a10[k] + w01 * a01[k] + w11 * a11[k]);
                } else {
                    const int32_t n = std::min<int32_t>(p.m_nodeCountZ, static_cast<int32_t>(out.length));
                    for (int32_t k = 0; k < n; ++k) {
                        const size_t ks = static_cast<size_t>(k);
                        // Below the last model node both indexes are held at that node: with 100
                        // nodes, a lower index of 100 becomes 99, so the deepest value is
                        // repeated.
                        const int32_t up = std::min(p.m_upperNode[ks], depth - 1);
                        const int32_t lo = std::min(p.m_lowerNode[ks], depth - 1);
                        const double wu = p.m_upperWeight[ks];
                        const double wl = p.m_lowerWeight[ks];
                        o[k] = static_cast<float>(w00 * (wu * a00[up] + wl * a00[lo]) +
                                                  w10 * (wu * a10[up] + wl * a10[lo]) +
                                                  w01 * (wu * a01[up] + wl * a01[lo]) +
                                                  w11 * (wu * a11[up] + wl * a11[lo]));
                    }
                }
                // The samples were written straight through the data pointer, so the stored
                // minimum and maximum no longer hold.
                out.minmax_stale = true;
            }
            if (c.m_valid)
                for (size_t g = 0; g < gridCount; ++g) c.value(grids[g].first) = gridBilinear(*grids[g].second, c);
        }
        if (!c.m_valid) ++p.m_invalidColumns;
    }
    for (int32_t i = 0; i < used; ++i) p.m_validColumns += p.column(i).m_valid ? 1 : 0;
    // Drops the references but keeps the names and the list room. Without it an idle profile would
    // keep arrays alive that the model has let go.
    const auto release = [&] {
        for (size_t a = 0; a < arrayCount; ++a) arrays[a].second.reset();
        for (size_t g = 0; g < gridCount; ++g) grids[g].second.reset();
    };
    // Interpolation needs at least two good columns. A refined profile is stricter: with
    // refinement 2 a single invalid column rejects it, while with refinement 1 the gaps are
    // filled.
    if (p.m_validColumns < 2 || (r >= 2 && p.m_invalidColumns > 0)) {
        release();
        return;
    }

    // m_invalidColumns is left as counted after the gaps are filled. Such a profile can be traced,
    // but profile_addSums turns it away, so interpolated columns do not feed the node sums.
    if (p.m_invalidColumns > 0) {
        Interpolator_Line line(used);
        // Loads the valid columns at their positions along the line, fills the gaps and writes the
        // result to all the columns. It is called once per grid and once per array and depth node,
        // reusing one interpolator.
        const auto fillFrom = [&](const auto& get, const auto& put) {
            line.clear();
            for (int32_t i = 0; i < used; ++i)
                if (p.column(i).m_valid) line.set_value(i, get(p.column(i)));
            line.fill();
            const double* out = line.output()->m_data;
            for (int32_t i = 0; i < used; ++i) put(p.column(i), out[i]);
        };
        for (size_t g = 0; g < gridCount; ++g) {
            const std::string& key = grids[g].first;
            fillFrom([&](AANS_Column& c) { return c.value(key); },
                     [&](AANS_Column& c, double v) { c.value(key) = v; });
        }
        for (size_t a = 0; a < arrayCount; ++a) {
            const std::string& key = arrays[a].first;
            const int32_t depth = std::min(p.m_nodeCountZ, modelNodes);
            for (int32_t j = 0; j < depth; ++j)
                fillFrom([&](AANS_Column& c) { return static_cast<double>(c.array(key)->m_data[j]); },
                         [&](AANS_Column& c, double v) { c.array(key)->m_data[j] = static_cast<float>(v); });
        }
    }
    release();
    // The column flags may change only now, because the filling above reads them to tell sampled
    // columns from gaps. The elevations are updated once the grid values are in place.
    for (int32_t i = 0; i < used; ++i) {
        AANS_Column& c = p.column(i);
        c.m_valid = true;
        c.elevation_update();
    }
    p.m_valid = true;
    p.checkElevations(kCaller);
}

// ============================================================================
// Node sums
// ============================================================================

void AANS_Model::skipped_report()
{
    // Joins the kinds that occurred into one message and resets their counts, so the next pick
    // starts from zero.
    std::string text;
    for (int e = 0; e < kSkipKinds; ++e) {
        if (m_skipped[e] == 0) continue;
        text += std::string(text.empty() ? "" : ", ") + kSkipMessages[e] + " (" + std::to_string(m_skipped[e]) +
                " nodes)";
        m_skipped[e] = 0;
    }
    if (!text.empty()) VELMORA_REPORT("AANS_Model::profile_addSums skipped nodes: " + text);
}

// Adds one path segment's part to one model node. All checks come before the first addition, so a
// skipped node receives none of the sums. profile_addSums must have set the array pointers and
// sizes and must hold the lock.
void AANS_Model::node_addSums(int32_t ix, int32_t iy, int32_t iz, float w, float h, float p, float residual,
                              float length, float angle)
{
    if (ix < 0 || ix >= m_sumsNx) {
        ++m_skipped[kBadNx];
        return;
    }
    if (iy < 0 || iy >= m_sumsNy) {
        ++m_skipped[kBadNy];
        return;
    }
    if (iz < 0 || iz >= m_sumsNz) {
        ++m_skipped[kBadNz];
        return;
    }
    float* count = m_pCount->trace_data(ix, iy);
    float* error = m_pError->trace_data(ix, iy);
    float* weight = m_pWeight->trace_data(ix, iy);
    if (!count) {
        ++m_skipped[kNoCount];
        return;
    }
    if (!error) {
        ++m_skipped[kNoError];
        return;
    }
    if (!weight) {
        ++m_skipped[kNoWeight];
        return;
    }
    // The length is measured in depth node spacings: a segment of 5 with a spacing of 10 counts as
    // 0.5, so P is half of p.
    const float l = length / static_cast<float>(m_nodeSpacingZ);
    const float P = l * p;
    if (!m_vti) {
        float* change = m_pChange->trace_data(ix, iy);
        if (!change) {
            ++m_skipped[kNoChange];
            return;
        }
        // The change sum carries the same factor P as the weight sum, so their quotient is the
        // weighted mean of h.
        change[iz] += P * h;
    } else {
        float* wv = m_pWeightV->trace_data(ix, iy);
        float* cv = m_pChangeV->trace_data(ix, iy);
        float* wh = m_pWeightH->trace_data(ix, iy);
        float* ch = m_pChangeH->trace_data(ix, iy);
        if (!wv || !cv || !wh || !ch) {
            ++m_skipped[kNoWeight];
            return;
        }
        // The two squares sum to 1 and split P between the vertical and horizontal sums. An angle
        // of 0 puts everything in the vertical ones; pi/6 gives 0.75 and 0.25.
        const float c = std::cos(angle) * std::cos(angle);
        const float s = std::sin(angle) * std::sin(angle);
        wv[iz] += c * P;
        cv[iz] += c * P * h;
        wh[iz] += s * P;
        ch[iz] += s * P * h;
    }
    // The count uses the plain corner share w and not p, so it measures path length near the node
    // regardless of how strongly the pick is weighted.
    count[iz] += l * w;
    error[iz] += P * residual;
    weight[iz] += P;
}

// Spreads a share over the column's four grid corners at one depth. The segment is read from
// m_currentPathNode, which must be set beforehand. With share 0.4, dx 0.25 and dy 0.5 the corners
// get 0.15, 0.05, 0.05 and 0.15, which add up to 0.4 again.
void AANS_Model::column_addSums(const AANS_Column& column, int32_t iz, double share, float h, float J, float residual)
{
    const AANS_PathNode& node = *m_currentPathNode;
    // Segments under one hundredth of a depth spacing are dropped.
    if (node.Distance < 0.01 * m_nodeSpacingZ) return;
    const double dx = column.m_weightX1;
    const double dy = column.m_weightY1;
    const float length = static_cast<float>(node.Distance);
    const float angle = static_cast<float>(node.Angle);
    const struct {
        int32_t ix, iy;
        double w;
    } corners[4] = {{column.m_gridX0, column.m_gridY0, (1.0 - dy) * (1.0 - dx) * share},
                    {column.m_gridX1, column.m_gridY0, (1.0 - dy) * dx * share},
                    {column.m_gridX1, column.m_gridY1, dy * dx * share},
                    {column.m_gridX0, column.m_gridY1, dy * (1.0 - dx) * share}};
    for (const auto& c : corners) {
        const float w = static_cast<float>(c.w);
        node_addSums(c.ix, c.iy, iz, w, h, w * J, residual, length, angle);
    }
}

// Walks the traced path and adds each segment to the nodes around it. The result is the pick's
// base gain g, before the weighting per node, or 0 for a rejected pick.
float AANS_Model::profile_addSums(const std::shared_ptr<AANS_Profile>& profile, double pickTime,
                                  double residualScale, bool depthWeighting, bool squaredDepthWeighting,
                                  bool slownessWeighting)
{
    if (!profile) return 0.0f;
    Lock lock(m_mutex);
    AANS_Profile& p = *profile;
    // The negated test also refuses a NaN pick, and the lower bound keeps the later division by
    // pickTime away from zero.
    if (p.m_invalidColumns > 0 || !p.m_valid || !(pickTime >= 5.0)) return 0.0f;
    const double predicted = p.ReceiverTime;
    const float residual = static_cast<float>(pickTime - predicted);
    // Damps picks that fit badly: with a scale of 10, residuals of 0, 10 and 30 give gains of 10,
    // 5 and 2.5. If the scale and the residual are both zero the quotient is NaN, which the next
    // line rejects.
    const float g = static_cast<float>(10.0 * residualScale / (std::fabs(residual) + residualScale));
    if (!std::isfinite(g)) return 0.0f;
    // Ratio of predicted to picked time, above 1 when the prediction is late. Limits keep one pick
    // from pulling too hard: 900 over 1000 gives 0.9, but 600 over 1000 is raised to 0.75.
    const float h = std::min(std::max(static_cast<float>(predicted / pickTime), 0.75f), 1.3333f);

    // Looked up once per pick so that node_addSums can use plain pointers without searching by
    // name at each node.
    if (m_vti) {
        m_pWeightH = threeD_Get(Hdr::WeightH).get();
        m_pChangeH = threeD_Get(Hdr::ChangeH).get();
        m_pWeightV = threeD_Get(Hdr::WeightV).get();
        m_pChangeV = threeD_Get(Hdr::ChangeV).get();
    } else {
        m_pChange = threeD_Get(Hdr::Change).get();
    }
    m_pCount = threeD_Get(Hdr::Count).get();
    m_pError = threeD_Get(Hdr::Error).get();
    m_pSlowness = threeD_Get(Hdr::Slowness).get();
    m_pWeight = threeD_Get(Hdr::Weight).get();
    m_sumsNx = m_pWeight->length1();
    m_sumsNy = m_pWeight->length2();
    // The depth limit shrinks to the shortest array in use, so a single range test on iz covers
    // every array that node_addSums writes.
    m_sumsNz = m_pWeight->length3();
    for (Partial3D_Float* a : {m_pCount, m_pError, m_vti ? m_pWeightH : m_pChange})
        m_sumsNz = std::min(m_sumsNz, a->length3());
    if (m_vti)
        for (Partial3D_Float* a : {m_pChangeH, m_pWeightV, m_pChangeV}) m_sumsNz = std::min(m_sumsNz, a->length3());

    const int32_t r = p.m_refinement;
    const int32_t columns = static_cast<int32_t>(p.ColumnList.size());
    const double offset = p.Offset;
    const double nearGain = m_nearOffsetGain;
    const double nearScale = m_nearOffsetScale;
    float result = g;
    for (int32_t n = 0; n < p.PathNodeCount; ++n) {
        const AANS_PathNode& node = p.pathNode(n);
        m_currentPathNode = &node;
        if (r <= 1 && node.IndexX >= p.NumColumnsUsed - 1) {
            std::cout << "AANS_Model::profile_addSums " << " n " << n << " node->IndexX " << node.IndexX
                      << " p->NumColumnsUsed " << p.NumColumnsUsed << " p->PathNodeCount " << p.PathNodeCount
                      << " p->Offset " << p.Offset << std::endl;
            result = 0.0f;
            break;
        }
        // J is the weight of this path node. A refined profile always weights by depth; otherwise
        // slowness weighting takes precedence over the depth options, and with no option set J
        // stays g.
        double J = g;
        if (r >= 2) {
            // Dividing by r expresses the distance from the path bottom in model nodes. With r 4,
            // bottom 40 and node 32, H is 1/3 and J is about 3.33 g, or 1.11 g when squared. The
            // floor of 0.005 keeps J from falling below 0.05 g.
            double H = 1.0 / (std::abs(p.m_pathBottomIndex - node.IndexZ) / static_cast<double>(r) + 1.0);
            if (squaredDepthWeighting) H *= H;
            J = std::max(0.005, H) * 10.0 * g;
        } else if (slownessWeighting) {
            const double s = p.slowness_at(node.IndexX, node.IndexZ);
            J = s * s * 10.0 * g;
        } else if (depthWeighting || squaredDepthWeighting) {
            double H = 1.0 / (std::abs(p.m_pathBottomIndex - node.IndexZ) + 1.0);
            if (squaredDepthWeighting) H *= H;
            J = std::max(0.005, H) * 10.0 * g;
        }
        // A smooth step that raises short offsets and fades to a factor of 1 at long ones. At an
        // offset equal to the scale exactly half the gain applies, so a gain of 3 gives 2.5.
        // Refined profiles use a gentler slope.
        if (m_nearOffsetWeighting)
            J *= 1.0 + nearGain / (1.0 + std::exp((offset - nearScale) * (r >= 2 ? 2.0 : 5.0) / nearScale));
        m_lastOffset = offset;
        // A node between columns also needs the next column, so one at or past the last column is
        // left out.
        if (node.IndexX < 0 || node.IndexX + 1 >= columns) continue;
        const AANS_Column& here = p.column(node.IndexX);
        const float Jf = static_cast<float>(J);
        if (r >= 2) {
            const int32_t L = node.IndexZ / r;
            const double M = ((node.IndexZ % r) + node.Fraction) / r;
            if (L + 1 >= m_nodeCountZ) continue;
            // For a vertical node the refined index is brought back to model nodes: with r 4,
            // IndexZ 10 and Fraction 0.5, L is 2 and M is 0.625, so node 2 gets 0.375 and node 3
            // gets 0.625.
            if (node.IsVertical) {
                column_addSums(here, L, 1.0 - M, h, Jf, residual);
                column_addSums(here, L + 1, M, h, Jf, residual);
            } else {
                column_addSums(here, L, 1.0 - M, h, Jf, residual);
                column_addSums(p.column(node.IndexX + 1), L, M, h, Jf, residual);
            }
        } else {
            if (node.IndexZ + 1 >= m_nodeCountZ) continue;
            const double f = node.Fraction;
            // The fraction runs down the column for a vertical node and towards the next column
            // otherwise. A fraction of 0.3 leaves 0.7 here and gives 0.3 to the neighbour.
            if (node.IsVertical) {
                column_addSums(here, node.IndexZ, 1.0 - f, h, Jf, residual);
                column_addSums(here, node.IndexZ + 1, f, h, Jf, residual);
            } else {
                column_addSums(here, node.IndexZ, 1.0 - f, h, Jf, residual);
                column_addSums(p.column(node.IndexX + 1), node.IndexZ, f, h, Jf, residual);
            }
        }
    }
    // The pointer refers to a node owned by the profile, so it must not outlive this call.
    m_currentPathNode = nullptr;
    skipped_report();
    return result;
}

// ============================================================================
// Slope sums
// ============================================================================

float AANS_Model::slope_addSums(const std::shared_ptr<AANS_Profile>& profile, double pickTime)
{
    // Gathers, per decimated cell, the sums of a straight-line fit of time difference D against
    // offset X. The slope follows as (W*XD - X*D) / (W*XX - X*X) from the sums. Picks (100, 0.01)
    // and (200, 0.02) give (2*5 - 300*0.03) / (2*50000 - 300*300), which is 0.0001.
    Lock lock(m_mutex);
    // Counted before any rejection, while m_slopePicks counts only the accepted picks.
    ++m_slopeCalls;
    if (!profile || !profile->m_valid) return 0.0f;
    const AANS_Profile& p = *profile;
    const int32_t d = std::max(1, m_slopeDecimation);
    Array_Float_3D& sumXX = *decimated_array(m_slopeDecimation, Hdr::AANS_SumXX);
    Array_Float_3D& sumX = *decimated_array(m_slopeDecimation, Hdr::AANS_SumX);
    Array_Float_3D& sumD = *decimated_array(m_slopeDecimation, Hdr::AANS_SumD);
    Array_Float_3D& sumXD = *decimated_array(m_slopeDecimation, Hdr::AANS_SumXD);
    Array_Float_3D& sumW = *decimated_array(m_slopeDecimation, Hdr::AANS_SumW);
    Array_Float_3D& minOff = *decimated_array(m_slopeDecimation, Hdr::AANS_MinOff);
    Array_Float_3D& maxOff = *decimated_array(m_slopeDecimation, Hdr::AANS_MaxOff);
    decimated_array(m_slopeDecimation, Hdr::AANS_OffRange);
    const double D = (p.ReceiverTime - pickTime) * 0.001;
    // D was scaled by 0.001, so it is scaled back here: time differences above 200 are refused. So
    // are picks below 50 and paths whose bottom index stays under half the node count.
    if (!std::isfinite(D) || std::fabs(D) * 1000.0 > 200.0 || pickTime < 50.0 || p.m_pathBottomIndex < m_nodeCountZ / 2)
        return 0.0f;
    ++m_slopePicks;
    const double X = p.Offset;
    if (p.PathNodeCount > 20) {
        // Leaves out ten nodes at each end of the path, which also keeps the look six nodes either
        // way within range. With 21 nodes only node 10 is used.
        for (int32_t i = 10; i <= p.PathNodeCount - 11; ++i) {
            const AANS_PathNode& node = p.pathNode(i);
            const int32_t iz = node.IndexZ;
            // Keeps only nearly flat stretches: the depth index may differ by at most 1 across the
            // twelve steps around the node.
            const int32_t dz = std::abs(p.pathNode(i - 6).IndexZ - p.pathNode(i + 6).IndexZ);
            if (iz < 6 || dz > 1) continue;
            if (node.IndexX < 0 || static_cast<size_t>(node.IndexX) >= p.ColumnList.size()) continue;
            const AANS_Column& c = p.column(node.IndexX);
            // The whole contribution goes to one cell, without spreading over corners: with a
            // decimation of 4, grid index 14 falls in cell 3.
            const int32_t I = c.m_gridX0 / d;
            const int32_t J = c.m_gridY0 / d;
            if (!sumW.inside(I, J, iz)) continue;
            ++m_slopeNodes;
            float& xx = sumXX.m_data[I][J][iz];
            float& x = sumX.m_data[I][J][iz];
            float& dd = sumD.m_data[I][J][iz];
            float& xd = sumXD.m_data[I][J][iz];
            float& w = sumW.m_data[I][J][iz];
            xx = static_cast<float>(xx + X * X);
            x = static_cast<float>(x + X);
            dd = static_cast<float>(dd + D);
            xd = static_cast<float>(xd + X * D);
            w = static_cast<float>(w + 1.0);
            float& lo = minOff.m_data[I][J][iz];
            float& hi = maxOff.m_data[I][J][iz];
            lo = static_cast<float>(std::min<double>(X, lo));
            hi = static_cast<float>(std::max<double>(X, hi));
        }
    }
    // An accepted pick returns 1 even if none of its nodes passed the tests above.
    return 1.0f;
}

// ============================================================================
// Profile table and memory
// ============================================================================

std::map<std::string, std::shared_ptr<Array_Float_2D>> AANS_Model::profile_table(const std::shared_ptr<Table>& table)
{
    // Gives one array per model array, with a row per table row and a column per depth node.
    // Without both coordinate columns the map is empty. A position outside the grid or not covered
    // ends the work at once, leaving the rows from there on unfilled and no velocity entry made
    // here.
    std::map<std::string, std::shared_ptr<Array_Float_2D>> out;
    if (!table || !table->column_exists(Hdr::Easting) || !table->column_exists(Hdr::Northing)) return out;
    Lock lock(m_mutex);
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(table->row_count(), INT32_MAX));
    const int32_t nz = std::max(1, m_nodeCountZ);
    // An array has at least one row: a table without rows gives one zero row.
    const int32_t arrayRows = std::max(1, rows);
    for (const auto& kv : m_arrays)
        if (kv.second) out[kv.first] = std::make_shared<Array_Float_2D>(arrayRows, nz);
    const int32_t east = table->column_index(Hdr::Easting, -1);
    const int32_t north = table->column_index(Hdr::Northing, -1);
    if (m_grid) {
        for (int32_t it = 0; it < rows; ++it) {
            const double x = table->getDouble(static_cast<uint64_t>(it), east);
            const double y = table->getDouble(static_cast<uint64_t>(it), north);
            // locate() has to come first, as location() then hands out the corners and weights it
            // found.
            const bool covered = m_grid->locate(x, y);
            const ModelGridLocation& l = m_grid->location();
            if (!l.inside || l.outside) {
                std::cout << "AANS_Model::profile_table bad " << "  it " << it << std::endl;
                return out;
            }
            if (!covered) {
                std::cout << "AANS_Model::profile_Populate bad n " << "  it " << it << std::endl;
                return out;
            }
            for (const auto& [name, array] : m_arrays) {
                if (!array) continue;
                Array_Float_2D& target = *out[name];
                const float* t[4];
                bool present = true;
                for (int c = 0; c < 4; ++c) {
                    t[c] = array->trace_data(l.node_ix[c], l.node_iy[c]);
                    present = present && t[c];
                }
                // Only this array's row is passed over; the other arrays still get theirs, unlike
                // in profile_populate, where one missing trace spoils the column.
                if (!present) continue;
                const int32_t n = std::min(nz, array->length3());
                for (int32_t k = 0; k < n; ++k) {
                    double v = 0.0;
                    for (int c = 0; c < 4; ++c) v += double(l.weight_x[c]) * l.weight_y[c] * t[c][k];
                    target.m_data[it][k] = static_cast<float>(v);
                }
            }
        }
    } else if (rows > 0) {
        std::cout << "AANS_Model::profile_table bad " << "  it " << 0 << std::endl;
        return out;
    }
    auto velocity = std::make_shared<Array_Float_2D>(arrayRows, nz);
    const auto slowness = out.find(Hdr::Slowness);
    if (slowness != out.end())
        for (int32_t i = 0; i < arrayRows; ++i)
            for (int32_t k = 0; k < nz; ++k) {
                // Slowness 0.4 becomes velocity 2500. Values up to 1e-5 are copied unchanged,
                // which avoids dividing by zero.
                const float s = slowness->second->m_data[i][k];
                velocity->m_data[i][k] = s > 1e-5f ? 1000.0f / s : s;
            }
    // Replaces an entry of the same name that the model's own arrays may have put there.
    out[Hdr::Velocity] = velocity;
    return out;
}

int64_t AANS_Model::memory_total() const
{
    int64_t bytes = memory_size();
    if (m_shotTable) bytes += static_cast<int64_t>(m_shotTable->memory_bytes());
    if (m_stationTable) bytes += static_cast<int64_t>(m_stationTable->memory_bytes());
    // Widened to 64 bits before multiplying, so a large grid cannot overflow. Each 2-D grid is
    // counted at 4 bytes per node: 200 by 100 nodes with 3 grids add 240000 bytes. Without a model
    // grid they add nothing.
    const int64_t nodes = m_grid ? static_cast<int64_t>(m_grid->nodeCountX()) * m_grid->nodeCountY() : 0;
    int64_t grids = 0;
    for (const auto& kv : m_grids) grids += kv.second ? 1 : 0;
    return bytes + nodes * grids * 4;
}

}  // namespace Tarnwick
