/*
 * Loads the shot and station tables of one folder and shows them as two grids and as overlaid
 * coloured points on a map. A new folder and the reload button both lead to reloadAll(), which
 * replaces the two table pointers first and then hands the same objects to the grids and to the
 * map layers.
 */
#include "qt/Database/sqlitegeometrywidget.h"

#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/simpletable.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace Tarnwick {

SqliteGeometryWidget::SqliteGeometryWidget() : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    auto* row = addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton("Reload all data", 0, this, SLOT(reloadAll()));
    row->addStretch(10);
    m_tabs = new QTabWidget;
    m_shotView = new SimpleTableWidget;
    m_stationView = new SimpleTableWidget;
    m_map = new Painter_CompositeWidget(nullptr, false, true, 0, 0);
    m_tabs->addTab(m_shotView, "Shot table");
    m_tabs->addTab(m_stationView, "Station table");
    m_tabs->addTab(m_map, "Map view");
    addWidget(m_tabs, 10);
    // Empty tables make both pointers non-null before a folder is set.
    m_shotTable = std::make_shared<Table>("Shot", 0);
    m_stationTable = std::make_shared<Table>("Station", 0);
}

SqliteGeometryWidget::~SqliteGeometryWidget() = default;

void SqliteGeometryWidget::setFolder(const RootPath& folder)
{
    m_folder = folder;
    reloadAll();
}

void SqliteGeometryWidget::reloadAll()
{
    // Starting again from empty tables keeps the rows of the previous folder from staying on view
    // when the new folder lacks one of the two.
    m_shotTable = std::make_shared<Table>("Shot", 0);
    m_stationTable = std::make_shared<Table>("Station", 0);
    // The layers are added anew below, so without this each reload would draw over the layers of
    // the last one.
    m_map->clearPlot();
    auto& fs = VelmoraFileSystem::instance();
    const RootPath& folder = m_folder;
    if (fs.dir_exists(folder)) {
        // The table store makes a missing folder: only existing ones are read.
        if (fs.dir_exists(folder.child("ShotTable")))
            m_shotTable = TableFileManager(folder.child("ShotTable"), "Shot").table_load();
        if (fs.dir_exists(folder.child("StationTable")))
            m_stationTable = TableFileManager(folder.child("StationTable"), "Station").table_load();
    }
    m_shotView->setTable(m_shotTable, true, true);
    m_stationView->setTable(m_stationTable, true, true);
    for (const auto& table : {m_shotTable, m_stationTable}) {
        // A table without rows has no points to draw or to scale by, so it gets no layer.
        if (table->row_count() == 0) continue;
        auto layer = std::make_shared<PR_Table>(table);
        layer->m_xColumn = "Easting";
        layer->m_yColumn = "Northing";
        layer->m_colorColumn = "Elevation";
        layer->m_colorByColumn = true;
        layer->m_symbolSize = 7;
        m_map->addRenderable(layer, 0);
    }
    m_map->setHorizontalAxisTitle("Easting");
    m_map->setVerticalAxisTitle("Northing");
    m_map->setColorBarTitle("Elevation");
    m_map->setScaleMethod_0();
    m_map->mooz();
}

}  // namespace Tarnwick
