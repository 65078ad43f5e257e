#include "qt/Database/sqlitewidgetdialog.h"

#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Sqlite/sqliteshared.h"
#include "qt/Database/sqlitewidget.h"
#include "qt/MergeManager/tabbedwindow.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every file of a table folder with its bytes; the file layer's lock files
// (empty, made by whoever first locks a file) are no data and left out.
std::map<QString, QByteArray> folderBytes(const std::string& folder)
{
    std::map<QString, QByteArray> out;
    const QDir dir(QString::fromStdString(folder));
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (name.endsWith(QStringLiteral("_lock"))) continue;
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
    }
    return out;
}

// The names of the files whose bytes differ, or that only one side has.
QStringList changed(const std::map<QString, QByteArray>& before, const std::map<QString, QByteArray>& after)
{
    QStringList out;
    for (const auto& [name, bytes] : after) {
        const auto it = before.find(name);
        if (it == before.end() || it->second != bytes) out << name;
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) out << name;
    return out;
}

void run(SqliteWidget* editor, const char* statement)
{
    editor->m_leExecute->setText(statement);
    editor->execute();
}

std::map<int64_t, double> byID(const std::shared_ptr<const Table>& table, const std::string& column)
{
    std::map<int64_t, double> out;
    const int32_t id = table->column_index(table->id_column_name(), -1);
    const int32_t c = table->column_index(column, -1);
    for (uint64_t r = 0; r < static_cast<uint64_t>(table->row_count()); ++r)
        out[table->getInt64(r, id)] = c < 0 ? -1.0 : table->getDouble(r, c);
    return out;
}

}  // namespace

// Only the recorded columns come back, by ID, and only their files are
// written: an added column, the columns of UPDATEs however spelled, a
// coordinate import from the merge's "asciiImport.db". A row deleted in the
// editor is no edit: it keeps its stored values (-9999 in a column the
// editor added).
TEST(SqliteWidgetDialog, WritesBackTheRecordedColumnsByID)
{
    auto merge = squareMerge("SqliteDialogWriteBack");
    const RootPath ascii = merge->m_mergeFolder.child("asciiImport.db");
    for (const char* s :
         {"CREATE TABLE Pts (X REAL, Y REAL, V REAL)", "INSERT INTO Pts VALUES (100, 100, 4), (900, 900, 8)"})
        ASSERT_TRUE(SqliteShared::instance().runStatement(ascii, s));
    const std::string shotFolder = merge->m_mergeFolder.text() + "/ShotTable";
    const std::string stationFolder = merge->m_mergeFolder.text() + "/StationTable";
    const auto shotFiles = folderBytes(shotFolder), stationFiles = folderBytes(stationFolder);
    ScriptedAskScope scope;
    scope.ask->texts = {"Statics1"};

    ModalAnswers answers;
    answers.ok([&](QWidget* d) {
        auto* editor = d->findChild<SqliteWidget*>();
        ASSERT_TRUE(editor);
        for (const char* s : {"DELETE FROM Shot WHERE ShotID = 1000", "DELETE FROM Station WHERE StationID = 2003",
                              "UPDATE STATION SET Elevation = Elevation + 1", "UPDATE SHOT SET Value=99"})
            run(editor, s);
        editor->edit_addColumn();
        run(editor, "UPDATE SHOT SET Statics1 = 5 WHERE ShotID = 1001");
        editor->coord_AsciiImport_Database_NN();
        run(editor, "SELECT 1");
        editor->m_leOrderBy->clear();
        editor->buildQuery();
        editor->loadSQL();
        editor->m_tabs->setCurrentIndex(0);
        d->resize(1100, 750);
        const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (dir && *dir) d->grab().save(QString(dir) + "/sqlite_editor_dialog.png");
    });
    answers.ok([](QWidget* d) {
        setLabeledText(d, "Modify (or create) this column", "Imported");
        chooseLabeled(d, "Select table", "Pts");
        chooseLabeled(d, "Easting", "X");
        chooseLabeled(d, "Northing", "Y");
        chooseLabeled(d, "Value", "V");
    });
    const double deletedShotValue = byID(merge->shot_table(), "Value").at(1000);
    ASSERT_NE(deletedShotValue, 99.0);
    ASSERT_NE(deletedShotValue, -9999.0);
    Pairs recorded;
    testing::internal::CaptureStdout();
    const bool written = SqliteWidgetDialog::showDialog(*merge, recorded, ascii);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(written);
    EXPECT_EQ(recorded,
              (Pairs{{"Station", "Elevation"}, {"Shot", "Value"}, {"Shot", "Statics1"}, {"Shot", "Imported"}}));

    EXPECT_EQ(byID(merge->station_table(), "Elevation"),
              (std::map<int64_t, double>{{2000, 1}, {2001, 1}, {2002, 1}, {2003, 0}}));
    EXPECT_EQ(byID(merge->shot_table(), "Statics1"),
              (std::map<int64_t, double>{{1000, -9999}, {1001, 5}, {1002, -9999}, {1003, -9999}}));
    EXPECT_EQ(byID(merge->shot_table(), "Imported"),
              (std::map<int64_t, double>{{1000, -9999}, {1001, 4}, {1002, 4}, {1003, 8}}));
    // "Value=99", without blanks, is kept too (the deleted shot keeps its value).
    EXPECT_EQ(byID(merge->shot_table(), "Value"),
              (std::map<int64_t, double>{{1000, deletedShotValue}, {1001, 99}, {1002, 99}, {1003, 99}}));

    EXPECT_EQ(changed(stationFiles, folderBytes(stationFolder)), QStringList{"Elevation_column.bin"});
    const QStringList shotChanges = changed(shotFiles, folderBytes(shotFolder));
    EXPECT_TRUE(shotChanges.contains("Statics1_column.bin") && shotChanges.contains("Imported_column.bin") &&
                shotChanges.contains("Value_column.bin"));
    auto stored = TableFileManager::read_table(VelmoraAppData::root_path_of(shotFolder), "Shot");
    EXPECT_EQ(byID(stored, "Statics1"), byID(merge->shot_table(), "Statics1"));
}

