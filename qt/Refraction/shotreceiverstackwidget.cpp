/*
 * Shows one group of stacked traces at a time and takes time picks on them. Control runs down a
 * chain: a chosen stack folder is opened as a store, its columns fill the selectors, the group
 * list is rebuilt, the current group is loaded into m_stackGather, a processed copy becomes
 * m_processedGather, and that is drawn. The stream, fold and display controls rerun just the later
 * stages. Hand picks go back from the processed gather into the store's branch tables at once and
 * are saved through savePicks. m_busy and m_branchFillGuard stop signals raised while selectors
 * are filled from starting the chain half way.
 */
#include "qt/Refraction/shotreceiverstackwidget.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/DelayTime/branch.h"
#include "data/Job/Stack/createstack.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/buffer.h"
#include "data/Shared/utilities.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/line.h"
#include "data/Shared/gatherheaderupdate.h"
#include "data/Shared/table.h"
#include "data/Stack/shotstationstackmanager.h"
#include "data/VNS/tomovns.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/helptextbrowser.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Refraction/draggerwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSignalBlocker>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <set>
#include <utility>

namespace Tarnwick {

namespace {

// The flow that the left pane's stream editor opens for the merge and that processGather runs on
// each loaded group. It is separate from kCreationStream, which is edited in the new-stack dialog
// and handed to the stacking job.
constexpr const char* kStreamName = "ShotStationStackPicker";

// The row of option boxes over the stack plot, in a frameless area that
// scrolls sideways when the plot's pane is narrower than the row (a small
// screen): the plot keeps its share of the window's width. The area is as
// tall as the row, and the scroll bar's height more while it is shown.
QWidget* sideways(QWidget* row)
{
    // The size policy does the work. Horizontally Ignored drops the row's wide size hint, so the
    // row makes no demand on the splitter; vertically Fixed, together with AdjustToContents, ties
    // the height to the contents. The scroll area takes ownership of the row.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    scroll->setWidget(row);
    return scroll;
}
// Child record of the merge's data store that holds the texts of the tomography update fields. The
// name is part of what is saved: under another name the fields would come up with their defaults.
constexpr const char* kTomographyRecord = "ShotRecStackUpdateVNS";
// The new-stack dialog's values and job record, a child of the merge's
// description, and the dialog's stream file.
constexpr const char* kStackOptionsRecord = "ShotSttionStackOptions";
constexpr const char* kCreationStream = "ShotStationStackCreation.stream";
// Pick headers of a gather are clipped at plus and minus this value. It is wider than the limit of
// the branch tables below, so a header value of 900 passes this clip while the same value in a
// table lies outside its range.
constexpr double kPickHeaderLimit = 1000.0;
// Picks kept in the branch tables.
constexpr double kPickTableLimit = 800.0;
// The largest group count of the group list, and of a group gather.
constexpr int kMaxListGroupCount = 2000000;
constexpr int kMaxLoadGroupCount = 200000;
// The automatic pickers take a larger group than the list and the gather load.
constexpr int kMaxPickGroupCount = 20000000;

// The group count as its check reads it (the field keeps what was typed),
// at most `cap` for the list and the gather load.
int64_t shownGroupCount(const QLineEdit* edit, int64_t cap) { return std::min<int64_t>(previewCount(edit, 100), cap); }

// What tells this kind of stack window from another that shares the class, in order: the class
// name used as object name and in log lines, the folder of stacks below the model, the function
// that opens one stack, the job class that creates one, the source name in error reports, and the
// olderStore flag. False for the flag selects the single-pass header update in loadGather and a
// plain savePicks when the stack changes.
const StackStoreKind kShotStationKind = {"ShotReceiverStackWidget",      "ShotStationStacks",
                                         &ShotStationStackStore::open,   "CreateShotStationStack",
                                         "qt/Refraction/shotreceiverstackwidget", false};

// The pick versions and event names are kept as standard strings because they double as column
// names in tables and gathers; the widgets need Qt strings.
QStringList qtNames(const std::vector<std::string>& names)
{
    return Tools_Qt::toStringList(names);
}

// A keyed line of the tomography update, its saved text or the default.
QLineEdit* savedLine(GridLayoutGroupBox* grid, const QString& label, int row, const std::shared_ptr<DataStore>& saved,
                     const std::string& key, const std::string& defaultText)
{
    // The line is created empty and then filled from the record, so the default text shows only
    // when nothing is saved under the key. The keys are stored names: renaming one loses the
    // user's saved text for that field.
    QLineEdit* edit = grid->addLabeledLineEdit(label, QString(), row);
    Tools_Qt::loadLineEdit(edit, saved, key, defaultText);
    return edit;
}

}  // namespace

// ============================================================================
// Stores
// ============================================================================

StackPickingStore::~StackPickingStore() = default;

// The store shares ownership of the manager and accepts a null or unusable one; valid() is what
// tells the difference afterwards.
ShotStationStackStore::ShotStationStackStore(std::shared_ptr<ShotStationStackManagerV2> manager)
    : m_manager(std::move(manager))
{
}

ShotStationStackStore::~ShotStationStackStore() = default;

// Returns a store object even when the folder cannot be read as a stack. The caller has to ask
// valid() before keeping it, as handleComboStack does.
std::shared_ptr<StackPickingStore> ShotStationStackStore::open(const RootPath& folder,
                                                               const std::shared_ptr<Program_Merge>& merge)
{
    return std::make_shared<ShotStationStackStore>(std::make_shared<ShotStationStackManagerV2>(folder, merge));
}

// The methods below ask this before they touch the manager, so a store over a bad folder answers
// with null, zero or no action instead of reaching into a manager that could not open it.
bool ShotStationStackStore::valid() const
{
    return m_manager && m_manager->valid();
}

int32_t ShotStationStackStore::branchCount() const
{
    return valid() ? m_manager->branch_count() : 0;
}

// The merged table of a branch, used for the column selectors and for carrying fresh picks back
// into a loaded gather. Code that adds columns to be stored works on storedTable instead.
std::shared_ptr<Table> ShotStationStackStore::branchTable(bool station, int32_t branch)
{
    if (!valid()) return nullptr;
    return station ? m_manager->station_table_merged(branch) : m_manager->shot_table_merged(branch);
}

std::shared_ptr<Table> ShotStationStackStore::headerTable(bool station, int32_t branch)
{
    // The manager's flag has the opposite sense of this parameter: it is true for shots, hence the
    // negation. Passing `station` straight through would fetch the headers of the other plane.
    return valid() ? m_manager->gather_update_view(branch, !station) : nullptr;
}

// The branch's own table rather than the merged one. addModelBranchColumns appends columns to it
// and then names them to columnSave, so the two must refer to the same branch.
std::shared_ptr<Table> ShotStationStackStore::storedTable(bool station, int32_t branch)
{
    if (!valid()) return nullptr;
    return station ? m_manager->station_table(branch) : m_manager->shot_table(branch);
}

std::shared_ptr<IndexSorter_Double_Double> ShotStationStackStore::sortOrder(bool station, const std::string& first,
                                                                            const std::string& second)
{
    // The order built here is what listCountGroups cuts into groups and gatherSort later reads by
    // position. It belongs to one plane, so it has to be rebuilt when the plane or a sort column
    // changes; handleGroupMethod does that.
    if (!valid()) return nullptr;
    return station ? m_manager->station_order(first, second) : m_manager->shot_order(first, second);
}

std::shared_ptr<Gather> ShotStationStackStore::gatherColumn(bool station, int32_t branch,
                                                            const std::string& groupColumn,
                                                            const std::string& sortColumn, int64_t key)
{
    // The kept gather's traces are taken over only when nothing else holds it.
    const std::shared_ptr<Gather> kept = std::move(m_spares);
    // m_spares was emptied by the move, so a use count of 1 means that `kept` is the last owner
    // and the traces may be overwritten. With another holder, such as a display, a new gather has
    // to be made. `kept` lives until the return, which keeps the raw pointer valid during the
    // manager's call. A recycled gather serves one load at most.
    Gather* spares = kept && kept.use_count() == 1 ? kept.get() : nullptr;
    if (!valid()) return nullptr;
    return station ? m_manager->gather_station_group(branch, groupColumn, sortColumn, key, spares)
                   : m_manager->gather_shot_group(branch, groupColumn, sortColumn, key, spares);
}

std::shared_ptr<Gather> ShotStationStackStore::gatherGuideLine(bool station, int32_t branch,
                                                               const std::shared_ptr<Line>& line, double radius)
{
    if (!valid()) return nullptr;
    return station ? m_manager->gather_station_line(branch, line, radius)
                   : m_manager->gather_shot_line(branch, line, radius);
}

std::shared_ptr<Gather> ShotStationStackStore::gatherSort(bool station, int32_t branch,
                                                          const std::shared_ptr<IndexSorter_Double_Double>& order,
                                                          int64_t start, int64_t count)
{
    // `start` is a position in the sorted order, not a table row: loadGather passes the list row
    // times the group size.
    if (!valid()) return nullptr;
    return station ? m_manager->gather_station_sort(branch, order, start, count)
                   : m_manager->gather_shot_sort(branch, order, start, count);
}

void ShotStationStackStore::storePicks(bool station, int32_t branch, const std::shared_ptr<Gather>& gather,
                                       const std::string& column)
{
    if (!valid()) return;
    if (station) m_manager->picks_to_station_table(branch, gather, column);
    else m_manager->picks_to_shot_table(branch, gather, column);
}

bool ShotStationStackStore::columnSave(int32_t branch, const std::string& column)
{
    // An invalid store counts as success, since there is no column to write, and so the user is
    // told of no failure. False can come only from the manager.
    return !valid() || m_manager->column_save(branch, column);
}

bool ShotStationStackStore::tablesSave()
{
    // Here an invalid store gives false, unlike columnSave: a caller that wants the pick tables
    // written must not take a store that wrote nothing for a success.
    return valid() && m_manager->tables_save();
}

void ShotStationStackStore::thresholdPicksByColumn(int32_t branch, double fraction, int32_t mode, const std::string& groupColumn,
                                   const std::string& sortColumn, const std::shared_ptr<StreamItemSequence>& stream)
{
    // The batch pickers come in pairs, by column and by count, to match the first two grouping
    // methods of the window. The stream is passed along because the picks are computed on
    // processed traces. Without a valid store the call does nothing and reports nothing.
    if (valid()) m_manager->computeThresholdPicks_group_by_column(branch, fraction, mode, groupColumn, sortColumn, stream);
}

void ShotStationStackStore::thresholdPicksByCount(int32_t branch, double fraction, int32_t mode, const std::string& first,
                                  const std::string& second, int32_t count,
                                  const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeThresholdPicks_group_by_count(branch, fraction, mode, first, second, count, stream);
}

void ShotStationStackStore::nearestTimePicksByColumn(int32_t branch, double time, int32_t mode, const std::string& groupColumn,
                                     const std::string& sortColumn, const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeNearestTimePicks_group_by_column(branch, time, mode, groupColumn, sortColumn, stream);
}

void ShotStationStackStore::nearestTimePicksByCount(int32_t branch, double time, int32_t mode, const std::string& first,
                                    const std::string& second, int32_t count,
                                    const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeNearestTimePicks_group_by_count(branch, time, mode, first, second, count, stream);
}

void ShotStationStackStore::onsetPicksByColumn(int32_t branch, double fraction, const std::string& groupColumn,
                               const std::string& sortColumn, const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeOnsetPicks_group_by_column(branch, fraction, groupColumn, sortColumn, stream);
}

void ShotStationStackStore::onsetPicksByCount(int32_t branch, double fraction, const std::string& first, const std::string& second,
                              int32_t count, const std::shared_ptr<StreamItemSequence>& stream)
{
    if (valid()) m_manager->computeOnsetPicks_group_by_count(branch, fraction, first, second, count, stream);
}

bool ShotStationStackStore::crossCorrelationPicks(int32_t branch, double corner,
                                  const std::shared_ptr<StreamItemSequence>& stream)
{
    // True without a valid store, as in the clip, interpolation and outlier edits below: nothing
    // was asked of the manager, so nothing failed. A false result therefore comes from the manager
    // itself.
    return !valid() || m_manager->computeCrossCorrelationPicks(branch, corner, stream);
}

bool ShotStationStackStore::clipPicks(int32_t branch, double binSize, bool shots, bool stations, const std::string& column,
                      double minimum, double maximum)
{
    return !valid() || m_manager->modPicks_Clip(branch, binSize, shots, stations, column, minimum, maximum);
}

bool ShotStationStackStore::interpolatePicks(int32_t branch, double binSize, bool shots, bool stations, const std::string& column,
                             int32_t minimumFold)
{
    return !valid() || m_manager->modPicks_Interpolate(branch, binSize, shots, stations, column, minimumFold);
}

bool ShotStationStackStore::outlierAndSmoothPicks(int32_t branch, double outlierRadius, double smoothRadius, double maxDifference,
                                  const std::string& column, int32_t minimumFold)
{
    return !valid() || m_manager->modPicks_OutlierAndSmooth(branch, outlierRadius, smoothRadius, maxDifference, column,
                                                            minimumFold);
}

// ============================================================================
// The window
// ============================================================================

ShotReceiverStackWidget::ShotReceiverStackWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Model_DT>& dtModel,
                                                 const std::shared_ptr<AANS_Model>& aansModel,
                                                 const std::shared_ptr<TomoVNS>& vnsModel)
    : ShotReceiverStackWidget(merge, dtModel, aansModel, vnsModel, kShotStationKind)
{
}

