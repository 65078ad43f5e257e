// The one-dimensional interpolators of the tomography models: node
// elevations of a column, partly known rows and regularly sampled profiles.
#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/interpolators";
}  // namespace

// ============================================================================
// Interpolator_Nodes
// ============================================================================

void Interpolator_Nodes::insertNodes(const float* elevations, int32_t n)
{
    // Bad input leaves the object without nodes, so weights() reports and returns and does not go
    // on with nodes of an earlier call.
    if (n < 1 || !elevations) {
        m_nodes.clear();
        m_count = 0;
        VELMORA_REPORT("insertNodes not ok");
        return;
    }
    m_count = n;
    if (static_cast<int32_t>(m_nodes.size()) != n) m_nodes.assign(static_cast<size_t>(n), 0.0f);
    std::copy(elevations, elevations + n, m_nodes.begin());
    // Strict decrease is what keeps above - below in weights() over 0. Elevations 40, 30, 30 are
    // refused at the second pair, and the nodes are dropped again.
    for (int32_t k = 0; k + 1 < n; ++k) {
        // "Not greater" also catches a pair holding a value that is not a number.
        if (!(m_nodes[k] > m_nodes[k + 1])) {
            m_nodes.clear();
            m_count = 0;
            VELMORA_REPORT("NodeZ must decrease in value");
            return;
        }
    }
    m_first = m_nodes.front();
    m_last = m_nodes.back();
}

// Puts the two nodes around z into i0 and i1 and their shares, which sum to 1, into w0 and w1.
// With nodes 10, 0, -20 and z = -5 the second pair matches: w1 = 15 / 20 = 0.75 for node 1, w0 =
// 0.25 for node 2.
void Interpolator_Nodes::weights(float z)
{
    if (m_nodes.empty()) {
        VELMORA_REPORT("interpolator not ok");
        return;
    }
    const int32_t n = static_cast<int32_t>(m_nodes.size());
    // Beyond either end the end node gets the full share, so nothing is extrapolated.
    if (z >= m_first) {
        i0 = 0;
        w0 = 1.0f;
        i1 = 0;
        w1 = 0.0f;
        return;
    }
    if (z <= m_last) {
        i0 = n - 1;
        w0 = 0.0f;
        i1 = n - 1;
        w1 = 1.0f;
        return;
    }
    // Here i0 is the lower node and i1 the upper one. A z that is not a number fails every
    // comparison and ends at the report below.
    for (int32_t k = 1; k < n; ++k) {
        const float below = m_nodes[k];
        const float above = m_nodes[k - 1];
        if (below <= z && z <= above) {
            w1 = (z - below) / (above - below);
            w0 = 1.0f - w1;
            i0 = k;
            i1 = k - 1;
            return;
        }
    }
    VELMORA_REPORT("Should never get here");
}

// ============================================================================
// Interpolator_Line
// ============================================================================

Interpolator_Line::Interpolator_Line(int32_t n) : m_num(std::max(1, n))
{
    // A count below 1 has become 1, so the arrays hold at least one entry.
    m_values = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_num));
    m_output = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_num));
    m_valid = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(m_num));
    clear();
}

// Old values may stay because fill() reads entries flagged valid only. MinX above MaxX marks the
// empty row, and the first accepted index replaces both.
void Interpolator_Line::clear()
{
    m_valid->fill(false);
    MinX = m_num + 1000;
    MaxX = -9999;
}

void Interpolator_Line::set_value(int32_t index, double value)
{
    if (index < 0 || index >= m_num) return;
    m_valid->m_data[index] = true;
    m_values->m_data[index] = value;
    MinX = std::min(MinX, index);
    MaxX = std::max(MaxX, index);
}

// Interpolates linearly between set entries and holds the end values outwards. With 10 at index 2
// and 30 at index 6, index 3 gets (3 * 10 + 1 * 30) / 4 = 15, indices 0 and 1 get 10, and those
// after 6 get 30. Without a set entry the output stays untouched.
bool Interpolator_Line::fill()
{
    if (MaxX < MinX) return false;
    const bool* valid = m_valid->m_data;
    const double* values = m_values->m_data;
    double* out = m_output->m_data;
    // The nearest set entry at or above each index, found once from the end.
    std::vector<int32_t> above(static_cast<size_t>(m_num), -1);
    for (int32_t i = m_num - 1, next = -1; i >= 0; --i) {
        if (valid[i]) next = i;
        above[static_cast<size_t>(i)] = next;
    }
    int32_t below = -1;
    for (int32_t i = 0; i < m_num; ++i) {
        if (valid[i]) {
            out[i] = values[i];
            below = i;
            continue;
        }
        if (i < MinX) {
            out[i] = values[MinX];
            continue;
        }
        if (i >= MaxX) {
            out[i] = values[MaxX];
            continue;
        }
        const int32_t a = above[static_cast<size_t>(i)];
        if (below >= 0 && a >= 0)
            out[i] = ((a - i) * values[below] + (i - below) * values[a]) / ((a - i) + (i - below));
        else if (below >= 0)
            out[i] = values[below];
        else if (a >= 0)
            out[i] = values[a];
        else
            out[i] = -9999.0;
    }
    return true;
}

// ============================================================================
// Interpolator_1D
// ============================================================================

Interpolator_1D::Interpolator_1D(int32_t n, double start, double step)
    : m_n(std::max(1, n)), m_start(start), m_end(start - (std::max(1, n) - 1) * step), m_step(step)
{
    // Entry k stands for position start - k * step: with n = 5, start 100 and step 10 the profile
    // runs down to m_end = 60.
    m_values = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_n));
}

// With start 100 and step 10, x = 75 gives t = 2.5, hence the mean of entries 2 and 3. Positions
// outside the profile get the nearer end entry.
float Interpolator_1D::value(double x) const
{
    const float* v = m_values->m_data;
    if (x >= m_start) return v[0];
    if (x <= m_end) return v[m_n - 1];
    const double t = (m_start - x) / m_step;
    // Only a step that is not above 0 (or not a number) gets here with a t
    // outside 0 .. n - 1: the first entry then.
    if (!(t >= 0.0)) return v[0];
    const double c = std::trunc(t);
    // Compared as double before the cast, so a huge t cannot overflow the int32 and v[k + 1] stays
    // inside the array.
    if (c + 1.0 >= m_n) return v[m_n - 1];
    const auto k = static_cast<int32_t>(c);
    const float f = static_cast<float>(t - c);
    return v[k] * (1.0f - f) + v[k + 1] * f;
}

}  // namespace Tarnwick
