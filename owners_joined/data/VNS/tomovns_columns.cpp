// TomoVNS: the water layer, columns at a located point, vertical resampling
// and the 2-D travel-time profiles cut from the model.
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/VNS/vns_profile_base.h"
#include "data/VNS/vns_simd.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tomovns";

using Lock = std::lock_guard<std::recursive_mutex>;

std::shared_ptr<Array_Float_1D> floats(int32_t n)
{
    auto a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    a->fill(0.0f);
    return a;
}

std::shared_ptr<Array_I32_1D> ints(int32_t n)
{
    auto a = std::make_shared<Array_I32_1D>(static_cast<uint64_t>(n));
    a->fill(0);
    return a;
}

}  // namespace

// ============================================================================
// Water layer
// ============================================================================

void TomoVNS::water_set()
{
    if (m_marineNodeLayout) {
        water_set_marine();
        return;
    }
    const double vw = waterVelocity();
    if (!m_grid || !grid_exists(Hdr::WaterBottom)) return;
    const auto depth = grid_get(Hdr::WaterDepth);
    const auto bottom = grid_get(Hdr::WaterBottom);
    const auto slowness = threeD_Get(Hdr::Slowness);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const float water = 1000.0f / static_cast<float>(vw);
    const int32_t nz = std::min({m_nodeCountZ, slowness->length3(), nodeZ->length3()});
    int64_t withoutNodeZ = 0;
    for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) {
            float* s = slowness->trace_if_present(i, j);
            if (!s || !(depth->get(i, j) > 0.1f)) continue;
            const float* z = nodeZ->trace_if_present(i, j);
            if (!z) {
                ++withoutNodeZ;
                continue;
            }
            const float floor = bottom->get(i, j);
            for (int32_t k = 0; k < nz; ++k)
                if (z[k] > floor) s[k] = water;
        }
    if (withoutNodeZ > 0)
        VELMORA_REPORT("TomoVNS::water_set columns without NodeZ: " + std::to_string(withoutNodeZ));
}

void TomoVNS::water_set_marine()
{
    if (!m_marineNodeLayout) return;
    const double vw = waterVelocity();
    const auto slowness = threeD_Get(Hdr::Slowness);
    const int32_t nz = std::min(m_nodeCountZ, slowness->length3());
    const double least = 1.05 * vw;
    for (int32_t i = 0; i < slowness->length1(); ++i)
        for (int32_t j = 0; j < slowness->length2(); ++j) {
            float* s = slowness->trace_if_present(i, j);
            if (!s) continue;
            for (int32_t k = 0; k < nz; ++k) {
                const double v = 1000.0 / s[k];
                s[k] = static_cast<float>(1000.0 / std::max(least, v));
            }
        }
}

// ============================================================================
// Columns and resampling
// ============================================================================

namespace {

// A volume's traces at the four corners of a cell: (i1, j1), (i1, j2),
// (i2, j1) and (i2, j2), each null where the volume has none.
struct CellTraces {
    int32_t i1 = INT32_MIN;
    int32_t j1 = INT32_MIN;
    int32_t i2 = INT32_MIN;
    int32_t j2 = INT32_MIN;
    const float* p11 = nullptr;
    const float* p12 = nullptr;
    const float* p21 = nullptr;
    const float* p22 = nullptr;

    // Column reads run while no other thread changes the model (see the
    // class's locking notes): the volume's own lock is not needed here.
    void at(const Partial3D_Float& a, int32_t ia, int32_t ja, int32_t ib, int32_t jb)
    {
        i1 = ia;
        j1 = ja;
        i2 = ib;
        j2 = jb;
        p11 = a.trace_data(i1, j1);
        p12 = a.trace_data(i1, j2);
        p21 = a.trace_data(i2, j1);
        p22 = a.trace_data(i2, j2);
    }
    // Along i a profile mostly goes on in the same direction: the traces of
    // the next pair of corners are looked up a step ahead and their samples
    // fetched into the cache meanwhile.
    int32_t aheadI = INT32_MIN;
    int32_t aheadJ = INT32_MIN;
    const float* ahead1 = nullptr;
    const float* ahead2 = nullptr;

    void pairAt(const Partial3D_Float& a, int32_t i, const float*& q1, const float*& q2) const
    {
        if (i == aheadI && j1 == aheadJ) {
            q1 = ahead1;
            q2 = ahead2;
        } else {
            q1 = a.trace_data(i, j1);
            q2 = a.trace_data(i, j2);
        }
    }
    void lookAhead(const Partial3D_Float& a, int32_t i)
    {
        aheadI = i;
        aheadJ = j1;
        ahead1 = a.trace_data(i, j1);
        ahead2 = a.trace_data(i, j2);
        if (ahead1) __builtin_prefetch(ahead1);
        if (ahead2) __builtin_prefetch(ahead2);
    }

