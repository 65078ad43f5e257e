/*
 * Shows one stack as a map and as the inline and crossline sections through a map location, and
 * imports stacks and volumes from SEG-Y. Choosing a stack opens it, refills the volume lists and
 * rebuilds the map. From there a map event stores a location, loadGathers reads the raw sections,
 * processInputGathers runs the flow on copies and attaches background colors, and
 * handleReloadMainIC draws the result. Later stages can be rerun alone, so a flow edit needs no
 * new read and a display change no new processing. Slots that do this work return early while
 * m_building is set.
 */
#include "qt/Stack/stackwidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d_disk.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/bigstack.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <utility>

namespace Tarnwick {

namespace {

// Gives both section painters the same settings. The attribute name has to equal the array name
// that attachBackground sets on the traces, or the painter would find no background to color with.
std::shared_ptr<PR_Wiggles> makeSectionWiggles()
{
    auto w = std::make_shared<PR_Wiggles>();
    w->m_overlap = 1.8f;
    w->m_individualScaling = true;
    w->m_attributeName = "background";
    return w;
}

}  // namespace

// Gives each trace of gather an extra array, "background", taken from the background trace in the
// same bin, or zeros where the background has none. Both gathers must be non-null. Sorting once
// and searching per trace avoids comparing each trace with the whole background.
void StackWidget::attachBackground(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Gather>& background)
{
    // The background's bins as one sorted array of (inline, crossline) keys,
    // searched for every section trace; a repeated bin keeps its last trace.
    using Bin = std::pair<int64_t, std::shared_ptr<Array_Float_1D>>;
    // The inline fills the upper 32 bits and the crossline the lower 32, so keys sort by inline
    // first: inline 2, crossline 5 gives 2 * 4294967296 + 5 = 8589934597. The cast through
    // uint32_t keeps a negative crossline from spreading its sign bits over the inline.
    const auto key = [](int32_t inlineNumber, int32_t crossline) {
        return (int64_t(inlineNumber) << 32) | int64_t(uint32_t(crossline));
    };
    // The header positions are looked up separately for the two gathers, because their trace
    // tables need not have the same column order.
    const int32_t bi = GatherDictionary::findIndex(background, "Trace", "Inline", 1);
    const int32_t bj = GatherDictionary::findIndex(background, "Trace", "Crossline", 1);
    std::vector<Bin> bins;
    const int32_t nb = background->traceCount();
    bins.reserve(size_t(nb));
    for (int32_t k = 0; k < nb; ++k) {
        const std::shared_ptr<Trace> t = background->getTrace(k, false);
        bins.emplace_back(key(t->getHeaderInt(bi), t->getHeaderInt(bj)), t->getSamples());
    }
    // The sort has to be stable: equal keys then stay in trace order, which is what makes the last
    // of them the last trace.
    std::stable_sort(bins.begin(), bins.end(), [](const Bin& a, const Bin& b) { return a.first < b.first; });
    const int32_t gi = GatherDictionary::findIndex(gather, "Trace", "Inline", 1);
    const int32_t gj = GatherDictionary::findIndex(gather, "Trace", "Crossline", 1);
    std::shared_ptr<Array_Float_1D> zeros;
    for (int32_t k = 0; k < gather->traceCount(); ++k) {
        const std::shared_ptr<Trace> t = gather->getTrace(k, false);
        const int64_t wanted = key(t->getHeaderInt(gi), t->getHeaderInt(gj));
        // The last of equal keys: the one a map filled in trace order keeps.
        auto found = std::upper_bound(bins.begin(), bins.end(), wanted,
                                      [](int64_t v, const Bin& b) { return v < b.first; });
        // upper_bound gives the first entry beyond the wanted key, so the candidate is the one
        // before it. With keys 5, 5, 8 and wanted 5 it points at 8, and the step back lands on the
        // second 5. The test against begin() covers an empty list and a key smaller than the
        // first.
        if (found != bins.begin() && (--found)->first == wanted) {
            t->setArray("background", found->second);
            continue;
        }
        // Made when the first trace without a partner turns up and then used again for later ones.
        // Its length comes from that first trace, 0 if it has no samples, so the traces are taken
        // to be equally long.
        if (!zeros) {
            const std::shared_ptr<Array_Float_1D> samples = t->getSamples();
            zeros = std::make_shared<Array_Float_1D>(samples ? samples->length : 0);
        }
        t->setArray("background", zeros);
    }
}

// The painters and event handlers are made before the panes and kept for the life of the widget.
// Their signals are connected once here, while the reload methods add the same objects to the
// plots again after each clear.
StackWidget::StackWidget() : QSplitter(Qt::Horizontal)
{
    setObjectName("StackWidget");
    m_inlineWiggles = makeSectionWiggles();
    m_crosslineWiggles = makeSectionWiggles();
    m_inlineSpider = std::make_shared<PR_GatherSpider>();
    m_crosslineSpider = std::make_shared<PR_GatherSpider>();
    m_mapClickUIH = std::make_shared<MouseClickUIH>();
    m_mapMoveUIH = std::make_shared<MouseMoveUIH>();
    m_inlineMoveUIH = std::make_shared<MouseMoveUIH>();
    m_crosslineMoveUIH = std::make_shared<MouseMoveUIH>();
    m_inlineKeyUIH = std::make_shared<KeyClickUIH>();
    m_crosslineKeyUIH = std::make_shared<KeyClickUIH>();
    connect(m_mapClickUIH.get(), &UIH::userEvent, this, &StackWidget::handleMapUIH_MouseClick);
    connect(m_mapMoveUIH.get(), &UIH::userEvent, this, &StackWidget::handleMapUIH_MouseMove);
    connect(m_inlineMoveUIH.get(), &UIH::userEvent, this, &StackWidget::handleInlineUIH_MouseMove);
    connect(m_crosslineMoveUIH.get(), &UIH::userEvent, this, &StackWidget::handleCrosslineUIH_MouseMove);
    connect(m_inlineKeyUIH.get(), &UIH::userEvent, this, &StackWidget::handleInlineUIH_KeyClick);
    connect(m_crosslineKeyUIH.get(), &UIH::userEvent, this, &StackWidget::handleCrosslineUIH_KeyClick);

    addWidget(buildLeftPane());
    addWidget(buildMiddlePane());
    addWidget(buildRightPane());
    // The indices follow the addWidget order above: the middle pane with the sections takes the
    // extra width and the side panes keep theirs.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);

    // Slots fired while the panes were being built returned early, since widgets they use might
    // not have existed yet. From here on they work, so the stack list is filled first and then the
    // selected stack is opened from it.
    m_building = false;
    handleReloadComboStack();
    handleComboStack();
}

StackWidget::~StackWidget() = default;

// ---- layout -----------------------------------------------------------------------------------

QWidget* StackWidget::buildLeftPane()
{
    auto* left = new QSplitter(Qt::Vertical);
    m_leftTabs = new QTabWidget;
    m_leftTabs->addTab(buildStackPanel(), QIcon(":Images/stack.png"), "Stack");
    m_leftTabs->addTab(buildHorizonPanel(), QIcon(":Images/24x24_blkwht_semblance_horizon.png"), "Horizon");
    m_streamEditor = new StreamEditorWidget();
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &StackWidget::handleStreamEditor);
    m_leftTabs->addTab(m_streamEditor, QIcon(":Images/61.png"), "Flow");
    m_displayWidget = new GatherDisplayWidget(false, "CMP", "Trace", "Offset", "Station", "LineNumber", "Station",
                                              "PointNumber");
    connect(m_displayWidget, &GatherDisplayWidget::changed, this, &StackWidget::handleReloadMainIC);
    m_leftTabs->addTab(m_displayWidget, QIcon(":Images/Wiggles.png"), "");
    m_history = new QListWidget;
    m_leftTabs->addTab(m_history, QIcon(":Images/Report.png"), "History");
    left->addWidget(m_leftTabs);

