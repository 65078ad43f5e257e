#pragma once

// The gather display panels shared by the gather and picking windows: the
// display options (horizontal axis, trace order, wiggles and fills), the
// background colouring, the grouping of a gather into pickable parts, the
// header strips stacked above or below a gather plot, the navigation through
// a merge's shots or stations and the digital group forming options. GUI
// thread only.

#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <QColor>
#include <QRect>
#include <QSplitter>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPainter;
class QLabel;
class QPushButton;
class QRadioButton;

namespace Tarnwick {

class ColorLabel;
class ColorPicker;
class ComboStringList;
class DataStore;
class Gather;
class HeaderSelectorWidget_Grid;
class Polygon;
class PR_Wiggles;
class Program_Merge;
class RadioBox;
class SimpleTableView;
class Table;

// ============================================================================
// Display options
// ============================================================================

// Horizontal axis, sort order, wiggle and fill options of a gather plot. The
// window hands the panel the gather it shows (`setTraceTable`), copies the
// settings into its wiggle renderable before each draw (`applyToDisplay`)
// and redraws on `changed()`. The controls are public and named after their
// record keys.
class GatherDisplayWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // An empty sort table stands for the table of the other kind: "Shot"
    // when the gather kind is "Station", else "Station". With `stretch` a
    // stretch goes below the groups and the font is one point smaller still.
    GatherDisplayWidget(bool stretch, const QString& gatherKind, const QString& axisTable = QStringLiteral("Trace"),
                        const QString& axisColumn = QStringLiteral("Offset"), const QString& sort1Table = QString(),
                        const QString& sort1Column = QStringLiteral("LineNumber"),
                        const QString& sort2Table = QString(),
                        const QString& sort2Column = QStringLiteral("PointNumber"));
    ~GatherDisplayWidget() override;

    // Keeps the gather; its header names fill the three selectors. A null
    // gather is kept and changes nothing else.
    void setTraceTable(std::shared_ptr<Gather> gather);
    // Copies the settings into the renderable (numbers read, clamped and
    // written back into their edits); with uniform spacing and sorting
    // allowed, sorts the renderable's gather by the two sort headers.
    void applyToDisplay(const std::shared_ptr<PR_Wiggles>& wiggles);
    bool axisIsCdpX() const;
    bool axisIsCdpY() const;
    // Silent: no `changed()`; in-use states and the clipping edit's state
    // stay as they are. A null record does nothing.
    void loadOptionsFromStore(const std::shared_ptr<DataStore>& store);
    void saveOptionsToStore(const std::shared_ptr<DataStore>& store);

    QComboBox* m_axisCombo = nullptr;
    HeaderSelectorWidget_Grid* m_axisHeaderWidget = nullptr;
    HeaderSelectorWidget_Grid* m_sort1HeaderWidget = nullptr;
    HeaderSelectorWidget_Grid* m_sort2HeaderWidget = nullptr;
    QLineEdit* m_wiggleOverlap = nullptr;
    QLineEdit* m_wiggleClip = nullptr;
    QCheckBox* m_wiggleApplyClip = nullptr;
    QCheckBox* m_fillPos = nullptr;
    ColorPicker* m_colorPos = nullptr;
    QCheckBox* m_fillNeg = nullptr;
    ColorPicker* m_colorNeg = nullptr;
    QLineEdit* m_wiggleMinSpacing = nullptr;
    QCheckBox* m_chkIndividualScaling = nullptr;
    QCheckBox* m_chkDrawColor = nullptr;

    QString m_defAxisTable;
    QString m_defAxisColumn;
    QString m_defSort1Table;
    QString m_defSort1Column;
    QString m_defSort2Table;
    QString m_defSort2Column;
    std::shared_ptr<Gather> m_gather;
    // With it set, applyToDisplay leaves the trace order alone.
    bool m_disableSort = false;
    bool m_block = true;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void handleGeneric();
    void handleHorizontalAxisCombo(int index);

private:
    void setInUseStates(int method);
};

