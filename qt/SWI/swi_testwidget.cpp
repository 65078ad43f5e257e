/*
 * Takes one shot from a map through grouping, a processing flow and an offset window to a pair of
 * dispersion images. handleMapClicked starts the chain, and the stages keep their results in
 * members, so a later change can restart partway: a new flow runs again from m_grouped_gather, a
 * new offset window cuts m_processed_gather again. compute_dispersion works on the filtered gather
 * and so has to come after that cut. m_busy keeps the map and the navigation from answering each
 * other, and m_reset_zoom tells the main gather plot whether to fit its view again.
 */
#include "qt/SWI/swi_testwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

constexpr const char* kHandleStyle = "QSplitter::handle{background: teal;}";

Painter_CompositeWidget* makePlot()
{
    auto* plot = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
    plot->setMinimumSize(300, 200);
    return plot;
}

}  // namespace

SWI_TestWidget::SWI_TestWidget(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal), m_merge(merge)
{
    setStyleSheet(kHandleStyle);
    // One computer per image: each has its own image_fv, which the loop in compute_dispersion
    // draws in the plot paired with it.
    m_computer = std::make_shared<SWI_DispersionCurveComputer>();
    m_computer_statics = std::make_shared<SWI_DispersionCurveComputer>();
    m_main_wiggles = std::make_shared<PR_Wiggles>();
    m_filtered_wiggles = std::make_shared<PR_Wiggles>();

    m_left_tabs = new QTabWidget;
    // This call makes m_navigation, m_shot_id and m_map, on which the slots rely and which the end
    // of this constructor needs, so it cannot move below them.
    m_left_tabs->addTab(build_map_tab(), "Map");

    m_grouping = new GatherGroupingWidget;
    connect(m_grouping, SIGNAL(changed()), this, SLOT(handleGrouping()));
    connect(m_grouping, SIGNAL(pleaseMoveToNextGather()), this, SLOT(handleNextGatherRequest()));
    connect(m_grouping, SIGNAL(pleaseMoveToPriorGather()), this, SLOT(handlePriorGatherRequest()));
    m_left_tabs->addTab(m_grouping, "Grouping");

    m_flow = new StreamEditorWidget;
    if (m_merge) {
        m_flow->m_sharedData->setMerge(m_merge);
        // The flow is opened before its changed() is connected, so loading it does not set off
        // handleStream, which would reach for plots that are not made yet.
        const RootPath path = m_merge->path_streamFile("SWI_Test");
        if (path.valid()) m_flow->openPath(path);
    }
    connect(m_flow, SIGNAL(changed()), this, SLOT(handleStream()));
    m_left_tabs->addTab(m_flow, "Flow");

    m_display = new GatherDisplayWidget(true, QStringLiteral("Shot"));
    connect(m_display, SIGNAL(changed()), this, SLOT(handleDisplay()));
    m_left_tabs->addTab(m_display, "Display");

    m_left_tabs->addTab(build_dispersion_tab(), "Dispersion");
    addWidget(m_left_tabs);

    auto* gathers = new QSplitter(Qt::Vertical);
    gathers->setStyleSheet(kHandleStyle);
    m_main_plot = makePlot();
    m_main_plot->m_colorArray->setThreeColors(101, QColor(128, 128, 128), QColor(178, 178, 178),
                                              QColor(222, 222, 222));
    m_filtered_plot = makePlot();
    m_filtered_plot->m_colorArray->setThreeColors(101, QColor(128, 128, 128), QColor(178, 178, 178),
                                                  QColor(222, 222, 222));
    gathers->addWidget(m_main_plot);
    gathers->addWidget(m_filtered_plot);
    addWidget(gathers);
    // Queued: the map is redrawn after the gather plot has finished painting.
    connect(
        m_main_plot, &Painter_CompositeWidget::justPainted, this,
        [this](Painter_CompositeWidget* sender) { handleJustPainted(sender); }, Qt::QueuedConnection);

    auto* images = new QSplitter(Qt::Vertical);
    images->setStyleSheet(kHandleStyle);
    m_dispersion_plot = makePlot();
    m_dispersion_plot_statics = makePlot();
    for (Painter_CompositeWidget* plot : {m_dispersion_plot, m_dispersion_plot_statics}) {
        plot->setHorizontalAxisTitle("Frequency");
        plot->setVerticalAxisTitle("Phase velocity");
        images->addWidget(plot);
    }
    addWidget(images);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 6);

    m_navigation->setGatherKind(QStringLiteral("Shot"));
    // Cleared last: handleNavChanged, handleMapClicked and compute_dispersion return while m_busy
    // is set, and they need the widgets made above.
    m_busy = false;
}

