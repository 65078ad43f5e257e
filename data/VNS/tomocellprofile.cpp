// TomoCellProfile: first-arrival times on a 2-D profile of square cells by
// straight transfers across each cell between nodes on its edges.
#include "data/VNS/tomocellprofile.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Grows first-arrival times outward from the source cell by cell. compute_shot seeds the edges of
// the source cell in column 0, carries the times up and down that column, then sweeps each further
// column both ways as far as the receiver column. setup_line comes first, as it sets that column
// and may rebuild the arrays; then the slowness is filled, compute_shot runs, and compute_time can
// be asked for many points. select_cell sets the current cell that the edge helpers read.
// Neighbouring cells share the nodes on the line between them, and this is how times pass on.
const char* kSource = "data/VNS/tomocellprofile";
const char* kSlowness = "Slowness";
const char* kVelocity = "Velocity";

// Longest line, in cells, that setup_line accepts; it keeps the casts to int32_t and the column
// count in range.
constexpr double kMaxLineCells = 1e6;

// Indexes m_distance. The first edge named is the row of its table. A straight segment is as long
// in either direction, so TopBottom also serves BOTTOM to TOP.
enum Table { LeftRight = 0, LeftTop = 1, LeftBottom = 2, TopRight = 3, BottomRight = 4, TopBottom = 5 };

}  // namespace

// Zeroes everything on each call, so the times and origins of an earlier shot are gone after a
// resize. compute_shot sets the times to kUnreached before it uses them.
void TomoCellProfile::NodeArrays::resize(int32_t lineCount, int32_t nodeCount)
{
    lines = lineCount;
    nodes = nodeCount;
    const size_t total = static_cast<size_t>(lineCount) * static_cast<size_t>(nodeCount);
    time.assign(total, 0.0);
    segment.assign(total, 0.0);
    originColumn.assign(total, 0);
    originRow.assign(total, 0);
    originKind.assign(total, 0);
    originNode.assign(total, 0);
    originLine.assign(total, 0);
}

// Counts below 1 become 1. A cell size that is zero, negative or not a number becomes 1.0, because
// later code divides by it.
TomoCellProfile::TomoCellProfile(int32_t columns, int32_t rows, double topZ, double cellSize, int32_t nodesPerEdge)
    : m_columnCount(std::max(1, columns)),
      m_rowCount(std::max(1, rows)),
      m_topZ(topZ),
      m_cellSize(cellSize > 0.0 ? cellSize : 1.0)
{
    // This is the centre of row 0, not its lower edge: 11 rows of 10 with topZ 100 give 100 - 10 *
    // 10 = 0, and row 0 spans -5 to 5.
    m_bottomZ = m_topZ - (m_rowCount - 1) * m_cellSize;
    setup_nodes(nodesPerEdge);
}

TomoCellProfile::~TomoCellProfile() = default;

void TomoCellProfile::setup_nodes(int32_t nodesPerEdge)
{
    const int32_t n = std::max(1, nodesPerEdge);
    m_nodesPerEdge = n;
    m_nodeSpacing = m_cellSize / n;
    // The old arrays must go before array_fill, which then makes "Slowness" at the present counts.
    // setup_line relies on this after raising m_columnCount.
    m_arrays.clear();
    m_slowness.reset();
    array_fill(kSlowness, 0.1);
    m_timesV.resize(m_columnCount + 1, n * m_rowCount);
    m_timesH.resize(m_rowCount + 1, n * m_columnCount);
    m_lineSurface.assign(static_cast<size_t>(m_columnCount) + 1, m_topZ);
    m_columnSurface.assign(static_cast<size_t>(m_columnCount), m_topZ);
    // One past the last node of a line, so the penalty loop in compute_shot finds nothing to do
    // until an entry is lowered.
    m_surfaceIndex.assign(static_cast<size_t>(m_columnCount) + 1, n * m_rowCount);
    distance_table();
}

