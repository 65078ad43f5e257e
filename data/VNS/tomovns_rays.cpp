// TomoVNS: spreading a pick's time error back along its traced ray.
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/VNS/vns_profile_base.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <mutex>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tomovns";

using Lock = std::lock_guard<std::recursive_mutex>;

bool timesUsable(double pick, double t)
{
    return !(pick < 5.0 || pick > 20000.0 || t > 20000.0 || t < 5.0);
}

template <typename A>
bool holds(const std::shared_ptr<A>& a, int64_t n)
{
    return a && n >= 0 && static_cast<uint64_t>(n) <= a->length;
}

// Every per-column table of the profile holds columns 0 .. last.
bool columnTablesHold(const VNS_Profile_Base& p, int32_t last)
{
    const int64_t n = int64_t(last) + 1;
    return holds(p.RaySample, n) && holds(p.CellX0, n) && holds(p.CellY0, n) && holds(p.CellX1, n) &&
           holds(p.CellY1, n) && holds(p.CellWeightX0, n) && holds(p.CellWeightY0, n) && holds(p.CellWeightX1, n) &&
           holds(p.CellWeightY1, n);
}

bool sampleTablesHold(const VNS_Profile_Base& p, int32_t s)
{
    const int64_t n = int64_t(s) + 1;
    return s >= 0 && holds(p.SampleLowerNode, n) && holds(p.SampleLowerWeight, n) && holds(p.SampleUpperNode, n) &&
           holds(p.SampleUpperWeight, n);
}

// The bound node-sum volumes and their limits, taken once per ray.
struct NodeSums {
    Partial3D_Float* weight;
    Partial3D_Float* change;
    Partial3D_Float* count;
    Partial3D_Float* error;
    int32_t nx, ny, nz, length;
};

enum class SumFault { None, Ix, Iy, Iz };

// a b + c, fused where the processor can (as the compiler has always fused
// the sums below), so that every build keeps its rounding wherever the code
// around it changes.
inline float mulAdd(float a, float b, float c)
{
#if defined(__FMA__)
    return std::fma(a, b, c);
#else
    return a * b + c;
#endif
}

// A sample on a node: both shares go to it, upper first, added in registers
// instead of through memory twice. wu and wl are the corner's weight times
// the ray's times the depth weights.
__attribute__((always_inline)) inline void addNodeShares(float& weight, float& change, float& count, float& error,
                                                         float ratio, float residual, float wu, float wl,
                                                         float weightUpper, float weightLower)
{
    weight = weight + wu + wl;
    change = mulAdd(wl, ratio, mulAdd(wu, ratio, change));
    count = mulAdd(ratio, weightLower, mulAdd(ratio, weightUpper, count));
    error = mulAdd(wl, residual, mulAdd(wu, residual, error));
}

// One ray sample's shares at the upper and lower node of one column of the
// four sum volumes; base is the corner's weight times the ray's.
__attribute__((always_inline)) inline void addShares(float* weight, float* change, float* count, float* error,
                                                     int32_t izUpper, int32_t izLower, float ratio, float residual,
                                                     float base, float weightUpper, float weightLower)
{
    const float wu = base * weightUpper;
    const float wl = base * weightLower;
    if (izUpper == izLower) {
        const int32_t k = izUpper;
        addNodeShares(weight[k], change[k], count[k], error[k], ratio, residual, wu, wl, weightUpper, weightLower);
        return;
    }
    weight[izUpper] += wu;
    change[izUpper] = mulAdd(wu, ratio, change[izUpper]);
    count[izUpper] = mulAdd(ratio, weightUpper, count[izUpper]);
    error[izUpper] = mulAdd(wu, residual, error[izUpper]);
    weight[izLower] += wl;
    change[izLower] = mulAdd(wl, ratio, change[izLower]);
    count[izLower] = mulAdd(ratio, weightLower, count[izLower]);
    error[izLower] = mulAdd(wl, residual, error[izLower]);
}