    auto* map = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    map->setMinimumHeight(300);
    BoxLayoutWidget* labels = map->addHBoxLayoutWidget(0, 3, 3);
    m_moveLabel = labels->addColorLabel("", 5, Qt::AlignCenter);
    m_clickLabel = labels->addColorLabel("", 5, Qt::AlignCenter);
    m_mapPlot = new Painter_CompositeWidget(nullptr, true, false, 3, 4);
    map->addWidget(m_mapPlot, 10);
    Tools_Qt::adjustFontSize(map, -1, true);
    left->addWidget(map);
    return left;
}

// Builds the page that chooses the stack, its volumes and the way the map drives the sections. The
// tracking, volume and background controls share the slot loadGathers, so a change to one of them
// reads the sections again at the stored location.
QWidget* StackWidget::buildStackPanel()
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = page->addGridLayoutWidget(0, 0, 0);
    if (auto* g = qobject_cast<QGridLayout*>(grid->layout())) {
        g->setColumnStretch(0, 0);
        g->setColumnStretch(1, 30);
        g->setColumnStretch(2, 0);
    }
    // The path offered first; the folder is made with the first stack
    // imported into it (until then the list is empty).
    const std::string stacks = VelmoraAppData::instance().velmoraPath().path().child("Stacks").text();
    m_path = new FileSelectorWidget_Grid(grid, 0, "Path", false);
    m_path->setParent(grid);
    // The text is set before valueChanged is connected, so this first value does not start a
    // reload; the constructor does that once the panes are complete.
    m_path->m_lePath->setText(QString::fromStdString(stacks));
    connect(m_path, &FileSelectorWidget_Grid::valueChanged, this, &StackWidget::handleReloadComboStack);
    m_comboStack = grid->addLabeledComboStringList("Stack", 1, this, SLOT(handleComboStack()));
    grid->addToolButton(QIcon(":Images/66.png"), "Reload", 1, 2, this, SLOT(handleReloadComboStack()));
    grid->addPushButton("Create new stack - Import SEGY", 2, 1, this, SLOT(create_new_stack()));
    grid->addLabel(" ", 3, 1);
    grid->addPushButton("Import supplemental data from SEGY file", 4, 1, this, SLOT(import_supplemental()));
    grid->addLabel(" ", 5, 1);
    grid->addLabel("Inline/crossline display options", 6, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The button order matters: loadGathers and the two map handlers compare the index, 0 for
    // click and 1 for move.
    m_tracking = grid->addLabeledRadioBox("Basemap tracking", {"Map click", "Map move"}, 7, this, SLOT(loadGathers()));
    if (!m_tracking->m_buttons.empty()) m_tracking->m_buttons[0]->setChecked(true);
    m_comboVolume = grid->addLabeledComboStringList("Seismic volume", 8, this, SLOT(loadGathers()));
    m_backgroundCheck = grid->addCheckBox("Background color", 9, 1, this, SLOT(loadGathers()));
    m_backgroundCheck->setChecked(false);
    m_comboBackground = grid->addLabeledComboStringList("Background color", 10, this, SLOT(loadGathers()));
    page->addStretch(10);
    Tools_Qt::adjustFontSize(page, -1, true);
    return page;
}

