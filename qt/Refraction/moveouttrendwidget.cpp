/*
 * Builds the window in which moveout trends are picked for a merge: a map to choose locations,
 * distance plots to pick offset and time pairs, and a 1D inversion of the selected location. A
 * gather passes through four stages held in members: input, display, processed and reduced.
 * handle_input_gather(), handleStream(), applyMoveout() and reloadPlot() each call the next, so a
 * change enters the chain at the first stage it affects and runs to the end. Edits go straight
 * into the trend object held by the merge and are saved at once, while a timer stores the display
 * and group options. The helpers that receive plots, map or merge as arguments work on those
 * instead of this window's members.
 */
#include "qt/Refraction/moveouttrendwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/tracetablemodification.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_moveouttrend.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/moveouttrend_shared.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/helpbutton.h"
#include "qt/Shared/offsetpolygonrows.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Refraction/moveouttrendwidget";

}  // namespace

// The panes are built left, middle, right, and many widgets are connected to slots as they are
// made. Until m_constructing is cleared in the last statement, reloadPlot() and load_interp()
// return at once, so a signal sent during the set-up cannot reach plots that do not exist yet. New
// widgets belong before the moveoutTrend_start() call if the stored options or the map steps need
// them.
MoveoutTrendWidget::MoveoutTrendWidget(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_merge(merge)
{
    setObjectName(QStringLiteral("MoveoutTrendWidget"));
    // A trend the merge already holds is kept, since the window edits that object in place.
    // Loading again would replace it and lose sight of changes held by other users of the same
    // merge.
    if (m_merge && !m_merge->m_moveoutTrend) m_merge->moveoutTrend_load();
    // Without a merge the window falls back to feet. The unit only picks the starting values of
    // the two spacing fields below; the numbers themselves are not converted anywhere in this
    // window.
    const bool feet = !m_merge || m_merge->dataStore()->value_get("Units", "Feet") == "Feet";

    m_wiggles = std::make_shared<PR_Wiggles>();
    // Creates the layers and handlers that later steps hand out: m_mapKeys and m_locations go to
    // the map in moveoutTrend_start(), m_plotClick and m_plotKeys to the main plot on each redraw.
    moveoutTrend_makeLayers(*this);
    m_groupMove = std::make_shared<MouseMoveUIH>();
    m_groupClick = std::make_shared<MouseClickUIH>();
    connect(m_groupMove.get(), &UIH::userEvent, this, &MoveoutTrendWidget::handleMouseMove_Group);
    connect(m_groupClick.get(), &UIH::userEvent, this, &MoveoutTrendWidget::handleLeftClick_Group);

    // ---- left pane: option tabs above the map ----
    auto* left = new QSplitter(Qt::Vertical);
    m_tabs = new QTabWidget;
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    add_capture_row(options, this, [this] { return capper(); }, QStringLiteral("moveout.mkv"));
    GridLayoutGroupBox* common = options->addGridLayoutGroupBox(QStringLiteral("Common options"), 0);
    m_leLocationSpacing = common->addLabeledLineEdit(QStringLiteral("Minimum location spacing on map (ft/m)"),
                                                     feet ? QStringLiteral("5000") : QStringLiteral("2000"), 0);
    m_lePickSpacing = common->addLabeledLineEdit(QStringLiteral("Minimum pick offset spacing (ft/m)"),
                                                 feet ? QStringLiteral("500") : QStringLiteral("400"), 1);
    options->addSpacing(10);
    m_radioNone = options->addRadioButton(QStringLiteral("Do not apply moveout"), 0, this, SLOT(applyMoveout()));
    // The checked button decides what applyMoveout() does to the gather, and also how a click is
    // turned back into a full time in handleLeftClick(). The window starts with the gather
    // unreduced.
    m_radioNone->setChecked(true);
    m_radioLinear =
        options->addRadioButton(QStringLiteral("Apply linear moveout (defined below)"), 0, this, SLOT(applyMoveout()));
    m_radioTrend = options->addRadioButton(QStringLiteral("Apply picked moveout trend"), 0, this, SLOT(applyMoveout()));
    m_slider = new SliderParameter_Double(QStringLiteral("Linear moveout velocity"), 8000, 1, 22000);
    options->addWidget(m_slider, 0);
    connect(m_slider, &SliderParameter_Double::valueChanged, this, &MoveoutTrendWidget::handleLmoWidget);
    BoxLayoutWidget* csv = options->addHBoxLayoutWidget(0, 0, 3);
    csv->addPushButton(QStringLiteral("Import Cardovane CSV format"), 0, this, SLOT(cardovane_csv_import()));
    csv->addPushButton(QStringLiteral("Export Cardovane CSV format"), 0, this, SLOT(cardovane_csv_export()));
    csv->addStretch(10);
    options->addStretch(10);
    label_setText_red(options->addColorLabel(QString(), 0), QStringLiteral("Use the 'D' key to delete picks and locations"));
    Tools_Qt::adjustFontSize(options, -1, true);
    m_tabs->addTab(options, QStringLiteral("Options"));

    const QString order = QString::fromStdString(m_merge ? m_merge->gather_order() : std::string("Shot"));
    m_daf = new DigitalArrayFormingWidget(order);
    connect(m_daf, SIGNAL(changed()), this, SLOT(handle_daf()));
    m_tabs->addTab(m_daf, QStringLiteral("DGF"));

    auto* kill = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    label_setText_red(kill->addColorLabel(QString(), 0),
                      QStringLiteral("Pick acceptance halo drawn if \"Apply picked moveout trend\" is selected"));
    GridLayoutGroupBox* killBox = kill->addGridLayoutGroupBox(QStringLiteral("Kill bad pick options"), 0);
    m_chkHalo = killBox->addCheckBox(QStringLiteral("Draw pick acceptance halo"), 0, 1, this, SLOT(reloadPlot()));
    m_leHalo = killBox->addLabeledLineEdit(QStringLiteral("Valid pick radius, millisec"), QStringLiteral("100"), 1, this,
                                           SLOT(reloadPlot()));
    killBox->addPushButton(QStringLiteral("Kill bad picks"), 2, 1, this, SLOT(killPicks()));
    // What the trend stores and the pick kill starts with: used as typed,
    // or refused on the field; the halo drawing takes its radius clamped.
    checkNumberOnAccept(m_leLocationSpacing, QStringLiteral("Minimum location spacing on map (ft/m)"), 100.0, 100000.0);
    checkNumberOnAccept(m_lePickSpacing, QStringLiteral("Minimum pick offset spacing (ft/m)"), 10.0, 20000.0);
    checkNumberOnAccept(m_leHalo, QStringLiteral("Valid pick radius, millisec"), 5.0, 1000.0);
    kill->addStretch(10);
    Tools_Qt::adjustFontSize(kill, -1, true);
    m_tabs->addTab(kill, QStringLiteral("Pick kill"));

    m_displayWidget = new GatherDisplayWidget(false, order);
    connect(m_displayWidget, SIGNAL(changed()), this, SLOT(reloadPlot()));
    m_tabs->addTab(m_displayWidget, QStringLiteral("Display"));
    // Without a merge there are no pick columns to offer, so the widget gets an empty list.
    m_pickDisplay =
        new PickDisplayWidget(m_merge ? m_merge->pick_column_names() : std::vector<std::string>{}, true, false);
    m_pickDisplay->turnAllOff();
    connect(m_pickDisplay, SIGNAL(changed()), this, SLOT(reloadPlot()));
    m_tabs->addTab(m_pickDisplay, QStringLiteral("Pick display"));
    m_streamEditor = new StreamEditorWidget;
    // The editor gets the merge before it opens the stored stream. The connection to
    // handleStream() follows after both, so that opening the stream does not start a processing
    // run.
    m_streamEditor->m_sharedData->setMerge(m_merge);
    if (m_merge) m_streamEditor->openPath(m_merge->path_streamFile("Trend"));
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &MoveoutTrendWidget::handleStream);
    m_tabs->addTab(m_streamEditor, QStringLiteral("Process"));
    left->addWidget(m_tabs);

    m_map = new RefractionMapWidget(m_merge, nullptr, true, order.toStdString());
    m_map->setGreyColorScale();
    m_map->m_forwardClicks = true;
    m_map->setLoadGatherOnClick(true, m_merge && m_merge->has_seismic());
    m_map->m_dafWidget = m_daf;
    // Clicks come to handleMapLeftClick(), which checks the spacing field first and then calls the
    // map's own leftClick().
    connect(m_map, &RefractionMapWidget::leftClickSignal, this, &MoveoutTrendWidget::handleMapLeftClick);
    left->addWidget(m_map);

    // ---- middle pane: the plots ----
    m_middleTabs = new QTabWidget;
    auto* seismic = new QSplitter(Qt::Vertical);
    m_plot = distance_plot(1401, QStringLiteral("Time"));
    // After the main plot has painted, handleJustPainted() gives its distance range to the
    // velocity and delay plots, which keeps the three aligned while the user zooms or scrolls.
    connect(m_plot, &Painter_CompositeWidget::justPainted, this, &MoveoutTrendWidget::handleJustPainted);
    seismic->addWidget(m_plot);
    m_bottomTabs = new QTabWidget;
    m_bottomTabs->setMinimumHeight(300);
    auto* steps = new QSplitter(Qt::Vertical);
    m_velocityPlot = distance_plot(1402, QStringLiteral("Velocity"));
    m_delayPlot = distance_plot(1403, QStringLiteral("Delay time"));
    steps->addWidget(m_velocityPlot);
    steps->addWidget(m_delayPlot);
    m_bottomTabs->addTab(steps, QStringLiteral("Velocity / delay time display"));
    auto* group = new QSplitter(Qt::Horizontal);
    m_groupWidget = new GatherGroupingWidget();
    connect(m_groupWidget, SIGNAL(changed()), this, SLOT(reloadGroupGather()));
    group->addWidget(m_groupWidget);
    m_groupPlot = new Painter_CompositeWidget(nullptr, false, false, 1404, 4);
    connect(m_groupPlot, &Painter_CompositeWidget::justPainted, this, &MoveoutTrendWidget::handleJustPainted);
    m_groupHeader1 = new GatherPlot_HeaderWidget(60);
    m_groupHeader2 = new GatherPlot_HeaderWidget(60);
    m_groupPlot->addHeaderWidget(m_groupHeader1);
    m_groupPlot->addHeaderWidget(m_groupHeader2);
    group->addWidget(m_groupPlot);
    // This is tab index 1, which reloadPlot() tests to decide whether the main plot shows the
    // tracking cursor. Inserting a tab before it means changing that test too.
    m_bottomTabs->addTab(group, QStringLiteral("View gather group"));
    connect(m_bottomTabs, &QTabWidget::currentChanged, this, &MoveoutTrendWidget::handleBottomTabs);
    seismic->addWidget(m_bottomTabs);
    seismic->setStretchFactor(0, 10);
    seismic->setStretchFactor(1, 10);
    m_middleTabs->addTab(seismic, QStringLiteral("Seismic"));

    auto* interp = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = interp->addHBoxLayoutWidget(0, 0, 3);
    row->addPushButton(QStringLiteral("Reload interpolation"), 0, this, SLOT(load_interp()));
    row->addSpacing(30);
    row->addLabel(QStringLiteral("Grid size (ft/m)"), 0);
    m_leGridSize = row->addLineEdit(QStringLiteral("200"), 0, this, SLOT(load_interp()));
    row->addSpacing(30);
    row->addLabel(QStringLiteral("Offset (ft/m)"), 0);
    m_leMapOffset = row->addLineEdit(QStringLiteral("2000"), 0, this, SLOT(load_interp()));
    row->addStretch(10);
    m_interpPlot = new Painter_CompositeWidget(nullptr, true, false, 1405, 4);
    interp->addWidget(m_interpPlot, 10);
    m_middleTabs->addTab(interp, QStringLiteral("Map interpolation"));

    // ---- right pane: the inversion ----
    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* inversion = right->addGridLayoutWidget(0, 0, 3);
    m_chkInversion = inversion->addCheckBox(QStringLiteral("Compute 1D inversion"), 0, 1, this, SLOT(reloadPlot()));
    m_leMaxDepth =
        inversion->addLabeledLineEdit(QStringLiteral("Maximum depth"), QStringLiteral("4000"), 1, this, SLOT(reloadPlot()));
    m_leNodeSpacing =
        inversion->addLabeledLineEdit(QStringLiteral("Node spacing"), QStringLiteral("60"), 2, this, SLOT(reloadPlot()));
    m_inversionPlot = new Painter_CompositeWidget(nullptr, false, false, 1406, 4);
    right->addWidget(m_inversionPlot, 10);

    addWidget(left);
    addWidget(m_middleTabs);
    addWidget(right);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);

    // Reads the stored options into m_displayWidget and m_groupWidget and adds overlays to m_map,
    // so all three must exist by now. It also starts the 2 s timer that saves the options.
    moveoutTrend_start(*this, std::make_shared<PR_GatherSpider>());
    // A change of the trend announced by the merge, for example from another window on it, redraws
    // this one.
    if (m_merge)
        connect(m_merge.get(), &Program_Merge::signal_trend_modified, this, &MoveoutTrendWidget::handle_trend_modified);
    m_constructing = false;
}

