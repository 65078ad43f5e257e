/*
 * Draws three cubes of an eikonal solution side by side, cut at the same slice index. The slider
 * position is that index: a move goes through handle_slider to reload_plots, which looks up the
 * picker in the shared state afresh and fills the label and the plots. reload_top fits the slider
 * range to the picker's slice count. All three slots return early when has_result finds nothing to
 * show, and m_busy keeps a range change from drawing.
 */
#include "qt/Velocity/svcw_aip_slicewidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Velocity/actionintegralpicker.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Velocity/svcw_velocityshareddata.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QVBoxLayout>

namespace Tarnwick {

const char* const SVCW_AIP_SliceWidget::kCubes[kPlotCount] = {"Input", "Slowness", "Time"};

SVCW_AIP_SliceWidget::SVCW_AIP_SliceWidget(std::shared_ptr<SVCW_SharedData> project,
                                           std::shared_ptr<SVCW_VelocitySharedData> state)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_project(std::move(project)), m_state(std::move(state))
{
    setObjectName("SVCW_AIP_SliceWidget");
    BoxLayoutWidget* top = addHBoxLayoutWidget(0, 0, 3);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, 0);
    top->addWidget(m_slider, 10);
    connect(m_slider, &QSlider::valueChanged, this, &SVCW_AIP_SliceWidget::handle_slider);
    top->addPushButton("Reload slider", 0, this, SLOT(reload_top()));
    top->addPushButton("Reload plots", 0, this, SLOT(reload_plots()));
    m_label = top->addColorLabel(QString(), 0, Qt::AlignCenter);
    m_label->setMinimumWidth(100);

    BoxLayoutWidget* plots = addHBoxLayoutWidget(10, 0, 3);
    for (auto& plot : m_plots) {
        plot = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
        plot->setScaleMethod_1();
        plots->addWidget(plot, 10);
    }
    m_busy = false;
}

SVCW_AIP_SliceWidget::~SVCW_AIP_SliceWidget() = default;

bool SVCW_AIP_SliceWidget::has_result() const
{
    // The state and picker pointers are tested before the picker is dereferenced, and the cube
    // must have a size above zero in all three directions. The callers rely on this and use the
    // picker without tests of their own.
    if (!m_state || !m_state->m_action_integral_picker) return false;
    const ActionIntegralPicker& picker = *m_state->m_action_integral_picker;
    if (!picker.m_eikonal || picker.m_count < 1) return false;
    const AI_3D_Eikonal& e = *picker.m_eikonal;
    return e.m_n1 > 0 && e.m_n2 > 0 && e.m_n3 > 0;
}

void SVCW_AIP_SliceWidget::reload_top()
{
    if (!has_result()) return;
    m_busy = true;
    // When the new range cuts off the present position, Qt moves the slider and emits
    // valueChanged, which handle_slider drops while m_busy is set. The plots and the label thus
    // stay as they are until the slider moves or the plots are reloaded.
    m_slider->setRange(0, m_state->m_action_integral_picker->m_count);
    m_busy = false;
}

void SVCW_AIP_SliceWidget::handle_slider(int)
{
    if (m_busy || !has_result()) return;
    reload_plots();
}

void SVCW_AIP_SliceWidget::reload_plots()
{
    if (m_busy || !has_result()) return;
    ActionIntegralPicker& picker = *m_state->m_action_integral_picker;
    const int k = m_slider->value();
    // With m_digi 4 and m_time0 100, position 25 reads 25 * 4 + 100 = 200.
    const double time = k * static_cast<double>(picker.m_digi) + picker.m_time0;
    m_label->setText("<font color=blue>" + QString::number(time, 'g', 6) + "</font>");
    for (int p = 0; p < kPlotCount; ++p) {
        // The slice index is clamped to the cube: the slider's last
        // position shows the last slice again.
        const std::shared_ptr<Array_Float_2D> slice = picker.m_eikonal->layer_slice(kCubes[p], k);
        Painter_CompositeWidget* plot = m_plots[p];
        plot->clearPlot();
        plot->setHorizontalAxisTitle("Velocity");
        plot->setVerticalAxisTitle("Eta");
        plot->addRenderable(std::make_shared<PR_Array2D>(slice, picker.m_velocityMin, picker.m_etaMin,
                                                         picker.m_velocityStep, picker.m_etaStep),
                            1000);
        plot->setScaleMethod_1();
        plot->mooz();
    }
}

}  // namespace Tarnwick
