#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// What a test looks at from outside a window: every file of a folder with its
// bytes, and a button found as the user sees it.

#include "tests/tools/foldersnapshot.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// The first button below the widget showing the text (or, when `tip`, the
// first tool button with that tool tip, as tool buttons show only an icon);
// null when none.
inline QAbstractButton* buttonNamed(QWidget* widget, const QString& text, bool tip = false)
{
    for (QAbstractButton* b : widget->findChildren<QAbstractButton*>())
        if (tip ? qobject_cast<QToolButton*>(b) && b->toolTip() == text : b->text() == text) return b;
    return nullptr;
}

}  // namespace Tarnwick::Test
