/*
 * Builds a three-pane picking window and keeps one gather moving through it in stages. A map click
 * supplies m_inputGather, the grouping widget turns it into m_groupedGather, processGather runs a
 * copy of that through the processing stream to get m_gather, and loadPlot draws the result. Slots
 * connected to the merge apply kills, flips, moves and pick edits to the held gathers, then
 * re-enter the chain at the earliest stage that the change touches. m_rescaleOnLoad travels beside
 * the data and decides whether a redraw refits the axes. A timer saves the panel options and
 * retries unsaved picks. The panes must exist before options are imported or merge signals
 * connected, because both reach straight into the widgets.
 */
#include "qt/Refraction/refractionseismicwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/DelayTime/delaytimegeometrywidget.h"
#include "qt/DelayTime/modelfreegeometrywidget.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Refraction/stripcounts.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "qt/Test/frequencywidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Refraction/refractionseismicwidget";

// Names of the sub-records inside the option store, one for each panel that keeps settings. Import
// and save share them, so changing a string makes that panel start from a new sub-record and
// leaves its stored settings behind under the old name.
constexpr const char* kBackgroundKey = "m_backgroundWidget";
constexpr const char* kPickDisplayKey = "m_pickDisplayWidget";
constexpr const char* kDisplayKey = "m_displayWidget";
constexpr const char* kNavKey = "m_navWidget";
constexpr const char* kGroupKey = "m_groupWidget";

// Period of the timer that drives handleTimer, so a changed option or an unsaved pick waits up to
// about five seconds for its next attempt.
constexpr int kTimerMs = 5000;

// A null record counts as empty, and so does one without a key in any of the four kinds tested
// here. options_save_to_storage uses the answer to choose between writing the record and reading
// it again.
bool recordEmpty(const std::shared_ptr<DataStore>& record)
{
    return !record || (record->value_keys().empty() && record->tree_keys().empty() &&
                       record->stringList_keys().empty() && record->buffer_keys().empty());
}

}  // namespace

// Creates the panes, loads the stored options into them, then connects the merge and starts the
// timer. Without a merge it returns early, with both construction flags still set, and the merge
// checks at the top of the slots turn them into no-ops.
RefractionSeismicWidget::RefractionSeismicWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::string& baseName, int number, bool flag,
                                                 const std::string& order)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_baseName(baseName), m_number(number), m_flag(flag), m_order(order)
{
    setObjectName(QStringLiteral("RefractionSeismicWidget"));
    // Two guards with different spans. m_initialising covers the building of the panes and makes
    // handleExtraCombo ignore the combos being filled; m_constructing lasts nearly to the end and
    // makes handleMapClicked ignore map signals.
    m_constructing = true;
    m_initialising = true;
    // Base name and number are joined without a separator: "Picker" and 2 give "Picker2", hence
    // the file Picker2.store under PickerGuiOptions.
    m_optionsName = baseName + std::to_string(number);
    if (!m_merge) {
        // Nothing of the window can work without its merge: an empty plot
        // for the host to lay out, no panels, no timer.
        VELMORA_REPORT("project null????");
        m_plot = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
        addWidget(m_plot);
        return;
    }
    const RootPath optionsAt =
        m_merge->path("PickerGuiOptions").child(m_optionsName + ".store");
    m_optionsPath = optionsAt;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A file that does not exist and a read that yields null both end in an empty store, so
    // m_options can be dereferenced from here on.
    m_options = fs.file_exists(optionsAt) ? fs.dataStore_read(optionsAt) : std::make_shared<DataStore>();
    if (!m_options) m_options = std::make_shared<DataStore>();

    m_wiggles = std::make_shared<PR_Wiggles>();

    // The order matters: the middle pane fills the count combos that the left pane creates.
    // addWidget also fixes the left-to-right positions, which the stretch factors below address by
    // index.
    addWidget(buildLeftPane());
    addWidget(buildMiddlePane());
    addWidget(buildRightPane());
    checkTypedFields();
    setStretchFactor(0, 0);
    // The middle pane alone has a non-zero factor, so it takes the extra width when the window
    // grows while the side panes keep theirs.
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);

    m_initialising = false;
    // Called directly because the index changes made while the combos were filled were ignored by
    // handleExtraCombo. Without this call the strips would not match the counts shown in the
    // combos.
    showStrips();
    m_plot->placeWidgets();

    // Any order other than "Station" becomes "Shot", the same rule that isShotPicker applies.
    const QString kind = QString::fromStdString(m_order == "Station" ? "Station" : "Shot");
    m_navWidget->setGatherKind(kind);
    options_import_from_storage();
    // Connected after the panes and their options are in place, since the slots use the widgets
    // without checking them for null.
    connectMerge();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &RefractionSeismicWidget::handleTimer);
    m_timer->start(kTimerMs);
    // Set a second time because the import above has loaded stored settings into the navigation
    // widget; the order given to the constructor thus has the last word on the kind.
    m_navWidget->setGatherKind(kind);

    m_pickVersionCombo->setStrings(Tools_Qt::toStringList(m_merge->pick_column_names()));
    m_pickVersionCombo->selectText(QString::fromLatin1(Hdr::Pick_User));
    m_constructing = false;
    // The first gather of the list is shown once the window is up, instead of
    // empty panes until a row is clicked.
    QTimer::singleShot(0, this, [this] {
        // A zero timer fires when control returns to the event loop, by which time m_constructing
        // is false. A gather that arrived in the meantime is kept. Passing this as context drops
        // the call if the window is destroyed first.
        if (m_navWidget && !m_inputGather) m_navWidget->moveToNextRow();
    });
}

RefractionSeismicWidget::~RefractionSeismicWidget()
{
    if (m_timer) m_timer->stop();
}

