#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;

namespace Tarnwick {

class Array_Float_2D;
class ComboStringList;
class GeometryWidget_Difference;
class GridLayoutGroupBox;
class GridLayoutHelpers;
class Histogram_BoxWidget;
class KeyClickUIH;
class Line;
class LineDragUIH;
class Model_Base;
class ModelGrid;
class MouseClickUIH;
class MouseMoveUIH;
class PR_CursorTrack;
class PR_Points;
class PR_SimpleGrid;
class Painter_ColorHistogram_BoxWidget;
class Painter_CompositeWidget;
class PolyLineUIH;
class Program_Merge;
class ScreenCapper;
class ShotReceiverStackWidget;
class TableSelectionWidget;
class TomoAnalysisPanel;
class TomoPickQCWidget;
class UIH;

// What the AANS and VNS model windows show alike: the merge and the model's
// name, the tabs with the map plot (its profile line, polygon, cursor and
// mouse handlers, the shots and stations or a 2-D array coloured under its
// colour histogram), the rows picked on the map, the local velocity profile,
// the history list, the column difference, the pick QC, the stacks and the
// error histogram, and the slots that treat them alike. Each window adds its
// model, its analysis panel and the tabs and plot kinds of its own.
class TomoModelWindow : public BoxLayoutWidget {
    Q_OBJECT
public:
    ~TomoModelWindow() override;

    // The name the window was opened with.
    std::string modelName() const { return m_modelName; }
    // Why the model could not be opened (a name that cannot be a model's, no
    // such model, a damaged stored part), as the merge says it; empty when
    // the window shows its model. A refused window builds nothing and says
    // nothing itself: its opener tells the reason and shows no window.
    const std::string& refusal() const { return m_refusal; }

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_modelName;
    std::string m_refusal;
    std::shared_ptr<Line> m_line;
    Painter_ColorHistogram_BoxWidget* m_colorHistogram = nullptr;
    ShotReceiverStackWidget* m_stackWidget = nullptr;
    GeometryWidget_Difference* m_columnDifference = nullptr;
    Histogram_BoxWidget* m_histogram = nullptr;
    TomoPickQCWidget* m_pickQC = nullptr;
    QTabWidget* m_tabs = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    TableSelectionWidget* m_shotSelection = nullptr;
    TableSelectionWidget* m_stationSelection = nullptr;

    QCheckBox* m_chkTrackCursor = nullptr;
    QCheckBox* m_chkTrackZoom = nullptr;
    QCheckBox* m_chkShowShots = nullptr;
    QCheckBox* m_chkShowStations = nullptr;
    QRadioButton* m_radGeometry = nullptr;
    ComboStringList* m_comboColumn = nullptr;
    QLineEdit* m_lePixelSize = nullptr;
    QCheckBox* m_chkDecimate = nullptr;
    QPushButton* m_pbConvertToGrid = nullptr;
    QRadioButton* m_rad2D = nullptr;
    ComboStringList* m_combo2D = nullptr;

    std::shared_ptr<PR_SimpleGrid> m_grid;
    QComboBox* m_comboUIH = nullptr;
    std::shared_ptr<MouseMoveUIH> m_uihMove;
    std::shared_ptr<MouseClickUIH> m_uihClick;
    std::shared_ptr<LineDragUIH> m_uihLine;
    std::shared_ptr<PolyLineUIH> m_uihPolygon;
    std::shared_ptr<KeyClickUIH> m_uihKey;
    QLabel* m_lblProfileLength = nullptr;
    QListWidget* m_historyList = nullptr;
    std::shared_ptr<PR_CursorTrack> m_cursor;
    Painter_CompositeWidget* m_profilePlot = nullptr;
    std::shared_ptr<PR_Points> m_profilePoints;
    std::shared_ptr<ScreenCapper> m_screenCapper;
    // The key and title of the plot now shown.
    std::string m_plotKey;
    QString m_plotTitle;

Q_SIGNALS:
    // Declared for the windows that follow the profile line; never emitted.
    void lineSegmentChanged(double x1, double y1, double x2, double y2);

public Q_SLOTS:
    // The map plot drawn again from the checked plot kind.
    virtual void reload() = 0;
    // Every list of the window filled again from the model.
    virtual void reloadCombos() = 0;
    virtual void handleTabs(int index) = 0;
    // An edit of the analysis panel changed the model.
    virtual void handleDataModified() = 0;
    virtual void handleDatabaseModified() = 0;
    // The local velocity profile at a map position.
    virtual void profile_local(double x, double y) = 0;
    virtual void handleUIH_MouseMove(UIH* handler) = 0;
    virtual void handleUIH_LineDrag(UIH* handler) = 0;

