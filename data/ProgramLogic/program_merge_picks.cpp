// Trace-table and pick operations of a merge across its connections.

#include "data/ProgramLogic/program_merge.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/ProgramLogic/mergepickjournal.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/program_merge_picks";

// One thread per connection on `work`, joined in start order: false when a
// connection's work did not land, `failed` (when given) then the path of the
// first such dataset.
bool onEveryConnection(const std::vector<std::shared_ptr<Dataset_Base>>& connections,
                       const std::function<void(Dataset_Base&)>& prepare,
                       const std::function<bool(Dataset_Base&)>& work, RootPath* failed)
{
    // One flag per connection, each written by its own thread only.
    std::vector<char> landed(connections.size(), 1);
    // The threads refer to `landed` and `work` by reference, so every one of them must be joined
    // before this function returns.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < connections.size(); ++i) {
        const std::shared_ptr<Dataset_Base>& dataset = connections[i];
        // A null connection is skipped with its flag still 1. The loop at the end therefore never
        // reaches it and can call path() on whatever it stops at.
        if (!dataset) continue;
        // Runs on the calling thread before the dataset's own thread starts, so what it stores in
        // the dataset is in place when `work` reads it.
        prepare(*dataset);
        // `dataset` and `i` are copied, because the loop variables have moved on or gone by the
        // time the thread runs. The shared pointer copy also keeps the dataset alive meanwhile.
        const auto run = [&landed, &work, dataset, i] { landed[i] = work(*dataset) ? 1 : 0; };
        try {
            threads.emplace_back(run);
        } catch (const std::system_error&) {
            ErrorReporter::instance().report("Cannot start a thread; working on this thread", __LINE__, kSource);
            // The work is done here instead, so a system short of threads makes the call slower
            // but leaves no connection out.
            run();
        }
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < connections.size(); ++i) {
        if (landed[i]) continue;
        if (failed) *failed = connections[i]->path();
        return false;
    }
    return true;
}

// The merge record of the pick version last picked or edited.
constexpr const char* kPickVersionLastFile = "PickVersionLast";
constexpr const char* kPickVersionKey = "PickVersion";
// Rows read at a time while looking for a pick.
constexpr int64_t kPickScanRows = 200000;

}  // namespace

// Writes the modified picks of one gather into the connections they came from. True also covers
// the case of nothing to write: no gather, no traces, or a gather without the Counter or pick
// header.
bool Program_Merge::gather_picks_save(const std::shared_ptr<Gather>& gather, const std::string& pickColumn,
                                      bool notify)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || gather->traceCount() == 0 || !gather->m_dictionary->exists("Trace", "Counter") ||
        !gather->m_dictionary->exists("Trace", pickColumn))
        return true;
    m_pick_timer = std::chrono::steady_clock::now();
    // The column is forgotten as one known to hold picks, since this save may remove its last one;
    // pick_column_holds_picks looks again when next asked.
    m_pickColumnsHeld.erase(pickColumn);
    pick_version_touched(pickColumn);
    std::shared_ptr<PickModData> pmd;
    if (notify) pmd = std::make_shared<PickModData>(gather, pickColumn);
    // The modified picks of each connection's traces, written through the
    // journal: in every connection or in none.
    const int32_t connectionSlot = gather->headerIndex(Hdr::Trace, Hdr::ConnectionID);
    const int32_t counterSlot = gather->headerIndex(Hdr::Trace, Hdr::Counter);
    const int32_t pickSlot = gather->headerIndex(Hdr::Trace, pickColumn);
    const int32_t traces = gather->traceCount();
    // The producer runs once per connection and goes through the whole gather each time, keeping
    // the traces whose ConnectionID matches. With 3 connections and 100 traces that makes 300
    // visits, and a modified trace is added once, for its own connection.
    const bool written =
        connectionSlot < 0 || picks_write_everywhere([&](size_t, Dataset_Base& dataset, const PickAdd& add) {
            for (int32_t i = 0; i < traces; ++i) {
                const auto trace = gather->getTrace(i, false);
                if (!trace->getFlag(Hdr::PickModified, false) ||
                    trace->getHeaderInt64(connectionSlot) != dataset.m_connection_id)
                    continue;
                add(pickColumn, trace->getHeaderInt64(counterSlot), static_cast<float>(trace->getHeader(pickSlot)));
            }
            return true;
        });
    const auto now = std::chrono::steady_clock::now();
    m_picks_save_us = std::chrono::duration_cast<std::chrono::microseconds>(now - m_pick_timer).count();
    m_pick_timer = now;
    // Picks that did not reach a connection stay modified: the next save
    // writes them again.
    if (written) gather->setFlag("PickModified", false);
    if (notify) {
        for (const auto& cached : m_daf_prior_map)
            if (cached.second) pmd->apply(cached.second);
        Q_EMIT signal_picks_modified(pmd);
    }
    return written;
}

