/*
 * Computes travel times from a shot through a vertical grid, one column of nodes at a time, with
 * node 0 at the top and the index growing downward. shot_set times the shot's own column, the
 * columns beside it get straight-ray times near the shot, and farther columns are built from the
 * column before them. Slowness is in milliseconds per length unit, so the isotropic updates work
 * in milliseconds and the VTI updates in seconds. Most updates only lower a node's time, so the
 * sweep order and the times a column starts with both matter.
 */
#include "data/AANS/aans_column.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/AANS/aans_column";

// In milliseconds. node_update treats a larger time as a node the wave has not reached yet and
// does not build on it.
constexpr float kUnreached = 90000.0f;
constexpr const char* kMinimum = "Minimum";

}  // namespace

// ============================================================================
// VTI_Computer_2D
// ============================================================================

void VTI_Computer_2D::counters_clear()
{
    // These count how compute_simple chose its result. updateColumn_vti clears them before its
    // passes, so afterwards they describe that one column.
    m_countSimple = 0;
    m_countBothRoots = 0;
    m_countLargerRoot = 0;
    m_countSmallerRoot = 0;
}

// Finds the time at a node from its horizontal neighbour's time txmin and its vertical neighbour's
// time tzmin, both a distance h away. It solves the elliptical case exactly and then corrects it
// with a series in eta. The inputs must be set first, with 2 delta + 1 above zero so that the
// square root and the division hold.
void VTI_Computer_2D::compute()
{
    time = 1e20;
    if (m_debug) std::cout << "============= VTI_Computer_2D::compute() ============" << std::endl;
    // Eta measures the departure from an ellipse. With epsilon 0.2 and delta 0.1 it is 0.1 / 1.2 =
    // 0.083, and vnmo is 1.095 times v0. With epsilon equal to delta it is 0 and the result is
    // simply t_0.
    eta = (epsilon - delta) / (2.0 * delta + 1.0);
    vnmo = std::sqrt(2.0 * delta + 1.0) * v0;
    v0Squared = v0 * v0;
    hSquared = h * h;
    vnmoSquared = vnmo * vnmo;
    if (m_debug)
        std::cout << "compute() " << " txmin " << txmin << " tzmin " << tzmin << " h " << h << " eta " << eta
                  << " vnmo " << vnmo << " v0 " << v0 << std::endl;
    // The elliptical equation has no real solution when the two neighbour times lie too far apart
    // for the cell, so the simpler quadratic decides instead.
    if (!compute_t_0()) {
        compute_simple();
        return;
    }
    // a and b are the time steps from the horizontal and the vertical neighbour to the elliptical
    // solution; they satisfy N a a + V b b = H.
    const double a = t_0 - txmin;
    const double b = t_0 - tzmin;
    const double V = v0Squared;
    const double N = vnmoSquared;
    const double H = hSquared;
    const double first = N * a + V * b;
    const double bottom = V * H * b + N * H * a;
    // Both denominators are sqrt(D0) up to a factor of H: a discriminant of
    // exactly 0 leaves the elliptical time.
    if (first == 0.0 || bottom == 0.0 || H == 0.0) {
        t_1 = 0.0;
        t_2 = 0.0;
        time = t_0;
        return;
    }
    // First-order coefficient in eta. Since H - V b b equals N a a, it is never positive here, so
    // a positive eta makes the first-order time earlier.
    t_1 = -N * a * a * (H - V * b * b) / (H * first);
    const double chunka = (2.0 * t_0 - txmin - tzmin) * 4.0 * N * a * b;
    const double chunkb = (4.0 * t_0 + t_1 - 4.0 * txmin) * N * H;
    const double top = ((t_1 * H - chunka) * V + chunkb) * t_1;
    t_2 = -top / (2.0 * bottom);
    if (m_debug)
        std::cout << "compute_t_2 " << " chunka " << chunka << " chunkb " << chunkb << " top " << top << " bottom "
                  << 2.0 * bottom << " t_2 " << t_2 << std::endl;
    time = t_0 + eta * t_1 + eta * eta * t_2;
}

