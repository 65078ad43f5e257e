/*
 * Loads one offset bin at a time and either picks on it or uses it to define a moveout trend. A
 * row clicked in the binning table or the trend fold table sets the bin limits, and the gather at
 * the bin's centre is fetched from the merge. That gather goes to the grouping panel, whose
 * changed signal brings back the grouped gather that is then processed. While the trend check box
 * is on, clicks and the D key edit the merge's trend instead of picks, and the trend is drawn over
 * the plot. Both modes share the bin limits and the displayed gather.
 */
#include "qt/Refraction/offsetpickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Stack/offsetsort.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// loadKindOptions and saveKindOptions both use this key, so changing it cuts the panel off from
// settings stored under the old one.
constexpr const char* kGroupKey = "m_groupWidget";
constexpr const char* kTrendColumn = "Trend";
constexpr const char* kMinOffset = "Min offset";
constexpr const char* kMaxOffset = "Max offset";
constexpr const char* kTrendPicks = "Trend picks";
constexpr int kTrendLayer = 1000;

// The trace header slots of the trend: the axis header and both midpoint
// coordinates; false without CdpX or CdpY.
struct TrendSlots {
    // A slot of -1 means the header is not there.
    int32_t cdpX = -1;
    int32_t cdpY = -1;
    int32_t offset = -1;
    int32_t axis = -1;
    // Offset may be missing without failing the search, so a caller has to test that slot before
    // reading it, as find_trend_trace does. The axis slot is one of the two midpoint slots and is
    // therefore valid whenever the result is true.
    bool find(const Gather& gather, bool axisIsY)
    {
        cdpX = gather.headerIndex(Hdr::Trace, Hdr::CdpX);
        cdpY = gather.headerIndex(Hdr::Trace, Hdr::CdpY);
        offset = gather.headerIndex(Hdr::Trace, Hdr::Offset);
        axis = axisIsY ? cdpY : cdpX;
        return cdpX >= 0 && cdpY >= 0;
    }
};

}  // namespace

OffsetPickerWidget::OffsetPickerWidget(const std::shared_ptr<Program_Merge>& merge, int number, int mode)
    : BinPickerFrame(merge, number, QStringLiteral("OFFSET"), "OffsetPickerWidget"), m_mode(mode)
{
    setObjectName(QStringLiteral("OffsetPickerWidget"));
    m_binningRowLead = 0;
    m_pickVersionStretch = 4;
    m_qcTabMargin = 2;
    m_traceKeyRows = false;
    // Made once here and refilled later, because refreshTrendFoldTable dereferences it without a
    // test.
    m_trendTable = std::make_shared<Table>("Trend fold", 0);
    buildFrame();
    connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_offset_created, this,
            &OffsetPickerWidget::ipc_offset_created);
}

OffsetPickerWidget::~OffsetPickerWidget() = default;

// ---- controls -------------------------------------------------------------------------------------

void OffsetPickerWidget::buildBinningPanel(BoxLayoutWidget* panel)
{
    m_binTableView = new SimpleTableView;
    panel->addWidget(m_binTableView, 10);
    // A click on a row is what loads a bin; the column clicked plays no part.
    connect(m_binTableView, &SimpleTableView::entryClicked, this, &OffsetPickerWidget::handle_entry_clicked);
}

// The binning panel handed in becomes the first tab, and the tab widget is returned to stand in
// its place.
QWidget* OffsetPickerWidget::binningColumnTop(BoxLayoutWidget* panel)
{
    m_leftTabs = new QTabWidget;
    m_leftTabs->setMinimumHeight(360);
    m_leftTabs->addTab(panel, QStringLiteral("Binning"));
    m_groupWidget = new GatherGroupingWidget(false);
    // The panel answers setTraceTable through this signal. Without the connection a newly fetched
    // gather would not get from the panel into m_inputGather.
    connect(m_groupWidget, &GatherGroupingWidget::changed, this, &OffsetPickerWidget::grouping_handle);
    m_leftTabs->addTab(m_groupWidget, QStringLiteral("Gather grouping"));
    return m_leftTabs;
}

