// New tables made out of an existing one: copies, sub-tables, row selections
// by polygon or value range, and the sort by two key columns.
#include "data/Shared/table.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/radixsort.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/table";

// A new empty column of the type; the kinds a table holds in memory only.
std::shared_ptr<IColumn> newColumn(const std::string& name, int32_t type)
{
    switch (type) {
    case ColumnType::Int32:
    case ColumnType::Int16:
        return std::make_shared<Column_Int32>(name);
    case ColumnType::Int64:
        return std::make_shared<Column_Int64>(name);
    case ColumnType::Float:
    case ColumnType::FloatIBM:
        return std::make_shared<Column_Float>(name);
    case ColumnType::Text:
        return std::make_shared<Column_Text>(name);
    default:
        return std::make_shared<Column_Double>(name);
    }
}

// Moves one cell by the source column's kind: text as text (so that "A"
// stays "A"), integers as int64, reals as double. The destination column has
// the source's type, so the value arrives unchanged.
void copyCell(IColumn& to, uint64_t toRow, IColumn& from, uint64_t fromRow)
{
    switch (from.type()) {
    case ColumnType::Text:
        to.setString(toRow, from.getString(fromRow));
        break;
    case ColumnType::Int32:
    case ColumnType::Int64:
        to.setInt64(toRow, from.getInt64(fromRow));
        break;
    default:
        to.setDouble(toRow, from.getDouble(fromRow));
        break;
    }
}

// Pairs of (destination, source) columns that one row copy walks.
struct ColumnPairs {
    std::vector<IColumn*> to;
    std::vector<IColumn*> from;

    void add(IColumn* t, IColumn* f)
    {
        to.push_back(t);
        from.push_back(f);
    }
    void copyRow(uint64_t toRow, uint64_t fromRow) const
    {
        for (size_t k = 0; k < to.size(); ++k) copyCell(*to[k], toRow, *from[k], fromRow);
    }
};

// One row of the sort: its two keys and its source row.
// The sorted column `to` (new and empty) from `from` when both keep cells of
// type T and `from` holds every source row: cell j is source cell
// keys[j].row. False, with nothing done, otherwise.
template <typename T>
bool gatherCells(IColumn& to, IColumn& from, const std::vector<RadixItem>& keys, uint64_t rows)
{
    auto* target = dynamic_cast<Column_Numeric<T>*>(&to);
    auto* source = dynamic_cast<Column_Numeric<T>*>(&from);
    if (!target || !source || rows == 0 || source->row_count() < rows || target->row_count() != 0) return false;
    const T* cells = source->cells();
    std::unique_ptr<T[]> sorted(new T[rows]);
    for (uint64_t j = 0; j < rows; ++j) sorted[j] = cells[keys[j].row];
    target->adopt(sorted.release(), rows, rows);
    return true;
}

// Whether the list already holds the name, letter case ignored (a table
// answers both spellings with one column).
bool listed(const std::vector<std::string>& names, const std::string& name)
{
    for (const auto& n : names)
        if (string_equal_nocase(n, name)) return true;
    return false;
}

}  // namespace

std::shared_ptr<Table> Table::buffer() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto record = std::make_shared<Buffer>(100000);
    serialize(record);
    record->m_position = 0;
    return std::make_shared<Table>(record);
}

std::shared_ptr<Table> Table::copy_columns(const std::vector<std::string>& names) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto copy = std::make_shared<Table>(m_name, m_rowCount);
    std::vector<std::string> done;
    for (const auto& name : names) {
        if (listed(done, name)) continue;
        done.push_back(name);
        const int32_t type = column_type_of(name);
        IColumn& from = *m_columns[static_cast<size_t>(column_grown(name, type))];
        auto to = newColumn(name, type);
        copy->m_columns.push_back(to);
        for (uint64_t r = 0; r < static_cast<uint64_t>(m_rowCount); ++r) copyCell(*to, r, from, r);
    }
    return copy;
}

std::shared_ptr<const Table> Table::subset(const std::vector<std::string>& names) const
{
    return const_cast<Table*>(this)->subset(names);
}

