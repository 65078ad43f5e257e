#pragma once

#include "qt/Shared/tools_qt.h"

#include <QTabWidget>

namespace Tarnwick {

// The SEG-Y header map editor; the flag is false from both of its creators,
// and the widget is built without a parent. This build holds its frame only:
// the window names its tool and says that the tool is not part of this build
// yet. Object name "SegyWidget".
class SegyWidget : public QTabWidget {
public:
    SegyWidget(bool flag, QWidget* parent) : QTabWidget(nullptr), m_flag(flag)
    {
        setObjectName("SegyWidget");
        auto* page = new QWidget(this);
        Tools_Qt::placeholder_fill(page, "SEG-Y Header Map Editor");
        addTab(page, "SEG-Y Header Map Editor");
        (void)parent;
    }

    bool m_flag = false;
};

}  // namespace Tarnwick
