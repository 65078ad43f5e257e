/*
 * Implements in-memory tables of named, typed columns, together with their byte records, ID
 * lookup, geometry searches, profiles and whole-column arithmetic. A table holds a row count and a
 * list of shared column objects; its cell methods check column and row before handing over to the
 * column, which converts between its own type and the asked one. Asking for a column by name often
 * adds it when it is missing, even through const methods. IDs are looked up in a map, with a flat
 * array beside it for dense IDs, and both have to be dropped when rows or IDs change. Columns may
 * belong to several tables at once, so a cell written through one table shows in the others.
 */
#include "data/Shared/table.h"
#include "data/Shared/table_reserve.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/gatherheaderupdate.h"
#include "data/Shared/hdr.h"
#include "data/Shared/math.h"
#include "data/Shared/radixsort.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/workerpool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <new>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/table";

// The smallest column record (magic, version, empty name, one count) with the
// type code in front of it.
constexpr uint64_t kMinColumnBytes = 4 + 4 + 4 + 8 + 8;

// Round half away from zero, in the precision of the argument. Values beyond
// the target's range saturate; a NaN gives 0.
template <typename I, typename F>
I roundHalfAway(F x)
{
    // Must come first: a NaN fails both comparisons below and would reach a cast to an integer,
    // which is undefined.
    if (std::isnan(x)) return 0;
    // A power of two is exact in float and double, while the largest integer is not: 2147483647 as
    // a float becomes 2147483648. Comparing with this limit therefore decides the range exactly.
    const F limit = std::ldexp(F(1), std::numeric_limits<I>::digits);  // 2^31 or 2^63
    if (x >= F(0)) {
        // The range test is made on the shifted value, before the cast, because casting a value
        // beyond the type is undefined. 2.5 becomes 3.0 and gives 3; 2.4 becomes 2.9 and gives 2.
        const F s = x + F(0.5);
        if (s >= limit) return std::numeric_limits<I>::max();
        return static_cast<I>(s);
    }
    // Negative values are mirrored, rounded like positive ones and negated at the end: -2.5
    // becomes 3.0, then 3, then -3. Truncating x + 0.5 instead would give -2.
    const F s = F(0.5) - x;
    if (s >= limit) return std::numeric_limits<I>::min();
    return static_cast<I>(-static_cast<I>(s));
}

// Text to numbers, C locale, the longest leading number (0 when there is
// none). Integers beyond the target's range saturate.
double parseDouble(const std::string& text)
{
    return strtod_c(text.c_str());
}

int64_t parseInt64(const std::string& text)
{
    return strtoll_c(text.c_str());
}

int32_t parseInt32(const std::string& text)
{
    // Parsed in 64 bits so that a value beyond 32 bits can be recognised and clamped: "3000000000"
    // gives 2147483647 and not a wrapped negative number.
    const int64_t v = strtoll_c(text.c_str());
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Six decimals, whatever the size of the value: 1.5 becomes "1.500000" and 0.0000001 becomes
// "0.000000". A number that passes through text keeps no finer detail than that.
std::string floatingText(double v)
{
    return format_c("%f", v);
}

// The general template has no body, so a new cell type without its own specialization fails to
// build instead of being read wrongly. These readers serve the record version that stores its
// cells one value at a time.
template <typename T>
T readValue(Buffer& b);
template <>
double readValue<double>(Buffer& b)
{
    return b.getDouble();
}
template <>
float readValue<float>(Buffer& b)
{
    return b.getFloat();
}
template <>
int32_t readValue<int32_t>(Buffer& b)
{
    return b.getInt32();
}
template <>
int64_t readValue<int64_t>(Buffer& b)
{
    return b.getInt64();
}

}  // namespace

// ============================================================================
// Numeric columns
// ============================================================================

template <typename T>
Column_Numeric<T>::Column_Numeric(const std::string& name, int32_t magic) : IColumn(name), m_magic(magic)
{
    // New cells are filled with the missing value by reserve, so room that nobody has written yet
    // can be told from a stored 0.
    reserve(kInitialCapacity);
}

// Builds a column from its record. Everything is read into locals and moved into the members at
// the very end, so a refused record leaves a column named "Error" with record_ok false, and no
// half-read cells.
template <typename T>
Column_Numeric<T>::Column_Numeric(const std::shared_ptr<Buffer>& buffer, int32_t magic)
    : IColumn("Error"), m_magic(magic)
{
    // Set before the first check, so that each early return below leaves the column marked as
    // unreadable.
    m_recordOk = false;
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    Buffer& b = *buffer;
    if (b.getInt32() != magic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    const int32_t version = b.getInt32();
    // Two layouts are accepted. The current one has a row count, a capacity and one block of
    // cells; the per-value one has a single count followed by the values one after another.
    if (version != kVersion && version != kVersionPerValue) {
        VELMORA_REPORT("bad version");
        return;
    }
    // Every count is checked against the bytes that remain before anything is
    // allocated; a record that cannot be whole is refused with one report.
    if (!b.stringFits()) {
        VELMORA_REPORT("bad record");
        return;
    }
    std::string name = b.getStdString();
    int64_t rows = 0;
    int64_t capacity = 0;
    if (version == kVersion) {
        if (b.remaining() < 16) {
            VELMORA_REPORT("bad record");
            return;
        }
        rows = b.getInt64();
        capacity = b.getInt64();
        // The capacity is compared with the remaining bytes divided by the cell size; a product of
        // capacity and size could overflow. With 80 bytes left, a column of doubles may claim at
        // most 10 cells. Rows above the capacity would have no cells behind them.
        if (rows < 0 || capacity < 0 || rows > capacity ||
            static_cast<uint64_t>(capacity) > b.remaining() / sizeof(T)) {
            VELMORA_REPORT("bad record");
            return;
        }
    } else {
        if (b.remaining() < 8) {
            VELMORA_REPORT("bad record");
            return;
        }
        // The single count serves as row count and capacity at once: this layout carries no spare
        // cells.
        rows = capacity = b.getInt64();
        if (rows < 0 || static_cast<uint64_t>(rows) > b.remaining() / sizeof(T)) {
            VELMORA_REPORT("bad record");
            return;
        }
    }
    // An empty column keeps a null pointer, which is no failure; that is why the next test asks
    // for a capacity as well. The nothrow form turns a lack of memory into a report instead of an
    // exception.
    std::unique_ptr<T[]> cells(capacity ? new (std::nothrow) T[static_cast<uint64_t>(capacity)] : nullptr);
    if (capacity && !cells) {
        VELMORA_REPORT("out of memory");
        return;
    }
    if (version == kVersion) {
        // The block covers the whole capacity, including cells behind the last row, just as
        // serialize writes it. The buffer thereby ends up exactly at the next record.
        b.getBytes(cells.get(), static_cast<uint64_t>(capacity) * sizeof(T));
    } else {
        for (int64_t i = 0; i < capacity; ++i) cells[i] = readValue<T>(b);
    }
    // Past the last point of failure: from here the column takes over name, cells and counts
    // together.
    m_name = std::move(name);
    m_cells = std::move(cells);
    m_capacity = static_cast<uint64_t>(capacity);
    m_rowCount = static_cast<uint64_t>(rows);
    m_recordOk = true;
}

// Makes room for n cells without changing the row count. It is const because the storage may also
// grow on behalf of a read. A new block replaces the old one, so a pointer taken from cells()
// before the call must not be used after it.
template <typename T>
bool Column_Numeric<T>::reserve(uint64_t n) const
{
    if (n <= m_capacity) return true;
    // The division guards the allocation size: n times the cell size must fit into 64 bits before
    // new[] is asked for it.
    T* fresh = n <= std::numeric_limits<uint64_t>::max() / sizeof(T) ? new (std::nothrow) T[n] : nullptr;
    if (!fresh) {
        VELMORA_REPORT("out of memory");
        return false;
    }
    // Copies the full capacity and not just the counted rows, so values already placed behind the
    // row count survive the move.
    if (m_capacity) std::memcpy(fresh, m_cells.get(), m_capacity * sizeof(T));
    // The added cells get the missing value, so a row that was skipped while growing does not read
    // as leftover memory.
    std::fill(fresh + m_capacity, fresh + n, static_cast<T>(kMissing));
    m_cells.reset(fresh);
    m_capacity = n;
    return true;
}

// Takes ownership of an array made with new[], whatever the outcome: a refused array is freed
// here, so the caller may not touch or free it afterwards. It is refused when null, when rows
// exceed the capacity or when the column may not be written now.
template <typename T>
void Column_Numeric<T>::adopt(T* cells, uint64_t capacity, uint64_t rows)
{
    if (!cells || rows > capacity || !writable()) {
        delete[] cells;
        return;
    }
    m_cells.reset(cells);
    m_capacity = capacity;
    m_rowCount = std::max(m_rowCount, rows);
}

template <typename T>
T* Column_Numeric<T>::growTo(uint64_t row) const
{
    // Grows by a quarter of the capacity plus 100 beyond the asked row, so filling a column row by
    // row does not reallocate each time. Row 1000 at capacity 1000 gives 1000 + 250 + 100 = 1350
    // cells.
    const uint64_t n = row + m_capacity / 4 + 100;
    if (n <= row) {  // wrapped around: no such memory
        VELMORA_REPORT("out of memory");
        return nullptr;
    }
    if (!reserve(n)) return nullptr;
    // The row count follows the highest row touched: row 1000 makes it 1001. Rows skipped on the
    // way hold the missing value.
    if (row >= m_rowCount) m_rowCount = row + 1;
    return m_cells.get() + row;
}

// Writes magic, version, name, row count, capacity and cells, in the order in which the record
// constructor reads them. Any change here needs the same change there and a new version number.
// The magic differs per column kind, which lets the constructor refuse a record of another kind.
template <typename T>
void Column_Numeric<T>::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    Buffer& b = *buffer;
    b.putInt32(m_magic);
    b.putInt32(kVersion);
    b.putStdString(m_name);
    b.putInt64(static_cast<int64_t>(m_rowCount));
    b.putInt64(static_cast<int64_t>(m_capacity));
    b.putBytes(m_cells.get(), m_capacity * sizeof(T));
}

// The template bodies live in this source file, so the kinds used elsewhere have to be
// instantiated here. A further cell type needs a line here and a readValue specialization.
template class Column_Numeric<double>;
template class Column_Numeric<float>;
template class Column_Numeric<int32_t>;
template class Column_Numeric<int64_t>;

// ---- conversions of the numeric kinds ----------------------------------------

void Column_Double::setString(uint64_t row, const std::string& value)
{
    // Text without a leading number stores 0, not the missing value.
    setDouble(row, parseDouble(value));
}

std::string Column_Double::getString(uint64_t row) const
{
    return floatingText(getDouble(row));
}

int32_t Column_Double::getInt32(uint64_t row) const
{
    return roundHalfAway<int32_t>(getDouble(row));
}

int64_t Column_Double::getInt64(uint64_t row) const
{
    return roundHalfAway<int64_t>(getDouble(row));
}

void Column_Float::setString(uint64_t row, const std::string& value)
{
    setDouble(row, parseDouble(value));
}

std::string Column_Float::getString(uint64_t row) const
{
    return floatingText(getDouble(row));
}

int32_t Column_Float::getInt32(uint64_t row) const
{
    // The cell is widened to double before rounding, which matters close to a half: the largest
    // float below 0.5 gives 0, while adding 0.5 in float precision would round up to 1.
    return roundHalfAway<int32_t>(getDouble(row));
}

int64_t Column_Float::getInt64(uint64_t row) const
{
    return roundHalfAway<int64_t>(getDouble(row));
}

void Column_Int32::setString(uint64_t row, const std::string& value)
{
    // The text is read as an integer, not rounded: "7.9" stores 7, whereas a double 7.9 given to
    // setDouble stores 8.
    setInt32(row, parseInt32(value));
}

std::string Column_Int32::getString(uint64_t row) const
{
    return std::to_string(getInt32(row));
}

void Column_Int32::setFloat(uint64_t row, float value)
{
    setInt32(row, roundHalfAway<int32_t>(value));
}

void Column_Int32::setDouble(uint64_t row, double value)
{
    // Rounds half away from zero and saturates: 2.6 stores 3, 1e12 stores 2147483647 and a NaN
    // stores 0.
    setInt32(row, roundHalfAway<int32_t>(value));
}

void Column_Int64::setString(uint64_t row, const std::string& value)
{
    // Goes straight to 64-bit integers. A way through double would lose the last digits of values
    // beyond 2^53.
    setInt64(row, parseInt64(value));
}

std::string Column_Int64::getString(uint64_t row) const
{
    return std::to_string(getInt64(row));
}

void Column_Int64::setFloat(uint64_t row, float value)
{
    setInt64(row, roundHalfAway<int64_t>(value));
}

