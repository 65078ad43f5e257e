// Gathers of a merge assembled from all its connections.

#include "data/ProgramLogic/program_merge.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Refraction/model_base.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Seismic/offset_sort.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/gatherheaderupdate.h"
#include "data/Shared/disktable_base.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_extractanalysisdisk.h"
#include "data/Shared/location.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

// With `restart` the timer begins the next stage; without it `start` stays, and a later call
// measures from the same moment.
int64_t msSince(std::chrono::steady_clock::time_point& start, bool restart)
{
    const auto now = std::chrono::steady_clock::now();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    if (restart) start = now;
    return ms;
}

// Runs `work` on a thread of its own, or on this thread (after a report)
// when no thread can be started.
void startOrRun(std::vector<std::thread>& threads, const std::function<void()>& work)
{
    try {
        // The thread gets a copy of `work`, so the original is still intact for the call in the
        // handler. The caller must join the threads before the vector goes away, since destroying
        // a joinable std::thread ends the program.
        threads.emplace_back(work);
    } catch (const std::system_error&) {
        ErrorReporter::instance().report("Cannot start a thread; working on this thread", __LINE__,
                                         "data/ProgramLogic/program_merge_gathers");
        work();
    }
}

// The merge's part of every gather that does not come from `gather`: shot
// and station geometry from the merge tables (marine offsets applied after
// them when a part had them), offsets, azimuths and the polygon flags.
void geometryComplete(Program_Merge& merge, const std::shared_ptr<Gather>& gather, bool marine)
{
    // A merge without one of the tables skips that part of the geometry, and the gather keeps the
    // coordinates it came with.
    if (auto t = merge.shot_table()) t->updateGather(gather, true, false, false);
    if (auto t = merge.station_table()) t->updateGather(gather, true, false, false);
    if (marine) gather->applyMarineOffsets();
    // Offsets and azimuths follow from the coordinates, so they wait until the tables and the
    // marine offsets have settled these.
    Tools_Gather::computeOffsetAndAzimuth_all(gather, false);
    Tools_Gather::polygon_select(gather, merge.polygon());
}

// The sorts deliver their traces' merge IDs as ("Trace", "ShotID") and
// ("Trace", "StationID"); the geometry fill matches by the table's own ID
// headers.
void tableIDsFromTraceIDs(const std::shared_ptr<Gather>& gather)
{
    // Must run before geometryComplete, as in gather_dxdy and gather_offset; otherwise the table
    // updates there would have no IDs to match the traces by.
    gather->headerCopy_Int64(Hdr::Trace, Hdr::ShotID, Hdr::Shot, Hdr::ShotID);
    gather->headerCopy_Int64(Hdr::Trace, Hdr::StationID, Hdr::Station, Hdr::StationID);
}

// The registered offset sort of that name, opened and registered first when
// its folder holds a finished sort; null (and nothing registered) otherwise.
// A sort found damaged, at its opening or by a read since, is null with
// `refusal` naming its damaged parts, reported once (a window opens it again
// at every reload and click).
std::shared_ptr<Offset_Sort> offsetSortOpen(Program_Merge& merge, const std::string& name,
                                            std::string* refusal = nullptr)
{
    // Shared by both damage cases: the text goes to the caller each time, while offsetSort_damage
    // decides whether it is also reported.
    const auto refused = [&](const std::shared_ptr<Offset_Sort>& sort) -> std::shared_ptr<Offset_Sort> {
        const std::string why = Program_Merge::offsetSort_damage(*sort);
        if (refusal) *refusal = why;
        return nullptr;
    };
    // m_offsetSorts is read and changed here without a lock, so the caller must hold the merge's
    // m_mutex, as offsetSort_open and gather_offset do.
    const auto it = merge.m_offsetSorts.find(name);
    if (it != merge.m_offsetSorts.end()) {
        // Checked on each request, because a read may have found damage after the sort was
        // registered. Such a sort stays in the map and is refused from then on.
        if (!it->second->whole()) return refused(it->second);
        return it->second;
    }
    // The name becomes a folder name below, so it is checked before any path is built from it.
    // `refusal` is left untouched here, as it is for a sort that is not present: null with no text
    // does not mean damage.
    if (!path_name_valid(name)) {
        ErrorReporter::instance().report("refused offset sort name \"" + name + "\"", __LINE__,
                                         "data/ProgramLogic/program_merge_gathers");
        return nullptr;
    }
    // The merge's "OffsetSorts" reached through a link out of the data root
    // gives no path: that link is why the sort is not opened.
    VelmoraAppData::link_refusal_clear();
    const RootPath sorts = merge.path_OffsetSorts();
    if (!sorts.valid()) {
        if (refusal) *refusal = VelmoraAppData::link_refusal_last();
        return nullptr;
    }
    const RootPath folder = sorts.child(name);
    // No sort of that name; one reached through a link out of the data root
    // (its folder or "OffsetSorts") is opened, and refused naming the link.
    if (!StoredKind::present(folder)) return nullptr;
    auto sort = std::make_shared<Offset_Sort>(name, folder);
    // A damaged sort is not registered: a later call opens it again.
    if (!sort->whole()) return refused(sort);
    merge.m_offsetSorts[name] = sort;
    return sort;
}

