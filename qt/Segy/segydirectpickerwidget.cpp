/*
 * Lets the user define moveout trend curves for a SEG-Y file, try a processing stream on single
 * gathers, then write the resulting picks into the file's trace headers. Choosing a file loads its
 * saved sort information and the trend stored beside it; a scan builds the sort information when
 * it is missing. A map click places a trend location and reads the nearest shot or station gather,
 * and a click in the trend plot edits picks and reruns the stream. The batch run sends one group
 * after another through the same stream sequence, handling window events between groups.
 */
#include "qt/Segy/segydirectpickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_moveouttrend.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/moveouttrendwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorcontrolwidget.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Segy/segydirectpickerwidget";

const std::vector<std::string> kPickNames = {"Pick_User", "Pick_Back1",      "Pick_Back2",       "Pick_Back3",
                                             "Pick_Back4", "Pick_NN",        "Pick_NN1",         "Pick_NN2",
                                             "Pick_NN3",   "Pick_Threshhold", "Pick_NearestTime", "Pick_AmplitudeOnset"};

// The scan's progress on the window's bar.
class BarProgress : public ProgressNotice {
public:
    explicit BarProgress(QProgressBar* bar) : m_bar(bar) {}
    void progress_open(const std::string&, const std::string&, int64_t minimum, int64_t maximum) override
    {
        // QProgressBar counts in int, so 64-bit limits are cut at 1 << 30, which is 1073741824.
        // The maximum is raised to at least 1 because Qt shows a bar with range 0 to 0 as a busy
        // indicator.
        if (m_bar) m_bar->setRange(int(std::clamp<int64_t>(minimum, 0, 1 << 30)), int(std::clamp<int64_t>(maximum, 1, 1 << 30)));
    }
    void progress_step(int64_t value) override
    {
        // Cut at the same ceiling as the range: with a maximum of 3000000000, a step of 2000000000
        // becomes 1073741824 and the bar already reads full.
        if (m_bar) m_bar->setValue(int(std::clamp<int64_t>(value, 0, 1 << 30)));
    }
    void progress_close() override
    {
        if (m_bar) m_bar->setValue(0);
    }
    void notice(const std::string& title, const std::string& text) override
    {
        std::cout << "SegyDirectPickerWidget " << title << " " << text << std::endl;
    }

private:
    // Qt clears this pointer when the bar is destroyed, which turns the calls above into no-ops if
    // the window goes away before the notice does.
    QPointer<QProgressBar> m_bar;
};

}  // namespace

// The trend object is made before the panes because buildRightPane hands its pointer to the stream
// editor. Later code empties the object in place and does not replace it, so both sides keep
// seeing the same curves.
SegyDirectPickerWidget::SegyDirectPickerWidget() : m_moveoutTrend(std::make_shared<MoveoutTrendData>())
{
    setObjectName("SegyDirectPickerWidget");
    m_trendClick = std::make_shared<MouseClickUIH>();
    connect(m_trendClick.get(), &UIH::userEvent, this, &SegyDirectPickerWidget::handle_uih);

    addWidget(buildLeftPane());
    addWidget(buildMiddlePane());
    addWidget(buildRightPane());
    finishConstruction("SegyPickerGuiOptions.bin");
    std::cout << "SegyDirectPickerWidget::SegyDirectPickerWidget " << std::endl;
    // Comes last: clear_all, load_map, handle_uih and the gather methods return early while
    // m_loading is set, so signals raised during construction do not reach half-built plots.
    m_loading = false;
}

SegyDirectPickerWidget::~SegyDirectPickerWidget() { m_halt = true; }

// ---- layout -----------------------------------------------------------------------------------

QWidget* SegyDirectPickerWidget::buildLeftPane()
{
    auto* left = new QSplitter(Qt::Vertical);

    auto* upper = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* launch = upper->addHBoxLayoutWidget(0, 3, 3);
    launch->addPushButton("New SEGY picker window", 0, this, SLOT(open_segy_picker()));
    launch->addPushButton("SEGY dictionary editor", 0, this, SLOT(open_segy_dict()));
    launch->addStretch(10);
    m_leftTabs = new QTabWidget;
    upper->addWidget(m_leftTabs, 10);

    auto* segyPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = segyPage->addGridLayoutWidget(0, 3, 3);
    if (auto* g = qobject_cast<QGridLayout*>(grid->layout())) {
        g->setColumnStretch(0, 0);
        g->setColumnStretch(1, 10);
    }
    m_fileSelector = new FileSelectorWidget_Grid(grid, 0, "SEGY file", true);
    m_fileSelector->setParent(grid);
    connect(m_fileSelector, SIGNAL(valueChanged()), this, SLOT(handle_fs()));
    m_fileStatus = ColorLabel::createLeft("Select a SEGY file");
    // Why a file is refused can be long: it wraps instead of widening the window.
    m_fileStatus->setWordWrap(true);
    grid->addWidget(m_fileStatus, 1, 1);
    // Stays blank and disabled until handle_fs has judged a file, and that method also gives it
    // its text.
    m_scanButton = grid->addPushButton(" ", 2, 1, this, SLOT(scan()));
    m_scanButton->setEnabled(false);
    m_scanProgress = new QProgressBar;
    grid->addWidget(m_scanProgress, 3, 1);
    m_statusValue = grid->addLabeledValue("Status", "", 4, Qt::AlignLeft | Qt::AlignVCenter);
    m_sortPlaneValue = grid->addLabeledValue("Sort plane", "", 5, Qt::AlignLeft | Qt::AlignVCenter);
    m_traceCountValue = grid->addLabeledValue("Trace count", "", 6, Qt::AlignLeft | Qt::AlignVCenter);
    m_shotCountValue = grid->addLabeledValue("Shot count", "", 7, Qt::AlignLeft | Qt::AlignVCenter);
    m_stationCountValue = grid->addLabeledValue("Station count", "", 8, Qt::AlignLeft | Qt::AlignVCenter);
    segyPage->addStretch(10);
    Tools_Qt::adjustFontSize(segyPage, -1, true);
    m_leftTabs->addTab(segyPage, "SEGY");

    addPicksTab(kPickNames, false);

    m_displayWidget = new GatherDisplayWidget(false, "Shot", "Trace");
    connect(m_displayWidget, &GatherDisplayWidget::changed, this, &SegyDirectPickerWidget::loadPlot);
    m_leftTabs->addTab(m_displayWidget, "Display");

    addGroupingTab();
    // The options scroll on a small screen; the map keeps its height.
    left->addWidget(Tools_Qt::scrollable(upper));
    left->addWidget(buildMapBox(1));
    return left;
}

