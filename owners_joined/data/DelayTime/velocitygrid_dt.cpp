/*
 * Lays a regular grid over the positions of shots and stations and fills it with velocities
 * interpolated from their tables. A second path estimates velocity and delay time from raw offsets
 * and times: crude_add collects five sums per cell, crude_merge joins the sums of several grids,
 * and crude_finish fits a line in each cell and interpolates over the rest. The results live in
 * named grids that are created on first use, and the to_table methods sample them at each row's
 * position.
 */
#include "data/DelayTime/velocitygrid_dt.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/DelayTime/velocitygrid_dt";
// Count, sums of offset and time, and sums of their product and of squared offset: all that a
// straight-line fit needs, so single observations are not stored.
const char* kCrude[] = {"CrudeSum", "CrudeSumX", "CrudeSumT", "CrudeSumXT", "CrudeSumXX"};

// A coordinate that stands for a position: finite and not a placeholder.
bool real_coordinate(double v)
{
    return std::isfinite(v) && v != -9999.0 && v != -999999.0;
}

// Running minimum and maximum that skips placeholders and non-finite values. While the any flag is
// false, the two limits mean nothing.
struct Range {
    double minimum = 0.0;
    double maximum = 0.0;
    bool any = false;
    void update(double v)
    {
        if (!real_coordinate(v)) return;
        if (!any) minimum = maximum = v;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        any = true;
    }
};

// Snaps the origin to a multiple of the spacing and leaves a margin of cells around the data. For
// a range of 1050 to 2050 and spacing 100, the origin is 700 and the count is 10 + 8 = 18. Without
// any real coordinate the range collapses to zero and the count is 8.
void place(const Range& r, double d, double& origin, int32_t& count)
{
    const double minimum = r.any ? r.minimum : 0.0;
    const double maximum = r.any ? r.maximum : 0.0;
    origin = (std::trunc(minimum / d) - 3.0) * d;
    count = truncate_index((maximum - minimum) / d) + 8;
}

}  // namespace

// A spacing that is zero, negative or not finite is replaced by 100. The extent and spacing are
// settled before any grid is made, because the size of a grid is fixed when it is created.
VelocityGrid_DT::VelocityGrid_DT(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations,
                                 double spacing, int32_t refractor, double smoothing, int64_t maxCells)
    : m_spacing(spacing > 0.0 && std::isfinite(spacing) ? spacing : 100.0), m_refractor(refractor)
{
    std::vector<std::shared_ptr<Table>> tables;
    for (const auto& t : {shots, stations})
        if (t) tables.push_back(t);

    Range rx, ry;
    for (const auto& t : tables) {
        const int32_t ce = t->column_add("Easting", ColumnType::Double);
        const int32_t cn = t->column_add("Northing", ColumnType::Double);
        for (int64_t row = 0; row < t->row_count(); ++row) {
            rx.update(t->getDouble(static_cast<uint64_t>(row), ce));
            ry.update(t->getDouble(static_cast<uint64_t>(row), cn));
        }
    }
    // The extent is bounded before any cell is made: a position far beyond
    // the survey (a damaged coordinate) would make the grid too large to
    // fill, whatever its spacing.
    for (const auto& [range, axis] : {std::make_pair(&rx, "Easting"), std::make_pair(&ry, "Northing")}) {
        const double span = range->any ? range->maximum - range->minimum : 0.0;
        if (span <= kMaxSpan) continue;
        m_refusal = format_c("the shots and stations span %g along %s (from %g to %g), more than any survey (%g): no velocity grid is built over them",
                             span, axis, range->minimum, range->maximum, kMaxSpan);
        // A tiny grid of zeros stands in, so the other methods still find allocated arrays;
        // m_refusal carries the reason.
        m_nx = m_ny = 2;
        m_dataMask = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
        m_dataMask->fill(false);
        for (const char* name : {"SumIncrease", "SumWeight", "Fold", "Velocity"}) grid(name);
        return;
    }
    place(rx, m_spacing, m_originX, m_nx);
    place(ry, m_spacing, m_originY, m_ny);
    // The smallest layout is 8 by 8 cells, so a limit below 64 could never be met and the loop
    // below would not end.
    maxCells = std::max<int64_t>(maxCells, 64);
    if (static_cast<int64_t>(m_nx) * m_ny > maxCells) {
        const double requested = m_spacing;
        while (static_cast<int64_t>(m_nx) * m_ny > maxCells) {
            // The margin does not shrink with the spacing, so one step may not be enough. With
            // 1000 by 1000 cells and a limit of 250000 the spacing doubles, giving 504 by 504,
            // still too many; the minimum factor of 1.1 then leads to 458 by 458.
            m_spacing *= std::max(1.1, std::sqrt(static_cast<double>(m_nx) * m_ny / static_cast<double>(maxCells)));
            place(rx, m_spacing, m_originX, m_nx);
            place(ry, m_spacing, m_originY, m_ny);
        }
        VELMORA_REPORT("velocity grid of spacing " + std::to_string(requested) + " too large; spacing " +
                       std::to_string(m_spacing));
    }

    m_dataMask = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_dataMask->fill(false);
    for (const char* name : {"SumIncrease", "SumWeight", "Fold", "Velocity"}) grid(name);

    Interpolator_EmptyGrid interpolator(m_nx, m_ny, true);
    const std::string column = DT_Strings::instance().name(DT_Strings::kVelocity, refractor);
    for (const auto& t : tables) {
        const int32_t ce = t->column_add("Easting", ColumnType::Double);
        const int32_t cn = t->column_add("Northing", ColumnType::Double);
        // Looks the column up without adding it, so a table that has no velocities is recognised
        // by -1 and contributes 3000 at each of its positions.
        const int32_t cv = t->column_exists(column) ? t->column_index(column, -1) : -1;
        for (int64_t row = 0; row < t->row_count(); ++row) {
            const auto r = static_cast<uint64_t>(row);
            int32_t i, j;
            if (!cell_of(t->getDouble(r, ce), t->getDouble(r, cn), i, j)) continue;
            interpolator.add(i, j, cv < 0 ? 3000.0f : static_cast<float>(t->getDouble(r, cv)), 1.0f);
        }
    }
    auto result = interpolator.compute(16, false);
    // The fractional part of the smoothing value is dropped in the conversion to int.
    if (smoothing > 0.0) result->smooth(static_cast<int>(smoothing));
    // If the interpolator offers no mask, the one filled with false above stays in place.
    if (interpolator.data_mask()) m_dataMask = interpolator.data_mask();
    auto& velocity = *grid("Velocity");
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_ny; ++j) velocity.m_data[i][j] = result->get(i, j);
}

