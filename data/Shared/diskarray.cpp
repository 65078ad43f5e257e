/*
 * Stores a table of traces as a folder with one file per column, each a header followed by 4-byte
 * cells, plus a store that counts the rows. DiskArray_Buffer moves one window of rows over a
 * column file: prep_row places it, gets and puts work inside it, and a changed window is written
 * when it moves, is saved or is destroyed. DiskArray_Table opens the columns, checks their lengths
 * against the count, and shares one recursive mutex among its cell reads and writes. Appended rows
 * count in the store only once header_save has written it.
 */
#include "data/Shared/diskarray.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/table_reserve.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/diskarray";

VelmoraFileSystem& fs()
{
    return VelmoraFileSystem::instance();
}

// The store of a trace table `bytes` hold; null when they hold no store or
// one that counts a negative number of rows.
std::shared_ptr<DataStore> storeOf(const std::shared_ptr<Buffer>& bytes)
{
    if (!bytes) return nullptr;
    // The record is read at the cursor, so the cursor goes to the start first, and back there
    // afterwards for whoever reads the shared buffer next.
    bytes->m_position = 0;
    bool ok = false;
    std::shared_ptr<DataStore> store = DataStore::read_untrusted(bytes, ok);
    bytes->m_position = 0;
    // A store without the key passes as one of 0 rows, because the getter stores and returns its
    // default.
    if (!ok || !store || store->value_get_int64("m_totalRows", 0) < 0) return nullptr;
    return store;
}

// Why a column file of `bytes` bytes cannot hold the `rows` rows its store
// (named `store` in the words) counts: empty when it can.
std::string columnLengthRefusal(uint64_t bytes, int64_t rows, const std::string& store)
{
    const auto header = static_cast<uint64_t>(DiskArray_Buffer::kHeaderBytes);
    // This test comes first because the subtraction below is unsigned: for a file shorter than the
    // header it would wrap to a huge length.
    if (bytes < header) return "holds " + std::to_string(bytes) + " bytes, less than a column header";
    if ((bytes - header) % static_cast<uint64_t>(DiskArray_Buffer::kElementBytes) != 0)
        return "ends in part of a row (" + std::to_string(bytes) + " bytes)";
    const uint64_t held = (bytes - header) / static_cast<uint64_t>(DiskArray_Buffer::kElementBytes);
    // Too few rows are refused, extra rows are not: files grow by whole blocks, so rows past the
    // count are normal, and lengths_check judges them later. With 100 rows counted, a file of 99
    // is refused and one of 101 passes. A negative count skips the comparison.
    if (rows >= 0 && held < static_cast<uint64_t>(rows))
        return "holds " + std::to_string(held) + " rows, " + store + " says " + std::to_string(rows);
    return std::string();
}

// A column file of a table whose store counts its rows: its header (read
// at the opening) and a whole row of cells for each counted row.
std::string columnRule(const OpenedKind& kind, uint64_t size, const std::shared_ptr<Buffer>& head)
{
    // The store's rule kept the store it parsed: the columns run after it.
    const std::shared_ptr<DataStore> store = kind.kept<DataStore>("store");
    // The -1 says that no count is known, so that columnLengthRefusal checks only the header's
    // size and that the rows are whole.
    const int64_t rows = store ? store->value_get_int64("m_totalRows", 0) : -1;
    const std::string length = columnLengthRefusal(size, rows, "the store");
    // A file too short for a header is told by its length at once. For a longer one the header's
    // fault goes before the length's, so a file of another kind is named as such and not as a
    // column with missing rows.
    if (!length.empty() && size < static_cast<uint64_t>(DiskArray_Buffer::kHeaderBytes)) return length;
    if (!head || head->length() < static_cast<uint64_t>(DiskArray_Buffer::kHeaderBytes)) return "could not be read";
    // header_refusal sets the byte order flag of the buffer it is given. A Buffer object made here
    // takes that change, and the flag of the shared head stays as it was.
    Buffer header(head->data(), static_cast<uint64_t>(DiskArray_Buffer::kHeaderBytes));
    int32_t element = 0;
    const std::string refusal = DiskArray_Buffer::header_refusal(header, element);
    return refusal.empty() ? length : refusal;
}

StoredPart columnPart(const std::string& name, bool required)
{
    StoredPart part{name, StoredPart::Format::Binary, required, false,
                    [](const OpenedKind& kind, const std::string&, uint64_t size, const std::shared_ptr<Buffer>& head) {
                        return columnRule(kind, size, head);
                    }};
    // columnRule answers "could not be read" for a head shorter than a column header, so the
    // length asked for here and the length tested there must stay the same.
    part.head = static_cast<uint64_t>(DiskArray_Buffer::kHeaderBytes);
    return part;
}

// A lookup of the table's shots or stations, read whole and left parsed for
// the table; a table without one builds it in memory.
StoredPart lookupPart(const char* name)
{
    return {name, StoredPart::Format::Binary, false, true,
            [](const OpenedKind& kind, const std::string& part, uint64_t size,
               const std::shared_ptr<Buffer>& bytes) -> std::string {
                if (!bytes) return "could not be read";
                const std::shared_ptr<DataStore> store = kind.kept<DataStore>("store");
                auto lookup = std::make_shared<DiskTable_Lookup>();
                std::string why = lookup->read(*bytes, size, store ? store->value_get_int64("m_totalRows", 0) : -1);
                // The lookup is kept only when it was read without a fault, under the part's own
                // name, which is the name table_open asks the opening for.
                if (why.empty()) kind.keep<DiskTable_Lookup>(part, std::move(lookup));
                return why;
            }};
}

// A dataset's trace table: its store, read whole, and a file per column,
// read in windows. Nothing records the column list, so the columns every
// dataset's table is made with are required by name (the import and the
// dataset builder both make them), and every other file of the Columns
// folder must be a column file as long as the store counts. The shot and
// station lookups, which a table may lack, are read whole.
const StoredKind kTraceTable(
    "binary dataset trace table", "Datasets/*/DiskTable",
    {{"store", StoredPart::Format::Record, true, true,
      [](const OpenedKind& kind, const std::string& name, uint64_t, const std::shared_ptr<Buffer>& bytes) -> std::string {
          std::shared_ptr<DataStore> store = storeOf(bytes);
          if (!store) return "is not a trace table store counting its rows";
          // Parsed once: the column rules and the table take it from the opening.
          kind.keep<DataStore>(name, std::move(store));
          return std::string();
      }},
     columnPart(std::string("Columns/") + Hdr::ShotID, true),
     columnPart(std::string("Columns/") + Hdr::StationID, true),
     columnPart(std::string("Columns/") + Hdr::Pick_User, true), columnPart("Columns/*", false),
     lookupPart(DiskTable_Base::kShotLookupFile), lookupPart(DiskTable_Base::kStationLookupFile)});

// Growth of a file by many blocks goes in appends of at most this many.
constexpr int64_t kBlocksPerGrowth = 256;
// Rows of one column laid out at a time by table_append.
constexpr int64_t kAppendChunkRows = 1000000;

