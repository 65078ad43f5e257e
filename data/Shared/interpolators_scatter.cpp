// The binned scatter interpolators: nearest value and inverse distance over
// points (Interpolator2D), and vertical profiles answering 3-D queries
// (Interpolator3D).
#include "data/Shared/interpolators.h"

#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Tarnwick {

namespace {

bool finite(double v) { return std::isfinite(v); }

// Saturates instead of wrapping, so a window that reaches past the int32 range, such as one
// starting at INT32_MIN - 2, becomes a bound that a map key can hold.
int32_t clampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

// Calls f(value) for every entry of an ordered map keyed by (i, j) whose key
// lies in [i0, i1] x [j0, j1], in key order, seeking past the gaps of each
// row instead of walking them.
template <typename Map, typename F>
void forEachInRange(const Map& map, int64_t i0, int64_t i1, int64_t j0, int64_t j1, F&& f)
{
    if (i0 > i1 || j0 > j1) return;
    const int32_t lo = clampToInt32(j0);
    const int32_t hi = clampToInt32(j1);
    auto it = map.lower_bound({clampToInt32(i0), lo});
    while (it != map.end()) {
        const int32_t ci = it->first.first;
        const int32_t cj = it->first.second;
        if (ci > i1) break;
        // The key lies before the window in its row, so the search jumps to the first wanted
        // column. With columns 5 to 7, landing on (3, 1) seeks (3, 5).
        if (cj < lo) {
            it = map.lower_bound({ci, lo});
            continue;
        }
        if (cj > hi) {
            // No row can follow INT32_MAX, and ci + 1 would overflow.
            if (ci == INT32_MAX) break;
            it = map.lower_bound({ci + 1, lo});
            continue;
        }
        f(*it->second);
        ++it;
    }
}

}  // namespace

// ============================================================================
// Interpolator2D
// ============================================================================

Interpolator2D::Interpolator2D(double binSize, double radius)
    : m_radius(radius), m_binSize(binSize >= 0.001 ? binSize : 1.0)
{
}

// The 0.5 puts the cell boundaries halfway between multiples of the bin size: with a bin of 10, 14
// gives 1.9 and 15 gives 2.0 before truncation.
int32_t Interpolator2D::cell_of(double v) const { return truncate_index(v / m_binSize + 0.5); }

// Appends to m_points and m_pointCells in step, so entry k of both describes the same point. The
// extents are brought up to date at once, but the sorting waits for the next query, so a batch of
// additions costs one rebuild. A point with a non-finite coordinate or value is dropped.
void Interpolator2D::add(double x, double y, double value, double weight)
{
    if (!finite(x) || !finite(y) || !finite(value)) return;
    const int32_t i = cell_of(x);
    const int32_t j = cell_of(y);
    m_points.push_back({x, y, value, weight});
    m_pointCells.emplace_back(i, j);
    m_indexed = false;
    m_minI = std::min(m_minI, i);
    m_maxI = std::max(m_maxI, i);
    m_minJ = std::min(m_minJ, j);
    m_maxJ = std::max(m_maxJ, j);
    ++m_count;
}

int64_t Interpolator2D::cell_count() const
{
    index();
    return static_cast<int64_t>(m_cellKeys.size());
}

