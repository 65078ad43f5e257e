#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;
class DataStore;
class Gather;
class StreamBatchPickData_File;
class Table;

// Column type codes of disk tables. Text columns do not exist on disk.
namespace DiskType {
inline constexpr int32_t Int32 = 1;
inline constexpr int32_t Int16 = 2;
inline constexpr int32_t Int64 = 3;
inline constexpr int32_t Float = 4;
inline constexpr int32_t Double = 6;
}  // namespace DiskType

// ============================================================================
// Lookups
// ============================================================================

// ID to one contiguous run of rows (the shot or station lookup). Valid only
// while every ID's rows form one run from its first row; a row that breaks a
// run empties the lookup for good. File: int32 magic 1893773, int32 version
// 1000, int64 N, N (ID, first row) pairs and N (ID, count) pairs, all int64,
// ascending ID; zero bytes may follow. No lock: one thread at a time.
class DiskTable_Lookup {
public:
    DiskTable_Lookup() = default;
    DiskTable_Lookup(const DiskTable_Lookup& other)
        : m_first_row(other.m_first_row), m_count(other.m_count), m_valid(other.m_valid)
    {
    }
    DiskTable_Lookup& operator=(const DiskTable_Lookup& other)
    {
        m_first_row = other.m_first_row;
        m_count = other.m_count;
        m_valid = other.m_valid;
        m_last_first = nullptr;
        m_last_count = nullptr;
        return *this;
    }

    void add(int64_t id, int64_t row);
    // In both maps.
    bool contains(int64_t id) const;
    // 0 when absent.
    int64_t first_row(int64_t id) const;
    int64_t count(int64_t id) const;
    // Replaces the file; N = 0 when the two maps differ in size.
    [[nodiscard]] bool save(const RootPath& path) const;
    // Empties both maps, then reads the file when it exists. A wrong magic,
    // version, length or count is reported and leaves the lookup empty. The
    // valid flag is not changed.
    void load(const RootPath& path);
    // Empties both maps, then takes the first `size` bytes of a lookup file
    // whole: empty when they are one, else why not (the lookup is then left
    // empty). A lookup of a table of `rows` rows (negative: not known) holds
    // for each ID a first row inside the table and a run of at least one row
    // that ends inside it; both halves list the same IDs in ascending order,
    // and only zero bytes follow them.
    std::string read(Buffer& bytes, uint64_t size, int64_t rows);

    static constexpr int32_t kMagic = 1893773;
    static constexpr int32_t kVersion = 1000;

    std::map<int64_t, int64_t> m_first_row;
    std::map<int64_t, int64_t> m_count;
    bool m_valid = true;

private:
    // The run of the last ID added (rows of one ID usually come together);
    // the maps change only through add and load.
    int64_t m_last_id = 0;
    int64_t* m_last_first = nullptr;
    int64_t* m_last_count = nullptr;
};

// The rows of one ID in the order added.
class DiskTable_RandomLookup_Entry {
public:
    int32_t m_id = 0;
    std::vector<int64_t> m_rows;
};

// ID to any list of rows, in two files: f1 holds one block per ID (int32
// magic 5454621, int32 ID, int32 n, n int64 rows), f2 the index (int32 magic
// 373777, int32 count, then count entries of int32 ID, int64 block offset in
// f1 and int64 block size), both ascending ID.
class DiskTable_RandomLookup {
public:
    void add(int32_t id, int64_t row);
    // Writes both files (f1 in batches of more than 1000 blocks) and fills
    // `MapOffset`; every entry's rows are released once its block is built.
    // False at the first write that fails; both files are then removed.
    [[nodiscard]] bool save(const RootPath& f1Path, const RootPath& f2Path);

    static constexpr int32_t kBlockMagic = 5454621;
    static constexpr int32_t kIndexMagic = 373777;
    static constexpr size_t kBlocksPerAppend = 1000;

    std::map<int32_t, std::shared_ptr<DiskTable_RandomLookup_Entry>> Map;
    std::map<int32_t, std::pair<int64_t, int64_t>> MapOffset;
};

class DiskTable_Base;
using DiskTablePtr = std::shared_ptr<DiskTable_Base>;

// ============================================================================
// Disk table interface
// ============================================================================