void OffsetPickerWidget::buildCentreRowExtras(BoxLayoutWidget* row)
{
    // Stays empty until handle_trend_check writes the trend mode notice into it.
    m_trendLabel = row->addLabel(QString(), 10, Qt::AlignCenter);
}

void OffsetPickerWidget::buildQCTabLead(BoxLayoutWidget* tab)
{
    m_launchBatch = tab->addPushButton(QStringLiteral("Launch batch"), 0, this, SLOT(launchBatch()));
}

void OffsetPickerWidget::buildQCTabExtras(BoxLayoutWidget* tab) { tab->addSpacing(20); }

QWidget* OffsetPickerWidget::buildPickTab()
{
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    box->addWidget(m_backgroundWidget, 0);
    box->addWidget(m_pickDisplayWidget, 0);
    box->addStretch();
    return box;
}

// The order of these calls is the order of the tabs. The tabs have icons but no text, and the
// trend tab is built here rather than handed in with the others.
void OffsetPickerWidget::arrangeRightTabs(const RightTabs& tabs)
{
    m_tabs->addTab(tabs.display, QIcon(QStringLiteral(":Images/73.png")), QString());
    m_tabs->addTab(tabs.gear, QIcon(QStringLiteral(":Images/Gear.png")), QString());
    m_tabs->addTab(tabs.picks, QIcon(QStringLiteral(":Images/74.png")), QString());
    m_tabs->addTab(tabs.qc, QIcon(QStringLiteral(":Images/61.png")), QString());
    m_tabs->addTab(tabs.hotKeys, QIcon(QStringLiteral(":Images/Pointer.png")), QString());
    m_tabs->addTab(buildTrendTab(), QIcon(QStringLiteral(":Images/trendicon.png")), QString());
}

QWidget* OffsetPickerWidget::buildTrendTab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    label_setText_red(tab->addLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter),
                      QStringLiteral("NOTE! Do NOT apply moveout (DT, tomo, etc)!!!"));
    tab->addLabel(QStringLiteral("Use the 'd' key to delete locations"), 0, Qt::AlignLeft | Qt::AlignVCenter);
    tab->addSpacing(30);
    m_chkDefineTrend = tab->addCheckBox(QStringLiteral("Define moveout trend"), 0);
    // The clicked signal is sent for user actions and not for setChecked, so code that changes
    // this box has to call handle_trend_check itself.
    connect(m_chkDefineTrend, &QCheckBox::clicked, this, &OffsetPickerWidget::handle_trend_check);
    // Needs no connection: handleMouseClick_Trend reads the state at each click, and
    // resetAllowNewLocations sets it when a bin is chosen.
    m_chkAllowNewLocations = tab->addCheckBox(QStringLiteral("Allow addition of new locations"), 0);
    tab->addSpacing(30);
    GridLayoutWidget* grid = tab->addGridLayoutWidget(0, 3, 3);
    m_leLocationSpacing =
        grid->addLabeledLineEdit(QStringLiteral("Minimum location spacing"), QStringLiteral("1000"), 0);
    // Not checked on entry like the spacing. loadPlot_Trend reads it at each drawing with the
    // limits 3 and 31.
    m_leDotSize = grid->addLabeledLineEdit(QStringLiteral("Dot size"), QStringLiteral("13"), 1);
    // The trend stores the spacing a pick is added with: as typed, or refused.
    checkNumberOnAccept(m_leLocationSpacing, QStringLiteral("Minimum location spacing"), 10.0, 100000.0);
    tab->addSpacing(30);
    tab->addPushButton(QStringLiteral("Clear all moveout trend data"), 0, this, SLOT(clear_trend()));
    tab->addSpacing(30);
    label_setText_blue(tab->addLabel(QString(), 0, Qt::AlignCenter),
                       QStringLiteral("This table shows the trend pick fold for each offset range"));
    // The view has no table until refreshTrendFoldTable hands it one.
    m_trendTableView = new SimpleTableView;
    tab->addWidget(m_trendTableView, 10);
    connect(m_trendTableView, &SimpleTableView::entryClicked, this,
            &OffsetPickerWidget::handle_trend_table_clicked);
    return tab;
}