// Solves N (t - txmin)^2 + V (t - tzmin)^2 = H for t and keeps the larger root, the one after the
// neighbours' weighted mean time. On failure t_0 keeps its old value, so the caller must test the
// result.
bool VTI_Computer_2D::compute_t_0()
{
    const double V = v0Squared;
    const double N = vnmoSquared;
    const double H = hSquared;
    const double b0 = N * H;
    const double c0 = V * H;
    const double d = txmin - tzmin;
    const double D0 = (c0 + b0 - d * d * V * N) * H * H;
    // Written as a negated comparison so that a NaN discriminant also counts as a failure.
    if (!(D0 >= 0.0)) {
        if (m_debug)
            std::cout << "compute_t_0 ERROR D0 < 0" << " b0 " << b0 << " c0 " << c0 << " D0 " << D0 << " t_0 " << t_0
                      << std::endl;
        return false;
    }
    t_0 = (std::sqrt(D0) + b0 * txmin + c0 * tzmin) / (c0 + b0);
    if (m_debug)
        std::cout << "compute_t_0 " << " b0 " << b0 << " c0 " << c0 << " D0 " << D0 << " t_0 " << t_0 << std::endl;
    return true;
}

// Solves r (t - txmin)^2 + (t - tzmin)^2 = q^2, where r widens the horizontal velocity by epsilon
// and delta plays no part. A root counts only if it is not earlier than the later neighbour.
void VTI_Computer_2D::compute_simple()
{
    ++m_countSimple;
    const double tmin = std::max(txmin, tzmin);
    const double r = 2.0 * epsilon + 1.0;
    const double q = h / v0;
    const double B = 2.0 * txmin * r + 2.0 * tzmin;
    double discriminant = B * B - 4.0 * (r + 1.0) * (txmin * txmin * r + tzmin * tzmin - q * q);
    // Clamping avoids the square root of a negative number; both roots then fall together at B /
    // (2 (r + 1)).
    if (discriminant < 0.0) discriminant = 0.0;
    const double g = std::sqrt(discriminant);
    const double t1 = (B + g) / (2.0 * (r + 1.0));
    const double t2 = (B - g) / (2.0 * (r + 1.0));
    if (m_debug)
        std::cout << "compute_simple " << " v0 " << v0 << " vnmo " << vnmo << " r " << r << " txmin " << txmin
                  << " tzmin " << tzmin << " t1 " << t1 << " t2 " << t2 << " tmin " << tmin << std::endl;
    const bool first = t1 >= tmin;
    const bool second = t2 >= tmin;
    if (first && second) {
        ++m_countBothRoots;
        time = std::max(t1, t2);
    } else if (first) {
        ++m_countLargerRoot;
        time = t1;
    } else if (second) {
        ++m_countSmallerRoot;
        time = t2;
    } else {
        // No root is late enough, so the later neighbour's time is taken. With v0 2, h 2, epsilon
        // 0, txmin 0 and tzmin 2, the discriminant is 16 - 24 = -8, clamped to 0; both roots are
        // 1, below tmin 2, and the time is 2.
        time = tmin;
    }
}

// Theta is measured from the vertical, in radians. At 0 the result is v0, and at a right angle it
// is v0 times sqrt(1 + 2 delta). Epsilon is not read, so a caller that wants it to act must pass
// it in as delta.
double VTI_Computer_2D::velocity_at_angle(double theta) const
{
    const double c = std::cos(theta);
    return v0 * std::sqrt((1.0 + 2.0 * delta) / (1.0 + 2.0 * delta * c * c));
}

// ============================================================================
// AANS_ColumnReports
// ============================================================================

AANS_ColumnReports::~AANS_ColumnReports() { flush(); }

// Repeated messages are gathered into one entry instead of being reported at each column. The
// entry keeps the line of the latest call.
void AANS_ColumnReports::count(const char* message, uint32_t line)
{
    Entry& e = m_counts[message];
    e.line = line;
    ++e.count;
}

void AANS_ColumnReports::flush()
{
    for (const auto& [message, e] : m_counts)
        ErrorReporter::instance().report(message + " (count " + std::to_string(e.count) + ")", e.line, kSource);
    // Clearing stops the destructor, which also flushes, from reporting the same counts again.
    m_counts.clear();
}

int64_t AANS_ColumnReports::pending(const std::string& message) const
{
    // Looks up with find so that asking about a message does not create an empty entry for it.
    const auto it = m_counts.find(message);
    return it == m_counts.end() ? 0 : it->second.count;
}

