/*
 * Averages scattered values into grid cells and fills the cells that received none, once in float
 * with a mask and an optional coarse level, once in double. Adding collects weighted sums per
 * cell; compute divides them into means and then grows outward from the cells with data, pass by
 * pass, with a window that widens up to a limit. Cells filled in one pass feed the next with a
 * small weight. Means and weights stay in the object, so smoothing and sampling to a table work on
 * what the last compute left there. In the float grid, clear() comes before the input of a new
 * fill.
 */
#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators_window.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

// Rows of a table that the polygon rule keeps: usage 1 inside, 2 outside,
// anything else every row.
bool polygonKeeps(Polygon* polygon, int32_t usage, double x, double y)
{
    // A null polygon keeps every row whatever the usage says, so callers need no test of their
    // own.
    if (!polygon || (usage != 1 && usage != 2)) return true;
    const bool inside = polygon->isInside(x, y);
    return usage == 1 ? inside : !inside;
}

// Whether any of the up to eight neighbours of (i, j) holds data (and, with
// an active mask, is active).
inline bool neighbourHasData(bool* const* data, bool* const* active, int32_t i, int32_t j, int32_t nx, int32_t ny)
{
    // The window is cut at the grid edges, so corner cell (0, 0) looks at three neighbours. The
    // cell itself is left out of the test below.
    const int32_t u0 = std::max(0, i - 1);
    const int32_t u1 = std::min(nx - 1, i + 1);
    const int32_t v0 = std::max(0, j - 1);
    const int32_t v1 = std::min(ny - 1, j + 1);
    for (int32_t u = u0; u <= u1; ++u) {
        const bool* d = data[u];
        const bool* a = active ? active[u] : nullptr;
        for (int32_t v = v0; v <= v1; ++v)
            if (d[v] && (!a || a[v]) && (u != i || v != j)) return true;
    }
    return false;
}

}  // namespace

// ============================================================================
// Interpolator_EmptyGrid
// ============================================================================

Interpolator_EmptyGrid::Interpolator_EmptyGrid(int32_t nx, int32_t ny, bool withCoarseLevel)
    : m_nx(std::max(2, nx)), m_ny(std::max(2, ny))
{
    // The arrays use the members, not the arguments, since a side below 2 has been raised to 2.
    // Every later bounds check relies on the same two members.
    m_data = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_pass = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_sum = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    m_weight = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    m_result = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    m_active = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_active->fill(true);
    // Passing false ends the recursion after one extra level. A fine index divided by
    // kCoarseFactor is at most m_nx / kCoarseFactor, so the two spare cells per axis leave a
    // coarse cell for every fine one.
    if (withCoarseLevel)
        m_coarse = std::make_shared<Interpolator_EmptyGrid>(m_nx / kCoarseFactor + 2, m_ny / kCoarseFactor + 2, false);
}

std::shared_ptr<Interpolator_EmptyGrid> Interpolator_EmptyGrid::create(int32_t nx, int32_t ny, bool withCoarseLevel)
{
    return std::make_shared<Interpolator_EmptyGrid>(nx, ny, withCoarseLevel);
}

void Interpolator_EmptyGrid::add(int32_t i, int32_t j, float value, float weight)
{
    // A zero or negative weight counts as 0.01, so a cell marked as holding data has a positive
    // weight for compute to divide by.
    const float w = std::max(0.01f, weight);
    for (Interpolator_EmptyGrid* level = this; level; level = level->m_coarse.get()) {
        // The fine level is tested before any division, which would otherwise round a small
        // negative index to 0 and let it into the coarse grid. A rejected value is not counted in
        // m_added.
        if (i < 0 || i >= level->m_nx || j < 0 || j >= level->m_ny) return;
        level->m_data->m_data[i][j] = true;
        level->m_sum->m_data[i][j] += w * value;
        level->m_weight->m_data[i][j] += w;
        ++level->m_added;
        // The same value goes on to the coarse level at the reduced index, so the two levels fill
        // up together and compute needs no separate step to build the coarse sums.
        i /= kCoarseFactor;
        j /= kCoarseFactor;
    }
}

