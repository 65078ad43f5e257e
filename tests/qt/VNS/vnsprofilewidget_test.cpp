#include "qt/VNS/vnsprofilewidget.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/vns_profile_base.h"
#include "qt/AANS/aans_profilewidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/pr_vns_profile.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/AANS/pickqc_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<TomoVNS> model(MergeFixture& f)
{
    testing::internal::CaptureStdout();
    auto m = f.m_merge->vns_get("V1", false);
    testing::internal::GetCapturedStdout();
    auto s = m->threeD_Get(Hdr::Slowness);
    fillColumns(s, [](int32_t k) { return 1000.0 / (1500.0 + 200.0 * k); });
    return m;
}

std::unique_ptr<VNSProfileWidget> open(MergeFixture& f, const std::shared_ptr<TomoVNS>& m)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<VNSProfileWidget>(f.m_merge, m, "V1");
    testing::internal::GetCapturedStdout();
    return w;
}

void sendLine(MergeFixture& f, double x1, double y1, double x2, double y2)
{
    testing::internal::CaptureStdout();
    Q_EMIT f.m_merge->ipc_line(x1, y1, x2, y2);
    testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(VNSProfileWidget, SectionsWithTwoDatumRows)
{
    MergeFixture f;
    auto m = model(f);
    for (const auto& t : {m->table_shot(), m->table_station()}) {
        t->column_set_double("Datum_Intermediate", 150.0);
        t->column_set_double("Datum_Final", 120.0);
    }
    auto w = open(f, m);
    EXPECT_EQ(w->objectName(), "VNSProfileWidget");
    EXPECT_EQ(w->m_comboDatum[0]->currentText(), "Datum_Intermediate");
    EXPECT_EQ(w->m_comboDatum[1]->currentText(), "Datum_Final");
    EXPECT_NE(w->m_attributes[0]->currentText(), "Time");
    for (Painter_CompositeWidget* plot : w->m_plots) EXPECT_TRUE(plot->m_plot->m_image->m_baseList.empty());

    w->m_colorDatum[1]->m_color = QColor(255, 0, 0);
    w->m_chkDatum[0]->setChecked(true);
    w->m_chkDatum[1]->setChecked(true);
    sendLine(f, 20.0, 200.0, 380.0, 200.0);
    ASSERT_TRUE(w->m_profile->Valid);
    ASSERT_TRUE(w->m_datumCurve[0] && w->m_datumCurve[1]);
    EXPECT_EQ(w->m_datumCurve[0]->m_y->length, 400u);
    EXPECT_EQ(w->m_datumCurve[1]->m_y->length, 200u);
    EXPECT_NEAR(w->m_datumCurve[0]->m_dx, 360.0 / 399.0, 1e-9);
    EXPECT_EQ(w->m_datumCurve[1]->m_color, QColor(255, 0, 0));
    EXPECT_NEAR(w->m_datumCurve[0]->m_y->m_data[200], 150.0, 1e-6);
    for (Painter_CompositeWidget* plot : w->m_plots) {
        ASSERT_EQ(plot->m_plot->m_image->m_baseList.size(), 1u);
        EXPECT_TRUE(
            std::dynamic_pointer_cast<PR_VNS_Profile_Base>(plot->m_plot->m_image->m_baseList[0]->m_renderable));
        EXPECT_EQ(plot->m_hAxis->m_title, "Distance along profile");
    }
    // After a reload the combos hold "Velocity" and the profile's arrays;
    // "Reload" brings back the model's names with "VelocityIncrease".
    EXPECT_EQ(w->m_attributes[0]->itemText(0), "Velocity");
    EXPECT_GE(w->m_attributes[0]->findText("VelocityIncrease"), 0);
    w->reloadCombo();
    EXPECT_EQ(w->m_attributes[0]->itemText(w->m_attributes[0]->count() - 1), "VelocityIncrease");
    screenshot(*w, "vns_profile");
}

// A line outside the coverage is told once: the reloads and control changes
// after it stay silent, and each new line outside is told again.
TEST(VNSProfileWidget, ALineOutsideTheCoverageIsToldOnceForThatLine)
{
    MergeFixture f;
    auto m = model(f);
    auto w = open(f, m);
    ModalAnswers answers;
    sendLine(f, 2000.0, 2000.0, 3000.0, 2000.0);
    testing::internal::CaptureStdout();
    w->reload();
    w->m_chkGrid->click();
    w->m_showNodes[0]->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Cannot display profile");
    EXPECT_EQ(answers.m_seen[0].text, "Profile line must be inside valid area");
    for (Painter_CompositeWidget* plot : w->m_plots) EXPECT_TRUE(plot->m_plot->m_image->m_baseList.empty());

    sendLine(f, 2000.0, 2500.0, 3000.0, 2500.0);
    EXPECT_EQ(answers.m_seen.size(), 2u) << "a new line outside";
    sendLine(f, 20.0, 200.0, 380.0, 200.0);
    ASSERT_TRUE(w->m_profile->Valid);
    sendLine(f, 2000.0, 2000.0, 3000.0, 2000.0);
    EXPECT_EQ(answers.m_seen.size(), 3u) << "outside again after a line inside";
}

TEST(VNSProfileWidget, CursorFollowsAnAANSProfileOfTheSameProcess)
{
    MergeFixture f;
    auto m = model(f);
    auto w = open(f, m);
    testing::internal::CaptureStdout();
    AANS_ProfileWidget aans(f.m_merge, "M1");
    testing::internal::GetCapturedStdout();
    sendLine(f, 20.0, 200.0, 380.0, 200.0);
    ASSERT_TRUE(w->m_profile->Valid);
    aans.m_mouseMoves[0]->WorldX = 180.0;
    aans.m_mouseMoves[0]->WorldY = 150.0;
    aans.handleUIH_MouseMove(aans.m_mouseMoves[0].get());
    w->m_profile->set_cursor(180.0, 150.0);
    const std::string attribute = w->m_attributes[0]->currentText().toStdString();
    EXPECT_EQ(w->m_plots[0]->m_textBox->m_text,
              QString::asprintf("Depth: %0.1f\n%s: %0.1f", w->m_profile->CursorDepth, attribute.c_str(),
                                w->m_profile->value_at_cursor(attribute)));
    EXPECT_EQ(w->m_plots[2]->m_cursorTrack->m_cursorX, 180.0);
}
