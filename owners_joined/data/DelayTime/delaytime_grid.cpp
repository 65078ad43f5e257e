/*
 * Estimates a velocity map for each refractor from observed times along straight shot-to-station
 * paths, and fits how velocity varies with direction on a coarser lattice. Table values are
 * gridded into named arrays, and path times are summed over nodes sampled along each line. For the
 * velocity update, analysis_reset comes first, then analysis_accumulate for each observation, then
 * velocity_update. On the lattice, velocity_from_grid must precede the picks, whose ratios gather
 * in direction bins until update_finish_azimuth fits them; interpolate and fold_grid then carry
 * the results back to the model grid. Both classes keep the current path in members, so one object
 * handles one path at a time.
 */
#include "data/DelayTime/delaytime_grid.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/Refraction/anisotropynode.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/tools_math.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/DelayTime/delaytime_grid";
// The source name of the lattice's reports.
const char* kLatticeSource = "velmora_data/DelayTime/delaytime_grid";
constexpr double kPi = 3.1415926;
}

// A null grid is replaced by a default ModelGrid, so the methods can use m_modelGrid without a
// check. Null tables are left out of m_tables, which lets the table loops do the same.
DelayTime_Grid::DelayTime_Grid(const std::shared_ptr<ModelGrid>& grid, const std::shared_ptr<Table>& shots,
                               const std::shared_ptr<Table>& stations, int32_t refractorCount)
    : m_refractorCount(refractorCount), m_modelGrid(grid ? grid : std::make_shared<ModelGrid>()),
      m_shotTable(shots), m_stationTable(stations)
{
    if (shots) m_tables.push_back(shots);
    if (stations) m_tables.push_back(stations);
}

// Creates a zero-filled array the first time a name is asked for, so a caller gets an array even
// for a name that was never set. A Velocity array that was never filled therefore reads 0, and
// path_time answers kNoTime.
std::shared_ptr<Array_Float_2D> DelayTime_Grid::grid(int32_t refractor, const std::string& name)
{
    auto& entry = m_grids[{refractor, name}];
    if (!entry) {
        entry = std::make_shared<Array_Float_2D>(m_modelGrid->nodeCountX(), m_modelGrid->nodeCountY());
        entry->fill(0.0f);
    }
    return entry;
}

// Replaces the stored pointer, not the contents. A reference taken earlier through grid() still
// refers to the old array, which may be gone after this call.
void DelayTime_Grid::grid_set(int32_t refractor, const std::string& name, const std::shared_ptr<Array_Float_2D>& grid)
{
    m_grids[{refractor, name}] = grid;
}

// Shifts the point to the grid origin, rotates it by the grid angle and divides by the node
// spacing. Adding 0.5 picks the nearest node: 37 along an axis with spacing 10 gives 4.2 and so
// node 4. The result is not limited to the grid, so callers that index arrays directly must check
// it.
void DelayTime_Grid::node_of(double x, double y, int32_t& ix, int32_t& iy) const
{
    const ModelGrid& g = *m_modelGrid;
    const double dx = x - g.originX();
    const double dy = y - g.originY();
    const double s = g.nodeSpacingH();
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
        // Column indices are looked up for each table, since they need not agree between the shot
        // and the station table.
        const int32_t ck = table->column_add("Killed", ColumnType::Int64);
        const int32_t ce = table->column_add("Easting", ColumnType::Double);
        const int32_t cn = table->column_add("Northing", ColumnType::Double);
        const int32_t cv = table->column_add(column, ColumnType::Double);
        for (int64_t row = 0; row < table->row_count(); ++row) {
            const auto r = static_cast<uint64_t>(row);
            const float value = static_cast<float>(table->getDouble(r, cv));
            // Killed rows and values not above 0.1 are skipped, so a zero in the column is not
            // gridded as a velocity. The negated test drops NaN as well.
            if (table->getInt64(r, ck) != 0 || !(value > 0.1f)) continue;
            int32_t ix, iy;
            node_of(table->getDouble(r, ce), table->getDouble(r, cn), ix, iy);
            interpolator.add(ix, iy, value, 1.0f);
            range.update(value);
            ++counter;
        }
    }
    auto result = interpolator.compute(25, false);
    m_grids[{refractor, gridName}] = result;
    range.print("DelayTime_Grid::array_create_using_tables");
    std::cout << "DelayTime_Grid::array_create_using_tables " << " array_name " << gridName << " col_name " << column
              << " counter " << counter << std::endl;
    std::cout << "DelayTime_Grid::array_create_using_tables" << " min " << result->min() << "   max "
              << result->max() << std::endl;
}

