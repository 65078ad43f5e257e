#include "data/ProgramLogic/dataset_sqlite.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Seismic/dxdy_sort.h"
#include "data/Shared/buffer.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include <algorithm>
#include <climits>
#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/ProgramLogic/dataset_sqlite";
constexpr const char* kBufferTable = "Buffer";
constexpr const char* kDxdyInfo = "DXDY_INFO";
constexpr const char* kDxdyMaps = "DXDY_MAPS";
constexpr const char* kDxdyPrefix = "DXDY_";
constexpr size_t kSortNameLimit = 1000;

std::string q(const std::string& name) { return SqliteShared::sql_name(name); }
}  // namespace

Dataset_Sqlite::Dataset_Sqlite(const std::shared_ptr<Table>& mergeShotTable,
                               const std::shared_ptr<Table>& mergeStationTable,
                               const std::shared_ptr<DataStore>& connection)
    : Dataset_Base(mergeShotTable, mergeStationTable, nullptr),
      m_shotTable(std::make_shared<Table>("Shot", 0)), m_stationTable(std::make_shared<Table>("Station", 0))
{
    // Our own copy of the connection record.
    auto copy = connection ? connection->clone() : std::make_shared<DataStore>();
    m_connection = copy;
    m_sampleInterval = static_cast<float>(copy->value_get_double("SampleInterval", 4.0));
    // The headers of a gather come from "Trace": the blobs hold only IDs.
    m_gatherHeaderColumns = true;
}

Dataset_Sqlite::~Dataset_Sqlite() = default;

bool Dataset_Sqlite::file_present(const char* who)
{
    if (!m_damage.empty()) {
        VELMORA_REPORT(std::string(who) + ": the dataset is damaged, nothing is written into it: " + m_damage);
        return false;
    }
    if (!m_path.empty() && VelmoraFileSystem::instance().file_exists(m_file)) return true;
    VELMORA_REPORT(std::string(who) + ": dataset path does not exist: " + m_path);
    return false;
}

const RootPath& Dataset_Sqlite::file() const
{
    static const RootPath none;
    return m_damage.empty() ? m_file : none;
}

namespace {

// What every reader of the dataset takes from the file: the trace headers by
// Counter and point IDs, and the shot and station geometry.
const std::vector<SqliteShared::TableNeed>& datasetNeeds()
{
    static const std::vector<SqliteShared::TableNeed> needs = {
        {Hdr::Trace, {Hdr::Counter, Hdr::ShotID, Hdr::StationID}},
        {Hdr::Shot, {Hdr::ShotID}},
        {Hdr::Station, {Hdr::StationID}},
    };
    return needs;
}

// The file keeps what SQLite itself relies on (its header's page count
// against its size, a schema of the program's own tables, every page whole
// once for each state of the file) and holds what every reader takes.
std::string sqliteRule(const OpenedKind& kind, const std::string& name, uint64_t, const std::shared_ptr<Buffer>&)
{
    return SqliteShared::instance().fault(kind.path(name), datasetNeeds(), nullptr);
}

// An SQLite dataset: one database file of the datasets' folder, read by
// SQLite in pages.
constexpr const char* kDatabasePart = "*.db";
const StoredKind kSqliteDataset("SQLite dataset", "Datasets",
                                {{kDatabasePart, StoredPart::Format::Binary, true, false, sqliteRule}});

}  // namespace

