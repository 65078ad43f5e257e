/*
 * Builds the trace viewer and runs its chain from file to screen: reloadGather reads a window of
 * traces, processGather runs the stream on it and loadPlot draws the result. Each control enters
 * the chain at the latest step that covers its change, so a stream edit reuses the traces already
 * read and a display change reuses the processed gather as well. The axis lock bypasses the chain
 * and acts on the plot's viewport alone. Two flags steer reading: m_building mutes the slider
 * while code sets it, and m_unread delays the read of a new file until the view is visible.
 */
#include "qt/Segy/segywidget_gatherview.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "qt/Test/cepstrumwidget.h"

#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

SegyWidget_GatherView::SegyWidget_GatherView(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyWidget_GatherView");
    m_building = true;

    auto* viewer = new QSplitter(Qt::Horizontal);
    auto* left = new QTabWidget;

    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = options->addGridLayoutWidget(0, 3, 3);
    m_firstTraceEdit = grid->addLabeledLineEdit("First trace", "1", 0, this, SLOT(reloadGather()));
    m_slider = new QSlider(Qt::Horizontal);
    grid->addWidget(m_slider, 1, 1);
    connect(m_slider, &QSlider::valueChanged, this, &SegyWidget_GatherView::handle_slider);
    m_traceCountEdit = grid->addLabeledLineEdit("Visible trace count", "200", 2, this, SLOT(reloadGather()));
    grid->addLabel("Total traces", 3, 0);
    m_totalLabel = grid->addColorLabel("", 3, 1);
    grid->addPushButton("Reload data", 4, 1, this, SLOT(reloadGather()));
    m_axisLock = new AxisLockWidget("Lock time axis");
    options->addWidget(m_axisLock, 0);
    connect(m_axisLock, &AxisLockWidget::lockChanged, this, &SegyWidget_GatherView::handleLockChanged);
    options->addSpacing(30);
    options->addStretch(10);
    left->addTab(options, "Options");

    m_streamEditor = new StreamEditorWidget;
    m_streamEditor->openPath(VelmoraAppData::instance().stream_path_get("SegyViewer"));
    // Connected only after openPath, so a changed signal emitted during loading reaches no slot.
    // At this point processGather would find no gather and call clear while m_plot is still null.
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &SegyWidget_GatherView::handleStreamEditor);
    left->addTab(m_streamEditor, "Processing");

    m_displayWidget = new GatherDisplayWidget(true, "Shot", "Trace");
    connect(m_displayWidget, &GatherDisplayWidget::changed, this, &SegyWidget_GatherView::handleDisplay);
    left->addTab(m_displayWidget, "Display");
    viewer->addWidget(left);

    auto* right = new QTabWidget;
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    m_plot->m_showCursor = false;
    m_plot->clearRenderables();
    // Fills m_headerPlots and m_headerTexts, which loadPlot later walks to hand the strips each
    // new gather.
    addGatherHeaderStrips(m_plot, 1, 70, &m_headerPlots,
                          {QColor(200, 255, 200), QColor(200, 255, 255), QColor(200, 255, 200)}, m_headerTexts);
    right->addTab(m_plot, "Gather");
    m_cepstrum = new CepstrumWidget(this);
    right->addTab(m_cepstrum, "Cepstrum analysis");
    viewer->addWidget(right);
    // The plot side takes the extra width when the window grows, because the option tabs have
    // stretch 0.
    viewer->setStretchFactor(0, 0);
    viewer->setStretchFactor(1, 10);
    addTab(viewer, "Seismic viewer");

    m_rawTable = new SimpleTableWidget;
    addTab(m_rawTable, "Raw seismic values");
    m_building = false;
}

// The widgets are deleted by Qt through their parents, which they get when added to a tab or the
// splitter, so only the shared pointers are released here.
SegyWidget_GatherView::~SegyWidget_GatherView() = default;

void SegyWidget_GatherView::handleNewSegy()
{
    // Changing the slider's range or value can emit valueChanged. The flag makes handle_slider
    // ignore that, otherwise opening a file could trigger a read even while the view is hidden.
    m_building = true;
    const int64_t traces = m_segy ? m_segy->traceCount() : 0;
    m_totalLabel->setText(QString::fromStdString(int_to_text_grouped(traces)));
    m_firstTraceEdit->setText("1");
    // QSlider works in int, so a 64-bit trace count is capped at the int maximum.
    m_slider->setRange(0, static_cast<int>(std::clamp<int64_t>(traces, 0, 2147483647)));
    m_slider->setValue(0);
    m_building = false;
    // Must be set before the visibility test: reloadGather clears it on a successful start, and a
    // hidden view keeps it for showEvent.
    m_unread = true;
    if (isVisible()) reloadGather();
}

