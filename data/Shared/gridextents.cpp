/*
 * Gathers positions into two ranges along axes turned by an angle, then derives cell counts and
 * the world positions of cell corners from those ranges. The angle and margin come first, because
 * setting either empties the ranges. Positions follow, from tables or as single points, and the
 * cell size comes last, because the counts are worked out at that call and do not follow positions
 * added later.
 */
#include "data/Shared/gridextents.h"

#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/gridextents";

// trunc(span / size) + 1, within the index limits of the grids.
int32_t cellCount(const Bounds& range, double size)
{
    if (!range.valid) return 0;
    // A span of 250 with size 100 gives trunc(2.5) + 1 = 3.
    return truncate_index((range.max - range.min) / size) + 1;
}
}  // namespace

GridExtents::GridExtents() : m_rangeU(std::make_shared<Bounds>()), m_rangeV(std::make_shared<Bounds>()) {}

void GridExtents::reset()
{
    // New objects take the place of the old ones, so a caller holding a copy of the former pointer
    // keeps the former range.
    m_rangeU = std::make_shared<Bounds>();
    m_rangeV = std::make_shared<Bounds>();
    m_countI = 0;
    m_countC = 0;
}

void GridExtents::set_angle(double radians)
{
    // The gathered minima and maxima belong to the old axes and cannot be turned afterwards.
    reset();
    m_angle = radians;
    m_cos = std::cos(radians);
    m_sin = std::sin(radians);
}

void GridExtents::set_node_spacing(double margin)
{
    m_margin = margin >= kMinMargin ? margin : kMinMargin;  // also for a margin that is not a number
    // The ranges already include the old margin, so they cannot be kept.
    reset();
}

void GridExtents::add_table(const std::shared_ptr<const Table>& table)
{
    if (!table || !table->column_exists(Hdr::Easting) || !table->column_exists(Hdr::Northing)) return;
    const Table& t = *table;
    const int32_t cx = t.column_index(Hdr::Easting, -1);
    const int32_t cy = t.column_index(Hdr::Northing, -1);
    const int32_t killed = t.column_grown(Hdr::Killed, ColumnType::Int64);
    // The four corners (x +- m, y +- m) of a point reach u +- m (|cos| +
    // |sin|) and v +- m (|cos| + |sin|): one rotation per row, the margin
    // added once at the end.
    const double reach = m_margin * (std::fabs(m_cos) + std::fabs(m_sin));
    double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
    bool any = false;
    for (int64_t row = 0; row < t.row_count(); ++row) {
        const auto r = static_cast<uint64_t>(row);
        if (t.getInt64(r, killed) == 1) continue;
        const double x = t.getDouble(r, cx);
        const double y = t.getDouble(r, cy);
        const double u = m_cos * x + m_sin * y;
        const double v = m_cos * y - m_sin * x;
        // A NaN taken as the first position would stay, since comparisons with it are false in min
        // and max.
        if (std::isnan(u) || std::isnan(v)) continue;
        if (!any) {
            u0 = u1 = u;
            v0 = v1 = v;
            any = true;
            continue;
        }
        u0 = std::min(u0, u);
        u1 = std::max(u1, u);
        v0 = std::min(v0, v);
        v1 = std::max(v1, v);
    }
    // Without this the zeros above would enter the ranges as a position.
    if (!any) return;
    // At angle 0 and margin 10, eastings from 100 to 350 give u from 90 to 360, which is 3 cells
    // of size 100.
    m_rangeU->update(u0 - reach);
    m_rangeU->update(u1 + reach);
    m_rangeV->update(v0 - reach);
    m_rangeV->update(v1 + reach);
}

// Adds the bare position, with no margin around it, unlike add_table.
void GridExtents::add_point(double x, double y)
{
    m_rangeU->update(m_cos * x + m_sin * y);
    m_rangeV->update(m_cos * y - m_sin * x);
}

void GridExtents::set_cell_size(double sizeU, double sizeV)
{
    // Also for a size that is not a number.
    m_sizeU = sizeU >= kMinCellSize ? sizeU : kMinCellSize;
    m_sizeV = sizeV >= kMinCellSize ? sizeV : kMinCellSize;
    m_countI = cellCount(*m_rangeU, m_sizeU);
    m_countC = cellCount(*m_rangeV, m_sizeV);
}

double GridExtents::originX() const
{
    if (!valid()) {
        VELMORA_REPORT("Invalid");
        return 0.0;
    }
    // Turns (min u, min v) back to world axes: x = u cos - v sin, and y = v cos + u sin in
    // originY.
    return m_rangeU->min * m_cos - m_rangeV->min * m_sin;
}

double GridExtents::originY() const
{
    if (!valid()) {
        VELMORA_REPORT("Invalid");
        return 0.0;
    }
    return m_rangeV->min * m_cos + m_rangeU->min * m_sin;
}

double GridExtents::nodeX(int32_t i, int32_t j) const
{
    // The product is formed in double, so a large index does not overflow; (0, 0) gives the
    // origin.
    return (i * m_sizeU + m_rangeU->min) * m_cos - (j * m_sizeV + m_rangeV->min) * m_sin;
}

double GridExtents::nodeY(int32_t i, int32_t j) const
{
    return (j * m_sizeV + m_rangeV->min) * m_cos + (i * m_sizeU + m_rangeU->min) * m_sin;
}

bool GridExtents::valid() const
{
    return m_rangeU->valid && m_rangeV->valid;
}

}  // namespace Tarnwick
