/*
 * Assembles the window of one delay-time model and keeps its views in step with the model. Most
 * notices of a change, from finished jobs, messages or the panels, are first matched against this
 * merge and model where they carry names, and then end in reloadAllModelData, which reads the
 * model again before it refreshes the views. Smaller changes refresh just the map or the pick
 * view. The views share the one model object opened in the constructor, so a reload in place
 * reaches them without handing out a new pointer. Cloning works on a copy of the model's folder
 * and leaves the shown model as it is.
 */
#include "qt/DelayTime/delaytimewidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/geometrywidget_crossplot.h"
#include "qt/Database/geometrywidget_difference.h"
#include "qt/Database/histogram_boxwidget.h"
#include "qt/Database/staticsbutton.h"
#include "qt/DelayTime/delaytimeanalysiswidgets.h"
#include "qt/DelayTime/delaytimemapwidget.h"
#include "qt/DelayTime/delaytimemultiprofilewidget.h"
#include "qt/DelayTime/dtpickqcwidget.h"
#include "qt/Graphics/widgets.h"
#include "qt/MergeManager/staticprojectfunctions.h"
#include "qt/Refraction/modelbaseprofilewidget.h"
#include "qt/Refraction/shotreceiverstackwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QIcon>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "qt/DelayTime/delaytimewidget";
}

// Opens the model and builds the panels around it. A null merge or a refused model does not stop
// the construction: the panels are still made, with null pointers, and m_refusal tells the opener
// why there is no model.
DelayTimeWidget::DelayTimeWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_modelName(modelName)
{
    setObjectName(QStringLiteral("DelayTimeWidget"));
    // This reason stands only when there is no merge; otherwise delayTime_open is given the string
    // for its own answer.
    m_refusal = "no merge";
    if (merge) m_model = merge->delayTime_open(modelName, false, m_refusal);
    if (!m_merge) VELMORA_REPORT("bad project");

    m_analysis = new DelayTimeAnalysisWidgets(m_merge, m_model);
    m_cloneButton = m_analysis->addPushButton(QStringLiteral("Clone this solution"), 0, this, SLOT(clone()));
    Tools_Qt::adjustFontSizeBold(m_cloneButton, 1);
    addWidget(m_analysis, 0);
    connect(m_analysis, &DelayTimeAnalysisWidgets::branchChanged, this, &DelayTimeWidget::handleBranchChanged);
    connect(m_analysis, &DelayTimeAnalysisWidgets::reloadAll, this, &DelayTimeWidget::reloadAllModelData);

    QToolButton* clip = m_analysis->addToolButton(QIcon(QStringLiteral(":Images/Camera.png")),
                                                  QStringLiteral("Screen capture"), 0);
    QToolButton* save = m_analysis->addToolButton(QIcon(QStringLiteral(":Images/66.png")),
                                                  QStringLiteral("Screen capture - save to disk and copy to clipboard"),
                                                  0);
    connect(clip, &QToolButton::clicked, this, [this] { capper()->screenshot_justclip(); });
    connect(save, &QToolButton::clicked, this, [this] { capper()->screenshot(); });
    capper();

    m_map = new DelayTimeMapWidget(m_merge, m_model);
    m_pickQC = new DTPickQCWidget(m_merge, m_model);
    connect(m_map, &DelayTimeMapWidget::reload_model_data, this, &DelayTimeWidget::reloadAllModelData);
    // Without seismic data there is no stack view and m_stacks stays null, so each later use has
    // to test it.
    if (m_merge && m_merge->has_seismic()) {
        m_stacks = new ShotReceiverStackWidget(m_merge, m_model, nullptr, nullptr);
        connect(m_stacks, &ShotReceiverStackWidget::modelUpdated, this, &DelayTimeWidget::handleStackUpdates);
        connect(m_stacks, &ShotReceiverStackWidget::shotSelected, this, &DelayTimeWidget::handleShotSelected);
        connect(m_stacks, &ShotReceiverStackWidget::stationSelected, this, &DelayTimeWidget::handleStationSelected);
        m_stacks->m_plot->placeWidgets();
    }

    m_tabs = new QTabWidget;
    m_tabs->addTab(m_map, QStringLiteral("Map view"));
    m_tabs->addTab(m_pickQC, QStringLiteral("Pick QC"));
    m_profiles = new DelayTimeMultiProfileWidget(m_merge, m_model);
    m_tabs->addTab(m_profiles, QStringLiteral("Profiles"));
    if (m_stacks) m_tabs->addTab(m_stacks, QStringLiteral("Shot/Station stacks"));
    m_tabs->addTab(new GeometryWidget_Difference(m_merge), QStringLiteral("Column difference"));
    m_tabs->addTab(new GeometryWidget_Crossplot(m_merge), QStringLiteral("Crossplots"));
    m_tabs->addTab(new ModelBaseProfileWidget(m_merge, m_model), QStringLiteral("Database profiles"));
    m_histogram = new Histogram_BoxWidget(nullptr, true);
    m_tabs->addTab(m_histogram, QStringLiteral("Error histogram"));

    connect(m_histogram, &Histogram_BoxWidget::request_reload, this, &DelayTimeWidget::handle_error_histogram_request);
    connect(m_histogram, &Histogram_BoxWidget::request_kill_picks, this,
            &DelayTimeWidget::handle_error_histogram_request_kill_picks);
    addWidget(m_tabs, 10);
    // Connected only after the tabs are in: QTabWidget already emits currentChanged when the first
    // tab is added. The first tab therefore gets its handleTab call by hand below.
    connect(m_tabs, &QTabWidget::currentChanged, this, &DelayTimeWidget::handleTab);

    handleTab(0);
    connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, this, &DelayTimeWidget::ipc_jobfinished);
    if (m_merge) {
        connect(m_merge.get(), &Program_Merge::signal_shot_moved, this, &DelayTimeWidget::ipc_shotMoved);
        connect(m_merge.get(), &Program_Merge::signal_station_moved, this, &DelayTimeWidget::ipc_stationMoved);
    }
    // m_analysis is the context object of the timer, so the call is dropped if the panel is
    // destroyed within that second.
    QTimer::singleShot(1000, m_analysis, &DelayTimeAnalysisWidgets::show_suggestions);
}