MoveoutTrendWidget::~MoveoutTrendWidget() = default;

// Gives null for a missing merge as well as for a merge whose trend is not loaded, so callers need
// one test for both.
std::shared_ptr<MoveoutTrendData> MoveoutTrendWidget::merge_trend(const std::shared_ptr<Program_Merge>& merge)
{
    return merge ? merge->m_moveoutTrend : nullptr;
}

// Without a merge the path is a default RootPath. options_import_from_storage() tests valid()
// before it reads or writes anything there.
RootPath MoveoutTrendWidget::options_path(const std::shared_ptr<Program_Merge>& merge, const char* file)
{
    return merge ? merge->path("PickerGuiOptions").child(file) : RootPath();
}

std::shared_ptr<MoveoutTrendData> MoveoutTrendWidget::trend() const { return merge_trend(m_merge); }

// Can be null, with no trend or nothing selected, and every user in this window tests for that.
// The location belongs to the trend, so changes made through the pointer are changes to the trend
// itself.
std::shared_ptr<MoveoutTrendData_Location> MoveoutTrendWidget::currentLocation() const
{
    return selected_location(trend());
}

RootPath MoveoutTrendWidget::optionsPath() const { return options_path(m_merge, "MoveoutTrendWidget.store"); }

std::shared_ptr<ScreenCapper> MoveoutTrendWidget::capper()
{
    return make_capper(m_capper, this, m_merge, QStringLiteral("TREND_"));
}

