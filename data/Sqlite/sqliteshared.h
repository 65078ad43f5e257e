#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Tarnwick {

class Buffer;
class DataStore;
class Gather;
class Grid3D;
class IColumn;
class StreamBatchPickData_File;
class Table;

// The one way the processes of the system reach SQLite database files: the
// trace, shot and station databases of datasets, the databases the builders
// write, the plane stores of sparse volumes and the database tools.
//
// No connection is kept: every operation names the file, opens it, does its
// work and closes it before it returns, so that the windows and the batch jobs
// can work on one file in turn. Every operation holds the process-wide
// recursive mutex for its whole run, so one process runs one database
// operation at a time, whatever the file.
//
// Transactions: statement lists (and so every CREATE, ALTER, DELETE and UPDATE
// list) run in a deferred "BEGIN TRANSACTION" ... "COMMIT;"; row appends, the
// Trace column update and BLOB writes in "BEGIN IMMEDIATE TRANSACTION" ...
// "END TRANSACTION". A failure inside a transaction closes the connection,
// which rolls everything of it back. Between processes the busy handler
// (10 ms sleeps, at most 100 a statement) absorbs short waits; the begin, the
// row steps and the end of a transaction are retried on top of it, at most
// `m_busyRetries` times, and then fail with a report.
//
// Names: table and column names are written into statements as they stand
// when they are plain identifiers ([A-Za-z_][A-Za-z0-9_]*, not an SQL
// keyword), which every name the system makes is; any other name is quoted
// (`sql_name`), so a name never becomes part of a statement's text. Values are
// bound, never composed into the text.
//
// Every connection runs with triggers and views switched off: the program
// makes neither, and one planted in a file changes nothing a statement does.
//
// Failures go to the error reporter with this file as source and often to
// standard output; no operation throws.
class SqliteShared {
public:
    static SqliteShared& instance();
    virtual ~SqliteShared();
    SqliteShared(const SqliteShared&) = delete;
    SqliteShared& operator=(const SqliteShared&) = delete;

    // ---- statements ------------------------------------------------------------
    // Every text in list order in one deferred transaction (a text may hold
    // several statements). True when all ran and the transaction committed;
    // on any failure nothing of the list stays. An empty list commits an empty
    // transaction. Creates a missing file.
    bool runUpdates(const RootPath& file, const std::vector<std::string>& statements);
    bool runStatement(const RootPath& file, const std::string& statement);
    // SQL typed by a user: exactly one statement (a second one is refused
    // with kOneStatement), prepared and stepped to its end in one deferred
    // transaction under the authorizer of every connection. False, with
    // SQLite's message, when it was refused or failed; nothing stays then.
    // `keepGoing`, when given, is asked while the statement runs (see
    // `ProgressWatch`); its false cancels it, with "cancelled" in `message`.
    bool runUserStatement(const RootPath& file, const std::string& statement, std::string& message,
                          const std::function<bool()>& keepGoing = {});

    // ---- reads (a missing file gives the empty result and is not created) -----------
    // The rows of the query in a new table of that name. The first row decides
    // each column's kind: TEXT a text column, FLOAT a double column, INTEGER,
    // BLOB and NULL an int64 column; later rows are converted to it (NULL
    // gives 0, or the empty text in a text column). A query without rows
    // gives a table without columns. Never null. `failure` (given) gets why
    // the query gave no rows when the file is missing or SQLite refused or
    // stopped the query (its own words), and is emptied when the query ran.
    std::shared_ptr<Table> extractData(const RootPath& file, const std::string& resultName,
                                       const std::string& query, std::string* failure = nullptr);
    // Table names in name order.
    std::vector<std::string> tables(const RootPath& file);
    // Letter case ignored.
    bool tableExists(const RootPath& file, const std::string& tableName);
    // Sorted by byte value (not in table order); with a filter only the names
    // whose lower-case form begins with the lower-case filter.
    std::vector<std::string> columns(const RootPath& file, const std::string& tableName,
                                     const std::string& filter = std::string());
    // In the order of the table's columns; empty for a missing file or table.
    std::vector<std::string> columns_ordered(const RootPath& file, const std::string& tableName);
    // The second table's columns that the first also has (exact names), sorted.
    std::vector<std::string> columns_common(const RootPath& file, const std::string& first,
                                            const std::string& second);
    // Letter case ignored; false for an empty name.
    bool columnExists(const RootPath& file, const std::string& tableName, const std::string& columnName);
    // 0 for a missing file or table.
    int64_t rowCount(const RootPath& file, const std::string& tableName);
    // Steps the query (a text without parameters) to its end and hands each
    // row's first `width` columns, read as 64-bit integers, to `row`, one row
    // at a time, so that a long result never lies in memory whole. False,
    // with SQLite's message in `failure` (when given), when the file is
    // missing or the query could not be run to its end; the rows handed on
    // before stay handed on.
    bool rows_int64(const RootPath& file, const std::string& query, int width,
                    const std::function<void(const int64_t* values)>& row, std::string* failure = nullptr);

