#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QTabWidget;

namespace Tarnwick {

class ComboStringList;
class Line;
class LineDragUIH;
class Model_Base;
class Painter_CompositeWidget;
class PR_Table;
class PRInterface;
class Program_Merge;
class UIH;

// The plan-view map of one merge: its shots and stations as coloured points
// at "Easting"/"Northing", with the merge polygon drawn over them. Host
// windows add their own handlers and overlays, which every reload keeps.
// The mouse action chosen in the Options tab decides which handler the map
// installs; in "Define line" a finished drag becomes `m_line`. GUI thread
// only.
class RefractionMapWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // `gatherType` is "Shot" or "Station"; `tabsOnly` as the hosts pass it.
    RefractionMapWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model,
                        bool tabsOnly, const std::string& gatherType);
    ~RefractionMapWidget() override;

    // Appended to the overlays re-added (layer 1000) on every reload.
    void addExtraOverlay(const std::shared_ptr<PRInterface>& overlay);
    void addExtraRenderable(const std::shared_ptr<PRInterface>& overlay) { addExtraOverlay(overlay); }
    // Installed on the plot now and after every reload.
    void addExtraHandler(const std::shared_ptr<UIH>& handler);

    // Base layer again from the merge's tables, then the overlays.
    void reloadPlot();
    // The overlay layer alone, in drawing order: the plot's text box and
    // cross-hair, the extra overlays (1000), the merge polygon, then with
    // "Display mouse motion on map" the station and shot layers. The cached
    // base image stays valid.
    void reloadOverlays(bool repaint);

    // "Define line" for the map's lifetime: the mouse-action combo is set to
    // it and disabled.
    void lockDefineLineMode();
    // Whether a click in the select mode loads the gather of the nearest
    // shot or station, and the flag handed on with that load.
    void setLoadGatherOnClick(bool load, bool flag);

    std::shared_ptr<Program_Merge> m_project;
    std::shared_ptr<Model_Base> m_model;
    std::string m_gatherType;
    QTabWidget* m_tabs = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<PR_Table> m_shotLayer;
    std::shared_ptr<PR_Table> m_stationLayer;
    std::vector<std::shared_ptr<UIH>> m_extraHandlers;
    std::vector<std::shared_ptr<PRInterface>> m_extraOverlays;
    QCheckBox* m_chkShots = nullptr;
    QCheckBox* m_chkStations = nullptr;
    QCheckBox* m_chkMouseMotion = nullptr;
    // "Select shot" (or "Select station"), "Define polygon", "Define line".
    ComboStringList* m_mouseCombo = nullptr;
    std::shared_ptr<LineDragUIH> m_lineDragUIH;
    // The last line dragged in "Define line" mode, in world coordinates.
    std::shared_ptr<Line> m_line;
    bool m_loadGatherOnClick = false;
    bool m_gatherFlag = false;

Q_SIGNALS:
    // `m_line` holds a new line.
    void lineDefined();

public Q_SLOTS:
    void handleOptions();
    void handleMouseCombo();
    void handleLineDrag(UIH* sender);

private:
    // The plot's own handlers, the host's, then the one of the mouse action.
    void resetHandlers();
    void addPolygonOverlay();
    void addTableOverlays();
};

}  // namespace Tarnwick
