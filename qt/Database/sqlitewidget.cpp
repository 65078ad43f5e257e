/*
 * Browses and edits an SQLite database: lists of tables and columns, an SQL line with its result
 * grid, a panel for statements that change data, and a cross-plot. It works on a file through the
 * shared SqliteShared object, or on an open SqliteWrapper when m_database is set. Picks in the
 * lists compose the query text, loadSQL() runs it, and m_result then feeds the grid, the plot and
 * the exports. The lists and m_result are snapshots, so a change to the database has to be
 * followed by the matching reload methods.
 */
#include "qt/Database/sqlitewidget.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Sqlite/sqlitewrapper.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

namespace Tarnwick {

namespace {

// The tool tip also as the button's text, beside the icon where the
// resources hold one.
void textToolButton(QToolButton* button)
{
    button->setText(button->toolTip());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// Changes ASCII letters only, which is also how SQLite ignores case in table and column names.
// "Depth" becomes "DEPTH", while an accented letter stays as it is.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

}  // namespace

// File mode: m_database stays null, so the database calls go through SqliteShared with this path.
// The ASCII flag adds the import menu and leaves out the buttons for adding and importing columns.
SqliteWidget::SqliteWidget(const RootPath& file, const std::string& initialTable, bool asciiMode)
    : QSplitter(Qt::Vertical), m_fileNameGeomDB(file), m_initialTable(initialTable), m_asciiMode(asciiMode)
{
    build();
}

// Database mode: the work is done on the wrapper that is passed in, and m_fileNameGeomDB is not
// set. Code that needs the path therefore has to test m_database first.
SqliteWidget::SqliteWidget(const std::shared_ptr<SqliteWrapper>& database, const RootPath& asciiImportDatabase,
                           const std::string& initialTable)
    : QSplitter(Qt::Vertical), m_database(database), m_asciiImportDatabase(asciiImportDatabase),
      m_initialTable(initialTable), m_asciiMode(false)
{
    build();
}

SqliteWidget::~SqliteWidget() = default;

// Creates the widgets section by section and loads the contents at the end. reloadColNames()
// touches the column list, the clause fields, the plot lists and the SQL line, so it cannot run
// before they exist.
void SqliteWidget::build()
{
    setObjectName("SqliteWidget");
    const bool fileMode = !m_database;
    auto* upperPanel = new QSplitter(Qt::Horizontal);

    // ---- the table and column lists ----
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    if (m_asciiMode) {
        auto* row = left->addHBoxLayoutWidget(0, 3, 3);
        QPushButton* import = row->addPushButton("ASCII import", 0);
        // The button is the menu's parent because setMenu() does not take ownership; the parent is
        // what deletes the menu.
        auto* menu = new QMenu(import);
        Tools_Qt::addAction(menu, "Import space delimited", this, SLOT(importSpace()));
        Tools_Qt::addAction(menu, "Import CSV delimited", this, SLOT(importCSV()));
        import->setMenu(menu);
        row->addSpacing(10);
        row->addPushButton("Reload tables", 0, this, SLOT(reloadTables()));
    }
    auto* tables = left->addGroupBoxLayoutWidget(0, "Select active table", new QVBoxLayout, 3, 3);
    m_comboTables = tables->addComboStringList(10);
    const std::vector<std::string> listed = listTables();
    // Taken once from the tables present at construction, with the names compared in exactly this
    // spelling.
    m_shotAndStation = std::find(listed.begin(), listed.end(), "Shot") != listed.end() &&
                       std::find(listed.begin(), listed.end(), "Station") != listed.end();
    m_comboTables->setStrings(Tools_Qt::toStringList(listed));
    m_comboTables->selectText(fromStd(m_initialTable));
    // Connected only after the list is filled and the initial table picked. An earlier connection
    // would let that pick call handleTableSelected() while the column list and the query fields do
    // not exist yet.
    connect(m_comboTables, &ComboStringList::currentChanged, this, &SqliteWidget::handleTableSelected);
    left->addPushButton("Reload column names", 0, this, SLOT(reloadColNames()));
    m_colList = new QListWidget;
    // In this mode each click toggles one column and leaves the others selected, so a query over
    // several columns needs no modifier key.
    m_colList->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(m_colList, &QListWidget::itemSelectionChanged, this, &SqliteWidget::colSelected);
    left->addWidget(m_colList, 10);
    left->addPushButton("Drop selected columns", 0, this, SLOT(dropSelectedColumns()));
    // Offered over a file only; an open database gets no button for dropping a table.
    if (fileMode) left->addPushButton("Drop selected table", 0, this, SLOT(dropCurrentTable()));
    Tools_Qt::adjustFontSize(left, -1, true);

    // ---- the query and its result ----
    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* query = right->addHBoxLayoutWidget(0, 2, 2);
    query->addLabel("SQL command");
    m_leSQL = query->addLineEdit("", 10, this, SLOT(loadSQL()));
    textToolButton(query->addToolButton(QIcon(":Images/94.png"), "Run SQL", 0, this, SLOT(loadSQL())));
    textToolButton(query->addToolButton(QIcon(":Images/cvs.png"), "Save to CSV", 0, this, SLOT(saveCSV())));
    textToolButton(query->addToolButton(QIcon(":Images/Document.png"), "Save to space-delimited file", 0, this,
                                        SLOT(saveSpace())));
    auto* parts = right->addHBoxLayoutWidget(0, 2, 2);
    parts->addLabel("ORDER BY:");
    m_leOrderBy = parts->addLineEdit("", 10);
    parts->addLabel("   WHERE:");
    m_leWhere = parts->addLineEdit("", 10);
    parts->addLabel("   Limit:");
    m_leLimit = parts->addLineEdit("", 4);
    // textEdited is emitted for typing but not for setText(). The clauses that
    // defaultClauses_set() fills in therefore do not count as typed by the user.
    for (QLineEdit* e : {m_leOrderBy, m_leWhere, m_leLimit})
        connect(e, &QLineEdit::textEdited, this, &SqliteWidget::handleTextEdited);
    m_resultTable = new SimpleTableWidget;
    right->addWidget(m_resultTable, 10);
    Tools_Qt::adjustFontSize(right, -1, true);

    upperPanel->addWidget(left);
    upperPanel->addWidget(right);
    upperPanel->setStretchFactor(0, 0);
    upperPanel->setStretchFactor(1, 10);

    // ---- "Table editing options" ----
    m_tabs = new QTabWidget;
    auto* editing = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    // In ASCII mode this column is not built and m_modifiedList is not assigned, which is why
    // recordModifiedColumn() tests the pointer before using it.
    if (!m_asciiMode) {
        auto* column = editing->addVBoxLayoutWidget(0, 3, 3);
        column->addPushButton("Add column", 0, this, SLOT(edit_addColumn()));
        QPushButton* coords = column->addPushButton("Coordinate-based import", 0);
        auto* coordMenu = new QMenu(coords);
        Tools_Qt::addAction(coordMenu, "ASCII import database, grid-based interpolation", this,
                            SLOT(coord_AsciiImport_Database()));
        Tools_Qt::addAction(coordMenu, "ASCII import database, nearest-neighbor interpolation", this,
                            SLOT(coord_AsciiImport_Database_NN()));
        Tools_Qt::addAction(coordMenu, "Select data from model (Delay time, VNS, AANS)", this,
                            SLOT(coord_AsciiImport_Tomo()));
        coords->setMenu(coordMenu);
        QPushButton* linePoint = column->addPushButton("LineNumber/PointNumber import", 0);
        auto* lineMenu = new QMenu(linePoint);
        Tools_Qt::addAction(lineMenu, "Select table from ASCII import database", this,
                            SLOT(linepoint_AsciiImport_Database()));
        linePoint->setMenu(lineMenu);
        column->addLabel("List of modified columns");
        m_modifiedList = new QListWidget;
        column->addWidget(m_modifiedList, 10);
    }
    auto* statements = editing->addVBoxLayoutWidget(10, 3, 3);
    auto* note = ColorLabel::createLeft("NOTE - Use extreme caution - the program will let you run any valid "
                                        "SQLite command!");
    label_setText_red(note, "NOTE - Use extreme caution - the program will let you run any valid SQLite command!");
    statements->addWidget(note, 0);
    auto* statement = statements->addHBoxLayoutWidget(0, 3, 3);
    m_leExecute = statement->addLineEdit("", 10);
    textToolButton(statement->addToolButton(QIcon(":Images/94.png"), "Execute SQL", 0, this, SLOT(execute())));
    statements->addLabel("One statement at a time; it may not attach or write other files.", 0,
                         Qt::AlignLeft | Qt::AlignVCenter);
    auto* commands = statements->addHBoxLayoutWidget(0, 3, 3);
    m_chkSaveAll = commands->addCheckBox("Save all executed commands", 0);
    m_chkSaveAll->setChecked(false);
    commands->addPushButton("Save current command", 0, this, SLOT(saveCommand()));
    commands->addPushButton("Reload commands", 0, this, SLOT(reloadCommands()));
    commands->addPushButton("Clear prior commands", 0, this, SLOT(clearCommands()));
    commands->addStretch(10);
    statements->addLabel(QString("This is a list of sample SQL commands that have been run in the past. ") +
                             " They are saved in file " + fromStd(VelmoraAppData::instance().sqlCommands_path().text()),
                         0, Qt::AlignLeft | Qt::AlignVCenter);
    m_commandList = new QListWidget;
    // The signal follows the current row, so moving through the list with the arrow keys copies
    // commands as a click does.
    connect(m_commandList, &QListWidget::currentRowChanged, this, &SqliteWidget::commandListClicked);
    statements->addWidget(m_commandList, 10);
    m_tabs->addTab(editing, "Table editing options");

    // ---- "Crossplots" ----
    auto* crossplots = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    auto* controls = crossplots->addVBoxLayoutWidget(1, 3, 3);
    ColorLabel* uses = controls->addColorLabel("Plot uses above selection");
    label_setText_red(uses, "Plot uses above selection");
    auto* grid = controls->addGridLayoutWidget(0, 3, 3);
    m_listX = grid->addLabeledComboStringList("X", 0, this, SLOT(loadPlot()));
    m_listY = grid->addLabeledComboStringList("Y", 1, this, SLOT(loadPlot()));
    m_listC = grid->addLabeledComboStringList("C", 2, this, SLOT(loadPlot()));
    m_leDot = grid->addLabeledLineEdit("Dot", "3", 3);
    grid->addPushButton("Reload", 4, 1, this, SLOT(loadPlot()));
    m_chkTrackMove = controls->addCheckBox("Track mouse movement", 0);
    m_chkTrackClick = controls->addCheckBox("Track mouse left-clicks", 0);
    m_chkTrackClick->setChecked(true);
    controls->addStretch(10);
    Tools_Qt::adjustFontSize(controls, -1, true);
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 0, 0);
    m_plot->m_showCursor = false;
    m_plot->clearRenderables();
    crossplots->addWidget(m_plot, 10);
    m_tabs->addTab(crossplots, "Crossplots");
    // The two handlers are created and connected once. loadPlot() attaches these same objects at
    // each redraw, so the connections below stay valid.
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_mouseClick = std::make_shared<MouseClickUIH>();
    connect(m_mouseMove.get(), &UIH::userEvent, this, &SqliteWidget::handleMouseMove);
    connect(m_mouseClick.get(), &UIH::userEvent, this, &SqliteWidget::handleMouseClick);

