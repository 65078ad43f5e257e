#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

#include <string>

namespace Tarnwick {

// The window that merges Cardovane projects into a merge; it is built from
// the Cardovane home folder. This build holds its frame only: the window
// names its tool and says that the tool is not part of this build yet.
// Object name "CardovaneMergeWidget".
class CardovaneMergeWidget : public QWidget {
public:
    explicit CardovaneMergeWidget(const std::string& home)
        : QWidget(nullptr), m_home(home)
    {
        setObjectName("CardovaneMergeWidget");
        Tools_Qt::placeholder_fill(this, "Cardovane project merge");
    }

    std::string m_home;
};

}  // namespace Tarnwick