// ============================================================================
// AANS_Column: construction and arrays
// ============================================================================

AANS_Column::AANS_Column(int32_t columnIndex, int32_t nodeCount, float maximumZ, float size)
    : ColumnIndex(columnIndex), NodeCountZ(nodeCount), MaximumZ(maximumZ), Size(size)
{
    m_reports = std::make_shared<AANS_ColumnReports>();
    // The methods work on pairs of nodes and use NodeCountZ - 2 as an index, so two nodes are the
    // least a column can have.
    if (NodeCountZ < 2) {
        VELMORA_REPORT("AANS_Column: node count " + std::to_string(nodeCount) + " raised to 2");
        NodeCountZ = 2;
    }
    // Uses the count after any raise. With 101 nodes, a spacing of 10 and a top of 500, the bottom
    // is at -500.
    MinimumZ = MaximumZ - static_cast<float>(NodeCountZ - 1) * Size;
    m_diagonal = std::sqrt(2.0f) * Size;
    const auto n = static_cast<uint64_t>(NodeCountZ);
    m_velocity = std::make_shared<Array_Float_1D>(n);
    for (const char* name : {Hdr::Time, Hdr::Slowness, Hdr::VTI_Delta, Hdr::VTI_Epsilon})
        m_arrays[name] = std::make_shared<Array_Float_1D>(n);
    // The members share the arrays held in the map, so a write through either is seen by both.
    Time = m_arrays[Hdr::Time];
    Slowness = m_arrays[Hdr::Slowness];
    VTI_Delta = m_arrays[Hdr::VTI_Delta];
    VTI_Epsilon = m_arrays[Hdr::VTI_Epsilon];
    m_seeded = std::make_shared<Array_Bool_1D>(n);
    // Raw pointers for the inner loops. They stay right only while the arrays are neither replaced
    // nor reallocated, so put new values into the existing arrays.
    m_pTime = Time->m_data;
    m_pSlowness = Slowness->m_data;
    m_pSeeded = m_seeded->m_data;
    m_pDelta = VTI_Delta->m_data;
    m_pEpsilon = VTI_Epsilon->m_data;
    m_vti = std::make_unique<VTI_Computer_2D>();
}

AANS_Column::~AANS_Column() = default;

void AANS_Column::reports_share(const std::shared_ptr<AANS_ColumnReports>& reports)
{
    // A null argument leaves the column with the collector it made for itself, so m_reports is
    // never null.
    if (reports) m_reports = reports;
}

std::shared_ptr<Array_Float_1D> AANS_Column::array(const std::string& name)
{
    // Velocity is derived from slowness afresh at each request, so writing into the returned array
    // does not change the column. The slowness floor of 0.01 avoids a division by zero and caps
    // the velocity at 100000.
    if (name == Hdr::Velocity) {
        for (int32_t k = 0; k < NodeCountZ; ++k) m_velocity->m_data[k] = 1000.0f / std::max(m_pSlowness[k], 0.01f);
        m_velocity->minmax_stale = true;
        return m_velocity;
    }
    // A name not seen before gets a new array of the column's length, so callers never receive
    // null.
    auto& a = m_arrays[name];
    if (!a) a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(NodeCountZ));
    return a;
}

// ============================================================================
// Surface
// ============================================================================

void AANS_Column::elevation_update()
{
    Elevation = value(Hdr::Elevation);
    // The negated comparisons also catch a NaN elevation. A bad elevation is only counted, and the
    // indices are still worked out below.
    if (!(Elevation < MaximumZ)) m_reports->count("Bad elevation", __LINE__);
    if (!(Elevation > MinimumZ)) m_reports->count("Bad elevation", __LINE__);
    // Fractional node index of the surface. With the top at 500, an elevation of 463 and a spacing
    // of 10 it is 3.7, so the surface lies between nodes 3 and 4.
    m_surfaceIndex = std::max(0.01, (MaximumZ - Elevation) / Size);
    UpperIndex = truncate_index(m_surfaceIndex);
    LowerIndex = UpperIndex + 1;
    // Keeps both nodes inside the column when the surface is at or below its last cell.
    if (LowerIndex >= NodeCountZ - 1) {
        LowerIndex = NodeCountZ - 1;
        UpperIndex = NodeCountZ - 2;
    }
}

