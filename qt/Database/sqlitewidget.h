#pragma once

// The SQLite table browser and editor of the project database tools: the
// user picks a table, sees its columns, composes or types a SELECT and sees
// its result as a table and a cross-plot, runs any other single statement,
// adds and drops columns, drops tables, creates tables from text files,
// exports the last result and keeps a history of statements.

#include <QSplitter>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace Tarnwick {

class ComboStringList;
class MouseClickUIH;
class MouseMoveUIH;
class PR_Table;
class Painter_CompositeWidget;
class SimpleTableWidget;
class SqliteWrapper;
class Table;
class UIH;

// A vertical splitter: above, the table and column lists beside the query
// line and the result; below, the tabs "Table editing options" (the
// statement line and its history) and "Crossplots".
//
// Two modes, fixed by the constructor. File mode opens the file anew for
// every operation through `SqliteShared`; geometry mode works on one open
// (as a rule in-memory) database shared with its owner and records the
// columns changed through it. Table and column names enter the statements
// this widget composes quoted where they are no plain identifiers, values
// bound; a typed statement runs as exactly one statement under the
// authorizer every connection has. Object name "SqliteWidget".
class SqliteWidget : public QSplitter {
    Q_OBJECT
public:
    // File mode: the database file, the table chosen at first (empty: the
    // first listed) and the ASCII-mode flag (the "ASCII import" menu and
    // "Reload tables"; the ORDER BY, WHERE and Limit texts start empty).
    SqliteWidget(const std::string& fileName, const std::string& initialTable, bool asciiMode);
    // Geometry mode: the open database, the merge's ASCII import database
    // (read by the coordinate imports) and the table chosen at first.
    SqliteWidget(const std::shared_ptr<SqliteWrapper>& database, const std::string& asciiImportDatabase,
                 const std::string& initialTable);
    ~SqliteWidget() override;

    // The query of the active table and the selected columns with the WHERE,
    // ORDER BY and Limit texts; replaces the query line, runs nothing.
    void buildQuery();
    // Geometry mode: remembers (once) that the column of the Shot or Station
    // table changed; its stored spelling is kept.
    void recordModifiedColumn(const std::string& tableName, const std::string& columnName);

    // ---- database access of either mode -------------------------------------------
    bool runStatement(const std::string& statement);
    std::shared_ptr<Table> runQuery(const std::string& resultName, const std::string& query);
    std::vector<std::string> listTables();
    // In table order.
    std::vector<std::string> listColumns(const std::string& table);

    // The names "Drop selected columns" never drops.
    static bool protectedColumn(const std::string& name);

    std::string m_fileNameGeomDB;
    std::shared_ptr<SqliteWrapper> m_database;
    std::string m_asciiImportDatabase;
    std::string m_initialTable;
    bool m_asciiMode = false;
    // The table list held a "Shot" and a "Station" table when built.
    bool m_shotAndStation = false;
    std::shared_ptr<Table> m_result;
    std::vector<std::string> m_columnNames;
    std::vector<std::pair<std::string, std::string>> m_modifiedColumns;

    ComboStringList* m_comboTables = nullptr;
    QListWidget* m_colList = nullptr;
    QLineEdit* m_leSQL = nullptr;
    QLineEdit* m_leOrderBy = nullptr;
    QLineEdit* m_leWhere = nullptr;
    QLineEdit* m_leLimit = nullptr;
    SimpleTableWidget* m_resultTable = nullptr;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_modifiedList = nullptr;
    QLineEdit* m_leExecute = nullptr;
    QCheckBox* m_chkSaveAll = nullptr;
    QListWidget* m_commandList = nullptr;
    ComboStringList* m_listX = nullptr;
    ComboStringList* m_listY = nullptr;
    ComboStringList* m_listC = nullptr;
    QLineEdit* m_leDot = nullptr;
    QCheckBox* m_chkTrackMove = nullptr;
    QCheckBox* m_chkTrackClick = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<PR_Table> m_prTable;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    std::shared_ptr<MouseClickUIH> m_mouseClick;
    // The last statement's outcome: empty after success, else SQLite's
    // message or the refusal.
    std::string m_lastMessage;

Q_SIGNALS:
    void databaseModified();

public Q_SLOTS:
    void dropSelectedColumns();
    void dropCurrentTable();
    void handleMouseMove(UIH* handler);
    void handleMouseClick(UIH* handler);
    void handleTextEdited(const QString& text);
    void handleTableSelected();
    void colSelected();
    void reloadColNames();
    void loadSQL();
    void saveCSV();
    void saveSpace();
    void loadPlot();
    void commandListClicked(int row);
    void execute();
    void saveCommand();
    void reloadCommands();
    void clearCommands();
    void edit_interpBad();
    void edit_addColumn();
    void linepoint_AsciiImport_Database();
    void coord_AsciiImport_Database();
    void coord_AsciiImport_Database_NN();
    void coord_AsciiImport_Project();
    void coord_AsciiImport_Tomo();
    void reloadTables();
    void importCSV();
    void importSpace();

private:
    void build();
    void importText(bool csv);
    void save(bool csv);
    void trackRow(int x, int y);
};

}  // namespace Tarnwick