std::shared_ptr<Table> Table::subset(const std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto shared = std::make_shared<Table>(m_name, m_rowCount);
    std::vector<std::string> done;
    for (const auto& name : names) {
        const int32_t i = column_index(name, -1);
        if (i < 0 || listed(done, name)) continue;
        done.push_back(name);
        shared->m_columns.push_back(m_columns[static_cast<size_t>(i)]);
    }
    return shared;
}

std::shared_ptr<Table> Table::empty_copy() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto empty = std::make_shared<Table>(m_name, 0);
    for (const auto& column : m_columns) empty->m_columns.push_back(newColumn(column->m_name, column->type()));
    return empty;
}

namespace {

std::vector<std::string> namesAmong(const Table& t, const std::set<std::string>& wanted)
{
    std::vector<std::string> names;
    for (int32_t c = 0; c < t.column_count(); ++c)
        if (wanted.count(t.column_name(c))) names.push_back(t.column_name(c));
    return names;
}

}  // namespace

std::shared_ptr<Table> Table::geometry_subtable() const
{
    static const std::set<std::string> kGeometry = {
        Hdr::ShotID,    Hdr::StationID,  Hdr::Polarity,   Hdr::Killed,      Hdr::Easting,
        Hdr::Northing,  Hdr::Elevation,  Hdr::Depth,      Hdr::WaterDepth,  Hdr::Uphole,
        Hdr::LineNumber, Hdr::PointNumber, Hdr::PointIndex};
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return copy_columns(namesAmong(*this, kGeometry));
}

std::shared_ptr<Table> Table::id_subtable() const
{
    static const std::set<std::string> kIdentifiers = {Hdr::ShotID,     Hdr::StationID,   Hdr::Killed,
                                                       Hdr::LineNumber, Hdr::PointNumber, Hdr::PointIndex};
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return copy_columns(namesAmong(*this, kIdentifiers));
}

std::shared_ptr<Table> Table::select_polygon(const std::shared_ptr<Polygon>& polygon, bool keepInside,
                                             bool keepOutside) const
{
    if (!polygon || polygon->pointCount() < 3) return buffer();
    // Every column of this table, in order, even two that differ only in
    // letter case.
    auto selected = std::make_shared<Table>(m_name, 0);
    ColumnPairs pairs;
    for (const auto& column : m_columns) {
        auto to = newColumn(column->m_name, column->type());
        selected->m_columns.push_back(to);
        pairs.add(to.get(), column.get());
    }
    const int32_t easting = column_grown(Hdr::Easting, ColumnType::Double);
    const int32_t northing = column_grown(Hdr::Northing, ColumnType::Double);
    for (uint64_t r = 0; r < static_cast<uint64_t>(m_rowCount); ++r) {
        const bool inside = polygon->isInside(getDouble(r, easting), getDouble(r, northing));
        if (!(inside ? keepInside : keepOutside)) continue;
        pairs.copyRow(static_cast<uint64_t>(selected->addRow()), r);
    }
    return selected;
}

std::shared_ptr<Table> Table::select_polygon_columns(const std::shared_ptr<Polygon>& polygon, bool keepInside,
                                                     bool keepOutside, const std::vector<std::string>& names) const
{
    if (!polygon || polygon->pointCount() < 3) return copy_columns(names);
    auto selected = std::make_shared<Table>(m_name, 0);
    ColumnPairs pairs;
    std::vector<std::string> done;
    for (const auto& name : names) {
        const int32_t i = column_index(name, -1);
        if (i < 0 || listed(done, name)) continue;
        done.push_back(name);
        IColumn* from = m_columns[static_cast<size_t>(i)].get();
        auto to = newColumn(from->m_name, from->type());
        selected->m_columns.push_back(to);
        pairs.add(to.get(), from);
    }
    const int32_t easting = column_grown(Hdr::Easting, ColumnType::Double);
    const int32_t northing = column_grown(Hdr::Northing, ColumnType::Double);
    for (uint64_t r = 0; r < static_cast<uint64_t>(m_rowCount); ++r) {
        const bool inside = polygon->isInside(getDouble(r, easting), getDouble(r, northing));
        if (!(inside ? keepInside : keepOutside)) continue;
        pairs.copyRow(static_cast<uint64_t>(selected->addRow()), r);
    }
    return selected;
}