bool AANS_Column::elevation_check()
{
    // A surface whose indices were clamped to the last cell has UpperIndex equal to NodeCountZ - 2
    // and so fails here, with its values printed.
    if (Elevation < MaximumZ && Elevation > MinimumZ - Size && UpperIndex >= 0 && UpperIndex < NodeCountZ - 2)
        return true;
    return elevation_printall(false);
}

bool AANS_Column::elevation_printall(bool flag)
{
    std::cout << "AANS_Column::elevation_printall() " << " ColumnIndex " << ColumnIndex << " Elevation " << Elevation
              << " MaximumZ " << MaximumZ << " MinimumZ " << MinimumZ << " Size " << Size << " UpperIndex "
              << UpperIndex << " LowerIndex " << LowerIndex << " NodeCountZ " << NodeCountZ << std::endl;
    // Hands the flag back so that a caller can print and return in one statement.
    return flag;
}

void AANS_Column::velocityIncrease_update()
{
    if (!m_valid) return;
    float* v = array(Hdr::VelocityIncrease)->m_data;
    v[0] = 0.0f;
    for (int32_t k = 1; k < NodeCountZ; ++k) {
        const float a = m_pSlowness[k];
        const float b = m_pSlowness[k - 1];
        // Velocity gained from the node above to this one: slowness 0.5 above and 0.4 here give
        // 2500 - 2000 = 500. A slowness of 0.005 or less on either side gives 0 rather than a huge
        // jump.
        v[k] = (a > 0.005f && b > 0.005f) ? 1000.0f / a - 1000.0f / b : 0.0f;
    }
}

double AANS_Column::velocity_max() const
{
    double smallest = 1000000.0;
    // Only nodes below the surface count, and the highest velocity comes from the smallest
    // slowness. The lower bound of 0 covers a LowerIndex that is still negative.
    for (int32_t k = std::max(0, LowerIndex); k < NodeCountZ; ++k) smallest = std::min<double>(smallest, m_pSlowness[k]);
    return 1000.0 / smallest;
}

double AANS_Column::velocity_min() const
{
    double largest = 0.0001;
    for (int32_t k = std::max(0, LowerIndex); k < NodeCountZ; ++k) largest = std::max<double>(largest, m_pSlowness[k]);
    return 1000.0 / largest;
}

// ============================================================================
// Time interpolation
// ============================================================================

void AANS_Column::time_cubic_setup(int32_t k)
{
    const float* T = m_pTime;
    // The cubic passes through the four nodes k - 1 to k + 2, with its variable 0 at node k and 1
    // at node k + 1. Times 1, 0, 1, 4 give c0 = 0, c1 = 0, c2 = 1, c3 = 0, which is the square
    // they came from.
    if (k >= 1 && k < NodeCountZ - 2) {
        m_c0 = T[k];
        m_c2 = (T[k - 1] + T[k + 1]) / 2.0f - T[k];
        m_c3 = (T[k + 2] - T[k - 1] + 3.0f * (T[k] - T[k + 1])) / 6.0f;
        m_c1 = (T[k + 1] - T[k - 1]) / 2.0f - m_c3;
        return;
    }
    // At either end one of the four nodes is lacking, so the end cell is read as a straight line,
    // measured from its upper node.
    const int32_t upper = k < 1 ? 0 : NodeCountZ - 2;
    m_c0 = T[upper];
    m_c1 = T[upper + 1] - T[upper];
    m_c2 = 0.0f;
    m_c3 = 0.0f;
}

// ============================================================================
// The shot's column
// ============================================================================