// Everything except the exact text "Station" counts as a shot picker. The kill handlers use this
// to tell whether an id stands for a whole gather of this window or for traces inside one.
bool RefractionSeismicWidget::isShotPicker() const { return m_order != "Station"; }

bool RefractionSeismicWidget::trace() const { return VelmoraAppData::instance().m_verbose; }

// SIGNAL and SLOT strings are matched at run time, so a renamed slot or a changed argument type
// still compiles and makes connect return false. One such failure clears m_connectionsOk, and a
// later success does not set it again.
void RefractionSeismicWidget::check(bool connected)
{
    if (!connected) m_connectionsOk = false;
}

// ---- construction ---------------------------------------------------------------------------

QWidget* RefractionSeismicWidget::buildLeftPane()
{
    const QString kind = QString::fromStdString(m_order);
    auto* left = new QSplitter(Qt::Vertical);
    m_leftTabs = new QTabWidget;

    // The widgets created here are held as members because the later stages call them directly:
    // the navigation widget for row changes, the grouping widget for the second stage and the
    // display widgets for drawing.
    m_navWidget = new GatherNavigationWidget(m_merge, kind);
    check(connect(m_navWidget, SIGNAL(changed(int64_t)), this, SLOT(handleNavChanged(int64_t))));
    Tools_Qt::addTab(m_leftTabs, m_navWidget, QIcon(":Images/77.png"), QString(), "Gather navigation");

    m_dafWidget = new DigitalArrayFormingWidget(kind);
    check(connect(m_dafWidget, SIGNAL(changed()), this, SLOT(handle_daf())));
    Tools_Qt::addTab(m_leftTabs, m_dafWidget, QIcon(":Images/daf.png"), QString(), "Digital array forming");

    m_displayWidget = new GatherDisplayWidget(true, kind);
    Tools_Qt::adjustFontSize(m_displayWidget, -1, true);
    check(connect(m_displayWidget, SIGNAL(changed()), this, SLOT(handleDisplay())));
    Tools_Qt::addTab(m_leftTabs, m_displayWidget, QIcon(":Images/Wiggles.png"), QString(), QString());

    auto* extras = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    Tools_Qt::adjustFontSize(extras, -1, false);
    GridLayoutGroupBox* strips = extras->addGridLayoutGroupBox("Header and footer plots", 0);
    m_headerPlotCount = strips->addLabeledComboBox("Header plot count", 0);
    m_footerPlotCount = strips->addLabeledComboBox("Footer plot count", 1);
    m_headerTextCount = strips->addLabeledComboBox("Header text count", 2);
    // These combos are still empty here. buildMiddlePane fills them after the strips they control
    // have been created.
    for (QComboBox* combo : {m_headerPlotCount, m_footerPlotCount, m_headerTextCount})
        check(connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(handleExtraCombo(int))));
    extras->addSpacing(30);
    m_backgroundWidget = new GatherBackgroundWidget;
    extras->addWidget(m_backgroundWidget, 0);
    check(connect(m_backgroundWidget, SIGNAL(changed()), this, SLOT(loadPlot())));
    extras->addStretch(10);
    Tools_Qt::addTab(m_leftTabs, extras, QIcon(":Images/Gear.png"), QString(), QString());

    m_groupWidget = new GatherGroupingWidget;
    check(connect(m_groupWidget, SIGNAL(changed()), this, SLOT(grouping_handle())));
    check(connect(m_groupWidget, SIGNAL(pleaseMoveToNextGather()), this, SLOT(grouping_next_gather_request())));
    check(connect(m_groupWidget, SIGNAL(pleaseMoveToPriorGather()), this, SLOT(grouping_prior_gather_request())));
    Tools_Qt::addTab(m_leftTabs, m_groupWidget, QIcon(":Images/Users.png"), QString(), QString());

    // Receives the pick columns known at construction. Columns added later arrive through
    // handle_trace_column_added.
    m_pickDisplayWidget = new PickDisplayWidget(m_merge->pick_column_names(), false, false);
    check(connect(m_pickDisplayWidget, SIGNAL(changed()), this, SLOT(loadPlot())));
    Tools_Qt::addTab(m_leftTabs, m_pickDisplayWidget, QIcon(":Images/74.png"), QString(), QString());

    Tools_Qt::addTab(m_leftTabs, buildSearchPanel(), QIcon(":Images/65.png"), QString(), QString());
    left->addWidget(m_leftTabs);

    m_mapWidget = new RefractionMapWidget(m_merge, nullptr, true, m_order);
    m_mapWidget->setLoadGatherOnClick(true, true);
    // The map holds a pointer to the same array-forming widget that sits in the tab, so that
    // widget has to be created before this line.
    m_mapWidget->m_dafWidget = m_dafWidget;
    check(connect(m_mapWidget, SIGNAL(mapClicked()), this, SLOT(handleMapClicked())));
    check(connect(m_mapWidget, SIGNAL(mouseComboChanged()), this, SLOT(pick_plane_modified())));
    left->addWidget(m_mapWidget);
    left->setStretchFactor(0, 0);
    // The map takes the spare height and the tabs above it keep theirs.
    left->setStretchFactor(1, 10);
    return left;
}

