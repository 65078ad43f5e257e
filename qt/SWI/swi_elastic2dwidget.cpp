/*
 * Runs a workbench around one 2-D elastic model: it creates the model from a stored inversion or
 * from dispersion picks, propagates waves through it, shows the resulting gather, computes
 * dispersion images, gathers picks on them and starts an inversion update. The shared m_weq holds
 * the model, the analysis options, the images and the modelled picks, and the slots copy the
 * fields into it before asking it to compute. The usual chain runs from reload_combo to
 * reload_gather to compute_dispersion_curve and on to the plots. While the constructor runs,
 * m_being_built stops that chain.
 */
#include "qt/SWI/swi_elastic2dwidget.h"

#include "data/Elastic/elastic2d.h"
#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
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
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/stackedarraywidget.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/staggeredgridwidget.h"
#include "qt/SWI/swi_mdi_dc_fv_widget.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <QGuiApplication>

#include <chrono>
#include <cmath>
#include <iostream>
#include <map>

namespace Tarnwick {

namespace {
// This entry is appended after the model's own gathers. reload_combo filters the same name out of
// the model's list, so it appears just once.
constexpr const char* kLinearEvents = "Linear events ==>";

// The one flag drives two opposite arguments, so a plot gets one of the two layouts and not both.
// Within this widget the Radon panel is the one that passes true.
Painter_CompositeWidget* make_plot(bool colourBarBelow)
{
    auto* plot = new Painter_CompositeWidget(nullptr, colourBarBelow, !colourBarBelow, 1000, 4);
    plot->placeWidgets();
    return plot;
}

bool ends_with(const std::string& s, const char* tail)
{
    const std::string t(tail);
    // The length test must come first: with a shorter s the unsigned subtraction would wrap round.
    // "e2d_vs" matches the tail "vs", while "s" fails on length.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
}  // namespace

// The mouse and key handlers are created before the panels. The build functions then fill the
// widget members, and the solution list is loaded last, because its reload draws into plots that
// must exist by then.
SWI_Elastic2DWidget::SWI_Elastic2DWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : QSplitter(Qt::Horizontal)
{
    setObjectName("SWI_Elastic2DWidget");
    m_synthetic_velocity.clear();
    m_synthetic_time.clear();
    m_synthetic_amplitude.clear();
    m_synthetic_frequency.clear();
    m_synthetic_on.clear();
    // Filling lists and setting fields can fire the connected slots while other widgets are still
    // null. reload_gather and compute_dispersion_curve return at once as long as this flag is set.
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
    // The options column has stretch 0 and the two plot columns 10 each, so extra window width
    // goes to the plots.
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
    // The model is optional. Without it no messages arrive, the units count as metric and the
    // creation slots return early.
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_Elastic2DWidget::handle_message);