// The panes are built first, then the stack list is loaded, then the outside signals are connected
// and the timer started, so that neither a merge signal nor a tick reaches the window before its
// widgets exist.
ShotReceiverStackWidget::ShotReceiverStackWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Model_DT>& dtModel,
                                                 const std::shared_ptr<AANS_Model>& aansModel,
                                                 const std::shared_ptr<TomoVNS>& vnsModel, const StackStoreKind& kind)
    : QSplitter(Qt::Horizontal), m_kind(kind), m_merge(merge), m_dtModel(dtModel), m_aansModel(aansModel),
      m_vnsModel(vnsModel)
{
    setObjectName(QString::fromLatin1(m_kind.className));
    m_timer = new QTimer(this);
    // The later assignments win: with a delay time model and a VNS model, m_geometryModel ends up
    // as the VNS model. It supplies the shot and station tables for gather headers and extra
    // selector columns; it stays null when no model is given.
    if (m_dtModel) m_geometryModel = m_dtModel;
    if (m_aansModel) m_geometryModel = m_aansModel;
    if (m_vnsModel) m_geometryModel = m_vnsModel;
    m_wiggles = std::make_shared<PR_Wiggles>();
    m_pickVersions = stackPickVersions();
    build();
    // Cleared once all panes exist, and before reloadComboStack, which returns at once while it is
    // set. Moving this line below that call would leave the stack list empty.
    m_busy = false;
    reloadComboStack();
    connectSignals();
    m_timer->start(kTimerMs);
}

ShotReceiverStackWidget::~ShotReceiverStackWidget() = default;

std::vector<std::string> ShotReceiverStackWidget::stackPickVersions()
{
    // The order matters as well as the names: the selection panel shows just the front entry at
    // first, and the outlier tab preselects index 1, the cross-correlation picks. The names are
    // also the column names of the picks, so changing one cuts off picks stored earlier.
    return {"Pick_Stack", Hdr::Pick_CrossCorr, Hdr::Pick_Threshhold, Hdr::Pick_NearestTime,
            Hdr::Pick_AmplitudeOnset};
}

namespace {

// The headers clipStackPickHeaders clips, and its clip for a pass of the
// caller's.
std::vector<std::pair<std::string, std::string>> pickHeaders()
{
    // Five versions times two tables give ten headers, Shot before Station for each version: Shot
    // with Pick_Stack, Station with Pick_Stack, then the cross-correlation pair, and so on.
    std::vector<std::pair<std::string, std::string>> headers;
    for (const std::string& version : ShotReceiverStackWidget::stackPickVersions())
        for (const char* table : {Hdr::Shot, Hdr::Station}) headers.emplace_back(table, version);
    return headers;
}

// Must use the same limits and headers as clipStackPickHeaders. loadGather takes one or the other
// depending on the kind of store, and picks should come out alike on both ways.
Gather::HeaderClip pickClip(Gather& gather)
{
    return gather.headerClip(pickHeaders(), -kPickHeaderLimit, kPickHeaderLimit, 0.0);
}

}  // namespace

bool ShotReceiverStackWidget::clipStackPickHeaders(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return false;
    gather->header_clip(pickHeaders(), -kPickHeaderLimit, kPickHeaderLimit, 0.0);
    return false;
}

bool ShotReceiverStackWidget::shotPlane() const
{
    // The radio buttons are made with the middle pane, after the left one. Until then the plane
    // counts as Shots, which is also the button checked first.
    return !m_rbShots || m_rbShots->isChecked();
}

std::string ShotReceiverStackWidget::planeTable() const
{
    return shotPlane() ? Hdr::Shot : Hdr::Station;
}

int32_t ShotReceiverStackWidget::branchNumber() const
{
    // Branches are numbered from 1, selector rows from 0. An empty selector has index -1 and so
    // gives 0, which is no branch; before the selector is made the answer is 1.
    return m_comboBranch ? m_comboBranch->currentIndex() + 1 : 1;
}

// ---- construction -------------------------------------------------------------------------------

void ShotReceiverStackWidget::build()
{
    // The order of these three calls fixes the splitter indexes used by the stretch factors below.
    // It also means that left-pane code runs before the plot and the map exist.
    addWidget(buildLeftPane());
    addWidget(buildMiddlePane());
    addWidget(buildRightPane());
    setStretchFactor(0, 0);
    // Extra width goes to the gather plot; with factor 0 the side panes keep theirs when the
    // window grows.
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);
}

QWidget* ShotReceiverStackWidget::buildLeftPane()
{
    m_tabs = new QTabWidget;
    Tools_Qt::addTab(m_tabs, buildSelectionPanel(), QIcon(QStringLiteral(":Images/Gear.png")), QString(),
                     QStringLiteral("Select plane, branch, visible picks"));
    Tools_Qt::addTab(m_tabs, buildModelUpdatePanel(), QIcon(QStringLiteral(":Images/Up.png")), QString(),
                     QStringLiteral("Update model with picks"));
    Tools_Qt::addTab(m_tabs, buildPickingPanel(), QIcon(QStringLiteral(":Images/73.png")), QString(),
                     QStringLiteral("Batch picking"));

    m_streamEditor = new StreamEditorWidget;
    m_streamEditor->m_sharedData->setMerge(m_merge);
    if (m_merge) m_streamEditor->openPath(m_merge->path_streamFile(kStreamName));
    // Connected after the stream file is opened. Opening it may signal a change, and handleStream
    // would then run down to loadPlot while m_plot, made with the middle pane, is still null.
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &ShotReceiverStackWidget::handleStream);
    Tools_Qt::addTab(m_tabs, m_streamEditor, QIcon(QStringLiteral(":Images/61.png")), QString(),
                     QStringLiteral("Processing flow"));

    m_hotKeys = new PickerHotKeyWidget(m_merge);
    // The polyline handler takes its keys from this panel, so a changed assignment has to set up
    // the handlers again; prepareUIH does that without redrawing the gather.
    connect(m_hotKeys, &PickerHotKeyWidget::hotKeysChanged, this, &ShotReceiverStackWidget::prepareUIH);
    Tools_Qt::addTab(m_tabs, Tools_Qt::scrollable(m_hotKeys), QIcon(QStringLiteral(":Images/Pointer.png")), QString(),
                     QString());

    Tools_Qt::addTab(m_tabs, buildDisplayPanel(), QIcon(QStringLiteral(":Images/Wiggles.png")), QString(), QString());

    auto* help = new HelpTextBrowser;
    if (m_dtModel) help->setHtml(help_stack_display_page());
    Tools_Qt::adjustFontSize(help, 3, false);
    m_helpBrowser = help;
    Tools_Qt::addTab(m_tabs, help, QIcon(QStringLiteral(":Images/Help.png")), QString(), QString());
    return m_tabs;
}

QWidget* ShotReceiverStackWidget::buildSelectionPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_pickDisplay = new PickDisplayWidget(m_pickVersions, true, false);
    m_pickDisplay->turnAllOff();
    m_pickDisplay->setPickVisible(m_pickVersions.front(), true);
    // Connected after the visibility presets above, for loadPlot needs the plot, which is made
    // later. A change of visibility needs just a redraw, since the picks are already in the
    // gather's headers.
    connect(m_pickDisplay, &PickDisplayWidget::changed, this, &ShotReceiverStackWidget::loadPlot);
    panel->addWidget(m_pickDisplay, 0);
    panel->addSpacing(30);

    GridLayoutWidget* grid = panel->addGridLayoutWidget(0);
    // The grouping controls share one slot that rebuilds the list from scratch. These are
    // string-based connections: renaming the slot or taking it out of the slots section still
    // compiles and fails at run time.
    const char* regroup = SLOT(handleGroupMethod());
    m_comboGroupMethod = grid->addLabeledComboStringListItems(
        QStringLiteral("Grouping method"), 0,
        {QStringLiteral("Group by column"), QStringLiteral("Group by count"), QStringLiteral("Use guide line")}, this,
        regroup);
    // The position of the items is the method number tested elsewhere: 0 by column, 1 by count, 2
    // guide line. Reordering the list means changing loadGather, handleGroupMethod, the map click
    // and the key handling too.
    m_comboGroupMethod->setCurrentIndex(0);
    m_comboGroupColumn = grid->addLabeledComboStringList(QStringLiteral("Group by column: column"), 1, this, regroup);
    m_comboGroupSort = grid->addLabeledComboStringList(QStringLiteral("Group by column: sort"), 2, this, regroup);
    m_comboCountSort1 =
        grid->addLabeledComboStringList(QStringLiteral("Group by count: sort column #1"), 3, this, regroup);
    m_comboCountSort2 =
        grid->addLabeledComboStringList(QStringLiteral("Group by count: sort column #2"), 4, this, regroup);
    m_leGroupCount = grid->addLabeledLineEdit(QStringLiteral("Group by count: group count"), QStringLiteral("100"), 5,
                                              this, regroup);
    m_leGuideLineRadius = grid->addLabeledLineEdit(QStringLiteral("Guide line acceptance radius (ft/m)"),
                                                   QStringLiteral("500"), 6, this, regroup);
    // The pickers take the count as typed, or refuse it, while they group by count.
    checkCountOnAccept(m_leGroupCount, QStringLiteral("Group by count: group count"), 10, kMaxPickGroupCount);
    askChecksWhile(m_leGroupCount, [this] { return m_comboGroupMethod->currentIndex() == 1; });

    m_listWidget = new QListWidget;
    panel->addWidget(m_listWidget, 10);
    // Selecting a row by hand loads that group. Code that selects a row goes through
    // selectGroupRow, which blocks this signal and leaves the load to its caller.
    connect(m_listWidget, &QListWidget::currentRowChanged, this, &ShotReceiverStackWidget::handleListWidget);
    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