std::string Dataset_Sqlite::damage_find()
{
    SqliteShared& sql = SqliteShared::instance();
    // The file is opened as its kind first: one that is not a plain file of
    // the root, or that SQLite finds damaged, is refused in its words.
    const size_t slash = m_path.rfind('/');
    if (slash == std::string::npos || slash + 1 == m_path.size())
        return "the database file " + m_path + " is not named with its folder";
    const std::string entry = m_path.substr(slash + 1);
    const OpenedKind opened =
        kSqliteDataset.open_entry(m_file.parent(), kDatabasePart, entry);
    if (!opened.whole()) {
        const std::string lead = kSqliteDataset.kind() + " " + opened.folder().text() + ": " + entry + " ";
        std::string text;
        for (const std::string& line : opened.damage()) {
            std::string why = line.compare(0, lead.size(), lead) == 0 ? line.substr(lead.size()) : line;
            // The rule's words name the file; the opening's are said of it.
            if (why.find(entry) == std::string::npos) why = "the database file " + m_path + " " + why;
            text += (text.empty() ? "" : "; ") + why;
        }
        return text;
    }
    const std::vector<SqliteShared::TableNeed>& needs = datasetNeeds();
    std::vector<int64_t> rows;
    std::string fault = sql.fault(m_file, needs, &rows);
    if (!fault.empty()) return fault;
    // The information record, where there is one (a read of a missing BLOB
    // table would make it).
    bool found = false;
    auto info = sql.tableExists(m_file, kBufferTable)
                    ? sql.buffer_label_read(m_file, kBufferTable, "Information", found)
                    : std::shared_ptr<Buffer>();
    if (!found) return std::string();
    info->m_position = 0;
    auto record = std::make_shared<DataStore>(info, true);
    // The builder records the traces it stored; a Trace table of another
    // length lost rows or gained some.
    if (record->value_exists(Hdr::TraceCount)) {
        const int64_t stored = record->value_get_int64(Hdr::TraceCount, -1);
        if (stored != rows[0])
            return "the table Trace of " + m_path + " holds " + std::to_string(rows[0]) +
                   " rows, its information record says " + std::to_string(stored);
    }
    // Gathers of the stored plane are the dataset's seismic: a dataset that
    // says it has them and lacks their table would give every gather empty.
    const std::string order = record->value_get("Order", "");
    if (record->value_get_bool("HasSeismic", false) && (order == Hdr::Shot || order == Hdr::Station) &&
        !sql.tableExists(m_file, order + "Gather"))
        return m_path + " holds no table " + order + "Gather, though its information record says it has seismic";
    m_information = record;
    return std::string();
}

// ---- load ------------------------------------------------------------------------------------

