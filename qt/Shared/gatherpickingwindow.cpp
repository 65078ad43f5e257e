/*
 * Turns a grouped gather into a processed one and shows it as wiggles with header strips, next to
 * a map. A change in the grouping panel stores a new grouped gather, an edit in the stream editor
 * keeps the old one, and both then call the derived window's processGather, for which runStream
 * and drawGather are the building blocks. A change of pick display only redraws. The derived
 * window calls the build methods first and finishConstruction last, because reading the options
 * needs all three option panels. From then on a timer compares the panels' state with the last
 * saved bytes and writes when they differ.
 */
#include "qt/Shared/gatherpickingwindow.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stream/streameditorcontrolwidget.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace Tarnwick {

GatherPickingWindow::GatherPickingWindow() : QSplitter(Qt::Horizontal)
{
    m_shotPoints = std::make_shared<PR_Table>();
    m_stationPoints = std::make_shared<PR_Table>();
    m_wiggles = std::make_shared<PR_Wiggles>();
    m_mapClick = std::make_shared<MouseClickUIH>();
    m_keyClick = std::make_shared<KeyClickUIH>();
    // Both handlers end in the one virtual slot, so the derived window's handle_uih has to tell
    // them apart by the pointer it receives.
    for (UIH* h : std::initializer_list<UIH*>{m_mapClick.get(), m_keyClick.get()})
        connect(h, &UIH::userEvent, this, &GatherPickingWindow::handle_uih);
    setStyleSheet("QSplitter::handle{background: teal;}");
}

GatherPickingWindow::~GatherPickingWindow() = default;

// ---- building ---------------------------------------------------------------------------------

void GatherPickingWindow::addPicksTab(const std::vector<std::string>& pickNames, bool showTranslation)
{
    // m_leftTabs must exist before this call: it starts null and is only used here. The picks are
    // turned off before the signal is connected, so that step cannot start a redraw.
    m_pickDisplayWidget = new PickDisplayWidget(pickNames, false, showTranslation);
    m_pickDisplayWidget->turnAllOff();
    connect(m_pickDisplayWidget, &PickDisplayWidget::changed, this, &GatherPickingWindow::loadPlot);
    m_leftTabs->addTab(m_pickDisplayWidget, "Picks");
}

void GatherPickingWindow::addGroupingTab()
{
    m_groupWidget = new GatherGroupingWidget();
    connect(m_groupWidget, &GatherGroupingWidget::changed, this, &GatherPickingWindow::grouping_handle);
    // These two slots are virtual, so a window that walks a list of gathers only overrides them
    // and needs no connection of its own.
    connect(m_groupWidget, &GatherGroupingWidget::pleaseMoveToNextGather, this,
            &GatherPickingWindow::grouping_next_gather_request);
    connect(m_groupWidget, &GatherGroupingWidget::pleaseMoveToPriorGather, this,
            &GatherPickingWindow::grouping_prior_gather_request);
    m_leftTabs->addTab(m_groupWidget, "Grouping");
}

QWidget* GatherPickingWindow::buildMapBox(int sizeEditStretch)
{
    auto* mapBox = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    mapBox->setMinimumHeight(400);
    BoxLayoutWidget* row = mapBox->addHBoxLayoutWidget(0, 3, 3);
    row->addLabel("Color column", 0);
    // SLOT() makes a string that Qt looks up at run time: renaming load_map would still compile,
    // but the colour list and the size edit would no longer reach it.
    m_colorCombo = row->addComboStringList(10, this, SLOT(load_map()));
    row->addLabel("Size", 0);
    m_sizeEdit = row->addLineEdit("3", sizeEditStretch, this, SLOT(load_map()));
    m_mapPlot = new Painter_CompositeWidget(nullptr, true, false, 1010, 4);
    mapBox->addWidget(m_mapPlot, 10);
    return mapBox;
}

void GatherPickingWindow::buildSeismicTab(const QString& title)
{
    m_middleTabs = new QTabWidget;
    auto* seismic = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    seismic->setMinimumWidth(300);
    seismic->addLabel(" ", 0);
    m_seismicPlot = new Painter_CompositeWidget(nullptr, false, true, 1010, 4);
    // The strips are collected in m_headerPlots and m_headerTexts, through which drawGather hands
    // each of them the processed gather.
    addGatherHeaderStrips(m_seismicPlot, 2, 60, &m_headerPlots,
                          {QColor(200, 255, 255), QColor(200, 255, 200), QColor(200, 255, 255)}, m_headerTexts);
    seismic->addWidget(m_seismicPlot, 10);
    m_middleTabs->addTab(seismic, title);
}

