// Column exchange between tables: geometry by (line, point, index), an edited
// column by record ID, the column objects a model table shares with its
// merge table, and the memory of shared columns.
#include "data/Shared/table.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <tuple>

namespace Tarnwick {

namespace {

// The Table's reports name its own source.
const char* kSource = "data/Shared/table";

}  // namespace

// Rebuilds the look-up from scratch, so rows changed or removed since the last build leave no
// entry behind. When one of the three key columns is absent the map stays empty and every look-up
// misses. Rows that repeat a (line, point, index) triple overwrite each other: if rows 4 and 9
// share one, the map answers 9.
void Table::prepMapLinePointIndex() const
{
    m_mapLinePointIndex.clear();
    const int32_t line = column_index(Hdr::LineNumber, -1);
    const int32_t point = column_index(Hdr::PointNumber, -1);
    const int32_t index = column_index(Hdr::PointIndex, -1);
    if (line < 0 || point < 0 || index < 0) return;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r)
        m_mapLinePointIndex[std::make_tuple(getInt64(r, line), getInt64(r, point), getInt64(r, index))] =
            static_cast<int64_t>(r);
}

// Builds the map on demand, when it is empty; a filled map is used as it stands. After the key
// columns change, prepMapLinePointIndex() has to run again before the answers follow them.
int64_t Table::row_of_line_point_index(int64_t lineNumber, int64_t pointNumber, int64_t pointIndex) const
{
    if (m_mapLinePointIndex.empty()) prepMapLinePointIndex();
    const auto it = m_mapLinePointIndex.find(std::make_tuple(lineNumber, pointNumber, pointIndex));
    return it == m_mapLinePointIndex.end() ? 0 : it->second;
}

// Pairs rows by their keys rather than by position, so the two tables may differ in length and
// order. Rows without a partner keep their values, and a geometry column is touched only when both
// tables already have it.
void Table::update_geometry_using_other_table(const std::shared_ptr<const Table>& other)
{
    if (!other || other.get() == this || other->m_rowCount == 0) return;
    const Table& o = *other;
    if (!o.column_exists(Hdr::LineNumber) || !o.column_exists(Hdr::PointNumber) || !o.column_exists(Hdr::PointIndex))
        return;
    // Rebuilt here even if the other table already has a map, so the match reflects its present
    // rows.
    o.prepMapLinePointIndex();
    const int32_t line = column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t index = column_add(Hdr::PointIndex, ColumnType::Int32);
    const auto rows = static_cast<uint64_t>(m_rowCount);

    // The matching row of the other table for each of ours, -1 for none.
    std::vector<int64_t> match(rows, -1);
    for (uint64_t r = 0; r < rows; ++r) {
        const auto it = o.m_mapLinePointIndex.find(
            std::make_tuple(int64_t(getInt32(r, line)), int64_t(getInt32(r, point)), int64_t(getInt32(r, index))));
        if (it != o.m_mapLinePointIndex.end()) match[r] = it->second;
    }

    const char* columns[] = {Hdr::Polarity, Hdr::Easting, Hdr::Northing,  Hdr::Elevation,
                             Hdr::Depth,    Hdr::WaterBottom, Hdr::WaterDepth};
    for (const char* name : columns) {
        // This test comes before column_add, so the update never gives this table a geometry
        // column it did not have.
        if (!column_exists(name) || !o.column_exists(name)) continue;
        // Polarity is compared and copied as a whole number, exactly; the other columns are
        // doubles with a tolerance.
        const bool polarity = std::string(name) == Hdr::Polarity;
        const int32_t mine = column_add(name, polarity ? ColumnType::Int32 : ColumnType::Double);
        const int32_t theirs = o.column_grown(name, polarity ? ColumnType::Int32 : ColumnType::Double);
        int64_t edits = 0;
        for (uint64_t r = 0; r < rows; ++r) {
            if (match[r] < 0) continue;
            const auto from = static_cast<uint64_t>(match[r]);
            if (polarity) {
                const int32_t value = o.getInt32(from, theirs);
                if (value == getInt32(r, mine)) continue;
                putInt32(r, mine, value);
            } else {
                const double value = o.getDouble(from, theirs);
                // Differences up to 0.01 are left alone and not counted: 100.005 does not replace
                // 100.0, while 100.02 does. The negated test also skips a NaN on either side,
                // because a comparison with NaN is false.
                if (!(std::fabs(value - getDouble(r, mine)) > 0.01)) continue;
                putDouble(r, mine, value);
            }
            ++edits;
        }
        if (edits > 0)
            std::cout << "Table::update_geometry_using_other_table " << " s " << name << " num_edit " << edits
                      << std::endl;
    }
}

