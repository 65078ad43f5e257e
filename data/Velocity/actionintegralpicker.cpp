/*
 * Picks velocity and eta against time by treating strong coherence as fast ground and looking for
 * the quickest way down through it. ActionIntegralPicker::update fills the solver's "Input" volume
 * from the gather, smooths it, and then has AI_3D_Eikonal derive "Slowness", "Time" and a path of
 * indices that it turns back into picks. Each stage reads what the one before it wrote, so their
 * order is fixed. The node arithmetic gathers its quadratic in the members m_a, m_b, m_c and
 * m_terms, so one solver object can work on only one node at a time.
 */
#include "data/Velocity/actionintegralpicker.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/moveout_picker.h"
#include "data/Velocity/semblance.h"
#include "data/Velocity/velocity_ic.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/actionintegralpicker";

// True when an object has to be rebuilt: it is null, its sample count differs, or its origin or
// interval is off by more than 0.1. An interval of 4.05 against 4.0 is kept, 4.2 is not.
template <typename T>
bool axisDiffers(const std::shared_ptr<T>& object, float time0, float digi, int32_t count)
{
    return !object || object->m_count != count || std::fabs(object->m_time0 - time0) > 0.1f ||
           std::fabs(object->m_digi - digi) > 0.1f;
}

}  // namespace

// ---- AI_3D_Eikonal -------------------------------------------------------------

AI_3D_Eikonal::AI_3D_Eikonal(int32_t nv, int32_t ne, int32_t nt)
    : m_n1(std::max<int32_t>(nv, 1)), m_n2(std::max<int32_t>(ne, 1)), m_n3(std::max<int32_t>(nt, 1))
{
    m_pathI = std::make_shared<Array_I32_1D>(static_cast<uint64_t>(m_n3));
    m_pathJ = std::make_shared<Array_I32_1D>(static_cast<uint64_t>(m_n3));
    // These members share the map's own volumes, so volume_get("Time") and m_time reach the same
    // samples.
    m_slowness = volume_get("Slowness");
    m_input = volume_get("Input");
    m_time = volume_get("Time");
}

std::shared_ptr<Array_Float_3D> AI_3D_Eikonal::volume_get(const std::string& name)
{
    // Indexing the map inserts a null entry for a new name, and the reference lets the next line
    // fill that entry. An unknown name therefore yields a volume of zeros, not an error.
    auto& volume = m_volumes[name];
    if (!volume) volume = std::make_shared<Array_Float_3D>(m_n1, m_n2, m_n3);
    return volume;
}

void AI_3D_Eikonal::input_set(int32_t i, int32_t j, const std::shared_ptr<Array_Float_1D>& trace)
{
    if (i < 0 || i >= m_n1 || j < 0 || j >= m_n2 || !trace) {
        VELMORA_REPORT("bad");
        return;
    }
    if (trace->length != static_cast<uint64_t>(m_n3)) {
        VELMORA_REPORT("bad3");
        return;
    }
    float* cell = m_input->m_data[i][j];
    // Clipping at zero keeps the divisor shift + input in convert_input_to_slowness from dropping
    // below shift.
    for (int32_t k = 0; k < m_n3; ++k) cell[k] = std::max(trace->m_data[k], 0.0f);
    m_input->minmax_stale = true;
}

