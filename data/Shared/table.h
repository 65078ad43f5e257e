#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;
class RootPath;
class Array_Bool_1D;
class Array_I32_1D;
class Array_I64_1D;
class Array_Float_1D;
class Array_Double_1D;
class Bounds;
class Gather;
class Polygon;
struct RadixItem;

// Type codes of table columns, as `IColumn::type` answers them and as the
// table record stores them in front of each column. Int16 and FloatIBM are
// accepted by `Table::column_add` only, which makes them Int32 and Float.
namespace ColumnType {
inline constexpr int32_t Int32 = 1;
inline constexpr int32_t Int16 = 2;
inline constexpr int32_t Int64 = 3;
inline constexpr int32_t Float = 4;
inline constexpr int32_t FloatIBM = 5;
inline constexpr int32_t Double = 6;
inline constexpr int32_t Text = 7;
}  // namespace ColumnType

// ============================================================================
// Columns
// ============================================================================

// A named, typed column of a table. Whatever its own cell type, a column
// answers every typed read and write, converting on the way, and grows when a
// row beyond its room is touched: reads grow it too, and raise the row count
// like writes. A numeric cell never written reads -999999; a text row made by
// growth holds "0". Columns check no rows and take no lock: the table decides
// both.
class ColumnKeeper;

class IColumn {
public:
    explicit IColumn(std::string name) : m_name(std::move(name)) {}
    virtual ~IColumn() = default;
    IColumn(const IColumn&) = delete;
    IColumn& operator=(const IColumn&) = delete;

    virtual uint64_t memory_bytes() const = 0;
    virtual uint64_t row_count() const = 0;
    virtual int32_t type() const = 0;
    virtual void setString(uint64_t row, const std::string& value) = 0;
    virtual std::string getString(uint64_t row) const = 0;
    virtual void setFloat(uint64_t row, float value) = 0;
    virtual float getFloat(uint64_t row) const = 0;
    virtual void setDouble(uint64_t row, double value) = 0;
    virtual double getDouble(uint64_t row) const = 0;
    virtual void setInt32(uint64_t row, int32_t value) = 0;
    virtual int32_t getInt32(uint64_t row) const = 0;
    virtual void setInt64(uint64_t row, int64_t value) = 0;
    virtual int64_t getInt64(uint64_t row) const = 0;
    // Appends the column's record at the buffer's cursor.
    virtual void serialize(const std::shared_ptr<Buffer>& buffer) const = 0;

    // False when the column was built from a record that could not be read
    // whole; what follows such a record in the buffer is not a column.
    bool record_ok() const { return m_recordOk; }

    static constexpr double kMissing = -999999.0;
    static constexpr int32_t kMissingInt = -999999;
    // Empty text read as a number.
    static constexpr int32_t kEmptyText = -9999;

    std::string m_name;

    // True when a keeper holds the column (Table::columns_keep).
    bool kept() const { return m_keeper != nullptr; }

protected:
    // False, after one report for the column, when a keeper holds it and
    // none of its edits is open: the write is not made.
    bool writable() const
    {
        return __builtin_expect(m_keeper == nullptr, 1) || writableKept();
    }

    bool m_recordOk = true;

private:
    friend class Table;
    bool writableKept() const;
    std::shared_ptr<const ColumnKeeper> m_keeper;
    mutable std::atomic<bool> m_refusalTold{false};
};

// The one owner of some columns of a table. While a keeper holds a column,
// its cells change, and it is dropped or renamed, only inside one of the
// keeper's edits; elsewhere the change is refused (one report a column) and
// nothing changes. Only Table::columns_keep makes a keeper, and it hands it
// to its caller alone, so no other code can open an edit: the owner's own
// functions are the only way to change those columns.
class ColumnKeeper {
public:
    // Open while it lives. Only `edit` makes one.
    class [[nodiscard]] Edit {
    public:
        ~Edit() { m_keeper.m_edits.fetch_sub(1); }
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;

    private:
        friend class ColumnKeeper;
        explicit Edit(const ColumnKeeper& keeper) : m_keeper(keeper) { m_keeper.m_edits.fetch_add(1); }
        const ColumnKeeper& m_keeper;
    };
    Edit edit() const { return Edit(*this); }
    bool editing() const { return m_edits.load() > 0; }
    // Whether `name` (letter case ignored) is one of the columns kept.
    bool keeps(const std::string& name) const;

private:
    friend class Table;
    explicit ColumnKeeper(std::vector<std::string> names) : m_names(std::move(names)) {}
    std::vector<std::string> m_names;
    mutable std::atomic<int> m_edits{0};
};

// Storage, growth and records shared by the four numeric kinds. Cells past the
// row count are allocated and hold -999999 until written.
template <typename T>
class Column_Numeric : public IColumn {
public:
    static constexpr uint64_t kInitialCapacity = 1000;
    static constexpr int32_t kVersion = 1001;
    static constexpr int32_t kVersionPerValue = 1000;

    uint64_t memory_bytes() const override { return m_capacity * sizeof(T); }
    uint64_t row_count() const override { return m_rowCount; }
    void serialize(const std::shared_ptr<Buffer>& buffer) const override;

    // Grows the allocation to n cells (nothing when n is not above the
    // capacity); new cells hold -999999. False, after a report, when the
    // memory cannot be had.
    bool reserve(uint64_t n) const;
    uint64_t capacity() const { return m_capacity; }
    // The allocated cells, `capacity()` of them.
    T* cells() { return m_cells.get(); }
    const T* cells() const { return m_cells.get(); }
    // Takes over `cells` (made with new T[capacity]) in place of the column's
    // own; the row count becomes at least `rows`, which must not exceed the
    // capacity (else the cells are deleted and nothing changes). The column
    // object stays, so every holder of its table sees the new values.
    void adopt(T* cells, uint64_t capacity, uint64_t rows);

protected:
    Column_Numeric(const std::string& name, int32_t magic);
    Column_Numeric(const std::shared_ptr<Buffer>& buffer, int32_t magic);

    // The access rule: grow when the row lies at or past the capacity, raise
    // the row count, hand out the cell. Null when the growth failed.
    T* cell(uint64_t row) const
    {
        if (__builtin_expect(row >= m_capacity, 0)) return growTo(row);
        if (row >= m_rowCount) m_rowCount = row + 1;
        return m_cells.get() + row;
    }
    T load(uint64_t row) const
    {
        const T* p = cell(row);
        return p ? *p : static_cast<T>(kMissing);
    }
    void store(uint64_t row, T value)
    {
        if (!writable()) return;
        if (T* p = cell(row)) *p = value;
    }

private:
    // Growth by a quarter of the capacity plus 100 cells, then the cell.
    [[gnu::noinline]] T* growTo(uint64_t row) const;

