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
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/interpolators";

// A negative column index means that the table has no such column, and its rows then count as
// live.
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

// Grid index of one cell, i along x and j along y; compute() keeps its rings as lists of these.
struct FillCell {
    int32_t i;
    int32_t j;
};

// Number of cells that fourCells() in compute() sums side by side; it also sizes the group
// collected for it.
constexpr size_t kLanes = 4;

// Cells the rings did not reach take the value of a nearest filled cell
// (chessboard distance; on a tie the first found): the two raster sweeps of
// a distance transform. Cells reached by a ring but left empty (`reached`
// without data) neither take nor pass on a value. A cell without data has
// weight 0 until it is filled, so its weight cell holds its distance
// meanwhile (the bits of an int32, through memcpy).
void fillFromNearest(bool** data, bool* const* reached, float** result, float** weight, int32_t nx, int32_t ny)
{
    // Left empty for good, or not reached yet: +1 never comes below it.
    constexpr int32_t kFar = std::numeric_limits<int32_t>::max() - 1;
    // While the sweeps run, the weight of a cell without data is a bit pattern and must not enter
    // float arithmetic. finish() turns it back into a real weight.
    const auto distanceOf = [](const float& cell) {
        int32_t d = 0;
        std::memcpy(&d, &cell, sizeof d);
        return d;
    };
    const auto setDistance = [](float& cell, int32_t d) { std::memcpy(&cell, &d, sizeof d); };
    // One sweep: each open cell of row i looks at the row before (`step`
    // back) and at the cell before it along the row. The first sweep starts
    // every cell without data at kFar.
    const auto sweep = [&](int32_t i, int32_t step) {
        const bool forward = step > 0;
        // The row a sweep starts with (0 going forward, nx - 1 going back) has no row before it,
        // so its cells look along their own row only.
        const bool first = i - step < 0 || i - step >= nx;
        const bool* hereData = data[i];
        const bool* done = reached[i];
        float* hereWeight = weight[i];
        float* hereValue = result[i];
        const bool* beforeData = first ? nullptr : data[i - step];
        const float* beforeWeight = first ? nullptr : weight[i - step];
        const float* beforeValue = first ? nullptr : result[i - step];
        // A cell with data counts as distance 0, any other passes on its stored distance plus 1.
        // The strict comparison is what keeps the first found on a tie.
        const auto look = [&](const bool* fromData, const float* fromWeight, const float* fromValue, int32_t at,
                              int32_t& d, float& v) {
            const int32_t from = fromData[at] ? 0 : distanceOf(fromWeight[at]);
            if (from + 1 < d) {
                d = from + 1;
                v = fromValue[at];
            }
        };
        for (int32_t j = forward ? 0 : ny - 1; j >= 0 && j < ny; j += step) {
            if (hereData[j]) continue;
            if (done[j]) {
                // The untouched weight 0 would read as distance 0, as if the cell held data, so
                // the forward sweep must overwrite it. The backward sweep finds kFar already in
                // place.
                if (forward) setDistance(hereWeight[j], kFar);
                continue;
            }
            // The forward sweep cannot use the stored weight yet, while the backward sweep has to
            // improve on the distance that the forward one left there.
            int32_t d = forward ? kFar : distanceOf(hereWeight[j]);
            float v = hereValue[j];
            const int32_t back = j - step;
            const int32_t ahead = j + step;
            const bool hasBack = back >= 0 && back < ny;
            // Three neighbours in the row before and one along the row make half of the eight; the
            // sweep in the other direction sees the other half. With data at j = 0 alone, cells 1
            // and 2 of that row get distances 1 and 2.
            if (beforeData) {
                if (hasBack) look(beforeData, beforeWeight, beforeValue, back, d, v);
                look(beforeData, beforeWeight, beforeValue, j, d, v);
                if (ahead >= 0 && ahead < ny) look(beforeData, beforeWeight, beforeValue, ahead, d, v);
            }
            if (hasBack) look(hereData, hereWeight, hereValue, back, d, v);
            setDistance(hereWeight[j], d);
            hereValue[j] = v;
        }
    };
    // A row is final once the second sweep has passed the row after it.
    const auto finish = [&](int32_t i) {
        // Sets the flag of a filled cell and gives it the small weight that ring cells have. Doing
        // this to a row that a sweep still reads would make its filled cells look like distance 0.
        for (int32_t j = 0; j < ny; ++j) {
            if (data[i][j]) continue;
            const bool filled = !reached[i][j] && distanceOf(weight[i][j]) != kFar;
            weight[i][j] = filled ? 0.01f : 0.0f;
            data[i][j] = filled;
        }
    };
    // The forward sweep must cover the whole grid before the backward one starts, since that one
    // continues from its distances.
    for (int32_t i = 0; i < nx; ++i) sweep(i, 1);
    for (int32_t i = nx - 1; i >= 0; --i) {
        sweep(i, -1);
        if (i + 1 < nx) finish(i + 1);
    }
    // Row 0 has no row after it in the backward sweep, so the loop above leaves it unfinished.
    finish(0);
}

}  // namespace