SWI_TestWidget::~SWI_TestWidget() = default;

QWidget* SWI_TestWidget::build_map_tab()
{
    auto* tab = new QSplitter(Qt::Vertical);
    tab->setStyleSheet(kHandleStyle);
    auto* top = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_navigation = new GatherNavigationWidget(m_merge, QStringLiteral("Shot"));
    connect(m_navigation, SIGNAL(changed(int64_t)), this, SLOT(handleNavChanged(int64_t)));
    top->addWidget(m_navigation, 10);
    BoxLayoutWidget* row = top->addHBoxLayoutWidget(0);
    row->addLabel("Shot ID", 0);
    m_shot_id = row->addLineEdit("1000", 1, this, SLOT(load_shot()));
    row->addPushButton("Load", 0, this, SLOT(load_shot()));
    row->addPushButton("Prior", 0, this, SLOT(prior_shot()));
    row->addPushButton("Next", 0, this, SLOT(next_shot()));
    tab->addWidget(top);

    m_map = new RefractionMapWidget(m_merge, nullptr, true, "Shot");
    m_map->setLoadGatherOnClick(true, true);
    connect(m_map, SIGNAL(mapClicked()), this, SLOT(handleMapClicked()));
    tab->addWidget(m_map);
    tab->setStretchFactor(0, 0);
    tab->setStretchFactor(1, 10);
    return tab;
}

QWidget* SWI_TestWidget::build_dispersion_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* range = tab->addGridLayoutGroupBox("Dispersion", 0);
    m_velocity_low = range->addLabeledLineEdit("Minimum velocity (m/s)", "100", 0, this, SLOT(compute_dispersion()));
    m_velocity_high = range->addLabeledLineEdit("Maximum velocity (m/s)", "1500", 1, this, SLOT(compute_dispersion()));
    m_frequency_max = range->addLabeledLineEdit("Maximum frequency (Hz)", "30", 2, this, SLOT(compute_dispersion()));
    m_per_trace_window = range->addCheckBox("Velocity window per trace", 3, 1, this, SLOT(compute_dispersion()));

    GridLayoutGroupBox* offsets = tab->addGridLayoutGroupBox("Offset window", 0);
    m_offset_min = offsets->addLabeledLineEdit("Minimum offset (m)", "0", 0);
    m_offset_max = offsets->addLabeledLineEdit("Maximum offset (m)", "1000", 1);
    // A new window cuts the gather again before the images follow.
    for (QLineEdit* edit : {m_offset_min, m_offset_max}) {
        // Qt runs slots in the order they were connected. compute_dispersion takes its traces from
        // m_filtered_gather, so if it ran first it would still be held to the old window: after 0
        // to 500 m is widened to 0 to 1000 m, it would find no trace beyond 500 m.
        connect(edit, SIGNAL(returnPressed()), this, SLOT(create_filtered_gather()));
        connect(edit, SIGNAL(returnPressed()), this, SLOT(compute_dispersion()));
    }
    m_whole_spread = offsets->addCheckBox("Whole spread", 2, 1, this, SLOT(compute_dispersion()));
    m_lower_side = offsets->addCheckBox("Lower side", 3, 1, this, SLOT(compute_dispersion()));
    m_upper_side = offsets->addCheckBox("Upper side", 4, 1, this, SLOT(compute_dispersion()));
    for (QCheckBox* box : {m_whole_spread, m_lower_side, m_upper_side}) box->setChecked(true);

    GridLayoutGroupBox* statics = tab->addGridLayoutGroupBox("Elevation statics", 0);
    m_elevation_statics = statics->addCheckBox("Apply to the second image", 0, 1, this, SLOT(compute_dispersion()));
    m_replacement_velocity =
        statics->addLabeledLineEdit("Replacement velocity (m/s)", "5000", 1, this, SLOT(compute_dispersion()));

    GridLayoutGroupBox* synthetic = tab->addGridLayoutGroupBox("Synthetic event", 0);
    m_synthetic = synthetic->addCheckBox("Replace traces by a synthetic event", 0, 1, this, SLOT(handle_synth()));
    m_synthetic_velocity = synthetic->addLabeledLineEdit("Velocity (m/s)", "3000", 1, this, SLOT(handle_synth()));
    m_synthetic_frequency = synthetic->addLabeledLineEdit("Frequency (Hz)", "10", 2, this, SLOT(handle_synth()));

    tab->addPushButton("Compute dispersion", 0, this, SLOT(compute_dispersion()));
    tab->addStretch(10);
    return tab;
}

