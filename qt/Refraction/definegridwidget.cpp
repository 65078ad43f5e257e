/*
 * Lets the user fit a rotated grid over a survey by typing an angle and cell size or by dragging a
 * line on the map. Both routes end in `reloadPlot`, which reads the two text fields, recomputes
 * the grid extents and fills the map again. A drag therefore writes its angle into the field
 * first, and the fields remain the only place where the grid's settings are held.
 */
#include "qt/Refraction/definegridwidget.h"

#include "data/Shared/gridextents.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace Tarnwick {

namespace {
constexpr double kPi = 3.1415926;
}

DefineGridWidget::DefineGridWidget(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations)
    : QSplitter(Qt::Horizontal), m_shots(shots), m_stations(stations)
{
    setObjectName("DefineGridWidget");
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_leAngle = grid->addLabeledLineEdit("Grid angle (degrees)", "0", 0, this, SLOT(reloadPlot()));
    m_leCellSize = grid->addLabeledLineEdit("Cell size", "100", 1, this, SLOT(reloadPlot()));
    m_leNodes1 = grid->addLabeledLineEdit("Nodes along axis 1", "", 2);
    m_leNodes2 = grid->addLabeledLineEdit("Nodes along axis 2", "", 3);
    m_leNodes1->setReadOnly(true);
    m_leNodes2->setReadOnly(true);
    panel->addStretch(10);
    addWidget(panel);

    m_plot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_plot->setScaleMethod_0();
    addWidget(m_plot);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    // Held as `PR_Table` until table, colour and symbol size are set, because the members are
    // typed as the base `PRInterface`.
    auto shotLayer = std::make_shared<PR_Table>();
    auto stationLayer = std::make_shared<PR_Table>();
    if (m_shots) shotLayer->setTable(m_shots);
    if (m_stations) stationLayer->setTable(m_stations);
    shotLayer->m_color = QColor(200, 0, 0);
    stationLayer->m_color = QColor(0, 0, 200);
    shotLayer->m_symbolSize = 5;
    m_shotLayer = shotLayer;
    m_stationLayer = stationLayer;
    m_outline = std::make_shared<PR_GridExtents>();
    m_outline->m_extents = std::make_shared<GridExtents>();
    m_lineDragUIH = std::make_shared<LineDragUIH>();
    connect(m_lineDragUIH.get(), &UIH::userEvent, this, &DefineGridWidget::handleLineDrag);
    // Comes last because it uses the outline, both layers and the drag handler.
    reloadPlot();
}

DefineGridWidget::~DefineGridWidget() = default;

void DefineGridWidget::reloadPlot()
{
    // The same layers and handler are added again below on every reload, so the plot is cleared of
    // them first.
    m_plot->m_plot->clearRenderables();
    m_plot->resetUIHs();
    const double cell = Tools_Qt::readDoubleClamped(m_leCellSize, 100.0, 2.0, 2000.0);
    const double angle = Tools_Qt::readDoubleClamped(m_leAngle, 0.0, -1000.0, 1000.0);
    m_outline->m_color = QColor(255, 0, 0);
    GridExtents& extents = *m_outline->m_extents;
    // One extents object serves all reloads and is shared with the outline, so the previous grid
    // is dropped before the new angle, spacing and tables go in. The angle is passed in radians:
    // 90 degrees becomes 1.5707963.
    extents.reset();
    extents.set_angle(angle * kPi / 180.0);
    extents.set_node_spacing(cell);
    extents.add_table(m_shots);
    extents.add_table(m_stations);
    extents.set_cell_size(cell, cell);
    m_leNodes1->setText(QString::number(extents.countI()));
    m_leNodes2->setText(QString::number(extents.countC()));
    m_plot->addRenderable(m_outline, 0);
    m_plot->addRenderable(m_shotLayer, 0);
    m_plot->addRenderable(m_stationLayer, 0);
    m_plot->mooz();
    m_plot->addUIH(m_lineDragUIH);
}

void DefineGridWidget::handleLineDrag(UIH*)
{
    const LineDragUIH& h = *m_lineDragUIH;
    // Steps of a drag still under way and plain clicks are ignored, so the grid is recomputed
    // once, at the end.
    if (h.Dragging || h.Click) return;
    // Horizontal and vertical screen travel are summed: 2 and 2 give 4 and are ignored, 3 and 2
    // give 5 and count.
    if (std::abs(h.m_endScreenX - h.m_startScreenX) + std::abs(h.m_endScreenY - h.m_startScreenY) < 5) return;
    // The direction of the drag matters: from (0, 0) to (100, 100) gives 45 degrees, the reverse
    // gives -135.
    const double angle = std::atan2(h.m_endWorldY - h.m_startWorldY, h.m_endWorldX - h.m_startWorldX) * 180.0 / kPi;
    // Six significant digits are kept, so 123.456789 is used as 123.457.
    m_leAngle->setText(QString::number(angle, 'g', 6));
    reloadPlot();
}

}  // namespace Tarnwick