// ============================================================================
// Interpolator_Geometry
// ============================================================================

Interpolator_Geometry::Interpolator_Geometry(double binSize, const std::shared_ptr<Table>& first,
                                             const std::shared_ptr<Table>& second)
    : m_binSize(binSize > 0.0 && std::isfinite(binSize) ? binSize : 1.0), m_first(first), m_second(second)
{
    // The grid covers both tables together, so that rows of one can later fill gaps in the other.
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    liveBounds({first, second}, x, y);
    setup(x, y, 0);
    // Without usable bounds m_valid stays unset, and the methods that work on the grid return
    // early on it.
    if (!m_valid) return;
    m_useFirst = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(first ? first->row_count() : 0));
    m_useSecond = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(second ? second->row_count() : 0));
}

Interpolator_Geometry::Interpolator_Geometry(double binSize, const std::shared_ptr<Bounds>& xBounds,
                                             const std::shared_ptr<Bounds>& yBounds)
    : m_binSize(binSize > 0.0 && std::isfinite(binSize) ? binSize : 1.0)
{
    // No tables are attached here, so interpolate() finds no rows. Data comes in through add() and
    // add_cell(), or with the points given to exponential_grid().
    setup(xBounds, yBounds, 1);
}

// Lays cells over the bounds with a margin of three cells on each side. For x from 0 to 100 and
// cells of 10, MinX is -30 and MaxX is 130, which makes 16 cells, or 17 with extra = 1.
void Interpolator_Geometry::setup(const std::shared_ptr<Bounds>& bx, const std::shared_ptr<Bounds>& by,
                                  int32_t extra)
{
    // Testing the difference catches infinite bounds, bounds that are no numbers and an extent
    // that overflows, all in one go.
    if (!bx || !by || !bx->valid || !by->valid || !std::isfinite(bx->max - bx->min) ||
        !std::isfinite(by->max - by->min)) {
        std::cout << "Interpolator_Geometry::Interpolator_Geometry NOT VALID" << std::endl;
        return;
    }
    // Has to run again after each change of m_binSize, because the margin is measured in cells and
    // moves the origin.
    const auto place = [&] {
        MinX = bx->min - 3.0 * m_binSize;
        MaxX = bx->max + 3.0 * m_binSize;
        MinY = by->min - 3.0 * m_binSize;
        MaxY = by->max + 3.0 * m_binSize;
        m_nx = std::max(1, truncate_index((MaxX - MinX) / m_binSize) + extra);
        m_ny = std::max(1, truncate_index((MaxY - MinY) / m_binSize) + extra);
    };
    place();
    // Coordinates far apart would ask for more cells than memory holds: the
    // cells grow until the grid fits.
    if (static_cast<int64_t>(m_nx) * m_ny > kMaxCells) {
        const double requested = m_binSize;
        while (static_cast<int64_t>(m_nx) * m_ny > kMaxCells) {
            // The square root spreads the excess over both directions: four times too many cells
            // doubles the cell size. The factor of at least 1.1 guarantees progress when the count
            // is just above the limit.
            m_binSize *= std::max(1.1, std::sqrt(static_cast<double>(m_nx) * m_ny / kMaxCells));
            place();
        }
        VELMORA_REPORT("Interpolator_Geometry: cells of " + std::to_string(requested) + " too many; cell size " +
                       std::to_string(m_binSize));
    }
    m_valid = true;
    m_data = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_pass = std::make_shared<Array_Bool_2D>(m_nx, m_ny);
    m_sum = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    m_weight = std::make_shared<Array_Float_2D>(m_nx, m_ny);
    m_result = std::make_shared<Array_Float_2D>(m_nx, m_ny);
}