// Truncation toward zero that stays defined for every float.
int32_t truncatedInt(double v)
{
    // A cast of NaN or of a value outside int32 is undefined in C++, so these cases are settled
    // before it. The lower limit is one below the smallest int32 because truncation goes toward
    // zero: -2147483648.5 still becomes -2147483648 and may be cast.
    if (std::isnan(v)) return DiskTable_Base::kMissing;
    if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483649.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t low32(int64_t v)
{
    // Keeps the low 32 bits, by way of unsigned types, whose conversion wraps by rule: 4294967301,
    // which is 2^32 + 5, becomes 5.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
int16_t low16(int64_t v)
{
    // The same with 16 bits: 70000 becomes 4464, and 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
}

}  // namespace

bool disk_column_name_valid(const std::string& name)
{
    // A name that ends in "_lock" is passed over when the table's folder is listed, so a column
    // stored under one would not be found again at the next opening.
    return path_name_valid(name) && name[0] != '.' && !string_ends_with(name, "_lock");
}

// ============================================================================
// DiskArray_Buffer
// ============================================================================

DiskArray_Buffer::DiskArray_Buffer(const RootPath& folder, const std::string& name, int32_t type,
                                   bool readOnly, const std::shared_ptr<Buffer>& header)
    : m_name(name),
      m_file(folder.child(name)),
      m_header(std::make_shared<Buffer>(kHeaderBytes)),
      m_reader(m_file),
      m_read_only(readOnly)
{
    // A column file is the table's own: one that is a link (leading out of
    // the dataset, or nowhere) is neither read nor written through.
    if (!m_file.valid() || fs().link_at(m_file)) {
        VELMORA_REPORT("column file is a symbolic link, column left out: " + m_file.text());
        m_ok = false;
        return;
    }
    // A header that the opening has already read saves a read of the file. One that is too short
    // counts as not given, and the file is then read as usual.
    const bool given = header && header->length() >= static_cast<uint64_t>(kHeaderBytes);
    if (given || fs().file_exists(m_file)) {
        if (given) {
            m_header->putBytesAt(header->data(), 0, static_cast<uint64_t>(kHeaderBytes));
        } else if (!fs().buffer_read_fill_buffer(m_file, 0, kHeaderBytes, m_header)) {
            VELMORA_REPORT("unreadable column file, column left out: " + m_file.text());
            m_ok = false;
            return;
        }
        // For an existing file the element type comes from its header, through m_element, and the
        // `type` argument has no say.
        const std::string refusal = header_refusal(*m_header, m_element);
        if (!refusal.empty()) {
            VELMORA_REPORT("not a column file, column left out: " + m_file.text() + " " + refusal);
            m_ok = false;
        }
        return;
    }
    // Only a new file takes the type asked for, and every code other than the int32 one gives a
    // float column.
    m_element = type == kElementInt ? kElementInt : kElementFloat;
    if (m_read_only) {
        // Nothing is made through a read-only open.
        m_ok = false;
        return;
    }
    // A new column starts as a header without rows. Its rows come later, from grow_file or
    // write_run, and a header that could not be written leaves the column unusable.
    m_header->putInt32At(0, kMagic);
    m_header->putInt32At(4, m_element);
    m_ok = fs().buffer_save(m_file, 0, kHeaderBytes, m_header, false);
}

std::string DiskArray_Buffer::header_refusal(Buffer& header, int32_t& element)
{
    // The flag is cleared first so that the magic is tried in this machine's byte order, whatever
    // an earlier use of the buffer left. After a match in the other order the flag stays set.
    header.m_swap = false;
    const int32_t magic = header.getInt32At(0);
    if (magic != kMagic) {
        // A table written on a machine of the other byte order.
        header.m_swap = true;
        if (header.getInt32At(0) != kMagic) {
            header.m_swap = false;
            return "is not a column file (magic " + std::to_string(magic) + ")";
        }
    }
    // Read through the same flag that made the magic match, so the code comes out right in either
    // byte order. It is handed to the caller even when it is refused.
    element = header.getInt32At(4);
    if (element != kElementInt && element != kElementFloat)
        return "has the element code " + std::to_string(element) + ", neither int32 (1) nor float (4)";
    return std::string();
}

DiskArray_Buffer::~DiskArray_Buffer()
{
    // The last chance for changes still in the window. The result has no taker here, so a caller
    // that must know of a failure saves before it lets the column go.
    save_buffer_if_dirty();
}

int64_t DiskArray_Buffer::file_rows() const
{
    const int64_t size = fs().file_size(m_file);
    // Asked of the file system at each call, so rows appended by another process are seen. The
    // division drops a last row that is not whole, and a file of just a header holds 0 rows.
    return size > kHeaderBytes ? (size - kHeaderBytes) / kElementBytes : 0;
}

void DiskArray_Buffer::reset_window()
{
    // Leaves a full window of missing values that belongs to no rows. Changes still in it are
    // lost, since save_buffer_if_dirty writes nothing while m_first_row is negative, so callers
    // save first.
    m_window_rows = kWindowRows;
    const auto bytes = static_cast<uint64_t>(kWindowRows * kElementBytes);
    // The buffer is made anew only when its size differs. The cell pointers below point into it
    // and are set again each time.
    if (!m_window || m_window->length() != bytes) m_window = std::make_shared<Buffer>(bytes);
    m_int = nullptr;
    m_float = nullptr;
    if (m_element == kElementInt) {
        m_int = reinterpret_cast<int32_t*>(m_window->data());
        std::fill(m_int, m_int + kWindowRows, -9999);
    } else {
        m_float = reinterpret_cast<float*>(m_window->data());
        std::fill(m_float, m_float + kWindowRows, -9999.0f);
    }
    m_first_row = -9999;
    m_end_row = -9999;
}

bool DiskArray_Buffer::grow_file(int64_t blocks)
{
    // Rows remembered by read_run describe the file before it grew.
    run_forget();
    if (!fs().file_exists(m_file) && !fs().buffer_save(m_file, 0, kHeaderBytes, m_header, false)) return false;
    // The cleared window doubles as the pattern for new rows: one block of missing values in the
    // column's own type. It covers no rows afterwards, so the caller has to place it again.
    reset_window();
    if (blocks <= 1) return fs().buffer_append(m_file, m_window, static_cast<uint64_t>(kWindowRows * kElementBytes));
    // Several blocks go out in one append. For 3 blocks the pattern is copied to block offsets 0,
    // 1 and 2 of a buffer three windows long, and that is written once.
    const int64_t rows = blocks * kWindowRows;
    auto grown = std::make_shared<Buffer>(static_cast<uint64_t>(rows * kElementBytes));
    for (int64_t b = 0; b < blocks; ++b)
        grown->putBytesAt(m_window->data(), static_cast<uint64_t>(b * kWindowRows * kElementBytes),
                          static_cast<uint64_t>(kWindowRows * kElementBytes));
    return fs().buffer_append(m_file, grown, static_cast<uint64_t>(rows * kElementBytes));
}

bool DiskArray_Buffer::write_refused()
{
    // The report is made once per column, but every refused write counts as a failure, so callers
    // that compare failure counts notice each one.
    if (!m_refusal_reported) {
        m_refusal_reported = true;
        VELMORA_REPORT("write refused: the column file " + m_file.text() + " is open for reading only");
    }
    note_failure();
    return false;
}

bool DiskArray_Buffer::prep_row_moving(int64_t row, bool forWrite)
{
    if (row < 0 || !m_ok) return false;
    if (forWrite && m_read_only) return write_refused();
    // The row asked for needs the window: changes that could not be written
    // back (noted in write_failed) give way below.
    static_cast<void>(save_buffer_if_dirty());
    // Windows made stale (the table changed elsewhere) are read from the
    // column's file as it is now, opened anew.
    if (m_stale) m_reader.close();

    // Here the row count of the file decides what happens. A read of a row at or past `c` fails,
    // while a write grows the file until the row exists; `before` remembers where the old rows
    // ended.
    int64_t c = file_rows();
    const int64_t before = c;
    bool grew = false;
    if (!forWrite && (row >= c || !fs().file_exists(m_file))) {
        // A read past the end is a missing value; the file stays as it is.
        m_first_row = -9999;
        m_end_row = -9999;
        return false;
    }
    while (row >= c || !fs().file_exists(m_file)) {
        // The blocks needed to reach the row. With windows of W rows and an empty file, row 2W
        // asks for 2W / W + 1 = 3 blocks. A need of 600 blocks is met in appends of 256, 256 and
        // 88.
        const int64_t needed = std::max<int64_t>(1, (row - c) / kWindowRows + 1);
        if (!grow_file(std::min(needed, kBlocksPerGrowth))) {
            note_failure();
            return false;
        }
        const int64_t now = file_rows();
        if (now <= c) return false;  // the file does not grow: give up rather than loop
        c = now;
        grew = true;
    }
    // From here on the window holds other rows. A change that could not be saved above must not be
    // written at the new position.
    m_dirty = false;
    if (m_window_rows < 2) reset_window();
    // The window starts at the row itself, which suits a walk forward. Near the end it is pulled
    // back to stay inside the file: with windows of W rows and a file of 10W, row 3W gives a
    // window from 3W, and the last row gives one from 9W.
    int64_t first = row;
    if (first + kWindowRows > c) first = std::max<int64_t>(0, c - kWindowRows);
    // The window covers only rows the file holds: saving it back never
    // lengthens the file.
    const int64_t held = std::min(c, first + kWindowRows) - first;
    // save_buffer_if_dirty writes back just this range, so position and length must always
    // describe the rows now in the window.
    m_window_position = kHeaderBytes + kElementBytes * first;
    m_window_length = kElementBytes * held;
    // Rows appended just now hold the missing values the window holds.
    if (!grew || first < before) {
        // In a file shorter than a window the read fills only the front, so the rest is set to
        // missing first rather than left with cells of earlier rows.
        if (held < kWindowRows) reset_window();
        if (!fs().buffer_read_fill_buffer(m_reader, static_cast<uint64_t>(m_window_position),
                                          static_cast<uint64_t>(held * kElementBytes), m_window)) {
            // A failed read leaves a window over no rows, so old cells are not taken for the row
            // asked for.
            m_first_row = -9999;
            m_end_row = -9999;
            // A run of failures gives one report. The next read that succeeds arms the report
            // again.
            if (!m_read_reported) {
                m_read_reported = true;
                VELMORA_REPORT("read error " + m_file.text());
            }
            return false;
        }
    } else {
        reset_window();
    }
    m_read_reported = false;
    // Set after the steps above, which may have replaced the buffer. Just one of the two pointers
    // is non-null, and the getters and putters choose their conversion by that.
    if (m_element == kElementInt) {
        m_int = reinterpret_cast<int32_t*>(m_window->data());
        m_float = nullptr;
    } else {
        m_float = reinterpret_cast<float*>(m_window->data());
        m_int = nullptr;
    }
    // The window claims its rows only now that its cells are in place. The current cell is counted
    // from the window's first row: row 130 in a window from row 100 is cell 30.
    m_first_row = first;
    m_end_row = first + held;
    m_current = row - first;
    m_stale = false;
    return true;
}

int64_t DiskArray_Buffer::rows_beyond_padding(int64_t rows, int64_t limit)
{
    // Looks for values after the first `rows` rows, at most `limit` rows further, and gives the
    // end of the last one found. With rows 100, limit 50 and the last value in row 111 the result
    // is 112. It is 100 when there are only missing cells, and -1 when the column cannot be read.
    if (!m_ok || rows < 0) return -1;
    // The cells are read from the file and not from the window, so changes in the window have to
    // reach the file first.
    static_cast<void>(save_buffer_if_dirty());
    const int64_t end = std::min(file_rows(), rows + std::max<int64_t>(0, limit));
    if (end <= rows) return rows;
    // A buffer of its own, so that the check leaves the window where it is.
    auto piece = std::make_shared<Buffer>(static_cast<uint64_t>((end - rows) * kElementBytes));
    if (!fs().buffer_read_fill_buffer(m_reader, static_cast<uint64_t>(kHeaderBytes + kElementBytes * rows),
                                      static_cast<uint64_t>((end - rows) * kElementBytes), piece))
        return -1;
    const auto* cells = reinterpret_cast<const uint8_t*>(piece->data());
    // Searched from the end, so the first cell with a value is the last such row. A stored -9999
    // cannot be told from padding and counts as missing.
    for (int64_t r = end - 1; r >= rows; --r) {
        const uint8_t* cell = cells + kElementBytes * (r - rows);
        bool missing;
        if (m_element == kElementInt) {
            int32_t v;
            std::memcpy(&v, cell, 4);
            missing = v == -9999;
        } else {
            float v;
            std::memcpy(&v, cell, 4);
            missing = v == -9999.0f;
        }
        if (!missing) return r + 1;
    }
    return rows;
}

int64_t DiskArray_Buffer::last_valued_row(int64_t rows)
{
    if (!m_ok) return -1;
    rows = std::min(rows, file_rows());
    // Searches backward a window at a time, so a column with a value near its end costs one short
    // read. With windows of W rows and 2W + 5 rows, the pieces are the last W rows, the W before
    // them, and rows 0 to 4.
    for (int64_t end = rows; end > 0; end -= kWindowRows) {
        const int64_t start = std::max<int64_t>(0, end - kWindowRows);
        const int64_t beyond = rows_beyond_padding(start, end - start);
        if (beyond < 0) return -1;
        // `beyond` is the end of the last valued row, hence one less. A column without a value
        // gives -1, so the caller's `last + 1` is then 0 rows.
        if (beyond > start) return beyond - 1;
    }
    return -1;
}

int32_t DiskArray_Buffer::get_int(int64_t row)
{
    // A row that cannot be had reads as the missing value, so a caller that must tell the two
    // apart calls prep_row itself, as column_copy_float_plan does.
    if (!prep_row(row)) return -9999;
    if (m_int) return m_int[m_current];
    // Half is added before the cut, so positive floats round to the nearest whole number: 2.6
    // becomes 3.1 and then 3.
    return truncatedInt(static_cast<double>(m_float[m_current]) + 0.5);
}

void DiskArray_Buffer::put_float(int64_t row, float value)
{
    // Asking for the row to be written lets prep_row grow the file. A read-only column or a failed
    // growth drops the value, and the failure is counted there.
    if (!prep_row(row, true)) return;
    // An int32 column cuts the fraction off without rounding: 2.9 is stored as 2, and NaN as the
    // missing value.
    if (m_int)
        m_int[m_current] = truncatedInt(value);
    else
        m_float[m_current] = value;
    // The value is only in memory until the window moves, is saved or is destroyed.
    m_dirty = true;
}

bool DiskArray_Buffer::write_run(int64_t firstRow, const void* values, int64_t n)
{
    // Writes n ready cells from firstRow on. The values must already be 4-byte words of the
    // column's own type, since they are copied bit by bit. Rows the file already holds go through
    // the window, and the rest is appended in large pieces.
    if (!m_ok || firstRow < 0 || n <= 0) return false;
    if (m_read_only) return write_refused();
    run_forget();
    const auto* words = static_cast<const uint32_t*>(values);
    const int64_t held = file_rows();
    int64_t i = 0;
    // Rows that lie in the file, often padding left by an earlier append, are overwritten in
    // place. `held` is fixed before the loop, so prep_row does not grow the file here.
    for (; i < n && firstRow + i < held; ++i) {
        if (!prep_row(firstRow + i, true)) return false;
        std::memcpy(m_window->data() + 4 * m_current, words + i, 4);
        m_dirty = true;
    }
    // When everything fitted into rows already held, the last cells may still wait in the window
    // for a save.
    if (i == n) return true;
    // The window lies inside the file, but in a file shorter than a window it
    // may reach past the end: saved first, then forgotten.
    save_buffer_if_dirty();
    if (m_end_row > held) {
        m_first_row = -9999;
        m_end_row = -9999;
    }
    // The chunks are filled as plain 32-bit words, so the missing value is needed as the bit
    // pattern it has in this column's type: -9999 and -9999.0f differ in their bits.
    const uint32_t missing = [this] {
        uint32_t w;
        if (m_element == kElementInt) {
            const int32_t v = -9999;
            std::memcpy(&w, &v, 4);
        } else {
            const float v = -9999.0f;
            std::memcpy(&w, &v, 4);
        }
        return w;
    }();
    const int64_t end = firstRow + n;
    const int64_t chunkRows = kBlocksPerGrowth * kWindowRows;
    // Starts at the end of the file and not at firstRow, so a gap between the two is filled with
    // missing values and every row lands at its own offset.
    for (int64_t start = held; start < end; start += chunkRows) {
        // The length is rounded up to whole windows and held to one chunk. With windows of W rows,
        // 2W + 1 rows still to write become 3W, the last W - 1 of them padding.
        const int64_t rows = std::min(chunkRows, ((end - start + kWindowRows - 1) / kWindowRows) * kWindowRows);
        auto chunk = std::make_shared<Buffer>(static_cast<uint64_t>(rows * kElementBytes));
        auto* out = reinterpret_cast<uint32_t*>(chunk->data());
        std::fill(out, out + rows, missing);
        // The part of the values that falls into this chunk. With a file of 100 rows and values
        // from row 130 on, the first chunk starts at 100, so the first value goes to its cell 30,
        // and cells 0 to 29 stay missing.
        const int64_t from = std::max(start, firstRow);
        const int64_t to = std::min(start + rows, end);
        if (to > from)
            std::memcpy(out + (from - start), words + (from - firstRow), static_cast<size_t>(4 * (to - from)));
        // A failure ends the run. Chunks appended before it stay in the file, past the count that
        // the store gives.
        if (!fs().buffer_append(m_file, chunk, static_cast<uint64_t>(rows * kElementBytes))) {
            note_failure();
            return false;
        }
    }
    return true;
}

bool DiskArray_Buffer::read_run(int64_t firstRow, int64_t n, const std::shared_ptr<Buffer>& into)
{
    // All n rows are given or none: the result is false when the file does not hold every one of
    // them, and callers then read cell by cell.
    if (!m_ok || firstRow < 0 || n <= 0 || !into || into->length() < static_cast<uint64_t>(n * kElementBytes))
        return false;
    // The run is read from the file, so changes still in the window are written first.
    save_buffer_if_dirty();
    // Where the last call ended tells whether this one goes on from there. The new end is noted
    // before reading, so the sequence is kept after a failed read too.
    const int64_t follows = m_run_end;
    m_run_end = firstRow + n;
    const auto bytes = static_cast<uint64_t>(n * kElementBytes);
    // Rows read under the lock before, of a file unchanged since.
    if (m_run_rows > 0 && firstRow >= m_run_first && firstRow + n <= m_run_first + m_run_rows &&
        m_reader.unchanged_since(m_run_mark)) {
        std::memcpy(into->data(), m_run->data() + (firstRow - m_run_first) * kElementBytes, bytes);
        return true;
    }
    // A read that goes on where the last one ended, in a file that had
    // settled then, takes the window from here on (as far as the file
    // holds it) in the same read.
    int64_t rows = n;
    if (follows == firstRow && m_run_mark.settled && n < kWindowRows) {
        const int64_t held = m_run_mark.size > kHeaderBytes ? (m_run_mark.size - kHeaderBytes) / kElementBytes : 0;
        // Reads ahead up to a window, within the rows of the last mark. A request for 10 rows at
        // row 50 of a file with 60 rows takes 10; with many more rows it takes a whole window, and
        // the next calls are served from memory.
        rows = std::max(n, std::min(kWindowRows, held - firstRow));
    }
    const auto wanted = static_cast<uint64_t>(rows * kElementBytes);
    if (!m_run || m_run->length() < wanted) m_run = std::make_shared<Buffer>(std::max<uint64_t>(wanted, bytes));
    // Nothing counts as remembered while the buffer is being overwritten. A read that fails thus
    // leaves no rows for a later call to trust.
    m_run_rows = 0;
    FileMark mark;
    bool read = fs().buffer_read_fill_buffer(m_reader, static_cast<uint64_t>(kHeaderBytes + kElementBytes * firstRow),
                                             wanted, m_run, mark);
    // The file shorter than its last mark said: the rows asked for alone.
    if (!read && rows > n)
        read = fs().buffer_read_fill_buffer(m_reader, static_cast<uint64_t>(kHeaderBytes + kElementBytes * firstRow),
                                            bytes, m_run, mark);
    else if (read)
        m_run_rows = rows;
    // The mark of the latest read is kept together with its rows: a later call uses them only
    // while the file still matches it.
    m_run_mark = mark;
    // A file that does not hold them all fails the read.
    if (!read) return false;
    // Zero here means that the longer read failed and the shorter one succeeded, so just the rows
    // asked for are in the buffer.
    if (m_run_rows == 0) m_run_rows = n;
    m_run_first = firstRow;
    std::memcpy(into->data(), m_run->data(), bytes);
    return true;
}

bool DiskArray_Buffer::save_buffer_if_dirty()
{
    // Nothing to write is a success. That includes a window that covers no rows.
    if (!m_dirty || !m_window || m_first_row < 0) return true;
    run_forget();
    // A change in a read-only column is given up, so the refusal is not repeated at each later
    // save.
    if (m_read_only) {
        m_dirty = false;
        return write_refused();
    }
    // Just the rows the window covers are written, not its whole buffer, which in a short file has
    // a tail of missing values.
    const bool ok = fs().buffer_save(m_file, static_cast<uint64_t>(m_window_position),
                                     static_cast<uint64_t>(m_window_length), m_window, false);
    // Counts attempts, failed ones included. DiskArray_Table::write_count gives the largest of
    // these among its columns.
    ++m_write_count;
    // A window that could not be written stays changed: the next save tries
    // again.
    if (!ok) {
        note_failure();
        return false;
    }
    m_dirty = false;
    return true;
}

// ============================================================================
// DiskArray_Table: opening and closing
// ============================================================================

const StoredKind& DiskArray_Table::trace_table_kind()
{
    return kTraceTable;
}

DiskArray_Table::DiskArray_Table(const RootPath& folder, bool readOnly) { table_open(folder, readOnly, nullptr); }

DiskArray_Table::DiskArray_Table(const OpenedKind& opened, bool readOnly)
{
    table_open(opened.folder(), readOnly, &opened);
}

void DiskArray_Table::table_open(const RootPath& folder, bool readOnly, const OpenedKind* opened)
{
    paths_set(folder);
    m_columns_path = m_folder.child("Columns");
    m_totalRows = 0;
    m_valid = false;
    // The table counts as new until a store is found. The checks below use this to tell a new
    // table from one that has lost its store.
    m_constructing = true;
    m_read_only = readOnly;
    const RootPath& table = m_folder;
    // A read-only opening only looks for the folder. A writable one makes the table folder and
    // then Columns inside it, in that order. On failure m_valid stays false, and the methods that
    // test it do nothing.
    if (readOnly ? !fs().dir_exists(m_columns_path) : !fs().dir_create(table) || !fs().dir_create(m_columns_path)) {
        VELMORA_REPORT("Bad path");
        return;
    }
    m_info = std::make_shared<DataStore>();
    m_info_path = table.child("store");
    // A table opened through its kind takes the store the opening parsed.
    std::shared_ptr<DataStore> kept = opened ? opened->kept<DataStore>("store") : nullptr;
    if (kept || fs().file_exists(m_info_path)) {
        m_constructing = false;
        bool ok = kept != nullptr;
        const std::shared_ptr<DataStore> info = kept ? std::move(kept) : fs().dataStore_read(m_info_path, &ok);
        if (!ok || !info) {
            // Nothing is written into a table whose header cannot be read.
            VELMORA_REPORT("unreadable header " + m_info_path.text());
            m_info.reset();
            return;
        }
        m_info = info;
        // A store without the key counts 0 rows.
        m_totalRows = m_info->value_get_int64("m_totalRows", 0);
    } else if (readOnly) {
        VELMORA_REPORT("the header " + m_info_path.text() + " of the trace table is missing: the table is not opened");
        m_info.reset();
        return;
    }
    // The columns the opening listed, or the folder's listing now.
    const std::string columns = "Columns/";
    std::vector<std::string> names;
    // The opening names its parts relative to the table, so the folder is cut off: "Columns/abc"
    // becomes "abc", the form that column_open takes.
    if (opened)
        for (const std::string& name : opened->names(columns + "*")) names.push_back(name.substr(columns.size()));
    else
        fs().file_list(m_columns_path, "", names);
    if (m_constructing && !names.empty()) {
        // Column files without the header that counts their rows: a table
        // whose header is lost, not a new one. Nothing is written into it
        // (a new header would count no rows).
        VELMORA_REPORT("the header " + m_info_path.text() + " of the trace table is missing beside its " +
                       std::to_string(names.size()) + " column files: the table is not opened");
        m_info.reset();
        return;
    }
    // From here on the table is usable. A column that fails to open below is left out alone and
    // does not make the table invalid.
    m_valid = true;

    // The type passed here does not matter, because the files exist and their headers give it.
    // Column headers that the opening read are passed along to save a read per column.
    for (const auto& name : names)
        if (!string_ends_with(name, "_lock"))
            column_open(name, DiskType::Float, opened ? opened->bytes(columns + name) : nullptr);

    if (!m_constructing) {
        // Run after the columns are open, because it measures them through their buffers. A new
        // table has no count to compare with and is not checked.
        m_damage = lengths_check();
        if (!m_damage.empty()) {
            // Nothing is written into a damaged table, not even the lookups
            // or the padding a read of it would once have added.
            m_read_only = true;
            for (const auto& c : m_columns) c->read_only_set();
        }
    }
    // Every row the header counts was grown into the column files.
    int64_t held = 0;
    for (const auto& c : m_columns) held = std::max(held, c->file_rows());
    // The count is cut down in memory to what the longest column holds: 500 rows counted with 420
    // held become 420. The stored count is not rewritten here. A table without columns keeps its
    // count, as there is nothing to measure it by.
    if (m_totalRows < 0 || (!m_columns.empty() && m_totalRows > held)) {
        VELMORA_REPORT("header counts " + std::to_string(m_totalRows) + " rows, the column files hold " +
                       std::to_string(held));
        m_totalRows = std::max<int64_t>(0, std::min(m_totalRows, held));
    }
    // The lookups describe rows by number, so they are taken up only when the count and the
    // columns agree.
    if (!m_constructing && m_damage.empty()) {
        if (opened)
            lookups_take(opened->kept<DiskTable_Lookup>(kShotLookupFile),
                         opened->kept<DiskTable_Lookup>(kStationLookupFile));
        else
            lookups_open();
    }
}

std::string DiskArray_Table::lengths_check()
{
    std::string damage;
    // Each fault is reported at once and also joined to the others with "; ". The joined text
    // becomes m_damage, which later refusals quote.
    const auto add = [&](const std::string& text) {
        VELMORA_REPORT("trace table " + m_folder.text() + ": " + text);
        damage += (damage.empty() ? "" : "; ") + text;
    };
    const std::string counted = "the store DiskTable/store says " + std::to_string(m_totalRows);
    // Without a usable count the columns cannot be compared with it, so this fault stands alone.
    if (m_totalRows < 0) {
        add("the store DiskTable/store counts " + std::to_string(m_totalRows) + " rows");
        return damage;
    }
    for (const auto& c : m_columns) {
        const std::string file = "the column file DiskTable/Columns/" + c->m_name;
        // The size may come back negative, and the cast to unsigned would turn that into a huge
        // file, so it is raised to 0 first.
        const int64_t bytes = fs().file_size(c->m_file);
        const int64_t rows = c->file_rows();
        const std::string length =
            columnLengthRefusal(static_cast<uint64_t>(std::max<int64_t>(bytes, 0)), m_totalRows, "the store DiskTable/store");
        if (!length.empty()) {
            add(file + " " + length);
            continue;
        }
        // Past the count only the writer's padding: missing values, less
        // than a block of them.
        const int64_t beyond = c->rows_beyond_padding(m_totalRows, DiskArray_Buffer::kWindowRows);
        if (beyond < 0) {
            add(file + " cannot be read");
            continue;
        }
        // A value past the count means that rows were written which the store does not know of.
        // With 100 rows counted and a value in row 111, the message says that 112 are held.
        if (beyond > m_totalRows) {
            add(file + " holds " + std::to_string(beyond) + " rows, " + counted);
            continue;
        }
        // Only missing cells were found past the count, but appends fill up to the next whole
        // block, so a proper file has less than one block of them. With windows of W rows and 100
        // counted, 99 + W rows pass and 100 + W do not.
        if (rows - m_totalRows >= DiskArray_Buffer::kWindowRows)
            add(file + " holds " + std::to_string(rows) + " rows, more than a block of padding past the " +
                std::to_string(m_totalRows) + " rows the store DiskTable/store says");
    }
    // A trace table's rows each hold the trace's shot: a count past the
    // last of them counts rows no column holds.
    const int32_t shots = index_of(Hdr::ShotID);
    // Asked only when the lengths agree, since this search reads cells and would repeat a fault
    // already told.
    if (damage.empty() && shots >= 0 && m_totalRows > 0) {
        DiskArray_Buffer& c = *m_columns[static_cast<size_t>(shots)];
        // A last value in row 479 means 480 rows with a shot: a store that counts 500 is then
        // named as damaged.
        const int64_t last = c.last_valued_row(m_totalRows);
        if (last + 1 < m_totalRows)
            add(counted + " rows, the column file DiskTable/Columns/" + c.m_name + " holds " +
                std::to_string(last + 1));
    }
    return damage;
}

bool DiskArray_Table::write_refused(const std::string& what)
{
    // One report per table, with the damage as the reason if there is any, but each refused write
    // counts as a failure.
    if (!m_refusal_reported) {
        m_refusal_reported = true;
        VELMORA_REPORT("write refused (" + what + "): the trace table " + m_folder.text() +
                       " is open for reading only" +
                       (m_damage.empty() ? std::string() : ", it is damaged: " + m_damage));
    }
    note_write(false);
    return false;
}

DiskArray_Table::~DiskArray_Table()
{
    // A header saved by anyone (this object or another process) stays as it
    // is; a new table gets its first one.
    // Nobody is left to tell of a failure here; the save reports it, and the
    // writers of a new table save its header themselves (header_save).
    if (!m_read_only && m_valid && !fs().file_exists(m_info_path))
        static_cast<void>(fs().dataStore_save(m_info_path, m_info));
    // Lets go of the columns. Each one that nobody else still holds saves its changed window as it
    // is destroyed.
    m_columns.clear();
}

// ============================================================================
// Columns
// ============================================================================

int32_t DiskArray_Table::index_of(const std::string& name) const
{
    // A column's index is its place in m_columns. New columns go to the end, so indices handed out
    // earlier stay valid while the table lives.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->m_name == name) return static_cast<int32_t>(i);
    return kMissing;
}

std::shared_ptr<DiskArray_Buffer> DiskArray_Table::column_open(const std::string& name, int32_t type,
                                                               const std::shared_ptr<Buffer>& header)
{
    if (!disk_column_name_valid(name)) {
        VELMORA_REPORT("bad column name: " + name);
        return nullptr;
    }
    // A name whose file was refused once is not tried again by this table, so its fault is
    // reported once and not at every look-up.
    if (std::find(m_refused.begin(), m_refused.end(), name) != m_refused.end()) return nullptr;
    const RootPath file = m_columns_path.child(name);
    // Settled before the buffer is made, because its constructor creates the file. A link counts
    // as existing, so it is left for the constructor to refuse.
    const bool made = !header && !fs().file_exists(file) && !fs().link_at(file);
    if (made && m_read_only) {
        write_refused("the new column " + name);
        return nullptr;
    }
    auto b = std::make_shared<DiskArray_Buffer>(m_columns_path, name, type, m_read_only, header);
    if (!b->ok()) {
        m_refused.push_back(name);
        return nullptr;
    }
    // A column added to a table with rows holds them all from the start
    // (missing values), as the columns written with the rows do.
    if (made && m_totalRows > 0 && !b->prep_row(m_totalRows - 1, true)) {
        VELMORA_REPORT("the new column file " + file.text() + " could not be grown to the table's " +
                       std::to_string(m_totalRows) + " rows: left out");
        note_write(false);
        // The buffer goes before its file does, so that its destructor cannot write to a removed
        // file. The name is not put among the refused ones, so a later call may try again.
        b.reset();
        fs().file_remove(file);
        return nullptr;
    }
    m_columns.push_back(b);
    note_change();
    return b;
}

std::shared_ptr<DiskArray_Buffer> DiskArray_Table::column_buffer(const std::string& name)
{
    // The mutex is recursive because the table's methods call one another while they hold it.
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const int32_t i = index_of(name);
    if (i >= 0) return m_columns[static_cast<size_t>(i)];
    if (!m_valid) return nullptr;
    // Unlike column_index, this makes a column that does not exist yet, as float. Callers that
    // only want to look use column_find.
    return column_open(name, DiskType::Float);
}

bool DiskArray_Table::columns_listed()
{
    // A folder changed less than a tick of the file system's clock before
    // its state was noted may change again without new times. Times without
    // fractions of a second come from a volume that keeps whole (or even)
    // seconds; the others keep ticks of at most a few milliseconds.
    constexpr int64_t kSecond = 1000000000;
    // Even an unchanged folder is listed again after this time.
    constexpr int64_t kRelistNs = 2 * kSecond;
    // Looked at as the file layer opens it: beneath its data root.
    struct stat info {};
    const int folder =
        m_columns_path.valid() ? VelmoraFileSystem::instance().descriptor_open(m_columns_path, O_PATH) : -1;
    const bool seen = folder >= 0 && ::fstat(folder, &info) == 0;
    if (folder >= 0) ::close(folder);
    if (!seen) {
        // Without a view of the folder nothing can be said about it, so the caller lists it now,
        // and the next call starts afresh.
        m_listed = false;
        return false;
    }
    const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const int64_t modified = ns(info.st_mtim), changed = ns(info.st_ctim);
    // Two clocks are used: the steady one for the time since the last listing, which a change of
    // the system time must not disturb, and the system clock further down, because file times are
    // given in it.
    const int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // The listing still holds if this is the same folder, by device and inode, with the same
    // times, noted less than two seconds ago.
    if (m_listed && static_cast<uint64_t>(info.st_dev) == m_listed_device &&
        static_cast<uint64_t>(info.st_ino) == m_listed_inode && modified == m_listed_modified &&
        changed == m_listed_changed && at - m_listed_at < kRelistNs)
        return true;
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Times without fractions get a longer wait. A folder changed 50 ms ago fails the limit of 100
    // ms and is listed again at the next call; with whole seconds the change has to be more than 3
    // s old.
    const bool wholeSeconds = modified % kSecond == 0 && changed % kSecond == 0;
    // A network volume may give cached times: its folder is listed each time.
    m_listed = now - std::max(modified, changed) > (wholeSeconds ? 3 * kSecond : kSecond / 10) &&
               fs().volume_is_local(m_columns_path);
    m_listed_device = static_cast<uint64_t>(info.st_dev);
    m_listed_inode = static_cast<uint64_t>(info.st_ino);
    m_listed_modified = modified;
    m_listed_changed = changed;
    m_listed_at = at;
    // The caller lists the folder after this. The state was noted before that listing, so a file
    // added in between gives the folder new times and is found at the next call.
    return false;
}

void DiskArray_Table::make_sure_all_columns_loaded()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_valid) return;
    // Another process's new column files change the folder.
    if (columns_listed()) return;
    std::vector<std::string> names;
    fs().file_list(m_columns_path, "", names);
    for (const auto& name : names) {
        if (string_ends_with(name, "_lock") || index_of(name) >= 0) continue;
        // column_open would turn the name away as well; tested here, a refused file does not print
        // the line below at each call.
        if (std::find(m_refused.begin(), m_refused.end(), name) != m_refused.end()) continue;
        std::cout << "make_sure_all_columns_loaded " << name << std::endl;
        column_open(name, DiskType::Float);
    }
}