// Rebuilds the lookup structures if points came in since the last call. Points are reordered by
// cell, i first and then j; the points of occupied cell m_cellKeys[k] then fill m_points from
// m_cellStart[k] up to m_cellStart[k + 1]. Compact extents also get m_denseStart, which has an
// entry for empty cells too. The searches below read these arrays without checking them, so this
// must run first.
void Interpolator2D::index() const
{
    if (m_indexed) return;
    m_indexed = true;
    const size_t n = m_points.size();
    m_cellKeys.clear();
    m_cellStart.clear();
    m_denseStart.clear();
    if (n == 0) return;
    // The points sorted so far come before the later ones of their cells, so
    // a stable sort by cell keeps each cell in insertion order.
    const int64_t rows = int64_t(m_maxI) - m_minI + 1;
    const int64_t columns = int64_t(m_maxJ) - m_minJ + 1;
    const int64_t area = rows * columns;
    constexpr int64_t kDenseFloor = 4096;
    constexpr int64_t kDenseCellsPerPoint = 8;
    // The dense table may cost a fixed floor plus a few cells per point: 1000 points allow 4096 +
    // 8000 = 12096 cells. The limit on n lets the offsets fit in uint32_t.
    const bool dense = n < UINT32_MAX && area <= kDenseFloor + kDenseCellsPerPoint * static_cast<int64_t>(n);

    std::vector<size_t> order(n);
    if (dense) {
        // A counting sort over the cells of the extents.
        m_denseStart.assign(static_cast<size_t>(area) + 1, 0);
        std::vector<uint32_t> cells(n);
        for (size_t k = 0; k < n; ++k) {
            const auto c = static_cast<uint32_t>((int64_t(m_pointCells[k].first) - m_minI) * columns +
                                                 (int64_t(m_pointCells[k].second) - m_minJ));
            cells[k] = c;
            // Counting one slot late makes the running sum below yield start offsets: cells
            // holding 2, 0 and 3 points give 0, 2, 0, 3 and then 0, 2, 2, 5. The extra last entry
            // closes the last cell.
            ++m_denseStart[c + 1];
        }
        for (size_t c = 0; c < static_cast<size_t>(area); ++c) m_denseStart[c + 1] += m_denseStart[c];
        // Works on a copy of the starts, because each placed point advances its cell's cursor
        // while m_denseStart must keep the original offsets. Taking k in rising order keeps the
        // points of a cell in insertion order.
        std::vector<uint32_t> next(m_denseStart.begin(), m_denseStart.end() - 1);
        for (size_t k = 0; k < n; ++k) order[next[cells[k]]++] = k;
    } else {
        // The clear above kept the capacity; this gives it back. An empty m_denseStart is also the
        // sign by which for_each_in_square chooses the sparse search.
        m_denseStart.shrink_to_fit();
        for (size_t k = 0; k < n; ++k) order[k] = k;
        // The sorted part needs no sorting; only the later points and the
        // merge of the two.
        const auto byCell = [this](size_t a, size_t b) { return m_pointCells[a] < m_pointCells[b]; };
        // The first m_sorted points are still in order from the previous rebuild, since add only
        // appends. Ten points added to 1000 sorted ones mean sorting ten and merging. On equal
        // cells the merge takes the earlier part first, which preserves insertion order.
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(m_sorted), order.end(), byCell);
        std::inplace_merge(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(m_sorted), order.end(), byCell);
    }
    std::vector<Interp2D_Point> points(n);
    std::vector<Key> pointCells(n);
    for (size_t k = 0; k < n; ++k) {
        points[k] = m_points[order[k]];
        pointCells[k] = m_pointCells[order[k]];
    }
    m_points.swap(points);
    m_pointCells.swap(pointCells);
    m_sorted = n;

    // Records where each run of equal cells begins: points in cells (0, 0), (0, 0), (0, 3) give
    // two keys and the starts 0, 2, and the closing entry 3 below lets the last cell be read like
    // the others.
    for (size_t k = 0; k < n; ++k)
        if (k == 0 || m_pointCells[k] != m_pointCells[k - 1]) {
            m_cellKeys.push_back(m_pointCells[k]);
            m_cellStart.push_back(k);
        }
    m_cellStart.push_back(n);
}