// Copies the named column from the source row with the same record ID and answers how many cells
// changed. Rows whose ID the source lacks keep their value. A result of 0 can mean no source,
// refused IDs or simply no difference.
int64_t Table::column_merge_by_id(const std::shared_ptr<const Table>& source, const std::string& name)
{
    if (!source) return 0;
    const Table& s = *source;
    const bool killed = string_equal_nocase(name, Hdr::Killed);
    // Both tables may come from outside (an edited or imported table): repeated
    // IDs refuse the merge instead of ending the process.
    const auto ready = [](const Table& t) {
        // The map holds one entry per distinct ID, so its size equals the row count only when no
        // ID repeats. With 10 rows and one repeated ID it holds 9, and the table is not ready even
        // after a rebuild.
        if (t.m_mapID.size() != static_cast<uint64_t>(t.m_rowCount)) t.prepMapIDForLookup();
        return t.m_mapID.size() == static_cast<uint64_t>(t.m_rowCount);
    };
    const bool mineReady = ready(*this);
    // A table merged with itself is prepared once, and that answer serves for both sides.
    const bool theirsReady = source.get() == this ? mineReady : ready(s);
    if (!mineReady || !theirsReady) {
        VELMORA_REPORT("cannot prep id");
        return 0;
    }
    const int32_t idCol = column_add(id_column_name(), ColumnType::Int64);
    const int32_t type = s.column_type_of(name);
    const int32_t from = s.column_grown(name, type);
    // The target column is asked for with the source's type, so both sides are read and written
    // the same way below.
    const int32_t to = column_add(name, type);
    // Integer columns go through int64, since a double holds whole numbers exactly only up to
    // 2^53.
    const bool whole = type == ColumnType::Int32 || type == ColumnType::Int16 || type == ColumnType::Int64;

    int64_t changed = 0;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t i = 0; i < rows; ++i) {
        const int64_t found = s.rowOfID(getInt64(i, idCol));
        if (found == kNoRow) continue;
        const auto r = static_cast<uint64_t>(found);
        if (whole) {
            int64_t u = s.getInt64(r, from);
            // The killed flag is stored as 0 or 1 whatever the source holds. The old value is
            // compared as it stands, so a 5 on both sides becomes 1 here and counts as a change.
            if (killed) u = u != 0 ? 1 : 0;
            const int64_t v = getInt64(i, to);
            putInt64(i, to, u);
            if (u != v) ++changed;
        } else {
            const double u = s.getDouble(r, from);
            const double v = getDouble(i, to);
            putDouble(i, to, u);
            // The value is written in any case; the tolerance decides only whether it counts as
            // changed. A step from 2.000 to 2.005 is stored but not counted.
            if (std::fabs(u - v) > 0.01) ++changed;
        }
    }
    return changed;
}

// Forwards to the overload below; the ColumnShare tag tells the two apart, as their other
// parameters differ only in const.
void Table::replace_model_columns(const std::string& prefix, const std::shared_ptr<Table>& mergeTable)
{
    replace_model_columns(prefix, mergeTable, ColumnShare());
}

