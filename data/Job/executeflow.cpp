/*
 * Runs a processing stream over the offset gathers of a merge and holds what the other flow jobs
 * share. The flow_* functions check the merge and the stream, split gathers, hand over picks, run
 * workers and word the outcome; FeedID deals gather ids to several threads under one lock.
 * ExecuteFlow::run() checks names and options, then opens the merge into m_merge, which
 * run_offset_2d() needs to build its stream. That loop reads one gather per row of the sort's fold
 * table, passes it through the stream and flushes picks every few bins and once after the last.
 */
#include "data/Job/executeflow.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/offset_sort.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <system_error>

namespace Tarnwick {

namespace {
const char* kSource = "data/Job/executeflow";
constexpr const char* kBinType = "BinType";
constexpr const char* kBinName = "BinName";
constexpr const char* kBinType2D = "2D";
// Collected picks reach the merge after every this many bins.
constexpr int64_t kPickFlushBins = 10;
// Magic, version and item count.
constexpr uint64_t kStreamHeaderBytes = 12;
}  // namespace

// ============================================================================
// FeedID
// ============================================================================

FeedID::FeedID(const std::shared_ptr<const Table>& table, const std::shared_ptr<Polygon>& polygon, bool inside,
               bool outside, int64_t firstRow, int64_t lastRow)
{
    // Without a polygon both rules switch off, and the row range and the killed column alone
    // decide which rows are listed.
    const bool in = inside && polygon;
    const bool out = outside && polygon;
    std::cout << "FeedID::FeedID() " << " inside " << in << " outside " << out << " List.size() " << m_ids.size()
              << std::endl;
    if (!table) return;
    const int32_t idColumn = table->column_grown(table->id_column_name(), ColumnType::Int64);
    const int32_t easting = table->column_grown(Hdr::Easting, ColumnType::Double);
    const int32_t northing = table->column_grown(Hdr::Northing, ColumnType::Double);
    const int32_t killed = table->column_grown(Hdr::Killed, ColumnType::Int32);
    const int64_t first = std::max<int64_t>(firstRow, 0);
    // The bounds are pulled into the table, so a caller may pass the row count itself as lastRow:
    // with 500 rows, 500 becomes 499. An empty table gives last = -1 and the loop never starts.
    const int64_t last = std::min<int64_t>(lastRow, table->row_count() - 1);
    for (int64_t row = first; row <= last; ++row) {
        const auto r = static_cast<uint64_t>(row);
        // Killed rows and rows the polygon drops never enter the list, so the step used by next()
        // counts remaining rows, not table rows.
        if (table->getInt32(r, killed) != 0) continue;
        if (in || out) {
            const bool isIn = polygon->isInside(table->getDouble(r, easting), table->getDouble(r, northing));
            if (in && !isIn) continue;
            if (out && isIn) continue;
        }
        m_ids.push_back(table->getInt64(r, idColumn));
    }
    std::cout << "FeedID::FeedID() " << " first_row " << first << " last_row " << last << " t->row_count() "
              << table->row_count() << std::endl;
    m_cursor = 0;
}

// Hands out the next id to one caller at a time and returns false, with id untouched, once the
// list is used up. The cursor moves by m_step: with a step of 3 the callers together get list
// positions 0, 3, 6 and so on, each once.
bool FeedID::next(int64_t& id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_cursor < 0 || m_cursor >= static_cast<int64_t>(m_ids.size())) return false;
    id = m_ids[static_cast<size_t>(m_cursor)];
    // Updated under the same lock as the cursor, so these agree with the ids handed out;
    // ExecuteFlow_Shot reports m_handedOut as its gathers read.
    m_smallest = std::min(m_smallest, id);
    m_largest = std::max(m_largest, id);
    ++m_handedOut;
    m_cursor += m_step;
    return true;
}

void FeedID::setStep(int32_t step)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A step of 0 would hand out the same id for ever, and a negative one would move the cursor
    // off the front of the list.
    m_step = std::max(step, 1);
}

// Copies both values under one lock, so the pair belongs to a single moment even while workers
// call next().
void FeedID::position(int64_t& cursor, int64_t& size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    cursor = m_cursor;
    size = static_cast<int64_t>(m_ids.size());
}

