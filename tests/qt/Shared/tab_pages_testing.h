#pragma once

// Every page of a window's tab widgets brought to the front in turn, with
// the pages that hold it, to look at what a user sees on each.

#include "qt/Graphics/colorwidgets.h"
#include "tests/qt/Shared/plot_size_testing.h"

#include <QList>
#include <QStackedWidget>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Makes `page` the current page of every tab widget that holds it.
inline void bringToFront(QWidget* page)
{
    for (QWidget* w = page; w && w->parentWidget(); w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs) tabs->setCurrentWidget(w);
    }
}

// Calls f(path) with each page of each tab widget in `window` (the window
// itself among them) in front;
// path names the page by its tab texts ("Map/Profile").
template <typename F>
void forEachTabPage(QWidget& window, F&& f)
{
    QList<QTabWidget*> all = window.findChildren<QTabWidget*>();
    if (auto* own = qobject_cast<QTabWidget*>(&window)) all.prepend(own);
    for (QTabWidget* tabs : all) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            bringToFront(page);
            std::string path = tabs->tabText(i).toStdString();
            for (QWidget* w = tabs->parentWidget(); w && w != &window; w = w->parentWidget()) {
                auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
                auto* outer = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
                if (outer) path = outer->tabText(outer->indexOf(w)).toStdString() + "/" + path;
            }
            f(path);
        }
    }
}

// What unreadableParts finds in `window` at `screen`, with the colour
// histograms shown smaller than a readable plot either way round ("colour
// histogram <w>x<h>"),
// as the window opens and then with each tab page in front, each line after
// the page's path ("Map: ..."); what is unreadable whatever the page is told
// once.
inline std::vector<std::string> unreadableOnEveryTab(QWidget& window, QSize screen)
{
    const auto parts = [&] {
        std::vector<std::string> out = unreadableParts(window, screen);
        // The window keeps its layout when hidden.
        for (auto* histogram : window.findChildren<Painter_ColorHistogram_Widget*>()) {
            if (!histogram->isVisibleTo(&window)) continue;
            const QSize size = histogram->size();
            if (size.expandedTo(kReadablePlot) == size || size.expandedTo(kReadablePlot.transposed()) == size) continue;
            out.push_back("colour histogram " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
        }
        return out;
    };
    std::vector<std::string> out = parts();
    const std::vector<std::string> asOpened = out;
    forEachTabPage(window, [&](const std::string& path) {
        for (const std::string& part : parts())
            if (std::find(asOpened.begin(), asOpened.end(), part) == asOpened.end()) out.push_back(path + ": " + part);
    });
    return out;
}

// unreadableOnEveryTab at the large and at the small screen, each line after
// the screen's width ("1366: ...").
inline std::vector<std::string> unreadableOnBothScreens(QWidget& window)
{
    std::vector<std::string> out;
    for (const QSize& screen : {kLargeScreen, kSmallScreen})
        for (const std::string& part : unreadableOnEveryTab(window, screen))
            out.push_back(std::to_string(screen.width()) + ": " + part);
    return out;
}

}  // namespace Tarnwick::Test