int64_t DiskArray_Table::write_count()
{
    // The largest count of a single column, not the sum over them.
    int64_t most = 0;
    for (const auto& c : m_columns) most = std::max(most, c->m_write_count);
    return most;
}

int32_t DiskArray_Table::column_add(const std::string& name, int32_t type)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_valid) {
        VELMORA_REPORT("invalid");
        return kRefused;
    }
    const int32_t i = index_of(name);
    // An existing column is returned as it is, with the type of its file, whatever type was asked
    // for.
    if (i >= 0) return i;
    return column_open(name, type) ? static_cast<int32_t>(m_columns.size()) - 1 : kRefused;
}

int32_t DiskArray_Table::column_index(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const int32_t i = index_of(name);
    if (i >= 0) return i;
    // A look-up never makes a column: only a column whose file is stored
    // (one another process added, say) is opened.
    if (!m_valid || !disk_column_name_valid(name) || !fs().file_exists(m_columns_path.child(name))) {
        VELMORA_REPORT("no column: " + name);
        return kMissing;
    }
    // index_of did not find the name above, so a column opened by this call is the last one.
    return column_buffer(name) ? static_cast<int32_t>(m_columns.size()) - 1 : kMissing;
}

int32_t DiskArray_Table::column_find(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return index_of(name);
}