    int32_t m_magic;
    // A read grows the column like a write (see IColumn), so the storage
    // changes under const access too.
    mutable uint64_t m_capacity = 0;
    mutable uint64_t m_rowCount = 0;
    mutable std::unique_ptr<T[]> m_cells;
};

extern template class Column_Numeric<double>;
extern template class Column_Numeric<float>;
extern template class Column_Numeric<int32_t>;
extern template class Column_Numeric<int64_t>;

class Column_Double final : public Column_Numeric<double> {
public:
    static constexpr int32_t kMagic = 220940444;
    explicit Column_Double(const std::string& name) : Column_Numeric(name, kMagic) {}
    explicit Column_Double(const std::shared_ptr<Buffer>& buffer) : Column_Numeric(buffer, kMagic) {}

    int32_t type() const override { return ColumnType::Double; }
    void setString(uint64_t row, const std::string& value) override;
    std::string getString(uint64_t row) const override;
    void setFloat(uint64_t row, float value) override { store(row, value); }
    float getFloat(uint64_t row) const override { return static_cast<float>(load(row)); }
    void setDouble(uint64_t row, double value) override { store(row, value); }
    double getDouble(uint64_t row) const override { return load(row); }
    void setInt32(uint64_t row, int32_t value) override { setDouble(row, value); }
    int32_t getInt32(uint64_t row) const override;
    void setInt64(uint64_t row, int64_t value) override { setDouble(row, static_cast<double>(value)); }
    int64_t getInt64(uint64_t row) const override;
    virtual ~Column_Double() = default;
};

class Column_Float final : public Column_Numeric<float> {
public:
    static constexpr int32_t kMagic = 4564566;
    explicit Column_Float(const std::string& name) : Column_Numeric(name, kMagic) {}
    explicit Column_Float(const std::shared_ptr<Buffer>& buffer) : Column_Numeric(buffer, kMagic) {}

    int32_t type() const override { return ColumnType::Float; }
    void setString(uint64_t row, const std::string& value) override;
    std::string getString(uint64_t row) const override;
    void setFloat(uint64_t row, float value) override { store(row, value); }
    float getFloat(uint64_t row) const override { return load(row); }
    void setDouble(uint64_t row, double value) override { store(row, static_cast<float>(value)); }
    double getDouble(uint64_t row) const override { return load(row); }
    void setInt32(uint64_t row, int32_t value) override { setDouble(row, value); }
    int32_t getInt32(uint64_t row) const override;
    void setInt64(uint64_t row, int64_t value) override { setDouble(row, static_cast<double>(value)); }
    int64_t getInt64(uint64_t row) const override;
    virtual ~Column_Float() = default;
};

class Column_Int32 final : public Column_Numeric<int32_t> {
public:
    static constexpr int32_t kMagic = 220940077;
    explicit Column_Int32(const std::string& name) : Column_Numeric(name, kMagic) {}
    explicit Column_Int32(const std::shared_ptr<Buffer>& buffer) : Column_Numeric(buffer, kMagic) {}

    int32_t type() const override { return ColumnType::Int32; }
    void setString(uint64_t row, const std::string& value) override;
    std::string getString(uint64_t row) const override;
    void setFloat(uint64_t row, float value) override;
    float getFloat(uint64_t row) const override { return static_cast<float>(load(row)); }
    void setDouble(uint64_t row, double value) override;
    double getDouble(uint64_t row) const override { return load(row); }
    void setInt32(uint64_t row, int32_t value) override { store(row, value); }
    int32_t getInt32(uint64_t row) const override { return load(row); }
    void setInt64(uint64_t row, int64_t value) override
    {
        store(row, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))));
    }
    int64_t getInt64(uint64_t row) const override { return load(row); }
    virtual ~Column_Int32() = default;
};

class Column_Int64 final : public Column_Numeric<int64_t> {
public:
    static constexpr int32_t kMagic = 57575777;
    explicit Column_Int64(const std::string& name) : Column_Numeric(name, kMagic) {}
    explicit Column_Int64(const std::shared_ptr<Buffer>& buffer) : Column_Numeric(buffer, kMagic) {}

    int32_t type() const override { return ColumnType::Int64; }
    void setString(uint64_t row, const std::string& value) override;
    std::string getString(uint64_t row) const override;
    void setFloat(uint64_t row, float value) override;
    float getFloat(uint64_t row) const override { return static_cast<float>(load(row)); }
    void setDouble(uint64_t row, double value) override;
    double getDouble(uint64_t row) const override { return static_cast<double>(load(row)); }
    void setInt32(uint64_t row, int32_t value) override { store(row, value); }
    int32_t getInt32(uint64_t row) const override
    {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(load(row))));
    }
    void setInt64(uint64_t row, int64_t value) override { store(row, value); }
    int64_t getInt64(uint64_t row) const override { return load(row); }
    virtual ~Column_Int64() = default;
};

class Column_Text final : public IColumn {
public:
    static constexpr int32_t kMagic = 5748391;
    static constexpr int32_t kVersion = 1000;
    // Memory counted per string, whatever it holds.
    static constexpr uint64_t kBytesPerString = 20;

    explicit Column_Text(const std::string& name) : IColumn(name) {}
    explicit Column_Text(const std::shared_ptr<Buffer>& buffer);

    uint64_t memory_bytes() const override { return m_strings.size() * kBytesPerString; }
    uint64_t row_count() const override { return m_strings.size(); }
    int32_t type() const override { return ColumnType::Text; }
    void setString(uint64_t row, const std::string& value) override;
    std::string getString(uint64_t row) const override;
    void setFloat(uint64_t row, float value) override;
    float getFloat(uint64_t row) const override;
    void setDouble(uint64_t row, double value) override;
    double getDouble(uint64_t row) const override;
    void setInt32(uint64_t row, int32_t value) override;
    int32_t getInt32(uint64_t row) const override;
    void setInt64(uint64_t row, int64_t value) override;
    int64_t getInt64(uint64_t row) const override;
    void serialize(const std::shared_ptr<Buffer>& buffer) const override;
    // The same record under another column name.
    void serialize_as(const std::shared_ptr<Buffer>& buffer, const std::string& name) const;

private:
    // The access rule: append "0" rows up to the row. Null when the list
    // cannot grow that far.
    std::string* cell(uint64_t row) const;

    mutable std::vector<std::string> m_strings;
};

// Renames the column to its header name when its lower-case name is one of
// the aliases of Table::normalize_column_names.
void normalize_column_name(IColumn& column);

// ============================================================================
// Table
// ============================================================================

class Model_Base;
class Program_Merge;
class GeometryStackManager;
class ShotStationStackManagerV2;

// The key to a writable table holding a read-only table's very column
// objects (a change of a cell through it is a change of the read-only
// table). Only the merge and the views made over its tables (the models and
// the stack managers, which show the merge's geometry beside columns of their
// own) can make one; a flag column stays refused there outside its keeper's
// edit. Elsewhere a read-only table gives read-only views, or copies.
class Table;
class ColumnShare {
    friend class Model_Base;
    friend class Program_Merge;
    friend class GeometryStackManager;
    friend class ShotStationStackManagerV2;
    friend class Table;
    ColumnShare() {}
};