QWidget* SegyDirectPickerWidget::buildMiddlePane()
{
    // Has to run first, since the trend page below is added to m_middleTabs, which this method
    // does not create itself.
    buildSeismicTab("Seismic display");

    auto* trend = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = trend->addHBoxLayoutWidget(0, 3, 3);
    // The labels wrap rather than widen the window past a small screen.
    row->addLabel("Minimum location spacing on map (ft/m)", 0)->setWordWrap(true);
    m_locationSpacingEdit = row->addLineEdit("5000", 0);
    m_locationSpacingEdit->setMinimumWidth(80);
    row->addSpacing(30);
    row->addLabel("Minimum pick offset spacing (ft/m)", 0)->setWordWrap(true);
    m_pickSpacingEdit = row->addLineEdit("300", 0);
    m_pickSpacingEdit->setMinimumWidth(80);
    // The trend is changed and written with what was typed, or not at all.
    checkNumberOnAccept(m_locationSpacingEdit, QStringLiteral("Minimum location spacing on map (ft/m)"), 100, 100000);
    checkNumberOnAccept(m_pickSpacingEdit, QStringLiteral("Minimum pick offset spacing (ft/m)"), 10, 20000);
    row->addSpacing(30);
    row->addStretch(10);
    row->addPushButton("Delete all locations", 0, this, SLOT(deleteAll()));
    m_trendPlot = new Painter_CompositeWidget(nullptr, false, true, 1010, 4);
    trend->addWidget(m_trendPlot, 10);
    m_middleTabs->addTab(trend, "Moveout trend definition");
    connect(m_middleTabs, &QTabWidget::currentChanged, this, &SegyDirectPickerWidget::handle_tab);
    return m_middleTabs;
}

