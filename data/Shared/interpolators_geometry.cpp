// The geometry interpolators over a merge's or a model's shot and station
// tables: column repair (Interpolator_Geometry) and point queries of a column
// (Interpolator_SparseGeom).
#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/interpolators";

bool isKilled(Table& table, int32_t colKilled, uint64_t row)
{
    return colKilled >= 0 && table.getInt32(row, colKilled) != 0;
}

// Both bounds of the live rows of the tables that have both coordinates.
void liveBounds(const std::vector<std::shared_ptr<Table>>& tables, const std::shared_ptr<Bounds>& x,
                const std::shared_ptr<Bounds>& y)
{
    for (const auto& t : tables)
        if (t && t->column_exists(Hdr::Easting) && t->column_exists(Hdr::Northing)) Table::geometry_bounds(t, x, y);
}

}  // namespace

// ============================================================================
// Interpolator_Geometry
// ============================================================================

Interpolator_Geometry::Interpolator_Geometry(double binSize, const std::shared_ptr<Table>& first,
                                             const std::shared_ptr<Table>& second)
    : m_first(first), m_second(second)
{
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    liveBounds({first, second}, x, y);
    setup(binSize, x, y, 0);
    if (!m_valid) return;
    m_useFirst = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(first ? first->row_count() : 0));
    m_useSecond = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(second ? second->row_count() : 0));
}

Interpolator_Geometry::Interpolator_Geometry(double binSize, const std::shared_ptr<Bounds>& xBounds,
                                             const std::shared_ptr<Bounds>& yBounds)
{
    setup(binSize, xBounds, yBounds, 1);
}

void Interpolator_Geometry::setup(double binSize, const std::shared_ptr<Bounds>& xBounds,
                                  const std::shared_ptr<Bounds>& yBounds, int32_t extra)
{
    m_binSize = binSize;
    m_valid = false;
    const bool boundsSet = xBounds && yBounds && xBounds->valid && yBounds->valid && std::isfinite(xBounds->min) &&
                           std::isfinite(xBounds->max) && std::isfinite(yBounds->min) && std::isfinite(yBounds->max);
    if (boundsSet && binSize > 0.0 && std::isfinite(binSize)) {
        m_minX = xBounds->min - 3.0 * binSize;
        m_maxX = xBounds->max + 3.0 * binSize;
        m_minY = yBounds->min - 3.0 * binSize;
        m_maxY = yBounds->max + 3.0 * binSize;
        const double fx = std::trunc((m_maxX - m_minX) / binSize) + extra;
        const double fy = std::trunc((m_maxY - m_minY) / binSize) + extra;
        if (fx >= 1.0 && fy >= 1.0 && fx * fy <= static_cast<double>(kMaxCells)) {
            m_nx = static_cast<int32_t>(fx);
            m_ny = static_cast<int32_t>(fy);
            m_valid = true;
        } else {
            VELMORA_REPORT("Interpolator_Geometry extents too large");
        }
    }
    if (!m_valid) {
        std::cout << "Interpolator_Geometry::Interpolator_Geometry NOT VALID" << std::endl;
        return;
    }
    m_data = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_pass = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_sum = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    m_weight = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    m_result = std::make_shared<Array_Float_2D>(m_nx, m_ny);
}

std::shared_ptr<Array_Float_2D> Interpolator_Geometry::empty_grid() const
{
    return std::make_shared<Array_Float_2D>(1, 1);
}

void Interpolator_Geometry::add_cell(int32_t i, int32_t j, float value, float weight)
{
    if (!m_valid || i < 0 || i >= m_nx || j < 0 || j >= m_ny) return;
    const float w = std::max(0.01f, weight);
    m_data->m_data[i][j] = true;
    m_sum->m_data[i][j] += w * value;
    m_weight->m_data[i][j] += w;
    ++m_added;
}

void Interpolator_Geometry::add(double x, double y, float value, float weight)
{
    if (!m_valid || !(x > m_minX) || !(y > m_minY)) return;
    add_cell(truncate_index((x - m_minX) / m_binSize + 0.5), truncate_index((y - m_minY) / m_binSize + 0.5), value,
             weight);
}

