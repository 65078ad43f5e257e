/*
 * Moves data between in-memory tables and one SQLite file over a single connection. The public
 * operations take the object's recursive mutex, which lets them call one another, and check that
 * the file was opened before they touch it. Reads go through extractData, which shapes a table
 * from the values it meets. Writes go through runUpdates, runUserUpdate or the row loop rows_run;
 * each of these opens its own transaction and rolls it back on failure. SQLite does not nest
 * transactions, so an operation built from several of them commits in steps, and the earlier steps
 * stay when a later one fails.
 */
#include "data/Sqlite/sqlitewrapper.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Sqlite/sqlitevfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

const char* kSource = "data/Sqlite/sqlitewrapper";

using Guard = std::lock_guard<std::recursive_mutex>;

// Ignores letter case because SQLite does so for table and column names: with a column "Depth" in
// the file, adding "DEPTH" would fail.
bool containsNoCase(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return string_equal_nocase(n, name); });
}

// Both ends belong to the range: 2147483647 fits, 2147483648 does not.
bool fitsInt32(int64_t value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// The int32 column becomes an int64 column of the same cells, in its place.
void widenToInt64(Table& table, int32_t col)
{
    // The old column is read while the new one fills. The new one then goes in at the same index,
    // so column numbers remembered by the caller stay valid.
    const auto narrow = table.column_at(col);
    auto wide = std::make_shared<Column_Int64>(narrow->m_name);
    for (uint64_t r = 0; r < narrow->row_count(); ++r) wide->setInt64(r, narrow->getInt64(r));
    table.column_object_set(col, wide);
}

// Gives the text of the connection's latest failure as a copy. Take it before the next SQLite call
// on the connection, which may replace the message.
std::string errorText(sqlite3* db)
{
    const char* message = sqlite3_errmsg(db);
    return message ? message : ;
}

// One transaction that runs the statement once for every row of `rows` that
// bind() fills (a row it answers false for is passed over). A failure is
// reported, rolls the transaction back and answers false; for a row that
// fails to step, stepFailed(row) comes first. exec and rollback are the
// wrapper's own. `first`, when not empty, runs inside the transaction before
// the statement is prepared (a column the statement writes, added).
bool rows_run(sqlite3* db, const std::string& sql, int64_t rows,
              const std::function<bool(const char*, std::string&)>& exec, const std::function<void()>& rollback,
              const std::function<bool(sqlite3_stmt*, int64_t)>& bind, const std::function<void(int64_t)>& stepFailed,
              const std::string& first = std::string())
{
    std::string message;
    // No rollback here: when BEGIN fails, this function has opened no transaction to undo.
    if (!exec("BEGIN TRANSACTION", message)) {
        VELMORA_REPORT("Failed to execute query BEGIN TRANSACTION error = " + message);
        return false;
    }
    if (!first.empty() && !exec(first.c_str(), message)) {
        VELMORA_REPORT("Failed to execute query " + first + " error = " + message);
        rollback();
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    if (SqliteShared::prepare_one(db, sql, statement, message, 0, 0) != SQLITE_OK || !statement) {
        VELMORA_REPORT("Failed to execute query " + sql + " error = " + message);
        rollback();
        return false;
    }
    for (int64_t r = 0; r < rows; ++r) {
        // A row passed over is not stepped, so the statement stays ready for the next one.
        if (!bind(statement, r)) continue;
        if (sqlite3_step(statement) != SQLITE_DONE) {
            // The message is copied first, because finalizing and rolling back can replace the
            // connection's error text.
            message = errorText(db);
            sqlite3_finalize(statement);
            stepFailed(r);
            VELMORA_REPORT("Failed to execute query " + sql + " error = " + message);
            rollback();
            return false;
        }
        // A statement has to be reset before it takes new values and runs again. Resetting keeps
        // the bound values, so bind() must set every parameter for each row it accepts.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    // END commits. It can fail, for instance on a lock held by another connection, and leave the
    // transaction open, hence the rollback.
    if (!exec("END TRANSACTION", message)) {
        VELMORA_REPORT("Failed to execute query END TRANSACTION error = " + message);
        rollback();
        return false;
    }
    return true;
}

// What the authorizer of a user's statement knows and found.
struct UserScope {
    // Points to the caller's scope, which must live as long as the authorizer is installed.
    const SqliteWrapper::StatementScope* scope = nullptr;
    // Set once the statement has asked to update an allowed table; runUserUpdate refuses a
    // statement that leaves it false.
    bool updates = false;
};

// Compares as SQLite compares names, ignoring ASCII letter case. A null name is in no list.
bool inList(const std::vector<std::string>& names, const char* name)
{
    return name && std::any_of(names.begin(), names.end(),
                               [&](const std::string& n) { return sqlite3_stricmp(n.c_str(), name) == 0; });
}

// An action that names no database counts as main; "temp" and attached databases do not.
bool mainDatabase(const char* database)
{
    return !database || sqlite3_stricmp(database, "main") == 0;
}

int userAuthorizer(void* data, int action, const char* first, const char* second, const char* database,
                   const char*)
{
    auto& user = *static_cast<UserScope*>(data);
    const SqliteWrapper::StatementScope& scope = *user.scope;
    switch (action) {
    case SQLITE_UPDATE:
        // For an update SQLite passes the table in first and the column in second; the permission
        // is by table.
        if (!mainDatabase(database) || !inList(scope.updatable, first)) return SQLITE_DENY;
        user.updates = true;
        return SQLITE_OK;
    case SQLITE_READ:
        // Columns read in a WHERE clause or a subquery ask here. An updatable table may also be
        // read without being listed as readable.
        return mainDatabase(database) && (inList(scope.updatable, first) || inList(scope.readable, first))
                   ? SQLITE_OK
                   : SQLITE_DENY;
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // The function's name comes in second, not in first.
        return second && sqlite3_stricmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// The connection's own authorizer, which also notes each column that the
// statement assigns: SQLite asks SQLITE_UPDATE for every column of a SET
// list, those of the triggers the statement fires included, while it
// prepares the statement (again when it prepares it anew).
int changedColumnsAuthorizer(void* data, int action, const char* first, const char* second, const char* database,
                             const char* trigger)
{
    // The connection's own rules decide first, and this function hands their verdict on unchanged.
    // Noting only adds to it, so a denied assignment is never recorded.
    const int verdict = SqliteShared::authorizer(nullptr, action, first, second, database, trigger);
    if (verdict != SQLITE_OK || action != SQLITE_UPDATE || !first || !second || !mainDatabase(database))
        return verdict;
    auto& changed = *static_cast<std::vector<SqliteWrapper::TableColumn>*>(data);
    SqliteWrapper::TableColumn column{first, second};
    // Each pair is kept once, in the order first met, however often SQLite asks for it.
    if (std::find(changed.begin(), changed.end(), column) == changed.end()) changed.push_back(std::move(column));
    return verdict;
}

// True when nothing but white space and semicolons follows the statement.
bool onlySeparatorsAfter(const char* tail, const char* end)
{
    // A comment after the statement counts as further text: in "UPDATE t SET a = 1; -- x" the
    // first dash ends the scan with false. A null tail answers true.
    for (; tail && tail < end; ++tail)
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != '\f' &&
            *tail != '\v')
            return false;
    return true;
}

}  // namespace

// Opens the file, creating it if needed, and tries it with one read. m_db is set on the last line
// only, so after any failure usable() answers false and the operations decline.
SqliteWrapper::SqliteWrapper(const std::string& fileName) : m_fileName(fileName)
{
    sqlite3* db = nullptr;
    // The connection is used under the object's mutex only. The file and its
    // journals are opened through the file layer's opener (SqliteVfs).
    int rc = SqliteVfs::open(fileName, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    std::string message = rc == SQLITE_OK ? std::string() : SqliteVfs::open_failure(db, rc);
    if (rc == SQLITE_OK) {
        SqliteShared::connection_settings(db);
        // A file that is no database, or a damaged one, is found here once
        // rather than by every later call. A lock of another connection is
        // no reason to give the file up.
        sqlite3_stmt* statement = nullptr;
        // Opening alone does not read the file's contents; this query makes SQLite read the header
        // and the schema.
        int check = SqliteShared::prepare_one(db, "SELECT count(*) FROM sqlite_master", statement, message, 0, 0);
        if (check == SQLITE_OK && statement) {
            check = sqlite3_step(statement);
            if (check != SQLITE_ROW) message = errorText(db);
        }
        sqlite3_finalize(statement);
        // The low byte of an extended result code is its primary code: SQLITE_CORRUPT_INDEX is
        // 779, and 779 & 0xff is 11, SQLITE_CORRUPT. Other failures, SQLITE_BUSY among them, leave
        // rc as it was and the file in use.
        if ((check & 0xff) == SQLITE_NOTADB || (check & 0xff) == SQLITE_CORRUPT) rc = check;
        // The read looks for a journal to roll back: one reached through a
        // link out of the data root makes the file one not to use.
        const std::string refused = SqliteVfs::refusal_take();
        if (!refused.empty()) {
            message = refused;
            rc = SQLITE_CANTOPEN;
        }
    }
    if (rc != SQLITE_OK) {
        std::cout << "SqliteWrapper ERR " << " m_pTempChar " << fileName << std::endl;
        VELMORA_REPORT("Cannot open database: " + message);
        // SQLite usually hands out a connection even when opening fails, and it has to be closed;
        // closing a null one does nothing.
        sqlite3_close(db);
        return;
    }
    m_db = db;
}

SqliteWrapper::~SqliteWrapper()
{
    Guard guard(m_mutex);
    // Every statement is finalized before its operation returns; a
    // connection that changed nothing closes as the shared ones do.
    SqliteShared::close(m_db);
}

// The gate at the head of the operations. It reports on each call, so every operation tried on an
// unopened file leaves a report.
bool SqliteWrapper::usable() const
{
    if (m_db) return true;
    VELMORA_REPORT("bad db");
    return false;
}

// Runs SQL whose rows are of no interest. The caller holds the mutex and has checked usable().
bool SqliteWrapper::exec(const char* sql, std::string& message)
{
    char* text = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &text);
    message = text ? text : (rc == SQLITE_OK ?  : errorText(m_db));
    // The text was allocated by SQLite, so SQLite's own function frees it; null is accepted.
    sqlite3_free(text);
    return rc == SQLITE_OK;
}

// SQLite ends a transaction by itself after some errors, such as a full disk. Autocommit is on
// again then, and a ROLLBACK would itself be an error, so the call does nothing. That lets every
// failure path call it.
void SqliteWrapper::rollback()
{
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ============================================================================
// Statements and reads
// ============================================================================

bool SqliteWrapper::runUpdate(const std::string& statement, const std::function<bool()>& keepGoing,
                              std::vector<TableColumn>* changed)
{
    // A single statement is a list of one, with the same transaction, cancelling and noting of
    // columns.
    return runUpdates({statement}, keepGoing, changed);
}

// Runs the statements in order as one unit: either all are committed or none is. m_cancelled and
// m_lastFailure describe the latest call, and `changed` is filled on success only.
bool SqliteWrapper::runUpdates(const std::vector<std::string>& statements, const std::function<bool()>& keepGoing,
                               std::vector<TableColumn>* changed)
{
    Guard guard(m_mutex);
    m_cancelled = false;
    m_lastFailure.clear();
    if (changed) changed->clear();
    if (!usable()) {
        m_lastFailure = "bad db";
        return false;
    }
    // Noted while the statements are prepared; the connection's own
    // authorizer again on every way out.
    std::vector<TableColumn> noted;
    // Installs the noting authorizer for the length of this call. It writes into `noted`, which is
    // declared earlier and so destroyed later; the connection never keeps a pointer to a list that
    // is gone.
    struct Noting {
        sqlite3* db;
        bool on;
        Noting(sqlite3* d, std::vector<TableColumn>* into) : db(d), on(into != nullptr)
        {
            if (on) sqlite3_set_authorizer(db, &changedColumnsAuthorizer, into);
        }
        ~Noting()
        {
            if (on) sqlite3_set_authorizer(db, &SqliteShared::authorizer, nullptr);
        }
    } noting(m_db, changed ? &noted : nullptr);
    // Asks keepGoing while statements run and can interrupt them; whether it did is read from
    // cancelled() below.
    const SqliteShared::ProgressWatch watch(m_db, keepGoing);
    std::string message;
    // IMMEDIATE takes the write lock at the start, so another writer makes the call fail here,
    // before any statement has run, rather than halfway through.
    if (!exec("BEGIN IMMEDIATE TRANSACTION", message)) {
        m_lastFailure = message;
        const std::string first = statements.empty() ? std::string() : statements.front();
        VELMORA_REPORT("Failed to execute query " + first + " error = " + message);
        std::cout << "SqliteWrapper::runUpdate sql " << first << std::endl;
        return false;
    }
    for (const std::string& statement : statements) {
        // The common way out for a failed statement. A cancelled run is recorded in m_cancelled
        // and m_lastFailure but not reported as an error, since the caller asked for it.
        const auto fail = [&](const std::string& why) {
            m_cancelled = watch.cancelled();
            m_lastFailure = why;
            if (!m_cancelled) VELMORA_REPORT("Failed to execute query " + statement + " error = " + why);
            rollback();
            return false;
        };
        sqlite3_stmt* prepared = nullptr;
        if (SqliteShared::prepare_one(m_db, statement, prepared, message, 0, 0) != SQLITE_OK) return fail(message);
        // Text with nothing to run, such as a lone comment, prepares without error to a null
        // statement and is passed over.
        if (prepared) {
            // Rows that a statement yields are stepped through and dropped; it has finished only
            // at SQLITE_DONE.
            int rc = sqlite3_step(prepared);
            while (rc == SQLITE_ROW) rc = sqlite3_step(prepared);
            message = errorText(m_db);
            sqlite3_finalize(prepared);
            if (rc != SQLITE_DONE) return fail(message);
        }
    }
    if (!exec("END TRANSACTION", message)) {
        m_lastFailure = message;
        VELMORA_REPORT("Failed to execute query END TRANSACTION error = " + message);
        rollback();
        return false;
    }
    // Handed over after the commit, so the caller never sees columns of an update that was rolled
    // back.
    if (changed) *changed = std::move(noted);
    return true;
}

// Runs one UPDATE written by a user, held to the tables in `scope`. The reason for a refusal goes
// into `message` for the caller to show; it is not sent to the error report, and m_lastFailure is
// left alone.
bool SqliteWrapper::runUserUpdate(const std::string& statement, const StatementScope& scope, std::string& message)
{
    Guard guard(m_mutex);
    message.clear();
    if (!usable()) {
        message = "bad db";
        return false;
    }
    // Lowers the number of databases that may be attached to none. The limit belongs to the
    // connection and stays after this call.
    sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
    // Must come before the strict authorizer is set, which denies transaction commands.
    if (!exec("BEGIN IMMEDIATE TRANSACTION", message)) return false;
    // The strict authorizer judges the statement while it is prepared and
    // while it runs (SQLite prepares again after a schema change); the
    // connection's own judges the transaction around it.
    UserScope user;
    user.scope = &scope;
    sqlite3_set_authorizer(m_db, &userAuthorizer, &user);
    // Answers an empty string for success and the reason otherwise, so each failure below has to
    // give some text.
    const std::string why = [&]() -> std::string {
        sqlite3_stmt* prepared = nullptr;
        const char* tail = nullptr;
        const char* text = statement.c_str();
        if (sqlite3_prepare_v2(m_db, text, static_cast<int>(statement.size()), &prepared, &tail) != SQLITE_OK) {
            sqlite3_finalize(prepared);
            const std::string error = errorText(m_db);
            return error.empty() ? "cannot prepare" : error;
        }
        // Empty text, or a comment alone, prepares without error but yields no statement.
        if (!prepared) return "no statement";
        std::string refusal;
        // SQLite prepares the first statement only and leaves tail at the rest. With "UPDATE t SET
        // a = 1; DELETE FROM t" the rest is more than separators, so nothing is run, not even the
        // first part.
        if (!onlySeparatorsAfter(tail, text + statement.size())) refusal = SqliteShared::kOneStatement;
        else if (!user.updates) refusal = "not an UPDATE of an allowed table";
        if (refusal.empty()) {
            int rc = sqlite3_step(prepared);
            while (rc == SQLITE_ROW) rc = sqlite3_step(prepared);
            if (rc != SQLITE_DONE) refusal = errorText(m_db);
            // An empty refusal would be taken for success and committed.
            if (rc != SQLITE_DONE && refusal.empty()) refusal = "failed";
        }
        sqlite3_finalize(prepared);
        return refusal;
    }();
    // Put back before END, which the strict authorizer would deny, and before `user` goes out of
    // scope.
    sqlite3_set_authorizer(m_db, &SqliteShared::authorizer, nullptr);
    // END runs only when the statement succeeded. If the commit itself fails, exec has already put
    // its reason into message.
    if (why.empty() && exec("END TRANSACTION", message)) return true;
    if (!why.empty()) message = why;
    rollback();
    return false;
}

// Always answers a table, never null: an empty one can mean no rows or a failure, and only
// `failure` tells them apart. After an error partway, the rows read so far stay in the result.
std::shared_ptr<Table> SqliteWrapper::extractData(const std::string& resultName, const std::string& query,
                                                  std::string* failure)
{
    Guard guard(m_mutex);
    auto result = std::make_shared<Table>(resultName, 0);
    const auto fail = [failure](const std::string& why) {
        if (failure) *failure = why;
    };
    // Clears the caller's text first, so an old reason is not taken for one of this call.
    fail(std::string());
    if (!usable()) {
        fail("the database could not be opened");
        return result;
    }

    sqlite3_stmt* statement = nullptr;
    std::string message;
    const int prepared = SqliteShared::prepare_one(m_db, query, statement, message, 2001, 5);
    // A lock held by another connection is passing, so it is told to the caller without an error
    // report.
    if (prepared == SQLITE_BUSY || prepared == SQLITE_LOCKED) {
        fail("the database is busy: " + message);
        return result;
    }
    if (prepared != SQLITE_OK) {
        std::cout << "SqliteWrapper::extractData ERROR SQL = " << query << std::endl;
        VELMORA_REPORT("Cannot prepare query: " + message);
        fail(message);
        return result;
    }
    // A query with nothing to run gives an empty table and no failure.
    if (!statement) return result;

    // The table column of each result column, once a value has made it.
    std::vector<int32_t> columnOf;
    Table& table = *result;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const int count = sqlite3_column_count(statement);
        if (count < 1) {
            VELMORA_REPORT("columnCount < 1");
            break;
        }
        // The row is added before its values are looked at, so a row of NULLs still counts.
        const auto row = static_cast<uint64_t>(table.addRow());
        if (columnOf.size() < static_cast<size_t>(count)) columnOf.resize(static_cast<size_t>(count), -1);
        for (int c = 0; c < count; ++c) {
            const int kind = sqlite3_column_type(statement, c);
            // NULLs and blobs are passed over. A result column that holds nothing else gets no
            // column in the table, which is why callers look the column up before reading it.
            if (kind != SQLITE_TEXT && kind != SQLITE_FLOAT && kind != SQLITE_INTEGER) continue;
            const int64_t integer = kind == SQLITE_INTEGER ? sqlite3_column_int64(statement, c) : 0;
            int32_t& col = columnOf[static_cast<size_t>(c)];
            // The first value met makes the column and settles its type. Rows before it were NULL
            // or blob there and had nothing to store.
            if (col < 0) {
                const char* name = sqlite3_column_name(statement, c);
                const int32_t type = kind == SQLITE_TEXT    ? ColumnType::Text
                                     : kind == SQLITE_FLOAT ? ColumnType::Double
                                     : fitsInt32(integer)   ? ColumnType::Int32
                                                            : ColumnType::Int64;
                col = table.column_add(name ? name : , type);
            }
            switch (kind) {
            case SQLITE_TEXT: {
                // The text is fetched before its length, since fetching may convert it and change
                // the byte count. Using the length keeps text with a zero byte inside whole.
                const auto* text = sqlite3_column_text(statement, c);
                const int bytes = sqlite3_column_bytes(statement, c);
                table.putString(row, col,
                                text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes))
                                     : std::string());
                break;
            }
            case SQLITE_FLOAT:
                table.putDouble(row, col, sqlite3_column_double(statement, c));
                break;
            default:
                // An integer column starts as narrow as its first value allows. With 7 and then
                // 3000000000 it is made Int32, and is widened here before the second value is
                // stored.
                if (!fitsInt32(integer) && table.column_type(col) == ColumnType::Int32) widenToInt64(table, col);
                table.putInt64(row, col, integer);
                break;
            }
        }
    }
    // SQLITE_ROW at this point means the loop was left by the break, which is not a failed step.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::cout << "SqliteWrapper::extractData step failed: " << errorText(m_db) << " SQL = " << query
                  << std::endl;
        // The text is taken before the statement is finalized, which could change it.
        fail(errorText(m_db));
    }
    sqlite3_finalize(statement);
    return result;
}

