#include "qt/MergeManager/tabbedwindow.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/AANS/aans_newmodelwidget.h"
#include "qt/Cardovane/cardovaneprojectselectwidget.h"
#include "qt/DelayTime/newdtmodelwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/VNS/newvnsmodelwidget.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iostream>

// The model menus of the merge manager window and the creation, import and
// choice of models and velocity versions.

namespace Tarnwick {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Takes every entry out of the menu. The actions and sub-menus go later, so
// that an entry whose slot rebuilds the menus outlives its own signal.
void menu_empty(QMenu* menu)
{
    if (!menu) return;
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        if (QMenu* sub = action->menu()) sub->deleteLater();
        if (action->parent() == menu) action->deleteLater();
    }
}

// An entry whose slot the window may not have yet (another area's); then it
// is shown without an effect.
QAction* addEntry(QMenu* menu, const char* text, QObject* receiver, const char* slot)
{
    QAction* action = menu->addAction(QString::fromLatin1(text));
    const QByteArray signature = QMetaObject::normalizedSignature(slot + 1);
    if (receiver->metaObject()->indexOfSlot(signature.constData()) >= 0)
        QObject::connect(action, SIGNAL(triggered()), receiver, slot);
    return action;
}

void addModels(QMenu* menu, const std::vector<std::string>& names, QObject* receiver, const char* slot)
{
    for (const std::string& name : names) {
        QAction* action = menu->addAction(qs(name));
        QObject::connect(action, SIGNAL(triggered()), receiver, slot);
    }
}

// The sub-folder names of a folder, in byte order; links, and names no path
// below the root can hold, are not listed.
std::vector<std::string> subFolders(const RootPath& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> listed, names;
    fs.dir_list(folder, listed);
    for (std::string& name : listed)
        if (path_name_stored(name) && !fs.link_at(folder.child(name))) names.push_back(std::move(name));
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<DataStore> recordOf(const char* key, const std::string& value)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(key, value);
    return record;
}

bool exec(WidgetDialog& dialog)
{
    dialog.exec();
    return dialog.m_accepted;
}

}  // namespace

// ---- menus -----------------------------------------------------------------------------------