    // ---- soundness --------------------------------------------------------------------
    // A table that a file must hold, with the columns it must have (letter
    // case ignored).
    struct TableNeed {
        std::string table;
        std::vector<std::string> columns;
    };
    // Why SQLite cannot read the file whole, or why it lacks a table or
    // column of `needs`, or why it holds what the program never makes (a
    // trigger or a view), in words that name the file and give SQLite's own
    // (its message, or the first fault "PRAGMA quick_check" lists); empty
    // when the file is sound and holds them all. At every call the cheap
    // checks run: the pages the header counts against the file's size, the
    // schema, the tables and columns (and the row counts asked for). The
    // full check, which reads every page, runs once for each state of the
    // file (path, size, device, inode, modification time) in this process:
    // remembered in memory, because a check must write nothing, and a record
    // beside the file would be a write into the data root. `rows` (when given) gets the row
    // count of each table of `needs`, in order (0 where it is not counted).
    // The file is opened read-only, so the check never writes it and never
    // makes a missing file. A journal that an unfinished write left beside
    // it (which only a connection that may write can roll back) is rolled
    // back by SQLite as any other open of the system would, said on standard
    // output, and the file is then checked again. A file that another
    // process keeps locked beyond the busy retries is not judged: empty,
    // after a report.
    std::string fault(const RootPath& file, const std::vector<TableNeed>& needs,
                      std::vector<int64_t>* rows = nullptr);
    // For tests and benchmarks: the next `fault` of every file runs the
    // full check again.
    void quickChecks_forget();
    // For tests only: while one lives, the connections opened run the
    // triggers a file holds (tests plant them to make a write fail).
    struct TriggersForTests {
        TriggersForTests();
        ~TriggersForTests();
        TriggersForTests(const TriggersForTests&) = delete;
        TriggersForTests& operator=(const TriggersForTests&) = delete;
    };

    // ---- tables from in-memory tables -----------------------------------------------
    // Creates the database table of the table's name (the column name + "ID",
    // when present, first as INTEGER PRIMARY KEY ASC) and appends the rows.
    // When the database has that table already, only appends, killed rows
    // included. True when the rows are stored.
    [[nodiscard]] bool createTable(const RootPath& file, const std::shared_ptr<Table>& table, bool includeKilled);
    // The database table of the table's name dropped (when there), created
    // anew as createTable creates it and filled with the rows, all in one
    // immediate transaction: a create or row that fails (reported) leaves
    // the old table as it was. True when the new table is stored.
    [[nodiscard]] bool replaceTable(const RootPath& file, const std::shared_ptr<Table>& table, bool includeKilled);
    // Appends the rows (without `includeKilled`, the rows whose "Killed" is
    // not 0 are left out) in one immediate transaction; columns the database
    // table lacks are added first. Values are bound as the column holds them:
    // integers as 64-bit integers, doubles exactly, floats as the shortest
    // decimal that gives the float back, text as text. A failing row leaves
    // none of the rows. False, after a report, when the database table is
    // missing.
    [[nodiscard]] bool appendTable(const RootPath& file, const std::shared_ptr<Table>& table, bool includeKilled);

