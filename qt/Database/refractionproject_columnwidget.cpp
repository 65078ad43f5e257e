/*
 * Offers a column from the shot and station tables that lie directly in a merge folder, without a
 * model in between. A new data root reloads the projects, a project loads its two tables, and the
 * tables choice decides which column names are listed. The column rules and the tables list come
 * from ModelGeometry_ColumnWidget, so both panels offer names in the same way.
 */
#include "qt/Database/refractionproject_columnwidget.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>

namespace Tarnwick {

RefractionProject_ColumnWidget::RefractionProject_ColumnWidget()
    : GridLayoutGroupBox(QStringLiteral("Select column from project geometry database"), 3, 3)
{
    m_listPath = addLabeledComboStringList(QStringLiteral("Velmora path"), 0);
    m_listProject = addLabeledComboStringList(QStringLiteral("Select project"), 1);
    QPushButton* reload = addPushButton(QStringLiteral("Reload projects"), 2, 1, this, SLOT(reloadProjects()));
    // In a dialog, an auto-default button can be pressed by the Enter key; with both settings off,
    // Enter does not reload the projects by accident.
    reload->setDefault(false);
    reload->setAutoDefault(false);
    m_cmbTables = ModelGeometry_ColumnWidget::addTablesChoice(*this, 3);
    m_listColumn = addLabeledComboStringList(QStringLiteral("Select column"), 4);
    m_layout->setColumnStretch(0, 1);
    m_layout->setColumnStretch(1, 10);

    // The paths are filled before the signals are connected, and the reloadProjects call at the
    // end does the first load with all lists in place.
    m_listPath->setStrings(Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()));
    connect(m_listPath, SIGNAL(currentChanged()), this, SLOT(reloadProjects()));
    connect(m_listProject, SIGNAL(currentChanged()), this, SLOT(handleProjectList()));
    connect(m_cmbTables, SIGNAL(currentIndexChanged(int)), this, SLOT(handleCombo(int)));
    connect(m_listColumn, SIGNAL(currentChanged()), this, SLOT(handleColumn()));
    reloadProjects();
}

RefractionProject_ColumnWidget::~RefractionProject_ColumnWidget() = default;

void RefractionProject_ColumnWidget::reloadProjects()
{
    const DataRoot root = VelmoraAppData::data_root(m_listPath->currentText().toStdString());
    m_listProject->setStrings(Tools_Qt::toStringList(VelmoraAppData::merge_list(root)));
    handleProjectList();
}

// The old column names go first, so a root without projects shows an empty column list.
void RefractionProject_ColumnWidget::handleProjectList()
{
    m_listColumn->setStrings({});
    if (m_listProject->count() == 0) return;
    const RootPath merge = VelmoraAppData::merge_path_get(VelmoraAppData::data_root(m_listPath->currentText().toStdString()),
                                                          m_listProject->currentText().toStdString());
    m_shotTable = TableFileManager(merge.child("ShotTable"), Hdr::Shot).table_load();
    m_stationTable = TableFileManager(merge.child("StationTable"), Hdr::Station).table_load();
    handleCombo(m_cmbTables->currentIndex());
}

// Here the index passed in decides the choice, so a direct caller has to hand over the current
// index of the tables list, as handleProjectList does. selectionChanged follows only when both
// tables are loaded.
void RefractionProject_ColumnWidget::handleCombo(int index)
{
    m_listColumn->setStrings({});
    if (m_listProject->count() == 0 || !m_shotTable || !m_stationTable) return;
    m_listColumn->setStrings(ModelGeometry_ColumnWidget::tableChoiceNames(m_shotTable, m_stationTable, index));
    Q_EMIT selectionChanged();
}

void RefractionProject_ColumnWidget::handleColumn() { Q_EMIT selectionChanged(); }

}  // namespace Tarnwick
