/*
 * Collects the shots or stations of a survey as rows of a table and turns them into the binary
 * geometry records that ImportBinary_TC reads. The constructor lays out the columns and keeps
 * their indexes, which add and to_buffer then use to write and read the same cells. Rows stay in
 * the table until to_buffer is called, so a change made to the table in between reaches the
 * records.
 */
#include "data/Job/Import/exportbinary_tc.h"

#include "data/Job/Import/importbinary_tc.h"
#include "data/Shared/buffer.h"
#include "data/Shared/table.h"

namespace Tarnwick {

ExportBinary_TC::ExportBinary_TC(const std::string& kind) : m_table(std::make_shared<Table>(kind, 0))
{
    Table& t = *m_table;
    m_colID = t.column_add(kind + "ID", ColumnType::Int32);
    m_colLine = t.column_add("LineNumber", ColumnType::Int32);
    m_colPoint = t.column_add("PointNumber", ColumnType::Int32);
    m_colIndex = t.column_add("PointIndex", ColumnType::Int32);
    m_colEasting = t.column_add("Easting", ColumnType::Double);
    m_colNorthing = t.column_add("Northing", ColumnType::Double);
    m_colElevation = t.column_add("Elevation", ColumnType::Double);
    m_colUphole = t.column_add("Uphole", ColumnType::Double);
    m_colDepth = t.column_add("Depth", ColumnType::Double);
    m_colWaterDepth = t.column_add("WaterDepth", ColumnType::Double);
    m_colKilled = t.column_add("Killed", ColumnType::Int32);
    // For other kinds m_colFFID keeps its -1, so it must not be used as a column index there.
    if (kind == "Shot") m_colFFID = t.column_add("FFID", ColumnType::Int32);
}

void ExportBinary_TC::add(int32_t id, int32_t line, int32_t point, int32_t index, double easting, double northing,
                          double elevation, double depth)
{
    Table& t = *m_table;
    const auto row = static_cast<uint64_t>(t.addRow());
    t.putInt32(row, m_colID, id);
    t.putInt32(row, m_colLine, line);
    t.putInt32(row, m_colPoint, point);
    t.putInt32(row, m_colIndex, index);
    t.putDouble(row, m_colEasting, easting);
    t.putDouble(row, m_colNorthing, northing);
    t.putDouble(row, m_colElevation, elevation);
    t.putDouble(row, m_colUphole, 0.0);
    t.putDouble(row, m_colDepth, depth);
    t.putDouble(row, m_colWaterDepth, 0.0);
    t.putInt32(row, m_colKilled, 0);
}

std::shared_ptr<Buffer> ExportBinary_TC::to_buffer() const
{
    auto buffer = std::make_shared<Buffer>(40000);
    Buffer& b = *buffer;
    Table& t = *m_table;
    for (int64_t r = 0; r < t.row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        // The record has its own order, not that of the columns: Killed comes before the
        // coordinates, and Depth before Uphole. With the marker that makes six int32 and six
        // doubles, 24 + 48 = 72 bytes; FFID is not written.
        b.putInt32(ImportBinary_TC::kMarker);
        b.putInt32(t.getInt32(row, m_colID));
        b.putInt32(t.getInt32(row, m_colLine));
        b.putInt32(t.getInt32(row, m_colPoint));
        b.putInt32(t.getInt32(row, m_colIndex));
        b.putInt32(t.getInt32(row, m_colKilled));
        b.putDouble(t.getDouble(row, m_colEasting));
        b.putDouble(t.getDouble(row, m_colNorthing));
        b.putDouble(t.getDouble(row, m_colElevation));
        b.putDouble(t.getDouble(row, m_colDepth));
        b.putDouble(t.getDouble(row, m_colUphole));
        b.putDouble(t.getDouble(row, m_colWaterDepth));
    }
    return buffer;
}

}  // namespace Tarnwick