// The IDs of the other rows strictly within `radius` of the row of `id`.
std::vector<int64_t> pointsNear(const std::shared_ptr<Table>& table, const char* idColumn, int64_t id,
                                double radius)
{
    // Finds the row of `id`, then measures the distance to the other rows in one pass over the
    // table. A missing table, an unknown ID or a missing column gives an empty list.
    std::vector<int64_t> near;
    if (!table) return near;
    // Held through the whole scan, so that row numbers, column indices and values belong to the
    // same state of the table.
    std::lock_guard<std::recursive_mutex> lock(table->m_mutex);
    auto it = table->m_mapID.find(id);
    if (it == table->m_mapID.end()) {
        // The map may not be ready for lookups yet, so a miss counts only after it has been
        // prepared and searched again.
        table->prepMapIDForLookup();
        it = table->m_mapID.find(id);
        if (it == table->m_mapID.end()) return near;
    }
    const int32_t cid = table->column_index(idColumn, -1);
    const int32_t ce = table->column_index(Hdr::Easting, -1);
    const int32_t cn = table->column_index(Hdr::Northing, -1);
    const int64_t rows = table->row_count();
    const int64_t self = it->second;
    // The row number is cast to unsigned below, where a negative one would turn into a huge index.
    if (cid < 0 || ce < 0 || cn < 0 || self < 0 || self >= rows) return near;
    const double x = table->getDouble(static_cast<uint64_t>(self), ce);
    const double y = table->getDouble(static_cast<uint64_t>(self), cn);
    // Comparing squares saves a root for each row. With a radius of 50 the limit is 2500: a point
    // 30 east and 40 north gives exactly 2500 and is left out.
    const double limit = radius * radius;
    for (int64_t r = 0; r < rows; ++r) {
        // The row itself is skipped by number, not by distance, so another row at the same
        // coordinates is still returned.
        if (r == self) continue;
        const auto row = static_cast<uint64_t>(r);
        const double dx = table->getDouble(row, ce) - x;
        const double dy = table->getDouble(row, cn) - y;
        if (dx * dx + dy * dy < limit) near.push_back(table->getInt64(row, cid));
    }
    return near;
}

}  // namespace

