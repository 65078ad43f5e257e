// The automatic pickers and the map-view pick repairs of the shot/station
// stack store: every branch stays loaded, so each call names its branch and
// works on that branch's tables and views.

#include "data/Stack/shotstationstackmanager.h"

#include "data/Gather/gather.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/table.h"
#include "data/Stack/stackpicking.h"

namespace Tarnwick {

namespace {
// Handed to the shared pickers and repairs as their `who`, so that the lines they print name this
// store.
constexpr const char* kWho = "ShotStationStackManagerV2::";
}  // namespace

// Binds one branch to the callbacks the shared pickers work through. The lambdas hold `this` and a
// copy of the branch number and take no lock themselves, so a source is for use within one call
// that already holds m_mutex, as the compute methods below do by passing a temporary.
StackPickSource ShotStationStackManagerV2::pick_source(int32_t branch)
{
    StackPickSource s;
    s.groups = [this](bool station, const std::string& column) {
        // The geometry tables belong to the store, not to a branch, so branch is not captured
        // here. Without a geometry table the side has no group values, and a pass by column finds
        // nothing to gather on it.
        const auto geometry = station ? m_geomStations : m_geomShots;
        return geometry ? geometry->unique_values(column) : std::vector<int64_t>();
    };
    s.groupGather = [this, branch](bool station, const std::string& group, const std::string& sort, int64_t value) {
        return station ? gather_station_group(branch, group, sort, value)
                       : gather_shot_group(branch, group, sort, value);
    };
    s.order = [this](bool station, const std::string& x, const std::string& y) {
        return station ? station_order(x, y) : shot_order(x, y);
    };
    // Looked up again at each call, so the count follows the table the branch holds at that
    // moment. A side without a table counts 0 rows.
    s.rowCount = [this, branch](bool station) -> int64_t {
        const auto t = at(station ? m_stationTables : m_shotTables, branch);
        return t ? t->row_count() : 0;
    };
    s.runGather = [this, branch](bool station, const std::shared_ptr<IndexSorter_Double_Double>& order,
                                 int64_t start, int64_t count) {
        return station ? gather_station_sort(branch, order, start, count)
                       : gather_shot_sort(branch, order, start, count);
    };
    // The way back: a picked gather goes into the table of the same side and branch it was
    // gathered from. Mixing the two up would put shot picks on stations.
    s.writeBack = [this, branch](bool station, const std::shared_ptr<Gather>& gather, const std::string& column) {
        picks_to_table(station, branch, gather, column);
    };
    return s;
}

// Runs the nearest-time picker once over the groups of both sides. Time and mode travel in the
// job; its fraction keeps the default, as this kind of pick is not given one.
void ShotStationStackManagerV2::computeNearestTimePicks_group_by_column(
    int32_t branch, double time, int32_t mode, const std::string& groupColumn, const std::string& sortColumn,
    const std::shared_ptr<StreamItemSequence>& stream)
{
    // Held until the pass ends, so another thread that takes this mutex can't change the branch
    // between reading a gather and writing its picks back. It is recursive, so a callback may lock
    // it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StackPicking::frame_line(kWho, "computeNearestTimePicks_group_by_column", branch, groupColumn, sortColumn);
    StackPickJob job(StackPickJob::NearestTime);
    // The job keeps the time as a float, so a double is rounded here to about seven significant
    // digits.
    job.time = static_cast<float>(time);
    job.mode = mode;
    StackPicking::by_column(pick_source(branch), groupColumn, sortColumn, stream, job);
}

// The same pick over runs of `count` entries in (x, y) order rather than over the values of one
// column. A run can therefore join traces that no single column value has in common.
void ShotStationStackManagerV2::computeNearestTimePicks_group_by_count(
    int32_t branch, double time, int32_t mode, const std::string& x, const std::string& y, int32_t count,
    const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StackPickJob job(StackPickJob::NearestTime);
    job.time = static_cast<float>(time);
    job.mode = mode;
    StackPicking::by_count(kWho, pick_source(branch), x, y, count, stream, job);
}

// The onset pick takes a fraction and no mode, so the job's mode stays 0.
void ShotStationStackManagerV2::computeOnsetPicks_group_by_column(int32_t branch, double fraction,
                                                                  const std::string& groupColumn,
                                                                  const std::string& sortColumn,
                                                                  const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StackPickJob job(StackPickJob::Onset);
    job.fraction = fraction;
    StackPicking::by_column(pick_source(branch), groupColumn, sortColumn, stream, job);
}

// Runs replace column groups here, while the job is filled just as for the onset pick by column.
void ShotStationStackManagerV2::computeOnsetPicks_group_by_count(int32_t branch, double fraction,
                                                                 const std::string& x, const std::string& y,
                                                                 int32_t count,
                                                                 const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StackPickJob job(StackPickJob::Onset);
    job.fraction = fraction;
    StackPicking::by_count(kWho, pick_source(branch), x, y, count, stream, job);
}

// The one kind of pick here that sets both fraction and mode; the job's time stays 0.
void ShotStationStackManagerV2::computeThresholdPicks_group_by_column(
    int32_t branch, double fraction, int32_t mode, const std::string& groupColumn, const std::string& sortColumn,
    const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StackPicking::frame_line(kWho, "computeThresholdPicks_group_by_column", branch, groupColumn, sortColumn);
    StackPickJob job(StackPickJob::Threshold);
    job.fraction = fraction;
    job.mode = mode;
    StackPicking::by_column(pick_source(branch), groupColumn, sortColumn, stream, job);
}

// Builds the same job as the threshold pick by column and leaves the cutting into runs to
// by_count.
void ShotStationStackManagerV2::computeThresholdPicks_group_by_count(
    int32_t branch, double fraction, int32_t mode, const std::string& x, const std::string& y, int32_t count,
    const std::shared_ptr<StreamItemSequence>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StackPickJob job(StackPickJob::Threshold);
    job.fraction = fraction;
    job.mode = mode;
    StackPicking::by_count(kWho, pick_source(branch), x, y, count, stream, job);
}

// ---- pick repairs on the branch's views ------------------------------------------------

bool ShotStationStackManagerV2::repair_views(int32_t branch, std::shared_ptr<Table>& s, std::shared_ptr<Table>& t)
{
    // The branch's own tables are tested first, so a merged view is not asked for when a side is
    // missing. The repairs place shots and stations on one grid, which is why one side alone is
    // not enough.
    if (!at(m_shotTables, branch) || !at(m_stationTables, branch)) return false;
    s = shot_table_merged(branch);
    t = station_table_merged(branch);
    return s && t;
}

// The three repairs share one course: lock, fetch the merged views, let the shared repair change
// the pick column in them, then save that column.
bool ShotStationStackManagerV2::modPicks_Clip(int32_t branch, double binSize, bool shots, bool stations,
                                              const std::string& column, double minimum, double maximum)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<Table> s, t;
    // A branch without both views has nothing to repair, and that is answered as success. A caller
    // can't tell from true that picks were changed.
    if (!repair_views(branch, s, t)) return true;
    // The column is saved just when the repair says it changed picks; the result is then that of
    // the save.
    if (StackPickRepair::clip(kWho, *s, *t, binSize, shots, stations, column, minimum, maximum))
        return column_save(branch, column);
    return true;
}

bool ShotStationStackManagerV2::modPicks_Interpolate(int32_t branch, double binSize, bool shots, bool stations,
                                                     const std::string& column, int32_t minimumFold)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<Table> s, t;
    if (!repair_views(branch, s, t)) return true;
    if (StackPickRepair::interpolate(kWho, *s, *t, binSize, shots, stations, column, minimumFold))
        return column_save(branch, column);
    return true;
}

bool ShotStationStackManagerV2::modPicks_OutlierAndSmooth(int32_t branch, double outlierRadius,
                                                          double smoothRadius, double maxDifference,
                                                          const std::string& column, int32_t minimumFold)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<Table> s, t;
    if (!repair_views(branch, s, t)) return true;
    // The branch number goes along because the repair looks for that branch's delay-time count
    // column when it chooses its weights.
    if (StackPickRepair::outlier_and_smooth(kWho, *s, *t, branch, outlierRadius, smoothRadius, maxDifference,
                                            column, minimumFold))
        return column_save(branch, column);
    return true;
}

}  // namespace Tarnwick
