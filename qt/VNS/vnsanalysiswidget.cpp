/*
 * Builds the row of menu buttons for one velocity model and ties each entry to a slot given as
 * text. The model-update slots differ only in two flags and meet in startModelUpdate, which starts
 * the wizard. An edit that may go into a new model calls modelForUpdate once its dialog is
 * accepted and writes into whatever that returns, or stops on null. The shared state is m_model:
 * modelForUpdate can replace it, so the code that serves the statics button and the profile tool
 * reads it at the moment of the call and keeps no copy.
 */
#include "qt/VNS/vnsanalysiswidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/Database/modeldatabasebutton.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Residual/residualwidgets.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>

namespace Tarnwick {

namespace {

// An entry with neither text nor slot, placed between groups of related entries in the lists
// below.
constexpr PanelMenuEntry kSeparator{nullptr, nullptr};

}  // namespace

VNSAnalysisWidget::VNSAnalysisWidget(const std::shared_ptr<Program_Merge>& merge,
                                     const std::shared_ptr<TomoVNS>& model)
    : TomoAnalysisPanel(merge, true), m_model(model)
{
    setObjectName(QStringLiteral("VNSAnalysisWidget"));
    // SLOT() turns a slot into plain text, so the compiler does not notice an entry whose slot was
    // renamed or removed. Change the name here together with the declaration.
    m_pbAnalysis = addPanelMenuButton(this, QStringLiteral("Analysis"),
                                      {{"Model update", SLOT(menu_Analysis_Default())},
                                       kSeparator,
                                       {"Export profiles to CSV file", SLOT(menu_Analysis_ExportProfiles())},
                                       kSeparator,
                                       {"Batch job: Compute errors and residuals", SLOT(menu_Analysis_ComputeError())},
                                       {"Generate synthetic uphole survey", SLOT(menu_Analysis_SyntheticUpholes())}});
    // The returned button is dropped here, while the other four are stored in members. Code that
    // has to enable or hide this one needs a member first.
    addPanelMenuButton(this, QStringLiteral("Constraint"),
                       {{"Blending function: Set to constant", SLOT(menu_Blend_Constant())},
                        {"Blending function: Layer method", SLOT(menu_Blend_Simple())},
                        {"Blending function: Delay time model refractors", SLOT(menu_Blend_DelayTime())}});
    m_pbAnisotropy = addPanelMenuButton(
        this, QStringLiteral("Anisotropy"),
        {{"Import: Anisotropy from delay time model", SLOT(menu_Anisotropy_ImportDelayTime())}});
    m_pbModifications = addPanelMenuButton(
        this, QStringLiteral("Modifications"),
        {{"Modify velocity field using imported residual statics", SLOT(menu_Modify_ResidualStatics())},
         kSeparator,
         {"Import: Velocity field from SWI inversion", SLOT(menu_Import_SWI())},
         {"Import: Generate velocity field from moveout trend picks", SLOT(menu_Import_Vel_Moveout())},
         {"Import: Generate velocity field from Pick versus Offset display", SLOT(menu_Import_T_VS_X())},
         {"Import: Velocity field from delay time model", SLOT(menu_Import_DelayTime())},
         {"Import: ASCII file", SLOT(menu_Import_ASCII())},
         {"Import: SEGY file", SLOT(menu_Import_SEGY())},
         {"Import: VNS model", SLOT(menu_Import_VNS())},
         {"Import: Uphole survey", SLOT(menu_Import_Uphole())},
         kSeparator,
         {"Set water column", SLOT(menu_Modify_SetWaterColumn())},
         {"Set layer velocities", SLOT(menu_Modify_SetLayerVelocity())},
         {"Set layer values - any attribute", SLOT(menu_Modify_SetLayers())},
         {"Horizontal smoothing - any attribute", SLOT(menu_Modify_SmoothH())},
         {"Vertical smoothing - any attribute", SLOT(menu_Modify_SmoothV())},
         {"Polygon edit - any attribute", SLOT(menu_Modify_PolygonEdit())},
         kSeparator,
         {"Gravity: Import attribute from gravity volume ", SLOT(menu_Import_GravityVolume())},
         {"Gravity: Compute velocity using Gardner relation", SLOT(menu_Gravity_Gardner())},
         {"Gravity: Compute density using Gardner relation", SLOT(menu_Gravity_ComputeDensity())},
         {"Gravity: Compute Gardner Alpha/Beta", SLOT(menu_Gravity_ComputeAB())},
         kSeparator,
         {"Generate random ASCII (x,y,z,v) for testing", SLOT(menu_Modify_AsciiTest())}});
    m_pbExport = addPanelMenuButton(
        this, QStringLiteral("Export"),
        {{"Export model to SEG-Y - at shot locations", SLOT(menu_Export_Shot_Segy())},
         {"Export velocity to SEG-Y - at station locations", SLOT(menu_Export_Station_Segy())},
         kSeparator,
         {"Export velocity to SEG-Y - use model grid", SLOT(menu_Export_Segy())},
         {"Export velocity to SEG-Y - use CSV file to define grid", SLOT(menu_Export_Segy_CSV())},
         kSeparator,
         {"Export any attribute to ASCII file", SLOT(menu_Export_Ascii_Space())},
         {"Export any attribute to ASCII file - use Fenmarch template file", SLOT(menu_Export_Ascii_Template())}});

    // The callback captures the panel, not the model, so it hands over the m_model of the moment
    // it runs, even after modelForUpdate has replaced the one given to the constructor.
    addModelButtons(m_model, [this] { m_staticsButton->setModelVNS(m_model); });
}

VNSAnalysisWidget::~VNSAnalysisWidget() = default;

void VNSAnalysisWidget::refreshVNS() { m_staticsButton->setModelVNS(m_model); }

Model_Base* VNSAnalysisWidget::panelModel() const { return m_model.get(); }

void VNSAnalysisWidget::waterColumnSave()
{
    // The water column is set in memory first; the Slowness array is what carries the change to
    // disk, so the save has to come second.
    m_model->water_set();
    modelSaveLanded(this, *m_model, m_model->threeD_save("Slowness"));
}

std::shared_ptr<TomoVNS> VNSAnalysisWidget::modelForUpdate()
{
    // The name is read before the copy, so the lookup further down does not depend on anything
    // save_as does to the model it is called on.
    const std::string oldName = m_model ? m_model->modelName() : std::string();
    bool own = false;
    const RootPath folder =
        copyForUpdate([this](const RootPath& to) { return m_model->save_as(to, false, false); }, own);
    // The user chose to write into the panel's own model: nothing was copied, and the caller
    // changes m_model directly.
    if (own) return m_model;
    if (!folder.valid()) return nullptr;
    // After a copy the panel goes back to the model registered under the old name, and keeps its
    // present object if the merge has none. The caller gets a separate object opened on the new
    // folder, so its changes do not touch the arrays that m_model holds in memory.
    if (std::shared_ptr<TomoVNS> cached = m_merge->vns_get(oldName, false)) m_model = cached;
    return std::make_shared<TomoVNS>(folder, m_merge->shot_table(), m_merge->station_table());
}

void VNSAnalysisWidget::startModelUpdate(bool jointInversion, bool gaussSeidel)
{
    // Calls the static function of the same name, not the slot without arguments. There is no
    // extra record here, hence the null and the empty key. The returned bool is dropped;
    // lastSetupOutcome still tells how the call ended.
    menu_Analysis_Default(false, jointInversion, gaussSeidel, m_merge, m_model, nullptr, std::string());
}

void VNSAnalysisWidget::menu_Analysis_Default() { startModelUpdate(false, false); }
void VNSAnalysisWidget::menu_Analysis_Default_Joint_Inversion() { startModelUpdate(true, false); }
void VNSAnalysisWidget::menu_Analysis_GaussSeidel() { startModelUpdate(false, true); }
void VNSAnalysisWidget::menu_Analysis_Default_Joint_Inversion_Help() { ResidualWidgets::show_joint_help(); }

void VNSAnalysisWidget::display_LaunchProfile()
{
    // The tool receives names, not objects, and has to find the merge and the model itself. A null
    // merge or model is passed on as an empty name.
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", m_merge ? m_merge->mergeName() : std::string());
    record->value_set("ModelName_VNS", m_model ? m_model->modelName() : std::string());
    Tools_Qt::launchTool("LCVNSProfileWidget", record);
}

// The edits, imports and exports of the panel (their dialogs are not part of
// this build) and the slots that do nothing yet.
void VNSAnalysisWidget::menu_Shear_ImportSimpleVolume() {}
void VNSAnalysisWidget::menu_Analysis_DirectArrival() {}
void VNSAnalysisWidget::menu_Analysis_SyntheticPicks() {}
void VNSAnalysisWidget::menu_Statics_Elevation() {}
void VNSAnalysisWidget::menu_Statics() {}
void VNSAnalysisWidget::menu_Import_SimpleVolume() {}

}  // namespace Tarnwick
