/*
 * Builds and keeps a grid of inline/crossline bins with linear transforms to and from x/y, plus
 * named arrays with one value per bin. A grid comes from traces (add_cell or add_cells, then
 * fold_from_segy), from points fitted by importCSV, or from a record through load. The line ranges
 * determine the counts, and the counts size the arrays, so a change of range needs updateCounts
 * before arrays are made. m_valid tells whether the last build or load succeeded.
 */
#include "data/Shared/grid3d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tools_math.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/grid3d";
}  // namespace

Grid3D::Grid3D() = default;

// The difference is taken in 64 bits because a range not yet filled, such as 2000000000 to
// -2000000000, would overflow 32 bits. A reversed range gives a count of 0.
void Grid3D::updateCounts()
{
    const int64_t ni = static_cast<int64_t>(m_maxInline) - m_minInline + 1;
    const int64_t nc = static_cast<int64_t>(m_maxCrossline) - m_minCrossline + 1;
    m_inlineCount = static_cast<int32_t>(std::clamp<int64_t>(ni, 0, INT32_MAX));
    m_crosslineCount = static_cast<int32_t>(std::clamp<int64_t>(nc, 0, INT32_MAX));
}

// ---- building ------------------------------------------------------------------

void Grid3D::add_cell(int32_t inl, int32_t xl, double z, double value, double x, double y, int32_t tagA,
                      int32_t tagB)
{
    addTo(cellOf(inl, xl, tagA, tagB), inl, xl, z, value, x, y);
    updateCounts();
}

// Turns the collected cells into fold arrays and a transform: mean position per bin, mean slopes
// along both directions, then the origin and the inverse. It belongs after the last trace and is
// to be run once, because it replaces the sums in the cells by their means.
void Grid3D::fold_from_segy()
{
    updateCounts();
    const int32_t ni = m_inlineCount;
    const int32_t nc = m_crosslineCount;
    // Tested before the position vectors and arrays are allocated, as their size follows from the
    // line range and not from the number of cells.
    if (tooManyBins()) {
        m_message = "Too many bins";
        VELMORA_REPORT(m_message);
        m_valid = false;
        return;
    }
    if (ni < 2 || nc < 2) {
        m_message = "Single inline or crossline";
        VELMORA_REPORT(m_message);
        m_valid = false;
        return;
    }
    // Average positions per bin, [inline index][crossline index].
    std::vector<double> xs(static_cast<size_t>(ni) * static_cast<size_t>(nc), 0.0);
    std::vector<double> ys(xs.size(), 0.0);
    // Row by row: with 10 crosslines, bin (2, 3) is element 23. The factors are widened before
    // they are multiplied.
    const auto at = [nc](int32_t i, int32_t j) { return static_cast<size_t>(i) * static_cast<size_t>(nc) + j; };
    // The references stay good because the grid's maps keep owning the arrays. The fill value
    // applies only if an array is created here; one that exists already keeps its contents.
    Array_I32_2D& foldInt = *array_int(Hdr::Fold, 0);
    Array_Float_2D& foldFloat = *array_float(Hdr::Fold, 0.0f);
    Array_Bool_2D& valid = *array_bool(Hdr::Valid, false);
    for (auto& [key, cell] : m_cells) {
        Grid3D_Cell& c = *cell;
        if (c.m_count > 0) {
            c.m_sumX /= c.m_count;
            c.m_sumY /= c.m_count;
            c.m_sumZ /= c.m_count;
        }
        const int32_t i = c.m_inline - m_minInline;
        const int32_t j = c.m_crossline - m_minCrossline;
        // Cell positions are relative to the lowest line numbers, so inline 105 in a grid that
        // starts at 100 has index 5.
        if (i < 0 || i >= ni || j < 0 || j >= nc) continue;
        foldInt.set(i, j, c.m_count);
        foldFloat.set(i, j, static_cast<float>(c.m_count));
        valid.set(i, j, true);
        xs[at(i, j)] = c.m_sumX;
        ys[at(i, j)] = c.m_sumY;
    }

    // Slopes from bins 1, 6, 11, ... apart along each direction, summed over
    // the pairs in the order of the lines, of a in a line and of b from a.
    // The inline slopes copy out each crossline's column of bins first, so
    // that its pairs lie close together, as those of a row do.
    double sumX = 0.0, sumY = 0.0, pairsInline = 1e-20;
    // pairsInline starts at 1e-20 so that the divisions below are defined without any pair; this
    // integer is what tells whether there were pairs. Adding 1.0 to 1e-20 gives exactly 1.0, so
    // the start value does not disturb the mean.
    int64_t countInline = 0;
    std::vector<int32_t> columnFold(static_cast<size_t>(ni));
    std::vector<double> columnX(columnFold.size()), columnY(columnFold.size());
    for (int32_t j = 0; j < nc; ++j) {
        for (int32_t a = 0; a < ni; ++a) {
            columnFold[static_cast<size_t>(a)] = foldInt.m_data[a][j];
            columnX[static_cast<size_t>(a)] = xs[at(a, j)];
            columnY[static_cast<size_t>(a)] = ys[at(a, j)];
        }
        for (int32_t a = 0; a < ni; ++a)
            if (columnFold[static_cast<size_t>(a)] >= 1)
                linePairs(columnFold.data(), columnX.data(), columnY.data(), ni, a, sumX, sumY, pairsInline,
                          countInline);
    }
    // The mean of the difference quotients: two bins 6 inlines apart whose x differs by 150
    // contribute 25 per inline.
    const double dXdIL = sumX / pairsInline;
    const double dYdIL = sumY / pairsInline;
    sumX = sumY = 0.0;
    double pairsCrossline = 0.0;
    int64_t countCrossline = 0;
    // Bins of one inline already lie side by side, so the rows are handed over without a copy.
    for (int32_t i = 0; i < ni; ++i)
        for (int32_t a = 0; a < nc; ++a)
            if (foldInt.m_data[i][a] >= 1)
                linePairs(foldInt.m_data[i], &xs[at(i, 0)], &ys[at(i, 0)], nc, a, sumX, sumY, pairsCrossline,
                          countCrossline);
    // The same determinant that invert() divides by. It is 0 when both directions run parallel on
    // the map, and then no inverse exists.
    const double w = pairsCrossline > 0.0 ? dYdIL * (sumX / pairsCrossline) - (sumY / pairsCrossline) * dXdIL : 0.0;
    // Without pairs in one direction (a single inline or crossline) that
    // direction has no slope, and the transform no inverse.
    if (countInline == 0 || pairsCrossline == 0.0 || !std::isfinite(w) || w == 0.0) {
        // The transform members are still untouched at this point, though the cells and the fold
        // arrays have been changed already.
        m_message = "Single inline or crossline";
        VELMORA_REPORT(m_message);
        m_valid = false;
        return;
    }
    m_dXdIL = dXdIL;
    m_dYdIL = dYdIL;
    m_dXdXL = sumX / pairsCrossline;
    m_dYdXL = sumY / pairsCrossline;

    // Each filled bin gives one estimate of the origin, and all weigh the same whatever their
    // fold. With slopes of 25 per inline and 0 per crossline, a bin at inline 100 with x 5000
    // gives an X0 of 2500.
    double sum0X = 0.0, sum0Y = 0.0;
    int64_t bins = 0;
    for (int32_t i = 0; i < ni; ++i)
        for (int32_t j = 0; j < nc; ++j) {
            if (foldInt.m_data[i][j] <= 0) continue;
            const double il = m_minInline + i;
            const double xl = m_minCrossline + j;
            sum0X += xs[at(i, j)] - m_dXdIL * il - m_dXdXL * xl;
            sum0Y += ys[at(i, j)] - m_dYdIL * il - m_dYdXL * xl;
            ++bins;
        }
    // `bins` is above 0 here, since the slopes needed pairs of filled bins.
    m_X0 = sum0X / static_cast<double>(bins);
    m_Y0 = sum0Y / static_cast<double>(bins);
    // Needs both origins and all four slopes, so it comes last.
    invert();
    m_valid = true;
}