// Cancel discards every change; a recorded name that cannot be a column file
// is neither copied nor saved (one report) while the other pairs are.
TEST(SqliteWidgetDialog, CancelDiscardsAndBadNamesAreNotSaved)
{
    auto merge = squareMerge("SqliteDialogRefusals");
    const auto elevations = byID(merge->station_table(), "Elevation");
    ModalAnswers answers;
    answers.then([](QWidget* d) {
        run(d->findChild<SqliteWidget*>(), "UPDATE STATION SET Elevation = 5");
        ModalAnswers::reject()(d);
    });
    answers.ok([](QWidget* d) {
        auto* editor = d->findChild<SqliteWidget*>();
        run(editor, "ALTER TABLE Shot ADD COLUMN \"../x\" REAL DEFAULT 3");
        editor->recordModifiedColumn("Shot", "../x");
        run(editor, "UPDATE STATION SET Elevation = 2");
    });
    Pairs recorded;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SqliteWidgetDialog::showDialog(*merge, recorded, RootPath()));
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(byID(merge->station_table(), "Elevation"), elevations);
    Reports reports;
    EXPECT_TRUE(SqliteWidgetDialog::showDialog(*merge, recorded, RootPath()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorded, (Pairs{{"Station", "Elevation"}}));
    size_t refusals = 0;
    for (const std::string& m : reports.messages()) refusals += m.find("../x") != std::string::npos;
    EXPECT_EQ(refusals, 1u);
    EXPECT_FALSE(merge->shot_table()->column_exists("../x"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(merge->m_mergeFolder.text() + "/x_column.bin")));
    EXPECT_EQ(byID(merge->station_table(), "Elevation"),
              (std::map<int64_t, double>{{2000, 2}, {2001, 2}, {2002, 2}, {2003, 2}}));
}

