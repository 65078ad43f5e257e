#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick {

class JobOptions;

class Buffer;
class DataStore;
class Gather;
class Polygon;
class Program_Merge;
class StreamItemSequence;
class StreamSharedData;
struct StreamStepCount;
class Table;

// ============================================================================
// The ID feeder of parallel workers
// ============================================================================

// The shared list of shot or station IDs from which the parallel workers of
// the flow and stack jobs take their gathers one by one: the IDs of the live
// rows of a table (its "Killed" is 0) within a row range, optionally only
// those whose ("Easting", "Northing") lies inside, or outside, a polygon.
// Every field is guarded by the recursive mutex; each ID is handed to exactly
// one caller.
class FeedID {
public:
    // `inside` and `outside` count only with a polygon; both set take no row.
    // The rows run from max(firstRow, 0) to min(lastRow, rows - 1),
    // inclusive. The table gets its ID column (name + "ID", int64),
    // "Easting", "Northing" (double) and "Killed" (int32) when it lacks them.
    // A null table gives an empty list.
    FeedID(const std::shared_ptr<const Table>& table, const std::shared_ptr<Polygon>& polygon, bool inside, bool outside,
           int64_t firstRow, int64_t lastRow);

    // The next ID; false when none is left. The cursor moves by the step.
    bool next(int64_t& id);
    // Every step-th ID is handed out; a step below 1 counts as 1.
    void setStep(int32_t step);
    // Read under the lock: cursor and list size.
    void position(int64_t& cursor, int64_t& size);
    // cursor / (size + 1): never 1, so that workers never report the end.
    double fraction();

    std::recursive_mutex m_mutex;
    int32_t m_step = 1;
    int64_t m_cursor = 0;
    std::vector<int64_t> m_ids;
    int64_t m_handedOut = 0;
    int64_t m_smallest = 1000000000;
    int64_t m_largest = 0;
};

// ============================================================================
// What the flow jobs share
// ============================================================================

// The checks that every flow makes before it opens a merge: a merge name
// that is a single path component, a data root that is an existing folder
// and a merge below it (its folder with its description: an empty merge
// folder is no merge, and nothing is made in it). False with the reason
// otherwise.
bool flow_merge_usable(const std::string& mergeName, const std::string& root, std::string& reason);

// False, with the reason, for an opened merge that a job may not work on:
// a damaged part of those it reads (`parts`, flags of
// `Program_Merge::Parts`; `Program_Merge::parts_damaged` names each), or a
// shot or station table without rows while the merge's datasets hold traces
// (its list is missing). Jobs would otherwise run over no gather, or over
// zeros in the place of a column, and end as if they had done their work.
// Made before the job writes anything; `mergejob_open` makes it too.
bool flow_merge_parts_usable(Program_Merge& merge, unsigned parts, std::string& reason);

// The processing stream of a flow from a stream record (read from its
// start; an empty or missing record gives an empty stream), with the batch
// flag set.
std::shared_ptr<StreamItemSequence> flow_stream_build(const std::shared_ptr<StreamSharedData>& shared,
                                                      const std::shared_ptr<Buffer>& record);

// False, with the reason, for a stream a batch flow cannot run as it was
// asked: a damaged stream record, items this build does not hold, which
// would otherwise be left out while the flow reports success, or a moveout
// item whose model (its folder there) the merge refuses to open (a damaged
// part, named), which would pass every gather on unmoved; a moveout item
// whose model the merge does not hold (none named, or no folder of that
// name) is refused the same way, naming the item and the model. (The SEG-Y
// export item writes one file through its shared writer, whatever the number
// of workers.)
bool flow_stream_usable(const StreamItemSequence& stream, std::string& reason);

// What a flow run stored, as one comment line (also printed) beside its
// counts: the gathers read and those of them with traces that were
// processed, and the picks stored; "the flow stored nothing: ..." when no
// pick was stored and no step writes the gathers to a file (a flow of
// trace processing alone, or pickers that picked nothing).
void flow_stored_told(Job_Base& job, StreamItemSequence& stream, int64_t gathersRead, int64_t gathersWithTraces,
                      int64_t picksStored, const std::string& who);

