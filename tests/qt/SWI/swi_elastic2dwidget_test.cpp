/*
 * Builds the wave-equation window on a small hand-made model and checks what its controls, plots,
 * pick lists and dialogs do. A case usually goes through display(), which opens a main window and
 * a separate SWI_Elastic2DWidget sharing that window's merge and model objects. It then places an
 * Elastic2D in m_weq->model, calls reload_combo() so the lists know the model's arrays, picks an
 * entry and reloads the plot concerned. Results are read straight from the widget's members, from
 * the renderables lying on its plots, or from captured standard output. Mouse and key handlers are
 * called with a null argument after the case has filled in the position and key fields they work
 * from. Dialogs are answered by scripts that must be in place before the call that opens them.
 */
#include "qt/SWI/swi_elastic2dwidget.h"

#include "data/Elastic/elastic2d.h"
#include "data/Gather/gather.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_particlemotionanalysis.h"
#include "data/SWI/swi_settings.h"
#include "data/SWI/swi_waveequation.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_inversion.h"
#include "data/Shared/radon_linear.h"
#include "data/Shared/table.h"
#include "qt/Shared/simpletable.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "data/Shared/errorreporter.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/stackedarraywidget.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/staggeredgridwidget.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Accepts null and then returns an empty list, so a tab widget that tabs_holding() did not find
// shows up as a failed comparison instead of a crash.
QStringList tab_names(const QTabWidget* t)
{
    QStringList out;
    for (int i = 0; t && i < t->count(); ++i) out << t->tabText(i);
    return out;
}

// The window holds several tab widgets, so one is recognised by the text of its first tab. Empty
// tab widgets are passed over before tabText(0) is asked for, and null comes back when nothing
// matches.
QTabWidget* tabs_holding(QWidget& w, const QString& first)
{
    for (auto* t : w.findChildren<QTabWidget*>())
        if (t->count() > 0 && t->tabText(0) == first) return t;
    return nullptr;
}

// The text of the control at column 1 of the row whose label reads `label`.
QString row_value(QWidget& w, const QString& label)
{
    // Every grid layout below the widget is searched, and the first row with the wanted label and
    // a control beside it wins. A label that occurs in two grids would therefore give the value of
    // whichever grid findChildren lists first.
    for (auto* grid : w.findChildren<QGridLayout*>()) {
        for (int r = 0; r < grid->rowCount(); ++r) {
            QLayoutItem* l = grid->itemAtPosition(r, 0);
            QLayoutItem* v = grid->itemAtPosition(r, 1);
            // itemAtPosition gives null for an empty cell, and a cell may hold a layout instead of
            // a widget, so both are checked before the cast to QLabel.
            auto* text = l && l->widget() ? qobject_cast<QLabel*>(l->widget()) : nullptr;
            if (!text || text->text() != label || !v || !v->widget()) continue;
            if (auto* e = qobject_cast<QLineEdit*>(v->widget())) return e->text();
            // The row exists but its control is not a line edit. The distinct text keeps this
            // apart from "(missing)", which means that no row has the label.
            return "(control)";
        }
    }
    return "(missing)";
}

// The whole text must match. A search by prefix could not tell "Steepest descent update" from
// "Steepest descent update - vp", and one is disabled while the other is enabled.
QPushButton* button(QWidget& w, const QString& text)
{
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Keeps a main window and the widget under test together. Members are destroyed in reverse order
// of declaration, so the widget goes before the window whose merge and model objects it was built
// on; swapping the two lines would reverse that.
struct Opened {
    std::unique_ptr<SWI_MainWIndow> window;
    std::unique_ptr<SWI_Elastic2DWidget> w;
};

// Opens the named model in a main window and builds a second, free-standing widget on it. The
// third constructor argument is null here, where the MASW dialog case passes the window's
// m_computer instead. The window also stays reachable through the result, for sending messages and
// selecting locations.
Opened display(const char* name, const std::string& units = "Meters")
{
    Opened d;
    d.window = open(name, units);
    quietly([&] { d.w = std::make_unique<SWI_Elastic2DWidget>(d.window->m_merge, d.window->m_model, nullptr); });
    return d;
}

// A small elastic model whose recorded "e2d_vz" carries a ramp of samples.
std::shared_ptr<Elastic2D> small_model()
{
    std::shared_ptr<Elastic2D> m;
    quietly([&] { m = std::make_shared<Elastic2D>(60.0, 30.0, 10.0, 1.0, 2.0, 30.0, 1000.0, 0.25, 0.002, 0.25, 1.0); });
    // The pointer leads to the model's own recorded gather, so the samples written below are what
    // later reloads of "e2d_vz" start from.
    const auto g = m->gather("e2d_vz");
    for (int t = 0; t < g->traceCount(); ++t) {
        const auto s = g->getTrace(t, false)->getSamples();
        // The ramp repeats every seven samples and grows with the trace number: trace 0 runs from
        // 0 to 0.006, trace 1 from 0 to 0.012. The largest value of the gather thus stands at
        // sample 6 of the last trace, which the reload case uses as its reference.
        for (uint64_t k = 0; k < s->length; ++k) s->m_data[k] = 0.001f * static_cast<float>((t + 1) * (k % 7));
    }
    return m;
}

// A hand-made gather of the given offsets, `n` samples at `dt` ms.
std::shared_ptr<Gather> offsets_gather(const std::vector<double>& offsets, int n, float dt)
{
    auto g = std::make_shared<Gather>();
    g->m_sampleInterval = dt;
    g->m_samplesPerTrace = n;
    // The header column is added before the first trace is made, and its index is kept for setting
    // the offset on each trace.
    const int32_t h = g->headerIndexAdd("Trace", "Offset", 6);
    for (const double x : offsets) {
        const auto t = g->newTrace();
        t->m_sampleInterval = dt;
        t->setHeader(h, x);
        // All samples start at 1. In the synthetic-event case this background would raise a peak
        // of 100 to 101 if events were added on top of the old samples, so the tight tolerance
        // there also proves that they are replaced.
        std::vector<float> zeros(static_cast<size_t>(n), 1.0f);
        t->setSamples(n, zeros.data(), true);
        t->prepareSamples();
    }
    return g;
}

}  // namespace

