#pragma once

// The SQLite table browser and editor of the project database tools: the
// user picks a table, sees its columns, composes or types a SELECT and sees
// its result as a table and a cross-plot, runs any other single statement,
// adds and drops columns, drops tables, creates tables from text files,
// exports the last result and keeps a history of statements.

#include "data/Shared/rootpath.h"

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
class Interpolator2D;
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
    SqliteWidget(const RootPath& file, const std::string& initialTable, bool asciiMode);
    // Geometry mode: the open database, the merge's ASCII import database
    // (read by the coordinate imports) and the table chosen at first.
    SqliteWidget(const std::shared_ptr<SqliteWrapper>& database, const RootPath& asciiImportDatabase,
                 const std::string& initialTable);
    ~SqliteWidget() override;

    // The query of the active table and the selected columns with the WHERE,
    // ORDER BY and Limit texts; replaces the query line, runs nothing.
    void buildQuery();
    // Outside ASCII mode, until the user types a clause: the WHERE and ORDER
    // BY texts that suit the active table ("Easting > 1 AND Northing > 10"
    // where it has both columns, "LineNumber,PointNumber" likewise), empty
    // where it lacks them, so that the first query runs.
    void defaultClauses_set();
    // Geometry mode: remembers (once) that the column of the Shot or Station
    // table changed; its stored spelling is kept.
    void recordModifiedColumn(const std::string& tableName, const std::string& columnName);

    // ---- database access of either mode -------------------------------------------
    bool runStatement(const std::string& statement);
    std::shared_ptr<Table> runQuery(const std::string& resultName, const std::string& query,
                                    std::string* failure = nullptr);
    std::vector<std::string> listTables();
    // In table order.
    std::vector<std::string> listColumns(const std::string& table);

    // The names "Drop selected columns" never drops.
    static bool protectedColumn(const std::string& name);

    // ---- coordinate and line/point imports ---------------------------------------
    // What a row gets when an import finds no source value for it.
    static constexpr double kNoValue = -9999.0;
    // The default of a column the write-back adds to a database table.
    static constexpr double kAddedDefault = -999.0;
    // The grid-based import divides the longer side of the target area into
    // this many cells and keeps a margin of kGridMargin cells on each side;
    // an area without extent (or with no finite one) takes cells of one
    // length unit.
    static constexpr int32_t kGridCells = 1000;
    static constexpr int32_t kGridMargin = 2;
    static constexpr double kUnitCellSize = 1.0;
    // Largest fill window (half-width in cells) and the smoothing length.
    static constexpr int32_t kGridFillWindow = 40;
    static constexpr int32_t kGridSmoothCells = 2;
    // Progress interval (target rows) of the nearest-neighbour import.
    static constexpr int64_t kProgressRows = 10000;

    // The grid of the grid-based import over the target area [xmin, xmax] x
    // [ymin, ymax]: cell size, origin and cell counts (at most kGridCells +
    // 5 a side).
    struct ImportGrid {
        double cellSize = kUnitCellSize;
        double x0 = 0.0;
        double y0 = 0.0;
        int32_t nx = 0;
        int32_t ny = 0;
    };
    static ImportGrid importGrid(double xmin, double xmax, double ymin, double ymax);

    // The fills of the three ASCII import database imports, into the target
    // table's column (added when missing: double for the grid and line/point
    // fills, int32 for the nearest one). The source column names are looked
    // up ignoring case; a source without one of its coordinate or label
    // columns gives no points.
    // Grid: the source values binned on the import grid of the target rows'
    // Easting and Northing, filled, smoothed and sampled at each row.
    static void fillFromGrid(const std::shared_ptr<Table>& target, const std::string& column,
                             const std::shared_ptr<Table>& source, const std::string& easting,
                             const std::string& northing, const std::string& value);
    // Nearest: the value (as int32) of the source point nearest to each row,
    // the earlier of equally near ones; kNoValue without points.
    static void fillFromNearest(const std::shared_ptr<Table>& target, const std::string& column,
                                const std::shared_ptr<Table>& source, const std::string& easting,
                                const std::string& northing, const std::string& value);
    // Line/point: the value of the source row of the row's (LineNumber,
    // PointNumber), the later of repeated ones; kNoValue for none. A value
    // column the source lacks reads -999999.
    static void fillFromLinePoint(const std::shared_ptr<Table>& target, const std::string& column,
                                  const std::shared_ptr<Table>& source, const std::string& line,
                                  const std::string& point, const std::string& value);

    // The nearest model point's value at each row's Easting and Northing
    // into the column of every listed table that has both, each written back
    // and recorded; then the lists, `databaseModified` and the query rerun.
    void importGeomCoord(const std::shared_ptr<Interpolator2D>& interpolator, const std::string& column,
                         const std::vector<std::string>& tableNames);
    // The table's column into the rows of equal "<tableName>ID" of the
    // database table, the column added (kAddedDefault) when missing, all in
    // one transaction; false, after one report, with nothing written.
    [[nodiscard]] bool writeBack(const std::shared_ptr<Table>& table, const std::string& tableName, const std::string& column);

    RootPath m_fileNameGeomDB;
    std::shared_ptr<SqliteWrapper> m_database;
    RootPath m_asciiImportDatabase;
    std::string m_initialTable;
    bool m_asciiMode = false;
    // The table list held a "Shot" and a "Station" table when built.
    bool m_shotAndStation = false;
    // The user has typed in the WHERE, ORDER BY or Limit line.
    bool m_clausesTyped = false;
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
    enum class AsciiImport { Grid, Nearest, LinePoint };
    void asciiImport(AsciiImport kind);
    // A typed column name that may become a column file; else "Cannot
    // import" / "Column name not valid".
    bool importNameAccepted(const std::string& name);
    // A statement of 3 characters or more; a shorter one is told under
    // `title` ("A statement needs at least 3 characters; nothing was done.").
    bool statementLongEnough(const std::string& statement, const QString& title);
    void build();
    void importText(bool csv);
    void save(bool csv);
    void trackRow(int x, int y);
};

}  // namespace Tarnwick