bool Interpolator_EmptyGrid::bin(double x, double y, double x0, double y0, double cellSize, int32_t& i,
                                 int32_t& j) const
{
    // Adding one half before truncation picks the nearest node, with nodes at x0 + i * cellSize.
    // For x0 = 100, cellSize = 10 and x = 126 this gives 2.6 + 0.5 = 3.1, hence i = 3.
    i = truncate_index((x - x0) / cellSize + 0.5);
    j = truncate_index((y - y0) / cellSize + 0.5);
    return i >= 0 && i < m_nx && j >= 0 && j < m_ny;
}

void Interpolator_EmptyGrid::addRows(const std::shared_ptr<Table>& table, const std::string& column,
                                     const std::shared_ptr<Polygon>& polygon, int32_t usage, double x0, double y0,
                                     double cellSize, bool print)
{
    if (!table) return;
    const int32_t colX = table->column_index(Hdr::Easting, -1);
    const int32_t colY = table->column_index(Hdr::Northing, -1);
    const int32_t colValue = table->column_index(column, -1);
    const int32_t colKilled = table->column_index(Hdr::Killed, -1);
    // All four columns are required; if one is missing the grid stays as it was and nothing is
    // printed.
    if (colX < 0 || colY < 0 || colValue < 0 || colKilled < 0) return;
    // polygonKeeps would ignore the usage without a polygon anyway; setting it to 0 makes the
    // printed line show that no polygon rule applied.
    if (!polygon) usage = 0;
    const int64_t rows = table->row_count();
    int64_t live = 0;
    for (int64_t row = 0; row < rows; ++row) {
        if (table->getInt32(row, colKilled) != 0) continue;
        // Counted before the polygon and bounds tests, so num1 is the number of rows not killed,
        // which can be larger than the number added.
        ++live;
        const double x = table->getDouble(row, colX);
        const double y = table->getDouble(row, colY);
        if (!polygonKeeps(polygon.get(), usage, x, y)) continue;
        int32_t i = 0;
        int32_t j = 0;
        if (bin(x, y, x0, y0, cellSize, i, j)) add(i, j, table->getFloat(row, colValue), 1.0f);
    }
    if (print)
        std::cout << "Interpolator_EmptyGrid::addTable " << " num1 " << live << " num2 " << rows << " polygon_usage "
                  << usage << std::endl;
}

void Interpolator_EmptyGrid::addTable(const std::shared_ptr<Table>& table, const std::string& column,
                                      const std::shared_ptr<Polygon>& polygon, int32_t usage)
{
    // The geometry comes from MinX, MinY and Size, which must hold the wanted origin and cell size
    // before the call.
    addRows(table, column, polygon, usage, MinX, MinY, Size, true);
}

void Interpolator_EmptyGrid::add_points(const std::shared_ptr<Table>& table, const std::string& column, double x0,
                                        double y0, double cellSize)
{
    addRows(table, column, nullptr, 0, x0, y0, cellSize, false);
}

void Interpolator_EmptyGrid::add_model_grid_nodes(const std::shared_ptr<Table>& table,
                                                  const std::shared_ptr<ModelGrid>& grid, const std::string& column)
{
    if (!table || !grid) return;
    const int32_t colValue = table->column_index(column, -1);
    if (colValue < 0) return;
    const GeometryTable view(table);
    for (int32_t row = 0; row < view.m_rowCount; ++row) {
        // The cell is read from grid->location() right after the to_grid call it belongs to, so no
        // other conversion on the same grid may come between the two.
        if (!grid->to_grid(view.easting(row), view.northing(row))) continue;
        add(grid->location().rx, grid->location().ry, table->getFloat(row, colValue), 1.0f);
    }
}

void Interpolator_EmptyGrid::add_model_grid_nodes_clamped(const std::shared_ptr<Table>& table,
                                                          const std::shared_ptr<ModelGrid>& grid,
                                                          const std::string& column, float defaultValue, float low,
                                                          float high)
{
    if (!table || !grid) return;
    const int32_t colValue = table->column_index(column, -1);
    const GeometryTable view(table);
    for (int32_t row = 0; row < view.m_rowCount; ++row) {
        if (!grid->to_grid(view.easting(row), view.northing(row))) continue;
        // Unlike add_model_grid_nodes, a missing column does not end the call: every row then adds
        // defaultValue. The limits apply to the default too, so a default of 12 with limits 0 and
        // 10 adds 10. If low exceeds high, high wins because it is applied last.
        float v = colValue >= 0 ? table->getFloat(row, colValue) : defaultValue;
        v = std::max(v, low);
        v = std::min(v, high);
        add(grid->location().rx, grid->location().ry, v, 1.0f);
    }
}

