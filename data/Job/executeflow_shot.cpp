/*
 * Runs a processing stream over the shot or station gathers of a merge on several threads. run()
 * prepares everything on its own thread: it sizes the job, opens the merge and its copies, fills
 * one FeedID and makes the workers, each an ExecuteFlow_Shot with its own stream. The workers run
 * work(), drawing ids from the shared feeder until it is empty and sending picks to the one
 * m_pickMerge. Once all have ended, run() adds up their counters and commits the gathered picks in
 * one write, or drops them all if a worker failed.
 */
#include "data/Job/executeflow_shot.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <functional>
#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kPrefix = "ExecuteFlow_Shot::run() ";
constexpr const char* kPolygon = "cmb_poly";
constexpr const char* kDecimation = "leDec";
constexpr const char* kDafOn = "get_on";
// Pending picks reach the merge after every this many gathers of a worker.
constexpr int64_t kPickFlushGathers = 100;

// Adds up the memory of all columns, 0 for a null table. run() uses the sum as the cost of holding
// one more copy of the merge.
int64_t columnBytes(const std::shared_ptr<const Table>& table)
{
    if (!table) return 0;
    int64_t bytes = 0;
    for (int32_t c = 0; c < table->column_count(); ++c)
        if (const auto column = table->column_at(c)) bytes += static_cast<int64_t>(column->memory_bytes());
    return bytes;
}

void printMemory(const char* label, Program_Merge& merge)
{
    std::cout << kPrefix << " mem_shot_" << label << " " << int_to_text_grouped(columnBytes(merge.shot_table()))
              << " mem_station_" << label << " " << int_to_text_grouped(columnBytes(merge.station_table()))
              << std::endl;
}
}  // namespace

// The workers call this from their own threads; C++ initialises a local static once, and run() has
// already done so before they start.
const JobOptions& ExecuteFlow_Shot::declaredOptions()
{
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part(Hdr::Stream),
        JobOption::count(Hdr::ThreadCount, 2, 1, kMaxThreads),
        JobOption::count(kDecimation, 1, 1, 100),
        JobOption::choice(kPolygon, "0", {"0", "1", "2"}),
        // Off, by a header value, by a trace count.
        JobOption::choice(Hdr::GatherGrouping_Method, "0", {"0", "1", "2"}),
        // The header whose values group a gather's traces.
        JobOption::name(Hdr::GatherGrouping_Table, false).when(Hdr::GatherGrouping_Method),
        JobOption::name(Hdr::GatherGrouping_Column, false).when(Hdr::GatherGrouping_Method),
        // The gathers the flow walks (station gathers where the merge has no
        // shot gathers).
        JobOption::choice(Hdr::Plane, Hdr::Shot, {Hdr::Shot, Hdr::Station}),
        // The array forming, as its window takes it.
        JobOption::count("get_num_primary", 6, 2, 50).when(kDafOn),
        JobOption::count("get_num_secondary", 6, 2, 50).when(kDafOn),
        // The moveout trend, or a linear moveout at "get_lmo".
        JobOption::choice("get_moveout", "0", {"0", "1"}).when(kDafOn),
        JobOption::number("get_lmo", 2000.0, 100.0, 100000.0).when(kDafOn),
        JobOption::number("get_max_dist", 2000.0, 5.0, 2000.0).when(kDafOn),
        JobOption::number("get_minoff", 2000.0, 0.0, 200000.0).when(kDafOn),
        JobOption::number("get_maxoff", 2000.0, 0.0, 200000.0).when(kDafOn),
        JobOption::number("get_elev_vel", 2000.0, 10.0, 200000.0).when(kDafOn),
        JobOption::flag(kDafOn, false),
        JobOption::flag("get_rms", false),
        JobOption::flag("get_elev_residuals", false),
        // The grouping panel's trace count: no grouping of this job counts
        // traces, a gather is processed whole.
        JobOption::ignored(Hdr::GatherGrouping_Count),
        // Whether the window's stream runs on the GPU, for its note; the
        // stream itself says so.
        JobOption::ignored("use_gpu"),
    };
    return options;
}

ExecuteFlow_Shot::ExecuteFlow_Shot() : m_hardwareThreads(hardware_thread_count()), m_memoryMb(physical_memory_mb())
{
}

ExecuteFlow_Shot::~ExecuteFlow_Shot() = default;