void AANS_Column::shot_set(double z)
{
    // Keeps the shot 0.01 inside the column's ends, so that it lies between two nodes.
    Shot = static_cast<float>(std::min(std::max(z, static_cast<double>(MinimumZ) + 0.01),
                                       static_cast<double>(MaximumZ) - 0.01));
    // A NaN depth passes through the clamp unchanged and is caught here, since NaN is not equal to
    // itself; the shot is then put near the top.
    if (!(Shot == Shot)) Shot = MaximumZ - 0.01f;
    Shot_Index = (MaximumZ - Shot) / Size;
    // A node spacing that is not above 0 gives no index: the nodes around the
    // source stay inside the column all the same.
    Shot_UpperIndex = std::min(std::max(truncate_index(Shot_Index), 0), NodeCountZ - 2);
    Shot_LowerIndex = Shot_UpperIndex + 1;
    const float f = Shot_Index - static_cast<float>(Shot_UpperIndex);
    // Linear weights for the two nodes around the shot: an index of 3.7 gives 0.3 to node 3 and
    // 0.7 to node 4.
    m_shotWeightUpper = 1.0f - f;
    m_shotWeightLower = f;
    // The interpolator keeps a copy: it is refilled from the slowness of
    // this sweep. Columns too short for a cubic are read linearly.
    if (NodeCountZ >= 4) {
        m_slownessInterp.set_array(Slowness, 0.0f, 1.0f);
        m_sourceSlowness = m_slownessInterp.value(Shot_Index);
    } else {
        m_sourceSlowness = Slowness->value_at(Shot_Index);
    }
    // Epsilon is taken from the node above the shot and is not interpolated as the slowness is.
    m_sourceEpsilon = m_pEpsilon[Shot_UpperIndex];

    float* T = m_pTime;
    const float* S = m_pSlowness;
    // The two nodes around the shot must be timed first, because the loops below add cell after
    // cell outward from them. Each cell costs its mean slowness times the spacing: 0.5 and 0.4
    // over 10 add 4.5 ms.
    for (int32_t k : {Shot_UpperIndex, Shot_LowerIndex})
        T[k] = std::fabs(Shot - (MaximumZ - static_cast<float>(k) * Size)) * m_sourceSlowness;
    for (int32_t k = Shot_UpperIndex - 1; k >= 0; --k) T[k] = T[k + 1] + (S[k] + S[k + 1]) / 2.0f * Size;
    for (int32_t k = Shot_LowerIndex + 1; k < NodeCountZ; ++k) T[k] = T[k - 1] + (S[k] + S[k - 1]) / 2.0f * Size;
}

// ============================================================================
// Isotropic updates
// ============================================================================

void AANS_Column::bindPrior(const AANS_Column& prior)
{
    // The pointers are borrowed, so the prior column must stay alive while node_update or
    // minimum_seed uses them.
    m_priorTime = prior.m_pTime;
    m_priorSlowness = prior.m_pSlowness;
}

// Times node k from the cell it shares with the prior column. Side is -1 or +1 and picks the
// neighbour in this column, which must already hold its time from this sweep. bindPrior must have
// been called.
void AANS_Column::node_update(int32_t k, int32_t side)
{
    const int32_t n = k + side;
    const float* P = m_priorTime;
    const float* PS = m_priorSlowness;
    float* T = m_pTime;
    const float* S = m_pSlowness;
    if (P[n] > kUnreached || P[k] >= kUnreached || T[n] > kUnreached) return;
    const float s = (PS[k] + PS[n] + S[n] + S[k]) / 4.0f;
    const float f = m_diagonal * s;
    const float g = std::fabs(P[k] - T[n]);
    // Plane-wave step across the cell from the diagonally opposite node. With spacing 10 and
    // slowness 0.5, f is 7.07; if P[n] is 100 and the other two corners are both 105, node k gets
    // 107.07. The factor 0.99 keeps the square root's argument above zero.
    if (0.99f * f > g) {
        T[k] = std::min(T[k], P[n] + std::sqrt(f * f - g * g));
        return;
    }
    const float e = Size * s;
    // The corner times differ too much for one plane wave, so the quickest path along an edge or
    // the diagonal is taken.
    T[k] = std::min({T[k], P[k] + e, T[n] + e, P[n] + f});
}

