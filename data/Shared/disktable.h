#pragma once

#include "data/Shared/disktable_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;

// One column of a fixed-width disk table: where its cells lie in a row.
class DiskTable_Column {
public:
    std::string m_name;
    int32_t m_index = 0;
    int32_t m_type = DiskType::Float;
    int64_t m_offset = 0;
    int64_t m_width = 4;
    // Index of the column of the same name in an in-memory table during a
    // copy; -9999 when it has none.
    int32_t m_target = -9999;
};

// The trace table of fixed-width rows: folder files "data" (m_totalRows rows
// of m_bytesPerRow bytes, no header, little-endian cells), "info" (the header
// record: "m_bytesPerRow", "m_totalRows" and the column records under "DTC")
// and the lookup files. Cells are reached through a window of up to 10,000
// consecutive rows; `merge_picks` writes the data file directly in one range.
//
// A new table (no "info" in its folder) takes `column_add` for each column,
// `construction_check`, `table_append` as often as rows arrive, then
// `header_save` and `lookup_generate`. Columns are added only then.
//
// A temporary table removes its folder when destroyed, but only a folder that
// it made itself (missing or empty when it was opened) inside the
// "ScratchDisk" folder of the data root. The destructor writes a dirty
// row window.
class DiskTable : public DiskTable_Base {
public:
    DiskTable(const RootPath& path, bool temporary);
    ~DiskTable() override;

    void make_sure_all_columns_loaded() override {}
    int64_t write_count() override { return 0; }
    int32_t column_add(const std::string& name, int32_t type) override;
    void construction_check() override;
    void table_append(std::shared_ptr<Table> table) override;
    void invalidate_buffers() override;
    void header_save() override;
    void flush() override;
    bool is_array() override { return false; }
    int32_t column_count() override { return m_column_count; }
    int32_t column_index(const std::string& name) override;
    int32_t column_find(const std::string& name) override;
    bool column_exists(const std::string& name) override { return m_column_map.count(name) != 0; }
    std::vector<std::string> column_names(bool picksOnly) override;
    // A column the table lacks is nothing to fill (true), for both fills.
    [[nodiscard]] bool column_fill_float(const std::string& name, float value) override;
    [[nodiscard]] bool column_fill_int(const std::string& name, int32_t value) override;
    bool column_writable(const std::string& name) override;
    // False also when either column is missing (reported), for both copies.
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

    // Makes the row window hold the row; false outside the rows or columns or
    // when the window could not be read.
    bool prepRowCol(int64_t row, int32_t col);
    // For a reader that owns the table (nobody writes it meanwhile): the
    // window's bytes of `row` and how many rows, from it on, the window holds
    // (0 outside the rows or when the window could not be read). A row is
    // m_bytesPerRow bytes, each cell at its column's m_offset, little-endian.
    int64_t window_rows(int64_t row, const uint8_t*& data);

    static constexpr int32_t kColumnMagic = 600112;
    static constexpr int32_t kColumnVersion = 1000;
    static constexpr int64_t kWindowRows = 10000;
    static constexpr int64_t kNoWindow = -10000000;
    static constexpr int64_t kAppendSpareRows = 100000;
    static constexpr int64_t kMergeSpareRows = 1000;

    int64_t m_bytesPerRow = 0;
    bool m_temporary = false;
    std::vector<std::shared_ptr<DiskTable_Column>> m_columns;
    int32_t m_column_count = 0;
    std::map<std::string, std::shared_ptr<DiskTable_Column>> m_column_map;
    std::shared_ptr<Buffer> m_merge_buffer;
    int64_t m_buffer_merge_picks_rows = 0;
    std::shared_ptr<Buffer> m_window;
    int64_t m_bufferRows = 0;
    int64_t m_currentBufferRow = kNoWindow;
    bool m_window_dirty = false;
    std::shared_ptr<Buffer> m_append_buffer;
    int64_t m_append_buffer_rows = 0;

private:
    // The data file.
    RootPath m_data_file;
    // prepRowCol for callers holding the mutex: the window's own rows at once.
    bool prep(int64_t row, int32_t col)
    {
        if (!m_reload && row >= 0 && row >= m_currentBufferRow && row < m_currentBufferRow + m_bufferRows &&
            row < m_totalRows && col >= 0 && col < m_column_count)
            return true;
        return prep_moving(row, col);
    }
    bool prep_moving(int64_t row, int32_t col);
    // Reads the "info" record; false (after a report) when it cannot be right.
    bool header_read();
    std::shared_ptr<Buffer> columns_record() const;
    // The cell getters for callers holding the mutex.
    int16_t read16(int64_t row, int32_t col);
    int32_t read32(int64_t row, int32_t col);
    int64_t read64(int64_t row, int32_t col);
    double readDouble(int64_t row, int32_t col);
    float readFloat(int64_t row, int32_t col);
    // Where a cell lies in the window, after prepRowCol.
    uint8_t* cell(int64_t row, const DiskTable_Column& c);
    // Creates every disk column in out and sets their targets.
    void targets_set(Table& out);
    // Copies disk row `row` into row `r` of out, by the targets.
    void row_copy(Table& out, int64_t row, int64_t r);
    int32_t killed_column() const;
    // Whether the folder may be removed by a temporary table.
    bool scratch_owned() const;

    bool m_owns_folder = false;
    bool m_read_error_reported = false;
};

}  // namespace Tarnwick