    // The cell with base node (i, j) and its far corner at (i + 1, j + 1); a
    // step to a neighbouring cell keeps the two corners on its side.
    void step(const Partial3D_Float& a, int32_t i, int32_t j)
    {
        const bool sameI = i == i1 && i + 1 == i2;
        const bool sameJ = j == j1 && j + 1 == j2;
        if (sameI && sameJ) return;
        if (sameJ && i == i2 && i1 + 1 == i2) {
            p11 = p21;
            p12 = p22;
            i1 = i;
            i2 = i + 1;
            pairAt(a, i2, p21, p22);
            lookAhead(a, i2 + 1);
        } else if (sameJ && i + 1 == i1 && i1 + 1 == i2) {
            p21 = p11;
            p22 = p12;
            i1 = i;
            i2 = i + 1;
            pairAt(a, i1, p11, p12);
            lookAhead(a, i1 - 1);
        } else if (sameI && j == j2 && j1 + 1 == j2) {
            p11 = p12;
            p21 = p22;
            j1 = j;
            j2 = j + 1;
            p12 = a.trace_data(i1, j2);
            p22 = a.trace_data(i2, j2);
        } else if (sameI && j + 1 == j1 && j1 + 1 == j2) {
            p12 = p11;
            p22 = p21;
            j1 = j;
            j2 = j + 1;
            p11 = a.trace_data(i1, j1);
            p21 = a.trace_data(i2, j1);
        } else {
            at(a, i, j, i + 1, j + 1);
        }
    }
};

// The bilinear weights of the four corners for the offsets dx, dy into a
// cell, and their sum.
struct CellWeights {
    float w11, w12, w21, w22, sum;
    CellWeights() = default;
    CellWeights(float dx, float dy)
    {
        const float wi2 = dx;
        const float wj2 = dy;
        const float wi1 = 1.0f - wi2;
        const float wj1 = 1.0f - wj2;
        w11 = wi1 * wj1;
        w12 = wi1 * wj2;
        w21 = wi2 * wj1;
        w22 = wi2 * wj2;
        sum = w11 + 1e-10f + w12 + w21 + w22;
    }
};

// The index check of the first corner without a trace prints why.
void reportMissingTrace(TomoVNS& model, const std::shared_ptr<Partial3D_Float>& array, const CellTraces& t)
{
    for (const auto& [i, j] :
         {std::pair{t.i1, t.j1}, std::pair{t.i1, t.j2}, std::pair{t.i2, t.j1}, std::pair{t.i2, t.j2}})
        if (!model.check_index(array, i, j)) break;
}

// False when a corner of the cell has no trace, reported with `check`.
inline bool cellHasTraces(TomoVNS& model, const std::shared_ptr<Partial3D_Float>& array, const CellTraces& t,
                          bool check)
{
    if (t.p11 && t.p12 && t.p21 && t.p22) return true;
    if (check) reportMissingTrace(model, array, t);
    return false;
}

#if defined(__AVX2__) && defined(__FMA__)
// Eight samples of the bilinear mean at once, the lanes past the column's end
// read masked (a model column is often shorter than eight). Each lane rounds
// as the scalar loop of cellMean compiles: w12 b first, then w11 a, w21 c and
// w22 d fused in that order.
struct BlockWeights {
    __m256 w11, w12, w21, w22, sum;
    // The weights mostly sum to exactly 1, by which a division changes
    // nothing.
    bool divide;
    explicit BlockWeights(const CellWeights& w)
        : w11(_mm256_set1_ps(w.w11)), w12(_mm256_set1_ps(w.w12)), w21(_mm256_set1_ps(w.w21)),
          w22(_mm256_set1_ps(w.w22)), sum(_mm256_set1_ps(w.sum)), divide(w.sum != 1.0f)
    {
    }
};

inline __m256 cellMeanBlock(const float* a, const float* b, const float* c, const float* d, __m256i mask,
                            const BlockWeights& w)
{
    __m256 r = _mm256_mul_ps(w.w12, _mm256_maskload_ps(b, mask));
    r = _mm256_fmadd_ps(w.w11, _mm256_maskload_ps(a, mask), r);
    r = _mm256_fmadd_ps(w.w21, _mm256_maskload_ps(c, mask), r);
    r = _mm256_fmadd_ps(w.w22, _mm256_maskload_ps(d, mask), r);
    if (w.divide) r = _mm256_div_ps(r, w.sum);
    return r;
}

// The lanes of the first `count` samples (all from 8 on).
inline __m256i firstLanes(int32_t count)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
#endif

// The bilinear mean of a volume's four traces around a cell over nz samples;
// every corner holds a trace.
inline void cellMean(const CellTraces& t, const CellWeights& w, int32_t nz, float* out)
{
    const float* __restrict a = t.p11;
    const float* __restrict b = t.p12;
    const float* __restrict c = t.p21;
    const float* __restrict d = t.p22;
    float* __restrict o = out;
    int32_t k = 0;
#if defined(__AVX2__) && defined(__FMA__)
    const BlockWeights bw(w);
    for (; k < nz; k += 8)
        vns_store_first(o + k, cellMeanBlock(a + k, b + k, c + k, d + k, firstLanes(nz - k), bw), nz - k);
#endif
    const float w11 = w.w11;
    const float w12 = w.w12;
    const float w21 = w.w21;
    const float w22 = w.w22;
    const float sum = w.sum;
    for (; k < nz; ++k) o[k] = (w11 * a[k] + w12 * b[k] + w21 * c[k] + w22 * d[k]) / sum;
}

// "WaterVelocity" of the model's description, default 1500, limited to
// 1200 .. 6000. It is read for every pick: a description without it gives
// the default without the reader's text round trip, and the value of the
// text read last on this thread is kept (the reader formats its default as
// text on every call).
double profileWaterVelocity(DataStore* description)
{
    if (!description || !description->value_exists(Hdr::WaterVelocity)) return 1500.0;
    thread_local std::string lastText;
    thread_local double lastValue = 0.0;
    thread_local bool known = false;
    const std::string text = description->value_get(Hdr::WaterVelocity, std::string());
    if (!known || text != lastText) {
        lastValue = description->value_get_double_clamped(Hdr::WaterVelocity, 1500.0, 1200.0, 6000.0);
        lastText = text;
        known = true;
    }
    return lastValue;
}

// A volume of a profile being built: its corner traces at the latest cell
// and the profile's columns of it.
struct VolumeWalk {
    const Partial3D_Float* array = nullptr;
    float* const* out = nullptr;
    int32_t samples = 0;
    CellTraces t;
};

// The tables profile_build fills for every pick, kept per thread so that a
// pick allocates nothing.
struct ProfileBuildScratch {
    std::vector<std::string> names;
    std::vector<std::shared_ptr<Partial3D_Float>> arrays;
    std::vector<std::shared_ptr<Array_Float_2D>> columns;
    std::vector<CellTraces> traces;
    std::vector<int32_t> samples;
    std::vector<CellWeights> weights;
    std::vector<VolumeWalk> walks;
    std::vector<std::pair<std::shared_ptr<Array_Float_2D>, std::shared_ptr<Array_Float_1D>>> grids;
    // Drops the arrays held for the pick once it is built; the capacity stays.
    void release()
    {
        arrays.clear();
        columns.clear();
        grids.clear();
    }
};

// The columns of a profile from volumes without grids, all of them located
// first (their cells and weights), then filled column by column, every volume
// stepping through the same cells. False, with nothing reported, at the first
// column whose cell lacks a trace of a volume, or for a volume that is
// missing or has too few columns: the caller then walks the columns the
// reporting way, which writes every value written here again, the same.
// `found` is the number of columns inside.
bool columnsQuietly(ModelGrid& grid, VNS_Profile_Base& p, int32_t M, size_t volumes,
                     const std::shared_ptr<Partial3D_Float>* arrayAt, const std::shared_ptr<Array_Float_2D>* columnAt,
                     const int32_t* sampleAt, std::vector<CellWeights>& weightTable,
                     std::vector<VolumeWalk>& walkTable, int32_t& found)
{
    for (size_t q = 0; q < volumes; ++q)
        if (!arrayAt[q] || M >= columnAt[q]->length1) return false;
    const double* columnX = p.ColumnX->m_data;
    const double* columnY = p.ColumnY->m_data;
    bool* const inside = p.ColumnInside->m_data;
    int32_t* const cellX0 = p.CellX0->m_data;
    int32_t* const cellY0 = p.CellY0->m_data;
    int32_t* const cellX1 = p.CellX1->m_data;
    int32_t* const cellY1 = p.CellY1->m_data;
    float* const weightX0 = p.CellWeightX0->m_data;
    float* const weightY0 = p.CellWeightY0->m_data;
    float* const weightX1 = p.CellWeightX1->m_data;
    float* const weightY1 = p.CellWeightY1->m_data;
    if (weightTable.size() < static_cast<size_t>(M) + 1) weightTable.resize(static_cast<size_t>(M) + 1);
    CellWeights* const weights = weightTable.data();
    // Inside: the four nodes around the column lie in the grid and are
    // covered.
    found = grid.locate_cells(columnX, columnY, M + 1, inside, cellX0, cellY0, weightX1, weightY1);
    // One column's far corners and weights, as the eight-wide path gives them.
    const auto fillColumn = [&](int32_t k) {
        if (!inside[k]) return;
        cellX1[k] = cellX0[k] + 1;
        cellY1[k] = cellY0[k] + 1;
        weightX0[k] = 1.0f - weightX1[k];
        weightY0[k] = 1.0f - weightY1[k];
        weights[k] = CellWeights(weightX1[k], weightY1[k]);
    };
    int32_t c = 0;
#if defined(__AVX2__) && defined(__FMA__)
    // Eight columns at once where all eight are inside, each lane rounding as
    // CellWeights does.
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 tiny = _mm256_set1_ps(1e-10f);
    const __m256i step = _mm256_set1_epi32(1);
    alignas(32) float w11[8], w12[8], w21[8], w22[8], sum[8];
    for (; c + 8 <= M + 1; c += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, inside + c, sizeof eight);
        if (eight != 0x0101010101010101ull) {
            for (int32_t k = c; k < c + 8; ++k) fillColumn(k);
            continue;
        }
        const __m256i ix = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cellX0 + c));
        const __m256i iy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cellY0 + c));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cellX1 + c), _mm256_add_epi32(ix, step));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cellY1 + c), _mm256_add_epi32(iy, step));
        const __m256 wi2 = _mm256_loadu_ps(weightX1 + c);
        const __m256 wj2 = _mm256_loadu_ps(weightY1 + c);
        const __m256 wi1 = _mm256_sub_ps(one, wi2);
        const __m256 wj1 = _mm256_sub_ps(one, wj2);
        _mm256_storeu_ps(weightX0 + c, wi1);
        _mm256_storeu_ps(weightY0 + c, wj1);
        const __m256 v11 = _mm256_mul_ps(wi1, wj1);
        const __m256 v12 = _mm256_mul_ps(wi1, wj2);
        const __m256 v21 = _mm256_mul_ps(wi2, wj1);
        const __m256 v22 = _mm256_mul_ps(wi2, wj2);
        _mm256_store_ps(w11, v11);
        _mm256_store_ps(w12, v12);
        _mm256_store_ps(w21, v21);
        _mm256_store_ps(w22, v22);
        _mm256_store_ps(
            sum, _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(v11, tiny), v12), v21), v22));
        for (int32_t k = 0; k < 8; ++k) {
            CellWeights& w = weights[c + k];
            w.w11 = w11[k];
            w.w12 = w12[k];
            w.w21 = w21[k];
            w.w22 = w22[k];
            w.sum = sum[k];
        }
    }