void Dataset_Sqlite::threaded_load()
{
    SqliteShared& sql = SqliteShared::instance();
    auto& c = *connection_data_store();
    m_lineShiftShot = c.value_get_int64("LineShiftShot", 0);
    m_lineShiftStation = c.value_get_int64("LineShiftStation", 0);
    m_connection_id = c.value_get_int(Hdr::ConnectionID, kDefaultConnectionID);
    m_path = c.value_get("Path", "");
    m_path_components = path_components(m_path);
    m_name = m_path_components.empty() ? m_path : m_path_components.back();
    m_storage = m_path_components.size() >= 2 ? m_path_components[m_path_components.size() - 2] : std::string();
    m_sortOrder = c.value_get("Order", "");
    // A database that is gone, or that lies outside every data root, is
    // looked for where it would be now, as a binary dataset's folder is.
    // The record's path, taken once.
    const RootPath recorded = VelmoraAppData::root_path_of(m_path);
    m_file = place_now(recorded, m_path_components, c.value_get("MergeVelmoraPath", ""),
                       [](const RootPath& at) { return VelmoraFileSystem::instance().file_exists(at); });
    if (m_file != recorded) {
        std::cout << "Dataset_Sqlite::threaded_load dataset " << m_path << " found at " << m_file.text() << std::endl;
        m_path = m_file.text();
    }

    // A database reached through a link out shows nothing beneath the root;
    // it is refused as one outside the roots below, naming the link.
    if (m_path.empty() || (!VelmoraFileSystem::instance().file_exists(m_file) &&
                           VelmoraAppData::instance().link_leaving_roots(m_path).empty())) {
        VELMORA_REPORT("dataset path does not exist: " + m_path);
        return;
    }
    // The record is a file anybody can edit: a database elsewhere, or reached
    // through a link that leaves the data root, is not ours to write into.
    if (!VelmoraAppData::instance().pathList_holds(m_path)) {
        VELMORA_REPORT("Dataset database " + name_printable(m_path) + " of connection " +
                       std::to_string(m_connection_id) + " lies outside every known data root: not opened");
        m_path.clear();
        m_file = RootPath();
        return;
    }
    // A file that SQLite cannot read whole, or that lacks what the dataset
    // is made of, is damaged: nothing more is read from it (its reads would
    // give part of it, and some make missing tables) and nothing is written
    // into it. The merge's jobs refuse it with the reason.
    m_damage = damage_find();
    if (!m_damage.empty()) {
        VELMORA_REPORT("the dataset of connection " + std::to_string(m_connection_id) + " is damaged: " + m_damage);
        return;
    }
    bool found = false;
    m_shotTable = sql.extractData(m_file, "Shot", "Select * from Shot");
    m_stationTable = sql.extractData(m_file, "Station", "Select * from Station");
    // Nothing in the database keeps an ID from repeating; the first row of
    // each is used.
    m_shotTable->prepMapIDKeepFirst(m_path + " (table Shot)");
    m_stationTable->prepMapIDKeepFirst(m_path + " (table Station)");
    StationConn = std::make_shared<Program_Connection_Table>(m_mergeStationTable, m_stationTable,
                                                             static_cast<int32_t>(m_lineShiftStation));
    ShotConn = std::make_shared<Program_Connection_Table>(m_mergeShotTable, m_shotTable,
                                                          static_cast<int32_t>(m_lineShiftShot));

    auto cover = m_information ? sql.buffer_label_read(m_file, kBufferTable, "Coverage", found) : nullptr;
    if (cover && found) {
        cover->m_position = 0;
        m_coverage = std::make_shared<CrudeRayCoverage>(cover);
    }
    m_mergeShotTable.reset();
    m_mergeStationTable.reset();
    m_loaded = true;
}

bool Dataset_Sqlite::data_store_save()
{
    // A dataset whose file is missing writes nothing (reported): no failed
    // save.
    if (!m_information || !file_present("Dataset_Sqlite::data_store_save")) return true;
    return SqliteShared::instance().buffer_label_write_datastore(file(), kBufferTable, "Information", m_information);
}

// ---- trace table -------------------------------------------------------------------------------

int64_t Dataset_Sqlite::trace_count() { return SqliteShared::instance().rowCount(file(), "Trace"); }

bool Dataset_Sqlite::trace_column_exists(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return SqliteShared::instance().columnExists(file(), "Trace", name);
}

std::vector<std::string> Dataset_Sqlite::trace_column_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return SqliteShared::instance().columns(file(), "Trace");
}

std::vector<std::string> Dataset_Sqlite::pick_column_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& n : trace_column_names())
        if (n.compare(0, 4, "Pick") == 0) out.push_back(n);
    return out;
}

bool Dataset_Sqlite::merge_picks(const std::shared_ptr<StreamBatchPickData_File>& picks)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!picks || picks->Map.empty()) return true;
    if (!file_present("Dataset_Sqlite::merge_picks")) return false;
    return SqliteShared::instance().updateTraceFromPicks(file(), picks);
}

bool Dataset_Sqlite::trace_column_update(const std::shared_ptr<Table>& table, const std::string& column)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!file_present("Dataset_Sqlite::trace_column_update")) return false;
    if (SqliteShared::instance().updateTraceFromTable(file(), table, column, m_connection_id)) return true;
    VELMORA_REPORT("the column " + name_printable(column) + " could not be written into " + m_path + ": " +
                   VelmoraFileSystem::instance().failure_reason(m_file));
    return false;
}

