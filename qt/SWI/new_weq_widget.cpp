/*
 * Collects the parameters of a 2-D elastic model in a grid of line edits and, on acceptance, turns
 * them into a filled Elastic2D. The path is strict: check the fields, store their texts in the
 * model's wave-equation options, save, then read the numbers back from those options and build.
 * The shear velocity profile comes from a stored inversion or from a ramp between the end picks,
 * and density and the Poisson ratio are applied last. The result leaves through the shared holder
 * given to the constructor. A second, small widget merely listens to the model's messages.
 */
#include "qt/SWI/new_weq_widget.h"

#include "data/Elastic/elastic2d.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_weq_data.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/widgetdialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

new_weq_widget::new_weq_widget(const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<WEQ_ModelHolder>& target)
    : GridLayoutWidget(3, 3), m_model(model), m_target(target)
{
    combo_method = addLabeledComboBox("Method", 0);
    combo_method->addItems({"MASW inversion result", "Dispersion picks at active location"});
    combo_inversion = addLabeledComboBox("Inversion", 1);
    // The connection is made after the items are added, so the index change caused by filling the
    // list does not reach handle_method. The explicit call at the end of the constructor sets the
    // starting state instead.
    connect(combo_method, &QComboBox::currentIndexChanged, this, &new_weq_widget::handle_method);
    if (m_model) {
        std::vector<std::string> names;
        VelmoraFileSystem::instance().file_list(m_model->path_inversions(), "", names);
        for (const auto& name : names) combo_inversion->addItem(QString::fromStdString(name));
    }
    le_node_spacing = addLabeledLineEdit("Node spacing", "9", 2);
    le_model_width = addLabeledLineEdit("Model width", "1000", 3);
    le_model_height = addLabeledLineEdit("Model height", "70", 4);
    le_receiver_station_spacing = addLabeledLineEdit("Receiver station spacing", "20", 5);
    le_total_buffer = addLabeledLineEdit("Taper zone", "200", 6);
    le_poisson = addLabeledLineEdit("Poissons ratio", ".3", 7);
    le_dominant_frequency = addLabeledLineEdit("Dominant frequency", "8", 8);
    le_total_record_time = addLabeledLineEdit("Total record time", "2", 9);
    le_sample_interval = addLabeledLineEdit("Sample interval", "4", 10);
    // The model is built with what the options read back as numbers: each
    // text must read whole as one, or accept refuses it under its label.
    const std::pair<QLineEdit*, const char*> numbers[] = {
        {le_node_spacing, "Node spacing"},          {le_model_width, "Model width"},
        {le_model_height, "Model height"},          {le_receiver_station_spacing, "Receiver station spacing"},
        {le_total_buffer, "Taper zone"},            {le_poisson, "Poissons ratio"},
        {le_dominant_frequency, "Dominant frequency"}, {le_total_record_time, "Total record time"},
        {le_sample_interval, "Sample interval"}};
    for (const auto& [edit, label] : numbers) checkNumberOnAccept(edit, QString::fromLatin1(label));
    handle_method();
}

new_weq_widget::~new_weq_widget() = default;

// The inversion list matters to method 0 alone; with the picks method its text is still stored but
// does not affect the build.
void new_weq_widget::handle_method() { combo_inversion->setEnabled(combo_method->currentIndex() == 0); }

