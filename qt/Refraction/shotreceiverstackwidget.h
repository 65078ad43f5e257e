#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/oneboxatatime.h"
#include "qt/Shared/retriedsave.h"

#include <QSplitter>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextBrowser;
class QTimer;

namespace Tarnwick {

class AANS_Model;
class ColorLabel;
class ComboStringList;
class DataStore;
class Gather;
class GatherDisplayWidget;
class GatherPlot_HeaderWidget;
class GatherText_HeaderWidget;
class IndexSorter_Double_Double;
class KeyClickUIH;
class Line;
class LineDragUIH;
class Model_Base;
class Model_DT;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_ColorHistogram_BoxWidget;
class Painter_CompositeWidget;
class PickDisplayWidget;
class PickerHotKeyWidget;
class PolyLineUIH;
class PR_GatherSpider;
class PR_Table;
class PR_Wiggles;
class Program_Merge;
class ShotStationStackManagerV2;
class StreamEditorWidget;
class StreamItemSequence;
class Table;
class TomoVNS;
class UIH;

// What the stack picking windows need of a stack store, one adapter per kind
// of store: the branch tables, the sort order, the stack gathers, the pick
// write-back and the saves. `station` chooses the station side; branches are
// numbered from 1.
class StackPickingStore {
public:
    virtual ~StackPickingStore();

    virtual bool valid() const = 0;
    virtual int32_t branchCount() const = 0;
    // The branch's shot (station) table with the merge's columns beside its
    // own; writes into its columns reach the store's branch table.
    virtual std::shared_ptr<Table> branchTable(bool station, int32_t branch) = 0;
    // The table whose columns (geometry columns left alone) a loaded gather
    // takes into its headers: branchTable by default.
    virtual std::shared_ptr<Table> headerTable(bool station, int32_t branch) { return branchTable(station, branch); }
    // The table the store keeps for the branch: a column appended to it is
    // saved by `columnSave`.
    virtual std::shared_ptr<Table> storedTable(bool station, int32_t branch) = 0;
    virtual std::shared_ptr<IndexSorter_Double_Double> sortOrder(bool station, const std::string& first,
                                                                 const std::string& second) = 0;
    virtual std::shared_ptr<Gather> gatherColumn(bool station, int32_t branch, const std::string& groupColumn,
                                                 const std::string& sortColumn, int64_t key) = 0;
    // The window lets go of its previous stack gather: a store may make the
    // traces of the next gather it returns in that gather's trace objects
    // (when nothing else holds them). By default the gather is let go.
    virtual void recycleGather(std::shared_ptr<Gather> gather) { gather.reset(); }
    virtual std::shared_ptr<Gather> gatherGuideLine(bool station, int32_t branch, const std::shared_ptr<Line>& line,
                                                    double radius) = 0;
    virtual std::shared_ptr<Gather> gatherSort(bool station, int32_t branch,
                                               const std::shared_ptr<IndexSorter_Double_Double>& order,
                                               int64_t start, int64_t count) = 0;
    virtual void storePicks(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                            const std::string& column) = 0;
    // The saves answer false when a file could not be written.
    [[nodiscard]] virtual bool columnSave(int32_t branch, const std::string& column) = 0;
    [[nodiscard]] virtual bool tablesSave() = 0;