void TomoCellProfile::distance_table()
{
    const int32_t n = m_nodesPerEdge;
    const double s = m_nodeSpacing;
    const double d = m_cellSize;
    for (auto& t : m_distance) t.assign(static_cast<size_t>(n) * n, 0.0);
    const auto dist = [](double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); };
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            // Nodes sit at the middle of n equal parts and not on corners: d = 10 and n = 2 give
            // 2.5 and 7.5. LeftRight for i = 0, j = 1 is then hypot(10, 5), about 11.18.
            const double a = (i + 0.5) * s;
            const double b = (j + 0.5) * s;
            const size_t k = static_cast<size_t>(i) * n + j;
            m_distance[LeftRight][k] = dist(0.0, a, d, b);
            m_distance[LeftTop][k] = dist(0.0, a, b, d);
            m_distance[LeftBottom][k] = dist(0.0, a, b, 0.0);
            m_distance[TopRight][k] = dist(a, d, d, b);
            m_distance[BottomRight][k] = dist(a, 0.0, d, b);
            m_distance[TopBottom][k] = dist(a, d, b, 0.0);
        }
}

// ============================================================================
// Named arrays
// ============================================================================

std::shared_ptr<Array_Double_2D> TomoCellProfile::array(const std::string& name)
{
    // Built anew at each request, so writing to the result leaves the slowness as it was. A
    // slowness of 0.5 reads as 2000, and 0 stays 0 instead of dividing by zero.
    if (name == kVelocity) {
        const auto s = array(kSlowness);
        auto v = std::make_shared<Array_Double_2D>(s->length1, s->length2);
        for (int32_t i = 0; i < s->length1; ++i)
            for (int32_t j = 0; j < s->length2; ++j) {
                const double x = s->m_data[i][j];
                v->m_data[i][j] = x != 0.0 ? 1000.0 / x : 0.0;
            }
        return v;
    }
    // The reference is to the map's own entry, so an array made below is kept and later calls
    // return the same object. Values a caller writes into "Slowness" are therefore the ones
    // compute_shot reads.
    auto& a = m_arrays[name];
    if (!a) {
        a = std::make_shared<Array_Double_2D>(m_columnCount, m_rowCount);
        for (int32_t i = 0; i < m_columnCount; ++i) std::fill(a->m_data[i], a->m_data[i] + m_rowCount, 0.0);
    }
    return a;
}

bool TomoCellProfile::array_exists(const std::string& name) const
{
    // "Velocity" is made from "Slowness" whenever asked for.
    return m_arrays.count(name) != 0 || (name == kVelocity && m_arrays.count(kSlowness) != 0);
}

void TomoCellProfile::array_fill(const std::string& name, double value)
{
    const auto a = array(name);
    if (a->length1 != m_columnCount || a->length2 != m_rowCount) VELMORA_REPORT("err");
    int64_t bad = 0;
    for (int32_t cx = 0; cx < m_columnCount; ++cx)
        for (int32_t cz = 0; cz < m_rowCount; ++cz) {
            if (cx < a->length1 && cz < a->length2)
                a->m_data[cx][cz] = value;
            else
                ++bad;
        }
    if (bad > 0) VELMORA_REPORT("Bad index: " + std::to_string(bad) + " cells outside " + name);
}

// ============================================================================
// Line and shot
// ============================================================================

