// What the velocity comparison draws from a compressed volume of interval
// velocities: vertical sections along an inline or a crossline with the
// vertical one-way time below the surface, a vertical profile at a map point,
// and maps of velocity and vertical time at a depth or an elevation. Times
// are in milliseconds (elevations in metres, velocities in metres a second).
#include "data/Seismic/compressedvolume.h"

#include "data/Seismic/partial3d_short.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <vector>

namespace Tarnwick {

// ============================================================================
// Sections
// ============================================================================

bool CompressedVolume::section_at_inline(int32_t inl) { return section(true, inl); }

bool CompressedVolume::section_at_crossline(int32_t xl) { return section(false, xl); }

// Serves both directions: alongInline picks which set of section members is filled, and line is a
// grid line number, not an index. The masks decide what may be read: value, time and surface cells
// are written only where a sample or column gets marked, so a reader has to test the below and
// columns arrays first.
bool CompressedVolume::section(bool alongInline, int32_t line)
{
    if (!m_valid || !m_grid || !m_grid->m_valid) return false;
    const int32_t lo = alongInline ? m_grid->minInline() : m_grid->minCrossline();
    const int32_t hi = alongInline ? m_grid->maxInline() : m_grid->maxCrossline();
    // Clamps the request to the grid and stores the line actually used. On inlines 100 to 200, a
    // request for 250 becomes 200 and c below becomes 100.
    line = std::max(lo, std::min(line, hi));
    (alongInline ? m_section_inline : m_section_crossline) = line;
    const int32_t c = line - lo;
    // Columns of an inline are its crosslines, and the other way round.
    const int32_t n = alongInline ? m_n2 : m_n1;
    // References to the shared pointer members, so the allocation further down lands in the member
    // of the chosen direction.
    auto& surfaceOut = alongInline ? m_inline_surface : m_crossline_surface;
    auto& values = alongInline ? m_inline_values : m_crossline_values;
    auto& times = alongInline ? m_inline_times : m_crossline_times;
    auto& below = alongInline ? m_inline_below : m_crossline_below;
    auto& columns = alongInline ? m_inline_columns : m_crossline_columns;
    // The surface array stands for all five: they are created together, so this one test is
    // enough.
    if (!surfaceOut) {
        surfaceOut = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(1, n)));
        values = std::make_shared<Array_Float_2D>(n, m_samples);
        times = std::make_shared<Array_Float_2D>(n, m_samples);
        below = std::make_shared<Array_Bool_2D>(n, m_samples);
        columns = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(std::max(1, n)));
    }
    // Clearing comes before the exit for absent data, so a volume without "Data" returns true with
    // a section in which nothing is marked.
    below->fill(false);
    columns->fill(false);
    times->fill(0.0f);

    const auto d = data();
    if (!d) return true;
    const auto valid = m_grid->array_bool(Hdr::Valid, false);
    const auto elevation = m_grid->array_float(Hdr::Elevation, 0.0f);
    // The arrays keep the sizes of their first section.
    const int32_t columnsUsed = std::min(n, below->length1);
    const int32_t samples = std::min(m_samples, below->length2);
    // One buffer reused for every column; the size of at least one keeps data() usable.
    std::vector<float> trace(static_cast<size_t>(std::max(1, m_samples)));
    for (int32_t col = 0; col < columnsUsed; ++col) {
        // One index stays fixed at c while the other follows the column; traces are addressed as
        // (inline index, crossline index) in both directions.
        const int32_t i = alongInline ? c : col;
        const int32_t j = alongInline ? col : c;
        if (!valid->get(i, j) || !d->get_trace(i, j, trace.data())) continue;
        const double surface = elevation->get(i, j);
        double t = 0.0;
        bool anyBelow = false;
        for (int32_t s = 0; s < samples; ++s) {
            const double z = m_first - s * m_interval;
            // A sample exactly at the surface does not count as below it. Skipping rather than
            // stopping is needed because samples run downward from m_first, so those above the
            // ground come first.
            if (!(z < surface)) continue;
            const double v = trace[static_cast<size_t>(s)];
            // No time through a velocity that is not above 0: this sample
            // and those under it stay out of the section.
            if (!(v > 0.0)) break;
            // The first sample under the surface takes the partial step from the surface at its
            // own velocity; later ones take a full interval at the mean of the two neighbouring
            // velocities. With m_first 1000, interval 10 and surface 985, sample 2 (z 980) at 2000
            // m/s gives 5 / 2000 s = 2.5 ms; sample 3 at 3000 m/s adds 10 / 2500 s, making 6.5 ms.
            if (s > 0) t += anyBelow ? m_interval / ((v + trace[static_cast<size_t>(s - 1)]) * 0.5) : (surface - z) / v;
            below->m_data[col][s] = true;
            values->m_data[col][s] = static_cast<float>(v);
            times->m_data[col][s] = static_cast<float>(t * 1000.0);
            anyBelow = true;
        }
        if (anyBelow) {
            columns->m_data[col] = true;
            surfaceOut->m_data[col] = static_cast<float>(surface);
        }
    }
    return true;
}

