/*
 * Builds a splitter window that lets the user define a time trend by offset and azimuth at map
 * locations, and draws the result. A map click adds or finds a location and loads its gather,
 * which runs through thinning, optional stream processing and the trend's moveout before it is
 * plotted. Picks made on the grouped gather go into the current location, are saved with the
 * merge, and cause the moveout and cross-plot to be redrawn. Two further tabs map the estimated
 * times over the survey when their buttons are pressed. The gathers are kept stage by stage, so a
 * change reruns the work from the stage it affects.
 */
#include "qt/Refraction/moveouttrend_azimuth_widget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/interpolators.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_moveouttrend.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/moveouttrendwidget.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/helpbutton.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Refraction/moveouttrend_azimuth_widget";

// Degrees typed by the user to radians, with the constant the trend's
// stored azimuths were always made with.
double radians(double degrees) { return degrees * 3.14159 / 180.0; }

}  // namespace

// One cell of the map tab: an offset and an azimuth field above their own plot. The fields are
// connected to no slot here; reloadMapPlots reads them when its button is pressed, so an edited
// value shows nothing until then.
MoveoutTrend_Azimuth_Widget_Entry::MoveoutTrend_Azimuth_Widget_Entry() : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 0, 3);
    row->addLabel(QStringLiteral("Offset"), 0);
    m_leOffset = row->addLineEdit(QStringLiteral("5000"), 2);
    m_leOffset->setMinimumWidth(80);
    row->addLabel(QStringLiteral("Azimuth"), 0);
    m_leAzimuth = row->addLineEdit(QStringLiteral("0"), 2);
    m_leAzimuth->setMinimumWidth(80);
    row->addStretch(10);
    m_plot = new Painter_CompositeWidget(nullptr, true, false, 1501, 4);
    addWidget(m_plot, 10);
}