// ---- choosing a shot -----------------------------------------------------------------------

void SWI_TestWidget::move_to(int id)
{
    {
        // The map's signals are blocked during the move so that mapClicked cannot load the shot as
        // well; the direct call below loads it once.
        const QSignalBlocker blocker(m_map);
        m_map->moveToID(id);
    }
    handleMapClicked();
}

void SWI_TestWidget::load_shot() { move_to(Tools_Qt::readIntClamped(m_shot_id, 1000, 0, 10000000)); }

// The step is by ID, not by place in a list: from 1000 it asks for 1001, whether or not such a
// shot exists. It counts from the map's selection, not from the text field.
void SWI_TestWidget::next_shot() { move_to(m_map->ClickSelectedID + 1); }

void SWI_TestWidget::prior_shot() { move_to(m_map->ClickSelectedID - 1); }

// The whole chain runs again, since the synthetic samples must be in place before the gather is
// copied for grouping.
void SWI_TestWidget::handle_synth() { handleMapClicked(); }

void SWI_TestWidget::handleJustPainted(Painter_CompositeWidget*) { m_map->repaintBase(); }

void SWI_TestWidget::handleNavChanged(int64_t id)
{
    if (m_busy) return;
    // The map's first mode selects its own kind of gather, the one the
    // navigation lists; its second draws a polygon and would ignore the move.
    {
        const QSignalBlocker blocker(m_map->m_mouseCombo);
        m_map->m_mouseCombo->setCurrentIndex(0);
    }
    // The blocker above covers just the combo box. The map's own signals stay live here, unlike in
    // move_to, so a mapClicked from this move still starts handleMapClicked.
    m_map->moveToID(static_cast<int>(id));
}

void SWI_TestWidget::handleMapClicked()
{
    if (m_busy) return;
    // selectID below can make the navigation emit changed(), which would move the map and lead
    // back here. While m_busy is set handleNavChanged returns at once, which breaks the circle.
    m_busy = true;
    m_reset_zoom = true;
    m_map_gather = m_map->currentGather();
    Tools_Gather::flag_dead_traces(m_map_gather);
    if (m_synthetic->isChecked()) make_synthetic();
    if (m_map->m_selectionMade) {
        m_navigation->selectID(m_map->ClickSelectedID);
        m_shot_id->setText(QString::number(m_map->ClickSelectedID));
    }
    // Must be cleared before compute_dispersion, which returns while m_busy is set.
    m_busy = false;
    handleNewInputGatherOrModelChanged();
    compute_dispersion();
}

// Stores the event in the traces of the map's gather, keeping the sample count and interval of
// each. The gather is copied for grouping afterwards, so the event passes through grouping and
// flow like recorded data. Traces without samples are left alone.
void SWI_TestWidget::make_synthetic()
{
    if (!m_map_gather) return;
    const double f = Tools_Qt::readDoubleClamped(m_synthetic_frequency, 10.0, 1.0, 100.0);
    const double v = Tools_Qt::readDoubleClamped(m_synthetic_velocity, 3000.0, 10.0, 20000.0);
    Gather_Iterator it(m_map_gather);
    while (it.next()) {
        const std::shared_ptr<Trace>& trace = it.m_trace;
        if (!trace || !trace->m_samples) continue;
        const int64_t n = static_cast<int64_t>(trace->m_samples->length);
        auto samples = std::make_shared<Array_Float_1D>(n);
        const double dt = trace->m_sampleInterval;
        for (int64_t i = 0; i < n; ++i) {
            // tau is the time from the event's arrival in seconds; the terms in the bracket are in
            // ms. At v = 3000 an offset of 300 arrives at 100 ms, so with dt = 2 sample 50 has tau
            // 0, u 0 and the peak value 1000.
            const double tau = (1000.0 * it.m_offset / v - static_cast<double>(i) * dt) / 1000.0;
            // This is the Ricker wavelet, the constant being close to pi squared. It changes sign
            // at u = 0.5, which for f = 10 lies about 22.5 ms either side of the peak.
            const double u = 9.86902225 * f * f * tau * tau;
            samples->m_data[i] = static_cast<float>((1.0 - 2.0 * u) * 1000.0 * std::exp(-u));
        }
        trace->storeWorkingSamples(samples);
    }
}

// ---- grouping and the flow -----------------------------------------------------------------

