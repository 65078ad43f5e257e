/*
 * Records which square cells rays pass over, with a sample count and the smallest and largest
 * offset for each cell. `add_ray`, `merge` and `add_table` turn positions into cell indexes, let
 * `cellOf` find or create the table row, and let `widen` update it. `m_cellIndex` maps index pairs
 * to rows and must stay in step with the table, as must the cached column pointers and recent
 * cells. `next` walks the rows through a cursor kept in the object, which `merge` and
 * `ModelGrid::crude_cover_append` also move, so one walk at a time.
 */
#include "data/Shared/cruderaycoverage.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/cruderaycoverage";

constexpr double kDefaultBinSize = 100.0;

// trunc(v) toward zero as int64, limited to +-2^62 (not a number gives 0).
int64_t truncated(double v)
{
    // 2^62, which a double holds exactly. The limits are tested before the cast because converting
    // a double outside the int64 range is undefined.
    constexpr double kLimit = 4611686018427387904.0;
    if (!(v == v)) return 0;
    if (v >= kLimit) return int64_t(1) << 62;
    if (v <= -kLimit) return -(int64_t(1) << 62);
    return static_cast<int64_t>(v);
}

// The bin size is a divisor throughout, so zero, negative, infinite and not-a-number sizes are
// refused.
bool usableBinSize(double binSize)
{
    return std::isfinite(binSize) && binSize > 0.0;
}

// Whether a Bounds record starts at the cursor and fits in the bytes left.
bool boundsAhead(Buffer& b)
{
    // The size test comes first, so the two words are read only when a whole record's bytes
    // remain.
    return b.remaining() >= Bounds::kRecordBytes && b.getInt32At(b.m_position) == Bounds::kMagic &&
           b.getInt32At(b.m_position + 4) == Bounds::kVersion;
}

}  // namespace

// ============================================================================
// CrudeRayCoverage
// ============================================================================

CrudeRayCoverage::CrudeRayCoverage(double binSize)
{
    // An unusable size is reported and replaced by 100; construction still succeeds.
    if (!usableBinSize(binSize)) {
        VELMORA_REPORT("Bad bin size " + std::to_string(binSize));
        binSize = kDefaultBinSize;
    }
    m_binSize = binSize;
    makeTable();
}

// Reads what `save` writes, in the same order: magic, version, bin size, X range, Y range, cell
// table. The cursor of `buffer` moves along with the reading.
CrudeRayCoverage::CrudeRayCoverage(const std::shared_ptr<Buffer>& buffer)
{
    // An empty table is made first, so every early return below leaves a usable, empty coverage
    // with `m_recordOk` false.
    makeTable();
    m_recordOk = false;
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < 8 || b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (b.getInt32() != kVersion) return;
    if (b.remaining() < 8) {
        VELMORA_REPORT("Coverage record cut short");
        return;
    }
    const double binSize = b.getDouble();
    if (!usableBinSize(binSize)) {
        VELMORA_REPORT("Bad bin size " + std::to_string(binSize) + " in the coverage record");
        return;
    }
    if (!boundsAhead(b)) {
        VELMORA_REPORT("Bad range in the coverage record");
        return;
    }
    // The ranges wait in local variables until the table has been read as well; a record cut short
    // thus can't leave a mix of old and new members.
    auto rangeX = std::make_shared<Bounds>(buffer);
    if (!boundsAhead(b)) {
        VELMORA_REPORT("Bad range in the coverage record");
        return;
    }
    auto rangeY = std::make_shared<Bounds>(buffer);
    if (b.remaining() < 8 || b.getInt32At(b.m_position) != Table::kMagic) {
        VELMORA_REPORT("Bad cell table in the coverage record");
        return;
    }
    // The table reports its own faults; what it could not read is left out.
    auto table = std::make_shared<Table>(buffer);
    m_recordOk = table->record_ok();
    m_binSize = binSize;
    m_rangeX = rangeX;
    m_rangeY = rangeY;
    m_table = table;
    // Must follow the change of `m_table`, since the column pointers still refer to the table made
    // at the start; the index loop below reads through the new ones.
    findColumns();
    const int64_t rows = m_table->row_count();
    for (int64_t row = 0; row < rows; ++row) {
        const auto r = static_cast<uint64_t>(row);
        // If two rows carry the same index pair, `emplace` keeps the first.
        m_cellIndex.emplace(std::make_pair(m_indexX->getInt64(r), m_indexY->getInt64(r)), row);
    }
}

