#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class GeometryTable;
class ModelGrid;
class Table;

// Walks the rows of one shot or station table in order, skipping killed rows
// unless told otherwise, and places each row on the nodes of a model grid
// when one is given. After every `next` that answers true the caller reads
// the current row's values from the members. One owner, one thread; one walk.
class Iterator_GeometryTable {
public:
    // The grid may be null. `Valid` is set when the table has both "Easting"
    // and "Northing".
    Iterator_GeometryTable(const std::shared_ptr<const Table>& table, const std::shared_ptr<ModelGrid>& grid);
    static std::shared_ptr<Iterator_GeometryTable> create(const std::shared_ptr<const Table>& table,
                                                          const std::shared_ptr<ModelGrid>& grid);

    // The next row (the next live row while `m_skipKilled` is set); false
    // after the last one and always while not `Valid`. Callers may clear
    // `m_skipKilled` before the first call.
    bool next();

    bool Valid = false;
    bool m_skipKilled = true;
    int32_t Row = -1;
    std::shared_ptr<const Table> m_table;
    std::shared_ptr<GeometryTable> m_geometry;

    // ---- the current row --------------------------------------------------
    bool m_killed = false;
    int32_t m_id = 0;
    int32_t m_lineNumber = 0;
    int32_t m_pointNumber = 0;
    int32_t m_pointIndex = 0;
    double m_easting = 0.0;
    double m_northing = 0.0;
    double m_elevation = 0.0;
    double m_depth = 0.0;
    double m_uphole = 0.0;
    double m_waterDepth = 0.0;

    // ---- the row on the grid ----------------------------------------------
    std::shared_ptr<ModelGrid> m_grid;
    // trunc(fractional node index + 0.5) along the grid's two axes.
    int32_t m_nodeI = 0;
    int32_t m_nodeJ = 0;
    bool m_insideGrid = false;
};

}  // namespace Tarnwick
