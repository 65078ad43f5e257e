#include "qt/SWI/swi_elastic2dwidget.h"

#include "data/Elastic/elastic2d.h"
#include "data/Gather/gather.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_particlemotionanalysis.h"
#include "data/SWI/swi_waveequation.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/stackedarraywidget.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/staggeredgridwidget.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/SWI/swi_window_testing.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

QStringList tab_names(const QTabWidget* t)
{
    QStringList out;
    for (int i = 0; t && i < t->count(); ++i) out << t->tabText(i);
    return out;
}

QTabWidget* tabs_holding(QWidget& w, const QString& first)
{
    for (auto* t : w.findChildren<QTabWidget*>())
        if (t->count() > 0 && t->tabText(0) == first) return t;
    return nullptr;
}

// The text of the control at column 1 of the row whose label reads `label`.
QString row_value(QWidget& w, const QString& label)
{
    for (auto* grid : w.findChildren<QGridLayout*>()) {
        for (int r = 0; r < grid->rowCount(); ++r) {
            QLayoutItem* l = grid->itemAtPosition(r, 0);
            QLayoutItem* v = grid->itemAtPosition(r, 1);
            auto* text = l && l->widget() ? qobject_cast<QLabel*>(l->widget()) : nullptr;
            if (!text || text->text() != label || !v || !v->widget()) continue;
            if (auto* e = qobject_cast<QLineEdit*>(v->widget())) return e->text();
            return "(control)";
        }
    }
    return "(missing)";
}

