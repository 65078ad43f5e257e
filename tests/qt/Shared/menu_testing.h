#pragma once

// Menu entries and buttons found by their text, as a user finds them.

#include <QAction>
#include <QMenu>
#include <QPushButton>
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

// The first push button under `root` reading `text`; null when there is none.
inline QPushButton* pushButton(QWidget& root, const QString& text)
{
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace Tarnwick::Test
