/*
 * Builds the surface-wave window and keeps its displays in step. The model's active gather is
 * filtered by prepare_active_gather and turned into dispersion images by compute_dispersion, while
 * handleOptionDC passes the overlay options to both dispersion planes. The panels share one merge,
 * one model and one computer, and react to each other through numbered model messages, which this
 * window answers in handle_message. A construction that cannot open its data stops early, with
 * m_refusal set and the panels not built. Pick and taper edits reach the disk through save_picks
 * and save_tapers, on messages, around batch runs and on a timer.
 */
#include "qt/SWI/swi_mainwindow.h"

#include "data/Job/SWI/swi_batchpicker.h"
#include "data/Job/joboptions.h"
#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_elastic2dwidget.h"
#include "qt/SWI/swi_inversiontestwidget.h"
#include "qt/SWI/swi_inversionwidget.h"
#include "qt/SWI/swi_mdi_anisotropywidget.h"
#include "qt/SWI/swi_mdi_dc_fk_widget.h"
#include "qt/SWI/swi_mdi_dc_fv_widget.h"
#include "qt/SWI/swi_mdi_gather_fv_widget.h"
#include "qt/SWI/swi_mdi_inversionsolutionwidget.h"
#include "qt/SWI/swi_mdi_pickedtimewidget.h"
#include "qt/SWI/swi_mdi_rawgatherwidget.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSplitterStyle = "QSplitter::handle{background: teal;}";
// Degrees to radians as the azimuth window has always converted them.
constexpr double kDegreeToRadian = 0.017453277777777776;
constexpr int32_t kVelocitySamples = 600;

BoxLayoutWidget* vbox(int margin, int spacing) { return new BoxLayoutWidget(new QVBoxLayout, margin, spacing); }

}  // namespace

// ============================================================================
// Construction
// ============================================================================

SWI_MainWIndow::SWI_MainWIndow(const std::shared_ptr<DataStore>& record, QWidget* parent)
    : QMainWindow(parent),
      m_record(record ? record : std::make_shared<DataStore>()),
      m_spider(std::make_shared<PR_GatherSpider>())
{
    setObjectName("SWI_MainWIndow");
    m_timer = new QTimer(this);
    setStyleSheet(kSplitterStyle);
    m_splitter = new QSplitter(Qt::Horizontal);
    setCentralWidget(m_splitter);

    // Keys missing from the record read as "ERROR", which is then looked up like any other name.
    // The refusals below quote the name, so a message about "ERROR" points to an incomplete
    // record.
    m_merge_name = m_record->value_get("Merge_Name", "ERROR");
    m_model_name = m_record->value_get("ModelName_SWI", "ERROR");

    // The merge holds the data root named in the record.
    m_merge = Program_Merge::open_shared(m_merge_name,
                                         VelmoraAppData::data_root(m_record->value_get("VelmoraPath", "ERROR")));
    // Each refusal stores its reason in m_refusal and leaves the constructor at once: no panels,
    // no running timer, no message connection. Code that may run on such a window has to test
    // m_refusal first, as saveUnsavedEdits does, because m_model can still be null and the widgets
    // do not exist.
    if (!m_merge->valid()) {
        m_refusal = "the merge \"" + name_printable(m_merge_name) + "\" could not be opened";
        return;
    }
    m_model = std::make_shared<SWI_Model>(m_model_name, m_merge->path_swi(m_model_name));
    if (!m_model->exists()) {
        m_refusal = "no surface-wave model \"" + name_printable(m_model_name) + "\" in the merge \"" +
                    name_printable(m_merge_name) + "\"";
        return;
    }
    // A damaged model is refused as a whole, each damaged part named, rather
    // than shown with what could be read.
    if (const std::vector<std::string> damage = m_model->damage(); !damage.empty()) {
        m_refusal = "the surface-wave model \"" + name_printable(m_model_name) + "\" is damaged: ";
        for (size_t i = 0; i < damage.size(); ++i) m_refusal += (i > 0 ? "; " : "") + damage[i];
        return;
    }
    // Runs before the timer and the message connection exist, so the user hears of an unreadable
    // pick or taper file before the first automatic save meets it.
    tell_unread_files();
    m_computer = std::make_shared<SWI_DispersionCurveComputer>();

    setWindowTitle(QString::fromStdString("Velmora  ========  Project: " + m_merge->m_mergeName +
                                          "  =========   SWI model: " + m_model->m_name));

    // These handlers live as long as the window and are only registered again when a plot is
    // rebuilt, so they keep their last state: the 'S' key selects at the position m_map_move
    // recorded last. Their connections are made once, here; repeated in reload_map_uih they would
    // run the slots several times per event.
    m_map_move = std::make_shared<MouseMoveUIH>();
    m_map_click = std::make_shared<MouseClickUIH>();
    m_map_key = std::make_shared<KeyClickUIH>();
    m_map_drag = std::make_shared<LineDragUIH>();
    m_stiffness_move = std::make_shared<MouseMoveUIH>();
    connect(m_map_move.get(), &UIH::userEvent, this, &SWI_MainWIndow::handleMapMove);
    connect(m_map_click.get(), &UIH::userEvent, this, &SWI_MainWIndow::handleMapClick);
    connect(m_map_key.get(), &UIH::userEvent, this, &SWI_MainWIndow::handleKeyMapClick);
    connect(m_map_drag.get(), &UIH::userEvent, this, &SWI_MainWIndow::handleMapLineDrag);
    connect(m_stiffness_move.get(), &UIH::userEvent, this, &SWI_MainWIndow::handleMouseMove_Stiff);

    // Left column: the option tabs over the map.
    m_splitter_left = new QSplitter(Qt::Vertical);
    // The option tabs scroll on a small screen rather than push the window
    // past it.
    m_splitter_left->addWidget(Tools_Qt::scrollable(create_option_tabs()));
    m_splitter_left->addWidget(create_map_panel());
    m_splitter->addWidget(m_splitter_left);

    // Middle column: the raw gather over the layer builder and the gather at
    // one frequency.
    m_splitter_middle = new QSplitter(Qt::Vertical);
    BoxLayoutWidget* raw = vbox(3, 3);
    m_raw_gather = new SWI_MDI_RawGatherWidget(m_merge, m_model);
    raw->addWidget(m_raw_gather, 10);
    m_splitter_middle->addWidget(raw);
    m_tabs_middle = new QTabWidget;
    m_layer_builder = new SWI_InversionTestWidget(m_merge, m_model, m_computer);
    Tools_Qt::adjustFontSize(m_layer_builder, -1, true);
    // A change in the layer builder goes through handleOptionDC, which hands the builder's forward
    // result and overlay switch to both planes and redraws the stiffness determinant.
    connect(m_layer_builder, &SWI_InversionTestWidget::modified, this, &SWI_MainWIndow::handleOptionDC);
    m_tabs_middle->addTab(Tools_Qt::scrollable(m_layer_builder), "Interactive layer builder");
    BoxLayoutWidget* fvTab = vbox(3, 3);
    BoxLayoutWidget* caption = fvTab->addHBoxLayoutWidget(0, 3, 3);
    QLabel* captionLabel = caption->addLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_blue(captionLabel, "Seismic gather, frequency and phase velocity applied");
    caption->addStretch(10);
    Tools_Qt::adjustFontSize(caption, 1, true);
    Tools_Qt::adjustFontSize(caption, 1, true);
    m_gather_fv = new SWI_MDI_Gather_FV_Widget(m_merge, m_model, m_computer);
    fvTab->addWidget(m_gather_fv, 10);
    m_tabs_middle->addTab(fvTab, "Gather: freq and phase vel");
    m_splitter_middle->addWidget(m_tabs_middle);
    m_splitter->addWidget(m_splitter_middle);

    // Right column: the phase-velocity plane over the wavenumber plane and the
    // stiffness-matrix determinant.
    m_splitter_right = new QSplitter(Qt::Vertical);
    BoxLayoutWidget* fv = vbox(3, 3);
    m_dc_fv = new SWI_MDI_DC_FV_Widget(m_merge, m_model, m_computer);
    fv->addWidget(m_dc_fv, 10);
    m_splitter_right->addWidget(fv);
    m_tabs_right = new QTabWidget;
    BoxLayoutWidget* fk = vbox(3, 3);
    m_dc_fk = new SWI_MDI_DC_FK_Widget(m_merge, m_model, m_computer);
    fk->addWidget(m_dc_fk, 10);
    m_tabs_right->addTab(fk, "Dispersion curve FK plane");
    m_stiffness_tab = create_stiffness_tab();
    m_tabs_right->addTab(m_stiffness_tab, "Stiffness matrix determinant");
    m_splitter_right->addWidget(m_tabs_right);
    m_splitter->addWidget(m_splitter_right);

    // The left column has stretch 0 and keeps its width when the window grows; the middle and
    // right columns share the gained space equally.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 10);
    m_splitter->setStretchFactor(2, 10);
    // The columns' shares, whatever their panels ask for: the option tabs
    // over a map that stays usable, and each plane at half of its column.
    m_splitter_left->setSizes({600, 400});
    m_splitter_middle->setSizes({500, 500});
    m_splitter_right->setSizes({500, 500});

    m_toolbar = addToolBar("Main");
    m_toolbar->setObjectName("Main");
    m_toolbar->setAutoFillBackground(true);
    m_toolbar->setStyleSheet("QToolBar { background: teal; }");
    // A further display needs one row here and a slot without arguments; the loop below makes one
    // toolbar button per row, in this order.
    const std::pair<const char*, void (SWI_MainWIndow::*)()> buttons[] = {
        {"Pick QC", &SWI_MainWIndow::open_picked_time_display},
        {"Anisotropy", &SWI_MainWIndow::open_anisotropy_display},
        {"MASW results", &SWI_MainWIndow::open_inversion_solution_display},
        {"Wave equation(beta!)", &SWI_MainWIndow::open_wave_equation_display}};
    for (const auto& [text, slot] : buttons) {
        auto* button = new QPushButton(text);
        button->setDefault(false);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, slot);
        m_toolbar->addWidget(button);
    }
    auto* gap = new QLabel(" ");
    gap->setMinimumWidth(30);
    m_toolbar->addWidget(gap);

    // While m_building is set, handleOptionDC does nothing, because it would use widgets of
    // columns that do not exist yet, such as m_layer_builder. It is cleared only here, when the
    // three columns are complete.
    m_building = false;
    reload_map_plot();
    connect(m_timer, &QTimer::timeout, this, &SWI_MainWIndow::handle_timer);
    // A tick every 5000 ms saves picks and tapers, so an edit that no message announced waits
    // about five seconds at most while the event loop runs.
    m_timer->start(5000);
    // Connected directly, so handle_message runs inside the sender's call and has finished when
    // the emit returns. Messages sent from within a handler therefore nest, and a case that always
    // sent its own number again would recurse without end.
    connect(m_model.get(), &SWI_Model::message, this, &SWI_MainWIndow::handle_message, Qt::DirectConnection);
    reload_solutions();
}

