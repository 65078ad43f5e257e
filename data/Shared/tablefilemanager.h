#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class OpenedKind;
class Table;

// One in-memory table kept on disk as a folder: a file per column
// (name + "_column.bin", the column's array record), the list of stored
// columns ("columns.bin", a table "Columns" of "Name" and "Type";
// "columns.csv", the same as text) and a copy of the whole table
// ("fulltable.bin"). A load trusts the list for which columns exist and
// their types, the column files for the values, and the row count of the
// record in "fulltable.bin" for the table's rows. A text column's file holds
// the column's own record (`Column_Text`: magic 5748391, the name, one string
// per row), listed with its type code 7.
//
// The row count is stored once, and every listed column holds exactly that
// many rows (an array kind keeps a minimum length of 2 or 10 elements, so a
// table of 3 shots has integer columns of 10 cells and comes back with 3
// rows). A column saved while the table has other rows than the stored
// count saves the whole table instead. Without "fulltable.bin" (folders of
// column saves only) the rows are those of the unpadded columns, else of the
// longest.
//
// The folder is a stored kind ("table", storedkind.h), and every reading
// opens it through that declaration: the list read whole, the head of
// "fulltable.bin" and of each listed column file, each checked before any
// of it is used. What the opening refuses is the table's damage, named once:
// a list that is no whole table record, a folder or another entry in its
// place, or one reached through a link out of the data root is a damaged
// list (`list_damaged`); such a "fulltable.bin" is a row count that cannot
// be read (`count_damage`); such a listed column file, one whose head is no
// record of its listed type or whose length is not the table's rows, and
// one whose whole record the load then cannot read or parse, is left out of
// the table and named with why (`column_damage`, "it holds 151 rows where
// the table has 101"), one report a load. Either of the last two is damage
// of the rows (`rows_damaged`). A listed column whose file is not there is
// left out without a report (`columns_unread`); a column file the list does
// not name is no part of the table. A table folder that is not there holds
// an empty table.
//
// Column names become file names: a name that is not a single path component
// (utilities.h, `path_name_stored`: a stored list's names starting with a dot
// stay readable) is refused with a report and never joined.
//
// Every operation but the constructor and the static listings holds the
// manager's recursive mutex; `table_load` reads the columns on a few threads
// (at most `worker_thread_count`) and joins them before it returns.
//
// A whole-table save replaces the folder as one piece, so that a reader, a
// save that is killed and a full disk leave either the old table or the new
// one, never a mix. With F the folder (a link resolved: the folder it names)
// in its parent D, the save is a claim (BuildClaim, buildclaim.h) of the
// key "<F>.set-<K>", K unique:
//   1. The claim's hidden folder D/".<F>.set-<K>.building" is made; the new
//      "fulltable.bin", column files and lists are written into it; every
//      other entry of F (column files that this save leaves out, files of
//      other programs) gets a hard link there. Any failure removes it and
//      leaves F as it was: false.
//   2. The claim's commit puts it at F: one exchange of the two folders
//      where the file system offers it, else F moved aside (recorded in the
//      claim's lock file) and the new set renamed to F. A kill leaves the
//      old F or the new one, or the old one aside while F is missing: a
//      manager that finds F missing beside an aside of its claims waits up
//      to 2 s for F to return, and then the claim's sweep puts the old
//      folder back once no running save holds it; it never makes an empty
//      F meanwhile.
// Each save first sweeps the claims of F's saves that no running process
// holds (their folders and lock files; other claims in D stay). Earlier
// versions left sets of their own names (D/".<F>.saving-<T>",
// ".<F>.replaced-<T>", claimed by ".<F>.save-<T>.save_lock"): they are still
// found and cleaned as then: a set of a free claim at once, with the claim;
// sets without a claim, a ".replaced" sibling beside an existing F and a
// ".saving" one that nobody has written for an hour, once older than an
// hour; F missing beside both sets of one tag is finished from the
// ".saving" one. Within a process a load never reads
// across a switch (a guard per folder, shared by loads, held alone by the
// switch); loads compare the folder's identity before and after reading and
// read again when a save of another process replaced it meanwhile.
// Single column saves and removals still work in F itself; the file names
// inside F are the same as ever.
class TableFileManager {
public:
    // Opening writes nothing: a missing folder reads as an empty table, and
    // the first save that writes a file makes it (with missing parents; a
    // folder that cannot be made fails that save). Only a path that names nothing
    // leaves the manager not valid: its operations then report "Path not
    // valid" and do nothing.
    TableFileManager(const RootPath& folder, const std::string& tableName, bool excludeGeometry = false);

