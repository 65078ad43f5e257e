#include "qt/Gravity/gravitymodelwidget.h"

#include "qt/Graphics/widgets.h"
#include "qt/Gravity/gravitygridprofilewidgets.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Gravity/gravity_testing.h"

#include <QTabWidget>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(GravityModelWidget, OpensOnTheThirdGridWithItsTabs)
{
    const auto project = newGravityProject();
    newGravityModel(project);
    testing::internal::CaptureStdout();
    GravityModelWidget w(project, "h100");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GravityModelWidget::GravityModelWidget call model"), std::string::npos);
    ASSERT_EQ(w.m_tabs->count(), 3);
    EXPECT_EQ(w.m_tabs->tabText(0), "Map view");
    EXPECT_EQ(w.m_tabs->tabText(1), "Grid profiles");
    EXPECT_EQ(w.m_tabs->tabText(2), "History");
    ASSERT_EQ(w.m_gridCombos.size(), 8u);
    for (ComboStringList* combo : w.m_gridCombos) EXPECT_EQ(combo->currentText(), "Txx");
    w.resize(1400, 900);
    w.show();
    QImage shot = w.grab().toImage();
    shot.save("/work/notes/s5/shots/gravitymodelwidget.png");
}