// The edit handlers call this right after their change, so a pick does not wait for the timer. The
// timer stores only the display and group options, not the trend.
void MoveoutTrendWidget::saveTrend()
{
    if (m_merge) saveMergeTrend(this, *m_merge);
}

// ---- locations and gathers ----------------------------------------------------------------

void MoveoutTrendWidget::handleMapLeftClick(double x, double y)
{
    // The spacing is checked before the map is touched, so a refused field leaves the map
    // selection and the trend as they were.
    if (!trend() || !fieldsAccepted(m_leLocationSpacing)) return;
    const double spacing = acceptedNumber(m_leLocationSpacing);
    m_map->leftClick(x, y);
    // The location is added where the map settled, at m_selectedX and m_selectedY, and not at the
    // raw click position. leftClick() therefore has to run first; before it, these two still hold
    // the previous selection.
    trend()->add(m_map->m_selectedX, m_map->m_selectedY, spacing, true);
    saveTrend();
    m_map->reloadOverlays(true);
    m_inputGather = m_map->currentGather();
    handle_input_gather();
}

// Only the D key acts. It removes the location nearest to the pointer, then loads the gather of
// the location that is selected after the removal, if there is one.
void MoveoutTrendWidget::handleMapKeyClick(UIH* sender)
{
    auto* h = qobject_cast<KeyClickUIH*>(sender);
    if (!h || h->Key != Qt::Key_D || !trend()) return;
    m_inputGather.reset();
    m_inputGather = remove_location(m_map, m_merge, h->WorldX, h->WorldY);
    if (m_inputGather) handle_input_gather();
}

// Start of the chain for a new gather. It fills the distances, makes a display gather of bounded
// size, prepares the input traces for grouping and then runs the processing stream.
void MoveoutTrendWidget::handle_input_gather()
{
    if (!m_inputGather) return;
    fill_distances(m_inputGather);
    Gather& input = *m_inputGather;
    const int32_t count = input.traceCount();
    // Below 3000 traces everything is shown. From there on a step thins the gather: 3000 traces
    // give 3000 / 1500 = 2, and 10000 give 6 by integer division.
    if (count < 3000) {
        m_displayGather = input.copy();
    } else {
        // Sorting by distance first spreads the thinning evenly along the distance axis; in
        // another order whole distance ranges could drop out. The sort reorders the input gather
        // itself, not a copy.
        input.sortHeader("Trace", "Distance", true);
        m_displayGather = input.subset_Every(count / 1500);
    }
    // This works on the input gather, whose traces the group widget receives next, so it has to
    // finish before setTraceTable(). The loop covers the full count, not the thinned one.
    for (int32_t i = 0; i < count; ++i) {
        const auto trace = input.getTrace(i, false);
        if (!trace) continue;
        // The stored samples are normalised, then the working ones rebuilt.
        if (trace->m_samples) trace->m_samples->rms(false);
        trace->prepareSamples();
    }
    m_groupWidget->setTraceTable(m_inputGather);
    handleStream();
}

// The array forming settings act when the map loads a gather, so a change means loading the gather
// again and running the whole chain from the start.
void MoveoutTrendWidget::handle_daf()
{
    m_map->reloadGather(false);
    m_inputGather = m_map->currentGather();
    handle_input_gather();
}

// Runs the processing stream, and again whenever the stream is edited. Moveout changes enter
// later, at applyMoveout(), and so do not pay for another run.
void MoveoutTrendWidget::handleStream()
{
    if (m_displayGather) {
        // The stream gets a copy, so the next edit starts again from the unprocessed display
        // gather instead of stacking on the last result.
        m_processedGather = m_streamEditor->m_sequence->processGather(m_displayGather->copy());
        m_streamEditor->showRunTime();
    } else {
        // An empty gather instead of null lets the next steps run normally; clear_distance_plots()
        // then finds too few traces and leaves the plots blank.
        m_processedGather = std::make_shared<Gather>();
    }
    applyMoveout();
}

void MoveoutTrendWidget::applyMoveout()
{
    if (m_processedGather) {
        // Each change of mode or velocity starts from a fresh copy of the processed gather.
        // Reducing m_reducedGather in place would add the new moveout to the old one.
        m_reducedGather = m_processedGather->copy();
        const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
        if (m_radioTrend->isChecked() && location) {
            // With the azimuth part switched off and its values at zero, the reduction depends on
            // offset alone. That matches handleLeftClick(), which adds back trend_time() of the
            // distance and nothing else.
            location->m_applyAzimuth = false;
            location->m_azimuth = 0.0;
            location->m_magnitude = 0.0;
            location->gather_apply(m_reducedGather);
        }
        // The velocity is a divisor in the time shift, so it is held at 0.5 or more.
        // handleLeftClick() and add_selected() receive the same floor; a different one would put
        // picks and traces out of step.
        if (m_radioLinear->isChecked())
            Tools_Gather::apply_linear_moveout(m_reducedGather, std::max(m_slider->value(), 0.5));
    } else {
        m_reducedGather = std::make_shared<Gather>();
    }
    reloadPlot();
}

void MoveoutTrendWidget::handleSlider(int) { applyMoveout(); }

void MoveoutTrendWidget::handleLmoWidget(QWidget*) { applyMoveout(); }

void MoveoutTrendWidget::handle_trend_modified() { reloadPlot(); }

void MoveoutTrendWidget::handleBottomTabs(int)
{
    std::cout << "MoveoutTrendWidget::handleBottomTabs" << std::endl;
    // A full redraw is needed because reloadPlot() sets m_showCursor from the tab that is now
    // open.
    reloadPlot();
}

