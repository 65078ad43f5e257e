#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/retriedsave.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QColor;
class QComboBox;
class QLineEdit;
class QTimer;
class QToolButton;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class DataStore;
class Gather;
class GatherDisplayWidget;
class PR_VelocityLocations;
class PickCollection;
class AANS_Model;
class Array_Float_1D;
class TomoVNS;
class Painter_VerticalWidgets;
class PickLocation;
class Program_Merge;
class RefractionMapWidget;
class ScreenCapper;
class SemblanceHotKeyWidget;
class StreamEditorWidget;
class VelPick_Analysis_Base;
class VelocityManager;

// The stacking-velocity picking window of one velocity set of a merge: a
// location clicked on the merge's map, the gather the map loads there kept
// or binned by offset, run through the set's processing stream and shown in
// 2 .. 10 analysis columns (gather, velocity semblance, eta semblance) under
// one time axis. Picks go into the set's collection, which is saved after
// every change, every 10 s and when the window closes. GUI thread only.
class VelocityPickerWidget : public QWidget, public UnsavedEdits {
    Q_OBJECT
public:
    VelocityPickerWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& versionName, int panelCount);
    ~VelocityPickerWidget() override;

    // The gather the map loaded at the last selection.
    virtual std::shared_ptr<Gather> mapGather();

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_versionName;
    int m_panelCount = 3;
    std::shared_ptr<VelocityManager> m_velocity;
    float m_time0 = 0.0f;
    float m_digi = 4.0f;
    int32_t m_count = 1000;
    float m_timeEnd = 0.0f;
    std::string m_method = "Eta";
    std::vector<QComboBox*> m_analysisCombos;
    std::vector<QToolButton*> m_optionButtons;
    std::vector<QCheckBox*> m_mouseBoxes;
    std::vector<std::shared_ptr<DataStore>> m_panelRecords;
    std::vector<std::shared_ptr<VelPick_Analysis_Base>> m_panels;
    std::shared_ptr<PickLocation> m_location;
    std::shared_ptr<Gather> m_inputGather;
    std::shared_ptr<Gather> m_binnedGather;
    std::shared_ptr<Gather> m_processedGather;
    std::shared_ptr<Gather> m_syntheticGather;
    std::shared_ptr<PR_VelocityLocations> m_locations;
    std::unique_ptr<ScreenCapper> m_capper;
    bool m_constructing = true;
    // The saves of the velocity set, its options and the stream: the first
    // failure is reported and told, later ones are quiet until one succeeds.
    RetriedSave m_save{QStringLiteral("velocity picks")};
    QTimer* m_timer = nullptr;

    ColorLabel* m_gatherInfo = nullptr;
    Painter_VerticalWidgets* m_plots = nullptr;
    RefractionMapWidget* m_map = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    SemblanceHotKeyWidget* m_hotKeys = nullptr;
    GatherDisplayWidget* m_gatherDisplay = nullptr;

    ComboStringList* m_cbMethod = nullptr;
    ComboStringList* m_cbLocationMethod = nullptr;
    QLineEdit* m_leMinSpacing = nullptr;
    QLineEdit* m_leMuteStretch = nullptr;
    QCheckBox* m_chkSynthetic = nullptr;
    QLineEdit* m_leMinOffset = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    ComboStringList* m_cbBinning = nullptr;
    QLineEdit* m_leBinSize = nullptr;
    QLineEdit* m_leTracesPerBin = nullptr;

    // "Tomo"
    QCheckBox* m_chkVns = nullptr;
    ComboStringList* m_cbVns = nullptr;
    QCheckBox* m_chkAans = nullptr;
    ComboStringList* m_cbAans = nullptr;
    QLineEdit* m_leDatum = nullptr;
    QLineEdit* m_leReplacement = nullptr;
    std::shared_ptr<TomoVNS> m_vnsModel;
    std::shared_ptr<AANS_Model> m_aansModel;
    // The curves (100 two-way times in ms and RMS velocities), none when
    // not computed.
    std::shared_ptr<Array_Float_1D> m_vnsTime, m_vnsRms, m_aansTime, m_aansRms;

    // The RMS velocity against two-way time of a slowness profile (ms per
    // length unit) sampled dz apart from the surface down, the surface at
    // time t0 (Dix summation); false, with nothing written, for dz <= 0, a
    // slowness that is not positive or arrays too short.
    static bool rms_curve(const Array_Float_1D& slowness, double dz, float t0, Array_Float_1D& time,
                          Array_Float_1D& rms);

public Q_SLOTS:
    void create_synthetic();
    void handle_synthetic();
    void reloadVnsModels();
    void handleVnsMod();
    void computeVnsOverlay(bool redraw);
    void handleAnsMod();
    void computeAnsOverlay(bool redraw);
    void handleTomoDatumMod();
    void handleShiftAllTimes();
    void handleMaxStretch();
    void handleAnalysisSignal(int column, const std::string& listName, const std::string& event);
    void handleOffsetBinningCombo(int index);
    void handleOffsetOptions();
    void handleWiggleDisplay();
    void saveAllOptions();
    void handleFirstWidgetPainted();
    void handleDisplay();
    void handleAnalysisCombo();
    void handleAnalysisMethodCombo(int index);
    void handleLocationCombo(int index);
    void handleMapLeftClick(double x, double y);
    void handleStreamChanged();
    void delete_all();
    void import_CardovaneXML();
    void import_EchosASCII();
    void import_EchosASCII_IC();
    void import_TgsASCII();
    void import_OpenCPSASCII();

public:
    // The imports behind the slots, on files already chosen; true when the
    // file gave locations, which then replace the set's.
    bool import_echos_xy(const RootPath& path);
    bool import_echos_ic(const RootPath& gridPath, const RootPath& path);
    bool import_tgs(const RootPath& path);
    bool import_opencps(const RootPath& path);
    bool import_xml(const RootPath& path);

private:
    std::shared_ptr<PickCollection> new_import_collection() const;
    // The non-empty lines; false for fewer than 2.
    static bool import_lines(const RootPath& path, std::vector<std::string>& lines);
    bool import_replace(const std::shared_ptr<PickCollection>& read);
    QWidget* build_analysis_tab();
    QWidget* build_tomo_tab();
    // The curve (or none) as every panel's overlay under the key.
    void tomo_overlay_set(const std::string& key, const QColor& colour, const std::shared_ptr<Array_Float_1D>& time,
                          const std::shared_ptr<Array_Float_1D>& rms, bool redraw);
    QWidget* build_offset_tab();
    // The panel of the kind a header combo names, set up for its column.
    std::shared_ptr<VelPick_Analysis_Base> make_panel(const QString& kind, int column);
    // Saves the velocity set; the first failure is reported, then quiet.
    bool save_velocity_set();
    // With `velocity` the velocity set, with `stream` the stream file
    // (`m_save`); a failure is told in `window` (none: not shown).
    bool save_all(QWidget* window, bool velocity, bool stream);
    QString saveUnsavedEdits() override;
};

}  // namespace Tarnwick
