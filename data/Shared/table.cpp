#include "data/Shared/table.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/table";

// The smallest column record (magic, version, empty name, one count) with the
// type code in front of it.
constexpr uint64_t kMinColumnBytes = 4 + 4 + 4 + 8 + 8;

// A string record whose declared length lies within the bytes that remain.
bool stringRecordFits(Buffer& b)
{
    if (b.remaining() < 8) return false;
    if (b.getInt32At(b.m_position) != Buffer::kStringMagic) return false;
    const int32_t n = b.getInt32At(b.m_position + 4);
    return n >= 0 && static_cast<uint64_t>(n) <= b.remaining() - 8;
}

// Round half away from zero, in the precision of the argument. Values beyond
// the target's range saturate; a NaN gives 0.
template <typename I, typename F>
I roundHalfAway(F x)
{
    if (std::isnan(x)) return 0;
    const F limit = std::ldexp(F(1), std::numeric_limits<I>::digits);  // 2^31 or 2^63
    if (x >= F(0)) {
        const F s = x + F(0.5);
        if (s >= limit) return std::numeric_limits<I>::max();
        return static_cast<I>(s);
    }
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
    const int64_t v = strtoll_c(text.c_str());
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

std::string floatingText(double v)
{
    return format_c("%f", v);
}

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
    reserve(kInitialCapacity);
}

template <typename T>
Column_Numeric<T>::Column_Numeric(const std::shared_ptr<Buffer>& buffer, int32_t magic)
    : IColumn("Error"), m_magic(magic)
{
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
    if (version != kVersion && version != kVersionPerValue) {
        VELMORA_REPORT("bad version");
        return;
    }
    // Every count is checked against the bytes that remain before anything is
    // allocated; a record that cannot be whole is refused with one report.
    if (!stringRecordFits(b)) {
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
        rows = capacity = b.getInt64();
        if (rows < 0 || static_cast<uint64_t>(rows) > b.remaining() / sizeof(T)) {
            VELMORA_REPORT("bad record");
            return;
        }
    }
    std::unique_ptr<T[]> cells(capacity ? new (std::nothrow) T[static_cast<uint64_t>(capacity)] : nullptr);
    if (capacity && !cells) {
        VELMORA_REPORT("out of memory");
        return;
    }
    if (version == kVersion) {
        b.getBytes(cells.get(), static_cast<uint64_t>(capacity) * sizeof(T));
    } else {
        for (int64_t i = 0; i < capacity; ++i) cells[i] = readValue<T>(b);
    }
    m_name = std::move(name);
    m_cells = std::move(cells);
    m_capacity = static_cast<uint64_t>(capacity);
    m_rowCount = static_cast<uint64_t>(rows);
    m_recordOk = true;
}

template <typename T>
bool Column_Numeric<T>::reserve(uint64_t n)
{
    if (n <= m_capacity) return true;
    T* fresh = n <= std::numeric_limits<uint64_t>::max() / sizeof(T) ? new (std::nothrow) T[n] : nullptr;
    if (!fresh) {
        VELMORA_REPORT("out of memory");
        return false;
    }
    if (m_capacity) std::memcpy(fresh, m_cells.get(), m_capacity * sizeof(T));
    std::fill(fresh + m_capacity, fresh + n, static_cast<T>(kMissing));
    m_cells.reset(fresh);
    m_capacity = n;
    return true;
}

template <typename T>
T* Column_Numeric<T>::growTo(uint64_t row)
{
    const uint64_t n = row + m_capacity / 4 + 100;
    if (n <= row) {  // wrapped around: no such memory
        VELMORA_REPORT("out of memory");
        return nullptr;
    }
    if (!reserve(n)) return nullptr;
    if (row >= m_rowCount) m_rowCount = row + 1;
    return m_cells.get() + row;
}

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

template class Column_Numeric<double>;
template class Column_Numeric<float>;
template class Column_Numeric<int32_t>;
template class Column_Numeric<int64_t>;

// ---- conversions of the numeric kinds ----------------------------------------

void Column_Double::setString(uint64_t row, const std::string& value)
{
    setDouble(row, parseDouble(value));
}

