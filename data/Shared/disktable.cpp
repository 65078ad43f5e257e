/*
 * Keeps a table of fixed-width rows in one data file, beside an info file that holds the column
 * layout and the row count. Cells are read and written through a single in-memory window of
 * consecutive rows: a request outside it writes back pending changes and loads the rows needed.
 * Appending and merging picks bypass the window and work on the data file through buffers of their
 * own. Columns are added before the first row is appended, and the layout and row count reach the
 * disk through header_save, not through flush. A recursive mutex guards the shared window and
 * buffers, so a method that holds it can call others that lock again.
 */
#include "data/Shared/disktable.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/disktable";

// The smallest column record of "DTC": magic, version, an empty name record,
// type, offset, index and width.
constexpr uint64_t kMinColumnRecord = 4 + 4 + 8 + 4 + 8 + 4 + 8;

VelmoraFileSystem& fs()
{
    return VelmoraFileSystem::instance();
}

// The width and load helpers fall into a default branch for other numbers, so a type is tested
// here before its width is believed or its cell is read as a real.
bool typeKnown(int32_t type)
{
    return type == DiskType::Int16 || type == DiskType::Int32 || type == DiskType::Int64 || type == DiskType::Float ||
           type == DiskType::Double;
}

// Width in bytes; the default covers Int32 and Float. Cells are packed without padding, so a row
// of Int16, Int32 and Double takes 2 + 4 + 8 = 14 bytes.
int64_t widthOf(int32_t type)
{
    switch (type) {
    case DiskType::Int16:
        return 2;
    case DiskType::Int64:
    case DiskType::Double:
        return 8;
    default:
        return 4;
    }
}

// Truncation toward zero that stays defined: not-a-number gives -9999 and
// values beyond the range give its limit.
template <typename I>
I truncated(double v)
{
    if (std::isnan(v)) return static_cast<I>(DiskTable_Base::kMissing);
    // 2^31 for int32_t and 2^63 for int64_t, both exact as a double, while the largest int64_t is
    // not. The upper test is therefore >= and the lower one <, because -2^31 itself still fits an
    // int32_t.
    const double limit = std::ldexp(1.0, std::numeric_limits<I>::digits);
    if (v >= limit) return std::numeric_limits<I>::max();
    if (v < -limit) return std::numeric_limits<I>::min();
    return static_cast<I>(v);
}