SWI_MainWIndow::~SWI_MainWIndow()
{
    if (m_timer) m_timer->stop();
}

// ============================================================================
// Option tabs
// ============================================================================

QWidget* SWI_MainWIndow::create_option_tabs()
{
    m_tabs = new QTabWidget;
    m_tabs->addTab(create_options_tab(), "Options");
    m_tabs->addTab(create_dispersion_tab(), "Dispersion");
    m_tabs->addTab(create_process_tab(), "Process");
    // Kept as a member because message 1 hands this panel to the layer builder through
    // take_inversion.
    m_inversion = new SWI_InversionWidget(m_merge, m_model, m_computer);
    m_tabs->addTab(m_inversion, "MASW");
    m_tabs->addTab(create_hot_keys_tab(), "Hot keys");
    BoxLayoutWidget* anisotropy = vbox(3, 3);
    anisotropy->addPushButton("Test anisotropy on current gather", 0, this, SLOT(anis_test()));
    anisotropy->addStretch(10);
    m_tabs->addTab(anisotropy, "Anisotropy");
    return m_tabs;
}

QWidget* SWI_MainWIndow::create_options_tab()
{
    const bool feet = m_model->isFeet();
    // Labels follow the model's length unit, and so do a few starting values: the maximum offset
    // starts at 800 m or 1000 ft, the minimum wavelength at 25 m or 40 ft. The others keep the
    // same digits, so "300" means 300 m in one model and 300 ft in another. No typed value is
    // converted here.
    const auto pick = [feet](const char* metre, const char* foot) { return QString(feet ? foot : metre); };
    BoxLayoutWidget* tab = vbox(3, 3);
    GridLayoutWidget* g = tab->addGridLayoutWidget(0, 0, 0);
    // The slot decides how much is redone. The two requirement fields start
    // handle_offset_requirements, the offset and azimuth fields a full preparation of the gather,
    // and the dispersion fields only compute_dispersion, which reuses the prepared gather. A new
    // field needs a slot that reaches back to the first step it affects.
    m_le_max_min_offset = g->addLabeledLineEdit(
        pick("Max allowed minimum offset (m)", "Max allowed minimum offset (ft)"), "300", 0, this,
        SLOT(handle_offset_requirements()));
    m_le_min_max_offset = g->addLabeledLineEdit(
        pick("Min allowed maximum offset (m)", "Min allowed maximum offset (ft)"), "800", 1, this,
        SLOT(handle_offset_requirements()));
    m_le_min_offset = g->addLabeledLineEdit(pick("Minimum offset (m)", "Minimum offset (ft)"), "0", 2, this,
                                            SLOT(process_active_gather()));
    m_le_max_offset = g->addLabeledLineEdit(pick("Maximum offset (m)", "Maximum offset (ft)"), pick("800", "1000"),
                                            3, this, SLOT(process_active_gather()));
    m_cb_azimuth = g->addCheckBox("Apply azimuth limits", 4, 1, this, SLOT(process_active_gather()));
    m_le_azimuth = g->addLabeledLineEdit(pick("azimuth angle (East-west is 0!)", "azimuth angle (East-west is 0)"),
                                         "0", 5, this, SLOT(process_active_gather()));
    m_le_fan = g->addLabeledLineEdit(pick("Azimuth limit fan (degrees)", "Azimuth limit fan (+/- degrees)"), "30", 6,
                                     this, SLOT(process_active_gather()));
    m_cb_high_resolution = g->addCheckBox("High resolution LRT", 7, 1, this, SLOT(compute_dispersion_curve()));
    m_cb_compression = g->addCheckBox("Dynamic range compression", 8, 1, this, SLOT(compute_dispersion_curve()));
    m_le_diagonal_weight = g->addLabeledLineEdit("Dispersion computation, Matrix diagnonal weight", "2", 9, this,
                                                 SLOT(compute_dispersion_curve()));
    m_le_min_frequency = g->addLabeledLineEdit(pick("Minimum frequency", "Dispersion computation, minimum frequency"),
                                               "3", 10, this, SLOT(compute_dispersion_curve()));
    m_le_max_frequency = g->addLabeledLineEdit(pick("Maximum frequency", "Dispersion computation, maximum frequency"),
                                               "24", 11, this, SLOT(compute_dispersion_curve()));
    m_le_min_velocity = g->addLabeledLineEdit(
        pick("Minimum phase velocity (m/sec)", "Dispersion computation, minimum phase velocity (ft/sec)"), "200", 12,
        this, SLOT(compute_dispersion_curve()));
    m_le_max_velocity = g->addLabeledLineEdit(
        pick("Maximum phase velocity (m/sec)", "Dispersion computation, maximum phase velocity (ft/sec)"), "6000", 13,
        this, SLOT(compute_dispersion_curve()));
    m_cb_taper = g->addCheckBox("Apply taper zones", 14, 1, this, SLOT(compute_dispersion_curve()));
    m_le_min_wavelength =
        g->addLabeledLineEdit(pick("Minimum wavelength (m)", "Dispersion computation, minimum wavelength (ft)"),
                              pick("25", "40"), 15, this, SLOT(compute_dispersion_curve()));
    m_le_max_wavelength =
        g->addLabeledLineEdit(pick("Maximum wavelength (m)", "Dispersion computation, maximum wavelength (ft)"),
                              pick("800", "2000"), 16, this, SLOT(compute_dispersion_curve()));
    g->addPushButton("Compute dispersion curve", 17, 1, this, SLOT(compute_dispersion_curve()));
    // The two batch fields have no slot: no live display uses them, and they are read when a batch
    // picking starts.
    m_le_batch_velocity_error = g->addLabeledLineEdit("Batch picker - max vel error", "100", 18);
    m_le_batch_max_frequency = g->addLabeledLineEdit("Batch picker - max frequency", "18", 19);
    // The numbers the offset requirements store and the in-process batch
    // picking computes with are refused there under their labels while they
    // do not read or lie outside the ranges the batch picking job takes
    // them in; the live displays read them as these checks do and never
    // write into them. The texts they start with follow the model's units.
    const JobOptions& batch = SWI_BatchPicker::declaredOptions();
    // The keys are the batch job's option names, and they cross the labels here: the maximum
    // allowed minimum offset goes under "m_le_min_required_off", the minimum allowed maximum
    // offset under "m_le_max_required_off". batch_picker_fk writes the same pairs, so both places
    // must change together.
    checkOptionOnAccept(m_le_max_min_offset,
                        pick("Max allowed minimum offset (m)", "Max allowed minimum offset (ft)"),
                        batch, "m_le_min_required_off");
    checkOptionOnAccept(m_le_min_max_offset,
                        pick("Min allowed maximum offset (m)", "Min allowed maximum offset (ft)"),
                        batch, "m_le_max_required_off");
    checkOptionOnAccept(m_le_min_offset,
                        pick("Minimum offset (m)", "Minimum offset (ft)"),
                        batch, "m_le_seismic_min_off");
    const QString maximumOffset = pick("Maximum offset (m)", "Maximum offset (ft)");
    checkOptionOnAccept(m_le_max_offset, maximumOffset, batch, "m_le_seismic_max_off");
    // This bound depends on another field, so it is given as a function and not as a fixed number.
    // With a minimum offset of 200 the maximum has to be at least 210; prepare_active_gather
    // forces the same gap of 10 for the live display.
    checkAtLeastOnAccept(
        m_le_max_offset, maximumOffset, [this] { return acceptedNumber(m_le_min_offset) + 10.0; },
        QStringLiteral("the minimum offset plus 10"));
    checkOptionOnAccept(m_le_azimuth,
                        pick("azimuth angle (East-west is 0!)", "azimuth angle (East-west is 0)"),
                        batch, "m_le_azimuth_angle");
    checkOptionOnAccept(m_le_fan,
                        pick("Azimuth limit fan (degrees)", "Azimuth limit fan (+/- degrees)"),
                        batch, "m_le_azimuth_fan");
    // Angle and fan matter only while the azimuth limits are switched on, so their checks are tied
    // to the box. Otherwise a bad angle would hold back a batch that does not use it.
    for (QLineEdit* azimuth : {m_le_azimuth, m_le_fan})
        askChecksWhile(azimuth, [this] { return m_cb_azimuth->isChecked(); });
    checkOptionOnAccept(m_le_diagonal_weight,
                        "Dispersion computation, Matrix diagnonal weight",
                        batch, "m_le_dc_diag_weight");
    checkOptionOnAccept(m_le_min_frequency,
                        pick("Minimum frequency", "Dispersion computation, minimum frequency"),
                        batch, "m_le_dc_min_freq");
    checkOptionOnAccept(m_le_max_frequency,
                        pick("Maximum frequency", "Dispersion computation, maximum frequency"),
                        batch, "m_le_dc_max_freq");
    checkOptionOnAccept(m_le_min_velocity,
                        pick("Minimum phase velocity (m/sec)", "Dispersion computation, minimum phase velocity (ft/sec)"),
                        batch, "m_le_dc_min_vel");
    checkOptionOnAccept(m_le_max_velocity,
                        pick("Maximum phase velocity (m/sec)", "Dispersion computation, maximum phase velocity (ft/sec)"),
                        batch, "m_le_dc_max_vel");
    checkOptionOnAccept(m_le_min_wavelength,
                        pick("Minimum wavelength (m)", "Dispersion computation, minimum wavelength (ft)"),
                        batch, "m_le_dc_min_wavelength");
    checkOptionOnAccept(m_le_max_wavelength,
                        pick("Maximum wavelength (m)", "Dispersion computation, maximum wavelength (ft)"),
                        batch, "m_le_dc_max_wavelength");
    checkOptionOnAccept(m_le_batch_velocity_error, "Batch picker - max vel error", batch, "m_le_batch_max_v_err");
    checkOptionOnAccept(m_le_batch_max_frequency, "Batch picker - max frequency", batch, "m_le_batch_max_freq");
    tab->addStretch(10);
    BoxLayoutWidget* row = tab->addHBoxLayoutWidget(0, 0, 0);
    row->addPushButton("Clear picks", 0, this, SLOT(delete_all_picks()));
    row->addPushButton("Clear picks - bad offset", 0, this, SLOT(delete_picks_bad_off()));
    row->addPushButton("Batch picker - FK", 0, this, SLOT(batch_picker_fk()));
    row->addPushButton("Load batch picks", 0, this, SLOT(load_batch_picks()));
    row->addStretch(10);
    Tools_Qt::adjustFontSize(tab, -1, true);
    return tab;
}

