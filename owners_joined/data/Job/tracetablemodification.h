#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class JobOptions;
class Branch;
class Dataset_Base;
class Iterator_DiskTableWithMergeGeometry;
class Model_DT;
class MoveoutTrendData;
class Polygon;
class Program_Merge;
class TomoInversion_Tables;

// The trace-table modification job that walks each connection's disk trace
// table with the row iterator over the merge geometry ("Merge_Name",
// "VelmoraPath"), one worker thread per connection. Requested operations
// (child records), in this order: "PickKillUsingTrend" (with "Trend"),
// "TraceUnkill", "PickCopy", "PickKill", "PickShift" and
// "PickKillDelayTimeError" (with "ModelName_DelayTime"); each walks the rows
// afresh and sees what the operations before it changed. Nothing is written
// until every connection is done: then all changes go into the merge at once
// through its pick journal (`Program_Merge::picks_write_everywhere`), so a
// kill or a failure leaves every dataset as it was or all of them changed.
// Without offset and polygon tests
// TraceUnkill and PickKill fill whole columns, and PickCopy copies the whole
// column when neither "chkOnlyFromValid" nor "chkOnlyToInvalid" is set and no
// delay-time branch set is in use. The selection: "Offset_Method" with
// "MinOffset" and "MaxOffset" (0 .. 100,000), and the merge polygon with the
// three polygon methods; PickCopy also keeps only traces inside a refractor
// window of the model.
//
// "PickFold" runs alone: the integer column "Name" of the merge's shot and
// station tables counts the traces whose pick is above 1.
//
// "ResultSuccess" when the work was done; "Failed" without the merge or
// its root, for a refused fold column, when the only operation was a
// delay-time kill without a model, when a dataset could not be read (nothing
// changed), and when the changes could not be written into the merge (none
// written, or a committed write that the merge's next opening finishes);
// "nothing to do" (nothing changed) when an
// operation names a pick column no dataset has.
class TraceTableModification : public Job_Base {
public:
    explicit TraceTableModification(int64_t windowRows = kWindowRows);
    ~TraceTableModification() override;

    void run() override;
    std::string title() override { return "Modify trace table"; }

    // The worker of one connection: its changes, kept in `m_columnChanges`.
    void run_connection();
    // The operations on the worker's connection; false when one was refused.
    bool pick_fold();
    void pick_copy();
    void pick_kill();
    void pick_kill_trend();
    void pick_shift();
    void pick_kill_dt();
    void trace_unkill();

    static constexpr const char* kClassName = "TraceTableModification";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int64_t kWindowRows = 1000000;
    static constexpr int32_t kMaxThreads = 64;
    static constexpr float kKilled = -9999.0f;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<TomoInversion_Tables> m_geometry;
    // The merge polygon, loaded before the workers start.
    std::shared_ptr<Polygon> m_polygon;
    // Given to the reporting worker only.
    TraceTableModification* m_parent = nullptr;
    int32_t m_index = 0;
    std::shared_ptr<Dataset_Base> m_dataset;
    std::shared_ptr<Iterator_DiskTableWithMergeGeometry> m_iterator;
    // A column of the connection could not be read: nothing is written.
    bool m_readFailed = false;
    // Why a walk of the connection stopped (Iterator's `failure`), when so.
    std::string m_readFailure;
    // The worker's changes by column: the new value of each changed row, by
    // Counter (`set` tells which rows changed).
    struct ColumnChange {
        std::vector<float> value;
        std::vector<char> set;
    };
    std::map<std::string, ColumnChange> m_columnChanges;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<Branch> m_branch;
    std::shared_ptr<MoveoutTrendData> m_trend;
    int64_t m_windowRows;
    // The reporting connection of the last run.
    int32_t m_reporting = 0;
    // Rows changed by this worker's operations.
    int64_t m_changed = 0;

private:
    // A fresh iterator over the worker's connection with the selection set.
    void iterator_start();
    // The column of the current window, looked up when a window was loaded;
    // a missing one is reported once per connection and its rows skipped.
    int32_t window_column(const std::string& name, int32_t& cached, bool& reported);
    void progress(int64_t rows);
    bool selection_off();
    // Keeps the new value of the column at Counter `counter`.
    void change(const std::string& column, int64_t counter, float value);
    // The current trace's cell, in the window and in the changes.
    void put(int32_t col, float value);
    // A window just read gets the changes of the operations before.
    void window_changes_apply();
    // Writes every worker's changes into the merge at once; false (told)
    // when they did not land.
    bool changes_write(const std::vector<std::unique_ptr<TraceTableModification>>& workers);
};

}  // namespace Tarnwick
