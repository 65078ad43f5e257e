/*
 * Places a regular, rotated grid of nodes over table positions, converts world positions to nodes
 * and cells, and reads and writes the grid with its named per-node arrays. Origin, spacing, angle
 * and node counts define the geometry; update_derived turns them into cached products and has to
 * follow a change of them. The single-point lookups leave their result in m_location, so the next
 * lookup overwrites it. Named arrays are created on first request with the node counts of that
 * moment, and a later change of geometry does not resize them. Reading and importing work on
 * locals or a copy first, so a refused input leaves the geometry in place.
 */
#include "data/Shared/grids.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <climits>
#include <type_traits>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/grids";

// Bytes of the common header (magic to node count Y) and of the inline and
// crossline numbers of version 1001.
constexpr uint64_t kHeaderBytes = 48;
constexpr uint64_t kNumbersBytes = 8;

// The angle search of the fit: a centre of pi/4, steps of a third of it, four
// passes of seven angles, each pass around the best angle with 0.4 of the step.
constexpr double kSearchCentre = 0.78539815;
// Seven angles 15 degrees apart run from 0 to 90 degrees, which is enough because a rectangle
// turned by a quarter has the same area. The fourth pass steps by 15 * 0.4^3 = 0.96 degrees.
constexpr double kSearchStep = 0.26179938333333336;
constexpr int kSearchPasses = 4;
// The next pass reaches 3 * 0.4 = 1.2 old steps to each side, so it overlaps the neighbours of the
// best angle.
constexpr double kSearchShrink = 0.4;

// Takes doubles so that a count too large for int32_t can be refused before it is cast.
bool nodeCountsFit(double countX, double countY)
{
    // Written as negated comparisons so that a NaN count is refused too.
    if (!(countX >= 1.0) || !(countY >= 1.0)) return false;
    if (countX > 2147483647.0 || countY > 2147483647.0) return false;
    return countX * countY <= static_cast<double>(ModelGrid::kMaxNodes);
}

}  // namespace

ModelGrid::ModelGrid()
{
    update_derived();
}

ModelGrid::ModelGrid(const std::shared_ptr<Buffer>& buffer)
{
    m_inlineAtOrigin = 0;
    m_crosslineAtOrigin = 0;
    // Runs before the read, because a refused record returns without computing the derived values.
    update_derived();
    deserialize(buffer);
}

// ---- geometry ------------------------------------------------------------------

void ModelGrid::update_derived()
{
    m_cos = std::cos(m_angle);
    m_sin = std::sin(m_angle);
    // Has to stay ahead of the divisions below. The order of the arguments matters: std::max
    // returns its first one when the second is NaN.
    m_nodeSpacingH = std::max(kMinSpacing, m_nodeSpacingH);  // also for a spacing that is not a number
    m_spacingCos = m_nodeSpacingH * m_cos;
    m_spacingSin = m_nodeSpacingH * m_sin;
    m_cosOverSpacing = m_cos / m_nodeSpacingH;
    m_sinOverSpacing = m_sin / m_nodeSpacingH;
}

// The node counts are taken as given, so the caller answers for them; the spacing alone is raised
// to the minimum, in update_derived.
void ModelGrid::setup(double originX, double originY, double spacing, double angle, int32_t nodeCountX,
                      int32_t nodeCountY)
{
    m_originX = originX;
    m_originY = originY;
    m_nodeSpacingH = spacing;
    m_angle = angle;
    m_nodeCountX = nodeCountX;
    m_nodeCountY = nodeCountY;
    update_derived();
}

// Finds the range of the live positions of all tables along axes turned by the angle. The four
// outputs are written only when a live position exists, so they must not be read after a false
// return.
bool ModelGrid::live_ranges(const std::vector<std::shared_ptr<Table>>& tables, double angle, double spacing,
                            double& minU, double& maxU, double& minV, double& maxV)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Two spacings on each side: positions from 100 to 200 at spacing 10 give 80 to 220, hence 15
    // nodes in place.
    const double margin = 2.0 * spacing;
    bool any = false;
    for (const auto& table : tables) {
        if (!table) continue;
        const int32_t colX = table->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t colY = table->column_add(Hdr::Northing, ColumnType::Double);
        const int32_t colKilled = table->column_add(Hdr::Killed, ColumnType::Double);
        const int64_t rows = table->row_count();
        for (int64_t row = 0; row < rows; ++row) {
            if (table->getInt32(row, colKilled) != 0) continue;
            const double x = table->getDouble(row, colX);
            const double y = table->getDouble(row, colY);
            // A single infinite or NaN coordinate would spoil the range for the whole fit.
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            const double u = c * x + s * y;
            const double v = c * y - s * x;
            // The flag spans the tables, so the first live position overall sets the ranges and
            // later tables widen them.
            if (!any) {
                minU = u - margin;
                maxU = u + margin;
                minV = v - margin;
                maxV = v + margin;
                any = true;
                continue;
            }
            minU = std::min(minU, u - margin);
            maxU = std::max(maxU, u + margin);
            minV = std::min(minV, v - margin);
            maxV = std::max(maxV, v + margin);
        }
    }
    return any;
}