// One ray sample's share at one node: the two depth nodes of the sample, each
// with its interpolation weight. A node without columns takes no share.
// Inlined into the ray loop, where it runs for every corner of every column.
__attribute__((always_inline)) inline SumFault addTwoNodes(const NodeSums& s, int32_t ix, int32_t iy, int32_t izUpper,
                                                           int32_t izLower, float ratio, float residual, float weightX,
                                                           float weightY, float rayWeight, float weightUpper,
                                                           float weightLower)
{
    if (ix < 0 || ix >= s.nx) return SumFault::Ix;
    if (iy < 0 || iy >= s.ny) return SumFault::Iy;
    if (izUpper < 0 || izUpper >= s.nz || izLower < 0 || izLower >= s.nz) return SumFault::Iz;
    // The caller holds the model's lock and no trace is made during a pass:
    // the volumes' own locks are not needed.
    float* weight = s.weight->trace_data(ix, iy);
    float* change = s.change->trace_data(ix, iy);
    float* count = s.count->trace_data(ix, iy);
    float* error = s.error->trace_data(ix, iy);
    if (!weight || !change || !count || !error) return SumFault::None;
    // The arrays may be shorter than the node count (read from a file).
    if (izUpper >= s.length || izLower >= s.length) return SumFault::Iz;
    addShares(weight, change, count, error, izUpper, izLower, ratio, residual, weightX * weightY * rayWeight,
              weightUpper, weightLower);
    return SumFault::None;
}

// The four corners' shares of a sample between nodes, in corner order; out
// of line, so that the ray loop keeps its registers for samples on a node.
template <typename Node>
__attribute__((noinline)) void addCornerShares(const Node* const* n, const float* wx, const float* wy, int32_t ku,
                                               int32_t kl, float ratio, float residual, float rayWeight, float wu,
                                               float wl)
{
    for (int q = 0; q < 4; ++q)
        addShares(n[q]->weight, n[q]->change, n[q]->count, n[q]->error, ku, kl, ratio, residual,
                  wx[q] * wy[q] * rayWeight, wu, wl);
}

}  // namespace

void TomoVNS::sums_addTwoNodes(int32_t ix, int32_t iy, int32_t izUpper, int32_t izLower, float ratio, float residual,
                               float weightX, float weightY, float rayWeight, float weightUpper, float weightLower)
{
    // The node checks come before the binding, which makes missing sums.
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 0;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 0;
    if (ix < 0 || ix >= nx) {
        reportOnce(m_reportedBadIx, "bad ix", __LINE__);
        return;
    }
    if (iy < 0 || iy >= ny) {
        reportOnce(m_reportedBadIy, "bad iy", __LINE__);
        return;
    }
    if (izUpper < 0 || izUpper >= m_nodeCountZ || izLower < 0 || izLower >= m_nodeCountZ) {
        reportOnce(m_reportedBadIz, "bad iz", __LINE__);
        return;
    }
    if (!m_sampleWeight || !m_sampleChange || !m_sampleCount || !m_sampleError) sums_bind();
    const NodeSums sums{m_sampleWeight.get(),
                        m_sampleChange.get(),
                        m_sampleCount.get(),
                        m_sampleError.get(),
                        nx,
                        ny,
                        m_nodeCountZ,
                        std::min({m_sampleWeight->length3(), m_sampleChange->length3(), m_sampleCount->length3(),
                                  m_sampleError->length3()})};
    switch (addTwoNodes(sums, ix, iy, izUpper, izLower, ratio, residual, weightX, weightY, rayWeight, weightUpper,
                        weightLower)) {
    case SumFault::Ix: reportOnce(m_reportedBadIx, "bad ix", __LINE__); break;
    case SumFault::Iy: reportOnce(m_reportedBadIy, "bad iy", __LINE__); break;
    case SumFault::Iz: reportOnce(m_reportedBadIz, "bad iz", __LINE__); break;
    case SumFault::None: break;
    }
}

