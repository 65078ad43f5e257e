/*
 * Copies values from table rows into the headers of a gather's traces, matching each trace to a
 * row by its ID. Construction locks the tables and resolves header slots, columns and ID maps, so
 * that apply can run on many threads with only look-ups and copies. Traces whose row would make a
 * column grow are put on a shared list, and finish completes them on one thread once all apply
 * calls are over. Tables are taken in list order for each trace, in both steps.
 */
#include "data/Shared/gatherheaderupdate.h"

#include "data/Gather/gather.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>

namespace Tarnwick {

namespace {

// Tells the columns that prepareHeaderUpdate leaves out unless all columns are asked for; the
// match is on the exact name.
bool isGeometryColumn(const std::string& name)
{
    static const char* const kGeometry[] = {Hdr::Easting,     Hdr::Northing,   Hdr::Elevation,
                                            Hdr::LineNumber,  Hdr::PointNumber, Hdr::PointIndex,
                                            Hdr::Uphole,      Hdr::Depth,      Hdr::WaterDepth};
    for (const char* g : kGeometry)
        if (name == g) return true;
    return false;
}

}  // namespace

namespace {

// One table's part of a header update: the columns to copy, each with its
// header slot (added before the traces are shared out), and the ID header.
struct HeaderUpdate {
    struct Copied {
        // Not owned: the table keeps the column, and the lock held by GatherHeaderUpdate covers
        // the time the pointer is in use.
        IColumn* column;
        int32_t type;
        int32_t slot;
    };
    Table* table = nullptr;
    int32_t idHeader = -1;
    std::vector<Copied> copied;
    // The smallest row count among the copied columns. It starts at the largest value, so with no
    // column copied no trace waits.
    uint64_t rowLimit = static_cast<uint64_t>(-1);

