/*
 * Supplies the checks, the thread runner and the pick arithmetic that both trace table jobs use,
 * and a job that changes picks in one of two ways. run_merge() gives each connection a worker that
 * walks its dataset in windows and keeps the changes, which the parent then writes in one call.
 * run_merge_kill_dt() instead divides the shots or stations among a fixed number of workers, which
 * load gathers, compare picks with predicted times and write their own kills through the parent's
 * merge. Workers are objects of the same class and report progress, counts and save failures to
 * the parent.
 */
#include "data/Job/tracetablemodjob.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/Job/jobrecord.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/iterator_tracetable.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/tracetablemodjob";

// The point meets the polygon method: 1 inside, 2 outside, other values
// anything.
bool polygonMeets(Polygon* polygon, int32_t method, double x, double y)
{
    // A missing polygon lets a point through even when the method asks for inside.
    if (!polygon || (method != 1 && method != 2)) return true;
    const bool in = polygon->isInside(x, y);
    return method == 1 ? in : !in;
}

}  // namespace

// Runs all tasks with at most cap threads at a time and returns when the last one has ended.
// Callers depend on that, because their tasks point at workers they own. A task must not let an
// exception out: on a thread of its own that would end the program.
void tracetable_run_threads(const std::vector<std::function<void()>>& tasks, int32_t cap,
                            std::chrono::milliseconds delay)
{
    // A cap of 0 or below still gives one thread, so the queue below is not empty when its front
    // is joined.
    const size_t limit = static_cast<size_t>(std::max<int32_t>(cap, 1));
    std::deque<std::thread> running;
    for (size_t i = 0; i < tasks.size(); ++i) {
        // Starts are spaced out: with five tasks and a delay of 100 ms the last begins at least
        // 400 ms after the first.
        if (i > 0) std::this_thread::sleep_for(delay);
        // A free place is made by waiting for the oldest thread, not for whichever ends first.
        // With a cap of 2, a long first task and a short second one, the third starts only after
        // the first has ended.
        if (running.size() >= limit) {
            running.front().join();
            running.pop_front();
        }
        // std::thread throws std::system_error when the system cannot start it. The task then runs
        // on the calling thread, so none is lost, and the remaining starts wait until it is done.
        try {
            running.emplace_back(tasks[i]);
        } catch (const std::system_error& e) {
            VELMORA_REPORT(std::string("tracetable_run_threads: a worker thread could not start (") + e.what() +
                           "); its work runs here");
            tasks[i]();
        }
    }
    // A std::thread that is destroyed while still joinable terminates the program, so the ones
    // left in the queue have to be joined here.
    for (std::thread& t : running) t.join();
}

// Returns the reason why the named model stops the run, or an empty string if the run may go on.
// It may go on when the record names no model, when nothing stands at the model's place, and when
// the model opens.
std::string tracetable_model_refusal(Program_Merge& merge, const JobRecord& options)
{
    if (!options.holds(Hdr::ModelName_DelayTime)) return std::string();
    const std::string name = options.text(Hdr::ModelName_DelayTime);
    // A file in the place of the model's folder is a damaged model, not a
    // missing one.
    const RootPath folder = merge.path_delayTime(name);
    // "Not there" takes both tests: the merge does not know the model, and no file stands where
    // its folder would be. If only the first holds, the open below is tried so that its refusal
    // can be told.
    if (!merge.delayTime_exists(name) && (!folder.valid() || !VelmoraFileSystem::instance().file_exists(folder)))
        return std::string();
    std::string refusal;
    return merge.delayTime_open(name, false, refusal) ? std::string() : refusal;
}

// Moves a live pick by the shift and answers -9999 for anything that is not a positive finite
// time, before or after the move. A pick of 250 shifted by 10 gives 260; shifted by -300 it would
// be -50 and becomes -9999.
float tracetable_pick_shifted(float pick, double shift)
{
    constexpr float kNone = -9999.0f;
    // The negated comparison catches NaN as well as zero and negative picks, so a value that marks
    // no pick is not moved into one that looks live.
    if (!(pick > 0.0f) || !std::isfinite(pick)) return kNone;
    // The sum is formed in double and rounded to float once, and the tests below look at the
    // rounded value that will be stored.
    const auto moved = static_cast<float>(static_cast<double>(pick) + shift);
    return moved > 0.0f && std::isfinite(moved) ? moved : kNone;
}