// Refractors are numbered from 1, and each has its own table column, whose name comes from
// DT_Strings.
void DelayTime_Grid::velocity_from_tables()
{
    for (int32_t r = 1; r <= m_refractorCount; ++r)
        array_create_using_tables(r, "Velocity", DT_Strings::instance().name(DT_Strings::kVelocity, r));
}

// The reverse of array_create_using_tables: every row, killed ones included, receives the value of
// its nearest node.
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
            // A point off the grid takes the value at the edge: index -3 reads node 0, and nx + 2
            // reads nx - 1.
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

// Divides the straight line into evenly spaced nodes and stores them for the time sums and for
// analysis_accumulate. A length of 1000 with spacing 100 gives f = 10, hence 14 nodes and 13
// intervals of about 76.9. A path of zero length still gets four nodes, all at the same point with
// step 0.
void DelayTime_Grid::path_build(double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    m_pathLength = std::sqrt(dx * dx + dy * dy);
    m_pathAngle = std::atan2(dy, dx);
    int32_t f = std::max(0, truncate_index(m_pathLength / m_modelGrid->nodeSpacingH()));
    // Along a path that runs off the grid every node reads the edge: it is
    // sampled with no more nodes than a path across the whole grid needs
    // (coordinates far off would otherwise ask for more nodes than memory
    // holds).
    const int64_t most = std::min<int64_t>(
        Interpolator_Geometry::kMaxCells,
        2 * (std::max<int64_t>(m_modelGrid->nodeCountX(), 1) + std::max<int64_t>(m_modelGrid->nodeCountY(), 1)));
    if (f > most) {
        // Reported once per object, since a single bad coordinate can affect many paths.
        if (!m_longPathReported) {
            m_longPathReported = true;
            VELMORA_REPORT("a path of " + std::to_string(m_pathLength) + " m runs far off the grid: sampled with " +
                           std::to_string(most) + " nodes instead of " + std::to_string(f));
        }
        f = static_cast<int32_t>(most);
    }
    const int32_t n = f + 4;
    const double parts = f + 3.0;
    m_pathStep = m_pathLength / parts;
    m_pathNodeCount = n;
    // The node list only grows and is reused from path to path. Entries from m_pathNodeCount
    // onwards are left over from longer paths, so loops must stop at that count and not at the
    // size of the list.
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

// Shared exit of both path time methods. Only the first bad velocity of the object is reported,
// while the caller gets kNoTime every time.
float DelayTime_Grid::badVelocity()
{
    if (!m_badVelocityReported) {
        m_badVelocityReported = true;
        VELMORA_REPORT("velocity on the path is not above 0; no time");
    }
    return kNoTime;
}

// Sums step / velocity over the path nodes by the trapezoid rule. The factor 1000 turns metres and
// metres per second into milliseconds: 1000 m at a constant 2000 gives 500. One node without a
// usable velocity rejects the whole path.
float DelayTime_Grid::path_time(int32_t refractor, double shotX, double shotY, double stationX, double stationY)
{
    path_build(shotX, shotY, stationX, stationY);
    Array_Float_2D& v = *grid(refractor, "Velocity");
    const float step = static_cast<float>(m_pathStep * 1000.0);
    float sum = 0.0f;
    for (int32_t i = 0; i < m_pathNodeCount; ++i) {
        const DelayTime_Grid_PathNode& node = *m_pathNodes[static_cast<size_t>(i)];
        const float velocity = v.get(node.ix, node.iy);
        if (!(velocity > 0.0f) || !std::isfinite(velocity)) return badVelocity();
        float t = step / velocity;
        // The end nodes stand for half an interval each, so the weights add up to the number of
        // intervals and the full path length is counted once.
        if (i == 0 || i == m_pathNodeCount - 1) t *= 0.5f;
        sum += t;
    }
    return sum;
}

// Same sum as path_time, but each node's velocity depends on the direction of the path. Where
// Azimuth and Magnitude are still zero, the factor is 1 and the time equals the isotropic one.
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
        // Magnitude is a percentage and Azimuth the direction in which a positive magnitude makes
        // the velocity highest. With 2000 and magnitude 5, a path along the azimuth sees 2100 and
        // one at right angles 1900. The factor 2 makes both travel directions equal.
        const float velocity = v.get(node.ix, node.iy) *
                               (1.0f + m.get(node.ix, node.iy) * 0.01f * std::cos(2.0f * (a.get(node.ix, node.iy) - angle)));
        if (!(velocity > 0.0f) || !std::isfinite(velocity)) return badVelocity();
        float t = step / velocity;
        if (i == 0 || i == m_pathNodeCount - 1) t *= 0.5f;
        sum += t;
    }
    return sum;
}