QWidget* SWI_MainWIndow::create_dispersion_tab()
{
    BoxLayoutWidget* tab = vbox(0, 0);
    // The controls of this tab redraw from images that are already computed: handleOptionDC sets
    // options and reloads the plots, but does not call compute_dispersion.
    m_cb_overlay_interpolated = tab->addCheckBox("Overlay interpolated picks", 0, this, SLOT(handleOptionDC()));
    m_cb_overlay_masw = tab->addCheckBox("Overlay MASW solution", 0, this, SLOT(handleOptionDC()));
    GridLayoutWidget* g = tab->addGridLayoutWidget(0, 0, 0);
    m_solutions = g->addLabeledComboStringList("Solution", 0, this, SLOT(handleOptionDC()));
    g->addToolButton(QIcon(":Images/42a.png"), "Reload", 0, 2, this, SLOT(reload_solutions()));
    m_le_masw_min_frequency = g->addLabeledLineEdit("MASW inversion overlay, minimum frequency", "5", 1, this,
                                                    SLOT(handleOptionDC()));
    m_le_masw_max_frequency = g->addLabeledLineEdit("MASW inversion overlay, maximum frequency", "18", 2, this,
                                                    SLOT(handleOptionDC()));
    m_le_interp_frequency_change = g->addLabeledLineEdit("Interpolator, max frequency change", "200", 3, this,
                                                         SLOT(handleOptionDC()));
    m_le_interp_amplitude =
        g->addLabeledLineEdit("Interpolator, amplitude percent", "50", 4, this, SLOT(handleOptionDC()));
    // Refused under their labels when the batch picking tracks with them.
    const JobOptions& batch = SWI_BatchPicker::declaredOptions();
    // This range is written out here, while the amplitude below takes its range from the job's
    // declared options. Both texts are also sent to the job, this one under the key
    // "m_le_pick_maxdv".
    checkNumberOnAccept(m_le_interp_frequency_change, "Interpolator, max frequency change", 20.0, 2000.0);
    checkOptionOnAccept(m_le_interp_amplitude, "Interpolator, amplitude percent", batch, "m_le_pick_percentmax");
    tab->addSpacing(10);
    QLabel* note = tab->addLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_red(note, "Note - Apply LMO first!!!");
    m_cb_2d_filter = tab->addCheckBox("Apply 2D filter to FK dispersion curve", 0, this, SLOT(handleOptionDC()));
    m_cutoff_x = new SliderParameter_Double("Wavenumber cutoff, X axis", 0.2, 0.01, 0.49);
    m_cutoff_y = new SliderParameter_Double("Wavenumber cutoff, Y axis", 0.2, 0.01, 0.49);
    for (SliderParameter_Double* slider : {m_cutoff_x, m_cutoff_y}) {
        tab->addWidget(slider, 0);
        connect(slider, &SliderParameter_Double::valueChanged, this, &SWI_MainWIndow::handleLMOSlider);
    }
    tab->addStretch(10);
    Tools_Qt::adjustFontSize(tab, -1, true);
    return tab;
}

QWidget* SWI_MainWIndow::create_process_tab()
{
    BoxLayoutWidget* tab = vbox(3, 3);
    m_stream_editor = new StreamEditorWidget;
    // The editor is given the merge before it opens that merge's "SWI_DC" stream file.
    m_stream_editor->m_sharedData->setMerge(m_merge);
    m_stream_editor->openPath(m_merge->path_streamFile("SWI_DC"));
    tab->addWidget(m_stream_editor, 10);
    Tools_Qt::adjustFontSize(tab, -1, true);
    // Connected after the stream is loaded, so that loading alone starts no preparation. An early
    // one could reach m_raw_gather and the planes, which the constructor builds only after the
    // option tabs.
    connect(m_stream_editor, &StreamEditorWidget::changed, this, &SWI_MainWIndow::process_active_gather);
    return tab;
}