void Interpolator_EmptyGrid::clear()
{
    // Each level is emptied, since add writes to each of them. The mask and m_result are left
    // alone; compute overwrites results just for the cells it seeds or fills.
    for (Interpolator_EmptyGrid* level = this; level; level = level->m_coarse.get()) {
        level->m_added = 0;
        level->m_data->fill(false);
        level->m_pass->fill(false);
        level->m_sum->fill(0.0f);
        level->m_weight->fill(0.0f);
    }
}

void Interpolator_EmptyGrid::set_mask(const std::shared_ptr<Array_Bool_2D>& mask)
{
    // A null mask or one of another size is ignored and the mask in force stays. The copy keeps
    // later changes to the caller's array out of this grid. The coarse level does not receive the
    // mask.
    if (!mask || mask->length1 != m_nx || mask->length2 != m_ny) return;
    m_active = mask->clone();
}

std::shared_ptr<Array_Float_2D> Interpolator_EmptyGrid::compute(int32_t maxRadius, bool weighted)
{
    // With nothing added there is nothing to grow from: the sums are returned, and m_result and
    // SeedMask keep their earlier contents.
    if (m_added < 1) return m_sum->clone();
    std::shared_ptr<Array_Float_2D> coarse;
    // The coarse level has no coarser one behind it, so its own passes run until they can fill
    // nothing more. Its result is needed here only if the fine passes leave cells empty.
    if (m_coarse) coarse = m_coarse->compute(2, true);
    // Taken before the passes start, because they mark filled cells in m_data and the added cells
    // could no longer be told apart.
    SeedMask = m_data->clone();

    const int32_t nx = m_nx;
    const int32_t ny = m_ny;
    // A window must reach the neighbours that make a cell eligible.
    const int32_t radiusLimit = std::max(1, maxRadius);
    // RatioX stretches the window along i only: with n = 3 and RatioX = 2 it reaches 6 cells along
    // i and 3 along j.
    const int32_t ratio = std::max(1, RatioX);
    bool* const* active = m_active->m_data;
    float* const* sum = m_sum->m_data;
    float* const* weight = m_weight->m_data;
    float* const* result = m_result->m_data;

    // The sources of a pass as flat grids: the factor each contributes by
    // (its weight, or 1 unweighted; 0 for a cell that is no source) and its
    // value (0 for no source). A source is an active cell holding data.
    const size_t cells = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    std::vector<float> sourceFactor(cells, 0.0f);
    std::vector<float> sourceValue(cells, 0.0f);

    bool anySeed = false;
    float minWeight = 0.0f;
    {
        bool* const* data = m_data->m_data;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                if (!active[i][j] || !data[i][j]) continue;
                // The weighted mean of what was added: value 4 with weight 1 and value 10 with
                // weight 2 give 24 / 3 = 8.
                result[i][j] = sum[i][j] / weight[i][j];
                // The first seed replaces the starting 0, which would otherwise win every
                // comparison.
                minWeight = anySeed ? std::min(minWeight, weight[i][j]) : weight[i][j];
                anySeed = true;
                const size_t c = static_cast<size_t>(i) * ny + j;
                sourceFactor[c] = weighted ? weight[i][j] : 1.0f;
                sourceValue[c] = result[i][j];
            }
    }
    // The floor takes effect when no active cell holds data and minWeight is still 0.
    minWeight = std::max(minWeight, 0.001f);
    // Filled cells weigh a tenth of the weakest seed, so estimates yield to added values in a
    // weighted fill and in smooth(). Seed weights 1 and 3 give 0.1.
    const float fillWeight = 0.1f * minWeight;

    const auto fillFromCoarse = [&]() {
        // Fetched inside the lambda because the passes swap m_data with m_pass, and a pointer
        // taken earlier could belong to the wrong array.
        bool* const* data = m_data->m_data;
        const int32_t cx = coarse->length1 - 1;
        const int32_t cy = coarse->length2 - 1;
        // Only m_result is written here. The cells are not marked as data and their weight is not
        // set, so smooth() does not treat them like cells filled by a pass.
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j)
                if (active[i][j] && !data[i][j])
                    result[i][j] = coarse->m_data[std::min(cx, i / kCoarseFactor)][std::min(cy, j / kCoarseFactor)];
    };

    std::vector<float> kernel;
    std::vector<size_t> filled;
    int32_t n = 2;
    for (int32_t p = 1;; ++p) {
        // With a coarse level the fine passes are limited in number and the remaining gaps take
        // coarse values. Without one the loop ends when no active cell is empty or a pass fills
        // nothing.
        if (p > kPassesBeforeCoarse && coarse) {
            fillFromCoarse();
            break;
        }
        // n starts at 2 and grows before use: a limit of 5 gives windows of 3, 4, 5, 5 and so on,
        // while a limit of 1 gives 1 in each pass.
        n = std::min(radiusLimit, n + 1);
        const int32_t reachU = n * ratio;
        EmptyGridWindow::weights(kernel, n, reachU);
        // New marks go to m_pass while neighbours are tested against m_data. Marking in m_data
        // directly would let a value run along the scan direction within a single pass.
        m_pass->copy_from(m_data);
        bool* const* data = m_data->m_data;
        bool* const* pass = m_pass->m_data;
        bool changed = false;
        filled.clear();
        for (int32_t i = 0; i < nx; ++i) {
            const bool* dataRow = data[i];
            const bool* activeRow = active[i];
            for (int32_t j = 0; j < ny; ++j) {
                if (!activeRow[j] || dataRow[j]) continue;
                // Set for any active empty cell, even one that cannot be filled yet, so an
                // unchanged pass means that no active cell is empty.
                changed = true;
                if (!neighbourHasData(data, active, i, j, nx, ny)) continue;
                pass[i][j] = true;
                result[i][j] = EmptyGridWindow::mean(i, j, nx, ny, reachU, n, kernel.data(), sourceFactor.data(),
                                                     sourceValue.data());
                // Writing weights and results during the pass does not disturb it, because the
                // window mean is given the flat source arrays, and those are updated after the
                // scan.
                weight[i][j] = fillWeight;
                filled.push_back(static_cast<size_t>(i) * ny + j);
            }
        }
        // The marks of this pass become current. The raw pointers data and pass now refer to
        // swapped arrays, so they are fetched again at the top of each pass.
        std::swap(m_data, m_pass);
        // Cells filled in this pass are sources from the next one on.
        for (const size_t c : filled) {
            // The flat index splits back into row and column: with ny = 10, c = 37 is cell (3, 7).
            sourceFactor[c] = weighted ? fillWeight : 1.0f;
            sourceValue[c] = result[c / ny][c % ny];
        }
        if (!changed) break;
        // Cells cut off from every value (by the active mask) never fill: the
        // passes left would change nothing, so go straight to the end.
        if (filled.empty()) {
            if (coarse) fillFromCoarse();
            break;
        }
    }
    return m_result->clone();
}

