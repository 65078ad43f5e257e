#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

namespace Tarnwick {

// VNS tomography run directly on a Cardovane project. This build holds its
// frame only: the window names its tool and says that the tool is not part
// of this build yet. Object name "CardovaneTomographyWidget".
class CardovaneTomographyWidget : public QWidget {
public:
    explicit CardovaneTomographyWidget(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName("CardovaneTomographyWidget");
        Tools_Qt::placeholder_fill(this, "Cardovane Tomography");
    }
};

}  // namespace Tarnwick