// Collects the traces of one shot or station from the connections that know the ID, each read on
// its own thread, then completes the merged gather with shifts, table geometry, flags and, if
// asked, polarity. Parts are appended to `gather`, so the caller should pass one without traces.
void Program_Merge::gather(const std::shared_ptr<Gather>& gather, int64_t id, const std::string& plane,
                           bool polarity, std::vector<std::string>& headerNames, bool keepNames)
{
    if (!gather) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The marine headers are added to the caller's own list, each once, so a list reused over
    // several calls does not grow. `keepNames` leaves the list as it is.
    if (m_marine && !keepNames)
        for (const char* name : {"MarineDX", "MarineDY", "ShotID", "StationID", "Killed"})
            if (std::find(headerNames.begin(), headerNames.end(), name) == headerNames.end())
                headerNames.emplace_back(name);
    DataStore& options = *gather->m_options;
    // Plane "Error" and ID -9999 mark the gather as belonging to nothing. They are replaced below
    // once a connection is found that holds the ID, and otherwise remain for the caller to see.
    options.value_set("Plane", "Error");
    options.value_set_int64("ID", -9999);
    m_gather_ms_total = m_gather_ms_threads = m_gather_ms_merge = m_gather_ms_post = 0;
    m_gather_timer = std::chrono::steady_clock::now();
    // A second start time is needed because m_gather_timer is restarted after each stage.
    auto total = m_gather_timer;

    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<Dataset_Base>> asked;
    const bool shot = plane == Hdr::Shot;
    const bool station = plane == Hdr::Station;
    for (const auto& dataset : m_connections) {
        // A dataset whose load failed has no connection tables: it holds nothing.
        if (!dataset) continue;
        // The request and an empty result are set on a dataset even if it is then not asked, so no
        // result of an earlier gather stays behind.
        dataset->m_gatherResult = std::make_shared<Gather>();
        dataset->m_gatherParentID = static_cast<int32_t>(id);
        dataset->m_gatherKind = plane;
        dataset->m_gatherHeaderColumns = true;
        dataset->m_gatherAllColumns = true;
        // For a plane that is neither shot nor station this picks StationConn, but the test below
        // then skips the dataset before the table is used.
        const auto& conn = shot ? dataset->ShotConn : dataset->StationConn;
        if ((!shot && !station) || !conn || !conn->parentExists(static_cast<int32_t>(id))) continue;
        dataset->trace_table_set_flag();
        asked.push_back(dataset);
        // The lambda holds its own shared pointer, which keeps the dataset alive while the thread
        // runs.
        startOrRun(threads, [dataset] { dataset->gather_thread(); });
        options.value_set("Plane", plane);
        options.value_set_int64("ID", id);
    }
    if (asked.empty()) {
        // The one path that empties the caller's gather: no connection holds the ID, or the plane
        // is unknown.
        gather->clearTraces();
        return;
    }
    // The results are written by the threads, so none may be read before this loop is done.
    for (auto& t : threads) t.join();
    m_gather_ms_threads = msSince(m_gather_timer, true);

    bool marine = false;
    // Goes through the datasets in connection order, so the order of the traces does not depend on
    // which thread finished first.
    for (const auto& dataset : asked) {
        const auto part = dataset->m_gatherResult;
        if (!part || part->traceCount() == 0) continue;
        if (part->hasMarineOffsets()) marine = true;
        gather->append(part);
    }
    gather_connection_shifts(gather);
    if (marine) gather->applyMarineOffsets();
    m_gather_ms_merge = msSince(m_gather_timer, true);

    // The tables are loaded on first use. If one is still null after that, its update is skipped.
    if (!m_shotTempTable) shot_table_load();
    if (!m_stationTempTable) station_table_load();
    if (m_shotTempTable) m_shotTempTable->updateGather(gather, true, false, false);
    if (m_stationTempTable) m_stationTempTable->updateGather(gather, true, false, false);
    // Applied again because the table updates have just filled in the shot and station geometry.
    if (marine) gather->applyMarineOffsets();
    gather->clearKilledFlags();
    gather->clearPickModified();
    // With this switch off the gather comes back without the offsets, azimuths and polygon flags
    // of this step, so a caller that needs them has to compute them, as gather_daf does for its
    // offsets.
    if (m_gather_postprocess) {
        Tools_Gather::computeOffsetAndAzimuth_all(gather, false);
        if (!m_polygon) polygon_load();
        Tools_Gather::polygon_select(gather, m_polygon);
    }
    if (polarity) gather_polarity_update(gather);
    // The timer is not restarted, as this is the last stage; the total also covers the small steps
    // between stages.
    m_gather_ms_post = msSince(m_gather_timer, false);
    m_gather_ms_total = msSince(total, false);
}

