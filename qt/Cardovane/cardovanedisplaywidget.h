#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The Oxlark picking window on a Cardovane project. This build holds its
// frame only: the window names its tool and says that the tool is not part
// of this build yet. Object name "CardovaneDisplayWidget".
class CardovaneDisplayWidget : public QWidget {
public:
    CardovaneDisplayWidget() : QWidget(nullptr)
    {
        setObjectName("CardovaneDisplayWidget");
        Tools_Qt::placeholder_fill(this, "Oxlark: Cardovane project picker");
    }
};

}  // namespace Tarnwick