void OffsetPickerWidget::loadKindOptions() { m_groupWidget->loadOptionsFromStore(m_options->tree_get(kGroupKey)); }

void OffsetPickerWidget::saveKindOptions() { m_groupWidget->saveOptionsToStore(m_options->tree_get(kGroupKey)); }

// ---- binnings and bins ---------------------------------------------------------------------------

std::vector<std::string> OffsetPickerWidget::binningNames() { return m_merge->offsetSort_list(); }

void OffsetPickerWidget::ipc_offset_created(const std::string& merge) { sort_created(merge); }

// The plot is cleared before the combo box is looked at, so nothing of the previous binning stays
// on screen even when no binning is left. In that case the name is emptied too, which makes
// handle_entry_clicked ignore clicks on rows still shown.
void OffsetPickerWidget::handleComboBinning()
{
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_plot->mooz();
    if (m_comboBinning->count() == 0) {
        m_binningName.clear();
        return;
    }
    m_binningName = m_comboBinning->currentText().toStdString();
    m_binTable = m_merge->offsetSort_get(m_binningName);
    // The column is the window's; nothing fills it.
    if (m_binTable && !m_binTable->column_exists(kTrendColumn)) m_binTable->column_add(kTrendColumn, ColumnType::Int32);
    m_binTableView->setTable(m_binTable);
}

// With locations already in the trend the box goes back to unchecked, so adding a new one has to
// be asked for again after each bin chosen from a table. An empty trend checks it, because the
// first click has no location to join.
void OffsetPickerWidget::resetAllowNewLocations()
{
    m_chkAllowNewLocations->setChecked(false);
    const std::shared_ptr<MoveoutTrendData> trend = m_merge->moveoutTrend();
    if (!trend || trend->m_list.empty()) m_chkAllowNewLocations->setChecked(true);
}

void OffsetPickerWidget::handle_entry_clicked(int row, int /*column*/)
{
    if (m_binningName.empty() || !m_binTable) return;
    resetAllowNewLocations();
    // The row is tested while still signed; a negative one would turn into a huge index in the
    // cast below. Two columns are needed because the limits are read by position.
    if (row < 0 || row >= m_binTable->row_count() || m_binTable->column_count() < 2) return;
    const auto r = static_cast<uint64_t>(row);
    // The limits are kept as members because the trend code needs the bin's width as well as its
    // centre. A row from 1000 to 1200 loads offset 1100.
    m_binMinimum = m_binTable->getDouble(r, 0);
    m_binMaximum = m_binTable->getDouble(r, 1);
    loadOffset(0.5 * (m_binMinimum + m_binMaximum));
}

void OffsetPickerWidget::loadOffset(double offset)
{
    // A name shorter than two characters counts as no binning.
    if (m_binningName.size() < 2) return;
    m_offset = offset;
    // Set before the fetch, so reloadBin tries this offset again even if the merge returned no
    // gather.
    m_binLoaded = true;
    QElapsedTimer clock;
    clock.start();
    m_binGather = m_merge->gather_offset(offset, m_binningName);
    // Read right after the fetch, so the time shown leaves out flagging, grouping and processing.
    const auto ms = static_cast<int>(clock.elapsed());
    m_newGather = true;
    Tools_Gather::flag_dead_traces(m_binGather);
    const int traces = m_binGather ? m_binGather->traceCount() : 0;
    label_setText_blue(m_plot->m_topLabel, QString::asprintf("Offset = %0.1f, Trace count = %d, Load time = %dms",
                                                             m_offset, traces, ms));
    handleNewInputGatherOrModelChanged();
}