// Keeps one entry for each slot, with an empty string for a null connection, so that position k
// here and m_connections[k] mean the same dataset. The journal addresses its chunks by that k.
std::vector<std::string> Program_Merge::connection_paths()
{
    std::vector<std::string> paths;
    for (const auto& dataset : m_connections) paths.push_back(dataset ? dataset->path().text() : std::string());
    return paths;
}

// False for an index past the end or an empty slot, so a journal naming a connection the merge
// does not have counts as a failed write, not as one already done.
bool Program_Merge::journal_chunk_write(size_t k, const std::shared_ptr<StreamBatchPickData_File>& chunk)
{
    return k < m_connections.size() && m_connections[k] && m_connections[k]->merge_picks(chunk);
}

// Finishes a pick write that was committed to the journal but not carried through to every
// connection. On failure the reason is kept for picks_failure_text and reported.
void Program_Merge::picks_journal_settle()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid()) return;
    std::string why;
    const auto write = [this](size_t k, const std::shared_ptr<StreamBatchPickData_File>& chunk) {
        return journal_chunk_write(k, chunk);
    };
    // Gives the journal the reason a connection refuses picks; an empty text stands for no
    // refusal, and also for a slot without a connection.
    const auto unwritable = [this](size_t k) {
        return k < m_connections.size() && m_connections[k] ? m_connections[k]->picks_refusal() : std::string();
    };
    // Uses pickModHistory_enter rather than the plain append, because the same journal may be
    // settled more than once and must not enter its history row twice.
    const auto noter = [this](const std::string& column, const std::string& action, const std::string& file) {
        return pickModHistory_enter(column, action, file);
    };
    if (!MergePickJournal::settle(m_mergeFolder, connection_paths(), write, why, unwritable, &m_picks_set_aside,
                                  noter)) {
        m_picks_apply_failure = why;
        VELMORA_REPORT("the unfinished pick write of " + m_mergeFolder.text() + " could not be finished: " + why);
    }
}

