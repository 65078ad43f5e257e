#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/retriedsave.h"

#include <QSplitter>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace Tarnwick {

class BoxLayoutWidget;
class DataStore;
class DigitalArrayFormingWidget;
class Gather;
class GatherDisplayWidget;
class GatherGroupingWidget;
class GatherPlot_HeaderWidget;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class MoveoutTrendData;
class MoveoutTrendData_Location;
class Painter_CompositeWidget;
class PickDisplayWidget;
class PR_GatherSpider;
class PR_MoveoutTrendLocations;
class PR_MoveoutTrendSelectedLocation;
class PR_Wiggles;
class Program_Merge;
class RefractionMapWidget;
class ScreenCapper;
class SliderParameter_Double;
class StreamEditorWidget;
class UIH;

// The moveout trend of a merge with seismic gathers: trend locations placed
// on the map, each holding offset/time pairs picked on the gather of the
// station or shot there, with the segment velocities and delay times of the
// current location, its 1-D velocity inversion and a map of the trend time
// at one offset. It edits the merge's own trend in place and saves it after
// every edit (`Program_Merge::moveoutTrend_save`); the trend is exchanged
// with the sibling product as CSV and used to kill picks in batch. GUI
// thread only.
class MoveoutTrendWidget : public QSplitter {
    Q_OBJECT
public:
    MoveoutTrendWidget(const std::shared_ptr<Program_Merge>& merge, QWidget* parent = nullptr);
    ~MoveoutTrendWidget() override;

    // The merge's trend (never null while the window has a merge).
    std::shared_ptr<MoveoutTrendData> trend() const;
    // The trend's current location, or none.
    std::shared_ptr<MoveoutTrendData_Location> currentLocation() const;
    RootPath optionsPath() const;

    // The trend file exchange and the batch pick kill, shared with the
    // window that works on picks alone. The import returns the first
    // location read, or none.
    static void csv_export(QWidget* parent, const std::shared_ptr<MoveoutTrendData>& trend);
    static std::shared_ptr<MoveoutTrendData_Location> csv_import(QWidget* parent,
                                                                 const std::shared_ptr<MoveoutTrendData>& trend);
    // The trend file at `path` read into `trend` (`MoveoutTrendData::read_csv`):
    // a file refused (a field that is not a number, no location line) leaves
    // the trend as it was and is told once under "Cannot import trend",
    // naming the line and field or saying that no location was read,
    // followed by `consequence`. True when read.
    static bool csv_read(QWidget* parent, const std::shared_ptr<MoveoutTrendData>& trend, const RootPath& path,
                         const QString& consequence);
    static void kill_picks(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, double halo);

