/*
 * Maps the time shift between two volumes: the base class supplies the controls, the volume pair
 * and the time window, and reload_map has the first volume compute the layers before drawing one
 * of them.
 */
#include "qt/Segy/svcw_correlationwidget.h"

#include "data/Seismic/simplevolume.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"

namespace Tarnwick {

SVCW_CorrelationWidget::SVCW_CorrelationWidget(std::shared_ptr<SVCW_SharedData> project)
    : SVCW_VolumePairMapWidget(std::move(project))
{
    setObjectName("SVCW_CorrelationWidget");
    GridLayoutWidget* g = build_controls();
    g->addPushButton("Reload plot", 4, 1, this, SLOT(reload_map()));
    add_plot();
    m_loading = false;
}

SVCW_CorrelationWidget::~SVCW_CorrelationWidget() = default;

void SVCW_CorrelationWidget::reload_map()
{
    std::shared_ptr<SimpleVolume> v1, v2;
    float start = 0.0f, end = 0.0f;
    // A false return means there is nothing to compute, and the slot ends here.
    if (!begin_map(v1, v2, start, end)) return;
    // Must precede draw_map, which receives only the layer's name and not its values.
    v1->time_shift_map(v2, start, end, "shift", "max_corr");
    if (!v1->m_grid) return;
    draw_map(v1, "shift");
    m_plot->m_showTopLabel = true;
    m_plot->placeWidgets();
    label_setText_red(m_plot->m_topLabel, "Relative time shift, in milliseconds, computed using cross correlations ");
    if (m_shared->m_polygon) m_plot->addOverlay(std::make_shared<PR_Polygon>(m_shared->m_polygon), 1000);
    m_plot->setScaleMethod_0();
    m_plot->unzoom(false);
}

}  // namespace Tarnwick