// Copies the bytes instead of dereferencing a cast pointer, because packed cells may be
// misaligned: an Int32 column that follows an Int16 one starts at offset 2.
template <typename T>
T loadAs(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void storeAs(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// The first n - 1 cells of table column `col`, when it is a `C`, into the
// rows from `p` on (`stride` bytes apart); how many were copied.
template <typename C>
int64_t cellsCopy(Table& t, int32_t col, int64_t n, uint8_t* p, int64_t stride)
{
    if (col < 0 || col >= t.column_count()) return 0;
    // The cast gives null when the table holds this column in another class; the caller then
    // converts cell by cell.
    auto* column = dynamic_cast<C*>(t.column_at(col).get());
    // Fewer than two rows leave nothing to copy ahead of the last one, and a column with less
    // capacity than n must not be read up to n. Returning 0 sends every row through the slower
    // path.
    if (!column || n < 2 || column->capacity() < static_cast<uint64_t>(n)) return 0;
    const auto* cells = column->cells();
    // With n = 5 this copies cells 0 to 3 and the function returns 4, the row at which the caller
    // carries on.
    for (int64_t i = 0; i + 1 < n; ++i, p += stride) storeAs(p, cells[i]);
    return n - 1;
}

// Low bits of an integer, as the narrower types keep them.
int16_t low16(int64_t v)
{
    // The value wraps and is not limited: 70000 becomes 4464 and 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
}
int32_t low32(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

bool isInteger(int32_t type)
{
    return type == DiskType::Int16 || type == DiskType::Int32 || type == DiskType::Int64;
}

// The default branch reads eight bytes, so callers first make sure with isInteger that the type is
// an integer one. Narrow values are widened with their sign.
int64_t loadInteger(const uint8_t* p, int32_t type)
{
    switch (type) {
    case DiskType::Int16:
        return loadAs<int16_t>(p);
    case DiskType::Int32:
        return loadAs<int32_t>(p);
    default:
        return loadAs<int64_t>(p);
    }
}

// Whatever is not Float is read as an eight-byte Double, so integer and unknown types have to be
// ruled out before the call.
double loadReal(const uint8_t* p, int32_t type)
{
    return type == DiskType::Float ? static_cast<double>(loadAs<float>(p)) : loadAs<double>(p);
}

// Narrow integer columns keep the low bits, so 70000 put into an Int16 cell reads back as 4464. A
// Float cell holds 24 significant bits: 16777217 is stored as 16777216.
void storeInteger(uint8_t* p, int32_t type, int64_t v)
{
    switch (type) {
    case DiskType::Int16:
        storeAs<int16_t>(p, low16(v));
        break;
    case DiskType::Int32:
        storeAs<int32_t>(p, low32(v));
        break;
    case DiskType::Int64:
        storeAs<int64_t>(p, v);
        break;
    case DiskType::Float:
        storeAs<float>(p, static_cast<float>(v));
        break;
    case DiskType::Double:
        storeAs<double>(p, static_cast<double>(v));
        break;
    default:
        break;
    }
}

// Integer cells drop the fraction toward zero, so 2.9 is stored as 2 and -2.9 as -2. Float and
// Double cells take not-a-number unchanged, while integer cells receive -9999 for it.
void storeReal(uint8_t* p, int32_t type, double v)
{
    switch (type) {
    case DiskType::Int16:
        // Limited to the 32-bit range first and then cut to 16 bits: 40000.7 becomes 40000 and is
        // stored as -25536, not as 32767.
        storeAs<int16_t>(p, low16(truncated<int32_t>(v)));
        break;
    case DiskType::Int32:
        storeAs<int32_t>(p, truncated<int32_t>(v));
        break;
    case DiskType::Int64:
        storeAs<int64_t>(p, truncated<int64_t>(v));
        break;
    case DiskType::Float:
        storeAs<float>(p, static_cast<float>(v));
        break;
    case DiskType::Double:
        storeAs<double>(p, v);
        break;
    default:
        break;
    }
}

}  // namespace

// ============================================================================
// Opening and closing
// ============================================================================

DiskTable::DiskTable(const RootPath& path, bool temporary) : m_temporary(temporary)
{
    m_totalRows = 0;
    m_bytesPerRow = 0;
    m_valid = false;
    m_constructing = true;
    paths_set(path);

    // Asked before dir_create, since afterwards a folder that was there and one just made look the
    // same.
    const bool existed = fs().dir_exists(m_folder);
    std::vector<std::string> entries;
    if (existed) fs().dir_entries(m_folder, entries);
    const bool wasEmpty = existed && entries.empty();
    // On failure m_valid stays false, which makes column_add, table_append and header_save refuse
    // their work.
    if (!fs().dir_create(m_folder)) {
        std::cout << "DiskTable BAD PATH "
                  << " m_path " << path.text() << std::endl;
        VELMORA_REPORT("Bad path");
        return;
    }
    // Permission to delete the folder in the destructor. It takes a temporary table, a folder that
    // was absent or empty at opening, and a place below the scratch disk; a folder that already
    // held entries is kept even for a temporary table.
    m_owns_folder = temporary && (!existed || wasEmpty) && scratch_owned();

    m_info = std::make_shared<DataStore>();
    m_data_file = m_folder.child("data");
    m_info_path = m_folder.child("info");

    // The info file decides between opening and building: with one the layout is fixed and
    // column_add refuses, without one the table stays under construction.
    if (fs().file_exists(m_info_path)) {
        m_constructing = false;
        m_currentBufferRow = kNoWindow;
        if (!header_read()) {
            // Nothing is written into a table whose header cannot be right.
            m_info.reset();
            m_columns.clear();
            m_column_map.clear();
            m_column_count = 0;
            m_totalRows = 0;
            m_bytesPerRow = 0;
            return;
        }
    }
    // Set last, so that a table whose header was refused keeps m_valid false and header_save
    // cannot replace its info file.
    m_valid = true;
    if (!m_constructing) lookups_open();
}

// A temporary table that owns its folder removes it without a flush, as changes left in the window
// would go with the folder anyway. In the other cases the window is written back, but header_save
// is not called here.
DiskTable::~DiskTable()
{
    if (m_temporary && m_owns_folder) {
        if (fs().dir_exists(m_folder)) fs().dir_remove(m_folder);
        return;
    }
    flush();
    if (m_temporary)
        std::cout << "DiskTable::~DiskTable temporary table kept, its folder was not made by it "
                  << " m_path " << m_folder.text() << std::endl;
}

// Decides whether the folder may be removed at the end. It must lie below the scratch disk both by
// its text and by its real place, so a link at any level below the scratch disk gives false.
bool DiskTable::scratch_owned() const
{
    const DataRoot root = VelmoraAppData::instance().velmoraPath();
    if (!root.valid()) return false;
    // Below the scratch disk by its path, and no link on the way down from
    // it (the scratch disk itself may be one, to a volume of its own).
    const RootPath scratch = VelmoraAppData::scratchDisk_path(root);
    const std::string& folder = m_folder.text();
    // The closing slash keeps out neighbours that share the beginning of a name: with a scratch
    // disk at /s/tmp, the folder /s/tmp2/a does not match /s/tmp/.
    const std::string prefix = scratch.text() + "/";
    if (!scratch.valid() || !m_folder.valid() || folder.compare(0, prefix.size(), prefix) != 0 ||
        !fs().dir_exists(scratch))
        return false;
    std::vector<std::string> names = path_components(folder.substr(prefix.size()));
    RootPath at = scratch;
    // Each level is tested from the scratch disk down to the table folder itself, because a link
    // halfway would let the removal reach a place elsewhere.
    for (const std::string& name : names) {
        at = at.child(name);
        if (!at.valid() || fs().link_at(at)) return false;
    }
    // At least one level below the scratch disk is required, so the scratch disk as a whole never
    // counts as a table's own folder.
    return !names.empty();
}

// Fills the columns from the info file and checks each record before it is used. Any fault in the
// layout gives false, and the constructor then clears whatever was filled so far; a wrong row
// count is only corrected, because the layout can still be used.
bool DiskTable::header_read()
{
    bool ok = false;
    auto info = fs().dataStore_read(m_info_path, &ok);
    if (!ok || !info) {
        VELMORA_REPORT("unreadable header " + m_info_path.text());
        return false;
    }
    m_info = info;
    // Held in a local until it has been compared with the data file at the end; m_totalRows bounds
    // every later cell access.
    int64_t rows = info->value_get_int64("m_totalRows", 0);
    m_bytesPerRow = info->value_get_int64("m_bytesPerRow", 0);

    auto b = info->buffer_get("DTC");
    // The getters read on from m_position, so it is put back to the start of the record.
    b->m_position = 0;
    // A record too short for its count is taken as zero columns; that passes the later width check
    // only if the row width is zero too.
    const int32_t count = b->length() >= 4 ? b->getInt32() : 0;
    // The smallest record takes 40 bytes, so 100 remaining bytes hold at most two and a count of 3
    // is refused before the loop. Dividing the remaining bytes avoids a product that could
    // overflow.
    if (count < 0 || static_cast<uint64_t>(count) > b->remaining() / kMinColumnRecord) {
        VELMORA_REPORT("bad column count " + std::to_string(count));
        return false;
    }
    int64_t widths = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Checked again for each record, because names vary in length and a long one uses up bytes
        // the first check had counted for later records.
        if (b->remaining() < kMinColumnRecord) {
            VELMORA_REPORT("column record cut short");
            return false;
        }
        if (b->getInt32() != kColumnMagic) {
            VELMORA_REPORT("magic");
            return false;
        }
        if (b->getInt32() != kColumnVersion) {
            VELMORA_REPORT("version");
            return false;
        }
        if (!b->stringFits()) {
            VELMORA_REPORT("bad column name record");
            return false;
        }
        auto c = std::make_shared<DiskTable_Column>();
        c->m_name = b->getStdString();
        // The name has been consumed by now, so the 24 bytes of type, offset, index and width must
        // still be there.
        if (b->remaining() < 4 + 8 + 4 + 8) {
            VELMORA_REPORT("column record cut short");
            return false;
        }
        c->m_type = b->getInt32();
        c->m_offset = b->getInt64();
        c->m_index = b->getInt32();
        c->m_width = b->getInt64();
        // The index must equal the position in m_columns, since cells are addressed by that
        // position. The cell must end inside the row: with 10 bytes per row a 4-byte column may
        // start at 6 at the latest. Subtracting the width keeps a huge offset from overflowing in
        // a sum.
        if (!typeKnown(c->m_type) || c->m_width != widthOf(c->m_type) || c->m_index != i || c->m_offset < 0 ||
            c->m_offset > m_bytesPerRow - c->m_width) {
            VELMORA_REPORT("bad column record " + c->m_name);
            return false;
        }
        widths += c->m_width;
        m_columns.push_back(c);
        m_column_map[c->m_name] = c;
    }
    // The widths must add up to the row width, as they do when column_add builds the layout: 2, 4
    // and 8 need a row of 14 bytes.
    if (widths != m_bytesPerRow) {
        VELMORA_REPORT("row width " + std::to_string(m_bytesPerRow) + " is not the sum of the column widths " +
                       std::to_string(widths));
        return false;
    }
    m_column_count = static_cast<int32_t>(m_columns.size());

    // The rows the header counts must be in the data file.
    const int64_t held = m_bytesPerRow > 0 ? fs().file_size(m_data_file) / m_bytesPerRow : 0;
    // The division drops an incomplete last row: 103 bytes at 10 per row hold 10 rows. A header
    // that counts 12 is then cut to 10 and a negative count becomes 0, so no read goes past the
    // end of the file.
    if (rows < 0 || rows > held) {
        VELMORA_REPORT("header counts " + std::to_string(rows) + " rows, the data file holds " + std::to_string(held));
        rows = std::max<int64_t>(0, std::min(rows, held));
    }
    m_totalRows = rows;
    return true;
}

// Writes the layout field by field in the order in which header_read takes it back. A change to
// the fields has to be made in both, and in kMinColumnRecord, with a new kColumnVersion so that
// older records are told apart.
std::shared_ptr<Buffer> DiskTable::columns_record() const
{
    auto b = std::make_shared<Buffer>(1000);
    b->putInt32(static_cast<int32_t>(m_columns.size()));
    for (const auto& c : m_columns) {
        b->putInt32(kColumnMagic);
        b->putInt32(kColumnVersion);
        b->putStdString(c->m_name);
        b->putInt32(c->m_type);
        b->putInt64(c->m_offset);
        b->putInt32(c->m_index);
        b->putInt64(c->m_width);
    }
    return b;
}

// Builds a fresh store from the current layout and row count and replaces m_info with it. Changed
// cells in the window are not written here; that is left to flush.
void DiskTable::header_save()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_valid) return;
    auto info = std::make_shared<DataStore>();
    info->value_set_int64("m_bytesPerRow", m_bytesPerRow);
    info->value_set_int64("m_totalRows", m_totalRows);
    info->buffer_set("DTC", columns_record());
    m_info = info;
    note_write(fs().dataStore_save(m_info_path, m_info));
}