// Times a node where the prior column has a local minimum. The wave leaves such a point in both
// directions, so no neighbour in this column can supply the time, and only the prior column is
// used.
void AANS_Column::minimum_seed(int32_t k)
{
    const float* P = m_priorTime;
    const float* PS = m_priorSlowness;
    float* T = m_pTime;
    const float* S = m_pSlowness;
    const int32_t n = NodeCountZ;
    if (k == 0) {
        double best = 1e20;
        // At the top node the ray may start anywhere between the prior's nodes 0 and 1. Starting
        // points a tenth of a cell apart are tried, with time and slowness interpolated, and the
        // earliest arrival wins.
        for (double h = 0.0; h <= 1.0; h += 0.1) {
            const double dz = h * Size;
            const double ps = PS[0] + h * (PS[1] - PS[0]);
            const double candidate = std::sqrt(dz * dz + double(Size) * Size) * (ps + S[0]) / 2.0 + (P[0] + h * (P[1] - P[0]));
            best = std::min(best, candidate);
        }
        T[0] = static_cast<float>(best);
        return;
    }
    if (k == n - 1) {
        // The bottom node has a neighbour on one side only, so the slope of the prior's times
        // comes from one cell.
        const float b = std::fabs(P[n - 2] - P[n - 1]);
        const float s = (S[n - 1] + PS[n - 2] + PS[n - 1]) * 0.333333f;
        const float g = Size * s;
        const float candidate = b < 0.99f * g ? P[n - 1] + std::sqrt(g * g - b * b) : P[n - 1] + g;
        T[k] = std::min(T[k], candidate);
        return;
    }
    const float b = std::fabs(P[k + 1] - P[k - 1]);
    const float s = (PS[k + 1] + PS[k] + PS[k - 1] + S[k]) / 4.0f;
    const float g = Size * s;
    // b spans two cells, so b / 2 is the change per cell. With g = 5, P[k] = 100 and neighbours at
    // 103 and 101, the time is 100 + sqrt(25 - 1) = 104.90. A steep slope falls back to the
    // straight horizontal step.
    const float candidate = b < 0.99f * g ? P[k] + std::sqrt(g * g - (b / 2.0f) * (b / 2.0f)) : P[k] + g;
    T[k] = std::min(T[k], candidate);
}

// Times this column from the prior one in milliseconds: nodes at minima of the prior's times are
// seeded first, then sweeps carry the times along the column. A missing prior or one of another
// length is counted and leaves the times untouched.
void AANS_Column::updateColumn_fast(const std::shared_ptr<AANS_Column>& prior)
{
    if (!prior) {
        m_reports->count("prior.get()", __LINE__);
        return;
    }
    const int32_t n = NodeCountZ;
    if (prior->NodeCountZ != n) {
        m_reports->count("prior->NodeCountZ != NodeCountZ", __LINE__);
        return;
    }
    bindPrior(*prior);
    const float* P = m_priorTime;
    const float* PS = m_priorSlowness;
    float* T = m_pTime;
    std::fill(m_pSeeded, m_pSeeded + n, false);

    float maxTime = P[0];
    float minSlowness = PS[0];
    float maxSlowness = PS[0];
    for (int32_t k = 1; k < n; ++k) {
        maxTime = std::max(maxTime, P[k]);
        minSlowness = std::min(minSlowness, PS[k]);
        maxSlowness = std::max(maxSlowness, PS[k]);
    }
    // The range checks here only count a message; the update goes on with the values as they are.
    if (!(maxTime < 300000.0f)) {
        std::cout << "AANS_Column::updateColumn_fast " <<  << ColumnIndex << " max " << maxTime << std::endl;
        m_reports->count("prior->Time->max() < 300000.0f", __LINE__);
    }
    if (!(minSlowness > 0.01f)) m_reports->count("prior->Slowness->min() > 0.01", __LINE__);
    if (!(maxSlowness < 5.0f)) m_reports->count("prior->Slowness->max() < 5.0f", __LINE__);

    bool found = false;
    auto seed = [&](int32_t k) {
        m_pSeeded[k] = true;
        minimum_seed(k);
        found = true;
    };
    // Times still falling at an end mean that the earliest arrival there is the end node itself,
    // so it is seeded like an inner minimum.
    if (P[n - 2] > P[n - 1]) seed(n - 1);
    if (P[1] > P[0]) seed(0);
    for (int32_t j = 1; j < n - 1; ++j) {
        // One side must be strictly higher, so a flat stretch is seeded at its edges and not
        // inside: for 5, 3, 3, 3, 6 the first and last 3 are seeded.
        if ((P[j - 1] > P[j] && P[j] <= P[j + 1]) || (P[j - 1] >= P[j] && P[j] < P[j + 1])) {
            seed(j);
            if (!m_pMinimum) m_pMinimum = array(kMinimum)->m_data;
            m_pMinimum[j] = 1.0f;
        }
    }
    // With ordinary numbers this happens only when all the prior's times are equal. The wave front
    // is then vertical, and each node is one horizontal step later.
    if (!found) {
        const float* S = m_pSlowness;
        for (int32_t k = 0; k < n; ++k) T[k] = P[k] + (PS[k] + S[k]) / 2.0f * Size;
        return;
    }
    // The downward sweep builds on the node above and the upward one on the node below. The second
    // pass lets times improved by the first spread further. Seeded nodes keep their times.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t k = 1; k < n; ++k)
            if (!m_pSeeded[k]) node_update(k, -1);
        for (int32_t k = n - 2; k >= 0; --k)
            if (!m_pSeeded[k]) node_update(k, +1);
    }
}