QWidget* StackWidget::buildHorizonPanel()
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = page->addGridLayoutWidget(0, 3, 3);
    m_activeHorizon = grid->addLabeledComboStringList("Active horizon", 0, this, SLOT(handleActiveHorizon()));
    m_pickEvent = grid->addLabeledComboBox("Pick event", 1);
    // The items go in before the signal is connected, because the first item added to an empty
    // combo box changes its current index.
    m_pickEvent->addItems({"Peak", "Trough", "PlusToMinus", "MinusToPlus"});
    connect(m_pickEvent, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &StackWidget::handlePickEvent);
    m_pickColor = new ColorPicker(QColor(255, 0, 0));
    connect(m_pickColor, SIGNAL(colorChanged()), this, SLOT(handleColorPicker()));
    grid->addLabeledWidget("Pick color", m_pickColor, 2);
    grid->addPushButton("Add new horizon", 3, 1, this, SLOT(handleAddHorizon()));
    grid->addLabel(" ", 4, 1);
    grid->addLabel(" ", 5, 1);
    grid->addLabel("Horizon picking options", 6, 1);
    m_smallRadius = grid->addLabeledLineEdit("Small radius (bins)", "5", 7);
    m_mediumRadius = grid->addLabeledLineEdit("Medium radius (bins)", "20", 8);
    m_largeRadius = grid->addLabeledLineEdit("Large radius (bins)", "1000", 9);
    m_maxShift = grid->addLabeledLineEdit("Max shift (samples)", "4", 10);
    m_correlationWindow = grid->addLabeledLineEdit("Correlation window (samples)", "17", 11);
    m_minCorrelation = grid->addLabeledLineEdit("Minimum correlation", "0.8", 12);
    page->addStretch(10);
    page->addStretch(10);
    return page;
}

QWidget* StackWidget::buildMiddlePane()
{
    auto* tabs = new QTabWidget;
    auto* sections = new QSplitter(Qt::Vertical);
    m_inlinePlot = new Painter_CompositeWidget(nullptr, false, true, 1, 4);
    m_crosslinePlot = new Painter_CompositeWidget(nullptr, false, true, 2, 4);
    sections->addWidget(m_inlinePlot);
    sections->addWidget(m_crosslinePlot);
    sections->setStretchFactor(0, 10);
    sections->setStretchFactor(1, 10);
    // The signal comes from the inner painter, so the lambda carries the composite widget that the
    // slot expects. The pointer is captured by value because the loop variable is gone by the time
    // the signal fires.
    for (Painter_CompositeWidget* plot : {m_inlinePlot, m_crosslinePlot})
        connect(plot->m_plot, &Painter_Widget::justPainted, this, [this, plot](Painter_Widget*) { handleJustPaintedIC(plot); });
    tabs->addTab(sections, "Inline/crossline");
    return tabs;
}

