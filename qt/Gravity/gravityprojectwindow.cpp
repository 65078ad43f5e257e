/*
 * Lets the user pick, create and open gravity projects, each found by a data root plus a name. In
 * the selector widgets the upper choice fills the list below it: a root gives projects, a project
 * gives imported files. The main window's menu slots run a dialog, build a GravityProject from the
 * answers and, only if it is valid, show it in a new tab; a new project must also have its
 * description saved first.
 */
#include "qt/Gravity/gravityprojectwindow.h"

#include "data/Gravity/gravity.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Gravity/gravityprojectwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Tarnwick {

// ---- GravityWidget_SelectProject -------------------------------------------------------

GravityWidget_SelectProject::GravityWidget_SelectProject() : GridLayoutWidget(3, 3)
{
    m_comboPath = addLabeledComboStringList("Select VelmoraData path", 0, this, SLOT(handle_path()));
    m_comboProject = addLabeledComboStringList("Select project", 1);
    // handle_path() fills m_comboProject, so both combos exist before the paths are set. The
    // direct call afterwards lists the projects of the root shown at the start.
    m_comboPath->setStrings(Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()));
    handle_path();
}

void GravityWidget_SelectProject::handle_path()
{
    m_comboProject->setStrings(
        Tools_Qt::toStringList(VelmoraAppData::gravityProject_list(VelmoraAppData::data_root(m_comboPath->currentText().toStdString()))));
}

// ---- GravityWidget_SelectAscii -------------------------------------------------------------

GravityWidget_SelectAscii::GravityWidget_SelectAscii()
    : GridLayoutGroupBox("Select ASCII file from gravity project", 3, 3)
{
    // Holds back selectionChanged() during the first fill, since handleProject() and handleAscii()
    // emit only while this is 0.
    m_loading = 1;
    m_comboProject = addLabeledComboStringList("Gravity project", 0, this, SLOT(handleProject()));
    m_comboAscii = addLabeledComboStringList("ASCII file", 1, this, SLOT(handleAscii()));
    addPushButton("Reload", 2, 1, this, SLOT(reload()));
    reload();
    m_loading = 0;
}

// Reads the project folder names from disk again, then calls handleProject() so that the file list
// matches the project now shown; with no project left the file list ends up empty.
void GravityWidget_SelectAscii::reload()
{
    m_comboProject->clear();
    std::vector<std::string> names;
    const RootPath projects = VelmoraAppData::gravityProjects_path_get(VelmoraAppData::instance().velmoraPath());
    VelmoraFileSystem::instance().dir_list(projects, names);
    m_comboProject->setStrings(Tools_Qt::toStringList(names));
    handleProject();
}

// Lists the files in the project's Imported folder. The old list is cleared first, so an early
// return leaves it empty; this method emits its signal only after the new list is in place.
void GravityWidget_SelectAscii::handleProject()
{
    m_comboAscii->clear();
    if (m_comboProject->count() < 1) return;
    const QString name = m_comboProject->currentText();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!Tools_Qt::pathNameAccepted(this, "Gravity project", name)) return;
    const RootPath project =
        VelmoraAppData::gravityProject_path(VelmoraAppData::instance().velmoraPath(), name.toStdString());
    if (!fs.dir_exists(project)) return;
    std::vector<std::string> files;
    fs.file_list(project.child("Imported"), "", files);
    m_comboAscii->setStrings(Tools_Qt::toStringList(files));
    if (!m_loading) Q_EMIT selectionChanged();
}

void GravityWidget_SelectAscii::handleAscii()
{
    if (!m_loading) Q_EMIT selectionChanged();
}

// ---- GravityProjectWindow ----------------------------------------------------------------

GravityProjectWindow::GravityProjectWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("GravityProjectWindow");
    setWindowTitle("Gravity projects");
    m_tabs = new QTabWidget;
    setCentralWidget(m_tabs);
    QMenu* menu = menuBar()->addMenu("Project");
    Tools_Qt::addAction(menu, "New project...", this, SLOT(new_project()));
    Tools_Qt::addAction(menu, "Open project...", this, SLOT(open_project()));
    resize(1200, 800);
}

// Builds the panel, runs it in a dialog and writes to chosen only when it returns true; after
// false the caller's value is unchanged.
bool askNewGravityProject(QWidget* parent, NewGravityProject& chosen)
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* name = grid->addLabeledLineEdit("Project name", "", 0);
    QComboBox* units = grid->addLabeledComboBox("Project units", 1);
    units->addItems({"Feet", "Meters"});
    units->setCurrentIndex(0);
    const QString rootField = QStringLiteral("Select a VelmoraData directory");
    panel->addLabel(rootField, 0, Qt::AlignCenter);
    auto* roots = new QListWidget;
    roots->setMinimumHeight(60);
    roots->setSelectionMode(QAbstractItemView::SingleSelection);
    // A root whose data folder does not exist is left out: with A and B configured and only A on
    // disk, A alone is listed and already selected.
    for (const auto& root : VelmoraAppData::instance().pathList_get())
        if (VelmoraFileSystem::instance().dir_exists(VelmoraAppData::data_root(root).path()))
            roots->addItem(QString::fromStdString(root));
    // The only root is the one chosen; of several, the user chooses.
    roots->setCurrentRow(roots->count() == 1 ? 0 : -1);
    panel->addWidget(roots, 10);
    checkPathNameOnAccept(name, "Project name");
    // The refusal finds its place by the label text, so rootField serves both the label and this
    // check.
    new DialogAcceptCheck(roots, [roots, rootField](QWidget* dialog) {
        if (roots->currentItem()) return true;
        return refuseField(dialog, rootField,
                           roots->count() == 0
                               ? QStringLiteral("No data root is there to hold the project: add one first.")
                               : QStringLiteral("Choose the data root that is to hold the project."));
    });
    WidgetDialog dialog(parent, "Create new gravity project", panel, true);
    dialog.exec();
    // The selection is tested again because currentItem() is dereferenced just below and is null
    // when no row is current.
    if (!dialog.m_accepted || !roots->currentItem()) return false;
    chosen = {roots->currentItem()->text().toStdString(), name->text().toStdString(),
              units->currentText().toStdString()};
    return true;
}

void GravityProjectWindow::new_project()
{
    NewGravityProject chosen;
    if (!askNewGravityProject(this, chosen)) return;
    auto project = std::make_shared<GravityProject>(VelmoraAppData::data_root(chosen.root), chosen.name);
    if (!project->valid()) return;
    // The units go into the description before it is saved, and the tab is added only once that
    // save has landed, so a failed save opens no tab.
    project->m_description->value_set("Units", chosen.units);
    if (!userSaveLanded(this, project->m_descriptionPath, project->description_save())) return;
    m_tabs->addTab(new GravityProjectWidget(project), QString::fromStdString(chosen.name));
}

void GravityProjectWindow::open_project()
{
    auto* panel = new GravityWidget_SelectProject();
    WidgetDialog dialog(this, "Open gravity project", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const QString name = panel->m_comboProject->currentText();
    // With no project to choose the text is empty; that ends the call before the name check is
    // reached.
    if (name.isEmpty() || !Tools_Qt::pathNameAccepted(this, "Project name", name)) return;
    auto project = std::make_shared<GravityProject>(VelmoraAppData::data_root(panel->m_comboPath->currentText().toStdString()),
                                                    name.toStdString());
    if (!project->valid()) return;
    m_tabs->addTab(new GravityProjectWidget(project), name);
}

}  // namespace Tarnwick