bool DiskArray_Table::column_writable(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const int32_t i = index_of(name);
    // Asks the file system about the file itself. A table opened for reading only may still get
    // true here.
    return i >= 0 && m_columns[static_cast<size_t>(i)] &&
           fs().file_writable(m_columns[static_cast<size_t>(i)]->m_file);
}

bool DiskArray_Table::column_exists(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return index_of(name) >= 0;
}

std::vector<std::string> DiskArray_Table::column_names(bool picksOnly)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::vector<std::string> names;
    // Pick columns are known by the first four letters of their name. A shorter name does not
    // match.
    for (const auto& c : m_columns)
        if (!picksOnly || c->m_name.compare(0, 4, "Pick") == 0) names.push_back(c->m_name);
    // Sorted, so the result does not depend on the order in which the columns were opened.
    std::sort(names.begin(), names.end());
    return names;
}

bool DiskArray_Table::column_fill_float(const std::string& name, float value)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    auto b = column_buffer(name);
    // No column means one of two things: an invalid table, where there is nothing to fill and the
    // answer is true, or a column that was refused, which is a failure. The other fill and copy
    // methods answer alike.
    if (!b) return !m_valid;
    // Writes inside the loop report no result of their own, so success is judged by whether the
    // count of failures has grown. Failures from before this call do not matter.
    const uint64_t failures = write_failures();
    for (int64_t row = 0; row < m_totalRows; ++row) b->put_float(row, value);
    // The last window is still in memory after the loop and is saved here, before the failures are
    // compared.
    note_write(b->save_buffer_if_dirty());
    note_change();
    return write_failures() == failures;
}

