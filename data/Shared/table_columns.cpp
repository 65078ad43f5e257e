// Whole-column operations of Table: filling, ranges, type conversions, memory
// figures, the comma-separated text form, and the column arrays through which
// numerical code and the table folders exchange whole columns.
#include "data/Shared/table.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace Tarnwick {

namespace {

// The coordinate columns the float conversion keeps as doubles.
bool isCoordinateColumn(const std::string& name)
{
    // These names stay doubles because a float has too few digits for map coordinates: between
    // 4194304 and 8388608 neighbouring floats lie 0.5 apart, so 5000000.3 would come back as
    // 5000000.5. The names are compared letter for letter.
    static const std::set<std::string> kKept = {Hdr::Easting,   Hdr::Easting_Initial,   Hdr::Northing,
                                                Hdr::Northing_Initial, Hdr::Elevation, Hdr::Elevation_Initial};
    return kKept.count(name) != 0;
}

// These three names are also in the set above, so the float conversion leaves them as doubles and
// the integer conversion still finds them, whichever of the two runs first.
bool isInitialColumn(const std::string& name)
{
    return name == Hdr::Easting_Initial || name == Hdr::Northing_Initial || name == Hdr::Elevation_Initial;
}

// Array kinds: element type, the column type they are looked up with, and
// the typed cell access of the table.
template <typename A>
struct ArrayKind;
// The general template has no body, so using an array type without a specialization here stops at
// compile time. Each specialization keeps the column type and the typed accessors together, which
// lets the two copy functions below serve four element types.
template <>
struct ArrayKind<Array_Float_1D> {
    static constexpr int32_t kType = ColumnType::Float;
    static float get(Table& t, uint64_t r, int32_t c) { return t.getFloat(r, c); }
    static void put(Table& t, uint64_t r, int32_t c, float v) { t.putFloat(r, c, v); }
};
template <>
struct ArrayKind<Array_Double_1D> {
    static constexpr int32_t kType = ColumnType::Double;
    static double get(Table& t, uint64_t r, int32_t c) { return t.getDouble(r, c); }
    static void put(Table& t, uint64_t r, int32_t c, double v) { t.putDouble(r, c, v); }
};
template <>
struct ArrayKind<Array_I32_1D> {
    static constexpr int32_t kType = ColumnType::Int32;
    static int32_t get(Table& t, uint64_t r, int32_t c) { return t.getInt32(r, c); }
    static void put(Table& t, uint64_t r, int32_t c, int32_t v) { t.putInt32(r, c, v); }
};
template <>
struct ArrayKind<Array_I64_1D> {
    static constexpr int32_t kType = ColumnType::Int64;
    static int64_t get(Table& t, uint64_t r, int32_t c) { return t.getInt64(r, c); }
    static void put(Table& t, uint64_t r, int32_t c, int64_t v) { t.putInt64(r, c, v); }
};

// Fills `array` (made anew, and stored in the cache, when it is missing or
// of another length than the row count) from the column.
template <typename A>
std::shared_ptr<A> columnToArray(Table& table, const std::string& name, std::map<std::string, std::shared_ptr<A>>& cache,
                                 bool alwaysNew)
{
    const auto rows = static_cast<uint64_t>(table.row_count());
    // A reference to the map entry, so the assignment below also stores the new array in the
    // cache. A name asked for the first time gets an empty entry here, which the next line fills.
    std::shared_ptr<A>& cached = cache[name];
    // A cached array of the right length is written over in place: a caller still holding it from
    // an earlier call sees the new values. With `alwaysNew` the entry is replaced instead, and an
    // array handed out before keeps its contents.
    if (alwaysNew || !cached || cached->length != rows) cached = std::make_shared<A>(rows);
    const int32_t col = table.column_add(name, ArrayKind<A>::kType);
    for (uint64_t r = 0; r < rows; ++r) cached->m_data[r] = ArrayKind<A>::get(table, r, col);
    // The cells were written directly into `m_data`, so a minimum and maximum worked out for the
    // earlier contents no longer hold.
    cached->minmax_stale = true;
    return cached;
}

// The way back from columnToArray. The array's length decides how many rows are written, not the
// row count: an array of 5 in a table of 8 rows writes rows 0 to 4 and leaves 5 to 7 as they were.
// A null array changes nothing.
template <typename A>
void arrayToColumn(Table& table, const std::string& name, const std::shared_ptr<A>& array)
{
    if (!array) return;
    std::lock_guard<std::recursive_mutex> lock(table.m_mutex);
    // The row count only grows here, and before the cells are written, so that every element of
    // the array falls on a row of the table.
    if (static_cast<int64_t>(array->length) > table.m_rowCount) table.m_rowCount = static_cast<int64_t>(array->length);
    const int32_t col = table.column_add(name, ArrayKind<A>::kType);
    for (uint64_t i = 0; i < array->length; ++i) ArrayKind<A>::put(table, i, col, array->m_data[i]);
}

}  // namespace