void GatherPickingWindow::addStreamEditor(BoxLayoutWidget* box, const std::string& streamName)
{
    ColorLabel* note = box->addColorLabel("", 0, Qt::AlignCenter);
    label_setText_blue(note, "NOTE - use the \"A\" key to toggle unlocked processes");
    m_streamEditor = new StreamEditorWidget;
    m_streamPath = VelmoraAppData::instance().pickerStream_path_get(streamName);
    m_streamEditor->openPath(m_streamPath);
    // Connected after openPath, so that opening the stream file does not itself run the stream.
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &GatherPickingWindow::handleStream);
    box->addWidget(m_streamEditor, 10);
}

void GatherPickingWindow::finishConstruction(const std::string& optionsName)
{
    // The three panes must already be in the splitter, since QSplitter ignores an index it does
    // not have. On a resize the middle pane takes the extra width.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);
    m_optionsPath = VelmoraAppData::instance().velmoraPath().path().child(optionsName);
    options_import_from_storage();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &GatherPickingWindow::options_save_to_storage);
    m_timer->start(5000);
}

// ---- options ----------------------------------------------------------------------------------

void GatherPickingWindow::options_import_from_storage()
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    std::shared_ptr<DataStore> record;
    const RootPath& optionsAt = m_optionsPath;
    if (files.file_exists(optionsAt)) record = files.dataStore_read(optionsAt);
    // With no file, or one that gives no record, the panels load from an empty record, and
    // m_options is never null afterwards.
    m_options = record ? record : std::make_shared<DataStore>();
    m_pickDisplayWidget->loadOptions(m_options->tree_get("m_pickDisplayWidget"));
    m_displayWidget->loadOptionsFromStore(m_options->tree_get("m_displayWidget"));
    m_groupWidget->loadOptionsFromStore(m_options->tree_get("m_groupWidget"));
    // What the panels show now is what a save would write: nothing is
    // written until the user changes one of them.
    m_savedOptions = options_gather();
}

// Updates m_options in place and then serializes the whole record, so anything a derived window
// keeps in it also counts in the comparison made by options_save_to_storage.
std::string GatherPickingWindow::options_gather()
{
    m_pickDisplayWidget->saveOptions(m_options->tree_get("m_pickDisplayWidget"));
    m_displayWidget->saveOptionsToStore(m_options->tree_get("m_displayWidget"));
    m_groupWidget->saveOptionsToStore(m_options->tree_get("m_groupWidget"));
    auto buffer = std::make_shared<Buffer>(1024);
    m_options->serialize(buffer);
    return std::string(reinterpret_cast<const char*>(buffer->data()), buffer->position());
}

void GatherPickingWindow::options_save_to_storage()
{
    if (!m_options) {
        options_import_from_storage();
        return;
    }
    const std::string bytes = options_gather();
    // Equal bytes skip the write unless an earlier save failed. Example: A is saved, a change to B
    // fails to save, and the user goes back to A; the bytes match again, yet failing() still lets
    // the write through.
    if (bytes == m_savedOptions && !m_optionSave.failing()) return;
    // The saved bytes move on only after a successful write, so a failed one is tried again at the
    // next timer tick.
    if (saveOptionRecord(m_optionSave, this, m_optionsPath, m_options)) m_savedOptions = bytes;
}

// ---- keys, grouping and the stream ------------------------------------------------------------

void GatherPickingWindow::seismicKey(int key)
{
    // Nothing is redrawn here: the plots follow through the changed signals of the stream editor
    // and the grouping panel. Other keys do nothing.
    if (key == Qt::Key_A) m_streamEditor->m_control->toggle_selected();
    else if (key == Qt::Key_Left) m_groupWidget->handleKeyCommand("Move to prior group");
    else if (key == Qt::Key_Right || key == Qt::Key_Space) m_groupWidget->handleKeyCommand("Move to next group");
}