// Hands f ranges [begin, end) of points lying in cells at most h away from (i, j) in both
// directions. A range can span several neighbouring cells of one row, and in the dense case it can
// be empty, so f must loop and not assume a first point. Needs a current index.
template <typename F>
void Interpolator2D::for_each_in_square(int32_t i, int32_t j, int64_t h, F&& f) const
{
    // Clipping to the extents keeps the offsets inside the dense table and lets the bounds be
    // narrowed to int32_t further down.
    const int64_t i0 = std::max<int64_t>(int64_t(i) - h, m_minI);
    const int64_t i1 = std::min<int64_t>(int64_t(i) + h, m_maxI);
    const int64_t j0 = std::max<int64_t>(int64_t(j) - h, m_minJ);
    const int64_t j1 = std::min<int64_t>(int64_t(j) + h, m_maxJ);
    if (i0 > i1 || j0 > j1) return;
    const Interp2D_Point* points = m_points.data();
    if (!m_denseStart.empty()) {
        const int64_t columns = int64_t(m_maxJ) - m_minJ + 1;
        const uint32_t* start = m_denseStart.data();
        for (int64_t a = i0; a <= i1; ++a) {
            // Subtracting m_minJ here lets the plain column number be added. With m_minI 2, m_minJ
            // 10 and 5 columns, row 3 gives -5, and column 12 lands on entry 7, the third cell of
            // the second row.
            const int64_t row = (a - m_minI) * columns - m_minJ;
            // Cells of a row are adjacent in m_points, so the start of the first and the start of
            // the one after the last bound the whole strip.
            f(points + start[row + j0], points + start[row + j1 + 1]);
        }
        return;
    }
    // Row by row through the occupied cells, seeking past the gaps of each
    // row instead of walking them.
    const Key* keys = m_cellKeys.data();
    const size_t n = m_cellKeys.size();
    const auto lower = [&](size_t from, int32_t ci, int32_t cj) {
        return static_cast<size_t>(std::lower_bound(keys + from, keys + n, Key{ci, cj}) - keys);
    };
    const auto lo = static_cast<int32_t>(j0);
    const auto hi = static_cast<int32_t>(j1);
    size_t at = lower(0, static_cast<int32_t>(i0), lo);
    while (at < n) {
        const int32_t ci = keys[at].first;
        if (ci > i1) break;
        if (keys[at].second < lo) {
            at = lower(at, ci, lo);
            continue;
        }
        if (keys[at].second > hi) {
            if (ci == INT32_MAX) break;
            at = lower(at, ci + 1, lo);
            continue;
        }
        // Everything up to column hi in this row is one unbroken run of keys, passed on as a
        // single range. When end equals n, the closing entry of m_cellStart supplies the limit.
        const auto end = static_cast<size_t>(std::upper_bound(keys + at, keys + n, Key{ci, hi}) - keys);
        f(points + m_cellStart[at], points + m_cellStart[end]);
        at = end;
    }
}

// Adds a point of weight 1 per table row. Nothing is added unless all three columns exist. Rows
// with a nonzero Hdr::Killed are skipped; a table without that column contributes all its rows,
// less those that add turns away.
void Interpolator2D::add_table_columns(const std::shared_ptr<Table>& table, const std::string& xColumn,
                                       const std::string& yColumn, const std::string& valueColumn)
{
    if (!table) return;
    const int32_t cx = table->column_index(xColumn, -1);
    const int32_t cy = table->column_index(yColumn, -1);
    const int32_t cv = table->column_index(valueColumn, -1);
    if (cx < 0 || cy < 0 || cv < 0) return;
    const int32_t ck = table->column_index(Hdr::Killed, -1);
    m_points.reserve(m_points.size() + static_cast<size_t>(std::max<int64_t>(0, table->row_count())));
    m_pointCells.reserve(m_points.capacity());
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (ck >= 0 && table->getInt32(row, ck) != 0) continue;
        add(table->getDouble(row, cx), table->getDouble(row, cy), table->getDouble(row, cv), 1.0);
    }
}

void Interpolator2D::add_table(const std::shared_ptr<Table>& table, const std::string& valueColumn)
{
    // The value column is checked before the coordinate columns are requested, so a table that
    // lacks it is left alone.
    if (!table || !table->column_exists(valueColumn)) return;
    table->column_add(Hdr::Easting, ColumnType::Double);
    table->column_add(Hdr::Northing, ColumnType::Double);
    add_table_columns(table, Hdr::Easting, Hdr::Northing, valueColumn);
}

