#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The test window of the 2-D elastic wave equation. This build holds its
// frame only: the window names its tool and says that the tool is not part
// of this build yet. Object name "ElasticTestWidget".
class ElasticTestWidget : public QWidget {
public:
    ElasticTestWidget() : QWidget(nullptr)
    {
        setObjectName("ElasticTestWidget");
        Tools_Qt::placeholder_fill(this, "2D Elastic Wave Equation test");
    }
};

}  // namespace Tarnwick