std::shared_ptr<Array_Float_2D> Interpolator_Geometry::compute(int32_t maxRadius, bool weighted)
{
    if (!m_valid) return empty_grid();
    if (m_added < 1) return m_sum->clone();
    const int32_t nx = m_nx;
    const int32_t ny = m_ny;
    // A window must reach the neighbours that make a cell eligible, or the
    // passes would never end.
    const int32_t limit = std::max(1, maxRadius);
    float* const* sum = m_sum->m_data;
    float* const* weight = m_weight->m_data;
    float* const* result = m_result->m_data;
    {
        bool* const* data = m_data->m_data;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j)
                if (data[i][j]) result[i][j] = sum[i][j] / weight[i][j];
    }
    int32_t n = 0;
    for (;;) {
        n = std::min(limit, n + 1);
        m_pass->copy_from(m_data);
        bool* const* data = m_data->m_data;
        bool* const* pass = m_pass->m_data;
        bool changed = false;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                if (data[i][j]) continue;
                changed = true;
                // Eligible only next to a cell with data: look there first.
                bool near = false;
                for (int32_t u = std::max(0, i - 1); u <= std::min(nx - 1, i + 1) && !near; ++u)
                    for (int32_t v = std::max(0, j - 1); v <= std::min(ny - 1, j + 1); ++v)
                        if (data[u][v]) {
                            near = true;
                            break;
                        }
                if (!near) continue;
                float s = 0.0f;
                float w = 0.0f;
                for (int32_t u = std::max(0, i - n); u <= std::min(nx - 1, i + n); ++u)
                    for (int32_t v = std::max(0, j - n); v <= std::min(ny - 1, j + n); ++v) {
                        if (!data[u][v]) continue;
                        float c = (static_cast<float>(n) / static_cast<float>(std::abs(u - i) + 1)) *
                                  (static_cast<float>(n) / static_cast<float>(std::abs(v - j) + 1));
                        if (weighted) c *= weight[u][v];
                        s += c * result[u][v];
                        w += c;
                    }
                pass[i][j] = true;
                result[i][j] = s / w;
                weight[i][j] = 0.01f;
            }
        m_data->copy_from(m_pass);
        if (!changed) break;
    }
    return m_result->clone();
}

std::shared_ptr<Array_Float_2D> Interpolator_Geometry::exponential_grid(const std::vector<double>& xs,
                                                                        const std::vector<double>& ys,
                                                                        const std::vector<double>& values,
                                                                        double length)
{
    if (!m_valid) return empty_grid();
    m_data->fill(true);
    m_pass->fill(true);
    const size_t n = std::min({xs.size(), ys.size(), values.size()});
    for (int32_t i = 0; i < m_nx; ++i) {
        const double cx = m_minX + i * m_binSize;
        for (int32_t j = 0; j < m_ny; ++j) {
            const double cy = m_minY + j * m_binSize;
            double s = 0.0;
            double w = 1e-30;
            for (size_t k = 0; k < n; ++k) {
                const double dx = cx - xs[k];
                const double dy = cy - ys[k];
                const double e = std::exp(-std::sqrt(dx * dx + dy * dy) / length);
                s += e * values[k];
                w += e;
            }
            m_sum->m_data[i][j] = static_cast<float>(s);
            m_weight->m_data[i][j] = static_cast<float>(w);
            m_result->m_data[i][j] = static_cast<float>(s / w);
        }
    }
    return m_result->clone();
}

void Interpolator_Geometry::classify(const std::shared_ptr<Table>& table, const std::shared_ptr<Array_Bool_1D>& use,
                                     const std::string& column, double low, double high, int64_t& accepted,
                                     int64_t& rejected)
{
    if (!table || !use) return;
    const int32_t cv = table->column_add(column, ColumnType::Double);
    const int32_t cr = m_rangeColumn.empty() ? -1 : table->column_add(m_rangeColumn, ColumnType::Double);
    const int32_t ck = table->column_index(Hdr::Killed, -1);
    const int64_t rows = std::min<int64_t>(table->row_count(), static_cast<int64_t>(use->length));
    use->fill(false);
    for (int64_t r = 0; r < rows; ++r) {
        const auto row = static_cast<uint64_t>(r);
        const double v = table->getDouble(row, cv);
        bool ok = low <= v && v <= high && !isKilled(*table, ck, row);
        if (ok && m_rangeInUse) {
            const double q = table->getDouble(row, cr);
            ok = m_rangeLow <= q && q <= m_rangeHigh;
        }
        use->m_data[r] = ok;
        (ok ? accepted : rejected) += 1;
    }
}