    // The trace's row by its ID into its temporary row (-9999 when none,
    // then named on standard output under `sharing`).
    bool findRow(Trace& trace, std::mutex& sharing) const
    {
        // Reset first, so that a row found in the table before this one is not taken for a row of
        // this table.
        trace.m_tempTableRow = -9999;
        const int64_t id = trace.getHeaderInt64(idHeader);
        const auto it = table->m_mapID.find(id);
        if (it != table->m_mapID.end()) trace.m_tempTableRow = it->second;
        if (trace.m_tempTableRow >= 0) return true;
        // Taken only for a miss, to keep lines from several threads whole; traces that are found
        // pass without a lock.
        std::lock_guard<std::mutex> lock(sharing);
        std::cout << "Table::updateGather ERROR trace->TempTableRow " << table->m_name << " " << id << std::endl;
        return false;
    }
    // A row at or past a column's end would grow that column when read:
    // such traces wait for the calling thread.
    bool waits(const Trace& trace) const { return static_cast<uint64_t>(trace.m_tempTableRow) >= rowLimit; }
    void fill(Trace& trace) const
    {
        const auto row = static_cast<uint64_t>(trace.m_tempTableRow);
        for (const Copied& c : copied) {
            // The getter and setter follow the column's type, so 64-bit integers do not pass
            // through a double, which is exact only up to 2^53. Types other than the two integer
            // ones go through double.
            if (c.type == ColumnType::Int32)
                trace.setHeaderInt(c.slot, c.column->getInt32(row));
            else if (c.type == ColumnType::Int64)
                trace.setHeaderInt64(c.slot, c.column->getInt64(row));
            else
                trace.setHeader(c.slot, c.column->getDouble(row));
        }
    }
};

// The update of the table, made ready under its mutex (held by the caller);
// false when the gather or the table lacks the ID.
bool prepareHeaderUpdate(Table& table, const std::shared_ptr<Gather>& gather, bool allColumns, bool verbose,
                         bool timing, Stopwatch& stopwatch, HeaderUpdate& update)
{
    const std::string idName = table.id_column_name();
    if (!gather->m_dictionary->exists(table.m_name, idName)) {
        if (verbose) std::cout << "Table::updateGather no gather colNameID " << idName << std::endl;
        return false;
    }
    if (!table.column_exists(idName)) {
        if (verbose) std::cout << "Table::updateGather no table colNameID " << idName << std::endl;
        return false;
    }
    update.table = &table;
    update.idHeader = GatherDictionary::findIndex(gather, table.m_name, idName, 1);
    // A map whose size differs from the row count, say 99 entries for 100 rows, is rebuilt here,
    // before the traces are shared out, because findRow reads it from several threads without a
    // lock.
    if (table.m_mapID.size() != static_cast<uint64_t>(table.m_rowCount)) table.prepMapIDForLookup();
    if (timing) elapsed_print_millisec(stopwatch, "Table::updateGather a", true);
    for (const auto& column : table.m_columns) {
        const std::string& name = column->m_name;
        if (!allColumns && isGeometryColumn(name)) continue;
        if (timing) elapsed_print_millisec(stopwatch, "Table::updateGather col " + name, true);
        const int32_t type = column->type();
        // The slot is looked up once per column here, so fill needs no search by name for each
        // trace.
        update.copied.push_back({column.get(), type, GatherDictionary::findIndex(gather, table.m_name, name, type)});
        update.rowLimit = std::min(update.rowLimit, column->row_count());
    }
    return true;
}

}  // namespace

struct GatherHeaderUpdate::Updates {
    // Fixed once construction ends, so threads read it without a lock. The list of waiting traces
    // below grows during apply and is changed there only under the mutex.
    std::vector<HeaderUpdate> list;
    // The trace index and the position in the list of the table at which that trace stopped.
    std::vector<std::pair<int32_t, size_t>> later;
    std::mutex sharing;
};

GatherHeaderUpdate::GatherHeaderUpdate(const std::shared_ptr<Gather>& gather,
                                       const std::vector<Table::GatherSource>& sources)
    : m_gather(gather), m_updates(std::make_unique<Updates>())
{
    std::vector<Table*> tables;
    for (const Table::GatherSource& source : sources)
        if (source.table) tables.push_back(source.table);
    std::sort(tables.begin(), tables.end());
    // A table named by several sources is locked once here, yet each of its sources still gets an
    // update of its own below.
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    // The tables' mutexes in one order (by address), so that two such
    // updates cannot wait for each other.
    for (Table* t : tables) m_locks.emplace_back(t->m_mutex);
    if (!gather || gather->traceCount() < 1) return;
    Stopwatch stopwatch;
    for (const Table::GatherSource& source : sources) {
        HeaderUpdate update;
        // A table without the ID on either side is left out silently, and the others still go
        // ahead.
        if (source.table &&
            prepareHeaderUpdate(*source.table, gather, source.allColumns, false, false, stopwatch, update))
            m_updates->list.push_back(std::move(update));
    }
}

GatherHeaderUpdate::GatherHeaderUpdate(Table& table, const std::shared_ptr<Gather>& gather, bool allColumns,
                                       bool verbose, bool timing)
    : m_gather(gather), m_updates(std::make_unique<Updates>())
{
    m_locks.emplace_back(table.m_mutex);
    if (!gather || gather->traceCount() < 1) return;
    Stopwatch stopwatch;
    HeaderUpdate update;
    if (prepareHeaderUpdate(table, gather, allColumns, verbose, timing, stopwatch, update))
        m_updates->list.push_back(std::move(update));
}

// The locks are released here, and a mutex must be unlocked by the thread that locked it, so the
// object has to be destroyed on the thread that made it.
GatherHeaderUpdate::~GatherHeaderUpdate() = default;

bool GatherHeaderUpdate::empty() const
{
    return m_updates->list.empty();
}

bool GatherHeaderUpdate::apply(int32_t index, Trace& trace)
{
    const std::vector<HeaderUpdate>& updates = m_updates->list;
    for (size_t u = 0; u < updates.size(); ++u) {
        const HeaderUpdate& update = updates[u];
        // A trace unknown to one table still gets the values of the tables after it.
        if (!update.findRow(trace, m_updates->sharing)) continue;
        if (update.waits(trace)) {
            std::lock_guard<std::mutex> lock(m_updates->sharing);
            m_updates->later.emplace_back(index, u);
            // Stops at the first table that must wait, so a trace is listed once per call and the
            // later tables are left for finish, which keeps the table order.
            return false;
        }
        update.fill(trace);
    }
    return true;
}

std::vector<int32_t> GatherHeaderUpdate::finish()
{
    std::vector<std::pair<int32_t, size_t>> later;
    // Swapping empties the shared list, so a second finish does not repeat the updates.
    later.swap(m_updates->later);
    // Threads add entries in no fixed order; sorting makes the order of the updates and of the
    // returned indices repeatable.
    std::sort(later.begin(), later.end());
    const std::vector<HeaderUpdate>& updates = m_updates->list;
    std::vector<int32_t> indices;
    for (const auto& [i, from] : later) {
        Trace& trace = *m_gather->getTrace(i, false);
        // Uses the temporary row that apply left in the trace, so that row must not change in
        // between. An entry (7, 1) with three tables means trace 7 already has table 0's values;
        // table 1 is filled here and table 2 in the loop below.
        updates[from].fill(trace);
        // No check for waiting here: on a single thread a read may grow a column.
        for (size_t u = from + 1; u < updates.size(); ++u)
            if (updates[u].findRow(trace, m_updates->sharing)) updates[u].fill(trace);
        indices.push_back(i);
    }
    return indices;
}

void GatherHeaderUpdate::run()
{
    if (empty()) return;
    m_gather->eachTraceInParallel([this](int32_t i, Trace& trace) { apply(i, trace); });
    // Only after the parallel pass, since the list of waiting traces must be complete and no other
    // thread may be reading the columns.
    finish();
}

}  // namespace Tarnwick