QWidget* StackWidget::buildRightPane()
{
    auto* tabs = new QTabWidget;
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_hotKeys = new HorizonHotKeyWidget();
    page->addWidget(m_hotKeys, 0);
    page->addStretch(10);
    Tools_Qt::adjustFontSize(page, -1, true);
    tabs->addTab(page, QIcon(":Images/Pointer.png"), "Stack");
    return tabs;
}

// ---- stacks and volumes -----------------------------------------------------------------------

RootPath StackWidget::stackFolder(const std::string& name) const
{
    // The path is read from the field at each call, so an edited path applies to the next stack
    // opened or created without further bookkeeping.
    return VelmoraAppData::root_path_of(m_path->text().toStdString()).child(name);
}

// Lists the entries of the Path folder by name without testing what they are. handleComboStack
// checks that the chosen one is a folder before opening it.
void StackWidget::handleReloadComboStack()
{
    if (m_building) return;
    std::vector<std::string> names;
    VelmoraFileSystem::instance().dir_list(VelmoraAppData::root_path_of(m_path->text().toStdString()), names);
    QStringList items;
    for (const std::string& n : names) items << QString::fromStdString(n);
    m_comboStack->setStrings(items);
}

void StackWidget::handleComboStack()
{
    if (m_building) return;
    // The old stack is let go before the new one is opened. If the list is empty or the folder is
    // gone, m_stack stays null, and the two calls at the end then empty the volume lists and the
    // map.
    m_stack.reset();
    if (m_comboStack->count() > 0) {
        const RootPath folder = stackFolder(m_comboStack->currentText().toStdString());
        if (VelmoraFileSystem::instance().dir_exists(folder)) m_stack = std::make_shared<BigStack>(folder);
    }
    loadVolumeComboLists();
    handleReloadMap();
}

void StackWidget::loadVolumeComboLists()
{
    QStringList names;
    if (m_stack) {
        // The volume table is read under the stack's own mutex. The lock ends with this block,
        // before the combo boxes change, so a slot they trigger does not run with the mutex held.
        std::lock_guard<std::recursive_mutex> lock(m_stack->m_mutex);
        for (const auto& [name, volume] : m_stack->m_volumes) names << QString::fromStdString(name);
    }
    m_comboVolume->setStrings(names);
    m_comboBackground->setStrings(names);
}

// ---- map --------------------------------------------------------------------------------------

void StackWidget::handleReloadMap()
{
    if (m_building) return;
    m_mapPlot->clearPlot();
    if (!m_stack) {
        m_mapPlot->mooz();
        return;
    }
    // The grid painter is made anew because it belongs to one stack's grid. The two spiders are
    // the widget's own and are added again, so they go on following the sections whichever stack
    // is open.
    auto grid = std::make_shared<PR_Grid3D>(m_stack->m_grid);
    grid->m_gridLines = true;
    grid->m_showCursor = true;
    m_mapPlot->addRenderable(grid, 1000);
    m_mapPlot->addOverlay(m_inlineSpider, 0);
    m_mapPlot->addOverlay(m_crosslineSpider, 0);
    m_mapPlot->setScaleMethod_0();
    m_mapPlot->mooz();
    m_mapPlot->addUIH(m_mapMoveUIH);
    m_mapPlot->addUIH(m_mapClickUIH);
}

// Turns a map position into inline and crossline indices on the stack's grid. Without a grid the
// indices keep the defaults of Location, though m_set is still true. Nothing is clamped here, so a
// position beside the survey is passed on as the grid reports it.
StackWidget::Location StackWidget::locationOf(double x, double y) const
{
    Location l;
    l.m_set = true;
    l.m_x = x;
    l.m_y = y;
    if (m_stack && m_stack->m_grid) {
        l.m_inline = m_stack->m_grid->inline_index_of(x, y);
        l.m_crossline = m_stack->m_grid->crossline_index_of(x, y);
    }
    return l;
}

void StackWidget::handleMapUIH_MouseClick(UIH*)
{
    if (m_building || !m_stack) return;
    // The position comes from the handler member, so the slot's argument is not needed. The click
    // is stored and shown in both tracking modes; loadGathers can therefore use it at once when
    // the user switches back to "Map click".
    m_click = locationOf(m_mapClickUIH->WorldX, m_mapClickUIH->WorldY);
    label_setText_red(m_clickLabel, QString::number(m_click.m_inline) + "-" + QString::number(m_click.m_crossline));
    if (m_tracking->currentIndex() == 0) loadGathers();
}