// ---- drawing --------------------------------------------------------------------------------

void MoveoutTrendWidget::reloadPlot()
{
    if (m_constructing) return;
    // Runs first for two reasons: it refills m_inversionCurve, which is drawn further down, and it
    // must update the inversion plot even when the gather is too small and the function returns
    // early.
    compute_inversion();
    m_plot->m_showCursor = m_bottomTabs->currentIndex() == 1;
    // With four traces or fewer the plots have been cleared and painted blank, and there is
    // nothing more to add.
    if (!clear_distance_plots(m_map, m_plot, m_velocityPlot, m_delayPlot, m_reducedGather)) return;
    // Only with the trend removed does a good pick lie near time zero, so a band around zero has a
    // meaning in that mode alone. A radius of 100 shades times from -100 to 100 ms.
    if (m_radioTrend->isChecked() && m_chkHalo->isChecked())
        add_halo(m_plot, previewNumber(m_leHalo, 100.0), QColor(133, 133, 255));
    m_wiggles->setGather(m_reducedGather);
    // The call stands first in the condition because it also fills the Distance column that places
    // the traces below. With the flag first, short-circuiting would skip that work on every redraw
    // after the report.
    if (!trend_distances(m_reducedGather) && !m_reportedDistance) {
        // A gather without distances is drawn all the same; said once per window.
        VELMORA_REPORT("WTF");
        m_reportedDistance = true;
    }
    m_pickDisplay->applyToWiggles("Trace", m_wiggles, true, m_streamEditor->sharedPickNames());
    m_displayWidget->applyToDisplay(m_wiggles);
    // Traces are placed by their Distance value, so the horizontal axis is a true distance and a
    // click's WorldX can be used directly as the offset of a pair.
    m_wiggles->m_axisMode = 1;
    m_wiggles->m_axisTable = "Trace";
    m_wiggles->m_axisColumn = "Distance";
    m_plot->addRenderable(m_wiggles, 0);
    m_plot->addOverlay(m_wiggles, 0);
    // The moveout mode and velocity go along so that the stored pairs are drawn with the same
    // reduction as the traces under them.
    add_selected(m_plot, m_velocityPlot, m_delayPlot, m_selectedTime, m_selectedVelocity, m_selectedDelay,
                 m_radioLinear->isChecked(), m_radioTrend->isChecked(), std::max(m_slider->value(), 0.5));
    // No moveout is taken off the modelled curve, so it fits the traces only while they are
    // unreduced too. Fewer than five points are not drawn.
    if (m_radioNone->isChecked() && m_inversionCurve.size() >= 5) {
        auto curve = std::make_shared<PR_LineSegments>(m_inversionCurve, QColor(255, 0, 0, 128), 4.0f);
        m_plot->addOverlay(curve, 1000);
    }
    auto spider = std::make_shared<PR_GatherSpider>();
    spider->m_gather = m_reducedGather;
    // Puts back the map overlays and the click and key handlers that clear_distance_plots()
    // removed. Without this step the plot would show data but accept no picks.
    finish_distance_plots(m_map, spider, m_locations, m_plot, m_velocityPlot, m_delayPlot, m_plotClick, m_plotKeys);
    reloadGroupGather();
}

// Draws the traces of the chosen group with the trend taken off, whatever the radio buttons say.
// handleLeftClick_Group() counts on this when it adds the trend time back. Without traces or a
// selected location the plot stays empty.
void MoveoutTrendWidget::reloadGroupGather()
{
    m_groupPlot->clearPlot();
    m_groupGather = m_groupWidget->groupedGather();
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    if (!m_groupGather || m_groupGather->traceCount() == 0 || !location) {
        m_groupPlot->mooz();
        return;
    }
    location->m_applyAzimuth = false;
    location->gather_apply(m_groupGather);
    const QString table = QString::fromStdString(m_groupWidget->groupTable());
    // Traces grouped by station or shot are put in order of that table's point number; for other
    // tables they keep the order in which the group widget gives them.
    if (table == QStringLiteral("Station")) m_groupGather->sortHeader("Station", "PointNumber", true);
    if (table == QStringLiteral("Shot")) m_groupGather->sortHeader("Shot", "PointNumber", true);
    auto wiggles = std::make_shared<PR_Wiggles>();
    m_displayWidget->applyToDisplay(wiggles);
    wiggles->setGather(m_groupGather);
    wiggles->m_axisMode = 0;
    m_pickDisplay->applyToWiggles("Trace", wiggles, true, m_streamEditor->sharedPickNames());
    m_groupPlot->addRenderable(wiggles, 0);
    m_groupPlot->addRenderable(std::make_shared<PR_AxisLines>(true, false, 2.0f, QColor(144, 144, 144)), 1000);
    m_groupPlot->setScaleMethod_2();
    m_groupPlot->mooz();
    m_groupPlot->addUIH(m_groupClick);
    m_groupPlot->addUIH(m_groupMove);
    // Both header strips have to show the gather just drawn, so they are given the new one after
    // each regrouping.
    m_groupHeader1->m_gather = m_groupGather;
    m_groupHeader2->m_gather = m_groupGather;
}

// ---- picking --------------------------------------------------------------------------------

void MoveoutTrendWidget::addPair(double offset, double time)
{
    // Takes a full time, with any moveout already added back, as both click handlers do. A reduced
    // time would be stored as if it were the real one.
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    if (!location || !fieldsAccepted(m_lePickSpacing)) return;
    const double w = acceptedNumber(m_lePickSpacing);
    // Pairs close to the new offset are removed before the new one is added, so a second click at
    // nearly the same distance corrects the pick instead of leaving two competing ones.
    location->pick_remove_window(offset, w);
    location->pick_add(offset, time, w);
    saveTrend();
    // The trend has changed, so the gather must be reduced again from the processed copy, not
    // merely redrawn.
    applyMoveout();
}

void MoveoutTrendWidget::handleLeftClick(UIH* sender)
{
    auto* h = qobject_cast<MouseClickUIH*>(sender);
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    // A refused spacing leaves the pairs, and their scratch copy, as they were.
    if (!h || !m_reducedGather || !location || !fieldsAccepted(m_lePickSpacing)) return;
    const double x = h->WorldX;
    double t = h->WorldY;
    // In trend mode the click is a residual, and the trend time at that distance is added back.
    // With a trend of 850 ms and a click at -15 ms, the pair gets 835 ms. Without pairs there is
    // no trend time to add.
    if (!location->m_picks.empty() && m_radioTrend->isChecked()) t += location->trend_time(x);
    // Distance over velocity gives seconds, and the factor 1000 makes milliseconds. At distance
    // 4000 and velocity 8000 the shift is 500 ms, so a click at 20 ms is stored as 520 ms. The
    // buttons exclude each other, so at most one of the two corrections applies.
    if (m_radioLinear->isChecked()) t += x * 1000.0 / std::max(m_slider->value(), 0.5);
    // A scratch copy of the pairs before the click for other tools; the trend
    // itself is saved by `addPair` and tells its own failure.
    static_cast<void>(VelmoraFileSystem::instance().points_save(
        VelmoraAppData::instance().velmoraPath().path().child("moveout.csv"),
        location->m_picks));
    addPair(x, t);
}