// Returns the first obstacle as text, or an empty string if each operation has the columns it
// names. The order of the table decides which of several missing columns is told.
std::string tracetable_columns_missing(Program_Merge& merge, const JobRecord& options, bool trend)
{
    // Pairs an operation's child record with the key that names a column. "TraceUnkill" has no
    // entry because it names none, and the "Name" of a fold is left out because that column is
    // made by the run.
    static const std::pair<const char*, const char*> kColumns[] = {
        {"PickShift", "Pick_From"}, {"PickShift", "Pick_To"},  {"PickCopy", "Pick_From"},
        {"PickCopy", "Pick_To"},    {"PickKill", "Pick"},      {"PickKillDelayTimeError", "Pick"},
        {"PickFold", "Pick"},       {"PickKillUsingTrend", "Pick"}};
    static const char* const kOperations[] = {"PickShift", "TraceUnkill", "PickCopy", "PickKill",
                                              "PickKillUsingTrend", "PickKillDelayTimeError", "PickFold"};
    // A record without any known operation is answered here, before the columns are looked at, and
    // the callers end such a run as "nothing to do".
    bool named = false;
    for (const char* operation : kOperations) named = named || options.holds(operation);
    if (!named) return "the record names no change to make";
    for (const auto& [child, key] : kColumns) {
        if (!options.holds(child)) continue;
        // Without a trend both jobs pass over the trend kill, so its column is not required
        // either.
        if (std::string(child) == "PickKillUsingTrend" && !trend) continue;
        const std::string name = options.child(child).text(key);
        const std::string cause = DelayTimeJob_BigData::pickColumn_missing(merge, name);
        if (!cause.empty()) return std::string(child) + ": " + cause;
    }
    return std::string();
}

// The lowest value allowed for the maximum depends on the record, so it is worked out at each
// check and not declared as a constant. With a minimum of 500 the maximum has to lie between 500
// and kMaxOffsetLimit. The option tables of both jobs hand this function to placedBy().
JobOption::Window tracetable_maxOffsetWindow(const JobOptions& declared, DataStore& record)
{
    const double minimum = declared.number(record, Hdr::MinOffset);
    return JobOption::Window{Iterator_DiskTableWithMergeGeometry::kMaxOffsetLimit, minimum,
                             Iterator_DiskTableWithMergeGeometry::kMaxOffsetLimit,
                             std::string("\"") + Hdr::MinOffset + "\"", minimum};
}

// One table serves the child records of all operations in both jobs, and each operation reads just
// the keys it needs. A range or default changed here therefore changes for every operation that
// reads the key: "Pick" belongs to the three kills and to the fold.
const JobOptions& TraceTableModJob::operationOptions()
{
    static const JobOptions options{
        JobOption::number("le_shift", 0.0, -100000000.0, 100000000.0),
        JobOption::number("le_sht", 0.0, -100000000.0, 100000000.0),
        // Less than, greater than the shot constraint.
        JobOption::choice("cmb_shot_oper", "0", {"0", "1"}).when("chk_sht"),
        JobOption::number("MaxError", 100.0, 5.0, 5000.0),
        JobOption::number("leError", 20.0, 4.0, 100000.0),
        JobOption::flag("chk_sht", false),
        // The pick columns an operation reads and writes, the shot column of
        // a shift's constraint, and the name of a fold column made.
        JobOption::name("Pick_From", false),
        JobOption::name("Pick_To", false),
        JobOption::name("Pick", false),
        JobOption::name("cmb_sht_col", false).when("chk_sht"),
        JobOption::name("Name", false),
    };
    return options;
}

// Close to the table of TraceTableModification, with two differences that matter. The polygon
// comes from the record and not from the merge, and the maximum offset defaults to the limit and
// not to 0, so method 1 with only a minimum given keeps all offsets from there up to the limit.
const JobOptions& TraceTableModJob::declaredOptions()
{
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part("Trend"),
        JobOption::part("Polygon"),
        // Off, keep inside the offset range, keep outside it.
        JobOption::choice("Offset_Method", "0", {"0", "1", "2"}),
        // The offset window, used while a method is chosen: its maximum at
        // or above its minimum.
        JobOption::number("MinOffset", 0.0, 0.0, Iterator_DiskTableWithMergeGeometry::kMaxOffsetLimit)
            .when("Offset_Method"),
        JobOption::number("MaxOffset", Iterator_DiskTableWithMergeGeometry::kMaxOffsetLimit, 0.0,
                          Iterator_DiskTableWithMergeGeometry::kMaxOffsetLimit)
            .when("Offset_Method")
            .placedBy(tracetable_maxOffsetWindow),
        // Off, require inside the polygon, require outside it.
        JobOption::choice("Polygon_ShotMethod", "0", {"0", "1", "2"}),
        JobOption::choice("Polygon_StationMethod", "0", {"0", "1", "2"}),
        JobOption::choice("Polygon_CdpMethod", "0", {"0", "1", "2"}),
        JobOption::childRecord("PickShift", operationOptions()),
        JobOption::childRecord("PickKillUsingTrend", operationOptions()),
        JobOption::childRecord("PickKillDelayTimeError", operationOptions()),
        JobOption::childRecord("PickCopy", operationOptions()),
        JobOption::childRecord("PickKill", operationOptions()),
        JobOption::childRecord("PickFold", operationOptions()),
        JobOption::childRecord("TraceUnkill", operationOptions()),
        JobOption::flag("chkOnlyFromValid", false),
        JobOption::flag("chkOnlyToInvalid", false),
        // The delay-time model whose branch limits the picks changed.
        JobOption::name(Hdr::ModelName_DelayTime, false),
    };
    return options;
}

