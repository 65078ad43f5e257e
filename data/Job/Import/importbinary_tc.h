#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Buffer;
class Table;

// The in-memory form of one binary geometry file ("shot.dat" or "rec.dat"):
// headerless 72-byte little-endian records of int32 marker 90909, the ID,
// LineNumber, PointNumber, PointIndex, Killed, then doubles Easting,
// Northing, Elevation, Depth, Uphole, WaterDepth. The table is named after the
// kind ("Shot" or "Station") and holds eleven columns: the ID, LineNumber,
// PointNumber, PointIndex (int32), Easting, Northing (double), Elevation,
// Uphole, Depth, WaterDepth (float) and Killed (int32, 0 or 1).
class ImportBinary_TC {
public:
    explicit ImportBinary_TC(const std::string& kind);

    // Appends one row per whole record of the buffer (the whole file; a null
    // buffer appends nothing, a trailing partial record is ignored but its
    // bytes counted). A record whose marker is not 90909 ends the reading
    // there ("BAD MAGIC" with its index and the record count; kept in
    // `m_badRecord` and `m_badMarker`); the rows before it stay. Records with
    // an Easting or Northing below 10 are stored and counted.
    void append(const std::shared_ptr<Buffer>& buffer);
    // One record per row, in row order; the cursor marks the bytes written.
    std::shared_ptr<Buffer> toBuffer() const;

    std::shared_ptr<Table> m_table;
    int32_t m_colID = 0;
    int32_t m_colLine = 0;
    int32_t m_colPoint = 0;
    int32_t m_colIndex = 0;
    int32_t m_colEasting = 0;
    int32_t m_colNorthing = 0;
    int32_t m_colElevation = 0;
    int32_t m_colUphole = 0;
    int32_t m_colDepth = 0;
    int32_t m_colWaterDepth = 0;
    int32_t m_colKilled = 0;
    // The counts of the last `append`.
    int64_t m_killed = 0;
    int64_t m_badCoordinates = 0;
    // The whole records the buffer holds, the bytes after the last of them,
    // and the index of the first record with a wrong marker (-1: none) with
    // the marker it holds.
    int64_t m_records = 0;
    int64_t m_leftoverBytes = 0;
    int64_t m_badRecord = -1;
    int32_t m_badMarker = 0;
    // The first record (from 0; -1: none) whose ID an earlier record holds,
    // and that earlier record: IDs name one point each.
    int64_t m_repeatRecord = -1;
    int64_t m_repeatFirst = -1;

    // Empty when the last `append` read every byte as whole records of one
    // ID each; else why the file is not a whole geometry file ("record 2 of
    // 3 has the marker 90908, not 90909", "record 3 of 3 repeats the
    // ShotID 17 of record 1"), for a message about the file.
    std::string damage() const;

    static constexpr int32_t kMarker = 90909;
    static constexpr int32_t kRecordBytes = 72;
};

}  // namespace Tarnwick
