/*
 * Walks a dataset's disk trace table through memory windows and turns its rows into trace records
 * placed in the merge geometry. `next` advances `Row`, has `prep_window` load a window when the
 * row lies past the current one, and lets `checkStuff` join, compute and filter until a trace is
 * valid. Record, window and the set of changed columns are shared state, so cell reads and writes
 * refer to the trace `checkStuff` handled last. Changed cells live only in the window until
 * `flush` writes their columns, which has to happen before the window is replaced. An unknown shot
 * or a failed write-back ends the walk for good.
 */
#include "data/Shared/iterator_disktablewithmergegeometry.h"

#include "data/DelayTime/branch.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/iterator_disktablewithmergegeometry";

// The point meets the two conditions; a missing polygon holds no point.
bool meets(Polygon* polygon, bool inside, bool outside, double x, double y)
{
    if (!inside && !outside) return true;
    const bool in = polygon && polygon->isInside(x, y);
    // With no polygon `in` is false, so an inside condition drops every point and an outside
    // condition keeps every point.
    return inside ? in : !in;
}

}  // namespace

Iterator_DiskTableWithMergeGeometry::Iterator_DiskTableWithMergeGeometry(
    const std::shared_ptr<TomoInversion_Tables>& geometry, const std::shared_ptr<Dataset_Base>& dataset)
    : Dataset(dataset), m_geometry(geometry)
{
    // `m_ready` stays false here, and `next` tests it before it touches `Dataset`.
    if (!dataset) return;
    Dataset_Base& d = *dataset;
    // A table with only one of the two columns counts as not marine, since `checkStuff` replaces
    // both coordinates together.
    m_marine = d.trace_column_exists(Hdr::MarineDX) && d.trace_column_exists(Hdr::MarineDY);
    ShotConnection = d.ShotConn;
    m_stationConnection = d.StationConn;
    m_traceCount = d.trace_count();
    // Without its connection tables (a dataset whose load failed) no trace
    // can be given merge IDs.
    m_ready = m_traceCount > 0 && geometry && d.trace_column_exists(Hdr::StationID) &&
              d.trace_column_exists(Hdr::ShotID) && ShotConnection && m_stationConnection;
    // Puts the window's end before row 0, so the first `next` reads a window even when the dataset
    // still carries a row range from earlier use.
    if (m_ready) d.TraceTable_EndIndex = -1;
}

std::shared_ptr<Iterator_DiskTableWithMergeGeometry> Iterator_DiskTableWithMergeGeometry::create(
    const std::shared_ptr<TomoInversion_Tables>& geometry, const std::shared_ptr<Dataset_Base>& dataset)
{
    return std::make_shared<Iterator_DiskTableWithMergeGeometry>(geometry, dataset);
}

// ============================================================================
// Settings
// ============================================================================

void Iterator_DiskTableWithMergeGeometry::offset_filter_set(const std::shared_ptr<DataStore>& options)
{
    // The old limits stay in place; `checkStuff` looks at them only when one of the two flags is
    // set.
    if (!options) {
        m_offsetInside = false;
        m_offsetOutside = false;
        return;
    }
    offset_filter_set(options->value_get_int(Hdr::Offset_Method, 0),
                      options->value_get_double_clamped(Hdr::MinOffset, 0.0, 0.0, kMaxOffsetLimit),
                      options->value_get_double_clamped(Hdr::MaxOffset, 0.0, 0.0, kMaxOffsetLimit));
}

void Iterator_DiskTableWithMergeGeometry::polygon_filter_set(const std::shared_ptr<Polygon>& polygon,
                                                             const std::shared_ptr<DataStore>& options)
{
    if (!polygon || polygon->pointCount() < 3) {
        m_polygon = polygon;
        return;
    }
    // Without options every method reads as 0, which switches all six polygon conditions off.
    const auto method = [&options](const char* key) { return options ? options->value_get_int(key, 0) : 0; };
    polygon_filter_set(polygon, method(Hdr::Polygon_ShotMethod), method(Hdr::Polygon_StationMethod),
                       method(Hdr::Polygon_CdpMethod));
}