// Several values in one cell make a weighted mean: 10 with weight 1 and 20 with weight 3 leave sum
// 70 and weight 4, which compute() turns into 17.5. The lower limit on the weight keeps that
// division away from 0.
void Interpolator_Geometry::add_cell(int32_t i, int32_t j, float value, float weight)
{
    if (!m_valid || i < 0 || j < 0 || i >= m_nx || j >= m_ny) return;
    const float w = std::max(weight, 0.01f);
    m_data->m_data[i][j] = true;
    m_sum->m_data[i][j] += value * w;
    m_weight->m_data[i][j] += w;
    ++m_added;
}

void Interpolator_Geometry::add(double x, double y, float value, float weight)
{
    // The negated comparisons also refuse coordinates that are no numbers. Points just below the
    // minimum must stop here, as truncation towards zero would put them into cell 0.
    if (!m_valid || !(x > MinX) || !(y > MinY)) return;
    // Adding 0.5 rounds to the nearest cell centre, which lies at MinX + i * m_binSize. With MinX
    // = -30 and cells of 10, x = 4 gives 3.9 and so cell 3, centred on 0.
    add_cell(truncate_index((x - MinX) / m_binSize + 0.5), truncate_index((y - MinY) / m_binSize + 0.5), value,
             weight);
}

