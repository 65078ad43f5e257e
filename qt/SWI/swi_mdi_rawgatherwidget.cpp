/*
 * Draws one gather as wiggles with a taper zone laid over it, and hands the same gather to a
 * linear Radon transform. Construction, a changed display option, message 5 and clearing the
 * tapers all lead to handle_active_gather_modified(), which binds plot, overlay and transform to
 * the current gather. Drags change the model's active taper in place, so they need just a repaint,
 * plus message 4 for other listeners. The transform itself runs in compute_radon(), started from
 * its button or its four fields.
 */
#include "qt/SWI/swi_mdi_rawgatherwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/radon_linear.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QSplitter>

namespace Tarnwick {

// The plot and the options have to exist before the redraw that ends the constructor, which uses
// both without null checks. A null model is accepted: no message is connected then, and a gather
// can come from m_gather alone.
SWI_MDI_RawGatherWidget::SWI_MDI_RawGatherWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model)
    : m_merge(merge), m_model(model), m_wiggles(std::make_shared<PR_Wiggles>()),
      m_guide(std::make_shared<SWI_VelocityGuide_PR>(1.0, 1.0)), m_radon(std::make_shared<Radon_Linear>()),
      m_move(std::make_shared<MouseMoveUIH>()), m_key(std::make_shared<KeyClickUIH>()),
      m_click(std::make_shared<MouseClickUIH>()), m_drag(std::make_shared<LineDragUIH>())
{
    setObjectName("SWI_MDI_RawGatherWidget");
    auto* seismic = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    BoxLayoutWidget* row = seismic->addHBoxLayoutWidget(0, 3, 3);
    row->addLabel("Mouse mode", 0, Qt::AlignCenter);
    m_mouse_mode = new QComboBox;
    // The order matters: handleSeismicMove() switches on the index of the entry, and keys 1 to 4
    // select by the same index.
    m_mouse_mode->addItems({"Define fast velocity", "Define fast intercept time", "Define slow velocity",
                            "Define slow intercept time"});
    row->addWidget(m_mouse_mode, 0);
    row->addPushButton("Clear taper", 0, this, SLOT(nuke_all_taper()));
    row->addStretch(10);
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_plot->placeWidgets();
    seismic->addWidget(m_plot, 10);
    addTab(seismic, "Seismic");

    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_options = new GatherDisplayWidget(false, "Shot", "Trace", "Offset");
    m_options->m_wiggleOverlap->setText("1.2");
    if (m_options->m_axisCombo && m_options->m_axisCombo->count() > 1) m_options->m_axisCombo->setCurrentIndex(1);
    options->addWidget(m_options, 0);
    options->addStretch(10);
    Tools_Qt::adjustFontSize(options, -1, true);
    // Connected after the overlap and axis presets above, so that setting them does not start a
    // redraw.
    connect(m_options, &GatherDisplayWidget::changed, this, &SWI_MDI_RawGatherWidget::handle_active_gather_modified);
    addTab(options, "Display options");

    m_radon_splitter = new QSplitter(Qt::Horizontal);
    auto* column = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* g = column->addGridLayoutWidget(0, 3, 3);
    // SLOT() names are looked up at run time, so renaming compute_radon() would still compile but
    // leave these fields and the button dead.
    m_le_min_velocity = g->addLabeledLineEdit("Min velocity", "1500", 0, this, SLOT(compute_radon()));
    m_le_max_velocity = g->addLabeledLineEdit("Max velocity", "4000", 1, this, SLOT(compute_radon()));
    m_le_min_tau = g->addLabeledLineEdit("Min tau (ms)", "0", 2, this, SLOT(compute_radon()));
    m_le_max_tau = g->addLabeledLineEdit("Max tau (ms)", "1000", 3, this, SLOT(compute_radon()));
    g->addPushButton("Compute", 4, 1, this, SLOT(compute_radon()));
    column->addStretch(10);
    Tools_Qt::adjustFontSize(column, -1, true);
    m_radon_splitter->addWidget(column);
    m_radon_plot = new Painter_CompositeWidget(nullptr, true, false, 0, 0);
    m_radon_plot->m_colorArray->setRedWhiteBlue();
    m_radon_plot->placeWidgets();
    m_radon_splitter->addWidget(m_radon_plot);
    m_radon_splitter->setStretchFactor(0, 0);
    m_radon_splitter->setStretchFactor(1, 10);
    addTab(m_radon_splitter, "Linear Radon transform");

    connect(m_move.get(), &UIH::userEvent, this, &SWI_MDI_RawGatherWidget::handleSeismicMove);
    connect(m_click.get(), &UIH::userEvent, this, &SWI_MDI_RawGatherWidget::handleSeismicClick);
    connect(m_key.get(), &UIH::userEvent, this, &SWI_MDI_RawGatherWidget::handleKeySeismicClick);
    connect(m_drag.get(), &UIH::userEvent, this, &SWI_MDI_RawGatherWidget::handleSeismicLineDrag);
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_RawGatherWidget::handle_message);
    handle_active_gather_modified();
}

SWI_MDI_RawGatherWidget::~SWI_MDI_RawGatherWidget() = default;

void SWI_MDI_RawGatherWidget::repaint_seismic()
{
    m_plot->repaintPlot();
}

void SWI_MDI_RawGatherWidget::handle_message()
{
    // A message without a code reads as -999 and is ignored. Message 4, sent by this widget
    // itself, is ignored too, so a drag does not cause a full rebuild here.
    if (m_model && m_model->m_message->value_get_int("Message", -999) == 5) handle_active_gather_modified();
}