void TabbedWindow::reload_menus()
{
    for (QMenu* menu : {m_menuSWI, m_menuVNS, m_menuAANS, m_menuDelayTime, m_menuVelocity, m_menuStacks})
        menu_empty(menu);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath folder = m_merge->m_mergeFolder;

    if (m_menuSWI) {
        addEntry(m_menuSWI, "Create new surface wave inversion model - shot gathers", this, SLOT(swi_new_model()));
        addEntry(m_menuSWI, "Create new surface wave inversion model - CMP gathers", this, SLOT(swi_new_model_cmp()));
        addEntry(m_menuSWI, "Reload list of models", this, SLOT(reload_menus()));
        m_menuSWI->addSeparator();
        addModels(m_menuSWI, m_merge->swi_list(), this, SLOT(swi_handle_action()));
    }

    addEntry(m_menuVNS, "Create new VNS tomography model", this, SLOT(vns_new_model()));
    addEntry(m_menuVNS, "Create new VNS tomography model - Cardovane import", this, SLOT(vns_new_model_cardovane()));
    addEntry(m_menuVNS, "Select existing VNS tomography model", this, SLOT(vns_existing_model()));
    addEntry(m_menuVNS, "Reload list of models", this, SLOT(reload_menus()));
    m_menuVNS->addSeparator();
    if (fs.dir_exists(folder.child("VNS"))) addModels(m_menuVNS, m_merge->vns_list(), this, SLOT(vns_handle_action()));

    addEntry(m_menuAANS, "Create new AANS tomography model", this, SLOT(aans_new_model()));
    addEntry(m_menuAANS, "Select existing AANS tomography model", this, SLOT(aans_existing_model()));
    addEntry(m_menuAANS, "Reload list of models", this, SLOT(reload_menus()));
    m_menuAANS->addSeparator();
    if (fs.dir_exists(folder.child("AANS")))
        addModels(m_menuAANS, m_merge->aans_list(), this, SLOT(aans_handle_action()));

    addEntry(m_menuDelayTime, "Create new delay time solution model", this, SLOT(dt_new_model()));
    addEntry(m_menuDelayTime, "Select existing delay time solution model", this, SLOT(dt_existing_model()));
    addEntry(m_menuDelayTime, "Reload list of models", this, SLOT(reload_menus()));
    m_menuDelayTime->addSeparator();
    // New sub-menus every time: the emptied ones are still children until
    // they are deleted.
    QMenu* open = m_menuDelayTime->addMenu(QStringLiteral("Open model"));
    QMenu* remove = m_menuDelayTime->addMenu(QStringLiteral("Delete model"));
    const std::vector<std::string> delayTimes = m_merge->delayTime_list();
    addModels(open, delayTimes, this, SLOT(dt_handle_action()));
    addModels(remove, delayTimes, this, SLOT(dt_handle_kill()));

    if (m_menuVelocity) {
        addEntry(m_menuVelocity, "Create new stacking velocity", this, SLOT(vel_new()));
        addEntry(m_menuVelocity, "Reload list of velocity fields", this, SLOT(reload_menus()));
        m_menuVelocity->addSeparator();
        addModels(m_menuVelocity, m_merge->velocity_list(), this, SLOT(vel_handle_action()));
    }

    if (m_menuStacks) {
        addEntry(m_menuStacks, "Generate stack volumes of all statics fields", this, SLOT(generate_stack_volumes()));
        m_menuStacks->addSeparator();
        addEntry(m_menuStacks, "Create collection of 2D profiles using imported grid", this,
                 SLOT(profiles_new_import_grid()));
        addEntry(m_menuStacks, "Create collection of 2D profiles using project grid", this, SLOT(profiles_new()));
        addEntry(m_menuStacks, "Create empty collection of 2D profiles", this, SLOT(profiles_new_empty()));
        addEntry(m_menuStacks, "Reload list of profiles", this, SLOT(reload_menus()));
        m_menuStacks->addSeparator();
        if (fs.dir_exists(folder.child("ProfileCollections")))
            addModels(m_menuStacks, subFolders(folder.child("ProfileCollections")), this,
                      SLOT(profile_handle_action()));
    }
}

// ---- open slots -----------------------------------------------------------------------------

namespace {

// The model name carried by the action that sent the signal; false when the
// sender is not a menu action.
bool senderName(QObject* sender, std::string& name)
{
    auto* action = qobject_cast<QAction*>(sender);
    if (!action) return false;
    name = action->text().toStdString();
    return true;
}

}  // namespace

void TabbedWindow::dt_handle_action()
{
    std::string name;
    if (senderName(sender(), name)) add_delaytime(recordOf("ModelName_DelayTime", name));
}

void TabbedWindow::vns_handle_action()
{
    std::string name;
    if (senderName(sender(), name)) add_vns(recordOf("ModelName_VNS", name));
}

void TabbedWindow::aans_handle_action()
{
    std::string name;
    if (senderName(sender(), name)) add_aans(recordOf("ModelName_AANS", name));
}

void TabbedWindow::vel_handle_action()
{
    std::string name;
    if (senderName(sender(), name)) add_velocity(recordOf("VelocityVersionName", name));
}

void TabbedWindow::profile_handle_action()
{
    std::string name;
    if (senderName(sender(), name)) add_profile(recordOf("ProfileCollectionName", name));
}

