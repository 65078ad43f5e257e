/*
 * Collects changes to the pick and kill columns of a merge's trace tables in memory, then writes
 * them in one call. run() checks the record, the merge, the columns and the model, then starts one
 * worker object of this same class per connection. A worker runs its operations one after another
 * and keeps the results in m_columnChanges, which are laid over the windows read later, so an
 * operation sees what earlier ones left while the dataset still holds its old values. A fold count
 * takes a separate path on the calling thread and fills columns of the shot and station tables.
 */
#include "data/Job/tracetablemodification.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/Job/jobrecord.h"
#include "data/Job/tracetablemodjob.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/tracetablemodification";

// Columns of the merge tables that a fold count must not overwrite.
bool foldColumnAllowed(const std::string& name)
{
    // Both general name checks come first, so the list below only has to hold names that are well
    // formed but reserved for the geometry.
    if (!path_name_valid(name) || !Program_Merge::id_column_name(name)) return false;
    static const char* const kGeometry[] = {"ShotID",    "StationID",  "Polarity",   "Killed",      "Easting",
                                            "Northing",  "Elevation",  "Depth",      "WaterDepth",  "Uphole",
                                            "LineNumber", "PointNumber", "PointIndex"};
    std::string lower = name;
    // The comparison ignores case, so "shotid" is refused just as "ShotID" is. The unsigned char
    // parameter matters: std::tolower is undefined for the negative values that a plain char can
    // hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* g : kGeometry) {
        std::string l = g;
        std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (l == lower) return false;
    }
    return true;
}

}  // namespace

// Every read of the record in this class goes through this table. A key has to be declared here,
// or in the operations' shared table for a child record, before run() or a worker reads it.
const JobOptions& TraceTableModification::declaredOptions()
{
    // Built on the first call and shared from then on. The workers call this in parallel, which
    // the language allows for: one thread initialises a local static while the others wait.
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part("Trend"),
        // Off, keep inside the offset range, keep outside it.
        JobOption::choice(Hdr::Offset_Method, "0", {"0", "1", "2"}),
        // The offset window, used while a method is chosen, as the trace
        // iterator reads it: its maximum at or above its minimum.
        JobOption::number(Hdr::MinOffset, 0.0, 0.0, Iterator_DiskTableWithMergeGeometry::kMaxOffsetLimit)
            .when(Hdr::Offset_Method),
        JobOption::number(Hdr::MaxOffset, 0.0, 0.0, Iterator_DiskTableWithMergeGeometry::kMaxOffsetLimit)
            .when(Hdr::Offset_Method)
            .placedBy(tracetable_maxOffsetWindow),
        // Off, require inside the polygon, require outside it.
        JobOption::choice(Hdr::Polygon_ShotMethod, "0", {"0", "1", "2"}),
        JobOption::choice(Hdr::Polygon_StationMethod, "0", {"0", "1", "2"}),
        JobOption::choice(Hdr::Polygon_CdpMethod, "0", {"0", "1", "2"}),
        JobOption::childRecord("PickShift", TraceTableModJob::operationOptions()),
        JobOption::childRecord("PickKillUsingTrend", TraceTableModJob::operationOptions()),
        JobOption::childRecord("PickKillDelayTimeError", TraceTableModJob::operationOptions()),
        JobOption::childRecord("PickCopy", TraceTableModJob::operationOptions()),
        JobOption::childRecord("PickKill", TraceTableModJob::operationOptions()),
        JobOption::childRecord("PickFold", TraceTableModJob::operationOptions()),
        JobOption::childRecord("TraceUnkill", TraceTableModJob::operationOptions()),
        JobOption::flag("chkOnlyFromValid", false),
        JobOption::flag("chkOnlyToInvalid", false),
        // The delay-time model whose branch limits the picks changed.
        JobOption::name(Hdr::ModelName_DelayTime, false),
    };
    return options;
}

