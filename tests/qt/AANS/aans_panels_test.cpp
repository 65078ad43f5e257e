// The VTI and waveform panels, built directly (no window builds them).
#include "qt/AANS/aans_vtiwidget.h"
#include "qt/AANS/aans_waveform_widget.h"

#include "data/AANS/aans_model.h"
#include "data/AANS/aans_profile.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/fwi_profile.h"
#include "data/Shared/line.h"
#include "tests/qt/AANS/merge_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Six significant digits, as in the widget's labels: 31.746032 becomes "31.746". The labels are
// compared as whole strings, so the format has to match exactly.
QString g6(double v) { return QString::number(v, 'g', 6); }

}  // namespace

TEST(AANSPanels, VtiKeepsTheLineUnlessLocked)
{
    AANS_VTIWidget w(nullptr);
    testing::internal::CaptureStdout();
    w.ipc_line(0, 0, 100, 0);
    // The box is ticked and the handler called by hand, so the lock is in force before the second
    // line arrives.
    w.m_lockBox->setChecked(true);
    w.handleLock();
    w.ipc_line(5, 5, 6, 6);
    const std::string out = testing::internal::GetCapturedStdout();
    // Both calls print their trace, the locked one too, so the output alone does not tell whether
    // a line was taken; x2 below does, being 100 and not 6.
    EXPECT_EQ(out, "AANS_VTIWidget::ipc_line \nAANS_VTIWidget::ipc_line \n");
    ASSERT_TRUE(w.m_line);
    EXPECT_EQ(w.m_line->x2, 100.0);
}

// The first line fills 49 cell sizes and picks the fourth; the stability
// figures follow the profile; the simulation starts 0.1 s before zero.
TEST(AANSPanels, WaveformOptionsAndStart)
{
    MergeFixture f;
    testing::internal::CaptureStdout();
    AANS_Waveform_Widget w(f.m_merge->aans_get("M1", false));
    w.ipc_line(10.0, 150.0, 400.0, 150.0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_modelValid);
    EXPECT_EQ(w.m_comboSize->count(), 49);
    EXPECT_EQ(w.m_comboSize->currentIndex(), 3);
    const double cell = w.m_profile->m_nodeSpacing / 4.0;
    const double vmin = w.m_profile->minimumVelocity();
    const double vmax = w.m_profile->maximumVelocity();
    // For example, a slowest velocity of 2000 and a cell of 10 give 2000 / 63 = 31.746. The next
    // figure is the same relation solved for the cell, with 10 in place of the frequency.
    EXPECT_EQ(w.m_maxFrequency->text(), "<font color=green>" + g6(vmin / (cell * 6.3)) + "</font>");
    EXPECT_EQ(w.m_largestCell->text(), "<font color=green>" + g6(vmin / (10.0 * 6.3)) + "</font>");
    EXPECT_EQ(w.m_timeStepFigure->text(), "<font color=green>" + g6(cell / (vmax * 0.5) * 1000.0) + "</font>");
    w.m_leFrequency->setText("150");
    w.checkModelOptions();
    // Comparing two truth values checks both outcomes, red above the limit and not red otherwise,
    // whatever velocities the fixture has.
    EXPECT_TRUE(w.m_maxFrequency->text().contains("red") == (150.0 > vmin / (cell * 6.3)));
    w.m_leBuffer->setText("10");
    testing::internal::CaptureStdout();
    w.createFWI();
    testing::internal::GetCapturedStdout();
    // The 150 typed above is brought down to 100 when the simulation is created, and the field
    // shows it.
    EXPECT_EQ(w.m_leFrequency->text(), "100");
    // Index -100 at -0.1 s means a time step of 1 ms.
    EXPECT_EQ(w.m_fwi->time_index, -100);
    EXPECT_NEAR(w.m_fwi->time, -0.1, 1e-6);
}