void TomoCellProfile::setup_line(double shotX, double shotY, double receiverX, double receiverY)
{
    const double distance = std::hypot(receiverX - shotX, receiverY - shotY);
    // Written as a negated comparison because < is false for a distance that is not a number,
    // which is thus refused like an infinite one. A refused line leaves the receiver column and
    // the arrays as they were.
    if (!(distance / m_cellSize < kMaxLineCells)) {
        VELMORA_REPORT("Bad line length " + std::to_string(distance));
        return;
    }
    const auto cells = static_cast<int32_t>(distance / m_cellSize);
    // With d = 10 a line of 1000 gives 100 cells, and a profile of 105 columns or fewer is rebuilt
    // with 125.
    if (cells + 5 >= m_columnCount) {
        m_columnCount = cells + 25;
        setup_nodes(m_nodesPerEdge);
    }
    // Rounds, because columns are centred on multiples of d: with d = 10, 1004 falls in column 100
    // and 1006 in column 101.
    m_receiverColumn = static_cast<int32_t>(distance / m_cellSize + 0.5);
    std::fill(m_lineSurface.begin(), m_lineSurface.end(), m_topZ);
    std::fill(m_columnSurface.begin(), m_columnSurface.end(), m_topZ);
    std::fill(m_surfaceIndex.begin(), m_surfaceIndex.end(), m_nodesPerEdge * m_rowCount);
}

TomoCellProfile::NodeArrays& TomoCellProfile::edge_family(Edge e)
{
    return e == LEFT || e == RIGHT ? m_timesV : m_timesH;
}

int32_t TomoCellProfile::edge_line(Edge e) const
{
    // The TOP line of a cell is the BOTTOM line of the cell above, and its RIGHT line is the LEFT
    // line of the next column. A time written for one cell is thereby ready for its neighbour.
    switch (e) {
    case TOP: return m_cellZ + 1;
    case BOTTOM: return m_cellZ;
    case LEFT: return m_cellX;
    case RIGHT: return m_cellX + 1;
    }
    return 0;
}

int32_t TomoCellProfile::edge_first(Edge e) const
{
    // Nodes are numbered along the whole line, so with n = 4 the left edge of row 3 starts at node
    // 12.
    return e == LEFT || e == RIGHT ? m_cellZ * m_nodesPerEdge : m_cellX * m_nodesPerEdge;
}

void TomoCellProfile::select_cell(int32_t cx, int32_t cz)
{
    m_cellX = cx;
    m_cellZ = cz;
    // Nothing is checked here: m_slowness must be set and both indices must lie inside the
    // profile. compute_shot and compute_time see to both before they call.
    m_cellSlowness = m_slowness->m_data[cx][cz];
    m_cellLeft = cx * m_cellSize - m_cellSize / 2.0;
    m_cellBottom = m_bottomZ + cz * m_cellSize - m_cellSize / 2.0;
}

void TomoCellProfile::edge_transfer(Edge from, Edge to, const std::vector<double>& table)
{
    // A and B can be the same family, as for LEFT to RIGHT, but the two lines differ, so the loop
    // does not read times it is writing.
    NodeArrays& A = edge_family(from);
    NodeArrays& B = edge_family(to);
    const size_t a0 = A.at(edge_line(from), edge_first(from));
    const size_t b0 = B.at(edge_line(to), edge_first(to));
    const int32_t n = m_nodesPerEdge;
    const int32_t kind = from == LEFT || from == RIGHT ? 1 : 0;
    const int32_t line = edge_line(from);
    const int32_t first = edge_first(from);
    const double slowness = m_cellSlowness;
    for (int32_t i = 0; i < n; ++i) {
        const double ti = A.time[a0 + i];
        const double* row = &table[static_cast<size_t>(i) * n];
        for (int32_t j = 0; j < n; ++j) {
            const double t = row[j] * slowness + ti;
            const size_t b = b0 + j;
            if (t < B.time[b]) {
                B.time[b] = t;
                B.segment[b] = row[j];
                // These entries let a path be followed back: the cell crossed, then the family (1
                // vertical, 0 horizontal), node and line it came from. source_times ends the chain
                // with kind 2.
                B.originColumn[b] = m_cellX;
                B.originRow[b] = m_cellZ;
                B.originKind[b] = kind;
                B.originNode[b] = first + i;
                B.originLine[b] = line;
            }
        }
    }
}