void AI_3D_Eikonal::convert_input_to_slowness(double fraction)
{
    // Marked stale first so that the maximum comes from the samples as they are now.
    m_input->minmax_stale = true;
    const double m = std::max(static_cast<double>(m_input->update_min_max()), 1e-4);
    const double shift = m * fraction;
    const double scalar = shift + m;
    for (int32_t k = 0; k < m_n3; ++k) {
        // The layer figures serve the printout only. The scaling uses the maximum of the whole
        // volume, so a weak layer stays slow throughout.
        double layerMax = m * 0.001;
        double minSlow = 100000.0, maxSlow = 0.0;
        for (int32_t i = 0; i < m_n1; ++i)
            for (int32_t j = 0; j < m_n2; ++j) {
                const double input = m_input->m_data[i][j][k];
                const double s = scalar / (shift + input);
                m_slowness->m_data[i][j][k] = static_cast<float>(s);
                layerMax = std::max(layerMax, input);
                minSlow = std::min(minSlow, s);
                maxSlow = std::max(maxSlow, s);
            }
        if (k < 20 || k % 20 == 0)
            std::cout << "convert_input_to_slowness " << " n3 " << k << " max_input " << m << " layer_max "
                      << layerMax << " shift " << shift << " scalar " << scalar << " min_slow " << minSlow
                      << " max_slow " << maxSlow << "\n";
    }
    m_slowness->minmax_stale = true;
    std::cout.flush();
}

namespace {

// The nodes read and written through the volumes.
struct VolumeAccess {
    float*** time;
    float*** slowness;
    float t(int32_t i, int32_t j, int32_t k) const { return time[i][j][k]; }
    float s(int32_t i, int32_t j, int32_t k) const { return slowness[i][j][k]; }
    void set(int32_t i, int32_t j, int32_t k, float v) { time[i][j][k] = v; }
};

// The layer being swept and the two above it as contiguous planes (index
// i * n2 + j); the layers below are not reached yet, so they read as
// unreached without being looked at.
struct LayerAccess {
    int32_t n2 = 0;
    int32_t k = 0;
    float unreached = 0.0f;
    float* current = nullptr;
    const float* above1 = nullptr;
    const float* above2 = nullptr;
    const float* slowCurrent = nullptr;
    const float* slowAbove = nullptr;
    float t(int32_t i, int32_t j, int32_t kk) const
    {
        const int32_t q = i * n2 + j;
        switch (kk - k) {
            case 0: return current[q];
            case -1: return above1[q];
            case -2: return above2[q];
            default: return unreached;
        }
    }
    // Any layer other than k is read from the plane above, so this answers only for k and k - 1,
    // the two that the node arithmetic asks for.
    float s(int32_t i, int32_t j, int32_t kk) const { return (kk == k ? slowCurrent : slowAbove)[i * n2 + j]; }
    // The layer index is ignored, as a sweep writes only to the layer it is on.
    void set(int32_t i, int32_t j, int32_t, float v) { current[i * n2 + j] = v; }
};

}  // namespace

// Adds one neighbour to the quadratic for the node's time t, the sum of weight * (t - t1)^2 = s^2,
// by expanding the square into m_a, m_b and m_c. The slowness part is subtracted later by the
// caller.
template <class Access>
void AI_3D_Eikonal::add_first_order(Access& access, int32_t i, int32_t j, int32_t k, int32_t i1, int32_t j1,
                                    int32_t k1, double weight)
{
    if (!inside(i1, j1, k1)) return;
    const double t1 = access.t(i1, j1, k1);
    // Only a neighbour that is reached and earlier than the node may feed it. Unreached nodes hold
    // m_timeInit, about twice m_timeKnown, and fail the first test; the negated form rejects a NaN
    // as well.
    if (!(t1 <= m_timeKnown) || !(access.t(i, j, k) > t1)) return;
    m_a += weight;
    m_b -= 2.0 * weight * t1;
    m_c += weight * t1 * t1;
    ++m_terms;
}

template <class Access>
void AI_3D_Eikonal::add_second_order(Access& access, int32_t i, int32_t j, int32_t k, int32_t i1, int32_t j1,
                                     int32_t k1, int32_t i2, int32_t j2, int32_t k2, double weight)
{
    if (!inside(i1, j1, k1) || !inside(i2, j2, k2)) return;
    const double t = access.t(i, j, k);
    const double t1 = access.t(i1, j1, k1);
    const double t2 = access.t(i2, j2, k2);
    if (!(t1 <= m_timeKnown) || !(t2 <= m_timeKnown) || !(t > t1) || !(t1 > t2)) return;
    // The one-sided difference (3t - 4t1 + t2) / 2h equals 1.5 * (t - hat) / h, and squaring the
    // 1.5 gives the 2.25 in the callers' weights. With h = 10, t2 = 10 and t1 = 20, hat is 23.33,
    // and t = 30 gives a gradient of 1.
    const double hat = (4.0 * t1 - t2) * 0.3333333;
    m_a += weight;
    m_b -= 2.0 * weight * hat;
    m_c += weight * hat * hat;
    ++m_terms;
}