// Number of cells between (i, j) and the rectangle of the extents, taking the larger of the two
// directions, and 0 inside it. With extents 0 to 10 both ways, cell (13, -5) gives max(3, 5) = 5.
// No occupied cell can be nearer than this.
int64_t Interpolator2D::extents_gap(int32_t i, int32_t j) const
{
    const int64_t gi = std::max<int64_t>({0, int64_t(m_minI) - i, int64_t(i) - m_maxI});
    const int64_t gj = std::max<int64_t>({0, int64_t(m_minJ) - j, int64_t(j) - m_maxJ});
    return std::max(gi, gj);
}

// Gives the half-width of the smallest square around (i, j) that reaches an occupied cell, or
// INT64_MAX when there are no keys. It reads only m_cellKeys, which both forms of the index fill.
int64_t Interpolator2D::nearest_cell_distance(int32_t i, int32_t j) const
{
    // Row by row outward from row i, up and then down, until a row lies
    // farther than the best so far: the cells of a row nearest to j are the
    // first at or after it and the one before. No cell lies nearer than the
    // index extents allow, which ends the search early.
    const Key* keys = m_cellKeys.data();
    const size_t n = m_cellKeys.size();
    const auto lower = [&](int32_t ci, int32_t cj) {
        return static_cast<size_t>(std::lower_bound(keys, keys + n, Key{ci, cj}) - keys);
    };
    const int64_t floor = extents_gap(i, j);
    int64_t best = INT64_MAX;
    const auto row = [&](int32_t ci) {
        const int64_t di = std::llabs(int64_t(ci) - i);
        const size_t at = lower(ci, j);
        if (at < n && keys[at].first == ci) best = std::min(best, std::max(di, int64_t(keys[at].second) - j));
        if (at > 0 && keys[at - 1].first == ci) best = std::min(best, std::max(di, int64_t(j) - keys[at - 1].second));
    };
    const size_t start = lower(i, INT32_MIN);
    for (size_t at = start; at < n && best > floor;) {
        const int32_t ci = keys[at].first;
        // Rows further on differ from i by at least as much, so none of them can improve on best.
        if (int64_t(ci) - i >= best) break;
        row(ci);
        if (ci == INT32_MAX) break;
        at = lower(ci + 1, INT32_MIN);
    }
    for (size_t at = start; at > 0 && best > floor;) {
        const int32_t ci = keys[at - 1].first;
        if (int64_t(i) - ci >= best) break;
        row(ci);
        // Moves to the first key of this row, so that at - 1 is then the last key of the occupied
        // row before it.
        at = lower(ci, INT32_MIN);
    }
    return best;
}

// Returns the value of the point with the smallest |dx| + |dy| among those in the first square
// that holds a point; points outside that square are not compared. Ties keep the point that comes
// first in index order. m_lastDistance receives the distance, or 1e40 if the search runs out; with
// no points at all it keeps its former value.
double Interpolator2D::nearest(double x, double y)
{
    if (m_count == 0) return kMissing;
    index();
    m_lastDistance = 1e40;
    const int32_t i = cell_of(x);
    const int32_t j = cell_of(y);
    // Squares that hold no cell change nothing, so the search may start at
    // the first half-width (1, 3, 5, ...) that reaches an occupied cell: near
    // the data by trying the small squares, far from it from the distance.
    int64_t h = std::max<int64_t>(1, extents_gap(i, j));
    // Keeps to the series 1, 3, 5, so that a gap of 4 starts at 5, the same square that widening
    // from 1 would have reached.
    if (h % 2 == 0) ++h;
    bool jumped = false;
    const Interp2D_Point* best = nullptr;
    for (; h <= kNearestLimit; h += 2) {
        if (!jumped && h > kNearSquares) {
            jumped = true;
            h = std::max(h, nearest_cell_distance(i, j));
            if (h % 2 == 0) ++h;
            // The jump changed h after the loop condition was tested, so the limit has to be
            // tested again.
            if (h > kNearestLimit) break;
        }
        double bestDistance = 1e40;
        for_each_in_square(i, j, h, [&](const Interp2D_Point* p, const Interp2D_Point* end) {
            for (; p != end; ++p) {
                const double d = std::fabs(x - p->x) + std::fabs(y - p->y);
                // Testing best as well takes the first point whatever its distance, so a square
                // that holds a point ends the search.
                if (!best || d < bestDistance) {
                    best = p;
                    bestDistance = d;
                }
            }
        });
        if (best) {
            m_lastDistance = bestDistance;
            return best->value;
        }
    }
    return kMissing;
}