// The nearest rows of a table to one of its rows (`Table::closest_elements`),
// or the nearest traces of a gather (digital array forming): at most
// `m_maxCount` (ID, distance) pairs within `m_maxDistance`, in no particular
// order. `m_referenceID` is the ID left out.
struct ClosestElementList {
    int64_t m_referenceID = 0;
    int32_t m_maxCount = 0;
    double m_maxDistance = 0.0;
    std::vector<std::pair<int64_t, double>> m_elements;

    // Takes the pair while there is room, else in place of the farthest pair
    // (the first of equally far ones) when that lies strictly farther. The
    // caller leaves out the reference and what lies beyond the distance.
    void offer(int64_t id, double distance)
    {
        if (m_maxCount <= 0) return;
        if (m_elements.size() < static_cast<size_t>(m_maxCount)) {
            m_elements.emplace_back(id, distance);
            return;
        }
        size_t worst = 0;
        for (size_t i = 1; i < m_elements.size(); ++i)
            if (m_elements[i].second > m_elements[worst].second) worst = i;
        if (m_elements[worst].second > distance) m_elements[worst] = {id, distance};
    }
};

// The in-memory table: a name, a row count and an ordered list of named typed
// columns, with a map from record ID to row. Columns are found by name
// ignoring letter case (the first match wins); the ID column is the table's
// name followed by "ID" ("ShotID" in "Shot").
//
// Cell access checks the column index, then the row, against the table and
// reports "bad col" or "bad row" (reading -999999, "Error" as text, and
// writing nothing); it never grows the table. A new column is filled for
// every existing row (0, or empty text).
//
// Locking: cell access, column_add, the ID map and serialize take no lock.
// Only whole-table operations take `m_mutex`; a caller that shares a table
// between threads locks it around its own sequences, readers included, since
// a read can grow a column.
class Table {
public:
    Table(const std::string& name, int64_t rows);
    // Reads a table record at the buffer's cursor. A fault is reported once;
    // a bad header, or a row count larger than the bytes of the column
    // records, leaves the table "Error" of 0 rows without columns, and a
    // column that cannot be read ends the reading with the columns before it.
    explicit Table(const std::shared_ptr<Buffer>& buffer);
    // A table built from text lines whose first line names the columns
    // (table_text.cpp). Lines are cut at commas, or with `spaceSeparated` at
    // runs of blanks; tokens are trimmed. Column types come from the lower-case
    // names: without `textColumns` the ID, line, point and point-index names
    // are int64 and every other column double; with it Easting, Northing and
    // Elevation are double and every other column text. Each later line with a
    // token that is not empty becomes a row; an empty cell reads "-9999",
    // numbers that do not parse -9999, and integers are clamped to +-2e9,
    // reals to +-1e20; "nan" and "inf" are no numbers. Two header names equal
    // but for letter case leave the table with its columns and no rows, after
    // one report naming the column. The header is read in linear time.
    Table(const std::string& name, const std::vector<std::string>& lines, bool spaceSeparated, bool textColumns);
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Appends the table record at the buffer's cursor.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // False for a table built from a record that could not be read whole
    // (what follows such a record in the buffer is not part of it).
    bool record_ok() const { return m_recordOk; }

    int64_t row_count() const { return m_rowCount; }
    int32_t column_count() const { return static_cast<int32_t>(m_columns.size()); }
    // Empties the ID map and sets the row count; columns are left alone.
    void set_row_count(int64_t n);
    // Appends a row (columns grow when it is first written); empties the ID
    // map. The new row's index.
    int64_t addRow();

    // ---- columns -----------------------------------------------------------
    // Index of the column called `name`, added (empty, filled for every row)
    // when there is none. An existing column is returned whatever its type.
    int32_t column_add(const std::string& name, int32_t type);
    int32_t column_index(const std::string& name, int32_t defaultIndex) const;
    bool column_exists(const std::string& name) const;
    // 6 when there is no such column.
    int32_t column_type_of(const std::string& name) const;
    int32_t column_type(int32_t index) const;
    std::string column_name(int32_t index) const;
    // Sorted by byte value, not in column order.
    std::vector<std::string> column_names() const;
    // The column called `name`, a double column added first when missing.
    std::shared_ptr<IColumn> column(const std::string& name);
    // The same, read-only (a missing column is added as a read adds it:
    // `column_grown`).
    std::shared_ptr<const IColumn> column(const std::string& name) const;
    std::shared_ptr<IColumn> column_at(int32_t index);
    std::shared_ptr<const IColumn> column_at(int32_t index) const;
    // The index of a column a read needs, added with its default cells when
    // missing. A read of a missing column sees it as added (columns grow on
    // reads as on writes), so it adds it as a write would: this is the one
    // way a const table gains a column, and it changes no cell there was.
    int32_t column_grown(const std::string& name, int32_t type) const;
    // The column object at the index becomes `column` (a load from disk, a
    // widening of its type); nothing for an index outside the table.
    void column_object_set(int32_t index, const std::shared_ptr<IColumn>& column);
    // The columns in the order of the list, which must hold each of the
    // table's column objects once; nothing otherwise.
    void columns_reorder(const std::vector<std::shared_ptr<IColumn>>& ordered);
    // Appends a ready column, dropping one of the same name first; neither
    // the row count nor the column is resized.
    void column_append(const std::shared_ptr<IColumn>& column);
    // Refused (false, reported) for a kept column outside its keeper's edit.
    bool column_drop(const std::string& name);
    // Case-sensitive prefix; always true. Kept columns stay unless their
    // keeper's edit is open.
    bool column_drop_prefix(const std::string& prefix);
    // Puts the named columns (letter case ignored; those the table holds and
    // any of those names added later, in this table and in the views made
    // of it afterwards) in the keeping of the keeper returned, which its
    // caller alone then holds. Null, with nothing changed, when the table
    // has a keeper already: an owner cannot be taken over.
    [[nodiscard]] std::shared_ptr<const ColumnKeeper> columns_keep(const std::vector<std::string>& names);
    // A column that took the place of one of this table's (a load from
    // disk) joins the keeping when its name is kept.
    void column_keep_joined(IColumn& column) const;
    // A new table of the same name and row count holding this table's column
    // objects themselves (a change of a cell through either table is seen by
    // both; adding or dropping a column is not). Locks this table.
    std::shared_ptr<Table> share_columns();
    std::shared_ptr<const Table> share_columns() const;
    std::shared_ptr<Table> share_columns(ColumnShare) const;
    // A view of this table: `share_columns` with its own int32 copy of the ID
    // column (when there is one) in the ID column's place, and its own ID map
    // built from it. Writes into the other columns reach this table; the ID
    // column, the ID map and columns added or dropped stay the view's own.
    // Locks this table.
    std::shared_ptr<Table> shallow_copy();
    std::shared_ptr<const Table> shallow_copy() const;
    std::shared_ptr<Table> shallow_copy(ColumnShare) const;
    // Empties the keyed column-array caches (`m_arrayCache*`), so that the
    // next column_array_* call reads the columns afresh.
    void caches_clear();
    void column_copy(const std::string& from, const std::string& to);
    void column_copy_int64(const std::string& from, const std::string& to);
    void column_multiply(const std::string& from, const std::string& to, double factor);
    void column_set_int32(const std::string& name, int32_t value);

