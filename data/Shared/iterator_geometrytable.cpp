#include "data/Shared/iterator_geometrytable.h"

#include "data/Shared/grids.h"
#include "data/Shared/table.h"

namespace Tarnwick {

Iterator_GeometryTable::Iterator_GeometryTable(const std::shared_ptr<Table>& table,
                                               const std::shared_ptr<ModelGrid>& grid)
    : m_table(table), m_grid(grid)
{
    if (!table) return;
    m_geometry = GeometryTable::create(table);
    Row = -1;
    Valid = m_geometry->m_colEasting >= 0 && m_geometry->m_colNorthing >= 0;
}

std::shared_ptr<Iterator_GeometryTable> Iterator_GeometryTable::create(const std::shared_ptr<Table>& table,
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
    const auto intOr = [&](int32_t col, int32_t (GeometryTable::*get)(int32_t) const) {
        return col >= 0 ? (g.*get)(Row) : GeometryTable::kInvalidInt;
    };
    m_id = intOr(g.m_colID, &GeometryTable::id);
    m_lineNumber = intOr(g.m_colLineNumber, &GeometryTable::line_number);
    m_pointNumber = intOr(g.m_colPointNumber, &GeometryTable::point_number);
    m_pointIndex = intOr(g.m_colPointIndex, &GeometryTable::point_index);
    m_easting = g.easting(Row);
    m_northing = g.northing(Row);
    m_elevation = g.m_colElevation >= 0 ? g.elevation(Row) : GeometryTable::kInvalid;
    m_depth = g.depth(Row);
    m_uphole = g.uphole(Row);
    m_waterDepth = g.water_depth(Row);
    if (m_grid) {
        const ModelGrid& grid = *m_grid;
        const double dx = m_easting - grid.originX();
        const double dy = m_northing - grid.originY();
        const double s = grid.nodeSpacingH();
        m_nodeI = truncate_index((dx * grid.cosAngle() + dy * grid.sinAngle()) / s + 0.5);
        m_nodeJ = truncate_index((dy * grid.cosAngle() - dx * grid.sinAngle()) / s + 0.5);
        m_insideGrid =
            m_nodeI >= 0 && m_nodeI < grid.nodeCountX() && m_nodeJ >= 0 && m_nodeJ < grid.nodeCountY();
    }
    return true;
}

}  // namespace Tarnwick
