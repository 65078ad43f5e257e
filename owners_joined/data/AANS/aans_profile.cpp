/*
 * Computes travel times on a vertical section between a shot and a receiver and traces the path
 * back from the receiver. setLine lays out columns at equal steps along the line, with the shot at
 * column 0, and setShot or setShot_VTI sweeps the times outward from column to column. setReceiver
 * then steps from cell side to cell side towards column 0, taking the crossing with the least
 * total time. The order is line, slowness in the columns, shot, receiver, because each stage reads
 * what the previous one left in the shared columns. The path nodes come from a pool that the next
 * trace uses again.
 */
#include "data/AANS/aans_profile.h"

#include "data/AANS/aans_column.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/AANS/aans_profile";

}  // namespace

// ============================================================================
// Construction
// ============================================================================

AANS_Profile::AANS_Profile(int32_t modelNodeCount, double maximumZ, double modelSpacing, int32_t refinement)
{
    // The profile is finer than the model in depth: 101 model nodes with refinement 4 give (101 -
    // 1) * 4 + 1 = 401 profile nodes, and a spacing of 10 becomes 2.5. At least two model nodes
    // are kept so that there is one interval and the node above the bottom exists.
    m_refinement = std::min(std::max(refinement, 1), 10);
    m_modelNodeCountZ = std::max(modelNodeCount, 2);
    m_modelSpacingZ = modelSpacing;
    m_nodeCountZ = (m_modelNodeCountZ - 1) * m_refinement + 1;
    m_nodeSpacing = static_cast<float>(modelSpacing / m_refinement);
    m_maximumZ = static_cast<float>(maximumZ);
    m_minimumZ = m_maximumZ - static_cast<float>(m_nodeCountZ - 1) * m_nodeSpacing;
    const auto n = static_cast<size_t>(m_nodeCountZ);
    m_upperNode.resize(n);
    m_lowerNode.resize(n);
    m_upperWeight.resize(n);
    m_lowerWeight.resize(n);
    for (int32_t k = 0; k < m_nodeCountZ; ++k) {
        // Each profile node gets the two model nodes around it and their linear weights. With
        // refinement 4, node 6 lies halfway between model nodes 1 and 2, so both weights are 0.5.
        const int32_t q = k / m_refinement;
        const int32_t m = k % m_refinement;
        const double f = static_cast<double>(m) / m_refinement;
        m_upperNode[static_cast<size_t>(k)] = q;
        m_upperWeight[static_cast<size_t>(k)] = 1.0 - f;
        // On a model node both indices are the same and the lower weight is 0. Without this the
        // last profile node would point one past the last model node.
        m_lowerNode[static_cast<size_t>(k)] = m == 0 ? q : q + 1;
        m_lowerWeight[static_cast<size_t>(k)] = f;
    }
    m_subSampleCount = 12;
    m_subSampleStep = m_nodeSpacing / 12.0;
    m_subSampleFraction = 1.0 / 12.0;
    // The report object and the depth geometry must be set before the first column_append, which
    // hands them to the new column.
    m_reports = std::make_shared<AANS_ColumnReports>();
    ColumnList.reserve(kInitialColumns);
    for (int32_t i = 0; i < kInitialColumns; ++i) column_append();
    m_nodePool.reserve(64);
}

AANS_Profile::~AANS_Profile() = default;

// The new column's number is the list size before it is added, so number and position agree. All
// columns share one report object, which the sweeps flush once at their end.
void AANS_Profile::column_append()
{
    auto column = std::make_shared<AANS_Column>(static_cast<int32_t>(ColumnList.size()), m_nodeCountZ, m_maximumZ,
                                                m_nodeSpacing);
    column->reports_share(m_reports);
    ColumnList.push_back(std::move(column));
}

// ============================================================================
// Line
// ============================================================================

