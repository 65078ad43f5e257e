/*
 * Reads and writes SQLite files: single statements, in-memory tables, trace columns and BLOB rows
 * under an id, a label or a pair of ids. An operation opens a connection of its own, works on it
 * and closes it again, so no connection outlives a call. Writes run between begin() and end(), and
 * closing before end() has succeeded rolls them back; runRows and writeKeyed carry most row writes
 * this way. Public methods that touch a database hold the recursive m_mutex, which lets them call
 * one another, while private helpers such as updateRows and readOne rely on their caller holding
 * it. The m_update lists are shared state that the updateTrace methods fill and runUpdate stores,
 * under one hold of that mutex. Locks of other processes are met twice over, by the busy handler
 * and by bounded retries around it.
 */
#include "data/Sqlite/sqliteshared.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqlitevfs.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Sqlite/sqliteshared";

using Guard = std::lock_guard<std::recursive_mutex>;

// Asked before a read opens a database, because open() creates a missing file when writing is
// declared for its path, and a mere question would then leave an empty database behind.
bool fileExists(const RootPath& path)
{
    return VelmoraFileSystem::instance().file_exists(path);
}

// Plain range tests do not depend on the locale, and a byte of a multi-byte UTF-8 character is no
// letter here, so sql_name puts such names in quotes.
bool asciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool asciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Compares with the two primary codes alone. An extended code such as SQLITE_BUSY_RECOVERY matches
// only after it is masked with 0xff, as faultOnce does when it judges a failure.
bool busyOrLocked(int rc)
{
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

double decimalText(float value)
{
    const std::string text = format_shortest_c(value);
    // The start value is what remains when from_chars cannot read the text: the float simply
    // widened, so the function still gives a usable number.
    double result = value;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

// The double of the float's shortest decimal text (std::to_chars): 0.1f is
// stored as 0.1, not as 0.100000001490116, and the float reads back
// unchanged. Below 2^24 that text holds the fewest significant digits that
// give the float back, nearest to it (six or more, trailing zeros aside), and
// those digits times or over an exact power of ten give its double in one
// correctly rounded operation. Larger floats, all whole numbers that the text
// may write out digit for digit, and the tiniest ones go through the text.
double floatAsDecimal(float value)
{
    // NaN and the infinities have no decimal digits, and zero has no decade to compute. They go
    // back as they came, a negative zero with its sign.
    if (!std::isfinite(value) || value == 0.0f) return value;
    // 1e22 is the largest power of ten that a double holds exactly. The single correctly rounded
    // operation below depends on exact powers, so the table must not be made longer.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double exact = value;
    if (std::fabs(value) >= 16777216.0f) return decimalText(value);
    // The decade of |value| from its binary exponent (at most one too low),
    // then checked against the next power of ten.
    int binary = 0;
    // frexp gives a fraction in [0.5, 1), so |value| is at least 2^(binary - 1). For 0.1f binary
    // is -3, and -4 * 0.30103 = -1.2 is floored to decade -2, one too low. The check that follows
    // takes next = -1, finds 0.1f * 10 >= 1 and corrects the decade to -1.
    std::frexp(exact, &binary);
    int decade = static_cast<int>(std::floor((binary - 1) * 0.30102999566398120));
    const int next = decade + 1;
    const double magnitude = std::fabs(exact);
    // Below one the magnitude is multiplied by a positive power instead of being compared with a
    // negative one, because 0.1 or 0.01 has no exact double. Where next lies outside -22 to 22 the
    // decade is left alone; on the small side the loop below then breaks at once and the text is
    // used.
    if (next >= 0 && next <= 22 ? magnitude >= kPowers[next]
                                : next < 0 && next >= -22 && magnitude * kPowers[-next] >= 1.0)
        decade = next;
    // Nine significant digits tell any two floats apart, and fewer than six leave only trailing
    // zeros, which the division drops. For 0.1f the first pass has k = 5 + 1 = 6: 100000.0015 is
    // rounded to 100000 and divided by 1e6, which gives 0.1. For 12345678 the passes with six and
    // seven digits give 12345700 and 12345680, which do not read back, and the one with eight
    // gives the number itself.
    for (int digits = 6; digits <= 9; ++digits) {
        const int k = digits - 1 - decade;
        // The power needed has no exact double, so the result could be off in its last bit. A
        // value near 1e-20 needs k = 25 on the first pass and is left to the text.
        if (k > 22 || k < -22) break;
        const double candidate = k >= 0 ? std::nearbyint(exact * kPowers[k]) / kPowers[k]
                                        : std::nearbyint(exact / kPowers[-k]) * kPowers[-k];
        // The only test that counts: the candidate must narrow back to the very same float. A
        // wrong guess of the digits therefore costs another pass, not accuracy.
        if (static_cast<float>(candidate) == value) return candidate;
    }
    return decimalText(value);
}

// SQLite does not tell names of tables and columns apart by the case of ASCII letters. An exact
// comparison would miss an existing column "counter" when asked for "Counter", and adding it would
// then fail as a duplicate.
bool containsNoCase(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return string_equal_nocase(n, name); });
}