// Last resort when no quadratic can be solved: go straight down from the node above at the mean of
// the two slownesses. A time of 40 above, slownesses 1 and 3 and a spacing of 10 give 60. Layer 0
// has nothing above it and is left as it is.
template <class Access>
void AI_3D_Eikonal::straight_step(Access& access, int32_t i, int32_t j, int32_t k)
{
    if (k < 1) return;
    access.set(i, j, k,
               static_cast<float>(access.t(i, j, k - 1) +
                                  0.5 * (static_cast<double>(access.s(i, j, k - 1)) + access.s(i, j, k)) *
                                      m_layerSpacing));
}

// Tries the second-order terms first, then the first-order ones, then the straight step. A
// direction joins the second-order sum only if both of its nodes are inside, reached and ever
// earlier away from the node, so layer 1 has no such vertical term.
template <class Access>
void AI_3D_Eikonal::solve_node(Access& access, int32_t i, int32_t j, int32_t k)
{
    m_a = m_b = m_c = 0.0;
    m_terms = 0;
    // The solver reads m_invH2, m_invHz2 and m_layerSpacing as separate fields and does not derive
    // one from another, so a new spacing has to be set in each of them.
    const double w = 2.25 * m_invH2;
    const double wz = 2.25 * m_invHz2;
    add_second_order(access, i, j, k, i + 1, j, k, i + 2, j, k, w);
    add_second_order(access, i, j, k, i - 1, j, k, i - 2, j, k, w);
    add_second_order(access, i, j, k, i, j + 1, k, i, j + 2, k, w);
    add_second_order(access, i, j, k, i, j - 1, k, i, j - 2, k, w);
    // During propagate the layers below read as unreached, so this adds nothing there. It can
    // count when update_node works on the whole volume.
    add_second_order(access, i, j, k, i, j, k + 1, i, j, k + 2, wz);
    add_second_order(access, i, j, k, i, j, k - 1, i, j, k - 2, wz);
    if (m_terms == 0) {
        solve_node_first_order(access, i, j, k);
        return;
    }
    const double s = access.s(i, j, k);
    m_c -= s * s;
    const double d = m_b * m_b - 4.0 * m_a * m_c;
    if (d < 0.0) {
        solve_node_first_order(access, i, j, k);
        return;
    }
    const double t = (std::sqrt(d) - m_b) / (2.0 * m_a);
    // A solution may only lower the time, so repeated sweeps improve a node and do not undo an
    // earlier, better value.
    if (t > 0.0 && t < access.t(i, j, k)) access.set(i, j, k, static_cast<float>(t));
}

template <class Access>
void AI_3D_Eikonal::solve_node_first_order(Access& access, int32_t i, int32_t j, int32_t k)
{
    // Reset again, because a second-order attempt with a negative discriminant leaves its sums
    // behind.
    m_a = m_b = m_c = 0.0;
    m_terms = 0;
    add_first_order(access, i, j, k, i + 1, j, k, m_invH2);
    add_first_order(access, i, j, k, i - 1, j, k, m_invH2);
    add_first_order(access, i, j, k, i, j + 1, k, m_invH2);
    add_first_order(access, i, j, k, i, j - 1, k, m_invH2);
    add_first_order(access, i, j, k, i, j, k + 1, m_invHz2);
    add_first_order(access, i, j, k, i, j, k - 1, m_invHz2);
    if (m_terms == 0) {
        straight_step(access, i, j, k);
        return;
    }
    const double s = access.s(i, j, k);
    m_c -= s * s;
    // Negative when the neighbours' times lie too far apart for one front to fit both. Times 0 and
    // 100 with weight 0.01 and slowness 1 give 4 - 7.92.
    const double d = m_b * m_b - 4.0 * m_a * m_c;
    if (d < 0.0) {
        straight_step(access, i, j, k);
        return;
    }
    // The larger root is the arrival after the neighbours. One neighbour at 40 with slowness 2 and
    // spacing 10 gives (0.4 + 0.8) / 0.02 = 60, which is 40 + 2 * 10.
    const double t = (std::sqrt(d) - m_b) / (2.0 * m_a);
    if (t > 0.0 && t < access.t(i, j, k)) access.set(i, j, k, static_cast<float>(t));
}

