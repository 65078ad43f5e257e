#pragma once

#include "qt/Shared/retriedsave.h"
#include "qt/Velocity/svcw_velocitypickerwidget_column.h"

#include <QSplitter>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class Painter_VerticalWidgets;
class SVCW_AIP_SliceWidget;
class SVCW_SharedData;
class SVCW_VelEtaPickWidget;
class SVCW_VelocityProfileWidget;
class SVCW_VelocitySharedData;
class UIH;

// The velocity and eta analysis of a comparison project: an analysis
// location chosen on the basemap, its CMP (super) gather read, offset-limited,
// sorted and gained, shown in three columns (gather, velocity semblance, eta
// semblance) under one time axis, with the option tabs and the pick versions
// of the project. The current version is saved after every change. GUI
// thread only.
class SVCW_VelocityPickerWidget : public QSplitter {
    Q_OBJECT
public:
    explicit SVCW_VelocityPickerWidget(std::shared_ptr<SVCW_SharedData> project);
    ~SVCW_VelocityPickerWidget() override;

    // Makes the location at bin (i, c) current (with `nearestPicked` the
    // velocity-picked location nearest to it) and loads its gather.
    void select_location(int32_t inlineNumber, int32_t crosslineNumber, bool nearestPicked);
    // Writes the current version; a failing file is told once (reported
    // and in a message), later saves are tried again quietly until one
    // succeeds (`RetriedSave`). True when it landed.
    bool save_current_version();
    // The interpolated "Velocity" function at a bin, no location left out.
    std::shared_ptr<Array_Float_1D> interpolated_at(const std::string& kind, int32_t inlineNumber,
                                                    int32_t crosslineNumber) const;

    std::shared_ptr<SVCW_SharedData> m_project;
    std::shared_ptr<SVCW_VelocitySharedData> m_state;
    std::vector<std::shared_ptr<SVCW_VelocityPickerWidget_Column>> m_columns;
    Painter_VerticalWidgets* m_plots = nullptr;
    bool m_updating = true;
    std::string m_panelNumber;
    SVCW_FunctionTable m_functions;
    RetriedSave m_versionSave{QStringLiteral("velocity picks"), QStringLiteral("Velocity picks not saved")};

    Painter_CompositeWidget* m_basemap = nullptr;
    std::shared_ptr<MouseClickUIH> m_mapLeftClick;
    std::shared_ptr<MouseMoveUIH> m_mapMouseMove;
    std::shared_ptr<KeyClickUIH> m_mapKeyClick;

    QTabWidget* m_optionTabs = nullptr;
    // The "Display" tab when this panel made the project's display controls.
    QWidget* m_displayTab = nullptr;
    QTabWidget* m_mapTabs = nullptr;
    QTabWidget* m_rightTabs = nullptr;
    ComboStringList* m_cbVersion = nullptr;

    // "Semblance"
    QLineEdit* m_leInlineBins = nullptr;
    QLineEdit* m_leCrosslineBins = nullptr;
    QLineEdit* m_leAgc = nullptr;
    QRadioButton* m_rbStretchMute = nullptr;
    QRadioButton* m_rbUserOffsets = nullptr;
    ComboStringList* m_cbMethod = nullptr;
    QLineEdit* m_leStretchMute = nullptr;
    QLineEdit* m_leOffsetMin = nullptr;
    QLineEdit* m_leOffsetMax = nullptr;
    QCheckBox* m_chkOffsetWeight = nullptr;
    QLineEdit* m_leVelMin = nullptr;
    QLineEdit* m_leVelMax = nullptr;
    QLineEdit* m_leVelCount = nullptr;
    QLineEdit* m_leVelWindow = nullptr;
    QLineEdit* m_leVelMinOffsetPercent = nullptr;
    QLineEdit* m_leEtaMin = nullptr;
    QLineEdit* m_leEtaMax = nullptr;
    QLineEdit* m_leEtaCount = nullptr;
    QLineEdit* m_leEtaWindow = nullptr;
    QLineEdit* m_leEtaMinOffsetPercent = nullptr;

    // "Picker"
    QLineEdit* m_leStackPowerScalar = nullptr;
    QLineEdit* m_lePickSeparation = nullptr;
    QLineEdit* m_leAnalysisWindow = nullptr;
    QCheckBox* m_chkOffsetWeighting = nullptr;
    QCheckBox* m_chkSuperGather = nullptr;