void Dataset_Sqlite::trace_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool kill)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!file_present("Dataset_Sqlite::trace_kill")) return;
    SqliteShared& sql = SqliteShared::instance();
    sql.addColumn_int(file(), "Trace", "Killed", 0);
    // One transaction for the whole list: a file that refuses the update
    // fails once, not once per trace, and keeps every row as it was.
    const std::string head = std::string("update trace set killed = ") + (kill ? "1" : "0") + " where counter = ";
    std::vector<std::string> statements;
    for (const auto& [connection, counter] : traces)
        if (connection == m_connection_id) statements.push_back(head + std::to_string(counter));
    if (!statements.empty()) sql.runUpdates(file(), statements);
}

bool Dataset_Sqlite::trace_column_fill(const std::string& name, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!file_present("Dataset_Sqlite::trace_column_fill")) return false;
    // A refused statement (a column the table lacks too) is reported there.
    return SqliteShared::instance().runStatement(file(),
                                                 "update trace set " + q(name) + " = " + std::to_string(value));
}

bool Dataset_Sqlite::trace_column_copy(const std::string& source, const std::string& target)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!file_present("Dataset_Sqlite::trace_column_copy")) return false;
    return SqliteShared::instance().runStatement(file(), "update trace set " + q(target) + " = " + q(source));
}

void Dataset_Sqlite::traces_by_counter_range()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string columns = "select *";
    if (!m_traceAllColumns && !m_traceColumns.empty()) {
        columns = "Select ";
        for (size_t i = 0; i < m_traceColumns.size(); ++i) columns += (i ? "," : "") + q(m_traceColumns[i]);
    }
    const std::string query = columns + " from trace where counter >= " + std::to_string(TraceTable_StartIndex) +
                              "  and counter <= " + std::to_string(TraceTable_EndIndex);
    m_traceTable = SqliteShared::instance().extractData(file(), "Trace", query);
    m_traceTable->column_set_int32(Hdr::ConnectionID, m_connection_id);
}

bool Dataset_Sqlite::trace_column_add()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Names of two characters or fewer are never added (nothing to write).
    if (m_traceColumnName.size() <= 2) return true;
    if (!file_present("Dataset_Sqlite::trace_column_add")) return false;
    if (SqliteShared::instance().addColumn(file(), "Trace", m_traceColumnName, kNewColumnType)) return true;
    VELMORA_REPORT("the column " + name_printable(m_traceColumnName) + " could not be added to " + m_path + ": " +
                   VelmoraFileSystem::instance().failure_reason(m_file));
    return false;
}

bool Dataset_Sqlite::picks_copy_plan(const CopyAdd& add)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!file_present("Dataset_Sqlite::picks_copy_plan")) return false;
    const std::string S = q(m_copySource), T = q(m_copyTarget);
    std::string query = "select counter, " + S + " from trace";
    if (m_copyOnlySourcePositive && m_copyOnlyTargetNegative)
        query += " where (" + S + " > 0) and (" + T + " < 0)";
    else if (m_copyOnlySourcePositive)
        query += " where (" + S + " > 0)";
    else if (m_copyOnlyTargetNegative)
        query += " where (" + T + " < 0)";
    query += " order by counter";
    std::string failure;
    const std::shared_ptr<Table> rows = SqliteShared::instance().extractData(file(), "Copy", query, &failure);
    if (!failure.empty()) {
        VELMORA_REPORT("the copy of " + name_printable(m_copySource) + " into " + name_printable(m_copyTarget) +
                       " cannot be read from " + m_path + ": " + failure);
        return false;
    }
    if (rows->column_count() < 2) return true;
    for (int64_t r = 0; r < rows->row_count(); ++r)
        add(rows->getInt64(r, 0), static_cast<float>(rows->getDouble(r, 1)));
    return true;
}