// A window holds at least one row: an argument of 0 or below becomes 1.
TraceTableModification::TraceTableModification(int64_t windowRows) : m_windowRows(std::max<int64_t>(windowRows, 1))
{
}
TraceTableModification::~TraceTableModification() = default;

// Runs the checks from cheap to costly, and each refusal returns before a worker exists, so the
// datasets are untouched by then. After the workers have ended it goes through their read
// failures, writes, and only then adds up the counts.
void TraceTableModification::run()
{
    const JobRecord o = record(declaredOptions());
    // The trend, a blob of its own beside the options.
    record_whole().printContents("", true);
    setJobName("Trace table mod");

    const std::string mergeName = o.merge();
    const std::string root = o.root();
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) {
        result_failed("TraceTableModification::run() " + reason + "; nothing changed");
        return;
    }
    m_merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!m_merge->valid()) {
        result_failed("TraceTableModification::run() the merge could not be opened; nothing changed");
        return;
    }
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason)) {
        result_failed("TraceTableModification::run() " + reason + "; nothing changed");
        return;
    }
    // Geometry and polygon are loaded once and shared by all workers, while the trend and the
    // model are cloned for each worker further down.
    m_geometry = TomoInversion_Tables::create(m_merge->shot_table(), m_merge->station_table());
    m_polygon = m_merge->polygon();
    // The trend is a binary part and not a child record, so its presence is passed separately. A
    // missing column ends the run as "nothing to do" and not as a failure.
    const std::string missing = tracetable_columns_missing(*m_merge, o, record(declaredOptions()).part("Trend") != nullptr);
    if (!missing.empty()) {
        result_nothing_to_do("TraceTableModification::run() " + missing + "; nothing changed");
        return;
    }
    // This stops the run for a model that is there but cannot be opened. A name with nothing
    // behind it passes and leaves m_model empty below.
    if (const std::string refused = tracetable_model_refusal(*m_merge, o); !refused.empty()) {
        result_failed("TraceTableModification::run() " + refused + "; nothing changed");
        return;
    }
    // A fold count excludes the other operations: a record that holds both "PickFold" and
    // "PickShift" gets the fold alone. When pick_fold() returns false it has already told the
    // failure, so no result is set here.
    if (o.holds("PickFold")) {
        if (pick_fold()) result_success();
        return;
    }

    // The model is optional for most operations. Without one, no branch is handed to the iterators
    // and the rows are not limited by branch.
    if (o.holds(Hdr::ModelName_DelayTime)) {
        const std::string name = o.text(Hdr::ModelName_DelayTime);
        std::cout << "TraceTableModJob::run_thread() dt " << name << std::endl;
        if (m_merge->delayTime_exists(name)) m_model = m_merge->delayTime_get(name, false);
    }
    if (const std::shared_ptr<Buffer> part = record(declaredOptions()).part("Trend")) m_trend = std::make_shared<MoveoutTrendData>(part);

    // A delay-time kill needs its model.
    if (o.holds("PickKillDelayTimeError") && !m_model) {
        std::cout << "TraceTableModification::run() PickKillDelayTimeError refused: no delay-time model"
                  << std::endl;
        // The run goes on if something else is left to do, and the delay-time kill is then passed
        // over. A trend kill counts only when its trend was read: a record with
        // "PickKillDelayTimeError" and "PickKillUsingTrend" but no trend part ends here, while one
        // with "PickShift" continues.
        const bool others = (o.holds("PickKillUsingTrend") && m_trend) || o.holds("TraceUnkill") ||
                            o.holds("PickCopy") || o.holds("PickKill") || o.holds("PickShift");
        if (!others) {
            result_failed("TraceTableModification::run() PickKillDelayTimeError needs a delay-time model; "
                          "nothing changed");
            return;
        }
    }

    const int32_t connections = m_merge->connection_count();
    // The connection with the most traces reports the progress, as it is likely to take longest.
    // On a tie the first one wins: with 500, 2000 and 2000 traces m_reporting becomes 1. If none
    // has more than one trace it stays 0.
    int64_t best = 1;
    m_reporting = 0;
    for (int32_t i = 0; i < connections; ++i) {
        const auto d = m_merge->connection(i);
        const int64_t n = d ? d->trace_count() : 0;
        if (n > best) {
            best = n;
            m_reporting = i;
        }
    }

    std::vector<std::unique_ptr<TraceTableModification>> workers;
    std::vector<std::function<void()>> tasks;
    // A worker is made even for a connection that is null, so that the worker's position stays
    // equal to the connection's index. changes_write() finds the changes of dataset k in
    // workers[k].
    for (int32_t i = 0; i < connections; ++i) {
        auto w = std::make_unique<TraceTableModification>(m_windowRows);
        w->m_finishOnDestroy = false;
        // Each worker reads its options from its own copy of the record while the other threads
        // read theirs.
        w->record_replace(record_whole().clone());
        w->m_index = i;
        w->m_merge = m_merge;
        // Only one worker gets a parent, so setPercent() on this job is called from a single
        // worker thread.
        w->m_parent = i == m_reporting ? this : nullptr;
        w->m_dataset = m_merge->connection(i);
        w->m_geometry = m_geometry;
        w->m_polygon = m_polygon;
        if (m_trend) w->m_trend = m_trend->clone();
        if (m_model) {
            // The model cannot be shared between threads: pick_kill_check() leaves its time in
            // m_checkTime, which pick_kill_dt() reads afterwards, so another worker's check could
            // replace it in between. The branch is taken from the clone for the same reason.
            w->m_model = m_model->clone();
            if (w->m_model) w->m_branch = w->m_model->branch();
        }
        // The task holds a plain pointer. It stays valid because the vector moves only the
        // unique_ptr when it grows, and because tracetable_run_threads() returns after the last
        // task has ended, while the workers still exist.
        TraceTableModification* worker = w.get();
        tasks.emplace_back([worker] { worker->run_connection(); });
        workers.push_back(std::move(w));
    }
    // hardware_concurrency() may return 0 when the number is unknown; max() turns that into one
    // thread, and kMaxThreads caps the other end.
    tracetable_run_threads(tasks,
                           std::min<int32_t>(kMaxThreads, static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()))),
                           std::chrono::milliseconds(100));
    // One connection that could not be read stops the whole run before the write, so the changes
    // collected by the other workers are dropped too. The first failed worker in connection order
    // supplies the message.
    for (const auto& w : workers) {
        if (!w->m_readFailed) continue;
        // The text is there when the iterator reported the failure. It is empty when the copy plan
        // in pick_copy() failed, and the message below then names the dataset's path instead.
        if (!w->m_readFailure.empty()) {
            result_failed("TraceTableModification::run() " + w->m_readFailure + "; nothing changed");
            return;
        }
        result_failed("TraceTableModification::run() the trace table of " +
                      (w->m_dataset ? w->m_dataset->path().text() : std::string("a connection")) +
                      " could not be read; nothing changed");
        return;
    }
    // A failed write has been told by changes_write() itself, so the run ends without adding the
    // workers' counts.
    if (!changes_write(workers)) return;
    for (const auto& w : workers) m_changed += w->m_changed;
    // The changes stand in the merge: the run is told as done even where
    // its summary can no longer be written.
    result_work_whole();
}