void Program_Merge::gather_connection_shifts(const std::shared_ptr<Gather>& gather)
{
    if (!gather || gather->traceCount() == 0) return;
    // Both headers start from zero, so a trace that no dataset shifts carries none, and a second
    // call on the same gather does not build on old values.
    Tools_Gather::set_header_value(gather, "Trace", "TimeShift", 0.0);
    Tools_Gather::set_header_value(gather, "Trace", "PhaseRotation", 0.0);
    for (const auto& dataset : m_connections)
        if (dataset) dataset->apply_time_shift(gather);
}

// Completes a gather the caller has already filled and marks it as CMP. Shifts and geometry come
// first, then with `refresh` the datasets' own update by counters, and polarity last.
void Program_Merge::gather_plane(const std::shared_ptr<Gather>& gather, bool refresh)
{
    if (!gather) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    gather_connection_shifts(gather);
    gather->m_options->value_set(Hdr::Plane, Hdr::CMP);
    geometryComplete(*this, gather, false);
    if (refresh)
        for (const auto& dataset : m_connections)
            if (dataset) dataset->gather_by_counters(gather);
    gather->applyPolarity();
}

// Asks the connections for their traces of one DX/DY cell in parallel and merges the answers. The
// request and the answer travel through fields of each dataset, so the lock is held throughout to
// keep a second request from overwriting them.
std::shared_ptr<Gather> Program_Merge::gather_dxdy(double dx, double dy, const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<Dataset_Base>> asked;
    for (const auto& dataset : m_connections) {
        if (!dataset) continue;
        dataset->m_dxdySortName = sortName;
        dataset->m_dxdyX = dx;
        dataset->m_dxdyY = dy;
        // Dropped before the thread starts, so that a dataset which delivers nothing cannot pass
        // off its previous answer as the new one.
        dataset->m_dxdyGather.reset();
        dataset->trace_table_set_flag();
        asked.push_back(dataset);
        startOrRun(threads, [dataset] {
            dataset->m_dxdyGather = dataset->dxdy_gather(dataset->m_dxdyX, dataset->m_dxdyY, dataset->m_dxdySortName);
        });
    }
    for (auto& t : threads) t.join();

    auto gather = std::make_shared<Gather>();
    DataStore& options = *gather->m_options;
    // The options are set before the parts are looked at, so even a gather without traces names
    // its cell and sort.
    options.value_set(Hdr::Plane, Hdr::DX_DY);
    options.value_set_double(Hdr::DX, dx);
    options.value_set_double(Hdr::DY, dy);
    options.value_set(Hdr::DX_DY_Name, sortName);
    bool marine = false;
    for (const auto& dataset : asked) {
        const auto part = dataset->m_dxdyGather;
        if (!part || part->traceCount() == 0) continue;
        if (part->hasMarineOffsets()) marine = true;
        gather->append(part);
    }
    // The order matters: the table IDs must be in place before the geometry is matched by them,
    // and polarity is applied to the finished gather.
    gather_connection_shifts(gather);
    tableIDsFromTraceIDs(gather);
    geometryComplete(*this, gather, marine);
    gather->applyPolarity();
    return gather;
}

// A sort that cannot be opened gives a table named ERROR instead of null. `refusal` holds the
// reason where there is one to name.
std::shared_ptr<Table> Program_Merge::offsetSort_get(const std::string& sortName, std::string* refusal)
{
    const auto sort = offsetSort_open(sortName, refusal);
    if (!sort) return std::make_shared<Table>("ERROR", 0);
    return sort->m_foldTable;
}

std::shared_ptr<Offset_Sort> Program_Merge::offsetSort_open(const std::string& sortName, std::string* refusal)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return offsetSortOpen(*this, sortName, refusal);
}

std::string Program_Merge::offsetSort_damage(const Offset_Sort& sort)
{
    if (sort.whole()) return std::string();
    const std::string why = sort.damage_text();
    // The same damage text is reported only when newly noted, while the caller gets it on each
    // call.
    if (DamagedFiles::instance().note(why))
        ErrorReporter::instance().report(why, __LINE__, "data/ProgramLogic/program_merge_gathers");
    return why;
}