void SegyWidget_GatherView::showEvent(QShowEvent* event)
{
    QTabWidget::showEvent(event);
    // With no valid file reloadGather returns before clearing the flag, so the next show tries
    // again. Once traces are read, showing the view again costs no new read.
    if (m_unread) reloadGather();
}

void SegyWidget_GatherView::handle_slider(int value)
{
    if (m_building) return;
    // The sum is done in 64 bits because value + 1 would overflow int at the slider's maximum.
    m_firstTraceEdit->setText(QString::number(int64_t(value) + 1));
    reloadGather();
}

// Dropping both gathers matters as much as emptying the plot: a later stream or display change
// then finds null and leaves the plot empty instead of redrawing old traces.
void SegyWidget_GatherView::clear()
{
    m_plot->clearPlot();
    m_plot->mooz();
    m_fileGather.reset();
    m_processedGather.reset();
}

void SegyWidget_GatherView::reloadGather()
{
    clear();
    if (!m_segy || !m_segy->valid() || !m_segy->path().valid()) return;
    m_unread = false;
    const int64_t traces = m_segy->traceCount();
    // With 1000 traces the limit is 900, so slider position 950 puts 951 in the edit and the read
    // starts at trace 900. With 50 traces it is -50, which the max below turns into index 0.
    const int upper = static_cast<int>(std::clamp<int64_t>(traces - 100, -2147483647, 2147483647));
    // The upper limit wins: a file of 100 traces or fewer reads from its
    // first trace, whatever the edit shows afterwards.
    const int first = Tools_Qt::readIntClamped(m_firstTraceEdit, 1, 1, upper);
    const int count = Tools_Qt::readIntClamped(m_traceCountEdit, 200, 5, 5000);

    m_fileGather = std::make_shared<Gather>();
    // The edit counts traces from 1 and the reader from 0, so first trace 401 with count 200 asks
    // for 200 traces from index 400.
    m_segy->readGather(m_fileGather, m_dictionary, true, true, std::max(0, first - 1), count);
    m_rawTable->setTable(m_fileGather->seismic_table(), true, true);
    Tools_Gather::computeOffsetAndAzimuth_all(m_fileGather, false);
    // The read may yield no traces, and trace 0 exists only in a gather that is not empty.
    if (m_fileGather->traceCount() > 0) {
        const auto trace = m_fileGather->getTrace(0, false);
        m_cepstrum->setTrace(trace->getSamples(), trace->m_sampleInterval);
    }
    processGather();
}

void SegyWidget_GatherView::processGather()
{
    if (!m_fileGather) {
        clear();
        return;
    }
    std::cout << "SegyWidget_GatherView::processGather() 1 " << std::endl;
    // The stream receives a copy, keeping m_fileGather as the input for the next run when the
    // stream is edited.
    m_processedGather = m_streamEditor->m_sequence->processGather(m_fileGather->copy());
    m_streamEditor->showRunTime();
    std::cout << "SegyWidget_GatherView::processGather() 2 " << std::endl;
    // The display widget gets the new gather before loadPlot, which asks that widget to apply its
    // settings to the wiggles.
    m_displayWidget->setTraceTable(m_processedGather);
    std::cout << "SegyWidget_GatherView::processGather() 3 " << std::endl;
    loadPlot();
}

void SegyWidget_GatherView::loadPlot()
{
    m_plot->clearPlot();
    if (!m_processedGather) {
        m_plot->mooz();
        return;
    }
    // The strips must point to the same gather as the wiggles, so they are switched before the
    // redraw at the end.
    for (auto* s : m_headerPlots) s->m_gather = m_processedGather;
    for (auto* s : m_headerTexts) s->m_gather = m_processedGather;
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(m_processedGather);
    m_displayWidget->applyToDisplay(wiggles);
    m_plot->addRenderable(wiggles, 0);
    m_plot->setScaleMethod_2();
    m_plot->mooz();
}

void SegyWidget_GatherView::handleDisplay() { loadPlot(); }

void SegyWidget_GatherView::handleStreamEditor() { processGather(); }

void SegyWidget_GatherView::handleLockChanged()
{
    // Numbers are read in the C locale, so the decimal sign is a point whatever the system
    // language. Text that is not a number counts as 0, and 1e30 is limited to 1e20.
    const auto value = [](QLineEdit* edit) {
        bool ok = false;
        const double v = QLocale::c().toDouble(edit->text().trimmed(), &ok);
        return ok ? std::clamp(v, -1e20, 1e20) : 0.0;
    };
    const double a = value(m_axisLock->m_minimumEdit);
    const double b = value(m_axisLock->m_maximumEdit);
    // The two edits may be filled in either order: 3000 and 500 lock the axis to 500 .. 3000.
    if (m_axisLock->locked()) m_plot->m_viewport2D->lockY(std::min(a, b), std::max(a, b));
    else m_plot->m_viewport2D->unlockY();
    m_plot->mooz();
}

}  // namespace Tarnwick