// ============================================================================
// Columns
// ============================================================================

int32_t DiskTable::column_add(const std::string& name, int32_t type)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_valid) {
        VELMORA_REPORT("invalid");
        return kRefused;
    }
    if (!m_constructing) {
        VELMORA_REPORT("m_constructing");
        return kRefused;
    }
    // A name that is already there gives its existing index, and the type asked for is not
    // compared with the stored one.
    auto found = m_column_map.find(name);
    if (found != m_column_map.end()) {
        VELMORA_REPORT("exists");
        return found->second->m_index;
    }
    if (m_totalRows > 0) {
        // A wider row would misplace every row already in the data file.
        VELMORA_REPORT("rows exist, column not added: " + name);
        return kRefused;
    }
    auto c = std::make_shared<DiskTable_Column>();
    c->m_name = name;
    switch (type) {
    // Type 0 is taken as Int16, while any other unknown number falls through to Float below.
    case 0:
    case DiskType::Int16:
        c->m_type = DiskType::Int16;
        break;
    case DiskType::Int32:
        c->m_type = DiskType::Int32;
        break;
    case DiskType::Int64:
        c->m_type = DiskType::Int64;
        break;
    case DiskType::Double:
        c->m_type = DiskType::Double;
        break;
    default:
        c->m_type = DiskType::Float;
        break;
    }
    c->m_width = widthOf(c->m_type);
    c->m_index = m_column_count;
    // The new cell starts where the row ended so far: Int16, Int32 and Double added in turn get
    // offsets 0, 2 and 6, and the row grows to 14 bytes.
    c->m_offset = m_bytesPerRow;
    m_bytesPerRow += c->m_width;
    m_columns.push_back(c);
    m_column_map[name] = c;
    m_column_count = static_cast<int32_t>(m_columns.size());
    return c->m_index;
}

// Reports problems and changes nothing: the table stays under construction after the call.
void DiskTable::construction_check()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_valid) {
        VELMORA_REPORT("invalid");
        return;
    }
    if (!m_constructing) {
        VELMORA_REPORT("m_constructing");
        return;
    }
    // The narrowest column takes two bytes, so a width of one or less means that no column has
    // been added.
    if (m_bytesPerRow <= 1) VELMORA_REPORT("Bad rows");
}

// Reports a name that is not there, unlike column_find, which answers quietly for callers that can
// do without the column. Both give a negative number in that case.
int32_t DiskTable::column_index(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    auto it = m_column_map.find(name);
    if (it == m_column_map.end()) {
        VELMORA_REPORT("no column: " + name);
        return kMissing;
    }
    return it->second->m_index;
}

int32_t DiskTable::column_find(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    auto it = m_column_map.find(name);
    return it == m_column_map.end() ? kMissing : it->second->m_index;
}

std::vector<std::string> DiskTable::column_names(bool picksOnly)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::vector<std::string> names;
    // With picksOnly a name counts when its first four characters are "Pick", in exactly that
    // case.
    for (const auto& entry : m_column_map)
        if (!picksOnly || entry.first.compare(0, 4, "Pick") == 0) names.push_back(entry.first);
    // Sorted so that the result does not depend on the order in which the map is walked.
    std::sort(names.begin(), names.end());
    return names;
}

// A missing column counts as success, since there is nothing to fill. The rows are visited in
// ascending order, so the window moves forward through the file.
bool DiskTable::column_fill_float(const std::string& name, float value)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const int32_t col = column_find(name);
    if (col < 0) return true;
    // putFloat returns nothing, so failure is seen by comparing the failure count before and
    // after. This covers writes made when the window moves as well as the last flush.
    const uint64_t failures = write_failures();
    for (int64_t row = 0; row < m_totalRows; ++row) putFloat(row, col, value);
    flush();
    return write_failures() == failures;
}

// Like column_fill_float, but the value takes the integer path, so an Int32 column receives it
// exactly where a float would round beyond 24 bits.
bool DiskTable::column_fill_int(const std::string& name, int32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const int32_t col = column_find(name);
    if (col < 0) return true;
    const uint64_t failures = write_failures();
    for (int64_t row = 0; row < m_totalRows; ++row) putInt32(row, col, value);
    flush();
    return write_failures() == failures;
}