// The window size is also the step of the loop in run_thread(), which would not advance with 0;
// such a value becomes 1.
TraceTableModJob::TraceTableModJob(int64_t windowRows) : m_windowRows(std::max<int64_t>(windowRows, 1)) {}
TraceTableModJob::~TraceTableModJob() = default;

// Checks the record and the merge, then hands over to one of the two ways of working. Both tell
// their own failure and return false, so run() only has to tell the success.
void TraceTableModJob::run()
{
    const JobRecord o = record(declaredOptions());
    std::cout << "TraceTableModJob::run() " << std::endl;
    record_whole().printContents("", true);
    setJobName("Trace table mod");
    // A merge that was set beforehand is used as it is. The checks of its parts, columns and model
    // below apply to it as well.
    if (!m_merge) {
        const std::string mergeName = o.merge();
        const std::string root = o.root();
        std::string reason;
        if (!flow_merge_usable(mergeName, root, reason)) {
            std::cout << "TraceTableModJob::run() no merge" << std::endl;
            result_failed("TraceTableModJob::run() " + reason + "; nothing changed");
            return;
        }
        m_merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
        if (!m_merge->valid()) {
            std::cout << "TraceTableModJob::run() no merge" << std::endl;
            result_failed("TraceTableModJob::run() the merge could not be opened; nothing changed");
            return;
        }
    }
    std::string unusable;
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, unusable))
        return result_failed("TraceTableModJob::run() " + unusable + "; nothing changed");
    const std::string missing = tracetable_columns_missing(*m_merge, o, record(declaredOptions()).part("Trend") != nullptr);
    if (!missing.empty()) return result_nothing_to_do("TraceTableModJob::run() " + missing + "; nothing changed");
    if (const std::string refused = tracetable_model_refusal(*m_merge, o); !refused.empty())
        return result_failed("TraceTableModJob::run() " + refused + "; nothing changed");
    // The delay-time kill excludes the other operations: a record that also holds "PickShift" gets
    // the kill alone.
    if (o.holds("PickKillDelayTimeError")) {
        if (!run_merge_kill_dt()) return;
    } else if (!run_merge()) {
        return;
    }
    // The changes stand in the merge: the run is told as done even where
    // its summary can no longer be written.
    result_work_whole();
    sendStatus();
}

bool TraceTableModJob::run_merge()
{
    setJobName("Trace table mod");
    std::cout << "TraceTableModJob::run_merge() " << std::endl;
    const int32_t connections = m_merge->connection_count();
    const std::shared_ptr<const Table> shots = m_merge->shot_table();
    const std::shared_ptr<const Table> stations = m_merge->station_table();
    std::vector<std::unique_ptr<TraceTableModJob>> workers;
    std::vector<std::function<void()>> tasks;
    // The worker's position in the vector equals the connection's index, and the write below finds
    // the changes of dataset k in workers[k].
    for (int32_t i = 0; i < connections; ++i) {
        auto w = std::make_unique<TraceTableModJob>(m_windowRows);
        w->m_finishOnDestroy = false;
        w->record_replace(record_whole().clone());
        w->m_index = i;
        w->m_merge = m_merge;
        w->m_parent = this;
        w->m_dataset = m_merge->connection(i);
        // Each worker gets its own geometry subtables. A merge without a shot or station table
        // passes null on.
        w->m_shotTable = shots ? shots->geometry_subtable() : nullptr;
        w->m_stationTable = stations ? stations->geometry_subtable() : nullptr;
        // The task keeps a plain pointer, which stays good because the vector owns the worker
        // until this method returns and the thread runner has joined all threads by then.
        TraceTableModJob* worker = w.get();
        tasks.emplace_back([worker] { worker->run_thread(); });
        workers.push_back(std::move(w));
    }
    tracetable_run_threads(tasks, std::min<int32_t>(kMaxThreads, std::max(1u, std::thread::hardware_concurrency())),
                           std::chrono::milliseconds(100));
    for (const auto& w : workers)
        if (!w->m_workFailure.empty()) {
            // The workers added their counts window by window, so the sum may already be above
            // zero although nothing will be written.
            m_changes = 0;
            result_failed("TraceTableModJob::run_merge() " + w->m_workFailure + "; nothing changed");
            return false;
        }
    // One write of all the datasets' changes: a kill or a failure leaves
    // every dataset as it was or all of them changed.
    const bool written = m_merge->picks_write_everywhere(
        [&](size_t k, Dataset_Base&, const Program_Merge::PickAdd& add) {
            if (k >= workers.size()) return true;
            // Changes go over in the order they were recorded, and one trace may occur more than
            // once for a column, for instance after a shift and a kill of the same pick.
            for (const auto& [column, changes] : workers[k]->m_columnChanges)
                for (const auto& [counter, value] : changes) add(column, counter, value);
            return true;
        });
    if (written) return true;
    m_changes = 0;
    result_failed("TraceTableModJob::run_merge() " + m_merge->picks_failure_text());
    return false;
}

