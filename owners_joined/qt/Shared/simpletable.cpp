/*
 * Shows Table data in Qt in two ways and can look up the record nearest to a point. The
 * model-based view reads a cell from the shared Table whenever Qt asks for it, so refresh only has
 * to announce that values changed. The item-based widget copies the cell texts into its own items,
 * so setTable or setTableRows must run after the table changes. TableSelectionWidget searches a
 * table of its own in extractTable and hands a small result table to an item-based widget.
 */
#include "qt/Shared/simpletable.h"

#include "data/Shared/table.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

// ---- SimpleTableViewModel -------------------------------------------------------

SimpleTableViewModel::SimpleTableViewModel(std::shared_ptr<Table> table) : m_table(std::move(table)) {}

// The count is capped while still 64 bits wide, before the cast: 3,000,000,000 rows report
// 2,147,483,647 and not a wrapped negative number. Without a table the model is empty.
int SimpleTableViewModel::rowCount(const QModelIndex&) const
{
    return m_table ? static_cast<int>(std::min<int64_t>(m_table->row_count(), INT32_MAX)) : 0;
}

int SimpleTableViewModel::columnCount(const QModelIndex&) const
{
    return m_table ? m_table->column_count() : 0;
}

QVariant SimpleTableViewModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !m_table || !index.isValid()) return QVariant();
    const int row = index.row();
    const int column = index.column();
    // The table is shared and may have lost rows since the index was made, so the index is checked
    // against the present counts before a getter runs.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return QVariant();
    const int type = m_table->column_type(column);
    if (type == 7) return QString::fromStdString(m_table->getString(row, column));
    // Types 4, 5 and 6 are read as doubles and 7 as text; whatever is left is read as a 64-bit
    // integer.
    if (type == 4 || type == 5 || type == 6) {
        const double v = m_table->getDouble(row, column);
        // Whole values (line and point numbers kept in floating-point
        // columns) read as the integers they are.
        if (std::trunc(v) == v && std::fabs(v) < 9.0e15) return QString::number(static_cast<qint64>(v));
        // Reached by fractions, NaN, infinities and whole values of 9.0e15 or more. That limit
        // lies just under 2^53, so the conversion to an integer above is exact and in range.
        // 1200.0 shows as 1200, while 1200.25 shows as 1200.250000.
        return QString::number(v, 'f', 6);
    }
    return QString::number(m_table->getInt64(row, column));
}

QVariant SimpleTableViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal) {
        if (!m_table || section < 0 || section >= m_table->column_count()) return QVariant();
        return QString::fromStdString(m_table->column_name(section));
    }
    // Row headers count from 1 while model rows count from 0.
    return QString::number(section + 1);
}

// Announces the whole cell range as changed, which makes attached views read the values again. It
// says nothing about added or removed rows; for those SimpleTableView::setTable installs a new
// model. An empty table has no valid corner cells, hence the early return.
void SimpleTableViewModel::allChanged()
{
    if (!m_table) return;
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows < 1 || columns < 1) return;
    Q_EMIT dataChanged(index(0, 0), index(rows - 1, columns - 1));
}

// ---- SimpleTableView ---------------------------------------------------------------

SimpleTableView::SimpleTableView(QWidget* parent) : QTableView(parent)
{
    connect(this, SIGNAL(clicked(const QModelIndex&)), this, SLOT(handleClicked(const QModelIndex&)));
}

void SimpleTableView::handleClicked(const QModelIndex& index)
{
    if (index.model() && index.row() >= 0 && index.column() >= 0) Q_EMIT entryClicked(index.row(), index.column());
}

// The new model is installed before the old one is deleted, so the view never points at a
// destroyed model. The view is the parent of the model and so owns it.
void SimpleTableView::setTable(std::shared_ptr<Table> table)
{
    m_table = std::move(table);
    SimpleTableViewModel* old = m_model;
    m_model = new SimpleTableViewModel(m_table);
    m_model->setParent(this);
    setModel(m_model);
    delete old;
    resizeRowsToContents();
    resizeColumnsToContents();
}

void SimpleTableView::refresh()
{
    if (m_table && m_model && m_model->m_table) m_model->allChanged();
}

// Gives -1 both without a selection model and without a current cell, since an invalid index has
// row -1.
int SimpleTableView::currentRow()
{
    return selectionModel() ? selectionModel()->currentIndex().row() : -1;
}

// Scrolls to the row and makes its first cell the current and only selected one. Rows outside the
// model are ignored.
void SimpleTableView::selectRow(int row)
{
    if (!m_table || !m_model || row < 0 || row >= m_model->rowCount()) return;
    const QModelIndex cell = m_model->index(row, 0);
    scrollTo(cell);
    if (!selectionModel()) return;
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
}