std::shared_ptr<Array_Float_2D> Interpolator_EmptyGrid::compute_model_grid(const std::shared_ptr<ModelGrid>& grid,
                                                                           const std::string& column,
                                                                           const std::shared_ptr<Table>& shots,
                                                                           const std::shared_ptr<Table>& stations,
                                                                           int32_t maxRadius)
{
    // Shots and stations are summed into the same cells, so a cell hit by both holds their joint
    // mean. Clearing first keeps the values of an earlier call out of it.
    clear();
    add_model_grid_nodes(shots, grid, column);
    add_model_grid_nodes(stations, grid, column);
    return compute(maxRadius, false);
}

std::shared_ptr<Array_Float_2D> Interpolator_EmptyGrid::smooth(int32_t halfWidth)
{
    // Starting from a copy lets inactive cells keep their result, and m_result itself stays
    // unsmoothed, so smoothing can be repeated with another width.
    auto out = m_result->clone();
    const int32_t h = std::max(0, halfWidth);
    const int32_t nx = m_nx;
    const int32_t ny = m_ny;
    // The window sums separate into sums along j, then along i.
    std::vector<double> rowProduct(static_cast<size_t>(nx) * ny);
    std::vector<double> rowWeight(static_cast<size_t>(nx) * ny);
    // The first sweep stores sums along j for every cell, inactive ones included, since windows of
    // active cells reach over them. With h = 5 a cell takes 11 + 11 steps instead of 121.
    for (int32_t i = 0; i < nx; ++i) {
        const float* r = m_result->m_data[i];
        const float* g = m_weight->m_data[i];
        for (int32_t j = 0; j < ny; ++j) {
            double sp = 0.0;
            double sw = 0.0;
            for (int32_t v = std::max(0, j - h); v <= std::min(ny - 1, j + h); ++v) {
                sp += static_cast<double>(g[v]) * r[v];
                sw += g[v];
            }
            rowProduct[static_cast<size_t>(i) * ny + j] = sp;
            rowWeight[static_cast<size_t>(i) * ny + j] = sw;
        }
    }
    for (int32_t i = 0; i < nx; ++i) {
        const int32_t u0 = std::max(0, i - h);
        const int32_t u1 = std::min(nx - 1, i + h);
        for (int32_t j = 0; j < ny; ++j) {
            if (!m_active->m_data[i][j]) continue;
            double sp = 0.0;
            double sw = 0.0;
            for (int32_t u = u0; u <= u1; ++u) {
                sp += rowProduct[static_cast<size_t>(u) * ny + j];
                sw += rowWeight[static_cast<size_t>(u) * ny + j];
            }
            // The tiny constant avoids 0 / 0: a window whose weights are all zero gives 0.
            out->m_data[i][j] = static_cast<float>(sp / (1e-20 + sw));
        }
    }
    return out;
}