// The three panels with their tabs and rows; the feet set of rows 12 to 18
// only for "Feet"; the GPU box and the plain steepest-descent button cannot
// be used; construction draws no gather.
TEST(SwiElastic2DWidget, FrameAndControls)
{
    // One opening of the window: the units given to the model and the labels and default texts
    // expected for them. The unit is part of the label, so a widget that chose the wrong set would
    // make row_value() return "(missing)".
    struct Case {
        const char* model;
        std::string units;
        const char* minOffsetLabel;
        const char* minOffset;
        const char* maxOffsetLabel;
        const char* maxOffset;
    };
    // The second case spells the unit "feet" in lower case and expects the metric labels and
    // defaults, 10 and 1000. The comparison with "Feet" is thus sensitive to case, and any other
    // spelling counts as metric.
    for (const Case& c : {Case{"WE1", "Feet", "Minimum offset (ft)", "200", "Maximum offset (ft)", "3300"},
                          Case{"WE2", "feet", "Minimum offset (m)", "10", "Maximum offset (m)", "1000"},
                          Case{"WE3", "Meters", "Minimum offset (m)", "10", "Maximum offset (m)", "1000"}}) {
        SCOPED_TRACE(c.units);
        Opened d = display(c.model, c.units);
        SWI_Elastic2DWidget& w = *d.w;
        EXPECT_EQ(w.objectName(), "SWI_Elastic2DWidget");
        EXPECT_EQ(w.count(), 3);
        EXPECT_EQ(tab_names(tabs_holding(w, "Options")), QStringList({"Options", "Seismic display", "Inversion"}));
        EXPECT_EQ(tab_names(tabs_holding(w, "Input gather")),
                  QStringList({"Input gather", "Synthetic linear events", "Numerical solution", "Radon transform",
                               "Filtered gather"}));
        EXPECT_EQ(tab_names(tabs_holding(w, "Vertical profile")),
                  QStringList({"Vertical profile", "Cross section display", "Individual trace analysis"}));
        EXPECT_EQ(row_value(w, c.minOffsetLabel), c.minOffset);
        EXPECT_EQ(row_value(w, c.maxOffsetLabel), c.maxOffset);
        EXPECT_EQ(row_value(w, "Maximum frequncy"), "20");
        EXPECT_EQ(row_value(w, "Particle motion analysis window"), "31");
        EXPECT_FALSE(w.m_use_gpu->isEnabled());
        EXPECT_FALSE(w.m_use_gpu->isChecked());
        // The pointer is asserted first because the next line dereferences it, and button()
        // returns null when the text is not found.
        ASSERT_TRUE(button(w, "Steepest descent update"));
        EXPECT_FALSE(button(w, "Steepest descent update")->isEnabled());
        EXPECT_TRUE(button(w, "Steepest descent update - vp")->isEnabled());
        // The flag has to be down again once the constructor returns.
        EXPECT_FALSE(w.m_being_built);
        EXPECT_TRUE(w.m_gather_plot->m_plot->m_image->m_baseList.empty());
        EXPECT_EQ(w.m_source_list->itemText(1), "Particle motion - crude vz filter");
        EXPECT_EQ(w.m_synthetic_velocity[0]->text(), "4000");
        EXPECT_EQ(w.m_synthetic_velocity[4]->text(), "2000");
        EXPECT_EQ(w.m_synthetic_time[4]->text(), "1000");
        // -9999 is the value velocity1 holds while no velocity has been set. The taper drag case
        // starts from this state and expects the intercept to stay put as long as it lasts.
        EXPECT_EQ(w.m_taper->velocity1, -9999.0);
        EXPECT_EQ(w.m_taper->time2, 300.0);
        EXPECT_TRUE(w.findChild<StaggeredGridWidget*>());
    }
}

// The lists of a model, the shown copy scaled to 1000 and the model's own
// gather untouched, the view's cursor messages, and the empty plot without a
// model.
TEST(SwiElastic2DWidget, GatherListsAndReload)
{
    Opened d = display("WE4");
    SWI_Elastic2DWidget& w = *d.w;
    quietly([&] { w.reload_combo(); });
    EXPECT_EQ(w.m_gather_list->count(), 0) << "nothing without a model";

    const auto model = small_model();
    w.m_weq->model = model;
    quietly([&] { w.reload_combo(); });
    QStringList gathers;
    for (int i = 0; i < w.m_gather_list->count(); ++i) gathers << w.m_gather_list->itemText(i);
    // The seven recorded gathers come in alphabetical order, and the entry for linear events is
    // added after them, outside that order.
    EXPECT_EQ(gathers, QStringList({"e2d_sum_vx", "e2d_sum_vz", "e2d_txx", "e2d_txz", "e2d_tzz", "e2d_vx", "e2d_vz",
                                    "Linear events ==>"}));
    EXPECT_GT(w.m_attribute_list->count(), 3);
    // Strictly less than, so the check rules out a name listed twice as well as a wrong order.
    for (int i = 1; i < w.m_attribute_list->count(); ++i)
        EXPECT_LT(w.m_attribute_list->itemText(i - 1), w.m_attribute_list->itemText(i));

    const auto own = model->gather("e2d_vz");
    // Sample 6 of the last trace is the peak of the ramp from small_model(). It is noted before
    // the reload so that the comparison further down can show that scaling did not reach the
    // model's own samples.
    const float ownPeak = own->getTrace(own->traceCount() - 1, false)->getSamples()->m_data[6];
    w.m_gather_list->selectText("e2d_vz");
    quietly([&] { w.reload_gather(); });
    ASSERT_TRUE(w.m_gather);
    // The two pointers must differ: the displayed gather is scaled in place, and sharing the
    // object would change the recording itself.
    EXPECT_NE(w.m_gather, own);
    float peak = 0.0f;
    for (int t = 0; t < w.m_gather->traceCount(); ++t) {
        const auto s = w.m_gather->getTrace(t, false)->getSamples();
        for (uint64_t k = 0; k < s->length; ++k) peak = std::max(peak, std::fabs(s->m_data[k]));
    }
    // Whatever the size of the recorded values, the largest absolute sample over all traces of the
    // displayed copy is brought to 1000.
    EXPECT_NEAR(peak, 1000.0f, 1e-2);
    EXPECT_EQ(own->getTrace(own->traceCount() - 1, false)->getSamples()->m_data[6], ownPeak);
    EXPECT_EQ(bases<PR_Wiggles>(w.m_gather_plot).size(), 1u);
    EXPECT_TRUE(overlays<SWI_TaperZone_PR>(w.m_gather_plot).empty());
    // The taper zone appears on the next reload_gather() after the box is ticked; the check before
    // it shows that the same plot had no zone while the box was clear.
    w.m_apply_taper->setChecked(true);
    quietly([&] { w.reload_gather(); });
    EXPECT_EQ(overlays<SWI_TaperZone_PR>(w.m_gather_plot).size(), 1u);

    // "Apply LMO": a cursor message shows the model's gather, shifted, and
    // leaves the display's own copy in place.
    w.m_gather_view->setCurrentIndex(2);
    const auto kept = w.m_gather;
    // Both values are placed in the shared message before it is sent, because the widget reads
    // frequency and phase velocity from there when it reacts.
    d.window->m_model->m_message->value_set_double("Frequency", 10.0);
    d.window->m_model->m_message->value_set_double("PhaseVelocity", 400.0);
    quietly([&] { d.window->m_model->send_message(7); });
    EXPECT_EQ(w.m_gather, kept);
    // The wiggle plot now points at another gather than m_gather. Code that needs what is on the
    // screen has to ask m_wiggles, while m_gather remains the scaled copy from the last reload.
    const auto shown = w.m_wiggles->m_gather;
    ASSERT_TRUE(shown);
    EXPECT_NE(shown, kept);
    const int32_t h = shown->headerIndex("Trace", "Offset");
    const auto last = shown->getTrace(shown->traceCount() - 1, false);
    // Linear moveout moves a trace earlier by its travel time at the phase velocity, in
    // milliseconds. At 400 m/s an offset of 40 m gives -1000 * 40 / 400 = -100.
    EXPECT_NEAR(last->m_timeShift, -1000.0 * last->getHeader(h) / 400.0, 1e-3);
    grab(w, "wave_equation", 1500, 900);
}