// Beside the fixed ceiling there is one that grows with the number of cells. A few cells with a
// stray line number far off span a vast, nearly empty range, which the second limit refuses.
bool Grid3D::tooManyBins() const
{
    const int64_t bins = static_cast<int64_t>(m_inlineCount) * m_crosslineCount;
    return bins > kMaxBins || bins > kFreeBins + kBinsPerCell * static_cast<int64_t>(m_cells.size());
}

// Solves x = X0 + dXdIL * il + dXdXL * xl and its counterpart in y for il and xl; the determinant
// w must not be 0. With dYdIL 12.5, dXdXL 25 and the other slopes 0, w is 312.5, dILdY is 25 /
// 312.5 = 0.08 and dXLdX is 12.5 / 312.5 = 0.04, the reciprocals of the two steps.
void Grid3D::invert()
{
    const double w = m_dYdIL * m_dXdXL - m_dYdXL * m_dXdIL;
    m_dILdX = -m_dYdXL / w;
    m_dILdY = m_dXdXL / w;
    m_IL0 = (m_X0 * m_dYdXL - m_Y0 * m_dXdXL) / w;
    m_dXLdX = m_dYdIL / w;
    m_dXLdY = -m_dXdIL / w;
    m_XL0 = (m_Y0 * m_dXdIL - m_X0 * m_dYdIL) / w;
    // The bin size is the distance on the map between neighbouring lines, so it combines the x and
    // y parts of one step.
    m_binSizeInline = std::sqrt(m_dYdIL * m_dYdIL + m_dXdIL * m_dXdIL);
    m_binSizeCrossline = std::sqrt(m_dYdXL * m_dYdXL + m_dXdXL * m_dXdXL);
}