// ============================================================================
// Profile
// ============================================================================

bool CompressedVolume::profile(double x, double y)
{
    // Results are reset before any exit, so a failed call leaves no samples of an earlier profile
    // behind.
    m_profile_ok = false;
    m_profile_by_elevation.clear();
    m_profile_by_depth.clear();
    m_profile_x = x;
    m_profile_y = y;
    if (!m_valid || !m_grid || !m_grid->m_valid) return false;
    const int32_t inl = std::max(m_grid->minInline(),
                                 std::min(truncate_index(m_grid->inline_of(x, y) + 0.5), m_grid->maxInline()));
    const int32_t xl = std::max(m_grid->minCrossline(),
                                std::min(truncate_index(m_grid->crossline_of(x, y) + 0.5), m_grid->maxCrossline()));
    m_profile_inline = inl;
    m_profile_crossline = xl;
    // The requested point is replaced by the position of the chosen trace; it stays as given only
    // when the grid check above fails.
    m_profile_x = m_grid->cdpX(inl, xl);
    m_profile_y = m_grid->cdpY(inl, xl);
    const int32_t i = inl - m_grid->minInline();
    const int32_t j = xl - m_grid->minCrossline();
    const auto d = data();
    std::vector<float> trace(static_cast<size_t>(std::max(1, m_samples)));
    if (!d || !m_grid->array_bool(Hdr::Valid, false)->get(i, j) || !d->get_trace(i, j, trace.data())) return false;
    m_profile_surface = m_grid->array_float(Hdr::Elevation, 0.0f)->get(i, j);
    for (int32_t s = 0; s < m_samples; ++s) {
        const double z = m_first - s * m_interval;
        const double v = trace[static_cast<size_t>(s)];
        m_profile_by_elevation.emplace_back(z, v);
        // Depth is positive downward from the surface: with the surface at 985, a sample at 980 is
        // stored at depth 5.
        if (z < m_profile_surface) m_profile_by_depth.emplace_back(m_profile_surface - z, v);
    }
    // Success needs at least one sample below the surface. A trace lying wholly above it returns
    // false although the elevation list is filled.
    m_profile_ok = !m_profile_by_depth.empty();
    return m_profile_ok;
}

// ============================================================================
// Maps
// ============================================================================

bool CompressedVolume::map_prepare(const std::string& valueName, const std::string& validName,
                                   std::shared_ptr<Array_Float_2D>& values, std::shared_ptr<Array_Bool_2D>& valid,
                                   std::shared_ptr<Array_Float_2D>& surface, std::shared_ptr<Partial3D_Short>& data)
{
    // A list that already holds two or more cells is reused as it stands, so code that changes
    // which traces are present has to call valid_list_build() before mapping.
    if (m_valid_list.size() < 2) valid_list_build();
    if (m_valid_list.size() < 2) return false;
    // Output arrays come from the same named store as Hdr::Valid and Hdr::Elevation, so callers
    // need other names: the fill would wipe the presence of traces, and the maps would overwrite
    // the surface.
    valid = m_grid->array_bool(validName, false);
    valid->fill(false);
    values = m_grid->array_float(valueName, 0.0f);
    surface = m_grid->array_float(Hdr::Elevation, 0.0f);
    data = this->data();
    return data != nullptr;
}

