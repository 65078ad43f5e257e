/*
 * Builds the menu buttons for one AANS model and decides which model object an edit writes into.
 * Each menu entry names a slot of the same widget, and the slots, the statics button and the
 * panel's base class all reach the model through the shared m_model. That pointer can change
 * during the panel's life: modelForUpdate may replace it with the instance the merge hands back.
 * Code that runs later therefore reads m_model afresh and does not keep an earlier copy.
 */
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
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace Tarnwick {

AANS_AnalysisWidget::AANS_AnalysisWidget(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<AANS_Model>& model)
    : TomoAnalysisPanel(merge, false), m_model(model)
{
    setObjectName(QStringLiteral("AANS_AnalysisWidget"));
    // SLOT() turns each name into text that Qt matches at run time, so renaming a slot without
    // changing its entry here still compiles. The returned button is kept for this menu alone.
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

    // The lambda captures the panel, not the model, so a later call passes on whatever m_model
    // holds then.
    addModelButtons(m_model, [this] { m_staticsButton->setModelAANS(m_model); });
}

AANS_AnalysisWidget::~AANS_AnalysisWidget() = default;

void AANS_AnalysisWidget::refreshAANS() { m_staticsButton->setModelAANS(m_model); }

// The pointer is borrowed: m_model keeps ownership, and replacing m_model may end the object's
// life.
Model_Base* AANS_AnalysisWidget::panelModel() const { return m_model.get(); }

void AANS_AnalysisWidget::waterColumnSave()
{
    // The water is set before the save so that the 3-D arrays are written with it.
    m_model->water_set();
    modelSaveLanded(this, *m_model, m_model->threeD_save());
}

std::shared_ptr<AANS_Model> AANS_AnalysisWidget::modelForUpdate()
{
    // Read before the copy is made, so that the lookup below asks the merge for the model being
    // left, not the new one.
    const std::string oldName = m_model ? m_model->modelName() : std::string();
    bool own = false;
    const RootPath folder =
        copyForUpdate([this](const RootPath& to) { return m_model->residual_tables(to, false, false); }, own);
    // Tested before the folder, because editing in place needs no copy and the folder is then
    // irrelevant.
    if (own) return m_model;
    if (!folder.valid()) return nullptr;
    // When the merge returns nothing, the panel keeps the instance it has.
    if (std::shared_ptr<AANS_Model> cached = m_merge->aans_get(oldName, false)) m_model = cached;
    // The caller gets a separate object over the copied folder; m_model is not pointed at it.
    return std::make_shared<AANS_Model>(folder, m_merge->shot_table(), m_merge->station_table());
}

}  // namespace Tarnwick
