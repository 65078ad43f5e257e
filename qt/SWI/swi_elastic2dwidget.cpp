#include "qt/SWI/swi_elastic2dwidget.h"

#include "data/Elastic/elastic2d.h"
#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_particlemotionanalysis.h"
#include "data/SWI/swi_settings.h"
#include "data/SWI/swi_waveequation.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/line.h"
#include "data/Shared/radon_linear.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/stackedarraywidget.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/staggeredgridwidget.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kLinearEvents = "Linear events ==>";

Painter_CompositeWidget* make_plot(bool colourBarBelow)
{
    auto* plot = new Painter_CompositeWidget(nullptr, colourBarBelow, !colourBarBelow, 1000, 4);
    plot->placeWidgets();
    return plot;
}

bool ends_with(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
}  // namespace

SWI_Elastic2DWidget::SWI_Elastic2DWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : QSplitter(Qt::Horizontal)
{
    setObjectName("SWI_Elastic2DWidget");
    m_synthetic_velocity.clear();
    m_synthetic_time.clear();
    m_synthetic_amplitude.clear();
    m_synthetic_frequency.clear();
    m_synthetic_on.clear();
    m_being_built = true;

    m_taper = std::make_shared<SWI_SimpleTaperZone>(0, -9999.0, 0.0, -9999.0, 300.0);
    m_wiggles = std::make_shared<PR_Wiggles>();
    m_filtered_wiggles = std::make_shared<PR_Wiggles>();
    m_radon = std::make_shared<Radon_Linear>();
    m_weq = std::make_shared<SWI_WaveEquation>();
    m_merge = merge;
    m_model = model;
    m_computer = computer;

    m_gather_move = std::make_shared<MouseMoveUIH>();
    connect(m_gather_move.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handleSeismicMove);
    m_gather_click = std::make_shared<MouseClickUIH>();
    connect(m_gather_click.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handleSeismicClick);
    m_gather_key = std::make_shared<KeyClickUIH>();
    connect(m_gather_key.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handleKeySeismicClick);
    m_gather_drag = std::make_shared<LineDragUIH>();
    connect(m_gather_drag.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handleSeismicLineDrag);
    m_guide = std::make_shared<SWI_VelocityGuide_PR>(1.0, 1.0);

    addWidget(build_options());
    addWidget(build_centre());
    auto* right = new QSplitter(Qt::Vertical);
    right->setMinimumWidth(400);
    m_fv_plot = make_plot(false);
    m_fv_plot->m_colorArray->setGreyScale();
    m_fk_plot = make_plot(false);
    m_fk_plot->m_colorArray->setGreyScale();
    right->addWidget(m_fv_plot);
    right->addWidget(m_fk_plot);
    addWidget(right);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 10);

    m_reference_nodes = std::make_shared<Elastic2D_NodeDefinition>(12);
    m_model_nodes = std::make_shared<Elastic2D_NodeDefinition>(12);
    m_spare_nodes = std::make_shared<Elastic2D_NodeDefinition>(12);
    m_fv_click = std::make_shared<MouseClickUIH>();
    m_fv_move = std::make_shared<MouseMoveUIH>();
    m_fv_key = std::make_shared<KeyClickUIH>();
    m_fv_poly_left = std::make_shared<PolyLineUIH>(Qt::LeftButton, false, true);
    m_fv_poly_key = std::make_shared<PolyLineUIH>(Qt::LeftButton, true, false);
    for (const auto& poly : {m_fv_poly_left, m_fv_poly_key}) {
        QPen pen(QColor(255, 0, 0));
        pen.setWidth(3);
        poly->m_pen = pen;
    }
    connect(m_fv_click.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handleMouseClick_FV);
    connect(m_fv_move.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handleMouseMove_FV);
    connect(m_fv_key.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handleKeyClick_FV);
    connect(m_fv_poly_left.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handlePolyLine_Left_FV);
    connect(m_fv_poly_key.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handlePolyLine_Key_FV);
    m_fk_poly_left = std::make_shared<PolyLineUIH>(Qt::LeftButton, false, true);
    connect(m_fk_poly_left.get(), &UIH::userEvent, this, &SWI_Elastic2DWidget::handlePolyLine_Left_FK);
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_Elastic2DWidget::handle_message);

    reload_solutions();
    m_being_built = false;
}