QWidget* RefractionSeismicWidget::buildSearchPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 2, 2);
    ColorLabel* title = panel->addColorLabel(" ", 0, Qt::AlignCenter);
    label_setText_blue(title, "Search using LineNumber/PointNumber");

    GridLayoutGroupBox* shots = panel->addGridLayoutGroupBox("Shot search options", 0, 3, 3);
    m_shotLineEdit = shots->addLabeledLineEdit("LineNumber", "", 0);
    m_shotPointEdit = shots->addLabeledLineEdit("PointNumber", "", 1);
    // Return in either field runs the same search as the button. The search and the selection are
    // separate steps, with m_shotResultCombo between them and searchSelectShot acting on the
    // second button.
    for (QLineEdit* edit : {m_shotLineEdit, m_shotPointEdit})
        check(connect(edit, SIGNAL(returnPressed()), this, SLOT(searchShot())));
    QPushButton* search = shots->addPushButton("Search", 2, 1);
    check(connect(search, SIGNAL(clicked()), this, SLOT(searchShot())));
    m_shotResultCombo = shots->addComboStringList(3, 0);
    QPushButton* select = shots->addPushButton("Select shot", 4, 1);
    check(connect(select, SIGNAL(clicked()), this, SLOT(searchSelectShot())));

    GridLayoutGroupBox* stations = panel->addGridLayoutGroupBox("Station search options", 0, 3, 3);
    m_stationLineEdit = stations->addLabeledLineEdit("LineNumber", "", 0);
    m_stationPointEdit = stations->addLabeledLineEdit("PointNumber", "", 1);
    for (QLineEdit* edit : {m_stationLineEdit, m_stationPointEdit}) {
        check(connect(edit, SIGNAL(returnPressed()), this, SLOT(searchStation())));
        edit->setEnabled(false);
    }
    m_stationResultCombo = stations->addComboStringList(2, 0);
    panel->addStretch(10);

    Tools_Qt::adjustFontSize(panel, -1, true);
    Tools_Qt::adjustFontSize(m_shotResultCombo, -1, false);
    Tools_Qt::adjustFontSize(m_stationResultCombo, -1, false);
    return panel;
}

QWidget* RefractionSeismicWidget::buildMiddlePane()
{
    auto* middle = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    // One row where the pane is wide enough, the pick version controls under
    // the others where it is not.
    auto* toolRow = new WrappingRowWidget(3, 3);
    middle->addWidget(toolRow, 0);
    BoxLayoutWidget* row = toolRow->first();
    // Creates the capturer on the first click of either button and hands back the same one
    // afterwards. The lambda is copied into both connections, but the object lives in
    // m_screenCapper, so the copies share it. It is built on the whole window, whereas the plot
    // has a capturer of its own with another file prefix.
    auto capper = [this] {
        if (!m_screenCapper) {
            m_screenCapper = std::make_shared<ScreenCapper>(this);
            m_screenCapper->OutputDirectory = m_merge->path_ScreenCaps();
            m_screenCapper->ImageName = QStringLiteral("PICKER_");
        }
        return m_screenCapper;
    };
    QToolButton* clip = row->addToolButton(QIcon(":Images/Camera.png"), "Screen capture", 0);
    connect(clip, &QToolButton::clicked, this, [capper] { capper()->screenshot_justclip(); });
    QToolButton* save =
        row->addToolButton(QIcon(":Images/66.png"), "Screen capture - save to disk and copy to clipboard", 0);
    connect(save, &QToolButton::clicked, this, [capper] { capper()->screenshot(); });
    row->addSpacing(20);
    m_traceCountLabel = row->addColorLabel("", 0, Qt::AlignCenter);
    // Room for the count of a large gather from the start, so that the row
    // does not grow under the window once the first gather is shown.
    m_traceCountLabel->setMinimumWidth(
        m_traceCountLabel->fontMetrics().horizontalAdvance(QStringLiteral("0000000 traces")) +
        2 * m_traceCountLabel->margin());
    m_idEdit = row->addLineEdit("", 0);
    m_idEdit->setMinimumWidth(100);
    check(connect(m_idEdit, SIGNAL(returnPressed()), this, SLOT(handleNewID())));
    const std::vector<std::pair<const char*, const char*>> tools = {
        {":Images/42a.png", "Reload"},
        {":Images/33.png", "Kill selected"},
        {":Images/46.png", "Select in other windows"},
        {":Images/79.png", "Open shot/station dragger dialog"}};
    // Paired by position with the list above: entry i of tools gets slot i. A tool added or moved
    // in one array must be added or moved in the other, or the loop connects the wrong slot or
    // reads past the end.
    const char* targets[] = {SLOT(handleReloadButton()), SLOT(handleKillSelected()), SLOT(handleBroadcastSelect()),
                           SLOT(open_dragger_dialog())};
    for (size_t i = 0; i < tools.size(); ++i) {
        QToolButton* button = row->addToolButton(QIcon(tools[i].first), tools[i].second, 0);
        check(connect(button, SIGNAL(clicked()), this, targets[i]));
    }
    row = toolRow->second();
    QLabel* versionLabel = row->addLabel("Pick edit version", 0, Qt::AlignRight | Qt::AlignVCenter);
    m_pickVersionCombo = row->addComboStringList(0);
    QToolButton* reload = row->addToolButton(QIcon(":Images/42a.png"), "Reload pick versions", 0);
    check(connect(reload, SIGNAL(clicked()), this, SLOT(handleReloadPickVersions())));

    m_plot = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
    m_plot->m_colorArray->setThreeColors(101, QColor(128, 128, 128), QColor(178, 178, 178), QColor(222, 222, 222));
    m_plot->m_showVScrollBar = false;
    m_plot->m_showHScrollBar = true;
    std::shared_ptr<ScreenCapper> plotCapper = m_plot->screenCapper();
    plotCapper->OutputDirectory = m_merge->path_ScreenCaps();
    plotCapper->ImageName = QStringLiteral("PICKERGATHER_");
    check(connect(m_plot, SIGNAL(justPainted(Painter_CompositeWidget*)), this,
                  SLOT(handleJustPainted(Painter_CompositeWidget*))));
    middle->addWidget(m_plot, 10);

    // Strip heights follow the label's font height but have a floor. A height of 17 gives max(60,
    // 68) = 68 for plots and max(24, 21) = 24 for text; a height of 14 gives 60 and 24.
    const int h = versionLabel->minimumSizeHint().height();
    const int plotHeight = std::max(60, 4 * h);
    const int textHeight = std::max(24, h + 4);
    // The largest number of strips the combos offer is created once: two header plots, two footer
    // plots and five text strips. Changing a count shows or hides existing strips, so the vectors
    // keep their size after this function.
    for (int i = 0; i < 2; ++i) {
        m_headerPlots.push_back(new GatherPlot_HeaderWidget(plotHeight));
        m_plot->addHeaderWidget(m_headerPlots.back());
    }
    for (int i = 0; i < 2; ++i) {
        m_footerPlots.push_back(new GatherPlot_HeaderWidget(plotHeight));
        m_plot->addFooterWidget(m_footerPlots.back());
    }
    for (int j = 1; j <= 5; ++j) {
        auto* strip = new GatherText_HeaderWidget(textHeight);
        // Odd strips get the first colour and even ones the second, so neighbouring text rows can
        // be told apart.
        strip->setColors(j % 2 ? QColor(200, 255, 255) : QColor(200, 255, 200), QColor(255, 255, 255));
        m_headerTexts.push_back(strip);
        m_plot->addHeaderWidget(strip);
    }
    // "None" stands first so that the index of an entry equals its count: index 0 shows no strip
    // and index 2 shows two. showStrips relies on this, so a longer list here needs as many strips
    // created above.
    const QStringList two = {"None", "1", "2"};
    fillCountCombo(m_headerPlotCount, two, 1);
    fillCountCombo(m_footerPlotCount, two, 0);
    fillCountCombo(m_headerTextCount, {"None", "1", "2", "3", "4", "5"}, 3);

    // The handlers are created and connected once. prepareUIH takes them off the plot and puts the
    // same objects back, which leaves these connections intact.
    m_mouseClickUIH = std::make_shared<MouseClickUIH>();
    m_mouseMoveUIH = std::make_shared<MouseMoveUIH>();
    m_keyClickUIH = std::make_shared<KeyClickUIH>();
    m_polyLineLeftUIH = std::make_shared<PolyLineUIH>(1, false, true);
    m_polyLineKeyUIH = std::make_shared<PolyLineUIH>(0, true, false);
    for (const auto& line : {m_polyLineLeftUIH, m_polyLineKeyUIH})
        line->m_linePen = QPen(QBrush(QColor(255, 0, 0)), 3, Qt::SolidLine);
    check(connect(m_mouseClickUIH.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseClick(UIH*))));
    check(connect(m_mouseMoveUIH.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*))));
    check(connect(m_keyClickUIH.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleKeyClick(UIH*))));
    check(connect(m_polyLineLeftUIH.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handlePolyLine_Left(UIH*))));
    check(connect(m_polyLineKeyUIH.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handlePolyLine_Key(UIH*))));
    return middle;
}

