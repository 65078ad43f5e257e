#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/retriedsave.h"

#include <QSplitter>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTimer;

namespace Tarnwick {

class AxisLockWidget;
class BoxLayoutWidget;
class ComboStringList;
class DataStore;
class JobOptions;
class Gather;
class GatherBackgroundWidget;
class GatherDisplayWidget;
class GatherPlot_HeaderWidget;
class GatherText_HeaderWidget;
class GridLayoutWidget;
class KeyClickUIH;
class Line;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PickDisplayWidget;
class PickModData;
class PickerHotKeyWidget;
class PolyLineUIH;
class Program_Merge;
class PR_Wiggles;
class RefractionMapWidget;
class ScreenCapper;
class StreamEditorWidget;
class UIH;

// The frame of the bin picking windows of a merge: the traces of one bin of a
// trace sort are run through the window's editable stream, drawn as wiggles
// with header strips, picked by mouse, line and keys, and judged by the pick
// quality "WindowQC". A window kind (the DX/DY window, the offset window)
// adds its binning panel, its bin loading and its extra controls through the
// hooks below and calls `buildFrame` from its constructor.
//
// Gathers: the bin gather as the merge delivers it; the selection (the
// traces that take part: a copy of the bin gather unless the kind narrows
// it); the input (a copy of the selection with offsets and azimuths); the
// displayed gather, the stream's output on a copy of the input, which is
// drawn, picked and killed. Picks and kills go to the merge, and the window
// updates its gathers only from the merge's signals, like every other window
// of the merge.
//
// Options of the display panels live in <merge>/PickerGuiOptions/<key>.store
// and are saved by the 5000 ms timer only. The stream is
// <merge>/Streams/DX_DY_Picker_<n>.stream. GUI thread only.
class BinPickerFrame : public QSplitter, public UnsavedEdits {
    Q_OBJECT
public:
    // `optionPrefix` ("DXDY", "OFFSET") followed by the number is the option
    // key; `traceName` begins the window's printed lines.
    BinPickerFrame(const std::shared_ptr<Program_Merge>& merge, int number, const QString& optionPrefix,
                   const std::string& traceName);
    ~BinPickerFrame() override;

    int number() const { return m_number; }

    std::shared_ptr<Program_Merge> m_merge;
    int m_number = 0;
    std::string m_traceName;
    QString m_optionKey;
    RootPath m_optionPath;
    RootPath m_streamPath;
    std::shared_ptr<DataStore> m_options;
    std::string m_binningName;

    std::shared_ptr<Gather> m_binGather;
    std::shared_ptr<Gather> m_selectionGather;
    std::shared_ptr<Gather> m_inputGather;
    std::shared_ptr<Gather> m_displayGather;
    std::string m_gatherKind;
    std::shared_ptr<PR_Wiggles> m_wiggles;

    bool m_constructing = true;
    bool m_picksVisible = true;
    bool m_newGather = false;
    bool m_guideLineUsed = false;

    std::shared_ptr<MouseClickUIH> m_mouseClick;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    std::shared_ptr<KeyClickUIH> m_keyClick;
    std::shared_ptr<PolyLineUIH> m_polyLine;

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
    // Runs `show_suggestions` once, 1000 ms after construction.
    QTimer* m_suggestionTimer = nullptr;
    // The spacing before "Binning" in the binning row.
    int m_binningRowLead = 20;
    // The stretch of the pick edit version combo.
    int m_pickVersionStretch = 1;
    // The margins of the pick QC and stream tab.
    int m_qcTabMargin = 3;
    // Whether "Toggle picks visible", "Unkill traces on this gather" and
    // "Kill trace" act on the gather.
    bool m_traceKeyRows = true;
    std::shared_ptr<ScreenCapper> m_screenCapper;

    // Left column.
    BoxLayoutWidget* m_binningPanel = nullptr;
    ComboStringList* m_comboBinning = nullptr;
    RefractionMapWidget* m_map = nullptr;
    // Centre column.
    BoxLayoutWidget* m_centreRow = nullptr;
    ComboStringList* m_comboPickVersion = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    // Right column.
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_lePickQCWindow = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    AxisLockWidget* m_axisLock = nullptr;
    QComboBox* m_comboHeaderPlots = nullptr;
    QComboBox* m_comboFooterPlots = nullptr;
    QComboBox* m_comboHeaderText = nullptr;
    PickDisplayWidget* m_pickDisplayWidget = nullptr;
    GatherBackgroundWidget* m_backgroundWidget = nullptr;
    PickerHotKeyWidget* m_hotKeys = nullptr;

Q_SIGNALS:
    void delayTimeModified(int widgetIndex);
    void picksChanged(QByteArray array);
    void shotSelected(qint64 id);
    void stationSelected(qint64 id);
    void traceSelected(qint64 shotid, qint64 stationid);

public Q_SLOTS:
    virtual void reloadBinningCombo();
    virtual void handleComboBinning() {}
    virtual void newBinning();
    void handleReloadPickVersions();
    void handleDisplay();
    void loadPlot();
    void handleStream();
    void processGather();
    virtual void handleNewInputGatherOrModelChanged();
    void handleGuideLineOptions();
    void handleExtraCombo(int index);
    void handleAxisLockWidget();
    virtual void prepareUIH();
    virtual void handleMouseClick(UIH* handler);
    void handleMouseMove(UIH* handler);
    virtual void handleKeyClick(UIH* handler);
    virtual void handlePolyLine(UIH* handler);
    void picksModified(bool broadcast);
    // The held picks once more; the failure's sentence while some are left.
    QString saveUnsavedEdits() override;
    void computePickQC();
    void handleTimer();
    void options_import_from_storage();
    void options_save_to_storage();
    virtual void handleMapDefineLine() {}
    void handleJustPainted(Painter_CompositeWidget* sender);
    void pick_kill();
    virtual void show_suggestions() {}
    void handleDTFinished(const QString& project, const QString& model);
    void handleVNSFinished(const QString& project);
    // A DX/DY sort of `merge` was made (sort_created).
    void ipc_dxdy_created(const std::string& merge);
    // Kept for the window's menu; they do nothing.
    void handle_help() {}
    void pick_copy() {}
    void setMapModel() {}
    void computeFold() {}
    void reloadAllModels() {}
    void handleModelDT() {}
    void handleModelVNS() {}
    void handleModelAANS() {}
    void exportSegy() {}
    void handlePicksChanged() {}