SWI_Elastic2DWidget::~SWI_Elastic2DWidget() = default;

double SWI_Elastic2DWidget::unit_factor() const { return m_model && m_model->isFeet() ? 3.2808 : 1.0; }

QWidget* SWI_Elastic2DWidget::build_options()
{
    auto* tabs = new QTabWidget;
    const bool feet = m_model && m_model->isFeet();

    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    options->addSpacing(20);
    m_use_gpu = options->addCheckBox("Use GPU for all analysis", 0, this, SLOT(reload_combo()));
    m_use_gpu->setEnabled(false);
    options->addSpacing(20);
    GridLayoutWidget* grid = options->addGridLayoutWidget(0, 3, 3);
    grid->addColorLabel("Model creation", 0, 1);
    grid->addPushButton("New model using MASW solution", 1, 1, this, SLOT(create_model_masw()));
    grid->addPushButton("New model using dispersion picks", 2, 1, this, SLOT(create_model_picks()));
    grid->addPushButton("Smooth current", 3, 1, this, SLOT(smooth_model()));
    grid->addLabel("  ", 4, 1);
    grid->addColorLabel("Wave propagation", 5, 1);
    grid->addPushButton("Propagate waves", 6, 1, this, SLOT(step_all()));
    grid->addLabel("  ", 7, 1);
    grid->addColorLabel("Dispersion curve computation", 8, 1);
    m_source_list = grid->addLabeledComboStringListItems(
        "Source of gather", 9, {"Use raw elastic gather", "Particle motion - crude vz filter"}, this,
        SLOT(reload_gather()));
    m_gather_list = grid->addLabeledComboStringList("Select gather", 10, this, SLOT(reload_gather()));
    m_pm_window = grid->addLabeledLineEdit("Particle motion analysis window", "31", 11, this, SLOT(reload_gather()));
    const char* dc = SLOT(compute_dispersion_curve());
    m_min_offset = grid->addLabeledLineEdit(feet ? "Minimum offset (ft)" : "Minimum offset (m)", feet ? "200" : "10", 12, this, dc);
    m_max_offset = grid->addLabeledLineEdit(feet ? "Maximum offset (ft)" : "Maximum offset (m)", feet ? "3300" : "1000", 13, this, dc);
    m_max_frequency = grid->addLabeledLineEdit("Maximum frequncy", "20", 14, this, dc);
    m_min_velocity = grid->addLabeledLineEdit(feet ? "Minimum phase velocity (ft/s)" : "Minimum phase velocity (m/s)",
                                              feet ? "900" : "200", 15, this, dc);
    m_max_velocity = grid->addLabeledLineEdit(feet ? "Maximum phase velocity (ft/s)" : "Maximum phase velocity (m/s)",
                                              feet ? "7000" : "2000", 16, this, dc);
    m_min_wavelength = grid->addLabeledLineEdit(feet ? "Minimum wavelength (ft)" : "Minimum wavelength (m)",
                                                feet ? "70" : "20", 17, this, dc);
    m_max_wavelength = grid->addLabeledLineEdit(feet ? "Maximum wavelength (ft)" : "Maximum wavelength (m)",
                                                feet ? "2000" : "900", 18, this, dc);
    m_method_list = grid->addLabeledComboStringListItems(
        "Computation method", 19, {"Low resolution (fast)", "Least-squares LRT", "High resolution LRT"}, this, dc);
    m_apply_taper = grid->addCheckBox("Apply taper zone", 20, 1, this, dc);
    connect(m_apply_taper, &QCheckBox::clicked, this, &SWI_Elastic2DWidget::reload_gather);
    m_overlay_masw = grid->addCheckBox("Overlay MASW results", 21, 1, this, SLOT(reload_dispersion_curve_plot()));
    auto* radios = new BoxLayoutWidget(new QHBoxLayout, 0, 0);
    m_input_gather = radios->addRadioButton("Input gather", 0, this, dc);
    m_radon_gather = radios->addRadioButton("Radon gather", 10, this, dc);
    m_input_gather->setChecked(true);
    grid->addWidget(radios, 22, 1);
    grid->addPushButton("Compute dispersion curve", 23, 1, this, dc);
    options->addStretch(10);
    Tools_Qt::adjustFontSize(options, -1, true);
    Tools_Qt::adjustFontSize(m_use_gpu, 2, false);
    tabs->addTab(options, "Options");

    m_display_options = new GatherDisplayWidget(false, "Shot", "Trace", "Offset");
    if (m_display_options->m_axisCombo && m_display_options->m_axisCombo->count() > 1)
        m_display_options->m_axisCombo->setCurrentIndex(1);
    connect(m_display_options, &GatherDisplayWidget::changed, this, &SWI_Elastic2DWidget::reload_gather);
    tabs->addTab(m_display_options, "Seismic display");
    tabs->addTab(build_inversion(), "Inversion");
    return tabs;
}