// Sets the geometry from ranges in turned axes. The counts are checked before a member is written,
// so a refusal leaves the grid unchanged.
bool ModelGrid::place(double spacing, double angle, double minU, double maxU, double minV, double maxV)
{
    // A range of 145 at spacing 10 gives 14 + 1 = 15 nodes. The last lies at 140, less than one
    // spacing short of the edge, which the margin of live_ranges absorbs.
    const double countX = std::trunc((maxU - minU) / spacing) + 1.0;
    const double countY = std::trunc((maxV - minV) / spacing) + 1.0;
    if (!nodeCountsFit(countX, countY)) {
        VELMORA_REPORT("grid too large for the spacing");
        return false;
    }
    const double c = std::cos(angle);
    const double sn = std::sin(angle);
    m_nodeSpacingH = spacing;
    m_angle = angle;
    // Node (0, 0) is the corner (minU, minV) turned back to world axes.
    m_originX = c * minU - sn * minV;
    m_originY = sn * minU + c * minV;
    m_nodeCountX = static_cast<int32_t>(countX);
    m_nodeCountY = static_cast<int32_t>(countY);
    update_derived();
    return true;
}

// Looks for the angle whose bounding rectangle has the least area, then coarsens the spacing in
// whole multiples until the node count is within maxNodes. The grid is not touched until place
// accepts the result.
bool ModelGrid::fit_search(const std::vector<std::shared_ptr<Table>>& tables, double spacing, int64_t maxNodes)
{
    // A spacing below the minimum would give margins and node counts of
    // nothing; the fit works with the spacing the grid will keep.
    spacing = std::max(kMinSpacing, spacing);
    const double baseSpacing = spacing;
    double multiple = 1.0;
    double bestAngle = 0.0;
    double best[4] = {0, 0, 0, 0};
    for (;;) {
        double bestArea = 1e40;
        bool found = false;
        double centre = kSearchCentre;
        double step = kSearchStep;
        for (int pass = 0; pass < kSearchPasses; ++pass) {
            for (int i = -3; i <= 3; ++i) {
                const double a = centre + i * step;
                double r[4];
                // Whether a live position exists does not depend on the angle, so the first call
                // already settles this.
                if (!live_ranges(tables, a, spacing, r[0], r[1], r[2], r[3])) {
                    VELMORA_REPORT("no live positions to fit");
                    return false;
                }
                const double area = (r[1] - r[0]) * 1e-6 * (r[3] - r[2]);
                // The strict comparison keeps the earlier angle on a tie, and drops an area that
                // is NaN.
                if (bestArea > area) {
                    bestArea = area;
                    bestAngle = a;
                    std::copy(r, r + 4, best);
                    found = true;
                }
            }
            // bestArea carries over between passes, so a finer pass can improve the result but not
            // worsen it.
            centre = bestAngle;
            step *= kSearchShrink;
        }
        // Reached when no area compares below the starting value, as with ranges that overflow.
        if (!found) {
            VELMORA_REPORT("no grid area found");
            return false;
        }
        // A limit of zero or less means no coarsening; place still applies its own limit.
        if (maxNodes <= 0) break;
        // The same count as in place, so the number tested here is the number the grid gets.
        const double nodes = (std::trunc((best[1] - best[0]) / spacing) + 1.0) *
                             (std::trunc((best[3] - best[2]) / spacing) + 1.0);
        if (nodes <= static_cast<double>(maxNodes)) break;
        // The node count falls at least as the first power of the spacing
        // (a thin grid) and at most as the second; the square root of the
        // excess never overshoots, and every round grows by one multiple at
        // least, so a few rounds find the smallest multiple.
        const double next = std::max(multiple + 1.0, std::ceil(multiple * std::sqrt(nodes / maxNodes)));
        // Ends the loop for extents no reasonable spacing can cover, since the multiple rises by
        // at least one each round.
        if (!(next <= 1e12)) {
            VELMORA_REPORT("grid too large for the spacing");
            return false;
        }
        // With multiple 1 and 6.25 times the allowed nodes, the root is 2.5 and the next multiple
        // is 3. The angle search is then repeated, because the margin grows with the spacing and
        // can shift the best angle.
        multiple = next;
        // Taken from the base, not from the last spacing, so the result stays a whole multiple of
        // the spacing asked for.
        spacing = baseSpacing * multiple;
    }
    if (multiple > 1.0)
        std::cout << "ModelGrid::fit spacing " << baseSpacing << " raised to " << spacing << " to keep the grid within "
                  << maxNodes << " nodes" << std::endl;
    return place(spacing, bestAngle, best[0], best[1], best[2], best[3]);
}

void ModelGrid::fit_to_geometry(const std::vector<std::shared_ptr<Table>>& tables)
{
    // Keeps the grid's own spacing unless the node limit forces a coarser one. A failed fit has
    // been reported and leaves the grid as it was.
    fit_search(tables, m_nodeSpacingH, kMaxFitNodes);
}

void ModelGrid::autofit(const std::vector<std::shared_ptr<Table>>& tables, double spacing)
{
    fit_search(tables, spacing);
}

