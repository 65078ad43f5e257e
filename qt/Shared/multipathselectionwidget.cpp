/*
 * Shows a list of folders with the disk space behind them and lets the user edit the list. m_paths
 * is the master copy: a change goes into it first, then reloadTable() builds a new table with one
 * row per path in list order, and the button edits finish with changed(). Row n is filled from
 * m_paths[n], which is how selectedPaths() gets from selected rows back to folders. Space, checks
 * and timings come from the VelmoraFileSystem singleton, volume details from QStorageInfo.
 */
#include "qt/Shared/multipathselectionwidget.h"

#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/widgetdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

VelmoraFileSystem& files() { return VelmoraFileSystem::instance(); }

// This is 1024 cubed, so the "GB" columns count binary gigabytes: a disk of 1,000,000,000,000
// bytes shows as 931.
constexpr int64_t kBytesPerGiB = 1073741824;

}  // namespace

MultiPathSelectionWidget::MultiPathSelectionWidget(const QString& title, bool editable, bool brief)
    : GroupBoxLayoutWidget(title, new QVBoxLayout, 3, 3), m_brief(brief)
{
    newTable();
    // In a list that is not editable the three button members stay null, so code that uses them
    // must test them.
    if (editable) {
        BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
        m_btnAdd = row->addPushButton(QStringLiteral("Add path"), 0, this, SLOT(addPath()));
        m_btnRemoveAll = row->addPushButton(QStringLiteral("Remove all"), 0, this, SLOT(removeAllPaths()));
        m_btnRemoveSelected =
            row->addPushButton(QStringLiteral("Remove selected"), 0, this, SLOT(removeSelectedPaths()));
        row->addPushButton(QStringLiteral("Reload"), 0, this, SLOT(reloadTable()));
        row->addPushButton(QStringLiteral("I/O test (slow!)"), 0, this, SLOT(reload_table_speed_test()));
        row->addStretch(10);
    }
    // Needed in both forms, and before the first reloadTable(), because show() dereferences it.
    m_tableWidget = new SimpleTableWidget;
    addWidget(m_tableWidget, 10);
    reloadTable();
}

// Builds a fresh table instead of emptying the old one, so the timing columns of an I/O test
// disappear with the next reload. The volume columns are reset to -1 first, and in the brief form
// they keep that value as the mark of an absent column.
void MultiPathSelectionWidget::newTable()
{
    m_table = std::make_shared<Table>("Disk", 0);
    m_colPath = m_table->column_add("Path", ColumnType::Text);
    m_colTotal = m_table->column_add("Total size (GB)", ColumnType::Text);
    m_colFree = m_table->column_add("Free space (GB)", ColumnType::Text);
    m_colDevice = m_colType = m_colName = m_colPermissions = m_colStatus = -1;
    if (m_brief) return;
    m_colDevice = m_table->column_add("FileSystem Device", ColumnType::Text);
    m_colType = m_table->column_add("FileSystem Type", ColumnType::Text);
    m_colName = m_table->column_add("FileSystem Name", ColumnType::Text);
    m_colPermissions = m_table->column_add("Permissions", ColumnType::Text);
    m_colStatus = m_table->column_add("Status", ColumnType::Text);
}

void MultiPathSelectionWidget::fillRow(uint64_t row, const std::string& path)
{
    // Every cell of the row is written, so that none shows a column's filler.
    for (int32_t c = 0; c < m_table->column_count(); ++c) m_table->putString(row, c, "");
    m_table->putString(row, m_colPath, path);
    int64_t total = 0, available = 0;
    const RootPath folder = VelmoraAppData::root_path_of(path);
    // When the space cannot be read, the row keeps its path and "Error?" and the other cells stay
    // blank, the status included.
    if (!files().disk_space(folder, total, available)) {
        m_table->putString(row, m_colTotal, "Error?");
        return;
    }
    // Integer division drops the fraction, so anything below one unit shows as 0.
    m_table->putString(row, m_colTotal, int_to_text_grouped(total / kBytesPerGiB));
    m_table->putString(row, m_colFree, int_to_text_grouped(available / kBytesPerGiB));
    // The column indices used below are -1 in the brief form, so this return must stay ahead of
    // them.
    if (m_brief) return;
    const QStorageInfo storage(QString::fromStdString(path));
    m_table->putString(row, m_colDevice, storage.device().toStdString());
    m_table->putString(row, m_colType, storage.fileSystemType().toStdString());
    m_table->putString(row, m_colName, storage.name().toStdString());
    // The I/O test compares this text with "OK" before it replaces the status.
    m_table->putString(row, m_colStatus, files().check_path(folder));
    m_table->putString(row, m_colPermissions, files().permissions_text(folder));
}