void SWI_TestWidget::handleNewInputGatherOrModelChanged()
{
    m_input_gather.reset();
    if (!m_map_gather) return;
    // Grouping is given a copy, not the gather the map handed out. Offsets are computed before
    // setTraceTable, so they are there when grouping starts. The result comes back through the
    // grouping's changed() signal, which is connected to handleGrouping.
    m_input_gather = m_map_gather->copy();
    Tools_Gather::computeOffsetAndAzimuth_all(m_input_gather, false);
    m_grouping->m_autoHeader = true;
    m_grouping->setTraceTable(m_input_gather);
}

void SWI_TestWidget::handleGrouping()
{
    m_grouped_gather = m_grouping->groupedGather();
    m_reset_zoom = true;
    processGather();
}

void SWI_TestWidget::handleStream()
{
    // Unlike a new grouping, a flow edit keeps the current view, so its effect shows at the same
    // zoom unless m_reset_zoom_once asks for a fit.
    m_reset_zoom = false;
    processGather();
}

void SWI_TestWidget::handleNextGatherRequest() {}

void SWI_TestWidget::handlePriorGatherRequest() {}

void SWI_TestWidget::processGather()
{
    m_processed_gather.reset();
    if (m_grouped_gather) {
        // Each run starts from a copy of m_grouped_gather, not from the previous result, so flow
        // edits do not pile up.
        m_processed_gather = m_flow->m_sequence->processGather(m_grouped_gather->copy());
        m_flow->showRunTime();
    }
    if (m_processed_gather) {
        m_processed_gather->windowedNoise(300.0f);
        m_processed_gather->applyPolarity();
        // The display settings get the new gather before the plots load, because prepare_wiggles
        // applies those settings to the wiggles.
        m_display->setTraceTable(m_processed_gather);
        load_main_gather_plot();
        create_filtered_gather();
        return;
    }
    m_map->m_extraOverlays.clear();
    m_main_plot->clearPlot();
    m_main_plot->mooz();
}

void SWI_TestWidget::create_filtered_gather()
{
    m_filtered_gather.reset();
    if (m_processed_gather) {
        const double lo = Tools_Qt::readDoubleClamped(m_offset_min, 0.0, 0.0, 100000.0);
        const double hi = Tools_Qt::readDoubleClamped(m_offset_max, 0.0, 0.0, 100000.0);
        // Cuts from m_processed_gather, not from the last cut, so that a narrowed window can be
        // widened again.
        m_filtered_gather = m_processed_gather->subset("Trace", "Offset", lo, hi, true);
    }
    load_filtered_gather_plot();
}

// ---- gather plots --------------------------------------------------------------------------

void SWI_TestWidget::prepare_wiggles(const std::shared_ptr<PR_Wiggles>& wiggles,
                                     const std::shared_ptr<Gather>& gather)
{
    wiggles->setGather(gather);
    // The band limits are read from the dispersion tab at each call, so a new value shows once the
    // plots are loaded again. With limits of 100 and 1500 m/s, the band at offset 300 m runs from
    // 200 to 3000 ms.
    wiggles->m_velocityBand = true;
    // The band runs from 1000 offset / v_hi to 1000 offset / v_lo ms.
    wiggles->m_bandSlowVelocity = Tools_Qt::readDoubleClamped(m_velocity_low, 1000.0, 10.0, 100000.0);
    wiggles->m_bandFastVelocity = Tools_Qt::readDoubleClamped(m_velocity_high, 1000.0, 10.0, 100000.0);
    // Runs before the two flags below are set, so they override whatever the display settings
    // chose.
    m_display->applyToDisplay(wiggles);
    // Neither a highlighted current trace nor picks alone mean anything here.
    wiggles->m_highlightCurrent = false;
    wiggles->m_picksOnly = false;
}

void SWI_TestWidget::load_main_gather_plot()
{
    m_map->m_extraOverlays.clear();
    m_main_plot->clearPlot();
    if (!m_processed_gather) {
        m_main_plot->mooz();
        return;
    }
    prepare_wiggles(m_main_wiggles, m_processed_gather);
    m_main_plot->addRenderable(m_main_wiggles, 0);
    // m_reset_zoom stays set until handleStream clears it, while m_reset_zoom_once serves for a
    // single fit. With neither set, the plot is redrawn without a new fit.
    if (m_reset_zoom || m_reset_zoom_once) {
        m_main_plot->setScaleMethod_2();
        m_main_plot->mooz();
        m_reset_zoom_once = false;
    } else {
        m_main_plot->refresh();
    }
}