// Makes this table hold the merge table's own column objects in place of copies, so a cell written
// through one table is seen through the other. Columns only this table has stay. All checks come
// before the first replacement, so a refused call leaves the table as it was.
void Table::replace_model_columns(const std::string& prefix, const std::shared_ptr<const Table>& mergeTable, ColumnShare)
{
    if (!mergeTable || mergeTable.get() == this || m_rowCount == 0) return;
    const Table& m = *mergeTable;
    const char* kError = "Table::replace_model_columns ERROR =======> ";
    // A shared column is addressed by row number in both tables, so the rows must agree in count
    // and, as checked next, in order.
    if (m_rowCount != m.m_rowCount) {
        std::cout << kError << " prefix " << prefix << " row_count() " << m_rowCount << " merge_table->row_count() "
                  << m.m_rowCount << std::endl;
        return;
    }
    const std::string idName = id_column_name();
    if (column_exists(idName) && m.column_exists(idName)) {
        const int32_t mine = column_index(idName, -1);
        const int32_t theirs = m.column_index(idName, -1);
        int64_t bad = 0;
        for (uint64_t r = 0; r < static_cast<uint64_t>(m_rowCount); ++r) {
            // Whole IDs: 32-bit views of two IDs can agree.
            const int64_t id1 = getInt64(r, mine);
            const int64_t id2 = m.getInt64(r, theirs);
            if (id1 == id2) continue;
            // Prints the first five mismatches only; the total follows after the loop.
            if (bad < 5) std::cout << kError << " r " << r << " id1 " << id1 << " id2 " << id2 << std::endl;
            ++bad;
        }
        if (bad > 0) {
            std::cout << kError << " num_bad_id " << bad << " prefix " << prefix << std::endl;
            return;
        }
    } else {
        std::cout << kError << " colnameid " << idName << " prefix " << prefix << std::endl;
    }

    // Names are matched as column look-ups match them, ignoring letter case,
    // so that no stale column of this table can hide a shared one.
    int64_t added = 0;
    int64_t replaced = 0;
    for (const auto& column : m.m_columns) {
        bool named = false;
        for (auto& own : m_columns) {
            if (!string_equal_nocase(own->m_name, column->m_name)) continue;
            named = true;
            // A column that is already shared is passed over, so a repeated call replaces nothing.
            if (own != column) {
                own = column;
                ++replaced;
            }
        }
        if (!named) {
            m_columns.push_back(column);
            ++added;
        }
    }
    // Checks that each merge column is the object now held under its name. It fails, for example,
    // when the merge table has both "X" and "x": the second takes the place of the first, which
    // then no longer matches.
    int64_t badPointers = 0;
    for (const auto& column : m.m_columns)
        for (const auto& own : m_columns)
            if (string_equal_nocase(own->m_name, column->m_name) && own != column) ++badPointers;
    if (badPointers > 0) {
        std::cout << "Table::replace_model_columns  " <<  << static_cast<const void*>(this) <<  << prefix
                  <<  << m_name << " column_count() " << column_count() << " merge_table->column_count() "
                  << m.column_count() << std::endl;
        std::cout << "Table::replace_model_columns " << " num_add " << added << " num_replace " << replaced
                  << " num_bad_ptr " << badPointers << std::endl;
    }
}

// Adds this table's columns to maps the caller may pass on from table to table. emplace keeps the
// first entry, so a column object shared by several tables is counted once in byObject, and byName
// keeps the size of the first column met under a name. The keys of byObject also keep those
// columns alive as long as the map lives.
void Table::column_memory(std::map<std::shared_ptr<IColumn>, int64_t>& byObject,
                          std::map<std::string, int64_t>& byName) const
{
    for (const auto& column : m_columns) {
        const auto bytes = static_cast<int64_t>(column->memory_bytes());
        byObject.emplace(column, bytes);
        byName.emplace(column->m_name, bytes);
    }
}

// Counts shared columns in full, so adding up this figure over tables that share columns counts
// them more than once; column_memory() is the way to a total without repeats.
uint64_t Table::memory_bytes() const
{
    uint64_t bytes = 0;
    for (const auto& column : m_columns)
        if (column) bytes += column->memory_bytes();
    return bytes;
}

}  // namespace Tarnwick