bool AANS_Profile::offset_set(double offset)
{
    // Written as negated comparisons so that NaN, for instance from a zero spacing, is refused
    // too. A refused offset leaves Offset and the column counts as they were. The report appears
    // once until setLine clears the flag.
    const double index = offset / m_nodeSpacing;
    if (!std::isfinite(offset) || !(index >= 0.0) || !(index < kMaxColumns - 2)) {
        if (!m_badColumnReported)
            VELMORA_REPORT("Bad num col: offset " + std::to_string(offset) + " spacing " +
                           std::to_string(m_nodeSpacing));
        m_badColumnReported = true;
        return false;
    }
    Offset = offset;
    m_offsetIndex = static_cast<float>(index);
    // The receiver lies between its column and the next, so two more than the column index are in
    // use. Offset 95 with spacing 10 gives index 9.5, receiver column 9 and 11 columns, 0 to 10.
    m_receiverColumn = static_cast<int32_t>(m_offsetIndex);
    NumColumnsUsed = m_receiverColumn + 2;
    return true;
}

// Places the columns along the line from x0, y0 and clears their times. The slowness of the
// columns is not filled here, so it has to be set again before a sweep on a new line.
void AANS_Profile::setLine(double x0, double y0, double x1, double y1)
{
    m_badColumnReported = false;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    m_azimuth = std::atan2(dy, dx);
    if (!offset_set(std::sqrt(dx * dx + dy * dy))) {
        // Nothing can be computed on this line: the next sweep and walk
        // refuse it.
        m_valid = false;
        // The count is set to the limit on purpose, so that the lineFits checks refuse the line
        // instead of working with the columns of the previous one.
        NumColumnsUsed = kMaxColumns;
        m_receiverColumn = kMaxColumns - 2;
        return;
    }
    while (ColumnList.size() < static_cast<size_t>(NumColumnsUsed + kSpareColumns)) column_append();
    // Positions follow the node spacing, not the end point, so the last column lies beyond the
    // receiver unless the offset is a whole number of steps: at offset 95 and spacing 10 it stands
    // at 100.
    const double c = std::cos(m_azimuth) * m_nodeSpacing;
    const double s = std::sin(m_azimuth) * m_nodeSpacing;
    for (int32_t i = 0; i < NumColumnsUsed; ++i) {
        AANS_Column& col = column(i);
        std::fill(col.m_pTime, col.m_pTime + col.NodeCountZ, kResetTime);
        col.m_x = x0 + c * i;
        col.m_y = y0 + s * i;
    }
}

// ============================================================================
// Time fields
// ============================================================================

void AANS_Profile::shot_prepare()
{
    for (int32_t i = 0; i < NumColumnsUsed; ++i) {
        AANS_Column& col = column(i);
        const int32_t n = col.NodeCountZ;
        // Times of an earlier shot must go first, or they could survive as false early arrivals at
        // nodes this sweep does not reach.
        std::fill(col.m_pTime, col.m_pTime + n, kResetTime);
        // The bottom node takes the slowness of the node above it, so this must run after the
        // slowness is filled and before the sweep. It needs two nodes per column, which the
        // constructor ensures.
        col.m_pSlowness[n - 1] = col.m_pSlowness[n - 2];
    }
}

// Sweeps the times for a shot at elevation z. If the line does not fit, it returns with Shot_Z
// already changed but the times untouched, so a caller must not read them as belonging to this
// shot.
void AANS_Profile::setShot(double z)
{
    Shot_Z = static_cast<float>(z);
    Path_MinimumZ = Path_MaximumZ = Shot_Z;
    if (!lineFits()) {
        VELMORA_REPORT("bad numcol " + std::to_string(NumColumnsUsed) + " of " + std::to_string(ColumnList.size()));
        return;
    }
    shot_prepare();
    Stopwatch watch;
    AANS_Column& shot = column(0);
    shot.shot_set(z);
    for (int32_t j = 1; j < NumColumnsUsed; ++j) {
        // The columns need the shot's depth cell during their update, so the indices are copied
        // before the sweep begins.
        column(j).Shot_UpperIndex = shot.Shot_UpperIndex;
        column(j).Shot_LowerIndex = shot.Shot_LowerIndex;
    }
    const auto& list = ColumnList;
    // Each column is computed from the ones nearer the shot, so the order cannot be changed or run
    // in parallel. The first two columns have their own updates that also use the shot column;
    // from column 3 on the left neighbour is enough.
    list[1]->updateColumn_nextToShot(list[0]);
    if (NumColumnsUsed > 2) list[2]->updateColumn_secondFromShot(list[0], list[1]);
    for (size_t j = 3; j < static_cast<size_t>(NumColumnsUsed); ++j) list[j]->updateColumn_fast(list[j - 1]);
    m_setShotMicroseconds = watch.elapsed_microsec();
    m_reports->flush();
}