void Column_Int64::setDouble(uint64_t row, double value)
{
    // Whole numbers beyond 2^53 may already have been rounded in the double that arrives here;
    // long IDs belong in setInt64.
    setInt64(row, roundHalfAway<int64_t>(value));
}

// ============================================================================
// Text column
// ============================================================================

Column_Text::Column_Text(const std::shared_ptr<Buffer>& buffer) : IColumn("Error")
{
    // Same scheme as the numeric record: marked unreadable first, read into locals, and taken over
    // when the last string has been read.
    m_recordOk = false;
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    Buffer& b = *buffer;
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    if (!b.stringFits()) {
        VELMORA_REPORT("bad record");
        return;
    }
    std::string name = b.getStdString();
    if (b.remaining() < 8) {
        VELMORA_REPORT("bad record");
        return;
    }
    const int64_t n = b.getInt64();
    // Every string record takes at least its 8-byte head.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / 8) {
        VELMORA_REPORT("bad record");
        return;
    }
    std::vector<std::string> strings;
    // The count has just been bounded by the remaining bytes, so a damaged count cannot ask for an
    // enormous vector here.
    strings.reserve(static_cast<size_t>(n));
    if (!b.getStdStrings(static_cast<uint64_t>(n), strings)) {
        VELMORA_REPORT("bad record");
        return;
    }
    m_name = std::move(name);
    m_strings = std::move(strings);
    m_recordOk = true;
}

// Gives the address of a cell and extends the column when the row lies behind its end, also for a
// read, hence const. With 3 strings, row 5 makes it 6 long, with "0" in rows 3, 4 and 5. The
// address holds until the next growth; null means that no memory was left.
std::string* Column_Text::cell(uint64_t row) const
{
    if (row >= m_strings.size()) {
        try {
            // Tested before the resize because row + 1 wraps to 0 for the largest row number, and
            // the column would be emptied instead of extended. The throw shares the report of a
            // failed allocation.
            if (row >= m_strings.max_size()) throw std::length_error("row");
            m_strings.resize(static_cast<size_t>(row) + 1, std::string("0"));
        } catch (const std::exception&) {
            VELMORA_REPORT("out of memory");
            return nullptr;
        }
    }
    return &m_strings[static_cast<size_t>(row)];
}

void Column_Text::setString(uint64_t row, const std::string& value)
{
    // Asked before the cell is fetched, so a refused write does not lengthen the column either.
    if (!writable()) return;
    if (std::string* s = cell(row)) *s = value;
}

std::string Column_Text::getString(uint64_t row) const
{
    const std::string* s = cell(row);
    return s ? *s : std::string("0");
}

void Column_Text::setFloat(uint64_t row, float value)
{
    // The number is stored as text with six decimals, so reading it back can give a slightly
    // different value.
    setString(row, floatingText(value));
}

void Column_Text::setDouble(uint64_t row, double value)
{
    setString(row, floatingText(value));
}

void Column_Text::setInt32(uint64_t row, int32_t value)
{
    setString(row, std::to_string(value));
}

void Column_Text::setInt64(uint64_t row, int64_t value)
{
    setString(row, std::to_string(value));
}

float Column_Text::getFloat(uint64_t row) const
{
    // Three outcomes: no cell for lack of memory gives the missing value, an empty text gives
    // kEmptyText, and anything else is parsed, with 0 for text that holds no number. A row that
    // this read has just created holds "0" and reads as 0, not as empty.
    const std::string* s = cell(row);
    if (!s) return static_cast<float>(kMissing);
    if (s->empty()) return kEmptyText;
    return static_cast<float>(parseDouble(*s));
}

double Column_Text::getDouble(uint64_t row) const
{
    const std::string* s = cell(row);
    if (!s) return kMissing;
    if (s->empty()) return kEmptyText;
    return parseDouble(*s);
}

int32_t Column_Text::getInt32(uint64_t row) const
{
    // The same three cases as for floating values, with the integer form of the missing value.
    const std::string* s = cell(row);
    if (!s) return kMissingInt;
    if (s->empty()) return kEmptyText;
    return parseInt32(*s);
}

int64_t Column_Text::getInt64(uint64_t row) const
{
    const std::string* s = cell(row);
    if (!s) return kMissingInt;
    if (s->empty()) return kEmptyText;
    return parseInt64(*s);
}

void Column_Text::serialize(const std::shared_ptr<Buffer>& buffer) const { serialize_as(buffer, m_name); }

// Writes the record under a given name, so a column can be stored under another name without
// renaming the object, which other tables may share.
void Column_Text::serialize_as(const std::shared_ptr<Buffer>& buffer, const std::string& name) const
{
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    Buffer& b = *buffer;
    // The record's size is known: the buffer takes it at once, not string
    // by string.
    uint64_t bytes = 4 + 4 + 8 + name.size() + 8;
    // Each string costs an 8-byte length plus its characters. A column "Line" with the texts "a"
    // and "bcd" takes 28 + 9 + 11 = 48 bytes, where 28 is the two codes, the name and the count.
    for (const auto& s : m_strings) bytes += 8 + s.size();
    b.ensureSize(b.position() + bytes);
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putStdString(name);
    b.putInt64(static_cast<int64_t>(m_strings.size()));
    b.putStdStrings(m_strings);
}

// ============================================================================
// Table: construction and records
// ============================================================================

Table::Table(const std::string& name, int64_t rows) : m_name(name)
{
    // A negative count is reported and becomes 0, because the row loops cast the count to an
    // unsigned type, where -1 would be an enormous number.
    if (rows < 0) {
        VELMORA_REPORT("bad row count");
        rows = 0;
    }
    m_rowCount = rows;
}

Table::Table(const std::shared_ptr<Buffer>& buffer) : m_name("Error")
{
    // Stays false unless read gets through the whole record; the caller has to ask record_ok,
    // since the constructor does not throw for a bad record.
    m_recordOk = false;
    read(buffer);
}

// Reads the header and then the columns, in the order serialize writes them. A fault in the header
// leaves an empty table named "Error"; a fault in a later column leaves the table with what was
// read up to there. In both cases the table stays marked as not whole.
void Table::read(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    Buffer& b = *buffer;
    const int32_t magic = b.getInt32();
    if (magic != kMagic) {
        std::cout << "Table::Table BAD MAGIC!!! " << magic << std::endl;
        VELMORA_REPORT("bad magic");
        return;
    }
    const int32_t version = b.getInt32();
    if (version != kVersion) {
        std::cout << "Table::Table BAD VERSION!!! " << version << std::endl;
        VELMORA_REPORT("bad version");
        return;
    }
    if (!b.stringFits()) {
        VELMORA_REPORT("bad record");
        return;
    }
    std::string name = b.getStdString();
    // The row count takes 8 bytes and the column count 4.
    if (b.remaining() < 12) {
        VELMORA_REPORT("bad record");
        return;
    }
    const int64_t rows = b.getInt64();
    const int32_t columns = b.getInt32();
    if (rows < 0 || columns < 0) {
        VELMORA_REPORT("bad record");
        return;
    }
    m_name = std::move(name);
    m_rowCount = rows;

    // Records carry no lengths: after a column that could not be read, or an
    // unknown type code, the bytes that follow are no column, so reading ends
    // there with the one report. The columns read so far are kept.
    bool whole = true;
    for (int32_t i = 0; i < columns && whole; ++i) {
        // The loop trusts the remaining bytes and not the column count: each column needs at least
        // 28 bytes, so a count in the billions ends as soon as the buffer runs out.
        if (b.remaining() < kMinColumnBytes) {
            VELMORA_REPORT("bad record");
            whole = false;
            break;
        }
        const int32_t type = b.getInt32();
        std::shared_ptr<IColumn> column;
        // These are the kinds that exist in memory. Int16 and FloatIBM have no case here because
        // column_append keeps such columns as Int32 and Float, and the records are written from
        // those.
        switch (type) {
        case ColumnType::Int32:
            column = std::make_shared<Column_Int32>(buffer);
            break;
        case ColumnType::Int64:
            column = std::make_shared<Column_Int64>(buffer);
            break;
        case ColumnType::Float:
            column = std::make_shared<Column_Float>(buffer);
            break;
        case ColumnType::Double:
            column = std::make_shared<Column_Double>(buffer);
            break;
        case ColumnType::Text:
            column = std::make_shared<Column_Text>(buffer);
            break;
        default:
            VELMORA_REPORT("Bad data type");
            break;
        }
        if (!column) {
            whole = false;
            break;
        }
        // Added before its own state is checked, so a column that failed to read is in the list
        // too, named "Error" and without cells; the loop ends after it.
        m_columns.push_back(column);
        whole = column->record_ok();
    }

    // Rows that a column does not hold read the missing value, so the row
    // count may pass the cells of the columns, but not by more than
    // kRowsBeyondCells: a larger count is no table this program wrote, and
    // every loop over the rows (new columns, geometry views, the ID map)
    // would run and allocate far beyond the record. Refused whole, with one
    // report. The bound rests on what a record written from the table keeps
    // (its row count and its columns' cells), so such a record reads back
    // alike.
    uint64_t cells = 0;
    for (const auto& column : m_columns) cells += column->row_count();
    if (static_cast<uint64_t>(rows) > cells + kRowsBeyondCells) {
        // Reported just for a record that was fine so far; when a column failed, that report has
        // already been made, and one record gives one report.
        if (whole) VELMORA_REPORT("bad row count " + std::to_string(rows));
        // The table falls back to the state of a refused record: no rows, no columns, and
        // m_recordOk still false from the constructor.
        m_name = "Error";
        m_rowCount = 0;
        m_columns.clear();
        return;
    }
    m_recordOk = whole;
}

void Table::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putStdString(m_name);
    b.putInt64(m_rowCount);
    b.putInt32(column_count());
    // The type code stands in front of each column because the reader needs it to choose the class
    // before that class can check its own magic.
    for (const auto& column : m_columns) {
        b.putInt32(column->type());
        column->serialize(buffer);
    }
}

// Changes the count alone. The cells of the columns are neither added nor cut: after shrinking
// from 100 to 60 rows, the values of rows 60 to 99 stay in the columns but are out of reach of the
// table's cell methods.
void Table::set_row_count(int64_t n)
{
    // The map holds row numbers that may no longer exist. An earlier refusal is withdrawn as well,
    // because with other rows the IDs may be distinct.
    clearMapID();
    m_mapIDRefused = false;
    if (n < 0) {
        VELMORA_REPORT("bad row count");
        n = 0;
    }
    m_rowCount = n;
}

// ============================================================================
// Table: columns
// ============================================================================

int32_t Table::column_index(const std::string& name, int32_t defaultIndex) const
{
    // A linear search that ignores case and takes the first match, so "easting" finds "Easting".
    // Loops over rows should fetch the index once instead of asking by name for each cell.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (string_equal_nocase(m_columns[i]->m_name, name)) return static_cast<int32_t>(i);
    return defaultIndex;
}

bool Table::column_exists(const std::string& name) const
{
    return column_index(name, -1) >= 0;
}

int32_t Table::column_type_of(const std::string& name) const
{
    const int32_t i = column_index(name, -1);
    // A missing column answers Double, the type with which column() would add it.
    return i < 0 ? ColumnType::Double : m_columns[static_cast<size_t>(i)]->type();
}

int32_t Table::column_type(int32_t index) const
{
    // The cast folds both range checks into one: -1 becomes 4294967295, which is beyond any real
    // column count. The same test guards the other methods that take an index.
    if (static_cast<uint32_t>(index) >= m_columns.size()) {
        VELMORA_REPORT("bad col");
        return ColumnType::Int32;
    }
    return m_columns[static_cast<uint32_t>(index)]->type();
}

std::string Table::column_name(int32_t index) const
{
    if (static_cast<uint32_t>(index) >= m_columns.size()) {
        VELMORA_REPORT("bad col");
        return "Error";
    }
    return m_columns[static_cast<uint32_t>(index)]->m_name;
}

std::vector<std::string> Table::column_names() const
{
    std::vector<std::string> names;
    names.reserve(m_columns.size());
    for (const auto& c : m_columns) names.push_back(c->m_name);
    // Sorted by name, so a position in this list is not a column index.
    std::sort(names.begin(), names.end());
    return names;
}

// Finds or adds. An existing column is returned with the type it has, and the asked type counts
// just for a new one: asking for Double may give an Int32 column, into which values are then
// rounded.
int32_t Table::column_add(const std::string& name, int32_t type)
{
    const int32_t existing = column_index(name, -1);
    if (existing >= 0) return existing;
    const int32_t added = column_append(name, type);
    // The keeper is attached after column_append has written the starting values. Attached
    // earlier, it would refuse those writes outside an edit.
    if (m_keeper) column_keep_joined(*m_columns[static_cast<size_t>(added)]);
    return added;
}