// Prepares a read, once more after 1 ms when busy or locked. Null after the
// line and the report when it does not prepare.
sqlite3_stmt* prepareRead(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (busyOrLocked(rc)) {
        // A prepare that failed leaves the statement null, and finalizing null does nothing, so
        // the call needs no test of its own.
        sqlite3_finalize(statement);
        statement = nullptr;
        sqlite3_sleep(1);
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    }
    if (rc != SQLITE_OK || !statement) {
        std::cout << "SqliteShared::buffer_common_read " << sql << std::endl;
        VELMORA_REPORT("Cannot prepare query: " + std::string(sqlite3_errmsg(db)));
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

// A step of a read, once more after 1 ms when busy or locked.
int stepRead(sqlite3_stmt* statement)
{
    // Meant for the first step, where the read lock is taken. A later step belongs to a statement
    // that already holds its lock, and readAll calls sqlite3_step directly for those.
    int rc = sqlite3_step(statement);
    if (busyOrLocked(rc)) {
        sqlite3_sleep(1);
        rc = sqlite3_step(statement);
    }
    return rc;
}

// What a BLOB read gives when it has no row: a Buffer object, not null. Callers learn from the
// found flag, not from the buffer, whether something was stored.
std::shared_ptr<Buffer> emptyBuffer()
{
    return std::make_shared<Buffer>(10);
}

std::shared_ptr<Buffer> columnBuffer(sqlite3_stmt* statement)
{
    // The blob is asked for before its size, as the first call settles the form whose bytes the
    // second one counts. The pointer belongs to SQLite and ends with the next step or finalize,
    // which both follow at once in readOne and readAll, so the Buffer has to hold bytes of its
    // own. A NULL or empty BLOB gives a null pointer and 0 bytes.
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
    const auto count = static_cast<uint64_t>(sqlite3_column_bytes(statement, 0));
    return std::make_shared<Buffer>(bytes, count);
}

// The part of CREATE TABLE after the name. ID and Label are primary keys and admit one row per
// key. The pair has no such constraint: buffer_twoint_append may store several rows under one
// pair, and buffer_twoint_write first deletes all rows of its pair.
const char* blobLayout(SqliteShared::BlobKey key)
{
    switch (key) {
    case SqliteShared::BlobKey::ID:
        return " (ID INTEGER primary key, Data BLOB)";
    case SqliteShared::BlobKey::Label:
        return " (Label TEXT primary key, Data BLOB)";
    case SqliteShared::BlobKey::IDPair:
        return " (ID1 INTEGER, ID2 INTEGER, Data BLOB)";
    }
    return " (ID INTEGER primary key, Data BLOB)";
}

// Labels are stored with their terminating NUL, which "=" would count as a character. LIKE
// compares both sides as C text, so the pattern abc finds the stored abc plus NUL. LIKE also
// ignores the case of ASCII letters: Abc and ABC reach the same row, in reads and in the deletion
// before a write.
const char* const kLabelMatch = " WHERE Label LIKE ? ESCAPE '\\';";

void bindLabelPattern(sqlite3_stmt* statement, const std::string& label)
{
    const std::string pattern = SqliteShared::like_escaped(label);
    // The pattern is a local string that ends before the statement is stepped, so SQLite has to
    // take a copy; SQLITE_STATIC would leave it reading freed memory.
    sqlite3_bind_text(statement, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
}

}  // namespace

// ============================================================================
// The object, names and connections
// ============================================================================

SqliteShared& SqliteShared::instance()
{
    // Built on the first call; the language guarantees that this happens once, even when several
    // threads arrive together.
    static SqliteShared shared;
    return shared;
}

SqliteShared::SqliteShared() = default;
SqliteShared::~SqliteShared() = default;

// Gives a name as it must stand in a statement's text, since tables and columns cannot be bound as
// parameters. Letters, digits and underscores pass unchanged when the first character is no digit
// and the name is no SQLite keyword. Everything else is quoted: order becomes "order", 2D becomes
// "2D", and a quote inside is doubled, so a"b becomes "a""b". An empty name becomes a pair of
// quotes.
std::string SqliteShared::sql_name(const std::string& name)
{
    bool plain = !name.empty() && (asciiLetter(name[0]) || name[0] == '_');
    for (char c : name)
        if (!asciiLetter(c) && !asciiDigit(c) && c != '_') plain = false;
    if (plain && !sqlite3_keyword_check(name.data(), static_cast<int>(name.size()))) return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Puts a backslash before the two wildcards of LIKE and before the backslash itself, so that a
// label matches only as literal text: a_b% becomes a\_b\%. It has an effect only together with an
// ESCAPE '\' clause such as the one in kLabelMatch.
std::string SqliteShared::like_escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

// SQLite calls this while another connection holds the lock it wants, with the number of calls
// already made for that lock. Any answer but 0 makes it try again after the sleep; 0 makes the
// pending operation end with SQLITE_BUSY. One lock is thus waited for at most kBusyCallLimit
// sleeps, and the retry loops of begin, end and stepRetried repeat that whole wait. Progress is
// printed from the fifth call on.
int SqliteShared::busy_handler(void*, int count)
{
    if (count >= 4) std::cout << format_c("attempt: %d\n", count) << std::flush;
    if (count >= kBusyCallLimit) return 0;
    sqlite3_sleep(kBusySleepMs);
    return 1;
}

// Returns a connection with the busy handler and the settings in place, which the caller owns and
// hands to close(), or null after a report. A non-empty failureLine is printed ahead of the
// report.
sqlite3* SqliteShared::open(const RootPath& file, const std::string& failureLine)
{
    sqlite3* db = nullptr;
    // SQLite takes an empty name for a private temporary database: a path
    // that names nothing opens nothing.
    if (!file.valid()) {
        if (!failureLine.empty()) std::cout << failureLine << std::endl;
        VELMORA_REPORT("Cannot open database: the path names nothing");
        return nullptr;
    }
    // Each connection is used by one thread under the mutex, so SQLite's own
    // per-call locking is left out. A process that may not change the file
    // (a job that only reads the dataset) opens it read-only: SQLite then
    // writes nothing, not even a checkpoint when it closes.
    const bool writable = VelmoraFileSystem::instance().write_declared(file);
    // The file and its journals are opened through the file layer's opener
    // (SqliteVfs): none is reached through a link that leads out of the data
    // root.
    const int rc = SqliteVfs::open(file.text(), &db,
                           (writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
                               SQLITE_OPEN_NOMUTEX);
    // A failed open may still hand back a handle. It carries the error text, so the text is read
    // first, and the handle has to be closed all the same.
    if (rc != SQLITE_OK) {
        if (!failureLine.empty()) std::cout << failureLine << std::endl;
        VELMORA_REPORT("Cannot open database: " + SqliteVfs::open_failure(db, rc));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_handler(db, &SqliteShared::busy_handler, nullptr);
    connection_settings(db);
    return db;
}

namespace {
// The live TriggersForTests.
std::atomic<int> g_triggersForTests{0};
}  // namespace

// A count and not a flag, so that overlapping objects keep triggers on until the last one ends.
// The count is read in connection_settings, so it decides for connections opened while an object
// lives and does not change one that is already open.
SqliteShared::TriggersForTests::TriggersForTests() { ++g_triggersForTests; }
SqliteShared::TriggersForTests::~TriggersForTests() { --g_triggersForTests; }

void SqliteShared::connection_settings(sqlite3* db)
{
    // With both settings off, a quoted name that matches no column is an error. SQLite would
    // otherwise take it for a text literal, and since sql_name quotes unusual names, a misspelled
    // column would be compared as a constant without any message.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Refuses statements that would write the schema table or the internal tables of extensions
    // directly, which could leave the file unreadable. It matters most for runUserStatement, whose
    // text comes from outside.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // The program makes no triggers and no views: one planted in a file
    // (a trigger that deletes rows on an update) does nothing here.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, g_triggersForTests.load() > 0 ? 1 : 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // The authorizer is asked while a statement is compiled, so a refused one fails in prepare and
    // never starts to run.
    sqlite3_set_authorizer(db, &SqliteShared::authorizer, nullptr);
}

int SqliteShared::authorizer(void*, int action, const char* first, const char* second, const char*, const char*)
{
    switch (action) {
    // Keeps a connection to the one file it was opened for: no statement can reach a second
    // database through it.
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        // Where temporary and data files go is the process's business.
        if (first && (sqlite3_stricmp(first, "temp_store_directory") == 0 ||
                      sqlite3_stricmp(first, "data_store_directory") == 0))
            return SQLITE_DENY;
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return second && sqlite3_stricmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

// Compiles a text that must hold exactly one statement. A lock is retried up to the given number
// of times with pauseMs between the attempts. On failure the statement is null, the message is set
// and the code is returned. A text of blanks or comments alone gives SQLITE_OK with a null
// statement, so callers test both.
int SqliteShared::prepare_one(sqlite3* db, const std::string& sql, sqlite3_stmt*& statement, std::string& message,
                              int retries, int pauseMs)
{
    statement = nullptr;
    message.clear();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
    for (int retry = 0; busyOrLocked(rc) && retry < retries; ++retry) {
        sqlite3_finalize(statement);
        statement = nullptr;
        sqlite3_sleep(pauseMs);
        rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
    }
    if (rc != SQLITE_OK) {
        // The text is copied before anything else is called on the connection, since the next call
        // may replace it.
        message = errorText(db);
        sqlite3_finalize(statement);
        statement = nullptr;
        return rc;
    }
    if (!statement || !tail) return SQLITE_OK;
    // What follows the first statement may be blanks, semicolons and
    // comments only: SQLite's own tokenizer says so when it finds no
    // statement there.
    const char* end = sql.c_str() + sql.size();
    // For "SELECT 1; -- done" the rest compiles to no statement, tail moves to the end and the
    // text is accepted. For "SELECT 1; DELETE FROM t" a second statement appears and the whole
    // text is refused before any of it runs.
    while (tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* after = nullptr;
        const int nextRc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, &after);
        sqlite3_finalize(next);
        // A rest that does not compile counts as a second statement too. The test that after lies
        // beyond tail guards the loop: without progress it would never end.
        if (nextRc != SQLITE_OK || next || !after || after <= tail) {
            sqlite3_finalize(statement);
            statement = nullptr;
            message = kOneStatement;
            return SQLITE_ERROR;
        }
        tail = after;
    }
    return SQLITE_OK;
}

void SqliteShared::close(sqlite3* db)
{
    // Closing inside a transaction rolls it back; every statement is
    // finalized before. A connection that changed nothing leaves the file as
    // it found it: the last one to close would otherwise checkpoint a
    // write-ahead log another process left and remove it.
    if (db && sqlite3_total_changes(db) == 0) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // sqlite3_close refuses while a statement of the connection is not finalized, and the handle
    // then stays open with its locks. A null handle is accepted, so failed opens may come through
    // here.
    sqlite3_close(db);
}

// Gives the text of the connection's latest error, or an empty text without a connection. It has
// to be taken before the next call on the connection and before close(), which is why callers copy
// it ahead of their clean-up.
std::string SqliteShared::errorText(sqlite3* db)
{
    const char* message = db ? sqlite3_errmsg(db) : nullptr;
    return message ? message : "";
}

// The fields are the opening statement, the pause between attempts, the line printed when the lock
// never comes, the closing statement and the head of its failure message. A deferred transaction
// takes no lock at BEGIN, so a foreign lock shows only at its first read or write and the
// statements need retries of their own.
SqliteShared::TransactionForm SqliteShared::deferredForm()
{
    return {"BEGIN TRANSACTION", 1, std::string(), "COMMIT;", "Failed to execute query error = "};
}

// Takes the write lock at BEGIN, so the waiting is done in begin() before any row is touched, and
// no other writer can slip in between the first statement and the commit.
SqliteShared::TransactionForm SqliteShared::immediateForm(const std::string& busyLine, int pauseMs)
{
    return {"BEGIN IMMEDIATE TRANSACTION", pauseMs, busyLine, "END TRANSACTION",
            "Failed to execute query END TRANSACTION error = "};
}

SqliteShared::TransactionForm SqliteShared::blobForm(const RootPath& file)
{
    return immediateForm("SqliteShared::runUpdate fileName " + file.text(), 10);
}

// Tries once and then up to m_busyRetries times more, each attempt with the busy handler's own
// wait inside it. Only SQLITE_BUSY is tried again; any other code is reported at once. On false
// the connection is still open and the caller closes it.
bool SqliteShared::begin(sqlite3* db, const TransactionForm& form)
{
    for (int32_t retry = 0;; ++retry) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db, form.begin, nullptr, nullptr, &message);
        // sqlite3_exec allocates its message, so it is copied and then released with sqlite3_free;
        // that call accepts null, which is what a success leaves.
        const std::string text = message ? message : errorText(db);
        sqlite3_free(message);
        if (rc == SQLITE_OK) return true;
        if (rc != SQLITE_BUSY) {
            VELMORA_REPORT("Failed to execute query " + std::string(form.begin) + " error = " + text);
            return false;
        }
        if (retry >= m_busyRetries) {
            if (!form.busyLine.empty()) std::cout << form.busyLine << std::endl;
            return false;
        }
        sqlite3_sleep(form.pauseMs);
    }
}

// Commits. A commit can find readers still holding the file; the transaction then stays open and
// the same statement may be tried again. On false nothing is stored yet, and the caller's close()
// rolls it back.
bool SqliteShared::end(sqlite3* db, const TransactionForm& form, std::string& message)
{
    for (int32_t retry = 0;; ++retry) {
        char* text = nullptr;
        const int rc = sqlite3_exec(db, form.end, nullptr, nullptr, &text);
        // Also set on success, to SQLite's text for no error. Only the return value tells the
        // outcome, and a caller that passes the message on has to clear it first.
        message = text ? text : errorText(db);
        sqlite3_free(text);
        if (rc == SQLITE_OK) return true;
        if (rc != SQLITE_BUSY || retry >= m_busyRetries) return false;
        sqlite3_sleep(1);
    }
}

// Runs a text that may hold several statements, as the DROP and CREATE of replaceTable do. A retry
// starts again at the first of them, so the text must bear being repeated; IF EXISTS on the DROP
// provides for that. It returns the last code, and the message is empty on success.
int SqliteShared::execRetried(sqlite3* db, const std::string& sql, int32_t retries, std::string& message)
{
    for (int32_t retry = 0;; ++retry) {
        char* text = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &text);
        message = text ? text : (rc == SQLITE_OK ? "" : errorText(db));
        sqlite3_free(text);
        if (rc != SQLITE_BUSY || retry >= retries) return rc;
        sqlite3_sleep(1);
    }
}

// Makes at most retries + 1 steps, 1 ms apart, and hands back the last code whatever it is.
// Callers tell SQLITE_ROW, SQLITE_DONE and failures apart themselves.
int SqliteShared::stepRetried(sqlite3_stmt* statement, int32_t retries)
{
    for (int32_t retry = 0;; ++retry) {
        const int rc = sqlite3_step(statement);
        if (!busyOrLocked(rc) || retry >= retries) return rc;
        sqlite3_sleep(1);
    }
}

// Runs one prepared statement for rows 0 to rows - 1 in a single transaction: all of it is stored
// or nothing. bind fills the parameters and returns false to pass over a row. onFailure gets the
// row, or -1 when the failure came before any row, and is called after close(), when the lock is
// already released. A failed open or begin returns false without it, as those deal with their own
// messages. With oneRowEach, a step that does not change exactly one row is a failure too.
template <typename Bind, typename Failure>
bool SqliteShared::runRows(const RootPath& file, const TransactionForm& form, const std::string& sql,
                           int64_t rows, const Bind& bind, const Failure& onFailure, const std::string& first,
                           bool oneRowEach)
{
    sqlite3* db = open(file);
    if (!db) return false;
    if (!begin(db, form)) {
        close(db);
        return false;
    }
    if (!first.empty()) {
        std::string message;
        // Runs inside the transaction, so a later failure undoes it with the rows. This is what
        // lets replaceTable drop the old table first and still have it when an insertion fails.
        if (execRetried(db, first, m_busyRetries, message) != SQLITE_OK) {
            close(db);
            onFailure(-1, message);
            return false;
        }
    }
    sqlite3_stmt* statement = nullptr;
    // Prepared only after the first text has run, because the statement may name a table or column
    // which that text creates; earlier it would not compile.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK || !statement) {
        const std::string message = errorText(db);
        sqlite3_finalize(statement);
        close(db);
        onFailure(-1, message);
        return false;
    }
    for (int64_t r = 0; r < rows; ++r) {
        if (!bind(statement, r)) continue;
        const int rc = stepRetried(statement, m_busyRetries);
        // -1 marks a failed step, so that it cannot be taken for a statement that ran and matched
        // nothing, which gives 0. An UPDATE whose key is not in the database thus ends with "it
        // changed 0 rows" when one row each is demanded.
        const int changed = rc == SQLITE_DONE || rc == SQLITE_ROW ? sqlite3_changes(db) : -1;
        if (changed < 0 || (oneRowEach && changed != 1)) {
            const std::string message =
                changed < 0 ? errorText(db)
                            : "it changed " + std::to_string(changed) + " rows of the database, not one";
            sqlite3_finalize(statement);
            close(db);
            onFailure(r, message);
            return false;
        }
        // A statement must be reset before it can be bound and stepped again. Its old parameter
        // values survive the reset, so bind has to set all of them for each row.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    return endAndClose(db, form, form.endFailure);
}

// ============================================================================
// Statements
// ============================================================================

bool SqliteShared::runUpdates(const RootPath& file, const std::vector<std::string>& statements)
{
    // All statements share one transaction: the first that fails closes the connection, which
    // undoes the ones before it. An empty list opens the file and commits nothing.
    Guard guard(m_mutex);
    sqlite3* db = open(file, "SqliteShared::runUpdates ERROR !!!! fileName " + file.text());
    if (!db) return false;
    const TransactionForm form = deferredForm();
    if (!begin(db, form)) {
        close(db);
        return false;
    }
    for (const auto& statement : statements) {
        std::string message;
        // The deferred transaction meets a foreign lock only here, at its first write, so the wait
        // for it has to be made here as well.
        if (execRetried(db, statement, 100, message) != SQLITE_OK) {
            close(db);
            VELMORA_REPORT("Failed to execute query " + statement + " error = " + message);
            return false;
        }
    }
    return endAndClose(db, form, form.endFailure);
}

bool SqliteShared::runStatement(const RootPath& file, const std::string& statement)
{
    return runUpdates(file, {statement});
}

// Lets a caller stop a long statement. SQLite keeps the address of this object, so it must stay in
// place until the destructor takes the handler off again. Without a keepGoing function no handler
// is set and the statement runs to its end.
SqliteShared::ProgressWatch::ProgressWatch(sqlite3* db, const std::function<bool()>& keepGoing)
    : m_db(db), m_keepGoing(keepGoing)
{
    if (m_db && m_keepGoing) sqlite3_progress_handler(m_db, kProgressSteps, &ProgressWatch::ask, this);
}

SqliteShared::ProgressWatch::~ProgressWatch()
{
    if (m_db && m_keepGoing) sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

// Called by SQLite every kProgressSteps steps of its virtual machine; an answer other than 0
// interrupts the statement. Once cancelled it stays so, and keepGoing is not asked again, so a
// later change of mind cannot revive it.
int SqliteShared::ProgressWatch::ask(void* watch)
{
    auto* self = static_cast<ProgressWatch*>(watch);
    if (!self->m_cancelled && !self->m_keepGoing()) self->m_cancelled = true;
    return self->m_cancelled ? 1 : 0;
}

// Runs one statement given as text in a transaction of its own and stores it only if it runs to
// its end. On true the message is empty; on false it says why and the database is as before.
bool SqliteShared::runUserStatement(const RootPath& file, const std::string& sql, std::string& message,
                                    const std::function<bool()>& keepGoing)
{
    Guard guard(m_mutex);
    message.clear();
    sqlite3* db = open(file);
    if (!db) {
        message = "cannot open the database";
        return false;
    }
    const TransactionForm form = deferredForm();
    if (!begin(db, form)) {
        close(db);
        message = "cannot begin a transaction";
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    int rc = prepare_one(db, sql, statement, message, 100, 5);
    if (rc == SQLITE_OK && statement) {
        // The watch lives for the stepping alone. It ends with this block, before the ROLLBACK or
        // the commit below, so a cancelled run cannot interrupt its own clean-up.
        const ProgressWatch watch(db, keepGoing);
        // Rows that the statement gives are dropped; stepping on to SQLITE_DONE is what makes it
        // complete.
        while ((rc = stepRetried(statement, 100)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) message = watch.cancelled() ? std::string("cancelled") : errorText(db);
        sqlite3_finalize(statement);
    } else if (rc == SQLITE_OK) {
        message = "no statement";
        // The prepare succeeded without giving a statement. The code is changed so that the single
        // test below sends this case to the rollback too.
        rc = SQLITE_ERROR;
    }
    if (rc != SQLITE_DONE) {
        // The result is left aside: some errors end the transaction by themselves, and there is
        // then nothing left to roll back.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        close(db);
        return false;
    }
    if (!end(db, form, message)) {
        close(db);
        return false;
    }
    // end() leaves SQLite's text for no error in the message, which the caller would read as a
    // failure.
    message.clear();
    close(db);
    return true;
}

// ============================================================================
// Reads
// ============================================================================

std::shared_ptr<Table> SqliteShared::extractData(const RootPath& file, const std::string& resultName,
                                                 const std::string& query, std::string* failure)
{
    // Returns a Table in every case, never null. Missing files, failed opens, prepares and steps
    // are told apart from an empty result only through failure, which is empty on success.
    Guard guard(m_mutex);
    auto result = std::make_shared<Table>(resultName, 0);
    const auto fail = [failure](const std::string& why) {
        if (failure) *failure = why;
    };
    fail(std::string());
    if (!fileExists(file)) {
        fail("no database file " + file.text());
        return result;
    }
    sqlite3* db = open(file);
    if (!db) {
        fail("the database " + file.text() + " could not be opened");
        return result;
    }

    sqlite3_stmt* statement = nullptr;
    std::string message;
    // 2001 pauses of 5 ms make about 10 s of patience, on top of what the busy handler waits
    // inside each attempt.
    int rc = prepare_one(db, query, statement, message, 2001, 5);
    if (busyOrLocked(rc)) {
        fail("the database is busy: " + message);
        close(db);
        return result;
    }
    if (rc != SQLITE_OK || !statement) {
        std::cout << "SqliteShared::extractData ERROR SQL = " << query << std::endl;
        std::cout << "SqliteShared::extractData ERROR file = " << file.text() << std::endl;
        const std::string why = rc == SQLITE_OK ? std::string("no statement") : message;
        VELMORA_REPORT("Cannot prepare query: " + why);
        fail(why);
        close(db);
        return result;
    }

    rc = sqlite3_step(statement);
    for (int retry = 0; busyOrLocked(rc) && retry < 1001; ++retry) {
        sqlite3_sleep(1);
        rc = sqlite3_step(statement);
    }
    // SQLITE_DONE at the first step is a query without rows and no failure. The Table then has no
    // columns either, since they are made from the first row, so callers look a column up before
    // they read from it.
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            std::cout << "SqliteShared::extractData step failed: " << errorText(db) << " SQL = " << query
                      << std::endl;
            fail(errorText(db));
        }
        sqlite3_finalize(statement);
        close(db);
        return result;
    }

    enum class Kind { Text, Double, Int64 };
    std::vector<int32_t> columnIndex;
    std::vector<Kind> kinds;
    bool first = true;
    while (rc == SQLITE_ROW) {
        const int count = sqlite3_column_count(statement);
        if (count < 1) {
            VELMORA_REPORT("columnCount < 1");
            break;
        }
        const auto row = static_cast<uint64_t>(result->addRow());
        // The values of the first row fix each column's type for the whole result: text, double,
        // or Int64 for anything else, NULL and BLOB included. SQLite converts the later rows to
        // that type, so a column that starts with 3 gives 2 for a later 2.5.
        if (first) {
            for (int c = 0; c < count; ++c) {
                const char* name = sqlite3_column_name(statement, c);
                Kind kind = Kind::Int64;
                int32_t type = ColumnType::Int64;
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_TEXT:
                    kind = Kind::Text;
                    type = ColumnType::Text;
                    break;
                case SQLITE_FLOAT:
                    kind = Kind::Double;
                    type = ColumnType::Double;
                    break;
                default:
                    break;
                }
                columnIndex.push_back(result->column_add(name ? name : "", type));
                kinds.push_back(kind);
            }
            first = false;
        }
        // Columns are read only as far as the first row defined them, so columnIndex and kinds are
        // not read past their ends.
        const int known = std::min<int>(count, static_cast<int>(kinds.size()));
        for (int c = 0; c < known; ++c) {
            const int32_t col = columnIndex[static_cast<size_t>(c)];
            switch (kinds[static_cast<size_t>(c)]) {
            case Kind::Text: {
                // NULL (or a BLOB SQLite cannot give as text) is the empty text.
                const auto* text = sqlite3_column_text(statement, c);
                // Asked after the text, so that it counts the bytes of the UTF-8 form. With the
                // length given, a text that contains NUL characters arrives whole and is not cut
                // at the first one.
                const int bytes = sqlite3_column_bytes(statement, c);
                result->putString(row, col,
                                  text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes))
                                       : std::string());
                break;
            }
            case Kind::Double:
                result->putDouble(row, col, sqlite3_column_double(statement, c));
                break;
            case Kind::Int64:
                result->putInt64(row, col, sqlite3_column_int64(statement, c));
                break;
            }
        }
        // The first step took the read lock, and the statement keeps it until it ends, so the
        // later steps need no retries.
        rc = sqlite3_step(statement);
    }
    // SQLITE_ROW here means that the loop was left by its break, which has made its own report.
    // Rows read before a failed step stay in the result, with failure set.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::cout << "SqliteShared::extractData step failed: " << errorText(db) << " SQL = " << query << std::endl;
        fail(errorText(db));
    }
    sqlite3_finalize(statement);
    close(db);
    return result;
}