// Dragging the taper lines edits the display's own record only.
TEST(SwiElastic2DWidget, TaperLineDrag)
{
    Opened d = display("WE5");
    SWI_Elastic2DWidget& w = *d.w;
    w.m_weq->model = small_model();
    // The model may have no active taper, so the pointer can be null. Its velocity is noted here
    // and compared after the drags, to show that the widget works on a record of its own.
    const auto modelZone = d.window->m_model->m_active_taper;
    const double modelV1 = modelZone ? modelZone->velocity1 : 0.0;
    auto& move = *w.m_gather_move;
    move.LeftDown = true;
    // WorldX is the offset and WorldY the time in milliseconds. With the intercept time1 at 0, a
    // cursor at 0.5 lies too close to it to give a usable slope, and the velocity keeps its unset
    // value.
    move.WorldX = 500.0;
    move.WorldY = 0.5;
    quietly([&] { w.handleSeismicMove(nullptr); });
    EXPECT_EQ(w.m_taper->velocity1, -9999.0) << "less than 1 ms after the intercept";
    // From here the drag is meant for the intercept of the first line. Moving it needs a slope to
    // project the cursor back to zero offset, and without a velocity there is none.
    w.m_fast_t->setChecked(true);
    quietly([&] { w.handleSeismicMove(nullptr); });
    EXPECT_EQ(w.m_taper->time1, 0.0) << "no intercept while the velocity is unset";
    w.m_fast_v->setChecked(true);
    move.WorldY = 300.0;
    quietly([&] { w.handleSeismicMove(nullptr); });
    // The line runs from the intercept at 0 ms through the cursor at offset 500 and 300 ms: 1000 *
    // 500 / (300 - 0) = 1666.67.
    EXPECT_NEAR(w.m_taper->velocity1, 1666.67, 0.01);
    if (modelZone) {
        EXPECT_EQ(modelZone->velocity1, modelV1);
    }
    // With the button released the same handler must do nothing. Had it acted, the cursor at 100
    // ms would have given 1000 * 500 / 100 = 5000.
    move.LeftDown = false;
    move.WorldY = 100.0;
    quietly([&] { w.handleSeismicMove(nullptr); });
    EXPECT_NEAR(w.m_taper->velocity1, 1666.67, 0.01) << "only while the left button is held";
}

// The cross-section: small attributes scaled up to 1000, wavefields on a
// symmetric colour range, velocities times the unit factor.
TEST(SwiElastic2DWidget, CrossSection)
{
    // One attribute with a single non-zero cell: the value put into the model, the value expected
    // in the image, and whether the colour range is symmetric about zero.
    struct Case {
        const char* model;
        std::string units;
        const char* name;
        double cell;
        double drawn;
        bool symmetric;
    };
    // A peak of 0.02 is raised to 1000, while peaks of 0.1 and 0.5 are drawn as they are. Of the
    // two cases in feet only e2d_vs takes the unit factor, 300 * 3.2808 = 984.24; e2d_vz is a
    // wavefield and keeps its 0.5.
    for (const Case& c : {Case{"WE6", "Meters", "e2d_txz", 0.02, 1000.0, true},
                          Case{"WE7", "Meters", "e2d_txx", 0.1, 0.1, true},
                          Case{"WE8", "Feet", "e2d_vs", 300.0, 300.0 * 3.2808, false},
                          Case{"WE9", "Feet", "e2d_vz", 0.5, 0.5, true}}) {
        SCOPED_TRACE(c.name);
        Opened d = display(c.model, c.units);
        SWI_Elastic2DWidget& w = *d.w;
        w.m_weq->model = small_model();
        // Clearing the array first makes the one cell its peak, so the scale is known exactly:
        // 1000 / 0.02 = 50000 in the first case.
        w.m_weq->model->fillArray(c.name, 0.0);
        w.m_weq->model->array(c.name)->set(3, 2, c.cell);
        // The attribute list is filled from the model, so it has to be reloaded before a name can
        // be selected in it.
        quietly([&] { w.reload_combo(); });
        w.m_attribute_list->selectText(c.name);
        testing::internal::CaptureStdout();
        w.reload_plot();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("SWI_Elastic2DWidget::reload_plot() ") + c.name), std::string::npos);
        EXPECT_NE(out.find("SWI_Elastic2DWidget::reload_plot() maximum "), std::string::npos);
        const auto images = bases<PR_Array2D>(w.m_section_plot);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_NEAR(images[0]->m_values->get(3, 2), c.drawn, 1e-3 * c.drawn);
        EXPECT_EQ(images[0]->m_symmetric, c.symmetric);
        // The image spans the full grid, nx by nz, with x as the first index and depth as the
        // second.
        EXPECT_EQ(images[0]->m_values->length1, w.m_weq->model->nx);
        EXPECT_EQ(images[0]->m_values->length2, w.m_weq->model->nz);
    }
}

