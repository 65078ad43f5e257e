#include "data/VNS/vns_profile_base.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/wide_kernels.h"
#include "data/VNS/vns_simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <type_traits>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/vns_profile_base";

constexpr float kNoTime = 999999.0f;
// Samples of room on each side of the column step's copy of the previous
// column: the largest reach.
constexpr int32_t kColumnPad = 12;

}  // namespace

VNS_Profile_Base::VNS_Profile_Base(double spacing, int32_t nodeCountZ, int32_t sampleFactor)
{
    ColumnSpacing = spacing > 0.0 ? spacing : 1.0;
    NodeCountZ = std::max(1, nodeCountZ);
    ColumnCount = 500;
    WaterVelocity = 5000.0;
    DirectWaterTime = 10000000.0;
    VTI_Constant_Epsilon = 0.1;
    SampleFactor = sampleFactor < 3 ? 2 : std::min(sampleFactor, 5);
    const int32_t f = SampleFactor;
    NodeCountSample = f * (NodeCountZ - 1) + 1;
    const auto n = static_cast<uint64_t>(NodeCountSample);
    SampleLowerNode = std::make_shared<Array_I32_1D>(n);
    SampleLowerWeight = std::make_shared<Array_Float_1D>(n);
    SampleUpperNode = std::make_shared<Array_I32_1D>(n);
    SampleUpperWeight = std::make_shared<Array_Float_1D>(n);
    for (int32_t s = 0; s < NodeCountSample; ++s) {
        const int32_t l = s / f;
        if (s % f != 0) {
            const float x = static_cast<float>(s) / static_cast<float>(f) - static_cast<float>(l);
            SampleLowerNode->m_data[s] = l;
            SampleLowerWeight->m_data[s] = 1.0f - x;
            SampleUpperNode->m_data[s] = l + 1;
            SampleUpperWeight->m_data[s] = x;
        } else {
            SampleLowerNode->m_data[s] = l;
            SampleLowerWeight->m_data[s] = 1.0f;
            SampleUpperNode->m_data[s] = l;
            SampleUpperWeight->m_data[s] = 0.0f;
        }
    }
    allocateColumns();
}

VNS_Profile_Base::~VNS_Profile_Base() = default;

void VNS_Profile_Base::allocateColumns()
{
    const auto n = static_cast<uint64_t>(ColumnCount);
    auto doubles = [n] {
        auto a = std::make_shared<Array_Double_1D>(n);
        std::fill(a->m_data, a->m_data + a->length, 0.0);
        return a;
    };
    auto ints = [n] {
        auto a = std::make_shared<Array_I32_1D>(n);
        a->fill(0);
        return a;
    };
    auto floats = [n] {
        auto a = std::make_shared<Array_Float_1D>(n);
        a->fill(0.0f);
        return a;
    };
    ColumnX = doubles();
    ColumnY = doubles();
    ColumnDistance = doubles();
    ColumnStep = doubles();
    RayTime = doubles();
    RaySample = ints();
    CellX0 = ints();
    CellY0 = ints();
    CellX1 = ints();
    CellY1 = ints();
    CellWeightX0 = floats();
    CellWeightY0 = floats();
    CellWeightX1 = floats();
    CellWeightY1 = floats();
    ColumnInside = std::make_shared<Array_Bool_1D>(n);
    ColumnInside->fill(false);
    BackSample = std::make_shared<Array_I32_2D>(ColumnCount, NodeCountSample);
    BackSample->fill(0);
    m_nodeZ = m_slowness = m_time = nullptr;
}

bool VNS_Profile_Base::setLine(double x0, double y0, double x1, double y1)
{
    MaxValidX = 0;
    ProfileAngle = 0.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    Offset = std::sqrt(dx * dx + 1e-5 + dy * dy);
    if (!(Offset >= 5.0)) return false;
    ProfileAngle = std::atan2(dy, dx);
    const double columns = Offset / ColumnSpacing;
    // No survey line needs more columns than this.
    if (!(columns < 1e7)) return false;
    const int32_t n = static_cast<int32_t>(columns);
    MaxValidX = n + 4;
    if (MaxValidX >= ColumnCount - 1) {
        ColumnCount = n + 54;
        allocateColumns();
    }
    ColumnInside->fill(false);
    const double step = Offset / MaxValidX;
    double* stepOut = ColumnStep->m_data;
    double* xOut = ColumnX->m_data;
    double* yOut = ColumnY->m_data;
    double* distanceOut = ColumnDistance->m_data;
    int32_t c = 0;
#if defined(__AVX2__)
    // Four columns at once; every lane is the same multiply, divide and add as
    // the loop below (no product meets an add, so nothing is fused).
    {
        const __m256d vdx = _mm256_set1_pd(dx);
        const __m256d vdy = _mm256_set1_pd(dy);
        const __m256d vx0 = _mm256_set1_pd(x0);
        const __m256d vy0 = _mm256_set1_pd(y0);
        const __m256d count = _mm256_set1_pd(static_cast<double>(MaxValidX));
        const __m256d vstep = _mm256_set1_pd(step);
        __m128i index = _mm_setr_epi32(0, 1, 2, 3);
        for (; c + 3 <= MaxValidX; c += 4, index = _mm_add_epi32(index, _mm_set1_epi32(4))) {
            const __m256d cd = _mm256_cvtepi32_pd(index);
            _mm256_storeu_pd(stepOut + c, vstep);
            _mm256_storeu_pd(xOut + c, _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(cd, vdx), count), vx0));
            _mm256_storeu_pd(yOut + c, _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(cd, vdy), count), vy0));
            _mm256_storeu_pd(distanceOut + c, _mm256_mul_pd(vstep, cd));
        }
    }
#endif
    for (; c <= MaxValidX; ++c) {
        stepOut[c] = step;
        xOut[c] = c * dx / MaxValidX + x0;
        yOut[c] = c * dy / MaxValidX + y0;
        distanceOut[c] = step * c;
    }
    return true;
}

namespace {

const std::shared_ptr<Array_Float_1D>& sizedLine(std::shared_ptr<Array_Float_1D>& a, int32_t columns)
{
    if (!a || a->length < static_cast<uint64_t>(columns)) {
        a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(columns));
        a->fill(0.0f);
    }
    return a;
}

const std::shared_ptr<Array_Float_2D>& sized(std::shared_ptr<Array_Float_2D>& a, int32_t columns, int32_t rows)
{
    if (!a || a->length1 < columns || a->length2 < rows) {
        a = std::make_shared<Array_Float_2D>(columns, rows);
        a->fill(0.0f);
    }
    return a;
}

}  // namespace

std::shared_ptr<Array_Float_1D> VNS_Profile_Base::LineArray(const std::string& name)
{
    return sizedLine(LineArrays[name], ColumnCount);
}

std::shared_ptr<Array_Float_2D> VNS_Profile_Base::ColumnArray(const std::string& name)
{
    return sized(ColumnArrays[name], ColumnCount, NodeCountZ);
}

