#include "qt/AANS/aans_analysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modeldatabasebutton.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace Tarnwick {

std::string path_dovrik_mpi_data() { return VelmoraAppData::instance().velmoraPath() + "/dovrik_mpi.data"; }

QString newModelNameRefusal(const std::shared_ptr<Program_Merge>& merge, bool vns, const std::string& name)
{
    if (!merge || !path_name_valid(name)) return QStringLiteral("Model name not valid");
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
    auto* menu = new QMenu(QString(), button);
    button->setMenu(menu);
    for (const PanelMenuEntry& e : entries) {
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
    create = createBox;
    newName = nameEdit;
    // Refused on OK, the name can be mended in the dialog with everything
    // else that was typed there.
    new DialogAcceptCheck(group, [createBox, nameEdit, weak = std::weak_ptr<Program_Merge>(merge),
                                  vns](QWidget* parent) {
        return !createBox->isChecked() ||
               newModelNameAccepted(parent, weak.lock(), vns, nameEdit->text().toStdString());
    });
    return group;
}

AANS_AnalysisWidget::AANS_AnalysisWidget(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<AANS_Model>& model)
    : BoxLayoutWidget(new QHBoxLayout, 3, 3), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("AANS_AnalysisWidget"));
    m_pbAnalysis = addPanelMenuButton(this, QStringLiteral("Analysis"),
                                      {{"Batch job: Launch model update", SLOT(menu_Analysis_Default())}});
    addPanelMenuButton(this, QStringLiteral("Constraint"),
                       {{"Blending function: Set to constant", SLOT(menu_Blend_Constant())},
                        {"Blending function: Define using depths", SLOT(menu_Blend_Simple())},
                        {"Blending function: Import from ASCII file", SLOT(menu_Blend_ImportAscii())},
                        {"Blending function: Import from SEGY file", SLOT(menu_Blend_ImportSegy())},
                        {"Blending function: Delay time model refractors", SLOT(menu_Blend_DelayTime())}});
    addPanelMenuButton(this, QStringLiteral("Export"),
                       {{"Export model to SEG-Y - at shot locations", SLOT(menu_Export_Shot_Segy())},
                        {"Export velocity to SEG-Y - at station locations", SLOT(menu_Export_Station_Segy())},
                        {nullptr, nullptr},
                        {"Export attribute to SEG-Y - use model grid", SLOT(menu_Export_Segy())},
                        {"Export attribute to SEG-Y - use CSV file to define grid", SLOT(menu_Export_Segy_CSV())},
                        {nullptr, nullptr},
                        {"Export attribute to ASCII - use model grid", SLOT(menu_Export_ASCII())},
                        {"Export attribute to ASCII - use CSV file to define grid", SLOT(menu_Export_ASCII_CSV())}});
    addPanelMenuButton(this, QStringLiteral("Import"),
                       {{"Import velocity from SEG-Y", SLOT(menu_Import_Vel_Segy())},
                        {"Import velocity from moveout trend picks", SLOT(menu_Import_Vel_Moveout())},
                        {"Import velocity from ASCII", SLOT(menu_Import_Vel_ASCII())},
                        {"Import velocity from uphole survey", SLOT(menu_Import_Vel_Uphole())},
                        {"Import velocity from SWI model", SLOT(menu_Import_Vel_SWI())},
                        {"Import velocity from delay time model", SLOT(menu_Import_Vel_DT())}});
    addPanelMenuButton(this, QStringLiteral("Modifications"),
                       {{"Set water column", SLOT(menu_Modify_SetWaterColumn())},
                        {"Set layer velocities", SLOT(menu_Modify_SetLayerVelocity())},
                        {"Set layer values - any attribute", SLOT(menu_Modify_SetLayers())},
                        {"Horizontal smoothing - any attribute", SLOT(menu_Modify_SmoothH())},
                        {"Vertical smoothing - any attribute", SLOT(menu_Modify_SmoothV())},
                        {"Polygon edit - any attribute", SLOT(menu_Modify_PolygonEdit())}});

    m_databaseButton = new ModelDatabaseButton(m_merge, m_model, 0);
    addWidget(m_databaseButton, 0);
    connect(m_databaseButton, SIGNAL(modelModified()), this, SLOT(handleDatabase()));
    connect(m_databaseButton, SIGNAL(waterVelModified()), this, SLOT(handleWaterVelMod()));

    m_staticsButton = new StaticsButton(m_merge);
    addWidget(m_staticsButton, 0);
    m_staticsButton->setModelAANS(m_model);
    connect(m_staticsButton, SIGNAL(modelModified()), this, SLOT(handleDatabase()));

    addStretch(10);
}

AANS_AnalysisWidget::~AANS_AnalysisWidget() = default;

void AANS_AnalysisWidget::refreshAANS() { m_staticsButton->setModelAANS(m_model); }

void AANS_AnalysisWidget::handleDatabase() { Q_EMIT dataModified(); }

void AANS_AnalysisWidget::handleWaterVelMod()
{
    if (m_model) {
        m_model->water_set();
        m_model->threeD_save();
    }
    Q_EMIT dataModified();
}

GridLayoutGroupBox* AANS_AnalysisWidget::newModelOptionsBox(const QString& label)
{
    const QString name = QString::fromStdString(m_model ? m_model->modelName() : std::string()) + "_" + label;
    return makeNewModelOptionsBox(name, m_chkCreateNewModel, m_leNewModelName, m_merge, false);
}

std::shared_ptr<AANS_Model> AANS_AnalysisWidget::modelForUpdate()
{
    if (!m_chkCreateNewModel || !m_chkCreateNewModel->isChecked() || !m_model) return m_model;
    const std::string oldName = m_model->modelName();
    const std::string newName = m_leNewModelName ? m_leNewModelName->text().toStdString() : std::string();
    if (!newModelNameAccepted(this, m_merge, false, newName)) return nullptr;
    const std::string folder = m_merge->path("AANS") + "/" + newName;
    VelmoraFileSystem::instance().dir_create(folder);
    // The copy's description carries its own name; this model keeps its own.
    std::shared_ptr<DataStore> description = m_model->dataStore();
    if (description) description->value_set("Name", newName);
    m_model->residual_tables(folder, false, false);
    if (description) description->value_set("Name", oldName);
    if (std::shared_ptr<AANS_Model> cached = m_merge->aans_get(oldName, false)) m_model = cached;
    return std::make_shared<AANS_Model>(folder, m_merge->shot_table(), m_merge->station_table());
}

}  // namespace Tarnwick
