#pragma once

#include "qt/Shared/tools_qt.h"

#include <QWidget>

#include <memory>

namespace Tarnwick {

class GravityProject;

// The window of one FTG gravity project. This build holds its frame only:
// the window names its tool and says that the tool is not part of this build
// yet. Object name "GravityProjectWidget".
class GravityProjectWidget : public QWidget {
public:
    explicit GravityProjectWidget(const std::shared_ptr<GravityProject>& project)
        : QWidget(nullptr), m_project(project)
    {
        setObjectName("GravityProjectWidget");
        Tools_Qt::placeholder_fill(this, "Velmora FTG modeling");
    }

    std::shared_ptr<GravityProject> m_project;
};

}  // namespace Tarnwick
