/*
 * Feeds synthetic gathers of ones to the 2D Fourier transform widget, so that grid sizes,
 * frequency step and peak can be worked out by hand. While the display box is checked, a gather
 * passed to setGather is cut to the time window typed in the two line edits, padded and
 * transformed. The tests then read the widget's grid, magnitude and list of drawn layers directly.
 */
#include "qt/Test/fft_2d_gather_widget.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// `traces` traces of `samples` ones from `t0` at `dt` ms.
std::shared_ptr<Gather> flatGather(int traces, int samples, float dt, float t0)
{
    auto g = gatherOfSamples(std::vector<std::vector<float>>(static_cast<size_t>(traces),
                                                             std::vector<float>(static_cast<size_t>(samples), 1.0f)),
                             dt, t0);
    g->m_sampleInterval = dt;
    return g;
}

size_t drawn(FFT_2D_Gather_Widget& w) { return w.m_plot->m_plot->m_image->m_baseList.size(); }

void enter(QLineEdit* edit, const char* text)
{
    // setText emits no returnPressed, so the signal is sent by hand to stand for the Return key.
    edit->setText(text);
    Q_EMIT edit->returnPressed();
}

}  // namespace

TEST(FFT2DGatherWidget, TransformsTheWindowOfTheGatherPaddedToPowersOfTwo)
{
    FFT_2D_Gather_Widget w;
    w.setGather(flatGather(8, 600, 2.0f, -500.0f));
    EXPECT_EQ(drawn(w), 0u) << "off until checked";
    w.m_chkDisplay->click();
    ASSERT_TRUE(w.m_magnitude);
    EXPECT_EQ(w.m_grid->length1, 8);
    // -400 to 400 ms at 2 ms is 400 samples, padded to 512; the step is then 1 / (512 x 0.002 s) =
    // 0.9765625 Hz.
    EXPECT_EQ(w.m_grid->length2, 400);
    EXPECT_EQ(w.m_magnitude->length1, 8);
    EXPECT_EQ(w.m_magnitude->length2, 512);
    EXPECT_DOUBLE_EQ(w.m_frequencyStep, 0.9765625);
    EXPECT_EQ(drawn(w), 1u);
    // Ones over 8 x 400 cells, each axis scaled by 1 / sqrt(n): 3200 / 64.
    EXPECT_NEAR(w.m_magnitude->m_data[0][0], 50.0f, 1e-3);
    screenshot(w, "fft_2d_flat", 600, 500);

    // A window starting before the traces has zeros first.
    w.setGather(flatGather(8, 300, 2.0f, 0.0f));
    // Sample 100 lies at -400 + 200 = -200 ms, before the traces begin; sample 250 lies at 100 ms,
    // among the ones.
    EXPECT_FLOAT_EQ(w.m_grid->m_data[3][100], 0.0f);
    EXPECT_NEAR(w.m_grid->m_data[3][250], 1.0f, 1e-5);
    screenshot(w, "fft_2d_window", 600, 500);

    // An unreadable end time reads -400: the 32-sample window.
    enter(w.m_leEnd, "abc");
    EXPECT_EQ(w.m_leEnd->text(), "-400");
    EXPECT_EQ(w.m_grid->length2, 32);
    EXPECT_EQ(w.m_magnitude->length2, 32);

    // Switched off, Return leaves the plot empty.
    w.m_chkDisplay->click();
    enter(w.m_leStart, "-400");
    EXPECT_EQ(drawn(w), 0u);
    EXPECT_FALSE(w.m_magnitude);
}

TEST(FFT2DGatherWidget, DrawsNothingForGathersItCannotTransform)
{
    struct Case {
        const char* name;
        int traces;
        float dt;
        const char* start;
        const char* end;
    };
    // The last window is 40000 / 0.02 = 2,000,000 samples, above 2^20 = 1,048,576.
    const Case cases[] = {
        {"three traces", 3, 2.0f, "-400", "400"},
        {"interval 0", 8, 0.0f, "-400", "400"},
        {"negative interval", 8, -2.0f, "-400", "400"},
        {"window over 2^20 samples", 8, 0.02f, "-20000", "20000"},
    };
    for (const Case& c : cases) {
        FFT_2D_Gather_Widget w;
        w.m_chkDisplay->setChecked(true);
        // A good gather is drawn first, so the empty plot below shows that the old picture was
        // removed.
        w.setGather(flatGather(8, 600, 2.0f, -500.0f));
        ASSERT_EQ(drawn(w), 1u);
        w.m_leStart->setText(c.start);
        w.m_leEnd->setText(c.end);
        auto g = flatGather(c.traces, 600, 2.0f, -500.0f);
        // Only the gather's own interval changes; its traces were built at 2 ms.
        g->m_sampleInterval = c.dt;
        w.setGather(g);
        EXPECT_EQ(drawn(w), 0u) << c.name;
        EXPECT_FALSE(w.m_magnitude) << c.name;
    }
}