std::shared_ptr<Array_Float_2D> VNS_Profile_Base::SampleArray(const std::string& name)
{
    return sized(SampleArrays[name], ColumnCount, NodeCountSample);
}

const std::shared_ptr<Array_Float_2D>& VNS_Profile_Base::columnSlot(std::shared_ptr<Array_Float_2D>*& slot,
                                                                    const char* name)
{
    if (!slot) slot = &ColumnArrays[name];
    return sized(*slot, ColumnCount, NodeCountZ);
}

const std::shared_ptr<Array_Float_2D>& VNS_Profile_Base::sampleSlot(std::shared_ptr<Array_Float_2D>*& slot,
                                                                    const char* name)
{
    if (!slot) slot = &SampleArrays[name];
    return sized(*slot, ColumnCount, NodeCountSample);
}

const std::shared_ptr<Array_Float_1D>& VNS_Profile_Base::lineSlot(std::shared_ptr<Array_Float_1D>*& slot,
                                                                  const char* name)
{
    if (!slot) slot = &LineArrays[name];
    return sizedLine(*slot, ColumnCount);
}

#ifdef VELMORA_WIDE_KERNELS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace {

// sample_from_columns for columns of at most sixteen nodes and samples, a
// column a step: the nodes in one register, read by permutation, each lane
// rounding as the 256-bit form does (lower lw, then upper uw fused onto it).
[[VELMORA_WIDE]] void samplesWide(const float* const* from, float* const* to, int32_t last, int32_t nodes, int32_t n,
                                  const int32_t* lower, const int32_t* upper, const float* lw, const float* uw)
{
    const auto nodeMask = static_cast<__mmask16>((1u << nodes) - 1u);
    const auto used = static_cast<__mmask16>((1u << n) - 1u);
    const __m512i il = _mm512_maskz_loadu_epi32(used, lower);
    const __m512i iu = _mm512_maskz_loadu_epi32(used, upper);
    const __m512 wl = _mm512_maskz_loadu_ps(used, lw);
    const __m512 wu = _mm512_maskz_loadu_ps(used, uw);
    for (int32_t c = 0; c <= last; ++c) {
        const __m512 held = _mm512_maskz_loadu_ps(nodeMask, from[c]);
        const __m512 r = _mm512_fmadd_ps(_mm512_permutexvar_ps(iu, held), wu,
                                         _mm512_mul_ps(_mm512_permutexvar_ps(il, held), wl));
        _mm512_mask_storeu_ps(to[c], used, r);
    }
}

// columns_from_samples for columns of at most sixteen samples: the node
// samples picked from one register.
[[VELMORA_WIDE]] void nodesWide(const float* const* from, float* const* to, int32_t last, int32_t nodes, int32_t n,
                                int32_t factor)
{
    const auto nodeMask = static_cast<__mmask16>((1u << nodes) - 1u);
    const auto used = static_cast<__mmask16>((1u << n) - 1u);
    const __m512i index = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                             _mm512_set1_epi32(factor));
    for (int32_t c = 0; c <= last; ++c)
        _mm512_mask_storeu_ps(to[c], nodeMask, _mm512_permutexvar_ps(index, _mm512_maskz_loadu_ps(used, from[c])));
}

}  // namespace
#pragma GCC diagnostic pop
#endif

void VNS_Profile_Base::sample_from_columns(const std::shared_ptr<Array_Float_2D>& columns,
                                           const std::shared_ptr<Array_Float_2D>& samples)
{
    if (!columns || !samples) return;
    const int32_t last = std::min({MaxValidX, columns->length1 - 1, samples->length1 - 1});
    const int32_t* lower = SampleLowerNode->m_data;
    const int32_t* upper = SampleUpperNode->m_data;
    const float* lw = SampleLowerWeight->m_data;
    const float* uw = SampleUpperWeight->m_data;
    const int32_t n = NodeCountSample;
#if defined(__AVX2__) && defined(__FMA__)
    // Eight samples at once, the last block read masked; each lane rounds as the
    // loop below compiles (lower lw, then upper uw fused onto it). A column of
    // at most eight nodes is held in one register and read by permutation,
    // a longer one by gathers.
    const int32_t nodes = NodeCountZ;
#ifdef VELMORA_WIDE_KERNELS
    if (nodes >= 1 && nodes <= 16 && n <= 16 && columns->length2 >= nodes && wide_array_kernels()) {
        samplesWide(columns->m_data, samples->m_data, last, nodes, n, lower, upper, lw, uw);
        return;
    }
#endif
    if (nodes >= 1 && columns->length2 >= nodes) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i nodeMask = _mm256_cmpgt_epi32(_mm256_set1_epi32(nodes), lanes);
        if (nodes <= 8 && n >= 8 && n <= 16) {
            // The usual short column: both blocks' nodes and weights stay in
            // registers for every column.
            const __m256i mask1 = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 8), lanes);
            const __m256i iu0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
            const __m256i il0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
            const __m256 uw0 = _mm256_loadu_ps(uw);
            const __m256 lw0 = _mm256_loadu_ps(lw);
            const __m256i iu1 = _mm256_maskload_epi32(upper + 8, mask1);
            const __m256i il1 = _mm256_maskload_epi32(lower + 8, mask1);
            const __m256 uw1 = _mm256_maskload_ps(uw + 8, mask1);
            const __m256 lw1 = _mm256_maskload_ps(lw + 8, mask1);
            const float* const* from = columns->m_data;
            float* const* to = samples->m_data;
            for (int32_t c = 0; c <= last; ++c) {
                const __m256 held = _mm256_maskload_ps(from[c], nodeMask);
                float* out = to[c];
                const __m256 r0 = _mm256_fmadd_ps(_mm256_permutevar8x32_ps(held, iu0), uw0,
                                                  _mm256_mul_ps(_mm256_permutevar8x32_ps(held, il0), lw0));
                const __m256 r1 = _mm256_fmadd_ps(_mm256_permutevar8x32_ps(held, iu1), uw1,
                                                  _mm256_mul_ps(_mm256_permutevar8x32_ps(held, il1), lw1));
                _mm256_storeu_ps(out, r0);
                vns_store_first(out + 8, r1, n - 8);
            }
            return;
        }
        for (int32_t c = 0; c <= last; ++c) {
            const float* col = columns->m_data[c];
            float* out = samples->m_data[c];
            const __m256 held = _mm256_maskload_ps(col, nodeMask);
            for (int32_t s = 0; s < n; s += 8) {
                const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - s), lanes);
                const __m256i iu = _mm256_maskload_epi32(upper + s, mask);
                const __m256i il = _mm256_maskload_epi32(lower + s, mask);
                __m256 vu;
                __m256 vl;
                if (nodes <= 8) {
                    vu = _mm256_permutevar8x32_ps(held, iu);
                    vl = _mm256_permutevar8x32_ps(held, il);
                } else {
                    const __m256 zero = _mm256_setzero_ps();
                    const __m256 all = _mm256_castsi256_ps(mask);
                    vu = _mm256_mask_i32gather_ps(zero, col, iu, all, 4);
                    vl = _mm256_mask_i32gather_ps(zero, col, il, all, 4);
                }
                const __m256 r = _mm256_fmadd_ps(vu, _mm256_maskload_ps(uw + s, mask),
                                                 _mm256_mul_ps(vl, _mm256_maskload_ps(lw + s, mask)));
                vns_store_first(out + s, r, n - s);
            }
        }
        return;
    }