DelayTimeWidget::~DelayTimeWidget() = default;

// Makes the screen capper on first use and hands out the same one afterwards, so the image name
// set by handleTab is the one the capture buttons work with. The output directory is set only when
// there is a merge.
std::shared_ptr<ScreenCapper> DelayTimeWidget::capper()
{
    if (!m_capper) {
        m_capper = std::make_shared<ScreenCapper>(this);
        if (m_merge) m_capper->OutputDirectory = m_merge->path_ScreenCaps();
    }
    return m_capper;
}

void DelayTimeWidget::handle_error_histogram_request()
{
    // The histogram as the model's folder holds it now (a job may have
    // stored a new one): the model is opened again, every part checked,
    // and the reload shows it.
    if (!m_model) return;
    // Set before the reload, because reloadAllModelData redraws the histogram only when this flag
    // is on.
    m_histogramShown = true;
    reloadAllModelData();
}

// Shows the histogram the model holds in memory, without reading the disk. The panel gets a clone,
// so it does not share the model's array; with no model or no histogram it gets null.
void DelayTimeWidget::showErrorHistogram()
{
    const std::shared_ptr<Array_I64_1D> counts = m_model ? m_model->histogram() : nullptr;
    m_histogram->setHistogram(counts ? counts->clone() : nullptr);
}

void DelayTimeWidget::handle_error_histogram_request_kill_picks()
{
    // The panel is first brought to the model's loaded counts, so the histogram on display belongs
    // to the model that is passed on to the kill.
    showErrorHistogram();
    StaticProjectFunctions::picks_kill_dt_error(m_merge, m_model, this);
}