QWidget* SWI_Elastic2DWidget::build_inversion()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addPushButton("Clear synthetic dispersion curve picks", 0, this, SLOT(clear_dispersion_curve_picks()));
    panel->addPushButton("Update pick statistics", 0, this, SLOT(update_inversion_data()));
    m_status = panel->addColorLabel(" ", 0, Qt::AlignCenter);
    m_pick_table = new SimpleTableWidget;
    panel->addWidget(m_pick_table, 10);
    panel->addPushButton("apply approximate bulk shift", 0, this, SLOT(bulk_shift()));
    panel->addSpacing(20);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_descent_iterations = grid->addLabeledLineEdit("Number of descent iterations", "3", 0);
    m_smooth_iterations = grid->addLabeledLineEdit("Three-point smooth iterations", "1", 1);
    m_error_term = grid->addLabeledComboBox("Error term", 2);
    m_error_term->addItems({"Absolute (L1)", "Least-squared (L2)"});
    m_corner_weighting = grid->addLabeledComboBox("Corner weighting", 3);
    m_corner_weighting->addItems({"Not used", "Both", "Left"});
    m_steepest_descent = panel->addPushButton("Steepest descent update", 0);
    m_steepest_descent->setEnabled(false);
    panel->addPushButton("Steepest descent update - vp", 0, this, SLOT(single_iteration_vp()));
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

