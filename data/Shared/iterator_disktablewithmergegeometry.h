#pragma once

#include "data/Shared/tracegeometry.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

class Branch;
class DataStore;
class Dataset_Base;
class Polygon;
class Program_Connection_Table;
class Table;
class TomoInversion_Tables;

// Walks the whole disk trace table of one dataset of a merge in windows of
// 1,000,000 rows. Every trace's shot and station IDs are translated from the
// dataset's numbering to the merge's through the dataset's connection tables
// and joined with the merge geometry; offset, azimuth, midpoint and, with a
// branch set, the refractor branch are computed, and the optional offset and
// polygon filters applied. Killed traces are yielded like the others.
//
// The caller may change columns of the current trace (`putFloat`, `putInt`);
// the changed columns are written back to the disk table whenever the window
// moves, when the walk ends, and by `flush`. Values of a column the disk table
// lacks are dropped then. A write-back that fails ends the walk: the windows
// after it would fail the same way, and `flush` answers false from then on.
//
// The walk uses the dataset's trace table as its window and sets the
// dataset's column selection and row range: one such iterator per dataset at
// a time, and nothing else reads that dataset's trace table meanwhile. One
// owner, one thread; one walk.
class Iterator_DiskTableWithMergeGeometry : public TraceGeometry {
public:
    // Every filter off, no branch set. Ready when the dataset has traces, its
    // connection tables and the columns "ShotID" and "StationID", and the
    // geometry is given.
    Iterator_DiskTableWithMergeGeometry(const std::shared_ptr<TomoInversion_Tables>& geometry,
                                        const std::shared_ptr<Dataset_Base>& dataset);
    static std::shared_ptr<Iterator_DiskTableWithMergeGeometry> create(
        const std::shared_ptr<TomoInversion_Tables>& geometry, const std::shared_ptr<Dataset_Base>& dataset);

    // ---- settings, before the first `next` ------------------------------------
    // "Offset_Method" 1 keeps offsets within ["MinOffset", "MaxOffset"], 2
    // those outside the open range between them; the limits are clamped to
    // 0 .. 100,000.
    void offset_filter_set(const std::shared_ptr<DataStore>& options);
    // With a polygon of 3 vertices or more, "Polygon_ShotMethod",
    // "Polygon_StationMethod" and "Polygon_CdpMethod" (the midpoint) each ask
    // for the point inside (1) or outside (2) it; other values ask nothing.
    void polygon_filter_set(const std::shared_ptr<Polygon>& polygon, const std::shared_ptr<DataStore>& options);
    // The same from values a job read through its declaration: the offset
    // method (1 inside, 2 outside, other values off) and its limits, and
    // the shot, station and midpoint methods.
    void offset_filter_set(int32_t method, double minimum, double maximum);
    void polygon_filter_set(const std::shared_ptr<Polygon>& polygon, int32_t shotMethod, int32_t stationMethod,
                            int32_t midpointMethod);

    // ---- the walk ------------------------------------------------------------
    // The next trace that has geometry and passes the filters; the current
    // record is then filled. False at the end of the walk (after writing back
    // the changed columns, `Percent` 100), when not ready, when a window
    // cannot be read, and when the changes of the window before could not be
    // written back.
    //
    // A trace whose shot the dataset's shot connection does not know cannot
    // be joined at all: the walk stops there (false, `failure` tells why)
    // and the changes of the current window are dropped; those of earlier
    // windows were written already. The caller ends its work with the
    // reason.
    bool next();
    // Why the walk stopped before its end, naming the dataset, the row and
    // the shot ID; empty while the walk is sound.
    const std::string& failure() const { return m_failure; }
    // A cell of the current trace in the window.
    double getFloat(int32_t col);
    // Stores the value in the window and marks the column for write-back. A
    // column the window lacks is refused (reported once a walk).
    void putFloat(int32_t col, double value);
    void putInt(int32_t col, int32_t value);
    // Writes the changed columns of the window back to the disk table; false
    // when a column of this or an earlier write-back of the walk did not land
    // (the dataset reports what it could).
    [[nodiscard]] bool flush();