// The sections depend on the models given: delay time update for a delay time model, velocity
// update for a VNS or AANS model. Fields of a section that is left out are not created here, so
// code using them must run only with the matching model.
QWidget* ShotReceiverStackWidget::buildModelUpdatePanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addSpacing(10);
    const QStringList versions = qtNames(m_pickVersions);

    if (m_dtModel) {
        GroupBoxLayoutWidget* box =
            panel->addGroupBoxLayoutWidget(0, QStringLiteral("Model delay time update"), new QVBoxLayout);
        label_setText_red(box->addColorLabel(QString(), 0, Qt::AlignCenter),
                          QStringLiteral("NOTE - Model delay times are NOT updated automatically!"));
        label_setText_blue(box->addColorLabel(QString(), 0, Qt::AlignCenter),
                           QStringLiteral("Model DT = Stack DT + 0.01 * Percent * Pick"));
        GridLayoutWidget* grid = box->addGridLayoutWidget(0);
        // By the formula shown above the field, a stack delay time of 40 with 50 percent and a
        // pick of 6 gives 40 + 0.01 * 50 * 6 = 43. The check holds the percentage between 5 and
        // 100.
        m_leUpdatePercentDT = grid->addLabeledLineEdit(QStringLiteral("Update percentage"), QStringLiteral("50"), 0);
        m_comboPickVersionDT = grid->addLabeledComboStringListItems(QStringLiteral("Pick version"), 1, versions);
        checkNumberOnAccept(m_leUpdatePercentDT, QStringLiteral("Update percentage"), 5.0, 100.0);
        box->addPushButton(QStringLiteral("Update model delay times"), 0, this, SLOT(updateModelDelayTimes()));
    }

    if (m_vnsModel || m_aansModel) {
        GridLayoutGroupBox* grid = panel->addGridLayoutGroupBox(QStringLiteral("Tomography velocity update"), 0);
        m_chkCreateNewModel = grid->addCheckBox(QStringLiteral("Create new model"), 0);
        // Checked and disabled together: the box tells the user that the update makes a new model,
        // and cannot be switched off.
        m_chkCreateNewModel->setChecked(true);
        m_chkCreateNewModel->setEnabled(false);
        m_chkDeviationsFromMean = grid->addCheckBox(QStringLiteral("Just use deviations from mean"), 1);
        m_chkDeviationsFromMean->setChecked(false);
        // The suggested name comes from the AANS model when there is one, otherwise from the VNS
        // model, one of which exists in this section. A model "Line7" gives "Line7_StackUpdate".
        const std::string base = m_aansModel ? m_aansModel->modelName() : m_vnsModel->modelName();
        m_leNewModelName = grid->addLabeledLineEdit(QStringLiteral("New model name"),
                                                    QString::fromStdString(base + "_StackUpdate"), 2);

        // The child record is made here when the merge has none; the update
        // itself writes it.
        const std::shared_ptr<DataStore> saved =
            m_merge ? m_merge->dataStore()->tree_get(kTomographyRecord) : std::make_shared<DataStore>();
        // Without a merge the units are taken as feet. This only picks the default depth, 600 in
        // feet or 200 in metres, which are about the same depth; a saved text takes precedence and
        // is shown as it stands.
        const bool feet = !m_merge || m_merge->isFeet();
        m_leMaxUpdateDepthVNS = savedLine(grid, QStringLiteral("Max update depth (ft/m)"), 3, saved,
                                          "m_leMaxUpdateDepthVNS", feet ? "600" : "200");
        m_comboPickVersionVNS = grid->addLabeledComboStringListItems(QStringLiteral("Pick version"), 4, versions);
        m_leUpdatePercentVNS =
            savedLine(grid, QStringLiteral("Update percent"), 5, saved, "m_leUpdatePercentVNS", "25");
        m_leUpdateBinSmoothVNS =
            savedLine(grid, QStringLiteral("Bin smooth radius"), 6, saved, "m_leUpdateBinSmoothVNS", "2");
        m_leMinVelUpdateTomo =
            savedLine(grid, QStringLiteral("Min allowed velocity"), 7, saved, "m_leMinVelUpdateTomo", "800");
        m_leMaxVelUpdateTomo =
            savedLine(grid, QStringLiteral("Max allowed velocity"), 8, saved, "m_leMaxVelUpdateTomo", "21000");
        grid->addPushButton(QStringLiteral("Update velocity - create new Tomography model"), 9, 1, this,
                            SLOT(updateVNS()));
        checkNumberOnAccept(m_leMaxUpdateDepthVNS, QStringLiteral("Max update depth (ft/m)"), 0.0, 20000.0);
        checkNumberOnAccept(m_leUpdatePercentVNS, QStringLiteral("Update percent"), 0.0, 100.0);
        checkNumberOnAccept(m_leUpdateBinSmoothVNS, QStringLiteral("Bin smooth radius"), 0.0, 20.0);
        checkNumberOnAccept(m_leMinVelUpdateTomo, QStringLiteral("Min allowed velocity"), 300.0, 20000.0);
        checkNumberOnAccept(m_leMaxVelUpdateTomo, QStringLiteral("Max allowed velocity"), 300.0, 25000.0);
    }

    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, false);
    return panel;
}

QWidget* ShotReceiverStackWidget::buildPickingPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    const QStringList versions = qtNames(m_pickVersions);
    const QStringList events = qtNames(Picker::snapModeNames());

    panel->addPushButton(QStringLiteral("Interpolate shot picks from station picks"), 0, this,
                         SLOT(interpolatePicks_ShotUsingStation()));
    panel->addPushButton(QStringLiteral("Interpolate station picks from shot picks"), 0, this,
                         SLOT(interpolatePicks_StationUsingShot()));

    panel->addSpacing(10);
    GroupBoxLayoutWidget* threshold =
        panel->addGroupBoxLayoutWidget(0, QStringLiteral("Threshold picks"), new QHBoxLayout);
    threshold->addLabel(QStringLiteral("Threshold"), 0, Qt::AlignCenter);
    m_leThreshold = threshold->addLineEdit(QStringLiteral("0.8"));
    m_comboThresholdEvent = threshold->addComboStringList();
    m_comboThresholdEvent->setStrings(events);
    threshold->addPushButton(QStringLiteral("Compute picks"), 0, this, SLOT(computeThresholdPicks()));

    panel->addSpacing(10);
    GroupBoxLayoutWidget* nearest =
        panel->addGroupBoxLayoutWidget(0, QStringLiteral("Pick event nearest time"), new QHBoxLayout);
    nearest->addLabel(QStringLiteral("Time (ms)"), 0, Qt::AlignCenter);
    m_leNearestTime = nearest->addLineEdit(QStringLiteral("0.0"));
    m_comboNearestEvent = nearest->addComboStringList();
    m_comboNearestEvent->setStrings(events);
    nearest->addPushButton(QStringLiteral("Compute picks"), 0, this, SLOT(computeNearestTimePicks()));

    panel->addSpacing(10);
    GroupBoxLayoutWidget* onset = panel->addGroupBoxLayoutWidget(
        0, QStringLiteral("Pick amplitude onset (must apply amplitude envelope)"), new QHBoxLayout);
    onset->addLabel(QStringLiteral("Amplitude onset percent"), 0, Qt::AlignCenter);
    m_leOnsetPercent = onset->addLineEdit(QStringLiteral("50.0"));
    onset->addPushButton(QStringLiteral("Compute picks"), 0, this, SLOT(computeOnsetPicks()));

    panel->addSpacing(10);
    GridLayoutGroupBox* correlation =
        panel->addGridLayoutGroupBox(QStringLiteral("Compute picks using trace/stack cross correlation"), 0);
    m_leCorner = correlation->addLabeledLineEdit(QStringLiteral("Corner (ms)"), QStringLiteral("5"), 0);
    correlation->addPushButton(QStringLiteral("Compute picks"), 1, 1, this, SLOT(computeCrossCorrelationPicks()));

    panel->addSpacing(10);
    label_setText_blue(panel->addColorLabel(QString(), 0, Qt::AlignCenter),
                       QStringLiteral("Automated pick edit options"));
    m_editTabs = new QTabWidget;
    panel->addWidget(m_editTabs, 10);
    // Builds one tab and returns its empty grid for the caller to fill. The stretch is added after
    // the grid, so that fields put into the grid later stay together at the top of the tab.
    auto editTab = [this](const QString& name, const QString& title) {
        auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
        label_setText_blue(tab->addColorLabel(QString(), 0, Qt::AlignCenter), title);
        GridLayoutWidget* grid = tab->addGridLayoutWidget(0);
        tab->addStretch(10);
        m_editTabs->addTab(tab, name);
        return grid;
    };

    GridLayoutWidget* fold =
        editTab(QStringLiteral("StackFold Edit"), QStringLiteral("Pick interpolation using StackFold"));
    m_leStackFoldCutoff = fold->addLabeledLineEdit(QStringLiteral("StackFold cutoff"), QStringLiteral("20"), 0);
    m_leInterpolationGrid =
        fold->addLabeledLineEdit(QStringLiteral("Interpolation grid (ft/m)"), QStringLiteral("200"), 1);
    m_comboPickVersionInterpolate = fold->addLabeledComboStringListItems(QStringLiteral("Pick version"), 2, versions);
    m_chkInterpolateShots = fold->addCheckBox(QStringLiteral("Interpolate shot picks"), 3);
    m_chkInterpolateStations = fold->addCheckBox(QStringLiteral("Interpolate station picks"), 4);
    fold->addPushButton(QStringLiteral("Interpolate low StackFold picks"), 5, 1, this, SLOT(interpolate_picks()));

    GridLayoutWidget* outlier =
        editTab(QStringLiteral("Smooth/Outlier"), QStringLiteral("Pick smoothing, outlier editor"));
    m_leOutlierRadius =
        outlier->addLabeledLineEdit(QStringLiteral("Outlier smoothing radius"), QStringLiteral("1000"), 0);
    m_leOutlierTime = outlier->addLabeledLineEdit(QStringLiteral("Outlier time (ms)"), QStringLiteral("30"), 1);
    m_leSmoothRadius = outlier->addLabeledLineEdit(QStringLiteral("Smoothing radius"), QStringLiteral("300"), 2);
    m_leMinPickCount = outlier->addLabeledLineEdit(QStringLiteral("Minimum pick count"), QStringLiteral("10"), 3);
    m_comboPickVersionOutlier =
        outlier->addLabeledComboStringListItems(QStringLiteral("Pick version"), 4, versions);
    // Index 1 is the cross-correlation version in stackPickVersions; the pick version lists of the
    // other edit tabs are left on their first entry.
    m_comboPickVersionOutlier->setCurrentIndex(1);
    outlier->addPushButton(QStringLiteral("Modify picks"), 5, 1, this, SLOT(outlierSmooth()));

    GridLayoutWidget* clip = editTab(QStringLiteral("Outlier clipping"), QStringLiteral("Pick outlier clips"));
    m_leMinPick = clip->addLabeledLineEdit(QStringLiteral("Minimum allowed pick"), QStringLiteral("-50"), 0);
    m_leMaxPick = clip->addLabeledLineEdit(QStringLiteral("Maximum allowed pick"), QStringLiteral("50"), 1);
    m_comboPickVersionClip = clip->addLabeledComboStringListItems(QStringLiteral("Pick version"), 2, versions);
    clip->addPushButton(QStringLiteral("Clip picks"), 3, 1, this, SLOT(pickClips()));

    // What the pickers and the pick edits compute with and store: used as
    // typed, or refused on the field with nothing computed.
    const struct {
        QLineEdit* edit;
        const char* label;
        double minimum, maximum;
    } numbers[] = {{m_leThreshold, "Threshold", 0.05, 0.999},
                   {m_leNearestTime, "Time (ms)", -500.0, 500.0},
                   {m_leOnsetPercent, "Amplitude onset percent", 1.0, 99.0},
                   {m_leCorner, "Corner (ms)", 1.0, 2000.0},
                   {m_leStackFoldCutoff, "StackFold cutoff", 1.0, 2000000.0},
                   {m_leInterpolationGrid, "Interpolation grid (ft/m)", 50.0, 20000.0},
                   {m_leOutlierRadius, "Outlier smoothing radius", 100.0, 20000.0},
                   {m_leOutlierTime, "Outlier time (ms)", 5.0, 500.0},
                   {m_leSmoothRadius, "Smoothing radius", 100.0, 20000.0},
                   {m_leMinPick, "Minimum allowed pick", -100000.0, 2000000.0},
                   {m_leMaxPick, "Maximum allowed pick", -20000.0, 20000.0}};
    // The table above has to be built after the fields, because it copies their pointers. A field
    // added to this panel gets its range by a further row there; whole-number fields use the count
    // check below instead.
    for (const auto& n : numbers) checkNumberOnAccept(n.edit, QString::fromLatin1(n.label), n.minimum, n.maximum);
    checkCountOnAccept(m_leMinPickCount, QStringLiteral("Minimum pick count"), 1, 100000);

    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

