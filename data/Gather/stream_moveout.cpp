/*
 * Moves traces in time by a predicted arrival, so that what a velocity, a trend, a loaded model or
 * nearby picks predict lines up across the gather. A typical `process` reads its options, finds
 * its model or trend through the shared data, gets one time per trace, shifts by minus that time
 * and sets its entry in the gather's `m_moveoutMarks`. When something it needs is missing, it
 * hands back the gather without the mark. The model items keep the last model and its name between
 * calls, so a run of gathers with the same name loads it once. The neighbour item keeps its pick
 * lists in the same way, and the time window item resamples instead of shifting.
 */
#include "data/Gather/stream_moveout.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/AANS/aans_model.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather_iterator.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace Tarnwick {

namespace {

// Third argument of `headerIndexAdd` for the trace headers that items here add themselves.
constexpr int32_t kDouble = 6;

// Moveout kinds of the gather's applied-moveout record.
constexpr int32_t kMoveoutLinear = 0;
// These values index `m_moveoutMarks` directly, so they must stay distinct and within its size.
// Two items sharing a value could not be told apart by whoever reads the marks.
constexpr int32_t kMoveoutTrend = 1;
constexpr int32_t kMoveoutTrendAzimuth = 2;
// Set by the branch item, which shifts by the same "PredictedDelayTime" header as the delay time
// item but leaves a mark of its own.
constexpr int32_t kMoveoutBranch = 3;
constexpr int32_t kMoveoutDelayTime = 4;
constexpr int32_t kMoveoutVNS = 5;
constexpr int32_t kMoveoutAANS = 6;
constexpr int32_t kMoveoutNeighbours = 7;

// Columns held back when a model table is copied with `skipGeometry`. The match is exact,
// including case, so a column spelled differently is copied like any other.
const char* const kGeometryColumns[] = {"Easting",    "Northing", "Elevation", "LineNumber", "PointNumber",
                                        "PointIndex", "Uphole",   "Depth",     "WaterDepth"};

bool isGeometryColumn(const std::string& column)
{
    for (const char* name : kGeometryColumns)
        if (column == name) return true;
    return false;
}

// The model loading rule of the model items: a name of two characters or
// more, loaded from the merge when it is not the held model's name.
template <typename Model, typename Lookup>
bool loadModel(std::shared_ptr<Model>& held, std::string& heldName, const std::string& name, Lookup lookup)
{
    // A short or empty name fails even while a model is held, so clearing the name in the options
    // switches the item off.
    if (name.size() < 2) return false;
    // The name is the whole cache key: the held object stays in use, without a new lookup, until
    // another name is asked for.
    if (held && heldName == name) return true;
    std::shared_ptr<Model> model = lookup();
    // A failed lookup leaves the held model and its name as they were. The caller then skips this
    // gather, and going back to the earlier name needs no reload.
    if (!model) return false;
    // Model and name change together; the comparison above relies on the name belonging to the
    // held model.
    held = model;
    heldName = name;
    return true;
}

// The defaults are those the trend items read in `process`, so a switch that was never stored is
// listed as on.
void locationSummary(DataStore& o, std::vector<std::string>& lines)
{
    if (o.value_get_bool("CDP", true)) lines.emplace_back("Use CDP location");
    if (o.value_get_bool("Shot", true)) lines.emplace_back("Use Shot location");
    if (o.value_get_bool("Station", true)) lines.emplace_back("Use Station location");
}

// Uses the steady clock, so an adjustment of the system time cannot distort or reverse a measured
// interval.
double elapsedMillis(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Hands the columns of a model's shot or station table to the gather, one `apply_table_statics`
// call per column, leaving out the id column. Callers pass the merge's table lookup straight in,
// so a null table simply means nothing to copy. With `skipGeometry` the position and depth columns
// listed above are left out too, and the table's version of them does not reach the gather.
void stream_copy_model_table(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Table>& table,
                             bool skipGeometry)
{
    if (!gather || !table) return;
    const std::string idColumn = table->id_column_name();
    for (const std::string& column : table->column_names()) {
        if (column == idColumn) continue;
        if (skipGeometry && isGeometryColumn(column)) continue;
        Tools_Gather::apply_table_statics(gather, table, column, 0.0);
    }
}

// ============================================================================
// Stream_LMO
// ============================================================================

Stream_LMO::Stream_LMO(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_LMO", "Moveout", "LMO - linear moveout")
{
}

std::shared_ptr<StreamItem> Stream_LMO::clone()
{
    return std::make_shared<Stream_LMO>(m_shared, m_options);
}

// Computes time as distance * 1000 / velocity, in ms. With the default 4000, a trace at 2000 gets
// 500 ms and is shifted by -500. With "m_chkZeroMean" the mean time is put back: times of 250, 500
// and 750 give shifts of +250, 0 and -250, so the gather as a whole stays where it was.
std::shared_ptr<Gather> Stream_LMO::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const int32_t n = gather->traceCount();
    // Also keeps the mean below from dividing by zero.
    if (n == 0) return gather;
    DataStore& o = options();
    const double velocity = o.value_get_double_clamped("Velocity", 4000.0, 100.0, 40000.0);
    const bool useDistance = o.value_get_bool("m_chkUseDistance", false);
    const bool zeroMean = o.value_get_bool("m_chkZeroMean", false);
    std::string column = Hdr::Offset;
    // A gather without a "Distance" header falls back to the offset without any message.
    if (useDistance && gather->headerExists(Hdr::Trace, "Distance")) column = "Distance";
    if (!gather->headerExists(Hdr::Trace, column)) return gather;

    const int32_t hDistance = gather->headerIndex(Hdr::Trace, column);
    const int32_t hVelocity = gather->headerIndexAdd(Hdr::Trace, "Velocity", kDouble);
    const int32_t hTrendVelocity = gather->headerIndexAdd(Hdr::Trace, "Trend_Velocity", kDouble);
    const int32_t hTrendTime = gather->headerIndexAdd(Hdr::Trace, "Trend_Time", kDouble);
    // Times are kept for a second pass because the mean is known only after the last trace.
    std::vector<double> times(static_cast<size_t>(n));
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        const double t = trace->getHeader(hDistance) * 1000.0 / velocity;
        trace->setHeader(hVelocity, velocity);
        trace->setHeader(hTrendVelocity, velocity);
        // Holds the full moveout time even with a zero mean, so in that mode the shift applied is
        // not simply minus this header.
        trace->setHeader(hTrendTime, t);
        times[static_cast<size_t>(i)] = t;
        sum += t;
    }
    const double mean = zeroMean ? sum / n : 0.0;
    for (int32_t i = 0; i < n; ++i)
        gather->getTrace(i, false)->addTimeShift(static_cast<float>(-(times[static_cast<size_t>(i)] - mean)));
    gather->m_moveoutMarks[kMoveoutLinear] = true;
    return gather;
}

// Reads the velocity with the same default and limits as `process`, so the printed value is the
// one applied, not the raw entry. At most 40000, it fits the buffer easily.
void Stream_LMO::parameterSummary(std::vector<std::string>& lines)
{
    char text[64];
    std::snprintf(text, sizeof text, "Velocity %f",
                  options().value_get_double_clamped("Velocity", 4000.0, 100.0, 40000.0));
    lines.emplace_back(text);
}

// ============================================================================
// Stream_MoveoutVNS
// ============================================================================

Stream_MoveoutVNS::Stream_MoveoutVNS(const std::shared_ptr<StreamSharedData>& shared,
                                     const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_MoveoutVNS", "Moveout", "Apply VNS tomography travel times")
{
}

Stream_MoveoutVNS::~Stream_MoveoutVNS() = default;

// Null until a `process` call has loaded a model. In a batch run this is the item's own clone, not
// the object the merge returned.
std::shared_ptr<TomoVNS> Stream_MoveoutVNS::vnsModel()
{
    return m_model;
}

// The copy gets the shared data and options but not the held model, so it does its own lookup on
// its first gather.
std::shared_ptr<StreamItem> Stream_MoveoutVNS::clone()
{
    return std::make_shared<Stream_MoveoutVNS>(m_shared, m_options);
}

// Loads the model if the name changed, copies its shot and station tables to the gather, writes
// the predicted time to a header, then shifts by minus that header. The prediction must come
// before the shift, which reads only the header.
std::shared_ptr<Gather> Stream_MoveoutVNS::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const std::shared_ptr<StreamMergeAccess> merge = m_shared ? m_shared->m_merge : nullptr;
    if (!merge) return gather;
    DataStore& o = options();
    const std::string name = o.value_get("ModelName_VNS", "");
    if (name.size() < 2) return gather;
    // Follows the same naming rule as `loadModel`, with the batch clone as an extra step that can
    // also fail.
    if (!m_model || m_modelName != name) {
        std::shared_ptr<TomoVNS> model = merge->vns_get(name, false);
        if (!model) return gather;
        // In a batch run the prediction works on this item's own copy instead of the object
        // obtained from the merge.
        if (m_batchRun) model = model->clone(true, true);
        if (!model) return gather;
        // Assigned only once lookup and clone have both succeeded, so a failure keeps the earlier
        // model paired with its name.
        m_model = model;
        m_modelName = name;
    }
    const bool shotResidual = o.value_get_bool("applyShotResidual", true);
    const bool stationResidual = o.value_get_bool("applyStationResidual", true);
    // Stored for the editor; the prediction takes no such input.
    (void)o.value_get_bool("useGaussSeidelTerms", true);

    // True leaves out the geometry columns, so positions in these tables are not copied; the delay
    // time items pass false and do copy them.
    stream_copy_model_table(gather, merge->vns_shot_table(name), true);
    stream_copy_model_table(gather, merge->vns_station_table(name), true);
    addTiming("table prep");
    // Traces the model cannot predict keep the header they had (-9999 on a
    // new header), so the shift below leaves them in place.
    m_model->gather_PredictedPicks_VNS(gather, "VNS_Tomo_Prediction", shotResidual, stationResidual, false, 1.0,
                                       true, false);
    addTiming("gather_predict_time");
    // The factor -1 removes the predicted time: a prediction of 350 moves the trace by -350, which
    // puts the predicted arrival at zero.
    Tools_Gather::shift_by_header(gather, Hdr::Trace, "VNS_Tomo_Prediction", -1.0);
    gather->m_moveoutMarks[kMoveoutVNS] = true;
    return gather;
}

// The timers belong to the held model, so they cover the work done on that object and start afresh
// with a newly loaded one. Nothing is printed before the first load.
void Stream_MoveoutVNS::print_junk()
{
    if (!m_model) return;
    std::cout << "Stream_MoveoutVNS::print_junk() "
              << " GPP_Time_Prep " << m_model->m_gppTimePrep << " GPP_Time_PopulateProfile "
              << m_model->m_gppTimePopulateProfile << " GPP_Time_FireShot " << m_model->m_gppTimeFireShot
              << " GPP_Time_SetReceiver " << m_model->m_gppTimeSetReceiver << std::endl;
}

// ============================================================================
// Stream_TimeWindow
// ============================================================================

Stream_TimeWindow::Stream_TimeWindow(const std::shared_ptr<StreamSharedData>& shared,
                                     const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_TimeWindow", "Moveout", "Select time window")
{
}

std::shared_ptr<StreamItem> Stream_TimeWindow::clone()
{
    return std::make_shared<Stream_TimeWindow>(m_shared, m_options);
}

// Cuts the gather to a fixed number of samples from a start time at a fixed step. The defaults
// start at -400 with 200 samples of 4, so the last sample lies at -400 + 199 * 4 = 396. No moveout
// mark is set, since nothing is aligned here.
std::shared_ptr<Gather> Stream_TimeWindow::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    const double t0 = o.value_get_double_clamped("m_leTime", -400.0, -10100.0, 40000.0);
    const double dt = o.value_get_double_clamped("m_leDigi", 4.0, 2.0, 12.0);
    const int32_t n = o.value_get_int_clamped("m_leSamples", 200, 10, 2000);
    std::shared_ptr<Gather> window = gather->resample(static_cast<float>(t0), static_cast<float>(dt), n);
    // If resampling yields nothing, the input gather goes on with its old time axis, so a later
    // item cannot count on the requested window.
    return window ? window : gather;
}

// ============================================================================
// Stream_MoveoutDelayTime
// ============================================================================

Stream_MoveoutDelayTime::Stream_MoveoutDelayTime(const std::shared_ptr<StreamSharedData>& shared,
                                                 const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_MoveoutDelayTime", "Moveout", "Apply delay time solution")
{
}

Stream_MoveoutDelayTime::~Stream_MoveoutDelayTime() = default;

// Null until `process` has found a model under the "ModelName_DelayTime" option.
std::shared_ptr<Model_DT> Stream_MoveoutDelayTime::dtModel()
{
    return m_model;
}

std::shared_ptr<StreamItem> Stream_MoveoutDelayTime::clone()
{
    return std::make_shared<Stream_MoveoutDelayTime>(m_shared, m_options);
}

// Optionally drops traces outside the branches first, so that the table copy and the prediction
// run only on the traces that remain. Then it predicts into "PredictedDelayTime" and shifts by
// minus that header.
std::shared_ptr<Gather> Stream_MoveoutDelayTime::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const std::shared_ptr<StreamMergeAccess> merge = m_shared ? m_shared->m_merge : nullptr;
    if (!merge) return gather;
    DataStore& o = options();
    const std::string name = o.value_get("ModelName_DelayTime", "");
    if (!loadModel(m_model, m_modelName, name, [&] { return merge->delayTime_get(name, false); })) return gather;
    // Restarted after the model lookup, so the time spent loading lies before this starting point.
    m_sectionClock = std::chrono::steady_clock::now();

    if (o.value_get_bool("m_chkRemoveTraces", true)) {
        // A model without a branch object assigns nothing, and the range test below then works on
        // the "Branch" values the traces already carry.
        if (m_model->branch()) m_model->branch()->gather_assign(gather);
        // With whole branch numbers the limits keep 1 to 50; a trace with 0 or a negative marker
        // such as -9999 falls outside.
        gather->keepHeaderRange(Hdr::Trace, "Branch", 0.5, 50.0);
    }
    if (!m_batchRun)
        std::cout << "Stream_MoveoutDelayTime::process 2 " << " g " << gather->traceCount() << std::endl;
    const bool applyVelocity = o.value_get_bool("m_chkApplyVel", true);
    const bool applyShot = o.value_get_bool("m_chkApplyShotDT", true);
    const bool applyStation = o.value_get_bool("m_chkApplyStationDT", true);
    const bool applyAnisotropy = o.value_get_bool("m_chkApplyAnis", false);
    // Both selectors have three settings, and a stored value outside 0..2 is limited to the
    // nearest end, so 7 becomes 2.
    const int32_t uphole = o.value_get_int_clamped("m_cmbUphole", 2, 0, 2);
    const int32_t water = o.value_get_int_clamped("m_cmbWater", 2, 0, 2);

    // False copies the geometry columns as well, unlike in the two tomography items.
    stream_copy_model_table(gather, merge->delayTime_shot_table(name), false);
    stream_copy_model_table(gather, merge->delayTime_station_table(name), false);
    addTiming("table prep");
    // The switches go in as shot, station, velocity, anisotropy, which is not the order they are
    // read above. All four are bool, so a swapped pair would compile without complaint.
    m_model->gather_PredictedPicks_DT(gather, "PredictedDelayTime", applyShot, applyStation, applyVelocity,
                                      applyAnisotropy, uphole, water);
    addTiming("gather_predict_time");
    Tools_Gather::shift_by_header(gather, Hdr::Trace, "PredictedDelayTime", -1.0);
    addTiming("applyTimeShift");
    gather->m_moveoutMarks[kMoveoutDelayTime] = true;
    return gather;
}

// ============================================================================
// Stream_MoveoutDelayTime_Branch
// ============================================================================

Stream_MoveoutDelayTime_Branch::Stream_MoveoutDelayTime_Branch(const std::shared_ptr<StreamSharedData>& shared,
                                                               const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_MoveoutDelayTime_Branch", "Moveout", "Apply times computed using branch")
{
}

Stream_MoveoutDelayTime_Branch::~Stream_MoveoutDelayTime_Branch() = default;

std::shared_ptr<Model_DT> Stream_MoveoutDelayTime_Branch::dtModel()
{
    return m_model;
}

std::shared_ptr<StreamItem> Stream_MoveoutDelayTime_Branch::clone()
{
    return std::make_shared<Stream_MoveoutDelayTime_Branch>(m_shared, m_options);
}

// Runs no prediction of its own: it copies the model's tables and then shifts by a
// "PredictedDelayTime" header that must be on the gather by then. It shares the model name option
// with the delay time item.
std::shared_ptr<Gather> Stream_MoveoutDelayTime_Branch::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const std::shared_ptr<StreamMergeAccess> merge = m_shared ? m_shared->m_merge : nullptr;
    if (!merge) return gather;
    const std::string name = options().value_get("ModelName_DelayTime", "");
    if (!loadModel(m_model, m_modelName, name, [&] { return merge->delayTime_get(name, false); })) return gather;
    stream_copy_model_table(gather, merge->delayTime_shot_table(name), false);
    stream_copy_model_table(gather, merge->delayTime_station_table(name), false);
    // Without the header the gather keeps its timing and gets no mark, though the table columns
    // have already been handed to it.
    if (!gather->headerExists(Hdr::Trace, "PredictedDelayTime")) return gather;
    Tools_Gather::shift_by_header(gather, Hdr::Trace, "PredictedDelayTime", -1.0);
    gather->m_moveoutMarks[kMoveoutBranch] = true;
    return gather;
}

// ============================================================================
// Stream_MoveoutAANS
// ============================================================================

Stream_MoveoutAANS::Stream_MoveoutAANS(const std::shared_ptr<StreamSharedData>& shared,
                                       const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_MoveoutAANS", "Moveout", "Apply AANS tomography travel times")
{
}

Stream_MoveoutAANS::~Stream_MoveoutAANS() = default;

std::shared_ptr<AANS_Model> Stream_MoveoutAANS::aansModel()
{
    return m_model;
}

std::shared_ptr<StreamItem> Stream_MoveoutAANS::clone()
{
    return std::make_shared<Stream_MoveoutAANS>(m_shared, m_options);
}

// Same path as the VNS item, with its own model, tables and prediction header: load, copy tables
// without geometry, predict, shift, mark.
std::shared_ptr<Gather> Stream_MoveoutAANS::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const std::shared_ptr<StreamMergeAccess> merge = m_shared ? m_shared->m_merge : nullptr;
    if (!merge) return gather;
    DataStore& o = options();
    const std::string name = o.value_get("ModelName_AANS", "");
    // The batch clone sits inside the lookup, so `loadModel` runs it only when the name changes,
    // not for each gather. A null from the lookup or the clone counts as a failed load.
    const auto lookup = [&]() -> std::shared_ptr<AANS_Model> {
        std::shared_ptr<AANS_Model> model = merge->aans_get(name, false);
        if (model && m_batchRun) model = model->clone(true, true);
        return model;
    };
    if (!loadModel(m_model, m_modelName, name, lookup)) return gather;
    const bool shotResidual = o.value_get_bool("applyShotResidual", true);
    const bool stationResidual = o.value_get_bool("applyStationResidual", true);
    // Stored for the editor; the prediction takes no such input.
    (void)o.value_get_bool("useGaussSeidelTerms", true);
    (void)o.value_get_bool("useEikonalCode", false);

    stream_copy_model_table(gather, merge->aans_shot_table(name), true);
    stream_copy_model_table(gather, merge->aans_station_table(name), true);
    // Takes a raw pointer; it is non-null because `loadModel` succeeded, and `m_model` keeps the
    // object alive during the call.
    AANS_Model::gather_PredictedPicks_AANS(m_model.get(), gather, "AANS_Tomo_Prediction", shotResidual,
                                           stationResidual, false, m_batchRun);
    Tools_Gather::shift_by_header(gather, Hdr::Trace, "AANS_Tomo_Prediction", -1.0);
    gather->m_moveoutMarks[kMoveoutAANS] = true;
    return gather;
}

// ============================================================================
// Stream_MoveoutNeighborPicks
// ============================================================================

Stream_MoveoutNeighborPicks::Stream_MoveoutNeighborPicks(const std::shared_ptr<StreamSharedData>& shared,
                                                         const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_MoveoutNeighborPicks", "Moveout", "Use picks on neighboring gathers")
{
}

Stream_MoveoutNeighborPicks::~Stream_MoveoutNeighborPicks() = default;

std::shared_ptr<StreamItem> Stream_MoveoutNeighborPicks::clone()
{
    return std::make_shared<Stream_MoveoutNeighborPicks>(m_shared, m_options);
}

// Estimates a moveout velocity for each trace from picks on nearby gathers. Each neighbour pick
// gives a velocity; a first mean weights them by closeness, and a second mean also plays down
// picks that disagree with the first. The trace is then shifted by minus its offset over the
// resulting velocity. Searching for neighbours and building the pick lists is cached, while the
// means are computed anew on each call.
std::shared_ptr<Gather> Stream_MoveoutNeighborPicks::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const std::shared_ptr<StreamMergeAccess> merge = m_shared ? m_shared->m_merge : nullptr;
    if (!merge || !gather->m_options) return gather;
    const std::string plane = gather->m_options->value_get("Plane", "Error");
    // The "Error" default fails this test too, so a gather that does not state its plane passes
    // through unchanged.
    if (plane != "Shot" && plane != "Station") return gather;
    const int64_t id = gather->m_options->value_get_int64("ID", -9999);
    DataStore& o = options();
    const std::string pick = o.value_get("Pick", Hdr::Pick_User);
    const double maxDistance = o.value_get_double("MaxOffset", 20000.0);
    // Not part of the cache key below: it affects only the weights, which are computed anew for
    // each trace, so changing it needs no new search.
    m_weightMode = o.value_get_int("m_combo_weight", 1);
    const auto start = std::chrono::steady_clock::now();

    // The lists are reused only for the same gather id, plane and pick name and a search distance
    // within 0.1 of the cached one. `m_cacheValid` adds that the last build reached the end with
    // at least one usable pick.
    const bool reuse = m_neighbours && std::fabs(maxDistance - m_cachedDistance) <= 0.1 && pick == m_cachedPick &&
                       id == m_cachedID && plane == m_cachedPlane && m_cacheValid;
    if (!reuse) {
        // Cleared before the search, so any early return below makes the next call search again
        // instead of trusting half-built lists.
        m_cacheValid = false;
        m_neighbours = merge->gather_neighbours(gather, maxDistance);
        if (!m_batchRun)
            std::cout << "Stream_MoveoutNeighborPicks gather_nearby " << ", millisec = " << elapsedMillis(start)
                      << std::endl;
    }
    if (!m_neighbours) return gather;
    if (m_neighbours->traceCount() == 0) {
        m_neighbours.reset();
        return gather;
    }
    // The key is stored before the lists are rebuilt; until `m_cacheValid` is set at the end, it
    // does not count as a match.
    m_cachedPick = pick;
    m_cachedDistance = maxDistance;
    m_cachedPlane = plane;
    m_cachedID = id;

    if (!reuse) {
        // The seven lists run in parallel, one entry per accepted pick, so they must be cleared
        // and filled together.
        for (auto* list : {&m_velocity, &m_pick, &m_offset, &m_shotX, &m_shotY, &m_stationX, &m_stationY})
            list->clear();
        const int32_t hPick = m_neighbours->headerIndex(Hdr::Trace, pick);
        const int32_t hOffset = m_neighbours->headerIndex(Hdr::Trace, Hdr::Offset);
        if (hPick >= 0) {
            Gather_Iterator it(m_neighbours);
            while (it.next()) {
                const double p = it.m_trace->getHeader(hPick);
                // Written as a negation so that NaN is rejected along with unpicked markers and
                // times up to 10. It also keeps the division below away from zero.
                if (!(p > 10.0)) continue;
                const double offset = hOffset >= 0 ? it.m_trace->getHeader(hOffset) : it.m_offset;
                // Apparent velocity of a straight line through the origin: an offset of 1500
                // picked at 500 ms gives 3000.
                m_velocity.push_back(offset * 1000.0 / p);
                m_pick.push_back(p);
                m_offset.push_back(offset);
                m_shotX.push_back(it.m_shotEasting);
                m_shotY.push_back(it.m_shotNorthing);
                m_stationX.push_back(it.m_stationEasting);
                m_stationY.push_back(it.m_stationNorthing);
            }
        }
    }
    if (!m_batchRun) {
        std::cout << "Stream_MoveoutNeighborPicks pick list prep  " << elapsedMillis(start) << std::endl;
        std::cout << "Stream_MoveoutNeighborPicks " << " NN " << m_velocity.size() << std::endl;
    }
    // Without a single pick both means would be zero, and the shift below would divide by that
    // zero velocity.
    if (m_velocity.empty()) return gather;

    const int32_t hVelocity = gather->headerIndexAdd(Hdr::Trace, "MoveoutVel", kDouble);
    const int32_t hOffset = gather->headerIndex(Hdr::Trace, Hdr::Offset);
    const size_t count = m_velocity.size();
    // One buffer serves all traces; the first loop overwrites each entry before the second one
    // reads it.
    std::vector<double> weight(count);
    Gather_Iterator it(gather);
    while (it.next()) {
        const double offset = hOffset >= 0 ? it.m_trace->getHeader(hOffset) : it.m_offset;
        double sumW = 0.0;
        double sumWV = 0.0;
        for (size_t j = 0; j < count; ++j) {
            // Sums the absolute coordinate differences of shot and station, not a straight-line
            // distance. A pick whose shot lies 300 east and 400 north, with the same station,
            // counts as 700 away.
            const double d = std::fabs(it.m_shotEasting - m_shotX[j]) + std::fabs(it.m_shotNorthing - m_shotY[j]) +
                             std::fabs(it.m_stationEasting - m_stationX[j]) +
                             std::fabs(it.m_stationNorthing - m_stationY[j]);
            // The floor of 10 keeps a pick at the same position from getting an infinite weight.
            // In the default mode a distance of 0 gives x = 0.01 and weight 10000, while 1000
            // gives x = 1 and weight 1.
            const double x = std::max(10.0, d) * 0.001;
            // Mode 0 falls off with distance, mode 2 with its fourth power, and any other value
            // with its square. A higher power ties the result more closely to the nearest picks.
            const double w = m_weightMode == 0 ? 1.0 / x : m_weightMode == 2 ? 1.0 / (x * x * x * x) : 1.0 / (x * x);
            weight[j] = w;
            sumW += w;
            sumWV += w * m_velocity[j];
        }
        const double first = sumWV / (1e-20 + sumW);
        double sumU = 0.0;
        double sumUV = 0.0;
        for (size_t j = 0; j < count; ++j) {
            // Misfit in ms between the neighbour's pick and the time the first velocity predicts
            // at the neighbour's own offset.
            const double r = std::fabs(m_offset[j] * 1000.0 / first - m_pick[j]);
            // A pick that fits exactly keeps its full weight. One that is 30 ms off is scaled by
            // 10 / 910, about 0.011, so a stray pick hardly moves the second mean.
            const double u = weight[j] * 10.0 / (r * r + 10.0);
            sumU += u;
            sumUV += u * m_velocity[j];
        }
        const double v = sumUV / (1e-20 + sumU);
        it.m_trace->addTimeShift(static_cast<float>(-offset * 1000.0 / v));
        it.m_trace->setHeader(hVelocity, v);
    }
    if (!m_batchRun) std::cout << "Stream_MoveoutNeighborPicks apply " << elapsedMillis(start) << std::endl;
    gather->m_moveoutMarks[kMoveoutNeighbours] = true;
    // Set only after a complete pass, which is what allows the next call for the same gather to
    // skip the search.
    m_cacheValid = true;
    return gather;
}

// ============================================================================
// Stream_MoveoutTrend
// ============================================================================

Stream_MoveoutTrend::Stream_MoveoutTrend(const std::shared_ptr<StreamSharedData>& shared,
                                         const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_MoveoutTrend", "Moveout", "Moveout trend")
{
}

std::shared_ptr<StreamItem> Stream_MoveoutTrend::clone()
{
    return std::make_shared<Stream_MoveoutTrend>(m_shared, m_options);
}

// Takes the trend from the project if there is one, else from the merge, and falls back to the
// shared trend if that gave none. Then it applies the bulk shift and either populates the gather
// from the trend or cuts a window along it.
std::shared_ptr<Gather> Stream_MoveoutTrend::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    std::shared_ptr<MoveoutTrendData> trend;
    if (m_shared) {
        // The merge is asked only when there is no project; a project without a trend goes
        // straight to the shared one.
        if (m_shared->m_project)
            trend = m_shared->m_project->moveoutTrend();
        else if (m_shared->m_merge)
            trend = m_shared->m_merge->moveoutTrend();
        if (!trend) trend = m_shared->m_moveoutTrend;
    }
    if (!trend) return gather;
    DataStore& o = options();
    // Done before the trend is applied and in both modes, but only once a trend has been found.
    Tools_Gather::shift_traces(gather, static_cast<float>(o.value_get_double_clamped("m_leBulk", 0.0, -10000.0, 10000.0)));
    if (!o.value_get_bool("m_chkCreateWindowedGather", false)) {
        const bool cdp = o.value_get_bool("CDP", true);
        const bool shot = o.value_get_bool("Shot", true);
        const bool station = o.value_get_bool("Station", true);
        trend->gather_populate(gather, cdp, shot, station, false);
        gather->m_moveoutMarks[kMoveoutTrend] = true;
        return gather;
    }
    // The start is limited to -2000..0, so the window never begins after time zero. This branch
    // returns without setting the trend mark.
    const double t0 = o.value_get_double_clamped("m_leWindowT0", -300.0, -2000.0, 0.0);
    const int32_t samples = o.value_get_int_clamped("m_leWindowNumSamp", 200, 40, 2000);
    trend->gather_window(gather, t0, samples);
    return gather;
}

void Stream_MoveoutTrend::parameterSummary(std::vector<std::string>& lines)
{
    locationSummary(options(), lines);
}

// ============================================================================
// Stream_MoveoutTrend_Azimuth
// ============================================================================

Stream_MoveoutTrend_Azimuth::Stream_MoveoutTrend_Azimuth(const std::shared_ptr<StreamSharedData>& shared,
                                                         const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_MoveoutTrend_Azimuth", "Moveout", "Moveout trend - azimuthal version")
{
}

std::shared_ptr<StreamItem> Stream_MoveoutTrend_Azimuth::clone()
{
    return std::make_shared<Stream_MoveoutTrend_Azimuth>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_MoveoutTrend_Azimuth::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    const std::shared_ptr<StreamMergeAccess> merge = m_shared ? m_shared->m_merge : nullptr;
    if (!merge) return gather;
    // Interactive runs ask the merge to load its trend for each gather; batch runs use what the
    // merge already holds.
    if (!m_batchRun) merge->moveoutTrend_load();
    DataStore& o = options();
    const float bulk = static_cast<float>(o.value_get_double_clamped("m_leBulk", 0.0, -10000.0, 10000.0));
    // A bulk value of 0.2 or less in size is ignored: 0.1 leaves the traces alone, 0.5 shifts
    // them. The plain trend item has no such threshold.
    if (std::fabs(bulk) > 0.2f) Tools_Gather::shift_traces(gather, bulk);
    const std::shared_ptr<MoveoutTrend_Azimuth> trend = merge->moveoutTrendAzimuth();
    if (!trend) return gather;
    // The location switches are stored; the azimuthal trend is evaluated at
    // the midpoint whatever they say.
    (void)o.value_get_bool("CDP", true);
    (void)o.value_get_bool("Shot", true);
    (void)o.value_get_bool("Station", true);
    trend->gather_populate(gather);
    gather->m_moveoutMarks[kMoveoutTrendAzimuth] = true;
    return gather;
}

// Lists the stored location switches, though they do not change what `process` computes for this
// item.
void Stream_MoveoutTrend_Azimuth::parameterSummary(std::vector<std::string>& lines)
{
    locationSummary(options(), lines);
}

}  // namespace Tarnwick