// The body of a worker thread. It reads the operations from its own record, walks its dataset
// window by window and appends changes to m_columnChanges; it writes nothing itself. A problem is
// left in m_workFailure for run_merge() to find.
void TraceTableModJob::run_thread()
{
    const JobRecord o = record(declaredOptions());
    // The trend and the polygon, blobs of their own beside the options.
    std::shared_ptr<MoveoutTrendData> trend;
    if (const std::shared_ptr<Buffer> part = record(declaredOptions()).part("Trend")) trend = std::make_shared<MoveoutTrendData>(part);
    std::cout << "TraceTableModJob::run_thread() 1" << std::endl;
    setJobName("Trace table mod");

    std::shared_ptr<Branch> branch;
    if (o.holds(Hdr::ModelName_DelayTime)) {
        const std::string name = o.text(Hdr::ModelName_DelayTime);
        std::cout << "TraceTableModJob::run_thread() dt " << name << std::endl;
        if (m_merge && m_merge->delayTime_exists(name)) {
            if (const auto model = m_merge->delayTime_get(name, false)) {
                std::cout << "TraceTableModJob::run_thread() dt valid" << std::endl;
                branch = model->branch();
            }
        }
    }
    // A model without refractors is treated like no model: the rows are not limited by branch.
    const bool useBranch = branch && branch->refractor_count() > 0;
    const bool onlyFromValid = o.flag("chkOnlyFromValid");
    const bool onlyToInvalid = o.flag("chkOnlyToInvalid");
    std::cout << "TraceTableModJob::run_thread() use_branch " << useBranch << std::endl;

    // The operations, each with the column it changes.
    bool shift = false, unkill = false, copy = false, kill = false, killTrend = false;
    std::string shiftFrom, shiftTo, copyFrom, copyTo, killName, trendName, shotColumn;
    double shiftBy = 0.0, shotThreshold = 0.0, trendError = 100.0;
    bool shotCondition = false;
    // -1 stands for no comparison; the record's values are 0 for less than and 1 for greater than.
    int32_t shotOperator = -1;
    // These two only feed the log. When a record holds several operations they name the last one
    // set, while all of them run.
    std::string action, modified;
    if (o.holds("PickShift")) {
        const JobRecord c = o.child("PickShift");
        shift = true;
        shiftFrom = c.text("Pick_From");
        shiftTo = c.text("Pick_To");
        shiftBy = c.number("le_shift");
        shotThreshold = c.number("le_sht");
        shotColumn = c.text("cmb_sht_col");
        shotCondition = c.flag("chk_sht");
        shotOperator = c.count("cmb_shot_oper");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        modified = shiftTo;
        action = "PickShift";
    }
    if (o.holds("TraceUnkill")) {
        unkill = true;
        modified = Hdr::Killed;
        action = "Unkill";
    }
    if (o.holds("PickCopy")) {
        const JobRecord c = o.child("PickCopy");
        copy = true;
        copyFrom = c.text("Pick_From");
        copyTo = c.text("Pick_To");
        modified = copyTo;
        action = "Copy";
    }
    if (o.holds("PickKill")) {
        kill = true;
        killName = o.child("PickKill").text("Pick");
        modified = killName;
        action = "Kill";
    }
    // Without a trend the operation stays off, in line with the column check, which passes over it
    // as well.
    if (o.holds("PickKillUsingTrend") && trend) {
        const JobRecord c = o.child("PickKillUsingTrend");
        killTrend = true;
        trendName = c.text("Pick");
        trendError = c.number("MaxError");
        modified = trendName;
        action = "Kill - trend";
    }
    const bool doing = shift || unkill || copy || kill || killTrend;
    std::cout << "TraceTableModJob::run_thread() doing_something " << doing << " killUsingTrend_Name " << trendName
              << " killUsingTrend_MaxError " << trendError << " killUsingTrend_attempt " << killTrend
              << " modifiedColumn " << modified << " action " << action << std::endl;
    // A worker with nothing to do or no dataset ends without changes and without a failure, so it
    // does not hold up the others.
    if (!doing || !m_dataset) return;

    const int32_t offsetMethod = o.count("Offset_Method");
    const double minOffset = o.number("MinOffset");
    const double maxOffset = o.number("MaxOffset");
    std::shared_ptr<Polygon> polygon;
    if (const std::shared_ptr<Buffer> part = record(declaredOptions()).part("Polygon")) {
        polygon = std::make_shared<Polygon>(part);
        // Fewer than three points enclose no area, so the polygon is dropped and its three methods
        // have no effect.
        if (polygon->pointCount() < 3) polygon.reset();
    }
    const int32_t shotMethod = o.count("Polygon_ShotMethod");
    const int32_t stationMethod = o.count("Polygon_StationMethod");
    const int32_t cdpMethod = o.count("Polygon_CdpMethod");
    if (m_index == 0 && m_parent) m_parent->setJobName("Modifying trace table");
    const int64_t traceCount = m_dataset->trace_count();
    std::cout << "TraceTableModJob::run_thread() copyPicks_From " << copyFrom << std::endl;
    std::cout << "TraceTableModJob::run_thread() copyPicks_To " << copyTo << std::endl;
    std::cout << "TraceTableModJob::run_thread() Connector->trace_count() " << traceCount << std::endl;

    // The shot condition's column in the worker's shot table.
    const int32_t shotConditionColumn =
        shift && shotCondition && m_shotTable ? m_shotTable->column_index(shotColumn, -1) : -1;

    Dataset_Base& d = *m_dataset;
    int64_t totalShifts = 0, totalTrendKills = 0, totalCopies = 0, totalCopiesValid = 0, totalKills = 0;
    // Goes through the dataset in windows of m_windowRows traces, so the table in memory stays
    // bounded whatever the trace count. A dataset without traces skips the loop, which also keeps
    // the percentage below from dividing by zero.
    for (int64_t h = 0; h < traceCount; h += m_windowRows) {
        // Worker 0 speaks for the whole job, so the parent's two lists are appended to by one
        // worker thread and take no lock. The percentage is that of its own dataset: at trace
        // 400000 of 1000000 it is 40.
        if (m_index == 0 && m_parent) {
            const double percent = static_cast<double>(h) * 100.0 / static_cast<double>(traceCount);
            m_parent->setPercent(percent);
            m_parent->m_windowStarts.push_back(h);
            m_parent->m_percents.push_back(percent);
        }
        // The members set here are the arguments of traces_by_counter_range(), and the table it
        // loads is found in m_traceTable. All columns are asked for because an operation may name
        // any of them.
        d.m_traceAllColumns = true;
        // Every trace has to be loaded: the counter of a row is worked out below as the window's
        // start plus the row, which would be wrong if traces were left out.
        d.m_traceDecimation = 1;
        d.TraceTable_StartIndex = h;
        // The end is inclusive: with 1000 rows the windows are 0 to 999, 1000 to 1999 and so on.
        // The last one may reach past the final trace.
        d.TraceTable_EndIndex = h + m_windowRows - 1;
        d.traces_by_counter_range();
        const std::shared_ptr<Table> window = d.m_traceTable;
        if (!window || window->row_count() == 0) continue;
        // The dataset's shot and station IDs are turned into the merge's IDs, in place, before the
        // iterator matches them with the merge's tables. A conversion that fails matters only if
        // the window holds the ID column.
        for (Program_Connection_Table* conn : {d.ShotConn.get(), d.StationConn.get()})
            if (conn && !conn->convertID_ChildToParent(window) && window->column_exists(conn->m_name + "ID")) {
                // Rows without a merge ID could not be written anywhere
                // right: the worker stops, and nothing is written.
                m_workFailure = "the trace table of dataset \"" + d.name() + "\" holds " + conn->m_name +
                                " IDs its connection does not know (rows " + std::to_string(h) + " on)";
                // The changes of earlier windows are dropped too, so a failed worker holds nothing
                // that could be written.
                m_columnChanges.clear();
                return;
            }

        Table& w = *window;
        // An index of -1 stands both for an operation that is off and for a column the window
        // lacks. The steps per row test just these indexes and so cover both cases.
        const int32_t colShiftFrom = shift ? w.column_index(shiftFrom, -1) : -1;
        const int32_t colShiftTo = shift ? w.column_index(shiftTo, -1) : -1;
        const int32_t colCopyFrom = copy ? w.column_index(copyFrom, -1) : -1;
        const int32_t colCopyTo = copy ? w.column_index(copyTo, -1) : -1;
        const int32_t colKill = kill ? w.column_index(killName, -1) : -1;
        const int32_t colTrend = killTrend ? w.column_index(trendName, -1) : -1;

        // The changes of every window are kept, by column, until all
        // datasets are done: the parent writes them into the merge at once.
        int64_t windowChanges = 0;
        // Inside this loop the name hides the method record(), which reads the options; here it
        // notes a change.
        const auto record = [&](const std::string& column, int64_t counter, float value) {
            m_columnChanges[column].emplace_back(counter, value);
            ++windowChanges;
        };

        Iterator_TraceTable it(m_shotTable, m_stationTable, window);
        while (it.next()) {
            const double offset = it.m_offset;
            // Both limits belong to the range. With 100 to 500, an offset of 500 is kept by method
            // 1 and dropped by method 2.
            if (offsetMethod == 1 && (offset < minOffset || offset > maxOffset)) continue;
            if (offsetMethod == 2 && !(offset < minOffset || offset > maxOffset)) continue;
            // The shot, the station and the midpoint each have to meet their own method; one miss
            // drops the trace.
            if (polygon) {
                if (!polygonMeets(polygon.get(), shotMethod, it.m_shotEasting, it.m_shotNorthing)) continue;
                if (!polygonMeets(polygon.get(), stationMethod, it.m_stationEasting, it.m_stationNorthing)) continue;
                if (!polygonMeets(polygon.get(), cdpMethod, it.m_midpointX, it.m_midpointY)) continue;
            }
            // A result of 0 or below means that no branch covers this midpoint and offset, and the
            // trace stays unchanged.
            if (useBranch && branch->branch_find(it.m_midpointX, it.m_midpointY, offset) <= 0) continue;
            const auto row = static_cast<uint64_t>(it.TraceRow);
            // Changes are addressed by the position in the dataset: row 12 of the window that
            // starts at 200000 is counter 200012.
            const int64_t counter = h + it.TraceRow;

            // The operations read the window as it was loaded, because changes are only noted and
            // not put into it. A shift from A to B together with a copy from B to C therefore
            // copies the old value of B, unlike in TraceTableModification, where each operation
            // sees the results of the one before.
            if (colShiftFrom >= 0 && colShiftTo >= 0) {
                bool apply = true;
                if (shotConditionColumn >= 0) {
                    const double v = m_shotTable->getDouble(static_cast<uint64_t>(it.m_shotRow), shotConditionColumn);
                    // Both comparisons are strict: with a threshold of 100, a shot whose value is
                    // exactly 100 is shifted by neither operator.
                    if (shotOperator == 0) apply = v < shotThreshold;
                    if (shotOperator == 1) apply = v > shotThreshold;
                }
                if (apply) {
                    record(shiftTo, counter, tracetable_pick_shifted(w.getFloat(row, colShiftFrom), shiftBy));
                    ++totalShifts;
                }
            }
            if (colTrend >= 0) {
                const float p = w.getFloat(row, colTrend);
                const auto t = static_cast<float>(trend->trend_at(it.m_midpointX, it.m_midpointY, offset,
                                                                  it.m_azimuth));
                // Where the trend has no value the pick stays.
                if (t != kKilled && std::fabs(p - t) > trendError) {
                    // Reached only for a difference above MaxError: with 100 and a trend of 800, a
                    // pick of 905 is killed and one of 900 stays.
                    record(trendName, counter, kKilled);
                    ++totalTrendKills;
                }
            }
            // The kill does not look at the present value, so a trace without a pick is marked and
            // counted as well.
            if (colKill >= 0) {
                record(killName, counter, kKilled);
                ++totalKills;
            }
            if (colCopyFrom >= 0 && colCopyTo >= 0) {
                const float from = w.getFloat(row, colCopyFrom);
                const float to = w.getFloat(row, colCopyTo);
                // Counts the traces the copy looked at; totalCopiesValid counts those that passed
                // the two flags and were copied.
                ++totalCopies;
                if (!(onlyFromValid && from < 0.0f) && !(onlyToInvalid && to > 0.0f)) {
                    record(copyTo, counter, from);
                    ++totalCopiesValid;
                }
            }
        }
        std::cout << "TraceTableModJob::run_thread() "
                  << " ID " << m_index << " row " << h << " total_trend_kills " << totalTrendKills
                  << " picks->total() " << windowChanges << " copyPicks_From " << copyFrom << " picks->PickName "
                  << modified << " num_copy " << totalCopies << " num_copy_valid " << totalCopiesValid
                  << " total_shifts " << totalShifts << " kills " << totalKills << std::endl;
        if (m_parent) {
            // All workers add to the same counter of the parent, hence the lock. It is taken once
            // per window and not once per change.
            std::lock_guard<std::mutex> lock(m_parent->m_countMutex);
            m_parent->m_changes += windowChanges;
        }
    }
}

