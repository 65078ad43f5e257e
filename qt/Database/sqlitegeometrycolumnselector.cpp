/*
 * Fills one combo box with the columns of the checked tables and tells its owner when the choice
 * may have changed. A toggled check box refills the list through reloadColumns(), a new pick goes
 * through columnChanged(), and both end in selectionChanged(), after which columnName() gives the
 * current text.
 */
#include "qt/Database/sqlitegeometrycolumnselector.h"

#include "data/Sqlite/sqliteshared.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>

#include <algorithm>

namespace Tarnwick {

SqliteGeometryColumnSelector::SqliteGeometryColumnSelector(GridLayoutHelpers* grid, int row,
                                                           const RootPath& file)
    : m_fileName(file)
{
    m_chkShot = grid->addCheckBox("Shot table", row, 1, this, SLOT(reloadColumns()));
    m_chkStation = grid->addCheckBox("Station table", row + 1, 1, this, SLOT(reloadColumns()));
    m_chkShot->setChecked(true);
    m_chkStation->setChecked(true);
    m_listColumn = grid->addLabeledComboStringList("Column", row + 2, this, SLOT(columnChanged()));
    nextRow = row + 3;
    // This first fill emits selectionChanged() while the object is still being constructed. An
    // owner that connects afterwards misses it and has to read columnName() once by itself.
    reloadColumns();
}

SqliteGeometryColumnSelector::~SqliteGeometryColumnSelector() = default;

std::vector<std::string> SqliteGeometryColumnSelector::columnNames() const
{
    auto& sqlite = SqliteShared::instance();
    const bool shot = m_chkShot->isChecked(), station = m_chkStation->isChecked();
    if (shot && station) {
        const std::vector<std::string> shots = sqlite.columns_ordered(m_fileName, "Shot");
        std::vector<std::string> common;
        // With A, B, C in the Shot table and C, D, A in the Station table, the result is C, A.
        for (const auto& name : sqlite.columns_ordered(m_fileName, "Station"))
            if (std::find(shots.begin(), shots.end(), name) != shots.end()) common.push_back(name);
        return common;
    }
    if (shot) return sqlite.columns_ordered(m_fileName, "Shot");
    if (station) return sqlite.columns_ordered(m_fileName, "Station");
    return {};
}

std::string SqliteGeometryColumnSelector::columnName() const { return m_listColumn->currentText().toStdString(); }

void SqliteGeometryColumnSelector::reloadColumns()
{
    m_listColumn->setStrings(Tools_Qt::toStringList(columnNames()));
    Q_EMIT selectionChanged();
}

void SqliteGeometryColumnSelector::columnChanged() { Q_EMIT selectionChanged(); }

}  // namespace Tarnwick
