/*
 * Drives the timer handler of MainWindow by hand, so that the result of each tick can be checked
 * without waiting for a real timer. A window is shown, placed and sized first, gets the m_fit flag
 * where the case needs it, and then handleTimer is called. Expected sizes come from the screen's
 * free area, not from fixed numbers, and m_ticks tells how far the two-step sequence has got.
 */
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
    // The window with its frame fills the free area.
    EXPECT_EQ(window.frameGeometry(), screen->availableGeometry());
    EXPECT_EQ(window.m_ticks, 1);

    testing::internal::CaptureStdout();
    window.handleTimer();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("TabbedWindow::TabbedWindow   largest_min_width ", 0), 0u) << out;
    EXPECT_NE(out.find(" largest_min_height "), std::string::npos);
    // The first "width " in the line is the tail of largest_min_width, so the number starts 6
    // characters on; stoi stops at the first non-digit.
    const int width = std::stoi(out.substr(out.find("width ") + 6));
    const int height = std::stoi(out.substr(out.find("height ") + 7));
    EXPECT_GE(width, 333);
    EXPECT_GE(height, 222);

    testing::internal::CaptureStdout();
    // The window is made 10 wider than the free area before the third tick: a second fit would
    // shrink it, so an unchanged width shows that none took place.
    window.resize(area.width() + 10, area.height());
    window.handleTimer();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "later ticks do nothing";
    EXPECT_EQ(window.width(), area.width() + 10);
    EXPECT_EQ(window.m_ticks, 2);
}

TEST(MainWindow, AWindowThatFitsOrHasNoFlagKeepsItsSize)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize area = free.size();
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
        // A window larger than the screen shows its top left corner.
        EXPECT_EQ(window.frameGeometry().topLeft(), fit ? QPoint(30, 20) : free.topLeft());
        EXPECT_EQ(window.m_ticks, fit ? 1 : 0);
    }
    // A window that fits but was placed running off the screen's bottom (the
    // window manager's choice) keeps its size and moves up.
    {
        MainWindow window;
        window.show();
        window.move(30, 20);
        // On a free area 800 high that starts at 0, this window is 790 high and, placed at 20,
        // ends near 810, so it must move up although its height fits.
        const QSize size(area.width() / 2, area.height() - 10);
        window.resize(size);
        window.handleTimer();
        EXPECT_EQ(window.size(), size) << "a window without the fit flag keeps its size";
        EXPECT_EQ(window.frameGeometry().bottom(), free.bottom());
        EXPECT_EQ(window.pos().x(), 30);
    }
    MainWindow window;
    const QTimer* timer = window.findChild<QTimer*>();
    EXPECT_EQ(timer, nullptr) << "the timer has no parent";
}
