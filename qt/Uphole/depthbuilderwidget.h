#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The experimental depth-model builder. This build holds its frame only: the
// window names its tool and says that the tool is not part of this build
// yet. Object name "DepthBuilderWidget".
class DepthBuilderWidget : public QWidget {
public:
    DepthBuilderWidget() : QWidget(nullptr)
    {
        setObjectName("DepthBuilderWidget");
        Tools_Qt::placeholder_fill(this, "Experimental depth model builder");
    }
};

}  // namespace Tarnwick