    // Pieces the trend windows share.
    // The merge's trend, none without a merge.
    static std::shared_ptr<MoveoutTrendData> merge_trend(const std::shared_ptr<Program_Merge>& merge);
    // A trend's current location, or none.
    template <class Trend>
    static auto selected_location(const std::shared_ptr<Trend>& trend) -> decltype(trend->m_selected)
    {
        return trend ? trend->m_selected : nullptr;
    }
    // The store of a window's options, "<merge>/PickerGuiOptions/<file>";
    // empty without a merge.
    static RootPath options_path(const std::shared_ptr<Program_Merge>& merge, const char* file);
    // The row of screen captures, help and "Delete all locations" (the
    // owner's deleteAll()) at the top of an options tab.
    static void add_capture_row(BoxLayoutWidget* options, QWidget* owner,
                                const std::function<std::shared_ptr<ScreenCapper>()>& capper,
                                const QString& helpFile);
    // A window's screen capper, made at first use.
    static std::shared_ptr<ScreenCapper> make_capper(std::shared_ptr<ScreenCapper>& capper, QWidget* owner,
                                                     const std::shared_ptr<Program_Merge>& merge,
                                                     const QString& imageName);
    // The time, velocity and delay plots against distance.
    static Painter_CompositeWidget* distance_plot(int id, const QString& title);
    // Gives every trace of `gather` a usable "Trace" "Distance", by which
    // the trend plots place traces and take picks: where the column is
    // missing (a merge imported from SEG-Y has none) or holds less than the
    // trace's offset (a missing value standing in), the offset is used.
    // Traces without a usable offset keep what they hold.
    static void fill_distances(const std::shared_ptr<Gather>& gather);
    // Offsets, distances and azimuths recomputed from the positions
    // (Tools_Gather::computeOffsetAndAzimuth_all), then `fill_distances`;
    // false when the gather still has no "Trace" "Distance".
    static bool trend_distances(const std::shared_ptr<Gather>& gather);
    // Removes the trend location nearest (x, y), saves the trend and shows
    // the new current location on the map; returns its gather, or none.
    static std::shared_ptr<Gather> remove_location(RefractionMapWidget* map,
                                                   const std::shared_ptr<Program_Merge>& merge, double x, double y);
    // The velocity and delay plots follow the distance range of the time
    // plot.
    static void follow_distance(Painter_CompositeWidget* plot, Painter_CompositeWidget* velocity,
                                Painter_CompositeWidget* delay);
    // The picks ("Pick_User") of a gather against offset.
    static void plot_picks(Painter_CompositeWidget* plot, const std::shared_ptr<Gather>& gather);
    // The trend's time (or velocity) at one offset as a map over the merge's
    // geometry, grid cells of the given size, the locations over it; with
    // `label` the offset is named above the map.
    static void load_trend_map(Painter_CompositeWidget* plot, const std::shared_ptr<Program_Merge>& merge,
                               const std::shared_ptr<MoveoutTrendData>& trend, double cell, double offset,
                               bool velocity, bool label,
                               const std::shared_ptr<PR_MoveoutTrendLocations>& locations);
    // The time, velocity and delay plots emptied; false (and the plots
    // zoomed out) where the gather has too few traces to draw.
    static bool clear_distance_plots(RefractionMapWidget* map, Painter_CompositeWidget* plot,
                                     Painter_CompositeWidget* velocityPlot, Painter_CompositeWidget* delayPlot,
                                     const std::shared_ptr<Gather>& gather);
    // The pick acceptance halo, `halo` ms either side of zero time.
    static void add_halo(Painter_CompositeWidget* plot, double halo, const QColor& color);
    // The current location's pairs, segment velocities and delay times,
    // with the grid lines and the zero-time line.
    static void add_selected(Painter_CompositeWidget* plot, Painter_CompositeWidget* velocityPlot,
                             Painter_CompositeWidget* delayPlot,
                             const std::shared_ptr<PR_MoveoutTrendSelectedLocation>& time,
                             const std::shared_ptr<PR_MoveoutTrendSelectedLocation>& velocity,
                             const std::shared_ptr<PR_MoveoutTrendSelectedLocation>& delay, bool reducedTime,
                             bool zeroTimePicks, double reductionVelocity);
    // The gather's spider and the locations on the map; the plots zoomed
    // out, picking on the time plot.
    static void finish_distance_plots(RefractionMapWidget* map, const std::shared_ptr<PR_GatherSpider>& spider,
                                      const std::shared_ptr<PR_MoveoutTrendLocations>& locations,
                                      Painter_CompositeWidget* plot, Painter_CompositeWidget* velocityPlot,
                                      Painter_CompositeWidget* delayPlot, const std::shared_ptr<MouseClickUIH>& click,
                                      const std::shared_ptr<KeyClickUIH>& keys);
    // The stored window options at path, or new ones where the file is
    // missing or unreadable.
    static std::shared_ptr<DataStore> options_read(const RootPath& path);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Gather> m_inputGather;
    std::shared_ptr<Gather> m_displayGather;
    std::shared_ptr<Gather> m_processedGather;
    std::shared_ptr<Gather> m_reducedGather;
    std::shared_ptr<Gather> m_groupGather;
    std::vector<std::pair<double, double>> m_inversionCurve;
    std::shared_ptr<DataStore> m_options;
    bool m_constructing = true;
    // "WTF" is reported once per window.
    bool m_reportedDistance = false;
    QTimer* m_timer = nullptr;
    // The option record's saves: a failure is told once, and the next
    // saves try again quietly.
    RetriedSave m_optionSave{QStringLiteral("window options")};
    std::shared_ptr<ScreenCapper> m_capper;