namespace {

// Whether the points spread over an area: the determinant of their centred
// second moments is not negligible against their spread.
bool spansArea(size_t n, const std::function<double(size_t)>& u, const std::function<double(size_t)>& w)
{
    if (n < 3) return false;
    double mu = 0.0, mw = 0.0;
    for (size_t i = 0; i < n; ++i) {
        mu += u(i);
        mw += w(i);
    }
    mu /= static_cast<double>(n);
    mw /= static_cast<double>(n);
    double suu = 0.0, sww = 0.0, suw = 0.0;
    // Centring comes first because map coordinates are large against their spread; squaring them
    // as they are would lose the digits that matter.
    for (size_t i = 0; i < n; ++i) {
        const double a = u(i) - mu;
        const double b = w(i) - mw;
        suu += a * a;
        sww += b * b;
        suw += a * b;
    }
    const double det = suu * sww - suw * suw;
    // Both sides grow with the fourth power of the scale, so the test does not depend on units.
    // The points (0,0), (10,0), (0,10) give about 3333 against 1.8e-8; points on the line u = w
    // give 0 and fail. Overflow or NaN in the input fails through isfinite.
    return std::isfinite(det) && det > 1e-12 * (suu + sww) * (suu + sww);
}

}  // namespace

// Fits the grid to points with known line numbers and coordinates. The refusals come before the
// range, the table or a coefficient is changed, so a refused import alters only m_valid. Arrays
// already in the grid are not resized.
void Grid3D::importCSV(int32_t count, const std::vector<int32_t>& inlines, const std::vector<int32_t>& crosslines,
                       const std::vector<double>& xs, const std::vector<double>& ys)
{
    // The shortest list decides, so a count larger than the vectors reads nothing beyond their
    // ends; a negative count becomes 0.
    const size_t n = std::min({static_cast<size_t>(std::max(count, 0)), inlines.size(), crosslines.size(), xs.size(),
                               ys.size()});
    const auto il = [&](size_t i) { return static_cast<double>(inlines[i]); };
    const auto xl = [&](size_t i) { return static_cast<double>(crosslines[i]); };
    const auto x = [&](size_t i) { return xs[i]; };
    const auto y = [&](size_t i) { return ys[i]; };
    // Three points on one line leave the plane fits without a solution.
    if (!spansArea(n, x, y) || !spansArea(n, il, xl)) {
        VELMORA_REPORT("importCSV needs three points that are not on one line, got " + std::to_string(n));
        m_valid = false;
        return;
    }
    // spansArea has ensured at least three points, so the iterators can be dereferenced.
    const auto [minIL, maxIL] = std::minmax_element(inlines.begin(), inlines.begin() + static_cast<long>(n));
    const auto [minXL, maxXL] = std::minmax_element(crosslines.begin(), crosslines.begin() + static_cast<long>(n));
    const int64_t spanIL = static_cast<int64_t>(*maxIL) - *minIL + 1;
    const int64_t spanXL = static_cast<int64_t>(*maxXL) - *minXL + 1;
    // Each span is tested alone first. Either can reach 2^32, and the product of two such spans
    // would not fit into 64 bits.
    if (spanIL > kMaxBins || spanXL > kMaxBins || spanIL * spanXL > kMaxBins) {
        VELMORA_REPORT("importCSV: the points span more than " + std::to_string(kMaxBins) + " bins");
        m_valid = false;
        return;
    }

    m_fitTable = std::make_shared<Table>("Grid", 0);
    const int32_t cInline = m_fitTable->column_add("Inline", ColumnType::Int32);
    const int32_t cCrossline = m_fitTable->column_add("Crossline", ColumnType::Int32);
    const int32_t cX = m_fitTable->column_add("CdpX", ColumnType::Double);
    const int32_t cY = m_fitTable->column_add("CdpY", ColumnType::Double);
    const int32_t cError = m_fitTable->column_add("Error", ColumnType::Double);

    m_minInline = m_minCrossline = 2000000000;
    m_maxInline = m_maxCrossline = -2000000000;
    for (size_t i = 0; i < n; ++i) {
        m_minInline = std::min(m_minInline, inlines[i]);
        m_maxInline = std::max(m_maxInline, inlines[i]);
        m_minCrossline = std::min(m_minCrossline, crosslines[i]);
        m_maxCrossline = std::max(m_maxCrossline, crosslines[i]);
    }
    updateCounts();

    // Four plane fits v = c0 + c1 u + c2 w.
    MathTools fit;
    // The one fit object is reset for each use. If a fit has no solution, the three coefficients
    // keep their former values.
    const auto solve = [&](auto value, auto u, auto w, double& c0, double& c1, double& c2) {
        fit.plane_reset();
        for (size_t i = 0; i < n; ++i) fit.plane_add(value(i), u(i), w(i));
        if (!fit.plane_solve()) return;
        c0 = fit.c0();
        c1 = fit.c1();
        c2 = fit.c2();
    };
    // Both directions are fitted to the points on their own instead of one being inverted from the
    // other. With points that do not lie exactly on a plane the two transforms are therefore only
    // approximately inverse, which is why the errors of both are worked out below.
    solve(xl, x, y, m_XL0, m_dXLdX, m_dXLdY);
    solve(il, x, y, m_IL0, m_dILdX, m_dILdY);
    solve(y, il, xl, m_Y0, m_dYdIL, m_dYdXL);
    solve(x, il, xl, m_X0, m_dXdIL, m_dXdXL);

    m_largestFitError = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double erri = std::fabs(il(i) - inline_of(xs[i], ys[i]));
        const double errc = std::fabs(xl(i) - crossline_of(xs[i], ys[i]));
        const double errx = std::fabs(xs[i] - cdpX(il(i), xl(i)));
        const double erry = std::fabs(ys[i] - cdpY(il(i), xl(i)));
        std::cout << "Grid3D::importCSV " << " erri " << erri << " errc " << errc << " errx " << errx << " erry "
                  << erry << std::endl;
        const auto row = static_cast<uint64_t>(m_fitTable->addRow());
        m_fitTable->putInt32(row, cInline, inlines[i]);
        m_fitTable->putInt32(row, cCrossline, crosslines[i]);
        m_fitTable->putDouble(row, cX, xs[i]);
        m_fitTable->putDouble(row, cY, ys[i]);
        // The table and m_largestFitError take the larger of the x and y misfits, in map units;
        // the misfits in line numbers are only printed.
        m_fitTable->putDouble(row, cError, std::max(errx, erry));
        m_largestFitError = std::max(m_largestFitError, std::max(errx, erry));
    }
    // invert() is not called on this path, so the bin sizes are set here.
    m_binSizeInline = std::sqrt(m_dYdIL * m_dYdIL + m_dXdIL * m_dXdIL);
    m_binSizeCrossline = std::sqrt(m_dYdXL * m_dYdXL + m_dXdXL * m_dXdXL);
    std::cout << "Grid3D::importCSV m_binSizeInline " << m_binSizeInline << std::endl;
    std::cout << "Grid3D::importCSV m_binSizeCrossline " << m_binSizeCrossline << std::endl;
    m_valid = true;
}

