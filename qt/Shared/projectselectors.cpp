/*
 * Fills chains of combo lists from the data roots and the folders below them, then reports the
 * user's choice by signal. A change at one level runs its handler, which works out the name and
 * path for that level and reloads the next one down. Paths are derived from the current text of
 * the lists, so a list must be filled before the level below it is reloaded. The panels differ in
 * when they signal: the merge panel stays silent for an empty project list, the uphole panel
 * signals on every reload, and the gravity panel signals only from its volume list's slot.
 */
#include "qt/Shared/projectselectors.h"

#include "data/Gravity/gravity.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Uphole/upholesurvey.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

QStringList dataRoots() { return Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()); }

std::string textOf(const ComboStringList* list) { return list->currentText().toStdString(); }

// The data root the user chose in the list.
DataRoot rootOf(const ComboStringList* list) { return VelmoraAppData::data_root(textOf(list)); }

void stretchColumns(QGridLayout* layout, std::initializer_list<int> stretches)
{
    // Columns are numbered in the order of the list, so {0, 10, 0} gives the spare width to column
    // 1, the combo lists, and none to the labels and buttons.
    int c = 0;
    for (const int s : stretches) layout->setColumnStretch(c++, s);
}

}  // namespace

// ============================================================================
// MergeSelectionWidget
// ============================================================================