// A missing column is an error here, unlike in the fill methods. Each value travels as a float, so
// 16777217 in an Int32 column arrives as 16777216.
bool DiskTable::column_copy(const std::string& from, const std::string& to)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const int32_t source = column_find(from);
    const int32_t target = column_find(to);
    if (source < 0 || target < 0) {
        VELMORA_REPORT("no column");
        return false;
    }
    const uint64_t failures = write_failures();
    for (int64_t row = 0; row < m_totalRows; ++row) putFloat(row, target, getFloat(row, source));
    flush();
    return write_failures() == failures;
}

bool DiskTable::column_writable(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Every column lives in the one data file.
    return column_find(name) >= 0 && fs().file_writable(m_data_file);
}

// Writes nothing: each row that qualifies is handed to add with its source value, in ascending
// order. The callback runs with the table's mutex held; on the same thread it may use the table,
// because the mutex is recursive.
bool DiskTable::column_copy_float_plan(const std::string& from, const std::string& to, bool onlyPositive,
                                       bool onlyInvalidTarget, const std::function<void(int64_t, float)>& add)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const int32_t source = column_find(from);
    const int32_t target = column_find(to);
    if (source < 0 || target < 0) {
        VELMORA_REPORT("no column");
        return false;
    }
    for (int64_t row = 0; row < m_totalRows; ++row) {
        const float s = getFloat(row, source);
        const float t = getFloat(row, target);
        bool copy = true;
        // A target of exactly 0 is treated differently by the flags: for source 5 and target 0,
        // onlyInvalidTarget alone copies, while both flags together need a target below 0 and do
        // not. Without flags every row is copied.
        if (onlyPositive && onlyInvalidTarget)
            copy = s > 0.0f && t < 0.0f;
        else if (onlyInvalidTarget)
            copy = t <= 0.0f;
        else if (onlyPositive)
            copy = s > 0.0f;
        if (copy) add(row, s);
    }
    return true;
}

// ============================================================================
// Row window and cells
// ============================================================================

bool DiskTable::prepRowCol(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return prep(row, col);
}

// Brings the row into the window. After true, cell may be used for this row and column; after
// false the position is outside the table or the file could not be read, and no cell may be
// touched.
bool DiskTable::prep_moving(int64_t row, int32_t col)
{
    if (row < 0 || row >= m_totalRows || col < 0 || col >= m_column_count) return false;
    if (!m_window) {
        m_window_dirty = false;
        // The window never holds more rows than the table had when it was created, so a full
        // window can always be read from the file. Its size stays the same when rows are appended
        // later.
        m_bufferRows = std::max<int64_t>(1, std::min(m_totalRows, kWindowRows));
        m_window = std::make_shared<Buffer>(static_cast<uint64_t>(m_bufferRows * m_bytesPerRow));
        m_currentBufferRow = kNoWindow;
        if (m_totalRows < 10)
            std::cout << "DiskTable::prepRowCol LOW ROW COUNT: "
                      << " row " << row << " m_currentBufferRow " << m_currentBufferRow << " m_totalRows "
                      << m_totalRows << " m_bufferRows " << m_bufferRows << " flen " << fs().file_size(m_data_file)
                      << " m_bytesPerRow " << m_bytesPerRow << std::endl;
        // The append buffer is given up once reading starts; table_append makes a new one when it
        // needs it.
        m_append_buffer.reset();
        m_append_buffer_rows = 0;
    }
    // m_reload forces a read even for a row inside the window, because the file may have changed
    // beneath it. Pending changes are written first, since the read overwrites them.
    if (m_reload || row < m_currentBufferRow || row >= m_currentBufferRow + m_bufferRows) {
        if (m_window_dirty) flush();
        // The row asked for needs the window: changes that could not be
        // written back (noted in write_failed) give way.
        m_window_dirty = false;
        // Near the end the window is moved back so that it stays full: with 1000 rows and a window
        // of 100, row 950 loads rows 900 to 999, while row 300 loads 300 to 399. As a window
        // otherwise starts at the requested row, walking upward needs far fewer reads than walking
        // downward.
        const int64_t start = row > m_totalRows - m_bufferRows ? m_totalRows - m_bufferRows : row;
        const int64_t bytes = m_bufferRows * m_bytesPerRow;
        if (!fs().buffer_read_fill_buffer(m_data_file, static_cast<uint64_t>(start * m_bytesPerRow),
                                          static_cast<uint64_t>(bytes), m_window)) {
            // The window holds nothing trustworthy: no cell is answered from
            // it and nothing of it is written back.
            m_currentBufferRow = kNoWindow;
            m_window_dirty = false;
            // Reported once until a read succeeds again, so that a scan over an unreadable file
            // does not print a message for every row.
            if (!m_read_error_reported) {
                m_read_error_reported = true;
                std::cout << "DiskTable::prepRowCol "
                          << " row " << row << " maxRow " << start + m_bufferRows - 1 << " m_currentBufferRow " << start
                          << " count " << bytes << " m_bufferRows " << m_bufferRows << " m_totalRows " << m_totalRows
                          << std::endl;
                VELMORA_REPORT("read error");
            }
            return false;
        }
        m_read_error_reported = false;
        m_currentBufferRow = start;
        m_reload = false;
    }
    return true;
}

// Gives direct access to the row and the ones behind it, and returns how many can be read from
// there: with a window on rows 900 to 999, row 950 gives 50. The pointer leads into the window
// itself, so its bytes change when the window moves. With 0 rows, data is null.
int64_t DiskTable::window_rows(int64_t row, const uint8_t*& data)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    data = nullptr;
    if (m_column_count < 1 || !prep(row, 0)) return 0;
    data = m_window->data() + (row - m_currentBufferRow) * m_bytesPerRow;
    return std::min(m_currentBufferRow + m_bufferRows, m_totalRows) - row;
}

// Has no checks of its own and needs a successful prep for the same row first. With the window
// starting at 900 and 14 bytes per row, offset 6 of row 903 lies at byte 3 * 14 + 6 = 48.
uint8_t* DiskTable::cell(int64_t row, const DiskTable_Column& c)
{
    return m_window->data() + (row - m_currentBufferRow) * m_bytesPerRow + c.m_offset;
}

