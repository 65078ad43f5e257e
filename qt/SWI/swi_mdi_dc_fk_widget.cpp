/*
 * Draws the dispersion image over frequency and wavenumber, and turns mouse, key and polyline
 * input on it into picks of frequency and phase velocity. reload_plot copies the computer's image,
 * shears and filters the copy, records the shear as one shift per row and as a straight line, then
 * has load_dispersion_curve_plot_fk lay the curves over it. Picks and curves keep true values: the
 * line is subtracted when drawing and added back when reading a position. The shifts, the line and
 * the image copy must therefore come from the same reload.
 */
#include "qt/SWI/swi_mdi_dc_fk_widget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/fft_2d.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_lmo.h"
#include "qt/SWI/swi_mdi_dc_fv_widget.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/sliderparameter.h"

#include <QBoxLayout>
#include <QCheckBox>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Velocity that stands for "no peak found"; a result counts as a pick only when it is greater.
constexpr double kNoPeak = -9999.0;
// Cursor positions below this wavenumber are ignored, because velocity is computed as f / k and
// would blow up near zero or turn negative.
constexpr double kSmallestWavenumber = 0.000001;

}  // namespace

SWI_MDI_DC_FK_Widget::SWI_MDI_DC_FK_Widget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model), m_computer(computer)
{
    setObjectName("SWI_MDI_DC_FK_Widget");
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    m_cb_lmo = row->addCheckBox("Apply linear moveout (no physical meaning, just flattens)", 0, this,
                                SLOT(reload_plot()));
    row->addStretch(10);
    BoxLayoutWidget* sliders = addHBoxLayoutWidget(0, 3, 3);
    m_slope = new SliderParameter_Box_Double("Slope", 0.0, -0.1, 2.0);
    sliders->addWidget(m_slope, 10);
    connect(m_slope, &SliderParameter_Box_Double::valueChanged, this, &SWI_MDI_DC_FK_Widget::handleLMOSlider);
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_plot->m_colorArray->setFourColors(100, QColor(Qt::white), QColor(Qt::lightGray), QColor(Qt::darkGray),
                                        QColor(Qt::green));
    m_plot->placeWidgets();
    addWidget(m_plot, 10);

    m_picks = std::make_shared<SWI_Picks_PR>();
    m_click = std::make_shared<MouseClickUIH>();
    m_move = std::make_shared<MouseMoveUIH>();
    m_key = std::make_shared<KeyClickUIH>();
    m_polyline = std::make_shared<PolyLineUIH>();
    m_polyline_key = std::make_shared<PolyLineUIH>(static_cast<int>(Qt::LeftButton), false, false);
    for (const auto& line : {m_polyline, m_polyline_key}) line->m_linePen = solidPen(QColor(255, 0, 0), 3);
    connect(m_click.get(), &UIH::userEvent, this, &SWI_MDI_DC_FK_Widget::handleMouseClick_FK);
    connect(m_move.get(), &UIH::userEvent, this, &SWI_MDI_DC_FK_Widget::handleMouseMove_FK);
    connect(m_key.get(), &UIH::userEvent, this, &SWI_MDI_DC_FK_Widget::handleKeyClick_FK);
    connect(m_polyline.get(), &UIH::userEvent, this, &SWI_MDI_DC_FK_Widget::handlePolyLine_Left_FK);
    connect(m_polyline_key.get(), &UIH::userEvent, this, &SWI_MDI_DC_FK_Widget::handlePolyLine_Key_FK);
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_DC_FK_Widget::handle_message);
    // Must be cleared before the call below, since reload_plot returns at once while it is set.
    m_building = false;
    reload_plot();
}

SWI_MDI_DC_FK_Widget::~SWI_MDI_DC_FK_Widget() = default;

// Wavenumber by which the display is lowered at frequency f: shown = true - moveout(f), true =
// shown + moveout(f). With alpha 0.001 and beta 0.002, f = 10 gives 0.012, so a true 0.05 is drawn
// at 0.038. Both values are 0 while no moveout is applied, which makes shown and true equal.
double SWI_MDI_DC_FK_Widget::moveout(double f) const
{
    return static_cast<double>(static_cast<float>(f * m_lmo_alpha + m_lmo_beta));
}

// Shift of image row i in wavenumber samples; multiply by dk for a wavenumber. It is 0 for a row
// outside the table or before the table exists, so callers need no range check.
double SWI_MDI_DC_FK_Widget::row_shift(int32_t i) const
{
    if (!m_shifts || i < 0 || static_cast<uint64_t>(i) >= m_shifts->length) return 0.0;
    return m_shifts->m_data[i];
}