void MoveoutTrendWidget::handleKeyClick(UIH* sender)
{
    auto* h = qobject_cast<KeyClickUIH*>(sender);
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    if (!h || h->Key != Qt::Key_D || !m_reducedGather || !location) return;
    // The nearest pair is found by distance alone; the height of the pointer in the plot plays no
    // part.
    location->pick_remove_nearest(h->WorldX);
    saveTrend();
    applyMoveout();
}

// The group plot has no distance axis, so the offset of the new pair comes from the header of the
// trace under the pointer, not from the pointer's own x position.
void MoveoutTrendWidget::handleLeftClick_Group(UIH* sender)
{
    auto* h = qobject_cast<MouseClickUIH*>(sender);
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    if (!h || !m_groupGather || m_groupGather->traceCount() == 0 || !location) return;
    // cursorInfo() finds the trace for the screen position and leaves it in m_cursor, so it must
    // succeed before m_traceIndex is read below.
    if (!m_groupGather->cursorInfo(h->ScreenX)) return;
    const int32_t slot = m_groupGather->headerIndex("Trace", "Distance");
    const auto trace = m_groupGather->getTrace(static_cast<int32_t>(m_groupGather->m_cursor.m_traceIndex), false);
    if (slot < 0 || !trace) return;
    const double d = trace->getHeader(slot);
    // Written as a negated comparison so that a NaN distance is turned away together with values
    // below 1.
    if (!(d >= 1.0)) return;
    // The group gather is always drawn with the trend removed, so the trend time is added without
    // asking which radio button is checked.
    double t = h->WorldY;
    if (!location->m_picks.empty()) t += location->trend_time(d);
    addPair(d, t);
}

// Follows the pointer over the group plot and moves the main plot's tracking cursor to the offset
// of the trace below it. The cursor shows only while the group tab is open, as set in
// reloadPlot().
void MoveoutTrendWidget::handleMouseMove_Group(UIH* sender)
{
    auto* h = qobject_cast<MouseMoveUIH*>(sender);
    if (!h || !m_groupGather || m_groupGather->traceCount() == 0) return;
    if (!m_groupGather->cursorInfo(h->ScreenX)) return;
    const int32_t slot = m_groupGather->headerIndex("Trace", "Offset");
    const auto trace = m_groupGather->getTrace(static_cast<int32_t>(m_groupGather->m_cursor.m_traceIndex), false);
    if (slot >= 0 && trace) m_plot->setTrackCursorXY(trace->getHeader(slot), h->WorldY);
}

void MoveoutTrendWidget::handleJustPainted(Painter_CompositeWidget*)
{
    m_map->m_plot->update();
    // The velocity and delay plots are not connected to justPainted in this window, so redrawing
    // them from here does not call this handler again.
    follow_distance(m_plot, m_velocityPlot, m_delayPlot);
}

// ---- inversion and map ----------------------------------------------------------------------

void MoveoutTrendWidget::compute_inversion()
{
    // The old curve is dropped along with the old drawing before any test, so when the inversion
    // is switched off or has no pairs, reloadPlot() finds an empty curve and draws none.
    m_inversionPlot->m_plot->clearRenderables();
    m_inversionPlot->clearRenderables();
    m_inversionCurve.clear();
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    if (!m_chkInversion->isChecked() || !location || location->m_picks.empty()) {
        m_inversionPlot->mooz();
        return;
    }
    const double depth = Tools_Qt::readDoubleClamped(m_leMaxDepth, 3000.0, 10.0, 10000.0);
    const double s = Tools_Qt::readDoubleClamped(m_leNodeSpacing, 40.0, 1.0, 500.0);
    // Offsets of at least 100 are assumed even if the pairs end earlier. The input range then goes
    // five nodes past that: a largest offset of 6000 with a spacing of 60 gives 6300.
    const double m = std::max(100.0, location->offset_max());
    location->m_maxInputOffset = 5.0 * s + m;
    location->m_nodeSpacing = s;
    // Five nodes are added beyond the requested depth. A depth of 4000 at a spacing of 60 gives 66
    // + 5 = 71 nodes, and the maximum depth becomes 71 * 60 = 4260. The clamp keeps the spacing at
    // 1 or more, so the division holds and the count stays at 10005 or less.
    location->m_nodeCount = static_cast<int32_t>(depth / s) + 5;
    location->m_maxDepth = location->m_nodeCount * s;
    location->compute_inversion();
    std::cout << "MoveoutTrendWidget::compute_inversion() " << location->Profile_Valid << " "
              << location->Profile_Error << std::endl;
    // Kept in a member because the main plot draws it later, in reloadPlot().
    m_inversionCurve = location->m_modelledPicks;
    if (location->m_profile && location->m_profile->length > 0) {
        auto line = std::make_shared<PR_Points>();
        line->m_symbols = false;
        line->m_pen = QPen(QColor(0, 0, 0), 3);
        // Extreme starting values make the first sample set both limits. They are used only inside
        // this block, where the profile has at least one sample.
        double vMin = 1e300, vMax = -1e300;
        for (uint64_t i = 0; i < location->m_profile->length; ++i) {
            const double v = location->m_profile->m_data[i];
            // Sample i lies at depth i times the node spacing, so the second sample at a spacing
            // of 60 is drawn at 60.
            line->addPoint(v, static_cast<double>(i) * s);
            vMin = std::min(vMin, v);
            vMax = std::max(vMax, v);
        }
        auto unreached = std::make_shared<PR_Rectangle>();
        // Shades the part of the profile below the deepest ray, where no ray tests the velocities.
        // The box spans the profile's own velocity range and ends 100 below the last node depth,
        // at 4360 in the example above.
        unreached->setRect(vMin, location->m_deepestRayDepth, vMax, location->m_nodeCount * s + 100.0);
        unreached->m_brush = QBrush(QColor(255, 255, 100, 200));
        m_inversionPlot->addRenderable(unreached, 1000);
        m_inversionPlot->addRenderable(line, 1000);
    }
    m_inversionPlot->setHorizontalAxisTitle(QStringLiteral("Velocity"));
    m_inversionPlot->setVerticalAxisTitle(QStringLiteral("Depth"));
    m_inversionPlot->setScaleMethod_2();
    m_inversionPlot->addOverlay(std::make_shared<PR_AxisLines>(true, true, 1.0f, QColor(0, 0, 0)), 1000);
    m_inversionPlot->mooz();
}