double FeedID::fraction()
{
    int64_t cursor = 0;
    int64_t size = 0;
    position(cursor, size);
    // The added 1 keeps the divisor above zero for an empty list; cursor 5 in a list of 9 ids
    // gives 0.5.
    return static_cast<double>(cursor) / static_cast<double>(size + 1);
}

// ============================================================================
// What the flow jobs share
// ============================================================================

bool flow_merge_usable(const std::string& mergeName, const std::string& root, std::string& reason)
{
    // Each check prepares the next: the name is judged before it is used to look for a merge, and
    // the root before the merge inside it, so the reason names the first thing that is wrong.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (mergeName.empty()) {
        reason = "no merge name given";
        return false;
    }
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    if (!VelmoraAppData::merge_name_accepted(dataRoot, mergeName)) {
        reason = "refused merge name \"" + mergeName + "\"";
        return false;
    }
    if (!fs.dir_exists(dataRoot.path())) {
        reason = "the data root \"" + root + "\" does not exist";
        return false;
    }
    if (!VelmoraAppData::merge_exists(dataRoot, mergeName)) {
        reason = VelmoraAppData::merge_absence(dataRoot, mergeName);
        return false;
    }
    return true;
}

bool flow_merge_parts_usable(Program_Merge& merge, unsigned parts, std::string& reason)
{
    const std::vector<std::string> damaged = merge.parts_damaged(parts);
    if (!damaged.empty()) {
        // Every damaged part goes into one reason, in the form "a; b; nothing was written", so the
        // user sees them all at once.
        reason.clear();
        for (const std::string& part : damaged) reason += part + "; ";
        reason += "nothing was written";
        return false;
    }
    if (!(parts & Program_Merge::Parts_Tables)) return true;
    // Missing datasets add nothing and a negative trace count is taken as 0, so it cannot cancel
    // the traces of another dataset: 1200 and -1 sum to 1200.
    int64_t traces = 0;
    for (int32_t i = 0; i < merge.connection_count(); ++i)
        if (const auto dataset = merge.connection(i)) traces += std::max<int64_t>(dataset->trace_count(), 0);
    // Without traces, empty tables are no contradiction and the merge passes. Past this line there
    // are traces, so both the shot and the station table must have rows.
    if (traces == 0) return true;
    for (const auto& [table, name] : {std::make_pair(merge.shot_table(), "shot"),
                                      std::make_pair(merge.station_table(), "station")})
        if (!table || table->row_count() <= 0) {
            reason = std::string("the merge's datasets hold ") + std::to_string(traces) + " traces but its " + name +
                     " table has no rows (its list is missing); nothing done";
            return false;
        }
    return true;
}

std::shared_ptr<StreamItemSequence> flow_stream_build(const std::shared_ptr<StreamSharedData>& shared,
                                                      const std::shared_ptr<Buffer>& record)
{
    // A missing record reads as a few zero bytes: no stream, and nothing to
    // report.
    bool given = record && record->length() >= kStreamHeaderBytes;
    // A record counts as given only with at least the 12 header bytes and one byte that is not
    // zero; the scan stops at the first such byte. Twenty zero bytes leave "from" null, just as a
    // null record does.
    if (given) {
        given = false;
        for (uint64_t i = 0; i < record->length() && !given; ++i) given = record->getByteAt(i) != 0;
    }
    std::shared_ptr<Buffer> from;
    if (given) {
        // The same buffer may serve several streams, as in ExecuteFlow_Shot, which builds one per
        // worker from it, so each build starts at the first byte.
        record->m_position = 0;
        from = record;
    }
    auto stream = std::make_shared<StreamItemSequence>(shared, from);
    stream->setBatchRun(true);
    return stream;
}

// Passes the stream's pending picks to the merge. Over repeated calls the first failure text is
// kept, so a later flush cannot hide the original cause.
bool flow_picks_flush(StreamItemSequence& stream, const std::shared_ptr<Program_Merge>& merge, std::string& failure)
{
    if (stream.flushPicksToMerge(merge)) return true;
    if (failure.empty()) {
        // A null merge or an empty text falls back to a general sentence, so failure is never
        // empty when false is returned.
        const std::string text = merge ? merge->picks_failure_text() : std::string();
        failure = text.empty() ? std::string("the picks could not be stored") : text;
    }
    return false;
}

