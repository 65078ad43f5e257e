#include "qt/Database/sqlitewidgetdialog.h"

#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "qt/Database/sqlitewidget.h"
#include "qt/Shared/widgetdialog.h"

#include <QTemporaryDir>

#include <iostream>

namespace Tarnwick {

bool SqliteWidgetDialog::showDialog(const std::string& folder,
                                    std::vector<std::pair<std::string, std::string>>& recorded,
                                    const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations,
                                    const std::string& /*asciiDatabase*/, QWidget* parent)
{
    auto& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(folder + "/StationTable")) return false;
    if (!fs.dir_exists(folder + "/ShotTable")) return false;
    if (!shots || !stations) return false;
    // The copy lives in a folder of its own for the call; what is done in it
    // goes with it.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return false;
    const std::string database = scratch.filePath("geometry.db").toStdString();
    auto& sqlite = SqliteShared::instance();
    for (const auto& table : {shots, stations}) {
        const auto copy = table->buffer();
        if (!sqlite.createTable(database, copy, true)) return false;
    }
    std::cout << "SqliteWidgetDialog::showDialog create table " << std::endl;
    auto* editor = new SqliteWidget(database, shots->m_name, false);
    WidgetDialog dialog(parent, "SQLite database editor", editor, true);
    dialog.exec();
    recorded.clear();
    return false;
}

}  // namespace Tarnwick