// Nodes first to last get the straight-ray time from the shot at horizontal distance x, using the
// mean of the node's and the source's slowness. Near the shot the wave front is too curved for the
// plane-wave step.
void AANS_Column::straightWindow(const AANS_Column& shot, const AANS_Column& prior, double x, int32_t first,
                                 int32_t last)
{
    float* T = m_pTime;
    const float* S = m_pSlowness;
    for (int32_t k = first; k <= last; ++k) {
        const double dz = shot.Shot - (MaximumZ - static_cast<double>(k) * Size);
        T[k] = static_cast<float>(std::sqrt(x * x + dz * dz) * (S[k] + shot.m_sourceSlowness) / 2.0);
    }
    bindPrior(prior);
    // Works outward from the window, so the neighbour that node_update builds on has just been
    // timed.
    for (int32_t k = first - 1; k >= 0; --k) node_update(k, +1);
    for (int32_t k = last + 1; k < NodeCountZ; ++k) node_update(k, -1);
}

void AANS_Column::updateColumn_nextToShot(const std::shared_ptr<AANS_Column>& prior)
{
    if (!prior) {
        m_reports->count("prior.get()", __LINE__);
        return;
    }
    if (prior->NodeCountZ != NodeCountZ) {
        m_reports->count("prior->NodeCountZ != NodeCountZ", __LINE__);
        return;
    }
    // The prior is the shot's own column here. With the shot between nodes 20 and 21 the window
    // runs from node 15 to 26, cut off at the column's ends.
    const int32_t first = std::max(0, prior->Shot_UpperIndex - 5);
    const int32_t last = std::min(NodeCountZ - 1, prior->Shot_LowerIndex + 5);
    straightWindow(*prior, *prior, Size, first, last);
}

void AANS_Column::updateColumn_secondFromShot(const std::shared_ptr<AANS_Column>& shotCol,
                                              const std::shared_ptr<AANS_Column>& prior)
{
    if (!shotCol) {
        m_reports->count("shotCol.get()", __LINE__);
        return;
    }
    if (!prior) {
        m_reports->count("prior.get()", __LINE__);
        return;
    }
    if (prior->NodeCountZ != NodeCountZ) {
        m_reports->count("prior->NodeCountZ != NodeCountZ", __LINE__);
        return;
    }
    const int32_t first = std::max(0, shotCol->Shot_UpperIndex - 2);
    const int32_t last = std::min(NodeCountZ - 1, shotCol->Shot_LowerIndex + 2);
    // Distances are measured from the shot's column, two spacings away, but the nodes outside the
    // window are built from the column in between.
    straightWindow(*shotCol, *prior, 2.0 * Size, first, last);
}

// ============================================================================
// VTI updates (times in seconds)
// ============================================================================

void AANS_Column::vti_node_update(double priorTime, int32_t k)
{
    const float* T = m_pTime;
    VTI_Computer_2D& c = *m_vti;
    c.m_debug = false;
    // The factor 1000 turns slowness in milliseconds into velocity per second, so the times passed
    // in must be in seconds.
    c.v0 = 1000.0 / m_pSlowness[k];
    c.delta = m_pDelta[k];
    c.epsilon = m_pEpsilon[k];
    c.angle = 0.0;
    c.h = Size;
    c.txmin = priorTime;
    c.txdir = -1.0;
    // An end node has one vertical neighbour; elsewhere the earlier of the two is used, since the
    // wave comes from that side.
    if (k == 0) {
        c.tzmin = T[1];
        c.tzdir = 1.0;
    } else if (k == NodeCountZ - 1) {
        c.tzmin = T[k - 1];
        c.tzdir = -1.0;
    } else if (T[k + 1] > T[k - 1]) {
        c.tzmin = T[k - 1];
        c.tzdir = -1.0;
    } else {
        c.tzmin = T[k + 1];
        c.tzdir = 1.0;
    }
    c.compute();
    // A time is only ever lowered, so repeated passes cannot spoil an earlier arrival.
    if (c.time < T[k]) m_pTime[k] = static_cast<float>(c.time);
}

