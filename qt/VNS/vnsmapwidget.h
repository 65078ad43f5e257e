#pragma once

#include "qt/AANS/tomomodelwindow.h"

#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class Model_Base;
class PR_SimpleGrid;
class Painter_CompositeWidget;
class Program_Merge;
class SimpleTableView;
class TomoVNS;
class UIH;
class VNSAnalysisWidget;
class VNSProfileWidget;
class VNSProfileWidget2D;
class VNSSelectionWidget;

// The window of one VNS model of a merge, the twin of the AANS model window:
// the analysis panel on top, then the tabs "Map" (a 2-D array, a layer of a
// 3-D array, or the model's shots and stations coloured by a column, with
// the merge's profile line and polygon, the local profile and the table of
// the model values below the cursor), "Pick QC", "Column difference",
// "Crossplots", "Profile", "Shot profiles", "Station profiles", "Database
// profiles", "Shot/station stacks" (with gathers only), "Model comparison"
// and "Error histogram". A model the merge cannot open is said ("Cannot open
// model") and the window stays empty.
class VNSMapWidget : public TomoModelWindow {
    Q_OBJECT
public:
    VNSMapWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName);
    ~VNSMapWidget() override;

    // The model shown (null when it could not be opened).
    std::shared_ptr<TomoVNS> model() const { return m_model; }

    std::shared_ptr<TomoVNS> m_model;
    VNSProfileWidget* m_profileWidget = nullptr;
    VNSProfileWidget2D* m_shotProfiles = nullptr;
    VNSProfileWidget2D* m_stationProfiles = nullptr;
    VNSAnalysisWidget* m_analysis = nullptr;
    SimpleTableView* m_verticalTable = nullptr;

    QRadioButton* m_radLayer = nullptr;
    ComboStringList* m_comboVolume = nullptr;
    ComboStringList* m_comboLayer = nullptr;
    QCheckBox* m_chkHTI = nullptr;
    QLineEdit* m_leVectorLength = nullptr;

    QCheckBox* m_chkTrack = nullptr;
    ColorLabel* m_lblCursor = nullptr;
    // The fixed bounds of the local profile (velocity from the whole
    // "Slowness", elevation from the whole "NodeZ"), taken once per reload.
    bool m_profileBoundsValid = false;
    double m_profileVelocityMin = 0.0, m_profileVelocityMax = 1.0;
    double m_profileElevationMin = 0.0, m_profileElevationMax = 1.0;

    VNSSelectionWidget* m_compareSelection = nullptr;
    ComboStringList* m_compareLayer = nullptr;
    QCheckBox* m_chkCompareShots = nullptr;
    QCheckBox* m_chkCompareStations = nullptr;
    QLabel* m_compareStatus = nullptr;
    Painter_CompositeWidget* m_comparePlot = nullptr;
    std::shared_ptr<PR_SimpleGrid> m_compareGrid;

public Q_SLOTS:
    void reload_all_data();
    void load_model_compare();
    void reload() override;
    void reloadCombos() override;
    void profile_local(double x, double y) override;
    void profile_imported();
    void clearProfile();
    void handleTabs(int index) override;
    void handleUIH_LineDrag(UIH* handler) override;
    void handleUIH_MouseMove(UIH* handler) override;
    void handleDataModified() override;
    void handleDatabaseModified() override;

protected:
    Model_Base* windowModel() const override;

private:
    QWidget* buildMapTab();
    QWidget* buildDisplayTab();
    QWidget* buildCompareTab();
    std::vector<std::pair<const char*, QString>> modelDescription() const override;
    void enableControls() override;
    void profileBounds();
};

}  // namespace Tarnwick