void TabbedWindow::swi_handle_action()
{
    std::string name;
    if (!senderName(sender(), name)) return;
    auto record = recordOf("ModelName_SWI", name);
    record->value_set("Merge_Name", m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    Tools_Qt::launchTool("LCSWIMainWindow", record);
}

void TabbedWindow::dt_handle_kill()
{
    std::string name;
    if (!senderName(sender(), name)) return;
    if (!AskUser::instance().question(this, QStringLiteral("Action cannot be undone"),
                                      QStringLiteral("OK to delete model ") + qs(name)))
        return;
    remove_tabs_titled(QStringLiteral("DelayTime - ") + qs(name));
    m_merge->delayTime_remove(name);
    reload_menus();
}

void TabbedWindow::aans_handle_kill() {}

void TabbedWindow::vns_handle_kill() {}

// ---- new models ------------------------------------------------------------------------------

namespace {

using ModelExists = bool (Program_Merge::*)(const std::string&);

// Why the panel's model cannot be made under the name typed: "Model name not
// valid: " and why (shorter than `minimumLength` as typed, shorter than 2
// without blanks and dashes, or not one folder name), "Model already exists";
// empty when it can.
template <class Panel>
QString newModelRefusal(Program_Merge& merge, const Panel& panel, int minimumLength, ModelExists exists)
{
    const std::string name = panel.modelName();
    if (static_cast<int>(panel.m_leName->text().size()) < minimumLength)
        return QStringLiteral("Model name not valid: Names must be at least %1 characters long (this one has %2)")
            .arg(minimumLength)
            .arg(panel.m_leName->text().size());
    if (const QString why = Tools_Qt::nameRefusal(QStringLiteral("Model name"), name, 2); !why.isEmpty()) return why;
    if ((merge.*exists)(name)) return QStringLiteral("Model already exists");
    return QString();
}

// A check that says `refusal`'s answer under `title` and passes when it is empty.
DialogAcceptCheck::Check refusalCheck(const QString& title, std::function<QString()> refusal)
{
    return [title, refusal](QWidget* parent) {
        const QString why = refusal();
        if (why.isEmpty()) return true;
        AskUser::instance().critical(parent, title, why);
        return false;
    };
}

// The creation steps shared by the three kinds; `minimumLength` 2 refuses
// shorter names as typed (delay time), 0 passes them on. A refused name is
// said on OK and the form stays open with everything typed in it; so does a
// model that could not be made (the panel has said why once and left no
// half model), and only a model made whole is opened.
template <class Panel>
void newModel(TabbedWindow& window, Panel* panel, const char* title, int panelWidth, bool large, int minimumLength,
              ModelExists exists, const char* key, bool (TabbedWindow::*open)(std::shared_ptr<DataStore>),
              const char* trace)
{
    panel->setMinimumWidth(panelWidth);
    Program_Merge& merge = *window.merge();
    const DialogAcceptCheck::Check nameCheck =
        refusalCheck(QStringLiteral("Cannot create new model"),
                     [&merge, panel, minimumLength, exists] {
                         return newModelRefusal(merge, *panel, minimumLength, exists);
                     });
    new DialogAcceptCheck(panel, nameCheck);
    // A large dialog is kept within the screen by its minimum size.
    WidgetDialog dialog(&window, QString::fromLatin1(title), panel, large ? 1000 : 0, large ? 800 : 0);
    // The model is made on OK, after every check of the form (the dialog's
    // own check comes after those of the panel inside it).
    std::string name;
    new DialogAcceptCheck(&dialog, [&window, panel, trace, &name](QWidget*) {
        window.setCursor(Qt::WaitCursor);
        if (trace) std::cout << trace << " 1" << std::endl;
        const bool created = panel->createNewModel();
        if (trace) std::cout << trace << " 2" << std::endl;
        window.setCursor(Qt::ArrowCursor);
        if (created) name = panel->modelName();
        return created;
    });
    const bool created = exec(dialog);
    window.reload_menus();
    if (created && !name.empty()) (window.*open)(recordOf(key, name));
}

}  // namespace

void TabbedWindow::dt_new_model()
{
    newModel(*this, new NewDTModelWidget(m_merge), "Create new delay time model", 1000, true, 2,
             &Program_Merge::delayTime_exists, "ModelName_DelayTime", static_cast<bool (TabbedWindow::*)(std::shared_ptr<DataStore>)>(
                                        &TabbedWindow::add_delaytime),
             nullptr);
}

void TabbedWindow::aans_new_model()
{
    newModel(*this, new AANS_NewModelWidget(m_merge), "Create new AANS tomographic model", 600, false, 0,
             &Program_Merge::aans_exists, "ModelName_AANS", &TabbedWindow::add_aans, "TabbedWindow::aans_new_model()");
}

void TabbedWindow::vns_new_model()
{
    newModel(*this, new NewVNSModelWidget(m_merge), "Create new VNS tomographic model", 600, false, 0,
             &Program_Merge::vns_exists, "ModelName_VNS", &TabbedWindow::add_vns, nullptr);
}

void TabbedWindow::vns_new_model_cardovane()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* nameEdit = grid->addLabeledLineEdit(QStringLiteral("New tomo model name"), QString(), 0);
    auto* selector = new CardovaneProjectSelectWidget(true, false);
    panel->addWidget(selector, 0);
    panel->addStretch(10);
    // A refused name is said on OK; the dialog stays open with the chosen project.
    const std::shared_ptr<Program_Merge> merge = m_merge;
    const DialogAcceptCheck::Check nameCheck =
        refusalCheck(QStringLiteral("Cannot import VNS"), [merge, nameEdit]() -> QString {
            const std::string name = nameEdit->text().toStdString();
            if (const QString why = Tools_Qt::nameRefusal(QStringLiteral("Model name"), name, 2); !why.isEmpty())
                return why;
            if (merge->vns_exists(name)) return QStringLiteral("Model already exists");
            return QString();
        });
    new DialogAcceptCheck(nameEdit, nameCheck);
    WidgetDialog dialog(this, QStringLiteral("Import Cardovane TomoVNS model"), panel);
    if (!exec(dialog)) return;
    const std::string name = nameEdit->text().toStdString();
    if (!nameCheck(this)) return;
    setCursor(Qt::WaitCursor);
    std::shared_ptr<TomoVNS> model = selector->import_tomo(m_merge, name);
    setCursor(Qt::ArrowCursor);
    if (!model) return;
    add_vns(recordOf("ModelName_VNS", name));
    reload_menus();
}