// 1 asks for inside, 2 for outside, anything else for neither.
void Iterator_DiskTableWithMergeGeometry::offset_filter_set(int32_t method, double minimum, double maximum)
{
    // One method value sets at most one flag of the pair, so the two tests in `checkStuff` never
    // both apply.
    m_offsetInside = method == 1;
    m_offsetOutside = method == 2;
    // 250,000 becomes 100,000 and -5 becomes 0; NaN and infinity also become 0. The finite test is
    // needed because `std::clamp` passes a NaN through, and comparisons with a NaN limit are
    // false, so the filter would drop nothing on that side.
    m_minOffset = std::clamp(std::isfinite(minimum) ? minimum : 0.0, 0.0, kMaxOffsetLimit);
    m_maxOffset = std::clamp(std::isfinite(maximum) ? maximum : 0.0, 0.0, kMaxOffsetLimit);
}

void Iterator_DiskTableWithMergeGeometry::polygon_filter_set(const std::shared_ptr<Polygon>& polygon,
                                                             int32_t shotMethod, int32_t stationMethod,
                                                             int32_t midpointMethod)
{
    m_polygon = polygon;
    if (!polygon || polygon->pointCount() < 3) return;
    m_shotInside = shotMethod == 1;
    m_shotOutside = shotMethod == 2;
    m_stationInside = stationMethod == 1;
    m_stationOutside = stationMethod == 2;
    m_midpointInside = midpointMethod == 1;
    m_midpointOutside = midpointMethod == 2;
}

// ============================================================================
// The walk
// ============================================================================

bool Iterator_DiskTableWithMergeGeometry::prep_window(int64_t row)
{
    // The set holds column indexes of the window being replaced; kept, they would mark columns of
    // the new one. `next` therefore calls `flush` first, and a direct caller with pending changes
    // has to do the same.
    m_modifiedColumns.clear();
    m_newWindow = true;
    Dataset_Base& d = *Dataset;
    if (m_limitColumns) {
        d.m_traceAllColumns = false;
        // These are the columns `checkStuff` reads. The marine offsets have to be requested as
        // well, since the receiver position is computed from them.
        d.m_traceColumns = {Hdr::ShotID, Hdr::StationID, Hdr::Killed, m_pickColumnName};
        if (m_marine) {
            d.m_traceColumns.push_back(Hdr::MarineDX);
            d.m_traceColumns.push_back(Hdr::MarineDY);
        }
    } else {
        d.m_traceAllColumns = true;
    }
    d.TraceTable_StartIndex = row;
    // The end row is inclusive: 1,000,000 rows from row 1,000,000 end at 1,999,999. A window size
    // of 0 or less is taken as 1, so the end never falls before the start.
    d.TraceTable_EndIndex = row + std::max<int64_t>(m_windowRows, 1) - 1;
    // Window rows stand for consecutive disk rows.
    d.m_traceDecimation = 1;
    d.traces_by_counter_range();
    Window = d.m_traceTable;
    if (!Window || Window->row_count() == 0) return false;

    Table& w = *Window;
    w.column_set_int32(Hdr::ConnectionID, d.connection_id());
    ColShotID = w.column_add(Hdr::ShotID, ColumnType::Int32);
    m_colStationID = w.column_add(Hdr::StationID, ColumnType::Int32);
    m_colKilled = w.column_add(Hdr::Killed, ColumnType::Int32);
    // Unlike the join columns, the pick column is not added when the window lacks it. The index is
    // then `kNoColumn` and `Pick` stays at `kNoValue`.
    m_colPick = w.column_index(m_pickColumnName, kNoColumn);
    if (m_marine) {
        m_colMarineDX = w.column_add(Hdr::MarineDX, ColumnType::Float);
        m_colMarineDY = w.column_add(Hdr::MarineDY, ColumnType::Float);
    }
    return true;
}

