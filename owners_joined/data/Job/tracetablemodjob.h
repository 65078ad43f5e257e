#pragma once

#include "data/Job/job_base.h"
#include "data/Job/joboptions.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class JobOptions;
class JobRecord;
class Branch;
class DataStore;
class Dataset_Base;
class Gather;
class Model_DT;
class MoveoutTrendData;
class Polygon;
class Program_Merge;
class StreamBatchPickData;
class Table;

// Runs each task on a thread of its own, started `delay` apart, at most `cap`
// (at least 1) at a time: at the cap the oldest running thread is joined
// before the next starts. A thread that cannot be started is reported and its
// task runs on the calling thread. Every thread is joined, in start order,
// before it returns.
void tracetable_run_threads(const std::vector<std::function<void()>>& tasks, int32_t cap,
                            std::chrono::milliseconds delay);

// Why the operations the record asks for (its child records "PickShift",
// "PickCopy", "PickKill", "PickKillDelayTimeError", "PickFold" and, with a
// "Trend" record, "PickKillUsingTrend") cannot run: the record names none of
// them (nor "TraceUnkill"), or a pick column one of them reads or writes is
// one no dataset of the merge has. Empty when there is work to do.
// `trend`: whether the record holds a "Trend" blob.
std::string tracetable_columns_missing(Program_Merge& merge, const JobRecord& options, bool trend);
// The window of the trace-table jobs' maximum offset: from their minimum
// offset (JobOption::placedBy) to the largest offset the trace iterator takes.
JobOption::Window tracetable_maxOffsetWindow(const JobOptions& declared, DataStore& record);
// A pick shifted by `shift` ms: a pick that is none (0 or below, the killed
// -9999, or no number) stays none, as -9999, whatever the shift; a live pick
// moved to 0 or below is none too.
float tracetable_pick_shifted(float pick, double shift);

// Why the delay-time model the record names ("ModelName_DelayTime") cannot
// be read: its folder (or a file in its place) is there, but the merge's
// opening refuses it (a damaged part, each named). Empty when the record
// names none, or one that is not there (the operations then go without its
// branch).
std::string tracetable_model_refusal(Program_Merge& merge, const JobRecord& options);

// The trace-table modification job of a merge's window ("Merge_Name",
// "VelmoraPath"): the operations named by the child records "PickShift",
// "TraceUnkill" (recognised, changes nothing), "PickCopy", "PickKill" and
// "PickKillUsingTrend" (with the "Trend" record) run on one worker thread per
// connection over its trace table in windows of 1,000,000 rows; the changes
// of a window are collected per column and handed to the dataset. The
// selection: "Offset_Method" 1 keeps offsets in ["MinOffset", "MaxOffset"],
// 2 those outside it; the "Polygon" (3 vertices or more) with
// "Polygon_ShotMethod", "Polygon_StationMethod", "Polygon_CdpMethod" (1
// inside, 2 outside); and with the delay-time model "ModelName_DelayTime" of
// one refractor or more, traces inside a refractor's window only.
//
// "PickKillDelayTimeError" runs alone, gather by gather on six workers,
// each with its own merge and model clone: a pick whose "Branch" is above 0
// and that lies more than "leError" from the model's prediction is killed.
//
// "ResultSuccess" when the work was done; "Failed" when the merge cannot
// be opened, when the delay-time path has no model or refractor, or the
// merge's order is neither "Shot" nor "Station"; "nothing to do" (nothing
// changed) when an operation names a pick column no dataset has.
class TraceTableModJob : public Job_Base {
public:
    explicit TraceTableModJob(int64_t windowRows = kWindowRows);
    ~TraceTableModJob() override;

    void run() override;
    std::string title() override { return "Modify table"; }

    // Starts the workers of the merge, joins them and writes their changes
    // into every dataset or none; false (the job failed) when they did not
    // land.
    bool run_merge();
    // The worker of one connection.
    void run_thread();
    // The delay-time path with six workers; false when it could not run.
    bool run_merge_kill_dt();
    void run_thread_kill_dt();
    // Kills, in the gather and in the collected changes, the picks that lie
    // more than the allowed error from the model's prediction.
    void kill_dt_gather(const std::shared_ptr<Gather>& gather);

    static constexpr const char* kClassName = "TraceTableModJob";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    // The options of the operations' child records ("PickShift",
    // "PickKillUsingTrend", "PickKillDelayTimeError"), which both trace
    // table jobs read.
    static const JobOptions& operationOptions();
    static constexpr int64_t kWindowRows = 1000000;
    static constexpr int32_t kDelayTimeWorkers = 6;
    static constexpr int32_t kMaxThreads = 64;
    static constexpr float kKilled = -9999.0f;

    std::shared_ptr<Program_Merge> m_merge;
    // The delay-time path: the parent's merge, into which the changes go.
    std::shared_ptr<Program_Merge> m_writeMerge;
    TraceTableModJob* m_parent = nullptr;
    int32_t m_index = 0;
    int32_t m_workerCount = 1;
    std::shared_ptr<Dataset_Base> m_dataset;
    // Copies of the merge tables with their geometry columns only.
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<Branch> m_branch;
    std::shared_ptr<StreamBatchPickData> m_dtPicks;
    std::string m_dtPickName;
    // Why a worker stopped before its dataset's end (a trace ID its
    // connection does not know): nothing is then written.
    std::string m_workFailure;
    double m_dtError = 20.0;
    int64_t m_examined = 0;
    int64_t m_killed = 0;
    int64_t m_windowRows;

    // Worker 0's window starts and the percentages it reported, kept in the
    // parent.
    std::vector<int64_t> m_windowStarts;
    std::vector<double> m_percents;
    // A worker's changes, by column: (Counter, value) in Counter order.
    std::map<std::string, std::vector<std::pair<int64_t, float>>> m_columnChanges;
    // Changes handed to the datasets (all workers, kept in the parent).
    std::mutex m_countMutex;
    int64_t m_changes = 0;
    // The delay-time workers' totals.
    int64_t m_dtKilled = 0;
    int64_t m_dtExamined = 0;
};

}  // namespace Tarnwick