void ModelGrid::fit_with_angle(const std::vector<std::shared_ptr<Table>>& tables, double angle, double spacing)
{
    // The margin and the division in place both use this value, so it is raised here and not left
    // to update_derived.
    spacing = std::max(kMinSpacing, spacing);
    double r[4];
    if (!live_ranges(tables, angle, spacing, r[0], r[1], r[2], r[3])) {
        VELMORA_REPORT("no live positions to fit");
        return;
    }
    place(spacing, angle, r[0], r[1], r[2], r[3]);
}

// Finds the node nearest to a position and leaves it in m_location, along with the fractional
// indices.
bool ModelGrid::to_grid(double x, double y)
{
    ModelGridLocation& l = m_location;
    l.x = x;
    l.y = y;
    fractional(x, y, l.fx, l.fy);
    // Adding a half before truncating rounds to the nearest node: 3.6 becomes 4 and 3.4 becomes 3.
    l.rx = truncate_index(l.fx + 0.5);
    l.ry = truncate_index(l.fy + 0.5);
    // The lower limits test the fractional index, because truncation goes toward zero and -1.2 +
    // 0.5 would also give node 0. A position exactly on the first node line does not count as
    // inside.
    l.inside = l.fx > 0.0 && l.rx < m_nodeCountX && l.fy > 0.0 && l.ry < m_nodeCountY;
    return l.inside;
}

void ModelGrid::coverage_create()
{
    // m_coverage shares the array held under this name, so later writes to that array show in the
    // lookups. A newly made one is false everywhere, and nothing is located until it is filled.
    m_coverage = array_bool(Hdr::RayPath_Coverage, false);
}

// Finds the covered cell of many points and returns how many were found. Entries are written for
// found points alone, so the caller has to clear found beforehand and must not read the other
// outputs where it is false. m_location is not used by the four-lane path.
int32_t ModelGrid::locate_cells(const double* x, const double* y, int32_t count, bool* found, int32_t* ix0,
                                int32_t* iy0, float* dx, float* dy)
{
    int32_t n = 0;
    int32_t c = 0;
#if defined(__AVX2__) && defined(__FMA__)
    // Four points at once, each lane rounding as locate_cell does: the
    // product ex cos fused into ey sin, ey cos fused with -(ex sin). A lane
    // that is not a number or lies past the int range truncates to INT_MIN,
    // which fails as a negative index, as truncate_index's limits fail.
    const __m256d originX = _mm256_set1_pd(m_originX);
    const __m256d originY = _mm256_set1_pd(m_originY);
    const __m256d cosOver = _mm256_set1_pd(m_cosOverSpacing);
    const __m256d sinOver = _mm256_set1_pd(m_sinOverSpacing);
    const __m256d zero = _mm256_setzero_pd();
    // A cell needs the node after its first one: with 10 nodes the last cell starts at 8 and uses
    // 8 and 9.
    const __m128i lastX = _mm_set1_epi32(m_nodeCountX - 2);
    const __m128i lastY = _mm_set1_epi32(m_nodeCountY - 2);
    // The coverage of the latest cell looked at.
    int32_t coverI = INT32_MIN;
    // No index that passes the range tests equals INT32_MIN, so the first cell is really looked
    // up.
    int32_t coverJ = INT32_MIN;
    bool covered = false;
    for (; c + 4 <= count; c += 4) {
        const __m256d ex = _mm256_sub_pd(_mm256_loadu_pd(x + c), originX);
        const __m256d ey = _mm256_sub_pd(_mm256_loadu_pd(y + c), originY);
        const __m256d fx = _mm256_fmadd_pd(ey, sinOver, _mm256_mul_pd(ex, cosOver));
        const __m256d fy = _mm256_fmsub_pd(ey, cosOver, _mm256_mul_pd(ex, sinOver));
        const __m128i ix = _mm256_cvttpd_epi32(fx);
        const __m128i iy = _mm256_cvttpd_epi32(fy);
        // The fraction is taken in double and narrowed afterwards; narrowing fx first would lose
        // digits at large indices.
        const __m128 ox = _mm256_cvtpd_ps(_mm256_sub_pd(fx, _mm256_cvtepi32_pd(ix)));
        const __m128 oy = _mm256_cvtpd_ps(_mm256_sub_pd(fy, _mm256_cvtepi32_pd(iy)));
        // The sign is tested on the fractional index, because -0.3 truncates to the valid index 0.
        const int negative = _mm256_movemask_pd(
            _mm256_or_pd(_mm256_cmp_pd(fx, zero, _CMP_LT_OQ), _mm256_cmp_pd(fy, zero, _CMP_LT_OQ)));
        // ix0 + 1 >= m_nodeCountX as ix0 > m_nodeCountX - 2, which cannot
        // overflow.
        const __m128i beyond = _mm_or_si128(
            _mm_or_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), ix), _mm_cmpgt_epi32(_mm_setzero_si128(), iy)),
            _mm_or_si128(_mm_cmpgt_epi32(ix, lastX), _mm_cmpgt_epi32(iy, lastY)));
        // Bit k stands for point c + k in both masks.
        const int outside = negative | _mm_movemask_ps(_mm_castsi128_ps(beyond));
        if (outside == 0xF) continue;
        alignas(16) int32_t ci[4];
        alignas(16) int32_t cj[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ci), ix);
        _mm_store_si128(reinterpret_cast<__m128i*>(cj), iy);
        int in = 0;
        for (int k = 0; k < 4; ++k) {
            if (outside & (1 << k)) continue;
            // Neighbouring points often share a cell, and then the four coverage reads are
            // skipped.
            if (ci[k] != coverI || cj[k] != coverJ) {
                if (!m_coverage) coverage_create();
                const Array_Bool_2D& cover = *m_coverage;
                coverI = ci[k];
                coverJ = cj[k];
                // The range tests have passed, so the indices plus one are still nodes of the
                // grid.
                covered = cover.get(coverI, coverJ) && cover.get(coverI, coverJ + 1) &&
                          cover.get(coverI + 1, coverJ) && cover.get(coverI + 1, coverJ + 1);
            }
            if (covered) in |= 1 << k;
        }
        // All four points are found, so whole vectors can be stored.
        if (in == 0xF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ix0 + c), ix);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(iy0 + c), iy);
            _mm_storeu_ps(dx + c, ox);
            _mm_storeu_ps(dy + c, oy);
            for (int k = 0; k < 4; ++k) found[c + k] = true;
            n += 4;
            continue;
        }
        alignas(16) float fdx[4];
        alignas(16) float fdy[4];
        _mm_store_ps(fdx, ox);
        _mm_store_ps(fdy, oy);
        for (int k = 0; k < 4; ++k) {
            // With a mixed block a whole-vector store would overwrite the entries of points not
            // found.
            if (!(in & (1 << k))) continue;
            found[c + k] = true;
            ix0[c + k] = ci[k];
            iy0[c + k] = cj[k];
            dx[c + k] = fdx[k];
            dy[c + k] = fdy[k];
            ++n;
        }
    }