QWidget* RefractionSeismicWidget::buildRightPane()
{
    m_rightTabs = new QTabWidget;

    auto* flow = new BoxLayoutWidget(new QVBoxLayout, 2, 2);
    // Each entry carries the slot string next to its label, so reordering the buttons cannot
    // separate the two.
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"Launch batch - run on local machine", SLOT(launchBatch())},
        {"Launch batch - run on cluster using MPI", SLOT(launchBatch_MPI())},
        {"Launch batch - run on cluster using Slurm", SLOT(launchBatch_Slurm())},
        {"Export SEG-Y", SLOT(exportSegy())}};
    for (const auto& [text, slot] : buttons) {
        QPushButton* button = flow->addPushButton(text, 0);
        check(connect(button, SIGNAL(clicked()), this, slot));
    }
    m_streamEditor = new StreamEditorWidget;
    m_streamEditor->m_sharedData->setMerge(m_merge);
    // The stream file depends on the number and not on the base name: number 2 opens "Picker_2".
    // Two windows of one merge with equal numbers but different base names therefore use the same
    // stream file while keeping separate option files.
    m_streamEditor->openPath(m_merge->path_streamFile("Picker_" + std::to_string(m_number)));
    // Connected after the file is opened, so changes signalled during opening do not reach
    // handleStream while the rest of this pane is still missing.
    check(connect(m_streamEditor, SIGNAL(changed()), this, SLOT(handleStream())));
    flow->addWidget(m_streamEditor, 10);
    m_rightTabs->addTab(flow, QIcon(":Images/61.png"), QString());

    m_geometry_model_free_widget = new ModelFreeGeometryWidget(m_merge);
    m_rightTabs->addTab(m_geometry_model_free_widget, QIcon(":Images/24x24_blkwht_spider.png"), QString());

    auto* keys = new BoxLayoutWidget(new QVBoxLayout, 2, 2);
    m_hotKeyWidget = new PickerHotKeyWidget(m_merge);
    keys->addWidget(m_hotKeyWidget, 0);
    keys->addStretch(10);
    // A changed hot key takes effect through prepareUIH, which copies the polyline keys from this
    // widget into the key-driven handler.
    check(connect(m_hotKeyWidget, SIGNAL(hotKeysChanged()), this, SLOT(prepareUIH())));
    m_rightTabs->addTab(Tools_Qt::scrollable(keys), QIcon(":Images/Pointer.png"), QString());

    m_frequencyWidget = new FrequencyWidget();
    m_rightTabs->addTab(m_frequencyWidget, QIcon(":Images/24x24_blkwht_attributes.png"), QString());

    auto* geometry = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    geometry->addTextBrowser({"Delay time moveout must be applied in the processing flow.",
                              "The geometry correction may be applied using the (Move to predicted location) hot key"},
                             0);
    m_geometry_dt_widget = new DelayTimeGeometryWidget(m_merge);
    geometry->addWidget(m_geometry_dt_widget, 0);
    geometry->addStretch(10);
    m_rightTabs->addTab(Tools_Qt::scrollable(geometry), QIcon(":Images/Spider.png"), QString());
    return m_rightTabs;
}

