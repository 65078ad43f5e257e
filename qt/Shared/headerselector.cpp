/*
 * Lets a panel name one trace header by table and column, and pick a named set of options stored
 * as a file in a folder. The grid selector keeps preferred names beside two editable lists;
 * setHeaderMap() fills the lists and selects the earlier choice again, and a table change refills
 * the columns before changed() goes out. The options row keeps the picked file in m_currentFile
 * and its record in m_options; handleCombo() sets both from the list, and save() writes the one to
 * the other.
 */
#include "qt/Shared/headerselector.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace Tarnwick {

namespace {


// The list's text when it has items and the text at least 2 characters,
// else the preferred one.
QString chosen(const ComboStringList* list, const QString& preferred)
{
    // A single character counts as no choice: with items in the list, "X" gives the preferred name
    // while "XY" gives "XY".
    const QString text = list->currentText();
    return list->count() > 0 && text.size() >= 2 ? text : preferred;
}

}  // namespace

// ============================================================================
// HeaderSelectorWidget_Grid
// ============================================================================

HeaderSelectorWidget_Grid::HeaderSelectorWidget_Grid(GridLayoutHelpers& grid, int row, const QString& tableLabel,
                                                     const QString& columnLabel, bool sameRow, bool plainLabels)
    : m_sameRow(sameRow), m_tableLabelText(tableLabel), m_columnLabelText(columnLabel)
{
    auto label = [&](const QString& text, int r) {
        ColorLabel* l = plainLabels ? grid.addColorLabel(text, r, 0, Qt::AlignLeft | Qt::AlignVCenter)
                                    : grid.addLabelLeft(text, r, 0);
        label_setText_black(l, text);
        return l;
    };
    m_tableLabel = label(tableLabel, row);
    m_tables = grid.addComboStringList(row, 1, this, SLOT(handleTable()));
    // With sameRow no column label is made and m_columnLabel stays null, which setInUse() has to
    // allow for.
    if (sameRow) {
        m_columns = grid.addComboStringList(row, 2, this, SLOT(handleColumn()));
    } else {
        m_columnLabel = label(columnLabel, row + 1);
        m_columns = grid.addComboStringList(row + 1, 1, this, SLOT(handleColumn()));
    }
    m_tables->setEditable(true);
    m_columns->setEditable(true);
}

void HeaderSelectorWidget_Grid::setHeaderMap(std::shared_ptr<GatherDictionary> map)
{
    // Both names are taken before the lists are refilled, since setStrings() replaces the entries
    // they are read from. While the lists are still empty, they are the names given to setTable()
    // and setColumn().
    const QString column = chosen(m_columns, m_prefColumn);
    const QString table = chosen(m_tables, m_prefTable);
    m_map = std::move(map);
    // A null map ends here: m_map is cleared, but the lists keep their entries.
    if (!m_map) return;
    m_mapSet = true;
    m_tables->setStrings(Tools_Qt::toStringList(m_map->tableNames()));
    if (!table.isEmpty()) m_tables->selectText(table);
    // The columns depend on the table, so the table has to be selected before its column names are
    // looked up.
    m_columns->setStrings(Tools_Qt::toStringList(m_map->columnNames(m_tables->currentText().toStdString())));
    if (!column.isEmpty()) m_columns->selectText(column);
}

void HeaderSelectorWidget_Grid::setTable(const QString& table)
{
    m_prefTable = table;
    // Until a header source is set the lists are empty; their edit fields
    // show the preferred names.
    if (!m_mapSet) {
        if (m_tables->count() == 0) m_tables->setEditText(table);
        return;
    }
    m_tables->selectText(table);
    // The columns have to follow the new table; a column already shown is kept if that table has
    // it too.
    reloadColumn();
}

void HeaderSelectorWidget_Grid::setColumn(const QString& column)
{
    m_prefColumn = column;
    if (m_mapSet)
        m_columns->selectText(column);
    else if (m_columns->count() == 0)
        m_columns->setEditText(column);
}

QString HeaderSelectorWidget_Grid::tableName() const { return chosen(m_tables, m_prefTable); }

QString HeaderSelectorWidget_Grid::columnName() const { return chosen(m_columns, m_prefColumn); }

void HeaderSelectorWidget_Grid::setInUse(bool inUse)
{
    m_tables->setEnabled(inUse);
    m_columns->setEnabled(inUse);
    const QString notInUse = QStringLiteral("Not in use");
    auto show = [&](ColorLabel* label, const QString& text) {
        if (!label) return;
        if (inUse)
            label_setText_black(label, text);
        else
            label_setText_red(label, notInUse);
    };
    show(m_tableLabel, m_tableLabelText);
    show(m_columnLabel, m_columnLabelText);
}