// How the background behind the traces is coloured: not at all, in bands
// alternating at each change of the primary sort header, or by branch.
class GatherBackgroundWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    GatherBackgroundWidget();
    ~GatherBackgroundWidget() override;

    void applyToDisplay(const std::shared_ptr<PR_Wiggles>& wiggles);
    // The colour only; the choice of button is not stored.
    void loadOptionsFromStore(const std::shared_ptr<DataStore>& store);
    void saveOptionsToStore(const std::shared_ptr<DataStore>& store);

    QRadioButton* m_rbNone = nullptr;
    QRadioButton* m_rbAlternate = nullptr;
    QRadioButton* m_rbBranch = nullptr;
    ColorPicker* m_colorPicker = nullptr;
    bool m_block = true;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void handleGeneric();
};

// ============================================================================
// Grouping
// ============================================================================

// Splits the gather shown into groups, by the value of one trace header or
// into runs of a fixed number of traces, lists them, and gives the window the
// traces of the selected group (or of several consecutive groups). The
// window hands it each new gather (`setTraceTable`) and redraws with
// `groupedGather()` on `changed()`; the key actions of group and gather
// stepping arrive through `handleKeyCommand`.
class GatherGroupingWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    enum Method { GroupingOff = 0, HeaderValue = 1, TraceCount = 2 };
    // "Count (used if "trace count")": traces per group, as the batch jobs
    // take it. The panel groups with the count its field shows: a text that
    // does not read gives the default, one outside the range its end, and
    // the count used is written back into the field. OK of a dialog or
    // batch launch that asks the field's check refuses such a text while
    // the grouping uses the count.
    static constexpr int32_t kCountMinimum = 5;
    static constexpr int32_t kCountMaximum = 10000;
    static constexpr int32_t kCountDefault = 100;

    // With `autoHeader` the first gather grouped chooses the method and the
    // header itself: by shot line for a gather of one station, by station
    // line for a gather of one shot.
    explicit GatherGroupingWidget(bool autoHeader = false);
    ~GatherGroupingWidget() override;

    // Keeps the gather (shared: trace-count grouping sorts it in place),
    // offers its headers in the selector and groups it.
    void setTraceTable(std::shared_ptr<Gather> gather);
    // A new gather of the selected group(s); a deep copy of the whole gather
    // when nothing is grouped; null without a gather.
    std::shared_ptr<Gather> groupedGather();
    // "Move to next group", "Move to prior group", "Move to next gather" and
    // "Move to prior gather": a new selection or a request for another
    // gather. False for any other action, and for a group step while no row
    // is current.
    bool handleKeyCommand(const QString& action);
    // Selects the group holding the first trace of this shot and station.
    void selectGroupOfTrace(int64_t shotID, int64_t stationID);
    // Around a rebuild of the gather: the current row is kept (unless the
    // grouping is off) and selected again, with one `changed()`, when the
    // new list still has it.
    void rememberGroup();
    void restoreGroup();
    // Silent; does not regroup. The method is not stored-and-read: the panel
    // keeps the one it has. A null record does nothing.
    void loadOptionsFromStore(const std::shared_ptr<DataStore>& store);
    void saveOptionsToStore(const std::shared_ptr<DataStore>& store);

    int method() const;
    // The header of the last grouping.
    const std::string& groupTable() const { return m_groupTable; }
    const std::string& groupColumn() const { return m_groupColumn; }
    // The header the selector names now.
    QString tableName() const;
    QString columnName() const;
    // The group values of the last header grouping, one per list row.
    const std::vector<int64_t>& groupValues() const { return m_values; }
    // Traces per group of the last trace-count grouping.
    int32_t groupCount() const { return m_count; }

    QComboBox* m_methodCombo = nullptr;
    HeaderSelectorWidget_Grid* m_headerSelector = nullptr;
    QLineEdit* m_countEdit = nullptr;
    QLineEdit* m_groupsEdit = nullptr;
    QListWidget* m_list = nullptr;

    // List items of header groups also show the group's offset range.
    bool m_showOffsetRange = false;
    // After a header grouping the group of the smallest source-receiver
    // distance is selected.
    bool m_selectNearestGroup = false;
    bool m_autoHeader = false;
    bool m_firstGrouping = true;
    // General block flag (building, loading, grouping) and list flag (the
    // panel itself changes the selection).
    bool m_block = true;
    bool m_blockList = false;