// ---- transforms and comparisons ------------------------------------------------------

int32_t Grid3D::inline_index_of(double x, double y) const
{
    // Gives a line number, not an array index: 100.6 becomes 101.1 and is cut to 101. Callers that
    // address arrays subtract the lowest line first.
    return truncate_index(inline_of(x, y) + 0.5);
}

int32_t Grid3D::crossline_index_of(double x, double y) const
{
    return truncate_index(crossline_of(x, y) + 0.5);
}

// Searches the square of 2 * radius + 1 bins on a side around the point; radius 0 looks at the one
// bin alone. Without foldWanted it is enough that some bin of the square lies inside the grid's
// range.
bool Grid3D::has_cell_near(double x, double y, int32_t radius, bool foldWanted)
{
    // Held in 64 bits, so that subtracting the lowest line and the radius cannot overflow for
    // points far outside the grid.
    const int64_t i0 = static_cast<int64_t>(inline_index_of(x, y)) - m_minInline;
    const int64_t j0 = static_cast<int64_t>(crossline_index_of(x, y)) - m_minCrossline;
    std::shared_ptr<Array_I32_2D> fold;
    for (int64_t i = i0 - radius; i <= i0 + radius; ++i) {
        if (i < 0 || i >= m_inlineCount) continue;
        for (int64_t j = j0 - radius; j <= j0 + radius; ++j) {
            if (j < 0 || j >= m_crosslineCount) continue;
            if (!foldWanted) return true;
            // Fetched when the first bin inside the range is met. If the grid has no such array,
            // array_int adds one filled with 0, which is why the method is not const.
            if (!fold) fold = array_int(Hdr::Fold, 0);
            if (fold->get(static_cast<int32_t>(i), static_cast<int32_t>(j)) >= 1) return true;
        }
    }
    return false;
}

// Compares where both grids place every 20th line of this grid's range, allowing half of this
// grid's inline bin size. Range and tolerance come from this grid, so asking the other way round
// can give another answer. The line ranges themselves need not agree.
bool Grid3D::same_geometry(const std::shared_ptr<Grid3D>& other) const
{
    if (!other) return false;
    constexpr int64_t kStep = 20;
    const double tolerance = 0.5 * m_binSizeInline;
    for (int64_t il = m_minInline; il <= m_maxInline; il += kStep)
        for (int64_t xl = m_minCrossline; xl <= m_maxCrossline; xl += kStep) {
            const double dx = cdpX(il, xl) - other->cdpX(il, xl);
            const double dy = cdpY(il, xl) - other->cdpY(il, xl);
            // Written as a negated comparison so that a NaN distance counts as different.
            if (!(std::sqrt(dx * dx + 1e-20 + dy * dy) <= tolerance)) return false;
        }
    return true;
}

