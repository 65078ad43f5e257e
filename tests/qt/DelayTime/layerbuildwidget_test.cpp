/*
 * Drives the layer build window through its sliders and text fields and checks the refractor
 * table, the travel-time lines and the status text that result. Building the window already
 * computes once; after a field is edited by hand the tests call compute() themselves. The unit
 * conversions replace the slider values and leave a plot behind without such a call.
 */
#include "qt/DelayTime/layerbuildwidget.h"

#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/sliderparameter.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Rows count from 0, so row 0 is refractor 1.
double cell(LayerBuildWidget& w, int row, const char* column)
{
    return w.m_table->getDouble(static_cast<uint64_t>(row), w.m_table->column_index(column, -1));
}

}  // namespace

TEST(LayerBuildWidget, MetreDefaultsGiveDelayTimesAndCriticalDistances)
{
    LayerBuildWidget w;
    ASSERT_TRUE(w.m_table);
    EXPECT_EQ(w.m_table->m_name, "ref");
    ASSERT_EQ(w.m_table->row_count(), 4);
    EXPECT_EQ(w.m_table->getInt32(0, w.m_table->column_index("Refractor", -1)), 1);
    // With 1000 over 1500 and a thickness of 100, the critical angle is asin(1000 / 1500) and its
    // cosine 0.745356, so 100 / 1000 s times that is 74.5356 ms. The minimum offset is 2 * 100 *
    // tan of the same angle, 178.885.
    EXPECT_NEAR(cell(w, 0, "Delay time"), 74.5356, 1e-4);
    EXPECT_NEAR(cell(w, 0, "Minimum offset"), 178.885, 1e-3);
    EXPECT_DOUBLE_EQ(cell(w, 0, "Total depth"), 100.0);
    EXPECT_DOUBLE_EQ(cell(w, 0, "Elevation"), 1400.0);
    // Refractor 2 runs at 2000, so the sines are 1000 / 2000 = 0.5 and 1500 / 2000 = 0.75. Each
    // layer adds thickness * cos / velocity, and the factor 1000 turns seconds into milliseconds.
    const double dt2 = 1000.0 * (100.0 * std::cos(std::asin(0.5)) / 1000.0 + 200.0 * std::cos(std::asin(0.75)) / 1500.0);
    EXPECT_NEAR(cell(w, 1, "Delay time"), dt2, 1e-9);
    EXPECT_NEAR(cell(w, 1, "Delay time"), 174.794, 1e-3);
    EXPECT_DOUBLE_EQ(cell(w, 3, "Total depth"), 1300.0);
    // Five travel-time lines; the weathering line starts at time 0.
    const auto lines = bases<PR_LineSegment>(w.m_plot);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(w.m_chkLMO->isChecked());
}

TEST(LayerBuildWidget, VelocitiesMustIncreaseByMoreThanTwo)
{
    LayerBuildWidget w;
    struct Case {
        const char* v2;
        bool refused;
    };
    for (const Case& c : {Case{"1501", true}, Case{"1503", false}}) {
        // Slider 2 is the third velocity, and the one above it is 1500: 1501 is only 1 faster and
        // is refused, 1503 is 3 faster and passes. A refusal also leaves the plot without lines.
        w.m_sliders[2]->m_value->setText(c.v2);
        w.compute();
        EXPECT_EQ(w.m_status->text().contains("Velocities must increase with depth"), c.refused) << c.v2;
        EXPECT_EQ(bases<PR_LineSegment>(w.m_plot).empty(), c.refused) << c.v2;
    }
}

TEST(LayerBuildWidget, DefaultsConvertBetweenFeetAndMetres)
{
    LayerBuildWidget w;
    w.convert_to_feet();
    // Sliders 0 to 4 hold the velocities and 5 to 8 the thicknesses. Each conversion loads a round
    // set of values instead of scaling: the first velocity goes from 3000 to 1000, not to 914.4.
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(w.m_sliders[k]->value(), 3000.0 + 1000.0 * k);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(w.m_sliders[5 + k]->value(), 200.0 + 200.0 * k);
    EXPECT_DOUBLE_EQ(w.m_sliders[4]->m_maximum, 20000.0);
    w.convert_to_meters();
    const double maxima[5] = {3000, 3000, 3200, 3500, 4000};
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(w.m_sliders[k]->value(), 1000.0 + 300.0 * k);
        EXPECT_DOUBLE_EQ(w.m_sliders[k]->m_maximum, maxima[k]);
    }
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(w.m_sliders[5 + k]->value(), 60.0 + 60.0 * k);
    // The converted velocities pass the depth check.
    EXPECT_FALSE(bases<PR_LineSegment>(w.m_plot).empty());
    // Unreadable display values fall back and are written back.
    w.m_leMaxOffset->setText("x");
    // Unlike "x", 5 does read as a number, yet the field must come back as 10.
    w.m_leLMO->setText("5");
    w.compute();
    EXPECT_EQ(w.m_leMaxOffset->text(), "1000");
    EXPECT_EQ(w.m_leLMO->text(), "10");
}

TEST(LayerBuildWidget, LooksRight)
{
    LayerBuildWidget w;
    grab(w, "layerbuild");
    Elastic2DTestWidget frame;
    EXPECT_EQ(frame.count(), 3);
}
