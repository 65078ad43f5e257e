#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The comparison of stacked SEG-Y volumes. This build holds its frame only:
// the window names its tool and says that the tool is not part of this build
// yet. Object name "SegyVolumeCompareWidget".
class SegyVolumeCompareWidget : public QWidget {
public:
    SegyVolumeCompareWidget() : QWidget(nullptr)
    {
        setObjectName("SegyVolumeCompareWidget");
        Tools_Qt::placeholder_fill(this, "SEG-Y Stacked Volume Comparison");
    }
};

}  // namespace Tarnwick