// Hands the kept changes to the merge, which calls back with the index of a dataset and an add
// function for it. Returns true once all is written; on failure it reports the path that could not
// be saved and returns false.
bool TraceTableModification::changes_write(const std::vector<std::unique_ptr<TraceTableModification>>& workers)
{
    // One write of every connection's changes: a kill or a failure leaves
    // the datasets all as they were or all changed.
    const bool written =
        m_merge->picks_write_everywhere([&](size_t k, Dataset_Base&, const Program_Merge::PickAdd& add) {
            // A dataset without a worker adds nothing, which is not an error.
            if (k >= workers.size()) return true;
            for (const auto& [column, change] : workers[k]->m_columnChanges)
                for (size_t counter = 0; counter < change.set.size(); ++counter)
                    if (change.set[counter]) add(column, static_cast<int64_t>(counter), change.value[counter]);
            return true;
        });
    if (written) return true;
    std::cout << "TraceTableModification::run() " << m_merge->picks_failure_text() << std::endl;
    save_failed(m_merge->picks_failure_path());
    return false;
}

// Keeps one value per column and trace, so a later change of the same trace replaces the earlier
// one. Counters run from 0 to trace_count() - 1 within the dataset; others are dropped, as is
// everything when there is no dataset.
void TraceTableModification::change(const std::string& column, int64_t counter, float value)
{
    const int64_t traces = m_dataset ? m_dataset->trace_count() : 0;
    if (counter < 0 || counter >= traces) return;
    ColumnChange& c = m_columnChanges[column];
    // An empty flag array marks a column met for the first time. The range check above has passed,
    // so there is at least one trace and the arrays are not empty afterwards. Even a single change
    // allocates entries for all traces of the connection.
    if (c.set.empty()) {
        c.set.assign(static_cast<size_t>(traces), 0);
        c.value.assign(static_cast<size_t>(traces), 0.0f);
    }
    // The flag tells a stored value from an untouched trace. Unkilling stores 0.0, which equals
    // the array's initial value and would be lost if the values alone were looked at.
    c.set[static_cast<size_t>(counter)] = 1;
    c.value[static_cast<size_t>(counter)] = value;
}

