#pragma once

// Read-only views of an in-memory table, and the point inspector that lists
// the row nearest to a map position.

#include "qt/Shared/boxlayoutwidget.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QTableWidget>

#include <memory>
#include <vector>

namespace Tarnwick {

class Table;

// Reads the cells only when they are drawn: text as it is, floating-point
// values with six decimals unless they are whole (shown as integers), other
// columns as whole numbers.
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
    // Shows row `row` of the kept table again, and the rows it gained since it
    // was shown, leaving the other cells (and the selection) alone: for a
    // table whose other rows are unchanged, the same view as
    // setTable(m_table, false, resizeColumns) at a cost of one row. Column
    // widths come from width hints of the cells kept since the first such
    // call. Whole setTable instead when the columns differ, rows were
    // removed, rows are hidden or sorted, or column resizing would read only
    // part of the rows (more than the header's resizeContentsPrecision).
    void setTableRow(int64_t row, bool resizeColumns);
    // As setTableRow for each listed row at once: the rows are written and
    // the column widths found in one pass.
    void setTableRows(const std::vector<int64_t>& rows, bool resizeColumns);

    std::shared_ptr<Table> m_table;
    int m_selectedRow = -1;

protected:
    void changeEvent(QEvent* event) override;

Q_SIGNALS:
    void columnHeaderClicked(int column);
    void entryClicked(int row, int column);

public Q_SLOTS:
    void handleItemClicked(QTableWidgetItem* item);
    void handleColClicked(int column);

private:
    // Writes the cells of one row (rows beyond the widget's are not).
    void writeRow(int row);
    // Width hints of the cells, [column][row]; empty until setTableRow needs
    // them, emptied by setTable and by font or style changes.
    std::vector<std::vector<int>> m_cellWidths;
};

// A titled list of every value of the kept table's row nearest to a map
// position (within 5,000 units).
class TableSelectionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit TableSelectionWidget(const QString& title);

    void setTable(std::shared_ptr<const Table> table);
    void extractTable(double x, double y);

    std::shared_ptr<const Table> m_table;
    SimpleTableWidget* m_tableWidget = nullptr;
};

}  // namespace Tarnwick