    // The store's pickers over all stacks of the branch (the stream, which
    // may be empty, runs on each group gather first); `mode` 0 picks peaks,
    // 1 troughs. By column: groups of equal values of the group column,
    // sorted by the sort column; by count: runs of `count` stacks in the
    // order by the two columns.
    virtual void thresholdPicksByColumn(int32_t branch, double fraction, int32_t mode, const std::string& groupColumn,
                                        const std::string& sortColumn,
                                        const std::shared_ptr<StreamItemSequence>& stream) = 0;
    virtual void thresholdPicksByCount(int32_t branch, double fraction, int32_t mode, const std::string& first,
                                       const std::string& second, int32_t count,
                                       const std::shared_ptr<StreamItemSequence>& stream) = 0;
    virtual void nearestTimePicksByColumn(int32_t branch, double time, int32_t mode, const std::string& groupColumn,
                                          const std::string& sortColumn,
                                          const std::shared_ptr<StreamItemSequence>& stream) = 0;
    virtual void nearestTimePicksByCount(int32_t branch, double time, int32_t mode, const std::string& first,
                                         const std::string& second, int32_t count,
                                         const std::shared_ptr<StreamItemSequence>& stream) = 0;
    virtual void onsetPicksByColumn(int32_t branch, double fraction, const std::string& groupColumn,
                                    const std::string& sortColumn,
                                    const std::shared_ptr<StreamItemSequence>& stream) = 0;
    virtual void onsetPicksByCount(int32_t branch, double fraction, const std::string& first,
                                   const std::string& second, int32_t count,
                                   const std::shared_ptr<StreamItemSequence>& stream) = 0;
    // Writes and saves "Pick_CrossCorr" itself (false when it could not be
    // saved); a store without that picker changes nothing.
    [[nodiscard]] virtual bool crossCorrelationPicks(int32_t branch, double corner,
                                                     const std::shared_ptr<StreamItemSequence>& stream) = 0;
    // The map-view pick repairs of one pick column of the branch; each saves
    // the column when it changes picks (false when it could not be saved).
    [[nodiscard]] virtual bool clipPicks(int32_t branch, double binSize, bool shots, bool stations,
                                         const std::string& column, double minimum, double maximum) = 0;
    [[nodiscard]] virtual bool interpolatePicks(int32_t branch, double binSize, bool shots, bool stations,
                                                const std::string& column, int32_t minimumFold) = 0;
    [[nodiscard]] virtual bool outlierAndSmoothPicks(int32_t branch, double outlierRadius, double smoothRadius,
                                                     double maxDifference, const std::string& column,
                                                     int32_t minimumFold) = 0;
};

// The shot/station stack store (`ShotStationStackManagerV2`) behind a window.
class ShotStationStackStore : public StackPickingStore {
public:
    explicit ShotStationStackStore(std::shared_ptr<ShotStationStackManagerV2> manager);
    ~ShotStationStackStore() override;

    // Opens the store folder against the merge.
    static std::shared_ptr<StackPickingStore> open(const RootPath& folder,
                                                   const std::shared_ptr<Program_Merge>& merge);

    bool valid() const override;
    int32_t branchCount() const override;
    std::shared_ptr<Table> branchTable(bool station, int32_t branch) override;
    // The kept view of ShotStationStackManagerV2::update_gather_merged.
    std::shared_ptr<Table> headerTable(bool station, int32_t branch) override;
    std::shared_ptr<Table> storedTable(bool station, int32_t branch) override;
    std::shared_ptr<IndexSorter_Double_Double> sortOrder(bool station, const std::string& first,
                                                         const std::string& second) override;
    std::shared_ptr<Gather> gatherColumn(bool station, int32_t branch, const std::string& groupColumn,
                                         const std::string& sortColumn, int64_t key) override;
    // Kept for the next group gather.
    void recycleGather(std::shared_ptr<Gather> gather) override { m_spares = std::move(gather); }
    std::shared_ptr<Gather> gatherGuideLine(bool station, int32_t branch, const std::shared_ptr<Line>& line,
                                            double radius) override;
    std::shared_ptr<Gather> gatherSort(bool station, int32_t branch,
                                       const std::shared_ptr<IndexSorter_Double_Double>& order, int64_t start,
                                       int64_t count) override;
    void storePicks(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                    const std::string& column) override;
    [[nodiscard]] bool columnSave(int32_t branch, const std::string& column) override;
    [[nodiscard]] bool tablesSave() override;
    void thresholdPicksByColumn(int32_t branch, double fraction, int32_t mode, const std::string& groupColumn,
                                const std::string& sortColumn,
                                const std::shared_ptr<StreamItemSequence>& stream) override;
    void thresholdPicksByCount(int32_t branch, double fraction, int32_t mode, const std::string& first,
                               const std::string& second, int32_t count,
                               const std::shared_ptr<StreamItemSequence>& stream) override;
    void nearestTimePicksByColumn(int32_t branch, double time, int32_t mode, const std::string& groupColumn,
                                  const std::string& sortColumn,
                                  const std::shared_ptr<StreamItemSequence>& stream) override;
    void nearestTimePicksByCount(int32_t branch, double time, int32_t mode, const std::string& first,
                                 const std::string& second, int32_t count,
                                 const std::shared_ptr<StreamItemSequence>& stream) override;
    void onsetPicksByColumn(int32_t branch, double fraction, const std::string& groupColumn,
                            const std::string& sortColumn, const std::shared_ptr<StreamItemSequence>& stream) override;
    void onsetPicksByCount(int32_t branch, double fraction, const std::string& first, const std::string& second,
                           int32_t count, const std::shared_ptr<StreamItemSequence>& stream) override;
    bool crossCorrelationPicks(int32_t branch, double corner,
                               const std::shared_ptr<StreamItemSequence>& stream) override;
    bool clipPicks(int32_t branch, double binSize, bool shots, bool stations, const std::string& column,
                   double minimum, double maximum) override;
    bool interpolatePicks(int32_t branch, double binSize, bool shots, bool stations, const std::string& column,
                          int32_t minimumFold) override;
    bool outlierAndSmoothPicks(int32_t branch, double outlierRadius, double smoothRadius, double maxDifference,
                               const std::string& column, int32_t minimumFold) override;