float TomoVNS::profile_VNS_AddRay(const std::shared_ptr<VNS_Profile_Base>& profile, double pick, double b,
                                  double offsetScale, bool depthLinear, bool depthSquared)
{
    if (!profile) return 0.0f;
    Lock lock(m_mutex);
    const VNS_Profile_Base& p = *profile;
    if (m_marineNodeLayout &&
        (p.DirectThroughWater || !p.MarineShotValid || p.LastMarineColumn - p.FirstMarineColumn < 5))
        return 0.0f;
    const double t = p.ReceiverTime;
    if (!timesUsable(pick, t) || p.ColumnsOutside > 0) return 0.0f;
    sums_bind();
    sumNodes_refresh();
    const int32_t first = m_marineNodeLayout ? p.FirstMarineColumn : 0;
    const int32_t last = m_marineNodeLayout ? p.LastMarineColumn : p.MaxValidX;
    // A ray shorter than its columns would be read past its end.
    if (first < 0 || !columnTablesHold(p, std::max(last, p.MaxValidX))) {
        reportOnce(m_reportedBadRayIndex, "Bad index", __LINE__);
        return 0.0f;
    }
    const float ratio = std::clamp(static_cast<float>(t / pick), 0.75f, 1.3333f);
    const float e = static_cast<float>(pick - t);
    const double w = b / (std::fabs(pick - t) + b);
    float weight = static_cast<float>(offsetScale / (offsetScale + p.Offset) * (w * 10.0));
    const NodeSums sums{m_sampleWeight.get(),
                        m_sampleChange.get(),
                        m_sampleCount.get(),
                        m_sampleError.get(),
                        m_grid ? m_grid->nodeCountX() : 0,
                        m_grid ? m_grid->nodeCountY() : 0,
                        m_nodeCountZ,
                        std::min({m_sampleWeight->length3(), m_sampleChange->length3(), m_sampleCount->length3(),
                                  m_sampleError->length3()})};
    // Each corner's traces come from the node view, where a node holds all
    // four volumes' traces or none: a node without columns in any of them
    // takes no share. Null for a node without.
    const std::unique_ptr<SumNode[]>* const nodeChunks = m_sumNodeChunks.data();
    const SumNode* const nodeArray = m_sumNodeArray.empty() ? nullptr : m_sumNodeArray.data();
    const uint64_t nodeRow = static_cast<uint64_t>(std::max(0, m_sumNodeNy));
    const uint32_t viewNx = static_cast<uint32_t>(std::max(0, m_sumNodeNx));
    const uint32_t viewNy = static_cast<uint32_t>(std::max(0, m_sumNodeNy));
    const auto arrayNode = [&](int32_t ix, int32_t iy) __attribute__((always_inline)) -> const SumNode* {
        const SumNode* n = nodeArray + (static_cast<uint64_t>(ix) * nodeRow + static_cast<uint64_t>(iy));
        return n->weight ? n : nullptr;
    };
    const auto chunkNode = [&](int32_t ix, int32_t iy) __attribute__((always_inline)) -> const SumNode* {
        const uint64_t c = static_cast<uint64_t>(ix) * nodeRow + static_cast<uint64_t>(iy);
        const SumNode* chunk = nodeChunks[c >> kSumNodeShift].get();
        if (!chunk) return nullptr;
        const SumNode* n = chunk + (c & (kSumNodeChunk - 1));
        return n->weight ? n : nullptr;
    };
    // Every sample table holds the samples below this.
    const int64_t sampleEnd =
        static_cast<int64_t>(std::min({p.SampleLowerNode ? p.SampleLowerNode->length : 0,
                                       p.SampleLowerWeight ? p.SampleLowerWeight->length : 0,
                                       p.SampleUpperNode ? p.SampleUpperNode->length : 0,
                                       p.SampleUpperWeight ? p.SampleUpperWeight->length : 0,
                                       uint64_t(INT32_MAX)}));
    const int32_t* rayTable = p.RaySample->m_data;
    // The profile's tables, read once: the reports in the loop are calls the
    // compiler cannot see through, which would otherwise have every column
    // load them again.
    // A missing sample table leaves sampleEnd 0: no sample is read then.
    const int32_t* lowerNode = sampleEnd > 0 ? p.SampleLowerNode->m_data : nullptr;
    const float* lowerWeight = sampleEnd > 0 ? p.SampleLowerWeight->m_data : nullptr;
    const int32_t* upperNode = sampleEnd > 0 ? p.SampleUpperNode->m_data : nullptr;
    const float* upperWeight = sampleEnd > 0 ? p.SampleUpperWeight->m_data : nullptr;
    const int32_t* cellX0 = p.CellX0->m_data;
    const int32_t* cellY0 = p.CellY0->m_data;
    const int32_t* cellX1 = p.CellX1->m_data;
    const int32_t* cellY1 = p.CellY1->m_data;
    const float* weightX0 = p.CellWeightX0->m_data;
    const float* weightY0 = p.CellWeightY0->m_data;
    const float* weightX1 = p.CellWeightX1->m_data;
    const float* weightY1 = p.CellWeightY1->m_data;
    const int32_t deepestSample = p.DeepestSample;
    int32_t weightSample = -1;
    // The column walk, once for each form of the view.
    const auto walk = [&](const auto& node) __attribute__((always_inline)) {
        for (int32_t j = first; j <= last; ++j) {
            const int32_t s = j >= 1 ? rayTable[j] : 0;
            if (s < 0 || s >= sampleEnd) {
                reportOnce(m_reportedBadRayIndex, "Bad index", __LINE__);
                continue;
            }
            // The depth weight depends on the sample alone, which mostly stays
            // from one column to the next.
            if ((depthLinear || depthSquared) && s != weightSample) {
                float d = 1.0f / (std::fabs(static_cast<float>(deepestSample - s)) + 1.0f);
                if (depthSquared) d *= d;
                weight = static_cast<float>(std::max(0.005f, d) * 10.0 * w);
                weightSample = s;
            }
            const int32_t kl = lowerNode[s];
            const float wl = lowerWeight[s];
            const int32_t ku = upperNode[s];
            const float wu = upperWeight[s];
            // The node checks in the order of addTwoNodes, corner by corner.
            const bool nodesBad = ku < 0 || ku >= sums.nz || kl < 0 || kl >= sums.nz;
            const bool nodesShort = ku >= sums.length || kl >= sums.length;
            // One corner with every check of addTwoNodes, in its order.
            const auto add = [&](int32_t ix, int32_t iy, float wx, float wy) __attribute__((always_inline)) {
                if (ix < 0 || ix >= sums.nx) {
                    reportOnce(m_reportedBadIx, "bad ix", __LINE__);
                    return;
                }
                if (iy < 0 || iy >= sums.ny) {
                    reportOnce(m_reportedBadIy, "bad iy", __LINE__);
                    return;
                }
                if (nodesBad) {
                    reportOnce(m_reportedBadIz, "bad iz", __LINE__);
                    return;
                }
                const SumNode* n = node(ix, iy);
                if (!n) return;
                // The arrays may be shorter than the node count (read from a file).
                if (nodesShort) {
                    reportOnce(m_reportedBadIz, "bad iz", __LINE__);
                    return;
                }
                addShares(n->weight, n->change, n->count, n->error, ku, kl, ratio, e, wx * wy * weight, wu, wl);
            };
            const int32_t x0 = cellX0[j], y0 = cellY0[j];
            const int32_t x1 = cellX1[j], y1 = cellY1[j];
            const float wx0 = weightX0[j], wy0 = weightY0[j];
            const float wx1 = weightX1[j], wy1 = weightY1[j];
            if (!nodesBad && !nodesShort && static_cast<uint32_t>(x0) < viewNx && static_cast<uint32_t>(x1) < viewNx &&
                static_cast<uint32_t>(y0) < viewNy && static_cast<uint32_t>(y1) < viewNy) {
                // The common case: when every corner takes its shares, add's
                // sums without its checks.
                const SumNode* const n0 = node(x0, y0);
                const SumNode* const n1 = node(x0, y1);
                const SumNode* const n2 = node(x1, y1);
                const SumNode* const n3 = node(x1, y0);
                if (n0 && n1 && n2 && n3) {
                    if (ku == kl) {
                        // A sample on a node, the most common of all.
                        const auto onNode = [&](const SumNode* n, float wx, float wy) __attribute__((always_inline)) {
                            const float base = wx * wy * weight;
                            addNodeShares(n->weight[ku], n->change[ku], n->count[ku], n->error[ku], ratio, e,
                                          base * wu, base * wl, wu, wl);
                        };
                        onNode(n0, wx0, wy0);
                        onNode(n1, wx0, wy1);
                        onNode(n2, wx1, wy1);
                        onNode(n3, wx1, wy0);
                        continue;
                    }
                    const SumNode* const n[4] = {n0, n1, n2, n3};
                    const float wx[4] = {wx0, wx0, wx1, wx1};
                    const float wy[4] = {wy0, wy1, wy1, wy0};
                    addCornerShares(n, wx, wy, ku, kl, ratio, e, weight, wu, wl);
                    continue;
                }
            }
            // The corners in the order the shares go in.
            add(x0, y0, wx0, wy0);
            add(x0, y1, wx0, wy1);
            add(x1, y1, wx1, wy1);
            add(x1, y0, wx1, wy0);
        }
    };
    if (nodeArray)
        walk(arrayNode);
    else
        walk(chunkNode);
    return weight;
}