    // ---- whole columns -------------------------------------------------------
    // None of these locks the table. A missing column is added (double unless
    // said otherwise) where the operation writes it.
    void column_set_double(const std::string& name, double value);
    void column_set_float(const std::string& name, float value);
    // Every cell becomes its value plus delta (double; int64 in the second).
    void column_shift(const std::string& name, double delta);
    void column_shift_int64(const std::string& name, int64_t delta);
    // c = a + factor * b in every row.
    void column_combine(const std::string& a, const std::string& b, double factor, const std::string& c);
    // Adds the other table's column to this table's, row by row; nothing when
    // either lacks the column. Rows the other table does not have are left as
    // they are (one "bad row" report for the call).
    void column_accumulate(const std::string& name, const std::shared_ptr<const Table>& other);
    // The same sum under the name the tomography models use.
    void column_add_from(const std::string& name, const std::shared_ptr<const Table>& other)
    {
        column_accumulate(name, other);
    }
    // Cells below low or above high become value; nothing for a missing
    // column.
    void column_replace_outside(const std::string& name, double low, double high, double value);
    // By the source's type: int64 and int32 are copied as such, the rest as
    // double.
    void column_copy_typed(const std::string& from, const std::string& to);
    // The other table's column, matched row by row through the record IDs;
    // -9999 where the other table has no row of the ID, or with
    // `keepUnmatched` the value such a row held already (-9999 in a column
    // made by the copy). Whole numbers stay whole for an integer source.
    // Nothing when the other table's IDs are missing ("Unable to prep map")
    // or repeat (prepMapIDForLookup).
    void column_copy_by_id(const std::string& name, const std::shared_ptr<const Table>& other, bool keepUnmatched = false);
    // Row i of the ID column takes row i of the other table's ID column (both
    // int64); rows the other table does not have keep their IDs (one "bad row"
    // report).
    void id_column_copy(const std::shared_ptr<const Table>& other);
    // Renames the first column called `from` (letter case ignored).
    bool column_rename(const std::string& from, const std::string& to);
    // Double columns other than the coordinates become float columns, moved to
    // the end of the table; the names converted, last column first.
    std::vector<std::string> convert_double_to_float();
    // The rows, in order, whose int32 `name` cell is one of the values; none
    // without the column.
    std::vector<uint64_t> rows_listed(const std::string& name, const std::set<int32_t>& values) const;

    // ---- column statistics ------------------------------------------------------
    // Rows whose "Killed" is not 0 are not counted with `skipKilled` (when the
    // table has the column). A missing column prints a line and gives 0.
    double column_mean(const std::string& name, bool skipKilled) const;
    // The smallest and largest int64 cell of the rows not killed; the limits
    // of int64 (max, min) when the column is missing or no row counts.
    void column_range_int64(const std::string& name, int64_t& minimum, int64_t& maximum) const;
    // Robust mean and mean absolute deviation of the column over the rows not
    // killed of both tables (three passes, weights 1 / (d^2 + 1) from the
    // second on when `weighted`). Missing columns (and "Killed") are added.
    static void column_mean_robust(const std::string& name, const std::shared_ptr<Table>& a,
                                   const std::shared_ptr<Table>& b, float& mean, bool weighted, float& deviation);
    // Prints the column's type and the truncated minimum and maximum of its
    // cells (0 and 0 for a table without rows).
    void column_printrange(const std::string& name) const;
    // Exact names, sorted by byte value: the second table's names that the
    // first also has; all names of both; all names of both except the key
    // columns (ShotID, StationID, LineNumber, PointNumber, PointIndex). Empty
    // when a table is null.
    static std::vector<std::string> column_names_common(const std::shared_ptr<const Table>& a,
                                                        const std::shared_ptr<const Table>& b);
    // The columns a user may edit: the shot table's names in column order,
    // then the station table's names not yet listed, without ShotID,
    // StationID, LineNumber, PointNumber and PointIndex. A null table adds
    // nothing.
    static std::vector<std::string> editable_column_names(const std::shared_ptr<const Table>& shots,
                                                          const std::shared_ptr<const Table>& stations);
    static std::vector<std::string> column_names_union(const std::shared_ptr<const Table>& a,
                                                       const std::shared_ptr<const Table>& b);
    static std::vector<std::string> value_column_names_union(const std::shared_ptr<const Table>& a,
                                                             const std::shared_ptr<const Table>& b);
    // "Easting_Fake" and "Northing_Fake": each line of more than 3 rows gets
    // evenly spaced positions, from its smallest to its largest point number,
    // on the straight lines fitted to Easting and Northing against the point
    // number (coordinates read as whole numbers); shorter lines, and lines
    // whose point numbers are all equal, keep their own coordinates. Only
    // tables of 100 rows or more that have Easting, Northing, LineNumber and
    // PointNumber.
    void generate_fake();
    // A new range over the double cells of the column (rows counted as in
    // column_mean); not valid, after a printed line, for a missing column.
    std::shared_ptr<Bounds> column_range(const std::string& name, bool skipKilled) const;

    // ---- column arrays -------------------------------------------------------
    // The column (added with the kind's type when missing) as an array of the
    // row count (at least the array's minimum length, the rest 0). The float,
    // double and int64 arrays are kept per exact name and refilled while the
    // row count stays; the int32 array is new on every call, and also kept.
    std::shared_ptr<Array_Float_1D> column_array_float(const std::string& name) const;
    std::shared_ptr<Array_Double_1D> column_array_double(const std::string& name) const;
    std::shared_ptr<Array_I32_1D> column_array_int32(const std::string& name) const;
    std::shared_ptr<Array_I64_1D> column_array_int64(const std::string& name) const;
    // Writes the array into the column (added when missing), under the
    // table's mutex. An array longer than the table raises the row count; an
    // array this table handed out is written for the rows it was made for
    // only, so the zeros that pad it to its minimum length add no rows.
    void column_from_array_float(const std::string& name, const std::shared_ptr<Array_Float_1D>& array);
    void column_from_array_double(const std::string& name, const std::shared_ptr<Array_Double_1D>& array);
    void column_from_array_int32(const std::string& name, const std::shared_ptr<Array_I32_1D>& array);
    void column_from_array_int64(const std::string& name, const std::shared_ptr<Array_I64_1D>& array);
    // The int32 values of one column ordered by another (ties by value).
    std::shared_ptr<Array_I32_1D> column_sorted_by(const std::string& valueColumn, const std::string& keyColumn) const;