// Synthetic events: a Ricker wavelet per ticked row along t0 + 1000 x / v;
// fields read with their clamps only for rows that are on; a row without a
// positive velocity adds nothing.
TEST(SwiElastic2DWidget, SyntheticEvents)
{
    Opened d = display("WE10");
    SWI_Elastic2DWidget& w = *d.w;
    // The gather is set directly and no model is present; make_synthetic() needs just m_gather and
    // the rows of fields.
    w.m_gather = offsets_gather({0.0, 1000.0}, 300, 4.0f);
    w.m_synthetic_on[0]->setChecked(true);
    w.m_synthetic_time[1]->setText("abc");  // row 2 is off: not read
    w.make_synthetic();
    // The first row has a velocity of 4000 and its event starts at 200 ms. At offset 0 it peaks at
    // 200 ms, and at offset 1000 at 200 + 1000 * 1000 / 4000 = 450 ms.
    for (const auto& [trace, peakMs] : std::vector<std::pair<int, double>>{{0, 200.0}, {1, 450.0}}) {
        const auto s = w.m_gather->getTrace(trace, false)->getSamples();
        uint64_t best = 0;
        for (uint64_t k = 0; k < s->length; ++k)
            if (s->m_data[k] > s->m_data[best]) best = k;
        EXPECT_NEAR(best * 4.0, peakMs, 4.0) << trace;
        // At 4 ms per sample, 200 ms is sample 50 exactly and shows the full height of 100. 450 ms
        // falls half-way between samples 112 and 113, so the highest sample lies below the true
        // peak and gets a wider tolerance.
        EXPECT_NEAR(s->m_data[best], 100.0, trace == 0 ? 1e-3 : 20.0);
    }
    EXPECT_EQ(w.m_synthetic_time[1]->text(), "abc");

    w.m_synthetic_on[0]->setChecked(false);
    w.m_synthetic_on[1]->setChecked(true);
    // A velocity of zero would divide by zero in the travel time. The row must be passed over,
    // which the check for finite samples below confirms.
    w.m_synthetic_velocity[1]->setText("0");
    w.m_synthetic_on[2]->setChecked(true);
    w.m_synthetic_velocity[2]->setText("20000");
    w.m_synthetic_time[2]->setText("abc");
    w.make_synthetic();
    // Reading a row that is on writes the corrected value back into its field: 20000 comes down to
    // the upper limit of 10000, and a time that is no number becomes 0.
    EXPECT_EQ(w.m_synthetic_velocity[2]->text(), "10000");
    EXPECT_EQ(w.m_synthetic_time[2]->text(), "0");
    for (int t = 0; t < 2; ++t) {
        const auto s = w.m_gather->getTrace(t, false)->getSamples();
        for (uint64_t k = 0; k < s->length; ++k) ASSERT_TRUE(std::isfinite(s->m_data[k]));
    }
    // Offset 1000 at 10000 m/s: the third row alone, peaking at 100 ms.
    const auto s = w.m_gather->getTrace(1, false)->getSamples();
    // 0 + 1000 * 1000 / 10000 = 100 ms, which at 4 ms per sample is index 25. The event hits that
    // sample exactly, so the full height is expected.
    EXPECT_NEAR(s->m_data[25], 100.0, 1e-3);

    // Override ticked with every row off: the shown gather is all zeros.
    w.m_weq->model = small_model();
    quietly([&] { w.reload_combo(); });
    for (auto* on : w.m_synthetic_on) on->setChecked(false);
    w.m_synthetic_override->setChecked(true);
    quietly([&] { w.reload_gather(); });
    ASSERT_TRUE(w.m_gather);
    for (int t = 0; t < w.m_gather->traceCount(); ++t) {
        const auto z = w.m_gather->getTrace(t, false)->getSamples();
        for (uint64_t k = 0; k < z->length; ++k) ASSERT_EQ(z->m_data[k], 0.0f);
    }
}