QWidget* SWI_MainWIndow::create_hot_keys_tab()
{
    using Rows = std::vector<std::pair<const char*, const char*>>;
    // The navigation keys, common to both pages.
    const Rows navigation = {{"Left", "Navigate west"},
                             {"Right", "Navigate east"},
                             {"Up", "Navigate north"},
                             {"Down", "Navigate south"},
                             {"Left + SHIFT", "Navigate west to picked location"},
                             {"Right + SHIFT", "Navigate east to picked location"},
                             {"Up + SHIFT", "Navigate north to picked location"},
                             {"Down + SHIFT", "Navigate south to picked location"}};
    // These rows are display texts only. What a key does is decided where it is handled, for the
    // map in handleKeyMapClick, so a changed key has to be changed in both places.
    Rows dispersion = {{"A", "Add pick - snap to event"},
                       {"D", "Delete pick"},
                       {"C", "Clear picks for selected mode"},
                       {"Z", "Add pick - no snap"},
                       {"X", "Clear all picks"},
                       {"F", "Clear all, use predicted picks"},
                       {"Space", "Navigate to unpicked"}};
    Rows basemap = {{"S", "Select location"}, {"M", "Toggle \"Track mouse\" mode"}};
    // The shared navigation rows go after a page's own rows, so that the blue count given to
    // page() still addresses the first ones. The dispersion page has 7 + 8 = 15 rows: the first 6,
    // up to the "F" row, are blue, while "Space" and the navigation are red. The base map page has
    // 2 + 8 = 10 rows, all red.
    dispersion.insert(dispersion.end(), navigation.begin(), navigation.end());
    basemap.insert(basemap.end(), navigation.begin(), navigation.end());
    auto* tabs = new QTabWidget;
    const auto page = [](const Rows& rows, int blueRows) {
        BoxLayoutWidget* box = vbox(3, 3);
        GridLayoutWidget* grid = box->addGridLayoutWidget(0, 3, 3);
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            for (int column = 0; column < 2; ++column) {
                QLabel* label = grid->addLabel(QString(), i, column, Qt::AlignLeft | Qt::AlignVCenter);
                const QString text = column == 0 ? rows[i].first : rows[i].second;
                if (i < blueRows) label_setText_blue(label, text);
                else label_setText_red(label, text);
            }
        }
        box->addStretch(10);
        return box;
    };
    tabs->addTab(page(dispersion, 6), "Dispersion curve");
    tabs->addTab(page(basemap, 0), "Basemap/navigation");
    return tabs;
}

// ============================================================================
// Map panel
// ============================================================================

QWidget* SWI_MainWIndow::create_map_panel()
{
    BoxLayoutWidget* panel = vbox(3, 3);
    panel->setMinimumHeight(300);
    BoxLayoutWidget* row = panel->addHBoxLayoutWidget(0, 3, 3);
    m_map_mode = new QComboBox;
    m_map_mode->addItems({"Select single gather", "Select super gather", "Draw profile line"});
    row->addWidget(m_map_mode, 0);
    // Connected after addItems, since filling an empty combo box makes its first item current and
    // would signal at once. The order of the items is a contract: the map handlers test index 0
    // for a single gather and index 1 for a super gather within the radius.
    connect(m_map_mode, &QComboBox::currentIndexChanged, this, &SWI_MainWIndow::handle_map_combo_uih);
    row->addSpacing(10);
    row->addLabel("Gather radius", 0, Qt::AlignCenter);
    m_le_gather_radius = row->addLineEdit("100", 0);
    // The box starts in mode 0, where no radius applies; reload_map_uih enables the field in mode
    // 1 only.
    m_le_gather_radius->setEnabled(false);
    row->addStretch(10);
    m_cb_track_mouse = row->addCheckBox("Track mouse", 0);
    m_cb_spider = row->addCheckBox("Spider", 0, this, SLOT(reload_map_plot()));

    m_map = new Painter_CompositeWidget(nullptr, true, false, 1000, 4);
    m_map->m_colorArray->setTwoColors(100, QColor(222, 222, 222), QColor(162, 162, 162));
    m_map->m_showTopLabel = true;
    m_map->placeWidgets();
    panel->addWidget(m_map, 10);
    return panel;
}

void SWI_MainWIndow::handle_map_combo_plot(int) { reload_map_plot(); }

void SWI_MainWIndow::handle_map_combo_uih(int) { reload_map_uih(); }

// Rebuilds the map's layers from nothing, then registers the input handlers again and renews the
// counts in the top label. It draws what the model and m_gather hold at this moment, so it has to
// be called after a change to them, not before.
void SWI_MainWIndow::reload_map_plot()
{
    if (!m_map) return;
    m_map->clearRenderables();
    m_map->m_plot->clearRenderables();
    std::cout << "SWI_MainWIndow::reload_map_plot() 1" << std::endl;
    auto picked = std::make_shared<SWI_ShotPickLocations_PR>();
    picked->m_model = m_model;
    m_map->addOverlay(picked, 1000);
    auto squares = std::make_shared<SWI_Shot_Gather_Coordinates_PR>();
    squares->m_model = m_model;
    squares->m_traceLines = false;
    m_map->addOverlay(squares, 1000);
    m_map->addRenderable(squares, 1000);
    // The spider and the marker of the active location exclude each other; with the box ticked but
    // no prepared gather yet, neither is drawn. m_spider is one object reused by each rebuild, and
    // prepare_active_gather renews its gather, so a repaint is enough for it to follow a new
    // location.
    if (m_cb_spider->isChecked() && m_gather) {
        m_spider->m_gather = m_gather;
        m_spider->m_showShots = false;
        m_spider->m_showStations = false;
        m_spider->m_showCmps = false;
        m_spider->m_showSpiderLines = true;
        m_map->addOverlay(m_spider, 1000);
    }
    if (!m_cb_spider->isChecked() && m_model->m_active_gather) {
        auto marker = std::make_shared<PR_Points>();
        marker->addPoint(m_model->m_active_gather->x, m_model->m_active_gather->y);
        // The single point gets one empty label, so the marker carries no text.
        marker->m_labels.push_back(std::string());
        marker->m_inOverlay = true;
        marker->m_inBase = false;
        marker->m_symbolSize = 13;
        m_map->addOverlay(marker, 1000);
    }
    if (m_model->m_polygon) m_map->addOverlay(std::make_shared<PR_Polygon>(m_model->m_polygon), 0);
    std::cout << "SWI_MainWIndow::reload_map_plot() 3" << std::endl;
    m_map->setColorBarTitle("Total trace count");
    m_map->setScaleMethod_0();
    m_map->mooz();
    reload_map_uih();
    update_location_counts();
}

void SWI_MainWIndow::reload_map_uih()
{
    if (!m_map) return;
    // Moves and keys are handled in each mode, clicks only in the selecting modes 0 and 1. The
    // move handler is needed even without tracking, since it supplies the position for the 'S'
    // key. The reset above keeps a repeated call from registering a handler twice.
    const int mode = m_map_mode->currentIndex();
    m_map->resetUIHs();
    m_map->addUIH(m_map_move);
    m_map->addUIH(m_map_key);
    if (mode == 0 || mode == 1) m_map->addUIH(m_map_click);
    m_le_gather_radius->setEnabled(mode == 1);
}

// With "Track mouse" on, each move selects a location by the pointer's position; mode 2 selects
// nothing. The radius is held between 1 and 5000, so 9000 counts as 5000, and a text that is not a
// number counts as 400. Unlike select_location, this does not call prepare_active_gather itself.
void SWI_MainWIndow::handleMapMove(UIH*)
{
    if (!m_cb_track_mouse->isChecked()) return;
    const int mode = m_map_mode->currentIndex();
    if (mode == 0) {
        m_model->select_nearest_supergather(m_map_move->WorldX, m_map_move->WorldY, false);
    } else if (mode == 1) {
        const double radius = Tools_Qt::readDoubleClamped(m_le_gather_radius, 400.0, 1.0, 5000.0);
        m_model->select_active_supergather_using_midpoint_location(m_map_move->WorldX, m_map_move->WorldY, radius);
    }
}

void SWI_MainWIndow::handleMapClick(UIH*)
{
    // Tracking ends first; otherwise the next mouse move could replace the location just clicked.
    m_cb_track_mouse->setChecked(false);
    // Shift comes from the event data when there is any, else from the handler's own flag.
    const bool shift = m_map_click->m_data ? m_map_click->m_data->ShiftPressed : m_map_click->ShiftPressed;
    select_location(m_map_click->WorldX, m_map_click->WorldY, shift);
}

// The shared path of a click and of the 'S' key: select in the model, prepare the gather, repaint.
// The position is in map coordinates. In mode 2, which only the key can reach, nothing new is
// selected and the current location is simply prepared again.
void SWI_MainWIndow::select_location(double x, double y, bool shift)
{
    const int mode = m_map_mode->currentIndex();
    if (mode == 0) {
        m_model->select_nearest_supergather(x, y, shift);
    } else if (mode == 1) {
        const double radius = Tools_Qt::readDoubleClamped(m_le_gather_radius, 400.0, 1.0, 5000.0);
        m_model->select_active_supergather_using_midpoint_location(x, y, radius);
    }
    prepare_active_gather(true);
    m_map->repaintPlot();
}