// Fills the empty cells outwards from the data and returns a copy of the result. Filled cells are
// entered in m_data and m_weight but not in m_sum, so a further run on the same object needs the
// arrays cleared first, as interpolate() does.
std::shared_ptr<Array_Float_2D> Interpolator_Geometry::compute(int32_t maxRadius, bool weighted, int64_t maxWork)
{
    if (!m_valid) return nullptr;
    // Without data there is no ring to start from.
    if (m_added == 0) return m_sum->clone();
    bool** data = m_data->m_data;
    // Cells taken up by a ring already: filled, or left empty for good.
    bool** reached = m_pass->m_data;
    float** sum = m_sum->m_data;
    float** weight = m_weight->m_data;
    float** result = m_result->m_data;
    std::vector<FillCell> ring;
    for (int32_t i = 0; i < m_nx; ++i)
        for (int32_t j = 0; j < m_ny; ++j) {
            // The data cells form ring 0, from which the first ring of empty cells grows.
            reached[i][j] = data[i][j];
            if (!data[i][j]) continue;
            result[i][j] = sum[i][j] / weight[i][j];
            ring.push_back({i, j});
        }
    // Ring d holds the empty cells d cells (in both directions at most) from
    // the nearest data; they are filled from the data and the rings inside
    // them, each ring in one go. A window must reach the neighbours that
    // make a cell eligible.
    const int32_t limit = std::max(1, maxRadius);
    std::vector<FillCell> next;
    std::vector<float> values;
    std::vector<char> filled;
    std::vector<float> reach;
    bool unreached = false;
    int64_t work = 0;
    const int64_t cells = static_cast<int64_t>(m_nx) * m_ny;
    // A negative maxWork selects the default: no limit for a grid of up to kFillWholeCells cells,
    // kFillWork for a larger one.
    if (maxWork < 0) maxWork = cells <= kFillWholeCells ? std::numeric_limits<int64_t>::max() : kFillWork;
    for (int32_t d = 1; !ring.empty(); ++d) {
        next.clear();
        // The next ring is made of the unreached ones among the eight neighbours of the last ring.
        // Marking a cell at once keeps it from being listed twice when several ring cells touch
        // it.
        for (const FillCell& c : ring)
            for (int32_t u = std::max(0, c.i - 1); u <= std::min(m_nx - 1, c.i + 1); ++u)
                for (int32_t v = std::max(0, c.j - 1); v <= std::min(m_ny - 1, c.j + 1); ++v)
                    if (!reached[u][v]) {
                        reached[u][v] = true;
                        next.push_back({u, v});
                    }
        if (next.empty()) break;
        // The window grows with the ring until maxRadius stops it: with a limit of 25, ring 3 uses
        // n = 3 and ring 30 uses n = 25. From there on a window may see filled cells alone.
        const int32_t n = std::min(limit, d);
        const int64_t side = 2 * static_cast<int64_t>(n) + 1;
        // Counts window cells, clipped to the grid size: 100 cells in ring 3 cost 100 * 7 * 7 =
        // 4900 on a wide grid. The count depends on the input alone, so equal input stops at the
        // same ring.
        work += static_cast<int64_t>(next.size()) * std::min<int64_t>(side, m_nx) * std::min<int64_t>(side, m_ny);
        if (work > maxWork) {
            // The marks must go again, because fillFromNearest() takes a reached cell without data
            // for one that is to stay empty.
            for (const FillCell& c : next) reached[c.i][c.j] = false;
            unreached = true;
            break;
        }
        // n / (|offset| + 1) for offsets 0 .. n.
        reach.resize(static_cast<size_t>(n) + 1);
        // For n = 3 this gives 3, 1.5, 1 and 0.75. A cell one row and two columns away weighs 1.5
        // * 1 = 1.5.
        for (int32_t t = 0; t <= n; ++t) reach[t] = static_cast<float>(n) / static_cast<float>(t + 1);
        // In raster order the windows of cells that follow each other
        // overlap in memory.
        std::sort(next.begin(), next.end(),
                  [](const FillCell& a, const FillCell& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
        // Results of the ring wait here until all its cells are computed. Written to the grid at
        // once, they would feed the cells after them and make the outcome depend on the order.
        values.resize(next.size());
        filled.assign(next.size(), 0);
        const auto keep = [&](size_t c, float s, float w) {
            // A weight that is no number keeps the cell empty for good.
            if (!(w > 0.0f)) return;
            values[c] = s / w;
            filled[c] = 1;
        };
        // One cell: the cells of its window (as far as the grid reaches)
        // holding data, rows then columns.
        const auto oneCell = [&](size_t c) {
            const int32_t i = next[c].i;
            const int32_t j = next[c].j;
            float s = 0.0f;
            float w = 0.0f;
            // Clipping the window here makes this path fit for cells near the edge, which
            // fourCells() cannot take.
            for (int32_t u = std::max(0, i - n); u <= std::min(m_nx - 1, i + n); ++u) {
                const float ku = reach[std::abs(u - i)];
                for (int32_t v = std::max(0, j - n); v <= std::min(m_ny - 1, j + n); ++v) {
                    if (!data[u][v]) continue;
                    float k = ku * reach[std::abs(v - j)];
                    // With weighted set, a filled cell with its 0.01 hardly counts beside added
                    // data of weight 1. Without it, distance alone decides.
                    if (weighted) k *= weight[u][v];
                    w += k;
                    s += k * result[u][v];
                }
            }
            keep(c, s, w);
        };
        // Four cells with whole windows at a time, each summing in that same
        // order, so that one cell's additions need not wait on each other.
        const auto fourCells = [&](const size_t* members) {
            // Needs every member to have its whole window inside the grid, as the rows and offsets
            // below are used without a range check.
            float s[kLanes] = {};
            float w[kLanes] = {};
            for (int32_t du = -n; du <= n; ++du) {
                const bool* dataRow[kLanes];
                const float* weightRow[kLanes];
                const float* resultRow[kLanes];
                for (size_t l = 0; l < kLanes; ++l) {
                    const FillCell& cell = next[members[l]];
                    // The pointers stand on the cell itself, so that the offset dv from -n to n
                    // indexes them directly.
                    dataRow[l] = data[cell.i + du] + cell.j;
                    weightRow[l] = weight[cell.i + du] + cell.j;
                    resultRow[l] = result[cell.i + du] + cell.j;
                }
                const float ku = reach[std::abs(du)];
                for (int32_t dv = -n; dv <= n; ++dv) {
                    const float kuv = ku * reach[std::abs(dv)];
                    // The lanes go innermost so that each cell still adds its window rows then
                    // columns. Float sums depend on their order, and another nesting could give
                    // other results than oneCell().
                    for (size_t l = 0; l < kLanes; ++l) {
                        if (!dataRow[l][dv]) continue;
                        float k = kuv;
                        if (weighted) k *= weightRow[l][dv];
                        w[l] += k;
                        s[l] += k * resultRow[l][dv];
                    }
                }
            }
            for (size_t l = 0; l < kLanes; ++l) keep(members[l], s[l], w[l]);
        };
        size_t group[kLanes];
        size_t grouped = 0;
        for (size_t c = 0; c < next.size(); ++c) {
            const int32_t i = next[c].i;
            const int32_t j = next[c].j;
            // Cells whose window crosses the edge are done alone; the others wait until a group is
            // full.
            if (i < n || j < n || i + n >= m_nx || j + n >= m_ny) {
                oneCell(c);
                continue;
            }
            group[grouped++] = c;
            if (grouped < kLanes) continue;
            fourCells(group);
            grouped = 0;
        }
        // Up to three cells can be left over: of ten with whole windows, eight go in two groups
        // and two end here.
        for (size_t g = 0; g < grouped; ++g) oneCell(group[g]);
        ring.clear();
        for (size_t c = 0; c < next.size(); ++c) {
            // A cell that got no value stays marked as reached and does not join the ring, so
            // nothing spreads from it.
            if (!filled[c]) continue;
            const FillCell& cell = next[c];
            data[cell.i][cell.j] = true;
            result[cell.i][cell.j] = values[c];
            // The same as the least weight add_cell() gives, so a filled cell does not outweigh an
            // added one when later rings use weights.
            weight[cell.i][cell.j] = 0.01f;
            ring.push_back(cell);
        }
    }
    // Needed only if the work limit ended the rings; otherwise they have run until no cell was
    // left to reach.
    if (unreached) fillFromNearest(data, reached, result, weight, m_nx, m_ny);
    // The cells were written through the raw rows, past the array's own methods, so its stored
    // extremes no longer hold.
    m_result->minmax_stale = true;
    return m_result->clone();
}

std::shared_ptr<Array_Float_2D> Interpolator_Geometry::exponential_grid(const std::vector<double>& xs,
                                                                        const std::vector<double>& ys,
                                                                        const std::vector<double>& values,
                                                                        double length)
{
    // Each cell gets the mean of the point values weighted by exp(-distance / length). Values 10
    // and 20 at distances 0 and one length weigh 1 and 0.368, which gives about 12.7.
    if (!m_valid) return nullptr;
    m_data->fill(true);
    m_pass->fill(true);
    // The shortest list sets the number of points, so no list is read past its end.
    const size_t n = std::min({xs.size(), ys.size(), values.size()});
    // The grid goes by tiles; each tile weighs in the points that can matter
    // to one of its cells, in their order. exp(-746) is 0 in double. The
    // cells are written row by row across a band of tiles.
    constexpr int32_t kTile = 32;
    // Leaving points out by distance makes sense for a positive, finite length only; otherwise
    // each tile takes all points.
    const bool pick = length > 0.0 && std::isfinite(length);
    const double underflow = 746.0 * length;
    const double negligible = kNegligibleLengths * length;
    const int32_t tiles = (m_ny + kTile - 1) / kTile;
    std::vector<double> nearest(n);
    std::vector<size_t> points;
    // The points of tile t are points[firstPoint[t]] up to, but not including, points[firstPoint[t
    // + 1]]. The extra entry closes the last tile.
    std::vector<size_t> firstPoint(static_cast<size_t>(tiles) + 1);
    for (int32_t ti = 0; ti < m_nx; ti += kTile) {
        const int32_t ti1 = std::min(m_nx, ti + kTile);
        points.clear();
        for (int32_t t = 0; t < tiles; ++t) {
            firstPoint[t] = points.size();
            const int32_t tj = t * kTile;
            const int32_t tj1 = std::min(m_ny, tj + kTile);
            if (!pick) {
                for (size_t k = 0; k < n; ++k) points.push_back(k);
                continue;
            }
            // The tile's rectangle runs through the centres of its outermost cells, hence the - 1:
            // with MinX = 0 and cells of 10, the tile starting at 32 spans 320 to 630.
            const double x0 = MinX + ti * m_binSize;
            const double x1 = MinX + (ti1 - 1) * m_binSize;
            const double y0 = MinY + tj * m_binSize;
            const double y1 = MinY + (tj1 - 1) * m_binSize;
            // The farthest any cell of the tile can be from its nearest point.
            double reach = std::numeric_limits<double>::infinity();
            // nearest is the distance from the point to the rectangle, 0 inside it; far is the
            // distance to the farthest corner. The smallest far bounds how far any cell is from
            // its closest point. A point more than negligible beyond that weighs at most
            // exp(-kNegligibleLengths) of the closest one.
            for (size_t k = 0; k < n; ++k) {
                const double gx = std::max({x0 - xs[k], 0.0, xs[k] - x1});
                const double gy = std::max({y0 - ys[k], 0.0, ys[k] - y1});
                nearest[k] = std::sqrt(gx * gx + gy * gy);
                const double fx = std::max(std::fabs(xs[k] - x0), std::fabs(xs[k] - x1));
                const double fy = std::max(std::fabs(ys[k] - y0), std::fabs(ys[k] - y1));
                const double far = std::sqrt(fx * fx + fy * fy);
                if (far < reach) reach = far;
            }
            // Points that are no numbers, or hold none, always weigh in.
            for (size_t k = 0; k < n; ++k)
                if (!std::isfinite(values[k]) || !(nearest[k] > underflow || nearest[k] > reach + negligible))
                    points.push_back(k);
        }
        firstPoint[tiles] = points.size();
        for (int32_t i = ti; i < ti1; ++i) {
            const double cx = MinX + i * m_binSize;
            float* sumRow = m_sum->m_data[i];
            float* weightRow = m_weight->m_data[i];
            float* resultRow = m_result->m_data[i];
            for (int32_t j = 0; j < m_ny; ++j) {
                const double cy = MinY + j * m_binSize;
                const size_t t = static_cast<size_t>(j / kTile);
                double s = 0.0;
                // The tiny start avoids 0 / 0 where no point contributes. It also pulls cells very
                // far from all points towards 0: at 100 lengths exp(-100) is about 4e-44, far
                // below 1e-30.
                double w = 1e-30;
                for (size_t p = firstPoint[t]; p < firstPoint[t + 1]; ++p) {
                    const size_t k = points[p];
                    const double dx = cx - xs[k];
                    const double dy = cy - ys[k];
                    const double e = std::exp(-std::sqrt(dx * dx + dy * dy) / length);
                    s += e * values[k];
                    w += e;
                }
                sumRow[j] = static_cast<float>(s);
                weightRow[j] = static_cast<float>(w);
                resultRow[j] = static_cast<float>(s / w);
            }
        }
    }
    m_result->minmax_stale = true;
    return m_result->clone();
}

// Repairs a column in place. Live rows with a value inside low to high, and inside the second
// range if that is in use, are the data; the other rows get the value of their cell in the filled
// grid.
void Interpolator_Geometry::interpolate(const std::string& column, double low, double high,
                                        const std::string& rangeColumn, double rangeLow, double rangeHigh)
{
    m_rangeColumn = rangeColumn;
    m_rangeLow = rangeLow;
    m_rangeHigh = rangeHigh;
    // The second condition applies only if both tables exist and have the range column; otherwise
    // it is dropped for both.
    m_rangeInUse = m_first && m_second && !rangeColumn.empty() && m_first->column_exists(rangeColumn) &&
                   m_second->column_exists(rangeColumn);
    if (!m_valid) {
        std::cout << "Interpolator_Geometry::interpolate NOT VALID" << std::endl;
        return;
    }
    // compute() leaves filled cells behind in these arrays, which would count as data in the next
    // run.
    m_added = 0;
    m_data->fill(false);
    m_pass->fill(false);
    m_sum->fill(0.0f);
    m_weight->fill(0.0f);

    // What the later loops need of one table. A negative column index means that the column is not
    // there.
    struct Rows {
        std::shared_ptr<Table> table;
        std::shared_ptr<Array_Bool_1D> use;
        int32_t value = -1;
        int32_t easting = -1;
        int32_t northing = -1;
    };
    std::vector<Rows> sides;
    int64_t accepted = 0;
    int64_t rejected = 0;
    for (auto [t, use] : {std::make_pair(m_first, &m_useFirst), std::make_pair(m_second, &m_useSecond)}) {
        // use points to the member itself, so a flag array replaced below stays with the object.
        if (!t) continue;
        // Flags for every row, also of a table that grew since the construction.
        if (!*use || (*use)->length < static_cast<uint64_t>(t->row_count()))
            *use = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(t->row_count()));
        (*use)->fill(false);
        Rows side;
        side.table = t;
        side.use = *use;
        side.value = t->column_add(column, ColumnType::Double);
        const int32_t range = m_rangeInUse ? t->column_add(rangeColumn, ColumnType::Double) : -1;
        const int32_t killed = t->column_index(Hdr::Killed, -1);
        side.easting = t->column_index(Hdr::Easting, -1);
        side.northing = t->column_index(Hdr::Northing, -1);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const double v = t->getDouble(row, side.value);
            // A value that is not a number fails both comparisons, so its row is rejected and
            // repaired like one out of range.
            bool ok = v >= low && v <= high;
            if (ok && range >= 0) {
                const double q = t->getDouble(row, range);
                ok = q >= rangeLow && q <= rangeHigh;
            }
            // Killed rows do not serve as data, yet they still receive an interpolated value
            // below.
            if (ok && isKilled(*t, killed, row)) ok = false;
            side.use->m_data[r] = ok;
            ++(ok ? accepted : rejected);
        }
        sides.push_back(std::move(side));
    }
    // Without accepted rows there is nothing to interpolate from, and without rejected ones
    // nothing to repair. The column and the flags are set up by then.
    if (accepted == 0 || rejected == 0) return;

    // Uses the same rounding as add(). In a table lacking a coordinate column, rows neither feed
    // the grid nor receive values from it.
    const auto cellOf = [&](const Rows& side, uint64_t row, int32_t& i, int32_t& j) {
        if (side.easting < 0 || side.northing < 0) return false;
        i = truncate_index((side.table->getDouble(row, side.easting) - MinX) / m_binSize + 0.5);
        j = truncate_index((side.table->getDouble(row, side.northing) - MinY) / m_binSize + 0.5);
        return true;
    };
    // The rows of both tables must be in the grid before compute() runs, so that a bad row of one
    // can take its value from good rows of the other.
    for (const Rows& side : sides)
        for (int64_t r = 0; r < side.table->row_count(); ++r) {
            int32_t i = 0;
            int32_t j = 0;
            const auto row = static_cast<uint64_t>(r);
            if (side.use->m_data[r] && cellOf(side, row, i, j))
                add_cell(i, j, static_cast<float>(side.table->getDouble(row, side.value)), 1.0f);
        }
    const auto grid = compute(25, true);
    for (const Rows& side : sides)
        for (int64_t r = 0; r < side.table->row_count(); ++r) {
            int32_t i = 0;
            int32_t j = 0;
            const auto row = static_cast<uint64_t>(r);
            // Accepted rows keep their exact values; the cell means are not written back to them.
            if (!side.use->m_data[r] && cellOf(side, row, i, j))
                side.table->putDouble(row, side.value, grid->get(i, j));
        }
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
        // Starting half a cell early puts the minimum into cell 1. With minimum 0, maximum 100 and
        // cells of 10 the origin is -5, x = 100 falls into cell 11, and the count of 10 + 2 = 12
        // just holds it.
        m_originX = m_xBounds->min - 0.5 * m_binSize;
        m_originY = m_yBounds->min - 0.5 * m_binSize;
        const double fx = std::trunc((m_xBounds->max - m_xBounds->min) / m_binSize) + 2.0;
        const double fy = std::trunc((m_yBounds->max - m_yBounds->min) / m_binSize) + 2.0;
        // The product is formed and compared in double, so the casts to int32 happen only for
        // counts known to fit.
        if (fx * fy <= static_cast<double>(Interpolator_Geometry::kMaxCells)) {
            m_nx = static_cast<int32_t>(fx);
            m_ny = static_cast<int32_t>(fy);
        } else {
            VELMORA_REPORT("Interpolator_SparseGeom extents too large");
        }
    }
    // The bins depend on positions alone, so one pass here serves every column chosen later.
    bin_rows(m_firstView, m_firstBins);
    bin_rows(m_secondView, m_secondBins);
}