void AANS_Profile::setShot_VTI(double z)
{
    Shot_Z = static_cast<float>(z);
    if (!lineFits()) {
        VELMORA_REPORT("bad numcol " + std::to_string(NumColumnsUsed) + " of " + std::to_string(ColumnList.size()));
        return;
    }
    shot_prepare();
    AANS_Column& shot = column(0);
    shot.shot_set(z);
    // The VTI updates work on times scaled by 0.001, so the shot column is scaled before the sweep
    // and the used columns are scaled back by 1000 after it. Both loops must stay paired, since
    // setReceiver combines the times with unscaled slowness.
    for (int32_t k = 0; k < shot.NodeCountZ; ++k) shot.m_pTime[k] *= 0.001f;
    for (int32_t j = 1; j < NumColumnsUsed; ++j) {
        column(j).Shot_UpperIndex = shot.Shot_UpperIndex;
        column(j).Shot_LowerIndex = shot.Shot_LowerIndex;
    }
    const auto& list = ColumnList;
    const auto used = static_cast<size_t>(NumColumnsUsed);
    // Columns 1 to 6 get the shot column as well as their left neighbour, later ones the neighbour
    // alone. With 11 columns in use the second loop covers 7 to 10; with 4 the first loop stops at
    // 3 and the second does not run.
    for (size_t i = 1; i <= std::min<size_t>(used - 1, 6); ++i)
        list[i]->updateColumn_vti_nearShot(list[0], list[i - 1], 6);
    for (size_t i = 7; i < used; ++i) list[i]->updateColumn_vti(list[i - 1]);
    for (int32_t i = 0; i < NumColumnsUsed; ++i) {
        AANS_Column& col = column(i);
        for (int32_t k = 0; k < col.NodeCountZ; ++k) col.m_pTime[k] *= 1000.0f;
    }
    m_reports->flush();
}

// ============================================================================
// Path search
// ============================================================================

AANS_PathNode* AANS_Profile::nextPathNode()
{
    // The pool holds shared pointers, so a raw node pointer stays valid when the vector grows.
    // Handing out a node again overwrites the path that used it before.
    while (m_nodePool.size() <= static_cast<size_t>(PathNodeCount + 10))
        m_nodePool.push_back(std::make_shared<AANS_PathNode>());
    AANS_PathNode* node = m_nodePool[static_cast<size_t>(PathNodeCount)].get();
    ++PathNodeCount;
    // Only the two times are reset. The other fields may still hold values of an earlier trace
    // until a check finds a candidate, so the node means nothing before that.
    node->Time = kUnsetFinalTime;
    node->FinalTime = kUnsetFinalTime;
    return node;
}