bool DiskArray_Table::column_fill_int(const std::string& name, int32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const int32_t i = index_of(name);
    // Opened directly and not through column_buffer, because a column made here has to be int32.
    // An existing float column stays float.
    auto b = i >= 0 ? m_columns[static_cast<size_t>(i)] : (m_valid ? column_open(name, DiskType::Int32) : nullptr);
    if (!b) return !m_valid;
    const uint64_t failures = write_failures();
    for (int64_t row = 0; row < m_totalRows; ++row) b->put_int(row, value);
    note_write(b->save_buffer_if_dirty());
    note_change();
    return write_failures() == failures;
}

bool DiskArray_Table::column_copy(const std::string& from, const std::string& to)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    auto source = column_buffer(from);
    auto target = column_buffer(to);
    if (!source || !target) return !m_valid;
    const uint64_t failures = write_failures();
    // The values pass through float, which holds whole numbers exactly up to 16777216.
    for (int64_t row = 0; row < m_totalRows; ++row) target->put_float(row, source->get_float(row));
    note_write(target->save_buffer_if_dirty());
    note_change();
    return write_failures() == failures;
}

bool DiskArray_Table::column_copy_float_plan(const std::string& from, const std::string& to, bool onlyPositive,
                                             bool onlyInvalidTarget, const std::function<void(int64_t, float)>& add)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    auto source = column_buffer(from);
    auto target = column_buffer(to);
    if (!source || !target) return !m_valid;
    int64_t num = 0;
    for (int64_t row = 0; row < m_totalRows; ++row) {
        // The result of prep_row is kept beside the value, because a cell that cannot be read and
        // a stored missing value look alike afterwards.
        const bool sourceReadable = source->prep_row(row);
        const float s = source->get_float(row);
        const bool targetReadable = target->prep_row(row);
        const float d = target->get_float(row);
        bool copy = true;
        // A missing source is negative and fails the test for positive values; a target counts as
        // invalid when it is negative. With both conditions a source of 12.5 is taken over a
        // target of -9999, but not over one of 0. With neither condition every row is taken,
        // missing ones too.
        if (onlyPositive && onlyInvalidTarget)
            copy = s > 0.0f && d < 0.0f;
        else if (onlyPositive)
            copy = sourceReadable && s > 0.0f;
        else if (onlyInvalidTarget)
            copy = !targetReadable || d < 0.0f;
        if (!copy) continue;
        // Nothing is written here: `add` receives the row and value and decides what to do with
        // them. It runs while the table's mutex is held.
        add(row, s);
        ++num;
    }
    std::cout << "DiskArray_Table::column_copy_float_plan "
              << " num " << num << " m_totalRows " << m_totalRows << std::endl;
    return true;
}