QWidget* SegyDirectPickerWidget::buildRightPane()
{
    auto* tabs = new QTabWidget;
    tabs->setMinimumWidth(300);
    auto* process = new QSplitter(Qt::Vertical);

    auto* upper = new BoxLayoutWidget(new QVBoxLayout, 2, 2);
    addStreamEditor(upper, "SegyPicker.stream");
    // The stream works on the same trend object that the clicks edit, so rerunning the stream
    // after a new pick is enough to use it.
    m_streamEditor->m_sharedData->m_moveoutTrend = m_moveoutTrend;
    process->addWidget(upper);

    auto* lower = new BoxLayoutWidget(new QVBoxLayout, 2, 2);
    GridLayoutWidget* grid = lower->addGridLayoutWidget(0, 3, 3);
    const char* headers[4] = {"Pick name", "SEGY header", "Byte offset", "Conflict?"};
    for (int c = 0; c < 4; ++c) grid->addLabel(headers[c], 0, c + 1, Qt::AlignLeft | Qt::AlignVCenter);
    // Grid row 0 holds the headers, which puts export row r on grid row r + 1. The rows are fixed
    // here; processGather later names, shows or hides them to suit the picks the stream writes.
    for (int r = 0; r < kExportRows; ++r) {
        m_exportChecks[r] = grid->addCheckBox("Export", r + 1, 0);
        m_exportNames[r] = grid->addLabel("", r + 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
        m_exportTypes[r] = grid->addComboStringList(r + 1, 2);
        m_exportTypes[r]->setStrings({"Int32", "Float_IEEE", "Float_IBM"});
        // Offsets count from 1, as SEG-Y header bytes are usually numbered. A pick takes four
        // bytes, so a start at 237 fills bytes 237 to 240, the end of the 240-byte trace header,
        // and no higher start would fit.
        m_exportOffsets[r] = grid->addLineEdit("237", r + 1, 3);
        // The bytes the batch run writes, asked only of the rows it exports.
        checkCountOnAccept(m_exportOffsets[r], QStringLiteral("Byte offset, export row %1").arg(r + 1), 1, 237);
        // The check box pointer is copied into the lambda because the test runs later, when the
        // loop variable r no longer exists.
        askChecksWhile(m_exportOffsets[r], [check = m_exportChecks[r]] { return check->isChecked(); });
        m_exportConflicts[r] = grid->addColorLabel("", r + 1, 4, Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (auto* g = qobject_cast<QGridLayout*>(grid->layout())) {
        const int stretches[5] = {0, 4, 1, 1, 0};
        for (int c = 0; c < 5; ++c) g->setColumnStretch(c, stretches[c]);
    }
    m_startButton = lower->addPushButton("Start batch picker", 0, this, SLOT(batch_single_thread()));
    m_batchProgress = new QProgressBar;
    lower->addWidget(m_batchProgress, 0);
    m_stopButton = lower->addPushButton("Stop picker", 0, this, SLOT(handle_halt()));
    // Shown by setBatchControls while a batch run is active.
    m_stopButton->hide();
    lower->addStretch(10);
    Tools_Qt::adjustFontSize(lower, -1, true);
    process->addWidget(lower);

    tabs->addTab(process, "Process");
    return tabs;
}

// ---- options and launches --------------------------------------------------------------------

void SegyDirectPickerWidget::options_save_to_storage()
{
    // The number is sent before it is raised, so successive saves send n, n + 1, n + 2.
    IPC_Sender::instance()->send_pingTest(m_pingCount);
    ++m_pingCount;
    GatherPickingWindow::options_save_to_storage();
}

// The tool gets a newly made DataStore, and neither the current file nor the trend is put into it
// here.
void SegyDirectPickerWidget::open_segy_picker() { Tools_Qt::launchTool("LCSegyPicker", std::make_shared<DataStore>()); }

void SegyDirectPickerWidget::open_segy_dict() { Tools_Qt::launchTool("LCSegyMapEditor", std::make_shared<DataStore>()); }

// Just raises a flag. The batch loop reads it before it starts the next group, so the group in
// hand is still finished and saved.
void SegyDirectPickerWidget::handle_halt() { m_halt = true; }

// A page in a tab widget gets its real size when it is shown, so the widgets placed on both plots
// are laid out again at a tab change, whichever tab was chosen.
void SegyDirectPickerWidget::handle_tab(int)
{
    m_seismicPlot->placeWidgets();
    m_trendPlot->placeWidgets();
}

// ---- the scan ---------------------------------------------------------------------------------

bool SegyDirectPickerWidget::scanValid() const
{
    // The gate for using scan results: a readable file, a sort dictionary, both tables, and an
    // order by shot or by station. A true result also means that m_segy and both table pointers
    // are not null, which callers rely on when they dereference them.
    return m_segy && m_segy->valid() && m_segy->path().valid() && m_segy->sortDictionary() && m_segy->shotTable() &&
           m_segy->stationTable() && (m_segy->shotOrdered() || m_segy->stationOrdered());
}

std::shared_ptr<Table> SegyDirectPickerWidget::shotTable() const
{
    // Without a valid scan the caller gets an empty table instead of null, so m_rowCount can be
    // read without a check and gives 0.
    return scanValid() ? m_segy->shotTable() : std::make_shared<Table>("Shot", 0);
}

std::shared_ptr<Table> SegyDirectPickerWidget::stationTable() const
{
    return scanValid() ? m_segy->stationTable() : std::make_shared<Table>("Station", 0);
}

QString SegyDirectPickerWidget::sortPlaneName() const
{
    if (!scanValid()) return "Invalid";
    // Shot order is tested first. group, mapClick and loadLocationGather also prefer shots, so the
    // name shown agrees with the plane they use when both orders hold.
    if (m_segy->shotOrdered()) return "Shot";
    if (m_segy->stationOrdered()) return "Station";
    return "No sort";
}

// Finds the run of consecutive traces that belongs to row j of the sort plane's table. A false
// result means there is nothing to read, because of a missing scan, an index out of range or a
// count of zero or less.
bool SegyDirectPickerWidget::group(int64_t j, int64_t& first, int64_t& count) const
{
    first = count = 0;
    if (!scanValid() || j < 0) return false;
    // Row j of the table pairs with entry j of both lists. With starts 0, 48, 96 and counts 48,
    // 48, 50, j = 2 gives first = 96 and count = 50, which covers traces 96 to 145.
    const bool shots = m_segy->shotOrdered();
    const std::vector<int64_t>& starts = shots ? m_segy->shotRunFirst() : m_segy->stationRunFirst();
    const std::vector<int64_t>& counts = shots ? m_segy->shotRunCount() : m_segy->stationRunCount();
    const int64_t rows = (shots ? m_segy->shotTable() : m_segy->stationTable())->m_rowCount;
    // A saved scan is outside input: its lists and tables need not agree.
    if (j >= rows || j >= static_cast<int64_t>(starts.size()) || j >= static_cast<int64_t>(counts.size()))
        return false;
    first = starts[size_t(j)];
    count = counts[size_t(j)];
    return count > 0;
}

// Blanks what was shown for the previous file. The trend data is left alone, and callers that want
// it gone clear it themselves.
void SegyDirectPickerWidget::clear_all()
{
    if (m_loading) return;
    for (Painter_CompositeWidget* plot : {m_seismicPlot, m_mapPlot}) {
        plot->clearPlot();
        plot->mooz();
    }
    // An empty colour list also tells load_map that there is nothing to draw, until showScanCounts
    // fills it again.
    m_colorCombo->setStrings({});
    for (ColorLabel* l : {m_statusValue, m_sortPlaneValue, m_traceCountValue, m_shotCountValue, m_stationCountValue}) {
        label_setText_red(l, "");
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

// Call it when scanValid() holds, as both callers do, because m_segy is dereferenced without a
// check. The flag swaps the order in which the two tables go into the column name union.
void SegyDirectPickerWidget::showScanCounts(bool stationColumnsFirst)
{
    label_setText_blue(m_sortPlaneValue, sortPlaneName());
    label_setText_blue(m_traceCountValue, QString::fromStdString(int_to_text_grouped(m_segy->traceCount())));
    label_setText_blue(m_shotCountValue, QString::fromStdString(int_to_text_grouped(shotTable()->m_rowCount)));
    label_setText_blue(m_stationCountValue, QString::fromStdString(int_to_text_grouped(stationTable()->m_rowCount)));
    const std::vector<std::string> names = stationColumnsFirst
                                               ? Table::column_names_union(stationTable(), shotTable())
                                               : Table::column_names_union(shotTable(), stationTable());
    // The names must be in place before load_map runs, since that method draws no points while the
    // list is empty.
    m_colorCombo->setStrings(Tools_Qt::toStringList(names));
    load_map();
}

void SegyDirectPickerWidget::showRecommendation()
{
    AskUser::instance().message(this, "",
                                "Recommendation - define a set of moveout trend curves. \n These curves are "
                                "required by the neural net pickers");
}

// The order matters. The trend path must be set before readTrend, and the trend must be read
// before showScanCounts draws the map and before the location count decides on the recommendation.
// The outcome is one of three: a prior scan is usable, a scan is needed, or the file is refused
// and the scan button is switched off.
void SegyDirectPickerWidget::handle_fs()
{
    const RootPath path = VelmoraAppData::root_path_of(m_fileSelector->text().toStdString());
    clear_all();
    m_moveoutTrend->clear();
    m_trendFile = path.suffixed("_moveout_trend");
    // A new object is made instead of reusing the old one, so a shared pointer held elsewhere,
    // such as the one in batch_single_thread, still refers to the file it began with.
    m_segy = std::make_shared<Segy>();
    // The status line names an unreadable file.
    m_segy->setFileName(path, false);
    m_segy->loadSortInformation();
    readTrend();

    if (scanValid()) {
        showScanCounts(false);
        label_setText_blue(m_fileStatus, "SEGY valid - prior scan valid");
        m_scanButton->setEnabled(true);
        m_scanButton->setText("Rescan the SEGY file (optional)");
        if (m_moveoutTrend->location_count() == 0) showRecommendation();
    } else if (m_segy->valid() && m_segy->path().valid()) {
        label_setText_blue(m_fileStatus, "SEGY valid - need to scan");
        m_scanButton->setEnabled(true);
        m_scanButton->setText("Scan the SEGY file to extract geometry");
    } else {
        // Why, when the reader says (a sample format it does not decode).
        const std::string why = m_segy->status();
        label_setText_red(m_fileStatus,
                          QString::fromStdString(why.empty() ? "SEGY not valid" : "SEGY not valid: " + why));
        m_scanButton->setEnabled(false);
        m_scanButton->setText("");
    }
}

void SegyDirectPickerWidget::scan()
{
    clear_all();
    // The trend is emptied in memory without a call to writeTrend, so a trend file on disk keeps
    // its content.
    if (!m_segy || !m_segy->valid() || !m_segy->path().valid()) {
        label_setText_red(m_statusValue, "SEGY file not valid");
        m_segy.reset();
        m_moveoutTrend->clear();
        return;
    }
    m_scanProgress->setRange(0, 100);
    const QString name = Tools_Path::getOpenFileName(this, "Select dictionary file", "");
    auto dictionary = std::make_shared<SegyDictionary>();
    // Cancelling the dialog gives an empty name, and the scan then goes on with the dictionary as
    // it was constructed.
    if (!name.isEmpty()) dictionary->readFile(VelmoraAppData::root_path_of(name.toStdString()));
    // Checked before the sort starts, so a dictionary that fails it costs no pass over the file.
    if (!dictionary->coordinateNames(false, false)) {
        label_setText_red(m_statusValue, "Prestack entries required");
        return;
    }
    // Qt keeps override cursors on a stack, so this call needs its matching restore below. A
    // return added between the two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_segy->setSortOptions(dictionary, true, std::make_shared<BarProgress>(m_scanProgress), false, false);
    m_segy->generate_sort_information();
    QApplication::restoreOverrideCursor();
    // Success is judged by the state the sort leaves behind, with the same test that handle_fs
    // applies to a saved scan.
    if (scanValid()) {
        label_setText_darkgreen(m_statusValue, "Sort generated OK");
        showScanCounts(true);
        m_scanButton->setText("Rescan the SEGY file (optional)");
        showRecommendation();
    } else {
        label_setText_red(m_statusValue, QString::fromStdString(m_segy->sortMessage()));
    }
}

// ---- map, gathers and plots -------------------------------------------------------------------

void SegyDirectPickerWidget::load_map()
{
    if (m_loading) return;
    m_mapPlot->clearPlot();
    if (!m_segy || m_colorCombo->count() == 0) {
        m_mapPlot->mooz();
        return;
    }
    // The overlay is built around the shared trend object, which is why edits to the trend can be
    // shown by repainting the map without building a new overlay.
    m_trendLocations = std::make_shared<PR_MoveoutTrendLocations>(m_moveoutTrend);
    m_mapPlot->addOverlay(m_trendLocations, 1000);
    drawMapPoints(stationTable(), shotTable());
}

// One slot serves several handlers, told apart by comparing pointers. The coordinates or the key
// are read from the handler that matched.
void SegyDirectPickerWidget::handle_uih(UIH* handler)
{
    if (m_loading || !handler) return;
    if (handler == m_mapClick.get()) {
        mapClick(m_mapClick->WorldX, m_mapClick->WorldY);
    } else if (handler == m_trendClick.get()) {
        trendClick(m_trendClick->WorldX, m_trendClick->WorldY);
    } else if (handler == m_keyClick.get()) {
        seismicKey(m_keyClick->Key);
    }
}

void SegyDirectPickerWidget::mapClick(double x, double y)
{
    if (m_loading || !m_segy) return;
    m_clickX = x;
    m_clickY = y;
    // Done before the scan is tested, so a trend location can be placed on the map even when no
    // gather can be loaded for it.
    placeTrendLocation(x, y);
    if (!scanValid()) return;
    const bool shots = m_segy->shotOrdered();
    const std::shared_ptr<Table> table = shots ? shotTable() : stationTable();
    const std::shared_ptr<PR_Table>& points = shots ? m_shotPoints : m_stationPoints;
    // The search leaves its result in the table, in m_closestFound and m_closestID. The m_drawn
    // mask comes from the overlay of the same plane, so table and overlay must be chosen by the
    // same shot or station test.
    table->closest_row_masked(x, y, points->m_drawn);
    if (!table->m_closestFound) return;
    m_selectedID = table->m_closestID;
    m_selectedRow = table->getRow(m_selectedID);
    loadLocationGather();
}

void SegyDirectPickerWidget::loadLocationGather()
{
    if (m_loading || !scanValid()) return;
    // Starts from an empty gather. If group finds no traces, the empty one is still passed on, and
    // the trend plot is cleared instead of keeping the previous location's traces.
    m_locationGather = std::make_shared<Gather>();
    const bool shots = m_segy->shotOrdered();
    const int64_t rows = (shots ? shotTable() : stationTable())->m_rowCount;
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs a low bound not above
    // the high one. With 100 rows a stale selection of 120 becomes 99; with no rows the result is
    // 0, which group then refuses.
    const int64_t row = std::clamp<int64_t>(m_selectedRow, 0, std::max<int64_t>(rows - 1, 0));
    int64_t first = 0, count = 0;
    if (group(row, first, count)) {
        m_segy->readGather(m_locationGather, m_segy->sortDictionary(), true, true, first, count);
        Tools_Gather::computeOffsetAndAzimuth_all(m_locationGather, false);
    }
    m_groupWidget->setTraceTable(m_locationGather);
    makeTrendGather();
}

void SegyDirectPickerWidget::makeTrendGather()
{
    if (!m_locationGather) return;
    const int32_t n = m_locationGather->traceCount();
    // Smaller gathers are copied whole. Larger ones are sorted by offset first, so that the
    // thinning runs along the offset axis, and are then thinned with a step of n / 1000 in integer
    // division: 5500 traces give a step of 5, and 2000 give 2.
    if (n < 2000) {
        m_trendGather = m_locationGather->copy();
    } else {
        m_locationGather->sortHeader("Trace", "Offset", true);
        m_trendGather = m_locationGather->subset_Every(n / 1000);
    }
    for (int32_t i = 0; i < m_trendGather->traceCount(); ++i) {
        const std::shared_ptr<Trace> t = m_trendGather->getTrace(i, false);
        if (t->m_samples) t->m_samples->rms(false);
        t->prepareSamples();
    }
    reload_trend_seismic_plot();
}

void SegyDirectPickerWidget::reload_trend_seismic_plot()
{
    m_trendPlot->clearPlot();
    // With four traces or fewer the plot stays empty, without wiggles or a click handler added.
    if (!m_trendGather || m_trendGather->traceCount() <= 4) {
        m_trendPlot->mooz();
        return;
    }
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(m_trendGather);
    // Offsets have to be filled in before drawing, because the horizontal axis set below is the
    // Offset column of the Trace table.
    Tools_Gather::computeOffsetAndAzimuth_all(m_trendGather, false);
    m_pickDisplayWidget->applyToWiggles("Trace", wiggles, true, m_streamEditor->sharedPickNames());
    m_displayWidget->applyToDisplay(wiggles);
    // These settings follow the two apply calls so that they hold whatever the widgets chose. The
    // offset axis is also what lets trendClick take its horizontal coordinate as an offset.
    wiggles->m_axisMode = 1;
    wiggles->m_axisTable = "Trace";
    wiggles->m_axisColumn = "Offset";
    wiggles->m_minSpacing = 2;
    wiggles->m_individualScaling = true;
    m_trendPlot->addUIH(m_trendClick);
    m_trendPlot->addRenderable(wiggles, 0);
    m_trendPlot->addOverlay(std::make_shared<PR_MoveoutTrendSelectedLocation>(m_moveoutTrend, false, false, true),
                            1000);
    m_trendPlot->setScaleMethod_2();
    m_trendPlot->mooz();
}

void SegyDirectPickerWidget::readTrend()
{
    // Reset for the newly chosen file, so a refusal of an earlier one does not block saving. A
    // missing or empty file leaves it false, and the first edit can then write the file.
    m_trendRefused = false;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // No file, or the empty one a trend without picks writes: no trend yet.
    // A sibling of the user's SEG-Y file, outside the data roots.
    if (!fs.file_exists(m_trendFile) || fs.file_size(m_trendFile) == 0) return;
    m_trendRefused = !MoveoutTrendWidget::csv_read(
        this, m_moveoutTrend, m_trendFile,
        QStringLiteral("the file is left as it is, and the trend picked in this window is not saved to it."));
}

// Runs after each edit made by placeTrendLocation, trendClick and deleteAll, so the file follows
// the window without a separate save step.
void SegyDirectPickerWidget::writeTrend()
{
    // A file refused at opening is never written over.
    if (!m_trendFile.valid() || m_trendRefused) return;
    m_trendSave.run(this, m_trendFile, [this] { return m_moveoutTrend->write_csv(m_trendFile); });
}

void SegyDirectPickerWidget::placeTrendLocation(double x, double y)
{
    if (!fieldsAccepted(m_locationSpacingEdit)) return;
    // The field was registered with limits of 100 to 100000, so the divisions by a below do not
    // meet zero.
    const double a = acceptedNumber(m_locationSpacingEdit);
    // Goes before add, because the location added below has no picks yet and should not be there
    // when empty ones are dropped.
    m_moveoutTrend->clear_empty();
    // Snaps the click to a grid of spacing a. With a = 5000 and x = 12600, 12600 / 5000 + 0.5 is
    // 3.02, which truncates to 3 and gives 15000. The 0.8 * a passed to add is then 4000.
    const double sx = a * std::trunc(x / a + 0.5);
    const double sy = a * std::trunc(y / a + 0.5);
    m_moveoutTrend->add(sx, sy, 0.8 * a, false);
    writeTrend();
}

void SegyDirectPickerWidget::trendClick(double offset, double time)
{
    // A pick belongs to the selected location, so a click does nothing until one is selected.
    if (m_loading || !m_segy || !m_moveoutTrend->m_selected) return;
    if (!fieldsAccepted(m_pickSpacingEdit)) return;
    const double c = acceptedNumber(m_pickSpacingEdit);
    // Existing picks near this offset are removed before the new one goes in, so clicking again
    // near an old pick replaces it instead of crowding the curve.
    m_moveoutTrend->m_selected->pick_remove_window(offset, c);
    m_moveoutTrend->m_selected->pick_add(offset, time, c);
    m_trendPlot->repaintPlot();
    // The stream reads the trend that was just changed, so its result is out of date until it runs
    // again.
    processGather();
    writeTrend();
}

// The emptied trend is written out as well, so the locations are gone from the file too. readTrend
// takes a file of size zero as having no trend.
void SegyDirectPickerWidget::deleteAll()
{
    m_moveoutTrend->clear();
    writeTrend();
    reload_trend_seismic_plot();
    m_mapPlot->repaintPlot();
}

void SegyDirectPickerWidget::processGather()
{
    if (m_loading) return;
    runStream();
    if (m_processedGather) {
        // The export rows follow the pick columns the stream says it writes. Row r takes name r,
        // and names beyond kExportRows get no row.
        m_pickNames = m_streamEditor->m_sequence->pickColumnsWritten();
        for (int r = 0; r < kExportRows; ++r) {
            const bool used = r < static_cast<int>(m_pickNames.size());
            m_exportNames[r]->setText(used ? QString::fromStdString(m_pickNames[size_t(r)]) : QString());
            // Hiding a row is not enough: the batch run goes by the check boxes, so a hidden row
            // left checked would still be exported.
            if (!used) m_exportChecks[r]->setChecked(false);
            for (QWidget* w : std::initializer_list<QWidget*>{m_exportChecks[r], m_exportNames[r], m_exportTypes[r],
                                                              m_exportOffsets[r]})
                w->setVisible(used);
        }
        m_displayWidget->setTraceTable(m_processedGather);
    }
    // Runs even when the stream gave no gather, so the plot is refreshed either way.
    loadPlot();
}

void SegyDirectPickerWidget::decorateMap()
{
    // The overlay is made in load_map; until that has happened the pointer is null and nothing is
    // added.
    if (m_trendLocations) m_mapPlot->addOverlay(m_trendLocations, 1000);
}

// ---- the batch run ----------------------------------------------------------------------------

bool SegyDirectPickerWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the surrounding window during a run asks the loop to stop. The event itself is
    // passed on to the base class.
    if (m_running && event->type() == QEvent::Close) m_halt = true;
    return QSplitter::eventFilter(watched, event);
}

void SegyDirectPickerWidget::setBatchControls(bool running)
{
    m_running = running;
    // The close event goes to the top-level window, not to this widget, hence the filter there. It
    // is removed when the run ends.
    if (QWidget* top = window(); top && top != this) {
        if (running) top->installEventFilter(this);
        else top->removeEventFilter(this);
    }
    m_stopButton->setVisible(running);
    m_startButton->setEnabled(!running);
    // Scanning and choosing a file are held back during a run, since group reads the run lists of
    // m_segy for each group. Afterwards the scan button comes back only for a valid file.
    m_scanButton->setEnabled(!running && m_segy && m_segy->valid());
    m_fileSelector->m_button->setEnabled(!running);
    if (!running) m_batchProgress->setValue(0);
}

// Checks the whole request first, then reads, processes and saves one group at a time on the GUI
// thread. Nothing is written until the options, the header positions and write access have passed
// their checks.
void SegyDirectPickerWidget::batch_single_thread()
{
    // The run keeps the file, its scan and its map it starts with.
    const std::shared_ptr<Segy> segy = m_segy;
    if (!segy || !segy->sortDictionary() || m_running) return;
    const std::shared_ptr<SegyDictionary> dictionary = segy->sortDictionary();
    // Nothing runs while the byte offset of an exported row is refused.
    for (QLineEdit* edit : m_exportOffsets)
        if (!fieldsAccepted(edit)) return;
    if (!m_streamEditor->m_sequence->panelsAccepted()) return;
    // Clears a stop request left from an earlier run, which would otherwise end this one before
    // its first group.
    m_halt = false;
    for (ColorLabel* l : m_exportConflicts) l->setText("");

    std::vector<std::string> names;
    std::vector<int64_t> positions;
    std::vector<int32_t> types;
    for (int r = 0; r < kExportRows; ++r) {
        if (!m_exportChecks[r]->isChecked()) continue;
        const int offset = static_cast<int>(acceptedCount(m_exportOffsets[r]));
        // The field counts from 1 and the file bytes from 0: 237 becomes 236, and the four bytes
        // tested are 236 to 239. A single conflict ends the request before anything is written.
        if (dictionary->conflict(offset - 1, 4)) {
            label_setText_red(m_exportConflicts[r], "Yes");
            return;
        }
        label_setText_green(m_exportConflicts[r], "No");
        // The index follows the order of the strings set in buildRightPane: 0 is Int32, 1 is
        // Float_IEEE and the remaining entry is Float_IBM. Changing that list means changing this
        // line too.
        const int index = m_exportTypes[r]->currentIndex();
        const int32_t type = index == 0 ? SegyType::Int32 : index == 1 ? SegyType::FloatIEEE : SegyType::FloatIBM;
        names.push_back(m_exportNames[r]->text().toStdString());
        positions.push_back(offset - 1);
        types.push_back(type);
        std::cout << "SegyDirectPickerWidget::batch_single_thread()  " << names.back() << " " << type << " "
                  << offset - 1 << std::endl;
    }
    AskUser& ask = AskUser::instance();
    if (names.empty()) {
        ask.critical(this, "Cannot run batch", "Select at least one pick for export");
        return;
    }
    // The picks are written into the file in place.
    if (!VelmoraFileSystem::instance().file_writable(segy->path())) {
        ask.critical(this, "Cannot run batch", "Cannot write to the SEGY file");
        return;
    }
    ask.message(this, "", "Warning - do not modify anything until the job is finished!");

    setBatchControls(true);
    const bool shots = segy->shotOrdered();
    const int64_t count = scanValid() && segy == m_segy
                              ? (shots || !segy->stationOrdered() ? shotTable() : stationTable())->m_rowCount
                              : 0;
    // The bar takes int, so a larger group count is cut to the int maximum.
    m_batchProgress->setRange(0, static_cast<int>(std::min<int64_t>(count, std::numeric_limits<int>::max())));
    // The grouping choice is read once, before the loop. Events are handled while the run goes on,
    // and a change in the widget must not split later groups differently from earlier ones.
    const std::string groupTable = m_groupWidget->tableName().toStdString();
    const std::string groupColumn = m_groupWidget->columnName().toStdString();
    const int method = m_groupWidget->method();
    const int64_t bytesPerTrace = segy->bytesPerTrace();

    // The picks are written into the bytes read and saved with them.
    const Segy::ChunkKept kept(*segy);
    int64_t numGroups = 0, badIndex = 0, pickCount = 0, goodPicks = 0;
    // Handling events inside the loop can destroy this widget, and the guarded pointer then turns
    // null. The local segy pointer was declared before kept, so the file object outlives it on an
    // early return too.
    QPointer<SegyDirectPickerWidget> self(this);
    for (int64_t j = 0; j < count; ++j) {
        if (m_halt) break;
        int64_t first = 0, n = 0;
        // The result is not tested here because n says the same: it is above zero just when group
        // succeeds.
        group(j, first, n);
        auto gather = std::make_shared<Gather>();
        if (n > 0) segy->readGather(gather, dictionary, true, true, first, n);
        // Groups of two traces or fewer are passed over, and nothing is written for them.
        if (gather->traceCount() > 2) {
            Tools_Gather::computeOffsetAndAzimuth_all(gather, false);
            const std::shared_ptr<Buffer>& chunk = segy->chunk();
            // Set before the picks go in, so that they are stored in the byte order of the file.
            chunk->m_swap = segy->byteSwap();
            std::vector<std::shared_ptr<Gather>> parts;
            // Method 1 splits the gather by the distinct values of the chosen header column and
            // processes each part alone: values 1, 2 and 3 give three parts. If the gather lacks
            // that column, it is processed whole.
            if (method == 1 && gather->m_dictionary->exists(groupTable, groupColumn)) {
                for (int64_t value : Tools_Gather::header_distinct_values(gather, groupTable, groupColumn))
                    parts.push_back(gather->subset_Int64(groupTable, groupColumn, value, value, true));
            } else {
                parts.push_back(gather);
            }
            for (const auto& part : parts) {
                std::shared_ptr<Gather> processed = m_streamEditor->m_sequence->processGather(part);
                m_streamEditor->showRunTime();
                // Entry s of slots, names, positions and types describes the same export row, so
                // the four lists must keep the same order and length.
                std::vector<int32_t> slots;
                int32_t indexSlot = 0;
                {
                    std::lock_guard<std::recursive_mutex> lock(processed->m_mutex);
                    indexSlot = processed->m_dictionary->addEntry("Trace", "IndexInFile", 1);
                    for (const std::string& name : names) slots.push_back(processed->m_dictionary->addEntry("Trace", name, 6));
                }
                for (int32_t i = 0; i < processed->traceCount(); ++i) {
                    const std::shared_ptr<Trace> trace = processed->getTrace(i, false);
                    const int64_t k = trace->getHeaderInt(indexSlot);
                    // The chunk holds just the traces first to first + n - 1. An index outside
                    // that range would give a position outside those bytes, so the trace is
                    // counted and skipped.
                    if (k < first || k >= first + n) {
                        ++badIndex;
                        continue;
                    }
                    // With first = 96, k = 100 and 6240 bytes per trace, base is 4 * 6240 = 24960.
                    // A pick at position 236 then goes to byte 25196 of the chunk.
                    const uint64_t base = static_cast<uint64_t>((k - first) * bytesPerTrace);
                    for (size_t s = 0; s < names.size(); ++s) {
                        const double v = trace->getHeader(slots[s]);
                        const uint64_t at = base + static_cast<uint64_t>(positions[s]);
                        ++pickCount;
                        if (types[s] == SegyType::Int32) {
                            // Adding 0.5 before the cast rounds a positive pick to the nearest
                            // whole number: 1234.6 becomes 1235.1 and then 1235. The clamp comes
                            // first because converting a double beyond the int32 range is
                            // undefined in C++.
                            const double shifted = std::clamp(v + 0.5, double(std::numeric_limits<int32_t>::min()),
                                                              double(std::numeric_limits<int32_t>::max()));
                            const int32_t word = static_cast<int32_t>(shifted);
                            chunk->putBytesAt(&word, at, 4);
                        } else if (types[s] == SegyType::FloatIEEE) {
                            const float word = static_cast<float>(v);
                            chunk->putBytesAt(&word, at, 4);
                        } else {
                            chunk->putFloatIBMAt(at, static_cast<float>(v));
                        }
                        // Values of zero or below are written and counted in pickCount but not
                        // here, so the two totals differ by the traces without a positive pick.
                        if (v > 0) ++goodPicks;
                    }
                }
                ++numGroups;
            }
            // Saved once per group, after its parts have put their picks into the same chunk.
            // Groups saved before a stop or a failure therefore keep their picks in the file.
            if (!segy->saveChunk()) {
                VELMORA_REPORT("Picks could not be written into " + segy->path().text() + "; the batch run stopped at group " +
                               std::to_string(j));
                break;
            }
        }
        if (j % 10 == 0) {
            m_batchProgress->setValue(static_cast<int>(j));
            std::cout << "SegyDirectPickerWidget::batch_single_thread()  # " << j << " of " << count
                      << ", numgroups " << numGroups << ", bad_index_count " << badIndex << ", good_pick_count "
                      << goodPicks << ", pick_count " << pickCount << std::endl;
        }
        // Lets the Stop button, a window close and repaints through while the loop holds the GUI
        // thread.
        QCoreApplication::processEvents();
        // Must directly follow the event handling: once the widget is gone, touching a member,
        // even m_halt or the progress bar, would use freed memory.
        if (!self) return;
    }
    // Also reached when the loop breaks off after a stop request or a failed save, so the buttons
    // come back in those cases as well.
    setBatchControls(false);
}

}  // namespace Tarnwick