// The common path of all pick writes: each connection's producer fills a journal, the journal is
// committed, and only then are the datasets changed. A failure before the commit leaves them
// untouched; one after it leaves a committed journal to be finished. During a gathering it stops
// after filling the journal.
bool Program_Merge::picks_write_everywhere(const PickProducer& produce)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Records both the text and the place of the failure, so callers that get false can ask
    // picks_failure_text and picks_failure_path.
    const auto fail = [this](const std::string& why, const RootPath& path) {
        m_picks_apply_failure = why;
        m_picks_save_failure = path;
        return false;
    };
    if (!valid()) return fail("the merge is not open", RootPath());
    // The connection whose write did not land, for the failure.
    RootPath unwritten;
    const auto writeTold = [&](size_t k, const std::shared_ptr<StreamBatchPickData_File>& chunk) {
        if (journal_chunk_write(k, chunk)) return true;
        if (k < m_connections.size() && m_connections[k]) unwritten = m_connections[k]->path();
        return false;
    };
    // While picks are gathered, they go into the gathering's journal, and
    // its commit writes them.
    const std::shared_ptr<MergePickJournal> gathering = m_picks_gathering;
    // A failed gathering stays failed: later writes are turned away with the first reason until
    // picks_gather_begin or picks_gather_drop clears it, so a partial set cannot be committed.
    if (gathering && !m_picks_gathering_failure.empty()) return fail(m_picks_gathering_failure, m_mergeFolder);
    MergePickJournal own(m_mergeFolder);
    MergePickJournal& journal = gathering ? *gathering : own;
    std::string why;
    journal.set_noter([this](const std::string& column, const std::string& action, const std::string& file) {
        return pickModHistory_enter(column, action, file);
    });
    // begin() is given the writer because it may have to write chunks itself before a new journal
    // can start. `unwritten` then names the connection that failed; if none did, the merge folder
    // is named.
    if (!gathering && !journal.begin(connection_paths(), writeTold, why))
        return fail(why, unwritten.valid() ? unwritten : m_mergeFolder);
    // Every connection's picks go into the journal before any dataset
    // changes; a column a connection cannot take (a refused name, a column
    // it lacks, a column file that takes no writes) changes nothing.
    bool refused = false;
    std::string refusedColumn, refusedReason;
    RootPath refusedPlace;
    int64_t added = 0;
    for (size_t k = 0; k < m_connections.size() && !refused; ++k) {
        Dataset_Base* dataset = m_connections[k].get();
        if (!dataset) continue;
        // The first column is checked too, the empty name included: nothing
        // that no dataset can take goes into the journal.
        bool checkedAny = false;
        std::string checked;
        // Turns false at the first column this dataset cannot take. The producer is not told and
        // may go on calling `add`; those calls return at once.
        bool usable = true;
        const RootPath place = dataset->path();
        const std::string& path = place.text();
        const PickAdd add = [&](const std::string& column, int64_t counter, float pick) {
            if (!usable) return;
            // The column is checked when it changes, not for every pick. A run of 1000 picks in
            // one column costs one check; the sequence A, B, A costs three.
            if (!checkedAny || column != checked) {
                checkedAny = true;
                checked = column;
                // The order matters: the name is validated before the dataset is asked about it,
                // and whether the column can be written is asked only once it is known to exist.
                refusedReason = !path_name_valid(column)                ? "the column name is refused"
                                : !dataset->trace_column_exists(column)   ? "the dataset has no such column"
                                : !dataset->trace_column_writable(column) ? "its column takes no writes"
                                                                          : "";
                usable = refusedReason.empty();
                if (!usable) {
                    refused = true;
                    refusedColumn = column;
                    refusedPlace = place;
                    return;
                }
            }
            journal.add(k, path, column, counter, pick);
            ++added;
        };
        // A producer that returns false ends the write even if it has already added picks. Nothing
        // has been committed, so no dataset has changed, and a running gathering is marked as
        // failed.
        if (!produce(k, *dataset, add)) {
            if (gathering) m_picks_gathering_failure = "the picks were not made for " + path + "; none stored";
            return fail("the picks were not made for " + path + "; none stored", place);
        }
    }
    if (refused) {
        const std::string text = "the picks of column \"" + name_printable(refusedColumn) +
                                 "\" could not be stored in " + refusedPlace.text() + ": " + refusedReason +
                                 "; none stored in the merge";
        if (gathering) m_picks_gathering_failure = text;
        return fail(text, refusedPlace);
    }
    if (gathering) {
        // These picks are counted as gathered, not landed; picks_gather_commit adds them to
        // m_picks_landed once the journal is committed.
        m_picks_gathered += added;
        if (journal.intact(why)) return true;
        m_picks_gathering_failure = why + "; none stored in the merge";
        return fail(m_picks_gathering_failure, m_mergeFolder);
    }
    // The turning point: up to here a failure means that nothing is stored, and from here on the
    // write is to be completed, now or later.
    if (!journal.commit(why)) return fail(why + "; none stored in the merge", m_mergeFolder);
    // Counted before apply() because a committed journal is finished later if applying it fails
    // now.
    m_picks_landed += added;
    if (!journal.apply(writeTold, why)) {
        // Committed: the next pick write or opening of the merge finishes it.
        const RootPath path = unwritten.valid() ? unwritten : m_mergeFolder;
        return fail(why + ": " + VelmoraFileSystem::instance().failure_reason(path) +
                        "; the merge finishes the write when it is next opened",
                    path);
    }
    return true;
}

