#include "data/Shared/iterator_geometrytable.h"

#include "data/Shared/grids.h"
#include "data/Shared/table.h"

namespace Tarnwick {

Iterator_GeometryTable::Iterator_GeometryTable(const std::shared_ptr<const Table>& table,
                                               const std::shared_ptr<ModelGrid>& grid)
    : m_table(table), m_grid(grid)
{
    if (!table) return;
    m_geometry = GeometryTable::create(table);
    Row = -1;
    Valid = m_geometry->m_colEasting >= 0 && m_geometry->m_colNorthing >= 0;
}

std::shared_ptr<Iterator_GeometryTable> Iterator_GeometryTable::create(const std::shared_ptr<const Table>& table,
                                                                       const std::shared_ptr<ModelGrid>& grid)
{
    return std::make_shared<Iterator_GeometryTable>(table, grid);
}

bool Iterator_GeometryTable::next()
{
    m_insideGrid = false;
    if (!Valid) return false;
    const int64_t rows = m_table->row_count();
    if (++Row >= rows) return false;
    m_killed = m_geometry->killed(Row);
    while (m_killed && m_skipKilled) {
        if (++Row >= rows) return false;
        m_killed = m_geometry->killed(Row);
    }
    const GeometryTable& g = *m_geometry;
    // The view reports every read of a missing key or elevation column; a
    // table without them is ordinary here, so those read -9999 silently.
    m_id = g.int_or_invalid(Row, g.m_colID);
    m_lineNumber = g.int_or_invalid(Row, g.m_colLineNumber);
    m_pointNumber = g.int_or_invalid(Row, g.m_colPointNumber);
    m_pointIndex = g.int_or_invalid(Row, g.m_colPointIndex);
    m_easting = g.easting(Row);
    m_northing = g.northing(Row);
    m_elevation = g.double_or_invalid(Row, g.m_colElevation);
    m_depth = g.depth(Row);
    m_uphole = g.uphole(Row);
    m_waterDepth = g.water_depth(Row);
    if (m_grid) {
        const ModelGrid& grid = *m_grid;
        double fx = 0.0;
        double fy = 0.0;
        grid.fractional(m_easting, m_northing, fx, fy);
        // Truncation toward zero, as the grid's own nearest node: a point up
        // to 1.5 spacings before the origin still lands on node 0.
        m_nodeI = truncate_index(fx + 0.5);
        m_nodeJ = truncate_index(fy + 0.5);
        m_insideGrid =
            m_nodeI >= 0 && m_nodeI < grid.nodeCountX() && m_nodeJ >= 0 && m_nodeJ < grid.nodeCountY();
    }
    return true;
}

}  // namespace Tarnwick