// Tries 12 points on the column side between nodes iz and iz + 1 and stores the best in the
// current node. Several checks compete for the same node, so the result says whether this call
// improved it, not whether it was the final winner. A cell outside the profile returns false,
// which lets setReceiver ask for neighbours without testing the edges.
bool AANS_Profile::checkColumn(int32_t ix, int32_t iz)
{
    if (iz < 0 || iz >= m_nodeCountZ - 1 || ix < 0) return false;
    if (static_cast<size_t>(ix) >= ColumnList.size()) return false;
    AANS_Column& col = column(ix);
    const float s0 = col.m_pSlowness[iz];
    const float s1 = col.m_pSlowness[iz + 1];
    // The cubic must be set up for this interval before time_cubic is read in the loop.
    col.time_cubic_setup(iz);
    AANS_PathNode& node = *m_currentNode;
    bool filled = false;
    const float x = static_cast<float>(ix) * m_nodeSpacing;
    const double ex = m_currentX - x;
    for (int32_t k = 0; k < 12; ++k) {
        // The points sit at the middle of 12 equal parts, from 0.042 to 0.958, so a candidate does
        // not fall on a node shared by two sides.
        const float f = (static_cast<float>(k) + 0.5f) / 12.0f;
        const float z = m_maximumZ - (static_cast<float>(iz) + f) * m_nodeSpacing;
        const double ez = m_currentZ - z;
        const double d = std::sqrt(ex * ex + ez * ez);
        const double s = s0 + f * (s1 - s0);
        const double t = col.time_cubic(f);
        // The leg back to the current point costs the mean slowness times the distance, added to
        // the time already known at the candidate. Slowness 0.3 and 0.5 over a distance of 10 with
        // time 100 give 104.
        const double total = (s + m_currentSlowness) * 0.5 * d + t;
        if (m_printCandidates)
            std::cout << "AANS_Profile::checkColumn " << " n " << k << " checkTime " << total << " FinalTime "
                      << node.FinalTime << std::endl;
        // The strict comparison keeps the earlier candidate on a tie, so the order of the checks
        // decides, and a NaN total cannot win.
        if (total < node.FinalTime) {
            node.Time = t;
            node.FinalTime = total;
            node.X = x;
            node.Z = z;
            node.Slowness = s;
            node.IndexX = ix;
            node.IndexZ = iz;
            node.IsVertical = true;
            node.Fraction = f;
            node.Distance = d;
            // The angle is measured from the vertical: 0 for a vertical leg, half of pi for a
            // horizontal one.
            node.Angle = std::atan2(std::fabs(ex), std::fabs(ez));
            filled = true;
        }
    }
    return filled;
}

// The counterpart of checkColumn for the horizontal side at depth node iz between columns ix and
// ix + 1. Here the bottom node is allowed, but the column to the right must exist, and the time is
// interpolated linearly instead of by the cubic.
bool AANS_Profile::checkRow(int32_t ix, int32_t iz)
{
    if (iz < 0 || iz > m_nodeCountZ - 1 || ix < 0) return false;
    if (static_cast<size_t>(ix) + 1 >= ColumnList.size()) return false;
    const AANS_Column& a = column(ix);
    const AANS_Column& b = column(ix + 1);
    const double t0 = a.m_pTime[iz];
    const double t1 = b.m_pTime[iz];
    const double s0 = a.m_pSlowness[iz];
    const double s1 = b.m_pSlowness[iz];
    AANS_PathNode& node = *m_currentNode;
    bool filled = false;
    const double z = m_maximumZ - static_cast<float>(iz) * m_nodeSpacing;
    const double ez = m_currentZ - z;
    for (int32_t k = 0; k < 12; ++k) {
        const double f = (k + 0.5) / 12.0;
        const double x = static_cast<double>(ix) * m_nodeSpacing + (k + 0.5) * m_nodeSpacing / 12.0;
        const double ex = m_currentX - x;
        const double d = std::sqrt(ex * ex + ez * ez);
        const double t = t0 + f * (t1 - t0);
        const double s = s0 + f * (s1 - s0);
        const double total = (s + m_currentSlowness) * 0.5 * d + t;
        if (m_printCandidates)
            std::cout << "AANS_Profile::checkRow " << " n " << k << " checkTime " << total << " FinalTime "
                      << node.FinalTime << std::endl;
        if (total < node.FinalTime) {
            node.Time = t;
            node.FinalTime = total;
            node.X = x;
            node.Z = z;
            node.Slowness = s;
            node.IndexX = ix;
            node.IndexZ = iz;
            node.IsVertical = false;
            node.Fraction = f;
            node.Distance = d;
            node.Angle = std::atan2(std::fabs(ex), std::fabs(ez));
            filled = true;
        }
    }
    return filled;
}

bool AANS_Profile::extentFits() const
{
    // Measures how far the path's lowest elevation lies below the higher of station and shot:
    // station 900, shot 850 and lowest point 200 give 700. Path_MaximumZ does not enter the test.
    const double extent = std::fabs(std::max(Station_Z - Path_MinimumZ, Shot_Z - Path_MinimumZ));
    return !(extent > kMaxPathExtent);
}