Q_SIGNALS:
    void changed();
    void pleaseMoveToNextGather();
    void pleaseMoveToPriorGather();

public Q_SLOTS:
    void handleMethod(int index);
    void handleList(int row);
    void prepGrouping();

private:
    void groupByHeader();
    void groupByCount();
    void selectNearestGroup();
    // Selects the row with the list flag set and announces it once.
    void selectSilently(int row);
    // "Groups per gather", read, clamped and written back.
    int32_t groupsPerGather();
    void applyMethodStates(int method);

    std::shared_ptr<Gather> m_gather;
    std::string m_groupTable;
    std::string m_groupColumn;
    std::vector<int64_t> m_values;
    int32_t m_count = 200;
    int32_t m_groups = 0;
    int m_rememberedRow = -1;
    bool m_rememberedValid = false;
};

// ============================================================================
// Header strips
// ============================================================================

// What both header strips share: the gather and the header shown, the
// background gradient and the menu of the gather's headers that a click
// opens. A strip reads only what the wiggle display left in the traces:
// their screen columns and drawn flags; strip x = left inset + screen column.
class Gather_HeaderWidget : public Painter_CompositeWidget_HeaderWidget {
    Q_OBJECT
public:
    // The height is held within 10..1000 pixels.
    explicit Gather_HeaderWidget(int height);

    // Draws the strip into a painter of width x height pixels, as a paint
    // event does.
    virtual void paint(QPainter& painter, int width, int height) = 0;
    // One sub-menu per header table of the gather, titled with the table,
    // each with one entry per column; entries reach `handleAction`. Nothing
    // without a gather or a menu.
    void buildHeaderMenu(QMenu* menu);

    static constexpr int kMinHeight = 10;
    static constexpr int kMaxHeight = 1000;
    // What a missing highlight header reads.
    static constexpr int64_t kMissingID = -9999999;

    std::shared_ptr<Gather> m_gather;
    std::string m_headerTable = "Trace";
    std::string m_headerColumn = "Offset";
    QColor m_colorTop{233, 233, 233};
    QColor m_colorBottom{200, 200, 200};
    QColor m_colorMark{255, 0, 0};
    // The table and title of the last paint; empty when it showed no header.
    std::string m_shownTable;
    QString m_title;

public Q_SLOTS:
    // The chosen entry of the header menu becomes the header shown.
    void handleAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // The shown header's slot (the gather's lock held for the look-up): the
    // table as named, else "Shot" and "Station" exchanged; -1 when neither
    // exists. Sets m_shownTable.
    int32_t headerSlot();
    void fillBackground(QPainter& painter, int width, int height) const;
    void fillMarginWhite(QPainter& painter, int height) const;
};

// The header values of the drawn traces as points on a small value axis,
// with the trace of the highlighted shot and station marked in yellow. A
// strip at least three lines high writes its title in a margin of its own
// above the axis; a lower one writes it at the top and the bottom, over the
// axis.
class GatherPlot_HeaderWidget : public Gather_HeaderWidget {
    Q_OBJECT
public:
    explicit GatherPlot_HeaderWidget(int height);

    void paint(QPainter& painter, int width, int height) override;

    // Where the last paint wrote the title (the first when written twice)
    // and the axis's tick labels.
    QRect m_titleRect;
    std::vector<QRect> m_tickLabelRects;
    QColor m_colorTitle{0, 0, 0};
    int64_t m_highlightShotID = -9999;
    int64_t m_highlightStationID = -9999;
};

// The header values of the drawn traces written as numbers, each label
// skipped when it would come within 10 pixels of one already written.
class GatherText_HeaderWidget : public Gather_HeaderWidget {
    Q_OBJECT
public:
    explicit GatherText_HeaderWidget(int height);

    void setColors(const QColor& top, const QColor& bottom);
    void paint(QPainter& painter, int width, int height) override;