    bool valid() const { return m_valid; }
    // Whether the stored column list was read damaged (or is missing beside
    // stored column files or "fulltable.bin"). Until the user
    // repairs it (`list_repair`) nothing of the table is written or removed:
    // column saves, whole-table saves and removals are refused (false, or
    // nothing done), so that every stored file stays as it is.
    bool list_damaged();
    // Why the table's folder was refused ("… is reached through the link …,
    // which leads out of the data root"); empty while it was not (a damaged
    // or lost list is `list_damaged` alone).
    std::string list_damage();
    // Whether a load found a column file that is damaged or does not hold
    // the table's rows, or a row count that cannot be read: nothing of the
    // table is written then either, until the user repairs it
    // (`list_repair`) or removes the column (`column_remove`).
    bool rows_damaged();
    // Why a load left the listed column out for its damage ("it holds 151
    // rows where the table has 101", "it is a folder, not a file"); empty
    // when it did not, and for a column whose file is not there.
    std::string column_damage(const std::string& name);
    // Why the stored row count was not taken; empty when it was, or when
    // none is stored.
    std::string count_damage();
    // The user's deliberate repair of a damaged table: the next whole-table
    // save writes a new list (and set) in the place of the damaged one.
    void list_repair();
    // The row count of the stored table ("fulltable.bin"); 0 when none is
    // stored or its count cannot be read.
    int64_t row_count();
    // The "Name" cells of the list in memory, in list order.
    std::vector<std::string> column_names();
    // The listed columns that `table`, loaded from this folder, lacks: their
    // files are damaged or missing, so the load left them out (one report
    // each). Empty while the list itself is damaged (`list_damaged`).
    std::vector<std::string> columns_unread(const Table& table);
    static std::vector<std::string> column_names_of(const RootPath& folder, const std::string& tableName);
    // The stored column names of <merge>/ShotTable ("Shot") and/or
    // <merge>/StationTable ("Station"): with both flags the sorted union;
    // with `shots` false the station names; with only `shots` the shot names.
    static std::vector<std::string> geometry_column_list(const RootPath& mergeFolder, bool shots, bool stations);

    // Stores one column as its file and records it in the list; with
    // `writeLists` the list files are rewritten when the list changed. False
    // for a null table, a column the table lacks, an excluded geometry
    // column, a refused name or a type without a file form ("Bad type??"),
    // reported before anything is written.
    // A save whose list files cannot be written leaves the list and the
    // column file as they were (a new column's file is removed).
    [[nodiscard]] bool column_save(const std::shared_ptr<Table>& table, const std::string& name, bool writeLists);
    // The column of `source`, matched by record ID (`Table::column_copy_by_id`),
    // copied into `table` and saved as `column_save` does. A save that fails
    // leaves `table` as it was (a column it lacked is dropped), so that no
    // later save stores what was told as not saved.
    [[nodiscard]] bool column_copy_save(const std::shared_ptr<Table>& table, const std::string& name,
                                        const std::shared_ptr<Table>& source, bool keepUnmatched);
    // The file the last failed column save could not write: the column's
    // file or a list file.
    RootPath save_failure();
    // A save of the column refused for `reason`, by this manager or its
    // caller, told as a failed column save is: `save_failure` names the
    // column's file, and the file layer's `failure_reason` for it is
    // `reason`. False.
    bool column_refused(const std::string& name, const std::string& reason);
    // Adds one stored column to the table.
    void column_load(const std::shared_ptr<Table>& table, const std::string& name);
    // A new table (named after the manager's table) of the listed stored
    // columns, read one after the other.
    std::shared_ptr<Table> column_list(const std::vector<std::string>& names);
    // A new table of every stored column, in list order; an empty table with
    // no rows when nothing is stored.
    std::shared_ptr<Table> table_load();
    // The table stored in the folder, through a manager made for the call: a
    // missing folder gives an empty table with no rows, and is not made.
    static std::shared_ptr<Table> read_table(const RootPath& folder, const std::string& tableName);
    // Writes "fulltable.bin", then every column (those beginning with
    // "Statics" only with `keepStatics`), then the list files, as a new set
    // that replaces the folder whole (see above). True when the table was
    // stored; false (after a report) with the old table left as it was and
    // the list in memory unchanged. A null table stores nothing (false), and
    // neither does a table whose stored list is damaged and not repaired.
    [[nodiscard]] bool table_save(const std::shared_ptr<Table>& table, bool keepStatics);
    // Adds the column as int32 filled with the value when the table lacks
    // it, and saves it when it has no file yet; false when that save failed.
    [[nodiscard]] bool column_ensure(const std::shared_ptr<Table>& table, const std::string& name, int32_t value);
    // Deletes the column file and drops the name from the list (the list
    // files, "columns.csv" only with `writeCsv`, are written when a row went).
    // Nothing while the stored list is damaged.
    void column_remove(const std::string& name, bool writeCsv);

    static bool isGeometryColumn(const std::string& name);