bool Iterator_DiskTableWithMergeGeometry::next()
{
    m_newWindow = false;
    Percent = 0.0;
    if (!m_ready || !m_failure.empty()) return false;
    // The cap holds `Row` at the trace count when `next` is called again after the end, so such
    // calls go straight to the end branch.
    Row = std::min(Row + 1, m_traceCount);
    if (Row < m_traceCount) {
        // A window loaded from row 0 ends at 999,999, so row 1,000,000 first writes back the
        // changes and then loads the next window. If the write-back fails, the old window is left
        // in place.
        if (Row > Dataset->TraceTable_EndIndex) {
            if (!flush() || !prep_window(Row)) return false;
        }
        // Traces without a known station, without geometry or rejected by a filter are passed over
        // here, so one call may cross several windows.
        for (;;) {
            checkStuff();
            if (!m_failure.empty()) return false;
            if (TraceValid) {
                // `Row` is below the trace count, so a yielded trace reports less than 100: row
                // 250,000 of 1,000,000 gives 25.
                Percent = static_cast<double>(Row) * 100.0 / static_cast<double>(m_traceCount);
                return true;
            }
            if (++Row >= m_traceCount) break;
            if (Row > Dataset->TraceTable_EndIndex) {
                if (!flush() || !prep_window(Row)) return false;
            }
        }
    }
    // Also when the last trace was yielded by the call before.
    Percent = 100.0;
    // The return value is false whether or not this write succeeds. A caller that changed cells
    // learns the outcome by calling `flush` itself, which keeps answering false after a failure.
    static_cast<void>(flush());
    return false;
}