    // ---- columns and indexes ----------------------------------------------------------
    // Adds the column declared by the type code (1, 2, 3: INTEGER DEFAULT
    // -999999; 4, 6 and unknown codes: REAL DEFAULT -999999; 7: TEXT), unless
    // the file is missing or the column exists. True when the column is
    // there afterwards.
    [[nodiscard]] bool addColumn(const RootPath& file, const std::string& tableName, const std::string& columnName,
                   int32_t typeCode);
    // As addColumn with a REAL or INTEGER column of the given default.
    void addColumn_double(const RootPath& file, const std::string& tableName, const std::string& columnName,
                          double defaultValue);
    void addColumn_int(const RootPath& file, const std::string& tableName, const std::string& columnName,
                       int64_t defaultValue);
    // Index "IDX_<table>_<column>"; a second index of that name fails with a
    // report and changes nothing. True when the index was made.
    bool createIndex(const RootPath& file, const std::string& tableName, const std::string& columnName);
    // Writes the table's value column (read as double, bound exactly) into
    // the database table's rows of equal ID, all rows in one transaction. The
    // database column is added (REAL DEFAULT -999999) when missing. Nothing
    // unless the table has both columns and the database table the ID column.
    [[nodiscard]] bool updateColumn(const RootPath& file, const std::shared_ptr<Table>& table,
                      const std::string& databaseTable, const std::string& valueColumn, const std::string& idColumn);
    // The same write in one transaction with the adding of a missing
    // database column (REAL DEFAULT `addedDefault`): the first statement or
    // row that fails leaves nothing of it, the column not added either.
    // False after one report, also when the table lacks either column or the
    // database table the ID column.
    [[nodiscard]] bool writeColumn(const RootPath& file, const std::shared_ptr<Table>& table,
                     const std::string& databaseTable, const std::string& valueColumn, const std::string& idColumn,
                     double addedDefault);

    // ---- the Trace column updates (keyed by "Counter") ---------------------------------
    // The traces of the gather flagged "PickModified" whose ConnectionID is
    // the given one; their flags are cleared once the values are stored.
    [[nodiscard]] bool updateTraceFromGather(const RootPath& file, const std::shared_ptr<Gather>& gather,
                               const std::string& column, int32_t connectionID);
    // The record's picks into its pick column; once they are stored the
    // record is emptied, so the same picks are not written twice. A write
    // that fails keeps them.
    [[nodiscard]] bool updateTraceFromPicks(const RootPath& file, const std::shared_ptr<StreamBatchPickData_File>& picks);
    // The table's column by its "Counter", the rows of the connection only
    // (every row for a negative ID or a table without "ConnectionID").
    [[nodiscard]] bool updateTraceFromTable(const RootPath& file, const std::shared_ptr<Table>& table,
                              const std::string& column, int32_t connectionID);
    // Writes the pending update (`m_updateColumn` and the three lists) in one
    // immediate transaction, the values bound as doubles or as 64-bit
    // integers. True when stored, or when there is nothing to store (the file
    // is not opened then).
    [[nodiscard]] bool runUpdate(const RootPath& file, bool asDoubles);

    // SQLite's busy callback: sleeps 10 ms and asks for another try until
    // `count` (the earlier calls for this lock) reaches 100. From the fifth
    // call on it prints "attempt: <count>".
    static int busy_handler(void* unused, int count);

    // ---- gather blobs ------------------------------------------------------------------
    // Appends the gather at the buffer's cursor as one prestack gather blob
    // (`Gather::prestack_gather_write`), keyed for the table kind `idTable`
    // ("Shot" or "Station"): what the gather tables of the SQLite datasets
    // and the gather files of the binary datasets store. The bytes written;
    // 0 and nothing written for a null buffer, an empty gather, a name
    // shorter than two characters or a missing or negative trace-0 ID. No
    // database is touched.
    int64_t gather_table_append(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Buffer>& buffer,
                                const std::string& idTable);