// Weighted mean with weights (c2 / (d2 + c2))^2 times the point's own weight. With a smoothing of
// 10, a point at distance 0 counts fully and one at distance 10 counts 0.5^2 = 0.25. The sums
// start afresh for each wider square, so no point is counted twice.
double Interpolator2D::interpolate_idw(double x, double y, double smoothing)
{
    if (m_count == 0) return kMissing;
    index();
    const int32_t i = cell_of(x);
    const int32_t j = cell_of(y);
    // Sparse data must not demand more points than it has: each occupied cell holds at least one,
    // so a square covering them all meets this number.
    const int64_t wanted = std::min<int64_t>(cell_count(), kIdwPoints);
    const double c2 = smoothing * smoothing;
    // Starts two cells beyond the gap and never below 4: a gap of 7 begins with 9. If kIdwLimit is
    // passed without enough points, the answer is kMissing.
    for (int64_t h = 2 + std::max<int64_t>(2, extents_gap(i, j)); h <= kIdwLimit; h += 2) {
        double s = 0.0;
        double w = 1e-20;
        int64_t n = 0;
        for_each_in_square(i, j, h, [&](const Interp2D_Point* p, const Interp2D_Point* end) {
            for (; p != end; ++p) {
                const double dx = x - p->x;
                const double dy = y - p->y;
                const double q = c2 / (dx * dx + dy * dy + c2);
                const double weight = q * q * p->weight;
                s += weight * p->value;
                w += weight;
                ++n;
            }
        });
        if (n >= wanted) return s / w;
    }
    return kMissing;
}

// Writes the nearest value into the column for each row, replacing what was there. Rows with no
// point in reach receive kMissing, and killed rows are filled like the rest.
void Interpolator2D::interpolate_table(const std::shared_ptr<Table>& table, const std::string& valueColumn)
{
    if (!table) return;
    const int32_t ce = table->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t cn = table->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t cv = table->column_add(valueColumn, ColumnType::Double);
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        table->putDouble(row, cv, nearest(table->getDouble(row, ce), table->getDouble(row, cn)));
    }
}

// ============================================================================
// Interpolator3D
// ============================================================================

namespace {
// Written so that a NaN fails the comparison and also becomes 1e-6; the scales are used as
// divisors and must stay above zero.
double scaleOrFloor(double s) { return s >= 1e-6 ? s : 1e-6; }
}  // namespace

Interpolator3D::Interpolator3D(double binSize, double horizontalScale, double verticalScale)
    : m_binSize(binSize >= 0.001 ? binSize : 1.0),
      m_coarseSize(5.0 * m_binSize),
      m_horizontalScale(scaleOrFloor(horizontalScale)),
      m_verticalScale(scaleOrFloor(verticalScale))
{
}

int32_t Interpolator3D::cell_of(double v, double size) const { return truncate_index(v / size + 0.5); }

// Visits coarse cells within h of (i, j). The extents here count coarse cells, unlike the keys of
// m_profiles, which count fine bins.
template <typename F>
void Interpolator3D::for_each_coarse(int32_t i, int32_t j, int64_t h, F&& f) const
{
    forEachInRange(m_coarse, std::max<int64_t>(int64_t(i) - h, m_minI), std::min<int64_t>(int64_t(i) + h, m_maxI),
                   std::max<int64_t>(int64_t(j) - h, m_minJ), std::min<int64_t>(int64_t(j) + h, m_maxJ),
                   std::forward<F>(f));
}