void Interpolator_EmptyGrid::sample_to_table(const std::shared_ptr<Table>& table, const std::string& column,
                                             double x0, double y0, double cellSize)
{
    if (!table) return;
    const int32_t colX = table->column_index(Hdr::Easting, -1);
    const int32_t colY = table->column_index(Hdr::Northing, -1);
    const int32_t colKilled = table->column_index(Hdr::Killed, -1);
    if (colX < 0 || colY < 0 || colKilled < 0) return;
    // The column is added only after the required ones are found, so a table without coordinates
    // is not changed. Killed rows and rows off the grid get no value written.
    const int32_t colValue = table->column_add(column, ColumnType::Double);
    const int64_t rows = table->row_count();
    for (int64_t row = 0; row < rows; ++row) {
        if (table->getInt32(row, colKilled) != 0) continue;
        int32_t i = 0;
        int32_t j = 0;
        if (!bin(table->getDouble(row, colX), table->getDouble(row, colY), x0, y0, cellSize, i, j)) continue;
        table->putDouble(row, colValue, m_result->m_data[i][j]);
    }
}

void Interpolator_EmptyGrid::sample_to_table_polygon(const std::shared_ptr<Table>& table, const std::string& column,
                                                     const std::shared_ptr<Polygon>& polygon, int32_t usage)
{
    if (!table) return;
    const int32_t colX = table->column_index(Hdr::Easting, -1);
    const int32_t colY = table->column_index(Hdr::Northing, -1);
    const int32_t colValue = table->column_index(column, -1);
    const int32_t colKilled = table->column_index(Hdr::Killed, -1);
    // Here the target column must already exist. Rows the polygon rule drops keep their old value,
    // so calls with different polygons can fill one column piece by piece.
    if (colX < 0 || colY < 0 || colValue < 0 || colKilled < 0) return;
    const int64_t rows = table->row_count();
    for (int64_t row = 0; row < rows; ++row) {
        if (table->getInt32(row, colKilled) != 0) continue;
        const double x = table->getDouble(row, colX);
        const double y = table->getDouble(row, colY);
        if (!polygonKeeps(polygon.get(), usage, x, y)) continue;
        int32_t i = 0;
        int32_t j = 0;
        if (!bin(x, y, MinX, MinY, Size, i, j)) continue;
        table->putDouble(row, colValue, m_result->get(i, j));
    }
}