// Hides QWidget::show() inside this class: it hands m_table to the view and does not make the
// widget visible. The selection modes are set again after each new table, so that clicks pick
// whole rows and add to the selection.
void MultiPathSelectionWidget::show()
{
    m_tableWidget->setTable(m_table, true, true);
    m_tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableWidget->setSelectionMode(QAbstractItemView::MultiSelection);
}

void MultiPathSelectionWidget::reloadTable()
{
    newTable();
    for (const std::string& path : m_paths) fillRow(static_cast<uint64_t>(m_table->addRow()), path);
    show();
}

// Asks for a file size, then measures the folders one after another within this slot. The view
// gets the new table only after the last folder is done.
void MultiPathSelectionWidget::reload_table_speed_test()
{
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* size = grid->addLabeledLineEdit(QStringLiteral("File size (GB)"), QStringLiteral("5"), 0);
    // The range of 1 to 100 keeps the later cast to int free of overflow.
    checkCountOnAccept(size, QStringLiteral("File size (GB)"), 1, 100);
    WidgetDialog dialog(this, QStringLiteral("IO test"), grid, true);
    dialog.exec();
    if (!dialog.m_accepted) {
        // Cancelling still refreshes the space figures and removes the timing columns of an
        // earlier test.
        reloadTable();
        return;
    }
    const int gigabytes = static_cast<int>(acceptedCount(size));
    newTable();
    // These indices are local because the columns belong to this one table; fillRow() blanks them
    // through column_count() before the times go in.
    const int32_t creation = m_table->column_add("Creation time (ms)", ColumnType::Text);
    const int32_t write = m_table->column_add("Random write (us)", ColumnType::Text);
    const int32_t read = m_table->column_add("Random read (us)", ColumnType::Text);
    setCursor(Qt::WaitCursor);
    // One row per path, in the list's order, as the plain table has them:
    // the selection names rows of the list. A folder that could not be
    // measured says why in place of its times.
    for (const std::string& path : m_paths) {
        const auto row = static_cast<uint64_t>(m_table->addRow());
        fillRow(row, path);
        int64_t creationMs = 0, readUs = 0, writeUs = 0;
        const std::string refused =
            files().speed_test(VelmoraAppData::root_path_of(path), gigabytes, creationMs, readUs, writeUs);
        // An empty text means that the folder was measured; otherwise the reason takes the place
        // of the creation time and the read and write cells stay blank.
        if (!refused.empty()) {
            m_table->putString(row, creation, "Not measured: " + refused);
            // The brief form has no status column, and a status other than "OK" is kept because it
            // already reports a problem of its own.
            if (m_colStatus >= 0 && m_table->getString(row, m_colStatus) == "OK")
                m_table->putString(row, m_colStatus, "I/O test failed");
            continue;
        }
        m_table->putString(row, creation, int_to_text_grouped(creationMs));
        m_table->putString(row, write, int_to_text_grouped(writeUs));
        m_table->putString(row, read, int_to_text_grouped(readUs));
    }
    show();
    unsetCursor();
}

// Takes the list as given. The checks of folderRefusal() are made in addPath() only, so a caller
// is responsible for duplicates and nested folders.
void MultiPathSelectionWidget::setPaths(const std::vector<std::string>& paths)
{
    m_paths = paths;
    reloadTable();
}