// ---- SimpleTableWidget ---------------------------------------------------------------

SimpleTableWidget::SimpleTableWidget(QWidget* parent) : QTableWidget(parent)
{
    connect(this, SIGNAL(itemClicked(QTableWidgetItem*)), this, SLOT(handleItemClicked(QTableWidgetItem*)));
    connect(horizontalHeader(), SIGNAL(sectionClicked(int)), this, SLOT(handleColClicked(int)));
}

SimpleTableWidget::~SimpleTableWidget()
{
    setRowCount(0);
}

void SimpleTableWidget::handleItemClicked(QTableWidgetItem* item)
{
    if (!item || !m_table) return;
    // Stored before entryClicked goes out, so a receiver that asks for the selected row already
    // gets the new one.
    m_selectedRow = item->row();
    std::cout << "SimpleTableWidget::handleItemClicked " << item->row() <<  << item->column() << 
              << item->text().toStdString() << std::endl;
    Q_EMIT entryClicked(item->row(), item->column());
}

void SimpleTableWidget::handleColClicked(int column)
{
    Q_EMIT columnHeaderClicked(column);
}

// Full rebuild: every cell gets a new item, and setItem deletes the one it replaces. The selected
// row and the cached cell widths belong to the old content and are reset first. A null table stops
// after that reset and leaves the displayed cells alone.
void SimpleTableWidget::setTable(std::shared_ptr<Table> table, bool rebuildHeaders, bool resizeColumns)
{
    m_selectedRow = -1;
    m_cellWidths.clear();
    m_table = std::move(table);
    if (!m_table) return;
    const int columns = m_table->column_count();
    const int rows = static_cast<int>(std::min<int64_t>(m_table->row_count(), INT32_MAX));
    // With rebuildHeaders false and an equal column count the old header texts stay, so a caller
    // with differently named columns must pass true.
    if (rebuildHeaders || columnCount() != columns) {
        setColumnCount(columns);
        for (int c = 0; c < columns; ++c)
            setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromStdString(m_table->column_name(c))));
    }
    if (rowCount() != rows) setRowCount(rows);
    setUpdatesEnabled(false);
    for (int c = 0; c < columns; ++c) {
        // The rows are those of the table, so the column's own getter needs
        // no further checks.
        const std::shared_ptr<IColumn> column = m_table->column_at(c);
        for (int r = 0; r < rows; ++r) {
            const std::string text = column ? column->getString(static_cast<uint64_t>(r)) : std::string();
            auto* item = new QTableWidgetItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            setItem(r, c, item);
        }
    }
    setUpdatesEnabled(true);
    if (resizeColumns) resizeColumnsToContents();
}

// Copies one table row into the items. The caller must have checked that m_table is set and that
// the row exists in both the table and the widget.
void SimpleTableWidget::writeRow(int row)
{
    const int columns = std::min(m_table->column_count(), columnCount());
    for (int c = 0; c < columns; ++c) {
        const std::shared_ptr<IColumn> column = m_table->column_at(c);
        const std::string text = column ? column->getString(static_cast<uint64_t>(row)) : std::string();
        const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // An existing item is reused, which keeps its flags and formatting; only a cell without an
        // item gets a new read-only one.
        if (QTableWidgetItem* item = this->item(row, c)) {
            item->setText(shown);
            continue;
        }
        auto* item = new QTableWidgetItem(shown);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        setItem(row, c, item);
    }
}

void SimpleTableWidget::setTableRow(int64_t row, bool resizeColumns) { setTableRows({row}, resizeColumns); }

