#pragma once

#include "data/Shared/disktable_base.h"
#include "data/Shared/velmorafilesystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class OpenedKind;
class StoredKind;

// Whether a column name may become the name of a column file: it passes
// `path_name_valid` and neither begins with "." (hidden files are not listed
// when a table opens) nor ends with "_lock" (the file layer's lock files).
bool disk_column_name_valid(const std::string& name);

// One column file: a 32-byte header (int32 magic 645522, int32 element code 1
// for int32 or 4 for float, 24 zero bytes) and 4 bytes per row, little-endian.
// Files grow by blocks of 10,000 rows of -9999 (-9999.0), and the cells are
// reached through a window of up to 10,000 rows. No lock: used through its
// table.
//
// Reads never write: a row past the file's end reads as missing and leaves
// the file as it is. Only the writes (`put_*`, `write_run`) grow the file. A
// buffer opened read-only refuses every write (reported once, then counted
// in `write_failed`) and never creates its file.
class DiskArray_Buffer {
public:
    // Opens the file, or creates it (element code 1 for type code 1, else 4)
    // unless `readOnly`. An existing file that cannot be read or is not a
    // column file, and a missing one opened read-only, leave the buffer
    // unusable (`ok` false; a report for the former); the file is not
    // touched.
    // The column `name` in the table's column folder. `header`: the file's
    // first bytes as the table's opening read them, not read again.
    DiskArray_Buffer(const RootPath& folder, const std::string& name, int32_t type, bool readOnly = false,
                     const std::shared_ptr<Buffer>& header = nullptr);
    virtual ~DiskArray_Buffer();
    DiskArray_Buffer(const DiskArray_Buffer&) = delete;
    DiskArray_Buffer& operator=(const DiskArray_Buffer&) = delete;

    bool ok() const { return m_ok; }
    bool is_int() const { return m_element == kElementInt; }
    bool read_only() const { return m_read_only; }
    // From now on every write is refused (a changed window is saved first).
    void read_only_set()
    {
        static_cast<void>(save_buffer_if_dirty());
        m_read_only = true;
    }

    // Makes the window hold the row. A read (`forWrite` false) asks only
    // for a row the file holds; a write grows the file by whole blocks as
    // needed (refused for a read-only buffer). False for a negative row, a
    // row past the end of a read, and when the file cannot be grown or read.
    bool prep_row(int64_t row, bool forWrite = false)
    {
        if (!m_stale && row >= m_first_row && row < m_end_row && (!forWrite || !m_read_only)) {
            m_current = row - m_first_row;
            return true;
        }
        return prep_row_moving(row, forWrite);
    }
    // Cells as float or as integer (a float cell v gives the integer part of
    // v + 0.5); -9999 (-9999.0) when the row cannot be prepared.
    float get_float(int64_t row)
    {
        if (!prep_row(row)) return -9999.0f;
        return m_int ? static_cast<float>(m_int[m_current]) : m_float[m_current];
    }
    int32_t get_int(int64_t row);
    // An integer cell receives the integer part of a float.
    void put_float(int64_t row, float value);
    void put_int(int64_t row, int32_t value)
    {
        if (!prep_row(row, true)) return;
        if (m_int)
            m_int[m_current] = value;
        else
            m_float[m_current] = static_cast<float>(value);
        m_dirty = true;
    }
    // False when the window could not be written back.
    bool save_buffer_if_dirty();
    // The rows the last `read_run` kept are read from the file again.
    void run_forget() { m_run_rows = 0; }
    // True once a write of this file (window, growth, appended rows) failed.
    bool write_failed() const { return m_write_failed; }
    uint64_t write_failures() const { return m_write_failures; }
    // Stores n cells from firstRow on (4-byte values of the element type):
    // rows the file holds through the window, rows past its end appended in
    // whole blocks (the rest of the last block missing values). False when the
    // file could not be grown.
    [[nodiscard]] bool write_run(int64_t firstRow, const void* values, int64_t n);
    // Rows the file holds.
    int64_t file_rows() const;
    // n cells from firstRow on straight from the file, in one read, into the
    // buffer (4-byte values of the element type; a changed window is saved
    // first). False when the file does not hold them all or cannot be read.
    bool read_run(int64_t firstRow, int64_t n, const std::shared_ptr<Buffer>& into);

    static constexpr int32_t kMagic = 645522;
    static constexpr int32_t kElementInt = 1;
    static constexpr int32_t kElementFloat = 4;
    static constexpr int64_t kHeaderBytes = 32;
    static constexpr int64_t kElementBytes = 4;
    static constexpr int64_t kWindowRows = 10000;

    // Why the header is no column header: empty when it is one, `element`
    // then its element code. A header whose magic reads byte-swapped (a table
    // of a machine of the other byte order) is one, read swapped from then on.
    static std::string header_refusal(Buffer& header, int32_t& element);