#endif
    for (; c <= M; ++c) fillColumn(c);
    // The corner traces of each volume at cell (i, j), kept while the
    // columns stay in it; a step along i keeps the two corners on its side.
    // Every volume steps through the same cells.
    if (walkTable.size() < volumes) walkTable.resize(volumes);
    VolumeWalk* const walks = walkTable.data();
    bool allShort = true;
    for (size_t q = 0; q < volumes; ++q) {
        walks[q].array = arrayAt[q].get();
        walks[q].out = columnAt[q]->m_data;
        walks[q].samples = sampleAt[q];
        allShort = allShort && sampleAt[q] <= 8;
    }
    const VolumeWalk* const walksEnd = walks + volumes;
    int32_t i = INT32_MIN;
    int32_t j = INT32_MIN;
    for (int32_t c = 0; c <= M; ++c) {
        if (!inside[c]) continue;
        const int32_t ci = cellX0[c];
        const int32_t cj = cellY0[c];
        if (ci != i || cj != j) {
            bool traced = true;
            if (cj == j && ci == i + 1) {
                for (VolumeWalk* w = walks; w != walksEnd; ++w) {
                    w->t.p11 = w->t.p21;
                    w->t.p12 = w->t.p22;
                    w->t.p21 = w->array->trace_data(ci + 1, cj);
                    w->t.p22 = w->array->trace_data(ci + 1, cj + 1);
                    traced = traced && w->t.p21 && w->t.p22;
                }
            } else if (cj == j && ci + 1 == i) {
                for (VolumeWalk* w = walks; w != walksEnd; ++w) {
                    w->t.p21 = w->t.p11;
                    w->t.p22 = w->t.p12;
                    w->t.p11 = w->array->trace_data(ci, cj);
                    w->t.p12 = w->array->trace_data(ci, cj + 1);
                    traced = traced && w->t.p11 && w->t.p12;
                }
            } else {
                for (VolumeWalk* w = walks; w != walksEnd; ++w) {
                    w->t.p11 = w->array->trace_data(ci, cj);
                    w->t.p12 = w->array->trace_data(ci, cj + 1);
                    w->t.p21 = w->array->trace_data(ci + 1, cj);
                    w->t.p22 = w->array->trace_data(ci + 1, cj + 1);
                    traced = traced && w->t.p11 && w->t.p12 && w->t.p21 && w->t.p22;
                }
            }
            i = ci;
            j = cj;
            if (!traced) return false;
        }
        const CellWeights& cw = weights[c];
#if defined(__AVX2__) && defined(__FMA__)
        if (allShort) {
            const BlockWeights bw(cw);
            for (const VolumeWalk* w = walks; w != walksEnd; ++w)
                vns_store_first(w->out[c],
                                cellMeanBlock(w->t.p11, w->t.p12, w->t.p21, w->t.p22, firstLanes(w->samples), bw),
                                w->samples);
            continue;
        }
#endif
        for (const VolumeWalk* w = walks; w != walksEnd; ++w) cellMean(w->t, cw, w->samples, w->out[c]);
    }
    return true;
}

}  // namespace

