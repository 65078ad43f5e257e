#pragma once

#include <QTabWidget>

namespace Tarnwick {

// The launcher: the window a process started without arguments shows, with
// the system's tools, each started as a process of its own. This is its
// frame; the tool lists and the change log fill it.
class CardovanePPWidget : public QTabWidget {
    Q_OBJECT
public:
    CardovanePPWidget();
};

}  // namespace Tarnwick