std::vector<std::string> MultiPathSelectionWidget::selectedPaths() const
{
    std::vector<std::string> out;
    // An item view has no selection model until it has been given a model.
    if (!m_tableWidget->selectionModel()) return out;
    for (const QModelIndex& index : m_tableWidget->selectionModel()->selectedRows()) {
        const int row = index.row();
        // Rows outside the list are skipped, so a view that is out of step with m_paths cannot
        // cause a read past its end.
        if (row >= 0 && row < static_cast<int>(m_paths.size())) out.push_back(m_paths[static_cast<size_t>(row)]);
    }
    return out;
}

namespace {

// A folder as the list compares it: the file layer's resolved name (links
// resolved) where it exists, else its cleaned absolute path.
QString comparedFolder(const QString& folder)
{
    const RootPath resolved = files().resolved_path(VelmoraAppData::root_path_of(folder.toStdString()));
    return resolved.valid() ? QString::fromStdString(resolved.text())
                            : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Whether `inner` is `outer` or lies below it, by whole path components.
bool folderWithin(const QString& inner, const QString& outer)
{
    if (inner == outer) return true;
    // The closing slash makes the match stop at a component: "/data10" does not start with
    // "/data1/", while "/data1/a" does. A root such as "/" already ends in one, and a second slash
    // would match nothing.
    const QString base = outer.endsWith('/') ? outer : outer + '/';
    return inner.startsWith(base);
}

}  // namespace

// Compares resolved names but words the message with the folders as given, so the user recognises
// them. The first conflict in list order is the one reported.
QString MultiPathSelectionWidget::folderRefusal(const QString& folder) const
{
    const QString added = comparedFolder(folder);
    for (const std::string& path : m_paths) {
        const QString listed = QString::fromStdString(path);
        const QString other = comparedFolder(listed);
        // One folder holding another would show every merge of the inner
        // one twice, or put a data root's folders into another's merges.
        if (added == other) return QStringLiteral("\"%1\" is already listed as \"%2\".").arg(folder, listed);
        // Equal folders must be handled before this, since folderWithin() is also true for them.
        // With "/data" listed, "/data/a" is refused here, and "/" would be refused by the next
        // test.
        if (folderWithin(added, other))
            return QStringLiteral("\"%1\" lies inside \"%2\", which is listed already.").arg(folder, listed);
        if (folderWithin(other, added))
            return QStringLiteral("\"%1\" holds \"%2\", which is listed already.").arg(folder, listed);
    }
    return QString();
}

void MultiPathSelectionWidget::addPath()
{
    const QString folder = Tools_Path::getPath(QStringLiteral("Binary path"));
    // An empty result, or one as short as "/" or "C:", ends the action without a message.
    if (folder.size() <= 2) return;
    const QString why = folderRefusal(folder);
    if (!why.isEmpty()) {
        std::cout << "MultiPathSelectionWidget::addPath() refused: " << why.toStdString() << std::endl;
        AskUser::instance().message(this, QStringLiteral("Folder not added"), why);
        return;
    }
    // The folder is stored as picked, not in its resolved form.
    m_paths.push_back(folder.toStdString());
    reloadTable();
    Q_EMIT changed();
}

// Emits changed() even when the list was already empty, unlike removeSelectedPaths(), which does
// nothing without a selection.
void MultiPathSelectionWidget::removeAllPaths()
{
    m_paths.clear();
    reloadTable();
    Q_EMIT changed();
}

void MultiPathSelectionWidget::removeSelectedPaths()
{
    const std::vector<std::string> selected = selectedPaths();
    if (selected.empty()) return;
    for (const std::string& s : selected) std::cout << "MultiPathSelectionWidget::removeSelectedPaths() del " << s << std::endl;
    std::vector<std::string> kept;
    for (const std::string& p : m_paths) {
        // Matching is by text and not by row, so each entry equal to a selected one goes. The rest
        // keep their order.
        if (std::find(selected.begin(), selected.end(), p) != selected.end()) continue;
        std::cout << "MultiPathSelectionWidget::removeSelectedPaths() keep " << p << std::endl;
        kept.push_back(p);
    }
    m_paths = kept;
    reloadTable();
    Q_EMIT changed();
}

}  // namespace Tarnwick