#endif
    for (int32_t c = 0; c <= last; ++c) {
        const float* col = columns->m_data[c];
        float* out = samples->m_data[c];
        for (int32_t s = 0; s < n; ++s) out[s] = col[upper[s]] * uw[s] + col[lower[s]] * lw[s];
    }
}

void VNS_Profile_Base::columns_from_samples(const std::shared_ptr<Array_Float_2D>& samples,
                                            const std::shared_ptr<Array_Float_2D>& columns)
{
    if (!columns || !samples) return;
    const int32_t last = std::min({MaxValidX, columns->length1 - 1, samples->length1 - 1});
    int32_t c = 0;
#if defined(__AVX2__) && defined(__FMA__)
    // A short column (at most 16 samples, 8 nodes) is picked from two
    // registers; the values are copied, not computed.
    const int32_t n = NodeCountSample;
#ifdef VELMORA_WIDE_KERNELS
    if (n <= 16 && samples->length2 >= n && columns->length2 >= NodeCountZ && wide_array_kernels()) {
        nodesWide(samples->m_data, columns->m_data, last, NodeCountZ, n, SampleFactor);
        return;
    }
#endif
    if (NodeCountZ <= 8 && n >= 8 && n <= 16 && samples->length2 >= n && columns->length2 >= NodeCountZ) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i upper = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 8), lanes);
        const __m256i index = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(SampleFactor));
        const __m256 fromUpper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(7)));
        const float* const* fromRows = samples->m_data;
        float* const* toRows = columns->m_data;
        const int32_t nodes = NodeCountZ;
        for (; c <= last; ++c) {
            const float* from = fromRows[c];
            const __m256 low = _mm256_permutevar8x32_ps(_mm256_loadu_ps(from), index);
            const __m256 high = _mm256_permutevar8x32_ps(_mm256_maskload_ps(from + 8, upper), index);
            vns_store_first(toRows[c], _mm256_blendv_ps(low, high, fromUpper), nodes);
        }
    }
#endif
    for (; c <= last; ++c) {
        const float* from = samples->m_data[c];
        float* to = columns->m_data[c];
        for (int32_t k = 0; k < NodeCountZ; ++k) to[k] = from[k * SampleFactor];
    }
}

float VNS_Profile_Base::top_node_z(int32_t c)
{
    const Array_Float_2D& z = *sampleSlot(m_sampleNodeZSlot, Hdr::NodeZ);
    return (c >= 0 && c < z.length1) ? z.m_data[c][0] : 0.0f;
}

float VNS_Profile_Base::water_depth_z(int32_t c)
{
    return lineSlot(m_lineWaterDepthSlot, Hdr::WaterDepth)->get(static_cast<uint64_t>(c));
}

// ============================================================================
// Shots
// ============================================================================

void VNS_Profile_Base::fireShot(float shotZ)
{
    const auto& slowness = sampleSlot(m_sampleSlownessSlot, Hdr::Slowness);
    const auto& nodeZ = sampleSlot(m_sampleNodeZSlot, Hdr::NodeZ);
    sample_from_columns(columnSlot(m_columnSlownessSlot, Hdr::Slowness), slowness);
    sample_from_columns(columnSlot(m_columnNodeZSlot, Hdr::NodeZ), nodeZ);
    m_nodeZ = nodeZ->m_data;
    m_slowness = slowness->m_data;
    const auto& time = sampleSlot(m_sampleTimeSlot, Hdr::Time);
    m_time = time->m_data;
    lineSlot(m_lineElevationSlot, Hdr::Elevation);
    lineSlot(m_lineWaterDepthSlot, Hdr::WaterDepth);

    FireState = 3;
    ReceiverTime = kNoTime;
    // The marine start and the first land column fill the times themselves.
    if (!Marine && MaxValidX < 1) time->fill(kNoTime);
    if (!Marine && shotZ < -9999.0f) shotZ = top_node_z(0);
    ShotWorldZ = shotZ;
    MarineShotValid = false;
    if (Marine) {
        ShotWorldZ = std::max<double>(top_node_z(0) + 0.5, shotZ);
        const int32_t first = fireShot_Marine();
        fireShot_Columns(first, MaxValidX);
        FireState = 2;
    } else {
        fireShot_FirstTwoColumnsV2();
        if (!ShotValid) return;
        fireShot_Columns(2, MaxValidX);
        FireState = 1;
    }
    columns_from_samples(time, columnSlot(m_columnTimeSlot, Hdr::Time));
}

namespace {

// No time yet in the columns first .. last of the profile; the rows past them
// belong to no column of this shot and are not read. A shot that is traced
// writes every sample of every column, so only a shot that stops early clears.
void clearTimes(Array_Float_2D& time, int32_t first, int32_t last)
{
    const int32_t rows = std::min(last + 1, time.length1);
    for (int32_t c = std::max(0, first); c < rows; ++c)
        std::fill(time.m_data[c], time.m_data[c] + time.length2, kNoTime);
}

}  // namespace