// Starts a new journal in place of any gathering still open, whose uncommitted picks are thereby
// given up. Until the commit or the drop, picks_write_everywhere sends its picks here.
void Program_Merge::picks_gather_begin()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_picks_gathering = std::make_shared<MergePickJournal>(m_mergeFolder);
    m_picks_gathered = 0;
    m_picks_gathering_failure.clear();
}

void Program_Merge::picks_gather_drop()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_picks_gathering.reset();
    m_picks_gathered = 0;
    m_picks_gathering_failure.clear();
}

int64_t Program_Merge::picks_gathered()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_picks_gathered;
}

// Writes the gathered picks together with their history entries. The gathering is over after this
// call whether it succeeds or not, so a retry has to gather the picks again.
bool Program_Merge::picks_gather_commit(const std::vector<PickHistoryEntry>& entries)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The journal, failure and count are copied out first, because the drop below resets all three
    // members.
    const std::shared_ptr<MergePickJournal> journal = m_picks_gathering;
    const std::string refused = m_picks_gathering_failure;
    const int64_t gathered = m_picks_gathered;
    picks_gather_drop();
    const auto fail = [this](const std::string& why, const RootPath& path) {
        m_picks_apply_failure = why;
        m_picks_save_failure = path;
        return false;
    };
    if (!journal) return fail("no picks were gathered", m_mergeFolder);
    if (!refused.empty()) return fail(refused, m_mergeFolder);
    if (!valid()) return fail("the merge is not open", RootPath());
    // With no picks there is nothing to journal, so the history rows are appended directly. The
    // first row that fails ends the loop, and the rows before it stay written.
    if (gathered == 0) {
        for (const PickHistoryEntry& e : entries)
            if (!pickModHistory_append(e.column, e.action, e.file)) {
                // The history's file is the one that failed.
                const RootPath failed = file("PickModHistory.tbl");
                return fail("the pick history could not be written: " +
                                VelmoraFileSystem::instance().failure_reason(failed),
                            failed);
            }
        return true;
    }
    RootPath unwritten;
    const auto writeTold = [&](size_t k, const std::shared_ptr<StreamBatchPickData_File>& chunk) {
        if (journal_chunk_write(k, chunk)) return true;
        if (k < m_connections.size() && m_connections[k]) unwritten = m_connections[k]->path();
        return false;
    };
    std::string why;
    if (!journal->begin(connection_paths(), writeTold, why))
        return fail(why + "; none of these picks stored in the merge", unwritten.valid() ? unwritten : m_mergeFolder);
    // Notes have to go in before commit(), so that picks and history entries are made durable
    // together and a later settling can still enter the rows through the noter.
    for (const PickHistoryEntry& e : entries) journal->note(e.column, e.action, e.file);
    if (!journal->commit(why)) return fail(why + "; none stored in the merge", m_mergeFolder);
    m_picks_landed += gathered;
    // Only after the commit, so that a gathering that stored nothing does not change the version
    // the dialogs offer first.
    for (const PickHistoryEntry& e : entries) pick_version_touched(e.column);
    if (!journal->apply(writeTold, why)) {
        const RootPath path = unwritten.valid() ? unwritten : m_mergeFolder;
        return fail(why + ": " + VelmoraFileSystem::instance().failure_reason(path) +
                        "; the merge finishes the write when it is next opened",
                    path);
    }
    return true;
}