// A trace table on disk: one row per trace, typed numeric columns. Two kinds
// implement it: `DiskTable` (fixed-width rows in one file) and
// `DiskArray_Table` (one file per column); `is_array` tells them apart.
// Rows are int64, column indices int32. Typed getters answer -9999 (-9999.0)
// outside the rows or columns and setters ignore such writes; setters keep
// their change in memory until `flush` or an operation that flushes.
//
// Every table owns one recursive mutex, held by the cell, column, table-form
// and pick operations for their whole run (they call one another). The shot
// and station lookups, the random lookups and the (ShotID, StationID) map
// live here and are computed through the virtual operations, so they work the
// same for both kinds.
class DiskTable_Base {
public:
    DiskTable_Base() = default;
    virtual ~DiskTable_Base() = default;
    DiskTable_Base(const DiskTable_Base&) = delete;
    DiskTable_Base& operator=(const DiskTable_Base&) = delete;

    // ---- the interface ---------------------------------------------------------
    virtual void make_sure_all_columns_loaded() = 0;
    virtual int64_t write_count() { return 0; }
    // The new column's index (an existing name gives its index); -999 when
    // refused.
    virtual int32_t column_add(const std::string& name, int32_t type) = 0;
    virtual void construction_check() = 0;
    // Appends every row; disk columns the table lacks get -9999. The header is
    // not saved.
    virtual void table_append(std::shared_ptr<Table> table) = 0;
    virtual void invalidate_buffers() = 0;
    virtual void header_save() = 0;
    virtual void flush() = 0;
    virtual bool is_array() = 0;
    virtual int32_t column_count() = 0;
    virtual int32_t column_index(const std::string& name) = 0;
    // -9999 without a report; never creates.
    virtual int32_t column_find(const std::string& name) = 0;
    virtual bool column_exists(const std::string& name) = 0;
    // Sorted byte-wise; with picksOnly only names beginning with "Pick".
    virtual std::vector<std::string> column_names(bool picksOnly) = 0;
    // The value into every row of the column, then flush. False when a write
    // of the column failed (reported); see each kind for a missing column.
    // The same holds for the float fill.
    [[nodiscard]] virtual bool column_fill_float(const std::string& name, float value) = 0;
    [[nodiscard]] virtual bool column_fill_int(const std::string& name, int32_t value) = 0;
    // The rows of `from` that pass the two conditions, for `to`: each given
    // to `add` as (row, value of `from`), in row order; nothing is written.
    // False when a column is missing.
    [[nodiscard]] virtual bool column_copy_float_plan(const std::string& from, const std::string& to,
                                                      bool onlyPositive, bool onlyInvalidTarget,
                                                      const std::function<void(int64_t, float)>& add) = 0;
    // Every row's value of `from` into `to` as a float, then flush. False,
    // as for `column_fill_int`, when a write failed.
    [[nodiscard]] virtual bool column_copy(const std::string& from, const std::string& to) = 0;
    // Whether the file holding the column takes writes (checked before a
    // write that must land in every dataset or in none); a missing column
    // is not.
    virtual bool column_writable(const std::string& name) = 0;
    virtual int16_t getInt16(int64_t row, int32_t col) = 0;
    virtual int32_t getInt32(int64_t row, int32_t col) = 0;
    virtual int64_t getInt64(int64_t row, int32_t col) = 0;
    virtual double getDouble(int64_t row, int32_t col) = 0;
    virtual float getFloat(int64_t row, int32_t col) = 0;
    virtual void putInt16(int64_t row, int32_t col, int16_t value) = 0;
    virtual void putInt32(int64_t row, int32_t col, int32_t value) = 0;
    virtual void putInt64(int64_t row, int32_t col, int64_t value) = 0;
    virtual void putDouble(int64_t row, int32_t col, double value) = 0;
    virtual void putFloat(int64_t row, int32_t col, float value) = 0;
    // The named column of the in-memory table into the disk rows given by its
    // "Counter" column; Counters outside the rows are skipped. Then flush.
    virtual void table_save_column(std::shared_ptr<Table> table, const std::string& name) = 0;
    // Rows whose int64 value of the column lies in [min, max] as a new table
    // "Trace" with "Counter"; one "ShotID" or "StationID" goes through the
    // lookups.
    virtual std::shared_ptr<Table> table_int64(const std::string& name, int64_t min, int64_t max, bool includeKilled,
                                               bool verbose) = 0;
    // The rows of sequential_rows through `table`.
    virtual void table_sequential(std::shared_ptr<Table> out, int64_t startRow, int64_t count, int64_t decimation,
                                  bool addCounter, bool includeKilled);
    virtual std::shared_ptr<Table> table_sequential(int64_t startRow, int64_t count, bool includeKilled,
                                                    bool verbose) = 0;
    // The listed rows through `table` into a new table, with "Counter".
    virtual std::shared_ptr<Table> table_rows(const std::vector<int64_t>& rows, bool includeKilled);
    // Empties out and fills it with the listed rows inside the table.
    virtual void table(std::shared_ptr<Table> out, const std::vector<int64_t>& rows, bool addCounter,
                       bool includeKilled) = 0;
    // Fills the table again from the disk rows its "Counter" column names.
    virtual void table_refresh(std::shared_ptr<Table> table, bool includeKilled);
    // The pick column of the table into the disk rows of its "Counter" (only
    // rows of the connection when connectionId >= 0), then flush. False when
    // a write failed; a column that the table or this disk table lacks is
    // dropped (true).
    [[nodiscard]] virtual bool picks_update_from_table(std::shared_ptr<Table> table, const std::string& pickName,
                                                       int32_t connectionId);
    // False when a write of the picks failed (nothing to write is true).
    virtual bool picks_update_from_gather(std::shared_ptr<Gather> gather, const std::string& pickName,
                                          int32_t connectionId) = 0;
    // Writes the picks into the rows their Counters name. True when they
    // were stored (none to store is true; Counters outside the rows are
    // skipped with a report); false when the pick column cannot be had (a
    // refused name, say) or a write failed: the caller tells that the picks
    // did not land.
    [[nodiscard]] virtual bool merge_picks(std::shared_ptr<StreamBatchPickData_File> picks, bool verbose,
                                           const std::string& label) = 0;
    virtual void gather_update(std::shared_ptr<Gather> gather, int64_t connectionId) = 0;
    // (connection ID, row) pairs; "Killed" = 1 (kill) or 0 in the rows of the
    // connection. No flush.
    virtual void trace_kill(const std::vector<std::pair<int64_t, int64_t>>& list, bool kill, int64_t connectionId) = 0;