// Stores a value in two places: in the window in memory, so that reads of this row see it, and in
// the kept changes under the trace's position in the dataset. The two rows differ: in a window
// that starts at trace 1000, window row 3 is counter 1003.
void TraceTableModification::put(int32_t col, float value)
{
    Table* window = m_iterator->Window.get();
    // Without a window or with an index out of range nothing is stored. trace_unkill() relies on
    // this for a window that has no killed column, where the index is negative.
    if (!window || col < 0 || col >= window->column_count()) return;
    window->putDouble(static_cast<uint64_t>(m_iterator->MemoryTableRow), col, value);
    change(window->column_name(col), m_iterator->Row, value);
}

// Lays the changes kept so far over a freshly loaded window, which comes from the dataset with its
// old values. Each operation has to call it after next() and before it reads or puts a value, or
// it would miss the work of the operations before it.
void TraceTableModification::window_changes_apply()
{
    if (!m_iterator->m_newWindow || !m_iterator->Window) return;
    Table& window = *m_iterator->Window;
    const int64_t first = m_dataset->TraceTable_StartIndex;
    for (const auto& [column, change] : m_columnChanges) {
        const int32_t col = window.column_index(column, -1);
        if (col < 0) continue;
        for (int64_t r = 0; r < window.row_count(); ++r) {
            const int64_t counter = first + r;
            // Counters rise with the row, so once one lies past the flags all later rows of the
            // window do too.
            if (counter < 0 || counter >= static_cast<int64_t>(change.set.size())) break;
            if (change.set[static_cast<size_t>(counter)])
                window.putDouble(static_cast<uint64_t>(r), col, change.value[static_cast<size_t>(counter)]);
        }
    }
}

// Tells whether neither offset nor polygon drops a row, in which case an operation may treat a
// whole column without walking it. A polygon of fewer than three points counts as none, whatever
// the methods say. The branch is not part of the answer; pick_copy() tests it itself.
bool TraceTableModification::selection_off()
{
    const JobRecord o = record(declaredOptions());
    const int32_t offsetMethod = o.count(Hdr::Offset_Method);
    if (offsetMethod == 1 || offsetMethod == 2) return false;
    if (!m_polygon || m_polygon->pointCount() < 3) return true;
    for (const char* key : {Hdr::Polygon_ShotMethod, Hdr::Polygon_StationMethod, Hdr::Polygon_CdpMethod}) {
        const int64_t m = o.count(key);
        if (m == 1 || m == 2) return false;
    }
    return true;
}