    // ---- BLOB tables --------------------------------------------------------------------
    // Serialised buffers, one per row under a 64-bit ID, a text label or a
    // pair of IDs. A read never returns null: nothing found gives an empty
    // result (a buffer of 10 zeroed bytes) with `found` false. Reads of a
    // missing table create it. A write replaces the key's row (the ID-pair
    // bulk append does not delete first) in one immediate transaction, so a
    // write that fails keeps the old row. The stored bytes are those before
    // the buffer's cursor; a buffer larger than SQLite's length limit is
    // refused with a report.
    enum class BlobKey { ID, Label, IDPair };
    // Nothing when the table exists (letter case ignored), whatever its
    // columns. True when the table is there afterwards.
    bool buffer_table_create(const RootPath& file, const std::string& tableName, BlobKey key);

    std::shared_ptr<Buffer> buffer_id_read(const RootPath& file, const std::string& tableName, int64_t id,
                                           bool& found);
    [[nodiscard]] bool buffer_id_write(const RootPath& file, const std::string& tableName, int64_t id,
                         const std::shared_ptr<Buffer>& buffer);
    // Every (ID, buffer) as buffer_id_write does it, all in one transaction:
    // all rows or none are stored.
    [[nodiscard]] bool buffer_id_write_list(const RootPath& file, const std::string& tableName,
                              const std::vector<int64_t>& ids, const std::vector<std::shared_ptr<Buffer>>& buffers);
    // Labels match ignoring ASCII letter case; "%", "_" and "\" match only
    // themselves. A label is stored with a terminating NUL.
    std::shared_ptr<Buffer> buffer_label_read(const RootPath& file, const std::string& tableName,
                                              const std::string& label, bool& found);
    [[nodiscard]] bool buffer_label_write(const RootPath& file, const std::string& tableName, const std::string& label,
                            const std::shared_ptr<Buffer>& buffer);
    // The buffer as the Data of the row of that Label in the table "Buffer"
    // (buffer_label_write under the object's mutex).
    [[nodiscard]] bool buffer_row_write(const RootPath& file, const std::string& label, const std::shared_ptr<Buffer>& buffer);
    std::shared_ptr<Buffer> buffer_twoint_read_one(const RootPath& file, const std::string& tableName,
                                                   int64_t id1, int64_t id2, bool& found);
    // The rows of the rectangle (bounds included) in order of ID1, then ID2.
    void buffer_twoint_read(const RootPath& file, const std::string& tableName, int64_t id1Low,
                            int64_t id1High, int64_t id2Low, int64_t id2High,
                            std::vector<std::shared_ptr<Buffer>>& buffers, bool print);
    [[nodiscard]] bool buffer_twoint_write(const RootPath& file, const std::string& tableName, int64_t id1, int64_t id2,
                             const std::shared_ptr<Buffer>& buffer);
    // Appends every (ID1, ID2, buffer) in one transaction; all or none of the
    // rows stay. Nothing is deleted first, so a pair stored already gets a
    // second row.
    [[nodiscard]] bool buffer_twoint_append(const RootPath& file, const std::string& tableName,
                              const std::vector<int64_t>& id1, const std::vector<int64_t>& id2,
                              const std::vector<std::shared_ptr<Buffer>>& buffers);

    // Typed payloads under a label. The reads clear `found` when the payload
    // does not begin with its magic.
    std::shared_ptr<Grid3D> buffer_label_read_grid3d(const RootPath& file, const std::string& tableName,
                                                     const std::string& label, bool& found);
    // Nothing for a grid that is not valid.
    [[nodiscard]] bool buffer_label_write_grid3d(const RootPath& file, const std::string& tableName,
                                   const std::string& label, const std::shared_ptr<Grid3D>& grid);
    std::shared_ptr<DataStore> buffer_label_read_datastore(const RootPath& file,
                                                           const std::string& tableName, const std::string& label,
                                                           bool& found);
    [[nodiscard]] bool buffer_label_write_datastore(const RootPath& file, const std::string& tableName,
                                      const std::string& label, const std::shared_ptr<DataStore>& store);
    // Record: int32 9000, int64 count, count x (int32, int32).
    void buffer_label_read_list(const RootPath& file, const std::string& tableName, const std::string& label,
                                std::vector<std::pair<int32_t, int32_t>>& list);
    [[nodiscard]] bool buffer_label_write_list(const RootPath& file, const std::string& tableName,
                                 const std::string& label, const std::vector<std::pair<int32_t, int32_t>>& list);

