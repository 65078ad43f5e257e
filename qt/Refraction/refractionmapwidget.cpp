#include "qt/Refraction/refractionmapwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Tarnwick {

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
    m_chkShots = options->addCheckBox("Shots", 0, this, SLOT(handleOptions()));
    m_chkStations = options->addCheckBox("Stations", 0, this, SLOT(handleOptions()));
    m_chkShots->setChecked(true);
    m_chkStations->setChecked(true);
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
    if (stations && m_stationLayer->columnsValid()) m_plot->addRenderable(m_stationLayer, 1);
    if (shots && m_shotLayer->columnsValid()) m_plot->addRenderable(m_shotLayer, 2);
    reloadOverlays(false);
    m_plot->refresh();
}

void RefractionMapWidget::reloadOverlays(bool repaint)
{
    m_plot->clearRenderables();
    for (const auto& overlay : m_extraOverlays) m_plot->addOverlay(overlay, 1000);
    if (repaint) m_plot->refresh();
}

void RefractionMapWidget::handleOptions() { reloadPlot(); }

}  // namespace Tarnwick