// ============================================================================
// The velocity update of the gridded job
// ============================================================================

void DelayTime_Grid::analysis_reset()
{
    // Needed before each round of observations, because analysis_accumulate only adds to these
    // arrays. SumW starts at 1e-6 instead of 0, so it can serve as a divisor in velocity_update.
    for (int32_t r = 1; r <= m_refractorCount; ++r) {
        grid(r, "SumW")->fill(1e-6f);
        grid(r, "SumWF")->fill(0.0f);
        grid(r, "Count")->fill(0.0f);
        grid(r, "SumError")->fill(0.0f);
    }
}

// Compares one observed time with the predicted one and spreads the weighted ratio over the nodes
// of the path. Returns the absolute misfit, or kNoTime when the observation was not used, in which
// case no sum has changed.
float DelayTime_Grid::analysis_accumulate(int32_t refractor, double shotX, double shotY, double stationX,
                                          double stationY, float observed, float errorScale)
{
    // This call also fills m_pathNodes, which the loop below walks. No other path may be built in
    // between.
    const float h = path_time(refractor, shotX, shotY, stationX, stationY);
    // No time, or none to compare with: the ratio T / h would be infinite.
    if (h == kNoTime || !(h > 0.0f) || !std::isfinite(observed)) return kNoTime;
    const float e = std::fabs(h - observed);
    // The weight falls as the misfit grows: it is 1 for a perfect fit and 0.25 when the misfit
    // equals errorScale, so outliers have little influence on the update.
    const float q = errorScale / (e + errorScale);
    const float w = q * q;
    const float wf = observed / h * w;
    Array_Float_2D& sumW = *grid(refractor, "SumW");
    Array_Float_2D& sumWF = *grid(refractor, "SumWF");
    Array_Float_2D& sumError = *grid(refractor, "SumError");
    Array_Float_2D& count = *grid(refractor, "Count");
    const auto nx = static_cast<uint32_t>(sumW.length1);
    const auto ny = static_cast<uint32_t>(sumW.length2);
    for (int32_t i = 0; i < m_pathNodeCount; ++i) {
        const DelayTime_Grid_PathNode& node = *m_pathNodes[static_cast<size_t>(i)];
        // As unsigned values, negative indices become very large, so one comparison per axis
        // rejects both sides. Nodes off the grid contribute to the predicted time but collect no
        // sums.
        if (static_cast<uint32_t>(node.ix) >= nx || static_cast<uint32_t>(node.iy) >= ny) continue;
        sumW.m_data[node.ix][node.iy] += w;
        sumWF.m_data[node.ix][node.iy] += wf;
        sumError.m_data[node.ix][node.iy] += e;
        count.m_data[node.ix][node.iy] += 1.0f;
    }
    // The loop writes to m_data directly, so the arrays must be told that their stored minimum and
    // maximum no longer hold.
    sumW.minmax_stale = sumWF.minmax_stale = sumError.minmax_stale = count.minmax_stale = true;
    return e;
}

