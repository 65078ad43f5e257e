/*
 * Shows the active gather reduced to the one frequency under the cursor of a dispersion plot, with
 * each trace shifted by the time a wave of the cursor's phase velocity needs to reach it. Where
 * that velocity fits the data, the wiggles line up across the offsets. Message 7 runs
 * show_frequency, which derives a new display gather from the active one, and message 5 empties
 * the plot. The settings of the second tab are applied to the wiggles at each such rebuild.
 */
#include "qt/SWI/swi_mdi_gather_fv_widget.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/fft_1d.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>

namespace Tarnwick {

SWI_MDI_Gather_FV_Widget::SWI_MDI_Gather_FV_Widget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : m_merge(merge), m_model(model), m_computer(computer), m_wiggles(std::make_shared<PR_Wiggles>())
{
    setObjectName("SWI_MDI_Gather_FV_Widget");
    auto* seismic = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    QLabel* note = seismic->addLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_red(note, "Move the cursor over the dispersion curve plot");
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_plot->placeWidgets();
    seismic->addWidget(m_plot, 10);
    addTab(seismic, "Seismic");
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_options = new GatherDisplayWidget(false, "Shot", "Trace", "Offset");
    m_options->m_wiggleOverlap->setText("1.2");
    if (m_options->m_axisCombo && m_options->m_axisCombo->count() > 1) m_options->m_axisCombo->setCurrentIndex(1);
    options->addWidget(m_options, 0);
    options->addStretch(10);
    Tools_Qt::adjustFontSize(options, -1, true);
    // The options scroll rather than make the tabs taller than the plot.
    addTab(Tools_Qt::scrollable(options), "Display options");
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_Gather_FV_Widget::handle_message);
    // Comes last because it works on m_plot; it also gives the empty plot a vertical range before
    // the first message arrives.
    clear_plot();
}

SWI_MDI_Gather_FV_Widget::~SWI_MDI_Gather_FV_Widget() = default;

void SWI_MDI_Gather_FV_Widget::clear_plot()
{
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_plot->setScaleMethod_2();
    m_plot->m_viewport2D->lockY(200.0, 500.0);
    m_plot->mooz();
}

void SWI_MDI_Gather_FV_Widget::handle_message()
{
    if (!m_model) return;
    switch (m_model->m_message->value_get_int("Message", -999)) {
        case 5:
            clear_plot();
            break;
        case 7:
            // A missing velocity reads as 0, which makes show_frequency return at once and leaves
            // the last display in place.
            if (m_computer && m_computer->computed)
                show_frequency(m_model->m_message->value_get_double("Frequency", 0.0),
                               m_model->m_message->value_get_double("PhaseVelocity", 0.0));
            break;
        default:
            break;
    }
}

void SWI_MDI_Gather_FV_Widget::show_frequency(double frequency, double velocity)
{
    // No shift is defined at a phase velocity of 0.
    if (!m_model || !(velocity != 0.0) || !std::isfinite(velocity)) return;
    const auto active = m_model->m_active_gather;
    if (!active || !active->gather) return;
    const SWI_Settings& settings = SWI_Settings::instance();
    auto gather =
        active->gather->subset("Trace", "Offset", settings.display_offset_min, settings.display_offset_max, true);
    if (!gather) return;
    const int32_t n = gather->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = gather->getTrace(t, false);
        // The filter loop below passes over traces without working samples, so they are prepared
        // here first.
        if (trace && !trace->m_workingSamples) trace->prepareSamples();
    }
    const auto zone = m_model->m_active_taper;
    // The mute has to precede the filter: a single frequency runs along the whole trace, so by
    // then unwanted arrivals would be spread over all times. A velocity of 10 or less leaves out
    // the mute on that side.
    if (m_model->m_taper_enabled && zone) {
        if (zone->velocity1 > 10.0) Tools_Gather::mute_by_offset(gather, zone->velocity1, zone->time1, true);
        if (zone->velocity2 > 10.0) Tools_Gather::mute_by_offset(gather, zone->velocity2, zone->time2, false);
        Tools_Gather::smooth_traces(gather, 4);
    }
    const int32_t offset = gather->headerIndexAdd("Trace", "Offset", 6);
    // Adding 0.5 before the cast rounds to the nearest grid frequency: 12.3 Hz with a step of 0.5
    // gives 24.6 + 0.5 = 25.1, so bin 25. A step of 0 selects bin 0 instead of dividing by zero.
    const int bin = settings.frequency_step > 0.0 ? static_cast<int>(frequency / settings.frequency_step + 0.5) : 0;
    FFT_1D fft;
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = gather->getTrace(t, false);
        if (!trace || !trace->m_workingSamples) continue;
        if (!fft.compute(trace->m_workingSamples, 1)) continue;
        fft.keep_bin(bin);
        fft.inverse(trace->m_workingSamples);
        // The travel time offset / velocity is taken off in milliseconds: an offset of 100 m at
        // 500 m/s gives -200.
        trace->addTimeShift(static_cast<float>(trace->getHeader(offset) * -1000.0 / velocity));
    }
    m_options->setTraceTable(gather);
    // The same renderable serves every call, so it takes the new gather first and the display
    // options after it.
    m_wiggles->setGather(gather);
    m_options->applyToDisplay(m_wiggles);
    m_plot->m_plot->clearRenderables();
    m_plot->addRenderable(m_wiggles, 0);
    m_plot->setScaleMethod_2();
    m_plot->mooz();
}

}  // namespace Tarnwick