void Interpolator_Geometry::add_accepted(const std::shared_ptr<Table>& table,
                                         const std::shared_ptr<Array_Bool_1D>& use, const std::string& column)
{
    if (!table || !use) return;
    const int32_t cv = table->column_add(column, ColumnType::Double);
    const int32_t ce = table->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t cn = table->column_add(Hdr::Northing, ColumnType::Double);
    const int64_t rows = std::min<int64_t>(table->row_count(), static_cast<int64_t>(use->length));
    for (int64_t r = 0; r < rows; ++r) {
        if (!use->m_data[r]) continue;
        const auto row = static_cast<uint64_t>(r);
        add_cell(truncate_index((table->getDouble(row, ce) - m_minX) / m_binSize + 0.5),
                 truncate_index((table->getDouble(row, cn) - m_minY) / m_binSize + 0.5),
                 static_cast<float>(table->getDouble(row, cv)), 1.0f);
    }
}

void Interpolator_Geometry::write_rejected(const std::shared_ptr<Table>& table,
                                           const std::shared_ptr<Array_Bool_1D>& use, const std::string& column)
{
    if (!table || !use) return;
    const int32_t cv = table->column_add(column, ColumnType::Double);
    const int32_t ce = table->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t cn = table->column_add(Hdr::Northing, ColumnType::Double);
    const int64_t rows = std::min<int64_t>(table->row_count(), static_cast<int64_t>(use->length));
    for (int64_t r = 0; r < rows; ++r) {
        if (use->m_data[r]) continue;
        const auto row = static_cast<uint64_t>(r);
        const int32_t i = truncate_index((table->getDouble(row, ce) - m_minX) / m_binSize + 0.5);
        const int32_t j = truncate_index((table->getDouble(row, cn) - m_minY) / m_binSize + 0.5);
        table->putDouble(row, cv, m_result->get(i, j));
    }
}

void Interpolator_Geometry::interpolate(const std::string& column, double low, double high,
                                        const std::string& rangeColumn, double rangeLow, double rangeHigh)
{
    m_rangeColumn = rangeColumn;
    m_rangeLow = rangeLow;
    m_rangeHigh = rangeHigh;
    m_rangeInUse = !rangeColumn.empty() && m_first && m_second && m_first->column_exists(rangeColumn) &&
                   m_second->column_exists(rangeColumn);
    if (!m_valid) {
        std::cout << "Interpolator_Geometry::interpolate NOT VALID" << std::endl;
        return;
    }
    // Flags for every row, also of a table that grew since the construction.
    for (auto [table, use] : {std::make_pair(m_first, &m_useFirst), std::make_pair(m_second, &m_useSecond)})
        if (table && (!*use || (*use)->length < static_cast<uint64_t>(table->row_count())))
            *use = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(table->row_count()));
    m_added = 0;
    m_data->fill(false);
    m_pass->fill(false);
    m_sum->fill(0.0f);
    m_weight->fill(0.0f);
    int64_t accepted = 0;
    int64_t rejected = 0;
    classify(m_first, m_useFirst, column, low, high, accepted, rejected);
    classify(m_second, m_useSecond, column, low, high, accepted, rejected);
    if (accepted == 0 || rejected == 0) return;
    add_accepted(m_first, m_useFirst, column);
    add_accepted(m_second, m_useSecond, column);
    compute(25, true);
    write_rejected(m_first, m_useFirst, column);
    write_rejected(m_second, m_useSecond, column);
}

// ============================================================================
// Interpolator_SparseGeom
// ============================================================================