bool Program_Merge::trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>& picks)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!picks) return true;
    // An empty batch counts as stored without starting a journal. Otherwise each connection looks
    // up its own entry by id, and a connection without one adds nothing and still succeeds.
    const bool stored = picks->empty() || picks_write_everywhere([&](size_t, Dataset_Base& dataset, const PickAdd& add) {
        const auto found = picks->m_entries.find(dataset.m_connection_id);
        if (found == picks->m_entries.end() || !found->second) return true;
        const StreamBatchPickData_File& entry = *found->second;
        // The entry's own column name wins, and the batch's name fills in when it has none.
        const std::string column = entry.PickName.empty() ? picks->m_name : entry.PickName;
        for (const auto& [counter, pick] : entry.m_arrivals) add(column, counter, pick);
        return true;
    });
    // The batch is emptied even when the write failed, so the caller cannot hand the same object
    // in again to retry.
    picks->m_entries.clear();
    // Predicted picks of the tomography jobs come this way too: only flows
    // (through their history entries) and hand picks name the last version.
    m_pickColumnsHeld.clear();
    return stored;
}

// The reason of the latest failure. A successful write does not reset it here, so it is meaningful
// only right after a call that returned false.
std::string Program_Merge::picks_failure_text()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_picks_apply_failure;
}

// A running total that callers can compare before and after a step. It includes picks that are
// committed but whose writing into the datasets was interrupted.
int64_t Program_Merge::picks_landed()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_picks_landed;
}

RootPath Program_Merge::picks_failure_path()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_picks_save_failure;
}

// Adds the column in all connections at once, one thread each. On false, `failed` names the first
// connection in order that did not take it; the others may have the column by then.
bool Program_Merge::trace_column_add(const std::string& name, RootPath* failed)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool landed = onEveryConnection(
        m_connections, [&](Dataset_Base& d) { d.m_traceColumnName = name; },
        [](Dataset_Base& d) { return d.trace_column_add(); }, failed);
    // Emitted with the lock held. Slots connected directly run on this thread and may call back
    // into the merge, which the recursive mutex allows.
    Q_EMIT signal_trace_column_added();
    return landed;
}

bool Program_Merge::trace_column_fill(const std::string& name, int32_t value, RootPath* failed)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Every trace of every connection, through the journal: a kill part way
    // leaves all connections as they were or all filled.
    const bool landed = picks_write_everywhere([&](size_t, Dataset_Base& d, const PickAdd& add) {
        const int64_t traces = d.trace_count();
        // Counters run from 0 to trace_count() - 1: a dataset of 3 traces gets values for 0, 1 and
        // 2.
        for (int64_t counter = 0; counter < traces; ++counter) add(name, counter, static_cast<float>(value));
        return true;
    });
    // The place is read from the member that picks_write_everywhere sets when it fails, which
    // still belongs to this call because the lock is held throughout.
    if (!landed && failed) *failed = m_picks_save_failure;
    // The fill may have overwritten the picks of a column known to hold some, so that knowledge is
    // dropped.
    m_pickColumnsHeld.clear();
    Q_EMIT signal_trace_column_added();
    return landed;
}

bool Program_Merge::trace_column_copy_float(const std::string& source, const std::string& target,
                                            bool onlySourcePositive, bool onlyTargetNegative, RootPath* failed)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Stopwatch watch;
    // Each connection gives the rows it changes, written through the journal:
    // in every connection or in none.
    const bool landed = picks_write_everywhere([&](size_t, Dataset_Base& d, const PickAdd& add) {
        // The options travel as fields of the dataset, so all four must be set before
        // picks_copy_plan is called. The plan only reports counter and value; the writing is left
        // to the journal.
        d.m_copyOnlySourcePositive = onlySourcePositive;
        d.m_copyOnlyTargetNegative = onlyTargetNegative;
        d.m_copySource = source;
        d.m_copyTarget = target;
        return d.picks_copy_plan([&](int64_t counter, float value) { add(target, counter, value); });
    });
    if (!landed && failed) *failed = m_picks_save_failure;
    elapsed_print_millisec(watch, "Program_Merge::trace_column_copy_float ");
    m_pickColumnsHeld.clear();
    pick_version_touched(target);
    Q_EMIT signal_trace_column_added();
    return landed;
}