// The steps' refusals of a run (`stream_refusals_text`, the counts of every
// worker added): when a step refused every gather it was given, "Result"
// "Failed" with `who` and the counts, and true; when steps refused only some,
// the counts become a comment line (also printed), and false; false with
// nothing said when no step refused a gather.
bool flow_refusals_told(Job_Base& job, const std::vector<StreamStepCount>& counts, const std::string& who);
// flow_refusals_told, then "ResultSuccess" unless it failed the job.
void flow_result_from_counts(Job_Base& job, const std::vector<StreamStepCount>& counts, const std::string& who);

// Hands the picks the stream collected to the merge. False when some did not
// land (a pick column whose name is refused, a failed write): `failure`, when
// still empty, takes what could not be stored and why.
bool flow_picks_flush(StreamItemSequence& stream, const std::shared_ptr<Program_Merge>& merge, std::string& failure);

// The gathers one gather is processed as ("GatherGrouping_Method"): with
// method 1 and the header (table, column) present, one gather per distinct
// value of the header, ascending, holding the traces of that value (moved
// out of `gather`); otherwise the gather itself.
std::vector<std::shared_ptr<Gather>> flow_gather_groups(const std::shared_ptr<Gather>& gather, int32_t method,
                                                        const std::string& table, const std::string& column);

// Runs every body on a standard thread of its own, started in order with
// `pauseMs` milliseconds (steady clock) after each start, and joins them all
// before it returns. A body whose thread cannot start is reported and run on
// the calling thread once the others have started, so that the work still
// gets done with the threads there are.
void flow_workers_run(const std::vector<std::function<void()>>& bodies, int pauseMs);

// What starts the worker threads of `flow_workers_run` (worker index, body;
// it throws std::system_error when no thread can be had). Tests put a starter
// of their own in; an empty one restores std::thread.
using FlowThreadStarter = std::function<std::thread(size_t, std::function<void()>)>;
void flow_thread_starter_set(FlowThreadStarter starter);

// ============================================================================
// The offset-plane flow
// ============================================================================

// Runs a processing stream over every bin of a 2-D offset sort of a merge, so
// that the stream's pickers pick first breaks on the offset gathers; the
// offset picking window starts it. Options: "Merge_Name", "VelmoraPath",
// "BinType" (only "2D" is processed), "BinName" (the offset sort) and
// "Stream" (the stream record). The collected picks are handed to the
// merge after bins 0, 10, 20, ... and once more at the end, and stored in
// one write after the last bin.
//
// "Result" is "Success" after the last bin; "Failed" (one comment line
// saying why) for a missing or refused merge name, a data root or merge that
// does not exist, a shot or station table that cannot give gathers, a
// missing "BinType" or "BinName", another bin type, an offset sort the merge
// does not have and a stream it cannot run.
// Class name "ExecuteFlow".
class ExecuteFlow : public Job_Base {
public:
    ExecuteFlow();
    ~ExecuteFlow() override;

    void run() override;
    std::string title() override { return "Execute flow"; }

    static constexpr const char* kClassName = "ExecuteFlow";
    // The options of the record: the kind of bins and the offset sort
    // processed (the stream is a buffer of the record).
    static const JobOptions& declaredOptions();

    std::shared_ptr<StreamSharedData> m_shared;
    std::shared_ptr<StreamItemSequence> m_stream;
    std::shared_ptr<Program_Merge> m_merge;

protected:
    // The merge the flow works on, opened by name and data root.
    virtual std::shared_ptr<Program_Merge> merge_open(const std::string& name, const std::string& root);
    // The processing stream of the flow (`flow_stream_build`).
    virtual std::shared_ptr<StreamItemSequence> stream_make(const std::shared_ptr<StreamSharedData>& shared,
                                                            const std::shared_ptr<Buffer>& record);

private:
    void run_offset_2d();
};

}  // namespace Tarnwick
