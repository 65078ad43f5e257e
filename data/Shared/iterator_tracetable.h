#pragma once

#include "data/Shared/tracegeometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Float_1D;
class GeometryTable;
class Table;

// Walks an in-memory trace table joined with in-memory shot and station
// tables. `prep` writes the rows of every trace's shot and station into the
// trace table ("ShotRow", "StationRow"; -999 without geometry) and computes
// offset and azimuth of all traces once; `next` then yields the traces that
// have geometry and are not skipped as killed. After every `next` that
// answers true the caller reads the current trace from the members. One
// owner, one thread; one walk per `prep`.
class Iterator_TraceTable : public TraceGeometry {
public:
    // Keeps the tables and runs `prep` with the pick column "Pick_User".
    Iterator_TraceTable(const std::shared_ptr<Table>& shotTable, const std::shared_ptr<Table>& stationTable,
                        const std::shared_ptr<Table>& traceTable);

    // Joins the tables again and starts the walk over. Leaves `Valid` false,
    // after a "fail" line on standard output, for a missing table, a trace
    // table without "StationID" or "ShotID", or an empty shot or station
    // table; also when no trace has geometry.
    void prep(const std::string& pickColumn);
    // The next trace that has geometry and is not skipped; false at the end
    // and while not `Valid`.
    bool next();
    // Fills the current trace at `TraceRow`; `TraceValid` tells whether it is
    // one to yield.
    void checkStuff();

    static constexpr int64_t kNoRow = -999;
    static constexpr int32_t kNoColumn = -9999;

    bool m_skipKilledTraces = true;
    bool m_skipKilledGeometry = true;
    bool Valid = false;

    std::shared_ptr<Table> m_traceTable;
    int64_t m_rowCount = 0;
    int64_t TraceRow = -1;

    // Column indices in the trace table.
    int32_t m_colShotID = kNoColumn;
    int32_t m_colStationID = kNoColumn;
    int32_t m_colShotRow = kNoColumn;
    int32_t m_colStationRow = kNoColumn;
    int32_t m_colKilled = kNoColumn;
    int32_t m_colPick = kNoColumn;
    int32_t m_colBranch = kNoColumn;

    // Per trace, computed by `prep`.
    std::shared_ptr<Array_Float_1D> m_offsetArray;
    std::shared_ptr<Array_Float_1D> m_azimuthArray;
    // The trace has shot and station geometry.
    std::shared_ptr<Array_Bool_1D> ValidIDArray;
    // Its Killed cell is not 0 (true for traces without geometry).
    std::shared_ptr<Array_Bool_1D> m_traceKilledArray;

    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<GeometryTable> m_shotGeometry;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<GeometryTable> m_stationGeometry;

    // ---- the current trace -------------------------------------------------
    // Its shot and station geometry are the TraceGeometry members.
    bool m_traceKilled = false;
    double m_pick = -9999.0;
    int32_t m_branch = -9999;
    bool m_shotKilled = false;
    int32_t m_shotID = 0;
    double m_shotUphole = 0.0;
    bool m_stationKilled = false;
    int32_t m_stationID = 0;
    double m_offset = 0.0;
    bool TraceValid = false;

    // Traces with shot and station geometry, counted by `prep`.
    int64_t m_tracesWithGeometry = 0;

private:
    // The line for a trace without geometry is printed once per walk.
    bool m_noGeometryReported = false;
};

}  // namespace Tarnwick
