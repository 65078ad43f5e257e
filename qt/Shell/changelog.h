#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Table;

// The build-date text of the program ("Mon Mar 16 2026"); it ends every
// window title.
std::string build_date();

// The dated list of the changes of each release, shown by the launcher as
// the table "Changes" ("Date", "Modification"), one row per entry in order.
class ChangeLog {
public:
    ChangeLog();

    std::vector<std::pair<std::string, std::string>> m_entries;
    std::shared_ptr<Table> m_table;
};

}  // namespace Tarnwick