void StackWidget::handleMapUIH_MouseMove(UIH*)
{
    if (m_building || !m_stack) return;
    // Stored apart from the click, so moving the mouse does not lose the clicked location. In "Map
    // move" mode each such event reads both sections again, which makes the cost of loadGathers
    // noticeable here.
    m_move = locationOf(m_mapMoveUIH->WorldX, m_mapMoveUIH->WorldY);
    m_moveLabel->setText("<font color=blue>" + QString::number(m_move.m_inline) + "-" +
                         QString::number(m_move.m_crossline) + "</font>");
    if (m_tracking->currentIndex() == 1) loadGathers();
}

void StackWidget::handleMapUIH_LineDrag(UIH*) {}

void StackWidget::handleMapUIH_Polygon(UIH*) {}

// ---- sections ---------------------------------------------------------------------------------

void StackWidget::loadGathers()
{
    if (m_building) return;
    // Raw and processed sections are dropped first, so nothing from the previous location or
    // volume remains if the read below is skipped or yields nothing.
    m_rawInline.reset();
    m_rawCrossline.reset();
    m_rawBackgroundInline.reset();
    m_rawBackgroundCrossline.reset();
    m_processedInline.reset();
    m_processedCrossline.reset();
    if (!m_stack) return;
    const std::string volume = m_comboVolume->currentText().toStdString();
    const std::string background = m_comboBackground->currentText().toStdString();
    // A reference to the stored location of the active mode. Both are kept up to date whatever the
    // mode, so a switch of mode needs no new mouse event.
    const Location& at = m_tracking->currentIndex() == 1 ? m_move : m_click;
    // Before the map has reported a location there is nothing to read.
    if (at.m_set) {
        QElapsedTimer clock;
        clock.start();
        const int32_t min1 = m_stack->min1(), max1 = m_stack->max1();
        const int32_t min2 = m_stack->min2(), max2 = m_stack->max2();
        // An inline section fixes the inline and spans the crosslines; the crossline section does
        // the reverse. With inlines 100 to 300, crosslines 1 to 80 and a click at 120-45, the
        // first read covers inline 120, crosslines 1 to 80, and the second inlines 100 to 300,
        // crossline 45.
        m_rawInline = m_stack->volume_gather(volume, at.m_inline, at.m_inline, min2, max2);
        m_rawCrossline = m_stack->volume_gather(volume, min1, max1, at.m_crossline, at.m_crossline);
        // The background costs two more reads, four instead of two, so it is read only while the
        // box is ticked. Ticking it calls this method again, which fetches the missing sections.
        if (m_backgroundCheck->isChecked()) {
            m_rawBackgroundInline = m_stack->volume_gather(background, at.m_inline, at.m_inline, min2, max2);
            m_rawBackgroundCrossline = m_stack->volume_gather(background, min1, max1, at.m_crossline, at.m_crossline);
        }
        std::cout << "StackWidget::loadGathers()" << ", millisec = " << clock.elapsed() << std::endl;
    }
    // Also called when no location is set: the raw gathers are null then, and the later stages
    // clear the section plots.
    processInputGathers();
}

// Runs the flow on the raw sections and passes the result to drawing. It starts from the raw
// gathers each time, so it can be repeated after a flow edit without reading the stack.
void StackWidget::processInputGathers()
{
    if (m_building) return;
    m_processedInline.reset();
    m_processedCrossline.reset();
    // Coloring is switched off first and on again below for a section that did get a background.
    // Otherwise a painter would keep coloring after the box was cleared or a background failed to
    // load.
    for (const auto& w : {m_inlineWiggles, m_crosslineWiggles}) {
        w->m_attributeColor = false;
        w->m_attributeName = "background";
    }
    const bool background = m_backgroundCheck->isChecked();
    // The first element points at the member that receives the result, the second holds the raw
    // gather. Index k means the same section in all three arrays, inline at 0 and crossline at 1.
    const std::pair<std::shared_ptr<Gather>*, std::shared_ptr<Gather>> lines[2] = {
        {&m_processedInline, m_rawInline}, {&m_processedCrossline, m_rawCrossline}};
    const std::shared_ptr<Gather> backgrounds[2] = {m_rawBackgroundInline, m_rawBackgroundCrossline};
    const std::shared_ptr<PR_Wiggles> wiggles[2] = {m_inlineWiggles, m_crosslineWiggles};
    for (int k = 0; k < 2; ++k) {
        // The flow gets a copy because it may change the traces it is given, and the raw gather
        // has to stay unchanged for the next run.
        if (!lines[k].second) continue;
        *lines[k].first = m_streamEditor->m_sequence->processGather(lines[k].second->copy());
        // The background is attached after the flow, so it goes onto the traces that will be
        // drawn, and it does not pass through the flow itself. The flow's result is tested too,
        // since it can be null.
        if (background && *lines[k].first && backgrounds[k]) {
            attachBackground(*lines[k].first, backgrounds[k]);
            wiggles[k]->m_attributeColor = true;
        }
    }
    m_streamEditor->showRunTime();
    m_inlineWiggles->setGather(m_processedInline);
    m_crosslineWiggles->setGather(m_processedCrossline);
    handleReloadMainIC();
}

