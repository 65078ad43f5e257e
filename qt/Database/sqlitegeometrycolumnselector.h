#pragma once

#include "data/Shared/rootpath.h"

#include <QObject>

#include <string>
#include <vector>

class QCheckBox;

namespace Tarnwick {

class ComboStringList;
class GridLayoutHelpers;

// A column of the "Shot" table, of the "Station" table or common to both, of
// one SQLite file, chosen in rows of a dialog's grid: the check boxes "Shot
// table" and "Station table" (both checked) and the list "Column".
class SqliteGeometryColumnSelector : public QObject {
    Q_OBJECT
public:
    SqliteGeometryColumnSelector(GridLayoutHelpers* grid, int row, const RootPath& file);
    ~SqliteGeometryColumnSelector() override;

    // Both checked: the Station table's columns that the Shot table also has,
    // in the Station table's order; one checked: that table's columns in
    // table order; neither: none.
    std::vector<std::string> columnNames() const;
    std::string columnName() const;

    RootPath m_fileName;
    QCheckBox* m_chkShot = nullptr;
    QCheckBox* m_chkStation = nullptr;
    ComboStringList* m_listColumn = nullptr;
    int nextRow = 0;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadColumns();
    void columnChanged();
};

}  // namespace Tarnwick