    void reloadHistory();
    void handleTypeChanged();
    // The shots and stations column as a 2-D array, saved (a failure told)
    // and shown.
    void convertToGrid();
    void clearPolygon();
    void handleComboUIH(int index);
    // The map's handlers: the left button's mode (profile line or polygon),
    // then the click and key handlers, then the mouse move.
    void loadBaseUIH();
    // The value of the node nearest (x, y) in the value box.
    void handle_update_text_box(double x, double y);
    void handle_error_histogram_request();
    void handle_error_histogram_request_kill_picks();
    void ipc_line(double x1, double y1, double x2, double y2);
    void ipc_polygon_changed(const std::string& merge);
    void ipc_shotMoved(int64_t id);
    void ipc_stationMoved(int64_t id);
    // The shot and station rows nearest the click.
    void handleUIH_MouseClick(UIH* handler);
    // "S" shows the local profile at the cursor.
    void handleUIH_KeyClick(UIH* handler);
    // The polygon drawn on the map, once finished, made the merge's.
    void handleUIH_Polygon(UIH* handler);
    // The model read again with the merge's geometry, and the lists
    // refilled; false without a model.
    bool reloadAllModelData();

protected:
    // What sets the two windows apart where they are otherwise alike.
    struct Kind {
        // The kind's index in the column difference's model type list.
        int modelType;
        // Nodes of filling when a column is converted to a grid.
        int fillRadius;
        // The key handler before the click handler.
        bool keyFirst;
        // A polygon drawn on the map needs this many points to be taken.
        size_t polygonMinPoints;
    };
    TomoModelWindow(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName, const Kind& kind);

    // The model shown; null when it could not be opened.
    virtual Model_Base* windowModel() const = 0;
    // The rows (label, value) of the "Model description" on the "History" tab.
    virtual std::vector<std::pair<const char*, QString>> modelDescription() const = 0;
    // The plot kind's controls enabled.
    virtual void enableControls() = 0;

    // ---- construction ------------------------------------------------------------------------
    // The analysis panel (already made) on top of the window, with "Reload
    // all data" and the two screen capture buttons after its menus.
    void addAnalysis(TomoAnalysisPanel* analysis);
    // The last tab, "Error histogram", then the tabs into the window.
    void addHistogramTab();
    // The merge's profile line, polygon, moved shots and stations and
    // database changes followed by the window.
    void connectMerge();
    // The map's colour histogram and value box, and both sides of the column
    // difference set to this model.
    void hookPlot();
    // The map tab's splitter: the "Display" tab (`display`) and the "History"
    // tab, then the map plot; the caller adds the right-hand pane.
    QSplitter* startMapTab(QWidget* display);
    // The stretch of the map tab's three panes.
    static void finishMapTab(QSplitter* splitter);
    // The "Shot" and "Station" tabs of the rows picked on the map.
    void addSelectionTabs(QTabWidget* tabs);
    // The model's tables as they are now (a reload of the model makes them
    // anew) into the "Shot" and "Station" tabs, and the rows shown there
    // picked again from them at the last click.
    void reloadSelectionTables();
    // The plot of the local velocity profile.
    static Painter_CompositeWidget* newProfilePlot();
    // "Track mouse cursor" and "Track shared zoom" (both ticked), then "Show
    // shots" and "Show stations": two rows of `panel` with `margin`.
    void addTrackRows(BoxLayoutWidget* panel, int margin);
    // Rows 0 to 6 of the plot choice: the shots and stations coloured by a
    // column (pixel size, decimation, "Convert to grid"), or a 2-D array
    // (chosen).
    void addPlotRows(GridLayoutHelpers* plot);
    // The "User controls" group with the left mouse button's mode in row 0;
    // the caller adds the rest.
    GridLayoutGroupBox* addUserControls(BoxLayoutWidget* panel);

    // ---- the map plot ------------------------------------------------------------------------
    // A plot of `values` on the nodes of `grid`, masked by its ray coverage.
    static std::shared_ptr<PR_SimpleGrid> gridPlot(ModelGrid& grid, const std::shared_ptr<Array_Float_2D>& values);
    // The merge's shots and stations over `plot` (layer 1), each when its box
    // is ticked.
    void addMergeTables(Painter_CompositeWidget* plot, QCheckBox* shots, QCheckBox* stations, bool decimate);
    // The model's stations and shots coloured by `column` (the pixel size
    // given, 3 to 25).
    void addGeometry(const std::string& column, bool decimate);
    // The last step of a reload: cursor, profile line (its length said),
    // polygon, zoom and the mouse handlers.
    void addOverlays();
    // The column and 2-D array lists; false without a model.
    bool reloadSurveyCombos();

private:
    // The "History" tab: the "Model description", "Reload history" and the
    // model's history list.
    QWidget* buildHistoryTab();
    // The map plot and its mouse and key handlers.
    void buildPlot();

    Kind m_kind;
};

}  // namespace Tarnwick
