#pragma once

// A window laid out on a screen of a given size, as a user with that screen
// sees it: which of the plots shown are too small to read.

#include "qt/Graphics/widgets.h"

#include <QApplication>
#include <QSize>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace Tarnwick::Test {

// The smallest plot a user can read: room for the axes' tick labels and a
// few ticks between them.
inline const QSize kReadablePlot(160, 120);

// The common screens of the users' machines, less a title bar and a panel.
inline const QSize kLargeScreen(1920, 1080 - 60);
inline const QSize kSmallScreen(1366, 768 - 60);

// The plots shown in `window` at `screen` that are smaller than
// `readable`, one line each ("<class> <object name> <w>x<h>"), and the window
// itself where its minimum size is larger than the screen; plots on tabs or
// in panels that are not shown do not count.
inline std::vector<std::string> squeezedPlots(QWidget& window, QSize screen, QSize readable = kReadablePlot)
{
    window.resize(screen);
    window.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    std::vector<std::string> out;
    if (window.width() > screen.width() || window.height() > screen.height())
        out.push_back("the window itself " + std::to_string(window.width()) + "x" + std::to_string(window.height()));
    for (auto* plot : window.findChildren<Painter_CompositeWidget*>()) {
        if (!plot->isVisibleTo(&window)) continue;
        if (plot->width() >= readable.width() && plot->height() >= readable.height()) continue;
        out.push_back(std::string(plot->metaObject()->className()) + " " + plot->objectName().toStdString() + " " +
                      std::to_string(plot->width()) + "x" + std::to_string(plot->height()));
    }
    window.hide();
    return out;
}

}  // namespace Tarnwick::Test