    // For tests of interrupted saves: called at each step of a whole-table
    // save ("set", "fulltable", "column", "lists", "carried", "aside" where
    // folders are not exchanged, "swapped"); false fails the save at that
    // step as a failed write does. (Saves without a folder exchange:
    // `VelmoraFileSystem::dir_exchange_refused`.)
    static bool (*s_saveStep)(const char* step);

    std::recursive_mutex m_mutex;
    bool m_excludeGeometry = false;
    // The table's folder.
    RootPath m_folder;
    std::string m_tableName;
    bool m_valid = false;
    std::shared_ptr<Table> m_columns;
    // The stored column list was read damaged: the manager starts from an
    // empty list and writes nothing of the table (its list and column files
    // stay as they are) until the user repairs it and a whole new set of the
    // table is written.
    bool m_listDamaged = false;
    bool m_listRepair = false;
    int32_t m_colName = -1;
    int32_t m_colType = -1;

private:
    void list_reload();
    // Whether the folder holds a stored table ("fulltable.bin" or a column
    // file): without "columns.bin" its list is lost, and the table counts as
    // one whose list is damaged.
    bool storedWithoutList();
    bool m_listLossReported = false;
    // The damage of the list this manager last told.
    std::string m_listReported;
    std::string m_listDamage;
    [[nodiscard]] bool list_save(bool writeCsv);
    // The list in memory emptied, its columns kept.
    void list_empty();
    // The list in memory := the rows of `copy`, without `dropped` (when
    // not empty).
    void list_rebuild(const std::shared_ptr<Table>& copy, const std::string& dropped);
    RootPath m_saveFailure;
    // True (after saying so on standard output) when the stored list is
    // damaged and not repaired: `what` is then not done.
    bool refusedForDamage(const char* what);
    // Why nothing of the table is written until it is repaired; empty when
    // it may be.
    std::string damageRefusal() const;
    // Step 1 of a whole-table save, in the folder `set`; false leaves the
    // table folder as it was.
    [[nodiscard]] bool set_write(const RootPath& set, const std::shared_ptr<Table>& table, bool keepStatics);
    std::shared_ptr<Table> load_all();
    std::shared_ptr<Table> load_named(const std::vector<std::string>& names);
    // The row count of the table record in "fulltable.bin": whether the file
    // is there and its count could be read (`rows` -1 when not).
    // `damage`: why the opening refused the file (empty when it did not).
    struct StoredCount {
        bool present = false;
        bool readable = false;
        int64_t rows = -1;
        std::string damage;
    };
    static StoredCount count_of(const OpenedKind& opened);
    // The folder opened as the stored kind it is (a folder that is not there
    // opens as one that holds nothing).
    std::shared_ptr<OpenedKind> table_open();
    // Why the stored table is not whole, judged from its stored `count` and
    // the head and size of every listed column file as `opened` found them;
    // empty when it is (or has no stored count, as folders of column saves
    // only).
    std::string stored_damage(const OpenedKind& opened, const StoredCount& count);
    // Notes what `count` says of the table's damage.
    void count_note(const StoredCount& count);
    // Notes the listed column's file as damaged for `why` ("is a folder, not
    // a file"), as a damage of the opening and of the column.
    void damage_noted(const std::string& name, const std::string& why);
    // Notes the column as holding `held` rows where the table has `rows`;
    // `held` < 0: as whole.
    void damage_note(const std::string& name, int64_t held, int64_t rows);
    // One report of what the load found of the table's rows (the columns
    // named, the count), once per damage in a window process.
    void damage_report(const std::vector<std::string>& names);
    // A column save of a table whose rows are not the `stored` count: the
    // whole table, when it holds every stored column.
    [[nodiscard]] bool rows_save(const std::shared_ptr<Table>& table, const std::string& name, int64_t stored);
    // Reads the column of list row `row` into the table, keeping the stored
    // row count; the length read, or -1 (also for a column of another
    // length than the stored count, noted as damaged).
    int64_t load_listed(const std::shared_ptr<Table>& table, int64_t row);
    // The folder as the last reload of the list opened it: the loads take
    // the list, the row count and the verdict on each column file from it.
    std::shared_ptr<OpenedKind> m_opened;
    // The last loads' columns that did not hold the table's rows, with why,
    // and why the stored count could not be taken.
    std::map<std::string, std::string> m_lengthDamage;
    std::string m_countDamage;
    // A whole-table save is writing its set: its column saves are its own.
    bool m_inSet = false;

    // The folder's files as the file layer takes them; they and the texts
    // above follow `m_folder` (`paths_set`).
    void paths_set(const RootPath& base);
    RootPath column_path(const std::string& name) const;
    RootPath m_fullTable;
    RootPath m_columnsBin;
    RootPath m_columnsCsv;
};

}  // namespace Tarnwick