void Iterator_DiskTableWithMergeGeometry::checkStuff()
{
    // Cleared first, so every early return below means a skipped trace. The record may then mix
    // values of this trace and an earlier one, and is meaningful only when `TraceValid` is true.
    TraceValid = false;
    if (Row < 0 || Row >= m_traceCount || !Window) return;
    // Disk row 1,234,567 in a window starting at 1,000,000 is window row 234,567. When the window
    // came back shorter than requested, the rows it lacks are skipped by the next test.
    MemoryTableRow = Row - Dataset->TraceTable_StartIndex;
    if (MemoryTableRow < 0 || MemoryTableRow >= Window->row_count()) return;
    Table& w = *Window;
    const auto r = static_cast<uint64_t>(MemoryTableRow);
    const int32_t childShotID = w.getInt32(r, ColShotID);
    const int32_t childStationID = w.getInt32(r, m_colStationID);
    m_killed = w.getInt32(r, m_colKilled) != 0;
    double marineDX = 0.0;
    double marineDY = 0.0;
    if (m_marine) {
        marineDX = w.getDouble(r, m_colMarineDX);
        marineDY = w.getDouble(r, m_colMarineDY);
    }

    const TomoInversion_Tables& g = *m_geometry;
    // Traces come in runs of one shot (or station): the join of the last
    // one is kept. The maps do not change during a walk.
    if (!m_shotJoin.valid || m_shotJoin.child != childShotID) {
        if (!ShotConnection->childExists(childShotID)) {
            // The dataset and its connection disagree: nothing this walk
            // writes could be trusted to reach the right shot, so the
            // window's changes are dropped and the walk stops.
            m_failure = "the trace table of dataset \"" + Dataset->name() + "\" holds at row " +
                        std::to_string(Row) + " of " + std::to_string(m_traceCount) + " the shot ID " +
                        std::to_string(childShotID) + ", which the dataset's shot connection does not know";
            VELMORA_REPORT(m_failure);
            // With the set empty, a later `flush` by the caller has nothing of this window to
            // write.
            m_modifiedColumns.clear();
            return;
        }
        m_shotJoin.child = childShotID;
        m_shotJoin.parent = ShotConnection->childToParent(childShotID);
        m_shotJoin.row = g.shot_row(m_shotJoin.parent);
        m_shotJoin.valid = true;
    }
    // `valid` is tested as well because a fresh `Join` has child 0, which could be a real ID. On a
    // change of station the prebuilt table is tried first and the connection's own look-up second.
    if (!m_stationJoin.valid || m_stationJoin.child != childStationID) {
        if (const Join* known = stationJoin_known(childStationID)) {
            m_stationJoin = *known;
        } else if (!m_stationConnection->childExists(childStationID)) {
            // Reported once a walk; such traces are skipped.
            if (!m_badStationReported) m_stationConnection->childToParent(childStationID);
            // `m_stationJoin` still holds the last station that was found, so a following trace of
            // that station needs no new look-up.
            m_badStationReported = true;
            return;
        } else {
            m_stationJoin.child = childStationID;
            m_stationJoin.parent = m_stationConnection->childToParent(childStationID);
            m_stationJoin.row = g.station_row(m_stationJoin.parent);
            m_stationJoin.valid = true;
        }
    }
    ShotID = m_shotJoin.parent;
    StationID = m_stationJoin.parent;
    m_shotRow = m_shotJoin.row;
    m_stationRow = m_stationJoin.row;
    // The rows index the geometry arrays below, so both are checked against the counts first. A
    // trace whose shot or station has no row in the geometry is skipped without a message.
    if (m_shotRow < 0 || m_shotRow >= g.m_shotCount || m_stationRow < 0 || m_stationRow >= g.m_stationCount) return;

    Pick = kNoValue;
    if (m_colPick != kNoColumn) Pick = w.getFloat(r, m_colPick);

    const auto s = static_cast<size_t>(m_shotRow);
    ShotID = g.m_shotID[s];
    m_shotLineNumber = g.m_shotLineNumber[s];
    m_shotPointNumber = g.m_shotPointNumber[s];
    m_shotPointIndex = g.m_shotPointIndex[s];
    m_shotEasting = g.m_shotEasting[s];
    m_shotNorthing = g.m_shotNorthing[s];
    m_shotElevation = g.m_shotElevation[s];
    m_shotDepth = g.m_shotDepth[s];
    m_shotUpdateTime = g.m_shotUpdateTime[s];
    const auto t = static_cast<size_t>(m_stationRow);
    StationID = g.m_stationID[t];
    m_stationLineNumber = g.m_stationLineNumber[t];
    m_stationPointNumber = g.m_stationPointNumber[t];
    m_stationPointIndex = g.m_stationPointIndex[t];
    m_stationEasting = g.m_stationEasting[t];
    m_stationNorthing = g.m_stationNorthing[t];
    m_stationElevation = g.m_stationElevation[t];
    m_stationDepth = g.m_stationDepth[t];

    m_dx = m_stationEasting - m_shotEasting;
    m_dy = m_stationNorthing - m_shotNorthing;
    if (m_marine) {
        // The receiver lies where the recorded offsets put it.
        m_dx = marineDX;
        m_dy = marineDY;
        // The station position itself is replaced, not just the difference, so that midpoint,
        // branch and polygon tests below all use the receiver. Shot easting 1,000 with an offset
        // of 200 gives station easting 1,200 and midpoint 1,100.
        m_stationEasting = m_shotEasting + m_dx;
        m_stationNorthing = m_shotNorthing + m_dy;
    }
    m_midpointX = 0.5 * (m_stationEasting + m_shotEasting);
    m_midpointY = 0.5 * (m_stationNorthing + m_shotNorthing);
    Offset = std::sqrt(m_dx * m_dx + m_dy * m_dy);
    // In radians from -π to π, counted from the easting axis towards northing: a station due north
    // of its shot gives about 1.571.
    m_azimuth = std::atan2(m_dy, m_dx);

    BranchNumber = kNoValue;
    if (m_branch) BranchNumber = m_branch->branch_find(m_midpointX, m_midpointY, Offset);

    // An offset equal to a limit passes both methods. With limits 100 and 500, 300 passes only the
    // inside test, 600 only the outside test, and 100 either one.
    if (m_offsetInside && (Offset < m_minOffset || Offset > m_maxOffset)) return;
    if (m_offsetOutside && Offset > m_minOffset && Offset < m_maxOffset) return;

    Polygon* p = m_polygon.get();
    // All requested conditions have to hold together, for example shot inside and midpoint
    // outside.
    if (!meets(p, m_shotInside, m_shotOutside, m_shotEasting, m_shotNorthing)) return;
    if (!meets(p, m_stationInside, m_stationOutside, m_stationEasting, m_stationNorthing)) return;
    if (!meets(p, m_midpointInside, m_midpointOutside, m_midpointX, m_midpointY)) return;
    TraceValid = true;
}

