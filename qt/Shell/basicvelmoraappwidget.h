#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The main application window (merges, project creation, tools). This build
// holds its frame only: the window names its tool and says that the tool is
// not part of this build yet. Object name "BasicVelmoraAppWidget".
class BasicVelmoraAppWidget : public QWidget {
public:
    BasicVelmoraAppWidget() : QWidget(nullptr)
    {
        setObjectName("BasicVelmoraAppWidget");
        Tools_Qt::placeholder_fill(this, "Velmora");
    }
};

}  // namespace Tarnwick
