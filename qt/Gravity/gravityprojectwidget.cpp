/*
 * Builds the main window of a gravity project: lists of imported tables, binnings and models on
 * the left, tabs of data views on the right. The slots follow one pattern: check what is needed,
 * ask in a dialog, check the answer, then let the shared GravityProject do the work. The lists are
 * copies of the project's names and are refilled by the reload slots, either directly or through
 * the project's change signals. Opening a model creates a separate top-level window that shares
 * the same project object.
 */
#include "qt/Gravity/gravityprojectwidget.h"

#include "data/Gravity/gravity.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Gravity/gravitymodelwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/projectselectors.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include "qt/Gravity/gravitybingridwidget.h"
#include "qt/Gravity/gravityimportwidget.h"
#include "qt/Gravity/newgravitymodelwidget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

void refill(QListWidget* list, const std::vector<std::string>& items)
{
    // Clearing the list also drops its current item, so after a reload a model has to be picked
    // again before model_open does anything.
    list->clear();
    list->addItems(Tools_Qt::toStringList(items));
}

// A page of the left panel: a row of buttons above a list.
BoxLayoutWidget* page(QTabWidget* tabs, const QString& title)
{
    auto* p = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    tabs->addTab(p, title);
    return p;
}

}  // namespace

// Gives a model window the keyboard focus and makes it the active window as soon as the pointer
// enters it, without a click. The base class still gets the event afterwards.
void GravityProjectWidget::TopWindow::enterEvent(QEnterEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    activateWindow();
    QMainWindow::enterEvent(event);
}

GravityProjectWidget::GravityProjectWidget(const std::shared_ptr<GravityProject>& project)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_project(project)
{
    setObjectName("GravityProjectWidget");
    m_splitter = new QSplitter(Qt::Horizontal);
    addWidget(m_splitter, 10);

    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* merge = left->addGridLayoutWidget(0, 3, 3);
    label_setText_blue(merge->addLabeledValue("", "", 0), "NOTE - Velmora merge is optional");
    merge->addPushButton("Select Velmora merge", 1, 1, this, SLOT(select_merge()));
    m_lblMergePath = merge->addLabeledValue("Velmora merge path", "", 2);
    m_lblMergeName = merge->addLabeledValue("Velmora merge name", "", 3);
    // The signal for a merge change is not connected yet, so a merge the project already has must
    // be shown by hand. The call has to follow the creation of both labels, which handle_merge
    // writes to.
    if (m_project->m_merge) handle_merge();
    left->addSpacing(20);

    auto* data = new QTabWidget;
    left->addWidget(data, 10);
    BoxLayoutWidget* imported = page(data, "Imported ASCII");
    auto* row = imported->addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton("Reload", 0, this, SLOT(raw_reload()));
    row->addPushButton("Import", 0, this, SLOT(raw_import()));
    row->addStretch(10);
    row->addPushButton("Generate", 0, this, SLOT(raw_generate()));
    m_importedList = new QListWidget;
    imported->addWidget(m_importedList, 10);
    BoxLayoutWidget* binned = page(data, "Binned ASCII");
    label_setText_blue(binned->addColorLabel("", 0), "Generated from imported ascii data");
    row = binned->addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton("Reload", 0, this, SLOT(bin_reload()));
    row->addPushButton("Add", 0, this, SLOT(bin_add()));
    row->addStretch(10);
    m_binningsList = new QListWidget;
    binned->addWidget(m_binningsList, 10);
    left->addSpacing(20);

    auto* modelTabs = new QTabWidget;
    left->addWidget(modelTabs, 10);
    BoxLayoutWidget* models = page(modelTabs, "Models");
    row = models->addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton("Reload", 0, this, SLOT(model_reload()));
    row->addPushButton("New model", 0, this, SLOT(model_new()));
    row->addPushButton("Open", 0, this, SLOT(model_open()));
    row->addStretch(10);
    m_modelsList = new QListWidget;
    models->addWidget(m_modelsList, 10);
    Tools_Qt::adjustFontSize(left, -1, true);

    m_viewTabs = new QTabWidget;
    // Adds its pages to m_viewTabs, which must therefore have been created just before.
    addViews();
    m_splitter->addWidget(left);
    m_splitter->addWidget(m_viewTabs);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 10);

    // The lists are filled once directly, since the connections below only report later changes.
    // The models have no such signal here: their list changes on its button and after model_new.
    raw_reload();
    bin_reload();
    model_reload();
    connect(m_project.get(), &GravityProject::merge_changed, this, &GravityProjectWidget::handle_merge);
    connect(m_project.get(), &GravityProject::ascii_changed, this, &GravityProjectWidget::raw_reload);
    connect(m_project.get(), &GravityProject::bin_changed, this, &GravityProjectWidget::bin_reload);
    // Emits the project's own signal to bring everything already connected to it up to date, now
    // that the views exist. For this widget it means that raw_reload runs a second time, which
    // just refills the list.
    Q_EMIT m_project->ascii_changed();
}