QWidget* SWI_Elastic2DWidget::build_centre()
{
    auto* centre = new QSplitter(Qt::Vertical);
    auto* upper = new QTabWidget;

    auto* input = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = input->addHBoxLayoutWidget(0, 3, 3);
    m_gather_view = row->addComboStringList(2, this, SLOT(reload_gather()));
    m_gather_view->setStrings({"Display normal gather", "Apply frequency/LMO", "Apply LMO"});
    row->addStretch(10);
    m_fast_v = row->addRadioButton("Fast V", 0);
    m_fast_t = row->addRadioButton("Fast intercept T", 0);
    m_slow_v = row->addRadioButton("Slow V", 0);
    m_slow_t = row->addRadioButton("Slow intercept T", 0);
    m_fast_v->setChecked(true);
    Tools_Qt::adjustFontSize(row, -1, true);
    m_gather_plot = make_plot(false);
    input->addWidget(m_gather_plot, 10);
    upper->addTab(input, "Input gather");

    auto* synthetic = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_synthetic_override =
        synthetic->addCheckBox("Override gather with synthetic events", 0, this, SLOT(reload_gather()));
    GridLayoutWidget* grid = synthetic->addGridLayoutWidget(0, 3, 3);
    grid->addLabel("Velocity", 0, 1);
    grid->addLabel("Time0", 0, 2);
    grid->addLabel("Frequency", 0, 3);
    grid->addLabel("Amplitude", 0, 4);
    for (int r = 1; r <= 5; ++r) {
        m_synthetic_on.push_back(grid->addCheckBox("On", r, 0, this, SLOT(reload_gather())));
        const char* slot = SLOT(reload_gather());
        m_synthetic_velocity.push_back(grid->addLineEdit(QString::number(4500 - 500 * r, 'g', 6), r, 1, this, slot));
        m_synthetic_time.push_back(grid->addLineEdit(QString::number(200 * r, 'g', 6), r, 2, this, slot));
        m_synthetic_frequency.push_back(grid->addLineEdit("12", r, 3, this, slot));
        m_synthetic_amplitude.push_back(grid->addLineEdit("100", r, 4, this, slot));
    }
    for (int c = 1; c <= 4; ++c) grid->m_layout->setColumnStretch(c, 10);
    synthetic->addStretch(10);
    upper->addTab(synthetic, "Synthetic linear events");

    upper->addTab(new StaggeredGridWidget, "Numerical solution");

    auto* radon = new QSplitter(Qt::Horizontal);
    auto* column = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    m_radon_synthetic = column->addCheckBox("Use synthetic gather", 0, this, SLOT(reload_gather()));
    column->addSpacing(20);
    column->addColorLabel("Forward Radon options", 0);
    GridLayoutWidget* forward = column->addGridLayoutWidget(0, 0, 0);
    m_radon_min_velocity = forward->addLabeledLineEdit("Min velocity", "1500", 0, this, SLOT(compute_radon()));
    m_radon_max_velocity = forward->addLabeledLineEdit("Max velocity", "4000", 1, this, SLOT(compute_radon()));
    m_radon_min_tau = forward->addLabeledLineEdit("Min tau (ms)", "0", 2, this, SLOT(compute_radon()));
    m_radon_max_tau = forward->addLabeledLineEdit("Max tau (ms)", "1000", 3, this, SLOT(compute_radon()));
    forward->addPushButton("Compute", 4, 1, this, SLOT(compute_radon()));
    column->addSpacing(30);
    column->addColorLabel("Radon filter options", 0);
    GridLayoutWidget* filter = column->addGridLayoutWidget(0, 0, 0);
    m_radon_cutoff = filter->addLabeledLineEdit("Cutoff velocity", "1500", 0, this, SLOT(radon_inverse()));
    filter->addPushButton("Compute", 1, 1, this, SLOT(radon_inverse()));
    column->addStretch(10);
    Tools_Qt::adjustFontSize(column, -1, true);
    m_radon_plot = make_plot(true);
    m_radon_plot->m_colorArray->setRedWhiteBlue();
    radon->addWidget(column);
    radon->addWidget(m_radon_plot);
    radon->setStretchFactor(0, 0);
    radon->setStretchFactor(1, 10);
    upper->addTab(radon, "Radon transform");

    m_filtered_plot = make_plot(false);
    upper->addTab(m_filtered_plot, "Filtered gather");

    auto* lower = new QTabWidget;
    auto* profile = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* prow = profile->addHBoxLayoutWidget(0, 3, 3);
    prow->addLabel("Select MASW solution", 0, Qt::AlignCenter);
    m_solution_list = prow->addComboStringList(10, this, SLOT(reload_vertical_profile_widget()));
    prow->addPushButton("Reload", 0, this, SLOT(reload_solutions()));
    m_profile_plot = make_plot(false);
    profile->addWidget(m_profile_plot, 10);
    lower->addTab(profile, "Vertical profile");

    auto* section = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* srow = section->addHBoxLayoutWidget(0, 3, 3);
    srow->addLabel("Select attribute", 0, Qt::AlignCenter);
    m_attribute_list = srow->addComboStringList(6, this, SLOT(reload_plot()));
    srow->addPushButton("Reload", 0, this, SLOT(reload_combo()));
    m_section_plot = make_plot(false);
    section->addWidget(m_section_plot, 10);
    lower->addTab(section, "Cross section display");

    m_trace_analysis = new StackedArrayWidget;
    lower->addTab(m_trace_analysis, "Individual trace analysis");

    centre->addWidget(upper);
    centre->addWidget(lower);
    return centre;
}

// ---- lists, cross-section and gathers ---------------------------------------