// Appends without looking for the name, so the caller has to make sure that it is free; column_add
// does. The new column is filled for all current rows.
int32_t Table::column_append(const std::string& name, int32_t type)
{
    const auto rows = static_cast<uint64_t>(m_rowCount);
    switch (type) {
    case ColumnType::Int32:
    case ColumnType::Int16:
    case ColumnType::Int64: {
        if (type == ColumnType::Int64)
            m_columns.push_back(std::make_shared<Column_Int64>(name));
        else
            m_columns.push_back(std::make_shared<Column_Int32>(name));
        const int32_t index = column_count() - 1;
        // Written out cell by cell because a cell that nobody wrote reads as the missing value,
        // while a new column is meant to start at 0.
        for (uint64_t r = 0; r < rows; ++r) putInt32(r, index, 0);
        return index;
    }
    case ColumnType::Float:
    case ColumnType::FloatIBM:
    case ColumnType::Double: {
        if (type == ColumnType::Double)
            m_columns.push_back(std::make_shared<Column_Double>(name));
        else
            m_columns.push_back(std::make_shared<Column_Float>(name));
        const int32_t index = column_count() - 1;
        for (uint64_t r = 0; r < rows; ++r) putDouble(r, index, 0.0);
        return index;
    }
    case ColumnType::Text: {
        auto column = std::make_shared<Column_Text>(name);
        // Text starts empty and not as "0", so reading such a cell as a number gives kEmptyText.
        // That keeps "not filled in" apart from a real zero.
        for (uint64_t r = 0; r < rows; ++r) column->setString(r, std::string());
        m_columns.push_back(column);
        return column_count() - 1;
    }
    default:
        // An unknown type is reported, but a text column is added all the same, so the returned
        // index is valid for callers that use it without a check.
        VELMORA_REPORT("Bad data type");
        m_columns.push_back(std::make_shared<Column_Text>(name));
        return column_count() - 1;
    }
}

// Adds a Double column of zeros when the name is unknown, so the result is not null, but a
// misspelt name quietly creates a column. Use column_exists first where that matters.
std::shared_ptr<IColumn> Table::column(const std::string& name)
{
    return m_columns[static_cast<size_t>(column_add(name, ColumnType::Double))];
}

std::shared_ptr<const IColumn> Table::column(const std::string& name) const
{
    return m_columns[static_cast<size_t>(column_grown(name, ColumnType::Double))];
}

std::shared_ptr<IColumn> Table::column_at(int32_t index)
{
    if (static_cast<uint32_t>(index) >= m_columns.size()) {
        VELMORA_REPORT("bad col");
        return nullptr;
    }
    return m_columns[static_cast<uint32_t>(index)];
}

std::shared_ptr<const IColumn> Table::column_at(int32_t index) const
{
    return const_cast<Table*>(this)->column_at(index);
}

// Lets readers of a const table get a valid index even when the column is missing. The price is
// that a const table can gain a column during a read, which invalidates iterators into the column
// list; indexes taken earlier remain right, as the new column goes to the end.
int32_t Table::column_grown(const std::string& name, int32_t type) const
{
    return const_cast<Table*>(this)->column_add(name, type);
}

void Table::column_object_set(int32_t index, const std::shared_ptr<IColumn>& column)
{
    // A wrong index or a null column leaves the table as it is, without a report. Otherwise the
    // object is exchanged in this table alone; other tables that share the old object keep it.
    if (static_cast<uint32_t>(index) >= m_columns.size() || !column) return;
    m_columns[static_cast<uint32_t>(index)] = column;
}

void Table::columns_reorder(const std::vector<std::shared_ptr<IColumn>>& ordered)
{
    if (ordered.size() != m_columns.size()) return;
    // With equal sizes, finding each present column exactly once proves that the new list is a
    // reordering. For columns A and B the list A, A is refused. Column indexes held by callers,
    // geometry views included, are stale after the change.
    for (const auto& column : m_columns)
        if (std::count(ordered.begin(), ordered.end(), column) != 1) return;
    m_columns = ordered;
}

void Table::column_append(const std::shared_ptr<IColumn>& column)
{
    if (!column) return;
    const int32_t existing = column_index(column->m_name, -1);
    // A column of the same name, whatever its case, gives way to the new one. If it is kept by an
    // owner and may not be dropped, nothing is changed. Dropping moves the later columns down by
    // one index.
    if (existing >= 0 && !column_drop(column->m_name)) return;
    column_keep_joined(*column);
    m_columns.push_back(column);
}

bool Table::column_drop(const std::string& name)
{
    const int32_t i = column_index(name, -1);
    if (i < 0) return false;
    // A kept column outside an edit stays in place, and the caller gets the same false as for a
    // missing column.
    if (!m_columns[static_cast<size_t>(i)]->writable()) return false;
    m_columns.erase(m_columns.begin() + i);
    return true;
}

bool Table::column_drop_prefix(const std::string& prefix)
{
    m_columns.erase(std::remove_if(m_columns.begin(), m_columns.end(),
                                   [&](const std::shared_ptr<IColumn>& c) {
                                       // This comparison respects case, unlike the search by name.
                                       // Kept columns are asked through the keeper directly and
                                       // not through writable(), so they stay without a report. An
                                       // empty prefix matches each name.
                                       return c->m_name.compare(0, prefix.size(), prefix) == 0 &&
                                              (!c->m_keeper || c->m_keeper->editing());
                                   }),
                    m_columns.end());
    // True says that the pass was made, also when no column matched.
    return true;
}

bool ColumnKeeper::keeps(const std::string& name) const
{
    // Ignores case like column_index; otherwise a column found under a kept name could escape its
    // keeper by its spelling.
    for (const std::string& kept : m_names)
        if (string_equal_nocase(kept, name)) return true;
    return false;
}

// Decides for a column that has a keeper; m_keeper must be set, as it is used without a test.
bool IColumn::writableKept() const
{
    if (m_keeper->editing()) return true;
    // The exchange returns the earlier value, so the first refusal is reported and later ones are
    // silent: a loop over 100000 rows gives one message for the column instead of 100000.
    if (!m_refusalTold.exchange(true))
        VELMORA_REPORT("the column " + m_name + " is changed only by its owner (for a merge's shot and station flags, Program_Merge::flags_change and column_derive): the change is not made");
    return false;
}

// A table takes one keeper: the first caller gets it, and a later call gets null and changes
// nothing. Columns present now are marked here; those added or renamed later are marked when they
// join the table.
std::shared_ptr<const ColumnKeeper> Table::columns_keep(const std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_keeper) return nullptr;
    std::shared_ptr<const ColumnKeeper> keeper(new ColumnKeeper(names));
    m_keeper = keeper;
    for (const auto& column : m_columns) column_keep_joined(*column);
    return keeper;
}

void Table::column_keep_joined(IColumn& column) const
{
    // A column that already has a keeper keeps it. This matters for shared columns, which may
    // arrive with the keeper of another table.
    if (m_keeper && !column.m_keeper && m_keeper->keeps(column.m_name)) column.m_keeper = m_keeper;
}

// Copies through double, so whole numbers beyond 2^53 can change; column_copy_int64 avoids that. A
// missing source is added as zeros first, and the target then receives zeros.
void Table::column_copy(const std::string& from, const std::string& to)
{
    const int32_t f = column_add(from, ColumnType::Double);
    const int32_t t = column_add(to, ColumnType::Double);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putDouble(r, t, getDouble(r, f));
}

// The integer form of the copy, for IDs and other long whole numbers. Fractions in a floating
// source are rounded.
void Table::column_copy_int64(const std::string& from, const std::string& to)
{
    const int32_t f = column_add(from, ColumnType::Int64);
    const int32_t t = column_add(to, ColumnType::Int64);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putInt64(r, t, getInt64(r, f));
}

// Giving the same name twice scales the column in place, as each cell is read before it is
// written.
void Table::column_multiply(const std::string& from, const std::string& to, double factor)
{
    const int32_t f = column_add(from, ColumnType::Double);
    const int32_t t = column_add(to, ColumnType::Double);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putDouble(r, t, getDouble(r, f) * factor);
}

void Table::column_set_int32(const std::string& name, int32_t value)
{
    const int32_t c = column_add(name, ColumnType::Int32);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putInt32(r, c, value);
}

// ============================================================================
// Table: cells
// ============================================================================

void Table::reportBadCol() const
{
    VELMORA_REPORT("bad col");
}

void Table::reportBadRow() const
{
    VELMORA_REPORT("bad row");
}

// Reports a bad row with the table's name and row count before answering with the integer missing
// value, so the caller gets a number in any case. A stored value equal to the missing value looks
// the same.
int64_t Table::getInt64(uint64_t row, int32_t col) const
{
    if (static_cast<uint32_t>(col) >= m_columns.size()) {
        reportBadCol();
        return IColumn::kMissingInt;
    }
    if (row >= static_cast<uint64_t>(m_rowCount)) {
        std::cout << "Table::getInt64 BAD ROW " << " m_name " << m_name << " row " << row << " m_rowCount "
                  << m_rowCount << " row_count() " << m_rowCount << std::endl;
        reportBadRow();
        return IColumn::kMissingInt;
    }
    return m_columns[static_cast<uint32_t>(col)]->getInt64(row);
}

std::string Table::getString(uint64_t row, int32_t col) const
{
    // The text "Error" stands for a bad index; it cannot be told from a cell that holds this very
    // word.
    if (!cellOk(row, col)) return "Error";
    return m_columns[static_cast<uint32_t>(col)]->getString(row);
}

void Table::putInt32(uint64_t row, int32_t col, int32_t value)
{
    if (static_cast<uint32_t>(col) >= m_columns.size()) {
        std::cout << "Table::putInt32 BAD COL " << col <<  << column_count() << std::endl;
        reportBadCol();
        return;
    }
    // The limit is the row count of the table, not the room in the column. A write behind the end
    // does not add a row; call addRow or set_row_count first.
    if (row >= static_cast<uint64_t>(m_rowCount)) {
        reportBadRow();
        return;
    }
    m_columns[static_cast<uint32_t>(col)]->setInt32(row, value);
}

void Table::putString(uint64_t row, const std::string& name, const std::string& value)
{
    // A missing column is added as text. If the column exists as a number, the text is parsed into
    // it.
    putString(row, column_add(name, ColumnType::Text), value);
}

// ============================================================================
// Table: record IDs
// ============================================================================

void Table::fillMapID(int32_t idCol, int64_t* minID, int64_t* maxID) const
{
    m_mapIDRefused = false;
    // Sorted first and inserted in key order: a map built from IDs in any
    // order (a sorted table's) costs a fraction of one search per row. The
    // later row of a repeated ID wins.
    const auto rows = static_cast<uint64_t>(m_rowCount);
    // Pairs of key and row number, so that the row travels with its ID through the sort.
    std::vector<RadixItem> pairs(static_cast<size_t>(rows));
    bool ordered = true;
    for (uint64_t r = 0; r < rows; ++r) {
        const int64_t id = getInt64(r, idCol);
        // The key is the ID with its sign bit flipped, which gives signed IDs their right order as
        // unsigned numbers: -1 sorts before 0.
        pairs[static_cast<size_t>(r)] = {radix_key(id), r};
        if (r > 0 && pairs[r].key < pairs[r - 1].key) ordered = false;
        // The caller supplies the starting values; they are narrowed here and not reset.
        if (minID) *minID = std::min(*minID, id);
        if (maxID) *maxID = std::max(*maxID, id);
    }
    // Tables are mostly kept in ID order already. The stable sort from row
    // order leaves a repeated ID's rows in row order.
    if (!ordered) {
        std::vector<RadixItem> scratch;
        radix_sort_stable(pairs, scratch);
    }
    // Cleared after the IDs have been read, and before the insertion below, which relies on
    // ascending keys going into an empty map.
    clearMapID();
    // Equal keys lie side by side, and just the last of them is inserted. IDs 5, 7, 8, 5 in rows 0
    // to 3 give 5 to row 3, 7 to row 1 and 8 to row 2. The hint at the end makes each insertion
    // cheap, as the keys ascend.
    for (size_t i = 0; i < pairs.size(); ++i)
        if (i + 1 == pairs.size() || pairs[i + 1].key != pairs[i].key)
            m_mapID.emplace_hint(m_mapID.end(), static_cast<int64_t>(pairs[i].key ^ (uint64_t(1) << 63)),
                                 static_cast<int64_t>(pairs[i].row));
    // Comes after the map, whose size tells it how many distinct IDs there are.
    fillFlatIDRows(pairs);
}