// Redraws both section plots from the processed gathers without reading or processing again. That
// makes it enough for a change in the display widget, which is connected straight to it.
void StackWidget::handleReloadMainIC()
{
    if (m_building) return;
    m_crosslinePlot->clearPlot();
    m_inlinePlot->clearPlot();
    if (!m_processedInline) {
        m_inlinePlot->mooz();
        return;
    }
    // The titles look swapped but are right: the traces of an inline section differ in crossline
    // number, so that is its horizontal axis, and the other way round.
    const struct {
        Painter_CompositeWidget* plot;
        std::shared_ptr<PR_Wiggles> wiggles;
        std::shared_ptr<Gather> gather;
        const char* title;
        const char* axisColumn;
        std::shared_ptr<MouseMoveUIH> move;
        std::shared_ptr<KeyClickUIH> key;
    } sections[2] = {
        {m_inlinePlot, m_inlineWiggles, m_processedInline, "Crossline", "Crossline", m_inlineMoveUIH, m_inlineKeyUIH},
        {m_crosslinePlot, m_crosslineWiggles, m_processedCrossline, "Inline", "Inline", m_crosslineMoveUIH,
         m_crosslineKeyUIH},
    };
    for (const auto& s : sections) {
        s.wiggles->setGather(s.gather);
        m_displayWidget->applyToDisplay(s.wiggles);
        // Set after applyToDisplay, so that these axis values win over whatever the display widget
        // wrote into the painter. Moved above that call, they could be overwritten.
        s.wiggles->m_axisMode = 1;
        s.wiggles->m_axisTable = "Trace";
        s.wiggles->m_axisColumn = s.axisColumn;
    }
    for (const auto& s : sections) {
        s.plot->setHorizontalAxisTitle(s.title);
        s.plot->addRenderable(s.wiggles, 0);
        s.plot->setScaleMethod_2();
        s.plot->addOverlay(std::make_shared<PR_AxisLines>(true, false, QColor(0, 111, 0), 20), 0);
        s.plot->mooz();
        s.plot->addUIH(s.move);
        s.plot->addUIH(s.key);
    }
    // The spiders are overlays of the map, so handing them the new gathers and repainting the map
    // is enough to move the section lines. The map need not be rebuilt, as it is when the stack
    // changes.
    m_inlineSpider->m_gather = m_processedInline;
    m_crosslineSpider->m_gather = m_processedCrossline;
    for (const auto& spider : {m_inlineSpider, m_crosslineSpider}) {
        spider->m_showCmps = true;
        spider->m_showShots = false;
        spider->m_showStations = false;
    }
    m_mapPlot->repaintPlot();
}

// A repaint of either section also repaints the map, whose overlays show those sections. It cannot
// loop, because the map's own paint signal is not connected to this slot.
void StackWidget::handleJustPaintedIC(Painter_CompositeWidget*)
{
    m_mapPlot->repaintPlot();
}

void StackWidget::handleStreamEditor()
{
    // The raw sections are still in memory, so a changed flow is applied to them directly.
    processInputGathers();
}

// Links a mouse position in a section to the map cursor. The gather must be non-null, which both
// callers check.
void StackWidget::sectionCursor(const std::shared_ptr<Gather>& gather, double worldX)
{
    // Reset before the lookup, so that a position without a trace does not keep the values of the
    // last one. If cursorInfoStack returns false, the -9999 values are what the map cursor
    // receives.
    m_cursorInline = m_cursorCrossline = -9999;
    m_cursorCdpX = m_cursorCdpY = -9999.0;
    if (gather->cursorInfoStack(worldX)) {
        m_cursorInline = gather->m_stackCursor.m_inline;
        m_cursorCrossline = gather->m_stackCursor.m_crossline;
        m_cursorCdpX = gather->m_stackCursor.m_cmpX;
        m_cursorCdpY = gather->m_stackCursor.m_cmpY;
    }
    m_mapPlot->setTrackCursorXY(m_cursorCdpX, m_cursorCdpY);
}