// Hands the whole list to every dataset. Each pair is connection id first, then trace counter, as
// gather_unkill_traces builds it.
void Program_Merge::traces_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool killed)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (traces.empty()) return;
    for (const auto& dataset : m_connections)
        if (dataset) dataset->trace_kill(traces, killed);
    Q_EMIT signal_traces_killed(traces, killed);
}

void Program_Merge::gather_unkill_traces(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return;
    const auto& dict = *gather->m_dictionary;
    if (!dict.exists("Trace", "ConnectionID") || !dict.exists("Trace", "Counter") || !dict.exists("Trace", "Killed"))
        return;
    const int32_t conn = gather->headerIndex("Trace", "ConnectionID");
    const int32_t counter = gather->headerIndex("Trace", "Counter");
    const int32_t killed = gather->headerIndex("Trace", "Killed");
    std::vector<std::pair<int64_t, int64_t>> pairs;
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const auto t = gather->m_traceList[static_cast<size_t>(i)];
        // Headers come back as floating point, so they are rounded before use as a flag or an id:
        // 0.4 counts as not killed, 0.5 as killed.
        if (std::llround(t->getHeader(killed)) != 0)
            pairs.emplace_back(std::llround(t->getHeader(conn)), std::llround(t->getHeader(counter)));
    }
    // traces_kill takes the lock itself. With `killed` false it clears the flag in the datasets;
    // the gather's own headers are not changed here.
    if (!pairs.empty()) traces_kill(pairs, false);
}

// The union over all connections: a column found in just one of them is listed, each name appears
// once, and the result is sorted.
std::vector<std::string> Program_Merge::pick_column_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& dataset : m_connections) {
        if (!dataset) continue;
        for (const std::string& name : dataset->pick_column_names())
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Adds a row and saves the whole table, then records the column as the version last touched, which
// happens only if the save succeeded. Without a loaded history or an open merge it does nothing
// and returns true.
bool Program_Merge::pickModHistory_append(const std::string& name, const std::string& action,
                                          const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pickModHistory || !valid()) return true;
    Table& t = *m_pickModHistory;
    const auto row = static_cast<uint64_t>(t.addRow());
    t.putString(row, t.column_index("Name", -1), name);
    t.putString(row, t.column_index("Action", -1), action);
    t.putString(row, t.column_index("File", -1), file);
    const RootPath path = this->file("PickModHistory.tbl");
    if (!saved(VelmoraFileSystem::instance().table_save(path, m_pickModHistory), path)) return false;
    pick_version_touched(name);
    return true;
}

// Appends the row unless one with the same name and file exists. The action is not compared, so
// entering column "A" and file "f" a second time with another action adds nothing.
bool Program_Merge::pickModHistory_enter(const std::string& name, const std::string& action,
                                         const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid()) return true;
    if (!m_pickModHistory) pickModHistory_load();
    Table& t = *m_pickModHistory;
    const int32_t nameColumn = t.column_index("Name", -1), fileColumn = t.column_index("File", -1);
    for (int64_t r = 0; r < t.row_count(); ++r)
        if (t.getString(static_cast<uint64_t>(r), nameColumn) == name &&
            t.getString(static_cast<uint64_t>(r), fileColumn) == file)
            return true;
    return pickModHistory_append(name, action, file);
}

// ---- the pick version dialogs start with ---------------------------------------------------

