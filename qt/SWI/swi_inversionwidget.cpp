/*
 * Runs a layered shear-velocity inversion on the model's active dispersion picks and shows the
 * result as a table, a velocity-depth plot and predicted curves. inversion() checks the input,
 * copies the usable picks into the shared m_inversion object, configures and runs it, then
 * publishes the results and messages the model. m_result_valid tells whether m_inversion holds a
 * finished result; the plot here and the layer builder's take_inversion() both depend on it.
 * Fields are in the model's length unit while the inversion works in metres, so values are
 * converted by unit_factor() on the way in and out. inversion_batch() hands the same settings to a
 * separately launched job.
 */
#include "qt/SWI/swi_inversionwidget.h"

#include "data/Job/SWI/swi_inversionbatch.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// The wait cursor for one scope.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Doing that in
    // the destructor covers early returns too, such as the refusal in inversion() when too few
    // picks remain.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// m_inversion exists from the start, so a non-null pointer does not mean there is a result;
// m_result_valid does. reload_tomo() has to come after create_profile_tab(), which makes the two
// lists it fills.
SWI_InversionWidget::SWI_InversionWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : m_merge(merge), m_model(model), m_computer(computer), m_inversion(std::make_shared<SWI_Inversion_New>())
{
    setObjectName("SWI_InversionWidget");
    addTab(create_options_tab(), "Options");
    addTab(create_profile_tab(), "Inversion profile");
    m_details = new QListWidget;
    addTab(m_details, "Inversion details");
    reload_tomo();
}

SWI_InversionWidget::~SWI_InversionWidget() = default;

// Feet per metre for a model in feet. Divide by it to go from the model's unit to metres, multiply
// to show metres to the user: 200 ft / 3.2808 = 60.96 m.
double SWI_InversionWidget::unit_factor() const { return m_model && m_model->isFeet() ? 3.2808 : 1.0; }

RootPath SWI_InversionWidget::debug_profile_path() const
{
    return m_model ? m_model->m_folder.child("inversion_profile.csv") : RootPath();
}

QWidget* SWI_InversionWidget::create_options_tab()
{
    const bool feet = m_model && m_model->isFeet();
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* g = tab->addGridLayoutWidget(0, 3, 3);
    g->addLabel("Number of layers", 0, 0);
    m_combo_layer_count = g->addComboBox(0, 1);
    // Item i - 1 stands for i layers, so readers of this combo box add 1 to its index. The initial
    // index 1 therefore means two layers.
    for (int i = 1; i <= kMaxLayers; ++i) m_combo_layer_count->addItem(QString::number(i) + " layer(s)");
    m_combo_layer_count->setCurrentIndex(1);
    connect(m_combo_layer_count, &QComboBox::currentIndexChanged, this, &SWI_InversionWidget::handle_layer_count);
    g->addLabel("Maximum mode", 1, 0);
    m_combo_max_mode = g->addComboBox(1, 1);
    // Here the index itself is the highest mode number: 0 for the fundamental mode alone, 2 for
    // three modes.
    m_combo_max_mode->addItems({"Just use fundamental mode", "Two modes", "Three modes"});
    m_combo_max_mode->setCurrentIndex(0);
    m_le_total_thickness = g->addLabeledLineEdit(feet ? "Total initial thickness (ft)" : "Total initial thickness (m)",
                                                 feet ? "200" : "40", 2);
    m_chk_allow_thickness_update =
        g->addCheckBox("Allow thickness update:", 3, 1, this, SLOT(handle_allow_thickness()));
    m_chk_allow_thickness_update->setChecked(true);
    m_le_poisson = g->addLabeledLineEdit("Poissons ratio", "0.3", 4);
    m_le_density = g->addLabeledLineEdit("Density (g/cm^3)", "2", 5);
    m_le_min_freq = g->addLabeledLineEdit("Minimum frequency", "7", 6);
    m_le_max_freq = g->addLabeledLineEdit("Maximum frequency", "20", 7);
    // The numbers take what the batch job takes for them: the interactive
    // inversion of one gather runs the same inversion with them, so both
    // buttons refuse one text under its label and use one number.
    const JobOptions& batch = SWI_InversionBatch::declaredOptions();
    // The last argument is the batch job's name for the option. inversion_batch() stores the
    // field's text under the same name, so the two have to change together.
    checkOptionOnAccept(m_le_total_thickness, feet ? "Total initial thickness (ft)" : "Total initial thickness (m)",
                        batch, "m_le_total_thickness");
    checkOptionOnAccept(m_le_poisson, "Poissons ratio", batch, "m_le_poisson");
    checkOptionOnAccept(m_le_density, "Density (g/cm^3)", batch, "m_le_density");
    checkOptionOnAccept(m_le_min_freq, "Minimum frequency", batch, "m_le_min_freq");
    checkOptionOnAccept(m_le_max_freq, "Maximum frequency", batch, "m_le_max_freq");
    m_pb_inversion = g->addPushButton("Perform inversion on current gather", 8, 1, this, SLOT(inversion()));
    g->addLabel(QString(), 9, 0);
    m_note = new ColorLabel;
    label_setText_red(m_note, "This takes a few seconds to run");
    g->addWidget(m_note, 9, 1);
    // This one label carries either outcome of inversion(): the error of a finished run in blue,
    // or in red the reason why none was run.
    m_error = g->addLabeledValue("Inversion error", QString(), 10, Qt::AlignLeft | Qt::AlignVCenter);
    m_pb_batch = g->addPushButton("Perform batch inversion", 11, 1, this, SLOT(inversion_batch()));
    m_table = new SimpleTableWidget;
    tab->addWidget(m_table, 10);
    Tools_Qt::adjustFontSize(tab, -1, true);
    return tab;
}