// Kills picks that lie too far from the model's predicted time. It needs a model whose branch has
// a refractor and a merge ordered by shot or station, and refuses before a worker starts if either
// is lacking.
bool TraceTableModJob::run_merge_kill_dt()
{
    // The totals start anew here, so a second run of the same object does not add to the first.
    m_dtKilled = 0;
    m_dtExamined = 0;
    const JobRecord o = record(declaredOptions());
    const std::string name = o.text(Hdr::ModelName_DelayTime);
    std::shared_ptr<Model_DT> model;
    if (o.holds(Hdr::ModelName_DelayTime) && m_merge->delayTime_exists(name))
        model = m_merge->delayTime_get(name, false);
    const std::shared_ptr<Branch> branch = model ? model->branch() : nullptr;
    if (!branch || branch->refractor_count() < 1) {
        result_failed("TraceTableModJob::run_merge_kill_dt() no delay-time model \"" + name +
                      "\" with a refractor; nothing changed");
        return false;
    }
    const std::string order = m_merge->m_order;
    // The workers load one gather per row of the table that matches the merge's order, and they
    // know just these two orders.
    if (order != Hdr::Shot && order != Hdr::Station) {
        result_failed("TraceTableModJob::run_merge_kill_dt() the merge order \"" + order +
                      "\" is neither Shot nor Station; nothing changed");
        return false;
    }
    const std::string mergeName = m_merge->mergeName();
    const DataRoot root = m_merge->dataRoot();
    std::cout << "TraceTableModJob::run_merge_kill_dt() " << mergeName << std::endl;
    const std::shared_ptr<const Table> shots = m_merge->shot_table();
    const std::shared_ptr<const Table> stations = m_merge->station_table();
    std::vector<std::unique_ptr<TraceTableModJob>> workers;
    std::vector<std::function<void()>> tasks;
    for (int32_t k = 0; k < kDelayTimeWorkers; ++k) {
        auto w = std::make_unique<TraceTableModJob>(m_windowRows);
        w->m_finishOnDestroy = false;
        w->record_replace(record_whole().clone());
        w->m_index = k;
        w->m_workerCount = kDelayTimeWorkers;
        // Each worker reads its gathers through a merge object of its own, opened by name, while
        // its kills go to the parent's merge, kept in m_writeMerge.
        w->m_merge = std::make_shared<Program_Merge>(mergeName, root, false, -9999);
        w->m_writeMerge = m_merge;
        w->m_parent = this;
        // The worker predicts with its own clone of the model, and takes the branch from that
        // clone too.
        w->m_model = model->clone();
        w->m_branch = w->m_model ? w->m_model->branch() : nullptr;
        w->m_shotTable = shots ? shots->geometry_subtable() : nullptr;
        w->m_stationTable = stations ? stations->geometry_subtable() : nullptr;
        TraceTableModJob* worker = w.get();
        tasks.emplace_back([worker] { worker->run_thread_kill_dt(); });
        workers.push_back(std::move(w));
    }
    // The cap equals the number of tasks, so no start has to wait for an earlier worker to end.
    tracetable_run_threads(tasks, kDelayTimeWorkers, std::chrono::milliseconds(100));
    // The threads have been joined, so the workers' counts are final and can be read without a
    // lock.
    for (const auto& w : workers) {
        m_dtKilled += w->m_killed;
        m_dtExamined += w->m_examined;
    }
    std::cout << "TraceTableModJob::run_merge_kill_dt() examined " << m_dtExamined << " killed " << m_dtKilled
              << std::endl;
    return true;
}