    // Column 0 of the query's first row as a buffer; the list form one buffer
    // per row. For queries the caller composed itself.
    std::shared_ptr<Buffer> buffer_common_read(const RootPath& file, const std::string& query, bool& found);
    void buffer_common_read(const RootPath& file, const std::string& query,
                            std::vector<std::shared_ptr<Buffer>>& buffers);

    // ---- names ----------------------------------------------------------------------------
    // The name as it may stand in a statement: unchanged when it is a plain
    // identifier and no keyword, else in double quotes with inner double
    // quotes doubled.
    static std::string sql_name(const std::string& name);
    // The text as a LIKE pattern (with ESCAPE '\') that matches only itself.
    static std::string like_escaped(const std::string& text);

    // ---- shared by every connection of the system (`SqliteWrapper` too) ------------------
    // While it lives, `keepGoing` (when set) is asked every `kProgressSteps`
    // steps of SQLite's machine while statements of `db` run; a false answer
    // interrupts the running statement (it ends with SQLITE_INTERRUPT), and
    // the caller rolls its transaction back. `cancelled` says whether it did.
    class ProgressWatch {
    public:
        ProgressWatch(sqlite3* db, const std::function<bool()>& keepGoing);
        ~ProgressWatch();
        ProgressWatch(const ProgressWatch&) = delete;
        ProgressWatch& operator=(const ProgressWatch&) = delete;
        bool cancelled() const { return m_cancelled; }

 private:
        static int ask(void* watch);
        sqlite3* m_db;
        const std::function<bool()>& m_keepGoing;
        bool m_cancelled = false;
    };
    static constexpr int kProgressSteps = 20000;

    // The settings of every connection: a double-quoted text is always a name,
    // never a string literal in disguise; the defensive mode keeps the schema
    // and the database pages from being written directly; `authorizer` judges
    // every statement.
    static void connection_settings(sqlite3* db);
    // Refuses ATTACH and DETACH (and with them VACUUM, which attaches its
    // copy), the pragmas that send temporary or data files to another folder
    // and the load_extension function, so that no SQL run on a connection of
    // the system, typed by a user or not, reaches another file.
    static int authorizer(void* unused, int action, const char* first, const char* second, const char* database,
                          const char* trigger);
    // Prepares the text as one statement. A text that holds a second
    // statement after the first (anything but blanks, semicolons and
    // comments) is refused with SQLITE_ERROR and kOneStatement. While the
    // prepare reports busy or locked it is tried again after `pauseMs`, at
    // most `retries` more times. `statement` is null after a failure and for
    // a text without a statement (SQLITE_OK then); `message` holds SQLite's
    // message of a failure.
    static int prepare_one(sqlite3* db, const std::string& sql, sqlite3_stmt*& statement, std::string& message,
                           int retries, int pauseMs);
    static constexpr const char* kOneStatement = "only one statement may be run at a time";

    // ---- statement texts from in-memory tables ------------------------------------------
    // The declaration of a column added to an existing table by type code:
    // " INTEGER DEFAULT -999999;" (1, 2, 3), " TEXT;" (7), " REAL DEFAULT
    // -999999;" (4, 6 and any other).
    static const char* added_column_declaration(int32_t typeCode);
    // "CREATE TABLE <name>(...);" with each column's name and type word
    // (" Real" for 4 and 6, " TEXT" for 7, " INTEGER" for the others). With
    // `primaryKey` the ID column (name + "ID"), when the table has it, comes
    // first as INTEGER PRIMARY KEY ASC and no other column of that name
    // (letter case ignored) follows; without it every column in order.
    static std::string create_table_sql(const Table& table, bool primaryKey);
    // "INSERT INTO <name> (<columns>) VALUES (?,...);" in column order.
    static std::string insert_sql(const Table& table);