// ============================================================================
// Cells
// ============================================================================

int16_t DiskArray_Table::getInt16(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    DiskArray_Buffer* b = column_at(col);
    if (!b || !row_ok(row)) return static_cast<int16_t>(kMissing);
    // A column has no 16-bit cells. The int32 is read and its low 16 bits are returned.
    return low16(b->get_int(row));
}

int32_t DiskArray_Table::getInt32(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    DiskArray_Buffer* b = column_at(col);
    if (!b || !row_ok(row)) return kMissing;
    return b->get_int(row);
}

int64_t DiskArray_Table::getInt64(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    DiskArray_Buffer* b = column_at(col);
    if (!b || !row_ok(row)) return kMissing;
    return b->get_int(row);
}

double DiskArray_Table::getDouble(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    DiskArray_Buffer* b = column_at(col);
    if (!b || !row_ok(row)) return kMissing;
    return b->get_float(row);
}

float DiskArray_Table::getFloat(int64_t row, int32_t col)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    DiskArray_Buffer* b = column_at(col);
    if (!b || !row_ok(row)) return kMissing;
    return b->get_float(row);
}

void DiskArray_Table::putInt16(int64_t row, int32_t col, int16_t value)
{
    putInt32(row, col, value);
}

void DiskArray_Table::putInt32(int64_t row, int32_t col, int32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    DiskArray_Buffer* b = column_at(col);
    if (!b || !row_ok(row)) return;
    // The value goes into the column's window. It reaches the file when that window moves, or at
    // flush, invalidate_buffers or the end of the column.
    b->put_int(row, value);
    note_change();
}

void DiskArray_Table::putInt64(int64_t row, int32_t col, int64_t value)
{
    // Cells are 32 bits wide, so the high half of the value is dropped.
    putInt32(row, col, low32(value));
}

void DiskArray_Table::putDouble(int64_t row, int32_t col, double value)
{
    putFloat(row, col, static_cast<float>(value));
}

void DiskArray_Table::putFloat(int64_t row, int32_t col, float value)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    DiskArray_Buffer* b = column_at(col);
    if (!b || !row_ok(row)) return;
    b->put_float(row, value);
    note_change();
}

// ============================================================================
// Appending, header, buffers
// ============================================================================

void DiskArray_Table::table_append(std::shared_ptr<Table> table)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!table || table->row_count() <= 0 || !m_valid) return;
    if (m_read_only) {
        write_refused("appended rows");
        return;
    }
    Table& t = *table;
    const int64_t n = t.row_count();
    // Pairs each disk column with its column in the given table, or with none, in which case the
    // new rows get missing values there. Columns that only the given table has are not stored.
    for (const auto& c : m_columns)
        c->m_target = t.column_exists(c->m_name) ? t.column_add(c->m_name, c->m_element) : kMissing;
    // Column by column, in runs: the files grow by whole blocks in a few
    // appends instead of one per window.
    std::vector<uint32_t> run(static_cast<size_t>(std::min(n, kAppendChunkRows)));
    for (const auto& cp : m_columns) {
        DiskArray_Buffer& c = *cp;
        const int32_t tc = c.m_target;
        // Runs limit the memory used: 2500000 rows go out as two runs of 1000000 and one of
        // 500000.
        for (int64_t first = 0; first < n; first += kAppendChunkRows) {
            const int64_t count = std::min(kAppendChunkRows, n - first);
            for (int64_t i = 0; i < count; ++i) {
                const auto r = static_cast<uint64_t>(first + i);
                // write_run copies words without converting them, so each value is fetched in the
                // type of the disk column and stored as its bits.
                if (c.is_int()) {
                    const int32_t v = tc < 0 ? kMissing : t.getInt32(r, tc);
                    std::memcpy(&run[static_cast<size_t>(i)], &v, 4);
                } else {
                    const float v = tc < 0 ? -9999.0f : t.getFloat(r, tc);
                    std::memcpy(&run[static_cast<size_t>(i)], &v, 4);
                }
            }
            // The count is not raised until all columns are done, so every column writes the same
            // rows, from the old end of the table on. Failures are counted for write_failures, as
            // this method returns nothing.
            note_write(c.write_run(m_totalRows + first, run.data(), count));
        }
    }
    // Raised in memory only. Callers store the new count with header_save once the rows are in the
    // files.
    m_totalRows += n;
    ++m_append_count;
    note_change();
}

void DiskArray_Table::invalidate_buffers()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    for (const auto& c : m_columns) {
        // Own changes are written before the window is marked stale, since the next access reads
        // it again from the file.
        c->save_buffer_if_dirty();
        c->m_stale = true;
        c->run_forget();
    }
    note_change();
}

