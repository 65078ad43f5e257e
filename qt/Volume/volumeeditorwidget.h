#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The generic volume editor. This build holds its frame only: the window
// names its tool and says that the tool is not part of this build yet.
// Object name "VolumeEditorWidget".
class VolumeEditorWidget : public QWidget {
public:
    VolumeEditorWidget() : QWidget(nullptr)
    {
        setObjectName("VolumeEditorWidget");
        Tools_Qt::placeholder_fill(this, "Generic volume editor");
    }
};

}  // namespace Tarnwick
