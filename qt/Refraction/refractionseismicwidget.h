#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/retriedsave.h"

#include <QSplitter>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTimer;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class DataStore;
class DelayTimeGeometryWidget;
class DigitalArrayFormingWidget;
class FrequencyWidget;
class Gather;
class GatherBackgroundWidget;
class GatherDisplayWidget;
class GatherGroupingWidget;
class GatherNavigationWidget;
class GatherPlot_HeaderWidget;
class GatherText_HeaderWidget;
class KeyClickUIH;
class ModelFreeGeometryWidget;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PickDisplayWidget;
class PickerHotKeyWidget;
class PickModData;
class PolyLineUIH;
class PR_Wiggles;
class Program_Merge;
class RefractionMapWidget;
class ScreenCapper;
class StreamEditorWidget;
class UIH;

// The first-break picking window of a merge, for shot gathers ("Shot") or
// station gathers ("Station"): panels for navigation, digital array forming,
// display, grouping, pick display and search above the merge's map on the
// left; the gather plot with its tool row and header strips in the middle;
// the processing stream, geometry checks, hot keys and frequency analysis on
// the right. A gather chosen on the map is grouped, run through the
// window's stream on a copy and drawn; the window follows the merge's
// picks, kills, moves and polarity flips. The panels' options live in
// "<merge>/PickerGuiOptions/<prefix><number>.store", written at construction
// and, when they changed, every 5000 ms. GUI thread only.
class RefractionSeismicWidget : public QSplitter, public UnsavedEdits {
    Q_OBJECT
public:
    // `baseName` is "ShotPicker" or "StationPicker", `order` "Shot" or
    // "Station"; the flag is not used. Without a merge the window reports it
    // once and stays empty.
    RefractionSeismicWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& baseName, int number,
                            bool flag, const std::string& order);
    ~RefractionSeismicWidget() override;

    int number() const { return m_number; }
    // "Shot" or "Station".
    std::string gatherOrder() const { return m_order; }

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_baseName;
    int m_number = 0;
    bool m_flag = true;
    std::string m_order;
    std::string m_optionsName;
    RootPath m_optionsPath;
    std::shared_ptr<DataStore> m_options;
    // The record as last written, to skip saving an unchanged one.
    std::vector<uint8_t> m_lastSaved;

    std::shared_ptr<Gather> m_inputGather;
    std::shared_ptr<Gather> m_groupedGather;
    std::shared_ptr<Gather> m_gather;
    int64_t m_selectedShotID = -9999;
    int64_t m_selectedStationID = -9999;
    bool m_picksVisible = true;
    bool m_rescaleOnLoad = false;
    bool m_initialising = true;
    bool m_constructing = true;

    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::vector<GatherPlot_HeaderWidget*> m_headerPlots;
    std::vector<GatherPlot_HeaderWidget*> m_footerPlots;
    std::vector<GatherText_HeaderWidget*> m_headerTexts;
    QTimer* m_timer = nullptr;
    // The option record's saves: a failure is told once, and the next
    // saves try again quietly.
    RetriedSave m_optionSave{QStringLiteral("window options")};
    // The picks saved into the merge; what could not be written is held and
    // saved again by the timer.
    MergePickSave m_pickSave;
    std::shared_ptr<ScreenCapper> m_screenCapper;
    std::shared_ptr<MouseClickUIH> m_mouseClickUIH;
    std::shared_ptr<MouseMoveUIH> m_mouseMoveUIH;
    std::shared_ptr<KeyClickUIH> m_keyClickUIH;
    std::shared_ptr<PolyLineUIH> m_polyLineLeftUIH;
    std::shared_ptr<PolyLineUIH> m_polyLineKeyUIH;
    std::vector<int32_t> m_searchIDs;
    std::vector<std::string> m_searchLabels;

    QTabWidget* m_leftTabs = nullptr;
    GatherNavigationWidget* m_navWidget = nullptr;
    DigitalArrayFormingWidget* m_dafWidget = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    GatherBackgroundWidget* m_backgroundWidget = nullptr;
    GatherGroupingWidget* m_groupWidget = nullptr;
    PickDisplayWidget* m_pickDisplayWidget = nullptr;
    QComboBox* m_headerPlotCount = nullptr;
    QComboBox* m_footerPlotCount = nullptr;
    QComboBox* m_headerTextCount = nullptr;
    QLineEdit* m_shotLineEdit = nullptr;
    QLineEdit* m_shotPointEdit = nullptr;
    ComboStringList* m_shotResultCombo = nullptr;
    QLineEdit* m_stationLineEdit = nullptr;
    QLineEdit* m_stationPointEdit = nullptr;
    ComboStringList* m_stationResultCombo = nullptr;
    RefractionMapWidget* m_mapWidget = nullptr;
    // The gather plot.
    Painter_CompositeWidget* m_plot = nullptr;
    ColorLabel* m_traceCountLabel = nullptr;
    QLineEdit* m_idEdit = nullptr;
    ComboStringList* m_pickVersionCombo = nullptr;
    QTabWidget* m_rightTabs = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    ModelFreeGeometryWidget* m_geometry_model_free_widget = nullptr;
    PickerHotKeyWidget* m_hotKeyWidget = nullptr;
    FrequencyWidget* m_frequencyWidget = nullptr;
    DelayTimeGeometryWidget* m_geometry_dt_widget = nullptr;
    // Every string connection made at construction succeeded.
    bool m_connectionsOk = true;