bool TomoVNS::column_get(const std::shared_ptr<Partial3D_Float>& array, float* out, bool check)
{
    if (!array || !out || !m_grid) return false;
    const ModelGridLocation& l = m_grid->location();
    CellTraces t;
    t.at(*array, l.ix0, l.iy0, l.ix1, l.iy1);
    if (!cellHasTraces(*this, array, t, check)) return false;
    cellMean(t, CellWeights(l.dx, l.dy), std::min(m_nodeCountZ, array->length3()), out);
    return true;
}

bool TomoVNS::resample_setup(const std::shared_ptr<Array_Float_1D>& nodes, float top, float step, int32_t count)
{
    if (!nodes) return false;
    const auto n = static_cast<int32_t>(nodes->length);
    if (!m_resampleNodeZ || m_resampleNodeZ->length != nodes->length) m_resampleNodeZ = floats(n);
    std::copy(nodes->m_data, nodes->m_data + n, m_resampleNodeZ->m_data);
    count = std::max(count, 2);
    const auto length = static_cast<uint64_t>(count);
    if (!m_resampleZ || m_resampleZ->length != length) {
        m_resampleZ = floats(count);
        m_resampleIndexBelow = ints(count);
        m_resampleWeightBelow = floats(count);
        m_resampleIndexAbove = ints(count);
        m_resampleWeightAbove = floats(count);
    }
    for (int32_t h = 0; h < count; ++h) m_resampleZ->m_data[h] = top - static_cast<float>(h) * step;
    if (!m_resampleNodes) m_resampleNodes = std::make_shared<Interpolator_Nodes>();
    Interpolator_Nodes& nodesAt = *m_resampleNodes;
    nodesAt.insertNodes(m_resampleNodeZ->m_data, n);
    for (int32_t h = 0; h < count; ++h) {
        // A column the interpolator refused (reported once by it) reads its
        // top node everywhere.
        if (nodesAt.count() > 0) {
            nodesAt.weights(m_resampleZ->m_data[h]);
        } else {
            nodesAt.i0 = nodesAt.i1 = 0;
            nodesAt.w0 = 1.0f;
            nodesAt.w1 = 0.0f;
        }
        m_resampleIndexBelow->m_data[h] = nodesAt.i0;
        m_resampleWeightBelow->m_data[h] = nodesAt.w0;
        m_resampleIndexAbove->m_data[h] = nodesAt.i1;
        m_resampleWeightAbove->m_data[h] = nodesAt.w1;
    }
    return true;
}