void Dataset_Sqlite::pickImport_XY_picks(const std::function<void(int64_t counter, float pick, bool given)>& add)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The whole pick column is given, by Counter: rows the import did not
    // reach get no pick (-9999). The rows are read one at a time, never all
    // at once.
    const xyconn* last = nullptr;
    int64_t lastShot = 0;
    std::string failure;
    const bool read = SqliteShared::instance().rows_int64(
        file(), "SELECT Counter, ShotID, StationID FROM Trace ORDER BY Counter", 3,
        [&](const int64_t* row) {
            if (!last || row[1] != lastShot) {
                const auto it = row[1] >= INT32_MIN && row[1] <= INT32_MAX
                                    ? m_pickImportShots.find(static_cast<int32_t>(row[1]))
                                    : m_pickImportShots.end();
                last = it != m_pickImportShots.end() && it->second ? it->second.get() : nullptr;
                lastShot = row[1];
            }
            float value = -9999.0f;
            bool given = false;
            if (last && row[2] >= INT32_MIN && row[2] <= INT32_MAX) {
                const auto p = last->m_picks.find(static_cast<int32_t>(row[2]));
                if (p != last->m_picks.end()) {
                    value = p->second;
                    given = true;
                }
            }
            add(row[0], value, given);
        },
        &failure);
    if (!read) VELMORA_REPORT("the traces of " + m_path + " could not be read for the pick import: " + failure);
}

// ---- gathers -------------------------------------------------------------------------------------

void Dataset_Sqlite::gather_cache_clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_gatherRecycler.clear();
}

bool Dataset_Sqlite::has_station_gathers() { return SqliteShared::instance().tableExists(file(), "StationGather"); }

bool Dataset_Sqlite::has_shot_gathers() { return SqliteShared::instance().tableExists(file(), "ShotGather"); }

std::shared_ptr<Gather> Dataset_Sqlite::gather(int64_t childID, bool toParent, const std::string& kind)
{
    SqliteShared& sql = SqliteShared::instance();
    if (sql.columnExists(file(), "Trace", "MarineDX")) m_gatherHeaderColumns = true;
    std::string table, idColumn, secondKey;
    if (kind == "Shot" && has_shot_gathers()) {
        table = "ShotGather";
        idColumn = "ShotID";
        secondKey = "StationID";
    } else if (kind == "Station" && has_station_gathers()) {
        table = "StationGather";
        idColumn = "StationID";
        secondKey = "ShotID";
    } else {
        return std::make_shared<Gather>();
    }
    bool found = false;
    auto blob = sql.buffer_id_read(file(), table, childID, found);
    if (!found) return std::make_shared<Gather>();  // no gather of that ID
    blob->m_position = 0;
    std::shared_ptr<Gather> g;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        g = Gather::prestack_gather_extract(blob, m_gatherRecycler);
    }
    if (m_gatherHeaderColumns) {
        auto rows = sql.extractData(file(), "Trace",
                                    "SELECT * FROM Trace WHERE " + idColumn + " = " + std::to_string(childID));
        Tools_Gather::add_trace_table_headers_choose_id(g, rows, "Counter", secondKey, false);
    }
    g->headerSetSequence(Hdr::Trace, Hdr::ConnectionID, m_connection_id, 0);
    if (toParent) {
        if (ShotConn) ShotConn->convertGatherIDs_ChildToParent(g);
        if (StationConn) StationConn->convertGatherIDs_ChildToParent(g);
    }
    return g;
}

void Dataset_Sqlite::gather_by_counters(const std::shared_ptr<Gather>& gather)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || gather->traceCount() == 0 || !gather->headerExists(Hdr::Trace, Hdr::Counter)) return;
    const int32_t slot = gather->headerIndex(Hdr::Trace, Hdr::Counter);
    std::vector<int64_t> counters;
    for (int32_t i = 0; i < gather->traceCount(); ++i) counters.push_back(gather->getTrace(i, false)->getHeaderInt64(slot));
    std::sort(counters.begin(), counters.end());
    std::string query = " SELECT * FROM Trace WHERE Counter IN (";
    for (size_t i = 0; i < counters.size(); ++i) query += (i ? "," : "") + std::to_string(counters[i]);
    query += ");";
    auto rows = SqliteShared::instance().extractData(file(), "Trace", query);
    Tools_Gather::add_trace_table_headers(gather, rows, "Counter", false);
}