// Writes the whole window back, unchanged rows included. Code that changes the file directly must
// therefore flush before it does so, or a later flush would put the old rows back.
void DiskTable::flush()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_window_dirty || !m_window || m_currentBufferRow == kNoWindow) return;
    const bool saved = fs().buffer_save(m_data_file, static_cast<uint64_t>(m_currentBufferRow * m_bytesPerRow),
                                        static_cast<uint64_t>(m_bufferRows * m_bytesPerRow), m_window, false);
    note_write(saved);
    // A window that could not be written stays changed: the next flush
    // tries again.
    if (saved) m_window_dirty = false;
}

// Sets a mark and reads nothing yet. Pending changes are not dropped: prep_moving flushes them
// before it loads the rows again.
void DiskTable::invalidate_buffers()
{
    m_reload = true;
    note_change();
}

// The get methods take the lock and leave the work to the matching read method. Loops that already
// hold the lock, such as row_copy, call the read methods directly and save a lock per cell.
int16_t DiskTable::getInt16(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return read16(row, col);
}

// Converts from whatever type the column has. Integers keep their low 16 bits, and reals are cut
// to 32 bits before that. An unreachable cell gives kMissing, which looks the same as a stored
// value of that number.
int16_t DiskTable::read16(int64_t row, int32_t col)
{
    if (!prep(row, col)) return static_cast<int16_t>(kMissing);
    const DiskTable_Column& c = *m_columns[static_cast<size_t>(col)];
    const uint8_t* p = cell(row, c);
    if (isInteger(c.m_type)) return low16(loadInteger(p, c.m_type));
    if (!typeKnown(c.m_type)) return static_cast<int16_t>(kMissing);
    return low16(truncated<int32_t>(loadReal(p, c.m_type)));
}

int32_t DiskTable::getInt32(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return read32(row, col);
}

// An Int64 cell keeps its low 32 bits and wraps, whereas a real is limited: 1e12 in a Double
// column gives 2147483647, and -3.9 gives -3.
int32_t DiskTable::read32(int64_t row, int32_t col)
{
    if (!prep(row, col)) return kMissing;
    const DiskTable_Column& c = *m_columns[static_cast<size_t>(col)];
    const uint8_t* p = cell(row, c);
    if (isInteger(c.m_type)) return low32(loadInteger(p, c.m_type));
    if (!typeKnown(c.m_type)) return kMissing;
    return truncated<int32_t>(loadReal(p, c.m_type));
}

int64_t DiskTable::getInt64(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return read64(row, col);
}

// Integer cells of every width come back exactly. Reals lose their fraction and are limited to the
// 64-bit range.
int64_t DiskTable::read64(int64_t row, int32_t col)
{
    if (!prep(row, col)) return kMissing;
    const DiskTable_Column& c = *m_columns[static_cast<size_t>(col)];
    const uint8_t* p = cell(row, c);
    if (isInteger(c.m_type)) return loadInteger(p, c.m_type);
    if (!typeKnown(c.m_type)) return kMissing;
    return truncated<int64_t>(loadReal(p, c.m_type));
}

double DiskTable::getDouble(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return readDouble(row, col);
}

// Int16, Int32 and Float cells convert exactly; an Int64 beyond 2^53 is rounded to the nearest
// double.
double DiskTable::readDouble(int64_t row, int32_t col)
{
    if (!prep(row, col)) return kMissing;
    const DiskTable_Column& c = *m_columns[static_cast<size_t>(col)];
    const uint8_t* p = cell(row, c);
    if (isInteger(c.m_type)) return static_cast<double>(loadInteger(p, c.m_type));
    if (!typeKnown(c.m_type)) return kMissing;
    return loadReal(p, c.m_type);
}

float DiskTable::getFloat(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return readFloat(row, col);
}

// Float cells are answered first and without conversion. Int32, Int64 and Double cells are rounded
// to float precision.
float DiskTable::readFloat(int64_t row, int32_t col)
{
    if (!prep(row, col)) return kMissing;
    const DiskTable_Column& c = *m_columns[static_cast<size_t>(col)];
    const uint8_t* p = cell(row, c);
    if (c.m_type == DiskType::Float) return loadAs<float>(p);
    if (isInteger(c.m_type)) return static_cast<float>(loadInteger(p, c.m_type));
    if (!typeKnown(c.m_type)) return kMissing;
    return static_cast<float>(loadReal(p, c.m_type));
}

// The narrow integer forms widen the value without loss and share putInt64, which picks the
// storage by the column's type and not by the type of the argument.
void DiskTable::putInt16(int64_t row, int32_t col, int16_t value)
{
    putInt64(row, col, value);
}

void DiskTable::putInt32(int64_t row, int32_t col, int32_t value)
{
    putInt64(row, col, value);
}

// A row or column outside the table is ignored without a report, since prep gives false for it.
void DiskTable::putInt64(int64_t row, int32_t col, int64_t value)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!prep(row, col)) return;
    const DiskTable_Column& c = *m_columns[static_cast<size_t>(col)];
    if (!typeKnown(c.m_type)) {
        VELMORA_REPORT("bad type");
        return;
    }
    storeInteger(cell(row, c), c.m_type, value);
    // The change exists in the window alone until flush runs or the window moves; the mark is what
    // makes either of them write it.
    m_window_dirty = true;
    note_change();
}

// Follows the same steps as putInt64, but a fraction put into an integer column is cut off toward
// zero.
void DiskTable::putDouble(int64_t row, int32_t col, double value)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!prep(row, col)) return;
    const DiskTable_Column& c = *m_columns[static_cast<size_t>(col)];
    if (!typeKnown(c.m_type)) {
        VELMORA_REPORT("bad type");
        return;
    }
    storeReal(cell(row, c), c.m_type, value);
    m_window_dirty = true;
    note_change();
}

// Going through double changes nothing for a Float column, as every float fits a double exactly
// and returns to the same value.
void DiskTable::putFloat(int64_t row, int32_t col, float value)
{
    putDouble(row, col, value);
}

// ============================================================================
// Appending rows
// ============================================================================