// ---- existing models -------------------------------------------------------------------------

std::string TabbedWindow::model_dialog(const std::vector<std::string>& models,
                                       RootPath (Program_Merge::*folderOf)(const std::string&), const char* kind)
{
    std::cout << "TabbedWindow::model_dialog " << kind << std::endl;
    const QString title = QStringLiteral("Select existing %1").arg(QString::fromLatin1(kind));
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    auto table = std::make_shared<Table>("Models", 0);
    const char* columns[] = {"Model name", "Pick version", "Date", "Error (ms)", "Information"};
    for (const char* c : columns) table->column_add(c, ColumnType::Text);
    for (const std::string& name : models) {
        std::cout << "TabbedWindow::model_dialog m " << name << std::endl;
        const RootPath folder = ((*m_merge).*folderOf)(name);
        if (!folder.valid()) continue;
        const RootPath description = folder.child(Hdr::DescriptionFile);
        if (!fs.file_exists(description)) continue;
        auto record = fs.dataStore_read(description);
        auto last = record->tree_exists("LastExecution") ? record->tree_get("LastExecution")
                                                          : std::make_shared<DataStore>();
        const auto row = static_cast<uint64_t>(table->addRow());
        table->putString(row, 0, name);
        table->putString(row, 1, last->value_get("Pick", ""));
        table->putString(row, 2, last->value_get("LastUpdate", ""));
        table->putString(row, 3, last->value_get("Error", ""));
        table->putString(row, 4, last->value_get("Information", ""));
    }
    if (table->row_count() == 0) {
        AskUser::instance().message(this, title,
                                    QStringLiteral("The merge \"%1\" holds no %2 yet: make one with \"Create new %2\".")
                                        .arg(qs(name_printable(m_merge->mergeName())), QString::fromLatin1(kind)));
        return std::string();
    }
    auto* view = new SimpleTableView();
    view->setObjectName(QStringLiteral("Models"));
    // Every column whole: the dialog takes the table's width.
    view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    view->setTable(table);
    WidgetDialog dialog(this, QStringLiteral("Select model"), view);
    if (!exec(dialog)) return std::string();
    const int row = view->currentRow();
    if (row < 0 || row >= table->row_count()) {
        AskUser::instance().message(this, title, QStringLiteral("No model was selected: nothing was opened."));
        return std::string();
    }
    return table->getString(static_cast<uint64_t>(row), 0);
}