float TomoVNS::profile_VNS_AddNearSurface(const std::shared_ptr<VNS_Profile_Base>& profile, double pick, double b,
                                          int32_t n, double minOffset)
{
    if (!profile) return 0.0f;
    Lock lock(m_mutex);
    const VNS_Profile_Base& p = *profile;
    const double t = p.ReceiverTime;
    if (minOffset > p.Offset || !timesUsable(pick, t) || p.ColumnsOutside > 0) return 0.0f;
    sums_bind();
    const int32_t m = p.MaxValidX;
    if (m < 0 || !columnTablesHold(p, m) || !holds(p.RayTime, int64_t(m) + 1)) {
        reportOnce(m_reportedBadRayIndex, "Bad index", __LINE__);
        return 0.0f;
    }
    const double e = std::clamp(pick - t, -12.0, 12.0);
    const double w = b / (std::fabs(e) + b);
    const int32_t span = std::max(0, n);
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t first = pass == 0 ? 0 : std::max(0, m - span);
        const int32_t last = pass == 0 ? std::min(m, span) : m;
        const double curr = p.RayTime->m_data[last] - p.RayTime->m_data[first];
        const double desired = std::min(1.6 * curr, std::max(0.6 * curr, curr + e / 4.0));
        const double ratio = curr / desired;
        if (m_nearSurfaceDone == 0)
            std::cout << " iter " << pass << " start_p " << first << " end_p " << last << " pick " << pick
                      << " receiver " << t << " timeError " << e << " curr " << curr << " desired " << desired
                      << " ratio " << ratio << std::endl;
        // A ray without travel time over the pass asks for no ratio.
        if (!std::isfinite(ratio)) continue;
        for (int32_t j = first; j <= last; ++j) {
            const int32_t s = p.RaySample->m_data[j];
            if (!sampleTablesHold(p, s)) {
                reportOnce(m_reportedBadRayIndex, "Bad index", __LINE__);
                continue;
            }
            const int32_t kl = p.SampleLowerNode->m_data[s];
            const int32_t ku = p.SampleUpperNode->m_data[s];
            const float r = static_cast<float>(ratio);
            const float te = static_cast<float>(e);
            sums_addNeighbourhood(p.CellX0->m_data[j], p.CellY0->m_data[j], kl, ku, r, te);
            sums_addNeighbourhood(p.CellX0->m_data[j], p.CellY1->m_data[j], kl, ku, r, te);
            sums_addNeighbourhood(p.CellX1->m_data[j], p.CellY1->m_data[j], kl, ku, r, te);
            sums_addNeighbourhood(p.CellX1->m_data[j], p.CellY0->m_data[j], kl, ku, r, te);
        }
    }
    ++m_nearSurfaceDone;
    return static_cast<float>(w);
}

