#include "qt/Refraction/refractionmapwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {
const QString kDefineLine = QStringLiteral("Define line");
}

RefractionMapWidget::RefractionMapWidget(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<Model_Base>& model, bool /*tabsOnly*/,
                                         const std::string& gatherType)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_project(merge), m_model(model), m_gatherType(gatherType)
{
    setObjectName("RefractionMapWidget");
    m_tabs = new QTabWidget;
    addWidget(m_tabs, 10);
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_tabs->addTab(m_plot, "Map");
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* actionRow = options->addHBoxLayoutWidget(0, 0, 3);
    actionRow->addLabel("Mouse action:", 0);
    m_mouseCombo = actionRow->addComboStringList(10);
    m_mouseCombo->setStrings({gatherType == "Shot" ? QStringLiteral("Select shot") : QStringLiteral("Select station"),
                              QStringLiteral("Define polygon"), kDefineLine});
    connect(m_mouseCombo, &ComboStringList::currentChanged, this, &RefractionMapWidget::handleMouseCombo);
    m_chkShots = options->addCheckBox("Shots", 0, this, SLOT(handleOptions()));
    m_chkStations = options->addCheckBox("Stations", 0, this, SLOT(handleOptions()));
    m_chkShots->setChecked(true);
    m_chkStations->setChecked(true);
    m_chkMouseMotion = options->addCheckBox("Display mouse motion on map", 0, this, SLOT(handleOptions()));
    options->addStretch(10);
    m_tabs->addTab(options, "Options");

    m_shotLayer = std::make_shared<PR_Table>();
    m_stationLayer = std::make_shared<PR_Table>();
    m_shotLayer->m_color = QColor(200, 0, 0);
    m_stationLayer->m_color = QColor(0, 0, 200);
    m_shotLayer->m_symbolSize = 7;
    m_stationLayer->m_symbolSize = 5;
    if (m_project) {
        m_shotLayer->setTable(m_project->shot_table());
        m_stationLayer->setTable(m_project->station_table());
    }
    m_line = std::make_shared<Line>(0.0, 0.0, 0.0, 0.0);
    m_lineDragUIH = std::make_shared<LineDragUIH>();
    connect(m_lineDragUIH.get(), &UIH::userEvent, this, &RefractionMapWidget::handleLineDrag);
    resetHandlers();

    m_plot->setScaleMethod_0();
    reloadPlot();
    m_plot->mooz();
}

RefractionMapWidget::~RefractionMapWidget() = default;

void RefractionMapWidget::addExtraOverlay(const std::shared_ptr<PRInterface>& overlay)
{
    if (overlay) m_extraOverlays.push_back(overlay);
}

void RefractionMapWidget::addExtraHandler(const std::shared_ptr<UIH>& handler)
{
    if (!handler) return;
    m_extraHandlers.push_back(handler);
    m_plot->addUIH(handler);
}

void RefractionMapWidget::reloadPlot()
{
    m_plot->m_plot->clearRenderables();
    // The point kind of the gather type is always drawn.
    const bool shots = m_chkShots->isChecked() || m_gatherType == "Shot";
    const bool stations = m_chkStations->isChecked() || m_gatherType == "Station";
    // In the overlay layer the tables draw how far their points were moved.
    m_shotLayer->m_showMoves = m_stationLayer->m_showMoves = m_chkMouseMotion->isChecked();
    if (stations && m_stationLayer->columnsValid()) m_plot->addRenderable(m_stationLayer, 1);
    if (shots && m_shotLayer->columnsValid()) m_plot->addRenderable(m_shotLayer, 2);
    reloadOverlays(false);
    m_plot->refresh();
}

void RefractionMapWidget::reloadOverlays(bool repaint)
{
    m_plot->clearRenderables();
    for (const auto& overlay : m_extraOverlays) m_plot->addOverlay(overlay, 1000);
    addPolygonOverlay();
    addTableOverlays();
    if (repaint) m_plot->refresh();
}

void RefractionMapWidget::addPolygonOverlay()
{
    if (!m_project || !m_project->polygon_valid()) return;
    m_plot->addOverlay(std::make_shared<PR_Polygon>(m_project->polygon()), 0);
}

void RefractionMapWidget::addTableOverlays()
{
    if (!m_chkMouseMotion->isChecked()) return;
    if (m_chkStations->isChecked() && m_stationLayer->columnsValid()) m_plot->addOverlay(m_stationLayer, 0);
    if (m_chkShots->isChecked() && m_shotLayer->columnsValid()) m_plot->addOverlay(m_shotLayer, 0);
}

void RefractionMapWidget::lockDefineLineMode()
{
    m_mouseCombo->setCurrentIndex(2);
    m_mouseCombo->setEnabled(false);
    resetHandlers();
}

void RefractionMapWidget::setLoadGatherOnClick(bool load, bool flag)
{
    m_loadGatherOnClick = load;
    m_gatherFlag = flag;
}

void RefractionMapWidget::resetHandlers()
{
    m_plot->resetUIHs();
    for (const auto& handler : m_extraHandlers) m_plot->addUIH(handler);
    m_lineDragUIH->reset();
    if (m_mouseCombo->currentText() == kDefineLine) m_plot->addUIH(m_lineDragUIH);
}

void RefractionMapWidget::handleOptions() { reloadPlot(); }

void RefractionMapWidget::handleMouseCombo() { resetHandlers(); }

void RefractionMapWidget::handleLineDrag(UIH*)
{
    // Only a finished drag of 12 pixels or more defines a line.
    if (m_lineDragUIH->Dragging || m_lineDragUIH->Click) return;
    m_line = m_lineDragUIH->segment();
    Q_EMIT lineDefined();
}

}  // namespace Tarnwick
