/*
 * Converts between a binary buffer of fixed-length point records and a Table, one row per record,
 * in both directions. append() reads a buffer into the table that the constructor laid out and
 * notes a wrong marker, the first repeated ID and any bytes left over at the end. damage() turns
 * those notes into one sentence, so it speaks of the latest append() and has to be asked after it.
 * toBuffer() writes the rows back in the record's field order, so the byte offsets in append() and
 * the order of the puts in toBuffer() must change together.
 */
#include "data/Job/Import/importbinary_tc.h"

#include "data/Shared/buffer.h"
#include "data/Shared/table.h"

#include <iostream>
#include <unordered_map>

namespace Tarnwick {

ImportBinary_TC::ImportBinary_TC(const std::string& kind) : m_table(std::make_shared<Table>(kind, 0))
{
    Table& t = *m_table;
    // The ID column is named after the kind: "Shot" gives "ShotID". The order of the columns is
    // the table's own; in the record Depth comes before Uphole.
    m_colID = t.column_add(kind + "ID", ColumnType::Int32);
    m_colLine = t.column_add("LineNumber", ColumnType::Int32);
    m_colPoint = t.column_add("PointNumber", ColumnType::Int32);
    m_colIndex = t.column_add("PointIndex", ColumnType::Int32);
    m_colEasting = t.column_add("Easting", ColumnType::Double);
    m_colNorthing = t.column_add("Northing", ColumnType::Double);
    m_colElevation = t.column_add("Elevation", ColumnType::Float);
    m_colUphole = t.column_add("Uphole", ColumnType::Float);
    m_colDepth = t.column_add("Depth", ColumnType::Float);
    m_colWaterDepth = t.column_add("WaterDepth", ColumnType::Float);
    m_colKilled = t.column_add("Killed", ColumnType::Int32);
}

void ImportBinary_TC::append(const std::shared_ptr<Buffer>& buffer)
{
    // The notes of an earlier call are cleared before the null check, so a null buffer leaves
    // damage() with nothing to say. Rows already in the table stay. -1 means "none", because 0 is
    // a valid record index.
    m_killed = 0;
    m_badCoordinates = 0;
    m_records = m_leftoverBytes = 0;
    m_badRecord = -1;
    m_badMarker = 0;
    m_repeatRecord = m_repeatFirst = -1;
    if (!buffer) return;
    std::unordered_map<int32_t, int64_t> firstOf;
    Buffer& b = *buffer;
    Table& t = *m_table;
    const int64_t count = static_cast<int64_t>(b.length() / kRecordBytes);
    m_records = count;
    // The loop reads whole records only; the rest is kept for damage(). With records of 72 bytes,
    // 150 bytes would give 2 records and 6 bytes left over.
    m_leftoverBytes = static_cast<int64_t>(b.length() % kRecordBytes);
    for (int64_t i = 0; i < count; ++i) {
        const uint64_t at = static_cast<uint64_t>(i) * kRecordBytes;
        const int32_t marker = b.getInt32At(at);
        if (marker != kMarker) {
            // A wrong marker ends the read, since the fields after it cannot be relied on. The
            // rows of the records before it remain in the table.
            m_badRecord = i;
            m_badMarker = marker;
            std::cout << "ImportBinary_TC::append BAD MAGIC  " << i <<  << count << std::endl;
            return;
        }
        const int32_t id = b.getInt32At(at + 4);
        // emplace keeps the first index stored for an ID, and only the first repeat is noted: IDs
        // 7, 9, 7, 9 give m_repeatRecord 2 and m_repeatFirst 0. The repeated record still gets its
        // row.
        if (const auto [it, fresh] = firstOf.emplace(id, i); !fresh && m_repeatRecord < 0) {
            m_repeatRecord = i;
            m_repeatFirst = it->second;
        }
        const int32_t line = b.getInt32At(at + 8);
        const int32_t point = b.getInt32At(at + 12);
        const int32_t index = b.getInt32At(at + 16);
        const int32_t killed = b.getInt32At(at + 20);
        const double easting = b.getDoubleAt(at + 24);
        const double northing = b.getDoubleAt(at + 32);
        const double elevation = b.getDoubleAt(at + 40);
        const double depth = b.getDoubleAt(at + 48);
        const double uphole = b.getDoubleAt(at + 56);
        const double waterDepth = b.getDoubleAt(at + 64);

        const auto row = static_cast<uint64_t>(t.addRow());
        t.putInt32(row, m_colID, id);
        t.putInt32(row, m_colLine, line);
        t.putInt32(row, m_colPoint, point);
        t.putInt32(row, m_colIndex, index);
        t.putDouble(row, m_colEasting, easting);
        t.putDouble(row, m_colNorthing, northing);
        t.putFloat(row, m_colElevation, static_cast<float>(elevation));
        t.putFloat(row, m_colUphole, static_cast<float>(uphole));
        t.putFloat(row, m_colDepth, static_cast<float>(depth));
        t.putFloat(row, m_colWaterDepth, static_cast<float>(waterDepth));
        // Any nonzero flag is stored as 1, so a 5 in the record is written back by toBuffer() as
        // 1.
        t.putInt32(row, m_colKilled, killed != 0 ? 1 : 0);
        if (killed != 0) ++m_killed;
        // Counted for the log only; the row is kept. One coordinate below 10, negative ones
        // included, is enough.
        if (easting < 10.0 || northing < 10.0) ++m_badCoordinates;
    }
    std::cout << "ImportBinary_TC::append num_killed  " << m_killed << std::endl;
    std::cout << "ImportBinary_TC::append num_bad_coords  " << m_badCoordinates << std::endl;
}

std::string ImportBinary_TC::damage() const
{
    const std::string records = std::to_string(m_records) + (m_records == 1 ? " record" : " records");
    // The first finding wins: marker, then leftover bytes, then repeated ID. Indexes count from 0
    // and the text from 1. An empty string means that none was found.
    if (m_badRecord >= 0)
        return "record " + std::to_string(m_badRecord + 1) + " of " + std::to_string(m_records) +
               " has the marker " + std::to_string(m_badMarker) + ", not " + std::to_string(kMarker);
    if (m_leftoverBytes > 0)
        return std::to_string(m_leftoverBytes) + " bytes follow its " + records + " of " +
               std::to_string(kRecordBytes) + " bytes";
    if (m_repeatRecord >= 0)
        return "record " + std::to_string(m_repeatRecord + 1) + " of " + std::to_string(m_records) + " repeats the " +
               m_table->column_name(m_colID) +  +
               std::to_string(m_table->getInt32(static_cast<uint64_t>(m_repeatRecord), m_colID)) + " of record " +
               std::to_string(m_repeatFirst + 1) + ": an ID names one point";
    return {};
}

std::shared_ptr<Buffer> ImportBinary_TC::toBuffer() const
{
    auto buffer = std::make_shared<Buffer>(40000);
    Buffer& b = *buffer;
    Table& t = *m_table;
    for (int64_t r = 0; r < t.row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        b.putInt32(kMarker);
        b.putInt32(t.getInt32(row, m_colID));
        b.putInt32(t.getInt32(row, m_colLine));
        b.putInt32(t.getInt32(row, m_colPoint));
        b.putInt32(t.getInt32(row, m_colIndex));
        b.putInt32(t.getInt32(row, m_colKilled));
        b.putDouble(t.getDouble(row, m_colEasting));
        b.putDouble(t.getDouble(row, m_colNorthing));
        // Elevation, Depth, Uphole and WaterDepth were narrowed to float on the way in, so a
        // double such as 0.1 does not come back bit for bit; Easting and Northing do.
        b.putDouble(t.getDouble(row, m_colElevation));
        b.putDouble(t.getDouble(row, m_colDepth));
        b.putDouble(t.getDouble(row, m_colUphole));
        b.putDouble(t.getDouble(row, m_colWaterDepth));
    }
    return buffer;
}

}  // namespace Tarnwick