    // ---- geometry searches and ranges ------------------------------------------
    // The row nearest to (x, y) into the closest-row result (`m_closest*`);
    // ties keep the earlier row. Nothing is found without Easting, Northing or
    // rows. Adds LineNumber and PointNumber (int64) when missing. Locks.
    void closest_row(double x, double y) const;
    // As closest_row over the rows whose mask flag is set; a mask shorter than
    // the table (or none) searches every row.
    void closest_row_masked(double x, double y, const std::shared_ptr<Array_Bool_1D>& mask) const;
    // The (at most) `maxCount` rows nearest to the row of record `id`, within
    // `maxDistance`, that row itself left out; empty when the IDs repeat.
    std::shared_ptr<ClosestElementList> closest_elements(int64_t id, int32_t maxCount, double maxDistance) const;
    // IDs and labels of the rows of this line and point ("(exact)") and then
    // of those within 9 lines and 9 points ("(close)").
    void search_line_point(int32_t line, int32_t point, std::vector<int32_t>& ids, std::vector<std::string>& labels) const;
    // Ascending rows whose int64 cell is the value; ascending distinct int64
    // cells. Empty, after "No column", for a missing column.
    std::vector<int64_t> rows_with_value(int64_t value, const std::string& name) const;
    std::vector<int64_t> unique_values(const std::string& name) const;
    // Widens the bounds by every cell of the column; nothing when something
    // is missing.
    static void column_update_bounds(const std::shared_ptr<const Table>& table, const std::shared_ptr<Bounds>& bounds,
                                     const std::string& name);
    // Prints the joint range of the column over both tables (0 and 0 when
    // neither has a cell).
    static void range_print(const std::shared_ptr<const Table>& a, const std::shared_ptr<const Table>& b, const std::string& name,
                            const std::string& label);
    // Widens the bounds by the coordinates of the rows not killed; a missing
    // coordinate contributes -9999 (one "invalid" report for a missing
    // Northing).
    static void geometry_bounds(const std::shared_ptr<const Table>& table, const std::shared_ptr<Bounds>& x,
                                const std::shared_ptr<Bounds>& y);
    // The column along the segment, sampled at n points (10 to 100000), each
    // sample the mean of both tables' cells weighted by 1 / (1 + (d / f)^4);
    // rows of the second table weigh at least 1e-20. Null when neither table
    // has the column.
    static std::shared_ptr<Array_Double_1D> column_profile(double x1, double y1, double x2, double y2, int32_t n,
                                                           double f, const std::string& name,
                                                           const std::shared_ptr<const Table>& a,
                                                           const std::shared_ptr<const Table>& b);

    // ---- cells ---------------------------------------------------------------
    double getDouble(uint64_t row, int32_t col) const
    {
        if (!cellOk(row, col)) return IColumn::kMissing;
        return m_columns[static_cast<uint32_t>(col)]->getDouble(row);
    }
    float getFloat(uint64_t row, int32_t col) const
    {
        if (!cellOk(row, col)) return static_cast<float>(IColumn::kMissing);
        return m_columns[static_cast<uint32_t>(col)]->getFloat(row);
    }
    int32_t getInt32(uint64_t row, int32_t col) const
    {
        if (!cellOk(row, col)) return IColumn::kMissingInt;
        return m_columns[static_cast<uint32_t>(col)]->getInt32(row);
    }
    int64_t getInt64(uint64_t row, int32_t col) const;
    std::string getString(uint64_t row, int32_t col) const;
    // The int32 cell, or `defaultValue` outside the table; reports nothing.
    int32_t getInt32Or(uint64_t row, int32_t col, int32_t defaultValue) const
    {
        if (static_cast<uint32_t>(col) >= m_columns.size() || row >= static_cast<uint64_t>(m_rowCount))
            return defaultValue;
        return m_columns[static_cast<uint32_t>(col)]->getInt32(row);
    }

    void putDouble(uint64_t row, int32_t col, double value)
    {
        if (cellOk(row, col)) m_columns[static_cast<uint32_t>(col)]->setDouble(row, value);
    }
    void putFloat(uint64_t row, int32_t col, float value)
    {
        if (cellOk(row, col)) m_columns[static_cast<uint32_t>(col)]->setFloat(row, value);
    }
    void putInt32(uint64_t row, int32_t col, int32_t value);
    void putInt64(uint64_t row, int32_t col, int64_t value)
    {
        if (cellOk(row, col)) m_columns[static_cast<uint32_t>(col)]->setInt64(row, value);
    }
    void putString(uint64_t row, int32_t col, const std::string& value)
    {
        if (cellOk(row, col)) m_columns[static_cast<uint32_t>(col)]->setString(row, value);
    }
    // Into the column called `name`, added as a text column when missing.
    void putString(uint64_t row, const std::string& name, const std::string& value);
    void addDouble(uint64_t row, int32_t col, double value)
    {
        if (!cellOk(row, col)) return;
        IColumn& c = *m_columns[static_cast<uint32_t>(col)];
        c.setDouble(row, c.getDouble(row) + value);
    }

    // Renames every column whose lower-case name is one of the usual other
    // spellings of a header name ("receiverid" and "stationid" to StationID,
    // "upholetime" to Uphole, "easting" to Easting and the like). A rename
    // that would give two columns one name (letter case ignored) is skipped
    // with a report.
    void normalize_column_names();

