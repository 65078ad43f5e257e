#pragma once

#include "qt/AANS/tomomodelwindow.h"

#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class AANS_AnalysisWidget;
class AANS_Model;
class AANS_ProfileWidget;
class Array_Float_1D;
class ComboStringList;
class Model_Base;
class Program_Merge;
class UIH;

// The window of one AANS model of a merge: the analysis panel on top, then
// the tabs "Map" (a 2-D array, a layer of a 3-D array at a depth or an
// elevation, the difference of two layers, or the model's shots and
// stations coloured by a column; the merge's profile line and polygon are
// drawn and edited on it, the local velocity profile is shown beside it),
// "Profile", "Shot Profile", "Station Profile", "Database profiles", "Pick
// QC", "Column difference", "Crossplots", "Shot/station stacks" (with
// gathers only) and "Error histogram". A model the merge cannot open is said
// ("Cannot open model") and the window stays empty.
class AANS_ModelWidget : public TomoModelWindow {
    Q_OBJECT
public:
    AANS_ModelWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName);
    ~AANS_ModelWidget() override;

    // The model shown (null when it could not be opened).
    std::shared_ptr<AANS_Model> model() const { return m_model; }

    std::shared_ptr<AANS_Model> m_model;
    AANS_ProfileWidget* m_profileWidget = nullptr;
    AANS_AnalysisWidget* m_analysis = nullptr;
    QRadioButton* m_radDepth = nullptr;
    ComboStringList* m_comboVolumeDepth = nullptr;
    QLineEdit* m_leDepth = nullptr;
    QRadioButton* m_radElevation = nullptr;
    ComboStringList* m_comboVolumeElevation = nullptr;
    ComboStringList* m_comboElevation = nullptr;
    QRadioButton* m_radDifference = nullptr;
    ComboStringList* m_comboVolumeDifference = nullptr;
    ComboStringList* m_comboFirst = nullptr;
    ComboStringList* m_comboSecond = nullptr;

    QCheckBox* m_chkTrackMouse = nullptr;
    int32_t m_profileSampleCount = 0;
    std::shared_ptr<Array_Float_1D> m_profileElevations;
    std::shared_ptr<Array_Float_1D> m_profileSlowness;

public Q_SLOTS:
    void reload() override;
    void reloadCombos() override;
    void handleTabs(int index) override;
    void handleProfileModified();
    void handleLineSegmentChanged(double x1, double y1, double x2, double y2);
    void handleDataModified() override;
    // The local velocity profile at a map position, beside the map.
    void profile_local(double x, double y) override;
    void handleUIH_MouseMove(UIH* handler) override;
    void handleDatabaseModified() override;
    void handleUIH_LineDrag(UIH* handler) override;

protected:
    Model_Base* windowModel() const override;

private:
    QWidget* buildMapTab();
    QWidget* buildDisplayTab();
    std::vector<std::pair<const char*, QString>> modelDescription() const override;
    // The controls of the checked plot kind enabled.
    void enableControls() override;
};

}  // namespace Tarnwick
