/*
 * Puts a column chooser and a plot side by side in a splitter and draws the chosen column as
 * coloured symbols over two axis columns. loadPlot reads the chooser, gets the merge's tables from
 * tableSides, lays a model's columns from modelColumns over a small copy, and adds one layer from
 * colorSymbols per table. The static helpers keep no state, so the column difference tab builds
 * its own plot with them. loadPlot uses m_columns, m_leSymbolSize, m_chkDecimate and m_plot
 * without null checks, so the constructor must have set them all before it runs.
 */
#include "qt/Database/geometrywidget_crossplot.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tarnwick {

GeometryWidget_Crossplot::GeometryWidget_Crossplot(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal), m_merge(merge)
{
    setObjectName(QStringLiteral("GeometryWidget_Crossplot"));
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_columns = new Model_ColumnWidget(merge, QStringLiteral("Select columns"), true);
    left->addWidget(m_columns, 0);
    // The map view first: the colour column over Easting and Northing.
    if (m_columns->m_listX) m_columns->m_listX->selectText(QString::fromLatin1(Hdr::Easting));
    if (m_columns->m_listY) m_columns->m_listY->selectText(QString::fromLatin1(Hdr::Northing));
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 2, 2);
    // The slot is connected before m_plot exists, so nothing in the rest of the constructor may
    // trigger loadPlot.
    m_leSymbolSize = grid->addLabeledLineEdit(QStringLiteral("Symbol size"), QStringLiteral("3"), 0, this,
                                              SLOT(loadPlot()));
    m_chkDecimate = grid->addCheckBox(QStringLiteral("Auto decimate"), 1, 1);
    m_chkDecimate->setChecked(true);
    // clicked is emitted for the user's clicks and not for setChecked, so ticking the box in code
    // does not load a plot.
    connect(m_chkDecimate, &QCheckBox::clicked, this, &GeometryWidget_Crossplot::loadPlot);
    left->addPushButton(QStringLiteral("Reload plot"), 0, this, SLOT(loadPlot()));
    left->addStretch(10);
    Tools_Qt::adjustFontSize(left, -1, true);
    addWidget(left);

    // This must follow addWidget(left), because addMapPlot sets stretch factors by position and
    // expects the panel at 0 and the plot at 1.
    m_plot = addMapPlot(*this);
}

GeometryWidget_Crossplot::~GeometryWidget_Crossplot() { m_merge.reset(); }

// A null result and a table without the wanted name mean the same to callers, which then keep the
// merge's own column. They test the pointer first and column_exists next.
std::shared_ptr<Table> GeometryWidget_Crossplot::modelColumns(const RootPath& modelFolder,
                                                              const std::string& tableFolder,
                                                              const std::string& tableName,
                                                              const std::vector<std::string>& names)
{
    // An empty model folder names nothing, so the table manager is never
    // made on a folder it would create.
    const RootPath folder = modelFolder.child(tableFolder);
    if (!VelmoraFileSystem::instance().dir_exists(folder)) return nullptr;
    TableFileManager manager(folder, tableName);
    return manager.column_list(names);
}

Painter_CompositeWidget* GeometryWidget_Crossplot::addMapPlot(QSplitter& splitter)
{
    auto* plot = new Painter_CompositeWidget(nullptr, false, true, 1, 4);
    plot->setScaleMethod_0();
    splitter.addWidget(plot);
    // Extra width goes to index 1, the plot, while index 0 has no stretch. The splitter owns the
    // plot once it is added, so the returned pointer must not be deleted by the caller.
    splitter.setStretchFactor(0, 0);
    splitter.setStretchFactor(1, 10);
    return plot;
}

std::vector<GeometryWidget_Crossplot::TableSide> GeometryWidget_Crossplot::tableSides(Program_Merge& merge,
                                                                                    bool useShot, bool useStation)
{
    // Both entries are returned even when unused or when the merge has no such table, so callers
    // must test use and table before reading a side.
    return {{useShot, "ShotID", "ShotTable", "Shot", merge.shot_table()},
            {useStation, "StationID", "StationTable", "Station", merge.station_table()}};
}

std::shared_ptr<PR_Table> GeometryWidget_Crossplot::colorSymbols(const std::shared_ptr<const Table>& table,
                                                                 const std::string& xColumn,
                                                                 const std::string& yColumn,
                                                                 const std::string& colorColumn, bool thinOut,
                                                                 int symbolSize)
{
    // Each call makes a new renderable, so the shot and station layers can share one plot with
    // separate tables and settings.
    auto renderable = std::make_shared<PR_Table>(table);
    renderable->m_colorByColumn = true;
    renderable->m_thinOut = thinOut;
    renderable->m_xColumn = xColumn;
    renderable->m_yColumn = yColumn;
    renderable->m_colorColumn = colorColumn;
    renderable->m_symbolSize = symbolSize;
    return renderable;
}

void GeometryWidget_Crossplot::loadPlot()
{
    // Every load adds its layers anew, so the old ones go first or they would pile up under the
    // new.
    m_plot->m_plot->clearRenderables();
    const std::string X = m_columns->m_listX ? m_columns->m_listX->currentText().toStdString() : Hdr::Easting;
    const std::string Y = m_columns->m_listY ? m_columns->m_listY->currentText().toStdString() : Hdr::Northing;
    const std::string V = m_columns->m_listColumn->currentText().toStdString();
    const RootPath P = m_columns->m_modelPath;
    const int choice = m_columns->m_cmbTables->currentIndex();
    const int symbolSize = Tools_Qt::readIntClamped(m_leSymbolSize, 3, 3, 21);

    // Table choice 0 takes both sides, 1 only shots and 2 only stations. With no choice (-1)
    // neither side is used and the loop adds no layer.
    for (const TableSide& side : tableSides(*m_merge, choice == 0 || choice == 1, choice == 0 || choice == 2)) {
        if (!side.use || !side.table) continue;
        // The side's ID column comes along from the merge only. The loop below replaces X, Y and V
        // but never the ID, and it matches no rows by ID, so a model's rows are expected in the
        // merge's order.
        const std::vector<std::string> names = {side.id, X, Y, V};
        // The model's columns take the place of the merge's in a copy of the
        // few columns drawn.
        std::shared_ptr<const Table> T = side.table->subset(names);
        if (const auto M = modelColumns(P, side.folder, side.name, names)) {
            const std::shared_ptr<Table> mixed = T->buffer();
            for (const std::string& name : {X, Y, V})
                if (M->column_exists(name)) mixed->column_append(M->column(name));
            T = mixed;
        }
        m_plot->m_plot->addRenderable(colorSymbols(T, X, Y, V, m_chkDecimate->isChecked(), symbolSize), 0);
    }
    // Only this exact pair in this order counts as a map and gets the method addMapPlot starts
    // with. Northing on X with Easting on Y takes method 1. It is set on every load because the
    // previous one may have chosen the other.
    if (X == Hdr::Easting && Y == Hdr::Northing) m_plot->setScaleMethod_0();
    else m_plot->setScaleMethod_1();
    // The axis lines stand outside the loop, so they are added once per load, even when neither
    // side gave a layer.
    m_plot->addRenderable(std::make_shared<PR_AxisLines>(true, true), 0);
    m_plot->setHorizontalAxisTitle(QString::fromStdString(X));
    m_plot->setVerticalAxisTitle(QString::fromStdString(Y));
    m_plot->setColorBarTitle(QString::fromStdString(V));
    m_plot->mooz();
}

}  // namespace Tarnwick