    // ---- record IDs ----------------------------------------------------------
    // The name of the ID column: `m_name` + "ID".
    std::string id_column_name() const { return m_name + "ID"; }
    // Rebuilds `m_mapID` from the ID column; false without the column. For
    // callers that built or checked the table themselves: repeated IDs there
    // cannot be right, and the process ends (non-zero) after naming them.
    // The look-ups below rebuild the map without ending the process, since
    // their table may have come from a file.
    bool prepMapID() const;
    // Rebuilds `m_mapID` and says on standard output when `id` is not among
    // the IDs; true when every row has its own ID. Never ends the process.
    bool prepMapIDWithCheck(int64_t id) const;
    // The rebuild of the look-ups by ID (putDoubleByID, updateGather, the
    // gather updates) and of tables read from outside: a stored ID column
    // with fewer cells than rows reads -999999 in every missing cell, so its
    // IDs repeat. Repeated IDs are named on standard output as prepMapID
    // names them, reported once, and leave the map empty (false); the refusal
    // then stands, without another report or rebuild, until the row count
    // changes or the map is rebuilt by prepMapID or prepMapIDWithCheck.
    bool prepMapIDForLookup() const;
    // The rebuild for a table just read from a file or database that another
    // program or a user may have written (a sibling project's CSV, a dataset
    // database): where IDs repeat, the first row of each ID is kept and the
    // later ones are dropped from every column, with one report naming
    // `origin` and the count. True when the map then holds every row; false
    // without the ID column. Locks.
    bool prepMapIDKeepFirst(const std::string& origin);
    // The row of record `id`, rebuilding the map on a miss; 0 after a "Bad ID"
    // report when the ID is unknown. Callers that can meet an unknown ID test
    // `m_mapID` first.
    int64_t getRow(int64_t id) const;
    // The row `m_mapID` holds for record `id`, or kNoRow when it holds none:
    // always what `m_mapID.find` gives, with no rebuild and no report. Where
    // the IDs of the last rebuild were dense enough it reads one cell of a
    // flat index made by that rebuild; otherwise, and whenever the map has
    // changed size since (a clear or an erase from outside), it asks the map.
    // Reads only, so any number of threads may look up at once while none
    // changes the table.
    int64_t rowOfID(int64_t id) const
    {
        if (__builtin_expect(m_flatIDMapSize != m_mapID.size(), 0)) return mapRowOfID(id);
        const uint64_t slot = static_cast<uint64_t>(id) - static_cast<uint64_t>(m_flatIDBase);
        if (slot >= m_flatIDRows.size()) return kNoRow;
        const uint32_t row = m_flatIDRows[static_cast<size_t>(slot)];
        return row == kFlatIDAbsent ? kNoRow : static_cast<int64_t>(row);
    }
    static constexpr int64_t kNoRow = -1;
    // putDouble into the row of record `id`, in the existing column `name`;
    // nothing when either is unknown, or when the table's IDs repeat.
    void putDoubleByID(int64_t id, const std::string& name, double value);

    // ---- geometry into gathers -------------------------------------------------
    // Copies the table's columns into the headers (`m_name`, column) of the
    // gather's traces, matched by the ID header (`m_name`, `m_name` + "ID").
    // Without `allColumns` the geometry columns (Easting, Northing, Elevation,
    // LineNumber, PointNumber, PointIndex, Uphole, Depth, WaterDepth) are left
    // alone. A trace whose ID the table lacks keeps its headers and is named
    // on standard output. Locks the table, then the gather around header
    // additions.
    void updateGather(const std::shared_ptr<Gather>& gather, bool allColumns, bool verbose, bool timing) const;
    // One table of the update below.
    struct GatherSource {
        const Table* table;
        bool allColumns;
    };
    // updateGather (neither verbose nor timed) of each table in turn, made in
    // one pass over the traces: each trace takes the tables' values in the
    // order given, as the calls one after the other give them. Null tables
    // are skipped. Locks the tables together (see GatherHeaderUpdate).
    static void updateGather(const std::shared_ptr<Gather>& gather, const std::vector<GatherSource>& sources);
    // Only (`m_name`, "Killed") (1 for a nonzero cell) or (`m_name`,
    // "Polarity"); the table column is added as int32 when missing. A trace
    // whose ID the table lacks is skipped.
    void gather_update_killed(const std::shared_ptr<Gather>& gather) const;
    void gather_update_polarity(const std::shared_ptr<Gather>& gather) const;

    // ---- column exchange between tables (table_exchange.cpp) ----------------------
    // None of these locks a table: callers keep other threads off both.
    //
    // Takes "Polarity" (int32, changed when different) and "Easting",
    // "Northing", "Elevation", "Depth", "WaterBottom", "WaterDepth" (double,
    // changed only beyond 0.01) from the other table's row of the same
    // (LineNumber, PointNumber, PointIndex); columns either table lacks are
    // skipped, unmatched rows stay, and each column's count of changed cells
    // is printed. Nothing for an empty other table or one without the key
    // columns; this table gets the key columns (int32) when it lacks them.
    // The other table's key map is rebuilt.
    void update_geometry_using_other_table(const std::shared_ptr<const Table>& other);
    // Rebuilds `m_mapLinePointIndex` (empty without the three key columns;
    // the later row wins a repeated key).
    void prepMapLinePointIndex() const;
    // The row of the key in `m_mapLinePointIndex`, built first when empty;
    // 0 for a key it does not hold, so callers test the map first.
    int64_t row_of_line_point_index(int64_t lineNumber, int64_t pointNumber, int64_t pointIndex) const;
    // The source's column `name` (added to either table when missing, with
    // the source's type) into this table's rows of the same record IDs;
    // rows whose ID the source lacks stay. The number of changed cells:
    // integers that differ ("Killed" taken as 0 or 1), reals that move by
    // more than 0.01. "cannot prep id" and 0 when a table's ID map cannot be
    // built (rows but no ID column, or repeated IDs).
    int64_t column_merge_by_id(const std::shared_ptr<const Table>& source, const std::string& name);
    // Makes this (model) table hold the merge table's very column objects:
    // each merge column takes the place of the columns of its name here, or
    // is appended; this table's own columns stay. Nothing for a null merge
    // table or a table without rows; different row counts or differing IDs
    // row by row ("Table::replace_model_columns ERROR =======> " lines, with
    // the prefix) change nothing. A missing ID column is only said.
    void replace_model_columns(const std::string& prefix, const std::shared_ptr<Table>& mergeTable);
    void replace_model_columns(const std::string& prefix, const std::shared_ptr<const Table>& mergeTable, ColumnShare);
    // Counts the memory of column objects: byObject gets each object not yet
    // in it, byName each name not yet in it (the first column met), so that
    // columns shared between tables are counted once.
    void column_memory(std::map<std::shared_ptr<IColumn>, int64_t>& byObject,
                       std::map<std::string, int64_t>& byName) const;

    // ---- memory figures and text export --------------------------------------
    // The sum of the columns' memory_bytes.
    uint64_t memory_bytes() const;
    // Comma-separated text: the column names, then one line per row of the
    // cells' texts; with a column "InsideGrid" only rows above 0.5 there.
    // False when the file cannot be written.
    [[nodiscard]] static bool exportCSV(const std::shared_ptr<const Table>& table, const RootPath& file);

