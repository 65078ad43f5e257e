#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Table;

// One in-memory table kept on disk as a folder: a file per column
// (name + "_column.bin", the column's array record), the list of stored
// columns ("columns.bin", a table "Columns" of "Name" and "Type";
// "columns.csv", the same as text) and a copy of the whole table
// ("fulltable.bin"). A load trusts the list for which columns exist and
// their types, the column files for the values, and the row count of the
// record in "fulltable.bin" for the table's rows; text columns have no
// column file.
//
// The row count matters because a column file holds at least the array
// kind's minimum length (2 or 10 elements): a table of 3 shots comes back
// with 3 rows, not 10. Without "fulltable.bin" (only columns saved) a load
// takes the length of the longest column file. A column file that is not a
// whole array record of its listed type is skipped with one report.
//
// Column names become file names: a name that is not a single path component
// (utilities.h, `path_name_valid`) is refused with a report and never joined.
//
// Every operation but the constructor and the static listings holds the
// manager's recursive mutex; `table_load` reads the columns on a few threads
// (at most `worker_thread_count`) and joins them before it returns.
class TableFileManager {
public:
    // Creates the folder (with missing parents) when it does not exist; a
    // folder that cannot be made leaves the manager not valid, and its
    // operations then report "Path not valid" and do nothing.
    TableFileManager(const std::string& folder, const std::string& tableName, bool excludeGeometry = false);

    bool valid() const { return m_valid; }
    // The row count of the stored table ("fulltable.bin"); 0 when none is
    // stored or its count cannot be read.
    int64_t row_count();
    // The "Name" cells of the list in memory, in list order.
    std::vector<std::string> column_names();
    static std::vector<std::string> column_names_of(const std::string& folder, const std::string& tableName);
    // The stored column names of <merge>/ShotTable ("Shot") and/or
    // <merge>/StationTable ("Station"): with both flags the sorted union;
    // with `shots` false the station names; with only `shots` the shot names.
    static std::vector<std::string> geometry_column_list(const std::string& mergeFolder, bool shots, bool stations);

    // Stores one column as its file and records it in the list; with
    // `writeLists` the list files are rewritten when the list changed. False
    // for a null table, a column the table lacks, an excluded geometry
    // column, a refused name or a type without a file form ("Bad type??").
    bool column_save(const std::shared_ptr<Table>& table, const std::string& name, bool writeLists);
    // Adds one stored column to the table.
    void column_load(const std::shared_ptr<Table>& table, const std::string& name);
    // A new table (named after the manager's table) of the listed stored
    // columns, read one after the other.
    std::shared_ptr<Table> column_list(const std::vector<std::string>& names);
    // A new table of every stored column, in list order; an empty table with
    // no rows when nothing is stored.
    std::shared_ptr<Table> table_load();
    // Writes "fulltable.bin", then every column (those beginning with
    // "Statics" only with `keepStatics`), then the list files.
    void table_save(const std::shared_ptr<Table>& table, bool keepStatics);
    // Adds the column as int32 filled with the value when the table lacks
    // it, and saves it when it has no file yet.
    void column_ensure(const std::shared_ptr<Table>& table, const std::string& name, int32_t value);
    // Deletes the column file and drops the name from the list (the list
    // files, "columns.csv" only with `writeCsv`, are written when a row went).
    void column_remove(const std::string& name, bool writeCsv);

    static bool isGeometryColumn(const std::string& name);

    std::recursive_mutex m_mutex;
    bool m_excludeGeometry = false;
    std::string m_folder;
    std::string m_tableName;
    bool m_valid = false;
    std::shared_ptr<Table> m_columns;
    int32_t m_colName = -1;
    int32_t m_colType = -1;
    std::string m_pathFullTable;
    std::string m_pathColumnsCsv;
    std::string m_pathColumnsBin;

private:
    void list_reload();
    void list_save(bool writeCsv);
    std::string column_file(const std::string& name) const { return m_folder + "/" + name + "_column.bin"; }
    // The row count of the table record in "fulltable.bin"; -1 when there is
    // none, or (after a report) when it cannot be read or lies far beyond
    // the `longest` column read.
    int64_t stored_rows(int64_t longest);
    // Reads the column of list row `row` into the table, keeping the stored
    // row count; the length read, or -1.
    int64_t load_listed(const std::shared_ptr<Table>& table, int64_t row);
};

}  // namespace Tarnwick
