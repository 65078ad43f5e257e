#pragma once

// Menu entries found by their text, as a user finds them.

#include <QAction>
#include <QMenu>
#include <QString>

namespace Tarnwick::Test {

// The first entry of `menu` reading `text`, its submenus searched in place;
// null when there is none.
inline QAction* menuEntry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
        if (a->menu())
            if (QAction* inner = menuEntry(a->menu(), text)) return inner;
    }
    return nullptr;
}

}  // namespace Tarnwick::Test