// Makes a new iterator with its window size, branch and filters in place before the first next().
// The branch is set only if it has a refractor, and pick_copy() takes a null branch to mean that
// rows are not limited by it.
void TraceTableModification::iterator_start()
{
    m_iterator = Iterator_DiskTableWithMergeGeometry::create(m_geometry, m_dataset);
    m_iterator->m_windowRows = m_windowRows;
    if (m_model && m_branch && m_branch->refractor_count() > 0) m_iterator->m_branch = m_branch;
    const JobRecord o = record(declaredOptions());
    m_iterator->offset_filter_set(static_cast<int32_t>(o.count(Hdr::Offset_Method)), o.number(Hdr::MinOffset),
                                  o.number(Hdr::MaxOffset));
    // This test of three points has to agree with the one in selection_off(); otherwise the
    // shortcuts would change rows that this filter leaves out.
    if (m_polygon && m_polygon->pointCount() >= 3)
        m_iterator->polygon_filter_set(m_polygon, static_cast<int32_t>(o.count(Hdr::Polygon_ShotMethod)),
                                       static_cast<int32_t>(o.count(Hdr::Polygon_StationMethod)),
                                       static_cast<int32_t>(o.count(Hdr::Polygon_CdpMethod)));
}

// Returns the column's index in the current window, or -1 if it is not there, and the caller then
// skips the row. The caller owns the cached index and the reported flag, so a missing column is
// reported once per operation and not once per window.
int32_t TraceTableModification::window_column(const std::string& name, int32_t& cached, bool& reported)
{
    // The index is renewed only on the first row of a window, so callers must ask for it on that
    // row before they skip anything.
    if (m_iterator->m_newWindow) {
        cached = m_iterator->Window ? m_iterator->Window->column_index(name, -1) : -1;
        if (cached < 0 && !reported) {
            VELMORA_REPORT("TraceTableModification: connection " + std::to_string(m_index) + " has no column \"" +
                           name + "\"; its rows are skipped");
            reported = true;
        }
    }
    return cached;
}

void TraceTableModification::progress(int64_t rows)
{
    // One update per million rows: a walk of 2.5 million rows makes two.
    if (m_parent && rows % 1000000 == 0) m_parent->setPercent(m_iterator->Percent);
}

// The body of a worker thread. The order of the steps is fixed here, whatever the record's order,
// and it decides the outcome: a trend kill on a column comes before a copy out of it, so the copy
// can carry the killed values along.
void TraceTableModification::run_connection()
{
    if (!m_dataset) return;
    const JobRecord o = record(declaredOptions());
    if (m_model && m_branch && m_branch->refractor_count() > 0) m_model->pick_kill_prepare();
    // Each operation walks the rows afresh, over the changes of those
    // before it; nothing reaches the dataset here.
    const auto step = [&](const char* child, void (TraceTableModification::*op)()) {
        // After a failed read the later operations are left out, since the parent will discard
        // this worker's changes anyway.
        if (m_readFailed || !o.holds(child)) return;
        iterator_start();
        (this->*op)();
        // An operation's loop simply ends when next() returns false, so a failed read has to be
        // asked for here, before the iterator is dropped.
        if (!m_iterator->failure().empty()) {
            m_readFailed = true;
            m_readFailure = m_iterator->failure();
        }
        m_iterator.reset();
    };
    if (m_trend) step("PickKillUsingTrend", &TraceTableModification::pick_kill_trend);
    step("TraceUnkill", &TraceTableModification::trace_unkill);
    step("PickCopy", &TraceTableModification::pick_copy);
    step("PickKill", &TraceTableModification::pick_kill);
    step("PickShift", &TraceTableModification::pick_shift);
    if (m_model) step("PickKillDelayTimeError", &TraceTableModification::pick_kill_dt);
}