// A click half-way between two traces analyses the first of them.
TEST(SwiElastic2DWidget, TraceAnalysisClick)
{
    Opened d = display("WE11");
    SWI_Elastic2DWidget& w = *d.w;
    testing::internal::CaptureStdout();
    // Without a model the handler prints its name and stops. The whole output is compared,
    // including the blank before the line end where the trace number would otherwise stand.
    w.handleSeismicClick(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SWI_Elastic2DWidget::handleSeismicClick \n");
    w.m_weq->model = small_model();
    // Replaces the gather with three traces at known offsets, so that the position of the click
    // decides the trace.
    w.m_gather = offsets_gather({100.0, 200.0, 300.0}, 50, 4.0f);
    // 150 is equally far from the traces at 100 and 200. The tie goes to the lower index, and the
    // handler prints 0.
    w.m_gather_click->WorldX = 150.0;
    testing::internal::CaptureStdout();
    w.handleSeismicClick(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SWI_Elastic2DWidget::handleSeismicClick 0\n"), std::string::npos) << out;
    // A click on a trace runs the particle motion analysis if it has not been done, then fills the
    // trace display with four arrays.
    EXPECT_TRUE(w.m_weq->particle_motion->done);
    EXPECT_EQ(w.m_trace_analysis->m_arrays.size(), 4u);
}

// Every gather reload computes both images and hands the gather to the Radon
// transform; the picks are drawn over both plots, in the wavenumber plane at
// its layer.
TEST(SwiElastic2DWidget, DispersionImagesAndRadon)
{
    Opened d = display("WE12");
    SWI_Elastic2DWidget& w = *d.w;
    w.m_weq->model = small_model();
    // Typed before the reload, because reload_gather() also computes the dispersion images and
    // reads this field on the way.
    w.m_min_wavelength->setText("5");
    quietly([&] { w.reload_combo(); });
    w.m_gather_list->selectText("e2d_vz");
    quietly([&] { w.reload_gather(); });
    EXPECT_EQ(w.m_min_wavelength->text(), "5") << "read within its check's range, left as typed";
    ASSERT_TRUE(w.m_weq->dispersion->computed);
    ASSERT_EQ(bases<PR_Array2D>(w.m_fv_plot).size(), 1u);
    // The vertical axis of the frequency-velocity image must begin at the computer's vmin;
    // otherwise the picks drawn over it, which are in true velocities, would sit at the wrong
    // height.
    EXPECT_EQ(bases<PR_Array2D>(w.m_fv_plot)[0]->m_y0, w.m_weq->dispersion->vmin);
    EXPECT_EQ(bases<PR_Array2D>(w.m_fk_plot).size(), 1u);
    EXPECT_EQ(overlays<SWI_Picks_PR>(w.m_fv_plot).size(), 2u);
    const auto& fk = w.m_fk_plot->m_plot->m_image->m_overlayList;
    int atWavenumberLayer = 0;
    // The overlay list holds renderables of different kinds, so each is cast to the picks type
    // before its layer is compared.
    for (const auto& o : fk)
        if (dynamic_cast<SWI_Picks_PR*>(o->m_renderable.get()) && o->m_layer == SWI_Picks_PR::kWavenumberLayer)
            ++atWavenumberLayer;
    EXPECT_EQ(atWavenumberLayer, 2);
    EXPECT_TRUE(w.m_synthetic_picks_pr->m_plusMarkers);

    // The reload hands over the gather without computing the panel; the transform itself runs when
    // compute_radon() is called. That call also produces the filtered gather and its plot, which
    // are checked last.
    ASSERT_TRUE(w.m_radon->m_gather);
    testing::internal::CaptureStdout();
    w.compute_radon();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SWI_Elastic2DWidget::compute_radon() , millisec = "), std::string::npos);
    ASSERT_TRUE(w.m_radon->panel());
    EXPECT_EQ(w.m_radon->panel()->length1, 200);
    EXPECT_EQ(w.m_radon->panel()->length2, 200);
    const auto planes = bases<PR_Array2D>(w.m_radon_plot);
    ASSERT_EQ(planes.size(), 1u);
    EXPECT_EQ(planes[0]->m_x0, 1500.0);
    EXPECT_EQ(planes[0]->m_y0, 0.0);
    EXPECT_TRUE(planes[0]->m_symmetric);
    ASSERT_TRUE(w.m_filtered_gather);
    EXPECT_EQ(bases<PR_Wiggles>(w.m_filtered_plot).size(), 1u);
}

// Key picks on the synthetic list (mode 0): Z twice at one frequency keeps
// the second velocity, D removes within 0.7 of a frequency step, C all;
// the model's own picks are never touched.
TEST(SwiElastic2DWidget, KeyPicksAndStatistics)
{
    Opened d = display("WE13");
    SWI_Elastic2DWidget& w = *d.w;
    auto& key = *w.m_fv_key;
    key.WorldX = 10.0;
    key.WorldY = 300.0;
    key.Key = Qt::Key_Z;
    w.handleKeyClick_FV(nullptr);
    // The key is pressed while no image exists. It must leave the list empty, since there is no
    // frequency grid yet to place a pick on.
    EXPECT_TRUE(w.m_weq->modelled_picks->picks.empty()) << "no images yet";

    w.m_weq->model = small_model();
    quietly([&] { w.reload_combo(); });
    w.m_gather_list->selectText("e2d_vz");
    quietly([&] { w.reload_gather(); });
    ASSERT_TRUE(w.m_weq->dispersion->computed);
    const double df = SWI_Settings::instance().frequency_step;
    // A pick takes the frequency that set_frequency() returns for the cursor position, not the
    // cursor position itself. The later key presses are therefore placed relative to f and not to
    // 10.
    const double f = w.m_weq->dispersion->set_frequency(10.0);
    w.handleKeyClick_FV(nullptr);
    key.WorldY = 320.0;
    w.handleKeyClick_FV(nullptr);
    // The second Z falls on the same frequency, so it replaces the velocity of 300 by 320 and does
    // not add a pick.
    ASSERT_EQ(w.m_weq->modelled_picks->picks.size(), 1u);
    EXPECT_EQ(w.m_weq->modelled_picks->picks[0]->velocity, 320.0);
    EXPECT_NEAR(w.m_weq->modelled_picks->picks[0]->frequency, f, 1e-9);
    // Two steps away is far enough to count as a different frequency, and also lies outside the
    // 0.7 step within which D removes picks around f.
    key.WorldX = f + 2 * df;
    w.handleKeyClick_FV(nullptr);
    ASSERT_EQ(w.m_weq->modelled_picks->picks.size(), 2u);
    key.WorldX = f;
    key.Key = Qt::Key_D;
    w.handleKeyClick_FV(nullptr);
    ASSERT_EQ(w.m_weq->modelled_picks->picks.size(), 1u) << "only the pick within 0.7 df goes";
    key.Key = Qt::Key_C;
    w.handleKeyClick_FV(nullptr);
    EXPECT_TRUE(w.m_weq->modelled_picks->picks.empty());

    // Reference picks at 5/10/15 Hz of 300/400/500 against synthetic ones.
    w.m_weq->observed_picks->picks.clear();
    for (const auto& [fr, v] : std::vector<std::pair<double, double>>{{5, 300}, {10, 400}, {15, 500}})
        w.m_weq->observed_picks->add_pick(0, fr, v);
    // The synthetic picks crowd around the reference picks at 5 and 15 Hz, at distances of 0.31
    // and 0.29, and the nearest one to 10 Hz is 2 Hz off.
    for (const double fr : {4.69, 4.71, 8.0, 15.29, 15.31}) w.m_weq->modelled_picks->add_pick(0, fr, 350.0);
    w.update_inversion_data();
    // Both the table on screen and the stored table have one row for each of the three reference
    // picks; the five synthetic picks do not set the number of rows.
    ASSERT_EQ(w.m_pick_table->rowCount(), 3);
    EXPECT_EQ(w.m_weq->table->row_count(), 3);
}

// Propagation from rest prints its three timing lines and redraws; smoothing
// works on the shear velocities in depth.
TEST(SwiElastic2DWidget, PropagateAndSmooth)
{
    Opened d = display("WE14");
    SWI_Elastic2DWidget& w = *d.w;
    testing::internal::CaptureStdout();
    // Without a model the first timing line is still printed and the work stops there, so step() 1
    // must be absent.
    w.step_all();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SWI_Elastic2DWidget::step() 0, millisec = "), std::string::npos);
    EXPECT_EQ(out.find("SWI_Elastic2DWidget::step() 1"), std::string::npos) << "nothing without a model";

    w.m_weq->model = small_model();
    // A uniform background of 300 makes the single raised node set further down the one feature
    // the smoothing can act on.
    w.m_weq->model->fillArray("e2d_vs", 300.0);
    w.m_weq->model->applyPoissonRatio(0.25);
    quietly([&] { w.reload_combo(); });
    w.m_gather_list->selectText("e2d_vz");
    testing::internal::CaptureStdout();
    w.step_all();
    out = testing::internal::GetCapturedStdout();
    for (const char* line : {"step() 0, millisec = ", "step() 1, millisec = ", "step() 2, millisec = "})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    ASSERT_TRUE(w.m_gather);
    // Propagation leaves the particle motion analysis undone; it waits for a click on a trace.
    EXPECT_FALSE(w.m_weq->particle_motion->done);

    const auto vs = w.m_weq->model->array("e2d_vs");
    vs->m_data[5][4] = 700.0;
    quietly([&] { w.smooth_model(); });
    // Two passes with the weights 1/4, 1/2, 1/4 along depth. The excess of 400 leaves 500 at the
    // node and 400 at its two neighbours after the first pass; the second gives 0.5 * 500 + 0.25 *
    // (400 + 400) = 450.
    EXPECT_DOUBLE_EQ(vs->m_data[5][4], 300.0 + 400.0 * (0.25 * 0.25 * 2 + 0.5 * 0.5));
    // Two passes carry the bump two nodes up and down, to depths 2 to 6, so the surface node keeps
    // its 300 exactly.
    EXPECT_DOUBLE_EQ(vs->m_data[5][0], 300.0);
}

// The model's middle column (5 for 10 or 11 nodes across), scaled in
// velocity and depth in a feet model, under "Shear Velocity" and "Depth";
// a solution name without a file is reported once.
TEST(SwiElastic2DWidget, VerticalProfile)
{
    // A model width with the number of nodes across that it must produce, and the factor u applied
    // to both velocity and depth.
    struct Case {
        const char* model;
        std::string units;
        double width;
        int nx;
        double u;
    };
    for (const Case& c : {Case{"WE15", "Meters", 2.0, 11, 1.0}, Case{"WE16", "Meters", 1.0, 10, 1.0},
                          Case{"WE17", "Feet", 2.0, 11, 3.2808}}) {
        SCOPED_TRACE(c.model);
        Opened d = display(c.model, c.units);
        SWI_Elastic2DWidget& w = *d.w;
        EXPECT_EQ(w.m_solution_list->count(), 0);
        w.m_weq->model = std::make_shared<Elastic2D>(c.width, 2.0, 2.0, 1.0, 0.25);
        ASSERT_EQ(w.m_weq->model->nx, c.nx);
        const auto vs = w.m_weq->model->array("e2d_vs");
        // Each value names its own node: hundreds for the column, units for the depth. A profile
        // reading 500 + k can only come from column 5, which is nx / 2 in whole numbers for both
        // 10 and 11.
        for (int i = 0; i < vs->length1; ++i)
            for (int k = 0; k < vs->length2; ++k) vs->m_data[i][k] = 100.0 * i + k;
        w.reload_vertical_profile_widget();
        const auto lines = bases<PR_Points>(w.m_profile_plot);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0]->m_x.size(), size_t(w.m_weq->model->nz));
        for (int k = 0; k < w.m_weq->model->nz; ++k) {
            // Depth is drawn as a negative height, with a node spacing of 1. In the model in feet,
            // node 2 appears at 3.2808 * 502 = 1646.96 across and -6.5616 down.
            EXPECT_NEAR(lines[0]->m_x[size_t(k)], c.u * (500.0 + k), 1e-9);
            EXPECT_NEAR(lines[0]->m_y[size_t(k)], -c.u * k, 1e-9);
        }
        EXPECT_EQ(overlays<PR_AxisLines>(w.m_profile_plot).size(), 1u);
    }

    Opened d = display("WE18");
    SWI_Elastic2DWidget& w = *d.w;
    quietly([&] { d.window->select_location(SwiFixture::x_of(5), SwiFixture::y_of(5), false); });
    w.m_solution_list->setStrings({"gone"});
    // The reporter is shared by the whole test program, so errors counted by earlier cases have to
    // be cleared before the count means anything.
    ErrorReporter::instance().resetCount();
    quietly([&] {
        // The profile is redrawn often, so the failed name is remembered in m_profile_failed_name
        // and the second reload with the same name stays silent.
        w.reload_vertical_profile_widget();
        w.reload_vertical_profile_widget();
    });
    EXPECT_EQ(ErrorReporter::instance().errorCount(), 1);
    EXPECT_EQ(w.m_profile_failed_name, "gone");
    ErrorReporter::instance().resetCount();
}