std::shared_ptr<Table> Table::select_rows(const std::string& name, double low, double high) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto selected = empty_copy();
    const int32_t c = column_index(name, -1);
    if (c < 0) return selected;
    ColumnPairs pairs;
    for (size_t k = 0; k < m_columns.size(); ++k) pairs.add(selected->m_columns[k].get(), m_columns[k].get());
    for (uint64_t r = 0; r < static_cast<uint64_t>(m_rowCount); ++r) {
        const double v = getDouble(r, c);
        if (!(low <= v && v <= high)) continue;
        pairs.copyRow(static_cast<uint64_t>(selected->addRow()), r);
    }
    return selected;
}

std::shared_ptr<Table> Table::select_row_list(const std::vector<int64_t>& rows) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto selected = empty_copy();
    ColumnPairs pairs;
    for (size_t k = 0; k < m_columns.size(); ++k) pairs.add(selected->m_columns[k].get(), m_columns[k].get());
    for (const int64_t r : rows) {
        if (r < 0 || r >= m_rowCount) continue;
        pairs.copyRow(static_cast<uint64_t>(selected->addRow()), static_cast<uint64_t>(r));
    }
    return selected;
}

std::shared_ptr<Table> Table::sort(const std::string& primary, const std::string& secondary,
                                   const std::vector<std::string>& carry) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t p = column_index(primary, -1);
    const int32_t s = column_index(secondary, -1);
    if (p < 0 || s < 0) {
        VELMORA_REPORT("sort columns not present");
        return buffer();
    }

    // (primary, secondary) compared in that order, the source row last:
    // equal keys keep their source order, whatever the values (negative,
    // fractional, killed rows with far-off values). Two stable passes, by
    // the secondary key and then by the primary one, starting from the
    // source order.
    const auto rows = static_cast<uint64_t>(m_rowCount);
    IColumn& pc = *m_columns[static_cast<size_t>(p)];
    IColumn& sc = *m_columns[static_cast<size_t>(s)];
    std::vector<uint64_t> primaryKeys(rows);
    std::vector<RadixItem> keys(rows);
    std::vector<RadixItem> scratch;
    for (uint64_t r = 0; r < rows; ++r) {
        primaryKeys[r] = radix_key(pc.getDouble(r));
        keys[r] = {radix_key(sc.getDouble(r)), r};
    }
    radix_sort_stable(keys, scratch);
    for (auto& key : keys) key.key = primaryKeys[key.row];
    radix_sort_stable(keys, scratch);
    std::vector<uint64_t>().swap(primaryKeys);
    std::vector<RadixItem>().swap(scratch);

    auto sorted = std::make_shared<Table>(m_name, m_rowCount);
    ColumnPairs pairs;
    const auto take = [&](IColumn* from) {
        auto to = newColumn(from->m_name, from->type());
        sorted->m_columns.push_back(to);
        pairs.add(to.get(), from);
    };
    if (!carry.empty()) {
        std::vector<std::string> done;
        for (const auto& name : carry) {
            if (listed(done, name)) continue;
            done.push_back(name);
            take(m_columns[static_cast<size_t>(column_grown(name, ColumnType::Double))].get());
        }
    } else {
        for (const auto& column : m_columns) take(column.get());
    }
    // Numeric columns of one cell type whose source holds every row: a
    // gather of the cells, column by column (the values arrive unchanged,
    // as through the row copy). The others: filled from the last row
    // first, so that every column grows once.
    ColumnPairs byRow;
    for (size_t k = 0; k < pairs.to.size(); ++k)
        if (!gatherCells<double>(*pairs.to[k], *pairs.from[k], keys, rows) &&
            !gatherCells<float>(*pairs.to[k], *pairs.from[k], keys, rows) &&
            !gatherCells<int32_t>(*pairs.to[k], *pairs.from[k], keys, rows) &&
            !gatherCells<int64_t>(*pairs.to[k], *pairs.from[k], keys, rows))
            byRow.add(pairs.to[k], pairs.from[k]);
    for (uint64_t j = rows; j-- > 0;) byRow.copyRow(j, keys[j].row);

    // The ID map of stored data may meet repeated IDs: the look-up rebuild
    // names them without ending the process.
    if (sorted->column_exists(sorted->id_column_name())) sorted->prepMapIDForLookup();
    return sorted;
}

}  // namespace Tarnwick