    addWidget(upperPanel);
    addWidget(m_tabs);
    setStretchFactor(0, 10);
    setStretchFactor(1, 10);

    // This fills the column lists and composes a query but does not run it; the result grid gets
    // its first rows when loadSQL() is called.
    reloadColNames();
    reloadCommands();
}

// ---- database access ---------------------------------------------------------------

bool SqliteWidget::runStatement(const std::string& statement)
{
    // The open database wins over the file path. The three methods below make the same choice, so
    // their callers need not know the mode.
    if (m_database) return m_database->runUpdate(statement);
    return SqliteShared::instance().runStatement(m_fileNameGeomDB, statement);
}

// A failure shows in the text written to the failure argument. The caller needs it to tell a query
// that did not run from one that found no rows.
std::shared_ptr<Table> SqliteWidget::runQuery(const std::string& resultName, const std::string& query,
                                              std::string* failure)
{
    if (m_database) return m_database->extractData(resultName, query, failure);
    return SqliteShared::instance().extractData(m_fileNameGeomDB, resultName, query, failure);
}

std::vector<std::string> SqliteWidget::listTables()
{
    if (m_database) return m_database->tables();
    return SqliteShared::instance().tables(m_fileNameGeomDB);
}

std::vector<std::string> SqliteWidget::listColumns(const std::string& table)
{
    // Without a table there is nothing to ask the database for, as when the table list is empty.
    if (table.empty()) return {};
    if (m_database) return m_database->columns(table);
    return SqliteShared::instance().columns_ordered(m_fileNameGeomDB, table);
}

// Names the columns that dropSelectedColumns() leaves in place even when they are selected. Among
// them are the four that the default clauses rely on: LineNumber, PointNumber, Easting and
// Northing.
bool SqliteWidget::protectedColumn(const std::string& name)
{
    static const char* const kProtected[] = {"LineNumber", "PointNumber", "PointIndex", "Easting",  "Northing",
                                             "Elevation",  "WaterDepth",  "Depth",      "Uphole",   "Fold",
                                             "Killed",     "ShotID",      "StationID"};
    for (const char* p : kProtected)
        if (name == p) return true;
    return false;
}

// ---- queries ----------------------------------------------------------------------------

void SqliteWidget::buildQuery()
{
    // Without a table the SQL line is emptied, and loadSQL() then returns without running a query.
    if (m_comboTables->currentText().isEmpty()) {
        m_leSQL->clear();
        return;
    }
    // Table and column names pass through sql_name() before they go into SQL text. The clause
    // fields are inserted as typed, since they hold expressions and not plain names.
    const std::string table = SqliteShared::sql_name(m_comboTables->currentText().toStdString());
    QStringList columns;
    for (const QListWidgetItem* item : m_colList->selectedItems())
        columns << fromStd(SqliteShared::sql_name(item->text().toStdString()));
    QString text = "SELECT " + (columns.isEmpty() ? QString("*") : columns.join(", ")) + " FROM " + fromStd(table);
    // SQL fixes this order of the clauses. With no column selected, a WHERE of "Easting > 1", an
    // ORDER BY of "PointNumber" and a limit of 50, the text after the table name reads WHERE
    // Easting > 1 ORDER BY PointNumber LIMIT 50.
    if (!m_leWhere->text().isEmpty()) text += " WHERE " + m_leWhere->text();
    if (!m_leOrderBy->text().isEmpty()) text += " ORDER BY " + m_leOrderBy->text();
    if (!m_leLimit->text().isEmpty()) text += " LIMIT " + m_leLimit->text();
    // Replaces the whole SQL line, including a query typed there by hand. It does not run the new
    // text.
    m_leSQL->setText(text);
}

void SqliteWidget::handleTextEdited(const QString&)
{
    // From the first keystroke on the clauses belong to the user: the flag keeps
    // defaultClauses_set() from overwriting them when another table is chosen.
    m_clausesTyped = true;
    buildQuery();
}

// Sets a clause only when the table has the columns it names, because a query naming a missing
// column fails. For other tables the field is emptied, which also removes the default left by the
// table before. It reads m_columnNames, so that has to be refreshed first.
void SqliteWidget::defaultClauses_set()
{
    if (m_asciiMode || m_clausesTyped) return;
    const auto has = [this](const char* name) {
        return std::find(m_columnNames.begin(), m_columnNames.end(), name) != m_columnNames.end();
    };
    m_leOrderBy->setText(has("LineNumber") && has("PointNumber") ? "LineNumber,PointNumber" : "");
    m_leWhere->setText(has("Easting") && has("Northing") ? "Easting > 1 AND Northing > 10" : "");
}

void SqliteWidget::colSelected() { buildQuery(); }

void SqliteWidget::handleTableSelected()
{
    reloadColNames();
    buildQuery();
}

void SqliteWidget::reloadColNames()
{
    {
        // Clearing the list while columns are selected would emit itemSelectionChanged and compose
        // a query halfway through the refill. The block ends with the inner braces, before the
        // steps that need the complete list.
        const QSignalBlocker block(m_colList);
        m_colList->clear();
        m_columnNames = listColumns(m_comboTables->currentText().toStdString());
        for (const auto& name : m_columnNames) m_colList->addItem(fromStd(name));
    }
    defaultClauses_set();
    const QStringList names = Tools_Qt::toStringList(m_columnNames);
    m_listX->setStrings(names);
    m_listY->setStrings(names);
    m_listC->setStrings(names);
    loadPlot();
    // Comes after the default clauses are set, so that the composed text contains them.
    buildQuery();
}

void SqliteWidget::reloadTables()
{
    m_comboTables->setStrings(Tools_Qt::toStringList(listTables()));
    // The examples follow the tables.
    reloadCommands();
}

// Runs the SQL line as it stands, whether buildQuery() composed it or the user typed it.
void SqliteWidget::loadSQL()
{
    const std::string query = m_leSQL->text().toStdString();
    if (query.empty()) return;
    std::string failure;
    m_result = runQuery(m_comboTables->currentText().toStdString(), query, &failure);
    // Grid and plot are updated before a failure is reported, so the message does not appear over
    // the rows of an earlier query.
    m_resultTable->setTable(m_result, true, true);
    loadPlot();
    // An empty grid would read as a query without rows.
    if (!failure.empty())
        AskUser::instance().critical(this, QStringLiteral("Query not run"),
                                     fromStd(failure) + QStringLiteral("; no rows are shown."));
}

// ---- statements -------------------------------------------------------------------------

namespace {

// Asked while a statement runs: from a second on, a progress box with Cancel
// shows and the window's events are served (at most every 50 ms); false once
// Cancel was pressed.
class StatementProgress {
public:
    // The clock starts here, so the object has to be created right before the statement runs; the
    // waiting time is counted from this moment.
    explicit StatementProgress(QWidget* parent) : m_parent(parent) { m_clock.start(); }
    bool operator()()
    {
        constexpr qint64 kShowAfterMs = 1000;
        constexpr qint64 kEventsEveryMs = 50;
        // A statement that ends after 300 ms never gets a box, which spares short ones a flicker.
        if (m_clock.elapsed() < kShowAfterMs) return true;
        if (!m_dialog) {
            // Takes back the wait cursor that execute() set, so that it does not cover the Cancel
            // button. execute() asks shown() afterwards and then does not restore a second time.
            QApplication::restoreOverrideCursor();
            // Minimum and maximum are both 0, which makes Qt show a busy indicator: the callback
            // has no measure of how far the statement is.
            m_dialog = std::make_unique<QProgressDialog>(QStringLiteral("Running the statement..."),
                                                         QStringLiteral("Cancel"), 0, 0, m_parent);
            m_dialog->setWindowTitle(QStringLiteral("SQL statement"));
            // Events are served while the statement is still running. Window modality blocks input
            // to the parent window meanwhile, so a second statement cannot be started from there.
            m_dialog->setWindowModality(Qt::WindowModal);
            // Switches off the dialog's own delay, since the second has already passed.
            m_dialog->setMinimumDuration(0);
            // Closing the box (Escape, its close button) cancels too.
            QObject::connect(m_dialog.get(), &QDialog::rejected, m_dialog.get(), &QProgressDialog::cancel);
            m_dialog->show();
        }
        // The timer is invalid until its first restart, so the first pass serves events at once
        // and the box gets painted. If that is at 1000 ms, a call at 1020 ms skips the events and
        // one at 1060 ms serves them again.
        if (!m_events.isValid() || m_events.elapsed() >= kEventsEveryMs) {
            QCoreApplication::processEvents();
            m_events.restart();
        }
        // wasCanceled() stays true once set, so later calls keep answering false until the
        // statement has stopped.
        return !m_dialog->wasCanceled();
    }
    // Whether the box was shown (the wait cursor is gone then).
    bool shown() const { return m_dialog != nullptr; }

private:
    QWidget* m_parent;
    QElapsedTimer m_clock;
    QElapsedTimer m_events;
    std::unique_ptr<QProgressDialog> m_dialog;
};

}  // namespace

// Shows the message itself, so callers just return on false. The length is that of the whole text
// in UTF-8 bytes, spaces included.
bool SqliteWidget::statementLongEnough(const std::string& statement, const QString& title)
{
    if (statement.size() >= 3) return true;
    AskUser::instance().message(this, title,
                                QStringLiteral("A statement needs at least 3 characters; nothing was done."));
    return false;
}

// Runs the typed statement with a way to cancel it, reports how it ended, notes changed columns
// and then refreshes the lists and the result. The refresh also follows a failure or a cancel.
void SqliteWidget::execute()
{
    const std::string statement = m_leExecute->text().toStdString();
    if (!statementLongEnough(statement, QStringLiteral("Statement not run"))) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StatementProgress progress(this);
    // The callback refers to the local progress object, so it must not be kept or called after
    // this method has returned.
    const std::function<bool()> keepGoing = [&progress] { return progress(); };
    bool ok = false;
    bool cancelled = false;
    // The columns the statement assigns, as SQLite read it.
    std::vector<SqliteWrapper::TableColumn> changed;
    // Only this branch fills the list of changed columns. Over a file it stays empty, and the loop
    // that records them further down does nothing.
    if (m_database) {
        ok = m_database->runUpdate(statement, keepGoing, &changed);
        cancelled = m_database->cancelled();
        m_lastMessage = ok ? std::string() : "the statement failed or was refused: " + m_database->lastFailure();
    } else {
        ok = SqliteShared::instance().runUserStatement(m_fileNameGeomDB, statement, m_lastMessage, keepGoing);
        // Over a file a cancel is recognised by its message text, so this string has to stay equal
        // to the one runUserStatement() reports.
        cancelled = !ok && m_lastMessage == "cancelled";
    }
    // Once the box was shown the wait cursor is already gone. Restoring again would remove an
    // override cursor that some other code had set.
    if (!progress.shown()) QApplication::restoreOverrideCursor();
    if (!ok) {
        std::cout << "SqliteWidget::execute refused or failed: " << m_lastMessage << std::endl;
        if (cancelled)
            AskUser::instance().message(this, QStringLiteral("Statement cancelled"),
                                        QStringLiteral("The statement was cancelled; nothing of it was kept."));
        else
            AskUser::instance().critical(this, QStringLiteral("Statement not run"),
                                         fromStd(m_lastMessage) + QStringLiteral("; nothing of it was kept."));
    } else {
        Q_EMIT databaseModified();
        // Every column of the shot and station tables that the statement
        // assigns is written back on OK.
        for (const auto& [table, column] : changed) recordModifiedColumn(table, column);
    }
    // A refused statement stays in the history too, to be mended and run.
    if (m_chkSaveAll->isChecked()) {
        VelmoraAppData::instance().sqlCommand_add(statement);
        reloadCommands();
    }
    reloadTables();
    // Runs the query in the SQL line again, because m_result still holds the rows read before the
    // statement.
    loadSQL();
}

// Notes a column of the Shot or Station table as changed, one entry per table and column, in the
// spelling the database uses. A statement naming table SHOT and column depth, over a stored column
// Depth, gives the entry "Shot - Depth". Other tables and unknown columns are passed over.
void SqliteWidget::recordModifiedColumn(const std::string& tableName, const std::string& columnName)
{
    if (!m_database) return;
    std::string label;
    if (equalIgnoringCase(tableName, "Shot")) label = "Shot";
    if (equalIgnoringCase(tableName, "Station")) label = "Station";
    std::string stored;
    // SQLite accepts names in any case, so the stored spelling is looked up. Without it "DEPTH"
    // and "Depth" would become two entries for one column.
    for (const auto& name : listColumns(tableName))
        if (equalIgnoringCase(name, columnName)) {
            stored = name;
            break;
        }
    if (label.empty() || stored.empty()) return;
    const auto pair = std::make_pair(label, stored);
    // A repeated statement on the same column leaves the list as it is.
    if (std::find(m_modifiedColumns.begin(), m_modifiedColumns.end(), pair) != m_modifiedColumns.end()) return;
    m_modifiedColumns.push_back(pair);
    if (!m_modifiedList) return;
    m_modifiedList->clear();
    for (const auto& [t, c] : m_modifiedColumns) m_modifiedList->addItem(fromStd(t + " - " + c));
}

// Stores the typed statement in the command history without running it.
void SqliteWidget::saveCommand()
{
    const std::string statement = m_leExecute->text().toStdString();
    if (!statementLongEnough(statement, QStringLiteral("Statement not saved"))) return;
    VelmoraAppData::instance().sqlCommand_add(statement);
    reloadCommands();
}

void SqliteWidget::reloadCommands()
{
    std::vector<std::string> lines = VelmoraAppData::instance().sqlCommands_load();
    // The two examples name the shot table: they are shown over a database
    // that holds one and over an ASCII import database (whose tables the
    // user imports), not over one of other tables (a well collection's)
    // where they could only fail.
    if (lines.empty()) {
        const std::vector<std::string> tables = listTables();
        const bool shotTable = std::any_of(tables.begin(), tables.end(), [](const std::string& t) {
            return QString::fromStdString(t).compare(QStringLiteral("SHOT"), Qt::CaseInsensitive) == 0;
        });
        if (m_asciiMode || shotTable)
            lines = {"UPDATE SHOT SET DEPTH = 20 WHERE UPHOLE > 2", "UPDATE SHOT SET UPHOLE = 100"};
    }
    // Clearing and refilling can move the current row. Without the block, commandListClicked()
    // could then overwrite the statement the user is typing.
    const QSignalBlocker block(m_commandList);
    m_commandList->clear();
    for (const auto& line : lines) m_commandList->addItem(fromStd(line));
}

void SqliteWidget::clearCommands()
{
    VelmoraAppData::instance().sqlCommands_clear();
    // With the history empty, the reload shows the two example statements again where they apply.
    reloadCommands();
}

void SqliteWidget::commandListClicked(int)
{
    // Picking a line only copies it into the edit field; it runs when the user asks for it. The
    // check covers a change to "no current row", where currentItem() is null.
    if (m_commandList->count() == 0 || !m_commandList->currentItem()) return;
    m_leExecute->setText(m_commandList->currentItem()->text());
}

// ---- table edits ------------------------------------------------------------------------

void SqliteWidget::edit_interpBad() {}

void SqliteWidget::edit_addColumn()
{
    const std::string table = m_comboTables->currentText().toStdString();
    bool ok = false;
    const QString name = AskUser::instance().text(this, "Add column", "Column name", QString(), &ok);
    if (!ok || name.isEmpty() || table.empty()) return;
    // The column may become a column file of a model or merge.
    if (!Tools_Qt::pathNameAccepted(this, "Column name", name)) return;
    // SQLite gives the default to rows that already exist as well, so the new column reads -9999
    // throughout until values are written.
    runStatement("ALTER TABLE " + SqliteShared::sql_name(table) + " ADD COLUMN " +
                 SqliteShared::sql_name(name.toStdString()) + " DOUBLE DEFAULT -9999");
    reloadColNames();
    Q_EMIT databaseModified();
    // Has to follow the ALTER statement, because the name is looked up in the database and a
    // column that is not found there is not recorded.
    recordModifiedColumn(table, name.toStdString());
}

void SqliteWidget::dropCurrentTable()
{
    if (m_comboTables->count() == 0) return;
    const std::string table = m_comboTables->currentText().toStdString();
    if (!AskUser::instance().question(this, "Action cannot be undone", fromStd("OK to drop table " + table + "?")))
        return;
    // IF EXISTS makes the statement succeed when the table is already gone, for instance when it
    // was dropped after the list was loaded.
    const std::string sql = "DROP TABLE IF EXISTS " + SqliteShared::sql_name(table);
    std::cout << "SqliteWidget::dropCurrentTable() sql " << sql << std::endl;
    std::cout << "SqliteWidget::dropCurrentTable() m_fileNameGeomDB " << m_fileNameGeomDB.text() << std::endl;
    runStatement(sql);
    reloadTables();
    reloadColNames();
    buildQuery();
    // The last result may hold rows of the dropped table. An empty table in its place clears the
    // grid, the plot and what an export would write.
    m_result = std::make_shared<Table>("", 0);
    m_resultTable->setTable(m_result, true, true);
    loadPlot();
}

void SqliteWidget::dropSelectedColumns()
{
    const std::string table = m_comboTables->currentText().toStdString();
    std::vector<std::string> statements;
    for (const QListWidgetItem* item : m_colList->selectedItems()) {
        const std::string name = item->text().toStdString();
        // Protected columns are skipped without a message. With Depth and a column named Gain
        // selected, only Gain is dropped.
        if (protectedColumn(name)) continue;
        statements.push_back("ALTER TABLE " + SqliteShared::sql_name(table) + " DROP COLUMN " +
                             SqliteShared::sql_name(name));
    }
    // With nothing left to drop, the database is not touched and the displayed result stays.
    if (statements.empty() || table.empty()) return;
    // All of them, or (after one report) none.
    if (m_database)
        m_database->runUpdates(statements);
    else
        SqliteShared::instance().runUpdates(m_fileNameGeomDB, statements);
    // This also composes the query anew without the dropped columns. Running loadSQL() first would
    // send the old text, which may still name them.
    reloadColNames();
    loadSQL();
}

// ---- text imports and exports -------------------------------------------------------------

void SqliteWidget::importCSV() { importText(true); }

void SqliteWidget::importSpace() { importText(false); }

// Creates a table from a text file chosen in a dialog, selects it and shows its columns. It works
// in file mode only, since the table is created through the path of the database file.
void SqliteWidget::importText(bool csv)
{
    if (m_database) return;
    auto* form = new GridLayoutWidget(3, 3);
    QLineEdit* name = form->addLabeledLineEdit("New table name", "", 0);
    auto* file = new FileSelectorWidget_Grid(form, 1, "ASCII file", true);
    // Gives the selector to the form, which then deletes it together with its other children.
    file->setParent(form);
    // The box exists for CSV only. For space-delimited files the pointer is null, hence the test
    // of it where the choice is read.
    QCheckBox* asText = csv ? form->addCheckBox("Import as text", 2, 1) : nullptr;
    WidgetDialog dialog(this, csv ? "Create new table using CSV file" : "Create new table using space-delimited ASCII file",
                        form);
    dialog.exec();
    const std::string table = name->text().trimmed().toStdString();
    const std::string path = file->text().toStdString();
    const bool text = asText && asText->isChecked();
    // A cancelled dialog ends here, and so does a table name shorter than two bytes after
    // trimming.
    if (!dialog.m_accepted || table.size() < 2) return;
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, false);
    // Fewer than two lines, an empty file among them, create no table.
    if (lines.size() < 2) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto imported = std::make_shared<Table>(table, lines, !csv, text);
    SqliteShared& sqlite = SqliteShared::instance();
    // An existing table of this name is left as it is: createTable() is not called, and the method
    // returns once the cursor is restored.
    const bool exists = sqlite.tableExists(m_fileNameGeomDB, table);
    const bool stored = exists || sqlite.createTable(m_fileNameGeomDB, imported, true);
    QApplication::restoreOverrideCursor();
    if (exists) return;
    if (!saveLanded(this, QStringLiteral("Table not imported"), QStringLiteral("imported table"), m_fileNameGeomDB,
                    stored))
        return;
    reloadTables();
    // The new name can be selected only after reloadTables() has put it into the list.
    m_comboTables->selectText(fromStd(table));
    reloadColNames();
    reloadCommands();
    buildQuery();
}

