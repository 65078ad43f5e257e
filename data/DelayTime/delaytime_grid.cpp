/*
 * Keeps a map of float grids keyed by refractor and name, moves values between those grids and the
 * shot and station tables, and sums travel times along straight paths. node_of is the shared step
 * that turns world coordinates into grid indices, for table rows and path nodes alike. Both time
 * functions first call path_build, which overwrites the path members of the object, and then walk
 * the nodes it placed. Velocities have to be in place before timing, because a grid made on first
 * use holds zeros and yields kNoTime.
 */
#include "data/DelayTime/delaytime_grid.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/DelayTime/delaytime_grid";
}

// A null model grid is replaced by a default-constructed one, so m_modelGrid can be dereferenced
// without a test. m_tables takes just the tables that were passed, which spares the loops over it
// a null check.
DelayTime_Grid::DelayTime_Grid(const std::shared_ptr<ModelGrid>& grid, const std::shared_ptr<Table>& shots,
                               const std::shared_ptr<Table>& stations, int32_t refractorCount)
    : m_refractorCount(refractorCount), m_modelGrid(grid ? grid : std::make_shared<ModelGrid>()),
      m_shotTable(shots), m_stationTable(stations)
{
    if (shots) m_tables.push_back(shots);
    if (stations) m_tables.push_back(stations);
}

std::shared_ptr<Array_Float_2D> DelayTime_Grid::grid(int32_t refractor, const std::string& name)
{
    // Indexing inserts an empty pointer for an unknown key, so a missing grid and one set to null
    // through grid_set both end up as a new zero-filled array.
    auto& entry = m_grids[{refractor, name}];
    if (!entry) {
        entry = std::make_shared<Array_Float_2D>(m_modelGrid->nodeCountX(), m_modelGrid->nodeCountY());
        entry->fill(0.0f);
    }
    return entry;
}

void DelayTime_Grid::grid_set(int32_t refractor, const std::string& name, const std::shared_ptr<Array_Float_2D>& grid)
{
    m_grids[{refractor, name}] = grid;
}

void DelayTime_Grid::node_of(double x, double y, int32_t& ix, int32_t& iy) const
{
    const ModelGrid& g = *m_modelGrid;
    const double dx = x - g.originX();
    const double dy = y - g.originY();
    const double s = g.nodeSpacingH();
    // The offset from the origin is rotated into the grid's own axes; adding 0.5 before truncating
    // rounds to the nearest node. Without rotation, spacing 25 and dx = 60 give 60 / 25 + 0.5 =
    // 2.9, which is node 2.
    ix = truncate_index((dx * g.cosAngle() + dy * g.sinAngle()) / s + 0.5);
    iy = truncate_index((dy * g.cosAngle() - dx * g.sinAngle()) / s + 0.5);
}

void DelayTime_Grid::array_create_using_tables(int32_t refractor, const std::string& gridName,
                                               const std::string& column)
{
    Interpolator_EmptyGrid interpolator(m_modelGrid->nodeCountX(), m_modelGrid->nodeCountY(), true);
    Bounds range;
    int64_t counter = 0;
    for (const auto& table : m_tables) {
        const int32_t ck = table->column_add("Killed", ColumnType::Int64);
        const int32_t ce = table->column_add("Easting", ColumnType::Double);
        const int32_t cn = table->column_add("Northing", ColumnType::Double);
        const int32_t cv = table->column_add(column, ColumnType::Double);
        for (int64_t row = 0; row < table->row_count(); ++row) {
            const auto r = static_cast<uint64_t>(row);
            const float value = static_cast<float>(table->getDouble(r, cv));
            // The negated comparison also skips NaN, which a plain value <= 0.1f would let
            // through.
            if (table->getInt64(r, ck) != 0 || !(value > 0.1f)) continue;
            int32_t ix, iy;
            node_of(table->getDouble(r, ce), table->getDouble(r, cn), ix, iy);
            interpolator.add(ix, iy, value, 1.0f);
            range.update(value);
            ++counter;
        }
    }
    auto result = interpolator.compute(25, false);
    // The map entry is replaced, not the array's contents, so a pointer taken from grid() earlier
    // still refers to the former array.
    m_grids[{refractor, gridName}] = result;
    range.print("DelayTime_Grid::array_create_using_tables");
    std::cout << "DelayTime_Grid::array_create_using_tables " << " array_name " << gridName << " col_name " << column
              << " counter " << counter << std::endl;
    std::cout << "DelayTime_Grid::array_create_using_tables" << " min " << result->min() << "   max "
              << result->max() << std::endl;
}

void DelayTime_Grid::velocity_from_tables()
{
    // Refractors count from 1 here; number 0 names the weathering layer.
    for (int32_t r = 1; r <= m_refractorCount; ++r)
        array_create_using_tables(r, "Velocity", DT_Strings::instance().name(DT_Strings::kVelocity, r));
}