void TomoCellProfile::cell_transfers()
{
    // LEFT is only read and RIGHT only written, so a path cannot turn back to an earlier column.
    // What BOTTOM and TOP gain below reaches the cells under and over this one as the sweep goes
    // on.
    edge_transfer(TOP, RIGHT, m_distance[TopRight]);
    edge_transfer(BOTTOM, RIGHT, m_distance[BottomRight]);
    edge_transfer(LEFT, RIGHT, m_distance[LeftRight]);
    edge_transfer(TOP, BOTTOM, m_distance[TopBottom]);
    edge_transfer(LEFT, BOTTOM, m_distance[LeftBottom]);
    edge_transfer(BOTTOM, TOP, m_distance[TopBottom]);
    edge_transfer(LEFT, TOP, m_distance[LeftTop]);
}

void TomoCellProfile::source_times()
{
    const int32_t n = m_nodesPerEdge;
    const double s = m_nodeSpacing;
    // Writes without comparing, so this has to follow the fill with kUnreached and precede the
    // first transfer. The source lies at x = 0, the middle of column 0.
    for (Edge e : {TOP, LEFT, RIGHT, BOTTOM}) {
        NodeArrays& A = edge_family(e);
        const size_t a0 = A.at(edge_line(e), edge_first(e));
        for (int32_t i = 0; i < n; ++i) {
            double x = 0.0;
            double z = 0.0;
            if (e == LEFT || e == RIGHT) {
                x = m_cellLeft + (e == RIGHT ? m_cellSize : 0.0);
                z = m_cellBottom + (i + 0.5) * s;
            } else {
                x = m_cellLeft + (i + 0.5) * s;
                z = m_cellBottom + (e == TOP ? m_cellSize : 0.0);
            }
            const double distance = std::hypot(x, z - m_sourceZ);
            const size_t a = a0 + i;
            A.time[a] = distance * m_cellSlowness;
            A.segment[a] = distance;
            A.originColumn[a] = 0;
            A.originRow[a] = m_sourceRow;
            A.originKind[a] = 2;
            A.originNode[a] = 0;
            A.originLine[a] = 0;
        }
    }
}

void TomoCellProfile::compute_shot(double sourceZ)
{
    program_start_time() = Stopwatch::now();
    m_sourceZ = sourceZ;
    std::fill(m_timesV.time.begin(), m_timesV.time.end(), kUnreached);
    std::fill(m_timesH.time.begin(), m_timesH.time.end(), kUnreached);
    // With bottomZ 0 and d = 10, a source at 37 gives 3.7 + 0.5 = 4.2, hence row 4, which spans 35
    // to 45.
    const double row = (sourceZ - m_bottomZ) / m_cellSize + 0.5;
    // The range is tested before the cast, since converting a double that an int cannot hold is
    // undefined. Such values become -1 and are refused below.
    m_sourceRow = std::isfinite(row) && std::abs(row) < 1e9 ? static_cast<int32_t>(row) : -1;
    if (m_sourceRow < 0 || m_sourceRow >= m_rowCount) {
        VELMORA_REPORT("Bad shot index " + std::to_string(m_sourceRow));
        return;
    }
    m_slowness = array(kSlowness);
    select_cell(0, m_sourceRow);
    source_times();
    // Works outward from the source row, as each cell needs the edge it shares with the cell
    // before. Unreached nodes pass nothing on: 1e10 plus a crossing time is not below 1e10.
    for (int32_t cz = m_sourceRow + 1; cz < m_rowCount; ++cz) {
        select_cell(0, cz);
        cell_transfers();
    }
    for (int32_t cz = m_sourceRow - 1; cz >= 0; --cz) {
        select_cell(0, cz);
        cell_transfers();
    }
    // Kept inside the profile so that line last + 1, the RIGHT edge of the last column, exists.
    // Without an earlier setup_line the receiver column is 0 and the work ends with column 0.
    const int32_t last = std::min(m_receiverColumn, m_columnCount - 1);
    if (last < 1) return;
    const int32_t nodes = m_timesV.nodes;
    for (int32_t g = 1; g <= last; ++g) {
        const size_t base = m_timesV.at(g, 0);
        // Done once column g - 1 has finished line g and before column g reads it, so the penalty
        // carries on into every later path from these nodes.
        for (int32_t iz = m_surfaceIndex[static_cast<size_t>(g)] + 1; iz < nodes; ++iz)
            m_timesV.time[base + iz] += kSurfacePenalty;
        // The upward pass carries gains from BOTTOM to TOP through the column, the downward pass
        // carries them back. One pass alone would miss paths that run the other way within the
        // column.
        for (int32_t cz = 0; cz < m_rowCount; ++cz) {
            select_cell(g, cz);
            cell_transfers();
        }
        for (int32_t cz = m_rowCount - 1; cz >= 0; --cz) {
            select_cell(g, cz);
            cell_transfers();
        }
    }
}