// Adds to the sums without clearing them, so a caller building an equation from single terms has
// to zero m_a, m_b, m_c and m_terms first.
void AI_3D_Eikonal::term_first_order(int32_t i, int32_t j, int32_t k, int32_t i1, int32_t j1, int32_t k1,
                                     double weight)
{
    VolumeAccess v{m_time->m_data, m_slowness->m_data};
    add_first_order(v, i, j, k, i1, j1, k1, weight);
}

void AI_3D_Eikonal::term_second_order(int32_t i, int32_t j, int32_t k, int32_t i1, int32_t j1, int32_t k1,
                                      int32_t i2, int32_t j2, int32_t k2, double weight)
{
    VolumeAccess v{m_time->m_data, m_slowness->m_data};
    add_second_order(v, i, j, k, i1, j1, k1, i2, j2, k2, weight);
}

void AI_3D_Eikonal::term_second_order_axis1(int32_t i, int32_t j, int32_t k)
{
    term_second_order(i, j, k, i + 1, j, k, i + 2, j, k, 2.25 * m_invH2);
    term_second_order(i, j, k, i - 1, j, k, i - 2, j, k, 2.25 * m_invH2);
}

void AI_3D_Eikonal::term_second_order_axis2(int32_t i, int32_t j, int32_t k)
{
    term_second_order(i, j, k, i, j + 1, k, i, j + 2, k, 2.25 * m_invH2);
    term_second_order(i, j, k, i, j - 1, k, i, j - 2, k, 2.25 * m_invH2);
}

void AI_3D_Eikonal::term_second_order_axis3(int32_t i, int32_t j, int32_t k)
{
    term_second_order(i, j, k, i, j, k + 1, i, j, k + 2, 2.25 * m_invHz2);
    term_second_order(i, j, k, i, j, k - 1, i, j, k - 2, 2.25 * m_invHz2);
}

// Solves one node in place on the full volumes, so deeper layers can contribute, unlike in
// propagate. A node outside the volume is ignored.
void AI_3D_Eikonal::update_node(int32_t i, int32_t j, int32_t k)
{
    if (!inside(i, j, k)) return;
    VolumeAccess v{m_time->m_data, m_slowness->m_data};
    solve_node(v, i, j, k);
}

void AI_3D_Eikonal::update_node_first_order(int32_t i, int32_t j, int32_t k)
{
    if (!inside(i, j, k)) return;
    VolumeAccess v{m_time->m_data, m_slowness->m_data};
    solve_node_first_order(v, i, j, k);
}