bool VNS_Profile_Base::fireShot_FirstColumn()
{
    const int32_t n = NodeCountSample;
    const auto& time = sampleSlot(m_sampleTimeSlot, Hdr::Time);
    m_time = time->m_data;
    const float* Z = m_nodeZ[0];
    const float* S = m_slowness[0];
    float* T = m_time[0];

    double z = ShotWorldZ;
    z = std::min<double>(Z[0] - 0.0001f, z);
    z = std::max<double>(Z[n - 1] + 0.0001f, z);
    z = std::min<double>(Z[0] + 0.001, std::max<double>(Z[n - 1] + 0.001, z));
    ShotWorldZ = z;

    int32_t s = -1;
    for (int32_t k = 1; k < n; ++k)
        if (Z[k] <= z && z <= Z[k - 1]) {
            s = k;
            break;
        }
    if (s < 0) {
        // A column whose NodeZ does not fall: no times from this shot.
        if (!m_reportedFirstColumn) {
            m_reportedFirstColumn = true;
            float lo = Z[0];
            float hi = Z[0];
            for (int32_t k = 0; k < n; ++k) {
                lo = std::min(lo, Z[k]);
                hi = std::max(hi, Z[k]);
            }
            std::cout << "VNS_Profile_Base::fireShot_FirstTwoColumnsV2 " << " NodeCountSample " << n << " minnodez "
                      << lo << " maxnodez " << hi << " ShotWorldZ " << ShotWorldZ << std::endl;
            VELMORA_REPORT("VNS_Profile_Base::fireShot_FirstColumn no node pair brackets the shot");
        }
        clearTimes(*time, 0, MaxValidX);
        return false;
    }
    LowerShotIndexZ = s;
    UpperShotIndexZ = s - 1;
    const double h = double(Z[s - 1]) - double(Z[s]);
    const double wUpper = (z - Z[s]) / h;
    const double wLower = (Z[s - 1] - z) / h;
    SlownessAtShot = S[s - 1] * wUpper + S[s] * wLower;
    T[s] = static_cast<float>(SlownessAtShot * (z - Z[s]));
    T[s - 1] = static_cast<float>((Z[s - 1] - z) * SlownessAtShot);
    for (int32_t k = s + 1; k < n; ++k) T[k] = static_cast<float>((S[k] + S[k - 1]) * 0.5f) * (Z[k - 1] - Z[k]) + T[k - 1];
    for (int32_t k = s - 2; k >= 0; --k) T[k] = static_cast<float>((S[k] + S[k + 1]) * 0.5f) * (Z[k] - Z[k + 1]) + T[k + 1];

    int32_t bad = -1;
    for (int32_t k = 0; k < n && bad < 0; ++k)
        if (!(T[k] <= 9999.0f)) bad = k;
    if (bad < 0) return true;
    if (!m_reportedFirstColumn) {
        m_reportedFirstColumn = true;
        std::cout << "    VNS_Profile_Base::fireShot_FirstColumn ERROR " << " n " << bad << " m_time[0][n] " << T[bad]
                  << std::endl;
        std::cout << "    VNS_Profile_Base::fireShot_FirstColumn   " << " UpperShotIndexZ " << UpperShotIndexZ
                  << " LowerShotIndexZ " << LowerShotIndexZ << " SlownessAtShot " << SlownessAtShot
                  << " m_time[0][UpperShotIndexZ] " << T[UpperShotIndexZ] << " m_time[0][LowerShotIndexZ] "
                  << T[LowerShotIndexZ] << std::endl;
        for (int32_t m = 0; m < n; ++m)
            std::cout << " m " << m << " m_time[0][m] " << T[m] << " m_slowness[0][m] " << S[m] << std::endl;
        VELMORA_REPORT("VNS_Profile_Base::fireShot_FirstColumn time above 9999 in column 0");
    }
    clearTimes(*time, 0, MaxValidX);
    return false;
}

void VNS_Profile_Base::fireShot_FirstTwoColumnsV2()
{
    SlownessAtShot = 1.0;
    ShotValid = false;
    if (MaxValidX < 1 || !fireShot_FirstColumn()) return;
    const int32_t n = NodeCountSample;
    const double a = ColumnStep->m_data[1];
    const float* Z0 = m_nodeZ[0];
    const float* Z1 = m_nodeZ[1];
    const float* S0 = m_slowness[0];
    const float* S1 = m_slowness[1];
    const float* T0 = m_time[0];
    float* T1 = m_time[1];
    int32_t* back = BackSample->m_data[1];
    const double eps = VTI_Constant_Epsilon;
    int32_t i = 0;
#if defined(__AVX2__) && defined(__FMA__)
    // Four samples of column 1 at once, the samples j of column 0 in the
    // loop's order, so each lane keeps the first of equal times as the loop
    // below does. Every lane rounds as that loop compiles: dz in float, dz²
    // and a² rounded apart and added, the slowness mean in float, the time
    // rounded to float before T0 is added. The VTI form stays scalar.
    if (!VTI_Constant_Apply) {
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 half = _mm_set1_ps(0.5f);
        const __m256d a2 = _mm256_set1_pd(a * a);
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
        for (; i < n; i += 4) {
            const __m128i iv = _mm_add_epi32(lanes, _mm_set1_epi32(i));
            const __m128i used = _mm_cmpgt_epi32(_mm_set1_epi32(n), iv);
            const __m128 zi = _mm_maskload_ps(Z1 + i, used);
            const __m128 si = _mm_maskload_ps(S1 + i, used);
            __m128 t = _mm_set1_ps(1e8f);
            __m128i kept = _mm_maskload_epi32(back + i, used);
            const __m128i low = _mm_sub_epi32(iv, _mm_set1_epi32(9));
            const __m128i high = _mm_add_epi32(iv, _mm_set1_epi32(9));
            const int32_t jEnd = std::min(n - 1, i + 11);
            for (int32_t j = std::max(0, i - 8); j <= jEnd; ++j) {
                const __m128i jv = _mm_set1_epi32(j);
                const __m128i near = _mm_and_si128(
                    used, _mm_and_si128(_mm_cmpgt_epi32(jv, low), _mm_cmpgt_epi32(high, jv)));
                const __m256d dz = _mm256_cvtps_pd(_mm_and_ps(absMask, _mm_sub_ps(zi, _mm_set1_ps(Z0[j]))));
                __m256d dz2 = _mm256_mul_pd(dz, dz);
                __asm__("" : "+x"(dz2));  // not fused with the add below
                const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(dz2, a2));
                const __m256d sl = _mm256_cvtps_pd(_mm_mul_ps(_mm_add_ps(si, _mm_set1_ps(S0[j])), half));
                const __m128 candidate = _mm_add_ps(_mm256_cvtpd_ps(_mm256_mul_pd(d, sl)), _mm_set1_ps(T0[j]));
                const __m128 take = _mm_and_ps(_mm_cmp_ps(t, candidate, _CMP_GT_OQ), _mm_castsi128_ps(near));
                t = _mm_blendv_ps(t, candidate, take);
                kept = _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(kept), _mm_castsi128_ps(jv), take));
            }
            _mm_maskstore_ps(T1 + i, used, t);
            _mm_maskstore_epi32(back + i, used, kept);
        }
    }
#endif
    for (; i < n; ++i) {
        T1[i] = 1e8f;
        for (int32_t j = std::max(0, i - 8); j <= std::min(n - 1, i + 8); ++j) {
            const float dz = std::fabs(Z1[i] - Z0[j]);
            const double q = double(dz) * dz + a * a;
            const double d = std::sqrt(q);
            double s = (S1[i] + S0[j]) * 0.5f;
            if (VTI_Constant_Apply) s = s / (double(dz) * dz / q * eps + 1.0);
            const float candidate = static_cast<float>(d * s) + T0[j];
            if (T1[i] > candidate) {
                T1[i] = candidate;
                back[i] = j;
            }
        }
    }
    for (int32_t c = 0; c <= 1; ++c)
        for (int32_t i = 0; i < n; ++i)
            if (!(m_time[c][i] <= 10000.0f)) {
                if (!m_reportedShotTime) {
                    m_reportedShotTime = true;
                    VELMORA_REPORT("bad shot time");
                }
                clearTimes(*sampleSlot(m_sampleTimeSlot, Hdr::Time), 2, MaxValidX);
                return;
            }
    ShotValid = true;
}