void TraceTableModification::trace_unkill()
{
    // Without a selection the traces are marked by their counters alone, and the iterator that was
    // started is not advanced.
    if (selection_off()) {
        // Every row; a dataset without the column has nothing to unkill.
        if (m_dataset->trace_column_exists(Hdr::Killed))
            for (int64_t counter = 0, n = m_dataset->trace_count(); counter < n; ++counter)
                change(Hdr::Killed, counter, 0.0f);
        std::cout << "TraceTableModification::trace_unkill() 1 " << m_index << std::endl;
        return;
    }
    int64_t rows = 0;
    while (m_iterator->next()) {
        window_changes_apply();
        progress(++rows);
        put(m_iterator->m_colKilled, 0.0f);
        ++m_changed;
    }
    std::cout << "TraceTableModification::trace_unkill() 2 " << rows << std::endl;
}

void TraceTableModification::pick_kill()
{
    const std::string name = record(declaredOptions()).child("PickKill").text("Pick");
    if (selection_off()) {
        // change() takes any column name, so this test keeps a dataset that lacks the column out
        // of the write.
        if (m_dataset->trace_column_exists(name))
            for (int64_t counter = 0, n = m_dataset->trace_count(); counter < n; ++counter)
                change(name, counter, kKilled);
        std::cout << "TraceTableModification::pick_kill() column " << name << std::endl;
        return;
    }
    int32_t col = -1;
    bool reported = false;
    int64_t rows = 0;
    while (m_iterator->next()) {
        window_changes_apply();
        progress(++rows);
        if (window_column(name, col, reported) < 0) continue;
        put(col, kKilled);
        ++m_changed;
    }
    std::cout << "TraceTableModification::pick_kill() " << name << " rows " << rows << std::endl;
}

void TraceTableModification::pick_copy()
{
    const JobRecord c = record(declaredOptions()).child("PickCopy");
    const std::string from = c.text("Pick_From");
    const std::string to = c.text("Pick_To");
    const bool onlyFromValid = record(declaredOptions()).flag("chkOnlyFromValid");
    const bool onlyToInvalid = record(declaredOptions()).flag("chkOnlyToInvalid");
    const bool useBranch = m_iterator->m_branch != nullptr;
    // The shortcut holds only where each row is copied unconditionally. A branch or either of the
    // two flags makes the outcome depend on the row and needs the walk below.
    if (selection_off() && !useBranch && !onlyFromValid && !onlyToInvalid) {
        if (m_dataset->trace_column_exists(from) && m_dataset->trace_column_exists(to)) {
            // The source as the operations before left it.
            Dataset_Base& d = *m_dataset;
            // picks_copy_plan() takes its arguments from these members, so they are set right
            // before the call. Both restrictions are off because the shortcut is reached only when
            // neither flag is set.
            d.m_copyOnlySourcePositive = false;
            d.m_copyOnlyTargetNegative = false;
            d.m_copySource = from;
            d.m_copyTarget = to;
            // The plan reads the dataset, which does not yet hold this run's changes. If a trend
            // kill has marked trace 7, the killed value is copied and not the dataset's. The pairs
            // are gathered first and stored after the plan has ended, so the changes being read
            // stay as they are meanwhile.
            const auto found = m_columnChanges.find(from);
            const ColumnChange* earlier = found == m_columnChanges.end() ? nullptr : &found->second;
            std::vector<std::pair<int64_t, float>> copied;
            const bool read = d.picks_copy_plan([&](int64_t counter, float value) {
                const auto i = static_cast<size_t>(counter);
                if (earlier && counter >= 0 && i < earlier->set.size() && earlier->set[i]) value = earlier->value[i];
                copied.emplace_back(counter, value);
            });
            if (!read) m_readFailed = true;
            for (const auto& [counter, value] : copied) change(to, counter, value);
        }
        std::cout << "TraceTableModification::pick_copy() column " << from << " -> " << to << std::endl;
        return;
    }
    int32_t colFrom = -1, colTo = -1;
    bool reportedFrom = false, reportedTo = false;
    int64_t rows = 0, copied = 0;
    while (m_iterator->next()) {
        window_changes_apply();
        progress(++rows);
        // Both columns are looked up before a row can be skipped, which keeps the two cached
        // indexes in step with the window.
        const int32_t a = window_column(from, colFrom, reportedFrom);
        const int32_t b = window_column(to, colTo, reportedTo);
        if (a < 0 || b < 0) continue;
        if (useBranch && m_iterator->BranchNumber <= 0) continue;
        const double source = m_iterator->getFloat(a);
        // Zero sits between the two tests: a source of 0.0 is not negative and is copied, and a
        // target of 0.0 is not positive and is overwritten.
        if (onlyFromValid && source < 0.0) continue;
        if (onlyToInvalid && m_iterator->getFloat(b) > 0.0) continue;
        put(b, static_cast<float>(source));
        ++copied;
    }
    m_changed += copied;
    std::cout << "TraceTableModification::pick_copy() rows " << rows << " copied " << copied << std::endl;
}