#endif
    // Takes the one to three points left over from the blocks of four, or all points when the
    // vector path is not built.
    for (; c < count; ++c) {
        int32_t i = 0;
        int32_t j = 0;
        float ox = 0.0f;
        float oy = 0.0f;
        if (!locate_cell(x[c], y[c], i, j, ox, oy)) continue;
        found[c] = true;
        ix0[c] = i;
        iy0[c] = j;
        dx[c] = ox;
        dy[c] = oy;
        ++n;
    }
    return n;
}

// Fills m_location with the cell around a position, its four corners, their weights and distances.
// True means that all four corners are nodes of the grid and covered.
bool ModelGrid::locate(double x, double y)
{
    ModelGridLocation& l = m_location;
    // The flags are cleared first because the early return below leaves the cell fields of the
    // previous lookup in place.
    l.inside = false;
    l.covered = false;
    l.outside = false;
    l.x = x;
    l.y = y;
    fractional(x, y, l.fx, l.fy);
    // Tested before truncation, which would move -0.3 into cell 0. A position past the far edge
    // goes on instead and ends with inside false.
    if (l.fx < 0.0 || l.fy < 0.0) {
        l.outside = true;
        return false;
    }
    l.ix0 = truncate_index(l.fx);
    l.iy0 = truncate_index(l.fy);
    l.ix1 = l.ix0 + 1;
    l.iy1 = l.iy0 + 1;
    l.dx = static_cast<float>(l.fx - l.ix0);
    l.dy = static_cast<float>(l.fy - l.iy0);
    l.one_minus_dx = 1.0f - l.dx;
    l.one_minus_dy = 1.0f - l.dy;
    // The corners run (0,0), (0,1), (1,0), (1,1), and the weights below keep that order. With dx
    // 0.25 and dy 0.5 the products weight_x * weight_y are 0.375, 0.375, 0.125 and 0.125, which
    // add up to 1.
    const int32_t ix[4] = {l.ix0, l.ix0, l.ix1, l.ix1};
    const int32_t iy[4] = {l.iy0, l.iy1, l.iy0, l.iy1};
    const float wx[4] = {l.one_minus_dx, l.one_minus_dx, l.dx, l.dx};
    const float wy[4] = {l.one_minus_dy, l.dy, l.one_minus_dy, l.dy};
    l.inside = true;
    l.covered = true;
    if (!m_coverage) coverage_create();
    const Array_Bool_2D& cover = *m_coverage;
    for (int c = 0; c < 4; ++c) {
        l.node_ix[c] = ix[c];
        l.node_iy[c] = iy[c];
        l.weight_x[c] = wx[c];
        l.weight_y[c] = wy[c];
        const bool in = ix[c] >= 0 && ix[c] < m_nodeCountX && iy[c] >= 0 && iy[c] < m_nodeCountY;
        l.node_inside[c] = in;
        // One corner off the grid is enough to clear inside; the remaining corners are still
        // filled in.
        l.inside = l.inside && in;
        // Offsets are from the node to the position in world axes, not along the grid.
        const double ex = x - nodeX(ix[c], iy[c]);
        const double ey = y - nodeY(ix[c], iy[c]);
        l.delta_x[c] = ex;
        l.delta_y[c] = ey;
        l.distance[c] = std::sqrt(ex * ex + ey * ey);
        l.node_covered[c] = cover.get(ix[c], iy[c]);  // false outside the array
        l.covered = l.covered && l.node_covered[c];
    }
    return l.inside && l.covered;
}