QWidget* SWI_InversionWidget::create_profile_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* g = tab->addGridLayoutWidget(0, 3, 3);
    m_chk_show_vns = g->addCheckBox("Show VNS", 0, 0, this, SLOT(reload_velocity_plot()));
    m_vns_list = g->addComboStringList(0, 1, this, SLOT(reload_velocity_plot()));
    // Both Reload buttons call the same slot, which refreshes both lists.
    g->addPushButton("Reload", 0, 2, this, SLOT(reload_tomo()));
    m_chk_show_aans = g->addCheckBox("Show AANS", 1, 0, this, SLOT(reload_velocity_plot()));
    m_aans_list = g->addComboStringList(1, 1, this, SLOT(reload_velocity_plot()));
    g->addPushButton("Reload", 1, 2, this, SLOT(reload_tomo()));
    g->m_layout->setColumnStretch(0, 0);
    g->m_layout->setColumnStretch(1, 10);
    g->m_layout->setColumnStretch(2, 0);
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_plot->placeWidgets();
    tab->addWidget(m_plot, 10);
    Tools_Qt::adjustFontSize(tab, -1, true);
    return tab;
}

void SWI_InversionWidget::handle_layer_count() {}

void SWI_InversionWidget::handle_allow_thickness() {}

void SWI_InversionWidget::handle_overlay() { Q_EMIT modified(); }

// ============================================================================
// Interactive inversion
// ============================================================================

void SWI_InversionWidget::inversion()
{
    // A refused number leaves the last result, its overlays and its table.
    if (!fieldsAccepted(this)) return;
    // May be null, hence the tests here and after the run. The old curves are dropped before the
    // checks below, so a refused run does not leave curves that belong to earlier picks.
    SWI_PredictedCurves* predicted = SWI_PredictedCurves::of(m_model.get());
    if (predicted) {
        predicted->wavenumber.clear();
        predicted->velocity.clear();
    }
    m_error->setText(QString());
    // Cleared before the checks and set again only after a completed run. In between,
    // take_inversion() copies nothing, even though m_inversion still exists.
    m_result_valid = false;
    m_details->clear();
    m_table->setTable(std::make_shared<Table>("name", 0), true, true);
    // Why no inversion runs, in the details and beside the button.
    const auto refuse = [this](const QString& why) {
        m_details->addItem(why);
        label_setText_red(m_error, why);
    };
    // The conditions are tested from the general to the particular, and the first one that fails
    // is the reason shown. The model is known to exist from here on.
    if (!m_computer || !m_computer->computed || !m_model)
        return refuse(QStringLiteral("No dispersion curve yet: compute the dispersion image of the gather first"));
    const auto picks = m_model->m_active_picklist;
    if (!picks) return refuse(QStringLiteral("No picks"));
    // Counts the whole list, whatever the frequencies. The test after the loop counts only picks
    // that passed the filter, so a list of five with one inside the band passes here and is
    // refused there.
    if (picks->pick_count() < 3) return refuse(QStringLiteral("Not enough picks"));
    WaitCursor wait;
    const double u = unit_factor();
    const int layers = m_combo_layer_count->currentIndex() + 1;
    const double fmin = acceptedNumber(m_le_min_freq);
    const double fmax = acceptedNumber(m_le_max_freq);
    SWI_Inversion_New& inv = *m_inversion;
    // The inversion object is reused from run to run; without this the picks of earlier runs would
    // pile up.
    inv.picks->picks.clear();
    int used = 0;
    for (const auto& p : picks->picks) {
        if (!p) continue;
        // The limit of 100 applies in m/s for both units: a pick of 300 ft/s is 91.4 m/s and is
        // left out. Both ends of the frequency band are included. If the minimum is typed above
        // the maximum, no pick passes and the test after the loop refuses the run.
        const double v = p->velocity / u;
        if (v > 100.0 && fmin <= p->frequency && p->frequency <= fmax) {
            inv.picks->add_pick(p->mode, p->frequency, v);
            ++used;
        }
    }
    if (used < 2) return refuse(QStringLiteral("Fewer than 2 picks between the minimum and maximum frequency"));
    inv.max_mode = m_combo_max_mode->currentIndex();
    const double poisson = acceptedNumber(m_le_poisson);
    inv.setup(layers, poisson);
    // Typed in the model's unit, passed on in metres: 200 ft becomes 60.96 m.
    const double thickness = acceptedNumber(m_le_total_thickness) / u;
    inv.initial_model(thickness);
    inv.allow_thickness_update = m_chk_allow_thickness_update->isChecked();
    // From g/cm^3 to kg/m^3, 2 becoming 2000. The one value is then used for the full density
    // array.
    const double density = acceptedNumber(m_le_density) * 1000.0;
    if (inv.density) inv.density->fill(density);
    inv.run();

    // The error is shown in m/s for models in feet as well, while the table is given the unit
    // factor.
    label_setText_blue(m_error, QString::number(inv.error_rms, 'g', 6) + " m/s");
    m_table->setTable(inv.layer_table(u), true, true);
    // The half space has no thickness: its cell stays empty, not 0.
    if (QTableWidgetItem* h = m_table->item(m_table->rowCount() - 1, 3)) h->setText(QString());
    // The profile beside the model is a record of the last run for
    // inspection; the result shown does not depend on it.
    static_cast<void>(inv.write_profile_text(debug_profile_path(), m_computer->mean_easting,
                                             m_computer->mean_northing, m_computer->mean_elevation, u));
    // Has to be set before the plot is reloaded: reload_velocity_plot() leaves the plot empty
    // without it.
    m_result_valid = true;
    reload_velocity_plot();
    if (predicted) {
        // Modes 0 and 1 get an entry whatever the maximum mode is. A mode the inversion has no
        // curve for gets an empty point set, not a null pointer.
        for (int mode = 0; mode <= 1; ++mode) predicted->wavenumber[mode] = predicted_curve(mode, true);
        for (int mode = 0; mode <= 1; ++mode) predicted->velocity[mode] = predicted_curve(mode, false);
    }
    // Sent after the result, the plot and the predicted curves are in place, so that whoever
    // responds to it finds them complete.
    m_model->send_message(1);
}

