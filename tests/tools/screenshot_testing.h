#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// Saves a window as a PNG into VELMORA_SCREENSHOT_DIR when that is set, to
// look at it as a user would; nothing otherwise.

#include <QApplication>
#include <QString>
#include <QWidget>

#include <cstdlib>

namespace Tarnwick::Test {

inline void screenshot(QWidget& widget, const char* name, int width, int height)
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    widget.resize(width, height);
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString(dir) + "/" + name + ".png");
    widget.hide();
}

}  // namespace Tarnwick::Test