void SWI_MainWIndow::handleKeyMapClick(UIH*)
{
    const UID* input = m_map_key->m_data.get();
    const bool control = input ? input->ControlPressed : m_map_key->ControlPressed;
    const bool shift = input ? input->ShiftPressed : m_map_key->ShiftPressed;
    // The first argument of select_neighbour_supergather is the direction: 0 north, 1 south, 2
    // west, 3 east, in line with the texts of the hot keys tab. By the same texts, shift walks to
    // picked locations. 'S' uses the last mouse position, so it works without a click.
    switch (m_map_key->Key) {
        case Qt::Key_S:
            select_location(m_map_move->WorldX, m_map_move->WorldY, shift);
            break;
        case Qt::Key_M:
            m_cb_track_mouse->setChecked(!m_cb_track_mouse->isChecked());
            break;
        case Qt::Key_Up:
            m_model->select_neighbour_supergather(0, control, shift);
            break;
        case Qt::Key_Down:
            m_model->select_neighbour_supergather(1, control, shift);
            break;
        case Qt::Key_Left:
            m_model->select_neighbour_supergather(2, control, shift);
            break;
        case Qt::Key_Right:
            m_model->select_neighbour_supergather(3, control, shift);
            break;
        default:
            break;
    }
}

void SWI_MainWIndow::handleMapLineDrag(UIH*) {}

void SWI_MainWIndow::update_location_counts()
{
    if (!m_model || !m_map) return;
    // A location counts as picked only with at least one pick, because a list can stay behind
    // empty or be null. With 120 locations and 30 lists, 5 of them empty, the label reads 120
    // total and 25 picked.
    int picked = 0;
    for (const auto& [id, list] : m_model->MapShotPicks)
        if (list && list->pick_count() >= 1) ++picked;
    label_setText_blue(m_map->m_topLabel, QString("Total locations: %1   Picked locations: %2")
                                              .arg(static_cast<qulonglong>(m_model->MapShotGatherInfo.size()))
                                              .arg(picked));
}

// ============================================================================
// Offset requirements, preparation and dispersion computation
// ============================================================================

void SWI_MainWIndow::handle_offset_requirements()
{
    // A refused requirement is neither applied nor stored.
    if (!fieldsAccepted(m_le_max_min_offset) || !fieldsAccepted(m_le_min_max_offset)) return;
    // The order of the two numbers matters: first the maximum allowed minimum offset, then the
    // minimum allowed maximum offset. By their labels, the starting texts 300 and 800 ask for a
    // nearest offset of 300 or less and a farthest of 800 or more.
    const double a = acceptedNumber(m_le_max_min_offset);
    const double b = acceptedNumber(m_le_min_max_offset);
    // The model applies and stores the requirements in one call, and its result goes to
    // userSaveLanded with the path of the description file. The map is reloaded whatever that
    // result is.
    userSaveLanded(this, m_model->m_path_description, m_model->prep_offset_requirements(a, b));
    reload_map_plot();
}

void SWI_MainWIndow::process_active_gather() { prepare_active_gather(true); }

void SWI_MainWIndow::compute_dispersion_curve() { compute_dispersion(true); }

// Rebuilds m_gather from the active gather: cut by offset, run through the processing stream, then
// cut by azimuth. With announce, the raw gather display and the dispersion follow and message 5 is
// sent. batch_picker_fv passes false and calls compute_dispersion itself, so the displays are not
// redrawn for each location. Without an active gather nothing happens and m_gather keeps its
// former content.
void SWI_MainWIndow::prepare_active_gather(bool announce)
{
    if (!m_model->m_active_gather) return;
    SWI_Settings& settings = SWI_Settings::instance();
    // The offsets as their checks read them, the fields left as typed; the
    // range kept is at least 10 wide, as OK asks.
    const double minimum = previewNumber(m_le_min_offset, 0.0);
    settings.display_offset_min = minimum;
    // The maximum is never less than the minimum plus 10, whatever is typed: 200 and 150 give the
    // range 200 to 210. Both limits also go into the shared settings, where other displays can
    // read them.
    const double maximum = std::max(previewNumber(m_le_max_offset, minimum + 10.0), minimum + 10.0);
    settings.display_offset_max = maximum;

    // Each run starts again from the model's active gather, not from the last result, so option
    // changes do not add up. The clone stays in the model as m_active_gather_copy. If it holds no
    // gather, an empty one is used, so the steps below always have an object to work on.
    const auto copy = m_model->m_active_gather->clone();
    m_model->m_active_gather_copy = copy;
    m_gather = copy->gather ? copy->gather->copy() : std::make_shared<Gather>();
    // The offset cut comes before the stream, so the stream's steps see only the traces inside the
    // range.
    m_gather->keepHeaderRange("Trace", "Offset", minimum, maximum);
    m_gather = m_stream_editor->m_sequence->processGather(m_gather);
    m_stream_editor->showRunTime();
    if (m_cb_azimuth->isChecked()) {
        const double angle = previewNumber(m_le_azimuth, 0.0);
        const double fan = previewNumber(m_le_fan, 30.0);
        // Degrees are typed and radians passed on: an angle of 90 becomes about 1.5708, a fan of
        // 30 about 0.5236. This cut follows the stream, so the stream still works with traces
        // outside the fan.
        m_gather = m_gather->subsetAzimuth(angle * kDegreeToRadian, fan * kDegreeToRadian);
    }
    m_spider->m_gather = m_gather;
    const int32_t n = m_gather->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = m_gather->getTrace(t, false);
        // Traces without samples are passed over, not removed, so the trace count stays as the
        // cuts left it.
        if (!trace || !trace->m_samples) continue;
        trace->m_samples->rms(false);
        trace->prepareSamples();
    }
    if (!announce) return;
    // The order serves the listeners: the raw gather display gets its data first,
    // compute_dispersion then sends message 6, and message 5 goes last, when gather and images are
    // both current. handle_message has no case for 5 or 6; one that led back here would recurse.
    m_raw_gather->m_gather = m_gather;
    m_raw_gather->handle_active_gather_modified();
    m_map->repaintPlot();
    compute_dispersion(true);
    m_model->send_message(5);
}

// Turns the prepared gather into the computer's dispersion images, with the taper mutes applied
// first when they are switched on. It can be called alone when only a dispersion option changed,
// since m_gather is kept between calls. Without a prepared gather it returns and the former images
// stay.
void SWI_MainWIndow::compute_dispersion(bool announce)
{
    if (!m_gather) return;
    // Mutes and smoothing are applied to this copy, so m_gather stays unmuted and repeated calls
    // do not pile up mutes.
    const auto copy = m_gather->copy();
    m_model->m_taper_enabled = m_cb_taper->isChecked();
    const auto zone = m_model->m_active_taper;
    if (m_model->m_taper_enabled && zone) {
        // A taper velocity of 10 or less counts as no line, so a zone can be open on one side. The
        // last argument tells the two sides apart: true for the first line, false for the second.
        // The smoothing runs for any active zone, even if neither line was applied.
        if (zone->velocity1 > 10.0) Tools_Gather::mute_by_offset(copy, zone->velocity1, zone->time1, true);
        if (zone->velocity2 > 10.0) Tools_Gather::mute_by_offset(copy, zone->velocity2, zone->time2, false);
        Tools_Gather::smooth_traces(copy, 4);
    }
    m_computer->set_gather(copy);
    const double vmin = previewNumber(m_le_min_velocity, 0.0);
    const double vmax = previewNumber(m_le_max_velocity, 0.0);
    const double wlmin = previewNumber(m_le_min_wavelength, 222.0);
    const double wlmax = previewNumber(m_le_max_wavelength, 222.0);
    const double fmin = previewNumber(m_le_min_frequency, 1.0);
    const double fmax = previewNumber(m_le_max_frequency, 1.0);
    const double weight = previewNumber(m_le_diagonal_weight, 0.01);
    const bool highResolution = m_cb_high_resolution->isChecked();
    // Both planes get the new upper frequency before message 6 is sent, so a redraw on that
    // message already finds it.
    m_dc_fv->m_max_frequency = fmax;
    m_dc_fk->m_max_frequency = fmax;
    m_computer->compute(vmin, vmax, wlmin, wlmax, kVelocitySamples, fmin, fmax, false, highResolution ? 1 : 0,
                        weight);
    if (m_cb_compression->isChecked()) {
        for (const auto& image : {m_computer->image_fv, m_computer->image_fk}) {
            if (!image) continue;
            // Two signed square roots in a row give a fourth root that keeps the sign: 16 becomes
            // 2 and -16 becomes -2, which lifts weak events against strong ones. The images change
            // in place, so later readers get the compressed values; clearing the box computes them
            // again from the gather.
            image->sqrt_signed();
            image->sqrt_signed();
        }
    }
    if (announce) m_model->send_message(6);
}