// Builds one mode's curve from the last run as a connected line without symbols, for the
// frequency-wavenumber plane or the frequency-velocity plane. It returns an empty set when there
// is no forward model or no curve for the mode, so the caller can store the result untested.
std::shared_ptr<PR_Points> SWI_InversionWidget::predicted_curve(int mode, bool wavenumber)
{
    auto points = std::make_shared<PR_Points>();
    points->m_inBase = false;
    points->m_inOverlay = true;
    points->m_symbols = false;
    points->m_connect = true;
    points->m_pen = solidPen(SWI_GlobalSettings::mode_color(mode), 3);
    const auto& forward = m_inversion->forward;
    if (!forward) return points;
    const auto it = forward->curves.find(mode);
    if (it == forward->curves.end() || !it->second) return points;
    // The points are joined in list order, so they are sorted first. This reorders the inversion's
    // own curve, not a copy.
    it->second->sort();
    const double u = unit_factor();
    for (const auto& p : it->second->picks) {
        if (!p) continue;
        // Back to the model's unit before the wavenumber is formed, so that it is per metre or per
        // foot to match. At 10 Hz, 200 m/s gives 10 / 200 = 0.05 per metre; in feet it is 656.16
        // ft/s and 0.01524 per foot.
        const double v = u * p->velocity;
        // Wavenumbers in the f-k plane's own unit, 1 / wavelength.
        points->addPoint(p->frequency, wavenumber ? p->frequency / v : v);
    }
    return points;
}

// ============================================================================
// Profile plot
// ============================================================================