void MoveoutTrendWidget::load_interp()
{
    // Runs from the button and the two fields next to it. reloadPlot() does not call it, so
    // gridding the whole survey area does not slow down each pick.
    if (m_constructing || !m_merge || !trend()) return;
    load_trend_map(m_interpPlot, m_merge, trend(), Tools_Qt::readDoubleClamped(m_leGridSize, 500.0, 20.0, 2000.0),
                   Tools_Qt::readDoubleClamped(m_leMapOffset, 500.0, 10.0, 40000.0), false, true, m_locations);
}

// Grids the trend over the survey area for one offset o, with square cells of size c, as velocity
// or as time. The geometry bounds of the merge set the extent, not the spread of the trend
// locations. It uses merge and trend without a test, so the caller checks both.
void MoveoutTrendWidget::load_trend_map(Painter_CompositeWidget* plot, const std::shared_ptr<Program_Merge>& merge,
                                        const std::shared_ptr<MoveoutTrendData>& trend, double c, double o,
                                        bool velocity, bool label,
                                        const std::shared_ptr<PR_MoveoutTrendLocations>& locations)
{
    const std::shared_ptr<Bounds> x = merge->geometry_bounds("Easting");
    const std::shared_ptr<Bounds> y = merge->geometry_bounds("Northing");
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
    // The plot is already cleared here, so without valid bounds it is painted blank and no old map
    // remains.
    if (!x || !y || !x->valid || !y->valid) {
        plot->mooz();
        return;
    }
    const std::shared_ptr<Array_Float_2D> grid = velocity
                                                     ? trend->map_velocity(o, x->min, x->max, y->min, y->max, c)
                                                     : trend->map_trend_time(o, x->min, x->max, y->min, y->max, c);
    if (label) {
        plot->m_showTopLabel = true;
        if (plot->m_topLabel)
            plot->m_topLabel->setText(QStringLiteral("<font color=blue>Moveout time at offset = ") +
                                      QString::number(o, 'g', 6) + QStringLiteral("</font>"));
    }
    // The image starts at the same minimum corner and uses the same cell size as the grid request
    // above. Changing one without the other would shift or stretch the map against the locations
    // drawn over it.
    plot->addRenderable(std::make_shared<PR_Array2D>(grid, x->min, y->min, c, c), 1000);
    plot->addOverlay(locations, 1000);
    plot->setScaleMethod_0();
    plot->mooz();
}

void MoveoutTrendWidget::deleteAll()
{
    // The gathers are dropped first, so reloadPlot() finds no reduced gather and leaves the
    // distance plots blank. The emptied trend is saved before the redraw.
    m_inputGather.reset();
    m_processedGather.reset();
    m_reducedGather.reset();
    if (trend()) trend()->clear();
    saveTrend();
    reloadPlot();
    m_map->reloadOverlays(true);
}

void MoveoutTrendWidget::test_inversion()
{
    if (trend()) trend()->compute_inversion(2000.0, 100);
}

void MoveoutTrendWidget::reloadPlot_Picks() { plot_picks(m_plot, m_reducedGather); }

// Adds the picks to whatever the plot shows already; nothing is cleared first.
void MoveoutTrendWidget::plot_picks(Painter_CompositeWidget* plot, const std::shared_ptr<Gather>& gather)
{
    if (!gather) return;
    auto cross = std::make_shared<PR_HeaderCrossplot>();
    cross->m_gather = gather;
    cross->m_xTable = "Trace";
    cross->m_xColumn = "Offset";
    cross->m_xMin = 0.0;
    cross->m_yTable = "Trace";
    cross->m_yColumn = "Pick_User";
    cross->m_yMin = -4000.0;
    cross->m_pointColor = QColor(0, 0, 0);
    plot->addRenderable(cross, 0);
    plot->mooz();
}

void MoveoutTrendWidget::add_capture_row(BoxLayoutWidget* options, QWidget* owner,
                                         const std::function<std::shared_ptr<ScreenCapper>()>& capper,
                                         const QString& helpFile)
{
    BoxLayoutWidget* top = options->addHBoxLayoutWidget(0, 0, 3);
    QToolButton* clip = top->addToolButton(QIcon(QStringLiteral(":Images/Camera.png")),
                                           QStringLiteral("Screen capture - just copy to clipboard"), 0);
    QToolButton* save = top->addToolButton(QIcon(QStringLiteral(":Images/66.png")),
                                           QStringLiteral("Screen capture - save to disk and copy to clipboard"), 0);
    // The lambdas hold their own copy of the function, because the parameter is a reference that
    // may be gone by the time of a click. The capture object is then fetched at the click itself.
    QObject::connect(clip, &QToolButton::clicked, owner, [capper] { capper()->screenshot_justclip(); });
    QObject::connect(save, &QToolButton::clicked, owner, [capper] { capper()->screenshot(); });
    top->addStretch(10);
    top->addHelpButton(0, QStringLiteral("Help"), helpFile);
    // The slot is looked up by name on the owner at run time, so whichever widget is passed must
    // have a slot called deleteAll(); the compiler does not check this.
    top->addPushButton(QStringLiteral("Delete all locations"), 0, owner, SLOT(deleteAll()));
}

// The first call creates the object in the caller's own pointer and sets its folder and image
// name. Later calls return it unchanged and ignore the other arguments.
std::shared_ptr<ScreenCapper> MoveoutTrendWidget::make_capper(std::shared_ptr<ScreenCapper>& capper,
                                                              QWidget* owner,
                                                              const std::shared_ptr<Program_Merge>& merge,
                                                              const QString& imageName)
{
    if (!capper) {
        capper = std::make_shared<ScreenCapper>(owner);
        if (merge) capper->OutputDirectory = merge->path("ScreenCaps");
        capper->ImageName = imageName;
    }
    return capper;
}

// Makes each usable trace carry a distance no shorter than its offset. A second run changes
// nothing, so it can be called both when a gather arrives and on every redraw.
void MoveoutTrendWidget::fill_distances(const std::shared_ptr<Gather>& gather)
{
    if (!gather || gather->traceCount() == 0 || !gather->headerExists("Trace", "Offset")) return;
    const int32_t offset = gather->headerIndex("Trace", "Offset");
    const int32_t distance = gather->headerIndexAdd("Trace", "Distance", 6);
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        if (!trace) continue;
        const double o = trace->getHeader(offset);
        // Negative, NaN and infinite offsets are passed over, and such a trace keeps the distance
        // it has.
        if (!(o >= 0.0) || !std::isfinite(o)) continue;
        // A distance is never shorter than the offset it includes (a new
        // column reads 0).
        const double d = trace->getHeader(distance);
        // The 0.01 allows for rounding. For an offset of 1200, a distance of 0 becomes 1200, while
        // 1250 and 1199.995 stay. The negated comparison also replaces a NaN distance.
        if (!(d >= o - 0.01) || !std::isfinite(d)) trace->setHeader(distance, o);
    }
}