// ---- filling ---------------------------------------------------------------

void Table::column_set_double(const std::string& name, double value)
{
    // The column is asked for before the loop, so it is requested even when the table has no rows.
    // The row count itself is not changed by filling.
    const int32_t c = column_add(name, ColumnType::Double);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putDouble(r, c, value);
}

void Table::column_set_float(const std::string& name, float value)
{
    const int32_t c = column_add(name, ColumnType::Float);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putFloat(r, c, value);
}

// ---- statistics ----------------------------------------------------------------

std::shared_ptr<Bounds> Table::column_range(const std::string& name, bool skipKilled)
{
    auto range = std::make_shared<Bounds>();
    const int32_t c = column_index(name, -1);
    // A missing column is reported on standard output and gives a Bounds that no value has
    // updated, not a null pointer.
    if (c < 0) {
        std::cout << "Table::column_range ERROR no column " << name << std::endl;
        return range;
    }
    // With `skipKilled` off, or in a table without a Killed column, the index is -1 and every row
    // counts. Otherwise any non-zero flag leaves the row out.
    const int32_t killed = skipKilled ? column_index(Hdr::Killed, -1) : -1;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) {
        if (killed >= 0 && getInt32(r, killed) != 0) continue;
        range->update(getDouble(r, c));
    }
    return range;
}

// ---- type conversions ----------------------------------------------------------

namespace {

// Takes out the double columns the predicate picks (last column first) and
// re-adds each at the end with `type`, converting every cell.
template <typename Pick, typename Convert>
std::vector<std::string> reAddColumns(Table& table, int32_t type, Pick pick, Convert convert)
{
    std::vector<std::shared_ptr<IColumn>> taken;
    // Going from the last column down keeps the indexes still to be visited valid, since an erase
    // only moves the columns behind it. It also reverses the order: with Easting, A and B, where A
    // and B are picked, the table ends up as Easting, B, A and the returned names are B, A.
    for (int32_t i = table.column_count() - 1; i >= 0; --i) {
        const auto& column = table.m_columns[static_cast<size_t>(i)];
        if (column->type() == ColumnType::Double && pick(column->m_name)) {
            // This copy of the pointer must come before the erase: it keeps the old cells alive
            // for the conversion below, and `column` no longer refers to this entry afterwards.
            taken.push_back(column);
            table.m_columns.erase(table.m_columns.begin() + i);
        }
    }
    std::vector<std::string> names;
    const auto rows = static_cast<uint64_t>(table.row_count());
    for (const auto& old : taken) {
        // The old column has already left the table, so its name is free for a column of the new
        // type. Column indexes taken before the conversion may no longer fit.
        const int32_t c = table.column_add(old->m_name, type);
        for (uint64_t r = 0; r < rows; ++r) convert(table, r, c, old->getDouble(r));
        names.push_back(old->m_name);
    }
    return names;
}

}  // namespace

// Returns the names of the columns it changed. Only double columns are picked, so a second call in
// a row finds nothing left to convert and returns an empty list.
std::vector<std::string> Table::convert_double_to_float()
{
    return reAddColumns(
        *this, ColumnType::Float, [](const std::string& name) { return !isCoordinateColumn(name); },
        [](Table& t, uint64_t r, int32_t c, double v) { t.putFloat(r, c, static_cast<float>(v)); });
}