MergeSelectionWidget::MergeSelectionWidget() : GridLayoutWidget(3, 3)
{
    // m_blocking starts out true, so slots that run while the lists are being filled send nothing.
    m_paths = addLabeledComboStringList(QStringLiteral("Velmora path"), 0, this, SLOT(reloadProjects()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload paths"), 0, 2, this, SLOT(reloadPaths()));
    m_projects = addLabeledComboStringList(QStringLiteral("Project"), 1, this, SLOT(handleProjectList()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload projects"), 1, 2, this, SLOT(reloadProjects()));
    m_row = 2;
    m_paths->setStrings(dataRoots());
    // Cleared before reloadProjects(), so from here on changes are reported. No outside receiver
    // can be connected during construction, so an owner has to read the first choice itself.
    m_blocking = false;
    reloadProjects();
    stretchColumns(m_layout, {0, 10, 0});
}

void MergeSelectionWidget::reloadPaths()
{
    m_paths->setStrings(dataRoots());
    // Called directly so that the projects match the path list without relying on that list's own
    // slot.
    reloadProjects();
}

void MergeSelectionWidget::reloadProjects()
{
    m_projects->setStrings(Tools_Qt::toStringList(VelmoraAppData::merge_list(rootOf(m_paths))));
    // Sent only when there is a project to read, so a receiver can count on a non-empty list.
    if (!m_blocking && m_projects->count() > 0) Q_EMIT selectionChanged();
}

void MergeSelectionWidget::handleProjectList()
{
    if (!m_blocking && m_projects->count() > 0) Q_EMIT selectionChanged();
}

// ============================================================================
// GravitySelectionWidget
// ============================================================================

GravitySelectionWidget::GravitySelectionWidget(const QString& title) : GridLayoutGroupBox(title, 3, 3)
{
    m_paths = addLabeledComboStringList(QStringLiteral("Velmora path"), 0, this, SLOT(reloadProjects()));
    m_projects = addLabeledComboStringList(QStringLiteral("Project"), 1, this, SLOT(handleProjectList()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload projects"), 1, 2, this, SLOT(reloadProjects()));
    m_models = addLabeledComboStringList(QStringLiteral("Model"), 2, this, SLOT(handleModelList()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload models"), 2, 2, this, SLOT(reloadModels()));
    m_volumes = addLabeledComboStringList(QStringLiteral("Volume"), 3, this, SLOT(handleVolumeList()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload volumes"), 3, 2, this, SLOT(reloadVolumes()));
    // Filled only after all four lists exist, because the handlers run down the whole chain and
    // touch m_models and m_volumes.
    m_paths->setStrings(dataRoots());
    m_projects->setStrings(Tools_Qt::toStringList(VelmoraAppData::gravityProject_list(rootOf(m_paths))));
    handleProjectList();
    stretchColumns(m_layout, {0, 10, 0});
}

void GravitySelectionWidget::reloadProjects()
{
    m_projects->setStrings(Tools_Qt::toStringList(VelmoraAppData::gravityProject_list(rootOf(m_paths))));
    handleProjectList();
}

void GravitySelectionWidget::handleProjectList()
{
    // Reset before the count is checked, so an empty list doesn't leave the previous project in
    // these two fields.
    m_projectName.clear();
    m_projectPath = RootPath();
    if (m_projects->count() == 0) return;
    m_projectName = textOf(m_projects);
    m_projectPath = VelmoraAppData::gravityProject_path_get(rootOf(m_paths), m_projectName);
    reloadModels();
}

// Rebuilds the model list from the project's "Models" folder. The model name and path are reset
// first, so each way out leaves either a fresh choice or none.
void GravitySelectionWidget::reloadModels()
{
    m_models->clear();
    m_modelName.clear();
    m_modelPath = RootPath();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath& project = m_projectPath;
    const RootPath models = project.child("Models");
    if (!project.valid() || !fs.dir_exists(project) || !fs.dir_exists(models)) {
        // Still needed when there are no models: with m_modelPath reset, this call empties the
        // volume list of the earlier project.
        reloadVolumes();
        return;
    }
    std::vector<std::string> names, listed;
    fs.dir_list(models, names);
    // A folder counts as a model only if it holds "options.data". With Models/A/options.data
    // present and Models/B empty, only A is listed.
    for (const auto& n : names)
        if (fs.file_exists(models.child(n, "options.data"))) listed.push_back(n);
    // Sorted here so the list doesn't depend on the order the file system returns. The comparison
    // is by character code, so "B" comes before "a".
    std::sort(listed.begin(), listed.end());
    m_models->setStrings(Tools_Qt::toStringList(listed));
    handleModelList();
}

// Runs the volume reload in both cases; without a model the path stays empty and the reload just
// clears the list.
void GravitySelectionWidget::handleModelList()
{
    m_modelName.clear();
    m_modelPath = RootPath();
    if (m_models->count() > 0) {
        m_modelName = textOf(m_models);
        m_modelPath = m_projectPath.child("Models", m_modelName);
    }
    reloadVolumes();
}

void GravitySelectionWidget::reloadVolumes()
{
    std::cout << "GravitySelectionWidget::reloadVolumes() m_modelPath " << m_modelPath.text() << std::endl;
    // Cleared before the early returns below, so the volumes of another model can't remain when
    // this one has no "Volumes" folder.
    m_volumes->clear();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath& model = m_modelPath;
    if (!model.valid() || !fs.dir_exists(model)) return;
    const RootPath volumes = model.child("Volumes");
    if (!fs.dir_exists(volumes)) return;
    std::cout << "GravitySelectionWidget::reloadVolumes() volPath " << volumes.text() << std::endl;
    std::vector<std::string> names;
    fs.file_list(volumes, "", names);
    std::sort(names.begin(), names.end());
    m_volumes->setStrings(Tools_Qt::toStringList(names));
    for (const auto& n : names) std::cout << "GravitySelectionWidget::reloadVolumes() v " << n << std::endl;
}

void GravitySelectionWidget::handleVolumeList() { Q_EMIT selectionChanged(); }

// Makes a new GravityProject on each call, so two calls don't share an object; keep the pointer if
// the same one is needed again. The name is read afresh from the list.
std::shared_ptr<GravityProject> GravitySelectionWidget::project()
{
    if (!m_projectPath.valid() || !VelmoraFileSystem::instance().dir_exists(m_projectPath))
        return nullptr;
    m_projectName = textOf(m_projects);
    return std::make_shared<GravityProject>(rootOf(m_paths), m_projectName);
}

// ============================================================================
// UpholeSelectionWidget
// ============================================================================

UpholeSelectionWidget::UpholeSelectionWidget(const QString& title) : GridLayoutGroupBox(title, 3, 3)
{
    m_paths = addLabeledComboStringList(QStringLiteral("VelmoraPath"), 0, this, SLOT(handleVelmoraPathCombo()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload velmora path list"), 0, 2, this,
                  SLOT(reloadVelmoraPathList()));
    m_surveys = addLabeledComboStringList(QStringLiteral("Uphole survey"), 1, this, SLOT(handleUpholeCombo()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload uphole list"), 1, 2, this, SLOT(reloadUpholeList()));
    addToolButton(QIcon(QStringLiteral(":Images/1.png")), QStringLiteral("Create new uphole survey"), 1, 3, this,
                  SLOT(newUpholeSurvey()));
    m_row = 2;
    // Four columns here, because the create button sits in column 3 of the survey row.
    stretchColumns(m_layout, {0, 10, 0, 0});
    m_paths->setStrings(dataRoots());
    reloadUpholeList();
}

void UpholeSelectionWidget::handleVelmoraPathCombo() { reloadUpholeList(); }

void UpholeSelectionWidget::handleUpholeCombo() { Q_EMIT upholeChanged(); }

void UpholeSelectionWidget::reloadVelmoraPathList()
{
    m_paths->setStrings(dataRoots());
    reloadUpholeList();
}

void UpholeSelectionWidget::reloadUpholeList()
{
    m_surveys->setStrings(Tools_Qt::toStringList(VelmoraAppData::uphole_list(rootOf(m_paths))));
    // Sent even if the root has no surveys, so receivers must be ready for an empty list.
    Q_EMIT upholeChanged();
}

bool UpholeSelectionWidget::createUpholeSurvey(const DataRoot& root, const QString& name)
{
    // A name of one character, such as "A", is dropped without a message; "A1" goes on to the
    // folder name check below.
    if (name.size() <= 1 || !root.valid()) return false;
    // The name becomes a folder under the data root.
    if (!path_name_valid(name.toStdString())) {
        AskUser::instance().message(this, QStringLiteral("Cannot create uphole survey"),
                                    Tools_Qt::nameRefusal(QStringLiteral("Survey name"), name.toStdString()));
        return false;
    }
    { UpholeSurvey survey(root, name.toStdString()); }
    // The survey object above lives in its own block and is already destroyed here, so all it does
    // on construction and destruction comes before the folder is listed again.
    reloadUpholeList();
    // reloadUpholeList() has already sent this signal, so receivers must cope with repeats for one
    // creation.
    Q_EMIT upholeChanged();
    return true;
}

void UpholeSelectionWidget::newUpholeSurvey()
{
    auto* panel = new GridLayoutWidget(3, 3);
    // The dialog has its own root list, so the new survey's root is chosen independently of the
    // one selected in this panel.
    ComboStringList* roots = panel->addLabeledComboStringListFrom(QStringLiteral("VelmoraData path"), 0, dataRoots());
    QLineEdit* name = panel->addLabeledLineEdit(QStringLiteral("New uphole survey name"), QString(), 1);
    // The names `createUpholeSurvey` ignores are refused on OK, and the
    // dialog stays open with what was typed.
    checkNewNameOnAccept(name, QStringLiteral("New uphole survey name"), [](const QString& n) { return n.size() > 1; });
    WidgetDialog dialog(this, QStringLiteral("Create new uphole survey"), panel);
    dialog.exec();
    // The fields are read while the dialog is still in scope. The result can be ignored because
    // createUpholeSurvey() shows its own message for a name it refuses.
    if (dialog.m_accepted) createUpholeSurvey(rootOf(roots), name->text());
}

}  // namespace Tarnwick