MoveoutTrend_Azimuth_Widget::MoveoutTrend_Azimuth_Widget(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal, nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("MoveoutTrend_Azimuth_Widget"));
    m_hasSeismic = m_merge && m_merge->has_seismic();
    // Without a merge the defaults are those for feet. The unit only chooses the starting texts,
    // for example a location spacing of 5000 for feet and 1000 for metres; no value is converted
    // when it is read back.
    const bool feet = !m_merge || m_merge->isFeet();
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    // Gives a field its starting text: the one stored in the trend's options if the key exists,
    // otherwise the fallback. A stored OffsetScalar of 800 therefore wins over both the 2000 for
    // feet and the 500 for metres. The lambda holds t by reference and must not outlive this
    // constructor.
    const auto option = [&t](const char* key, const char* fallback) {
        if (t && t->m_options && t->m_options->value_exists(key))
            return QString::fromStdString(t->m_options->value_get(key, ""));
        return QString::fromLatin1(fallback);
    };

    // These drawing objects and input handlers live as long as the window and are handed to the
    // plots again on reloads. Their settings carry over from one drawing to the next, so the
    // reload methods set what they depend on each time.
    m_wiggles = std::make_shared<PR_Wiggles>();
    m_locations = std::make_shared<PR_MoveoutTrendAzimuthLocations>(m_merge);
    m_spider = std::make_shared<PR_GatherSpider>();
    m_picks = std::make_shared<PR_MoveoutTrendAzimuthPicks>(m_merge);
    m_groupClick = std::make_shared<MouseClickUIH>();
    m_groupMove = std::make_shared<MouseMoveUIH>();
    connect(m_groupClick.get(), &UIH::userEvent, this, &MoveoutTrend_Azimuth_Widget::handleLeftClick_Group);
    connect(m_groupMove.get(), &UIH::userEvent, this, &MoveoutTrend_Azimuth_Widget::handleMouseMove_Group);

    // ---- left: option tabs above the map ----
    auto* left = new QSplitter(Qt::Vertical);
    auto* tabs = new QTabWidget;
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    MoveoutTrendWidget::add_capture_row(options, this, [this] { return capper(); },
                                        QStringLiteral("moveout_azimuth.mkv"));
    GridLayoutGroupBox* common = options->addGridLayoutGroupBox(QStringLiteral("Common options"), 0);
    // The three spacings are read at the moment of a click. handleMapLeftClick hands the first to
    // the trend's add, and handleLeftClick_Group hands the other two to the location's remove, so
    // editing them changes later clicks and leaves the picks already stored as they are.
    m_leLocationSpacing = common->addLabeledLineEdit(QStringLiteral("Minimum loction spacing on map(ft/m"),
                                                     feet ? QStringLiteral("5000") : QStringLiteral("1000"), 0);
    m_leDistanceSpacing = common->addLabeledLineEdit(QStringLiteral("Minimum distance spacing (ft/m)"),
                                                     feet ? QStringLiteral("500") : QStringLiteral("100"), 1);
    m_leAzimuthSpacing =
        common->addLabeledLineEdit(QStringLiteral("Minimum azimuth spacing(degrees)"), QStringLiteral("10"), 2);
    // What a map click or a pick stores in the trend: used as typed, or
    // refused on the field.
    checkNumberOnAccept(m_leLocationSpacing, QStringLiteral("Minimum loction spacing on map(ft/m"), 100.0, 100000.0);
    checkNumberOnAccept(m_leDistanceSpacing, QStringLiteral("Minimum distance spacing (ft/m)"), 10.0, 20000.0);
    checkNumberOnAccept(m_leAzimuthSpacing, QStringLiteral("Minimum azimuth spacing(degrees)"), 1.0, 180.0);
    GridLayoutGroupBox* offsets = options->addGridLayoutGroupBox(QStringLiteral("Offset interpolation options"), 0);
    m_leOffsetScalar = offsets->addLabeledLineEdit(QStringLiteral("Scalar"),
                                                   option("OffsetScalar", feet ? "2000" : "500"), 0, this,
                                                   SLOT(handleOptions()));
    m_leOffsetMinWeight = offsets->addLabeledLineEdit(QStringLiteral("Minimum weight (10^-6)"),
                                                      option("OffsetMinWeight", "100"), 1, this, SLOT(handleOptions()));
    GridLayoutGroupBox* azimuths = options->addGridLayoutGroupBox(QStringLiteral("Azimuth interpolation options"), 0);
    m_leAzimuthScalar = azimuths->addLabeledLineEdit(QStringLiteral("Scalar "), option("AzimuthScalar", "0.2"), 0, this,
                                                     SLOT(handleOptions()));
    m_leAzimuthMinWeight = azimuths->addLabeledLineEdit(QStringLiteral("Minimum weight (10^-6)"),
                                                        option("AzimuthMinWeight", "100"), 1, this,
                                                        SLOT(handleOptions()));
    m_leAzimuthOffsetCutoff = azimuths->addLabeledLineEdit(QStringLiteral("Transition offset"),
                                                           option("AzimuthOffsetCutoff", "3000"), 2, this,
                                                           SLOT(handleOptions()));
    // The interpolation options the trend stores: as typed, within the
    // limits the trend's interpolation uses them with, or refused on the field.
    checkNumberOnAccept(m_leOffsetScalar, QStringLiteral("Offset interpolation options: Scalar"), 10.0, 100000.0);
    checkNumberOnAccept(m_leOffsetMinWeight, QStringLiteral("Offset interpolation options: Minimum weight (10^-6)"),
                        0.0001, 1e10);
    checkNumberOnAccept(m_leAzimuthScalar, QStringLiteral("Azimuth interpolation options: Scalar"), 0.001, 2.0);
    checkNumberOnAccept(m_leAzimuthMinWeight, QStringLiteral("Azimuth interpolation options: Minimum weight (10^-6)"),
                        0.0001, 1e10);
    checkNumberOnAccept(m_leAzimuthOffsetCutoff, QStringLiteral("Azimuth interpolation options: Transition offset"),
                        50.0, 30000.0);
    options->addSpacing(10);
    options->addStretch(10);
    Tools_Qt::adjustFontSize(options, -1, true);
    tabs->addTab(options, QStringLiteral("Options"));

    auto* kill = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* killBox = kill->addGridLayoutGroupBox(QStringLiteral("Kill bad pick options"), 0);
    // Sets only the half height of the shaded band in the trend plot. It has no check on accept,
    // because reloadPlot clamps the value as it reads it.
    m_leValidRadius = killBox->addLabeledLineEdit(QStringLiteral("Valid pick radius, millisec"), QStringLiteral("100"),
                                                  0, this, SLOT(reloadPlot()));
    // Killing the picks against the azimuthal trend is not built yet.
    Tools_Qt::markUnavailable(killBox->addPushButton(QStringLiteral("Kill bad picks"), 1, 1, this, SLOT(killPicks())));
    kill->addStretch(10);
    Tools_Qt::adjustFontSize(kill, -1, true);
    tabs->addTab(kill, QStringLiteral("Pick kill"));

    const QString order = QString::fromStdString(m_merge ? m_merge->gather_order() : std::string("Shot"));
    // The display options and the stream editor exist only when the merge has seismic. Otherwise
    // both pointers stay null and the plots show picks only, so code using m_displayWidget or
    // m_streamEditor has to test them first.
    if (m_hasSeismic) {
        m_displayWidget = new GatherDisplayWidget(false, order, QStringLiteral("Trace"));
        connect(m_displayWidget, SIGNAL(changed()), this, SLOT(reloadPlot()));
        tabs->addTab(m_displayWidget, QStringLiteral("Display"));
    }
    m_pickDisplay =
        new PickDisplayWidget(m_merge ? m_merge->pick_column_names() : std::vector<std::string>{}, true, false);
    connect(m_pickDisplay, SIGNAL(changed()), this, SLOT(reloadPlot()));
    tabs->addTab(m_pickDisplay, QIcon(QStringLiteral(":Images/74.png")), QString());
    if (m_hasSeismic) {
        m_streamEditor = new StreamEditorWidget;
        m_streamEditor->m_sharedData->setMerge(m_merge);
        if (m_merge) m_streamEditor->openPath(m_merge->path_streamFile("Trend"));
        // Connected after openPath so that a change signalled while the stream is being opened
        // cannot reach handleStream. That slot draws on the group and trend plots, which are
        // created further down.
        connect(m_streamEditor, &StreamEditorWidget::changed, this, &MoveoutTrend_Azimuth_Widget::handleStream);
        tabs->addTab(m_streamEditor, QStringLiteral("Process"));
    }
    left->addWidget(tabs);

    m_map = new RefractionMapWidget(m_merge, nullptr, true, order.toStdString());
    m_map->setGreyColorScale();
    m_map->m_forwardClicks = true;
    m_map->setLoadGatherOnClick(true, m_hasSeismic);
    if (m_map->m_buttonRow) m_map->m_buttonRow->addPushButton(QStringLiteral("Clear empty"), 0, this, SLOT(clear_empty()));
    // The spider and the location marks are drawn by the map but fed from here: reloadGroupGather
    // gives m_spider its gather, and the locations come from the merge. Code that changes either
    // has to ask the map to redraw.
    m_map->addExtraOverlay(m_spider);
    m_map->addExtraOverlay(m_locations);
    m_map->reloadOverlays(false);
    connect(m_map, &RefractionMapWidget::leftClickSignal, this, &MoveoutTrend_Azimuth_Widget::handleMapLeftClick);
    left->addWidget(m_map);

    // ---- right: trend definition and the two map tabs ----
    auto* right = new QTabWidget;
    auto* definition = new QSplitter(Qt::Vertical);
    auto* upper = new QSplitter(Qt::Horizontal);
    m_definitionTabs = new QTabWidget;
    auto* help = new QTextBrowser;
    HtmlPage page;
    page.html_begin(QStringLiteral("Comments"));
    page.html_list({QStringLiteral("The goal of the azimuthal moveout trend is to approximately flatten gathers for "
                                   "the Corvistra autopicker"),
                    QStringLiteral("DO NOT expect the azimuthal moveout trend to perfectly flatten the gathers. This "
                                   "will usually be very difficult to achieve on complicated data"),
                    QStringLiteral("Always pick the first arrival. Again, this will not cause the event to  move to "
                                   "zero time, due to the complicated offset/azimuth interpolation scheme")});
    page.html_h3(QStringLiteral("Time axis usage"));
    page.html_list({QStringLiteral("Click and release to unzoom the time axis. You will usually need to do this when "
                                   "moving to a new location"),
                    QStringLiteral("Left-click and drag to zoom"), QStringLiteral("Use the scroll wheel to move up/down")});
    help->setHtml(page.html_end());
    // The order of the tabs matters: take_map_gather opens index 1 on the first map click, which
    // is the gather selection only as long as the help is added before it.
    m_definitionTabs->addTab(help, QStringLiteral("Help"));
    m_groupWidget = new GatherGroupingWidget();
    connect(m_groupWidget, SIGNAL(changed()), this, SLOT(reloadGroupGather()));
    m_definitionTabs->addTab(m_groupWidget, QStringLiteral("Gather selection"));
    upper->addWidget(m_definitionTabs);
    m_groupPlot = new Painter_CompositeWidget(nullptr, false, false, 10011, 4);
    connect(m_groupPlot, &Painter_CompositeWidget::justPainted, this, &MoveoutTrend_Azimuth_Widget::handleJustPainted);
    upper->addWidget(m_groupPlot);
    upper->setStretchFactor(1, 10);
    auto* lower = new QSplitter(Qt::Horizontal);
    lower->setMinimumHeight(400);
    m_trendPlot = new Painter_CompositeWidget(nullptr, false, false, 1502, 4);
    m_trendPlot->setVerticalAxisTitle(QStringLiteral("Time"));
    m_trendPlot->setHorizontalAxisTitle(QStringLiteral("Distance"));
    connect(m_trendPlot, &Painter_CompositeWidget::justPainted, this, &MoveoutTrend_Azimuth_Widget::handleJustPainted);
    lower->addWidget(m_trendPlot);
    auto* picks = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    picks->setMinimumWidth(400);
    BoxLayoutWidget* row = picks->addHBoxLayoutWidget(0, 0, 3);
    row->addPushButton(QStringLiteral("Delete picks at this location"), 0, this,
                       SLOT(deleteAllPicksatCurrentLocation()));
    row->addStretch(10);
    m_crossPlot = new Painter_CompositeWidget(nullptr, true, false, 1503, 4);
    m_crossPlot->setVerticalAxisTitle(QStringLiteral("Azimuth"));
    m_crossPlot->setHorizontalAxisTitle(QStringLiteral("Distance"));
    m_crossPlot->setColorBarTitle(QStringLiteral("Time"));
    picks->addWidget(m_crossPlot, 10);
    lower->addWidget(picks);
    lower->setStretchFactor(0, 10);
    definition->addWidget(upper);
    definition->addWidget(lower);
    definition->setStretchFactor(0, 10);
    definition->setStretchFactor(1, 10);
    right->addTab(definition, QStringLiteral("Trend definition"));
    // The extents are fetched once, here, and drawTrendMap uses them for the difference plot and
    // the four maps. Without a merge they are never set.
    if (m_merge) {
        m_rangeX = m_merge->range_x();
        m_rangeY = m_merge->range_y();
    }
    right->addTab(buildDiffTab(), QStringLiteral("Azimuthal time difference plot"));
    right->addTab(buildMapTab(), QStringLiteral("Map plots"));

    addWidget(left);
    addWidget(right);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
}