// Builds a second index beside the map: an array with one slot per ID between the smallest and the
// largest, holding the row. It is an addition for speed; when it is not built, the map still has
// all the IDs.
void Table::fillFlatIDRows(const std::vector<RadixItem>& sorted) const
{
    const uint64_t ids = m_mapID.size();
    // Rows are stored in 32 bits, and kFlatIDAbsent marks an empty slot, so each row number has to
    // stay below that mark.
    if (ids == 0 || static_cast<uint64_t>(m_rowCount) >= kFlatIDAbsent) return;
    // Keys are the IDs with the sign bit flipped: their differences are the
    // IDs' differences, and the span fits whatever the IDs.
    const uint64_t first = sorted.front().key;
    const uint64_t span = sorted.back().key - first;
    // The array is made when the IDs lie close together. IDs 100 to 199 have a span of 99 and take
    // 100 slots; a few IDs scattered over a huge range would waste memory and are left to the map.
    if (span >= kFlatIDMaxSlots || span >= kFlatIDSpanPerID * ids + kFlatIDSpanSlack) return;
    std::vector<uint32_t> rows;
    try {
        rows.assign(static_cast<size_t>(span + 1), kFlatIDAbsent);
    } catch (const std::bad_alloc&) {
        return;  // the map answers alone
    }
    // The same rule as in the map, the last row of a repeated ID, so both indexes give the same
    // answer.
    for (size_t i = 0; i < sorted.size(); ++i)
        if (i + 1 == sorted.size() || sorted[i + 1].key != sorted[i].key)
            rows[static_cast<size_t>(sorted[i].key - first)] = static_cast<uint32_t>(sorted[i].row);
    m_flatIDRows.swap(rows);
    m_flatIDBase = static_cast<int64_t>(first ^ (uint64_t(1) << 63));
    // Remembers the size of the map for which the array was built; clearMapID sets kNoFlatIDs
    // instead, which marks the array as absent.
    m_flatIDMapSize = static_cast<size_t>(ids);
}

// To be called whenever rows or IDs change. Map and array go together, since either alone could
// give rows of the old state.
void Table::clearMapID() const
{
    m_mapID.clear();
    m_flatIDMapSize = kNoFlatIDs;
    // Swapping with an empty vector gives the memory back; clear() would keep it allocated.
    std::vector<uint32_t>().swap(m_flatIDRows);
}

void Table::printRepeatedIDs(int32_t idCol) const
{
    std::cout << "Table::prepMapID() ERROR " << " m_mapID.size() " << m_mapID.size() << " row_count() "
              << m_rowCount << " colName " << id_column_name() << std::endl;
    // At most ten rows are printed, enough to recognise the table without flooding the output.
    const int64_t shown = std::min<int64_t>(10, m_rowCount);
    for (int64_t r = 0; r < shown; ++r)
        std::cout << "Table::prepMapID() " << " r " << r << " id " << getInt64(static_cast<uint64_t>(r), idCol)
                  << std::endl;
}

int32_t Table::rebuildMapID() const
{
    // Cleared before the column is searched, so a table without an ID column is not left with the
    // map of an earlier state.
    clearMapID();
    // Searched and not added: a new ID column would hold 0 in each row and look like repeated IDs.
    const int32_t idCol = column_index(id_column_name(), -1);
    if (idCol < 0) {
        std::cout << "Table::prepMapID() ERROR " << m_name <<  << id_column_name() << std::endl;
        return -1;
    }
    fillMapID(idCol, nullptr, nullptr);
    return idCol;
}

// The strict form, for tables whose IDs must be distinct. A missing ID column gives false;
// repeated IDs end in an exception. prepMapIDForLookup is the form for tables that may
// legitimately fail.
bool Table::prepMapID() const
{
    const int32_t idCol = rebuildMapID();
    if (idCol < 0) return false;
    // Equal sizes prove the IDs distinct, since a repeated ID takes one place in the map: five
    // rows with the IDs 1, 2, 2, 3, 4 give four entries.
    if (m_mapID.size() == static_cast<uint64_t>(m_rowCount)) return true;

    // Two rows of a table the program built share an ID: no lookup by ID can
    // be right, so the process ends after naming the table and its first rows.
    printRepeatedIDs(idCol);
    VELMORA_REPORT("mismatch");
    throw InternalError("Table::prepMapID: rows of the table " + m_name + " share an ID");
}

bool Table::prepMapIDForLookup() const
{
    // A table refused once is not tried again, so a loop of lookups does not rebuild the map and
    // repeat the report for each ID. set_row_count, addRow and a new fillMapID lift the refusal.
    if (m_mapIDRefused) return false;
    const int32_t idCol = rebuildMapID();
    if (idCol < 0) return false;
    if (m_mapID.size() == static_cast<uint64_t>(m_rowCount)) return true;

    printRepeatedIDs(idCol);
    VELMORA_REPORT("Repeated IDs in " + m_name + ": " + std::to_string(m_rowCount) + " rows hold " +
                   std::to_string(m_mapID.size()) + " distinct IDs; no row is looked up by ID");
    // The map built above would answer for a repeated ID with one of its rows; it is emptied so
    // that no lookup succeeds. The flag is set after the fill, because fillMapID resets it.
    clearMapID();
    m_mapIDRefused = true;
    return false;
}

// Repairs a table with repeated IDs by dropping rows, so row numbers held by callers become stale.
// With the IDs 7, 8, 7, 9 the rows 0, 1 and 3 remain, and one row is reported as left out.
bool Table::prepMapIDKeepFirst(const std::string& origin)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int32_t idCol = rebuildMapID();
    if (idCol < 0) return false;
    if (m_mapID.size() == static_cast<uint64_t>(m_rowCount)) return true;

    printRepeatedIDs(idCol);
    std::set<int64_t> seen;
    std::vector<int64_t> first;
    first.reserve(m_mapID.size());
    // The map cannot be used for this choice, because it holds the last row of a repeated ID and
    // here the first one counts. The set accepts an ID once, and only that row is listed.
    for (int64_t r = 0; r < m_rowCount; ++r)
        if (seen.insert(getInt64(static_cast<uint64_t>(r), idCol)).second) first.push_back(r);
    // Taken before set_row_count, which changes m_rowCount.
    const int64_t dropped = m_rowCount - static_cast<int64_t>(first.size());
    // New column objects of the kept rows take the place of the old ones.
    auto kept = select_row_list(first);
    m_columns = kept->m_columns;
    set_row_count(kept->row_count());
    // This index and the cached arrays below describe the old rows; both have to go together with
    // them.
    m_mapLinePointIndex.clear();
    caches_clear();
    const bool one = dropped == 1;
    VELMORA_REPORT(origin + ": " + std::to_string(dropped) + (one ? " row repeats" : " rows repeat") + " an earlier " +
                   id_column_name() + (one ? " and is" : " and are") + " left out; the first row of each ID is kept");
    // set_row_count has cleared the map, so it is filled again from the shortened ID column.
    fillMapID(idCol, nullptr, nullptr);
    return m_mapID.size() == static_cast<uint64_t>(m_rowCount);
}

// Rebuilds the map for a lookup that failed and prints the range of IDs when the asked one is
// still absent. With repeated IDs it answers false but leaves the map filled, so getRow can go on
// using it.
bool Table::prepMapIDWithCheck(int64_t id) const
{
    clearMapID();
    const std::string idName = id_column_name();
    const int32_t idCol = column_index(idName, -1);
    if (idCol < 0) {
        std::cout << "Table::prepMapIDWithCheck() ERROR " << m_name <<  << idName << std::endl;
        return false;
    }
    // Starting values for the search of the smallest and largest ID; they serve the message below
    // and nothing else.
    int64_t minID = 1000000000000LL;
    int64_t maxID = 0;
    fillMapID(idCol, &minID, &maxID);
    if (m_mapID.find(id) == m_mapID.end())
        std::cout << "Table::prepMapIDWithCheck() ERROR did not find " << " ID " << id << " minid " << minID
                  << " maxid " << maxID << std::endl;
    return m_mapID.size() == static_cast<uint64_t>(m_rowCount);
}

// Looks in the map, rebuilds it once on a miss and looks again. An ID that is still unknown is
// reported and answered with row 0, which is a real row as well; a caller that has to notice a
// miss must check the map before, as closest_elements does.
int64_t Table::getRow(int64_t id) const
{
    auto it = m_mapID.find(id);
    if (it != m_mapID.end()) return it->second;
    prepMapIDWithCheck(id);
    it = m_mapID.find(id);
    if (it != m_mapID.end()) return it->second;
    VELMORA_REPORT("Bad ID");
    std::cout << "Table::getRow BAD ID " << id << std::endl;
    return 0;
}

void Table::putDoubleByID(int64_t id, const std::string& name, double value)
{
    // A miss may just mean that the map was cleared, so it is rebuilt before the ID counts as
    // unknown.
    if (m_mapID.find(id) == m_mapID.end()) prepMapIDForLookup();
    const auto it = m_mapID.find(id);
    // An unknown ID or a missing column drops the value without a report. Because of this test,
    // column_add below finds an existing column and does not create one.
    if (it == m_mapID.end() || !column_exists(name)) return;
    putDouble(static_cast<uint64_t>(it->second), column_add(name, ColumnType::Double), value);
}

// Returns the index of the new row: a table of 5 rows answers 5 and then has 6. No cell is
// written, so the row reads as missing values in numeric columns until it is filled.
int64_t Table::addRow()
{
    clearMapID();
    m_mapIDRefused = false;
    return m_rowCount++;
}

// ============================================================================
// Geometry into gathers
// ============================================================================

void Table::updateGather(const std::shared_ptr<Gather>& gather, bool allColumns, bool verbose, bool timing) const
{
    Stopwatch stopwatch;
    GatherHeaderUpdate update(*this, gather, allColumns, verbose, timing);
    update.run();
    // The printing concerns timing alone; the headers have been written by run() above.
    if (timing && !update.empty()) {
        elapsed_print_millisec(stopwatch, "Table::updateGather b", true);
        elapsed_print_millisec(stopwatch, "Table::updateGather c", true);
        std::cout << "Table::updateGather  "
                  << " total " << 0 << " column_count() " << column_count() << " gather->traceCount() " << gather->traceCount()
                  << std::endl;
    }
}

void Table::updateGather(const std::shared_ptr<Gather>& gather, const std::vector<GatherSource>& sources)
{
    // A null gather or one without traces is passed over without a report.
    if (gather && gather->traceCount() > 0) GatherHeaderUpdate(gather, sources).run();
}

void Table::gather_update_killed(const std::shared_ptr<Gather>& gather) const
{
    // The flag argument is true here and false for the polarity: Killed is handed on as a flag,
    // Polarity as a value.
    gatherUpdateColumn(gather, Hdr::Killed, true);
}

void Table::gather_update_polarity(const std::shared_ptr<Gather>& gather) const
{
    gatherUpdateColumn(gather, Hdr::Polarity, false);
}

void Table::gatherUpdateColumn(const std::shared_ptr<Gather>& gather, const std::string& column, bool asFlag) const
{
    updateGatherColumns(*this, gather, {{column, asFlag}}, nullptr);
}

// ============================================================================
// Geometry tables
// ============================================================================

GeometryTable::GeometryTable(const std::shared_ptr<const Table>& table) : m_table(table)
{
    // A view of a null table keeps its starting values and has no columns to read.
    if (!table) return;
    // The accessors take 32-bit rows, so the count is cut at 2147483647; rows behind that are out
    // of reach of the view.
    m_rowCount = static_cast<int32_t>(std::min<int64_t>(table->m_rowCount, std::numeric_limits<int32_t>::max()));
    // Column indexes and row count are taken once, when the view is made, which saves a search by
    // name per cell. A view is therefore out of date when columns are dropped or reordered or rows
    // are added; make a new one then.
    const auto at = [&](const char* name) { return table->column_index(name, kNoColumn); };
    m_colEasting = at(Hdr::Easting);
    m_colNorthing = at(Hdr::Northing);
    m_colElevation = at(Hdr::Elevation);
    m_colWaterDepth = at(Hdr::WaterDepth);
    m_colDepth = at(Hdr::Depth);
    m_colUphole = at(Hdr::Uphole);
    m_colKilled = at(Hdr::Killed);
    m_colLineNumber = at(Hdr::LineNumber);
    m_colPointNumber = at(Hdr::PointNumber);
    m_colPointIndex = at(Hdr::PointIndex);
    // The ID column is the exception among these: when missing it is added to the table, filled
    // with 0, although the table is const.
    m_colID = table->column_grown(table->id_column_name(), ColumnType::Int64);
    m_colMaxOffset = at(Hdr::MaxOffset);
    m_colMinOffset = at(Hdr::MinOffset);
    m_colFold = at(Hdr::Fold);
    m_colPolarity = at(Hdr::Polarity);
    m_colEastingInitial = at(Hdr::Easting_Initial);
    m_colNorthingInitial = at(Hdr::Northing_Initial);
}

std::shared_ptr<GeometryTable> GeometryTable::create(const std::shared_ptr<const Table>& table)
{
    return std::make_shared<GeometryTable>(table);
}

double GeometryTable::northing(int32_t row) const
{
    // A missing column or a bad row is reported at each call and answered with kInvalid. Loops
    // over many rows therefore test m_colNorthing first and report once, as geometry_bounds does.
    if (valid(row, m_colNorthing)) return m_table->getDouble(static_cast<uint64_t>(row), m_colNorthing);
    VELMORA_REPORT("invalid");
    return kInvalid;
}