std::vector<std::string> Program_Merge::offsetSort_list()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    const RootPath sorts = path_OffsetSorts();
    // The names come from the folder alone and no sort is opened, so a listed sort may still be
    // refused by offsetSort_open.
    if (sorts.valid()) VelmoraFileSystem::instance().dir_list(sorts, names);
    return names;
}

std::shared_ptr<Gather> Program_Merge::gather_offset(double offset, const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto sort = offsetSortOpen(*this, sortName);
    // An absent or damaged sort gives an empty gather without the Plane and name options that are
    // set below.
    if (!sort) return std::make_shared<Gather>();
    auto gather = sort->gather(offset);
    gather_connection_shifts(gather);
    gather->m_options->value_set(Hdr::Plane, Hdr::Offset);
    gather->m_options->value_set(Hdr::Offset_Name, sortName);
    // The sort supplies the traces; the datasets then work on the same gather one after another,
    // on this thread, because they share it.
    for (const auto& dataset : m_connections) {
        if (!dataset) continue;
        dataset->trace_table_set_flag();
        dataset->gather_by_counters(gather);
    }
    tableIDsFromTraceIDs(gather);
    geometryComplete(*this, gather, false);
    gather->applyPolarity();
    return gather;
}

// Reads back the plane and ID that `gather` stored in the options and merges the gathers of the
// points within `radius`, without the gather's own point. Null means the gather has no shot or
// station plane, which includes one made by gathers_combined; no neighbours gives an empty gather.
std::shared_ptr<Gather> Program_Merge::gather_neighbours(const std::shared_ptr<Gather>& gather, double radius)
{
    if (!gather || !gather->m_options) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::string plane = gather->m_options->value_get(Hdr::Plane, Hdr::Error);
    const int64_t id = gather->m_options->value_get_int64(Hdr::ID, -9999);
    std::vector<int64_t> ids;
    if (plane == Hdr::Shot)
        ids = shots_near(id, radius);
    else if (plane == Hdr::Station)
        ids = stations_near(id, radius);
    else
        return nullptr;
    std::shared_ptr<Gather> result;
    std::vector<std::string> names;
    return gathers_combined(result, ids, plane, true, names, true);
}

std::shared_ptr<Gather> Program_Merge::gathers_combined(std::shared_ptr<Gather>& result,
                                                        const std::vector<int64_t>& ids, const std::string& plane,
                                                        bool /*polarity*/, std::vector<std::string>& headerNames,
                                                        bool keepNames)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Whatever `result` pointed to is let go, not added to.
    result = std::make_shared<Gather>();
    for (const int64_t id : ids) {
        // A fresh gather for each ID is needed because `gather` appends to what it is given.
        auto part = std::make_shared<Gather>();
        gather(part, id, plane, true, headerNames, keepNames);
        if (part->traceCount() > 0) result->append(part);
    }
    // Traces of several IDs belong to no single point, so the options carry the same marks as a
    // gather that was not found.
    result->m_options->value_set(Hdr::Plane, Hdr::Error);
    result->m_options->value_set_int64(Hdr::ID, -9999);
    return result;
}

std::vector<int64_t> Program_Merge::shots_near(int64_t id, double radius)
{
    return pointsNear(shots_owned(), Hdr::ShotID, id, radius);
}

std::vector<int64_t> Program_Merge::stations_near(int64_t id, double radius)
{
    return pointsNear(stations_owned(), Hdr::StationID, id, radius);
}

void Program_Merge::delayTime_reload(const std::string& modelName)
{
    std::shared_ptr<Model_DT> model;
    {
        // The cache is read under the lock; the reload runs outside it.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto it = m_modelsDelayTime.find(modelName);
        if (it != m_modelsDelayTime.end()) model = it->second;
    }
    // The shared pointer keeps the model alive even if it leaves the cache meanwhile. A model that
    // is not cached is not loaded here.
    if (model) model->reload();
}