void DiskTable::table_append(std::shared_ptr<Table> table)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!table || table->row_count() <= 0 || !m_valid) return;
    // The table is asked for the name first, so that column_add is not called for a column the
    // caller's table lacks. m_target is working state of the current call and is overwritten by
    // the next append or by targets_set.
    for (const auto& c : m_columns)
        c->m_target = table->column_exists(c->m_name) ? table->column_add(c->m_name, c->m_type) : kMissing;
    const int64_t n = table->row_count();
    // The buffer is kept between calls and replaced when a table needs more room; the spare rows
    // let slightly larger tables that follow use it again.
    if (!m_append_buffer || n >= m_append_buffer_rows) {
        m_append_buffer_rows = n + kAppendSpareRows;
        m_append_buffer = std::make_shared<Buffer>(static_cast<uint64_t>(m_append_buffer_rows * m_bytesPerRow));
    }
    uint8_t* base = m_append_buffer->data();
    Table& t = *table;
    // Filled column by column, with p stepping one row width at a time. Every column is written
    // for every row, even if the table lacks it, because the reused buffer still holds rows of an
    // earlier append.
    for (const auto& cp : m_columns) {
        const DiskTable_Column& c = *cp;
        const int32_t tc = c.m_target;
        uint8_t* p = base + c.m_offset;
        // Int32 and float cells the table holds in the same type are copied
        // straight from its cells; the last row still goes through the
        // column, which raises its row count as every read does.
        int64_t from = 0;
        if (tc >= 0 && c.m_type == DiskType::Int32)
            from = cellsCopy<Column_Int32>(t, tc, n, p, m_bytesPerRow);
        else if (tc >= 0 && c.m_type == DiskType::Float)
            from = cellsCopy<Column_Float>(t, tc, n, p, m_bytesPerRow);
        // Skips the rows already copied. Both p and the loop start have to move by the same number
        // of rows.
        p += from * m_bytesPerRow;
        for (int64_t i = from; i < n; ++i, p += m_bytesPerRow) {
            const auto r = static_cast<uint64_t>(i);
            switch (c.m_type) {
            case DiskType::Float:
                storeAs<float>(p, tc < 0 ? -9999.0f : t.getFloat(r, tc));
                break;
            case DiskType::Double:
                storeAs<double>(p, tc < 0 ? -9999.0 : t.getDouble(r, tc));
                break;
            case DiskType::Int64:
                storeAs<int64_t>(p, tc < 0 ? kMissing : t.getInt64(r, tc));
                break;
            case DiskType::Int32:
                storeAs<int32_t>(p, tc < 0 ? kMissing : t.getInt32(r, tc));
                break;
            case DiskType::Int16:
                // Taken from the table as 32 bits and cut to the low 16, so 70000 is stored as
                // 4464; a missing column gives -9999, which fits.
                storeAs<int16_t>(p, low16(tc < 0 ? kMissing : t.getInt32(r, tc)));
                break;
            default:
                break;
            }
        }
    }
    // All rows go to the file in one append. If it fails the row count stays as it was, so the
    // table never counts rows whose write was not confirmed.
    if (!fs().buffer_append(m_data_file, m_append_buffer, static_cast<uint64_t>(n * m_bytesPerRow))) {
        note_write(false);
        return;
    }
    // Raised in memory here; the info file learns of it through header_save. The window needs no
    // reload, because new rows go behind those it holds.
    m_totalRows += n;
    note_change();
}

// ============================================================================
// Table forms
// ============================================================================

int32_t DiskTable::killed_column() const
{
    // Without this column the result is negative, and the callers then treat all rows as not
    // killed.
    auto it = m_column_map.find(Hdr::Killed);
    return it == m_column_map.end() ? kMissing : it->second->m_index;
}

// Adds the disk columns to the given table and remembers where each one landed. It must run before
// row_copy for the same table, since row_copy relies on m_target.
void DiskTable::targets_set(Table& out)
{
    for (const auto& c : m_columns) c->m_target = out.column_add(c->m_name, c->m_type);
}

// Copies disk row `row` into table row `r`, which must already exist. It uses the read methods
// without locking, so the caller holds the mutex.
void DiskTable::row_copy(Table& out, int64_t row, int64_t r)
{
    const auto u = static_cast<uint64_t>(r);
    for (const auto& cp : m_columns) {
        const DiskTable_Column& c = *cp;
        switch (c.m_type) {
        case DiskType::Int32:
            out.putInt32(u, c.m_target, read32(row, c.m_index));
            break;
        // Int16 cells are passed on as 32-bit values, which hold them exactly.
        case DiskType::Int16:
            out.putInt32(u, c.m_target, read16(row, c.m_index));
            break;
        case DiskType::Int64:
            out.putInt64(u, c.m_target, read64(row, c.m_index));
            break;
        case DiskType::Double:
            out.putDouble(u, c.m_target, readDouble(row, c.m_index));
            break;
        default:
            out.putFloat(u, c.m_target, readFloat(row, c.m_index));
            break;
        }
    }
}

void DiskTable::table(std::shared_ptr<Table> out, const std::vector<int64_t>& rows, bool addCounter, bool includeKilled)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!out) {
        VELMORA_REPORT("Null table");
        return;
    }
    // The id map goes together with the rows, as its entries would otherwise refer to rows that
    // are about to be replaced.
    out->m_mapID.clear();
    out->set_row_count(0);
    targets_set(*out);
    // Each result row carries its disk row number here; table_save_column uses it to write changed
    // values back to the right place.
    const int32_t counter = addCounter ? out->column_add(Hdr::Counter, ColumnType::Int64) : kMissing;
    const int32_t killed = killed_column();
    for (const int64_t row : rows) {
        // Rows outside the table are left out, so the result can be shorter than the list. The
        // order of the list is kept, and a row listed twice appears twice.
        if (row < 0 || row >= m_totalRows) continue;
        if (!includeKilled && killed >= 0 && read32(row, killed) != 0) continue;
        const int64_t r = out->addRow();
        if (counter >= 0) out->putInt64(static_cast<uint64_t>(r), counter, row);
        row_copy(*out, row, r);
    }
}