// Returns true only when it has already set the job's result to failed, which it does when
// everyGather comes back true. Other refusals become a job comment and leave the result to the
// caller.
bool flow_refusals_told(Job_Base& job, const std::vector<StreamStepCount>& counts, const std::string& who)
{
    bool everyGather = false;
    const std::string text = stream_refusals_text(counts, everyGather);
    if (text.empty()) return false;
    if (everyGather) {
        job.result_failed(who + text);
        return true;
    }
    job.comment_add(who + text);
    std::cout << who << text << std::endl;
    return false;
}

void flow_result_from_counts(Job_Base& job, const std::vector<StreamStepCount>& counts, const std::string& who)
{
    if (!flow_refusals_told(job, counts, who)) job.result_success();
}

void flow_stored_told(Job_Base& job, StreamItemSequence& stream, int64_t gathersRead, int64_t gathersWithTraces,
                      int64_t picksStored, const std::string& who)
{
    bool files = false;
    for (const auto& item : stream.items()) files = files || (item && item->storesGathers());
    std::vector<std::string> columns;
    std::vector<std::string> descriptions;
    stream.picksWritten(columns, descriptions);
    const std::string read = int_to_text_grouped(gathersRead) + " gathers read, " +
                             int_to_text_grouped(gathersWithTraces) + " of them with traces processed";
    std::string text;
    // There are three endings: something was stored, no step could store anything, or the pickers
    // stored no pick. An empty list of pick columns tells the last two apart.
    if (files || picksStored > 0)
        text = read + "; " + int_to_text_grouped(picksStored) + " picks stored" +
               (files ? std::string(", the gathers written by the export step") : std::string());
    else
        text = "the flow stored nothing: " + read + "; " +
               (columns.empty() ? "no step stores a pick or a file" : "its pickers stored no pick");
    job.comment_add(who + text);
    std::cout << who << text << std::endl;
}

bool flow_stream_usable(const StreamItemSequence& stream, std::string& reason)
{
    if (!stream.record_ok()) {
        reason = "the stream record is damaged";
        return false;
    }
    const std::vector<std::string>& skipped = stream.skippedClassNames();
    if (!skipped.empty()) {
        reason = "the stream holds items this build does not hold:";
        for (const std::string& name : skipped) reason += " " + name;
        return false;
    }
    // A moveout item whose model the merge refuses (a damaged part) would
    // hand every gather on unmoved while the flow reports success.
    for (const auto& item : stream.items()) {
        if (!item || !item->m_shared) continue;
        // The cast gives null when the shared block holds no Program_Merge; such an item passes
        // without a model check.
        auto* merge = dynamic_cast<Program_Merge*>(item->m_shared->m_merge.get());
        if (!merge) continue;
        const std::string& kind = item->className();
        std::string refusal;
        // A model that is not there would pass every gather on unmoved, and
        // the pickers after it would pick outside their windows; a file in
        // the place of its folder is a damaged one.
        const auto present = [](const RootPath& folder) {
            return folder.valid() && VelmoraFileSystem::instance().file_exists(folder);
        };
        const auto lacking = [&](const char* what, const std::string& name) {
            reason = "the stream item " + kind + " needs a " + what + " model, and the merge \"" +
                     merge->mergeName() + "\" holds " +
                     (name.empty() ? std::string("none named in the item") : "no model \"" + name_printable(name) + "\"") +
                     "; nothing processed";
            return false;
        };
        if (kind == "Stream_MoveoutDelayTime" || kind == "Stream_MoveoutDelayTime_Branch") {
            const std::string name = item->options().value_get(Hdr::ModelName_DelayTime, "");
            // The order matters: a name has to be a valid path component before a path is built
            // from it. The length test also catches the empty default of an option that is not
            // set, which lacking() then words as "none named in the item".
            if (name.size() < 2 || !path_name_valid(name) || !present(merge->path_delayTime(name)))
                return lacking("delay-time", name);
            // A trial opening: the returned model is not used here, only the refusal text, which
            // is tested once below for all model kinds.
            merge->delayTime_open(name, false, refusal);
        } else if (kind == "Stream_MoveoutVNS") {
            const std::string name = item->options().value_get(Hdr::ModelName_VNS, "");
            if (name.size() < 2 || !path_name_valid(name) || !present(merge->path_vns(name)))
                return lacking("VNS", name);
            merge->vns_open(name, false, refusal);
        } else if (kind == "Stream_MoveoutAANS") {
            const std::string name = item->options().value_get(Hdr::ModelName_AANS, "");
            if (name.size() < 2 || !path_name_valid(name) || !present(merge->path_aans(name)))
                return lacking("AANS", name);
            merge->aans_open(name, false, refusal);
        }
        if (!refusal.empty()) {
            reason = "the stream item " + kind + " cannot read its model: " + refusal;
            return false;
        }
    }
    return true;
}