void RefractionSeismicWidget::connectMerge()
{
    // Each argument list is repeated as text and must agree with the signal's declaration type by
    // type. The arguments go by value; if one of these connections were queued, for instance
    // across threads, Qt would also need the types registered with its meta-type system.
    Program_Merge* merge = m_merge.get();
    check(connect(merge, SIGNAL(ipc_selectShot(std::string, int64_t)), this,
                  SLOT(ipc_selectShot(std::string, int64_t))));
    check(connect(merge, SIGNAL(ipc_selectStation(std::string, int64_t)), this,
                  SLOT(ipc_selectStation(std::string, int64_t))));
    check(connect(merge, SIGNAL(ipc_selectTrace(std::string, int64_t, int64_t)), this,
                  SLOT(ipc_selectTrace(std::string, int64_t, int64_t))));
    check(connect(merge, SIGNAL(signal_trend_modified()), this, SLOT(handle_trend_modified())));
    check(connect(merge, SIGNAL(signal_polarity_flipped()), this, SLOT(handle_app_polarity_flipped())));
    check(connect(merge, SIGNAL(signal_station_polarity_flipped(int64_t)), this,
                  SLOT(handle_station_polarity_flipped(int64_t))));
    check(connect(merge, SIGNAL(signal_shot_polarity_flipped(int64_t)), this,
                  SLOT(handle_shot_polarity_flipped(int64_t))));
    check(connect(merge, SIGNAL(signal_trace_column_added()), this, SLOT(handle_trace_column_added())));
    check(connect(merge, SIGNAL(signal_picks_modified(std::shared_ptr<PickModData>)), this,
                  SLOT(handle_picks_modified(std::shared_ptr<PickModData>))));
    check(connect(merge, SIGNAL(signal_traces_killed(std::vector<std::pair<int64_t, int64_t>>, bool)), this,
                  SLOT(handle_traces_killed(std::vector<std::pair<int64_t, int64_t>>, bool))));
    check(connect(merge, SIGNAL(signal_shot_moved(int64_t)), this, SLOT(handle_shot_moved(int64_t))));
    check(connect(merge, SIGNAL(signal_station_moved(int64_t)), this, SLOT(handle_station_moved(int64_t))));
    check(connect(merge, SIGNAL(signal_shots_killed(std::vector<int64_t>, bool)), this,
                  SLOT(handle_shots_killed(std::vector<int64_t>, bool))));
    check(connect(merge, SIGNAL(signal_stations_killed(std::vector<int64_t>, bool)), this,
                  SLOT(handle_stations_killed(std::vector<int64_t>, bool))));
    check(connect(merge, SIGNAL(signal_shot_killed(int64_t, bool)), this, SLOT(handle_shot_killed(int64_t, bool))));
    check(connect(merge, SIGNAL(signal_station_killed(int64_t, bool)), this,
                  SLOT(handle_station_killed(int64_t, bool))));
    check(connect(merge, SIGNAL(signal_database_modified()), this, SLOT(handle_database_modified())));
}

// Uses each combo's index directly as the number of strips to show, counted from the front of its
// vector.
void RefractionSeismicWidget::showStrips()
{
    showFirstStrips(m_headerPlots, m_headerPlotCount->currentIndex());
    showFirstStrips(m_footerPlots, m_footerPlotCount->currentIndex());
    showFirstStrips(m_headerTexts, m_headerTextCount->currentIndex());
}

// ---- options --------------------------------------------------------------------------------

std::vector<uint8_t> RefractionSeismicWidget::serialised() const
{
    // Turns the whole option record into bytes, so that two states can be compared with a plain
    // vector comparison. Only the part up to the write position is copied, not the full buffer. A
    // null record gives an empty vector.
    auto buffer = std::make_shared<Buffer>(1000);
    if (m_options) m_options->serialize(buffer);
    return std::vector<uint8_t>(buffer->data(), buffer->data() + buffer->position());
}

void RefractionSeismicWidget::options_import_from_storage()
{
    // Replaces m_options with what is on disk and passes each panel its sub-record. The save at
    // the end records the resulting bytes in m_lastSaved, so the next timer tick has something to
    // compare with.
    if (!m_merge) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath& optionsAt = m_optionsPath;
    m_options = fs.file_exists(optionsAt) ? fs.dataStore_read(optionsAt) : nullptr;
    if (!m_options) m_options = std::make_shared<DataStore>();
    m_backgroundWidget->loadOptionsFromStore(m_options->tree_get(kBackgroundKey));
    m_pickDisplayWidget->loadOptions(m_options->tree_get(kPickDisplayKey));
    m_displayWidget->loadOptionsFromStore(m_options->tree_get(kDisplayKey));
    m_navWidget->loadOptionsFromStore(m_options->tree_get(kNavKey));
    m_groupWidget->loadOptionsFromStore(m_options->tree_get(kGroupKey));
    // Saved again by the timer when this save fails.
    if (saveOptionRecord(m_optionSave, this, m_optionsPath, m_options)) m_lastSaved = serialised();
}