void SWI_TestWidget::load_filtered_gather_plot()
{
    m_filtered_plot->clearPlot();
    if (!m_filtered_gather || m_filtered_gather->traceCount() == 0) {
        m_filtered_plot->mooz();
        m_map->repaintBase();
        return;
    }
    prepare_wiggles(m_filtered_wiggles, m_filtered_gather);
    m_filtered_plot->addRenderable(m_filtered_wiggles, 0);
    m_filtered_plot->setScaleMethod_2();
    m_filtered_plot->mooz();
    // The overlay is given the same gather as the plot, so the lines on the map belong to the
    // traces that passed the offset window.
    auto spider = std::make_shared<PR_GatherSpider>();
    spider->m_gather = m_filtered_gather;
    spider->m_showSpiderLines = true;
    m_map->addExtraOverlay(spider);
    m_map->reloadOverlays(true);
}

void SWI_TestWidget::load_all_gather_plots()
{
    // The order matters: load_main_gather_plot clears the map's extra overlays, and
    // load_filtered_gather_plot then adds the spider again.
    load_main_gather_plot();
    load_filtered_gather_plot();
}

void SWI_TestWidget::handleDisplay() { load_all_gather_plots(); }

// ---- dispersion ----------------------------------------------------------------------------

void SWI_TestWidget::compute_dispersion()
{
    if (m_busy || !m_filtered_gather) return;
    const double lo = Tools_Qt::readDoubleClamped(m_offset_min, 0.0, 0.0, 100000.0);
    const double hi = Tools_Qt::readDoubleClamped(m_offset_max, 0.0, 0.0, 100000.0);
    std::shared_ptr<Gather> working = m_filtered_gather->subset("Trace", "Offset", lo, hi, true);
    // While the whole spread is checked, the two side boxes have no effect.
    if (!m_whole_spread->isChecked())
        working = working->subsetSpreadSide(m_lower_side->isChecked(), m_upper_side->isChecked());
    std::cout << "SWI_TestWidget::compute_dispersion() "
              << " traceCount " << working->traceCount() << std::endl;

    // The frequency grid comes with a surface-wave model; in a process that
    // opened none it is taken from the gather itself.
    const SWI_Settings& grid = SWI_Settings::instance();
    // The negated test also catches a step that is not a number, which a plain <= 0 would let
    // through. At least one trace is needed, because the grid is taken from trace 0.
    if ((!(grid.frequency_step > 0.0) || grid.frequency_count < 1) && working->traceCount() > 0)
        SWI_Model::set_frequency_grid_from(working->getTrace(0, false));
    m_computer->set_gather(working);
    if (m_elevation_statics->isChecked()) {
        const double replacement = Tools_Qt::readDoubleClamped(m_replacement_velocity, 5000.0, 100.0, 200000.0);
        Tools_Gather::elevation_statics(working, replacement, true);
    }
    m_computer_statics->set_gather(working);

    const double v_lo = Tools_Qt::readDoubleClamped(m_velocity_low, 0.0, 0.0, 100000.0);
    const double v_hi = Tools_Qt::readDoubleClamped(m_velocity_high, 0.0, 0.0, 100000.0);
    const double f_max = Tools_Qt::readDoubleClamped(m_frequency_max, 0.0, 0.0, 200.0);
    const bool window = m_per_trace_window->isChecked();
    // Read only now, because the grid may just have been set above. The images use it as their
    // spacing along the frequency axis.
    const double df = SWI_Settings::instance().frequency_step;
    for (const auto& [computer, plot] : {std::pair{m_computer, m_dispersion_plot},
                                         std::pair{m_computer_statics, m_dispersion_plot_statics}}) {
        computer->compute(v_lo, v_hi, 100.0, 1000.0, 200, 2.0, f_max, window, 0, 2.0);
        plot->m_plot->clearRenderables();
        plot->clearRenderables();
        // A computer given fewer than 3 traces keeps its last image.
        if (computer->image_fv) {
            // The image starts at frequency 0 and at the computer's vmin, and one cell is df wide
            // and dv high. With df = 0.5, the cell 20 steps along stands at 10 Hz.
            auto image = std::make_shared<PR_Array2D>(computer->image_fv, 0.0, computer->vmin, df, computer->dv);
            // The rows above the maximum frequency stay empty: not shown.
            if (f_max > 0.0) {
                // A maximum of 30 ends the axis at 32, while a maximum of 0 sets no fixed end.
                image->m_fixedXMax = true;
                image->m_xMax = f_max + 2.0;
            }
            plot->addRenderable(image, 1000);
        }
        plot->setScaleMethod_1();
        plot->setHorizontalAxisTitle("Frequency");
        plot->setVerticalAxisTitle("Phase velocity");
        plot->mooz();
    }
    create_filtered_gather();
    load_main_gather_plot();
}

}  // namespace Tarnwick