// The picks path on a metric model: picks from 400 down to 250 m/s give a
// 1000 x 105 model of 621 x 83 nodes with the shear-velocity gradient from
// 250 at the surface to 440 at row 54 and below; the nine texts are kept
// and shown at the next opening. An empty pick list builds nothing and says
// so, the texts stored all the same.
TEST(SwiElastic2DWidget, ModelFromPicks)
{
    Opened d = display("WE19");
    SWI_Elastic2DWidget& w = *d.w;
    SWI_Model& model = *d.window->m_model;
    // The active gather and the active pick list belong to the selected location, so a location
    // must be chosen before the picks can be replaced.
    quietly([&] { d.window->select_location(SwiFixture::x_of(5), SwiFixture::y_of(5), false); });
    ASSERT_TRUE(model.m_active_gather);
    ASSERT_TRUE(model.m_active_picklist);
    model.m_active_picklist->picks.clear();
    for (const auto& [f, v] : std::vector<std::pair<double, double>>{{5, 400}, {10, 300}, {15, 250}})
        model.m_active_picklist->add_pick(0, f, v);
    {
        // The script lives in its own block, so its answers are gone before the second opening
        // sets up a new one. The number of dialogs seen is checked as well: a message box after OK
        // would make it two.
        ModalAnswers answers;
        answers.ok([](QWidget* dialog) { EXPECT_EQ(dialog->windowTitle(), "Create new elastic model"); });
        testing::internal::CaptureStdout();
        w.create_model_picks();
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        for (const char* line :
             {"SWI_Elastic2DWidget::create_model()  length 1000 height 105 total_buffer 60 node_spacing 2 m_swi->Conversion 1",
              "SWI_Elastic2DWidget::create_model()  v2 440 v1 250 maxim um_vp 250", "weq creation, microsec = ",
              "array_2d_print_ranges  create model CPU  e2d_vs 250 440"})
            EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    const auto e2d = w.m_weq->model;
    ASSERT_TRUE(e2d);
    EXPECT_EQ(e2d->nx, 621);
    EXPECT_EQ(e2d->nz, 83);
    EXPECT_EQ(e2d->nz_model, 54);
    EXPECT_NEAR(e2d->dt, 0.004 / 6, 1e-12);
    const auto vs = e2d->array("e2d_vs");
    // The velocity grows linearly over the 54 rows of the model proper. The surface has the lowest
    // pick, 250, and the bottom 440, which is 1.1 times the highest pick of 400; half-way, row 27
    // has 250 + 190 * 27 / 54 = 345.
    EXPECT_NEAR(vs->get(300, 0), 250.0, 1e-9);
    EXPECT_NEAR(vs->get(300, 27), 345.0, 1e-9);
    EXPECT_NEAR(vs->get(300, 54), 440.0, 1e-9);
    EXPECT_NEAR(vs->get(10, 82), 440.0, 1e-9);
    EXPECT_GT(w.m_gather_list->count(), 1);
    const auto saved = model.m_description->tree_get("model_create");
    // The texts as typed and accepted.
    EXPECT_EQ(saved->value_get("le_model_width", ""), "1000.0");
    EXPECT_EQ(saved->value_get("le_poisson", ""), "0.3");
    EXPECT_TRUE(saved->value_get_bool("weq_model_create", false));

    // The next opening shows the accepted texts; an empty list builds nothing.
    saved->value_set("le_model_width", "800");
    model.m_active_picklist->picks.clear();
    const auto before = w.m_weq->model;
    {
        ModalAnswers answers;
        QString shown;
        answers.ok([&shown](QWidget* dialog) {
            if (auto* edit = labeledControl<QLineEdit>(dialog, "Model width, excluding taper (m)")) shown = edit->text();
        });
        // The second answer is for the message box that follows the accepted dialog.
        answers.ok();
        quietly([&] { w.create_model_picks(); });
        EXPECT_EQ(shown, "800");
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[1].title, "Cannot create model");
        EXPECT_EQ(answers.m_seen[1].text, "No valid picks at current location");
    }
    // The same object must still be in place: the attempt gives up before it touches the existing
    // model.
    EXPECT_EQ(w.m_weq->model, before);
    EXPECT_EQ(saved->value_get("le_model_width", ""), "800");
}