    reload_solutions();
    m_being_built = false;
}

SWI_Elastic2DWidget::~SWI_Elastic2DWidget() = default;

// Multiplies metric values for display: 300 m/s is drawn as 984.24 ft/s in a feet project.
// Creation goes the other way and divides typed values by the model's own m_unit_factor.
double SWI_Elastic2DWidget::unit_factor() const { return m_model && m_model->isFeet() ? 3.2808 : 1.0; }

// Labels and starting values depend on the project's unit, with a missing model counting as
// metric. The numbers typed here reach m_weq unconverted through store_dc_options.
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
    // The order of the two items is a rule: index 0 means the raw gather, and a higher index
    // selects the particle motion result. Both reload_gather and store_dc_options test the index
    // and not the text.
    m_source_list = grid->addLabeledComboStringListItems(
        "Source of gather", 9, {"Use raw elastic gather", "Particle motion - crude vz filter"}, this,
        SLOT(reload_gather()));
    m_gather_list = grid->addLabeledComboStringList("Select gather", 10, this, SLOT(reload_gather()));
    m_pm_window = grid->addLabeledLineEdit("Particle motion analysis window", "31", 11, this, SLOT(reload_gather()));
    // One slot serves the analysis fields, so a change to any of them recomputes the dispersion
    // images straight away.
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
    // Refused under their labels when the descent update computes with them;
    // the displays read them as these checks do and never write into them.
    checkCountOnAccept(m_pm_window, "Particle motion analysis window", 5, 121);
    // The bounds apply to the typed number in whichever unit the label names; no conversion takes
    // place before the check.
    checkNumberOnAccept(m_min_offset, feet ? "Minimum offset (ft)" : "Minimum offset (m)", 0.0, 100000.0);
    checkNumberOnAccept(m_max_offset, feet ? "Maximum offset (ft)" : "Maximum offset (m)", 0.0, 100000.0);
    checkNumberOnAccept(m_max_frequency, "Maximum frequncy", 0.0, 200.0);
    checkNumberOnAccept(m_min_velocity, feet ? "Minimum phase velocity (ft/s)" : "Minimum phase velocity (m/s)", 0.0,
                        100000.0);
    checkNumberOnAccept(m_max_velocity, feet ? "Maximum phase velocity (ft/s)" : "Maximum phase velocity (m/s)", 0.0,
                        100000.0);
    checkNumberOnAccept(m_min_wavelength, feet ? "Minimum wavelength (ft)" : "Minimum wavelength (m)", 20.0, 100000.0);
    checkNumberOnAccept(m_max_wavelength, feet ? "Maximum wavelength (ft)" : "Maximum wavelength (m)", 20.0, 100000.0);
    m_method_list = grid->addLabeledComboStringListItems(
        "Computation method", 19, {"Low resolution (fast)", "Least-squares LRT", "High resolution LRT"}, this, dc);
    m_apply_taper = grid->addCheckBox("Apply taper zone", 20, 1, this, dc);
    // The box also triggers reload_gather because the taper overlay is drawn there; recomputing
    // the dispersion curve alone would not show or hide it.
    connect(m_apply_taper, &QCheckBox::clicked, this, &SWI_Elastic2DWidget::reload_gather);
    m_overlay_masw = grid->addCheckBox("Overlay MASW results", 21, 1, this, SLOT(reload_dispersion_curve_plot()));
    auto* radios = new BoxLayoutWidget(new QHBoxLayout, 0, 0);
    // compute_dispersion_curve looks at the Radon button alone. The input gather is the state in
    // which that button is off, or in which no filtered gather exists yet.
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
    // The combo may be missing or hold a single entry, so both are tested before the second entry
    // is made the starting axis.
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
    // At least one descent iteration is demanded, whereas 0 smoothing passes is a valid entry.
    // single_iteration_vp enforces both ranges before it reads the counts.
    checkCountOnAccept(m_descent_iterations, "Number of descent iterations", 1, 10);
    checkCountOnAccept(m_smooth_iterations, "Three-point smooth iterations", 0, 5);
    m_error_term = grid->addLabeledComboBox("Error term", 2);
    // single_iteration_vp passes the index of this list, and of the corner weighting list below,
    // straight into m_weq. Reordering the items would therefore change what an existing choice
    // means.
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

// Assembles the upper tabs, which show the gather and ways to replace or filter it, and the lower
// tabs, which show the model and single trace results. Plots and fields are stored in members
// because the slots reach them there.
QWidget* SWI_Elastic2DWidget::build_centre()
{
    auto* centre = new QSplitter(Qt::Vertical);
    auto* upper = new QTabWidget;

    auto* input = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = input->addHBoxLayoutWidget(0, 3, 3);
    m_gather_view = row->addComboStringList(2, this, SLOT(reload_gather()));
    // Other slots depend on these positions: 0 lets a drag edit the taper, 1 isolates one
    // frequency and applies the time shift, and 2 applies the shift alone.
    m_gather_view->setStrings({"Display normal gather", "Apply frequency/LMO", "Apply LMO"});
    row->addStretch(10);
    // These four buttons choose which value of the taper zone handleSeismicMove changes during a
    // drag: the velocity or the intercept time of either boundary line.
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
    // The five vectors grow together, one entry per row, and make_synthetic reads them with a
    // common index. Row 1 starts at velocity 4000 and time 200, row 5 at 2000 and 1000. Adding to
    // one vector without the others would break that match.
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
    // The lower plots keep a readable height on a small screen.
    centre->setSizes({600, 400});
    return centre;
}

// ---- lists, cross-section and gathers ---------------------------------------

void SWI_Elastic2DWidget::reload_combo()
{
    // Without a model the lists keep their present contents. After a creation this slot is the
    // entry to the whole refresh, since the new model brings its own arrays and gathers.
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
    // Clearing happens before the model is looked up, so a missing model leaves an empty section
    // and not the previous picture.
    m_section_plot->m_plot->clearRenderables();
    m_section_plot->clearRenderables();
    const auto model = m_weq->model;
    if (!model) return;
    const std::string name = m_attribute_list->currentText().toStdString();
    std::cout << "SWI_Elastic2DWidget::reload_plot() " << name << std::endl;
    const auto array = model->array(name);
    std::cout << "SWI_Elastic2DWidget::reload_plot() maximum " << array->max() << std::endl;
    // The values go into a separate grid, so unit conversion and scaling for display do not touch
    // the array the solver works on.
    auto grid = std::make_shared<Array_Float_2D>(model->nx, model->nz);
    // Just the velocities vs and vp are converted to the project's unit; other arrays are shown
    // with the values they hold.
    const double factor = ends_with(name, "vs") || ends_with(name, "vp") ? unit_factor() : 1.0;
    for (int32_t i = 0; i < model->nx; ++i)
        for (int32_t j = 0; j < model->nz; ++j) grid->m_data[i][j] = static_cast<float>(array->get(i, j) * factor);
    grid->minmax_stale = true;
    // m is the largest absolute value. A weak field is stretched until that value becomes 1000: a
    // peak of 0.05 gives a factor of 20000. An entirely zero field is left alone, which also
    // avoids a division by zero. The stale mark is set again because scaling changes the extremes
    // that max and min had just computed.
    const double m = std::max<double>(grid->max(), -grid->min());
    if (m > 0.0 && m < 0.1) grid->scale(static_cast<float>(1000.0 / m));
    grid->minmax_stale = true;
    // With origin 0 and step 1 in both directions, the axes count grid nodes and not metres.
    auto image = std::make_shared<PR_Array2D>(grid, 0.0, 0.0, 1.0, 1.0);
    // Particle velocities and stresses swing around zero, so they are marked symmetric; material
    // properties such as vs are not.
    image->m_symmetric = ends_with(name, "vz") || ends_with(name, "vx") || ends_with(name, "txx") ||
                         ends_with(name, "txz") || ends_with(name, "tzz");
    m_section_plot->addRenderable(image, 1000);
    m_section_plot->setScaleMethod_2();
    m_section_plot->mooz();
}

// Redraws the gather and then recomputes what depends on it. The options are stored first, the
// gather is fetched, optionally overwritten with synthetic events, normalised and shown, and at
// the end the dispersion images and the Radon input follow.
void SWI_Elastic2DWidget::reload_gather()
{
    if (m_being_built) return;
    m_gather_plot->m_plot->clearRenderables();
    m_gather_plot->clearRenderables();
    const bool raw = m_source_list->currentIndex() == 0;
    // The gather list matters for the raw source and the window length for the particle motion
    // source, so one of the two is enabled at a time.
    m_gather_list->setEnabled(raw);
    m_pm_window->setEnabled(!raw);
    // This must precede analysed_gather, which takes no arguments: the source, gather name and
    // window just chosen have to be in m_weq already.
    prep_dc_options();
    m_gather = m_weq->analysed_gather();
    if (!m_gather) return;
    // Synthetic events are written before the normalisation, so they are scaled to a peak of 1000
    // like a computed gather. Their typed amplitudes therefore matter relative to each other and
    // not as absolute values.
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
    // The Radon transform holds the gather shown with "Use synthetic gather",
    // else the wave-equation object's own.
    m_radon->set_gather(m_radon_synthetic->isChecked() ? m_gather : m_weq->analysed_gather());
}

// Replaces the samples of m_gather by up to five straight events. Each ticked row adds a Ricker
// wavelet whose arrival time grows linearly with the trace's offset, while the geometry and
// sampling of the gather stay as they were.
void SWI_Elastic2DWidget::make_synthetic()
{
    if (!m_gather) return;
    int32_t offset = m_gather->headerIndex("Trace", "Offset");
    if (offset < 0) {
        // Adding a header alters the gather's structure, so it is done under the gather's own
        // mutex; looking up an existing one is not locked here.
        std::lock_guard<std::recursive_mutex> lock(m_gather->m_mutex);
        offset = m_gather->headerIndexAdd("Trace", "Offset", 6);
    }
    const int32_t n = m_gather->traceCount();
    // The samples are zeroed once, before the rows are processed. The events below are summed with
    // +=, so crossing events superpose and nothing of the original gather remains.
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = m_gather->getTrace(t, false);
        if (trace) trace->getSamples()->fill(0.0f);
    }
    for (size_t r = 0; r < m_synthetic_on.size(); ++r) {
        if (!m_synthetic_on[r]->isChecked()) continue;
        // An unreadable field falls back to 0 and a readable one is held within 0 to 10000. A
        // velocity that ends up as 0 drops the row below.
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
                // Offset over velocity is turned into milliseconds, the intercept is added and the
                // sample time subtracted; the last division gives seconds. At offset 400, velocity
                // 4000 and intercept 200 the event arrives at 300 ms, so with a 4 ms interval tau
                // is 0 at sample 75, where the wavelet reaches its full amplitude a.
                const double tau = (x * 1000.0 / v + t0 - static_cast<double>(k) * dt) / 1000.0;
                // The constant is 3.1415 squared, which makes u the usual (pi f tau) squared of a
                // Ricker wavelet. The factor 1 - 2u changes sign at u = 0.5, about 18.8 ms from
                // the peak at 12 Hz.
                const double u = 9.86902225 * f * f * tau * tau;
                samples->m_data[k] += static_cast<float>((1.0 - 2.0 * u) * a * std::exp(-u));
            }
        }
    }
}