std::string Column_Double::getString(uint64_t row)
{
    return floatingText(getDouble(row));
}

int32_t Column_Double::getInt32(uint64_t row)
{
    return roundHalfAway<int32_t>(getDouble(row));
}

int64_t Column_Double::getInt64(uint64_t row)
{
    return roundHalfAway<int64_t>(getDouble(row));
}

void Column_Float::setString(uint64_t row, const std::string& value)
{
    setDouble(row, parseDouble(value));
}

std::string Column_Float::getString(uint64_t row)
{
    return floatingText(getDouble(row));
}

int32_t Column_Float::getInt32(uint64_t row)
{
    return roundHalfAway<int32_t>(getDouble(row));
}

int64_t Column_Float::getInt64(uint64_t row)
{
    return roundHalfAway<int64_t>(getDouble(row));
}

void Column_Int32::setString(uint64_t row, const std::string& value)
{
    setInt32(row, parseInt32(value));
}

std::string Column_Int32::getString(uint64_t row)
{
    return std::to_string(getInt32(row));
}

void Column_Int32::setFloat(uint64_t row, float value)
{
    setInt32(row, roundHalfAway<int32_t>(value));
}

void Column_Int32::setDouble(uint64_t row, double value)
{
    setInt32(row, roundHalfAway<int32_t>(value));
}

void Column_Int64::setString(uint64_t row, const std::string& value)
{
    setInt64(row, parseInt64(value));
}

std::string Column_Int64::getString(uint64_t row)
{
    return std::to_string(getInt64(row));
}

void Column_Int64::setFloat(uint64_t row, float value)
{
    setInt64(row, roundHalfAway<int64_t>(value));
}

void Column_Int64::setDouble(uint64_t row, double value)
{
    setInt64(row, roundHalfAway<int64_t>(value));
}

// ============================================================================
// Text column
// ============================================================================

Column_Text::Column_Text(const std::shared_ptr<Buffer>& buffer) : IColumn("Error")
{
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
    if (!stringRecordFits(b)) {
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
    strings.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        if (!stringRecordFits(b)) {
            VELMORA_REPORT("bad record");
            return;
        }
        strings.push_back(b.getStdString());
    }
    m_name = std::move(name);
    m_strings = std::move(strings);
    m_recordOk = true;
}

std::string* Column_Text::cell(uint64_t row)
{
    if (row >= m_strings.size()) {
        try {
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
    if (std::string* s = cell(row)) *s = value;
}

std::string Column_Text::getString(uint64_t row)
{
    const std::string* s = cell(row);
    return s ? *s : std::string("0");
}

void Column_Text::setFloat(uint64_t row, float value)
{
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

float Column_Text::getFloat(uint64_t row)
{
    const std::string* s = cell(row);
    if (!s) return static_cast<float>(kMissing);
    if (s->empty()) return kEmptyText;
    return static_cast<float>(parseDouble(*s));
}

double Column_Text::getDouble(uint64_t row)
{
    const std::string* s = cell(row);
    if (!s) return kMissing;
    if (s->empty()) return kEmptyText;
    return parseDouble(*s);
}

int32_t Column_Text::getInt32(uint64_t row)
{
    const std::string* s = cell(row);
    if (!s) return kMissingInt;
    if (s->empty()) return kEmptyText;
    return parseInt32(*s);
}

int64_t Column_Text::getInt64(uint64_t row)
{
    const std::string* s = cell(row);
    if (!s) return kMissingInt;
    if (s->empty()) return kEmptyText;
    return parseInt64(*s);
}

void Column_Text::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("bad buffer");
        return;
    }
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putStdString(m_name);
    b.putInt64(static_cast<int64_t>(m_strings.size()));
    for (const auto& s : m_strings) b.putStdString(s);
}

// ============================================================================
// Table: construction and records
// ============================================================================

Table::Table(const std::string& name, int64_t rows) : m_name(name)
{
    if (rows < 0) {
        VELMORA_REPORT("bad row count");
        rows = 0;
    }
    m_rowCount = rows;
}

Table::Table(const std::shared_ptr<Buffer>& buffer) : m_name("Error")
{
    read(buffer);
}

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
    if (!stringRecordFits(b)) {
        VELMORA_REPORT("bad record");
        return;
    }
    std::string name = b.getStdString();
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
    const uint64_t columnsStart = b.m_position;
    bool whole = true;
    for (int32_t i = 0; i < columns && whole; ++i) {
        if (b.remaining() < kMinColumnBytes) {
            VELMORA_REPORT("bad record");
            whole = false;
            break;
        }
        const int32_t type = b.getInt32();
        std::shared_ptr<IColumn> column;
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
        m_columns.push_back(column);
        whole = column->record_ok();
    }

    // Rows that a column does not hold read the missing value, so the row
    // count may pass the cells of the columns; it may not pass the bytes of
    // their records. A larger count is no table this program wrote, and every
    // loop over the rows (new columns, geometry views, the ID map) would run
    // and allocate far beyond the record. Refused whole, with one report.
    if (static_cast<uint64_t>(rows) > b.m_position - columnsStart) {
        if (whole) VELMORA_REPORT("bad row count " + std::to_string(rows));
        m_name = "Error";
        m_rowCount = 0;
        m_columns.clear();
    }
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
    for (const auto& column : m_columns) {
        b.putInt32(column->type());
        column->serialize(buffer);
    }
}