bool MoveoutTrendWidget::trend_distances(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return false;
    // Offsets are computed before the distances, which are filled from them. The result says
    // whether the column exists afterwards, not whether every trace has a good value.
    Tools_Gather::computeOffsetAndAzimuth_all(gather, false);
    fill_distances(gather);
    return gather->headerExists("Trace", "Distance");
}

// The plot is made without a parent; the splitter it is added to takes ownership.
Painter_CompositeWidget* MoveoutTrendWidget::distance_plot(int id, const QString& title)
{
    auto* plot = new Painter_CompositeWidget(nullptr, false, false, id, 4);
    plot->setVerticalAxisTitle(title);
    plot->setHorizontalAxisTitle(QStringLiteral("Distance"));
    return plot;
}

// Returns the gather of the location selected after the removal, or null if none is. The map also
// serves as the parent widget for the save.
std::shared_ptr<Gather> MoveoutTrendWidget::remove_location(RefractionMapWidget* map,
                                                            const std::shared_ptr<Program_Merge>& merge, double x,
                                                            double y)
{
    const std::shared_ptr<MoveoutTrendData> trend = merge ? merge->m_moveoutTrend : nullptr;
    if (!trend) return nullptr;
    std::shared_ptr<Gather> gather;
    trend->location_remove_nearest(x, y);
    // The removal is stored before the next gather is loaded, so it is written whether or not a
    // location remains selected.
    saveMergeTrend(map, *merge);
    if (const std::shared_ptr<MoveoutTrendData_Location> current = trend->m_selected) {
        map->leftClick(current->m_x, current->m_y);
        gather = map->currentGather();
    }
    map->reloadOverlays(true);
    return gather;
}

void MoveoutTrendWidget::follow_distance(Painter_CompositeWidget* plot, Painter_CompositeWidget* velocity,
                                         Painter_CompositeWidget* delay)
{
    const double x0 = plot->m_viewport2D->viewXMin();
    // The upper limit is kept at least 0.0001 above the lower one, so an empty or reversed view
    // does not lock the other plots to a range without width.
    const double x1 = std::max(plot->m_viewport2D->viewXMax(), x0 + 0.0001);
    for (Painter_CompositeWidget* p : {velocity, delay}) {
        p->m_viewport2D->lockX(x0, x1);
        p->mooz();
    }
}

// First half of a redraw, with finish_distance_plots() as the second. On false the emptied plots
// have been painted and the caller stops; on true they are not painted yet, and the caller must
// add its layers and finish.
bool MoveoutTrendWidget::clear_distance_plots(RefractionMapWidget* map, Painter_CompositeWidget* plot,
                                              Painter_CompositeWidget* velocityPlot,
                                              Painter_CompositeWidget* delayPlot,
                                              const std::shared_ptr<Gather>& gather)
{
    if (plot->m_cursorTrack) plot->m_cursorTrack->m_pen = QPen(QColor(255, 0, 255), 2);
    map->m_extraOverlays.clear();
    for (Painter_CompositeWidget* p : {plot, velocityPlot, delayPlot}) {
        p->m_plot->clearRenderables();
        p->clearRenderables();
    }
    // This takes the pick handlers off as well, so a plot left blank for want of traces accepts no
    // clicks or keys.
    plot->resetUIHs();
    if (!gather || gather->traceCount() <= 4) {
        for (Painter_CompositeWidget* p : {plot, velocityPlot, delayPlot}) p->mooz();
        return false;
    }
    return true;
}

void MoveoutTrendWidget::add_halo(Painter_CompositeWidget* plot, double r, const QColor& color)
{
    auto halo = std::make_shared<PR_Rectangle>();
    // The band is centred on time zero and has a fixed distance span that does not depend on the
    // gather.
    halo->setRect(-2000.0, -r, 60000.0, r);
    halo->m_brush = QBrush(color);
    plot->addRenderable(halo, 0);
}

void MoveoutTrendWidget::add_selected(Painter_CompositeWidget* plot, Painter_CompositeWidget* velocityPlot,
                                      Painter_CompositeWidget* delayPlot,
                                      const std::shared_ptr<PR_MoveoutTrendSelectedLocation>& time,
                                      const std::shared_ptr<PR_MoveoutTrendSelectedLocation>& velocity,
                                      const std::shared_ptr<PR_MoveoutTrendSelectedLocation>& delay,
                                      bool reducedTime, bool zeroTimePicks, double reductionVelocity)
{
    // Only the time layer is told about the moveout mode. It is one object used for every redraw,
    // so all three values are set each time and none is left over from the last mode.
    time->m_reducedTime = reducedTime;
    time->m_zeroTimePicks = zeroTimePicks;
    time->m_reductionVelocity = reductionVelocity;
    plot->addRenderable(time, 0);
    plot->addOverlay(time, 0);
    velocityPlot->addRenderable(velocity, 0);
    delayPlot->addRenderable(delay, 0);
    plot->addOverlay(std::make_shared<PR_AxisLines>(true, false, 2.0f, QColor(144, 144, 144)), 1000);
    plot->addRenderable(std::make_shared<PR_LineSegment>(-1000.0, 0.0, 30000.0, 0.0, QColor(0, 0, 255), 3.0f), 0);
    velocityPlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    delayPlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
}

// Call this once all layers are in place: the scaling and painting of the main plot come after the
// layers have been added, and the handlers are attached to the finished plot.
void MoveoutTrendWidget::finish_distance_plots(RefractionMapWidget* map, const std::shared_ptr<PR_GatherSpider>& spider,
                                               const std::shared_ptr<PR_MoveoutTrendLocations>& locations,
                                               Painter_CompositeWidget* plot, Painter_CompositeWidget* velocityPlot,
                                               Painter_CompositeWidget* delayPlot,
                                               const std::shared_ptr<MouseClickUIH>& click,
                                               const std::shared_ptr<KeyClickUIH>& keys)
{
    map->addExtraOverlay(spider);
    map->addExtraOverlay(locations);
    map->reloadOverlays(true);
    plot->setScaleMethod_2();
    plot->mooz();
    plot->addUIH(click);
    plot->addUIH(keys);
    velocityPlot->mooz();
    delayPlot->mooz();
}

// The result is not null: a missing file gives an empty store. Callers can ask it for subtrees
// without a test.
std::shared_ptr<DataStore> MoveoutTrendWidget::options_read(const RootPath& at)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A file that cannot be read counts as missing.
    std::shared_ptr<DataStore> read = fs.file_exists(at) ? fs.dataStore_read(at) : nullptr;
    return read ? read : std::make_shared<DataStore>();
}