// Works out threads, merges and workers. Take 8 threads, 16000 MB and a merge of 1,000,000,000
// bytes: a fifth of the memory is 3,200,000,000 bytes, room for 3 merges. If kMaxMerges permits 3,
// they serve 9 workers.
ExecuteFlow_Shot::Sizing ExecuteFlow_Shot::sizing(unsigned hardwareThreads, int64_t memoryMb, int64_t mergeBytes,
                                                  int32_t threadCount)
{
    Sizing s;
    const auto wanted = static_cast<unsigned>(std::clamp<int32_t>(threadCount, 1, kMaxThreads));
    s.threads = static_cast<int32_t>(worker_thread_count(wanted, hardwareThreads));
    const int64_t memory = std::max<int64_t>(memoryMb, 0) * 1000000;
    // The added 100 keeps the divisor above zero for a merge whose tables take no memory.
    const int64_t copies = memory / 5 / (std::max<int64_t>(mergeBytes, 0) + 100);
    // One merge is granted even where memory holds less than two, as m_merge is open in any case.
    s.mergesAllowed = copies < 2 ? 1 : std::min(copies, kMaxMerges);
    s.merges = static_cast<int32_t>(std::min<int64_t>(s.threads, s.mergesAllowed));
    // Integer division rounds the threads up to a multiple of the merges, so each merge serves
    // equally many workers: 8 threads on 3 merges give (8 + 2) / 3 * 3 = 9. There can thus be more
    // workers than threads asked for.
    s.workers = (s.threads + s.merges - 1) / s.merges * s.merges;
    return s;
}

std::shared_ptr<Program_Merge> ExecuteFlow_Shot::merge_open(const std::string& name, const std::string& root)
{
    return std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
}

std::shared_ptr<StreamItemSequence> ExecuteFlow_Shot::stream_make(const std::shared_ptr<StreamSharedData>& shared,
                                                                  const std::shared_ptr<Buffer>& record)
{
    return flow_stream_build(shared, record);
}

// Prepares a further merge the way run() prepares m_merge, so workers on different merges read
// geometry of the same precision. A null is passed back as it is, and testing valid() is left to
// the caller.
std::shared_ptr<Program_Merge> ExecuteFlow_Shot::merge_copy(const std::string& name, const std::string& root)
{
    std::shared_ptr<Program_Merge> merge = merge_open(name, root);
    if (!merge) return merge;
    merge->geometry_header_names();
    // In memory only.
    merge->geometry_convert_double_to_float();
    return merge;
}