// Starts an empty coverage. Rows, index and both cursors are reset together because old row
// numbers mean nothing in the new table.
void CrudeRayCoverage::makeTable()
{
    m_rangeX = std::make_shared<Bounds>();
    m_rangeY = std::make_shared<Bounds>();
    m_table = std::make_shared<Table>("Crude", 0);
    m_table->column_add(Hdr::Easting, ColumnType::Double);
    m_table->column_add(Hdr::Northing, ColumnType::Double);
    m_table->column_add("MinOffset", ColumnType::Double);
    m_table->column_add("MaxOffset", ColumnType::Double);
    m_table->column_add("IndexX", ColumnType::Int64);
    m_table->column_add("IndexY", ColumnType::Int64);
    m_table->column_add("Count", ColumnType::Int64);
    m_cellIndex.clear();
    m_currentRow = -1;
    m_lastRow = -1;
    findColumns();
}

// Finds the columns by asking to add them, which relies on `column_add` returning the place of a
// column that already exists. Call it whenever `m_table` is replaced: the pointers taken here are
// raw and don't keep their columns alive.
void CrudeRayCoverage::findColumns()
{
    Table& t = *m_table;
    m_colEasting = t.column_add(Hdr::Easting, ColumnType::Double);
    m_colNorthing = t.column_add(Hdr::Northing, ColumnType::Double);
    m_colIndexX = t.column_add("IndexX", ColumnType::Int64);
    m_colIndexY = t.column_add("IndexY", ColumnType::Int64);
    m_colCount = t.column_add("Count", ColumnType::Int64);
    m_colMinOffset = t.column_add("MinOffset", ColumnType::Double);
    m_colMaxOffset = t.column_add("MaxOffset", ColumnType::Double);
    // Remembered rows belong to the former table, so the cache is emptied here and the last-cell
    // shortcut switched off at the end.
    m_recent.assign(kRecentCells, RecentCell());
    // The casts give null if a column has another type; `widen` then works through the general
    // column interface.
    m_minCells = dynamic_cast<Column_Double*>(t.column_at(m_colMinOffset).get());
    m_maxCells = dynamic_cast<Column_Double*>(t.column_at(m_colMaxOffset).get());
    m_countCells = dynamic_cast<Column_Int64*>(t.column_at(m_colCount).get());
    m_easting = t.column_at(m_colEasting).get();
    m_northing = t.column_at(m_colNorthing).get();
    m_indexX = t.column_at(m_colIndexX).get();
    m_indexY = t.column_at(m_colIndexY).get();
    m_count = t.column_at(m_colCount).get();
    m_minOffset = t.column_at(m_colMinOffset).get();
    m_maxOffset = t.column_at(m_colMaxOffset).get();
    m_lastRow = -1;
}

int64_t CrudeRayCoverage::cellCount() const
{
    return m_table ? m_table->row_count() : 0;
}

// A pure lookup: unlike `cellOf` it creates nothing and answers -1 for an unknown cell.
int64_t CrudeRayCoverage::cellRow(int64_t indexX, int64_t indexY) const
{
    const auto it = m_cellIndex.find({indexX, indexY});
    return it == m_cellIndex.end() ? -1 : it->second;
}