void SqliteWidget::saveCSV() { save(true); }

void SqliteWidget::saveSpace() { save(false); }

// Writes the rows of the last query that was run, which need not match the text now in the SQL
// line.
void SqliteWidget::save(bool csv)
{
    if (!m_result) return;
    const QString path = Tools_Path::getSaveFileName(this, csv ? "CSV file" : "Text file", csv ? "csv" : "txt");
    // A path of up to three characters counts as no choice, which includes the empty one.
    if (path.size() <= 3) return;
    const std::string file = path.toStdString();
    // The file the user named.
    const RootPath target = VelmoraAppData::root_path_of(file);
    saveLanded(this, QStringLiteral("Query result not saved"), QStringLiteral("query result"), target,
               csv ? Table::exportCSV(m_result, target) : Table::exportSpace(m_result, target));
}

// ---- cross-plot -----------------------------------------------------------------------------

void SqliteWidget::loadPlot()
{
    // The X, Y and C lists are connected to this slot before build() creates the plot, so a call
    // from them in between has to end here.
    if (!m_plot) return;
    // Dropped before the plot is cleared, so that trackRow() finds no layer when there is no
    // result to draw.
    m_prTable.reset();
    m_plot->clearPlot();
    if (!m_result) {
        m_plot->refresh();
        return;
    }
    const QString x = m_listX->currentText(), y = m_listY->currentText(), c = m_listC->currentText();
    m_prTable = std::make_shared<PR_Table>(m_result);
    m_prTable->m_xColumn = x.toStdString();
    m_prTable->m_yColumn = y.toStdString();
    m_prTable->m_colorColumn = c.toStdString();
    m_prTable->m_colorByColumn = true;
    // The dot size is held between 3 and 23, so an entry of 50 draws with 23.
    m_prTable->m_symbolSize = Tools_Qt::readIntClamped(m_leDot, 3, 3, 23);
    m_plot->addRenderable(m_prTable, 0);
    // Easting against Northing is a map and gets the scale method that SqliteGeometryWidget uses
    // for its map view; other pairs of columns use the other method.
    if (x == "Easting" && y == "Northing")
        m_plot->setScaleMethod_0();
    else
        m_plot->setScaleMethod_1();
    m_plot->setHorizontalAxisTitle(x);
    m_plot->setVerticalAxisTitle(y);
    m_plot->setColorBarTitle(c);
    m_plot->mooz();
    m_plot->addUIH(m_mouseMove);
    m_plot->addUIH(m_mouseClick);
}