    // ---- lookups -----------------------------------------------------------------
    // Created empty on first access.
    std::shared_ptr<DiskTable_Lookup> shot_lookup();
    std::shared_ptr<DiskTable_Lookup> station_lookup();
    // Rebuilds both lookups from "ShotID" and "StationID" and saves them;
    // nothing is saved for an empty table or one without either column.
    void lookup_generate();
    void random_shot_lookup_generate();
    void random_station_lookup_generate();
    void load_random_shot_lookup();
    void load_random_station_lookup();
    // The rows of one ID from the f1 file; false when there are none.
    bool lookup_random_shot_valid(int32_t id, std::vector<int64_t>& rows);
    bool lookup_random_station_valid(int32_t id, std::vector<int64_t>& rows);
    void build_map_id_counter();
    // The last row holding the pair, or kRowAbsent. A missing pair rebuilds
    // the map at most once until the table changes.
    int64_t counter_by_shot_station(int32_t shotId, int32_t stationId);

    // Changes of the table's rows seen by this object (appends, cell and
    // column writes, re-reads from disk).
    uint64_t change_count() const { return m_changes; }
    // True once a write of the table's files (rows, header, lookups) has
    // failed; the table on disk is then incomplete. Writers that must not
    // call a half-written table finished check it at their end.
    virtual bool write_failed() { return m_write_failed; }
    // How many writes failed so far: an operation compares it before and
    // after to answer for its own writes.
    virtual uint64_t write_failures() { return m_write_failures; }

    std::recursive_mutex& mutex() { return m_mutex; }

    // The lookup files of a table's folder.
    static constexpr const char* kShotLookupFile = "lookup_shot_newformat";
    static constexpr const char* kStationLookupFile = "lookup_station_newformat";
    static constexpr int32_t kMissing = -9999;
    static constexpr int32_t kRefused = -999;
    static constexpr int64_t kRowAbsent = -9999;
    static constexpr int64_t kLookupProgressRows = 2000000;

