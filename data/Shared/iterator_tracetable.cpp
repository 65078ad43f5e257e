/*
 * Joins traces to their shots and stations by ID, then steps through the joined traces one at a
 * time. `prep` resolves the IDs once, writes the found rows into the trace table and caches
 * offset, azimuth and kill state in arrays indexed by trace row. `next` advances `TraceRow` and
 * has `checkStuff` load that row into the members, repeating until `TraceValid` is set. A walk
 * therefore needs a `prep` that left `Valid` true, and the loaded values hold only until the
 * following `next`.
 */
#include "data/Shared/iterator_tracetable.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <cmath>
#include <iostream>

namespace Tarnwick {

Iterator_TraceTable::Iterator_TraceTable(const std::shared_ptr<Table>& shotTable,
                                         const std::shared_ptr<Table>& stationTable,
                                         const std::shared_ptr<Table>& traceTable)
    : m_traceTable(traceTable), m_shotTable(shotTable), m_stationTable(stationTable)
{
    prep(Hdr::Pick_User);
}

void Iterator_TraceTable::prep(const std::string& pickColumn)
{
    // Stays false through every early return below, so a failed `prep` also stops a walk that an
    // earlier one had made possible.
    Valid = false;
    // Set again by each `prep`, so a caller that wants killed traces must clear it afterwards;
    // `m_skipKilledGeometry` is not touched here and keeps the caller's choice.
    m_skipKilledTraces = true;
    TraceRow = -1;
    m_tracesWithGeometry = 0;
    m_noGeometryReported = false;
    if (!m_shotTable || !m_stationTable || !m_traceTable) {
        std::cout << "Iterator_TraceTable::prep() fail 1" << std::endl;
        return;
    }
    Table& traces = *m_traceTable;
    if (!traces.column_exists(Hdr::StationID)) {
        std::cout << "Iterator_TraceTable::prep() fail 2" << std::endl;
        return;
    }
    if (!traces.column_exists(Hdr::ShotID)) {
        std::cout << "Iterator_TraceTable::prep() fail 3" << std::endl;
        return;
    }
    if (m_shotTable->row_count() == 0 || m_stationTable->row_count() == 0) {
        std::cout << "Iterator_TraceTable::prep() fail 4" << std::endl;
        return;
    }

    m_rowCount = traces.row_count();
    m_colShotID = traces.column_add(Hdr::ShotID, ColumnType::Int64);
    m_colStationID = traces.column_add(Hdr::StationID, ColumnType::Int64);
    m_colShotRow = traces.column_add(Hdr::ShotRow, ColumnType::Int64);
    m_colStationRow = traces.column_add(Hdr::StationRow, ColumnType::Int64);
    // Killed, pick and branch are optional: a missing column gives the negative `kNoColumn`, which
    // the later `>= 0` tests turn into a live trace or a -9999 value.
    m_colKilled = traces.column_index(Hdr::Killed, kNoColumn);
    m_colPick = traces.column_index(pickColumn, kNoColumn);
    m_colBranch = traces.column_index(Hdr::Branch, kNoColumn);

    const auto n = static_cast<uint64_t>(m_rowCount);
    m_offsetArray = std::make_shared<Array_Float_1D>(n);
    m_azimuthArray = std::make_shared<Array_Float_1D>(n);
    ValidIDArray = std::make_shared<Array_Bool_1D>(n);
    ValidIDArray->fill(false);
    m_traceKilledArray = std::make_shared<Array_Bool_1D>(n);
    // Traces without geometry are skipped by the loop below before their Killed cell is read, so
    // they keep this value.
    m_traceKilledArray->fill(true);

    // Repeated IDs leave a map empty: no trace then has geometry.
    m_shotTable->prepMapIDForLookup();
    m_stationTable->prepMapIDForLookup();
    m_shotGeometry = GeometryTable::create(m_shotTable);
    m_stationGeometry = GeometryTable::create(m_stationTable);
    const GeometryTable& shots = *m_shotGeometry;
    const GeometryTable& stations = *m_stationGeometry;
    const Table& shotRows = *m_shotTable;
    const Table& stationRows = *m_stationTable;

    for (uint64_t i = 0; i < n; ++i) {
        // Both cells are reset before any lookup, so rows left by an earlier join cannot survive.
        // A trace whose shot is found but whose station is not keeps -999 in both.
        traces.putInt64(i, m_colShotRow, kNoRow);
        traces.putInt64(i, m_colStationRow, kNoRow);
        const int64_t shot = shotRows.rowOfID(traces.getInt32(i, m_colShotID));
        if (shot == Table::kNoRow) continue;
        const int64_t station = stationRows.rowOfID(traces.getInt32(i, m_colStationID));
        if (station == Table::kNoRow) continue;
        ++m_tracesWithGeometry;
        ValidIDArray->m_data[i] = true;
        const auto shotRow = static_cast<int32_t>(shot);
        const auto stationRow = static_cast<int32_t>(station);
        traces.putInt64(i, m_colShotRow, shotRow);
        traces.putInt64(i, m_colStationRow, stationRow);
        // A snapshot of the Killed cell: the walk reads this array, so a later change to the
        // column shows only after another `prep`.
        m_traceKilledArray->m_data[i] = m_colKilled >= 0 && traces.getInt32(i, m_colKilled) != 0;
        // Differences run from shot to station. A shot at (100, 200) and a station at (400, 600)
        // give dx = 300 and dy = 400, hence offset 500 and azimuth atan2(400, 300), about 0.927
        // radians, counted counterclockwise from the Easting axis.
        const double dx = stations.easting(stationRow) - shots.easting(shotRow);
        const double dy = stations.double_or_invalid(stationRow, stations.m_colNorthing) -
                          shots.double_or_invalid(shotRow, shots.m_colNorthing);
        m_offsetArray->m_data[i] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        m_azimuthArray->m_data[i] = static_cast<float>(std::atan2(dy, dx));
    }
    Valid = m_tracesWithGeometry > 0;
}

bool Iterator_TraceTable::next()
{
    if (!Valid) {
        std::cout << "Iterator_TraceTable::next() " << " Valid " << 0 << std::endl;
        return false;
    }
    do {
        // The increment comes before the test, so the starting value -1 leads to row 0 and a table
        // with no rows ends at once.
        if (++TraceRow >= m_rowCount) return false;
        checkStuff();
    } while (!TraceValid);
    return true;
}

void Iterator_TraceTable::checkStuff()
{
    // Cleared first and set only on the last line, so every early return marks the row as one that
    // `next` passes over.
    TraceValid = false;
    if (TraceRow < 0 || TraceRow >= m_rowCount) return;
    const auto row = static_cast<uint64_t>(TraceRow);
    if (!ValidIDArray->m_data[row]) {
        // Said once a walk: a survey may hold many traces without geometry.
        if (!m_noGeometryReported)
            std::cout << "Iterator_TraceTable::checkStuff() TraceRow = " << TraceRow
                      << "  ValidIDArray->get(TraceRow) == false" << std::endl;
        m_noGeometryReported = true;
        return;
    }
    Table& traces = *m_traceTable;
    const GeometryTable& shots = *m_shotGeometry;
    const GeometryTable& stations = *m_stationGeometry;
    // These are the rows `prep` stored in the trace table; the ID test above ensures that neither
    // is -999 from the join.
    m_shotRow = traces.getInt32(row, m_colShotRow);
    m_stationRow = traces.getInt32(row, m_colStationRow);
    m_shotID = shots.int_or_invalid(m_shotRow, shots.m_colID);
    m_stationID = stations.int_or_invalid(m_stationRow, stations.m_colID);
    m_shotKilled = shots.killed(m_shotRow);
    m_stationKilled = stations.killed(m_stationRow);
    m_traceKilled = m_traceKilledArray->m_data[row];
    // IDs, rows and kill flags are already loaded for a row refused here, while the pick,
    // coordinates and offset still belong to an earlier trace. Callers using `checkStuff` directly
    // must test `TraceValid` before reading them.
    if ((m_skipKilledTraces && m_traceKilled) || (m_skipKilledGeometry && (m_shotKilled || m_stationKilled))) return;

    m_branch = m_colBranch >= 0 ? traces.getInt32(row, m_colBranch) : -9999;
    m_pick = m_colPick >= 0 ? traces.getDouble(row, m_colPick) : -9999.0;

    m_shotLineNumber = shots.int_or_invalid(m_shotRow, shots.m_colLineNumber);
    m_shotPointNumber = shots.int_or_invalid(m_shotRow, shots.m_colPointNumber);
    m_shotPointIndex = shots.int_or_invalid(m_shotRow, shots.m_colPointIndex);
    m_shotEasting = shots.easting(m_shotRow);
    m_shotNorthing = shots.double_or_invalid(m_shotRow, shots.m_colNorthing);
    m_shotElevation = shots.double_or_invalid(m_shotRow, shots.m_colElevation);
    m_shotDepth = shots.depth(m_shotRow);
    m_shotUphole = shots.uphole(m_shotRow);
    m_stationLineNumber = stations.int_or_invalid(m_stationRow, stations.m_colLineNumber);
    m_stationPointNumber = stations.int_or_invalid(m_stationRow, stations.m_colPointNumber);
    m_stationPointIndex = stations.int_or_invalid(m_stationRow, stations.m_colPointIndex);
    m_stationEasting = stations.easting(m_stationRow);
    m_stationNorthing = stations.double_or_invalid(m_stationRow, stations.m_colNorthing);
    m_stationElevation = stations.double_or_invalid(m_stationRow, stations.m_colElevation);
    m_stationDepth = stations.depth(m_stationRow);

    m_dx = m_stationEasting - m_shotEasting;
    m_dy = m_stationNorthing - m_shotNorthing;
    m_midpointX = 0.5 * (m_shotEasting + m_stationEasting);
    m_midpointY = 0.5 * (m_shotNorthing + m_stationNorthing);
    // Offset and azimuth come from the float arrays of `prep`, whereas `m_dx` and `m_dy` are
    // recomputed in double, so the two can differ by float rounding.
    m_offset = m_offsetArray->m_data[row];
    m_azimuth = m_azimuthArray->m_data[row];
    TraceValid = true;
}

}  // namespace Tarnwick
