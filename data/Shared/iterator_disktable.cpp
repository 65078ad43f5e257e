/*
 * Walks the rows of a disk table, exposing the current row's fields as public members. The
 * constructor looks up the column numbers once and becomes Valid only if the station and shot row
 * columns exist; next() then advances by m_step and has readRow() refill the members. They hold
 * values only after next() has returned true, and each successful call overwrites them.
 */
#include "data/Shared/iterator_disktable.h"

#include "data/Shared/disktable_base.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <iostream>
#include <mutex>

namespace Tarnwick {

Iterator_DiskTable::Iterator_DiskTable(const std::shared_ptr<DiskTable_Base>& table, const std::string& pickName)
    : m_pickName(pickName), m_table(table)
{
    if (m_table && m_table->column_exists(Hdr::StationRow) && m_table->column_exists(Hdr::ShotRow)) {
        TraceRowCount = m_table->m_totalRows;
        m_lastRow = TraceRowCount - 1;
        m_colShotRow = m_table->column_index(Hdr::ShotRow);
        m_colStationRow = m_table->column_index(Hdr::StationRow);
        if (m_table->column_exists(Hdr::Error)) m_colError = m_table->column_index(Hdr::Error);
        m_colPick = m_table->column_index(m_pickName);
        Valid = true;
        if (m_table->column_exists(Hdr::TraceRowA) && m_table->column_exists(Hdr::TraceRowB) &&
            m_table->column_exists(Hdr::ConnectionID)) {
            m_colTraceRowA = m_table->column_index(Hdr::TraceRowA);
            m_colTraceRowB = m_table->column_index(Hdr::TraceRowB);
            m_colConnectionID = m_table->column_index(Hdr::ConnectionID);
        }
    }
    m_step = std::max<int64_t>(m_step, 1);
    m_firstRow = std::max<int64_t>(m_firstRow, 0);
    m_lastRow = std::min(m_lastRow, TraceRowCount - 1);
    // One step before the first row, because next() advances before it reads.
    TraceRow = m_firstRow - m_step;
}

bool Iterator_DiskTable::next()
{
    Percent = 0.0;
    if (!Valid) {
        std::cout << "Iterator_DiskTable::next() " << " Valid " << 0 << std::endl;
        return false;
    }
    do {
        TraceRow += m_step;
        if (TraceRow > m_lastRow) {
            Percent = 100.0;
            return false;
        }
        readRow();
    } while (!TraceValid);
    // The + 1 avoids a division by zero for a single row and keeps the value below 100 until the
    // end: row 100 of 200 gives 50.
    Percent = static_cast<double>(TraceRow - m_firstRow) * 100.0 / static_cast<double>(m_lastRow - m_firstRow + 1);
    return true;
}

void Iterator_DiskTable::readRow()
{
    // One hold of the table's lock for the whole row: the getters below take
    // it again, which costs an owner check instead of an atomic each.
    std::lock_guard<std::recursive_mutex> guard(m_table->mutex());
    ShotRow = m_table->getInt32(TraceRow, m_colShotRow);
    StationRow = m_table->getInt32(TraceRow, m_colStationRow);
    // Iterating also writes: each visited row has its error column reset.
    if (m_colError >= 0) m_table->putDouble(TraceRow, m_colError, kErrorReset);
    if (m_colTraceRowA >= 0) {
        ConnectionID = m_table->getInt32(TraceRow, m_colConnectionID);
        TraceRowA = m_table->getInt32(TraceRow, m_colTraceRowA);
        TraceRowB = m_table->getInt32(TraceRow, m_colTraceRowB);
        // Packs both rows into one number, 12 and 345 giving 12000345. The cast comes first
        // because the product soon exceeds int32_t.
        DatasetTraceRow = static_cast<int64_t>(TraceRowA) * 1000000 + TraceRowB;
    }
    Pick = m_colPick >= 0 ? m_table->getDouble(TraceRow, m_colPick) : -9999.0;
    TraceValid = true;
}

}  // namespace Tarnwick