MoveoutTrend_Azimuth_Widget::~MoveoutTrend_Azimuth_Widget() = default;

// Only builds the controls. The fields have no slots, so the plot stays empty until the button
// calls reloadDiffPlot, which reads and clamps all four values together.
QWidget* MoveoutTrend_Azimuth_Widget::buildDiffTab()
{
    auto* tab = new QSplitter(Qt::Horizontal);
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    label_setText_blue(panel->addColorLabel(QString(), 0), QStringLiteral("Azimuths are in degrees,"));
    label_setText_blue(panel->addColorLabel(QString(), 0), QStringLiteral("counter-clockwise from east"));
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_leDiffGridSize = grid->addLabeledLineEdit(QStringLiteral("Grid size"), QStringLiteral("1000"), 0);
    m_leDiffOffset = grid->addLabeledLineEdit(QStringLiteral("Offset"), QStringLiteral("9000"), 1);
    m_leDiffAzimuth1 = grid->addLabeledLineEdit(QStringLiteral("Azimuth #1"), QStringLiteral("0"), 2);
    m_leDiffAzimuth2 = grid->addLabeledLineEdit(QStringLiteral("Azimuth #2"), QStringLiteral("90"), 3);
    grid->addPushButton(QStringLiteral("Reload plot"), 4, 1, this, SLOT(reloadDiffPlot()));
    panel->addStretch(10);
    tab->addWidget(panel);
    m_diffPlot = new Painter_CompositeWidget(nullptr, true, false, 1504, 4);
    tab->addWidget(m_diffPlot);
    tab->setStretchFactor(1, 10);
    return tab;
}