    std::shared_ptr<ShotStationStackManagerV2> m_manager;
    // The window's previous gather, for the traces of the next.
    std::shared_ptr<Gather> m_spares;
};

// Which stores a stack picking window lists and opens, and the class name its
// trace lines begin with.
struct StackStoreKind {
    const char* className;
    // The folder of a model that holds the stores, one sub-folder per store.
    const char* folderName;
    std::shared_ptr<StackPickingStore> (*open)(const RootPath& folder, const std::shared_ptr<Program_Merge>& merge);
    // The class name of the job that makes a new store.
    const char* jobClassName;
    // The source name of the window's error reports.
    const char* reportSource;
    // The older stores: reopening saves the branch tables itself (instead of
    // the pick save), and loaded gathers get no trace statistics.
    bool olderStore;
};

// The window in which time corrections are picked on the shot and station
// stacks of a refraction model's stack store: option tabs on the left, the
// stack gather plot in the middle, the shot or station map on the right. The
// delay-time, AANS and VNS analysis windows show it as a tab; which models it
// is given decides the model updates it offers.
//
// Hand picks and pick edits land in the store's branch tables, which the
// timer saves every 5 seconds. Every finished job heard by the process
// reloads the list of stacks.
class ShotReceiverStackWidget : public QSplitter, public UnsavedEdits {
    Q_OBJECT
public:
    // Any of the models may be null.
    ShotReceiverStackWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& dtModel,
                            const std::shared_ptr<AANS_Model>& aansModel, const std::shared_ptr<TomoVNS>& vnsModel);
    ~ShotReceiverStackWidget() override;

    // Every header ("Shot", version) and ("Station", version) of the five
    // pick versions outside -1000 .. 1000 becomes 0. Always false.
    static bool clipStackPickHeaders(const std::shared_ptr<Gather>& gather);

    // The stack pick columns, hand picks first.
    static std::vector<std::string> stackPickVersions();
    static constexpr int kTimerMs = 5000;

    // The shot plane is shown ("Shots" checked).
    bool shotPlane() const;
    // "Shot" or "Station" by the plane.
    std::string planeTable() const;
    // The branch selector's index + 1.
    int32_t branchNumber() const;
    // The model whose folder holds the stores: AANS, else VNS, else delay
    // time; null without a model.
    std::shared_ptr<Model_Base> stackModel() const;
    // The model's folder of stores, created when missing; empty without a
    // model or for a model without folder.
    RootPath stackFolder() const;
    // The merge's shot or station table by the plane; null without a merge.
    std::shared_ptr<const Table> planeGeometry() const;

