#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The stack import and viewer window. This build holds its frame only: the
// window names its tool and says that the tool is not part of this build
// yet. Object name "StackWidget".
class StackWidget : public QWidget {
public:
    StackWidget() : QWidget(nullptr)
    {
        setObjectName("StackWidget");
        Tools_Qt::placeholder_fill(this, "Stack import and viewer");
    }
};

}  // namespace Tarnwick
