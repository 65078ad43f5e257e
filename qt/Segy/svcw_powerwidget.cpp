/*
 * Compares two seismic volumes by the strength of their traces in a time window. The shared
 * controls and the plot come from the base class; the radio buttons and the reload button all lead
 * to reload_map(), which writes one map into each volume's grid, combines the two into a "ratio"
 * layer, states the average above the plot and draws that layer. The radio state is read afresh on
 * each reload, so no other method has to record the chosen measure.
 */
#include "qt/Segy/svcw_powerwidget.h"

#include "data/Seismic/simplevolume.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"

#include <QHBoxLayout>
#include <QRadioButton>

#include <cmath>

namespace Tarnwick {

SVCW_PowerWidget::SVCW_PowerWidget(std::shared_ptr<SVCW_SharedData> project)
    : SVCW_VolumePairMapWidget(std::move(project))
{
    setObjectName("SVCW_PowerWidget");
    GridLayoutWidget* g = build_controls();
    auto* radios = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    m_radio_power = radios->addRadioButton("Compare stack power", 0, this, SLOT(reload_map()));
    m_radio_amplitude = radios->addRadioButton("Compare stack amplitude", 0, this, SLOT(reload_map()));
    radios->addStretch(10);
    g->addWidget(radios, 4, 1);
    g->addPushButton("Reload plot", 5, 1, this, SLOT(reload_map()));
    add_plot();
    m_plot->m_showTopLabel = true;
    m_plot->placeWidgets();
    m_loading = false;
}

SVCW_PowerWidget::~SVCW_PowerWidget() = default;

void SVCW_PowerWidget::reload_map()
{
    std::shared_ptr<SimpleVolume> v1, v2;
    float start = 0.0f, end = 0.0f;
    if (!begin_map(v1, v2, start, end)) return;
    // The sign of the result chooses the wording and the colour, so only the magnitude is printed:
    // p = -12.5 reads "12.5 percent less power" in red.
    const auto number = [](double p) { return QString::number(std::fabs(p), 'g', 6); };
    if (m_radio_amplitude->isChecked()) {
        v1->amplitude_map(start, end, "amplitude");
        v2->amplitude_map(start, end, "amplitude");
        const double p = v1->compare_maps("amplitude", "ratio", v2->m_grid, "amplitude");
        if (p >= 0.0) label_setText_blue(m_plot->m_topLabel, "Average amplitude percent improvement = " + number(p));
        else label_setText_red(m_plot->m_topLabel, "Average amplitude percent decrease = " + number(p));
    } else {
        // This branch also runs when neither button is checked, so the button is set to match the
        // measure that is computed.
        m_radio_power->setChecked(true);
        v1->energy_map(start, end, "power");
        v2->energy_map(start, end, "power");
        const double p = v1->compare_maps("power", "ratio", v2->m_grid, "power");
        if (p >= 0.0)
            label_setText_blue(m_plot->m_topLabel, "Volume #1 has " + number(p) + " percent more power than volume #2");
        else
            label_setText_red(m_plot->m_topLabel, "Volume #1 has " + number(p) + " percent less power than volume #2");
    }
    if (!v1->m_grid) return;
    draw_map(v1, "ratio");
    if (m_shared->m_polygon) m_plot->addOverlay(std::make_shared<PR_Polygon>(m_shared->m_polygon), 1000);
    m_plot->setScaleMethod_0();
    m_plot->unzoom(false);
}

}  // namespace Tarnwick