// ---- named arrays -----------------------------------------------------------------

std::shared_ptr<Array_Bool_2D> ModelGrid::array_bool(const std::string& name, bool fill)
{
    auto& slot = m_mapArrayBool2D[name];
    // The fill value counts only when the array is made here; an existing array comes back with
    // its contents and its size as they are.
    if (!slot) {
        slot = std::make_shared<Array_Bool_2D>(m_nodeCountX, m_nodeCountY);
        slot->fill(fill);
    }
    return slot;
}

std::shared_ptr<Array_Float_2D> ModelGrid::array_float(const std::string& name, float fill)
{
    auto& slot = m_mapArrayFloat2D[name];
    // As in array_bool, a fill given on a later call has no effect.
    if (!slot) {
        slot = std::make_shared<Array_Float_2D>(m_nodeCountX, m_nodeCountY);
        slot->fill(fill);
    }
    return slot;
}

void ModelGrid::set_array_bool(const std::string& name, const std::shared_ptr<Array_Bool_2D>& array)
{
    if (name.empty() || !array) return;
    // The array is shared with the caller and its size is not compared with the grid; serialize
    // leaves out one that does not match.
    m_mapArrayBool2D[name] = array;
}

// Gives each live row of both tables to the interpolator at its nearest node with weight 1, then
// takes the computed grid as output.
std::shared_ptr<Array_Float_2D> ModelGrid::fill_from_geometry(std::shared_ptr<Array_Float_2D>& output,
                                                              const std::string& column,
                                                              const std::shared_ptr<Table>& shots,
                                                              const std::shared_ptr<Table>& stations)
{
    Interpolator_EmptyGrid interpolator(m_nodeCountX, m_nodeCountY, true);
    for (const auto& table : {shots, stations}) {
        if (!table) continue;
        const int32_t colX = table->column_index(Hdr::Easting, -1);
        const int32_t colY = table->column_index(Hdr::Northing, -1);
        const int32_t colValue = table->column_index(column, -1);
        // A table without coordinates or without the wanted column adds nothing, and the other
        // table still counts.
        if (colX < 0 || colY < 0 || colValue < 0) continue;
        const int32_t colKilled = table->column_index(Hdr::Killed, -1);
        const int64_t rows = table->row_count();
        for (int64_t row = 0; row < rows; ++row) {
            // Without a "Killed" column every row counts as live.
            if (colKilled >= 0 && table->getInt32(row, colKilled) != 0) continue;
            double fx = 0.0;
            double fy = 0.0;
            fractional(table->getDouble(row, colX), table->getDouble(row, colY), fx, fy);
            interpolator.add(truncate_index(fx + 0.5), truncate_index(fy + 0.5), table->getFloat(row, colValue), 1.0f);
        }
    }
    const auto grid = interpolator.compute(5, false);
    // An array of matching size is filled in place, so others holding it see the new values;
    // otherwise the caller's pointer is replaced.
    if (output && output->length1 == grid->length1 && output->length2 == grid->length2) output->copy_from(grid);
    else output = grid;
    return output;
}

// Counts live rows whose nearest node lies off the grid and prints the number when there are any.
// The table is not changed, but m_location ends up holding the last live row.
void ModelGrid::checkGeometryTable(const std::shared_ptr<Table>& table)
{
    if (!table) return;
    const GeometryTable view(table);
    int64_t bad = 0;
    for (int32_t row = 0; row < view.m_rowCount; ++row) {
        if (view.killed(row)) continue;
        to_grid(view.easting(row), view.northing(row));
        const ModelGridLocation& l = m_location;
        // Tests the node indices and not inside, so a position exactly on the first node line is
        // not counted.
        if (l.rx < 0 || l.rx >= m_nodeCountX || l.ry < 0 || l.ry >= m_nodeCountY) ++bad;
    }
    if (bad > 0) std::cout << "ModelGrid::checkGeometryTable numBad " << bad << std::endl;
}

int64_t ModelGrid::memory_size() const
{
    // An estimate with one byte per bool cell, four per float cell and one more per node. Two bool
    // and three float arrays on 100 x 50 nodes give 15 * 5000 + 1000 = 76000.
    const int64_t arrays = static_cast<int64_t>(m_mapArrayBool2D.size()) +
                           4 * static_cast<int64_t>(m_mapArrayFloat2D.size()) + 1;
    // The first factor is 64 bits wide and multiplication runs left to right, so the product is
    // not formed in 32 bits.
    return arrays * m_nodeCountX * m_nodeCountY + 1000;
}

// ---- records and files ------------------------------------------------------------

void ModelGrid::serialize_header(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersionHeader);
    b.putDouble(m_originX);
    b.putDouble(m_originY);
    b.putDouble(m_nodeSpacingH);
    b.putDouble(m_angle);
    b.putInt32(m_nodeCountX);
    b.putInt32(m_nodeCountY);
}

