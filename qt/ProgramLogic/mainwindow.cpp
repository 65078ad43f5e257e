#include "qt/ProgramLogic/mainwindow.h"

#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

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

void MainWindow::handleTimer()
{
    if (!m_fit) return;
    if (m_ticks == 0) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSize area = screen->availableGeometry().size();
            if (width() > area.width() || height() > area.height()) {
                qDebug() << "MainWindow, attempt to resize... ";
                qDebug() << "MainWindow, QGuiApplication::primaryScreen() size " << area;
                qDebug() << "MainWindow, initial window size " << size();
                resize(area);
                move(0, 0);
                qDebug() << "MainWindow, after window size " << size();
            }
        }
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