void Table::set_row_count(int64_t n)
{
    m_mapID.clear();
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
    return i < 0 ? ColumnType::Double : m_columns[static_cast<size_t>(i)]->type();
}

int32_t Table::column_type(int32_t index) const
{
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
    std::sort(names.begin(), names.end());
    return names;
}

int32_t Table::column_add(const std::string& name, int32_t type)
{
    const int32_t existing = column_index(name, -1);
    if (existing >= 0) return existing;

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
        for (uint64_t r = 0; r < rows; ++r) column->setString(r, std::string());
        m_columns.push_back(column);
        return column_count() - 1;
    }
    default:
        VELMORA_REPORT("Bad data type");
        m_columns.push_back(std::make_shared<Column_Text>(name));
        return column_count() - 1;
    }
}

std::shared_ptr<IColumn> Table::column(const std::string& name)
{
    return m_columns[static_cast<size_t>(column_add(name, ColumnType::Double))];
}

std::shared_ptr<IColumn> Table::column_at(int32_t index) const
{
    if (static_cast<uint32_t>(index) >= m_columns.size()) {
        VELMORA_REPORT("bad col");
        return nullptr;
    }
    return m_columns[static_cast<uint32_t>(index)];
}

void Table::column_append(const std::shared_ptr<IColumn>& column)
{
    if (!column) return;
    column_drop(column->m_name);
    m_columns.push_back(column);
}

bool Table::column_drop(const std::string& name)
{
    const int32_t i = column_index(name, -1);
    if (i < 0) return false;
    m_columns.erase(m_columns.begin() + i);
    return true;
}

bool Table::column_drop_prefix(const std::string& prefix)
{
    m_columns.erase(std::remove_if(m_columns.begin(), m_columns.end(),
                                   [&](const std::shared_ptr<IColumn>& c) {
                                       return c->m_name.compare(0, prefix.size(), prefix) == 0;
                                   }),
                    m_columns.end());
    return true;
}

void Table::column_copy(const std::string& from, const std::string& to)
{
    const int32_t f = column_add(from, ColumnType::Double);
    const int32_t t = column_add(to, ColumnType::Double);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putDouble(r, t, getDouble(r, f));
}

void Table::column_copy_int64(const std::string& from, const std::string& to)
{
    const int32_t f = column_add(from, ColumnType::Int64);
    const int32_t t = column_add(to, ColumnType::Int64);
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) putInt64(r, t, getInt64(r, f));
}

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

int64_t Table::getInt64(uint64_t row, int32_t col)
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

std::string Table::getString(uint64_t row, int32_t col)
{
    if (!cellOk(row, col)) return "Error";
    return m_columns[static_cast<uint32_t>(col)]->getString(row);
}