void StackWidget::handleInlineUIH_MouseMove(UIH*)
{
    // Mouse events can arrive before a section is loaded or after it was dropped, so the gather is
    // tested here; sectionCursor dereferences it without a test.
    if (m_building || !m_stack || !m_processedInline) return;
    sectionCursor(m_processedInline, m_inlineMoveUIH->WorldX);
}

void StackWidget::handleCrosslineUIH_MouseMove(UIH*)
{
    if (m_building || !m_stack || !m_processedCrossline) return;
    sectionCursor(m_processedCrossline, m_crosslineMoveUIH->WorldX);
}

void StackWidget::handleInlineUIH_KeyClick(UIH*) {}

void StackWidget::handleCrosslineUIH_KeyClick(UIH*) {}

// ---- horizon panel, versions, capture ---------------------------------------------------------

void StackWidget::handleAddHorizon() {}

void StackWidget::handleColorPicker() {}

void StackWidget::handlePickEvent(int) {}

void StackWidget::handleActiveHorizon() {}

void StackWidget::handleReloadComboVersion() {}

void StackWidget::handleComboVersion() {}

void StackWidget::handleScreenCap()
{
    // Made at the first capture and kept for later ones; the settings are written again before
    // each shot.
    if (!m_screenCapper) m_screenCapper = std::make_shared<ScreenCapper>(this);
    m_screenCapper->m_dateStamp = true;
    m_screenCapper->ImageName = "Stack";
    m_screenCapper->screenshot_justclip();
}

// ---- stack creation ---------------------------------------------------------------------------

namespace {

// The import dialog's panel: SEG-Y file, header map file and a name.
struct ImportPanel {
    // Plain pointers to widgets that go into the dialog built around grid. They are good while
    // that dialog is in scope, which is why the callers keep it on the stack until the import has
    // read the fields.
    GridLayoutWidget* grid = nullptr;
    FileSelectorWidget_Grid* segy = nullptr;
    FileSelectorWidget_Grid* map = nullptr;
    QLineEdit* name = nullptr;
};

// Both import dialogs use this panel and differ in the label of the name field. The rows are
// fixed: SEG-Y file 0, map file 1, name 2.
ImportPanel makeImportPanel(const QString& nameLabel)
{
    ImportPanel p;
    p.grid = new GridLayoutWidget(3, 3);
    p.segy = new FileSelectorWidget_Grid(p.grid, 0, "SEGY file", true);
    p.segy->setParent(p.grid);
    p.map = new FileSelectorWidget_Grid(p.grid, 1, "SEGY map file", true);
    p.map->setParent(p.grid);
    p.name = p.grid->addLabeledLineEdit(nameLabel, "", 2);
    return p;
}

// The volume of the SEG-Y file at `volumePath`; null (with the user told)
// when no trace was stored. The volume is written aside (PendingFile, its
// target claimed while it is written, so that a second import of the volume
// is refused and says why) and takes the place in one rename only when it
// holds traces: a file that gives none, or an import killed half way, leaves
// the volume that was there as it was.
std::shared_ptr<Partial3D_Disk> importVolume(QWidget* parent, const RootPath& volumePath, const ImportPanel& p,
                                             const QString& title)
{
    PendingFile pending(volumePath);
    // Refused before any SEG-Y data is read, so a second import into a busy target ends at once
    // with the reason shown.
    if (!pending.ok()) {
        AskUser::instance().critical(parent, title, QString::fromStdString("Cannot import: " + pending.refusal()));
        return nullptr;
    }
    auto volume = Partial3D_Disk::create_from_segy(pending.path(),
                                                   VelmoraAppData::root_path_of(p.map->text().toStdString()),
                                                   VelmoraAppData::root_path_of(p.segy->text().toStdString()));
    // Tested before the empty case below: a write that failed early may also have left no traces,
    // and the user should then hear of the failed save and not that nothing was imported.
    if (volume && volume->write_failed()) {
        // Asked before the unfinished volume goes and frees its space.
        const QString text = saveFailureText(QStringLiteral("stack volume"), pending.path());
        pending.discard();
        AskUser::instance().critical(parent, title, text);
        return nullptr;
    }
    if (!volume || volume->m_valid_pairs.empty()) {
        pending.discard();
        AskUser::instance().message(parent, title, "No traces were imported");
        return nullptr;
    }
    // The rename comes last, once the volume is known to be written and not empty. Up to here the
    // existing volume has not been touched.
    if (!pending.commit()) {
        AskUser::instance().critical(parent, title, QString::fromStdString("Cannot write " + volumePath.text()));
        return nullptr;
    }
    return volume;
}

}  // namespace

