#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace Tarnwick {

class CmpSortManager;
class ComboStringList;
class DigitalArrayFormingWidget;
class Gather;
class KeyClickUIH;
class Line;
class LineDragUIH;
class Model_Base;
class ModelGrid;
class ModelSelectionWidget;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_ColorHistogram_BoxWidget;
class Painter_CompositeWidget;
class PolyLineUIH;
class PR_CursorTrack;
class PR_Table;
class PRInterface;
class Program_Merge;
class Table;
class UIH;

// The plan-view map of one merge: its shots and stations as points at
// "Easting"/"Northing" coloured by a chosen column, with the merge polygon
// and the host's overlays drawn over them. The mouse action chosen in the
// Options tab decides what a click does: select the nearest shot (station)
// and load its gather, draw the merge polygon, drag a line, or select a CMP
// bin of a CMP sort. Hosts configure the map right after constructing it and
// read the public selection state after `mapClicked` and `lineDefined`.
// GUI thread only.
class RefractionMapWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // `gatherType` is "Shot" or "Station". With `modelChoice` the Options tab
    // offers the "Use model" chooser. With `tabsOnly` the histogram is a third
    // tab; otherwise it stands in a splitter beside the tabs.
    RefractionMapWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model,
                        bool modelChoice, bool tabsOnly, const std::string& gatherType);
    RefractionMapWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model,
                        bool tabsOnly, const std::string& gatherType);
    ~RefractionMapWidget() override;

    // The gather of the last selection; a new empty gather when none.
    std::shared_ptr<Gather> currentGather();
    // Whether a selection loads the gather of the nearest shot or station,
    // and the polarity flag handed on with that load.
    void setLoadGatherOnClick(bool load, bool flag);
    // The colour list comes from this model's tables (when no chooser
    // overrides it).
    void setColorSource(const std::shared_ptr<Model_Base>& model);
    void setGreyColorScale();
    // Light red through grey to light blue, 51 entries.
    void setDivergingColorScale();

    // Appended to the overlays re-added (layer 1000) on every reload; no
    // repaint.
    void addExtraOverlay(const std::shared_ptr<PRInterface>& overlay);
    void addExtraRenderable(const std::shared_ptr<PRInterface>& overlay) { addExtraOverlay(overlay); }
    // Installed on the plot now and after every mode change.
    void addExtraHandler(const std::shared_ptr<UIH>& handler);
    void addExtraUIH(const std::shared_ptr<UIH>& handler) { addExtraHandler(handler); }

    // The overlay layer alone, in drawing order: the plot's text box and
    // cross-hair, the extra overlays (1000), the merge polygon, then with
    // "Display mouse motion on map" the station and shot layers. The cached
    // base image stays valid.
    void reloadOverlays(bool repaint);
    // Redraws the base image now: the shot and station layers are marked
    // modified for this one paint.
    void repaintBase();

    // "Define line" for the map's lifetime: the mouse-action combo is set to
    // it and disabled.
    void forceLineMode();
    void lockDefineLineMode() { forceLineMode(); }

    // The selection of a click at world (x, y) in the current mode.
    void leftClick(double x, double y);
    // When a selection was made, loads its gather again.
    void reloadGather(bool emitSignal);
    // In "Select CMP gather" mode with an open sort: the bin moves by (dx, dy)
    // and its gather is loaded.
    void moveCmpBin(int32_t dx, int32_t dy);

    // The node of (x, y) on a rotated grid (origin, cos and sin over the
    // spacing): trunc(f + 0.5) of each fractional index, held in double
    // within the int32 range before truncating; -9999 for a value that is
    // not a number.
    static int32_t gridNode(double fractional);
    static void gridNodes(const ModelGrid& grid, double x, double y, int32_t& nodeX, int32_t& nodeY);

    // The mode texts.
    QString modeText() const;
    bool selectMode() const;
    bool cmpMode() const;

    std::shared_ptr<Program_Merge> m_project;
    std::string m_gatherType;
    std::shared_ptr<Model_Base> m_model;
    DigitalArrayFormingWidget* m_dafWidget = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    bool m_plotReady = false;
    QTabWidget* m_tabs = nullptr;
    // The row of boxes above the map, where hosts may add their buttons.
    BoxLayoutWidget* m_buttonRow = nullptr;
    bool m_loadGatherOnClick = false;
    bool m_gatherFlag = false;
    std::shared_ptr<Gather> m_gather;
    // The last line dragged in "Define line" mode, in world coordinates.
    std::shared_ptr<Line> m_line;
    std::shared_ptr<PR_Table> m_shotLayer;
    std::shared_ptr<PR_Table> m_stationLayer;
    // The plot's own cross-hair, which every overlay reload puts back.
    std::shared_ptr<PR_CursorTrack> m_cursorTrack;
    std::vector<std::shared_ptr<UIH>> m_extraHandlers;
    std::vector<std::shared_ptr<PRInterface>> m_extraOverlays;
    Painter_ColorHistogram_BoxWidget* m_histogram = nullptr;
    ModelSelectionWidget* m_modelSelection = nullptr;
    ComboStringList* m_cmpCombo = nullptr;
    std::shared_ptr<CmpSortManager> m_cmpSort;
    int32_t m_cmpBinX = 0;
    int32_t m_cmpBinY = 0;
    // "Select shot" (or "Select station"), "Define polygon", "Define line",
    // "Select CMP gather".
    ComboStringList* m_mouseCombo = nullptr;
    QString m_textSelect = QStringLiteral("Select station");
    QString m_textPolygon = QStringLiteral("Define polygon");
    QString m_textLine = QStringLiteral("Define line");
    QString m_textCmp = QStringLiteral("Select CMP gather");
    bool m_constructing = true;
    bool m_firstColorLoad = true;
    // A left click is only handed on as `leftClickSignal`.
    bool m_forwardClicks = false;

    // ---- selection state (read by the hosts) ----
    int32_t ClickSelectedID = -1;
    int32_t m_gridNodeX = 0;
    int32_t m_gridNodeY = 0;
    int64_t m_selectedLine = 0;
    int64_t m_selectedPoint = 0;
    double m_selectedX = 0.0;
    double m_selectedY = 0.0;
    bool m_selectionMade = false;

    std::shared_ptr<MouseClickUIH> m_mouseClickUIH;
    std::shared_ptr<MouseMoveUIH> m_mouseMoveUIH;
    std::shared_ptr<PolyLineUIH> m_polyLineUIH;
    std::shared_ptr<LineDragUIH> m_lineDragUIH;
    std::shared_ptr<KeyClickUIH> m_keyClickUIH;

    QCheckBox* m_chkShots = nullptr;
    QCheckBox* m_chkStations = nullptr;
    ComboStringList* m_colorCombo = nullptr;
    QLineEdit* m_leSize = nullptr;
    QCheckBox* m_chkDecimate = nullptr;
    QCheckBox* m_chkMouseMotion = nullptr;
    QCheckBox* m_chkAxes = nullptr;
    QCheckBox* m_chkGridBoundary = nullptr;