// Copies the model's folder under a new name and then gives the copy its own description. The
// checks come first and change nothing on disk; from the moment the new folder exists, each
// failing step removes it again, so a half-made clone does not stay behind as a model.
void DelayTimeWidget::clone()
{
    if (!m_merge || !m_model) return;
    const std::string name =
        Tools_Qt::getText(this, QStringLiteral("Clone delay time model"), QStringLiteral("Name of new model"),
                          QString::fromStdString(m_modelName + "_clone"), true);
    if (name.empty()) return;
    // The name becomes the new model's folder.
    if (!Tools_Qt::pathNameAccepted(this, QStringLiteral("Clone delay time model"), QString::fromStdString(name)))
        return;
    // Copying into an existing model would write over its description.
    if (m_merge->delayTime_exists(name)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot clone model"), QStringLiteral("Model already exists"));
        return;
    }
    const RootPath clone = m_merge->path_delayTime(name);
    if (!clone.valid()) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The clone's folder is made here, new, so that a clone that does not
    // land whole is removed with everything in it and nothing else.
    if (!saveLanded(this, QStringLiteral("Model not cloned"), QStringLiteral("cloned model"), clone,
                    fs.dir_create_new(clone)))
        return;
    // Used only after dir_create_new has succeeded, so it cannot remove a folder that was there
    // before. It holds the name by reference and must not outlive this call.
    const auto removeClone = [this, &name] { m_merge->delayTime_remove(name); };
    if (!saveLanded(this, QStringLiteral("Model not cloned"), QStringLiteral("cloned model"), clone,
                    fs.copy_recursive(m_model->folder(), clone, true))) {
        removeClone();
        return;
    }
    // The names are changed in a clone of the record, since the shown model goes on using its own.
    // The renamed record is saved after the folder copy, so that the copy cannot put the old
    // description back over it.
    std::shared_ptr<DataStore> description =
        m_model->dataStore() ? m_model->dataStore()->clone() : std::make_shared<DataStore>();
    description->value_set("Name", name);
    description->value_set("ModelName_DelayTime", name);
    const RootPath path = clone.child(Hdr::DescriptionFile);
    if (!saveLanded(this, QStringLiteral("Model not cloned"), QStringLiteral("clone's description"), path,
                    fs.dataStore_save(path, description))) {
        removeClone();
        return;
    }
    // Listeners hear of the new model only once folder, contents and description have all landed.
    Q_EMIT cloned();
    Q_EMIT new_model_created(name);
}

void DelayTimeWidget::ipc_handle_message(std::shared_ptr<DataStore>)
{
    ipc_log() << "DelayTimeWidget::ipc_handle_message" << std::endl;
}

// Reacts only to a job of this model. A record without a model name reads as an empty string and
// is dropped like any other name that differs.
void DelayTimeWidget::ipc_jobfinished(std::shared_ptr<DataStore> record)
{
    if (!record || !m_merge || !m_model) return;
    if (record->value_get("ModelName_DelayTime", "") != m_modelName) return;
    // A merge of the same name in another data root is another merge; a run
    // that left no summary in the data root changed no model.
    if (!MergeJobs::confirmedHere(record, *m_merge)) return;
    reloadAllModelData();
    // Comes after the reload so that it works on the model as the job left it, not on the state
    // from before.
    m_model->geom_sparseUpdate();
}

void DelayTimeWidget::ipc_shotMoved(int64_t) { m_pickQC->reload_current_object(); }

void DelayTimeWidget::ipc_stationMoved(int64_t) { m_pickQC->reload_current_object(); }

void DelayTimeWidget::handlePickerWidgetMod(int) { m_map->reloadPlot(); }

// Refreshes the map, the branch status and the statics button from the model in memory. Unlike
// reloadAllModelData it does not read the model again and leaves the profiles and the histogram
// alone.
void DelayTimeWidget::handleStackUpdates()
{
    m_map->reloadSelectionTables();
    m_map->reloadGeomCombo();
    m_map->reloadGrids();
    m_map->reloadPlot();
    m_map->reloadHistory();
    m_analysis->branch_updateStatus();
    m_analysis->m_staticsButton->setModelDT(m_analysis->m_model);
}