// Turns the sums of analysis_accumulate into new Velocity, VelUpdateRatio and Error grids. Both
// arguments are percentages: maximumChange limits the ratio used at a node, and coverage sets the
// weight a node needs relative to the mean.
void DelayTime_Grid::velocity_update(double maximumChange, double coverage)
{
    const int32_t nx = m_modelGrid->nodeCountX();
    const int32_t ny = m_modelGrid->nodeCountY();
    // A maximumChange of 25 allows ratios from 0.8 to 1.25, the same factor in both directions.
    const float high = static_cast<float>(1.0 + maximumChange * 0.01);
    const float low = 1.0f / high;
    for (int32_t r = 1; r <= m_refractorCount; ++r) {
        Array_Float_2D& velocity = *grid(r, "Velocity");
        Array_Float_2D& sumW = *grid(r, "SumW");
        Array_Float_2D& sumWF = *grid(r, "SumWF");
        Array_Float_2D& sumError = *grid(r, "SumError");
        Array_Float_2D& count = *grid(r, "Count");
        // grid_set can install an array of another size, so the loops cover only the part that all
        // five arrays share.
        const int32_t n1 = std::min({nx, velocity.length1, sumW.length1, sumWF.length1, sumError.length1,
                                     count.length1});
        const int32_t n2 = std::min({ny, velocity.length2, sumW.length2, sumWF.length2, sumError.length2,
                                     count.length2});
        // The small start value avoids dividing 0 by 0 when no node has a weight above 0.25; the
        // mean is then 0.
        double nodes = 0.01;
        double total = 0.0;
        for (int32_t ix = 0; ix < n1; ++ix)
            for (int32_t iy = 0; iy < n2; ++iy)
                if (sumW.m_data[ix][iy] > 0.25f) {
                    nodes += 1.0;
                    total += sumW.m_data[ix][iy];
                }
        const double mean = total / nodes;
        // With a mean weight of 40 and a coverage of 10, a node needs a weight above 4.
        const auto threshold = static_cast<float>(mean * coverage * 0.01);
        Interpolator_EmptyGrid newVelocity(nx, ny, true);
        Interpolator_EmptyGrid newRatio(nx, ny, true);
        Interpolator_EmptyGrid newError(nx, ny, true);
        for (int32_t ix = 0; ix < n1; ++ix)
            for (int32_t iy = 0; iy < n2; ++iy) {
                const float w = sumW.m_data[ix][iy];
                if (!(w > threshold)) {
                    // Poorly covered nodes are not passed to the interpolators, and their zero in
                    // SumW marks them as unused.
                    sumW.m_data[ix][iy] = 0.0f;
                    continue;
                }
                const float v = velocity.m_data[ix][iy];
                const float ratio = std::min(high, std::max(low, sumWF.m_data[ix][iy] / w));
                // A ratio above 1 means the observed time is longer than the predicted one, so the
                // velocity must drop. Only 60 percent of the change is applied: 2000 with a ratio
                // of 1.1 becomes 2000 - 0.6 * 200 = 1880.
                newVelocity.add(ix, iy, v - 0.6f * (ratio * v - v), w);
                newRatio.add(ix, iy, ratio, w);
                // A node reached by no path has no error to give (possible
                // only below a threshold of 1e-6).
                const float c = count.m_data[ix][iy];
                if (c > 0.0f) newError.add(ix, iy, sumError.m_data[ix][iy] / c, 1.0f);
            }
        sumW.minmax_stale = true;
        // The reference named velocity belongs to the array replaced here and must not be used
        // after this line.
        grid_set(r, "Velocity", newVelocity.compute(15, true));
        grid_set(r, "VelUpdateRatio", newRatio.compute(15, true));
        grid_set(r, "Error", newError.compute(15, true));
    }
}

// ============================================================================
// DelayTime_Grid_AnisotropyNode_Branch
// ============================================================================

DelayTime_Grid_AnisotropyNode_Branch::DelayTime_Grid_AnisotropyNode_Branch(const std::shared_ptr<ModelGrid>& grid,
                                                                           int32_t refractor, double spacing)
    : m_refractor(refractor), m_spacing(spacing > 0.0 && std::isfinite(spacing) ? spacing : 500.0),
      m_modelGrid(grid ? grid : std::make_shared<ModelGrid>())
{
    // Makes the lattice node nearest to each model grid node, so the map covers the whole model
    // grid. ray_build relies on this when it treats an absent node as lying outside. A spacing
    // that is not positive and finite has already been replaced by 500.
    const ModelGrid& g = *m_modelGrid;
    for (int32_t ix = 0; ix < g.nodeCountX(); ++ix)
        for (int32_t iy = 0; iy < g.nodeCountY(); ++iy) {
            int32_t i = 0;
            int32_t j = 0;
            lattice_index(g.nodeX(ix, iy), g.nodeY(ix, iy), i, j);
            node(i, j);
        }
}

// The lattice follows the coordinate axes from 0, not the rotated model grid. With spacing 500, x
// = 1300 gives 2.6 + 0.5 and so index 3, whose node lies at 1500.
void DelayTime_Grid_AnisotropyNode_Branch::lattice_index(double x, double y, int32_t& i, int32_t& j) const
{
    i = truncate_index(x / m_spacing + 0.5);
    j = truncate_index(y / m_spacing + 0.5);
}

// Finds the node or creates it at its lattice position. Code that must not enlarge the lattice has
// to use has_node or search m_nodes instead.
std::shared_ptr<AnisotropyNode> DelayTime_Grid_AnisotropyNode_Branch::node(int32_t i, int32_t j)
{
    auto& n = m_nodes[{i, j}];
    if (!n) {
        n = std::make_shared<AnisotropyNode>();
        n->m_i = i;
        n->m_j = j;
        n->m_x = i * m_spacing;
        n->m_y = j * m_spacing;
    }
    return n;
}

bool DelayTime_Grid_AnisotropyNode_Branch::has_node(int32_t i, int32_t j) const
{
    return m_nodes.count({i, j}) != 0;
}

