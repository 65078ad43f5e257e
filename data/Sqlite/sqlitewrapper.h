#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace Tarnwick {

class Table;

// A part of what `SqliteShared` offers, on one connection that the wrapper
// opens when it is made and keeps until it is destroyed. Its users work on
// in-memory databases (":memory:"), which live as long as their connection:
// the trace-SQL stream item copies a gather's header tables into one and runs
// the user's SQL on them, the SQL editor of the database tools loads a model's
// shot and station tables into one for the user to query and edit.
//
// The statements, messages and table conversions are those of
// `SqliteShared`, on the open connection: no busy handler is installed and no
// statement but a read's prepare is tried again, so on a file another
// connection has locked a statement fails at once with SQLite's busy result.
//
// SQL given to `runUpdate` and `extractData` may be typed by a user: it runs as
// one prepared statement (a text holding a second statement is refused) under
// `SqliteShared::authorizer`, which refuses ATTACH, DETACH and whatever would
// write another file. Table and column names are quoted when they are not
// plain identifiers (`SqliteShared::sql_name`) and values are bound.
//
// Every operation holds the object's recursive mutex for its whole run; two
// wrappers never wait for each other, nor for `SqliteShared`. A wrapper whose
// file could not be opened (or is no database) reports "bad db" on every
// call and gives empty and false results. Between operations the connection
// is outside any transaction. Failures go to the error reporter with this
// file as source and often to standard output; nothing throws.
class SqliteWrapper {
public:
    // Opens the file read-write, created when missing.
    explicit SqliteWrapper(const std::string& fileName);
    virtual ~SqliteWrapper();
    SqliteWrapper(const SqliteWrapper&) = delete;
    SqliteWrapper& operator=(const SqliteWrapper&) = delete;

    const std::string& fileName() const { return m_fileName; }
    // False when the open failed.
    bool isOpen() const { return m_db != nullptr; }

    // A table and one of its columns, as the database spells them.
    using TableColumn = std::pair<std::string, std::string>;
    // One statement in an immediate transaction. True when it ran and was
    // committed; otherwise nothing of it stays.
    bool runUpdate(const std::string& statement, const std::function<bool()>& keepGoing = {},
                   std::vector<TableColumn>* changed = nullptr);
    // Each text as one statement, in list order, all in one immediate
    // transaction: all of them stay, or (after one report) none. `keepGoing`,
    // when given, is asked while they run (`SqliteShared::ProgressWatch`);
    // its false cancels them, without a report, and `cancelled` says so.
    // `changed` (given) gets every column of the main database that the
    // statements assign (the SET lists of UPDATE and of an upsert, theirs and
    // those of the triggers they fire, as SQLite reads them), once each, in
    // the order SQLite names them; it is emptied when they do not stay.
    bool runUpdates(const std::vector<std::string>& statements, const std::function<bool()>& keepGoing = {},
                    std::vector<TableColumn>* changed = nullptr);
    bool cancelled() const { return m_cancelled; }
    // Why the last runUpdate or runUpdates did not stay, in SQLite's own
    // words ("bad db" without a database); empty after one that stayed.
    const std::string& lastFailure() const { return m_lastFailure; }

    // The tables a statement typed by a user may reach (names compared
    // without regard to letter case).
    struct StatementScope {
        // Tables whose rows it may UPDATE (any column).
        std::vector<std::string> updatable;
        // Tables it may read, besides the updatable ones.
        std::vector<std::string> readable;
    };
    // An UPDATE typed by a user, in its own immediate transaction, more
    // strictly than runUpdate: the text must be exactly one statement (only
    // white space and ";" may follow it), which is prepared and run under an
    // authorizer that allows the UPDATE of the scope's updatable tables,
    // reads of its tables, sub-selects and functions (load_extension
    // excepted) and refuses everything else: ATTACH, DETACH, PRAGMA, VACUUM,
    // INSERT, DELETE, transactions and every schema change. A statement that
    // updates no updatable table is refused too. The connection takes no
    // attached database from then on (SQLITE_LIMIT_ATTACHED 0). Reports
    // nothing: false, with the reason in `message`, when the statement was
    // refused or failed; nothing of it stays then.
    bool runUserUpdate(const std::string& statement, const StatementScope& scope, std::string& message);

