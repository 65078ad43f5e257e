/*
 * Drives the single-frequency gather view with messages sent through the model and reads back what
 * the view then plots. Because nothing calls the view directly, its connection to the model is
 * tested along with the filter and the time shift. The steps depend on their order: the gather
 * built by the first cursor is the reference for the two ignored ones, and the message that
 * empties the plot comes last.
 */
#include "qt/SWI/swi_mdi_gather_fv_widget.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/fft_1d.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "tests/qt/SWI/swi_window_testing.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Both values must be stored before the send, since send_message passes just the number 7 and a
// receiver reads frequency and velocity from m_message.
void cursorAt(SWI_Model& model, double f, double v)
{
    model.m_message->value_set_double("Frequency", f);
    model.m_message->value_set_double("PhaseVelocity", v);
    quietly([&] { model.send_message(7); });
}

}  // namespace

// Message 7 at (10 Hz, 400 m/s): the traces of the offset window keep only
// frequency bin 20 and are shifted by -1000 offset / 400 ms; the time axis
// stays locked to 200 .. 500 ms. A velocity of 0 and images not computed are
// ignored; message 5 empties the plot.
TEST(SwiGatherFvWidget, SingleFrequencyGather)
{
    auto w = open_at("GF1");
    SWI_MDI_Gather_FV_Widget& view = *w->m_gather_fv;
    SWI_Model& model = *w->m_model;
    EXPECT_EQ(view.tabText(0).toStdString(), "Seismic");
    EXPECT_EQ(view.tabText(1).toStdString(), "Display options");
    EXPECT_EQ(view.m_options->m_wiggleOverlap->text().toStdString(), "1.2");
    cursorAt(model, 10.0, 400.0);
    const auto& base = view.m_plot->m_plot->m_image->m_baseList;
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0]->m_renderable, view.m_wiggles);
    const auto gather = view.m_wiggles->m_gather;
    ASSERT_TRUE(gather);
    ASSERT_EQ(gather->traceCount(), 23);
    const int32_t offset = gather->headerIndex("Trace", "Offset");
    for (int t = 0; t < gather->traceCount(); ++t) {
        const auto trace = gather->getTrace(t, false);
        EXPECT_NEAR(trace->m_timeShift, -1000.0 * trace->getHeader(offset) / 400.0, 1e-3) << t;
        // One sinusoid of 20 cycles over the transform length: a fit of
        // cos and sin at that frequency leaves nothing.
        const auto& x = *trace->m_workingSamples;
        // This w is in radians per sample and hides the window w up to the end of the loop body.
        const double w = 2.0 * M_PI * 20.0 / 1024.0;
        double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0, xx = 0;
        for (int64_t k = 0; k < static_cast<int64_t>(x.length); ++k) {
            const double c = std::cos(w * k), sn = std::sin(w * k), v = x.m_data[k];
            cc += c * c, ss += sn * sn, cs += c * sn, xc += v * c, xs += v * sn, xx += v * v;
        }
        // Solves the 2 x 2 normal equations for a cos + b sin. The cross term cs is kept because
        // the two are orthogonal over whole cycles, which a trace of another length than 1024 need
        // not hold.
        const double det = cc * ss - cs * cs;
        const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
        const double residual = xx - a * xc - b * xs;
        EXPECT_GT(xx, 0.0) << t;
        EXPECT_LT(residual, 1e-6 * xx) << t;
    }
    const auto& view2d = *view.m_plot->m_viewport2D;
    EXPECT_TRUE(view2d.m_yLocked);
    EXPECT_EQ(view2d.m_yLockMin, 200.0);
    EXPECT_EQ(view2d.m_yLockMax, 500.0);
    EXPECT_EQ(view2d.m_scaleMethod, Viewport2D_Down);
    screenshot(view, "swi_gather_fv", QSize(600, 500));

    // The frequency changes too, so a view that did react would have reason to build another
    // gather.
    cursorAt(model, 12.0, 0.0);
    EXPECT_EQ(view.m_wiggles->m_gather, gather) << "a phase velocity of 0 is ignored";
    w->m_computer->computed = false;
    // The velocity is valid again, which leaves the cleared flag as the reason to ignore this
    // message.
    cursorAt(model, 12.0, 500.0);
    EXPECT_EQ(view.m_wiggles->m_gather, gather) << "images not computed";
    quietly([&] { model.send_message(5); });
    EXPECT_TRUE(view.m_plot->m_plot->m_image->m_baseList.empty());
}