    // In a shot or station table, every value of the pick-version columns
    // below -800 or above 800 becomes 0; absent columns and a null table are
    // skipped.
    static void resetPicks_table(const std::shared_ptr<Table>& table);
    // Fills the group list with count groups over the sort order.
    void listCountGroups();
    // The processed gather's hand picks into the store's branch table.
    void storeGatherPicks();
    // Saves the picks once more; the failure's sentence while they still
    // cannot be saved.
    QString saveUnsavedEdits() override;

    const StackStoreKind m_kind;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_dtModel;
    std::shared_ptr<AANS_Model> m_aansModel;
    std::shared_ptr<TomoVNS> m_vnsModel;
    // The last of the delay-time, AANS and VNS models given: its tables feed
    // the column selectors.
    std::shared_ptr<Model_Base> m_geometryModel;
    // Null until a stack is opened.
    std::shared_ptr<StackPickingStore> m_stackStore;
    std::vector<std::string> m_pickVersions;

    // Set while building and while the group list is rebuilt.
    bool m_busy = true;
    // Set until a stack has been opened: the branch selector is ignored.
    bool m_branchFillGuard = true;
    // A hand pick or polarity flip changed picks not saved yet; it stays set
    // while the save fails, so that the timer tries again.
    bool m_picksModified = false;
    // The folder of the open stack.
    RootPath m_stackPath;
    // The saves of the open stack's branch tables.
    RetriedSave m_pickSave{QStringLiteral("stack picks")};
    // "Counts?" was reported since the group list was last built.
    bool m_countsReported = false;
    // "Cannot open stack": a finished job reopens the chosen stack, and a
    // burst of them while the box is up adds no box.
    OneBoxAtATime m_openBox;

    // Group state: the keys of "Group by column", the order of "Group by
    // count" and the guide line dragged on the map.
    std::vector<int64_t> m_groupKeys;
    std::shared_ptr<IndexSorter_Double_Double> m_sortOrder;
    std::shared_ptr<Line> m_guideLine;

    // The gather read from the store for the current group, and the same
    // after the processing flow (the one shown and picked).
    std::shared_ptr<Gather> m_stackGather;
    std::shared_ptr<Gather> m_processedGather;

    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<PR_GatherSpider> m_spider;
    std::shared_ptr<PR_Table> m_shotPoints;
    std::shared_ptr<PR_Table> m_stationPoints;

    std::shared_ptr<MouseClickUIH> m_mouseClick;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    std::shared_ptr<KeyClickUIH> m_keyClick;
    std::shared_ptr<PolyLineUIH> m_polyLine;
    std::shared_ptr<MouseClickUIH> m_mapClick;
    std::shared_ptr<LineDragUIH> m_mapLineDrag;

    std::vector<GatherPlot_HeaderWidget*> m_headerPlots;
    std::vector<GatherText_HeaderWidget*> m_headerTexts;
    QTimer* m_timer = nullptr;