double GeometryTable::elevation(int32_t row) const
{
    if (valid(row, m_colElevation)) return m_table->getDouble(static_cast<uint64_t>(row), m_colElevation);
    VELMORA_REPORT("invalid");
    return kInvalid;
}

// Depth is optional: a missing column, a NaN or a negative value counts as 0 and is not reported,
// unlike a missing northing or elevation.
double GeometryTable::depth(int32_t row) const
{
    if (!valid(row, m_colDepth)) return 0.0;
    const double d = m_table->getDouble(static_cast<uint64_t>(row), m_colDepth);
    return (std::isnan(d) || d < 0.0) ? 0.0 : d;
}

// Shared by the ID, line, point and index accessors: the value as a 32-bit integer, or a report
// and kInvalidInt.
int32_t GeometryTable::intReported(int32_t row, int32_t col) const
{
    if (valid(row, col)) return m_table->getInt32(static_cast<uint64_t>(row), col);
    VELMORA_REPORT("invalid");
    return kInvalidInt;
}

int32_t GeometryTable::id(int32_t row) const
{
    return intReported(row, m_colID);
}

int32_t GeometryTable::line_number(int32_t row) const
{
    return intReported(row, m_colLineNumber);
}

int32_t GeometryTable::point_number(int32_t row) const
{
    return intReported(row, m_colPointNumber);
}

int32_t GeometryTable::point_index(int32_t row) const
{
    return intReported(row, m_colPointIndex);
}

namespace {

// dE and dN of a point from its initial position, taken from the initial
// columns when the row is valid and they exist (0 otherwise).
struct Move {
    double dE;
    double dN;
    double distance;
};

// Compares the current with the initial position. Without an initial column the current value
// stands in for it, so that difference is 0 and the point counts as unmoved.
Move moveOf(const GeometryTable& g, int32_t row)
{
    const bool inside = row >= 0 && row < g.m_rowCount;
    const double e = g.easting(row);
    const double e0 = (inside && g.m_colEastingInitial >= 0)
                          ? g.m_table->getDouble(static_cast<uint64_t>(row), g.m_colEastingInitial)
                          : e;
    const double n = g.northing(row);
    const double n0 = (inside && g.m_colNorthingInitial >= 0)
                          ? g.m_table->getDouble(static_cast<uint64_t>(row), g.m_colNorthingInitial)
                          : n;
    Move m{e - e0, n - n0, 0.0};
    // The tiny term keeps the sum above zero, so a point that has not moved gets a distance of
    // about 1e-10 instead of exactly 0. Compare with a tolerance.
    m.distance = std::sqrt(m.dE * m.dE + 1e-20 + m.dN * m.dN);
    return m;
}

}  // namespace

double GeometryTable::distance_moved(int32_t row) const
{
    return moveOf(*this, row).distance;
}

double GeometryTable::direction_moved(int32_t row) const
{
    const Move m = moveOf(*this, row);
    // Below 0.1 the direction would be that of rounding noise, so it is given as 0, which is also
    // the angle of due east.
    if (m.distance < 0.1) return 0.0;
    // Radians, counted anticlockwise from east: a move due north gives about 1.571 and one due
    // south about -1.571.
    return std::atan2(m.dN, m.dE);
}

// Splits the points into lines: ordered by point number, a new line starts wherever the distance
// to the previous point is far above the usual spacing. The existing line numbers are overwritten.
// A table without points returns true unchanged; a missing LineNumber column or a repeated point
// number returns false.
bool GeometryTable::create_line_numbers(const std::shared_ptr<Table>& table)
{
    if (!table) return false;
    const auto view = create(table);
    Table& t = *table;

    // The rows are read once, each column tested once: a missing column is
    // one report for the operation, not one per row.
    if (view->m_colLineNumber < 0) {
        VELMORA_REPORT("no LineNumber column");
        return false;
    }
    if (view->m_colPointNumber < 0) VELMORA_REPORT("invalid");
    if (view->m_colNorthing < 0) VELMORA_REPORT("invalid");

    struct Point {
        int64_t row;
        int64_t pointNumber;
        double easting;
        double northing;
    };
    const int32_t rows = view->m_rowCount;
    std::vector<Point> points;
    points.reserve(static_cast<size_t>(std::max(rows, 0)));
    for (int32_t r = 0; r < rows; ++r) {
        const auto u = static_cast<uint64_t>(r);
        Point p;
        p.row = r;
        // Without a PointNumber column all points get the same number, so a table with two or more
        // rows is refused below as a bad sort.
        p.pointNumber = view->m_colPointNumber >= 0 ? t.getInt32(u, view->m_colPointNumber) : kInvalidInt;
        p.easting = view->m_colEasting >= 0 ? t.getDouble(u, view->m_colEasting) : kInvalid;
        p.northing = view->m_colNorthing >= 0 ? t.getDouble(u, view->m_colNorthing) : kInvalid;
        points.push_back(p);
    }
    // Sorts copies; the rows of the table stay where they are, and each point remembers its row
    // for writing the result back.
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.pointNumber < b.pointNumber; });

    const size_t shown = std::min<size_t>(20, points.size());
    for (size_t i = 0; i < shown; ++i)
        std::cout << "GeometryTable::create_line_numbers " << " n " << i << " first " << points[i].row << " second "
                  << points[i].pointNumber << std::endl;

    // A point number twice leaves no order to follow.
    std::vector<double> gaps(points.empty() ? 0 : points.size() - 1);
    for (size_t i = 1; i < points.size(); ++i) {
        // After the sort, "less or equal" can just mean equal. The return comes before any line
        // number is written.
        if (points[i].pointNumber <= points[i - 1].pointNumber) {
            VELMORA_REPORT("bad sort");
            return false;
        }
        const double dE = points[i].easting - points[i - 1].easting;
        const double dN = points[i].northing - points[i - 1].northing;
        gaps[i - 1] = std::sqrt(dE * dE + dN * dN);
    }

    // Robust typical gap: distances weighted down as they exceed the scale,
    // the scale tightening pass by pass.
    double scale = 10000.0;
    double gap = 0.0;
    // Ten passes of a weighted mean that leaves the long jumps between lines more and more out of
    // account. A gap equal to the scale has weight 1/4, one of nine times the scale 1/100.
    for (int k = 0; k < 10; ++k) {
        double sum = 0.0;
        // Starts slightly above zero, so a single point, which has no gaps, gives 0 and not a
        // division by zero.
        double weight = 1e-10;
        for (const double d : gaps) {
            const double q = scale / (d + scale);
            const double w = q * q;
            sum += w * d;
            weight += w;
        }
        gap = sum / weight;
        // The first pass, with its wide scale, sets the scale to the mean gap. From then on it
        // shrinks by a fifth per pass, so the tenth pass works with 0.8^8, about 0.17 of that
        // mean.
        scale = (k == 0) ? gap : scale * 0.8;
        std::cout << "GeometryTable::create_line_numbers " << " iter " << k << " gap " << gap << " scalar " << scale
                  << std::endl;
    }
    // A usual gap of 25 gives a threshold of 125: a missing point or two stays on the line, while
    // a jump of 3000 starts the next one.
    const double threshold = 5.0 * gap;

    // Left before points[0] is used.
    if (points.empty()) return true;
    const int32_t col = view->m_colLineNumber;
    int32_t line = 1000;
    t.putInt32(static_cast<uint64_t>(points[0].row), col, line);
    for (size_t i = 1; i < points.size(); ++i) {
        // gaps[i - 1] is the distance between point i - 1 and point i, so point i is the first of
        // the new line. The lines are numbered 1000, 1001 and so on.
        if (gaps[i - 1] > threshold) ++line;
        t.putInt32(static_cast<uint64_t>(points[i].row), col, line);
    }
    return true;
}

// ============================================================================
// Table: column arrays
// ============================================================================

namespace {

// Fills the cached array of `name` (a new one of the row count unless `reuse`
// finds one of that length) from the column, added with `type` when missing.
template <typename A, typename Read>
std::shared_ptr<A> fillColumnArray(const Table& t, std::map<std::string, std::shared_ptr<A>>& cache,
                                   const std::string& name, int32_t type, bool reuse, Read read)
{
    const auto rows = static_cast<uint64_t>(t.m_rowCount);
    std::shared_ptr<A>& slot = cache[name];
    // With reuse and an unchanged length the same array object is filled again, so everyone who
    // holds it sees the new values. Otherwise a new array takes the slot, and holders of the old
    // one keep their values.
    if (!reuse || !slot || slot->length != rows) slot = std::make_shared<A>(rows);
    const int32_t col = t.column_grown(name, type);
    for (uint64_t r = 0; r < rows; ++r) slot->m_data[r] = read(r, col);
    // The contents were replaced, so an earlier minimum and maximum no longer hold.
    slot->minmax_stale = true;
    return slot;
}

// The index of the column `name` that an array of `n` values is about to
// fill: a new column gets its room at once and zeros only in the rows the
// array does not reach (the row count is already at least `n`).
template <typename C>
int32_t columnForArray(Table& t, const std::string& name, uint64_t n)
{
    const int32_t existing = t.column_index(name, -1);
    if (existing >= 0) return existing;
    const auto rows = static_cast<uint64_t>(t.m_rowCount);
    auto column = std::make_shared<C>(name);
    // One allocation for all rows, instead of growing step by step during the fill.
    column->reserve(std::max(n, rows));
    // Rows below n are left at the missing value for now, because columnFill writes them right
    // afterwards.
    for (uint64_t r = n; r < rows; ++r) column->setInt32(r, 0);
    t.column_append(column);
    return t.column_count() - 1;
}

// The first n values into column `col`: one copy when the column stores
// exactly this type, else cell by cell through `put` (which converts). The
// last cell always goes through `put`, so that the column's row count
// follows as it does cell by cell.
template <typename T, typename Put>
void columnFill(Table& t, int32_t col, const T* values, uint64_t n, Put put)
{
    if (n == 0) return;
    // Matches just when the column stores exactly this cell type; an Int32 column that receives
    // doubles must go through the converting put.
    auto* numeric = dynamic_cast<Column_Numeric<T>*>(t.column_at(col).get());
    uint64_t from = 0;
    // The room is made before cells() is asked, since reserve may move the block. With n = 5, four
    // values are copied and the fifth goes through put; with n = 1 nothing is copied. If the room
    // cannot be had, all values go through put.
    if (numeric && numeric->reserve(n)) {
        std::copy(values, values + (n - 1), numeric->cells());
        from = n - 1;
    }
    for (uint64_t i = from; i < n; ++i) put(i, values[i]);
}

}  // namespace

void Table::notePadded(const std::shared_ptr<const void>& array, uint64_t length, uint64_t rows) const
{
    // Notes arrays that are longer than the rows they were filled from, so writing one back does
    // not turn the surplus elements into rows.
    if (length <= rows) return;
    // The list holds weak references, so it keeps no array alive. Entries whose array is gone are
    // removed here, which also stops the list from growing without end.
    m_paddedArrays.erase(std::remove_if(m_paddedArrays.begin(), m_paddedArrays.end(),
                                        [](const PaddedArray& p) { return p.array.expired(); }),
                         m_paddedArrays.end());
    m_paddedArrays.push_back({array, rows});
}

uint64_t Table::writeLength(const std::shared_ptr<const void>& array, uint64_t length) const
{
    for (const auto& p : m_paddedArrays) {
        const auto held = p.array.lock();
        // Recognised by the object and not by its contents. An array of length 1 that was noted
        // with 0 rows writes back 0 values; an array that is not in the list counts with its full
        // length.
        if (held && held.get() == array.get()) return std::min(length, p.rows);
    }
    return length;
}

std::shared_ptr<Array_Float_1D> Table::column_array_float(const std::string& name) const
{
    // Reuse is on: a second call with the same row count returns the same array object, freshly
    // filled. A caller that needs the earlier values must copy them first.
    auto a = fillColumnArray(*this, m_arrayCacheFloat, name, ColumnType::Float, true,
                             [this](uint64_t r, int32_t c) { return getFloat(r, c); });
    notePadded(a, a->length, static_cast<uint64_t>(m_rowCount));
    return a;
}

std::shared_ptr<Array_Double_1D> Table::column_array_double(const std::string& name) const
{
    auto a = fillColumnArray(*this, m_arrayCacheDouble, name, ColumnType::Double, true,
                             [this](uint64_t r, int32_t c) { return getDouble(r, c); });
    notePadded(a, a->length, static_cast<uint64_t>(m_rowCount));
    return a;
}

std::shared_ptr<Array_I32_1D> Table::column_array_int32(const std::string& name) const
{
    // Reuse is off for this type: each call makes a new array, and one handed out before keeps its
    // values.
    auto a = fillColumnArray(*this, m_arrayCacheInt32, name, ColumnType::Int32, false,
                             [this](uint64_t r, int32_t c) { return getInt32(r, c); });
    notePadded(a, a->length, static_cast<uint64_t>(m_rowCount));
    return a;
}