    // The rows of a table as the parameters of its `insert_sql`, bound as the
    // columns hold them: integers as 64-bit integers, doubles exactly, floats
    // as the shortest decimal that gives the float back, text as text.
    class TableRows {
    public:
        explicit TableRows(const Table& table);
        // Binds the row; false, with nothing bound, for a row whose "Killed"
        // is not 0 when killed rows are left out.
        bool bind(sqlite3_stmt* statement, uint64_t row, bool includeKilled) const;

    private:
        std::vector<std::shared_ptr<const IColumn>> m_cells;
        std::vector<int32_t> m_types;
        std::shared_ptr<const IColumn> m_killed;
    };

    static constexpr int32_t kListMagic = 9000;
    static constexpr int kBusySleepMs = 10;
    static constexpr int kBusyCallLimit = 100;

    // The pending Trace update: column, and per entry the value as integer and
    // as double and the Counter of the row. Refilled by each Trace update.
    std::string m_updateColumn;
    std::vector<int64_t> m_updateInt64;
    std::vector<double> m_updateDouble;
    std::vector<int64_t> m_updateCounter;

    // How often a busy begin, row step or end of a transaction is tried
    // again (each try waits up to a second in the busy handler).
    int32_t m_busyRetries = 500;

    // Closes a connection; one that changed nothing checkpoints nothing.
    static void close(sqlite3* db);

private:
    SqliteShared();

    // How a transaction begins and ends: the begin and its pause between
    // busy retries, the line printed when the begin stays busy, the end and
    // the report that precedes the message of an end that failed.
    struct TransactionForm {
        const char* begin;
        int pauseMs;
        std::string busyLine;
        const char* end;
        const char* endFailure;
    };
    static TransactionForm deferredForm();
    static TransactionForm immediateForm(const std::string& busyLine, int pauseMs);

    // sqlite3_open with the busy handler and the connection settings. On
    // failure `failureLine` (when given) goes to standard output, then
    // "Cannot open database: " with SQLite's message to the reporter; null.
    sqlite3* open(const RootPath& file, const std::string& failureLine = std::string());
    // One pass of `fault` on a connection opened read-only, or with
    // `writable` as `open` opens it. `busy` is set when the file stayed
    // locked; `journal` when the read-only connection met a journal it may
    // not roll back.
    std::string faultOnce(const RootPath& file, const std::vector<TableNeed>& needs,
                          std::vector<int64_t>* rows, bool writable, bool& busy, bool& journal);
    // A state of a database file: its path, size (-1 when no plain file is
    // there), device, inode and modification time.
    struct FileIdentity {
        std::string path;
        int64_t size = -1;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t mtimeNs = 0;
        std::string key() const
        {
            return path + '\n' + std::to_string(size) + ' ' + std::to_string(device) + ' ' + std::to_string(inode) +
                   ' ' + std::to_string(mtimeNs);
        }
    };
    static FileIdentity fileIdentity(const RootPath& file);
    // Whether "PRAGMA quick_check" found the file in this state whole
    // already in this process; noted once it did.
    bool quickChecked(const FileIdentity& identity);
    void quickChecked_note(const FileIdentity& identity);
    std::mutex m_checkedMutex;
    std::set<std::string> m_checked;
    static std::string errorText(sqlite3* db);
    // The begin of the form with its retries; false when it stays busy (the
    // form's line printed) or fails (reported).
    bool begin(sqlite3* db, const TransactionForm& form);
    // The end of the form, retried while busy; SQLite's message on failure.
    bool end(sqlite3* db, const TransactionForm& form, std::string& message);
    // sqlite3_exec, tried again after 1 ms while busy, at most `retries` times.
    static int execRetried(sqlite3* db, const std::string& sql, int32_t retries, std::string& message);
    // sqlite3_step, tried again after 1 ms while busy or locked, at most
    // `retries` times.
    static int stepRetried(sqlite3_stmt* statement, int32_t retries);
    // Ends the form's transaction and closes the file; on failure reports
    // `failure` with SQLite's message.
    bool endAndClose(sqlite3* db, const TransactionForm& form, const std::string& failure);

