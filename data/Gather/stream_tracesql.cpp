/*
 * Runs a user's SQL update over the trace headers of each gather in a private in-memory SQLite
 * database. A check of the text first yields the one column that the statement changes. The
 * gather's headers are then copied into tables, the statement runs with limited rights, and that
 * single column is read back onto the traces. Tables are dropped before each run and again once
 * the statement has run or failed, so rows of one gather do not mix with the next. If the
 * statement fails, the traces keep their headers and the gather is counted as refused.
 */
#include "data/Gather/stream_tracesql.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Sqlite/sqlitewrapper.h"

#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/Gather/stream_tracesql";
}  // namespace

Stream_TraceSQL::Stream_TraceSQL(const std::shared_ptr<StreamSharedData>& shared,
                                 const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_TraceSQL", Hdr::StreamCategory::Database,
                 "Modify Trace table using SQL commands"),
      m_database(std::make_shared<SqliteWrapper>(":memory:"))
{
}

Stream_TraceSQL::~Stream_TraceSQL() = default;

std::shared_ptr<StreamItem> Stream_TraceSQL::clone()
{
    return std::make_shared<Stream_TraceSQL>(m_shared, m_options);
}

bool Stream_TraceSQL::needsSerialRun()
{
    // Gathers of one item share a database with fixed table names, so two runs at once would drop
    // each other's tables.
    return true;
}

void Stream_TraceSQL::parameterSummary(std::vector<std::string>&) {}

// Looks only at the text before the first equals sign. "UPDATE Trace SET Pick_User = Pick_User +
// 10" leaves four words there and yields "Pick_User". Keywords are compared in lower case, so any
// spelling of ShotID or StationID is turned down too.
std::string Stream_TraceSQL::updatedColumn(const std::string& statement)
{
    std::vector<std::string> parts;
    string_split_nonempty(statement, parts, '=');
    if (parts.size() < 2) return {};
    std::vector<std::string> words;
    string_split_nonempty(string_to_lower(parts[0]), words, ' ');
    if (words.size() != 4 || words[0] != "update" || words[1] != "trace" || words[2] != "set" ||
        words[3] == "shotid" || words[3] == "stationid")
        return {};
    std::vector<std::string> written;
    // Splits the original text again, so that the column name keeps the case in which it was
    // typed.
    string_split_nonempty(parts[0], written, ' ');
    return written.size() == 4 ? written[3] : std::string();
}

void Stream_TraceSQL::dropTables()
{
    for (const char* sql : {"DROP TABLE IF EXISTS Trace", "DROP TABLE IF EXISTS Shot", "DROP TABLE IF EXISTS Station"})
        m_database->runUpdate(sql);
}

std::shared_ptr<Gather> Stream_TraceSQL::process(std::shared_ptr<Gather> gather)
{
    // Set ahead of all the early returns, so it holds even for a null or empty gather.
    m_picksWritten = true;
    if (!gather) return std::make_shared<Gather>();
    if (gather->traceCount() == 0) return gather;
    const std::string sql = m_options ? m_options->value_get(kSQL, "") : std::string();
    // An empty or very short text counts as no statement: the gather passes through without being
    // refused, unlike a longer text of the wrong form.
    if (sql.size() < 4) return gather;
    if (!m_batchRun) std::cout << "Stream_TraceSQL::process " << sql << std::endl;
    const std::string column = updatedColumn(sql);
    if (column.empty()) {
        // Only "update trace set <column> = ..." runs here. Nothing is
        // reported; the gather is counted as refused, so that a flow does
        // not end as if the step had been done.
        refuseGather("not an update of one trace column (update trace set <column> = ...; ShotID and StationID stay)");
        return gather;
    }
    m_pickName = column;

    Stopwatch clock;
    // Needed although a run also drops its tables: the return after a failed trace table skips
    // that later drop.
    dropTables();
    if (!m_batchRun) elapsed_print_microsec(clock, "Stream_TraceSQL::process drop ", true);

    const std::shared_ptr<Table> traces = gather->header_trace_table(false, false);
    // Numbers the rows 0, 1, 2 and so on in trace order, so each row names its trace whatever
    // order the rows are later read in.
    const int32_t link = traces->column_add(Hdr::TableGatherConn, 1);
    for (int64_t r = 0; r < traces->row_count(); ++r)
        traces->putInt32(static_cast<uint64_t>(r), link, static_cast<int32_t>(r));
    if (!m_database->createTable(traces, true, true)) {
        VELMORA_REPORT("Stream_TraceSQL::process the trace table could not be made; nothing changed");
        refuseGather("the gather's trace table could not be made");
        return gather;
    }
    // A gather without shot (or station) IDs has no such table; a statement
    // that needs it is refused below.
    for (const char* name : {Hdr::Shot, Hdr::Station}) {
        const std::shared_ptr<Table> table = gather->header_id_table(name);
        // A table that could not be made fails the statements that read it,
        // which are refused below.
        if (table->column_count() > 0) static_cast<void>(m_database->createTable(table, true, true));
    }

    SqliteWrapper::StatementScope scope;
    // Trace may be updated, while the other two tables can only be read, for example in a
    // subquery.
    scope.updatable = {Hdr::Trace};
    scope.readable = {Hdr::Shot, Hdr::Station};
    std::string message;
    const bool ran = m_database->runUserUpdate(sql, scope, message);
    // The result has to be fetched before the tables are dropped. The drop in turn comes before
    // the test for failure, so that both outcomes clear the database.
    const std::shared_ptr<Table> result = ran ? m_database->extractData(Hdr::Trace, "SELECT * FROM Trace") : nullptr;
    dropTables();
    if (!ran) {
        // The insertion succeeds only for a text not seen before: one bad statement over 1000
        // gathers gives one report, but each of those gathers is counted as refused.
        if (m_refused.insert(sql).second) VELMORA_REPORT("Statement refused: " + sql + " error = " + message);
        refuseGather(message);
        return gather;
    }

    gather->header_column_from_table(Hdr::Trace, column, result);
    // The flag comes before the collection, because the batch collector takes only flagged traces.
    gather->setFlag(Hdr::PickModified, true);
    gather->setInfo(column);
    if (m_batchRun) collectPicks(gather, column);
    return gather;
}

}  // namespace Tarnwick