QWidget* ShotReceiverStackWidget::buildDisplayPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_displayWidget = new GatherDisplayWidget(false, QString::fromLatin1(Hdr::Shot), QStringLiteral("Trace"),
                                              QStringLiteral("Offset"), QStringLiteral("Station"),
                                              QStringLiteral("LineNumber"), QStringLiteral("Station"),
                                              QStringLiteral("PointNumber"));
    panel->addWidget(m_displayWidget, 0);
    panel->addStretch(10);
    m_displayWidget->m_colorPos->m_color = QColor(0, 0, 0, 255);
    m_displayWidget->m_colorPos->update();
    m_displayWidget->m_wiggleOverlap->setText(QStringLiteral("2"));
    // Stacks keep the order of their group; the sort selectors stay unused.
    m_displayWidget->m_disableSort = true;
    connect(m_displayWidget, &GatherDisplayWidget::changed, this, &ShotReceiverStackWidget::loadPlot);
    return panel;
}

QWidget* ShotReceiverStackWidget::buildMiddlePane()
{
    auto* pane = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* bar = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    pane->addWidget(sideways(bar), 0);
    const QStringList versions = qtNames(m_pickVersions);
    auto box = [bar](int stretch, const QString& title) {
        return bar->addGroupBoxLayoutWidget(stretch, title, new QHBoxLayout, 2, 2);
    };

    GroupBoxLayoutWidget* pick = box(0, QStringLiteral("Pick this version"));
    m_comboPickThisVersion = pick->addComboStringList();
    m_comboPickThisVersion->setMinimumWidth(120);
    m_comboPickThisVersion->setStrings(versions);
    bar->addSpacing(20);

    GroupBoxLayoutWidget* fold = box(2, QStringLiteral("Min StackFold"));
    // A new fold limit reruns processGather alone. The loaded group in m_stackGather still has the
    // traces left out before, so lowering the limit brings them back without reading the store.
    m_leMinStackFold = fold->addLineEdit(QStringLiteral("1"), 0, this, SLOT(processGather()));
    bar->addSpacing(20);

    GroupBoxLayoutWidget* stacks = box(10, QStringLiteral("Stack selection"));
    m_comboStack = stacks->addComboStringList(10, this, SLOT(handleComboStack()));
    m_comboBranch = stacks->addComboStringList(0, this, SLOT(handleComboBranch()));
    stacks->addToolButton(QIcon(QStringLiteral(":Images/42a.png")), QStringLiteral("Reload list of stacks"), 0, this,
                          SLOT(reloadComboStack()));
    stacks->addToolButton(QIcon(QStringLiteral(":Images/78.png")), QStringLiteral("Create new stack"), 0, this,
                          SLOT(generateNewStacks()));
    bar->addSpacing(20);

    GroupBoxLayoutWidget* plane = box(0, QStringLiteral("Stack plane"));
    m_rbShots = plane->addRadioButton(QStringLiteral("Shots"), 0, this, SLOT(handlePlane()));
    // Checking the button here starts nothing even if the slot is called: handlePlane returns as
    // long as no stack is open.
    m_rbShots->setChecked(true);
    m_rbStations = plane->addRadioButton(QStringLiteral("Stations"), 0, this, SLOT(handlePlane()));
    bar->addSpacing(20);

    GroupBoxLayoutWidget* kills = box(0, QStringLiteral("Kill/unkill options"));
    m_btnKillStatus = kills->addPushButton(QStringLiteral("Kill status"));
    m_killMenu = new QMenu(m_btnKillStatus);
    Tools_Qt::addAction(m_killMenu, QStringLiteral("Unkill shots/stations on current gather"), this,
                        SLOT(unkill_current_gather()));
    Tools_Qt::addAction(m_killMenu, QStringLiteral("Unkill all shots"), this, SLOT(unkill_all_shots()));
    Tools_Qt::addAction(m_killMenu, QStringLiteral("Unkill all stations"), this, SLOT(unkill_all_stations()));
    m_btnKillStatus->setMenu(m_killMenu);
    Tools_Qt::adjustFontSize(bar, -1, true);

    m_plot = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
    pane->addWidget(m_plot, 10);
    connect(m_plot, &Painter_CompositeWidget::justPainted, this, &ShotReceiverStackWidget::handleJustPainted);
    addGatherHeaderStrips(m_plot, 2, 60, &m_headerPlots,
                          {QColor(200, 255, 255), QColor(200, 255, 200), QColor(200, 255, 255)}, m_headerTexts);

    // The handlers are made and connected once and live as long as the window. loadPlot takes them
    // off the plot with resetUIHs on each redraw, and prepareUIH puts the same objects back, so
    // the connections must not be repeated there.
    m_mouseClick = std::make_shared<MouseClickUIH>();
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_keyClick = std::make_shared<KeyClickUIH>();
    m_polyLine = std::make_shared<PolyLineUIH>();
    connect(m_mouseClick.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleMouseClick);
    connect(m_mouseMove.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleMouseMove);
    connect(m_keyClick.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleKeyClick);
    connect(m_polyLine.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handlePolyLine);
    return pane;
}

QWidget* ShotReceiverStackWidget::buildRightPane()
{
    auto* pane = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    pane->setMinimumWidth(300);
    GridLayoutGroupBox* options = pane->addGridLayoutGroupBox(QStringLiteral("Options"), 0, 3, 3);
    const char* reload = SLOT(reloadMapPlot());
    m_comboColorScale = options->addLabeledComboStringList(QStringLiteral("Color scale"), 0, this, reload);
    m_mapValue1 = options->addLabeledValue(QStringLiteral(" "), QString(), 1);
    m_mapValue2 = options->addLabeledValue(QStringLiteral(" "), QString(), 2);
    m_leDotSize = options->addLabeledLineEdit(QStringLiteral("Dot size"), QStringLiteral("3"), 3, this, reload);
    m_chkShowOverlay = options->addCheckBox(QStringLiteral("Show overlay"), 4, 1, this, reload);
    m_chkShowOverlay->setChecked(true);
    options->addPushButton(QStringLiteral("Reload map plot"), 5, 1, this, reload);

    auto* split = new QSplitter(Qt::Vertical);
    m_mapPlot = new Painter_CompositeWidget(nullptr, true, false, 1001, 4);
    m_histogram = new Painter_ColorHistogram_BoxWidget;
    // Low enough to leave the map a readable height on a small screen.
    m_histogram->setMinimumHeight(240);
    // The map's plot and the histogram are tied both ways: the plot knows the box to fill, and the
    // box uses the map's colour array, so a value has the same colour in both.
    m_mapPlot->m_plot->m_histogramBox = m_histogram;
    m_histogram->setColorArray(m_mapPlot->m_colorArray);
    split->addWidget(m_mapPlot);
    split->addWidget(m_histogram);
    split->setStretchFactor(0, 10);
    split->setStretchFactor(1, 10);
    pane->addWidget(split, 10);

    m_mapClick = std::make_shared<MouseClickUIH>();
    m_mapLineDrag = std::make_shared<LineDragUIH>();
    connect(m_mapClick.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleMouseClick_Map);
    connect(m_mapLineDrag.get(), &UIH::userEvent, this, &ShotReceiverStackWidget::handleLineDrag_Map);
    // The overlay that shows the current gather on the map. processGather hands it the gather and
    // loadPlot puts it on the map again after clearing the map's renderables.
    m_spider = std::make_shared<PR_GatherSpider>();
    m_shotPoints = std::make_shared<PR_Table>();
    m_stationPoints = std::make_shared<PR_Table>();
    return pane;
}