// Works on a copy so that the stored curve keeps its true wavenumbers; changing it in place would
// subtract the moveout again on each reload. Points are paired up to the shorter of the two
// coordinate lists.
std::shared_ptr<PR_Points> SWI_MDI_DC_FK_Widget::shown_curve(const PR_Points& curve) const
{
    auto shown = std::make_shared<PR_Points>();
    shown->m_inBase = curve.m_inBase;
    shown->m_inOverlay = curve.m_inOverlay;
    shown->m_symbols = curve.m_symbols;
    shown->m_connect = curve.m_connect;
    shown->m_pen = curve.m_pen;
    for (size_t i = 0; i < curve.m_x.size() && i < curve.m_y.size(); ++i)
        shown->addPoint(curve.m_x[i], curve.m_y[i] - moveout(curve.m_x[i]));
    return shown;
}

void SWI_MDI_DC_FK_Widget::repaint_plot()
{
    m_plot->repaintPlot();
}

void SWI_MDI_DC_FK_Widget::handle_message()
{
    if (m_building || !m_model) return;
    switch (m_model->m_message->value_get_int("Message", -999)) {
        case 1:
        case 6:
        case 8:
            reload_plot();
            break;
        // A repaint is enough for edited picks, because m_picks holds the active pick list itself
        // and not a copy of it.
        case 3:
            repaint_plot();
            break;
        case 7: {
            const double f = m_model->m_message->value_get_double("Frequency", 0.0);
            const double v = m_model->m_message->value_get_double("PhaseVelocity", 0.0);
            // Velocity becomes wavenumber as f / v, with v / f held to at least 1 so that the
            // result never exceeds 1. For f = 10 and v = 500 that is 1 / 50 = 0.02, and the
            // moveout is then taken off to reach the drawn position.
            m_plot->moveTrackCursor(f, 1.0 / std::max(v / f, 1.0) - moveout(f));
            repaint_plot();
            break;
        }
        default:
            break;
    }
}

void SWI_MDI_DC_FK_Widget::handleLMOSlider(QWidget*) { reload_plot(); }

void SWI_MDI_DC_FK_Widget::reload_plot()
{
    if (m_building) return;
    ++m_reload_count;
    // Without a computed image the plot is left as it stands.
    if (!m_computer || !m_computer->image_fk) return;
    // The shear and the filter below write into the image they are given, so they get a clone and
    // the computer's own image stays unchanged for the next reload.
    m_image_copy = m_computer->image_fk->clone();
    const int32_t rows = m_image_copy->length1;
    if (!m_lmo) m_lmo = std::make_shared<SWI_LMO>();
    if (!m_shifts || static_cast<int64_t>(m_shifts->length) != rows)
        m_shifts = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(std::max(rows, 0)));
    // Cleared on each reload, so that switching the moveout off brings moveout() and row_shift()
    // back to 0 instead of leaving the previous shear in the conversions.
    m_lmo_alpha = 0.0;
    m_lmo_beta = 0.0;
    m_shifts->fill(0.0);
    const double df = SWI_Settings::instance().frequency_step;
    const double dk = m_computer->dk;
    const double slope = m_slope->value();
    if (slope > 0.0 && m_cb_lmo->isChecked() && df > 0.0) {
        // The pivot is the row at half the maximum frequency, rounded down: a maximum of 50 with a
        // step of 0.5 gives row 50.
        const int32_t pivot = static_cast<int32_t>(m_max_frequency * 0.5 / df);
        m_lmo->apply(pivot, slope, m_image_copy, m_shifts);
        // One row gives no slope.
        if (rows > 1) m_lmo_alpha = (row_shift(rows - 1) * dk - row_shift(0) * dk) / ((rows - 1) * df);
        m_lmo_beta = row_shift(0) * dk;
    }
    // The pick overlay needs the same line as the image, or the picks would be drawn beside the
    // ridge they belong to.
    m_picks->m_lmoSlope = m_lmo_alpha;
    m_picks->m_lmoIntercept = m_lmo_beta;
    // The filter follows the moveout check box even when the slope is 0, and runs after the shear
    // so that it acts on the flattened image. Each cutoff is held within 0.025 .. 0.95.
    if (m_apply_2d_filter && m_cb_lmo->isChecked()) {
        if (!m_filter) m_filter = std::make_shared<FFT_2D>();
        m_filter->compute(m_image_copy, 1);
        if (m_filter->valid()) {
            m_filter->low_pass_ellipse(std::max(0.025, std::min(0.95, m_cutoff_x)),
                                       std::max(0.025, std::min(0.95, m_cutoff_y)));
            m_filter->inverse(m_image_copy);
        }
    }
    m_image = std::make_shared<PR_Array2D>(m_image_copy, 0.0, m_computer->kmin, df, dk);
    load_dispersion_curve_plot_fk();
}

