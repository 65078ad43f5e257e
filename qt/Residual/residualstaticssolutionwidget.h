#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The viewer of residual statics solutions. This build holds its frame only:
// the window names its tool and says that the tool is not part of this build
// yet. Object name "ResidualStaticsSolutionWidget".
class ResidualStaticsSolutionWidget : public QWidget {
public:
    ResidualStaticsSolutionWidget() : QWidget(nullptr)
    {
        setObjectName("ResidualStaticsSolutionWidget");
        Tools_Qt::placeholder_fill(this, "Residual statics solution");
    }
};

}  // namespace Tarnwick