void DelayTime_Grid::grid_to_tables(int32_t refractor, const std::string& gridName, const std::string& column)
{
    auto values = grid(refractor, gridName);
    const int32_t nx = values->length1;
    const int32_t ny = values->length2;
    for (const auto& table : m_tables) {
        const int32_t ce = table->column_add("Easting", ColumnType::Double);
        const int32_t cn = table->column_add("Northing", ColumnType::Double);
        const int32_t cv = table->column_add(column, ColumnType::Double);
        for (int64_t row = 0; row < table->row_count(); ++row) {
            const auto r = static_cast<uint64_t>(row);
            int32_t ix, iy;
            node_of(table->getDouble(r, ce), table->getDouble(r, cn), ix, iy);
            // A limited read is counted by the array.
            if (ix < 0 || ix >= nx || iy < 0 || iy >= ny) values->clamp_count++;
            // The limits apply only after the test above, since the indices would no longer show
            // that the row lay outside. With nx = 100, an ix of 103 becomes 99 and -2 becomes 0.
            ix = std::min(std::max(ix, 0), nx - 1);
            iy = std::min(std::max(iy, 0), ny - 1);
            table->putDouble(r, cv, values->get(ix, iy));
        }
    }
}

void DelayTime_Grid::velocity_to_tables()
{
    for (int32_t r = 1; r <= m_refractorCount; ++r)
        grid_to_tables(r, "Velocity", DT_Strings::instance().name(DT_Strings::kVelocity, r));
}

void DelayTime_Grid::path_build(double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    m_pathLength = std::sqrt(dx * dx + dy * dy);
    m_pathAngle = std::atan2(dy, dx);
    const int32_t f = std::max(0, truncate_index(m_pathLength / m_modelGrid->nodeSpacingH()));
    // Even a path of length 0 gets 4 nodes. A length of 1000 at spacing 300 gives f = 3, hence 7
    // nodes, 6 intervals and a step of 166.7, so the step stays below the node spacing.
    const int32_t n = f + 4;
    const double parts = f + 3.0;
    m_pathStep = m_pathLength / parts;
    m_pathNodeCount = n;
    // The node pool never shrinks. After a shorter path it still holds old nodes at its end, so
    // loops must stop at m_pathNodeCount and not at the vector's size.
    while (static_cast<int32_t>(m_pathNodes.size()) < n)
        m_pathNodes.push_back(std::make_shared<DelayTime_Grid_PathNode>());
    for (int32_t i = 0; i < n; ++i) {
        DelayTime_Grid_PathNode& node = *m_pathNodes[static_cast<size_t>(i)];
        node.index = i;
        node.x = x0 + dx * i / parts;
        node.y = y0 + dy * i / parts;
        node_of(node.x, node.y, node.ix, node.iy);
    }
}

float DelayTime_Grid::badVelocity()
{
    if (!m_badVelocityReported) {
        m_badVelocityReported = true;
        VELMORA_REPORT("velocity on the path is not above 0; no time");
    }
    return kNoTime;
}

float DelayTime_Grid::path_time(int32_t refractor, double shotX, double shotY, double stationX, double stationY)
{
    path_build(shotX, shotY, stationX, stationY);
    Array_Float_2D& v = *grid(refractor, "Velocity");
    // Scaled by 1000 so that dividing by a velocity per second gives milliseconds.
    const float step = static_cast<float>(m_pathStep * 1000.0);
    float sum = 0.0f;
    for (int32_t i = 0; i < m_pathNodeCount; ++i) {
        const DelayTime_Grid_PathNode& node = *m_pathNodes[static_cast<size_t>(i)];
        const float velocity = v.get(node.ix, node.iy);
        // NaN fails the first test and infinity the second. One such node discards the whole path,
        // not just its own share.
        if (!(velocity > 0.0f) || !std::isfinite(velocity)) return badVelocity();
        float t = step / velocity;
        // Trapezoid rule: n nodes span n - 1 steps, so the halved ends make the weights add up to
        // the path length. With 7 nodes, a step of 166.7 and velocity 2000, an inner node adds
        // 83.3 ms and the total is 500 ms.
        if (i == 0 || i == m_pathNodeCount - 1) t *= 0.5f;
        sum += t;
    }
    return sum;
}

float DelayTime_Grid::path_time_anisotropic(int32_t refractor, double shotX, double shotY, double stationX,
                                            double stationY)
{
    path_build(shotX, shotY, stationX, stationY);
    Array_Float_2D& v = *grid(refractor, "Velocity");
    Array_Float_2D& a = *grid(refractor, "Azimuth");
    Array_Float_2D& m = *grid(refractor, "Magnitude");
    const float step = static_cast<float>(m_pathStep * 1000.0);
    const float angle = static_cast<float>(m_pathAngle);
    float sum = 0.0f;
    for (int32_t i = 0; i < m_pathNodeCount; ++i) {
        const DelayTime_Grid_PathNode& node = *m_pathNodes[static_cast<size_t>(i)];
        // The doubled angle makes opposite directions equal. A magnitude of 5 gives 1.05 V along
        // the azimuth and 0.95 V at right angles to it. The path angle comes from atan2 in world
        // axes, so the azimuth grid has to use the same reference.
        const float velocity = v.get(node.ix, node.iy) *
                               (1.0f + m.get(node.ix, node.iy) * 0.01f * std::cos(2.0f * (a.get(node.ix, node.iy) - angle)));
        if (!(velocity > 0.0f) || !std::isfinite(velocity)) return badVelocity();
        float t = step / velocity;
        if (i == 0 || i == m_pathNodeCount - 1) t *= 0.5f;
        sum += t;
    }
    return sum;
}

}  // namespace Tarnwick
