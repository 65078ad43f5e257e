#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace Tarnwick {

class Gather;
class Map_Cascade_3;
class Table;

// The shot or the station geometry of traces that arrive without tables,
// derived from the trace headers: every distinct surface location (line
// number, point number, point index) gets an ID (1000, 1001, ... in order of
// first appearance), written back into every trace's ("Trace", name + "ID")
// and (name, name + "ID") headers, and one row of the table named after the
// side with its position, the other headers of the side, fold and offset
// range. Order and position conflicts are counted.
//
// No lock: one scan or import feeds one extraction from one thread. Header
// look-ups that may add dictionary entries run under the gather's mutex.
class GeometryExtraction {
public:
    // "Shot" or "Station".
    explicit GeometryExtraction(const std::string& name);

    // Adds the gather's traces of this side; nothing when the gather lacks
    // the header (name, "PointNumber"). A missing LineNumber or PointIndex
    // header counts as 1, a missing Offset as 0, missing coordinates as
    // -9999. With `reportFold` the fold range of the table is printed.
    void addGather(const std::shared_ptr<Gather>& gather, bool reportFold);
    // Writes the fold and offset range of every row into the table; called
    // once, after the last gather.
    void finalize();

    const std::shared_ptr<Table>& table() const { return m_table; }
    int64_t order_conflicts() const { return m_orderConflicts; }
    int64_t position_errors() const { return m_positionErrors; }
    bool in_order() const { return m_inOrder; }

    // Coordinates of one location may differ by this much.
    static constexpr double kPositionTolerance = 3.0;
    static constexpr int32_t kFirstID = 1000;

    std::string m_name;
    std::string m_idColumn;

private:
    using Location = std::tuple<int64_t, int64_t, int64_t>;  // line, point, index

    std::shared_ptr<Table> m_table;
    std::shared_ptr<Map_Cascade_3> m_mapID;
    std::shared_ptr<Map_Cascade_3> m_seen;
    int32_t m_nextID = kFirstID;
    std::map<Location, double> m_eastings;
    std::map<Location, double> m_northings;
    int64_t m_positionErrors = 0;
    std::map<int32_t, int32_t> m_rowOfID;
    std::map<int32_t, int32_t> m_fold;
    std::map<int32_t, double> m_maxOffset;
    std::map<int32_t, double> m_minOffset;
    Location m_previous{-10000000, -10000000, -10000000};
    int64_t m_orderConflicts = 0;
    bool m_inOrder = true;
    bool m_badRowReported = false;
};

}  // namespace Tarnwick