std::shared_ptr<Table> TomoVNS::profile_at_node(double x, double y)
{
    auto table = std::make_shared<Table>("Profile", 0);
    if (!m_grid) return table;
    double fi = 0.0;
    double fj = 0.0;
    m_grid->fractional(x, y, fi, fj);
    const int32_t i = truncate_index(fi + 0.5);
    const int32_t j = truncate_index(fj + 0.5);
    if (!threeD_Get(Hdr::NodeZ)->trace_if_present(i, j)) return table;
    table->set_row_count(m_nodeCountZ);
    const int32_t index = table->column_add("index", ColumnType::Int32);
    for (int32_t k = 0; k < m_nodeCountZ; ++k) table->putInt32(static_cast<uint64_t>(k), index, k);
    std::string missing;
    for (const auto& [name, array] : m_threeD) {
        // An array stored as "Velocity" (a copy made with that selection) is
        // not the model's velocity.
        if (!array || name == Hdr::Velocity) continue;
        const int32_t column = table->column_add(name, ColumnType::Double);
        const float* samples = array->trace_if_present(i, j);
        if (!samples) {
            missing +=  + name;
            continue;
        }
        const int32_t nz = std::min(m_nodeCountZ, array->length3());
        for (int32_t k = 0; k < nz; ++k) table->putDouble(static_cast<uint64_t>(k), column, samples[k]);
    }
    if (!missing.empty()) VELMORA_REPORT("TomoVNS::profile_at_node no column at the node in:" + missing);
    return table;
}