std::shared_ptr<Array_I64_1D> Table::column_array_int64(const std::string& name) const
{
    auto a = fillColumnArray(*this, m_arrayCacheInt64, name, ColumnType::Int64, true,
                             [this](uint64_t r, int32_t c) { return getInt64(r, c); });
    notePadded(a, a->length, static_cast<uint64_t>(m_rowCount));
    return a;
}

void Table::column_from_array_float(const std::string& name, const std::shared_ptr<Array_Float_1D>& array)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!array) return;
    const uint64_t n = writeLength(array, array->length);
    // An array longer than the table adds rows; a shorter one leaves the count alone. This has to
    // come first: columnForArray relies on a row count of at least n, and the cell methods refuse
    // rows behind it.
    if (n > static_cast<uint64_t>(m_rowCount)) m_rowCount = static_cast<int64_t>(n);
    const int32_t col = columnForArray<Column_Float>(*this, name, n);
    // The value passes through the table's put method wherever it is not copied directly, so an
    // existing column of another type receives it converted. The double, int32 and int64 forms
    // below work the same way.
    columnFill(*this, col, array->m_data, n, [&](uint64_t i, auto v) { putFloat(i, col, v); });
}

void Table::column_from_array_double(const std::string& name, const std::shared_ptr<Array_Double_1D>& array)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!array) return;
    const uint64_t n = writeLength(array, array->length);
    if (n > static_cast<uint64_t>(m_rowCount)) m_rowCount = static_cast<int64_t>(n);
    const int32_t col = columnForArray<Column_Double>(*this, name, n);
    columnFill(*this, col, array->m_data, n, [&](uint64_t i, auto v) { putDouble(i, col, v); });
}

void Table::column_from_array_int32(const std::string& name, const std::shared_ptr<Array_I32_1D>& array)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!array) return;
    const uint64_t n = writeLength(array, array->length);
    if (n > static_cast<uint64_t>(m_rowCount)) m_rowCount = static_cast<int64_t>(n);
    const int32_t col = columnForArray<Column_Int32>(*this, name, n);
    columnFill(*this, col, array->m_data, n, [&](uint64_t i, auto v) { putInt32(i, col, v); });
}

void Table::column_from_array_int64(const std::string& name, const std::shared_ptr<Array_I64_1D>& array)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!array) return;
    const uint64_t n = writeLength(array, array->length);
    if (n > static_cast<uint64_t>(m_rowCount)) m_rowCount = static_cast<int64_t>(n);
    const int32_t col = columnForArray<Column_Int64>(*this, name, n);
    columnFill(*this, col, array->m_data, n, [&](uint64_t i, auto v) { putInt64(i, col, v); });
}

std::shared_ptr<Array_I32_1D> Table::column_sorted_by(const std::string& valueColumn, const std::string& keyColumn) const
{
    const auto rows = static_cast<uint64_t>(m_rowCount);
    auto out = std::make_shared<Array_I32_1D>(rows);
    const int32_t v = column_grown(valueColumn, ColumnType::Int32);
    const int32_t k = column_grown(keyColumn, ColumnType::Int32);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    pairs.reserve(static_cast<size_t>(rows));
    for (uint64_t r = 0; r < rows; ++r) pairs.emplace_back(getInt32(r, k), getInt32(r, v));
    // Sorts by key and then by value, so rows with equal keys come in the order of their values
    // and not of their rows. Keys 2, 1, 2 with the values 9, 5, 4 give 5, 4, 9.
    std::sort(pairs.begin(), pairs.end());
    for (uint64_t j = 0; j < rows; ++j) out->m_data[j] = pairs[j].second;
    return out;
}

// ============================================================================
// Table: geometry searches and ranges
// ============================================================================

void Table::closestSearch(double x, double y, const Array_Bool_1D* mask) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Reset before the early return, so a search that cannot run does not pass off the last result
    // as its own.
    m_closestFound = false;
    m_closestID = 0;
    m_closestRow = 0;
    // Compares squared distances and takes the root once at the end. When no row qualifies the
    // distance is just a huge number, so m_closestFound is what tells a hit.
    double best = 1e40;
    m_closestDistance = best;
    const int32_t colE = column_index(Hdr::Easting, -1);
    const int32_t colN = column_index(Hdr::Northing, -1);
    if (colE < 0 || colN < 0 || m_rowCount <= 0) return;
    const int32_t colLine = column_grown(Hdr::LineNumber, ColumnType::Int64);
    const int32_t colPoint = column_grown(Hdr::PointNumber, ColumnType::Int64);
    const int32_t colID = column_index(id_column_name(), -1);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    const bool* masked = mask ? mask->m_data : nullptr;
    int64_t bestRow = -1;
    // Double columns are scanned through their cells (the values getDouble
    // gives for rows within their capacity); other types cell by cell.
    const auto* columnE = dynamic_cast<const Column_Double*>(m_columns[static_cast<uint32_t>(colE)].get());
    const auto* columnN = dynamic_cast<const Column_Double*>(m_columns[static_cast<uint32_t>(colN)].get());
    // The direct scan is allowed when both columns hold at least as many cells as the table has
    // rows; a column may hold fewer, and the scan would run past its end. The other branch reads
    // through getDouble, which handles that.
    if (columnE && columnN && columnE->capacity() >= rows && columnN->capacity() >= rows) {
        const double* eastings = columnE->cells();
        const double* northings = columnN->cells();
        for (uint64_t r = 0; r < rows; ++r) {
            if (masked && !masked[r]) continue;
            const double e = eastings[r], n = northings[r];
            const double d2 = (y - n) * (y - n) + (x - e) * (x - e);
            // Strictly less: of several rows at the same distance the first wins. A NaN coordinate
            // makes the comparison false, so such a row is passed over.
            if (d2 < best) {
                best = d2;
                bestRow = static_cast<int64_t>(r);
            }
        }
    } else {
        for (uint64_t r = 0; r < rows; ++r) {
            if (masked && !masked[r]) continue;
            const double e = getDouble(r, colE);
            const double n = getDouble(r, colN);
            const double d2 = (y - n) * (y - n) + (x - e) * (x - e);
            if (d2 < best) {
                best = d2;
                bestRow = static_cast<int64_t>(r);
            }
        }
    }
    if (bestRow >= 0) {
        const auto r = static_cast<uint64_t>(bestRow);
        m_closestFound = true;
        m_closestRow = bestRow;
        m_closestPointNumber = getInt64(r, colPoint);
        m_closestLineNumber = getInt64(r, colLine);
        m_closestEasting = getDouble(r, colE);
        m_closestNorthing = getDouble(r, colN);
        if (colID >= 0) m_closestID = getInt32(r, colID);
    }
    m_closestDistance = std::sqrt(best);
}

void Table::closest_row(double x, double y) const
{
    closestSearch(x, y, nullptr);
}

// A true mask element lets its row take part. A missing mask, or one shorter than the table, is
// disregarded and all rows are searched. The mutex is recursive, so the inner search can lock it
// again.
void Table::closest_row_masked(double x, double y, const std::shared_ptr<Array_Bool_1D>& mask) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!mask || mask->length < static_cast<uint64_t>(m_rowCount)) {
        closest_row(x, y);
        return;
    }
    closestSearch(x, y, mask.get());
}

// Collects the rows around the row of the given ID, leaving out that ID itself and everything
// beyond maxDistance; a row exactly at maxDistance is still offered. An unknown ID, repeated IDs
// or missing columns give an empty list that carries the request's parameters.
std::shared_ptr<ClosestElementList> Table::closest_elements(int64_t id, int32_t maxCount, double maxDistance) const
{
    auto list = std::make_shared<ClosestElementList>();
    list->m_referenceID = id;
    list->m_maxCount = maxCount;
    list->m_maxDistance = maxDistance;
    const int32_t colID = column_index(id_column_name(), -1);
    const int32_t colE = column_index(Hdr::Easting, -1);
    const int32_t colN = column_index(Hdr::Northing, -1);
    if (colID < 0 || colE < 0 || colN < 0 || maxCount <= 0) return list;
    if (m_mapID.size() != static_cast<uint64_t>(m_rowCount)) prepMapIDForLookup();
    if (m_mapID.find(id) == m_mapID.end()) return list;
    // The ID was just found in the map, so getRow cannot fall back to its answer for unknown IDs.
    const auto ref = static_cast<uint64_t>(getRow(id));
    const double e0 = getDouble(ref, colE);
    const double n0 = getDouble(ref, colN);
    auto& elements = list->m_elements;
    // Limited by the row count, so a very large maxCount meaning "all" does not allocate for rows
    // that do not exist.
    elements.reserve(static_cast<size_t>(std::min<int64_t>(maxCount, m_rowCount)));
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) {
        const int64_t rowID = getInt64(r, colID);
        const double dn = n0 - getDouble(r, colN);
        const double de = e0 - getDouble(r, colE);
        const double d = std::sqrt(dn * dn + de * de);
        if (rowID == id || d > maxDistance) continue;
        list->offer(rowID, d);
    }
    return list;
}

void Table::search_line_point(int32_t line, int32_t point, std::vector<int32_t>& ids, std::vector<std::string>& labels) const
{
    ids.clear();
    labels.clear();
    const int32_t colID = column_index(id_column_name(), -1);
    const int32_t colLine = column_index(Hdr::LineNumber, -1);
    const int32_t colPoint = column_index(Hdr::PointNumber, -1);
    if (colID < 0 || colLine < 0 || colPoint < 0) return;
    const int32_t colIndex = column_grown(Hdr::PointIndex, ColumnType::Int32);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    // Fills both outputs together, so ids[i] and labels[i] describe the same row.
    const auto label = [&](uint64_t r, const char* kind) {
        ids.push_back(getInt32(r, colID));
        labels.push_back(format_c("%d (%s) %d %d %d", getInt32(r, colID), kind, getInt32(r, colLine),
                                  getInt32(r, colPoint), getInt32(r, colIndex)));
    };
    // Whole int32 columns are scanned in place, once; other columns cell by
    // cell. Exact matches come first, then the close ones, each in row order.
    std::vector<uint64_t> exact, close;
    const auto consider = [&](uint64_t r, int64_t l, int64_t p) {
        if (l == line && p == point)
            exact.push_back(r);
        else if (std::llabs(int64_t{line} - l) < 10 && std::llabs(int64_t{point} - p) < 10)
            close.push_back(r);
    };
    auto* lines = dynamic_cast<Column_Int32*>(m_columns[static_cast<size_t>(colLine)].get());
    auto* points = dynamic_cast<Column_Int32*>(m_columns[static_cast<size_t>(colPoint)].get());
    if (lines && points && lines->capacity() >= rows && points->capacity() >= rows) {
        const int32_t* l = lines->cells();
        const int32_t* p = points->cells();
        // The quick test shifts the line difference by 9 and views it as unsigned: -9 to 9 become
        // 0 to 18, and anything lower wraps to a huge number, so one comparison covers both sides.
        // It must accept at least what consider calls close; widening that range means changing 9
        // and 18 too.
        for (uint64_t r = 0; r < rows; ++r) {
            // Most rows are far off: one cheap test before the full one.
            if (static_cast<uint64_t>(int64_t{l[r]} - line + 9) > 18u) continue;
            consider(r, l[r], p[r]);
        }
    } else {
        for (uint64_t r = 0; r < rows; ++r) consider(r, getInt32(r, colLine), getInt32(r, colPoint));
    }
    for (uint64_t r : exact) label(r, "exact");
    for (uint64_t r : close) label(r, "close");
}

// Compares as whole numbers: a floating cell is rounded first, so 2.6 counts as 3. A missing
// column is reported and gives an empty list.
std::vector<int64_t> Table::rows_with_value(int64_t value, const std::string& name) const
{
    std::vector<int64_t> out;
    const int32_t col = column_index(name, -1);
    if (col < 0) {
        VELMORA_REPORT("No column");
        return out;
    }
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r)
        if (getInt64(r, col) == value) out.push_back(static_cast<int64_t>(r));
    return out;
}

std::vector<int64_t> Table::unique_values(const std::string& name) const
{
    std::vector<int64_t> out;
    const int32_t col = column_index(name, -1);
    if (col < 0) {
        VELMORA_REPORT("No column");
        return out;
    }
    // The set removes duplicates and orders the values, so the result is ascending whatever the
    // row order.
    std::set<int64_t> seen;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) seen.insert(getInt64(r, col));
    out.assign(seen.begin(), seen.end());
    return out;
}

void Table::column_update_bounds(const std::shared_ptr<const Table>& table, const std::shared_ptr<Bounds>& bounds,
                                 const std::string& name)
{
    if (!table || !bounds) return;
    const int32_t col = table->column_index(name, -1);
    if (col < 0) return;
    const auto rows = static_cast<uint64_t>(table->m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) bounds->update(table->getDouble(r, col));
}

