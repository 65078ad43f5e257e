#include "data/Shared/gatherheaderupdate.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/workerpool.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <string>
#include <utility>

namespace Tarnwick {

namespace {

bool isGeometryColumn(const std::string& name)
{
    static const char* const kGeometry[] = {Hdr::Easting,     Hdr::Northing,   Hdr::Elevation,
                                            Hdr::LineNumber,  Hdr::PointNumber, Hdr::PointIndex,
                                            Hdr::Uphole,      Hdr::Depth,      Hdr::WaterDepth};
    for (const char* g : kGeometry)
        if (name == g) return true;
    return false;
}

// One table's part of a header update: the columns to copy, each with its
// header slot (added before the traces are shared out), and the ID header.
struct HeaderUpdate {
    // How a column's cell becomes a header: through the column's own read,
    // or, for the plain numeric columns, straight from their cells (rows
    // below `rowLimit` lie inside every column, so such a read changes
    // nothing), each widened to double as the column's read and the header
    // write widen it.
    enum class Cells : uint8_t { Read, Int32, Int64, Double, Float };
    struct Copied {
        const IColumn* column;
        int32_t type;
        int32_t slot;
        Cells cells;
        const void* data;
    };
    const Table* table = nullptr;
    int32_t idHeader = -1;
    std::vector<Copied> copied;
    uint64_t rowLimit = static_cast<uint64_t>(-1);

    static Copied copiedOf(const IColumn* column, int32_t type, int32_t slot)
    {
        if (type == ColumnType::Int32)
            if (auto* c = dynamic_cast<const Column_Int32*>(column)) return {column, type, slot, Cells::Int32, c->cells()};
        if (type == ColumnType::Int64)
            if (auto* c = dynamic_cast<const Column_Int64*>(column)) return {column, type, slot, Cells::Int64, c->cells()};
        if (type != ColumnType::Int32 && type != ColumnType::Int64) {
            if (auto* c = dynamic_cast<const Column_Double*>(column)) return {column, type, slot, Cells::Double, c->cells()};
            if (auto* c = dynamic_cast<const Column_Float*>(column)) return {column, type, slot, Cells::Float, c->cells()};
        }
        return {column, type, slot, Cells::Read, nullptr};
    }