// Replaces the model's locations with copies, so the model does not share location objects with
// the merge. A null model is ignored.
void Program_Merge::locations_to_model(const std::shared_ptr<Model_Base>& model)
{
    if (!model) return;
    model->location_clear();
    for (const auto& location : m_locations)
        if (location) model->location_add(location->copy());
}

void Program_Merge::gather_killed_update(const std::shared_ptr<Gather>& gather)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || gather->traceCount() == 0) return;
    if (auto t = shots_owned()) t->gather_update_killed(gather);
    if (auto t = stations_owned()) t->gather_update_killed(gather);
}

void Program_Merge::gather_polarity_update(const std::shared_ptr<Gather>& gather)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || gather->traceCount() == 0) return;
    // The tables' polarities must be in the headers before applyPolarity uses them.
    if (auto t = shots_owned()) t->gather_update_polarity(gather);
    if (auto t = stations_owned()) t->gather_update_polarity(gather);
    gather->applyPolarity();
}

// Brings kill and polarity headers up to date by one of three ways, chosen by the ID headers the
// gather has. With station IDs the two updates run one after the other; with shot IDs alone both
// are done in a single pass over the traces; with neither, no table can be matched and only the
// polarity already in the gather is applied.
void Program_Merge::gather_killed_polarity_update(const std::shared_ptr<Gather>& gather, bool flagKilledShots)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || gather->traceCount() == 0) return;
    const auto shots = shots_owned();
    const auto stations = stations_owned();
    const auto separately = [&](const std::function<void()>& update) {
        update();
        // Flagging comes after the update, since it depends on the kill headers this brings up to
        // date.
        if (flagKilledShots) Tools_Gather::flag_killed_shot_traces(gather);
    };
    // Station headers would come between the shot table's: the separate
    // updates keep their order.
    if (stations && gather->headerExists(stations->m_name, stations->id_column_name())) {
        separately([&] {
            gather_killed_update(gather);
            gather_polarity_update(gather);
        });
        return;
    }
    if (shots && gather->headerExists(shots->m_name, shots->id_column_name()) &&
        shots->column_exists(shots->id_column_name())) {
        // The headers first, where the updates add them, for the polarity
        // rule and the kill flags to see.
        GatherDictionary::findIndex(gather, shots->m_name, Hdr::Killed, 1);
        GatherDictionary::findIndex(gather, shots->m_name, Hdr::Polarity, 1);
        const Gather::PolarityRule rule = gather->polarityRule();
        std::unique_ptr<Tools_Gather::KilledShotFlags> flags;
        if (flagKilledShots) flags = std::make_unique<Tools_Gather::KilledShotFlags>(*gather);
        // The callback applies polarity first and the kill flags second, the order the separate
        // updates have.
        updateGatherColumns(*shots, gather, {{Hdr::Killed, true}, {Hdr::Polarity, false}},
                            [&](size_t i, Trace& trace) {
                                rule.apply(trace);
                                if (flags) flags->apply(i, trace);
                            });
        return;
    }
    separately([&] { gather->applyPolarity(); });
}

// True only if no connection says otherwise: the loop stops at the first that has no shot gathers.
// Null connections are passed over, and a merge without connections answers true.
bool Program_Merge::has_shot_gathers()
{
    bool answer = true;
    for (int i = 0; answer && i < connection_count(); ++i) {
        const auto dataset = connection(i);
        if (dataset) answer = dataset->has_shot_gathers();
    }
    return answer;
}

// Follows the rules of has_shot_gathers, for stations.
bool Program_Merge::has_station_gathers()
{
    bool answer = true;
    for (int i = 0; answer && i < connection_count(); ++i) {
        const auto dataset = connection(i);
        if (dataset) answer = dataset->has_station_gathers();
    }
    return answer;
}