// Writes the full record. The order of the fields is fixed by deserialize and by the offsets in
// record_node_counts.
void ModelGrid::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putDouble(m_originX);
    b.putDouble(m_originY);
    b.putDouble(m_nodeSpacingH);
    b.putDouble(m_angle);
    b.putInt32(m_nodeCountX);
    b.putInt32(m_nodeCountY);
    b.putInt32(m_inlineAtOrigin);
    b.putInt32(m_crosslineAtOrigin);
    std::string leftOut;
    // Copies the entries whose size matches the node counts and notes the names of the others.
    // deserialize refuses a whole record over one array of another size, so a single leftover
    // array would make the saved grid unreadable.
    auto fitting = [&](const auto& map) {
        // The parameter is a const reference, so its type has to lose both before a map of that
        // type can be filled.
        std::remove_const_t<std::remove_reference_t<decltype(map)>> kept;
        for (const auto& [name, array] : map) {
            if (array && array->length1 == m_nodeCountX && array->length2 == m_nodeCountY) kept[name] = array;
            else leftOut += (leftOut.empty() ? "" : ", ") + name;
        }
        return kept;
    };
    // The bool map goes before the float map, as deserialize reads them.
    Buffer::putMapArrayBool2D(fitting(m_mapArrayBool2D), buffer);
    Buffer::putMapArrayFloat2D(fitting(m_mapArrayFloat2D), buffer);
    if (!leftOut.empty())
        VELMORA_REPORT("grid arrays not written, their size is not the grid's " + std::to_string(m_nodeCountX) + " x " +
                       std::to_string(m_nodeCountY) + " nodes: " + leftOut);
}

bool ModelGrid::deserialize(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return false;
    Buffer& b = *buffer;
    // Magic and version take 8 bytes and are needed before the rest of the length can be known.
    if (b.remaining() < 8) {
        VELMORA_REPORT("grid record cut short");
        return false;
    }
    // Everything is read into locals first: a record refused at any point
    // leaves the grid and the cursor as they were.
    const uint64_t start = b.position();
    // Puts the cursor back and returns false. An empty message stands for a fault that has already
    // been reported.
    auto refuse = [&b, start](const std::string& message) {
        if (!message.empty()) VELMORA_REPORT(message);
        b.m_position = start;
        return false;
    };
    const int32_t magic = b.getInt32();
    const int32_t version = b.getInt32();
    if (magic != kMagic) return refuse("Bad magic");
    if (version != kVersion && version != kVersionNoNumbers && version != kVersionHeader)
        return refuse("bad version");
    // Counts the bytes after magic and version: 40 for the geometry, and 48 when the two numbers
    // follow.
    const uint64_t need = kHeaderBytes - 8 + (version == kVersion ? kNumbersBytes : 0);
    if (b.remaining() < need) return refuse("grid record cut short");
    const double originX = b.getDouble();
    const double originY = b.getDouble();
    const double spacing = b.getDouble();
    const double angle = b.getDouble();
    const int32_t countX = b.getInt32();
    const int32_t countY = b.getInt32();
    // Records without these numbers leave the grid's present ones standing.
    int32_t inlineAtOrigin = m_inlineAtOrigin;
    int32_t crosslineAtOrigin = m_crosslineAtOrigin;
    if (version == kVersion) {
        inlineAtOrigin = b.getInt32();
        crosslineAtOrigin = b.getInt32();
    }
    const std::string counts = std::to_string(countX) + " x " + std::to_string(countY);
    // Refused before the array maps are read, and the later product of the two counts is bounded
    // by it.
    if (!nodeCountsFit(countX, countY)) return refuse("bad node counts " + counts);

    std::map<std::string, std::shared_ptr<Array_Bool_2D>> bools;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> floats;
    if (version != kVersionHeader) {
        // The map readers report their own faults.
        if (!Buffer::getMapArrayBool2D(bools, buffer) || !Buffer::getMapArrayFloat2D(floats, buffer))
            return refuse(std::string());
    }
    // Stored arrays hold one cell per node, so their cells, read from the
    // record's bytes, vouch for the node counts; without arrays the counts
    // must stay within what a record can plausibly describe.
    auto disagree = [countX, countY](const auto& map, std::string& message) {
        for (const auto& [name, array] : map)
            if (array->length1 != countX || array->length2 != countY) {
                message = "array " + name + " of " + std::to_string(array->length1) + " x " +
                          std::to_string(array->length2) + " cells for " + std::to_string(countX) + " x " +
                          std::to_string(countY) + " nodes";
                return true;
            }
        return false;
    };
    std::string message;
    if (disagree(bools, message) || disagree(floats, message)) return refuse(message);
    if (bools.empty() && floats.empty() && static_cast<int64_t>(countX) * countY > kMaxRecordNodes)
        return refuse("bad node counts " + counts);

    // No refusal follows from here on, so the members change together.
    m_originX = originX;
    m_originY = originY;
    m_nodeSpacingH = spacing;
    m_angle = angle;
    m_nodeCountX = countX;
    m_nodeCountY = countY;
    m_inlineAtOrigin = inlineAtOrigin;
    m_crosslineAtOrigin = crosslineAtOrigin;
    update_derived();
    // Arrays from the record replace those of the same name; arrays under other names stay in the
    // grid.
    for (auto& entry : bools) m_mapArrayBool2D[entry.first] = std::move(entry.second);
    for (auto& entry : floats) m_mapArrayFloat2D[entry.first] = std::move(entry.second);
    return true;
}