    // The trace's row by its ID into its temporary row (-9999 when none,
    // then named on standard output under `sharing`).
    bool findRow(Trace& trace, std::mutex& sharing) const
    {
        const int64_t id = trace.getHeaderInt64(idHeader);
        const int64_t row = table->rowOfID(id);
        trace.m_tempTableRow = row == Table::kNoRow ? -9999 : row;
        if (trace.m_tempTableRow >= 0) return true;
        std::lock_guard<std::mutex> lock(sharing);
        std::cout << "Table::updateGather ERROR trace->TempTableRow " << table->m_name <<  << id << std::endl;
        return false;
    }
    // A row at or past a column's end would grow that column when read:
    // such traces wait for the calling thread.
    bool waits(const Trace& trace) const { return static_cast<uint64_t>(trace.m_tempTableRow) >= rowLimit; }
    // `direct` (for rows below `rowLimit` only, while no column has grown)
    // reads the plain columns' cells and writes the header cells inside the
    // trace's header row without the calls.
    void fill(Trace& trace, bool direct) const
    {
        const auto row = static_cast<uint64_t>(trace.m_tempTableRow);
        Array_Double_1D* headers = direct ? trace.m_headers.get() : nullptr;
        for (const Copied& c : copied) {
            double value;
            switch (direct ? c.cells : Cells::Read) {
            case Cells::Int32: value = static_cast<const int32_t*>(c.data)[row]; break;
            case Cells::Int64: value = static_cast<double>(static_cast<const int64_t*>(c.data)[row]); break;
            case Cells::Double: value = static_cast<const double*>(c.data)[row]; break;
            case Cells::Float: value = static_cast<const float*>(c.data)[row]; break;
            default:
                if (c.type == ColumnType::Int32)
                    value = c.column->getInt32(row);
                else if (c.type == ColumnType::Int64)
                    value = static_cast<double>(c.column->getInt64(row));
                else
                    value = c.column->getDouble(row);
            }
            if (headers && c.slot >= 0 && static_cast<uint64_t>(c.slot) < headers->length) {
                headers->m_data[c.slot] = value;
                headers->minmax_stale = true;
            } else {
                trace.setHeader(c.slot, value);
            }
        }
    }
};

// The update of the table, made ready under its mutex (held by the caller);
// false when the gather or the table lacks the ID.
bool prepareHeaderUpdate(const Table& table, const std::shared_ptr<Gather>& gather, bool allColumns, bool verbose,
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
    if (table.m_mapID.size() != static_cast<uint64_t>(table.m_rowCount)) table.prepMapIDForLookup();
    if (timing) elapsed_print_millisec(stopwatch, "Table::updateGather a", true);
    for (int32_t c = 0; c < table.column_count(); ++c) {
        const std::shared_ptr<const IColumn> column = table.column_at(c);
        const std::string& name = column->m_name;
        if (!allColumns && isGeometryColumn(name)) continue;
        if (timing) elapsed_print_millisec(stopwatch, "Table::updateGather col " + name, true);
        const int32_t type = column->type();
        update.copied.push_back(
            HeaderUpdate::copiedOf(column.get(), type, GatherDictionary::findIndex(gather, table.m_name, name, type)));
        update.rowLimit = std::min(update.rowLimit, column->row_count());
    }
    return true;
}

}  // namespace

struct GatherHeaderUpdate::Updates {
    std::vector<HeaderUpdate> list;
    std::vector<std::pair<int32_t, size_t>> later;
    std::mutex sharing;
};

GatherHeaderUpdate::GatherHeaderUpdate(const std::shared_ptr<Gather>& gather,
                                       const std::vector<Table::GatherSource>& sources)
    : m_gather(gather), m_updates(std::make_unique<Updates>())
{
    std::vector<const Table*> tables;
    for (const Table::GatherSource& source : sources)
        if (source.table) tables.push_back(source.table);
    std::sort(tables.begin(), tables.end());
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    // The tables' mutexes in one order (by address), so that two such
    // updates cannot wait for each other.
    for (const Table* t : tables) m_locks.emplace_back(t->m_mutex);
    if (!gather) return;
    Stopwatch stopwatch;
    for (const Table::GatherSource& source : sources) {
        HeaderUpdate update;
        if (source.table &&
            prepareHeaderUpdate(*source.table, gather, source.allColumns, false, false, stopwatch, update))
            m_updates->list.push_back(std::move(update));
    }
}

GatherHeaderUpdate::GatherHeaderUpdate(const Table& table, const std::shared_ptr<Gather>& gather, bool allColumns,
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
        if (!update.findRow(trace, m_updates->sharing)) continue;
        if (update.waits(trace)) {
            std::lock_guard<std::mutex> lock(m_updates->sharing);
            m_updates->later.emplace_back(index, u);
            return false;
        }
        update.fill(trace, true);
    }
    return true;
}

std::vector<int32_t> GatherHeaderUpdate::finish()
{
    std::vector<std::pair<int32_t, size_t>> later;
    later.swap(m_updates->later);
    std::sort(later.begin(), later.end());
    const std::vector<HeaderUpdate>& updates = m_updates->list;
    std::vector<int32_t> indices;
    for (const auto& [i, from] : later) {
        Trace& trace = *m_gather->getTrace(i, false);
        updates[from].fill(trace, false);
        for (size_t u = from + 1; u < updates.size(); ++u)
            if (updates[u].findRow(trace, m_updates->sharing)) updates[u].fill(trace, false);
        indices.push_back(i);
    }
    return indices;
}

void GatherHeaderUpdate::run()
{
    if (empty()) return;
    m_gather->eachTraceInParallel([this](int32_t i, Trace& trace) { apply(i, trace); });
    finish();
}