GravityProjectWidget::~GravityProjectWidget() = default;

void GravityProjectWidget::addViews()
{
    // Four views a tab: (row 0, column 0), (row 1, column 0), (row 0,
    // column 1), (row 1, column 1); the grid takes cells as (column, row).
    const auto fourOf = [this](auto make) {
        auto* grid = new RegularGridWidget(2, 2);
        const int places[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        // make is called once per cell because a widget can sit in only one place. Each kind of
        // view is therefore built five times, once for its single tab and four times for the 2x2
        // tab, all on the same project.
        for (const auto& place : places) grid->setWidget(make(), place[0], place[1]);
        return grid;
    };
    const auto importView = [this] { return new GravityImportWidget(m_project); };
    const auto binView = [this] { return new GravityBinGridWidget(m_project); };
    m_viewTabs->addTab(importView(), "ASCII");
    m_viewTabs->addTab(fourOf(importView), "ASCII (2x2)");
    m_viewTabs->addTab(binView(), "Binned");
    m_viewTabs->addTab(fourOf(binView), "Binned (2x2)");
}

// ---- merge ---------------------------------------------------------------------------

void GravityProjectWidget::select_merge()
{
    auto* panel = new MergeSelectionWidget();
    if (const auto merge = m_project->m_merge) {
        // Preselects the current merge. The panel's own reaction is held back while the path is
        // set, then reloadProjects is called by hand so that the list belongs to that path before
        // the name is looked up in it. Selecting the name first would search the wrong list.
        panel->m_blocking = true;
        panel->m_paths->selectText(QString::fromStdString(merge->projectPath()));
        panel->reloadProjects();
        panel->m_projects->selectText(QString::fromStdString(merge->mergeName()));
        panel->m_blocking = false;
    }
    WidgetDialog dialog(this, "Select Velmora merge", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const QString name = panel->m_projects->currentText();
    // An empty name ends the action without a message, while a name that cannot be used as a path
    // is reported by pathNameAccepted.
    if (name.isEmpty() || !Tools_Qt::pathNameAccepted(this, "Velmora merge name", name)) return;
    // The labels are not written here. They follow the project's merge_changed signal through
    // handle_merge, so they also stay right when the merge is changed elsewhere.
    userSaveLanded(this, m_project->m_descriptionPath,
                   m_project->merge_select(panel->m_paths->currentText().toStdString(), name.toStdString()));
}

void GravityProjectWidget::handle_merge()
{
    if (const auto merge = m_project->m_merge) {
        // Names and paths are escaped because a label may read its text as HTML; an ampersand or a
        // less-than sign in a folder name then shows up as it is.
        label_setText_black(m_lblMergeName, QString::fromStdString(merge->mergeName()).toHtmlEscaped());
        label_setText_black(m_lblMergePath, QString::fromStdString(merge->projectPath()).toHtmlEscaped());
        return;
    }
    m_lblMergeName->clear();
    m_lblMergePath->clear();
}

// ---- models ----------------------------------------------------------------------------

void GravityProjectWidget::model_new()
{
    // Keeps its own reference, so that the merge the user is asked about is the very one given to
    // the panel, even if the project's selection should change meanwhile.
    const auto merge = m_project->m_merge;
    // Without a merge the question is skipped and the panel is built without one. The answer
    // decides which constructor is used, as the boundary comes from the merge in one case only.
    const bool useMerge =
        merge && AskUser::instance().question(this, "", "Use selected Velmora merge to define boundary?");
    std::cout << "use_merge_boundary " << (useMerge ? 1 : 0) << std::endl;
    auto* panel = useMerge ? new NewGravityModelWidget(m_project, merge, true) : new NewGravityModelWidget(m_project, true);
    WidgetDialog dialog(this, "New gravity model", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    std::cout << "new create model... " << (useMerge ? 1 : 0) << std::endl;
    // The panel holds the entered values and creates the model itself. This must happen while the
    // dialog is still in scope, and the list is refilled afterwards to show the new name.
    panel->createNewModel();
    model_reload();
}

void GravityProjectWidget::model_reload()
{
    refill(m_modelsList, m_project->model_list());
}

void GravityProjectWidget::model_open()
{
    // Nothing happens if the list is empty or no item is current, as is the case right after a
    // reload.
    if (m_modelsList->count() < 1 || !m_modelsList->currentItem()) return;
    const QString name = m_modelsList->currentItem()->text();
    if (name.isEmpty() || !Tools_Qt::pathNameAccepted(this, "Gravity model", name)) return;
    // The view opens the model itself, through the shared project. Each press builds a new view
    // and window, also for a model that is already on screen.
    auto* view = new GravityModelWidget(m_project, name.toStdString());
    view->setMinimumHeight(600);
    view->setMinimumWidth(600);
    auto* window = new TopWindow();
    // The window is created without a parent and no pointer to it is kept, so this attribute is
    // what frees it. As the central widget, the view belongs to the window and is deleted with it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setStyleSheet("QSplitter::handle{background: teal;}");
    window->setCentralWidget(view);
    window->setWindowTitle(QString::fromStdString(m_project->m_name) + " - " + name);
    Tools_Qt::showOver(window, this);
}

// ---- imported tables -------------------------------------------------------------------

void GravityProjectWidget::raw_import()
{
    const QString folder = Tools_Path::getPath("Top level path");
    // Covers a cancelled choice, which leaves the text empty, and paths of one or two characters:
    // "C:" is ignored, "C:/" is accepted.
    if (folder.size() <= 2) return;
    userSaveLanded(this, m_project->m_folder,
                   m_project->scanXYZ(VelmoraAppData::root_path_of(folder.toStdString()), "dat", ""));
    raw_reload();
}

void GravityProjectWidget::raw_generate()
{
    const auto merge = m_project->m_merge;
    // Both requirements are tested before the dialog is built: the values come from the merge and
    // the coordinates from an imported table, so without either there would be nothing to choose
    // from.
    if (!merge) {
        AskUser::instance().critical(this, "Cannot perform operation", "Velmora merge not selected/valid");
        return;
    }
    const std::vector<std::string> imported = m_project->imported_list();
    if (imported.empty()) {
        AskUser::instance().critical(this, "Cannot perform operation", "ASCII must be imported first");
        return;
    }
    auto* panel = new GridLayoutWidget(3, 3);
    ComboStringList* column = panel->addLabeledComboStringList("Merge geometry column  ", 0);
    // Offers only columns that the station table and the shot table share, so the chosen column
    // can be read from both.
    column->setStrings(Tools_Qt::toStringList(Table::column_names_common(merge->station_table(), merge->shot_table())));
    column->selectText("Elevation");
    QLineEdit* name = panel->addLabeledLineEdit("Name of new field", "velmora_elevation", 1);
    panel->addLabel("Use coordinates from the template field", 2, 1);
    ComboStringList* templ = panel->addLabeledComboStringList("Existing template field  ", 3);
    templ->setStrings(Tools_Qt::toStringList(imported));
    checkPathNameOnAccept(name, "Name of new field");
    WidgetDialog dialog(this, "Generate new field using Merge data", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The new name was already tested on OK, and is tested again here together with the template
    // name, which has no check in the dialog. Nothing is generated unless both can be used as path
    // names.
    if (!Tools_Qt::pathNameAccepted(this, "Name of new field", name->text())) return;
    if (!Tools_Qt::pathNameAccepted(this, "Existing template field", templ->currentText())) return;
    // Unlike raw_import, this does not refill the list itself; the list follows ascii_changed or
    // the Reload button.
    userSaveLanded(this, m_project->m_folder,
                   m_project->generate(column->currentText().toStdString(), name->text().toStdString(),
                                       templ->currentText().toStdString()));
}

void GravityProjectWidget::raw_reload()
{
    refill(m_importedList, m_project->imported_list());
}

// ---- binnings ----------------------------------------------------------------------------

void GravityProjectWidget::bin_reload()
{
    refill(m_binningsList, m_project->binnedData_names());
}

void GravityProjectWidget::bin_add()
{
    auto* panel = new GridLayoutWidget(3, 3);
    QLineEdit* name = panel->addLabeledLineEdit("New binning name", "", 0);
    QLineEdit* size = panel->addLabeledLineEdit("Bin size", "100", 1);
    // A refused name is said on OK, and the dialog stays open with it.
    const auto longEnough = [](const QString& text) { return text.toUtf8().size() >= 2; };
    // The minimum of two counts UTF-8 bytes, not characters: "a" is refused and "ab" accepted, and
    // so is a single accented letter, which takes two bytes.
    checkNewNameOnAccept(name, "New binning name", longEnough);
    WidgetDialog dialog(this, "Create new binning", panel, true);
    checkNumberOnAccept(size, QStringLiteral("Bin size"), 1, 10000);
    dialog.exec();
    if (!dialog.m_accepted || !longEnough(name->text())) return;
    if (!Tools_Qt::pathNameAccepted(this, "New binning name", name->text())) return;
    // Read only after the dialog was accepted, when the size has passed its check against 1 to
    // 10000.
    const double binSize = acceptedNumber(size);
    m_project->binnedData_Add(name->text().toStdString(), binSize);
    bin_reload();
}

}  // namespace Tarnwick
