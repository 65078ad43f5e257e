#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The basemap of several projects. This build holds its frame only: the
// window names its tool and says that the tool is not part of this build
// yet. Object name "GlobalBasemapWidget".
class GlobalBasemapWidget : public QWidget {
public:
    GlobalBasemapWidget() : QWidget(nullptr)
    {
        setObjectName("GlobalBasemapWidget");
        Tools_Qt::placeholder_fill(this, "Multiple project basemap viewer");
    }
};

}  // namespace Tarnwick
