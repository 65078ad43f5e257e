#pragma once

#include "data/Shared/rootpath.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace Tarnwick {

class Program_Merge;
class Table;

// The SQLite editor over a copy of a merge's (or model's) shot and station
// tables.
class SqliteWidgetDialog {
public:
    // Copies both tables, all rows, into an in-memory database of their own
    // (SQLite tables named after them, the ID column the primary key) and
    // shows the editor on it in geometry mode in a modal dialog titled
    // "SQLite database editor", with `asciiDatabase` as the source of its
    // imports. After OK every column the editor recorded is copied back by
    // ID into `shots` or `stations` (-9999 for a row whose ID is no longer
    // there; a missing column is added as double) and saved into
    // `folder`/ShotTable or `folder`/StationTable; `recorded` then holds the
    // (table, column) pairs written, in the order recorded. A recorded name
    // that cannot be a column file is left out with one report; a table
    // whose record ID column was edited saves none of its edits (told once
    // under "Column not saved": its rows no longer match by ID); a column
    // that cannot be saved is told under "Column not saved", with the
    // edits after it, and ends the saves (`recorded` holds those written
    // before it). True when
    // at least one column was written; false after Cancel, with nothing
    // recorded, or at once (nothing shown) when `folder` lacks
    // "/StationTable" or "/ShotTable" — nothing is changed then. With
    // `merge`, a kill or polarity flag column the tables share with the
    // merge's goes through the merge's flag edit.
    static bool showDialog(const RootPath& folder, std::vector<std::pair<std::string, std::string>>& recorded,
                           const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations,
                           const RootPath& asciiDatabase, QWidget* parent = nullptr,
                           Program_Merge* merge = nullptr);
    // The same over the merge's own tables and folder: each column goes back
    // through the merge (`Program_Merge::columns_write`, the kill and
    // polarity flags through `flags_change`), which stores it and puts it back
    // as it was when it cannot be stored.
    static bool showDialog(Program_Merge& merge, std::vector<std::pair<std::string, std::string>>& recorded,
                           const RootPath& asciiDatabase, QWidget* parent = nullptr);

private:
    // Stores the edited column of the shot (else station) table from the
    // editor's table `source`; false with the file that could not be
    // written.
    using Store = std::function<bool(bool shot, const std::string& column, const std::shared_ptr<Table>& source,
                                     RootPath& failure)>;
    static bool edit(const RootPath& folder, std::vector<std::pair<std::string, std::string>>& recorded,
                     const std::shared_ptr<const Table>& shots, const std::shared_ptr<const Table>& stations,
                     const RootPath& asciiDatabase, QWidget* parent, const Store& store);
};

}  // namespace Tarnwick
