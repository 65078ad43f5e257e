#pragma once

#include "qt/AANS/tomoanalysispanel.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QPushButton;

namespace Tarnwick {

class DataStore;
class Model_Base;
class Program_Merge;
class TomoVNS;

// The row of menu buttons through which the user works on one VNS model:
// "Analysis" (the tomography update, the error computation), "Constraint",
// "Anisotropy", "Modifications", "Export", then the "Model Database" and
// "Statics" buttons. The map window appends its own controls to the row.
class VNSAnalysisWidget : public TomoAnalysisPanel {
    Q_OBJECT
public:
    VNSAnalysisWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model);
    ~VNSAnalysisWidget() override;

    // The model an edit or import writes into: the panel's own, or a copy
    // saved under the new name in the merge's "VNS" folder; a refused name
    // ("Model name not valid", "Model already exists") is said under "Cannot
    // create new model" before any folder is made and gives null.
    std::shared_ptr<TomoVNS> modelForUpdate();

    // The tomography update wizard on the model: true only when the job was
    // started on this machine. From the sibling project (`fromCardovane`)
    // the new model is always "Output" and there is no constraint page; the
    // extra record, when given with a key, travels under that key.
    static bool menu_Analysis_Default(bool fromCardovane, bool jointInversion, bool gaussSeidel,
                                      const std::shared_ptr<Program_Merge>& merge,
                                      const std::shared_ptr<TomoVNS>& model, const std::shared_ptr<DataStore>& extra,
                                      const std::string& extraKey);
    // What the last `menu_Analysis_Default` of this process did: nothing
    // (cancelled, refused, or a start that failed), a job started on this
    // machine, or the cluster parameter file written for a run on the merge.
    // The bool above is true only for the second; callers that own the
    // merge's folder keep it for either of the last two.
    enum class SetupOutcome { Cancelled, StartedLocally, ClusterFilesWritten };
    static SetupOutcome lastSetupOutcome();
    void startModelUpdate(bool jointInversion, bool gaussSeidel);

    // The SEG-Y exports: at the merge's "Shot" or "Station" rows, on the model
    // grid or on a grid read from a CSV file (optionally inside the polygon).
    void exportSegyAtLocations(const QString& kind);
    void exportSegy(bool csvGrid);

    std::shared_ptr<TomoVNS> m_model;
    QPushButton* m_pbAnisotropy = nullptr;
    QPushButton* m_pbExport = nullptr;
    QPushButton* m_pbModifications = nullptr;

public Q_SLOTS:
    void refreshVNS();
    void menu_Anisotropy_ImportDelayTime();
    void menu_Gravity_Gardner();
    void menu_Gravity_ComputeDensity();
    void menu_Gravity_ComputeAB();
    void menu_Shear_ImportSimpleVolume();
    void menu_Shear_ComputeRatio();
    void menu_Shear_ComputeAlphaBeta();
    void menu_Shear_Poisson();
    void menu_Analysis_GaussSeidel();
    void menu_Analysis_Default();
    void menu_Analysis_Default_Joint_Inversion();
    void menu_Analysis_Default_Joint_Inversion_Help();
    void menu_Analysis_ComputeError();
    void menu_Analysis_TestHTI();
    void menu_Analysis_DirectArrival();
    void menu_Analysis_ExportProfiles();
    void menu_Analysis_SyntheticPicks();
    void menu_Analysis_SyntheticUpholes();
    void menu_Statics_Elevation();
    void menu_Statics();
    void menu_Statics_ExportAll();
    void menu_Modify_ResidualStatics();
    void menu_Modify_SetLayers();
    void menu_Modify_SetWaterColumn();
    void menu_Modify_SetLayerVelocity();
    void menu_Modify_ResidualError();
    void menu_Modify_SmoothH();
    void menu_Modify_SmoothV();
    void menu_Modify_PolygonEdit();
    void menu_Modify_AsciiTest();
    void menu_Blend_Constant();
    void menu_Blend_Simple();
    void menu_Blend_DelayTime();
    void menu_Import_VNS();
    void menu_Import_GravityVolume();
    void menu_Import_T_VS_X();
    void menu_Import_Vel_Moveout();
    void menu_Import_ASCII();
    void menu_Import_SEGY();
    void menu_Import_DelayTime();
    void menu_Import_SWI();
    void menu_Import_SimpleVolume();
    void menu_Import_Uphole();
    void menu_Export_Segy();
    void menu_Export_Segy_CSV();
    void menu_Export_Shot_Segy();
    void menu_Export_Station_Segy();
    void menu_Export_Ascii_Space();
    void menu_Export_Ascii_Template();
    void display_LaunchProfile();

protected:
    Model_Base* panelModel() const override;
    void waterColumnSave() override;
};

}  // namespace Tarnwick