    // ---- left pane ----
    QTabWidget* m_tabs = nullptr;
    // Selection.
    PickDisplayWidget* m_pickDisplay = nullptr;
    ComboStringList* m_comboGroupMethod = nullptr;
    ComboStringList* m_comboGroupColumn = nullptr;
    ComboStringList* m_comboGroupSort = nullptr;
    ComboStringList* m_comboCountSort1 = nullptr;
    ComboStringList* m_comboCountSort2 = nullptr;
    QLineEdit* m_leGroupCount = nullptr;
    QLineEdit* m_leGuideLineRadius = nullptr;
    QListWidget* m_listWidget = nullptr;
    // Model updates (each group box only with its model).
    QLineEdit* m_leUpdatePercentDT = nullptr;
    ComboStringList* m_comboPickVersionDT = nullptr;
    QCheckBox* m_chkCreateNewModel = nullptr;
    QCheckBox* m_chkDeviationsFromMean = nullptr;
    QLineEdit* m_leNewModelName = nullptr;
    QLineEdit* m_leMaxUpdateDepthVNS = nullptr;
    ComboStringList* m_comboPickVersionVNS = nullptr;
    QLineEdit* m_leUpdatePercentVNS = nullptr;
    QLineEdit* m_leUpdateBinSmoothVNS = nullptr;
    QLineEdit* m_leMinVelUpdateTomo = nullptr;
    QLineEdit* m_leMaxVelUpdateTomo = nullptr;
    // Batch picking.
    QLineEdit* m_leThreshold = nullptr;
    ComboStringList* m_comboThresholdEvent = nullptr;
    QLineEdit* m_leNearestTime = nullptr;
    ComboStringList* m_comboNearestEvent = nullptr;
    QLineEdit* m_leOnsetPercent = nullptr;
    QLineEdit* m_leCorner = nullptr;
    QLineEdit* m_leStackFoldCutoff = nullptr;
    QLineEdit* m_leInterpolationGrid = nullptr;
    ComboStringList* m_comboPickVersionInterpolate = nullptr;
    QCheckBox* m_chkInterpolateShots = nullptr;
    QCheckBox* m_chkInterpolateStations = nullptr;
    QLineEdit* m_leOutlierRadius = nullptr;
    QLineEdit* m_leOutlierTime = nullptr;
    QLineEdit* m_leSmoothRadius = nullptr;
    QLineEdit* m_leMinPickCount = nullptr;
    ComboStringList* m_comboPickVersionOutlier = nullptr;
    QLineEdit* m_leMinPick = nullptr;
    QLineEdit* m_leMaxPick = nullptr;
    ComboStringList* m_comboPickVersionClip = nullptr;
    QTabWidget* m_editTabs = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    PickerHotKeyWidget* m_hotKeys = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    QTextBrowser* m_helpBrowser = nullptr;

    // ---- middle pane ----
    ComboStringList* m_comboPickThisVersion = nullptr;
    QLineEdit* m_leMinStackFold = nullptr;
    ComboStringList* m_comboStack = nullptr;
    ComboStringList* m_comboBranch = nullptr;
    QRadioButton* m_rbShots = nullptr;
    QRadioButton* m_rbStations = nullptr;
    QPushButton* m_btnKillStatus = nullptr;
    QMenu* m_killMenu = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;

    // ---- right pane ----
    ComboStringList* m_comboColorScale = nullptr;
    ColorLabel* m_mapValue1 = nullptr;
    ColorLabel* m_mapValue2 = nullptr;
    QLineEdit* m_leDotSize = nullptr;
    QCheckBox* m_chkShowOverlay = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    Painter_ColorHistogram_BoxWidget* m_histogram = nullptr;

Q_SIGNALS:
    void modelUpdated();
    // For the owner to connect; the window emits neither.
    void shotSelected(qlonglong id);
    void stationSelected(qlonglong id);

public Q_SLOTS:
    // Merge and job reactions.
    void handle_shot_killed(int64_t id, bool killed);
    void handle_station_killed(int64_t id, bool killed);
    void handle_shots_killed(std::vector<int64_t> ids, bool killed);
    void handle_stations_killed(std::vector<int64_t> ids, bool killed);
    void handle_shot_polarity_flipped(int64_t id);
    void handle_station_polarity_flipped(int64_t id);
    void handle_database_modified();
    void handle_job_finished(std::shared_ptr<DataStore> record);
    void handleListWidget(int row);
    void handleTimer();
    void handleStream();
    void handleJustPainted(Painter_CompositeWidget* sender);
    void forceLayout();
    void unkill_all_shots();
    void unkill_all_stations();

    // Grouping, navigation and hand picking.
    void handleGroupMethod();
    void handlePlane();
    void handleComboBranch();
    void reloadColumnCombos();
    void prepareUIH();
    void handleKeyClick(UIH* handler);
    void handleMouseClick(UIH* handler);
    void handlePolyLine(UIH* handler);
    void handleMouseMove(UIH* handler);
    void handleMouseClick_Map(UIH* handler);
    void handleLineDrag_Map(UIH* handler);

    // Stack list, loading and display.
    void generateNewStacks();
    void reloadComboStack();
    void handleComboStack();
    void loadGather();
    void processGather();
    void loadPlot();
    void forceWidgetLayout();

