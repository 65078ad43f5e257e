/*
 * Builds the panels of two trace sorters and a trace selector, which all name trace headers by
 * table and column. The shared helpers create a selector preset from the options record, feed it
 * the header dictionary and write its two names back. Each editor builds its panel once;
 * refreshing does nothing until both the panel and a dictionary exist. Applying reads the widgets,
 * so it too returns early without a panel.
 */
#include "qt/Stream/streamitem_ui_sorter.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream_sorter.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/headerselector.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

using namespace StreamPanelParts;

namespace {

// A two-row header selector at `row` of the grid, preferring the names
// stored under the two keys (empty when absent), its changes to the
// editor's `handleHeaders`.
HeaderSelectorWidget_Grid* addSelector(StreamItem_UI* editor, BoxLayoutWidget* panel, GridLayoutWidget* grid, int row,
                                       const QString& tableLabel, const QString& columnLabel,
                                       const std::string& tableKey, const std::string& columnKey)
{
    // The selector takes two grid rows, `row` for the table and the next for the column, so
    // whatever follows must start at row + 2.
    auto* h = new HeaderSelectorWidget_Grid(*grid, row, tableLabel, columnLabel, false);
    h->setParent(panel);
    h->setTable(QString::fromStdString(editor->m_options->value_get(tableKey, "")));
    h->setColumn(QString::fromStdString(editor->m_options->value_get(columnKey, "")));
    // Connected last, so presetting the stored names above does not call handleHeaders while the
    // editor's panel is still being built.
    QObject::connect(h, SIGNAL(changed()), editor, SLOT(handleHeaders()));
    return h;
}

// The keys must be the pair given to addSelector for the same widget, or the choice will not come
// back when the panel is next built.
void storeSelector(const HeaderSelectorWidget_Grid& h, DataStore& o, const std::string& tableKey,
                   const std::string& columnKey)
{
    o.value_set(tableKey, h.tableName().toStdString());
    o.value_set(columnKey, h.columnName().toStdString());
}

// The single-header sorter and the trace selector refresh alike.
void refreshSelector(StreamItem_UI& editor, HeaderSelectorWidget_Grid* h)
{
    // A gather may pass before the panel has been opened, and a panel may be opened before a
    // gather has passed; either way there is nothing to fill yet.
    if (!editor.m_editor || !editor.m_headerDictionary || !h) return;
    h->setHeaderMap(editor.m_headerDictionary);
}

// The lists, not the labels, take the width.
GridLayoutWidget* addGrid(BoxLayoutWidget* panel)
{
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // Column 1 holds the lists. The other columns are given no stretch here, so spare width goes
    // to this one.
    grid->m_layout->setColumnStretch(1, 10);
    return grid;
}

}  // namespace

// The two sorters and the trace selector differ in their keys and rows; the work on the headers
// themselves is done by the helpers above.
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_TraceSelector_Header, Stream_TraceSelector_Header)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_Sorter_SingleHeader, Stream_Sorter_SingleHeader)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_Sorter_TwoHeader, Stream_Sorter_TwoHeader)

// ---- one header ------------------------------------------------------------------------

QWidget* StreamItem_UI_Sorter_SingleHeader::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = addGrid(panel);
    m_header = addSelector(this, panel, grid, 0, "Table", "Column", "Table", "Column");
    panel->addStretch(10);
    // Set once the panel is complete. Until then refreshSelector and applyToItem see no editor and
    // return, so neither meets a half-built panel.
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_Sorter_SingleHeader::refreshFromGather() { refreshSelector(*this, m_header); }

void StreamItem_UI_Sorter_SingleHeader::applyToItem()
{
    // A non-null m_editor implies that m_header is set, which makes the dereference below valid.
    if (!m_editor) return;
    storeSelector(*m_header, *m_options, "Table", "Column");
}

// ---- two headers -----------------------------------------------------------------------

QWidget* StreamItem_UI_Sorter_TwoHeader::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = addGrid(panel);
    // The labels carry a number sign but the keys do not: the choice shown as "Table #1" is stored
    // as "Table1".
    m_header1 = addSelector(this, panel, grid, 0, "Table #1", "Column #1", "Table1", "Column1");
    // Starts at row 2 because the first selector fills rows 0 and 1.
    m_header2 = addSelector(this, panel, grid, 2, "Table #2", "Column #2", "Table2", "Column2");
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_Sorter_TwoHeader::refreshFromGather()
{
    refreshSelector(*this, m_header1);
    refreshSelector(*this, m_header2);
}

void StreamItem_UI_Sorter_TwoHeader::applyToItem()
{
    if (!m_editor) return;
    storeSelector(*m_header1, *m_options, "Table1", "Column1");
    storeSelector(*m_header2, *m_options, "Table2", "Column2");
}

// ---- trace selection -------------------------------------------------------------------

QWidget* StreamItem_UI_TraceSelector_Header::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = addGrid(panel);
    m_header = addSelector(this, panel, grid, 0, "Table", "Column", "Table", "Column");
    // Rows 2 and 3 follow the selector's two rows. The texts "0" and "10000" appear when the
    // record has no such key.
    m_leMinimum = grid->addLabeledLineEdit("Minimum", QString::fromStdString(m_options->value_get("Minimum", "0")), 2,
                                           this, SLOT(handleEditor()));
    m_leMaximum = grid->addLabeledLineEdit(
        "Maximum", QString::fromStdString(m_options->value_get("Maximum", "10000")), 3, this, SLOT(handleEditor()));
    checkNumberOnAccept(m_leMinimum, QStringLiteral("Minimum"), -1e20, 1e20);
    checkNumberOnAccept(m_leMaximum, QStringLiteral("Maximum"), -1e20, 1e20);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_TraceSelector_Header::refreshFromGather() { refreshSelector(*this, m_header); }

void StreamItem_UI_TraceSelector_Header::applyToItem()
{
    // When the panel is not accepted nothing is written, not even the header names, so the record
    // keeps its previous names and range together.
    if (!m_editor || !panelAccepted()) return;
    storeSelector(*m_header, *m_options, "Table", "Column");
    m_options->value_set("Minimum", m_leMinimum->text().toStdString());
    m_options->value_set("Maximum", m_leMaximum->text().toStdString());
}

}  // namespace Tarnwick
