#include "qt/Database/sqlitewidget.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "qt/Shared/combostringlist.h"
#include "tests/tools/testsupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

std::string database()
{
    const std::string file = VelmoraAppData::instance().velmoraPath() + "/browse.db";
    SqliteShared& sql = SqliteShared::instance();
    sql.runStatement(file, "DROP TABLE IF EXISTS Wells");
    sql.runStatement(file, "DROP TABLE IF EXISTS \"odd name\"");
    sql.runStatement(file, "CREATE TABLE Wells (WellsID INTEGER PRIMARY KEY, Name TEXT, Depth REAL)");
    sql.runStatement(file, "INSERT INTO Wells (Name, Depth) VALUES ('A', 10), ('B', 20)");
    sql.runStatement(file, "CREATE TABLE \"odd name\" (\"x y\" REAL)");
    return file;
}

}  // namespace

// Tables and columns are listed; composed queries quote names that are no
// plain identifiers and run.
TEST(SqliteWidget, ListsColumnsAndComposesQuotedQueries)
{
    const std::string file = database();
    testing::internal::CaptureStdout();
    SqliteWidget w(file, "wells", true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_comboTables->currentText(), "Wells");
    ASSERT_EQ(w.m_colList->count(), 3);
    EXPECT_EQ(w.m_leSQL->text(), "SELECT * FROM Wells");
    w.m_colList->item(1)->setSelected(true);
    w.m_leLimit->setText("1");
    w.buildQuery();
    EXPECT_EQ(w.m_leSQL->text(), "SELECT " + w.m_colList->item(1)->text() + " FROM Wells LIMIT 1");
    w.loadSQL();
    ASSERT_TRUE(w.m_result);
    EXPECT_EQ(w.m_result->row_count(), 1u);

    w.m_comboTables->setCurrentIndex(w.m_comboTables->findText("odd name"));
    ASSERT_EQ(w.m_colList->count(), 1);
    w.m_colList->item(0)->setSelected(true);
    w.m_leLimit->clear();
    w.buildQuery();
    EXPECT_EQ(w.m_leSQL->text(), "SELECT \"x y\" FROM \"odd name\"");
}

// A typed statement runs when it is one statement that reaches no other
// file; a second statement or an ATTACH changes nothing.
TEST(SqliteWidget, TypedStatementsRunOneAtATimeAndReachNoOtherFile)
{
    const std::string file = database();
    const std::string other = VelmoraAppData::instance().velmoraPath() + "/other.db";
    testing::internal::CaptureStdout();
    SqliteWidget w(file, "Wells", false);
    testing::internal::GetCapturedStdout();
    QSignalSpy modified(&w, &SqliteWidget::databaseModified);
    const struct {
        std::string statement;
        bool runs;
    } cases[] = {
        {"UPDATE Wells SET Depth = 30 WHERE Name = 'A'", true},
        {"UPDATE Wells SET Depth = 99; DROP TABLE Wells", false},
        {"ATTACH DATABASE '" + other + "' AS o", false},
        {"VACUUM INTO '" + other + "'", false},
        {"SELEC nonsense", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        w.m_leExecute->setText(QString::fromStdString(c.statement));
        testing::internal::CaptureStdout();
        w.execute();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.m_lastMessage.empty(), c.runs) << w.m_lastMessage;
    }
    EXPECT_EQ(modified.count(), 5);
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(other));
    const auto depths = SqliteShared::instance().extractData(file, "Wells", "SELECT Depth FROM Wells ORDER BY Name");
    ASSERT_EQ(depths->row_count(), 2u);
    EXPECT_EQ(depths->getDouble(0, 0), 30.0);
    EXPECT_EQ(depths->getDouble(1, 0), 20.0);
}