// Returns the row of a cell, creating it if needed. The lookup goes from cheap to costly: the last
// cell, the recent-cell slots, then the map.
int64_t CrudeRayCoverage::cellOf(int64_t indexX, int64_t indexY)
{
    // Skipping the range updates here loses nothing: the call that set this last cell already
    // included its centre.
    if (m_lastRow >= 0 && indexX == m_lastX && indexY == m_lastY) return m_lastRow;
    // A cell is centred on index * bin size, so index 3 with bins of 100 stands for 300.
    const double cx = static_cast<double>(indexX) * m_binSize;
    const double cy = static_cast<double>(indexY) * m_binSize;
    m_rangeX->update(cx);
    m_rangeY->update(cy);
    // One slot per hash value; a cell that hashes to an occupied slot replaces its entry. The mask
    // reaches all slots only if `kRecentCells` is a power of two. The unsigned casts let negative
    // indexes wrap in a defined way.
    RecentCell& recent =
        m_recent[static_cast<size_t>((static_cast<uint64_t>(indexX) * 0x9E3779B1u) ^ static_cast<uint64_t>(indexY)) &
                 (kRecentCells - 1)];
    int64_t row;
    // Different cells can share a slot, so both indexes are compared before its row is used.
    if (recent.row >= 0 && recent.x == indexX && recent.y == indexY) {
        row = recent.row;
    } else {
        const auto it = m_cellIndex.find({indexX, indexY});
        if (it != m_cellIndex.end()) {
            row = it->second;
        } else {
            row = m_table->addRow();
            const auto r = static_cast<uint64_t>(row);
            m_easting->setDouble(r, cx);
            m_northing->setDouble(r, cy);
            // Starting values that the first `widen` replaces: an offset of 250 is below 1e10 and
            // above 0, so it becomes both minimum and maximum.
            m_minOffset->setDouble(r, 1e10);
            m_maxOffset->setDouble(r, 0.0);
            m_indexX->setInt64(r, indexX);
            m_indexY->setInt64(r, indexY);
            m_count->setInt64(r, 0);
            m_cellIndex.emplace(std::make_pair(indexX, indexY), row);
        }
        recent = {indexX, indexY, row};
    }
    m_lastX = indexX;
    m_lastY = indexY;
    m_lastRow = row;
    return row;
}

// Extends the offset range of a row and adds to its count. `row` must come from `cellOf`, which
// gives new rows their starting values.
void CrudeRayCoverage::widen(int64_t row, double minOffset, double maxOffset, int64_t count)
{
    const auto r = static_cast<uint64_t>(row);
    // The columns as this class makes them: their cells directly.
    if (m_minCells && m_maxCells && m_countCells && r < m_minCells->capacity() && r < m_maxCells->capacity() &&
        r < m_countCells->capacity()) {
        double& low = m_minCells->cells()[r];
        double& high = m_maxCells->cells()[r];
        if (minOffset < low) low = minOffset;
        if (maxOffset > high) high = maxOffset;
        m_countCells->cells()[r] += count;
        return;
    }
    // The same update through the column interface, for columns of another type or too small a
    // capacity.
    if (minOffset < m_minOffset->getDouble(r)) m_minOffset->setDouble(r, minOffset);
    if (maxOffset > m_maxOffset->getDouble(r)) m_maxOffset->setDouble(r, maxOffset);
    m_count->setInt64(r, m_count->getInt64(r) + count);
}

// Samples the straight line from source to receiver and counts the samples per cell, so Count is a
// number of samples, not of rays. The full source-receiver distance is the offset booked in every
// cell touched. A ray of zero length still puts 15 samples in its cell.
void CrudeRayCoverage::add_ray(double sx, double sy, double rx, double ry)
{
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(rx) || !std::isfinite(ry)) return;
    const double dx = rx - sx;
    const double dy = ry - sy;
    const double h = std::sqrt(dx * dx + dy * dy);
    // Finite ends can still give an infinite length, because the squares overflow for distances
    // such as 1e200.
    if (!std::isfinite(h)) return;
    // The extra 10 steps keep the spacing below the bin size unless `kMaxRaySteps` limits the
    // count. For h = 250 and bins of 100, n = 2 + 10 = 12, about 21 per step.
    const int64_t n = std::min(truncated(h / m_binSize), kMaxRaySteps) + 10;
    const double step = 1.0 / static_cast<double>(n);
    const double inverse = 1.0 / m_binSize;
    // Consecutive samples mostly share a cell: each run is counted at once.
    int64_t runRow = -1;
    int64_t runCount = 0;
    // Runs two steps beyond both ends, so cells just past source and receiver are covered too.
    // With n = 12 this makes 17 samples.
    for (int64_t i = -2; i <= n + 2; ++i) {
        const double x = sx + static_cast<double>(i) * dx * step;
        const double y = sy + static_cast<double>(i) * dy * step;
        // x = 260 with bins of 100 gives 2.6 + 0.5 = 3.1, hence index 3. `merge` and `add_table`
        // use the same formula, so equal positions meet in the same cell.
        const int64_t row = cellOf(truncated(x * inverse + 0.5), truncated(y * inverse + 0.5));
        if (row != runRow) {
            if (runCount > 0) widen(runRow, h, h, runCount);
            runRow = row;
            runCount = 0;
        }
        ++runCount;
    }
    // The loop books a run when the next cell begins; the last run is still open here.
    if (runCount > 0) widen(runRow, h, h, runCount);
}