    // Reads the window from disk row `row` on into `Window`; false when it
    // comes back null or empty.
    bool prep_window(int64_t row);
    // Fills the current record at `Row`; `TraceValid` tells whether to yield
    // it.
    void checkStuff();

    static constexpr int32_t kNoColumn = -9999;
    static constexpr int32_t kNoValue = -9999;
    static constexpr double kMaxOffsetLimit = 100000.0;

    bool m_ready = false;
    bool m_marine = false;
    // Progress of the walk, 0 .. 100.
    double Percent = 0.0;

    // ---- filters ---------------------------------------------------------------
    bool m_offsetInside = false;
    bool m_offsetOutside = false;
    double m_minOffset = 0.0;
    double m_maxOffset = 0.0;
    std::shared_ptr<Polygon> m_polygon;
    bool m_shotInside = false;
    bool m_shotOutside = false;
    bool m_stationInside = false;
    bool m_stationOutside = false;
    bool m_midpointInside = false;
    bool m_midpointOutside = false;

    // ---- the dataset and its window ---------------------------------------------
    std::shared_ptr<Dataset_Base> Dataset;
    int64_t m_traceCount = 0;
    // The current disk row.
    int64_t Row = -1;
    int64_t m_windowRows = 1000000;
    std::shared_ptr<Table> Window;
    // `Row` in the window.
    int64_t MemoryTableRow = 0;
    int32_t ColShotID = kNoColumn;
    int32_t m_colStationID = kNoColumn;
    int32_t m_colKilled = kNoColumn;
    int32_t m_colPick = kNoColumn;
    int32_t m_colMarineDX = kNoColumn;
    int32_t m_colMarineDY = kNoColumn;
    // Window columns changed since the last write-back.
    std::set<int32_t> m_modifiedColumns;
    // The last `next` read a window.
    bool m_newWindow = false;
    // A write-back of this walk did not land.
    bool m_writeFailed = false;
    // See `failure`.
    std::string m_failure;
    // The refractor branch set; may be null.
    std::shared_ptr<Branch> m_branch;

    // ---- the current trace -------------------------------------------------------
    // Its shot and station geometry are the TraceGeometry members.
    int32_t BranchNumber = kNoValue;
    bool m_killed = false;
    // Read only the join columns and the pick column (set by the caller).
    bool m_limitColumns = false;
    std::string m_pickColumnName;
    float Pick = kNoValue;
    // Merge IDs.
    int32_t ShotID = 0;
    int32_t StationID = 0;
    double m_shotUpdateTime = 0.0;
    double Offset = 0.0;
    bool TraceValid = false;

    // ---- the join -------------------------------------------------------------------
    std::shared_ptr<TomoInversion_Tables> m_geometry;
    // Dataset (child) IDs to merge (parent) IDs.
    std::shared_ptr<Program_Connection_Table> ShotConnection;
    std::shared_ptr<Program_Connection_Table> m_stationConnection;

private:
    // False when `col` is not a column of the window (reported once a walk).
    bool windowColumn(int32_t col);
    // The merge ID and geometry row of the last child ID met on each side.
    struct Join {
        bool valid = false;
        int32_t child = 0;
        int32_t parent = 0;
        int32_t row = 0;
    };
    Join m_shotJoin;
    Join m_stationJoin;
    // The join of every child station ID the connection maps, indexed by
    // the ID less m_stationFirst: built at the first trace of a walk when
    // the IDs lie close enough together (empty otherwise). Stations change
    // from trace to trace, where a map look-up would cost the most.
    const Join* stationJoin_known(int32_t childStationID);
    std::vector<Join> m_stationJoins;
    int64_t m_stationFirst = 0;
    bool m_stationJoinsBuilt = false;
    // Said once a walk, since they recur trace after trace.
    bool m_badStationReported = false;
    bool m_badColumnReported = false;
};

}  // namespace Tarnwick