// Creates a missing grid filled with zeros, so an unknown or misspelled name gives an empty grid
// and not an error.
std::shared_ptr<Array_Double_2D> VelocityGrid_DT::grid(const std::string& name)
{
    auto& entry = m_grids[name];
    if (!entry) {
        entry = std::make_shared<Array_Double_2D>(m_nx, m_ny);
        entry->fill(0.0);
    }
    return entry;
}

// Adding 0.5 makes cell i centred on origin + i * spacing. With origin 700 and spacing 100, x =
// 760 gives 1.1 and lands in cell 1. The indices are written even when the result is false and
// must not be used then.
bool VelocityGrid_DT::cell_of(double x, double y, int32_t& i, int32_t& j) const
{
    i = truncate_index((x - m_originX) / m_spacing + 0.5);
    j = truncate_index((y - m_originY) / m_spacing + 0.5);
    return i >= 0 && i < m_nx && j >= 0 && j < m_ny;
}

// Rows outside the grid receive 0. Before crude_finish has run, the grid is created here as zeros,
// and the whole column becomes 0.
void VelocityGrid_DT::delay_to_table(const std::shared_ptr<Table>& table)
{
    if (!table) return;
    auto& delay = *grid("DelayTime");
    const int32_t ce = table->column_add("Easting", ColumnType::Double);
    const int32_t cn = table->column_add("Northing", ColumnType::Double);
    const int32_t cd = table->column_add(DT_Strings::instance().name(DT_Strings::kDelayTime, m_refractor),
                                         ColumnType::Double);
    for (int64_t row = 0; row < table->row_count(); ++row) {
        const auto r = static_cast<uint64_t>(row);
        int32_t i, j;
        const bool inside = cell_of(table->getDouble(r, ce), table->getDouble(r, cn), i, j);
        table->putDouble(r, cd, inside ? delay.m_data[i][j] : 0.0);
    }
}

// Unlike delay_to_table, rows outside the grid keep the velocity they already have.
void VelocityGrid_DT::velocity_to_table(const std::shared_ptr<Table>& table)
{
    if (!table) return;
    auto& velocity = *grid("Velocity");
    const int32_t ce = table->column_add("Easting", ColumnType::Double);
    const int32_t cn = table->column_add("Northing", ColumnType::Double);
    const int32_t cv = table->column_add(DT_Strings::instance().name(DT_Strings::kVelocity, m_refractor),
                                         ColumnType::Double);
    for (int64_t row = 0; row < table->row_count(); ++row) {
        const auto r = static_cast<uint64_t>(row);
        int32_t i, j;
        if (cell_of(table->getDouble(r, ce), table->getDouble(r, cn), i, j)) table->putDouble(r, cv, velocity.m_data[i][j]);
    }
}

// Creates the five sum grids if needed and clears them together with the counters, which describe
// the same set of observations.
void VelocityGrid_DT::crude_reset()
{
    for (const char* name : kCrude) grid(name)->fill(0.0);
    m_crudeAccepted = m_crudeRejected = m_crudeBadIndex = 0;
}