void Table::range_print(const std::shared_ptr<const Table>& a, const std::shared_ptr<const Table>& b, const std::string& name,
                        const std::string& label)
{
    // One Bounds object is fed by both tables, so the printed range spans them together. A null
    // table, or one without the column, adds nothing.
    auto bounds = std::make_shared<Bounds>();
    column_update_bounds(a, bounds, name);
    column_update_bounds(b, bounds, name);
    std::cout << "Table::range_print " <<  << label << " column " << name << " min " << bounds->min << " max "
              << bounds->max << std::endl;
}

void Table::geometry_bounds(const std::shared_ptr<const Table>& table, const std::shared_ptr<Bounds>& x,
                            const std::shared_ptr<Bounds>& y)
{
    if (!table || !x || !y) return;
    const auto view = GeometryTable::create(table);
    // A missing coordinate column is one report for the call, not one per row.
    bool reported = false;
    for (int32_t r = 0; r < view->m_rowCount; ++r) {
        // Killed points do not widen the bounds of the survey.
        if (view->killed(r)) continue;
        x->update(view->easting(r));
        if (view->m_colNorthing >= 0) {
            y->update(view->northing(r));
            continue;
        }
        if (!reported) VELMORA_REPORT("invalid");
        reported = true;
        // Without a Northing column y receives the invalid value, the same as asking the view for
        // each row would give, but with one report for the call.
        y->update(GeometryTable::kInvalid);
    }
}

namespace {

// The coordinates and values of one table's rows, read once for a profile.
struct ProfilePoints {
    std::vector<double> easting;
    std::vector<double> northing;
    std::vector<double> value;
};

bool profilePoints(const std::shared_ptr<const Table>& table, const std::string& name, ProfilePoints& out)
{
    // Checked before column_grown, so a profile of an unknown name does not add that column to the
    // table.
    if (!table || !table->column_exists(name)) return false;
    const auto view = GeometryTable::create(table);
    const Table& t = *table;
    const int32_t col = t.column_grown(name, ColumnType::Double);
    // A missing Northing is one report for the profile, not one per row and
    // sample.
    if (view->m_colNorthing < 0 && view->m_rowCount > 0) VELMORA_REPORT("invalid");
    for (int32_t r = 0; r < view->m_rowCount; ++r) {
        out.easting.push_back(view->easting(r));
        out.northing.push_back(view->m_colNorthing >= 0 ? view->northing(r) : GeometryTable::kInvalid);
        out.value.push_back(t.getDouble(static_cast<uint64_t>(r), col));
    }
    return true;
}

}  // namespace

// Samples a column along a straight line from (x1, y1) to (x2, y2). Each sample is a weighted mean
// of the points of both tables, where near points count more. The result is null when neither
// table has the column.
std::shared_ptr<Array_Double_1D> Table::column_profile(double x1, double y1, double x2, double y2, int32_t n,
                                                       double f, const std::string& name,
                                                       const std::shared_ptr<const Table>& a,
                                                       const std::shared_ptr<const Table>& b)
{
    ProfilePoints pa;
    ProfilePoints pb;
    const bool hasA = profilePoints(a, name, pa);
    const bool hasB = profilePoints(b, name, pb);
    if (!hasA && !hasB) return nullptr;
    // Between 10 and 100000 samples, whatever was asked. The lower limit also keeps count - 1, the
    // divisor below, away from zero.
    const int32_t count = std::min(100000, std::max(10, n));
    auto out = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(count));
    // The fourth power of the radius, matched below by the squared squared distance. A point at
    // distance f has weight 1/2, one at 2f has 1/17.
    const double m = f * f * f * f;
    // 1 / (1 + (d / f)^4); a zero radius gives a point exactly at the sample
    // its full weight instead of 0 / 0.
    const auto weightOf = [m](double d2) {
        const double denominator = d2 * d2 + m;
        return denominator > 0.0 ? m / denominator : 1.0;
    };
    for (int32_t i = 0; i < count; ++i) {
        // The first sample lies on the start and the last on the end of the line: 11 samples from
        // 0 to 100 are 10 apart.
        const double u = x1 + (x2 - x1) * i / (count - 1);
        const double v = y1 + (y2 - y1) * i / (count - 1);
        double sum = 0.0;
        // Keeps the division defined when the points add no weight, and is far too small to change
        // a mean otherwise.
        double weight = 1e-60;
        for (size_t j = 0; j < pa.value.size(); ++j) {
            const double d2 = (pa.northing[j] - v) * (pa.northing[j] - v) + (pa.easting[j] - u) * (pa.easting[j] - u);
            const double w = weightOf(d2);
            sum += w * pa.value[j];
            weight += w;
        }
        for (size_t j = 0; j < pb.value.size(); ++j) {
            const double d2 = (pb.northing[j] - v) * (pb.northing[j] - v) + (pb.easting[j] - u) * (pb.easting[j] - u);
            // The floor applies to the second table alone. A sample extremely far from all points
            // thus still gets a mean of that table's values, instead of a quotient of vanishing
            // weights.
            const double w = std::max(weightOf(d2), 1e-20);
            sum += w * pb.value[j];
            weight += w;
        }
        out->m_data[i] = sum / weight;
    }
    out->minmax_stale = true;
    return out;
}

// ============================================================================
// Table: whole columns
// ============================================================================

namespace {

// Truncation toward zero into int32; beyond the range saturates, NaN gives 0.
int32_t truncInt32(double v)
{
    // Cuts off decimals, unlike the rounding of the columns: 2.9 gives 2 and -2.9 gives -2. NaN
    // and out-of-range values are caught first because casting them is undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// An exact comparison that respects case, stricter than the search for a column by name.
bool inList(const std::string& name, std::initializer_list<const char*> list)
{
    for (const char* item : list)
        if (name == item) return true;
    return false;
}

}  // namespace

void Table::column_set_double(const std::string& name, double value)
{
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

// A missing column is added as zeros and so ends up holding delta in each row.
void Table::column_shift(const std::string& name, double delta)
{
    const int32_t c = column_add(name, ColumnType::Double);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putDouble(r, c, getDouble(r, c) + delta);
}

void Table::column_shift_int64(const std::string& name, int64_t delta)
{
    const int32_t c = column_add(name, ColumnType::Int64);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    // Added in 64-bit integers, so long IDs keep all their digits.
    for (uint64_t r = 0; r < rows; ++r) putInt64(r, c, getInt64(r, c) + delta);
}

// Sets c to a + factor * b: 10 and 4 with the factor 0.5 give 12. The target may be one of the
// sources, since a row is read before it is written.
void Table::column_combine(const std::string& a, const std::string& b, double factor, const std::string& c)
{
    const int32_t ia = column_add(a, ColumnType::Double);
    const int32_t ib = column_add(b, ColumnType::Double);
    const int32_t ic = column_add(c, ColumnType::Double);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putDouble(r, ic, getDouble(r, ia) + factor * getDouble(r, ib));
}

// Adds the other table's values row by row; rows are matched by position and not by ID. Nothing
// happens when either table lacks the column.
void Table::column_accumulate(const std::string& name, const std::shared_ptr<const Table>& other)
{
    if (!other) return;
    const int32_t mine = column_index(name, -1);
    const int32_t theirs = other->column_index(name, -1);
    if (mine < 0 || theirs < 0) return;
    // Rows the other table lacks would add its missing value (-999999) to
    // this table's cells, with a report per row: they are left alone instead.
    const auto rows = static_cast<uint64_t>(std::min(m_rowCount, other->m_rowCount));
    if (other->m_rowCount < m_rowCount) VELMORA_REPORT("bad row");
    for (uint64_t r = 0; r < rows; ++r) addDouble(r, mine, other->getDouble(r, theirs));
}

void Table::column_replace_outside(const std::string& name, double low, double high, double value)
{
    const int32_t c = column_index(name, -1);
    if (c < 0) return;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) {
        const double v = getDouble(r, c);
        // The limits themselves count as inside. A NaN fails both comparisons and stays as it is.
        if (v < low || v > high) putDouble(r, c, value);
    }
}

void Table::column_copy_typed(const std::string& from, const std::string& to)
{
    // Chooses the route by the source type, so whole numbers do not pass through double. Text
    // takes the last route and is copied as the number it parses to. The type of an existing
    // target is not changed.
    const int32_t type = column_type_of(from);
    if (type == ColumnType::Int64) {
        column_copy_int64(from, to);
        return;
    }
    if (type == ColumnType::Int32) {
        const int32_t f = column_add(from, ColumnType::Int32);
        const int32_t t = column_add(to, ColumnType::Int32);
        const auto rows = static_cast<uint64_t>(m_rowCount);
        for (uint64_t r = 0; r < rows; ++r) putInt32(r, t, getInt32(r, f));
        return;
    }
    column_copy(from, to);
}

void Table::column_copy_by_id(const std::string& name, const std::shared_ptr<const Table>& other, bool keepUnmatched)
{
    if (!other || !other->column_exists(name)) return;
    if (!other->prepMapIDForLookup()) {
        // Repeated IDs have been reported by the rebuild.
        if (!other->column_exists(other->id_column_name())) VELMORA_REPORT("Unable to prep map");
        return;
    }
    const int32_t idCol = column_add(id_column_name(), ColumnType::Int64);
    // Asked before column_add creates the column; afterwards the answer would be yes in any case.
    const bool existed = column_exists(name);
    const int32_t target = column_add(name, ColumnType::Double);
    const int32_t source = other->column_index(name, -1);
    const int32_t type = other->column_type(source);
    // Whole numbers travel as 64-bit integers; other types go through double.
    const bool whole = type == ColumnType::Int32 || type == ColumnType::Int64;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) {
        const int64_t found = other->rowOfID(getInt64(r, idCol));
        if (found == kNoRow) {
            // Rows without a partner keep their value only when that is wanted and the column was
            // there before. In a new column they get -9999, which sets them apart from the zeros
            // with which it was created.
            if (!keepUnmatched || !existed) putDouble(r, target, -9999.0);
            continue;
        }
        const auto row = static_cast<uint64_t>(found);
        if (whole)
            putInt64(r, target, other->getInt64(row, source));
        else
            putDouble(r, target, other->getDouble(row, source));
    }
}

// Matches rows by position, because the IDs themselves are being replaced. The map has to be
// dropped at the end, as it still leads from the old IDs to rows.
void Table::id_column_copy(const std::shared_ptr<const Table>& other)
{
    const std::string idName = id_column_name();
    if (!other || !other->column_exists(idName)) return;
    const int32_t mine = column_add(idName, ColumnType::Int64);
    const int32_t theirs = other->column_grown(idName, ColumnType::Int64);
    // Rows the other table lacks keep their IDs (writing its missing value
    // would give many rows one ID).
    if (other->m_rowCount < m_rowCount) VELMORA_REPORT("bad row");
    const auto rows = static_cast<uint64_t>(std::min(m_rowCount, other->m_rowCount));
    for (uint64_t r = 0; r < rows; ++r) putInt64(r, mine, other->getInt64(r, theirs));
    // The IDs changed wholesale: the map is rebuilt on its next use.
    clearMapID();
}

bool Table::column_rename(const std::string& from, const std::string& to)
{
    const int32_t c = column_index(from, -1);
    if (c < 0) return false;
    IColumn& column = *m_columns[static_cast<size_t>(c)];
    // Protects kept names in both directions: outside an edit a kept column cannot be renamed, and
    // no other column can take a kept name.
    if (!column.writable() || (m_keeper && m_keeper->keeps(to) && !m_keeper->editing())) return false;
    // The name belongs to the column object, so each table that shares the column sees the new
    // one.
    column.m_name = to;
    column_keep_joined(column);
    return true;
}