// Adds the cells of `other` by their centres, so the bin sizes may differ. Each of its cells
// counts as 1, whatever its own count; `add_table` carries the counts over instead.
void CrudeRayCoverage::merge(const std::shared_ptr<CrudeRayCoverage>& other)
{
    if (!other || !other->m_rangeX->valid || !other->m_rangeY->valid || other->cellCount() == 0) return;
    const double inverse = 1.0 / m_binSize;
    // Rewinds the cursor of `other`, which ends up past its last row. Don't call this while
    // `other` is being walked elsewhere.
    other->m_currentRow = -1;
    while (other->next()) {
        const int64_t row = cellOf(truncated(other->m_currentEasting * inverse + 0.5),
                                   truncated(other->m_currentNorthing * inverse + 0.5));
        widen(row, other->m_currentMinOffset, other->m_currentMaxOffset, 1);
    }
}

// Adds another coverage with its full counts; null, empty or this same object changes nothing.
void CrudeRayCoverage::add_table(const std::shared_ptr<CrudeRayCoverage>& other)
{
    if (!other || other.get() == this || other->cellCount() == 0) return;
    const int64_t n = other->cellCount();
    std::vector<int64_t> rows(static_cast<size_t>(n));
    for (int64_t r = 0; r < n; ++r) rows[static_cast<size_t>(r)] = r;
    IColumn& ix = *other->m_indexX;
    IColumn& iy = *other->m_indexY;
    // Ordered by IndexX, then IndexY, so new rows here don't depend on the order in which `other`
    // met its cells: (2,1), (1,5), (1,3) is taken as (1,3), (1,5), (2,1).
    std::sort(rows.begin(), rows.end(), [&](int64_t a, int64_t b) {
        const auto ra = static_cast<uint64_t>(a);
        const auto rb = static_cast<uint64_t>(b);
        const int64_t xa = ix.getInt64(ra), xb = ix.getInt64(rb);
        return xa != xb ? xa < xb : iy.getInt64(ra) < iy.getInt64(rb);
    });
    const double inverse = 1.0 / m_binSize;
    for (int64_t r : rows) {
        const auto o = static_cast<uint64_t>(r);
        const int64_t row = cellOf(truncated(other->m_easting->getDouble(o) * inverse + 0.5),
                                   truncated(other->m_northing->getDouble(o) * inverse + 0.5));
        widen(row, other->m_minOffset->getDouble(o), other->m_maxOffset->getDouble(o),
              other->m_count->getInt64(o));
    }
}

// Steps first and reads afterwards, so a walk begins by setting `m_currentRow` to -1. At the end
// it returns false and the other current fields keep the last row's values.
bool CrudeRayCoverage::next()
{
    ++m_currentRow;
    if (m_currentRow < 0 || m_currentRow >= cellCount()) return false;
    const auto r = static_cast<uint64_t>(m_currentRow);
    m_currentCount = m_count->getInt64(r);
    m_currentEasting = m_easting->getDouble(r);
    m_currentNorthing = m_northing->getDouble(r);
    m_currentMinOffset = m_minOffset->getDouble(r);
    m_currentMaxOffset = m_maxOffset->getDouble(r);
    return true;
}

// The order and the two leading words must match the constructor that reads a buffer. The cell
// index is not written, as loading rebuilds it from the IndexX and IndexY columns.
void CrudeRayCoverage::save(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putDouble(m_binSize);
    m_rangeX->serialize(buffer);
    m_rangeY->serialize(buffer);
    m_table->serialize(buffer);
}

// ============================================================================
// CrudeRayCoverage_Builder
// ============================================================================