    // The merge's signals.
    virtual void handle_trend_modified();
    void handle_app_polarity_flipped();
    void handle_station_polarity_flipped(int64_t id);
    void handle_shot_polarity_flipped(int64_t id);
    void handle_shots_killed(std::vector<int64_t> list, bool killed);
    void handle_stations_killed(std::vector<int64_t> list, bool killed);
    void ipc_selectTrace(std::string merge, int64_t shot, int64_t station);
    void handle_picks_modified(std::shared_ptr<PickModData> pmd);
    void handle_traces_killed(std::vector<std::pair<int64_t, int64_t>> list, bool killed);
    void handle_shot_moved(int64_t id);
    void handle_station_moved(int64_t id);
    void handle_database_modified();

protected:
    // Construction steps 3 to 9, after the kind set up what it needs first.
    void buildFrame();

    // ---- hooks of the window kinds ----
    // The binning panel below its first row (the row itself is the frame's).
    virtual void buildBinningPanel(BoxLayoutWidget* panel) = 0;
    // What goes above the map in the left column: the binning panel itself
    // unless the kind wraps it.
    virtual QWidget* binningColumnTop(BoxLayoutWidget* panel);
    // Controls between the two stretches of the centre row.
    virtual void buildCentreRowExtras(BoxLayoutWidget* /*row*/) {}
    // Controls of the pick QC tab above "Pick QC options", and between it
    // and the stream editor (the spacings included).
    virtual void buildQCTabLead(BoxLayoutWidget* /*tab*/) {}
    virtual void buildQCTabExtras(BoxLayoutWidget* tab);
    // The tab of the pick display and background panels, both made already.
    virtual QWidget* buildPickTab();
    // The right column's tabs: pick QC and stream, display options, axis
    // lock and strips, picks and background, hot keys.
    struct RightTabs {
        QWidget* qc = nullptr;
        QWidget* display = nullptr;
        QWidget* gear = nullptr;
        QWidget* picks = nullptr;
        QWidget* hotKeys = nullptr;
    };
    virtual void arrangeRightTabs(const RightTabs& tabs);
    // Options of the kind's own panels in the option record.
    virtual void loadKindOptions() {}
    virtual void saveKindOptions() {}
    // The names the binning combo lists.
    virtual std::vector<std::string> binningNames() = 0;
    // A message says a sort of `merge` was made: the binning list is read
    // again for this window's merge only, and only when the merge's sorts
    // are there on disk.
    void sort_created(const std::string& merge);
    // The current bin fetched again (polarity flips, kills of shots and
    // stations).
    virtual void reloadBin() {}
    // The selection gather of the kind, or null for a copy of the bin gather;
    // may set m_guideLineUsed.
    virtual std::shared_ptr<Gather> selectTraces() { return nullptr; }
    // Drawing step 8 and the map's extra overlays of the kind.
    virtual void arrangeDisplay() {}
    virtual void addMapOverlays() {}
    // Overlays of the kind on the gather plot, drawn after the map's.
    virtual void addPlotOverlays() {}
    // Key table rows of the kind between "Toggle picks visible" and
    // "Unkill traces on this gather"; true when the key was taken.
    virtual bool handleKindKey(const QString& /*action*/, int /*key*/) { return false; }
    // The guide line handed to the stream's shared data (null: none).
    virtual std::shared_ptr<Line> guideLine() const { return nullptr; }
    // The sort job's record keys beyond the common ones, the dialog title
    // and the message shown after the start.
    virtual QString binningDialogTitle() const = 0;
    // The sort job the window starts: its class and that class's
    // declaration, which the dialog's fields take their ranges from.
    struct SortJob {
        const char* className;
        const JobOptions& options;
    };
    virtual SortJob sortJob() const = 0;
    virtual void sortStartedMessage() = 0;

    void trace(const std::string& method) const;
    // The options record of the file: empty when missing, and empty with one
    // report when the file cannot be read.
    std::shared_ptr<DataStore> readOptionFile();
    void refreshGeometry(bool shots, bool stations);
    // Each distinct gather of the window once.
    void setAllGathers(const std::function<void(const std::shared_ptr<Gather>&)>& act);
    void repaintGather();
    void applyPicks();

private:
    void buildLeftColumn();
    void buildCentreColumn();
    void buildRightColumn();
    void makeStrips();
    void fillPickVersions();
};

}  // namespace Tarnwick