// The merge manager's entry: a written column makes the merge announce the
// change so that its windows reload.
TEST(SqliteWidgetDialog, MergeManagerEntryAnnouncesWrittenColumns)
{
    auto window = windowOn("SqliteDialogMenu");
    const auto merge = window->merge();
    QSignalSpy modified(merge.get(), &Program_Merge::signal_database_modified);
    QAction* entry = nullptr;
    for (QAction* a : window->m_btnDatabase->menu()->findChildren<QAction*>())
        if (a->text() == "Open SQLite geometry database editor") entry = a;
    ASSERT_TRUE(entry);
    ModalAnswers answers;
    answers.ok([](QWidget* d) { run(d->findChild<SqliteWidget*>(), "UPDATE STATION SET Easting = Easting + 1"); });
    testing::internal::CaptureStdout();
    entry->trigger();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(modified.count(), 1);
}

// An edited column whose table or column is dropped afterwards in the editor
// is told as not saved, once, by name; the other edits are saved.
TEST(SqliteWidgetDialog, EditsDroppedInTheEditorAreToldAsNotSaved)
{
    struct Case {
        std::vector<const char*> statements;
        Pairs recorded;
        std::string lost;  // empty: no message
    };
    const std::vector<Case> cases = {
        {{"UPDATE STATION SET Elevation = 5", "UPDATE SHOT SET Easting = Easting + 1", "DROP TABLE Station"},
         {{"Shot", "Easting"}},
         "Station - Elevation"},
        {{"UPDATE SHOT SET Easting = Easting + 1", "ALTER TABLE Shot DROP COLUMN Easting",
          "UPDATE STATION SET Elevation = 5"},
         {{"Station", "Elevation"}},
         "Shot - Easting"},
        {{"UPDATE STATION SET Elevation = 5"}, {{"Station", "Elevation"}}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements.back());
        auto merge = squareMerge("SqliteDialogDropped" + std::to_string(++n));
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            auto* editor = d->findChild<SqliteWidget*>();
            for (const char* s : c.statements) run(editor, s);
        });
        Pairs recorded;
        testing::internal::CaptureStdout();
        SqliteWidgetDialog::showDialog(*merge, recorded, RootPath());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(recorded, c.recorded);
        // A query that names the dropped column says so in a box of its own.
        std::vector<std::string> boxes;
        for (const std::string& box : scope.ask->of("critical"))
            if (box.rfind("Query not run / ", 0) != 0) boxes.push_back(box);
        if (c.lost.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("Column not saved / "), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find(c.lost), std::string::npos) << boxes[0];
        }
    }
}

// A kill made in the editor is a change of the merge's flags: it lands in
// the merge's table and on disk, for the rows the editor changed only.
TEST(SqliteWidgetDialog, AKillMadeInTheEditorIsStoredByTheMerge)
{
    auto merge = squareMerge("SqliteDialogKill");
    ScriptedAskScope scope;
    ModalAnswers answers;
    answers.ok([](QWidget* d) { run(d->findChild<SqliteWidget*>(), "UPDATE SHOT SET Killed = 1 WHERE ShotID = 1001"); });
    Pairs recorded;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SqliteWidgetDialog::showDialog(*merge, recorded, RootPath()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorded, (Pairs{{"Shot", Hdr::Killed}}));
    EXPECT_TRUE(scope.ask->of("critical").empty());
    const std::map<int64_t, double> killed{{1000, 0}, {1001, 1}, {1002, 0}, {1003, 0}};
    EXPECT_EQ(byID(merge->shot_table(), Hdr::Killed), killed);
    Program_Merge reopened("SqliteDialogKill", merge->dataRoot(), false, -9999);
    EXPECT_EQ(byID(reopened.shot_table(), Hdr::Killed), killed);
}