void Dataset_Sqlite::gather_append_prep(const std::string& kind)
{
    m_shot_append = false;
    m_station_append = false;
    if (kind != "Shot" && kind != "Station") return;
    if (!file_present("Dataset_Sqlite::gather_append_prep")) return;
    if (kind == "Shot" ? has_shot_gathers() : has_station_gathers()) return;
    SqliteShared::instance().buffer_table_create(file(), kind + "Gather", SqliteShared::BlobKey::ID);
    (kind == "Shot" ? m_shot_append : m_station_append) = true;
}

void Dataset_Sqlite::append_abort(const std::string& kind)
{
    m_shot_append = false;
    m_station_append = false;
    // The table of a plane half written would be taken for its gathers.
    SqliteShared::instance().runStatement(file(), "DROP TABLE IF EXISTS \"" + kind + "Gather\"");
}

bool Dataset_Sqlite::gather_append(int32_t id, const std::string& kind, const std::shared_ptr<Buffer>& gather)
{
    const bool open = (kind == "Shot" && m_shot_append) || (kind == "Station" && m_station_append);
    if (!open || !gather) return true;
    if (SqliteShared::instance().buffer_id_write(file(), kind + "Gather", id, gather)) return true;
    append_abort(kind);
    return false;
}

bool Dataset_Sqlite::gather_append_finish(const std::string& kind)
{
    const bool open = (kind == "Shot" && m_shot_append) || (kind == "Station" && m_station_append);
    // Gathers whose index could not be made are all there, only slower to
    // reach: they stay.
    const bool finished = !open || SqliteShared::instance().createIndex(file(), kind + "Gather", "ID");
    m_shot_append = false;
    m_station_append = false;
    return finished;
}

// ---- DX/DY sorts -------------------------------------------------------------------------------------

int32_t Dataset_Sqlite::dxdy_cell(double value, int32_t binSize)
{
    return DeltaX_DeltaY_Sort_Map::cell(value, binSize);
}

std::vector<std::string> Dataset_Sqlite::dxdy_check_map()
{
    std::vector<std::string> out;
    for (const auto& t : SqliteShared::instance().tables(file())) {
        if (t == kDxdyInfo || t == kDxdyMaps || t.compare(0, 5, kDxdyPrefix) != 0) continue;
        out.push_back(t.substr(5, kSortNameLimit));
    }
    return out;
}

bool Dataset_Sqlite::dxdy_sort_load(const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    SqliteShared& sql = SqliteShared::instance();
    if (!sql.tableExists(file(), kDxdyInfo) || !sql.tableExists(file(), kDxdyMaps)) return false;
    if (m_dxdy_sorts.count(sortName)) return true;
    if (!sql.tableExists(file(), kDxdyPrefix + sortName)) return false;
    bool found = false;
    auto info = sql.buffer_label_read(file(), kDxdyInfo, sortName, found);
    if (!found) return false;
    auto map = sql.buffer_label_read(file(), kDxdyMaps, sortName, found);
    if (!found) return false;
    auto sort = std::make_shared<DXDY_Sort_Base>();
    info->m_position = 0;
    sort->description_use(std::make_shared<DataStore>(info, true));
    map->m_position = 0;
    sort->m_foldMap->fromBuffer(map);
    if (!sort->description_usable()) {
        VELMORA_REPORT("bad DX/DY sort description of " + sortName + " in " + m_path);
        return false;
    }
    m_dxdy_sorts[sortName] = sort;
    return true;
}