// Lets each panel write its current state into its sub-record, then writes the file if the bytes
// differ from the last successful save.
void RefractionSeismicWidget::options_save_to_storage()
{
    if (!m_merge) return;
    // An empty record is read again from disk instead of being filled from the panels, so this
    // call takes over the stored settings rather than replacing them.
    if (recordEmpty(m_options)) {
        options_import_from_storage();
        return;
    }
    m_backgroundWidget->saveOptionsToStore(m_options->tree_get(kBackgroundKey));
    m_pickDisplayWidget->saveOptions(m_options->tree_get(kPickDisplayKey));
    m_displayWidget->saveOptionsToStore(m_options->tree_get(kDisplayKey));
    m_navWidget->saveOptionsToStore(m_options->tree_get(kNavKey));
    m_groupWidget->saveOptionsToStore(m_options->tree_get(kGroupKey));
    std::vector<uint8_t> bytes = serialised();
    // Without this test the file would be rewritten at every tick. m_lastSaved changes only after
    // a successful save, so after a failure the bytes still differ and the next tick tries again.
    if (bytes == m_lastSaved) return;
    if (saveOptionRecord(m_optionSave, this, m_optionsPath, m_options)) m_lastSaved = std::move(bytes);
}

void RefractionSeismicWidget::handleTimer()
{
    options_save_to_storage();
    // Picks whose saving failed earlier are retried on the same tick as the options, while
    // m_pickSave still reports unsaved ones.
    if (m_merge && m_pickSave.unsaved()) m_pickSave.retry(this, *m_merge);
}

// ---- gather loading, processing and display -------------------------------------------------

void RefractionSeismicWidget::handleMapClicked()
{
    // Entry point of the chain for a new gather. It hands the gather to both geometry widgets
    // before the grouping stage, because processGather later asks those widgets to recompute their
    // errors.
    if (!m_merge || m_constructing) return;
    const bool tr = trace();
    if (tr) std::cout << "RefractionSeismicWidget::handleMapClicked" << std::endl;
    // A newly loaded gather can have a different extent, so the axes are refitted when it is
    // drawn.
    m_rescaleOnLoad = true;
    m_inputGather = m_mapWidget->currentGather();
    Tools_Gather::flag_dead_traces(m_inputGather);
    m_geometry_dt_widget->setGather(m_inputGather, false);
    m_geometry_model_free_widget->setGather(m_inputGather, true);
    if (tr) std::cout << "RefractionSeismicWidget::handleMapClicked m_geometry_model_free_widget" << std::endl;
    // A negative id leaves the current navigation row alone.
    if (m_mapWidget->ClickSelectedID >= 0) m_navWidget->selectID(m_mapWidget->ClickSelectedID);
    if (tr) std::cout << "RefractionSeismicWidget::handleMapClicked m_navWidget" << std::endl;
    label_setText_blue(m_traceCountLabel, QString::number(m_inputGather->traceCount()) + " traces");
    m_idEdit->setText(QString::number(m_mapWidget->ClickSelectedID));
    handleNewInputGatherOrModelChanged();
}

void RefractionSeismicWidget::handleNewInputGatherOrModelChanged()
{
    // Starts the grouping stage and does not process anything itself. Processing follows when the
    // grouping widget emits changed(), which runs grouping_handle.
    if (!m_merge || !m_inputGather) return;
    // Recomputed here because this function also runs after a shot or station has moved, when the
    // offsets and azimuths held in the gather no longer fit the positions.
    Tools_Gather::computeOffsetAndAzimuth_all(m_inputGather, false);
    m_groupWidget->setTraceTable(m_inputGather);
    m_groupWidget->selectGroupOfTrace(m_selectedShotID, m_selectedStationID);
    if (trace()) std::cout << "RefractionSeismicWidget::handleNewInputGatherOrModelChanged" << std::endl;
}

// Second stage: takes the group now selected and refits the axes, since another group may cover
// another range.
void RefractionSeismicWidget::grouping_handle()
{
    if (!m_merge) return;
    m_groupedGather = m_groupWidget->groupedGather();
    m_rescaleOnLoad = true;
    processGather();
}

// The group is remembered before the reload, because the reload hands the grouping widget a new
// trace table, and restored after it. The tables are marked as changed before handleNewID asks for
// the gather again.
void RefractionSeismicWidget::handle_daf()
{
    if (!m_merge) return;
    m_groupWidget->rememberGroup();
    m_merge->trace_tables_mark_changed();
    handleNewID();
    m_groupWidget->restoreGroup();
}

// A change in the processing stream leaves the traces on show the same, so the current zoom is
// kept and the effect can be compared in place.
void RefractionSeismicWidget::handleStream()
{
    if (!m_merge) return;
    m_rescaleOnLoad = false;
    processGather();
}

void RefractionSeismicWidget::processGather()
{
    if (!m_merge) return;
    // Reset first, so that without a grouped gather loadPlot finds null and clears the plot
    // instead of leaving the previous result on it.
    m_gather.reset();
    if (m_groupedGather) {
        // Emptied before the run so that names recorded by an earlier run do not carry over into
        // this one.
        m_streamEditor->m_sharedData->m_writtenPickColumns.clear();
        // The stream works on a copy. m_groupedGather stays the unprocessed input, and running the
        // stream again after an edit does not process the data twice.
        std::shared_ptr<Gather> copy = m_groupedGather->copy();
        m_merge->gather_polarity_update(copy);
        m_gather = m_streamEditor->m_sequence->processGather(copy);
        m_streamEditor->showRunTime();
    }
    if (m_gather) {
        std::shared_ptr<Model_DT> model;
        // Looks through the enabled items in order and keeps the last model found. If items 1 and
        // 3 both supply one, item 3 wins; a disabled item is ignored. With no model at all the
        // geometry widget receives null, which replaces any model from an earlier run.
        for (const auto& item : m_streamEditor->m_sequence->m_items)
            if (item && item->m_enabled && item->m_item)
                if (std::shared_ptr<Model_DT> m = item->m_item->dtModel()) model = m;
        m_geometry_dt_widget->setModel(model);
        m_geometry_dt_widget->recomputeError();
        m_geometry_model_free_widget->recomputeError();
        m_displayWidget->setTraceTable(m_gather);
    }
    loadPlot();
}