// ============================================================================
// Time at a point
// ============================================================================

double TomoCellProfile::compute_time(double x, double z, bool verbose)
{
    const char* head = "TomoCellProfile::compute_time ERROR ";
    const double c = x / m_cellSize + 0.5;
    // A value that cannot be cast becomes m_columnCount, which the test below refuses. The cast
    // cuts toward zero, so points up to 1.5 d left of the source still count as column 0.
    const int32_t column = std::isfinite(c) && std::abs(c) < 1e9 ? static_cast<int32_t>(c) : m_columnCount;
    // A point far left of the source (x <= -1.5 d) has a negative column.
    if (column >= m_columnCount || column < 0) {
        std::cout << head << " ReceiverCellIndexX " << column << " CellCountX " << m_columnCount << std::endl;
        return 0.0;
    }
    const double r = (z - m_bottomZ) / m_cellSize + 0.5;
    const int32_t row = std::isfinite(r) && std::abs(r) < 1e9 ? static_cast<int32_t>(r) : m_rowCount;
    if (row >= m_rowCount) {
        std::cout << head << " ReceiverCellIndexZ " << row << " CellCountZ " << m_rowCount << std::endl;
        return 0.0;
    }
    if (row < 0) {
        std::cout << head << " ReceiverCellIndexZ " << row << " 0 " << 0 << std::endl;
        return 0.0;
    }
    m_queryColumn = column;
    m_queryRow = row;
    m_slowness = array(kSlowness);
    select_cell(column, row);
    const int32_t n = m_nodesPerEdge;
    const double s = m_nodeSpacing;
    double best = kUnreached;
    // Goes over the edges that times enter by; each node's time is extended by a straight segment
    // to the point at the cell's slowness. As best starts at kUnreached, a cell no time has
    // reached returns 1e10.
    for (Edge e : {LEFT, BOTTOM, TOP}) {
        NodeArrays& A = edge_family(e);
        const size_t a0 = A.at(edge_line(e), edge_first(e));
        for (int32_t i = 0; i < n; ++i) {
            double nx = 0.0;
            double nz = 0.0;
            if (e == LEFT) {
                nx = m_cellLeft;
                nz = m_cellBottom + (i + 0.5) * s;
            } else {
                nx = m_cellLeft + (i + 0.5) * s;
                nz = m_cellBottom + (e == TOP ? m_cellSize : 0.0);
            }
            const double dx = x - nx;
            const double dz = z - nz;
            const double off = std::hypot(dx, dz);
            const double nodeTime = A.time[a0 + i];
            const double t = nodeTime + off * m_cellSlowness;
            best = std::min(best, t);
            if (verbose) {
                const char* label = e == LEFT ? " LEFT " : e == BOTTOM ? "BOTTOM " : "TOP ";
                std::cout << label << " node " << i << " node_time " << nodeTime;
                if (e == LEFT)
                    std::cout << " node_x " << nx << " node_z " << nz;
                else
                    std::cout << " node_z " << nz << " node_x " << nx;
                std::cout << " dx " << dx << " dz " << dz << " off " << off << " t " << t << " min_time " << best
                          << std::endl;
            }
        }
    }
    return best;
}

}  // namespace Tarnwick