void AANS_Profile::extentInclude(float z)
{
    Path_MinimumZ = std::min(Path_MinimumZ, z);
    Path_MaximumZ = std::max(Path_MaximumZ, z);
}

void AANS_Profile::bottomInclude(const AANS_PathNode& node)
{
    // Depth indices grow downward. A point on a column side lies between IndexZ and IndexZ + 1, so
    // the lower node counts; a point on a row lies at IndexZ itself.
    m_pathBottomIndex = std::max(m_pathBottomIndex, node.IsVertical ? node.IndexZ + 1 : node.IndexZ);
}

// Traces the path from the receiver to the cells next to the shot and sets ReceiverTime. It needs
// a finished sweep for the current line. On false, m_path may hold a partial path. On true, the
// last point is the last side crossed; the shot position itself is not appended.
bool AANS_Profile::setReceiver(double z)
{
    m_path.clear();
    m_path.emplace_back(Offset, z);
    PathNodeCount = 0;
    if (!lineFits()) return false;
    const float lo = m_minimumZ + 0.001f;
    const float hi = m_maximumZ - 0.001f;
    // The comparison of z with itself sorts out NaN, which is placed near the top. Other values
    // are clamped just inside the model, while the first point of m_path keeps z as given.
    Station_Z = z == z ? static_cast<float>(std::min<double>(std::max<double>(z, lo), hi)) : hi;
    Station_Index = (m_maximumZ - Station_Z) / m_nodeSpacing;
    // With m_maximumZ 1000, spacing 10 and z 973 the index is 2.7: upper node 2, lower node 3,
    // lower weight 0.7. The clamp to the second last node keeps the lower index inside the column.
    Station_UpperIndex = std::min(std::max(truncate_index(Station_Index), 0), m_nodeCountZ - 2);
    Station_LowerIndex = Station_UpperIndex + 1;
    Station_LowerWeight = Station_Index - static_cast<float>(Station_UpperIndex);
    Station_UpperWeight = 1.0f - Station_LowerWeight;

    const AANS_Column& shot = column(0);
    m_pathTopIndex = std::min(Station_UpperIndex, shot.Shot_UpperIndex);
    m_pathBottomIndex = std::max(Station_LowerIndex, shot.Shot_LowerIndex);
    Station_Slowness = column(m_receiverColumn).m_pSlowness[Station_LowerIndex];
    Path_MinimumZ = std::min(shot.Shot, Station_Z);
    Path_MaximumZ = std::max(shot.Shot, Station_Z);
    const auto extent = [&] {
        return std::fabs(std::max(Station_Z - Path_MinimumZ, Shot_Z - Path_MinimumZ));
    };
    if (!extentFits()) {
        std::cout << "AANS_Profile::setReceiver ERR 1:" << " Offset " << Offset << " Path_MinimumZ " << Path_MinimumZ
                  << " Path_MaximumZ " << Path_MaximumZ << " Shot_Z " << Shot_Z << " Station_Z " << Station_Z
                  << " path_abs_max " << extent() << std::endl;
        return false;
    }

    m_currentNode = nextPathNode();
    m_currentX = Offset;
    m_currentZ = Station_Z;
    m_currentSlowness = Station_Slowness;
    // The receiver's cell is left through its left, upper or lower side. The right side is not
    // tried because it leads away from the shot.
    checkColumn(m_receiverColumn, Station_UpperIndex);
    checkRow(m_receiverColumn, Station_UpperIndex);
    checkRow(m_receiverColumn, Station_LowerIndex);
    m_path.emplace_back(m_currentNode->X, m_currentNode->Z);
    // The first crossing already carries the time from the shot plus the leg to the receiver, so
    // this is the full travel time. The rest of the trace gives the geometry.
    ReceiverTime = static_cast<float>(m_currentNode->FinalTime);
    extentInclude(static_cast<float>(m_currentNode->Z));
    if (!extentFits()) {
        std::cout << "AANS_Profile::setReceiver ERR 1:" << " Offset " << Offset << " Path_MinimumZ " << Path_MinimumZ
                  << " Path_MaximumZ " << Path_MaximumZ << " path_abs_max " << extent() << std::endl;
        return false;
    }
    bottomInclude(*m_currentNode);

    // A path that circles between rows would not end by itself. The limit grows with the line, for
    // 11 columns 220, and passing it logs the state and fails the trace.
    const int64_t maxKeepGoingLoops = 20 * static_cast<int64_t>(NumColumnsUsed);
    int64_t numKeepGoingLoops = 0;
    int32_t firstCellSteps = 0;
    m_printCandidates = false;
    for (;;) {
        if (numKeepGoingLoops > maxKeepGoingLoops) {
            const AANS_PathNode& n = *m_currentNode;
            std::cout << "AANS_Profile::setReceiver " << " Offset " << Offset << " NumColumnsUsed " << NumColumnsUsed
                      << " maxKeepGoingLoops " << maxKeepGoingLoops << " numKeepGoingLoops " << numKeepGoingLoops
                      << " Path_MinimumZ " << Path_MinimumZ << " Path_MaximumZ " << Path_MaximumZ << std::endl;
            std::cout << "AANS_Profile::setReceiver " << " m_currentNode->X " << n.X << " m_currentNode->Z " << n.Z
                      << " Station_UpperIndex " << Station_UpperIndex << " Station_LowerIndex " << Station_LowerIndex
                      << " Station_Slowness " << Station_Slowness << " m_currentX " << m_currentX << " m_currentZ "
                      << m_currentZ << std::endl;
            std::cout << "AANS_Profile::setReceiver " << " m_currentNode->IndexX " << n.IndexX
                      << " m_currentNode->IndexZ " << n.IndexZ << " m_currentNode->IsVertical " << n.IsVertical
                      << " Station_LowerIndex " << Station_LowerIndex << " Station_Slowness " << Station_Slowness
                      << " m_currentX " << m_currentX << " m_currentZ " << m_currentZ << std::endl;
            std::cout << "AANS_Profile::setReceiver " << " colShot->Shot_LowerIndex " << shot.Shot_LowerIndex
                      << " colShot->Shot_UpperIndex " << shot.Shot_UpperIndex << " Shot_Index " << shot.Shot_Index
                      << " Shot " << shot.Shot << std::endl;
            return false;
        }
        const AANS_PathNode& last = *m_currentNode;
        // The start point is copied before nextPathNode is called, because the checks measure from
        // these members while they fill the new node.
        m_currentX = last.X;
        m_currentZ = last.Z;
        m_currentSlowness = last.Slowness;
        const int32_t cx = last.IndexX;
        const int32_t cz = last.IndexZ;
        const bool cv = last.IsVertical;
        m_currentNode = nextPathNode();
        if (cx != 0) {
            // From a column side the path enters the cell to the left, so its far side and its
            // upper and lower rows compete. From a row it can go up or down, so the left sides of
            // both cells and the rows above and below them compete.
            if (cv) {
                checkColumn(cx - 1, cz);
                checkRow(cx - 1, cz);
                checkRow(cx - 1, cz + 1);
            } else {
                checkColumn(cx, cz - 1);
                checkColumn(cx, cz);
                checkRow(cx, cz - 1);
                checkRow(cx, cz + 1);
            }
        } else {
            ++firstCellSteps;
            // In the first cell column the trace ends as a success once it stands on column 0 or
            // has made more than 10 steps there. The node just taken is given back because it was
            // not filled.
            if (firstCellSteps > 10 || cv) {
                --PathNodeCount;
                return true;
            }
            const auto tries = [&] {
                // Unlike the checks above, these stop at the first one that finds a candidate, so
                // their order sets the priority: the shot column before the rows.
                return checkColumn(0, cz - 1) || checkColumn(0, cz) || checkRow(0, cz - 1) || checkRow(0, cz + 1);
            };
            if (!tries()) {
                // The same checks are repeated with printing on, just to log the candidates. The
                // path found so far still counts as complete.
                m_printCandidates = true;
                tries();
                m_printCandidates = false;
                --PathNodeCount;
                return true;
            }
        }
        const AANS_PathNode& node = *m_currentNode;
        m_path.emplace_back(node.X, node.Z);
        extentInclude(static_cast<float>(node.Z));
        if (!extentFits()) {
            std::cout << "AANS_Profile::setReceiver ERR 2:" << " Offset " << Offset << " m_currentNode->Z " << node.Z
                      << " Path_MinimumZ " << Path_MinimumZ << " Path_MaximumZ " << Path_MaximumZ << " path_abs_max "
                      << extent() << std::endl;
            return false;
        }
        bottomInclude(node);
        // The path ends on column 1 at the shot's depth cell, anywhere on column 0, or on the
        // upper or lower row of the shot's cell. From there the remaining leg is within one cell
        // of the shot.
        if (node.IndexX == 1 && node.IsVertical && node.IndexZ == shot.Shot_UpperIndex) return true;
        if (node.IndexX == 0 && node.IsVertical) return true;
        if (node.IndexX == 0 && !node.IsVertical &&
            (node.IndexZ == shot.Shot_UpperIndex || node.IndexZ == shot.Shot_LowerIndex))
            return true;
        ++numKeepGoingLoops;
    }
}

