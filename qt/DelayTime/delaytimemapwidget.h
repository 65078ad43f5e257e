#pragma once

#include <QSplitter>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class Line;
class LineDragUIH;
class Model_DT;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_ColorHistogram_BoxWidget;
class Painter_CompositeWidget;
class Polygon;
class PolyLineUIH;
class PR_CursorTrack;
class Program_Merge;
class TableSelectionWidget;
class UIH;

// The plan view of one delay-time model: its shots and stations coloured by
// a column of the model's tables, or one of its grids with optional
// anisotropy sticks, with the merge's profile line and polygon, which the
// mouse drags and draws. It also turns a column into a grid, builds the
// standard per-refractor grids and lists the model's history. GUI thread
// only.
class DelayTimeMapWidget : public QSplitter {
    Q_OBJECT
public:
    DelayTimeMapWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model);
    ~DelayTimeMapWidget() override;

    // "Drag profile line", "Define polygon", "Select location".
    QString mouseMode() const;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<MouseMoveUIH> m_mouseMoveUIH;
    std::shared_ptr<MouseClickUIH> m_mouseClickUIH;
    std::shared_ptr<LineDragUIH> m_lineDragUIH;
    std::shared_ptr<PolyLineUIH> m_polyLineUIH;
    std::shared_ptr<PR_CursorTrack> m_cursor;
    TableSelectionWidget* m_shotSelection = nullptr;
    TableSelectionWidget* m_stationSelection = nullptr;
    Painter_ColorHistogram_BoxWidget* m_histogram = nullptr;
    QListWidget* m_history = nullptr;

    QCheckBox* m_chkTrackCursor = nullptr;
    QCheckBox* m_chkTrackZoom = nullptr;
    QTabWidget* m_displayTabs = nullptr;
    QCheckBox* m_chkShots = nullptr;
    QCheckBox* m_chkStations = nullptr;
    QLineEdit* m_lePointSize = nullptr;
    ComboStringList* m_comboAttribute = nullptr;
    QCheckBox* m_chkDecimate = nullptr;
    ComboStringList* m_comboGrid = nullptr;
    QCheckBox* m_chkGridShots = nullptr;
    QCheckBox* m_chkGridStations = nullptr;
    QCheckBox* m_chkVectors = nullptr;
    ComboStringList* m_comboBranch = nullptr;
    QLineEdit* m_leStickLength = nullptr;
    QComboBox* m_comboMouse = nullptr;
    ColorLabel* m_labelLength = nullptr;
    ColorLabel* m_labelWorld = nullptr;
    ColorLabel* m_labelIndices = nullptr;
    QTabWidget* m_bottomTabs = nullptr;

Q_SIGNALS:
    // Declared for the profile windows; the map never emits it.
    void lineSegmentChanged(double x1, double y1, double x2, double y2);
    void reload_model_data();

public Q_SLOTS:
    void iam_lineSegment(bool isAppSender, std::shared_ptr<Line> line);
    void iam_polygon(bool isAppSender, std::shared_ptr<Polygon> polygon);
    void reload_model();
    void reloadHistory();
    void tab_changed(int index);
    void convertToGrid();
    // The grids of the branch's elevations and velocities made anew from the
    // tables and saved; a save that fails is told unless `tellFailure` is
    // false (a reload right after a failure that was told already). After
    // an action that stored parts of the model already (`savedBefore`, in
    // words), the failure says that they are stored and the grids are not.
    // True when the grids were stored.
    bool createModelGrids(bool tellFailure = true, const QString& savedBefore = QString());
    void reloadUIH();
    void handleComboUIH(int index);
    void clearPolygon();
    void clearProfile();
    void reloadGrids();
    void reloadGeomCombo();
    // Gives the "Shot" and "Station" lists the model's tables as they are
    // now (a reload replaces them) and lists again the rows nearest the last
    // selected position.
    void reloadSelectionTables();
    void ipc_polygon_changed(const std::string& merge);
    void reloadPlot();
    void handleUIH_MouseMove(UIH* sender);
    void handleUIH_MouseClick(UIH* sender);
    void handleUIH_LineDrag(UIH* sender);
    void handleUIH_Polygon(UIH* sender);
    void handleLineSegmentChanged(double x1, double y1, double x2, double y2);

private:
    bool m_constructing = true;
    bool m_selected = false;
    double m_selectedX = 0.0, m_selectedY = 0.0;
};

}  // namespace Tarnwick
