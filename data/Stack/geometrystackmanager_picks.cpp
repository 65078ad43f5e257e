// The automatic pickers and the map-view pick repairs of the geometry stack
// store, run on the current tables of the branch.

#include "data/Stack/geometrystackmanager.h"

#include "data/Gather/gather.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/table.h"
#include "data/Stack/stackpicking.h"

namespace Tarnwick {

namespace {
// Class part of the name handed to the shared picking and repair helpers; it ends in the scope
// operator so that a method name can follow directly.
constexpr const char* kWho = "GeometryStackManager::";
}  // namespace

// Wraps the store in callbacks, so that the StackPicking routines reach tables and gathers without
// knowing this class. The lambdas hold a raw `this` and a copy of the branch number: the returned
// source must not outlive the store and stays tied to its branch. The callers below make that
// branch current first, because rowCount reads whatever table is current when it is called.
StackPickSource GeometryStackManager::pick_source(int32_t branch)
{
    StackPickSource s;
    s.groups = [this](bool station, const std::string& column) {
        return side(station).merge->unique_values(column);
    };
    s.groupGather = [this, branch](bool station, const std::string& group, const std::string& sort, int64_t value) {
        return gather_group(station, branch, group, sort, value);
    };
    s.order = [this](bool station, const std::string& first, const std::string& second) {
        return order(station, first, second);
    };
    s.rowCount = [this](bool station) -> int64_t {
        // A side without a current table counts as zero rows instead of being dereferenced.
        const std::shared_ptr<Table> t = *side(station).current;
        return t ? t->row_count() : 0;
    };
    s.runGather = [this, branch](bool station, const std::shared_ptr<IndexSorter_Double_Double>& rows,
                                 int64_t start, int64_t count) {
        return gather_run(station, branch, rows, start, count);
    };
    // Results come back here: the picking code hands over a gather and the column its picks belong
    // in, and the store does the writing.
    s.writeBack = [this, branch](bool station, const std::shared_ptr<Gather>& gather, const std::string& column) {
        picks_to_table(station, branch, gather, column);
    };
    return s;
}

// Describes the work as a StackPickJob and lets StackPicking::by_column run it over the callbacks
// of pick_source; the pickers below differ in the job's kind and parameters and in how they group.
// The lock is held for the whole run, so another thread taking it cannot switch the current branch
// midway; being recursive, it lets a callback enter a locking method of the store again.
void GeometryStackManager::computeNearestTimePicks_group_by_column(int32_t branch, double time, int32_t mode,
                                                                   const std::string& groupColumn,
                                                                   const std::string& sortColumn,
                                                                   const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // If the branch cannot be made current, nothing is picked.
    if (!setCurrentBranch(branch)) return;
    StackPicking::frame_line(kWho, "computeNearestTimePicks_group_by_column", branch, groupColumn, sortColumn);
    StackPickJob job(StackPickJob::NearestTime);
    // Narrowed to float, so a time of 0.1 becomes about 0.100000001.
    job.time = static_cast<float>(time);
    job.mode = mode;
    StackPicking::by_column(pick_source(branch), groupColumn, sortColumn, stream, job);
}

void GeometryStackManager::computeNearestTimePicks_group_by_count(int32_t branch, double time, int32_t mode,
                                                                  const std::string& first, const std::string& second,
                                                                  int32_t count,
                                                                  const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    StackPicking::frame_line(kWho, "computeNearestTimePicks_group_by_count", branch, first, second);
    StackPickJob job(StackPickJob::NearestTime);
    job.time = static_cast<float>(time);
    job.mode = mode;
    // Grouping by count takes two order columns and a group size in place of a group column.
    StackPicking::by_count(kWho, pick_source(branch), first, second, count, stream, job);
}

void GeometryStackManager::computeOnsetPicks_group_by_column(int32_t branch, double fraction,
                                                             const std::string& groupColumn,
                                                             const std::string& sortColumn,
                                                             const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    // An onset job sets only the fraction; time and mode keep what the StackPickJob constructor
    // gave them.
    StackPickJob job(StackPickJob::Onset);
    job.fraction = fraction;
    StackPicking::by_column(pick_source(branch), groupColumn, sortColumn, stream, job);
}

void GeometryStackManager::computeOnsetPicks_group_by_count(int32_t branch, double fraction, const std::string& first,
                                                            const std::string& second, int32_t count,
                                                            const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    StackPicking::frame_line(kWho, "computeOnsetPicks_group_by_count", branch, first, second);
    StackPickJob job(StackPickJob::Onset);
    job.fraction = fraction;
    StackPicking::by_count(kWho, pick_source(branch), first, second, count, stream, job);
}

void GeometryStackManager::computeThresholdPicks_group_by_column(int32_t branch, double fraction, int32_t mode,
                                                                 const std::string& groupColumn,
                                                                 const std::string& sortColumn,
                                                                 const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    StackPicking::frame_line(kWho, "computeThresholdPicks_group_by_column", branch, groupColumn, sortColumn);
    StackPickJob job(StackPickJob::Threshold);
    job.fraction = fraction;
    job.mode = mode;
    StackPicking::by_column(pick_source(branch), groupColumn, sortColumn, stream, job);
}

void GeometryStackManager::computeThresholdPicks_group_by_count(int32_t branch, double fraction, int32_t mode,
                                                                const std::string& first, const std::string& second,
                                                                int32_t count,
                                                                const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return;
    StackPicking::frame_line(kWho, "computeThresholdPicks_group_by_count", branch, first, second);
    StackPickJob job(StackPickJob::Threshold);
    job.fraction = fraction;
    job.mode = mode;
    StackPicking::by_count(kWho, pick_source(branch), first, second, count, stream, job);
}

// ---- pick repairs --------------------------------------------------------------------

bool GeometryStackManager::picks_repaired(int32_t branch, const std::string& column)
{
    // Runs after a repair has changed picks. The column is marked as modified on both sides,
    // whichever sides the repair was asked to work on, and the marks are set before the save, so
    // they remain when the save fails.
    m_modifiedShotColumns.insert(column);
    m_modifiedStationColumns.insert(column);
    return column_save(branch, column);
}

bool GeometryStackManager::modPicks_Clip(int32_t branch, double binSize, bool shots, bool stations,
                                         const std::string& column, double minimum, double maximum)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The result tells failure, not change. A branch outside the valid range gives true, as there
    // is nothing to repair; a branch inside it that cannot be made current gives false.
    if (!setCurrentBranch(branch)) return !branch_inside(branch);
    // Both current tables are dereferenced, which is why this stands after the successful
    // setCurrentBranch. Only a true result of the repair leads to marking and saving; otherwise
    // nothing is stored and the call still succeeds.
    if (StackPickRepair::clip(kWho, *m_currentShotTable, *m_currentStationTable, binSize, shots, stations, column,
                              minimum, maximum))
        return picks_repaired(branch, column);
    return true;
}

bool GeometryStackManager::modPicks_Interpolate(int32_t branch, double binSize, bool shots, bool stations,
                                                const std::string& column, int32_t minimumFold)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return !branch_inside(branch);
    if (StackPickRepair::interpolate(kWho, *m_currentShotTable, *m_currentStationTable, binSize, shots, stations,
                                     column, minimumFold))
        return picks_repaired(branch, column);
    return true;
}

bool GeometryStackManager::modPicks_OutlierAndSmooth(int32_t branch, double outlierRadius, double smoothRadius,
                                                     double maxDifference, const std::string& column,
                                                     int32_t minimumFold)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!setCurrentBranch(branch)) return !branch_inside(branch);
    // Unlike the two repairs above, this one takes no side flags and gets the branch number
    // besides the tables.
    if (StackPickRepair::outlier_and_smooth(kWho, *m_currentShotTable, *m_currentStationTable, branch,
                                            outlierRadius, smoothRadius, maxDifference, column, minimumFold))
        return picks_repaired(branch, column);
    return true;
}

}  // namespace Tarnwick