// Incremental form of setTable: writes the appended rows and the listed ones and leaves the others
// untouched. With 10 rows shown, 12 in the table and {3, 3, 11, -1} passed, rows 10 and 11 are
// appended and row 3 is rewritten once.
void SimpleTableWidget::setTableRows(const std::vector<int64_t>& rowsChanged, bool resizeColumns)
{
    if (!m_table) return;
    const int columns = m_table->column_count();
    const int64_t tableRows = m_table->row_count();
    const int shownRows = rowCount();
    const int precision = horizontalHeader()->resizeContentsPrecision();
    const bool partialResize = resizeColumns && precision >= 0 && tableRows > precision;
    // Cases the incremental path can't handle fall back to a full rebuild: other column count,
    // fewer rows, too many rows for an int, or sorting, where a widget row need not match the
    // table row of that number. A resize precision below the row count means Qt measures only part
    // of the rows, so the all-rows maximum below would give other widths.
    if (columns != columnCount() || tableRows < shownRows || tableRows > INT32_MAX || partialResize ||
        isSortingEnabled() || verticalHeader()->hiddenSectionCount() > 0) {
        setTable(m_table, false, resizeColumns);
        return;
    }
    const int rows = static_cast<int>(tableRows);
    // The shown rows to write again, each once.
    std::vector<int> rewritten;
    for (const int64_t row : rowsChanged)
        if (row >= 0 && row < shownRows) rewritten.push_back(static_cast<int>(row));
    std::sort(rewritten.begin(), rewritten.end());
    rewritten.erase(std::unique(rewritten.begin(), rewritten.end()), rewritten.end());
    setUpdatesEnabled(false);
    // The rows have to exist before writeRow can place items in them.
    if (rows > shownRows) setRowCount(rows);
    for (int r = shownRows; r < rows; ++r) writeRow(r);
    for (const int r : rewritten) writeRow(r);
    setUpdatesEnabled(true);
    if (!resizeColumns) return;

    // As resizeColumnsToContents: per column the widest cell (one pixel more
    // with the grid) or the header, within the header's section limits.
    auto hint = [this](int r, int c) { return sizeHintForIndex(model()->index(r, c)).width(); };
    std::vector<int> changed;
    // No usable cache, as after setTable or a font change: every row is measured once. Otherwise
    // only the new and rewritten rows are measured, which keeps small updates of long tables
    // cheap.
    if (m_cellWidths.size() != static_cast<size_t>(columns)) {
        m_cellWidths.assign(static_cast<size_t>(columns), std::vector<int>(static_cast<size_t>(rows), 0));
        for (int r = 0; r < rows; ++r) changed.push_back(r);
    } else {
        for (int r = shownRows; r < rows; ++r) changed.push_back(r);
        changed.insert(changed.end(), rewritten.begin(), rewritten.end());
    }
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < columns; ++c) {
        std::vector<int>& widths = m_cellWidths[static_cast<size_t>(c)];
        widths.resize(static_cast<size_t>(rows), 0);
        for (const int r : changed) widths[static_cast<size_t>(r)] = hint(r, c);
        // A hidden column still had its cell widths measured above, so the cache stays filled for
        // the time it is shown again.
        if (header->isSectionHidden(c)) continue;
        int content = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
        if (showGrid()) ++content;
        const int width = std::clamp(std::max(content, header->sectionSizeHint(c)), header->minimumSectionSize(),
                                     header->maximumSectionSize());
        if (header->sectionSize(c) != width) header->resizeSection(c, width);
    }
}

// Measured widths hold only for the font and style they were taken with. Clearing them makes the
// next resizing setTableRows call measure all rows again.
void SimpleTableWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) m_cellWidths.clear();
    QTableWidget::changeEvent(event);
}

// ---- TableSelectionWidget ---------------------------------------------------------------

TableSelectionWidget::TableSelectionWidget(const QString& title) : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    addColorLabel(QStringLiteral("<font color=blue>") + title + QStringLiteral("</font>"), 0, Qt::AlignCenter);
    m_tableWidget = new SimpleTableWidget;
    addWidget(m_tableWidget, 10);
}

// Only stores the table; the display changes with the next extractTable call.
void TableSelectionWidget::setTable(std::shared_ptr<const Table> table)
{
    m_table = std::move(table);
}

// Finds the record nearest to (x, y) and shows it turned on its side, one row per column with name
// and value. If there is no table, no coordinate column or no record in range, the result table
// has no columns and the display is emptied.
void TableSelectionWidget::extractTable(double x, double y)
{
    auto shown = std::make_shared<Table>("WW", 0);
    const int32_t e = m_table ? m_table->column_index("Easting", -9999) : -9999;
    const int32_t n = m_table ? m_table->column_index("Northing", -9999) : -9999;
    if (m_table && e >= 0 && n >= 0 && m_table->row_count() > 0) {
        // Squared distance, so only records closer than 5000 coordinate units qualify. The strict
        // comparison keeps the first of equally near records and passes over NaN coordinates.
        double best = 25000000.0;
        int64_t nearest = -1;
        for (int64_t r = 0; r < m_table->row_count(); ++r) {
            const double dx = x - m_table->getDouble(r, e);
            const double dy = y - m_table->getDouble(r, n);
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                nearest = r;
            }
        }
        if (nearest >= 0) {
            const int32_t name = shown->column_add("Column", 7);
            const int32_t value = shown->column_add("Value", 7);
            for (int32_t c = 0; c < m_table->column_count(); ++c) {
                const int64_t row = shown->row_count();
                shown->set_row_count(row + 1);
                shown->putString(row, name, m_table->column_name(c));
                shown->putString(row, value, m_table->getString(nearest, c));
            }
        }
    }
    m_tableWidget->setTable(shown, true, true);
}

}  // namespace Tarnwick