QWidget* MoveoutTrend_Azimuth_Widget::buildMapTab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = tab->addHBoxLayoutWidget(0, 0, 3);
    row->addLabel(QStringLiteral("Grid size (ft/m)"), 0);
    m_leMapGridSize = row->addLineEdit(QStringLiteral("1000"), 0);
    m_leMapGridSize->setMinimumWidth(80);
    row->addPushButton(QStringLiteral("Reload all plots"), 0, this, SLOT(reloadMapPlots()));
    label_setText_blue(row->addColorLabel(QString(), 10),
                       QStringLiteral("Azimuths are in degrees, counter-clockwise from east"));
    auto* cells = new QWidget;
    auto* layout = new QGridLayout(cells);
    layout->setContentsMargins(0, 0, 0, 0);
    // Fills the grid row by row: entries 0 and 1 go to the top row, 2 and 3 to the bottom one. For
    // entry 2, 2 / 2 = 1 is the row and 2 % 2 = 0 the column. All four start with the same offset
    // and azimuth, so their maps are alike until the fields are edited.
    for (int i = 0; i < 4; ++i) {
        m_entries[i] = new MoveoutTrend_Azimuth_Widget_Entry;
        layout->addWidget(m_entries[i], i / 2, i % 2);
    }
    tab->addWidget(cells, 10);
    return tab;
}

// Asks the merge on each call instead of keeping a copy, so a trend replaced in the merge is
// picked up by the next action. The result is null without a merge. Callers keep the returned
// pointer for the length of one operation, which also keeps the trend alive during it.
std::shared_ptr<MoveoutTrend_Azimuth> MoveoutTrend_Azimuth_Widget::trend() const
{
    return m_merge ? m_merge->m_moveoutTrendAzimuth : nullptr;
}

std::shared_ptr<MoveoutTrend_Azimuth_Location> MoveoutTrend_Azimuth_Widget::currentLocation() const
{
    return MoveoutTrendWidget::selected_location(trend());
}

std::shared_ptr<ScreenCapper> MoveoutTrend_Azimuth_Widget::capper()
{
    return MoveoutTrendWidget::make_capper(m_capper, this, m_merge, QStringLiteral("TREND_AZIMUTH_"));
}

void MoveoutTrend_Azimuth_Widget::saveTrend()
{
    if (m_merge) saveMergeTrend(this, *m_merge);
}

// Returns a gather separate from the one passed in: the stream is run on a copy, and without a
// stream editor the copy itself comes back. Callers can therefore write trend values into the
// result while the input stays ready for the next run.
std::shared_ptr<Gather> MoveoutTrend_Azimuth_Widget::processed(const std::shared_ptr<Gather>& gather)
{
    if (m_streamEditor) return m_streamEditor->m_sequence->processGather(gather->copy());
    return gather->copy();
}

// ---- locations and gathers ----------------------------------------------------------------

void MoveoutTrend_Azimuth_Widget::handleMapLeftClick(double x, double y)
{
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    // A refused spacing stops the click before the trend is touched, so nothing is added, saved or
    // loaded.
    if (!t || !fieldsAccepted(m_leLocationSpacing)) return;
    const double r = acceptedNumber(m_leLocationSpacing);
    const std::shared_ptr<MoveoutTrend_Azimuth_Location> location = t->add(x, y, r);
    // The cache is cleared after the location is added and before anything is drawn, so that no
    // times worked out without the new location are used again.
    t->cache_clear();
    saveTrend();
    // The map is sent to the coordinates of the location that add returned, not to those of the
    // click, so that the gather loaded belongs to the location which will receive the picks. This
    // has to come before currentGather is read below.
    m_map->leftClick(location->m_x, location->m_y);
    m_map->reloadOverlays(true);
    take_map_gather(m_map->currentGather());
}

