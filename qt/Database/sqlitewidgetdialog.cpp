#include "qt/Database/sqlitewidgetdialog.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqlitewrapper.h"
#include "qt/Database/modelmergecolumnsave.h"
#include "qt/Database/sqlitewidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QStringList>

#include <iostream>
#include <set>

namespace Tarnwick {

namespace {
const char* kSource = "qt/Database/sqlitewidgetdialog";

// The flag cells of the table's rows whose record ID the edited table holds,
// as the editor left them (rows it no longer has keep their flags).
std::vector<std::pair<uint64_t, int32_t>> flagCells(const Table& table, const Table& edited,
                                                    const std::string& column)
{
    std::vector<std::pair<uint64_t, int32_t>> cells;
    const int32_t id = table.column_index(table.id_column_name(), -1);
    const int32_t editedID = edited.column_index(edited.id_column_name(), -1);
    const int32_t from = edited.column_index(column, -1);
    if (id < 0 || editedID < 0 || from < 0 || !edited.prepMapIDForLookup()) return cells;
    for (int64_t r = 0; r < table.row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        const auto found = edited.m_mapID.find(table.getInt64(row, id));
        if (found != edited.m_mapID.end())
            cells.emplace_back(row, edited.getInt32(static_cast<uint64_t>(found->second), from));
    }
    return cells;
}

// The edited kill or polarity flags of one of the merge's tables, through
// the merge's flag edit; false with the file that could not be written.
bool flagsStore(Program_Merge& merge, const std::shared_ptr<const Table>& table, const std::string& column,
                const Table& source, RootPath& failure)
{
    const bool killed = string_equal_nocase(column, Hdr::Killed);
    if (merge.flags_change(table, killed ? Hdr::Killed : Hdr::Polarity, flagCells(*table, source, column),
                           killed ? 0 : 1))
        return true;
    failure = merge.saveFailure().valid() ? merge.saveFailure() : merge.m_mergeFolder;
    return false;
}
}  // namespace

bool SqliteWidgetDialog::showDialog(const RootPath& folder,
                                    std::vector<std::pair<std::string, std::string>>& recorded,
                                    const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations,
                                    const RootPath& asciiDatabase, QWidget* parent, Program_Merge* merge)
{
    // The stores are opened with the first column they take. A column told
    // as not saved goes back to what the table held.
    std::unique_ptr<TableFileManager> shotFiles, stationFiles;
    return edit(folder, recorded, shots, stations, asciiDatabase, parent,
                [&](bool shot, const std::string& column, const std::shared_ptr<Table>& source,
                    RootPath& failure) {
                    // The merge's own flag columns, which the tables share
                    // read-only, change through the merge.
                    if (merge && Program_Merge::flag_column_name(column)) {
                        const std::shared_ptr<const Table> theirs = shot ? merge->shot_table() : merge->station_table();
                        if (tablesShareColumn(shot ? shots : stations, theirs, column))
                            return flagsStore(*merge, theirs, column, *source, failure);
                    }
                    std::unique_ptr<TableFileManager>& files = shot ? shotFiles : stationFiles;
                    if (!files)
                        files = std::make_unique<TableFileManager>(
                            folder.child(shot ? "ShotTable" : "StationTable"),
                            shot ? "Shot" : "Station");
                    if (files->column_copy_save(shot ? shots : stations, column, source, true)) return true;
                    failure = files->save_failure();
                    return false;
                });
}

bool SqliteWidgetDialog::showDialog(Program_Merge& merge, std::vector<std::pair<std::string, std::string>>& recorded,
                                    const RootPath& asciiDatabase, QWidget* parent)
{
    const std::shared_ptr<const Table> shots = merge.shot_table();
    const std::shared_ptr<const Table> stations = merge.station_table();
    return edit(merge.m_mergeFolder, recorded, shots, stations, asciiDatabase, parent,
                [&](bool shot, const std::string& column, const std::shared_ptr<Table>& source,
                    RootPath& failure) {
                    const std::shared_ptr<const Table>& table = shot ? shots : stations;
                    if (Program_Merge::flag_column_name(column)) return flagsStore(merge, table, column, *source, failure);
                    const bool stored = merge.columns_write(table, {column}, [&](Table& t) {
                        t.column_copy_by_id(column, source, true);
                    });
                    if (!stored) failure = merge.saveFailure();
                    return stored;
                });
}

bool SqliteWidgetDialog::edit(const RootPath& merge, std::vector<std::pair<std::string, std::string>>& recorded,
                              const std::shared_ptr<const Table>& shots, const std::shared_ptr<const Table>& stations,
                              const RootPath& asciiDatabase, QWidget* parent, const Store& store)
{
    recorded.clear();
    auto& fs = VelmoraFileSystem::instance();
    const RootPath shotFolder = merge.child("ShotTable"), stationFolder = merge.child("StationTable");
    if (!fs.dir_exists(stationFolder)) return false;
    if (!fs.dir_exists(shotFolder)) return false;
    if (!shots || !stations) return false;

    Stopwatch watch;
    elapsed_print_millisec(watch, "SqliteWidgetDialog::showDialog Table read ", true);
    // Private to this call: what is done in it and not recorded goes with it.
    auto database = std::make_shared<SqliteWrapper>(":memory:");
    database->runUpdate("DROP TABLE IF EXISTS Shot");
    database->runUpdate("DROP TABLE IF EXISTS Station");
    std::cout << "SqliteWidgetDialog::showDialog drop table " << std::endl;
    // Tables in memory, for this dialog only: one that could not be made is
    // missing from the editor's list, and nothing stored is touched.
    // The database is made from copies: its writer takes a writable table.
    static_cast<void>(database->createTable(shots->buffer(), true, true));
    static_cast<void>(database->createTable(stations->buffer(), true, true));
    std::cout << "SqliteWidgetDialog::showDialog create table " << std::endl;

    auto* editor = new SqliteWidget(database, asciiDatabase, "Shot");
    WidgetDialog dialog(parent, "SQLite database editor", editor, true);
    dialog.exec();
    if (!dialog.m_accepted) return false;
    const std::vector<std::pair<std::string, std::string>> pairs = editor->m_modifiedColumns;
    if (pairs.empty()) return false;

    // A table dropped in the editor gives nothing back.
    const auto back = [&](const char* table) {
        return database->tableExists(table) ? database->extractData(table, std::string("SELECT * FROM ") + table)
                                            : std::shared_ptr<Table>();
    };
    const std::shared_ptr<Table> shotsBack = back("Shot");
    const std::shared_ptr<Table> stationsBack = back("Station");
    // The edited columns come back by record ID: a table whose ID column was
    // edited can no longer be matched row for row, so none of its edits is
    // saved (told once), and the IDs stay as they are.
    std::set<std::string> idEdited;
    for (const auto& [label, column] : pairs)
        if (!Program_Merge::id_column_name(column)) idEdited.insert(label);
    std::string refused;
    QStringList lost, idLost, untried;
    QString failed;
    for (const auto& pair : pairs) {
        const auto& [label, column] = pair;
        std::cout << "SqliteWidgetDialog::showDialog " << label << " " << column << std::endl;
        if (idEdited.count(label)) {
            idLost << QString::fromStdString(label + " - " + column);
            continue;
        }
        // The name becomes "<column>_column.bin": nothing of a name that
        // cannot be one is copied or saved.
        if (!path_name_valid(column)) {
            refused += (refused.empty() ? "\"" : ", \"") + name_printable(column) + "\"";
            continue;
        }
        const bool shot = label == "Shot";
        const std::shared_ptr<Table>& source = shot ? shotsBack : stationsBack;
        if (!source || !source->column_exists(column)) {
            lost << QString::fromStdString(label + " - " + column);
            continue;
        }
        // A row deleted in the editor is no edit: it keeps what it holds. The
        // first column that cannot be saved ends the saves, and is told with
        // the edits it left unsaved.
        if (!failed.isEmpty()) {
            untried << QString::fromStdString(label + " - " + column);
            continue;
        }
        RootPath failure;
        if (store(shot, column, source, failure)) {
            recorded.push_back(pair);
            continue;
        }
        failed = saveFailureText(QStringLiteral("column \"%1\"").arg(QString::fromStdString(column)), failure);
    }
    if (!failed.isEmpty())
        AskUser::instance().critical(
            parent, QStringLiteral("Column not saved"),
            untried.isEmpty() ? failed
                              : failed + QStringLiteral(" The saves stopped there; not saved either: %1.")
                                             .arg(untried.join(QStringLiteral(", "))));
    if (!refused.empty()) VELMORA_REPORT("Column names not valid, not saved: " + refused);
    if (!idLost.isEmpty())
        AskUser::instance().critical(parent, QStringLiteral("Column not saved"),
                                     QStringLiteral("%1. The edits of a table whose ID column was edited are not "
                                                    "saved: %2.")
                                         .arg(QString::fromLatin1(Tools_Qt::kIdColumnRefusal),
                                              idLost.join(QStringLiteral(", "))));
    if (!lost.isEmpty())
        AskUser::instance().critical(parent, QStringLiteral("Column not saved"),
                                     QStringLiteral("These edited columns were dropped in the editor, or their table "
                                                    "was, and are not saved: %1.")
                                         .arg(lost.join(QStringLiteral(", "))));
    return !recorded.empty();
}

}  // namespace Tarnwick