    // The rows of the query in a new table of that name (no rows when
    // anything fails); never null. Each value decides the column of its name
    // when that is still missing: TEXT a text column, FLOAT a double column,
    // INTEGER an int32 column, or an int64 column for a value outside the
    // int32 range (an int32 column meeting such a value later becomes int64
    // in its place, so no integer is cut). NULL and BLOB values are left out.
    // Later values of another class go through the column's own setter.
    // `failure` (given) gets why the query gave no rows when SQLite refused
    // or stopped it (its own words), and is emptied when the query ran.
    std::shared_ptr<Table> extractData(const std::string& resultName, const std::string& query,
                                       std::string* failure = nullptr);

    // Table names in name order.
    std::vector<std::string> tables();
    // Letter case ignored.
    bool tableExists(const std::string& tableName);
    // In the order of the table's columns; empty for a missing table.
    std::vector<std::string> columns(const std::string& tableName);
    // Letter case ignored; false when either name is empty.
    bool columnExists(const std::string& tableName, const std::string& columnName);

    // Adds the column declared by the type code as `SqliteShared::addColumn`
    // does, unless it exists.
    void addColumn(const std::string& tableName, const std::string& columnName, int32_t typeCode);
    // A REAL column of that default, unless it exists.
    void addColumn_double(const std::string& tableName, const std::string& columnName, double defaultValue);
    // Index "IDX_<column>": a second table indexed on a column of the same
    // name fails with a report.
    void createIndex(const std::string& tableName, const std::string& columnName);

    // Creates the database table of the table's name and appends its rows;
    // for a table the database has already, only appends, killed rows
    // included. With `primaryKey` the ID column (name + "ID") is the INTEGER
    // PRIMARY KEY; without it every column is written in order and the ID
    // column, when there is one, is indexed. True when the rows are stored.
    [[nodiscard]] bool createTable(const std::shared_ptr<Table>& table, bool includeKilled, bool primaryKey);
    // Appends the rows (without `includeKilled`, rows whose "Killed" is not 0
    // are left out) in one transaction, bound as `SqliteShared::appendTable`
    // binds them; columns the database table lacks are added first. A
    // failing row leaves none of the rows. False, after a report, when the
    // database table is missing.
    [[nodiscard]] bool appendTable(const std::shared_ptr<Table>& table, bool includeKilled);
    // Writes the table's value column (read as double, bound exactly) into
    // the database table's rows of equal ID, all rows in one transaction; the
    // database column is added (REAL DEFAULT -999999) when missing. Nothing
    // unless the table has both columns and the database table the ID column.
    bool updateColumn(const std::shared_ptr<Table>& table, const std::string& databaseTable,
                      const std::string& valueColumn, const std::string& idColumn);
    // The same write in one transaction with the adding of a missing
    // database column (REAL DEFAULT `addedDefault`): the first statement or
    // row that fails leaves nothing of it, the column not added either.
    // False after one report, also when the table lacks either column or the
    // database table the ID column.
    [[nodiscard]] bool writeColumn(const std::shared_ptr<Table>& table, const std::string& databaseTable,
                     const std::string& valueColumn, const std::string& idColumn, double addedDefault);

private:
    // False after the "bad db" report when there is no connection.
    bool usable() const;
    // The begin or end of a transaction; SQLite's message on failure.
    bool exec(const char* sql, std::string& message);
    // Rolls back the open transaction, when there is one.
    void rollback();
    // Binds the table's value column by its ID column into an UPDATE of the
    // database table, all rows in one transaction that runs `first` (when
    // given) before them.
    bool updateRows(const std::shared_ptr<Table>& table, const std::string& databaseTable,
                    const std::string& valueColumn, const std::string& idColumn, const std::string& first);

    std::recursive_mutex m_mutex;
    std::string m_fileName;
    sqlite3* m_db = nullptr;
    bool m_cancelled = false;
    std::string m_lastFailure;
};

}  // namespace Tarnwick
