#include "qt/Velocity/svcw_aip_slicewidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Velocity/actionintegralpicker.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Velocity/svcw_veletapickwidget.h"
#include "qt/Velocity/svcw_velocityshareddata.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A finished action-integral pick made by hand: 4 velocities from 1500 by
// 250, 3 etas from -0.1 by 0.05 and 5 time slices from 100 ms by 8 ms. Cell
// (i, j, k) of cube c holds c * 1000 + k * 100 + i * 10 + j, so every slice
// of every cube is told apart by its values.
std::shared_ptr<ActionIntegralPicker> finishedPick()
{
    auto picker = std::make_shared<ActionIntegralPicker>();
    picker->m_time0 = 100.0f;
    picker->m_digi = 8.0f;
    picker->m_count = 5;
    picker->m_velocityMin = 1500.0;
    picker->m_velocityStep = 250.0;
    picker->m_velocityCount = 4;
    picker->m_etaMin = -0.1;
    picker->m_etaStep = 0.05;
    picker->m_etaCount = 3;
    picker->m_eikonal = std::make_shared<AI_3D_Eikonal>(4, 3, 5);
    for (int c = 0; c < SVCW_AIP_SliceWidget::kPlotCount; ++c) {
        auto cube = picker->m_eikonal->volume_get(SVCW_AIP_SliceWidget::kCubes[c]);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 5; ++k) cube->m_data[i][j][k] = static_cast<float>(c * 1000 + k * 100 + i * 10 + j);
    }
    return picker;
}

class AipDebugger : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = std::make_shared<SVCW_SharedData>();
        m_state = std::make_shared<SVCW_VelocitySharedData>();
        m_widget = std::make_unique<SVCW_AIP_SliceWidget>(m_project, m_state);
    }

    // The cells of plot p's one colour-cell image; empty when it has none.
    std::vector<PR_Array2D*> images(int p) { return bases<PR_Array2D>(m_widget->m_plots[p]); }

    QPushButton* button(const QString& text)
    {
        for (auto* b : m_widget->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    std::shared_ptr<SVCW_SharedData> m_project;
    std::shared_ptr<SVCW_VelocitySharedData> m_state;
    std::unique_ptr<SVCW_AIP_SliceWidget> m_widget;
};

TEST_F(AipDebugger, WithoutAPickNothingChanges)
{
    ASSERT_NE(button("Reload slider"), nullptr);
    ASSERT_NE(button("Reload plots"), nullptr);
    button("Reload slider")->click();
    button("Reload plots")->click();
    m_widget->handle_slider(3);
    EXPECT_EQ(m_widget->m_slider->maximum(), 0);
    EXPECT_TRUE(m_widget->m_label->text().isEmpty());
    for (int p = 0; p < SVCW_AIP_SliceWidget::kPlotCount; ++p) EXPECT_TRUE(images(p).empty());

    // A pick that stopped before its volumes existed shows nothing either.
    m_state->m_action_integral_picker = std::make_shared<ActionIntegralPicker>();
    button("Reload slider")->click();
    button("Reload plots")->click();
    EXPECT_EQ(m_widget->m_slider->maximum(), 0);
    for (int p = 0; p < SVCW_AIP_SliceWidget::kPlotCount; ++p) EXPECT_TRUE(images(p).empty());
}

TEST_F(AipDebugger, ReloadingTheSliderDoesNotRedraw)
{
    m_state->m_action_integral_picker = finishedPick();
    m_widget->m_slider->setValue(0);
    button("Reload slider")->click();
    // The range reaches the slice count; the plots stay empty until the
    // slider moves or "Reload plots" is pressed.
    EXPECT_EQ(m_widget->m_slider->minimum(), 0);
    EXPECT_EQ(m_widget->m_slider->maximum(), 5);
    EXPECT_TRUE(m_widget->m_label->text().isEmpty());
    for (int p = 0; p < SVCW_AIP_SliceWidget::kPlotCount; ++p) EXPECT_TRUE(images(p).empty());

    // A range that pulls the slider back (5 slices, then 2) redraws nothing.
    m_widget->m_slider->setValue(5);
    m_state->m_action_integral_picker->m_count = 2;
    const QString shown = m_widget->m_label->text();
    auto before = images(0);
    button("Reload slider")->click();
    EXPECT_EQ(m_widget->m_slider->value(), 2);
    EXPECT_EQ(m_widget->m_label->text(), shown);
    EXPECT_EQ(images(0), before);
}

TEST_F(AipDebugger, SliderShowsTheSliceOfEachCube)
{
    m_state->m_action_integral_picker = finishedPick();
    button("Reload slider")->click();
    struct Case {
        int position;
        int slice;
        const char* time;
    };
    // The last position repeats the last slice.
    for (const Case c : {Case{2, 2, "116"}, Case{4, 4, "132"}, Case{5, 4, "140"}, Case{0, 0, "100"}}) {
        SCOPED_TRACE(c.position);
        m_widget->m_slider->setValue(c.position);
        EXPECT_EQ(m_widget->m_label->text(), QString("<font color=blue>%1</font>").arg(c.time));
        for (int p = 0; p < SVCW_AIP_SliceWidget::kPlotCount; ++p) {
            auto image = images(p);
            ASSERT_EQ(image.size(), 1u);
            const PR_Array2D& a = *image[0];
            EXPECT_DOUBLE_EQ(a.m_x0, 1500.0);
            EXPECT_DOUBLE_EQ(a.m_dx, 250.0);
            EXPECT_DOUBLE_EQ(a.m_y0, -0.1);
            EXPECT_DOUBLE_EQ(a.m_dy, 0.05);
            ASSERT_EQ(a.m_values->length1, 4);
            ASSERT_EQ(a.m_values->length2, 3);
            EXPECT_FLOAT_EQ(a.m_values->m_data[0][0], static_cast<float>(p * 1000 + c.slice * 100));
            EXPECT_FLOAT_EQ(a.m_values->m_data[3][2], static_cast<float>(p * 1000 + c.slice * 100 + 32));
            EXPECT_EQ(m_widget->m_plots[p]->m_scaleMethod, 1);
            EXPECT_EQ(m_widget->m_plots[p]->m_hAxis->m_title, "Velocity");
        }
    }
    grab(*m_widget, "aip_debugger", 1200, 500);

    // A new pick shows at the next reload, not before.
    auto next = finishedPick();
    next->m_time0 = 2000.0f;
    m_state->m_action_integral_picker = next;
    EXPECT_EQ(m_widget->m_label->text(), "<font color=blue>100</font>");
    button("Reload plots")->click();
    EXPECT_EQ(m_widget->m_label->text(), "<font color=blue>2000</font>");
}

TEST(VelEtaPanel, KeepsTheTimeAndAnEmptyPlot)
{
    SVCW_VelEtaPickWidget panel(std::make_shared<SVCW_SharedData>(), std::make_shared<SVCW_VelocitySharedData>());
    EXPECT_EQ(panel.m_leTime->text(), "-9999");
    panel.m_leTime->setText("812");
    Q_EMIT panel.m_leTime->returnPressed();
    EXPECT_EQ(panel.m_leTime->text(), "812");
    EXPECT_TRUE(bases<PRInterface>(panel.m_plot).empty());
    grab(panel, "veta_panel", 500, 400);
}

}  // namespace
