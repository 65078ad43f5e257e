#include "qt/ProgramLogic/mainwindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(MainWindow, WithTheFitFlagTheFirstTickFitsTheScreenAndTheSecondReports)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QSize area = screen->availableGeometry().size();

    MainWindow window;
    auto* label = new QLabel("tool");
    label->setMinimumSize(333, 222);
    window.setCentralWidget(label);
    window.show();
    window.move(50, 40);
    window.resize(area.width() + 200, area.height() + 100);
    window.m_fit = true;

    window.handleTimer();
    EXPECT_EQ(window.size(), area);
    EXPECT_EQ(window.pos(), QPoint(0, 0));
    EXPECT_EQ(window.m_ticks, 1);

    testing::internal::CaptureStdout();
    window.handleTimer();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("TabbedWindow::TabbedWindow   largest_min_width ", 0), 0u) << out;
    EXPECT_NE(out.find(" largest_min_height "), std::string::npos);
    const int width = std::stoi(out.substr(out.find("width ") + 6));
    const int height = std::stoi(out.substr(out.find("height ") + 7));
    EXPECT_GE(width, 333);
    EXPECT_GE(height, 222);

    testing::internal::CaptureStdout();
    window.resize(area.width() + 10, area.height());
    window.handleTimer();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "later ticks do nothing";
    EXPECT_EQ(window.width(), area.width() + 10);
    EXPECT_EQ(window.m_ticks, 2);
}

TEST(MainWindow, AWindowThatFitsOrHasNoFlagKeepsItsSize)
{
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
    for (const bool fit : {true, false}) {
        SCOPED_TRACE(fit);
        MainWindow window;
        window.show();
        window.move(30, 20);
        const QSize size = fit ? area / 2 : area * 2;
        window.resize(size);
        window.m_fit = fit;
        window.handleTimer();
        EXPECT_EQ(window.size(), size);
        EXPECT_EQ(window.pos(), QPoint(30, 20));
        EXPECT_EQ(window.m_ticks, fit ? 1 : 0);
    }
    MainWindow window;
    const QTimer* timer = window.findChild<QTimer*>();
    EXPECT_EQ(timer, nullptr) << "the timer has no parent";
}