// Widens the line range to take in the other grid, keeping this grid's transform. It returns true
// only when the range has changed; false covers both a refusal and a range that was wide enough
// already.
bool Grid3D::expand(const std::shared_ptr<Grid3D>& other)
{
    if (!same_geometry(other)) return false;
    const int32_t minInline = std::min(m_minInline, other->m_minInline);
    const int32_t maxInline = std::max(m_maxInline, other->m_maxInline);
    const int32_t minCrossline = std::min(m_minCrossline, other->m_minCrossline);
    const int32_t maxCrossline = std::max(m_maxCrossline, other->m_maxCrossline);
    if (minInline == m_minInline && maxInline == m_maxInline && minCrossline == m_minCrossline &&
        maxCrossline == m_maxCrossline)
        return false;
    const int64_t ni = static_cast<int64_t>(maxInline) - minInline + 1;
    const int64_t nc = static_cast<int64_t>(maxCrossline) - minCrossline + 1;
    if (ni > kMaxBins || nc > kMaxBins || ni * nc > kMaxBins) {
        VELMORA_REPORT("Error expanding grid: too many bins");
        return false;
    }
    // How far the old bins move: if the first inline goes from 100 to 90, di is 10 and the old
    // index 0 becomes 10.
    const int32_t di = m_minInline - minInline;
    const int32_t dc = m_minCrossline - minCrossline;
    const auto n1 = static_cast<int32_t>(ni);
    const auto n2 = static_cast<int32_t>(nc);
    // All three kinds of arrays have to follow the new range, because they are addressed with the
    // same bin indexes and counts.
    for (auto& entry : m_mapArrayBool2D)
        if (entry.second) entry.second = entry.second->copy_to_offset(di, n1, dc, n2);
    for (auto& entry : m_mapArrayI32_2D)
        if (entry.second) entry.second = entry.second->copy_to_offset(di, n1, dc, n2);
    for (auto& entry : m_mapArrayFloat2D)
        if (entry.second) entry.second = entry.second->copy_to_offset(di, n1, dc, n2);
    m_minInline = minInline;
    m_maxInline = maxInline;
    m_minCrossline = minCrossline;
    m_maxCrossline = maxCrossline;
    updateCounts();
    if (!same_geometry(other)) VELMORA_REPORT("Error expanding grid");
    return true;
}

// ---- named arrays ----------------------------------------------------------------

std::shared_ptr<Array_Bool_2D> Grid3D::array_bool(const std::string& name, bool fill)
{
    // Looking a name up makes an empty slot, which is filled at once with an array of the present
    // counts. For an existing array `fill` has no effect. The caller shares the array with the
    // grid, so writing to it changes the grid.
    auto& slot = m_mapArrayBool2D[name];
    if (!slot) {
        slot = std::make_shared<Array_Bool_2D>(m_inlineCount, m_crosslineCount);
        slot->fill(fill);
    }
    return slot;
}

std::shared_ptr<Array_I32_2D> Grid3D::array_int(const std::string& name, int32_t fill)
{
    auto& slot = m_mapArrayI32_2D[name];
    if (!slot) {
        slot = std::make_shared<Array_I32_2D>(m_inlineCount, m_crosslineCount);
        slot->fill(fill);
    }
    return slot;
}

std::shared_ptr<Array_Float_2D> Grid3D::array_float(const std::string& name, float fill)
{
    auto& slot = m_mapArrayFloat2D[name];
    if (!slot) {
        slot = std::make_shared<Array_Float_2D>(m_inlineCount, m_crosslineCount);
        slot->fill(fill);
    }
    return slot;
}

void Grid3D::set_array_bool(const std::string& name, const std::shared_ptr<Array_Bool_2D>& array)
{
    // The grid keeps the given array itself, not a copy; later changes by the caller show in the
    // grid. An array of the same name is replaced.
    if (name.empty() || !array) return;
    if (array->length1 != m_inlineCount) VELMORA_REPORT("bad count");
    if (array->length2 != m_crosslineCount) VELMORA_REPORT("bad count");
    m_mapArrayBool2D[name] = array;
}

void Grid3D::set_array_float(const std::string& name, const std::shared_ptr<Array_Float_2D>& array)
{
    if (name.empty() || !array) return;
    if (array->length1 != m_inlineCount) VELMORA_REPORT("bad count");
    if (array->length2 != m_crosslineCount) VELMORA_REPORT("bad count");
    m_mapArrayFloat2D[name] = array;
}

// Names that begin with "qqq" are left out of the list, though their arrays are saved like the
// others.
std::vector<std::string> Grid3D::float_array_names() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_mapArrayFloat2D)
        if (entry.first.compare(0, 3, "qqq") != 0) names.push_back(entry.first);
    return names;
}

// ---- records -----------------------------------------------------------------------