// Null means only that the prebuilt table has no answer; the caller then asks the connection. A
// returned pointer leads into `m_stationJoins`, which is filled once and not resized afterwards.
const Iterator_DiskTableWithMergeGeometry::Join* Iterator_DiskTableWithMergeGeometry::stationJoin_known(
    int32_t childStationID)
{
    if (!m_stationJoinsBuilt) {
        // Set before the attempt, so that an empty map or widely spread IDs are not examined again
        // at each change of station.
        m_stationJoinsBuilt = true;
        const std::map<int32_t, int32_t>& map = m_stationConnection->m_childToParent;
        if (!map.empty()) {
            const int64_t first = map.begin()->first;
            const int64_t span = static_cast<int64_t>(map.rbegin()->first) - first + 1;
            // Limits the memory spent on gaps between IDs. 1,000 stations numbered 5,001 to 9,000
            // span 4,000, within 5,024, and get a table; 10 stations spread over 1 to 2,000 exceed
            // 1,064 and do not.
            if (span <= 4 * static_cast<int64_t>(map.size()) + 1024) {
                m_stationFirst = first;
                m_stationJoins.resize(static_cast<size_t>(span));
                for (const auto& [child, parent] : map)
                    m_stationJoins[static_cast<size_t>(child - first)] = {true, child, parent,
                                                                          m_geometry->station_row(parent)};
            }
        }
    }
    // Without a table the size is 0, so every ID ends in null here. In a table, gaps keep `valid`
    // false and give null too.
    const int64_t k = static_cast<int64_t>(childStationID) - m_stationFirst;
    if (k < 0 || k >= static_cast<int64_t>(m_stationJoins.size())) return nullptr;
    const Join& j = m_stationJoins[static_cast<size_t>(k)];
    return j.valid ? &j : nullptr;
}

// ============================================================================
// Cells of the current trace and write-back
// ============================================================================

bool Iterator_DiskTableWithMergeGeometry::windowColumn(int32_t col)
{
    if (Window && col >= 0 && col < Window->column_count()) return true;
    if (!m_badColumnReported) VELMORA_REPORT("bad col " + std::to_string(col));
    m_badColumnReported = true;
    return false;
}

double Iterator_DiskTableWithMergeGeometry::getFloat(int32_t col)
{
    if (!windowColumn(col)) return kNoValue;
    return Window->getFloat(static_cast<uint64_t>(MemoryTableRow), col);
}

void Iterator_DiskTableWithMergeGeometry::putFloat(int32_t col, double value)
{
    if (!windowColumn(col)) return;
    // The mark is per column, not per cell: one changed cell or a million in the same column lead
    // to a single column update in `flush`.
    m_modifiedColumns.insert(col);
    Window->putFloat(static_cast<uint64_t>(MemoryTableRow), col, static_cast<float>(value));
}

void Iterator_DiskTableWithMergeGeometry::putInt(int32_t col, int32_t value)
{
    if (!windowColumn(col)) return;
    m_modifiedColumns.insert(col);
    Window->putInt32(static_cast<uint64_t>(MemoryTableRow), col, value);
}

bool Iterator_DiskTableWithMergeGeometry::flush()
{
    // A failed column does not stop the others from being written. The set is emptied either way,
    // so the failed column is not tried again, and `m_writeFailed` alone remembers it.
    if (Window && Dataset)
        for (const int32_t col : m_modifiedColumns)
            if (!Dataset->trace_column_update(Window, Window->column_name(col))) m_writeFailed = true;
    m_modifiedColumns.clear();
    return !m_writeFailed;
}

}  // namespace Tarnwick