bool Program_Merge::pick_column_holds_picks(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (name.empty()) return false;
    // Only a found pick is remembered. A negative answer is worked out again each time, so picks
    // that arrive later are noticed without any reset.
    if (m_pickColumnsHeld.count(name)) return true;
    for (const auto& dataset : m_connections) {
        if (!dataset || !dataset->trace_column_exists(name)) continue;
        const int64_t count = dataset->trace_count();
        // Two columns: a list of one reads every column of the table.
        dataset->m_traceAllColumns = false;
        // The read settings are fields of the dataset and stay as set here; other code that reads
        // traces must set its own before each read.
        dataset->m_traceColumns = {name, Hdr::Killed};
        dataset->m_traceDecimation = 1;
        for (int64_t start = 0; start < count; start += kPickScanRows) {
            dataset->TraceTable_StartIndex = start;
            // The end index is inclusive, hence the -1. With 450000 traces the blocks are 0 to
            // 199999, 200000 to 399999 and 400000 to 449999.
            dataset->TraceTable_EndIndex = std::min(count, start + kPickScanRows) - 1;
            dataset->traces_by_counter_range();
            const std::shared_ptr<Table> rows = dataset->m_traceTable;
            // The dataset lets go of the block, so its memory is freed when `rows` goes out of
            // scope and not only when the next read replaces it.
            dataset->m_traceTable.reset();
            if (!rows) continue;
            const int32_t col = rows->column_index(name, -1);
            if (col < 0) break;
            const auto n = static_cast<uint64_t>(std::max<int64_t>(rows->row_count(), 0));
            for (uint64_t row = 0; row < n; ++row) {
                const double pick = rows->getDouble(row, col);
                // A pick counts when it is finite and above zero; zero, negative values and NaN
                // all mean no pick. The first hit ends the search over all connections.
                if (std::isfinite(pick) && pick > 0.0) {
                    m_pickColumnsHeld.insert(name);
                    return true;
                }
            }
        }
    }
    return false;
}

// Asks the record on disk first, then the last row of the pick history, and gives an empty string
// when neither has a name.
std::string Program_Merge::pick_version_last()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid()) return std::string();
    // Another process (a flow or picking job) may have written it since.
    const RootPath path = file(kPickVersionLastFile);
    if (VelmoraFileSystem::instance().file_exists(path)) {
        const auto record = VelmoraFileSystem::instance().dataStore_read(path);
        if (record && record->value_exists(kPickVersionKey)) {
            // The member takes over the value on disk, because pick_version_touched compares
            // against it to decide whether the record needs writing.
            m_pickVersionLast = record->value_get(kPickVersionKey, "");
            return m_pickVersionLast;
        }
    }
    if (m_pickModHistory) {
        const int32_t col = m_pickModHistory->column_index("Name", -1);
        const int64_t rows = m_pickModHistory->row_count();
        if (col >= 0 && rows > 0) return m_pickModHistory->getString(static_cast<uint64_t>(rows - 1), col);
    }
    return std::string();
}

void Program_Merge::pick_version_touched(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Saving the same version repeatedly is common while picking by hand; the comparison spares a
    // file write each time.
    if (!valid() || name.empty() || name == m_pickVersionLast) return;
    m_pickVersionLast = name;
    auto record = std::make_shared<DataStore>();
    record->value_set(kPickVersionKey, name);
    // Which version the dialogs offer first: without the record they fall
    // back on the history (the file layer reports a failed save).
    static_cast<void>(VelmoraFileSystem::instance().dataStore_save(file(kPickVersionLastFile), record));
}

// Returns the first candidate that holds picks: the last version, then `preferred`, then
// Hdr::Pick_User, then the remaining columns in sorted order. If the last version is empty and
// `preferred` has no picks but Pick_User has, Pick_User is returned.
std::string Program_Merge::pick_version_default(const std::string& preferred)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> candidates = {pick_version_last(), preferred, Hdr::Pick_User};
    const std::vector<std::string> names = pick_column_names();
    candidates.insert(candidates.end(), names.begin(), names.end());
    std::set<std::string> tried;
    for (const std::string& name : candidates) {
        // The same name can come from several sources; `tried` keeps a column without picks from
        // being scanned in full more than once.
        if (name.empty() || !tried.insert(name).second) continue;
        if (pick_column_holds_picks(name)) return name;
    }
    // No column holds picks, so the answer is just a name to start with, and the column need not
    // exist in any connection.
    return preferred.empty() ? std::string(Hdr::Pick_User) : preferred;
}

}  // namespace Tarnwick
