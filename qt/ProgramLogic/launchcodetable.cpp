#include "qt/ProgramLogic/launchcodetable.h"

#include "data/Shared/errorreporter.h"

namespace Tarnwick {

namespace {
const char* kSource = "qt/ProgramLogic/launchcodetable";
}

LaunchCodeTable& LaunchCodeTable::instance()
{
    static LaunchCodeTable table;
    return table;
}

// The product's rows, in the order of comparison, join here as their tool
// widgets are built.
LaunchCodeTable::LaunchCodeTable() = default;

void LaunchCodeTable::add(const std::string& code, Builder builder)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool held = false;
        for (const auto& row : m_rows) held = held || row.first == code;
        if (!held && builder) {
            m_rows.emplace_back(code, std::move(builder));
            return;
        }
    }
    VELMORA_REPORT("Launch-code table: refused row \"" + code + "\"");
}

LaunchCodeTable::Builder LaunchCodeTable::find(const std::string& code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& row : m_rows)
        if (row.first == code) return row.second;
    return Builder();
}

std::vector<std::string> LaunchCodeTable::codes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> codes;
    for (const auto& row : m_rows) codes.push_back(row.first);
    return codes;
}

}  // namespace Tarnwick