// ============================================================================
// Checks, display paths and read-outs
// ============================================================================

bool AANS_Profile::checkElevations(const std::string& name)
{
    // A profile already marked invalid stays invalid, so a line refused by setLine cannot pass
    // here. One bad column is enough to reject the whole profile.
    if (!m_valid) return false;
    if (!lineFits()) {
        std::cout << "AANS_Profile::checkElevations ERROR " << std::endl;
        std::cout <<  << name << " NumColumnsUsed " << NumColumnsUsed << " ColumnList.size() " << ColumnList.size()
                  << std::endl;
        VELMORA_REPORT(name + ": the profile uses more columns than it holds");
        m_valid = false;
        return false;
    }
    int32_t bad = 0;
    for (int32_t j = 0; j < NumColumnsUsed; ++j) {
        if (!ColumnList[static_cast<size_t>(j)]) {
            std::cout << "AANS_Profile::checkElevations " << std::endl;
            std::cout <<  << name << " INVALID COLUMN " << j << " OF " << NumColumnsUsed << std::endl;
            VELMORA_REPORT(name + ": profile column " + std::to_string(j) + " is missing");
            m_valid = false;
            return false;
        }
        if (!column(j).elevation_check()) ++bad;
    }
    m_valid = bad == 0;
    if (m_valid) return true;
    std::cout << "AANS_Profile::checkElevations() bad profile " << std::endl;
    std::cout <<  << name << " num bad columns " << bad << " of out  " << NumColumnsUsed << std::endl;
    return false;
}