void SWI_Elastic2DWidget::reload_combo()
{
    if (!m_weq->model) return;
    QStringList arrays, gathers;
    for (const auto& [name, array] : m_weq->model->arrays()) arrays << QString::fromStdString(name);
    for (const auto& [name, gather] : m_weq->model->gathers())
        if (name != kLinearEvents) gathers << QString::fromStdString(name);
    gathers << kLinearEvents;
    m_attribute_list->setStrings(arrays);
    m_gather_list->setStrings(gathers);
    reload_plot();
    reload_gather();
}

void SWI_Elastic2DWidget::reload_plot()
{
    m_section_plot->m_plot->clearRenderables();
    m_section_plot->clearRenderables();
    const auto model = m_weq->model;
    if (!model) return;
    const std::string name = m_attribute_list->currentText().toStdString();
    std::cout << "SWI_Elastic2DWidget::reload_plot() " << name << std::endl;
    const auto array = model->array(name);
    std::cout << "SWI_Elastic2DWidget::reload_plot() maximum " << array->max() << std::endl;
    auto grid = std::make_shared<Array_Float_2D>(model->nx, model->nz);
    const double factor = ends_with(name, "vs") || ends_with(name, "vp") ? unit_factor() : 1.0;
    for (int32_t i = 0; i < model->nx; ++i)
        for (int32_t j = 0; j < model->nz; ++j) grid->m_data[i][j] = static_cast<float>(array->get(i, j) * factor);
    grid->minmax_stale = true;
    const double m = std::max<double>(grid->max(), -grid->min());
    if (m > 0.0 && m < 0.1) grid->scale(static_cast<float>(1000.0 / m));
    grid->minmax_stale = true;
    auto image = std::make_shared<PR_Array2D>(grid, 0.0, 0.0, 1.0, 1.0);
    image->m_symmetric = ends_with(name, "vz") || ends_with(name, "vx") || ends_with(name, "txx") ||
                         ends_with(name, "txz") || ends_with(name, "tzz");
    m_section_plot->addRenderable(image, 1000);
    m_section_plot->setScaleMethod_2();
    m_section_plot->mooz();
}

void SWI_Elastic2DWidget::reload_gather()
{
    if (m_being_built) return;
    m_gather_plot->m_plot->clearRenderables();
    m_gather_plot->clearRenderables();
    const bool raw = m_source_list->currentIndex() == 0;
    m_gather_list->setEnabled(raw);
    m_pm_window->setEnabled(!raw);
    prep_dc_options();
    m_gather = m_weq->analysed_gather();
    if (!m_gather) return;
    if (m_synthetic_override->isChecked()) make_synthetic();
    Tools_Gather::normalize_max(m_gather, 1000.0f);
    m_wiggles->setGather(m_gather);
    m_display_options->setTraceTable(m_gather);
    m_display_options->applyToDisplay(m_wiggles);
    m_gather_plot->addRenderable(m_wiggles, 0);
    if (m_apply_taper->isChecked()) {
        auto zone = std::make_shared<SWI_TaperZone_PR>();
        zone->m_taperZone = m_taper;
        m_gather_plot->addOverlay(zone, 1000);
    }
    m_gather_plot->setScaleMethod_2();
    m_gather_plot->mooz();
    reload_seismic_uih();
    compute_dispersion_curve();
}

void SWI_Elastic2DWidget::make_synthetic()
{
    if (!m_gather) return;
    int32_t offset = m_gather->headerIndex("Trace", "Offset");
    if (offset < 0) {
        std::lock_guard<std::recursive_mutex> lock(m_gather->m_mutex);
        offset = m_gather->headerIndexAdd("Trace", "Offset", 6);
    }
    const int32_t n = m_gather->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = m_gather->getTrace(t, false);
        if (trace) trace->getSamples()->fill(0.0f);
    }
    for (size_t r = 0; r < m_synthetic_on.size(); ++r) {
        if (!m_synthetic_on[r]->isChecked()) continue;
        const double t0 = Tools_Qt::readDoubleClamped(m_synthetic_time[r], 0.0, 0.0, 10000.0);
        const double a = Tools_Qt::readDoubleClamped(m_synthetic_amplitude[r], 0.0, 0.0, 10000.0);
        const double f = Tools_Qt::readDoubleClamped(m_synthetic_frequency[r], 0.0, 0.0, 10000.0);
        const double v = Tools_Qt::readDoubleClamped(m_synthetic_velocity[r], 0.0, 0.0, 10000.0);
        // An event without a positive velocity has no arrival time.
        if (!(v > 0.0)) continue;
        for (int32_t t = 0; t < n; ++t) {
            const auto trace = m_gather->getTrace(t, false);
            if (!trace) continue;
            const auto samples = trace->getSamples();
            const double x = trace->getHeader(offset);
            const double dt = trace->m_sampleInterval;
            for (uint64_t k = 0; k < samples->length; ++k) {
                const double tau = (x * 1000.0 / v + t0 - static_cast<double>(k) * dt) / 1000.0;
                const double u = 9.86902225 * f * f * tau * tau;
                samples->m_data[k] += static_cast<float>((1.0 - 2.0 * u) * a * std::exp(-u));
            }
        }
    }
}