// Starts with time zero over all of layer 0 and finishes each layer before going deeper, so no
// time depends on a later sample.
void AI_3D_Eikonal::propagate()
{
    const size_t plane = static_cast<size_t>(m_n1) * static_cast<size_t>(m_n2);
    // Rolling copies of the layers k - 2, k - 1 and k, and of the slowness
    // of k - 1 and k; each layer is written back once it is done.
    std::vector<float> t0(plane, m_timeInit), t1(plane, 0.0f), t2(plane, m_timeInit);
    std::vector<float> slowAbove(plane), slowCurrent(plane);
    auto copyOut = [&](int32_t k, const std::vector<float>& from) {
        for (int32_t i = 0; i < m_n1; ++i)
            for (int32_t j = 0; j < m_n2; ++j) m_time->m_data[i][j][k] = from[static_cast<size_t>(i * m_n2 + j)];
    };
    // In the volume the samples of one trace lie next to each other and those of one layer do not,
    // so a layer is gathered into a plane before it is swept.
    auto slownessOf = [&](int32_t k, std::vector<float>& to) {
        for (int32_t i = 0; i < m_n1; ++i)
            for (int32_t j = 0; j < m_n2; ++j) to[static_cast<size_t>(i * m_n2 + j)] = m_slowness->m_data[i][j][k];
    };
    for (int32_t i = 0; i < m_n1; ++i)
        for (int32_t j = 0; j < m_n2; ++j) {
            float* cell = m_time->m_data[i][j];
            std::fill(cell, cell + m_n3, m_timeInit);
            cell[0] = 0.0f;
        }
    // t1 holds layer 0 (all zeros), t0 the layer above it (outside).
    std::vector<float>* above2 = &t0;
    std::vector<float>* above1 = &t1;
    std::vector<float>* current = &t2;
    // Layer 0 is loaded before the loop because the straight step into layer 1 needs its slowness.
    slownessOf(0, slowAbove);
    for (int32_t k = 1; k < m_n3; ++k) {
        // The buffer is reused and holds times of an earlier layer. Left in place, those smaller
        // values would block the new ones, since a solution is stored only if it is lower.
        std::fill(current->begin(), current->end(), m_timeInit);
        slownessOf(k, slowCurrent);
        LayerAccess a;
        a.n2 = m_n2;
        a.k = k;
        a.unreached = m_timeInit;
        a.current = current->data();
        a.above1 = above1->data();
        a.above2 = above2->data();
        a.slowCurrent = slowCurrent.data();
        a.slowAbove = slowAbove.data();
        // Each sweep uses values updated moments before, so time spreads along the sweep direction
        // right across the layer. Two rounds of four directions solve every node eight times.
        for (int repetition = 0; repetition < 2; ++repetition) {
            for (int32_t i = 0; i < m_n1; ++i) {
                for (int32_t j = 0; j < m_n2; ++j) solve_node(a, i, j, k);
                for (int32_t j = m_n2 - 1; j >= 0; --j) solve_node(a, i, j, k);
            }
            for (int32_t i = m_n1 - 1; i >= 0; --i) {
                for (int32_t j = 0; j < m_n2; ++j) solve_node(a, i, j, k);
                for (int32_t j = m_n2 - 1; j >= 0; --j) solve_node(a, i, j, k);
            }
        }
        copyOut(k, *current);
        if (k < 10) {
            double minT = 10000000.0, maxT = 0.0;
            for (const float t : *current) {
                minT = std::min(minT, static_cast<double>(t));
                maxT = std::max(maxT, static_cast<double>(t));
            }
            std::cout << "propagate " << " n3 " << k << " mint " << minT << " maxt " << maxT << "\n";
        }
        // The two swaps rotate the buffers: the layer just done becomes above1, the former above1
        // becomes above2, and the oldest buffer is free for the next layer. Their order matters.
        std::swap(above2, above1);
        std::swap(above1, current);
        slowAbove.swap(slowCurrent);
    }
    m_time->minmax_stale = true;
    std::cout.flush();
}

