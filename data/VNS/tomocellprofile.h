#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Double_2D;

// First-arrival times on a vertical 2-D profile of square cells from a source
// at distance 0 towards its receivers. Times live on nodes on the cell edges
// (n per edge); every cell passes times across itself along straight segments
// at its own slowness, from its left, bottom and top edges to its right,
// bottom and top edges, column by column away from the source. The time at a
// point is the smallest over the nodes of the left, bottom and top edges of
// its cell.
//
// Column cx spans distances cx d - d/2 .. cx d + d/2; row cz (counted upward)
// spans bottomZ + cz d - d/2 .. + d/2, bottomZ = topZ - (rows - 1) d. Times are
// in ms when the slowness is in ms per length unit; 1e10 is unreached.
//
// Stateful (current cell, last query): one thread uses a profile at a time.
class TomoCellProfile {
public:
    TomoCellProfile(int32_t columns, int32_t rows, double topZ, double cellSize, int32_t nodesPerEdge);
    ~TomoCellProfile();
    TomoCellProfile(const TomoCellProfile&) = delete;
    TomoCellProfile& operator=(const TomoCellProfile&) = delete;

    // (Re)builds the node arrays and distance tables for n nodes per edge
    // (at least 1); the named arrays are dropped and "Slowness" is 0.1.
    void setup_nodes(int32_t nodesPerEdge);
    // The named cell array (columns x rows, zeros when made here);
    // "Velocity" is a copy of "Slowness" with each non-zero v as 1000 / v.
    std::shared_ptr<Array_Double_2D> array(const std::string& name);
    // Also true for "Velocity" while "Slowness" is held.
    bool array_exists(const std::string& name) const;
    // Every cell set to the value; "err" for an array of other lengths and
    // one "Bad index" per call for cells outside it.
    void array_fill(const std::string& name, double value);
    // The line of the profile in map coordinates: grows the profile when the
    // receiver lies within 5 columns of its end (losing the slowness). A
    // distance that is not a finite number below 10^6 cells is refused.
    void setup_line(double shotX, double shotY, double receiverX, double receiverY);
    // Times at all nodes up to the receiver column of the last line. A source
    // outside the rows is reported ("Bad shot index") and leaves every node
    // time at 1e10.
    void compute_shot(double sourceZ);
    // The time at distance x and elevation z; 0, after an ERROR line, for a
    // point outside the rows or left or right of the columns.
    double compute_time(double x, double z, bool verbose);

    int32_t columnCount() const { return m_columnCount; }
    int32_t rowCount() const { return m_rowCount; }
    int32_t nodesPerEdge() const { return m_nodesPerEdge; }
    int32_t receiverColumn() const { return m_receiverColumn; }
    double cellSize() const { return m_cellSize; }
    double topZ() const { return m_topZ; }
    double bottomZ() const { return m_bottomZ; }

    static constexpr double kUnreached = 1e10;
    static constexpr double kSurfacePenalty = 100.0;

    // Edges of a cell.
    enum Edge { TOP = 0, LEFT = 1, RIGHT = 2, BOTTOM = 3 };

    // Per node of one family of lines, indexed line * nodes + node.
    struct NodeArrays {
        int32_t lines = 0;
        int32_t nodes = 0;
        std::vector<double> time;
        std::vector<double> segment;
        std::vector<int32_t> originColumn;
        std::vector<int32_t> originRow;
        std::vector<int32_t> originKind;
        std::vector<int32_t> originNode;
        std::vector<int32_t> originLine;
        void resize(int32_t lineCount, int32_t nodeCount);
        size_t at(int32_t line, int32_t node) const
        {
            return static_cast<size_t>(line) * static_cast<size_t>(nodes) + static_cast<size_t>(node);
        }
    };
    NodeArrays m_timesV;  // vertical lines 0 .. columns, n x rows nodes each
    NodeArrays m_timesH;  // horizontal lines 0 .. rows, n x columns nodes each
    // Surface per vertical line and per column; nodes of a vertical line above
    // m_surfaceIndex take a time penalty.
    std::vector<double> m_lineSurface;
    std::vector<double> m_columnSurface;
    std::vector<int32_t> m_surfaceIndex;

    // Last shot and query.
    double m_sourceZ = 0.0;
    int32_t m_sourceRow = 0;
    int32_t m_receiverColumn = 0;
    int32_t m_queryColumn = 0;
    int32_t m_queryRow = 0;

private:
    void select_cell(int32_t cx, int32_t cz);
    // For every node i of the source edge and j of the target edge: a time
    // through the cell that is strictly smaller replaces the target's.
    void edge_transfer(Edge from, Edge to, const std::vector<double>& table);
    void distance_table();
    void source_times();
    void cell_transfers();
    // The family, line and first node of an edge of the current cell.
    NodeArrays& edge_family(Edge e);
    int32_t edge_line(Edge e) const;
    int32_t edge_first(Edge e) const;

    int32_t m_columnCount = 0;
    int32_t m_rowCount = 0;
    double m_topZ = 0.0;
    double m_bottomZ = 0.0;
    double m_cellSize = 1.0;
    int32_t m_nodesPerEdge = 1;
    double m_nodeSpacing = 1.0;
    std::map<std::string, std::shared_ptr<Array_Double_2D>> m_arrays;
    // n x n distances, [i * n + j]: LEFT-RIGHT, LEFT-TOP, LEFT-BOTTOM,
    // TOP-RIGHT, BOTTOM-RIGHT, TOP-BOTTOM.
    std::vector<double> m_distance[6];

    // Current cell.
    int32_t m_cellX = 0;
    int32_t m_cellZ = 0;
    double m_cellSlowness = 0.0;
    double m_cellLeft = 0.0;
    double m_cellBottom = 0.0;
    std::shared_ptr<Array_Double_2D> m_slowness;
};

}  // namespace Tarnwick