Interpolator_SparseGeom::Interpolator_SparseGeom(double binSize, const std::shared_ptr<Table>& first,
                                                 const std::shared_ptr<Table>& second)
    : m_first(first), m_second(second), m_binSize(binSize > 0.0 && std::isfinite(binSize) ? binSize : 1.0)
{
    if (first) m_firstView = GeometryTable::create(first);
    if (second) m_secondView = GeometryTable::create(second);
    m_xBounds = std::make_shared<Bounds>();
    m_yBounds = std::make_shared<Bounds>();
    liveBounds({first, second}, m_xBounds, m_yBounds);
    if (m_xBounds->valid && m_yBounds->valid) {
        m_originX = m_xBounds->min - 0.5 * m_binSize;
        m_originY = m_yBounds->min - 0.5 * m_binSize;
        const double fx = std::trunc((m_xBounds->max - m_xBounds->min) / m_binSize) + 2.0;
        const double fy = std::trunc((m_yBounds->max - m_yBounds->min) / m_binSize) + 2.0;
        if (fx * fy <= static_cast<double>(Interpolator_Geometry::kMaxCells)) {
            m_nx = static_cast<int32_t>(fx);
            m_ny = static_cast<int32_t>(fy);
        } else {
            VELMORA_REPORT("Interpolator_SparseGeom extents too large");
        }
    }
    bin_rows(m_firstView, m_firstBins);
    bin_rows(m_secondView, m_secondBins);
}

Interpolator_SparseGeom::Key Interpolator_SparseGeom::cell_of(double x, double y) const
{
    return {truncate_index((x - m_originX) / m_binSize + 0.5), truncate_index((y - m_originY) / m_binSize + 0.5)};
}

void Interpolator_SparseGeom::bin_rows(const std::shared_ptr<GeometryTable>& view,
                                       std::map<Key, std::vector<int32_t>>& bins)
{
    // A table without both coordinates has no place for its rows.
    if (!view || view->m_colEasting < 0 || view->m_colNorthing < 0) return;
    for (int32_t r = 0; r < view->m_rowCount; ++r) {
        if (view->killed(r)) continue;
        bins[cell_of(view->easting(r), view->northing(r))].push_back(r);
    }
}

void Interpolator_SparseGeom::set_column(const std::string& name)
{
    m_column = name;
    m_columnFirst = m_first ? m_first->column_add(name, ColumnType::Double) : -9999;
    m_columnSecond = m_second ? m_second->column_add(name, ColumnType::Double) : -9999;
    if (m_grids.count(name)) return;
    auto interp = Interpolator_EmptyGrid::create(m_nx, m_ny, true);
    const auto addBins = [&](const std::shared_ptr<Table>& table, int32_t column,
                             const std::map<Key, std::vector<int32_t>>& bins) {
        if (!table || column < 0) return;
        for (const auto& [key, rows] : bins)
            for (const int32_t r : rows)
                interp->add(key.first, key.second, table->getFloat(static_cast<uint64_t>(r), column), 1.0f);
    };
    addBins(m_second, m_columnSecond, m_secondBins);
    addBins(m_first, m_columnFirst, m_firstBins);
    m_grids[name] = interp->compute(10, false);
}

std::shared_ptr<Array_Float_2D> Interpolator_SparseGeom::cached_grid(const std::string& name) const
{
    const auto it = m_grids.find(name);
    return it == m_grids.end() ? nullptr : it->second;
}

float Interpolator_SparseGeom::value_at(double x, double y)
{
    if (m_column.empty()) return -9999.0f;
    const auto grid = cached_grid(m_column);
    if (!grid) return -9999.0f;
    const double fx = (x - m_originX) / m_binSize;
    const double fy = (y - m_originY) / m_binSize;
    const float g = grid->interpolate(fx, fy);
    float s = 0.0f;
    float w = 1e-20f;
    if (m_first && m_firstView && m_columnFirst >= 0) {
        const int32_t ci = truncate_index(fx + 0.5);
        const int32_t cj = truncate_index(fy + 0.5);
        const double b2 = m_binSize * m_binSize;
        for (int32_t i = ci - 2; i <= ci + 2; ++i)
            for (int32_t j = cj - 2; j <= cj + 2; ++j) {
                const auto it = m_firstBins.find({i, j});
                if (it == m_firstBins.end()) continue;
                for (const int32_t r : it->second) {
                    const double dx = x - m_firstView->easting(r);
                    const double dy = y - m_firstView->northing(r);
                    const float m = static_cast<float>(std::exp(-16.0 * (dx * dx + dy * dy) / b2));
                    w += m;
                    s += m * m_first->getFloat(static_cast<uint64_t>(r), m_columnFirst);
                }
            }
    }
    return (s + 0.05f * g) / (w + 0.05f);
}

}  // namespace Tarnwick