void OffsetPickerWidget::reloadBin()
{
    // Before the first bin there is nothing to fetch again.
    if (m_binLoaded) loadOffset(m_offset);
}

// ---- grouping and the stream ------------------------------------------------------------------

void OffsetPickerWidget::handleNewInputGatherOrModelChanged()
{
    m_newGather = true;
    // The old gathers are dropped before the test for a new one, so a bin without a gather leaves
    // no input from the previous bin behind.
    m_selectionGather.reset();
    m_inputGather.reset();
    if (!m_binGather) return;
    // Offsets and azimuths are computed before the panel sees the gather, so that they are up to
    // date when it groups.
    Tools_Gather::computeOffsetAndAzimuth_all(m_binGather, false);
    // The panel groups and answers with `changed`, which runs grouping_handle.
    m_groupWidget->setTraceTable(m_binGather);
}

// Selection and input are set to the same grouped gather. The fetched m_binGather stays untouched
// here, so a change of grouping needs no new fetch from the merge.
void OffsetPickerWidget::grouping_handle()
{
    m_selectionGather = m_groupWidget->groupedGather();
    m_inputGather = m_selectionGather;
    m_newGather = true;
    processGather();
}

void OffsetPickerWidget::handle_trend_modified()
{
    refreshTrendFoldTable();
    std::shared_ptr<StreamItemSequence> sequence = m_streamEditor->buildSequence();
    if (sequence && sequence->hasItems()) {
        // The input gather is the same as before and only the trend differs, so the flag is
        // cleared before the stream runs again. Without stream items there is nothing to recompute
        // and a redraw is enough.
        m_newGather = false;
        processGather();
    } else {
        loadPlot();
    }
}

