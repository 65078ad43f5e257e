/*
 * Stream items here change the time shifts of traces, from shot and station tables, from
 * elevations or from picks. The two table items each own a StreamGeometryTables, which turns the
 * options into a key, reloads its tables when the key changes or one is absent, and applies them
 * to the gather. Stream_ApplyStatics goes one step further and builds the shifts into the samples.
 * Shifts otherwise accumulate from item to item, except in Stream_PickShift, which replaces them,
 * so the order of items matters.
 */
#include "data/Gather/stream_applygeometry.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

namespace Tarnwick {

namespace {
const char* kSource = "data/Gather/stream_applygeometry";

// Default for m_loader. The file manager is a temporary that lives only for this one read.
std::shared_ptr<Table> loadFromFolder(const RootPath& folder, const std::string& tableName,
                                      const std::vector<std::string>& columns)
{
    return TableFileManager(folder, tableName).column_list(columns);
}

// The column option the geometry items name; "Pick_AmplitudeOnset" when unset.
std::vector<std::string>& columnOption(StreamItem& item)
{
    // Refills the item's own list and returns a reference to it, valid only as long as the item.
    // The callers return by value and so hand out a copy.
    item.m_requiredColumns.clear();
    item.m_requiredColumns.push_back(item.options().value_get("Column", Hdr::Pick_AmplitudeOnset));
    return item.m_requiredColumns;
}
}  // namespace

// ============================================================================
// StreamGeometryTables
// ============================================================================

StreamGeometryTables::StreamGeometryTables() : m_loader(loadFromFolder) {}

bool StreamGeometryTables::apply_options(const std::shared_ptr<Gather>& gather, const StreamMergeAccess& merge,
                                         DataStore& o, bool scaled)
{
    const std::string model = o.value_get("Model", "Error");
    const std::string column = o.value_get("Column", "Error");
    const int32_t type = o.value_get_int("Type", 0);
    const bool useShot = o.value_get_bool("useShot", true);
    const bool useStation = o.value_get_bool("useStation", true);
    // With `scaled` false the stored scalar options are ignored, even if they are set.
    const double shotScalar = scaled ? o.value_get_double("m_le_scalar_shot", 1.0) : 1.0;
    const double stationScalar = scaled ? o.value_get_double("m_le_scalar_station", 1.0) : 1.0;
    // A refused key leaves the gather untouched, and the caller learns of it through the result.
    if (!update(merge, type, model, column)) return false;
    apply(gather, column, useShot, useStation, shotScalar, stationScalar);
    return true;
}

bool StreamGeometryTables::update(const StreamMergeAccess& merge, int32_t type, const std::string& model,
                                  const std::string& column)
{
    // The line break keeps the two parts apart; without it, path "a" with name "bc" and path "ab"
    // with name "c" would give the same key.
    const std::string mergeKey = merge.projectPath() + '\n' + merge.mergeName();
    const bool sameKey = m_keyed && type == m_cachedType && model == m_cachedModel && column == m_cachedColumn &&
                         mergeKey == m_mergeKey;
    // Reuse needs either a remembered refusal or both tables. If only one folder exists, its table
    // is loaded again on each gather, because the other folder is looked for again.
    if (sameKey && (m_refused || (m_shotTable && m_stationTable))) return !m_refused;

    // Old tables are dropped before any check, so a refused or incomplete new key can never apply
    // values of the previous one.
    m_shotTable.reset();
    m_stationTable.reset();
    // The key is stored before the checks below, so that a refusal is remembered with it and is
    // not reported again for every gather.
    m_keyed = true;
    m_refused = false;
    m_cachedType = type;
    m_cachedModel = model;
    m_cachedColumn = column;
    m_mergeKey = mergeKey;

    // Indexed by type. Entry 0 is a placeholder, since type 0 reads from the merge folder itself.
    static const char* const kKinds[] = {"", "DelayTime", "VNS", "AANS"};
    // This test must come before kKinds is indexed, which has entries for 0 to 3 only.
    if (type < 0 || type > 3) {
        VELMORA_REPORT("Stream_ApplyGeometry: \"Type\" " + std::to_string(type) + " is not 0 to 3; nothing applied");
        m_refused = true;
        return false;
    }
    // The model becomes a folder name, so it has to be a valid one. Type 0 does not use it, and
    // any text is accepted there.
    if (type != 0 && !path_name_valid(model)) {
        VELMORA_REPORT("Stream_ApplyGeometry: model name \"" + name_printable(model) +
                           "\" refused; nothing applied");
        m_refused = true;
        return false;
    }
    m_mergeFolder = VelmoraAppData::merge_path_get(merge.dataRoot(), merge.mergeName());
    // This refusal makes no report of its own, but it is kept like the others: the same key is not
    // tried again until some part of it changes.
    if (!m_mergeFolder.valid()) {
        m_refused = true;
        return false;
    }
    // Type 2 with model "M1" gives <merge>/VNS/M1.
    const RootPath folder = type == 0 ? m_mergeFolder : m_mergeFolder.child(kKinds[type], model);
    const std::vector<std::string> columns = {Hdr::Easting, Hdr::Northing, column, Hdr::ShotID, Hdr::StationID};
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath shots = folder.child("ShotTable");
    // A missing folder is not an error; its table stays null and apply() skips that side.
    if (fs.dir_exists(shots)) {
        m_shotTable = m_loader(shots, Hdr::Shot, columns);
        ++m_loads;
    }
    const RootPath stations = folder.child("StationTable");
    if (fs.dir_exists(stations)) {
        m_stationTable = m_loader(stations, Hdr::Station, columns);
        ++m_loads;
    }
    // True means that the key was accepted, not that a table was found.
    return true;
}

void StreamGeometryTables::apply(const std::shared_ptr<Gather>& gather, const std::string& column, bool useShot,
                                 bool useStation, double shotScalar, double stationScalar) const
{
    // The two sides are independent: each needs its table and its switch, and a trace can receive
    // both contributions.
    if (m_shotTable && useShot) Tools_Gather::apply_table_statics(gather, m_shotTable, column, shotScalar);
    if (m_stationTable && useStation)
        Tools_Gather::apply_table_statics(gather, m_stationTable, column, stationScalar);
}

// ============================================================================
// Stream_ApplyGeometry
// ============================================================================

Stream_ApplyGeometry::Stream_ApplyGeometry(const std::shared_ptr<StreamSharedData>& shared,
                                           const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_ApplyGeometry", "Time shifts", "Apply any shot/station value")
{
}

Stream_ApplyGeometry::~Stream_ApplyGeometry() = default;

std::shared_ptr<StreamItem> Stream_ApplyGeometry::clone()
{
    // The tables are not handed over, so the clone starts with an empty cache and loads its own.
    return std::make_shared<Stream_ApplyGeometry>(m_shared, m_options);
}

std::vector<std::string> Stream_ApplyGeometry::requiredColumns()
{
    return columnOption(*this);
}

std::shared_ptr<Gather> Stream_ApplyGeometry::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    // Without a merge there is no folder to load from, so the gather passes through unchanged.
    if (!m_shared || !m_shared->m_merge) return gather;
    // The result can be ignored, because the gather is returned either way.
    m_tables.apply_options(gather, *m_shared->m_merge, options(), true);
    return gather;
}

// ============================================================================
// Stream_ApplyStatics
// ============================================================================

Stream_ApplyStatics::Stream_ApplyStatics(const std::shared_ptr<StreamSharedData>& shared,
                                         const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_ApplyStatics", "Time shifts", "Apply statics")
{
}

Stream_ApplyStatics::~Stream_ApplyStatics() = default;

std::shared_ptr<StreamItem> Stream_ApplyStatics::clone()
{
    return std::make_shared<Stream_ApplyStatics>(m_shared, m_options);
}

std::vector<std::string> Stream_ApplyStatics::requiredColumns()
{
    return columnOption(*this);
}

std::shared_ptr<Gather> Stream_ApplyStatics::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    if (!m_shared || !m_shared->m_merge) return gather;
    // On a refused key the shifts of earlier items are not built in either. Missing tables do not
    // count as refusal, so in that case the earlier shifts are still built in.
    if (!m_tables.apply_options(gather, *m_shared->m_merge, options(), false)) return gather;
    // Must come after the table values are added, since it consumes the shifts and leaves them at
    // 0.
    Tools_Gather::apply_time_shifts(gather);
    return gather;
}

// ============================================================================
// Stream_ElevationStatics
// ============================================================================

Stream_ElevationStatics::Stream_ElevationStatics(const std::shared_ptr<StreamSharedData>& shared,
                                                 const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_ElevationStatics", "Time shifts", "Apply elevation statics")
{
}

Stream_ElevationStatics::~Stream_ElevationStatics() = default;

std::shared_ptr<StreamItem> Stream_ElevationStatics::clone()
{
    return std::make_shared<Stream_ElevationStatics>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_ElevationStatics::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    // The empty gather has to leave here, because the mean below divides by the trace count.
    if (!m_shared || gather->traceCount() == 0) return gather;
    DataStore& o = options();
    const bool zeroMean = o.value_get_bool("m_chk_zero_mean", true);
    const bool useShot = o.value_get_bool("m_chk_shot", true);
    const bool useStation = o.value_get_bool("m_chk_station", true);
    const double datum = o.value_get_double_clamped("m_le_datum", 0.0, -100000.0, 100000.0);
    // The lower bound of 100 keeps the divisions below away from zero.
    const double velocity = o.value_get_double_clamped("m_le_velocity", 3000.0, 100.0, 100000.0);
    // A negative index leaves that side out of the sum, here because it is switched off.
    const int32_t hShot = useShot ? gather->headerIndex(Hdr::Shot, Hdr::Elevation) : -1;
    const int32_t hStation = useStation ? gather->headerIndex(Hdr::Station, Hdr::Elevation) : -1;

    const int32_t n = gather->traceCount();
    // The values are collected first, since the mean must be known before any trace is shifted.
    std::vector<double> statics(static_cast<size_t>(n), 0.0);
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *gather->getTrace(i, false);
        double s = 0.0;
        // The factor 1000 turns seconds into milliseconds. With datum 0, elevation 300 and
        // velocity 3000 the shot adds -100 ms.
        if (hShot >= 0) s += (datum - t.getHeader(hShot)) * 1000.0 / velocity;
        if (hStation >= 0) s += (datum - t.getHeader(hStation)) * 1000.0 / velocity;
        statics[static_cast<size_t>(i)] = s;
        sum += s;
    }
    // The mean covers only the statics computed here, not shifts already on the traces. Statics of
    // 10, 20 and 30 ms are added as -10, 0 and 10.
    const double mean = zeroMean ? sum / n : 0.0;
    for (int32_t i = 0; i < n; ++i)
        gather->getTrace(i, false)->addTimeShift(static_cast<float>(statics[static_cast<size_t>(i)] - mean));
    return gather;
}

// ============================================================================
// Stream_PickShift
// ============================================================================

Stream_PickShift::Stream_PickShift(const std::shared_ptr<StreamSharedData>& shared,
                                   const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_PickShift", "Time shifts", "Shift traces using pick times")
{
}

std::shared_ptr<StreamItem> Stream_PickShift::clone()
{
    return std::make_shared<Stream_PickShift>(m_shared, m_options);
}

std::vector<std::string> Stream_PickShift::requiredColumns()
{
    return columnOption(*this);
}

std::shared_ptr<Gather> Stream_PickShift::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    const std::string table = o.value_get("Table", "Error");
    const std::string column = o.value_get("Column", "Error");
    // Tested first so that a missing column leaves the existing shifts alone and is not created by
    // headerIndexAdd.
    if (!gather->headerExists(table, column)) return gather;
    const int32_t slot = gather->headerIndexAdd(table, column, 6);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        // Zeroed before the pick is tested, so a trace without a usable pick also loses its
        // earlier shift. A pick of 250 gives -250, while 1 or -9999 gives 0.
        t.m_timeShift = 0.0f;
        const float pick = static_cast<float>(t.getHeader(slot));
        if (pick > 1.0f) t.m_timeShift = -pick;
    }
    return gather;
}

}  // namespace Tarnwick