void ShotReceiverStackWidget::connectSignals()
{
    connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, this,
            &ShotReceiverStackWidget::handle_job_finished);
    connect(m_timer, &QTimer::timeout, this, &ShotReceiverStackWidget::handleTimer);
    // Without a merge the window keeps just the job and timer connections above; there is then
    // nothing whose kills or polarity could change.
    Program_Merge* merge = m_merge.get();
    if (!merge) return;
    connect(merge, &Program_Merge::signal_shot_killed, this, &ShotReceiverStackWidget::handle_shot_killed);
    connect(merge, &Program_Merge::signal_station_killed, this, &ShotReceiverStackWidget::handle_station_killed);
    connect(merge, &Program_Merge::signal_shots_killed, this, &ShotReceiverStackWidget::handle_shots_killed);
    connect(merge, &Program_Merge::signal_stations_killed, this, &ShotReceiverStackWidget::handle_stations_killed);
    connect(merge, &Program_Merge::signal_database_modified, this,
            &ShotReceiverStackWidget::handle_database_modified);
    connect(merge, &Program_Merge::signal_station_polarity_flipped, this,
            &ShotReceiverStackWidget::handle_station_polarity_flipped);
    connect(merge, &Program_Merge::signal_shot_polarity_flipped, this,
            &ShotReceiverStackWidget::handle_shot_polarity_flipped);
}

// ---- merge and job reactions ---------------------------------------------------------------------

void ShotReceiverStackWidget::reprocessKeepingView()
{
    // Redraws the current group after a kill or polarity change without losing the user's zoom.
    // The stack itself is not read again: processGather takes a fresh copy of m_stackGather and
    // applies the merge's present kills and polarity to it.
    if (!m_processedGather) return;
    Viewport2D& view = *m_plot->m_viewport2D;
    const double x0 = view.viewXMin();
    // The axes are locked to the visible range before processing, because loadPlot resets the
    // view, and unlocked afterwards so that zooming works again. The X range is kept from
    // collapsing: a view from 5 to 5 is locked as 5 to 5.0001. The Y ends are put in order since
    // the time axis may run downwards.
    view.lockX(x0, std::max(x0 + 0.0001, view.viewXMax()));
    view.lockY(std::min(view.viewYMin(), view.viewYMax()), std::max(view.viewYMin(), view.viewYMax()));
    view.unzoom();
    processGather();
    view.unlockX();
    view.unlockY();
}

void ShotReceiverStackWidget::handle_shot_killed(int64_t /*id*/, bool /*killed*/)
{
    // A single shot matters only while shot stacks are shown; a station gather is left alone. The
    // station handlers below test the opposite.
    if (shotPlane()) reprocessKeepingView();
}

void ShotReceiverStackWidget::handle_shot_polarity_flipped(int64_t /*id*/)
{
    if (shotPlane()) reprocessKeepingView();
}

void ShotReceiverStackWidget::handle_station_killed(int64_t /*id*/, bool /*killed*/)
{
    if (!shotPlane()) reprocessKeepingView();
}

void ShotReceiverStackWidget::handle_station_polarity_flipped(int64_t /*id*/)
{
    if (!shotPlane()) reprocessKeepingView();
}

void ShotReceiverStackWidget::handle_shots_killed(std::vector<int64_t> /*ids*/, bool /*killed*/)
{
    // A change of many shots loads the group again from the store, whichever plane is shown, and
    // does not hold the zoom as the single kill does.
    loadGather();
}

void ShotReceiverStackWidget::handle_stations_killed(std::vector<int64_t> /*ids*/, bool /*killed*/)
{
    loadGather();
}

void ShotReceiverStackWidget::handle_database_modified()
{
    loadGather();
}

void ShotReceiverStackWidget::handle_job_finished(std::shared_ptr<DataStore> record)
{
    // Jobs of other merges, or of a merge of the same name in another data
    // root, wrote no stack of this one; a run that left no summary in the
    // data root wrote none at all.
    if (m_merge && MergeJobs::confirmedHere(record, *m_merge)) reloadComboStack();
}

void ShotReceiverStackWidget::handleListWidget(int /*row*/)
{
    loadGather();
}

void ShotReceiverStackWidget::handleTimer()
{
    // The result is not used: a save that fails is tried again on a later tick, with m_pickSave
    // keeping the state of the failure between ticks.
    savePicks();
}

void ShotReceiverStackWidget::handleStream()
{
    processGather();
}

void ShotReceiverStackWidget::handleJustPainted(Painter_CompositeWidget* /*sender*/)
{
    m_mapPlot->repaintPlot();
}

void ShotReceiverStackWidget::forceLayout()
{
    m_plot->placeWidgets();
}

void ShotReceiverStackWidget::unkill_all_shots() { DatabaseActions::unkill_all(m_merge, this, true); }

void ShotReceiverStackWidget::unkill_all_stations() { DatabaseActions::unkill_all(m_merge, this, false); }

// ---- helpers ---------------------------------------------------------------------------------------

std::shared_ptr<Model_Base> ShotReceiverStackWidget::stackModel() const
{
    // The order decides where stacks are looked for and created: AANS before VNS before delay
    // time. generateNewStacks names the model to the job with the same precedence, and the two
    // must agree, or a new stack would not show up in this window's list.
    if (m_aansModel) return m_aansModel;
    if (m_vnsModel) return m_vnsModel;
    return m_dtModel;
}

RootPath ShotReceiverStackWidget::stackFolder() const
{
    // An invalid path is the answer for no model as well as for one without a folder.
    // reloadComboStack then shows an empty list.
    const std::shared_ptr<Model_Base> model = stackModel();
    // A model held in memory only has no folder for stores.
    return model && model->folderExists() ? model->path_sub(m_kind.folderName) : RootPath();
}

std::shared_ptr<const Table> ShotReceiverStackWidget::planeGeometry() const
{
    if (!m_merge) return nullptr;
    // The merge's table of the shown plane, not the branch's. The group list, the map click and
    // the group count all go by its rows, so they have to use this same table to agree with each
    // other. Null without a merge.
    return shotPlane() ? m_merge->shot_table() : m_merge->station_table();
}

std::string ShotReceiverStackWidget::pickColumn() const
{
    return m_comboPickThisVersion->currentText().toStdString();
}

void ShotReceiverStackWidget::report(const std::string& message, int line) const
{
    ErrorReporter::instance().report(message, line, m_kind.reportSource);
}

void ShotReceiverStackWidget::repaintGather()
{
    m_plot->repaintPlot();
}

void ShotReceiverStackWidget::repaintMap()
{
    m_mapPlot->repaintPlot();
}

bool ShotReceiverStackWidget::selectGroupRow(int64_t row)
{
    // Refuses rows outside the list and leaves the selection as it was, so callers can step past
    // either end and just test the result.
    if (row < 0 || row >= m_listWidget->count()) return false;
    // Without the blocker the new row would signal handleListWidget, which loads the gather, and
    // the caller's own loadGather would then load it a second time.
    const QSignalBlocker blocker(m_listWidget);
    m_listWidget->setCurrentRow(static_cast<int>(row));
    return true;
}

void ShotReceiverStackWidget::resetPicks_table(const std::shared_ptr<Table>& table)
{
    // Replaces stored picks outside plus and minus 800 by zero, for each pick version: a pick of
    // 950 becomes 0 and one of 700 stays.
    if (!table) return;
    for (const std::string& version : stackPickVersions())
        table->column_replace_outside(version, -kPickTableLimit, kPickTableLimit, 0.0);
}

// ---- stack list, loading and display ---------------------------------------------------------------