std::shared_ptr<PR_Points> SWI_InversionWidget::vns_profile()
{
    // Samples the chosen VNS model straight down below the active gather. Null means there is no
    // profile to draw, and reload_velocity_plot() relies on that for more than the line itself.
    if (!m_model || !m_model->m_active_gather || !m_chk_show_vns->isChecked() || m_vns_list->count() < 1 ||
        !m_merge)
        return nullptr;
    const auto vns = m_merge->vns_get(m_vns_list->currentText().toStdString(), false);
    if (!vns) return nullptr;
    const double x = m_model->m_active_gather->x;
    const double y = m_model->m_active_gather->y;
    auto points = std::make_shared<PR_Points>();
    points->m_inBase = true;
    points->m_inOverlay = false;
    points->m_symbols = false;
    points->m_connect = true;
    points->m_boundY = false;
    points->m_pen = solidPen(QColor(0, 0, 0), 2);
    // Fifty depths, 0 to 490 in steps of 10. A depth without a usable slowness is skipped and the
    // line joins its neighbours.
    for (int k = 0; k < 50; ++k) {
        const double d = 10.0 * k;
        const float slowness = vns->value_at_depth(x, y, d, "Slowness");
        // Outside the model the slowness is 0: no finite velocity there.
        if (!(slowness != 0.0f) || !std::isfinite(slowness)) continue;
        // The factor 1000 turns slowness per thousandth of a second into velocity per second: 0.5
        // gives 2000. A slowness that is tiny but not zero can still overflow a float here, which
        // the next test catches.
        const float velocity = 1000.0f / slowness;
        if (!std::isfinite(velocity)) continue;
        // Depth is plotted as a negative height, so the profile runs downwards.
        points->addPoint(velocity, -d);
    }
    return points;
}

void SWI_InversionWidget::reload_velocity_plot()
{
    // The composite widget and the plot inside it are cleared separately, and both before the
    // validity test, so that an invalid result leaves an empty plot and not the previous one.
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    // Without a valid inversion nothing is drawn, the VNS profile included: it is shown only
    // beside a result.
    if (!m_inversion || !m_result_valid) {
        m_plot->mooz();
        return;
    }
    const auto vns = vns_profile();
    if (vns) m_plot->addRenderable(vns, 1000);
    auto staircase = std::make_shared<SWI_Inversion_PR>();
    staircase->m_inversion = m_inversion;
    staircase->m_unitFactor = unit_factor();
    // The staircase shows its compressional velocity only when there is a VNS profile to compare
    // it with.
    staircase->m_showVp = vns != nullptr;
    // Grid lines draw over the image only.
    m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    m_plot->setHorizontalAxisTitle("Velocity");
    m_plot->setVerticalAxisTitle("Depth");
    m_plot->addRenderable(staircase, 1000);
    m_plot->setScaleMethod_1();
    m_plot->mooz();
}

// Fills both lists from the merge; without one they become empty.
void SWI_InversionWidget::reload_tomo()
{
    QStringList vns, aans;
    if (m_merge) {
        for (const std::string& name : m_merge->vns_list()) vns << QString::fromStdString(name);
        for (const std::string& name : m_merge->aans_list()) aans << QString::fromStdString(name);
    }
    m_vns_list->setStrings(vns);
    m_aans_list->setStrings(aans);
}

// ============================================================================
// Batch inversion
// ============================================================================

void SWI_InversionWidget::inversion_batch()
{
    // The job is given the texts as typed: a refused one starts nothing.
    if (!fieldsAccepted(this)) return;
    bool ok = false;
    const QString name = AskUser::instance().text(this, "Batch SWI", "Analysis name", QString(), &ok);
    // An empty answer ends the request without a message, and no job is started.
    if (name.isEmpty()) return;
    const std::string analysis = name.toStdString();
    // The name becomes a folder: a typed name is the user's to correct.
    if (!path_name_valid(analysis)) {
        AskUser::instance().critical(this, "Batch SWI", Tools_Qt::nameRefusal(QStringLiteral("Analysis name"), analysis));
        return;
    }
    // The settings are copied into a record of named values, so later edits in the panel do not
    // affect a job already started.
    auto record = std::make_shared<DataStore>();
    record->value_set_int("m_combo_max_mode", m_combo_max_mode->currentIndex());
    // Stored as a count, unlike the mode above, which is stored as an index: two layers with the
    // fundamental mode alone give 2 and 0.
    record->value_set_int("m_combo_layer_count", m_combo_layer_count->currentIndex() + 1);
    // The numbers go as typed and in the model's own unit; nothing is divided by unit_factor()
    // here, unlike in inversion().
    record->value_set("m_le_total_thickness", m_le_total_thickness->text().toStdString());
    record->value_set_bool("m_chk_allow_thickness_update", m_chk_allow_thickness_update->isChecked());
    record->value_set("m_le_min_freq", m_le_min_freq->text().toStdString());
    record->value_set("m_le_max_freq", m_le_max_freq->text().toStdString());
    record->value_set("m_le_poisson", m_le_poisson->text().toStdString());
    record->value_set("m_le_density", m_le_density->text().toStdString());
    record->value_set("analysis_name", analysis);
    record->value_set("ModelName_SWI", m_model ? m_model->m_name : std::string());
    record->value_set("Merge_Name", m_merge ? m_merge->mergeName() : std::string());
    record->value_set("VelmoraPath", m_merge ? m_merge->projectPath() : std::string());
    // Names the job class, the same one whose declared options check the fields of this panel.
    record->value_set("ClassName", "SWI_InversionBatch");
    Tools_Qt::launchSingleCPU(record);
}

}  // namespace Tarnwick
