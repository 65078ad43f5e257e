#pragma once

#include <QSplitter>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class ColorLabel;
class ColorPicker;
class ComboStringList;
class FileSelectorWidget_Grid;
class GridLayoutWidget;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class ProfileLocationsWidget;
class PR_Points;
class Program_Merge;
class SimpleTableWidget;
class Table;
class UIH;
class VerticalProfile_Location;
class WellLogParser;

// Velocity against depth at one map point from every source the merge
// offers: the open refraction models (one switchable row each), the nearest
// imported profile, the moveout trend and a LAS sonic log (V = Scalar /
// Sonic). The point follows the cursor of any map of the process, or clicks
// on this window's map, optionally snapped to the nearest shot. Well
// coordinates can be imported and picked into the well position. GUI thread
// only.
class VerticalProfileWidget_V2 : public QSplitter {
    Q_OBJECT
public:
    explicit VerticalProfileWidget_V2(const std::shared_ptr<Program_Merge>& merge);
    ~VerticalProfileWidget_V2() override;

    // Computes and draws everything for the point; a negative easting means
    // no point and draws nothing.
    void profile(double x, double y);
    // The integer shown for a coordinate: truncated toward zero, saturated at
    // the int32 range; -9999 for a value that is not a number.
    static int32_t statusValue(double v);
    // The profile of a listed model at the point; null without one.
    std::shared_ptr<VerticalProfile_Location> modelProfile(const std::string& kind, const std::string& name, double x,
                                                           double y);

    std::shared_ptr<Program_Merge> m_merge;
    bool m_building = true;
    double m_x = -999.0;
    double m_y = 0.0;
    Painter_CompositeWidget* m_profilePlot = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    std::shared_ptr<MouseMoveUIH> m_moveUIH;
    std::shared_ptr<MouseClickUIH> m_clickUIH;
    std::shared_ptr<KeyClickUIH> m_keyUIH;
    std::shared_ptr<PR_Points> m_marker;
    QRadioButton* m_radioMove = nullptr;
    QRadioButton* m_radioClick = nullptr;
    QCheckBox* m_chkSnap = nullptr;
    ColorLabel* m_status = nullptr;

    std::vector<std::pair<std::string, std::string>> m_modelList;
    GridLayoutWidget* m_modelGrid = nullptr;
    std::vector<QCheckBox*> m_rowVisible;
    std::vector<QLabel*> m_rowKind;
    std::vector<QLabel*> m_rowName;
    std::vector<ColorPicker*> m_rowColor;
    std::vector<QLineEdit*> m_rowThickness;
    int m_rowCount = 0;

    QCheckBox* m_chkTrend = nullptr;
    QLineEdit* m_editModelDepth = nullptr;
    QLineEdit* m_editNodeCount = nullptr;
    ProfileLocationsWidget* m_locationsWidget = nullptr;

    std::shared_ptr<WellLogParser> m_parser;
    FileSelectorWidget_Grid* m_lasFile = nullptr;
    ColorLabel* m_labelAPI = nullptr;
    ColorLabel* m_labelUWI = nullptr;
    QLineEdit* m_editWellEasting = nullptr;
    QLineEdit* m_editWellNorthing = nullptr;
    ComboStringList* m_comboSonic = nullptr;
    QCheckBox* m_chkSonic = nullptr;
    QLineEdit* m_editScalar = nullptr;
    QLineEdit* m_editLineThickness = nullptr;
    ColorPicker* m_lineColor = nullptr;
    SimpleTableWidget* m_curvesTable = nullptr;
    SimpleTableWidget* m_wellTable = nullptr;
    SimpleTableWidget* m_coordsWidget = nullptr;
    std::shared_ptr<Table> m_coords;

public Q_SLOTS:
    void ipc_mouseMove_XY(double x, double y);
    void handleMapMoveUIH(UIH* sender);
    void handleMapClickUIH(UIH* sender);
    void handleKeyClickUIH(UIH* sender);
    void reloadAll();
    void handle_locations_changed() { reloadAll(); }
    void reloadMapPlot();
    void reload_models();
    void compute_moveout_velocity();
    void handleLASChanged();
    void import_coords_comma();
    void import_coords_space();
    void handleCoordTable(int row, int column);

private:
    QWidget* createLeftPane();
    QWidget* createMiddlePane();
    QWidget* createRightPane();
    void add_model_row();
    void import_coords(bool commas);
    // The sonic curve and "DEPT" of a valid LAS file are both there.
    bool sonicReady() const;
};

}  // namespace Tarnwick
