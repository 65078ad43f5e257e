/*
 * Chains three choices: the file gives the tables, the chosen table gives the columns, and one set
 * of names fills each column list. A refill runs downwards from setDatabase() through
 * reloadTables() to reloadColumns(), which emits selectionChanged() once the lists are filled.
 */
#include "qt/Database/sqlitetablecolumnselector.h"

#include "data/Sqlite/sqliteshared.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QStringList>

namespace Tarnwick {

SqliteTableColumnSelector::SqliteTableColumnSelector(GridLayoutHelpers* grid, int row, const QStringList& labels)
{
    m_listTable = grid->addLabeledComboStringList("Select table", row, this, SLOT(reloadColumns()));
    // With row 4 and two labels, the table list is in row 4, the column lists are in rows 5 and 6,
    // and nextRow is 7.
    for (int i = 0; i < labels.size(); ++i)
        m_listColumns.push_back(grid->addLabeledComboStringList(labels[i], row + 1 + i, this, SLOT(columnChanged())));
    nextRow = row + 1 + static_cast<int>(labels.size());
}

SqliteTableColumnSelector::~SqliteTableColumnSelector() = default;

void SqliteTableColumnSelector::setDatabase(const RootPath& file)
{
    m_fileName = file;
    reloadTables();
}

void SqliteTableColumnSelector::reloadTables()
{
    m_listTable->setStrings(Tools_Qt::toStringList(SqliteShared::instance().tables(m_fileName)));
    // Called outright, so the columns are read again even when the new file offers a table of the
    // same name.
    reloadColumns();
}

void SqliteTableColumnSelector::reloadColumns()
{
    // Without a table the database is not asked, and the column lists are emptied.
    const std::string table = tableName();
    const QStringList names = Tools_Qt::toStringList(
        table.empty() ? std::vector<std::string>() : SqliteShared::instance().columns_ordered(m_fileName, table));
    for (ComboStringList* list : m_listColumns) list->setStrings(names);
    Q_EMIT selectionChanged();
}

void SqliteTableColumnSelector::columnChanged() { Q_EMIT selectionChanged(); }

std::string SqliteTableColumnSelector::tableName() const { return m_listTable->currentText().toStdString(); }

std::string SqliteTableColumnSelector::columnName(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_listColumns.size())) return "error";
    return m_listColumns[static_cast<size_t>(index)]->currentText().toStdString();
}

}  // namespace Tarnwick
