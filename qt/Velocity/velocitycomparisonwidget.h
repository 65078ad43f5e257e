#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

#include <string>

namespace Tarnwick {

// The comparison of velocity volumes, built from the kind of its source
// ("SEGY" unless the record names another). This build holds its frame only:
// the window names its tool and says that the tool is not part of this build
// yet. Object name "VelocityComparisonWidget".
class VelocityComparisonWidget : public QWidget {
public:
    explicit VelocityComparisonWidget(const std::string& source)
        : QWidget(nullptr), m_source(source)
    {
        setObjectName("VelocityComparisonWidget");
        Tools_Qt::placeholder_fill(this, "SEG-Y Velocity Volume Comparison");
    }

    std::string m_source;
};

}  // namespace Tarnwick