// ============================================================================
// Tables and columns
// ============================================================================

std::vector<std::string> SqliteWrapper::tables()
{
    Guard guard(m_mutex);
    std::vector<std::string> names;
    if (!usable()) return names;
    // The mutex is already held here, and extractData takes it again; this is why it is recursive.
    auto result = extractData(Hdr::Tables, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    const int32_t col = result->column_index("name", -1);
    // A file without tables yields no row, so no value ever made the "name" column; that is an
    // empty list, not an error.
    if (col < 0) return names;
    for (int64_t r = 0; r < result->row_count(); ++r) names.push_back(result->getString(static_cast<uint64_t>(r), col));
    return names;
}

bool SqliteWrapper::tableExists(const std::string& tableName)
{
    Guard guard(m_mutex);
    if (!usable()) return false;
    // Reads the table list from the file on each call, so tables made meanwhile by other
    // connections are seen.
    return containsNoCase(tables(), tableName);
}

std::vector<std::string> SqliteWrapper::columns(const std::string& tableName)
{
    Guard guard(m_mutex);
    if (!usable()) return {};
    // SQLite answers table_info for an unknown table with no rows rather than an error, so a
    // missing table has to be found out separately.
    if (!tableExists(tableName)) {
        std::cout << "SqliteWrapper::columns ERROR NO TABLE " << " tableName " << tableName << std::endl;
        return {};
    }
    const std::string query = "PRAGMA table_info(" + SqliteShared::sql_name(tableName) + ")";
    auto result = extractData(tableName, query);
    if (!result->column_exists("name")) {
        VELMORA_REPORT("table->column_exists(name) == false ");
        std::cout << "SqliteWrapper::columns np column name " << query << std::endl;
        return {};
    }
    const int32_t col = result->column_index("name", -1);
    std::vector<std::string> names;
    for (int64_t r = 0; r < result->row_count(); ++r) names.push_back(result->getString(static_cast<uint64_t>(r), col));
    return names;
}

bool SqliteWrapper::columnExists(const std::string& tableName, const std::string& columnName)
{
    Guard guard(m_mutex);
    if (!usable()) return false;
    // An empty name is answered here, without a query and without the missing-table message of
    // columns().
    if (tableName.empty() || columnName.empty()) return false;
    return containsNoCase(columns(tableName), columnName);
}

// Answers nothing: a caller that depends on the column has to ask columnExists() afterwards, as
// updateColumn does. The column is committed in a transaction of its own.
void SqliteWrapper::addColumn(const std::string& tableName, const std::string& columnName, int32_t typeCode)
{
    Guard guard(m_mutex);
    if (!usable()) return;
    if (columnName.empty() || tableName.empty()) {
        VELMORA_REPORT("columnName.length() < 1 || tableName.length() << 1");
        std::cout << "ERROR SqliteWrapper::addColumn tableName " << tableName << std::endl;
        std::cout << "ERROR SqliteWrapper::addColumn columnName " << columnName << std::endl;
        return;
    }
    // A column already there is left as it is, even if its type differs from typeCode.
    if (columnExists(tableName, columnName)) return;
    const std::string sql = "ALTER TABLE " + SqliteShared::sql_name(tableName) + " ADD " +
                            SqliteShared::sql_name(columnName) + SqliteShared::added_column_declaration(typeCode);
    if (!runUpdate(sql)) {
        VELMORA_REPORT("SqliteWrapper::addColumn failed ");
        std::cout << sql << std::endl;
    }
}

void SqliteWrapper::addColumn_double(const std::string& tableName, const std::string& columnName,
                                     double defaultValue)
{
    Guard guard(m_mutex);
    if (!usable() || columnExists(tableName, columnName)) return;
    // 17 significant digits are enough to read a double back exactly: 0.1 is written as
    // 0.10000000000000001. Rows already in the table read this default too.
    runUpdate("ALTER TABLE " + SqliteShared::sql_name(tableName) + " ADD " + SqliteShared::sql_name(columnName) +
              " REAL DEFAULT " + format_c("%.17g", defaultValue));
}

void SqliteWrapper::createIndex(const std::string& tableName, const std::string& columnName)
{
    Guard guard(m_mutex);
    if (!usable()) return;
    // A failure, such as an index of that name already present, is reported by runUpdates and kept
    // in m_lastFailure; the caller gets no answer.
    runUpdate("CREATE INDEX " + SqliteShared::sql_name("IDX_" + columnName) + " ON " +
              SqliteShared::sql_name(tableName) + "(" + SqliteShared::sql_name(columnName) + ");");
}

// ============================================================================
// Tables from in-memory tables
// ============================================================================

bool SqliteWrapper::createTable(const std::shared_ptr<Table>& table, bool includeKilled, bool primaryKey)
{
    Guard guard(m_mutex);
    if (!usable()) return false;
    if (!table) {
        VELMORA_REPORT("SqliteWrapper::createTable, table.get() == nullptr ");
        return false;
    }
    // A table already in the file is kept, and the rows go after those it holds.
    if (tableExists(table->m_name)) return appendTable(table, true);
    // The table is committed before any row is written, so when the rows fail the empty table
    // remains in the file.
    if (!runUpdate(SqliteShared::create_table_sql(*table, primaryKey))) {
        VELMORA_REPORT("SqliteWrapper::createTable failed ");
        return false;
    }
    const bool stored = appendTable(table, includeKilled);
    const std::string idName = table->id_column_name();
    // The index comes after the rows, so it is built once over the finished table rather than
    // extended with each insert. Its success does not affect the answer.
    if (!primaryKey && table->column_exists(idName)) createIndex(table->m_name, idName);
    return stored;
}

// Inserts the rows in one transaction, after giving the file's table any columns it lacks. If the
// insert fails no row is kept, but the added columns are.
bool SqliteWrapper::appendTable(const std::shared_ptr<Table>& table, bool includeKilled)
{
    Guard guard(m_mutex);
    if (!usable()) return false;
    if (!table) {
        VELMORA_REPORT("SqliteWrapper::appendTable, table.get() == nullptr ");
        return false;
    }
    if (!tableExists(table->m_name)) {
        VELMORA_REPORT("SqliteWrapper::appendTable, no table " + table->m_name);
        return false;
    }
    // Columns are matched ignoring case. The missing ones must be in place before rows_run, which
    // prepares an INSERT and opens its own transaction; addColumn could not run inside that one.
    const std::vector<std::string> existing = columns(table->m_name);
    for (int32_t c = 0; c < table->column_count(); ++c)
        if (!containsNoCase(existing, table->column_name(c)))
            addColumn(table->m_name, table->column_name(c), table->column_type(c));

    const std::string sql = SqliteShared::insert_sql(*table);
    const SqliteShared::TableRows rows(*table);
    return rows_run(
        m_db, sql, table->row_count(), [this](const char* q, std::string& m) { return exec(q, m); },
        [this] { rollback(); },
        [&rows, includeKilled](sqlite3_stmt* statement, int64_t r) {
            // bind answers false for a row that is to be left out, and rows_run then passes it
            // over.
            return rows.bind(statement, static_cast<uint64_t>(r), includeKilled);
        },
        [&sql](int64_t r) {
            std::cout << "SqliteWrapper::appendTable Error on row " << r <<  << " SQL = " << sql << std::endl;
        });
}

// Writes one column of the table into the rows of the file with the same ID. A missing value
// column is added first and committed on its own, so it stays even when the update fails;
// writeColumn adds it inside the update's transaction instead.
bool SqliteWrapper::updateColumn(const std::shared_ptr<Table>& table, const std::string& databaseTable,
                                 const std::string& valueColumn, const std::string& idColumn)
{
    Guard guard(m_mutex);
    if (!usable()) return false;
    if (!table) {
        VELMORA_REPORT("SqliteWrapper::updateColumn, table.get() == nullptr ");
        return false;
    }
    if (!table->column_exists(idColumn)) {
        VELMORA_REPORT("SqliteWrapper::updateColumn, table->column_exists(idName) == false");
        return false;
    }
    if (!table->column_exists(valueColumn) || !columnExists(databaseTable, idColumn)) return false;
    if (!columnExists(databaseTable, valueColumn)) addColumn(databaseTable, valueColumn, ColumnType::Double);
    // addColumn gives no answer, so the file is asked again before the update relies on the
    // column.
    if (!columnExists(databaseTable, valueColumn)) return false;

    return updateRows(table, databaseTable, valueColumn, idColumn, std::string());
}

bool SqliteWrapper::writeColumn(const std::shared_ptr<Table>& table, const std::string& databaseTable,
                                const std::string& valueColumn, const std::string& idColumn, double addedDefault)
{
    Guard guard(m_mutex);
    if (!usable()) return false;
    if (!table || !table->column_exists(valueColumn) || !table->column_exists(idColumn)) {
        VELMORA_REPORT("SqliteWrapper::writeColumn, the table lacks " + valueColumn + " or " + idColumn);
        return false;
    }
    if (!columnExists(databaseTable, idColumn)) {
        VELMORA_REPORT("SqliteWrapper::writeColumn, no column " + idColumn + " in " + databaseTable);
        return false;
    }
    // The ALTER is only put together here and runs as the first step of updateRows' transaction.
    // If the update fails, the rollback takes the new column away with the values. File rows whose
    // ID is not in the table read addedDefault.
    std::string add;
    if (!columnExists(databaseTable, valueColumn))
        add = "ALTER TABLE " + SqliteShared::sql_name(databaseTable) + " ADD " + SqliteShared::sql_name(valueColumn) +
              " REAL DEFAULT " + format_c("%.17g", addedDefault);
    return updateRows(table, databaseTable, valueColumn, idColumn, add);
}

// Shared by updateColumn and writeColumn, which hold the mutex and have checked that the columns
// exist; the indexes below are used without another check.
bool SqliteWrapper::updateRows(const std::shared_ptr<Table>& table, const std::string& databaseTable,
                               const std::string& valueColumn, const std::string& idColumn, const std::string& first)
{
    const int32_t valueCol = table->column_index(valueColumn, -1);
    const int32_t idCol = table->column_index(idColumn, -1);
    // Names cannot be bound as parameters, so they are quoted into the text; value and ID are
    // bound for each row, and the statement is prepared once.
    const std::string sql = "UPDATE " + SqliteShared::sql_name(databaseTable) + " SET " +
                            SqliteShared::sql_name(valueColumn) + " = ? WHERE " + SqliteShared::sql_name(idColumn) +
                            " = ?";
    return rows_run(
        m_db, sql, table->row_count(), [this](const char* q, std::string& m) { return exec(q, m); },
        [this] { rollback(); },
        [&table, valueCol, idCol](sqlite3_stmt* statement, int64_t r) {
            // Every row is written, killed ones included. An ID the file lacks updates nothing and
            // is still a successful step, and for an ID repeated in the table the last row's value
            // stands.
            const auto row = static_cast<uint64_t>(r);
            sqlite3_bind_double(statement, 1, table->getDouble(row, valueCol));
            // Parameters count from 1. The ID is bound as a 64-bit integer, so large IDs are not
            // rounded as they could be in a double.
            sqlite3_bind_int64(statement, 2, table->getInt64(row, idCol));
            return true;
        },
        [](int64_t) {}, first);
}

}  // namespace Tarnwick
