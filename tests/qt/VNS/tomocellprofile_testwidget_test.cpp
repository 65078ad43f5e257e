/*
 * Runs the widget's constant-velocity test for three typed node counts and reads the printed
 * receiver lines back to compare computed times with straight-ray times. One widget serves all
 * three passes, and the linear-velocity test must then print nothing.
 */
#include "qt/VNS/tomocellprofile_testwidget.h"

#include "data/VNS/tomocellprofile.h"

#include <QLineEdit>
#include <QMetaType>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

// "Nodes/side" is held to 3 .. 10; the constant-velocity test builds 145 x
// 50 cells and prints twenty receivers whose computed times are never below
// the straight-ray time and within 5 % of it five cells or more away.
TEST(TomoCellProfileTestWidget, ConstantVelocityTest)
{
    EXPECT_TRUE(QMetaType::fromName("Tarnwick::TomoCellProfile_TestWidget*").isValid());
    // Default construction through the meta-object system.
    std::unique_ptr<QObject> made(TomoCellProfile_TestWidget::staticMetaObject.newInstance());
    EXPECT_NE(qobject_cast<TomoCellProfile_TestWidget*>(made.get()), nullptr);
    TomoCellProfile_TestWidget w;
    // Below the range, above it and not a number: 1 becomes 3, 25 becomes 10 and "abc" falls back
    // to 3. The field itself is rewritten to the value used.
    for (const auto& [typed, used] : std::vector<std::pair<QString, QString>>{{"1", "3"}, {"25", "10"}, {"abc", "3"}}) {
        w.m_leNodes->setText(typed);
        testing::internal::CaptureStdout();
        w.test_const_vel();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.m_leNodes->text(), used);
        ASSERT_TRUE(w.m_profile);
        EXPECT_EQ(w.m_profile->columnCount(), 145);
        EXPECT_EQ(w.m_profile->rowCount(), 50);
        EXPECT_NE(out.find("test_const_vel fireShot, microsec = "), std::string::npos);
        std::istringstream in(out);
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(" distance ", 0) != 0) continue;
            ++lines;
            std::istringstream f(line);
            std::string w1, w2, w3, w4, w5, w6;
            double d = 0, dx = 0, dz = 0, exact = 0, gt = 0, error = 0;
            // Labels and numbers alternate, so each printed label must stay a single word without
            // spaces.
            f >> w1 >> d >> w2 >> dx >> w3 >> dz >> w4 >> exact >> w5 >> gt >> w6 >> error;
            EXPECT_NEAR(exact, d / 10.0, 1e-6 * d) << line;
            // No path can beat the straight ray at constant velocity; the tiny relative slack is
            // for rounding.
            EXPECT_GE(gt, exact * (1.0 - 1e-9)) << line;
            // Cells are 100 wide, so 500 is five cells. There exact is 50 and gt may reach 52.5.
            if (d >= 500.0) {
                EXPECT_LE(gt, 1.05 * exact) << line;
            }
        }
        // Without this count, a changed line prefix would skip every check above unnoticed.
        EXPECT_EQ(lines, 20);
    }
    testing::internal::CaptureStdout();
    w.test_linear_vel();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