    // One statement run once per row in one transaction of the form.
    // `bind(statement, r)` binds row r and answers false to leave the row
    // out; `onFailure(r, message)` reports a statement that did not prepare
    // (row -1) or a row that failed, with SQLite's message. `first`, when not
    // empty, runs inside the transaction before the statement is prepared
    // (its failure is reported as row -1 too). With `oneRowEach` every row's
    // statement must change exactly one row of the database: one that
    // changes none (its row is gone) or more fails the whole run, so that a
    // write counts the rows that stand after it, not the rows it asked for.
    // Nothing stays on failure. Defined and used in the source file only.
    template <typename Bind, typename Failure>
    bool runRows(const RootPath& file, const TransactionForm& form, const std::string& sql, int64_t rows,
                 const Bind& bind, const Failure& onFailure, const std::string& first = std::string(),
                 bool oneRowEach = false);
    // Binds the table's value column by its ID column into an UPDATE of the
    // database table, all rows in one deferred transaction that runs `first`
    // (when given) before them; the failing statement is reported.
    bool updateRows(const RootPath& file, const std::shared_ptr<Table>& table,
                    const std::string& databaseTable, const std::string& valueColumn, const std::string& idColumn,
                    const std::string& first);

    // ---- BLOB steps ----
    static TransactionForm blobForm(const RootPath& file);
    // The file opened in an immediate transaction, or null.
    sqlite3* openForWrite(const RootPath& file);
    // Steps the insert, finalizes it and ends the transaction; on failure
    // reports "Failed sqlite3_finalize = " and closes, so nothing stays.
    [[nodiscard]] bool finishWrite(sqlite3* db, sqlite3_stmt* statement);
    // The prepared insert of an open write; null after reporting "Cannot
    // prepare statement: " and closing the file, so nothing stays.
    static sqlite3_stmt* prepareInsert(sqlite3* db, const std::string& sql);
    // Deletes the key's rows and inserts the buffer under it in one
    // transaction. The binders bind the key from parameter 1 on; the insert's
    // answers the parameter of the data.
    [[nodiscard]] bool writeKeyed(const RootPath& file, const std::string& deleteSql,
                    const std::function<void(sqlite3_stmt*)>& bindDelete, const std::string& insertSql,
                    const std::function<int(sqlite3_stmt*)>& bindInsert, const std::shared_ptr<Buffer>& buffer);
    // False, after a report, when the buffer's bytes cannot be stored whole.
    static bool blobStorable(sqlite3* db, const Buffer& buffer);
    // False, after the "empty buffer" report, when one of them is null.
    static bool buffersPresent(const std::vector<std::shared_ptr<Buffer>>& buffers);
    // The file opened for writing every buffer, or null (closed, reported)
    // when one cannot be stored whole.
    sqlite3* openForBlobs(const RootPath& file, const std::vector<std::shared_ptr<Buffer>>& buffers);
    static void bindBlob(sqlite3_stmt* statement, int parameter, const Buffer& buffer);
    // Column 0 of the first row, or of every row, of the bound query.
    std::shared_ptr<Buffer> readOne(const RootPath& file, const std::string& sql,
                                    const std::function<void(sqlite3_stmt*)>& bind, bool& found);
    void readAll(const RootPath& file, const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind,
                 std::vector<std::shared_ptr<Buffer>>& buffers);

    std::recursive_mutex m_mutex;
    // (file, table) pairs an ID read found without their table: reported
    // and made once.
    std::set<std::pair<std::string, std::string>> m_creatingReported;
};

}  // namespace Tarnwick