// Rebuilds the plot from the image and moveout of the last reload: the image first, then the picks
// and the optional curves, and last the input handlers.
void SWI_MDI_DC_FK_Widget::load_dispersion_curve_plot_fk()
{
    m_plot->clearPlot();
    // The lower bound keeps the locked frequency range from being empty when the maximum is 0.
    m_plot->m_viewport2D->lockX(0.0, std::max(m_max_frequency, 0.0001));
    // Dropped here and made again only with the interpolated overlay, so the edit keys get a null
    // curve while that overlay is off.
    m_tracked_curve.reset();
    if (m_computer && m_image) {
        m_plot->addRenderable(m_image, 1000);
        m_picks->m_pickList = m_model ? m_model->m_active_picklist : nullptr;
        m_plot->addOverlay(m_picks, SWI_Picks_PR::kWavenumberLayer);
        if (m_overlay_interpolated_picks && m_model) {
            // The neighbour table is brought up to date before it is read. Only its entry 0 is
            // used, and a missing one is passed on as null.
            m_model->interpolations_update();
            const auto found = m_model->m_interp_neighbours.find(0);
            const auto predicted = found == m_model->m_interp_neighbours.end() ? nullptr : found->second;
            SWI_CurveMarks cross;
            cross.cross = true;
            cross.symbolSize = 9;
            m_plot->addOverlay(make_pick_list_interpolation_renderable(predicted, QColor(0, 0, 0), cross, true,
                                                                       m_lmo_alpha, m_lmo_beta),
                               1000);
            auto guided = make_pick_list_interpolation(0);
            m_tracked_curve = make_pick_list_interpolation(0);
            // The tracking limits are stored in the computer, so they have to be set before
            // track_fk is called.
            m_computer->max_frequency_change = m_interp_max_freq_change;
            m_computer->tracking_percent = m_interp_amplitude_percent;
            std::cout << " SWI_MDI_DC_FK_Widget::DisplayInterpolatedPicks() " << " m_lmo_alpha " << m_lmo_alpha
                      << " m_lmo_beta " << m_lmo_beta << std::endl;
            // Tracked on the image as shown (sheared and filtered); the
            // curves hold true velocities and are drawn with the moveout.
            m_computer->track_fk(predicted, guided, m_tracked_curve, m_image_copy, m_shifts);
            SWI_CurveMarks square;
            square.square = true;
            SWI_CurveMarks line;
            line.line = true;
            m_plot->addOverlay(make_pick_list_interpolation_renderable(guided, QColor(255, 0, 255), square, true,
                                                                       m_lmo_alpha, m_lmo_beta),
                               1000);
            m_plot->addOverlay(make_pick_list_interpolation_renderable(m_tracked_curve, QColor(255, 0, 0), line,
                                                                       true, m_lmo_alpha, m_lmo_beta),
                               1000);
        }
        if (m_overlay_masw_solution && m_masw_solution_name.size() > 2) {
            const double u = m_model ? m_model->m_unit_factor : 1.0;
            auto points = std::make_shared<PR_Points>();
            points->m_inBase = false;
            points->m_inOverlay = true;
            points->m_symbols = false;
            points->m_pen = solidPen(QColor(0, 0, 255), 5);
            for (const auto& [f, v] :
                 masw_solution_curve(m_model, m_masw_solution_name, m_masw_failed_name, 100.0, 2500.0, 20.0))
                if (m_masw_min_frequency <= f && f < m_masw_max_frequency)
                    points->addPoint(f, f / (u * v) - moveout(f));
            m_plot->addOverlay(points, 1000);
        }
        // The curves predicted by the last interactive inversion, held in
        // this plane's unit, drawn where the moveout shows them.
        if (SWI_PredictedCurves* predicted = SWI_PredictedCurves::of(m_model.get()))
            for (const auto& [mode, curve] : predicted->wavenumber)
                if (curve) m_plot->addOverlay(shown_curve(*curve), 1000);
    }
    // A line left over from before the reload may have been drawn under another moveout, so both
    // are emptied before they are attached.
    m_polyline->reset();
    m_polyline_key->reset();
    m_plot->addUIH(m_click);
    m_plot->addUIH(m_move);
    m_plot->addUIH(m_key);
    m_plot->addUIH(m_polyline);
    m_plot->addUIH(m_polyline_key);
    m_plot->setScaleMethod_2();
    m_plot->setHorizontalAxisTitle("Frequency");
    m_plot->setVerticalAxisTitle("Wavenumber");
    m_plot->mooz();
}

void SWI_MDI_DC_FK_Widget::handlePolyLine_Left_FK(UIH* sender) { handlePolyLine_FK(sender); }