#if defined(__AVX2__) && defined(__FMA__)
namespace {

// One block of the column step: eight samples of the column (zi, si, their
// indices vi) against the previous column's samples.
struct ColumnBlock {
    __m256 zi;
    __m256 si;
    __m256i vi;
    __m256 a2;
    __m256 h;
    int32_t first;
    int32_t reach;
    int32_t j0;
    int32_t j1;
    bool byRow;
    // By row: the previous column and the row masks (entry 8 + k all ones
    // unless 0 <= k <= 2 reach).
    const float* Zp;
    const float* Sp;
    const float* Tp;
    const int32_t* rowMask;
    // By diagonal: the previous column with room on both sides.
    const float* zPad;
    const float* sPad;
    const float* tPad;
};

// The walk that also keeps each lane's shortest time (best, from o), for a
// block where a wanted lane took no sample within h. Rare; kept out of the
// usual walk's registers.
struct ColumnWalk {
    __m256 t;
    __m256 best;
    __m256i o;
    __m256i kept;
};

__attribute__((noinline)) ColumnWalk walkWithShortest(const ColumnBlock& b)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i one = _mm256_set1_epi32(1);
    __m256 t = _mm256_set1_ps(kNoTime);
    __m256 best = _mm256_set1_ps(1e10f);
    __m256i o = b.vi;
    __m256i kept = b.vi;
    const auto step = [&](__m256 g, __m256 sl, __m256 Tj, __m256 out, __m256i vj) {
        const __m256 d = _mm256_sqrt_ps(_mm256_fmadd_ps(g, g, b.a2));
        const __m256 L = _mm256_or_ps(_mm256_fmadd_ps(d, sl, Tj), out);
        const __m256 lower = _mm256_cmp_ps(L, best, _CMP_LT_OQ);
        best = _mm256_min_ps(L, best);
        o = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(o), _mm256_castsi256_ps(vj), lower));
        const __m256 Lt = _mm256_or_ps(L, _mm256_cmp_ps(g, b.h, _CMP_NLE_UQ));
        const __m256 take = _mm256_cmp_ps(Lt, t, _CMP_LT_OQ);
        t = _mm256_min_ps(Lt, t);
        kept = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(kept), _mm256_castsi256_ps(vj), take));
    };
    if (b.byRow) {
        const int32_t* mask = b.rowMask + 8 + b.first + b.reach - b.j0;
        __m256i vj = _mm256_set1_epi32(b.j0);
        for (int32_t j = b.j0; j <= b.j1; ++j, --mask, vj = _mm256_add_epi32(vj, one)) {
            const __m256 g = _mm256_and_ps(absMask, _mm256_sub_ps(_mm256_set1_ps(b.Zp[j]), b.zi));
            const __m256 sl = _mm256_mul_ps(_mm256_add_ps(b.si, _mm256_set1_ps(b.Sp[j])), half);
            const __m256 out = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask)));
            step(g, sl, _mm256_set1_ps(b.Tp[j]), out, vj);
        }
    } else {
        const __m256 noMask = _mm256_setzero_ps();
        __m256i vj = _mm256_sub_epi32(b.vi, _mm256_set1_epi32(b.reach));
        const size_t start = static_cast<size_t>(kColumnPad + b.first - b.reach);
        for (int32_t u = 0; u <= 2 * b.reach; ++u, vj = _mm256_add_epi32(vj, one)) {
            const __m256 g = _mm256_and_ps(absMask, _mm256_sub_ps(_mm256_loadu_ps(b.zPad + start + u), b.zi));
            const __m256 sl = _mm256_mul_ps(_mm256_add_ps(b.si, _mm256_loadu_ps(b.sPad + start + u)), half);
            step(g, sl, _mm256_loadu_ps(b.tPad + start + u), noMask, vj);
        }
    }
    return {t, best, o, kept};
}

}  // namespace
#endif

#ifdef VELMORA_WIDE_KERNELS
// GCC's own 512-bit intrinsics start from an undefined vector.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace {

// The lanes j - l .. j + l of row j for the reach l (4 .. 12, the column
// step's bounds): kWideWindows[l][j].
struct WideWindows {
    uint16_t lanes[kColumnPad + 1][16];
    constexpr WideWindows() : lanes()
    {
        for (int32_t l = 0; l <= kColumnPad; ++l)
            for (int32_t j = 0; j < 16; ++j) {
                uint32_t m = 0;
                for (int32_t q = 0; q < 16; ++q)
                    if (q >= j - l && q <= j + l) m |= 1u << q;
                lanes[l][j] = static_cast<uint16_t>(m);
            }
    }
};
constexpr WideWindows kWideWindowTable;
constexpr const uint16_t (&kWideWindows)[kColumnPad + 1][16] = kWideWindowTable.lanes;

// The column step of a column of 9 to 16 samples as one block of sixteen
// lanes, where the 256-bit form takes two blocks of eight: the columns c ..
// to in turn, until one where a sample takes no row within its bound h (the
// 256-bit form then does that column, with its shortest-step walk). Lane i
// walks every row of the previous column and takes row j only within its
// window (|i - j| <= reach) and for a depth step within h, with the same
// operations in the same ascending order as the 256-bit form, so its times
// and back pointers are the same. The lanes past the column are not kept.
// Returns the first column not done.
[[VELMORA_WIDE]] int32_t columnsWide(int32_t c, int32_t to, int32_t from, int32_t n, float* const* nodeZ,
                                     float* const* slowness, float* const* time, int32_t* const* backRows,
                                     const int32_t* reach, const float* bound, const float* step2)
{
    const auto used = static_cast<__mmask16>((1u << n) - 1u);
    const __m512 none = _mm512_set1_ps(100000.0f);
    const __m512 absMask = _mm512_castsi512_ps(_mm512_set1_epi32(0x7fffffff));
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // The times of the column before, read by row from a whole copy: a load
    // from a masked store waits for the store to finish.
    alignas(64) float before[16];
    std::copy(time[c - 1], time[c - 1] + n, before);
    for (; c <= to; ++c) {
        const float* Zp = nodeZ[c - 1];
        const float* Sp = slowness[c - 1];
        const float* Tp = before;
        const int32_t l = reach[c - from];
        const __m512 hv = _mm512_set1_ps(bound[c - from]);
        const __m512 a2v = _mm512_set1_ps(step2[c - from]);
        const __m512 zi = _mm512_maskz_loadu_ps(used, nodeZ[c]);
        const __m512 si = _mm512_maskz_loadu_ps(used, slowness[c]);
        __m512 t = _mm512_set1_ps(kNoTime);
        __m512i kept = lane;
        const uint16_t* window = kWideWindows[l];
        for (int32_t j = 0; j < n; ++j) {
            const __m512 g = _mm512_and_ps(absMask, _mm512_sub_ps(_mm512_set1_ps(Zp[j]), zi));
            const __m512 d = _mm512_sqrt_ps(_mm512_fmadd_ps(g, g, a2v));
            const __m512 sl = _mm512_mul_ps(_mm512_add_ps(si, _mm512_set1_ps(Sp[j])), half);
            const __m512 L = _mm512_fmadd_ps(d, sl, _mm512_set1_ps(Tp[j]));
            // The lanes that may take the row: L < t ? L : t there, as the
            // 256-bit form's vminps over a NaN time elsewhere.
            const __mmask16 within = _mm512_mask_cmp_ps_mask(window[j], g, hv, _CMP_LE_OQ);
            const __mmask16 take = _mm512_mask_cmp_ps_mask(within, L, t, _CMP_LT_OQ);
            t = _mm512_mask_min_ps(t, within, L, t);
            kept = _mm512_mask_mov_epi32(kept, take, _mm512_set1_epi32(j));
        }
        if (_mm512_mask_cmp_ps_mask(used, t, none, _CMP_GT_OQ)) return c;
        _mm512_mask_storeu_ps(time[c], used, t);
        _mm512_mask_storeu_epi32(backRows[c], used, kept);
        _mm512_store_ps(before, t);
    }
    return c;
}

}  // namespace
#pragma GCC diagnostic pop
#endif

