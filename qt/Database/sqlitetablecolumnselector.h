#pragma once

#include "data/Shared/rootpath.h"

#include <QObject>

#include <string>
#include <vector>

#include <QStringList>

namespace Tarnwick {

class ComboStringList;
class GridLayoutHelpers;

// A table of one SQLite file and one or more of its columns, chosen in rows
// of a grid that belongs to a dialog: "Select table" at the given row, then
// one labelled column list per label. Tables are listed by name, columns in
// the table's order; each list keeps its choice across a refill when the new
// list holds it.
class SqliteTableColumnSelector : public QObject {
    Q_OBJECT
public:
    SqliteTableColumnSelector(GridLayoutHelpers* grid, int row, const QStringList& labels);
    ~SqliteTableColumnSelector() override;

    // Lists the file's tables, then the columns of the chosen one.
    void setDatabase(const RootPath& file);
    // The chosen table; empty when none is listed.
    std::string tableName() const;
    // The current text of the column list of that index (0 for the first
    // label); "error" for an index without a list.
    std::string columnName(int index) const;

    RootPath m_fileName;
    ComboStringList* m_listTable = nullptr;
    std::vector<ComboStringList*> m_listColumns;
    // The first grid row after the selector's rows.
    int nextRow = 0;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void reloadTables();
    void reloadColumns();
    void columnChanged();
};

}  // namespace Tarnwick
