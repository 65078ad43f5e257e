/*
 * Merges in two passes: the first decides from the keys alone which source rows are new, the
 * second copies those rows column by column. The map from key to merged row ties the passes
 * together and carries over from one call to the next, as do the shift list, which runs parallel
 * to the merged rows, and the set of IDs seen. Rows of the merged table must therefore not be
 * removed or reordered between merges. The order of the calls matters, because the earliest row of
 * a key is the one kept.
 */
#include "data/Shared/table_merge_geometry.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

// Everything goes together, since the map and the shift list refer to rows of the merged table. A
// caller still holding that table keeps it; the next merge builds a new one and takes its columns
// from the table it is given.
void Table_Merge_Geometry::clear()
{
    m_merged.reset();
    m_rowByKey.clear();
    m_repeats.clear();
    m_conflicts.clear();
    m_largestShift.clear();
    m_repeatedIDs = 0;
    m_ids.clear();
}

double Table_Merge_Geometry::largest_shift(const Key& key) const
{
    const auto found = m_rowByKey.find(key);
    if (found == m_rowByKey.end() || found->second < 0 ||
        static_cast<size_t>(found->second) >= m_largestShift.size())
        return -1.0;
    return m_largestShift[static_cast<size_t>(found->second)];
}

void Table_Merge_Geometry::merge(const std::shared_ptr<Table>& table)
{
    if (!table) return;
    Table& t = *table;
    if (!m_merged) {
        m_merged = std::make_shared<Table>(t.m_name, 0);
        for (int32_t c = 0; c < t.column_count(); ++c) m_merged->column_add(t.column_name(c), t.column_type(c));
    }
    Table& m = *m_merged;
    // Added before the pairs are collected, so both coordinates are among the copied columns even
    // when the first table came without them.
    const int32_t mergedEasting = m.column_add(Hdr::Easting, ColumnType::Double);
    const int32_t mergedNorthing = m.column_add(Hdr::Northing, ColumnType::Double);
    const int32_t easting = t.column_add(Hdr::Easting, ColumnType::Double);
    const int32_t northing = t.column_add(Hdr::Northing, ColumnType::Double);
    const int32_t line = t.column_add(Hdr::LineNumber, ColumnType::Int64);
    const int32_t point = t.column_add(Hdr::PointNumber, ColumnType::Int64);
    const int32_t index = t.column_add(Hdr::PointIndex, ColumnType::Int64);

    // The merged columns this table also has, with its column of each.
    struct Pair {
        int32_t merged;
        int32_t source;
        int32_t type;
    };
    std::vector<Pair> pairs;
    for (int32_t c = 0; c < m.column_count(); ++c) {
        const std::string name = m.column_name(c);
        // A merged column this table lacks gets no pair, so its cells in the new rows are not
        // written below. Columns only this table has are never looked at and do not reach the
        // result.
        if (!t.column_exists(name)) continue;
        const int32_t type = m.column_type(c);
        pairs.push_back({c, t.column_add(name, type), type});
    }
    const int32_t mergedID = m.column_index(m.id_column_name(), -1);
    int64_t repeatedIDs = 0;

    // First the keys: a new key takes the next row of the merged table (the
    // rows are filled afterwards, column by column), a repeat is measured
    // against its kept row, which may be one of this table's new rows.
    IColumn& lineColumn = *t.column_at(line);
    IColumn& pointColumn = *t.column_at(point);
    IColumn& indexColumn = *t.column_at(index);
    IColumn& eastColumn = *t.column_at(easting);
    IColumn& northColumn = *t.column_at(northing);
    const int64_t firstNew = m.row_count();
    int64_t next = firstNew;
    const auto rows = static_cast<size_t>(std::max<int64_t>(0, t.row_count()));
    // Room for every row of the table as a new row.
    m_largestShift.resize(static_cast<size_t>(firstNew) + rows, -1.0);
    // Source row of each new point, in merged order: `sources[k]` belongs to merged row `firstNew
    // + k`.
    std::vector<uint64_t> sources;
    auto hint = m_rowByKey.end();
    // Until a first key is placed the hint is the end of the map, which must be neither read nor
    // advanced.
    bool haveHint = false;
    sources.reserve(rows);
    for (int64_t r = 0; r < t.row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        const Key key{lineColumn.getInt64(row), pointColumn.getInt64(row), indexColumn.getInt64(row)};
        // Geometry tables mostly come sorted by line and point: the key is
        // looked for next to the previous one before the whole map is
        // searched.
        auto found = m_rowByKey.end();
        bool inserted = false;
        bool placed = false;
        if (haveHint) {
            const auto after = std::next(hint);
            // With (10,1,0) and (10,3,0) in the map and the hint on the first, (10,2,0) goes
            // between them and (10,3,0) matches the neighbour. (10,7,0) lies past the neighbour
            // and (9,5,0) before the hint, so both go to the full search.
            if (hint->first < key) {
                if (after == m_rowByKey.end() || key < after->first) {
                    found = m_rowByKey.emplace_hint(after, key, next);
                    inserted = placed = true;
                } else if (after->first == key) {
                    found = after;
                    placed = true;
                }
            } else if (hint->first == key) {
                found = hint;
                placed = true;
            }
        }
        // For a key already held, try_emplace leaves its row number alone and returns the existing
        // entry with `inserted` false, so the first row stays the kept one.
        if (!placed) std::tie(found, inserted) = m_rowByKey.try_emplace(key, next);
        hint = found;
        haveHint = true;
        if (inserted) {
            sources.push_back(row);
            ++next;
            continue;
        }
        m_repeats.push_back(key);
        const int64_t kept = found->second;
        double keptEast = 0.0, keptNorth = 0.0;
        // This row was assigned during this call and is not in the merged table yet, so its
        // position is read from the source. With `firstNew` 100 and `kept` 102, that is
        // `sources[2]`.
        if (kept >= firstNew) {
            const uint64_t source = sources[static_cast<size_t>(kept - firstNew)];
            keptEast = eastColumn.getDouble(source);
            keptNorth = northColumn.getDouble(source);
        } else {
            keptEast = m.getDouble(static_cast<uint64_t>(kept), mergedEasting);
            keptNorth = m.getDouble(static_cast<uint64_t>(kept), mergedNorthing);
        }
        const double de = keptEast - eastColumn.getDouble(row);
        const double dn = keptNorth - northColumn.getDouble(row);
        const double d = std::sqrt(de * de + dn * dn);
        // A distance in plan only; elevation plays no part. Offsets of 3 and 4 give 5, a conflict,
        // while exactly 3 is not. A NaN distance fails this test and also leaves the largest shift
        // below unchanged.
        if (d > kConflictDistance) {
            m_conflicts.push_back(key);
            if (m_conflicts.size() <= kPrintedConflicts)
                std::cout << "Table_Merge_Geometry::merge  dist " << d << " line " << std::get<0>(key) << " point "
                          << std::get<1>(key) << " index " << std::get<2>(key) << std::endl;
        }
        double& largest = m_largestShift[static_cast<size_t>(kept)];
        // The entry starts at -1, so a repeat at exactly the same place raises it to 0 and can be
        // told from a row without repeats.
        largest = std::max(largest, d);
    }

    // Drops the room that repeats did not use: 100 rows held and 50 read with 10 repeats make 150
    // entries, cut to 140, one for each merged row.
    m_largestShift.resize(static_cast<size_t>(next));

    // Then the new rows, one column at a time.
    m.set_row_count(next);
    for (const Pair& p : pairs) {
        IColumn& to = *m.column_at(p.merged);
        IColumn& from = *t.column_at(p.source);
        // Starts again for each column, so that all columns put the same source row on the same
        // merged row.
        uint64_t g = static_cast<uint64_t>(firstNew);
        if (p.type == ColumnType::Text) {
            for (const uint64_t r : sources) to.setString(g++, from.getString(r));
        } else if (p.type == ColumnType::Int32 || p.type == ColumnType::Int64) {
            // Integers travel as int64 rather than double, which would round values beyond 2^53.
            for (const uint64_t r : sources) to.setInt64(g++, from.getInt64(r));
        } else {
            for (const uint64_t r : sources) to.setDouble(g++, from.getDouble(r));
        }
    }
    // Must follow the copy, as it reads the IDs from the new merged rows. Repeats that were not
    // copied do not count here; three new rows with ID 7 count as two repeated IDs.
    if (mergedID >= 0) {
        IColumn& ids = *m.column_at(mergedID);
        m_ids.reserve(static_cast<size_t>(next));
        for (int64_t g = firstNew; g < next; ++g)
            if (!m_ids.insert(ids.getInt64(static_cast<uint64_t>(g))).second) ++repeatedIDs;
    }
    if (repeatedIDs > 0) {
        m_repeatedIDs += repeatedIDs;
        std::cout << "Table_Merge_Geometry::merge  repeated IDs " << repeatedIDs << " table " << t.m_name
                  << " repeated_total " << m_repeatedIDs << std::endl;
    }
}

}  // namespace Tarnwick