void Grid3D::writeHeader(Buffer& b, int32_t version) const
{
    // The order of these values is the record format: load takes the doubles back by position,
    // v[0] to v[13], and then the four line limits. A change here needs the same change there, and
    // a new version number.
    b.putInt32(kMagic);
    b.putInt32(version);
    for (const double v : {m_binSizeInline, m_binSizeCrossline, m_dILdX, m_dILdY, m_IL0, m_dXLdX, m_dXLdY, m_XL0,
                           m_dXdIL, m_dXdXL, m_X0, m_dYdIL, m_dYdXL, m_Y0})
        b.putDouble(v);
    b.putInt32(m_minInline);
    b.putInt32(m_maxInline);
    b.putInt32(m_minCrossline);
    b.putInt32(m_maxCrossline);
}

// The cells and the fit table are not part of the record. The array maps follow the header in the
// order integer, boolean, float, and load has to read them in that order.
void Grid3D::save(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    writeHeader(*buffer, kVersion);
    Buffer::putMapArrayI32_2D(m_mapArrayI32_2D, buffer);
    Buffer::putMapArrayBool2D(m_mapArrayBool2D, buffer);
    Buffer::putMapArrayFloat2D(m_mapArrayFloat2D, buffer);
}

// The separate version number is what tells load that no arrays follow.
void Grid3D::save_header(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    writeHeader(*buffer, kVersionHeader);
}

// m_valid goes down first and up again as the last step, so every early return leaves the grid
// marked unusable. Up to the range check the other members keep their values; a failure in the
// arrays leaves the new header in place.
void Grid3D::load(const std::shared_ptr<Buffer>& buffer)
{
    m_valid = false;
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    Buffer& b = *buffer;
    if (b.remaining() < kHeaderBytes) {
        VELMORA_REPORT("bad record");
        return;
    }
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    const int32_t version = b.getInt32();
    if (version != kVersion && version != kVersionHeader) {
        VELMORA_REPORT("Bad version");
        return;
    }
    double v[14];
    for (double& value : v) value = b.getDouble();
    int32_t ranges[4];
    for (int32_t& r : ranges) r = b.getInt32();
    const int64_t inlines = static_cast<int64_t>(ranges[1]) - ranges[0] + 1;
    const int64_t crosslines = static_cast<int64_t>(ranges[3]) - ranges[2] + 1;
    // A reversed range gives a count below 1 and is refused. Each count is tested before the
    // product, which could otherwise overflow.
    if (inlines < 1 || crosslines < 1 || inlines > kMaxBins || crosslines > kMaxBins ||
        inlines * crosslines > kMaxBins) {
        VELMORA_REPORT("bad record");
        return;
    }
    m_binSizeInline = v[0];
    m_binSizeCrossline = v[1];
    m_dILdX = v[2];
    m_dILdY = v[3];
    m_IL0 = v[4];
    m_dXLdX = v[5];
    m_dXLdY = v[6];
    m_XL0 = v[7];
    m_dXdIL = v[8];
    m_dXdXL = v[9];
    m_X0 = v[10];
    m_dYdIL = v[11];
    m_dYdXL = v[12];
    m_Y0 = v[13];
    m_minInline = ranges[0];
    m_maxInline = ranges[1];
    m_minCrossline = ranges[2];
    m_maxCrossline = ranges[3];
    updateCounts();
    // A record that holds only a header leaves the array maps as they were.
    if (version == kVersion) {
        if (!Buffer::getMapArrayI32_2D(m_mapArrayI32_2D, buffer)) return;
        if (!Buffer::getMapArrayBool2D(m_mapArrayBool2D, buffer)) return;
        if (!Buffer::getMapArrayFloat2D(m_mapArrayFloat2D, buffer)) return;
    }
    m_valid = true;
}

void Grid3D::array_remove(const std::string& name)
{
    m_mapArrayBool2D.erase(name);
    m_mapArrayI32_2D.erase(name);
    m_mapArrayFloat2D.erase(name);
}

// Copies by saving to a buffer and loading from it, so the copy owns its arrays and shares none
// with the source. What save leaves out, such as the cells, is missing from the copy. A null grid
// gives a new default one.
std::shared_ptr<Grid3D> Grid3D::clone(const std::shared_ptr<Grid3D>& grid)
{
    auto copy = std::make_shared<Grid3D>();
    if (!grid) return copy;
    // Sized for the record at once (names and array headers with room to
    // spare), so that the arrays are written without the buffer growing.
    uint64_t bytes = kHeaderBytes + 64;
    // Booleans are reckoned at one byte per bin, integers and floats at four. A float array "Fold"
    // of 100 by 200 bins adds 4 + 128 + 80000 bytes.
    auto add = [&bytes](const std::string& name, int64_t cells, uint64_t cellBytes) {
        bytes += name.size() + 128 + static_cast<uint64_t>(std::max<int64_t>(cells, 0)) * cellBytes;
    };
    for (const auto& [name, a] : grid->m_mapArrayBool2D)
        if (a) add(name, int64_t(a->length1) * a->length2, 1);
    for (const auto& [name, a] : grid->m_mapArrayI32_2D)
        if (a) add(name, int64_t(a->length1) * a->length2, 4);
    for (const auto& [name, a] : grid->m_mapArrayFloat2D)
        if (a) add(name, int64_t(a->length1) * a->length2, 4);
    auto buffer = std::make_shared<Buffer>(bytes);
    grid->save(buffer);
    // save has moved the position to the end of the record, and load reads from the current
    // position.
    buffer->m_position = 0;
    copy->load(buffer);
    return copy;
}