    // ---- text forms (table_text.cpp) -------------------------------------------
    // The text exports write a new file (an existing one is replaced), one
    // line feed after each line, cells as `getString` gives them, unquoted:
    // other systems read these files as they are. A text cell or name that
    // holds the form's separator or a line break shifts the columns for every
    // reader; it is written all the same and reported once per export. A file
    // that cannot be opened or written is reported; false then. None locks.
    //
    // As exportCSV, the rows of the list in list order (the same InsideGrid
    // rule); indices outside the table are skipped with one report.
    [[nodiscard]] static bool exportCSV_rows(const std::shared_ptr<const Table>& table, const RootPath& file,
                               const std::vector<int64_t>& rows);
    // Names and cells each right-aligned in 20 characters ("%20s"), no
    // separator (a longer text is written whole); every row.
    [[nodiscard]] static bool exportText(const std::shared_ptr<const Table>& table, const RootPath& file);
    // Names joined by five spaces, cells by four; every row.
    [[nodiscard]] static bool exportSpace(const std::shared_ptr<const Table>& table, const RootPath& file);
    // One 72-byte binary shot or receiver record per row, in the buffer's
    // byte order: int32 90909, the ID (`m_name` + "ID"), LineNumber,
    // PointNumber, PointIndex, Killed, then doubles Easting, Northing,
    // Elevation, Depth, Uphole, WaterDepth. A missing column gives -9999 (0
    // for the last three). Cells are read from the column objects, without
    // reports.
    std::shared_ptr<Buffer> binary_geometry_buffer() const;
    static constexpr int32_t kGeometryRecordMarker = 90909;
    static constexpr int32_t kGeometryRecordBytes = 72;

    // ---- copies, selections and sort (table_select.cpp) --------------------------
    // Each returns a new table named like this one. Cells move by the source
    // column's kind: text as text, integers as int64, reals as double, so a
    // copy holds the source's values in columns of the source's types.
    //
    // Deep copy through the table record. Locks.
    std::shared_ptr<Table> buffer() const;
    // The listed columns, in list order, copied (a name this table lacks is
    // added to it first, as an all-zero double column). Locks.
    std::shared_ptr<Table> copy_columns(const std::vector<std::string>& names) const;
    // The column objects themselves of the listed names this table has, in
    // list order; names it lacks are skipped. Locks.
    std::shared_ptr<Table> subset(const std::vector<std::string>& names);
    std::shared_ptr<const Table> subset(const std::vector<std::string>& names) const;
    // No rows; a new empty column of each column's name and type. Locks.
    std::shared_ptr<Table> empty_copy() const;
    // copy_columns of the columns named exactly (letter case counts) ShotID,
    // StationID, Polarity, Killed, Easting, Northing, Elevation, Depth,
    // WaterDepth, Uphole, LineNumber, PointNumber or PointIndex, in this
    // table's column order. Locks.
    std::shared_ptr<Table> geometry_subtable() const;
    // As geometry_subtable for ShotID, StationID, Killed, LineNumber,
    // PointNumber and PointIndex. Locks.
    std::shared_ptr<Table> id_subtable() const;
    // The rows whose (Easting, Northing) lies inside the polygon (with
    // `keepInside`) or outside it (with `keepOutside`), every column. A null
    // polygon or one of fewer than 3 vertices gives the deep copy. Easting
    // and Northing are added to this table (all zero, double) when missing.
    // Does not lock.
    std::shared_ptr<Table> select_polygon(const std::shared_ptr<Polygon>& polygon, bool keepInside,
                                          bool keepOutside) const;
    // As select_polygon with the listed columns this table has, in list
    // order; the fall-back is copy_columns of the list. Does not lock.
    std::shared_ptr<Table> select_polygon_columns(const std::shared_ptr<Polygon>& polygon, bool keepInside,
                                                  bool keepOutside, const std::vector<std::string>& names) const;
    // The rows whose value in the column lies in [low, high] (not-a-number
    // never does), every column; no rows without the column. Locks.
    std::shared_ptr<Table> select_rows(const std::string& name, double low, double high) const;
    // The listed rows in list order, every column; indices outside the table
    // are skipped. Locks.
    std::shared_ptr<Table> select_row_list(const std::vector<int64_t>& rows) const;
    // The rows ordered by (primary, secondary) ascending, equal keys in
    // their source order (not-a-number after every number); the listed
    // columns (added to this table as all-zero doubles when missing) or,
    // for an empty list, every column. A missing key column gives the deep
    // copy after the report "sort columns not present". The result's ID map
    // is built when it has an ID column. Locks.
    std::shared_ptr<Table> sort(const std::string& primary, const std::string& secondary,
                                const std::vector<std::string>& carry) const;

    // How far a stored row count may pass the cells its columns hold.
    static constexpr uint64_t kRowsBeyondCells = uint64_t(1) << 20;
    static constexpr int32_t kMagic = 23340077;
    static constexpr int32_t kVersion = 1000;

    // Whole-table operations hold this.
    mutable std::recursive_mutex m_mutex;

    // Result of the closest-row searches.
    mutable bool m_closestFound = false;
    mutable int32_t m_closestID = 0;
    mutable int64_t m_closestRow = 0;
    mutable double m_closestDistance = 0.0;
    mutable double m_closestEasting = 0.0;
    mutable double m_closestNorthing = 0.0;
    mutable int64_t m_closestLineNumber = -9999;
    mutable int64_t m_closestPointNumber = -9999;

    int64_t m_rowCount = 0;
    std::string m_name;
    // The keeper of some of the columns, or none (`columns_keep`).
    std::shared_ptr<const ColumnKeeper> m_keeper;
    // Record ID to row, as of the last rebuild. Its rebuilds (fillMapID)
    // also make the flat index of rowOfID; code that changes the map in any
    // other way must change its size (clear, erase) or rebuild it.
    mutable std::map<int64_t, int64_t> m_mapID;
    // (line number, point number, point index) to row.
    mutable std::map<std::tuple<int64_t, int64_t, int64_t>, int64_t> m_mapLinePointIndex;
    // Column arrays by exact column name.
    mutable std::map<std::string, std::shared_ptr<Array_I32_1D>> m_arrayCacheInt32;
    mutable std::map<std::string, std::shared_ptr<Array_I64_1D>> m_arrayCacheInt64;
    mutable std::map<std::string, std::shared_ptr<Array_Float_1D>> m_arrayCacheFloat;
    mutable std::map<std::string, std::shared_ptr<Array_Double_1D>> m_arrayCacheDouble;

private:
    std::vector<std::shared_ptr<IColumn>> m_columns;
    // Arrays handed out longer than the rows they were made for (the
    // minimum lengths), with those rows; expired entries are dropped.
    struct PaddedArray {
        std::weak_ptr<const void> array;
        uint64_t rows = 0;
    };
    mutable std::vector<PaddedArray> m_paddedArrays;
    void notePadded(const std::shared_ptr<const void>& array, uint64_t length, uint64_t rows) const;
    // How many elements of the array to write back: its length, or the rows
    // it was made for when this table handed it out padded.
    uint64_t writeLength(const std::shared_ptr<const void>& array, uint64_t length) const;
    void closestSearch(double x, double y, const Array_Bool_1D* mask) const;
    // `column_add` of a name known to be new: no look-up.
    int32_t column_append(const std::string& name, int32_t type);