// Traces about k paths from receivers spread over the used columns, for display. The paths are
// copied from m_path whatever setReceiver returns, so some can be partial.
void AANS_Profile::tracePathsToColumns(int32_t k)
{
    m_displayPaths.clear();
    const int32_t used = NumColumnsUsed;
    const double offset = Offset;
    if (!lineFits()) return;
    // The receiver at the last used column reaches one column past the
    // swept ones: that column counts as unreached, not as stale times.
    if (static_cast<size_t>(used) < ColumnList.size()) {
        AANS_Column& next = column(used);
        std::fill(next.m_pTime, next.m_pTime + next.NodeCountZ, kResetTime);
    }
    // k sets the spacing and is no exact count: 100 columns with k = 8 give step 12 and receivers
    // at 12, 24 up to 96, while 10 columns with k = 8 give step 1 and 9 paths.
    int32_t step = used / std::max(k, 1);
    if (step < 2) step = 1;
    for (int32_t b = step; b < used; b += step) {
        // offset_set changes Offset and NumColumnsUsed on each pass, which is why both were saved
        // above and the loop runs against the saved count.
        if (!offset_set(b * static_cast<double>(m_nodeSpacing))) break;
        setReceiver(column(b).Elevation - 1.0);
        auto copy = std::make_shared<AANS_Profile_TempPath>();
        copy->m_points = m_path;
        m_displayPaths.push_back(std::move(copy));
    }
    NumColumnsUsed = used;
    Offset = offset;
}

