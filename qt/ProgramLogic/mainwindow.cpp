#include "qt/ProgramLogic/mainwindow.h"

#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {
constexpr int kTickMs = 1000;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_timer(std::make_unique<QTimer>())
{
    connect(m_timer.get(), &QTimer::timeout, this, &MainWindow::handleTimer);
    m_timer->start(kTickMs);
}

MainWindow::~MainWindow() { m_timer.reset(); }

void MainWindow::focus_take() { setFocus(Qt::OtherFocusReason); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (closeWithUnsavedEdits(this)) event->accept();
    else event->ignore();
}

void MainWindow::keepOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The window with its frame (title bar, borders) where the window manager
    // placed it: a fitted window that does not fit the screen's free area is
    // made smaller, and every window's frame is moved inside that area as far
    // as its size lets it.
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    if (area.contains(frame)) return;
    const QSize extra = frame.size() - size();
    if (m_fit) {
        qDebug() << "MainWindow, attempt to resize... ";
        qDebug() << "MainWindow, QGuiApplication::primaryScreen() size " << area.size();
        qDebug() << "MainWindow, initial window size " << size();
        resize(size().boundedTo(area.size() - extra));
        qDebug() << "MainWindow, after window size " << size();
    }
    QRect place(frame.topLeft(), size() + extra);
    place.moveRight(std::min(place.right(), area.right()));
    place.moveBottom(std::min(place.bottom(), area.bottom()));
    place.moveLeft(std::max(place.left(), area.left()));
    place.moveTop(std::max(place.top(), area.top()));
    move(place.topLeft());
}

void MainWindow::handleTimer()
{
    if (!m_placed) {
        m_placed = true;
        keepOnScreen();
    }
    if (!m_fit) return;
    if (m_ticks == 0) {
        ++m_ticks;
    } else if (m_ticks == 1) {
        int largestMinWidth = 0;
        int largestMinHeight = 0;
        Tools_Qt::dumpWidgetSizes(false, this, "", largestMinWidth, largestMinHeight);
        std::cout << "TabbedWindow::TabbedWindow  "
                  << " largest_min_width " << largestMinWidth << " largest_min_height " << largestMinHeight
                  << std::endl;
        ++m_ticks;
    }
}

}  // namespace Tarnwick