void RefractionSeismicWidget::repaintGather()
{
    m_plot->repaintPlot();
}

void RefractionSeismicWidget::loadPlot()
{
    if (!m_merge) return;
    // Each load adds a new spider overlay further down, so the old ones are dropped first;
    // otherwise they would pile up on the map.
    m_mapWidget->m_extraOverlays.clear();
    m_plot->clearPlot();
    if (!m_gather) {
        m_plot->mooz();
        return;
    }
    // Hidden strips get the gather as well. handleExtraCombo can then show more of them without
    // loading the plot again.
    for (auto* strips : {&m_headerPlots, &m_footerPlots})
        for (GatherPlot_HeaderWidget* s : *strips) {
            s->m_highlightShotID = m_selectedShotID;
            s->m_highlightStationID = m_selectedStationID;
            s->m_gather = m_gather;
        }
    for (GatherText_HeaderWidget* s : m_headerTexts) s->m_gather = m_gather;
    Tools_Gather::compute_data_stats(m_gather);

    m_wiggles->setGather(m_gather);
    // The wiggles take their selection from the merge, which is shared with other users of it,
    // whereas the strips above use this window's own m_selectedShotID and m_selectedStationID.
    m_wiggles->m_selectedShotID = m_merge->m_selectedShot;
    m_wiggles->m_selectedStationID = m_merge->m_selectedStation;
    m_displayWidget->applyToDisplay(m_wiggles);
    m_backgroundWidget->applyToDisplay(m_wiggles);
    // m_wiggles is reused from one load to the next, so hiding the picks means emptying its
    // entries; skipping the call alone would leave the earlier picks on display.
    if (m_picksVisible)
        m_pickDisplayWidget->applyToWiggles(Hdr::Trace, m_wiggles, true, m_streamEditor->sharedPickNames());
    else
        m_wiggles->m_pickEntries.clear();
    m_plot->addRenderable(m_wiggles, 0);
    m_plot->addOverlay(m_wiggles, 0);
    m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, false), 100);

    auto spider = std::make_shared<PR_GatherSpider>();
    spider->m_gather = m_gather;
    spider->m_showSpiderLines = true;
    m_mapWidget->addExtraOverlay(spider);
    m_mapWidget->reloadOverlays(true);

    // The flag is read here and not reset. Callers that do not set it, such as the kill handlers
    // and handleDisplay, inherit the last choice: after a map click it stays true until, for
    // example, handleStream sets it to false.
    if (m_rescaleOnLoad) {
        m_plot->setScaleMethod_2();
        m_plot->mooz();
    } else {
        repaintGather();
    }

    m_frequencyWidget->setGather(m_gather);
    prepareUIH();
}

void RefractionSeismicWidget::handleDisplay() { loadPlot(); }

void RefractionSeismicWidget::handleExtraCombo(int /*index*/)
{
    // Filling the combos emits index changes before the strips are ready to be placed. The
    // constructor makes these two calls itself once the panes are complete.
    if (!m_merge || m_initialising) return;
    showStrips();
    m_plot->placeWidgets();
}

// ---- the merge's signals ----------------------------------------------------------------------

void RefractionSeismicWidget::handle_picks_modified(std::shared_ptr<PickModData> pmd)
{
    if (!m_merge || !pmd || !m_gather) return;
    // The same edit goes to the gathers of all stages and to those held by the geometry widgets.
    // Because the displayed gather is edited too, a repaint is enough and the stream is not run
    // again.
    pmd->apply({m_inputGather, m_groupedGather, m_gather, m_geometry_dt_widget->m_gather,
                m_geometry_model_free_widget->m_gather});
    repaintGather();
    m_geometry_dt_widget->recomputeError();
    m_geometry_model_free_widget->recomputeError();
}

// In a shot picker the shot is a whole gather, so the navigation widget deals with it. In a
// station picker it is some of the traces in the current gather, so they are flagged and the
// gather is processed again. The killed argument carries the new state, so the same path also
// revives a shot.
void RefractionSeismicWidget::handle_shot_killed(int64_t id, bool killed)
{
    if (!m_merge) return;
    if (isShotPicker()) {
        m_navWidget->shotKilled(id, killed);
        return;
    }
    // m_gather needs no flagging, as processGather rebuilds it from the grouped gather.
    for (const auto& g : {m_inputGather, m_groupedGather})
        if (g) Tools_Gather::set_shot_killed(g, id, killed);
    processGather();
}

// Mirror image of handle_shot_killed: here the station picker passes the change to its navigation
// list and the shot picker flags traces.
void RefractionSeismicWidget::handle_station_killed(int64_t id, bool killed)
{
    if (!m_merge) return;
    if (!isShotPicker()) {
        m_navWidget->stationKilled(id, killed);
        return;
    }
    for (const auto& g : {m_inputGather, m_groupedGather})
        if (g) Tools_Gather::set_station_killed(g, id, killed);
    processGather();
}

// For a bulk change the list is not applied trace by trace. The navigation list is rebuilt first
// and the current gather is then reloaded by its id.
void RefractionSeismicWidget::handle_shots_killed(std::vector<int64_t> /*list*/, bool /*killed*/)
{
    if (!m_merge) return;
    m_navWidget->prepareAll();
    handleNewID();
}

void RefractionSeismicWidget::handle_stations_killed(std::vector<int64_t> /*list*/, bool /*killed*/)
{
    if (!m_merge) return;
    m_navWidget->prepareAll();
    handleNewID();
}

void RefractionSeismicWidget::handle_traces_killed(std::vector<std::pair<int64_t, int64_t>> list, bool killed)
{
    if (!m_merge) return;
    std::cout << "RefractionSeismicWidget::handle_traces_killed list.size() " << list.size() << std::endl;
    // Flagging the grouped gather changes what is drawn now; flagging the input gather keeps the
    // kill in force when the traces are grouped again.
    for (const auto& g : {m_inputGather, m_groupedGather})
        if (g) Tools_Gather::set_traces_killed(g, list, killed);
    processGather();
}