// ============================================================================
// Profiles
// ============================================================================

std::shared_ptr<VNS_Profile_Base> TomoVNS::profile_create(int32_t sampleFactor, double spacingFactor)
{
    Lock lock(m_mutex);
    const double spacing = spacingFactor * (m_grid ? m_grid->nodeSpacingH() : 1.0);
    auto profile = std::make_shared<VNS_Profile_Base>(spacing, m_nodeCountZ, sampleFactor);
    profile->Marine = m_marineNodeLayout;
    profile->WaterVelocity = profileWaterVelocity(m_description.get());
    profile->VTI_Constant_Apply = m_vtiConstantApply;
    profile->VTI_Constant_Epsilon = m_vtiConstantEpsilon;
    return profile;
}

bool TomoVNS::profile_build(const std::shared_ptr<VNS_Profile_Base>& profile, double x0, double y0, double x1,
                            double y1, bool allArrays, bool withHTI, bool fillGaps, bool lineArrays)
{
    Lock lock(m_mutex);
    if (!profile || !m_grid) return false;
    VNS_Profile_Base& p = *profile;
    p.Marine = m_marineNodeLayout;
    p.WaterVelocity = profileWaterVelocity(m_description.get());
    p.VTI_Constant_Apply = m_vtiConstantApply;
    p.VTI_Constant_Epsilon = m_vtiConstantEpsilon;
    p.Valid = false;
    p.ColumnsOutside = p.ColumnsInside = 0;
    if (!p.setLine(x0, y0, x1, y1)) return false;
    p.ColumnInside->fill(false);

    thread_local ProfileBuildScratch scratch;
    // The scratch holds no model array past this call, whichever way it ends.
    struct Release {
        ProfileBuildScratch& s;
        ~Release() { s.release(); }
    } release{scratch};
    std::vector<std::string>& names = scratch.names;
    names.clear();
    if (allArrays) {
        for (const auto& kv : m_threeD) names.push_back(kv.first);
    } else {
        names.emplace_back(Hdr::NodeZ);
        names.emplace_back(Hdr::Slowness);
        if (withHTI && m_threeD.count(Hdr::Anisotropy_Azimuth) && m_threeD.count(Hdr::Anisotropy_Percent)) {
            names.push_back(Hdr::Anisotropy_Azimuth);
            names.push_back(Hdr::Anisotropy_Percent);
        }
    }
    auto badIndex = [&p] {
        if (p.m_reportedBadIndex) return;
        p.m_reportedBadIndex = true;
        VELMORA_REPORT("bad index");
    };
    const int32_t M = p.MaxValidX;
    if (static_cast<uint64_t>(M) >= p.ColumnX->length || static_cast<uint64_t>(M) >= p.ColumnY->length) {
        badIndex();
        return false;
    }
    auto& arrays = scratch.arrays;
    auto& columns = scratch.columns;
    for (const auto& name : names) {
        arrays.push_back(threeD_Get(name));
        columns.push_back(p.ColumnArray(name));
        if (M >= columns.back()->length1) badIndex();
    }
    auto& traces = scratch.traces;
    traces.assign(arrays.size(), CellTraces{});
    auto& grids = scratch.grids;
    if (lineArrays)
        for (const auto& [name, grid] : m_grids)
            if (grid) grids.emplace_back(grid, p.LineArray(name));

    // The profile's tables hold every column (setLine).
    const double* columnX = p.ColumnX->m_data;
    const double* columnY = p.ColumnY->m_data;
    bool* inside = p.ColumnInside->m_data;
    int32_t* cellX0 = p.CellX0->m_data;
    int32_t* cellY0 = p.CellY0->m_data;
    int32_t* cellX1 = p.CellX1->m_data;
    int32_t* cellY1 = p.CellY1->m_data;
    float* weightX0 = p.CellWeightX0->m_data;
    float* weightY0 = p.CellWeightY0->m_data;
    float* weightX1 = p.CellWeightX1->m_data;
    float* weightY1 = p.CellWeightY1->m_data;
    auto& samples = scratch.samples;
    samples.assign(arrays.size(), 0);
    for (size_t q = 0; q < arrays.size(); ++q)
        if (arrays[q]) samples[q] = std::min(m_nodeCountZ, arrays[q]->length3());
    // The scratch tables through locals: the reports below are calls the
    // compiler cannot see through, which would otherwise have every column
    // load the tables' ends again.
    const size_t volumes = arrays.size();
    const std::shared_ptr<Partial3D_Float>* const arrayAt = arrays.data();
    const std::shared_ptr<Array_Float_2D>* const columnAt = columns.data();
    CellTraces* const traceAt = traces.data();
    const int32_t* const sampleAt = samples.data();
    const auto* const gridsBegin = grids.data();
    const auto* const gridsEnd = gridsBegin + grids.size();
    int32_t found = 0;
    const bool quiet = grids.empty() && columnsQuietly(*m_grid, p, M, volumes, arrayAt, columnAt, sampleAt,
                                                       scratch.weights, scratch.walks, found);
    // A quiet walk that stopped is done again from the start, reporting; it
    // sets `inside` again for every column it locates, the only ones the
    // quiet walk set.
    for (int32_t c = 0; !quiet && c <= M; ++c) {
        // Inside: the four nodes around the column lie in the grid and are
        // covered.
        int32_t cx0 = 0;
        int32_t cy0 = 0;
        float wx1 = 0.0f;
        float wy1 = 0.0f;
        if (!m_grid->locate_cell(columnX[c], columnY[c], cx0, cy0, wx1, wy1)) continue;
        const int32_t cx1 = cx0 + 1;
        const int32_t cy1 = cy0 + 1;
        inside[c] = true;
        cellX0[c] = cx0;
        cellY0[c] = cy0;
        cellX1[c] = cx1;
        cellY1[c] = cy1;
        weightX1[c] = wx1;
        weightY1[c] = wy1;
        weightX0[c] = 1.0f - wx1;
        weightY0[c] = 1.0f - wy1;
        const CellWeights weights(wx1, wy1);
        for (size_t q = 0; q < volumes; ++q) {
            if (c >= columnAt[q]->length1 || !arrayAt[q]) {
                inside[c] = false;
                break;
            }
            traceAt[q].step(*arrayAt[q], cx0, cy0);
            if (!cellHasTraces(*this, arrayAt[q], traceAt[q], true)) {
                inside[c] = false;
                break;
            }
            cellMean(traceAt[q], weights, sampleAt[q], columnAt[q]->m_data[c]);
        }
        const float wx0 = 1.0f - wx1;
        const float wy0 = 1.0f - wy1;
        // The four corners lie in the grid (locate); a grid of other lengths
        // is read through its clamped reads.
        for (auto* at = gridsBegin; at != gridsEnd; ++at) {
            const auto& [grid, line] = *at;
            if (cx1 < grid->length1 && cy1 < grid->length2) {
                float* const* g = grid->m_data;
                line->m_data[c] = wx0 * wy1 * g[cx0][cy1] + wx0 * wy0 * g[cx0][cy0] + wx1 * wy0 * g[cx1][cy0] +
                                  wx1 * wy1 * g[cx1][cy1];
            } else {
                line->m_data[c] = wx0 * wy1 * grid->get(cx0, cy1) + wx0 * wy0 * grid->get(cx0, cy0) +
                                  wx1 * wy0 * grid->get(cx1, cy0) + wx1 * wy1 * grid->get(cx1, cy1);
            }
        }
    }
    if (quiet) {
        p.ColumnsInside = found;
        p.ColumnsOutside = M + 1 - found;
    } else {
        for (int32_t c = 0; c <= M; ++c) (p.ColumnInside->m_data[c] ? p.ColumnsInside : p.ColumnsOutside)++;
    }
    if (p.ColumnsInside <= 1) return false;
    if (fillGaps) {
        Interpolator_Line line(M + 1);
        auto complete = [&](auto read, auto write) {
            line.clear();
            for (int32_t c = 0; c <= M; ++c)
                if (p.ColumnInside->m_data[c]) line.set_value(c, read(c));
            if (!line.fill()) return;
            const double* out = line.output()->m_data;
            for (int32_t c = 0; c <= M; ++c) write(c, out[c]);
        };
        for (auto& [grid, values] : grids) {
            float* v = values->m_data;
            complete([v](int32_t c) { return double(v[c]); }, [v](int32_t c, double x) { v[c] = float(x); });
        }
        for (const auto& column : columns)
            for (int32_t k = 0; k < std::min(m_nodeCountZ, column->length2); ++k) {
                float** rows = column->m_data;
                complete([rows, k](int32_t c) { return double(rows[c][k]); },
                         [rows, k](int32_t c, double x) { rows[c][k] = float(x); });
            }
    } else if (p.ColumnsOutside > 0) {
        return false;
    }
    const auto slowness = p.ColumnArray(Hdr::Slowness);
    const auto velocity = p.ColumnArray(Hdr::Velocity);
    // Rows of NodeCountZ cells lie one after another: the velocities of all
    // columns are worked out as one run of samples.
    const int64_t last = static_cast<int64_t>(M) * p.NodeCountZ;
    const bool run = slowness->length2 == p.NodeCountZ && velocity->length2 == p.NodeCountZ &&
                     slowness->m_data[M] == slowness->m_data[0] + last &&
                     velocity->m_data[M] == velocity->m_data[0] + last;
    if (run) {
        const float* s = slowness->m_data[0];
        float* v = velocity->m_data[0];
        const int64_t n = static_cast<int64_t>(M + 1) * p.NodeCountZ;
        int64_t k = 0;
#if defined(__AVX2__) && defined(__FMA__)
        // std::max(0.001f, s) is vmaxps(s, 0.001f), a slowness that is not a
        // number included.
        const __m256 least = _mm256_set1_ps(0.001f);
        const __m256 thousand = _mm256_set1_ps(1000.0f);
        for (; k + 8 <= n; k += 8)
            _mm256_storeu_ps(v + k, _mm256_div_ps(thousand, _mm256_max_ps(_mm256_loadu_ps(s + k), least)));
#endif
        for (; k < n; ++k) v[k] = 1000.0f / std::max(0.001f, s[k]);
    }
    for (int32_t c = 0; !run && c <= M; ++c) {
        const float* s = slowness->m_data[c];
        float* v = velocity->m_data[c];
        int32_t k = 0;
#if defined(__AVX2__) && defined(__FMA__)
        // std::max(0.001f, s) is vmaxps(s, 0.001f), a slowness that is not a
        // number included.
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        for (; k < p.NodeCountZ; k += 8) {
            const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(p.NodeCountZ - k), lanes);
            const __m256 least = _mm256_max_ps(_mm256_maskload_ps(s + k, mask), _mm256_set1_ps(0.001f));
            vns_store_first(v + k, _mm256_div_ps(_mm256_set1_ps(1000.0f), least), p.NodeCountZ - k);
        }
#endif
        for (; k < p.NodeCountZ; ++k) v[k] = 1000.0f / std::max(0.001f, s[k]);
    }
    p.Valid = true;
    return true;
}