void MoveoutTrend_Azimuth_Widget::take_map_gather(const std::shared_ptr<Gather>& gather)
{
    // A null gather becomes an empty one, so the code below needs no null test. The object passed
    // in is kept, not copied: the distances written here, and the sort below, change it for
    // whoever else holds it.
    m_mapGather = gather ? gather : std::make_shared<Gather>();
    MoveoutTrendWidget::fill_distances(m_mapGather);
    const int32_t n = m_mapGather->traceCount();
    // Large gathers are thinned for the trend plot. The step is a whole-number division: 3000
    // traces give a step of 2, and so do 4499, while 4500 give 3. The limit of 3000 also
    // guarantees that the step is at least 2. The cross-plot and the gather selection still get
    // the full m_mapGather.
    if (n < 3000) {
        m_workingGather = m_mapGather->copy();
    } else {
        // Sorted by distance first, so that the traces kept are spread over the whole range of
        // distances instead of following the order in which the gather was loaded.
        m_mapGather->sortHeader("Trace", "Distance", true);
        m_workingGather = m_mapGather->subset_Every(n / 1500);
    }
    m_groupPlot->mooz();
    // The selection has to hold the new traces before handleStream runs, because that calls
    // reloadGroupGather, which asks the selection for its grouped gather.
    m_groupWidget->setTraceTable(m_mapGather);
    // The gather selection is brought to the front once per window. Later map clicks leave the tab
    // the user has chosen.
    if (m_firstClick) {
        m_definitionTabs->setCurrentIndex(1);
        m_firstClick = false;
    }
    handleStream();
    reloadCrossplot();
}

void MoveoutTrend_Azimuth_Widget::handleStream()
{
    if (m_workingGather) {
        // The processed gather is kept apart from the one with moveout. A new pick or a changed
        // interpolation option then needs only applyMoveout and does not run the stream over the
        // working gather again.
        m_processedGather = processed(m_workingGather);
        if (m_streamEditor) m_streamEditor->showRunTime();
    } else {
        m_processedGather = std::make_shared<Gather>();
    }
    reloadGroupGather();
    applyMoveout();
}

void MoveoutTrend_Azimuth_Widget::reloadGroupGather()
{
    m_groupPlot->clearPlot();
    // Both gathers are dropped before the checks below. If there is no grouped gather or no
    // current location, the click and move handlers then find a null pointer and do nothing,
    // instead of working on traces that are no longer shown.
    m_groupedGather.reset();
    m_processedGroupedGather.reset();
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    if (t) t->options_load();
    m_groupedGather = m_groupWidget->groupedGather();
    if (!m_groupedGather || !currentLocation()) {
        m_groupPlot->mooz();
        return;
    }
    // The grouped gather takes the same path as the main one, first the stream and then the trend,
    // so both plots show times after the same steps. The order of the two calls must stay as it is
    // for them to agree.
    m_processedGroupedGather = processed(m_groupedGather);
    t->gather_populate(m_processedGroupedGather);
    MoveoutTrendWidget::fill_distances(m_processedGroupedGather);
    auto wiggles = std::make_shared<PR_Wiggles>();
    if (m_displayWidget) m_displayWidget->applyToDisplay(wiggles);
    wiggles->setGather(m_processedGroupedGather);
    wiggles->m_picksOnly = !m_hasSeismic;
    wiggles->m_axisMode = 0;
    const std::string table = m_groupWidget->groupTable();
    if (table == "Station") m_processedGroupedGather->sortHeader("Station", "PointNumber", true);
    if (table == "Shot") m_processedGroupedGather->sortHeader("Shot", "PointNumber", true);
    wiggles->m_minSpacing = 2;
    wiggles->m_individualScaling = true;
    m_pickDisplay->applyToWiggles("Trace", wiggles, true,
                                  m_streamEditor ? m_streamEditor->sharedPickNames() : std::set<std::string>{});
    m_groupPlot->addRenderable(wiggles, 0);
    m_groupPlot->addRenderable(std::make_shared<PR_AxisLines>(true, false, 2.0f, QColor(144, 144, 144)), 1000);
    m_groupPlot->addRenderable(std::make_shared<PR_LineSegment>(-1000.0, 0.0, 30000.0, 0.0, QColor(0, 0, 255), 3.0f),
                               0);
    m_groupPlot->setScaleMethod_2();
    m_groupPlot->mooz();
    // The handlers are attached only on this path, once a gather and a location exist for a pick
    // to go to.
    m_groupPlot->addUIH(m_groupClick);
    m_groupPlot->addUIH(m_groupMove);
    // The map's spider shows the gather drawn in the group plot. handleJustPainted repaints the
    // map when that plot has been painted, which brings the new spider onto the screen.
    m_spider->m_gather = m_processedGroupedGather;
}