void SWI_MDI_RawGatherWidget::handle_active_gather_modified()
{
    // Counted before the gather is looked up, so a redraw that finds none counts as well; the
    // constructor's own call makes it 1.
    ++m_modified_count;
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    std::shared_ptr<Gather> gather = m_gather;
    // A gather set in m_gather takes precedence; the model's active one is the fallback.
    if (!gather && m_model && m_model->m_active_gather) gather = m_model->m_active_gather->gather;
    if (!gather) {
        m_plot->mooz();
        return;
    }
    m_options->setTraceTable(gather);
    m_wiggles->setGather(gather);
    m_options->applyToDisplay(m_wiggles);
    m_plot->addRenderable(m_wiggles, 0);
    // The overlay refers to the model's taper object itself, which is how later drags show up
    // after a plain repaint. If the model switches to another taper object, this method has to run
    // again to bind it.
    m_taper = std::make_shared<SWI_TaperZone_PR>();
    m_taper->m_taperZone = m_model ? m_model->m_active_taper : nullptr;
    m_plot->addOverlay(m_taper, 1000);
    m_plot->setHorizontalAxisTitle("Offset");
    m_plot->setScaleMethod_2();
    m_plot->mooz();
    reload_seismic_uih();
    m_radon->set_gather(gather);
}

void SWI_MDI_RawGatherWidget::reload_seismic_uih()
{
    // Runs at each redraw, so the handlers are reset first rather than added on top of the earlier
    // ones.
    m_plot->resetUIHs();
    m_plot->addUIH(m_move);
    m_plot->addUIH(m_key);
}

void SWI_MDI_RawGatherWidget::handleKeySeismicClick(UIH*)
{
    const int key = m_key->Key;
    // Key 3, for example, gives index 2, "Define slow velocity".
    if (key >= Qt::Key_1 && key <= Qt::Key_4) m_mouse_mode->setCurrentIndex(key - Qt::Key_1);
}

void SWI_MDI_RawGatherWidget::handleSeismicMove(UIH*)
{
    if (!m_move->LeftDown || !m_model || !m_model->m_active_taper) return;
    SWI_SimpleTaperZone& z = *m_model->m_active_taper;
    const double x = m_move->WorldX;
    const double t = m_move->WorldY;
    switch (m_mouse_mode->currentIndex()) {
        case 0: {
            // Each taper edge is the line t = time + 1000 x / velocity, with times in
            // milliseconds. With time1 = 100, a cursor at x = 300, t = 250 gives d = 150 and a
            // velocity of 2000. Cursors less than 1 ms after the intercept are ignored, which
            // keeps the divisor positive.
            const double d = t - z.time1;
            if (d < 1.0) return;
            z.velocity1 = x / d * 1000.0;
            break;
        }
        case 1:
            // Solves the same line for the intercept with the velocity held: x = 300, t = 250 and
            // velocity 2000 give 250 - 150 = 100. The limit of 10 avoids dividing by zero or a
            // tiny velocity.
            if (z.velocity1 > 10.0) z.time1 = t - x * 1000.0 / z.velocity1;
            break;
        case 2: {
            const double d = t - z.time2;
            if (d < 1.0) return;
            z.velocity2 = x / d * 1000.0;
            break;
        }
        case 3:
            if (z.velocity2 > 10.0) z.time2 = t - x * 1000.0 / z.velocity2;
            break;
        default:
            return;
    }
    repaint_seismic();
    m_model->send_message(4);
}

void SWI_MDI_RawGatherWidget::handleSeismicClick(UIH*) {}

void SWI_MDI_RawGatherWidget::handleSeismicLineDrag(UIH*) {}

void SWI_MDI_RawGatherWidget::nuke_all_taper()
{
    if (!m_model) return;
    userSaveLanded(this, m_model->m_folder.child("taper_zone"),
                   m_model->nuke_all_taper());
    // A full redraw, not just a repaint, because the overlay has to pick up whatever active taper
    // the model holds after the clearing.
    handle_active_gather_modified();
    repaint_seismic();
    m_model->send_message(4);
}

void SWI_MDI_RawGatherWidget::compute_radon()
{
    // The gather comes from the last redraw that found one; before that there is nothing to
    // transform.
    if (!m_radon->m_gather) return;
    Stopwatch stopwatch;
    const double vmin = Tools_Qt::readDoubleClamped(m_le_min_velocity, 1500.0, 10.0, 30000.0);
    const double vmax = Tools_Qt::readDoubleClamped(m_le_max_velocity, 4000.0, 10.0, 30000.0);
    const double tmin = Tools_Qt::readDoubleClamped(m_le_min_tau, 0.0, 0.0, 30000.0);
    const double tmax = Tools_Qt::readDoubleClamped(m_le_max_tau, 1000.0, 10.0, 30000.0);
    m_radon->forward(tmin, tmax, 200, vmin, vmax, 200);
    elapsed_print_millisec(stopwatch, "SWI_MDI_RawGatherWidget::compute_radon()");
    const auto& panel = m_radon->panel();
    // Without a panel the previous image stays, since the plot is cleared only below.
    if (!panel) return;
    m_radon_plot->m_plot->clearRenderables();
    // 200 samples span 199 intervals, so the last sample falls exactly on the maximum. The default
    // fields give steps of 2500 / 199, about 12.56, in velocity and 1000 / 199, about 5.03 ms, in
    // tau.
    auto image = std::make_shared<PR_Array2D>(panel, vmin, tmin, (vmax - vmin) / 199.0, (tmax - tmin) / 199.0);
    image->m_symmetric = true;
    m_radon_plot->addRenderable(image, 1000);
    m_radon_plot->setScaleMethod_1();
    m_radon_plot->mooz();
}

}  // namespace Tarnwick