void VNS_Profile_Base::fireShot_Column(int32_t c) { fireShot_Columns(c, c); }

void VNS_Profile_Base::fireShot_Columns(int32_t from, int32_t to)
{
    if (!m_time) return;
    from = std::max(1, from);
    to = std::min(MaxValidX, to);
    if (from > to) return;
    const int32_t n = NodeCountSample;
    float* const* nodeZ = m_nodeZ;
    float* const* slowness = m_slowness;
    float* const* time = m_time;
    int32_t* const* backRows = BackSample->m_data;
    const double* columnStep = ColumnStep->m_data;
    const int32_t last = MaxValidX;
    // Under four samples a column has no fourth sample: its deepest serves.
    const int32_t fourth = std::min(3, n - 1);
#if defined(__AVX2__) && defined(__FMA__)
    // Eight samples of the column at once. Each lane takes the samples of the
    // previous column in the same ascending order and with the same rounding
    // (g g + a2 and d s + T fused, as the compiler fuses the scalar form), so
    // the times and back pointers are those of the loop below. A block walks
    // whichever way takes fewer steps:
    // - by row: step j gives every lane the previous column's sample j, for
    //   every j some lane reaches (the best way across a narrow column);
    // - by diagonal: step u gives lane q (sample i = first + q) the sample
    //   j = i - l + u, u = 0 .. 2 l, read from a copy of the previous column
    //   with kColumnPad samples on each side.
    // A lane carries a NaN time for a sample it may not take (outside its
    // window, past either end of the column, or for t past h), which no
    // comparison keeps: the running minima are then plain vminps
    // (L < m ? L : m, the scalar loop's strict test).
    const size_t stride = static_cast<size_t>(n) + 2 * kColumnPad + 8;
    if (m_previousColumn.size() < 3 * stride) m_previousColumn.resize(3 * stride);
    float* const zPad = m_previousColumn.data();
    float* const sPad = zPad + stride;
    float* const tPad = sPad + stride;
    if (m_rowIndex.size() < size_t(n)) {
        const size_t had = m_rowIndex.size();
        m_rowIndex.resize(size_t(n));
        for (size_t k = had; k < m_rowIndex.size(); ++k) m_rowIndex[k] = int32_t(k);
    }
    const float* rowIndex = reinterpret_cast<const float*>(m_rowIndex.data());
    // A lane reaches row j when 0 <= i - j + l <= 2 l: its mask for row j is
    // entry 8 + i - j + l of the table, read for eight lanes at once; the
    // limits are the same rows as the depth step's bound h (NaN: no row).
    constexpr int32_t kMaskSize = 8 + 2 * kColumnPad + 16;
    if (m_rowMask.size() != size_t(kMaskSize)) {
        m_rowMask.assign(kMaskSize, -1);
        m_rowMaskReach = -1;
    }
    if (m_rowLimit.size() != size_t(kMaskSize)) {
        m_rowLimit.assign(kMaskSize, std::numeric_limits<float>::quiet_NaN());
        m_rowLimitReach = -1;
    }
    int32_t* const rowMask = m_rowMask.data();
    float* const rowLimit = m_rowLimit.data();
    int32_t maskReach = m_rowMaskReach;
    int32_t limitReach = m_rowLimitReach;
    uint32_t limitBits = m_rowLimitBits;
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 none = _mm256_set1_ps(100000.0f);
    // A column of eight samples or more that is not whole blocks ends with a
    // block of its last eight samples. That block runs first and only for its
    // samples past the whole blocks (`wanted` on): its lanes before those walk
    // only the rows the wanted ones reach, and the whole blocks then write
    // their own samples over them. Only a column shorter than eight reads and
    // writes through copies; its lanes past the column are not kept.
    const int32_t wholeEnd = n / 8 * 8;
    const int32_t blocks = std::max(1, wholeEnd / 8);
    const int32_t firstBlock = (n > 8 && wholeEnd < n) ? -1 : 0;
#endif
    // Each column's reach l, depth bound h and a squared come from its depths
    // and step alone; they are worked out first, off the path from one
    // column's times to the next.
    const size_t columns = static_cast<size_t>(to - from + 1);
    if (m_columnReach.size() < columns) {
        m_columnReach.resize(columns);
        m_columnBound.resize(columns);
        m_columnStep2.resize(columns);
    }
    int32_t* const reach = m_columnReach.data();
    float* const bound = m_columnBound.data();
    float* const step2 = m_columnStep2.data();
    for (int32_t c = from; c <= to; ++c) {
        const float* Zc = nodeZ[c];
        const float* Zp = nodeZ[c - 1];
        const double a = columnStep[c];
        const float af = static_cast<float>(a);
        const double f = (6 < c && c < last - 6) ? 3.0 : 6.0;
        const double h = std::max<double>(std::fabs(Zc[0] - Zc[fourth]), a * f) + 1.0;
        const int32_t l = static_cast<int32_t>((std::fabs(Zc[0] - Zp[0]) + h) / af) + 3;
        reach[c - from] = std::max(4, std::min(12, l));
        bound[c - from] = static_cast<float>(h);
        step2[c - from] = af * af;
    }
#ifdef VELMORA_WIDE_KERNELS
    const bool wide = n >= 9 && n <= 16 && wide_array_kernels();
#endif
    for (int32_t c = from; c <= to; ++c) {
#ifdef VELMORA_WIDE_KERNELS
        if (wide) {
            c = columnsWide(c, to, from, n, nodeZ, slowness, time, backRows, reach, bound, step2);
            if (c > to) break;
        }
#endif
        const float* Zc = nodeZ[c];
        const float* Zp = nodeZ[c - 1];
        const float* Sc = slowness[c];
        const float* Sp = slowness[c - 1];
        const float* Tp = time[c - 1];
        float* Tc = time[c];
        int32_t* back = backRows[c];
        const int32_t l = reach[c - from];
        const float hf = bound[c - from];
        const float a2 = step2[c - from];
        int32_t first = 0;
#if defined(__AVX2__) && defined(__FMA__)
        if (maskReach != l) {
            std::fill(rowMask, rowMask + kMaskSize, -1);
            std::fill(rowMask + 8, rowMask + 8 + 2 * l + 1, 0);
            maskReach = l;
        }
        uint32_t hBits;
        std::memcpy(&hBits, &hf, sizeof hBits);
        if (limitReach != l || limitBits != hBits) {
            std::fill(rowLimit, rowLimit + kMaskSize, std::numeric_limits<float>::quiet_NaN());
            std::fill(rowLimit + 8, rowLimit + 8 + 2 * l + 1, hf);
            limitReach = l;
            limitBits = hBits;
        }
        // The copy is made for the first block that walks by diagonal.
        bool padded = false;
        const auto pad = [&] {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            std::fill(zPad, zPad + kColumnPad, 0.0f);
            std::fill(sPad, sPad + kColumnPad, 0.0f);
            std::fill(tPad, tPad + kColumnPad, nan);
            std::copy(Zp, Zp + n, zPad + kColumnPad);
            std::copy(Sp, Sp + n, sPad + kColumnPad);
            std::copy(Tp, Tp + n, tPad + kColumnPad);
            std::fill(zPad + kColumnPad + n, zPad + stride, 0.0f);
            std::fill(sPad + kColumnPad + n, sPad + stride, 0.0f);
            std::fill(tPad + kColumnPad + n, tPad + stride, nan);
            padded = true;
        };
        const __m256 a2v = _mm256_set1_ps(a2);
        for (int32_t b = firstBlock; b < blocks; ++b) {
            first = b < 0 ? n - 8 : 8 * b;
            const int32_t wanted = b < 0 ? wholeEnd : first;
            const int32_t lanes = std::min(8, n - first);
            const bool whole = lanes == 8;
            __m256 zi;
            __m256 si;
            if (whole) {
                zi = _mm256_loadu_ps(Zc + first);
                si = _mm256_loadu_ps(Sc + first);
            } else {
                alignas(32) float zBlock[8] = {}, sBlock[8] = {};
                for (int32_t q = 0; q < lanes; ++q) {
                    zBlock[q] = Zc[first + q];
                    sBlock[q] = Sc[first + q];
                }
                zi = _mm256_load_ps(zBlock);
                si = _mm256_load_ps(sBlock);
            }
            const __m256i vi = _mm256_add_epi32(_mm256_set1_epi32(first), lane);
            const int32_t j0 = std::max(0, wanted - l);
            const int32_t j1 = std::min(n - 1, first + lanes - 1 + l);
            const bool byRow = j1 - j0 <= 2 * l;
            if (!byRow && !padded) pad();
            __m256 t = _mm256_set1_ps(kNoTime);
            __m256i kept = vi;
            if (byRow) {
                // Lanes past a short column reach rows too; they are not kept.
                // Entries 1 .. 8 + 2 l + 7 are read (first - l <= j0, j1 <= first + 7 + l).
                // A lane takes row j when its depth step is within its limit.
                const float* limit = rowLimit + 8 + first + l - j0;
                for (int32_t j = j0; j <= j1; ++j, --limit) {
                    const __m256 g = _mm256_and_ps(absMask, _mm256_sub_ps(_mm256_set1_ps(Zp[j]), zi));
                    const __m256 d = _mm256_sqrt_ps(_mm256_fmadd_ps(g, g, a2v));
                    const __m256 sl = _mm256_mul_ps(_mm256_add_ps(si, _mm256_set1_ps(Sp[j])), half);
                    const __m256 L = _mm256_fmadd_ps(d, sl, _mm256_set1_ps(Tp[j]));
                    const __m256 Lt = _mm256_or_ps(L, _mm256_cmp_ps(g, _mm256_loadu_ps(limit), _CMP_NLE_UQ));
                    const __m256 take = _mm256_cmp_ps(Lt, t, _CMP_LT_OQ);
                    t = _mm256_min_ps(Lt, t);
                    kept = _mm256_castps_si256(
                        _mm256_blendv_ps(_mm256_castsi256_ps(kept), _mm256_broadcast_ss(rowIndex + j), take));
                }
            } else {
                // The copy's NaN times stand for the ends; no lane leaves its window.
                const __m256 hv = _mm256_set1_ps(hf);
                const __m256i one = _mm256_set1_epi32(1);
                __m256i vj = _mm256_sub_epi32(vi, _mm256_set1_epi32(l));
                const size_t start = static_cast<size_t>(kColumnPad + first - l);
                for (int32_t u = 0; u <= 2 * l; ++u, vj = _mm256_add_epi32(vj, one)) {
                    const __m256 g = _mm256_and_ps(absMask, _mm256_sub_ps(_mm256_loadu_ps(zPad + start + u), zi));
                    const __m256 d = _mm256_sqrt_ps(_mm256_fmadd_ps(g, g, a2v));
                    const __m256 sl = _mm256_mul_ps(_mm256_add_ps(si, _mm256_loadu_ps(sPad + start + u)), half);
                    const __m256 L = _mm256_fmadd_ps(d, sl, _mm256_loadu_ps(tPad + start + u));
                    const __m256 Lt = _mm256_or_ps(L, _mm256_cmp_ps(g, hv, _CMP_NLE_UQ));
                    const __m256 take = _mm256_cmp_ps(Lt, t, _CMP_LT_OQ);
                    t = _mm256_min_ps(Lt, t);
                    kept = _mm256_castps_si256(
                        _mm256_blendv_ps(_mm256_castsi256_ps(kept), _mm256_castsi256_ps(vj), take));
                }
            }
            const int wantedLanes = ((1 << lanes) - 1) & ~((1 << (wanted - first)) - 1);
            __m256 times = t;
            __m256i fromRow = kept;
            if (_mm256_movemask_ps(_mm256_cmp_ps(t, none, _CMP_GT_OQ)) & wantedLanes) {
                // The shortest time of each lane (best, from o) serves only a
                // lane that takes no sample within h: the walk runs again with it.
                const ColumnBlock cb{zi,  si, vi, a2v, _mm256_set1_ps(hf), first, l,   j0,   j1,
                                     byRow, Zp, Sp, Tp, rowMask,           zPad,  sPad, tPad};
                const ColumnWalk w = walkWithShortest(cb);
                const __m256 noTake = _mm256_cmp_ps(w.t, none, _CMP_GT_OQ);
                times = _mm256_blendv_ps(w.t, w.best, noTake);
                fromRow = _mm256_castps_si256(
                    _mm256_blendv_ps(_mm256_castsi256_ps(w.kept), _mm256_castsi256_ps(w.o), noTake));
            }
            if (whole) {
                _mm256_storeu_ps(Tc + first, times);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(back + first), fromRow);
            } else {
                alignas(32) float tBlock[8];
                alignas(32) int32_t bBlock[8];
                _mm256_store_ps(tBlock, times);
                _mm256_store_si256(reinterpret_cast<__m256i*>(bBlock), fromRow);
                for (int32_t q = 0; q < lanes; ++q) {
                    Tc[first + q] = tBlock[q];
                    back[first + q] = bBlock[q];
                }
            }
        }
        first = n;
#endif
        for (int32_t i = first; i < n; ++i) {
            Tc[i] = kNoTime;
            float t = kNoTime;
            float best = 1e10f;
            int32_t o = i;
            const float zi = Zc[i];
            const float si = Sc[i];
            const int32_t j1 = std::min(n - 1, i + l);
            for (int32_t j = std::max(0, i - l); j <= j1; ++j) {
                const float g = std::fabs(Zp[j] - zi);
                const float d = std::sqrt(g * g + a2);
                const float L = d * ((si + Sp[j]) * 0.5f) + Tp[j];
                if (L < best) {
                    best = L;
                    o = j;
                }
                if (t > L && g <= hf) {
                    Tc[i] = L;
                    back[i] = j;
                    t = L;
                }
            }
            if (t > 100000.0f) {
                Tc[i] = best;
                back[i] = o;
            }
        }
    }
