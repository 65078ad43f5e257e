/*
 * Supplies the build-date text and, when a ChangeLog is constructed, turns the entries that
 * m_entries holds at that moment into rows of a two-column text table.
 */
#include "qt/Shell/changelog.h"

#include "data/Shared/table.h"

namespace Tarnwick {

std::string build_date() { return "Mon Mar 16 2026"; }

ChangeLog::ChangeLog() : m_table(std::make_shared<Table>("Changes", 0))
{
    const int32_t date = m_table->column_add("Date", ColumnType::Text);
    const int32_t change = m_table->column_add("Modification", ColumnType::Text);
    for (const auto& [when, what] : m_entries) {
        const auto row = static_cast<uint64_t>(m_table->addRow());
        m_table->putString(row, date, when);
        m_table->putString(row, change, what);
    }
}

}  // namespace Tarnwick