// Gives each lattice node the mean velocity of the model grid nodes nearest to it. Run it before
// adding picks, since ray_build refuses rays over nodes without a velocity.
void DelayTime_Grid_AnisotropyNode_Branch::velocity_from_grid(const std::shared_ptr<Array_Float_2D>& velocity)
{
    for (auto& kv : m_nodes) {
        kv.second->m_velocitySum = 0.0;
        // The tiny count makes a node without samples come out as velocity 0 instead of 0 / 0. A
        // null velocity array therefore sets the whole lattice to 0.
        kv.second->m_velocityCount = 1e-20;
    }
    if (velocity) {
        const ModelGrid& g = *m_modelGrid;
        for (int32_t ix = 0; ix < g.nodeCountX(); ++ix)
            for (int32_t iy = 0; iy < g.nodeCountY(); ++iy) {
                int32_t i = 0;
                int32_t j = 0;
                lattice_index(g.nodeX(ix, iy), g.nodeY(ix, iy), i, j);
                AnisotropyNode& n = *node(i, j);
                n.m_velocitySum += velocity->get(ix, iy);
                n.m_velocityCount += 1.0;
            }
    }
    for (auto& kv : m_nodes)
        kv.second->m_velocity = static_cast<float>(kv.second->m_velocitySum / kv.second->m_velocityCount);
}

// Takes over fitted values where both lattices have the node; other nodes keep theirs. Bin sums
// are not copied, so picks can then be added against the earlier solution.
void DelayTime_Grid_AnisotropyNode_Branch::copy_results(const DelayTime_Grid_AnisotropyNode_Branch& other)
{
    for (auto& kv : m_nodes) {
        const auto it = other.m_nodes.find(kv.first);
        if (it == other.m_nodes.end() || !it->second) continue;
        kv.second->m_magnitude = it->second->m_magnitude;
        kv.second->m_azimuth = it->second->m_azimuth;
        kv.second->m_velocity = it->second->m_velocity;
    }
}

// Starts a new round of picks, because addRatios and merge only add to the totals. The pick count
// begins just above 0 so that it can be used as a divisor.
void DelayTime_Grid_AnisotropyNode_Branch::reset()
{
    m_anisotropicMisfit = 0.0;
    m_isotropicMisfit = 0.0;
    m_pickCount = 1e-10;
    for (auto& kv : m_nodes) kv.second->reset();
}

// Finds the lattice nodes under a straight ray and computes each node's share of the predicted
// times. A false result can leave the totals and node list partly filled, so they may be used only
// after true.
bool DelayTime_Grid_AnisotropyNode_Branch::ray_build(double shotX, double shotY, double stationX, double stationY)
{
    m_isotropicTotal = 0.0;
    m_anisotropicTotal = 0.0;
    m_rayNodes.clear();
    m_rayNodeCount = 0;
    const double dx = stationX - shotX;
    const double dy = stationY - shotY;
    m_rayAngle = std::atan2(dy, dx);
    m_rayLength = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(m_rayLength)) return false;
    const int32_t d = std::max(0, truncate_index(m_rayLength / m_spacing));
    // The step is shorter than the lattice spacing, so the samples follow the ray from cell to
    // cell. A ray of 2200 with spacing 500 has d = 4, a step of 200 and 12 samples.
    const double step = m_rayLength / (d + 7.0);
    const double c = std::cos(m_rayAngle);
    const double s = std::sin(m_rayAngle);
    int32_t lastI = 0;
    int32_t lastJ = 0;
    for (int32_t k = 0; k < d + 8; ++k) {
        const double along = (k + 0.5) * step;
        int32_t i = 0;
        int32_t j = 0;
        lattice_index(shotX + along * c, shotY + along * s, i, j);
        // Successive samples in the same cell count as one node.
        if (!m_rayNodes.empty() && i == lastI && j == lastJ) continue;
        // Every lattice node of the model grid exists: one that does not
        // lies outside it and has no velocity. The ray then has no time, and
        // one far off is left at once instead of making a node per cell.
        const auto found = m_nodes.find({i, j});
        if (found == m_nodes.end()) return false;
        // Plain pointers are enough here, since m_nodes keeps ownership and the list is rebuilt
        // for each ray.
        m_rayNodes.push_back(found->second.get());
        lastI = i;
        lastJ = j;
    }
    m_rayNodeCount = static_cast<int32_t>(m_rayNodes.size());
    // A ray over fewer than three lattice nodes is refused, which also excludes rays that are
    // short against the spacing.
    if (m_rayNodeCount < 3) return false;
    const double segment = m_rayLength / (m_rayNodeCount - 1);
    for (int32_t k = 0; k < m_rayNodeCount; ++k) {
        AnisotropyNode& n = *m_rayNodes[static_cast<size_t>(k)];
        // A node outside the model grid has no velocity: no time to predict.
        if (!(n.m_velocity > 0.0f) || !std::isfinite(n.m_velocity)) return false;
        // Half lengths at the two ends make the segments add up to the ray length: 2200 over five
        // nodes gives 275, 550, 550, 550 and 275. The value is stored in the lattice node itself
        // and overwritten by the next ray, so addRatios must follow directly.
        n.m_segmentLength = (k == 0 || k == m_rayNodeCount - 1) ? 0.5 * segment : segment;
        n.segment_times(m_rayAngle);
        m_isotropicTotal += n.m_timeIsotropic;
        m_anisotropicTotal += n.m_timeAnisotropic;
    }
    return true;
}

