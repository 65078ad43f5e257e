/*
 * Shows a fixed list of dated program changes under a short note. The constructor creates the
 * table and its two columns, adds the entries through addModification, and hands the table to the
 * table widget once it is filled. The table is shared, so it stays reachable through m_table
 * afterwards.
 */
#include "qt/Shared/velmoramodwidget.h"

#include "data/Shared/table.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"

#include <QVBoxLayout>

namespace Tarnwick {

VelmoraModWidget::VelmoraModWidget() : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    ColorLabel* note = addColorLabel(QString(), 0, Qt::AlignCenter);
    label_setText_blue(note, QStringLiteral("Note - the dates are when the program was modified, not the release date"));
    m_tableWidget = new SimpleTableWidget;
    // The stretch of 10, against 0 for the note, gives the table the spare height.
    addWidget(m_tableWidget, 10);
    m_table = std::make_shared<Table>("mods", 0);
    // The order of these two calls fixes the column numbers: addModification writes the date to
    // column 0 and the text to column 1.
    m_table->column_add("Date modified", ColumnType::Text);
    m_table->column_add("Modification", ColumnType::Text);
    // Entries run from newest to oldest, so a new one goes above this line.
    addModification("March 10, 2022", "Numerous bug fixes in Cardovane connectivity");
    addModification("March 7, 2022", "Added statics computation, datum computation updates to history");
    addModification("Feb 20 - March 5, 2022", "Modifications to the SWI module");
    addModification("Feb 17, 2022", "Trace table SQL editing - for now, added as a flow item");
    addModification("Feb 15, 2022", "SWI - numerous display modifications");
    addModification("Feb 12, 2022", "Horizontal scrolling using hot keys in picker");
    addModification("Feb 12, 2022", "Horizontal scrollbar in picker window");
    addModification("Feb 12, 2022", "Fixed picker window map unzoom issue");
    addModification("Feb 11, 2022", "Color histograms added to most displays");
    addModification("Feb 11, 2022", "Added nonlinear amplitude adjustment module");
    addModification("Feb 11, 2022", "Added amplitude range expansion/compression module");
    addModification("Feb 11, 2022", "Numerous color scale modifications");
    addModification("Feb 11, 2022", "Options to run delay time analysis on either just velocities or delay times");
    addModification("Feb 11, 2022", "Added delay time modeling operations to history");
    addModification("Feb 9, 2022", "Added the ability to import Cardovane data, including seismic");
    addModification("Feb 4, 2022", "Fixed very rare but potentially fatal delay time bug");
    m_tableWidget->setTable(m_table, true, true);
}

// Needs m_table with both columns in place, so it must not be called before the constructor has
// added them.
void VelmoraModWidget::addModification(const char* date, const char* text)
{
    const auto row = static_cast<uint64_t>(m_table->addRow());
    m_table->putString(row, 0, date);
    m_table->putString(row, 1, text);
}

}  // namespace Tarnwick