std::vector<std::string> SqliteShared::tables(const RootPath& file)
{
    Guard guard(m_mutex);
    auto result = extractData(file, Hdr::Tables, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::vector<std::string> names;
    // A database without tables gives a result without columns, so the lookup fails and the empty
    // list goes back.
    const int32_t col = result->column_index("name", -1);
    if (col < 0) return names;
    for (int64_t r = 0; r < result->row_count(); ++r) names.push_back(result->getString(static_cast<uint64_t>(r), col));
    return names;
}

bool SqliteShared::tableExists(const RootPath& file, const std::string& tableName)
{
    Guard guard(m_mutex);
    if (!fileExists(file)) return false;
    return containsNoCase(tables(file), tableName);
}

std::vector<std::string> SqliteShared::columns(const RootPath& file, const std::string& tableName,
                                               const std::string& filter)
{
    // Gives the names in byte order, capitals before small letters, and not in the table's order,
    // for which there is columns_ordered. A filter keeps the names that begin with it in any case:
    // "pick" keeps "PickP".
    std::vector<std::string> names = columns_ordered(file, tableName);
    const std::string prefix = string_to_lower(filter);
    if (!prefix.empty())
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const std::string& name) {
                                       // A name shorter than the prefix compares as different as
                                       // well, so it is removed and needs no length test.
                                       return string_to_lower(name).compare(0, prefix.size(), prefix) != 0;
                                   }),
                    names.end());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SqliteShared::columns_ordered(const RootPath& file, const std::string& tableName)
{
    Guard guard(m_mutex);
    if (!fileExists(file)) {
        std::cout << "SqliteShared::columns ERROR NO FILE " << " fileName " << file.text() << " tableName " << tableName
                  << std::endl;
        return {};
    }
    if (!tableExists(file, tableName)) {
        std::cout << "SqliteShared::columns ERROR NO TABLE " << " fileName " << file.text() << " tableName "
                  << tableName << std::endl;
        return {};
    }
    const std::string query = "PRAGMA table_info(" + sql_name(tableName) + ")";
    auto result = extractData(file, tableName, query);
    // A result without rows has no columns, so this is also where a read that failed after the
    // table was found ends up.
    if (!result->column_exists("name")) {
        VELMORA_REPORT("table->column_exists(name) == false ");
        std::cout << "SqliteShared::columns np column name " << query << std::endl;
        return {};
    }
    const int32_t col = result->column_index("name", -1);
    std::vector<std::string> names;
    for (int64_t r = 0; r < result->row_count(); ++r) {
        std::string name = result->getString(static_cast<uint64_t>(r), col);
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> SqliteShared::columns_common(const RootPath& file, const std::string& first,
                                                      const std::string& second)
{
    // Held over both reads, so that no other thread using this object can change one table between
    // them. Another process still can.
    Guard guard(m_mutex);
    return string_list_common_sorted(columns(file, first), columns(file, second), std::string());
}

bool SqliteShared::columnExists(const RootPath& file, const std::string& tableName,
                                const std::string& columnName)
{
    Guard guard(m_mutex);
    if (!fileExists(file) || tableName.empty() || columnName.empty()) return false;
    return containsNoCase(columns(file, tableName), columnName);
}

int64_t SqliteShared::rowCount(const RootPath& file, const std::string& tableName)
{
    // 0 stands for a missing file and a failed read as well as for an empty table; a caller that
    // must tell them apart uses extractData with its failure text.
    Guard guard(m_mutex);
    if (!fileExists(file)) return 0;
    auto result = extractData(file, "Count", "SELECT count(*) FROM " + sql_name(tableName));
    if (result->row_count() < 1 || result->column_count() < 1) {
        std::cout << "SqliteShared::rowCount FAIL " << std::endl;
        return 0;
    }
    return result->getInt64(0, 0);
}

bool SqliteShared::rows_int64(const RootPath& file, const std::string& query, int width,
                              const std::function<void(const int64_t* values)>& row, std::string* failure)
{
    // Hands integer rows straight to the callback without building a Table. The callback runs with
    // the mutex held and the connection open, and it may already have received rows when a later
    // step fails, so its results count only when the method returns true.
    Guard guard(m_mutex);
    const auto fail = [failure](const std::string& why) {
        if (failure) *failure = why;
        return false;
    };
    fail(std::string());
    if (!fileExists(file)) return fail("no database file " + file.text());
    sqlite3* db = open(file);
    if (!db) return fail("the database " + file.text() + " could not be opened");
    sqlite3_stmt* statement = nullptr;
    std::string message;
    const int prepared = prepare_one(db, query, statement, message, m_busyRetries, 1);
    if (prepared != SQLITE_OK || !statement) {
        close(db);
        return fail(prepared == SQLITE_OK ? std::string("no statement") : message);
    }
    // The query may give more columns than width; the first ones are used. Fewer would make the
    // loop read columns that do not exist, so this is refused before the first row.
    if (width < 0 || width > sqlite3_column_count(statement)) {
        sqlite3_finalize(statement);
        close(db);
        return fail("the query gives fewer than " + std::to_string(width) + " columns");
    }
    // One array serves all rows and is overwritten by each step: the callback must copy what it
    // wants to keep. NULL arrives as 0.
    std::vector<int64_t> values(static_cast<size_t>(width));
    int rc = SQLITE_ROW;
    while ((rc = stepRetried(statement, m_busyRetries)) == SQLITE_ROW) {
        for (int c = 0; c < width; ++c) values[static_cast<size_t>(c)] = sqlite3_column_int64(statement, c);
        row(values.data());
    }
    message = rc == SQLITE_DONE ? std::string() : errorText(db);
    sqlite3_finalize(statement);
    close(db);
    // An empty message is the success; otherwise fail stores the text and returns false, which
    // makes it the result.
    return message.empty() || fail(message);
}

// ============================================================================
// Soundness
// ============================================================================

std::string SqliteShared::fault(const RootPath& file, const std::vector<TableNeed>& needs,
                                std::vector<int64_t>* rows)
{
    // Returns an empty text for a database that can be used and otherwise the first fault found.
    // With rows given, it gets one count per need in the same order, all 0 until the check has
    // reached them.
    Guard guard(m_mutex);
    if (rows) rows->assign(needs.size(), 0);
    if (!fileExists(file)) return "the database file " + file.text() + " does not exist";
    bool busy = false, journal = false;
    // The first pass opens the file for reading only, so that a check of a sound file changes
    // nothing on disk.
    std::string why = faultOnce(file, needs, rows, false, busy, journal);
    if (journal) {
        // A hot journal: the file is as a write that did not end left it,
        // and only the journal makes it whole again. Every connection that
        // may write rolls it back at its first read; so does this one.
        std::cout << "SqliteShared::fault " << file.text()
                  << " holds a write that did not end (its journal lies beside it): SQLite rolls it back" << std::endl;
        bool again = false;
        // This pass opens through open(), which is writable only where writing is declared for the
        // file. Where it is not, the journal stays and the text of the failed read is the answer.
        why = faultOnce(file, needs, rows, true, busy, again);
        // A last read-only pass confirms that the repaired file can be read without write access.
        // The flag again is not looked at, so the repair is attempted once and cannot loop.
        if (why.empty() && !busy) why = faultOnce(file, needs, rows, false, busy, again);
    }
    // Each pass resets busy, so it speaks for the last one made. A lock is no evidence against the
    // file, and the answer is therefore the same as for a sound one, with a report.
    if (busy) {
        VELMORA_REPORT("the database " + file.text() + " stays locked by another process: it is used unchecked");
        return std::string();
    }
    return why;
}

SqliteShared::FileIdentity SqliteShared::fileIdentity(const RootPath& file)
{
    FileIdentity identity;
    identity.path = file.text();
    // Looked at as SQLite looks at the file it reads: through the opener,
    // so that a link out of the data root gives no identity.
    struct stat info {};
    if (SqliteVfs::stat(file.text(), &info) != 0 || !S_ISREG(info.st_mode)) return identity;
    identity.size = static_cast<int64_t>(info.st_size);
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005. The product is taken in
    // 64 bits, as in 32 it would overflow after two seconds.
    identity.mtimeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

bool SqliteShared::quickChecked(const FileIdentity& identity)
{
    // A negative size stands for a file that could not be examined. It never counts as checked,
    // and nothing is remembered for it.
    if (identity.size < 0) return false;
    std::lock_guard<std::mutex> lock(m_checkedMutex);
    return m_checked.count(identity.key()) != 0;
}

// The set has a mutex of its own and can be used without m_mutex. Emptying it when it is full
// costs no more than one further quick_check per file.
void SqliteShared::quickChecked_note(const FileIdentity& identity)
{
    if (identity.size < 0) return;
    std::lock_guard<std::mutex> lock(m_checkedMutex);
    // A bound on the memory of a process that opens very many files.
    if (m_checked.size() >= 4096) m_checked.clear();
    m_checked.insert(identity.key());
}

// After this, fault() reads every page of a file again at its next call, even when the file has
// not changed.
void SqliteShared::quickChecks_forget()
{
    std::lock_guard<std::mutex> lock(m_checkedMutex);
    m_checked.clear();
}

// Makes one pass over the file, from the checks that read little to the ones that read all of it,
// and stops at the first fault. The connection is closed on the way out of each branch. busy and
// journal are set only by failures that say nothing final about the file, so fault() can decide
// how to go on.
std::string SqliteShared::faultOnce(const RootPath& file, const std::vector<TableNeed>& needs,
                                    std::vector<int64_t>* rows, bool writable, bool& busy, bool& journal)
{
    busy = false;
    journal = false;
    sqlite3* db = nullptr;
    if (writable) {
        db = open(file);
        if (!db) return "SQLite cannot open " + file.text();
    } else {
        // Not SQLITE_OPEN_CREATE: the file was there a moment ago, and a
        // check makes nothing.
        const int rc = SqliteVfs::open(file.text(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        if (rc != SQLITE_OK) {
            const std::string message = SqliteVfs::open_failure(db, rc);
            close(db);
            return "SQLite cannot open " + file.text() + ": " + message;
        }
        sqlite3_busy_handler(db, &SqliteShared::busy_handler, nullptr);
        connection_settings(db);
    }
    // Extended codes tell more, but they no longer equal the primary ones.
    // SQLITE_READONLY_ROLLBACK is 776, and 776 & 0xff gives 8, which is SQLITE_READONLY; the
    // lambda below masks the code for this reason.
    sqlite3_extended_result_codes(db, 1);
    // The failure of a prepare or step: a read-only connection that would
    // have to write (a hot journal) asks for a writable one; a lock held on
    // and on leaves the file unjudged.
    const auto failed = [&](int rc, const std::string& message, const std::string& what) {
        if ((rc & 0xff) == SQLITE_READONLY && !writable) journal = true;
        if (busyOrLocked(rc & 0xff)) busy = true;
        // Closed here so that a plain return of failed(...) leaves nothing open. The message is
        // passed in by value of the moment, since it cannot be read from the connection any more.
        close(db);
        return "SQLite cannot read " + file.text() + (what.empty() ? "" : " (" + what + ")") + ": " + message;
    };
    // Runs the query and gives its rows' first column as text.
    const auto query = [&](const std::string& sql, std::vector<std::string>& out, int& code, std::string& message) {
        out.clear();
        sqlite3_stmt* statement = nullptr;
        code = prepare_one(db, sql, statement, message, m_busyRetries, 1);
        // False with code SQLITE_OK means that the text held no statement; false with another code
        // is a real failure. Both leave a message.
        if (code != SQLITE_OK || !statement) {
            if (code == SQLITE_OK) message = "no statement";
            return false;
        }
        int rc = SQLITE_ROW;
        while ((rc = stepRetried(statement, m_busyRetries)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        code = rc == SQLITE_DONE ? SQLITE_OK : rc;
        message = code == SQLITE_OK ? std::string() : errorText(db);
        sqlite3_finalize(statement);
        return code == SQLITE_OK;
    };
    std::vector<std::string> out;
    int code = SQLITE_OK;
    std::string message;
    // At every open the checks that read little: the pages the header
    // counts against the file's size, and the schema.
    if (!query("PRAGMA page_count", out, code, message) || out.empty())
        return failed(code, message.empty() ? std::string("no page count") : message, "its header");
    const int64_t pages = std::strtoll(out.front().c_str(), nullptr, 10);
    if (!query("PRAGMA page_size", out, code, message) || out.empty())
        return failed(code, message.empty() ? std::string("no page size") : message, "its header");
    const int64_t pageSize = std::strtoll(out.front().c_str(), nullptr, 10);
    // Taken before the long check. If another process writes the file meanwhile, its new state has
    // a different identity and is checked at the next call.
    const FileIdentity identity = fileIdentity(file);
    // Ten pages of 4096 bytes need 40960 bytes; a file of 36864 has lost its end. A file that is
    // longer than its pages passes, and so does one whose size could not be read.
    if (identity.size >= 0 && pages * pageSize > identity.size) {
        close(db);
        return "SQLite finds " + file.text() + " damaged: its header counts " + std::to_string(pages) + " pages of " +
               std::to_string(pageSize) + " bytes, the file holds " + std::to_string(identity.size) + " bytes";
    }
    // What remains besides tables and indexes are triggers and views. quote() keeps an odd name
    // readable in the message, which then reads for instance: a trigger 'name'.
    if (!query("SELECT type || ' ' || quote(name) FROM sqlite_master WHERE type NOT IN ('table', 'index')", out, code,
               message))
        return failed(code, message, "its schema");
    if (!out.empty()) {
        close(db);
        return file.text() + " holds a " + out.front() + ", which this program does not make: it is not used";
    }
    // Every page of every table and index read and checked (the index
    // contents against their tables aside), once for each state of the
    // file: its size, time and inode.
    if (!quickChecked(identity)) {
        if (!query("PRAGMA quick_check", out, code, message)) return failed(code, message, std::string());
        // SQLite heads its list with the database's name, on a line of its
        // own in the first fault's text: the fault is what follows it.
        if (!out.empty() && out.front().rfind("*** in database ", 0) == 0) {
            // Cuts the heading up to and including its line break, so that the message starts with
            // the fault itself. A heading without a line break is removed whole, and the next row
            // takes its place.
            const size_t end = out.front().find('\n');
            out.front().erase(0, end == std::string::npos ? out.front().size() : end + 1);
            if (out.front().empty()) out.erase(out.begin());
        }
        // A sound file answers with the single row ok. No row at all is taken for a fault as well.
        if (out.empty() || out.front() != "ok") {
            close(db);
            return "SQLite finds " + file.text() + " damaged: " + (out.empty() ? std::string("no answer") : out.front());
        }
        // Noted only after a good answer, so a damaged file is read in full again each time and
        // its fault is found anew.
        quickChecked_note(identity);
    }
    if (!query("SELECT name FROM sqlite_master WHERE type = 'table'", out, code, message))
        return failed(code, message, "its list of tables");
    const std::vector<std::string> tables = out;
    for (size_t i = 0; i < needs.size(); ++i) {
        const TableNeed& need = needs[i];
        // Finds the table in any case and goes on with the spelling that the file uses, both for
        // its columns and for its count.
        const auto found = std::find_if(tables.begin(), tables.end(),
                                        [&](const std::string& t) { return string_equal_nocase(t, need.table); });
        if (found == tables.end()) {
            close(db);
            return file.text() + " holds no table " + name_printable(need.table);
        }
        // The table's name is bound: pragma_table_info takes it as a value.
        sqlite3_stmt* info = nullptr;
        code = prepare_one(db, "SELECT name FROM pragma_table_info(?1)", info, message, m_busyRetries, 1);
        if (code != SQLITE_OK || !info) return failed(code, message, "the columns of " + need.table);
        // The statement is stepped after this; the copy frees the binding from the life of the
        // string.
        sqlite3_bind_text(info, 1, found->data(), static_cast<int>(found->size()), SQLITE_TRANSIENT);
        std::vector<std::string> columns;
        int rc = SQLITE_ROW;
        while ((rc = stepRetried(info, m_busyRetries)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(info, 0);
            columns.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(info);
        if (rc != SQLITE_DONE) return failed(rc, errorText(db), "the columns of " + need.table);
        for (const std::string& column : need.columns)
            if (!containsNoCase(columns, column)) {
                close(db);
                return "the table " + name_printable(*found) + " of " + file.text() + " has no column " +
                       name_printable(column);
            }
        if (!rows) continue;
        // The count comes last because it walks through the whole table, and only callers that
        // pass rows pay for it.
        if (!query("SELECT count(*) FROM " + sql_name(*found), out, code, message) || out.empty())
            return failed(code, message.empty() ? std::string("no count") : message, "the rows of " + need.table);
        (*rows)[i] = std::strtoll(out.front().c_str(), nullptr, 10);
    }
    close(db);
    return std::string();
}

// ============================================================================
// Tables from in-memory tables
// ============================================================================

bool SqliteShared::createTable(const RootPath& file, const std::shared_ptr<Table>& table, bool includeKilled)
{
    Guard guard(m_mutex);
    if (!table) {
        VELMORA_REPORT("SqliteShared::createTable, table.get() == nullptr ");
        return false;
    }
    if (tableExists(file, table->m_name)) return appendTable(file, table, true);
    // The table is created in one transaction and filled in another, so a failed append leaves the
    // new table behind without rows. Where the two must stand or fall together, replaceTable does
    // both in one.
    if (!runStatement(file, create_table_sql(*table, true))) {
        VELMORA_REPORT("SqliteShared::createTable failed ");
        return false;
    }
    return appendTable(file, table, includeKilled);
}

bool SqliteShared::replaceTable(const RootPath& file, const std::shared_ptr<Table>& table, bool includeKilled)
{
    Guard guard(m_mutex);
    if (!table) {
        VELMORA_REPORT("SqliteShared::replaceTable, table.get() == nullptr ");
        return false;
    }
    // Handed to runRows as its first text, so the drop, the creation and all insertions share one
    // transaction. A reader in another process sees the old table or the complete new one.
    const std::string first = "DROP TABLE IF EXISTS " + sql_name(table->m_name) + "; " + create_table_sql(*table, true);
    const std::string sql = insert_sql(*table);
    const TableRows rows(*table);
    const auto bind = [&](sqlite3_stmt* statement, int64_t r) {
        return rows.bind(statement, static_cast<uint64_t>(r), includeKilled);
    };
    const auto onFailure = [&](int64_t r, const std::string& message) {
        VELMORA_REPORT("SqliteShared::replaceTable " + table->m_name + " in " + file.text() + " kept: " +
                       (r < 0 ? first : sql + " (row " + std::to_string(r) + ")") + " error = " + message);
    };
    return runRows(file, immediateForm("SqliteShared::replaceTable busy error fileName " + file.text(), 10), sql,
                   table->row_count(), bind, onFailure, first);
}

bool SqliteShared::appendTable(const RootPath& file, const std::shared_ptr<Table>& table, bool includeKilled)
{
    Guard guard(m_mutex);
    if (!table) {
        VELMORA_REPORT("SqliteShared::appendTable, table.get() == nullptr ");
        return false;
    }
    if (!tableExists(file, table->m_name)) {
        VELMORA_REPORT("SqliteShared::appendTable, no table " + table->m_name + " in " + file.text());
        return false;
    }
    const int32_t columnCount = table->column_count();
    const std::vector<std::string> existing = columns(file, table->m_name);
    // Columns that the database lacks are added first, each in a transaction of its own. They stay
    // even when the insertion of the rows fails afterwards.
    for (int32_t c = 0; c < columnCount; ++c)
        if (!containsNoCase(existing, table->column_name(c)) &&
            !addColumn(file, table->m_name, table->column_name(c), table->column_type(c)))
            return false;

    // The statement names its columns, so their order in the database does not matter, and
    // database columns that the table lacks take their defaults.
    const std::string sql = insert_sql(*table);
    const TableRows rows(*table);
    Table& t = *table;
    const auto bind = [&](sqlite3_stmt* statement, int64_t r) {
        return rows.bind(statement, static_cast<uint64_t>(r), includeKilled);
    };
    const auto onFailure = [&](int64_t r, const std::string& message) {
        if (r >= 0) {
            const auto row = static_cast<uint64_t>(r);
            std::cout << "SqliteShared::appendTable ====================================================" << std::endl;
            std::cout << "SqliteShared::appendTable Error " << r << "  " << sql << std::endl;
            for (int32_t c = 0; c < columnCount; ++c)
                std::cout << "SqliteShared::appendTable " << t.column_name(c) << "  " << t.getString(row, c)
                          << std::endl;
        }
        VELMORA_REPORT("Failed to execute query " + sql + " error = " + message);
    };
    return runRows(file, immediateForm("SqliteShared::appendTable busy error fileName " + file.text(), 10), sql,
                   table->row_count(), bind, onFailure);
}

// ============================================================================
// Statement texts from in-memory tables
// ============================================================================

const char* SqliteShared::added_column_declaration(int32_t typeCode)
{
    // The end of an ALTER TABLE ... ADD, its semicolon included, so nothing can follow it. Rows
    // that are already in the table take the default at once; in a text column they have NULL,
    // which extractData gives as the empty text.
    switch (typeCode) {
    case ColumnType::Int32:
    case ColumnType::Int16:
    case ColumnType::Int64:
        return " INTEGER DEFAULT -999999;";
    case ColumnType::Text:
        return " TEXT;";
    default:
        return " REAL DEFAULT -999999;";
    }
}

// Builds the statement from the table's columns. With the key wanted and a table T of ID, an
// integer, and X, a double, it gives CREATE TABLE T(ID INTEGER PRIMARY KEY ASC, X Real); and the
// id comes first wherever it stands in the table. Such a key admits each id once, so a repeated id
// makes the insertion fail.
std::string SqliteShared::create_table_sql(const Table& table, bool primaryKey)
{
    const std::string idName = table.id_column_name();
    const bool idFirst = primaryKey && table.column_exists(idName);
    std::string sql = "CREATE TABLE " + sql_name(table.m_name) + "(";
    bool written = false;
    if (idFirst) {
        sql += sql_name(idName) + " INTEGER PRIMARY KEY ASC";
        written = true;
    }
    for (int32_t c = 0; c < table.column_count(); ++c) {
        const std::string name = table.column_name(c);
        // The id column has been written ahead of the loop; a second mention, in whatever case,
        // would be a duplicate column.
        if (primaryKey && string_equal_nocase(name, idName)) continue;
        if (written) sql += ", ";
        sql += sql_name(name);
        switch (table.column_type(c)) {
        case ColumnType::Float:
        case ColumnType::Double:
            sql += " Real";
            break;
        case ColumnType::Text:
            sql += " TEXT";
            break;
        default:
            sql += " INTEGER";
            break;
        }
        written = true;
    }
    return sql + ");";
}

// For the columns ID and X of a table T this gives INSERT INTO T (ID,X) VALUES (?,?); with the
// parameters in column order. TableRows::bind counts on that order, so the two must be changed
// together.
std::string SqliteShared::insert_sql(const Table& table)
{
    const int32_t columnCount = table.column_count();
    std::string sql = "INSERT INTO " + sql_name(table.m_name) + " (";
    for (int32_t c = 0; c < columnCount; ++c) sql += (c ? "," : "") + sql_name(table.column_name(c));
    sql += ") VALUES (";
    for (int32_t c = 0; c < columnCount; ++c) sql += c ? ",?" : "?";
    return sql + ");";
}

// Looks the columns up once, so that binding a cell needs no search by name or index. m_cells and
// m_types run in parallel; m_killed stays unset when the table has no such column, and then no row
// is passed over.
SqliteShared::TableRows::TableRows(const Table& table)
{
    // Cells are read through the columns: the rows lie within the table.
    for (int32_t c = 0; c < table.column_count(); ++c) {
        m_cells.push_back(table.column_at(c));
        m_types.push_back(table.column_type(c));
    }
    const int32_t killed = table.column_index(Hdr::Killed, -9999);
    if (killed >= 0) m_killed = m_cells[static_cast<size_t>(killed)];
}

// Returns false without touching the statement when the row is killed and such rows are not
// wanted, which runRows takes as the sign to go on to the next one.
bool SqliteShared::TableRows::bind(sqlite3_stmt* statement, uint64_t row, bool includeKilled) const
{
    if (!includeKilled && m_killed && m_killed->getInt32(row) != 0) return false;
    for (size_t c = 0; c < m_cells.size(); ++c) {
        // SQLite counts parameters from 1, the vectors from 0.
        const int p = static_cast<int>(c) + 1;
        const IColumn& cell = *m_cells[c];
        switch (m_types[c]) {
        case ColumnType::Int32:
        case ColumnType::Int64:
            sqlite3_bind_int64(statement, p, cell.getInt64(row));
            break;
        case ColumnType::Float:
            // Stored as its short decimal, a value of 0.1f is found by a query for 0.1, which the
            // widened float would miss.
            sqlite3_bind_double(statement, p, floatAsDecimal(cell.getFloat(row)));
            break;
        case ColumnType::Text: {
            const std::string text = cell.getString(row);
            sqlite3_bind_text(statement, p, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            // Other types, Int16 among them, travel as doubles. In a column declared INTEGER
            // SQLite turns 5.0 back into the integer 5, since nothing is lost by it.
            sqlite3_bind_double(statement, p, cell.getDouble(row));
            break;
        }
    }
    return true;
}

// ============================================================================
// Columns and indexes
// ============================================================================

bool SqliteShared::addColumn(const RootPath& file, const std::string& tableName, const std::string& columnName,
                             int32_t typeCode)
{
    Guard guard(m_mutex);
    if (!fileExists(file)) return false;
    if (columnName.empty() || tableName.empty()) {
        VELMORA_REPORT("columnName.length() < 1 || tableName.length() << 1");
        std::cout << "ERROR SqliteShared::addColumn tableName " << tableName << std::endl;
        std::cout << "ERROR SqliteShared::addColumn columnName " << columnName << std::endl;
        return false;
    }
    // An existing column is a success whatever its declared type, so the call can be repeated.
    if (columnExists(file, tableName, columnName)) return true;
    const std::string sql = "ALTER TABLE " + sql_name(tableName) + " ADD " + sql_name(columnName) +
                            added_column_declaration(typeCode);
    if (!runStatement(file, sql)) {
        VELMORA_REPORT("SqliteShared::addColumn failed ");
        std::cout << sql << std::endl;
        return false;
    }
    return true;
}

void SqliteShared::addColumn_double(const RootPath& file, const std::string& tableName,
                                    const std::string& columnName, double defaultValue)
{
    Guard guard(m_mutex);
    if (!fileExists(file) || columnExists(file, tableName, columnName)) return;
    // 17 significant digits are enough for any finite double to read back unchanged: 0.1 is
    // written as 0.10000000000000001.
    runStatement(file, "ALTER TABLE " + sql_name(tableName) + " ADD " + sql_name(columnName) +
                               " REAL DEFAULT " + format_c("%.17g", defaultValue));
}

void SqliteShared::addColumn_int(const RootPath& file, const std::string& tableName,
                                 const std::string& columnName, int64_t defaultValue)
{
    Guard guard(m_mutex);
    if (!fileExists(file) || columnExists(file, tableName, columnName)) return;
    runStatement(file, "ALTER TABLE " + sql_name(tableName) + " ADD " + sql_name(columnName) +
                               " INTEGER DEFAULT " + std::to_string(defaultValue));
}

bool SqliteShared::createIndex(const RootPath& file, const std::string& tableName,
                               const std::string& columnName)
{
    Guard guard(m_mutex);
    // For the column Counter of Trace the index is named IDX_Trace_Counter. There is no IF NOT
    // EXISTS: a second call for the same column fails, is reported and returns false.
    return runStatement(file, "CREATE INDEX " + sql_name("IDX_" + tableName + "_" + columnName) + " ON " +
                               sql_name(tableName) + "(" + sql_name(columnName) + ");");
}

bool SqliteShared::updateColumn(const RootPath& file, const std::shared_ptr<Table>& table,
                                const std::string& databaseTable, const std::string& valueColumn,
                                const std::string& idColumn)
{
    Guard guard(m_mutex);
    if (!table || !table->column_exists(valueColumn) || !table->column_exists(idColumn)) return false;
    if (!columnExists(file, databaseTable, idColumn)) return false;
    // A missing column is added and committed here, ahead of the values, so it stays when the
    // update fails. writeColumn does both in one transaction.
    if (!columnExists(file, databaseTable, valueColumn) && !addColumn(file, databaseTable, valueColumn, 6))
        return false;

    return updateRows(file, table, databaseTable, valueColumn, idColumn, std::string());
}

bool SqliteShared::writeColumn(const RootPath& file, const std::shared_ptr<Table>& table,
                               const std::string& databaseTable, const std::string& valueColumn,
                               const std::string& idColumn, double addedDefault)
{
    Guard guard(m_mutex);
    if (!table || !table->column_exists(valueColumn) || !table->column_exists(idColumn)) {
        VELMORA_REPORT("SqliteShared::writeColumn, the table lacks " + valueColumn + " or " + idColumn);
        return false;
    }
    if (!columnExists(file, databaseTable, idColumn)) {
        VELMORA_REPORT("SqliteShared::writeColumn, no column " + idColumn + " in " + databaseTable);
        return false;
    }
    // Left empty when the column exists. Otherwise it travels as the first text of the
    // transaction, so the new column and its values are stored together or not at all. Database
    // rows whose id the table does not hold keep addedDefault.
    std::string add;
    if (!columnExists(file, databaseTable, valueColumn))
        add = "ALTER TABLE " + sql_name(databaseTable) + " ADD " + sql_name(valueColumn) + " REAL DEFAULT " +
              format_c("%.17g", addedDefault);
    return updateRows(file, table, databaseTable, valueColumn, idColumn, add);
}

// The callers hold the mutex and have made sure that both columns exist in the table; the indexes
// looked up here are used without a further test.
bool SqliteShared::updateRows(const RootPath& file, const std::shared_ptr<Table>& table,
                              const std::string& databaseTable, const std::string& valueColumn,
                              const std::string& idColumn, const std::string& first)
{
    const int32_t valueCol = table->column_index(valueColumn, -1);
    const int32_t idCol = table->column_index(idColumn, -1);
    const std::string sql = "UPDATE " + sql_name(databaseTable) + " SET " + sql_name(valueColumn) + " = ? WHERE " +
                            sql_name(idColumn) + " = ?";
    Table& t = *table;
    return runRows(
        file, deferredForm(), sql, t.row_count(),
        [&](sqlite3_stmt* statement, int64_t r) {
            // The parameters follow the order of the question marks: first the value, then the id
            // of the row it belongs to.
            sqlite3_bind_double(statement, 1, t.getDouble(static_cast<uint64_t>(r), valueCol));
            sqlite3_bind_int64(statement, 2, t.getInt64(static_cast<uint64_t>(r), idCol));
            return true;
        },
        [&](int64_t row, const std::string& message) {
            VELMORA_REPORT("Failed to execute query " + (row < 0 && !first.empty() ? first : sql) + " error = " +
                           message);
        },
        first);
}

// ============================================================================
// Trace column updates
// ============================================================================

bool SqliteShared::updateTraceFromGather(const RootPath& file, const std::shared_ptr<Gather>& gather,
                                         const std::string& column, int32_t connectionID)
{
    Guard guard(m_mutex);
    // The name and the three lists are members that runUpdate reads, so filling them and running
    // the update must happen under one hold of the mutex. They are emptied first, since an earlier
    // call leaves its values there.
    m_updateColumn = column;
    m_updateInt64.clear();
    m_updateDouble.clear();
    m_updateCounter.clear();
    if (!gather) return false;
    const auto& dictionary = *gather->m_dictionary;
    if (!dictionary.exists(Hdr::Trace, column) || !dictionary.exists(Hdr::Trace, Hdr::Counter) ||
        !dictionary.exists(Hdr::Trace, Hdr::ConnectionID))
        return false;
    const int32_t count = gather->traceCount();
    if (count < 1) return false;

    int32_t valueType;
    {
        // The dictionary belongs to the gather and may be changed by the call below, so the
        // gather's own mutex is held for it and released before the database work.
        std::lock_guard<std::recursive_mutex> gatherGuard(gather->m_mutex);
        valueType = gather->m_dictionary->addEntryType(Hdr::Trace, column, 6);
    }
    // Decides which of the two value lists is bound. Both are filled, so an integer column can be
    // written from 64-bit values without passing through a double, which is exact only up to 2^53.
    const bool asDoubles = valueType == 4 || valueType == 5 || valueType == 6;
    const int32_t valueSlot = dictionary.index(Hdr::Trace, column);
    const int32_t counterSlot = dictionary.index(Hdr::Trace, Hdr::Counter);
    const int32_t connectionSlot = dictionary.index(Hdr::Trace, Hdr::ConnectionID);

    std::vector<std::shared_ptr<Trace>> written;
    for (int32_t i = 0; i < count; ++i) {
        auto trace = gather->getTrace(i, false);
        // Only traces changed since the last save and belonging to this connection are written;
        // the others keep their flag and their stored value.
        if (!trace->getFlag(Hdr::PickModified, false)) continue;
        if (trace->getHeaderInt(connectionSlot) != connectionID) continue;
        m_updateInt64.push_back(trace->getHeaderInt64(valueSlot));
        m_updateDouble.push_back(trace->getHeader(valueSlot));
        m_updateCounter.push_back(trace->getHeaderInt64(counterSlot));
        written.push_back(std::move(trace));
    }
    // The flags go only once the values are stored, so a write that failed
    // is made again with the next save.
    if (!runUpdate(file, asDoubles)) return false;
    for (const auto& trace : written) trace->setFlag(Hdr::PickModified, false);
    return true;
}

bool SqliteShared::updateTraceFromPicks(const RootPath& file,
                                        const std::shared_ptr<StreamBatchPickData_File>& picks)
{
    Guard guard(m_mutex);
    if (!picks) return false;
    if (!columnExists(file, Hdr::Trace, picks->PickName) || !columnExists(file, Hdr::Trace, Hdr::Counter))
        return false;
    m_updateColumn = picks->PickName;
    m_updateInt64.clear();
    m_updateDouble.clear();
    m_updateCounter.clear();
    for (const auto& [counter, value] : picks->m_arrivals) {
        // Kept in step with the doubles although the doubles are what is bound here: runUpdate
        // refuses lists of different lengths.
        m_updateInt64.push_back(static_cast<int64_t>(value));
        m_updateDouble.push_back(value);
        m_updateCounter.push_back(counter);
    }
    if (!runUpdate(file, true)) return false;
    // Emptied only after the commit, so picks whose write failed are still there for another
    // attempt.
    picks->clear();
    return true;
}

bool SqliteShared::updateTraceFromTable(const RootPath& file, const std::shared_ptr<Table>& table,
                                        const std::string& column, int32_t connectionID)
{
    Guard guard(m_mutex);
    m_updateColumn = column;
    m_updateInt64.clear();
    m_updateDouble.clear();
    m_updateCounter.clear();
    if (!table || !table->column_exists(column) || !table->column_exists(Hdr::Counter)) return false;
    const bool hasConnection = table->column_exists(Hdr::ConnectionID);
    // A negative connectionID means all rows. Otherwise the rows have to be told apart, which a
    // table without the column cannot do.
    if (connectionID >= 0 && !hasConnection) return false;
    const int32_t valueCol = table->column_index(column, -1);
    const int32_t counterCol = table->column_index(Hdr::Counter, -1);
    const int32_t connectionCol = table->column_index(Hdr::ConnectionID, -1);
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (connectionID >= 0 && table->getInt64(row, connectionCol) != connectionID) continue;
        // Read in the column's own precision: a double column is not rounded
        // to single precision on its way into the database.
        const double value = table->getDouble(row, valueCol);
        m_updateInt64.push_back(static_cast<int64_t>(value));
        m_updateDouble.push_back(value);
        m_updateCounter.push_back(table->getInt64(row, counterCol));
    }
    return runUpdate(file, true);
}

bool SqliteShared::runUpdate(const RootPath& file, bool asDoubles)
{
    Guard guard(m_mutex);
    // With nothing to write the file is not even opened, and the call counts as done.
    if (m_updateCounter.empty()) return true;
    if (m_updateInt64.size() != m_updateCounter.size() || m_updateDouble.size() != m_updateCounter.size()) {
        VELMORA_REPORT("SqliteShared::runUpdate lists of different lengths");
        return false;
    }
    const std::string sql = "UPDATE Trace SET " + sql_name(m_updateColumn) + "=? WHERE Counter=?";
    // Each update must change exactly one row. A Counter that no trace has changes 0, and one that
    // two traces share changes 2; either ends the transaction and undoes all values written before
    // it.
    return runRows(
        file, immediateForm("SqliteShared::runUpdate fileName " + file.text(), 1), sql,
        static_cast<int64_t>(m_updateCounter.size()),
        [&](sqlite3_stmt* statement, int64_t r) {
            const auto i = static_cast<size_t>(r);
            if (asDoubles)
                sqlite3_bind_double(statement, 1, m_updateDouble[i]);
            else
                sqlite3_bind_int64(statement, 1, m_updateInt64[i]);
            sqlite3_bind_int64(statement, 2, m_updateCounter[i]);
            return true;
        },
        [&](int64_t r, const std::string& message) {
            VELMORA_REPORT(r < 0 ? "the update of " + m_updateColumn + " in " + file.text() +
                                       " could not be prepared: " + message
                                 : "the update of " + m_updateColumn + " in " + file.text() + " for the trace of Counter " +
                                       std::to_string(m_updateCounter[static_cast<size_t>(r)]) + " failed (" +
                                       message + "); nothing of it is stored");
        },
        std::string(), true);
}

// ============================================================================
// BLOB tables
// ============================================================================

int64_t SqliteShared::gather_table_append(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Buffer>& buffer,
                                          const std::string& idTable)
{
    if (!gather || !buffer) return 0;
    return Gather::prestack_gather_write(gather, buffer, idTable);
}

bool SqliteShared::buffer_table_create(const RootPath& file, const std::string& tableName, BlobKey key)
{
    Guard guard(m_mutex);
    // An existing table is accepted by its name alone; its columns are not compared with the
    // layout asked for.
    if (tableExists(file, tableName)) return true;
    if (runStatement(file, "CREATE TABLE " + sql_name(tableName) + blobLayout(key))) return true;
    VELMORA_REPORT("SqliteShared::buffer_table_create failed ");
    return false;
}

// Reads the first row's BLOB on a connection of its own; further rows are ignored. The result is a
// buffer in every case, and found is true only when a row came. bind may be empty for a query
// without parameters. The caller holds the mutex.
std::shared_ptr<Buffer> SqliteShared::readOne(const RootPath& file, const std::string& sql,
                                              const std::function<void(sqlite3_stmt*)>& bind, bool& found)
{
    found = false;
    auto result = emptyBuffer();
    sqlite3* db = open(file);
    if (!db) return result;
    sqlite3_stmt* statement = prepareRead(db, sql);
    if (!statement) {
        close(db);
        return result;
    }
    if (bind) bind(statement);
    const int rc = stepRead(statement);
    if (rc == SQLITE_ROW) {
        result = columnBuffer(statement);
        found = true;
    } else if (rc != SQLITE_DONE) {
        std::cout << "SqliteShared::buffer_common_read step failed: " << errorText(db) << " " << sql << std::endl;
    }
    sqlite3_finalize(statement);
    close(db);
    return result;
}

void SqliteShared::readAll(const RootPath& file, const std::string& sql,
                           const std::function<void(sqlite3_stmt*)>& bind,
                           std::vector<std::shared_ptr<Buffer>>& buffers)
{
    buffers.clear();
    sqlite3* db = open(file);
    if (!db) return;
    sqlite3_stmt* statement = prepareRead(db, sql);
    if (!statement) {
        close(db);
        return;
    }
    if (bind) bind(statement);
    int rc = stepRead(statement);
    // Rows read before a failed step remain in the list; the failure is printed and not returned.
    while (rc == SQLITE_ROW) {
        buffers.push_back(columnBuffer(statement));
        rc = sqlite3_step(statement);
    }
    if (rc != SQLITE_DONE)
        std::cout << "SqliteShared::buffer_common_read step failed: " << errorText(db) << " " << sql << std::endl;
    sqlite3_finalize(statement);
    close(db);
}

std::shared_ptr<Buffer> SqliteShared::buffer_common_read(const RootPath& file, const std::string& query,
                                                         bool& found)
{
    Guard guard(m_mutex);
    return readOne(file, query, nullptr, found);
}

void SqliteShared::buffer_common_read(const RootPath& file, const std::string& query,
                                      std::vector<std::shared_ptr<Buffer>>& buffers)
{
    Guard guard(m_mutex);
    readAll(file, query, nullptr, buffers);
}

std::shared_ptr<Buffer> SqliteShared::buffer_id_read(const RootPath& file, const std::string& tableName,
                                                     int64_t id, bool& found)
{
    Guard guard(m_mutex);
    found = false;
    if (!tableExists(file, tableName)) {
        // Once per file and table: a loop over many IDs of a table that cannot
        // be made would otherwise report (and fail to make it) on every read.
        if (m_creatingReported.insert({file.text(), tableName}).second) {
            VELMORA_REPORT("Creating table " + tableName);
            buffer_table_create(file, tableName, BlobKey::ID);
        }
        return emptyBuffer();
    }
    // The id is bound and not written into the text. Only the table's name has to pass through
    // sql_name.
    return readOne(
        file, "SELECT Data FROM " + sql_name(tableName) + " WHERE ID = ?;",
        [id](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 1, id); }, found);
}

std::shared_ptr<Buffer> SqliteShared::buffer_label_read(const RootPath& file, const std::string& tableName,
                                                        const std::string& label, bool& found)
{
    Guard guard(m_mutex);
    found = false;
    if (!tableExists(file, tableName)) {
        buffer_table_create(file, tableName, BlobKey::Label);
        return emptyBuffer();
    }
    return readOne(
        file, "SELECT Data FROM " + sql_name(tableName) + kLabelMatch,
        [&label](sqlite3_stmt* statement) { bindLabelPattern(statement, label); }, found);
}

std::shared_ptr<Buffer> SqliteShared::buffer_twoint_read_one(const RootPath& file,
                                                             const std::string& tableName, int64_t id1, int64_t id2,
                                                             bool& found)
{
    Guard guard(m_mutex);
    found = false;
    if (!tableExists(file, tableName)) {
        buffer_table_create(file, tableName, BlobKey::IDPair);
        return emptyBuffer();
    }
    // A pair can have several rows after buffer_twoint_append. One of them is returned, with no
    // order asked for; buffer_twoint_read gives them all.
    return readOne(
        file, "SELECT Data FROM " + sql_name(tableName) + " WHERE ID1 = ? AND ID2 = ?;",
        [id1, id2](sqlite3_stmt* statement) {
            sqlite3_bind_int64(statement, 1, id1);
            sqlite3_bind_int64(statement, 2, id2);
        },
        found);
}

void SqliteShared::buffer_twoint_read(const RootPath& file, const std::string& tableName, int64_t id1Low,
                                      int64_t id1High, int64_t id2Low, int64_t id2High,
                                      std::vector<std::shared_ptr<Buffer>>& buffers, bool print)
{
    Guard guard(m_mutex);
    buffers.clear();
    if (!tableExists(file, tableName)) {
        buffer_table_create(file, tableName, BlobKey::IDPair);
        return;
    }
    const std::string table = sql_name(tableName);
    if (print)
        std::cout << "SqliteShared::buffer_twoint_read "
                  << "SELECT Data FROM " << table << " WHERE ID1 >= " << id1Low << " AND ID1 <= " << id1High
                  << " AND ID2 >= " << id2Low << " AND ID2 <= " << id2High << " ORDER BY ID1 ASC, ID2 ASC;"
                  << std::endl;
    // Both ends of each range belong to it. For ID1 from 1 to 2 and ID2 from 5 to 6 the order is
    // (1,5), (1,6), (2,5), (2,6). A low end above its high end matches nothing.
    readAll(
        file,
        "SELECT Data FROM " + table +
            " WHERE ID1 >= ? AND ID1 <= ? AND ID2 >= ? AND ID2 <= ? ORDER BY ID1 ASC, ID2 ASC;",
        [=](sqlite3_stmt* statement) {
            sqlite3_bind_int64(statement, 1, id1Low);
            sqlite3_bind_int64(statement, 2, id1High);
            sqlite3_bind_int64(statement, 3, id2Low);
            sqlite3_bind_int64(statement, 4, id2High);
        },
        buffers);
}

// Gives a connection on which the write lock is already held. The caller must commit through
// finishWrite or endAndClose, or call close() to drop the work; leaving it open would block other
// writers.
sqlite3* SqliteShared::openForWrite(const RootPath& file)
{
    sqlite3* db = open(file);
    if (!db) return nullptr;
    if (!begin(db, blobForm(file))) {
        close(db);
        return nullptr;
    }
    return db;
}

// Takes over both the statement and the connection: whatever happens, the first is finalized and
// the second closed, and neither may be used afterwards.
bool SqliteShared::finishWrite(sqlite3* db, sqlite3_stmt* statement)
{
    const int rc = stepRetried(statement, m_busyRetries);
    // Read right after the step, because finalizing and closing would lose it. If the step
    // succeeded but the commit fails, end() replaces it with its own text.
    std::string message = errorText(db);
    sqlite3_finalize(statement);
    // end() uses only the closing statement of the form, so an empty path is enough here.
    if (rc == SQLITE_DONE && end(db, blobForm(RootPath()), message)) {
        close(db);
        return true;
    }
    close(db);
    VELMORA_REPORT("Failed sqlite3_finalize = " + message);
    return false;
}

// Commits and closes, in that order, and closes after a failed commit too, which rolls back. The
// message is copied out before the connection goes, so the report can come last.
bool SqliteShared::endAndClose(sqlite3* db, const TransactionForm& form, const std::string& failure)
{
    std::string message;
    if (!end(db, form, message)) {
        close(db);
        VELMORA_REPORT(failure + message);
        return false;
    }
    close(db);
    return true;
}

// Must come before openForBlobs and the write loops, which dereference the pointers without a
// test. An empty list passes.
bool SqliteShared::buffersPresent(const std::vector<std::shared_ptr<Buffer>>& buffers)
{
    for (const auto& buffer : buffers)
        if (!buffer) {
            VELMORA_REPORT("empty buffer");
            return false;
        }
    return true;
}

sqlite3* SqliteShared::openForBlobs(const RootPath& file, const std::vector<std::shared_ptr<Buffer>>& buffers)
{
    sqlite3* db = openForWrite(file);
    if (!db) return nullptr;
    // All sizes are checked before the first row is written, so one unsuitable buffer costs no
    // half-done work. The check needs the open connection, since the size limit belongs to it.
    for (const auto& buffer : buffers)
        if (!blobStorable(db, *buffer)) {
            close(db);
            return nullptr;
        }
    return db;
}

// On failure the connection is closed here, and the caller must not use or close it again; on
// success both stay with the caller.
sqlite3_stmt* SqliteShared::prepareInsert(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) == SQLITE_OK && insert) return insert;
    const std::string message = errorText(db);
    sqlite3_finalize(insert);
    close(db);
    VELMORA_REPORT("Cannot prepare statement: " + message);
    return nullptr;
}

// The cursor marks the end of the data, and only the bytes before it are stored. They must fit
// into one SQLite value and must lie within the buffer's memory, or the binding would read past
// its end.
bool SqliteShared::blobStorable(sqlite3* db, const Buffer& buffer)
{
    const uint64_t bytes = buffer.position();
    // The -1 asks for the limit without changing it.
    const auto limit = static_cast<uint64_t>(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1));
    if (bytes > limit) {
        VELMORA_REPORT(format_c("Buffer of %llu bytes is larger than the database's limit of %llu bytes; not stored",
                                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(limit)));
        return false;
    }
    if (bytes > buffer.length()) {
        VELMORA_REPORT(format_c("Buffer cursor %llu lies beyond its %llu bytes; not stored",
                                static_cast<unsigned long long>(bytes),
                                static_cast<unsigned long long>(buffer.length())));
        return false;
    }
    return true;
}

// SQLITE_STATIC spares a copy of what may be a large block, so the buffer must neither change nor
// end until the statement has been stepped.
void SqliteShared::bindBlob(sqlite3_stmt* statement, int parameter, const Buffer& buffer)
{
    // A buffer whose cursor is at 0 is an empty BLOB, not NULL.
    if (buffer.position() == 0)
        sqlite3_bind_zeroblob(statement, parameter, 0);
    else
        sqlite3_bind_blob64(statement, parameter, buffer.data(), buffer.position(), SQLITE_STATIC);
}

// Replaces the row of one key by deleting and inserting. bindDelete sets the key of the first
// statement; bindInsert sets the key of the second and returns the number of the parameter that
// follows it, where the BLOB goes: 2 after a single key, 3 after a pair. The caller has checked
// that buffer is not null.
bool SqliteShared::writeKeyed(const RootPath& file, const std::string& deleteSql,
                              const std::function<void(sqlite3_stmt*)>& bindDelete, const std::string& insertSql,
                              const std::function<int(sqlite3_stmt*)>& bindInsert,
                              const std::shared_ptr<Buffer>& buffer)
{
    sqlite3* db = openForWrite(file);
    if (!db) return false;
    if (!blobStorable(db, *buffer)) {
        close(db);
        return false;
    }
    // The deletion and the insertion share the transaction: a write that
    // fails leaves the key's old row in place.
    sqlite3_stmt* removal = nullptr;
    int rc = sqlite3_prepare_v2(db, deleteSql.c_str(), -1, &removal, nullptr);
    if (rc == SQLITE_OK && removal) {
        bindDelete(removal);
        rc = stepRetried(removal, m_busyRetries);
    }
    // Deleting a key that is not there also ends with SQLITE_DONE. A prepare that failed arrives
    // here with its own code, so one test covers both.
    if (rc != SQLITE_DONE) {
        const std::string message = errorText(db);
        sqlite3_finalize(removal);
        close(db);
        VELMORA_REPORT("Failed to execute query " + deleteSql + " error = " + message);
        return false;
    }
    sqlite3_finalize(removal);

    sqlite3_stmt* insert = prepareInsert(db, insertSql);
    if (!insert) return false;
    bindBlob(insert, bindInsert(insert), *buffer);
    return finishWrite(db, insert);
}

bool SqliteShared::buffer_id_write(const RootPath& file, const std::string& tableName, int64_t id,
                                   const std::shared_ptr<Buffer>& buffer)
{
    Guard guard(m_mutex);
    buffer_table_create(file, tableName, BlobKey::ID);
    if (!tableExists(file, tableName)) return false;
    if (!buffer) {
        VELMORA_REPORT("empty buffer");
        return false;
    }
    const std::string table = sql_name(tableName);
    // One lambda serves both statements, as the key comes first in each. The deletion ignores the
    // returned 2; the insertion uses it as the place of the BLOB.
    const auto bindKey = [id](sqlite3_stmt* statement) {
        sqlite3_bind_int64(statement, 1, id);
        return 2;
    };
    return writeKeyed(
        file, "DELETE FROM " + table + " WHERE ID = ?;", bindKey,
        "INSERT INTO " + table + " (ID, Data) VALUES (?,?)", bindKey, buffer);
}

bool SqliteShared::buffer_id_write_list(const RootPath& file, const std::string& tableName,
                                        const std::vector<int64_t>& ids,
                                        const std::vector<std::shared_ptr<Buffer>>& buffers)
{
    Guard guard(m_mutex);
    if (ids.size() != buffers.size()) {
        VELMORA_REPORT(format_c("SqliteShared::buffer_id_write_list lists of different lengths %zu %zu", ids.size(),
                                buffers.size()));
        return false;
    }
    if (!buffersPresent(buffers)) return false;
    buffer_table_create(file, tableName, BlobKey::ID);
    if (!tableExists(file, tableName)) return false;
    if (ids.empty()) return true;
    sqlite3* db = openForBlobs(file, buffers);
    if (!db) return false;
    const std::string table = sql_name(tableName);
    const std::string deleteSql = "DELETE FROM " + table + " WHERE ID = ?;";
    sqlite3_stmt* removal = nullptr;
    if (sqlite3_prepare_v2(db, deleteSql.c_str(), -1, &removal, nullptr) != SQLITE_OK || !removal) {
        const std::string message = errorText(db);
        sqlite3_finalize(removal);
        close(db);
        VELMORA_REPORT("Cannot prepare statement: " + message);
        return false;
    }
    sqlite3_stmt* insert = prepareInsert(db, "INSERT INTO " + table + " (ID, Data) VALUES (?,?)");
    if (!insert) {
        sqlite3_finalize(removal);
        return false;
    }
    // The old row goes before the new one comes, id by id. An id that occurs twice in the list
    // therefore ends with its last buffer and does not collide with the primary key.
    for (size_t i = 0; i < ids.size(); ++i) {
        sqlite3_bind_int64(removal, 1, ids[i]);
        sqlite3_bind_int64(insert, 1, ids[i]);
        bindBlob(insert, 2, *buffers[i]);
        // When the deletion fails the insertion is not tried, so the error text still belongs to
        // the step that failed.
        if (stepRetried(removal, m_busyRetries) != SQLITE_DONE || stepRetried(insert, m_busyRetries) != SQLITE_DONE) {
            const std::string message = errorText(db);
            sqlite3_finalize(removal);
            sqlite3_finalize(insert);
            close(db);
            VELMORA_REPORT("sqlite3_step : " + message);
            return false;
        }
        sqlite3_reset(removal);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(removal);
    sqlite3_finalize(insert);
    return endAndClose(db, blobForm(RootPath()), "Failed sqlite3_finalize = ");
}

bool SqliteShared::buffer_row_write(const RootPath& file, const std::string& label,
                                    const std::shared_ptr<Buffer>& buffer)
{
    Guard guard(m_mutex);
    return buffer_label_write(file, "Buffer", label, buffer);
}

bool SqliteShared::buffer_label_write(const RootPath& file, const std::string& tableName,
                                      const std::string& label, const std::shared_ptr<Buffer>& buffer)
{
    Guard guard(m_mutex);
    if (!buffer) {
        VELMORA_REPORT("empty buffer");
        return false;
    }
    buffer_table_create(file, tableName, BlobKey::Label);
    const std::string table = sql_name(tableName);
    // The deletion matches as the reads do, without regard to the case of ASCII letters, so
    // writing ABC also replaces a row stored as Abc.
    return writeKeyed(
        file, "DELETE FROM " + table + kLabelMatch,
        [&label](sqlite3_stmt* statement) { bindLabelPattern(statement, label); },
        "INSERT INTO " + table + " (Label, Data) VALUES (?,?)",
        [&label](sqlite3_stmt* statement) {
            // The label's terminating NUL is stored with it.
            sqlite3_bind_text(statement, 1, label.c_str(), static_cast<int>(label.size() + 1), SQLITE_TRANSIENT);
            return 2;
        },
        buffer);
}

bool SqliteShared::buffer_twoint_write(const RootPath& file, const std::string& tableName, int64_t id1,
                                       int64_t id2, const std::shared_ptr<Buffer>& buffer)
{
    Guard guard(m_mutex);
    buffer_table_create(file, tableName, BlobKey::IDPair);
    if (!tableExists(file, tableName)) return false;
    if (!buffer) {
        VELMORA_REPORT("empty buffer");
        return false;
    }
    const std::string table = sql_name(tableName);
    // Two key columns take parameters 1 and 2, which puts the BLOB at 3. The deletion removes
    // every row of the pair, so exactly one is left afterwards.
    const auto bindKey = [id1, id2](sqlite3_stmt* statement) {
        sqlite3_bind_int64(statement, 1, id1);
        sqlite3_bind_int64(statement, 2, id2);
        return 3;
    };
    return writeKeyed(
        file, "DELETE FROM " + table + " WHERE ID1 = ? AND ID2 = ?;", bindKey,
        "INSERT INTO " + table + " (ID1,ID2, Data) VALUES (?,?,?)", bindKey, buffer);
}

bool SqliteShared::buffer_twoint_append(const RootPath& file, const std::string& tableName,
                                        const std::vector<int64_t>& id1, const std::vector<int64_t>& id2,
                                        const std::vector<std::shared_ptr<Buffer>>& buffers)
{
    Guard guard(m_mutex);
    buffer_table_create(file, tableName, BlobKey::IDPair);
    if (!tableExists(file, tableName)) return false;
    if (id2.size() != id1.size() || buffers.size() != id1.size()) {
        VELMORA_REPORT(format_c("SqliteShared::buffer_twoint_append lists of different lengths %zu %zu %zu",
                                id1.size(), id2.size(), buffers.size()));
        return false;
    }
    if (!buffersPresent(buffers)) return false;
    sqlite3* db = openForBlobs(file, buffers);
    if (!db) return false;
    const std::string sql = "INSERT INTO " + sql_name(tableName) + " (ID1,ID2, Data) VALUES (?,?,?);";
    sqlite3_stmt* insert = prepareInsert(db, sql);
    if (!insert) return false;
    // Nothing is deleted here: a pair that is stored already gets a further row. All insertions
    // share one transaction, and a failure at any index undoes the earlier ones.
    for (size_t i = 0; i < id1.size(); ++i) {
        sqlite3_bind_int64(insert, 1, id1[i]);
        sqlite3_bind_int64(insert, 2, id2[i]);
        bindBlob(insert, 3, *buffers[i]);
        if (stepRetried(insert, m_busyRetries) != SQLITE_DONE) {
            const std::string message = errorText(db);
            sqlite3_finalize(insert);
            close(db);
            VELMORA_REPORT("sqlite3_step : " + message);
            return false;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    TransactionForm form = blobForm(file);
    // COMMIT and END TRANSACTION do the same in SQLite; the failure text is changed with it so
    // that a report names the statement that was run.
    form.end = "COMMIT";
    form.endFailure = "Failed to execute query COMMIT error = ";
    return endAndClose(db, form, form.endFailure);
}

// ---- typed payloads -----------------------------------------------------------------

std::shared_ptr<Grid3D> SqliteShared::buffer_label_read_grid3d(const RootPath& file,
                                                               const std::string& tableName,
                                                               const std::string& label, bool& found)
{
    Guard guard(m_mutex);
    auto grid = std::make_shared<Grid3D>();
    auto buffer = buffer_label_read(file, tableName, label, found);
    if (!found) return grid;
    // A label may hold a payload of another kind. Its first number then differs, found becomes
    // false, and the caller gets an empty grid in place of one loaded from foreign bytes.
    if (buffer->getInt32At(0) != Grid3D::kMagic) {
        found = false;
        return grid;
    }
    // Loading reads from the cursor on, so it is put at the first byte, with the magic number
    // still ahead of it.
    buffer->m_position = 0;
    grid->load(buffer);
    return grid;
}

bool SqliteShared::buffer_label_write_grid3d(const RootPath& file, const std::string& tableName,
                                             const std::string& label, const std::shared_ptr<Grid3D>& grid)
{
    Guard guard(m_mutex);
    if (!grid || !grid->m_valid) return false;
    auto buffer = std::make_shared<Buffer>(10000);
    grid->save(buffer);
    return buffer_label_write(file, tableName, label, buffer);
}

std::shared_ptr<DataStore> SqliteShared::buffer_label_read_datastore(const RootPath& file,
                                                                     const std::string& tableName,
                                                                     const std::string& label, bool& found)
{
    Guard guard(m_mutex);
    auto buffer = buffer_label_read(file, tableName, label, found);
    if (!found) return std::make_shared<DataStore>();
    // The same test as for grids: bytes that do not start with the store's own number count as not
    // found, and a fresh store is returned.
    if (buffer->getInt32At(0) != DataStore::kMagic) {
        found = false;
        return std::make_shared<DataStore>();
    }
    buffer->m_position = 0;
    return std::make_shared<DataStore>(buffer, false);
}

bool SqliteShared::buffer_label_write_datastore(const RootPath& file, const std::string& tableName,
                                                const std::string& label, const std::shared_ptr<DataStore>& store)
{
    Guard guard(m_mutex);
    if (!store) return false;
    auto buffer = std::make_shared<Buffer>(10000);
    store->serialize(buffer);
    return buffer_label_write(file, tableName, label, buffer);
}

void SqliteShared::buffer_label_read_list(const RootPath& file, const std::string& tableName,
                                          const std::string& label, std::vector<std::pair<int32_t, int32_t>>& list)
{
    Guard guard(m_mutex);
    list.clear();
    bool found = false;
    auto buffer = buffer_label_read(file, tableName, label, found);
    // The head takes 12 bytes, 4 for the magic number and 8 for the count. Anything shorter cannot
    // be a list and leaves the result empty.
    if (!found || buffer->length() < 12) return;
    buffer->m_position = 0;
    if (buffer->getInt32() != kListMagic) return;
    const int64_t count = buffer->getInt64();
    // The count comes from the file, so it is held against the bytes that are there before memory
    // is reserved for it. A payload of 28 bytes has 16 left after the head, enough for 2 pairs.
    // Dividing the rest by 8 cannot overflow, as multiplying the count could.
    if (count < 0 || static_cast<uint64_t>(count) > buffer->remaining() / 8) {
        VELMORA_REPORT(format_c("SqliteShared::buffer_label_read_list bad count %lld for %llu bytes",
                                static_cast<long long>(count), static_cast<unsigned long long>(buffer->remaining())));
        return;
    }
    list.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        // Two statements fix the order of the reads. As two arguments of one call they could be
        // evaluated in either order, and the pair might come out swapped.
        const int32_t first = buffer->getInt32();
        const int32_t second = buffer->getInt32();
        list.emplace_back(first, second);
    }
}

bool SqliteShared::buffer_label_write_list(const RootPath& file, const std::string& tableName,
                                           const std::string& label,
                                           const std::vector<std::pair<int32_t, int32_t>>& list)
{
    Guard guard(m_mutex);
    // The layout that buffer_label_read_list expects: the magic number, the count in 64 bits, then
    // two 32-bit numbers per pair. Two pairs make 12 + 2 * 8 = 28 bytes, and an empty list is
    // stored as its 12-byte head.
    auto buffer = std::make_shared<Buffer>(10);
    buffer->putInt32(kListMagic);
    buffer->putInt64(static_cast<int64_t>(list.size()));
    for (const auto& [first, second] : list) {
        buffer->putInt32(first);
        buffer->putInt32(second);
    }
    return buffer_label_write(file, tableName, label, buffer);
}

}  // namespace Tarnwick
