#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

class QTabWidget;

namespace Tarnwick {

class Painter_CompositeWidget;
class SimpleTableWidget;
class Table;

// The shot and station tables of a merge or model folder as two table views
// and a map of both (coloured by Elevation), under "Reload all data".
class SqliteGeometryWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SqliteGeometryWidget();
    ~SqliteGeometryWidget() override;

    // The folder that holds "/ShotTable" and "/StationTable"; loads it.
    void setFolder(const RootPath& folder);

    RootPath m_folder;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    QTabWidget* m_tabs = nullptr;
    SimpleTableWidget* m_shotView = nullptr;
    SimpleTableWidget* m_stationView = nullptr;
    Painter_CompositeWidget* m_map = nullptr;

public Q_SLOTS:
    // Empties both views and the map, then loads each table folder that
    // exists (a missing one stays empty and is not created).
    void reloadAll();
};

}  // namespace Tarnwick