void DiskArray_Table::header_save()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_valid) return;
    if (m_read_only) {
        write_refused("the store");
        return;
    }
    // The store is built anew and holds just the row count. It does not write the windows: flush
    // does that.
    m_info = std::make_shared<DataStore>();
    m_info->value_set_int64("m_totalRows", m_totalRows);
    note_write(fs().dataStore_save(m_info_path, m_info));
}

void DiskArray_Table::flush()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Rows that table_append laid into existing padding may still be in a window, so this is
    // needed before another reader opens the files.
    for (const auto& c : m_columns) note_write(c->save_buffer_if_dirty());
}

uint64_t DiskArray_Table::write_failures()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Adds the failures of the table itself and those each column counted, so one number covers
    // both.
    uint64_t total = DiskTable_Base::write_failures();
    for (const auto& c : m_columns) total += c->write_failures();
    return total;
}

bool DiskArray_Table::write_failed()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (DiskTable_Base::write_failed()) return true;
    for (const auto& c : m_columns)
        if (c->write_failed()) return true;
    return false;
}

// ============================================================================
// Table forms
// ============================================================================

void DiskArray_Table::table(std::shared_ptr<Table> out, const std::vector<int64_t>& rows, bool addCounter,
                            bool includeKilled)
{
    (void)addCounter;  // this kind always writes "Counter"
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!out) {
        VELMORA_REPORT("Null table");
        return;
    }
    out->m_mapID.clear();
    // The output starts without rows, but columns it already has stay.
    out->set_row_count(0);

    std::vector<DiskArray_Buffer*> selected;
    const auto held = [this](const std::string& name) {
        return std::find(m_table_columns_held.begin(), m_table_columns_held.end(), name) != m_table_columns_held.end();
    };
    if (m_table_all_columns) {
        for (const auto& c : m_columns)
            if (!held(c->m_name)) selected.push_back(c.get());
    } else {
        // The two marine columns are added to the caller's choice on a copy, so the choice itself
        // is unchanged. A table that lacks them simply selects nothing for them.
        std::vector<std::string> wanted = m_table_columns;
        for (const char* marine : {Hdr::MarineDX, Hdr::MarineDY})
            if (std::find(wanted.begin(), wanted.end(), marine) == wanted.end()) wanted.push_back(marine);
        for (const auto& c : m_columns)
            if (std::find(wanted.begin(), wanted.end(), c->m_name) != wanted.end() && !held(c->m_name))
                selected.push_back(c.get());
    }
    // The columns held back apply to this one call. The selection of columns ends with it too,
    // when m_table_all_columns is set again below.
    m_table_columns_held.clear();
    // Each output column takes the element type of its file, and its index is kept in m_target for
    // the loops that fill it.
    for (DiskArray_Buffer* c : selected) c->m_target = out->column_add(c->m_name, c->m_element);
    const int32_t counter = out->column_add(Hdr::Counter, ColumnType::Int64);
    // With killed traces included the index is that of no column, so nothing is tested. A table
    // without a killed column ends up the same way.
    const int32_t killedIndex = includeKilled ? kMissing : index_of(Hdr::Killed);
    DiskArray_Buffer* killed = column_at(killedIndex);

    // A run of consecutive rows (the sequential forms) is read from each
    // column file in long pieces rather than window by window.
    const bool run = !rows.empty() && row_ok(rows.front()) && row_ok(rows.back()) &&
                     rows.back() - rows.front() + 1 == static_cast<int64_t>(rows.size()) &&
                     std::is_sorted(rows.begin(), rows.end());
    if (run) {
        table_run(*out, rows.front(), static_cast<int64_t>(rows.size()), selected, killed, counter);
        m_table_all_columns = true;
        return;
    }
    // Scattered rows are given in the caller's order, and rows outside the table are passed over,
    // so the output may be shorter than the list. Counter tells which disk row each output row
    // came from.
    for (const int64_t row : rows) {
        if (!row_ok(row)) continue;
        if (killed && killed->get_int(row) != 0) continue;
        const auto u = static_cast<uint64_t>(out->addRow());
        out->putInt64(u, counter, row);
        for (DiskArray_Buffer* c : selected) {
            if (c->is_int())
                out->putInt32(u, c->m_target, c->get_int(row));
            else
                out->putFloat(u, c->m_target, c->get_float(row));
        }
    }
    m_table_all_columns = true;
}

void DiskArray_Table::table_run(Table& out, int64_t first, int64_t count,
                                const std::vector<DiskArray_Buffer*>& selected, DiskArray_Buffer* killed,
                                int32_t counter)
{
    // Each piece spans 25 windows, so a long run takes a few large reads per column while the
    // buffers stay bounded.
    constexpr int64_t kPieceRows = 25 * DiskArray_Buffer::kWindowRows;
    const auto pieceBytes = static_cast<uint64_t>(std::min(count, kPieceRows) * DiskArray_Buffer::kElementBytes);
    // One piece per column; a column whose file cannot give it whole (a
    // column added after the rows) is read cell by cell.
    // Room for every row at once, rather than growth by quarters.
    table_reserve_numeric_rows(out, static_cast<uint64_t>(out.row_count() + count));
    std::vector<std::shared_ptr<Buffer>> pieces(selected.size());
    for (auto& p : pieces) p = std::make_shared<Buffer>(pieceBytes);
    auto killedPiece = killed ? std::make_shared<Buffer>(pieceBytes) : nullptr;
    std::vector<char> whole(selected.size());
    // Cells of the same type as the file's go straight into the reserved
    // cells of the column; the last row is put again at the end, so that
    // every column's row count follows as it does cell by cell.
    std::vector<int32_t*> intCells(selected.size(), nullptr);
    std::vector<float*> floatCells(selected.size(), nullptr);
    const auto room = static_cast<uint64_t>(out.row_count() + count);
    for (size_t c = 0; c < selected.size(); ++c) {
        const int32_t target = selected[c]->m_target;
        // A column that the output did not accept has no cells to write to directly and keeps its
        // null pointers.
        if (target < 0 || target >= out.column_count()) continue;
        IColumn* column = out.column_at(target).get();
        // Direct writing needs the same type on both sides and reserved room for every row of the
        // run. Otherwise the pointer stays null and the cells go through the output's own put
        // methods.
        if (auto* i = dynamic_cast<Column_Int32*>(column); i && selected[c]->is_int() && i->capacity() >= room)
            intCells[c] = i->cells();
        else if (auto* f = dynamic_cast<Column_Float*>(column); f && !selected[c]->is_int() && f->capacity() >= room)
            floatCells[c] = f->cells();
    }
    int64_t lastRow = -1;
    for (int64_t start = first; start < first + count; start += kPieceRows) {
        const int64_t n = std::min(kPieceRows, first + count - start);
        // Each column remembers whether it gave this piece whole, so one short file slows down
        // only its own cells.
        for (size_t c = 0; c < selected.size(); ++c) whole[c] = selected[c]->read_run(start, n, pieces[c]);
        const bool killedWhole = killed && killed->read_run(start, n, killedPiece);
        const auto* killedCells = killedWhole ? reinterpret_cast<const uint8_t*>(killedPiece->data()) : nullptr;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t row = start + i;
            if (killed) {
                // The piece can serve only if it was read and holds int32 cells. Otherwise get_int
                // fetches the cell and converts it.
                int32_t k = 0;
                if (killedWhole && killed->is_int()) std::memcpy(&k, killedCells + 4 * i, 4);
                else k = killed->get_int(row);
                if (k != 0) continue;
            }
            // The output row is added after the killed test, so killed traces leave no gap: rows
            // 10 to 14 with 12 killed become output rows 0 to 3, with Counters 10, 11, 13 and 14.
            const auto u = static_cast<uint64_t>(out.addRow());
            out.putInt64(u, counter, row);
            lastRow = static_cast<int64_t>(u);
            for (size_t c = 0; c < selected.size(); ++c) {
                DiskArray_Buffer& b = *selected[c];
                if (!whole[c]) {
                    if (b.is_int()) out.putInt32(u, b.m_target, b.get_int(row));
                    else out.putFloat(u, b.m_target, b.get_float(row));
                    continue;
                }
                // Cells are counted from the start of the piece, not of the run: row 105 in a
                // piece from row 100 is at byte 20.
                const uint8_t* cell = reinterpret_cast<const uint8_t*>(pieces[c]->data()) + 4 * i;
                if (intCells[c]) {
                    std::memcpy(intCells[c] + u, cell, 4);
                } else if (floatCells[c]) {
                    std::memcpy(floatCells[c] + u, cell, 4);
                } else if (b.is_int()) {
                    int32_t v;
                    std::memcpy(&v, cell, 4);
                    out.putInt32(u, b.m_target, v);
                } else {
                    float v;
                    std::memcpy(&v, cell, 4);
                    out.putFloat(u, b.m_target, v);
                }
            }
        }
    }
    // No row was added, so there is no last row to put again.
    if (lastRow < 0) return;
    const auto last = static_cast<uint64_t>(lastRow);
    for (size_t c = 0; c < selected.size(); ++c) {
        if (intCells[c]) out.putInt32(last, selected[c]->m_target, intCells[c][last]);
        if (floatCells[c]) out.putFloat(last, selected[c]->m_target, floatCells[c][last]);
    }
}