CrudeRayCoverage_Builder::CrudeRayCoverage_Builder(double binSize)
    : m_coverage(std::make_shared<CrudeRayCoverage>(binSize))
{
}

void CrudeRayCoverage_Builder::flush()
{
    // The four lists belong together by position. If their lengths differ, the surplus entries
    // form no ray and are dropped by the clearing below.
    const size_t n = std::min({m_sourceX.size(), m_sourceY.size(), m_receiverX.size(), m_receiverY.size()});
    for (size_t i = 0; i < n; ++i) m_coverage->add_ray(m_sourceX[i], m_sourceY[i], m_receiverX[i], m_receiverY[i]);
    m_sourceX.clear();
    m_sourceY.clear();
    m_receiverX.clear();
    m_receiverY.clear();
}

// ============================================================================
// Coverage on a model grid
// ============================================================================

void ModelGrid::crude_cover_append(const std::shared_ptr<CrudeRayCoverage>& coverage)
{
    // Spreads each coverage cell over the grid nodes around it, marking them as covered and adding
    // to their fold. Null or empty coverage leaves the grid's arrays untouched.
    if (!coverage || !coverage->m_rangeX->valid || !coverage->m_rangeY->valid || coverage->cellCount() == 0) return;
    const auto covered = array_bool("RayPath_Coverage", false);
    const auto fold = array_float("Fold", 0.0f);
    const auto minOffset = array_float("RayPath_MinOffset", 0.0f);
    const auto maxOffset = array_float("RayPath_MaxOffset", 0.0f);
    // Half-width of the square of nodes a cell fills. Bins of 100 on nodes 25 apart give 4 + 2 =
    // 6, so 13 by 13 nodes; squares of neighbouring cells overlap, and a node sums the counts of
    // them all.
    const int32_t radius = truncate_index(coverage->binSize() / m_nodeSpacingH) + 2;
    std::cout << "ModelGrid::crude_cover_append "
              << " numx " << m_nodeCountX << " numy " << m_nodeCountY << " radius " << radius
              << " crudeCover->binSize() " << coverage->binSize() << " nodeSpacingH() " << m_nodeSpacingH
              << std::endl;
    // Arrays kept from an earlier geometry may be smaller than the node counts.
    const int32_t lastX =
        std::min({m_nodeCountX, covered->length1, fold->length1, minOffset->length1, maxOffset->length1}) - 1;
    const int32_t lastY =
        std::min({m_nodeCountY, covered->length2, fold->length2, minOffset->length2, maxOffset->length2}) - 1;
    // The walk uses the coverage's own cursor, so it must be rewound first.
    coverage->m_currentRow = -1;
    while (coverage->next()) {
        double fx = 0.0;
        double fy = 0.0;
        fractional(coverage->m_currentEasting, coverage->m_currentNorthing, fx, fy);
        // Adding 0.5 before truncation picks the closest node inside the grid: 3.7 becomes 4.2,
        // then 4.
        const int32_t h = truncate_index(fx + 0.5);
        const int32_t l = truncate_index(fy + 0.5);
        const auto count = static_cast<float>(coverage->m_currentCount);
        const auto cellMax = static_cast<float>(coverage->m_currentMaxOffset);
        const auto cellMin = static_cast<float>(coverage->m_currentMinOffset);
        // Clipped to the arrays: a cell centred at node -3 with radius 6 still fills nodes 0 to 3,
        // and one further out fills none.
        for (int32_t ix = std::max(0, h - radius); ix <= std::min(lastX, h + radius); ++ix)
            for (int32_t iy = std::max(0, l - radius); iy <= std::min(lastY, l + radius); ++iy) {
                covered->set(ix, iy, true);
                // Adds to what is already there, so repeated calls accumulate the fold of several
                // coverages, and appending the same one twice doubles its share.
                fold->set(ix, iy, fold->m_data[ix][iy] + count);
                if (cellMax > maxOffset->m_data[ix][iy]) maxOffset->set(ix, iy, cellMax);
                if (cellMin < minOffset->m_data[ix][iy]) minOffset->set(ix, iy, cellMin);
            }
    }
}

}  // namespace Tarnwick