#if defined(__AVX2__) && defined(__FMA__)
    m_rowMaskReach = maskReach;
    m_rowLimitReach = limitReach;
    m_rowLimitBits = limitBits;
#endif
}

int32_t VNS_Profile_Base::fireShot_Marine()
{
    const int32_t n = NodeCountSample;
    sampleSlot(m_sampleTimeSlot, Hdr::Time)->fill(kNoTime);
    const double vw = WaterVelocity;
    DirectWaterTime = static_cast<float>(1000.0 / vw) * Offset;
    ReceiverTime = DirectWaterTime;
    FirstMarineColumn = 0;
    LastMarineColumn = MaxValidX;
    MarineShotValid = true;
    float** Z = m_nodeZ;
    float** S = m_slowness;
    float** T = m_time;
    T[0][0] = static_cast<float>(std::fabs(ShotWorldZ - Z[0][0]) * 1000.0 / vw);
    for (int32_t k = 1; k < n; ++k)
        T[0][k] = static_cast<float>((S[0][k] + S[0][k - 1]) * 0.5f) * (Z[0][k - 1] - Z[0][k]) + T[0][k - 1];
    const double* distance = ColumnDistance->m_data;
    const double* step = ColumnStep->m_data;
    for (int32_t i = 1; i <= MaxValidX; ++i) {
        const double dz = ShotWorldZ - Z[i][0];
        const double o = std::sqrt(distance[i] * distance[i] + dz * dz) * 1000.0 / vw;
        const double m = std::fabs(Z[i - 1][0] - Z[i][0]);
        const double t = std::sqrt(m * m + step[i] * step[i]) * static_cast<float>((S[i - 1][0] + S[i][0]) * 0.5f) +
                         T[i - 1][0];
        if (distance[i] > 2.0 * m || i >= MaxValidX / 2 || o >= t) {
            FirstMarineColumn = i - 1;
            return i;
        }
        fireShot_Column(i);
    }
    MarineShotValid = false;
    std::cout << "fireShot_Marine ERROR " << " Offset " << Offset << " MaxValidX " << MaxValidX << std::endl;
    return MaxValidX + 1;
}