// Adds the current ray to the misfit totals and to the direction bin of each node it touches.
// Relies on a successful ray_build and on an observed time above 0, by which it divides.
void DelayTime_Grid_AnisotropyNode_Branch::addRatios(bool isotropic, float observed)
{
    const double t = observed;
    // Only the isotropic variant drops picks with a large misfit, and it does so before any total
    // changes.
    if (isotropic && std::fabs(m_isotropicTotal - t) > kMaxIsotropicMisfit) return;
    m_anisotropicMisfit += std::fabs(t - m_anisotropicTotal);
    m_isotropicMisfit += std::fabs(t - m_isotropicTotal);
    m_pickCount += 1.0;
    const int32_t bin = AnisotropyNode::bin_of(m_rayAngle);
    for (AnisotropyNode* n : m_rayNodes) {
        // Predicted over observed time, above 1 where the ray travelled faster than the model. In
        // the anisotropic case this node's own time is swapped for its isotropic one, so the ratio
        // keeps the node's directional effect while the others stay corrected. With a total of
        // 500, node times of 95 and 100 and 500 observed, it is 505 / 500 = 1.01.
        const double ratio =
            isotropic ? m_isotropicTotal / t : (m_anisotropicTotal - n->m_timeAnisotropic + n->m_timeIsotropic) / t;
        n->m_binCount->m_data[bin] += 1.0;
        n->m_binSum->m_data[bin] += ratio;
    }
}

// Uses the azimuth and magnitude the nodes already hold, for instance from copy_results. A pick
// that is refused changes neither bins nor misfit totals.
void DelayTime_Grid_AnisotropyNode_Branch::add_pick(double shotX, double shotY, double stationX, double stationY,
                                                    float observed)
{
    // A time that is not above 0 has no ratio.
    if (!(observed > 0.0f) || !std::isfinite(observed)) return;
    if (!ray_build(shotX, shotY, stationX, stationY)) return;
    addRatios(false, observed);
}

// Variant that compares with the isotropic prediction alone, so the bins do not depend on an
// earlier fit.
void DelayTime_Grid_AnisotropyNode_Branch::add_pick_isotropic(double shotX, double shotY, double stationX,
                                                              double stationY, float observed)
{
    if (!(observed > 0.0f) || !std::isfinite(observed)) return;
    if (!ray_build(shotX, shotY, stationX, stationY)) return;
    addRatios(true, observed);
}

// Adds the bins and totals of another lattice, so that picks gathered in separate objects can be
// fitted together. Nodes are matched by index, which assumes equal spacing, and nodes found only
// in the other lattice are ignored. Call it before update_finish_azimuth.
void DelayTime_Grid_AnisotropyNode_Branch::merge(const DelayTime_Grid_AnisotropyNode_Branch& other)
{
    for (auto& kv : m_nodes) {
        const auto it = other.m_nodes.find(kv.first);
        if (it == other.m_nodes.end() || !it->second) continue;
        const AnisotropyNode& o = *it->second;
        AnisotropyNode& n = *kv.second;
        for (int32_t b = 0; b < AnisotropyNode::kBins; ++b) {
            n.m_binSum->m_data[b] += o.m_binSum->m_data[b];
            n.m_binCount->m_data[b] += o.m_binCount->m_data[b];
        }
    }
    m_anisotropicMisfit += other.m_anisotropicMisfit;
    m_isotropicMisfit += other.m_isotropicMisfit;
    m_pickCount += other.m_pickCount;
}