    bool cellOk(uint64_t row, int32_t col) const
    {
        if (__builtin_expect(static_cast<uint32_t>(col) >= m_columns.size(), 0)) {
            reportBadCol();
            return false;
        }
        if (__builtin_expect(row >= static_cast<uint64_t>(m_rowCount), 0)) {
            reportBadRow();
            return false;
        }
        return true;
    }
    [[gnu::cold, gnu::noinline]] void reportBadCol() const;
    [[gnu::cold, gnu::noinline]] void reportBadRow() const;
    void read(const std::shared_ptr<Buffer>& buffer);
    // Reads the ID column into `m_mapID`; tracks the smallest and largest ID.
    void fillMapID(int32_t idCol, int64_t* minID, int64_t* maxID) const;
    // The flat index of rowOfID: the row of each ID from `m_flatIDBase` on
    // (kFlatIDAbsent for an ID the map lacks), valid while the map holds
    // `m_flatIDMapSize` IDs. Made by fillMapID when the span of the IDs is
    // at most kFlatIDSpanPerID times their count plus kFlatIDSpanSlack and
    // at most kFlatIDMaxSlots cells; otherwise, and after a clear of the map
    // here, it is dropped and the size kept is one no map has.
    mutable std::vector<uint32_t> m_flatIDRows;
    mutable int64_t m_flatIDBase = 0;
    mutable size_t m_flatIDMapSize = kNoFlatIDs;
    static constexpr uint32_t kFlatIDAbsent = ~uint32_t(0);
    static constexpr size_t kNoFlatIDs = ~size_t(0);
    static constexpr uint64_t kFlatIDSpanPerID = 4;
    static constexpr uint64_t kFlatIDSpanSlack = 1024;
    static constexpr uint64_t kFlatIDMaxSlots = uint64_t(1) << 25;
    int64_t mapRowOfID(int64_t id) const
    {
        const auto it = m_mapID.find(id);
        return it == m_mapID.end() ? kNoRow : it->second;
    }
    // Fills the flat index, dropped before, from the ID column's (key, row)
    // pairs in key order, the map's row of each key being the last; or
    // leaves it dropped.
    void fillFlatIDRows(const std::vector<RadixItem>& sorted) const;
    // Empties `m_mapID` and drops the flat index.
    void clearMapID() const;

    // Empties `m_mapID` and fills it from the ID column: that column's index,
    // or -1 (said on standard output) without it.
    int32_t rebuildMapID() const;
    // Standard output lines naming the table's repeated IDs.
    void printRepeatedIDs(int32_t idCol) const;
    // Set by a refused look-up rebuild.
    mutable bool m_mapIDRefused = false;
    bool m_recordOk = true;
    void gatherUpdateColumn(const std::shared_ptr<Gather>& gather, const std::string& column, bool asFlag) const;
};

// ============================================================================
// Geometry tables
// ============================================================================

// A light read-only view of a shot or station table: the geometry columns are
// resolved once, with the row count, and per-row getters answer fixed results
// for a missing column or a row outside the view. Every getter reads the table
// at the time of the call; a row or column added later is not seen. Building
// a view adds the ID column (int64, cells 0) when the table lacks it.
class GeometryTable {
public:
    explicit GeometryTable(const std::shared_ptr<const Table>& table);
    static std::shared_ptr<GeometryTable> create(const std::shared_ptr<const Table>& table);

    double easting(int32_t row) const { return doubleOr(row, m_colEasting, kInvalid); }
    double northing(int32_t row) const;
    double elevation(int32_t row) const;
    // A negative or not-a-number depth reads as 0.
    double depth(int32_t row) const;
    double water_depth(int32_t row) const { return doubleOr(row, m_colWaterDepth, 0.0); }
    double uphole(int32_t row) const { return doubleOr(row, m_colUphole, 0.0); }
    double fold(int32_t row) const { return doubleOr(row, m_colFold, 0.0); }
    double max_offset(int32_t row) const { return doubleOr(row, m_colMaxOffset, 0.0); }
    double min_offset(int32_t row) const { return doubleOr(row, m_colMinOffset, 0.0); }
    bool killed(int32_t row) const { return valid(row, m_colKilled) && m_table->getInt32(row, m_colKilled) != 0; }
    int32_t polarity(int32_t row) const { return valid(row, m_colPolarity) ? m_table->getInt32(row, m_colPolarity) : 1; }
    int32_t id(int32_t row) const;
    int32_t line_number(int32_t row) const;
    int32_t point_number(int32_t row) const;
    int32_t point_index(int32_t row) const;
    // A cell as the getters read it, but -9999 without a report for a missing
    // column or a row outside the view: for loops over many rows, where a
    // table without the column is ordinary.
    int32_t int_or_invalid(int32_t row, int32_t col) const
    {
        return valid(row, col) ? m_table->getInt32(static_cast<uint64_t>(row), col) : kInvalidInt;
    }
    double double_or_invalid(int32_t row, int32_t col) const { return doubleOr(row, col, kInvalid); }
    // Distance from the initial position ("Easting_Initial",
    // "Northing_Initial"); 0 without them.
    double distance_moved(int32_t row) const;
    // Direction of that move in radians from the easting axis; 0 below 0.1.
    double direction_moved(int32_t row) const;

    // Numbers the lines of a table from its coordinates and point numbers:
    // points in order of point number, a new line (1000, 1001, ...) wherever
    // two consecutive points lie more than five typical gaps apart. Writes
    // "LineNumber" only, which must exist. False, after a report, when nothing
    // was written.
    static bool create_line_numbers(const std::shared_ptr<Table>& table);

    static constexpr int32_t kNoColumn = -9999;
    static constexpr double kInvalid = -9999.0;
    static constexpr int32_t kInvalidInt = -9999;

    std::shared_ptr<const Table> m_table;
    int32_t m_rowCount = 0;
    int32_t m_colEasting = kNoColumn;
    int32_t m_colNorthing = kNoColumn;
    int32_t m_colElevation = kNoColumn;
    int32_t m_colWaterDepth = kNoColumn;
    int32_t m_colDepth = kNoColumn;
    int32_t m_colUphole = kNoColumn;
    int32_t m_colKilled = kNoColumn;
    int32_t m_colLineNumber = kNoColumn;
    int32_t m_colPointNumber = kNoColumn;
    int32_t m_colPointIndex = kNoColumn;
    int32_t m_colID = kNoColumn;
    int32_t m_colMaxOffset = kNoColumn;
    int32_t m_colMinOffset = kNoColumn;
    int32_t m_colFold = kNoColumn;
    int32_t m_colPolarity = kNoColumn;
    int32_t m_colEastingInitial = kNoColumn;
    int32_t m_colNorthingInitial = kNoColumn;

private:
    bool valid(int32_t row, int32_t col) const { return row >= 0 && row < m_rowCount && col >= 0; }
    double doubleOr(int32_t row, int32_t col, double missing) const
    {
        return valid(row, col) ? m_table->getDouble(static_cast<uint64_t>(row), col) : missing;
    }
    // The int32 cell, or -9999 with an "invalid" report.
    int32_t intReported(int32_t row, int32_t col) const;
};

}  // namespace Tarnwick