// Measures by writing the complete record, arrays included, so a call costs as much as a save.
// Cells and the fit table are not counted.
int64_t Grid3D::memory_size() const
{
    auto buffer = std::make_shared<Buffer>(1000);
    save(buffer);
    return static_cast<int64_t>(buffer->position());
}

namespace {

// The format must take two integers and then two floating-point values: inline, crossline, x, y.
std::vector<std::string> cornerLines(const Grid3D& g, const char* format)
{
    const int32_t corners[4][2] = {{g.minInline(), g.minCrossline()},
                                   {g.minInline(), g.maxCrossline()},
                                   {g.maxInline(), g.minCrossline()},
                                   {g.maxInline(), g.maxCrossline()}};
    std::vector<std::string> lines;
    for (const auto& c : corners)
        lines.push_back(format_c(format, c[0], c[1], g.cdpX(c[0], c[1]), g.cdpY(c[0], c[1])));
    return lines;
}

}  // namespace

std::vector<std::string> Grid3D::corner_strings() const
{
    return cornerLines(*this, "%d,%d,%0.1f,%0.1f");
}

// The same four corners as corner_strings, but with three decimals instead of one.
bool Grid3D::save_csv(const RootPath& path) const
{
    return VelmoraFileSystem::instance().text_save(path, cornerLines(*this, "%d,%d,%0.3f,%0.3f"));
}

// ============================================================================
// The inline/crossline form of a model grid
// ============================================================================

std::shared_ptr<Grid3D> ModelGrid::grid3d()
{
    // Nodes along x become inlines and nodes along y crosslines, numbered from the model's origin
    // lines. The transform is fitted through the four corner nodes, which needs at least two nodes
    // in each direction.
    auto grid = std::make_shared<Grid3D>();
    const int32_t nx = m_nodeCountX;
    const int32_t ny = m_nodeCountY;
    // Both end nodes are included, so 101 nodes from inline 1 reach inline 101. The counts then
    // equal the node counts, and the model's arrays fit bin for bin.
    const int32_t corners[4][2] = {{0, 0}, {nx - 1, 0}, {nx - 1, ny - 1}, {0, ny - 1}};
    std::vector<int32_t> inlines, crosslines;
    std::vector<double> xs, ys;
    for (const auto& c : corners) {
        inlines.push_back(m_inlineAtOrigin + c[0]);
        crosslines.push_back(m_crosslineAtOrigin + c[1]);
        xs.push_back(nodeX(c[0], c[1]));
        ys.push_back(nodeY(c[0], c[1]));
    }
    grid->importCSV(4, inlines, crosslines, xs, ys);
    std::cout << "ModelGrid::grid3d() " << " m_nodeCountX " << nx << " g->inlineCount() " << grid->inlineCount()
              << " m_nodeCountY " << ny << " g->crosslineCount() " << grid->crosslineCount() << std::endl;
    // Node (20, 40) lies 20 inlines and 40 crosslines above the lowest lines. The printed
    // differences show how well the fitted transform meets the model there.
    const double il = grid->minInline() + 20;
    const double xl = grid->minCrossline() + 40;
    std::cout << "ModelGrid::grid3d() " << " dx " << nodeX(20, 40) - grid->cdpX(il, xl) << std::endl;
    std::cout << "ModelGrid::grid3d() " << " dy " << nodeY(20, 40) - grid->cdpY(il, xl) << std::endl;
    for (const auto& [name, array] : m_mapArrayFloat2D) {
        if (!array) continue;
        // Cloned so that later changes to the grid's arrays do not reach the model.
        grid->set_array_float(name, array->clone());
        std::cout << "ModelGrid::grid3d() m_mapArrayFloat2D " << " n.first " << name << std::endl;
    }
    for (const auto& [name, array] : m_mapArrayBool2D) {
        if (!array) continue;
        grid->set_array_bool(name, array->clone());
        // Ray path coverage also decides which bins are valid; it gets a clone of its own, so the
        // two arrays can change separately.
        if (name == Hdr::RayPath_Coverage) grid->set_array_bool("Valid", array->clone());
        std::cout << "ModelGrid::grid3d() m_mapArrayBool2D " << " n.first " << name << std::endl;
    }
    return grid;
}

// ---- building from runs of traces ------------------------------------------------