void AANS_Profile::setQueryPoint(double distance, double elevation)
{
    m_queryDistance = distance;
    m_queryElevation = elevation;
    // The flag is cleared first, so a query that is refused does not leave the previous one
    // readable.
    m_queryValid = false;
    if (NumColumnsUsed < 4 || !lineFits()) return;
    // Adding 0.5 before truncating picks the nearest column: distance 27 with spacing 10 gives 3.2
    // and so column 3. Distances outside the line go to the first or last used column.
    const double c = distance / m_nodeSpacing + 0.5;
    m_queryColumn = std::min(std::max(truncate_index(c), 0), NumColumnsUsed - 1);
    double best = 1e30;
    m_queryNode = 0;
    for (int32_t i = 0; i < m_nodeCountZ; ++i) {
        const double d = std::fabs(m_maximumZ - static_cast<double>(i) * m_nodeSpacing - elevation);
        // An elevation outside the model ends at the top or bottom node. Halfway between two nodes
        // the upper one is kept.
        if (d < best) {
            best = d;
            m_queryNode = i;
        }
    }
    m_queryValid = true;
    m_queryDepth = column(m_queryColumn).Elevation - elevation;
}

double AANS_Profile::queryValue(const std::string& name)
{
    // Negative codes tell the failures apart: -9999 no valid query, -700 no columns, -600 no array
    // of that name, -500 a node beyond the array's end.
    if (!m_queryValid) return -9999.0;
    // Velocity is derived from the slowness at the same node: 0.4 gives 2500.
    if (name == Hdr::Velocity) return 1000.0 / queryValue(Hdr::Slowness);
    if (ColumnList.empty()) return -700.0;
    m_queryColumn = std::min(std::max(m_queryColumn, 0), static_cast<int32_t>(ColumnList.size()) - 1);
    m_queryNode = std::min(std::max(m_queryNode, 0), m_nodeCountZ - 1);
    const AANS_Column& col = column(m_queryColumn);
    const auto found = col.m_arrays.find(name);
    if (found == col.m_arrays.end() || !found->second) return -600.0;
    if (static_cast<uint64_t>(m_queryNode) >= found->second->length) return -500.0;
    return found->second->m_data[m_queryNode];
}

float AANS_Profile::column_elevation(int32_t i) const
{
    if (ColumnList.empty()) return 0.0f;
    // An index outside the used columns gives the nearest one: with 11 in use, 50 reads column 10.
    // The inner maximum keeps the index at 0 when no column is in use yet.
    const int32_t last = std::min(NumColumnsUsed, static_cast<int32_t>(ColumnList.size())) - 1;
    return static_cast<float>(column(std::min(std::max(i, 0), std::max(last, 0))).Elevation);
}

float AANS_Profile::slowness_at(int32_t ix, int32_t iz) const
{
    if (ColumnList.empty()) return 0.0f;
    const int32_t last = std::min(NumColumnsUsed, static_cast<int32_t>(ColumnList.size())) - 1;
    const AANS_Column& col = column(std::min(std::max(ix, 0), std::max(last, 0)));
    // The depth index is clamped as well, so a point above or below the section reads the top or
    // bottom node.
    return col.m_pSlowness[std::min(std::max(iz, 0), col.NodeCountZ - 1)];
}

float AANS_Profile::maximumVelocity() const
{
    // An unusable profile gives a fixed 10000. On a usable one the search starts at 100, so the
    // result is not lower than that.
    if (!m_valid || !lineFits()) return 10000.0f;
    double v = 100.0;
    for (int32_t i = 0; i < NumColumnsUsed; ++i) v = std::max(v, column(i).velocity_max());
    return static_cast<float>(v);
}

float AANS_Profile::minimumVelocity() const
{
    // The fallback here is 1000, and the search starts at 1000000, which caps the result.
    if (!m_valid || !lineFits()) return 1000.0f;
    double v = 1000000.0;
    for (int32_t i = 0; i < NumColumnsUsed; ++i) v = std::min(v, column(i).velocity_min());
    return static_cast<float>(v);
}

}  // namespace Tarnwick
