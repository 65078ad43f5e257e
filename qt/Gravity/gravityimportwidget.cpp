/*
 * Maps a chosen imported table as points coloured by value, and holds the drawing and polygon
 * helpers that the binned grid view calls as well. The helpers keep no state: they work on the
 * plot, handler and project passed in. A redraw clears the plot, attaches the handlers, adds the
 * table and leaves the rest to the helpers. A finished polygon goes to the project, and the redraw
 * comes back through the project's signal.
 */
#include "qt/Gravity/gravityimportwidget.h"

#include "data/Gravity/gravity.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {


// Builds a new layer at each call, so the same table can be shown on several plots with no layer
// shared between them. The table needs columns named Easting and Northing.
std::shared_ptr<PR_Table> locationPoints(const std::shared_ptr<const Table>& table)
{
    auto points = std::make_shared<PR_Table>();
    points->setTable(table);
    points->m_xColumn = "Easting";
    points->m_yColumn = "Northing";
    points->m_colorByColumn = false;
    points->m_color = QColor(0, 0, 0, 255);
    points->m_symbolSize = 3;
    return points;
}

}  // namespace

// Only adds layers and removes none, so the caller has to clear the plot first or the points pile
// up with each redraw.
void gravity_addMergeLocations(Painter_CompositeWidget* plot, GravityProject& project, bool shots, bool stations)
{
    if (!project.m_merge) return;
    if (shots) plot->addRenderable(locationPoints(project.m_merge->shot_table()), 1);
    if (stations) plot->addRenderable(locationPoints(project.m_merge->station_table()), 1);
}

// Call this after the data layers are in place, as the zoom is worked out from what the plot holds
// at that moment.
void gravity_addPolygonAndZoom(Painter_CompositeWidget* plot, GravityProject& project)
{
    plot->addOverlay(std::make_shared<PR_Polygon>(project.polygon_get()), 0);
    plot->setScaleMethod_0();
    plot->mooz();
}

void gravity_polygonFinished(PolyLineUIH& handler, GravityProject& project)
{
    // The handler also reports while points are still being picked; those events must not end the
    // line.
    if (handler.Picking) return;
    // The polygon is fetched before the reset, which discards the picked points. The reset comes
    // before the size test, so a line of two points is dropped and doesn't linger in the handler.
    const auto polygon = handler.polygon();
    handler.reset();
    if (polygon->pointCount() >= 3)
        saveLanded(nullptr, QStringLiteral("Polygon not saved"), QStringLiteral("polygon"), project.polygon_path(), project.polygon_set(polygon));
}

// Leaves the table list empty: it is filled by reloadCombo, which runs on the reload button or
// when the project reports changed imports.
GravityImportWidget::GravityImportWidget(std::shared_ptr<GravityProject> project)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_project(std::move(project))
{
    resources_init();
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    m_comboAscii = row->addComboStringList(10, this, SLOT(reloadPlot()));
    row->addToolButton(resources_reloadIcon(), QStringLiteral("Reload combo"), 0, this,
                       SLOT(reloadCombo()));
    m_cbShots = row->addCheckBox(QStringLiteral("Sht"), 0, this, SLOT(reloadPlot()));
    m_cbStations = row->addCheckBox(QStringLiteral("Rec"), 0, this, SLOT(reloadPlot()));
    m_lePointSize = row->addLineEdit(QStringLiteral("5"), 0, this, SLOT(reloadPlot()));
    Tools_Qt::adjustFontSize(row, -1, true);
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 0, 4);
    addWidget(m_plot, 10);

    m_moveHandler = std::make_shared<MouseMoveUIH>();
    m_polyHandler = std::make_shared<PolyLineUIH>();
    connect(m_moveHandler.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_polyHandler.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handlePolyLine(UIH*)));
    // handlePolyLine doesn't redraw by itself, so this connection is what brings a newly drawn
    // polygon onto the map.
    connect(m_project.get(), SIGNAL(polygon_changed()), this, SLOT(reloadPlot()));
    connect(m_project.get(), SIGNAL(merge_changed()), this, SLOT(reloadPlot()));
    connect(m_project.get(), SIGNAL(ascii_changed()), this, SLOT(reloadCombo()));
}

GravityImportWidget::~GravityImportWidget() = default;

void GravityImportWidget::reloadCombo()
{
    m_comboAscii->setStrings(Tools_Qt::toStringList(m_project->imported_list()));
    // The refill may have changed the selected name, so the plot is drawn again from whatever is
    // now current.
    reloadPlot();
}

void GravityImportWidget::reloadPlot()
{
    m_plot->resetUIHs();
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    const std::string name = m_comboAscii->currentText().toStdString();
    // With no table chosen the handlers stay unattached and neither locations nor polygon are
    // drawn.
    if (name.empty()) {
        m_plot->mooz();
        return;
    }
    m_plot->addUIH(m_moveHandler);
    m_plot->addUIH(m_polyHandler);
    auto points = std::make_shared<PR_Table>();
    points->setTable(m_project->imported_get(name));
    points->m_xColumn = "Easting";
    points->m_yColumn = "Northing";
    points->m_colorColumn = "Value";
    points->m_colorByColumn = true;
    // The size is typed freely, so it is held between 1 and 25: an entry of 40 is drawn as 25.
    points->m_symbolSize = Tools_Qt::readIntClamped(m_lePointSize, 3, 1, 25);
    m_plot->addRenderable(points, 1);
    gravity_addMergeLocations(m_plot, *m_project, m_cbShots->isChecked(), m_cbStations->isChecked());
    gravity_addPolygonAndZoom(m_plot, *m_project);
}

void GravityImportWidget::handleMouseMove(UIH*) {}

void GravityImportWidget::handlePolyLine(UIH*) { gravity_polygonFinished(*m_polyHandler, *m_project); }

}  // namespace Tarnwick