// Needs the times from propagate. Moving back by at most one index in i and in j per layer keeps
// both picked functions continuous in time.
void AI_3D_Eikonal::compute_minimum_time_path()
{
    print_layer_stat_min("Time", 10);
    float*** const volume = m_time->m_data;
    auto time = [volume](int32_t i, int32_t j, int32_t k) { return volume[i][j][k]; };
    const int32_t last = m_n3 - 1;
    int32_t bi = 0, bj = 0;
    float best = time(0, 0, last);
    for (int32_t i = 0; i < m_n1; ++i)
        for (int32_t j = 0; j < m_n2; ++j)
            if (time(i, j, last) < best) {
                best = time(i, j, last);
                bi = i;
                bj = j;
            }
    m_pathI->m_data[last] = bi;
    m_pathJ->m_data[last] = bj;
    for (int32_t k = last - 1; k >= 0; --k) {
        const int32_t i0 = std::max(bi - 1, 0), i1 = std::min(bi + 1, m_n1 - 1);
        const int32_t j0 = std::max(bj - 1, 0), j1 = std::min(bj + 1, m_n2 - 1);
        int32_t ni = i0, nj = j0;
        // The search starts from the window's first corner, matching ni and nj, so the indices are
        // right even if no other node is earlier.
        best = time(i0, j0, k);
        for (int32_t i = i0; i <= i1; ++i)
            for (int32_t j = j0; j <= j1; ++j)
                if (time(i, j, k) < best) {
                    best = time(i, j, k);
                    ni = i;
                    nj = j;
                }
        bi = ni;
        bj = nj;
        m_pathI->m_data[k] = bi;
        m_pathJ->m_data[k] = bj;
    }
}

void AI_3D_Eikonal::print_layer_stat_min(const std::string& name, int32_t every)
{
    const auto volume = volume_get(name);
    for (int32_t k = 0; k < m_n3; ++k) {
        // The test for a positive interval comes first and avoids a division by zero; with 0 only
        // the first 20 layers are printed.
        if (!(k < 20 || (every > 0 && k % every == 0))) continue;
        // These starting values bound the printout: a layer still at m_timeInit shows a minimum of
        // 1e20.
        double minimum = 1e20, maximum = 0.0;
        for (int32_t i = 0; i < m_n1; ++i)
            for (int32_t j = 0; j < m_n2; ++j) {
                minimum = std::min(minimum, static_cast<double>(volume->m_data[i][j][k]));
                maximum = std::max(maximum, static_cast<double>(volume->m_data[i][j][k]));
            }
        std::cout << "print_layer_stat_min " << " name " << name << " n3 " << k << " min " << minimum << " max "
                  << maximum << "\n";
    }
    std::cout.flush();
}

std::shared_ptr<Array_Float_2D> AI_3D_Eikonal::layer_slice(const std::string& name, int32_t k)
{
    const auto volume = volume_get(name);
    // The constructor keeps m_n3 at 1 or more, so the clamp has a valid range.
    k = std::clamp(k, 0, m_n3 - 1);
    auto slice = std::make_shared<Array_Float_2D>(m_n1, m_n2);
    for (int32_t i = 0; i < m_n1; ++i)
        for (int32_t j = 0; j < m_n2; ++j) slice->m_data[i][j] = volume->get(i, j, k);
    return slice;
}

// ---- ActionIntegralPicker -----------------------------------------------------

void ActionIntegralPicker::prep(float time0, float digi, double count, const std::shared_ptr<Gather>& gather)
{
    // Limited before the cast, since converting a double outside the integer range is undefined.
    // 1500.9 becomes 1500, and a NaN or infinite count becomes 0.
    const int32_t n = std::isfinite(count) ? static_cast<int32_t>(std::clamp(count, 0.0, 2147483647.0)) : 0;
    m_time0 = time0;
    m_digi = digi;
    m_count = n;
    // Dropped first, so that a call without a gather leaves m_gather empty, which is what update
    // tests.
    m_gather.reset();
    if (axisDiffers(m_picker, time0, digi, n)) m_picker = std::make_shared<Moveout_Picker>(time0, digi, n);
    if (axisDiffers(m_moveoutArray, time0, digi, n)) m_moveoutArray = std::make_shared<Moveout_Array>(time0, digi, n);
    if (axisDiffers(m_semblance, time0, digi, n)) m_semblance = std::make_shared<Semblance>(time0, digi, n);
    if (!gather) return;
    m_gather = gather;
    // The solver's shape has to follow the trial counts as well as the time axis, because update
    // addresses it by those indices.
    if (!m_eikonal || m_eikonal->m_n1 != m_velocityCount || m_eikonal->m_n2 != m_etaCount || m_eikonal->m_n3 != n)
        m_eikonal = std::make_shared<AI_3D_Eikonal>(m_velocityCount, m_etaCount, n);
}