// Asks for a name and a SEG-Y file, makes the stack's folders, imports the first volume and saves
// the grid and description beside it. The steps go from cheap to costly, so a cancelled dialog, a
// bad name or a declined overwrite ends the method before anything is created.
void StackWidget::create_new_stack()
{
    ImportPanel p = makeImportPanel("Stack name");
    WidgetDialog dialog(this, "Import stack", p.grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string name = p.name->text().toStdString();
    // An empty or path-like name would make the Path folder itself (or a
    // folder elsewhere) the stack.
    if (!path_name_valid(name)) {
        AskUser::instance().critical(this, "Cannot create stack", Tools_Qt::nameRefusal(QStringLiteral("Stack name"), name));
        return;
    }
    const RootPath stack = stackFolder(name);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The question appears only for an existing folder. Answering yes keeps the folder with its
    // other volumes; the import replaces "stack.db" and the files saved below.
    if (fs.dir_exists(stack) &&
        !AskUser::instance().question(this, "Import stack", "A stack of that name exists. Write into it?"))
        return;
    const RootPath volumes = stack.child("Volumes");
    // A folder that cannot be made (a file in its place, a link that leads
    // out of the data root) is told, with the reason, and nothing is imported.
    const bool stackMade = fs.dir_create(stack);
    // The parent folder has to exist before "Volumes". stackMade remembers which of the two calls
    // failed, so the message names the right folder.
    if (!stackMade || !fs.dir_create(volumes)) {
        saveLanded(this, QStringLiteral("Import stack"), QStringLiteral("stack folder"),
                   (stackMade ? volumes : stack), false);
        return;
    }
    // A null result has already been explained to the user, so this method adds no message of its
    // own and goes on to refresh the list.
    auto volume = importVolume(this, volumes.child("stack.db"), p, "Import stack");
    if (volume) {
        // A volume without a grid still gets its grid files, written from a default Grid3D.
        const std::shared_ptr<Grid3D> grid = volume->m_grid ? volume->m_grid : std::make_shared<Grid3D>();
        auto buffer = std::make_shared<Buffer>(1024);
        grid->save(buffer);
        const RootPath csv = stack.child("stack_grid.csv");
        const RootPath binary = stack.child("stack_grid.binary");
        const RootPath description = stack.child("description");
        // The saves are chained: the first that fails tells the user and stops the rest, so one
        // full disk does not bring up three messages.
        if (userSaveLanded(this, csv, grid->save_csv(csv)) &&
            userSaveLanded(this, binary, fs.buffer_save_file(binary, buffer, true)))
            userSaveLanded(this, description,
                           fs.dataStore_save(description,
                                             volume->m_tree ? volume->m_tree : std::make_shared<DataStore>()));
    }
    // The imported volume is let go before handleComboStack opens the stack, so the import's
    // object and the new BigStack do not hold the same data at once.
    volume.reset();
    handleReloadComboStack();
    // The list must be reloaded first, or the new name would not be there to select.
    // handleComboStack is then called explicitly, because selecting a name that was already
    // current need not signal a change, and the stack has to be reopened after its files were
    // replaced.
    m_comboStack->selectText(QString::fromStdString(name));
    handleComboStack();
}

void StackWidget::import_supplemental()
{
    // A volume is added to the open stack, so without one there is no folder to import into.
    if (!m_stack) return;
    AskUser::instance().message(this, "Processing grids must match!",
                                "NOTE! The processing grids must match. If not, the program \n"
                                "will fail in confusing and spectacular ways");
    ImportPanel p = makeImportPanel("Volume name");
    WidgetDialog dialog(this, "Import volume", p.grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string name = p.name->text().toStdString();
    // The name becomes a file name in the stack's volumes folder, so one that is empty or holds a
    // path is refused before the path is built from it.
    if (!path_name_valid(name)) {
        AskUser::instance().critical(this, "Cannot create stack", Tools_Qt::nameRefusal(QStringLiteral("Stack name"), name));
        return;
    }
    // The name is typed without its ending: "coherence" becomes "coherence.db".
    const RootPath path = m_stack->m_volumesPath.child(name + ".db");
    if (VelmoraFileSystem::instance().file_exists(path) &&
        !AskUser::instance().question(this, "Import volume", "A volume of that name exists. Replace it?"))
        return;
    // The old volume goes only when the new one holds traces.
    importVolume(this, path, p, "Import volume");
}

}  // namespace Tarnwick
