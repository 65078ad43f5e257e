#pragma once

// The SQLite table browser and editor of the project database tools, on one
// database file: the user picks a table, sees its columns, composes or types
// a SELECT and sees its result, and runs any other single statement.

#include <QSplitter>

#include <memory>
#include <string>

class QLineEdit;
class QListWidget;
class QTabWidget;

namespace Tarnwick {

class ComboStringList;
class SimpleTableWidget;
class Table;

// A vertical splitter: above, the table and column lists beside the query
// line and the result; below, the tab "Table editing options" with the
// statement line. Every operation opens the file anew through `SqliteShared`;
// table and column names enter the composed queries quoted where they are no
// plain identifiers, and a typed statement runs as exactly one statement
// under the authorizer every connection has. Object name "SqliteWidget".
class SqliteWidget : public QSplitter {
    Q_OBJECT
public:
    // File mode: the database file, the table chosen at first (empty: the
    // first listed) and the ASCII-mode flag (the ORDER BY, WHERE and Limit
    // texts start empty).
    SqliteWidget(const std::string& fileName, const std::string& initialTable, bool asciiMode);
    ~SqliteWidget() override;

    // The query of the active table and the selected columns with the WHERE,
    // ORDER BY and Limit texts; replaces the query line, runs nothing.
    void buildQuery();

    std::string m_fileNameGeomDB;
    bool m_asciiMode = false;
    std::shared_ptr<Table> m_result;

    ComboStringList* m_comboTables = nullptr;
    QListWidget* m_colList = nullptr;
    QLineEdit* m_leSQL = nullptr;
    QLineEdit* m_leOrderBy = nullptr;
    QLineEdit* m_leWhere = nullptr;
    QLineEdit* m_leLimit = nullptr;
    SimpleTableWidget* m_resultTable = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_leExecute = nullptr;
    // The last statement's outcome: empty after success, else SQLite's
    // message or the refusal.
    std::string m_lastMessage;

Q_SIGNALS:
    void databaseModified();

public Q_SLOTS:
    void handleTextEdited(const QString& text);
    void handleTableSelected();
    void colSelected();
    void reloadColNames();
    void loadSQL();
    void execute();
    void reloadTables();
};

}  // namespace Tarnwick