void ExecuteFlow_Shot::run()
{
    const JobRecord o = record(declaredOptions());
    setJobName("Process gathers");
    setJobName("Processing flow");
    setCurrent("Loop over gathers");
    if (o.merge().empty() || o.root().empty())
        return result_failed("ExecuteFlow_Shot::run() \"Merge_Name\" or \"VelmoraPath\" missing; nothing processed");
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return result_failed("ExecuteFlow_Shot::run() " + reason);
    info_set(JobInfo::Merge_Name, mergeName);

    m_merge = merge_open(mergeName, root);
    if (!m_merge || !m_merge->valid()) return result_failed("ExecuteFlow_Shot::run() the merge could not be opened");
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return result_failed("ExecuteFlow_Shot::run() " + reason);
    printMemory("a", *m_merge);
    m_merge->geometry_header_names();
    printMemory("b", *m_merge);
    // In memory only.
    m_merge->geometry_convert_double_to_float();
    printMemory("c", *m_merge);
    // Measured after the conversion to float, because that is the form in which each copy is held
    // too.
    const int64_t mergeBytes = columnBytes(m_merge->shot_table()) + columnBytes(m_merge->station_table());

    const int32_t threadCount = o.count(Hdr::ThreadCount);
    m_sizing = sizing(m_hardwareThreads, m_memoryMb, mergeBytes, threadCount);
    std::cout << kPrefix << " max_sys_threads " << m_hardwareThreads << " sys_mem "
              << int_to_text_grouped(m_memoryMb) << std::endl;
    std::cout << kPrefix << " temp_max_merges " << m_sizing.mergesAllowed << " max_merges " << m_sizing.mergesAllowed
              << std::endl;

    // A second instance of the same merge takes the picks of all workers, apart from the merges
    // they read gathers from. It serves picks only, so its geometry is released straight away.
    m_pickMerge = merge_open(mergeName, root);
    if (!m_pickMerge || !m_pickMerge->valid())
        return result_failed("ExecuteFlow_Shot::run() the merge could not be opened");
    m_pickMerge->geometry_release();
    // Every worker's picks land together at the end, with their history
    // entries: a flow stopped part way has changed no pick.
    m_pickMerge->picks_gather_begin();

    std::vector<std::string> optionLines;
    record_whole().printContents_lines("Flow options - ", true, optionLines);

    std::cout << kPrefix << " Hdr::ThreadCount " << threadCount << " num_threads " << m_sizing.threads
              << " num_merges " << m_sizing.merges << std::endl;
    const std::string plane = o.text(Hdr::Plane);
    const bool shotPreferred = plane == Hdr::Shot;
    std::cout << kPrefix << " ====plane==== " << plane << " shot_sort_preferred " << shotPreferred << std::endl;
    // Shot order needs both the option and a merge with shot gathers; otherwise stations are
    // walked. The table and m_orderTableName follow the same flag, because work() looks up the ids
    // of the one under the name of the other.
    const bool byShot = shotPreferred && m_merge->has_shot_gathers();
    m_orderTableName = byShot ? Hdr::Shot : Hdr::Station;
    const std::shared_ptr<const Table> order = byShot ? m_merge->shot_table() : m_merge->station_table();
    std::cout << kPrefix << "====OrderTableName==== " << m_orderTableName << std::endl;

    const int32_t polygonRule = o.count(kPolygon);
    // Rule 1 keeps rows inside the polygon, 2 those outside, and 0 sets no limit. The row count
    // passed as last row is pulled back by FeedID, and a null table gives an empty list.
    m_feeder = std::make_shared<FeedID>(order, m_merge->polygon(), polygonRule == 1, polygonRule == 2, 0,
                                        order ? order->row_count() : 0);
    m_feeder->setStep(o.count(kDecimation));
    const int64_t rows = order ? order->row_count() : 0;
    const int64_t share = rows / m_sizing.workers + 1;
    std::cout << kPrefix << " rad_poly_inside " << (polygonRule == 1) << " rad_poly_outside " << (polygonRule == 2)
              << " Feeder->List.size() " << m_feeder->m_ids.size() << std::endl;
    std::cout << kPrefix << " OrderTableName " << m_orderTableName << " num_order " << rows
              << " num_gathers_per_thread " << share << std::endl;

    // The stream's steps, each with a declaration of its own.
    const std::shared_ptr<Buffer> steps = record(declaredOptions()).part(Hdr::Stream);
    // m_merge is itself the first entry, so the loop starts at 1 and opens one copy fewer than
    // m_sizing.merges.
    std::vector<std::shared_ptr<Program_Merge>> merges{m_merge};
    for (int32_t m = 1; m < m_sizing.merges; ++m) {
        std::shared_ptr<Program_Merge> copy = merge_copy(mergeName, root);
        if (!copy || !copy->valid()) return result_failed("ExecuteFlow_Shot::run() a merge copy could not be opened");
        merges.push_back(copy);
    }
    std::cout << kPrefix << "created merges " << " ml " << merges.size() << " num_threads " << m_sizing.workers
              << std::endl;

    std::vector<std::unique_ptr<ExecuteFlow_Shot>> workers;
    // The pick columns the stream writes, for the history once they landed.
    std::vector<std::string> pickColumns;
    std::vector<std::string> pickDescriptions;
    for (int32_t i = 0; i < m_sizing.workers; ++i) {
        auto w = std::make_unique<ExecuteFlow_Shot>();
        w->m_finishOnDestroy = false;
        // Workers are dealt round the merges: with 9 workers and 3 merges, workers 0, 3 and 6
        // share merge 0.
        w->m_merge = merges[static_cast<size_t>(i % m_sizing.merges)];
        w->m_pickMerge = m_pickMerge;
        w->m_threadIndex = i;
        w->m_feeder = m_feeder;
        // Each worker gets its own copy of the record, since work() reads its options from it on
        // the worker's thread.
        w->record_replace(record_whole().clone());
        w->m_shared = std::make_shared<StreamSharedData>();
        w->m_shared->m_threadIndex = i;
        w->m_shared->m_merge = w->m_merge;
        // Shared block and stream belong to one worker, because the stream holds pending picks and
        // step counts while it runs.
        w->m_stream = stream_make(w->m_shared, steps);
        // Checked for each worker on this thread, so a model that cannot be read stops the job
        // before any gather is processed.
        if (!w->m_stream || !flow_stream_usable(*w->m_stream, reason))
            return result_failed("ExecuteFlow_Shot::run() " + reason);
        // A flow without a stream item would read every gather and change
        // nothing.
        if (w->m_stream->items().empty())
            return result_nothing_to_do("ExecuteFlow_Shot::run() the flow's stream holds no item");
        w->m_orderTableName = m_orderTableName;
        w->m_startIndex = i * share;
        w->m_gatherCount = share;
        std::cout << kPrefix << "thread prep  " << i << " job->StartIndex " << w->m_startIndex << " job->GatherCount "
                  << w->m_gatherCount << std::endl;
        // Done once, after the first stream has passed the checks above, so a stream refused or
        // found empty there leaves no options file. The file's name goes into each pick history
        // entry further down.
        if (i == 0) {
            const RootPath flows = m_merge->folder_made("Flows");
            VelmoraFileSystem& fs = VelmoraFileSystem::instance();
            const RootPath stem = flows.child(timestamp_string());
            const RootPath optionsFile = fs.file_create_unique(stem, ".txt");
            m_flowOptionsFile = optionsFile;
            if (!optionsFile.valid() || !fs.text_save(optionsFile, optionLines))
                return result_failed("ExecuteFlow_Shot::run() the flow options file could not be written");
            w->m_stream->picksWritten(pickColumns, pickDescriptions);
            // Worker 0 alone reports progress. Its pointer to this job stays good because run()
            // owns the workers and ends after them.
            w->m_reporter = true;
            w->m_parent = this;
        }
        workers.push_back(std::move(w));
    }

    std::cout << kPrefix << "start " << std::endl;
    std::vector<std::function<void()>> bodies;
    // The closures hold plain pointers, so the objects in workers must stay alive until
    // flow_workers_run() has returned.
    for (const auto& w : workers) bodies.emplace_back([worker = w.get()] { worker->work(); });
    flow_workers_run(bodies, kStartPauseMs);
    std::cout << kPrefix << "started " << std::endl;
    std::string failure;
    std::vector<StreamStepCount> counts;
    // All threads have been joined by now, so the counters are read without a lock. The times are
    // sums over workers and can exceed the time that passed: 4 workers at 1000 ms each give 4000.
    for (const auto& w : workers) {
        stream_step_counts_add(counts, w->m_stream->stepCounts());
        m_gathersDone += w->m_gathersDone;
        m_readMs += w->m_readMs;
        m_groupingMs += w->m_groupingMs;
        m_processMs += w->m_processMs;
        if (failure.empty()) failure = w->m_picksFailure;
    }
    // The steps of the stream every worker ran, for what the flow stored.
    const std::shared_ptr<StreamItemSequence> ranStream = workers.empty() ? nullptr : workers.front()->m_stream;
    workers.clear();
    std::cout << kPrefix << "done " << " gathers " << m_gathersDone << " read_ms " << m_readMs << " grouping_ms "
              << m_groupingMs << " process_ms " << m_processMs << std::endl;
    if (!failure.empty()) {
        // One failed worker voids the picks of all. They have only been gathered in m_pickMerge,
        // so dropping them leaves the stored picks as they were.
        m_pickMerge->picks_gather_drop();
        return result_failed("ExecuteFlow_Shot::run() " + failure + "; none of the flow's picks is stored");
    }
    // Gathers that all came out empty (a merge of picks only holds no
    // station gathers) were read, but none was processed.
    if (m_gathersDone == 0) {
        m_pickMerge->picks_gather_drop();
        return result_nothing_to_do("ExecuteFlow_Shot::run() none of the " + int_to_text_grouped(rows) + " " +
                                    string_to_lower(m_orderTableName) + " gathers of merge \"" + mergeName +
                                    "\" holds a trace; nothing processed");
    }
    // The picks of every worker and their history entries, in one write.
    const std::string fileName = m_flowOptionsFile.name();
    std::vector<Program_Merge::PickHistoryEntry> entries;
    // A column without a matching description gets an empty one instead of a read past the end of
    // the list.
    for (size_t k = 0; k < pickColumns.size(); ++k)
        entries.push_back({pickColumns[k], k < pickDescriptions.size() ? pickDescriptions[k] : "", fileName});
    const int64_t picksStored = m_pickMerge->picks_gathered();
    if (!m_pickMerge->picks_gather_commit(entries))
        return result_failed("ExecuteFlow_Shot::run() " + m_pickMerge->picks_failure_text());
    if (ranStream)
        flow_stored_told(*this, *ranStream, m_feeder->m_handedOut, m_gathersDone, picksStored, "ExecuteFlow_Shot::run() ");
    flow_result_from_counts(*this, counts, "ExecuteFlow_Shot::run() ");
}