void ShotReceiverStackWidget::reloadComboStack()
{
    if (m_busy) return;
    QStringList names;
    const RootPath folder = stackFolder();
    if (folder.valid()) {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        std::vector<std::string> folders;
        fs.dir_list(folder, folders);
        // A folder counts as a stack only when it holds a "description", so leftovers and
        // unfinished folders without one are not offered.
        for (const std::string& name : folders)
            if (fs.file_exists(folder.child(name, "description"))) names << QString::fromStdString(name);
        // Names are compared without regard to case. The stable sort leaves names that differ only
        // in case in the order the folder listing gave them.
        std::stable_sort(names.begin(), names.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }
    m_comboStack->setStrings(names);
    // Called even for an empty list, so that a stack which is open while its model has none left
    // is saved and closed.
    handleComboStack();
}

bool ShotReceiverStackWidget::saveOlderStore()
{
    // The save used for kinds with olderStore set; in this class it is the ordinary one.
    return savePicks();
}

void ShotReceiverStackWidget::addModelBranchColumns()
{
    // The caller must have checked m_dtModel, which is used here without a test.
    const std::shared_ptr<Table> modelShots = m_dtModel->table_shot();
    const std::shared_ptr<Table> modelStations = m_dtModel->table_station();
    // A model column joins a branch table only when it has the table's rows.
    auto adopt = [](const std::shared_ptr<Table>& model, const std::shared_ptr<Table>& branch,
                    const std::string& name) {
        // A column that the branch already has is left as it is. Opening a stack again therefore
        // neither replaces the delay times and velocities it holds nor saves them once more.
        if (!model || !branch || !model->column_exists(name) || branch->column_exists(name)) return false;
        const std::shared_ptr<IColumn> column = model->column_at(model->column_index(name, -1));
        // Columns are joined by position, with no lookup of IDs. A column of 500 values beside a
        // table of 480 rows would put values on the wrong shots or stations, so it is refused.
        if (!column || static_cast<int64_t>(column->row_count()) != branch->row_count()) return false;
        branch->column_append(column);
        return true;
    };
    // The first column that cannot be stored ends the saves, told once.
    for (int32_t n = 1; n <= m_stackStore->branchCount(); ++n) {
        for (const std::string& name : {"DelayTime_" + std::to_string(n), "Velocity_" + std::to_string(n)}) {
            // Both calls are made before their results are combined. Written inside the `||`
            // below, a station column that was adopted would keep the shot column from being
            // adopted at all. columnSave takes no plane, so one call follows the two.
            const bool station = adopt(modelStations, m_stackStore->storedTable(true, n), name);
            const bool shot = adopt(modelShots, m_stackStore->storedTable(false, n), name);
            if ((station || shot) && !userSaveLanded(this, m_stackPath, m_stackStore->columnSave(n, name)))
                return;
        }
    }
}

void ShotReceiverStackWidget::handleComboStack()
{
    if (m_busy) return;
    // The open stack's picks are saved before anything of it is released; from the guard below on,
    // they can no longer be reached.
    const bool saved = m_kind.olderStore ? saveOlderStore() : savePicks();
    // Picks that cannot be saved are dropped with their stack only when the
    // user says so; else the open stack stays.
    if (!saved && !AskUser::instance().question(this, QStringLiteral("Unsaved picks"),
                                                m_pickSave.failureText() +
                                                    QStringLiteral("\nOpen the other stack and lose them?"))) {
        // Puts the selector back on the stack that stays open. Selecting the text may signal this
        // very method, which m_busy turns away; otherwise the question would come up again. The
        // text is reselected only if the open stack belongs to the folder now listed.
        m_busy = true;
        if (m_stackPath.valid() && m_stackPath.parent() == stackFolder())
            m_comboStack->selectText(QString::fromStdString(m_stackPath.name()));
        m_busy = false;
        return;
    }
    // Stays set if no stack opens, because an empty branch selector means nothing. It is lowered
    // further down, when the branches of an opened stack have been filled in.
    m_branchFillGuard = true;
    m_comboBranch->clear();
    m_picksModified = false;
    // A fresh object drops what the last one remembered of a failed save. Either the picks are
    // saved by now or the user has agreed to lose them, and the next stack must not inherit the
    // failure.
    m_pickSave = RetriedSave(QStringLiteral("stack picks"));
    m_stackStore.reset();
    m_stackPath = RootPath();
    if (m_comboStack->count() == 0) return;

    const RootPath path = stackFolder().child(m_comboStack->currentText().toStdString());
    std::shared_ptr<StackPickingStore> store = m_kind.open(path, m_merge);
    // A store that is not valid is dropped here, so other methods need only test m_stackStore for
    // null. The members were reset before, and the window is left without an open stack.
    if (!store || !store->valid()) {
        m_openBox.show([this] {
            AskUser::instance().critical(this, QStringLiteral("Cannot open stack"),
                                         QStringLiteral("Old version - no longer readable"));
        });
        return;
    }
    m_stackStore = store;
    m_stackPath = path;
    // Done before the selectors are filled, so that columns taken over from the model are there
    // when reloadColumnCombos reads the tables.
    if (m_dtModel) addModelBranchColumns();
    QStringList branches;
    for (int32_t n = 1; n <= m_stackStore->branchCount(); ++n) branches << QStringLiteral("Branch #%1").arg(n);
    m_comboBranch->setStrings(branches);
    m_comboGroupColumn->selectText(QStringLiteral("LineNumber"));
    m_branchFillGuard = false;
    if (m_busy) return;
    // The selectors come first, because the map is coloured and the groups are formed by the
    // columns chosen in them. handleGroupMethod ends the chain by loading the first group.
    reloadColumnCombos();
    reloadMapPlot();
    handleGroupMethod();
}

void ShotReceiverStackWidget::loadGather()
{
    // An empty list means that there is no group to load. In guide line mode the list has a
    // placeholder row, without which this test would stop the load.
    if (m_busy || !m_stackStore || m_listWidget->count() == 0) return;
    // Only a load by column takes the previous group's traces over.
    std::shared_ptr<Gather> previous = std::move(m_stackGather);
    const int32_t branch = branchNumber();
    const bool station = !shotPlane();
    std::shared_ptr<Gather> gather;
    switch (m_comboGroupMethod->currentIndex()) {
    case 2:
        if (m_guideLine) {
            bool ok = false;
            // Read in the C locale, so the decimal sign is a point whatever the system's language.
            // Text that is no finite number gives a radius of 0.
            double radius = QLocale::c().toDouble(m_leGuideLineRadius->text().trimmed(), &ok);
            if (!ok || !std::isfinite(radius)) radius = 0.0;
            gather = m_stackStore->gatherGuideLine(station, branch, m_guideLine, radius);
        }
        break;
    case 1:
        if (m_sortOrder) {
            const int64_t count = shownGroupCount(m_leGroupCount, kMaxLoadGroupCount);
            // Without a selected row the current row is -1 and the first group is taken. Row 2
            // with a count of 100 starts at position 200 and takes 100 entries, the group listed
            // as "201 - 300".
            const int64_t start = std::max<int64_t>(0, m_listWidget->currentRow()) * count;
            gather = m_stackStore->gatherSort(station, branch, m_sortOrder, start, count);
        }
        break;
    default: {
        // List rows and m_groupKeys are filled together and must match one to one. A mismatch is
        // reported once for each rebuilding of the list, as handleGroupMethod clears the flag, and
        // not again on every load.
        if (static_cast<size_t>(m_listWidget->count()) != m_groupKeys.size() && !m_countsReported) {
            m_countsReported = true;
            report("Counts?", __LINE__);
        }
        const int row = m_listWidget->currentRow();
        // Covers the -1 of a list without selection as well as a row beyond the keys, either of
        // which would index outside the vector below.
        if (row < 0 || static_cast<size_t>(row) >= m_groupKeys.size()) {
            report("Bad row", __LINE__);
            return;
        }
        // m_stackGather was moved into `previous` above, so the store can end up as the only
        // owner. gatherColumn then reuses the traces instead of allocating a new set. Keeping a
        // further reference here would quietly turn the reuse off.
        m_stackStore->recycleGather(std::move(previous));
        gather = m_stackStore->gatherColumn(station, branch, m_comboGroupColumn->currentText().toStdString(),
                                            m_comboGroupSort->currentText().toStdString(),
                                            m_groupKeys[static_cast<size_t>(row)]);
        break;
    }
    }
    if (!gather) return;
    m_stackGather = gather;
    if (m_kind.olderStore) Tools_Gather::flag_dead_traces(gather);
    // The data statistics, the headers from the model's tables and the
    // branch's, and the clip of the picks, in one pass over the traces.
    std::vector<std::shared_ptr<Table>> tables;
    if (m_geometryModel) {
        tables.push_back(m_geometryModel->table_shot());
        tables.push_back(m_geometryModel->table_station());
    }
    if (m_dtModel) {
        tables.push_back(m_stackStore->headerTable(false, branch));
        tables.push_back(m_stackStore->headerTable(true, branch));
    }
    std::vector<Table::GatherSource> sources;
    // The sources hold bare pointers. `tables` keeps the tables alive until the update is
    // finished, so it must not be cleared or narrowed in scope.
    for (const std::shared_ptr<Table>& t : tables) sources.push_back({t.get(), false});
    // Two ways to the same headers: the older kind updates and clips in separate passes, the other
    // does it trace by trace during the statistics. A change to the sources or the clip limits has
    // to hold for both.
    if (m_kind.olderStore) {
        Table::updateGather(gather, sources);
        clipStackPickHeaders(gather);
    } else if (gather->traceCount() > 0) {
        // The statistics' headers come before the tables' columns.
        Tools_Gather::add_data_stats_headers(gather);
        GatherHeaderUpdate update(gather, sources);
        const Gather::HeaderClip clip = pickClip(*gather);
        // A trace is clipped as soon as its headers are complete, which apply() reports. Those it
        // could not complete come back from finish() and are clipped in the loop below, so the
        // clip works on the values from the tables and not on those from before the update.
        Tools_Gather::compute_data_stats(gather, true, [&](int32_t i, Trace& t) {
            if (update.apply(i, t)) clip.apply(t);
        });
        for (const int32_t i : update.finish()) clip.apply(*gather->getTrace(i, false));
    }
    processGather();
}

void ShotReceiverStackWidget::processGather()
{
    // The traces of the previous working gather take the new copies, so that
    // loading group after group does not allocate and free thousands of
    // traces each time; the displays let go of it below.
    const std::shared_ptr<Gather> previous = std::move(m_processedGather);
    // Traces are reused only if the old working gather is not the loaded group itself; otherwise
    // the copy would be written over its own source.
    Gather* spares = previous && previous != m_stackGather ? previous.get() : nullptr;
    // With 0 the whole group is copied. From 1 on only traces with a StackFold of at least that
    // number are taken: a limit of 5 drops a trace stacked from 4. Either way the work is done on
    // a copy, so m_stackGather stays unprocessed and this method can be run again with another
    // fold or stream.
    const int minimumFold = Tools_Qt::readIntClamped(m_leMinStackFold, 1, 0, 10000000);
    if (m_stackGather) {
        std::shared_ptr<Gather> working =
            minimumFold >= 1
                ? m_stackGather->subset_Int(planeTable(), "StackFold", minimumFold, 1000000000, true, spares, false)
                : m_stackGather->copy(false, spares);
        if (working) {
            // The copies' working samples are left unset: applying the
            // polarity makes them from the stored samples. The merge's
            // kill and polarity update applies the polarity and flags the
            // traces of killed shots itself.
            if (m_merge) {
                m_merge->gather_killed_polarity_update(working, true);
            } else {
                Tools_Gather::flag_killed_shot_traces(working);
                working->applyPolarity();
            }
            m_processedGather = m_streamEditor->m_sequence->processGather(working);
            m_streamEditor->showRunTime();
        }
    }
    // The move above left m_processedGather null. If no working gather was made it still is, and
    // the table, the spider and loadPlot are given that null, so they show nothing rather than the
    // group before.
    m_displayWidget->setTraceTable(m_processedGather);
    m_spider->m_gather = m_processedGather;
    loadPlot();
}

void ShotReceiverStackWidget::loadPlot()
{
    // Everything is taken off both plots first and put back below, as the same wiggles and
    // overlays are added on each call and would pile up otherwise.
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_mapPlot->clearRenderables();
    m_plot->resetUIHs();
    if (!m_processedGather) {
        // An empty plot is left without mouse and key handlers, which resetUIHs has just removed.
        // They return with the next gather, at the end of this method.
        m_plot->mooz();
        return;
    }
    for (GatherPlot_HeaderWidget* s : m_headerPlots) s->m_gather = m_processedGather;
    for (GatherText_HeaderWidget* s : m_headerTexts) s->m_gather = m_processedGather;
    m_wiggles->setGather(m_processedGather);
    m_displayWidget->applyToDisplay(m_wiggles);
    // Picks are kept under separate Shot and Station headers, so the plane decides which set is
    // drawn. The names shared by the stream are passed too, so that picks made by the flow can be
    // shown.
    m_pickDisplay->applyToWiggles(planeTable(), m_wiggles, true, m_streamEditor->sharedPickNames());
    m_plot->addRenderable(m_wiggles, 0);
    m_plot->addOverlay(m_wiggles, 0);
    m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, false), 1000);
    m_mapPlot->addOverlay(m_spider, 1000);
    m_plot->setScaleMethod_2();
    m_plot->mooz();
    repaintMap();
    // Needed on each redraw, since the handlers were removed at the top; without it the new gather
    // would take neither picks nor keys.
    prepareUIH();
}

void ShotReceiverStackWidget::forceWidgetLayout()
{
    m_plot->placeWidgets();
}

// ---- grouping, navigation and hand picking -------------------------------------------------------

void ShotReceiverStackWidget::handleGroupMethod()
{
    if (m_busy || !m_stackStore) return;
    // Clearing and filling the list changes its current row and so signals handleListWidget. While
    // this is set loadGather returns at once, and the group is loaded a single time at the end,
    // when list and keys agree.
    m_busy = true;
    m_listWidget->clear();
    // Keys and order belong to one method each. They are emptied together, so that loadGather
    // cannot use the order of an earlier grouping with the new list.
    m_groupKeys.clear();
    m_sortOrder.reset();
    m_countsReported = false;
    const int method = m_comboGroupMethod->currentIndex();
    m_leGuideLineRadius->setEnabled(method == 2);
    m_comboGroupColumn->setEnabled(method == 0);
    m_comboGroupSort->setEnabled(method == 0);
    m_comboCountSort1->setEnabled(method == 1);
    m_comboCountSort2->setEnabled(method == 1);
    m_leGroupCount->setEnabled(method == 1);
    if (method == 2 && !m_guideLine)
        AskUser::instance().message(this, QStringLiteral("Guide line picking"),
                                    QStringLiteral("Define a guide line by left-clicking and dragging\n"
                                                   "on the map at right"));
    if (method == 0) {
        const std::shared_ptr<const Table> table = planeGeometry();
        const std::string column = m_comboGroupColumn->currentText().toStdString();
        // The selectors also offer columns of the branch and the model, which the merge's table
        // need not have. Such a column gives no keys and leaves the list empty.
        if (table && table->column_exists(column)) m_groupKeys = table->unique_values(column);
        QStringList rows;
        rows.reserve(static_cast<int>(std::min<size_t>(m_groupKeys.size(), INT32_MAX)));
        // Row i shows m_groupKeys[i], and loadGather goes back from the row to the key by that
        // index. Sorting or filtering the shown texts alone would load the wrong groups.
        for (int64_t key : m_groupKeys) rows << QString::number(key);
        m_listWidget->addItems(rows);
    } else if (method == 1) {
        m_sortOrder = m_stackStore->sortOrder(!shotPlane(), m_comboCountSort1->currentText().toStdString(),
                                              m_comboCountSort2->currentText().toStdString());
        listCountGroups();
    }
    if (m_listWidget->count() == 0) {
        // The placeholder is more than a hint: loadGather refuses an empty list, and the guide
        // line has no groups of its own to fill it.
        if (method == 2) m_listWidget->addItem(QStringLiteral("Guide line instructions"));
    } else {
        m_listWidget->setCurrentRow(0);
    }
    // Lowered before the two calls below, because loadGather does nothing while it is set.
    m_busy = false;
    reloadMapPlot();
    loadGather();
}