// Fits magnitude and azimuth of a cos 2 theta curve to the binned ratios of each node. The first
// pass tests coverage and centres the ratios; the second needs the mean fold of all nodes that
// passed, so the two cannot be joined.
void DelayTime_Grid_AnisotropyNode_Branch::update_finish_azimuth()
{
    constexpr int32_t kBins = AnisotropyNode::kBins;
    // The centred ratios of the nodes that pass the coverage test.
    std::map<const AnisotropyNode*, std::vector<double>> ratios;
    double F = 0.0;
    // Starts above 0 so that the threshold is defined when no node passes; with nodes present the
    // effect is negligible.
    double G = 0.001;
    for (auto& kv : m_nodes) {
        AnisotropyNode& n = *kv.second;
        n.m_magnitude = 0.0f;
        n.m_azimuth = 0.0f;
        n.m_fold = 0.0;
        n.m_valid = false;
        int32_t populated = 0;
        int32_t lo = kBins;
        int32_t hi = -1;
        double M = 1e-6;
        double R = 0.0;
        double total = 0.0;
        for (int32_t b = 0; b < kBins; ++b) {
            const double count = n.m_binCount->m_data[b];
            if (!(count > 0.5)) continue;
            ++populated;
            lo = std::min(lo, b);
            hi = std::max(hi, b);
            M += count;
            R += n.m_binSum->m_data[b] / (count + 1e-8) * count;
            total += count;
        }
        // A node needs 21 filled bins that also span at least 46 bin steps. At two degrees per bin
        // that is 92 degrees, enough to see both the fast and the slow direction.
        if (populated < 21 || hi - lo < 46) continue;
        std::vector<double>& r = ratios[&n];
        r.resize(kBins);
        // The mean ratio, weighted by pick count, less 1. Subtracting it removes a plain velocity
        // error and leaves the directional part around 1: with a mean of 1.04, a bin at 1.06
        // becomes 1.02.
        const double shift = R / (M + 1e-7) - 1.0;
        for (int32_t b = 0; b < kBins; ++b)
            r[static_cast<size_t>(b)] = n.m_binSum->m_data[b] / (n.m_binCount->m_data[b] + 1e-8) - shift;
        n.m_valid = true;
        n.m_fold = total;
        F += total;
        G += 1.0;
    }
    // Nodes must exceed 30 percent of the mean fold. Folds of 100, 200 and 30 have a mean of 110
    // and a threshold of about 33, so the last node is dropped.
    const double threshold = 0.3 * F / G;
    // cos 2(theta - b pi / 90) of every direction tried and every bin, once.
    std::vector<double> cosines(50 * static_cast<size_t>(kBins));
    for (int32_t j = 0; j < 50; ++j) {
        // Fifty directions cover half a turn in steps of 3.6 degrees. The other half would repeat
        // them, as the curve has a period of 180 degrees.
        const double theta = j * kPi / 50.0;
        for (int32_t b = 0; b < kBins; ++b)
            cosines[static_cast<size_t>(j * kBins + b)] = std::cos(2.0 * (theta - b * 3.14159 / 90.0));
    }
    Bounds validX, validY, allX, allY;
    for (auto& kv : m_nodes) {
        AnisotropyNode& n = *kv.second;
        allX.update(n.m_x);
        allY.update(n.m_y);
        if (!n.m_valid) continue;
        if (!(n.m_fold > threshold)) {
            // Clearing the flag keeps the node out of fold_grid and interpolate; its magnitude and
            // azimuth stay at the zeros set in the first pass.
            n.m_valid = false;
            continue;
        }
        validX.update(n.m_x);
        validY.update(n.m_y);
        const std::vector<double>& r = ratios[&n];
        // Tries every pair of 50 directions and 30 magnitudes and keeps the one with the smallest
        // sum of absolute differences, which a few odd bins affect less than squares would.
        double best = 1e30;
        for (int32_t j = 0; j < 50; ++j) {
            const double theta = j * kPi / 50.0;
            const double* c = &cosines[static_cast<size_t>(j * kBins)];
            for (int32_t k = 0; k < 30; ++k) {
                // Magnitudes run from 0 to about 9.67 percent in steps of one third, so no larger
                // value can result.
                const double m = k * 10.0 / 30.0;
                double misfit = 0.0;
                for (int32_t b = 0; b < kBins; ++b)
                    misfit += std::fabs(m * 0.01 * c[b] + 1.0 - r[static_cast<size_t>(b)]);
                // The strict comparison keeps the first of equal fits. Where magnitude 0 fits
                // best, all directions tie and the azimuth stays 0.
                if (misfit < best) {
                    best = misfit;
                    n.m_azimuth = static_cast<float>(theta);
                    n.m_magnitude = static_cast<float>(m);
                }
            }
        }
    }
    validY.print("update_finish_azimuth range_y_valid ");
    validX.print("update_finish_azimuth range_x_valid ");
    allY.print("update_finish_azimuth range_y_all ");
    allX.print("update_finish_azimuth range_x_all ");
}