std::vector<std::string> Table::convert_double_to_float()
{
    std::vector<std::shared_ptr<IColumn>> taken;
    // Runs from the back, so erasing an element does not shift those still to be visited. The
    // decrement sits in the condition because an unsigned index never falls below zero.
    for (size_t i = m_columns.size(); i-- > 0;) {
        const auto& c = m_columns[i];
        if (c->type() != ColumnType::Double) continue;
        // Coordinates stay in double: a float has 24 significant bits, so near 4500000 its steps
        // are 0.5, and 4500000.25 could not be kept.
        if (inList(c->m_name, {Hdr::Easting, Hdr::Easting_Initial, Hdr::Northing, Hdr::Northing_Initial,
                               Hdr::Elevation, Hdr::Elevation_Initial}))
            continue;
        // The copy of the pointer keeps the column alive after it is erased; its values are read
        // in the second loop.
        taken.push_back(c);
        m_columns.erase(m_columns.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::vector<std::string> names;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (const auto& old : taken) {
        // The old column is already out of the table, so this adds a fresh Float column at the
        // end. The converted columns therefore change their index, and they come in reverse order,
        // as the first loop ran backwards.
        const int32_t c = column_add(old->m_name, ColumnType::Float);
        for (uint64_t r = 0; r < rows; ++r) putFloat(r, c, static_cast<float>(old->getDouble(r)));
        names.push_back(old->m_name);
    }
    return names;
}

std::vector<uint64_t> Table::rows_listed(const std::string& name, const std::set<int32_t>& values) const
{
    std::vector<uint64_t> listed;
    const int32_t c = column_index(name, -1);
    // A missing column gives an empty list without a report, unlike rows_with_value.
    if (c < 0) return listed;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r)
        if (values.count(getInt32(r, c))) listed.push_back(r);
    return listed;
}

// ============================================================================
// Table: column statistics
// ============================================================================

double Table::column_mean(const std::string& name, bool skipKilled) const
{
    const int32_t c = column_index(name, -1);
    if (c < 0) {
        std::cout << "Table::column_range ERROR no column " << name << std::endl;
        return 0.0;
    }
    // The index -1 switches the test off, either because killed rows are wanted or because the
    // table has no such column.
    const int32_t killed = skipKilled ? column_index(Hdr::Killed, -1) : -1;
    double sum = 0.0;
    double count = 0.0;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) {
        if (killed >= 0 && getInt32(r, killed) != 0) continue;
        sum += getDouble(r, c);
        count += 1.0;
    }
    // The tiny term makes the mean of no rows 0 instead of a NaN; for one row or more it vanishes
    // in the rounding.
    return sum / (1e-20 + count);
}

void Table::column_range_int64(const std::string& name, int64_t& minimum, int64_t& maximum) const
{
    // The starting values are crossed over, so a minimum above the maximum tells the caller that
    // no row was counted.
    minimum = std::numeric_limits<int64_t>::max();
    maximum = std::numeric_limits<int64_t>::min();
    const int32_t c = column_index(name, -1);
    if (c < 0) return;
    const int32_t killed = column_index(Hdr::Killed, -1);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) {
        if (killed >= 0 && getInt32(r, killed) != 0) continue;
        const int64_t v = getInt64(r, c);
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
}

// Mean over two tables in three passes. With weighting, the second and third pass give less weight
// to values far from the mean before: one that is 3 away counts 1 / (9 + 1) = 0.1. Killed rows do
// not take part; a table without a Killed or value column gets one of zeros.
void Table::column_mean_robust(const std::string& name, const std::shared_ptr<Table>& a,
                               const std::shared_ptr<Table>& b, float& mean, bool weighted, float& deviation)
{
    mean = 0.0f;
    deviation = 1.0f;
    for (int pass = 0; pass < 3; ++pass) {
        double S = 0.0;
        double D = 0.0;
        double W = 1e-10;
        double N = 1e-10;
        for (const auto& table : {a, b}) {
            if (!table) continue;
            Table& t = *table;
            const int32_t c = t.column_add(name, ColumnType::Double);
            const int32_t killed = t.column_add(Hdr::Killed, ColumnType::Int32);
            const auto rows = static_cast<uint64_t>(t.m_rowCount);
            for (uint64_t r = 0; r < rows; ++r) {
                if (t.getInt32(r, killed) != 0) continue;
                const auto f = static_cast<float>(t.getDouble(r, c));
                // Measured from the mean of the pass before, which is 0 in the first. Even the
                // unweighted mean therefore needs more than one pass, or the deviation would be
                // the mean size of the values.
                const float d = std::fabs(f - mean);
                const float w = (weighted && pass > 0) ? static_cast<float>(1.0 / (d * d + 1.0)) : 1.0f;
                S += f * w;
                D += d;
                W += w;
                N += 1.0;
            }
        }
        mean = static_cast<float>(S / W);
        deviation = static_cast<float>(D / N);
    }
}

void Table::column_printrange(const std::string& name) const
{
    const int32_t c = column_index(name, -1);
    if (c < 0) {
        std::cout << "Table::column_printrange ERROR no column " << name << std::endl;
        return;
    }
    // The range starts inside out, so the first value replaces both ends.
    double lo = 1e40;
    double hi = -1e40;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) {
        const double v = getDouble(r, c);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Without rows the starting values stand for no range at all.
    if (rows == 0) lo = hi = 0.0;
    std::cout << format_c("Table::column_printrange %24s  %12s  %d   %d", name.c_str(),
                          valueTypeName(column_type(c)).c_str(), truncInt32(lo), truncInt32(hi))
              << std::endl;
}

namespace {

// The columns that identify a row, as opposed to those that hold a value; the value list below
// leaves them out.
bool isKeyColumn(const std::string& name)
{
    return inList(name, {Hdr::ShotID, Hdr::StationID, Hdr::LineNumber, Hdr::PointNumber, Hdr::PointIndex});
}

std::vector<std::string> namesUnion(const std::shared_ptr<const Table>& a, const std::shared_ptr<const Table>& b, bool values)
{
    std::vector<std::string> out;
    if (!a || !b) return out;
    for (const auto* t : {a.get(), b.get()})
        for (int32_t i = 0; i < t->column_count(); ++i) {
            const std::string name = t->column_name(i);
            if (values && isKeyColumn(name)) continue;
            // Names count as different when their case differs, so both spellings would be listed.
            // The check is linear, which is enough for the columns of two tables.
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
        }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<std::string> Table::column_names_common(const std::shared_ptr<const Table>& a, const std::shared_ptr<const Table>& b)
{
    // With one table missing nothing is common, so the list is empty.
    if (!a || !b) return {};
    return string_list_common_sorted(a->column_names(), b->column_names(), std::string());
}

std::vector<std::string> Table::editable_column_names(const std::shared_ptr<const Table>& shots,
                                                     const std::shared_ptr<const Table>& stations)
{
    static const std::set<std::string> keys = {"ShotID", "StationID", "LineNumber", "PointNumber", "PointIndex"};
    std::vector<std::string> names;
    std::set<std::string> listed;
    for (const auto& table : {shots, stations}) {
        if (!table) continue;
        for (int32_t c = 0; c < table->column_count(); ++c) {
            const std::string name = table->column_name(c);
            // The insert fails for a name already listed from the first table, so a name is given
            // once. The result follows the order of the columns, shots first, and is not sorted
            // like the union lists.
            if (keys.count(name) || !listed.insert(name).second) continue;
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> Table::column_names_union(const std::shared_ptr<const Table>& a, const std::shared_ptr<const Table>& b)
{
    return namesUnion(a, b, false);
}

std::vector<std::string> Table::value_column_names_union(const std::shared_ptr<const Table>& a,
                                                         const std::shared_ptr<const Table>& b)
{
    return namesUnion(a, b, true);
}

// Writes an idealised position for each point into two extra columns: the points of a line are put
// on a straight line at even steps. The real coordinates are not touched. Tables with fewer than
// 100 rows or without the needed columns are left alone.
void Table::generate_fake()
{
    const int32_t colE = column_index(Hdr::Easting, -1);
    const int32_t colN = column_index(Hdr::Northing, -1);
    const int32_t colLine = column_index(Hdr::LineNumber, -1);
    const int32_t colPoint = column_index(Hdr::PointNumber, -1);
    if (colE < 0 || colN < 0 || colLine < 0 || colPoint < 0 || m_rowCount < 100) return;
    const int32_t fakeE = column_add(Hdr::Easting_Fake, ColumnType::Double);
    const int32_t fakeN = column_add(Hdr::Northing_Fake, ColumnType::Double);

    // The rows of each line, lines ascending, rows in table order.
    std::map<int64_t, std::vector<uint64_t>> lines;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) lines[getInt64(r, colLine)].push_back(r);

    for (const auto& entry : lines) {
        const std::vector<uint64_t>& members = entry.second;
        // Each row starts with its real position, so the lines skipped below, with three points or
        // fewer or without a usable fit, still have valid values.
        for (const uint64_t r : members) {
            putDouble(r, fakeE, getDouble(r, colE));
            putDouble(r, fakeN, getDouble(r, colN));
        }
        if (members.size() <= 3) continue;
        LinearFit fitE;
        LinearFit fitN;
        Bounds points;
        for (const uint64_t r : members) {
            // East and north are each fitted as a straight function of the point number. The
            // coordinates enter as rounded whole numbers.
            const auto p = static_cast<double>(getInt64(r, colPoint));
            fitE.add(p, static_cast<double>(getInt64(r, colE)), 1.0);
            fitN.add(p, static_cast<double>(getInt64(r, colN)), 1.0);
            points.update(p);
        }
        // Point numbers that are all equal define no line: the line keeps its
        // own coordinates.
        if (!fitE.compute(10) || !fitN.compute(10)) continue;
        const double last = static_cast<double>(members.size() - 1);
        for (size_t u = 0; u < members.size(); ++u) {
            // Spreads the members evenly between the smallest and largest point number, in row
            // order and not by their own numbers. For five members with the numbers 100 to 140,
            // the third is placed at 120.
            const double B = points.min + static_cast<double>(u) * (points.max - points.min) / last;
            putDouble(members[u], fakeE, fitE.m_b * B + fitE.m_a);
            putDouble(members[u], fakeN, fitN.m_b * B + fitN.m_a);
        }
    }
}

// ============================================================================
// Table: value range of a column
// ============================================================================

std::shared_ptr<Bounds> Table::column_range(const std::string& name, bool skipKilled) const
{
    auto bounds = std::make_shared<Bounds>();
    const int32_t c = column_index(name, -1);
    if (c < 0) {
        std::cout << "Table::column_range ERROR no column " << name << std::endl;
        return bounds;
    }
    const int32_t killed = skipKilled ? column_index(Hdr::Killed, -1) : -1;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) {
        if (killed >= 0 && getInt32(r, killed) != 0) continue;
        bounds->update(getDouble(r, c));
    }
    return bounds;
}

}  // namespace Tarnwick

namespace Tarnwick {

// Gives a second table on the same column objects. A writable table gives a writable copy and a
// const one gives a const copy, so constness is not lost on the way; the tagged overload does the
// work for both.
std::shared_ptr<Table> Table::share_columns()
{
    return share_columns(ColumnShare());
}

std::shared_ptr<const Table> Table::share_columns() const
{
    return share_columns(ColumnShare());
}

std::shared_ptr<Table> Table::share_columns(ColumnShare) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto copy = std::make_shared<Table>(m_name, m_rowCount);
    // Copies pointers and not cells: a value changed in one table changes in the other, while
    // adding, dropping or reordering columns and changing the row count concern one table alone.
    copy->m_columns = m_columns;
    // The keeper goes along, so a column added to the copy later under a kept name is protected
    // there too.
    copy->m_keeper = m_keeper;
    return copy;
}

std::shared_ptr<Table> Table::shallow_copy()
{
    return shallow_copy(ColumnShare());
}

std::shared_ptr<const Table> Table::shallow_copy() const
{
    return shallow_copy(ColumnShare());
}

// Like share_columns, but with an ID column of its own, so the IDs of the copy can be changed
// without touching the source. All other columns remain shared. Without an ID column it is a plain
// share.
std::shared_ptr<Table> Table::shallow_copy(ColumnShare) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<Table> view = share_columns(ColumnShare());
    const int32_t c = column_index(id_column_name(), -1);
    if (c < 0) return view;
    const std::shared_ptr<IColumn>& source = m_columns[static_cast<uint32_t>(c)];
    // The new ID column is of type Int32 whatever the source has, so the IDs pass through 32 bits.
    auto own = std::make_shared<Column_Int32>(source->m_name);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) own->setInt32(r, source->getInt32(r));
    view->m_columns[static_cast<uint32_t>(c)] = own;
    // The map is built at once for the copy; repeated IDs are reported here and leave the copy
    // without lookups by ID.
    view->prepMapIDForLookup();
    return view;
}

// Lets go of the cached arrays. Those still held by a caller live on, but the next request for a
// column makes a new array instead of filling the old one.
void Table::caches_clear()
{
    m_arrayCacheInt32.clear();
    m_arrayCacheInt64.clear();
    m_arrayCacheFloat.clear();
    m_arrayCacheDouble.clear();
}

// Makes room in advance before many rows are added, so the numeric columns do not reallocate while
// they are filled. Row counts stay as they are, and text columns are passed over.
void table_reserve_numeric_rows(Table& table, uint64_t rows)
{
    for (int32_t col = 0; col < table.column_count(); ++col) {
        IColumn* c = table.column_at(col).get();
        if (auto* i = dynamic_cast<Column_Int32*>(c)) i->reserve(rows);
        else if (auto* f = dynamic_cast<Column_Float*>(c)) f->reserve(rows);
        else if (auto* l = dynamic_cast<Column_Int64*>(c)) l->reserve(rows);
        else if (auto* d = dynamic_cast<Column_Double*>(c)) d->reserve(rows);
    }
}

}  // namespace Tarnwick