bool updateGatherColumns(const Table& table, const std::shared_ptr<Gather>& gather,
                         const std::vector<std::pair<std::string, bool>>& columns,
                         const std::function<void(size_t, Trace&)>& then)
{
    std::lock_guard<std::recursive_mutex> lock(table.m_mutex);
    if (!gather || gather->traceCount() < 1) return false;
    const std::string idName = table.id_column_name();
    if (!gather->m_dictionary->exists(table.m_name, idName) || !table.column_exists(idName)) return false;
    // Each column as a call of its own adds it: the table column, then the
    // header.
    struct Target {
        int32_t col;
        int32_t slot;
        bool asFlag;
        uint64_t rowLimit;
    };
    std::vector<Target> targets;
    int32_t idHeader = -1;
    for (const auto& [column, asFlag] : columns) {
        const int32_t col = table.column_grown(column, ColumnType::Int32);
        idHeader = GatherDictionary::findIndex(gather, table.m_name, idName, 1);
        const int32_t slot = GatherDictionary::findIndex(gather, table.m_name, column, 1);
        // A row at or past the column's end would grow it when read.
        targets.push_back({col, slot, asFlag, table.column_at(col)->row_count()});
    }
    if (targets.empty()) return false;
    const auto write = [&](Trace& trace) {
        for (const Target& target : targets) {
            const int32_t value = table.getInt32(static_cast<uint64_t>(trace.m_tempTableRow), target.col);
            trace.setHeaderInt(target.slot, target.asFlag ? (value != 0 ? 1 : 0) : value);
        }
    };
    // Each trace's row by its ID and its values, in one pass on the worker
    // pool; the row is kept meanwhile in the trace's temporary row (which
    // the call leaves at -9999). The first ID the map lacks rebuilds it,
    // once per call (a gather of unknown IDs must not rebuild it for every
    // trace), and the traces from there on look again: those the first look
    // wrote get their former values back first. A trace whose row lies past
    // a column's end, or whose write would grow its header row, is written
    // on the calling thread after the others.
    const Gather::TraceList list(*gather);
    const std::vector<Trace*>& traces = list.traces();
    const size_t width = targets.size();
    std::vector<double> former(traces.size() * width);
    std::vector<char> written(traces.size(), 0);
    std::atomic<bool> anyLong{false};
    const auto lookUpAndWrite = [&](size_t from) {
        std::atomic<size_t> firstMiss{traces.size()};
        WorkerPool::in_blocks(static_cast<int64_t>(traces.size() - from), Gather::kFillBlock, [&](int64_t k) {
            const size_t i = from + static_cast<size_t>(k);
            Trace& trace = *traces[i];
            const int64_t row = table.rowOfID(trace.getHeaderInt64(idHeader));
            written[i] = 0;
            if (row == Table::kNoRow) {
                trace.m_tempTableRow = -9999;
                size_t seen = firstMiss.load();
                while (i < seen && !firstMiss.compare_exchange_weak(seen, i)) {
                }
                if (then) then(i, trace);
                return;
            }
            trace.m_tempTableRow = row;
            if (trace.m_tempTableRow < 0) {
                if (then) then(i, trace);
                return;
            }
            for (const Target& target : targets) {
                if (static_cast<uint64_t>(trace.m_tempTableRow) >= target.rowLimit ||
                    static_cast<uint64_t>(target.slot) >= trace.m_headers->length) {
                    anyLong.store(true, std::memory_order_relaxed);
                    return;
                }
            }
            for (size_t t = 0; t < width; ++t) former[i * width + t] = trace.m_headers->m_data[targets[t].slot];
            written[i] = 1;
            write(trace);
            trace.m_tempTableRow = -9999;
            if (then) then(i, trace);
        }, Gather::kCopyWorkers);
        return firstMiss.load();
    };
    const size_t miss = lookUpAndWrite(0);
    const auto restore = [&](size_t from) {
        for (size_t i = from; i < traces.size(); ++i)
            if (written[i])
                for (size_t t = 0; t < width; ++t) traces[i]->m_headers->m_data[targets[t].slot] = former[i * width + t];
    };
    if (miss < traces.size() && width > 1) {
        // Separate calls would look every later column up in the rebuilt
        // map from the first trace on: the columns are made one by one, as
        // those calls make them, then `then` runs on every trace.
        restore(0);
        for (const auto& column : columns) updateGatherColumns(table, gather, {column}, nullptr);
        if (then)
            WorkerPool::in_blocks(static_cast<int64_t>(traces.size()), Gather::kFillBlock,
                                  [&](int64_t k) { then(static_cast<size_t>(k), *traces[static_cast<size_t>(k)]); });
        return true;
    }
    if (miss < traces.size()) {
        restore(miss);
        table.prepMapIDForLookup();
        lookUpAndWrite(miss);
    }
    if (!anyLong.load()) return true;
    for (size_t i = 0; i < traces.size(); ++i) {
        Trace* trace = traces[i];
        if (trace->m_tempTableRow < 0) continue;
        write(*trace);
        trace->m_tempTableRow = -9999;
        if (then) then(i, *trace);
    }
    return true;
}

}  // namespace Tarnwick