// An edit told as not saved leaves the merge's table as the disk holds it:
// a kill stored by a later save of the table is one the user saw refused.
// Both a column that could not be written and a new column are taken back.
// The saves stop there, and the same box names the edit left unsaved.
TEST(SqliteWidgetDialog, AnEditToldAsNotSavedLeavesTheTableAsStored)
{
    for (const char* statement : {"UPDATE SHOT SET Killed = 1", "ALTER TABLE Shot ADD COLUMN Fresh REAL DEFAULT 3"}) {
        SCOPED_TRACE(statement);
        auto merge = squareMerge(std::string("SqliteDialogNotSaved") + (statement[0] == 'U' ? "1" : "2"));
        const auto killed = byID(merge->shot_table(), Hdr::Killed);
        const std::string column = statement[0] == 'U' ? Hdr::Killed : "Fresh";
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            auto* editor = d->findChild<SqliteWidget*>();
            run(editor, statement);
            if (column == "Fresh") editor->recordModifiedColumn("Shot", "Fresh");
            run(editor, "UPDATE STATION SET Elevation = 5");
        });
        const auto elevations = byID(merge->station_table(), "Elevation");
        Pairs recorded;
        testing::internal::CaptureStdout();
        {
            Tarnwick::Test::FileInTheWay inTheWay(merge->m_mergeFolder.text() + "/ShotTable/" + column + "_column.bin", true);
            Tarnwick::Test::Reports reports;
            EXPECT_FALSE(SqliteWidgetDialog::showDialog(*merge, recorded, RootPath()));
        }
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(scope.ask->of("critical").size(), 1u);
        EXPECT_EQ(scope.ask->of("critical")[0].rfind("Column not saved / ", 0), 0u);
        EXPECT_NE(scope.ask->of("critical")[0].find("not saved either: Station - Elevation"), std::string::npos)
            << scope.ask->of("critical")[0];
        EXPECT_EQ(byID(merge->station_table(), "Elevation"), elevations);
        EXPECT_EQ(byID(merge->shot_table(), Hdr::Killed), killed);
        EXPECT_EQ(merge->shot_table()->column_exists("Fresh"), false);
    }
}

// An edited record ID column is no save that failed: its table's edits are
// told once as not saved (the rows no longer match by ID), its files and
// memory stay as stored, and the other table's edits are saved.
TEST(SqliteWidgetDialog, AnEditedIDColumnKeepsItsTableAsStored)
{
    auto merge = squareMerge("SqliteDialogIDEdit");
    const std::string shotFolder = merge->m_mergeFolder.text() + "/ShotTable";
    const auto shotFiles = folderBytes(shotFolder);
    const auto ids = byID(merge->shot_table(), "ShotID");
    const auto values = byID(merge->shot_table(), "Value");
    ScriptedAskScope scope;
    ModalAnswers answers;
    answers.ok([](QWidget* d) {
        auto* editor = d->findChild<SqliteWidget*>();
        for (const char* s : {"UPDATE SHOT SET Value = 7", "UPDATE SHOT SET ShotID = ShotID + 100",
                              "UPDATE STATION SET Elevation = 5"})
            run(editor, s);
    });
    Pairs recorded;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SqliteWidgetDialog::showDialog(*merge, recorded, RootPath()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorded, (Pairs{{"Station", "Elevation"}}));
    const auto boxes = scope.ask->of("critical");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Column not saved / ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("Shot - ShotID"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Shot - Value"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("could not be saved"), std::string::npos) << boxes[0];
    EXPECT_EQ(byID(merge->shot_table(), "ShotID"), ids);
    EXPECT_EQ(byID(merge->shot_table(), "Value"), values);
    EXPECT_TRUE(changed(shotFiles, folderBytes(shotFolder)).isEmpty());
    EXPECT_EQ(byID(merge->station_table(), "Elevation"),
              (std::map<int64_t, double>{{2000, 5}, {2001, 5}, {2002, 5}, {2003, 5}}));
}