    // Automatic picks and pick edits.
    void computeThresholdPicks();
    void computeNearestTimePicks();
    void computeOnsetPicks();
    void computeCrossCorrelationPicks();
    void interpolatePicks_ShotUsingStation();
    void interpolatePicks_StationUsingShot();
    void interpolate_picks();
    void outlierSmooth();
    void pickClips();
    // True when nothing is left unsaved; a failed save keeps the picks
    // modified (told once, `RetriedSave`).
    bool savePicks();
    void unkill_current_gather();

    // Model updates and the map.
    void updateModelDelayTimes();
    void updateModelDelayTimes_Shot();
    void updateModelDelayTimes_Station();
    void updateVNS();
    void updateAANS();
    void reloadMapPlot();

protected:
    // The twin windows over other kinds of store.
    ShotReceiverStackWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& dtModel,
                            const std::shared_ptr<AANS_Model>& aansModel, const std::shared_ptr<TomoVNS>& vnsModel,
                            const StackStoreKind& kind);

    // The options of the tomography update, read clamped from the panel.
    struct TomographyOptions {
        double maxDepth = 0.0;
        double percent = 0.0;
        int32_t smoothRadius = 0;
        double minVelocity = 0.0;
        double maxVelocity = 0.0;
        std::string version;
        bool deviations = false;
    };

    // 1 (troughs) when the event selector shows "Trough", else 0 (peaks).
    static int32_t troughMode(const ComboStringList* events);

private:
    // Calls the picker of the grouping method; with "Use guide line" says
    // why nothing is picked and returns false.
    bool runGroupPicker(const std::function<void(const std::string&, const std::string&)>& byColumn,
                        const std::function<void(const std::string&, const std::string&, int32_t)>& byCount);
    // The closing steps of a picker in the order given: 'a' column save, 'b'
    // version visible, 'c' selectors and gather reloaded, 'd' the version on
    // the map, 'e' the cursor back, 'f' the closing message. `saved` false
    // (a picker that failed to store its column itself), or a column save
    // that fails, makes the closing message the failure's, told once.
    void finishPicker(const std::string& version, const char* steps, bool saved = true);
    // Every "Pick_Stack" of the stations (shots) from the live picks of the
    // other plane, saved at once.
    void interpolateHandPicks(bool toStations);
    // Gather, map and the closing message of a bulk pick edit (the failure's
    // when the edit's column could not be saved).
    void finishPickEdit(bool saved);
    // The delay-time update of one plane of the branch.
    void updateModelDelayTimes_plane(bool station);
    // The folder of the new model under the merge's kind folder, created
    // (`made`: by this call, not left by an earlier update); false after the
    // refusal box for a bad name or the open model's own, or after a number
    // of the update's options was refused on its field (no folder made).
    bool tomographyTarget(const Model_Base& open, const std::string& kindFolder, RootPath& folder, bool& made);
    // A tomography update that could not write its model: the folder goes
    // again when this update made it, and the box names the file that failed.
    void tomographyFailed(const std::string& kindFolder, const RootPath& folder, bool made,
                          const RootPath& failure);
    // Reads the options (as `tomographyTarget` accepted them) and stores
    // their texts in the merge's child record.
    TomographyOptions tomographyOptions(const char* record, const char* suffix);

    void build();
    QWidget* buildSelectionPanel();
    QWidget* buildModelUpdatePanel();
    QWidget* buildPickingPanel();
    QWidget* buildDisplayPanel();
    QWidget* buildLeftPane();
    QWidget* buildMiddlePane();
    QWidget* buildRightPane();
    void connectSignals();
    // A kill or polarity change of the plane shown: the processed gather
    // again at the view now visible.
    void reprocessKeepingView();
    void repaintGather();
    void repaintMap();
    void report(const std::string& message, int line) const;
    // The delay-time model's DelayTime_<n> and Velocity_<n> columns into the
    // branches that lack them, saved.
    void addModelBranchColumns();
    // The twin's own save of the open store before another is opened.
    [[nodiscard]] bool saveOlderStore();
    // Makes the group row current without the row signal; false when out of
    // range.
    bool selectGroupRow(int64_t row);
    std::string pickColumn() const;
};

}  // namespace Tarnwick