void OffsetPickerWidget::launchBatch()
{
    // Nothing is launched unless the stream's panels accept their values.
    if (!m_streamEditor->m_sequence->panelsAccepted()) return;
    auto record = std::make_shared<DataStore>();
    // The record carries the stream in serialised form together with the binning and merge names,
    // so the job does not depend on this window's widgets.
    record->buffer_set("Stream", m_streamEditor->m_sequence->serialize_STL());
    if (m_comboBinning->count() < 1) return;
    record->value_set("BinType", "2D");
    record->value_set("BinName", m_comboBinning->currentText().toStdString());
    record->value_set(Hdr::Merge_Name, m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    record->value_set(Hdr::ClassName, "ExecuteFlow");
    Tools_Qt::launchSingleCPU(record);
}

OffsetPickerWidget::SortJob OffsetPickerWidget::sortJob() const { return {"OffsetSort", OffsetSort::declaredOptions()}; }

void OffsetPickerWidget::sortStartedMessage()
{
    AskUser::instance().message(this, QStringLiteral("Offset sort"), QStringLiteral("Sort running as a batch job"));
}

// ---- interaction --------------------------------------------------------------------------------

bool OffsetPickerWidget::trendMode() const { return m_chkDefineTrend && m_chkDefineTrend->isChecked(); }

// The handlers are reset first so that repeated calls do not register them twice. Trend mode takes
// only clicks and keys. The poly line and mouse move handlers are added for ordinary picking
// alone.
void OffsetPickerWidget::prepareUIH()
{
    m_plot->resetUIHs();
    m_hotKeys->setPolyLineKeys(m_polyLine);
    m_polyLine->reset();
    m_plot->addUIH(m_mouseClick);
    m_plot->addUIH(m_keyClick);
    if (trendMode()) return;
    m_plot->addUIH(m_mouseMove);
    m_plot->addUIH(m_polyLine);
}

void OffsetPickerWidget::handleMouseClick(UIH* handler)
{
    if (trendMode()) {
        handleMouseClick_Trend(handler);
        return;
    }
    BinPickerFrame::handleMouseClick(handler);
}

void OffsetPickerWidget::handlePolyLine(UIH* handler)
{
    // A line finished in trend mode is dropped, so it cannot change picks even if its handler was
    // registered before the mode was switched on.
    if (!trendMode()) BinPickerFrame::handlePolyLine(handler);
}

void OffsetPickerWidget::handleKeyClick(UIH* handler)
{
    if (!m_displayGather) return;
    if (!trendMode()) {
        BinPickerFrame::handleKeyClick(handler);
        return;
    }
    // D is the only key with an effect in trend mode; the picking hot keys are not passed on.
    if (m_keyClick->Key == Qt::Key_D) deleteTrendLocation();
}

bool OffsetPickerWidget::handleKindKey(const QString& action, int /*key*/)
{
    return m_groupWidget->handleKeyCommand(action);
}

// ---- moveout trend ----------------------------------------------------------------------------

void OffsetPickerWidget::handle_trend_check()
{
    // Runs when the mode is switched on or off, so the fold table matches the current binning
    // either way. The redraw at the end adds or removes the trend overlays.
    refreshTrendFoldTable();
    if (trendMode())
        label_setText_red(m_trendLabel, QStringLiteral("Defining moveout trend!"));
    else
        m_trendLabel->setText(QStringLiteral());
    loadPlot();
}

// Rebuilds one row per bin with the number of trend picks inside it. The two limits must stay the
// first two columns, because handle_trend_table_clicked reads them by position. The columns are
// requested at each refresh, which relies on column_add giving back the slot of a column that
// already exists.
void OffsetPickerWidget::refreshTrendFoldTable()
{
    Table& fold = *m_trendTable;
    const int32_t minimum = fold.column_add(kMinOffset, ColumnType::Double);
    const int32_t maximum = fold.column_add(kMaxOffset, ColumnType::Double);
    const int32_t picks = fold.column_add(kTrendPicks, ColumnType::Int32);
    const bool bins = m_binTable && m_binTable->column_count() >= 2;
    // Without a usable binning the table is emptied instead of keeping the rows of an earlier one.
    const int64_t rows = bins ? m_binTable->row_count() : 0;
    fold.set_row_count(rows);
    const std::shared_ptr<MoveoutTrendData> trend = m_merge->moveoutTrend();
    for (int64_t i = 0; i < rows; ++i) {
        const auto r = static_cast<uint64_t>(i);
        const double low = m_binTable->getDouble(r, 0);
        const double high = m_binTable->getDouble(r, 1);
        int32_t count = 0;
        // The lower limit belongs to the bin and the upper one does not, so a pick on a shared
        // edge is counted once. With bins 100 to 200 and 200 to 300, a pick at 200 counts in the
        // second only.
        if (trend)
            for (const auto& location : trend->m_list)
                if (location)
                    for (const auto& pick : location->m_picks)
                        if (low <= pick.first && pick.first < high) ++count;
        fold.putDouble(r, minimum, low);
        fold.putDouble(r, maximum, high);
        fold.putInt32(r, picks, count);
    }
    m_trendTableView->setTable(m_trendTable);
}

// Finds the trace whose midpoint header lies nearest to a plot position and leaves its coordinates
// and offset in members for the caller to use at once. It works only while the plot's axis is CdpX
// or CdpY, since otherwise x is not a midpoint coordinate. With headers 100, 110 and 120 and x at
// 116 the distances are 16, 6 and 4, so the third trace is taken.
bool OffsetPickerWidget::find_trend_trace(double x)
{
    if (!m_displayGather || !trendMode()) return false;
    const bool axisY = m_displayWidget->axisIsCdpY();
    if (!axisY && !m_displayWidget->axisIsCdpX()) return false;
    TrendSlots slots;
    if (!slots.find(*m_displayGather, axisY)) return false;
    m_trendTraceIndex = -9999;
    double best = 1e20;
    const int32_t n = m_displayGather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const double d = std::fabs(m_displayGather->getTrace(i, false)->getHeader(slots.axis) - x);
        // The strict comparison keeps the first of several equally near traces: x at 105 between
        // headers 100 and 110 takes the one at 100 if it comes first.
        if (d < best) {
            best = d;
            m_trendTraceIndex = i;
        }
    }
    // A gather without traces: no trend trace.
    if (m_trendTraceIndex < 0) return false;
    const std::shared_ptr<Trace> t = m_displayGather->getTrace(m_trendTraceIndex, false);
    m_trend_temp_cdpx = t->getHeader(slots.cdpX);
    m_trend_temp_cdpy = t->getHeader(slots.cdpY);
    // A gather without the offset header still gives a trend trace, with -9999 as its offset.
    m_trendOffset = slots.offset >= 0 ? t->getHeader(slots.offset) : -9999.0;
    return true;
}