void AANS_Column::scaleTimes(float factor)
{
    for (int32_t k = 0; k < NodeCountZ; ++k) m_pTime[k] *= factor;
    Time->minmax_stale = true;
}

// Starts from the isotropic solution and then refines it with the VTI solver, in seconds before
// and after. In between, the prior column's times are changed in place, so nothing else may read
// them during the call.
void AANS_Column::updateColumn_vti(const std::shared_ptr<AANS_Column>& prior)
{
    if (!prior) {
        m_reports->count("prior.get()", __LINE__);
        return;
    }
    if (prior->NodeCountZ != NodeCountZ) {
        m_reports->count("prior->NodeCountZ != NodeCountZ", __LINE__);
        return;
    }
    if (ColumnIndex > 0) {
        // updateColumn_fast combines times with slowness in milliseconds, so both columns are
        // scaled up for it and back afterwards. Column 0 skips this step.
        prior->scaleTimes(1000.0f);
        scaleTimes(1000.0f);
        updateColumn_fast(prior);
        prior->scaleTimes(0.001f);
        scaleTimes(0.001f);
    }
    m_vti->counters_clear();
    const float* P = prior->m_pTime;
    // Sweeping down and then up lets the vertical neighbours' new times travel both ways, and the
    // second pass builds on the first.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t k = 0; k < NodeCountZ; ++k) vti_node_update(P[k], k);
        for (int32_t k = NodeCountZ - 1; k >= 0; --k) vti_node_update(P[k], k);
    }
}

void AANS_Column::updateColumn_vti_nearShot(const std::shared_ptr<AANS_Column>& shotCol,
                                            const std::shared_ptr<AANS_Column>& prior, int32_t above)
{
    if (!shotCol) {
        m_reports->count("shotCol.get()", __LINE__);
        return;
    }
    if (!prior) {
        m_reports->count("prior.get()", __LINE__);
        return;
    }
    if (prior->NodeCountZ != NodeCountZ) {
        m_reports->count("prior->NodeCountZ != NodeCountZ", __LINE__);
        return;
    }
    const AANS_Column& shot = *shotCol;
    const int32_t first = std::max(0, prior->Shot_UpperIndex - above);
    const int32_t last = std::min(NodeCountZ - 1, prior->Shot_LowerIndex + 5);
    VTI_Computer_2D& c = *m_vti;
    // The distance to the shot is counted from column 0, so ColumnIndex must number the columns
    // outward from the shot.
    const double x = static_cast<double>(ColumnIndex) * Size;
    for (int32_t k = first; k <= last; ++k) {
        c.v0 = (1000.0 / m_pSlowness[k] + 1000.0 / shot.m_sourceSlowness) / 2.0;
        const double e = (shot.m_sourceEpsilon + m_pEpsilon[k]) / 2.0;
        // velocity_at_angle reads only delta, so the mean epsilon is stored there. A horizontal
        // ray then travels at v0 times sqrt(1 + 2 epsilon).
        c.delta = e;
        c.epsilon = e;
        const double dz = shot.Shot - (MaximumZ - static_cast<double>(k) * Size);
        // Angle from the vertical: 0 straight above or below the shot, and 45 degrees where x
        // equals dz.
        const double theta = std::atan2(std::fabs(x), std::fabs(dz));
        m_pTime[k] = static_cast<float>(std::sqrt(x * x + dz * dz) / c.velocity_at_angle(theta));
    }
    const float* P = prior->m_pTime;
    // Each loop moves away from the window, so the vertical neighbour on the window's side already
    // has its new time.
    for (int32_t k = last + 1; k < NodeCountZ; ++k) vti_node_update(P[k], k);
    for (int32_t k = first - 1; k >= 0; --k) vti_node_update(P[k], k);
}

}  // namespace Tarnwick