bool ModelGrid::save(const RootPath& path) const
{
    auto buffer = std::make_shared<Buffer>(100);
    serialize(buffer);
    const bool saved = VelmoraFileSystem::instance().buffer_save_file(path, buffer, true);
    // Printed whether or not the file was written; the return value tells.
    std::cout << "ModelGrid::save dataFile " << path.text() << std::endl;
    return saved;
}

bool ModelGrid::load_file(const RootPath& file)
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // A missing file counts as success: the grid keeps its values.
    if (!files.file_exists(file)) {
        update_derived();
        return true;
    }
    bool ok = false;
    const auto buffer = files.buffer_read_file(file, &ok);
    if (ok) return load_bytes(buffer);
    // The file exists but could not be read, so the geometry stays and the caller is told.
    update_derived();
    return false;
}

bool ModelGrid::load_bytes(const std::shared_ptr<Buffer>& bytes)
{
    // A record followed by bytes it does not account for is not the record
    // that was saved: read into a copy, kept only when whole.
    ModelGrid read(*this);
    // Reads from the first byte, wherever the cursor stood.
    if (bytes) bytes->m_position = 0;
    const bool whole = bytes && read.deserialize(bytes) && bytes->position() == bytes->length();
    // The copy began with this grid's state, so arrays and numbers the record does not hold
    // survive the move. Reading replaces array pointers without writing into cells the two share.
    if (whole) *this = std::move(read);
    update_derived();
    return whole;
}

// Takes the node counts of a record by offset, without reading its arrays. The counts come back as
// stored; range checks are left to deserialize.
bool ModelGrid::record_node_counts(Buffer& bytes, int32_t& countX, int32_t& countY)
{
    // The length is tested first, so the offsets up to 47 exist.
    if (bytes.length() < kHeaderBytes || bytes.getInt32At(0) != kMagic) return false;
    const int32_t version = bytes.getInt32At(4);
    if (version != kVersion && version != kVersionNoNumbers && version != kVersionHeader) return false;
    // Two int32 and four doubles come before it: 2 * 4 + 4 * 8 = 40.
    countX = bytes.getInt32At(40);
    countY = bytes.getInt32At(44);
    return true;
}

bool ModelGrid::save_csv(const RootPath& path) const
{
    const int32_t i0 = m_inlineAtOrigin;
    const int32_t c0 = m_crosslineAtOrigin;
    const int32_t lastX = m_nodeCountX - 1;
    const int32_t lastY = m_nodeCountY - 1;
    // For inline 100, crossline 200 and 11 x 21 nodes the lines begin 100,200 then 100,220 then
    // 110,200 then 110,220.
    const int32_t corners[4][2] = {{0, 0}, {0, lastY}, {lastX, 0}, {lastX, lastY}};
    std::vector<std::string> lines;
    for (const auto& c : corners)
        lines.push_back(format_c("%d,%d,%0.2lf,%0.2lf", i0 + c[0], c0 + c[1], nodeX(c[0], c[1]), nodeY(c[0], c[1])));
    return VelmoraFileSystem::instance().text_save(path, lines);
}

// ---- three-corner import --------------------------------------------------------------

namespace {

// One corner line: inline, crossline (integers) and X, Y, each from the
// leading number of its field (0 when the field does not begin with one).
struct Corner {
    // Held in 64 bits so that the difference of two int32 values plus one cannot overflow.
    int64_t inl = 0;
    int64_t xl = 0;
    double x = 0.0;
    double y = 0.0;
};

bool parseCorner(const std::string& line, Corner& corner)
{
    std::vector<std::string> fields;
    string_split(line, fields);
    // An extra field is refused as well as a missing one.
    if (fields.size() != 4) return false;
    const auto integer = [](const std::string& f) {
        const char* end = nullptr;
        const int64_t v = strtoll_c(f.c_str(), &end);
        // The clamp keeps the later casts to int32_t exact, at the price of moving a larger number
        // to the limit.
        return end == f.c_str() ? 0 : std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
    };
    const auto real = [](const std::string& f) {
        const char* end = nullptr;
        const double v = strtod_c(f.c_str(), &end);
        return end == f.c_str() ? 0.0 : v;
    };
    corner.inl = integer(fields[0]);
    corner.xl = integer(fields[1]);
    corner.x = real(fields[2]);
    corner.y = real(fields[3]);
    return true;
}

}  // namespace