void OffsetPickerWidget::handleMouseClick_Trend(UIH* /*handler*/)
{
    // Must come first, because it fills the midpoint and offset used below.
    if (!find_trend_trace(m_mouseClick->WorldX)) return;
    const std::shared_ptr<MoveoutTrendData> trend = m_merge->moveoutTrend();
    if (!trend || !fieldsAccepted(m_leLocationSpacing)) return;
    const double time = m_mouseClick->WorldY;
    const double spacing = acceptedNumber(m_leLocationSpacing);
    // Stored in the trend itself, so the typed spacing is saved along with the pick.
    trend->m_radius = spacing;
    // While new locations are not allowed, the separation is made so large that no real distance
    // exceeds it and the click goes to a location already there.
    const double separation = m_chkAllowNewLocations->isChecked() ? spacing : 1e20;
    const std::shared_ptr<MoveoutTrendData_Location> location =
        trend->add(m_trend_temp_cdpx, m_trend_temp_cdpy, separation, false);
    // The last argument is three bin widths, so a bin from 1000 to 1200 passes 600.
    if (location) location->pick_add(m_trendOffset, time, 3.0 * (m_binMaximum - m_binMinimum));
    // Saved even when add returned no location, since the radius was set above.
    saveMergeTrend(this, *m_merge);
}

// Removes a whole location, with its picks, and not just the pick under the pointer. The search
// starts from the midpoint of the trace nearest the pointer and is given no distance limit, so a
// location far from the pointer can be the one removed.
void OffsetPickerWidget::deleteTrendLocation()
{
    if (!find_trend_trace(m_keyClick->WorldX)) return;
    const std::shared_ptr<MoveoutTrendData> trend = m_merge->moveoutTrend();
    if (!trend) return;
    std::cout << "OffsetPickerWidget::handleKeyClick " << " m_keyClickUIH->WorldX " << m_keyClick->WorldX
              << " m_trend_temp_cdpx " << m_trend_temp_cdpx << " m_trend_temp_cdpy " << m_trend_temp_cdpy
              << std::endl;
    trend->location_remove_nearest(m_trend_temp_cdpx, m_trend_temp_cdpy);
    saveMergeTrend(this, *m_merge);
}

// Empties the trend and saves at once, without asking the user first.
void OffsetPickerWidget::clear_trend()
{
    const std::shared_ptr<MoveoutTrendData> trend = m_merge->moveoutTrend();
    if (trend) trend->clear();
    saveMergeTrend(this, *m_merge);
}

// Does what a click in the binning table does, but only in trend mode. The limits come from the
// fold table, so they are those of its last refresh.
void OffsetPickerWidget::handle_trend_table_clicked(int row, int /*column*/)
{
    if (!trendMode() || m_binningName.empty()) return;
    if (row < 0 || row >= m_trendTable->row_count() || m_trendTable->column_count() < 2) return;
    resetAllowNewLocations();
    const auto r = static_cast<uint64_t>(row);
    m_binMinimum = m_trendTable->getDouble(r, 0);
    m_binMaximum = m_trendTable->getDouble(r, 1);
    loadOffset(0.5 * (m_binMinimum + m_binMaximum));
}