void MoveoutTrend_Azimuth_Widget::applyMoveout()
{
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    if (m_processedGather && t) {
        // handleOptions only writes text into the trend's option store. This call comes before
        // gather_populate so that the options are loaded when the times for the gather are worked
        // out.
        t->options_load();
        // Starts from a fresh copy of the processed gather each time. Populating the previous
        // result again would put the new trend on top of a gather that already carries the old
        // one.
        m_moveoutGather = m_processedGather->copy();
        t->gather_populate(m_moveoutGather);
    } else {
        m_moveoutGather = std::make_shared<Gather>();
    }
    reloadPlot();
}

void MoveoutTrend_Azimuth_Widget::handleSlider(int) { applyMoveout(); }

void MoveoutTrend_Azimuth_Widget::handleBottomTabs(int)
{
    std::cout << "MoveoutTrend_Azimuth_Widget::handleBottomTabs" << std::endl;
    reloadPlot();
}

// ---- drawing --------------------------------------------------------------------------------

void MoveoutTrend_Azimuth_Widget::reloadPlot()
{
    if (m_trendPlot->m_cursorTrack) m_trendPlot->m_cursorTrack->m_pen = QPen(QColor(255, 0, 255), 2);
    m_trendPlot->clearPlot();
    // With four traces or fewer, or with no gather at all, the plot is left cleared. This return
    // also skips the reload of the group plot at the end of the method.
    if (!m_moveoutGather || m_moveoutGather->traceCount() <= 4) {
        m_trendPlot->mooz();
        return;
    }
    // Clamped to between 5 and 1000 rather than refused. A radius of 100 shades the times from
    // -100 to 100, and a typed 2000 shades -1000 to 1000. The band is centred on zero because that
    // is where an arrival that fits the trend lies after moveout.
    const double r = Tools_Qt::readDoubleClamped(m_leValidRadius, 100.0, 5.0, 1000.0);
    auto band = std::make_shared<PR_Rectangle>();
    band->setRect(-2000.0, -r, 60000.0, r);
    m_trendPlot->addRenderable(band, 0);
    m_wiggles->setGather(m_moveoutGather);
    if (!MoveoutTrendWidget::trend_distances(m_moveoutGather) && !m_reportedDistance) {
        // Drawn all the same; said once per window.
        VELMORA_REPORT("WTF");
        m_reportedDistance = true;
    }
    m_pickDisplay->applyToWiggles("Trace", m_wiggles, true,
                                  m_streamEditor ? m_streamEditor->sharedPickNames() : std::set<std::string>{});
    if (m_displayWidget) m_displayWidget->applyToDisplay(m_wiggles);
    m_wiggles->m_picksOnly = !m_hasSeismic;
    // Traces are placed along the axis by their Distance header here, while the group plot uses
    // mode 0 and its own sort order. The table and column below belong to this mode.
    m_wiggles->m_axisMode = 1;
    m_wiggles->m_axisTable = "Trace";
    m_wiggles->m_axisColumn = "Distance";
    m_wiggles->m_minSpacing = 2;
    m_wiggles->m_individualScaling = true;
    m_trendPlot->addRenderable(m_wiggles, 0);
    m_trendPlot->addOverlay(std::make_shared<PR_AxisLines>(true, false, 2.0f, QColor(144, 144, 144)), 1000);
    m_trendPlot->addRenderable(std::make_shared<PR_LineSegment>(-1000.0, 0.0, 30000.0, 0.0, QColor(0, 0, 255), 3.0f),
                               0);
    m_trendPlot->setScaleMethod_2();
    m_trendPlot->mooz();
    // The pick and display options signal this slot alone, yet they apply to the group plot as
    // well, so that plot is rebuilt from here. reloadGroupGather must not call back into this
    // method, or the two would never end.
    reloadGroupGather();
}

void MoveoutTrend_Azimuth_Widget::reloadCrossplot()
{
    if (m_crossPlot->m_cursorTrack) m_crossPlot->m_cursorTrack->m_pen = QPen(QColor(0, 0, 255), 1);
    m_crossPlot->m_plot->clearRenderables();
    m_crossPlot->clearRenderables();
    // The picks are drawn only while there is a current location. They get the full map gather,
    // not the thinned working one, so no trace is left out of the cross-plot.
    if (currentLocation()) {
        m_picks->m_gather = m_mapGather;
        m_crossPlot->addRenderable(m_picks, 0);
    }
    m_crossPlot->setScaleMethod_1();
    m_crossPlot->mooz();
}

// ---- picking --------------------------------------------------------------------------------