// A number of the picks dialog, or one the descent update computes with,
// that does not read or lies outside its range is refused under its label,
// as typed: no model is built or updated and the dialog's texts are not
// stored.
TEST(SwiElastic2DWidget, TypedNumbersAreRefusedOnTheirField)
{
    Opened d = display("WE22");
    SWI_Elastic2DWidget& w = *d.w;
    SWI_Model& model = *d.window->m_model;
    quietly([&] { d.window->select_location(SwiFixture::x_of(5), SwiFixture::y_of(5), false); });
    ASSERT_TRUE(model.m_active_picklist);
    model.m_active_picklist->picks.clear();
    for (const auto& [f, v] : std::vector<std::pair<double, double>>{{5, 400}, {10, 300}, {15, 250}})
        model.m_active_picklist->add_pick(0, f, v);
    // The two dialogs, each answered with one field typed and OK pressed.
    const auto refused = [](const std::function<void()>& run, const char* label, const char* text) {
        SCOPED_TRACE(std::string(label) + " \"" + text + "\"");
        ModalAnswers answers;
        bool stayed = false;
        QString kept;
        // Presses OK on the faulty entry, notes whether the dialog stayed open and what the field
        // holds, then cancels. Without the cancel the dialog would go on waiting, since a refused
        // OK does not close it, and the call under test would not return.
        answers.then([&](QWidget* dialog) {
            auto* box = qobject_cast<WidgetDialog*>(dialog);
            ASSERT_TRUE(box);
            setLabeledText(box, label, text);
            box->handleAccept();
            stayed = !box->m_accepted;
            if (auto* edit = labeledControl<QLineEdit>(box, label)) kept = edit->text();
            box->handleCancel();
        });
        // Collects the refusal messages, which are kept apart from the dialogs counted in m_seen.
        // Exactly one is expected, titled with the label of the offending field.
        ScriptedAskScope scope;
        quietly(run);
        ASSERT_EQ(answers.m_seen.size(), 1u);
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, label);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(kept, text);
    };
    struct Dialog {
        const char* label;
        const char* text;
    };
    // Covers the ways an entry can fail: text that is no number, an empty field, and numbers that
    // read well but lie outside the range, such as 0.5 for the spacing or 2000 for the taper.
    for (const Dialog& c : {Dialog{"Node spacing (m)", "abc"}, Dialog{"Node spacing (m)", "0.5"},
                            Dialog{"Model width, excluding taper (m)", ""},
                            Dialog{"Model height, excluding taper (m)", "5"},
                            Dialog{"Receiver station spacing (m)", "abc"}, Dialog{"Taper zone (m)", "2000"}}) {
        refused([&] { w.create_model_picks(); }, c.label, c.text);
        EXPECT_FALSE(w.m_weq->model);
        EXPECT_FALSE(model.m_description->tree_get("model_create")->value_get_bool("weq_model_create", false));
    }
    // The MASW dialog, with the main window's images and a stored solution.
    std::unique_ptr<SWI_Elastic2DWidget> masw;
    // The MASW dialog needs dispersion images that are already computed, so this widget is built
    // with the main window's computer instead of null.
    quietly([&] { masw = std::make_unique<SWI_Elastic2DWidget>(d.window->m_merge, d.window->m_model, d.window->m_computer); });
    ASSERT_TRUE(d.window->m_computer->computed);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(model.path_inversions().text())));
    // An empty file is enough to make a solution named S1 exist. Its contents do not matter here,
    // as every entry below is refused and m_masw_solution must stay null.
    QFile solution(QString::fromStdString(model.path_inversions().child("S1").text()));
    ASSERT_TRUE(solution.open(QIODevice::WriteOnly));
    solution.close();
    for (const Dialog& c : {Dialog{"Taper zone (m)", "abc"}, Dialog{"Node spacing (m)", "30"},
                            Dialog{"Receiver station spacing (m)", ""}}) {
        refused([&] { masw->create_model_masw(); }, c.label, c.text);
        EXPECT_FALSE(masw->m_weq->model);
        EXPECT_FALSE(masw->m_masw_solution);
    }

    w.m_weq->model = small_model();
    auto modelled = std::make_shared<SWI_PickList>();
    for (const double f : {6.0, 8.0, 12.0}) modelled->add_pick(0, f, 320.0);
    w.m_weq->modelled_picks = modelled;
    const auto vs = w.m_weq->model->array("e2d_vs");
    // One shear velocity serves as witness: it is compared after each refused update, and any step
    // of the descent that reached the model could show in it.
    const double shallow = vs->get(5, 2);
    struct Field {
        QLineEdit* edit;
        const char* text;
        const char* field;
    };
    // The fields come from different parts of the window: the inversion settings, the offset and
    // frequency limits, and the particle motion window. Each must be checked before the update
    // starts, and the message must carry that field's own label.
    for (const Field& c : {Field{w.m_descent_iterations, "abc", "Number of descent iterations"},
                           Field{w.m_descent_iterations, "20", "Number of descent iterations"},
                           Field{w.m_smooth_iterations, "-3", "Three-point smooth iterations"},
                           Field{w.m_max_frequency, "abc", "Maximum frequncy"},
                           Field{w.m_min_offset, "", "Minimum offset (m)"},
                           Field{w.m_pm_window, "3", "Particle motion analysis window"},
                           Field{w.m_max_frequency, "300", "Maximum frequncy"}}) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
        // The good text is put back at the end of each round, so that exactly one field is wrong
        // at a time and the title of the message is unambiguous.
        const QString kept = c.edit->text();
        c.edit->setText(c.text);
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        // Return first, as a user ends typing: the displays redraw with the
        // field and leave it as typed.
        pressReturn(c.edit);
        w.single_iteration_vp();
        const std::string out = testing::internal::GetCapturedStdout();
        // One message for both actions together: pressing Return redraws without complaint, and
        // the refusal comes from single_iteration_vp().
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_EQ(out.find("SWI_WaveEquation::update()"), std::string::npos) << out;
        EXPECT_EQ(c.edit->text(), c.text);
        EXPECT_EQ(vs->get(5, 2), shallow);
        c.edit->setText(kept);
    }
}