void OffsetPickerWidget::addPlotOverlays()
{
    if (trendMode()) loadPlot_Trend();
}

void OffsetPickerWidget::loadPlot_Trend()
{
    if (!m_displayGather) return;
    const std::shared_ptr<MoveoutTrendData> trend = m_merge->moveoutTrend();
    if (!trend || trend->m_list.empty()) return;
    const bool axisY = m_displayWidget->axisIsCdpY();
    if (!axisY && !m_displayWidget->axisIsCdpX()) return;
    // Both midpoint headers, looked up once for all traces.
    TrendSlots slots;
    if (!slots.find(*m_displayGather, axisY)) return;
    // Centre and half width of the bin: limits 1000 and 1200 give 1100 and 100.
    const double g = 0.5 * (m_binMinimum + m_binMaximum);
    const double h = 0.5 * (m_binMaximum - m_binMinimum);

    m_locationDots = std::make_shared<PR_Points>();
    m_locationDots->m_inBase = false;
    m_locationDots->m_inOverlay = true;
    m_locationDots->m_connect = false;
    m_locationDots->m_symbolColor = QColor(0, 0, 255, 255);
    m_locationDots->m_symbolSize = Tools_Qt::readIntClamped(m_leDotSize, 11, 3, 31);
    const QPen linePen(QBrush(QColor(0, 255, 0, 120)), 7, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    for (const auto& location : trend->m_list) {
        if (!location) continue;
        const double x = axisY ? location->m_y : location->m_x;
        // The line marks the location at a fixed height range, whether or not it has a pick near
        // this bin.
        auto line = std::make_shared<PR_LineSegment>(x, -1000.0, x, 5000.0, QColor(0, 255, 0, 120), 7.0f);
        line->m_pen = linePen;
        m_plot->addOverlay(line, kTrendLayer);
        // A blue dot is added only where the location's distance from the bin centre is at most
        // half the bin width, here 100 in the example above. Other locations show their green line
        // alone.
        if (location->offset_distance(g) <= h) m_locationDots->addPoint(x, location->trend_time(g));
    }

    m_trendDots = std::make_shared<PR_Points>();
    m_trendDots->m_inBase = false;
    m_trendDots->m_inOverlay = true;
    m_trendDots->m_connect = false;
    m_trendDots->m_symbolColor = QColor(255, 0, 0, 255);
    m_trendDots->m_symbolSize = 5;
    // The list can be non-empty while the count is zero; the red set then stays empty but is still
    // added below.
    if (trend->location_count() > 0) {
        // The traces in use, read in place (GUI thread; nothing else edits
        // the displayed gather meanwhile).
        const auto n = static_cast<size_t>(m_displayGather->traceCount());
        // Both coordinates are collected although only one is plotted, because the trend is
        // evaluated at the full midpoint.
        std::vector<double> cx(n), cy(n);
        for (size_t i = 0; i < n; ++i) {
            Trace& t = *m_displayGather->m_traceList[i];
            cx[i] = t.getHeader(slots.cdpX);
            cy[i] = t.getHeader(slots.cdpY);
        }
        // The trend at the bin's centre offset for every trace.
        m_trendDots->m_y = trend->trend_at_points(cx, cy, g, 0.0);
        // The move empties one of the vectors, so it has to follow the evaluation that reads both.
        m_trendDots->m_x = axisY ? std::move(cy) : std::move(cx);
    }
    m_plot->addOverlay(m_trendDots, kTrendLayer);
    m_plot->addOverlay(m_locationDots, kTrendLayer);
}

}  // namespace Tarnwick