std::shared_ptr<Table> DiskArray_Table::table_sequential(int64_t startRow, int64_t count, bool includeKilled,
                                                         bool verbose)
{
    (void)verbose;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Rows that follow one another let `table` take the faster way through table_run.
    return table_rows(sequential_rows(startRow, count, 1), includeKilled);
}

std::shared_ptr<Table> DiskArray_Table::table_int64(const std::string& name, int64_t min, int64_t max,
                                                    bool includeKilled, bool verbose)
{
    (void)verbose;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const bool station = name == Hdr::StationID;
    // One shot or one station is answered from its lookup. If its rows lie together, first row and
    // count are enough; if they are scattered, the lookup gives a list. Every other question, and
    // an id that neither knows, goes through the whole column below.
    if (min == max && (station || name == Hdr::ShotID)) {
        auto lookup = station ? station_lookup() : shot_lookup();
        if (lookup->contains(min)) return table_sequential(lookup->first_row(min), lookup->count(min), true, false);
        std::vector<int64_t> rows;
        const auto id = static_cast<int32_t>(min);
        if (station ? lookup_random_station_valid(id, rows) : lookup_random_shot_valid(id, rows))
            return table_rows(rows, true);
    }
    std::vector<int64_t> rows;
    // A name without a column gives an empty table; the column is not made.
    DiskArray_Buffer* c = column_at(index_of(name));
    if (c)
        for (int64_t row = 0; row < m_totalRows; ++row) {
            // Both limits belong to the range, and a float column is compared by its rounded
            // values.
            const int64_t v = c->get_int(row);
            if (v >= min && v <= max) rows.push_back(row);
        }
    return table_rows(rows, includeKilled);
}

void DiskArray_Table::table_save_column(std::shared_ptr<Table> table, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!table) return;
    const int32_t counter = table->column_index(Hdr::Counter, -1);
    const int32_t source = table->column_index(name, -1);
    DiskArray_Buffer* c = column_at(index_of(name));
    // Nothing is written without the Counter, which names the disk row of each table row, or
    // without the column on both sides.
    if (counter < 0 || source < 0 || !c) return;
    int64_t skipped = 0;
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        const int64_t row = table->getInt64(u, counter);
        if (!row_ok(row)) {
            ++skipped;
            continue;
        }
        // Goes straight to the column, because row and column have been checked already.
        c->put_float(row, static_cast<float>(table->getDouble(u, source)));
    }
    if (skipped > 0)
        VELMORA_REPORT("table_save_column " + name + ": " + std::to_string(skipped) +
                       " Counters outside the table's rows skipped");
    c->save_buffer_if_dirty();
    note_change();
}

// ============================================================================
// Picks
// ============================================================================

bool DiskArray_Table::picks_update_from_gather(std::shared_ptr<Gather> gather, const std::string& pickName,
                                               int32_t connectionId)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Returning true means that nothing failed, which covers a gather that has nothing to store.
    if (!gather || !gather->m_dictionary) return true;
    int32_t counterHeader = 0;
    int32_t connectionHeader = -1;
    {
        // The table's mutex is taken first and the gather's second, here and in gather_update.
        // Code that takes both has to keep this order, or two threads can block each other.
        std::lock_guard<std::recursive_mutex> gatherGuard(gather->m_mutex);
        GatherDictionary& d = *gather->m_dictionary;
        if (!d.exists(Hdr::Trace, pickName) || !d.exists(Hdr::Trace, Hdr::Counter)) return true;
        if (connectionId >= 0 && !d.exists(Hdr::Trace, Hdr::ConnectionID)) return true;
        // Picks are written only to a column that exists; this method does not make one.
        if (index_of(pickName) < 0) return true;
        counterHeader = d.addEntry(Hdr::Trace, Hdr::Counter, 3);
        if (connectionId >= 0) connectionHeader = d.addEntry(Hdr::Trace, Hdr::ConnectionID, 3);
    }
    const int32_t col = index_of(pickName);
    // Called after the gather's lock has been released at the end of the block above. A connection
    // header of -1 goes with a negative connectionId, when no connection was asked for.
    return picks_write_modified(gather, pickName, col, counterHeader, connectionHeader, connectionId);
}

bool DiskArray_Table::merge_picks(std::shared_ptr<StreamBatchPickData_File> picks, bool verbose,
                                  const std::string& label)
{
    (void)verbose;
    (void)label;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!picks || picks->Map.empty()) return true;
    // Tested before column_buffer, which makes the column, so the line tells that a new one is
    // about to be added.
    if (index_of(picks->PickName) < 0)
        std::cout << "DiskArray_Table::merge_picks no column "
                  << " picks->PickName " << picks->PickName << " picks->Map " << picks->Map.size() << std::endl;
    // A refused name (reported by the column's opening) or a column file
    // that cannot be made stores nothing.
    auto c = column_buffer(picks->PickName);
    if (!c) return false;
    // The map is ordered by Counter: the window moves forward only.
    int64_t skipped = 0;
    for (const auto& [row, value] : picks->Map) {
        if (!row_ok(row)) {
            ++skipped;
            continue;
        }
        c->put_float(row, value);
    }
    if (skipped > 0)
        VELMORA_REPORT("merge_picks " + picks->PickName + ": " + std::to_string(skipped) +
                       " Counters outside the table's rows skipped");
    // Saves the last window; the earlier ones were written as the window moved on.
    const bool saved = c->save_buffer_if_dirty();
    note_change();
    return saved;
}

void DiskArray_Table::gather_update(std::shared_ptr<Gather> gather, int64_t connectionId)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!gather || !gather->m_dictionary || gather->traceCount() < 1) return;
    int32_t counterHeader = 0;
    int32_t connectionHeader = 0;
    int32_t killedHeader = 0;
    {
        std::lock_guard<std::recursive_mutex> gatherGuard(gather->m_mutex);
        GatherDictionary& d = *gather->m_dictionary;
        // Both headers are needed: Counter finds the disk row of a trace, and ConnectionID tells
        // whether the trace belongs to this table.
        if (!d.exists(Hdr::Trace, Hdr::Counter) || !d.exists(Hdr::Trace, Hdr::ConnectionID)) return;
        counterHeader = d.addEntry(Hdr::Trace, Hdr::Counter, 3);
        connectionHeader = d.addEntry(Hdr::Trace, Hdr::ConnectionID, 3);
        killedHeader = d.addEntry(Hdr::Trace, Hdr::Killed, 3);
    }
    // A table without the column has no killed trace.
    const int32_t killed = column_find(Hdr::Killed);
    std::vector<std::pair<int32_t, int32_t>> picks;  // (disk column, header)
    for (const auto& name : column_names(true)) {
        // Locked for one name at a time, just around the use of the gather's dictionary.
        std::lock_guard<std::recursive_mutex> gatherGuard(gather->m_mutex);
        picks.emplace_back(index_of(name), gather->m_dictionary->addEntry(Hdr::Trace, name, 6));
    }
    // In order of Counter the windows of the columns move forward through their files, instead of
    // being read again for each jump.
    gather->sortHeader_Int64(Hdr::Trace, Hdr::Counter, true);
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        auto trace = gather->getTrace(i, false);
        // A gather may mix traces of several connections, and those of others keep their headers.
        if (trace->getHeaderInt64(connectionHeader) != connectionId) continue;
        const int64_t row = trace->getHeaderInt64(counterHeader);
        for (const auto& [col, header] : picks) trace->setHeader(header, getFloat(row, col));
        trace->setHeaderInt(killedHeader, killed >= 0 ? getInt32(row, killed) : 0);
    }
}

void DiskArray_Table::trace_kill(const std::vector<std::pair<int64_t, int64_t>>& list, bool kill, int64_t connectionId)
{
    // The kill is the step that writes: a table without the column gets it
    // here, every trace alive.
    if (index_of(Hdr::Killed) < 0 && !column_fill_int(Hdr::Killed, 0)) return;
    // Looked up again, because the step above may just have added the column.
    const int32_t killed = index_of(Hdr::Killed);
    // column_fill_int also returns true for an invalid table, where no column was made, so the
    // index still has to be tested.
    if (killed < 0) return;
    for (const auto& p : list) {
        std::cout << "DiskArray_Table::trace_kill "
                  << " connection_id " << connectionId << " p.first " << p.first << " p.second " << p.second
                  << std::endl;
        // Each pair is a connection and a row in its table; pairs of other connections are only
        // printed. The mark stays in the window until the column is next saved.
        if (p.first == connectionId) putInt32(p.second, killed, kill ? 1 : 0);
    }
}

}  // namespace Tarnwick
