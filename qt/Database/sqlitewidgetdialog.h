#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace Tarnwick {

class Table;

// The SQLite editor over a copy of a merge's (or model's) shot and station
// tables.
class SqliteWidgetDialog {
public:
    // Copies both tables into a database of their own, which lives for the
    // call, and shows the editor on it in a dialog titled "SQLite database
    // editor". True when edited columns were written back into the tables
    // (their pairs (table, column) in `recorded`). This build writes nothing
    // back: the editor records no columns yet, so the answer is false. False
    // at once when `folder` lacks "/StationTable" or "/ShotTable".
    static bool showDialog(const std::string& folder, std::vector<std::pair<std::string, std::string>>& recorded,
                           const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations,
                           const std::string& asciiDatabase, QWidget* parent = nullptr);
};

}  // namespace Tarnwick