void GatherPickingWindow::grouping_handle()
{
    if (m_loading) return;
    m_groupedGather = m_groupWidget->groupedGather();
    // Set before processGather, because drawGather reads it. The flag then stays until the next
    // regrouping or stream edit, so a redraw through loadPlot follows whichever came last.
    m_resetZoom = true;
    processGather();
}

void GatherPickingWindow::grouping_next_gather_request() {}

void GatherPickingWindow::grouping_prior_gather_request() {}

void GatherPickingWindow::handleStream()
{
    if (m_loading) return;
    m_resetZoom = false;
    processGather();
}

void GatherPickingWindow::runStream()
{
    // Dropped first, so that without a grouped gather drawGather finds null and leaves the plots
    // empty instead of showing the previous result.
    m_processedGather.reset();
    if (!m_groupedGather) return;
    m_streamEditor->m_sharedData->m_writtenPickColumns.clear();
    // The stream works on a copy because handleStream runs the same grouped gather again after
    // each edit; otherwise a second run could start from samples already processed.
    m_processedGather = m_streamEditor->m_sequence->processGather(m_groupedGather->copy());
    m_streamEditor->showRunTime();
}

// ---- drawing ----------------------------------------------------------------------------------

void GatherPickingWindow::loadPlot()
{
    // Shows the existing processed gather again without running the stream.
    if (m_loading) return;
    drawGather();
}

void GatherPickingWindow::drawGather()
{
    m_seismicPlot->clearPlot();
    m_mapPlot->clearRenderables();
    if (!m_processedGather) {
        m_seismicPlot->mooz();
        return;
    }
    for (auto* s : m_headerPlots) s->m_gather = m_processedGather;
    for (auto* s : m_headerTexts) s->m_gather = m_processedGather;
    m_wiggles->setGather(m_processedGather);
    m_displayWidget->applyToDisplay(m_wiggles);
    // This hook runs after the display options and before the picks, so what a window sets here
    // can override the former.
    decorateWiggles();
    m_pickDisplayWidget->applyToWiggles("Trace", m_wiggles, true, m_streamEditor->sharedPickNames());
    m_seismicPlot->addRenderable(m_wiggles, 0);
    m_seismicPlot->addOverlay(m_wiggles, 0);

    auto spider = std::make_shared<PR_GatherSpider>();
    spider->m_gather = m_processedGather;
    m_mapPlot->addOverlay(spider, 1000);
    // The map's renderables were cleared above, so a window that shows points has to add them
    // again at each draw; this hook is the place, ahead of the repaint.
    decorateMap();
    m_mapPlot->repaintPlot();

    if (m_resetZoom) {
        m_seismicPlot->setScaleMethod_2();
        m_seismicPlot->mooz();
    } else {
        m_seismicPlot->repaintPlot();
    }
    m_seismicPlot->addUIH(m_keyClick);
}

// Adds the same two point objects at every call and clears nothing, so the map must have been
// cleared before. One column name serves both tables.
void GatherPickingWindow::drawMapPoints(const std::shared_ptr<Table>& stations, const std::shared_ptr<Table>& shots)
{
    // The size is held between 3 and 15: an entry of 40 draws symbols of 15.
    const int size = Tools_Qt::readIntClamped(m_sizeEdit, 3, 3, 15);
    const std::string column = m_colorCombo->currentText().toStdString();
    const std::pair<std::shared_ptr<PR_Table>, std::shared_ptr<Table>> layers[2] = {{m_stationPoints, stations},
                                                                                     {m_shotPoints, shots}};
    for (const auto& [points, table] : layers) {
        points->setTable(table);
        points->m_xColumn = "Easting";
        points->m_yColumn = "Northing";
        points->m_colorColumn = column;
        points->m_colorByColumn = true;
        points->m_color = QColor(200, 200, 200, 255);
        points->m_symbolSize = size;
        m_mapPlot->addRenderable(points, 0);
    }
    m_mapPlot->setHorizontalAxisTitle("Easting");
    m_mapPlot->setVerticalAxisTitle("Northing");
    m_mapPlot->setColorBarTitle(QString::fromStdString(column));
    m_mapPlot->setScaleMethod_0();
    m_mapPlot->addUIH(m_mapClick);
    m_mapPlot->mooz();
}

}  // namespace Tarnwick
