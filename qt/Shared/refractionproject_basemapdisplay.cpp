/*
 * Loads the shot and station tables of a chosen merge and announces them, together with the
 * drawing options, through a single signal. Choosing a path or project runs down to
 * handleProjectList(), which reads the database; changing an option only sends the signal and
 * keeps the loaded tables. Receivers can't tell the two cases apart from the signal itself.
 */
#include "qt/Shared/refractionproject_basemapdisplay.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/tools_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

namespace Tarnwick {

namespace {
// The data root the user chose in the list.
DataRoot rootOf(const ComboStringList* list) { return VelmoraAppData::data_root(list->currentText().toStdString()); }
}  // namespace

RefractionProject_BasemapDisplay::RefractionProject_BasemapDisplay()
    : GridLayoutGroupBox(QStringLiteral("Display refraction project geometry"), 3, 3)
{
    m_paths = addLabeledComboStringList(QStringLiteral("Velmora path"), 0, this, SLOT(reloadProjects()));
    m_projects = addLabeledComboStringList(QStringLiteral("Project"), 1, this, SLOT(handleProjectList()));
    addToolButton(resources_reloadIcon(), QStringLiteral("Reload projects"), 1, 2, this,
                  SLOT(reloadProjects()));
    m_chkDisplay = addCheckBox(QStringLiteral("Display geometry"), 2, 1, this, SLOT(handleOptions()));
    m_color = new ColorPicker(QColor(200, 200, 200, 255));
    connect(m_color, SIGNAL(colorChanged()), this, SLOT(handleOptions()));
    addLabeledWidget(QStringLiteral("Select color"), m_color, 3);
    m_lePointSize = addLabeledLineEdit(QStringLiteral("Point size"), QStringLiteral("3"), 4, this,
                                       SLOT(handleOptions()));
    m_row = 5;
    // Both lists must exist before this one is filled: its slot, reloadProjects(), reads the
    // project list as well.
    m_paths->setStrings(Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()));
    m_projects->setStrings(Tools_Qt::toStringList(VelmoraAppData::merge_list(rootOf(m_paths))));
    handleProjectList();
}

void RefractionProject_BasemapDisplay::handleOptions() { Q_EMIT selectionChanged(); }

void RefractionProject_BasemapDisplay::reloadProjects()
{
    // Remembered before the list is replaced, so the choice can be put back. This also applies
    // when the path changes: if "LineA" is chosen and the new root has a merge of that name, it is
    // selected there.
    const QString current = m_projects->currentText();
    m_projects->setStrings(Tools_Qt::toStringList(VelmoraAppData::merge_list(rootOf(m_paths))));
    if (!current.isEmpty()) m_projects->selectText(current);
    // Run even if the name is unchanged, because the same name under another root is a different
    // folder, and a plain reload should read the database again.
    handleProjectList();
}

void RefractionProject_BasemapDisplay::handleProjectList()
{
    if (m_projects->count() == 0) return;
    m_projectName = m_projects->currentText().toStdString();
    m_mergeFolder = VelmoraAppData::merge_path_get(rootOf(m_paths), m_projectName);
    const RootPath databaseFile = m_mergeFolder.child("geometry.db");
    // The queries run inside this call and hold up the window until they finish. The cursor is
    // restored before the signal, so receivers don't run under the wait cursor.
    setCursor(Qt::WaitCursor);
    // Opening a database that is not there would create an empty one in the
    // other merge: a merge without geometry gives empty tables instead.
    if (m_mergeFolder.valid() && VelmoraFileSystem::instance().file_exists(databaseFile)) {
        // Reads whole tables into memory with whatever columns the database has; nothing is
        // filtered or renamed here.
        m_shotTable = SqliteShared::instance().extractData(databaseFile, "Shot", "SELECT * FROM SHOT");
        m_stationTable = SqliteShared::instance().extractData(databaseFile, "Station", "SELECT * FROM STATION");
    } else {
        // New empty tables replace those of the previous merge, so its points aren't drawn under
        // the new name and the owner needs no null check for this case.
        m_shotTable = std::make_shared<Table>("Shot", 0);
        m_stationTable = std::make_shared<Table>("Station", 0);
    }
    unsetCursor();
    Q_EMIT selectionChanged();
}

}  // namespace Tarnwick
