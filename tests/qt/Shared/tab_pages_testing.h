#pragma once

// Every page of a window's tab widgets brought to the front in turn, with
// the pages that hold it, to look at what a user sees on each.

#include <QList>
#include <QStackedWidget>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <string>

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

}  // namespace Tarnwick::Test