// End to end: a single-layer model of shear velocity 500 m/s (Poisson ratio
// 0.25) made from the picks dialog, propagated, and its vertical gather's
// phase-velocity image peaks near the Rayleigh velocity (0.9194 vs) at
// every frequency row from 6 to 14 Hz.
TEST(SwiElastic2DWidget, PropagatedRayleighDispersion)
{
    Opened d = display("WE20");
    SWI_Elastic2DWidget& w = *d.w;
    SWI_Model& model = *d.window->m_model;
    quietly([&] { d.window->select_location(SwiFixture::x_of(5), SwiFixture::y_of(5), false); });
    ASSERT_TRUE(model.m_active_picklist);
    model.m_active_picklist->picks.clear();
    // A single pick is enough to get past the check for an empty list; the velocities of the model
    // come from the single-layer fields filled in below.
    model.m_active_picklist->add_pick(0, 10, 400);
    {
        ModalAnswers answers;
        answers.ok([](QWidget* dialog) {
            // With the same velocity above and below, the model is a uniform half-space, whose
            // Rayleigh wave has no dispersion. One velocity band can therefore serve for every
            // frequency row.
            checkBoxNamed(dialog, "Set single layer vs");
            setLabeledText(dialog, "Surface Vs ", "500");
            setLabeledText(dialog, "Half space Vs ", "500");
            setLabeledText(dialog, "Poissons ratio", "0.25");
        });
        quietly([&] { w.create_model_picks(); });
    }
    ASSERT_TRUE(w.m_weq->model);
    EXPECT_NEAR(w.m_weq->model->array("e2d_vs")->get(100, 30), 500.0, 1e-9);
    w.m_gather_list->selectText("e2d_vz");
    quietly([&] { w.step_all(); });
    const auto& dc = w.m_weq->dispersion;
    ASSERT_TRUE(dc->computed);
    ASSERT_TRUE(dc->image_fv);
    const double df = SWI_Settings::instance().frequency_step;
    // Rows of the image are frequencies in steps of df, so the loop starts at the first row not
    // below 6 Hz. With a step of 0.5, for example, it would run over rows 12 to 28.
    for (int row = int(std::ceil(6.0 / df)); row * df <= 14.0; ++row) {
        int best = 0;
        for (int j = 0; j < dc->image_fv->length2; ++j)
            if (dc->image_fv->get(row, j) > dc->image_fv->get(row, best)) best = j;
        // Columns are velocities counted from vmin in steps of dv. The expected value is 0.9194 *
        // 500 = 459.7 m/s, and the band from 425 to 500 allows for the width of the peak.
        const double v = dc->vmin + best * dc->dv;
        EXPECT_GE(v, 425.0) << row * df << " Hz";
        EXPECT_LE(v, 500.0) << row * df << " Hz";
    }
}

// "Overlay MASW results": the fundamental-mode curve of the display's MASW
// solution at the active location, a blue line of width 5 over the FV plot
// for 3 <= f < f_top. Its reads write their clamps back, so a maximum
// frequency of 100 becomes 50. No line while unticked or without a solution.
TEST(SwiElastic2DWidget, MaswOverlay)
{
    Opened d = display("WE21");
    SWI_Elastic2DWidget& w = *d.w;
    quietly([&] { d.window->select_location(SwiFixture::x_of(5), SwiFixture::y_of(5), false); });
    // The solution is built by hand, with no inversion run: one layer 10 m thick over a
    // half-space. There is one thickness but two entries for each of vs, vp and density, the
    // second being the half-space.
    auto collection = std::make_shared<SWI_Inversion_Results_Collection>(1);
    auto shot = std::make_shared<SWI_Inversion_Results_Shot>();
    shot->id = 5;
    shot->allocate(1);
    // The same coordinates as the selected location; the overlay takes its curve from the solution
    // at the active location.
    shot->x = SwiFixture::x_of(5);
    shot->y = SwiFixture::y_of(5);
    shot->thickness->set(0, 10.0);
    for (int i = 0; i < 2; ++i) {
        shot->vs->set(i, 300.0 * (i + 1));
        shot->vp->set(i, 600.0 * (i + 1));
        shot->density->set(i, 2000.0);
    }
    collection->add_shot(shot);

    // Other point sets may lie on the same plot, so the curve is recognised by its looks: blue,
    // width 5, connected, without symbols.
    const auto blue_lines = [&w] {
        std::vector<PR_Points*> out;
        for (PR_Points* p : overlays<PR_Points>(w.m_fv_plot))
            if (p->m_pen.color() == QColor(0, 0, 255) && p->m_pen.widthF() == 5.0 && p->m_connect && !p->m_symbols)
                out.push_back(p);
        return out;
    };
    w.m_max_frequency->setText("100");
    w.m_overlay_masw->setChecked(true);
    quietly([&] { w.reload_dispersion_curve_plot_fv(); });
    EXPECT_TRUE(blue_lines().empty());  // no solution yet
    EXPECT_EQ(w.m_max_frequency->text(), "100");

    // The overlay reads the fields as their checks do and writes nothing
    // into them.
    w.m_masw_solution = collection;
    w.m_min_velocity->setText("50");
    quietly([&] { w.reload_dispersion_curve_plot_fv(); });
    EXPECT_EQ(w.m_max_frequency->text(), "100");
    EXPECT_EQ(w.m_min_velocity->text(), "50");
    auto lines = blue_lines();
    ASSERT_EQ(lines.size(), 1u);
    // 4 .. 20 Hz by 0.5, all below 100 Hz; between the Rayleigh speeds of the
    // half-space and of the top layer, slowing with frequency.
    ASSERT_EQ(lines[0]->m_x.size(), 33u);
    EXPECT_EQ(lines[0]->m_x.front(), 4.0);
    EXPECT_EQ(lines[0]->m_x.back(), 20.0);
    for (size_t i = 0; i < lines[0]->m_y.size(); ++i) {
        // The lower bound is 0.87 * 300 = 261, a little under the Rayleigh speed of the top layer.
        // The upper bound is the shear velocity of the half-space, which the fundamental mode
        // stays below.
        EXPECT_GT(lines[0]->m_y[i], 0.87 * 300.0) << i;
        EXPECT_LT(lines[0]->m_y[i], 600.0) << i;
        if (i) {
            // Higher frequencies sample shallower, slower ground, so the velocity should fall; a
            // rise of up to 1 m/s between neighbours is tolerated as numerical noise.
            EXPECT_LE(lines[0]->m_y[i], lines[0]->m_y[i - 1] + 1.0) << i;
        }
    }

    w.m_max_frequency->setText("10");
    quietly([&] { w.reload_dispersion_curve_plot_fv(); });
    // The lines are collected again after each redraw, because the raw pointers gathered earlier
    // belong to renderables of the previous drawing.
    lines = blue_lines();
    ASSERT_EQ(lines.size(), 1u);
    // The limit itself is excluded: with a top of 10 Hz the last frequency is 9.5, and (9.5 - 4) /
    // 0.5 + 1 = 12.
    EXPECT_EQ(lines[0]->m_x.size(), 12u);  // 4 .. 9.5 Hz

    // The solution stays loaded, so the missing line is due to the box alone.
    w.m_overlay_masw->setChecked(false);
    quietly([&] { w.reload_dispersion_curve_plot_fv(); });
    EXPECT_TRUE(blue_lines().empty());
}