// ---- trend file exchange and pick kill --------------------------------------------------------

void MoveoutTrendWidget::cardovane_csv_export() { csv_export(this, trend()); }

void MoveoutTrendWidget::cardovane_csv_import()
{
    const std::shared_ptr<MoveoutTrendData_Location> first = csv_import(this, trend());
    // The first imported location is treated like a map click, which selects it, saves the trend
    // and loads its gather.
    if (first) handleMapLeftClick(first->m_x, first->m_y);
}

void MoveoutTrendWidget::killPicks()
{
    if (fieldsAccepted(m_leHalo)) kill_picks(this, m_merge, acceptedNumber(m_leHalo));
}

void MoveoutTrendWidget::csv_export(QWidget* parent, const std::shared_ptr<MoveoutTrendData>& trend)
{
    if (!trend || trend->m_list.empty()) return;
    const QString name = Tools_Path::getSaveFileName(parent, QStringLiteral("CSV file name"), QStringLiteral("csv"));
    // A name of two characters or fewer, as after a cancelled dialog, counts as no file chosen.
    if (name.size() <= 2) return;
    const RootPath file = VelmoraAppData::root_path_of(name.toStdString());
    saveLanded(parent, QStringLiteral("Trend not exported"), QStringLiteral("trend"), file, trend->write_csv(file));
}

std::shared_ptr<MoveoutTrendData_Location> MoveoutTrendWidget::csv_import(QWidget* parent,
                                                                           const std::shared_ptr<MoveoutTrendData>& trend)
{
    if (!trend) return nullptr;
    const QString name = Tools_Path::getOpenFileName(parent, QStringLiteral("CSV file name"), QStringLiteral("csv"));
    if (name.size() <= 2) return nullptr;
    // A file refused leaves the merge's trend as it was, so that no later
    // save of the trend can store a part of the file over it.
    if (!csv_read(parent, trend, VelmoraAppData::root_path_of(name.toStdString()),
                  QStringLiteral("the trend is unchanged.")))
        return nullptr;
    // front() needs a list that is not empty, so csv_read() must report success only when at least
    // one location came in.
    return trend->m_list.front();
}

bool MoveoutTrendWidget::csv_read(QWidget* parent, const std::shared_ptr<MoveoutTrendData>& trend,
                                  const RootPath& path, const QString& consequence)
{
    // An empty text after a failed read means the file gave no location, while a filled one names
    // the reading error. The message is worded accordingly and ends with the consequence given by
    // the caller.
    std::string failure;
    if (trend->read_csv(path, &failure)) return true;
    AskUser::instance().critical(parent, QStringLiteral("Cannot import trend"),
                                 (failure.empty() ? QStringLiteral("No trend location was read from ") +
                                                        QString::fromStdString(path.text())
                                                  : QStringLiteral("Cannot read ") + QString::fromStdString(failure)) +
                                     QStringLiteral(";\n") + consequence);
    return false;
}

// Collects the settings in a dialog and starts a separate job that does the killing. The halo is
// the largest allowed distance of a pick from the trend, in milliseconds.
void MoveoutTrendWidget::kill_picks(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, double halo)
{
    const std::shared_ptr<MoveoutTrendData> trend = merge ? merge->m_moveoutTrend : nullptr;
    if (!merge || !trend) return;
    // Locations without pairs are no trend: the job would judge every pick
    // against the no-value.
    if (trend->location_count() == 0) {
        AskUser::instance().message(parent, QStringLiteral(" "), QStringLiteral("Must define at least one location"));
        return;
    }
    auto* form = new GridLayoutWidget(3, 3);
    ComboStringList* pick = form->addLabeledComboStringList(QStringLiteral("Kill this version"), 0);
    pick->setStrings(Tools_Qt::toStringList(merge->pick_column_names()));
    pick->selectText(QStringLiteral("Pick_User"));
    // The offset rows start at grid row 1 and the polygon rows at row 4, below the pick list in
    // row 0. If the offset part grows beyond three rows, the second number has to move.
    OffsetRangeWidget_Grid offsets(*form, 1, TraceTableModification::declaredOptions());
    PolygonActionWidget_Grid polygons(*form, 4);
    const std::shared_ptr<Polygon> polygon = merge->polygon();
    polygons.setEnabled(merge->polygon_valid());
    WidgetDialog dialog(parent, QStringLiteral("Kill bad picks"), form);
    dialog.exec();
    // Nothing has been written or started up to here, so closing the dialog without accepting has
    // no effect.
    if (!dialog.m_accepted) return;
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", merge->mergeName());
    record->value_set("VelmoraPath", merge->projectPath());
    record->moveoutTrend_set("Trend", trend);
    polygons.save(record);
    offsets.save(record);
    // The limits are set on a subtree of the job record and so must be in place before the record
    // is launched.
    std::shared_ptr<DataStore> kill = record->tree_get("PickKillUsingTrend");
    kill->value_set("Pick", pick->currentText().toStdString());
    kill->value_set_double("MaxError", halo);
    record->value_set("ClassName", "TraceTableModification");
    // On success the job has only been started. The picks change later, outside this window, which
    // is why the message speaks of a running job and nothing is redrawn.
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    AskUser::instance().message(parent, QStringLiteral(" "), QStringLiteral("Pick kill running in batch"));
}

// ---- options ----------------------------------------------------------------------------------

void MoveoutTrendWidget::options_import_from_storage()
{
    const RootPath path = optionsPath();
    // Without a merge m_options stays null, so each timer tick comes back here and ends at this
    // line.
    if (!path.valid()) return;
    m_options = options_read(path);
    m_displayWidget->loadOptionsFromStore(m_options->tree_get("m_displayWidget"));
    m_groupWidget->loadOptionsFromStore(m_options->tree_get("m_groupWidget"));
    // The record is written back right after reading, so that a file exists from the first start
    // even when none was there.
    saveOptionRecord(m_optionSave, this, path, m_options);
}

void MoveoutTrendWidget::options_save_to_storage()
{
    // Options not read yet are loaded rather than saved; saving first would write the widgets'
    // starting values over the stored ones.
    if (!m_options) {
        options_import_from_storage();
        return;
    }
    // Each widget writes into its own subtree, under the name the import reads it from, so the two
    // functions must use the same names. Other entries in the record are left as they were read.
    m_displayWidget->saveOptionsToStore(m_options->tree_get("m_displayWidget"));
    m_groupWidget->saveOptionsToStore(m_options->tree_get("m_groupWidget"));
    saveOptionRecord(m_optionSave, this, optionsPath(), m_options);
}

void MoveoutTrendWidget::handleTimer() { options_save_to_storage(); }

}  // namespace Tarnwick
