#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// Direct picking of SEG-Y files. This build holds its frame only: the window
// names its tool and says that the tool is not part of this build yet.
// Object name "SegyDirectPickerWidget".
class SegyDirectPickerWidget : public QWidget {
public:
    SegyDirectPickerWidget() : QWidget(nullptr)
    {
        setObjectName("SegyDirectPickerWidget");
        Tools_Qt::placeholder_fill(this, "Oxlark: SEGY picker");
    }
};

}  // namespace Tarnwick
