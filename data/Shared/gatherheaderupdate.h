#pragma once

#include "data/Shared/table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Gather;
class Trace;

// Table::updateGather of one or more tables, for a caller that passes over
// the traces itself, with other work on each trace: made ready (header
// slots added, ID maps rebuilt) on construction, which locks the tables
// until destruction (all at once, by address); `apply` on each trace in use,
// each on one thread; then `finish` on the calling thread.
class GatherHeaderUpdate {
public:
    // For a gather with traces, or one about to be given them (the headers
    // are added whatever its trace count; updateGather adds none to a
    // gather without traces).
    GatherHeaderUpdate(const std::shared_ptr<Gather>& gather, const std::vector<Table::GatherSource>& sources);
    // One table's update with its reports on standard output.
    GatherHeaderUpdate(const Table& table, const std::shared_ptr<Gather>& gather, bool allColumns, bool verbose,
                       bool timing);
    ~GatherHeaderUpdate();
    GatherHeaderUpdate(const GatherHeaderUpdate&) = delete;
    GatherHeaderUpdate& operator=(const GatherHeaderUpdate&) = delete;

    // True when no table has anything for the gather.
    bool empty() const;
    // The tables' values into the trace, in order. False when the trace's
    // row lies past the end of a column, which a read would grow: the trace
    // then waits for `finish`, and so must whatever the caller does with it
    // after the update.
    bool apply(int32_t index, Trace& trace);
    // The waiting traces' updates, in trace order; their indices.
    std::vector<int32_t> finish();
    // apply on every trace on the worker pool, then finish.
    void run();

private:
    struct Updates;
    std::shared_ptr<Gather> m_gather;
    std::vector<std::unique_lock<std::recursive_mutex>> m_locks;
    std::unique_ptr<Updates> m_updates;
};

// For each (column, asFlag) what Table::gather_update_killed (true) or
// gather_update_polarity (false) does with that column, in one pass over the
// traces for all of them, the columns added in their order as separate calls
// add them. `then` (when set) runs on each trace in use, with its index in the
// gather, after its values, in the same pass, and again on a trace whose
// values change later in the call (after a rebuild of the ID map, or when
// written on the calling thread): it must give the same result when run
// again. Calls for one index never overlap. Where the table's ID map must be
// rebuilt, the columns are made one by one, each in the map the separate
// calls would use. False, with nothing done, when the gather or the table
// lacks the ID. Locks the table.
bool updateGatherColumns(const Table& table, const std::shared_ptr<Gather>& gather,
                         const std::vector<std::pair<std::string, bool>>& columns,
                         const std::function<void(size_t, Trace&)>& then);

}  // namespace Tarnwick