void Table::putInt32(uint64_t row, int32_t col, int32_t value)
{
    if (static_cast<uint32_t>(col) >= m_columns.size()) {
        std::cout << "Table::putInt32 BAD COL " << col << " " << column_count() << std::endl;
        reportBadCol();
        return;
    }
    if (row >= static_cast<uint64_t>(m_rowCount)) {
        reportBadRow();
        return;
    }
    m_columns[static_cast<uint32_t>(col)]->setInt32(row, value);
}

void Table::putString(uint64_t row, const std::string& name, const std::string& value)
{
    putString(row, column_add(name, ColumnType::Text), value);
}

// ============================================================================
// Table: record IDs
// ============================================================================

void Table::fillMapID(int32_t idCol, int64_t* minID, int64_t* maxID)
{
    m_mapIDRefused = false;
    const auto rows = static_cast<uint64_t>(m_rowCount);
    for (uint64_t r = 0; r < rows; ++r) {
        const int64_t id = getInt64(r, idCol);
        m_mapID[id] = static_cast<int64_t>(r);
        if (minID) *minID = std::min(*minID, id);
        if (maxID) *maxID = std::max(*maxID, id);
    }
}

void Table::printRepeatedIDs(int32_t idCol)
{
    std::cout << "Table::prepMapID() ERROR " << " m_mapID.size() " << m_mapID.size() << " row_count() "
              << m_rowCount << " colName " << id_column_name() << std::endl;
    const int64_t shown = std::min<int64_t>(10, m_rowCount);
    for (int64_t r = 0; r < shown; ++r)
        std::cout << "Table::prepMapID() " << " r " << r << " id " << getInt64(static_cast<uint64_t>(r), idCol)
                  << std::endl;
}

int32_t Table::rebuildMapID()
{
    m_mapID.clear();
    const int32_t idCol = column_index(id_column_name(), -1);
    if (idCol < 0) {
        std::cout << "Table::prepMapID() ERROR " << m_name << "  " << id_column_name() << std::endl;
        return -1;
    }
    fillMapID(idCol, nullptr, nullptr);
    return idCol;
}

bool Table::prepMapID()
{
    const int32_t idCol = rebuildMapID();
    if (idCol < 0) return false;
    if (m_mapID.size() == static_cast<uint64_t>(m_rowCount)) return true;

    // Two rows of a table the program built share an ID: no lookup by ID can
    // be right, so the process ends after naming the table and its first rows.
    printRepeatedIDs(idCol);
    VELMORA_REPORT("mismatch");
    std::cout.flush();
    std::exit(ErrorReporter::kExitCode);
}

bool Table::prepMapIDForLookup()
{
    if (m_mapIDRefused) return false;
    const int32_t idCol = rebuildMapID();
    if (idCol < 0) return false;
    if (m_mapID.size() == static_cast<uint64_t>(m_rowCount)) return true;

    printRepeatedIDs(idCol);
    VELMORA_REPORT("Repeated IDs in " + m_name + ": " + std::to_string(m_rowCount) + " rows hold " +
                   std::to_string(m_mapID.size()) + " distinct IDs; no row is looked up by ID");
    m_mapID.clear();
    m_mapIDRefused = true;
    return false;
}

bool Table::prepMapIDWithCheck(int64_t id)
{
    m_mapID.clear();
    const std::string idName = id_column_name();
    const int32_t idCol = column_index(idName, -1);
    if (idCol < 0) {
        std::cout << "Table::prepMapIDWithCheck() ERROR " << m_name << "  " << idName << std::endl;
        return false;
    }
    int64_t minID = 1000000000000LL;
    int64_t maxID = 0;
    fillMapID(idCol, &minID, &maxID);
    if (m_mapID.find(id) == m_mapID.end())
        std::cout << "Table::prepMapIDWithCheck() ERROR did not find " << " ID " << id << " minid " << minID
                  << " maxid " << maxID << std::endl;
    return m_mapID.size() == static_cast<uint64_t>(m_rowCount);
}

int64_t Table::getRow(int64_t id)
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
    if (m_mapID.find(id) == m_mapID.end()) prepMapIDForLookup();
    const auto it = m_mapID.find(id);
    if (it == m_mapID.end() || !column_exists(name)) return;
    putDouble(static_cast<uint64_t>(it->second), column_add(name, ColumnType::Double), value);
}

