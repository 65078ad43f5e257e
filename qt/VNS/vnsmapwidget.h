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
class PR_SimpleGrid;
class Painter_CompositeWidget;
class Program_Merge;
class SimpleTableView;
class TomoVNS;
class UIH;
class VNSAnalysisWidget;
class VNSPickQCWidget;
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
    VNSPickQCWidget* m_pickQC = nullptr;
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
    void reload();
    void reloadCombos();
    void reloadHistory();
    void reload_all_data();
    void load_model_compare();
    void profile_local(double x, double y);
    void profile_imported();
    void handleTypeChanged();
    void convertToGrid();
    void clearPolygon();
    void clearProfile();
    void handleComboUIH(int index);
    void loadBaseUIH();
    void handleTabs(int index);
    void handle_update_text_box(double x, double y);
    void handle_error_histogram_request();
    void handle_error_histogram_request_kill_picks();
    void handleDataModified();
    void handleDatabaseModified();
    void reloadAllModelData();
    void ipc_line(double x1, double y1, double x2, double y2);
    void ipc_polygon_changed(const std::string& merge);
    void ipc_shotMoved(int64_t id);
    void ipc_stationMoved(int64_t id);
    void handleUIH_MouseMove(UIH* handler);
    void handleUIH_MouseClick(UIH* handler);
    void handleUIH_LineDrag(UIH* handler);
    void handleUIH_Polygon(UIH* handler);
    void handleUIH_KeyClick(UIH* handler);

private:
    QWidget* buildMapTab();
    QWidget* buildDisplayTab();
    QWidget* buildHistoryTab();
    QWidget* buildCompareTab();
    void enableControls();
    void profileBounds();
};

}  // namespace Tarnwick