void Interpolator_EmptyGrid::run_fill_job(Interpolator_EmptyGrid* self)
{
    // Radius and weighting are read from the object, so they must be set before the job runs. The
    // returned copy is dropped; the result stays in m_result.
    if (self) self->compute(self->FillRadius, self->FillWeighted);
}

void Interpolator_EmptyGrid::run_fill_smooth_job(Interpolator_EmptyGrid* self)
{
    if (!self) return;
    self->SmoothJobResult = self->compute(self->SmoothJobRadius, self->SmoothJobWeighted);
    // smooth() reads the results and weights that compute has just left, so the order matters. A
    // half width below 1 keeps the plain fill.
    if (self->SmoothJobHalfWidth >= 1) self->SmoothJobResult = self->smooth(self->SmoothJobHalfWidth);
}

// ============================================================================
// Interpolator_EmptyGrid_Double
// ============================================================================

Interpolator_EmptyGrid_Double::Interpolator_EmptyGrid_Double(int32_t nx, int32_t ny)
    : m_nx(std::max(10, nx)), m_ny(std::max(10, ny))
{
    // Sides below 10 are raised to 10, so the members and not the arguments give the real size.
    m_data = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_pass = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_sum = std::make_shared<Array_Double_2D>(m_nx, m_ny);
    m_weight = std::make_shared<Array_Double_2D>(m_nx, m_ny);
    m_result = std::make_shared<Array_Double_2D>(m_nx, m_ny);
}

void Interpolator_EmptyGrid_Double::add(int32_t i, int32_t j, double value, double weight)
{
    if (i < 0 || i >= m_nx || j < 0 || j >= m_ny) return;
    // The floor of 1e-6 lies above the 1e-8 that compute asks of a source, so every cell added
    // here qualifies.
    const double w = std::max(1e-6, weight);
    m_data->m_data[i][j] = true;
    m_sum->m_data[i][j] += w * value;
    m_weight->m_data[i][j] += w;
    ++m_added;
}