// Must be called before gather_iterator_next, which steps through the table chosen here. An
// m_order other than station walks the shots. The answer is true even without a table; the first
// step then returns false.
bool Program_Merge::gather_iterator_start(bool /*flag*/)
{
    m_iterator_gather = std::make_shared<Gather>();
    // One before the first row, because the step increments before it reads.
    m_iterator_index = -1;
    m_iterator_percent = 0.0;
    const bool station = m_order == Hdr::Station;
    m_iterator_plane = station ? Hdr::Station : Hdr::Shot;
    m_iterator_table = station ? stations_owned() : shots_owned();
    m_iterator_column = m_iterator_table
                            ? m_iterator_table->column_add(station ? "StationID" : "ShotID", ColumnType::Int32)
                            : -1;
    return true;
}

// Fills the same gather object at each step, so the caller must be done with it, or have copied
// it, before the next call. True means a row was read, though its gather may still be empty if no
// connection holds the ID.
bool Program_Merge::gather_iterator_next()
{
    if (!m_iterator_gather) m_iterator_gather = std::make_shared<Gather>();
    m_iterator_gather->clearTraces();
    if (!m_iterator_table) return false;
    ++m_iterator_index;
    const int64_t rows = m_iterator_table->row_count();
    // Row 50 of 200 gives 25 percent. The step past the last row gives 100, and so does an empty
    // table.
    m_iterator_percent = rows > 0 ? m_iterator_index * 100.0 / static_cast<double>(rows) : 100.0;
    if (m_iterator_index >= rows) return false;
    const int64_t id = m_iterator_table->getInt64(static_cast<uint64_t>(m_iterator_index), m_iterator_column);
    std::vector<std::string> names;
    gather(m_iterator_gather, id, m_iterator_plane, true, names, true);
    if (m_iterator_index % 100 == 0)
        std::cout << "Program_Merge::gather_iterator_next() " << " m_iterator_plane " << m_iterator_plane
                  << " m_iterator_index " << m_iterator_index << " m_iterator_percent " << m_iterator_percent
                  << std::endl;
    return true;
}

// ============================================================================
// DX/DY sorts and dataset caches
// ============================================================================

std::vector<std::string> Program_Merge::dxdy_list()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& dataset : m_connections) {
        if (!dataset) continue;
        // A sort present in several datasets is listed once, at the place where it was first met.
        for (const std::string& name : dataset->dxdy_check_map())
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// Sums the maps of the datasets that have the sort; null if none has it.
std::shared_ptr<DeltaX_DeltaY_Sort_Map> Program_Merge::dxdy_get(const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> sum;
    for (const auto& dataset : m_connections) {
        if (!dataset) continue;
        const std::shared_ptr<DeltaX_DeltaY_Sort_Map> map = dataset->dxdy_info(sortName);
        if (!map) continue;
        // The datasets hand out the maps they cache: the sum is a copy.
        if (!sum) sum = std::make_shared<DeltaX_DeltaY_Sort_Map>(*map);
        else sum->merge(*map);
    }
    return sum;
}

// The lock is taken only to check the index against the current number of connections, which may
// change between passes. Clearing a cache and emitting the signal happen without that lock, so
// slots can call back into the merge.
void Program_Merge::gather_cache_clear_all()
{
    for (int i = 0;; ++i) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (i >= static_cast<int>(m_connections.size())) break;
        }
        if (auto dataset = connection(i)) dataset->gather_cache_clear();
    }
    Q_EMIT shot_station_lookup_modified();
}

void Program_Merge::trace_tables_mark_changed()
{
    std::vector<std::shared_ptr<Dataset_Base>> connections;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The copied list keeps the datasets alive and lets the flags be set after the lock is
        // released.
        connections = m_connections;
    }
    for (const auto& dataset : connections)
        if (dataset) dataset->trace_table_set_flag();
}

// Works on a copy of the connection list, so the merge is not locked by this method during the
// loads.
void Program_Merge::lookups_random_load_all()
{
    std::vector<std::shared_ptr<Dataset_Base>> datasets;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        datasets = m_connections;
    }
    // Two rounds, shots and then stations: the threads of the first are joined before the second
    // starts, so a dataset never runs both loads at once on behalf of this call.
    for (void (Dataset_Base::*load)() : {&Dataset_Base::lookup_random_shot_load, &Dataset_Base::lookup_random_station_load}) {
        std::vector<std::thread> threads;
        for (const auto& dataset : datasets)
            if (dataset) startOrRun(threads, [dataset, load] { (dataset.get()->*load)(); });
        for (std::thread& t : threads) t.join();
    }
}

