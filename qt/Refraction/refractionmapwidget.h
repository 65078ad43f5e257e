#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QTabWidget;

namespace Tarnwick {

class Model_Base;
class Painter_CompositeWidget;
class PR_Table;
class PRInterface;
class Program_Merge;
class UIH;

// The plan-view map of one merge: its shots and stations as coloured points
// at "Easting"/"Northing". Host windows add their own handlers and overlays,
// which every reload keeps.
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
    void reloadOverlays(bool repaint);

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

public Q_SLOTS:
    void handleOptions();
};

}  // namespace Tarnwick