void ShotReceiverStackWidget::listCountGroups()
{
    const int64_t count = shownGroupCount(m_leGroupCount, kMaxListGroupCount);
    const std::shared_ptr<const Table> table = planeGeometry();
    if (!m_stackStore || !m_sortOrder || !table) return;
    const int64_t rows = table->row_count();
    // A list widget holds at most INT_MAX rows.
    const int64_t groups = std::min<int64_t>((rows + count - 1) / count, INT32_MAX);
    QStringList texts;
    texts.reserve(static_cast<int>(groups));
    for (int64_t g = 0; g < groups; ++g) {
        const int64_t k = g * count;
        texts << QString::number(k + 1) + QStringLiteral(" - ") + QString::number(k + count);
    }
    m_listWidget->addItems(texts);
}

void ShotReceiverStackWidget::handlePlane()
{
    if (m_busy || !m_stackStore) return;
    // The other plane has other tables, so its columns are read before the map is coloured and the
    // groups are rebuilt by them.
    reloadColumnCombos();
    reloadMapPlot();
    handleGroupMethod();
}

void ShotReceiverStackWidget::handleComboBranch()
{
    // The selector is filled while a stack opens; until then it means nothing.
    if (m_branchFillGuard) return;
    std::cout << m_kind.className << "::handleComboBranch() 0" << std::endl;
    handlePlane();
}

void ShotReceiverStackWidget::reloadColumnCombos()
{
    if (!m_stackStore) return;
    const bool station = !shotPlane();
    const std::shared_ptr<Table> branch = m_stackStore->branchTable(station, branchNumber());
    QStringList names;
    // Names are listed in the order they first appear, the branch's columns before the model's; a
    // name found in both is listed once.
    std::set<std::string> seen;
    auto append = [&](const std::shared_ptr<Table>& t) {
        if (!t) return;
        for (int32_t i = 0; i < t->column_count(); ++i) {
            const std::string name = t->column_name(i);
            if (seen.insert(name).second) names << QString::fromStdString(name);
        }
    };
    append(branch);
    if (m_geometryModel) append(station ? m_geometryModel->table_station() : m_geometryModel->table_shot());
    for (ComboStringList* combo :
         {m_comboColorScale, m_comboGroupColumn, m_comboGroupSort, m_comboCountSort1, m_comboCountSort2})
        combo->setStrings(names);
    // Refilling the selectors loses the earlier choice, so a change of plane or branch goes back
    // to grouping by LineNumber and sorting by PointNumber where those columns exist.
    m_comboGroupColumn->selectText(QStringLiteral("LineNumber"));
    m_comboGroupSort->selectText(QStringLiteral("PointNumber"));
}

void ShotReceiverStackWidget::handleLineDrag_Map(UIH* /*handler*/)
{
    // The handler signals during the whole drag. The line is taken at the end of one, and a plain
    // click leaves the earlier line in place.
    if (!m_stackStore || m_mapLineDrag->Dragging || m_mapLineDrag->Click) return;
    m_guideLine = m_mapLineDrag->segment();
    reloadMapPlot();
    // The line is kept under any grouping method, but loadGather uses it only with the guide line
    // method; with the others this just loads the current group again.
    loadGather();
    AskUser::instance().message(this, QStringLiteral("Guide line picking"),
                                QStringLiteral("Move the line using the left/right arrow keys,\n"
                                               "in addition to the standard group/gather navigation keys"));
}

void ShotReceiverStackWidget::handleMouseClick_Map(UIH* /*handler*/)
{
    if (!m_stackStore || !m_processedGather) return;
    const std::shared_ptr<const Table> table = planeGeometry();
    if (!table) return;
    // The search leaves its result in the table itself, in m_closestFound, m_closestID and
    // m_closestRow. They have to be read before something else searches the same table, which is
    // why the ID is copied at once.
    table->closest_row(m_mapClick->WorldX, m_mapClick->WorldY);
    if (!table->m_closestFound) return;
    const int64_t id = table->m_closestID;
    const int method = m_comboGroupMethod->currentIndex();
    // Looks for the clicked ID along the sorted order; its position there, not its table row,
    // tells the group. Found at position 250 with a count of 100, it lies in list row 2, the group
    // "201 - 300". In guide line mode a click selects nothing.
    if (method == 1 && m_sortOrder) {
        const int32_t idColumn = table->column_index(table->id_column_name(), -1);
        const int64_t count = shownGroupCount(m_leGroupCount, kMaxListGroupCount);
        const int64_t n = std::min<int64_t>(table->row_count(), static_cast<int64_t>(m_sortOrder->size()));
        for (int64_t i = 0; i < n; ++i) {
            const int64_t row = m_sortOrder->entry(static_cast<size_t>(i)).m_row;
            // The order was built earlier and may hold rows that the table no longer has; these
            // are passed over instead of read.
            if (row < 0 || row >= table->row_count()) continue;
            if (table->getInt64(static_cast<uint64_t>(row), idColumn) != id) continue;
            if (selectGroupRow(i / count)) loadGather();
            return;
        }
    } else if (method == 0) {
        const int32_t column = table->column_index(m_comboGroupColumn->currentText().toStdString(), -1);
        // The grouping column may come from the branch or the model and be absent in the merge's
        // table. There is then no value to look up, and the click is ignored.
        if (column < 0) return;
        const int64_t value = table->getInt32(static_cast<uint64_t>(table->m_closestRow), column);
        const auto at = std::find(m_groupKeys.begin(), m_groupKeys.end(), value);
        if (at != m_groupKeys.end() && selectGroupRow(at - m_groupKeys.begin())) loadGather();
    }
}

void ShotReceiverStackWidget::handleKeyClick(UIH* /*handler*/)
{
    using namespace Hdr::Action;
    if (!m_stackStore || !m_processedGather || m_processedGather->traceCount() < 1) return;
    Tools_Gather::flag_dead_traces(m_processedGather);
    const int key = m_keyClick->Key;
    const QString action = m_hotKeys->keyName(key);
    // The plain arrow keys count for moving the guide line only. Further down the list moves by
    // the assigned actions, where group and gather mean the same because one list row is one
    // gather.
    const bool prior = key == Qt::Key_Left || action == MoveToPriorGroup || action == MoveToPriorGather;
    const bool next = key == Qt::Key_Right || action == MoveToNextGroup || action == MoveToNextGather;

    if (m_guideLine && m_comboGroupMethod->currentIndex() == 2 && (prior || next)) {
        // Each key press shifts the line by half the acceptance radius, so neighbouring strips
        // overlap: with a radius of 500 the line moves by 250. The prior keys shift it to one side
        // and the next keys to the other.
        const double d = Tools_Qt::readDoubleClamped(m_leGuideLineRadius, 1.0, 200.0, 10000.0) / 2.0;
        m_guideLine->offset(prior ? d : -d);
        reloadMapPlot();
        loadGather();
        return;
    }

    const bool found = m_processedGather->cursorInfo(m_keyClick->WorldX) && m_processedGather->m_cursor.m_traceIndex >= 0;
    // Copied because m_cursor is overwritten by the next cursor search on the gather, while the
    // dialogs and merge calls below still need this trace's IDs.
    const Gather::Cursor cursor = m_processedGather->m_cursor;
    const bool shots = shotPlane();
    if (found && action == OpenDraggerDialog) {
        const int64_t id = shots ? cursor.m_shotID : cursor.m_stationID;
        if (!m_merge || id <= 0) return;
        auto gather = std::make_shared<Gather>();
        std::vector<std::string> headerNames;
        m_merge->gather(gather, id, shots ? Hdr::Shot : Hdr::Station, true, headerNames, false);
        // Loading gives no result to test, so a gather of fewer than 4 traces is taken as a failed
        // load and the dialog is not opened.
        if (gather->traceCount() < 4) {
            AskUser::instance().critical(this, QStringLiteral("Cannot open drag dialog"),
                                         QStringLiteral("Failed to load gather"));
            return;
        }
        auto* dragger = new DraggerWidget(m_merge, gather, shots ? Hdr::Shot : Hdr::Station);
        WidgetDialog dialog(this, QStringLiteral("Drag to new location"), dragger, 1100, 800);
        dialog.exec();
        if (dialog.m_accepted) dragger->applyMove();
        return;
    }
    if (found && key == Qt::Key_Escape) {
        // Escape makes the trace under the cursor the current one and announces its shot or
        // station through the merge, so that other windows can select it. The wiggles are marked
        // as modified, for the gather object is the same and the change would not show by itself.
        m_processedGather->m_currentTrace = static_cast<int32_t>(cursor.m_traceIndex);
        m_wiggles->pri_SetModified(true);
        if (m_merge) {
            if (shots && cursor.m_shotID > 0) Q_EMIT m_merge->ipc_selectShot(m_merge->mergeName(), cursor.m_shotID);
            if (!shots && cursor.m_stationID > 0)
                Q_EMIT m_merge->ipc_selectStation(m_merge->mergeName(), cursor.m_stationID);
        }
        repaintGather();
        return;
    }
    if (found && action == KillShotStation) {
        if (!m_merge) return;
        // Starts as true so that a trace without a usable ID, for which nothing is killed, does
        // not bring up a message about a failed save.
        bool saved = true;
        if (shots && cursor.m_shotID > 0) saved = m_merge->geometry_kill_shot(cursor.m_shotID, true);
        else if (!shots && cursor.m_stationID > 0) saved = m_merge->geometry_kill_station(cursor.m_stationID, true);
        mergeSaveLanded(this, *m_merge, "Kill not saved", "kill", saved);
        return;
    }
    if (found && action == FlipPolarity) {
        if (!m_merge) return;
        bool saved = true;
        if (shots && cursor.m_shotID > 0) saved = m_merge->geometry_flip_shot_polarity(cursor.m_shotID);
        else if (!shots && cursor.m_stationID > 0) saved = m_merge->geometry_flip_station_polarity(cursor.m_stationID);
        mergeSaveLanded(this, *m_merge, "Polarity not saved", "polarity", saved);
        // Marks the stack as changed, so that the save before another stack is opened has this to
        // consider as well.
        m_picksModified = true;
        repaintGather();
        return;
    }
    const int row = m_listWidget->currentRow();
    if (action == MoveToPriorGroup || action == MoveToPriorGather) {
        if (row > 0 && selectGroupRow(row - 1)) loadGather();
        return;
    }
    if (action == MoveToNextGroup || action == MoveToNextGather) {
        if (row >= m_listWidget->count() - 1) return;
        if (selectGroupRow(row + 1)) loadGather();
    }
    // Tested again because a move to another group above loads and processes anew, which may leave
    // no gather.
    if (!m_processedGather) return;
    // The hot-key panel decides whether the key is a picking key and tells whether picks changed.
    // Only then are they stored, so other keys do not mark the stack as modified.
    if (m_hotKeys->pick_single(m_processedGather, m_keyClick, planeTable(), pickColumn())) {
        storeGatherPicks();
        repaintGather();
    }
}