Q_SIGNALS:
    // A gather was loaded or a selection made.
    void mapClicked();
    void leftClickSignal(double x, double y);
    void mouseMoveSignal(double x, double y);
    void mouseComboChanged();
    // `m_line` holds a new line.
    void lineDefined();

public Q_SLOTS:
    void forcePaint();
    void call_widget_draw();
    void cmp_reload_combo();
    void cmp_handle_combo();
    void handle_project_grid_changed();
    void handle_axes();
    void load_time_widget();
    void reloadUpholeCombo();
    void handleMouseCombo(int index = 0);
    void moveToNextGather();
    void moveToPriorGather();
    void moveToID(int id);
    void reloadLocations();
    void reloadColorCombo();
    void reloadPlot();
    void handleProjectChanged();
    void handleKeyClick(UIH* sender);
    void handleLeftClick(UIH* sender);
    void handleMouseMove(UIH* sender);
    void handlePolyLine(UIH* sender);
    void handleLineDrag(UIH* sender);
    void polygon_clear();
    void ipc_mergeGeometryUpdated(const std::string& merge);
    void ipc_polygon_changed(const std::string& merge);
    void handle_shot_moved(int64_t id);
    void handle_station_moved(int64_t id);
    // Any change of the Map tab's boxes: the colour list and the plot again.
    void handleOptions();

private:
    void create_all_widgets(bool modelChoice, bool tabsOnly);
    void reloadMouseCombo();
    // The plot's own handlers, the host's, then those of the mouse action.
    void resetHandlers();
    void addPolygonOverlay();
    void addTableOverlays();
    // The model whose tables the map shows, or none.
    std::shared_ptr<Model_Base> currentModel();
    void currentTables(std::shared_ptr<const Table>& shots, std::shared_ptr<const Table>& stations);
    void loadOrderGather(bool emitSignal);
    void loadCmpGather();
    // Drops an opened CMP sort that is not whole, telling its damage once.
    void cmp_refuse_damaged();
    // Next, prior and by ID: `candidate` becomes the selection.
    void moveTo(int64_t candidate);
    bool trace() const;
};

}  // namespace Tarnwick