void TraceTableModification::pick_kill_trend()
{
    const JobRecord c = record(declaredOptions()).child("PickKillUsingTrend");
    const std::string name = c.text("Pick");
    const double maxError = c.number("MaxError");
    int32_t col = -1;
    bool reported = false;
    int64_t rows = 0, killed = 0;
    Iterator_DiskTableWithMergeGeometry& it = *m_iterator;
    while (it.next()) {
        window_changes_apply();
        progress(++rows);
        if (window_column(name, col, reported) < 0) continue;
        const auto t = static_cast<float>(m_trend->trend_at(it.m_midpointX, it.m_midpointY, it.Offset, it.m_azimuth));
        // Where the trend has no value the pick stays.
        if (t == kKilled) continue;
        const auto p = static_cast<float>(it.getFloat(col));
        // Only a difference above MaxError kills. With MaxError 100 and a trend of 850, a pick of
        // 950 stays and one of 951 is killed.
        if (std::fabs(p - t) > maxError) {
            put(col, kKilled);
            ++killed;
        }
    }
    m_changed += killed;
    std::cout << "TraceTableModification::pick_kill_trend() rows " << rows << " killed " << killed << std::endl;
}

void TraceTableModification::pick_shift()
{
    const JobRecord c = record(declaredOptions()).child("PickShift");
    const std::string from = c.text("Pick_From");
    const std::string to = c.text("Pick_To");
    const double shift = c.number("le_shift");
    const double shotThreshold = c.number("le_sht");
    c.text("cmb_sht_col");
    std::cout << "TraceTableModification::pick_shift() le_sht " << shotThreshold << std::endl;
    int32_t colFrom = -1, colTo = -1;
    bool reportedFrom = false, reportedTo = false;
    int64_t rows = 0;
    while (m_iterator->next()) {
        window_changes_apply();
        progress(++rows);
        const int32_t a = window_column(from, colFrom, reportedFrom);
        const int32_t b = window_column(to, colTo, reportedTo);
        if (a < 0 || b < 0) continue;
        // The source is read before the target is written, so a shift from a column into itself
        // moves each pick once.
        put(b, tracetable_pick_shifted(static_cast<float>(m_iterator->getFloat(a)), shift));
        ++m_changed;
    }
    std::cout << "TraceTableModification::pick_shift() rows " << rows << std::endl;
}

