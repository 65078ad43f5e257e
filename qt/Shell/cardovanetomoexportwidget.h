#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// The export of VNS tomography models into Cardovane projects. This build
// holds its frame only: the window names its tool and says that the tool is
// not part of this build yet. Object name "CardovaneTomoExportWidget".
class CardovaneTomoExportWidget : public QWidget {
public:
    CardovaneTomoExportWidget() : QWidget(nullptr)
    {
        setObjectName("CardovaneTomoExportWidget");
        Tools_Qt::placeholder_fill(this, "Cardovane tomography export");
    }
};

}  // namespace Tarnwick