    // The pixel extents covered by labels in the current paint (each label
    // widened by the 10-pixel gap), as disjoint intervals min -> max;
    // overlapping extents are joined, which leaves the test "does [left,
    // right] touch a covered extent" as it is.
    std::map<int, int> m_cover;
    // The labels of the last paint, in order: trace index, left end and text.
    struct Label {
        int32_t trace;
        int left;
        QString text;
    };
    std::vector<Label> m_labels;

    static constexpr int kLabelGap = 10;

    // The length of Tools_Qt::numberText(value, range) without making the
    // text; -1 where only the text can tell (near a rounding boundary, huge
    // or not finite values).
    static int labelLength(double value, double range);

private:
    // A drawn trace with a value: index, strip x and value.
    struct Entry {
        int32_t trace;
        int x;
        double value;
    };
    std::vector<Entry> m_work;

    bool covered(int left, int right) const;
    void cover(int left, int right);
};

// The usual header strips above a gather plot: `plotCount` value strips of
// `plotHeight` pixels, then one 24-pixel number strip per colour of
// `textTops` (white at the bottom), added to the plot's header rows in that
// order and appended to the lists (`plots` may be null without value strips).
void addGatherHeaderStrips(Painter_CompositeWidget* plot, int plotCount, int plotHeight,
                           std::vector<GatherPlot_HeaderWidget*>* plots, const std::vector<QColor>& textTops,
                           std::vector<GatherText_HeaderWidget*>& texts);

// ============================================================================
// Navigation
// ============================================================================

// One row of the navigation list before sorting: the sort values times 1000,
// truncated toward zero, and the source row, which orders equal keys.
struct GNW_SortObject {
    int64_t primary = 0;
    int64_t secondary = 0;
    int64_t id = 0;
    int32_t row = 0;
    bool killed = false;
};

// Steps through a merge's shots or stations in a sorted order of the user's
// choosing: a list built from the merge's (or one of its models') shot or
// station table, optionally limited to the merge polygon. A click or a step
// emits `changed` with the ID to show; the window answers with `selectID`
// once it has moved.
class GatherNavigationWidget : public QSplitter {
    Q_OBJECT
public:
    enum PolygonOption { PolygonUnused = 0, PolygonInside = 1, PolygonOutside = 2 };

    // Builds no list: the window calls setGatherKind, loadOptionsFromStore or
    // prepareAll.
    GatherNavigationWidget(std::shared_ptr<Program_Merge> merge, const QString& gatherKind);
    ~GatherNavigationWidget() override;

    // The list as prepareAll builds it from a source table, without the
    // view: a table named `kind` with the ID column, the two sort columns
    // and "Killed", rows in sorted order, ID map built; null for fewer than
    // two rows. The polygon limits the rows only when it has three points or
    // more and the source has "Easting" and "Northing".
    static std::shared_ptr<Table> buildNavigationTable(const std::shared_ptr<const Table>& source, const std::string& kind,
                                                       const std::string& primary, const std::string& secondary,
                                                       bool descending, int polygonOption,
                                                       const std::shared_ptr<Polygon>& polygon);
    // The sort value as an integer of thousandths, truncated toward zero
    // (held within int64; not-a-number sorts first).
    static int64_t sortKey(double value);

    // Makes the row of the ID current and selected, without `changed`.
    void selectID(int64_t id);
    // "Station", or "Shot" for any other text; rebuilds the list.
    void setGatherKind(const QString& kind);
    // The merge's kill of a shot (station): the row's "Killed" follows and,
    // when it is the current row, the list moves on.
    void shotKilled(int64_t id, bool killed);
    void stationKilled(int64_t id, bool killed);
    void loadOptionsFromStore(const std::shared_ptr<DataStore>& store);
    void saveOptionsToStore(const std::shared_ptr<DataStore>& store);

    const QString& gatherKind() const { return m_kind; }
    std::shared_ptr<Table> navigationTable() const { return m_navTable; }
    std::shared_ptr<const Table> sourceTable() const { return m_source; }