std::shared_ptr<Gather> Dataset_Sqlite::dxdy_gather(double x, double y, const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!dxdy_sort_load(sortName)) {
        std::cout << "Dataset_Sqlite::dxdy_gather dxdy_check_map ERROR " << std::endl;
        return std::make_shared<Gather>();
    }
    const std::string table = kDxdyPrefix + sortName;
    SqliteShared& sql = SqliteShared::instance();
    if (!sql.tableExists(file(), table)) {
        std::cout << "Dataset_Sqlite::dxdy_gather dxdy_check_map hasTable error " << table << std::endl;
        return std::make_shared<Gather>();
    }
    DXDY_Sort_Base& sort = *m_dxdy_sorts[sortName];
    sort.m_lastIndexX = dxdy_cell(x, sort.BinSize);
    sort.m_lastIndexY = dxdy_cell(y, sort.BinSize);
    bool found = false;
    auto cell = sql.buffer_twoint_read_one(file(), table, sort.m_lastIndexX, sort.m_lastIndexY, found);
    if (!found) return std::make_shared<Gather>();
    cell->m_position = 0;
    auto g = sort.gather_from_cell(cell);
    dxdy_cell_to_merge(g);
    return g;
}

std::shared_ptr<DeltaX_DeltaY_Sort_Map> Dataset_Sqlite::dxdy_info(const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!dxdy_sort_load(sortName)) return nullptr;
    return m_dxdy_sorts[sortName]->m_foldMap;
}

bool Dataset_Sqlite::dxdy_create(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>& sort, const std::string& sortName)
{
    if (!sort || sort->failed()) {
        // A failed sort would replace the table of that name with part of a sort.
        VELMORA_REPORT(sort ? "dxdy_create: the sort failed, nothing written" : "dxdy_create: no sort");
        return false;
    }
    if (!file_present("Dataset_Sqlite::dxdy_create")) return false;
    SqliteShared& sql = SqliteShared::instance();
    const std::string table = kDxdyPrefix + sortName;
    // The cells of an old sort that stays would mix with the new ones.
    bool stored = sql.runStatement(file(), "DROP TABLE IF EXISTS " + q(table));
    stored = stored && sql.buffer_table_create(file(), table, SqliteShared::BlobKey::IDPair);
    stored = stored && sql.buffer_table_create(file(), kDxdyInfo, SqliteShared::BlobKey::Label);
    stored = stored && sql.buffer_table_create(file(), kDxdyMaps, SqliteShared::BlobKey::Label);

    const DeltaX_DeltaY_Sort_Manager& s = *sort;
    auto description = DXDY_Sort_Base::description_of(s);
    description->value_set("Name", sortName);
    description->value_set("Table", table);
    auto work = std::make_shared<Buffer>(10000);
    description->serialize(work);
    stored = stored && sql.buffer_label_write(file(), kDxdyInfo, sortName, work);
    work->m_position = 0;
    if (s.m_foldMap) s.m_foldMap->toBuffer(work);
    else DeltaX_DeltaY_Sort_Map(s.BinSize).toBuffer(work);
    stored = stored && sql.buffer_label_write(file(), kDxdyMaps, sortName, work);

    int64_t badX = 0, badY = 0;
    for (int64_t xx = s.MinIndexX; stored && xx <= s.MaxIndexX; ++xx) {
        const auto x = static_cast<int32_t>(xx);
        const auto slice = sort->gatherIndexX(x);
        if (!slice) continue;
        std::cout << "Dataset_Sqlite::dxdy_create " << "  " << x << std::endl;
        const size_t cells =
            std::min({slice->m_cellIndexY.size(), slice->m_cellFirst.size(), slice->m_cellCount.size()});
        for (size_t i = 0; stored && i < cells; ++i) {
            DXDY_Sort_Base::cell_write(work, *slice, i, x, s.SamplesPerTrace, badX, badY);
            stored = sql.buffer_twoint_write(file(), table, x, slice->m_cellIndexY[i], work);
        }
    }
    // Problems of single traces and cells: one report each for the whole sort.
    DXDY_Sort_Base::cell_problems_report(badX, badY, m_path + " " + table);
    // The file refused a cell (reported there): the rest would fail the same way.
    if (!stored) VELMORA_REPORT("dxdy_create: the sort is incomplete in " + m_path + " " + table);
    return stored;
}

}  // namespace Tarnwick