void SWI_MainWIndow::handleLMOSlider(QWidget*) { handleOptionDC(); }

void SWI_MainWIndow::handleOptionDC()
{
    // Reads the overlay options once and gives the same values to both planes, then redraws the
    // stiffness determinant. Option controls, filter sliders and the layer builder's modified
    // signal all end here. The layer builder and the solution list are used below without a test
    // of their own, so this guard has to stay in front.
    if (m_building || !m_dc_fv || !m_dc_fk) return;
    const bool interpolated = m_cb_overlay_interpolated->isChecked();
    const bool layerBuilder = m_layer_builder->m_cb_overlay->isChecked();
    const auto forward = m_layer_builder->m_forward;
    // The combo index itself is handed on as the mode count, so the order of the entries carries
    // the meaning: the first gives 0, the second 1.
    const int modes = m_layer_builder->m_combo_max_mode->currentIndex();
    const bool masw = m_cb_overlay_masw->isChecked();
    // With no solution in the list, the name handed on is empty.
    const std::string solution = m_solutions->count() > 0 ? m_solutions->currentText().toStdString() : std::string();
    // Both overlay frequencies are held between 0 and 20: a typed 25 counts as 20.
    const double maswMin = Tools_Qt::readDoubleClamped(m_le_masw_min_frequency, 5.0, 0.0, 20.0);
    // The maximum's fallback is 5 although the field starts at 18.
    const double maswMax = Tools_Qt::readDoubleClamped(m_le_masw_max_frequency, 5.0, 0.0, 20.0);
    const double change = previewNumber(m_le_interp_frequency_change, 200.0);
    const double amplitude = previewNumber(m_le_interp_amplitude, 50.0);

    // The 2D filter belongs to the wavenumber plane alone, and it has to be set before share(),
    // which ends by reloading the plot.
    m_dc_fk->m_apply_2d_filter = m_cb_2d_filter->isChecked();
    m_dc_fk->m_cutoff_x = m_cutoff_x->value();
    m_dc_fk->m_cutoff_y = m_cutoff_y->value();
    // A generic lambda, because the two planes are separate classes with members of the same
    // names. An option added here must exist in both, and must be set before reload_plot.
    const auto share = [&](auto* display) {
        display->m_overlay_interpolated_picks = interpolated;
        display->m_overlay_layer_builder = layerBuilder;
        display->m_layer_builder_forward = forward;
        display->m_layer_builder_mode_count = modes;
        display->m_overlay_masw_solution = masw;
        display->m_masw_solution_name = solution;
        display->m_masw_min_frequency = maswMin;
        display->m_masw_max_frequency = maswMax;
        display->m_interp_max_freq_change = change;
        display->m_interp_amplitude_percent = amplitude;
        display->reload_plot();
    };
    share(m_dc_fk);
    share(m_dc_fv);
    reload_stiffness();
}

void SWI_MainWIndow::reload_solutions()
{
    // The choices are the names found in the model's inversions folder at this moment. The list is
    // filled at the end of construction and by the "Reload" button, so a solution written later
    // appears only after another reload.
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(m_model->path_inversions(), "", names);
    QStringList items;
    for (const std::string& name : names) items << QString::fromStdString(name);
    m_solutions->setStrings(items);
    // A name that failed before may name a collection now.
    if (m_dc_fv) m_dc_fv->m_masw_failed_name.clear();
    if (m_dc_fk) m_dc_fk->m_masw_failed_name.clear();
}

void SWI_MainWIndow::anis_test()
{
    const auto picks = m_model->m_active_picklist;
    // The study needs computed dispersion images and at least three picks at the active location;
    // otherwise it ends without a message.
    if (!m_computer->computed || !picks || picks->pick_count() < 3) return;
    std::vector<double> azimuths;
    // Azimuths in radians from 0 to 170 degrees in steps of 10: i = 9 stands for 90 degrees, about
    // 1.5708. 180 degrees, the same line as 0, is left out.
    for (int i = 0; i < 18; ++i) azimuths.push_back(10.0 * i * 3.1416 / 180.0);
    m_computer->anisotropy_study(picks, azimuths, 0.7854, true);
}

// ============================================================================
// Batch picking and pick management
// ============================================================================

void SWI_MainWIndow::batch_picker_fk()
{
    std::cout << "SWI_MainWIndow::batch_picker_fk() 1" << std::endl;
    // The job is given the texts as typed: they are checked here, as the
    // picking in this window checks them, and a refused one starts nothing.
    if (!batch_fields_accepted() || !fieldsAccepted(m_le_max_min_offset) || !fieldsAccepted(m_le_min_max_offset) ||
        !m_stream_editor->m_sequence->panelsAccepted())
        return;
    // The job runs in a process of its own, so its settings travel as texts in this record. Merge,
    // path and model go under the same keys that this window's constructor reads from its own
    // record.
    auto r = std::make_shared<DataStore>();
    const auto text = [](QLineEdit* edit) { return edit->text().toStdString(); };
    r->value_set("Merge_Name", m_merge->mergeName());
    r->value_set("VelmoraPath", m_merge->projectPath());
    r->value_set("ModelName_SWI", m_model->m_name);
    r->value_set("m_le_batch_max_v_err", text(m_le_batch_velocity_error));
    r->value_set("m_le_batch_max_freq", text(m_le_batch_max_frequency));
    r->value_set("m_le_seismic_min_off", text(m_le_min_offset));
    r->value_set("m_le_seismic_max_off", text(m_le_max_offset));
    r->value_set("m_le_dc_min_vel", text(m_le_min_velocity));
    r->value_set("m_le_dc_max_vel", text(m_le_max_velocity));
    r->value_set("m_le_dc_min_wavelength", text(m_le_min_wavelength));
    r->value_set("m_le_dc_max_wavelength", text(m_le_max_wavelength));
    r->value_set("m_le_dc_min_freq", text(m_le_min_frequency));
    r->value_set("m_le_dc_max_freq", text(m_le_max_frequency));
    r->value_set("m_le_min_required_off", text(m_le_max_min_offset));
    r->value_set("m_le_max_required_off", text(m_le_min_max_offset));
    r->value_set("m_le_dc_diag_weight", text(m_le_diagonal_weight));
    r->value_set("m_le_pick_percentmax", text(m_le_interp_amplitude));
    r->value_set("m_le_pick_maxdv", text(m_le_interp_frequency_change));
    // Written twice, as the job has always received it.
    r->value_set("m_le_batch_max_freq", text(m_le_batch_max_frequency));
    r->value_set_bool("m_chk_dc_hires", m_cb_high_resolution->isChecked());
    r->value_set_bool("m_chk_azimuth_limit", m_cb_azimuth->isChecked());
    r->value_set("m_le_azimuth_angle", text(m_le_azimuth));
    r->value_set("m_le_azimuth_fan", text(m_le_fan));
    // The stream is serialized from the editor's current sequence, not read from its file, so the
    // job works with the steps as they stand in the window.
    r->buffer_set("Stream", m_stream_editor->m_sequence->serialize_STL());
    r->value_set("ClassName", "SWI_BatchPicker");
    // Saved before the launch, so that the other process can find the current picks on disk.
    save_picks();
    // A launch that fails ends here, without the notice that the picker is running.
    if (!Tools_Qt::launchSingleCPU(r, this)) return;
    AskUser::instance().message(this, QString(), "Batch picker running in separate process");
}

void SWI_MainWIndow::load_batch_picks()
{
    if (!m_model->picks_load("pick_shot_batch")) {
        AskUser::instance().critical(this, "Cannot load batch picks",
                                     QString::fromStdString("No batch picks were read whole from " + m_model->m_folder.text() +
                                                            "/pick_shot_batch") +
                                         ";\nthe picks are unchanged.");
        return;
    }
    // The pick lists have been replaced, so a location is selected anew: the one nearest to map
    // position (0, 0), which need not be the one shown before. The loaded picks go to "pick_shot"
    // with the next save.
    m_model->select_nearest_supergather(0.0, 0.0, false);
    reload_map_plot();
}

void SWI_MainWIndow::delete_all_picks()
{
    if (!AskUser::instance().question(this, "Cannot be undone", "OK to delete all picks?")) return;
    // The model holds picks in a list and in a map by location. Both have to be emptied, or
    // deleted picks would live on in one of them. The save follows at once, so that the file loses
    // them too.
    m_model->m_picks_list.clear();
    m_model->MapShotPicks.clear();
    save_picks();
    m_model->select_nearest_supergather(0.0, 0.0, false);
    reload_map_plot();
}

