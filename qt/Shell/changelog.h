#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QDate;

namespace Tarnwick {

class Table;

// The build-date text of the program ("Mon Mar 16 2026"); it ends every
// window title.
std::string build_date();

// The release history, newest first: one entry per change, every entry of a
// release carrying its date ("ddd MMM dd yyyy", English names), and an empty
// separator entry after every release but the newest. The table "Changes"
// (text columns "Date" and "Modification", one row per entry in order) is
// what the launcher shows.
class ChangeLog {
public:
    ChangeLog();

    // One entry dated `date`.
    void add(const QDate& date, const std::string& text);
    // An entry of two empty texts.
    void add_separator();

    std::vector<std::pair<std::string, std::string>> m_entries;
    std::shared_ptr<Table> m_table;
};

}  // namespace Tarnwick
