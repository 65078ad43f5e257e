#pragma once

#include "data/Shared/dataroot.h"

#include <QWidget>

#include <string>

namespace Tarnwick {

// Starts the merge manager window of one merge ("Merge_Name", "VelmoraPath")
// as a process of its own. No window of the program places it.
class MergeLauncherWidget : public QWidget {
    Q_OBJECT
public:
    MergeLauncherWidget(const std::string& mergeName, const DataRoot& velmoraPath, QWidget* parent = nullptr);

    std::string m_mergeName;
    DataRoot m_velmoraPath;

public Q_SLOTS:
    void launch_merge_display();
};

}  // namespace Tarnwick
