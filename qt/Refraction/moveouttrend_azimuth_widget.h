#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QSplitter>

#include <memory>
#include <string>

class QLineEdit;
class QTabWidget;

namespace Tarnwick {

class Bounds;
class Gather;
class GatherDisplayWidget;
class GatherGroupingWidget;
class MouseClickUIH;
class MouseMoveUIH;
class MoveoutTrend_Azimuth;
class MoveoutTrend_Azimuth_Location;
class Painter_CompositeWidget;
class PickDisplayWidget;
class PR_GatherSpider;
class PR_MoveoutTrendAzimuthLocations;
class PR_MoveoutTrendAzimuthPicks;
class PR_Wiggles;
class Program_Merge;
class RefractionMapWidget;
class ScreenCapper;
class StreamEditorWidget;
class UIH;

// One cell of the "Map plots" tab: the offset and azimuth (degrees) at which
// the trend time is mapped, above its map.
class MoveoutTrend_Azimuth_Widget_Entry : public BoxLayoutWidget {
    Q_OBJECT
public:
    MoveoutTrend_Azimuth_Widget_Entry();

    QLineEdit* m_leOffset = nullptr;
    QLineEdit* m_leAzimuth = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
};

// The azimuth-dependent moveout trend of a merge: a map click selects or
// makes a trend location and loads the nearest gather; the grouped gather is
// shown trend-corrected, and a click on one of its traces stores a pick
// (distance, azimuth, time) at the location. Two further tabs map the
// trend's time difference between two azimuths and its time at four
// offset/azimuth pairs. The merge's own trend is edited in place and saved
// after every edit. GUI thread only.
class MoveoutTrend_Azimuth_Widget : public QSplitter {
    Q_OBJECT
public:
    explicit MoveoutTrend_Azimuth_Widget(const std::shared_ptr<Program_Merge>& merge);
    ~MoveoutTrend_Azimuth_Widget() override;

    // The merge's trend (never null while the window has a merge).
    std::shared_ptr<MoveoutTrend_Azimuth> trend() const;
    std::shared_ptr<MoveoutTrend_Azimuth_Location> currentLocation() const;
    // The rest of a map click once the map has loaded `gather` (an empty
    // one stands in for none): it becomes the map gather, with distances
    // where it lacks them, is decimated, grouped, processed and drawn.
    void take_map_gather(const std::shared_ptr<Gather>& gather);

    std::shared_ptr<Program_Merge> m_merge;
    bool m_hasSeismic = false;
    QTabWidget* m_definitionTabs = nullptr;
    RefractionMapWidget* m_map = nullptr;
    bool m_firstClick = true;
    std::shared_ptr<Gather> m_mapGather;
    std::shared_ptr<Gather> m_workingGather;
    std::shared_ptr<Gather> m_processedGather;
    std::shared_ptr<Gather> m_moveoutGather;

    // ---- map tabs ----
    QLineEdit* m_leMapGridSize = nullptr;
    MoveoutTrend_Azimuth_Widget_Entry* m_entries[4] = {nullptr, nullptr, nullptr, nullptr};
    std::shared_ptr<Bounds> m_rangeX;
    std::shared_ptr<Bounds> m_rangeY;
    Painter_CompositeWidget* m_diffPlot = nullptr;
    QLineEdit* m_leDiffGridSize = nullptr;
    QLineEdit* m_leDiffOffset = nullptr;
    QLineEdit* m_leDiffAzimuth1 = nullptr;
    QLineEdit* m_leDiffAzimuth2 = nullptr;

    Painter_CompositeWidget* m_trendPlot = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    PickDisplayWidget* m_pickDisplay = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    QLineEdit* m_leLocationSpacing = nullptr;
    QLineEdit* m_leDistanceSpacing = nullptr;
    QLineEdit* m_leAzimuthSpacing = nullptr;
    QLineEdit* m_leOffsetScalar = nullptr;
    QLineEdit* m_leOffsetMinWeight = nullptr;
    QLineEdit* m_leAzimuthScalar = nullptr;
    QLineEdit* m_leAzimuthMinWeight = nullptr;
    QLineEdit* m_leAzimuthOffsetCutoff = nullptr;
    QLineEdit* m_leValidRadius = nullptr;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<PR_MoveoutTrendAzimuthLocations> m_locations;
    std::shared_ptr<PR_GatherSpider> m_spider;
    std::shared_ptr<PR_MoveoutTrendAzimuthPicks> m_picks;
    std::shared_ptr<MouseClickUIH> m_groupClick;
    std::shared_ptr<MouseMoveUIH> m_groupMove;
    Painter_CompositeWidget* m_crossPlot = nullptr;
    Painter_CompositeWidget* m_groupPlot = nullptr;
    GatherGroupingWidget* m_groupWidget = nullptr;
    std::shared_ptr<Gather> m_groupedGather;
    std::shared_ptr<Gather> m_processedGroupedGather;
    std::shared_ptr<ScreenCapper> m_capper;
    // "WTF" is reported once per window.
    bool m_reportedDistance = false;

public Q_SLOTS:
    void handleMapLeftClick(double x, double y);
    void handleStream();
    void reloadGroupGather();
    void applyMoveout();
    void reloadPlot();
    void handleLeftClick_Group(UIH* sender);
    void handleMouseMove_Group(UIH* sender);
    void reloadCrossplot();
    void reloadDiffPlot();
    void reloadMapPlots();
    void handleOptions();
    void deleteAll();
    void deleteAllPicksatCurrentLocation();
    void clear_empty();
    void handleJustPainted(Painter_CompositeWidget* sender);
    // No batch job kills picks against the azimuthal trend: nothing.
    void killPicks() {}
    void handleSlider(int value);
    void handleBottomTabs(int index);

private:
    QWidget* buildDiffTab();
    QWidget* buildMapTab();
    std::shared_ptr<ScreenCapper> capper();
    void saveTrend();
    std::shared_ptr<Gather> processed(const std::shared_ptr<Gather>& gather);
    // The trend sampled over the merge's extent on cells of size c, drawn
    // in the plot; `value` gives the sample at (x, y).
    template <class F>
    void drawTrendMap(Painter_CompositeWidget* plot, double c, F value);
};

}  // namespace Tarnwick