std::map<std::string, std::shared_ptr<Array_Float_2D>> TomoVNS::profile_table(const std::shared_ptr<Table>& table)
{
    std::map<std::string, std::shared_ptr<Array_Float_2D>> result;
    if (!table || table->row_count() < 1 || !table->column_exists(Hdr::Easting) ||
        !table->column_exists(Hdr::Northing) || !m_grid)
        return result;
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(table->row_count(), 1 << 30));
    const int32_t nz = std::max(1, m_nodeCountZ);
    std::vector<std::pair<std::shared_ptr<Partial3D_Float>, std::shared_ptr<Array_Float_2D>>> arrays;
    const std::vector<std::string> names = [this] {
        std::vector<std::string> n;
        for (const auto& kv : m_threeD) n.push_back(kv.first);
        return n;
    }();
    for (const auto& name : names) {
        auto values = std::make_shared<Array_Float_2D>(rows, nz);
        values->fill(0.0f);
        result[name] = values;
        arrays.emplace_back(threeD_Get(name), values);
    }
    const int32_t east = table->column_index(Hdr::Easting, -1);
    const int32_t north = table->column_index(Hdr::Northing, -1);
    for (int32_t r = 0; r < rows; ++r) {
        const double x = table->getDouble(static_cast<uint64_t>(r), east);
        const double y = table->getDouble(static_cast<uint64_t>(r), north);
        m_grid->locate(x, y);
        if (!m_grid->location().covered) {
            std::cout << "TomoVNS::profile_table bad " << "  it " << r << std::endl;
            return result;
        }
        for (auto& [array, values] : arrays) column_get(array, values->m_data[r], false);
    }
    const auto found = result.find(Hdr::Slowness);
    if (found != result.end()) {
        auto velocity = found->second->clone();
        for (int32_t r = 0; r < velocity->length1; ++r)
            for (int32_t k = 0; k < velocity->length2; ++k)
                velocity->m_data[r][k] = 1000.0f / std::max(velocity->m_data[r][k], 0.0001f);
        result[Hdr::Velocity] = velocity;
    }
    return result;
}

}  // namespace Tarnwick