int64_t Table::addRow()
{
    m_mapID.clear();
    m_mapIDRefused = false;
    return m_rowCount++;
}

// ============================================================================
// Geometry into gathers
// ============================================================================

namespace {

bool isGeometryColumn(const std::string& name)
{
    static const char* const kGeometry[] = {Hdr::Easting,     Hdr::Northing,   Hdr::Elevation,
                                            Hdr::LineNumber,  Hdr::PointNumber, Hdr::PointIndex,
                                            Hdr::Uphole,      Hdr::Depth,      Hdr::WaterDepth};
    for (const char* g : kGeometry)
        if (name == g) return true;
    return false;
}

}  // namespace

void Table::updateGather(const std::shared_ptr<Gather>& gather, bool allColumns, bool verbose, bool timing)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || gather->traceCount() < 1) return;
    Stopwatch stopwatch;
    const std::string idName = id_column_name();
    if (!gather->m_dictionary->exists(m_name, idName)) {
        if (verbose) std::cout << "Table::updateGather no gather colNameID " << idName << std::endl;
        return;
    }
    if (!column_exists(idName)) {
        if (verbose) std::cout << "Table::updateGather no table colNameID " << idName << std::endl;
        return;
    }
    const int32_t idHeader = GatherDictionary::findIndex(gather, m_name, idName, 1);
    if (m_mapID.size() != static_cast<uint64_t>(m_rowCount)) prepMapIDForLookup();
    if (timing) elapsed_print_millisec(stopwatch, "Table::updateGather a", true);

    std::vector<std::shared_ptr<Trace>> matched;
    const int32_t n = gather->traceCount();
    matched.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const auto trace = gather->getTrace(i, false);
        trace->m_tempTableRow = -9999;
        const int64_t id = trace->getHeaderInt64(idHeader);
        const auto it = m_mapID.find(id);
        if (it != m_mapID.end()) trace->m_tempTableRow = it->second;
        if (trace->m_tempTableRow < 0) {
            std::cout << "Table::updateGather ERROR trace->TempTableRow " << m_name << " " << id << std::endl;
            continue;
        }
        matched.push_back(trace);
    }
    if (timing) elapsed_print_millisec(stopwatch, "Table::updateGather b", true);

    for (const auto& column : m_columns) {
        const int32_t type = column->type();
        const std::string& name = column->m_name;
        if (!allColumns && isGeometryColumn(name)) continue;
        if (timing) elapsed_print_millisec(stopwatch, "Table::updateGather col " + name, true);
        const int32_t h = GatherDictionary::findIndex(gather, m_name, name, type);
        IColumn& c = *column;
        for (const auto& trace : matched) {
            const auto row = static_cast<uint64_t>(trace->m_tempTableRow);
            if (type == ColumnType::Int32)
                trace->setHeaderInt(h, c.getInt32(row));
            else if (type == ColumnType::Int64)
                trace->setHeaderInt64(h, c.getInt64(row));
            else
                trace->setHeader(h, c.getDouble(row));
        }
    }
    if (timing) {
        elapsed_print_millisec(stopwatch, "Table::updateGather c", true);
        std::cout << "Table::updateGather  "
                  << " total " << 0 << " column_count() " << column_count() << " gather->traceCount() " << n
                  << std::endl;
    }
}

void Table::gather_update_killed(const std::shared_ptr<Gather>& gather)
{
    gatherUpdateColumn(gather, Hdr::Killed, true);
}

void Table::gather_update_polarity(const std::shared_ptr<Gather>& gather)
{
    gatherUpdateColumn(gather, Hdr::Polarity, false);
}