// The body of one worker. It ends when the feeder is empty or picks cannot be stored, and leaves
// its counters and any failure text in members that run() reads after the threads are joined.
void ExecuteFlow_Shot::work()
{
    const JobRecord o = record(declaredOptions());
    const int32_t method = o.count(Hdr::GatherGrouping_Method);
    const std::string groupTable = o.text(Hdr::GatherGrouping_Table);
    const std::string groupColumn = o.text(Hdr::GatherGrouping_Column);
    const bool daf = o.flag(kDafOn);
    const bool dafRms = o.flag("get_rms");
    const int32_t dafPrimary = o.count("get_num_primary");
    const int32_t dafSecondary = o.count("get_num_secondary");
    const int32_t dafMoveout = o.count("get_moveout");
    const double dafLmo = o.number("get_lmo");
    const double dafMaxDist = o.number("get_max_dist");
    const double dafMinOff = o.number("get_minoff");
    const double dafMaxOff = o.number("get_maxoff");
    const double dafElevVel = o.number("get_elev_vel");
    const bool dafElevation = o.flag("get_elev_residuals");

    // The columns for the plain read: five fixed ones and those the stream's steps ask for. The
    // gather_daf() call does not take this list.
    std::vector<std::string> wanted{Hdr::StationID, Hdr::ShotID, Hdr::Counter, Hdr::MarineDX, Hdr::MarineDY};
    for (const std::string& column : m_stream->requiredColumns()) wanted.push_back(column);

    Stopwatch clock;
    // The loop has no fixed end: a worker takes a new id whenever it is ready, so one with small
    // gathers handles more of them. j counts this worker's rounds only.
    for (int64_t j = 0;; ++j) {
        int64_t id = 0;
        if (!m_feeder->next(id)) {
            // Hands over the picks made since the last flush, which would otherwise go with the
            // stream. The return value is not needed, as a failure stays in m_picksFailure for
            // run() to find.
            static_cast<void>(flow_picks_flush(*m_stream, m_pickMerge, m_picksFailure));
            return;
        }
        // Restarts the clock, so the wait for the feeder and the previous round's flush do not
        // count as read time.
        clock.elapsed_millisec(true);
        std::shared_ptr<Gather> gather;
        if (daf) {
            gather = m_merge->gather_daf(id, m_orderTableName, dafPrimary, dafSecondary, dafMaxDist, dafMoveout, dafLmo,
                                         dafMinOff, dafMaxOff, dafElevation, dafElevVel, dafRms);
        } else {
            gather = std::make_shared<Gather>();
            // A new copy for each gather, so a change the call makes to names cannot reach the
            // next one.
            std::vector<std::string> names = wanted;
            m_merge->gather(gather, id, m_orderTableName, true, names, false);
        }
        m_readMs += clock.elapsed_millisec(true);
        if (gather && gather->traceCount() > 0) {
            const std::vector<std::shared_ptr<Gather>> groups =
                flow_gather_groups(gather, method, groupTable, groupColumn);
            m_groupingMs += clock.elapsed_millisec(true);
            for (const std::shared_ptr<Gather>& g : groups) m_stream->process(g);
            m_processMs += clock.elapsed_millisec(true);
            // Counts gathers, not groups: one split into four adds 1. Empty gathers add nothing,
            // which lets run() recognise a flow that processed none.
            ++m_gathersDone;
        }
        // The feeder is shared, so its fraction covers the progress of all workers although one
        // reports it, on its first 20 rounds and then on every tenth.
        if (m_reporter && m_parent && (j < 20 || j % 10 == 0)) m_parent->setPercent(100.0 * m_feeder->fraction());
        // Picks that cannot be stored end this worker's part (said once).
        if (j % kPickFlushGathers == 0 && !flow_picks_flush(*m_stream, m_pickMerge, m_picksFailure)) return;
    }
}

}  // namespace Tarnwick