void SWI_Elastic2DWidget::reload_seismic_uih()
{
    // The reset comes first because this runs after each gather redraw; without it the same
    // handlers would be attached again and again.
    m_gather_plot->resetUIHs();
    m_gather_plot->addUIH(m_gather_click);
    m_gather_plot->addUIH(m_gather_move);
    m_gather_plot->addUIH(m_gather_key);
}

// Drags a boundary line of the taper zone to the cursor. A boundary follows t = time + 1000 x /
// velocity, and the chosen button decides which of the two values is solved for while the other
// stays fixed.
void SWI_Elastic2DWidget::handleSeismicMove(UIH*)
{
    if (!m_gather_move->LeftDown || m_gather_view->currentIndex() != 0 || !m_taper) return;
    const double x = m_gather_move->WorldX;
    const double t = m_gather_move->WorldY;
    if (m_fast_v->isChecked()) {
        // The velocity is solved from the line, so the cursor must lie at least 1 ms below the
        // intercept. With an intercept of 100, a cursor at offset 300 and time 400 gives 1000.
        // Nearer to the intercept the quotient would blow up, and above it turn negative.
        if (t - m_taper->time1 < 1.0) return;
        m_taper->velocity1 = 1000.0 * x / (t - m_taper->time1);
    } else if (m_fast_t->isChecked()) {
        // The intercept is solved with the velocity held fixed. At velocity 1000, offset 300 and
        // time 500 it becomes 200. A velocity of 10 or less is not divided by, and the intercept
        // then stays unchanged.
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

// Finds the trace whose offset is nearest to the click and shows its particle motion. On a tie the
// earlier trace wins because the comparison is strict, and without an Offset header the index
// stays 0.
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
    // The preparation runs on demand. The done flag is cleared when the window length changes or a
    // new propagation has run, so clicks in between reuse the same result.
    if (!pm->done) m_weq->prepare_particle_motion();
    // Selecting the trace comes before the fit, since fit_lines is given the window length alone
    // and works on the trace selected last.
    pm->select_trace(index);
    pm->fit_lines(m_weq->window_length);
    // Both the arrays and the sample count are reset, so curves and length of the previously
    // clicked trace do not linger beside the new ones.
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
    // Message 7 carries a frequency and a phase velocity, which handleMouseMove_FV writes before
    // sending. Since the cursor travels through the model, a move in this widget and one announced
    // by another sender of the same message are treated alike.
    if (m_model->m_message->value_get_int("Message", -999) != 7) return;
    const double f = m_model->m_message->value_get_double("Frequency", 0.0);
    const double c = m_model->m_message->value_get_double("PhaseVelocity", 0.0);
    m_fv_plot->moveTrackCursor(f, c);
    m_fv_plot->refresh();
    m_fk_plot->refresh();
    const int view = m_gather_view->currentIndex();
    // View 0 keeps the gather as it is. The other two rebuild it for the frequency and velocity
    // under the cursor, so the picture follows the mouse.
    if (view == 1 || view == 2) show_view(f, c, view == 1);
}

// Shows the gather as seen by one point of the dispersion image: optionally reduced to a single
// frequency bin, then shifted in time so that an event with the given phase velocity lines up
// across the offsets.
void SWI_Elastic2DWidget::show_view(double frequency, double velocity, bool keepBin)
{
    m_weq->gather_name = m_gather_list->currentText().toStdString();
    const auto gather = m_weq->analysed_gather();
    if (!gather) return;
    const double step = SWI_Settings::instance().frequency_step;
    // Adding 0.5 before the cut rounds to the nearest bin: with a step of 0.25 Hz, 5.1 Hz gives
    // 20.4 and so bin 20. A step that is not positive selects bin 0 and avoids the division.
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
            // When the transform reports failure the trace keeps its full spectrum, but it is
            // still shifted below.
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

void SWI_Elastic2DWidget::prep_dc_options() { store_dc_options(false); }

// Copies the dispersion fields into m_weq in one of two ways. Displays pass false and get a
// tolerant reading with fallbacks, so a half-typed number does not stop a redraw.
// single_iteration_vp passes true, and it must have run fieldsAccepted on those fields beforehand.
void SWI_Elastic2DWidget::store_dc_options(bool accepted)
{
    // Accepted, as typed; otherwise as the checks read them, the fields left
    // as typed.
    const auto number = [accepted](QLineEdit* edit, double fallback) {
        return accepted ? acceptedNumber(edit) : previewNumber(edit, fallback);
    };
    // A combo without a selection reports -1; the test maps that to the raw gather.
    m_weq->gather_source = m_source_list->currentIndex() > 0 ? 1 : 0;
    const int window =
        static_cast<int>(accepted ? acceptedCount(m_pm_window) : previewCount(m_pm_window, 21));
    // The comparison has to happen before the new length is stored. Particle motion results depend
    // on the window, so a change marks them for recomputation, while an unchanged length keeps
    // them.
    if (window != m_weq->window_length) m_weq->particle_motion->done = false;
    m_weq->window_length = window;
    m_weq->gather_name = m_gather_list->currentText().toStdString();
    m_weq->offset_min = number(m_min_offset, 0.0);
    m_weq->offset_max = number(m_max_offset, 0.0);
    m_weq->velocity_min = number(m_min_velocity, 0.0);
    m_weq->velocity_max = number(m_max_velocity, 0.0);
    m_weq->wavelength_min = number(m_min_wavelength, 222.0);
    m_weq->wavelength_max = number(m_max_wavelength, 222.0);
    m_weq->frequency_max = number(m_max_frequency, 0.0);
}

// ---- dispersion images and picks ---------------------------------------------

void SWI_Elastic2DWidget::compute_dispersion_curve()
{
    // Besides the construction guard, a missing model ends the slot here and the plots keep what
    // they show.
    if (m_being_built || !m_weq->model) return;
    prep_dc_options();
    m_weq->use_override = m_synthetic_override->isChecked();
    m_weq->override_gather = m_gather;
    // "Radon gather" analyses the last low-velocity reconstruction.
    if (m_radon_gather->isChecked() && m_filtered_gather) {
        m_weq->use_override = true;
        m_weq->override_gather = m_filtered_gather;
    }
    m_weq->compute_dispersion();
    reload_dispersion_curve_plot_fv();
    reload_dispersion_curve_plot_fk();
    // The profile is redrawn too, so it follows the active gather whenever the analysis runs.
    reload_vertical_profile_widget();
}

void SWI_Elastic2DWidget::reload_dispersion_curve_plot()
{
    reload_dispersion_curve_plot_fv();
    reload_dispersion_curve_plot_fk();
}

// Rebuilds the frequency against phase velocity plot from an empty one: image, the model's picks,
// the modelled picks, and on request the curve of the stored solution. The picks are drawn even
// when no image has been computed.
void SWI_Elastic2DWidget::reload_dispersion_curve_plot_fv()
{
    m_fv_plot->clearPlot();
    const auto& dc = m_weq->dispersion;
    const double df = SWI_Settings::instance().frequency_step;
    if (dc && dc->computed && dc->image_fv) {
        // Column i of the image stands at i * df and row j at vmin + j * dv, so the steps used
        // here must be those the image was computed with.
        auto image = std::make_shared<PR_Array2D>(dc->image_fv, 0.0, dc->vmin, df, dc->dv);
        image->m_fixedXMax = true;
        // The axis ends 2 Hz beyond the chosen maximum frequency, however many columns the image
        // has.
        image->m_xMax = m_weq->frequency_max + 2.0;
        m_fv_plot->addRenderable(image, 1000);
    }
    // The two pick overlays are shared with the wavenumber plot. Both redraw functions create them
    // when missing, so either may run first.
    if (!m_model_picks_pr) m_model_picks_pr = std::make_shared<SWI_Picks_PR>();
    if (!m_synthetic_picks_pr) m_synthetic_picks_pr = std::make_shared<SWI_Picks_PR>();
    // The lists are handed over again at each redraw because the active pick list may have become
    // another object in the meantime.
    m_model_picks_pr->m_pickList = m_model ? m_model->m_active_picklist : nullptr;
    m_fv_plot->addOverlay(m_model_picks_pr, 1000);
    m_synthetic_picks_pr->m_pickList = m_weq->modelled_picks;
    m_synthetic_picks_pr->m_singleColor = true;
    m_synthetic_picks_pr->m_plusMarkers = true;
    m_fv_plot->addOverlay(m_synthetic_picks_pr, 1000);
    if (m_overlay_masw->isChecked() && m_masw_solution) overlay_masw_solution();
    m_fv_plot->setScaleMethod_1();
    m_fv_plot->setHorizontalAxisTitle("Frequency");
    m_fv_plot->setVerticalAxisTitle("Phase velocity");
    m_fv_plot->mooz();
    // An unfinished or used line is discarded, then the handlers are attached to the freshly
    // cleared plot.
    m_fv_poly_left->reset();
    m_fv_plot->addUIH(m_fv_poly_left);
    m_fv_plot->addUIH(m_fv_click);
    m_fv_plot->addUIH(m_fv_move);
    m_fv_plot->addUIH(m_fv_key);
}

// Draws the dispersion curve predicted by the solution the current model was made from.
// create_model_masw sets that solution; the other creation slots drop it, and the overlay then
// does not appear.
void SWI_Elastic2DWidget::overlay_masw_solution()
{
    if (!m_model || !m_model->m_active_gather) return;
    // The curve up to the maximum frequency as its check reads it; the
    // field keeps what was typed.
    const double f_top = previewNumber(m_max_frequency, 5.0);
    const double unit = unit_factor();
    auto points = std::make_shared<PR_Points>();
    points->m_inBase = false;
    points->m_inOverlay = true;
    points->m_symbols = false;
    points->m_connect = true;
    points->m_pen = solidPen(QColor(0, 0, 255), 5);
    for (const auto& [f, c] : masw_solution_curve(m_model, m_masw_solution, 200.0, 2500.0, 20.0))
        if (3.0 <= f && f < f_top) points->addPoint(f, c * unit);
    m_fv_plot->addOverlay(points, 1000);
}

// The counterpart of the velocity plot with wavenumber on the vertical axis, starting at kmin with
// step dk. It uses the same pick objects and tells them apart by the layer kWavenumberLayer in
// place of 1000.
void SWI_Elastic2DWidget::reload_dispersion_curve_plot_fk()
{
    m_fk_plot->clearPlot();
    const auto& dc = m_weq->dispersion;
    const double df = SWI_Settings::instance().frequency_step;
    if (dc && dc->computed && dc->image_fk) {
        auto image = std::make_shared<PR_Array2D>(dc->image_fk, 0.0, dc->kmin, df, dc->dk);
        image->m_fixedXMax = true;
        image->m_xMax = m_weq->frequency_max + 2.0;
        m_fk_plot->addRenderable(image, 1000);
    }
    if (!m_model_picks_pr) m_model_picks_pr = std::make_shared<SWI_Picks_PR>();
    if (!m_synthetic_picks_pr) m_synthetic_picks_pr = std::make_shared<SWI_Picks_PR>();
    m_model_picks_pr->m_pickList = m_model ? m_model->m_active_picklist : nullptr;
    m_model_picks_pr->m_singleColor = true;
    m_synthetic_picks_pr->m_pickList = m_weq->modelled_picks;
    m_synthetic_picks_pr->m_singleColor = true;
    m_synthetic_picks_pr->m_plusMarkers = true;
    m_fk_plot->addOverlay(m_model_picks_pr, SWI_Picks_PR::kWavenumberLayer);
    m_fk_plot->addOverlay(m_synthetic_picks_pr, SWI_Picks_PR::kWavenumberLayer);
    m_fk_plot->setScaleMethod_1();
    m_fk_plot->setHorizontalAxisTitle("Frequency");
    m_fk_plot->setVerticalAxisTitle("Wavenumber");
    m_fk_plot->mooz();
    m_fk_poly_left->reset();
    m_fk_plot->addUIH(m_fk_poly_left);
}

void SWI_Elastic2DWidget::show_pick_statistics()
{
    // The table is derived from the picks, so it is rebuilt before it is shown. The slots that
    // edit modelled picks call this afterwards to keep the numbers in step.
    m_weq->build_inversion_table();
    m_pick_table->setTable(m_weq->table, true, true);
}

// Edits the modelled picks of mode 0 at the cursor: A picks the image peak near it, Z takes the
// cursor's velocity as it is, D removes the pick at that frequency and C removes the mode's picks.
// Other keys merely refresh the table and plots.
void SWI_Elastic2DWidget::handleKeyClick_FV(UIH*)
{
    const auto& dc = m_weq->dispersion;
    if (!dc || !dc->computed || !m_weq->modelled_picks) return;
    const double df = SWI_Settings::instance().frequency_step;
    const double f = dc->set_frequency(m_fv_key->WorldX);
    const double c = m_fv_key->WorldY;
    const auto& picks = m_weq->modelled_picks;
    switch (m_fv_key->Key) {
        case Qt::Key_A: {
            const double peak = dc->pick_fv(f, c);
            // -9999 is the answer when no peak is found; such a value must not enter the pick
            // list.
            if (peak > -9999.0) picks->add_pick(0, f, peak);
            break;
        }
        case Qt::Key_Z:
            picks->add_pick(0, f, c);
            break;
        case Qt::Key_D:
            // A reach of 0.7 steps catches the pick at this frequency but not its neighbours: with
            // a step of 0.25 Hz it is 0.175 Hz.
            picks->remove_near(0, f, 0.7 * df);
            break;
        case Qt::Key_C:
            picks->remove_mode(0);
            break;
        default:
            break;
    }
    show_pick_statistics();
    reload_dispersion_curve_plot();
}

// Turns a drawn line into one pick per image frequency that the line covers. Without Shift the
// line guides a peak search in the image; with Shift the line itself is the pick. A line still
// being drawn is ignored.
void SWI_Elastic2DWidget::pick_along(PolyLineUIH& line, bool wavenumber)
{
    const auto& dc = m_weq->dispersion;
    if (!dc || !dc->computed || !m_weq->model || line.Picking || line.EventCode < 1000) return;
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const SWI_Settings& settings = SWI_Settings::instance();
    // The image's own row count is preferred, with the configured count standing in when there is
    // no velocity image.
    const int32_t rows = dc->image_fv ? dc->image_fv->length1 : settings.frequency_count;
    for (int32_t i = 0; i < rows; ++i) {
        const double f = i * settings.frequency_step;
        bool found = false;
        const double y = line.valueAt(f, found);
        // Frequencies at which the line has no value are skipped, so existing picks beyond its
        // ends are not affected.
        if (!found) continue;
        // Picks are kept as velocities in both plots. On the wavenumber plot a line value is
        // converted by v = f / k: 10 Hz at 0.02 gives 500. A wavenumber of 0 yields 0 and is
        // dropped by the limit below.
        double v = 0.0;
        if (!wavenumber)
            v = shift ? y : dc->pick_fv(f, y);
        else if (shift)
            v = y != 0.0 ? f / y : 0.0;
        else
            v = dc->pick_fk(f, y, dc->image_fk, 0.0);
        // This limit applies to the number itself in either unit, and it also removes the negative
        // value with which a search reports no peak.
        if (v > 220.0) m_weq->modelled_picks->add_pick(0, f, v);
    }
    show_pick_statistics();
    // The line has done its work; resetting it keeps the next event from picking along it again.
    line.reset();
    reload_dispersion_curve_plot();
}

void SWI_Elastic2DWidget::handlePolyLine_Left_FV(UIH*) { pick_along(*m_fv_poly_left, false); }

void SWI_Elastic2DWidget::handlePolyLine_Left_FK(UIH*) { pick_along(*m_fk_poly_left, true); }

// Does not move the cursor itself. It puts the position into the model's message record and sends
// message 7, which comes back through handle_message. The values must be written before the send,
// since receivers read them from the record.
void SWI_Elastic2DWidget::handleMouseMove_FV(UIH*)
{
    const auto& dc = m_weq->dispersion;
    if (!dc || !dc->computed || !m_model) return;
    const double f = dc->set_frequency(m_fv_move->WorldX);
    m_model->m_message->value_set_double("Frequency", f);
    m_model->m_message->value_set_double("PhaseVelocity", m_fv_move->WorldY);
    m_model->send_message(7);
}

void SWI_Elastic2DWidget::update_inversion_data() { show_pick_statistics(); }

void SWI_Elastic2DWidget::clear_dispersion_curve_picks()
{
    if (m_weq->modelled_picks) {
        m_weq->modelled_picks->picks.clear();
        // The list is emptied directly, so the interpolations derived from it have to be refreshed
        // by hand.
        m_weq->modelled_picks->update_interpolations();
    }
    show_pick_statistics();
    reload_dispersion_curve_plot();
}

// ---- model creation ---------------------------------------------------------------

bool SWI_Elastic2DWidget::images_computed() const { return m_computer && m_computer->computed; }

void SWI_Elastic2DWidget::create_model()
{
    m_masw_solution.reset();
    if (!m_model || !m_model->m_active_gather || !m_model->m_active_picklist ||
        m_model->m_active_picklist->pick_count() < 4 || !images_computed())
        return;
    m_line = std::make_shared<Line>(m_model->m_active_gather->shot_line());
}

void SWI_Elastic2DWidget::create_model_masw()
{
    // The old solution is dropped before the dialog opens, so even a cancelled dialog ends the
    // overlay of the earlier curve.
    m_masw_solution.reset();
    if (!m_model || !m_model->m_active_gather || !images_computed()) return;
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(m_model->path_inversions(), "", names);
    if (names.empty()) return;
    const bool feet = m_model->isFeet();
    // Typed lengths are divided by k on their way into the model. With a factor of 3.2808, a
    // spacing of 10 ft becomes about 3.05.
    const double k = m_model->isFeet() ? m_model->m_unit_factor : 1.0;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    QStringList items;
    for (const auto& name : names) items << QString::fromStdString(name);
    ComboStringList* solution = grid->addLabeledComboStringListItems("Inversion solution", 0, items);
    QLineEdit* spacing = grid->addLabeledLineEdit(feet ? "Node spacing (ft)" : "Node spacing (m)", feet ? "10" : "2", 1);
    QLineEdit* receivers = grid->addLabeledLineEdit(
        feet ? "Receiver station spacing (ft)" : "Receiver station spacing (m)", feet ? "30.0" : "10.0", 2);
    QLineEdit* taper = grid->addLabeledLineEdit(feet ? "Taper zone (ft)" : "Taper zone (m)", feet ? "200.0" : "90.0", 3);
    QLineEdit* poisson = grid->addLabeledLineEdit("Poissons ratio", "0.3", 4);
    QLineEdit* frequency = grid->addLabeledLineEdit("Dominant frequency (Hz)", "8", 5);
    QLineEdit* record = grid->addLabeledLineEdit("Total recording time (sec)", "2.5", 6);
    QLineEdit* interval = grid->addLabeledLineEdit("Recording sample interval (sec)", "0.004", 7);
    QLineEdit* offset = grid->addLabeledLineEdit("Maximum offset", "1500", 8);
    panel->addStretch(10);
    WidgetDialog dialog(this, "Create new elastic model", panel);
    // The checks are registered before exec, so the dialog can refuse a value under its label. The
    // acceptedNumber calls further down rely on that and need no fallback.
    checkNumberOnAccept(offset, QStringLiteral("Maximum offset"), 10.0, 10000.0);
    checkNumberOnAccept(frequency, QStringLiteral("Dominant frequency (Hz)"), 2.0, 30.0);
    checkNumberOnAccept(record, QStringLiteral("Total recording time (sec)"), 0.5, 5.0);
    checkNumberOnAccept(interval, QStringLiteral("Recording sample interval (sec)"), 0.001, 0.008);
    checkNumberOnAccept(poisson, QStringLiteral("Poissons ratio"), 0.001, 0.499);
    checkNumberOnAccept(spacing, feet ? "Node spacing (ft)" : "Node spacing (m)", 1.0, 20.0);
    checkNumberOnAccept(receivers, feet ? "Receiver station spacing (ft)" : "Receiver station spacing (m)", 1.0, 50.0);
    checkNumberOnAccept(taper, feet ? "Taper zone (ft)" : "Taper zone (m)", 20.0, 1000.0);
    dialog.exec();
    if (!dialog.m_accepted) return;
    m_line = std::make_shared<Line>(m_model->m_active_gather->shot_line());
    m_masw_solution = m_model->inversion_collection(solution->currentText().toStdString());
    if (!m_masw_solution) return;
    std::shared_ptr<SWI_Inversion_Results_Shot> profile;
    {
        // Interpolation and fetch share one lock on the collection, so the profile belongs to the
        // active gather's position and not to that of another user of the collection.
        std::lock_guard<std::recursive_mutex> lock(m_masw_solution->m_mutex);
        m_masw_solution->interpolate_free(m_model->m_active_gather->x, m_model->m_active_gather->y);
        profile = m_masw_solution->free_model;
    }
    // Up to this point m_weq's model is untouched, so an unusable solution leaves the previous
    // elastic model in place.
    if (!profile || profile->N < 1 || !profile->thickness || !profile->vp) return;
    m_profile = profile;
    // Both node sets start from the same profile and later get the same Poisson ratio. The model
    // is filled from m_model_nodes, while m_reference_nodes holds a separate copy of the starting
    // state.
    profile->populate_e2d_node_definition(m_reference_nodes);
    profile->populate_e2d_node_definition(m_model_nodes);
    const double M = acceptedNumber(offset);
    const double T = acceptedNumber(taper);
    const double dx = acceptedNumber(spacing);
    const double r = acceptedNumber(receivers);
    const double f = acceptedNumber(frequency);
    const double t = acceptedNumber(record);
    const double dt = acceptedNumber(interval);
    const double nu = acceptedNumber(poisson);
    double thickness = 0.0, vmax = 0.0;
    for (int32_t i = 0; i < profile->N; ++i) thickness += profile->thickness->get(i);
    // This loop runs one step further than the thickness sum: N layers have N thicknesses but N +
    // 1 velocities, the last belonging to the half space.
    for (int32_t i = 0; i <= profile->N; ++i) vmax = std::max(vmax, profile->vp->get(i));
    // Half the layered depth is added below the last layer: layers of 10 and 20 give 45. The
    // velocity limit gets a margin of a fifth, so 2000 becomes 2400. Both come from the solution
    // and are not divided by k.
    const double H = 1.5 * thickness;
    const double V = 1.2 * vmax;
    Stopwatch clock;
    m_weq->model = std::make_shared<Elastic2D>(M / k, H, T / k, dx / k, r / k, f, V, t, dt, nu, k);
    elapsed_print_microsec(clock, "weq creation");
    std::cout << "SWI_Elastic2DWidget::create_model() " << " total_model_width " << M / k << " total_model_height "
              << H << " node_spacing " << dx / k << " receiver_station_spacing " << r / k << " maximum_vp " << V
              << " total_record_time " << t << " sample_interval " << dt << " m_swi->Conversion " << k << std::endl;
    const auto model = m_weq->model;
    // The arrays are reset before the nodes write their velocities, and the Poisson ratio must be
    // in the nodes before they are applied to the model.
    model->resetArrays();
    m_model_nodes->applyPoissonRatio(nu);
    m_reference_nodes->applyPoissonRatio(nu);
    model->update_velocity_using_node_definition(m_model_nodes, 1.0);
    model->printRanges("create model CPU ");
    // Refreshes the array and gather lists for the new model and, through them, the section, the
    // gather and the images. The profile is drawn explicitly because the chain may stop early when
    // no gather exists yet.
    reload_combo();
    reload_vertical_profile_widget();
}

// Builds a model whose shear velocity rises linearly between two values taken from the active
// picks, or follows a single layer setup typed by the user. The dialog starts from the values of
// the last creation when such a record exists.
void SWI_Elastic2DWidget::create_model_picks()
{
    m_masw_solution.reset();
    if (!m_model || !m_model->m_active_gather) return;
    const bool feet = m_model->isFeet();
    const double k = feet ? m_model->m_unit_factor : 1.0;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* spacing = grid->addLabeledLineEdit(feet ? "Node spacing (ft)" : "Node spacing (m)", feet ? "10" : "2", 0);
    QLineEdit* width = grid->addLabeledLineEdit(
        feet ? "Model width, excluding taper (ft)" : "Model width, excluding taper (m)", feet ? "3300.0" : "1000.0", 1);
    QLineEdit* height = grid->addLabeledLineEdit(
        feet ? "Model height, excluding taper (ft)" : "Model height, excluding taper (m)", feet ? "200.0" : "70.0", 2);
    QLineEdit* receivers = grid->addLabeledLineEdit(
        feet ? "Receiver station spacing (ft)" : "Receiver station spacing (m)", feet ? "30.0" : "10.0", 3);
    QLineEdit* taper = grid->addLabeledLineEdit(feet ? "Taper zone (ft)" : "Taper zone (m)", feet ? "200.0" : "60.0", 4);
    QLineEdit* poisson = grid->addLabeledLineEdit("Poissons ratio", "0.3", 5);
    QLineEdit* frequency = grid->addLabeledLineEdit("Dominant frequency (Hz)", "8", 6);
    QLineEdit* record = grid->addLabeledLineEdit("Total recording time (sec)", "2.0", 7);
    QLineEdit* interval = grid->addLabeledLineEdit("Recording sample interval (sec)", "0.004", 8);
    grid->addLabel("  ", 9, 0);
    QCheckBox* single = grid->addCheckBox("Set single layer vs", 10, 1);
    QLineEdit* surfaceVs = grid->addLabeledLineEdit("Surface Vs ", "1500", 11);
    QLineEdit* halfSpaceVs = grid->addLabeledLineEdit("Half space Vs ", "4000", 12);
    QLineEdit* layerCount = grid->addLabeledLineEdit("Layer count ", "15", 13);
    panel->addStretch(10);
    // The nine texts of the last creation, under their keys.
    const std::vector<std::pair<const char*, QLineEdit*>> stored = {
        {"le_model_width", width},          {"le_model_height", height},
        {"le_total_buffer", taper},         {"le_node_spacing", spacing},
        {"le_receiver_station_spacing", receivers}, {"le_dominant_frequency", frequency},
        {"le_total_record_time", record},   {"le_sample_interval", interval},
        {"le_poisson", poisson}};
    const std::map<std::string, std::string> fallbacks = {
        {"le_node_spacing", "9"},      {"le_model_width", "1000"},       {"le_model_height", "70"},
        {"le_receiver_station_spacing", "20"}, {"le_total_buffer", "200"}, {"le_poisson", ".3"},
        {"le_dominant_frequency", "8"}, {"le_total_record_time", "2"},    {"le_sample_interval", "4"}};
    std::shared_ptr<DataStore> saved = m_model->m_description ? m_model->m_description->tree_get("model_create") : nullptr;
    // The flag marks a record that an earlier creation has filled. Until then the defaults above,
    // which depend on the unit, stay in the fields.
    if (saved && saved->value_get_bool("weq_model_create", false))
        for (const auto& [key, edit] : stored)
            edit->setText(QString::fromStdString(saved->value_get(key, fallbacks.at(key))));
    WidgetDialog dialog(this, "Create new elastic model", panel);
    checkNumberOnAccept(frequency, QStringLiteral("Dominant frequency (Hz)"), 2.0, 30.0);
    checkNumberOnAccept(record, QStringLiteral("Total recording time (sec)"), 0.5, 5.0);
    checkNumberOnAccept(interval, QStringLiteral("Recording sample interval (sec)"), 0.001, 0.008);
    checkNumberOnAccept(poisson, QStringLiteral("Poissons ratio"), 0.001, 0.499);
    checkCountOnAccept(layerCount, QStringLiteral("Layer count"), 5, 500);
    checkNumberOnAccept(surfaceVs, QStringLiteral("Surface Vs"), 100.0, 12000.0);
    checkNumberOnAccept(halfSpaceVs, QStringLiteral("Half space Vs"), 100.0, 12000.0);
    checkNumberOnAccept(spacing, feet ? "Node spacing (ft)" : "Node spacing (m)", 1.0, 20.0);
    checkNumberOnAccept(width, feet ? "Model width, excluding taper (ft)" : "Model width, excluding taper (m)", 100.0,
                        10000.0);
    checkNumberOnAccept(height, feet ? "Model height, excluding taper (ft)" : "Model height, excluding taper (m)", 10.0,
                        10000.0);
    checkNumberOnAccept(receivers, feet ? "Receiver station spacing (ft)" : "Receiver station spacing (m)", 1.0, 50.0);
    checkNumberOnAccept(taper, feet ? "Taper zone (ft)" : "Taper zone (m)", 20.0, 1000.0);
    dialog.exec();
    if (!dialog.m_accepted) return;
    m_line = std::make_shared<Line>(m_model->m_active_gather->shot_line());
    const double W = acceptedNumber(width);
    const double h = acceptedNumber(height);
    const double T = acceptedNumber(taper);
    const double dx = acceptedNumber(spacing);
    std::cout << "SWI_Elastic2DWidget::create_model() " << " length " << W / k << " height " << 1.5 * h / k
              << " total_buffer " << T / k << " node_spacing " << dx / k << " m_swi->Conversion " << k << std::endl;
    const double r = acceptedNumber(receivers);
    const double f = acceptedNumber(frequency);
    const double t = acceptedNumber(record);
    const double dt = acceptedNumber(interval);
    const double nu = acceptedNumber(poisson);
    // The values are stored before the picks are examined, so they are kept for next time even if
    // the creation then stops for lack of picks. The single layer fields are not among them.
    if (m_model->m_description) {
        saved = m_model->m_description->tree_get("model_create");
        for (const auto& [key, edit] : stored) saved->value_set(key, edit->text().toStdString());
        saved->value_set_bool("weq_model_create", true);
        // The model is made all the same: only the dialog's values for next
        // time are lost.
        const RootPath& path = m_model->m_path_description;
        const bool written = VelmoraFileSystem::instance().dataStore_save(path, m_model->m_description);
        saveLanded(this, "Elastic model options not saved", "elastic model options", path, written);
    }
    const auto picks = m_model->m_active_picklist;
    // The first and last pick are dereferenced below, so the list must be non-empty and both
    // entries present.
    if (!picks || picks->picks.empty() || !picks->picks.front() || !picks->picks.back()) {
        AskUser::instance().critical(this, "Cannot create model", "No valid picks at current location");
        return;
    }
    // The first pick stands for the deep end, raised by a tenth, and the last for the surface. In
    // feet with k of 3.2808, a first pick of 3280.8 gives 1000 and so a vd of 1100.
    const double vd = 1.1 * picks->picks.front()->velocity / k;
    const double vt = picks->picks.back()->velocity / k;
    std::cout << "SWI_Elastic2DWidget::create_model() " << " v2 " << vd << " v1 " << vt << " maxim um_vp " << vt
              << std::endl;
    Stopwatch clock;
    // The limit is three times the larger shear velocity: 1650 for 550 and 200. At a Poisson ratio
    // of 0.3 vp is about 1.87 times vs, so the ramp's vp stays below it.
    m_weq->model = std::make_shared<Elastic2D>(W / k, 1.5 * h / k, T / k, dx / k, r / k, f, 3.0 * std::max(vd, vt), t,
                                               dt, nu, k);
    elapsed_print_microsec(clock, "weq creation");
    const auto model = m_weq->model;
    model->resetArrays();
    const auto vs = model->array("e2d_vs");
    // Linear from vt in row 0 to vd in row nz_model: with 10 rows, 200 and 550, row 5 gets 375.
    // The rows from nz_model down then hold vd, and the max avoids a division by 0.
    for (int32_t i = 0; i <= model->nz_model; ++i) vs->fill_column(i, vt + i * (vd - vt) / std::max(model->nz_model, 1));
    for (int32_t i = model->nz_model; i < model->nz; ++i) vs->fill_column(i, vd);
    // Runs after the ramp and so takes effect over it. The typed velocities go in undivided, with
    // k passed along.
    if (single->isChecked()) {
        const int32_t layers = static_cast<int>(acceptedCount(layerCount));
        const double top = acceptedNumber(surfaceVs);
        const double bottom = acceptedNumber(halfSpaceVs);
        model->setSingleLayerVs(layers, top, bottom, k);
    }
    // Applied last, because both ways of setting vs must be finished before the values that depend
    // on it are derived.
    model->applyPoissonRatio(model->nu);
    model->printRanges("create model CPU ");
    reload_combo();
    reload_vertical_profile_widget();
}

// ---- MASW solutions and the vertical profile ------------------------------------

void SWI_Elastic2DWidget::reload_solutions()
{
    if (!m_model) return;
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(m_model->path_inversions(), "", names);
    QStringList items;
    for (const std::string& name : names) items << QString::fromStdString(name);
    m_solution_list->setStrings(items);
    // A name that failed before may name an inversion now.
    m_profile_failed_name.clear();
}

// Draws the stored solution at the active gather and the elastic model's centre column in one
// depth plot. Either may be missing; the axes are drawn regardless.
void SWI_Elastic2DWidget::reload_vertical_profile_widget()
{
    m_profile_plot->clearPlot();
    const double u = unit_factor();
    const std::string name = m_solution_list->currentText().toStdString();
    if (m_model && m_model->m_active_gather && m_solution_list->count() > 0 && !name.empty() &&
        name != m_profile_failed_name) {
        // The collection is kept until another name is chosen. A name that could not be loaded is
        // remembered, because this function runs after each dispersion computation and would
        // otherwise try the same load every time.
        if (!m_profile_solution || m_profile_solution->name != name) m_profile_solution = m_model->inversion_collection(name);
        if (!m_profile_solution) {
            m_profile_failed_name = name;
        } else {
            std::shared_ptr<SWI_Inversion_Results_Shot> profile;
            {
                std::lock_guard<std::recursive_mutex> lock(m_profile_solution->m_mutex);
                m_profile_solution->interpolate_free(m_model->m_active_gather->x, m_model->m_active_gather->y);
                profile = m_profile_solution->free_model;
            }
            if (profile) {
                auto staircase = std::make_shared<SWI_IRS_PR>();
                staircase->m_result = profile;
                staircase->m_showVp = false;
                staircase->m_unitFactor = u;
                m_profile_plot->addRenderable(staircase, 1000);
            }
        }
    }
    if (const auto model = m_weq->model) {
        const auto vs = model->array("e2d_vs");
        // The middle column represents the model, which suits a velocity field that varies with
        // depth alone.
        const int32_t c = model->nx / 2;
        auto line = std::make_shared<PR_Points>();
        line->m_symbols = false;
        line->m_connect = true;
        for (int32_t i = 0; i < model->nz; ++i) {
            // Depth is plotted as a negative number so that the surface is at the top: row 10 at a
            // spacing of 2 m lies at -20. Both coordinates are converted to the project's unit.
            line->addPoint(u * vs->get(c, i), -u * i * model->dx);
            // An empty label is added with each point so that the two lists stay equally long.
            line->m_labels.emplace_back();
        }
        m_profile_plot->addRenderable(line, 1000);
    }
    m_profile_plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    m_profile_plot->setHorizontalAxisTitle("Shear Velocity");
    m_profile_plot->setVerticalAxisTitle("Depth");
    m_profile_plot->setScaleMethod_1();
    m_profile_plot->mooz();
}

// ---- propagation and inversion steps ------------------------------------------

void SWI_Elastic2DWidget::step_all()
{
    Stopwatch clock;
    elapsed_print_millisec(clock, "SWI_Elastic2DWidget::step() 0", true);
    const auto model = m_weq->model;
    if (!model) return;
    elapsed_print_millisec(clock, "SWI_Elastic2DWidget::step() 1", true);
    // One full propagation from rest: 2 s plus the wavelet's delay.
    model->resetWavefield();
    // At a dominant frequency of 8 Hz the delay is 0.15 s, which makes 2.15 s in total.
    model->step(2.0 + 1.2 / model->f);
    // The stored particle motion belongs to the previous wavefield; clearing the flag forces a new
    // preparation before it is used again.
    m_weq->particle_motion->done = false;
    elapsed_print_millisec(clock, "SWI_Elastic2DWidget::step() 2", true);
    reload_plot();
    reload_gather();
}

void SWI_Elastic2DWidget::smooth_model()
{
    const auto model = m_weq->model;
    if (!model) return;
    model->smoothVertical("e2d_vs", 2);
    // Smoothing changes vs alone, so the dependent values are derived again with the model's
    // ratio. The gathers remain those of the last propagation until step_all runs.
    model->applyPoissonRatio(model->nu);
    reload_vertical_profile_widget();
}

// Runs the descent update on m_weq with strictly checked input. Missing picks, a table of fewer
// than two rows or a refused field end it before the model is changed.
void SWI_Elastic2DWidget::single_iteration_vp()
{
    if (!m_weq->model) return;
    // The model's active picks replace the observed ones when there are any; otherwise those set
    // by an earlier run are used.
    if (m_model && m_model->m_active_picklist) m_weq->observed_picks = m_model->m_active_picklist;
    if (!m_weq->observed_picks || !m_weq->modelled_picks) return;
    m_weq->build_inversion_table();
    if (m_weq->table->row_count() < 2) return;
    // The fields sit on different tabs, so they are checked one by one. The first refusal stops
    // the update before a single option is stored.
    for (QLineEdit* edit : {m_pm_window, m_min_offset, m_max_offset, m_max_frequency, m_min_velocity, m_max_velocity,
                            m_min_wavelength, m_max_wavelength, m_descent_iterations, m_smooth_iterations})
        if (!fieldsAccepted(edit)) return;
    // Stores the numbers exactly as typed, in contrast to the tolerant reading the displays use.
    // It may run just because the loop above has accepted these fields.
    store_dc_options(true);
    m_weq->weight_mode = m_corner_weighting->currentIndex();
    m_weq->error_kind = m_error_term->currentIndex();
    m_weq->outer_loops = static_cast<int>(acceptedCount(m_descent_iterations));
    m_weq->smoothing_passes = static_cast<int>(acceptedCount(m_smooth_iterations));
    m_weq->update();
    reload_dispersion_curve_plot_fv();
    reload_dispersion_curve_plot_fk();
    reload_vertical_profile_widget();
}

// ---- Radon transform -----------------------------------------------------------

void SWI_Elastic2DWidget::compute_radon()
{
    // The Radon object gets its gather from reload_gather, so before the first gather is shown
    // there is nothing to transform.
    if (!m_radon->m_gather) return;
    const auto start = std::chrono::steady_clock::now();
    // Unreadable entries fall back to the starting values and the rest are held within limits, so
    // this slot can run on each edit without a refusal.
    const double va = Tools_Qt::readDoubleClamped(m_radon_min_velocity, 1500.0, 10.0, 30000.0);
    const double vb = Tools_Qt::readDoubleClamped(m_radon_max_velocity, 4000.0, 10.0, 30000.0);
    const double ta = Tools_Qt::readDoubleClamped(m_radon_min_tau, 0.0, 0.0, 30000.0);
    const double tb = Tools_Qt::readDoubleClamped(m_radon_max_tau, 1000.0, 10.0, 30000.0);
    m_radon->forward(ta, tb, 200, va, vb, 200);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::cout << "SWI_Elastic2DWidget::compute_radon() " << ", millisec = " << ms.count() << std::endl;
    if (m_radon->panel()) {
        m_radon_plot->m_plot->clearRenderables();
        m_radon_plot->clearRenderables();
        // 200 samples span an interval in 199 steps. Velocities from 1500 to 4000 are thus about
        // 12.56 apart and times from 0 to 1000 ms about 5.03 ms; dividing by 200 would shift the
        // far end of the axes.
        auto plane = std::make_shared<PR_Array2D>(m_radon->panel(), va, ta, (vb - va) / 199.0, (tb - ta) / 199.0);
        plane->m_symmetric = true;
        m_radon_plot->addRenderable(plane, 1000);
        m_radon_plot->setScaleMethod_1();
        m_radon_plot->mooz();
    }
    // The inverse follows at once, so the filtered gather does not lag behind the new panel.
    radon_inverse();
}

void SWI_Elastic2DWidget::radon_inverse()
{
    if (!m_radon->m_gather) return;
    const double cutoff = Tools_Qt::readDoubleClamped(m_radon_cutoff, 1500.0, 10.0, 30000.0);
    // Reconstructs the gather from the part of the panel with velocities from 0 up to the cutoff.
    m_radon->inverse(0.0, cutoff);
    const auto out = m_radon->outputGather();
    // A copy is kept, so a later inverse cannot alter the gather that the display and the
    // dispersion analysis still hold. Without output the pointer becomes null, and
    // compute_dispersion_curve falls back to its other input.
    m_filtered_gather = out ? out->copy() : nullptr;
    if (m_filtered_gather) {
        m_filtered_wiggles->setGather(m_filtered_gather);
        m_display_options->applyToDisplay(m_filtered_wiggles);
        m_filtered_plot->m_plot->clearRenderables();
        m_filtered_plot->clearRenderables();
        m_filtered_plot->addRenderable(m_filtered_wiggles, 0);
        m_filtered_plot->setScaleMethod_2();
        m_filtered_plot->mooz();
    }
    // Needed when the Radon button is on, since the images are then computed from the gather just
    // replaced.
    compute_dispersion_curve();
}

// ---- filled by the dispersion, Radon, profile, model and inversion steps ----

void SWI_Elastic2DWidget::handle_radio() {}
void SWI_Elastic2DWidget::bulk_shift() {}
void SWI_Elastic2DWidget::handleKeySeismicClick(UIH*) {}
void SWI_Elastic2DWidget::handleSeismicLineDrag(UIH*) {}
void SWI_Elastic2DWidget::handlePolyLine_Key_FV(UIH*) {}
void SWI_Elastic2DWidget::handleMouseClick_FV(UIH*) {}

}  // namespace Tarnwick
