#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tarnwick {

class Bounds;
class Buffer;
class Column_Double;
class Column_Int64;
class IColumn;
class Table;

// Where the straight source-to-receiver paths of a survey pass, on a coarse
// square grid of cells: per cell the number of ray samples that fell in it and
// the smallest and largest offset of those rays. Imports and datasets build
// one per survey and keep it with their data; ModelGrid::crude_cover_append
// spreads it over a model grid.
//
// The cells are the rows of the table "Crude": "Easting", "Northing" (the
// cell centre, index times bin size), "MinOffset", "MaxOffset" (double),
// "IndexX", "IndexY", "Count" (int64). A point's cell is trunc(x / bin + 0.5)
// and trunc(y / bin + 0.5), toward zero.
//
// Record, in the buffer's byte order: int32 93946622, int32 1000, double bin
// size, the X and Y ranges of the cell centres (Bounds records), the cell
// table's record.
//
// No lock: one thread works on a coverage at a time (`next`, `merge` and
// crude_cover_append move its own cell iterator).
class CrudeRayCoverage {
public:
    // A bin size that is not a positive finite number is reported and taken
    // as 100.
    explicit CrudeRayCoverage(double binSize);
    // A coverage read from a record. A wrong magic is reported; another
    // version is skipped silently; either, or a record that cannot be read
    // whole, leaves an empty coverage of bin size 100 that takes rays and
    // merges as a new one does.
    explicit CrudeRayCoverage(const std::shared_ptr<Buffer>& buffer);
    // Whether the record it was read from was whole (a coverage made by its
    // bin size is).
    bool record_ok() const { return m_recordOk; }

    // Samples the ray n + 5 times, n = trunc(offset / bin) + 10, from two
    // steps before the source to two beyond the receiver, and counts every
    // sample in its cell. Rays with a coordinate that is not finite are left
    // out; a ray longer than kMaxRaySteps bins (1,000 km at a 100 m bin,
    // beyond any first-arrival offset) is sampled kMaxRaySteps + 15 times, so
    // one wild coordinate costs a bounded walk, not millions of cells.
    void add_ray(double sx, double sy, double rx, double ry);
    // Adds the cells of the other coverage, re-binned by their centres: the
    // offsets widen, and the count grows by 1 per merged cell (not by the
    // other cell's count). Nothing for a null coverage or one without cells.
    void merge(const std::shared_ptr<CrudeRayCoverage>& other);
    // Adds the cells of the other coverage with their counts (re-binned by
    // their centres; offsets widen). The other's cells are visited in
    // (IndexX, IndexY) order, so that sums of several coverages into an empty
    // one hold the same cells in the same order however the rays were split.
    void add_table(const std::shared_ptr<CrudeRayCoverage>& other);
    // The cell iterator: callers set `m_currentRow` to -1, then each `next`
    // copies the following row into the current cell; false past the last.
    bool next();
    void save(const std::shared_ptr<Buffer>& buffer) const;

    double binSize() const { return m_binSize; }
    int64_t cellCount() const;
    // The row of a cell, or -1.
    int64_t cellRow(int64_t indexX, int64_t indexY) const;

    static constexpr int32_t kMagic = 93946622;
    static constexpr int32_t kVersion = 1000;
    static constexpr int64_t kMaxRaySteps = 10000;

    double m_binSize = 100.0;
    std::shared_ptr<Bounds> m_rangeX;
    std::shared_ptr<Bounds> m_rangeY;
    std::shared_ptr<Table> m_table;
    int32_t m_colEasting = 0;
    int32_t m_colNorthing = 0;
    int32_t m_colIndexX = 0;
    int32_t m_colIndexY = 0;
    int32_t m_colCount = 0;
    int32_t m_colMinOffset = 0;
    int32_t m_colMaxOffset = 0;

    struct CellKeyHash {
        size_t operator()(const std::pair<int64_t, int64_t>& k) const
        {
            return static_cast<size_t>(static_cast<uint64_t>(k.first) * 0x9E3779B97F4A7C15ull ^
                                       (static_cast<uint64_t>(k.second) + 0x632BE59BD9B4E019ull));
        }
    };
    std::unordered_map<std::pair<int64_t, int64_t>, int64_t, CellKeyHash> m_cellIndex;

    int64_t m_currentRow = -1;
    double m_currentEasting = 0.0;
    double m_currentNorthing = 0.0;
    double m_currentMaxOffset = 0.0;
    double m_currentMinOffset = 0.0;
    int64_t m_currentCount = 0;

private:
    bool m_recordOk = true;
    void makeTable();
    void findColumns();
    // The row of the cell, appended (count 0, offsets 1e10 and 0) when new;
    // widens the ranges by the cell centre.
    int64_t cellOf(int64_t indexX, int64_t indexY);
    void widen(int64_t row, double minOffset, double maxOffset, int64_t count);

    // The columns of the cell table, found once.
    IColumn* m_easting = nullptr;
    IColumn* m_northing = nullptr;
    IColumn* m_indexX = nullptr;
    IColumn* m_indexY = nullptr;
    IColumn* m_count = nullptr;
    IColumn* m_minOffset = nullptr;
    IColumn* m_maxOffset = nullptr;
    // The same columns when they are of the kinds this class makes.
    Column_Double* m_minCells = nullptr;
    Column_Double* m_maxCells = nullptr;
    Column_Int64* m_countCells = nullptr;
    // The cell of the latest lookup: consecutive samples mostly share one.
    int64_t m_lastX = 0;
    int64_t m_lastY = 0;
    int64_t m_lastRow = -1;
    // Cells found lately, by a hash of their indices, in front of the index.
    struct RecentCell {
        int64_t x = 0;
        int64_t y = 0;
        int64_t row = -1;
    };
    static constexpr size_t kRecentCells = 1024;
    std::vector<RecentCell> m_recent;
};

// Rays buffered for one worker thread: they are appended on the thread that
// reads the survey and added to the worker's own coverage by `flush`, run on
// the worker's thread.
class CrudeRayCoverage_Builder {
public:
    explicit CrudeRayCoverage_Builder(double binSize);

    void append(double sx, double sy, double rx, double ry)
    {
        m_sourceX.push_back(sx);
        m_sourceY.push_back(sy);
        m_receiverX.push_back(rx);
        m_receiverY.push_back(ry);
    }
    // Adds every buffered ray in order, then empties the lists.
    void flush();

    std::shared_ptr<CrudeRayCoverage> m_coverage;
    std::vector<double> m_sourceX;
    std::vector<double> m_sourceY;
    std::vector<double> m_receiverX;
    std::vector<double> m_receiverY;
};

}  // namespace Tarnwick