// The body of a delay-time worker. It takes every n-th row of the shot or station table, has
// kill_dt_gather() judge the gather of each, and writes the collected kills once at the end.
void TraceTableModJob::run_thread_kill_dt()
{
    if (!m_branch || m_branch->refractor_count() < 1 || !m_merge || !m_merge->valid()) return;
    setJobName("Trace table mod");
    m_killed = 0;
    m_examined = 0;
    const JobRecord c = record(declaredOptions()).child("PickKillDelayTimeError");
    // kill_dt_gather() reads these members, so they and the pick list have to be set before the
    // first gather.
    m_dtPickName = c.text("Pick");
    m_dtError = c.number("leError");
    m_dtPicks = StreamBatchPickData::create(m_dtPickName);
    const std::string order = m_merge->m_order;
    std::cout << "TraceTableModJob::run_thread_kill_dt() " << order << std::endl;
    const bool stationOrder = order == Hdr::Station;
    if (!stationOrder && order != Hdr::Shot) return;
    if (stationOrder) setCurrent("Scanning trace table");
    const std::shared_ptr<const Table> table = stationOrder ? m_merge->station_table() : m_merge->shot_table();
    if (!table) return;
    const int32_t col = table->column_grown(stationOrder ? Hdr::StationID : Hdr::ShotID, ColumnType::Int64);
    const int64_t rows = table->row_count();
    // The progress is renewed every 50 stations or every 10 shots.
    const int64_t every = stationOrder ? 50 : 10;
    // About the number of rows one worker takes, held at 1 or more so that the percentage does not
    // divide by zero. With 1000 rows and 4 workers it is 250, and 50 finished gathers make 20
    // percent.
    const int64_t share = std::max<int64_t>(rows / m_workerCount, 1);
    int64_t done = 0;
    std::vector<std::string> names;
    // The rows are dealt out in turn: of 4 workers, number 1 takes rows 1, 5, 9 and so on. The
    // indexes run from 0 to the worker count less one, so each row belongs to exactly one worker.
    for (int64_t r = m_index; r < rows; r += m_workerCount) {
        const int64_t id = table->getInt64(static_cast<uint64_t>(r), col);
        auto gather = std::make_shared<Gather>();
        m_merge->gather(gather, id, stationOrder ? Hdr::Station : Hdr::Shot, true, names, true);
        kill_dt_gather(gather);
        ++done;
        if (m_index == 0 && done % every == 0) setPercent(static_cast<double>(done) * 100.0 / double(share));
    }
    // Unlike in run_merge(), each worker makes its own write, and a worker without kills makes
    // none. A failed save is told on the parent, whose result is the one the run ends with;
    // without a parent it is told on this object.
    if (m_writeMerge && !m_dtPicks->empty() && !m_writeMerge->trace_modifications_apply(m_dtPicks))
        (m_parent ? *m_parent : *this).save_failed(m_writeMerge->picks_failure_path());
}