Interpolator_SparseGeom::Key Interpolator_SparseGeom::cell_of(double x, double y) const
{
    // These keys serve as grid indices in set_column() and are looked up by value_at(), which does
    // the same rounding itself. A change here has to be made there too.
    return {truncate_index((x - m_originX) / m_binSize + 0.5), truncate_index((y - m_originY) / m_binSize + 0.5)};
}

void Interpolator_SparseGeom::bin_rows(const std::shared_ptr<GeometryTable>& view,
                                       std::map<Key, std::vector<int32_t>>& bins)
{
    // A table without both coordinates has no place for its rows.
    if (!view || view->m_colEasting < 0 || view->m_colNorthing < 0) return;
    for (int32_t r = 0; r < view->m_rowCount; ++r) {
        // A killed row left out here influences neither the column grids nor the nearby rows of
        // value_at().
        if (view->killed(r)) continue;
        bins[cell_of(view->easting(r), view->northing(r))].push_back(r);
    }
}

// Selects the column that value_at() answers for and builds its grid on first use. The grid is
// kept by name, so later changes to the table values do not reach it until clear_sparse_interp().
void Interpolator_SparseGeom::set_column(const std::string& name)
{
    m_column = name;
    // The value -9999 stands for a missing table; the users of the index test for below 0.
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
    // Rows of both tables shape the grid, whereas value_at() adds nearby rows of the first table
    // alone.
    addBins(m_second, m_columnSecond, m_secondBins);
    addBins(m_first, m_columnFirst, m_firstBins);
    m_grids[name] = interp->compute(10, false);
}

