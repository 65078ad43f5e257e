/*
 * Adds the database and statics buttons to a model panel and decides which folder an edit writes
 * to. A dialog first takes its options box from newModelOptionsBox, which keeps guarded pointers
 * to the two controls; copyForUpdate then reads them to choose between the panel's own model and a
 * new copy. The same name test runs when the dialog is accepted and again just before the folder
 * is made. Changes reported by the two buttons leave the panel as dataModified.
 */
#include "qt/AANS/tomoanalysispanel.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modeldatabasebutton.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace Tarnwick {

QString newModelNameRefusal(const std::shared_ptr<Program_Merge>& merge, bool vns, const std::string& name)
{
    if (!merge) return QStringLiteral("No merge is open");
    // The name is checked as text before it is used to look for a model folder, so the existence
    // test sees only names that passed.
    if (const QString why = Tools_Qt::nameRefusal(QStringLiteral("Model name"), name); !why.isEmpty()) return why;
    if (vns ? merge->vns_exists(name) : merge->aans_exists(name)) return QStringLiteral("Model already exists");
    return QString();
}

bool newModelNameAccepted(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, bool vns,
                          const std::string& name)
{
    const QString refusal = newModelNameRefusal(merge, vns, name);
    if (refusal.isEmpty()) return true;
    AskUser::instance().critical(parent, QStringLiteral("Cannot create new model"), refusal);
    return false;
}

QPushButton* addPanelMenuButton(BoxLayoutWidget* panel, const QString& text,
                                std::initializer_list<PanelMenuEntry> entries)
{
    QPushButton* button = panel->addPushButton(text, 0);
    // QPushButton::setMenu does not take ownership, so the button is made the menu's parent and
    // deletes it.
    auto* menu = new QMenu(QString(), button);
    button->setMenu(menu);
    for (const PanelMenuEntry& e : entries) {
        // For a separator the text is not read, so it may be null.
        if (!e.slot)
            menu->addSeparator();
        else
            Tools_Qt::addAction(menu, QString::fromLatin1(e.text), panel, e.slot);
    }
    return button;
}

GridLayoutGroupBox* makeNewModelOptionsBox(const QString& name, QPointer<QCheckBox>& create,
                                           QPointer<QLineEdit>& newName,
                                           const std::shared_ptr<Program_Merge>& merge, bool vns)
{
    auto* group = new GridLayoutGroupBox(QStringLiteral("New model creation options"), 3, 3);
    QCheckBox* createBox = group->addCheckBox(QStringLiteral("Create new model"), 0, 1);
    createBox->setChecked(true);
    QLineEdit* nameEdit = group->addLabeledLineEdit(QStringLiteral("New model name"), name, 1);
    // QPointer turns null once the control is destroyed, so the panel can hold these after the
    // dialog has gone without dangling.
    create = createBox;
    newName = nameEdit;
    // Refused on OK, the name can be mended in the dialog with everything
    // else that was typed there.
    new DialogAcceptCheck(group, [createBox, nameEdit, weak = std::weak_ptr<Program_Merge>(merge),
                                  vns](QWidget* parent) {
        // With the box unticked the name is not tested at all. The merge is held weakly: if it has
        // gone by then, lock() gives null and the answer is "No merge is open".
        return !createBox->isChecked() ||
               newModelNameAccepted(parent, weak.lock(), vns, nameEdit->text().toStdString());
    });
    return group;
}

TomoAnalysisPanel::TomoAnalysisPanel(const std::shared_ptr<Program_Merge>& merge, bool vns)
    : BoxLayoutWidget(new QHBoxLayout, 3, 3), m_merge(merge), m_vns(vns)
{
}

TomoAnalysisPanel::~TomoAnalysisPanel() = default;

void TomoAnalysisPanel::addModelButtons(const std::shared_ptr<Model_Base>& model, const std::function<void()>& setModel)
{
    m_databaseButton = new ModelDatabaseButton(m_merge, model, 0);
    addWidget(m_databaseButton, 0);
    connect(m_databaseButton, SIGNAL(modelModified()), this, SLOT(handleDatabase()));
    connect(m_databaseButton, SIGNAL(waterVelModified()), this, SLOT(handleWaterVelMod()));

    m_staticsButton = new StaticsButton(m_merge);
    addWidget(m_staticsButton, 0);
    // Runs once the statics button exists, and before its signal is connected, so a modelModified
    // raised while the model is being set does not reach handleDatabase.
    setModel();
    connect(m_staticsButton, SIGNAL(modelModified()), this, SLOT(handleDatabase()));

    addStretch(10);
}

void TomoAnalysisPanel::handleDatabase() { Q_EMIT dataModified(); }

void TomoAnalysisPanel::handleWaterVelMod()
{
    // The water column is saved before the signal goes out, so a listener that reads the model
    // again finds it already stored. The signal is sent even when there is no model.
    if (panelModel()) waterColumnSave();
    Q_EMIT dataModified();
}

GridLayoutGroupBox* TomoAnalysisPanel::newModelOptionsBox(const QString& label)
{
    const Model_Base* model = panelModel();
    // A model "Line7" with the label "edit" proposes "Line7_edit"; without a model the proposal is
    // "_edit".
    const QString name = QString::fromStdString(model ? model->modelName() : std::string()) + "_" + label;
    return makeNewModelOptionsBox(name, m_chkCreateNewModel, m_leNewModelName, m_merge, m_vns);
}

RootPath TomoAnalysisPanel::copyForUpdate(const std::function<bool(const RootPath&)>& save, bool& own)
{
    Model_Base* model = panelModel();
    // An empty path has two meanings, told apart by this flag: with own true the caller writes the
    // panel's model, with own false the edit must stop. A destroyed check box counts as unticked,
    // so call this while the dialog's controls still exist.
    own = !m_chkCreateNewModel || !m_chkCreateNewModel->isChecked() || !model;
    if (own) return RootPath();
    const std::string oldName = model->modelName();
    const std::string newName = m_leNewModelName ? m_leNewModelName->text().toStdString() : std::string();
    // The folder may have appeared since the dialog was accepted, so the name is tested again. A
    // missing name field is tested as an empty name.
    if (!newModelNameAccepted(this, m_merge, m_vns, newName)) return RootPath();
    const RootPath folder = m_merge->path(m_vns ? "VNS" : "AANS").child(newName);
    if (!saveLanded(this, QStringLiteral("Model not saved"), QStringLiteral("model"), folder,
                    VelmoraFileSystem::instance().dir_create(folder)))
        return RootPath();
    // The copy's description carries its own name; this model keeps its own.
    std::shared_ptr<DataStore> description = model->dataStore();
    // The name is changed in the model's own description only for the length of the save. Saving
    // "m1" as "m2" sets "m2", writes the folder and sets "m1" again, whether save returned true or
    // false.
    if (description) description->value_set("Name", newName);
    const bool saved = save(folder);
    if (description) description->value_set("Name", oldName);
    return modelSaveLanded(this, *model, saved) ? folder : RootPath();
}

}  // namespace Tarnwick