// Collects samples into one profile per fine bin. The first sample fixes the profile's position:
// with a bin of 10, samples at x = 12 and then 14 share bin 1 and both count as lying at 12. The
// profile is shared between m_profiles and its coarse bin, so later samples show up in both.
void Interpolator3D::add(double x, double y, double z, double value)
{
    if (!finite(x) || !finite(y) || !finite(z) || !finite(value)) return;
    const Key key{cell_of(x, m_binSize), cell_of(y, m_binSize)};
    auto& profile = m_profiles[key];
    if (!profile) {
        profile = std::make_shared<Interp3D_Location>();
        profile->i = key.first;
        profile->j = key.second;
        profile->x = x;
        profile->y = y;
        const Key coarseKey{cell_of(x, m_coarseSize), cell_of(y, m_coarseSize)};
        auto& big = m_coarse[coarseKey];
        if (!big) {
            big = std::make_shared<Interp3D_BigBin>();
            big->i = coarseKey.first;
            big->j = coarseKey.second;
            big->x = coarseKey.first * m_coarseSize;
            big->y = coarseKey.second * m_coarseSize;
        }
        // Reached only when the profile is new, so a coarse bin lists it once.
        big->profiles.push_back(profile);
        m_minI = std::min(m_minI, coarseKey.first);
        m_maxI = std::max(m_maxI, coarseKey.first);
        m_minJ = std::min(m_minJ, coarseKey.second);
        m_maxJ = std::max(m_maxJ, coarseKey.second);
    }
    profile->samples.emplace_back(z, value);
}

// Averages samples with a horizontal weight times a vertical one, widening the square until enough
// horizontal weight is gathered. With h = 2 and a horizontal scale of 100, a profile 200 away has
// a = 0.5.
double Interpolator3D::interpolate(double x, double y, double z, double defaultValue)
{
    if (m_profiles.empty()) return defaultValue;
    const int32_t i = cell_of(x, m_coarseSize);
    const int32_t j = cell_of(y, m_coarseSize);
    // The sums run on across the widening squares, each square weighing its
    // profiles with its own horizontal scale.
    double s = 0.0;
    double w = 0.0;
    double t = 0.0;
    for (int64_t h = 2; h <= kMaxHalfWidth; h += 2) {
        const double scale = static_cast<double>(h) * m_horizontalScale;
        const double scale2 = scale * scale;
        for_each_coarse(i, j, h, [&](const Interp3D_BigBin& big) {
            for (const auto& p : big.profiles) {
                const double dx = x - p->x;
                const double dy = y - p->y;
                const double a = 1.0 / (1.0 + (dx * dx + dy * dy) / scale2);
                t += a;
                for (const auto& [zk, vk] : p->samples) {
                    const double r = std::fabs(z - zk) / m_verticalScale;
                    const double b = a / (1.0 + r * r);
                    s += b * vk;
                    w += b;
                }
            }
        });
        // The test looks at horizontal weight alone, so a z far from the samples does not widen
        // the search.
        if (t > 0.001) return s / w;
    }
    return defaultValue;
}

// Looks only at the 3 x 3 coarse cells around the position. The radius decides found but does not
// limit the sums: with a radius of 50, a profile 60 away still contributes while found stays
// false. Without profiles in reach the result is 0, so found has to be checked to tell that from a
// real 0.
double Interpolator3D::interpolate_local(double x, double y, double z, double radius, bool& found)
{
    found = false;
    if (m_profiles.empty()) return 0.0;
    const int32_t i = cell_of(x, m_coarseSize);
    const int32_t j = cell_of(y, m_coarseSize);
    const double hs2 = m_horizontalScale * m_horizontalScale;
    const double r2 = radius * radius;
    double s = 0.0;
    double w = 0.0;
    for_each_coarse(i, j, 1, [&](const Interp3D_BigBin& big) {
        for (const auto& p : big.profiles) {
            const double dx = x - p->x;
            const double dy = y - p->y;
            const double d2 = dx * dx + dy * dy;
            if (d2 < r2) found = true;
            const double a = 1.0 / (1.0 + d2 / hs2);
            for (const auto& [zk, vk] : p->samples) {
                const double r = std::fabs(z - zk) / m_verticalScale;
                const double b = a / (1.0 + r * r);
                s += b * vk;
                w += b;
            }
        }
    });
    return s / (1e-20 + w);
}

}  // namespace Tarnwick