void MoveoutTrend_Azimuth_Widget::handleLeftClick_Group(UIH* sender)
{
    auto* h = qobject_cast<MouseClickUIH*>(sender);
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    const std::shared_ptr<MoveoutTrend_Azimuth_Location> location = currentLocation();
    Gather* g = m_processedGroupedGather.get();
    if (!h || !t || !g || g->traceCount() == 0 || !location) return;
    t->cache_clear();
    const int32_t distance = g->headerIndexAdd("Trace", "Distance", 6);
    const int32_t azimuth = g->headerIndexAdd("Trace", "Azimuth", 6);
    const int32_t shift = g->headerIndex("Trace", "Trend_Time");
    std::shared_ptr<Trace> picked;
    double best = 10000000.0;
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        const std::shared_ptr<Trace> trace = g->getTrace(i, false);
        if (!trace) continue;
        // The nearest trace is found in screen columns. A click at column 412 between traces at
        // 408 and 415 is 4 and 3 columns away and takes the one at 415. On a tie the earlier trace
        // stays, since only a smaller distance replaces it.
        const double d = std::fabs(static_cast<double>(trace->m_screenColumn) - h->ScreenX);
        if (d < best) {
            best = d;
            picked = trace;
        }
    }
    if (!picked) return;
    const double d = picked->getHeader(distance);
    const double a = picked->getHeader(azimuth);
    // Without a Trend_Time header the shift counts as zero, and the clicked time is stored as it
    // stands.
    const double s = shift >= 0 ? picked->getHeader(shift) : 0.0;
    // Written as a negated comparison so that a distance which is not a number is turned away
    // along with those below 1. Both spacings must be accepted before the location is changed.
    if (!(d >= 1.0) || !fieldsAccepted(m_leDistanceSpacing) || !fieldsAccepted(m_leAzimuthSpacing)) return;
    // The click is read on a plot with the trend applied, so the trace's trend time is added back.
    // A click at 12 on a trace with a Trend_Time of 850 stores 862. Storing 12 would make the pick
    // relative to a trend that the pick itself changes.
    const double time = h->WorldY + s;
    const double dd = acceptedNumber(m_leDistanceSpacing);
    const double da = radians(acceptedNumber(m_leAzimuthSpacing));
    // The old picks are removed before the new one is added. The other way round, the new pick
    // would lie at the centre of the window being cleared. The azimuth spacing is in radians like
    // the header value: 10 degrees become about 0.1745.
    location->remove(d, a, dd, da);
    location->entry_add(d, a, time);
    saveTrend();
    // This ends in reloadGroupGather when there are enough traces, which replaces
    // m_processedGroupedGather. The raw pointer g must not be used after this call; the distance,
    // azimuth and time were copied out before it.
    applyMoveout();
    reloadCrossplot();
    m_map->reloadPlot();
}

void MoveoutTrend_Azimuth_Widget::handleMouseMove_Group(UIH* sender)
{
    auto* h = qobject_cast<MouseMoveUIH*>(sender);
    Gather* g = m_processedGroupedGather.get();
    if (!h || !g || g->traceCount() == 0) return;
    // cursorInfo has to succeed first: it sets the cursor record from which the trace index is
    // read on the next line.
    if (!g->cursorInfo(h->WorldX)) return;
    const auto trace = g->getTrace(static_cast<int32_t>(g->m_cursor.m_traceIndex), false);
    if (!trace) return;
    const double offset = trace->getHeader(g->headerIndexAdd("Trace", "Offset", 6));
    const double azimuth = trace->getHeader(g->headerIndexAdd("Trace", "Azimuth", 6));
    m_trendPlot->setTrackCursorXY(offset, h->WorldY);
    m_crossPlot->setTrackCursorXY(offset, azimuth);
}

// Which plot was painted does not matter. The map draws the spider from the grouped gather, so it
// is asked to repaint after either of the two plots.
void MoveoutTrend_Azimuth_Widget::handleJustPainted(Painter_CompositeWidget*) { m_map->m_plot->update(); }

// ---- options and deletions ------------------------------------------------------------------

void MoveoutTrend_Azimuth_Widget::handleOptions()
{
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    if (!t) return;
    // All five fields are tested before the first is stored, so one refused value leaves the
    // trend's options as they were. The texts are stored as typed, which is the form the
    // constructor puts back into the fields.
    for (QLineEdit* field :
         {m_leOffsetScalar, m_leOffsetMinWeight, m_leAzimuthScalar, m_leAzimuthMinWeight, m_leAzimuthOffsetCutoff})
        if (!fieldsAccepted(field)) return;
    if (!t->m_options) t->m_options = std::make_shared<DataStore>();
    DataStore& o = *t->m_options;
    o.value_set("OffsetScalar", m_leOffsetScalar->text().toStdString());
    o.value_set("AzimuthScalar", m_leAzimuthScalar->text().toStdString());
    o.value_set("OffsetMinWeight", m_leOffsetMinWeight->text().toStdString());
    o.value_set("AzimuthMinWeight", m_leAzimuthMinWeight->text().toStdString());
    o.value_set("AzimuthOffsetCutoff", m_leAzimuthOffsetCutoff->text().toStdString());
    saveTrend();
    applyMoveout();
}

void MoveoutTrend_Azimuth_Widget::deleteAll()
{
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    m_mapGather.reset();
    m_processedGather.reset();
    m_moveoutGather.reset();
    if (t) {
        t->m_locations.clear();
        // The selection is dropped together with the list. A location still selected but no longer
        // in the list would accept picks that are not saved with the trend.
        t->m_selected.reset();
        saveTrend();
        t->cache_clear();
    }
    reloadPlot();
    reloadCrossplot();
    m_map->reloadOverlays(true);
}