    RefractionMapWidget* m_map = nullptr;
    QTabWidget* m_tabs = nullptr;
    DigitalArrayFormingWidget* m_daf = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    PickDisplayWidget* m_pickDisplay = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    GatherGroupingWidget* m_groupWidget = nullptr;
    QLineEdit* m_leLocationSpacing = nullptr;
    QLineEdit* m_lePickSpacing = nullptr;
    QRadioButton* m_radioNone = nullptr;
    QRadioButton* m_radioLinear = nullptr;
    QRadioButton* m_radioTrend = nullptr;
    SliderParameter_Double* m_slider = nullptr;
    QCheckBox* m_chkHalo = nullptr;
    QLineEdit* m_leHalo = nullptr;
    QLineEdit* m_leGridSize = nullptr;
    QLineEdit* m_leMapOffset = nullptr;
    QCheckBox* m_chkInversion = nullptr;
    QLineEdit* m_leMaxDepth = nullptr;
    QLineEdit* m_leNodeSpacing = nullptr;
    QTabWidget* m_middleTabs = nullptr;
    QTabWidget* m_bottomTabs = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    Painter_CompositeWidget* m_velocityPlot = nullptr;
    Painter_CompositeWidget* m_delayPlot = nullptr;
    Painter_CompositeWidget* m_groupPlot = nullptr;
    Painter_CompositeWidget* m_interpPlot = nullptr;
    Painter_CompositeWidget* m_inversionPlot = nullptr;
    GatherPlot_HeaderWidget* m_groupHeader1 = nullptr;
    GatherPlot_HeaderWidget* m_groupHeader2 = nullptr;

    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<PR_MoveoutTrendLocations> m_locations;
    std::shared_ptr<PR_MoveoutTrendSelectedLocation> m_selectedTime;
    std::shared_ptr<PR_MoveoutTrendSelectedLocation> m_selectedVelocity;
    std::shared_ptr<PR_MoveoutTrendSelectedLocation> m_selectedDelay;
    std::shared_ptr<KeyClickUIH> m_mapKeys;
    std::shared_ptr<MouseClickUIH> m_plotClick;
    std::shared_ptr<KeyClickUIH> m_plotKeys;
    std::shared_ptr<MouseMoveUIH> m_groupMove;
    std::shared_ptr<MouseClickUIH> m_groupClick;

public Q_SLOTS:
    void handleMapLeftClick(double x, double y);
    void handleMapKeyClick(UIH* sender);
    void handle_input_gather();
    void handle_daf();
    void handleStream();
    void applyMoveout();
    void handleSlider(int value);
    void handleLmoWidget(QWidget* sender);
    void reloadPlot();
    void handle_trend_modified();
    void handleBottomTabs(int index);
    void reloadGroupGather();
    void handleLeftClick(UIH* sender);
    void handleKeyClick(UIH* sender);
    void handleLeftClick_Group(UIH* sender);
    void handleMouseMove_Group(UIH* sender);
    void handleJustPainted(Painter_CompositeWidget* sender);
    void compute_inversion();
    void load_interp();
    void deleteAll();
    void cardovane_csv_import();
    void cardovane_csv_export();
    void killPicks();
    void options_import_from_storage();
    void options_save_to_storage();
    void handleTimer();
    void test_inversion();
    void reloadPlot_Picks();
    void reloadPlot_forward() {}
    void testTomo() {}
    void testLayerTomo() {}

private:
    // Adds the pair (offset, time) to the current location after removing
    // the pairs within the spacing, saves the trend, rebuilds the display.
    void addPair(double offset, double time);
    void saveTrend();
    std::shared_ptr<ScreenCapper> capper();
};

}  // namespace Tarnwick