bool new_weq_widget::accept()
{
    // The constructor tolerates a null model, but here the options record is needed both to store
    // the texts and to read the numbers back.
    if (!m_model || !m_model->m_weq || !m_model->m_weq->options) return false;
    // Nothing is stored or built while a field is refused.
    if (!fieldsAccepted(this)) return false;
    const auto options = m_model->m_weq->options;
    const std::vector<std::pair<const char*, QLineEdit*>> edits = {
        {"le_model_width", le_model_width},
        {"le_model_height", le_model_height},
        {"le_total_buffer", le_total_buffer},
        {"le_node_spacing", le_node_spacing},
        {"le_receiver_station_spacing", le_receiver_station_spacing},
        {"le_dominant_frequency", le_dominant_frequency},
        {"le_total_record_time", le_total_record_time},
        {"le_sample_interval", le_sample_interval},
        {"le_poisson", le_poisson}};
    // The texts go in as typed. The build below takes its numbers from this record and not from
    // the edits, so a field missing from this list would be read as the default of 1000.
    for (const auto& [key, edit] : edits) options->value_set(key, edit->text().toStdString());
    options->value_set_int("combo_method", combo_method->currentIndex());
    options->value_set("combo_inversion", combo_inversion->currentText().toStdString());
    options->value_set_bool("weq_model_create", true);
    // A model whose options did not land is not made: the dialog stays.
    if (!saveLanded(this, QStringLiteral("Model not saved"), QStringLiteral("wave-equation model"),
                    m_model->m_weq->path, m_model->m_weq->save()))
        return false;

    const int method = combo_method->currentIndex();
    // Entered lengths and pick velocities are divided by k. With a factor of 3.2808, a width of
    // 1000 ft becomes 304.8; a metric model divides by 1.
    const double k = m_model->isFeet() ? m_model->m_unit_factor : 1.0;
    double vd = 0.0, vt = 0.0, vmax = 10000.0;
    std::shared_ptr<SWI_Inversion_Results_Shot> solution;
    if (method == 1) {
        const auto picks = m_model->m_active_picklist;
        if (!picks) {
            AskUser::instance().critical(this, "Cannot create model", "No valid picks at current location");
            return false;
        }
        // The ramp itself uses just the first and last pick, yet a list with fewer than three is
        // refused.
        if (picks->pick_count() < 3) {
            AskUser::instance().critical(this, "Cannot create model", "Not enough valid picks at current location");
            return false;
        }
        // The first pick supplies the deep velocity and the last one the surface velocity, so the
        // order of the list matters. With 500 first, 200 last and k of 1, vd is 550, vt is 200 and
        // vmax is 1100.
        vd = 1.1 * picks->picks.front()->velocity / k;
        vt = picks->picks.back()->velocity / k;
        vmax = 2.0 * std::max(vd, vt);
    } else {
        if (combo_inversion->currentText().isEmpty()) {
            AskUser::instance().critical(this, "Cannot create model", "No valid MASW models");
            return false;
        }
        if (!m_model->m_active_gather) return false;
        const auto collection = m_model->inversion_collection(combo_inversion->currentText().toStdString());
        if (!collection) return false;
        // The lock covers both the interpolation at the active gather and the fetch of its result,
        // so that another holder of the mutex cannot replace free_model between the two steps.
        std::lock_guard<std::recursive_mutex> lock(collection->m_mutex);
        collection->interpolate_free(m_model->m_active_gather->x, m_model->m_active_gather->y);
        solution = collection->free_model;
        if (!solution || !solution->thickness) return false;
    }
    const auto value = [&options](const char* key) { return options->value_get_double(key, 1000.0); };
    // The typed height counts for the picks method alone: 70 m gives 105. For an inversion the sum
    // of its layer thicknesses replaces it, so layers of 10, 20 and 30 give 90, with no division
    // by k.
    double height = 1.5 * value("le_model_height") / k;
    if (method != 1) {
        double sum = 0.0;
        for (int32_t i = 0; i < solution->N; ++i) sum += solution->thickness->get(i);
        height = 1.5 * sum;
    }
    auto model = std::make_shared<Elastic2D>(value("le_model_width") / k, height, value("le_total_buffer") / k,
                                             value("le_node_spacing") / k, value("le_receiver_station_spacing") / k,
                                             value("le_dominant_frequency"), vmax, value("le_total_record_time"),
                                             value("le_sample_interval"), value("le_poisson"), k);
    // The holder shares the same object, so the arrays filled below show through it as well.
    if (m_target) m_target->model = model;
    const auto vs = model->array("e2d_vs");
    if (method == 1) {
        model->resetArrays();
        // Velocity rises linearly with depth from vt in row 0 to vd in row nz_model. With nz_model
        // 10, vt 200 and vd 550, row 5 gets 375. The max keeps the division defined when nz_model
        // is 0, and the next loop holds vd down to the bottom.
        for (int32_t i = 0; i <= model->nz_model; ++i)
            vs->fill_column(i, vt + i * (vd - vt) / std::max(model->nz_model, 1));
        for (int32_t i = model->nz_model; i < model->nz; ++i) vs->fill_column(i, vd);
    } else {
        // Row i lies at depth i * dx, and the layered solution is sampled there.
        for (int32_t i = 0; i < model->nz; ++i) vs->fill_column(i, solution->vs_at_depth(i * model->dx));
    }
    vs->minmax_stale = true;
    // Order matters: the inverse density is derived from the density filled just before, and the
    // Poisson ratio is applied once vs is complete.
    model->fillArray("e2d_rho", 2000.0);
    model->updateInverseDensity();
    model->applyPoissonRatio(model->nu);
    return true;
}

SWI_MDI_WEQ_Widget::SWI_MDI_WEQ_Widget(const std::shared_ptr<SWI_Model>& model)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_model(model)
{
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_WEQ_Widget::handle_message);
}

SWI_MDI_WEQ_Widget::~SWI_MDI_WEQ_Widget() = default;

void SWI_MDI_WEQ_Widget::handle_message()
{
    if (m_model) m_model->m_message->value_get_int("Message", -999);
}

void SWI_MDI_WEQ_Widget::handle_active_gather_modified() {}

void SWI_MDI_WEQ_Widget::reload_solutions() {}

}  // namespace Tarnwick