    // "Auto"
    QLineEdit* m_lePickedTimeInterval = nullptr;
    QLineEdit* m_leUpdateLoopCount = nullptr;
    QLineEdit* m_leXcorrWindow = nullptr;
    QLineEdit* m_leEtaUpdateMin = nullptr;
    QLineEdit* m_leEtaUpdateMax = nullptr;
    QLineEdit* m_leEtaUpdateIncrement = nullptr;
    QCheckBox* m_chkForcePositiveEta = nullptr;
    QLineEdit* m_leVelUpdateMin = nullptr;
    QLineEdit* m_leVelUpdateMax = nullptr;
    QLineEdit* m_leVelUpdateIncrement = nullptr;
    QLineEdit* m_leBatchName = nullptr;
    QLineEdit* m_leBatchBinSpacing = nullptr;
    QLineEdit* m_leBatchMinFold = nullptr;
    QLineEdit* m_leBatchMaxOffset = nullptr;
    QLineEdit* m_leBatchMinOffset = nullptr;
    QComboBox* m_cbBatchSuperGather = nullptr;
    // The "Auto" tab: every number it holds is one the batch picker starts
    // with, checked before it starts.
    QWidget* m_autoTab = nullptr;

    // "Export"
    QLineEdit* m_leExportDecimation = nullptr;
    QLineEdit* m_leExportInterval = nullptr;
    QLineEdit* m_leExportEta = nullptr;
    QLineEdit* m_leExportVelocity = nullptr;
    QLineEdit* m_leExportMaxOffset = nullptr;

    // "Horizon"
    ComboStringList* m_cbVolume = nullptr;
    QComboBox* m_cbHorizonNumber = nullptr;
    QComboBox* m_cbPatchSize = nullptr;
    QLineEdit* m_leHorizonMaxOffset = nullptr;
    QLineEdit* m_leHorizonMinOffset = nullptr;
    QLineEdit* m_leHorizonMinFold = nullptr;
    QLineEdit* m_leMinXcorr = nullptr;

    // Basemap
    QLineEdit* m_leMapTime = nullptr;
    ComboStringList* m_cbAttribute = nullptr;
    QCheckBox* m_chkLocationsOnGrid = nullptr;
    QLineEdit* m_leLocationSpacing = nullptr;
    ColorLabel* m_inlineLabel = nullptr;
    ColorLabel* m_crosslineLabel = nullptr;

    SVCW_VelEtaPickWidget* m_velEta = nullptr;
    SVCW_VelocityProfileWidget* m_profile = nullptr;
    SVCW_AIP_SliceWidget* m_aip = nullptr;

public Q_SLOTS:
    void handle_wiggle_options();
    void batch_picker();
    void handle_vel_combo();
    void new_vel_version();
    void export_segy();
    void refine_horizon();
    void compute_horizon();
    void reload_combo_volume();
    void update_auto_options();
    void update_picker();
    void load_gather();
    void handleFirstWidgetPainted();
    void get_semblance_options();
    void recompute_semblance();
    void copy_functions();
    void compute_functions();
    void compute_max_offset_functions();
    void force_layout();
    void handleMapKeyClick(UIH* sender);
    void handleMapLeftClick(UIH* sender);
    void handleMapMouseMove(UIH* sender);
    void handle_message(int code);
    void reload_map();
    void vel_save();
    void stack();
    void import_echos_velocity();
    void import_echos_eta();
    void import_echos_maxoff();
    void import_segy_velocity();
    void import_segy_eta();
    void import_segy_maxoff();
    void export_echos_velocity_xy();
    void export_echos_eta_xy();
    void export_echos_maxoff_xy();
    void export_echos_velocity();
    void export_echos_eta();
    void export_echos_maxoff();
    void clear_empty();
    void clear_all();
    void clear_vel();
    void clear_eta();
    void clear_maxoff();
    // The project's display controls went with the panel or window that
    // made them: this panel makes them anew in a "Display" tab of its own.
    void handle_display_controls_gone();

private:
    void watch_display_controls();
    QWidget* build_semblance_tab();
    QWidget* build_display_tab();
    QWidget* build_picker_tab();
    QWidget* build_auto_tab();
    QWidget* build_export_tab();
    QWidget* build_horizon_tab();
    QWidget* build_map_tab();
    void recompute_columns();
    void clear_kind(const std::string& kind);
    // One pick kind through the Echos card files or sampled from a SEG-Y
    // volume; the imports save the version and send message 11.
    void export_echos(const std::string& kind, bool coordinates);
    void import_echos(const std::string& kind);
    void import_segy_kind(const std::string& kind);
    void map_bin(UIH* sender, int32_t& inlineNumber, int32_t& crosslineNumber) const;
};

}  // namespace Tarnwick