// Predicts a time for the traces of one gather and kills picks that differ from it by more than
// m_dtError. The kills are marked in the gather and added to m_dtPicks, from which they are
// written later.
void TraceTableModJob::kill_dt_gather(const std::shared_ptr<Gather>& gather)
{
    if (!gather || gather->traceCount() == 0 || !m_model) return;
    // The pick is needed for the comparison, and the counter and connection ID say which trace of
    // which dataset to change. A gather that lacks one of the three is left alone and not counted.
    if (!gather->headerExists(Hdr::Trace, m_dtPickName) || !gather->headerExists(Hdr::Trace, Hdr::Counter) ||
        !gather->headerExists(Hdr::Trace, Hdr::ConnectionID))
        return;
    // The model's shot and station tables update the gather first, offset and azimuth are computed
    // next, and the prediction comes last, working on the headers these steps leave.
    if (const auto t = m_model->table_shot()) t->updateGather(gather, true, false, false);
    if (const auto t = m_model->table_station()) t->updateGather(gather, true, false, false);
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
    m_model->gather_PredictedPicks_DT(gather, "PredictedDelayTime", true, true, true, false, 0, 0);
    // The indexes are looked up after the prediction because the predicted time and the branch are
    // expected from it. If either is missing, the gather is left without kills.
    const int32_t pick = gather->headerIndex(Hdr::Trace, m_dtPickName);
    const int32_t predicted = gather->headerIndex(Hdr::Trace, "PredictedDelayTime");
    const int32_t branch = gather->headerIndex(Hdr::Trace, "Branch");
    const int32_t counter = gather->headerIndex(Hdr::Trace, Hdr::Counter);
    const int32_t connection = gather->headerIndex(Hdr::Trace, Hdr::ConnectionID);
    if (branch < 0 || predicted < 0) return;
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        // Counts all traces looked at, including those the next two tests pass over.
        ++m_examined;
        if (static_cast<int64_t>(t.getHeader(branch)) <= 0) continue;
        // Only a difference above the limit kills: with a limit of 20 and a prediction of 640, a
        // pick of 661 goes and one of 660 stays. The negation makes a NaN difference keep its
        // pick.
        if (!(std::fabs(t.getHeader(predicted) - t.getHeader(pick)) > m_dtError)) continue;
        t.setFlag(Hdr::PickModified, true);
        t.setHeader(pick, kKilled);
        // The kill is addressed by connection and counter, since one gather can hold traces of
        // several datasets.
        m_dtPicks->add(static_cast<int64_t>(t.getHeader(connection)), static_cast<int64_t>(t.getHeader(counter)),
                       kKilled);
        ++m_killed;
    }
}

}  // namespace Tarnwick
