#pragma once

// A window laid out on a screen of a given size, as a user with that screen
// sees it: which of the plots shown are too small to read, which texts are
// cut off.

#include "qt/Graphics/widgets.h"

#include <QApplication>
#include <QLabel>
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

// What is unreadable in `window` as it is laid out now, one line each: the
// plots shown smaller than `readable` ("<class> <object name> <w>x<h>") and
// the labels shown narrower than their text ("label <text> <w> of
// <needed>"). Plots and labels on tabs or in panels that are not shown do
// not count.
inline std::vector<std::string> unreadableAsShown(QWidget& window, QSize readable = kReadablePlot)
{
    std::vector<std::string> out;
    for (auto* plot : window.findChildren<Painter_CompositeWidget*>()) {
        if (!plot->isVisibleTo(&window)) continue;
        if (plot->width() >= readable.width() && plot->height() >= readable.height()) continue;
        out.push_back(std::string(plot->metaObject()->className()) + " " + plot->objectName().toStdString() + " " +
                      std::to_string(plot->width()) + "x" + std::to_string(plot->height()));
    }
    for (auto* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->wordWrap() || label->text().isEmpty()) continue;
        const int needed = label->minimumSizeHint().width();
        if (label->width() >= needed) continue;
        out.push_back("label " + label->text().toStdString() + " " + std::to_string(label->width()) + " of " +
                      std::to_string(needed));
    }
    return out;
}

// What is unreadable in `window` laid out at `screen` (see unreadableAsShown),
// with the window itself first where its minimum size is larger than the
// screen.
inline std::vector<std::string> unreadableParts(QWidget& window, QSize screen, QSize readable = kReadablePlot)
{
    window.resize(screen);
    window.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    std::vector<std::string> out;
    if (window.width() > screen.width() || window.height() > screen.height())
        out.push_back("the window itself " + std::to_string(window.width()) + "x" + std::to_string(window.height()));
    for (const std::string& part : unreadableAsShown(window, readable)) out.push_back(part);
    window.hide();
    return out;
}

}  // namespace Tarnwick::Test
