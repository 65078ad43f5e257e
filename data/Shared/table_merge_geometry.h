#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <tuple>
#include <vector>

namespace Tarnwick {

class Table;

// Combines the shot (or the station) tables of several projects into one
// table that holds every surveyed point once. A point is its key
// (LineNumber, PointNumber, PointIndex); the first table that brings a key
// supplies its row, every later occurrence is a repeat, and a conflict when
// it lies more than 3 coordinate units from the kept row. The first table
// fixes the columns of the result. A window clears the merger and merges
// every project again whenever the user changes a shift.
//
// Record IDs are kept as each table brings them, so rows of different
// projects may share one; such rows are counted in `m_repeatedIDs` and named
// on standard output, never renumbered. A merged table with repeated IDs has
// no ID map until the caller gives it unique IDs.
//
// No lock: a merger and the tables it reads are used on one thread.
class Table_Merge_Geometry {
public:
    using Key = std::tuple<int64_t, int64_t, int64_t>;

    // Adds the table's new points to `m_merged` and records its repeats
    // (within the table too); at most nine conflict lines are printed
    // between clears. A table without PointIndex gains it (int64, 0), and
    // Easting and Northing are added as doubles where missing.
    void merge(const std::shared_ptr<Table>& table);
    // Back to a new merger.
    void clear();
    // The largest distance of a repeat of the key from its kept row; -1 for
    // a key without repeats or not held.
    double largest_shift(const Key& key) const;

    static constexpr double kConflictDistance = 3.0;
    static constexpr size_t kPrintedConflicts = 9;

    std::shared_ptr<Table> m_merged;
    std::map<Key, int64_t> m_rowByKey;
    // One entry per repeat, and per conflicting repeat.
    std::vector<Key> m_repeats;
    std::vector<Key> m_conflicts;
    // The largest distance of any repeat from its kept row, by row of
    // `m_merged`; -1 for a row without repeats.
    std::vector<double> m_largestShift;
    // Rows of `m_merged` whose record ID an earlier row holds.
    int64_t m_repeatedIDs = 0;

private:
    std::unordered_set<int64_t> m_ids;
};

}  // namespace Tarnwick