std::shared_ptr<Table> DiskTable::table_sequential(int64_t startRow, int64_t count, bool includeKilled, bool verbose)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    auto t = table_new();
    const int32_t counter = t->column_add(Hdr::Counter, ColumnType::Int64);
    targets_set(*t);
    if (verbose)
        for (const auto& c : m_columns)
            std::cout << "DiskTable::table_sequential "
                      << "  " << c->m_name << "  " << c->m_target << "  " << c->m_type << "  " << c->m_index << "  "
                      << c->m_offset << std::endl;
    const int32_t killed = killed_column();
    const auto station = m_column_map.find(Hdr::StationID);
    // Only the rows inside the table can be listed.
    const int64_t first = std::max<int64_t>(0, -startRow);
    // With 100 rows, startRow 95 and count 10 end at i = 5 and list rows 95 to 99. With startRow
    // -3 and count 10, i runs from 3 to 9 and lists rows 0 to 6: the part before the table counts
    // toward count.
    const int64_t end = std::min(count, m_totalRows - startRow);
    for (int64_t i = first; i < end; ++i) {
        const int64_t row = startRow + i;
        // Skipped rows are not made up for, so with killed rows in the range fewer than count rows
        // come back.
        if (!includeKilled && killed >= 0 && read32(row, killed) != 0) continue;
        const int64_t r = t->addRow();
        t->putInt64(static_cast<uint64_t>(r), counter, row);
        row_copy(*t, row, r);
        if (verbose && i < 10 && station != m_column_map.end()) {
            const DiskTable_Column& c = *station->second;
            const auto u = static_cast<uint64_t>(r);
            switch (c.m_type) {
            case DiskType::Int16:
            case DiskType::Int32:
                std::cout << "putInt32 "
                          << " n " << i << " row " << row << " r " << r
                          << (c.m_type == DiskType::Int16 ? " getInt16 " : " getInt32 ") << getInt32(row, c.m_index)
                          << " t->getInt32 " << t->getInt32(u, c.m_target) << std::endl;
                break;
            case DiskType::Int64:
                std::cout << "putInt64 "
                          << " n " << i << " row " << row << " r " << r << " getInt64 " << getInt64(row, c.m_index)
                          << " t->getInt64 " << t->getInt64(u, c.m_target) << std::endl;
                break;
            case DiskType::Double:
                std::cout << "putDouble "
                          << " n " << i << " row " << row << " r " << r << " getDouble " << getDouble(row, c.m_index)
                          << " t->getDouble " << t->getDouble(u, c.m_target) << std::endl;
                break;
            default:
                std::cout << "putFloat "
                          << " n " << i << " row " << row << " r " << r << " getFloat " << getFloat(row, c.m_index)
                          << " t->getFloat " << t->getFloat(u, c.m_target) << std::endl;
                break;
            }
        }
    }
    return t;
}

// Finds the rows whose value lies between min and max, both included. A single station or shot is
// answered through its lookup; anything else, including a value the lookup does not have, is
// searched for row by row through the whole table.
std::shared_ptr<Table> DiskTable::table_int64(const std::string& name, int64_t min, int64_t max, bool includeKilled,
                                              bool verbose)
{
    (void)includeKilled;  // the scan keeps killed rows, as the lookups do
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (min == max && name == Hdr::StationID) {
        auto lookup = station_lookup();
        // The lookup gives a first row and a count, so a station is one run of consecutive rows
        // here. Killed rows are included, in line with the scan below.
        if (lookup->contains(min)) return table_sequential(lookup->first_row(min), lookup->count(min), true, verbose);
        std::vector<int64_t> rows;
        // Here the rows come as a list and need not follow one another, so they are gathered one
        // by one.
        if (lookup_random_station_valid(static_cast<int32_t>(min), rows)) return table_rows(rows, true);
    }
    if (min == max && name == Hdr::ShotID) {
        auto lookup = shot_lookup();
        if (lookup->contains(min)) {
            if (verbose)
                std::cout << "DiskTable::table_int64 "
                          << " min==max " << min << " start " << lookup->first_row(min) << " count "
                          << lookup->count(min) << " m_fileName_Data " << m_data_file.text() << std::endl;
            return table_sequential(lookup->first_row(min), lookup->count(min), true, verbose);
        }
    }
    if (verbose)
        std::cout << "DiskTable::table_int64 no lookup "
                  << " min " << min << " max " << max << " m_fileName_Data " << m_data_file.text() << std::endl;
    auto t = table_new();
    targets_set(*t);
    const int32_t col = column_find(name);
    // An unknown column gives a table that has the columns but no rows, and no counter column
    // either.
    if (col < 0) return t;
    // Added after the disk columns here, but before them in table_sequential, so callers should
    // find the counter by its name and not by a fixed position.
    const int32_t counter = t->column_add(Hdr::Counter, ColumnType::Int64);
    for (int64_t row = 0; row < m_totalRows; ++row) {
        const int64_t v = read64(row, col);
        if (v < min || v > max) continue;
        const int64_t r = t->addRow();
        t->putInt64(static_cast<uint64_t>(r), counter, row);
        row_copy(*t, row, r);
    }
    return t;
}

// Writes one column of a table back to the disk rows named by its counter column, the way back
// from table and table_sequential. Without the counter, the source column or the disk column
// nothing is written.
void DiskTable::table_save_column(std::shared_ptr<Table> table, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!table) return;
    const int32_t counter = table->column_index(Hdr::Counter, -1);
    const int32_t source = table->column_index(name, -1);
    const int32_t col = column_find(name);
    if (counter < 0 || source < 0 || col < 0) return;
    int64_t num = 0;
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        const int64_t row = table->getInt64(u, counter);
        if (row < 0 || row >= m_totalRows) continue;
        // Values travel as doubles and are converted to the disk column's type by storeReal. If
        // two table rows carry the same counter, the later one stands.
        putDouble(row, col, table->getDouble(u, source));
        ++num;
        if (r < 10 || r % 200 == 0)
            std::cout << "DiskTable::table_save_column "
                      << " r " << r << " row " << row << " dtc->Index " << col << " num " << num << std::endl;
    }
    flush();
}

// ============================================================================
// Picks
// ============================================================================

bool DiskTable::picks_update_from_gather(std::shared_ptr<Gather> gather, const std::string& pickName,
                                         int32_t connectionId)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // True also stands for nothing to do: a gather without the needed headers, or a pick name
    // without a column here, is not a failure.
    if (!gather || !gather->m_dictionary) return true;
    {
        // The gather's lock is taken inside the table's lock, here and in gather_update. Keeping
        // that order everywhere prevents two threads from each waiting for the other's lock.
        std::lock_guard<std::recursive_mutex> gatherGuard(gather->m_mutex);
        const GatherDictionary& d = *gather->m_dictionary;
        if (!d.exists(Hdr::Trace, pickName) || !d.exists(Hdr::Trace, Hdr::Counter)) return true;
        if (connectionId >= 0 && !d.exists(Hdr::Trace, Hdr::ConnectionID)) return true;
    }
    const int32_t col = column_find(pickName);
    if (col < 0) return true;
    int32_t counterHeader = 0;
    int32_t connectionHeader = -1;
    {
        std::lock_guard<std::recursive_mutex> gatherGuard(gather->m_mutex);
        counterHeader = gather->m_dictionary->addEntry(Hdr::Trace, Hdr::Counter, 3);
        // With a negative connectionId the header stays at -1 and no connection header is required
        // of the gather.
        if (connectionId >= 0) connectionHeader = gather->m_dictionary->addEntry(Hdr::Trace, Hdr::ConnectionID, 3);
    }
    return picks_write_modified(gather, pickName, col, counterHeader, connectionHeader, connectionId);
}