void VelocityGrid_DT::crude_add(double x, double y, double offset, double time)
{
    if (!crudeExists()) crude_reset();
    // The negated tests also turn away NaN. Very small times would make the apparent velocity
    // below meaningless.
    if (!(time >= 5.0) || !(offset >= 5.0)) {
        ++m_crudeRejected;
        return;
    }
    // Offset over time, with time in milliseconds: 1000 in 400 gives 2500. Values outside 800 to
    // 100000 are rejected before they can distort the sums.
    const double v = offset * 1000.0 / time;
    if (!(v >= 800.0) || v > 100000.0) {
        ++m_crudeRejected;
        return;
    }
    int32_t i, j;
    if (!cell_of(x, y, i, j)) {
        ++m_crudeBadIndex;
        return;
    }
    // Direct access relies on crude_reset having created all five grids.
    m_grids["CrudeSum"]->m_data[i][j] += 1.0;
    m_grids["CrudeSumX"]->m_data[i][j] += offset;
    m_grids["CrudeSumT"]->m_data[i][j] += time;
    m_grids["CrudeSumXT"]->m_data[i][j] += offset * time;
    m_grids["CrudeSumXX"]->m_data[i][j] += offset * offset;
    ++m_crudeAccepted;
}

// Adds another grid's sums and counters, so several grids can be filled separately and joined
// before crude_finish. Only the cell counts are compared, so both grids must have been built with
// the same origin and spacing.
void VelocityGrid_DT::crude_merge(const VelocityGrid_DT& other)
{
    if (!crudeExists()) crude_reset();
    for (const char* name : kCrude) {
        const auto it = other.m_grids.find(name);
        if (it == other.m_grids.end()) continue;
        const Array_Double_2D& from = *it->second;
        Array_Double_2D& to = *grid(name);
        if (from.length1 != to.length1 || from.length2 != to.length2) {
            VELMORA_REPORT("velocity grids of different geometry");
            return;
        }
        for (int32_t i = 0; i < to.length1; ++i)
            for (int32_t j = 0; j < to.length2; ++j) to.m_data[i][j] += from.m_data[i][j];
    }
    m_crudeAccepted += other.m_crudeAccepted;
    m_crudeRejected += other.m_crudeRejected;
    m_crudeBadIndex += other.m_crudeBadIndex;
}

// Fits time = intercept + slope * offset by least squares in each cell. The sums are left as they
// are, so more observations can be added and the fit repeated.
void VelocityGrid_DT::crude_finish()
{
    if (!crudeExists()) crude_reset();
    if (m_crudeBadIndex > 0)
        std::cout << "VelocityGrid_DT::crude_finish " << " m_crudeBadIndex " << m_crudeBadIndex << std::endl;
    Interpolator_EmptyGrid velocity(m_nx, m_ny, true);
    Interpolator_EmptyGrid delay(m_nx, m_ny, true);
    const Array_Double_2D& sum = *m_grids["CrudeSum"];
    const Array_Double_2D& sx = *m_grids["CrudeSumX"];
    const Array_Double_2D& st = *m_grids["CrudeSumT"];
    const Array_Double_2D& sxt = *m_grids["CrudeSumXT"];
    const Array_Double_2D& sxx = *m_grids["CrudeSumXX"];
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_ny; ++j) {
            const double n = sum.m_data[i][j];
            // A cell needs more than ten observations; sparser cells are left to the
            // interpolation.
            if (!(n > 10.0)) continue;
            const double d = n * sxx.m_data[i][j] - sx.m_data[i][j] * sx.m_data[i][j];
            // All offsets of the cell equal: no slope.
            if (!(std::fabs(d) > 1e-12)) continue;
            const double slope = (n * sxt.m_data[i][j] - st.m_data[i][j] * sx.m_data[i][j]) / d;
            if (!(slope > 1e-10) || !std::isfinite(slope)) continue;
            // The slope is in milliseconds per unit of offset, so 0.4 gives 2500. A nearly flat
            // slope of 0.02 would give 50000 and is capped at 26000.
            const double v = std::min(std::max(1000.0 / slope, 200.0), 26000.0);
            velocity.add(i, j, static_cast<float>(v), static_cast<float>(n));
            const double intercept = (sxx.m_data[i][j] * st.m_data[i][j] - sxt.m_data[i][j] * sx.m_data[i][j]) / d;
            // Half the intercept is stored, as the delay is shared by the two ends of the path: 60
            // becomes 30. Intercepts below 1 are raised to 1, so no fitted cell goes below 0.5.
            delay.add(i, j, static_cast<float>(std::max(1.0, intercept) * 0.5), static_cast<float>(n));
        }
    auto v = velocity.compute(18, true);
    auto t = delay.compute(18, true);
    // Both interpolators were given the same cells, so the mask of one describes the data coverage
    // of both.
    if (velocity.data_mask()) m_dataMask = velocity.data_mask();
    auto& vg = *grid("Velocity");
    auto& tg = *grid("DelayTime");
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_ny; ++j) {
            vg.m_data[i][j] = v->get(i, j);
            tg.m_data[i][j] = t->get(i, j);
        }
}

}  // namespace Tarnwick