    int32_t m_element = kElementFloat;
    bool m_stale = false;
    std::string m_name;
    RootPath m_file;
    int64_t m_write_count = 0;
    int32_t* m_int = nullptr;
    float* m_float = nullptr;
    bool m_dirty = false;
    int64_t m_first_row = -9999;
    int64_t m_end_row = -9999;
    int64_t m_header_bytes = kHeaderBytes;
    int64_t m_element_bytes = kElementBytes;
    int64_t m_window_position = 0;
    int64_t m_window_length = 0;
    int64_t m_current = 0;
    int64_t m_window_rows = 0;
    std::shared_ptr<Buffer> m_header;
    std::shared_ptr<Buffer> m_window;
    // Index of the matching column of an in-memory table during a copy.
    int32_t m_target = -9999;

    // The rows the file holds past `rows` that are not padding: the row
    // after the last one from `rows` on that holds a value other than -9999
    // (-9999.0), `rows` when there is none; -1 when the file cannot be read.
    // Reads at most `limit` rows.
    int64_t rows_beyond_padding(int64_t rows, int64_t limit);
    // The last row before `rows` whose value is not missing, -1 when none is
    // (or the file cannot be read): read backwards in windows.
    int64_t last_valued_row(int64_t rows);

private:
    bool prep_row_moving(int64_t row, bool forWrite);
    // Refuses a write of a read-only buffer: reported once, counted.
    bool write_refused();
    void reset_window();
    // Appends `blocks` blocks of 10,000 missing values (the header first when
    // the file has gone).
    bool grow_file(int64_t blocks);

    // Reads of the column file, through descriptors kept open.
    FileReader m_reader;
    // The rows `read_run` read last (`m_run_rows` of them from
    // `m_run_first` on, as the file held them under its lock when `m_run_mark`
    // was noted): the rows of the next read that lie among them are taken
    // from here while the file is unchanged since. A read that takes up
    // where the one before ended, of a file that had settled, reads on a
    // window ahead. Any write of this buffer drops them.
    std::shared_ptr<Buffer> m_run;
    int64_t m_run_first = 0;
    int64_t m_run_rows = 0;
    int64_t m_run_end = -1;
    FileMark m_run_mark;
    bool m_ok = true;
    bool m_read_only = false;
    bool m_refusal_reported = false;
    bool m_write_failed = false;
    uint64_t m_write_failures = 0;
    void note_failure()
    {
        m_write_failed = true;
        ++m_write_failures;
    }
    bool m_read_reported = false;
};

// The trace table of one file per column: "store" (the header record holding
// "m_totalRows"), "Columns/<name>" and the lookup files. Columns are the
// files of the Columns folder in the order of the folder listing (sorted by
// bytes, for a table opened through its kind), then those added while open; names compare byte for byte. Columns may be added at any
// time. Only the rows [0, m_totalRows) are reached by cells and by the
// operations that write by Counter. Column type codes other than 1 give float
// files: int64 columns are stored as float.
//
// An opened table's column files hold every row the store counts: a column
// is longer only by the writer's padding (fewer than 10,000 rows of -9999
// past the count), and a column added to a table with rows is grown to the
// count at once. A trace table's last counted row holds a shot ID. A table
// whose files break this is damaged (`m_damage` names each file and both
// counts) and opened read-only.
class DiskArray_Table : public DiskTable_Base {
public:
    // `readOnly`: nothing is created or written (a missing folder leaves the
    // table invalid); each write is refused and counted in `write_failed`.
    explicit DiskArray_Table(const RootPath& folder, bool readOnly = false);
    // A dataset's trace table as a stored kind: its store and the column
    // files it must hold. The dataset opens it before the table.
    static const StoredKind& trace_table_kind();
    // The table of a whole opening of that kind: its store, its column list
    // and each column's header taken from what the opening read.
    explicit DiskArray_Table(const OpenedKind& opened, bool readOnly = false);
    ~DiskArray_Table() override;

