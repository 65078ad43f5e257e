#pragma once

// Read-only views of an in-memory table, and the point inspector that lists
// the row nearest to a map position.

#include "qt/Shared/boxlayoutwidget.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QTableWidget>

#include <memory>

namespace Tarnwick {

class Table;

// Reads the cells only when they are drawn: text as it is, floating-point
// columns with six decimals, other columns as whole numbers.
class SimpleTableViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SimpleTableViewModel(std::shared_ptr<Table> table);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Tells the views that every cell may have changed.
    void allChanged();

    std::shared_ptr<Table> m_table;
};

class SimpleTableView : public QTableView {
    Q_OBJECT
public:
    explicit SimpleTableView(QWidget* parent = nullptr);

    void setTable(std::shared_ptr<Table> table);
    // Rereads the cells after the table changed in place.
    void refresh();
    int currentRow();
    // Ignored for a row outside the table.
    void selectRow(int row);

    std::shared_ptr<Table> m_table;
    SimpleTableViewModel* m_model = nullptr;

Q_SIGNALS:
    void entryClicked(int row, int column);

public Q_SLOTS:
    void handleClicked(const QModelIndex& index);
};

// A copy of every cell as read-only text.
class SimpleTableWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit SimpleTableWidget(QWidget* parent = nullptr);
    ~SimpleTableWidget() override;

    // A null table keeps the cells shown.
    void setTable(std::shared_ptr<Table> table, bool rebuildHeaders, bool resizeColumns);

    std::shared_ptr<Table> m_table;
    int m_selectedRow = -1;

Q_SIGNALS:
    void columnHeaderClicked(int column);
    void entryClicked(int row, int column);

public Q_SLOTS:
    void handleItemClicked(QTableWidgetItem* item);
    void handleColClicked(int column);
};

// A titled list of every value of the kept table's row nearest to a map
// position (within 5,000 units).
class TableSelectionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit TableSelectionWidget(const QString& title);

    void setTable(std::shared_ptr<Table> table);
    void extractTable(double x, double y);

    std::shared_ptr<Table> m_table;
    SimpleTableWidget* m_tableWidget = nullptr;
};

}  // namespace Tarnwick