// ============================================================================
// Analysis disk tables
// ============================================================================

namespace {

// Runs one extraction per job and appends the tables in job order. An empty answer means success;
// otherwise it is the text of the first failed job in that order, and `tables` is left empty,
// including what the caller had in it.
std::string extractionsRun(std::vector<AnalysisExtractionJob>& jobs, void (*extract)(AnalysisExtractionJob&),
                           std::vector<std::shared_ptr<DiskTable_Base>>& tables)
{
    std::vector<std::thread> threads;
    // The threads hold references into `jobs`, so the vector must not be resized until they are
    // joined.
    for (AnalysisExtractionJob& job : jobs) startOrRun(threads, [&job, extract] { extract(job); });
    for (std::thread& t : threads) t.join();
    for (const AnalysisExtractionJob& job : jobs) {
        if (!job.m_failure.empty()) {
            // Tables of a part of the traces: none is given.
            tables.clear();
            return job.m_failure;
        }
        tables.push_back(job.m_table);
        std::cout << "Program_Merge::disk_table_dt  " << (job.m_table ? job.m_table->m_totalRows : 0) << std::endl;
    }
    return std::string();
}

}  // namespace

// Prepares one job per connection, with the settings both disk_table_dt variants share; each
// variant then adds its own. The geometry is built once from the shot and station tables and
// shared by the jobs.
std::vector<AnalysisExtractionJob> Program_Merge::extraction_jobs(const std::string& pickColumn, int64_t decimation)
{
    std::vector<std::shared_ptr<Dataset_Base>> datasets;
    std::shared_ptr<TomoInversion_Tables> geometry;
    {
        // Connections and geometry are taken under one lock, so they belong to the same state of
        // the merge.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        datasets = m_connections;
        geometry = TomoInversion_Tables::create(shot_table(), station_table());
    }
    std::vector<AnalysisExtractionJob> jobs(datasets.size());
    for (size_t i = 0; i < datasets.size(); ++i) {
        jobs[i].m_dataset = datasets[i];
        jobs[i].m_geometry = geometry;
        jobs[i].m_pickColumnName = pickColumn;
        jobs[i].m_scratchFolder = path_TempDisk();
        // 0 or a negative decimation becomes 1, while 10 stays 10.
        jobs[i].AnalysisDecimation = std::max<int64_t>(decimation, 1);
    }
    return jobs;
}

std::string Program_Merge::disk_table_dt(std::vector<std::shared_ptr<DiskTable_Base>>& tables,
                                         const std::string& pickColumn, int64_t decimation,
                                         const std::shared_ptr<Branch>& branch)
{
    std::vector<AnalysisExtractionJob> jobs = extraction_jobs(pickColumn, decimation);
    // Each job gets a clone of its own, as the extractions run at the same time. Without a branch
    // the jobs carry null.
    for (AnalysisExtractionJob& job : jobs) job.m_branch = branch ? branch->clone() : nullptr;
    return extractionsRun(jobs, &Iterator_ExtractAnalysisDisk::extract_dt, tables);
}

// Differs from the variant with a branch in what it adds to the jobs, an offset range and a pick
// shift, and in running extract_tomo. Failures are handled the same way.
std::string Program_Merge::disk_table_dt(std::vector<std::shared_ptr<DiskTable_Base>>& tables,
                                         const std::string& pickColumn, int64_t decimation, double minOffset,
                                         double maxOffset, float pickShift)
{
    std::vector<AnalysisExtractionJob> jobs = extraction_jobs(pickColumn, decimation);
    for (AnalysisExtractionJob& job : jobs) {
        job.AnalysisMinOffset = minOffset;
        job.m_maxOffset = maxOffset;
        job.m_pickShift = pickShift;
    }
    return extractionsRun(jobs, &Iterator_ExtractAnalysisDisk::extract_tomo, tables);
}

}  // namespace Tarnwick