// Runs on each change of tab, and once by hand from the constructor for the first one.
void DelayTimeWidget::handleTab(int index)
{
    // The error histogram (as the model's opening took it) is drawn when its
    // tab is first shown; reloads of the model keep it current from then on.
    if (m_tabs->widget(index) == m_histogram && !m_histogramShown) {
        m_histogramShown = true;
        showErrorHistogram();
    }
    const QString text = m_tabs->tabText(index);
    // Captures are named after the tab on show; the title is cleaned first because titles such as
    // "Shot/Station stacks" hold a slash.
    capper()->ImageName = QString::fromStdString(string_clean_name(text.toStdString()));
    if (m_stacks && m_tabs->widget(index) == m_stacks) m_stacks->m_plot->placeWidgets();
}

void DelayTimeWidget::handleShotMoved(int64_t) { m_map->reloadPlot(); }

void DelayTimeWidget::handleStationMoved(int64_t) { m_map->reloadPlot(); }

void DelayTimeWidget::handleGeometryReset() { m_map->reloadPlot(); }

// A record without an event type reads as "ERROR" and so fails the type test. Project and model
// must both match exactly, since two merges may each have a model of the same name.
void DelayTimeWidget::handleUDPWrapper(std::shared_ptr<DataStore> record)
{
    if (!record || !m_merge) return;
    const std::string type = record->value_get("Event_Type", "ERROR");
    const std::string project = record->value_get("Project", "ERROR");
    const std::string model = record->value_get("Model", "ERROR");
    if (type != "Event_DelayTimeUpdate") return;
    if (project == m_merge->mergeName() && model == m_modelName) reloadAllModelData();
}

void DelayTimeWidget::handleDatabaseModified() { reloadAllModelData(); }

// Reads the model again and then refreshes the views. The order matters: model first, then the
// grids made from it, then the report of damaged parts, and last the views, which would otherwise
// draw the old state.
void DelayTimeWidget::reloadAllModelData()
{
    // Both calls change the existing object, so the views that hold the same pointer see the new
    // data.
    if (m_model) {
        m_model->reload();
        m_model->anisotropyGrids_reload();
    }
    // A failure of the action that asked for the reload was told: the same
    // model failing again in the reload's own save is not told twice.
    const bool gridsSaved =
        m_map->createModelGrids(!m_analysis->reloadFollowsToldFailure(), m_analysis->reloadFollowsSaved());
    // The parts the opening found damaged, told once; the grids file whose
    // save just failed was named by that failure.
    if (m_model) modelReloadLanded(this, *m_model, gridsSaved ? std::string() : std::string("grids.data"));
    m_map->reloadSelectionTables();
    m_map->reloadGeomCombo();
    m_map->reloadGrids();
    m_map->reloadPlot();
    m_map->reloadHistory();
    m_analysis->branch_updateStatus();
    m_profiles->reload_all();
    m_analysis->m_staticsButton->setModelDT(m_analysis->m_model);
    // Before the tab has been shown there is nothing to refresh; handleTab then takes the
    // histogram from the model as it is at that time.
    if (m_histogramShown) showErrorHistogram();
}

// Refreshes only the map's geometry choice, grids and plot; the model is not read again, and
// selection tables and history stay as they are.
void DelayTimeWidget::handleBranchChanged()
{
    m_map->reloadGeomCombo();
    m_map->reloadGrids();
    m_map->reloadPlot();
}

void DelayTimeWidget::iam_delayTimeModified(std::string project, std::string model)
{
    if (m_merge && project == m_merge->mergeName() && model == m_modelName) reloadAllModelData();
}

// Names are compared without regard to case here, unlike in iam_delayTimeModified: "Line1" matches
// "LINE1" in this slot but not in that one.
void DelayTimeWidget::handleDTFinished(QString project, QString model)
{
    if (!m_merge) return;
    if (project.compare(QString::fromStdString(m_merge->mergeName()), Qt::CaseInsensitive) == 0 &&
        model.compare(QString::fromStdString(m_modelName), Qt::CaseInsensitive) == 0)
        reloadAllModelData();
}

}  // namespace Tarnwick