void Table::gatherUpdateColumn(const std::shared_ptr<Gather>& gather, const std::string& column, bool asFlag)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || gather->traceCount() < 1) return;
    const std::string idName = id_column_name();
    if (!gather->m_dictionary->exists(m_name, idName) || !column_exists(idName)) return;
    const int32_t col = column_add(column, ColumnType::Int32);
    const int32_t idHeader = GatherDictionary::findIndex(gather, m_name, idName, 1);
    const int32_t target = GatherDictionary::findIndex(gather, m_name, column, 1);
    bool rebuilt = false;
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const auto trace = gather->getTrace(i, false);
        trace->m_tempTableRow = -9999;
        const int64_t id = trace->getHeaderInt64(idHeader);
        auto it = m_mapID.find(id);
        if (it == m_mapID.end() && !rebuilt) {
            // Once per call: a gather of unknown IDs must not rebuild the map
            // for every trace.
            prepMapIDForLookup();
            rebuilt = true;
            it = m_mapID.find(id);
        }
        if (it == m_mapID.end()) continue;
        const int32_t value = getInt32(static_cast<uint64_t>(it->second), col);
        trace->setHeaderInt(target, asFlag ? (value != 0 ? 1 : 0) : value);
    }
}

// ============================================================================
// Geometry tables
// ============================================================================

GeometryTable::GeometryTable(const std::shared_ptr<Table>& table) : m_table(table)
{
    if (!table) return;
    m_rowCount = static_cast<int32_t>(std::min<int64_t>(table->m_rowCount, std::numeric_limits<int32_t>::max()));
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
    m_colID = table->column_add(table->id_column_name(), ColumnType::Int64);
    m_colMaxOffset = at(Hdr::MaxOffset);
    m_colMinOffset = at(Hdr::MinOffset);
    m_colFold = at(Hdr::Fold);
    m_colPolarity = at(Hdr::Polarity);
    m_colEastingInitial = at(Hdr::Easting_Initial);
    m_colNorthingInitial = at(Hdr::Northing_Initial);
}

std::shared_ptr<GeometryTable> GeometryTable::create(const std::shared_ptr<Table>& table)
{
    return std::make_shared<GeometryTable>(table);
}

double GeometryTable::northing(int32_t row) const
{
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

double GeometryTable::depth(int32_t row) const
{
    if (!valid(row, m_colDepth)) return 0.0;
    const double d = m_table->getDouble(static_cast<uint64_t>(row), m_colDepth);
    return (std::isnan(d) || d < 0.0) ? 0.0 : d;
}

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
    if (m.distance < 0.1) return 0.0;
    return std::atan2(m.dN, m.dE);
}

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
        p.pointNumber = view->m_colPointNumber >= 0 ? t.getInt32(u, view->m_colPointNumber) : kInvalidInt;
        p.easting = view->m_colEasting >= 0 ? t.getDouble(u, view->m_colEasting) : kInvalid;
        p.northing = view->m_colNorthing >= 0 ? t.getDouble(u, view->m_colNorthing) : kInvalid;
        points.push_back(p);
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.pointNumber < b.pointNumber; });

    const size_t shown = std::min<size_t>(20, points.size());
    for (size_t i = 0; i < shown; ++i)
        std::cout << "GeometryTable::create_line_numbers " << " n " << i << " first " << points[i].row << " second "
                  << points[i].pointNumber << std::endl;

    // A point number twice leaves no order to follow.
    std::vector<double> gaps(points.empty() ? 0 : points.size() - 1);
    for (size_t i = 1; i < points.size(); ++i) {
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
    for (int k = 0; k < 10; ++k) {
        double sum = 0.0;
        double weight = 1e-10;
        for (const double d : gaps) {
            const double q = scale / (d + scale);
            const double w = q * q;
            sum += w * d;
            weight += w;
        }
        gap = sum / weight;
        scale = (k == 0) ? gap : scale * 0.8;
        std::cout << "GeometryTable::create_line_numbers " << " iter " << k << " gap " << gap << " scalar " << scale
                  << std::endl;
    }
    const double threshold = 5.0 * gap;

    if (points.empty()) return true;
    const int32_t col = view->m_colLineNumber;
    int32_t line = 1000;
    t.putInt32(static_cast<uint64_t>(points[0].row), col, line);
    for (size_t i = 1; i < points.size(); ++i) {
        if (gaps[i - 1] > threshold) ++line;
        t.putInt32(static_cast<uint64_t>(points[i].row), col, line);
    }
    return true;
}

}  // namespace Tarnwick