// Selects the grid row of the point nearest to a screen position. This relies on the plot layer
// and the grid both being filled from m_result, so that a row number found in one can be used in
// the other.
void SqliteWidget::trackRow(int x, int y)
{
    if (!m_result || !m_prTable) return;
    const int32_t row = m_prTable->nearestRow(x, y);
    // A negative row selects nothing. With 120 rows the accepted numbers are 0 to 119.
    if (row >= 0 && row < static_cast<int64_t>(m_result->row_count())) m_resultTable->selectRow(row);
}

void SqliteWidget::handleMouseMove(UIH* handler)
{
    auto* move = dynamic_cast<MouseMoveUIH*>(handler);
    // The handler arrives as a base class pointer, so the cast is tested first. The check box is
    // read at each event, which lets a change of it take effect without a redraw.
    if (!move || !m_chkTrackMove->isChecked()) return;
    trackRow(move->ScreenX, move->ScreenY);
}

void SqliteWidget::handleMouseClick(UIH* handler)
{
    auto* click = dynamic_cast<MouseClickUIH*>(handler);
    // Clicks have their own check box, so they can select rows while tracking of mouse movement is
    // off, which is how the panel starts.
    if (!click || !m_chkTrackClick->isChecked()) return;
    trackRow(click->ScreenX, click->ScreenY);
}

// The coordinate and line/point imports are in sqlitewidget_imports.cpp.

}  // namespace Tarnwick