void SWI_MainWIndow::delete_picks_bad_off()
{
    if (!AskUser::instance().question(this, "Cannot be undone", "OK to delete picks associated with invalid offsets?"))
        return;
    // Here the model deletes and stores in one call, so save_picks is not used; the result goes to
    // userSaveLanded with the path of the pick file.
    userSaveLanded(this, m_model->m_folder.child("pick_shot"),
                   m_model->delete_picks_bad_off());
    m_model->select_nearest_supergather(0.0, 0.0, false);
    reload_map_plot();
}

// Stops at the first refused field, so one field is dealt with at a time. The two offset
// requirements are not in this list; batch_picker_fk tests them separately, because it sends them
// to the job, while batch_picker_fv does not read them.
bool SWI_MainWIndow::batch_fields_accepted()
{
    // Every number the picks are computed with, the preparation's and the
    // dispersion's too: a refused one picks and saves nothing.
    for (QLineEdit* edit : {m_le_min_offset, m_le_max_offset, m_le_azimuth, m_le_fan, m_le_diagonal_weight,
                            m_le_min_frequency, m_le_max_frequency, m_le_min_velocity, m_le_max_velocity,
                            m_le_min_wavelength, m_le_max_wavelength, m_le_batch_velocity_error,
                            m_le_batch_max_frequency, m_le_interp_frequency_change, m_le_interp_amplitude})
        if (!fieldsAccepted(edit)) return false;
    return true;
}

// Picks mode 0 at each location inside this process: predict a curve from the neighbours' picks,
// track the image along it, and replace the location's picks only if the tracked curve agrees with
// the prediction. It blocks the window until the last location is done, then saves once and
// redraws the map.
void SWI_MainWIndow::batch_picker_fv()
{
    if (!batch_fields_accepted()) return;
    const double maxError = acceptedNumber(m_le_batch_velocity_error);
    Stopwatch stopwatch;
    int64_t processed = 0, found = 0, accepted = 0;
    // Clearing the visited locations lets a second run start from the beginning again.
    m_model->m_visited.clear();
    // The tracking limits are written into the computer that the panels share, and they stay there
    // after the run.
    m_computer->tracking_percent = acceptedNumber(m_le_interp_amplitude);
    m_computer->max_frequency_change = acceptedNumber(m_le_interp_frequency_change);
    m_computer->tracking_max_frequency = acceptedNumber(m_le_batch_max_frequency);
    const double df = SWI_Settings::instance().frequency_step;
    const size_t locations = m_model->MapShotGatherInfo.size();
    while (true) {
        m_model->select_next_supergather(false);
        // A negative id or a missing gather means that no location is left; this is the loop's
        // only exit.
        if (m_model->m_active_id < 0 || !m_model->m_active_gather) break;
        // The order is fixed: the gather of the new location, then its images, then the prediction
        // from the neighbours. Passing false keeps messages 5 and 6 from being sent for each
        // location.
        prepare_active_gather(false);
        compute_dispersion(false);
        m_model->interpolations_update();
        ++processed;
        // The lookup uses find, so a location without a mode 0 prediction adds no entry to the
        // map. Such a location counts as processed but keeps its picks.
        const auto it = m_model->m_interp_neighbours.find(0);
        const auto prediction = it == m_model->m_interp_neighbours.end() ? nullptr : it->second;
        const auto picks = m_model->m_active_picklist;
        if (prediction && prediction->valid && picks) {
            // Both curves start fresh for each location and are filled by track_fv; nothing
            // carries over from the last one.
            auto guided = make_pick_list_interpolation(0);
            auto tracked = make_pick_list_interpolation(0);
            m_computer->track_fv(prediction, guided, tracked);
            if (guided->valid && tracked->valid) {
                ++found;
                // compare() has to run before compared_count is read. With the starting error
                // limit of 100, a difference of 60 over 12 compared samples is accepted, while the
                // same difference over 7 is not, nor is a difference of exactly 100.
                const double difference = prediction->compare(tracked);
                if (maxError > difference && prediction->compared_count >= 8) {
                    ++accepted;
                    // Only mode 0 is replaced; picks of other modes stay. A rejected curve does
                    // not get this far, so the old picks survive it.
                    picks->remove_mode(0);
                    // The last index is limited to the curve's size and the first to 0, so the
                    // loop stays inside the vector. For an empty curve the last index is at most
                    // -1 and the loop does not run.
                    const int32_t last =
                        std::min<int64_t>(tracked->last_inside, static_cast<int64_t>(tracked->velocity.size()) - 1);
                    for (int32_t i = std::max(0, tracked->first_inside); i <= last; ++i) {
                        // Sample i of the curve stands for the frequency i * df: with a step of
                        // 0.1, sample 50 is 5.0. The tracked velocity only guides pick_fv, whose
                        // result is the velocity stored.
                        const double f = i * df;
                        const double v = m_computer->pick_fv(f, tracked->velocity[static_cast<size_t>(i)]);
                        // A frequency without an image peak gets no pick (never one at -9999).
                        if (v > -9999.0) picks->add_pick(0, f, v);
                    }
                    // Called once after the last pick is added, so that the interpolation sees the
                    // whole new curve.
                    picks->update_interpolations();
                }
            }
        }
        if (processed % 2 == 0)
            std::cout << "SWI_MainWIndow::batch_picker() " << " num_found " << processed << " total " << processed
                      << " n2 " << found << " num_ok " << accepted << " ng " << locations << " sec "
                      << stopwatch.elapsed_sec() << std::endl;
    }
    std::cout << "SWI_MainWIndow::batch_picker() " << " num_found " << processed << " ng " << locations
              << std::endl;
    elapsed_print_sec(stopwatch, "SWI_MainWIndow::batch_picker()");
    save_picks();
    reload_map_plot();
}

// ============================================================================
// Stiffness-matrix determinant
// ============================================================================

QWidget* SWI_MainWIndow::create_stiffness_tab()
{
    BoxLayoutWidget* tab = vbox(3, 3);
    BoxLayoutWidget* row = tab->addHBoxLayoutWidget(0, 3, 3);
    row->addLabel("Stiffness matrix determinant ", 0, Qt::AlignCenter);
    m_stiffness_combo = row->addComboStringList(10);
    // The order of these texts must match the array names in reload_stiffness, which are looked up
    // by index: entry 2, the compressed one, stands for "realsqrt".
    m_stiffness_combo->addItems({"Real component", "Imaginary component", "Real component - heavily compressed",
                                 "Real component - sign"});
    // The starting choice is made before the connection, so it triggers no reload while the plot
    // below does not exist yet.
    m_stiffness_combo->setCurrentIndex(2);
    connect(m_stiffness_combo, &ComboStringList::currentChanged, this, &SWI_MainWIndow::reload_stiffness);
    m_stiffness_plot = new Painter_CompositeWidget(nullptr, false, true, 9922, 4);
    m_stiffness_plot->placeWidgets();
    tab->addWidget(m_stiffness_plot, 10);
    return tab;
}

// Shows one component of the layer builder's forward result as an image over frequency and phase
// velocity. Without a result the plot is left blank, and since its mouse handler is then not
// registered, it sends no cursor messages.
void SWI_MainWIndow::reload_stiffness()
{
    if (!m_stiffness_plot) return;
    m_stiffness_plot->resetUIHs();
    m_stiffness_plot->m_plot->clearRenderables();
    m_stiffness_plot->clearRenderables();
    const auto forward = m_layer_builder ? m_layer_builder->m_forward : nullptr;
    if (!forward) {
        m_stiffness_plot->mooz();
        return;
    }
    static const char* const names[] = {"real", "imag", "realsqrt", "realsign"};
    // An index outside the list is pulled into 0 to 3, so that no current entry, -1, shows the
    // real component.
    const int index = std::max(0, std::min(3, m_stiffness_combo->currentIndex()));
    const auto grid = forward->named_array(names[index]);
    const double u = m_model->m_unit_factor;
    m_stiffness_plot->addUIH(m_stiffness_move);
    // The forward result works in metres, so its velocity origin and step are multiplied by the
    // model's unit factor: with 3.2808, 200 m/s is drawn at 656.16 ft/s. Frequencies need no
    // conversion.
    auto image = std::make_shared<PR_Array2D>(grid, forward->fmin, forward->vmin * u, forward->df, forward->dv * u);
    image->m_symmetric = true;
    m_stiffness_plot->addRenderable(image, 1000);
    m_stiffness_plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    m_stiffness_plot->setScaleMethod_1();
    m_stiffness_plot->mooz();
    m_stiffness_plot->setHorizontalAxisTitle("Frequency");
    m_stiffness_plot->setVerticalAxisTitle("Phase velocity");
}