    std::shared_ptr<Program_Merge> m_merge;
    RadioBox* m_radioSource = nullptr;
    QPushButton* m_modelButton = nullptr;
    QLabel* m_modelTypeCaption = nullptr;
    ColorLabel* m_modelTypeLabel = nullptr;
    QLabel* m_modelNameCaption = nullptr;
    ColorLabel* m_modelNameLabel = nullptr;
    ComboStringList* m_comboSort1 = nullptr;
    ComboStringList* m_comboSort2 = nullptr;
    QLineEdit* m_leSkip = nullptr;
    QComboBox* m_comboDirection = nullptr;
    QComboBox* m_comboPolygon = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QCheckBox* m_chkSkipKilled = nullptr;
    SimpleTableView* m_view = nullptr;
    std::shared_ptr<Table> m_modelTable;
    bool m_block = true;

Q_SIGNALS:
    void changed(int64_t id);

public Q_SLOTS:
    void prepareAll();
    void handle_polygon_combo(int index);
    void handle_radio();
    void handle_model_btn();
    void handleCellClicked(int row, int column);
    void moveToNextRow();
    void moveToPriorRow();
    void ipc_jobfinished(std::shared_ptr<DataStore> record);

private:
    bool modelColumns() const;
    void showModelLabels(bool shown);
    std::shared_ptr<Table> modelSourceTable();
    void killed(const char* kind, int64_t id, bool killed);
    // The row of the ID in the list, -1 when it has none.
    int64_t rowOfID(int64_t id) const;

    QString m_kind;
    std::shared_ptr<const Table> m_source;
    std::shared_ptr<Table> m_navTable;
};

// ============================================================================
// Digital group forming
// ============================================================================

// The options of digital group forming: the gather of one shot (station)
// built from the traces of neighbouring shots and stations aligned by a
// moveout. The panel only holds and announces the choices; its readers take
// them through `readOptions`, for gathers loaded in a window and for the
// flow jobs started from it alike.
class DigitalArrayFormingWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // The values used, each by its reading rule.
    struct Options {
        bool on = false;
        // Along the gather's own kind, and along the other kind.
        int32_t numPrimary = 4;
        int32_t numSecondary = 4;
        bool rms = false;
        double minOffset = 0.0;
        double maxOffset = 20000.0;
        double maxDistance = 100.0;
        bool elevationResiduals = false;
        double elevationVelocity = 3000.0;
        // 0 moveout trend, 1 LMO.
        int32_t moveout = 0;
        double lmoVelocity = 2000.0;
    };

    // "Station" puts the station count first; any other kind the shot count.
    explicit DigitalArrayFormingWidget(const QString& gatherKind);
    ~DigitalArrayFormingWidget() override;

    // Reads every option by its rule (numbers: default for unreadable text,
    // clamped, the value used written back into its edit) and, given a
    // record, writes them under the batch keys "get_on", "get_num_primary",
    // "get_num_secondary", "get_rms", "get_minoff", "get_maxoff",
    // "get_max_dist", "get_elev_residuals", "get_elev_vel", "get_moveout"
    // and "get_lmo". A window that starts a job with the options asks
    // fieldsAccepted over the panel first: while DGF is on, a number the job
    // would use that does not read or lies outside its range is refused
    // under its label, so that the record holds what was typed.
    Options readOptions(const std::shared_ptr<DataStore>& record = nullptr);

    QLabel* m_title = nullptr;
    QCheckBox* m_chkOn = nullptr;
    QLineEdit* m_leNumPrimary = nullptr;
    QLineEdit* m_leNumSecondary = nullptr;
    QCheckBox* m_chkRms = nullptr;
    QLineEdit* m_leMinOffset = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QLineEdit* m_leMaxDistance = nullptr;
    QCheckBox* m_chkElevationResiduals = nullptr;
    QLineEdit* m_leElevationVelocity = nullptr;
    RadioBox* m_radioMoveout = nullptr;
    QLineEdit* m_leLmoVelocity = nullptr;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void handle_change();
};

}  // namespace Tarnwick