void SWI_Elastic2DWidget::reload_seismic_uih()
{
    m_gather_plot->resetUIHs();
    m_gather_plot->addUIH(m_gather_click);
    m_gather_plot->addUIH(m_gather_move);
    m_gather_plot->addUIH(m_gather_key);
}

void SWI_Elastic2DWidget::handleSeismicMove(UIH*)
{
    if (!m_gather_move->LeftDown || m_gather_view->currentIndex() != 0 || !m_taper) return;
    const double x = m_gather_move->WorldX;
    const double t = m_gather_move->WorldY;
    if (m_fast_v->isChecked()) {
        if (t - m_taper->time1 < 1.0) return;
        m_taper->velocity1 = 1000.0 * x / (t - m_taper->time1);
    } else if (m_fast_t->isChecked()) {
        if (m_taper->velocity1 > 10.0) m_taper->time1 = t - 1000.0 * x / m_taper->velocity1;
    } else if (m_slow_v->isChecked()) {
        if (t - m_taper->time2 < 1.0) return;
        m_taper->velocity2 = 1000.0 * x / (t - m_taper->time2);
    } else if (m_slow_t->isChecked()) {
        if (m_taper->velocity2 > 10.0) m_taper->time2 = t - 1000.0 * x / m_taper->velocity2;
    }
    reload_gather();
    m_weq->compute_dispersion();
    reload_dispersion_curve_plot_fv();
    reload_dispersion_curve_plot_fk();
}

void SWI_Elastic2DWidget::handleSeismicClick(UIH*)
{
    std::cout << "SWI_Elastic2DWidget::handleSeismicClick " << std::endl;
    if (!m_gather) return;
    const int32_t offset = m_gather->headerIndex("Trace", "Offset");
    const double x = m_gather_click->WorldX;
    double best = 1e30;
    int32_t index = 0;
    const int32_t n = m_gather->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = m_gather->getTrace(t, false);
        if (!trace || offset < 0) continue;
        const double d = std::fabs(trace->getHeader(offset) - x);
        if (d < best) {
            best = d;
            index = t;
        }
    }
    std::cout << "SWI_Elastic2DWidget::handleSeismicClick " << index << std::endl;
    const auto pm = m_weq->particle_motion;
    if (!pm->done) m_weq->prepare_particle_motion();
    pm->select_trace(index);
    pm->fit_lines(m_weq->window_length);
    m_trace_analysis->m_arrays.clear();
    m_trace_analysis->m_sampleCount = 0;
    m_trace_analysis->addArray("dx", pm->samples_summed_horizontal);
    m_trace_analysis->addArray("dz", pm->samples_summed_vertical);
    m_trace_analysis->addArray("linear a", pm->slope);
    m_trace_analysis->addArray("linear b", pm->intercept);
    m_trace_analysis->update();
}

void SWI_Elastic2DWidget::handle_message()
{
    if (!m_model || !m_weq->model) return;
    if (m_model->m_message->value_get_int("Message", -999) != 7) return;
    const double f = m_model->m_message->value_get_double("Frequency", 0.0);
    const double c = m_model->m_message->value_get_double("PhaseVelocity", 0.0);
    m_fv_plot->moveTrackCursor(f, c);
    m_fv_plot->refresh();
    m_fk_plot->refresh();
    const int view = m_gather_view->currentIndex();
    if (view == 1 || view == 2) show_view(f, c, view == 1);
}