std::vector<std::shared_ptr<Gather>> flow_gather_groups(const std::shared_ptr<Gather>& gather, int32_t method,
                                                        const std::string& table, const std::string& column)
{
    if (!gather) return {};
    // Splitting needs method 1 and the header in the gather. With another method, or without that
    // header, the gather comes back whole as a single group.
    if (method != 1 || !gather->headerExists(table, column)) return {gather};
    std::vector<std::shared_ptr<Gather>> groups;
    // One subset per distinct value, with the value as both bounds: traces holding 3, 3 and 8
    // become two groups, one of two traces and one of a single trace.
    for (const int64_t value : Tools_Gather::header_distinct_values(gather, table, column))
        groups.push_back(gather->subset_Int64(table, column, value, value, false));
    return groups;
}

namespace {
FlowThreadStarter& threadStarter()
{
    // A local static is built on first use, so it exists whenever a starter is set. While it is
    // empty, flow_workers_run() creates plain std::thread objects.
    static FlowThreadStarter starter;
    return starter;
}
}  // namespace

void flow_thread_starter_set(FlowThreadStarter starter) { threadStarter() = std::move(starter); }

// Runs each body once and returns when all have ended, so the caller can then read their results
// without a lock. A body must not let an exception out, since on a std::thread that would end the
// program.
void flow_workers_run(const std::vector<std::function<void()>>& bodies, int pauseMs)
{
    std::vector<std::thread> threads;
    std::vector<size_t> unstarted;
    const FlowThreadStarter starter = threadStarter();
    for (size_t i = 0; i < bodies.size(); ++i) {
        // std::thread throws std::system_error when the system cannot give a thread. The index is
        // kept and the loop goes on, so no body is lost.
        try {
            threads.push_back(starter ? starter(i, bodies[i]) : std::thread(bodies[i]));
        } catch (const std::system_error& e) {
            VELMORA_REPORT("Cannot start worker thread " + std::to_string(i) + " (" + e.what() +
                           "); its work is done on the job's own thread");
            unstarted.push_back(i);
        }
        if (pauseMs > 0 && i + 1 < bodies.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    // These run one after another on the calling thread, while the threads that did start are
    // still working, and ahead of the joins.
    for (const size_t i : unstarted) bodies[i]();
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

// ============================================================================
// ExecuteFlow
// ============================================================================

ExecuteFlow::ExecuteFlow() = default;
ExecuteFlow::~ExecuteFlow() = default;

std::shared_ptr<Program_Merge> ExecuteFlow::merge_open(const std::string& name, const std::string& root)
{
    return std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
}

std::shared_ptr<StreamItemSequence> ExecuteFlow::stream_make(const std::shared_ptr<StreamSharedData>& shared,
                                                             const std::shared_ptr<Buffer>& record)
{
    return flow_stream_build(shared, record);
}

void ExecuteFlow::run()
{
    const JobRecord o = record(declaredOptions());
    setJobName("Process gathers");

    const std::string mergeName = o.merge();
    const std::string root = o.root();
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return result_failed("ExecuteFlow::run() " + reason);
    if (!o.holds(kBinType) || !o.holds(kBinName))
        return result_failed("ExecuteFlow::run() \"BinType\" or \"BinName\" missing; nothing processed");
    // A record run without the launcher's check is told what it held.
    if (o.text(kBinType) != kBinType2D)
        return result_failed("ExecuteFlow::run() " + o.refusal() +
                             "; only \"2D\" bins are processed");

    m_merge = merge_open(mergeName, root);
    if (!m_merge || !m_merge->valid()) return result_failed("ExecuteFlow::run() the merge could not be opened");
    // Asked only now because damage and row counts come from the opened merge; it still precedes
    // any gather being read.
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return result_failed("ExecuteFlow::run() " + reason);
    setJobName("2D offset gathers");
    run_offset_2d();
}

const JobOptions& ExecuteFlow::declaredOptions()
{
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part(Hdr::Stream),
        JobOption::choice(kBinType, kBinType2D, {kBinType2D}).requiredWithout(),
        JobOption::name(kBinName, true),
    };
    return options;
}

void ExecuteFlow::run_offset_2d()
{
    const JobRecord o = record(declaredOptions());
    const std::string sortName = o.text(kBinName);
    m_shared = std::make_shared<StreamSharedData>();
    // The merge must be in the shared block before the stream is built and checked, as
    // flow_stream_usable() finds the items' models through it.
    m_shared->m_merge = m_merge;
    // The stream's steps, each with a declaration of its own.
    m_stream = stream_make(m_shared, record(declaredOptions()).part(Hdr::Stream));
    std::string reason;
    if (!m_stream || !flow_stream_usable(*m_stream, reason))
        return result_failed("ExecuteFlow::run_offset_2d() " + reason);

    std::string damage;
    const std::shared_ptr<Offset_Sort> sort = m_merge->offsetSort_open(sortName, &damage);
    // Damage is reported ahead of absence, so a sort that is there but broken is not called
    // missing.
    if (!damage.empty()) return result_failed("ExecuteFlow::run_offset_2d() " + damage);
    if (!sort || !sort->m_foldTable)
        return result_failed("ExecuteFlow::run_offset_2d() the merge has no offset sort \"" + sortName + "\"");
    const std::shared_ptr<Table> bins = sort->m_foldTable;

    const int64_t rows = bins->row_count();
    // picks_landed() is read before and after the loop, and the difference is what this flow
    // stored.
    const int64_t picksBefore = m_merge->picks_landed();
    int64_t withTraces = 0;
    std::string failure;
    for (int64_t i = 0; i < rows; ++i) {
        const auto r = static_cast<uint64_t>(i);
        // A bin is asked for by the mean of columns 0 and 1: values of 100 and 200 give offset
        // 150.
        const double offset = 0.5 * (bins->getDouble(r, 0) + bins->getDouble(r, 1));
        std::shared_ptr<Gather> gather = m_merge->gather_offset(offset, sortName);
        // A bin found damaged ends the flow, naming the file.
        if (damage = Program_Merge::offsetSort_damage(*sort); !damage.empty())
            return result_failed("ExecuteFlow::run_offset_2d() " + damage);
        if (i < 10)
            std::cout << "ExecuteFlow::run_offset_2d() " << " r " << i << " offset " << offset << " name "
                      << sortName << " g " << gather->traceCount() << std::endl;
        setPercent(static_cast<double>(i) * 100.0 / static_cast<double>(rows));
        if (gather && gather->traceCount() > 0) ++withTraces;
        std::shared_ptr<Gather> processed = m_stream->process(gather);
        if (i < 10)
            std::cout << "ExecuteFlow::run_offset_2d() " << " r " << i << " offset " << offset << " name "
                      << sortName << " g " << gather->traceCount() << " g2 "
                      << (processed ? processed->traceCount() : 0) << std::endl;
        // True for i = 0, 10, 20, so the first bin already shows whether picks can be stored. With
        // 25 rows, the picks of bins 21 to 24 wait for the flush after the loop.
        if (i % kPickFlushBins == 0 && !flow_picks_flush(*m_stream, m_merge, failure))
            return result_failed("ExecuteFlow::run_offset_2d() " + failure);
    }
    // Has to come before picks_landed() is read below, or the picks of the last bins would be
    // missing from the reported count.
    if (!flow_picks_flush(*m_stream, m_merge, failure)) return result_failed("ExecuteFlow::run_offset_2d() " + failure);
    flow_stored_told(*this, *m_stream, rows, withTraces, m_merge->picks_landed() - picksBefore,
                     "ExecuteFlow::run_offset_2d() ");
    flow_result_from_counts(*this, m_stream->stepCounts(), "ExecuteFlow::run_offset_2d() ");
}

}  // namespace Tarnwick