float TomoVNS::profile_VNS_AddSlope(const std::shared_ptr<VNS_Profile_Base>& profile, double pick)
{
    if (!profile || pick < 5.0) return 0.0f;
    Lock lock(m_mutex);
    const VNS_Profile_Base& p = *profile;
    const int32_t dec = m_slopeDecimation;
    const auto fold = decimated_array(dec, Hdr::VNS_SlopeFold);
    const auto sumXX = decimated_array(dec, Hdr::VNS_SumXX);
    const auto sumX = decimated_array(dec, Hdr::VNS_SumX);
    const auto sumD = decimated_array(dec, Hdr::VNS_SumD);
    const auto sumW = decimated_array(dec, Hdr::VNS_SumW);
    const auto sumXD = decimated_array(dec, Hdr::VNS_SumXD);
    const double d = (p.ReceiverTime - pick) * 0.001;
    if (std::fabs(d) * 1000.0 > 200.0 || pick < 20.0) return 0.0f;
    if (p.DeepestSample < m_nodeCountZ / 4) return 0.0f;
    if (p.MaxValidX >= 20) {
        if (!columnTablesHold(p, p.MaxValidX)) {
            reportOnce(m_reportedBadRayIndex, "Bad index", __LINE__);
            return 0.0f;
        }
        const float x = static_cast<float>(p.Offset);
        const int32_t f = std::max(1, p.SampleFactor);
        const int32_t maxX = fold->length1() - 1;
        const int32_t maxY = fold->length2() - 1;
        const int32_t maxZ = fold->length3() - 1;
        int32_t errors = 0;
        const int32_t* ray = p.RaySample->m_data;
        for (int32_t i = 10; i <= p.MaxValidX - 10; ++i) {
            const int32_t k = ray[i] / f;
            const int32_t kL = ray[i - 5] / f;
            const int32_t kR = ray[i + 5] / f;
            if (!(k > 5 && std::abs(kL - kR) <= 1)) continue;
            const int32_t cx = p.CellX0->m_data[i] / dec;
            const int32_t cy = p.CellY0->m_data[i] / dec;
            if (cx < 0 || cy < 0 || cx > maxX || cy > maxY || k > maxZ) {
                std::cout << "TomoVNS::profile_VNS_AddSlope " << " x " << cx << " y " << cy << " z " << k
                          << " max_dec_x " << maxX << " max_dec_y " << maxY << " max_dec_z " << maxZ << std::endl;
                ++errors;
                continue;
            }
            float* pf = fold->trace_data(cx, cy);
            float* pxx = sumXX->trace_data(cx, cy);
            float* px = sumX->trace_data(cx, cy);
            float* pd = sumD->trace_data(cx, cy);
            float* pw = sumW->trace_data(cx, cy);
            float* pxd = sumXD->trace_data(cx, cy);
            if (!pf || !pxx || !px || !pd || !pw || !pxd) continue;
            pf[k] += 1.0f;
            pxx[k] += x * x;
            px[k] += x;
            pd[k] += static_cast<float>(d);
            pw[k] += 1.0f;
            pxd[k] += static_cast<float>(x * d);
        }
        // The job thread goes on: the nodes were printed and skipped.
        if (errors > 0)
            VELMORA_REPORT("profile_VNS_AddSlope: " + std::to_string(errors) + " nodes outside the slope arrays");
    }
    return 1.0f;
}

}  // namespace Tarnwick