std::shared_ptr<Array_Double_2D> Interpolator_EmptyGrid_Double::compute(int32_t maxRadius, bool weighted)
{
    // Stays false on both early returns, which is how compute_smoothed tells a finished fill from
    // plain sums.
    m_computed = false;
    if (m_added < 1) return m_sum->clone();
    SeedMask = m_data->clone();
    const int32_t nx = m_nx;
    const int32_t ny = m_ny;
    double* const* sum = m_sum->m_data;
    double* const* weight = m_weight->m_data;
    double* const* result = m_result->m_data;

    bool anySource = false;
    double minWeight = 1e40;
    {
        bool* const* data = m_data->m_data;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                if (data[i][j] && weight[i][j] > 1e-8) {
                    result[i][j] = sum[i][j] / weight[i][j];
                    minWeight = std::min(minWeight, weight[i][j]);
                    anySource = true;
                } else {
                    // A marked cell with next to no weight is turned back into an empty one and
                    // gets filled like the others.
                    data[i][j] = false;
                }
            }
    }
    if (!anySource) return m_sum->clone();
    // Three tenths of the weakest source: weights 2 and 5 give filled cells 0.6.
    const double fillWeight = 0.3 * minWeight;
    const int32_t radiusLimit = std::max(1, maxRadius);

    // Pass n fills the cells without data next to a cell with data (the
    // front), each from the data cells within n of it as they stood when the
    // pass began; the front then moves to the cells next to those filled. A
    // pass visits only its front, so a long grid filled from far apart
    // points takes as many passes as before but no sweep over every cell per
    // pass. m_pass marks the cells that were put on a front.
    bool* const* data = m_data->m_data;
    bool* const* queued = m_pass->m_data;
    m_pass->fill(false);
    std::vector<std::pair<int32_t, int32_t>> front;
    std::vector<std::pair<int32_t, int32_t>> next;
    int64_t empty = 0;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (data[i][j]) continue;
            // Counts every cell without data, not just those on the front, so the loop below can
            // stop as soon as the grid is full.
            ++empty;
            if (!neighbourHasData(data, nullptr, i, j, nx, ny)) continue;
            queued[i][j] = true;
            front.emplace_back(i, j);
        }
    std::vector<double> filledResult;
    // n / (|d| + 1) for the offsets d = 0 .. n of the pass's window.
    std::vector<float> factor;
    int32_t n = 0;
    while (empty > 0 && !front.empty()) {
        // n starts at 0, so a limit of 3 gives windows of 1, 2, 3, 3 and so on.
        n = std::min(radiusLimit, n + 1);
        factor.resize(static_cast<size_t>(n) + 1);
        // For n = 2 the factors are 2, 1 and 2/3, so a source directly beside the cell counts 2 *
        // 1 = 2 and a diagonal one 1 * 1 = 1. The common scale n cancels in s / w.
        for (int32_t d = 0; d <= n; ++d)
            factor[static_cast<size_t>(d)] = static_cast<float>(n) / static_cast<float>(d + 1);
        filledResult.resize(front.size());
        for (size_t k = 0; k < front.size(); ++k) {
            const auto [i, j] = front[k];
            float s = 0.0f;
            float w = 0.0f;
            for (int32_t u = std::max(0, i - n); u <= std::min(nx - 1, i + n); ++u) {
                const bool* row = data[u];
                const float fu = factor[static_cast<size_t>(std::abs(u - i))];
                for (int32_t v = std::max(0, j - n); v <= std::min(ny - 1, j + n); ++v) {
                    if (!row[v]) continue;
                    float c = fu * factor[static_cast<size_t>(std::abs(v - j))];
                    if (weighted) c *= static_cast<float>(weight[u][v]);
                    s += c * static_cast<float>(result[u][v]);
                    w += c;
                }
            }
            // A front cell has a data cell next to it and n is at least 1, so the window holds at
            // least one source to divide by.
            filledResult[k] = s / w;
        }
        next.clear();
        // Cells are marked only once the whole front is computed, so a value does not depend on
        // its cell's place in the front.
        for (size_t k = 0; k < front.size(); ++k) {
            const auto [i, j] = front[k];
            data[i][j] = true;
            result[i][j] = filledResult[k];
            weight[i][j] = fillWeight;
        }
        // Exact because the queued marks let a cell onto a front only once.
        empty -= static_cast<int64_t>(front.size());
        for (const auto& [i, j] : front)
            for (int32_t u = std::max(0, i - 1); u <= std::min(nx - 1, i + 1); ++u)
                for (int32_t v = std::max(0, j - 1); v <= std::min(ny - 1, j + 1); ++v) {
                    // Two filled cells often share an empty neighbour; the mark set by the first
                    // keeps the second from adding it again.
                    if (data[u][v] || queued[u][v]) continue;
                    queued[u][v] = true;
                    next.emplace_back(u, v);
                }
        std::swap(front, next);
    }
    m_computed = true;
    return m_result->clone();
}

std::shared_ptr<Array_Double_2D> Interpolator_EmptyGrid_Double::compute_smoothed(int32_t smoothHalfWidth,
                                                                                 int32_t maxRadius, bool weighted)
{
    auto out = compute(maxRadius, weighted);
    // Without a finished fill the plain sums go back unsmoothed.
    if (!m_computed) return out;
    if (!weighted) {
        out->smooth(smoothHalfWidth);
        return out;
    }
    // m_sum now holds the filled means and the collected sums are gone, so adding further values
    // to this fill would mix the two.
    m_sum->copy_from(m_result);
    const int32_t h = std::max(0, smoothHalfWidth);
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_ny; ++j) {
            double sp = 0.0;
            double sw = 0.0;
            // The window reads m_sum and writes to out, so cells already smoothed do not feed
            // their neighbours. Filled cells take part with their reduced weight, which lets the
            // added values dominate.
            for (int32_t u = std::max(0, i - h); u <= std::min(m_nx - 1, i + h); ++u)
                for (int32_t v = std::max(0, j - h); v <= std::min(m_ny - 1, j + h); ++v) {
                    sp += m_weight->m_data[u][v] * m_sum->m_data[u][v];
                    sw += m_weight->m_data[u][v];
                }
            out->m_data[i][j] = sp / (1e-10 + sw);
        }
    return out;
}

}  // namespace Tarnwick
