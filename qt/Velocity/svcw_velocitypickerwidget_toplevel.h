#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The stand-alone velocity analysis window. This build holds its frame only:
// the window names its tool and says that the tool is not part of this build
// yet. Object name "SVCW_VelocityPickerWidget_TopLevel".
class SVCW_VelocityPickerWidget_TopLevel : public QWidget {
public:
    SVCW_VelocityPickerWidget_TopLevel() : QWidget(nullptr)
    {
        setObjectName("SVCW_VelocityPickerWidget_TopLevel");
        Tools_Qt::placeholder_fill(this, "Velocity Analysis");
    }
};

}  // namespace Tarnwick