void TraceTableModification::pick_kill_dt()
{
    const JobRecord c = record(declaredOptions()).child("PickKillDelayTimeError");
    const std::string name = c.text("Pick");
    const double maxError = c.number("leError");
    int32_t col = -1;
    bool reported = false;
    int64_t rows = 0, bad = 0, ok = 0, predicted = 0;
    const auto say = [&] {
        std::cout << "TraceTableModification::pick_kill_dt() " << rows << " numbad " << bad << " numok " << ok
                  << " numdt_ok " << predicted << std::endl;
    };
    Iterator_DiskTableWithMergeGeometry& it = *m_iterator;
    while (it.next()) {
        window_changes_apply();
        progress(++rows);
        if (rows % 2000000 == 0) say();
        if (window_column(name, col, reported) < 0) continue;
        const double p = it.getFloat(col);
        // Written as a negation so that a NaN is skipped along with values of -100 and below.
        if (!(p > -100.0)) continue;
        // False means there is no time to compare with, and the pick stays. After true the model
        // holds the time in m_checkTime until the next check.
        if (!m_model->pick_kill_check(it.ShotID, it.StationID)) continue;
        ++predicted;
        if (std::fabs(p - static_cast<double>(m_model->m_checkTime)) > maxError) {
            put(col, kKilled);
            ++bad;
        } else {
            ++ok;
        }
    }
    m_changed += bad;
    say();
}

// Counts the picks per shot and per station over all connections, then stores both counts under
// the record's name. It returns false after telling the failure itself; run() sets the result on
// true.
bool TraceTableModification::pick_fold()
{
    const JobRecord c = record(declaredOptions()).child("PickFold");
    const std::string pick = c.text("Pick");
    const std::string name = c.text("Name");
    if (!foldColumnAllowed(name)) {
        result_failed("TraceTableModification::pick_fold() refused column name \"" + name + "\"; nothing changed");
        return false;
    }
    const std::shared_ptr<const Table> shots = m_merge->shot_table();
    const std::shared_ptr<const Table> stations = m_merge->station_table();
    if (!shots || !stations) {
        result_failed("TraceTableModification::pick_fold() the merge has no shot or station table");
        return false;
    }
    std::vector<int32_t> shotFold(static_cast<size_t>(shots->row_count()), 0);
    std::vector<int32_t> stationFold(static_cast<size_t>(stations->row_count()), 0);
    int64_t counted = 0, rows = 0;
    for (int32_t i = 0; i < m_merge->connection_count(); ++i) {
        auto it = Iterator_DiskTableWithMergeGeometry::create(m_geometry, m_merge->connection(i));
        it->m_windowRows = m_windowRows;
        it->m_limitColumns = true;
        it->m_pickColumnName = pick;
        const JobRecord o = record(declaredOptions());
        it->offset_filter_set(static_cast<int32_t>(o.count(Hdr::Offset_Method)), o.number(Hdr::MinOffset),
                              o.number(Hdr::MaxOffset));
        while (it->next()) {
            ++rows;
            // A pick counts above 1.0; the negation also leaves out NaN.
            if (!(it->Pick > 1.0f)) continue;
            // A negative row turns into a huge unsigned number, so the single comparison with the
            // size below refuses both -1 and a row past the end.
            const auto s = static_cast<size_t>(it->m_shotRow);
            const auto t = static_cast<size_t>(it->m_stationRow);
            if (s < shotFold.size()) ++shotFold[s];
            if (t < stationFold.size()) ++stationFold[t];
            ++counted;
        }
        // Checked after each connection and before a column is made, so a failed read leaves both
        // tables as they were.
        if (!it->failure().empty()) {
            result_failed("TraceTableModification::pick_fold() " + it->failure() + "; nothing changed");
            return false;
        }
    }
    // Both tables' fold columns, stored together: when a save fails neither
    // table keeps the new counts.
    const bool stored = m_merge->column_derive(name, [&](Table& table, const std::string& column) {
        const std::vector<int32_t>& fold = table.m_name == Hdr::Shot ? shotFold : stationFold;
        const int32_t col = table.column_add(column, ColumnType::Int32);
        // Zeroing first clears the counts of an earlier run if the column was already there.
        table.column_set_int32(column, 0);
        for (size_t r = 0; r < fold.size(); ++r) table.putInt32(r, col, fold[r]);
    });
    if (!save_check(stored, m_merge->saveFailure())) return false;
    std::cout << "TraceTableModification::pick_fold() " << counted << " rows " << rows << std::endl;
    return true;
}

}  // namespace Tarnwick