// ============================================================================
// Receivers
// ============================================================================

void VNS_Profile_Base::setReceiver(float receiverZ)
{
    ReceiverWorldZ = receiverZ;
    DirectThroughWater = false;
    if (!m_time || !m_nodeZ) return;
    const int32_t M = MaxValidX;
    const int32_t n = NodeCountSample;
    if (Marine) {
        ReceiverWorldZ = std::max<double>(top_node_z(M) + 0.5, receiverZ);
        setReceiver_Marine();
        return;
    }
    const float* ZM = m_nodeZ[M];
    double z = receiverZ < -99999.0f ? top_node_z(M) : receiverZ;
    z = std::min<double>(ZM[0] - 0.0001f, std::max<double>(ZM[n - 1] + 0.0001f, z));
    ReceiverWorldZ = z;
    MaxDepth = 0.0;
    DeepestSample = 0;
    ReceiverTime = m_time[M][0];
    int32_t* ray = RaySample->m_data;
    double* rayTime = RayTime->m_data;
    int32_t* const* back = BackSample->m_data;
    float* const* time = m_time;
    float* const* nodeZ = m_nodeZ;
    ray[M] = 0;
    rayTime[M] = time[M][0];
    double deepest = 0.0;
    int32_t deepestSample = 0;
    // The sample of the column after stays in a register: each step of the
    // walk back is one load. The deepest sample is looked for afterwards.
    int32_t s = 0;
    for (int32_t c = M - 1; c >= 1; --c) {
        s = back[c + 1][s];
        ray[c] = s;
        rayTime[c] = time[c][s];
        deepest = std::max<double>(deepest, nodeZ[c][0] - nodeZ[c][s]);
    }
    for (int32_t c = 1; c < M; ++c) deepestSample = std::max(deepestSample, ray[c]);
    MaxDepth = deepest;
    DeepestSample = deepestSample;
    rayTime[0] = 0.0;
}

void VNS_Profile_Base::setReceiver_Marine()
{
    const int32_t M = MaxValidX;
    const double D = ColumnDistance->m_data[M];
    const double vw = WaterVelocity;
    const double dz = ReceiverWorldZ - ShotWorldZ;
    DirectWaterTime = std::sqrt(dz * dz + D * D) * (1000.0 / vw);
    ReceiverTime = DirectWaterTime;
    MaxDepth = 0.0;
    DeepestSample = 0;
    DirectThroughWater = true;
    if (!MarineShotValid) return;
    LastMarineColumn = M;
    for (int32_t i = M; i > M / 2; --i) {
        const double v = std::fabs(ReceiverWorldZ - m_nodeZ[i][0]);
        const double h = D - ColumnDistance->m_data[i];
        const double len = std::sqrt(v * v + h * h);
        const bool allowed = 4.0 * v > h || i == M;
        const double candidate = m_time[i][0] + len * 1000.0 / vw;
        if (!(allowed && ReceiverTime > candidate)) break;
        LastMarineColumn = i;
        DirectThroughWater = false;
        ReceiverTime = candidate;
    }
    if (DirectThroughWater) return;
    int32_t* ray = RaySample->m_data;
    ray[LastMarineColumn] = 0;
    for (int32_t j = LastMarineColumn - 1; j >= FirstMarineColumn && j >= 0; --j) {
        ray[j] = BackSample->m_data[j + 1][ray[j + 1]];
        MaxDepth = std::max<double>(MaxDepth, -m_nodeZ[j][ray[j]]);
        DeepestSample = std::max(DeepestSample, ray[j]);
    }
}

void VNS_Profile_Base::apply_HTI()
{
    if (!ColumnArrays.count(Hdr::Anisotropy_Azimuth) || !ColumnArrays.count(Hdr::Anisotropy_Percent) ||
        !ColumnArrays.count(Hdr::Slowness))
        return;
    const auto azimuth = ColumnArray(Hdr::Anisotropy_Azimuth);
    const auto percent = ColumnArray(Hdr::Anisotropy_Percent);
    const auto slowness = ColumnArray(Hdr::Slowness);
    for (int32_t c = 0; c <= MaxValidX; ++c)
        for (int32_t k = 0; k < NodeCountZ; ++k) {
            const double A = azimuth->m_data[c][k];
            const double P = percent->m_data[c][k];
            float& s = slowness->m_data[c][k];
            s = static_cast<float>(1000.0 / ((std::cos(2.0 * (A - ProfileAngle)) * (P * 0.01) + 1.0) * (1000.0 / s)));
        }
}

}  // namespace Tarnwick
