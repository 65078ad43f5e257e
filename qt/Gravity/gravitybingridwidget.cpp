/*
 * Drives a map through a chain of three reload steps: filling the binning list leads to the grid
 * list, and that to the plot. A change can enter the chain at the step it concerns: a new binning
 * choice refills the grids, while a new grid or a ticked box only redraws. Signals of the shared
 * project enter it too, so a polygon finished here is handed to the project and not drawn
 * directly. Each redraw builds the plot again from the current widget states.
 */
#include "qt/Gravity/gravitybingridwidget.h"

#include "data/Gravity/gravity.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/Gravity/gravityimportwidget.h"
#include "qt/Gravity/pr_gravitygrid.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

namespace Tarnwick {

GravityBinGridWidget::GravityBinGridWidget(std::shared_ptr<GravityProject> project)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_project(std::move(project))
{
    resources_init();
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addLabel(QStringLiteral("Bin:"), 0, Qt::AlignCenter);
    // Wired to the grid list and not to the plot, because the grid names belong to the chosen
    // binning; reloadComboGrid ends in reloadPlot anyway.
    m_comboBin = row->addComboStringList(3, this, SLOT(reloadComboGrid()));
    m_comboGrid = row->addComboStringList(10, this, SLOT(reloadPlot()));
    row->addToolButton(resources_reloadIcon(), QStringLiteral("Reload combo"), 0, this,
                       SLOT(reloadComboBin()));
    m_cbShots = row->addCheckBox(QStringLiteral("Sht"), 0, this, SLOT(reloadPlot()));
    m_cbStations = row->addCheckBox(QStringLiteral("Rec"), 0, this, SLOT(reloadPlot()));
    Tools_Qt::adjustFontSize(row, -1, true);
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 0, 4);
    addWidget(m_plot, 10);

    // Made once and kept as members, since reloadPlot attaches the same two handlers again after
    // each clearing.
    m_moveHandler = std::make_shared<MouseMoveUIH>();
    m_polyHandler = std::make_shared<PolyLineUIH>();
    connect(m_moveHandler.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_polyHandler.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handlePolyLine(UIH*)));
    connect(m_project.get(), SIGNAL(polygon_changed()), this, SLOT(reloadPlot()));
    connect(m_project.get(), SIGNAL(merge_changed()), this, SLOT(reloadPlot()));
    connect(m_project.get(), SIGNAL(bin_changed()), this, SLOT(reloadComboBin()));
    m_comboBin->setStrings(Tools_Qt::toStringList(m_project->binnedData_names()));
    reloadComboGrid();
}

GravityBinGridWidget::~GravityBinGridWidget() = default;

void GravityBinGridWidget::handleMouseMove(UIH*) {}

// The argument can be ignored: m_polyHandler is the one handler connected to this slot.
void GravityBinGridWidget::handlePolyLine(UIH*) { gravity_polygonFinished(*m_polyHandler, *m_project); }

void GravityBinGridWidget::reloadComboBin()
{
    m_comboBin->setStrings(Tools_Qt::toStringList(m_project->binnedData_names()));
    reloadComboGrid();
}

void GravityBinGridWidget::reloadComboGrid()
{
    if (m_comboBin->count() < 1) return;
    const auto binning = m_project->binnedData_get(m_comboBin->currentText().toStdString());
    // A binning name that the project doesn't resolve empties the grid list, and the redraw still
    // follows, so no grid of the former binning stays on the map.
    m_comboGrid->setStrings(binning ? Tools_Qt::toStringList(binning->grid_list()) : QStringList());
    reloadPlot();
}

void GravityBinGridWidget::reloadPlot()
{
    m_plot->resetUIHs();
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    const std::string binName = m_comboBin->currentText().toStdString();
    // Returning before the addUIH calls leaves the poly-line handler unattached as long as no
    // binning is chosen.
    if (binName.empty()) {
        m_plot->mooz();
        return;
    }
    const auto binning = m_project->binnedData_get(binName);
    const std::string gridName = m_comboGrid->currentText().toStdString();
    // Only the grid layer depends on this test; with a binning but no grid name, the locations and
    // the polygon are still drawn.
    if (binning && !gridName.empty()) {
        auto layer = std::make_shared<PR_GravityGrid>();
        layer->m_grid = binning->grid_open(gridName);
        m_plot->addRenderable(layer, 1);
    }
    m_plot->addUIH(m_moveHandler);
    m_plot->addUIH(m_polyHandler);
    gravity_addMergeLocations(m_plot, *m_project, m_cbShots->isChecked(), m_cbStations->isChecked());
    // Comes last because it also zooms, and the extent has to take in the layers added above.
    gravity_addPolygonAndZoom(m_plot, *m_project);
}

}  // namespace Tarnwick