void MoveoutTrend_Azimuth_Widget::deleteAllPicksatCurrentLocation()
{
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    const std::shared_ptr<MoveoutTrend_Azimuth_Location> location = currentLocation();
    if (!t || !location) return;
    // Only the picks go; the location stays in the trend and stays selected, so new picks can be
    // made at once. It is clear_empty that removes locations.
    location->m_entries.clear();
    saveTrend();
    // Must come before applyMoveout, which would otherwise be able to use times worked out from
    // the deleted picks.
    t->cache_clear();
    applyMoveout();
    reloadCrossplot();
}

void MoveoutTrend_Azimuth_Widget::clear_empty()
{
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    if (!t) return;
    t->clear_empty();
    // A current location that left the trend would take picks that are
    // never saved: it is dropped, and the next map click chooses again.
    if (t->m_selected && std::find(t->m_locations.begin(), t->m_locations.end(), t->m_selected) == t->m_locations.end()) {
        t->m_selected.reset();
        t->cache_clear();
        reloadGroupGather();
        reloadCrossplot();
    }
    // Saved and redrawn even when the current location survived, since other locations may have
    // been removed.
    saveTrend();
    m_map->reloadOverlays(true);
}

// ---- the map tabs ---------------------------------------------------------------------------

template <class F>
void MoveoutTrend_Azimuth_Widget::drawTrendMap(Painter_CompositeWidget* plot, double c, F value)
{
    // Samples value over the survey extent into a grid and shows it as a coloured map. Both the
    // inner plot and the composite are emptied first, so an extent or cell size the grid rejects
    // leaves a blank plot and not the previous map.
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
    Interpolator_Geometry grid(c, m_rangeX, m_rangeY);
    if (!grid.valid()) {
        plot->mooz();
        return;
    }
    const double h = c / 2.0;
    for (double x = m_rangeX->min + h; x < m_rangeX->max - h; x += c) {
        double y = m_rangeY->min + h;
        // The loop below runs its body before it tests, so this check is needed in front of it. A
        // column gets samples only if the extent is higher than one cell: with a cell of 1000, an
        // extent 900 high gives none.
        if (!(y < m_rangeY->max - h)) continue;
        do {
            y += h;
            grid.add(x, y, static_cast<float>(value(x, y)), 1.0f);
        } while (y < m_rangeY->max - h);
    }
    auto pr = std::make_shared<PR_SimpleGrid>();
    pr->setValues(grid.compute(5, false));
    // Origin, cell size and counts are taken from the grid object and not from the extents or c,
    // so that each computed value is drawn in the cell it was computed for.
    pr->m_x0 = grid.MinX;
    pr->m_y0 = grid.MinY;
    pr->m_dx = pr->m_dy = grid.m_binSize;
    pr->m_ni = grid.nx();
    pr->m_nj = grid.ny();
    pr->m_drawAll = true;
    plot->setColorBarTitle(QStringLiteral("Time"));
    plot->addRenderable(pr, 0);
    plot->setScaleMethod_0();
    plot->mooz();
}

void MoveoutTrend_Azimuth_Widget::reloadDiffPlot()
{
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    if (!t) return;
    const double c = Tools_Qt::readDoubleClamped(m_leDiffGridSize, 500.0, 100.0, 5000.0);
    const double a1 = radians(Tools_Qt::readDoubleClamped(m_leDiffAzimuth1, 0.0, -360.0, 360.0));
    const double offset = Tools_Qt::readDoubleClamped(m_leDiffOffset, 5000.0, 0.0, 25000.0);
    const double a2 = radians(Tools_Qt::readDoubleClamped(m_leDiffAzimuth2, 0.0, -360.0, 360.0));
    // The first azimuth's time minus the second's, at the same offset: 640 against 600 gives 40,
    // so positive values mean a later time along azimuth 1. Equal azimuths give zero everywhere.
    // drawTrendMap calls the lambda before it returns, so capturing by reference holds.
    drawTrendMap(m_diffPlot, c, [&](double x, double y) {
        return t->time_estimate(x, y, offset, a1, true) - t->time_estimate(x, y, offset, a2, true);
    });
}

void MoveoutTrend_Azimuth_Widget::reloadMapPlots()
{
    const std::shared_ptr<MoveoutTrend_Azimuth> t = trend();
    if (!t) return;
    // One cell size is read for all four maps, so they can be compared cell by cell. Offset and
    // azimuth are read per entry and clamped, an offset of 30000 for example to 25000.
    const double c = Tools_Qt::readDoubleClamped(m_leMapGridSize, 500.0, 100.0, 5000.0);
    for (MoveoutTrend_Azimuth_Widget_Entry* entry : m_entries) {
        const double offset = Tools_Qt::readDoubleClamped(entry->m_leOffset, 5000.0, 0.0, 25000.0);
        const double a = radians(Tools_Qt::readDoubleClamped(entry->m_leAzimuth, 0.0, -360.0, 360.0));
        drawTrendMap(entry->m_plot, c, [&](double x, double y) { return t->time_estimate(x, y, offset, a, true); });
    }
}

}  // namespace Tarnwick
