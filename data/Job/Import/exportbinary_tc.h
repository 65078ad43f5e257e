#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Buffer;
class Table;

// The geometry table that a synthetic survey writes as a binary geometry file
// ("shot.dat" or "rec.dat"), the twin of `ImportBinary_TC`: a table named
// after the kind with the columns <kind>ID, LineNumber, PointNumber,
// PointIndex (int32), Easting, Northing, Elevation, Uphole, Depth,
// WaterDepth (double), Killed (int32) and, for "Shot", FFID (int32, never
// filled).
class ExportBinary_TC {
public:
    explicit ExportBinary_TC(const std::string& kind);

    // One row: uphole, water depth and killed 0.
    void add(int32_t id, int32_t line, int32_t point, int32_t index, double easting, double northing,
             double elevation, double depth);
    // Every row as one 72-byte geometry record (the layout `ImportBinary_TC`
    // reads), in a buffer of initial capacity 40,000 bytes.
    std::shared_ptr<Buffer> to_buffer() const;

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
    int32_t m_colFFID = -1;
};

}  // namespace Tarnwick