Q_SIGNALS:
    void shotMoved(int64_t id);
    void stationMoved(int64_t id);
    void geometry_reset();
    void delayTimeModified(int value);
    void picksChanged(std::shared_ptr<PickModData> pmd);

public Q_SLOTS:
    void open_dragger_dialog();
    void handle_daf();
    void handleReloadPickVersions();
    void handle_trend_modified();
    void handle_app_polarity_flipped();
    void handle_station_polarity_flipped(int64_t id);
    void handle_shot_polarity_flipped(int64_t id);
    void handle_traces_killed(std::vector<std::pair<int64_t, int64_t>> list, bool killed);
    void handle_shot_moved(int64_t id);
    void handle_station_moved(int64_t id);
    void handle_shot_killed(int64_t id, bool killed);
    void handle_station_killed(int64_t id, bool killed);
    void handle_shots_killed(std::vector<int64_t> list, bool killed);
    void handle_stations_killed(std::vector<int64_t> list, bool killed);
    void handle_database_modified();
    void handle_picks_modified(std::shared_ptr<PickModData> pmd);
    void searchShot();
    void searchSelectShot();
    void searchStation();
    void handleMoved(int64_t id);
    void handleTimer();
    void testCompressionCode();
    void options_import_from_storage();
    void options_save_to_storage();
    void pick_plane_modified();
    void prepare_navigation_widget();
    void handleNavChanged(int64_t id);
    void pick_kill();
    void pick_copy();
    void reloadPickCombo();
    void setMapModel();
    void handleNewInputGatherOrModelChanged();
    void computeFold();
    void exportBinaryGather();
    void exportBinaryGather_all();
    void exportBinaryGather_shot();
    void reloadAllModels();
    void handleModelDT();
    void handleModelVNS();
    void handleModelAANS();
    void prepareUIH();
    void handlePolyLine_Left(UIH* sender);
    void handlePolyLine_Key(UIH* sender);
    void handleMouseClick(UIH* sender);
    void handleMouseMove(UIH* sender);
    void handleKeyClick(UIH* sender);
    void handleJustPainted(Painter_CompositeWidget* sender);
    void launchBatch();
    void launchBatch_MPI();
    void launchBatch_Slurm();
    void exportSegy();
    void corvistra_defaults_all();
    void corvistra_defaults_pickers();
    void loadPlot();
    void handleStream();
    void computePickQC();
    void processGather();
    void handleDisplay();
    void grouping_handle();
    void grouping_next_gather_request();
    void grouping_prior_gather_request();
    void handleExtraCombo(int index);
    void handleMapClicked();
    void handleNewID();
    void handleKillSelected();
    void handleBroadcastSelect();
    void handleReloadButton();
    void handle_trace_column_added();
    void ipc_selectShot(std::string merge, int64_t id);
    void ipc_selectStation(std::string merge, int64_t id);
    void ipc_selectTrace(std::string merge, int64_t shot, int64_t station);
    void handlePicksChanged(std::shared_ptr<PickModData> pmd);
    void handleDTFinished(const QString& merge, int value);
    void handleVNSFinished(const QString& merge);

private:
    QWidget* buildLeftPane();
    QWidget* buildSearchPanel();
    QWidget* buildMiddlePane();
    QWidget* buildRightPane();
    void connectMerge();
    // Counts a failed string connection.
    void check(bool connected);
    void showStrips();
    void repaintGather();
    bool isShotPicker() const;
    bool trace() const;
    std::vector<uint8_t> serialised() const;

    // The map's first mouse action (select the shot or station shown) is
    // chosen.
    bool firstMouseAction() const;
    // The ID box read as its check reads it, within 1000 .. 100000000 (1000
    // for text that is no whole number), the box left as typed: for moving
    // to a gather and broadcasting it.
    int64_t readID() const;
    // The checks of the typed numbers that lasting work takes as typed: the
    // ID that "Kill selected" kills and the grouping count of a batch job.
    void checkTypedFields();
    // The current text of the pick edit version.
    std::string pickVersion() const;
    // The processed gather's picks of the pick edit version through the
    // merge, with its signals; nothing when `save` is false. Picks that
    // could not be written are held and saved again by the timer.
    void savePicks(bool save);
    // The held picks once more; the failure's sentence while some are left.
    QString saveUnsavedEdits() override;
    // The frequency analysis at (x, y), unless it tracks the mouse.
    void setFrequencyPointer(double x, double y);
    void polyLine(const std::shared_ptr<PolyLineUIH>& line);

    // The batch launches. `kind` 0 local, 1 MPI, 2 Slurm; the job record of
    // the run options asked in "Run batch job", null on Cancel.
    std::shared_ptr<DataStore> batchRecord(int kind);
    // Saves the record as "<root>/dovrik_mpi.data" for the MPI worker.
    [[nodiscard]] bool saveMpiRecord(const std::shared_ptr<DataStore>& record);
};

}  // namespace Tarnwick