    void make_sure_all_columns_loaded() override;
    int64_t write_count() override;
    int32_t column_add(const std::string& name, int32_t type) override;
    void construction_check() override {}
    void table_append(std::shared_ptr<Table> table) override;
    void invalidate_buffers() override;
    void header_save() override;
    void flush() override;
    bool is_array() override { return true; }
    int32_t column_count() override { return static_cast<int32_t>(m_columns.size()); }
    // Also true when a column file failed a write of its own.
    bool write_failed() override;
    uint64_t write_failures() override;
    int32_t column_index(const std::string& name) override;
    int32_t column_find(const std::string& name) override;
    bool column_exists(const std::string& name) override;
    std::vector<std::string> column_names(bool picksOnly) override;
    // A missing column is made (an int32 one for the int fill, float ones
    // for the float fill and the copies); false when it cannot be made or a
    // write failed. A table that did not open has nothing to write (true).
    [[nodiscard]] bool column_fill_float(const std::string& name, float value) override;
    [[nodiscard]] bool column_fill_int(const std::string& name, int32_t value) override;
    bool column_writable(const std::string& name) override;
    [[nodiscard]] bool column_copy_float_plan(const std::string& from, const std::string& to, bool onlyPositive,
                                              bool onlyInvalidTarget,
                                              const std::function<void(int64_t, float)>& add) override;
    [[nodiscard]] bool column_copy(const std::string& from, const std::string& to) override;
    int16_t getInt16(int64_t row, int32_t col) override;
    int32_t getInt32(int64_t row, int32_t col) override;
    int64_t getInt64(int64_t row, int32_t col) override;
    double getDouble(int64_t row, int32_t col) override;
    float getFloat(int64_t row, int32_t col) override;
    void putInt16(int64_t row, int32_t col, int16_t value) override;
    void putInt32(int64_t row, int32_t col, int32_t value) override;
    void putInt64(int64_t row, int32_t col, int64_t value) override;
    void putDouble(int64_t row, int32_t col, double value) override;
    void putFloat(int64_t row, int32_t col, float value) override;
    void table_save_column(std::shared_ptr<Table> table, const std::string& name) override;
    std::shared_ptr<Table> table_int64(const std::string& name, int64_t min, int64_t max, bool includeKilled,
                                       bool verbose) override;
    using DiskTable_Base::table_sequential;
    std::shared_ptr<Table> table_sequential(int64_t startRow, int64_t count, bool includeKilled, bool verbose) override;
    void table(std::shared_ptr<Table> out, const std::vector<int64_t>& rows, bool addCounter,
               bool includeKilled) override;
    bool picks_update_from_gather(std::shared_ptr<Gather> gather, const std::string& pickName,
                                  int32_t connectionId) override;
    [[nodiscard]] bool merge_picks(std::shared_ptr<StreamBatchPickData_File> picks, bool verbose,
                                   const std::string& label) override;
    void gather_update(std::shared_ptr<Gather> gather, int64_t connectionId) override;
    void trace_kill(const std::vector<std::pair<int64_t, int64_t>>& list, bool kill, int64_t connectionId) override;

    // The column of that name, created as a float column when missing; null
    // when the name is refused or its file is not a column file.
    std::shared_ptr<DiskArray_Buffer> column_buffer(const std::string& name);

    RootPath m_columns_path;
    std::vector<std::shared_ptr<DiskArray_Buffer>> m_columns;
    int32_t m_append_count = 0;

private:
    // Both constructors: `opened` (a whole opening of the kind) or null.
    void table_open(const RootPath& folder, bool readOnly, const OpenedKind* opened);
    // Opens or creates the column file; null (after a report) when refused.
    // `header`: its first bytes as the opening read them.
    std::shared_ptr<DiskArray_Buffer> column_open(const std::string& name, int32_t type,
                                                  const std::shared_ptr<Buffer>& header = nullptr);
    // The damage of the opened columns against the stored count, in words;
    // empty when every column agrees.
    std::string lengths_check();
    // Reports a write of a read-only table (once) and counts it; false.
    bool write_refused(const std::string& what);
    bool m_refusal_reported = false;
    DiskArray_Buffer* column_at(int32_t col) const
    {
        return col >= 0 && static_cast<size_t>(col) < m_columns.size() ? m_columns[static_cast<size_t>(col)].get()
                                                                       : nullptr;
    }
    bool row_ok(int64_t row) const { return row >= 0 && row < m_totalRows; }
    // The table form of the consecutive rows first .. first + count - 1, all
    // inside the table.
    void table_run(Table& out, int64_t first, int64_t count, const std::vector<DiskArray_Buffer*>& selected,
                   DiskArray_Buffer* killed, int32_t counter);
    int32_t index_of(const std::string& name) const;

    // Names whose files are not column files: never opened again.
    std::vector<std::string> m_refused;

    // Whether the Columns folder is as it was at the last listing of
    // `make_sure_all_columns_loaded`, which is then not repeated; otherwise
    // the folder's state is noted for the listing that follows. The state
    // (identity, change times) is trusted only when the folder was last
    // changed a while before it was noted, since a change within the same
    // tick of the file system's clock keeps the times, and never on a
    // network volume, whose times may be cached; a listing a few seconds old
    // is repeated in any case.
    bool columns_listed();
    bool m_listed = false;
    uint64_t m_listed_device = 0;
    uint64_t m_listed_inode = 0;
    int64_t m_listed_modified = 0;
    int64_t m_listed_changed = 0;
    int64_t m_listed_at = 0;
};

}  // namespace Tarnwick