void SWI_Elastic2DWidget::show_view(double frequency, double velocity, bool keepBin)
{
    m_weq->gather_name = m_gather_list->currentText().toStdString();
    const auto gather = m_weq->analysed_gather();
    if (!gather) return;
    const double step = SWI_Settings::instance().frequency_step;
    const int bin = step > 0.0 ? static_cast<int>(frequency / step + 0.5) : 0;
    const int32_t offset = gather->headerIndexAdd("Trace", "Offset", 6);
    const bool shift = velocity != 0.0 && std::isfinite(velocity);
    FFT_1D fft;
    const int32_t n = gather->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = gather->getTrace(t, false);
        if (!trace) continue;
        if (keepBin) {
            const auto samples = trace->getSamples();
            if (fft.compute(samples, 1)) {
                fft.keep_bin(bin);
                fft.inverse(samples);
            }
        }
        // No shift is defined at a phase velocity of 0.
        if (shift) trace->addTimeShift(static_cast<float>(-1000.0 * trace->getHeader(offset) / velocity));
    }
    m_wiggles->setGather(gather);
    m_display_options->setTraceTable(gather);
    m_display_options->applyToDisplay(m_wiggles);
    m_gather_plot->clearRenderables();
    m_gather_plot->setScaleMethod_2();
    m_gather_plot->mooz();
}

// The dispersion options the gathers need; the dispersion images, the
// Radon transform and the picks fill in the rest.
void SWI_Elastic2DWidget::prep_dc_options()
{
    m_weq->gather_source = m_source_list->currentIndex() > 0 ? 1 : 0;
    const int window = Tools_Qt::readIntClamped(m_pm_window, 21, 5, 121);
    if (window != m_weq->window_length) m_weq->particle_motion->done = false;
    m_weq->window_length = window;
    m_weq->gather_name = m_gather_list->currentText().toStdString();
}

// ---- filled by the dispersion, Radon, profile, model and inversion steps ----

void SWI_Elastic2DWidget::handle_radio() {}
void SWI_Elastic2DWidget::compute_radon() {}
void SWI_Elastic2DWidget::radon_inverse() {}
void SWI_Elastic2DWidget::update_inversion_data() {}
void SWI_Elastic2DWidget::clear_dispersion_curve_picks() {}
void SWI_Elastic2DWidget::bulk_shift() {}
void SWI_Elastic2DWidget::single_iteration_vp() {}
void SWI_Elastic2DWidget::reload_vertical_profile_widget() {}
void SWI_Elastic2DWidget::compute_dispersion_curve() {}
void SWI_Elastic2DWidget::reload_dispersion_curve_plot() {}
void SWI_Elastic2DWidget::reload_dispersion_curve_plot_fv() {}
void SWI_Elastic2DWidget::reload_dispersion_curve_plot_fk() {}
void SWI_Elastic2DWidget::reload_solutions() {}
void SWI_Elastic2DWidget::step_all() {}
void SWI_Elastic2DWidget::smooth_model() {}
void SWI_Elastic2DWidget::create_model_picks() {}
void SWI_Elastic2DWidget::create_model_masw() {}
void SWI_Elastic2DWidget::create_model() {}
void SWI_Elastic2DWidget::handleKeySeismicClick(UIH*) {}
void SWI_Elastic2DWidget::handleSeismicLineDrag(UIH*) {}
void SWI_Elastic2DWidget::handlePolyLine_Left_FK(UIH*) {}
void SWI_Elastic2DWidget::handlePolyLine_Left_FV(UIH*) {}
void SWI_Elastic2DWidget::handlePolyLine_Key_FV(UIH*) {}
void SWI_Elastic2DWidget::handleMouseClick_FV(UIH*) {}
void SWI_Elastic2DWidget::handleMouseMove_FV(UIH*) {}
void SWI_Elastic2DWidget::handleKeyClick_FV(UIH*) {}

}  // namespace Tarnwick