QPushButton* button(QWidget& w, const QString& text)
{
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

struct Opened {
    std::unique_ptr<SWI_MainWIndow> window;
    std::unique_ptr<SWI_Elastic2DWidget> w;
};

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
    const auto g = m->gather("e2d_vz");
    for (int t = 0; t < g->traceCount(); ++t) {
        const auto s = g->getTrace(t, false)->getSamples();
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
    const int32_t h = g->headerIndexAdd("Trace", "Offset", 6);
    for (const double x : offsets) {
        const auto t = g->newTrace();
        t->m_sampleInterval = dt;
        t->setHeader(h, x);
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
    struct Case {
        const char* model;
        std::string units;
        const char* minOffsetLabel;
        const char* minOffset;
        const char* maxOffsetLabel;
        const char* maxOffset;
    };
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
        ASSERT_TRUE(button(w, "Steepest descent update"));
        EXPECT_FALSE(button(w, "Steepest descent update")->isEnabled());
        EXPECT_TRUE(button(w, "Steepest descent update - vp")->isEnabled());
        EXPECT_FALSE(w.m_being_built);
        EXPECT_TRUE(w.m_gather_plot->m_plot->m_image->m_baseList.empty());
        EXPECT_EQ(w.m_source_list->itemText(1), "Particle motion - crude vz filter");
        EXPECT_EQ(w.m_synthetic_velocity[0]->text(), "4000");
        EXPECT_EQ(w.m_synthetic_velocity[4]->text(), "2000");
        EXPECT_EQ(w.m_synthetic_time[4]->text(), "1000");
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
    EXPECT_EQ(gathers, QStringList({"e2d_sum_vx", "e2d_sum_vz", "e2d_txx", "e2d_txz", "e2d_tzz", "e2d_vx", "e2d_vz",
                                    "Linear events ==>"}));
    EXPECT_GT(w.m_attribute_list->count(), 3);
    for (int i = 1; i < w.m_attribute_list->count(); ++i)
        EXPECT_LT(w.m_attribute_list->itemText(i - 1), w.m_attribute_list->itemText(i));

    const auto own = model->gather("e2d_vz");
    const float ownPeak = own->getTrace(own->traceCount() - 1, false)->getSamples()->m_data[6];
    w.m_gather_list->selectText("e2d_vz");
    quietly([&] { w.reload_gather(); });
    ASSERT_TRUE(w.m_gather);
    EXPECT_NE(w.m_gather, own);
    float peak = 0.0f;
    for (int t = 0; t < w.m_gather->traceCount(); ++t) {
        const auto s = w.m_gather->getTrace(t, false)->getSamples();
        for (uint64_t k = 0; k < s->length; ++k) peak = std::max(peak, std::fabs(s->m_data[k]));
    }
    EXPECT_NEAR(peak, 1000.0f, 1e-2);
    EXPECT_EQ(own->getTrace(own->traceCount() - 1, false)->getSamples()->m_data[6], ownPeak);
    EXPECT_EQ(bases<PR_Wiggles>(w.m_gather_plot).size(), 1u);
    EXPECT_TRUE(overlays<SWI_TaperZone_PR>(w.m_gather_plot).empty());
    w.m_apply_taper->setChecked(true);
    quietly([&] { w.reload_gather(); });
    EXPECT_EQ(overlays<SWI_TaperZone_PR>(w.m_gather_plot).size(), 1u);

    // "Apply LMO": a cursor message shows the model's gather, shifted, and
    // leaves the display's own copy in place.
    w.m_gather_view->setCurrentIndex(2);
    const auto kept = w.m_gather;
    d.window->m_model->m_message->value_set_double("Frequency", 10.0);
    d.window->m_model->m_message->value_set_double("PhaseVelocity", 400.0);
    quietly([&] { d.window->m_model->send_message(7); });
    EXPECT_EQ(w.m_gather, kept);
    const auto shown = w.m_wiggles->m_gather;
    ASSERT_TRUE(shown);
    EXPECT_NE(shown, kept);
    const int32_t h = shown->headerIndex("Trace", "Offset");
    const auto last = shown->getTrace(shown->traceCount() - 1, false);
    EXPECT_NEAR(last->m_timeShift, -1000.0 * last->getHeader(h) / 400.0, 1e-3);
    grab(w, "wave_equation", 1500, 900);
}

// Dragging the taper lines edits the display's own record only.
TEST(SwiElastic2DWidget, TaperLineDrag)
{
    Opened d = display("WE5");
    SWI_Elastic2DWidget& w = *d.w;
    w.m_weq->model = small_model();
    const auto modelZone = d.window->m_model->m_active_taper;
    const double modelV1 = modelZone ? modelZone->velocity1 : 0.0;
    auto& move = *w.m_gather_move;
    move.LeftDown = true;
    move.WorldX = 500.0;
    move.WorldY = 0.5;
    quietly([&] { w.handleSeismicMove(nullptr); });
    EXPECT_EQ(w.m_taper->velocity1, -9999.0) << "less than 1 ms after the intercept";
    w.m_fast_t->setChecked(true);
    quietly([&] { w.handleSeismicMove(nullptr); });
    EXPECT_EQ(w.m_taper->time1, 0.0) << "no intercept while the velocity is unset";
    w.m_fast_v->setChecked(true);
    move.WorldY = 300.0;
    quietly([&] { w.handleSeismicMove(nullptr); });
    EXPECT_NEAR(w.m_taper->velocity1, 1666.67, 0.01);
    if (modelZone) EXPECT_EQ(modelZone->velocity1, modelV1);
    move.LeftDown = false;
    move.WorldY = 100.0;
    quietly([&] { w.handleSeismicMove(nullptr); });
    EXPECT_NEAR(w.m_taper->velocity1, 1666.67, 0.01) << "only while the left button is held";
}

// The cross-section: small attributes scaled up to 1000, wavefields on a
// symmetric colour range, velocities times the unit factor.
TEST(SwiElastic2DWidget, CrossSection)
{
    struct Case {
        const char* model;
        std::string units;
        const char* name;
        double cell;
        double drawn;
        bool symmetric;
    };
    for (const Case& c : {Case{"WE6", "Meters", "e2d_txz", 0.02, 1000.0, true},
                          Case{"WE7", "Meters", "e2d_txx", 0.1, 0.1, true},
                          Case{"WE8", "Feet", "e2d_vs", 300.0, 300.0 * 3.2808, false},
                          Case{"WE9", "Feet", "e2d_vz", 0.5, 0.5, true}}) {
        SCOPED_TRACE(c.name);
        Opened d = display(c.model, c.units);
        SWI_Elastic2DWidget& w = *d.w;
        w.m_weq->model = small_model();
        w.m_weq->model->fillArray(c.name, 0.0);
        w.m_weq->model->array(c.name)->set(3, 2, c.cell);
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
    w.m_gather = offsets_gather({0.0, 1000.0}, 300, 4.0f);
    w.m_synthetic_on[0]->setChecked(true);
    w.m_synthetic_time[1]->setText("abc");  // row 2 is off: not read
    w.make_synthetic();
    for (const auto& [trace, peakMs] : std::vector<std::pair<int, double>>{{0, 200.0}, {1, 450.0}}) {
        const auto s = w.m_gather->getTrace(trace, false)->getSamples();
        uint64_t best = 0;
        for (uint64_t k = 0; k < s->length; ++k)
            if (s->m_data[k] > s->m_data[best]) best = k;
        EXPECT_NEAR(best * 4.0, peakMs, 4.0) << trace;
        EXPECT_NEAR(s->m_data[best], 100.0, trace == 0 ? 1e-3 : 20.0);
    }
    EXPECT_EQ(w.m_synthetic_time[1]->text(), "abc");

    w.m_synthetic_on[0]->setChecked(false);
    w.m_synthetic_on[1]->setChecked(true);
    w.m_synthetic_velocity[1]->setText("0");
    w.m_synthetic_on[2]->setChecked(true);
    w.m_synthetic_velocity[2]->setText("20000");
    w.m_synthetic_time[2]->setText("abc");
    w.make_synthetic();
    EXPECT_EQ(w.m_synthetic_velocity[2]->text(), "10000");
    EXPECT_EQ(w.m_synthetic_time[2]->text(), "0");
    for (int t = 0; t < 2; ++t) {
        const auto s = w.m_gather->getTrace(t, false)->getSamples();
        for (uint64_t k = 0; k < s->length; ++k) ASSERT_TRUE(std::isfinite(s->m_data[k]));
    }
    // Offset 1000 at 10000 m/s: the third row alone, peaking at 100 ms.
    const auto s = w.m_gather->getTrace(1, false)->getSamples();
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
    w.handleSeismicClick(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SWI_Elastic2DWidget::handleSeismicClick \n");
    w.m_weq->model = small_model();
    w.m_gather = offsets_gather({100.0, 200.0, 300.0}, 50, 4.0f);
    w.m_gather_click->WorldX = 150.0;
    testing::internal::CaptureStdout();
    w.handleSeismicClick(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SWI_Elastic2DWidget::handleSeismicClick 0\n"), std::string::npos) << out;
    EXPECT_TRUE(w.m_weq->particle_motion->done);
    EXPECT_EQ(w.m_trace_analysis->m_arrays.size(), 4u);
}