void HeaderSelectorWidget_Grid::reloadColumn()
{
    // The shown column is read before setStrings() replaces the list, and is selected again only
    // if the map has it under the new table. Going from a table with columns AA and BB to one with
    // BB and CC selects BB again, but not AA.
    const QString column = m_columns->currentText();
    if (!m_map) return;
    const std::string table = m_tables->currentText().toStdString();
    m_columns->setStrings(Tools_Qt::toStringList(m_map->columnNames(table)));
    if (!column.isEmpty() && m_map->exists(table, column.toStdString())) m_columns->selectText(column);
}

void HeaderSelectorWidget_Grid::handleTable()
{
    // Refilled first, so that a listener of changed() already finds the new table's columns in the
    // list.
    reloadColumn();
    Q_EMIT changed();
}

void HeaderSelectorWidget_Grid::handleColumn() { Q_EMIT changed(); }

// ============================================================================
// GuiOptionsSelectionWidget
// ============================================================================

GuiOptionsSelectionWidget::GuiOptionsSelectionWidget(const RootPath& folder)
    : BoxLayoutWidget(new QHBoxLayout, 3, 3), m_folder(folder)
{
    resources_init();
    addLabel(QStringLiteral("Options"));
    m_list = addComboStringList(10, this, SLOT(handleCombo()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload options"), 0, this,
                  SLOT(reloadList()));
    addToolButton(QIcon(QStringLiteral(":Images/1.png")), QStringLiteral("New options"), 0, this, SLOT(newOptions()));
    addPushButton(QStringLiteral("Save"), 0, this, SLOT(save()));
    reloadList();
    // reloadList() sets the names without reading a record itself, so this loads the record of the
    // name shown, if there is one.
    handleCombo();
}

void GuiOptionsSelectionWidget::handleCombo()
{
    const std::string name = m_list->currentText().toStdString();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Cleared first, so that an empty name or a missing file leaves nothing of the earlier choice
    // behind. For a missing file m_currentFile still names it, and save() then writes a new record
    // there.
    m_options = nullptr;
    m_currentFile = RootPath();
    if (!name.empty()) {
        const RootPath file = m_folder.child(name);
        m_currentFile = file;
        if (fs.file_exists(file)) m_options = fs.dataStore_read(file);
    }
    Q_EMIT changed();
}

void GuiOptionsSelectionWidget::reloadList()
{
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(m_folder, "", names);
    // Sorted by byte value, so "Beta" comes before "alpha".
    std::sort(names.begin(), names.end());
    m_list->setStrings(Tools_Qt::toStringList(names));
    Q_EMIT changed();
}

bool GuiOptionsSelectionWidget::createOptions(const QString& name)
{
    if (name.size() <= 1) return false;
    // The name becomes a file of the options folder.
    if (!path_name_valid(name.toStdString())) {
        AskUser::instance().message(this, QStringLiteral("Cannot save options"),
                                    Tools_Qt::nameRefusal(QStringLiteral("Options name"), name.toStdString()));
        return false;
    }
    const RootPath file = m_folder.child(name.toStdString());
    m_currentFile = file;
    // The record in hand is stored under the new name, so a new set starts with the values of the
    // current one; without a current record it starts empty.
    if (!m_options) m_options = std::make_shared<DataStore>();
    userSaveLanded(this, file, VelmoraFileSystem::instance().dataStore_save(file, m_options));
    reloadList();
    m_list->selectText(name);
    Q_EMIT changed();
    return true;
}

void GuiOptionsSelectionWidget::newOptions()
{
    bool ok = false;
    const QString name =
        AskUser::instance().text(this, QStringLiteral("New options file"), QStringLiteral("Options name"), QString(), &ok);
    if (ok) createOptions(name);
}

void GuiOptionsSelectionWidget::save()
{
    // Goes out before the write, so that a directly connected listener can still put its values
    // into a loaded m_options and have them saved.
    Q_EMIT saveOptions();
    // No set chosen yet: there is no file to write.
    if (m_list->currentText().isEmpty()) return;
    if (!m_options) m_options = std::make_shared<DataStore>();
    userSaveLanded(this, m_currentFile, VelmoraFileSystem::instance().dataStore_save(m_currentFile, m_options));
}

}  // namespace Tarnwick