// Picks an initial coordinate column only while it is still a double; one that already has another
// type stays in its place and is not named in the result.
std::vector<std::string> Table::convert_initial_fields_to_int()
{
    return reAddColumns(*this, ColumnType::Int32, isInitialColumn, [](Table& t, uint64_t r, int32_t c, double v) {
        t.putInt32(r, c, static_cast<int32_t>(std::trunc(v + 0.5)));
    });
}

// Adds to the caller's maps without clearing them, so one pair of maps can be passed through
// several tables to get a common total.
void Table::column_memory_add(std::map<std::shared_ptr<IColumn>, int64_t>& byColumn,
                              std::map<std::string, int64_t>& byName) const
{
    for (const auto& column : m_columns) {
        // Tables made by `subset` share their column objects. The pointer is the key, so a shared
        // column counts once, while separate columns of the same name add up in `byName`: two of
        // 800 bytes give 1600.
        if (byColumn.count(column)) continue;
        const auto bytes = static_cast<int64_t>(column->memory_bytes());
        byColumn[column] = bytes;
        byName[column->m_name] += bytes;
    }
}

bool Table::exportCSV(const std::shared_ptr<Table>& table, const std::string& path)
{
    if (!table) return false;
    std::vector<std::string> lines;
    std::string header;
    for (int32_t c = 0; c < table->column_count(); ++c) {
        if (c) header += ",";
        header += table->column_name(c);
    }
    lines.push_back(header);
    // Without an InsideGrid column the index is -1 and every row is written.
    const int32_t inside = table->column_index("InsideGrid", -1);
    const auto rows = static_cast<uint64_t>(table->row_count());
    for (uint64_t r = 0; r < rows; ++r) {
        // Written as a negated comparison so that a NaN is left out too: 1 is kept, 0 and 0.5 are
        // not.
        if (inside >= 0 && !(table->getDouble(r, inside) > 0.5)) continue;
        std::string line;
        for (int32_t c = 0; c < table->column_count(); ++c) {
            if (c) line += ",";
            line += table->getString(r, c);
        }
        lines.push_back(line);
    }
    // The whole text is built in memory first and saved in one call, whose result is the return
    // value. A table without rows still gives the header line.
    return VelmoraFileSystem::instance().text_save(path, lines);
}

// ---- column arrays ----------------------------------------------------------------

std::shared_ptr<Array_Float_1D> Table::column_array_float(const std::string& name)
{
    // While the row count stays the same, repeated calls return the same array object, refilled
    // from the column; changes made to the array are lost unless column_from_array_float writes
    // them back first.
    return columnToArray(*this, name, m_arrayCacheFloat, false);
}

std::shared_ptr<Array_Double_1D> Table::column_array_double(const std::string& name)
{
    return columnToArray(*this, name, m_arrayCacheDouble, false);
}

std::shared_ptr<Array_I32_1D> Table::column_array_int32(const std::string& name)
{
    // Unlike the other three kinds, each call makes a new array, so one obtained earlier is not
    // overwritten by a later call.
    return columnToArray(*this, name, m_arrayCacheInt32, true);
}

std::shared_ptr<Array_I64_1D> Table::column_array_int64(const std::string& name)
{
    return columnToArray(*this, name, m_arrayCacheInt64, false);
}

void Table::column_from_array_float(const std::string& name, const std::shared_ptr<Array_Float_1D>& array)
{
    arrayToColumn(*this, name, array);
}

void Table::column_from_array_double(const std::string& name, const std::shared_ptr<Array_Double_1D>& array)
{
    arrayToColumn(*this, name, array);
}

void Table::column_from_array_int32(const std::string& name, const std::shared_ptr<Array_I32_1D>& array)
{
    arrayToColumn(*this, name, array);
}

void Table::column_from_array_int64(const std::string& name, const std::shared_ptr<Array_I64_1D>& array)
{
    arrayToColumn(*this, name, array);
}

}  // namespace Tarnwick