void TabbedWindow::dt_existing_model()
{
    const std::string name =
        model_dialog(m_merge->delayTime_list(), &Program_Merge::path_delayTime, "delay time solution model");
    if (!name.empty()) add_delaytime(recordOf("ModelName_DelayTime", name));
}

void TabbedWindow::aans_existing_model()
{
    const std::string name = model_dialog(m_merge->aans_list(), &Program_Merge::path_aans, "AANS tomography model");
    if (!name.empty()) add_aans(recordOf("ModelName_AANS", name));
}

void TabbedWindow::vns_existing_model()
{
    const std::string name = model_dialog(m_merge->vns_list(), &Program_Merge::path_vns, "VNS tomography model");
    if (!name.empty()) add_vns(recordOf("ModelName_VNS", name));
}

// ---- velocity versions -----------------------------------------------------------------------

void TabbedWindow::vel_new()
{
    auto* grid = new GridLayoutWidget(3, 3);
    const QString nameLabel = QStringLiteral("Version name"), minLabel = QStringLiteral("Minimum time"),
                  maxLabel = QStringLiteral("Maximum time"), digiLabel = QStringLiteral("Sample interval");
    QLineEdit* nameEdit = grid->addLabeledLineEdit(nameLabel, QStringLiteral("Default"), 0);
    QLineEdit* minEdit = grid->addLabeledLineEdit(minLabel, QStringLiteral("0"), 1);
    QLineEdit* maxEdit = grid->addLabeledLineEdit(maxLabel, QStringLiteral("4000"), 2);
    QLineEdit* digiEdit = grid->addLabeledLineEdit(digiLabel, QStringLiteral("4"), 3);
    // The version becomes a folder of the merge; its times span at least
    // 100. OK keeps the dialog, and what was typed, until every field reads.
    constexpr double kSpan = 100.0;
    checkPathNameOnAccept(nameEdit, nameLabel);
    checkNumberOnAccept(minEdit, minLabel, 0.0, 10000.0);
    checkNumberOnAccept(maxEdit, maxLabel, kSpan, 100000.0);
    checkAtLeastOnAccept(
        maxEdit, maxLabel, [minEdit] { return acceptedNumber(minEdit) + kSpan; },
        QStringLiteral("\"%1\" + %2").arg(minLabel, QString::number(kSpan)));
    checkNumberOnAccept(digiEdit, digiLabel, 0.1, 20.0);
    WidgetDialog dialog(this, QStringLiteral("Create new velocity version"), grid);
    if (!exec(dialog)) return;
    const double minimum = acceptedNumber(minEdit);
    const double maximum = acceptedNumber(maxEdit);
    const double digi = acceptedNumber(digiEdit);
    const float quotient = static_cast<float>(maximum - minimum) / static_cast<float>(digi);
    const int count = static_cast<int>(quotient + 0.5f) + 1;
    const std::string name = nameEdit->text().toStdString();
    const bool saved = m_merge->velocity_create(name, static_cast<float>(minimum), static_cast<float>(digi), count);
    reload_menus();
    if (!mergeSaveLanded(this, *m_merge, "Velocity set not saved", QString::fromStdString("velocity set " + name),
                         saved))
        return;
    add_velocity(recordOf("VelocityVersionName", name));
}

}  // namespace Tarnwick