    // ---- members ---------------------------------------------------------------------
    // The table's folder (`paths_set`).
    RootPath m_folder;
    // The name the caller gives the table (not stored on disk).
    std::string m_name;
    int64_t m_totalRows = 0;
    bool m_valid = false;
    bool m_constructing = true;
    // Opened for reading only (asked for, or a damaged table): nothing of
    // the table is written, each write is refused and counted in
    // `write_failed`, and lookups it lacks are made in memory only.
    bool m_read_only = false;
    // What the opening found damaged in the stored table (column files
    // whose rows disagree with the stored count), in words naming the files
    // and both counts; empty while whole. A damaged table is read-only.
    std::string m_damage;
    std::shared_ptr<DataStore> m_info;
    RootPath m_info_path;
    bool m_reload = false;
    std::shared_ptr<DiskTable_Lookup> m_shot_lookup;
    std::shared_ptr<DiskTable_Lookup> m_station_lookup;
    std::map<std::pair<int32_t, int32_t>, int64_t> m_map_id_counter;
    std::map<int32_t, std::pair<int64_t, int64_t>> m_random_station_map;
    std::map<int32_t, std::pair<int64_t, int64_t>> m_random_shot_map;
    // One-shot column selection for the next table form (honoured by the
    // column-file kind).
    bool m_table_all_columns = true;
    std::vector<std::string> m_table_columns;
    // Of those, the columns the caller holds already, left out of the next
    // table form (honoured by the column-file kind; others read them).
    std::vector<std::string> m_table_columns_held;

protected:
    // The folder and the lookup paths below it.
    void paths_set(const RootPath& folder);
    // An existing table loads both lookups, or builds them in memory when
    // either file is missing: opening a table writes nothing.
    void lookups_open();
    // The lookups an opening of the table's kind read whole (null: that file
    // is not there): both taken, or both built in memory when either is
    // missing, as `lookups_open` does.
    void lookups_take(std::shared_ptr<DiskTable_Lookup> shot, std::shared_ptr<DiskTable_Lookup> station);
    // Both lookups from "ShotID" and "StationID", in memory only.
    void lookup_build();
    void note_change() { ++m_changes; }
    void note_write(bool ok)
    {
        if (ok) return;
        m_write_failed = true;
        ++m_write_failures;
    }
    // Rows startRow, startRow + decimation, ... (at most count, only those
    // inside the table, stopping when the next reaches the end).
    std::vector<int64_t> sequential_rows(int64_t startRow, int64_t count, int64_t decimation) const;
    // An empty "Trace" table for the table forms.
    static std::shared_ptr<Table> table_new();
    // The pick of every trace marked "PickModified" (of the connection when
    // connectionId >= 0) into column col at the row its Counter header names,
    // then flush. The caller holds the table's mutex and has added the
    // headers. False when a write failed on the way.
    [[nodiscard]] bool picks_write_modified(const std::shared_ptr<Gather>& gather, const std::string& pickName, int32_t col,
                              int32_t counterHeader, int32_t connectionHeader, int32_t connectionId);

    std::recursive_mutex m_mutex;

private:
    void random_lookup_generate(const char* column, std::map<int32_t, std::pair<int64_t, int64_t>>& map,
                                const RootPath& f1, const RootPath& f2);
    // Reads an f2 index into the map; false with the reason when it fails.
    static bool random_index_read(const RootPath& f2, std::map<int32_t, std::pair<int64_t, int64_t>>& map,
                                  std::string& problem);
    // One ID's block from f1 through the map; messages begin with `who`.
    bool random_rows_read(int32_t id, const RootPath& f1, const std::map<int32_t, std::pair<int64_t, int64_t>>& map,
                          const char* who, std::vector<int64_t>& rows);
    // The lookup files.
    RootPath m_shot_lookup_file;
    RootPath m_station_lookup_file;
    RootPath m_random_station_f1;
    RootPath m_random_station_f2;
    RootPath m_random_shot_f1;
    RootPath m_random_shot_f2;

    uint64_t m_changes = 0;
    bool m_write_failed = false;
    // Writes that failed, for an operation that answers for its own writes.
    uint64_t m_write_failures = 0;
    bool m_map_id_counter_built = false;
    uint64_t m_map_id_counter_changes = 0;
};

}  // namespace Tarnwick