// Sums thickness / 99 over the mean velocity of each interval's two ends. For 990 m at a constant
// 2000 m/s, each step is 10 / 2000 s = 5 ms and the total 495 ms. A thickness of 0 gives 0 ms
// where the velocity is above 0. ms is written only on success.
bool CompressedVolume::time_down(Partial3D_Short& d, int32_t i, int32_t j, double e, double thickness,
                                 double& ms) const
{
    constexpr int kIntervals = 99;
    // The trace's quanta, scale and offset are taken once: the 100 readings
    // are Partial3D_Short::value_at's linear interpolation without a lock
    // and a lookup each.
    const int16_t* q = d.quanta(i, j);
    const int32_t last = d.length3() - 1;
    if (!q || last < 0) return false;
    const float scale = d.scale(i, j);
    const float offset = d.offset(i, j);
    const auto decode = [&](int32_t k) { return static_cast<float>(q[k]) * scale + offset; };
    const auto at = [&](double elevation) -> double {
        const auto t = static_cast<float>(sample_index(elevation));
        // Elevations above the first sample take its value and those below the last sample take
        // the last one, so a path may run past the volume's vertical range. The negated test also
        // sends a NaN index here, before the integer cast.
        if (!(t > 0.0f)) return decode(0);
        if (t >= static_cast<float>(last)) return decode(last);
        const auto k = static_cast<int32_t>(t);
        if (k >= last) return decode(last);
        // Since k is below last, k + 1 is still a sample. An index of 2.25 weighs sample 2 by 0.75
        // and sample 3 by 0.25.
        const float f = t - static_cast<float>(k);
        return decode(k) * (1.0f - f) + decode(k + 1) * f;
    };
    double t = 0.0;
    double previous = at(e);
    if (!(previous > 0.0)) return false;
    for (int k = 1; k <= kIntervals; ++k) {
        // Each elevation is computed from e, not from the previous step, so rounding does not
        // build up along the path.
        const double v = at(e - thickness * k / kIntervals);
        if (!(v > 0.0)) return false;
        t += (thickness / kIntervals) / ((v + previous) * 0.5);
        previous = v;
    }
    ms = 1000.0 * t;
    return true;
}

bool CompressedVolume::map_velocity_at_depth(double depth, const std::string& valueName,
                                             const std::string& validName)
{
    std::shared_ptr<Array_Float_2D> values, surface;
    std::shared_ptr<Array_Bool_2D> valid;
    std::shared_ptr<Partial3D_Short> d;
    if (!map_prepare(valueName, validName, values, valid, surface, d)) return false;
    // A negative depth is read as 0, the surface itself.
    const double depthUsed = std::max(0.0, depth);
    for (const auto& [i, j] : m_valid_list) {
        const double e = surface->get(i, j);
        // With m_first 1000, interval 10, surface 985 and depth 50, the elevation is 935 and the
        // index 6.5, midway between samples 6 and 7. The velocity is not tested, so a value of 0
        // is still marked valid.
        values->set(i, j, d->value_at(i, j, static_cast<float>(sample_index(e - depthUsed))));
        valid->set(i, j, true);
    }
    return true;
}

bool CompressedVolume::map_velocity_at_elevation(double elevation, const std::string& valueName,
                                                 const std::string& validName)
{
    std::shared_ptr<Array_Float_2D> values, surface;
    std::shared_ptr<Array_Bool_2D> valid;
    std::shared_ptr<Partial3D_Short> d;
    if (!map_prepare(valueName, validName, values, valid, surface, d)) return false;
    for (const auto& [i, j] : m_valid_list) {
        const double e = surface->get(i, j);
        // Where the requested elevation lies above the ground, the velocity at the surface is
        // stored but the cell is marked not valid; an elevation equal to the surface is valid.
        const double z = elevation <= e ? elevation : e;
        values->set(i, j, d->value_at(i, j, static_cast<float>(sample_index(z))));
        valid->set(i, j, elevation <= e);
    }
    return true;
}

bool CompressedVolume::map_time_to_depth(double depth, const std::string& valueName, const std::string& validName)
{
    std::shared_ptr<Array_Float_2D> values, surface;
    std::shared_ptr<Array_Bool_2D> valid;
    std::shared_ptr<Partial3D_Short> d;
    if (!map_prepare(valueName, validName, values, valid, surface, d)) return false;
    const double depthUsed = std::max(0.0, depth);
    for (const auto& [i, j] : m_valid_list) {
        double ms = 0.0;
        // The cell was already cleared in map_prepare(), so skipping it is enough to leave it not
        // valid.
        if (!time_down(*d, i, j, surface->get(i, j), depthUsed, ms)) continue;
        values->set(i, j, static_cast<float>(ms));
        valid->set(i, j, true);
    }
    return true;
}

bool CompressedVolume::map_time_to_elevation(double elevation, const std::string& valueName,
                                             const std::string& validName)
{
    std::shared_ptr<Array_Float_2D> values, surface;
    std::shared_ptr<Array_Bool_2D> valid;
    std::shared_ptr<Partial3D_Short> d;
    if (!map_prepare(valueName, validName, values, valid, surface, d)) return false;
    for (const auto& [i, j] : m_valid_list) {
        const double e = surface->get(i, j);
        // Only cells whose surface is strictly above the target get a time, which keeps the
        // thickness passed on positive. A target exactly at the surface leaves the cell not valid,
        // whereas map_time_to_depth() at depth 0 stores 0 ms.
        if (!(elevation < e)) continue;
        double ms = 0.0;
        if (!time_down(*d, i, j, e, e - elevation, ms)) continue;
        values->set(i, j, static_cast<float>(ms));
        valid->set(i, j, true);
    }
    return true;
}

}  // namespace Tarnwick