// Drops the selection along with the grids, so value_at() returns -9999 until set_column() is
// called again.
void Interpolator_SparseGeom::clear_sparse_interp()
{
    std::cout << "Interpolator_SparseGeom clear_sparse_interp" << std::endl;
    m_grids.clear();
    m_column.clear();
    m_columnFirst = -9999;
    m_columnSecond = -9999;
}

std::shared_ptr<Array_Float_2D> Interpolator_SparseGeom::cached_grid(const std::string& name) const
{
    // Uses find because indexing the map would insert an empty entry, and set_column() would then
    // take the grid as built.
    const auto it = m_grids.find(name);
    return it == m_grids.end() ? nullptr : it->second;
}

// Blends the smooth grid value with rows of the first table close to the point, so that a row's
// own value dominates at its position. Without a selected column or its grid the answer is -9999.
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
        // The point lies at most half a cell from the centre of its cell, so rows outside these 5
        // by 5 cells are at least two cells away and would weigh no more than exp(-64).
        for (int32_t i = ci - 2; i <= ci + 2; ++i)
            for (int32_t j = cj - 2; j <= cj + 2; ++j) {
                const auto it = m_firstBins.find({i, j});
                if (it == m_firstBins.end()) continue;
                for (const int32_t r : it->second) {
                    const double dx = x - m_firstView->easting(r);
                    const double dy = y - m_firstView->northing(r);
                    // The weight falls off within one cell: about 0.37 at a quarter of the cell
                    // size, 0.018 at half and 1e-7 at a full one.
                    const float m = static_cast<float>(std::exp(-16.0 * (dx * dx + dy * dy) / b2));
                    w += m;
                    s += m * m_first->getFloat(static_cast<uint64_t>(r), m_columnFirst);
                }
            }
    }
    // The grid counts with a fixed weight of 0.05. A row of value 10 right at the point and a grid
    // value of 20 give (10 + 1) / 1.05, about 10.5; with no row nearby the result is the grid
    // value.
    return (s + 0.05f * g) / (w + 0.05f);
}

}  // namespace Tarnwick