void RefractionSeismicWidget::handle_shot_moved(int64_t id)
{
    if (!m_merge || !m_inputGather) return;
    // A false result ends the handler here, so the geometry widgets and the grouping are refreshed
    // only for a move that geometry_move_shot reports as applied to this gather.
    if (!m_merge->geometry_move_shot(m_inputGather, id)) return;
    std::cout << "RefractionSeismicWidget::handle_shot_moved " << id << std::endl;
    m_geometry_dt_widget->setGather(m_inputGather, true);
    m_geometry_model_free_widget->setGather(m_inputGather, true);
    handleNewInputGatherOrModelChanged();
}

void RefractionSeismicWidget::handle_station_moved(int64_t id)
{
    if (!m_merge || !m_inputGather) return;
    if (!m_merge->geometry_move_station(m_inputGather, id)) return;
    m_geometry_dt_widget->setGather(m_inputGather, true);
    m_geometry_model_free_widget->setGather(m_inputGather, true);
    // Joins the chain at the offset computation, because a moved station changes the offsets of
    // its traces and with them what the grouping stage works on.
    handleNewInputGatherOrModelChanged();
}

void RefractionSeismicWidget::handle_shot_polarity_flipped(int64_t id)
{
    if (!m_merge) return;
    for (const auto& g : {m_inputGather, m_groupedGather})
        if (g) g->flipShotPolarity(id);
    // A flip changes the sign of the traces and not their extent, so the zoom is kept.
    m_rescaleOnLoad = false;
    processGather();
}

void RefractionSeismicWidget::handle_station_polarity_flipped(int64_t id)
{
    if (!m_merge) return;
    for (const auto& g : {m_inputGather, m_groupedGather})
        if (g) g->flipStationPolarity(id);
    m_rescaleOnLoad = false;
    processGather();
}

// Carries no id, so there is no single shot or station to flip; the whole gather is reloaded
// instead.
void RefractionSeismicWidget::handle_app_polarity_flipped()
{
    if (m_merge) handleNewID();
}

void RefractionSeismicWidget::handle_trace_column_added()
{
    if (!m_merge) return;
    // The new name is offered in the pick display first. The tables are then marked as changed
    // ahead of the reload, in the same order as in handle_daf.
    m_pickDisplayWidget->addNames(m_merge->pick_column_names());
    m_merge->trace_tables_mark_changed();
    handleNewID();
}

void RefractionSeismicWidget::handle_database_modified()
{
    if (!m_merge) return;
    // The list is rebuilt before the reload so that handleNewID runs against the current contents
    // of the database.
    m_navWidget->prepareAll();
    handleNewID();
}

void RefractionSeismicWidget::handle_trend_modified()
{
    if (!m_merge) return;
    std::shared_ptr<StreamItemSequence> sequence = m_streamEditor->buildSequence();
    // With no sequence, or one without items, a changed trend has nothing to act on in this
    // window, so the cost of processing and redrawing is avoided.
    if (!sequence || !sequence->hasItems()) return;
    m_rescaleOnLoad = false;
    processGather();
}

void RefractionSeismicWidget::handleDTFinished(const QString& merge, int /*value*/)
{
    if (m_merge && merge.toStdString() == m_merge->mergeName())
        std::cout << "RefractionSeismicWidget::handleDTFinished" << std::endl;
}

void RefractionSeismicWidget::handleVNSFinished(const QString& merge)
{
    if (m_merge && merge.toStdString() == m_merge->mergeName())
        std::cout << "RefractionSeismicWidget::handleVNSFinished" << std::endl;
}

void RefractionSeismicWidget::testCompressionCode() {}

// ---- interaction handlers -------------------------------------------------------------------

void RefractionSeismicWidget::prepareUIH()
{
    if (!m_merge) return;
    // Detaching everything first lets this run after every load and every hot key change without
    // attaching a handler twice.
    m_plot->resetUIHs();
    m_hotKeyWidget->setPolyLineKeys(m_polyLineKeyUIH);
    // Both polylines are reset so that a line begun on the previous display is not continued on
    // the new one.
    m_polyLineLeftUIH->reset();
    m_polyLineKeyUIH->reset();
    for (const std::shared_ptr<UIH>& handler : std::vector<std::shared_ptr<UIH>>{
             m_mouseClickUIH, m_mouseMoveUIH, m_keyClickUIH, m_polyLineLeftUIH, m_polyLineKeyUIH})
        m_plot->addUIH(handler);
}

// ---- later work ------------------------------------------------------------------------------

void RefractionSeismicWidget::handleMoved(int64_t /*id*/) {}
void RefractionSeismicWidget::pick_copy() {}
void RefractionSeismicWidget::reloadPickCombo() {}
void RefractionSeismicWidget::setMapModel() {}
void RefractionSeismicWidget::computeFold() {}
void RefractionSeismicWidget::exportBinaryGather() {}
void RefractionSeismicWidget::exportBinaryGather_all() {}
void RefractionSeismicWidget::exportBinaryGather_shot() {}
void RefractionSeismicWidget::reloadAllModels() {}
void RefractionSeismicWidget::handleModelDT() {}
void RefractionSeismicWidget::handleModelVNS() {}
void RefractionSeismicWidget::handleModelAANS() {}
void RefractionSeismicWidget::exportSegy() {}
void RefractionSeismicWidget::computePickQC() {}
void RefractionSeismicWidget::handlePicksChanged(std::shared_ptr<PickModData> /*pmd*/) {}

}  // namespace Tarnwick