void ShotReceiverStackWidget::handleMouseClick(UIH* /*handler*/)
{
    if (!m_processedGather) return;
    if (m_hotKeys->pick_click(m_processedGather, m_mouseClick, planeTable(), pickColumn())) {
        storeGatherPicks();
        repaintGather();
    }
}

void ShotReceiverStackWidget::handlePolyLine(UIH* /*handler*/)
{
    // Ignored while the user is still adding points; the picks are made from the finished line.
    if (m_polyLine->Picking || !m_processedGather) return;
    if (m_hotKeys->pick_poly(m_processedGather, m_polyLine, planeTable(), pickColumn())) storeGatherPicks();
    repaintGather();
    // The points are dropped even if no pick changed. Left in place, they would become the start
    // of the next line.
    m_polyLine->Points.clear();
}

void ShotReceiverStackWidget::storeGatherPicks()
{
    if (!m_stackStore || !m_processedGather) return;
    // Clipped before storing, so that the table gets the same values as the plot shows.
    clipStackPickHeaders(m_processedGather);
    m_picksModified = true;
    const bool station = !shotPlane();
    const int32_t branch = branchNumber();
    m_stackStore->storePicks(station, branch, m_processedGather, pickColumn());
    // processGather starts from a copy of m_stackGather, which does not have the new picks yet.
    // Bringing its headers up to date from the branch table keeps them on the plot when the fold,
    // the stream or a kill causes another run.
    if (m_stackGather)
        if (const std::shared_ptr<Table> t = m_stackStore->branchTable(station, branch))
            t->updateGather(m_stackGather, false, false, false);
    repaintMap();
}

void ShotReceiverStackWidget::handleMouseMove(UIH* /*handler*/)
{
    if (!m_processedGather) return;
    m_processedGather->setFlag("PickModified", false);
    // Fills m_stackCursor, which is read just below. Outside the traces there is no position to
    // send.
    if (!m_processedGather->cursorInfoStack(m_mouseMove->WorldX)) return;
    const Gather::StackCursor& c = m_processedGather->m_stackCursor;
    if (shotPlane()) {
        // Passes the coordinates of the shot or station under the mouse to the other windows, so
        // that they can mark the place. An ID of zero or less is no real shot or station and is
        // not sent.
        if (c.m_shotID > 0) Q_EMIT Messenger::instance().ipc_mouseMove_XY(c.m_shotEasting, c.m_shotNorthing);
    } else if (c.m_stationID > 0) {
        Q_EMIT Messenger::instance().ipc_mouseMove_XY(c.m_stationEasting, c.m_stationNorthing);
    }
}

void ShotReceiverStackWidget::prepareUIH()
{
    // Taken off first, since this is also called alone when the hot keys change; the handlers
    // would otherwise be added to the plot a second time. The reset of the polyline drops a line
    // begun under the old keys.
    m_plot->resetUIHs();
    m_hotKeys->setPolyLineKeys(m_polyLine);
    m_polyLine->reset();
    m_plot->addUIH(m_mouseClick);
    m_plot->addUIH(m_mouseMove);
    m_plot->addUIH(m_keyClick);
    m_plot->addUIH(m_polyLine);
}

// ---- new stacks -------------------------------------------------------------------------------------

void ShotReceiverStackWidget::generateNewStacks()
{
    if (!m_merge) return;
    if (m_dtModel) {
        const std::shared_ptr<Branch> branch = m_dtModel->branch();
        // No branch counts as no refractors, so both cases end in the same message.
        const int32_t refractors = branch ? branch->refractor_count() : 0;
        if (refractors < 1) {
            AskUser::instance().critical(this, QStringLiteral("Cannot stack"), QStringLiteral("Branch not valid"));
            return;
        }
        const std::shared_ptr<Table> shots = m_dtModel->table_shot();
        const std::shared_ptr<Table> stations = m_dtModel->table_station();
        // Each refractor needs a velocity and a delay time column in both tables. With two
        // refractors these are Velocity_1, DelayTime_1, Velocity_2 and DelayTime_2, for shots and
        // for stations. Checking here stops the user before the dialog rather than after filling
        // it in.
        for (int32_t n = 1; n <= refractors; ++n)
            for (const std::string& name : {"Velocity_" + std::to_string(n), "DelayTime_" + std::to_string(n)})
                if (!shots || !stations || !shots->column_exists(name) || !stations->column_exists(name)) {
                    AskUser::instance().critical(this, QStringLiteral("Cannot stack"),
                                                 QStringLiteral("Velocity and/or delay times not set"));
                    return;
                }
    }
    const std::shared_ptr<Model_Base> model = stackModel();
    if (!model || !model->folderExists()) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create stack"),
                                     QStringLiteral("Stacking requires a valid model (DT,VNS,AANS)"));
        return;
    }
    // This is the merge's own child record, not a scratch copy: what is set on it further down is
    // saved with the merge and is also what the job is launched with. So nothing is written to it
    // until the dialog is accepted and the name has passed.
    const std::shared_ptr<DataStore> options = m_merge->dataStore()->tree_get(kStackOptionsRecord);
    const RootPath streamPath = m_merge->path_Streams().child(kCreationStream);

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* name = grid->addLabeledLineEdit(QStringLiteral("Stack version name"), QString(), 0);
    struct Field {
        const char* label;
        const char* key;
        const char* defaultText;
        QLineEdit* edit;
    };
    std::vector<Field> fields = {{"Minimum time", "leMinTime", "-300", nullptr},
                                 {"Maximum time", "leMaxTime", "300", nullptr},
                                 {"Sample interval", "leDigi", "4", nullptr},
                                 {"Thread count", "leThreads", "8", nullptr},
                                 {"Trace decimation", "leDecimation", "1", nullptr}};
    // The offset range applies to stacks on a tomography model. For a delay time model alone these
    // two keys are not written by this dialog.
    if (m_aansModel || m_vnsModel) {
        fields.push_back({"Minimum offset", "leMinOff", "1000", nullptr});
        fields.push_back({"Maximum offset", "leMaxOff", "6000", nullptr});
    }
    // The numbers as the stack jobs take them (both read the same options);
    // the name is checked once the dialog is closed, below.
    const JobOptions& declared = CreateShotStationStack::declaredOptions();
    for (size_t i = 0; i < fields.size(); ++i) {
        Field& f = fields[i];
        f.edit = grid->addLabeledLineEdit(QString::fromLatin1(f.label), QString(), static_cast<int>(i) + 1);
        // The interval is fixed at 4 and not editable. The saved text is passed over on purpose of
        // the rule: an earlier value in the record could not be corrected by the user in a
        // disabled field.
        if (std::string(f.key) == "leDigi") {
            f.edit->setText(QStringLiteral("4"));
            f.edit->setEnabled(false);
        } else {
            Tools_Qt::loadLineEdit(f.edit, options, f.key, f.defaultText);
        }
        checkOptionOnAccept(f.edit, QString::fromLatin1(f.label), declared, f.key);
    }
    panel->addSpacing(20);
    label_setText_red(panel->addColorLabel(QString(), 0, Qt::AlignCenter),
                      QStringLiteral("NOTE - the program will apply the model solution!"));
    auto* editor = new StreamEditorWidget;
    editor->m_sharedData->setMerge(m_merge);
    editor->openPath(streamPath);
    // A flow that is still empty is started with an RMS item, so a first stack is not made without
    // scaling unless the user removes it.
    if (editor->m_sequence->count() == 0) editor->addItemByClassName("StreamItem_UI_RMS", false);
    panel->addWidget(editor, 10);

    WidgetDialog dialog(this, QStringLiteral("Create new stack"), panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;

    // The name and the other texts are read while `dialog` is in scope, since their fields sit in
    // the panel it shows.
    const std::string stackName = name->text().toStdString();
    // The name becomes a folder of its own; an empty one names the stack
    // folder itself, which exists.
    if (!stackName.empty() && !path_name_valid(stackName)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create stack"),
                                     Tools_Qt::nameRefusal(QStringLiteral("Stack name"), stackName));
        return;
    }
    const RootPath stacks = stackFolder();
    const RootPath fullPath = stackName.empty() ? stacks : stacks.child(stackName);
    std::cout << m_kind.className << "::generateNewStacks() fullpath " << fullPath.text() << std::endl;
    // Asked before the job starts, so that a new stack is not written into the folder of an
    // existing one.
    if (VelmoraFileSystem::instance().dir_exists(fullPath)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create stack"),
                                     QStringLiteral("Stack with that name already exists"));
        return;
    }

    options->value_set("leName", stackName);
    for (const Field& f : fields) options->value_set(f.key, f.edit->text().toStdString());
    auto stream = std::make_shared<Buffer>(100);
    // Takes what was typed in the item panels into the items. Serialised without it, the stream
    // would hold the values from before the last edits.
    editor->m_sequence->applyAll();
    editor->m_sequence->serialize_STL(stream);
    options->buffer_set("Stream", stream);
    // These are separate tests, not alternatives, so the last model present wins: AANS over VNS
    // over delay time, as in stackModel. Reordering them would have the job use another model than
    // the one whose folder was checked above.
    if (m_dtModel) {
        options->value_set("ModelType", Model_DT::kKind);
        options->value_set("ModelName", m_dtModel->modelName());
    }
    if (m_vnsModel) {
        options->value_set("ModelType", "VNS");
        options->value_set("ModelName", m_vnsModel->modelName());
    }
    if (m_aansModel) {
        options->value_set("ModelType", "AANS");
        options->value_set("ModelName", m_aansModel->modelName());
    }
    // Writes the options into the merge so that the dialog comes up with them next time. A failure
    // is told but does not stop the stack, as the job is handed the record itself.
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());

    options->value_set(Hdr::Merge_Name, m_merge->mergeName());
    options->value_set(Hdr::VelmoraPath, m_merge->projectPath());
    // The kind names the job class, which lets another kind of stack window use this dialog
    // unchanged. When the job reports its end, handle_job_finished reloads the list and the new
    // stack appears.
    options->value_set(Hdr::ClassName, m_kind.jobClassName);
    Tools_Qt::launchSingleCPU(options);
}

}  // namespace Tarnwick