// Carries picks from the disk into the trace headers, for every column whose name starts with
// "Pick". A gather that lacks the counter or the connection header is left unchanged.
void DiskTable::gather_update(std::shared_ptr<Gather> gather, int64_t connectionId)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!gather || !gather->m_dictionary || gather->traceCount() < 1) return;
    int32_t counterHeader = 0;
    int32_t connectionHeader = 0;
    std::vector<std::pair<int32_t, int32_t>> picks;  // (disk column, header)
    {
        std::lock_guard<std::recursive_mutex> gatherGuard(gather->m_mutex);
        GatherDictionary& d = *gather->m_dictionary;
        if (!d.exists(Hdr::Trace, Hdr::Counter) || !d.exists(Hdr::Trace, Hdr::ConnectionID)) return;
        counterHeader = d.addEntry(Hdr::Trace, Hdr::Counter, 3);
        connectionHeader = d.addEntry(Hdr::Trace, Hdr::ConnectionID, 3);
        for (const auto& name : column_names(true))
            picks.emplace_back(column_find(name), d.addEntry(Hdr::Trace, name, 6));
    }
    // With the traces sorted by counter the disk rows are visited in ascending order, so the
    // window moves forward and does not jump back and forth. The gather keeps this order
    // afterwards.
    gather->sortHeader_Int64(Hdr::Trace, Hdr::Counter, true);
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        auto trace = gather->getTrace(i, false);
        // A counter is a row number of this table only for traces of the given connection; for
        // others it would point at unrelated rows.
        if (trace->getHeaderInt64(connectionHeader) != connectionId) continue;
        const int64_t row = trace->getHeaderInt64(counterHeader);
        // A counter outside the table gives -9999 in the header, as getFloat answers for a row it
        // cannot reach.
        for (const auto& [col, header] : picks) trace->setHeader(header, getFloat(row, col));
    }
}

// Reads the stretch of rows from the smallest to the largest counter, changes the one pick column
// in memory and writes the stretch back at once. This replaces one window move per scattered row
// with a single read and a single write.
bool DiskTable::merge_picks(std::shared_ptr<StreamBatchPickData_File> picks, bool verbose, const std::string& label)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!picks || picks->Map.empty()) return true;
    auto found = m_column_map.find(picks->PickName);
    if (found == m_column_map.end()) {
        std::cout << "DiskTable::merge_picks no column " << name_printable(picks->PickName) << std::endl;
        return false;
    }
    const DiskTable_Column& c = *found->second;

    int64_t smallest = 1000000000000LL;
    int64_t largest = -1000000000000LL;
    for (const auto& entry : picks->Map) {
        smallest = std::min(smallest, entry.first);
        largest = std::max(largest, entry.first);
    }
    // The stretch is cut to the table: with 100 rows, counters -5, 20 and 120 give rows 0 to 99,
    // while 20 and 30 give the 11 rows from 20 to 30.
    const int64_t rowMax = std::min(m_totalRows - 1, largest);
    const int64_t rowMin = std::max<int64_t>(smallest, 0);
    const int64_t rowCount = rowMax - rowMin + 1;
    if (verbose)
        std::cout << "DiskTable::merge_picks " << label << " --- "
                  << " row_min " << rowMin << " row_max " << rowMax << " row_count " << rowCount << " picks->PickName "
                  << picks->PickName << " picks->Map.size() " << picks->Map.size() << " Offset " << c.m_offset
                  << " Index " << c.m_index << " m_totalRows " << m_totalRows << std::endl;
    auto failed = [&]() {
        std::cout << "DiskTable::merge_picks ERROR "
                  << " row_min " << rowMin << " row_max " << rowMax << " count " << rowCount
                  << " m_buffer_merge_picks_rows " << m_buffer_merge_picks_rows << " m_totalRows " << m_totalRows
                  << std::endl;
    };
    // Counters outside the rows only: nothing of the table to change.
    if (rowCount <= 0) {
        failed();
        return true;
    }
    if (!m_merge_buffer || rowCount >= m_buffer_merge_picks_rows) {
        // The spare rows let later, slightly larger merges reuse the buffer. The table's size is
        // cap enough, since rowCount never exceeds it.
        m_buffer_merge_picks_rows = std::max<int64_t>(10, std::min(rowCount + kMergeSpareRows, m_totalRows));
        m_merge_buffer = std::make_shared<Buffer>(static_cast<uint64_t>(m_buffer_merge_picks_rows * m_bytesPerRow));
    }
    // The row window may hold changes of these rows: they go to the file
    // first, and the window is read again after the merge.
    flush();
    const auto position = static_cast<uint64_t>(rowMin * m_bytesPerRow);
    const auto bytes = static_cast<uint64_t>(rowCount * m_bytesPerRow);
    // Whole rows are read although one column changes, because whole rows are written back and the
    // other columns must keep their values.
    if (!fs().buffer_read_fill_buffer(m_data_file, position, bytes, m_merge_buffer)) {
        failed();
        return false;
    }
    int64_t placed = 0;
    for (const auto& [counter, value] : picks->Map) {
        // The limits were cut to the table, so counters outside it can still be in the map and
        // would land outside the buffer.
        if (counter < rowMin || counter > rowMax) continue;
        storeReal(m_merge_buffer->data() + (counter - rowMin) * m_bytesPerRow + c.m_offset, c.m_type, value);
        ++placed;
    }
    // This can happen although the stretch was not empty: with 100 rows, counters -5 and 200 span
    // rows 0 to 99 but match none of them. The file is then left as it is.
    if (placed == 0) {
        std::cout << "DiskTable::merge_picks ERROR "
                  << " num_written " << 0 << std::endl;
        return true;
    }
    const bool saved = fs().buffer_save(m_data_file, position, bytes, m_merge_buffer, false);
    note_write(saved);
    // Set after a failed save as well, since the file may then no longer match what the window
    // holds.
    m_reload = true;
    note_change();
    return saved;
}

// Each pair holds a connection id and a row number; pairs of other connections are passed over.
// The marks stay in the window until the next flush, and with kill false the same rows are set
// back to 0.
void DiskTable::trace_kill(const std::vector<std::pair<int64_t, int64_t>>& list, bool kill, int64_t connectionId)
{
    const int32_t killed = column_index(Hdr::Killed);
    if (killed < 0) return;
    for (const auto& p : list) {
        if (p.first != connectionId) continue;
        std::cout << "DiskTable::trace_kill "
                  << " p.first " << p.first << " p.second " << p.second << std::endl;
        putInt16(p.second, killed, kill ? 1 : 0);
    }
}

}  // namespace Tarnwick