void SWI_MDI_DC_FK_Widget::handlePolyLine_Key_FK(UIH* sender) { handlePolyLine_FK(sender); }

// Both polyline handlers end here. A finished line gives at most one pick for each frequency row
// it crosses: with Shift the velocity lies exactly on the line, otherwise pick_fk looks for it on
// the image from there. Events while the line is still being drawn are ignored.
void SWI_MDI_DC_FK_Widget::handlePolyLine_FK(UIH* sender)
{
    auto* line = dynamic_cast<PolyLineUIH*>(sender);
    if (m_building || !line || line->Picking || line->EventCode < 1000) return;
    if (!m_computer || !m_computer->computed || !m_model || !m_model->m_active_picklist) return;
    const UID* input = line->m_data.get();
    const bool shift = input && input->ShiftPressed;
    if (m_image_copy) {
        const SWI_Settings& settings = SWI_Settings::instance();
        const int32_t mode = m_model->m_pick_mode;
        for (int32_t i = 0; i < settings.frequency_count; ++i) {
            const double f = i * settings.frequency_step;
            bool found = false;
            const double y = line->valueAt(f, found);
            if (!found) continue;
            const double k = y + moveout(f);
            // The k passed is a true wavenumber while the image copy is sheared, so the row's
            // shift goes along with its sign reversed.
            const double v = shift ? f / k : m_computer->pick_fk(f, k, m_image_copy, -row_shift(i));
            // Slow results are dropped, and with them a kNoPeak answer. At f = 10, k = 0.04 gives
            // 250 and is kept, while k = 0.05 gives 200 and is not.
            if (v > 220.0) m_model->m_active_picklist->add_pick(mode, f, v);
        }
    }
    line->reset();
    // Sent once after the loop, so a long line causes one notification and not one per pick.
    m_model->notify(3);
    repaint_plot();
}

void SWI_MDI_DC_FK_Widget::handleMouseClick_FK(UIH*) {}

// Publishes the frequency and phase velocity under the cursor as message 7. Both values go into
// the message record before it is sent, because receivers read them from there; this widget does
// so too, in handle_message.
void SWI_MDI_DC_FK_Widget::handleMouseMove_FK(UIH*)
{
    if (m_building || !m_computer || !m_computer->computed || !m_model) return;
    // The moveout is evaluated at the frequency set_frequency returns, not at the raw cursor
    // position, so the velocity belongs to the frequency that is published.
    const double f = m_computer->set_frequency(m_move->WorldX);
    const double k = m_move->WorldY + moveout(f);
    if (k < kSmallestWavenumber) return;
    m_model->m_message->value_set_double("Frequency", f);
    m_model->m_message->value_set_double("PhaseVelocity", f / k);
    m_model->send_message(7);
}

void SWI_MDI_DC_FK_Widget::handleKeyClick_FK(UIH*)
{
    if (m_building || !m_model) return;
    // Hot keys come first, so they work even before a dispersion image has been computed.
    if (handle_hot_keys(m_model, m_key)) return;
    if (!m_computer || !m_computer->computed || !m_model->m_active_picklist) return;
    const auto& picks = m_model->m_active_picklist;
    const double df = SWI_Settings::instance().frequency_step;
    const double f = m_computer->set_frequency(m_key->WorldX);
    // Belongs to the set_frequency call just above and selects the row shift that matches f.
    const int32_t row = m_computer->snapped_row;
    const double k = m_key->WorldY + moveout(f);
    if (k < kSmallestWavenumber) return;
    const int32_t mode = m_model->m_pick_mode;
    switch (m_key->Key) {
        // A takes the velocity pick_fk finds on the image near the cursor, and adds nothing when
        // there is no peak; Z below takes the cursor position itself.
        case Qt::Key_A:
            if (m_image_copy) {
                const double v = m_computer->pick_fk(f, k, m_image_copy, -row_shift(row));
                if (v > kNoPeak) picks->add_pick(mode, f, v);
            }
            break;
        case Qt::Key_Z:
            picks->add_pick(mode, f, f / k);
            break;
        default: {
            // Lets the edit keys pick on the image at other frequencies: it turns a velocity into
            // a wavenumber, so g = 10 and w = 250 start at 0.04, and uses the shift of the row it
            // is given. Without an image it answers kNoPeak.
            const auto along = [this](int32_t i, double g, double w) {
                return m_image_copy ? m_computer->pick_fk(g, g / w, m_image_copy, -row_shift(i)) : kNoPeak;
            };
            // A false answer leaves the method here, so the notification below is not sent for
            // that key.
            if (!apply_pick_edit_key(m_key->Key, *picks, mode, f, df, m_tracked_curve, along)) return;
            break;
        }
    }
    m_model->notify(3);
}

}  // namespace Tarnwick