bool ActionIntegralPicker::picks_clear()
{
    if (!m_location) return false;
    m_location->list_get("Velocity")->m_picks.clear();
    m_location->list_get("Eta")->m_picks.clear();
    return true;
}

void ActionIntegralPicker::update(float time0, float digi, double count, const std::shared_ptr<Gather>& gather)
{
    Stopwatch clock;
    // The steps divide by the counts less one.
    m_velocityCount = std::max<int32_t>(m_velocityCount, 2);
    m_etaCount = std::max<int32_t>(m_etaCount, 2);
    // Comes after the counts are raised to at least 2, because prep sizes the solver from them.
    prep(time0, digi, count, gather);
    // Without a gather the existing picks stay, whereas an empty time axis clears them below.
    if (!m_gather) return;
    if (m_count < 1) {
        picks_clear();
        return;
    }
    elapsed_print_millisec(clock, "ActionIntegralPicker::update prep", true);

    // Dividing by the count less one puts the last trial exactly on the maximum: 180 velocities
    // from 5000 to 18000 are about 72.63 apart.
    m_velocityStep = (m_velocityMax - m_velocityMin) / (m_velocityCount - 1);
    m_etaStep = (m_etaMax - m_etaMin) / (m_etaCount - 1);
    for (int32_t i = 0; i < m_velocityCount; ++i)
        for (int32_t j = 0; j < m_etaCount; ++j) {
            const double v = i * m_velocityStep + m_velocityMin;
            const double eta = j * m_etaStep + m_etaMin;
            // The correction for one trial pair is overwritten by the next, so its coherence has
            // to be computed and stored within the same pass. The default counts make 10800
            // passes.
            m_moveoutArray->apply_v_eta_window(m_gather, static_cast<float>(m_mutePercent), static_cast<float>(v),
                                               static_cast<float>(eta), 0.0f, 20000.0f);
            m_semblance->offset_limit_set(m_moveoutArray->m_maxOffset);
            m_eikonal->input_set(i, j, m_semblance->compute_pairs(m_moveoutArray, m_window));
        }
    elapsed_print_millisec(clock, "ActionIntegralPicker::update semlance", true);

    // Smoothing has to come before the conversion, as both the slowness and the maximum that
    // scales it are taken from this volume.
    m_eikonal->m_input->smooth_slices(5);
    m_eikonal->m_input->smooth(2);
    m_eikonal->convert_input_to_slowness(0.1);
    elapsed_print_millisec(clock, "ActionIntegralPicker::update convert_input_to_slowness", true);
    elapsed_print_millisec(clock, "ActionIntegralPicker::update smooth", true);
    m_eikonal->propagate();
    elapsed_print_millisec(clock, "ActionIntegralPicker::update propagate", true);
    m_eikonal->compute_minimum_time_path();
    elapsed_print_millisec(clock, "ActionIntegralPicker::update compute_minimum_time_path", true);

    // The old picks are removed only once a new path is ready. Without a location the path stays
    // in m_eikonal and no picks are made.
    if (!picks_clear()) return;
    const auto velocity = m_location->list_get("Velocity");
    const auto eta = m_location->list_get("Eta");
    if (m_count <= 10) return;
    // With 50 samples the picks fall on samples 10, 25 and 40; with 10 or fewer the lists stay
    // empty.
    for (int32_t k = 10; k < m_count; k += 15) {
        const double t = k * static_cast<double>(m_digi) + m_time0;
        // Maps the index back with the same step and minimum as the scan, so index 20 of the
        // default range is about 6452.5. Changing either in between would shift the picks.
        velocity->pick_add(t, m_eikonal->m_pathI->m_data[k] * m_velocityStep + m_velocityMin, 12.0);
        eta->pick_add(t, m_eikonal->m_pathJ->m_data[k] * m_etaStep + m_etaMin, 12.0);
    }
}

}  // namespace Tarnwick
