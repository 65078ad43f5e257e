#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ColorPicker;
class ComboStringList;
class Table;

// The shot and station geometry of another merge as a map background: a data
// root and a merge are chosen, and their "geometry.db" tables "Shot" and
// "Station" loaded at once. The owner reads the display box, the colour, the
// point size and the two tables when `selectionChanged()` arrives.
class RefractionProject_BasemapDisplay : public GridLayoutGroupBox {
    Q_OBJECT
public:
    RefractionProject_BasemapDisplay();

    int m_row = 1;
    ComboStringList* m_paths = nullptr;
    ComboStringList* m_projects = nullptr;
    QCheckBox* m_chkDisplay = nullptr;
    ColorPicker* m_color = nullptr;
    QLineEdit* m_lePointSize = nullptr;
    std::string m_projectName;
    RootPath m_mergeFolder;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void handleOptions();
    void reloadProjects();
    void handleProjectList();
};

}  // namespace Tarnwick