// Builds the geometry from three corner lines: the origin, a corner further along the inline
// numbers on the same crossline, and a corner further along the crossline numbers on the same
// inline. Lines after the third are not used.
bool ModelGrid::importThreeCornerCSV(const RootPath& file, const std::shared_ptr<ProgressNotice>& notice)
{
    std::vector<std::string> lines;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    fs.text_read(file, lines, false);
    // Too few lines, as from a file that could not be read, end here without a notice or a notes
    // file.
    if (lines.size() < 3) return false;

    // Parsed into a copy: a failed import leaves this grid as it was, since
    // the caller saves the grid whatever the result.
    ModelGrid g(*this);
    // Shows one text to the user, writes the input lines with the other text below them to a
    // second file, and returns false for the caller to pass on.
    const auto fail = [&](const std::string& shown, const std::string& noted) {
        if (notice) notice->notice("Cannot import grid", shown);
        std::vector<std::string> notes = lines;
        notes.push_back(" ");
        notes.push_back("Three corner import notes....");
        notes.push_back(noted);
        // Notes beside the rejected file, for reading by eye; the notice has
        // told why. A user's file keeps the name the user gave it, so its
        // notes are named from that text as it stands.
        static_cast<void>(fs.text_save(file.suffixed("_comments"), notes));
        return false;
    };
    const auto failure = [&](const std::string& text) { return fail(text, text); };
    const char* p = "ModelGrid::importThreeCornerCSV ";

    Corner c1, c2, c3;
    if (!parseCorner(lines[0], c1)) return failure("First line does not have four comma separated values");
    g.m_inlineAtOrigin = static_cast<int32_t>(c1.inl);
    g.m_crosslineAtOrigin = static_cast<int32_t>(c1.xl);
    g.m_originX = c1.x;
    g.m_originY = c1.y;
    std::cout << p << "m_inlineAtOrigin " << g.m_inlineAtOrigin << std::endl;
    std::cout << p << "m_crosslineAtOrigin " << g.m_crosslineAtOrigin << std::endl;
    std::cout << p << "m_originX " << g.m_originX << std::endl;
    std::cout << p << "m_originY " << g.m_originY << std::endl;

    if (!parseCorner(lines[1], c2)) return failure("Second line does not have four comma separated values");
    // Both ends count: inlines 100 to 300 make 201 nodes.
    const int64_t countX = c2.inl - c1.inl + 1;
    std::cout << p << "m_nodeCountX " << countX << std::endl;
    // Has to precede the division by the inline difference below.
    if (c2.xl != c1.xl || c2.inl <= c1.inl)
        return failure("First and second lines must have same crossline and increasing inline");
    const double dx = c2.x - c1.x;
    const double dy = c2.y - c1.y;
    const double gl = std::sqrt(dx * dx + dy * dy);
    // Distance over steps, not over nodes: 5000 across inlines 100 to 300 gives 5000 / 200 = 25.
    g.m_nodeSpacingH = gl / static_cast<double>(c2.inl - c1.inl);
    // The grid is turned so that its first axis points from the first corner to the second.
    g.m_angle = std::atan2(dy, dx);
    std::cout << p << "m_nodeSpacingH " << g.m_nodeSpacingH << std::endl;
    std::cout << p << "m_angle " << g.m_angle << std::endl;
    // The negated comparison also refuses a NaN spacing.
    if (!(g.m_nodeSpacingH >= 0.1)) return failure("Bin size too small");

    if (!parseCorner(lines[2], c3)) return failure("Third line does not have four comma separated values");
    const int64_t countY = c3.xl - c1.xl + 1;
    std::cout << p << "m_nodeCountY " << countY << std::endl;
    if (c3.inl != c1.inl || c3.xl <= c1.xl)
        return failure("First and third lines must have same inline and increasing crossline");
    const double ex = c3.x - c1.x;
    const double ey = c3.y - c1.y;
    // The crossline spacing may differ by up to 0.1 and the grid keeps the inline one: beside 25,
    // a crossline spacing of 25.05 passes and 25.2 fails.
    const double q = std::sqrt(ex * ex + ey * ey);
    if (!(std::fabs(q / static_cast<double>(c3.xl - c1.xl) - g.m_nodeSpacingH) <= 0.1))
        return fail("Inline/crossline bin sizes must be the same", "Iline/crossline bin sizes must be the same");
    // gl is above zero here, because the spacing has passed its minimum and there is at least one
    // step.
    const double ux = dx / gl, uy = dy / gl;
    const double vx = ex / q, vy = ey / q;
    if (ux * vx + uy * vy > 1e-4) return failure("Axes not orthogonal");
    // The cross product of the unit axes is 1 when crosslines run a quarter turn counter-clockwise
    // from inlines, and -1 when they are mirrored.
    if (!(ux * vy - uy * vx >= 0.999)) return failure("Must have right-hand axes");
    // Nothing else vouches for the counts, and every array asked of the grid
    // has one cell per node.
    if (countX > kMaxRecordNodes || countY > kMaxRecordNodes || countX * countY > kMaxRecordNodes)
        return failure("Grid has too many nodes");

    // The tests above limit each count before the two are multiplied, so the 64-bit product is not
    // formed from unbounded factors.
    g.m_nodeCountX = static_cast<int32_t>(countX);
    g.m_nodeCountY = static_cast<int32_t>(countY);
    g.update_derived();
    // Geometry and numbers alone are copied back; the named arrays of this grid are left as they
    // are.
    m_originX = g.m_originX;
    m_originY = g.m_originY;
    m_nodeSpacingH = g.m_nodeSpacingH;
    m_angle = g.m_angle;
    m_inlineAtOrigin = g.m_inlineAtOrigin;
    m_crosslineAtOrigin = g.m_crosslineAtOrigin;
    m_nodeCountX = g.m_nodeCountX;
    m_nodeCountY = g.m_nodeCountY;
    update_derived();
    return true;
}

}  // namespace Tarnwick
