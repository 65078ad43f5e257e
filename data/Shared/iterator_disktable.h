#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class DiskTable_Base;

// Walks a tomography analysis table row by row. Every row visited has its
// "Error" (when the table has one) set to -1,000,000 first; the other
// columns are only read. One owner, one thread.
class Iterator_DiskTable {
public:
    // Valid when the table has "ShotRow" and "StationRow".
    Iterator_DiskTable(const std::shared_ptr<DiskTable_Base>& table, const std::string& pickName);

    // The next row; the current record is then filled. False at the end
    // (`Percent` 100) and, after a message, when not valid.
    bool next();

    static constexpr double kErrorReset = -1000000.0;

    bool Valid = false;
    std::string m_pickName;
    double Percent = 0.0;
    int64_t m_firstRow = 0;
    int64_t m_lastRow = -1;
    int64_t m_step = 1;
    std::shared_ptr<DiskTable_Base> m_table;
    int64_t TraceRowCount = 0;
    int64_t TraceRow = -1;
    int32_t m_colShotRow = -9999;
    int32_t m_colStationRow = -9999;
    int32_t m_colPick = -9999;
    int32_t m_colError = -9999;
    int32_t m_colTraceRowA = -1;
    int32_t m_colTraceRowB = -1;
    int32_t m_colConnectionID = -1;

    // ---- the current row ----------------------------------------------------
    double Pick = -9999.0;
    int32_t ShotRow = 0;
    int32_t StationRow = 0;
    int32_t ConnectionID = -1;
    int32_t TraceRowA = -1;
    int32_t TraceRowB = -1;
    // TraceRowA × 1,000,000 + TraceRowB; -1 without those columns.
    int64_t DatasetTraceRow = -1;
    bool TraceValid = false;

private:
    void readRow();
};

}  // namespace Tarnwick