Grid3D_Cell& Grid3D::cellOf(int32_t inl, int32_t xl, int32_t tagA, int32_t tagB)
{
    // Cells are sorted by inline, then crossline. A key above the last one goes straight to the
    // end without a search, which suits sorted input; otherwise lower_bound finds the cell or the
    // place to insert it. The tags are stored only when a cell is created, so they are those of
    // its first trace.
    const std::pair<int32_t, int32_t> key{inl, xl};
    auto at = m_cells.empty() || m_cells.rbegin()->first < key ? m_cells.end() : m_cells.lower_bound(key);
    if (at == m_cells.end() || at->first != key) {
        auto cell = std::make_shared<Grid3D_Cell>();
        cell->m_inline = inl;
        cell->m_crossline = xl;
        cell->m_tagA = tagA;
        cell->m_tagB = tagB;
        at = m_cells.emplace_hint(at, key, std::move(cell));
    }
    return *at->second;
}

// Positions are only summed here, and fold_from_segy divides them by the count. The counts of
// lines are left to the caller, which runs updateCounts after one trace or after a whole batch.
void Grid3D::addTo(Grid3D_Cell& c, int32_t inl, int32_t xl, double z, double value, double x, double y)
{
    c.m_sumX += x;
    c.m_sumY += y;
    c.m_sumZ += z;
    c.m_largest = std::max(c.m_largest, value);
    ++c.m_count;
    m_minInline = std::min(m_minInline, inl);
    m_maxInline = std::max(m_maxInline, inl);
    m_minCrossline = std::min(m_minCrossline, xl);
    m_maxCrossline = std::max(m_maxCrossline, xl);
}

void Grid3D::add_cells(const CellTrace* traces, size_t count)
{
    Grid3D_Cell* c = nullptr;
    std::pair<int32_t, int32_t> last{};
    for (size_t k = 0; k < count; ++k) {
        const CellTrace& t = traces[k];
        const std::pair<int32_t, int32_t> key{t.inl, t.xl};
        // Traces of one bin usually follow each other, so 60 in a row need one look-up. The test
        // on c is needed for the first trace, as `last` starts as (0, 0), which may be a real bin.
        // The pointer outlasts insertions because the map holds the cells through shared pointers.
        if (!c || key != last) {
            c = &cellOf(t.inl, t.xl, t.tagA, t.tagB);
            last = key;
        }
        addTo(*c, t.inl, t.xl, t.z, t.value, t.x, t.y);
    }
    if (count > 0) updateCounts();
}

// One line of bins: the pairs (a, b), b = a + 1, a + 6, ..., whose folds
// are both positive add their position differences over b - a to the sums
// and count once, in the order of b. The quotients are formed four at a time
// (each rounded as a single division rounds it); the sums take them one by
// one.
void Grid3D::linePairs(const int32_t* fold, const double* x, const double* y, int32_t n, int32_t a, double& sumX,
                       double& sumY, double& pairs, int64_t& count)
{
    // Taking every fifth bin keeps the number of pairs down while near and far neighbours both
    // contribute.
    constexpr int32_t kStride = 5;
    typedef double Quad __attribute__((vector_size(32)));
    const double xa = x[a], ya = y[a];
    // In registers: the sums could be cells of the lines as far as the
    // compiler knows.
    double sx = sumX, sy = sumY, p = pairs;
    int64_t c = count;
    int32_t b = a + 1;
    // The fourth bin of a block is b + 15 and must lie within the line. With n = 30 and a = 0 the
    // block takes 1, 6, 11 and 16; the next would reach 36, so the loop below finishes with 21 and
    // 26.
    for (; b + 3 * kStride < n; b += 4 * kStride) {
        const Quad d = {static_cast<double>(b - a), static_cast<double>(b + kStride - a),
                        static_cast<double>(b + 2 * kStride - a), static_cast<double>(b + 3 * kStride - a)};
        // Quotients are formed for empty bins too and passed over afterwards. The divisors are at
        // least 1, as b starts just after a.
        const Quad qx = (Quad{x[b], x[b + kStride], x[b + 2 * kStride], x[b + 3 * kStride]} - xa) / d;
        const Quad qy = (Quad{y[b], y[b + kStride], y[b + 2 * kStride], y[b + 3 * kStride]} - ya) / d;
        for (int32_t k = 0; k < 4; ++k) {
            if (fold[b + k * kStride] <= 0) continue;
            sx += qx[k];
            sy += qy[k];
            p += 1.0;
            ++c;
        }
    }
    // Takes up b where the blocks stopped, with the same test and the same quotients, so the order
    // of summation is that of a plain loop.
    for (; b < n; b += kStride) {
        if (fold[b] <= 0) continue;
        sx += (x[b] - xa) / (b - a);
        sy += (y[b] - ya) / (b - a);
        p += 1.0;
        ++c;
    }
    sumX = sx;
    sumY = sy;
    pairs = p;
    count = c;
}

}  // namespace Tarnwick