void SWI_MainWIndow::handleMouseMove_Stiff(UIH*)
{
    // The position has to be in the message record before message 7 goes out, since receivers read
    // it from there. The velocity is in the model's units, as the axis is. This window receives
    // the message too, and sets its own cursor from it.
    m_model->m_message->value_set_double("Frequency", m_stiffness_move->WorldX);
    m_model->m_message->value_set_double("PhaseVelocity", m_stiffness_move->WorldY);
    m_model->send_message(7);
}

// ============================================================================
// Messages and the periodic save
// ============================================================================

void SWI_MainWIndow::handle_message()
{
    // The number travels in the record the messages share; a record without one reads as -999 and
    // falls to the default. The connection is direct, so a slow case holds up whoever sent the
    // message.
    switch (m_model->m_message->value_get_int("Message", -999)) {
        case 1:
            m_layer_builder->take_inversion(m_inversion);
            break;
        case 2:
            prepare_active_gather(true);
            break;
        case 3:
            // Saving right away keeps the files close to the edits; the counts follow because a
            // location may have gained its first pick or lost its last one.
            save_picks_and_tapers();
            update_location_counts();
            break;
        case 4:
            // The images are computed again before the save, so the display does not wait for the
            // disk.
            compute_dispersion(true);
            save_picks_and_tapers();
            break;
        case 7:
            // Only the cursor moves: its position is set, it is marked as modified, and the plot
            // is updated without a rebuild of the image, which keeps this cheap enough for each
            // mouse move.
            m_stiffness_plot->m_cursorTrack->m_cursorX = m_model->m_message->value_get_double("Frequency", 0.0);
            m_stiffness_plot->m_cursorTrack->m_cursorY = m_model->m_message->value_get_double("PhaseVelocity", 0.0);
            m_stiffness_plot->m_cursorTrack->pri_SetModified(true);
            m_stiffness_plot->m_plot->update();
            break;
        case 9:
            reload_map_plot();
            break;
        default:
            break;
    }
}

void SWI_MainWIndow::tell_unread_files()
{
    std::vector<std::string> setAside;
    m_model->set_aside_unread_files(&setAside);
    if (setAside.empty()) return;
    QString text;
    for (const std::string& line : setAside) {
        // A line that starts with "pick_shot" is about the pick file; any other is taken to be
        // about the taper file.
        const bool picks = line.compare(0, 9, "pick_shot") == 0;
        const QString file = QString::fromStdString(
            m_model->m_folder.child(picks ? "pick_shot" : "taper_zone").text());
        const std::string arrow = " -> ";
        // A line with an arrow reports a file that was set aside, and the text after the arrow is
        // its new name: for "pick_shot -> kept", substr starts 4 characters after the position
        // found and gives "kept". A line without an arrow means that the file could not be moved,
        // so saves to it stay blocked.
        const size_t at = line.find(arrow);
        if (at != std::string::npos)
            text += QStringLiteral("%1 could not be read; it is kept as %2 and a new file is saved.\n")
                        .arg(file, QString::fromStdString(line.substr(at + arrow.size())));
        else
            text += QStringLiteral("%1 could not be read nor set aside: the %2 of this window are not saved.\n")
                        .arg(file, picks ? QStringLiteral("picks") : QStringLiteral("taper zones"));
    }
    // The lines are shown in one message; trimmed() drops the line break after the last one.
    AskUser::instance().critical(this, QStringLiteral("Unreadable files"), text.trimmed());
}

namespace {

// A file that could not be read at opening blocks its save until it can be
// set aside; the window told so at opening.
bool unreadFileSetAside(SWI_Model& model, const bool& unread)
{
    // The flag is a reference into the model, so the second read below sees what
    // set_aside_unread_files changed. Passed by value it would still be true, and the save would
    // stay blocked even after the file was moved.
    if (!unread) return true;
    // This can run again on each timer tick, so error reports are quiet for the rest of the
    // function.
    ErrorReporter::Quiet quiet;
    model.set_aside_unread_files();
    return !unread;
}

}  // namespace

// Returns false in two cases that callers may need to tell apart: the old file is unread and still
// in the way, so nothing was tried, or the save itself failed. In the second case
// m_pickSave.failing() is true.
bool SWI_MainWIndow::save_picks()
{
    if (!unreadFileSetAside(*m_model, m_model->m_picks_unread)) return false;
    // The save is passed as a function, so that m_pickSave can run it and remember a failure;
    // saveUnsavedEdits asks for that afterwards.
    return m_pickSave.run(this, m_model->m_folder.child("pick_shot"),
                          [this] { return m_model->picks_save("pick_shot"); });
}

bool SWI_MainWIndow::save_tapers()
{
    if (!unreadFileSetAside(*m_model, m_model->m_tapers_unread)) return false;
    return m_taperSave.run(this, m_model->m_folder.child("taper_zone"),
                           [this] { return m_model->taper_save(); });
}

void SWI_MainWIndow::save_picks_and_tapers()
{
    // The two saves are independent: tapers are saved even if the picks could not be.
    save_picks();
    save_tapers();
}

// Tries both saves once more and returns the reasons for what is still unsaved, one per line; an
// empty text means that nothing needs to be told. A refused window returns at once, since it has
// no usable model.
QString SWI_MainWIndow::saveUnsavedEdits()
{
    if (!m_refusal.empty()) return QString();
    QStringList unsaved;
    const auto blocked = [this](const std::string& name, const QString& what) {
        return QStringLiteral("The %1 could not be saved: %2 could not be read nor set aside.")
            .arg(what, QString::fromStdString(m_model->m_folder.child(name).text()));
    };
    if (!save_picks()) {
        // A failed save brings its own text. A blocked one is told only if there are picks that
        // would be lost; with no picks in memory there is nothing to report. The tapers below
        // follow the same rule.
        if (m_pickSave.failing()) unsaved << m_pickSave.failureText();
        else if (!m_model->MapShotPicks.empty()) unsaved << blocked("pick_shot", QStringLiteral("surface-wave picks"));
    }
    if (!save_tapers()) {
        if (m_taperSave.failing()) unsaved << m_taperSave.failureText();
        else if (!m_model->m_tapers.empty()) unsaved << blocked("taper_zone", QStringLiteral("taper zones"));
    }
    return unsaved.join('\n');
}

void SWI_MainWIndow::handle_timer() { save_picks_and_tapers(); }

// ============================================================================
// Display windows
// ============================================================================

QMainWindow* SWI_MainWIndow::show_display_window(QWidget* display)
{
    // The frame has no parent, so it is a window of its own and is not destroyed with this one.
    // setCentralWidget hands the display over to it.
    auto* host = new QMainWindow;
    host->setStyleSheet(kSplitterStyle);
    display->setMinimumWidth(600);
    display->setMinimumHeight(600);
    host->setCentralWidget(display);
    host->setWindowTitle(windowTitle());
    // A closed frame is hidden and shown again with its state; the frames go
    // when the application quits.
    connect(qApp, &QCoreApplication::aboutToQuit, host, &QObject::deleteLater);
    m_hosts.push_back(host);
    Tools_Qt::showOver(host, this);
    return host;
}

template <class Display>
Display* SWI_MainWIndow::open_display()
{
    // At most one frame per display type is opened from here. A frame is recognised by the type of
    // its central widget, and hidden ones are found too, as they remain top-level widgets. The
    // null result tells the caller that no new display was made, so there is nothing to set up.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<QMainWindow*>(widget);
        if (!frame || frame == this || !qobject_cast<Display*>(frame->centralWidget())) continue;
        frame->show();
        frame->activateWindow();
        return nullptr;
    }
    // A display type used with this template must be constructible from merge, model and computer
    // in this order, and must carry Q_OBJECT for the cast above.
    auto* display = new Display(m_merge, m_model, m_computer);
    show_display_window(display);
    return display;
}

void SWI_MainWIndow::open_picked_time_display()
{
    // The picks the display edits are saved here on message 3, with this
    // window's other pick saves, so that a failure is told once.
    if (auto* display = open_display<SWI_MDI_PickedTimeWidget>()) display->m_picksSaver = this;
}
void SWI_MainWIndow::open_anisotropy_display() { open_display<SWI_MDI_AnisotropyWidget>(); }
void SWI_MainWIndow::open_inversion_solution_display() { open_display<SWI_MDI_InversionSolutionWidget>(); }
void SWI_MainWIndow::open_wave_equation_display() { open_display<SWI_Elastic2DWidget>(); }
void SWI_MainWIndow::open_input_gather_display() {}
void SWI_MainWIndow::open_fv_gather_display() {}
void SWI_MainWIndow::open_dc_fv_display() {}
void SWI_MainWIndow::open_dc_fk_display() {}
void SWI_MainWIndow::open_inverson_test_display() {}

}  // namespace Tarnwick