// Converts a lattice position to model grid indices and tells whether they lie on the grid. The
// check is needed because a lattice node can lie up to half a lattice spacing from the grid nodes
// it was made for, and so outside the grid.
bool DelayTime_Grid_AnisotropyNode_Branch::modelNode(const AnisotropyNode& node, int32_t& ix, int32_t& iy) const
{
    const ModelGrid& g = *m_modelGrid;
    const double dx = node.m_x - g.originX();
    const double dy = node.m_y - g.originY();
    const double s = g.nodeSpacingH();
    ix = truncate_index((dx * g.cosAngle() + dy * g.sinAngle()) / s);
    iy = truncate_index((dy * g.cosAngle() - dx * g.sinAngle()) / s);
    return ix >= 0 && ix < g.nodeCountX() && iy >= 0 && iy < g.nodeCountY();
}

// Spreads the fold of the valid nodes over the model grid, fills and smooths it, and copies it
// into the target. It depends on the flags set by update_finish_azimuth.
void DelayTime_Grid_AnisotropyNode_Branch::fold_grid(const std::shared_ptr<Array_Float_2D>& target)
{
    const int32_t nx = m_modelGrid->nodeCountX();
    const int32_t ny = m_modelGrid->nodeCountY();
    Interpolator_EmptyGrid interpolator(nx, ny, true);
    for (const auto& kv : m_nodes) {
        const AnisotropyNode& n = *kv.second;
        int32_t ix = 0;
        int32_t iy = 0;
        if (n.m_valid && modelNode(n, ix, iy)) interpolator.add(ix, iy, static_cast<float>(n.m_fold), 1.0f);
    }
    auto fold = interpolator.compute(25, false);
    fold->smooth(5);
    if (!target) return;
    // Only the common part is written; target cells beyond it keep their values.
    const int32_t n1 = std::min(target->length1, fold->length1);
    const int32_t n2 = std::min(target->length2, fold->length2);
    for (int32_t i = 0; i < n1; ++i)
        for (int32_t j = 0; j < n2; ++j) target->m_data[i][j] = fold->m_data[i][j];
    target->minmax_stale = true;
}

// Carries the fitted azimuth and magnitude from valid lattice nodes to the model grid. Does
// nothing unless both outputs are given, and needs update_finish_azimuth or its flags beforehand.
void DelayTime_Grid_AnisotropyNode_Branch::interpolate(const std::shared_ptr<Array_Float_2D>& azimuth,
                                                       const std::shared_ptr<Array_Float_2D>& magnitude)
{
    if (!azimuth || !magnitude) return;
    const int32_t nx = m_modelGrid->nodeCountX();
    const int32_t ny = m_modelGrid->nodeCountY();
    ErrorReporter& reporter = ErrorReporter::instance();
    // A size mismatch is reported but does not stop the work, since the copy below is limited to
    // the smaller size.
    if (azimuth->length1 != nx) reporter.report("bad nx", __LINE__, kLatticeSource);
    if (azimuth->length2 != ny) reporter.report("bad ny", __LINE__, kLatticeSource);
    AnisotropySmoother_Grid smoother(nx, ny);
    Bounds validX, validY, allX, allY;
    int32_t lowest = 100000000;
    int32_t highest = -100000000;
    for (const auto& kv : m_nodes) {
        const AnisotropyNode& n = *kv.second;
        allX.update(n.m_x);
        allY.update(n.m_y);
        int32_t ix = 0;
        int32_t iy = 0;
        if (!n.m_valid || !modelNode(n, ix, iy)) continue;
        // Azimuth and magnitude go in as a pair with equal weight for each node; fold decides only
        // whether a node takes part.
        smoother.set(ix, iy, n.m_azimuth, n.m_magnitude, 1.0f);
        validX.update(n.m_x);
        validY.update(n.m_y);
        lowest = std::min(lowest, iy);
        highest = std::max(highest, iy);
    }
    std::cout << "DelayTime_Grid_AnisotropyNode_Branch::interpolate " <<  << lowest <<  << highest
              << std::endl;
    // Interpolation comes first, so that the smoothing works on a field already spread out from
    // the scattered nodes.
    smoother.interpolate();
    smoother.smooth(2);
    for (const auto& [out, in] : {std::pair{magnitude, smoother.m_magnitude}, std::pair{azimuth, smoother.m_azimuth}}) {
        const int32_t n1 = std::min(out->length1, in->length1);
        const int32_t n2 = std::min(out->length2, in->length2);
        for (int32_t i = 0; i < n1; ++i)
            for (int32_t j = 0; j < n2; ++j) out->m_data[i][j] = in->m_data[i][j];
        // The values were written past the array's own methods, so its stored range has to be
        // marked as out of date.
        out->minmax_stale = true;
    }
    validY.print("interpolate range_y_valid ");
    validX.print("interpolate range_x_valid ");
    allY.print("interpolate range_y_all ");
    allX.print("interpolate range_x_all ");
}

}  // namespace Tarnwick
